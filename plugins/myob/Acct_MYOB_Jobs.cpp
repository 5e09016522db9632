// Jobs: MYOB's jobs read as job cards, and job cards written as a MYOB job with an invoice of their
// lines, or straight as a quotation, sales order or invoice.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "DateTime.h"
#include "Format.h"

namespace {

using myob_rows::SetText;
using myob_rows::Text;

// Sale status by JobType: 1 quotation, 2 sales order, 3 invoice.
QString SaleStatusOf(int jobType)
{
    // Any JobType other than 1 or 2 gives "I". NewJobCard only calls this for 1 to 3, so 3 is the
    // only other value that reaches here.
    switch (jobType) {
    case 1: return QStringLiteral("Q");
    case 2: return QStringLiteral("OR");
    default: return QStringLiteral("I");
    }
}

// Amounts in cents as the sale writer rounds its lines, so a job invoice gets no rounding line.
qint64 Cents(double amount)
{
    // The amount is scaled to cents and nudged by 0.0000001, so a product the double holds a hair
    // below its decimal value still reaches MyobRound at or above it. For example, 1.005 * 100 is
    // held as 100.4999….
    return qint64(MyobRound(amount * 100 + 0.0000001));
}

// Dates go out as day/month/year text for the StartDate and FinishDate columns of the import row.
QString DateText(TDateTime date)
{
    // No date stays empty rather than becoming 30/12/1899.
    return date == 0 ? QString() : FormatDateTime(QStringLiteral("dd/mm/yyyy"), date);
}

} // namespace

// Maps one row of MYOB's jobs view onto the job card. It then looks up the job's customer by
// customerid and copies that single card into Customer, Account and Site alike. If no customer is
// found, those three are left untouched and the result is still true.
bool TAcctMYOB::LoadJobCard(TDataSet* dataSet, TJobCard& jobCard)
{
    jobCard.JobCardID = Text(dataSet, QStringLiteral("jobnumber"));
    jobCard.JobName = Text(dataSet, QStringLiteral("JobName"));
    jobCard.JobDate = dataSet->FieldByName(QStringLiteral("startdate"))->AsDateTime();
    jobCard.CompletedDate = dataSet->FieldByName(QStringLiteral("finishdate"))->AsDateTime();
    jobCard.Employee.EmployeeID = Text(dataSet, QStringLiteral("manager"));
    jobCard.ServiceRequested = TextToLines(Text(dataSet, QStringLiteral("jobdescription")));
    const std::unique_ptr<TDataSet> customer = OpenView(
        QStringLiteral("customers"),
        Format(QStringLiteral("customerid=%d"), {dataSet->FieldByName(QStringLiteral("customerid"))->AsLargeInt()}),
        QString());
    if (customer && !customer->IsEmpty()) {
        LoadCard(customer.get(), jobCard.Customer);
        LoadCard(customer.get(), jobCard.Account);
        LoadCard(customer.get(), jobCard.Site);
    }
    return true;
}

bool TAcctMYOB::CheckStock(const QString& itemNumber, double quantity)
{
    const std::unique_ptr<TDataSet> item = OpenView(QStringLiteral("items"),
                                                    QStringLiteral("itemnumber=") + SqlQuote(itemNumber), QString());
    if (!item || item->IsEmpty()) {
        // A job refused without a reason leaves the user nothing to act on.
        Errors().Add(-1, Format(QStringLiteral("Item [%s] does not exist"), {itemNumber}));
        return false;
    }
    // A non-inventoried item passes whatever the quantity. Only "N" in ItemIsInventoried, trimmed
    // and in any case, skips the count.
    if (Text(item.get(), QStringLiteral("ItemIsInventoried")).trimmed().toUpper() == QLatin1String("N"))
        return true;
    const double onHand = dataset_rows::OptionalNumber(item->FieldByName(QStringLiteral("QuantityOnHand")));
    // With 3 on hand and 5 wanted, the check fails with the message "Not enough stock (3.00) for
    // [5.00 x item]".
    if (onHand >= quantity)
        return true;
    Errors().Add(-1, Format(QStringLiteral("Not enough stock (%.2f) for [%.2f x %s]"), {onHand, quantity, itemNumber}));
    return false;
}

