// Purchase orders: an orders row with its ordet lines, read from the ORDER queue for the other side
// and written from it, each line checked against the job, stage and variation it is charged to.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Purchase.h"
#include <cmath>

using vardun_jobs::Commit;
using vardun_jobs::IntegerOr;
using namespace vardun_tables;

namespace {

using vardun_rows::Number;
using vardun_rows::Trimmed;

QString LineText(int position, const QString& text)
{
    // The position is padded to three digits: 7 gives "Line #007 : ".
    return QStringLiteral("Line #%1 : ").arg(position, 3, 10, QLatin1Char('0')) + text;
}

// A line of an order as Vardun holds it. Settled: received or invoiced already.
struct TStoredOrderLine {
    // The row's seq column, compared with a line's Sequence when lines are paired.
    qint64 Seq = 0;
    // Trimmed and upper-cased so that product IDs compare without regard to case.
    QString Product;
    double Qty = 0;
    double Cost = 0;
    // True when the row has a non-null, non-zero receive date or a non-zero sinvseq.
    bool Settled = false;
};

std::vector<TStoredOrderLine> StoredOrderLines(TAcctVardun& plugin, const QString& order)
{
    std::vector<TStoredOrderLine> lines;
    // Rows come in seq order, the order PairOrderLines indexes them by.
    std::unique_ptr<TDataSet> rows = plugin.ScanView(kOrdet, VfpExact(QStringLiteral("orderno"), order),
                                                     QStringLiteral("seq"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TStoredOrderLine line;
        line.Seq = rows->FieldByName(QStringLiteral("seq"))->AsLargeInt();
        line.Product = Trimmed(rows.get(), "productid").toUpper();
        line.Qty = Number(rows.get(), "qty");
        line.Cost = Number(rows.get(), "cost");
        const TField* received = rows->FieldByName(QStringLiteral("recdate"));
        // A null receive date and a zero one both count as not received.
        line.Settled = (!received->IsNull() && received->AsDateTime() != 0)
            || rows->FieldByName(QStringLiteral("sinvseq"))->AsLargeInt() != 0;
        lines.push_back(line);
    }
    return lines;
}

// For each line of the order the row it was written to before: its own sequence, else a row of the
// same product, quantity and cost, else one of the same product; -1 for a line the order lacks.
std::vector<int> PairOrderLines(const TPurchase& purchase, const std::vector<TStoredOrderLine>& rows)
{
    auto line = [&](size_t i) { return purchase.Lines[int(i)]; };
    // Quantities and costs compare in whole cents, so 2.5 and 2.499999 both give 250 and match.
    auto cents = [](double v) { return std::llround(v * 100); };
    auto product = [&](size_t i, size_t r) { return line(i)->ID.trimmed().toUpper() == rows[r].Product; };
    // The three rules are passed in order of preference; a line whose Sequence is zero or less can
    // only pair by product.
    return vardun_jobs::PairRows(
        size_t(purchase.Lines.Count()), rows.size(),
        {[&](size_t i, size_t r) { return line(i)->Sequence > 0 && line(i)->Sequence == rows[r].Seq; },
         [&](size_t i, size_t r) {
             return product(i, r) && cents(line(i)->QtyUsed) == cents(rows[r].Qty)
                 && cents(line(i)->Cost) == cents(rows[r].Cost);
         },
         product});
}

} // namespace

bool TAcctVardun::LoadPurchase(TDataSet* d, TPurchase* purchase)
{
    TPurchase& p = *purchase;
    p.PurchaseID = Trimmed(d, "orderno");
    p.Date = d->FieldByName(QStringLiteral("ordate"))->AsDateTime();
    // A zero or negative job number leaves JobReference empty.
    const qint64 job = d->FieldByName(QStringLiteral("servcardid"))->AsLargeInt();
    if (job > 0)
        p.JobReference = QString::number(job);

    p.Supplier.CardID = Trimmed(d, "supplier");
    // The supplier is looked up among customer rows of type 2; if none is found, Supplier holds
    // only its card ID.
    std::unique_ptr<TDataSet> supplier = ScanView(
        kCustomer, QStringLiteral("type=2 and ") + VfpExact(QStringLiteral("customerid"), p.Supplier.CardID),
        QString());
    if (!supplier->Eof())
        LoadCard(supplier.get(), &p.Supplier, false);

    // Fills an address from the system settings, that is, the business's own address.
    auto ownAddress = [&](TContactAddress& address) {
        address.Street = TextToLines(GetSystemSetting(QStringLiteral("ADDRESS")).toString());
        address.City = GetSystemSetting(QStringLiteral("CITY")).toString();
        address.State = GetSystemSetting(QStringLiteral("STATE")).toString();
        address.PostCode = GetSystemSetting(QStringLiteral("POSTCODE")).toString();
    };
    const QStringList shipTo = TextToLines(d->FieldByName(QStringLiteral("shipto"))->AsString().trimmed());
    // With no ship-to text the order is delivered to the business's own address; billing always
    // uses that address.
    if (shipTo.isEmpty())
        ownAddress(p.DeliveryAddress);
    else
        p.DeliveryAddress.FromLines(shipTo);
    ownAddress(p.BillingAddress);

    p.Employee.EmployeeID = Trimmed(d, "logemp");
    std::unique_ptr<TDataSet> employee = ScanView(
        kEmploy, QStringLiteral("employeeid==") + VfpString(p.Employee.EmployeeID), QString());
    if (!employee->Eof())
        LoadEmployee(employee.get(), &p.Employee);
    p.Instructions = TextToLines(d->FieldByName(QStringLiteral("comment"))->AsString());
    p.DeliveryDate = d->FieldByName(QStringLiteral("required"))->AsDateTime();
    p.DeliveryMethod = Trimmed(d, "shipvia");

    const QString department = Trimmed(d, "dept");
    std::unique_ptr<TDataSet> rows = ScanView(kOrdet, VfpExact(QStringLiteral("orderno"), p.PurchaseID),
                                              QStringLiteral("seq"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // Each ordet row is also copied whole into the XML under an ORDET element.
        DataSetToXML(rows.get(), p.XML().Root().Add(QStringLiteral("ORDET")));
        TMaterialLine* line = p.Lines.Add();
        line->EmployeeID = Trimmed(rows.get(), "employeeid");
        line->Location = Trimmed(rows.get(), "location");
        line->UOM = Trimmed(rows.get(), "uom");
        // Kept so that writing the order back pairs this line with its own row first.
        line->Sequence = rows->FieldByName(QStringLiteral("seq"))->AsInteger();
        line->TransactionCode = tcPurchaseMaterial;
        line->CategoryCode = department;
        line->ID = Trimmed(rows.get(), "productid");
        const qint64 lineJob = rows->FieldByName(QStringLiteral("servcardid"))->AsLargeInt();
        if (lineJob > 0)
            line->JobCardID = QString::number(lineJob);
        line->Description = Trimmed(rows.get(), "descrip");
        line->QtyUsed = Number(rows.get(), "qty");
        line->Price = Number(rows.get(), "cost");
        line->Total = Number(rows.get(), "total");
        line->TaxCode = Trimmed(rows.get(), "taxcode");
        line->TaxRate = Number(rows.get(), "taxrate");
        // Tax is computed, not read: quantity 2 at 10.00 with rate 10 gives 2.00.
        line->TaxAmount = line->QtyUsed * line->Price * line->TaxRate / 100;
    }

    const double freight = Number(d, "freight");
    // Freight becomes an extra line only when it is non-zero: freight 15 at rate 10 gives tax
    // 1.50.
    if (freight != 0) {
        TMaterialLine* line = p.Lines.Add();
        line->EmployeeID = d->FieldByName(QStringLiteral("logemp"))->AsString();
        line->TransactionCode = tcPurchaseFreight;
        line->CategoryCode = d->FieldByName(QStringLiteral("dept"))->AsString();
        line->Description = QStringLiteral("Freight");
        line->QtyUsed = 1;
        line->Price = freight;
        line->Total = freight;
        line->TaxCode = d->FieldByName(QStringLiteral("taxcode"))->AsString();
        line->TaxRate = Number(d, "taxrate");
        line->TaxAmount = freight * line->TaxRate / 100;
    }
    return true;
}

bool TAcctVardun::ValidatePurchaseLines(TPurchase* purchase, int index, TVardunLineJob& numbers)
{
    // Reset first, so a line with no job writes zeros for job, stage and variation.
    numbers = TVardunLineJob();
    const TMaterialLine* line = purchase->Lines[index];
    const int position = index + 1;
    vardun::TVardunServer& server = Server();
    // The order's job wins; the line's own job is used only when the order names none.
    qint64 job = IntegerOr(purchase->JobReference.trimmed(), 0);
    if (job == 0)
        job = IntegerOr(line->JobCardID.trimmed(), 0);
    // With no job there is nothing to check, and the line passes.
    if (job <= 0)
        return true;
    // Without the job there is no type, stage or variation to check: those would only repeat the error.
    if (!server.Vardun_Locate(kServcard, QStringLiteral("servcardid=") + VfpInteger(job))) {
        Errors().Add(-1, LineText(position, QStringLiteral("Job %1 does not exist").arg(job)));
        return false;
    }
    numbers.Job = job;
    const qint64 stage = IntegerOr(line->StageID.trimmed(), 0);
    if (stage <= 0) {
        // A stage is required only when the job's type is "C"; any other job passes with stage
        // left at 0.
        if (server.Vardun_Read(kServcard, QStringLiteral("type")).toString().trimmed() != QLatin1String("C"))
            return true;
        Errors().Add(-1, LineText(position, QStringLiteral("Contract Job %1 requires a stage for each line").arg(job)));
        return false;
    }
    if (!server.Vardun_Locate(kStages,
                              QStringLiteral("servcardid=%1 and stage=%2").arg(VfpInteger(job), VfpInteger(stage)))) {
        Errors().Add(-1, LineText(position, QStringLiteral("Cannot find Stage %1 for Job %2").arg(stage).arg(job)));
        return false;
    }
    numbers.Stage = int(stage);
    // The stage's sequence is kept because variations are found by it rather than by the stage
    // number.
    numbers.StageSeq = int(server.Vardun_Read(kStages, QStringLiteral("stageseq")).toLongLong());
    const qint64 variation = IntegerOr(line->VariationID.trimmed(), 0);
    if (variation <= 0)
        return true;
    // Looked up by job, the stage's sequence and the variation number.
    if (!server.Vardun_Locate(kVariations,
                              QStringLiteral("servcardid=%1 and stageseq=%2 and varno=%3")
                                  .arg(VfpInteger(job), VfpInteger(numbers.StageSeq), VfpInteger(variation)))) {
        Errors().Add(
            -1,
            LineText(
                position,
                QStringLiteral("Cannot find Variation %1 for Job %2 / Stage %3").arg(variation).arg(job).arg(stage)));
        return false;
    }
    numbers.Variation = int(variation);
    numbers.VariationSeq = int(server.Vardun_Read(kVariations, QStringLiteral("varseq")).toLongLong());
    return true;
}

bool TAcctVardun::NewPurchase(TPurchase* purchase, QString& key, QString& version)
{
    Errors().Clear();
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    for (const char* table : {"orders", "ordet", "suppinv", "servcard", "stages", "variatio"})
        tables.Open(QLatin1String(table));
    // One entry per line, filled by validation and used by the write loop at the same index.
    std::vector<TVardunLineJob> numbers(size_t(purchase->Lines.Count()));
    for (int i = 0; i < purchase->Lines.Count(); ++i)
        ValidatePurchaseLines(purchase, i, numbers[size_t(i)]);
    if (Errors().Count() > 0)
        return false;

    TAllOrNothing rows(server);
    auto set = [&](const QString& table, const char* column, const QVariant& value) {
        server.Vardun_Replace(table, QLatin1String(column), value);
    };
    const QString given = purchase->PurchaseID.trimmed();
    const QString supplier = purchase->Supplier.CardID;
    bool existing = false;
    // An order without a number is appended without one, and the number Vardun holds is read back
    // after the commit.
    if (given.isEmpty()) {
        server.Vardun_Append(kOrders);
    } else if (!server.Vardun_Locate(kOrders, VfpExact(QStringLiteral("orderno"), given))) {
        server.Vardun_Append(kOrders);
        set(kOrders, "orderno", given);
    } else {
        // An order number is the supplier's: another supplier's order of that number stays as it is.
        const QString holder = server.Vardun_Read(kOrders, QStringLiteral("supplier")).toString().trimmed();
        // Compared trimmed and case-insensitively.
        if (holder.toUpper() != supplier.trimmed().toUpper()) {
            Errors().Add(-1,
                         QStringLiteral("Purchase Order %1 belongs to supplier %2, not %3")
                             .arg(given, holder, supplier.trimmed()));
            return false;
        }
        existing = true;
    }
    // The supplier's billing customer is used when it has one; otherwise the supplier bills
    // itself.
    const QString billing =
        GetField(kCustomer, QStringLiteral("billcust"), QStringLiteral("customerid"), supplier).toString().trimmed();
    set(kOrders, "supplier", supplier);
    set(kOrders, "billcust", billing.isEmpty() ? supplier : billing);
    const qint64 job = IntegerOr(purchase->JobReference.trimmed(), 0);
    // With no job, servcardid is not written, so an existing order keeps the job it has.
    if (job > 0)
        set(kOrders, "servcardid", job);
    set(kOrders, "dept", purchase->DepartmentCode);
    const QString contact = purchase->Supplier.PrimaryContact.Name.GetFull().trimmed();
    // An empty contact name leaves any existing contact in place.
    if (!contact.isEmpty())
        set(kOrders, "contact", contact);
    set(kOrders, "reference", purchase->Reference);
    set(kOrders, "logemp", purchase->Employee.EmployeeID);
    QStringList shipTo;
    // The ship-to text comes from the supplier's primary contact delivery address.
    purchase->Supplier.PrimaryContact.DeliveryAddress.ToLines(shipTo);
    set(kOrders, "shipto", LinesToText(shipTo));
    // The order row is committed before its lines, so a new order's number exists to write into
    // each line.
    Commit(server, kOrders);
    if (given.isEmpty())
        purchase->PurchaseID = server.Vardun_Read(kOrders, QStringLiteral("orderno")).toString().trimmed();

    // An order written again finds its lines among the order's rows; only a line the order does not
    // hold yet is added. A row already received or invoiced is Vardun's to keep as it is.
    std::vector<int> rowOfLine(size_t(purchase->Lines.Count()), -1);
    std::vector<TStoredOrderLine> held;
    // Lines are paired only for an order Vardun already held; every line of a new order is
    // appended.
    if (existing) {
        held = StoredOrderLines(*this, purchase->PurchaseID);
        rowOfLine = PairOrderLines(*purchase, held);
    }
    for (int i = 0; i < purchase->Lines.Count(); ++i) {
        const TMaterialLine* line = purchase->Lines[i];
        const TVardunLineJob& n = numbers[size_t(i)];
        if (const int row = rowOfLine[size_t(i)]; row >= 0) {
            // A paired row is overwritten in place unless it is settled or its seq can no longer
            // be located; rows that no line pairs with are left as they are.
            if (held[size_t(row)].Settled
                || !server.Vardun_Locate(kOrdet, QStringLiteral("seq=") + VfpInteger(held[size_t(row)].Seq)))
                continue;
        } else {
            server.Vardun_Append(kOrdet);
        }
        set(kOrdet, "orderno", purchase->PurchaseID);
        set(kOrdet, "origcost", line->Cost);
        set(kOrdet, "cost", line->Cost);
        set(kOrdet, "productid", line->ID);
        set(kOrdet, "location", line->Location.trimmed().toUpper());
        set(kOrdet, "refno", line->Serial);
        set(kOrdet, "descrip", line->Description);
        set(kOrdet, "qty", line->QtyUsed);
        set(kOrdet, "total", line->Cost * line->QtyUsed);
        set(kOrdet, "servcardid", n.Job);
        set(kOrdet, "stage", n.Stage);
        set(kOrdet, "stageseq", n.StageSeq);
        set(kOrdet, "varno", n.Variation);
        set(kOrdet, "varseq", n.VariationSeq);
        Commit(server, kOrdet);
    }
    // The key handed back is the order row's seq, not its order number.
    key = server.Vardun_Read(kOrders, QStringLiteral("seq")).toString().trimmed();
    version = server.Vardun_Read(kOrders, QStringLiteral("rev")).toString().trimmed();
    rows.Release();
    return true;
}

bool TAcctVardun::MarkPurchasePosted(TPurchase* purchase)
{
    // The order is marked in the ORDER queue by the purchase's key.
    return MarkRowPosted(QStringLiteral("ORDER"), kOrders, purchase->KeyData());
}
