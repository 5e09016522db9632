/*
 * Runs the program's local SQLite store: a lock on the profile folder, one named Qt connection,
 * three tables built from a fixed spec list, and prepared statements for key/value links. Open
 * records the folders and calls SetActive, which calls Start. Start takes the lock, opens the
 * file, refuses foreign or damaged files, sets exclusive WAL mode, brings each table to its spec
 * and then prepares the Queries bundle. The link calls need the store open. BeginWork and EndWork
 * nest into one transaction, and TAcctDataWork scopes them. Stop undoes Start in reverse, and a
 * post routine runs it for every store still open at exit.
 */
#include "Acct_Data.h"
#include "Errors.h"
#include "Format.h"
#include "ProcessLock.h"
#include "Prompt.h"
#include "SqliteVfs.h"
#include "SystemErrors.h"
#include "SystemLimits.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>
#include <map>
#include <sqlite3.h>
#include <vector>

// Start and Tables() find the existing tables, the database file and the lock file by these names,
// so a rename stops them finding what is already on disk.
const QString TAcctData::SyncTableName = QStringLiteral("Tarnwell");
const QString TAcctData::SessionTableName = QStringLiteral("ActSess");
const QString TAcctData::LogTableName = QStringLiteral("ActLog");
const QString TAcctData::DatabaseFileName = QStringLiteral("Tarnwell.db");
const QString TAcctData::LockFileName = QStringLiteral("Tarnwell.lock");

