/*
 * Wraps one SQLite connection, opened through the coalescing VFS, that runs SQL text with QVariant
 * parameters and returns rows as QVariants. SqliteDb keeps prepared SqliteStatement objects in a
 * cache keyed by their text and hands them out as shared handles. Each statement caches its column
 * names and declared types until SQLite prepares it again. The update and rollback hooks count
 * changes per watched table; TableVersion turns these counts into a version, and KeptQuery reuses
 * stored rows while that version holds, but only when m_soleWriter is set.
 */
#include "SqliteDb.h"
#include "SqliteVfs.h"
#include "SystemErrors.h"
#include <QDate>
#include <algorithm>
#include <sqlite3.h>

namespace MyobDriver {

namespace {
// Throws SQLite's message for rc on db, so callers after a failed call never continue.
[[noreturn]] void Fail(sqlite3* db, int rc)
{
    throw ESqliteError(SqliteErrorText(db, rc), rc);
}
} // namespace

QString QuoteIdentifier(const QString& name)
{
    // Doubles any embedded quote and wraps the result, so a"b becomes "a""b" and always reads as
    // one identifier.
    return "\"" + QString(name).replace("\"", "\"\"") + "\"";
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    // Only the first statement is compiled; tail points at the text after it.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        Fail(db, rc);
    // Text holding only whitespace or comments gives SQLITE_OK with no statement.
    if (!m_stmt)
        throw ESqliteError("empty statement", SQLITE_MISUSE);
    // A constructor that throws runs no destructor, so the handle is finalized here before the
    // throw.
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw ESqliteError("more than one statement", SQLITE_MISUSE);
    }
}

SqliteStatement::~SqliteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void SqliteStatement::Bind(const QVariantList& params)
{
    // A statement left mid-step cannot take new values; clearing makes any parameter not supplied
    // bind as NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // SQLite numbers parameters from 1.
        const int index = i + 1;
        int rc;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            // Bools and every integer type are stored as 64-bit integers.
            case QMetaType::Long: rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(m_stmt, index, v.toDouble()); break;
            case QMetaType::QDate: {
                // Dates become YYYY-MM-DD text.
                const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because t is freed at the end of
                // this block.
                rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Any other type is bound as its string form.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            Fail(m_db, rc);
    }
}

bool SqliteStatement::Step()
{
    // Returns true for each row and false once finished; any other code throws, so callers loop
    // while Step is true.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(m_db, rc);
}

void SqliteStatement::Reset()
{
    sqlite3_reset(m_stmt);
}
int SqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}
QString SqliteStatement::ColumnName(int i) const
{
    // Returns an empty string for an index outside the columns.
    Describe();
    return i >= 0 && i < m_names.size() ? m_names[i] : QString();
}

QString SqliteStatement::ColumnDeclType(int i) const
{
    Describe();
    return i >= 0 && i < m_declTypes.size() ? m_declTypes[i] : QString();
}

void SqliteStatement::Describe() const
{
    // A kept statement gives the same columns until SQLite prepares it again for a changed schema.
    const int prepared = sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = sqlite3_column_count(m_stmt);
    // Kept when the reprepare count and the column count are both unchanged.
    if (m_described && prepared == m_describedAt && m_names.size() == n)
        return;
    m_names.clear();
    m_declTypes.clear();
    for (int i = 0; i < n; ++i) {
        m_names.append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
        const char* t = sqlite3_column_decltype(m_stmt, i);
        m_declTypes.append(t ? QString::fromUtf8(t) : QString());
    }
    m_described = true;
    m_describedAt = prepared;
    // Counts descriptions, so ColumnsView can tell that a kept view belongs to an older one.
    ++m_descriptions;
}

std::shared_ptr<const void> SqliteStatement::ColumnsView() const
{
    Describe();
    // A caller's view comes back only if no new description has happened since KeepColumnsView;
    // otherwise it is null and must be built again.
    return m_columnsViewOf == m_descriptions ? m_columnsView : nullptr;
}

void SqliteStatement::KeepColumnsView(std::shared_ptr<const void> view) const
{
    Describe();
    m_columnsView = std::move(view);
    m_columnsViewOf = m_descriptions;
}

QVariant SqliteStatement::Column(int i) const
{
    // Follows the storage class of this row's value, not the declared type; NULL gives an invalid
    // QVariant.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        // The byte count is passed so the decoding does not depend on a terminating zero.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                          sqlite3_column_bytes(m_stmt, i)));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
    default: return QVariant();
    }
}

