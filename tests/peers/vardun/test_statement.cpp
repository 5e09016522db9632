// Statements through Vardun_Query: result tables and cursors, inserts, updates, deletes, and
// everything outside the language subset being refused.
#include "VardunFixture.h"
#include "VardunProvider.h"
#include <QFile>
#include <sqlite3.h>

namespace vardun::test {
namespace {

// Fixture for statement tests. Its helpers read results through a second engine, or straight from
// the data file's catalogue. Checks therefore see what was committed to disk rather than what
// m_server holds in its own state.
class VardunStatements : public VardunFixture {
protected:
    // Opens a fresh TVardunEngine on the same folder and returns the query's rows as text through
    // ResultRows. The expectations show each row's columns joined by "|". Because it is a separate
    // engine, buffered or session-only data on m_server is invisible here.
    QStringList Rows(const QString& select)
    {
        TVardunEngine other;
        other.Open(m_folder);
        // The fixed clock makes date() and datetime() in the query give the same values the
        // expectations spell out, such as 2026-12-12.
        other.SetClock(FixedNow);
        return ResultRows(other.Query(select));
    }
    // The data file's own catalogue rows of a table, read past the engine (which would drop a
    // table whose file is gone on its own).
    int CatalogueRows(const char* table)
    {
        // The handles start null so the cleanup below can run whatever step failed.
        sqlite3* db = nullptr;
        const QByteArray file = (m_folder + TVardunEngine::DatabaseFileName).toUtf8();
        // -1 means the file could not be opened or queried, so it stays distinct from a real count
        // of 0.
        int rows = -1;
        sqlite3_stmt* st = nullptr;
        // && short-circuits, so the statement is prepared only on a database that opened. The file
        // is opened read-only so this check cannot change the catalogue.
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(db, "select count(*) from _vfp_tables where name = ?1", -1, &st, nullptr)
                == SQLITE_OK) {
            // SQLITE_STATIC is enough because the caller's string outlives the statement, which is
            // finalized before returning.
            sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                rows = sqlite3_column_int(st, 0);
        }
        // Finalize and close run on every path. Both are no-ops on a null handle, and
        // sqlite3_open_v2 can hand back a handle even when it fails.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
    // Builds a fieldinfo() call and returns its answer as text. For example, Info("TEMPPOST7", 2,
    // "TYPE") sends fieldinfo("TEMPPOST7",2,"TYPE").
    QString Info(const QString& table, int i, const char* what)
    {
        return m_server.Vardun_vfpfunc(QStringLiteral("fieldinfo(\"%1\",%2,\"%3\")").arg(table).arg(i).arg(what))
            .toString();
    }
};

// Checks that INTO TABLE writes a .dbf file and gives each result column a name, type, width and
// decimals. It then checks replacing the table and dropping it when its file goes.
TEST_F(VardunStatements, IntoTableIsAFileBackedTableWithCatalogueTypes)
{
    // The return value is the number of result rows, here the cust rows with type=1.
    EXPECT_EQ(m_server.Vardun_Query("select customerid, amount, posted, \"CUSTOMER\", 0, 4.50, datetime(), "
                                    "alltrim(orgname) from cust where type=1 into table TEMPPOST7"),
              3);
    // Expected widths: the literal "CUSTOMER" gives C 8, its length. The literal 4.50 gives N 4 2,
    // four characters with two decimals.
    EXPECT_TRUE(QFile::exists(m_folder + "TEMPPOST7.dbf"));
    // Column references keep their types; literals and expressions get theirs; unnamed ones are EXP_n.
    const QStringList expected = {"CUSTOMERID C 10 0", "AMOUNT N 10 2", "POSTED D 8 0", "EXP_4 C 8 0",
                                  "EXP_5 N 10 0",      "EXP_6 N 4 2",   "EXP_7 T 8 0",  "EXP_8 C 9 0"};
    EXPECT_EQ(m_server.Vardun_vfpfunc("FCount(\"TEMPPOST7\")").toLongLong(), expected.size());
    // Field numbers start at 1. Each pass builds "NAME TYPE WIDTH DECIMALS" for one column and
    // compares it with the matching entry.
    for (int i = 1; i <= expected.size(); ++i) {
        const QString got = m_server.Vardun_vfpfunc(QStringLiteral("field(%1,\"TEMPPOST7\")").arg(i)).toString() + " "
            + Info("TEMPPOST7", i, "TYPE") + " " + Info("TEMPPOST7", i, "WIDTH") + " "
            + Info("TEMPPOST7", i, "DECIMALS");
        EXPECT_EQ(got, expected[i - 1]);
    }
    // A column number past the last gives an empty name, not an error.
    EXPECT_EQ(m_server.Vardun_vfpfunc("field(99,\"TEMPPOST7\")").toString(), "");

    // A new INTO TABLE of the same name replaces it; it is refused while the table is open.
    m_server.Vardun_Net_Use("TEMPPOST7");
    // m_server has TEMPPOST7 open in a work area, so replacing it throws. The message is also left
    // in Lasterror.
    EXPECT_THROW(m_server.Vardun_Query("select * from inv into table TEMPPOST7"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "File is in use");
    m_server.Vardun_Close("TEMPPOST7");
    // Once closed, the same name in lower case replaces the table. The result is the 4 inv rows
    // with inv's 5 columns.
    EXPECT_EQ(m_server.Vardun_Query("select * from inv into table temppost7"), 4);
    EXPECT_EQ(m_server.Vardun_vfpfunc("FCount(\"TEMPPOST7\")").toLongLong(), 5);

    // Deleting its file deletes the table.
    QFile::remove(m_folder + "temppost7.dbf");
    // After the file is removed, neither opening nor querying the name works.
    EXPECT_THROW(m_server.Vardun_Net_Use("TEMPPOST7"), EVardunError);
    EXPECT_THROW(m_server.Vardun_Query("select * from TEMPPOST7"), EVardunError);
}

// Two connections on one folder: tables that one creates, replaces or loses must look the same
// from the other.
TEST_F(VardunStatements, ResultTablesMadeOnOneConnectionAreSeenOnTheOther)
{
    // A second engine on the same folder stands in for the other connection.
    TVardunEngine provider;
    provider.Open(m_folder);
    provider.Execute("select customerid from cust into table ShippingNotes");
    m_server.Vardun_Net_Use("ShippingNotes");
    // No WHERE clause, so every one of the 5 cust rows was copied.
    EXPECT_EQ(m_server.Vardun_Count("ShippingNotes"), 5);
    m_server.Vardun_Close("ShippingNotes");
    // Replaced with other columns on the provider: the server answers from the new catalogue.
    provider.Execute("select invnumber, total from inv into table ShippingNotes");
    // The server was not reopened, yet it reports the replaced column list.
    EXPECT_EQ(m_server.Vardun_vfpfunc("field(2,\"ShippingNotes\")").toString(), "TOTAL");
    // Two invoices have total above 50.
    EXPECT_EQ(m_server.Vardun_Query("select * from shippingnotes where total>50"), 2);

    // Its file deleted while the server knew the table: opening it finds the table gone, drops it
    // from the catalogue and leaves no transaction open on the server's side.
    provider.Execute("select customerid from cust into table PackingNotes");
    ASSERT_TRUE(m_server.Vardun_Net_Use("PackingNotes"));
    m_server.Vardun_Close("PackingNotes");
    // The table was closed first, so only its file disappears while the catalogue still lists it.
    QFile::remove(m_folder + "PackingNotes.dbf");
    // The failed open removes the stale entry. CatalogueRows reads past the engine to prove it: 0
    // means dropped, and -1 would mean the catalogue could not be read.
    EXPECT_THROW(m_server.Vardun_Net_Use("PackingNotes"), EVardunError);
    EXPECT_EQ(CatalogueRows("packingnotes"), 0);
    // The dropped name can be used again for a new result table.
    provider.Execute("select invnumber from inv into table PackingNotes");
    ASSERT_TRUE(m_server.Vardun_Net_Use("PackingNotes"));
    // The recreated table holds as many rows as inv, as counted by a separate engine.
    EXPECT_EQ(m_server.Vardun_Count("PackingNotes"), Rows("select * from inv").size());
    m_server.Vardun_Close("PackingNotes");

    // A result table whose file was deleted while nobody looked is gone at the next login.
    QFile::remove(m_folder + "ShippingNotes.dbf");
    // Logs in again with the fixture's credentials on the same folder. The tests below check that
    // the table whose file is gone was cleaned up.
    ASSERT_TRUE(m_server.vardun_init_ss("ADMIN", "SECRET-1", m_folder, "QM"));
    // A query with no matching rows still runs after the login.
    EXPECT_EQ(Rows("select * from cust where .f.").size(), 0);
    TVardunEngine raw;
    raw.Open(m_folder);
    // A raw engine opened after the login no longer finds the table in its catalogue.
    EXPECT_EQ(raw.FindTable("shippingnotes"), nullptr);
}

// INTO CURSOR: a session-scoped result that is not a file. It can be queried and used as an INSERT
// source, and disappears at the next login.
TEST_F(VardunStatements, IntoCursorLivesForTheSession)
{
    // The subquery is correlated: i.customerid=customerid ties each cust row to its own invoices
    // from the given date on. Exactly one customer qualifies.
    EXPECT_EQ(m_server.Vardun_Query("select customerid as custId,\"CUSTOMER\",0,4,0,datetime() from cust "
                                    "where customerid in (select i.customerid from inv i where i.customerid=customerid "
                                    "and i.invdate >= {^2026/11/15}) INTO CURSOR suppTmp"),
              1);
    EXPECT_FALSE(QFile::exists(m_folder + "suppTmp.dbf")); // a cursor is no file
    EXPECT_EQ(m_server.Vardun_Query("select * from suppTmp"), 1);
    // The unnamed literal in second position is named after its position, EXP_2.
    EXPECT_EQ(m_server.Vardun_vfpfunc("field(2,\"suppTmp\")").toString(), "EXP_2");
    // SELECT * feeds the cursor's six columns, in order, into the six listed que columns. So
    // custId goes to cparams, "CUSTOMER" to ctranstype, 0 to ncrc, 4 to npriority, 0 to rev, and
    // datetime() to tcreate.
    EXPECT_EQ(
        m_server.Vardun_Query("insert into que (cparams,ctranstype,ncrc,npriority,rev,tcreate) SELECT * FROM suppTmp "),
        1);
    // dqueued was not in the insert list and reads empty. rev keeps the given 0. tcreate is the
    // fixed clock's time.
    EXPECT_EQ(Rows("select cparams, ctranstype, dqueued, npriority, rev, tcreate from que"),
              QStringList({"ABC|CUSTOMER||4|0|2026-12-12 10:00:00"}));
    // Another session does not see it; a new login drops it.
    TVardunEngine other;
    other.Open(m_folder);
    // A separate engine is a separate session, so the cursor name is unknown there.
    EXPECT_THROW(other.Query("select * from suppTmp"), EVardunError);
    ASSERT_TRUE(m_server.vardun_init_ss("ADMIN", "SECRET-1", m_folder, "QM"));
    // After a new login on m_server, the cursor is gone.
    EXPECT_THROW(m_server.Vardun_Query("select * from suppTmp"), EVardunError);
}

// A join whose two tables share a column name: the copies get _A and _B, in the order they appear
// in the result.
TEST_F(VardunStatements, DuplicateResultNamesGetSuffixes)
{
    m_server.Vardun_Query("select * from cust join inv on cust.customerid=inv.customerid into cursor both");
    QStringList names;
    for (int i = 1; i <= 3; ++i)
        names << m_server.Vardun_vfpfunc(QStringLiteral("field(%1,\"both\")").arg(i)).toString();
    EXPECT_EQ(names, QStringList({"CUSTOMERID_A", "TYPE", "ORGNAME"}));
    // The inv copy of customerid sits further along the result and gets the _B suffix.
    EXPECT_EQ(m_server.Vardun_vfpfunc("field(11,\"both\")").toString(), "CUSTOMERID_B");
}

// INSERT in its three forms, and the messages for a bad column, a short value list and a wrong
// value type.
TEST_F(VardunStatements, InsertsPositionalNamedAndFromSelect)
{
    // Positional VALUES: date() into a date-time column means midnight; rev is given.
    EXPECT_EQ(m_server.Vardun_Query("insert into que values(\"123\",\"TIMESHEET\",date(),0,9,1,date())"), 1);
    // Positional INSERT ... SELECT whose NOT IN reads the table being filled: evaluated before inserting.
    const QString queue = "insert into que select alltrim(str(invnumber)),\"INV\",date(),0,9,1,date() from inv "
                          "where alltrim(str(invnumber)) not in (select left(cparams,200) from que "
                          "where ctranstype==PADR(\"INV\",LEN(ctranstype)))";
    // The NOT IN subquery is evaluated against que before any row goes in, so all 4 invoices are
    // queued in one run.
    EXPECT_EQ(m_server.Vardun_Query(queue), 4);
    // On the second run every invoice number is already in que, so nothing is inserted.
    EXPECT_EQ(m_server.Vardun_Query(queue), 0);
    // Named columns; a row without rev gets version 1.
    EXPECT_EQ(m_server.Vardun_Query("insert into code (type,codeid,codetext) values ('Area','N','North')"), 1);
    // The row from invoice 4 shows the INSERT ... SELECT path. str() and alltrim() make the number
    // "4", and date() in tcreate becomes midnight.
    EXPECT_EQ(
        Rows("select cparams, ctranstype, dqueued, rev, tcreate from que where cparams=\"123\" or cparams=\"4\""),
        QStringList({"123|TIMESHEET|2026-12-12|1|2026-12-12 00:00:00", "4|INV|2026-12-12|1|2026-12-12 00:00:00"}));
    EXPECT_EQ(Rows("select codeid, rev from code where type=\"Area\""), QStringList({"N|1"}));

    // The unknown column is named in upper case in the message.
    EXPECT_THROW(m_server.Vardun_Query("insert into code (type,nosuch) values ('a','b')"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "SQL: Column 'NOSUCH' is not found");
    // Two columns but one value is refused. Only the throw is checked here.
    EXPECT_THROW(m_server.Vardun_Query("insert into code (type,codeid) values ('a')"), EVardunError);
    // Text into the numeric qty column fails with a type error, not a conversion.
    EXPECT_THROW(m_server.Vardun_Query("insert into line (seq,qty) values (9,\"many\")"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Data type mismatch");
}

// UPDATE and DELETE return the number of rows they touched. Values are converted to the target
// column's type and width.
TEST_F(VardunStatements, UpdateAndDeleteCountRowsAndConvertValues)
{
    // Two type-1 customers have an empty date. Running the same statement again matches none,
    // because their date is now set.
    EXPECT_EQ(m_server.Vardun_Query("update cust set posted = Date() where type=1 and posted = {}"), 2);
    EXPECT_EQ(m_server.Vardun_Query("update cust set posted = Date() where type=1 and posted = {}"), 0);
    // Each updated row's rev went from 1 to 2.
    EXPECT_EQ(Rows("select customerid, posted, rev from cust where posted=date()"),
              QStringList({"ABC|2026-12-12|2", "LONGNAME12|2026-12-12|2"}));
    // A date-time into a D column drops the time; text is cut to the width.
    m_server.Vardun_Query("update cust set posted = datetime(), orgname = \"A name that is too long here\" "
                          "where customerid==\"XYZ\"");
    // orgname is cut to 20 characters: "A name that is too l" is exactly 20.
    EXPECT_EQ(Rows("select posted, orgname from cust where customerid==\"XYZ\""),
              QStringList({"2026-12-12|A name that is too l"}));
    // alltrim(note)="" picks rows whose note is empty or blank. Each of them gets its own
    // customerid, as AB shows.
    m_server.Vardun_Query("update cust set note=customerid where alltrim(note)=\"\"");
    EXPECT_EQ(Rows("select note from cust where customerid==\"AB\""), QStringList({"AB"}));

    // PADR to the column's width makes the exact == comparison match the padded stored value. Two
    // invoices of ABC go, leaving 3 and 4.
    EXPECT_EQ(m_server.Vardun_Query("delete from inv where customerid==PADR(\"ABC\",LEN(customerid))"), 2);
    EXPECT_EQ(Rows("select invnumber from inv"), QStringList({"3", "4"}));
}

// One statement that must be refused, with the exact message it must produce.
struct RefusedCase {
    const char* text;
    const char* message;
};

// Google Test uses this to print a case in failure output, showing only the statement text.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.text;
}

// Each entry pairs a statement outside the supported language with its expected message. Together
// they cover unknown keywords, chained statements, trailing comments, unsupported functions,
// unknown names and internal tables.
const RefusedCase kRefusedStatements[] = {
    {"drop table cust", "Command contains unrecognized phrase/keyword: drop"},
    {"select * from cust; delete from cust", "Command contains unrecognized phrase/keyword: ;"},
    {"select type from cust group by type", "Command contains unrecognized phrase/keyword: group"},
    {"select * from cust where customerid=\"A\" --", "Syntax error: the command ends too early"},
    {"select soundex(orgname) from cust", "Function SOUNDEX() is not supported"},
    {"select nosuch from cust", "SQL: Column 'NOSUCH' is not found"},
    {"select * from nosuch", "File 'nosuch.dbf' does not exist"},
    {"select * from cust where type=\"1\"", "Operator/operand type mismatch"},
    {"select * from cust where customerid=\"A", "Missing string delimiter \""},
    {"update cust set nosuch=1", "SQL: Column 'NOSUCH' is not found"},
    {"delete cust", "Command contains unrecognized phrase/keyword: cust"},
    {"select * from cust where sqlite_version()=\"x\"", "Function SQLITE_VERSION() is not supported"},
    {"select * from _vfp_users", "File '_vfp_users.dbf' does not exist"},
};

// Parameterised form of the statement fixture; each instance receives one RefusedCase.
class VardunRefusedStatements : public VardunStatements, public ::testing::WithParamInterface<RefusedCase> {};

// Refusal must throw with the exact message, leave it in Lasterror, and change no data.
TEST_P(VardunRefusedStatements, NameWhatWasNotUnderstood)
{
    try {
        m_server.Vardun_Query(QString::fromUtf8(GetParam().text));
        // FAIL() returns from the test body, so an accepted statement also skips the row check
        // below.
        FAIL() << "accepted: " << GetParam().text;
    } catch (const EVardunError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().message));
        EXPECT_EQ(m_server.Lasterror(), e.Message());
    }
    // All 5 cust rows are still there after each refusal, so none of the drop or delete cases did
    // anything.
    EXPECT_EQ(Rows("select customerid from cust").size(), 5);
}

// Creates one test per entry of kRefusedStatements.
INSTANTIATE_TEST_SUITE_P(VardunRefused, VardunRefusedStatements, ::testing::ValuesIn(kRefusedStatements));

QString Repeat(const QString& text, int n)
{
    // Thin wrapper over QString::repeated, used to build long inputs.
    return text.repeated(n);
}

// orgname is C(20): a character outside the basic plane (two UTF-16 units) counts once and is
// kept whole or dropped whole, on every road a value is written and read.
TEST_F(VardunStatements, TextIsCutToTheWidthOnWholeCharacters)
{
    // The byte string is one character that takes two UTF-16 units, as the comment above
    // describes.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString written, stored;
    };
    // Worked widths for C(20): 19 a plus the character is 20 characters and fits. Adding b makes
    // 21, so b goes. With 20 a the character itself is dropped whole. The last case, 26
    // characters, keeps only the character, and the expectation holds it without the trailing
    // spaces.
    const Case cases[] = {
        {Repeat("a", 19) + smile, Repeat("a", 19) + smile},
        {Repeat("a", 18) + smile + smile, Repeat("a", 18) + smile + smile},
        {Repeat("a", 19) + smile + "b", Repeat("a", 19) + smile},
        {Repeat("a", 20) + smile, Repeat("a", 20)},
        {smile + Repeat(" ", 25), smile},
    };
    // Each case gets fresh ids R1, I1, U1, then R2 and so on. This keeps customerid values unique
    // across cases.
    int key = 0;
    for (const Case& c : cases) {
        const std::string shown = c.written.toStdString();
        QString quoted;
        // QuoteVfp turns the text into a literal the statements can embed; the test stops if it
        // cannot.
        ASSERT_TRUE(QuoteVfp(c.written, quoted));
        const QString viaReplace = QStringLiteral("R%1").arg(++key), viaInsert = QStringLiteral("I%1").arg(key),
                      viaUpdate = QStringLiteral("U%1").arg(key);
        // First road: append, replace and commit through the work area.
        m_server.Vardun_Append("cust");
        m_server.Vardun_Replace("cust", "customerid", viaReplace);
        m_server.Vardun_Replace("cust", "orgname", c.written);
        ASSERT_TRUE(m_server.Vardun_TableUpdate("cust"));
        // Second road: INSERT with the quoted literal.
        m_server.Vardun_Query(
            QStringLiteral("insert into cust (customerid,orgname) values (\"%1\",%2)").arg(viaInsert, quoted));
        // Third road: insert the row without orgname, then set it with UPDATE.
        m_server.Vardun_Query(QStringLiteral("insert into cust (customerid) values (\"%1\")").arg(viaUpdate));
        m_server.Vardun_Query(
            QStringLiteral("update cust set orgname=%1 where customerid==\"%2\"").arg(quoted, viaUpdate));

        const QStringList expected = {viaReplace + "|" + c.stored, viaInsert + "|" + c.stored,
                                      viaUpdate + "|" + c.stored};
        // All three roads must store the same cut value. The case text is shown on failure.
        EXPECT_EQ(Rows(QStringLiteral("select customerid, orgname from cust where customerid in (\"%1\",\"%2\",\"%3\")")
                           .arg(viaReplace, viaInsert, viaUpdate)),
                  expected)
            << shown;
        // Read back padded to the width in characters, and found by the padded value.
        const QString padded = VfpPadRight(c.stored, 20);
        // Read goes through the work area, after locating the row written by INSERT.
        ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"" + viaInsert + "\""));
        EXPECT_EQ(m_server.Vardun_Read("cust", "orgname").toString(), padded) << shown;
        // getfield() finds the UPDATE row by its customerid and returns the padded value as well.
        EXPECT_EQ(
            m_server.Vardun_vfpfunc("getfield(\"cust\",\"orgname\",\"customerid\",\"" + viaUpdate + "\")").toString(),
            padded)
            << shown;
        // Comparing against PADR(...,LEN(orgname)) matches all three rows. This shows padding and
        // width count characters the same way on every road.
        EXPECT_EQ(m_server.Vardun_Query(QStringLiteral("select * from cust where orgname==PADR(%1,LEN(orgname)) "
                                                       "and customerid in (\"%2\",\"%3\",\"%4\")")
                                            .arg(quoted, viaReplace, viaInsert, viaUpdate)),
                  3)
            << shown;
    }
    // TVardunProvider reads the same folder through its own Select path.
    TVardunProvider provider;
    provider.Open(m_folder);
    const auto data = provider.Select("select orgname from cust where customerid==\"R2\"");
    ASSERT_EQ(data->RecordCount(), 1);
    // R2 holds 18 a plus two of the characters, exactly 20 characters, so no padding appears.
    EXPECT_EQ(data->FieldByName("orgname")->AsString(), Repeat("a", 18) + smile + smile);
    // PADR counts characters as well.
    EXPECT_EQ(Rows("select PADR(orgname,21) as p from cust where customerid==\"R1\""),
              QStringList({Repeat("a", 19) + smile}));
    // len() counts characters, so PADR to 21 has length 21.
    EXPECT_EQ(m_server.Vardun_Query("select * from cust where len(PADR(orgname,21))=21 and customerid==\"R1\""), 1);
}

