// Supplier invoices: a suppinv row with the order lines it invoices, read for the other side and
// stamped posted; one from the other side received line by line against its purchase order. Also
// what the shipping-note receipt shares with it: product translation and the order's receiving terms.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Conduit_Bill.h"
#include <cmath>
#include <optional>

using vardun_jobs::Commit;

namespace {

using vardun_rows::Number;
using vardun_rows::Trimmed;

const QString kOrders = QStringLiteral("orders");
const QString kOrdet = QStringLiteral("ordet");
const QString kSuppinv = QStringLiteral("suppinv");
const QString kServcard = QStringLiteral("servcard");

// Nearest integer after the nudge, an exact half going to the even neighbour: the nudge first
// moves a value that prints as a half (10.005, stored just below it) up.
double Rounded(double value, double scale, double nudge)
{
    // With the default rounding mode, Cents(10.005) works as follows: the stored value times 100
    // is just under 1000.5, the 1e-8 nudge lifts it past the half, nearbyint gives 1001, and
    // dividing by 100 gives 10.01.
    return std::nearbyint(value * scale + nudge) / scale;
}

double Cents(double value)
{
    // Two decimals. The nudge is applied to the scaled value, so it adds at most 1e-10 to the
    // amount.
    return Rounded(value, 100, 1e-8);
}

double Thousandths(double value)
{
    // Three decimals, used for line totals. The nudge is 1e-7 on the scaled value.
    return Rounded(value, 1000, 1e-7);
}

// The letters after the order number of an order's further supplier invoices: A to Z, then AA, AB ...
QString BillLetters(int n)
{
    // Counts in base 26 with no zero digit. 1 gives "A", 26 gives "Z", 27 gives "AA" and 28 gives
    // "AB". 0 gives an empty string, so the first invoice of an order keeps the bare order number.
    QString letters;
    for (; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

} // namespace

// A supplier as the scan's first supplier invoice of it read it; its other invoices copy it.
struct TVardunBillScan {
    // Holds a supplier read once for the whole scan. Later bills of the same supplier copy Card
    // instead of reading Vardun again.
    struct TSupplierCopy {
        // The card is built with the account of the bill that first asked for this supplier.
        explicit TSupplierCopy(TConduitAccount account) : Card(nullptr, account) {}
        TSupplier Card;
        std::unique_ptr<TXmlElement> Details; // none when Vardun has no such supplier
    };
    // Entries are shared pointers, so every bill of the scan that names this supplier gets the
    // same copy.
    QHash<QString, std::shared_ptr<TSupplierCopy>> Suppliers; // by supplier ID
};

// A fresh, empty supplier cache for one scan. When m_billScan is not set, ReadBill passes a null
// map to ReadOncePerScan.
std::shared_ptr<TVardunBillScan> NewBillScan()
{
    return std::make_shared<TVardunBillScan>();
}

// ---- reading ---------------------------------------------------------------------------------------

bool TAcctVardun::LoadBill(TDataSet* d, TBill* bill)
{
    try {
        // ReadBill may throw EVardunValue when one of the row's values cannot be read. A supplier
        // that Vardun does not hold leaves Supplier.CardID empty.
        return ReadBill(d, *bill);
    } catch (const EVardunValue&) {
        // A bill that fails alone is named by its supplier, also one Vardun does not hold.
        if (bill->Supplier.CardID.isEmpty())
            bill->Supplier.CardID = Trimmed(d, "supplier");
        // The exception is rethrown unchanged, so the caller still sees the failure, now with a
        // supplier ID on the bill.
        throw;
    }
}

// A bill can take one of two shapes. With no ordet rows on the invoice it gets a single TOTAL
// line. Otherwise it gets one line per ordet row whose department is active. A freight line and an
// optional letter suffix on the order number follow. The function returns false when no line was
// made.
bool TAcctVardun::ReadBill(TDataSet* d, TBill& b)
{
    // Used only to skip invoices that have no order lines when Vardun is older than 6.8.
    const double version = VersionNumber();
    const qint64 sinvseq = d->FieldByName(QStringLiteral("sinvseq"))->AsLargeInt();
    b.BillID = Trimmed(d, "sinvno");
    b.PurchaseID = Trimmed(d, "orderno");
    // Within a scan each supplier is read from Vardun once. The supplier comes first: a record that
    // fails on one of its values is named by it.
    const QString supplierID = Trimmed(d, "supplier");
    // The lambda runs only for a supplier not yet in the map. Details is set only when the
    // customer table has the supplier.
    const auto card = ReadOncePerScan(m_billScan ? &m_billScan->Suppliers : nullptr, supplierID, [&] {
        auto copy = std::make_shared<TVardunBillScan::TSupplierCopy>(b.Account());
        std::unique_ptr<TDataSet> supplier = ScanView(QStringLiteral("customer"),
                                                      VfpExact(QStringLiteral("customerid"), supplierID), QString());
        if (!supplier->Eof()) {
            copy->Details = std::make_unique<TXmlElement>(QStringLiteral("SUPPLIER_DETAILS"));
            DataSetToXML(supplier.get(), copy->Details.get());
            LoadCard(supplier.get(), &copy->Card, LoadSupplierContacts);
        }
        return copy;
    });
    // For an unknown supplier, nothing is copied into the bill, neither the XML nor the card.
    if (card->Details) {
        b.XML().Root().AddCopy(*card->Details);
        b.Supplier.CopyFrom(card->Card);
    }
    b.Date = d->FieldByName(QStringLiteral("sinvdate"))->AsDateTime();
    b.DueDate = d->FieldByName(QStringLiteral("sinvdued"))->AsDateTime();
    // Each of the two dates that reads as 0 is passed to CheckNoDate, together with the condition
    // for this invoice row.
    for (const char* column : {"sinvdate", "sinvdued"})
        if (d->FieldByName(QLatin1String(column))->AsDateTime() == 0)
            CheckNoDate(kSuppinv, QLatin1String(column), QStringLiteral("sinvseq=") + VfpInteger(sinvseq));
    // The ex and tax totals are rounded to cents here. Freight and rounding enter the including
    // total unrounded. For example, 100.00 + 10.00 + 5.5 + (-0.02) = 115.48, which is passed to
    // VardunCents.
    b.ExTotal = Cents(Number(d, "sinvtotal"));
    b.TaxTotal = Cents(Number(d, "sinvtax"));
    const double freight = Number(d, "sinvfright");
    // None is no rounding; text that is no number fails the bill, as every other amount does.
    const double rounding = dataset_rows::OptionalNumber(d, QStringLiteral("rounding"));
    b.IncTotal = VardunCents(b.ExTotal + b.TaxTotal + freight + rounding);

    auto fromOrder = [&](const char* column) {
        return GetField(kOrders, QLatin1String(column), QStringLiteral("orderno"), b.PurchaseID);
    };
    const QString region = fromOrder("region").toString().trimmed();
    const QString orderTaxCode = fromOrder("taxcode").toString().trimmed();
    double orderTaxRate = 0;
    // An invoice with no order, or an order Vardun lacks, keeps a tax rate of 0.
    if (!b.PurchaseID.isEmpty()) {
        const std::unique_ptr<TDataSet> order = ScanView(kOrders, VfpExact(QStringLiteral("orderno"), b.PurchaseID),
                                                         QString());
        if (!order->Eof())
            orderTaxRate = Number(order.get(), "taxrate");
    }
    const qint64 orderJob = fromOrder("servcardid").toLongLong();
    // The job's department is used only when the line has a job and BillLineDeptFromJob is set.
    // Otherwise the order's department is used.
    auto departmentOf = [&](qint64 job) {
        if (job != 0 && BillLineDeptFromJob)
            return GetField(kServcard, QStringLiteral("dept"), QStringLiteral("servcardid"), job).toString().trimmed();
        return fromOrder("dept").toString().trimmed();
    };

    QString department = Trimmed(d, "dept");
    // Freight tax defaults to the order's code and rate. The TOTAL line replaces both with its
    // own.
    QString freightTaxCode = orderTaxCode;
    double freightTaxRate = orderTaxRate;
    // These are the order lines received on this invoice, in seq order.
    std::unique_ptr<TDataSet> rows = ScanView(kOrdet, QStringLiteral("sinvseq=") + VfpInteger(sinvseq),
                                              QStringLiteral("seq"));
    if (rows->Eof()) {
        if (version < 6.8) {
            Debug(QStringLiteral("Skipping Bill ") + b.BillID + QStringLiteral(" - Not 6.8 or higher!"));
        } else if (!IsCategoryActive(department)) {
            Debug(QStringLiteral("Skipping Bill ") + b.BillID + QStringLiteral(" - Category Code is not Active !"));
        } else {
            TMaterialLine* line = b.Lines.Add();
            line->ID = QStringLiteral("TOTAL");
            line->TransactionCode = tcPurchaseMaterial;
            line->CategoryCode = department;
            line->AccountCode = LineAccountCode(tcPurchaseMaterial, department);
            line->Description = QStringLiteral("Supplier Invoice Total");
            line->QtyUsed = 1;
            line->QtyBilled = 1;
            // Price keeps the unrounded sinvtotal; only Total is rounded to thousandths.
            line->Price = Number(d, "sinvtotal");
            line->Total = Thousandths(line->Price);
            line->Location = region;
            line->TaxCode = b.PurchaseID.isEmpty() ? Trimmed(d, "sinvtaxc") : orderTaxCode;
            line->TaxRate = b.PurchaseID.isEmpty() ? Number(d, "sinvtaxr") : orderTaxRate;
            // Example: a 10 percent rate on a Total of 250.000 gives a TaxAmount of 25.
            line->TaxAmount = line->TaxRate * line->Total / 100;
            freightTaxCode = line->TaxCode;
            freightTaxRate = line->TaxRate;
        }
    } else {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            // Every row is copied into the bill's XML before the category check, including rows
            // that are then skipped.
            DataSetToXML(rows.get(), b.XML().Root().Add(QStringLiteral("ORDET")));
            const qint64 job = rows->FieldByName(QStringLiteral("servcardid"))->AsLargeInt();
            const QString lineDepartment = departmentOf(job);
            if (!IsCategoryActive(lineDepartment)) {
                Debug(QStringLiteral("Skipping Bill Item ") + Trimmed(rows.get(), "productid")
                      + QStringLiteral(" - Category Code is not Active !"));
                continue;
            }
            TMaterialLine* line = b.Lines.Add();
            line->ID = Trimmed(rows.get(), "productid");
            line->TransactionCode = tcPurchaseMaterial;
            line->Sequence = rows->FieldByName(QStringLiteral("seq"))->AsInteger();
            line->CategoryCode = lineDepartment;
            // poaccno is passed on to LineAccountCode for the line's own account.
            line->AccountCode = LineAccountCode(tcPurchaseMaterial, lineDepartment, Trimmed(rows.get(), "poaccno"));
            line->Description = Trimmed(rows.get(), "descrip");
            line->QtyUsed = Number(rows.get(), "qty");
            line->QtyBilled = line->QtyUsed;
            line->Price = Number(rows.get(), "cost");
            line->TaxCode = Trimmed(rows.get(), "taxcode");
            line->TaxRate = Number(rows.get(), "taxrate");
            // The line total comes from the row's total column, not from qty times cost.
            line->Total = Thousandths(Number(rows.get(), "total"));
            line->TaxAmount = line->TaxRate * line->Total / 100;
            line->Location = region;
            // Job 0 means no job, so the line gets no JobCardID and no customer.
            if (job != 0) {
                line->JobCardID = QString::number(job);
                line->CustomerID = GetField(kServcard, QStringLiteral("customerid"), QStringLiteral("servcardid"), job)
                                       .toString()
                                       .trimmed();
            }
        }
        // With order lines present, freight takes the department of the order's job (or of the
        // order itself) rather than the invoice's.
        department = departmentOf(orderJob);
    }

    // A freight line is made only when the department is active, at least one other line exists
    // and freight is nonzero. Its amounts are not rounded.
    if (!IsCategoryActive(department)) {
        Debug(QStringLiteral("Freight / Rounding Lines Skipped - Category Code is not active !"));
    } else if (b.Lines.Count() > 0 && freight != 0) {
        TMaterialLine* line = b.Lines.Add();
        line->ID = QStringLiteral("FREIGHT");
        line->TransactionCode = tcPurchaseFreight;
        line->CategoryCode = department;
        line->AccountCode = LineAccountCode(tcPurchaseFreight, department);
        line->Description = QStringLiteral("Freight");
        line->QtyUsed = 1;
        line->QtyBilled = 1;
        line->Price = freight;
        line->Total = freight;
        line->TaxCode = freightTaxCode;
        line->TaxRate = freightTaxRate;
        line->TaxAmount = freightTaxRate / 100 * freight;
        line->Location = region;
    }

    // Counts the invoices of the same order that come before this one in sinvseq order. If this
    // invoice is the third, before is 2 and the order number gets "B". If this invoice is not
    // found, every invoice of the order is counted.
    if (BillsUniquifyOrderNumber) {
        std::unique_ptr<TDataSet> bills = ScanView(kSuppinv, VfpExact(QStringLiteral("orderno"), b.PurchaseID),
                                                   QStringLiteral("sinvseq"));
        int before = 0;
        for (bills->First(); !bills->Eof(); bills->Next()) {
            if (bills->FieldByName(QStringLiteral("sinvseq"))->AsLargeInt() == sinvseq)
                break;
            ++before;
        }
        b.PurchaseID += BillLetters(before);
    }

    // A bill with no lines is refused before CheckReadValues runs.
    if (b.Lines.Count() == 0) {
        Debug(QStringLiteral("Bill Rejected - no detail lines found !"));
        return false;
    }
    CheckReadValues(DocumentValues(b));
    return true;
}

// ---- shared with the shipping-note receipt ---------------------------------------------------------

QString TAcctVardun::TranslateProduct(const QString& text)
{
    // Matches the text, uppercased, against productid, then alternate, then (on versions above
    // "6.6" as text) barcode. It returns the matching row's productid, or the text unchanged when
    // nothing matches.
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    // The product table is opened under the alias p1, in productid order. The Locate calls below
    // search that alias.
    tables.OpenAs(QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("productid"));
    const QString upper = text.toUpper();
    const QString p1 = QStringLiteral("p1");
    auto productID = [&] { return server.Vardun_Read(p1, QStringLiteral("productid")).toString().trimmed(); };
    // Found directly, the uppercased text is returned as it is, since it is itself the productid.
    if (server.Vardun_Locate(p1, VfpExact(QStringLiteral("productid"), upper))) {
        Debug(QStringLiteral("- TranslateProduct() -> Found PRODUCTID=[%1]").arg(upper));
        return upper;
    }
    if (server.Vardun_Locate(p1, VfpExact(QStringLiteral("alternate"), upper))) {
        Debug(QStringLiteral("- TranslateProduct() -> Found ALTERNATE=[%1]").arg(upper));
        return productID();
    }
    // Compared as text: "10.0" is below "6.6".
    if (GetSystemSetting(QStringLiteral("VERSION")).toString() > QLatin1String("6.6")) {
        if (server.Vardun_Locate(p1, VfpExact(QStringLiteral("barcode"), upper))) {
            Debug(QStringLiteral("- TranslateProduct() -> Found BARCODE=[%1]").arg(upper));
            return productID();
        }
        // No barcode match either: the original text is returned, not uppercased and without the
        // debug line.
        return text;
    }
    Debug(QStringLiteral("- TranslateProduct() -> No Matches Found - Returning [%1]").arg(text));
    return text;
}

// Locates the order and leaves it as the current orders row, which ReadOrder and PrepareReceiving
// later read. With base 500 the results are: 500 when no order is found, 501 for another supplier,
// 502 when closed, 503 when on hold, and 504 when not authorised. It returns 0 when the order can
// be received.
int TAcctVardun::OrderRefusal(const QString& condition, const QString& cardID, bool authorisation, int base)
{
    vardun::TVardunServer& server = Server();
    if (!server.Vardun_Locate(kOrders, condition))
        return base;
    // The supplier is trimmed and uppercased before the comparison, so cardID must already be in
    // that form.
    if (server.Vardun_Read(kOrders, QStringLiteral("supplier")).toString().trimmed().toUpper() != cardID)
        return base + 1;
    if (server.Vardun_Read(kOrders, QStringLiteral("closed")).toBool())
        return base + 2;
    if (server.Vardun_Read(kOrders, QStringLiteral("hold")).toBool())
        return base + 3;
    // When authorisation is required, any authorised value that is not of type QDate refuses the
    // order.
    if (authorisation && server.Vardun_Read(kOrders, QStringLiteral("authorised")).typeId() != QMetaType::QDate)
        return base + 4;
    return 0;
}

// Reads the current ordet row. Its numbers go through RowNumber with that row's seq condition.
TVardunOrderLine TAcctVardun::ReadOrderLine()
{
    vardun::TVardunServer& server = Server();
    auto read = [&](const char* column) { return server.Vardun_Read(kOrdet, QLatin1String(column)); };
    const QString row = QStringLiteral("seq=") + VfpInteger(read("seq").toLongLong());
    auto number = [&](const char* column) { return RowNumber(kOrdet, kOrdet, QLatin1String(column), row); };
    TVardunOrderLine line;
    line.Description = read("descrip").toString().trimmed();
    line.Cost = number("cost");
    line.Price = number("price");
    line.Ordered = number("qty");
    line.TaxCode = read("taxcode").toString().trimmed();
    line.TaxRate = number("taxrate");
    line.Location = read("location").toString().trimmed();
    line.Job = read("servcardid").toLongLong();
    line.SiteID = read("siteid").toString().trimmed();
    return line;
}

// Reads the current orders row. A pomarkup of 25 gives a Markup of 1.25. An invalid value leaves
// Markup at its default.
TVardunReceiving TAcctVardun::PrepareReceiving()
{
    vardun::TVardunServer& server = Server();
    TVardunReceiving receiving;
    const QVariant markup = server.Vardun_Read(kOrders, QStringLiteral("pomarkup"));
    if (markup.isValid())
        receiving.Markup = (100 + markup.toDouble()) / 100;
    const qint64 job = server.Vardun_Read(kOrders, QStringLiteral("servcardid")).toLongLong();
    // Stage and StageSeq stay at their defaults unless the order has a job of type "C".
    if (job == 0)
        return receiving;
    Debug(QStringLiteral("Looking Up Job Information"));
    if (GetField(kServcard, QStringLiteral("type"), QStringLiteral("servcardid"), job).toString().trimmed()
        != QLatin1String("C"))
        return receiving;
    Debug(QStringLiteral("Contract Job - Getting First Stage"));
    TVardunTables tables(*this);
    // The stages table is opened as s1 in stage order, so the Locate below finds the first stage
    // of the job in that order.
    tables.OpenAs(QStringLiteral("stages"), QStringLiteral("s1"), QStringLiteral("stage"));
    if (server.Vardun_Locate(QStringLiteral("s1"), QStringLiteral("servcardid=") + VfpInteger(job))) {
        receiving.Stage = int(server.Vardun_Read(QStringLiteral("s1"), QStringLiteral("stage")).toLongLong());
        receiving.StageSeq = int(server.Vardun_Read(QStringLiteral("s1"), QStringLiteral("stageseq")).toLongLong());
        Debug(QStringLiteral("First Stage is %1 (%2)").arg(receiving.Stage).arg(receiving.StageSeq));
    }
    return receiving;
}

QString TAcctVardun::DefaultProductLocation()
{
    // The setting is read through Vardun's own v_find function.
    const QVariant value = Server().Vardun_vfpfunc(QStringLiteral("v_find(\"defploc\")"));
    // An unknown setting answers .F.
    return value.typeId() == QMetaType::Bool ? QString() : value.toString().trimmed();
}

// ---- writing ---------------------------------------------------------------------------------------

namespace {

// At least 0.01 of it: a smaller quantity is not received.
bool HasQuantity(double quantity)
{
    // Example: 0.009 becomes 0.9, which truncates to 0, so nothing is received. 0.01 becomes 1.
    // Negative quantities of at least 0.01 also count.
    return std::trunc(quantity * 100) != 0;
}

// Less of A than of B, in quantities as Vardun keeps them: two decimals.
bool LessQuantity(double a, double b)
{
    // Example: 4.999 and 5 both round to 500, so neither is less than the other.
    return std::llround(a * 100) < std::llround(b * 100);
}

QVariant DateValue(TDateTime date)
{
    // Without a date Vardun takes today's.
    return date == 0 ? QVariant() : QVariant(DateTimeToQDate(date));
}

// NewBill in its steps: the checks (a bill not yet recorded, a line to receive, its order and,
// when deliveries come first, each line delivered), then in one all-or-nothing each line received
// on its order line (split when less came than was ordered), the bill's key, and the order closed
// once nothing remains to come.
class TBillReceipt {
public:
    // The table set is a member, so the tables the receipt opens belong to this one receipt.
    TBillReceipt(TAcctVardun& plugin, TBill* bill)
        : m_plugin(plugin), m_server(plugin.Server()), m_tables(plugin), m_bill(bill)
    {
    }

