// Invoices written as MYOB sales and MYOB sales read as invoices, on the demo company files.
#include "Conduit_Invoice.h"
#include "DateTime.h"
#include "Format.h"
#include "MyobFixture.h"
#include <cmath>
#include <functional>
#include <limits>

using namespace myobfixture;

namespace {

// Appends a sales-material line with quantity used and billed both set to qty, a fixed 10 % rate
// and account 4-1000, and returns it so a case can change its transaction code or account
// afterwards; the amounts are taken as given, so a caller can make total and tax agree with the
// invoice's total or not, as the rounding cases need.
TDetailLine* AddLine(TInvoice& invoice, const QString& id, const QString& description, double qty, double price,
                     double total, double tax, const QString& taxCode = "GST")
{
    // Lines keep the order of these calls, and the rows Sent reads back come out in that order, so
    // row 0 is the first line added.
    TDetailLine* line = invoice.Lines.Add();
    line->TransactionCode = tcSalesMaterial;
    line->ID = id;
    line->Description = description;
    line->QtyUsed = qty;
    line->QtyBilled = qty;
    line->Price = price;
    line->Total = total;
    line->TaxAmount = tax;
    line->TaxCode = taxCode;
    // The rate stays 10 even when a region's code is "S", as the UK case passes; only the code
    // changes per region.
    line->TaxRate = 10;
    // Sent without its dash, as 41000 in the accountnumber column.
    line->AccountCode = "4-1000";
    return line;
}

// An invoice of Acme Plumbing (C001) dated 1 March 2024, due 31 March, without lines.
std::unique_ptr<TInvoice> NewInvoiceRecord(const QString& number)
{
    // Marked caNew and from the source side, as NewItem takes an invoice to post; the number is
    // passed as it stands and formatted by the plugin, so R1 stays R1 while 900 becomes 00000900.
    auto invoice = std::make_unique<TInvoice>(nullptr, caSource);
    invoice->SetAction(caNew);
    invoice->InvoiceID = number;
    // C001 is the demo's Acme card, which the sales table holds as card record 1.
    invoice->Customer.Edit().CardID = "C001";
    invoice->Customer.Edit().OrgName = "Acme Plumbing Pty Ltd";
    // Only the billing address is set; the header row shows it as "1 Harbour St" then the city
    // upper-cased with state and postcode, "SYDNEY  NSW  2000".
    TContactAddress& address = invoice->Customer.Edit().PrimaryContact.BillingAddress;
    address.Street = {"1 Harbour St"};
    address.City = "Sydney";
    address.State = "NSW";
    address.PostCode = "2000";
    // The 30 days between date and due date are what the balanceduedays column carries, 30; a
    // DueDate of 0 sends 0 instead.
    invoice->Date = EncodeDate(2024, 3, 1);
    invoice->DueDate = EncodeDate(2024, 3, 31);
    return invoice;
}

// 2 x 5.00 with 1.00 tax and 20.00 with 2.00 tax: 33.00, to be posted as 33.01.
std::unique_ptr<TInvoice> TwoLineInvoice(const QString& number, const QString& first, const QString& second,
                                         const QString& taxCode = "GST")
{
    // The lines give 10.00 + 1.00 and 20.00 + 2.00, 33.00 with tax; the extra cent in IncTotal
    // makes the post add a third, rounding row of 0.01 without tax, and the version come back as
    // "33.01".
    auto invoice = NewInvoiceRecord(number);
    AddLine(*invoice, first, "Pipe fitting", 2, 5, 10, 1, taxCode);
    AddLine(*invoice, second, "Mixer valve", 1, 20, 20, 2, taxCode);
    invoice->IncTotal = 33.01;
    return invoice;
}

// Indexed by InvoiceType as the tests set it: 0 service, 1 item, 2 time billing; Sent relies on
// this order.
const char* const kSaleTables[] = {"import_service_sales", "import_item_sales", "import_timebilling_sales"};

} // namespace

// Each test starts from a demo company file; Reconnect must run before any post, since it makes
// the plugin the test's calls go to.
class MyobSales : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        // No region given here; the region test calls MakeCompany again with each region in turn.
        MakeCompany();
    }

    // Options run after the default category accounts are set and before Connect, so a case can
    // override those accounts or any setting and have it in force for the connection.
    void Reconnect(const std::function<void(TAcctMYOB&)>& options = {})
    {
        NewPlugin();
        // Rounding lines and description rows of service sales take these accounts.
        plugin->Categories.FindOrAdd("")->SetValue("Sales - Rounding", "4-1000");
        // Under the empty category both names map to 4-1000, which rows show as 41000: the service
        // rounding row and the description rows of a sale.
        plugin->Categories.FindOrAdd("")->SetValue("Sales - General", "4-1000");
        if (options)
            options(*plugin);
        // An ASSERT here ends only Reconnect, not the calling test, whose later checks then fail
        // on their own.
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        // Cleared so a test's log checks see only what its post wrote, not the lines of the
        // connection.
        debug.clear();
    }

    // The rows sent into the invoice type's import table, each as the named columns.
    QStringList Sent(const QStringList& columns, int invoiceType = 0) const
    {
        // One string per insert into the type's import table, in insert order, with the named
        // columns joined by "|", as "10.00|1.00|11.00".
        QStringList rows;
        for (const QString& insert : Inserts(kSaleTables[invoiceType]))
            rows << Columns(InsertedRow(insert), columns);
        return rows;
    }

    // Counted before and after a post, so a failing post is shown to add no sale.
    int Sales() { return Rows("select saleid from sales").size(); }
};

