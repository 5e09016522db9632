// Invoices read from Vardun with their lines, written into Vardun from the other side, and
// stamped posted; the account code of a line and the active departments.
#include "Conduit_JobCard.h"
#include "Format.h"
#include "TestPlugins.h"
#include "VardunEngine.h"
#include "VardunServer.h"
#include "invoice_fixture.h"

using namespace vardun_test;

namespace {

// Text form of a transaction code; category values are stored and looked up under this name.
QString Name(TTransactionCode code)
{
    return TransactionCodeName(code);
}

// Line numbers the test rows take (Vardun numbers only rows written through the server).
int g_seq = 1000;

// A material part, a labour product and a time row on one invoice.
void AddServiceLines(TVardunWorld& w, int number, int job)
{
    // Part line: 2 at 12.5 gives the 25 total and 2.5 tax the expected Pipe fitting line shows;
    // its cost 6 survives a quote that zeroes its money, as invoice 526 checks.
    Insert(w, "sevdetl",
           {{"seq", ++g_seq},
            {"servcardid", job},
            {"invnumber", number},
            {"productid", "P100"},
            {"descrip", "Pipe fitting"},
            {"qty", 2.0},
            {"cost", 6.0},
            {"price", 12.5},
            {"origprice", 12.5},
            {"total", 25.0},
            {"taxamt", 2.5},
            {"taxcode", "GST"},
            {"taxrate", 10.0},
            {"location", "VAN1"}});
    // Labour product: the line keeps price 80 as its unit price but takes its total from origprice
    // by quantity, 1.25 × 12.35 = 15.4375 shown as 15.44, with 10% tax 1.54375 shown as 1.54; the
    // stored total 100 does not appear.
    Insert(w, "sevdetl",
           {{"seq", ++g_seq},
            {"servcardid", job},
            {"invnumber", number},
            {"productid", "S100"},
            {"descrip", "Service call"},
            {"qty", 1.25},
            {"price", 80.0},
            {"origprice", 12.35},
            {"total", 100.0},
            {"taxamt", 10.0},
            {"taxcode", "GST"},
            {"taxrate", 10.0}});
    // Time row: 1.5 hours worked and 2 billed at 95 give the 190 total; a line covered by a quote
    // shows these quantities as 1.5/2.
    Insert(w, "time",
           {{"seq", ++g_seq},
            {"servcardid", job},
            {"invnumber", number},
            {"type", "LAB"},
            {"tscomment", "Labour on site"},
            {"hours", 1.5},
            {"bill", 2.0},
            {"cost", 60.0},
            {"rate", 95.0},
            {"total", 190.0},
            {"taxamt", 19.0},
            {"taxcode", "GST"},
            {"taxrate", 10.0}});
}

// Demo invoice 101: the header totals are the two lines' sums, 25 + 142.5 = 167.5 ex tax and 2.5 +
// 14.25 = 16.75 tax, 184.25 together; the labour line bills 1.5 hours at 95.
TEST(VardunInvoices, ADemoServiceInvoiceToTheCent)
{
    TVardunWorld w;
    TLoaded l = LoadInvoice(w, 101);
    ASSERT_TRUE(l.Result);
    const TInvoice& v = *l.Invoice;
    EXPECT_EQ(v.InvoiceID, "101");
    EXPECT_EQ(v.Customer->CardID, "C001");
    EXPECT_EQ(v.Customer->OrgName, "Acme Plumbing Pty Ltd");
    EXPECT_EQ(DateTimeToQDate(v.Date), QDate(2026, 12, 6));
    EXPECT_EQ(DateTimeToQDate(v.DueDate), QDate(2027, 1, 5));
    EXPECT_EQ(v.JobCardID, "1");
    EXPECT_EQ(v.Comment, "Vardun Job #1");
    EXPECT_EQ(v.Description, "Service job 1");
    EXPECT_EQ(v.Salesperson, "E001");
    EXPECT_EQ(v.SiteAddress.Street, (QStringList{"Unit 2", "40 Harbour Road"}));
    EXPECT_EQ(v.SiteAddress.City, "Springfield");
    EXPECT_EQ(v.SiteAddress.PostCode, "2000");
    EXPECT_EQ(v.ExTotal, 167.5);
    EXPECT_EQ(v.TaxTotal, 16.75);
    EXPECT_EQ(v.IncTotal, 184.25);
    // In these tests the second field of a line is 1 for parts, 0 for labour, 2 for stage and
    // total lines, 3 for delivery and 4 for service fees.
    EXPECT_EQ(Lines(v),
              (QStringList{"Pipe fitting|1|2/2|12.5|GST 10|2.5|25", "Labour on site|0|1.5/1.5|95|GST 10|14.25|142.5"}));
    EXPECT_EQ(v.Lines.Total(), v.ExTotal);
    EXPECT_EQ(v.Lines.TaxAmount(), v.TaxTotal);
    const TDetailLine* part = v.Lines[0];
    EXPECT_EQ(part->ID, "P100");
    EXPECT_EQ(part->Cost, 6);
    EXPECT_EQ(part->AccountCode, "4-1000");
    EXPECT_EQ(part->CategoryCode, "CC1");
    EXPECT_EQ(part->AreaID, "MAIN");
    EXPECT_EQ(v.Lines[1]->ID, "LAB");
    EXPECT_EQ(v.Lines[1]->AccountCode, "4-2000");
    // The invoice keeps the Vardun rows it was read from as children of its XML root.
    const TXmlElement& root = v.XML().Root();
    for (const char* child : {"CUSTOMER_DETAILS", "SEVDETL", "TIME"})
        EXPECT_NE(root.Find(child), nullptr) << child;
    EXPECT_EQ(root.Find("CUSTOMER_DETAILS")->Find("customerid")->Value(), "C001");

    // A contract job of the demo: its stage lines carry their own accounts.
    TLoaded contract = LoadInvoice(w, 104);
    ASSERT_TRUE(contract.Result);
    // Contract 104's stage lines keep their own account, 4-2000 for the labour stage, and still
    // add up to the header totals.
    EXPECT_EQ(Lines(*contract.Invoice),
              (QStringList{"Labour|2|1/1|142.5|GST 10|14.25|142.5", "Pipe fitting|2|1/1|25|GST 10|2.5|25"}));
    EXPECT_EQ(contract.Invoice->Lines[0]->AccountCode, "4-2000");
    EXPECT_EQ(contract.Invoice->Lines.Total(), contract.Invoice->ExTotal);
    EXPECT_EQ(contract.Invoice->Lines.TaxAmount(), contract.Invoice->TaxTotal);
}

// Contract invoices of job 201 carry 1000 ex tax and 100 tax. A retention (ori_retn 150) without
// stage rows adds a note line with no money; with stage rows it adds a priced line of -150 with
// -15 tax, and single-line mode turns 503 back into the total line plus the note.
TEST(VardunInvoices, ContractLinesAndRetention)
{
    TVardunWorld w;
    AddJob(w, 201, "C", "CC2");
    AddInvoice(w, 501, 201, 1000, 100);
    AddInvoice(w, 502, 201, 1000, 100, {{"ori_retn", 150.0}});
    AddInvoice(w, 503, 201, 1000, 100, {{"ori_retn", 150.0}});
    // Stage rows of 300, 400 and 300 sum to the invoice's 1000.
    for (double total : {300.0, 400.0, 300.0})
        Insert(w, "invdet", {{"invnumber", 503}, {"descrip", "Stage"}, {"total", total}});
    AddInvoice(w, 504, 201, 0, 0, {{"ori_retn", 150.0}});

    const QString total = "Invoice Total|2|1/1|1000|GST 10|100|1000";
    const QString note = "Less Retention of -150.00 Held|2|0/0|0| 0|0|0";
    const QString stage300 = "Stage|2|1/1|300|GST 10|30|300";
    struct Case {
        int number;
        bool singleLine;
        QStringList lines;
    };
    const Case cases[] = {
        {501, false, {total}},
        {502, false, {total, note}},
        {503,
         false,
         {stage300, "Stage|2|1/1|400|GST 10|40|400", stage300, "Less Retention Held|2|0/1|-150|GST 10|-15|-150"}},
        {503, true, {total, note}},
        {504, false, {"Invoice Total|2|1/1|0|GST 10|0|0"}}, // no ex-tax total: no retention
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The setting is read at load time, so invoice 503 loads differently in its two cases.
        w.Plugin->SingleLineContractInvoices = c.singleLine;
        TLoaded l = LoadInvoice(w, c.number);
        EXPECT_TRUE(l.Result);
        EXPECT_EQ(Lines(*l.Invoice), c.lines);
        EXPECT_EQ(l.Invoice->Description, QStringLiteral("Invoice %1").arg(c.number));
    }
    // The note carries nothing but its text.
    TLoaded l = LoadInvoice(w, 502);
    const TDetailLine* retention = l.Invoice->Lines[1];
    EXPECT_TRUE(retention->CategoryCode.isEmpty() && retention->AccountCode.isEmpty() && retention->AreaID.isEmpty());
}

// Job 202 of department CC2 has default location VAN1. A row with its own account keeps it; the
// others take CC2's tcSalesGeneral value 4-2200. A variation's text wins over its stage's, a
// stage's text is used without one, and a row with neither is No Description. Every line gets CC2
// and VAN1. Tax is 10% rounded to the cent: 3.333 and 3.334 both give 3.33.
TEST(VardunInvoices, StageDescriptionsAndAccounts)
{
    TVardunWorld w;
    TConduitCategories& categories = w.Plugin->Categories;
    categories.FindOrAdd("CC2")->SetValue(Name(tcSalesGeneral), "4-2200");
    categories.FindOrAdd(QString())->SetValue(Name(tcSalesGeneral), "4-9000");
    AddJob(w, 202, "C", "CC2", {{"defloc", "VAN1"}});
    Insert(w, "stages", {{"stageseq", 901}, {"servcardid", 202}, {"stage", 1}, {"descrip", "Fit-off"}});
    Insert(w, "variatio",
           {{"varseq", 902}, {"servcardid", 202}, {"stageseq", 901}, {"varno", 1}, {"descrip", "Extra outlet"}});
    AddInvoice(w, 510, 202, 100, 10);
    Insert(w, "invdet", {{"invnumber", 510}, {"descrip", "Rough-in works"}, {"account", "4-3000"}, {"total", 33.33}});
    Insert(w, "invdet", {{"invnumber", 510}, {"stageseq", 901}, {"varseq", 902}, {"total", 33.33}});
    Insert(w, "invdet", {{"invnumber", 510}, {"stageseq", 901}, {"total", 33.34}});
    // A zero-total row with no text still becomes a line.
    Insert(w, "invdet", {{"invnumber", 510}, {"total", 0.0}});

    TLoaded l = LoadInvoice(w, 510);
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(Lines(*l.Invoice),
              (QStringList{"Rough-in works|2|1/1|33.33|GST 10|3.33|33.33", "Extra outlet|2|1/1|33.33|GST 10|3.33|33.33",
                           "Fit-off|2|1/1|33.34|GST 10|3.33|33.34", "No Description|2|1/1|0|GST 10|0|0"}));
    QStringList accounts;
    for (int i = 0; i < l.Invoice->Lines.Count(); ++i) {
        const TDetailLine* line = l.Invoice->Lines[i];
        accounts << line->AccountCode;
        EXPECT_EQ(line->CategoryCode, "CC2");
        EXPECT_EQ(line->AreaID, "VAN1");
    }
    EXPECT_EQ(accounts, (QStringList{"4-3000", "4-2200", "4-2200", "4-2200"}));
    // Each invdet row is kept as an INVDET child of the XML root, four here.
    int stageRows = 0;
    for (int i = 0; i < l.Invoice->XML().Root().Count(); ++i)
        stageRows += l.Invoice->XML().Root().Item(i)->Name() == "INVDET";
    EXPECT_EQ(stageRows, 4);

    // Without a value in the department's category, the default category's.
    categories.FindOrAdd("CC2")->SetValue(Name(tcSalesGeneral), QString());
    EXPECT_EQ(LoadInvoice(w, 510).Invoice->Lines[1]->AccountCode, "4-9000");
    // An account given with the line wins, with its spaces trimmed, whatever the categories hold.
    EXPECT_EQ(w.Plugin->LineAccountCode(tcSalesMaterial, "CC2", "  4-5555 "), "4-5555");
}

// Which quoted lines a service job's quote makes and which of its lines the quote covers.
TEST(VardunInvoices, QuotedAmountsDecideWhatIsPriced)
{
    // Each case makes its own job and invoice with the three service lines. A parts quote adds
    // Quoted Parts and zeroes the part; a labour quote adds Quoted Labour and zeroes the service
    // call and the time row. With both amounts quoted everything is zeroed and both quoted lines
    // appear, as they do for an inclusive quote (quoteincpl 1) of parts only. Amounts below half a
    // cent, 0.004 and 0.0004, count as no quote.
    TVardunWorld w;
    struct Case {
        const char* name;
        double parts, labour;
        int included; // servcard.quoteincpl
        QStringList totals;
    };
    const QString pipe = "Pipe fitting=25", call = "Service call=15.44", labour = "Labour on site=190";
    const Case cases[] = {
        {"no quote", 0, 0, 0, {pipe, call, labour}},
        {"parts 0.0004 is none", 0.0004, 0, 0, {pipe, call, labour}},
        {"parts 0.004 makes no line", 0.004, 0, 0, {pipe, call, labour}},
        {"inclusive quote of parts only",
         100,
         0,
         1,
         {"Quoted Parts=100", "Pipe fitting=0", "Service call=0", "Quoted Labour=0", "Labour on site=0"}},
        {"parts only", 100, 0, 0, {"Quoted Parts=100", "Pipe fitting=0", call, labour}},
        {"labour only", 0, 50, 0, {pipe, "Service call=0", "Quoted Labour=50", "Labour on site=0"}},
        {"both, not inclusive",
         100,
         50,
         2,
         {"Quoted Parts=100", "Pipe fitting=0", "Service call=0", "Quoted Labour=50", "Labour on site=0"}},
    };
    int number = 520;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Jobs 220 onward, one per invoice 520 onward, so no two cases share rows.
        const int job = number - 300;
        AddJob(w, job, "S", "CC1", {{"qparts", c.parts}, {"qlabour", c.labour}, {"quoteincpl", c.included}});
        AddInvoice(w, number, job, 0, 0);
        AddServiceLines(w, number, job);
        TLoaded l = LoadInvoice(w, number++);
        EXPECT_TRUE(l.Result);
        EXPECT_EQ(Totals(*l.Invoice), c.totals);
    }
    // A priced labour product: origprice by quantity, its tax worked out to the cent.
    TLoaded l = LoadInvoice(w, 520);
    EXPECT_EQ(Lines(*l.Invoice)[1], "Service call|1|1.25/1.25|80|GST 10|1.54|15.44");
    // An unpriced line keeps its quantities and cost but no money or tax code.
    TLoaded covered = LoadInvoice(w, 526);
    EXPECT_EQ(Lines(*covered.Invoice)[1], "Pipe fitting|1|2/2|0| 0|0|0");
    EXPECT_EQ(covered.Invoice->Lines[1]->Cost, 6);
    EXPECT_EQ(covered.Invoice->Lines[1]->AreaID, "VAN1");
    EXPECT_EQ(Lines(*covered.Invoice)[4], "Labour on site|0|1.5/2|0| 0|0|0");

