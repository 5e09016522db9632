#pragma once
// The Vardun engine: one SQLite database file in the Vardun data folder, the column catalogue,
// the VFP statements compiled to SQLite SQL (values always bound), numbered columns and the users
// the automation server logs in against. The automation server and the data provider both sit on it.
#include "ScopedTransaction.h"
#include "VardunSql.h"
#include "VardunTypes.h"
#include <QDateTime>
#include <QHash>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vardun {

// A select's answer: the columns with their catalogue types and the rows in stored form
// (QString, qint64, double, or an invalid QVariant for null; dates as days, logicals 0/1).
struct TVardunResult {
    std::vector<TVfpColumn> Columns;
    std::vector<QVariantList> Rows;
};

// Where the engine keeps its counters. Empty Table: its own table. The data folder may point it at
// a counter table of its own (e.g. a "sysvar" with the columns "var" and "val_n").
struct TVardunCounterSource {
    QString Table, NameColumn, ValueColumn;
};

// A table the compiler sees: Alias is how the statement names it (the table name when none).
struct TScopeTable {
    QString Alias; // lower case
    bool Aliased = false;
    const TVfpTable* Def = nullptr;
    QString SqlRef; // quoted name in the emitted SQL
    QString RidExpr; // the row id expression of this table in the emitted SQL
};

class TVardunEngine;

// Compiles expressions and statements to SQLite SQL with numbered parameters (?1 ...).
class TCompiler {
public:
    struct TType {
        QChar T; // VFP type letter; null when not known until run time
        int W = 0, D = 0;
        bool Fixed = false; // text always W characters (padded columns, PADR, STR)
        bool Const = false; // a whole number known at compile time (LEN of a column)
        qint64 ConstValue = 0;
        bool Trimmed = false; // text that never ends in a blank (a stored C column, TRIM())
    };

    TCompiler(TVardunEngine& engine, bool conditionMessages);
    std::vector<QVariant> Params;

    void PushFrame(std::vector<TScopeTable> tables);
    void PopFrame();
    QString Expr(const TExpr& e, TType& type);
    QString Condition(const TExpr& e); // an expression that must be logical
    // A select (with its union chain and ORDER BY) and its result columns. With positional
    // names the result columns are called _1 ... _n in the SQL.
    QString Select(const TSelect& sel, std::vector<TVfpColumn>& columns, bool positionalNames = false);
    QString Bind(const QVariant& v);

private:
    struct TItem {
        QString Sql;
        TType Type;
        QString Name;
        bool NamedByColumn = false;
    };
    QString Column(const TExpr& e, TType& type);
    // An operand of a text comparison, IN or IN (select): its value without trailing blanks.
    QString CompareOperand(const TExpr& e, TType& type);
    QString Function(const TExpr& e, TType& type);
    QString SelectCore(const TSelect& sel, std::vector<TItem>& items);
    std::vector<TScopeTable> FromFrame(const TSelect& sel, QString& fromSql, std::vector<const TExpr*>& ons);
    [[noreturn]] void NotFound(const QString& name) const;

    TVardunEngine& m_engine;
    bool m_conditionMessages;
    std::vector<std::vector<TScopeTable>> m_frames;
    bool m_aggregate = false;
    int m_depth = 0;
    bool m_trimNextSelect = false; // the next select's text columns end in no blank (IN (select))
    QStringList m_recordOrder;
};

TVfpColumn ColumnOfType(const QString& name, const TCompiler::TType& type);

class TVardunEngine {
public:
    static const QString DatabaseFileName; // "vardun.db"

    TVardunEngine();
    ~TVardunEngine();
    TVardunEngine(const TVardunEngine&) = delete;
    TVardunEngine& operator=(const TVardunEngine&) = delete;

    // Opens the database of a data folder; with create, makes an empty one when missing. An existing
    // file that is empty, damaged or not Vardun's raises with its name and is left unchanged.
    void Open(const QString& dataFolder, bool create = false);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    QString DataFolder() const { return m_folder; }
    QString FileName() const; // the database file, native separators

