/*
 * Implements a driver connection over a local SQLite company file. Opening checks the connection
 * string, takes the company lock, loads the error texts, import tables and users from the file,
 * and checks the login. A SELECT runs directly, with column types taken from the declarations or,
 * failing that, from the values. An INSERT into an import table is parsed and coerced, grouped
 * into records by an import rule and checked, then held in m_records. CommitStaged later applies
 * each record under its own savepoint, so a failed record drops alone. BeginTrans, CommitTrans and
 * RollbackTrans drive this staging, not a SQLite transaction.
 */
#include "EmbeddedDriver.h"
#include "CompanyFile.h"
#include "CompanyLock.h"
#include "CompanySchema.h"
#include "Encoding.h"
#include "ImportRules.h"
#include "SqlParser.h"
#include "SqliteDb.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace MyobDriver {

QStringList EmbeddedDriverNames()
{
    // Four fixed names, plus four forms for each region prefix, 20 names in all. The empty prefix
    // gives forms such as MYO1001 and MYOB_ODBC_7.
    QStringList names = {"MYOB_ODBC", "MYOSG1221", "MYOSG0901", "ABSSSG1753"};
    for (const QString region : {"", "AU", "NZ", "MY"}) {
        names << "MYO" + region + "1001"
              << "MYO" + region + "0901"
              << "MYO" + region + "0801"
              << "MYOB_ODBC_" + region + "7";
    }
    return names;
}

bool IsEmbeddedDriverName(const QString& name)
{
    // The list is rebuilt on every call; the name is trimmed and compared without letter case.
    return EmbeddedDriverNames().contains(name.trimmed(), Qt::CaseInsensitive);
}

QString EmbeddedProductName()
{
    return QStringLiteral("Tarnwell Company File Driver");
}

