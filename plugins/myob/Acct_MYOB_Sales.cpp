// Sales: MYOB's sales read as invoices, and invoices written as service, item or time-billing sales,
// one import row per line, the whole sale in one transaction.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Invoice.h"
#include "Conduit_LabourCode.h"
#include "Format.h"
#include <cmath>
#include <optional>

namespace {

using myob_rows::Number;
using myob_rows::SetText;
using myob_rows::Text;

// A line's amount in cents: the 0.0000001 carries a half cent held just below it (2.675) over.
qint64 LineCents(double amount)
{
    // Every line amount and the invoice's own total go through this same step, so the two sides
    // that AddRounding compares are rounded alike.
    return qint64(MyobRound(amount * 100 + 0.0000001));
}

// Converts cents back to currency units for the amount columns and the version text; 1234 gives
// 12.34.
double Amount(qint64 cents)
{
    return double(cents) / 100;
}

// A line as it is written: the invoice's own lines stay as they came.
struct TSaleLine {
    // The code decides how a line is handled: a tcSalesRounding line is never repriced, and
    // Reprice looks at tcSalesLabour.
    TTransactionCode TransactionCode = tcSalesGeneral;
    QString CategoryCode;
    QString ID;
    QString Description;
    double QtyBilled = 0;
    double Price = 0;
    QString TaxCode;
    double TaxRate = 0;
    // Before tax: WriteAmounts writes Total as the ex-tax amount and Total plus Tax as the
    // inclusive amount.
    qint64 Total = 0; // cents
    qint64 Tax = 0; // cents
    QString AccountCode;
    QString JobCardID;
};

// The plugin's InvoiceType picks the import table: 0 service, 1 item, 2 time billing. Any other
// value gives an empty name, which Check reports as an error before any row is made.
QString ImportTableOf(int invoiceType)
{
    switch (invoiceType) {
    case 0: return QStringLiteral("import_service_sales");
    case 1: return QStringLiteral("import_item_sales");
    case 2: return QStringLiteral("import_timebilling_sales");
    default: return QString();
    }
}

// akIncl is written on every row, while akInclWhenInclusive is written only when the plugin's
// TaxInclusive is set and is skipped otherwise.
enum TAmountKind { akPrice, akTotal, akTax, akIncl, akInclWhenInclusive };

struct TAmountColumn {
    QString Column;
    TAmountKind Kind;
};

// The amount columns of a sale row by invoice type and region; "*" is the region's own tax column
// (its tax prefix and "Amount").
struct TAmountColumns {
    // Uses the same numbering as ImportTableOf: 0 service, 1 item, 2 time billing.
    int InvoiceType;
    // Matched exactly against the region's name. One row can serve several regions, as MY and SG
    // share the service row.
    QStringList Regions;
    QList<TAmountColumn> Columns;
};

// clang-format off
const TAmountColumns kAmountColumns[] = {
    {1, {"AUS"}, {{"ExTaxPrice", akPrice}, {"ExTaxTotal", akTotal}, {"GSTAmount", akTax}, {"IncTaxTotal", akInclWhenInclusive}}},
    {1, {"MY"}, {{"ExTaxPrice", akPrice}, {"ExTaxTotal", akTotal}, {"TaxAmount", akTax}, {"IncTaxTotal", akIncl}}},
    {1, {"SG"}, {{"ExTaxPrice", akPrice}, {"ExTaxTotal", akTotal}, {"IncTaxTotal", akIncl}}},
    {1, {"NZ"}, {{"Price", akPrice}, {"Total", akTotal}, {"GSTAmount", akTax}, {"IncTaxTotal", akIncl}}},
    {1, {"UK"}, {{"Price", akPrice}, {"*", akTax}, {"Total", akIncl}}},
    {2, {"AUS"}, {{"Rate", akPrice}, {"ExTaxAmount", akTotal}, {"GSTAmount", akTax}, {"IncTaxAmount", akInclWhenInclusive}}},
    {2, {"MY"}, {{"Rate", akPrice}, {"ExTaxAmount", akTotal}, {"TaxAmount", akTax}, {"IncTaxAmount", akIncl}}},
    {2, {"SG"}, {{"Rate", akPrice}, {"ExTaxAmount", akTotal}, {"IncTaxAmount", akIncl}}},
    {2, {"NZ"}, {{"Rate", akPrice}, {"Amount", akTotal}, {"GSTAmount", akTax}, {"IncTaxAmount", akIncl}}},
    {2, {"UK"}, {{"Rate", akPrice}, {"*", akTax}, {"Amount", akIncl}}},
    {0, {"AUS"}, {{"ExTaxAmount", akTotal}, {"GSTAmount", akTax}, {"IncTaxAmount", akIncl}}},
    {0, {"MY", "SG"}, {{"ExTaxAmount", akTotal}, {"TaxAmount", akTax}, {"IncTaxAmount", akIncl}}},
    {0, {"NZ"}, {{"Amount", akTotal}, {"GSTAmount", akTax}, {"IncTaxAmount", akIncl}}},
    {0, {"UK"}, {{"*", akTax}, {"Amount", akIncl}}},
};
// clang-format on

// Empty for a type or region MYOB's sale imports do not know.
QList<TAmountColumn> AmountColumns(int invoiceType, const QString& region, const QString& taxPrefix)
{
    // The first row whose type matches and whose regions include the region is taken. Each type
    // and region pair appears in just one row of the table.
    for (const TAmountColumns& row : kAmountColumns) {
        if (row.InvoiceType != invoiceType || !row.Regions.contains(region))
            continue;
        // Works on a copy, so replacing "*" leaves the table as it is for the next call. With a
        // tax prefix P, "*" becomes "PAmount".
        QList<TAmountColumn> columns = row.Columns;
        for (TAmountColumn& column : columns) {
            if (column.Column == QLatin1String("*"))
                column.Column = taxPrefix + QStringLiteral("Amount");
        }
        return columns;
    }
    return {};
}

// The sale MYOB holds under Number, as its figures; none when the number is free.
std::optional<myob_rows::TDocumentFigures> HeldSale(TAcctMYOB& plugin, const QString& number)
{
    // Looks the number up in the sales view. The figures built here are laid out exactly as
    // KeepFigures lays out the sale about to be written, so operator== can compare them.
    const std::unique_ptr<TDataSet> sale = plugin.OpenView(
        QStringLiteral("sales"), QStringLiteral("invoicenumber=") + SqlQuote(number), QString());
    // No sale under this number means the number is free, and CheckNumber goes on to write.
    if (sale->IsEmpty())
        return std::nullopt;
    const QString tax = plugin.Region().TaxPrefix;
    myob_rows::TDocumentFigures held;
    held.CardRecordID = sale->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
    const std::unique_ptr<TDataSet> card = plugin.OpenView(
        QStringLiteral("customers"), Format(QStringLiteral("cardrecordid=%d"), {held.CardRecordID}), QString());
    // A missing card still yields a name such as "#57". The name is only shown in the error text
    // and is never compared.
    held.CardName = card->IsEmpty() ? QStringLiteral("#") + QString::number(held.CardRecordID)
                                    : Text(card.get(), QStringLiteral("name"));
    // Uses the same dd/mm/yyyy format as m_date in StartRows, so the two dates compare as equal
    // strings.
    held.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), sale->FieldByName(QStringLiteral("Date"))->AsDateTime());
    // Held total is lines plus tax, in cents: 100.00 and 10.00 give 11000. This matches m_total,
    // which sums each written line's Total and Tax.
    held.Total = std::llround(
        (Number(sale.get(), QStringLiteral("TotalLines")) + Number(sale.get(), QStringLiteral("Total") + tax)) * 100);
    // Only 'D' lines are read, in LineNumber order. The Lines lists are compared element by
    // element, so the count and order both have to match the written lines.
    const std::unique_ptr<TDataSet> lines = plugin.OpenView(
        QStringLiteral("SalesLines"),
        Format(QStringLiteral("(SaleID=%d) and (LineTypeID='D')"),
               {sale->FieldByName(QStringLiteral("SaleID"))->AsLargeInt()}),
        QStringLiteral("LineNumber"));
    for (lines->First(); !lines->Eof(); lines->Next()) {
        // Each line's tax is its inclusive amount minus its exclusive amount. An exclusive 10000
        // with an inclusive 11000 becomes "100.00 + tax 10.00".
        const qint64 ex = std::llround(Number(lines.get(), tax + QStringLiteral("ExclusiveAmount")) * 100);
        const qint64 inc = std::llround(Number(lines.get(), tax + QStringLiteral("InclusiveAmount")) * 100);
        held.Lines << myob_rows::TDocumentFigures::Line(ex, inc - ex);
    }
    return held;
}

} // namespace

