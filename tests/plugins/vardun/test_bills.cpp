// Supplier invoices read from Vardun with their order lines, freight and totals; written into Vardun
// by receiving their lines against the purchase order; stamped posted. And the product translation
// both receiving writers use.
#include "Conduit_Bill.h"
#include "Format.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "purchase_fixture.h"
#include <QRegularExpression>

using namespace vardun_test;

namespace {

// "<id>|<code>|<category>|<account>|<description>|<qty>|<price>|<total>|<tax code> <rate>|<tax>|<location>|<job>|<customer>"
QStringList Lines(const TBill& b)
{
    // Each bill line becomes one string with its fields in a fixed order and joined by '|', so a
    // single comparison checks a line whole. Tax code and rate share one field, joined by a space.
    // An empty field leaves two separators side by side, so the freight line ends "MAIN||".
    QStringList lines;
    for (const auto& l : b.Lines)
        lines << QStringList{l->ID,
                             QString::number(int(l->TransactionCode)),
                             l->CategoryCode,
                             l->AccountCode,
                             l->Description,
                             FloatToStr(l->QtyBilled),
                             FloatToStr(l->Price),
                             FloatToStr(l->Total),
                             l->TaxCode + ' ' + FloatToStr(l->TaxRate),
                             FloatToStr(l->TaxAmount),
                             l->Location,
                             l->JobCardID,
                             l->CustomerID}
                     .join('|');
    return lines;
}

// The filter quotes the number with VfpString before matching it against sinvno in the suppinv
// table. Callers check Result before they use Record.
TLoadedOf<TBill> LoadBill(TVardunWorld& w, const QString& number)
{
    return LoadRecord<TBill>(w, "suppinv", "sinvno==" + VfpString(number));
}

// The bool goes straight to TVardunWorld. The instantiation below names true "Provider" and false
// "Automation", so each test in this suite runs once for each road.
class VardunBillRoads : public ::testing::TestWithParam<bool> {};

TEST_P(VardunBillRoads, TheDemoBillsWithLinesFreightAndTotals)
{
    TVardunWorld w(GetParam());
    // By date: B1004 is the older.
    EXPECT_EQ(w.Scan(TBill::StaticClass()), (QStringList{"2|1", "1|1"}));

    TLoadedOf<TBill> l = LoadBill(w, "B1001");
    ASSERT_TRUE(l.Result);
    const TBill& b = *l.Record;
    EXPECT_EQ(b.BillID, "B1001");
    EXPECT_EQ(b.PurchaseID, "1001");
    EXPECT_EQ(DateTimeToQDate(b.Date), QDate(2026, 12, 5));
    EXPECT_EQ(DateTimeToQDate(b.DueDate), QDate(2027, 1, 4));
    EXPECT_EQ(b.Supplier.CardID, "S001");
    EXPECT_EQ(b.Supplier.OrgName, "Pipe Supplies Ltd");
    EXPECT_EQ(b.Supplier.OtherContacts.Count(), 1);
    // ExTotal is the two order lines, 60 + 40, without the freight. IncTotal adds the 15 freight
    // and all the tax: 100 + 15 + 11.5 = 126.5.
    EXPECT_EQ(b.ExTotal, 100);
    EXPECT_EQ(b.TaxTotal, 11.5); // the freight's tax included
    EXPECT_EQ(b.IncTotal, 126.5);
    // The order lines carry transaction code 6 and account 5-1000. The freight line carries code 7
    // and has no account, job or customer, but it keeps the category and location.
    EXPECT_EQ(Lines(b),
              (QStringList{"P100|6|CC1|5-1000|Pipe fitting|10|6|60|GST 10|6|MAIN|1|C001",
                           "P200|6|CC1|5-1000|Mixer valve|2|20|40|GST 10|4|MAIN|1|C001",
                           "FREIGHT|7|CC1||Freight|1|15|15|GST 10|1.5|MAIN||"}));
    // Only the two order lines count as ORDET children; the freight line is not one of them.
    EXPECT_EQ(Children(b, "SUPPLIER_DETAILS"), 1);
    EXPECT_EQ(Children(b, "ORDET"), 2);

    // B1004 has no order lines, so it loads as a single TOTAL line of its amount without tax: 100
    // plus 10 tax gives 110.
    l = LoadBill(w, "B1004");
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(Lines(*l.Record), QStringList{"TOTAL|6|CC1||Supplier Invoice Total|1|100|100|GST 10|10|MAIN||"});
    EXPECT_EQ(l.Record->IncTotal, 110);
}

// Within a scan each supplier is read once; every bill loads as it would alone.
TEST_P(VardunBillRoads, AScanReadsEachSupplierOnce)
{
    TVardunWorld w(GetParam());
    // B1004 is pointed at S001, the supplier B1001 already has, so within one scan both bills
    // share a supplier that needs reading only once.
    w.Exec("update suppinv set supplier=\"S001\" where sinvno==\"B1004\"");
    const QStringList numbers = {"B1001", "B1004"};
    // Everything a caller can see of a loaded bill goes into one string: the result, the
    // supplier's fields, the contact count, the record's XML and its lines. Scanned and lone loads
    // can then be compared whole.
    auto load = [&](const QString& number) {
        TLoadedOf<TBill> l = LoadBill(w, number);
        const TSupplier& s = l.Record->Supplier;
        return QStringList{QString::number(l.Result),
                           s.CardID,
                           s.OrgName,
                           s.Terms.CodeID,
                           QString::number(s.OtherContacts.Count()),
                           l.Record->XML().SaveToString()}
                   .join('\n')
            + Lines(*l.Record).join('\n');
    };
    QStringList alone;
    for (const QString& number : numbers)
        alone << load(number);
    QStringList scanned;
    // InScan runs the lambda inside a scan of the bill conduit. Any reuse between loads can happen
    // only here.
    InScan<TBillConduit>(w, [&] {
        for (const QString& number : numbers)
            scanned << load(number);
    });
    // Equality shows that scanning changes no loaded value. The view count below is the check that
    // the test's title names.
    EXPECT_EQ(scanned, alone);
    // This confirms the update took hold: B1004 now carries S001's organisation name.
    EXPECT_TRUE(alone[1].contains("Pipe Supplies Ltd"));
    EXPECT_EQ(w.Views("customer"), 1);
}

// The lambda gives each instantiation a readable name in place of a bare parameter index.
INSTANTIATE_TEST_SUITE_P(Roads, VardunBillRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// A bill without order lines is one "TOTAL" line from version 6.8 on; before it is left out.
TEST(VardunBills, TheTotalLineNeedsVersion6_8)
{
    TVardunWorld w;
    // The purchase-material account of CC1 is set to 5-1000. That is why the TOTAL line here has
    // an account, while in the parameterised test it is empty.
    w.Plugin->Categories.FindOrAdd("CC1")->SetValue(TransactionCodeName(tcPurchaseMaterial), "5-1000");
    const struct {
        const char* version;
        bool loaded;
    } cases[] = {{"6.8", true}, {"6.801", true}, {"6.813", true}, {"10.0", true}, {"6.79", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Debug is cleared on each pass, so the log lines checked below belong to this version
        // only.
        SetSetting(w, "CVERSION", QLatin1String(c.version));
        w.Debug.clear();
        TLoadedOf<TBill> l = LoadBill(w, "B1004");
        EXPECT_EQ(l.Result, c.loaded);
        if (c.loaded) {
            EXPECT_EQ(Lines(*l.Record),
                      QStringList{"TOTAL|6|CC1|5-1000|Supplier Invoice Total|1|100|100|GST 10|10|MAIN||"});
        } else {
            // A rejected bill still hands back a record, but with no lines. The two log lines give
            // the reason.
            EXPECT_EQ(l.Record->Lines.Count(), 0);
            EXPECT_TRUE(w.Lines().contains("Skipping Bill B1004 - Not 6.8 or higher!"));
            EXPECT_TRUE(w.Lines().contains("Bill Rejected - no detail lines found !"));
        }
    }
}

TEST(VardunBills, TotalsToTheCentAndLinesToTheThousandth)
{
    TVardunWorld w;
    AddOrder(w, "2001", "S002");
    // sinvtotal 10.005 and sinvtax 1.005 round to the cent: 10.01 and 1.01. IncTotal then adds the
    // rounding: 10.01 + 1.01 + 0 freight - 0.02 = 11.00.
    Insert(w, "suppinv",
           {{"sinvseq", 60},
            {"sinvno", "R1"},
            {"orderno", "2001"},
            {"supplier", "S002"},
            {"sinvtotal", 10.005},
            {"sinvtax", 1.005},
            {"sinvfright", 0.0},
            {"rounding", -0.02},
            {"dept", "CC1"},
            {"postit", true}});
    // The line totals 2.0005 and 8.0035 round to the thousandth, giving 2.001 and 8.004, as the
    // checks below show.
    AddOrderLine(w, "2001", "P100", 1, 2.0005, {{"sinvseq", 60}, {"total", 2.0005}});
    AddOrderLine(w, "2001", "P200", 1, 8, {{"sinvseq", 60}, {"total", 8.0035}});
    TLoadedOf<TBill> l = LoadBill(w, "R1");
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(l.Record->ExTotal, 10.01);
    EXPECT_EQ(l.Record->TaxTotal, 1.01);
    EXPECT_EQ(l.Record->IncTotal, 11.00);
    ASSERT_EQ(l.Record->Lines.Count(), 2);
    EXPECT_EQ(l.Record->Lines[0]->Total, 2.001);
    EXPECT_EQ(l.Record->Lines[1]->Total, 8.004);
    // Without an order, the line takes the bill's own tax code; the freight follows it.
    Insert(w, "suppinv",
           {{"sinvseq", 61},
            {"sinvno", "R2"},
            {"orderno", ""},
            {"supplier", "S002"},
            {"sinvtotal", 40.0},
            {"sinvtax", 0.0},
            {"sinvfright", 5.0},
            {"sinvtaxc", "FRE"},
            {"sinvtaxr", 0.0},
            {"dept", "CC2"},
            {"postit", true}});
    // With no order there is no location, and the category comes from the bill's own dept, CC2.
    // The TOTAL line carries the ex-tax 40; the freight carries 5.
    l = LoadBill(w, "R2");
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(Lines(*l.Record),
              (QStringList{"TOTAL|6|CC2||Supplier Invoice Total|1|40|40|FRE 0|0|||",
                           "FREIGHT|7|CC2||Freight|1|5|5|FRE 0|0|||"}));
}

// The department of a line is its job's or the order's; a line of an inactive department is left out.
TEST(VardunBills, DepartmentsOfLinesAndFreight)
{
    TVardunWorld w;
    // Job 2 is in CC2, the order in CC1.
    AddOrder(w, "2002", "S001", {{"servcardid", 2}});
    Insert(w, "suppinv",
           {{"sinvseq", 62},
            {"sinvno", "D1"},
            {"orderno", "2002"},
            {"supplier", "S001"},
            {"sinvtotal", 30.0},
            {"sinvtax", 3.0},
            {"sinvfright", 7.0},
            {"dept", "CC1"},
            {"postit", true}});
    AddOrderLine(w, "2002", "P100", 1, 10, {{"sinvseq", 62}, {"servcardid", 2}});
    AddOrderLine(w, "2002", "P300", 1, 20, {{"sinvseq", 62}});
    struct Case {
        const char* name;
        bool fromJob;
        QStringList active;
        QStringList lines; // id and category
        bool loaded;
    };
    // Reading from the job, P100 takes CC2 and the freight follows it to CC2. P300 has no job, so
    // it falls back to the order's CC1. With only CC1 active, the CC2 line and freight drop out.
    // With only CC2 active and reading from the order, every line is in CC1, so none is left and
    // the bill is rejected.
    const Case cases[] = {
        {"from the job", true, {}, {"P100 CC2", "P300 CC1", "FREIGHT CC2"}, true},
        {"from the order", false, {}, {"P100 CC1", "P300 CC1", "FREIGHT CC1"}, true},
        {"the job's department inactive", true, {"CC1=true"}, {"P300 CC1"}, true},
        {"the order's department inactive", false, {"CC2=true"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Plugin->BillLineDeptFromJob = c.fromJob;
        // Filtering is switched on only when a case lists active categories, written in the form
        // "CC1=true".
        w.Plugin->CategoryFiltering = !c.active.isEmpty();
        w.Plugin->ActiveCategories = c.active;
        TLoadedOf<TBill> l = LoadBill(w, "D1");
        QStringList lines;
        for (const auto& line : l.Record->Lines)
            lines << line->ID + ' ' + line->CategoryCode;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(l.Result, c.loaded);
    }
}

// Further bills of one order get letters after its number: A for the second ... Z, then AA, AB.
TEST(VardunBills, FurtherBillsOfAnOrderGetLetters)
{
    TVardunWorld w;
    w.Plugin->BillsUniquifyOrderNumber = true;
    // This adds 29 bills on order 2003 with rising sinvseq, 100 to 128, enough to run the letters
    // past Z.
    for (int i = 0; i < 29; ++i)
        Insert(w, "suppinv",
               {{"sinvseq", 100 + i},
                {"sinvno", QStringLiteral("U%1").arg(i + 1)},
                {"orderno", "2003"},
                {"supplier", "S001"},
                {"sinvtotal", 1.0},
                {"dept", "CC1"},
                {"postit", true}});
    // U1 keeps the plain number, and U2 through U27 take A through Z. U28, the 27th further bill,
    // rolls over to AA, and U29 follows with AB.
    const std::pair<const char*, const char*> cases[] = {{"U1", "2003"},   {"U2", "2003A"},   {"U3", "2003B"},
                                                         {"U27", "2003Z"}, {"U28", "2003AA"}, {"U29", "2003AB"}};
    for (const auto& [bill, purchase] : cases)
        EXPECT_EQ(LoadBill(w, bill).Record->PurchaseID, QLatin1String(purchase)) << bill;
    // The demo's first bill of order 1001 stays 1001; the next two are 1001A and 1001B.
    Insert(w, "suppinv",
           {{"sinvseq", 200}, {"sinvno", "B1001-2"}, {"orderno", "1001"}, {"supplier", "S001"}, {"postit", true}});
    Insert(w, "suppinv",
           {{"sinvseq", 201}, {"sinvno", "B1001-3"}, {"orderno", "1001"}, {"supplier", "S001"}, {"postit", true}});
    EXPECT_EQ(LoadBill(w, "B1001").Record->PurchaseID, "1001");
    EXPECT_EQ(LoadBill(w, "B1001-2").Record->PurchaseID, "1001A");
    EXPECT_EQ(LoadBill(w, "B1001-3").Record->PurchaseID, "1001B");
    // With the option off, a further bill keeps the plain order number.
    w.Plugin->BillsUniquifyOrderNumber = false;
    EXPECT_EQ(LoadBill(w, "U2").Record->PurchaseID, "2003");
}

TEST(VardunBills, ProductIDsAlternatesAndBarCodes)
{
    TVardunWorld w;
    struct Case {
        const char* version;
        const char* given;
        const char* answer;
        const char* debug; // the line logged, empty for none
    };
    // At 6.813 a product is found by its ID, its alternate or its bar code, whatever the case of
    // what was given; the log shows the upper-cased match. An unknown "xyz" comes back unchanged
    // and logs nothing. At 6.6 and 10.0 the bar code is not matched: it comes back as given, with
    // a "No Matches Found" line.
    const Case cases[] = {
        {"6.813", "p100", "P100", "- TranslateProduct() -> Found PRODUCTID=[P100]"},
        {"6.813", "mv-200", "P200", "- TranslateProduct() -> Found ALTERNATE=[MV-200]"},
        {"6.813", "9300000000100", "P100", "- TranslateProduct() -> Found BARCODE=[9300000000100]"},
        {"6.813", "xyz", "xyz", ""},
        {"6.6", "9300000000100", "9300000000100",
         "- TranslateProduct() -> No Matches Found - Returning [9300000000100]"},
        {"10.0", "9300000000100", "9300000000100",
         "- TranslateProduct() -> No Matches Found - Returning [9300000000100]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.given);
        SetSetting(w, "CVERSION", QLatin1String(c.version));
        w.Debug.clear();
        EXPECT_EQ(w.Plugin->TranslateProduct(QLatin1String(c.given)), QLatin1String(c.answer));
        EXPECT_EQ(w.Lines().filter("TranslateProduct"), *c.debug ? QStringList{QLatin1String(c.debug)} : QStringList{});
    }
    // Translation must not leave the p1 table open afterwards.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("p1"));
}

// ---- writing ---------------------------------------------------------------------------------------

struct TBillLine {
    // One line of an incoming bill. The total includes the tax, and the code defaults to purchase
    // material.
    const char* id;
    double qty;
    double price;
    double total; // with its tax
    double tax;
    TTransactionCode code = tcPurchaseMaterial;
};

// Builds a bill on the target side, marked new, so that NewItem writes it into Vardun. Every line
// is given tax code GST at rate 10 and the description "Billed" followed by its ID. The dates are
// fixed.
std::unique_ptr<TBill> Incoming(const QString& number, const QString& order, const QString& supplier,
                                std::initializer_list<TBillLine> lines)
{
    auto b = std::make_unique<TBill>(nullptr, caTarget);
    b->SetAction(caNew);
    b->BillID = number;
    b->PurchaseID = order;
    b->Supplier.CardID = supplier;
    b->Date = EncodeDate(2026, 12, 10);
    b->DueDate = EncodeDate(2027, 1, 9);
    for (const TBillLine& l : lines) {
        TMaterialLine* line = b->Lines.Add();
        line->ID = l.id;
        line->TransactionCode = l.code;
        line->Description = QStringLiteral("Billed ") + l.id;
        line->QtyBilled = l.qty;
        line->Price = l.price;
        line->Total = l.total;
        line->TaxAmount = l.tax;
        line->TaxCode = "GST";
        line->TaxRate = 10;
    }
    return b;
}

// Nothing is written unless every check passed.
TEST(VardunBills, ChecksBeforeAnythingIsWritten)
{
    TVardunWorld w;
    // Order 2010 is open, with P100 not yet received and P200 received. 2011 is on hold. 2012 has
    // its authorised field cleared.
    AddOrder(w, "2010", "S001");
    AddOrderLine(w, "2010", "P100", 4, 6);
    AddOrderLine(w, "2010", "P200", 2, 20, {{"recdate", QDate(2026, 12, 3)}});
    AddOrder(w, "2011", "S001", {{"hold", true}});
    AddOrder(w, "2012", "S001");
    w.Exec("update orders set authorised={} where orderno==\"2012\"");
    // The total 26.4 is the 4 × 6 = 24 cost plus 2.4 tax.
    const TBillLine p100{"P100", 4, 6, 26.4, 2.4};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TBill>()> bill;
        std::function<void(TAcctVardun&)> options;
        const char* errors;
    };
    // Each case expects exactly one error text. The duplicate case reuses a demo bill number. A
    // freight-only bill and a quantity of 0.009 both count as having no data. In the closed-order
    // case the supplier is given in lower case with a trailing space, and the expected error is
    // the closed one.
    const Case cases[] = {
        {"already in Vardun",
         [&] { return Incoming("B1001", "1001", "S001", {p100}); },
         {},
         "505 : Duplicate Supplier Invoice Found"},
        {"no lines", [&] { return Incoming("N1", "2010", "S001", {}); }, {}, "506 : Supplier Invoice has no data"},
        {"freight only",
         [&] {
             return Incoming("N2", "2010", "S001", {{"FREIGHT", 1, 15, 16.5, 1.5, tcPurchaseFreight}});
         },
         {},
         "506 : Supplier Invoice has no data"},
        {"quantities below a cent",
         [&] {
             return Incoming("N3", "2010", "S001", {{"P100", 0.009, 6, 0.06, 0}});
         },
         {},
         "506 : Supplier Invoice has no data"},
        {"no such order",
         [&] { return Incoming("N4", "9999", "S001", {p100}); },
         {},
         "500 : Purchase Order does not Exist"},
        {"another supplier's order",
         [&] { return Incoming("N5", "2010", "S002", {p100}); },
         {},
         "501 : Supplier ID does not match Purchase Order"},
        {"a closed order",
         [&] { return Incoming("N6", "1001", "s001 ", {p100}); },
         {},
         "502 : Purchase Order has been closed"},
        {"an order on hold",
         [&] { return Incoming("N7", "2011", "S001", {p100}); },
         {},
         "503 : Purchase Order is on hold"},
        {"not authorised", [&] { return Incoming("N8", "2012", "S001", {p100}); },
         [](TAcctVardun& p) { p.BillAuthorisation = true; }, "504 : Purchase Order has not been Authorised"},
        {"delivery required: the second of three lines was not received in that quantity",
         [&] {
             // The error numbers lines from zero: "Line #1" is P100, the second line. It was never
             // received, while P200, first, was received at 2.
             return Incoming(
                 "N9", "2010", "S001",
                 {{"P200", 2, 20, 44, 4}, {"P100", 4, 6, 26.4, 2.4}, {"FREIGHT", 1, 5, 5.5, 0.5, tcPurchaseFreight}});
         },
         [](TAcctVardun& p) { p.BillsRequireDelivery = true; },
         "507 : Line #1 has no matching previously received line on order"},
    };
    // Order lines and bill rows are snapshotted here. Each case is compared against them to prove
    // that a failed check wrote nothing.
    const QStringList lines = OrderLines(w, "2010");
    const QStringList bills = w.Rows("select sinvseq from suppinv order by sinvseq");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are reset on every pass, so an option set by one case cannot carry into the
        // next.
        w.Plugin->BillAuthorisation = false;
        w.Plugin->BillsRequireDelivery = false;
        if (c.options)
            c.options(*w.Plugin);
        std::unique_ptr<TBill> bill = c.bill();
        QString key, version;
        EXPECT_FALSE(w.Plugin->NewItem(bill.get(), key, version));
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        EXPECT_EQ(OrderLines(w, "2010"), lines);
        EXPECT_EQ(w.Rows("select sinvseq from suppinv order by sinvseq"), bills);
    }
    // Without the authorisation option the unauthorised order takes the bill.
    w.Plugin->BillsRequireDelivery = false;
    // Order 2012 gets a matching line, so the only thing left to test is authorisation.
    AddOrderLine(w, "2012", "P100", 4, 6);
    std::unique_ptr<TBill> bill = Incoming("N8", "2012", "S001", {p100});
    QString key, version;
    EXPECT_TRUE(w.Plugin->NewItem(bill.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // After a successful write, none of these tables may be left open.
    for (const char* table : {"orders", "xfer", "customer", "suppinv", "ordet", "product", "p1"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

// 5 billed against 8 ordered: the line becomes 5 and goes on the bill, a line of 3 stays to come.
// 5 against 3: the line becomes 5 and nothing stays to come, so the order closes.
TEST(VardunBills, LinesReceivedSplitAndTheOrderClosed)
{
    TVardunWorld w;
    AddOrder(w, "2020", "S001");
    AddOrderLine(w, "2020", "P100", 8, 6);
    AddOrder(w, "2021", "S001");
    AddOrderLine(w, "2021", "P100", 3, 6);
    AddOrder(w, "2022", "S001");
    AddOrderLine(w, "2022", "P200", 2, 20);
    struct Case {
        const char* name;
        const char* order;
        std::initializer_list<TBillLine> lines;
        QStringList orderLines; // after the bill; the bill's sinvseq reads "B"
        QStringList
            recordet; // each call: "<line>|invoice or receive|mode|freight", lines numbered from the first of the order
        bool closed;
        const char* totals; // sinvtotal|sinvtax|sinvfright of the new bill
    };
    // Short: 5 at 6.5 against 8 ordered. The line becomes 5 with total 32.5, and a new open line
    // of 3 × 6 = 18 stays. Over: 5 against 3 leaves no remainder, so the order closes, and the
    // freight's 13.2 with its tax goes to sinvfright. Whole: the alternate "mv-200" translates to
    // P200.
    const Case cases[] = {
        {"short",
         "2020",
         {{"P100", 5, 6.5, 35.75, 3.25}},
         {"P100|5|6.5|8.125|32.5|received|B|", "P100|3|6|7.5|18|open|0|"},
         {"1|invoice|mode 1|freight 0", "2|receive|mode 1|freight 0"},
         false,
         "32.5|3.25|0"},
        // Line totals come with their tax; the order line keeps the amount without it.
        {"over",
         "2021",
         {{"P100", 5, 6, 33, 3}, {"FREIGHT", 1, 12, 13.2, 1.2, tcPurchaseFreight}},
         {"P100|5|6|7.5|30|received|B|"},
         {"1|invoice|mode 1|freight 13.2"},
         true,
         "30|3|13.2"},
        {"whole, by its alternate code",
         "2022",
         {{"mv-200", 2, 20, 44, 4}},
         {"P200|2|20|25|40|received|B|"},
         {"1|invoice|mode 1|freight 0"},
         true,
         "40|4|0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QStringLiteral("S%1").arg(++n);
        // This records the calls made while this case's bill is written, and only those.
        TRecordetCalls calls(w);
        std::unique_ptr<TBill> bill = Incoming(number, c.order, "S001", c.lines);
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(bill.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        const QStringList row = w.Rows(
            "select sinvseq, rev, sinvtotal, sinvtax, sinvfright, postit from suppinv where sinvno=="
            + VfpString(number));
        ASSERT_EQ(row.size(), 1);
        // The new row's sinvseq and rev must equal the key and version that NewItem returned.
        // postit is written False.
        EXPECT_EQ(row[0], key + '|' + version + '|' + c.totals + "|False");
        QStringList expected;
        for (QString line : c.orderLines)
            expected << line.replace("|B|", '|' + key + '|');
        EXPECT_EQ(OrderLines(w, c.order), expected);
        // Order lines by their position in the order.
        const QStringList seqs = w.Rows("select seq from ordet where orderno==" + VfpString(c.order) + " order by seq");
        QStringList recorded;
        for (QString call : calls.List()) {
            const QString seq = call.section('|', 0, 0);
            // The note part is dropped from each call. The line's seq is then swapped for its
            // 1-based position in the order; a seq not found would become 0.
            call.remove(QRegularExpression("\\|note [^|]*"));
            recorded << call.replace(0, seq.size(), QString::number(seqs.indexOf(seq) + 1));
        }
        EXPECT_EQ(recorded, c.recordet);
        // The rest keeps its tax rate with its tax code.
        for (const QString& rate : w.Rows("select taxrate from ordet where orderno==" + VfpString(c.order)))
            EXPECT_EQ(rate, "10");
        EXPECT_EQ(w.Rows("select closed from orders where orderno==" + VfpString(c.order)),
                  QStringList{c.closed ? "True" : "False"});
        // The first line of the order is checked for job costing on and location MAIN.
        EXPECT_EQ(w.Rows("select acostojob, location from ordet where orderno==" + VfpString(c.order) + " order by seq")
                      .first(),
                  "True|MAIN");
    }
}

// With delivery required the bill goes on the received line as it is (mode 2).
TEST(VardunBills, DeliveredLinesAreInvoicedAsTheyStand)
{
    TVardunWorld w;
    w.Plugin->BillsRequireDelivery = true;
    AddOrder(w, "2030", "S001");
    // The line already carries a received date. That is what delivery-required mode looks for.
    AddOrderLine(w, "2030", "P100", 4, 6, {{"recdate", QDate(2026, 12, 3)}});
    TRecordetCalls calls(w);
    std::unique_ptr<TBill> bill = Incoming("RD1", "2030", "S001", {{"P100", 4, 9, 39.6, 3.6}});
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(bill.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // The bill's price of 9 does not change the line: it keeps 4 × 6 = 24. Only its status and
    // bill key change.
    EXPECT_EQ(OrderLines(w, "2030"), QStringList{"P100|4|6|7.5|24|received|" + key + '|'});
    ASSERT_EQ(calls.List().size(), 1);
    // There is exactly one call, an invoice in mode 2, and the order is then closed.
    EXPECT_TRUE(calls.List()[0].contains("|invoice|mode 2|")) << calls.List()[0].toStdString();
    EXPECT_EQ(w.Rows("select closed from orders where orderno==\"2030\""), QStringList{"True"});
}

// A row Vardun refuses half-way leaves the order and its bill as they were.
TEST(VardunBills, ARefusedRowUndoesTheWholeBill)
{
    TVardunWorld w;
    AddOrder(w, "2040", "S001");
    AddOrderLine(w, "2040", "P100", 4, 6);
    AddOrderLine(w, "2040", "P200", 2, 20);
    const QStringList before = OrderLines(w, "2040");
    // The second line's cost does not fit the column.
    std::unique_ptr<TBill> bill = Incoming("X1", "2040", "S001", {{"P100", 4, 6, 26.4, 2.4}, {"P200", 2, 1e11, 44, 4}});
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(bill.get(), key, version));
    ASSERT_EQ(w.Plugin->Errors().Count(), 1);
    // The refusal shows up as a single error with code -1. The order lines and suppinv are both
    // back to their earlier state.
    EXPECT_EQ(w.Plugin->Errors().Items(0)->Code, -1);
    EXPECT_EQ(OrderLines(w, "2040"), before);
    EXPECT_TRUE(w.Rows("select sinvseq from suppinv where sinvno==\"X1\"").isEmpty());
    // Retried with a cost that fits, the bill is written whole.
    bill = Incoming("X1", "2040", "S001", {{"P100", 4, 6, 26.4, 2.4}, {"P200", 2, 20, 44, 4}});
    EXPECT_TRUE(w.Plugin->NewItem(bill.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // The stored total is without tax: (26.4 - 2.4) + (44 - 4) = 24 + 40 = 64.
    EXPECT_EQ(w.Rows("select sinvtotal from suppinv where sinvno==\"X1\""), QStringList{"64"});
}

TEST(VardunBills, PostedStampAfterThePost)
{
    TVardunWorld w;
    // Settings are reset before the target is built, so state left by an earlier test does not
    // carry in.
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    TBillConduit conduit(w.Plugin.get(), &target);
    // A bill read from Vardun is stamped. A bill written into Vardun is stamped only with the
    // option. An unknown number or a non-numeric key stamps nothing.
    CheckPostedStamps(w, conduit, &TAcctVardun::MarkIncomingBillsAsPosted, &TAcctVardun::MarkBillPosted,
                      {
                          {"read from Vardun", "1", uaSourceUpdatesTarget, false, true},
                          {"written into Vardun", "2", uaTargetUpdatesSource, false, false},
                          {"written into Vardun, stamped by option", "2", uaTargetUpdatesSource, true, true},
                          {"no such bill", "77", uaSourceUpdatesTarget, false, false},
                          {"not a number", "B1", uaSourceUpdatesTarget, false, false},
                      });
    // Both demo bills end up with the same posted stamp. After it, a scan finds no bill left to
    // read.
    EXPECT_EQ(w.Rows("select sinvno, sinvposted from suppinv order by sinvseq"),
              (QStringList{"B1001|2026-12-12", "B1004|2026-12-12"}));
    EXPECT_TRUE(w.Scan(TBill::StaticClass()).isEmpty());
}

} // namespace