    // Without quoteincpl on the job, Vardun's own setting says whether the quote is inclusive.
    SetSetting(w, "QUOTEINCPL", true);
    // With only a parts quote, the inclusive setting still adds Quoted Labour at 0, as the
    // job-level inclusive case did.
    AddJob(w, 240, "S", "CC1", {{"qparts", 100.0}});
    AddInvoice(w, 540, 240, 0, 0);
    EXPECT_EQ(Totals(*LoadInvoice(w, 540).Invoice), (QStringList{"Quoted Parts=100", "Quoted Labour=0"}));
}

// Quoted parts of 123.45 are taxed at 10%, 12.345 shown as 12.35, for a CVERSION below 6.7 or one
// that is not a number; from 6.7 on they are untaxed unless QPARTS1TAX is set.
TEST(VardunInvoices, QuotedPartsTaxByVersionAndSetting)
{
    TVardunWorld w;
    AddJob(w, 250, "S", "CC1", {{"qparts", 123.45}});
    AddInvoice(w, 550, 250, 123.45, 12.35);
    struct Case {
        const char* version;
        bool taxSetting;
        const char* line;
    };
    const Case cases[] = {
        {"6.69", false, "Quoted Parts|1|1/1|123.45|GST 10|12.35|123.45"},
        {"6.7", false, "Quoted Parts|1|1/1|123.45|GST 0|0|123.45"},
        {"6.813", false, "Quoted Parts|1|1/1|123.45|GST 0|0|123.45"},
        {"6.7", true, "Quoted Parts|1|1/1|123.45|GST 10|12.35|123.45"},
        {"abc", false, "Quoted Parts|1|1/1|123.45|GST 10|12.35|123.45"}, // not a number: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The version lives in sysvar's val_c text, quoted with VfpString.
        w.Exec(QStringLiteral("update sysvar set val_c=%1 where var==\"CVERSION\"").arg(VfpString(c.version)));
        SetSetting(w, "QPARTS1TAX", c.taxSetting);
        EXPECT_EQ(Lines(*LoadInvoice(w, 550).Invoice), QStringList{c.line});
    }
}

