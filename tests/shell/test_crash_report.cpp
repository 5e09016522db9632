// Crash reports inside the program: what a report holds (the debug log, the three settings files
// with their secrets masked), an exception escaping an event handler, a frozen user-interface
// thread, the report file and mailing it.
#include "CrashReport.h"
#include "ReportMail.h"
#include "TestSupport.h"
#include "mail_server.h"
#include "shell_fixture.h"
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <thread>

TEST(CrashAdditions, SecretsAreMaskedWhateverTheirSection)
{
    // Masking goes by key, whatever the section. Password, Pass, PWD, keys ending in Password and
    // keys with Token or DeveloperKey are masked, and so is any value starting <ENC> in any case.
    // The text up to and including '=' is kept and the rest, trailing spaces included, becomes
    // ****. KeyField, UserName, Host, empty values, section headers and ';' comments stay as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"Password=<ENC>c2VjcmV0", "Password=****"},
        {"Pass=hunter2", "Pass=****"},
        {"  ~CardPassword = 1234  ", "  ~CardPassword =****"},
        {"DeveloperKey=<ENC>a2V5", "DeveloperKey=****"},
        {"Remark=<enc>aGlkZGVu", "Remark=****"},
        {"ApiToken=tok-777", "ApiToken=****"},
        {"PWD=plain", "PWD=****"},
        {"UserName=ADMIN", "UserName=ADMIN"},
        {"KeyField=CUSTOMERID", "KeyField=CUSTOMERID"},
        {"Password=", "Password="},
        {"[Password]", "[Password]"},
        {"; Pass=commented", "; Pass=commented"},
        {"Host=mail.example.com", "Host=mail.example.com"},
    };
    for (const auto& [line, masked] : cases)
        EXPECT_EQ(MaskSecrets(QString::fromLatin1(line)), QString::fromLatin1(masked)) << line;
    // Multi-line text is masked line by line, keeping each CRLF.
    EXPECT_EQ(MaskSecrets(QStringLiteral("[General]\r\nPass=x\r\nUser=y\r\n")),
              QStringLiteral("[General]\r\nPass=****\r\nUser=y\r\n"));
}

TEST_F(ShellTest, SettingsFileBlockDropsBlankLinesInOnePass)
{
    WriteFile(QStringLiteral("TestSource.INI"),
              QStringLiteral("[A]\r\nx=1\r\n\r\n[B]\r\nPassword=p\r\n\r\n\r\n[C]\r\ny=2\r\n"));
    // The heading is the lower-cased file name and a colon. A blank line drops out once: a single
    // blank goes, and two in a row leave one.
    EXPECT_EQ(IniFileReport(Path(QStringLiteral("TestSource.INI"))),
              QStringLiteral("testsource.ini:\r\n[A]\r\nx=1\r\n[B]\r\nPassword=****\r\n\r\n[C]\r\ny=2\r\n"));
    // A missing file and an empty log give their heading alone.
    EXPECT_EQ(IniFileReport(Path(QStringLiteral("Missing.ini"))), QStringLiteral("missing.ini:\r\n"));
    EXPECT_EQ(DebugLogReport({}), QStringLiteral("debug log:\r\n"));
    // Each log line is the time to the millisecond, the category and the message, separated by
    // tabs.
    EXPECT_EQ(
        DebugLogReport(
            {{EncodeDate(2024, 3, 4) + EncodeTime(10, 15, 0, 250), QStringLiteral("General"), QStringLiteral("a")},
             {EncodeDate(2024, 3, 4) + EncodeTime(10, 15, 1, 5), QStringLiteral("Test Record"), QStringLiteral("b")}}),
        QStringLiteral(
            "debug log:\r\n2024-03-04 10:15:00.250\tGeneral\ta\r\n2024-03-04 10:15:01.005\tTest Record\tb\r\n"));
    // Card numbers keep their last four digits only; shorter numbers stay.
    const std::pair<const char*, const char*> cards[] = {
        {"VALUES ('4111 1111 1111 1111', 12.50)", "VALUES ('**** **** **** 1111', 12.50)"},
        {"card 5500-0000-0000-0004 paid", "card ****-****-****-0004 paid"},
        {"Invoice 10451 of 2024-03-04 for 123456789012", "Invoice 10451 of 2024-03-04 for 123456789012"},
    };
    for (const auto& [line, masked] : cards)
        EXPECT_EQ(DebugLogReport({{0, QStringLiteral("MYOB"), QString::fromLatin1(line)}}),
                  QStringLiteral("debug log:\r\n1899-12-30 00:00:00.000\tMYOB\t") + QString::fromLatin1(masked)
                      + QStringLiteral("\r\n"))
            << line;
}