// For five regions and all three invoice types, the same two-line invoice is posted and the first
// line's and the rounding row's amount columns are compared; column names differ per region, so
// each region lists its own.
TEST_F(MyobSales, EveryInvoiceTypeInEveryRegionIsWrittenToTheCent)
{
    struct RegionCase {
        const char* region;
        const char* taxCode;
        // One list per invoice type, indexed as kSaleTables is.
        QStringList columns[3]; // the amount columns of a service, item and time-billing row
        // Item and time-billing rows lead with the unit price 5.00; service rows hold only the
        // amounts.
        QString firstRow[3]; // 2 x 5.00, tax 1.00
        // Rounding rows never carry tax, so the tax column reads 0.00 where a region has one.
        QString roundingRow[3]; // 0.01 without tax
    };
    const RegionCase regions[] = {
        {"AUS",
         "GST",
         {{"extaxamount", "gstamount", "inctaxamount"},
          {"extaxprice", "extaxtotal", "gstamount", "inctaxtotal"},
          {"rate", "extaxamount", "gstamount", "inctaxamount"}},
         {"10.00|1.00|11.00", "5.00|10.00|1.00|11.00", "5.00|10.00|1.00|11.00"},
         {"0.01|0.00|0.01", "0.01|0.01|0.00|0.01", "0.01|0.01|0.00|0.01"}},
        {"NZ",
         "GST",
         {{"amount", "gstamount", "inctaxamount"},
          {"price", "total", "gstamount", "inctaxtotal"},
          {"rate", "amount", "gstamount", "inctaxamount"}},
         {"10.00|1.00|11.00", "5.00|10.00|1.00|11.00", "5.00|10.00|1.00|11.00"},
         {"0.01|0.00|0.01", "0.01|0.01|0.00|0.01", "0.01|0.01|0.00|0.01"}},
        {"UK",
         "S",
         {{"vatamount", "amount"}, {"price", "vatamount", "total"}, {"rate", "vatamount", "amount"}},
         {"1.00|11.00", "5.00|1.00|11.00", "5.00|1.00|11.00"},
         {"0.00|0.01", "0.01|0.00|0.01", "0.01|0.00|0.01"}},
        {"MY",
         "GST",
         {{"extaxamount", "taxamount", "inctaxamount"},
          {"extaxprice", "extaxtotal", "taxamount", "inctaxtotal"},
          {"rate", "extaxamount", "taxamount", "inctaxamount"}},
         {"10.00|1.00|11.00", "5.00|10.00|1.00|11.00", "5.00|10.00|1.00|11.00"},
         {"0.01|0.00|0.01", "0.01|0.01|0.00|0.01", "0.01|0.01|0.00|0.01"}},
        // No tax column in SG item and time-billing rows: the inclusive amount carries it.
        {"SG",
         "GST",
         {{"extaxamount", "taxamount", "inctaxamount"},
          {"extaxprice", "extaxtotal", "inctaxtotal"},
          {"rate", "extaxamount", "inctaxamount"}},
         {"10.00|1.00|11.00", "5.00|10.00|11.00", "5.00|10.00|11.00"},
         {"0.01|0.00|0.01", "0.01|0.01|0.01", "0.01|0.01|0.01"}},
    };
    // The line codes of each type: accounts' lines need none; items and activities name theirs.
    const QString codes[3][2] = {{"", ""}, {"P100", "P200"}, {"LAB", "TRAVEL"}};
    // The rounding row of an item or time-billing sale is sent under this code in its item or
    // activity column; a service sale needs none and goes to the rounding account instead.
    const char* const descriptionIDs[3] = {"", "S100", "LAB"};
    for (const RegionCase& rc : regions) {
        SCOPED_TRACE(rc.region);
        MakeCompany(rc.region);
        // UK column names say vat where others say tax, so the code column is vatcode there and
        // taxcode elsewhere.
        const QString tax = QString(rc.region) == "UK" ? "vat" : "tax";
        for (int type = 0; type < 3; ++type) {
            SCOPED_TRACE(type);
            // The lambda captures type and rc by reference; Reconnect calls it at once, before
            // either changes.
            Reconnect([&](TAcctMYOB& p) {
                p.InvoiceType = type;
                p.InvoiceDescriptionID = descriptionIDs[type];
                p.RoundingTaxCode = rc.taxCode;
                p.DefaultTaxCode = rc.taxCode;
            });
            // R1 to R3 are not all digits, so the plugin keeps them as they are and the key equals
            // the number given.
            const QString number = QString("R%1").arg(type + 1);
            auto invoice = TwoLineInvoice(number, codes[type][0], codes[type][1], rc.taxCode);
            QString key, version;
            ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
            EXPECT_EQ(key, number);
            // The version is the sale's total with tax to the cent: 30.01 of lines plus 3.00 of
            // tax.
            EXPECT_EQ(version, "33.01");

            const QStringList sent = Sent(rc.columns[type], type);
            // Two lines and one rounding row.
            ASSERT_EQ(sent.size(), 3);
            EXPECT_EQ(sent[0], rc.firstRow[type]);
            EXPECT_EQ(sent[2], rc.roundingRow[type]);
            // The columns that say what the rounding row is: description and account for a service
            // sale, code and quantity for an item or activity, and the tax code in every case.
            const QStringList line = type == 0 ? QStringList{"description", "accountnumber", tax + "code"}
                : type == 1                    ? QStringList{"itemnumber", "quantity", tax + "code"}
                                               : QStringList{"activityid", "hoursunits", tax + "code"};
            // The expected row before the tax code is appended: for an AUS service sale the whole
            // reads "1.00 x Rounding Adjustment|41000|GST", for an item sale "S100|1.00|GST".
            const QString roundingCode = type == 0 ? "1.00 x Rounding Adjustment|41000|"
                                                   : QString(descriptionIDs[type]) + "|1.00|";
            EXPECT_EQ(Columns(InsertedRow(Inserts(kSaleTables[type])[2]), line), roundingCode + rc.taxCode);

            // What MYOB keeps is what the scan gives back: the same key and version.
            EXPECT_EQ(Row("select totallines, total" + tax + " from sales where invoicenumber='" + number + "'"),
                      "30.01|3");
            // The filter is a condition on the sales table, and exactly one row must match the
            // posted number.
            const auto rows = plugin->getDataSet(TInvoice::StaticClass(), "invoicenumber='" + number + "'");
            ASSERT_EQ(rows->RecordCount(), 1);
            EXPECT_EQ(plugin->getKey(TInvoice::StaticClass(), rows.get()), key);
            EXPECT_EQ(plugin->getVersion(TInvoice::StaticClass(), rows.get()), version);
        }
    }
}

