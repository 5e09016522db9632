#pragma once
// The reload filter of the supplier-payment conduit: its date range.
#include "Filter_Base.h"
#include "Filter_DateRange.h"

class TFilterPayment : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterPayment(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    TDateBox* dateFrom = nullptr;
    TDateBox* dateTo = nullptr;
};