// Builds a new, unsaved invoice from the job card. Parts and quoted parts become material lines
// and labour becomes labour lines, each tagged with jobNumber so the sale ties back to the job.
// The caller owns the returned invoice.
std::unique_ptr<TInvoice> TAcctMYOB::JobInvoice(const TJobCard& jobCard, const QString& jobNumber)
{
    auto invoice = std::make_unique<TInvoice>(nullptr, caSource);
    invoice->SetAction(caNew);
    invoice->Date = jobCard.Date;
    invoice->Customer.Edit().Assign(&jobCard.Customer);
    invoice->OrderNumber = jobCard.OrderNumber;
    auto copy = [&](const TDetailLine& from, TTransactionCode code) {
        TDetailLine* line = invoice->Lines.Add();
        line->Assign(&from);
        line->TransactionCode = code;
        line->JobCardID = jobNumber;
        return line;
    };
    for (const auto& part : jobCard.Parts)
        copy(*part, tcSalesMaterial);
    for (const auto& part : jobCard.QuotedParts)
        copy(*part, tcSalesMaterial);
    for (const auto& labour : jobCard.Labour) {
        TDetailLine* line = copy(*labour, tcSalesLabour);
        // A line without times keeps the hours it was given.
        if (labour->StartTime != 0 || labour->FinishTime != 0) {
            // Times are fractions of a day, so 8:00 to 10:30 gives (0.4375 - 0.3333…) * 24 = 2.5
            // hours. Rounding to six places drops the floating-point noise.
            const double hours = RoundHalfEven((labour->FinishTime - labour->StartTime) * 24, 6);
            line->QtyUsed = hours;
            line->QtyBilled = hours;
        }
    }
    // Without its total the sale writer would balance the lines with a rounding line of minus
    // their whole amount.
    qint64 total = 0;
    // Each line's net and tax are rounded to cents separately and summed as integers, so the total
    // matches what the writer gets from the same lines. Summing the doubles first could differ by
    // a cent.
    for (const auto& line : invoice->Lines)
        total += Cents(line->Total) + Cents(line->TaxAmount);
    invoice->IncTotal = double(total) / 100;
    return invoice;
}

// Posts the card as a sale only, with no MYOB job created. keyData and version come straight from
// NewInvoice.
bool TAcctMYOB::PostJobAsInvoice(const TJobCard& jobCard, const QString& jobNumber, const QString& status,
                                 QString& keyData, QString& version)
{
    const std::unique_ptr<TInvoice> invoice = JobInvoice(jobCard, jobNumber);
    return NewInvoice(*invoice, keyData, status, version);
}

// Takes the highest job number, compared as text, among those starting with JobPrefix. It strips
// the first occurrence of the prefix, adds one and pads to five digits. With prefix "J" and
// highest "J00041" the result is "J00042". No jobs, or a non-numeric remainder, counts as 0 and
// gives the prefix plus "00001".
QString TAcctMYOB::NextJobNumber()
{
    const std::unique_ptr<TDataSet> highest = OpenView(
        QStringLiteral("select max(jobnumber) as maxjob from jobs where jobnumber like ")
            + SqlQuote(JobPrefix + QLatin1Char('%')),
        QString(), QString());
    QString maxjob = highest && !highest->IsEmpty() ? Text(highest.get(), QStringLiteral("maxjob")) : QString();
    if (!JobPrefix.isEmpty()) {
        const int at = int(maxjob.indexOf(JobPrefix));
        if (at >= 0)
            maxjob.remove(at, JobPrefix.size());
    }
    return Format(QStringLiteral("%s%5.5d"), {JobPrefix, StrToInt64Def(maxjob.trimmed(), 0) + 1});
}

bool TAcctMYOB::CheckJobLines(const TJobCard& jobCard)
{
    bool ok = true;
    // Because ok is tested before each call, stock checks stop at the first failure and at most
    // one stock error is reported. Lines billing zero or less are not checked.
    for (const TMaterialLines* parts : {&jobCard.Parts, &jobCard.QuotedParts})
        for (const auto& part : *parts)
            if (ok && part->QtyBilled > 0)
                ok = CheckStock(part->ID, part->QtyBilled);
    for (const auto& labour : jobCard.Labour) {
        // LabourSource 1 checks that every labour code exists as an activity, even after an
        // earlier failure, so all missing codes are listed. LabourSource 0 checks labour as stock
        // items, and other values check nothing.
        if (LabourSource == 1) {
            const std::unique_ptr<TDataSet> activity = OpenView(
                QStringLiteral("activities"), QStringLiteral("activitynumber=") + SqlQuote(labour->ID), QString());
            if (!activity || activity->IsEmpty()) {
                Errors().Add(-1, Format(QStringLiteral("Labour Code [%s] does not exist!"), {labour->ID}));
                ok = false;
            }
        } else if (LabourSource == 0 && ok && labour->QtyBilled > 0) {
            ok = CheckStock(labour->ID, labour->QtyBilled);
        }
    }
    return ok;
}