    // All checks run before the all-or-nothing guard exists, so a refused bill writes nothing.
    // m_rows is declared after m_tables, so it is destroyed before the tables are.
    bool Run(QString& key, QString& version)
    {
        for (const char* table : {"orders", "xfer", "customer", "suppinv", "ordet", "product"})
            m_tables.Open(QLatin1String(table));
        m_defaultLocation = m_plugin.DefaultProductLocation();
        m_order = VfpExact(QStringLiteral("orderno"), m_bill->PurchaseID);
        if (!Check())
            return false;
        // The guard is created here, after the checks pass and before the first write.
        m_rows.emplace(m_server);
        ReadOrder();
        for (int i = 0; i < m_bill->Lines.Count(); ++i)
            if (!ReceiveLine(i))
                return false;
        if (!ReadKey(key, version))
            return false;
        CloseWhenReceived();
        m_rows->Release();
        return true;
    }

private:
    // Reports only the first failing check among: duplicate invoice (505), nothing receivable
    // (506), order refusal (500 to 504), and then lines not yet delivered (507 for each line). The
    // result rests on the error count, which NewBill cleared.
    bool Check()
    {
        bool receivable = false;
        for (const auto& line : m_bill->Lines)
            receivable = receivable || (!IsFreight(line.get()) && HasQuantity(line->QtyBilled));
        // The duplicate search uses the bill's supplier ID as given. The order check below uses it
        // trimmed and uppercased.
        std::unique_ptr<TDataSet> duplicates = m_plugin.ScanView(
            kSuppinv,
            VfpExact(QStringLiteral("sinvno"), m_bill->BillID) + QStringLiteral(" and ")
                + VfpExact(QStringLiteral("supplier"), m_bill->Supplier.CardID),
            QString());
        const QString cardID = m_bill->Supplier.CardID.trimmed().toUpper();
        if (!duplicates->Eof()) {
            Catalogue(505);
        } else if (!receivable) {
            // Freight alone has no order line to be received on: it would be recorded nowhere.
            Catalogue(506);
        } else if (const int refusal = m_plugin.OrderRefusal(m_order, cardID, m_plugin.BillAuthorisation, 500)) {
            Catalogue(refusal);
        } else if (m_plugin.BillsRequireDelivery) {
            for (int i = 0; i < m_bill->Lines.Count(); ++i) {
                const TMaterialLine* line = m_bill->Lines[i];
                // A delivered line must be on the same order with the same product, have a
                // recdate, have no invoice yet (sinvseq=0) and have the same quantity to two
                // decimals. A quantity of 3, for example, is searched as qty=3.00.
                if (!IsFreight(line)
                    && !m_server.Vardun_Locate(kOrdet, ReceivedLine(Product(line->ID), line->QtyBilled)))
                    m_plugin.Errors().Add(
                        507, QStringLiteral("Line #%1 has no matching previously received line on order").arg(i));
            }
        }
        return m_plugin.Errors().Count() == 0;
    }