// Each case posts one invoice and checks the ex and tax amounts of every row sent and the version;
// amounts go out rounded to cents per row, and a rounding row covers any gap between the rounded
// rows and the rounded inclusive total.
TEST_F(MyobSales, LinesAndTotalsAreRoundedToCents)
{
    // A double just below the half cent, as a sum of other amounts gives it.
    const double below = std::nextafter(2.675, 0.0);
    // Each case's lines are pairs of total and tax, and sent lists every row as ex|tax, the
    // rounding row included.
    const struct {
        const char* name;
        bool taxInclusive;
        QList<QPair<double, double>> lines; // total, tax
        double incTotal;
        QStringList sent; // ex | tax of every row sent
        const char* version;
    } cases[] = {
        {"10.00 + 20.00, taxes 1.00 + 2.00, total 33.01: a rounding line of 0.01",
         true,
         {{10, 1}, {20, 2}},
         33.01,
         {"10.00|1.00", "20.00|2.00", "0.01|0.00"},
         "33.01"},
        {"a half cent held just below it is carried over", true, {{below, 0}}, below, {"2.68|0.00"}, "2.68"},
        {"totals that agree to the cent add no line",
         true,
         {{10.004, 1.001}, {5.001, 0.5}},
         16.504,
         {"10.00|1.00", "5.00|0.50"},
         "16.50"},
        {"a total a cent short takes a negative rounding line",
         true,
         {{10, 1}},
         10.99,
         {"10.00|1.00", "-0.01|0.00"},
         "10.99"},
        {"without an inclusive total, the tax groups give the lines' sum",
         false,
         {{10.004, 1}, {10.004, 1}},
         22,
         {"10.00|1.00", "10.00|1.00"},
         "22.00"},
    };
    int n = 0;
    // Traced: rows 10.00 + 1.00 and 5.00 + 0.50 make 16.50, and 16.504 also rounds to 16.50, so no
    // row is added; one line of 11.00 against a total of 10.99 adds a row of -0.01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect([&](TAcctMYOB& p) { p.TaxInclusive = c.taxInclusive; });
        auto invoice = NewInvoiceRecord(QString("RD%1").arg(++n));
        for (const auto& l : c.lines)
            AddLine(*invoice, "", "Work", 0, l.first, l.first, l.second);
        invoice->IncTotal = c.incTotal;
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
        // Sent reads the service import table, where these posts go with InvoiceType left as the
        // plugin has it.
        EXPECT_EQ(Sent({"extaxamount", "gstamount"}), c.sent);
        EXPECT_EQ(version, c.version);
        // The invoice itself keeps its lines as they came.
        EXPECT_EQ(invoice->Lines.Count(), c.lines.size());
    }
}

