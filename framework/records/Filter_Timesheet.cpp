/*
 * Binds the timesheet conduit's date range to the frame's two date boxes through the shared
 * date-range helpers; a conduit of any other type is left alone.
 */
#include "Filter_Timesheet.h"
#include "Conduit_Timesheet.h"

TFilterTimesheet::TFilterTimesheet(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterTimesheet"));
    resize(279, 65);
    BuildDateRangeBoxes(this, dateFrom, dateTo);
}

void TFilterTimesheet::LoadFromConduit()
{
    if (auto* conduit = dynamic_cast<TTimesheetConduit*>(Conduit()))
        LoadDateRange(*conduit, dateFrom, dateTo);
}

void TFilterTimesheet::SaveToConduit()
{
    if (auto* conduit = dynamic_cast<TTimesheetConduit*>(Conduit()))
        SaveDateRange(*conduit, dateFrom, dateTo);
}