// --- tax groups ---

void AddTaxGroup(const QString& taxCode, double amount, double rate, TTaxGroupList& groups)
{
    // Each amount is rounded to cents before it is added, so a group's total is a sum of
    // whole-cent amounts.
    const double a = MyobRound((amount + 0.000001) * 100) / 100;
    // Lines join a group only when both the code and the exact rate are equal. Any other pair
    // starts a new group.
    for (TTaxGroup& g : groups)
        if (g.TaxCode == taxCode && g.Rate == rate) {
            g.Total += a;
            return;
        }
    groups.append({taxCode.left(20), a, rate});
}

// Totals are in currency units; AddRounding multiplies the result by 100 and rounds it to cents.
double TaxGroupsTotal(const TTaxGroupList& groups)
{
    double total = 0;
    for (const TTaxGroup& g : groups)
        total += g.Total;
    return total;
}

// --- reading ---

bool TAcctMYOB::LoadInvoice(TDataSet* dataSet, TInvoice& invoice)
{
    // Reads the current row of a sales view into the invoice. The region's tax prefix forms the
    // names of the amount and tax-code columns.
    const QString tax = Region().TaxPrefix;
    invoice.InvoiceID = Text(dataSet, QStringLiteral("InvoiceNumber"));
    invoice.OrderNumber = Text(dataSet, QStringLiteral("CustomerPONumber"));
    invoice.Date = dataSet->FieldByName(QStringLiteral("Date"))->AsDateTime();
    // The card is looked up by the sale's cardrecordid. When no card is found, the invoice's
    // customer is left untouched.
    const std::unique_ptr<TDataSet> customer = OpenView(
        QStringLiteral("customers"),
        Format(QStringLiteral("cardrecordid=%d"), {dataSet->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QString());
    if (!customer->IsEmpty())
        LoadCard(customer.get(), invoice.Customer.Edit());
    invoice.SiteAddress.Street = TextToLines(Text(dataSet, QStringLiteral("ShipToAddress")));

    // InvoiceTypeID selects the view that holds the lines. A type not listed here reads from the
    // general SalesLines view.
    const QString type = Text(dataSet, QStringLiteral("InvoiceTypeID")).toUpper().trimmed();
    const QString lineTable = type == QLatin1String("S") ? QStringLiteral("ServiceSaleLines")
        : type == QLatin1String("I")                     ? QStringLiteral("ItemSaleLines")
        : type == QLatin1String("P")                     ? QStringLiteral("ProfessionalSaleLines")
        : type == QLatin1String("T")                     ? QStringLiteral("TimeBillingSaleLines")
        : type == QLatin1String("M")                     ? QStringLiteral("MiscSaleLines")
                                                         : QStringLiteral("SalesLines");
    const std::unique_ptr<TDataSet> rows = OpenView(
        lineTable,
        Format(QStringLiteral("(SaleID=%d) and (LineTypeID='D')"),
               {dataSet->FieldByName(QStringLiteral("SaleID"))->AsLargeInt()}),
        QStringLiteral("LineNumber"));
    // The views differ in their columns, so this is checked once per view, not per row. An ItemID
    // column marks item-style lines with a quantity and unit price; an AccountID column gives each
    // line its own account.
    const bool items = rows->FindField(QStringLiteral("ItemID")) != nullptr;
    const bool accounts = rows->FindField(QStringLiteral("AccountID")) != nullptr;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TDetailLine* line = invoice.Lines.Add();
        line->TransactionCode = tcSalesGeneral;
        line->Description = Text(rows.get(), QStringLiteral("Description"));
        double inclusive = 0;
        // Item lines take their number and income account from the item record, when the record
        // exists.
        if (items) {
            line->QtyUsed = dataset_rows::Number(rows->FieldByName(QStringLiteral("Quantity")));
            const std::unique_ptr<TDataSet> item = OpenView(
                QStringLiteral("items"),
                Format(QStringLiteral("itemid=%d"), {rows->FieldByName(QStringLiteral("ItemID"))->AsLargeInt()}),
                QString());
            if (!item->IsEmpty()) {
                line->ID = Text(item.get(), QStringLiteral("itemnumber"));
                line->AccountCode = AccountNumberOf(item->FieldByName(QStringLiteral("IncomeAccountID"))->AsLargeInt());
            }
            line->Price = dataset_rows::Number(rows->FieldByName(tax + QStringLiteral("ExclusiveUnitPrice")));
            line->Total = dataset_rows::Number(rows->FieldByName(tax + QStringLiteral("ExclusiveTotal")));
            inclusive = dataset_rows::Number(rows->FieldByName(tax + QStringLiteral("InclusiveTotal")));
        } else {
            // A line without items counts as one unit priced at its exclusive amount.
            line->QtyUsed = 1;
            line->Price = dataset_rows::Number(rows->FieldByName(tax + QStringLiteral("ExclusiveAmount")));
            line->Total = line->Price;
            inclusive = dataset_rows::Number(rows->FieldByName(tax + QStringLiteral("InclusiveAmount")));
        }
        // Both amounts are whole cents: so is the tax between them.
        line->TaxAmount = RoundHalfEven(inclusive - line->Total, 2);
        // Sales are read back as billed in full: the billed quantity equals the used quantity.
        line->QtyBilled = line->QtyUsed;
        // The tax code ID from the row gives both the code and its rate.
        const qint64 taxID = rows->FieldByName(tax + QStringLiteral("CodeID"))->AsLargeInt();
        line->TaxCode = TaxCodeOf(taxID);
        line->TaxRate = TaxRateOf(taxID);
        // Runs after the item branch, so a line's own AccountID takes precedence over the item's
        // income account.
        if (accounts)
            line->AccountCode = AccountNumberOf(rows->FieldByName(QStringLiteral("AccountID"))->AsLargeInt());
    }

    // The freight columns are named from the tax prefix and the region's freight word. A freight
    // amount of 0 adds no freight line.
    const QString freight = Region().FreightWord;
    const double freightAmount = dataset_rows::OptionalNumber(
        dataSet->FieldByName(tax + QStringLiteral("Exclusive") + freight));
    if (freightAmount != 0) {
        TDetailLine* line = invoice.Lines.Add();
        line->TransactionCode = tcSalesFreight;
        line->Description = QStringLiteral("Freight");
        line->QtyBilled = 1;
        line->Price = freightAmount;
        line->Total = freightAmount;
        // The tax-code column puts the freight word before the tax prefix, unlike the amount
        // columns.
        const qint64 taxID = dataSet->FieldByName(freight + tax + QStringLiteral("codeid"))->AsLargeInt();
        line->TaxCode = TaxCodeOf(taxID);
        line->TaxRate = TaxRateOf(taxID);
        line->TaxAmount = RoundHalfEven(
            dataset_rows::OptionalNumber(dataSet->FieldByName(tax + QStringLiteral("Inclusive") + freight))
                - freightAmount,
            2);
    }
    // Returns true in every case, including a sale with no lines.
    return true;
}

// --- numbering ---

QString TAcctMYOB::FormatInvoiceNumber(const QString& number)
{
    // Shapes the number so it can be written as a sale's InvoiceNumber. An empty result leaves the
    // numbering to MYOB.
    QString result = number.trimmed();
    const QString prefix = InvoiceNumberPrefix.trimmed();
    // With a prefix, the number becomes the prefix followed by zero-padded digits, at most 8
    // characters long.
    if (!prefix.isEmpty()) {
        // A number that is not a positive integer follows the highest prefixed sale. With prefix
        // "INV" and a highest "INV00041", the mid gives 41 and the result is 42.
        if (StrToInt64Def(result, 0) < 1) {
            const std::unique_ptr<TDataSet> highest = OpenView(
                QStringLiteral("select max(invoicenumber) as maxinv from sales where invoicenumber like ")
                    + SqlQuote(prefix + QLatin1Char('%')),
                QString(), QString());
            const QString maxinv = highest->IsEmpty() ? QString() : Text(highest.get(), QStringLiteral("maxinv"));
            // Without a sale of the prefix yet the first number is 1, not 0.
            result = QString::number(StrToInt64Def(maxinv.mid(prefix.size()), 0) + 1);
        } else {
            // A positive number keeps only its integer value, so leading zeros are dropped before
            // the padding below.
            result = QString::number(StrToInt64Def(result, 0));
        }
        // Pads up to 8 minus the prefix's length. The prefix is then cut to fit 8 characters:
        // "INV" with 42 gives "00042", then "INV00042". Digits that already fill 8 characters drop
        // the prefix entirely.
        while (result.size() < 8 - InvoiceNumberPrefix.size())
            result.prepend(QLatin1Char('0'));
        result = InvoiceNumberPrefix.left(qMax(0, 8 - int(result.size()))).trimmed() + result;
    }
    // A result that is not numeric, such as a prefixed one, is returned as it stands.
    qint64 value = 0;
    if (!TryStrToInt64(result, value))
        return result;
    if (value == 0)
        return QString(); // MYOB numbers the sale
    // A positive number is padded to 8 digits, so 42 becomes "00000042". A negative number stays
    // as it is.
    if (value > 0)
        while (result.size() < 8)
            result.prepend(QLatin1Char('0'));
    return result;
}

// --- writing ---

bool TAcctMYOB::NewInvoice(TInvoice& invoice, QString& keyData, const QString& status, QString& version)
{
    // Prepares the rows first. Then the sale is either reported as already written, or sent in one
    // transaction and confirmed.
    TPreparedSale sale;
    if (!PrepareSale(invoice, status, sale))
        return false;
    // An earlier post wrote these exact figures under this number. Its number and version are
    // returned, and nothing is sent.
    if (sale.FoundWritten) {
        SetPostedNote(QStringLiteral("sale %1 was found in MYOB, written by an earlier post").arg(sale.Number));
        keyData = sale.Number;
        // The version is the sale's inclusive total with two decimals: 11000 cents gives "110.00".
        version = Format(QStringLiteral("%.2f"), {Amount(sale.TotalCents)});
        return true;
    }
    // Every row of the sale runs in this one transaction. If the commit fails, false is returned
    // before any confirmation is attempted.
    TMyobTransaction document(*this);
    SendSale(sale, document);
    if (!document.Commit())
        return false;
    QString number;
    // Gets the sale's number: the prepared one, or the one MYOB assigned when the number was left
    // empty.
    if (!ConfirmSale(sale, number))
        return false;
    keyData = number;
    version = Format(QStringLiteral("%.2f"), {Amount(sale.TotalCents)});
    return true;
}

// PrepareSale in its steps: the checks, the invoice's lines as written with a rounding line to its
// total, the import rows (the description's lines, then one row a line, the first with the sale's
// header), and what MYOB may hold under the sale's number already.
class TSalePreparation {
public:
    // Holds references to the plugin, the invoice, the status and the output sale, all for the
    // lifetime of Run. The tax prefix is read once here.
    TSalePreparation(TAcctMYOB& plugin, TInvoice& invoice, const QString& status, TPreparedSale& sale)
        : m_plugin(plugin), m_invoice(invoice), m_status(status), m_sale(sale), m_tax(plugin.Region().TaxPrefix)
    {
    }

    // The order matters. Check comes first. ConvertLines must come before AddRounding, which uses
    // its sums. StartRows resets m_sale and opens the table before any row is written. Description
    // rows come before line rows, so the header lands on the first row. KeepFigures follows
    // WriteLine, which reprices lines and accumulates m_total. CheckNumber compares those final
    // figures.
    bool Run()
    {
        // Clears the errors first, so any error left afterwards comes from this preparation.
        m_plugin.Errors().Clear();
        if (!Check())
            return false;
        ReadAddress();
        ConvertLines();
        AddRounding();
        StartRows();
        WriteDescription();
        for (TSaleLine& line : m_lines)
            WriteLine(line);
        KeepFigures();
        return CheckNumber();
    }

private:
    // The lines, the import table and its amount columns, and the customer.
    bool Check()
    {
        if (m_invoice.Lines.Count() == 0) {
            m_plugin.Errors().Add(-803, QStringLiteral("Invoice has no lines to post"));
            return false;
        }
        // The rounding line would make up any difference: it must fit too.
        QList<TNamedValue> values = DocumentValues(m_invoice);
        // The gap between the invoice's inclusive total and the last document value is checked
        // alongside the others.
        values << TNamedValue{QStringLiteral("The rounding adjustment"), m_invoice.IncTotal - values.last().Value};
        if (!m_plugin.ValuesFit(values))
            return false;
        // The import table and its amount columns both depend on the plugin's invoice type and the
        // company file's region.
        m_tableName = ImportTableOf(m_plugin.InvoiceType);
        m_amountColumns = AmountColumns(m_plugin.InvoiceType, m_plugin.Region().Name, m_tax);
        // A sale without its amount columns would be written with a total of 0.
        if (m_tableName.isEmpty() || m_amountColumns.isEmpty()) {
            m_plugin.Errors().Add(
                -1,
                m_tableName.isEmpty()
                    ? Format(QStringLiteral("Invoice type %d is not one MYOB imports sales of"), {m_plugin.InvoiceType})
                    : Format(QStringLiteral("Sales cannot be written into a company file of the region \"%s\""),
                             {m_plugin.Region().Name}));
            return false;
        }
        // The number may come back empty; MYOB then numbers the sale, and CheckNumber records the
        // highest sale ID for ConfirmSale.
        m_number = m_plugin.FormatInvoiceNumber(m_invoice.InvoiceID);
        // m_customer stays open after the check; WriteHeader, StartRows and KeepFigures all read
        // from it.
        m_customer = m_plugin.OpenView(QStringLiteral("customers"),
                                       m_plugin.JoinConditions({m_plugin.CardMatchCondition(*m_invoice.Customer)}),
                                       QString());
        if (m_customer->IsEmpty()) {
            m_plugin.Errors().Add(-800, QStringLiteral("Customer Does not Exist"));
            return false;
        }
        return true;
    }

    void ReadAddress()
    {
        (m_plugin.InvoiceSiteAddress ? m_invoice.SiteAddress : m_invoice.Customer->PrimaryContact.BillingAddress)
            .ToLines(m_address);
        // Padded to four entries so WriteHeader's four AddressLine columns always have a value.
        // Entries beyond the fourth are never written.
        while (m_address.size() < 4)
            m_address.append(QString());
    }

    void ConvertLines()
    {
        for (const auto& source : m_invoice.Lines) {
            // Ends up holding the first non-empty category, which the rounding line is given.
            if (m_firstCategory.isEmpty())
                m_firstCategory = source->CategoryCode;
            TSaleLine line;
            line.TransactionCode = source->TransactionCode;
            line.CategoryCode = source->CategoryCode;
            line.ID = source->ID;
            line.Description = source->Description;
            line.QtyBilled = source->QtyBilled;
            line.Price = source->Price;
            line.TaxCode = source->TaxCode;
            line.TaxRate = source->TaxRate;
            // Converted to cents here, before any repricing. The sums built from these feed
            // AddRounding.
            line.Total = LineCents(source->Total);
            line.Tax = LineCents(source->TaxAmount);
            line.AccountCode = source->AccountCode;
            line.JobCardID = source->JobCardID;
            m_sumTotal += line.Total;
            m_sumTax += line.Tax;
            m_lines.append(line);
        }
    }

    // The rounding line brings the lines to the invoice's total.
    void AddRounding()
    {
        // Groups the invoice's own line totals, in currency units, by tax code and rate.
        TTaxGroupList groups;
        for (const auto& line : m_invoice.Lines)
            AddTaxGroup(line->TaxCode, line->Total, line->TaxRate, groups);
        // Tax-inclusive sales sum the line cents directly; exclusive ones sum the rounded group
        // totals. Both then add the tax. Example: lines of 10.00 and 5.00 with 1.50 tax give 1650.
        const qint64 computed = (m_plugin.TaxInclusive ? m_sumTotal : qint64(MyobRound(TaxGroupsTotal(groups) * 100)))
            + m_sumTax;
        // The total is rounded as the lines are, so a half cent held just below it agrees with them.
        const qint64 expected = LineCents(m_invoice.IncTotal);
        // An IncTotal of 16.50 matches 1650, so no rounding line is added. An IncTotal of 16.51
        // gives a line of 1 cent.
        if (computed == expected)
            return;
        TSaleLine rounding;
        rounding.TransactionCode = tcSalesRounding;
        rounding.Description = QStringLiteral("Rounding Adjustment");
        rounding.QtyBilled = 1;
        // The rounding line keeps a Tax of 0 and a TaxRate of 0; only the plugin's rounding tax
        // code is set.
        rounding.TaxCode = m_plugin.RoundingTaxCode;
        rounding.CategoryCode = m_firstCategory;
        // The difference can be negative when the lines add up to more than the invoice's total.
        rounding.Total = expected - computed;
        rounding.Price = Amount(rounding.Total);
        m_lines.append(rounding);
    }

    void StartRows()
    {
        // Resets the sale, so FoundWritten, LastSaleID and the figures from any earlier use start
        // empty.
        m_sale = TPreparedSale();
        m_sale.Table = m_tableName;
        m_sale.Number = m_number;
        m_sale.CardRecordID = m_customer->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
        m_sale.What = m_invoice.AsString();
        m_sale.DisplayName = m_invoice.DisplayName();
        // m_sale.Rows owns the import rows; m_table just points into them.
        m_sale.Rows = m_plugin.ImportTable(m_tableName);
        m_table = m_sale.Rows.get();
        // The Comment column is optional. When it is missing, the pointer is null and no comment
        // is written.
        m_comment = m_table->FindField(QStringLiteral("Comment"));
        m_date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), m_invoice.Date);
        m_dueDays = BalanceDueDays(m_invoice.Date, m_invoice.DueDate);
    }

    // The sale's own columns, on the first row appended.
    void WriteHeader()
    {
        // Called for every appended row, but writes the header only on the first.
        if (m_headerDone)
            return;
        m_headerDone = true;
        SetText(m_table, QStringLiteral("SaleStatus"), m_status);
        // CardID is written only when the plugin identifies customers by card ID; the name columns
        // are written in every case.
        if (m_plugin.IdentifyByCardID())
            SetText(m_table, QStringLiteral("CardID"), Text(m_customer.get(), QStringLiteral("cardidentification")));
        SetText(m_table, QStringLiteral("CoLastName"), Text(m_customer.get(), QStringLiteral("lastname")));
        SetText(m_table, QStringLiteral("FirstName"), Text(m_customer.get(), QStringLiteral("firstname")));
        for (int i = 0; i < 4; ++i)
            SetText(m_table, QStringLiteral("AddressLine") + QString::number(i + 1), CleanLine(m_address.at(i)));
        if (m_plugin.TaxInclusive)
            SetText(m_table, QStringLiteral("Inclusive"), QStringLiteral("X"));
        SetText(m_table, QStringLiteral("InvoiceNumber"), m_number);
        if (m_plugin.ImportCustomerPO)
            SetText(m_table, QStringLiteral("CustomersNumber"), m_invoice.OrderNumber);
        // Without a memo of its own, the sale gets "lastname - number". When MYOB is to number the
        // sale, the number part is empty.
        SetText(m_table, QStringLiteral("Memo"),
                !m_invoice.Memo.isEmpty() ? CleanLine(m_invoice.Memo)
                                          : Format(QStringLiteral("%s - %s"),
                                                   {Text(m_customer.get(), QStringLiteral("lastname")), m_number}));
    }

    void WriteDescription()
    {
        // A blank description writes no rows, and the header then goes on the first line row.
        if (m_invoice.Description.trimmed().isEmpty())
            return;
        for (const QString& text : TextToLines(m_invoice.Description)) {
            // Each description line becomes its own row, carrying only the date, text and item,
            // activity or account. It has no amounts.
            m_table->Append();
            WriteHeader();
            SetText(m_table, QStringLiteral("Description"), CleanText(text));
            SetText(m_table, QStringLiteral("SaleDate"), m_date);
            if (m_plugin.InvoiceType == 1)
                SetText(m_table, QStringLiteral("ItemNumber"), m_plugin.InvoiceDescriptionID);
            else if (m_plugin.InvoiceType == 2)
                SetText(m_table, QStringLiteral("ActivityID"), m_plugin.InvoiceDescriptionID);
            else
                m_table->FieldByName(QStringLiteral("AccountNumber"))
                    ->SetAsInteger(
                        m_plugin.ImportAccountNumber(QString(), m_invoice.Lines[0]->CategoryCode, tcSalesGeneral));
            m_table->Post();
        }
    }

    void WriteLine(TSaleLine& line)
    {
        // A line without its own ID stands on the plugin's description item or activity.
        const QString ownCode = CleanLine(line.ID);
        const QString code = ownCode.isEmpty() ? m_plugin.InvoiceDescriptionID : ownCode;
        // Only a line's own item or activity has a price to take; the rounding line and lines
        // standing on the description item keep their amounts.
        if (m_plugin.InvoiceDefaultPricing && !ownCode.isEmpty() && line.TransactionCode != tcSalesRounding)
            m_plugin.Reprice(line.TransactionCode, code, line.QtyBilled, line.Price, line.TaxRate, line.Total,
                             line.Tax);
        // Summed after repricing, so the version and the confirmation use the amounts that were
        // actually written.
        m_total += line.Total + line.Tax;

        m_table->Append();
        WriteHeader();
        // Every line row gets the same terms: PaymentIsDue 2, the due days from the invoice's
        // dates, and no discount or monthly charge.
        m_table->FieldByName(QStringLiteral("PaymentIsDue"))->SetAsInteger(2);
        m_table->FieldByName(QStringLiteral("BalanceDueDays"))->SetAsInteger(m_dueDays);
        m_table->FieldByName(QStringLiteral("DiscountDays"))->SetAsInteger(0);
        m_table->FieldByName(QStringLiteral("PercentDiscount"))->SetAsFloat(0);
        m_table->FieldByName(QStringLiteral("PercentMonthlyCharge"))->SetAsFloat(0);
        SetText(m_table, QStringLiteral("DeliveryStatus"), m_plugin.InvoiceDelivery);
        SetText(m_table, QStringLiteral("SaleDate"), m_date);
        // A blank tax code falls back to the plugin's default tax code.
        SetText(m_table, m_tax + QStringLiteral("Code"),
                line.TaxCode.trimmed().isEmpty() ? m_plugin.DefaultTaxCode : line.TaxCode);
        SetText(m_table, QStringLiteral("Job"),
                line.JobCardID.trimmed().isEmpty() ? m_invoice.JobCardID : line.JobCardID);
        // CategoryMapping 1 overwrites the Job just written with the category. Mapping 2 writes
        // the category to its own column.
        if (m_plugin.CategoryMapping == 1)
            SetText(m_table, QStringLiteral("Job"), line.CategoryCode);
        else if (m_plugin.CategoryMapping == 2)
            SetText(m_table, QStringLiteral("Category"), line.CategoryCode);
        if (m_comment)
            m_comment->SetAsString(m_invoice.Comment);
        WriteLineText(line, code);
        WriteAmounts(line);
        m_table->Post();
    }

    // The line's item or activity with its text and quantity, or its account with both in its text.
    void WriteLineText(const TSaleLine& line, const QString& code)
    {
        // The text is split into lines and joined again. Empty text becomes a single space, so the
        // column is never left empty.
        QString text = LinesToText(TextToLines(line.Description));
        if (text.isEmpty())
            text = QStringLiteral(" ");
        text = CleanText(text);
        if (m_plugin.InvoiceType == 1) {
            SetText(m_table, QStringLiteral("ItemNumber"), code);
            SetText(m_table, QStringLiteral("Description"), text);
            m_table->FieldByName(QStringLiteral("Quantity"))->SetAsFloat(line.QtyBilled);
        } else if (m_plugin.InvoiceType == 2) {
            SetText(m_table, QStringLiteral("ActivityID"), code);
            SetText(m_table, QStringLiteral("Note"), text);
            m_table->FieldByName(QStringLiteral("HoursUnits"))->SetAsFloat(line.QtyBilled);
        } else {
            // Service rows put the quantity into the text: 2 and "Labour" give "2.00 x Labour". A
            // quantity of 0 leaves the text alone.
            SetText(m_table, QStringLiteral("Description"),
                    line.QtyBilled != 0 ? Format(QStringLiteral("%.2f x %s"), {line.QtyBilled, text}) : text);
            m_table->FieldByName(QStringLiteral("AccountNumber"))
                ->SetAsInteger(m_plugin.ImportAccountNumber(line.AccountCode, line.CategoryCode, line.TransactionCode));
        }
    }

    // Fills each amount column of this type and region from the line. With Total 10000 and Tax
    // 1000, akTotal writes 100.00, akTax 10.00 and akIncl 110.00. akPrice writes the unit price as
    // it stands.
    void WriteAmounts(const TSaleLine& line)
    {
        for (const TAmountColumn& c : m_amountColumns) {
            double value = 0;
            switch (c.Kind) {
            case akPrice: value = line.Price; break;
            case akTotal: value = Amount(line.Total); break;
            case akTax: value = Amount(line.Tax); break;
            case akIncl: value = Amount(line.Total + line.Tax); break;
            case akInclWhenInclusive:
                if (!m_plugin.TaxInclusive)
                    continue;
                value = Amount(line.Total + line.Tax);
                break;
            }
            m_table->FieldByName(c.Column)->SetAsFloat(value);
        }
    }

    // Laid out exactly as HeldSale lays out MYOB's sale, so the two can be compared field by
    // field.
    void KeepFigures()
    {
        m_sale.TotalCents = m_total;
        m_sale.Figures.CardRecordID = m_sale.CardRecordID;
        m_sale.Figures.CardName = Text(m_customer.get(), QStringLiteral("name"));
        m_sale.Figures.Date = m_date;
        m_sale.Figures.Total = m_total;
        for (const TSaleLine& line : m_lines)
            m_sale.Figures.Lines << myob_rows::TDocumentFigures::Line(line.Total, line.Tax);
    }

    // A sale of this number in MYOB is this invoice when it holds what this invoice would write
    // (an earlier post that stopped before keeping its link); otherwise the number is taken.
    bool CheckNumber()
    {
        // A number that is given is checked against MYOB before anything is sent.
        if (!m_number.isEmpty()) {
            if (const auto held = HeldSale(m_plugin, m_number)) {
                // Different figures mean another document holds this number. The -801 error shows
                // both sets of figures.
                if (*held != m_sale.Figures) {
                    m_plugin.Errors().Add(-801,
                                          myob_rows::TakenByAnother(QStringLiteral("Invoice Already Exists"),
                                                                    QStringLiteral("Sale ") + m_number, *held,
                                                                    m_sale.Figures));
                    return false;
                }
                // Matching figures mark the sale as already written. NewInvoice then reports it
                // without writing.
                m_sale.FoundWritten = true;
                m_plugin.Debug(
                    QStringLiteral("- Sale %1 is in MYOB already as this invoice: not written again").arg(m_number));
                return true;
            }
        }
        // Records the highest sale ID before sending; ConfirmSale then looks only at sales above
        // it.
        if (m_number.isEmpty()) {
            // The number MYOB gives is looked for among the sales made after this one is sent.
            const std::unique_ptr<TDataSet> last = m_plugin.OpenView(
                QStringLiteral("select max(saleid) as maxid from sales"), QString(), QString());
            // An empty sales view gives 0, so every sale counts as newer.
            m_sale.LastSaleID = last->IsEmpty() ? 0 : last->FieldByName(QStringLiteral("maxid"))->AsLargeInt();
        }
        return true;
    }

    TAcctMYOB& m_plugin;
    TInvoice& m_invoice;
    // A reference: the caller's status must outlive Run.
    const QString& m_status;
    // The output. The caller gets the rows, number, totals and figures through it.
    TPreparedSale& m_sale;
    const QString m_tax;
    QString m_tableName;
    QList<TAmountColumn> m_amountColumns;
    QString m_number;
    std::unique_ptr<TDataSet> m_customer;
    QStringList m_address;
    QString m_firstCategory;
    QList<TSaleLine> m_lines;
    qint64 m_sumTotal = 0; // the invoice's lines, in cents
    qint64 m_sumTax = 0;
    // Set in WriteLine after repricing. It is the sum of every written row's Total plus Tax,
    // rounding line included.
    qint64 m_total = 0; // the lines as written, tax included
    TMemData* m_table = nullptr;
    TField* m_comment = nullptr;
    QString m_date;
    int m_dueDays = 0;
    bool m_headerDone = false;
};