bool TAcctMYOB::NewJobCard(TJobCard& source, QString& keyData, QString& version)
{
    Errors().Clear();
    // JobType 1 to 3 skips both the MYOB job and the stock checks. The card is posted as a sale of
    // that status, with an empty job number on its lines.
    if (JobType >= 1 && JobType <= 3)
        return PostJobAsInvoice(source, QString(), SaleStatusOf(JobType), keyData, version);

    // Stock and labour codes are checked only when InvoiceType is 1 or 2.
    if ((InvoiceType == 1 || InvoiceType == 2) && !CheckJobLines(source))
        return false;

    // The sending record keeps its own (blank) number: a failed post must leave it as it came.
    const QString number = source.JobCardID.trimmed().isEmpty() ? NextJobNumber() : source.JobCardID;

    // Builds a single import_jobs row; nothing reaches MYOB until the transaction below executes
    // its insert.
    const std::unique_ptr<TMemData> table = ImportTable(QStringLiteral("import_jobs"));
    table->Append();
    SetText(table.get(), QStringLiteral("JobNumber"), CleanText(number));
    // A PARENTJOB element in the card's XML makes this a sub-job of that value. Without it,
    // SubJobOf stays blank.
    const TXmlElement* parent = source.XML().Root().Find(QStringLiteral("PARENTJOB"));
    SetText(table.get(), QStringLiteral("SubJobOf"), parent ? CleanText(parent->Value()) : QString());
    SetText(table.get(), QStringLiteral("JobName"), CleanText(source.JobName));
    SetText(table.get(), QStringLiteral("StartDate"), DateText(source.JobDate));
    SetText(table.get(), QStringLiteral("FinishDate"), DateText(source.CompletedDate));
    SetText(table.get(), QStringLiteral("Header"), QStringLiteral("D"));
    SetText(table.get(), QStringLiteral("InactiveJob"), QStringLiteral("N"));
    SetText(table.get(), QStringLiteral("TrackReimburseables"), QStringLiteral("Y"));
    // Manager uses the employee's full name and falls back to the employee ID when the name is
    // blank.
    const QString manager = source.Employee.Name.GetFull().trimmed();
    SetText(table.get(), QStringLiteral("Manager"),
            CleanText(manager.isEmpty() ? source.Employee.EmployeeID : manager));
    const TContactName& contact = source.Customer.PrimaryContact.Name;
    QString linked;
    // With card IDs, the linked customer is the name MYOB holds for that card, left blank if the
    // ID is blank or not found. Otherwise it is the organisation name, or "Last, First" of the
    // primary contact.
    if (IdentifyByCardID()) {
        if (!source.Customer.CardID.trimmed().isEmpty()) {
            const std::unique_ptr<TDataSet> card = OpenView(
                QStringLiteral("cards"), QStringLiteral("cardidentification=") + SqlQuote(source.Customer.CardID),
                QString());
            if (card && !card->IsEmpty())
                linked = Text(card.get(), QStringLiteral("Name"));
        }
    } else {
        linked = !source.Customer.OrgName.trimmed().isEmpty()
            ? source.Customer.OrgName
            : Format(QStringLiteral("%s, %s"), {contact.Last, contact.First});
    }
    SetText(table.get(), QStringLiteral("LinkedCustomer"), CleanText(linked));
    SetText(table.get(), QStringLiteral("Contact"), CleanText(contact.GetFull()));
    table->Post();

    const bool hasLines = source.Parts.Count() > 0 || source.QuotedParts.Count() > 0 || source.Labour.Count() > 0;
    std::unique_ptr<TInvoice> invoice;
    TPreparedSale sale;
    if (hasLines) {
        invoice = JobInvoice(source, number);
        // The sale is prepared before anything is executed, so a failed preparation returns with
        // neither the job nor the invoice sent.
        if (!PrepareSale(*invoice, InvoiceStatus, sale))
            return false;
    }

    // The job and its invoice are kept together or not at all: a job left without its invoice would
    // be numbered again when the post is repeated.
    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_jobs"), InsertExclusions());
    Debug(Format(QStringLiteral("Importing %s [%s]"), {source.DisplayName(), source.AsString()}));
    TMyobTransaction document(*this);
    document.Execute(statement);
    // The invoice's statements join the same transaction after the job row, so both are committed
    // in that order or neither is.
    if (hasLines)
        SendSale(sale, document);
    if (!document.Commit())
        return false;
    if (hasLines) {
        QString invoiceNumber;
        // Runs only after the commit and yields the invoice number used in the debug line.
        if (!ConfirmSale(sale, invoiceNumber))
            return false;
        Debug(Format(QStringLiteral("- Job %s invoiced as [%s]"), {number, invoiceNumber}));
    }

    // The link is the job itself, so the next scan finds it unchanged.
    QString key, readVersion;
    // The lookup uses the cleaned number, the same text written into JobNumber. keyData and
    // version are changed only when the read-back succeeds.
    if (!ReadBackKeyAndVersion(TJobCard::StaticClass(), QStringLiteral("jobnumber=") + SqlQuote(CleanText(number)),
                               readVersion, key))
        return false;
    keyData = key;
    version = readVersion;
    return true;
}
