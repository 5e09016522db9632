// The session report after an unattended cycle, mailed to a local SMTP server, and the printed
// session and debug reports.
#include "DataSet.h"
#include "Form_Timer.h"
#include "Format.h"
#include "PairGrid.h"
#include "ReportEngine.h"
#include "mail_server.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>

namespace {

// Flattens report rows for text matching: each row becomes its cells' texts joined by '|'. A row
// whose cells are "Customer INV-3", "-1 : Record INV-3 refused" and "Failed" reads "Customer
// INV-3|-1 : Record INV-3 refused|Failed", so the Printing filter with a trailing '|' matches only
// when a further cell follows "Failed".
QStringList Texts(const std::vector<TReportRow>& rows)
{
    QStringList texts;
    for (const TReportRow& row : rows) {
        QStringList cells;
        for (const TReportCell& cell : row.Cells)
            cells << cell.Text;
        texts << cells.join(QLatin1Char('|'));
    }
    return texts;
}

// An unreadable or missing file yields an empty string, so a bad attachment path surfaces as
// failed contains checks rather than a crash.
QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class SessionReport : public QueuesTest {
protected:
    // Copies both layouts into the test folder before any form starts, because printing and
    // mailing look for them there. The Invoice kind carries Company=Kestrel & Sons, which
    // reappears in the mail sender and body, and Reject=INV-3, which makes the refused invoice
    // that the failed counts and rows below depend on.
    void SetUp() override
    {
        QueuesTest::SetUp();
        for (const char* layout : {"Tarnwell.fr3", "ActDebug.fr3"})
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(TW_LAYOUT_DIR "/") + QLatin1String(layout), Path(QLatin1String(layout))));
        UseKinds(QStringLiteral("Invoice"), QStringLiteral("Company=Kestrel & Sons\r\n"),
                 QStringLiteral("Reject=INV-3\r\n"));
    }

    // A server taking mail over STARTTLS with a certificate it trusts, and the settings to reach it.
    void StartServer(const QString& extraReports = QString())
    {
        // Order matters: the certificates must exist before the server starts with them, and
        // MailSettings reads both the server's port and the CA path, so it can only run after a
        // successful Start.
        QString error;
        ASSERT_TRUE(m_certificates.Make(m_dir.path(), QStringLiteral("Shell"), error)) << error.toStdString();
        QDir(m_dir.path()).mkpath(QStringLiteral("mail"));
        ASSERT_TRUE(m_server.Start(Path(QStringLiteral("mail")), TTestMailServer::mdStartTLS, &m_certificates,
                                   QStringLiteral("reports"), QStringLiteral("Pa55word!")))
            << m_server.Error().toStdString();
        MailSettings(extraReports);
    }

    // [Reports] to reach the server; Changes ("Key=value" lines) replace keys, an empty value removes one.
    void MailSettings(const QString& changes = QString())
    {
        // Defaults that reach the running server; the changes are applied over these before
        // writing.
        QStringList reports{QStringLiteral("Automated=1"),
                            QStringLiteral("Host=localhost"),
                            QStringLiteral("Port=%1").arg(m_server.Port()),
                            QStringLiteral("User=reports"),
                            QStringLiteral("Pass=Pa55word!"),
                            QStringLiteral("Email=office@kestrel.example"),
                            QStringLiteral("FromAddress=reports@kestrel.example"),
                            QStringLiteral("UseTLS=1"),
                            QStringLiteral("Format=3"),
                            QStringLiteral("CAFile=") + m_certificates.CA};
        for (const QString& line : TextToLines(changes))
            SetValueOf(reports, NameOfLine(line), ValueOfLine(line));
        // The whole settings file is rewritten on each call, so changes from an earlier call do
        // not carry over to the next one.
        WriteSettings(QStringLiteral("[Timer]\r\nInterval=5\r\n[Reports]\r\n") + LinesToText(reports));
    }

    // All invoices share one date and amount; "INV-3" gives the third argument "3" (key.mid(4))
    // and the customer "Customer INV-3", the text the reports are searched for.
    void Invoices(const QStringList& keys)
    {
        for (const QString& key : keys)
            AddInvoice(key, QStringLiteral("1"), key.mid(4), QStringLiteral("Customer ") + key, EncodeDate(2024, 3, 4),
                       100.25);
    }

    // Shared by StartServer and MailSettings: the CA path goes into the settings.
    TTestCertificates m_certificates;
    // Its Mails() list is what each test checks after the cycles run.
    TTestMailServer m_server;
};