bool SqliteStatement::ReadOnly() const
{
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

SqliteDb::SqliteDb(const QString& path, OpenMode mode)
{
    // Without CreateNew the file must already exist.
    const int flags = mode == CreateNew ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE;
    // NOMUTEX turns off SQLite's per-connection locking, so only one thread at a time may use this
    // object.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX,
                                   CoalescingSqliteVfs());
    if (rc != SQLITE_OK) {
        // The message is read before closing because it comes from the handle, which open can
        // return even when it fails.
        const QString msg = SqliteErrorText(m_db, rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ESqliteError(msg, rc);
    }
    // A double-quoted name must never fall back to a string literal.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Waits up to 5000 ms for a locked database before failing with busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Only primary result codes reach ESqliteError.
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_update_hook(m_db, &SqliteDb::OnRowChange, this);
    sqlite3_rollback_hook(m_db, &SqliteDb::OnRollback, this);
}

void SqliteDb::OnRowChange(void* self, int, const char*, const char* table, long long)
{
    // Each inserted, updated or deleted row of a watched table bumps its count; the table name is
    // matched without regard to case.
    for (TWatched& w : static_cast<SqliteDb*>(self)->m_watched)
        if (sqlite3_stricmp(w.Table.constData(), table) == 0)
            ++w.Changes;
}

void SqliteDb::OnRollback(void* self)
{
    ++static_cast<SqliteDb*>(self)->m_rollbacks;
}

quint64 SqliteDb::TableVersion(const char* table)
{
    // The hooks see only this connection's writes, so without a sole writer nothing is kept and 0
    // is returned.
    if (!m_soleWriter)
        return 0;
    auto w = std::find_if(m_watched.begin(), m_watched.end(),
                          [&](const TWatched& x) { return sqlite3_stricmp(x.Table.constData(), table) == 0; });
    // The first request for a table starts watching it from 0.
    if (w == m_watched.end())
        w = m_watched.insert(m_watched.end(), TWatched{QByteArray(table), 0});
    // Changes and rollbacks each only grow; a version of 0 is never handed out.
    return ((m_rollbacks + 1) << 32) + w->Changes;
}

SqliteDb::~SqliteDb()
{
    // Cached statements are finalized first; close_v2 defers the close while handles held
    // elsewhere still live.
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
}

SqliteDb::Prepared SqliteDb::Prepare(const QString& sql)
{
    // Each statement text of the driver is a pattern with its values bound, so the cache stays
    // small; a bound keeps a caller that builds texts from values from growing it without end.
    constexpr int kMaxStatements = 512;
    if (const auto found = m_statements.constFind(sql); found != m_statements.constEnd()) {
        // Held by no handle: free to run again.
        if (found.value().use_count() == 1) {
            sqlite3_clear_bindings(found.value()->Handle());
            return Prepared(found.value());
        }
        // The cached one is still running elsewhere, so an uncached copy is used rather than
        // sharing its cursor.
        return Prepared(std::make_shared<SqliteStatement>(m_db, sql));
    }
    auto statement = std::make_shared<SqliteStatement>(m_db, sql);
    if (m_statements.size() >= kMaxStatements)
        m_statements.clear(); // a handle still in use keeps its statement alive
    m_statements.insert(sql, statement);
    return Prepared(statement);
}

void SqliteDb::Exec(const QString& sql, const QVariantList& params)
{
    // Rolling back to a savepoint calls no hook but undoes changes all the same.
    if (sql.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
        ++m_rollbacks;
    Prepared st = Prepare(sql);
    st->Bind(params);
    // Steps until done so the statement runs to its end.
    while (st->Step()) {
    }
}

TScopedTransaction SqliteDb::Transaction(const QString& begin)
{
    Exec(begin);
    return TScopedTransaction([this] { Exec(QStringLiteral("COMMIT")); },
                              [this] {
                                  try {
                                      // A failing ROLLBACK is swallowed, so the rollback action
                                      // never throws.
                                      Exec(QStringLiteral("ROLLBACK"));
                                  } catch (const ESqliteError&) {
                                  }
                              });
}

TScopedTransaction SqliteDb::ReadSnapshot()
{
    // Inside an open transaction reads already share its snapshot; empty actions leave ending it
    // to its owner.
    if (!sqlite3_get_autocommit(m_db))
        return TScopedTransaction([] {}, [] {});
    return Transaction(QStringLiteral("BEGIN"));
}

QList<QVector<QVariant>> SqliteDb::Query(const QString& sql, const QVariantList& params)
{
    Prepared st = Prepare(sql);
    st->Bind(params);
    QList<QVector<QVariant>> rows;
    // Read once, before stepping.
    const int n = st->ColumnCount();
    while (st->Step()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = st->Column(i);
        rows.append(row);
    }
    return rows;
}

QList<QVector<QVariant>> SqliteDb::KeptQuery(const char* table, const QString& sql, const QVariantList& params)
{
    const quint64 version = TableVersion(table);
    if (version == 0)
        return Query(sql, params);
    QString key;
    key.reserve(sql.size() + 24 * params.size());
    key += sql;
    for (const QVariant& p : params) {
        // Each parameter adds a 0x1F separator, its type id (-1 for null) and its text, so integer
        // 1 and string "1" give different keys.
        key += QChar(0x1F);
        key += QString::number(p.isNull() ? -1 : p.typeId());
        key += QLatin1Char(':');
        key += p.toString();
    }
    // A hit counts only at the current version; a stale entry is replaced by the insert below.
    if (const auto found = m_kept.constFind(key); found != m_kept.constEnd() && found->Version == version)
        return found->Rows;
    // A bound keeps lookups of ever new values from growing it without end.
    constexpr int kMaxKept = 4096;
    // Once full, every kept result is dropped at once.
    if (m_kept.size() >= kMaxKept)
        m_kept.clear();
    auto rows = Query(sql, params);
    m_kept.insert(key, TKept{version, rows});
    return rows;
}

QVariant SqliteDb::Scalar(const QString& sql, const QVariantList& params)
{
    const auto rows = Query(sql, params);
    // First column of the first row; no rows gives an invalid QVariant.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

qint64 SqliteDb::LastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteDb::TableExists(const QString& name)
{
    // Tables and views both count; the name is matched without regard to case and bound as a
    // parameter.
    return Scalar("select count(*) from sqlite_master where type in ('table','view') and name = ? collate nocase",
                  {name})
               .toLongLong()
        > 0;
}

QStringList SqliteDb::ColumnNames(const QString& table)
{
    QStringList names;
    // The table name is bound as a parameter; an unknown table gives no rows and an empty list.
    for (const auto& row : Query("select name from pragma_table_info(?)", {table}))
        names << row[0].toString();
    return names;
}

} // namespace MyobDriver
