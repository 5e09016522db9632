#pragma once
// Posting sessions and the posting log in the local store (tables ActSess and ActLog), the
// history filters and the tab-delimited exports.
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class TAcctData;

enum TLogFilter { lfAllPosts, lfSuccessfulPosts, lfFailedPosts };
// The log grid's column filters: a shown column ("ID", "Conduit", "Name", "Message") and the one
// value its rows must hold. Other column names are ignored.
using TLogColumnFilters = QMap<QString, QString>;
// The columns the log grid offers filters on.
const QStringList& LogFilterColumns();

class TSessionHistory {
public:
    explicit TSessionHistory(TAcctData* store) : m_store(store) {}

    // The session that receives post results; -1 when the next result starts a new one.
    int SessionID() const { return m_sessionID; }
    void ResetSession() { m_sessionID = -1; }
    // Appends a session named by the current date and time and makes it current.
    void NewSession();
    // One row of the posting log under the current session (started first when there is none).
    void AddPostLog(const QString& conduit, const QString& source, const QString& target, const QString& text,
                    const QString& message, bool success, double value);

    // "yyyy-mm-dd hh:nn:ss": the session name of a moment.
    static QString SessionName(double dateTime);

private:
    TAcctData* m_store;
    int m_sessionID = -1;
};

// The queries run at once and can be shown by a query model. EDatabaseError when one fails.
// The sessions (ID, "Session Name") in ID order.
QSqlQuery SessionsQuery(TAcctData* store);
// Every column of the log rows of a session under the filter, in ID order.
QSqlQuery LogQuery(TAcctData* store, qint64 session, TLogFilter filter, const TLogColumnFilters& columns = {});
// " All Posts", " Successful Posts", " Failed Posts".
QString LogFilterCaption(TLogFilter filter);
// "Session History <yyyymmddhhnnss> <filter caption>.txt" for a session name; without a readable
// session date, "Session History <filter caption>.txt".
QString HistoryExportFileName(const QString& sessionName, TLogFilter filter);
// The log table's field names joined by TAB, then one line per log row of the session under the
// filter, in ID order.
QStringList HistoryExportLines(TAcctData* store, qint64 session, TLogFilter filter,
                               const TLogColumnFilters& columns = {});