// Reports that would be shown are collected in m_shown instead of opening a dialog.
class CrashTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_reporter = std::make_unique<TCrashReporter>();
        m_reporter->OnShowReport = [this](const TCrashReport& report) { m_shown.push_back(report); };
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        m_reporter.reset();
    }

    static void RaiseInEventHandler(const QString& message)
    {
        // Queued for the event loop, so the throw happens inside Qt's event dispatch rather than
        // in the test's own code.
        QTimer::singleShot(0, [message] { throw EConvertError(message); });
        // Runs the queued lambda. For the test to continue, the exception must be handled before
        // it reaches here.
        QApplication::processEvents();
    }

    static bool OwnerOnly(const QString& fileName)
    {
        const QFileDevice::Permissions p = QFileInfo(fileName).permissions();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // True only with owner read and write and no group or other bit of any kind.
        return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
    }

    static QString Read(const QString& fileName)
    {
        QFile file(fileName);
        // Gives an empty string when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<TCrashReporter> m_reporter;
    std::vector<TCrashReport> m_shown;
};

TEST_F(CrashTest, ExceptionFromAnEventHandlerIsReportedWithTheLogAndTheSettingsAndTheProgramGoesOn)
{
    // Under a profile the plugin files are those of the program folder, the program file that of
    // the profile.
    UseProfile(QStringLiteral("X"));
    // The program folder's plugin file, with an encoded password and a blank line that the report
    // must drop.
    WriteFile(QStringLiteral("TestSource.ini"),
              QStringLiteral("[Test]\r\nKinds=Test Record\r\n\r\n[General]\r\nPassword=<ENC>c2VjcmV0MQ==\r\n"));
    // The same plugin file in the profile folder. None of its text may appear in the report.
    WriteFile(QStringLiteral("X/TestSource.ini"), QStringLiteral("[Test]\r\nNotThisOne=1\r\n"));
    WriteFile(QStringLiteral("X/tarnwell.ini"),
              QStringLiteral("[General]\r\nDebug=1\r\n\r\n[Reports]\r\nHost=mail.example.com\r\nPass=hunter2\r\n"));
    TFormMain* form = Start({QStringLiteral("/PROFILE=X")});
    ASSERT_TRUE(form->Started());
    EXPECT_EQ(m_reporter->Title(), QStringLiteral("tarnwell Exception Report"));

    RaiseInEventHandler(QStringLiteral("Total of invoice 10451 is not a number"));
    ASSERT_EQ(m_shown.size(), 1u);
    const TCrashReport& report = m_shown[0];
    EXPECT_EQ(report.Kind, ckException);
    // Only the start is fixed. The text after "(while " varies and is not checked.
    EXPECT_TRUE(report.What.startsWith(QStringLiteral("An exception escaped an event handler: EConvertError: "
                                                      "Total of invoice 10451 is not a number (while ")))
        << report.What.toStdString();
    // The report file is written to the profile folder.
    EXPECT_EQ(QFileInfo(report.FileName).absolutePath() + QLatin1Char('/'), Path(QStringLiteral("X/")));
    EXPECT_EQ(Read(report.FileName), report.Text);
    EXPECT_TRUE(OwnerOnly(report.FileName));

    const QString text = report.Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("tarnwell Exception Report\r\n")));
    // The stack is the one where the exception was raised.
    EXPECT_TRUE(text.contains(QStringLiteral("test_crash_report.cpp:"))) << text.toStdString();
    // Sections follow the report's first lines in this order: the debug log, the source plugin
    // file, the target plugin file, then the program file. Each is set off by a blank line.
    const int log = int(text.indexOf(QStringLiteral("\r\n\r\ndebug log:\r\n")));
    const int source = int(text.indexOf(
        QStringLiteral("\r\n\r\ntestsource.ini:\r\n[Test]\r\nKinds=Test Record\r\n[General]\r\nPassword=****\r\n")));
    const int target = int(text.indexOf(QStringLiteral("\r\n\r\ntesttarget.ini:\r\n")));
    const int program = int(text.indexOf(QStringLiteral(
        "\r\n\r\ntarnwell.ini:\r\n[General]\r\nDebug=1\r\n[Reports]\r\nHost=mail.example.com\r\nPass=****\r\n")));
    EXPECT_TRUE(log > 0 && source > log && target > source && program > target) << text.toStdString();
    EXPECT_TRUE(text.mid(log).contains(QStringLiteral("\tGeneral\tAdding Conduit 5000 : Test Record\r\n")));
    // Neither the encoded password, the plain one nor the profile's plugin file may appear
    // anywhere in the report.
    for (const char* secret : {"c2VjcmV0MQ", "hunter2", "NotThisOne"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;

    // The run goes on, and the debug log says where the report is.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QApplication::processEvents();
    EXPECT_TRUE(later);
    // The last debug line names the report file and starts the report's What text.
    EXPECT_TRUE(form->DebugLog().Lines().back().Message.startsWith(
        QStringLiteral("Exception Report written to ") + report.FileName + QStringLiteral(" : An exception escaped")));
}

TEST_F(CrashTest, WithoutDebugTheLogIsTheHeadingAloneAndUnattendedRunsOnlyWriteTheFile)
{
    WriteFile(QStringLiteral("tarnwell.ini"), QStringLiteral("[General]\r\nDebug=0\r\n"));
    // /PROCESS makes the run unattended: the report is written but not shown.
    TFormMain* form = Start({QStringLiteral("/PROCESS")});
    ASSERT_TRUE(form->Started());
    EXPECT_TRUE(m_reporter->Unattended());
    RaiseInEventHandler(QStringLiteral("boom"));
    EXPECT_TRUE(m_shown.empty());
    ASSERT_EQ(m_reporter->ReportCount(), 1);
    const QString text = Read(m_reporter->LastReportFile());
    // With Debug=0 the log section is its heading followed straight by the next section.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\ndebug log:\r\n\r\n\r\ntestsource.ini:\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("tarnwell.ini:\r\n[General]\r\nDebug=0\r\n")));
}

// Out of memory in an event handler: an unattended run ends its loop with the exit code of a
// limit of the system and the message; with a person at the window it goes on, as for any error.
TEST_F(CrashTest, OutOfMemoryEndsAnUnattendedRunAndNotOneWithAWindow)
{
    // Needed for ResourceError, which only an unattended run sets.
    auto* app = static_cast<TApplication*>(QCoreApplication::instance());
    // The window first: a loop the application was told to leave ends every loop after it.
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "with a window");
        m_reporter->SetUnattended(unattended);
        QEventLoop loop;
        // Thrown from inside this loop's dispatch. The 200 ms exit is what ends the window case.
        QTimer::singleShot(0, [] { throw std::bad_alloc(); });
        QTimer::singleShot(200, &loop, [&loop] { loop.exit(-1); });
        const int code = loop.exec();
        // Unattended, the loop is ended with OutOfResourcesExit. With a window it keeps running
        // until the fallback exit gives -1.
        EXPECT_EQ(code, unattended ? TApplication::OutOfResourcesExit : -1);
        if (unattended) {
            EXPECT_EQ(app->ResourceError(), QStringLiteral("Out of memory (Cannot allocate memory)"));
        }
        EXPECT_TRUE(m_reporter->ReportCount() > 0);
    }
    // Only the run with a window showed its report.
    EXPECT_EQ(m_shown.size(), 1u);
    // Only the application's own loop clears that for the tests after this one (their dialogs).
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(CrashTest, FrozenThreadWritesOneReportWithItsStack)
{
    // Checks every 100 ms. This thread then sleeps without processing events, so it does not
    // answer the watch.
    m_reporter->SetFrozenCheck(100);
    // Held until the watchdog has written, then for several more check lengths.
    for (int waited = 0; m_reporter->ReportCount() == 0 && waited < 60000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 400 ms is four more check lengths without an answer. One freeze must still give only one
    // report.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Answered, the watchdog hands the report to this thread to be shown.
    for (int waited = 0; m_shown.empty() && waited < 60000; waited += 10) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stops the watch so that nothing later in the test counts as a freeze.
    m_reporter->SetFrozenCheck(0);
    EXPECT_EQ(m_reporter->ReportCount(), 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].Kind, ckFrozen);
    // 100 ms is given in the text as 0.1 seconds.
    EXPECT_EQ(m_shown[0].What, QStringLiteral("The user-interface thread did not respond for 0.1 seconds"));
    EXPECT_TRUE(m_shown[0].Text.contains(QStringLiteral("stack trace of the user-interface thread:")));
    // Where the thread was held.
    EXPECT_TRUE(m_shown[0].Text.contains(QStringLiteral("test_crash_report.cpp:"))) << m_shown[0].Text.toStdString();
}

