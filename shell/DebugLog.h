#pragma once
// The debug log of the run: lines kept in memory for the "Debug Messages" page and, for unattended
// and override runs, appended to "<program folder><program name>.log".
#include "DateTime.h"
#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <vector>

class TBaseClass;

struct TDebugLine {
    TDateTime Time = 0;
    QString Source; // at most SourceWidth characters
    QString Message;
};

class TDebugLog : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int SourceWidth = 20;

    explicit TDebugLog(QObject* parent = nullptr);
    ~TDebugLog() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    // Empty: no file is written.
    const QString& FileName() const { return m_fileName; }
    // True once a line of this run reached the file.
    bool FileWritten() const { return m_fileWritten; }
    void SetFileName(const QString& fileName);
    // 0 (the default): every line of the run stays in memory. Otherwise at least the last Lines
    // and at most twice as many; for runs nobody watches, whose file holds every line.
    void SetKeptLines(int lines) { m_keptLines = std::max(0, lines); }

    // The source is the display name of the sender's class, "General" for any other sender.
    void Add(const TBaseClass* sender, const QString& msg);
    void AddLine(const QString& source, const QString& msg);

    // Lines raised before any debug log exists (notes on the command line, the class library's own
    // messages while it starts) wait until a log takes them; they keep their time.
    static void AddPending(const QString& source, const QString& msg);
    // Appends the waiting lines; the class library's later messages (RouteQtMessages) come here too.
    void TakePending();

    const std::vector<TDebugLine>& Lines() const { return m_lines; }
    // A copy of the lines that any thread may take (a crash report of a frozen window). False when
    // they could not be had within WaitMilliseconds: the thread adding a line holds them.
    bool Snapshot(std::vector<TDebugLine>& lines, int waitMilliseconds) const;
    // "<yyyy-mm-dd hh:nn:ss.zzz> <source padded to 20> <message>" (without line end).
    static QString FileLine(TDateTime time, const QString& source, const QString& msg);
    // The same line in UTF-8, appended to Out.
    static void AppendFileLine(QByteArray& out, TDateTime time, const QString& source, const QString& msg);
    // One line per row: time, source and message separated by TAB.
    QStringList ExportLines() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Append(TDateTime time, const QString& source, const QString& msg);
    void AppendToFile(const QByteArray& bytes);
    void CloseFile();
    void DropOldLines();
    bool m_enabled = true;
    bool m_fileFailureReported = false;
    bool m_fileWritten = false;
    QString m_fileName;
    int m_file = -1; // the log file, open from its first line to the end of the run
    QByteArray m_fileLine; // the line being written, kept for its capacity
    int m_keptLines = 0;
    std::vector<TDebugLine> m_lines;
    mutable std::timed_mutex m_linesLock; // only the user-interface thread adds lines
};

// The class library's warnings and notes join the debug log under the source "Qt" instead of
// standard error, which then holds only the program's own lines. Fatal messages still end the
// program as usual. Call before the application object exists to catch its messages too.
void RouteQtMessages();

// Writes Lines to FileName, each followed by CR LF; false when the file cannot be written.
bool SaveLines(const QStringList& lines, const QString& fileName);