// AddTaxGroup joins amounts whose code and rate are equal, the code compared with case, and
// TaxGroupsTotal sums the groups: 12.68 + 1 + 1 + 1 makes 15.68.
TEST_F(MyobSales, TaxGroupsJoinLinesOfOneCodeAndRate)
{
    TTaxGroupList groups;
    // Both GST amounts at 10 join one group: 10.004 and the value just under 2.675 give 12.68, the
    // total the check expects.
    AddTaxGroup("GST", 10.004, 10, groups);
    AddTaxGroup("GST", std::nextafter(2.675, 0.0), 10, groups);
    // Lower-case gst starts its own group.
    AddTaxGroup("gst", 1, 10, groups);
    // Rate 15 differs, so a group of its own.
    AddTaxGroup("GST", 1, 15, groups);
    // A 25-character code is kept as its first 20 characters.
    AddTaxGroup(QString(25, 'X'), 1, 0, groups);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_DOUBLE_EQ(groups[0].Total, 12.68);
    EXPECT_EQ(groups[1].TaxCode, "gst");
    EXPECT_EQ(groups[3].TaxCode, QString(20, 'X'));
    EXPECT_DOUBLE_EQ(TaxGroupsTotal(groups), 15.68);
}

// Number formatting is checked case by case, then a post shows that the prefix's next number
// follows what MYOB holds.
TEST_F(MyobSales, InvoiceNumbersFollowThePrefixOrArePadded)
{
    Reconnect();
    // Without a prefix, a number of digits, trimmed of spaces, is padded to eight; text or a
    // longer number stays as it is; 0 or nothing gives an empty number. With a prefix, the digits
    // are padded until prefix and digits make eight ("IN" + "000007"), and 0 or nothing takes the
    // next number after the prefix's highest, INV00001 when there is none.
    const struct {
        const char* prefix;
        const char* invoiceID;
        const char* number;
    } cases[] = {
        {"", "77", "00000077"},     {"", "0", ""},           {"", "", ""},
        {"", " 12 ", "00000012"},   {"", "A-12", "A-12"},    {"", "123456789", "123456789"},
        {"INV", "123", "INV00123"}, {"INV", "", "INV00001"}, {"INV", "0", "INV00001"},
        {"IN", "7", "IN000007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + "/" + c.invoiceID);
        // Set on the connected plugin per case; no reconnect is needed for FormatInvoiceNumber to
        // use it.
        plugin->InvoiceNumberPrefix = c.prefix;
        EXPECT_EQ(plugin->FormatInvoiceNumber(c.invoiceID), c.number);
    }
    // The next number after the highest of the prefix.
    plugin->InvoiceNumberPrefix = "INV";
    // "41" becomes INV00041 under the prefix.
    auto invoice = TwoLineInvoice("41", "", "");
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "INV00041");
    // With INV00041 now the highest, an empty number and text that is not a number both give
    // INV00042, whereas without a prefix text such as A-12 is kept.
    EXPECT_EQ(plugin->FormatInvoiceNumber(""), "INV00042");
    EXPECT_EQ(plugin->FormatInvoiceNumber("abc"), "INV00042");
}

// "0" means no number: the row goes out with an empty invoicenumber, MYOB numbers the sale, and
// the key is that number, logged once.
TEST_F(MyobSales, AnInvoiceWithoutANumberTakesTheOneMyobGives)
{
    Reconnect();
    auto invoice = TwoLineInvoice("0", "", "");
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    // The demo's sales are 00000001 to 00000005.
    EXPECT_EQ(key, "00000006");
    EXPECT_EQ(Lines("- Inserted Invoice # is [00000006]").size(), 1);
    // Without a number the memo is the card name, a dash and nothing more; an invoice DR1 gives
    // "Acme Plumbing Pty Ltd - DR1".
    EXPECT_EQ(Columns(InsertedRow(Inserts("import_service_sales")[0]), {"invoicenumber", "memo"}),
              "|Acme Plumbing Pty Ltd -");
    EXPECT_EQ(Row("select cardrecordid, totallines from sales where invoicenumber='00000006'"), "1|30.01");
}

