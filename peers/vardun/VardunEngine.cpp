/*
 * Keeps Vardun data in one SQLite file, vardun.db, inside a data folder, and models VFP-style
 * tables on it. A catalogue of tables, columns, index tags and unique keys lives in the _vfp_
 * tables; Open creates or checks the file and loads that catalogue into m_tables, while cursors
 * are TEMP tables known only to m_cursors. Statements are parsed by ParseStatement, turned into
 * SQL by TCompiler, prepared through a cache keyed by SQL text, bound and run. A free table is
 * marked by a .dbf file in the folder, and deleting that file drops the table the next time it is
 * looked up. Catalogue changes bump SQLite's schema version, and FindTable reloads when the
 * version it recorded no longer matches.
 */
#include "VardunEngine.h"
#include "SystemErrors.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cmath>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace vardun {

// Defined elsewhere; Open calls it on every new connection before any statement runs, because the
// SQL built here calls vfp_coerce and uses the vfpc collation.
void RegisterVfpFunctions(sqlite3* db, TVardunEngine* engine);

// Joined to the data folder by Open and FileName to give the single file that holds every base,
// free and catalogue table.
const QString TVardunEngine::DatabaseFileName = QStringLiteral("vardun.db");

namespace {
// When this many distinct SQL texts are cached, Prepare finalizes the whole cache and starts again
// rather than evicting one entry.
constexpr int kStatementCacheLimit = 512;
// Applied to passwords set from now on; the count is stored with each user, so CheckUser always
// uses the count a hash was made with.
constexpr int kPasswordIterations = 20000;

// Maps a column's type letter to a SQLite declared type and, for a non-nullable column, a NOT NULL
// default; for example a non-nullable N column with 2 decimals and Default 0 becomes "REAL NOT
// NULL DEFAULT 0".
QString SqlType(const TVfpColumn& c)
{
    QString t;
    QString def;
    switch (c.Type.unicode()) {
    case 'C':
    case 'M':
        t = "TEXT";
        def = "''";
        break;
    case 'N':
        // Numbers without decimals are stored as INTEGER so they compare and round-trip as whole
        // numbers; any decimals make the column REAL.
        t = c.Decimals > 0 ? "REAL" : "INTEGER";
        // Seventeen significant digits reproduce any double exactly, so the default read back from
        // the schema equals c.Default.
        def = QString::number(c.Default, 'g', 17);
        break;
    case 'B':
        t = "REAL";
        def = QString::number(c.Default, 'g', 17);
        break;
    // Datetimes are REAL values, matching BindAll, which binds a QDateTime as the double
    // VfpDateTimeFromQDateTime returns; 0 is the empty datetime default.
    case 'T':
        t = "REAL";
        def = "0";
        break;
    case 'I':
        t = "INTEGER";
        // The default is cast to qint64, so a fractional default such as 2.7 becomes 2.
        def = QString::number(qint64(c.Default));
        break;
    default:
        t = "INTEGER";
        def = "0";
        break;
    }
    QString s = t;
    // A nullable column gets no default, so a row inserted without it holds NULL.
    if (!c.Nullable)
        s += " NOT NULL DEFAULT " + def;
    // Columns that IsText accepts compare through the vfpc collation, the same one TagIndexSql
    // puts on their indexes so that conditions can use those indexes.
    if (c.IsText())
        s += " COLLATE vfpc";
    return s;
}

QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // PBKDF2-HMAC-SHA256, one block; a login spends its time here, so the library's own routine.
    QByteArray out(32, Qt::Uninitialized);
    // The sizes are narrowed to int as OpenSSL takes them; any return other than 1 means the
    // derivation failed and is raised instead of comparing an unfilled buffer.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw EVardunError(QStringLiteral("The password could not be checked"));
    return out;
}

// Arrays of different sizes differ at once; otherwise the XOR of every byte pair is ORed together,
// so all bytes are visited wherever the first mismatch lies and the result is true only when every
// byte matched.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

TVardunEngine::TVardunEngine() = default;

TVardunEngine::~TVardunEngine()
{
    // Finalizes cached statements and closes the connection, so destroying the engine releases the
    // data file.
    Close();
}

// Called for every column of every statement the engine makes, so checked and folded by hand:
// a letter or underscore, then letters, digits and underscores, all ASCII.
QString TVardunEngine::Quote(const QString& identifier)
{
    const qsizetype n = identifier.size();
    if (n == 0)
        throw EVardunError(QStringLiteral("Invalid name: %1").arg(identifier));
    // Sized for the name plus two double quotes and then filled in place; the loop writes exactly
    // n characters between them.
    QString quoted(n + 2, Qt::Uninitialized);
    QChar* out = quoted.data();
    *out++ = u'"';
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = identifier.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        // A character outside a-z, A-Z and _ is accepted only as an ASCII digit after the first
        // position: "job1" passes, while "1job", "job-no" and any non-ASCII letter raise.
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            throw EVardunError(QStringLiteral("Invalid name: %1").arg(identifier));
        // ASCII capitals fold to lower case, so Quote("Job_No") gives "job_no" in double quotes,
        // matching the lower-case names used as keys in m_tables.
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        *out++ = QChar(c);
    }
    *out = u'"';
    return quoted;
}

// Runs one or more semicolon-separated statements without preparing or caching them; SQLite's
// error text is freed before it is raised.
void TVardunEngine::Exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw EVardunError(msg);
    }
}