namespace {

// Marks a database as ours, so that a foreign SQLite file under our name is never taken over.
constexpr qint64 ApplicationId = 0x5457524E;

// One column: its name, and the SQL type text that goes word for word into CREATE TABLE.
// AUTOINCREMENT in that text also makes TableOpens require an INTEGER key column.
struct FieldSpec {
    const char* name;
    const char* type;
};

// A table as it should be. CreateTable builds it from this, and TableOpens compares the file's
// table against it.
struct TableSpec {
    QString name;
    // A created or rebuilt table gets its columns in this order, and the probe in TableOpens
    // selects every one of them by name.
    std::vector<FieldSpec> fields;
    QStringList index; // the unique index "<table>_Primary"; empty when the rowid is the key
};

// Text columns compare byte for byte, so keys differing in letter case stay apart. Lengths are
// documentation only: values are stored whole.
const std::vector<TableSpec>& Tables()
{
    // Built on the first call and kept for the run, so FindSpec can hand out pointers into it.
    static const std::vector<TableSpec> tables = {
        {TAcctData::SyncTableName,
         {{"Package", "VARCHAR(50) COLLATE BINARY"},
          {"Category", "VARCHAR(50) COLLATE BINARY"},
          {"Key", "VARCHAR(50) COLLATE BINARY"},
          {"Value", "TEXT COLLATE BINARY"},
          {"ForeignKey", "VARCHAR(50) COLLATE BINARY"}},
         {QStringLiteral("Package"), QStringLiteral("Category"), QStringLiteral("Key")}},
        {TAcctData::SessionTableName,
         {{"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"Name", "VARCHAR(30) COLLATE BINARY"}},
         {}},
        {TAcctData::LogTableName,
         {{"Session", "INTEGER"},
          {"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
          {"Conduit", "VARCHAR(20) COLLATE BINARY"},
          {"Source", "VARCHAR(20) COLLATE BINARY"},
          {"Target", "VARCHAR(20) COLLATE BINARY"},
          {"Name", "TEXT COLLATE BINARY"},
          {"Message", "TEXT COLLATE BINARY"},
          {"Success", "BOOLEAN"},
          {"Value", "DOUBLE"}},
         {QStringLiteral("Session"), QStringLiteral("Conduit"), QStringLiteral("ID")}},
    };
    return tables;
}

// Looks a table up by name, ignoring letter case, so "actlog" finds the ActLog spec. Returns null
// for a name not in the list; CreateOrRestructure raises on that, and TableOpens reports it as not
// opening.
const TableSpec* FindSpec(const QString& table)
{
    for (const TableSpec& spec : Tables())
        if (spec.name.compare(table, Qt::CaseInsensitive) == 0)
            return &spec;
    return nullptr;
}

// Makes an SQL identifier by doubling each inner quote and wrapping the whole: Key becomes "Key",
// and a"b becomes "a""b".
QString Quoted(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The name of the unique index, e.g. Tarnwell_Primary. TableOpens looks for exactly this name,
// ignoring case.
QString IndexName(const QString& table)
{
    return table + QStringLiteral("_Primary");
}

// True for the ID columns of ActSess and ActLog, found by the keyword in their type text.
bool IsAutoInc(const FieldSpec& field)
{
    return QLatin1String(field.type).contains(QLatin1String("AUTOINCREMENT"));
}

// Driver: the connection's, to add the system's reason for a file SQLite could not open, read or
// write (too many open files ...).
QString ErrorText(const QSqlError& error, const QSqlDriver* driver = nullptr)
{
    // Uses the database's own message when there is one, otherwise Qt's, trimmed.
    QString text = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // Only a driver whose handle is a raw sqlite3 pointer can be asked for the system reason. With
    // any other driver, or none, the text stays as it is.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        const QString reason = SqliteSystemReason(*static_cast<sqlite3* const*>(handle.constData()),
                                                  error.nativeErrorCode().toInt());
        // The reason is added once; if the text already contains it, it is not repeated.
        if (!reason.isEmpty() && !text.contains(reason))
            text += QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    return text;
}

// These two overloads pass the query's or the connection's driver along, so the system reason can
// be added.
QString ErrorText(const QSqlQuery& query)
{
    return ErrorText(query.lastError(), query.driver());
}

QString ErrorText(const QSqlDatabase& db)
{
    return ErrorText(db.lastError(), db.driver());
}

// Loads the SQLite driver plugin by its own name, so a failure carries the loader's error instead
// of Qt's generic message. Raises when neither the plugin nor its QSQLITE driver can be made, with
// a fallback reason when the loader gave none. The new connection takes ownership of the returned
// driver.
QSqlDriver* LoadSqliteDriver()
{
    const QString purpose = QStringLiteral("Qt's SQLite driver");
    QString error;
    auto* plugin = qobject_cast<QSqlDriverPlugin*>(LoadQtPlugin(QStringLiteral("sqldrivers/qsqlite"), purpose, error));
    QSqlDriver* driver = plugin ? plugin->create(QStringLiteral("QSQLITE")) : nullptr;
    if (!driver)
        throw EDatabaseError(
            QStringLiteral("%1 cannot be loaded: %2")
                .arg(purpose, error.isEmpty() ? QStringLiteral("the plugin does not make the driver") : error));
    return driver;
}

// Gives each Start a new connection name (TarnwellStore0, TarnwellStore1, ...), so two stores, or
// a restart after Stop, never share a Qt connection.
QAtomicInt g_connectionCounter;

// Qt closes every connection among its clean-up routines, before the application's children are
// deleted. A store still open then stops first, finalizing its own statements, so that its
// connection closes cleanly and checkpoints its log.
std::vector<TAcctData*>& OpenStores()
{
    // Holds the stores whose Start succeeded and whose Stop has not run yet. Start adds a store
    // and Stop removes it.
    static std::vector<TAcctData*> stores;
    return stores;
}

void StopOpenStores()
{
    // Loops over a copy, because each Close runs Stop, and Stop erases that store from the live
    // list.
    for (const std::vector<TAcctData*> stores = OpenStores(); TAcctData * store : stores)
        store->Close();
}

} // namespace

// Prepares one statement directly on the SQLite handle, marked persistent because it is kept for
// the store's life. A null handle or an SQL error raises, and the message includes the SQL text.
// The length is given in bytes, which is UTF-16 units times two.
TStoreStatement::TStoreStatement(sqlite3* db, const QString& sql) : m_db(db)
{
    if (!m_db)
        throw EDatabaseError(QStringLiteral("The local store is not open"));
    if (sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                             &m_statement, nullptr)
        != SQLITE_OK) {
        const QString text = SqliteErrorText(m_db, sqlite3_extended_errcode(m_db));
        // On failure SQLite may still return a pointer, so it is finalized and the member cleared
        // before raising.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw EDatabaseError(QStringLiteral("Local store: %1 (%2)").arg(text, sql));
    }
}

// Finalizing a null statement does nothing in SQLite, so no check is needed.
TStoreStatement::~TStoreStatement()
{
    sqlite3_finalize(m_statement);
}

// Binds each Qt type to the matching SQLite type. The caller's index starts at 0 and SQLite's at
// 1, so index 0 fills the first ?.
void TStoreStatement::Bind(int index, const QVariant& value)
{
    const int k = index + 1;
    switch (value.typeId()) {
    // A default-constructed QVariant binds as NULL.
    case QMetaType::UnknownType: sqlite3_bind_null(m_statement, k); return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    // Bool and 32- and 64-bit integers all bind as 64-bit integers, so true is stored as 1.
    case QMetaType::LongLong: sqlite3_bind_int64(m_statement, k, value.toLongLong()); return;
    case QMetaType::Double: sqlite3_bind_double(m_statement, k, value.toDouble()); return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A null byte array binds as NULL; an empty but non-null one binds as a zero-length blob.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array ends with this
        // case.
        if (bytes.isNull())
            sqlite3_bind_null(m_statement, k);
        else
            sqlite3_bind_blob(m_statement, k, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // Texts, and anything else as its text, the way Qt's own binding takes it; null as NULL.
        const QString text = value.isNull() ? QString() : value.toString();
        // An empty but non-null string binds as empty text, not NULL. The text is copied because
        // the local string ends with the call.
        if (text.isNull())
            sqlite3_bind_null(m_statement, k);
        else
            sqlite3_bind_text16(m_statement, k, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    }
}

// Clears the previous run and its bindings, then binds the values in order to ?1, ?2 and so on.
// FindLink and WriteLink reuse their statements only through this.
void TStoreStatement::Start(std::initializer_list<QVariant> values)
{
    Reset();
    int index = 0;
    for (const QVariant& value : values)
        Bind(index++, value);
}

bool TStoreStatement::Step()
{
    // Returns true while a row is ready and false once the statement is done. Any other result
    // raises through Fail, which always throws.
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail();
}

void TStoreStatement::Fail()
{
    // Takes the error text first, then resets the statement, so the next Start finds it ready even
    // after the throw.
    const QString text = SqliteErrorText(m_db, sqlite3_extended_errcode(m_db));
    sqlite3_reset(m_statement);
    throw EDatabaseError(QStringLiteral("Local store: ") + text);
}

QString TStoreStatement::Text(int column) const
{
    // Reads the column as UTF-16; a NULL column gives a null QString. The byte count is halved to
    // get characters, so 10 bytes give 5.
    const void* text = sqlite3_column_text16(m_statement, column);
    if (!text)
        return {};
    return QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(m_statement, column) / 2);
}

void TStoreStatement::Reset()
{
    // Clears both the run and the bound values, so a later Start with fewer values cannot pick up
    // older ones.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

namespace {
// Returns the raw sqlite3 handle behind a Qt connection, or null when the driver is missing or is
// not SQLite. TStoreStatement raises "not open" for a null handle.
sqlite3* HandleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}
} // namespace

// Holds the link statements, made once per Start and dropped by Stop before the connection closes.
// find and write run directly on the sqlite3 handle; remove and keys go through Qt. handle is
// declared first, so it is set before find and write are built from it.
struct TAcctData::Queries {
    // write is an upsert. A new Package/Category/Key inserts a row; an existing one only gets its
    // Value and ForeignKey replaced. The ON CONFLICT target needs the unique index over those
    // three columns.
    explicit Queries(const QSqlDatabase& db)
        : handle(HandleOf(db)), find(handle,
                                     QStringLiteral("SELECT \"ForeignKey\", \"Value\" FROM %1 "
                                                    "WHERE \"Package\" = ? AND \"Category\" = ? AND \"Key\" = ?")
                                         .arg(Quoted(SyncTableName))),
          write(handle,
                QStringLiteral("INSERT INTO %1 (\"Package\", \"Category\", \"Key\", \"Value\", \"ForeignKey\") "
                               "VALUES (?, ?, ?, ?, ?) ON CONFLICT (\"Package\", \"Category\", \"Key\") "
                               "DO UPDATE SET \"Value\" = excluded.\"Value\", "
                               "\"ForeignKey\" = excluded.\"ForeignKey\"")
                    .arg(Quoted(SyncTableName))),
          remove(db), keys(db)
    {
        const QString table = Quoted(SyncTableName);
        Prepare(remove,
                QStringLiteral("DELETE FROM %1 WHERE \"Package\" = ? AND \"Category\" = ? AND \"Key\" = ?").arg(table));
        // The keys come back in byte order because the column compares BINARY, so "B" sorts before
        // "a".
        Prepare(keys,
                QStringLiteral("SELECT \"Key\" FROM %1 WHERE \"Package\" = ? AND \"Category\" = ? "
                               "ORDER BY \"Key\"")
                    .arg(table));
    }
    // Queries are forward-only because each result is read once, in order. A failed prepare raises
    // with the driver's text.
    static void Prepare(QSqlQuery& query, const QString& sql)
    {
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw EDatabaseError(ErrorText(query));
    }
    // finish releases the query's state before raising, so the same query can be bound and run
    // again later.
    static void Run(QSqlQuery& query)
    {
        if (!query.exec()) {
            const QString text = ErrorText(query);
            query.finish();
            throw EDatabaseError(QStringLiteral("Local store: ") + text);
        }
    }
    sqlite3* handle;
    // Holds the statements handed out by KeptStatement, one per distinct SQL text. They live until
    // Stop resets Queries.
    std::map<QString, std::unique_ptr<TStoreStatement>> keptStatements;
    TStoreStatement find;
    TStoreStatement write;
    QSqlQuery remove;
    QSqlQuery keys;
};

TAcctData::TAcctData(QObject* parent) : QObject(parent)
{
}

// Stop copes with a store that never started, because each of its steps checks its own state
// first.
TAcctData::~TAcctData()
{
    Stop();
}

QString TAcctData::FileName() const
{
    return QDir(m_dataDir).filePath(DatabaseFileName);
}

// Records the folders and modes and creates any missing folder. If creation fails it tells the
// user and carries on. Then it starts or stops the store. An empty configDir makes the data folder
// serve as both.
void TAcctData::Open(const QString& dataDir, const QString& configDir, bool singleUser, bool runServer, bool activate)
{
    m_dataDir = dataDir;
    m_configDir = configDir.isEmpty() ? dataDir : configDir;
    if (!m_configDir.isEmpty() && !QDir(m_configDir).exists() && !QDir().mkpath(m_configDir))
        Prompt().ShowMessage(QStringLiteral("Unable to Create Config Folder : ") + m_configDir);
    if (!m_dataDir.isEmpty() && !QDir(m_dataDir).exists() && !QDir().mkpath(m_dataDir))
        Prompt().ShowMessage(QStringLiteral("Unable to Create Data Folder : ") + m_dataDir);
    m_singleUser = singleUser;
    m_runServer = runServer;
    SetActive(activate);
}

void TAcctData::Close()
{
    SetActive(false);
}

// Does nothing when the store is already in the wanted state, so a second Close has no effect.
void TAcctData::SetActive(bool value)
{
    if (value == m_active)
        return;
    if (value)
        Start();
    else
        Stop();
}

void TAcctData::Start()
{
    m_lastError.clear();
    // The lock comes first and its failure raises: the caller tells the user that the program
    // already runs.
    // Only a lock held by a live process counts, never what a lock file left behind says.
    const QString lockPath = QDir(m_dataDir).filePath(LockFileName);
    // The lock is held in a local until it is known good, so any failure leaves m_lock empty. An
    // empty data folder counts as a failed lock without any attempt.
    auto lock = std::make_unique<TProcessLock>(lockPath);
    const TProcessLock::Result locked = m_dataDir.isEmpty() ? TProcessLock::Result::Failed : lock->TryLock();
    if (locked == TProcessLock::Result::HeldElsewhere)
        throw EDatabaseError(QStringLiteral("The profile folder %1 is in use by another running copy")
                                 .arg(QDir::toNativeSeparators(m_dataDir)));
    if (locked != TProcessLock::Result::Locked)
        throw EDatabaseError(QStringLiteral("Cannot create the lock file %1 (%2)")
                                 .arg(QDir::toNativeSeparators(lockPath), lock->ErrorString()));
    m_lock = std::move(lock);

    m_connection = QStringLiteral("TarnwellStore%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    // Both lock failures raise before this try block, so they reach the caller. Failures from here
    // on are caught, kept in m_lastError, and leave the store inactive.
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        // Qt loads its driver as the first connection is made, and a load the system refused room
        // or files for says only "Driver not loaded". Loaded by its own name the driver comes, or
        // says why, whatever else the program's threads hold open at the time.
        if (!db.isValid()) {
            // An address-space check for 16 MiB comes before loading the driver by name.
            CheckAddressSpace(16 * 1024 * 1024, QStringLiteral("Qt's SQLite driver"));
            // The invalid handle is dropped before removeDatabase, because Qt warns and keeps a
            // connection while a copy of it is still alive.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            db = QSqlDatabase::addDatabase(LoadSqliteDriver(), m_connection);
        }
        if (const char* vfs = CoalescingSqliteVfs()) {
            // Through a URI, the only way the driver passes a VFS on.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            // The absolute path is percent-encoded with / left as is, so a space or ? in a folder
            // name cannot break the URI; e.g. /home/a b becomes /home/a%20b.
            db.setDatabaseName(
                QStringLiteral("file:%1?vfs=%2")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(FileName()).absoluteFilePath(), "/")),
                         QLatin1String(vfs)));
        } else {
            db.setDatabaseName(FileName());
        }
        if (!db.open())
            throw EDatabaseError(
                QStringLiteral("%1 cannot be opened (%2)").arg(QDir::toNativeSeparators(FileName()), ErrorText(db)));

        // Nothing is written before the file is known to be ours (or new).
        auto scalar = [&](const QString& sql) {
            QSqlQuery q(db);
            if (!q.exec(sql) || !q.next())
                throw EDatabaseError(QStringLiteral("%1 is damaged or not a database (%2)")
                                         .arg(QDir::toNativeSeparators(FileName()), ErrorText(q)));
            return q.value(0);
        };
        const qint64 objects = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toLongLong();
        const qint64 appId = scalar(QStringLiteral("PRAGMA application_id")).toLongLong();
        // A new file has no objects and id 0, and is accepted. A file with a different id, or with
        // id 0 but existing objects, is refused. E.g. id 0 with 3 tables is refused; id 0 with
        // none is accepted and stamped below.
        if (appId != ApplicationId && (appId != 0 || objects > 0))
            throw EDatabaseError(
                QStringLiteral("%1 belongs to another program").arg(QDir::toNativeSeparators(FileName())));
        // Only a file with content is checked. quick_check returns the single row "ok" when it
        // finds nothing wrong; otherwise its first finding is reported.
        if (objects > 0) {
            const QString check = scalar(QStringLiteral("PRAGMA quick_check")).toString();
            if (check != QLatin1String("ok"))
                throw EDatabaseError(
                    QStringLiteral("%1 is damaged (%2)").arg(QDir::toNativeSeparators(FileName()), check));
        }
        // One program holds the file for its whole run: no lock traffic per statement, and no
        // shared-memory index beside the log.
        Exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Each commit survives the end of the process; only a power cut may lose the last ones.
        Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The id is stamped only when it was 0, which after the check above means a new, empty
        // file.
        if (appId == 0)
            Exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId));

        // Each table is brought to its spec in turn. A missing table is created; one that lacks
        // fields or its index is rebuilt, keeping the columns that match.
        CreateOrRestructure(SyncTableName);
        CreateOrRestructure(SessionTableName);
        // The log and its migration go in together, so an interrupted start migrates next time.
        {
            // The savepoints inside CreateOrRestructure nest within this BEGIN IMMEDIATE
            // transaction, which takes the write lock at once.
            TScopedTransaction work = Scoped(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT"),
                                             {QStringLiteral("ROLLBACK")});
            // MigrateLog runs only when the log table was rebuilt, which is when
            // CreateOrRestructure returns true.
            if (CreateOrRestructure(LogTableName))
                MigrateLog();
            work.Commit();
        }
        // Made last, once every table has its final shape.
        m_queries = std::make_unique<Queries>(db);
        // After the first connection was made, so that it runs before Qt's own clean-up.
        static const bool stopsAtExit = (qAddPostRoutine(StopOpenStores), true);
        Q_UNUSED(stopsAtExit);
        OpenStores().push_back(this);
    } catch (const std::exception& e) {
        // Stop then releases everything taken so far, the lock included.
        m_lastError = QString::fromUtf8(e.what());
        qWarning("Local store not opened: %s", e.what());
        Stop();
        return;
    }
    // Set only on full success, so Active() is false after any failed start.
    m_active = true;
}