// Each case fails NewItem with the given error text and leaves MYOB's sales, the key and the
// version as they were; sent says whether rows reached the import tables first, true only where
// MYOB itself refused a row.
TEST_F(MyobSales, ASaleThatCannotBePostedLeavesNothing)
{
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> options;
        std::function<void(TInvoice&)> fill;
        QString errors;
        bool sent;
    } cases[] = {
        {"no lines", {}, [](TInvoice&) {}, "-803 : Invoice has no lines to post", false},
        {"a number MYOB has",
         {},
         [](TInvoice& i) {
             // "5" pads to 00000005, one of the demo's sales; the error names both records' card,
             // date and totals.
             i.InvoiceID = "5";
             AddLine(i, "", "Work", 1, 10, 10, 1);
             // IncTotal 11 equals the line's 10 + 1, so no rounding row is involved.
             i.IncTotal = 11;
         },
         "-801 : Invoice Already Exists : Sale 00000005 is in MYOB already as card Acme Plumbing Pty Ltd, 20/03/2024, "
         "total 210.00, lines 190.00 + tax 19.00; this record would be card Acme Plumbing Pty Ltd, 01/03/2024, total "
         "11.00, lines 10.00 + tax 1.00. It is not written again",
         false},
        {"an unknown customer",
         {},
         [](TInvoice& i) {
             // No card C999 exists in the demo.
             i.Customer.Edit().CardID = "C999";
             AddLine(i, "", "Work", 1, 10, 10, 1);
         },
         "-800 : Customer Does not Exist",
         false},
        {"a region MYOB's sale imports do not know",
         {},
         [](TInvoice& i) { AddLine(i, "", "Work", 1, 10, 10, 1); },
         "-1 : Sales cannot be written into a company file of the region \"CA\"",
         false},
        {"the middle of three rows MYOB rejects",
         {},
         [](TInvoice& i) {
             AddLine(i, "", "One", 1, 10, 10, 1);
             // Only the middle row names an account MYOB lacks; its error 10009 comes after rows
             // were sent, yet no sale is kept.
             AddLine(i, "", "Two", 1, 20, 20, 2)->AccountCode = "4-7777";
             AddLine(i, "", "Three", 1, 30, 30, 3);
             // 66 is 11 + 22 + 33, so no rounding row is added.
             i.IncTotal = 66;
         },
         "10009 : Account not found",
         true},
        {"an item MYOB does not have", [](TAcctMYOB& p) { p.InvoiceType = 1; },
         [](TInvoice& i) {
             // ZZZ is no item of the demo; the case's options make this an item sale.
             AddLine(i, "ZZZ", "Nothing", 1, 10, 10, 1);
             i.IncTotal = 11;
         },
         "10014 : Item not found", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect(c.options);
        if (QString(c.name).startsWith("a region"))
            plugin->SetRegion("CA"); // no demo file has one
        const int before = Sales();
        auto invoice = NewInvoiceRecord("B1");
        c.fill(*invoice);
        // Preset so the checks show a failing NewItem leaves both untouched.
        QString key = "k0", version = "v0";
        EXPECT_FALSE(plugin->NewItem(invoice.get(), key, version));
        EXPECT_EQ(ErrorsText(), c.errors);
        // Only these two tables are checked; no case posts a time-billing sale.
        const bool sent = !Inserts("import_service_sales").isEmpty() || !Inserts("import_item_sales").isEmpty();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(Sales(), before);
        EXPECT_EQ(key, "k0");
        EXPECT_EQ(version, "v0");
        // Whatever transaction the post opened is closed again after the failure.
        EXPECT_EQ(plugin->TransactionDepth(), 0);
    }
}

// A value MYOB cannot hold as it is fails the invoice before anything is sent, naming the field and
// the value; amounts MYOB holds to the cent go through, however large.
TEST_F(MyobSales, ValuesMyobCannotHoldFailTheSaleBeforeAnythingIsSent)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The limit in the messages is 9007199254740992 cents, 2^53, the count up to which a double
    // holds every whole number exactly; 1e13 lies below it and 1e16 above.
    const struct {
        const char* name;
        std::function<void(TInvoice&)> change;
        QString error; // empty: written with the invoice's total
    } cases[] = {
        {"a total of 999,999,999.99", [](TInvoice& i) { i.IncTotal = 999999999.99; }, ""},
        {"a total of 1e13", [](TInvoice& i) { i.IncTotal = 1e13; }, ""},
        // Its rounding line would be 9999999999999967.00, which a double does not hold.
        {"a total of 1e16", [](TInvoice& i) { i.IncTotal = 1e16; },
         "IncTotal is 1e+16, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {"a total of 1e300", [](TInvoice& i) { i.IncTotal = 1e300; },
         "IncTotal is 1e+300, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {"a total of inf", [&](TInvoice& i) { i.IncTotal = inf; }, "IncTotal is inf, which is not an amount"},
        {"a total of -inf", [&](TInvoice& i) { i.IncTotal = -inf; }, "IncTotal is -inf, which is not an amount"},
        {"a line's total that is not a number", [](TInvoice& i) { i.Lines[1]->Total = std::nan(""); },
         "Line 2 Total is nan, which is not an amount"},
        {"a line's tax beyond the cents MYOB holds", [](TInvoice& i) { i.Lines[0]->TaxAmount = -1e14; },
         "Line 1 TaxAmount is -1e+14, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {"lines that each fit but not together",
         [](TInvoice& i) {
             // Each 5e13 is below the limit, but with taxes 1 and 2 the lines make 1e14 + 3,
             // 100000000000003, above it.
             i.Lines[0]->Total = i.Lines[1]->Total = 5e13;
             i.IncTotal = 0;
         },
         "The lines' total with tax is 100000000000003, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {"a date that is none", [](TInvoice& i) { i.Date = std::nan(""); }, "Date is nan, which is not a date"},
    };
    // One connection for all cases; debug is cleared per case instead.
    Reconnect();
    // Numbers from 921 on, a new one per case, so no case meets an earlier case's sale as one MYOB
    // has.
    int number = 920;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        auto invoice = TwoLineInvoice(QString::number(++number), "", "");
        c.change(*invoice);
        const int before = Sales();
        QString key = "k0", version = "v0";
        if (c.error.isEmpty()) {
            ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
            const QStringList sale =
                Row("select totallines, totaltax from sales where invoicenumber='" + key + "'").split('|');
            ASSERT_EQ(sale.size(), 2);
            // Compared in whole cents: totallines plus totaltax must make IncTotal to the cent,
            // the rounding row included.
            EXPECT_EQ(std::llround((sale[0].toDouble() + sale[1].toDouble()) * 100),
                      std::llround(invoice->IncTotal * 100));
            continue;
        }
        EXPECT_FALSE(plugin->NewItem(invoice.get(), key, version));
        // Errors carry code -1 and end with "; nothing was written", since these checks fail the
        // post before any row is sent.
        EXPECT_EQ(ErrorsText(), "-1 : " + c.error + "; nothing was written");
        EXPECT_TRUE(Inserts("import_service_sales").isEmpty());
        EXPECT_EQ(Sales(), before);
        EXPECT_EQ(key, "k0");
    }
}

