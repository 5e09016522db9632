// What the main window gives the crash reporter: the title, whether anyone can see a dialog, and
// the additions of every report (the debug log and the three settings files).
#include "CrashReport.h"
#include "Form_Main.h"
#include <QTimer>

QStringList TFormMain::CrashReportFiles() const
{
    // Before a plugin exists its file is still the one under its name in the program folder.
    const QString source = m_source ? m_source->Config().FilePath()
                                    : AppDir() + m_edition.SourcePluginName + QStringLiteral(".ini");
    const QString target = m_target ? m_target->Config().FilePath()
                                    : AppDir() + m_edition.TargetPluginName + QStringLiteral(".ini");
    return {source, target, ProgramSettingsFileName()};
}

void TFormMain::ConfigureCrashReports()
{
    TCrashReporter* reporter = TCrashReporter::Instance();
    if (!reporter)
        return;
    reporter->SetTitle(AppName() + QStringLiteral(" Exception Report"));
    reporter->SetUnattended(m_switches.Process);
    reporter->SetDebugLog(m_debug);
    reporter->SetSettingsFiles(CrashReportFiles());
    reporter->OnNote = [this](const QString& line) { AddDebug(nullptr, line); };
    // A run that ended on a signal could show nothing: its report is shown once the window is up.
    if (!m_switches.Process)
        QTimer::singleShot(0, this, [] {
            if (TCrashReporter* r = TCrashReporter::Instance())
                r->ShowReportLeftByCrash();
        });
}

void TFormMain::ReleaseCrashReports()
{
    TCrashReporter* reporter = TCrashReporter::Instance();
    if (!reporter)
        return;
    // The watchdog and the additions must not reach a window that is going.
    reporter->SetFrozenCheck(0);
    reporter->SetDebugLog(nullptr);
    reporter->OnNote = nullptr;
}