// A job's delivery and its service fee of 40 give fee lines after the parts. Naming the tap as
// SFEEPART or DELFEEPART turns it into that fee's line, kind 4 or 3, and drops the separate fee
// line; FALSE in either case counts as no part. A delivery of 0.004 gives no line. With QUOTEINC
// set, a labour quote takes the fees in and no fee line is left.
TEST(VardunInvoices, FeeLinesAndFeeParts)
{
    TVardunWorld w;
    struct Case {
        const char* name;
        QVariant serviceFeePart, deliveryFeePart;
        double delivery;
        bool quoteIncludesFees;
        double quotedLabour;
        QStringList lines;
    };
    const QString tap = "Garden tap|1|1/1|22|GST 10|2.2|22";
    const QString delivery = "Delivery Fees|3|0/1|25|GST 10|2.5|25";
    const QString service = "Service Fee|4|0/1|40|GST 10|4|40";
    const Case cases[] = {
        {"no fee parts", QString(), QString(), 25, false, 0, {tap, delivery, service}},
        {"the tap is the service fee",
         "P300",
         QString(),
         25,
         false,
         0,
         {"Garden tap|4|1/1|22|GST 10|2.2|22", delivery}},
        {"the tap is the delivery fee",
         QString(),
         "P300",
         25,
         false,
         0,
         {"Garden tap|3|1/1|22|GST 10|2.2|22", service}},
        {"FALSE is no fee part", "FALSE", "false", 25, false, 0, {tap, delivery, service}},
        {"delivery below half a cent", QString(), QString(), 0.004, false, 0, {tap, service}},
        // A fee part keeps its price under a quote.
        {"quoted labour, fees not included",
         "P300",
         QString(),
         25,
         false,
         50,
         {"Garden tap|4|1/1|22|GST 10|2.2|22", "Quoted Labour|0|1/1|50|GST 10|5|50", delivery}},
        {"quoted labour includes the fees",
         QString(),
         QString(),
         25,
         true,
         50,
         {tap, "Quoted Labour|0|1/1|50|GST 10|5|50"}},
    };
    int number = 560;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty QString gives an empty setting, which names no fee part.
        SetSetting(w, "SFEEPART", c.serviceFeePart.toString());
        SetSetting(w, "DELFEEPART", c.deliveryFeePart.toString());
        SetSetting(w, "QUOTEINC", c.quoteIncludesFees);
        const int job = number - 300;
        // servicefee 40 is on every job; only delivery and the labour quote vary between cases.
        AddJob(w, job, "S", "CC1", {{"delivery", c.delivery}, {"servicefee", 40.0}, {"qlabour", c.quotedLabour}});
        AddInvoice(w, number, job, 0, 0);
        Insert(w, "sevdetl",
               {{"seq", ++g_seq},
                {"servcardid", job},
                {"invnumber", number},
                {"productid", "P300"},
                {"descrip", "Garden tap"},
                {"qty", 1.0},
                {"price", 22.0},
                {"total", 22.0},
                {"taxamt", 2.2},
                {"taxcode", "GST"},
                {"taxrate", 10.0}});
        EXPECT_EQ(Lines(*LoadInvoice(w, number++).Invoice), c.lines);
    }
}

