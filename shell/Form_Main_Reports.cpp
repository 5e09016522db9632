// The countdown loop of "Start Timer", the session report mailed after an unattended cycle, and
// the printed session and debug reports.
#include "Acct_Data.h"
#include "Errors.h"
#include "Form_Main.h"
#include "Form_Timer.h"
#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportMail.h"
#include <QFileInfo>

namespace {

// Layout file names, joined onto AppDir() where used; the session layout serves both the mailed
// report and the printed session history, the debug layout only the debug print.
const QString SessionLayout = QStringLiteral("Tarnwell.fr3");
const QString DebugLayout = QStringLiteral("ActDebug.fr3");

// Gives the line added to the mailed report's body for a stored report type; 0, 1 and 2 each have
// a line, and any other value gives an empty string, so MailSessionReport adds no line for it.
QString ReportTypeLine(int reportType)
{
    switch (reportType) {
    case 0: return QStringLiteral("All Transactions");
    case 1: return QStringLiteral("Successful Transactions Only");
    case 2: return QStringLiteral("Failed Transactions Only");
    default: return QString();
    }
}

} // namespace

// Shows the timer dialog again and again, running ProcessAll after each accepted countdown, so
// unattended cycles go on until the dialog is cancelled or a plugin has been released.
void TFormMain::RunCountdown()
{
    for (;;) {
        int result = QDialog::Rejected;
        {
            // The dialog lives in its own block so it is destroyed before ProcessAll runs and a
            // new one is built for the next countdown.
            TFormTimer dialog(this);
            dialog.Interval = m_settings.TimerInterval;
            dialog.Clock = Clock;
            result = RunDialog(dialog);
        }
        // The window may have closed and let its plugins go while the dialog was up.
        if (result != QDialog::Accepted || !m_source || !m_target)
            return;
        ProcessAll();
    }
}

// Builds the one-row System data set that every report binds as "System", from the window title,
// the company and the configured report type.
void TFormMain::InitSystemTable()
{
    DefineSystem(m_memSystem);
    m_memSystem.AppendRow({windowTitle(), m_company, m_settings.ReportType});
}

void TFormMain::SetReportType(int reportType)
{
    // Edit() below needs a current row, so a table that is inactive or has no rows is rebuilt
    // first.
    if (!m_memSystem.Active() || m_memSystem.RecordCount() == 0)
        InitSystemTable();
    m_memSystem.First();
    m_memSystem.Edit();
    m_memSystem.FieldByName(QStringLiteral("ReportType"))->SetAsInteger(reportType);
    m_memSystem.Post();
}