TEST_F(SessionReport, TwoCyclesInOneCountdownSendTwoMailsEachOfItsOwnCycle)
{
    StartServer();
    Invoices({QStringLiteral("INV-1"), QStringLiteral("INV-2")});
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    int shown = 0;
    // The first two timer dialogs are accepted through BitBtn2Click and the third is rejected, so
    // exactly two cycles run. The second call adds INV-3 and INV-4 before accepting, so the second
    // cycle has invoices of its own.
    form->ExecDialog = [&](QDialog& dialog) {
        auto* timer = dynamic_cast<TFormTimer*>(&dialog);
        EXPECT_NE(timer, nullptr);
        // Any other dialog type is rejected, after the EXPECT above has already failed.
        if (!timer || ++shown == 3)
            return int(QDialog::Rejected);
        if (shown == 2)
            Invoices({QStringLiteral("INV-3"), QStringLiteral("INV-4")});
        timer->BitBtn2Click();
        return timer->result();
    };
    form->StartTimer1Click();

    const QList<QJsonObject> mails = m_server.Mails();
    ASSERT_EQ(mails.size(), 2);
    const QStringList sessions = Rows(form, QStringLiteral("SELECT Name FROM ActSess ORDER BY ID"));
    ASSERT_EQ(sessions.size(), 2);
    // posted[i] holds the invoices that cycle i should report; posted[1 - i] holds those it must
    // not report.
    const QStringList posted[2] = {{QStringLiteral("INV-1"), QStringLiteral("INV-2")},
                                   {QStringLiteral("INV-3"), QStringLiteral("INV-4")}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject mail = mails[i];
        EXPECT_TRUE(mail[QStringLiteral("tls")].toBool());
        EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Session Report - ") + sessions[i]);
        EXPECT_EQ(mail[QStringLiteral("from")].toString(), QStringLiteral("Kestrel & Sons <reports@kestrel.example>"));
        EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("office@kestrel.example")});
        EXPECT_EQ(mail[QStringLiteral("body")].toString(),
                  QStringLiteral("Please find attached the automated session report for :\r\n \r\n")
                      + form->windowTitle() + QStringLiteral("\r\nKestrel & Sons\r\n") + sessions[i]
                      + QStringLiteral("\r\nAll Transactions\r\n"));
        const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("session.txt"));
        const QString report = ReadText(attachments[0].toObject()[QStringLiteral("file")].toString());
        // Only this cycle's rows; the refused invoice shows as failed and is totalled apart.
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(report.contains(QStringLiteral("Customer ") + posted[i][j])) << report.toStdString();
            EXPECT_FALSE(report.contains(QStringLiteral("Customer ") + posted[1 - i][j])) << report.toStdString();
        }
        // Cycle 0 posts INV-1 and INV-2, giving 2 posted and 0 failed. In cycle 1 INV-4 posts and
        // INV-3 is refused, giving 1 and 1. Hence 2 - i posted and i failed.
        EXPECT_TRUE(report.contains(QStringLiteral("Posted: %1 transaction(s)").arg(2 - i))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Failed, not posted: %1 transaction(s)").arg(i)))
            << report.toStdString();
    }
    EXPECT_FALSE(form->ReportMailFailed());
    // The SMTP password must never reach the debug log.
    for (const TDebugLine& line : form->DebugLog().Lines())
        EXPECT_FALSE(line.Message.contains(QStringLiteral("Pa55word!"))) << line.Message.toStdString();
}

TEST_F(SessionReport, ReportTypePicksTheRowsAndTheBodyLine)
{
    // Type=2 is added to [Reports]; with INV-1 posted and INV-3 refused, only the refused row
    // should appear, and the choice is also stored in the system table.
    StartServer(QStringLiteral("Type=2\r\n"));
    Invoices({QStringLiteral("INV-1"), QStringLiteral("INV-3")});
    TFormMain* form = Start();
    ASSERT_TRUE(form->ProcessAll());
    const QList<QJsonObject> mails = m_server.Mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(
        mails[0][QStringLiteral("body")].toString().endsWith(QStringLiteral("\r\nFailed Transactions Only\r\n")));
    const QString report = ReadText(
        mails[0][QStringLiteral("attachments")].toArray()[0].toObject()[QStringLiteral("file")].toString());
    EXPECT_TRUE(report.contains(QStringLiteral("Failed Transactions Only")));
    EXPECT_TRUE(report.contains(QStringLiteral("Customer INV-3")));
    EXPECT_FALSE(report.contains(QStringLiteral("Customer INV-1"))) << report.toStdString();
    EXPECT_EQ(form->SystemTable().FieldByName(QStringLiteral("ReportType"))->AsInteger(), 2);
}