// Tears down in reverse order. Unfinished nested work is committed, the store leaves the exit
// list, the prepared statements go before the connection closes, and the lock is released last.
void TAcctData::Stop()
{
    if (m_workDepth > 0 && !m_connection.isEmpty()) {
        m_workDepth = 0;
        QSqlQuery(QSqlDatabase::database(m_connection, false)).exec(QStringLiteral("COMMIT"));
    }
    m_workDepth = 0;
    std::erase(OpenStores(), this);
    // Statements are finalized first, because SQLite cannot fully close a handle that still has
    // statements.
    m_queries.reset();
    if (!m_connection.isEmpty()) {
        {
            // The block ends the local copy before removeDatabase, which otherwise warns that the
            // connection is still in use.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }
    m_lock.reset();
    m_active = false;
}

// Returns this store's connection without opening it; after Stop this is an invalid connection.
QSqlDatabase TAcctData::Database() const
{
    return QSqlDatabase::database(m_connection, false);
}

// Returns a statement cached under its exact SQL text and prepared on first request; the reference
// stays valid until Stop. If preparing raises, the empty slot stays and the next call tries again.
// Two texts that differ only in spacing are cached separately.
TStoreStatement& TAcctData::KeptStatement(const QString& sql)
{
    CheckOpen();
    std::unique_ptr<TStoreStatement>& statement = m_queries->keptStatements[sql];
    if (!statement)
        statement = std::make_unique<TStoreStatement>(m_queries->handle, sql);
    return *statement;
}

// Raises unless Start has finished; m_queries is set before m_active during Start.
void TAcctData::CheckOpen() const
{
    if (!m_active || !m_queries)
        throw EDatabaseError(QStringLiteral("The local store is not open"));
}

// Runs one statement on this connection and raises with the SQL text in the message.
void TAcctData::Exec(const QString& sql)
{
    QSqlQuery q(Database());
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("Local store: %1 (%2)").arg(ErrorText(q), sql));
}

// Runs begin at once, raising if it fails, and returns an object that holds the commit step and
// the rollback steps. Rollback results are not checked, so a failed ROLLBACK TO still goes on to
// its RELEASE.
TScopedTransaction TAcctData::Scoped(const QString& begin, const QString& commit, const QStringList& rollback)
{
    Exec(begin);
    return TScopedTransaction([this, commit] { Exec(commit); },
                              [this, rollback] {
                                  for (const QString& sql : rollback)
                                      QSqlQuery(Database()).exec(sql);
                              });
}

// Matches the table name ignoring case, as SQLite does for table names.
bool TAcctData::TableExists(const QString& table)
{
    QSqlQuery q(Database());
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    if (!q.exec())
        throw EDatabaseError(ErrorText(q));
    return q.next();
}

// A table "opens" when it has every defined field, its auto-increment key, and its primary index
// with the same fields, unique and comparing with letter case.
bool TAcctData::TableOpens(const QString& table)
{
    const TableSpec* spec = FindSpec(table);
    if (!spec)
        return false;
    QSqlDatabase db = Database();
    QSqlQuery q(db);
    // In table_info rows, column 1 is the name, 2 the type and 5 the key position. Names are
    // compared lower-cased and types upper-cased.
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(spec->name))))
        return false;
    QHash<QString, std::pair<QString, bool>> columns; // lower-case name -> (type, key)
    while (q.next())
        columns.insert(q.value(1).toString().toLower(), {q.value(2).toString().toUpper(), q.value(5).toInt() != 0});
    // Extra columns in the file do not matter, only missing ones. An AUTOINCREMENT field must be
    // an INTEGER key column.
    for (const FieldSpec& field : spec->fields) {
        const auto it = columns.constFind(QString::fromLatin1(field.name).toLower());
        if (it == columns.constEnd())
            return false;
        if (IsAutoInc(field) && (it->first != QLatin1String("INTEGER") || !it->second))
            return false;
    }
    // ActSess has no index to check.
    if (spec->index.isEmpty())
        return true;
    if (!q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(Quoted(spec->name))))
        return false;
    bool found = false;
    // In index_list, column 2 is the unique flag. The index must exist under its name and be
    // unique.
    while (q.next())
        if (q.value(1).toString().compare(IndexName(spec->name), Qt::CaseInsensitive) == 0 && q.value(2).toInt() == 1)
            found = true;
    if (!found)
        return false;
    // index_xinfo also lists auxiliary columns; column 5 keeps only key columns. Column 3 is the
    // descending flag and column 4 the collation, and each key column must be ascending and
    // BINARY.
    if (!q.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(Quoted(IndexName(spec->name)))))
        return false;
    QStringList names;
    while (q.next()) {
        if (q.value(5).toInt() != 1)
            continue;
        if (q.value(3).toInt() != 0 || q.value(4).toString().compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            return false;
        names << q.value(2).toString().toLower();
    }
    QStringList expected;
    for (const QString& f : spec->index)
        expected << f.toLower();
    // Order counts: an index on Key, Package, Category fails for the sync table.
    if (names != expected)
        return false;
    // A final select of every field by name confirms that all of them can be read.
    QSqlQuery probe(db);
    QStringList fields;
    for (const FieldSpec& field : spec->fields)
        fields << Quoted(QString::fromLatin1(field.name));
    return probe.exec(
        QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(fields.join(QStringLiteral(", ")), Quoted(spec->name)));
}