namespace {

const char* const kLongText = "2147483647";

// Backs LEFT and RIGHT for SQL text. A NULL argument gives NULL, a negative count counts as 0, and
// the count is in QString code units. For example, tw_left('abcdef', 3) gives 'abc', and
// tw_right('abc', -2) gives ''. SQLITE_TRANSIENT makes SQLite copy the text, because out is
// destroyed on return.
void SqlLeftRight(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const qint64 n = std::max<qint64>(0, sqlite3_value_int64(argv[1]));
    const QByteArray out = (left ? s.left(n) : s.right(n)).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void SqlLeft(sqlite3_context* c, int n, sqlite3_value** v)
{
    SqlLeftRight(c, n, v, true);
}
void SqlRight(sqlite3_context* c, int n, sqlite3_value** v)
{
    SqlLeftRight(c, n, v, false);
}

// Sized CHAR and VARCHAR are tried first: "VARCHAR(30)" gives adVarChar with size 30, and
// "CHAR(1)" gives adChar with size 1. After that, any declaration containing INT counts as an
// integer. An unknown or empty declaration, as an expression column has, gives adEmpty, which
// RunSelect settles from the values.
ResultColumn TypeOfDecl(const QString& decl)
{
    ResultColumn c;
    const QString d = decl.trimmed().toUpper();
    static const QRegularExpression sized(R"(^(VAR)?CHAR\s*\(\s*(\d+)\s*\)$)");
    const auto m = sized.match(d);
    if (m.hasMatch()) {
        c.Type = m.captured(1).isEmpty() ? Ado::adChar : Ado::adVarChar;
        c.DefinedSize = m.captured(2).toInt();
    } else if (d.contains("INT")) {
        c.Type = Ado::adInteger;
        c.DefinedSize = 4;
    } else if (d == "REAL" || d.startsWith("DOUBLE") || d == "FLOAT" || d.startsWith("NUMERIC")
               || d.startsWith("DECIMAL")) {
        c.Type = Ado::adDouble;
        c.DefinedSize = 8;
    } else if (d == "DATE") {
        c.Type = Ado::adDBDate;
        c.DefinedSize = 6;
    } else if (d == "DATETIME" || d == "TIMESTAMP") {
        c.Type = Ado::adDBTimeStamp;
        c.DefinedSize = 16;
    } else if (d == "TEXT" || d == "MEMO" || d == "CLOB") {
        c.Type = Ado::adLongVarChar;
        c.DefinedSize = QByteArray(kLongText).toInt();
    } else if (d == "BLOB") {
        c.Type = Ado::adLongVarBinary;
        c.DefinedSize = QByteArray(kLongText).toInt();
    } else {
        c.Type = Ado::adEmpty; // decided by the values
    }
    return c;
}

// Every select names the same few declared types again; the answer hangs on the text alone.
ResultColumn ColumnFromDecl(const QString& name, const QString& decl)
{
    // The cache is per thread, so it needs no locking. It is keyed on the exact declaration text
    // and is never cleared.
    thread_local QHash<QString, ResultColumn> known;
    auto found = known.constFind(decl);
    if (found == known.constEnd())
        found = known.insert(decl, TypeOfDecl(decl));
    ResultColumn c = *found;
    c.Name = name;
    return c;
}

enum class TValueKind { Integer, Real, Text };

// Only integer and double columns get numeric kinds; dates, yes/no, text and undecided columns are
// all coerced as text.
TValueKind KindOfColumn(const ResultColumn& c)
{
    if (c.Type == Ado::adInteger)
        return TValueKind::Integer;
    if (c.Type == Ado::adDouble)
        return TValueKind::Real;
    return TValueKind::Text;
}

TValueKind KindOfDecl(const QString& decl)
{
    return KindOfColumn(ColumnFromDecl({}, decl));
}

// An import table's columns in their order, and where each lower-cased name stands.
struct TImportColumns {
    QList<QPair<QString, TValueKind>> list;
    QHash<QString, int> byLowerName;

    // The column's place, matched without regard to case; -1 when the table has none such.
    int IndexOf(const QString& name, const QString& lower) const;
};

// What a statement's column list was checked to be: a statement of the same columns as the last one
// into its table (a document's lines are many such) skips the checks.
struct TColumnPlan {
    QStringList columns;
    QList<TValueKind> kinds;
    std::shared_ptr<const ImportColumnIndex> index;
};

// One import record waiting for commit. It stays open while later rows may still join it, and it
// becomes rejected at its first error. statement is the number of the statement that started it.
struct TStagedRecord {
    QString table; // lower case
    std::shared_ptr<ImportRule> rule;
    std::vector<std::unique_ptr<ImportRow>> rows;
    QList<ImportIssue> errors; // every error of the record, repeated when it is dropped
    bool open = true;
    bool rejected = false;
    int statement = 0;
    int reported = 0; // errors already listed by an Execute

    // The view borrows raw pointers into rows, so it is valid only while this record lives. Its
    // table is the first row's spelling, or the lower-case name when there are no rows.
    ImportRecord View() const
    {
        ImportRecord r;
        r.Table = rows.empty() ? table : rows.front()->Table;
        for (const auto& row : rows)
            r.Rows.append(row.get());
        return r;
    }
};

// Inherits ImportContext privately, so the import rules reach Db, IdentifyByCardID and Words only
// through the *this passed to them.
class TEmbeddedConnection final : public DriverConnection, private ImportContext {
public:
    explicit TEmbeddedConnection(const ConnectionString& cs) { OpenFile(cs); }
    ~TEmbeddedConnection() override { Close(); }

    ResultSet Query(const QString& statement) override;
    bool Execute(const QString& statement, ResultSet& rows, QList<Ado::Error>& info) override;
    void BeginTrans(QList<Ado::Error>& info) override;
    void CommitTrans(QList<Ado::Error>& info) override;
    void RollbackTrans(QList<Ado::Error>& info) override;
    bool InTransaction() const override { return m_inTransaction; }
    void Close() override
    {
        // The database is closed before the lock is released, so no other connection can lock the
        // file while this one still has it open.
        m_words.reset();
        m_records.clear();
        m_inTransaction = false;
        m_db.reset();
        m_lock.Release();
    }

private:
    SqliteDb& Db() override { return *m_db; }
    bool IdentifyByCardID() const override { return m_identifyByCardId; }
    // Import rules never write the file's information, and while the lock is held no other
    // connection can.
    RegionWords Words() override
    {
        // Without the lock another connection could change the file, so the words are read again
        // on each call; with the lock they are read once.
        if (!m_lock.Held())
            return ImportContext::Words();
        if (!m_words)
            m_words = ImportContext::Words();
        return *m_words;
    }

    void OpenFile(const ConnectionString& cs);
    [[noreturn]] void Raise(int code, const QString& detail = {}) const
    {
        throw Ado::EOleException({DriverEntry(code, detail)});
    }
    Ado::Error DriverEntry(int code, const QString& detail) const;
    Ado::Error IssueEntry(const ImportIssue& issue) const;
    void CheckOpen() const
    {
        if (!m_db)
            Raise(deNotOpen);
    }
    ResultSet RunSelect(const QString& statement);
    void StageInsert(const QString& statement, QList<Ado::Error>& info);
    TImportColumns ImportColumns(const QString& table);
    const TColumnPlan& ColumnPlan(const QString& table, const QString& lowerTable, const QStringList& columns);
    QVariant Coerce(const QVariant& literal, TValueKind kind, const QString& column, int row) const;
    QList<Ado::Error> CommitStaged(bool repeatDropped);
    void CloseStatementRecords(int statement, QList<ImportIssue>& issues);

    CompanyLock m_lock; // outlives m_db
    std::unique_ptr<SqliteDb> m_db;
    bool m_readWrite = true;
    bool m_autoCommit = true;
    bool m_identifyByCardId = true;
    bool m_inTransaction = false;
    int m_statementNo = 0;
    QHash<int, QString> m_internalErrors, m_importErrors, m_importWarnings;
    QSet<QString> m_importTables;
    SqlShapeCache m_statements;
    QHash<QString, TImportColumns> m_columnCache;
    QHash<QString, TColumnPlan> m_columnPlans; // by lower-case table
    std::vector<std::unique_ptr<TStagedRecord>> m_records;
    std::optional<RegionWords> m_words;
};

// The file's own text comes first, then the built-in list. A detail is appended after ": ". The
// SQLSTATE is 42000 for an unsupported statement and HY000 for everything else.
Ado::Error TEmbeddedConnection::DriverEntry(int code, const QString& detail) const
{
    QString text = m_internalErrors.value(code);
    if (text.isEmpty())
        for (const auto& e : InternalOdbcErrors())
            if (e.first == code)
                text = e.second;
    if (!detail.isEmpty())
        text = text.isEmpty() ? detail : text + ": " + detail;
    return Ado::Error{code, text, code == deNotSupported ? "42000" : "HY000"};
}

// An empty description is filled by NativeError range. 10000..19999 is an import error by id minus
// 10000, so 10005 looks up id 5. 20000 and above is a driver error. Anything lower is an import
// warning, which gets SQLSTATE 01000.
Ado::Error TEmbeddedConnection::IssueEntry(const ImportIssue& issue) const
{
    QString text = issue.Description;
    if (text.isEmpty()) {
        if (issue.NativeError >= 10000 && issue.NativeError < 20000)
            text = m_importErrors.value(issue.NativeError - 10000, QStringLiteral("Unknown Error"));
        else if (issue.NativeError >= 20000)
            text = DriverEntry(issue.NativeError, {}).Description;
        else
            text = m_importWarnings.value(issue.NativeError, QStringLiteral("Unknown Error"));
    }
    return Ado::Error{issue.NativeError, text, issue.IsError() ? QStringLiteral("HY000") : QStringLiteral("01000")};
}

void TEmbeddedConnection::OpenFile(const ConnectionString& cs)
{
    // The string checks run before any file access, and the lock is taken before the database is
    // opened.
    const QString path = cs.Value("DATABASE").trimmed();
    if (path.isEmpty())
        Raise(deBadConnectionString, "DATABASE is missing");
    if (!QFileInfo(path).isFile())
        Raise(deFileNotFound, path);
    const QString key = cs.Value("KEY");
    static const QRegularExpression keyForm("^[0-9A-Fa-f]{128}$");
    if (cs.Has("KEY") && !keyForm.match(key.trimmed()).hasMatch())
        Raise(deBadConnectionString, "KEY is not 128 hexadecimal digits");
    const QString access = cs.Value("ACCESS_TYPE", "READ_WRITE").trimmed().toUpper();
    // Any ACCESS_TYPE other than READ_WRITE opens read-only, without an error.
    m_readWrite = access == "READ_WRITE";
    const QString autoCommit = cs.Value("SQL_ATTR_AUTOCOMMIT", "1").trimmed();
    if (autoCommit != "0" && autoCommit != "1")
        Raise(deBadConnectionString, "SQL_ATTR_AUTOCOMMIT must be 0 or 1");
    m_autoCommit = autoCommit == "1";
    const QString identify = cs.Value("IDENTIFY_BY", "CARD_ID").trimmed().toUpper();
    if (identify != "CARD_ID" && identify != "CARD_NAME")
        Raise(deBadConnectionString, "IDENTIFY_BY must be CARD_ID or CARD_NAME");
    m_identifyByCardId = identify == "CARD_ID";
    // Opened for writing, a file that cannot be written is refused at once: every import would
    // fail at its commit otherwise. The folder takes the file's journal.
    if (m_readWrite
        && (::access(QFile::encodeName(path).constData(), W_OK) != 0
            || ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0))
        Raise(deReadOnly, path);

    // Acquire also succeeds when no lock file could be made. Held() is then false, and the
    // exclusive mode and cached words below stay off.
    if (!m_lock.Acquire(path))
        Raise(deFileInUse, path);

    QList<QVector<QVariant>> users;
    try {
        m_db = std::make_unique<SqliteDb>(path, SqliteDb::OpenExisting);
        if (!m_db->TableExists("DataFileInformation") || !m_db->TableExists("OA_TABLES"))
            throw ESqliteError("not a company file", 0);
        for (const auto& r : m_db->Query("select NativeErrorNumber, Description from InternalODBCErrors"))
            m_internalErrors.insert(int(r[0].toLongLong()), r[1].toString());
        for (const auto& r : m_db->Query("select ImportErrorID, Description from ImportErrors"))
            m_importErrors.insert(int(r[0].toLongLong()), r[1].toString());
        for (const auto& r : m_db->Query("select ImportWarningID, Description from ImportWarnings"))
            m_importWarnings.insert(int(r[0].toLongLong()), r[1].toString());
        for (const auto& r : m_db->Query("select TABLE_NAME from OA_TABLES where REMARKS = 'Import table'"))
            m_importTables.insert(r[0].toString().toLower());
        users = m_db->Query("select UserName, PasswordSalt, PasswordHash from Users");
    } catch (const ESqliteError& e) {
        // Closing the database here, and the exception leaving the constructor, releases the lock
        // as m_lock is destroyed.
        m_db.reset();
        // The system refused a file or memory (too many open files ...): that says nothing of the file.
        const int primary = e.Code() & 0xFF;
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_NOMEM || primary == SQLITE_FULL)
            throw Ado::EOleException(0, "Cannot open the company file " + path + ": " + e.Message(), "HY000");
        Raise(deFileDamaged, path + " (" + e.Message() + ")");
    }

    // Users: when the file lists any, UID and PWD must name one of them.
    if (!users.isEmpty()) {
        // The user name is matched without letter case, and the password is matched exactly
        // through its salted hash. Any matching row admits the login.
        const QString uid = cs.Value("UID").trimmed();
        const QString pwd = cs.Value("PWD");
        bool ok = false;
        for (const auto& u : users)
            if (u[0].toString().compare(uid, Qt::CaseInsensitive) == 0
                && PasswordHash(u[1].toString(), pwd) == u[2].toString())
                ok = true;
        if (!ok) {
            m_db.reset();
            Raise(deLoginFailed);
        }
    }

    // The connection is the company file's only one (the lock above), so the file's own lock can
    // stay taken too: no lock, unlock or change check around every statement.
    if (m_lock.Held()) {
        try {
            m_db->Exec("PRAGMA locking_mode=EXCLUSIVE");
        } catch (const ESqliteError&) {
        }
        m_db->SetSoleWriter(true);
    }
    // Marked deterministic, so SQLite may also use the functions in index expressions and
    // partial-index filters.
    sqlite3_create_function_v2(m_db->Handle(), "tw_left", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlLeft,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db->Handle(), "tw_right", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlRight,
                               nullptr, nullptr, nullptr);
}

ResultSet TEmbeddedConnection::Query(const QString& statement)
{
    CheckOpen();
    switch (ClassifyStatement(statement)) {
    // GetProductID() needs no file access: it returns one row with one 60-character column.
    case SqlKind::ProductId: {
        ResultSet r;
        r.Columns.append(ResultColumn{"ProductID", Ado::adVarChar, 60});
        r.Rows.append({QVariant(EmbeddedProductName())});
        return r;
    }
    case SqlKind::Select: return RunSelect(statement);
    default: Raise(deNotSupported, "a record set opens a SELECT or GetProductID() only");
    }
}

ResultSet TEmbeddedConnection::RunSelect(const QString& statement)
{
    SqlBoundSelect select;
    try {
        // The shape cache turns the text into SQL with bound parameters, plus the list of tables
        // it reads.
        select = m_statements.BindSelect(statement);
    } catch (const ESqlSyntax& e) {
        Raise(deNotSupported, e.Message());
    }
    // The Users table is refused, so salts and hashes cannot be read through a query.
    for (const QString& t : select.tables)
        if (t.startsWith("sqlite_", Qt::CaseInsensitive) || t.compare("Users", Qt::CaseInsensitive) == 0)
            Raise(deNotSupported, "the table " + t + " cannot be read");
    const QString& sql = select.sql;
    const QVariantList& params = select.params;
    ResultSet result;
    try {
        SqliteDb::Prepared st = m_db->Prepare(sql);
        // A second guard, on SQLite's own judgment, against statements that would write.
        if (!st->ReadOnly())
            Raise(deNotSupported, "only reading statements are accepted here");
        st->Bind(params);
        // The first step prepares the statement again when the schema changed: the columns are
        // read after it.
        bool more = st->Step();
        const int n = st->ColumnCount();
        // The column list is kept on the prepared statement, so a repeated select skips building
        // it again.
        auto columns = std::static_pointer_cast<const QList<ResultColumn>>(st->ColumnsView());
        if (!columns) {
            QList<ResultColumn> made;
            for (int i = 0; i < n; ++i)
                made.append(ColumnFromDecl(st->ColumnName(i), st->ColumnDeclType(i)));
            columns = std::make_shared<const QList<ResultColumn>>(std::move(made));
            st->KeepColumnsView(columns);
        }
        result.Columns = *columns;
        for (; more; more = st->Step()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) {
                QVariant v = st->Column(i);
                // DATE columns hold ISO text. The first ten characters are parsed as yyyy-mm-dd,
                // and text that does not parse stays a string.
                if ((*columns)[i].Type == Ado::adDBDate && v.typeId() == QMetaType::QString) {
                    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
                    if (d.isValid())
                        v = QVariant(d);
                }
                row[i] = v;
            }
            result.Rows.append(row);
        }
    } catch (const ESqliteError& e) {
        // Prepare and step errors come out with native error 0 and SQLSTATE 42S22.
        throw Ado::EOleException(0, e.Message(), "42S22");
    }
    // Expression columns take their type from their values.
    for (int i = 0; i < result.Columns.size(); ++i) {
        if (std::as_const(result.Columns)[i].Type != Ado::adEmpty)
            continue;
        ResultColumn& c = result.Columns[i];
        c.Type = Ado::adVarChar;
        c.DefinedSize = 255;
        for (const auto& row : result.Rows) {
            const QVariant& v = row[i];
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::LongLong) {
                c.Type = Ado::adInteger;
                c.DefinedSize = 4;
            } else if (v.typeId() == QMetaType::Double) {
                c.Type = Ado::adDouble;
                c.DefinedSize = 8;
            }
            break;
        }
    }
    return result;
}

