// Conformance of the embedded driver's read side: select shapes, metadata, catalogue views,
// the product call and refused statements.
#include "DriverConnection.h"
#include "Fixture.h"
#include "SqlParser.h"
#include "SqliteDb.h"
#include <functional>

using namespace fixture;

struct ShapeCase {
    const char* sql;
    QStringList rows;
};

TEST_F(Company, SelectShapesThePluginSends)
{
    auto c = Open();
    const ShapeCase cases[] = {
        {"select Code from widgets order by Code", {"*None", "\\SCRIPT", "J00007", "J00012", "W100", "W200"}},
        {"SELECT CODE FROM WIDGETS WHERE (code<>'') and (CODE<>'*None') ORDER BY code desc",
         {"W200", "W100", "J00012", "J00007", "\\SCRIPT"}},
        {"select code from widgets where (((Active='Y') or (Active='n'))) and (widgetid > 4) order by code",
         {"*None", "J00012"}},
        {"select code from widgets where ((left(code,1)<>'\\') and (active='y')) order by code",
         {"J00007", "J00012", "W100"}},
        {"select code from widgets where ((left(code,1)='\\') and (active='Y'))", {"\\SCRIPT"}},
        {"select code from widgets where code like 'w%' order by code", {"W100", "W200"}},
        {"select code from widgets where name not like '%widget%' and code like '%0%' order by code",
         {"J00007", "J00012"}},
        {"select max(code) as maxjob from widgets where code like 'J%'", {"J00012"}},
        {"select code from widgets where widgetid=(select max(widgetid) from widgets where parentid is not null)",
         {"J00012"}},
        {"select code from widgets where name='O''Brien widget'", {"W200"}},
        {"select code from widgets where parentid is null order by widgetid", {"W100", "\\SCRIPT", "*None"}},
        {"select code from widgets where widgetid=-1", {}},
        {"select code from widgets where widgetid>3 and parentid <> '' order by code", {"J00007", "J00012"}},
        {"select code from widgets where Added = '2024-03-03'", {"W100"}},
        {"select code from widgets where widgetid in (1, 3) order by code", {"W100", "W200"}},
        {"select code from widgets where price between 1 and 7.25 order by price", {"J00007", "J00012", "W200"}},
        {"select code from widgets where not (active = 'Y') order by code", {"*None", "W200"}},
        {"select upper(name) as n from widgets where lower(code) = 'w100'", {"WIDGET"}},
        {"select count(*) as n, sum(price) as total from widgets", {"6|22.75"}},
        {"select Code from ActiveWidgets where Code = 'j00007';", {"J00007"}},
        {"select widgetid, notes from widgets where code = 'W100'", {"1|line one\r\nline two"}},
        {"select code from widgets where widgetid == 1", {"W100"}},
        {"select code from widgets where widgetid<=1 or widgetid>=3 and widgetid!=3 order by widgetid",
         {"W100", "J00007", "J00012", "*None"}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.sql);
        EXPECT_EQ(Rows(*c, cs.sql), cs.rows);
    }
}

struct MetaCase {
    const char* name;
    int type;
    int size;
};

TEST_F(Company, WhereZeroEqualsOneGivesTheColumnsWithoutRows)
{
    auto c = Open();
    Ado::Recordset rs;
    rs.Open("select * from widgets where 0=1", c.get(), 0);
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    const MetaCase expected[] = {
        {"WidgetID", Ado::adInteger, 4},
        {"Code", Ado::adVarChar, 10},
        {"Name", Ado::adVarChar, 30},
        {"Price", Ado::adDouble, 8},
        {"Added", Ado::adDBDate, 6},
        {"Active", Ado::adChar, 1},
        {"Notes", Ado::adLongVarChar, 2147483647},
        {"ParentID", Ado::adInteger, 4},
    };
    ASSERT_EQ(rs.Fields().Count(), int(std::size(expected)));
    for (int i = 0; i < rs.Fields().Count(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rs.Fields().Item(i).Name(), QString(expected[i].name));
        EXPECT_EQ(rs.Fields().Item(i).Type(), expected[i].type);
        EXPECT_EQ(rs.Fields().Item(i).DefinedSize(), expected[i].size);
    }
    EXPECT_THROW(rs.Fields().Item(0).Value(), Ado::EOleException);

    // Import tables describe their columns the same way and never show a row.
    EXPECT_EQ(Rows(*c, "select * from import_widgets"), QStringList());
    rs.Close();
    rs.Open("select * from IMPORT_WIDGETS where 0=1", c.get());
    EXPECT_EQ(rs.Fields().Item("price").Type(), Ado::adDouble);
    EXPECT_EQ(rs.Fields().Item("qty").Type(), Ado::adInteger);
    EXPECT_EQ(rs.Fields().Item("code").DefinedSize(), 255);
}