// Builds a table called Name with the columns of the spec for Table, so a rebuild can make the
// same shape under a temporary name.
void TAcctData::CreateTable(const QString& table, const QString& name)
{
    const TableSpec* spec = FindSpec(table);
    QStringList columns;
    for (const FieldSpec& field : spec->fields)
        columns << Quoted(QString::fromLatin1(field.name)) + QLatin1Char(' ') + QString::fromLatin1(field.type);
    Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(name), columns.join(QStringLiteral(", "))));
}

// Creates a missing table with its index. Returns false if the table matches its spec, unless
// m_restructure forces a rebuild. Otherwise the data is copied into a fresh table. exclude lists
// fields to leave empty, separated by ; or ,. newNames[i] takes its data from oldNames[i], and an
// empty old name leaves that field empty.
bool TAcctData::CreateOrRestructure(const QString& table, const QString& exclude, const QStringList& newNames,
                                    const QStringList& oldNames)
{
    const TableSpec* spec = FindSpec(table);
    if (!spec)
        throw EDatabaseError(QStringLiteral("The local store has no table %1").arg(table));
    if (!Database().isOpen())
        throw EDatabaseError(QStringLiteral("The local store is not open"));
    const QString name = spec->name;
    auto createIndex = [&] {
        if (spec->index.isEmpty())
            return;
        QStringList fields;
        for (const QString& f : spec->index)
            fields << Quoted(f);
        Exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                 .arg(Quoted(IndexName(name)), Quoted(name), fields.join(QStringLiteral(", "))));
    };
    if (!TableExists(name)) {
        TScopedTransaction savepoint = Scoped(
            QStringLiteral("SAVEPOINT tw_create"), QStringLiteral("RELEASE tw_create"),
            {QStringLiteral("ROLLBACK TO tw_create"), QStringLiteral("RELEASE tw_create")});
        CreateTable(name, name);
        createIndex();
        savepoint.Commit();
    }
    if (TableOpens(name) && !m_restructure)
        return false;

    // The old columns by lower-case name, and the data each new field takes.
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(name))))
        throw EDatabaseError(ErrorText(q));
    QHash<QString, QString> oldColumns;
    while (q.next())
        oldColumns.insert(q.value(1).toString().toLower(), q.value(1).toString());
    q.finish();
    // E.g. exclude "Value;Name" gives [Value, Name]; newNames [Target] with oldNames [Dest] fills
    // Target from Dest.
    const QStringList excluded = exclude.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
    QStringList targets, sources;
    for (const FieldSpec& field : spec->fields) {
        const QString fieldName = QString::fromLatin1(field.name);
        if (excluded.contains(fieldName, Qt::CaseInsensitive))
            continue;
        QString from = fieldName;
        int pair = -1;
        // Only the first matching new name counts. A new name with no old name at its position
        // takes data from the column of its own name.
        for (int i = 0; i < newNames.size() && pair < 0; ++i)
            if (newNames.at(i).compare(fieldName, Qt::CaseInsensitive) == 0)
                pair = i;
        if (pair >= 0 && pair < oldNames.size()) {
            from = oldNames.at(pair);
            if (from.isEmpty())
                continue;
        }
        const auto it = oldColumns.constFind(from.toLower());
        // A field with no old column to copy from stays empty in the new table.
        if (it == oldColumns.constEnd())
            continue;
        targets << Quoted(fieldName);
        sources << Quoted(*it);
    }

    // The new shape is built as Name_restructure, filled, and renamed over the old table, all
    // inside one savepoint.
    const QString temp = name + QStringLiteral("_restructure");
    TScopedTransaction savepoint = Scoped(
        QStringLiteral("SAVEPOINT tw_restructure"), QStringLiteral("RELEASE tw_restructure"),
        {QStringLiteral("ROLLBACK TO tw_restructure"), QStringLiteral("RELEASE tw_restructure")});
    // Drops any temporary table left by an interrupted rebuild first.
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quoted(temp)));
    CreateTable(name, temp);
    if (!targets.isEmpty())
        Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                 .arg(Quoted(temp), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                      Quoted(name)));
    // Numbers given before stay given: the counter goes on from the old table's.
    qint64 sequence = -1;
    {
        QSqlQuery seq(Database());
        seq.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        seq.addBindValue(name);
        if (seq.exec() && seq.next())
            sequence = seq.value(0).toLongLong();
    }
    // Dropping the old table also drops its index and its sqlite_sequence row, which is why the
    // number was read first.
    Exec(QStringLiteral("DROP TABLE %1").arg(Quoted(name)));
    Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quoted(temp), Quoted(name)));
    // The higher of the old and the copied number is kept. E.g. old 120, highest copied ID 95: the
    // row is set to 120, so the next ID is 121.
    if (sequence >= 0) {
        QSqlQuery seq(Database());
        seq.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        seq.addBindValue(name);
        if (seq.exec() && seq.next())
            sequence = std::max(sequence, seq.value(0).toLongLong());
        seq.finish();
        // The row is deleted and inserted again rather than updated, so it exists even when the
        // copy gave none.
        seq.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
        seq.addBindValue(name);
        if (!seq.exec())
            throw EDatabaseError(ErrorText(seq));
        seq.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        seq.addBindValue(name);
        seq.addBindValue(sequence);
        if (!seq.exec())
            throw EDatabaseError(ErrorText(seq));
    }
    // The index is created after the rename, because dropping the old table removed the index of
    // the same name.
    createIndex();
    savepoint.Commit();
    return true;
}