    // What every line received takes from the order, and the freight the receipt shares out.
    void ReadOrder()
    {
        // Relies on the orders row that OrderRefusal left current in Check.
        m_receiving = m_plugin.PrepareReceiving();
        m_supplier = m_server.Vardun_Read(kOrders, QStringLiteral("supplier")).toString().trimmed();
        m_sporec = m_server.Vardun_Read(kOrders, QStringLiteral("sporec"));
        m_date = DateValue(m_bill->Date);
        // All freight lines of the bill are summed into the freight to be shared out.
        for (const auto& line : m_bill->Lines)
            if (IsFreight(line.get()))
                m_freight += line->Total;
        // The mode goes to vardun_recordet and is replaced by whatever the call hands back.
        m_mode = m_plugin.BillsRequireDelivery ? 2 : 1;
    }

    bool ReceiveLine(int i)
    {
        const TMaterialLine* line = m_bill->Lines[i];
        const double quantity = line->QtyBilled;
        // Freight lines and quantities below 0.01 are passed over without error.
        if (IsFreight(line) || !HasQuantity(quantity))
            return true;
        const QString p = Product(line->ID);
        m_plugin.Debug(Format(QStringLiteral("Receiving %.2f x [%s]"), {quantity, p}));
        TVardunOrderLine held;
        // Ordered starts at the billed quantity, so a newly appended order line is never split.
        held.Ordered = quantity;
        if (m_plugin.BillsRequireDelivery) {
            // Two lines of one product and quantity both passed the check on the same order line.
            if (!m_server.Vardun_Locate(kOrdet, ReceivedLine(p, quantity))) {
                // The opened tables are reverted before the line is refused.
                m_tables.Revert();
                m_plugin.Errors().Add(
                    507, QStringLiteral("Line #%1 has no matching previously received line on order").arg(i));
                return false;
            }
        } else {
            WriteOrderLine(*line, p, held);
        }

        // This is the current ordet row: the one WriteOrderLine committed, or the delivered row
        // just located.
        const qint64 seq = SeqOfLine();
        m_plugin.Debug(Format(QStringLiteral("About To Receive PO Line %d (Freight=$%.2f)"), {seq, m_freight}));
        // m_freight is passed by reference, so the freight left over after this line is what the
        // next line receives.
        Record(seq, true, m_freight);

        // Only what is still to come makes a line of its own: more received than ordered leaves
        // nothing open, and a line of the excess would keep the order open for good.
        if (!m_plugin.BillsRequireDelivery && LessQuantity(quantity, held.Ordered))
            SplitLine(p, quantity, held);
        return true;
    }