TEST_F(SessionReport, ACycleThatPostsNothingMailsNoOlderSession)
{
    StartServer();
    Invoices({QStringLiteral("INV-1")});
    TFormMain* form = Start();
    // INV-1 is posted by hand before the cycle, so ActLog already holds one row from an earlier
    // session. The cycle then posts nothing and must not mail that older session.
    Reload(form);
    Show(form, QStringLiteral("Invoice"));
    form->PairModel()->SetSelected(0, true);
    form->PostData1Click();
    ASSERT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActLog")), QStringList{QStringLiteral("1")});

    ASSERT_TRUE(form->ProcessAll());
    EXPECT_TRUE(m_server.Mails().isEmpty());
    EXPECT_FALSE(form->ReportMailFailed());
    EXPECT_TRUE(
        DebugMessages(form).contains(QStringLiteral("Nothing was posted in this cycle : no session report was sent.")));
}

TEST_F(SessionReport, FailuresAreLoggedAndNothingIsSent)
{
    StartServer();
    Invoices({QStringLiteral("INV-1")});
    // Each case breaks one thing and names the start of the single debug line it must produce.
    const struct {
        const char* name;
        const char* settings; // appended to [Reports]
        bool removeLayout;
        const char* line; // the start of the debug line
    } cases[] = {
        {"missing layout", "", true, "Report Layout File does not exist !"},
        {"untrusted server", "CAFile=\r\n", false, "Unable to Connect to SMTP Server : "},
        {"refused recipient address", "Email=office\r\n", false, "Unable to send email : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting the settings each time keeps one case's change, such as the removed CAFile,
        // from leaking into the next.
        MailSettings(QLatin1String(c.settings));
        if (c.removeLayout)
            QFile::remove(Path(QStringLiteral("Tarnwell.fr3")));
        // Every case posts the invoice afresh.
        QFile::remove(Path(QStringLiteral("TestTarget.data")));
        // Removing the target data and the database lets INV-1 be posted again instead of being
        // found already posted.
        QFile::remove(Path(QStringLiteral("Tarnwell.db")));
        TFormMain* form = Start();
        ASSERT_TRUE(form->ProcessAll());
        // Every case must flag the mail as failed, log its line exactly once, and never log the
        // password.
        EXPECT_TRUE(form->ReportMailFailed());
        QStringList lines;
        for (const QString& message : DebugMessages(form))
            if (message.startsWith(QLatin1String(c.line)))
                lines << message;
        EXPECT_EQ(lines.size(), 1) << DebugMessages(form).join(QLatin1Char('\n')).toStdString();
        for (const QString& message : DebugMessages(form))
            EXPECT_FALSE(message.contains(QStringLiteral("Pa55word!")));
        // The layout is restored for the next case. The copy fails when the file is still there,
        // so an existing file also counts as success.
        Stop(form);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_LAYOUT_DIR "/Tarnwell.fr3"), Path(QStringLiteral("Tarnwell.fr3")))
                    || QFile::exists(Path(QStringLiteral("Tarnwell.fr3"))));
    }
    // No case may deliver a mail, not even a partial one.
    EXPECT_TRUE(m_server.Mails().isEmpty());
}

// Printing tests start no mail server; they only intercept the preview dialog the form would show.
class Printing : public SessionReport {
protected:
    // The preview the next print shows: its report rows, and a picture of it saved under Name.
    void CapturePreview(TFormMain* form, const QString& name)
    {
        // Counters are reset so each check sees only the print that follows this call.
        m_previews = 0;
        m_rows.clear();
        // Every preview is counted, its rows are captured, and it is then rejected, so nothing is
        // actually printed. The name is captured by value because the lambda outlives this call.
        form->ExecDialog = [this, name](QDialog& dialog) {
            auto* preview = dynamic_cast<TReportPreview*>(&dialog);
            EXPECT_NE(preview, nullptr);
            if (!preview)
                return int(QDialog::Rejected);
            ++m_previews;
            m_rows = Texts(preview->Report().Rows());
            // A screenshot is taken only when a name is given. Showing the dialog and processing
            // events first lets grab() render the laid-out window.
            if (!name.isEmpty()) {
                preview->show();
                QApplication::processEvents();
                const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                EXPECT_TRUE(preview->grab().save(folder + QLatin1Char('/') + name));
                preview->hide();
            }
            return int(QDialog::Rejected);
        };
    }
    int m_previews = 0;
    QStringList m_rows;
};