// Older logs kept the record text as the first line of the message.
void TAcctData::MigrateLog()
{
    // Reads each log row that belongs to a session, in session, conduit and ID order; rows whose
    // session is missing are left alone.
    QSqlDatabase db = Database();
    QSqlQuery read(db);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT l.\"ID\", l.\"Name\", l.\"Message\" FROM %1 AS s JOIN %2 AS l "
                                  "ON l.\"Session\" = s.\"ID\" ORDER BY s.\"ID\", l.\"Conduit\", l.\"ID\"")
                       .arg(Quoted(SessionTableName), Quoted(LogTableName))))
        throw EDatabaseError(ErrorText(read));
    struct Change {
        qint64 id;
        QString name;
        QString message;
        bool success;
    };
    std::vector<Change> changes;
    while (read.next()) {
        const QString name = read.value(1).toString();
        const QString message = read.value(2).toString();
        // Only rows with no Name and a non-empty message are old-style. A migrated row has a Name
        // and is skipped, so a second run changes nothing.
        if (!name.isEmpty() || message.isEmpty())
            continue;
        // The first line becomes Name and the rest becomes Message; Success is true exactly when
        // no lines followed. E.g. "INV-1\nbad total" gives Name INV-1, Message "bad total" and
        // Success false.
        QStringList lines = TextToLines(message);
        const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
        changes.push_back({read.value(0).toLongLong(), first, LinesToText(lines), lines.isEmpty()});
    }
    // The changes are collected and the read finished before any writing, so no update runs while
    // the read is still walking the table.
    read.finish();
    QSqlQuery write(db);
    write.prepare(QStringLiteral("UPDATE %1 SET \"Name\" = ?, \"Message\" = ?, \"Success\" = ? WHERE \"ID\" = ?")
                      .arg(Quoted(LogTableName)));
    for (const Change& c : changes) {
        write.bindValue(0, c.name);
        write.bindValue(1, c.message);
        write.bindValue(2, c.success);
        write.bindValue(3, c.id);
        if (!write.exec())
            throw EDatabaseError(ErrorText(write));
    }
}