// Posted again (an earlier post wrote it and stopped before keeping its link), an invoice MYOB holds
// as written is found and completes with MYOB's number and version, without writing it twice; one
// whose figures have changed since fails, naming both.
TEST_F(MyobSales, RepostingAnInvoiceFindsItInMyobWithoutWritingItTwice)
{
    // A first post writes 00000900; posting the same invoice again must find that sale and add
    // nothing, and posting it with changed figures must fail.
    Reconnect();
    auto invoice = TwoLineInvoice("900", "", "");
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "00000900");
    const QString written = version;
    const int after = Sales();
    debug.clear();
    // Emptied so the second post has to fill both from the sale MYOB holds.
    key = version = QString();
    // The sale is found under the same number with the same figures, so key and version equal the
    // first post's and no row is inserted.
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "00000900");
    EXPECT_EQ(version, written);
    EXPECT_TRUE(debug.contains("- Sale 00000900 is in MYOB already as this invoice: not written again"));
    EXPECT_TRUE(Inserts("import_service_sales").isEmpty());
    EXPECT_EQ(Sales(), after);

    // Line total and IncTotal both rise by 1, so the invoice still agrees with itself but no
    // longer with MYOB's sale; the -801 error then names MYOB's total, the first version, and this
    // record's.
    invoice->Lines[0]->Total += 1;
    invoice->IncTotal += 1;
    EXPECT_FALSE(plugin->NewItem(invoice.get(), key, version));
    EXPECT_TRUE(ErrorsText().startsWith("-801 : Invoice Already Exists : Sale 00000900 is in MYOB already as card "))
        << ErrorsText().toStdString();
    EXPECT_TRUE(ErrorsText().contains("total " + written + ", ")) << ErrorsText().toStdString();
    EXPECT_TRUE(ErrorsText().contains("; this record would be card ")) << ErrorsText().toStdString();
    EXPECT_EQ(Sales(), after);
}

// A sale MYOB refuses at the commit (a line it will not take) is dropped whole: the post fails with
// MYOB's error and keeps nothing, and the next post, the cause mended, writes it once.
TEST_F(MyobSales, ASaleRefusedAtTheCommitIsWrittenOnceByTheNextPost)
{
    Reconnect();
    auto invoice = TwoLineInvoice("910", "", "");
    QString key = "k0", version = "v0";
    const int before = Sales();
    {
        // While refused lives, MYOB refuses the service sale at the commit and the post fails with
        // 10009, keeping nothing; at the end of the block the refusal is lifted.
        TRefusedAtCommit refused("import_service_sales", 9);
        EXPECT_FALSE(plugin->NewItem(invoice.get(), key, version));
        EXPECT_EQ(ErrorsText(), "10009 : Account not found");
        EXPECT_EQ(Sales(), before);
        EXPECT_EQ(key, "k0");
    }
    // key is still "k0" from the failed post; the same invoice now posts and takes 00000910, as
    // one new sale.
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "00000910");
    EXPECT_EQ(Sales(), before + 1);
}