TEST_F(Printing, PrintHistoryShowsTheSelectedSessionUnderTheFilter)
{
    Invoices({QStringLiteral("INV-1"), QStringLiteral("INV-2"), QStringLiteral("INV-3")});
    TFormMain* form = Start();
    form->resize(1000, 640);
    form->show();
    ASSERT_TRUE(form->ProcessAll());

    // The failed-posts filter must print with ReportType 2 and list only the refused INV-3 row.
    // The all-posts filter below switches to ReportType 0 and lists all three invoices.
    form->SetLogFilter(lfFailedPosts);
    CapturePreview(form, QStringLiteral("print_preview_history.png"));
    form->PrintHistoryButton()->click();
    ASSERT_EQ(m_previews, 1);
    EXPECT_EQ(form->SystemTable().FieldByName(QStringLiteral("ReportType"))->AsInteger(), 2);
    EXPECT_TRUE(m_rows.contains(QStringLiteral("Failed Transactions Only")));
    EXPECT_EQ(m_rows.filter(QStringLiteral("Customer INV-")).size(), 1) << m_rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_rows.filter(QStringLiteral("Customer INV-3|-1 : Record INV-3 refused|Failed|")).size(), 1)
        << m_rows.join(QLatin1Char('\n')).toStdString();

    form->SetLogFilter(lfAllPosts);
    CapturePreview(form, QString());
    form->btnSessionLogToPrinterClick();
    EXPECT_EQ(form->SystemTable().FieldByName(QStringLiteral("ReportType"))->AsInteger(), 0);
    EXPECT_EQ(m_rows.filter(QStringLiteral("Customer INV-")).size(), 3);
}

TEST_F(Printing, PrintingWithoutSessionsShowsAnEmptySessionsDataset)
{
    // With no session at all, the session report still opens and shows its placeholder row.
    TFormMain* form = Start();
    CapturePreview(form, QString());
    form->btnSessionLogToPrinterClick();
    ASSERT_EQ(m_previews, 1);
    EXPECT_TRUE(m_rows.contains(QStringLiteral("There is no session to report.")));
}

TEST_F(Printing, PrintLogListsTheDebugLines)
{
    TFormMain* form = Start();
    form->resize(1000, 640);
    form->show();
    CapturePreview(form, QStringLiteral("print_preview_debug.png"));
    // The debug report lists the log lines with their category cell; the line for adding the
    // Invoice conduit is one of them.
    form->PrintLogButton()->click();
    ASSERT_EQ(m_previews, 1);
    EXPECT_FALSE(m_rows.filter(QStringLiteral("|General|Adding Conduit 2220 : Invoice")).isEmpty())
        << m_rows.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Printing, MissingLayoutsPrintNothing)
{
    TFormMain* form = Start();
    // With both layouts gone, neither print opens a preview and neither prompts the user.
    QFile::remove(Path(QStringLiteral("Tarnwell.fr3")));
    QFile::remove(Path(QStringLiteral("ActDebug.fr3")));
    CapturePreview(form, QString());
    m_prompt.Messages.clear();
    form->btnSessionLogToPrinterClick();
    form->sbDebugPrintClick();
    EXPECT_EQ(m_previews, 0);
    EXPECT_TRUE(m_prompt.Messages.isEmpty());
}

TEST_F(Printing, ABrokenLayoutIsShownAsAnError)
{
    TFormMain* form = Start();
    // A layout naming a field the Logs dataset lacks must give one prompt message prefixed with
    // "Print History" and show no preview.
    WriteFile(QStringLiteral("Tarnwell.fr3"), QStringLiteral("<Report><Row>[Logs.Nope]</Row></Report>"));
    CapturePreview(form, QString());
    m_prompt.Messages.clear();
    form->btnSessionLogToPrinterClick();
    EXPECT_EQ(m_previews, 0);
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("Print History : The report layout refers to the "
                                                               "unknown field \"Logs.Nope\"")))
        << m_prompt.Messages[0].toStdString();
}

TEST_F(SessionReport, AfterACycleTheGridShowsTheSelectedConduitsRemainingPairs)
{
    Invoices({QStringLiteral("INV-1"), QStringLiteral("INV-2"), QStringLiteral("INV-3")});
    TFormMain* form = Start();
    Reload(form);
    Show(form, QStringLiteral("Invoice"));
    // All three invoices are pending before the cycle.
    ASSERT_EQ(form->PairModel()->rowCount(), 3);
    ASSERT_TRUE(form->ProcessAll());
    // The refused invoice is left, loaded afresh by the cycle.
    ASSERT_EQ(form->PairModel()->rowCount(), 1);
    EXPECT_TRUE(form->PairModel()->Text(0, TPairModel::colSrcData).contains(QStringLiteral("INV-3")))
        << form->PairModel()->Text(0, TPairModel::colSrcData).toStdString();
    // The grid stays on the Invoice conduit rather than switching to another one.
    EXPECT_EQ(form->ShownConduit(), ConduitNamed(form, QStringLiteral("Invoice")));
}
