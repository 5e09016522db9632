// Job cards read from servcard: the header, the customer, billing account and site cards, and, as the
// options ask, the job's tasks, equipment, quoted parts, parts and labour lines.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Conduit_JobCard.h"
#include <map>

using namespace vardun_jobs;

namespace {

using vardun_rows::Date;
using vardun_rows::Number;
using vardun_rows::Trimmed;

// A time text of the row as a date-time; 0 when empty or unreadable.
TDateTime StartTime(TDataSet* rows, const char* column)
{
    // When the text is empty the parse is skipped, and when the parse fails 0 is returned, not
    // whatever TryStrToDateTime left in value.
    TDateTime value = 0;
    const QString text = Trimmed(rows, column);
    return !text.isEmpty() && TryStrToDateTime(text, value) ? value : 0;
}

void ReadMaterial(TDataSet* d, TMaterialLine* line)
{
    // Quoted and ordinary parts both come through here, so both carry tcSalesMaterial; only the
    // list they are added to tells them apart.
    line->TransactionCode = tcSalesMaterial;
    line->Sequence = d->FieldByName(QStringLiteral("seq"))->AsInteger();
    ReadPartRow(d, *line);
}

void ReadLabour(TDataSet* d, TLabourLine* line)
{
    // The sequence is taken from seq, the same column the line queries sort on, before
    // ReadLabourRow reads the rest of the row.
    line->TransactionCode = tcSalesLabour;
    line->Sequence = d->FieldByName(QStringLiteral("seq"))->AsInteger();
    ReadLabourRow(d, *line);
}

} // namespace

void TAcctVardun::LoadJobCards(TDataSet* d, TConduitItem* job, TCustomer& customer, TCustomer& account, TCustomer& site)
{
    // All three cards take the job's action, including a site that is filled from the job's own
    // columns below.
    for (TCustomer* card : {&customer, &account, &site})
        card->SetAction(job->Action());
    // Each card is read once, however many of the three it is.
    std::map<QString, std::unique_ptr<TDataSet>> rows;
    auto load = [&](const QString& id, TCustomer& card) {
        // The first lookup of an id adds an empty entry, which is then filled by one scan. For
        // example, customer C1, billing account C1 and site S2 cost two scans, and both of the
        // first two cards are loaded from the same row.
        std::unique_ptr<TDataSet>& row = rows[id];
        if (!row)
            row = ScanView(QStringLiteral("customer"), VfpExact(QStringLiteral("customerid"), id), QString());
        // The cursor is rewound before every read because a row may be reused by a later card.
        row->First();
        // If an id matches no customer row, the card keeps only its action.
        if (!row->Eof())
            LoadItem(row.get(), &card);
    };
    load(Trimmed(d, "customerid"), customer);
    load(Trimmed(d, "billcust"), account);
    const QString siteID = Trimmed(d, "siteid");
    if (!siteID.isEmpty()) {
        load(siteID, site);
        // The early return means the address columns below are read only when the job names no
        // site.
        return;
    }
    // No site card: the job's own address and contact columns.
    TContact& contact = site.PrimaryContact;
    site.OrgName = Trimmed(d, "company");
    // The job's billing column supplies the street lines of the site's delivery address.
    contact.DeliveryAddress.Street = TextToLines(Trimmed(d, "billing"));
    contact.DeliveryAddress.City = Trimmed(d, "sitesub");
    contact.DeliveryAddress.PostCode = Trimmed(d, "sitepcode");
    contact.DeliveryAddress.State = Trimmed(d, "sitestate");
    contact.Name.SetFull(Trimmed(d, "contact"));
    contact.Mobile = Trimmed(d, "mobile");
    contact.Phone1 = Trimmed(d, "workphone");
    contact.Fax = Trimmed(d, "fax");
    contact.Email = Trimmed(d, "email");
}