TEST_F(MyobSales, RowsCarryTheHeaderOnceAndTheLineColumns)
{
    // Header columns, filled only on the first row of a sale and empty on the rows after it.
    const QStringList header = {"salestatus",   "cardid",    "colastname",    "addressline1",    "addressline2",
                                "addressline3", "inclusive", "invoicenumber", "customersnumber", "memo"};
    // Line columns, filled on every row.
    const QStringList line = {"saledate", "paymentisdue", "balanceduedays", "deliverystatus", "taxcode",
                              "job",      "category",     "comment",        "description",    "accountnumber"};
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> options;
        std::function<void(TInvoice&)> fill;
        QStringList columns;
        QStringList rows;
    } cases[] = {
        {"two description lines, then the line; the header on the first",
         {},
         [](TInvoice& i) {
             // The description, split at its CR LF, becomes two rows ahead of the labour line,
             // each with the general account 41000; only the first carries the header, with DR1 in
             // invoicenumber and memo.
             i.Description = "Blocked drain\r\ncleared";
             // Not sent as customersnumber here, as the first case's empty column shows;
             // ImportCustomerPO in the next case sends it.
             i.OrderNumber = "PO-9";
             i.Comment = "Thanks";
         },
         header + QStringList{"description", "accountnumber"},
         {"I|C001|Acme Plumbing Pty Ltd|1 Harbour St|SYDNEY  NSW  2000||X|DR1||Acme Plumbing Pty Ltd - DR1|Blocked "
          "drain|41000",
          "||||||||||cleared|41000", "||||||||||2.00 x Labour|42000"}},
        {"the line's columns",
         [](TAcctMYOB& p) {
             // P goes to deliverystatus, Q to salestatus, PO-9 to customersnumber, and inclusive
             // stays empty with TaxInclusive off.
             p.InvoiceDelivery = "P";
             p.ImportCustomerPO = true;
             p.TaxInclusive = false;
             p.InvoiceStatus = "Q";
         },
         [](TInvoice& i) {
             i.OrderNumber = "PO-9";
             i.Comment = "Thanks";
             // The invoice's job goes into the line row's job column.
             i.JobCardID = "J00012";
             // The tab goes out as a space, "Drain job".
             i.Memo = "Drain\tjob";
         },
         line + QStringList{"salestatus", "inclusive", "customersnumber", "memo"},
         {"01/03/2024|2|30|P|GST|J00012||Thanks|2.00 x Labour|42000|Q||PO-9|Drain job"}},
        {"no due date: no due days; a blank tax code, the default; the line's job",
         {},
         [](TInvoice& i) {
             // A DueDate of 0 sends balanceduedays as 0.
             i.DueDate = 0;
             i.JobCardID = "J00012";
             // A blank code is sent as the default, GST.
             i.Lines[0]->TaxCode = " ";
             // The line's own job, J00007, is sent over the invoice's J00012.
             i.Lines[0]->JobCardID = "J00007";
         },
         {"balanceduedays", "taxcode", "job"},
         {"0|GST|J00007"}},
        {"the site address, by setting",
         [](TAcctMYOB& p) { p.InvoiceSiteAddress = true; },
         [](TInvoice& i) {
             // With InvoiceSiteAddress on, the site address fills the address lines: its two
             // street lines, the city upper-cased, and a fourth line left empty.
             i.SiteAddress.Street = {"Unit 4", "9 Dock Rd"};
             i.SiteAddress.City = "Botany";
         },
         {"addressline1", "addressline2", "addressline3", "addressline4"},
         {"Unit 4|9 Dock Rd|BOTANY|"}},
        {"categories as jobs",
         [](TAcctMYOB& p) { p.CategoryMapping = 1; },
         [](TInvoice& i) { i.Lines[0]->CategoryCode = "J00012"; },
         {"job", "category"},
         {"J00012|"}},
        {"categories as cost centres",
         [](TAcctMYOB& p) { p.CategoryMapping = 2; },
         [](TInvoice& i) { i.Lines[0]->CategoryCode = "CC2"; },
         {"job", "category"},
         {"|CC2"}},
        {"an account from the category",
         [](TAcctMYOB& p) { p.Categories.FindOrAdd("CC1")->SetValue("Sales - Labour", "4-2000"); },
         [](TInvoice& i) {
             // With no account on the line, category CC1's "Sales - Labour" value, 4-2000, gives
             // 42000; a QtyBilled of 0 drops the "2.00 x" from the description.
             i.Lines[0]->AccountCode.clear();
             i.Lines[0]->CategoryCode = "CC1";
             i.Lines[0]->QtyBilled = 0;
         },
         {"description", "accountnumber"},
         {"Labour|42000"}},
        {"cards by name: no card ID column",
         [](TAcctMYOB& p) { p.UseCardID = false; },
         [](TInvoice& i) { i.Customer.Edit().CardID.clear(); },
         {"cardid", "colastname", "firstname"},
         {"<absent>|Acme Plumbing Pty Ltd|"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect([&](TAcctMYOB& p) {
            p.Categories.FindOrAdd("")->SetValue("Sales - General", "4-1000");
            if (c.options)
                c.options(p);
        });
        auto invoice = NewInvoiceRecord(QString("DR%1").arg(++n));
        // 2 at 50.00 makes 100.00 with 10.00 tax; as labour on 4-2000 its row reads "2.00 x
        // Labour" with account 42000.
        TDetailLine* labour = AddLine(*invoice, "", "Labour", 2, 50, 100, 10);
        labour->TransactionCode = tcSalesLabour;
        labour->AccountCode = "4-2000";
        // 110 equals 100 + 10, so no rounding row follows the labour line.
        invoice->IncTotal = 110;
        c.fill(*invoice);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
        // A column the insert does not name shows as <absent>, as cardid does when cards go by
        // name.
        EXPECT_EQ(Sent(c.columns), c.rows);
    }
}

TEST_F(MyobSales, RepricingTakesMyobsPricesInCents)
{
    // A price a cent and a half apart from its neighbours, and an activity rate of 95.00.
    OnFile("update items set baseSellingPrice = 10.005 where itemnumber = 'P200'");
    const struct {
        const char* name;
        int invoiceType;
        std::function<void(TInvoice&)> fill;
        QStringList sent; // code | quantity | ex | tax
        const char* version;
    } cases[] = {
        {"items: the item's price without tax, and its tax rate",
         1,
         [](TInvoice& i) {
             AddLine(i, "P100", "Fitting", 3, 1, 3, 0.3); // 12.50, 10 %
             AddLine(i, "P300", "Tap", 1, 1, 1, 0.1); // 22.00 inclusive: 20.00
             AddLine(i, "P200", "Valve", 1, 1, 1, 0.1); // 10.005: 10.01
             AddLine(i, "", "Call-out", 0, 40, 40, 4); // no item of its own: kept
             // IncTotal 49.51 is a cent over the given lines' 49.50 with tax, so a 0.01 row
             // follows under S100; the version 118.27 sums the repriced rows: 37.50 + 3.75, 20.00
             // + 2.00, 10.01 + 1.00, 40.00 + 4.00 and 0.01.
             i.IncTotal = 49.51;
         },
         {"P100|3.00|37.50|3.75", "P300|1.00|20.00|2.00", "P200|1.00|10.01|1.00", "S100|0.00|40.00|4.00",
          "S100|1.00|0.01|0.00"},
         "118.27"},
        {"time billing: labour at the activity's rate",
         2,
         [](TInvoice& i) {
             // At the activity's 95.00 rate, 1.5 hours make 142.50 with 14.25 tax, 156.75;
             // IncTotal 1.65 equals the given 1.50 + 0.15, so no rounding row.
             AddLine(i, "LAB", "Labour", 1.5, 1, 1.5, 0.15)->TransactionCode = tcSalesLabour;
             i.IncTotal = 1.65;
         },
         {"LAB|1.50|142.50|14.25"},
         "156.75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect([&](TAcctMYOB& p) {
            // With default pricing on, line prices are replaced by MYOB's item or activity prices,
            // while the rounding row still comes from the gap between the given lines and
            // IncTotal.
            p.InvoiceDefaultPricing = true;
            p.InvoiceType = c.invoiceType;
            // The call-out line without an item and the rounding row of an item sale both go under
            // S100.
            p.InvoiceDescriptionID = c.invoiceType == 1 ? "S100" : "LAB";
        });
        plugin->FreeTaxCodes(); // as after a reload: the rates must come back by themselves
        auto invoice = NewInvoiceRecord(c.invoiceType == 1 ? "RP1" : "RP2");
        c.fill(*invoice);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
        const QStringList columns = c.invoiceType == 1
            ? QStringList{"itemnumber", "quantity", "extaxtotal", "gstamount"}
            : QStringList{"activityid", "hoursunits", "extaxamount", "gstamount"};
        EXPECT_EQ(Sent(columns, c.invoiceType), c.sent);
        EXPECT_EQ(version, c.version);
        // The scan's version of the written sale equals the repriced total NewItem returned.
        const auto rows = plugin->getDataSet(TInvoice::StaticClass(), "invoicenumber='" + key + "'");
        ASSERT_EQ(rows->RecordCount(), 1);
        EXPECT_EQ(plugin->getVersion(TInvoice::StaticClass(), rows.get()), version);
    }
}