// What the load answers, and the line an invoice without anything to bill carries.
TEST(VardunInvoices, ZeroValueInvoicesAndRefusedLoads)
{
    TVardunWorld w;
    AddJob(w, 270, "S", "CC2");
    AddJob(w, 271, "C", "CC2");
    AddInvoice(w, 570, 270, 0, 0, {{"taxcode", "FRE"}, {"taxrate", 0.0}});
    AddInvoice(w, 571, 271, 0, 0, {{"taxcode", "FRE"}, {"taxrate", 0.0}});
    AddInvoice(w, 572, 9999, 0, 0, {{"taxcode", "FRE"}, {"taxrate", 0.0}}); // its job is not in Vardun
    w.Exec("update customer set nopost=.T. where customerid==\"C002\"");
    AddInvoice(w, 573, 270, 0, 0, {{"customerid", "C002"}, {"taxcode", "FRE"}, {"taxrate", 0.0}});
    const QString zero = "Zero-Value Invoice|2|0/1|0|FRE 0|0|0";
    struct Case {
        const char* name;
        int number;
        bool filtering;
        bool result;
        QStringList debug;
    };
    const Case cases[] = {
        {"nothing to bill", 570, false, true, {}},
        {"service job of an inactive department", 570, true, false, {"Invoice Skipped - Category is not Active !"}},
        {"contract job of an inactive department", 571, true, false, {}},
        {"job not in Vardun", 572, false, true, {}},
        {"customer whose posting is disabled", 573, false, false, {" - Billing Customer [C002] posting is disabled"}},
    };
    // Only CC1 is active; the jobs here belong to CC2, so they count as inactive once filtering is
    // on.
    w.Plugin->ActiveCategories = {"CC1=true"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Plugin->CategoryFiltering = c.filtering;
        w.Debug.clear();
        TLoaded l = LoadInvoice(w, c.number);
        EXPECT_EQ(l.Result, c.result);
        EXPECT_EQ(Lines(*l.Invoice), QStringList{zero});
        for (const QString& line : c.debug)
            EXPECT_TRUE(w.Lines().contains(line)) << w.Lines().join('\n').toStdString();
        // The skip message appears in no case that does not list it.
        EXPECT_FALSE(w.Lines().contains("Invoice Skipped - Category is not Active !") && c.debug.isEmpty());
    }

    // A scanned row whose invoice is no longer in Vardun.
    TMemData row;
    row.AddField("invnumber", ftLargeint);
    row.Open();
    row.AppendRow({qint64(999)});
    TInvoice gone(nullptr, caSource);
    EXPECT_FALSE(w.Plugin->LoadItem(&row, &gone));
    EXPECT_EQ(Lines(gone), QStringList{"Zero-Value Invoice|2|0/1|0| 0|0|0"});
}

