/*
 * Installs the process's crash and freeze reporting: handlers for fatal signals, std::terminate
 * and a realtime signal, an alternate signal stack, and a hook on every C++ throw that records the
 * throwing stack per thread. BuildReport assembles a header, a stack, the debug log and the
 * settings files with their secrets masked, and WriteReport stores that text as a new owner-only
 * file. The bits of g_reports let exception and freeze reports be written one at a time, and let
 * only the first fatal failure write a crash report while later failures wait for it. A watchdog
 * thread pings the interface thread and reports it frozen when no answer comes in time.
 */
#include "CrashReport.h"
#include "Acct_Base_Registry.h"
#include "DateTime.h"
#include "Errors.h"
#include "Form_About.h"
#include "Format.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "ReportMail.h"
#include "SystemLimits.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <backward.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <system_error>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr int MaxFrames = 64;
constexpr int LockWaitMilliseconds = 2000;
// SIGABRT is caught as well, so the abort that TerminateHandler ends with also passes through
// FatalSignalHandler; there it finds the crash already claimed and only waits.
const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

TCrashReporter* g_reporter = nullptr;
// Set by the constructor to the thread that built the reporter. That thread counts as the
// interface thread and is the one the freeze signal is sent to.
pthread_t g_uiThread;
// One report is written at a time, and none once a crash's has begun: a crash leaves one report
// whatever the order in which its terminate handler, the abort after it, another failing thread
// and the freeze watch get there.
constexpr int ReportBeingWritten = 1; // a freeze's or an exception's
// Bits of g_reports: CrashClaimed is set by the first fatal failure and never cleared, and
// CrashWritten is set once that failure has finished, or given up on, its report.
constexpr int CrashClaimed = 2;
constexpr int CrashWritten = 4;
std::atomic<int> g_reports{0};
// The thread writing the report of ReportBeingWritten; none while it is being claimed or released.
std::atomic<pthread_t> g_reportWriter{};
// The thread that claimed the crash. If it fails again (for example, the abort after terminate),
// it must not wait for its own report.
std::atomic<pthread_t> g_crashThread{};
// A crash waits this long at most for another thread's report: that thread may never finish it.
constexpr int CrashWaitMilliseconds = 30000;
std::terminate_handler g_previousTerminate = nullptr;
// One saved action per entry of FatalSignals, at the same index, restored by the destructor.
struct sigaction g_previousActions[sizeof(FatalSignals) / sizeof(FatalSignals[0])];
struct sigaction g_previousFrozenAction;
// The fallback size below is tried when the large block cannot be had.
constexpr size_t AltStackSize = 8 * 1024 * 1024;
constexpr size_t SmallAltStackSize = 256 * 1024;
std::unique_ptr<char[]> g_altStack;

// Where the last exception of each thread was raised: the place that matters, not the handler
// that caught it.
thread_local void* t_throwFrames[MaxFrames];
// Zero until the first throw of the thread; ThrowStackTrace falls back to the current stack when
// at most one frame was recorded.
thread_local int t_throwCount = 0;

// The frames of the user-interface thread, taken inside its own signal handler.
void* g_frozenFrames[MaxFrames];
// -1 means the stack is not taken yet. The handler stores the count with release order, and
// UserInterfaceStack polls it with acquire order before reading the frames.
std::atomic<int> g_frozenCount{-1};

int FrozenStackSignal()
{
    // SIGRTMIN is only known at run time, so this is a function and not a constant.
    return SIGRTMIN + 3;
}

// The interrupted instruction from the signal context, on platforms that define REG_RIP; elsewhere
// nullptr, and callers then trace from where they are.
void* ProgramCounter(void* context)
{
#if defined(REG_RIP)
    return context ? reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]) : nullptr;
#else
    (void)context;
    return nullptr;
#endif
}

QString ThreadText(bool userInterface)
{
    return userInterface ? QStringLiteral("the user-interface thread")
                         : QStringLiteral("thread %1").arg(long(::syscall(SYS_gettid)));
}

