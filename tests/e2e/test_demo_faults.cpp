// The real program run with /PROCESS on the demo of scripts/demo-setup where Vardun holds what its
// columns should not (an amount beyond any number, text as a date), lacks a column the plugin
// reads, or a run stops between MYOB's purchase and Vardun's stamp while supplier invoices go
// unchecked: a value that cannot be posted as it is fails its record and nothing of that record
// reaches MYOB, a column that cannot be read fails its conduit while the others run, and a supplier
// invoice is never written twice. Each failure ends the run with exit code 5.
#include "TestSupport.h"
#include "VardunEngine.h"
#include "VardunProvider.h"
#include "demo_folder.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class DemoFaults : public DemoRunTest {
protected:
    void MakeDemo(bool fresh) { MakeDemoFolder(m_app, m_data, fresh); }

    // Raw SQL on Vardun's file, as a hand-edited or damaged data folder holds it.
    void Damage(const QString& sql) const
    {
        vardun::TVardunEngine engine;
        engine.Open(m_data + "vardun/");
        engine.Run(sql);
    }

    void WriteFile(const QString& path, const QString& text) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
};

// Invoices whose total is 1e300, inf, -inf or 1e16, or whose date is the text "yesterday", each fail
// with the field and the value named; none of them reaches MYOB or is stamped posted, run after
// run. A total of 1e13 is posted to the cent, and everything else is posted.
TEST_F(DemoFaults, AnAmountOutOfRangeOrADateThatIsNoneFailsItsInvoiceAndNothingOfItIsSent)
{
    Damage("update invoices set total=1e300 where invnumber=102");
    Damage("update invoices set total='inf' where invnumber=103");
    Damage("update invoices set total='-inf' where invnumber=105");
    Damage("update invoices set invdate='yesterday' where invnumber=106");
    Damage("update invoices set total=1e13 where invnumber=108");
    Damage("update invoices set total=1e16 where invnumber=109");
    const QString cent = "more than MYOB holds to the cent (90071992547409.92 at most); nothing was written";
    const QStringList failed = {
        "Invoice 102 to Smith, Jo|-1 : IncTotal is 1e+300, " + cent,
        "Invoice 103 to Acme Plumbing Pty Ltd|invoices.total holds \"inf\", which is not a number",
        "Invoice 105 to O'Brien's Hardware|invoices.total holds \"-inf\", which is not a number",
        "Invoice 106 to Smith, Jo|invoices.invdate holds \"yesterday\", which is not a date",
        "Invoice 109 to Acme Plumbing Pty Ltd|-1 : IncTotal is 10000000000000016, " + cent,
    };
    const QStringList unposted = {"102", "103", "105", "106", "109"};

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult result = Run();
        ASSERT_EQ(result.exitCode, 5) << result.stdErr.toStdString() << LastLog().join('\n').toStdString();
        // Each named with its reason, then where the session history and the log file keep them.
        QStringList lines = result.stdErr.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 8) << result.stdErr.toStdString();
        EXPECT_EQ(lines.takeLast(), "tarnwell: 5 records failed to post (exit code 5)");
        EXPECT_EQ(lines.takeLast(), "Log file: " + m_app + "tarnwell.log");
        EXPECT_TRUE(lines.takeLast().startsWith(QString("Session history: session %1 (").arg(run)));
        QStringList named;
        for (const QString& record : failed)
            named << "Invoice : Failed to post " + QString(record).replace('|', " : ");
        lines.sort();
        EXPECT_EQ(lines, named);
        EXPECT_EQ(Store("select trim(Name), Message from ActLog where Conduit='Invoice' and Success=0 and Session="
                        "(select max(ID) from ActSess) order by Name"),
                  failed);
        EXPECT_TRUE(LastLog().contains("Invoice : Failed to post " + QString(failed[3]).replace('|', " : ")))
            << LastLog().join('\n').toStdString();
        // Nothing of them in MYOB, none stamped in Vardun.
        EXPECT_EQ(Myob("select count(*) from Sales where InvoiceNumber in "
                       "('00000102','00000103','00000105','00000106','00000109')"),
                  QStringList{"0"});
        EXPECT_EQ(Vardun("select invnumber from invoices where posted={} and held#.T. order by invnumber"), unposted);
        EXPECT_EQ(Myob("select count(*) from Sales where SaleID > 5"), QStringList{"26"});
    }
    // 1e13 with 16.75 of tax, to the cent.
    EXPECT_EQ(Myob("select cast(round((TotalLines + TotalTax) * 100) as integer) from Sales where "
                   "InvoiceNumber='00000108'"),
              QStringList{"1000000000001675"});
}

