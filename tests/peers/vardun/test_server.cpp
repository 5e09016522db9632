// The automation surface: login, late binding, Vardun_vfpfunc, registered operations, and
// values that cannot change what a condition does.
#include "VardunFixture.h"
#include <QFile>
#include <sqlite3.h>

namespace vardun::test {
namespace {

// Fixture subclass, which VardunVfpFunc and VardunRefusedVfpFunc also derive from.
class VardunServer : public VardunFixture {};

TEST_F(VardunServer, LoginChecksTheSaltedHash)
{
    TVardunServer s;
    // Before a login every call throws, and Lasterror holds the reason.
    EXPECT_THROW(s.Vardun_Net_Use("cust"), EVardunError); // nothing before a login
    EXPECT_EQ(s.Lasterror(), "Not logged in");
    // A wrong password and an unknown user get the same message.
    EXPECT_FALSE(s.vardun_init_ss("ADMIN", "WRONG", m_folder, "QM"));
    EXPECT_EQ(s.Lasterror(), "Invalid user name or password");
    EXPECT_FALSE(s.vardun_init_ss("NOBODY", "SECRET-1", m_folder, "QM"));
    EXPECT_EQ(s.Lasterror(), "Invalid user name or password");
    EXPECT_FALSE(s.vardun_init_ss("ADMIN", "", m_folder, "QM"));
    // Correct credentials still fail when the folder does not exist. Only a non-empty Lasterror is
    // checked.
    EXPECT_FALSE(s.vardun_init_ss("ADMIN", "SECRET-1", m_folder + "missing/", "QM"));
    EXPECT_FALSE(s.Lasterror().isEmpty());
    // The failed attempts leave s not logged in, so queries throw too.
    EXPECT_THROW(s.Vardun_Query("select * from cust"), EVardunError);
    // User and password compare without letter case: the plugin sends both upper case.
    EXPECT_TRUE(s.vardun_init_ss("admin", "secret-1", m_folder, "QM"));
    // Once logged in, the same server can open an alias.
    EXPECT_TRUE(s.Vardun_Net_Use("cust"));

    // The password itself is stored nowhere in the data folder.
    s.Engine().Close();
    // Both engines are closed, so the database and its write-ahead file are read while nothing
    // writes to them.
    m_server.Engine().Close();
    for (const QString& name : {TVardunEngine::DatabaseFileName, TVardunEngine::DatabaseFileName + "-wal"}) {
        QFile f(m_folder + name);
        // The "-wal" file may not exist. A file that cannot be opened is skipped.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("SECRET-1"));
        // Both case forms are checked, since the login ignores letter case.
        EXPECT_FALSE(bytes.contains("Secret-1"));
    }
}

// A user written into a folder by an earlier release: the standard PBKDF2-HMAC-SHA256 of the upper-case
// password, which the login must keep reading.
TEST_F(VardunServer, LoginReadsAUserStoredEarlier)
{
    // The fixture's engine is closed before a raw sqlite3 connection writes a user row into the
    // same database.
    m_server.Engine().Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_folder + TVardunEngine::DatabaseFileName).constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db,
                                "INSERT INTO _vfp_users(name, salt, iterations, hash) VALUES('KEEPER', 'c2FsdA==', "
                                "4096, 'VFZfa/jFwIUOLQpE02HxNC79xhZkhLE+NOGMD+TOJcs=')",
                                nullptr, nullptr, nullptr);
    // The handle is closed before rc is asserted, so a failed insert still closes it.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
    TVardunServer s;
    // A different password is refused for the stored user.
    EXPECT_FALSE(s.vardun_init_ss("KEEPER", "PASSWORT", m_folder, "QM"));
    // Lower-case input logs in, since the comparison ignores case. On failure the reason from
    // Lasterror is printed.
    EXPECT_TRUE(s.vardun_init_ss("keeper", "password", m_folder, "QM")) << s.Lasterror().toStdString();
}