// The interface thread writing an exception's report does not answer, and is not frozen: held there
// until the freeze watch has found it not answering, it still leaves the one report.
TEST_F(CrashTest, AnExceptionBeingReportedIsNoFreeze)
{
    m_reporter->SetFrozenCheck(100);
    // Runs while the exception's report is being written. It waits until the watch has counted a
    // freeze, then switches the watch off.
    m_reporter->HoldReport = [this] {
        for (int waited = 0; m_reporter->FreezesSeen() == 0 && waited < 60000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Nothing answers the watch in this test from here on.
        m_reporter->SetFrozenCheck(0);
    };
    RaiseInEventHandler(QStringLiteral("boom"));
    // A freeze was seen, yet the only report is the exception's.
    EXPECT_GT(m_reporter->FreezesSeen(), 0);
    EXPECT_EQ(m_reporter->ReportCount(), 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].Kind, ckException);
}

TEST_F(CrashTest, ReportFilesAreNewOwnerOnlyFiles)
{
    m_reporter->SetFolder(Path(QStringLiteral("reports")));
    QDir().mkpath(Path(QStringLiteral("reports")));
    // Two writes in one folder give two distinct files, each owner-only. LastReportFile names the
    // later one.
    const QString first = m_reporter->WriteReport(QStringLiteral("one"));
    const QString second = m_reporter->WriteReport(QStringLiteral("two"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(Read(first), QStringLiteral("one"));
    EXPECT_EQ(Read(second), QStringLiteral("two"));
    for (const QString& file : {first, second})
        EXPECT_TRUE(OwnerOnly(file)) << file.toStdString();
    EXPECT_EQ(m_reporter->LastReportFile(), second);
    m_reporter->SetFolder(Path(QStringLiteral("no such folder")));
    // A folder that does not exist gives an empty file name; the report is not written.
    EXPECT_TRUE(m_reporter->WriteReport(QStringLiteral("lost")).isEmpty());
}

TEST_F(CrashTest, ReportIsMailedOnlyThroughTheUsersOwnServer)
{
    QDir().mkpath(Path(QStringLiteral("in")));
    const QString file = m_reporter->WriteReport(QStringLiteral("tarnwell Exception Report\r\n...\r\n"));
    // With no mail server or address in the settings, sending fails with this message before any
    // connection.
    TMailResult result = m_reporter->SendReport(file);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.Error, QStringLiteral("no mail server or address is set under \"Automated Processing\""));

    // The certificates are made in the test's folder, and their CA file is given to the program
    // through CAFile below.
    TTestCertificates certificates;
    QString error;
    ASSERT_TRUE(certificates.Make(m_dir.path(), QStringLiteral("Crash"), error)) << error.toStdString();
    TTestMailServer server;
    // The server only takes mail after STARTTLS and a login with this user and password.
    ASSERT_TRUE(server.Start(Path(QStringLiteral("in")), TTestMailServer::mdStartTLS, &certificates,
                             QStringLiteral("office"), QStringLiteral("s3cret")))
        << server.Error().toStdString();
    WriteFile(QStringLiteral("tarnwell.ini"),
              QStringLiteral(
                  "[Reports]\r\nHost=localhost\r\nPort=%1\r\nUser=office\r\nPass=s3cret\r\nUseTLS=1\r\nCAFile=%2\r\n"
                  "Email=support@kestrel.example\r\nFromAddress=office@kestrel.example\r\n")
                  .arg(server.Port())
                  .arg(certificates.CA));
    // The settings are read at the time of sending, so the file written just above takes effect.
    result = m_reporter->SendReport(file);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    const QList<QJsonObject> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1);
    // The one mail went over TLS, has the report title as subject and carries the report file as
    // its one attachment.
    EXPECT_TRUE(mails[0][QStringLiteral("tls")].toBool());
    EXPECT_EQ(mails[0][QStringLiteral("subject")].toString(), QStringLiteral("tarnwell Exception Report"));
    const QJsonArray attachments = mails[0][QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("filename")].toString(), QFileInfo(file).fileName());
}