// Filtering off: every department is active and the clause is (.T.). Filtering on with no list:
// none is active though the clause stays (.T.). Only entries ending in =true count; the department
// is trimmed before it is looked up; a name holding a double quote goes into the clause in single
// quotes.
TEST(VardunInvoices, ActiveDepartments)
{
    TVardunWorld w(true, false);
    TAcctVardun& p = *w.Plugin;
    struct Case {
        bool filtering;
        QStringList active;
        const char* department;
        bool result;
        const char* clause;
    };
    const Case cases[] = {
        {false, {}, "CC9", true, "(.T.)"},
        {true, {}, "CC1", false, "(.T.)"},
        {true, {"CC1=true", "CC2="}, " CC1 ", true, "i.dept IN (\"CC1\")"},
        {true, {"CC1=true", "CC2="}, "CC2", false, "i.dept IN (\"CC1\")"},
        {true, {"CC1=true", "O\"K=true"}, "O\"K", true, "i.dept IN (\"CC1\",'O\"K')"},
    };
    for (const Case& c : cases) {
        p.CategoryFiltering = c.filtering;
        p.ActiveCategories = c.active;
        EXPECT_EQ(p.IsCategoryActive(c.department), c.result) << c.department;
        EXPECT_EQ(p.DepartmentInClause(), QLatin1String(c.clause));
    }
}

// A line that cannot be read fails the scan of invoices, naming the table, instead of posting the
// invoice short or leaving it out as if nothing were pending; once the lines can be read again
// every invoice is offered.
TEST(VardunInvoices, AnUnreadableLineFailsTheScanNamingTheTable)
{
    TVardunWorld w;
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    // Renames a table through an engine of its own on the data folder, so the plugin's reads then
    // find no table under the old name.
    auto rename = [&](const char* from, const char* to) {
        vardun::TVardunEngine engine;
        engine.Open(w.DataDir);
        engine.Run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)));
    };
    TInvoiceConduit conduit(w.Plugin.get(), &target);
    rename("product", "product_away");
    try {
        conduit.Load();
        ADD_FAILURE() << "the scan did not fail";
    } catch (const std::exception& e) {
        EXPECT_TRUE(ExceptionText(e).startsWith("Invoice [101] cannot be read from Vardun : "))
            << ExceptionText(e).toStdString();
        EXPECT_TRUE(ExceptionText(e).contains("product")) << ExceptionText(e).toStdString();
    }
    // A failed scan pairs nothing rather than giving a partial list.
    EXPECT_EQ(conduit.PairCount(), 0);
    // The first error stops the reading: no other invoice is tried.
    EXPECT_EQ(w.Lines().filter("LoadItem() Error !").size(), 1) << w.Lines().join('\n').toStdString();
    rename("product_away", "product");
    conduit.Load();
    // With product back, the same conduit scans all 31 invoices.
    EXPECT_EQ(conduit.PairCount(), 31);
}

// The bool goes to TVardunWorld, and the instances are named Provider for true and Automation for
// false.
class VardunInvoiceRoads : public ::testing::TestWithParam<bool> {};

// A scan fetches the lines of all its invoices at once; each invoice comes out as it does when it
// reads its own lines, in the same order.
TEST_P(VardunInvoiceRoads, AScanLoadsWhatEachInvoiceLoadsAlone)
{
    TVardunWorld w(GetParam());
    // Lines whose stored order differs from their numbering.
    Insert(w, "time",
           {{"seq", 950},
            {"servcardid", 1},
            {"invnumber", 101},
            {"type", "TRAVEL"},
            {"hours", 1.0},
            {"bill", 1.0},
            {"rate", 60.0},
            {"total", 60.0},
            {"taxamt", 6.0},
            {"taxcode", "GST"},
            {"taxrate", 10.0}});
    // Inserted after seq 950; the totals checked at the end put Travel before Second visit, so
    // lines follow stored order, not seq.
    Insert(w, "time",
           {{"seq", 940},
            {"servcardid", 1},
            {"invnumber", 101},
            {"type", "LAB"},
            {"tscomment", "Second visit"},
            {"hours", 0.5},
            {"bill", 0.5},
            {"rate", 95.0},
            {"total", 47.5},
            {"taxamt", 4.75},
            {"taxcode", "GST"},
            {"taxrate", 10.0}});
    // An extra stage row for contract 104, fetched in the scan as well.
    Insert(w, "invdet", {{"invnumber", 104}, {"descrip", "Extra"}, {"total", 10.0}});
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TInvoiceConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    ASSERT_EQ(conduit.PairCount(), 31);
    // The scan leaves the sevdetl table closed.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("sevdetl"));
    for (int i = 0; i < conduit.PairCount(); ++i) {
        auto* scanned = static_cast<TInvoice*>(conduit.PairItem(caSource, i));
        TLoaded alone = LoadInvoice(w, scanned->KeyData().toLongLong());
        SCOPED_TRACE(scanned->KeyData().toStdString());
        // Both the built invoice and its kept Vardun rows must match a load of that invoice alone.
        EXPECT_EQ(scanned->ToXML("INVOICE"), alone.Invoice->ToXML("INVOICE"));
        EXPECT_EQ(scanned->XML().SaveToString(), alone.Invoice->XML().SaveToString());
    }
    // The invoices of one customer share its card until one of them changes it.
    auto* a = static_cast<TInvoice*>(conduit.PairItem(caSource, 0));
    TInvoice* b = nullptr;
    for (int i = 1; i < conduit.PairCount() && !b; ++i) {
        auto* other = static_cast<TInvoice*>(conduit.PairItem(caSource, i));
        if (other->Customer->CardID == a->Customer->CardID)
            b = other;
    }
    ASSERT_NE(b, nullptr);
    // Same object: both invoices point at one customer card.
    EXPECT_EQ(&*a->Customer, &*b->Customer);
    const QString card = b->Customer->ToXML("CUSTOMER");
    // Edit gives a its own copy before the change, so b's card stays as it was.
    a->Customer.Edit().PrimaryContact.Email = "changed@example.com";
    EXPECT_EQ(a->Customer->PrimaryContact.Email, "changed@example.com");
    EXPECT_EQ(b->Customer->ToXML("CUSTOMER"), card);

    TLoaded first = LoadInvoice(w, 101);
    EXPECT_EQ(Totals(*first.Invoice),
              (QStringList{"Pipe fitting=25", "Labour on site=142.5", "Travel=60", "Second visit=47.5"}));
    EXPECT_EQ(first.Invoice->Lines[2]->Description, "Travel"); // the labour type's own text
    EXPECT_EQ(first.Invoice->Lines[2]->ID, "TRAVEL");
}