    // The order line of the product not yet received (a new one when there is none) as the bill has it.
    void WriteOrderLine(const TMaterialLine& line, const QString& p, TVardunOrderLine& held)
    {
        // Appends a new order line only when no unreceived line of the product exists on the
        // order. The new line takes the stage of the contract job's first stage.
        if (!m_server.Vardun_Locate(kOrdet, UnreceivedLine(p))) {
            m_plugin.Debug(Format(QStringLiteral("Cannot Find [%s - %s] - Appending ..."), {m_bill->PurchaseID, p}));
            m_server.Vardun_Append(kOrdet);
            Set("orderno", m_bill->PurchaseID);
            Set("productid", p);
            Set("stage", m_receiving.Stage);
            Set("stageseq", m_receiving.StageSeq);
        } else {
            m_plugin.Debug(Format(QStringLiteral("Found [%s - %s] - Retrieving Existing Information ..."),
                                  {m_bill->PurchaseID, p}));
            // The existing line's values are kept in held so that SplitLine can rebuild the part
            // still to come.
            held = m_plugin.ReadOrderLine();
            m_plugin.Debug(
                Format(QStringLiteral("Desc [%s], Cost [%.2f], Price [%.2f], Qty [%.2f], Tax [%s], Loc [%s], "
                                      "Job [%d], Site [%s]"),
                       {held.Description, held.Cost, held.Price, held.Ordered, held.TaxCode, held.Location, held.Job,
                        held.SiteID}));
        }
        m_plugin.Debug(QStringLiteral("Updating Order Line ..."));
        Set("descrip", line.Description);
        Set("origcost", line.Price);
        Set("cost", line.Price);
        // The sell price is the cost times the order's markup. For example, 10 × 1.25 = 12.5.
        Set("price", line.Price * m_receiving.Markup);
        Set("discount", 0);
        Set("taxcode", line.TaxCode);
        Set("taxrate", line.TaxRate);
        // Example: a Total of 110 with a TaxAmount of 10 writes 100.
        Set("total", line.Total - line.TaxAmount);
        Set("location", m_defaultLocation);
        Set("acostojob", true);
        // The order line's quantity becomes the billed quantity, before it is received.
        Set("qty", line.QtyBilled);
        Commit(m_server, kOrdet);
    }