// Text where Vardun keeps a number (an invoice's total or tax, a line's total, a paid amount, a
// supplier invoice's total) fails its record, named with the table, the column and the value: no
// sale, payment or purchase of it reaches MYOB, with or without a rounding line, and Vardun does not
// stamp it, run after run. Everything else is posted.
TEST_F(DemoFaults, TextWhereVardunKeepsANumberFailsItsRecordAndNothingOfItIsSent)
{
    Damage("update invoices set total='abc' where invnumber=101");
    Damage("update invoices set taxamt='abc' where invnumber=102");
    Damage("update sevdetl set total='abc' where invnumber=103");
    Damage("update cash set paidamt='abc' where payseq='1'");
    Damage("update suppinv set sinvtotal='abc' where sinvno='B1001'");
    const QString abc = " holds \"abc\", which is not a number";
    const QStringList failed = {
        "CHEQUE Payment for Invoice 101|cash.paidamt" + abc,
        "Invoice 101 to Acme Plumbing Pty Ltd|invoices.total" + abc,
        "Invoice 102 to Smith, Jo|invoices.taxamt" + abc,
        "Invoice 103 to Acme Plumbing Pty Ltd|sevdetl.total" + abc,
        "Invoice B1001 from Pipe Supplies Ltd (PO 1001)|suppinv.sinvtotal" + abc,
    };
    const QStringList sales = Myob("select count(*) from Sales");
    const QStringList payments = Myob("select count(*) from CustomerPayments");
    const QStringList purchases = Myob("select count(*) from Purchases");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult result = Run();
        ASSERT_EQ(result.exitCode, 5) << result.stdErr.toStdString() << LastLog().join('\n').toStdString();
        EXPECT_EQ(Store("select trim(Name), Message from ActLog where Success=0 and Session="
                        "(select max(ID) from ActSess) order by trim(Name)"),
                  failed);
        // No amount made up from what was read.
        EXPECT_EQ(Store("select distinct Value from ActLog where Success=0"), QStringList{"0"});
        EXPECT_EQ(Myob("select count(*) from Sales where InvoiceNumber in ('00000101','00000102','00000103')"),
                  QStringList{"0"});
        EXPECT_EQ(Myob("select count(*) from Purchases where SupplierInvoiceNumber='B1001'"), QStringList{"0"});
        EXPECT_EQ(Vardun("select invnumber from invoices where posted={} and held#.T. order by invnumber"),
                  (QStringList{"101", "102", "103"}));
        EXPECT_EQ(Vardun("select distinct payseq from cash where posted={}"), QStringList{"1"});
        EXPECT_EQ(Vardun("select sinvno from suppinv where sinvposted={}"), QStringList{"B1001"});
        // The others: 28 sales, 3 payments and 1 purchase more than the company file began with.
        EXPECT_EQ(Myob("select count(*) from Sales").value(0).toInt(), sales.value(0).toInt() + 28);
        EXPECT_EQ(Myob("select count(*) from CustomerPayments").value(0).toInt(), payments.value(0).toInt() + 3);
        EXPECT_EQ(Myob("select count(*) from Purchases").value(0).toInt(), purchases.value(0).toInt() + 1);
    }
}