// A user's filter can hold any text: however deep it nests, the answer is a syntax error.
TEST_F(VardunStatements, DeeplyNestedTextIsASyntaxErrorNotACrash)
{
    // Every overflow below must give this one message, whichever path the text takes.
    const QString tooDeep = QStringLiteral("Syntax error: the expression is nested too deeply");
    // Each condition nests thousands of levels in a different way. The ways are parentheses, unary
    // minus, alternating signs, not, !, long OR and + chains, nested calls, nested lists and
    // nested subqueries.
    const QString conditions[] = {
        Repeat("(", 5000) + "type=1" + Repeat(")", 5000),
        "amount=" + Repeat("-", 5000) + "1",
        "amount=" + Repeat("+-", 3000) + "amount",
        Repeat("not ", 5000) + "type=1",
        Repeat("!", 5000) + "held",
        "type=1" + Repeat(" or type=2", 5000),
        "amount=1" + Repeat("+1", 5000),
        Repeat("alltrim(", 5000) + "orgname" + Repeat(")", 5000) + "=\"x\"",
        "type in (" + Repeat("(", 3000) + "1" + Repeat(")", 3000) + ")",
        Repeat("customerid in (select customerid from cust where ", 2000) + "type=1" + Repeat(")", 2000),
    };
    // cust is opened so Vardun_Filter has a work area to act on.
    m_server.Vardun_Net_Use("cust");
    for (const QString& condition : conditions) {
        // Only the first 40 characters are printed on failure, to keep messages readable.
        const std::string shown = condition.left(40).toStdString();
        try {
            m_server.Vardun_Filter("cust", condition);
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the next condition.
            ADD_FAILURE() << "accepted: " << shown;
        } catch (const EVardunError& e) {
            EXPECT_EQ(e.Message(), tooDeep) << shown;
        }
        // The same condition inside a SELECT must fail the same way and leave the message in
        // Lasterror.
        EXPECT_THROW(m_server.Vardun_Query("select * from cust where " + condition), EVardunError) << shown;
        EXPECT_EQ(m_server.Lasterror(), tooDeep) << shown;
    }
    // 3000 chained UNIONs hit the same limit through the statement path.
    EXPECT_THROW(
        m_server.Vardun_Query("select customerid from cust" + Repeat(" union select customerid from cust", 3000)),
        EVardunError);
    EXPECT_EQ(m_server.Lasterror(), tooDeep);
    // Nested getfield() calls hit it through the vfpfunc path.
    EXPECT_THROW(m_server.Vardun_vfpfunc(Repeat("getfield(", 3000) + "1" + Repeat(")", 3000)), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), tooDeep);

    // Within the parser's bounds but beyond SQLite's: the same answer.
    const QString nested = Repeat("alltrim(", 150) + "orgname" + Repeat(")", 150) + "=\"Beta\"";
    EXPECT_THROW(m_server.Vardun_Filter("cust", nested), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), tooDeep);
    // All refused filters left cust unfiltered, so it still counts all 5 rows.
    EXPECT_EQ(m_server.Vardun_Count("cust"), 5);
    EXPECT_THROW(m_server.Vardun_Query("select * from cust where " + nested), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), tooDeep);
    // 450 additions chained after amount=1 are also refused with the same message.
    EXPECT_THROW(m_server.Vardun_Query("select * from cust where amount=1" + Repeat("+1", 450)), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), tooDeep);

    // Long but ordinary conditions still run.
    m_server.Vardun_Filter("cust", Repeat("(", 150) + "type=2" + Repeat(")", 150));
    EXPECT_EQ(m_server.Vardun_Count("cust"), 2);
    // 451 OR'd comparisons run, and only AB matches.
    m_server.Vardun_Filter("cust", "customerid==\"AB\"" + Repeat(" or customerid==\"none\"", 450));
    EXPECT_EQ(m_server.Vardun_Count("cust"), 1);
    // 51 SELECTs joined by UNION drop duplicates, leaving the 5 distinct customerids.
    EXPECT_EQ(m_server.Vardun_Query("select customerid from cust" + Repeat(" union select customerid from cust", 50)),
              5);
}