TEST_F(Company, ValuesAndExpressionColumnsAreTyped)
{
    auto c = Open();
    Ado::Recordset rs;
    rs.Open("select * from widgets where code='W100'", c.get());
    ASSERT_FALSE(rs.Eof());
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields().Item("widgetid").Value().typeId(), QMetaType::LongLong);
    EXPECT_EQ(rs.Fields().Item("PRICE").Value().toDouble(), 12.5);
    EXPECT_EQ(rs.Fields().Item("Added").Value().toDate(), QDate(2024, 3, 3));
    EXPECT_TRUE(rs.Fields().Item("ParentID").Value().isNull());
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.MoveNext(), Ado::EOleException);
    rs.Close();

    const MetaCase expressions[] = {{"maxcode", Ado::adVarChar, 255},
                                    {"n", Ado::adInteger, 4},
                                    {"top", Ado::adDouble, 8},
                                    {"nothing", Ado::adVarChar, 255}};
    rs.Open("select max(code) as maxcode, count(*) as n, max(price) as top, max(parentid) as nothing from widgets "
            "where code like 'W%' and parentid is null",
            c.get());
    for (const auto& e : expressions) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(rs.Fields().Item(e.name).Type(), e.type);
        EXPECT_EQ(rs.Fields().Item(e.name).DefinedSize(), e.size);
    }
    rs.Close();

    // The same statement with other values: an expression column is typed by each result's own.
    const struct {
        const char* code;
        int type;
    } runs[] = {{"W100", Ado::adVarChar}, {"J00007", Ado::adInteger}, {"W100", Ado::adVarChar}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.code);
        rs.Open(QString("select max(parentid) as p from widgets where code = '%1'").arg(run.code), c.get());
        EXPECT_EQ(rs.Fields().Item("p").Type(), run.type);
        rs.Close();
    }
}

TEST_F(Company, CatalogueViewsAndProductCall)
{
    auto c = Open();
    EXPECT_EQ(
        Rows(*c,
             "select TABLE_OWNER, TABLE_NAME, TABLE_TYPE from OA_TABLES where TABLE_OWNER='MYOB' order by TABLE_NAME"),
        QStringList({"MYOB|activewidgets|VIEW", "MYOB|import_norule|TABLE", "MYOB|import_orders|TABLE",
                     "MYOB|import_widgets|TABLE", "MYOB|orders|TABLE", "MYOB|widgets|TABLE"}));
    EXPECT_EQ(Rows(*c, "select * from DataFileInformation"), QStringList({"Clearwater Pty Ltd|AUS|TW-1"}));
    EXPECT_EQ(Rows(*c, "select Description from InternalODBCErrors where NativeErrorNumber=20008"),
              QStringList({"Statement not supported"}));
    EXPECT_EQ(Rows(*c, "select * from ImportErrors where ImportErrorID=3"), QStringList({"3|Code is required"}));
    EXPECT_EQ(Rows(*c, "select * from ImportWarnings where ImportWarningID=-5"), QStringList());

    Ado::Command cmd;
    cmd.SetActiveConnection(c.get());
    cmd.SetCommandType(1);
    cmd.SetCommandText("GetProductID()");
    auto rs = cmd.Execute();
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->Eof());
    EXPECT_FALSE(rs->Fields().Item(0).Value().toString().isEmpty());
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());

    cmd.SetCommandType(4);
    EXPECT_THROW(cmd.Execute(), Ado::EOleException);
}

struct RefusedCase {
    const char* sql;
    int native;
};