bool TAcctMYOB::PrepareSale(TInvoice& invoice, const QString& status, TPreparedSale& sale)
{
    // The preparation lives only for Run. Its customer view closes with it, while the rows stay in
    // sale.
    TSalePreparation preparation(*this, invoice, status, sale);
    return preparation.Run();
}

// Replaces a line's price, rate and amounts with MYOB's own. This covers labour activities for
// time billing when LabourSource is 1, and items for types 1 and 2. Service sales are never
// repriced.
void TAcctMYOB::Reprice(TTransactionCode code, const QString& id, double qtyBilled, double& price, double& taxRate,
                        qint64& totalCents, qint64& taxCents)
{
    const QString tax = Region().TaxPrefix;
    bool found = false;
    if (InvoiceType == 2 && code == tcSalesLabour && LabourSource == 1) {
        const std::unique_ptr<TDataSet> activity = OpenView(
            QStringLiteral("activities"), QStringLiteral("activitynumber=") + SqlQuote(id), QString());
        if (!activity->IsEmpty()) {
            // The activity is loaded into a labour code only to read its rate.
            TLabourCode labour(nullptr, caTarget);
            LoadLabourCode(activity.get(), labour);
            price = labour.Rate;
            taxRate = TaxRateOf(activity->FieldByName(tax + QStringLiteral("CodeID"))->AsLargeInt());
            found = true;
        }
    } else if (InvoiceType == 1 || InvoiceType == 2) {
        const std::unique_ptr<TDataSet> item = OpenView(QStringLiteral("Items"),
                                                        QStringLiteral("itemnumber=") + SqlQuote(id), QString());
        if (!item->IsEmpty()) {
            // The item's price without tax, with the rate from its selling tax code.
            price = ItemPriceWithoutTax(item.get());
            taxRate = TaxRateOf(
                item->FieldByName(QStringLiteral("Sell") + tax + QStringLiteral("CodeID"))->AsLargeInt());
            found = true;
        }
    }
    // An unknown item or activity keeps the line's amounts as they came.
    if (!found)
        return;
    // In cents before they are written, so that the version is what MYOB keeps.
    totalCents = LineCents(qtyBilled * price);
    taxCents = LineCents(Amount(totalCents) * taxRate / 100);
}