// Returns false when the layout is missing, the export throws or the mail fails, and true when the
// mail was sent or when this cycle posted nothing. The System row is updated first so the report
// prints the current report type.
bool TFormMain::MailSessionReport()
{
    SetReportType(m_settings.ReportType);
    const QString layout = AppDir() + SessionLayout;
    if (!QFileInfo::exists(layout)) {
        AddDebug(nullptr, QStringLiteral("Report Layout File does not exist !"));
        return false;
    }
    // A cycle that posted nothing has no session of its own; an older session's rows are not
    // mailed as this cycle's.
    const qint64 session = m_history ? m_history->SessionID() : -1;
    if (session < 0) {
        AddDebug(nullptr, QStringLiteral("Nothing was posted in this cycle : no session report was sent."));
        return true;
    }

    const TReportFormat format = ReportFormatOf(m_settings.ReportFormat);
    // The export goes to one fixed path per format, overwritten each cycle, and that same path is
    // the attachment below.
    const QString fileName = AppDir() + ReportExportFileName(format);
    QString sessionName;
    try {
        TMemData sessions, logs;
        FillSessions(sessions, m_store, session);
        // Rows are filtered by the report type, so the mailed log matches the type line in the
        // body.
        FillLogs(logs, m_store, session, LogFilterOfReportType(m_settings.ReportType));
        if (sessions.RecordCount() > 0)
            sessionName = sessions.FieldByName(QStringLiteral("Name"))->AsString();
        TMemData debug;
        FillDebug(debug, *m_debug);
        TReport report;
        report.SetDataSet(QStringLiteral("Sessions"), &sessions);
        report.SetDataSet(QStringLiteral("Logs"), &logs);
        report.SetDataSet(QStringLiteral("System"), &m_memSystem);
        report.SetDataSet(QStringLiteral("Debug"), &debug);
        report.LoadFromFile(layout);
        report.PrepareReport();
        report.Export(format, fileName);
    } catch (const std::exception& e) {
        AddDebug(nullptr, QStringLiteral("Unable to export the session report : ") + ExceptionText(e));
        return false;
    }

    const TMailServer server = MailServerOf(m_settings);
    // Only a warning: the mail is still sent.
    if (!server.UseTLS && !server.Password.isEmpty())
        AddDebug(nullptr, QStringLiteral("The SMTP password is sent without TLS : switch TLS on to protect it."));

    TMailMessage message;
    message.Subject = QStringLiteral("Session Report - ") + sessionName;
    message.FromName = m_company;
    message.FromAddress = m_settings.ReportFromAddress.trimmed();
    message.To = m_settings.ReportEmail.trimmed();
    message.BodyLines = QStringList{QStringLiteral("Please find attached the automated session report for :"),
                                    QStringLiteral(" "), windowTitle(), m_company, sessionName};
    const QString typeLine = ReportTypeLine(m_settings.ReportType);
    if (!typeLine.isEmpty())
        message.BodyLines << typeLine;
    message.Attachment = fileName;
    message.AttachmentType = ReportMimeType(format);

    const TMailResult result = SendMail(server, message);
    if (result.Ok()) {
        AddDebug(nullptr, QStringLiteral("Session report sent to ") + message.To);
        return true;
    }
    // The stage of the failure chooses the wording, so a connection failure reads differently from
    // a rejected message.
    AddDebug(nullptr,
             (result.Stage == msConnect ? QStringLiteral("Unable to Connect to SMTP Server : ")
                                        : QStringLiteral("Unable to send email : "))
                 + result.Error);
    return false;
}

// Does nothing, and shows nothing, when the layout file is missing. The data sets are bound before
// the layout is loaded, and the preview is run inside this call while the caller's data sets still
// exist.
void TFormMain::PreviewReport(const QString& layoutName, const std::vector<std::pair<QString, TDataSet*>>& dataSets)
{
    const QString layout = AppDir() + layoutName;
    if (!QFileInfo::exists(layout))
        return;
    TReport report;
    for (const auto& [name, data] : dataSets)
        report.SetDataSet(name, data);
    report.LoadFromFile(layout);
    report.PrepareReport();
    TReportPreview preview(report, this);
    RunDialog(preview);
}

void TFormMain::btnSessionLogToPrinterClick()
{
    // Nothing is printed until the history store is open.
    if (!m_store || !m_store->Active())
        return;
    try {
        // The System row takes the report type matching the log filter on screen, so the
        // printout's heading agrees with the rows it lists.
        SetReportType(ReportTypeOfLogFilter(m_logFilter));
        TMemData sessions, logs, debug;
        const qint64 session = SelectedSession();
        FillSessions(sessions, m_store, session);
        FillLogs(logs, m_store, session, m_logFilter, m_logColumns);
        FillDebug(debug, *m_debug);
        PreviewReport(SessionLayout,
                      {{QStringLiteral("Sessions"), &sessions},
                       {QStringLiteral("Logs"), &logs},
                       {QStringLiteral("System"), &m_memSystem},
                       {QStringLiteral("Debug"), &debug}});
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Print History"), e);
    }
}

void TFormMain::sbDebugPrintClick()
{
    try {
        // Unlike the session print, the report type is left as last set; the table is only built
        // when it is not yet active.
        if (!m_memSystem.Active())
            InitSystemTable();
        TMemData sessions, logs, debug;
        FillSessions(sessions, m_store, SelectedSession());
        FillLogs(logs, m_store, SelectedSession(), m_logFilter, m_logColumns);
        FillDebug(debug, *m_debug);
        PreviewReport(DebugLayout,
                      {{QStringLiteral("Sessions"), &sessions},
                       {QStringLiteral("Logs"), &logs},
                       {QStringLiteral("System"), &m_memSystem},
                       {QStringLiteral("Debug"), &debug}});
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Print Log"), e);
    }
}