// Quote lower-cases a name and wraps it in double quotes. Anything that is not a letter or
// underscore followed by letters, digits or underscores is refused.
TEST(VardunNames, AreQuotedInLowerCaseOrRefused)
{
    const struct {
        const char* name;
        const char* quoted; // nullptr: refused
    } cases[] = {
        {"custid", "\"custid\""}, {"CustID", "\"custid\""}, {"_tmp9", "\"_tmp9\""},
        {"A", "\"a\""},           {"z_Z09", "\"z_z09\""},   {"", nullptr},
        {"9lives", nullptr},      {"cust id", nullptr},     {"cust\"id", nullptr},
        {"custid\n", nullptr},    {"cust-id", nullptr},     {"cust;drop", nullptr},
    };
    // Accepted names are compared with their quoted form; refused ones must throw.
    for (const auto& c : cases) {
        if (c.quoted)
            EXPECT_EQ(TVardunEngine::Quote(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted)) << c.name;
        else
            EXPECT_THROW(TVardunEngine::Quote(QString::fromUtf8(c.name)), EVardunError) << c.name;
    }
    // Letters outside ASCII are not names, even where they fold to ASCII.
    for (const char16_t* name : {u"caf\u00e9", u"\u212a", u"\u0130d"})
        EXPECT_THROW(TVardunEngine::Quote(QString::fromUtf16(name)), EVardunError);
}

} // namespace
} // namespace vardun::test
