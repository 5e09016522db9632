// The program tarnwell (Vardun to MYOB) run with /PROCESS on a copy of the demo Vardun data and a
// demo MYOB company file, its conduits narrowed to cost of goods sold: the unposted part lines become
// MYOB journals and are stamped posted in Vardun.
#include "CompanyDemo.h"
#include "TestSupport.h"
#include "VardunProvider.h"
#include "VersionResourceWriter.h"
#include "vardun_fixture.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace vardun_test;

namespace {

// Parent folders are made first, because opening a file in a missing folder fails; an existing
// file is truncated. A failed open fails the test but returns only from this helper, so the caller
// carries on.
void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

TEST(VardunCOGSToMYOB, PartLinesBecomeJournalsOnceAndAreStamped)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    const QString program = app + "tarnwell";
    // The program is copied into the temporary folder, which is also its working directory below,
    // so the ini files written next sit beside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_TARNWELL_PROGRAM), program));
    ShipFiles(app);
    const QString data = app + "vardun-data/";
    CopyDemo(data);
    const QString company = app + "company.myo";
    MyobDriver::CreateDemoCompany(company, "AUS");
    WriteMyobProgramFile(app + "myobp.exe", "19.0.1.0", "19.0 Australia");
    // The password is stored as "<ENC>" followed by the Base64 of kPassword's Latin-1 bytes.
    WriteText(app + "Vardun.ini",
              QStringLiteral("[General]\r\nPath=%1\r\nUserName=admin\r\nPassword=<ENC>%2\r\n")
                  .arg(data, QString::fromLatin1(kPassword.toLatin1().toBase64())));
    WriteText(app + "MYOB.ini",
              QStringLiteral("[General]\r\nDataFile=%1\r\nApplication=%2\r\nUserName=Administrator\r\n"
                             "UseCardID=1\r\nPostingDelay=0\r\nSleepCount=0\r\n")
                  .arg(company, app + "myobp.exe"));
    // Every conduit the factory knows is listed, and only "Cost of Goods Sold" is switched on, so
    // the run touches no other conduit.
    QString conduits = "[Conduits]\r\n";
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i)
        conduits += factory.GetName(i) + (factory.GetName(i) == "Cost of Goods Sold" ? "=1\r\n" : "=0\r\n");
    WriteText(app + "demo/tarnwell.ini", conduits);

    // The offscreen platform lets the Qt program start without a display. Returns the exit code,
    // or -1 after killing a run that has not finished within 120 seconds.
    auto run = [&] {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(app);
        process.start(program, {"/PROCESS", "/PROFILE=demo"});
        if (!process.waitForFinished(120000)) {
            process.kill();
            return -1;
        }
        return process.exitCode();
    };
    // Used only to explain failed assertions: the run's log text, or an empty string if the log
    // cannot be opened.
    auto log = [&] {
        QFile file(app + "tarnwell.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).toStdString() : std::string();
    };
    // One row per journal line, in journal order and then line order, read as
    // number|memo|account|debit|credit, as the expected strings below show.
    const QString journals = "select j.JournalNumber, j.Memo, a.AccountNumber, l.DebitAmount, l.CreditAmount "
                             "from GeneralJournals j join JournalLines l on l.JournalID=j.JournalID "
                             "join Accounts a on a.AccountID=l.AccountID order by j.JournalID, l.LineNumber";
    // The company may already hold journals, so new rows are found after this count of old ones.
    const QStringList before = SqliteRows(company, journals);
    vardun::TVardunProvider vardun;
    // Opens the Vardun data afresh for each count and closes it after, so a count taken after a
    // run reads what the program wrote.
    auto unposted = [&] {
        vardun.Open(data);
        std::unique_ptr<TMemData> rows = vardun.Select("select seq from sevdetl where posted={} and quote#.T.");
        const int count = rows->RecordCount();
        vardun.Close();
        return count;
    };
    ASSERT_EQ(unposted(), 40); // one part line per demo invoice

    ASSERT_EQ(run(), 0) << log();
    const QStringList after = SqliteRows(company, journals);
    // 80 new journal lines come from 40 part lines, each making an inventory credit and a
    // cost-of-sales debit.
    ASSERT_EQ(after.size(), before.size() + 80) << log();
    // Two P100 at cost 6 each: inventory credited, cost of sales debited, per part line; job 1's
    // four part lines come first, each its own journal under the job's number.
    const QString credit = "C0000001|2.00 x Pipe fitting|1-1300|0|12",
                  debit = "C0000001|2.00 x Pipe fitting|5-1000|12|0";
    // Each part line is two P100 at cost 6, giving 12 on both lines.
    EXPECT_EQ(after.mid(before.size(), 8), (QStringList{credit, debit, credit, debit, credit, debit, credit, debit}));
    EXPECT_EQ(after.mid(before.size() + 8, 2),
              (QStringList{"C0000002|2.00 x Pipe fitting|1-1300|0|12", "C0000002|2.00 x Pipe fitting|5-1000|12|0"}));
    EXPECT_EQ(unposted(), 0);
    // ActLog holds one successful row per part line, all under this conduit.
    EXPECT_EQ(
        SqliteRows(app + "demo/Tarnwell.db", "SELECT Conduit, Success, COUNT(*) FROM ActLog GROUP BY Conduit, Success"),
        QStringList{"Cost of Goods Sold|1|40"});

    // The second run finds nothing unposted: the company's journals stay as they were and ActLog
    // stays at 40 rows.
    ASSERT_EQ(run(), 0) << log();
    EXPECT_EQ(SqliteRows(company, journals), after);
    EXPECT_EQ(SqliteRows(app + "demo/Tarnwell.db", "SELECT COUNT(*) FROM ActLog"), QStringList{"40"});
}

} // namespace