    // ---- catalogue ----
    void CreateTable(const TVfpTable& def);
    void DropTable(const QString& name);
    // Adds an index tag (and its index) to a table of the folder; false when it has one of that name.
    bool AddTag(const QString& table, const QString& tag, const QString& column = {});
    // Cursors first, then tables; a free table whose file was deleted is gone. nullptr when none.
    const TVfpTable* FindTable(const QString& name);
    // Raises "File 'name.dbf' does not exist." when there is none.
    const TVfpTable& Table(const QString& name);
    void SetTableInUseCheck(std::function<bool(const QString&)> check) { m_inUse = std::move(check); }

    // ---- clock of date() and datetime() ----
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime CurrentDateTime() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    // ---- settings kept in the data folder ----
    void SetConfig(const QString& name, const QString& value);
    QString Config(const QString& name); // "" when not set

    // ---- numbering ----
    // Kept in the data folder: every later session numbers from the same place.
    void SetCounterSource(const TVardunCounterSource& source);
    // The next number of a counter, or the first of the next count numbers; a counter met for the
    // first time starts after the highest value of table.column.
    qint64 NextNumber(const QString& counter, const QString& table, const QString& column, qint64 count = 1);

    // ---- statements ----
    // Any statement of the subset; the row count selected or affected.
    qint64 Execute(const QString& statement);
    // A select (an INTO clause is carried out too); raises for any other statement.
    TVardunResult Query(const QString& statement);

    // ---- users ----
    void SetUserPassword(const QString& user, const QString& password);
    bool CheckUser(const QString& user, const QString& password);

    // ---- low level, for the automation server ----
    sqlite3* Handle() const { return m_db; }
    sqlite3_stmt* Prepare(const QString& sql); // cached, reset, unbound
    void BindAll(sqlite3_stmt* st, const std::vector<QVariant>& params);
    // Steps to completion, raising the engine's message on failure; returns changes made.
    qint64 Run(sqlite3_stmt* st);
    qint64 Run(const QString& sql, const std::vector<QVariant>& params = {});
    bool StepRow(sqlite3_stmt* st); // true on a row, false when done; raises on failure
    static QVariant ColumnValue(sqlite3_stmt* st, int i);
    [[noreturn]] void RaiseSqlError(int rc);
    void Savepoint();
    void Release();
    void RollbackToSavepoint();
    // Savepoint() for a scope: Commit releases it, leaving the scope otherwise rolls it back.
    TScopedTransaction ScopedSavepoint();
    // Reads of a scope in one read transaction, when none is open yet: one snapshot, and one lock
    // of the shared index instead of one per statement. Reads only: a write in it ends it first.
    TScopedTransaction ReadScope();
    static QString Quote(const QString& identifier); // validated, quoted, lower case

    // The table name a caller's text stands for: base name, no ".dbf", lower case.
    static QString TableName(const QString& name);

private:
    void Exec(const char* sql);
    void CheckDataFile();
    void LoadCatalogue();
    void DropOrphanedFreeTables();
    int SchemaVersion();
    void EndReadScope(bool commit);
    std::shared_ptr<TVfpTable> LoadTable(const QString& name);
    void SaveCatalogue(const TVfpTable& def);
    void CreateStorage(const TVfpTable& def);
    static QString TagIndexSql(const TVfpTable& def, const TVfpTag& tag, const QString& schema);
    qint64 RunSelect(const TSelect& sel, TVardunResult* result);
    void StoreInto(const TSelect& sel, const TVardunResult& result);
    qint64 RunInsert(const TStatement& st);
    qint64 RunUpdate(const TStatement& st);
    qint64 RunDelete(const TStatement& st);
    // The one table an update or a delete names, as the compiler's scope.
    void ScopeToTable(TCompiler& comp, const TVfpTable& def);
    // Prepares Sql, binds the values the compiler collected and runs it; the rows changed.
    qint64 RunCompiled(const QString& sql, TCompiler& comp);

    sqlite3* m_db = nullptr;
    QString m_folder;
    std::map<QString, std::shared_ptr<TVfpTable>> m_tables;
    std::map<QString, std::shared_ptr<TVfpTable>> m_cursors;
    std::vector<std::shared_ptr<TVfpTable>> m_retired;
    int m_schemaVersion = -1;
    bool m_readScope = false; // a ReadScope's transaction is open
    QHash<QString, sqlite3_stmt*> m_statements;
    std::function<QDateTime()> m_clock;
    std::function<bool(const QString&)> m_inUse;
    TVardunCounterSource m_counters;
};

} // namespace vardun
