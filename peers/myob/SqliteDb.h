#pragma once
// A thin wrapper over the SQLite C API: one statement per call, values always bound.
#include "Errors.h"
#include "ScopedTransaction.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace MyobDriver {

class ESqliteError : public Exception {
public:
    ESqliteError(const QString& message, int code) : Exception(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(const QVariantList& params);
    bool Step(); // true while a row is there
    void Reset();
    int ColumnCount() const;
    QString ColumnName(int i) const;
    QString ColumnDeclType(int i) const; // empty for an expression column
    QVariant Column(int i) const; // null, qint64, double, QString or QByteArray
    // What a caller made of the result columns, kept with the statement while they stay the same;
    // null when nothing is kept for them.
    std::shared_ptr<const void> ColumnsView() const;
    void KeepColumnsView(std::shared_ptr<const void> view) const;
    bool ReadOnly() const;
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    void Describe() const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    mutable QStringList m_names, m_declTypes;
    mutable bool m_described = false;
    mutable int m_describedAt = 0; // SQLite's count of the statement's preparations then
    mutable quint64 m_descriptions = 0; // how often the columns were read
    mutable std::shared_ptr<const void> m_columnsView;
    mutable quint64 m_columnsViewOf = 0; // the description the view was made from
};

class SqliteDb {
public:
    // A statement of the connection's cache, unbound and reset again when the handle goes. Only
    // when the cached one is still being stepped does a handle get a statement of its own.
    class Prepared {
    public:
        explicit Prepared(std::shared_ptr<SqliteStatement> statement) : m_statement(std::move(statement)) {}
        ~Prepared() { m_statement->Reset(); }
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;
        SqliteStatement* operator->() const { return m_statement.get(); }
        SqliteStatement& operator*() const { return *m_statement; }

    private:
        std::shared_ptr<SqliteStatement> m_statement;
    };

    enum OpenMode { OpenExisting, CreateNew };
    SqliteDb(const QString& path, OpenMode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* Handle() const { return m_db; }
    void Exec(const QString& sql, const QVariantList& params = {});
    // Runs Begin ("BEGIN IMMEDIATE" ...) for a scope: Commit runs "COMMIT", leaving the scope
    // otherwise runs "ROLLBACK".
    TScopedTransaction Transaction(const QString& begin);
    // One read transaction for a run of reads: the file is locked and checked once for all of
    // them instead of once each. Within an open transaction it does nothing.
    TScopedTransaction ReadSnapshot();
    QList<QVector<QVariant>> Query(const QString& sql, const QVariantList& params = {});
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    qint64 LastInsertRowId() const;
    bool TableExists(const QString& name);
    // Column names of a table or view, in order, as declared.
    QStringList ColumnNames(const QString& table);
    // The statement for Sql, prepared once per connection and kept.
    Prepared Prepare(const QString& sql);

    // Declares that no other connection can write the file (its lock is held): what was read
    // from a table then holds until this connection writes that table or rolls back.
    void SetSoleWriter(bool sole) { m_soleWriter = sole; }
    // Query for a read of Table alone, answered again from memory while what was read holds.
    QList<QVector<QVariant>> KeptQuery(const char* table, const QString& sql, const QVariantList& params);

private:
    // A number that stays the same only while what was read from Table still holds; 0 when
    // nothing read can be relied on (another connection may write).
    quint64 TableVersion(const char* table);
    static void OnRowChange(void* self, int, const char*, const char* table, long long);
    static void OnRollback(void* self);
    struct TWatched {
        QByteArray Table;
        quint64 Changes = 0;
    };
    sqlite3* m_db = nullptr;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
    bool m_soleWriter = false;
    quint64 m_rollbacks = 0;
    std::vector<TWatched> m_watched;
    struct TKept {
        quint64 Version = 0;
        QList<QVector<QVariant>> Rows;
    };
    QHash<QString, TKept> m_kept;
};

QString QuoteIdentifier(const QString& name);

} // namespace MyobDriver