// cash.paidamt dropped: the receipts cannot be read, so the Receipt conduit stops on an error that
// names the table and the column, with none of its batches posted or stamped; the other conduits
// post. Held back by a LoadItem script instead, a batch is counted as held, not as a failure.
TEST_F(DemoFaults, AColumnVardunNoLongerHasStopsItsConduitWhileAScriptsHoldIsNoFailure)
{
    const QStringList payments = Myob("select count(*) from CustomerPayments");
    const QString stopped = "Receipt stopped on an error (Receipt [1] cannot be read from Vardun : Unable to open "
                            "table [cash] : no such column: cash.paidamt)";
    {
        SCOPED_TRACE("without cash.paidamt");
        Damage("alter table cash drop column paidamt");
        const RunResult result = Run();
        ASSERT_EQ(result.exitCode, 5) << result.stdErr.toStdString() << LastLog().join('\n').toStdString();
        const QStringList lines = result.stdErr.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << result.stdErr.toStdString();
        EXPECT_TRUE(lines[0].startsWith("Session history: session 1 (")) << lines[0].toStdString();
        EXPECT_EQ(lines[1], "Log file: " + m_app + "tarnwell.log");
        EXPECT_EQ(lines[2], "tarnwell: " + stopped + " (exit code 5)");
        EXPECT_TRUE(LastLog()
                        .filter(QRegularExpression("^Receipt : 0 posted, 0 failed, 0 skipped, stopped on an "
                                                   "error : Receipt \\[1\\] .*cash\\.paidamt"))
                        .size()
                    == 1)
            << LastLog().join('\n').toStdString();
        EXPECT_EQ(Myob("select count(*) from CustomerPayments"), payments);
        EXPECT_EQ(Vardun("select payseq from cash where posted={}").size(), 4);
        EXPECT_EQ(Store("select count(*) from ActLog where Conduit='Receipt'"), QStringList{"0"});
        // The others ran.
        EXPECT_EQ(Myob("select count(*) from Sales where SaleID > 5"), QStringList{"31"});
        EXPECT_EQ(Vardun("select invnumber from invoices where posted={} and held#.T."), QStringList());
    }
    {
        SCOPED_TRACE("a batch held back by a script");
        MakeDemo(true);
        // JScript, whatever the program's default language.
        QFile settings(m_app + "demo/tarnwell.ini");
        ASSERT_TRUE(settings.open(QIODevice::Append));
        settings.write("[Scripts]\r\nLanguage=2\r\n");
        settings.close();
        WriteFile(m_app + "tarnwell.fsx",
                  "<SCRIPT><Vardun_Receipt_LoadItem>function Vardun_Receipt_LoadItem(Account, Conduit, Item, Accept) "
                  "{ if (Item.BatchID == '1') Accept.value = false; }</Vardun_Receipt_LoadItem></SCRIPT>");
        const RunResult result = Run();
        ASSERT_EQ(result.exitCode, 0) << result.stdErr.toStdString() << LastLog().join('\n').toStdString();
        EXPECT_EQ(result.stdErr, "");
        EXPECT_TRUE(LastLog().contains("Receipt : 3 posted, 0 failed, 0 skipped, 1 held by script"))
            << LastLog().join('\n').toStdString();
        EXPECT_EQ(Vardun("select payseq from cash where posted={}"), QStringList{"1"});
    }
}

// A supplier invoice whose date is text fails named by its supplier and order, in the log and the
// session log, and the other supplier invoice is posted.
TEST_F(DemoFaults, ASupplierInvoiceWithADateThatIsNoneFailsNamedByItsSupplier)
{
    Damage("update suppinv set sinvdate='soon' where sinvno='B1001'");
    const RunResult result = Run();
    ASSERT_EQ(result.exitCode, 5) << result.stdErr.toStdString() << LastLog().join('\n').toStdString();
    const QString named = "Invoice B1001 from Pipe Supplies Ltd (PO 1001)";
    const QString reason = "suppinv.sinvdate holds \"soon\", which is not a date";
    EXPECT_TRUE(LastLog().contains("Supplier Invoices : Failed to post " + named + " : " + reason))
        << LastLog().join('\n').toStdString();
    EXPECT_EQ(Store("select Name, Message from ActLog where Conduit='Supplier Invoices' and Success=0"),
              QStringList{named + "|" + reason});
    EXPECT_EQ(Vardun("select sinvno from suppinv where sinvposted={}"), QStringList{"B1001"});
}

// A Vardun data folder the program may read but not write is named, with its reason, on standard
// error and in the log; nothing is run and Vardun's file is left as it was. The super-user may write
// anywhere, so the program then runs as nobody.
TEST_F(DemoFaults, AVardunDataFolderThatCannotBeWrittenIsNamed)
{
    QFile ini(m_app + "Vardun.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    static const QRegularExpression pathLine("^Path=(.*)$", QRegularExpression::MultilineOption);
    const QString path = pathLine.match(QString::fromUtf8(ini.readAll()).remove('\r')).captured(1);
    ini.close();
    ASSERT_TRUE(QFileInfo(path + "vardun.db").isFile()) << path.toStdString();
    // Everything else open to the one who runs it.
    QProcess open;
    open.start("chmod", {"-R", "a+rwX", m_dir.path()});
    ASSERT_TRUE(open.waitForFinished());
    ASSERT_EQ(open.exitCode(), 0);
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(path, readable));
    QFile data(path + "vardun.db");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray before = data.readAll();
    data.close();

    constexpr int noOtherUser = 77;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_app);
    if (::geteuid() == 0)
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(noOtherUser);
        });
    m_logSize = QFileInfo(m_app + "tarnwell.log").size();
    process.start(m_app + "tarnwell", {"/PROCESS", "/PROFILE=demo"});
    const bool finished = process.waitForFinished(120000);
    QFile::setPermissions(path, readable | QFileDevice::WriteOwner);
    ASSERT_TRUE(finished);
    if (process.exitCode() == noOtherUser)
        GTEST_SKIP() << "the program cannot be run as another user here";
    const QString cause = "Cannot write to the Vardun data folder [" + path + "] (Permission denied)";
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              "tarnwell: Vardun is not connected (-1 : " + cause + "); no cycle was run (exit code 2)\n");
    const QStringList log = LastLog();
    EXPECT_TRUE(log.contains("- " + cause)) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("Vardun.DLL cannot be found"), QStringList());
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(data.readAll() == before);
}