TEST_F(VardunServer, LateBindingByNameWithOmittedAndByReferenceArguments)
{
    QVariantList open = {"inv", "i1", "invnumber"};
    // CallMethod matches names without regard to case: "VARDUN_NET_USE", "Vardun_Seek" and
    // "vardun_read" all reach their methods.
    EXPECT_TRUE(m_server.CallMethod("VARDUN_NET_USE", open).toBool());
    // The key is passed as the string "2" for the numeric invnumber order opened above.
    QVariantList seek = {QStringLiteral("2"), "i1", "invnumber"};
    EXPECT_TRUE(m_server.CallMethod("Vardun_Seek", seek).toBool());
    QVariantList read = {"i1", "customerid"};
    // The read keeps the column's padding to width 10.
    EXPECT_EQ(m_server.CallMethod("vardun_read", read).toString(), "ABC       ");
    QVariantList replace = {"i1", "total", QStringLiteral("21.5")};
    m_server.CallMethod("Vardun_Replace", replace);
    // Omitted() fills the second to fourth parameters, so true arrives as the fifth argument.
    QVariantList commit = {"i1", Omitted(), Omitted(), Omitted(), true};
    EXPECT_TRUE(m_server.CallMethod("Vardun_TableUpdate", commit).toBool());
    QVariantList query = {"select * from inv where total=21.5"};
    // The query sees the committed total of 21.5 in one row.
    EXPECT_EQ(m_server.CallMethod("Vardun_Query", query).toLongLong(), 1);
    QVariantList none;
    EXPECT_THROW(m_server.CallMethod("Vardun_Format_Disk", none), EVardunError);
    // An unknown name throws, and Lasterror names it as written.
    EXPECT_EQ(m_server.Lasterror(), "Unknown name: Vardun_Format_Disk");
    EXPECT_THROW(m_server.CallMethod("Vardun_Read", none), EVardunError);
    // LastError itself can be reached by name, and holds the arity error from the call before.
    EXPECT_EQ(m_server.CallMethod("LastError", none).toString(), "Too few arguments: Vardun_Read");
}