void TVardunEngine::Open(const QString& dataFolder, bool create)
{
    // Closing first lets an open engine be pointed at another folder; everything cached from the
    // old file is dropped.
    Close();
    QString folder = QDir::fromNativeSeparators(dataFolder);
    if (!folder.endsWith('/'))
        folder += '/';
    const QString file = folder + DatabaseFileName;
    const QFileInfo info(file);
    const bool exists = info.exists();
    // Without create, a missing file raises and nothing is made; with create, the folder is made
    // and SQLite creates the file.
    if (!create && !exists)
        throw EVardunError(QStringLiteral("Vardun data not found in %1").arg(QDir::toNativeSeparators(folder)));
    // An existing file is checked before anything is written into it.
    if (exists && info.size() == 0)
        throw EVardunError(QStringLiteral("The Vardun data file %1 is empty").arg(QDir::toNativeSeparators(file)));
    if (create)
        QDir().mkpath(folder);
    // A connection is used by one thread at a time, so SQLite need not lock it for every call.
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    // SQLite can hand back a handle even when opening fails, so it is closed after its error text
    // is read.
    if (const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr); rc != SQLITE_OK) {
        const QString msg = SqliteErrorText(db, rc);
        sqlite3_close(db);
        throw EVardunError(QStringLiteral("Unable to open %1: %2").arg(file, msg));
    }
    m_db = db;
    m_folder = folder;
    // A statement meeting another connection's lock waits up to 5000 milliseconds before failing
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Extended codes let RaiseSqlError tell a UNIQUE or PRIMARY KEY failure from other constraint
    // errors and from corruption.
    sqlite3_extended_result_codes(m_db, 1);
    RegisterVfpFunctions(m_db, this);
    try {
        if (exists)
            CheckDataFile();
        // WAL lets readers work alongside one writer; case_sensitive_like makes LIKE compare
        // letters exactly instead of ignoring ASCII case.
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON;");
        // Every CREATE uses IF NOT EXISTS, so a new file receives the catalogue tables and an
        // existing one is left as it is.
        Exec("CREATE TABLE IF NOT EXISTS _vfp_tables(name TEXT PRIMARY KEY, filename TEXT NOT NULL, kind INTEGER NOT "
             "NULL);"
             "CREATE TABLE IF NOT EXISTS _vfp_columns(tbl TEXT NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL,"
             " type TEXT NOT NULL, width INTEGER NOT NULL, decimals INTEGER NOT NULL, auto INTEGER NOT NULL,"
             " counter TEXT NOT NULL, nullable INTEGER NOT NULL, deflt REAL NOT NULL DEFAULT 0, PRIMARY KEY(tbl, pos));"
             "CREATE TABLE IF NOT EXISTS _vfp_tags(tbl TEXT NOT NULL, name TEXT NOT NULL, col TEXT NOT NULL, PRIMARY "
             "KEY(tbl, name));"
             "CREATE TABLE IF NOT EXISTS _vfp_keys(tbl TEXT NOT NULL, name TEXT NOT NULL, cols TEXT NOT NULL, PRIMARY "
             "KEY(tbl, name));"
             "CREATE TABLE IF NOT EXISTS _vfp_counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS _vfp_config(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
             "CREATE TABLE IF NOT EXISTS _vfp_users(name TEXT PRIMARY KEY, salt BLOB NOT NULL, iterations INTEGER NOT "
             "NULL, hash BLOB NOT NULL);");
        LoadCatalogue();
        DropOrphanedFreeTables();
        // The saved source is "table,name column,value column"; anything that does not split into
        // exactly three parts, including an empty value, leaves m_counters unchanged.
        const QStringList counters = Config(QStringLiteral("counters")).split(',');
        if (counters.size() == 3)
            m_counters = {counters[0], counters[1], counters[2]};
    } catch (...) {
        Close();
        throw;
    }
}

QString TVardunEngine::FileName() const
{
    return QDir::toNativeSeparators(m_folder + DatabaseFileName);
}

void TVardunEngine::CheckDataFile()
{
    // Reads only: a damaged file raises here (naming it) and a foreign one is left as it is.
    sqlite3_stmt* st = Prepare(QStringLiteral(
        "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('_vfp_tables', '_vfp_columns')"));
    qint64 found = 0;
    if (StepRow(st))
        found = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    // Both catalogue tables must exist; a file with only one of them, or with neither, is refused.
    if (found != 2)
        throw EVardunError(QStringLiteral("%1 is not a Vardun data file").arg(FileName()));
}

void TVardunEngine::Close()
{
    // Every cached statement must be finalized before the connection can close fully.
    for (sqlite3_stmt* st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    // Cursors are TEMP tables that end with the connection, so their definitions go with it, as do
    // the retired definitions.
    m_cursors.clear();
    m_tables.clear();
    m_retired.clear();
    // -1 matches no real schema version, so the first comparison after reopening reloads the
    // catalogue.
    m_schemaVersion = -1;
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// ---------------------------------------------------------------- low level

sqlite3_stmt* TVardunEngine::Prepare(const QString& sql)
{
    if (!m_db)
        throw EVardunError(QStringLiteral("Vardun data is not open"));
    // Statements are cached by their exact SQL text; a hit is reset and its bindings cleared, so
    // each caller receives a ready statement, and callers using the same text share one statement
    // object.
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it.value());
        sqlite3_clear_bindings(it.value());
        return it.value();
    }
    if (m_statements.size() >= kStatementCacheLimit) {
        for (sqlite3_stmt* st : std::as_const(m_statements))
            sqlite3_finalize(st);
        m_statements.clear();
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // A failed prepare never returns: nesting-limit messages become the engine's own syntax error
    // and every other failure goes through RaiseSqlError, which always throws.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), utf8.size(), &st, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        // SQLite's own limits on nesting: the same answer as the engine's parser gives.
        if (msg.startsWith(QLatin1String("parser stack overflow"))
            || msg.startsWith(QLatin1String("Expression tree is too large")))
            throw EVardunError(QStringLiteral("Syntax error: the expression is nested too deeply"));
        RaiseSqlError(sqlite3_extended_errcode(m_db));
    }
    m_statements.insert(sql, st);
    return st;
}