// Looks up one link by its exact three-part key; either out pointer may be null to skip that
// value. The reset after reading frees the statement; when Step raises, Fail has already reset it.
bool TAcctData::FindLink(const QString& package, const QString& category, const QString& key, QString* foreignKey,
                         QString* value)
{
    CheckOpen();
    TStoreStatement& q = m_queries->find;
    q.Start({package, category, key});
    const bool found = q.Step();
    if (found) {
        if (foreignKey)
            *foreignKey = q.Text(0);
        if (value)
            *value = q.Text(1);
    }
    q.Reset();
    return found;
}

// Inserts or replaces the link for the three-part key. Values are bound in the statement's column
// order, so value comes before foreignKey.
void TAcctData::WriteLink(const QString& package, const QString& category, const QString& key,
                          const QString& foreignKey, const QString& value)
{
    CheckOpen();
    TStoreStatement& q = m_queries->write;
    q.Start({package, category, key, value, foreignKey});
    q.Step();
    q.Reset();
}

// Deletes the link with the exact key and reports whether a row was removed.
bool TAcctData::RemoveLink(const QString& package, const QString& category, const QString& key)
{
    CheckOpen();
    QSqlQuery& q = m_queries->remove;
    q.bindValue(0, package);
    q.bindValue(1, category);
    q.bindValue(2, key);
    Queries::Run(q);
    const bool removed = q.numRowsAffected() > 0;
    q.finish();
    return removed;
}