TEST_F(VardunServer, RegisteredOperationsAreReachedByName)
{
    // A job-entry style operation: appends to an alias and hands the new number back by reference.
    m_server.RegisterOperation("Vardun_AddLine", [](TVardunServer& s, QVariantList& args) -> QVariant {
        s.Vardun_Append("line");
        s.Vardun_Replace("line", "servcardid", args.value(1));
        // A failed commit returns false before args[0] is written.
        if (!s.Commit("line", true))
            return false;
        args[0] = s.Vardun_Read("line", "seq");
        return true;
    });
    EXPECT_TRUE(m_server.HasMethod("VARDUN_ADDLINE"));
    QVariantList args = {0, 300};
    EXPECT_TRUE(m_server.CallMethod("vardun_addline", args).toBool());
    // line holds four rows in the fixture, so the appended row's seq is 5.
    EXPECT_EQ(args[0].toLongLong(), 5);
    // The committed row is found by seq 5 and carries the servcardid 300 passed in args[1].
    EXPECT_EQ(m_server.Vardun_vfpfunc("getfield(\"line\",\"servcardid\",\"seq\",5)").toLongLong(), 300);
    m_server.RegisterOperation("Vardun_Fails",
                               [](TVardunServer& s, QVariantList&) -> QVariant { s.Raise("Invalid labour type"); });
    QVariantList none;
    EXPECT_THROW(m_server.CallMethod("Vardun_Fails", none), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Invalid labour type");
}

struct FuncCase {
    const char* expression;
    // Compared by type as well as by value in the Answers test.
    QVariant expected;
};

void PrintTo(const FuncCase& c, std::ostream* os)
{
    *os << c.expression;
}

// Not-found lookups give the column's empty value: "0042" yields ten blanks, a missing customer's
// amount yields 0.0 and the empty posted date yields a null QString.
const FuncCase kFunctions[] = {
    {"V_FIND(\"CVERSION\")", QStringLiteral("6.813")},
    {"v_find(\"defploc\")", QStringLiteral("MAIN")},
    {"v_find(\"quoteinc\")", true},
    {"V_FIND(\"NOSUCH\")", false},
    {"getfield(\"cust\",\"orgname\",\"customerid\",\"AB\")", QStringLiteral("Beta                ")},
    {"getField('cust','type','customerid','XYZ')", qint64(1)},
    {"GetField(\"cust\",\"orgname\",\"customerid\",[Q\"T])", QStringLiteral("Quote's             ")},
    {"getfield(\"inv\",\"customerid\",\"invnumber\",3)", QStringLiteral("XYZ       ")},
    {"getfield(\"inv\",\"customerid\",\"invnumber\",\"3\")", QStringLiteral("XYZ       ")}, // key converted
    {"getfield(\"inv\",\"customerid\",\"invnumber\",0042)", QStringLiteral("          ")}, // not found: empty
    {"getfield(\"cust\",\"posted\",\"customerid\",\"ABC\")", QString()},
    {"getfield(\"cust\",\"amount\",\"customerid\",\"none\")", 0.0},
    {"codedesc(\"LAB1\",\"Labour Type\")", QStringLiteral("Standard labour")},
    {"codedesc(\"LAB1\",\"Tax Codes\")", QString()},
    {"FCount(\"inv\")", qint64(5)},
    {"field(2,\"inv\")", QStringLiteral("CUSTOMERID")},
    {"fieldinfo(\"cust\",6,\"TYPE\")", QStringLiteral("N")},
    {"fieldinfo(\"cust\",6,\"WIDTH\")", qint64(10)},
    {"fieldinfo(\"cust\",6,\"DECIMALS\")", qint64(2)},
    {"fieldinfo(\"cust\",7,\"TYPE\")", QStringLiteral("M")},
    // Arguments that are not plain literals are worked out as expressions.
    {"field(2.0,\"inv\")", QStringLiteral("CUSTOMERID")},
    {"field(.NULL.,\"inv\")", QString()},
    {"getfield(\"inv\",\"customerid\",\"invnumber\",1+2)", QStringLiteral("XYZ       ")},
    {"getfield(\"inv\",\"customerid\",\"invnumber\",-(-3))", QStringLiteral("XYZ       ")},
    {"getfield(\"cust\",\"type\",\"customerid\",\"XY\"+\"Z\")", qint64(1)},
    {"getfield(\"cust\",\"type\",\"customerid\",\"\")", qint64(0)},
    {"fieldinfo(\"cust\",3+3,\"WIDTH\")", qint64(10)},
};

class VardunVfpFunc : public VardunServer, public ::testing::WithParamInterface<FuncCase> {};

TEST_P(VardunVfpFunc, Answers)
{
    const QVariant got = m_server.Vardun_vfpfunc(QString::fromUtf8(GetParam().expression));
    // The type is checked first, so a result of the wrong type cannot pass on value alone.
    EXPECT_EQ(got.typeId(), GetParam().expected.typeId()) << GetParam().expression;
    EXPECT_EQ(got, GetParam().expected) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(VardunFunctions, VardunVfpFunc, ::testing::ValuesIn(kFunctions));

struct RefusedFunc {
    const char* expression;
    const char* message;
};

void PrintTo(const RefusedFunc& c, std::ostream* os)
{
    *os << c.expression;
}

// Only a single call of an answered function is accepted. Wrapping V_FIND in + "B" is refused like
// a bare field name.
const RefusedFunc kRefusedFunctions[] = {
    {"sys(0)", "Function SYS() is not available through Vardun_vfpfunc"},
    {"upper(\"x\")", "Function UPPER() is not available through Vardun_vfpfunc"},
    {"customerid",
     "Vardun_vfpfunc answers only V_FIND, getfield, codedesc, fieldinfo, field, FCount, fillseq and tableupdate"},
    {"getField(\"inv\",\"customerid\",\"invnumber\",INV-0042)", "Variable 'INV' is not found"},
    {"getfield(\"cust\",\"nosuch\",\"customerid\",\"AB\")", "Variable 'NOSUCH' is not found"},
    {"getfield(\"nosuch\",\"a\",\"b\",1)", "File 'nosuch.dbf' does not exist"},
    {"getfield(\"inv\",\"customerid\",\"invnumber\",\"INV-1\")", "Data type mismatch"},
    {"getfield(\"cust\",\"orgname\")", "Too few arguments: GETFIELD()"},
    {"V_FIND(\"A\") + \"B\"",
     "Vardun_vfpfunc answers only V_FIND, getfield, codedesc, fieldinfo, field, FCount, fillseq and tableupdate"},
};

class VardunRefusedVfpFunc : public VardunServer, public ::testing::WithParamInterface<RefusedFunc> {};

TEST_P(VardunRefusedVfpFunc, RaisesWithMessage)
{
    try {
        m_server.Vardun_vfpfunc(QString::fromUtf8(GetParam().expression));
        // FAIL() ends the test when no exception came.
        FAIL() << "accepted: " << GetParam().expression;
    } catch (const EVardunError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().message));
        // The thrown message must also be left in Lasterror.
        EXPECT_EQ(m_server.Lasterror(), e.Message());
    }
}

