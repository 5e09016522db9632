#pragma once
// The reload filter of the cost-of-goods-sold conduit: its date range.
#include "Filter_Base.h"
#include "Filter_DateRange.h"

class TFilterCOGS : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterCOGS(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    TDateBox* dateFrom = nullptr;
    TDateBox* dateTo = nullptr;
};