// Returns all keys of one package and category in byte order; the list is empty when there are
// none.
QStringList TAcctData::LinkKeys(const QString& package, const QString& category)
{
    CheckOpen();
    QSqlQuery& q = m_queries->keys;
    q.bindValue(0, package);
    q.bindValue(1, category);
    Queries::Run(q);
    QStringList keys;
    while (q.next())
        keys << q.value(0).toString();
    q.finish();
    return keys;
}

// Nested calls share one transaction, and only the outermost starts it. E.g. BeginWork, BeginWork,
// EndWork, EndWork commits once, at the last EndWork.
void TAcctData::BeginWork()
{
    CheckOpen();
    if (m_workDepth == 0)
        Exec(QStringLiteral("BEGIN IMMEDIATE"));
    ++m_workDepth;
}

// EndWork calls beyond the begun depth do nothing. A failed COMMIT is rolled back and reported,
// with the depth already at 0.
void TAcctData::EndWork()
{
    if (m_workDepth <= 0)
        return;
    if (--m_workDepth > 0)
        return;
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString text = ErrorText(q);
        QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(QStringLiteral("Local store: the changes could not be saved (%1)").arg(text));
    }
}

// Rolls back everything since the outermost BeginWork, whatever the depth. Later EndWork calls
// from inner levels then do nothing.
void TAcctData::CancelWork()
{
    if (m_workDepth <= 0)
        return;
    m_workDepth = 0;
    QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
}

// ---- TAcctDataWork ---------------------------------------------------------------------------------

TAcctDataWork::TAcctDataWork(TAcctData* data)
{
    // m_data is set only when work was begun, so Commit ends only work that this object began.
    if (data && data->Active()) {
        data->BeginWork();
        m_data = data;
    }
}

// The destructor commits rather than cancels. An error there is logged, not thrown, because a
// throwing destructor would end the program during unwinding.
TAcctDataWork::~TAcctDataWork()
{
    try {
        Commit();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

// Clears m_data first, so a second Commit, or the destructor after an explicit Commit, ends
// nothing more. The Active check skips EndWork when the store has stopped in the meantime.
void TAcctDataWork::Commit()
{
    TAcctData* data = m_data;
    m_data = nullptr;
    if (data && data->Active())
        data->EndWork();
}