// Binds params[0] to ?1, params[1] to ?2 and so on; an invalid QVariant binds NULL, booleans
// become 0 or 1, dates and datetimes become VFP day-number doubles, and any other type is bound as
// its UTF-8 string form.
void TVardunEngine::BindAll(sqlite3_stmt* st, const std::vector<QVariant>& params)
{
    for (size_t i = 0; i < params.size(); ++i) {
        const int k = int(i) + 1;
        const QVariant& v = params[i];
        switch (v.typeId()) {
        case QMetaType::UnknownType: sqlite3_bind_null(st, k); break;
        case QMetaType::Bool: sqlite3_bind_int(st, k, v.toBool() ? 1 : 0); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: sqlite3_bind_int64(st, k, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: sqlite3_bind_double(st, k, v.toDouble()); break;
        case QMetaType::QDate: sqlite3_bind_double(st, k, VfpDateFromQDate(v.toDate())); break;
        case QMetaType::QDateTime: sqlite3_bind_double(st, k, VfpDateTimeFromQDateTime(v.toDateTime())); break;
        default: {
            const QByteArray b = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, since the byte array is destroyed at
            // the end of this block.
            sqlite3_bind_text(st, k, b.constData(), b.size(), SQLITE_TRANSIENT);
        }
        }
    }
}

// Always throws, turning a SQLite result code into an EVardunError with a readable message.
void TVardunEngine::RaiseSqlError(int rc)
{
    QString msg = SqliteErrorText(m_db, rc);
    // The low byte of an extended code is the primary code, so every kind of corruption and a file
    // that is not a database both report the damaged file by name.
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        throw EVardunError(QStringLiteral("The Vardun data file %1 is damaged: %2").arg(FileName(), msg));
    // For "UNIQUE constraint failed: jobs.servcardid" this finds table jobs and columns
    // [servcardid], reports "SERVCARDID", and uses a unique key's own name instead when its
    // columns are exactly that list.
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        // "UNIQUE constraint failed: t.a, t.b" -> the key of t over a, b
        const QString list = msg.section(':', 1).trimmed();
        QStringList cols;
        QString table;
        for (const QString& part : list.split(',')) {
            table = part.trimmed().section('.', 0, 0);
            cols << part.trimmed().section('.', 1);
        }
        QString name = cols.join(',').toUpper();
        // From the loaded catalogue only: the failing statement is still held by the caller.
        auto it = m_tables.find(table.toLower());
        if (it != m_tables.end())
            for (const auto& key : it->second->UniqueKeys)
                if (key.Columns == cols)
                    name = key.Name;
        throw EVardunError(QStringLiteral("Uniqueness of index %1 is violated").arg(name));
    }
    throw EVardunError(msg);
}

// Returns true for a row and false when the statement is finished; any other result resets the
// statement and raises, using the extended code when one is set.
bool TVardunEngine::StepRow(sqlite3_stmt* st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(st);
    RaiseSqlError(sqlite3_extended_errcode(m_db) ? sqlite3_extended_errcode(m_db) : rc);
}

// Steps to the end, discarding any rows, and resets the statement so it can be reused; the value
// returned is SQLite's count of rows changed by the most recent INSERT, UPDATE or DELETE.
qint64 TVardunEngine::Run(sqlite3_stmt* st)
{
    while (StepRow(st)) {
    }
    sqlite3_reset(st);
    return sqlite3_changes64(m_db);
}

qint64 TVardunEngine::Run(const QString& sql, const std::vector<QVariant>& params)
{
    sqlite3_stmt* st = Prepare(sql);
    BindAll(st, params);
    return Run(st);
}

// Integers come back as qint64, floats as double and NULL as an invalid QVariant; text and blobs
// are both read as UTF-8 text.
QVariant TVardunEngine::ColumnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_NULL: return {};
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    }
    }
}

void TVardunEngine::Savepoint()
{
    // Every savepoint is named vfp; SQLite matches RELEASE and ROLLBACK TO with the most recent
    // savepoint of that name, so nested scopes unwind innermost first.
    Run(QStringLiteral("SAVEPOINT vfp"));
}
void TVardunEngine::Release()
{
    Run(QStringLiteral("RELEASE vfp"));
}
void TVardunEngine::RollbackToSavepoint()
{
    // Rolls back to the innermost savepoint and then releases it; run through sqlite3_exec with no
    // error output, so it raises nothing while another error is being unwound.
    sqlite3_exec(m_db, "ROLLBACK TO vfp; RELEASE vfp;", nullptr, nullptr, nullptr);
}

TScopedTransaction TVardunEngine::ScopedSavepoint()
{
    Savepoint();
    // Callers write inside the returned scope and call Commit after their last write, which
    // releases the savepoint; the other function undoes the scope's writes.
    return TScopedTransaction([this] { Release(); }, [this] { RollbackToSavepoint(); });
}

TScopedTransaction TVardunEngine::ReadScope()
{
    // Only a connection in autocommit with no read scope open starts one; inside a transaction, a
    // savepoint or another read scope the returned scope does nothing.
    if (!m_db || m_readScope || !sqlite3_get_autocommit(m_db))
        return TScopedTransaction([] {}, [] {});
    // A plain BEGIN keeps one snapshot across all reads made until the scope ends.
    Run(QStringLiteral("BEGIN"));
    m_readScope = true;
    return TScopedTransaction([this] { EndReadScope(true); }, [this] { EndReadScope(false); });
}