TEST_F(CrashTest, DialogShowsTheReportAndOffersToSendIt)
{
    // Cleared so that ShowReport opens its real message box.
    m_reporter->OnShowReport = nullptr;
    TCrashReport report;
    report.Kind = ckException;
    report.What = QStringLiteral("An exception escaped an event handler: EConvertError: boom");
    report.Text = m_reporter->BuildReport(report.Kind, report.What, CurrentStackTrace());
    report.FileName = m_reporter->WriteReport(report.Text);
    QStringList buttons;
    // Runs once the box's modal loop has started, inspects the box and clicks Close to end that
    // loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->grab().save(QCoreApplication::applicationDirPath()
                         + QStringLiteral("/screenshots/crash-report-dialog.png"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("tarnwell Exception Report"));
        // The details show the report with its carriage returns removed.
        EXPECT_EQ(box->detailedText(), QString(report.Text).remove(QLatin1Char('\r')));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Close"))
                button->click();
    });
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    m_reporter->ShowReport(report);
    // Sorted, so the check does not depend on button order.
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("Close"), QStringLiteral("Send Report"), QStringLiteral("Show Details...")}));
}

TEST_F(CrashTest, AReportLeftByASignalIsShownAtTheNextStartOnce)
{
    // What the signal handler of the run before left in the profile folder, beside a report that
    // was shown when it was written.
    const QString crashed = m_reporter->WriteReport(m_reporter->BuildReport(
        ckSignal, QStringLiteral("The program received the signal SEGV (Segmentation fault) at address 0x0"),
        QStringLiteral("#0 somewhere\r\n")));
    // Stands for a report that was shown when it was written. It must never be shown at a start.
    m_reporter->WriteReport(m_reporter->BuildReport(ckException, QStringLiteral("An exception escaped"), QString()));
    ASSERT_FALSE(crashed.isEmpty());

    struct Run {
        QStringList params;
        int shown;
    };
    const Run runs[] = {
        {{QStringLiteral("/PROCESS")}, 0}, // no one to see it: left for a start with the window
        {{}, 1},
        {{}, 0}, // once only
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.params.join(QLatin1Char(' ')).toStdString());
        m_shown.clear();
        // Reset before each start, so only the run's own parameters decide whether it is
        // unattended.
        m_reporter->SetUnattended(false);
        TFormMain* form = Start(run.params);
        ASSERT_TRUE(form->Started());
        // Lets a report queued during start-up be shown.
        QApplication::processEvents();
        ASSERT_EQ(int(m_shown.size()), run.shown);
        if (run.shown) {
            EXPECT_EQ(m_shown[0].FileName, crashed);
            // Shown with EarlierRun set, which the box uses for its opening sentence.
            EXPECT_TRUE(m_shown[0].EarlierRun);
            EXPECT_EQ(m_shown[0].What,
                      QStringLiteral("The program received the signal SEGV (Segmentation fault) at address 0x0"));
            EXPECT_TRUE(m_shown[0].Text.contains(QStringLiteral("#0 somewhere")));
        }
        Stop(form);
    }

    // After it has been shown once, no signal report remains unseen.
    EXPECT_TRUE(m_reporter->UnseenSignalReports().empty());
    // The dialog as the user sees it.
    TCrashReport report;
    report.Kind = ckSignal;
    report.EarlierRun = true;
    report.What = QStringLiteral("The program received the signal SEGV (Segmentation fault) at address 0x0");
    report.FileName = crashed;
    report.Text = QStringLiteral("tarnwell Exception Report\r\n...");
    QPushButton* send = nullptr;
    // Returns the box and, through the pointer, its Send Report button.
    const auto box = m_reporter->ReportBox(report, &send);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->text(), QStringLiteral("Send Report"));
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("The program failed the last time it ran")));
    box->show();
    SaveShot(box.get(), QStringLiteral("crash_report_at_next_start.png"));
}