TEST(SqlClassify, TheProductCallIsKnownInAnyCaseWithSpacesAndOneSemicolon)
{
    struct Case {
        const char* text;
        MyobDriver::SqlKind kind;
    } cases[] = {
        {"GetProductID()", MyobDriver::SqlKind::ProductId},
        {"  getproductid ( ) ; ", MyobDriver::SqlKind::ProductId},
        {"\tGETPRODUCTID();\n", MyobDriver::SqlKind::ProductId},
        {"GetProductID();;", MyobDriver::SqlKind::Other},
        {"GetProductID;()", MyobDriver::SqlKind::Other},
        {"GetProductID\t()", MyobDriver::SqlKind::Other},
        {"GetProductID() x", MyobDriver::SqlKind::Other},
        {"GetProductID(", MyobDriver::SqlKind::Other},
        {";", MyobDriver::SqlKind::Other},
        {"", MyobDriver::SqlKind::Other},
        {" select 1", MyobDriver::SqlKind::Select},
        {"Insert into t values (1)", MyobDriver::SqlKind::Insert},
        {"selectx from t", MyobDriver::SqlKind::Other},
        {"\xc5\xbf"
         "elect 1",
         MyobDriver::SqlKind::Select}, // a long s upper-cases to S
        {"\xc3\x9f"
         "elect 1",
         MyobDriver::SqlKind::Other}, // a sharp s upper-cases to two letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyobDriver::ClassifyStatement(QString::fromUtf8(c.text)), c.kind) << c.text;
}

TEST_F(Company, StatementsOutsideTheSubsetAreRefused)
{
    auto c = Open();
    const RefusedCase cases[] = {
        {"update widgets set name='x'", 20008},
        {"delete from widgets", 20008},
        {"drop table widgets", 20008},
        {"PRAGMA writable_schema=1", 20008},
        {"select * from widgets; delete from widgets", 20008},
        {"select * from widgets where code='x'; select 1 from widgets", 20008},
        {"select * from widgets w, orders o", 20008},
        {"select * from widgets join orders on 1=1", 20008},
        {"select * from widgets where code = 'a' -- comment", 20008},
        {"select * from widgets where code ! 'a'", 20008},
        {"select * from widgets where code = 'unterminated", 20008},
        {"select * from widgets where load_extension('x') = 1", 20008},
        {"select * from sqlite_master", 20008},
        {"select * from widgets where widgetid in (select 1 from sqlite_master)", 20008},
        {"select * from Users", 20008},
        {"select * from widgets group by code", 20008},
        // Keywords are no names, in any letter case, also when a non-ASCII letter upper-cases to theirs.
        {"select * from widgets where Limit = 1", 20008},
        {"select * from widgets where lımıt = 1", 20008},
        {"insert into import_widgets (values) values ('x')", 20008},
        {"insert into widgets (code) values ('x')", 20009},
        {"insert into DataFileInformation (CompanyName) values ('x')", 20009},
        {"insert into import_norule (code) values ('x')", 20012},
        {"select * from nosuch", 0},
        {"select nosuch from widgets", 0},
        {"insert into nosuch (code) values ('x')", 0},
    };
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.sql);
        try {
            c->Execute(rc.sql);
            ADD_FAILURE() << "accepted";
        } catch (const Ado::EOleException& e) {
            ASSERT_EQ(c->Errors().Count(), 1);
            EXPECT_EQ(c->Errors().Item(0).NativeError, rc.native);
            EXPECT_EQ(e.NativeError(), rc.native);
            EXPECT_FALSE(e.Message().isEmpty());
            if (rc.native >= 20000) {
                const QStringList described = Rows(*c,
                                                   QString("select Description from InternalODBCErrors "
                                                           "where NativeErrorNumber=%1")
                                                       .arg(rc.native));
                ASSERT_EQ(described.size(), 1);
                EXPECT_TRUE(c->Errors().Item(0).Description.startsWith(described.first()));
            }
        }
        // The read path refuses the same statements.
        Ado::Recordset rs;
        EXPECT_THROW(rs.Open(rc.sql, c.get()), Ado::EOleException);
    }
    EXPECT_EQ(Rows(*c, "select count(*) from widgets"), QStringList({"6"}));
    EXPECT_EQ(Rows(*c, "select count(*) from DataFileInformation"), QStringList({"1"}));
}

TEST_F(Company, DriverNamesOfTheVersionRulesOpenTheCompanyFile)
{
    for (const char* driver : {"MYOAU1001", "myonz0901", "MYO0901", "MYOMY0801", "MYOB_ODBC_AU7", "MYOB_ODBC_7",
                               "MYOSG1221", "MYOSG0901", "ABSSSG1753", "MYOB_ODBC"}) {
        SCOPED_TRACE(driver);
        Ado::Connection c;
        EXPECT_NO_THROW(c.Open(ConnectionString(driver)));
        EXPECT_EQ(c.State(), Ado::adStateOpen);
        c.Close();
        c.Close();
        EXPECT_EQ(c.State(), Ado::adStateClosed);
    }
}