    // The rest of an order line received short, as a line of its own still to come.
    void SplitLine(const QString& p, double quantity, const TVardunOrderLine& held)
    {
        m_plugin.Debug(Format(QStringLiteral("[%s - %s] : %.2f Received <> %.2f Ordered - Splitting Line ..."),
                              {m_bill->PurchaseID, p, quantity, held.Ordered}));
        const double rest = held.Ordered - quantity;
        m_server.Vardun_Append(kOrdet);
        Set("orderno", m_bill->PurchaseID);
        Set("productid", p);
        Set("descrip", held.Description);
        Set("qty", rest);
        Set("cost", held.Cost);
        Set("price", held.Price);
        Set("total", rest * held.Cost);
        Set("taxcode", held.TaxCode);
        // Its code without its rate would carry no tax when the rest is invoiced as it stands.
        Set("taxrate", held.TaxRate);
        Set("servcardid", held.Job);
        Set("siteid", held.SiteID);
        Set("location", m_defaultLocation);
        Set("acosttojob", true);
        Commit(m_server, kOrdet);
        // Appending and committing made the new line current, so its seq is read from there.
        const qint64 restSeq = SeqOfLine();
        m_plugin.Debug(Format(QStringLiteral("About To Receive PO Line %d (Freight=$%.2f)"), {restSeq, m_freight}));
        // The rest is recorded with invoice false and a zero freight of its own, so it takes none
        // of m_freight.
        double none = 0;
        Record(restSeq, false, none);
    }