bool TEmbeddedConnection::Execute(const QString& statement, ResultSet& rows, QList<Ado::Error>& info)
{
    CheckOpen();
    switch (ClassifyStatement(statement)) {
    case SqlKind::ProductId:
    // Both kinds produce a result, so Execute returns true.
    case SqlKind::Select: rows = Query(statement); return true;
    // An INSERT only stages rows, unless autocommit writes them at once, and it gives no result
    // set.
    case SqlKind::Insert: StageInsert(statement, info); return false;
    default: Raise(deNotSupported, "only SELECT, INSERT into an import table and GetProductID() are accepted");
    }
}

TImportColumns TEmbeddedConnection::ImportColumns(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columnCache.constFind(key);
    if (it != m_columnCache.constEnd())
        return *it;
    TImportColumns cols;
    for (const auto& r : m_db->Query("select name, type from pragma_table_info(?)", {table})) {
        cols.byLowerName.insert(r[0].toString().toLower(), int(cols.list.size()));
        cols.list.append({r[0].toString(), KindOfDecl(r[1].toString())});
    }
    m_columnCache.insert(key, cols);
    return cols;
}

const TColumnPlan& TEmbeddedConnection::ColumnPlan(const QString& table, const QString& lowerTable,
                                                   const QStringList& columns)
{
    // A plan is reused only when the column list matches exactly, in order and spelling. Otherwise
    // a new plan replaces the table's old one.
    if (const auto known = m_columnPlans.constFind(lowerTable);
        known != m_columnPlans.constEnd() && known->columns == columns)
        return *known;
    const TImportColumns tableColumns = ImportColumns(table);
    TColumnPlan plan;
    QSet<QString> seen;
    for (const QString& c : columns) {
        const QString lower = c.toLower();
        // Names are compared lower-cased, so a column given as Name and NAME raises 42S21.
        if (seen.contains(lower))
            throw Ado::EOleException(0, "Column named twice: " + c, "42S21");
        seen.insert(lower);
        const int found = tableColumns.IndexOf(c, lower);
        if (found < 0)
            throw Ado::EOleException(0, "Column not found: " + c + " in " + table, "42S22");
        plan.kinds.append(tableColumns.list[found].second);
    }
    plan.columns = columns;
    plan.index = std::make_shared<const ImportColumnIndex>(columns);
    // The returned reference points into the hash, which StageInsert copies because a later insert
    // may move it.
    return *m_columnPlans.insert(lowerTable, std::move(plan));
}