INSTANTIATE_TEST_SUITE_P(VardunFunctions, VardunRefusedVfpFunc, ::testing::ValuesIn(kRefusedFunctions));

TEST_F(VardunServer, OperationsRegisteredOnceServeEveryServer)
{
    // Unlike RegisterOperation on one server, this registers for every server, including one
    // created afterwards.
    RegisterVardunOperation("Vardun_CountLines",
                            [](TVardunServer& s, QVariantList&) -> QVariant { return s.Vardun_Count("line"); });
    TVardunServer other;
    QVariantList none;
    // A registered operation still needs a login.
    EXPECT_THROW(other.CallMethod("vardun_countlines", none), EVardunError); // not logged in
    ASSERT_TRUE(other.vardun_init_ss("ADMIN", "SECRET-1", m_folder));
    // line holds four rows, and both servers see the same operation.
    EXPECT_EQ(other.CallMethod("vardun_countlines", none).toLongLong(), 4);
    EXPECT_EQ(m_server.CallMethod("VARDUN_COUNTLINES", none).toLongLong(), 4);
}

TEST_F(VardunServer, CounterAndSettingsTablesAreKeptInTheDataFolder)
{
    TVardunEngine& e = m_server.Engine();
    e.CreateTable(TVfpTable::Define("setup", "name C(20), kind C(1), text M, flag L, num N(10,0)"));
    e.Execute("insert into setup (name,kind,text) values (\"DEFLOC\",\"C\",\"STORE\")");
    // The settings source names the table and its name, kind, text, flag and num columns, so
    // v_find("defloc") returns the text "STORE".
    m_server.SetSettingsSource({"setup", "name", "kind", "text", "flag", "num"});
    // Counters are kept in sysvar, with the name in var and the value in val_n.
    e.SetCounterSource({"sysvar", "var", "val_n"});
    e.Execute("insert into sysvar (var,val_n) values (\"ORDERNO\",1000)");

    TVardunServer later;
    // A new server logging in later still uses both sources, so they are kept in the data folder.
    ASSERT_TRUE(later.vardun_init_ss("ADMIN", "SECRET-1", m_folder));
    EXPECT_EQ(later.Vardun_vfpfunc("v_find(\"defloc\")").toString(), "STORE");
    later.Vardun_Append("line");
    later.Vardun_TableUpdate("line");
    // orderno is filled from ORDERNO's value of 1000, and the stored counter moves on to 1001.
    EXPECT_EQ(VfpRTrim(later.Vardun_Read("line", "orderno").toString()), "1000");
    TVardunEngine check;
    check.Open(m_folder);
    EXPECT_EQ(ResultRows(check.Query("select val_n from sysvar where var==\"ORDERNO\"")), QStringList({"1001"}));
    // A counter the table does not hold yet starts after the highest number in use.
    EXPECT_EQ(ResultRows(check.Query("select val_n from sysvar where var==\"LINE_SEQ\"")), QStringList({"6"}));
}

TEST_F(VardunServer, GetfieldReadsCommittedRowsWithoutMovingWorkAreas)
{
    m_server.Vardun_Net_Use("cust");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"XYZ\""));
    // The replace is only buffered on the XYZ row.
    m_server.Vardun_Replace("cust", "orgname", "Pending");
    EXPECT_EQ(VfpRTrim(m_server.Vardun_vfpfunc("getfield(\"cust\",\"orgname\",\"customerid\",\"XYZ\")").toString()),
              "Gamma Ltd");
    EXPECT_EQ(VfpRTrim(m_server.Vardun_vfpfunc("getfield(\"cust\",\"orgname\",\"customerid\",\"AB\")").toString()),
              "Beta");
    // The lookup for "AB" does not move the cust work area, which still sits on XYZ with its
    // buffered change.
    EXPECT_EQ(VfpRTrim(m_server.Vardun_Read("cust", "customerid").toString()), "XYZ");
    EXPECT_EQ(VfpRTrim(m_server.Vardun_Read("cust", "orgname").toString()), "Pending");
}

