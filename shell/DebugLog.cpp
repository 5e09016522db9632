#include "DebugLog.h"
#include "Acct_Base.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");

struct PendingLines {
    QMutex mutex;
    std::vector<TDebugLine> lines;
    TDebugLog* receiver = nullptr; // the log that took them; later Qt messages go there
};

PendingLines& Pending()
{
    static PendingLines pending;
    return pending;
}

QtMessageHandler g_previousHandler = nullptr;
thread_local bool t_inHandler = false;

// Qt's notes that say nothing of this run: the off-screen platform of a run without a window has no
// window manager to pass a window's size limits to, and says so for every window with limits.
bool IsPlatformChatter(QtMsgType type, const QString& msg)
{
    return type == QtWarningMsg && msg == QLatin1String("This plugin does not support propagateSizeHints()");
}

void QtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // A fatal message ends the program: it must still reach standard error. A message raised
    // while one is being logged would only come back here.
    if (type == QtFatalMsg || t_inHandler) {
        if (g_previousHandler)
            g_previousHandler(type, context, msg);
        return;
    }
    if (IsPlatformChatter(type, msg))
        return;
    t_inHandler = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The log is a model of the user-interface thread.
        const TDateTime time = Now();
        QMetaObject::invokeMethod(
            app,
            [time, msg] {
                PendingLines& pending = Pending();
                if (pending.receiver) {
                    pending.receiver->AddLine(QStringLiteral("Qt"), msg);
                } else {
                    QMutexLocker lock(&pending.mutex);
                    pending.lines.push_back({time, QStringLiteral("Qt"), msg});
                }
            },
            Qt::QueuedConnection);
    } else if (TDebugLog* receiver = Pending().receiver) {
        receiver->AddLine(QStringLiteral("Qt"), msg);
    } else {
        TDebugLog::AddPending(QStringLiteral("Qt"), msg);
    }
    t_inHandler = false;
}

} // namespace

void RouteQtMessages()
{
    QtMessageHandler previous = qInstallMessageHandler(QtMessageToLog);
    if (previous != QtMessageToLog)
        g_previousHandler = previous;
}

TDebugLog::TDebugLog(QObject* parent) : QAbstractTableModel(parent)
{
}

TDebugLog::~TDebugLog()
{
    CloseFile();
    PendingLines& pending = Pending();
    QMutexLocker lock(&pending.mutex);
    if (pending.receiver == this)
        pending.receiver = nullptr;
}

void TDebugLog::SetFileName(const QString& fileName)
{
    if (fileName != m_fileName)
        CloseFile();
    m_fileName = fileName;
}

void TDebugLog::CloseFile()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

void TDebugLog::AddPending(const QString& source, const QString& msg)
{
    PendingLines& pending = Pending();
    QMutexLocker lock(&pending.mutex);
    pending.lines.push_back({Now(), source, msg});
}

void TDebugLog::TakePending()
{
    std::vector<TDebugLine> lines;
    {
        PendingLines& pending = Pending();
        QMutexLocker lock(&pending.mutex);
        lines.swap(pending.lines);
        pending.receiver = this;
    }
    for (const TDebugLine& line : lines)
        Append(line.Time, line.Source, line.Message);
}

void TDebugLog::Add(const TBaseClass* sender, const QString& msg)
{
    AddLine(sender ? sender->DisplayName() : QStringLiteral("General"), msg);
}

void TDebugLog::AddLine(const QString& source, const QString& msg)
{
    Append(Now(), source, msg);
}

void TDebugLog::Append(TDateTime time, const QString& source, const QString& msg)
{
    if (!m_enabled)
        return;
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    {
        std::lock_guard<std::timed_mutex> lock(m_linesLock);
        m_lines.push_back({time, source.left(SourceWidth), msg});
    }
    endInsertRows();
    if (m_keptLines > 0 && m_lines.size() >= 2 * size_t(m_keptLines))
        DropOldLines();
    if (!m_fileName.isEmpty()) {
        m_fileLine.resize(0);
        AppendFileLine(m_fileLine, time, source, msg);
        m_fileLine += "\r\n";
        AppendToFile(m_fileLine);
    }
}

void TDebugLog::DropOldLines()
{
    const int drop = int(m_lines.size()) - m_keptLines;
    beginRemoveRows(QModelIndex(), 0, drop - 1);
    {
        std::lock_guard<std::timed_mutex> lock(m_linesLock);
        m_lines.erase(m_lines.begin(), m_lines.begin() + drop);
    }
    endRemoveRows();
}