int TImportColumns::IndexOf(const QString& name, const QString& lower) const
{
    // The lower-cased hash gives a fast guess, confirmed by the case-folded comparison. When the
    // guess fails, the scan keeps the last match.
    const int guess = byLowerName.value(lower, -1);
    if (guess >= 0 && SameTextIgnoringCase(list[guess].first, name))
        return guess;
    // Lower-casing and case folding part ways on a few letters; the case-folded match decides.
    int found = -1;
    for (int i = 0; i < list.size(); ++i)
        if (SameTextIgnoringCase(list[i].first, name))
            found = i;
    return found;
}

QVariant TEmbeddedConnection::Coerce(const QVariant& literal, TValueKind kind, const QString& column, int row) const
{
    // NULL stays NULL for every kind.
    if (literal.isNull())
        return QVariant();
    // bad always throws; its QVariant return type only lets it stand in return statements. The
    // message numbers rows from 1.
    auto bad = [&](const QString& why) -> QVariant {
        throw Ado::EOleException(0, QString("Row %1, column %2: %3").arg(row + 1).arg(column, why), "22018");
    };
    const bool isText = literal.typeId() == QMetaType::QString;
    // The parser keeps a number beyond 64 bits as a double (infinite past the double range).
    if (literal.typeId() == QMetaType::Double && !std::isfinite(literal.toDouble()))
        return bad("the number is too large");
    switch (kind) {
    // For example, 3.0 gives 3, 3.5 is refused, an empty text gives 0, and " 12 " gives 12.
    case TValueKind::Integer: {
        if (!isText) {
            if (literal.typeId() == QMetaType::LongLong)
                return literal;
            const double d = literal.toDouble();
            // 2^63 itself is out of range; converting a double outside the range is undefined.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
                return bad("the number is outside the range of a whole number");
            if (d != std::trunc(d))
                return bad("a whole number is expected");
            return QVariant(qint64(d));
        }
        const QString t = literal.toString().trimmed();
        if (t.isEmpty())
            return QVariant(qint64(0));
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            return bad("'" + t + "' is not a whole number");
        return QVariant(v);
    }
    // Text must be a plain decimal: "-2.50" gives -2.5, "1e5" and ".5" are refused, and an empty
    // text gives 0.0.
    case TValueKind::Real: {
        if (!isText)
            return QVariant(literal.toDouble());
        const QString t = literal.toString().trimmed();
        if (t.isEmpty())
            return QVariant(0.0);
        static const QRegularExpression number(R"(^[-+]?\d+(\.\d+)?$)");
        if (!number.match(t).hasMatch())
            return bad("'" + t + "' is not a number");
        const double d = t.toDouble();
        if (!std::isfinite(d))
            return bad("the number is too large");
        return QVariant(d);
    }
    // A number given for a text column is written out: an integer in full, a double with two
    // decimals, so 3.14159 becomes "3.14".
    case TValueKind::Text:
        if (isText)
            return literal;
        if (literal.typeId() == QMetaType::LongLong)
            return QVariant(QString::number(literal.toLongLong()));
        return QVariant(QString::number(literal.toDouble(), 'f', 2));
    }
    return literal;
}