    // The supplier invoice the lines went to, whatever row the receipt left current.
    bool ReadKey(QString& key, QString& version)
    {
        // The invoice is matched by the order's supplier, not by the supplier ID the bill carries.
        if (!m_server.Vardun_Locate(kSuppinv,
                                    VfpExact(QStringLiteral("sinvno"), m_bill->BillID) + QStringLiteral(" and ")
                                        + VfpExact(QStringLiteral("supplier"), m_supplier))) {
            m_tables.Revert();
            Catalogue(506);
            return false;
        }
        // The key is the invoice's sinvseq and the version is its rev.
        key = m_server.Vardun_Read(kSuppinv, QStringLiteral("sinvseq")).toString().trimmed();
        version = m_server.Vardun_Read(kSuppinv, QStringLiteral("rev")).toString().trimmed();
        return true;
    }

    void CloseWhenReceived()
    {
        m_plugin.Debug(QStringLiteral("Checking to see if any unreceived items remain on order ... "));
        // The filter is cleared as soon as the count is taken, so later use of ordet sees all rows
        // again.
        m_server.Vardun_Filter(kOrdet, m_order + QStringLiteral(" and recdate={}"));
        const qint64 unreceived = m_server.Vardun_Count(kOrdet);
        m_server.Vardun_Filter(kOrdet, QString());
        if (unreceived != 0) {
            m_plugin.Debug(QStringLiteral("- Unreceived Items Found - Leaving Open ..."));
        } else {
            m_plugin.Debug(QStringLiteral("- No Items Found - Closing ..."));
            // The order closes only when no row of it is still without a recdate.
            m_server.Vardun_Replace(kOrders, QStringLiteral("closed"), true);
            Commit(m_server, kOrders);
        }
    }

