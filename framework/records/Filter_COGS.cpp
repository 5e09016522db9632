/*
 * Binds the cost-of-goods-sold conduit's date range to the frame's two date boxes through the
 * shared date-range helpers; a conduit of any other type is left alone.
 */
#include "Filter_COGS.h"
#include "Conduit_COGS.h"

TFilterCOGS::TFilterCOGS(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterCOGS"));
    resize(186, 118);
    BuildDateRangeBoxes(this, dateFrom, dateTo);
}

void TFilterCOGS::LoadFromConduit()
{
    if (auto* conduit = dynamic_cast<TCOGSConduit*>(Conduit()))
        LoadDateRange(*conduit, dateFrom, dateTo);
}

void TFilterCOGS::SaveToConduit()
{
    if (auto* conduit = dynamic_cast<TCOGSConduit*>(Conduit()))
        SaveDateRange(*conduit, dateFrom, dateTo);
}
