// Timesheets: the time rows of the TIMESHEET queue, with their customer and employee, and the mark
// that takes a posted one off the queue.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Timesheet.h"

using namespace vardun_jobs;
using namespace vardun_tables;

// Fills the timesheet from the current time row. The customer and employee are loaded in full only
// when a matching row exists; otherwise they hold just their IDs. Always returns true.
bool TAcctVardun::LoadTimesheet(TDataSet* row, TTimesheet* timesheet)
{
    auto text = [&](const char* column) { return row->FieldByName(QLatin1String(column))->AsString(); };
    timesheet->SequenceID = row->FieldByName(QStringLiteral("seq"))->AsInteger();

    timesheet->Customer.CardID = text("customerid");
    // Matched on the trimmed ID, while the card keeps the ID as it is stored.
    std::unique_ptr<TDataSet> customer = ScanView(
        kCustomer, VfpExact(QStringLiteral("customerid"), text("customerid").trimmed()), QString());
    if (!customer->Eof())
        LoadCard(customer.get(), &timesheet->Customer, false);

    timesheet->Employee.EmployeeID = text("employeeid");
    std::unique_ptr<TDataSet> employee = ScanView(
        kEmploy, QStringLiteral("employeeid=") + VfpString(text("employeeid").trimmed()), QString());
    if (!employee->Eof())
        LoadEmployee(employee.get(), &timesheet->Employee);

    timesheet->JobCardID = text("servcardid");
    // The category is the job card's dept. A job ID that IntegerOr cannot read looks up job 0.
    timesheet->CategoryCode = GetField(kServcard, QStringLiteral("dept"), QStringLiteral("servcardid"),
                                       IntegerOr(timesheet->JobCardID, 0))
                                  .toString()
                                  .trimmed();
    timesheet->Date = row->FieldByName(QStringLiteral("date"))->AsDateTime();
    timesheet->LabourCode = text("type");
    timesheet->Description = text("tscomment");
    timesheet->Hours = dataset_rows::Number(row->FieldByName(QStringLiteral("hours")));
    timesheet->Cost = dataset_rows::Number(row->FieldByName(QStringLiteral("cost")));
    return true;
}

// Takes the time row of this key off the TIMESHEET queue.
bool TAcctVardun::MarkTimesheetPosted(TTimesheet* timesheet)
{
    return MarkRowPosted(QStringLiteral("TIMESHEET"), kTime, timesheet->KeyData());
}
