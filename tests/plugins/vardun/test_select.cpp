// Which rows each record kind is read from, their keys and versions, the clauses the options add,
// and the tables held open while invoices and receipts are scanned.
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Product.h"
#include "Conduit_Purchase.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "vardun_fixture.h"
#include <QDir>

using namespace vardun_test;

namespace {

// Takes the key of each scan row, the text before its first '|': a row "C001|5" gives "C001". A
// row with no '|' is kept whole.
QStringList Keys(const QStringList& scan)
{
    QStringList keys;
    for (const QString& row : scan)
        keys << row.section(QLatin1Char('|'), 0, 0);
    return keys;
}

// Gives the numbers from and to both inclusive, as text. Numbers(1, 4) gives "1" to "4", and a
// range with from above to gives an empty list.
QStringList Numbers(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

QStringList PendingInvoices()
{
    QStringList list;
    for (int i = 1; i <= 40; ++i)
        if (i % 10 != 0 && i % 7 != 0)
            list << QString::number(100 + i);
    return list;
}

// Reads the named column of the dataset's current row as a string.
QString Column(TDataSet* rows, const char* column)
{
    return rows->FieldByName(QLatin1String(column))->AsString();
}

// The parameter goes to TVardunWorld's first argument. The instantiation below names true
// "Provider" and false "Automation", so every test here runs once on each road.
class VardunSelectRoads : public ::testing::TestWithParam<bool> {};

// Every kind the demo holds, as a scan sees it, on both roads.
TEST_P(VardunSelectRoads, TheDemoAsEachKindSeesIt)
{
    TVardunWorld w(GetParam());
    ASSERT_TRUE(w.Plugin->Connected());
    struct Case {
        TConduitItemClass cls;
        QStringList keys;
    };
    // The keys are compared as ordered lists, so each case fixes the order the scan returns as
    // well as which rows it returns.
    const Case cases[] = {
        {TCustomer::StaticClass(), {"C001", "C002", "C003"}},
        {TSupplier::StaticClass(), {"S001", "S002"}},
        {TEmployee::StaticClass(), {"E001", "E002"}},
        {TCustomerCode::StaticClass(), {"BOTH", "TRADE"}},
        {TSupplierCode::StaticClass(), {"BOTH", "SUPPLY"}},
        {TGLCode::StaticClass(), {"1-1100", "1-1200", "1-1300", "4-1000", "4-2000", "5-1000", "6-1000"}},
        {TMaintenance::StaticClass(), {"MC001"}},
        {TQuotation::StaticClass(), {"13", "14"}},
        {TJobCard::StaticClass(), Numbers(1, 12)},
        {TJobCardEquipment::StaticClass(), Numbers(1, 4)},
        {TJobCardLabour::StaticClass(), Numbers(1, 40)}, // a labour and a part line per invoice
        {TJobCardMaterial::StaticClass(), Numbers(1, 40)},
        {TProduct::StaticClass(), {"P100", "P200", "P300", "S100"}},
        {TScriptRecord::StaticClass(), {"SAFETY"}},
        {TInvoice::StaticClass(), PendingInvoices()},
        {TCOGS::StaticClass(), Numbers(1, 40)},
        {TTimesheet::StaticClass(), Numbers(1, 40)},
        {TReceipt::StaticClass(), {"1", "2", "3", "4"}},
        {TPurchase::StaticClass(), {"1", "2", "3", "4"}},
        {TBill::StaticClass(), {"2", "1"}}, // by date: B1004 is the older
        {TAssignment::StaticClass(), {}}, // the demo's assignments are on service jobs
    };
    for (const Case& c : cases)
        EXPECT_EQ(Keys(w.Scan(c.cls)), c.keys) << c.cls->ClassName().toStdString();
    // 40 invoices less the nine left out gives 31, which also checks the helper's arithmetic.
    EXPECT_EQ(PendingInvoices().size(), 31);

    // The bill rows come back in the same order as the scan keys "2", "1", so the dataset and the
    // scan agree on order.
    std::unique_ptr<TDataSet> bills = w.Plugin->getDataSet(TBill::StaticClass(), QString());
    QStringList numbers;
    for (bills->First(); !bills->Eof(); bills->Next())
        numbers << Column(bills.get(), "sinvno");
    EXPECT_EQ(numbers, (QStringList{"B1004", "B1001"}));

    // A shipping note is read through getDataSet and not through the scan list above.
    std::unique_ptr<TDataSet> notes = w.Plugin->getDataSet(TShippingNote::StaticClass(), QString());
    ASSERT_EQ(notes->RecordCount(), 1);
    EXPECT_EQ(Column(notes.get(), "shippingnoteno"), "SN-1002");
    EXPECT_EQ(Column(notes.get(), "orderno"), "1002");
    // The key is the card, the date, the note number and the order number, joined by '|'. The date
    // is FixedNow moved by -(10 + 2) + 3 = -9 days.
    EXPECT_EQ(w.Plugin->getKey(TShippingNote::StaticClass(), notes.get()),
              "S002|" + FixedNow().date().addDays(-(10 + 2) + 3).toString("yyyy-MM-dd") + "|SN-1002|1002");
    // The collected notes live in a table of this process's own, removed again.
    EXPECT_EQ(QDir(w.DataDir).entryList({"ShippingNotes*"}, QDir::Files), QStringList());
}

// The stocktake pair of the demo (5 x P100 from MAIN to VAN1) is one movement.
TEST_P(VardunSelectRoads, AStocktakePairIsOneMovement)
{
    TVardunWorld w(GetParam());
    // A third entry of another quantity is a movement of its own; a damaged one is left out.
    w.Exec("insert into accqueue (cparams,ctranstype,tcreate) values "
           "(\"<STOCKTAKE><PRODUCTID>P100</PRODUCTID><QUANTITY>2</QUANTITY><REFERENCE>ST-2</REFERENCE>"
           "<LOCATION>VAN1</LOCATION></STOCKTAKE>\",\"STOCKTAKE\",{^2026/12/06 14:00:00})");
    w.Exec("insert into accqueue (cparams,ctranstype,tcreate) values (\"<STOCKTAKE>\",\"STOCKTAKE\",{^2026/12/06 "
           "14:00:00})");
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TProductMovement::StaticClass(), QString());
    // Two movements are left: the demo's MAIN/VAN1 pair merged into one, and the quantity-2 entry
    // on its own. The damaged entry adds no row.
    ASSERT_EQ(rows->RecordCount(), 2);
    TXmlDocument doc;
    doc.LoadFromString(Column(rows.get(), "cparams"));
    auto value = [&](const char* name) {
        const TXmlElement* element = doc.Root().Find(QLatin1String(name));
        return element ? element->Value() : QString("-");
    };
    EXPECT_EQ(value("DATE"), "2026-12-06 14:00:00.0");
    EXPECT_EQ(value("PRODUCTID"), "P100");
    EXPECT_EQ(value("QUANTITY"), "5");
    EXPECT_EQ(value("REFERENCE"), "ST-1");
    EXPECT_EQ(value("FROM"), "MAIN");
    EXPECT_EQ(value("TO"), "VAN1");
    // KEYS holds one line per queue entry merged into the movement, so the merged pair gives two
    // lines.
    const QStringList keys = value("KEYS").split('\n');
    ASSERT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys[0].contains("<LOCATION>MAIN</LOCATION>") && keys[0].contains("|STOCKTAKE|2026-12-06|"))
        << keys[0].toStdString();
    EXPECT_TRUE(keys[1].contains("<LOCATION>VAN1</LOCATION>"));
    // The second row is the lone VAN1 entry: quantity 2, VAN1 as FROM and no TO element.
    rows->Next();
    doc.LoadFromString(Column(rows.get(), "cparams"));
    EXPECT_EQ(value("QUANTITY"), "2");
    EXPECT_EQ(value("FROM"), "VAN1");
    EXPECT_EQ(value("TO"), "-");
    EXPECT_TRUE(w.Lines().join('\n').contains("Stocktake entry skipped"));
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunSelectRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// A scan twice in a row, and on the other road, gives the same keys and versions: nothing the scan
// does (queueing included) changes what it reads.
TEST(VardunSelect, KeysAndVersionsHoldOverScansAndRoads)
{
    // One world per road. Both are built from the same demo, so their scans can be compared key
    // for key and version for version.
    TVardunWorld provider(true);
    TVardunWorld automation(false);
    int kinds = 0;
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass cls = factory.GetClass(i)->ItemClass();
        // Only item classes for which Selection gives a true value are scanned.
        if (!provider.Plugin->Selection(cls))
            continue;
        ++kinds;
        const QStringList first = provider.Scan(cls);
        // A repeated scan on the same world must equal the first, so anything a scan writes, such
        // as queue rows, cannot change what a later scan reads.
        EXPECT_EQ(provider.Scan(cls), first) << cls->ClassName().toStdString();
        EXPECT_EQ(automation.Scan(cls), first) << cls->ClassName().toStdString();
    }
    // Guards against the loop passing because almost no kinds were selected.
    EXPECT_GT(kinds, 20);
}

