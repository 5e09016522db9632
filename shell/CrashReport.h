#pragma once
// Crash reports. Four things write one: an exception that escapes an event handler (the event is
// dropped and the program goes on), std::terminate, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT: the program then ends as the signal says), and a user-interface thread that does not
// answer for FrozenCheck milliseconds (one report per freeze). One report is written at a time, and a
// crash leaves one, whichever of these reaches it first. A report holds what happened and the stack
// of the thread it happened on, then the program's additions: the debug log and the three settings
// files with every secret masked. It is written to an owner-only file in the profile folder; the
// user sees it in a dialog and may mail it through the program's own mail settings. An unattended
// run only writes the file. Nothing is ever mailed without the user.
#include "DebugLog.h"
#include <QApplication>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QMessageBox;
class QPushButton;
struct TMailResult;

// Block 1 of the additions: "debug log:" and one line per row (time, TAB, source, TAB, message),
// card numbers masked.
QString DebugLogReport(const std::vector<TDebugLine>& lines);
// One settings file: its name in lower case and ":", then its text with each CR LF CR LF made one
// CR LF and every secret masked; a missing file gives the heading only.
QString IniFileReport(const QString& fileName);
// "key=****" for every value stored encoded ("<ENC>...") or under a key that names a secret
// (passwords, keys, tokens).
QString MaskSecrets(const QString& iniText);
bool IsSecretKey(const QString& key);
// The stack of the calling thread as text, one frame a line with function, source file and line.
QString CurrentStackTrace(int skipFrames = 0);
// Where the exception being handled on this thread was raised (the last one raised on it).
QString ThrowStackTrace();

enum TCrashKind { ckException, ckTerminate, ckSignal, ckFrozen };

struct TCrashReport {
    TCrashKind Kind = ckException;
    QString What;
    QString Text;
    QString FileName; // empty when it could not be written
    bool EarlierRun = false; // left by a run that ended on it, shown at this start
};

class TCrashReporter {
public:
    // Installs the terminate and signal handlers; one reporter per process, made on the
    // user-interface thread.
    TCrashReporter();
    ~TCrashReporter();
    TCrashReporter(const TCrashReporter&) = delete;
    TCrashReporter& operator=(const TCrashReporter&) = delete;
    static TCrashReporter* Instance();

    // At most 50 characters are kept.
    void SetTitle(const QString& title);
    QString Title() const;
    // Reports go to files only, never to a dialog.
    void SetUnattended(bool unattended) { m_unattended = unattended; }
    bool Unattended() const { return m_unattended; }
    // Where report files go (a trailing "/" is added); the profile folder when empty.
    void SetFolder(const QString& folder);
    // The additions: the debug log (none: the heading only) and the settings files, in order.
    void SetDebugLog(const TDebugLog* log);
    void SetSettingsFiles(const QStringList& files);
    // Milliseconds the user-interface thread may go without answering; 0 stops the check.
    void SetFrozenCheck(int milliseconds);
    int FrozenCheck() const { return m_frozenCheck; }

    // Reports written in this run.
    int ReportCount() const { return m_reportCount.load(); }
    QString LastReportFile() const;
    // Shows a report to the user; a dialog offering to mail it when unset. Tests answer here.
    std::function<void(const TCrashReport& report)> OnShowReport;
    // A line for the debug log about a report, given on the user-interface thread.
    std::function<void(const QString& line)> OnNote;
    // Tests only: runs on the failing thread once a crash's or an exception's report is the one
    // being written, before it is written, so that a test can hold it there while the freeze
    // watch looks.
    std::function<void()> HoldReport;
    // Times the freeze watch found the user-interface thread not answering, whether it wrote a
    // report then or not (another report was being written, or the program was ending on a crash).
    int FreezesSeen() const { return m_freezesSeen.load(); }

    // An exception that escaped an event handler: written, noted and shown.
    void ReportException(const QString& what);
    // The whole text of a report: title, what happened, the stack, then the additions.
    QString BuildReport(TCrashKind kind, const QString& what, const QString& stack) const;
    // Mails a written report through the [Reports] mail settings of the program settings file.
    TMailResult SendReport(const QString& fileName) const;

    // Reports of fatal signals that ended earlier runs and were never seen (no dialog can be shown
    // from a dying program), oldest first.
    std::vector<TCrashReport> UnseenSignalReports() const;
    // Shows the newest of them (they are then all seen, so each is shown once at most); false
    // when there was none. Nothing happens in an unattended run: no one would see it.
    bool ShowReportLeftByCrash();
    // The report dialog: what happened, where the report is, its text as details, "Send Report".
    std::unique_ptr<QMessageBox> ReportBox(const TCrashReport& report, QPushButton** send = nullptr) const;

    // For the signal and terminate handlers.
    QString WriteReport(const QString& text);
    void ShowReport(const TCrashReport& report);
    QString SignalReportFile(const QString& what, const QString& stack);
    bool OnUserInterfaceThread() const;

private:
    QString ReportFolder() const;
    QString SeenListFile() const;
    void Watch();
    void Answered();
    QString Additions() const;

    mutable std::timed_mutex m_configLock; // title, folder, additions: read by every thread
    QString m_title;
    QString m_folder;
    const TDebugLog* m_debugLog = nullptr;
    QStringList m_settingsFiles;
    std::atomic<bool> m_unattended{false};
    std::atomic<int> m_reportCount{0};
    QString m_lastFile;
    bool m_showing = false;

    int m_frozenCheck = 0;
    std::thread m_watchdog;
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    bool m_stopWatch = false;
    bool m_answered = true;
    std::atomic<int> m_freezesSeen{0};
    std::unique_ptr<QObject> m_pingTarget;
};

// The application object: an exception that escapes an event handler becomes a crash report
// instead of ending the program.
// In an unattended run an exception that tells of a limit of the system (out of memory, threads
// or open files) ends the event loop with OutOfResourcesExit instead.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    static constexpr int OutOfResourcesExit = 9;
    // The message of the exception that ended the loop so; empty when none did.
    const QString& ResourceError() const { return m_resourceError; }

private:
    QString m_resourceError;
};
