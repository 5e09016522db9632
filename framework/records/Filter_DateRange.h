#pragma once
// The date box of the filter frames and the shipping-note editor. An empty box stands for no date.
#include "Conduit_DateRange.h"
#include <QDateEdit>

class TFilterBase;

class TDateField : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateField(QWidget* parent = nullptr);

    bool IsEmpty() const;
    void Clear();
    // The date part of Value; 0 or less empties the field.
    void SetValue(TDateTime value);
    // The date at midnight; 0 when empty.
    TDateTime Value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Places "Start Date" and "Finish Date" with their boxes on a frame, boxes stretching to the right.
void BuildDateRangeBoxes(TFilterBase* frame, TDateField*& dateFrom, TDateField*& dateTo);
// Each box shows its end only when that end is set (above 0); an open end leaves the box as it is.
void LoadDateRange(const TDateRange& range, TDateField* dateFrom, TDateField* dateTo);
// Both ends from the boxes; an empty box opens its end.
void SaveDateRange(TDateRange& range, const TDateField* dateFrom, const TDateField* dateTo);
