#pragma once
// The two date boxes of the date-range filter frames. An empty box stands for an open end.
#include "Conduit_DateRange.h"
#include <QDateEdit>

class TFilterBase;

class TDateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateBox(QWidget* parent = nullptr);

    bool IsEmpty() const;
    void Clear();
    // 0 when empty.
    TDateTime Value() const;
    // A value not above 0 empties the box.
    void SetValue(TDateTime value);
};

// Places "Start Date" and "Finish Date" with their boxes on a frame, boxes stretching to the right.
void BuildDateRangeBoxes(TFilterBase* frame, TDateBox*& dateFrom, TDateBox*& dateTo);
// Each box shows its end only when that end is set (above 0); an open end leaves the box as it is.
void LoadDateRange(const TDateRange& range, TDateBox* dateFrom, TDateBox* dateTo);
// Both ends from the boxes; an empty box opens its end.
void SaveDateRange(TDateRange& range, const TDateBox* dateFrom, const TDateBox* dateTo);