void TDebugLog::AppendFileLine(QByteArray& out, TDateTime time, const QString& source, const QString& msg)
{
    // Lines come many to a second: the moment up to its second is formatted once.
    thread_local qint64 lastSecond = -1;
    thread_local QByteArray lastPrefix;
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(time, hour, min, sec, msec);
    const qint64 second = qint64(DateOf(time)) * 86400 + hour * 3600 + min * 60 + sec;
    if (second != lastSecond || lastPrefix.isEmpty()) {
        lastPrefix = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss."), time).toLatin1();
        lastSecond = second;
    }
    // Written straight into the line's bytes, sized once: a line per statement makes every copy
    // count.
    thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    auto put = [](char* at, const QString& text) {
        char* end = utf8.appendToBuffer(at, text);
        if (utf8.hasError()) {
            // A lone surrogate half is written as the rest of the program writes it ('?').
            utf8.resetState();
            const QByteArray bytes = text.toUtf8();
            end = std::copy(bytes.cbegin(), bytes.cend(), at);
        }
        return end;
    };
    const qsizetype start = out.size();
    const qsizetype padding = std::max<qsizetype>(0, SourceWidth - source.size());
    out.resize(start + lastPrefix.size() + 4 + utf8.requiredSpace(source.size()) + padding + 1
               + utf8.requiredSpace(msg.size()));
    char* at = out.data() + start;
    at = std::copy(lastPrefix.cbegin(), lastPrefix.cend(), at);
    *at++ = char('0' + msec / 100);
    *at++ = char('0' + msec / 10 % 10);
    *at++ = char('0' + msec % 10);
    *at++ = ' ';
    at = put(at, source);
    at = std::fill_n(at, padding, ' ');
    *at++ = ' ';
    at = put(at, msg);
    out.resize(at - out.constData());
}

QString TDebugLog::FileLine(TDateTime time, const QString& source, const QString& msg)
{
    QByteArray line;
    AppendFileLine(line, time, source, msg);
    return QString::fromUtf8(line);
}

void TDebugLog::AppendToFile(const QByteArray& bytes)
{
    // Opened at the first line and kept for the run; each line is one write to a file opened for
    // appending, which the system never interleaves with another copy's line. After a failure the
    // file is closed and the next line opens it again; the first failure is told on standard
    // error, since a scheduled run has no other witness.
    int error = 0;
    if (m_file < 0) {
        const QByteArray path = QFile::encodeName(m_fileName);
        m_file = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (m_file < 0)
            error = errno;
    }
    if (m_file >= 0) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_file, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            done += n;
        }
        if (error != 0)
            CloseFile();
        else
            m_fileWritten = true;
    }
    if (error != 0 && !m_fileFailureReported) {
        m_fileFailureReported = true;
        std::fprintf(stderr, "%s: cannot write the log file %s (%s)\n", AppName().toLocal8Bit().constData(),
                     QDir::toNativeSeparators(m_fileName).toLocal8Bit().constData(), std::strerror(error));
    }
}

bool TDebugLog::Snapshot(std::vector<TDebugLine>& lines, int waitMilliseconds) const
{
    std::unique_lock<std::timed_mutex> lock(m_linesLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(std::max(0, waitMilliseconds))))
        return false;
    lines = m_lines;
    return true;
}

QStringList TDebugLog::ExportLines() const
{
    QStringList lines;
    for (const TDebugLine& line : m_lines)
        lines << FormatDateTime(TimeFormat, line.Time) + QLatin1Char('\t') + line.Source + QLatin1Char('\t')
                + line.Message;
    return lines;
}

int TDebugLog::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TDebugLog::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TDebugLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()) || role != Qt::DisplayRole)
        return {};
    const TDebugLine& line = m_lines[size_t(index.row())];
    switch (index.column()) {
    case 0: return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), line.Time);
    case 1: return line.Source;
    default: return line.Message;
    }
}

QVariant TDebugLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[3] = {"Time", "Source", "Message"};
    return section >= 0 && section < 3 ? QString::fromLatin1(names[section]) : QVariant();
}

bool SaveLines(const QStringList& lines, const QString& fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines)
        file.write((line + QStringLiteral("\r\n")).toUtf8());
    return file.commit();
}
