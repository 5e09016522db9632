// The program's entry: the edition, the framework's start-up, the main window.
#include "CommandLine.h"
#include "CrashReport.h"
#include "Errors.h"
#include "Form_Main.h"
#include "MessageBoxPrompt.h"
#include "ProgramSettings.h"
#include "SystemLimits.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#ifdef TW_CRASH_TEST_HOOKS
#include <QFile>
#include <QTimer>
#include <exception>
#include <thread>
#endif

#ifndef TW_SOURCE_PLUGIN
#define TW_SOURCE_PLUGIN "Vardun"
#endif
#ifndef TW_TARGET_PLUGIN
#define TW_TARGET_PLUGIN "MYOB"
#endif

namespace {

QString LogFileName()
{
    return AppDir() + AppName() + QStringLiteral(".log");
}

void ToStdErr(const QString& text)
{
    QTextStream(stderr) << AppName() << ": " << text << Qt::endl;
}

QString StartLine(const TCommandLine& commandLine)
{
    QString which;
    if (commandLine.ProfileGiven() && commandLine.Refused()) {
        QStringList names;
        for (const QString& name : commandLine.Profiles)
            names << QLatin1Char('"') + name + QLatin1Char('"');
        which = QStringLiteral("profile %1 (refused)").arg(names.join(QStringLiteral(", ")));
    } else if (commandLine.ProfileGiven()) {
        which = QStringLiteral("profile %1 in %2").arg(ProfileName(), QDir::toNativeSeparators(ProfileDir()));
    } else {
        which = QStringLiteral("the default profile in %1").arg(QDir::toNativeSeparators(ProfileDir()));
    }
    return QStringLiteral("Unattended run started : program %1, %2")
        .arg(QDir::toNativeSeparators(AppDir() + AppName()), which);
}

QString EndLine(int code, const TFormMain* form)
{
    QString line = QStringLiteral("Unattended run ended with exit code %1 (%2)").arg(code).arg(ExitCodeText(code));
    if (form && (code == ecOK || code == ecPostsFailed || code == ecMailFailed))
        line += QStringLiteral(" : ") + form->LastCycle().Totals();
    return line;
}

// Why the command line is not run at all; empty when it is.
QString CommandLineRefusal(const TCommandLine& commandLine, const QString& profileFolder)
{
    if (commandLine.Refused())
        return commandLine.Refusal;
    // Neither the window nor a cycle can keep a store in a file.
    const QString file = ProfileFileText(commandLine, profileFolder);
    if (!file.isEmpty())
        return file;
    if (commandLine.Process) {
        const QString settings = ProgramSettingsFileName();
        return NoSettingsText(commandLine, settings, CheckProgramSettings(settings));
    }
    return QString();
}

#ifdef TW_CRASH_TEST_HOOKS
// Test editions only: TARNWELL_TEST_PROMPTS names a file that takes every message of the window in
// place of a box (one line each, line breaks as " / "), and the window closes once it is shown.
class TFilePrompt : public IPrompt {
public:
    explicit TFilePrompt(const QString& fileName) : m_fileName(fileName) {}
    int MessageDlg(const QString& msg, TMsgDlgType, int buttons, int defaultResult) override
    {
        QFile file(m_fileName);
        if (file.open(QIODevice::Append))
            file.write(QString(msg).replace(QLatin1Char('\n'), QStringLiteral(" / ")).toUtf8() + '\n');
        if (defaultResult != mrNone)
            return defaultResult;
        return buttons & mbOK ? mrOk : buttons & mbYes ? mrYes : mrCancel;
    }

private:
    QString m_fileName;
};

// A real fault for the crash tests: the undefined-behaviour sanitizer would stop the program before
// the signal that the crash reporter is there to catch.
__attribute__((no_sanitize_undefined)) void WriteThroughNull()
{
    // From the environment, so that the compiler cannot see the null pointer.
    volatile int* nowhere = reinterpret_cast<volatile int*>(
        quintptr(qEnvironmentVariableIntValue("TARNWELL_TEST_NULL")));
    *nowhere = 1;
}

// Test editions: the freeze watch checks every second from now on, once the loop runs (a start
// slowed by a loaded machine is no freeze). With Hold, a crash's report waits until the watch has
// found the interface thread not answering (it cannot while it reports): the watch then always
// meets a crash being reported, as it may by chance on a loaded machine.
void WatchEverySecond(bool hold)
{
    TCrashReporter* reporter = TCrashReporter::Instance();
    reporter->SetFrozenCheck(1000);
    if (hold)
        reporter->HoldReport = [reporter] {
            for (int waited = 0; reporter->FreezesSeen() == 0 && waited < 120000; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
}

// Test editions only: TARNWELL_TEST_CRASH makes the program fail as soon as its loop runs, so that
// the tests can see the report each failure writes.
void InstallCrashTestHook()
{
    const QString what = qEnvironmentVariable("TARNWELL_TEST_CRASH");
    if (what == QLatin1String("exception")) {
        QTimer::singleShot(0, [] { throw EConvertError(QStringLiteral("raised by the test hook")); });
    } else if (what == QLatin1String("terminate")) {
        QTimer::singleShot(0, [] {
            WatchEverySecond(true);
            std::terminate();
        });
    } else if (what == QLatin1String("segv")) {
        QTimer::singleShot(0, [] {
            WatchEverySecond(true);
            WriteThroughNull();
        });
    } else if (what == QLatin1String("freeze")) {
        QTimer::singleShot(0, [] {
            WatchEverySecond(false);
            // Held until the watchdog has written its report, then three more check lengths: a
            // second report in that time would be one too many.
            TCrashReporter* reporter = TCrashReporter::Instance();
            for (int waited = 0; reporter->ReportCount() == 0 && waited < 120000; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * reporter->FrozenCheck()));
        });
    }
}
#endif

int Run(int argc, char** argv)
{
    // SQLite counts its memory under a lock taken for every allocation; nothing here reads the count.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Without TZ the C library looks at /etc/localtime again for every local time it works out (a
    // scan asks for the date once per row); naming the same file reads it once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    TEdition edition;
    edition.SourcePluginName = QStringLiteral(TW_SOURCE_PLUGIN);
    edition.TargetPluginName = QStringLiteral(TW_TARGET_PLUGIN);
    edition.OneWayDisplay = false;
    edition.ShowMatchIDs = true;

    // Read before Qt takes its own options out of argv: which of them it takes depends on the
    // window system, and the decision on a display needs the switches first.
    QStringList rawParams;
    for (int i = 1; i < argc; ++i)
        rawParams << QString::fromLocal8Bit(argv[i]);
    const TCommandLine commandLine = ReadCommandLine(rawParams);
    const bool process = commandLine.Process;

    const bool noDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (commandLine.Help) {
        QTextStream(stdout) << UsageLine(programName) << Qt::endl;
        return ecOK;
    }
    // The window cannot open without a display; the class library would abort the program.
    if (!process && !commandLine.Refused() && noDisplay) {
        QTextStream(stderr) << programName << ": " << NoDisplayLine() << Qt::endl;
        return ecBadCommandLine;
    }
    // An unattended run, or one refused at once, needs no screen: without a display it draws off-screen.
    if ((process || commandLine.Refused()) && noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error of an unattended run holds the program's own lines only.
    if (process || commandLine.Refused())
        RouteQtMessages();

    // Qt ends the program when it cannot load its window system: too little room or too few files
    // is said first. As it starts it holds a few files at once: its plugin folder, a plugin, the
    // libraries and the display connection the plugin needs.
    // A run without a window draws off-screen: no window system of the user's is concerned.
    const QString starting = process || !commandLine.Unknown.isEmpty() ? QStringLiteral("The program")
                                                                       : QStringLiteral("The window system");
    CheckAddressSpace(32 * 1024 * 1024, starting);
    CheckOpenFiles(8, starting);
    TApplication app(argc, argv);
    // The program's own file, not the name it was called by: started through PATH, the program
    // folder would otherwise be the working folder.
    const QString programFile = QCoreApplication::applicationFilePath();
    const QString profileFolder = commandLine.Refused() ? QString() : ProfileFolderOf(programFile, commandLine);
    const bool profileExisted = profileFolder.isEmpty() || QFileInfo(profileFolder).isDir();
    FrameworkStartup(programFile, commandLine.Refused() ? QString() : commandLine.Profile());
    TCrashReporter crashReports;
#ifdef TW_CRASH_TEST_HOOKS
    InstallCrashTestHook();
#endif

    // A /PROCESS run never waits for a person: its messages go to standard error.
    TMessageBoxPrompt boxes;
    TSilentPrompt silent;
    SetPrompt(process ? static_cast<IPrompt*>(&silent) : &boxes);
#ifdef TW_CRASH_TEST_HOOKS
    TFilePrompt filePrompt(qEnvironmentVariable("TARNWELL_TEST_PROMPTS"));
    const bool promptsToFile = !process && qEnvironmentVariableIsSet("TARNWELL_TEST_PROMPTS");
    if (promptsToFile)
        SetPrompt(&filePrompt);
#endif

    if (process)
        TDebugLog::AddPending(QStringLiteral("General"), StartLine(commandLine));

    const QString refusal = CommandLineRefusal(commandLine, profileFolder);
    if (!refusal.isEmpty()) {
        // Nothing was run: a profile folder made just now for this run goes again.
        if (!profileExisted)
            QDir().rmdir(ProfileDir());
        ToStdErr(refusal);
        // The window was asked for and a person waits for it; an argument the program does not take
        // shows no box, as it may have been meant to run unattended. Without a display there is
        // nobody to click it away.
        if (!process && commandLine.Unknown.isEmpty() && !noDisplay)
            Prompt().MessageDlg(refusal, mtError, mbOK);
        TDebugLog log;
        if (process || commandLine.Override)
            log.SetFileName(LogFileName());
        log.TakePending();
        log.AddLine(QStringLiteral("General"), refusal);
        if (process)
            log.AddLine(QStringLiteral("General"), EndLine(ecBadCommandLine, nullptr));
        SetPrompt(nullptr);
        return ecBadCommandLine;
    }

    if (!profileExisted && QFileInfo(ProfileDir()).isDir()) {
        const QString note = QStringLiteral("The profile folder %1 did not exist; it was created.")
                                 .arg(QDir::toNativeSeparators(ProfileDir()));
        ToStdErr(note);
        TDebugLog::AddPending(QStringLiteral("General"), note);
        // A mistyped profile name opens an empty profile: the person at the window must see it.
        if (!process)
            AddStartupMessage(note);
    }
    ShowStartupMessages();

    int code = ecOK;
    QString message;
    QStringList details;
    static_assert(int(ecOutOfResources) == TApplication::OutOfResourcesExit);
    try {
        // Drawing waits for the threads of Qt's pool: they start now, or the run stops before anything.
        ReserveWorkerThreads(process ? 1 : qBound(1, QThread::idealThreadCount(), 4));
        TFormMain form(edition, commandLine);
        if (!form.Started()) {
            code = form.ExitCode();
        } else {
            // An unattended run draws nothing: nobody would see it, and drawing needs threads.
            if (process) {
                form.setAttribute(Qt::WA_DontShowOnScreen);
                form.setUpdatesEnabled(false);
            }
            form.show();
#ifdef TW_CRASH_TEST_HOOKS
            if (promptsToFile)
                QTimer::singleShot(0, &form, &QWidget::close);
#endif
            const int loop = app.exec();
            code = form.ExitCode() != ecOK ? form.ExitCode() : loop;
            if (loop == ecOutOfResources && !app.ResourceError().isEmpty())
                code = loop;
        }
        message = form.ExitMessage().isEmpty() ? ExitCodeText(code) : form.ExitMessage();
        details = form.ExitDetails();
        if (code == ecOutOfResources && !app.ResourceError().isEmpty())
            message = app.ResourceError() + QStringLiteral("; the run stopped");
        if (process)
            form.DebugLog().AddLine(QStringLiteral("General"), EndLine(code, &form));
    } catch (const std::exception& e) {
        // Out of memory, threads or open files: named, with its own exit code. Anything else is a
        // fault of the program, for the crash report.
        if (!IsOutOfResources(e))
            throw;
        code = ecOutOfResources;
        message = ExceptionText(e) + QStringLiteral("; no cycle was run");
        TDebugLog log;
        if (process || commandLine.Override)
            log.SetFileName(LogFileName());
        log.TakePending();
        log.AddLine(QStringLiteral("General"), message);
        if (process)
            log.AddLine(QStringLiteral("General"), EndLine(code, nullptr));
        // A person at the window is told in a box too, when the system still allows one.
        try {
            if (!process)
                Prompt().MessageDlg(message, mtError, mbOK);
        } catch (const std::exception&) {
        }
    }
    for (const QString& line : details)
        QTextStream(stderr) << line << Qt::endl;
    if (code != ecOK)
        ToStdErr(
            QStringLiteral("%1 (exit code %2)").arg(message.isEmpty() ? QStringLiteral("stopped") : message).arg(code));
    SetPrompt(nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Before the window could name it, or while it went: said without asking for more memory.
        const char* slash = std::strrchr(argv[0], '/');
        std::fprintf(stderr, "%s: Out of memory (Cannot allocate memory); the run stopped (exit code %d)\n",
                     slash ? slash + 1 : argv[0], int(ecOutOfResources));
        return ecOutOfResources;
    } catch (const EOutOfResources& e) {
        const char* slash = std::strrchr(argv[0], '/');
        std::fprintf(stderr, "%s: %s; nothing was run (exit code %d)\n", slash ? slash + 1 : argv[0],
                     e.Message().toLocal8Bit().constData(), int(ecOutOfResources));
        return ecOutOfResources;
    }
}
