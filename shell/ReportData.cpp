/*
 * Builds the in-memory datasets that report layouts read. Each Fill or Define function first
 * clears the field list, adds its fields and opens the dataset, so the dataset always has its
 * columns, even when there is no store or session, before any rows are copied. Session and log
 * rows come from SQL queries on the local store and pass through CopyRows, which matches columns
 * by name. Debug rows come from the debug log's lines. Two helpers convert between the report type
 * setting and the log filter.
 */
#include "ReportData.h"
#include "Acct_Data.h"
#include "DataSet.h"
#include "DebugLog.h"
#include "Errors.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Each dataset field is matched by name to a query column once, before any row is read. A field
// the query lacks gets index -1 and reads as a null value in every row. Afterwards the dataset's
// cursor is left on its first row.
void CopyRows(QSqlQuery& query, TMemData& data)
{
    const QSqlRecord record = query.record();
    std::vector<int> columns;
    for (int i = 0; i < data.FieldCount(); ++i)
        columns.push_back(record.indexOf(data.Fields(i)->FieldName()));
    while (query.next()) {
        QVariantList values;
        for (int column : columns)
            values << (column < 0 ? QVariant() : query.value(column));
        data.AppendRow(values);
    }
    data.First();
}

} // namespace

void FillSessions(TMemData& data, TAcctData* store, qint64 session)
{
    data.ClearFields();
    data.AddField(QStringLiteral("ID"), ftInteger);
    data.AddField(QStringLiteral("Name"), ftString, 30);
    data.Open();
    // A negative session or no store leaves the dataset open but without rows, so layouts can
    // still refer to ID and Name.
    if (session < 0 || !store)
        return;
    QSqlQuery query(store->Database());
    query.prepare(
        QStringLiteral("SELECT \"ID\", \"Name\" FROM \"%1\" WHERE \"ID\" = ?").arg(TAcctData::SessionTableName));
    query.addBindValue(session);
    // A failed query throws EDatabaseError, with the driver's message prefixed by "Local store: ",
    // and no rows are copied.
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Local store: ") + query.lastError().text());
    CopyRows(query, data);
}

void FillLogs(TMemData& data, TAcctData* store, qint64 session, TLogFilter filter, const TLogColumnFilters& columns)
{
    data.ClearFields();
    data.AddField(QStringLiteral("Session"), ftInteger);
    data.AddField(QStringLiteral("ID"), ftInteger);
    data.AddField(QStringLiteral("Conduit"), ftString, 20);
    data.AddField(QStringLiteral("Source"), ftString, 20);
    data.AddField(QStringLiteral("Target"), ftString, 20);
    data.AddField(QStringLiteral("Name"), ftMemo);
    data.AddField(QStringLiteral("Message"), ftMemo);
    data.AddField(QStringLiteral("Success"), ftBoolean);
    data.AddField(QStringLiteral("Value"), ftFloat);
    data.Open();
    if (session < 0 || !store)
        return;
    QSqlQuery query = LogQuery(store, session, filter, columns);
    CopyRows(query, data);
}

void FillDebug(TMemData& data, const TDebugLog& log)
{
    data.ClearFields();
    data.AddField(QStringLiteral("Time"), ftDateTime);
    data.AddField(QStringLiteral("Source"), ftString, TDebugLog::SourceWidth);
    data.AddField(QStringLiteral("Message"), ftMemo);
    data.Open();
    // Values are given by position and must follow the order of the three fields added above.
    for (const TDebugLine& line : log.Lines())
        data.AppendRow({line.Time, line.Source, line.Message});
    data.First();
}

// Only the columns are defined here; no row is added.
void DefineSystem(TMemData& data)
{
    data.ClearFields();
    data.AddField(QStringLiteral("LinkName"), ftString, 100);
    data.AddField(QStringLiteral("IDTag"), ftString, 100);
    data.AddField(QStringLiteral("ReportType"), ftInteger);
    data.Open();
}

TLogFilter LogFilterOfReportType(int reportType)
{
    // For example, 2 gives lfFailedPosts, while 0, 3 or -1 give lfAllPosts.
    return reportType == 1 ? lfSuccessfulPosts : reportType == 2 ? lfFailedPosts : lfAllPosts;
}

int ReportTypeOfLogFilter(TLogFilter filter)
{
    // This is the inverse of LogFilterOfReportType: lfAllPosts and any other filter give 0.
    return filter == lfSuccessfulPosts ? 1 : filter == lfFailedPosts ? 2 : 0;
}