    // Vardun's receipt of one order line on the bill; LineFreight is what of the freight it left.
    void Record(qint64 seq, bool invoice, double& lineFreight)
    {
        // Of the arguments, only entries 6 (mode) and 11 (freight) are read back after the call.
        QVariantList args{seq,   m_date,   m_date,    m_date,      m_bill->BillID, invoice, m_mode, QString(),
                          false, m_sporec, QString(), lineFreight, true,           false,   false,  false};
        m_server.CallMethod(QStringLiteral("vardun_recordet"), args);
        m_mode = args[6];
        lineFreight = args[11].toDouble();
    }

    // Adds a copy of the catalogued error with this code to the plugin's errors.
    void Catalogue(int code) { m_plugin.Errors().AddCopy(m_plugin.ErrorCatalogue().FindByCode(code)); }
    static bool IsFreight(const TMaterialLine* line) { return line->TransactionCode == tcPurchaseFreight; }
    // Uppercased after translation, so even an untranslated ID is searched in uppercase.
    QString Product(const QString& id) { return m_plugin.TranslateProduct(id).toUpper(); }
    void Set(const char* column, const QVariant& value)
    {
        m_server.Vardun_Replace(kOrdet, QLatin1String(column), value);
    }
    qint64 SeqOfLine() { return m_server.Vardun_Read(kOrdet, QStringLiteral("seq")).toLongLong(); }