void TEmbeddedConnection::StageInsert(const QString& statement, QList<Ado::Error>& info)
{
    // Everything up to the row loop's end only checks the statement and builds rows, so a bad
    // statement raises with nothing staged.
    SqlInsert ins;
    try {
        ins = m_statements.ParseInsert(statement);
    } catch (const ESqlSyntax& e) {
        Raise(deNotSupported, e.Message());
    }
    // Read-only is checked after parsing, so a syntax error is reported first.
    if (!m_readWrite)
        Raise(deReadOnly);
    const QString table = ins.table.toLower();
    // A table that exists but is not an import table gets deNotImportTable; a missing table gets
    // 42S02.
    if (!m_importTables.contains(table)) {
        if (m_db->TableExists(ins.table))
            Raise(deNotImportTable, ins.table);
        throw Ado::EOleException(0, "Table not found: " + ins.table, "42S02");
    }
    const auto rule = FindImportRule(ins.table);
    if (!rule)
        Raise(deNoImportRule, ins.table);

    const TColumnPlan plan = ColumnPlan(ins.table, table, ins.columns);
    const QList<TValueKind>& kinds = plan.kinds;
    std::vector<std::unique_ptr<ImportRow>> rows;
    const int statementNo = m_statementNo + 1;
    for (int r = 0; r < ins.rows.size(); ++r) {
        const QVariantList& values = ins.rows[r];
        // A row whose value count differs from the column count raises 21S01, and the whole
        // statement stages nothing.
        if (values.size() != ins.columns.size())
            throw Ado::EOleException(
                0, QString("Row %1 has %2 values for %3 columns").arg(r + 1).arg(values.size()).arg(ins.columns.size()),
                "21S01");
        auto row = std::make_unique<ImportRow>(plan.index);
        row->Table = ins.table;
        row->Statement = statementNo;
        row->Index = r;
        for (int c = 0; c < values.size(); ++c)
            row->Add(ins.columns[c], Coerce(values[c], kinds[c], ins.columns[c], r));
        rows.push_back(std::move(row));
    }

    // The statement is good: its rows join the (possibly implicit) transaction.
    const bool autoCommitNow = !m_inTransaction && m_autoCommit;
    m_inTransaction = true;
    m_statementNo = statementNo;
    QList<ImportIssue> issues;
    std::vector<TStagedRecord*> touched;
    // One read snapshot serves every row's checks, so they all see the same state of the file.
    TScopedTransaction reads = m_db->ReadSnapshot();
    for (auto& rowPtr : rows) {
        ImportRow& row = *rowPtr;
        TStagedRecord* open = nullptr;
        // Only the table's latest record is considered, and it can take more rows only while it is
        // still open.
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
            if ((*it)->table == table) {
                if ((*it)->open)
                    open = it->get();
                break;
            }
        // The rule sees the open record's last row, or null, and decides whether this row starts a
        // new record.
        const bool starts = rule->StartsRecord(open ? open->rows.back().get() : nullptr, row);
        TStagedRecord* record = open;
        if (starts || !open) {
            auto rec = std::make_unique<TStagedRecord>();
            rec->table = table;
            rec->rule = rule;
            rec->statement = statementNo;
            record = rec.get();
            m_records.push_back(std::move(rec));
            if (open)
                open->open = false;
        }
        if (std::find(touched.begin(), touched.end(), record) == touched.end())
            touched.push_back(record);
        ImportIssues rowIssues;
        // A row that cannot start a record and has no open record to join becomes an orphan: it is
        // reported and its record closed at once.
        if (!starts && !open) {
            rowIssues.Add(rule->OrphanRow());
            record->open = false;
        } else {
            try {
                rule->CheckRow(*this, row, rowIssues);
            } catch (const Exception& e) {
                rowIssues.Add({deImportFailed, DriverEntry(deImportFailed, e.Message()).Description});
            }
        }
        record->rows.push_back(std::move(rowPtr));
        for (const auto& i : rowIssues.Items()) {
            issues.append(i);
            if (i.IsError()) {
                record->errors.append(i);
                record->rejected = true;
            }
        }
    }
    // When records cannot span statements, every record this statement touched is complete now.
    // Each is closed and checked as a whole, unless it is already rejected.
    if (!rule->RecordsSpanStatements()) {
        for (TStagedRecord* rec : touched) {
            rec->open = false;
            if (rec->rejected)
                continue;
            ImportIssues recIssues;
            try {
                rule->CheckRecord(*this, rec->View(), recIssues);
            } catch (const Exception& e) {
                recIssues.Add({deImportFailed, DriverEntry(deImportFailed, e.Message()).Description});
            }
            for (const auto& i : recIssues.Items()) {
                issues.append(i);
                if (i.IsError()) {
                    rec->errors.append(i);
                    rec->rejected = true;
                }
            }
        }
    }
    reads.Commit();

    // Every error listed so far counts as reported, so an autocommit at the end of this call does
    // not list it again.
    for (auto& rec : m_records)
        rec->reported = int(rec->errors.size());
    QList<Ado::Error> entries;
    bool failed = false;
    for (const auto& i : issues) {
        entries.append(IssueEntry(i));
        failed = failed || i.IsError();
    }
    if (autoCommitNow) {
        // Outside a transaction with autocommit on, the statement is its own transaction.
        QList<Ado::Error> committed;
        try {
            committed = CommitStaged(false);
        } catch (const Ado::EOleException&) {
            // If the commit raises, all staging is dropped before the exception passes on.
            m_records.clear();
            m_inTransaction = false;
            m_statementNo = 0;
            throw;
        }
        for (const auto& e : committed) {
            entries.append(e);
            // Native error 0 and import errors (10000 and above) fail the statement; warnings
            // below 10000 only inform.
            failed = failed || e.NativeError == 0 || e.NativeError >= 10000;
        }
    }
    // On failure every entry, warnings included, travels in the exception; otherwise the entries
    // go to info.
    if (failed)
        throw Ado::EOleException(entries);
    info.append(entries);
}

