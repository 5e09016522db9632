#pragma once
// The reload filter of the timesheet conduit: its date range.
#include "Filter_Base.h"
#include "Filter_DateRange.h"

class TFilterTimesheet : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterTimesheet(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    TDateBox* dateFrom = nullptr;
    TDateBox* dateTo = nullptr;
};