void TAcctMYOB::SendSale(TPreparedSale& sale, TMyobTransaction& document)
{
    // A sale found already written sends nothing.
    if (sale.FoundWritten)
        return;
    for (sale.Rows->First(); !sale.Rows->Eof();) {
        const QString statement = BuildInsert(sale.Rows.get(), sale.Table, 1, InsertExclusions());
        if (DebugWanted())
            Debug(Format(QStringLiteral("Importing %s [%s]"), {sale.DisplayName, sale.What}));
        // Runs inside the caller's transaction; NewInvoice's Commit decides whether the rows are
        // kept.
        document.Execute(statement);
    }
}

bool TAcctMYOB::ConfirmSale(const TPreparedSale& sale, QString& number)
{
    // The same message is used for both checks: when the assigned number cannot be found, and when
    // a given number is missing afterwards.
    const QString missing = QStringLiteral("MYOB Invoice appears to be missing - please check !");
    number = sale.Number;
    // With no number, the sale is found among this customer's sales newer than LastSaleID whose
    // total matches in cents.
    if (number.isEmpty()) {
        // Another sale may have been made meanwhile: only this customer's newer sale with this
        // total is taken.
        const QString tax = Region().TaxPrefix;
        const std::unique_ptr<TDataSet> rows = OpenView(
            QStringLiteral("sales"),
            Format(QStringLiteral("(cardrecordid=%d) and (saleid>%d)"), {sale.CardRecordID, sale.LastSaleID}),
            QStringLiteral("saleid"));
        QStringList found;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const double total = dataset_rows::Number(rows->FieldByName(QStringLiteral("totallines")))
                + dataset_rows::Number(rows->FieldByName(QStringLiteral("total") + tax));
            if (qint64(std::llround(total * 100)) == sale.TotalCents)
                found << Text(rows.get(), QStringLiteral("invoicenumber"));
        }
        // Zero or several matches give -802 with the count, for example "(2 sales of this customer
        // with a total of 110.00)".
        if (found.size() != 1) {
            Debug(Format(QStringLiteral("- Error %d : %s"), {-802, missing}));
            Errors().Add(-802,
                         missing
                             + Format(QStringLiteral(" (%d sales of this customer with a total of %.2f)"),
                                      {int(found.size()), Amount(sale.TotalCents)}));
            return false;
        }
        number = found.first();
        Debug(QStringLiteral("- Inserted Invoice # is [") + number + QLatin1Char(']'));
    } else if (CheckTransactions) {
        if (OpenView(QStringLiteral("sales"), QStringLiteral("InvoiceNumber=") + SqlQuote(number), QString())
                ->IsEmpty()) {
            Debug(Format(QStringLiteral("- Error %d : %s"), {-802, missing}));
            Errors().Add(-802, missing);
            return false;
        }
        Debug(QStringLiteral("- Transaction Confirmed"));
    }
    return true;
}

bool TAcctMYOB::NewSale(TInvoice& invoice, QString& keyData, QString& version)
{
    // Writes with the plugin's InvoiceStatus as the sale status.
    return NewInvoice(invoice, keyData, InvoiceStatus, version);
}
