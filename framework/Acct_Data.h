#pragma once
// The local store: the sync table of links ("Tarnwell"), the sessions ("ActSess") and the posting
// log ("ActLog"), kept in one SQLite database in the profile folder. An operating-system lock on a
// file beside it keeps a second running copy of the program out for as long as the first one lives.
// Only the single-user embedded mode exists.
#include "ScopedTransaction.h"
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>

class TProcessLock;

struct sqlite3;
struct sqlite3_stmt;

// A statement of the store's connection prepared once and run through SQLite itself: for the
// small ones that run for every record, Qt's binding costs more than the statement.
class TStoreStatement {
public:
    TStoreStatement(sqlite3* db, const QString& sql); // EDatabaseError when the text is not SQL
    ~TStoreStatement();
    TStoreStatement(const TStoreStatement&) = delete;
    TStoreStatement& operator=(const TStoreStatement&) = delete;

    // Indexes from 0. Values bind as Qt binds them: a null text, byte array or date as NULL.
    void Bind(int index, const QVariant& value);
    // Reset, then each value bound in turn.
    void Start(std::initializer_list<QVariant> values);
    // True on a row. EDatabaseError on a failure, the statement reset.
    bool Step();
    QString Text(int column) const; // NULL gives a null text
    void Reset(); // and clears the bindings

private:
    [[noreturn]] void Fail();
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

class TAcctData : public QObject {
    Q_OBJECT
public:
    static const QString SyncTableName; // "Tarnwell"
    static const QString SessionTableName; // "ActSess"
    static const QString LogTableName; // "ActLog"
    static const QString DatabaseFileName; // "Tarnwell.db"
    static const QString LockFileName; // "Tarnwell.lock"

    explicit TAcctData(QObject* parent = nullptr);
    ~TAcctData() override;

    const QString& DataDir() const { return m_dataDir; }
    // The settings folder; equal to DataDir when none is given.
    const QString& ConfigDir() const { return m_configDir; }
    bool Active() const { return m_active; }
    // Starts or stops the store. Starting raises EDatabaseError when another running copy holds the
    // profile folder; any other failure leaves the store inactive with the reason in LastError.
    void SetActive(bool value);
    bool SingleUser() const { return m_singleUser; }
    bool RunServer() const { return m_runServer; }
    bool Restructure() const { return m_restructure; }
    void SetRestructure(bool value) { m_restructure = value; }
    // Why the last start left the store inactive; empty after a good start.
    const QString& LastError() const { return m_lastError; }
    // The database file in DataDir.
    QString FileName() const;

    // Creates missing folders (a plain message for one that cannot be made), then sets Active.
    virtual void Open(const QString& dataDir, const QString& configDir, bool singleUser, bool runServer, bool activate);
    virtual void Close();

    // Makes sure the table exists with its defined fields and index; rebuilds it, keeping the
    // columns of the same name, when it does not match or Restructure is set. True when rebuilt.
    // Exclude names fields that are not copied; NewNames[i] takes its data from OldNames[i].
    bool CreateOrRestructure(const QString& table, const QString& exclude = QString(),
                             const QStringList& newNames = QStringList(), const QStringList& oldNames = QStringList());

    // The open connection. Every reader and writer of the tables must use this one: a post keeps
    // a transaction open around each pair, and a second connection would wait on it.
    QSqlDatabase Database() const;
    // A statement of this connection prepared once and kept until the store stops: for one that
    // runs for every record. EDatabaseError when the store is not open or the text is not SQL.
    TStoreStatement& KeptStatement(const QString& sql);

    // Links of the sync table. All raise EDatabaseError when the store is not open or SQL fails.
    bool FindLink(const QString& package, const QString& category, const QString& key, QString* foreignKey,
                  QString* value);
    // Updates the row of (package, category, key) or appends it.
    void WriteLink(const QString& package, const QString& category, const QString& key, const QString& foreignKey,
                   const QString& value);
    bool RemoveLink(const QString& package, const QString& category, const QString& key);
    // Every key of (package, category), in key order.
    QStringList LinkKeys(const QString& package, const QString& category);

    // Write units: the writes between the outermost BeginWork and its EndWork are committed together.
    void BeginWork();
    void EndWork();
    void CancelWork(); // outermost only: rolls back
    bool InWork() const { return m_workDepth > 0; }

private:
    struct Queries;
    void Start();
    void Stop();
    void CheckOpen() const;
    void Exec(const QString& sql);
    // Begin for a scope: Commit runs Commit, leaving the scope otherwise runs Rollback (its
    // failure ignored: there is nothing left to save).
    TScopedTransaction Scoped(const QString& begin, const QString& commit, const QStringList& rollback);
    bool TableExists(const QString& table);
    bool TableOpens(const QString& table);
    void CreateTable(const QString& table, const QString& name);
    void MigrateLog();

    QString m_dataDir;
    QString m_configDir;
    bool m_active = false;
    bool m_singleUser = true;
    bool m_runServer = false;
    bool m_restructure = false;
    QString m_lastError;
    QString m_connection;
    std::unique_ptr<TProcessLock> m_lock;
    std::unique_ptr<Queries> m_queries;
    int m_workDepth = 0;
};

// Holds one write unit of a store for its lifetime (nothing without a store or when it is not
// open). Commit ends it early and raises when the commit fails; leaving the scope otherwise
// commits what was written, so an exception keeps what was done before it.
class TAcctDataWork {
public:
    explicit TAcctDataWork(TAcctData* data);
    ~TAcctDataWork();
    TAcctDataWork(const TAcctDataWork&) = delete;
    TAcctDataWork& operator=(const TAcctDataWork&) = delete;
    void Commit();

private:
    TAcctData* m_data = nullptr;
};