TEST_F(MyobSales, ConfirmationFindsTheWrittenSale)
{
    // With CheckTransactions on, the post looks for the written sale and logs one confirmation and
    // no error line.
    Reconnect([](TAcctMYOB& p) { p.CheckTransactions = true; });
    auto invoice = TwoLineInvoice("950", "", "");
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(invoice.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(Lines("- Transaction Confirmed").size(), 1);
    EXPECT_TRUE(Lines("- Error").isEmpty());
}

// Only sales 1, 2 and 5 load; the freight of sale 5 is a line of its own, with no account.
TEST_F(MyobSales, SalesLoadWithTheirLinesAndFreight)
{
    Reconnect();
    // An empty filter gives every sale the scan reads.
    const auto rows = plugin->getDataSet(TInvoice::StaticClass(), "");
    QStringList loaded;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // Each row loads into a new invoice on the target side.
        TInvoice invoice(nullptr, caTarget);
        ASSERT_TRUE(plugin->LoadItem(rows.get(), &invoice));
        QStringList lines;
        // Each line as its transaction code as a number, ID, description, quantity x price = total
        // + tax, code, rate and account.
        for (const auto& l : invoice.Lines)
            lines << Format("%d %s %s %.2f x %.2f = %.2f + %.2f %s %.0f%% %s",
                            {int(l->TransactionCode), l->ID, l->Description, l->QtyBilled, l->Price, l->Total,
                             l->TaxAmount, l->TaxCode, l->TaxRate, l->AccountCode});
        // Number, order, date, card ID and the site address's street lines joined by "/" come
        // ahead of the lines.
        loaded << invoice.InvoiceID + " " + invoice.OrderNumber + " " + FormatDateTime("dd/mm/yyyy", invoice.Date) + " "
                + invoice.Customer->CardID + " " + invoice.SiteAddress.Street.join("/") + ": " + lines.join("; ");
    }
    // Quotations and orders are not sales to read; the text row of the time-billing sale is no line.
    EXPECT_EQ(
        loaded,
        QStringList({
            "00000001 PO1 05/03/2024 C001 1 Harbour St/Sydney NSW 2000: "
            "2  Blocked drain cleared 1.00 x 100.00 = 100.00 + 10.00 GST 10% 4-1000",
            "00000002 PO2 12/03/2024 C002 1 Harbour St/Sydney NSW 2000: "
            "2 P200 Mixer valve 2.00 x 45.00 = 90.00 + 9.00 GST 10% 4-1000",
            "00000005 PO5 20/03/2024 C001 1 Harbour St/Sydney NSW 2000: "
            "2  Labour 1.00 x 190.00 = 190.00 + 19.00 GST 10% 4-2000; 3  Freight 1.00 x 10.00 = 10.00 + 1.00 GST 10% ",
        }));
}
