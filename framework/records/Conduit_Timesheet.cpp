/*
 * Builds the timesheet entry's field table, which drives both its XML form and its script
 * publishing. It also builds the display text from employee, job card, hours and labour code. The
 * conduit keeps only entries dated inside its date range.
 */
#include "Conduit_Timesheet.h"
#include "Filter_Timesheet.h"
#include "Format.h"
#include "RecordFields.h"
#include <cmath>

TW_DEFINE_ITEM_CLASS(TTimesheet, TConduitItem, QStringLiteral("Timesheet"))
TW_DEFINE_CONDUIT_CLASS(TTimesheetConduit, TConduit, TTimesheet, true, false)
TW_REGISTER_CONDUIT(TTimesheetConduit, 2900)

TTimesheet::TTimesheet(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Employee(nullptr, account)
{
}

QString TTimesheet::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // Each part is added only when present, and the result is trimmed after each step, so a
    // missing employee leaves no leading space.
    QString text = Employee.EmployeeID.trimmed();
    const QString job = JobCardID.trimmed();
    // The job's emptiness is judged on trimmed text.
    if (!job.isEmpty())
        text = (text + QStringLiteral(" (") + JobCardID + QLatin1Char(')')).trimmed();
    // Hundredths cut toward zero: 0.004 hours count as none.
    const bool noHours = std::trunc(Hours * 100) == 0;
    // The hours part is left out only when there are no hours and no labour code. Example: Hours
    // 2.5 with "L1" after "E1 (J7)" gives "E1 (J7) 2.50 x L1". A labour code alone still shows
    // "0.00 x L1".
    if (!(noHours && LabourCode.trimmed().isEmpty()))
        text = (text + Format(QStringLiteral(" %.2f x %s"), {Hours, LabourCode})).trimmed();
    return text;
}

namespace {
const TRecordFields<TTimesheet>& TimesheetFields()
{
    using T = TTimesheet;
    static const TRecordFields<T> fields{
        //              script                element           place  member
        Field::Integer("SequenceID", "SEQUENCEID", 1, &T::SequenceID),
        Field::Object("Customer", "CUSTOMER", 2, &T::Customer, "TCustomer"),
        Field::Object("Employee", "EMPLOYEE", 3, &T::Employee, "TEmployee"),
        Field::Text("JobCardID", "JOBCARDID", 4, &T::JobCardID),
        Field::Date("Date", "DATE", 5, &T::Date),
        Field::Text("LabourCode", "LABOURCODE", 6, &T::LabourCode),
        Field::Text("Description", "DESCRIPTION", 7, &T::Description),
        Field::Float("Hours", "HOURS", 8, &T::Hours),
        Field::Float("Cost", "COST", 9, &T::Cost),
        Field::Text("CategoryCode", "CATEGORY", 10, &T::CategoryCode),
        Field::Text("PayrollAccountCode", "PAYROLLACCOUNT", 11, &T::PayrollAccountCode),
        Field::Text("LabourAccountCode", "LABOURACCOUNT", 12, &T::LabourAccountCode),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TTimesheet, TConduitItem, TimesheetFields)

void TTimesheet::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    TimesheetFields().Publish(script);
    Customer.AddCardScriptFunctions(script);
    // The employee's own script functions are added as well as the customer card's.
    Employee.AddScriptFunctions(script);
}

TFilterBase* TTimesheetConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterTimesheet(owner);
}

bool TTimesheetConduit::AcceptItem(TConduitItem* item)
{
    // Anything that is not a timesheet is rejected before the date test.
    const auto* entry = dynamic_cast<const TTimesheet*>(item);
    return entry && InRange(entry->Date);
}
