/*
 * Records posting results in the local store and reads them back for the history views. A
 * TSessionHistory inserts a session row on the first AddPostLog after construction or ResetSession
 * and keeps its ID. Every later log row is tagged with that ID through one statement the store
 * keeps for reuse. The free functions build the session list and the filtered log query. They also
 * make the export name and the tab-delimited export lines from that same log query. Each failed
 * exec goes through Run and becomes EDatabaseError.
 */
#include "SessionHistory.h"
#include "Acct_Data.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Every query in this file is executed here, so each failure surfaces the same way, with the
// driver's text after "Local store: ".
void Run(QSqlQuery& query)
{
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Local store: ") + query.lastError().text());
}

// A NULL field becomes an empty string. Field names are matched case-insensitively: Success is
// written as True or False, Value through FloatToStr, and any other field in its plain string
// form.
QString FieldText(const QVariant& value, const QString& fieldName)
{
    if (value.isNull())
        return QString();
    if (fieldName.compare(QLatin1String("Success"), Qt::CaseInsensitive) == 0)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (fieldName.compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0)
        return FloatToStr(value.toDouble());
    return value.toString();
}

} // namespace

QString TSessionHistory::SessionName(double dateTime)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), dateTime);
}

void TSessionHistory::NewSession()
{
    QSqlQuery query(m_store->Database());
    query.prepare(QStringLiteral("INSERT INTO \"%1\" (\"Name\") VALUES (?)").arg(TAcctData::SessionTableName));
    query.addBindValue(SessionName(Now()));
    Run(query);
    // The generated ID becomes current, and later AddPostLog calls reuse it until ResetSession
    // sets it back to -1.
    m_sessionID = query.lastInsertId().toInt();
}

void TSessionHistory::AddPostLog(const QString& conduit, const QString& source, const QString& target,
                                 const QString& text, const QString& message, bool success, double value)
{
    // -1 means no session yet, so the first result after construction or ResetSession opens one
    // before its row is written.
    if (m_sessionID == -1)
        NewSession();
    // A row for every record of a cycle: the statement is made once.
    TStoreStatement& insert = m_store->KeptStatement(
        QStringLiteral("INSERT INTO \"%1\" (\"Session\", \"Conduit\", \"Source\", \"Target\", \"Name\", "
                       "\"Message\", \"Success\", \"Value\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(TAcctData::LogTableName));
    // The bound values follow the column list in order: Session, Conduit, Source, Target, Name
    // (the text argument), Message, Success, Value.
    insert.Start({m_sessionID, conduit, source, target, text, message, success, value});
    insert.Step();
    insert.Reset();
}

// Name is aliased to "Session Name" so a query model shows that as the column header; rows come in
// ID order, which is insertion order.
QSqlQuery SessionsQuery(TAcctData* store)
{
    QSqlQuery query(store->Database());
    query.prepare(QStringLiteral("SELECT \"ID\", \"Name\" AS \"Session Name\" FROM \"%1\" ORDER BY \"ID\"")
                      .arg(TAcctData::SessionTableName));
    Run(query);
    return query;
}

const QStringList& LogFilterColumns()
{
    static const QStringList columns{QStringLiteral("ID"), QStringLiteral("Conduit"), QStringLiteral("Name"),
                                     QStringLiteral("Message")};
    return columns;
}

QSqlQuery LogQuery(TAcctData* store, qint64 session, TLogFilter filter, const TLogColumnFilters& columns)
{
    // Placeholder order is fixed: the session first, then Success when filtering, then one value
    // per matched column in LogFilterColumns order. The bindings below follow that same order.
    QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE \"Session\" = ?").arg(TAcctData::LogTableName);
    if (filter != lfAllPosts)
        sql += QStringLiteral(" AND \"Success\" = ?");
    // Column names come from the fixed list only; the values are bound.
    QStringList values;
    // The loop walks the fixed list, not the map, so only these four names ever reach the SQL
    // text. CAST to TEXT compares as strings, so a filter of "12" on ID matches the integer 12.
    for (const QString& column : LogFilterColumns())
        if (columns.contains(column)) {
            sql += QStringLiteral(" AND CAST(\"%1\" AS TEXT) = ?").arg(column);
            values << columns.value(column);
        }
    sql += QStringLiteral(" ORDER BY \"ID\"");
    QSqlQuery query(store->Database());
    query.prepare(sql);
    query.addBindValue(session);
    if (filter != lfAllPosts)
        query.addBindValue(filter == lfSuccessfulPosts);
    for (const QString& value : values)
        query.addBindValue(value);
    Run(query);
    return query;
}

QString LogFilterCaption(TLogFilter filter)
{
    // The leading blank lets a caller append the caption straight after other text; any unlisted
    // value reads as All Posts.
    switch (filter) {
    case lfSuccessfulPosts: return QStringLiteral(" Successful Posts");
    case lfFailedPosts: return QStringLiteral(" Failed Posts");
    default: return QStringLiteral(" All Posts");
    }
}

QString HistoryExportFileName(const QString& sessionName, TLogFilter filter)
{
    QString name = QStringLiteral("Session History");
    TDateTime when = 0;
    // A session name that TryStrToDateTime cannot read, even after trimming, leaves the time stamp
    // out, so the name is "Session History" plus the caption.
    if (TryStrToDateTime(sessionName.trimmed(), when))
        name += QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), when);
    name += LogFilterCaption(filter);
    // A slash or colon in the name is replaced, so the result holds no path separator or colon.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('.'));
    return name + QStringLiteral(".txt");
}

QStringList HistoryExportLines(TAcctData* store, qint64 session, TLogFilter filter, const TLogColumnFilters& columns)
{
    QSqlQuery query = LogQuery(store, session, filter, columns);
    // The record is read once before iterating. Its field names give both the header line and the
    // names FieldText uses to choose special formatting.
    const QSqlRecord record = query.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    QStringList lines{names.join(QLatin1Char('\t'))};
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < record.count(); ++i)
            fields << FieldText(query.value(i), names[i]);
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}