TEST_F(VardunServer, FillseqNumbersTheRowsStillAtZero)
{
    // Seq 2 now holds 7. Per the test's name, the other rows still hold zero.
    m_server.Vardun_Query("update line set pdetseq=7 where seq=2");
    EXPECT_TRUE(m_server.Vardun_vfpfunc("fillseq(\"LINE\",\"PDETSEQ\",.T.)").toBool());
    TVardunEngine other;
    other.Open(m_folder);
    const QStringList rows = ResultRows(other.Query("select seq, pdetseq from line order by seq"));
    // Numbering goes on after the highest value in use, 7, and follows seq order, skipping seq 2:
    // 8, 9, 10.
    EXPECT_EQ(rows, QStringList({"1|8", "2|7", "3|9", "4|10"}));
    EXPECT_TRUE(m_server.Vardun_vfpfunc("fillseq(\"LINE\",\"PDETSEQ\",.T.)").toBool());
    // A second run finds no zero rows left and changes nothing.
    EXPECT_EQ(ResultRows(other.Query("select seq, pdetseq from line order by seq")), rows);
    // The counter goes on after the last number given.
    EXPECT_EQ(other.NextNumber("PDETSEQ", "line", "pdetseq"), 11);
}

// Values a caller puts into a condition through its quoting helper stay values.
TEST_F(VardunServer, QuotedValuesCannotChangeACondition)
{
    // Each value tries to close one of the three quote styles and add a condition of its own.
    const QString hostile[] = {
        "X\" or type=1 or customerid==\"",
        "X' or .T. or '",
        "X] or .t. or [",
        "A\") or (1=1",
    };
    m_server.Vardun_Net_Use("cust");
    for (const QString& value : hostile) {
        QString quoted;
        // Each value here lacks at least one of the three delimiters, so the helper can quote it.
        ASSERT_TRUE(QuoteVfp(value, quoted));
        const QString cond = "customerid==PADR(" + quoted + ",LEN(customerid))";
        // Quoted, the text is only compared with customerid, and no row matches.
        EXPECT_FALSE(m_server.Vardun_Locate("cust", cond)) << value.toStdString();
        m_server.Vardun_Filter("cust", "orgname==" + quoted);
        EXPECT_EQ(m_server.Vardun_Count("cust"), 0) << value.toStdString();
        m_server.Vardun_Filter("cust", "");
        EXPECT_EQ(m_server.Vardun_Query("select * from cust where orgname==" + quoted), 0);
        // The update's where clause matches nothing, so no row is changed.
        EXPECT_EQ(m_server.Vardun_Query("update cust set note=" + quoted + " where orgname==" + quoted), 0);
    }
    // Stored as a value, the same text is found exactly and only itself.
    m_server.Vardun_Append("cust");
    m_server.Vardun_Replace("cust", "customerid", "EVIL");
    // The first value is stored in note as plain data and committed.
    m_server.Vardun_Replace("cust", "note", hostile[0]);
    m_server.Vardun_TableUpdate("cust");
    QString quoted;
    ASSERT_TRUE(QuoteVfp(hostile[0], quoted));
    m_server.Vardun_Filter("cust", "note==" + quoted);
    // Filtering on the quoted value finds exactly the one stored row.
    EXPECT_EQ(m_server.Vardun_Count("cust"), 1);
    // A value holding every delimiter cannot be quoted: the helper refuses it.
    EXPECT_FALSE(QuoteVfp("a\"b'c]d", quoted));
}

TEST_F(VardunServer, BadConditionsAreRefusedWithTheirMessage)
{
    m_server.Vardun_Net_Use("cust");
    // An unknown name is refused, with the name in upper case in the message.
    EXPECT_THROW(m_server.Vardun_Locate("cust", "nosuch=1"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Variable 'NOSUCH' is not found");
    EXPECT_THROW(m_server.Vardun_Filter("cust", "type=1 and"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Syntax error: the command ends too early");
    // A character expression is refused as a condition.
    EXPECT_THROW(m_server.Vardun_Locate("cust", "orgname"), EVardunError); // not a logical condition
    EXPECT_THROW(m_server.Vardun_Filter("cust", "type=1; drop"), EVardunError);
    // All five rows count, so none of the refused filters was left in place.
    EXPECT_EQ(m_server.Vardun_Count("cust"), 5); // a refused filter leaves none behind
}

} // namespace
} // namespace vardun::test