void TVardunEngine::EndReadScope(bool commit)
{
    if (!m_readScope)
        return;
    // The flag is cleared first; if the transaction has already ended elsewhere the connection is
    // back in autocommit and nothing is left to do.
    m_readScope = false;
    if (sqlite3_get_autocommit(m_db))
        return;
    // A read scope that is not committed, or whose COMMIT fails, is rolled back so the connection
    // never stays inside the transaction.
    if (!commit || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- catalogue

void TVardunEngine::LoadCatalogue()
{
    // Definitions handed out earlier stay valid for whoever still holds them.
    for (auto& [name, def] : m_tables)
        m_retired.push_back(def);
    m_tables.clear();
    // All names are read and the statement reset before any LoadTable call runs its own queries.
    sqlite3_stmt* st = Prepare(QStringLiteral("SELECT name FROM _vfp_tables"));
    QStringList names;
    while (StepRow(st))
        names << ColumnValue(st, 0).toString();
    sqlite3_reset(st);
    for (const QString& n : names)
        LoadTable(n);
    // Recorded after loading, so FindTable can later see that the schema has changed since this
    // catalogue was read.
    m_schemaVersion = SchemaVersion();
}

// Free tables whose marker .dbf file no longer exists are dropped; names are collected first
// because DropTable erases entries from m_tables.
void TVardunEngine::DropOrphanedFreeTables()
{
    QStringList gone;
    for (const auto& [name, def] : m_tables)
        if (def->Kind == TVfpTableKind::Free && !QFileInfo::exists(m_folder + def->FileName + ".dbf"))
            gone << name;
    for (const QString& n : gone)
        DropTable(n);
}

// Rebuilds one definition from the catalogue rows: columns in stored position order, the type
// taken as the first letter, and key columns split back from their comma-joined text; a table not
// in the catalogue gives null.
std::shared_ptr<TVfpTable> TVardunEngine::LoadTable(const QString& name)
{
    sqlite3_stmt* st = Prepare(QStringLiteral("SELECT filename, kind FROM _vfp_tables WHERE name=?1"));
    BindAll(st, {name});
    if (!StepRow(st)) {
        sqlite3_reset(st);
        return nullptr;
    }
    auto def = std::make_shared<TVfpTable>();
    def->Name = name;
    def->FileName = ColumnValue(st, 0).toString();
    def->Kind = TVfpTableKind(ColumnValue(st, 1).toInt());
    sqlite3_reset(st);
    st = Prepare(QStringLiteral("SELECT name, type, width, decimals, auto, counter, nullable, deflt FROM _vfp_columns "
                                "WHERE tbl=?1 ORDER BY pos"));
    BindAll(st, {name});
    while (StepRow(st)) {
        TVfpColumn c;
        c.Name = ColumnValue(st, 0).toString();
        c.Type = ColumnValue(st, 1).toString().at(0);
        c.Width = ColumnValue(st, 2).toInt();
        c.Decimals = ColumnValue(st, 3).toInt();
        c.AutoNumber = ColumnValue(st, 4).toInt() != 0;
        c.Counter = ColumnValue(st, 5).toString();
        c.Nullable = ColumnValue(st, 6).toInt() != 0;
        c.Default = ColumnValue(st, 7).toDouble();
        def->Columns.push_back(c);
    }
    st = Prepare(QStringLiteral("SELECT name, col FROM _vfp_tags WHERE tbl=?1"));
    BindAll(st, {name});
    while (StepRow(st))
        def->Tags.push_back({ColumnValue(st, 0).toString(), ColumnValue(st, 1).toString()});
    st = Prepare(QStringLiteral("SELECT name, cols FROM _vfp_keys WHERE tbl=?1"));
    BindAll(st, {name});
    while (StepRow(st))
        def->UniqueKeys.push_back({ColumnValue(st, 0).toString(), ColumnValue(st, 1).toString().split(',')});
    // The new definition replaces any entry under this name, and the same pointer is returned to
    // the caller.
    m_tables[name] = def;
    return def;
}

// Writes the catalogue rows for a new table; each column's position is its index in Columns, and
// key columns are joined with commas for LoadTable to split again.
void TVardunEngine::SaveCatalogue(const TVfpTable& def)
{
    Run(QStringLiteral("INSERT INTO _vfp_tables(name, filename, kind) VALUES(?1, ?2, ?3)"),
        {def.Name, def.FileName, int(def.Kind)});
    for (size_t i = 0; i < def.Columns.size(); ++i) {
        const TVfpColumn& c = def.Columns[i];
        Run(QStringLiteral("INSERT INTO _vfp_columns VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
            {def.Name, int(i), c.Name, QString(c.Type), c.Width, c.Decimals, c.AutoNumber ? 1 : 0, c.Counter,
             c.Nullable ? 1 : 0, c.Default});
    }
    for (const auto& t : def.Tags)
        Run(QStringLiteral("INSERT INTO _vfp_tags VALUES(?1, ?2, ?3)"), {def.Name, t.Name, t.Column});
    for (const auto& k : def.UniqueKeys)
        Run(QStringLiteral("INSERT INTO _vfp_keys VALUES(?1, ?2, ?3)"), {def.Name, k.Name, k.Columns.join(',')});
}

// A cursor becomes a TEMP table, seen only by this connection and gone when it closes; its indexes
// go into the temp schema too.
void TVardunEngine::CreateStorage(const TVfpTable& def)
{
    const bool cursor = def.Kind == TVfpTableKind::Cursor;
    QStringList cols;
    for (const auto& c : def.Columns)
        cols << Quote(c.Name) + " " + SqlType(c);
    const QString table = Quote(def.Name);
    Run(QStringLiteral("CREATE %1TABLE %2%3(%4)")
            .arg(cursor ? "TEMP " : "", cursor ? "temp." : "", table, cols.join(", ")));
    const QString schema = cursor ? QStringLiteral("temp.") : QString();
    for (const auto& t : def.Tags)
        Run(TagIndexSql(def, t, schema));
    for (const auto& k : def.UniqueKeys) {
        QStringList kc;
        for (const QString& c : k.Columns)
            kc << Quote(c);
        // Unique key indexes are named table__key_name, for example "jobs__key_pk", apart from tag
        // indexes named table__tag.
        Run(QStringLiteral("CREATE UNIQUE INDEX %1%2 ON %3(%4)")
                .arg(schema, Quote(def.Name + "__key_" + k.Name), table, kc.join(", ")));
    }
}

QString TVardunEngine::TagIndexSql(const TVfpTable& def, const TVfpTag& tag, const QString& schema)
{
    // Text keys in the collation their conditions compare with, so that those can use them.
    const TVfpColumn* column = def.Column(tag.Column);
    // A tag on a column the definition does not have gets no collation.
    const QString collate = column && column->IsText() ? QStringLiteral(" COLLATE vfpc") : QString();
    // IF NOT EXISTS lets the same tag index be issued again without an error.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1%2 ON %3(%4%5)")
        .arg(schema, Quote(def.Name + "__" + tag.Name), Quote(def.Name), Quote(tag.Column), collate);
}

// Returns false when the tag already exists; a cursor raises because its TEMP storage is not part
// of the catalogue.
bool TVardunEngine::AddTag(const QString& table, const QString& tag, const QString& column)
{
    const TVfpTable& def = Table(table);
    if (def.Kind == TVfpTableKind::Cursor)
        throw EVardunError(QStringLiteral("A cursor takes no index tags"));
    if (def.Tag(tag))
        return false;
    // Changes are made on a copy, so the live definition is replaced only after the catalogue row
    // and the index are both committed.
    TVfpTable changed = def;
    changed.AddTag(tag, column);
    const TVfpTag& added = changed.Tags.back();
    // Validates the index name the new tag will have before anything is written.
    Quote(def.Name + "__" + added.Name);
    TScopedTransaction savepoint = ScopedSavepoint();
    Run(QStringLiteral("INSERT OR IGNORE INTO _vfp_tags VALUES(?1, ?2, ?3)"), {def.Name, added.Name, added.Column});
    Run(TagIndexSql(changed, added, QString()));
    savepoint.Commit();
    auto it = m_tables.find(def.Name);
    // The old definition is retired, not destroyed, so references handed out earlier stay valid.
    m_retired.push_back(it->second);
    it->second = std::make_shared<TVfpTable>(changed);
    m_schemaVersion = SchemaVersion();
    return true;
}

void TVardunEngine::CreateTable(const TVfpTable& def)
{
    if (!m_db)
        throw EVardunError(QStringLiteral("Vardun data is not open"));
    // The name must be one Quote accepts and must not take the catalogue's or SQLite's reserved
    // prefixes.
    Quote(def.Name);
    if (def.Name.startsWith(QStringLiteral("_vfp")) || def.Name.startsWith(QStringLiteral("sqlite")))
        throw EVardunError(QStringLiteral("Invalid name: %1").arg(def.Name));
    if (FindTable(def.Name))
        throw EVardunError(QStringLiteral("File '%1.dbf' already exists").arg(def.Name));
    TVfpTable base = def;
    // Whatever kind the caller gave, CreateTable always makes a base table.
    base.Kind = TVfpTableKind::Base;
    TScopedTransaction savepoint = ScopedSavepoint();
    // Storage and catalogue rows share one savepoint, so neither exists without the other.
    CreateStorage(base);
    SaveCatalogue(base);
    savepoint.Commit();
    m_tables[base.Name] = std::make_shared<TVfpTable>(base);
    m_schemaVersion = SchemaVersion();
}

void TVardunEngine::DropTable(const QString& name)
{
    const QString n = TableName(name);
    auto c = m_cursors.find(n);
    if (c != m_cursors.end()) {
        // A cursor has only its TEMP table and no catalogue rows, so dropping it touches nothing
        // else.
        Run("DROP TABLE IF EXISTS temp." + Quote(n));
        m_cursors.erase(c);
        return;
    }
    TScopedTransaction savepoint = ScopedSavepoint();
    Run("DROP TABLE IF EXISTS main." + Quote(n));
    // Removes the table's rows from all four catalogue tables; _vfp_tables keys by name, the
    // others by tbl.
    for (const char* t : {"_vfp_tables", "_vfp_columns", "_vfp_tags", "_vfp_keys"})
        Run(QStringLiteral("DELETE FROM %1 WHERE %2=?1").arg(t, QString(t) == "_vfp_tables" ? "name" : "tbl"), {n});
    savepoint.Commit();
    if (auto it = m_tables.find(n); it != m_tables.end()) {
        m_retired.push_back(it->second);
        m_tables.erase(it);
    }
    // Records the schema version this drop produced, so the next FindTable does not reload the
    // catalogue because of it.
    m_schemaVersion = SchemaVersion();
}

QString TVardunEngine::TableName(const QString& name)
{
    // Only a base name counts: tables live in the data folder, whatever path a caller gives.
    QString n = name.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.mid(n.lastIndexOf('/') + 1);
    if (n.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        n.chop(4);
    return n.toLower();
}

int TVardunEngine::SchemaVersion()
{
    // SQLite raises schema_version on every schema change, including changes made through other
    // connections to the same file.
    sqlite3_stmt* st = Prepare(QStringLiteral("PRAGMA schema_version"));
    int v = 0;
    if (StepRow(st))
        v = sqlite3_column_int(st, 0);
    sqlite3_reset(st);
    return v;
}

const TVfpTable* TVardunEngine::FindTable(const QString& name)
{
    const QString n = TableName(name);
    auto c = m_cursors.find(n);
    // Cursors are searched first, so a cursor hides any table of the same name.
    if (c != m_cursors.end())
        return c->second.get();
    // Another connection on the same file may have changed the catalogue.
    if (m_db && SchemaVersion() != m_schemaVersion)
        LoadCatalogue();
    auto it = m_tables.find(n);
    if (it == m_tables.end())
        return nullptr;
    const TVfpTable* def = it->second.get();
    // The m_inUse callback, when set, keeps a table that a caller still reports as in use even
    // after its file is gone.
    if (def->Kind == TVfpTableKind::Free && !QFileInfo::exists(m_folder + def->FileName + ".dbf")
        && !(m_inUse && m_inUse(n))) {
        // Its file was deleted: the table is gone. Writing from a read snapshot could meet a
        // newer one, so the snapshot ends first.
        EndReadScope(true);
        DropTable(n);
        return nullptr;
    }
    return def;
}

// Like FindTable, but raises with the base name when there is no such table or cursor.
const TVfpTable& TVardunEngine::Table(const QString& name)
{
    const TVfpTable* def = FindTable(name);
    if (!def)
        throw EVardunError(QStringLiteral("File '%1.dbf' does not exist").arg(TableName(name)));
    return *def;
}

// ---------------------------------------------------------------- counters

void TVardunEngine::SetCounterSource(const TVardunCounterSource& source)
{
    // The three names are validated only when a table is named; an empty table switches back to
    // the built-in _vfp_counters table.
    if (!source.Table.isEmpty()) {
        Quote(source.Table);
        Quote(source.NameColumn);
        Quote(source.ValueColumn);
    }
    m_counters = source;
    // An empty source is saved as an empty string, which Open ignores because it does not split
    // into three parts.
    SetConfig(QStringLiteral("counters"),
              source.Table.isEmpty() ? QString()
                                     : QStringList{source.Table, source.NameColumn, source.ValueColumn}.join(','));
}

void TVardunEngine::SetConfig(const QString& name, const QString& value)
{
    // Inserts the setting or, when the name already exists, overwrites its value.
    Run(QStringLiteral("INSERT INTO _vfp_config(name, value) VALUES(?1, ?2) "
                       "ON CONFLICT(name) DO UPDATE SET value=excluded.value"),
        {name, value});
}

QString TVardunEngine::Config(const QString& name)
{
    // A setting that was never saved reads as an empty string.
    sqlite3_stmt* st = Prepare(QStringLiteral("SELECT value FROM _vfp_config WHERE name=?1"));
    BindAll(st, {name});
    QString v;
    if (StepRow(st))
        v = ColumnValue(st, 0).toString();
    sqlite3_reset(st);
    return v;
}

// Reserves count numbers starting at the returned one and stores next + count. For counter INVNO
// with no row and a highest column value of 100: next is 101, 102 is stored, 101 is returned, and
// the following call returns 102.
qint64 TVardunEngine::NextNumber(const QString& counter, const QString& table, const QString& column, qint64 count)
{
    // Counter names are trimmed and upper-cased, so " invno" and "INVNO" share one counter.
    const QString name = counter.trimmed().toUpper();
    QString read, write, insert;
    if (m_counters.Table.isEmpty()) {
        read = QStringLiteral("SELECT value FROM _vfp_counters WHERE name=?1");
        write = QStringLiteral("UPDATE _vfp_counters SET value=?2 WHERE name=?1");
        insert = QStringLiteral("INSERT INTO _vfp_counters(name, value) VALUES(?1, ?2)");
    } else {
        const QString t = Quote(m_counters.Table), n = Quote(m_counters.NameColumn), v = Quote(m_counters.ValueColumn);
        // A configured counter table matches names through vfpc, the collation used for text
        // comparisons elsewhere in the engine.
        read = QStringLiteral("SELECT %1 FROM %2 WHERE %3=?1 COLLATE vfpc").arg(v, t, n);
        write = QStringLiteral("UPDATE %1 SET %2=?2 WHERE %3=?1 COLLATE vfpc").arg(t, v, n);
        insert = QStringLiteral("INSERT INTO %1(%2, %3) VALUES(?1, ?2)").arg(t, n, v);
    }
    // The read and the write share one savepoint, so a failure between them leaves the counter
    // unchanged.
    TScopedTransaction savepoint = ScopedSavepoint();
    sqlite3_stmt* st = Prepare(read);
    BindAll(st, {name});
    qint64 next = 0;
    const bool found = StepRow(st);
    // The stored value is rounded, so a counter held in a REAL column reads as a whole number.
    if (found)
        next = qint64(std::llround(ColumnValue(st, 0).toDouble()));
    sqlite3_reset(st);
    // A missing counter, or one below 1, is seeded from the column's highest value plus one; an
    // empty table gives max() NULL, read as 0, so numbering starts at 1.
    if (!found || next < 1) {
        const TVfpTable& def = Table(table);
        const TVfpColumn* col = def.Column(column);
        if (!col)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(column.toUpper()));
        // Text columns are cast to integer before max(), so "99" and "100" compare as numbers
        // rather than as text.
        const QString expr = col->IsText() ? "CAST(" + Quote(col->Name) + " AS INTEGER)" : Quote(col->Name);
        sqlite3_stmt* mx = Prepare(QStringLiteral("SELECT max(%1) FROM %2").arg(expr, Quote(def.Name)));
        qint64 top = 0;
        if (StepRow(mx))
            top = qint64(std::llround(ColumnValue(mx, 0).toDouble()));
        sqlite3_reset(mx);
        next = std::max(next, top + 1);
    }
    Run(found ? write : insert, {name, next + count});
    savepoint.Commit();
    return next;
}

// ---------------------------------------------------------------- statements

qint64 TVardunEngine::RunSelect(const TSelect& sel, TVardunResult* result)
{
    // Compiles the select; its columns come back with whatever type and width are known before the
    // run, and Width 0 marks the ones still to be worked out.
    TCompiler comp(*this, false);
    std::vector<TVfpColumn> columns;
    const QString sql = comp.Select(sel, columns);
    sqlite3_stmt* st = Prepare(sql);
    // Resized to the statement's own parameter count: missing entries bind NULL and extra ones are
    // dropped.
    comp.Params.resize(size_t(sqlite3_bind_parameter_count(st)));
    BindAll(st, comp.Params);
    TVardunResult local;
    TVardunResult& r = result ? *result : local;
    r.Columns = columns;
    r.Rows.clear();
    const int n = int(columns.size());
    // Rows are kept only for a caller's result or an INTO target; otherwise they are only counted,
    // and that count is returned in every case.
    const bool keep = result || sel.IntoKind != TSelect::None;
    qint64 count = 0;
    try {
        while (StepRow(st)) {
            ++count;
            if (!keep)
                continue;
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.push_back(ColumnValue(st, i));
            r.Rows.push_back(std::move(row));
        }
    } catch (...) {
        // The shared statement is reset even when a step fails, so it is left idle in the cache.
        sqlite3_reset(st);
        throw;
    }
    sqlite3_reset(st);
    // Types and widths not known before the run come from the values.
    for (int i = 0; i < n; ++i) {
        TVfpColumn& c = r.Columns[size_t(i)];
        if (c.Width != 0)
            continue;
        int width = 1;
        bool text = false, real = false, integer = false;
        for (const auto& row : r.Rows) {
            const QVariant& v = row[i];
            if (v.typeId() == QMetaType::QString) {
                text = true;
                width = std::max(width, VfpLength(v.toString()));
            } else if (v.typeId() == QMetaType::Double)
                real = true;
            else if (v.typeId() == QMetaType::LongLong)
                integer = true;
        }
        // Any string makes the column character with the longest value's length (at least 1), or
        // memo once that passes 254; only numbers give N(20,4) when any is a double, else N(20,0).
        // Values 3 and 2.5 give N(20,4).
        if (!text && (real || integer)) {
            c.Type = 'N';
            c.Width = 20;
            c.Decimals = real ? 4 : 0;
        } else if (width > 254) {
            c.Type = 'M';
            c.Width = 4;
        } else {
            c.Width = width;
        }
    }
    // Stored forms per column type.
    for (auto& row : r.Rows)
        for (int i = 0; i < n; ++i) {
            const TVfpColumn& c = r.Columns[size_t(i)];
            QVariant& v = row[i];
            if (!v.isValid())
                continue;
            // Non-string values in character or memo columns are converted through a memo column,
            // which keeps them as text.
            if (c.Type == 'C' || c.Type == 'M') {
                if (v.typeId() != QMetaType::QString) {
                    TVfpColumn memo;
                    memo.Type = QChar('M');
                    v = VfpCoerce(v, memo);
                }
            } else if (c.Type == 'N' && c.Decimals == 0) {
                if (v.typeId() == QMetaType::Double)
                    v = qint64(std::llround(v.toDouble()));
            } else if (c.Type == 'I' || c.Type == 'L') {
                if (v.typeId() == QMetaType::Double)
                    v = qint64(std::llround(v.toDouble()));
            } else if (v.typeId() == QMetaType::LongLong) {
                v = double(v.toLongLong());
            }
        }
    if (sel.IntoKind != TSelect::None)
        StoreInto(sel, r);
    return count;
}

// Writes a result into a cursor or a free table, replacing an earlier cursor or free table of that
// name; a base table with the name is never replaced.
void TVardunEngine::StoreInto(const TSelect& sel, const TVardunResult& result)
{
    TVfpTable def;
    def.Name = sel.IntoName.toLower();
    // The lower-cased name keys the tables, while FileName keeps the caller's spelling for the
    // marker file.
    def.FileName = sel.IntoName;
    def.Kind = sel.IntoKind == TSelect::Cursor ? TVfpTableKind::Cursor : TVfpTableKind::Free;
    def.Columns = result.Columns;
    Quote(def.Name);
    if (def.Name.startsWith(QStringLiteral("_vfp")) || def.Name.startsWith(QStringLiteral("sqlite")))
        throw EVardunError(QStringLiteral("Invalid name: %1").arg(def.Name));
    if (m_inUse && m_inUse(def.Name))
        throw EVardunError(QStringLiteral("File is in use"));
    const TVfpTable* old = FindTable(def.Name);
    if (old && old->Kind == TVfpTableKind::Base)
        throw EVardunError(QStringLiteral("File '%1.dbf' already exists").arg(def.Name));
    try {
        TScopedTransaction savepoint = ScopedSavepoint();
        // The old table goes inside the same savepoint, so a failed store leaves it in the
        // catalogue.
        if (old)
            DropTable(def.Name);
        CreateStorage(def);
        // Only free tables enter the catalogue; a cursor exists only in m_cursors and its TEMP
        // table.
        if (def.Kind == TVfpTableKind::Free)
            SaveCatalogue(def);
        QStringList names, marks;
        for (size_t i = 0; i < def.Columns.size(); ++i) {
            names << Quote(def.Columns[i].Name);
            marks << "?" + QString::number(i + 1);
        }
        sqlite3_stmt* ins = Prepare(QStringLiteral("INSERT INTO %1%2(%3) VALUES(%4)")
                                        .arg(def.Kind == TVfpTableKind::Cursor ? "temp." : "main.", Quote(def.Name),
                                             names.join(", "), marks.join(", ")));
        std::vector<QVariant> values(def.Columns.size());
        for (const auto& row : result.Rows) {
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = VfpCoerce(row[int(i)], def.Columns[i]);
            sqlite3_reset(ins);
            BindAll(ins, values);
            Run(ins);
        }
        savepoint.Commit();
    } catch (...) {
        // Catches the failure so no entry for the half-made table is left in either map.
        m_tables.erase(def.Name);
        m_cursors.erase(def.Name);
        throw;
    }
    auto shared = std::make_shared<TVfpTable>(def);
    if (def.Kind == TVfpTableKind::Cursor) {
        m_cursors[def.Name] = shared;
    } else {
        m_tables[def.Name] = shared;
        m_schemaVersion = SchemaVersion();
        // The free table's file: the system deletes temporary tables by file name.
        const QStringList existing = QDir(m_folder).entryList({def.FileName + ".dbf"}, QDir::Files);
        for (const QString& f : existing)
            QFile::remove(m_folder + f);
        QFile marker(m_folder + def.FileName + ".dbf");
        if (!marker.open(QIODevice::WriteOnly))
            throw EVardunError(
                QStringLiteral("Cannot create file %1: %2").arg(marker.fileName(), marker.errorString()));
        marker.write("Vardun free table; its rows are kept in " + DatabaseFileName.toUtf8() + "\n");
    }
}

namespace {
// Wraps an SQL expression in vfp_coerce with the target column's type, width, decimals,
// nullability and name, so the value is converted inside SQLite as it is stored.
QString CoerceSql(const QString& expr, const TVfpColumn& c)
{
    return QStringLiteral("vfp_coerce(%1, '%2', %3, %4, %5, '%6')")
        .arg(expr, QString(c.Type), QString::number(c.Width), QString::number(c.Decimals), c.Nullable ? "1" : "0",
             c.Name);
}
} // namespace

// Builds INSERT ... VALUES from compiled expressions, or INSERT ... SELECT over the compiled query
// aliased _q, whose columns are referenced as _1, _2 and so on.
qint64 TVardunEngine::RunInsert(const TStatement& st)
{
    const TVfpTable& def = Table(st.Table);
    TCompiler comp(*this, false);
    std::vector<TVfpColumn> srcColumns;
    QString source;
    int count = 0;
    if (st.Query) {
        source = comp.Select(*st.Query, srcColumns, true);
        count = int(srcColumns.size());
    } else {
        count = int(st.Values.size());
    }
    QStringList target = st.Columns;
    // Without a column list, values fill the table's leading columns in order: two values go into
    // its first two columns.
    if (target.isEmpty()) {
        if (count > int(def.Columns.size()))
            throw EVardunError(QStringLiteral("Too many values for table %1").arg(def.Name));
        for (int i = 0; i < count; ++i)
            target << def.Columns[size_t(i)].Name;
    }
    if (target.size() != count)
        throw EVardunError(QStringLiteral("SQL: the number of values does not match the number of columns"));
    QStringList names, values;
    for (int i = 0; i < count; ++i) {
        const TVfpColumn* c = def.Column(target[i]);
        if (!c)
            throw EVardunError(QStringLiteral("SQL: Column '%1' is not found").arg(target[i].toUpper()));
        // Duplicates are found by quoted name, so "CUST" and "cust" count as the same column.
        if (names.contains(Quote(c->Name)))
            throw EVardunError(QStringLiteral("SQL: Column '%1' is named twice").arg(c->Name.toUpper()));
        names << Quote(c->Name);
        QString v;
        if (st.Query) {
            v = "_q." + Quote("_" + QString::number(i + 1));
        } else {
            TCompiler::TType t;
            v = comp.Expr(*st.Values[size_t(i)], t);
        }
        values << CoerceSql(v, *c);
    }
    // A new row is version 1 unless the statement says otherwise.
    if (def.HasRev() && !target.contains(QStringLiteral("rev"), Qt::CaseInsensitive)) {
        names << Quote(QStringLiteral("rev"));
        values << QStringLiteral("1");
    }
    QString sql = QStringLiteral("INSERT INTO %1(%2) ").arg(Quote(def.Name), names.join(", "));
    if (st.Query)
        sql += "SELECT " + values.join(", ") + " FROM (" + source + ") AS _q";
    else
        sql += "VALUES(" + values.join(", ") + ")";
    return RunCompiled(sql, comp);
}

qint64 TVardunEngine::RunUpdate(const TStatement& st)
{
    const TVfpTable& def = Table(st.Table);
    TCompiler comp(*this, false);
    // Makes the table the scope, so column names in the SET values and the WHERE condition resolve
    // to its columns and rowid.
    ScopeToTable(comp, def);
    QStringList sets;
    bool setsRev = false;
    for (int i = 0; i < st.Columns.size(); ++i) {
        const TVfpColumn* c = def.Column(st.Columns[i]);
        if (!c)
            throw EVardunError(QStringLiteral("SQL: Column '%1' is not found").arg(st.Columns[i].toUpper()));
        if (c->Name == QLatin1String("rev"))
            setsRev = true;
        TCompiler::TType type;
        sets << Quote(c->Name) + " = " + CoerceSql(comp.Expr(*st.Values[size_t(i)], type), *c);
    }
    // Unless the statement sets rev itself, every updated row's version goes up by one.
    if (def.HasRev() && !setsRev)
        sets << QStringLiteral("\"rev\" = \"rev\" + 1");
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(Quote(def.Name), sets.join(", "));
    if (st.Where)
        sql += " WHERE " + comp.Condition(*st.Where);
    return RunCompiled(sql, comp);
}

qint64 TVardunEngine::RunDelete(const TStatement& st)
{
    const TVfpTable& def = Table(st.Table);
    TCompiler comp(*this, false);
    ScopeToTable(comp, def);
    // Without a WHERE condition every row is deleted.
    QString sql = "DELETE FROM " + Quote(def.Name);
    if (st.Where)
        sql += " WHERE " + comp.Condition(*st.Where);
    return RunCompiled(sql, comp);
}

void TVardunEngine::ScopeToTable(TCompiler& comp, const TVfpTable& def)
{
    TScopeTable t;
    t.Alias = def.Name;
    t.Def = &def;
    t.SqlRef = Quote(def.Name);
    // The row id expression lets compiled conditions refer to the table's rows by rowid.
    t.RidExpr = t.SqlRef + ".rowid";
    comp.PushFrame({t});
}

// Binds the compiler's parameters, padded or cut to the statement's count, runs the statement and
// returns the rows it changed.
qint64 TVardunEngine::RunCompiled(const QString& sql, TCompiler& comp)
{
    sqlite3_stmt* s = Prepare(sql);
    comp.Params.resize(size_t(sqlite3_bind_parameter_count(s)));
    BindAll(s, comp.Params);
    return Run(s);
}

// Returns the rows changed by an insert, update or delete, or the number of rows a select
// produced.
qint64 TVardunEngine::Execute(const QString& statement)
{
    if (!m_db)
        throw EVardunError(QStringLiteral("Vardun data is not open"));
    const TStatement st = ParseStatement(statement);
    switch (st.StatementKind) {
    case TStatement::Select: return RunSelect(*st.Query, nullptr);
    case TStatement::Insert: return RunInsert(st);
    case TStatement::Update: return RunUpdate(st);
    case TStatement::Delete: return RunDelete(st);
    }
    return 0;
}

TVardunResult TVardunEngine::Query(const QString& statement)
{
    if (!m_db)
        throw EVardunError(QStringLiteral("Vardun data is not open"));
    const TStatement st = ParseStatement(statement);
    // Only a select has rows to return; every other statement raises here before it runs.
    if (st.StatementKind != TStatement::Select)
        throw EVardunError(QStringLiteral("Not a select statement"));
    TVardunResult r;
    RunSelect(*st.Query, &r);
    return r;
}

// ---------------------------------------------------------------- users

void TVardunEngine::SetUserPassword(const QString& user, const QString& password)
{
    // User names are trimmed and upper-cased, so " admin" and "ADMIN" are one user.
    const QString name = user.trimmed().toUpper();
    if (name.isEmpty())
        throw EVardunError(QStringLiteral("A user needs a name"));
    // Every call draws a new 16-byte salt from the system generator, so setting the same password
    // twice stores different hashes.
    QByteArray salt(16, 0);
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    // The password is upper-cased before hashing, so passwords match regardless of letter case.
    const QByteArray hash = Pbkdf2(password.toUpper().toUtf8(), salt, kPasswordIterations);
    // Salt and hash are stored as base64 text; an existing user gets new salt, iteration count and
    // hash.
    Run(QStringLiteral(
            "INSERT INTO _vfp_users(name, salt, iterations, hash) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(name) DO UPDATE SET salt=excluded.salt, iterations=excluded.iterations, hash=excluded.hash"),
        {name, QString::fromLatin1(salt.toBase64()), kPasswordIterations, QString::fromLatin1(hash.toBase64())});
}

// An unknown user gives false, exactly as a wrong password does.
bool TVardunEngine::CheckUser(const QString& user, const QString& password)
{
    sqlite3_stmt* st = Prepare(QStringLiteral("SELECT salt, iterations, hash FROM _vfp_users WHERE name=?1"));
    BindAll(st, {user.trimmed().toUpper()});
    if (!StepRow(st)) {
        sqlite3_reset(st);
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(ColumnValue(st, 0).toString().toLatin1());
    const int iterations = ColumnValue(st, 1).toInt();
    const QByteArray hash = QByteArray::fromBase64(ColumnValue(st, 2).toString().toLatin1());
    sqlite3_reset(st);
    // The stored iteration count is used, raised to at least 1, and the derived key is compared
    // over all its bytes with the stored hash.
    return SameBytes(Pbkdf2(password.toUpper().toUtf8(), salt, std::max(1, iterations)), hash);
}

} // namespace vardun