QString FormatFrames(void* const* frames, int count)
{
    // Zero or a negative count yields a placeholder line, so a report always has something under
    // its stack heading.
    if (count <= 0)
        return QStringLiteral("(no stack trace could be taken)") + CRLF;
    backward::TraceResolver resolver;
    resolver.load_addresses(frames, count);
    QString text;
    for (int i = 0; i < count; ++i) {
        // The unwinder's mark for the end of the stack.
        if (frames[i] == reinterpret_cast<void*>(~uintptr_t(0)) || !frames[i])
            break;
        const backward::ResolvedTrace trace = resolver.resolve(
            backward::ResolvedTrace(backward::Trace(frames[i], size_t(i))));
        QString function = QString::fromStdString(trace.source.function.empty() ? trace.object_function
                                                                                : trace.source.function);
        if (function.isEmpty())
            function = QStringLiteral("??");
        // The index is left-aligned in three columns and the address is zero-padded to 16 hex
        // digits, giving lines like "#3   0x00000000004011a0 in main at main.cpp:12".
        QString line = QStringLiteral("#%1 0x%2 in %3")
                           .arg(i, -3)
                           .arg(quintptr(frames[i]), 16, 16, QLatin1Char('0'))
                           .arg(function);
        if (!trace.source.filename.empty())
            line +=
                QStringLiteral(" at %1:%2").arg(QString::fromStdString(trace.source.filename)).arg(trace.source.line);
        else if (!trace.object_filename.empty())
            line += QStringLiteral(" (%1)").arg(QFileInfo(QString::fromStdString(trace.object_filename)).fileName());
        text += line + CRLF;
        for (const auto& inliner : trace.inliners)
            text += QStringLiteral("     inlined in %1 at %2:%3")
                        .arg(QString::fromStdString(inliner.function), QString::fromStdString(inliner.filename))
                        .arg(inliner.line)
                + CRLF;
    }
    return text;
}

QString DemangledName(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // When demangling fails, the raw name is shown; freeing a null result is harmless.
    const QString text = QString::fromLatin1(status == 0 && demangled ? demangled : name);
    std::free(demangled);
    return text;
}

