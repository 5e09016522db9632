// Reading Vardun: views on both roads, their statements and failures, the temporary tables, and
// the lookups, with values that carry quotes and brackets through every road.
#include "Conduit_Card.h"
#include "Script.h"
#include "VardunServer.h"
#include "vardun_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vardun_test;

namespace {

// The field names in dataset order; the roads are compared on this list, so names and their order
// must both match.
QStringList Columns(TDataSet& data)
{
    return data.FieldNames();
}

// What a record reads from each field (an empty text and an empty field read alike).
QStringList RowTexts(TDataSet& data)
{
    // Each record becomes one string with its fields joined by '|', so a record holding "C003" and
    // an empty field reads "C003|". The loop leaves the cursor at Eof.
    QStringList rows;
    for (data.First(); !data.Eof(); data.Next()) {
        QStringList values;
        for (int i = 0; i < data.FieldCount(); ++i)
            values << data.Fields(i)->AsString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// A condition is placed before any order by, group by or into table that stands outside quotes and
// subqueries. It is wrapped in parentheses and joined with "and" only when the statement already
// has its own where.
TEST(AddCondition, JoinsTheStatementsOwnClauseInParentheses)
{
    struct Case {
        const char* statement;
        const char* condition;
        const char* result;
    };
    // In the third case the parentheses keep precedence: without them "a=1 or b=2 and d=3 or e=4"
    // would match rows that only satisfy a=1. The last case shows that an empty condition leaves
    // the statement as it was.
    const Case cases[] = {
        {"select * from customer", "type=1", "select * from customer where type=1"},
        {"select * from servcard where quote=.f.", "x=1", "select * from servcard where (quote=.f.) and (x=1)"},
        {"select * from t where a=1 or b=2 order by c", "d=3 or e=4",
         "select * from t where (a=1 or b=2) and (d=3 or e=4) order by c"},
        {"select * from t where c in (select x from y where z=1 order by x)", "d=3",
         "select * from t where (c in (select x from y where z=1 order by x)) and (d=3)"},
        {"select * from t where name=\"a where b order by c\"", "d=3",
         "select * from t where (name=\"a where b order by c\") and (d=3)"},
        {"select distinct a from t order by a", "b=1", "select distinct a from t where b=1 order by a"},
        {"SELECT * FROM t WHERE a=1 INTO TABLE x", "b=2", "SELECT * FROM t WHERE (a=1) and (b=2) INTO TABLE x"},
        {"select a, count(*) from t group by a", "b=[x)y]", "select a, count(*) from t where b=[x)y] group by a"},
        {"select * from t", "", "select * from t"},
    };
    // The statement is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(AddCondition(c.statement, c.condition), QString::fromUtf8(c.result)) << c.statement;
    // Only an ORDER BY of the outer statement counts, in any letter case and with any spacing. One
    // inside a subquery, inside a quoted string or ending a longer word such as "reorder" is
    // ignored.
    EXPECT_TRUE(HasOrderClause("select * from t ORDER  BY x"));
    EXPECT_FALSE(HasOrderClause("select * from t where a in (select b from c order by b)"));
    EXPECT_FALSE(HasOrderClause("select * from t where n=\"order by\""));
    EXPECT_FALSE(HasOrderClause("select * from t where reorder by=1"));
}

TEST(VardunViews, BothRoadsGiveTheSameRowsAndColumns)
{
    struct Case {
        const char* text;
        const char* condition;
        const char* order;
        int rows;
    };
    // The "employ" case matches no rows, yet both roads must still report the same non-empty list
    // of columns.
    const Case cases[] = {
        {"customer", "type=1", "customerid", 3},
        {"invoices", "posted={} and held#.T.", "invnumber", 31},
        {"select * from servcard where quote=.f.", "type=\"C\"", "servcardid", 3},
        {"employ", ".f.", "", 0},
    };
    // The true world is the provider road and the false world is the automation road, as the trace
    // labels in the failure test name them.
    TVardunWorld provider(true);
    TVardunWorld automation(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto a = provider.Plugin->OpenView(c.text, c.condition, c.order);
        auto b = automation.Plugin->OpenView(c.text, c.condition, c.order);
        ASSERT_TRUE(a && b);
        // The count is checked on the provider road only; the automation road is held to it
        // through the row texts being equal.
        EXPECT_EQ(a->RecordCount(), c.rows);
        EXPECT_EQ(Columns(*a), Columns(*b));
        EXPECT_FALSE(Columns(*a).isEmpty());
        EXPECT_EQ(RowTexts(*a), RowTexts(*b));
    }
    // The provider road's statement, as logged.
    provider.Debug.clear();
    // A bare table name is expanded to "select * from", then the condition and the order are
    // appended; clearing Debug first leaves this one statement in the log.
    provider.Plugin->OpenView("customer", "type=1", "customerid");
    EXPECT_EQ(provider.Lines(), QStringList{"select * from customer where type=1 order by customerid"});
}

TEST(VardunViews, AutomationRoadCopiesTypedValues)
{
    TVardunWorld w(false);
    auto customers = w.Plugin->OpenView("customer", "customerid==\"C003\"", "");
    ASSERT_EQ(customers->RecordCount(), 1);
    EXPECT_EQ(customers->FieldByName("orgname")->AsString(), "O'Brien's Hardware"); // C(50), trimmed
    EXPECT_EQ(customers->FieldByName("customerid")->DataType(), ftString);
    // The character field keeps its declared width of 15 while its value reads without padding.
    EXPECT_EQ(customers->FieldByName("customerid")->Size(), 15);
    EXPECT_EQ(customers->FieldByName("nopost")->DataType(), ftBoolean);
    EXPECT_FALSE(customers->FieldByName("nopost")->AsBoolean());
    EXPECT_EQ(customers->FieldByName("type")->DataType(), ftLargeint);
    EXPECT_EQ(customers->FieldByName("credlimit")->DataType(), ftFloat);
    EXPECT_EQ(customers->FieldByName("address")->DataType(), ftMemo);

    auto invoices = w.Plugin->OpenView("invoices", "invnumber=101", "");
    ASSERT_EQ(invoices->RecordCount(), 1);
    EXPECT_EQ(invoices->FieldByName("posted")->DataType(), ftDate);
    EXPECT_TRUE(invoices->FieldByName("posted")->IsNull()); // the empty date
    // The date is compared with what the world reads directly, so the test does not depend on how
    // dates are formatted.
    EXPECT_EQ(invoices->FieldByName("invdate")->AsString(),
              w.Rows("select invdate from invoices where invnumber=101")[0]);
}

TEST(VardunViews, TemporaryTablesAreNamedPerProcessAndRetriedOnlyWhenInUse)
{
    TVardunWorld w(false);
    const QString prefix = TAcctVardun::TempTablePrefix();
    EXPECT_TRUE(prefix.startsWith("TEMPPOST"));

    // Each view consumes one name from the process-wide counter.
    int before = TAcctVardun::TempTableCounter();
    w.Plugin->OpenView("customer", "", "");
    EXPECT_EQ(TAcctVardun::TempTableCounter(), before + 1);
    // Once read, the view's table is gone.
    EXPECT_FALSE(QFileInfo::exists(w.DataDir + prefix + QString::number(before) + ".dbf"));

    // The next name is held open: the view moves on to the one after it.
    before = TAcctVardun::TempTableCounter();
    // The name the counter would hand out next is created as a real table and kept open, so the
    // view's first attempt finds it in use.
    const QString held = prefix + QString::number(before);
    w.Plugin->Server().Vardun_Query("select * from code into table " + held);
    w.Plugin->Server().Vardun_Net_Use(held);
    auto view = w.Plugin->OpenView("customer", "type=2", "");
    EXPECT_EQ(view->RecordCount(), 2);
    // The counter advanced by two: one name was skipped as in use and the next one served the
    // view, which still returns its 2 rows.
    EXPECT_EQ(TAcctVardun::TempTableCounter(), before + 2);
    // The held table is closed so that disconnect can remove it.
    w.Plugin->Server().Vardun_Close(held);

    // A statement that fails for any other reason is not retried.
    before = TAcctVardun::TempTableCounter();
    w.Plugin->OpenView("nosuchtable", "", "");
    // A failure that is not an in-use table consumes just the one name.
    EXPECT_EQ(TAcctVardun::TempTableCounter(), before + 1);

    // Disconnect removes this process's temporary tables, not those of another program on the folder.
    QFile other(w.DataDir + "TEMPPOST0_1.dbf");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    w.Plugin->SetConnected(false);
    const QStringList left = QDir(w.DataDir).entryList({"TEMPPOST*"}, QDir::Files);
    // Only the foreign file is left. This shows that disconnect also removed the table held open
    // earlier.
    EXPECT_EQ(left, QStringList{"TEMPPOST0_1.dbf"});
}

TEST(VardunViews, FailedStatementIsAnErrorForTheScanAndEmptyOtherwise)
{
    for (const bool useODBC : {true, false}) {
        SCOPED_TRACE(useODBC ? "provider" : "automation");
        TVardunWorld w(useODBC);
        w.Debug.clear();
        // On both roads a bad column gives an empty, non-null view and a log line instead of an
        // exception.
        auto view = w.Plugin->OpenView("customer", "nosuchcolumn=1", "");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->RecordCount(), 0);
        EXPECT_TRUE(view->Eof());
        EXPECT_TRUE(w.Lines().contains("Unable to open table [customer]"));
        try {
            // A scan of the same statement raises instead. Its message carries the table name
            // followed by the server's own text, which names the bad column.
            w.Plugin->ScanView("customer", "nosuchcolumn=1", "");
            ADD_FAILURE() << "no error";
        } catch (const EVardunError& e) {
            EXPECT_TRUE(e.Message().startsWith("Unable to open table [customer] : ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("NOSUCHCOLUMN", Qt::CaseInsensitive)) << e.Message().toStdString();
        }
    }
}

TEST(VardunLookups, CountersRatesCardsStagesAndFields)
{
    TVardunWorld w;
    vardun::TVardunServer& server = w.Plugin->Server();

    // The counter is read before numbering, so the expected value does not depend on the fixture
    // data.
    const qint64 next = w.Rows("select val_n from sysvar where var==\"CONTSEQ\"")[0].toLongLong();
    w.Plugin->OpenTable("contacts");
    server.Vardun_Append("contacts");
    w.Plugin->AssignNextNumber("contacts");
    EXPECT_EQ(server.Vardun_Read("contacts", "seq").toLongLong(), next);
    server.Vardun_tablerevert("contacts");
    server.Vardun_Close("contacts");
    EXPECT_EQ(w.Rows("select val_n from sysvar where var==\"CONTSEQ\""), QStringList{QString::number(next + 1)});
    EXPECT_FALSE(server.IsOpen("sysvar"));
    w.Plugin->AssignNextNumber("invoices"); // no counter: nothing happens

    // A counter that is missing raises rather than numbering the row 0.
    server.Vardun_Query("delete from sysvar where var==\"MSITESEQ\"");
    // Even when it raises, the lookup closes sysvar, as the next line checks.
    EXPECT_THROW(w.Plugin->AssignNextNumber("MAINSITE"), EVardunError);
    EXPECT_FALSE(server.IsOpen("sysvar"));

    EXPECT_DOUBLE_EQ(w.Plugin->GetTaxRate("GST"), 10);
    EXPECT_DOUBLE_EQ(w.Plugin->GetTaxRate("FRE"), 0);
    // An unknown tax code gives 0 rather than an error.
    EXPECT_DOUBLE_EQ(w.Plugin->GetTaxRate("NOPE"), 0);
    EXPECT_FALSE(server.IsOpen("c1"));

    // The key comparison is exact, so "c003" misses "C003". The field name is not case-sensitive,
    // as the next line shows.
    EXPECT_EQ(w.Plugin->LookupCardID("customerid", "c003"), ""); // exact, letter case counts
    EXPECT_EQ(w.Plugin->LookupCardID("CUSTOMERID", "C003"), "C003");
    // A field name that is not a plain name is refused before any statement is built.
    EXPECT_THROW(w.Plugin->LookupCardID("customerid=customerid or .t. or x", "C003"), EVardunValue);
    EXPECT_FALSE(server.IsOpen("customer"));

    // A card id with no stages gives 0.
    EXPECT_EQ(w.Plugin->StageSeqOf("abc", 1), 0);
    const QStringList stage = w.Rows("select stageseq from stages where servcardid=4 and stage=2");
    ASSERT_EQ(stage.size(), 1);
    // Stage number and stage sequence convert both ways; each variation is found by card, stage
    // number and variation number.
    EXPECT_EQ(w.Plugin->StageSeqOf("4", 2), stage[0].toInt());
    EXPECT_EQ(w.Plugin->StageNoOf("4", stage[0].toInt()), 2);
    const QStringList variation = w.Rows("select varseq from variatio where servcardid=4 and varno=1");
    ASSERT_EQ(variation.size(), 1);
    EXPECT_EQ(w.Plugin->VariationSeqOf("4", 2, 1), variation[0].toInt());
    EXPECT_EQ(w.Plugin->VariationNoOf("4", stage[0].toInt(), variation[0].toInt()), 1);
    // The same variation number under stage 1 does not exist, so the answer is 0.
    EXPECT_EQ(w.Plugin->VariationSeqOf("4", 1, 1), 0);

    EXPECT_EQ(w.Plugin->GetField("customer", "orgname", "customerid", "C003").toString().trimmed(),
              "O'Brien's Hardware");
    // An integer key is accepted as well as a string key.
    EXPECT_EQ(w.Plugin->GetField("invoices", "customerid", "invnumber", 101).toString().trimmed(),
              w.Rows("select customerid from invoices where invnumber=101")[0]);
}

TEST(VardunLookups, FillSeqNumbersTheLinesAndNeverRaises)
{
    TVardunWorld w;
    // The precondition makes sure there are lines with pdetseq=0, so the check after the run is
    // meaningful.
    ASSERT_FALSE(w.Rows("select seq from sevdetl where pdetseq=0").isEmpty());
    w.Plugin->RunFillSeq("sevdetl", "pdetseq");
    EXPECT_TRUE(QFileInfo::exists(w.DataDir + "fillseq.fxp"));
    EXPECT_EQ(w.Rows("select seq from sevdetl where pdetseq=0"), QStringList());
    w.Debug.clear();
    // A missing table only logs one line and does not throw.
    w.Plugin->RunFillSeq("nosuch", "pdetseq");
    EXPECT_EQ(w.Lines(), QStringList{"Unable to execute fillseq() for nosuch ..."});
}

// Keys that hold quotes, brackets and semicolons reach the same row on every road; a key that no
// delimiter can carry is refused, never pasted.
TEST(VardunQuoting, KeysWithQuotesAndBracketsThroughEveryRoad)
{
    // Each key holds one delimiter or a mix of them. "X) OR (.T." would widen a where clause if it
    // were pasted in unquoted.
    const QStringList keys = {"O'BRIEN", "Q\"UOTE", "B[RACKET", "SEMI;COLON", "A\"B'C[D", "X) OR (.T."};
    TVardunWorld w(true);
    TVardunWorld automation(false);
    // Identical rows are written through each road's own server so that both worlds hold the keys.
    for (TVardunWorld* world : {&w, &automation}) {
        vardun::TVardunServer& server = world->Plugin->Server();
        server.Vardun_Net_Use("customer");
        for (const QString& key : keys) {
            server.Vardun_Append("customer");
            server.Vardun_Replace("customer", "customerid", key);
            server.Vardun_Replace("customer", "orgname", "Org " + key);
            server.Vardun_Replace("customer", "type", 1);
        }
        ASSERT_TRUE(server.Vardun_TableUpdate("customer"));
        server.Vardun_Close("customer");
    }
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(w.Plugin->LookupCardID("customerid", key), key);
        EXPECT_EQ(w.Plugin->GetField("customer", "orgname", "customerid", key).toString().trimmed(), "Org " + key);
        TFilterConditions where{{QString(), "customerid", 0, key}};
        // Three independent ways of building the same exact-match condition must each select
        // exactly one row on both roads.
        const QStringList conditions = {
            VfpExact("customerid", key),
            w.Plugin->FormatCondition(TCustomer::StaticClass(), "customerid", "==", key),
            w.Plugin->BuildWhere(where),
        };
        for (const QString& condition : conditions) {
            for (TVardunWorld* world : {&w, &automation}) {
                auto view = world->Plugin->OpenView("customer", condition, "");
                ASSERT_EQ(view->RecordCount(), 1) << condition.toStdString();
                EXPECT_EQ(view->FieldByName("customerid")->AsString(), key);
            }
        }
    }
    // This key holds both quote marks and a closing bracket, which is what sets it apart from
    // "A\"B'C[D" that is carried above.
    const QString hopeless = "A\"B'C]D";
    EXPECT_THROW(w.Plugin->LookupCardID("customerid", hopeless), EVardunValue);
    EXPECT_THROW(w.Plugin->GetField("customer", "orgname", "customerid", hopeless), EVardunValue);
    try {
        VfpString(hopeless);
    } catch (const EVardunValue& e) {
        EXPECT_EQ(e.Message(), "Value cannot be passed to Vardun: " + hopeless);
    }
}

TEST(VardunScript, GetFieldAndExecSQL)
{
    TVardunWorld w;
    TAcctVardun& plugin = *w.Plugin;
    // CallMethod receives the plugin as a TBaseClass pointer.
    void* self = static_cast<TBaseClass*>(&plugin);
    // The key is passed as expression text with its quotes already in place.
    QVariantList args{"customer", "orgname", "customerid", "\"C003\""};
    // The method name still resolves with surrounding spaces and in lower case.
    EXPECT_EQ(plugin.CallMethod(self, "TAcctVardun", " getfield ", args).toString().trimmed(), "O'Brien's Hardware");
    QVariantList sql{"update customer set orgname=\"Changed\" where customerid==\"C001\""};
    plugin.CallMethod(self, "TAcctVardun", "ExecSQL", sql);
    EXPECT_EQ(w.Rows("select orgname from customer where customerid==\"C001\""), QStringList{"Changed"});

    TScript script;
    // The plugin's functions are registered before compiling, so the script can call
    // Account.GetField.
    plugin.AddScriptFunctions(&script);
    script.Lines() = QStringList{"function Probe(Account) { return Account.GetField('customer', 'orgname', "
                                 "'customerid', '\"C002\"'); }"};
    ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
    QVariantList call{ScriptObject(&plugin)};
    EXPECT_EQ(script.CallRoutine("Probe", call).toString().trimmed(), "Smith, Jo");
}

} // namespace
