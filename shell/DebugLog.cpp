#include "DebugLog.h"
#include "Acct_Base_Item.h"
#include <QFile>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");
}

TDebugLog::TDebugLog(QObject* parent) : QAbstractTableModel(parent)
{
}

void TDebugLog::Add(const TBaseClass* sender, const QString& msg)
{
    AddLine(sender ? sender->DisplayName() : QStringLiteral("General"), msg);
}

void TDebugLog::AddLine(const QString& source, const QString& msg)
{
    if (!m_enabled)
        return;
    const TDateTime now = Now();
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.push_back({now, source.left(SourceWidth), msg});
    endInsertRows();
    if (!m_fileName.isEmpty())
        AppendToFile(FileLine(now, source, msg) + QStringLiteral("\r\n"));
}

QString TDebugLog::FileLine(TDateTime time, const QString& source, const QString& msg)
{
    return FormatDateTime(TimeFormat, time) + QLatin1Char(' ') + source.leftJustified(SourceWidth, QLatin1Char(' '))
           + QLatin1Char(' ') + msg;
}

void TDebugLog::AppendToFile(const QString& line)
{
    // Opened and closed for every line; while one copy writes, the others wait for the lock so
    // lines from two running copies never interleave. Failures are ignored: the next line tries again.
    const QByteArray path = QFile::encodeName(m_fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX) == 0) {
        const QByteArray bytes = line.toUtf8();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

QStringList TDebugLog::ExportLines() const
{
    QStringList lines;
    for (const TDebugLine& line : m_lines)
        lines << FormatDateTime(TimeFormat, line.Time) + QLatin1Char('\t') + line.Source + QLatin1Char('\t') + line.Message;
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