QString TypedExceptionText(const std::exception& e)
{
    return DemangledName(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
}

void ToStdErr(const QString& text)
{
    // A single write straight to the descriptor, bypassing stdio buffers; a short write is not
    // retried.
    const QByteArray line = (AppName() + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
    ssize_t ignored = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    (void)ignored;
}

void Written(const QString& fileName)
{
    ToStdErr(fileName.isEmpty()
                 ? QStringLiteral("a crash report could not be written")
                 : QStringLiteral("a crash report was written to ") + QDir::toNativeSeparators(fileName));
}

struct TRawTrace {
    void** Frames;
    int Count;
};

_Unwind_Reason_Code RawFrame(_Unwind_Context* context, void* state)
{
    auto* trace = static_cast<TRawTrace*>(state);
    // Stops at MaxFrames, because Frames is a fixed buffer of that size.
    if (trace->Count >= MaxFrames)
        return _URC_END_OF_STACK;
    int beforeInstruction = 0;
    uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // A return address points after its call: the call's own line is the one before.
    if (!beforeInstruction && ip > 0)
        --ip;
    trace->Frames[trace->Count++] = reinterpret_cast<void*>(ip);
    return _URC_NO_REASON;
}

// Runs on the user-interface thread when the watchdog asks for its stack. Allocates nothing:
// the thread may have been stopped anywhere.
void FrozenStackHandler(int, siginfo_t*, void* context)
{
    // errno is saved and restored, so the interrupted code does not see a value changed by the
    // unwinder.
    const int savedErrno = errno;
    TRawTrace trace{g_frozenFrames, 0};
    _Unwind_Backtrace(RawFrame, &trace);
    const void* interrupted = ProgramCounter(context);
    // Frames of the handler and the signal trampoline come first; everything before the
    // interrupted instruction is dropped. If that instruction is not among the frames, first stays
    // 0 and the whole trace is kept.
    int first = 0;
    for (int i = 0; i < trace.Count; ++i)
        if (g_frozenFrames[i] == interrupted) {
            first = i;
            break;
        }
    for (int i = first; i < trace.Count; ++i)
        g_frozenFrames[i - first] = g_frozenFrames[i];
    g_frozenCount.store(trace.Count - first, std::memory_order_release);
    errno = savedErrno;
}

// Sleeps only, so that it may run in a signal handler.
template <typename F>
void WaitWhile(F busy, int milliseconds)
{
    // Polls in 5 ms steps: a limit of 30000 ms means at most 6000 sleeps, and the wait ends as
    // soon as busy() is false.
    for (int waited = 0; busy() && waited < milliseconds; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool TryClaimReport()
{
    int idle = 0;
    // Succeeds only from 0, so any bit set fails the claim, including those of a crash.
    if (!g_reports.compare_exchange_strong(idle, ReportBeingWritten))
        return false;
    g_reportWriter.store(::pthread_self());
    return true;
}

// Waits for a report another thread is writing; false once a crash's report has begun.
bool ClaimReport()
{
    while (!TryClaimReport()) {
        // Once a crash has claimed, no other report may start; until then, this keeps polling
        // until the report in progress is released.
        if (g_reports.load() & CrashClaimed)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ReleaseReport()
{
    // The writer is cleared before the bit, so a crash that is waiting finishes as soon as the bit
    // goes.
    g_reportWriter.store(pthread_t{});
    g_reports.fetch_and(~ReportBeingWritten);
}

// True for the first fatal failure of the process, once a report another thread is writing is
// done (one this thread was writing never will be). A later failure (the abort that ends
// terminate, another thread failing) writes none: it waits until the crash's report is written
// and then ends the program.
bool ClaimCrashReport()
{
    const pthread_t self = ::pthread_self();
    // fetch_or returns the earlier value, so exactly one caller sees CrashClaimed unset and writes
    // the crash report.
    if (g_reports.fetch_or(CrashClaimed) & CrashClaimed) {
        // Another thread waits, bounded, for the crash report and then goes on to end the program;
        // the crashing thread's own second failure returns at once.
        if (!::pthread_equal(g_crashThread.load(), self))
            WaitWhile([] { return !(g_reports.load() & CrashWritten); }, CrashWaitMilliseconds);
        return false;
    }
    g_crashThread.store(self);
    // Waits for another thread's exception or freeze report to finish. If this very thread holds
    // that claim (it failed while writing), waiting would never end, so it does not wait.
    WaitWhile(
        [self] { return (g_reports.load() & ReportBeingWritten) && !::pthread_equal(g_reportWriter.load(), self); },
        CrashWaitMilliseconds);
    return true;
}

QString UserInterfaceStack()
{
    // Reset before signalling, so an old count is never taken for this request's answer.
    g_frozenCount.store(-1);
    if (::pthread_kill(g_uiThread, FrozenStackSignal()) != 0)
        return QStringLiteral("(the stack of the user-interface thread could not be taken)") + CRLF;
    // Waits up to 2000 ms in 10 ms steps. If the handler does not answer, a placeholder is given
    // instead of the stack.
    for (int waited = 0; waited < LockWaitMilliseconds && g_frozenCount.load(std::memory_order_acquire) < 0;
         waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int count = g_frozenCount.load(std::memory_order_acquire);
    if (count < 0)
        return QStringLiteral("(the stack of the user-interface thread could not be taken)") + CRLF;
    return FormatFrames(g_frozenFrames, count);
}

void FatalSignalHandler(int signal, siginfo_t* info, void* context)
{
    // Without the claim, or without a reporter, no report is written, but CrashWritten is still
    // set and the signal is raised again.
    if (ClaimCrashReport() && g_reporter) {
        if (g_reporter->HoldReport)
            g_reporter->HoldReport();
        backward::StackTrace stack;
        // With a known instruction pointer, the stack starts where the fault happened rather than
        // in this handler.
        if (void* pc = ProgramCounter(context))
            stack.load_from(pc, MaxFrames, context, info->si_addr);
        else
            stack.load_here(MaxFrames, context, info->si_addr);
        std::vector<void*> frames;
        for (size_t i = 0; i < stack.size(); ++i)
            frames.push_back(stack[i].addr);
        QString what = QStringLiteral("The program received the signal %1 (%2)")
                           .arg(QString::fromLatin1(sigabbrev_np(signal)), QString::fromLocal8Bit(strsignal(signal)));
        // Only these signals come from a faulting access or instruction, so only they carry a
        // meaningful si_addr.
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)
            what += QStringLiteral(" at address 0x%1").arg(quintptr(info->si_addr), 0, 16);
        Written(g_reporter->SignalReportFile(what, FormatFrames(frames.data(), int(frames.size()))));
    }
    // Set even when nothing was written, so threads waiting in ClaimCrashReport stop waiting.
    g_reports.fetch_or(CrashWritten);
    // The handler was reset on entry: the signal now does what it does without us.
    std::raise(signal);
}

void TerminateHandler()
{
    if (ClaimCrashReport() && g_reporter) {
        if (g_reporter->HoldReport)
            g_reporter->HoldReport();
        QString what = QStringLiteral("The program was ended by std::terminate");
        // The exception is rethrown only to learn its type and text; a type not derived from
        // std::exception gets a generic wording.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what += QStringLiteral(" after an exception that nothing caught: ") + TypedExceptionText(e);
            } catch (...) {
                what += QStringLiteral(" after an exception of unknown type that nothing caught");
            }
        }
        TCrashReport report;
        report.Kind = ckTerminate;
        report.What = what;
        // With a pending exception, the stack is the one recorded where it was thrown; otherwise
        // it is the current one, without this handler.
        report.Text = g_reporter->BuildReport(ckTerminate, what,
                                              std::current_exception() ? ThrowStackTrace() : CurrentStackTrace(1));
        report.FileName = g_reporter->WriteReport(report.Text);
        Written(report.FileName);
        g_reports.fetch_or(CrashWritten);
        // A dialog is shown only to a person, on the interface thread, with an application object.
        // Anything it throws is swallowed, so that abort still follows.
        if (!g_reporter->Unattended() && g_reporter->OnUserInterfaceThread() && qApp) {
            try {
                g_reporter->ShowReport(report);
            } catch (...) {
            }
        }
    }
    // Reached also when this thread did not write the report, so waiting threads are never left
    // waiting.
    g_reports.fetch_or(CrashWritten);
    std::abort();
}

} // namespace

// Every throw notes its stack before it goes on as usual.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* thrown, std::type_info* type, void (*destructor)(void*))
{
    // The stack is recorded before the exception is passed on, so it shows the throwing code
    // rather than the handler that catches it.
    TRawTrace trace{t_throwFrames, 0};
    _Unwind_Backtrace(RawFrame, &trace);
    t_throwCount = trace.Count;
    using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
    // Looked up once, on the first throw; every throw then continues to the next definition of
    // __cxa_throw.
    static const TThrow next = reinterpret_cast<TThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    next(thrown, type, destructor);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

// ---- the additions -----------------------------------------------------------------------------

QString DebugLogReport(const std::vector<TDebugLine>& lines)
{
    QString text = QStringLiteral("debug log:") + CRLF;
    // The plugins mask card numbers when they log them; a report that leaves the machine must
    // not depend on every line having been written so.
    for (const TDebugLine& line : lines)
        text += FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), line.Time) + QLatin1Char('\t') + line.Source
            + QLatin1Char('\t') + MaskCardNumbers(line.Message) + CRLF;
    return text;
}

bool IsSecretKey(const QString& key)
{
    // Matched as a substring of the lower-cased key: "DBPassword" becomes "dbpassword", which
    // contains "pass", so its value is masked.
    const QString k = key.trimmed().toLower();
    for (const char* word : {"pass", "pwd", "secret", "token", "apikey", "developerkey", "privatekey"})
        if (k.contains(QLatin1String(word)))
            return true;
    return false;
}

QString MaskSecrets(const QString& iniText)
{
    QStringList lines = iniText.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // A line ending in CR keeps it after masking, so files with CRLF line ends come out
        // unchanged apart from the masked values.
        const bool cr = line.endsWith(QLatin1Char('\r'));
        const QString body = cr ? line.chopped(1) : line;
        const QString trimmed = body.trimmed();
        const int equals = body.indexOf(QLatin1Char('='));
        // Section headers, ";" comments and lines without "=" are left as they are.
        if (equals < 0 || trimmed.startsWith(QLatin1Char('[')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        QString key = body.left(equals).trimmed();
        // A leading "~" is removed before the key is checked, so "~Password" is judged like
        // "Password".
        if (key.startsWith(QLatin1Char('~')))
            key.remove(0, 1);
        const QString value = body.mid(equals + 1).trimmed();
        if (value.isEmpty())
            continue;
        // Values starting with <ENC> are masked whatever their key; the key, the spaces and the
        // "=" are kept. For example, "Password = x" becomes "Password =****".
        if (value.startsWith(QLatin1String("<ENC>"), Qt::CaseInsensitive) || IsSecretKey(key))
            line = body.left(equals + 1) + QStringLiteral("****") + (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

QString IniFileReport(const QString& fileName)
{
    QString text = QFileInfo(fileName).fileName().toLower() + QLatin1Char(':') + CRLF;
    QFile file(fileName);
    // A missing file or one that cannot be read gives only its heading.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return text;
    QString content = MaskSecrets(QString::fromUtf8(file.readAll()));
    // Each double CRLF becomes a single one, which removes blank lines between entries.
    content.replace(QStringLiteral("\r\n\r\n"), CRLF);
    return text + content;
}

QString CurrentStackTrace(int skipFrames)
{
    backward::StackTrace stack;
    // Loads enough frames that, after this function and skipFrames are dropped, up to MaxFrames
    // remain.
    stack.load_here(MaxFrames + skipFrames + 1);
    std::vector<void*> frames;
    // The first frame is this function.
    for (size_t i = size_t(skipFrames) + 1; i < stack.size(); ++i)
        frames.push_back(stack[i].addr);
    return FormatFrames(frames.data(), int(frames.size()));
}

// ---- TCrashReporter ----------------------------------------------------------------------------

TCrashReporter::TCrashReporter() : m_pingTarget(std::make_unique<QObject>())
{
    g_reporter = this;
    g_uiThread = ::pthread_self();
    // Reset, so a reporter built again starts with no report claimed or written.
    g_reports = 0;
    // Capped at 50 characters, the same cap SetTitle applies.
    m_title = (AppName() + QStringLiteral(" Exception Report")).left(50);
    // Warms the unwinder and the symbol reader up, so that their first use inside a signal handler
    // loads and binds nothing new. The reader warms up on an address in no loaded object: on one of
    // the program's own it would read all its debugging data, a tenth of a second at every start,
    // and each report reads that afresh anyway.
    {
        backward::StackTrace stack;
        stack.load_here(MaxFrames);
        void* inNoObject = &stack;
        FormatFrames(&inNoObject, 1);
    }

    // Room to report a stack overflow from; short of memory, less room (the report of an overflow
    // may then fail) rather than no start.
    size_t altSize = AltStackSize;
    g_altStack.reset(new (std::nothrow) char[altSize]);
    if (!g_altStack) {
        altSize = SmallAltStackSize;
        g_altStack.reset(new (std::nothrow) char[altSize]);
    }
    // Without a block, no alternate stack is set, and the SA_ONSTACK handlers then run on the
    // thread's own stack.
    if (g_altStack) {
        stack_t alt{};
        alt.ss_sp = g_altStack.get();
        alt.ss_size = altSize;
        ::sigaltstack(&alt, nullptr);
    }
    for (size_t i = 0; i < std::size(FatalSignals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = FatalSignalHandler;
        // SA_NODEFER lets the same signal interrupt its own handler. SA_RESETHAND restores the
        // default action on entry, so the raise at the end of the handler reaches it.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(FatalSignals[i], &action, &g_previousActions[i]);
    }
    struct sigaction frozen {};
    frozen.sa_sigaction = FrozenStackHandler;
    // SA_RESTART resumes the system calls the interface thread was in when the stack request
    // interrupted it.
    frozen.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&frozen.sa_mask);
    ::sigaction(FrozenStackSignal(), &frozen, &g_previousFrozenAction);
    g_previousTerminate = std::set_terminate(TerminateHandler);
}

TCrashReporter::~TCrashReporter()
{
    // The watchdog is stopped before the handlers are removed, because it sends the freeze signal
    // to the interface thread.
    SetFrozenCheck(0);
    std::set_terminate(g_previousTerminate);
    for (size_t i = 0; i < std::size(FatalSignals); ++i)
        ::sigaction(FatalSignals[i], &g_previousActions[i], nullptr);
    ::sigaction(FrozenStackSignal(), &g_previousFrozenAction, nullptr);
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    g_altStack.reset();
    g_reporter = nullptr;
}

TCrashReporter* TCrashReporter::Instance()
{
    return g_reporter;
}

bool TCrashReporter::OnUserInterfaceThread() const
{
    return ::pthread_equal(::pthread_self(), g_uiThread) != 0;
}

void TCrashReporter::SetTitle(const QString& title)
{
    std::lock_guard<std::timed_mutex> lock(m_configLock);
    m_title = title.left(50);
}

QString TCrashReporter::Title() const
{
    std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
    // The lock is waited for with a limit, so a lock held by a stuck thread still yields a default
    // title instead of a hang.
    if (!lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
        return AppName() + QStringLiteral(" Exception Report");
    return m_title;
}

void TCrashReporter::SetFolder(const QString& folder)
{
    std::lock_guard<std::timed_mutex> lock(m_configLock);
    // A trailing slash is added ("/var/rep" becomes "/var/rep/") so a file name can be appended
    // directly; an empty folder stays empty and means ProfileDir.
    m_folder = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void TCrashReporter::SetDebugLog(const TDebugLog* log)
{
    std::lock_guard<std::timed_mutex> lock(m_configLock);
    m_debugLog = log;
}

void TCrashReporter::SetSettingsFiles(const QStringList& files)
{
    std::lock_guard<std::timed_mutex> lock(m_configLock);
    m_settingsFiles = files;
}

QString TCrashReporter::LastReportFile() const
{
    std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
    // Empty when the lock cannot be had within the limit, as well as when no report has been
    // written.
    if (!lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
        return QString();
    return m_lastFile;
}

QString TCrashReporter::Additions() const
{
    // Held while the additions are read, so that the window cannot take its debug log away.
    std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
        return CRLF + CRLF + QStringLiteral("(the program's additions could not be read)") + CRLF;
    std::vector<TDebugLine> lines;
    QString text = CRLF + CRLF;
    // Without a debug log, lines stays empty and the report shows only the log's heading.
    if (m_debugLog && !m_debugLog->Snapshot(lines, LockWaitMilliseconds))
        text += QStringLiteral("debug log:") + CRLF
            + QStringLiteral("(the debug log was being written and could not be read)") + CRLF;
    else
        text += DebugLogReport(lines);
    // Each settings file set by SetSettingsFiles follows, with its secrets masked by
    // IniFileReport.
    for (const QString& file : m_settingsFiles)
        text += CRLF + CRLF + IniFileReport(file);
    return text;
}

QString TCrashReporter::BuildReport(TCrashKind kind, const QString& what, const QString& stack) const
{
    const QString title = Title();
    // A freeze report names the interface thread, even though the watchdog thread writes it.
    const bool userInterface = kind == ckFrozen || OnUserInterfaceThread();
    // The title is underlined with "=" signs of the same length.
    QStringList lines{title,
                      QString(title.size(), QLatin1Char('=')),
                      QStringLiteral("Date/time : ")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                      QStringLiteral("Program   : ") + QDir::toNativeSeparators(AppDir() + AppName()) + QLatin1Char(' ')
                          + VersionText(BuildVersion()),
                      QStringLiteral("Profile   : ") + QDir::toNativeSeparators(ProfileDir()),
                      QStringLiteral("Process   : ") + QString::number(::getpid()),
                      QStringLiteral("Thread    : ") + ThreadText(userInterface),
                      QStringLiteral("Problem   : ") + what,
                      QString(),
                      QStringLiteral("stack trace of ") + ThreadText(userInterface) + QLatin1Char(':')};
    return lines.join(CRLF) + CRLF + stack + Additions();
}

QString TCrashReporter::WriteReport(const QString& text)
{
    QString folder;
    {
        std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
        if (lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
            folder = m_folder;
    }
    if (folder.isEmpty())
        folder = ProfileDir();
    // The millisecond timestamp in the name makes the sorted order of names the order of writing,
    // which UnseenSignalReports relies on.
    const QString stem = folder + AppName() + QStringLiteral("-crash-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QByteArray bytes = text.toUtf8();
    // On a name clash, suffixes -2 to -99 are tried; after that, or on any other failure to open,
    // an empty name reports failure.
    for (int n = 1; n < 100; ++n) {
        const QString name = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".txt");
        QFile file(name);
        // Never an existing file, and readable by its owner only: the report holds the session's data.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(name))
                continue;
            return QString();
        }
        // A partial file is removed, so a report file on disk is always complete.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            QFile::remove(name);
            return QString();
        }
        file.close();
        ++m_reportCount;
        // When the lock cannot be had in time, the file is still written and its name returned;
        // only m_lastFile keeps its old value.
        std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
        if (lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
            m_lastFile = name;
        return name;
    }
    return QString();
}

QString TCrashReporter::SignalReportFile(const QString& what, const QString& stack)
{
    return WriteReport(BuildReport(ckSignal, what, stack));
}

QString ThrowStackTrace()
{
    // The first frame is the throw itself.
    return t_throwCount > 1 ? FormatFrames(t_throwFrames + 1, t_throwCount - 1) : CurrentStackTrace(1);
}

void TCrashReporter::ReportException(const QString& what)
{
    // After a freeze's report being written; never once a crash's has begun: the program ends.
    if (!ClaimReport())
        return;
    TCrashReport report;
    report.Kind = ckException;
    report.What = what;
    {
        // The deleter runs when the block ends, so the claim is released even when building or
        // writing the report throws. It is released before the note and the dialog, so another
        // report is not held up while the dialog is open.
        const std::shared_ptr<void> done(nullptr, [](void*) { ReleaseReport(); });
        if (HoldReport)
            HoldReport();
        report.Text = BuildReport(ckException, what, ThrowStackTrace());
        report.FileName = WriteReport(report.Text);
    }
    Written(report.FileName);
    if (OnNote)
        OnNote(QStringLiteral("Exception Report ")
               + (report.FileName.isEmpty() ? QStringLiteral("could not be written")
                                            : QStringLiteral("written to ") + report.FileName)
               + QStringLiteral(" : ") + what);
    ShowReport(report);
}

void TCrashReporter::ShowReport(const TCrashReport& report)
{
    // One dialog at a time: an exception raised again while it is open is only written.
    if (m_unattended || m_showing)
        return;
    // TReset clears m_showing on every return path, including the early return after OnShowReport
    // and any exception.
    m_showing = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{m_showing};
    if (OnShowReport) {
        OnShowReport(report);
        return;
    }
    QPushButton* send = nullptr;
    const std::unique_ptr<QMessageBox> box = ReportBox(report, &send);
    box->exec();
    // Mail is sent only when a send button exists and it was the one clicked.
    if (!send || box->clickedButton() != send)
        return;
    const TMailResult result = SendReport(report.FileName);
    if (result.Ok())
        QMessageBox::information(nullptr, Title(), QStringLiteral("The report was sent."));
    else
        QMessageBox::warning(nullptr, Title(), QStringLiteral("The report could not be sent : ") + result.Error);
}

std::unique_ptr<QMessageBox> TCrashReporter::ReportBox(const TCrashReport& report, QPushButton** send) const
{
    QString text;
    switch (report.Kind) {
    case ckException:
        text = QStringLiteral(
            "The program met an error it could not handle. It goes on, but what it was doing is not done.");
        break;
    case ckTerminate: text = QStringLiteral("The program met an error it cannot go on from and will end."); break;
    case ckSignal: text = QStringLiteral("The program failed and will end."); break;
    case ckFrozen: text = QStringLiteral("The program did not respond for a long time."); break;
    }
    if (report.EarlierRun)
        text = QStringLiteral("The program failed the last time it ran and ended without a word:\n") + report.What
            + QLatin1Char('.');
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, Title(), text, QMessageBox::NoButton);
    box->setInformativeText(report.FileName.isEmpty() ? QStringLiteral("The report could not be written.")
                                                      : QStringLiteral("A report was written to ")
                                    + QDir::toNativeSeparators(report.FileName) + QLatin1Char('.'));
    box->setDetailedText(report.Text);
    // Without a written file there is nothing to attach, so no send button is offered.
    QPushButton* sendButton = report.FileName.isEmpty()
        ? nullptr
        : box->addButton(QStringLiteral("Send Report"), QMessageBox::ActionRole);
    if (sendButton)
        sendButton->setToolTip(
            QStringLiteral("Mail the report through the mail server of the Automated Processing settings"));
    box->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    // The caller may pass null when it does not need the send button.
    if (send)
        *send = sendButton;
    return box;
}

QString TCrashReporter::ReportFolder() const
{
    QString folder;
    {
        std::unique_lock<std::timed_mutex> lock(m_configLock, std::defer_lock);
        if (lock.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds)))
            folder = m_folder;
    }
    return folder.isEmpty() ? ProfileDir() : folder;
}

QString TCrashReporter::SeenListFile() const
{
    return ReportFolder() + AppName() + QStringLiteral("-crash.seen");
}

std::vector<TCrashReport> TCrashReporter::UnseenSignalReports() const
{
    QSet<QString> seen;
    QFile list(SeenListFile());
    if (list.open(QIODevice::ReadOnly))
        for (const QByteArray& line : list.readAll().split('\n'))
            seen.insert(QString::fromUtf8(line.trimmed()));
    const QString problem = QStringLiteral("Problem   : ");
    std::vector<TCrashReport> reports;
    // The names hold the time of writing, so their order is the order of the crashes.
    const QStringList names =
        QDir(ReportFolder()).entryList({AppName() + QStringLiteral("-crash-*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (seen.contains(name))
            continue;
        QFile file(ReportFolder() + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Only files whose Problem line comes from FatalSignalHandler count. Exception, terminate
        // and freeze reports were already shown or noted in their own run.
        const int at = text.indexOf(QLatin1Char('\n') + problem + QStringLiteral("The program received the signal"));
        if (at < 0)
            continue;
        TCrashReport report;
        report.Kind = ckSignal;
        report.EarlierRun = true;
        // The rest of that line, after "Problem   : ", is kept: for example, "The program received
        // the signal …" up to the line end.
        report.What = text.mid(at + 1 + problem.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
        report.Text = text;
        report.FileName = file.fileName();
        reports.push_back(report);
    }
    return reports;
}

bool TCrashReporter::ShowReportLeftByCrash()
{
    if (m_unattended)
        return false;
    const std::vector<TCrashReport> reports = UnseenSignalReports();
    if (reports.empty())
        return false;
    // Marked first: a program that fails again while the dialog is open must not show it again.
    QFile list(SeenListFile());
    if (list.open(QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Every unseen report is marked, but only the latest one is shown below.
        for (const TCrashReport& report : reports)
            list.write(QFileInfo(report.FileName).fileName().toUtf8() + '\n');
        list.close();
    }
    if (OnNote)
        OnNote(QStringLiteral("Exception Report of the last run shown : ") + reports.back().FileName);
    ShowReport(reports.back());
    return true;
}

TMailResult TCrashReporter::SendReport(const QString& fileName) const
{
    const TProgramSettings settings = ReadProgramSettings(TIniFile(ProgramSettingsFileName()));
    // Both a host and an address are needed; the missing setting is reported as a failure of the
    // connect stage without any attempt to connect.
    if (settings.ReportHost.trimmed().isEmpty() || settings.ReportEmail.trimmed().isEmpty()) {
        TMailResult result;
        result.Stage = msConnect;
        result.Error = QStringLiteral("no mail server or address is set under \"Automated Processing\"");
        return result;
    }
    TMailMessage message;
    message.Subject = Title();
    message.FromName = AppName();
    message.FromAddress = settings.ReportFromAddress.trimmed();
    message.To = settings.ReportEmail.trimmed();
    message.BodyLines = {QStringLiteral("The crash report of %1 is attached.").arg(AppName())};
    message.Attachment = fileName;
    message.AttachmentType = QStringLiteral("text/plain");
    return SendMail(MailServerOf(settings), message);
}

// ---- the frozen-thread check -------------------------------------------------------------------

void TCrashReporter::SetFrozenCheck(int milliseconds)
{
    // Any running watchdog is stopped and joined first, so at most one runs; a limit of 0, or a
    // negative one, only stops it.
    if (m_watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_watchLock);
            m_stopWatch = true;
        }
        m_watchWake.notify_all();
        m_watchdog.join();
    }
    m_frozenCheck = std::max(0, milliseconds);
    if (m_frozenCheck == 0)
        return;
    m_stopWatch = false;
    // Starts as answered, so the first loop of the new watchdog begins with a fresh ping.
    m_answered = true;
    try {
        m_watchdog = StartThread([this] { Watch(); }, QStringLiteral("The frozen-thread check"));
    } catch (...) {
        m_frozenCheck = 0;
        throw;
    }
}

void TCrashReporter::Answered()
{
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_answered = true;
    }
    m_watchWake.notify_all();
}

void TCrashReporter::Watch()
{
    const auto limit = std::chrono::milliseconds(m_frozenCheck);
    // The pause between checks is a quarter of the limit, clamped to 1..1000 ms: 10000 ms gives
    // 1000 ms, and 2000 ms gives 500 ms.
    const auto pause = std::chrono::milliseconds(std::clamp(m_frozenCheck / 4, 1, 1000));
    std::unique_lock<std::mutex> lock(m_watchLock);
    while (!m_stopWatch) {
        m_answered = false;
        // m_pingTarget was made by the constructor and so belongs to that thread. The queued call
        // therefore runs only when that thread's event loop is handling events.
        QMetaObject::invokeMethod(
            m_pingTarget.get(), [this] { Answered(); }, Qt::QueuedConnection);
        // True when an answer or a stop arrived within the limit; the wait releases the lock, so
        // Answered can set the flag.
        if (m_watchWake.wait_for(lock, limit, [this] { return m_answered || m_stopWatch; })) {
            m_watchWake.wait_for(lock, pause, [this] { return m_stopWatch; });
            continue;
        }
        // The interface thread writing an exception's report is slow, not frozen; one failing is
        // reported as a crash.
        if (!TryClaimReport()) {
            ++m_freezesSeen;
            continue;
        }
        // The lock is released while the report is built and written, so Answered is not blocked
        // meanwhile.
        lock.unlock();
        TCrashReport report;
        report.Kind = ckFrozen;
        report.What =
            QStringLiteral("The user-interface thread did not respond for %1 seconds").arg(m_frozenCheck / 1000.0);
        try {
            report.Text = BuildReport(ckFrozen, report.What, UserInterfaceStack());
            report.FileName = WriteReport(report.Text);
        } catch (...) {
            // The claim is released before the exception leaves the thread, so other reports are
            // not blocked for good.
            ReleaseReport();
            throw;
        }
        ReleaseReport();
        ++m_freezesSeen;
        Written(report.FileName);
        lock.lock();
        // One report per freeze: the next check starts once the thread answers again.
        m_watchWake.wait(lock, [this] { return m_answered || m_stopWatch; });
        if (m_stopWatch)
            break;
        // The note and the dialog are queued to the interface thread, which has just shown that it
        // handles events again.
        QMetaObject::invokeMethod(
            m_pingTarget.get(),
            [this, report] {
                if (OnNote)
                    OnNote(QStringLiteral("Frozen Thread Report ")
                           + (report.FileName.isEmpty() ? QStringLiteral("could not be written")
                                                        : QStringLiteral("written to ") + report.FileName)
                           + QStringLiteral(" : ") + report.What);
                ShowReport(report);
            },
            Qt::QueuedConnection);
    }
}

// ---- TApplication ------------------------------------------------------------------------------

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt cannot carry an exception through its event loop: it would end the program.
    QString what;
    bool ending = false;
    try {
        // The event is handled inside a try block; any exception that escapes goes to the handlers
        // below.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Without a reporter, the exception goes on as before.
        if (!TCrashReporter::Instance())
            throw;
        what = TypedExceptionText(e);
        // Nobody is there to decide whether an unattended run goes on short of memory: it ends.
        ending = IsOutOfResources(e) && TCrashReporter::Instance()->Unattended();
        if (ending) {
            m_resourceError = ExceptionText(e);
            // exit asks the event loop to end with that code; the report below is still attempted.
            exit(OutOfResourcesExit);
        }
    } catch (...) {
        if (!TCrashReporter::Instance())
            throw;
        what = QStringLiteral("an exception of unknown type");
    }
    try {
        // A type with no name in QEvent::Type is shown as its number.
        const char* eventName = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        const QString where = QStringLiteral(" (while %1 \"%2\" handled the event %3)")
                                  .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName(),
                                       eventName ? QString::fromLatin1(eventName)
                                                 : QString::number(int(event->type())));
        TCrashReporter::Instance()->ReportException(QStringLiteral("An exception escaped an event handler: ") + what
                                                    + where);
    } catch (...) {
        // Short of memory the report may fail as well; the run ends all the same.
        if (!ending)
            throw;
    }
    // Returns false for an event whose handler threw, as for an event that was not handled.
    return false;
}
