// One connection per company file: a second connection, from this process or another, is
// refused with 20002 until the first closes, ends or dies.
#include "Fixture.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sqlite3.h>

using namespace fixture;

namespace {

QString ReadLine(QProcess& p)
{
    while (!p.canReadLine() && p.state() == QProcess::Running)
        if (!p.waitForReadyRead(30000))
            break;
    return QString::fromLocal8Bit(p.readLine()).trimmed();
}

void ExpectInUse(const QString& connectionString)
{
    Ado::Connection c;
    try {
        c.Open(connectionString);
        ADD_FAILURE() << "opened";
    } catch (const Ado::EOleException& e) {
        EXPECT_EQ(e.NativeError(), 20002);
        ASSERT_EQ(c.Errors().Count(), 1);
        EXPECT_TRUE(c.Errors().Item(0).Description.startsWith("Company file is in use"))
            << c.Errors().Item(0).Description.toStdString();
    }
    EXPECT_EQ(c.State(), Ado::adStateClosed);
}

} // namespace

TEST_F(Company, ASecondConnectionInThisProcessWaitsForTheFirstToClose)
{
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.myo")));
    auto first = Open();
    QString viaLink = ConnectionString();
    viaLink.replace(path, dir.filePath("link.myo"));
    QString dotted = ConnectionString();
    dotted.replace(path, dir.path() + "/./" + QFileInfo(path).fileName());
    QString readOnly = ConnectionString();
    readOnly.replace("ACCESS_TYPE=READ_WRITE", "ACCESS_TYPE=READ_ONLY");
    for (const QString& cs : {ConnectionString(), ConnectionString("MYONZ0901"), viaLink, dotted, readOnly}) {
        SCOPED_TRACE(cs.toStdString());
        ExpectInUse(cs);
    }
    // The refusals took nothing from the first connection.
    first->BeginTrans();
    first->Execute("insert into import_widgets (code) values ('L1')");
    first->CommitTrans();
    EXPECT_EQ(Rows(*first, "select code from widgets where code = 'L1'"), QStringList({"L1"}));

    // Another company file is not held by it.
    const QString other = dir.filePath("other.myo");
    CreateCompanyFile(other, MakeSchema(), DataFileInfo{"Other", "AUS", "TW-1"});
    QString otherCs = ConnectionString();
    otherCs.replace(path, other);
    EXPECT_NO_THROW(Open(otherCs));

    first->Close();
    // Closed, the file opens again, twice over with one object.
    Ado::Connection again;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_THROW(again.Open(viaLink));
        EXPECT_EQ(Rows(again, "select count(*) from widgets"), QStringList({"7"}));
        again.Close();
    }
    // Destroyed while open, and refused at login: neither keeps the file.
    Open().reset();
    QString wrongPwd = ConnectionString();
    wrongPwd.replace("UID=Administrator; PWD=;", "UID=Clerk; PWD=wrong;");
    EXPECT_THROW(Open(wrongPwd), Ado::EOleException);
    EXPECT_NO_THROW(Open());
}

TEST_F(Company, AnotherProcessHoldingTheFileRefusesThisOne)
{
    QProcess holder;
    holder.start(TW_COMPANY_HOLDER, {ConnectionString()});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EQ(ReadLine(holder), "open");
    ExpectInUse(ConnectionString());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    Ado::Connection c;
    ASSERT_NO_THROW(c.Open(ConnectionString()));

    // Held here, the file is refused to the other process.
    QProcess second;
    second.start(TW_COMPANY_HOLDER, {ConnectionString()});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_EQ(ReadLine(second), "refused 20002");
    ASSERT_TRUE(second.waitForFinished(30000));
    c.Close();

    // A holder that dies without closing leaves the file free.
    QProcess crashing;
    crashing.start(TW_COMPANY_HOLDER, {ConnectionString()});
    ASSERT_TRUE(crashing.waitForStarted());
    ASSERT_EQ(ReadLine(crashing), "open");
    crashing.kill();
    ASSERT_TRUE(crashing.waitForFinished(30000));
    EXPECT_NO_THROW(c.Open(ConnectionString()));
}

// The connection keeps the file's own lock too: a program going round the driver can neither read
// what is being written nor write, until the connection closes.
TEST_F(Company, TheFileStaysTheConnectionsOwnUntilItCloses)
{
    auto behind = [this](const char* sql) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    };
    auto first = Open();
    first->BeginTrans();
    first->Execute("insert into import_widgets (code) values ('L2')");
    first->CommitTrans();
    EXPECT_EQ(behind("insert into widgets (code) values ('X')"), SQLITE_BUSY);
    EXPECT_EQ(behind("select count(*) from widgets"), SQLITE_BUSY);
    EXPECT_EQ(Rows(*first, "select code from widgets where code in ('L2', 'X')"), QStringList({"L2"}));
    first->Close();
    EXPECT_EQ(behind("select count(*) from widgets"), SQLITE_OK);
}