bool TAcctVardun::LoadJobCard(TDataSet* d, TJobCard* job)
{
    job->JobCardID = Trimmed(d, "servcardid");
    job->OrderNumber = Trimmed(d, "ordernumbe");
    job->JobDate = Date(d, "jobdate");
    job->Date = Date(d, "date");
    job->StartTime1 = StartTime(d, "start1");
    job->StartTime2 = StartTime(d, "start2");
    job->JobType = Trimmed(d, "jobtype");
    job->ServiceCode = Trimmed(d, "servicecod");
    job->CompletedDate = Date(d, "datecomp");
    // The configured employee column is tried first, with its name trimmed. If the dataset has no
    // such column, employeeid is used instead.
    const TField* employee = d->FindField(JobCardEmployeeField.trimmed());
    if (!employee)
        employee = d->FieldByName(QStringLiteral("employeeid"));
    job->Employee.EmployeeID = employee->AsString().trimmed();
    job->DepartmentCode = Trimmed(d, "dept");
    job->StatusCode = Trimmed(d, "statuscode");
    job->Reference = Trimmed(d, "reference");
    job->FaultCode = Trimmed(d, "fault");
    job->RepairCode = Trimmed(d, "action");
    job->PriorityCode = Trimmed(d, "priority");
    job->CustomerReference = Trimmed(d, "custref");
    job->JobName = Trimmed(d, "jobname");
    job->PartsTotal = Number(d, "parts");
    job->LabourTotal = Number(d, "labour");
    job->QuotedPartsCost = Number(d, "estpartcst");
    job->QuotedPartsTotal = Number(d, "qparts");
    job->QuotedLabourTotal = Number(d, "qlabour");
    job->DeliveryFee = Number(d, "delivery");
    job->Servicefee = Number(d, "servicefee");
    job->TaxCode = Trimmed(d, "taxcode");
    job->TaxRate = Number(d, "taxrate");
    job->TaxAmount = Number(d, "taxamt");
    job->JobTotal = Number(d, "sctotal");
    job->ServiceRequested = TextToLines(Trimmed(d, "servreques"));
    job->WorkPerformed = TextToLines(Trimmed(d, "workperf"));

    // The cards are loaded after the header fields, through the cache above.
    LoadJobCards(d, job, job->Customer, job->Account, job->Site);

    // A job ID that is not a number gives 0, so every line query below then asks for servcardid=0.
    const qint64 number = IntegerOr(job->JobCardID, 0);
    // Each fetched row is first stored as an XML element of the given name under the job's root,
    // and then turned into a typed line by read. Rows are ordered by seq only when a condition is
    // passed. The task query passes none, so its rows come in whatever order the union gives.
    auto lines = [&](const QString& text, const QString& condition, const char* element, auto read) {
        std::unique_ptr<TDataSet> rows = ScanView(text, condition,
                                                  condition.isEmpty() ? QString() : QStringLiteral("seq"));
        for (rows->First(); !rows->Eof(); rows->Next()) {
            DataSetToXML(rows.get(), job->XML().Root().Add(QLatin1String(element)));
            read(rows.get());
        }
    };
    // For example, job 1234 gives servcardid=1234, which the equipment, part and labour queries
    // all reuse.
    const QString ofJob = QStringLiteral("servcardid=%1").arg(number);

    // Tasks and equipment are cleared even when their option is off, so they come back empty. The
    // three detail lists are cleared only when detail is loaded.
    job->Tasks.Clear();
    if (JobCardLoadTasks)
        lines(QStringLiteral("select servcardid,stage,0 as varno,descrip from stages where servcardid=%1 union "
                             "select servcardid,stage,varno,descrip from variatio where servcardid=%1")
                  .arg(number),
              QString(), "TASK", [&](TDataSet* r) {
                  TTaskLine* task = job->Tasks.Add();
                  task->JobCardID = r->FieldByName(QStringLiteral("servcardid"))->AsString();
                  // Stage rows get varno 0 from the query, so stage 2 of job 1234 becomes
                  // 1234.2.0, and its third variation becomes 1234.2.3.
                  task->TaskID = QStringLiteral("%1.%2.%3")
                                     .arg(r->FieldByName(QStringLiteral("servcardid"))->AsLargeInt())
                                     .arg(r->FieldByName(QStringLiteral("stage"))->AsLargeInt())
                                     .arg(r->FieldByName(QStringLiteral("varno"))->AsLargeInt());
                  task->Description = r->FieldByName(QStringLiteral("descrip"))->AsString();
              });

    job->Equipment.Clear();
    if (JobCardLoadEquipment)
        lines(QStringLiteral("sevitems"), ofJob, "EQUIPMENT", [&](TDataSet* r) {
            TEquipmentLine* line = job->Equipment.Add();
            line->TransactionCode = tcSalesAsset;
            ReadEquipmentRow(*this, r, *line);
        });

    if (JobCardLoadDetail) {
        job->QuotedParts.Clear();
        // The quote flag splits sevdetl between QuotedParts and Parts: rows equal to .T. go to the
        // first list, and rows that are not .T. go to the second.
        lines(QStringLiteral("sevdetl"), QStringLiteral("(%1) and (quote = .T.)").arg(ofJob), "QUOTEDPART",
              [&](TDataSet* r) { ReadMaterial(r, job->QuotedParts.Add()); });
        job->Parts.Clear();
        lines(QStringLiteral("sevdetl"), QStringLiteral("(%1) and (quote # .T.)").arg(ofJob), "PART",
              [&](TDataSet* r) { ReadMaterial(r, job->Parts.Add()); });
        job->Labour.Clear();
        lines(QStringLiteral("time"), ofJob, "LABOUR", [&](TDataSet* r) { ReadLabour(r, job->Labour.Add()); });
    }
    // Every path that reaches here returns true.
    return true;
}