// With [Bills] CheckInvoice off, a run stopped after MYOB kept the first supplier invoice's purchase
// and before Vardun stamped it: the next run finds the purchase by the note the post left and
// completes the bill without writing it again.
TEST_F(DemoFaults, ASupplierInvoiceStoppedBetweenMyobAndVardunIsFoundUncheckedNeverWrittenTwice)
{
    auto uncheck = [&] {
        QFile file(m_app + "MYOB.ini");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        ASSERT_TRUE(text.contains("CheckInvoice=1\r\n"));
        WriteFile(m_app + "MYOB.ini", text.replace("CheckInvoice=1\r\n", "CheckInvoice=0\r\n"));
    };
    uncheck();
    const QStringList bills = Vardun("select sinvno from suppinv where sinvposted={} order by sinvno");
    ASSERT_EQ(bills, (QStringList{"B1001", "B1004"}));
    const int sales = Vardun("select invnumber from invoices where posted={} and held#.T.").size();
    const int receipts = Vardun("select distinct payseq from cash where posted={}").size();

    // The commits of an undisturbed run: the first purchase is the MYOB commit after every sale and
    // payment that Vardun's stamp follows.
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath("trace");
    ASSERT_EQ(Run({{"LD_PRELOAD", TW_KILLPOINT}, {"TW_KILL_TRACE", trace}}).exitCode, 0);
    QFile traceFile(trace);
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
    const QStringList commits = QString::fromUtf8(traceFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QList<int> stamped;
    for (int i = 0; i + 1 < commits.size(); ++i)
        if (commits[i] == "company.myo" && commits[i + 1] == "vardun.db")
            stamped << i;
    ASSERT_GT(stamped.size(), sales + receipts);
    const int stamp = stamped[sales + receipts] + 1;
    const int at = int(commits.mid(0, stamp + 1).count("vardun.db"));

    MakeDemo(true);
    uncheck();
    const RunResult killed = Run({{"LD_PRELOAD", TW_KILLPOINT}, {"TW_KILL_AT", "vardun.db:" + QString::number(at)}});
    ASSERT_TRUE(killed.killed) << "vardun.db:" << at << " was not reached";
    const QStringList kept = Myob("select SupplierInvoiceNumber from Purchases where PurchaseID > 2");
    ASSERT_EQ(kept.size(), 1); // MYOB kept it, Vardun did not stamp it
    EXPECT_EQ(Vardun("select sinvno from suppinv where sinvposted={} order by sinvno"), bills);
    EXPECT_TRUE(QFile::exists(m_app + "demo/MYOB.journals"));

    int runs = 0;
    do {
        const RunResult again = Run();
        ASSERT_EQ(again.exitCode, 0) << again.stdErr.toStdString() << LastLog().join('\n').toStdString();
        ASSERT_LT(++runs, 4) << "a run still posts";
    } while (LastPosted() != 0);
    EXPECT_EQ(Myob("select SupplierInvoiceNumber, cast(round(TotalLines * 100) as integer) from Purchases where "
                   "PurchaseID > 2 order by SupplierInvoiceNumber"),
              (QStringList{"B1001|11500", "B1004|10000"}));
    EXPECT_EQ(Vardun("select sinvno from suppinv where sinvposted={}"), QStringList());
    EXPECT_EQ(Store("select Conduit, Message from ActLog where Message like 'Posted OK (%'"),
              QStringList{"Supplier Invoices|Posted OK (bill " + kept[0]
                          + " was found in MYOB, written by an earlier post)"});
    // Once Vardun stamped it, nothing is noted any more.
    EXPECT_FALSE(QFile::exists(m_app + "demo/MYOB.journals"));
}

} // namespace