// A large scan holds the lines of a few hundred invoices at a time: each invoice still comes out with
// its own lines, whichever run of invoices it falls in.
TEST_P(VardunInvoiceRoads, ALargeScanGivesEachInvoiceItsOwnLines)
{
    // 1040 invoices, 2001 to 3040, alternate between jobs 900 and 901 by parity; each has one time
    // line whose rate and total equal its number, with a tenth of it as tax.
    TVardunWorld w(GetParam());
    AddJob(w, 900, "S", "CC1", {{"ordernumbe", "PO-900"}});
    AddJob(w, 901, "S", "CC1", {{"ordernumbe", "PO-901"}});
    for (int n = 2001; n <= 3040; ++n) {
        AddInvoice(w, n, 900 + n % 2, n, n / 10.0);
        Insert(w, "time",
               {{"seq", n},
                {"servcardid", 900 + n % 2},
                {"invnumber", n},
                {"type", "LAB"},
                {"hours", 1.0},
                {"bill", 1.0},
                {"rate", double(n)},
                {"total", double(n)},
                {"taxamt", n / 10.0},
                {"taxcode", "GST"},
                {"taxrate", 10.0}});
    }
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TInvoiceConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    int large = 0;
    for (int i = 0; i < conduit.PairCount(); ++i) {
        auto* scanned = static_cast<TInvoice*>(conduit.PairItem(caSource, i));
        const qint64 number = scanned->KeyData().toLongLong();
        // Skips the demo invoices, numbered below 2001.
        if (number < 2001)
            continue;
        ++large;
        SCOPED_TRACE(number);
        ASSERT_EQ(scanned->Lines.Count(), 1);
        EXPECT_EQ(scanned->Lines[0]->ID, "LAB"); // not the line an invoice without lines is given
        EXPECT_EQ(scanned->Lines[0]->Total, double(number));
        // Even numbers such as 2002 are on job 900, odd ones such as 2001 on job 901.
        EXPECT_EQ(scanned->JobCardID, QString::number(900 + number % 2));
        EXPECT_EQ(scanned->OrderNumber.trimmed(), QStringLiteral("PO-%1").arg(900 + number % 2));
    }
    EXPECT_EQ(large, 1040);
    auto find = [&](qint64 number) {
        for (int i = 0; i < conduit.PairCount(); ++i)
            if (conduit.PairItem(caSource, i)->KeyData().toLongLong() == number)
                return static_cast<TInvoice*>(conduit.PairItem(caSource, i));
        return static_cast<TInvoice*>(nullptr);
    };
    // A sample from the first, middle and last invoices must match a load of each alone.
    for (const qint64 number : {2001, 2500, 2501, 2502, 3040}) {
        SCOPED_TRACE(number);
        TInvoice* it = find(number);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->ToXML("INVOICE"), LoadInvoice(w, number).Invoice->ToXML("INVOICE"));
    }
    // Invoices of different runs hold the texts they repeat once.
    TInvoice* a = find(2001);
    // 2001 and 3001 are both odd, so both belong to job 901 and share PO-901.
    TInvoice* b = find(3001);
    ASSERT_TRUE(a && b);
    // Equal data pointers: the two texts share one stored copy rather than being equal copies.
    EXPECT_EQ(a->OrderNumber.constData(), b->OrderNumber.constData());
    EXPECT_EQ(a->Lines[0]->TaxCode.constData(), b->Lines[0]->TaxCode.constData());
    EXPECT_EQ(a->Lines[0]->ID.constData(), b->Lines[0]->ID.constData());
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunInvoiceRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// ---- writing ---------------------------------------------------------------------------------------

std::unique_ptr<TInvoice> Incoming(const QString& id, const QString& job, const QString& customer)
{
    // A new invoice as the other side sends it: two lines of 33.33 + 66.67 = 100 ex tax and 3.33 +
    // 6.67 = 10 tax, the amounts the written row's total and taxamt must carry.
    auto invoice = std::make_unique<TInvoice>(nullptr, caTarget);
    invoice->SetAction(caNew);
    invoice->InvoiceID = id;
    invoice->JobCardID = job;
    invoice->Customer.Edit().CardID = customer;
    invoice->Date = EncodeDate(2026, 12, 10);
    for (const auto& [total, tax] : {std::pair{33.33, 3.33}, std::pair{66.67, 6.67}}) {
        TDetailLine* line = invoice->Lines.Add();
        line->Total = total;
        line->TaxAmount = tax;
    }
    return invoice;
}