    // The condition for a delivered but not yet invoiced order line of the product with exactly
    // this quantity.
    QString ReceivedLine(const QString& p, double quantity) const
    {
        return m_order + QStringLiteral(" and ") + VfpExact(QStringLiteral("productid"), p)
            + QStringLiteral(" and recdate#{} and sinvseq=0 and qty=") + Format(QStringLiteral("%.2f"), {quantity});
    }

    // The condition for an order line of the product that has no recdate yet.
    QString UnreceivedLine(const QString& p) const
    {
        return m_order + QStringLiteral(" and ") + VfpExact(QStringLiteral("productid"), p)
            + QStringLiteral(" and recdate={}");
    }

    TAcctVardun& m_plugin;
    vardun::TVardunServer& m_server;
    TVardunTables m_tables;
    TBill* m_bill;
    std::optional<TAllOrNothing> m_rows; // from the first write; gone before the tables close
    QString m_order; // the condition of the order's rows
    QString m_defaultLocation;
    TVardunReceiving m_receiving;
    QString m_supplier;
    QVariant m_sporec;
    QVariant m_date;
    double m_freight = 0; // what the lines received have not yet taken of the bill's freight
    QVariant m_mode;
};

} // namespace

// Errors are cleared first, so the receipt's checks count only this bill's errors.
bool TAcctVardun::NewBill(TBill* bill, QString& key, QString& version)
{
    Errors().Clear();
    TBillReceipt receipt(*this, bill);
    return receipt.Run(key, version);
}

bool TAcctVardun::MarkBillPosted(TBill* bill)
{
    // Only bills from the origin side are stamped, unless MarkIncomingBillsAsPosted is set.
    if (!bill->IsOriginSide() && !MarkIncomingBillsAsPosted)
        return false;
    qint64 seq = 0;
    // The key must parse as a non-negative sinvseq. Anything else returns false without an error.
    if (!TryStrToInt64(bill->KeyData().trimmed(), seq) || seq < 0)
        return false;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kSuppinv);
    if (!server.Vardun_Locate(kSuppinv, QStringLiteral("sinvseq=") + VfpInteger(seq)))
        return false;
    // The posted stamp is the current time. If the table update fails, the tables are reverted and
    // false is returned.
    server.Vardun_Replace(kSuppinv, QStringLiteral("sinvposted"), Now());
    const bool marked = server.Vardun_TableUpdate(kSuppinv);
    if (!marked)
        tables.Revert();
    return marked;
}