TEST(VardunSelect, ConditionsTheOptionsAdd)
{
    struct Case {
        const char* name;
        std::function<void(TAcctVardun&)> set;
        std::function<QString(TAcctVardun&)> clause;
        const char* text;
    };
    const Case cases[] = {
        {"departments not filtered", [](TAcctVardun& v) { v.ActiveCategories = {"CC1=true"}; },
         [](TAcctVardun& v) { return v.DepartmentInClause(); }, "(.T.)"},
        {"filtered, none ticked",
         [](TAcctVardun& v) {
             // Filtering with no category ticked gives the same always-true clause as no
             // filtering.
             v.CategoryFiltering = true;
             v.ActiveCategories = {"CC1=", "CC2="};
         },
         [](TAcctVardun& v) { return v.DepartmentInClause(); }, "(.T.)"},
        {"filtered, two ticked",
         [](TAcctVardun& v) {
             v.CategoryFiltering = true;
             // Each entry is name=value. Names are trimmed (" CC1 " becomes CC1), only entries
             // with value true count, and a name holding double quotes is put in single quotes, as
             // the expected text shows.
             v.ActiveCategories = {" CC1 =true", "CC2=", "Main \"A\"=true"};
         },
         [](TAcctVardun& v) { return v.DepartmentInClause(); }, "i.dept IN (\"CC1\",'Main \"A\"')"},
        {"delay", [](TAcctVardun& v) { v.TransDelay = 3; }, [](TAcctVardun& v) { return v.DelayCondition("invdate"); },
         "date()-invdate>=3"},
        {"no assignment option", [](TAcctVardun& v) { v.IncludeContractAssignments = false; },
         [](TAcctVardun& v) { return v.AssignmentClause(); }, "(.F.)"},
        {"every assignment option",
         [](TAcctVardun& v) { v.IncludeNonJobAssignments = v.IncludeServiceAssignments = true; },
         [](TAcctVardun& v) { return v.AssignmentClause(); },
         "(.F.) OR (servcardid=0) OR ((servcardid#0) and (stageseq=0)) OR ((servcardid#0) and (stageseq#0))"},
        {"both job types", [](TAcctVardun&) {}, [](TAcctVardun& v) { return v.JobTypeClause(false); }, ""},
        {"service jobs", [](TAcctVardun& v) { v.JobCardLoadContract = false; },
         [](TAcctVardun& v) { return v.JobTypeClause(true); }, "servcard.type=\"S\""},
        {"neither job type", [](TAcctVardun& v) { v.JobCardLoadService = v.JobCardLoadContract = false; },
         [](TAcctVardun& v) { return v.JobTypeClause(false); }, "(type#\"C\") and (type#\"S\")"},
        {"neither job type, lines", [](TAcctVardun& v) { v.JobCardLoadService = v.JobCardLoadContract = false; },
         [](TAcctVardun& v) { return v.JobTypeClause(true); }, "servcard.type#\"C\" and servcard.type#\"S\""},
    };
    for (const Case& c : cases) {
        // A fresh world per case, so options set in one case never reach the next.
        TVardunWorld fresh(true, false);
        c.set(*fresh.Plugin);
        EXPECT_EQ(c.clause(*fresh.Plugin), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(VardunSelect, JobTypesAndAssignmentsSelectTheirRows)
{
    struct Case {
        bool service, contract;
        QStringList jobs;
        int lines;
    };
    // The demo has 12 jobs with 40 line pairs: jobs 1-4 have 4 each and jobs 5-12 have 3 each, so
    // 4×4 + 8×3 = 40. The service jobs give 12 + 18 = 30, and the jobs 4, 8 and 12 give 4 + 3 + 3
    // = 10.
    const Case cases[] = {
        // A line pair per invoice: jobs 1-4 have four invoices, the others three.
        {true, true, Numbers(1, 12), 40},
        {true, false, {"1", "2", "3", "5", "6", "7", "9", "10", "11"}, 30},
        {false, true, {"4", "8", "12"}, 10},
        {false, false, {}, 0},
    };
    for (const Case& c : cases) {
        TVardunWorld w;
        w.Plugin->JobCardLoadService = c.service;
        w.Plugin->JobCardLoadContract = c.contract;
        EXPECT_EQ(Keys(w.Scan(TJobCard::StaticClass())), c.jobs) << c.service << c.contract;
        EXPECT_EQ(w.Scan(TJobCardLabour::StaticClass()).size(), c.lines) << c.service << c.contract;
        EXPECT_EQ(w.Scan(TJobCardMaterial::StaticClass()).size(), c.lines);
    }
    TVardunWorld w;
    // With contract assignments off and no other assignment option set, the clause is (.F.) and
    // the scan is empty.
    w.Plugin->IncludeContractAssignments = false;
    EXPECT_EQ(w.Scan(TAssignment::StaticClass()), QStringList());
    // Turning service assignments on brings the demo's three assignments in, ordered by date.
    w.Plugin->IncludeServiceAssignments = true;
    EXPECT_EQ(Keys(w.Scan(TAssignment::StaticClass())), (QStringList{"3", "2", "1"})); // by date
}

// A script's filter with "or" stays inside its parentheses: the job's own conditions still hold.
TEST(VardunSelect, AFilterWithOrKeepsToTheSelectedJobs)
{
    TVardunWorld w;
    w.Plugin->JobCardLoadContract = false;
    const QString filter = "time.servcardid=4 or time.servcardid=1";
    EXPECT_EQ(Keys(w.Scan(TJobCardLabour::StaticClass(), filter)), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Keys(w.Scan(TJobCard::StaticClass(), "servcardid=4 or servcardid=1")), QStringList{"1"});
    // The filter names two material lines. Once seq 2 is marked as a quote it is no longer
    // offered, and only one row is left.
    std::unique_ptr<TDataSet> cogs = w.Plugin->GetMatchDataSet(TCOGS::StaticClass(), "sevdetl.seq=1 or sevdetl.seq=2");
    EXPECT_EQ(cogs->RecordCount(), 2);
    w.Exec("update sevdetl set quote=.t. where seq=2");
    cogs = w.Plugin->GetMatchDataSet(TCOGS::StaticClass(), "sevdetl.seq=1 or sevdetl.seq=2");
    EXPECT_EQ(cogs->RecordCount(), 1);
}

TEST(VardunSelect, TransactionsAgeTransDelayDaysBeforeTheyAreOffered)
{
    TVardunWorld w;
    // The comparison is date()-invdate>=3. Invoice 101, two days old, is held back, while 102,
    // three days old, passes, so 31 - 1 = 30 keys remain.
    w.Exec("update invoices set invdate={^2026/12/10} where invnumber=101"); // two days before the clock
    w.Exec("update invoices set invdate={^2026/12/09} where invnumber=102"); // three days
    w.Plugin->TransDelay = 3;
    const QStringList keys = Keys(w.Scan(TInvoice::StaticClass()));
    EXPECT_FALSE(keys.contains("101"));
    EXPECT_TRUE(keys.contains("102"));
    EXPECT_EQ(keys.size(), 30);
    // A delay of zero offers every pending invoice again.
    w.Plugin->TransDelay = 0;
    EXPECT_EQ(Keys(w.Scan(TInvoice::StaticClass())).size(), 31);
}

TEST(VardunSelect, CostOfGoodsSoldExclusions)
{
    TVardunWorld w;
    w.Exec("update sevdetl set productid=\"\" where seq=1");
    w.Exec("update sevdetl set cost=0 where seq=2");
    w.Exec("update sevdetl set productid=\"S100\" where seq=3"); // a non-stock product
    struct Case {
        const char* name;
        bool zeroValue, emptyIsNonStock, nonStock;
        int rows;
    };
    const Case cases[] = {
        {"defaults: no zero values, no lines without product", true, true, false, 38},
        {"lines without product kept", true, false, false, 39},
        {"zero values kept", false, true, false, 40},
        {"non-stock products left out", true, true, true, 37},
    };
    for (const Case& c : cases) {
        w.Plugin->COGSExcludeZeroValue = c.zeroValue;
        w.Plugin->COGSEmptyProductIsNonStock = c.emptyIsNonStock;
        w.Plugin->COGSExcludeNonStock = c.nonStock;
        EXPECT_EQ(w.Scan(TCOGS::StaticClass()).size(), c.rows) << c.name;
    }
    // The view runs on the automation road, and the option comes back also when it fails.
    ASSERT_TRUE(w.Plugin->UseODBC);
    EXPECT_THROW(w.Plugin->getDataSet(TCOGS::StaticClass(), "nosuchcolumn=1"), std::exception);
    EXPECT_TRUE(w.Plugin->UseODBC);
    w.Plugin->COGSSortOrder = "seq desc";
    EXPECT_THROW(w.Plugin->getDataSet(TCOGS::StaticClass(), QString()), EVardunValue);
    EXPECT_TRUE(w.Plugin->UseODBC);
}

// A selection that Vardun refuses fails the scan of its kind rather than reading as nothing.
TEST(VardunSelect, ARefusedSelectionRaises)
{
    // Run on both roads: the refusal must surface as an exception naming the customer table on
    // each.
    for (bool useODBC : {true, false}) {
        TVardunWorld w(useODBC);
        // An unknown column in the client filter makes the selection fail, so getDataSet has to
        // throw.
        w.Plugin->ClientFilter = "nosuchcolumn=1";
        try {
            w.Plugin->getDataSet(TCustomer::StaticClass(), QString());
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(ExceptionText(e).contains("Unable to open table [customer]")) << ExceptionText(e).toStdString();
        }
    }
}

TEST(VardunSelect, RowsForIdMatching)
{
    TVardunWorld w;
    TAcctVardun& p = *w.Plugin;
    std::unique_ptr<TDataSet> suppliers = p.GetMatchDataSet(TSupplier::StaticClass(), QString());
    // Suppliers are matched on 26 columns, the first of them customerid, over the demo's two
    // supplier rows.
    EXPECT_EQ(suppliers->FieldCount(), 26);
    EXPECT_EQ(suppliers->FieldNames().first(), "customerid");
    EXPECT_EQ(suppliers->RecordCount(), 2);

    std::unique_ptr<TDataSet> tasks = p.GetMatchDataSet(TJobCardTask::StaticClass(), QString());
    QStringList keys;
    for (tasks->First(); !tasks->Eof(); tasks->Next())
        keys << p.getKey(TJobCardTask::StaticClass(), tasks.get());
    // The keys are sorted before comparing because the dataset's row order is not part of the
    // check. Each key is made of three numbers joined by dots.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"12.1.0", "12.2.0", "12.2.1", "4.1.0", "4.2.0", "4.2.1", "8.1.0", "8.2.0", "8.2.1"}));
    // A filter on one job keeps only that job's three tasks.
    tasks = p.GetMatchDataSet(TJobCardTask::StaticClass(), "servcardid=8");
    EXPECT_EQ(tasks->RecordCount(), 3);

    // Every code kind is matched against its own list; a customer or supplier type against the
    // "Customer Type" rows of its kind, as the scan reads them.
    EXPECT_EQ(p.GetMatchDataSet(TCustomerCode::StaticClass(), QString())->RecordCount(), 2);
    EXPECT_EQ(p.GetMatchDataSet(TSupplierCode::StaticClass(), QString())->RecordCount(), 2);
    EXPECT_EQ(p.GetMatchDataSet(TGLCode::StaticClass(), QString())->RecordCount(), 7);
    EXPECT_EQ(p.GetMatchDataSet(TInvoice::StaticClass(), QString())->RecordCount(), 40);
    EXPECT_EQ(p.GetMatchDataSet(TReceipt::StaticClass(), QString())->RecordCount(), 5);
    EXPECT_EQ(p.GetMatchDataSet(TShippingNote::StaticClass(), "orders.orderno=\"1002\"")->RecordCount(), 1);
    EXPECT_EQ(p.GetMatchDataSet(TProductMovement::StaticClass(), QString())->RecordCount(), 1);
}

// The queued task keys are what the task rows of the scan hold; they are queued once.
TEST(VardunSelect, TasksAreQueuedOnce)
{
    TVardunWorld w;
    // Two scans in a row must each give the same nine task keys, so a second scan neither queues a
    // task again nor drops one.
    for (int scan = 0; scan < 2; ++scan) {
        std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TJobCardTask::StaticClass(), QString());
        QStringList keys;
        for (rows->First(); !rows->Eof(); rows->Next())
            keys << Column(rows.get(), "cparams");
        EXPECT_EQ(keys.size(), 9);
        EXPECT_TRUE(keys.contains("4.1.0"));
        EXPECT_TRUE(keys.contains("4.2.1"));
    }
}

TEST(VardunSelect, InvoiceAndReceiptScansHoldTheirTablesOpen)
{
    TVardunWorld w;
    TAcctVardun& p = *w.Plugin;
    TMemSource::Settings().Reset();
    struct Case {
        std::function<std::unique_ptr<TConduit>()> make;
        QStringList tables;
    };
    TMemSource other(w.Data.get());
    // BeforeLoad for an invoice scan opens four tables and for a receipt scan two, while a
    // customer scan opens none. IsOpen is checked against all five names, so a table opened by
    // mistake fails too.
    const Case cases[] = {
        {[&] { return std::make_unique<TInvoiceConduit>(&p, &other); }, {"time", "sevdetl", "invoices", "servcard"}},
        {[&] { return std::make_unique<TReceiptConduit>(&p, &other); }, {"code", "servcard"}},
        {[&] { return std::make_unique<TCustomerConduit>(&p, &other); }, {}},
    };
    const QStringList all = {"time", "sevdetl", "invoices", "servcard", "code"};
    for (const Case& c : cases) {
        std::unique_ptr<TConduit> conduit = c.make();
        p.BeforeLoad(conduit.get(), caSource);
        for (const QString& table : all)
            EXPECT_EQ(p.Server().IsOpen(table), c.tables.contains(table)) << table.toStdString();
        // A scan that never reached its AfterLoad leaves nothing open for the next one.
        p.BeforeLoad(conduit.get(), caSource);
        p.AfterLoad(conduit.get(), caSource);
        for (const QString& table : all)
            EXPECT_FALSE(p.Server().IsOpen(table)) << table.toStdString();
    }
}

} // namespace