struct OpenFailure {
    QString connectionString;
    int native;
    const char* messagePart;
};

TEST_F(Company, OpenFailuresNameTheirCauseAndHideSecrets)
{
    QFile junk(dir.filePath("junk.myo"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a company file, just some text padding it out to a page ....");
    junk.close();
    {
        MyobDriver::SqliteDb partial(dir.filePath("partial.myo"), MyobDriver::SqliteDb::CreateNew);
        partial.Exec("create table DataFileInformation (CompanyName varchar(60))");
        partial.Exec("create table OA_TABLES (TABLE_NAME varchar(128))");
    }
    QString partialFile = ConnectionString();
    partialFile.replace(path, dir.filePath("partial.myo"));
    QString wrongPwd = ConnectionString();
    wrongPwd.replace("UID=Administrator; PWD=;", "UID=Clerk; PWD=hunter2;");
    QString unknownUser = ConnectionString();
    unknownUser.replace("UID=Administrator", "UID=Nobody");
    QString otherFile = ConnectionString();
    otherFile.replace(path, dir.filePath("missing.myo"));
    QString junkFile = ConnectionString();
    junkFile.replace(path, dir.filePath("junk.myo"));
    QString badKey = ConnectionString();
    badKey.replace(kKey, "hunter2");
    const OpenFailure cases[] = {
        {ConnectionString("NO SUCH DRIVER 42"), -1, "Data source name not found and no default driver specified"},
        {otherFile, 20001, "Company file not found"},
        {wrongPwd, 20003, "Invalid user name or password"},
        {unknownUser, 20003, "Invalid user name or password"},
        {junkFile, 20004, "damaged"},
        {partialFile, 20004, "damaged"},
        {badKey, 20011, "KEY"},
        {ConnectionString().replace("IDENTIFY_BY=CARD_ID", "IDENTIFY_BY=CARD_NUMBER"), 20011, "IDENTIFY_BY"},
        {"Driver={MYOAU1001}; UID=Administrator; PWD=hunter2;", 20011, "DATABASE"},
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(f.messagePart);
        Ado::Connection c;
        try {
            c.Open(f.connectionString);
            ADD_FAILURE() << "opened";
        } catch (const Ado::EOleException& e) {
            EXPECT_TRUE(e.Message().toUpper().contains(QString(f.messagePart).toUpper())) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("hunter2"));
            if (f.native >= 0) {
                EXPECT_EQ(e.NativeError(), f.native);
            }
            ASSERT_GE(c.Errors().Count(), 1);
            for (const auto& err : c.Errors().Items())
                EXPECT_FALSE(err.Description.contains("hunter2"));
        }
        EXPECT_EQ(c.State(), Ado::adStateClosed);
    }

    // The right password of a user whose password holds ";" passes when braced.
    QString braced = ConnectionString();
    braced.replace("UID=Administrator; PWD=;", "UID=clerk; PWD={s3cret;pass};");
    Ado::Connection c;
    EXPECT_NO_THROW(c.Open(braced));
    EXPECT_FALSE(c.ConnectionString().contains("s3cret"));
    EXPECT_TRUE(c.ConnectionString().contains("PWD=****;"));
}

TEST_F(Company, PasswordsAreNotKeptInTheClear)
{
    MyobDriver::SqliteDb db(path, MyobDriver::SqliteDb::OpenExisting);
    for (const auto& row : db.Query("select * from Users"))
        for (const QVariant& v : row)
            EXPECT_FALSE(v.toString().contains("s3cret"));
}

struct DeepShape {
    const char* name;
    std::function<QString(int)> sql; // the shape nested n levels deep
    QStringList rows; // what it gives a few levels deep
};

TEST_F(Company, DeeplyNestedStatementsAreRefusedAsSyntaxErrors)
{
    auto c = Open();
    auto rep = [](const char* s, int n) { return QString(s).repeated(n); };
    const DeepShape shapes[] = {
        {"brackets",
         [&](int n) { return "select code from widgets where " + rep("(", n) + "widgetid=1" + rep(")", n); },
         {"W100"}},
        {"unary minus",
         [&](int n) { return "select code from widgets where widgetid = " + rep("- ", 2 * n) + "1"; },
         {"W100"}},
        {"unary plus",
         [&](int n) { return "select code from widgets where widgetid = " + rep("+ ", n) + "1"; },
         {"W100"}},
        {"not", [&](int n) { return "select code from widgets where " + rep("not ", 2 * n) + "widgetid=1"; }, {"W100"}},
        {"functions",
         [&](int n) { return "select code from widgets where " + rep("upper(", n) + "code" + rep(")", n) + "='W100'"; },
         {"W100"}},
        {"sub-selects",
         [&](int n) {
             return "select code from widgets where widgetid="
                 + rep("(select min(widgetid) from widgets where widgetid>=", n) + "2" + rep(")", n);
         },
         {"\\SCRIPT"}},
        {"an or chain",
         [&](int n) { return "select code from widgets where widgetid=3" + rep(" or widgetid=3", n); },
         {"W200"}},
        {"an and chain",
         [&](int n) { return "select code from widgets where widgetid=3" + rep(" and code<>'x'", n); },
         {"W200"}},
        {"a sum",
         [&](int n) { return "select code from widgets where widgetid = 4" + rep(" + 0", n) + rep(" - 0", n); },
         {"J00007"}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        // Ordinary nesting runs.
        EXPECT_EQ(Rows(*c, s.sql(4)), s.rows);
        // Past the limit, however deep, the statement is a syntax error and the connection lives on.
        for (const int n : {MyobDriver::kMaxSqlDepth + 1, 40000}) {
            SCOPED_TRACE(n);
            for (const bool viaRecordset : {true, false}) {
                try {
                    if (viaRecordset) {
                        Ado::Recordset rs;
                        rs.Open(s.sql(n), c.get());
                    } else {
                        c->Execute(s.sql(n));
                    }
                    ADD_FAILURE() << "accepted";
                } catch (const Ado::EOleException& e) {
                    EXPECT_EQ(e.NativeError(), 20008);
                    EXPECT_TRUE(e.Message().contains("nested")) << e.Message().toStdString();
                    ASSERT_EQ(c->Errors().Count(), 1);
                    EXPECT_EQ(c->Errors().Item(0).NativeError, 20008);
                }
            }
        }
    }
    // Redundant brackets, a few hundred deep, still run.
    EXPECT_EQ(Rows(*c, shapes[0].sql(200)), QStringList({"W100"}));
}

namespace {

// Values with their types, to compare.
QStringList Typed(const QVariantList& values)
{
    QStringList out;
    for (const QVariant& v : values)
        out << QString("%1:%2").arg(v.typeName() ? v.typeName() : "null", v.toString());
    return out;
}

// The statements twice over, forwards and backwards, so that each shape is met first by different
// values.
QStringList BothWays(const QStringList& statements)
{
    QStringList order = statements;
    for (auto it = statements.rbegin(); it != statements.rend(); ++it)
        order << *it;
    return order;
}

} // namespace

// Selects bound through the cache of shapes come out as parsing each one anew gives them: the same
// text for SQLite, the same values of the same types, the same tables, the same refusals.
TEST(SqlShapeCache, BindsSelectsAsParsingEachAnew)
{
    const QStringList statements = {
        "select code from widgets where widgetid = 1",
        "select code from widgets where widgetid = 2",
        "select code from widgets where widgetid = -3",
        "select code from widgets where widgetid = - 4",
        "select code from widgets where widgetid = -'7'",
        "select code from widgets where widgetid = 2.5",
        "select code from widgets where widgetid = 99999999999999999999",
        "select code from widgets where widgetid = -0.0",
        "select code from widgets where widgetid - 1 = 0",
        "select code from widgets where widgetid - 7 = 3",
        "select code from widgets where code = 'W100'",
        "select code from widgets where code = 'O''Brien'",
        "select code from widgets where code = ''",
        "select code from widgets where code = 5",
        "select code from widgets where code = null",
        "select code from widgets where parentid is null",
        "select code from widgets where widgetid in (1, 3) order by code",
        "select code from widgets where widgetid in (4, 'x') order by code",
        "select code from widgets where price between 1 and 7.25",
        "select code from widgets where price between -1 and 2",
        "select code from widgets where left(code,1) = '\\'",
        "select code from widgets where left(code,2) = 'W1'",
        "select code from widgets where widgetid=(select max(widgetid) from widgets where parentid > 0)",
        "select code from widgets where widgetid=(select max(widgetid) from widgets where parentid > 9)",
        "select 1 as one, 'a' as a from widgets",
        "select 2 as one, 'b' as a from widgets",
        "select [from] from widgets",
        "select from from widgets",
        "SELECT CODE FROM WIDGETS WHERE CODE = 'A'",
        "select code from widgets where code = 'x' 'y'",
        "select code from widgets where code = 'x'; select 1 from widgets",
        "select * from sqlite_master where name = 'x'",
        "select code from widgets where name like 'w%' and code like '%0%' order by code",
        "select code from widgets where name like 'q%' and code like '%9%' order by code",
        "select code, 'it''s' from widgets where code <> 'W' order by 1",
    };
    auto anew = [](const QString& text) {
        try {
            const auto select = MyobDriver::ParseSelect(text);
            QVariantList params;
            const QString sql = MyobDriver::EmitSelect(*select, params);
            return MyobDriver::SqlBoundSelect{sql, params, MyobDriver::TablesOf(*select)};
        } catch (const MyobDriver::ESqlSyntax& e) {
            return MyobDriver::SqlBoundSelect{"refused: " + e.Message(), {}, {}};
        }
    };
    MyobDriver::SqlShapeCache cache;
    auto cached = [&](const QString& text) {
        try {
            return cache.BindSelect(text);
        } catch (const MyobDriver::ESqlSyntax& e) {
            return MyobDriver::SqlBoundSelect{"refused: " + e.Message(), {}, {}};
        }
    };
    for (const QString& text : BothWays(statements)) {
        SCOPED_TRACE(text.toStdString());
        const auto expected = anew(text), got = cached(text);
        EXPECT_EQ(got.sql, expected.sql);
        EXPECT_EQ(Typed(got.params), Typed(expected.params));
        EXPECT_EQ(got.tables, expected.tables);
    }
}

// Inserts read through the cache of shapes give the table, columns and rows parsing each anew
// gives, and the same refusals.
TEST(SqlShapeCache, ParsesInsertsAsParsingEachAnew)
{
    const QStringList statements = {
        "insert into import_widgets (code, qty) values ('A', 1)",
        "insert into import_widgets (code, qty) values ('B', -2)",
        "insert into import_widgets (code, qty) values ('C', - 3.5)",
        "insert into import_widgets (code, qty) values ('D', +4)",
        "insert into import_widgets (code, qty) values ('E', 5)",
        "insert into import_widgets (code, qty) values ('F', '6')",
        "insert into import_widgets (code, qty) values ('G', -'7')",
        "insert into import_widgets (code, qty) values (null, 8)",
        "insert into import_widgets (code, qty) values (NULL, 9)",
        "insert into import_widgets (code, qty) values ('O''Brien', 99999999999999999999)",
        "insert into import_widgets (code, qty) values ('A', 1), ('B', 2.25)",
        "insert into import_widgets (code, qty) values ('C', 3), ('D', -4)",
        "insert into import_widgets (code, qty) values (('A', 1), ('B', 2))",
        "insert into import_widgets (code, qty) values (('C', 3), ('D', 4))",
        "insert into import_widgets (code) values ('A', 1, 'x')",
        "insert into import_widgets (code) values ('B', 2, 'y')",
        "INSERT INTO Import_Widgets (Code, Qty) VALUES ('Ä€', 1)",
        "insert into import_widgets (code, values) values ('A', 1)",
        "insert into import_widgets (code) values ('A') extra",
        "insert into import_widgets (code) values ('A'); insert into import_widgets (code) values ('B')",
    };
    auto shown = [](const MyobDriver::SqlInsert& ins) {
        QStringList out = {ins.table, ins.columns.join(",")};
        for (const QVariantList& row : ins.rows)
            out << Typed(row).join(" | ");
        return out;
    };
    MyobDriver::SqlShapeCache cache;
    auto read = [&](const QString& text, bool cached) {
        try {
            return shown(cached ? cache.ParseInsert(text) : MyobDriver::ParseInsert(text));
        } catch (const MyobDriver::ESqlSyntax& e) {
            return QStringList{"refused: " + e.Message()};
        }
    };
    for (const QString& text : BothWays(statements)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(read(text, true), read(text, false));
    }
}