// Works in three phases. BEGIN IMMEDIATE takes the write lock, and a refusal is reported as
// deFileInUse. Records still open, and records of rules that span statements, get their final
// check. Every record not rejected is then applied under its own savepoint. repeatDropped is true
// from CommitTrans, which lists all errors of a dropped record again, and false from autocommit,
// which lists only the ones not yet reported.
QList<Ado::Error> TEmbeddedConnection::CommitStaged(bool repeatDropped)
{
    QList<Ado::Error> entries;
    // The records' last checks see the file as their writes will find it.
    TScopedTransaction transaction = [this] {
        try {
            return m_db->Transaction(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (const ESqliteError& e) {
            Raise(deFileInUse, e.Message());
        }
    }();
    for (auto& rec : m_records) {
        // A spanning record closed by the next one in its transaction is complete only now too.
        if (!rec->open && !rec->rule->RecordsSpanStatements())
            continue;
        rec->open = false;
        if (rec->rejected)
            continue;
        // Records that could go on in a later statement are complete only now.
        ImportIssues recIssues;
        try {
            rec->rule->CheckRecord(*this, rec->View(), recIssues);
        } catch (const Exception& e) {
            recIssues.Add({deImportFailed, DriverEntry(deImportFailed, e.Message()).Description});
        }
        for (const auto& i : recIssues.Items()) {
            if (i.IsError()) {
                rec->errors.append(i);
                rec->rejected = true;
            } else {
                // Errors are not listed here; they are stored on the record and listed with the
                // dropped records below.
                entries.append(IssueEntry(i));
            }
        }
    }

    int savepoint = 0;
    for (auto& rec : m_records) {
        if (rec->rejected) {
            // The whole record is dropped; its errors are listed again for the caller.
            for (int i = repeatDropped ? 0 : rec->reported; i < rec->errors.size(); ++i)
                entries.append(IssueEntry(rec->errors[i]));
            continue;
        }
        // Savepoint names count up within this commit: tw_record_1, tw_record_2 and so on.
        const QString sp = QStringLiteral("tw_record_%1").arg(++savepoint);
        ImportIssues applyIssues;
        try {
            m_db->Exec(QStringLiteral("SAVEPOINT ") + sp);
            rec->rule->ApplyRecord(*this, rec->View(), applyIssues);
        } catch (const Exception& e) {
            applyIssues.Add({deImportFailed, DriverEntry(deImportFailed, e.Message()).Description});
        }
        try {
            // ROLLBACK TO undoes only this record's writes, and RELEASE then removes the savepoint
            // in either case.
            if (applyIssues.HasErrors())
                m_db->Exec(QStringLiteral("ROLLBACK TO ") + sp);
            m_db->Exec(QStringLiteral("RELEASE ") + sp);
        } catch (const ESqliteError& e) {
            applyIssues.Add({deImportFailed, DriverEntry(deImportFailed, e.Message()).Description});
        }
        for (const auto& i : applyIssues.Items())
            entries.append(IssueEntry(i));
    }
    try {
        // Each record stands alone: a dropped one takes nothing of the others with it.
        transaction.Commit();
    } catch (const ESqliteError& e) {
        // Rolled back as the error leaves this function.
        m_records.clear();
        m_inTransaction = false;
        Raise(deImportFailed, e.Message());
    }
    m_records.clear();
    m_inTransaction = false;
    m_statementNo = 0;
    return entries;
}

void TEmbeddedConnection::BeginTrans(QList<Ado::Error>&)
{
    // Only marks the transaction as active; nothing touches the file until CommitTrans.
    CheckOpen();
    if (m_inTransaction)
        Raise(deTransactionActive);
    m_inTransaction = true;
    m_statementNo = 0;
}

void TEmbeddedConnection::CommitTrans(QList<Ado::Error>& info)
{
    CheckOpen();
    if (!m_inTransaction)
        Raise(deNoTransaction);
    // Commit clears the staging and the transaction flag itself.
    info.append(CommitStaged(true));
}

void TEmbeddedConnection::RollbackTrans(QList<Ado::Error>&)
{
    CheckOpen();
    if (!m_inTransaction)
        Raise(deNoTransaction);
    // Nothing was written to the file, so dropping the staged records is the whole rollback.
    m_records.clear();
    m_inTransaction = false;
    m_statementNo = 0;
}

} // namespace

std::unique_ptr<DriverConnection> OpenEmbedded(const ConnectionString& cs)
{
    // The rules are registered before the constructor, which opens the file and raises on any
    // failure.
    RegisterCompanyImportRules();
    return std::make_unique<TEmbeddedConnection>(cs);
}

} // namespace MyobDriver