// invnumber is the digits of InvoiceID: INV-00042 gives 42 and 000 gives 0, and InvoiceID is
// rewritten to that number. No digits, or 21 digits, is refused. INV-101 is an existing number;
// job 77 is missing; job 280 bills C002 and clashes with C001 only while MatchInvoiceCustomers is
// on; job 281 has invtype 14 and is unbillable. A written row has invtype 12, no posted date and
// the customer as given, c001 included.
TEST(VardunInvoices, WrittenFromTheOtherSide)
{
    TVardunWorld w;
    AddJob(w, 280, "S", "CC1", {{"billcust", "C002"}});
    AddJob(w, 281, "S", "CC1", {{"invtype", 14}});
    struct Case {
        const char* name;
        const char* id;
        const char* job;
        const char* customer;
        bool match;
        const char* written; // invnumber written and its InvoiceID after the write, or empty
        const char* errors;
    };
    const Case cases[] = {
        {"digits of the number", "INV-00042", "1", "C001", true, "42", ""},
        {"only zeros", "000", "1", "c001", true, "0", ""},
        {"no digits", "INV-ABC", "1", "C001", true, "", "-1 : Invoice [INV-ABC] has no number"},
        {"more digits than a number holds", "123456789012345678901", "1", "C001", true, "",
         "-1 : Invoice number [123456789012345678901] is too long"},
        {"already in Vardun", "INV-101", "1", "C001", true, "", "303 : Invoice Already Exists in Vardun"},
        {"job not in Vardun", "77", "77", "C001", true, "", "300 : Job does not exist"},
        {"another customer's job", "43", "280", "C001", true, "", "301 : Invoice Billing Customer does not match Job"},
        {"another customer's job, not checked", "44", "280", "C001", false, "44", ""},
        {"unbillable job", "45", "281", "C001", true, "", "302 : Job Card is unbillable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Plugin->MatchInvoiceCustomers = c.match;
        std::unique_ptr<TInvoice> invoice = Incoming(c.id, c.job, c.customer);
        const QStringList before = w.Rows("select invnumber from invoices");
        QString key, version;
        const bool ok = w.Plugin->NewItem(invoice.get(), key, version);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        // A case that writes has a non-empty expectation; its first character decides.
        EXPECT_EQ(ok, *c.written != 0);
        if (!ok) {
            // A refused invoice adds no row.
            EXPECT_EQ(w.Rows("select invnumber from invoices"), before);
            continue;
        }
        EXPECT_EQ(invoice->InvoiceID, QLatin1String(c.written));
        EXPECT_EQ(key, QLatin1String(c.written));
        EXPECT_EQ(version, "1");
        EXPECT_EQ(
            w.Rows(
                "select servcardid, customerid, invdate, invtype, total, taxamt, posted from invoices where invnumber="
                + key),
            QStringList{
                QStringLiteral("%1|%2|2026-12-10|12|100|10|").arg(QLatin1String(c.job), QLatin1String(c.customer))});
    }
    // Every write, refused or not, leaves invoices and servcard closed.
    for (const char* table : {"invoices", "servcard"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

// The plugin with a job-card writer of the test's own.
class TJobWriterVardun : public TAcctVardun {
public:
    using TAcctVardun::TAcctVardun;
    // One entry per NewJob call, made before any write, so a refused or keyless call is still
    // recorded.
    QStringList Jobs; // "<key>|<customer>|<name>" per call
    // After its own close, closes invoices and servcard twice each, tables this writer did not
    // open itself.
    bool CloseWhatItDidNotOpen = false;
    // Makes NewJob add an error and return false without writing.
    bool Refuse = false;

    // Only new job cards go through m_route; every other class and operation takes the plugin's
    // own route.
    const TVardunRoute* Route(TConduitItemClass itemClass, int operation) const override
    {
        if (itemClass == TJobCard::StaticClass() && operation == opNew)
            return &m_route;
        return TAcctVardun::Route(itemClass, operation);
    }

private:
    // Adds a service job billed to the job's Account card, with the given key as servcardid when
    // there is one, and hands back the servcardid and rev the row ends up with.
    bool NewJob(TJobCard* job, QString& key, QString& version)
    {
        Jobs << key + "|" + job->Customer.CardID + "|" + job->JobName;
        if (Refuse) {
            Errors().Add(-1, "The job cannot be saved");
            return false;
        }
        vardun::TVardunServer& s = Server();
        TVardunTables tables(*this);
        tables.Open("servcard");
        s.Vardun_Append("servcard");
        if (!key.isEmpty())
            s.Vardun_Replace("servcard", "servcardid", key.toLongLong());
        s.Vardun_Replace("servcard", "billcust", job->Account.CardID);
        s.Vardun_Replace("servcard", "jobname", job->JobName);
        s.Vardun_Replace("servcard", "type", "S");
        s.Vardun_TableUpdate("servcard");
        // Read back after the update so an empty key gets the number Vardun gave.
        key = s.Vardun_Read("servcard", "servcardid").toString();
        version = s.Vardun_Read("servcard", "rev").toString();
        tables.Close();
        // Closing twice checks that the invoice write copes with its tables closed under it.
        if (CloseWhatItDidNotOpen)
            for (const char* table : {"invoices", "servcard", "invoices", "servcard"})
                s.Vardun_Close(table);
        return true;
    }

    // Built by a lambda so the route exists with the object; New casts the plugin back to this
    // class to reach the private NewJob.
    TVardunRoute m_route = [this] {
        TVardunRoute route;
        route.Class = &TJobCard::StaticClass;
        route.Operations = opNew;
        route.New = [](TAcctVardun& p, TConduitItem* item, QString& k, QString& v) {
            return static_cast<TJobWriterVardun&>(p).NewJob(static_cast<TJobCard*>(item), k, v);
        };
        return route;
    }();
};

// With CreateJobsForInvoices on, a missing job is made first, named for the invoice's number, and
// the invoice goes onto it. An empty job number takes the number Vardun gives; a refused job fails
// the invoice with the writer's error and leaves no invoice row.
TEST(VardunInvoices, AJobIsCreatedForAnInvoiceWhenAsked)
{
    TVardunWorld w(true, false);
    TJobWriterVardun p(w.Data.get());
    w.Configure(p, w.DataDir);
    p.SetConnected(true);
    ASSERT_TRUE(p.Connected());
    p.CreateJobsForInvoices = true;
    struct Case {
        const char* name;
        const char* id;
        const char* job;
        bool closeOthers;
        bool refuse;
        const char* jobCall;
        const char* written; // "<invnumber>|<servcardid>", or empty
        const char* errors;
    };
    const Case cases[] = {
        {"job 77 made for the invoice", "INV-60", "77", false, false, "77|C001|Auto-Created Job for Invoice 60",
         "60|77", ""},
        {"a writer that closes the invoice's tables", "61", "78", true, false,
         "78|C001|Auto-Created Job for Invoice 61", "61|78", ""},
        {"no job number: the one Vardun gives", "62", "", false, false, "|C001|Auto-Created Job for Invoice 62", "62|",
         ""},
        {"the writer refuses", "63", "79", false, true, "79|C001|Auto-Created Job for Invoice 63", "",
         "-1 : The job cannot be saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.Jobs.clear();
        p.CloseWhatItDidNotOpen = c.closeOthers;
        p.Refuse = c.refuse;
        std::unique_ptr<TInvoice> invoice = Incoming(c.id, c.job, "C001");
        QString key, version;
        EXPECT_EQ(p.NewItem(invoice.get(), key, version), *c.written != 0);
        EXPECT_EQ(ErrorsText(p.Errors()), QLatin1String(c.errors));
        EXPECT_EQ(p.Jobs, QStringList{QLatin1String(c.jobCall)});
        // Case 3's job number is known only after the write, so it is read back from servcard by
        // its job name.
        QString written = QLatin1String(c.written);
        if (written.endsWith('|'))
            written +=
                w.Rows("select servcardid from servcard where jobname==\"Auto-Created Job for Invoice 62\"").value(0);
        const QStringList rows = w.Rows("select invnumber, servcardid from invoices where invnumber="
                                        + TAcctVardun::DigitsOnly(QLatin1String(c.id)));
        EXPECT_EQ(rows, *c.written ? QStringList{written} : QStringList());
        for (const char* table : {"invoices", "servcard"})
            EXPECT_FALSE(p.Server().IsOpen(table)) << table;
    }

    // The plugin's own job-card writer makes the job, and the invoice goes onto it.
    TVardunWorld plain;
    // The plugin's own writer, with no override, makes job 80 under the invoice's job number.
    plain.Plugin->CreateJobsForInvoices = true;
    std::unique_ptr<TInvoice> invoice = Incoming("64", "80", "C001");
    QString key, version;
    EXPECT_TRUE(plain.Plugin->NewItem(invoice.get(), key, version)) << ErrorsText(plain.Plugin->Errors()).toStdString();
    EXPECT_EQ(plain.Rows("select jobname from servcard where servcardid=80"),
              QStringList{"Auto-Created Job for Invoice 64"});
    EXPECT_EQ(plain.Rows("select invnumber, servcardid from invoices where invnumber=64"), QStringList{"64|80"});
}

// Read invoices are stamped posted after the post; invoices written into Vardun only when the
// option is on; an unknown or empty key is not stamped. The callback checks that posted holds the
// post date or stays empty.
TEST(VardunInvoices, PostedStampAfterThePost)
{
    TVardunWorld w;
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    TInvoiceConduit conduit(w.Plugin.get(), &target);
    CheckPostedStamps(
        w, conduit, &TAcctVardun::MarkIncomingInvoicesAsPosted, &TAcctVardun::MarkInvoicePosted,
        {
            {"read from Vardun", "101", uaSourceUpdatesTarget, false, true},
            {"written into Vardun", "102", uaTargetUpdatesSource, false, false},
            {"written into Vardun, stamped by option", "102", uaTargetUpdatesSource, true, true},
            {"no such invoice", "9999", uaSourceUpdatesTarget, false, false},
            {"no key", "", uaSourceUpdatesTarget, false, false},
        },
        [&](const TStampCase& c) {
            // Only keys with a row in Vardun have a posted column to check.
            if (*c.Key && QByteArray(c.Key) != "9999") {
                EXPECT_EQ(
                    w.Rows(QStringLiteral("select posted from invoices where invnumber=%1").arg(QLatin1String(c.Key))),
                    QStringList{c.Marked ? "2026-12-12" : ""});
            }
        });
    // Cleared so only the stamp of 103 is in the log.
    w.Debug.clear();
    TConduitItemPair pair(&conduit);
    pair.Items(caSource)->SetKeyData("103");
    EXPECT_TRUE(w.Plugin->MarkInvoicePosted(static_cast<TInvoice*>(pair.Items(caSource))));
    EXPECT_EQ(w.Lines(),
              (QStringList{"invnumber=103", "True", "Locate Success", "Result:True", "Outside locate", "Exitting"}));
    // Stamping leaves the invoices table closed.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("invoices"));
}

} // namespace
