// The unixODBC road, tested with Debian's SQLite ODBC driver.
#include "Ado.h"
#include "SqliteDb.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The driver by its library path, else by a name odbcinst.ini registers; empty when absent.
QString SqliteOdbcDriver()
{
    const QDir lib("/usr/lib");
    for (const QString& arch : lib.entryList({"*-linux-gnu"}, QDir::Dirs)) {
        const QString candidate = lib.filePath(arch + "/odbc/libsqlite3odbc.so");
        if (QFile::exists(candidate))
            return candidate;
    }
    for (const QString name : {"SQLite3", "SQLite3 ODBC Driver"}) {
        QTemporaryDir dir;
        Ado::Connection probe;
        try {
            probe.Open(QString("Driver={%1}; Database=%2;").arg(name, dir.filePath("probe.db")));
            return name;
        } catch (const Ado::EOleException&) {
        }
    }
    return QString();
}

class OdbcRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = SqliteOdbcDriver();
        if (driver.isEmpty())
            GTEST_SKIP() << "Debian's SQLite ODBC driver (libsqliteodbc) is not installed";
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("ledger.db");
        MyobDriver::SqliteDb db(file, MyobDriver::SqliteDb::CreateNew);
        db.Exec("create table things (id integer primary key, name varchar(20), price double, added date)");
        db.Exec("insert into things values (1, 'Bolt', 1.25, '2024-03-03')");
        db.Exec("insert into things values (2, 'Nut', null, null)");
    }

    QString ConnectionString(bool manualCommit = true) const
    {
        return QString("Driver={%1}; Database=%2; UID=Administrator; PWD=hunter2; SQL_ATTR_AUTOCOMMIT=%3;")
            .arg(driver, file, manualCommit ? "0" : "1");
    }

    std::unique_ptr<Ado::Connection> Open(bool manualCommit = true)
    {
        auto c = std::make_unique<Ado::Connection>();
        c->Open(ConnectionString(manualCommit));
        return c;
    }

    static QStringList Names(Ado::Connection& c)
    {
        Ado::Recordset rs;
        rs.Open("select name from things order by id", &c, 0);
        QStringList out;
        if (!(rs.Bof() && rs.Eof()))
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                out << rs.Fields().Item(0).Value().toString();
        rs.Close();
        return out;
    }

    QString driver;
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(OdbcRoad, ReadsRowsWithTypedFields)
{
    auto c = Open();
    EXPECT_FALSE(c->ConnectionString().contains("hunter2"));
    Ado::Recordset rs;
    rs.Open("select * from things order by id", c.get(), 0);
    ASSERT_EQ(rs.Fields().Count(), 4);
    EXPECT_EQ(rs.Fields().Item(0).Name(), "id");
    EXPECT_EQ(rs.Fields().Item(1).Type(), Ado::adVarChar);
    EXPECT_EQ(rs.Fields().Item(1).DefinedSize(), 20);
    EXPECT_EQ(rs.Fields().Item(2).Type(), Ado::adDouble);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields().Item("ID").Value().toLongLong(), 1);
    EXPECT_EQ(rs.Fields().Item("name").Value().toString(), "Bolt");
    EXPECT_DOUBLE_EQ(rs.Fields().Item("price").Value().toDouble(), 1.25);
    EXPECT_EQ(rs.Fields().Item("added").Value().toDate(), QDate(2024, 3, 3));
    rs.MoveNext();
    EXPECT_TRUE(rs.Fields().Item("price").Value().isNull());
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    rs.Close();

    rs.Open("select * from things where 0=1", c.get());
    EXPECT_TRUE(rs.Bof() && rs.Eof());
    EXPECT_EQ(rs.Fields().Count(), 4);
}

TEST_F(OdbcRoad, TransactionsCommitAndRollBack)
{
    auto writer = Open();
    auto reader = Open(false);
    writer->BeginTrans();
    writer->Execute("insert into things (id, name) values (3, 'Washer')");
    EXPECT_EQ(Names(*reader), QStringList({"Bolt", "Nut"}));
    writer->RollbackTrans();
    EXPECT_EQ(Names(*writer), QStringList({"Bolt", "Nut"}));

    writer->BeginTrans();
    writer->Execute("insert into things (id, name) values (4, 'Screw')");
    EXPECT_THROW(writer->BeginTrans(), Ado::EOleException);
    EXPECT_EQ(writer->Errors().Item(0).NativeError, 20006);
    writer->CommitTrans();
    EXPECT_EQ(Names(*reader), QStringList({"Bolt", "Nut", "Screw"}));

    // Manual commit keeps a statement outside BeginTrans until CommitTrans; closing drops it.
    writer->Execute("insert into things (id, name) values (5, 'Pin')");
    writer->Close();
    EXPECT_EQ(Names(*reader), QStringList({"Bolt", "Nut", "Screw"}));

    // With autocommit on, a commit without BeginTrans is a state error.
    EXPECT_THROW(reader->CommitTrans(), Ado::EOleException);
    EXPECT_EQ(reader->Errors().Item(0).NativeError, 20007);
    reader->Execute("insert into things (id, name) values (6, 'Rivet')");
    EXPECT_EQ(Names(*Open()), QStringList({"Bolt", "Nut", "Screw", "Rivet"}));
}

TEST_F(OdbcRoad, DiagnosticsFillErrors)
{
    auto c = Open();
    try {
        c->Execute("select * from no_such_table");
        FAIL() << "accepted";
    } catch (const Ado::EOleException& e) {
        ASSERT_GE(c->Errors().Count(), 1);
        EXPECT_TRUE(c->Errors().Item(0).Description.contains("no_such_table")) << e.Message().toStdString();
        EXPECT_FALSE(c->Errors().Item(0).SQLState.isEmpty());
        EXPECT_EQ(e.Message(), c->Errors().Item(0).Description);
    }
    // The next good operation starts a fresh list.
    c->BeginTrans();
    EXPECT_EQ(c->Errors().Count(), 0);
}

TEST_F(OdbcRoad, UnknownDriverFailsWithTheDataSourceMessage)
{
    Ado::Connection c;
    try {
        c.Open("Driver={NO SUCH DRIVER 42}; DATABASE=/tmp/x.myo; UID=Administrator; PWD=hunter2; KEY=ABC;");
        FAIL() << "opened";
    } catch (const Ado::EOleException& e) {
        EXPECT_TRUE(e.Message().toUpper().contains("DATA SOURCE NAME NOT FOUND AND NO DEFAULT DRIVER SPECIFIED"))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("hunter2"));
    }
    EXPECT_GE(c.Errors().Count(), 1);
    EXPECT_EQ(c.State(), Ado::adStateClosed);
}

TEST_F(OdbcRoad, RegisteredDriverNameConnectsInAnyLetterCase)
{
    Ado::Connection c;
    try {
        c.Open(QString("DRIVER={sqlite3}; Database=%1;").arg(file));
    } catch (const Ado::EOleException& e) {
        if (e.Entries().first().SQLState == "IM002")
            GTEST_SKIP() << "odbcinst.ini registers no driver named SQLite3";
        throw;
    }
    EXPECT_EQ(Names(c), QStringList({"Bolt", "Nut"}));
}
