/*
 * Checks the account store end to end: it creates its folders and tables on first start, finds
 * links only by exact key, keeps prepared statements per opening, restructures tables that no
 * longer match their definition without losing rows, refuses foreign or damaged files, and guards
 * against a second running copy. Each test gets a fresh temporary folder and a scripted prompt
 * whose Messages record what the store would have shown the user. Most tests follow one pattern:
 * create a store and close it, change its file through a separate RawDb connection, reopen, then
 * compare rows or schema.
 */
#include "Acct_Base_Registry.h"
#include "Acct_Data.h"
#include "ChildProcess.h"
#include "Errors.h"
#include "OpenFileLimit.h"
#include "Prompt.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A connection of its own on a store file, to look at or damage it behind the store's back.
class RawDb {
public:
    // Each instance takes a connection name from the shared counter ("raw1", "raw2", ...), so
    // several RawDb objects can coexist with each other and with the store's own connection. A
    // failed open is recorded as a test failure, but construction still completes.
    explicit RawDb(const QString& file) : m_name(QStringLiteral("raw%1").arg(++s_count))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(file);
        EXPECT_TRUE(m_db.open());
    }
    // The order matters. Qt keeps a named connection registered while any QSqlDatabase handle to
    // it is alive, so the handle is closed and dropped before removeDatabase is called.
    ~RawDb()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A failed statement is reported with its SQL and the driver's error text, and the test goes
    // on, so later checks still run.
    void Exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << " : " << q.lastError().text().toStdString();
    }
    QStringList Rows(const QString& sql) const { return Dump(m_db, sql); }
    // Each row becomes one string with values joined by '|'. NULL is written as "<null>", so a
    // null stays distinct from an empty string: ('P', NULL) gives "P|<null>". The method is static
    // so tests can read through the store's own connection as well.
    static QStringList Dump(const QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << " : " << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};

QStringList Columns(const QSqlDatabase& db, const QString& table)
{
    QStringList names;
    for (const QString& row : RawDb::Dump(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        names << row.section(QLatin1Char('|'), 1, 1);
    return names;
}

QStringList IndexColumns(const QSqlDatabase& db, const QString& index)
{
    QStringList names;
    for (const QString& row : RawDb::Dump(db, QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(index)))
        if (row.section(QLatin1Char('|'), 5, 5) == QLatin1String("1"))
            names << row.section(QLatin1Char('|'), 2, 2) + QLatin1Char(':') + row.section(QLatin1Char('|'), 4, 4);
    return names;
}

// An unreadable or missing file yields an empty array, so two missing files compare equal.
QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Members are destroyed in reverse order, so the prompt scope ends before the prompt it points to,
// and the temporary folder is removed last.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    std::unique_ptr<TPromptScope> scope;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        scope = std::make_unique<TPromptScope>(&prompt);
    }
    QString File() const { return QDir(dir.path()).filePath(TAcctData::DatabaseFileName); }
    // Opens a store on the folder, as the program does at start.
    std::unique_ptr<TAcctData> OpenStore(bool restructure = false)
    {
        // Restructure must be set before Open, because the check runs while the store opens. The
        // store is returned even when it stays inactive, so callers can read LastError.
        auto data = std::make_unique<TAcctData>();
        data->SetRestructure(restructure);
        data->Open(dir.path(), QString(), true, false, true);
        return data;
    }
    // A store created once and closed, so a test can change its file.
    void CreateStore()
    {
        // The store is destroyed at the end of this helper, which closes the file for RawDb. A
        // failed ASSERT here only returns from the helper; the calling test carries on.
        auto data = OpenStore();
        ASSERT_TRUE(data->Active()) << data->LastError().toStdString();
    }
    // All three tables are dumped in a fixed order and appended to one list, so any change in
    // content or row order shows up in a single comparison.
    QStringList AllRows(const QSqlDatabase& db)
    {
        QStringList rows;
        rows << RawDb::Dump(db,
                            QStringLiteral("SELECT * FROM \"Tarnwell\" ORDER BY \"Package\", \"Category\", \"Key\""));
        rows << RawDb::Dump(db, QStringLiteral("SELECT * FROM \"ActSess\" ORDER BY \"ID\""));
        rows << RawDb::Dump(db, QStringLiteral("SELECT * FROM \"ActLog\" ORDER BY \"ID\""));
        return rows;
    }
};

TEST_F(StoreFixture, FirstStartCreatesTheTablesAndFolders)
{
    // The nested data folder does not exist yet, so Open has to create the intermediate folders as
    // well.
    const QString data = dir.path() + QStringLiteral("/profile/deeper");
    const QString config = dir.path() + QStringLiteral("/settings");
    TAcctData store;
    store.Open(data, config, true, false, true);
    ASSERT_TRUE(store.Active()) << store.LastError().toStdString();
    EXPECT_TRUE(store.LastError().isEmpty());
    EXPECT_EQ(store.DataDir(), data);
    EXPECT_EQ(store.ConfigDir(), config);
    EXPECT_TRUE(QDir(config).exists());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Tarnwell.db")));
    // A clean first start shows the user nothing.
    EXPECT_TRUE(prompt.Messages.isEmpty());

    struct Case {
        const char* table;
        QStringList columns;
        const char* index;
        QStringList indexColumns;
    };
    // Columns are listed in declaration order. Index columns must use BINARY collation, so keys
    // that differ only in case stay separate. ActSess has no named index to check.
    const Case cases[] = {
        {"Tarnwell",
         {"Package", "Category", "Key", "Value", "ForeignKey"},
         "Tarnwell_Primary",
         {"Package:BINARY", "Category:BINARY", "Key:BINARY"}},
        {"ActSess", {"ID", "Name"}, nullptr, {}},
        {"ActLog",
         {"Session", "ID", "Conduit", "Source", "Target", "Name", "Message", "Success", "Value"},
         "ActLog_Primary",
         {"Session:BINARY", "Conduit:BINARY", "ID:BINARY"}},
    };
    // After the schema checks, CreateOrRestructure returns false for each table, meaning the table
    // already matches its definition.
    for (const Case& c : cases) {
        EXPECT_EQ(Columns(store.Database(), QString::fromLatin1(c.table)), c.columns) << c.table;
        if (c.index) {
            EXPECT_EQ(IndexColumns(store.Database(), QString::fromLatin1(c.index)), c.indexColumns) << c.table;
        }
        // A table as defined is taken as it is.
        EXPECT_FALSE(store.CreateOrRestructure(QString::fromLatin1(c.table))) << c.table;
    }
    // Both numbered tables count on their own from 1.
    QSqlQuery q(store.Database());
    // One insert into each table with IDs left out; both get ID 1, which shows each table has its
    // own counter.
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"ActSess\" (\"Name\") VALUES ('First')")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"ActLog\" (\"Session\", \"Conduit\") VALUES (1, 'Invoice')")));
    EXPECT_EQ(RawDb::Dump(store.Database(),
                          QStringLiteral("SELECT \"ID\" FROM \"ActSess\" UNION ALL SELECT \"ID\" FROM \"ActLog\"")),
              (QStringList{"1", "1"}));
}

TEST_F(StoreFixture, LinksAreFoundByExactKey)
{
    auto store = OpenStore();
    ASSERT_TRUE(store->Active());
    // With a 50-character prefix, the "-1" and "-2" keys are identical for their first 50
    // characters and differ only after them; both must remain separate rows.
    const QString longKey = QString(50, QLatin1Char('K'));
    struct Link {
        QString package, category, key, foreignKey, value;
    };
    const Link links[] = {
        {"Mem Source", "TInvoice", "abc", "T1", "1"},
        {"Mem Source", "TInvoice", "ABC", "T2", "2"}, // differs only in case: another row
        {"Mem Source", "TInvoice", longKey + "-1", "T3", "3"},
        {"Mem Source", "TInvoice", longKey + "-2", "T4", "4"}, // same first 50 characters
        {"Mem Source", "TCustomer", "abc", "C1", "5"},
        {"Mem Target", "TInvoice", "abc", "S1", "multi\r\nline"},
        {"Mem Source", "TInvoice", QString::fromUtf8("ключ"), "T5", "6"},
    };
    for (const Link& l : links)
        store->WriteLink(l.package, l.category, l.key, l.foreignKey, l.value);
    for (const Link& l : links) {
        QString fk, value;
        ASSERT_TRUE(store->FindLink(l.package, l.category, l.key, &fk, &value)) << l.key.toStdString();
        EXPECT_EQ(fk, l.foreignKey) << l.key.toStdString();
        EXPECT_EQ(value, l.value) << l.key.toStdString();
    }
    // Each miss differs from a stored row only in case or a trailing space, in either key or
    // package, so matching is exact in every part.
    EXPECT_FALSE(store->FindLink("Mem Source", "TInvoice", "Abc", nullptr, nullptr));
    EXPECT_FALSE(store->FindLink("Mem Source", "TInvoice", "abc ", nullptr, nullptr));
    EXPECT_FALSE(store->FindLink("mem source", "TInvoice", "abc", nullptr, nullptr));
    // Keys come back in binary order: "ABC" (0x41) before "KKK..." (0x4B) before "abc" (0x61), and
    // the Cyrillic key last because its UTF-8 bytes are higher.
    EXPECT_EQ(store->LinkKeys("Mem Source", "TInvoice"),
              (QStringList{"ABC", longKey + "-1", longKey + "-2", "abc", QString::fromUtf8("ключ")}));

    // Writing an existing key replaces its foreign key and value; no second row appears.
    store->WriteLink("Mem Source", "TInvoice", "abc", "T9", "9");
    QString fk, value;
    ASSERT_TRUE(store->FindLink("Mem Source", "TInvoice", "abc", &fk, &value));
    EXPECT_EQ(fk + "|" + value, QStringLiteral("T9|9"));
    // Five distinct keys remain: the rewrite of "abc" replaced its row rather than adding one.
    EXPECT_EQ(store->LinkKeys("Mem Source", "TInvoice").size(), 5);

    // The first removal reports that a row was deleted, the second that none was found. The
    // lowercase "abc" survives.
    EXPECT_TRUE(store->RemoveLink("Mem Source", "TInvoice", "ABC"));
    EXPECT_FALSE(store->RemoveLink("Mem Source", "TInvoice", "ABC"));
    EXPECT_TRUE(store->FindLink("Mem Source", "TInvoice", "abc", nullptr, nullptr));
}

TEST_F(StoreFixture, ClosedStoreRaisesOnLinks)
{
    TAcctData store;
    // A store that was never opened throws EDatabaseError instead of returning an empty result.
    EXPECT_THROW(store.FindLink("P", "C", "K", nullptr, nullptr), EDatabaseError);
    EXPECT_THROW(store.WriteLink("P", "C", "K", "F", "V"), EDatabaseError);
    EXPECT_THROW(store.LinkKeys("P", "C"), EDatabaseError);
}

// A kept statement is made once per opening of the store and goes with it.
TEST_F(StoreFixture, KeptStatementsLiveAsLongAsTheStoreIsOpen)
{
    const QString insert = QStringLiteral("INSERT INTO \"ActSess\" (\"Name\") VALUES (?)");
    TAcctData store;
    EXPECT_THROW(store.KeptStatement(insert), EDatabaseError);
    // The store is opened and closed twice on the same folder. Each round has to prepare its
    // statements again, and every round adds two rows.
    for (const char* name : {"first", "second"}) {
        store.Open(dir.path(), QString(), true, false, true);
        ASSERT_TRUE(store.Active()) << store.LastError().toStdString();
        for (int i = 0; i < 2; ++i) {
            TStoreStatement& statement = store.KeptStatement(insert);
            // Asking again for the same SQL returns the very same object.
            EXPECT_EQ(&statement, &store.KeptStatement(insert));
            statement.Start({QString::fromLatin1(name)});
            // An INSERT produces no result row, so Step returns false once it has run.
            EXPECT_FALSE(statement.Step());
        }
        EXPECT_THROW(store.KeptStatement(QStringLiteral("INSERT INTO nowhere")), EDatabaseError);
        store.Close();
        // After Close, the statement kept from this opening is gone, and asking for it throws.
        EXPECT_THROW(store.KeptStatement(insert), EDatabaseError);
    }
    store.Open(dir.path(), QString(), true, false, true);
    // Two rows per round, in insertion order, show that both rounds wrote through their own kept
    // statements.
    EXPECT_EQ(RawDb::Dump(store.Database(), QStringLiteral("SELECT \"Name\" FROM \"ActSess\" ORDER BY \"ID\"")),
              (QStringList{"first", "first", "second", "second"}));
}

// Statements run through SQLite itself store and read back what the same statements through Qt do.
TEST_F(StoreFixture, StatementsThroughSqliteBindAndReadAsQtDoes)
{
    auto store = OpenStore();
    ASSERT_TRUE(store->Active()) << store->LastError().toStdString();
    // The temporary table has untyped columns, so each value is stored with whatever type its
    // binding gives it.
    QSqlQuery(store->Database()).exec(QStringLiteral("CREATE TEMP TABLE probe (way, k, v)"));
    const QString insert = QStringLiteral("INSERT INTO probe (way, k, v) VALUES (?, ?, ?)");
    // The values cover a null variant, a null and an empty QString, ASCII and non-ASCII text,
    // small and 64-bit integers, both booleans, a double, a date and bytes.
    const QVariant values[] = {QVariant(),
                               QString(),
                               QString(""),
                               QStringLiteral("text"),
                               QString::fromUtf8("ключ"),
                               7,
                               qint64(1) << 40,
                               true,
                               false,
                               2.5,
                               QDate(2024, 3, 5),
                               QByteArray("x")};
    QSqlQuery qt(store->Database());
    ASSERT_TRUE(qt.prepare(insert));
    // Each value is inserted twice under the same k: once through a Qt query tagged "qt", once
    // through the kept statement tagged "own".
    for (int k = 0; k < int(std::size(values)); ++k) {
        qt.bindValue(0, QStringLiteral("qt"));
        qt.bindValue(1, k);
        qt.bindValue(2, values[k]);
        ASSERT_TRUE(qt.exec()) << qt.lastError().text().toStdString();
        TStoreStatement& own = store->KeptStatement(insert);
        EXPECT_EQ(&own, &store->KeptStatement(insert));
        own.Start({QStringLiteral("own"), k, values[k]});
        EXPECT_FALSE(own.Step());
    }
    // typeof and quote show the storage class and the exact stored value. The third column only
    // tells whether Text reads the value back as null.
    const QString read = QStringLiteral("SELECT typeof(v), quote(v), v FROM probe WHERE way = ? ORDER BY k");
    TStoreStatement& select = store->KeptStatement(read);
    QStringList seen[2];
    for (int way = 0; way < 2; ++way) {
        // Reset comes before binding again, so the second pass starts from the first row.
        select.Reset();
        select.Bind(0, way == 0 ? QStringLiteral("qt") : QStringLiteral("own"));
        while (select.Step())
            seen[way] << select.Text(0) + "|" + select.Text(1) + "|" + (select.Text(2).isNull() ? "null" : "text");
    }
    // Rows from both ways must agree value by value, and there must be one per value, so no
    // binding was skipped.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[0].size(), int(std::size(values)));
    EXPECT_THROW(store->KeptStatement(QStringLiteral("INSERT INTO nowhere")), EDatabaseError);
    QSqlQuery(store->Database()).exec(QStringLiteral("CREATE TEMP TABLE strict (v NOT NULL)"));
    TStoreStatement& failing = store->KeptStatement(QStringLiteral("INSERT INTO strict (v) VALUES (?)"));
    // A null QString binds as SQL NULL, which the NOT NULL column rejects, so Step throws.
    failing.Bind(0, QString());
    EXPECT_THROW(failing.Step(), EDatabaseError);
    // After a failure the statement runs again.
    failing.Reset();
    failing.Bind(0, QStringLiteral("v"));
    EXPECT_FALSE(failing.Step());

    // A link's null value comes back null, an empty one empty.
    store->WriteLink("P", "C", "null", QString(), QString());
    // Written back with FindLink below, a null QString and an empty one must stay distinct through
    // the store.
    store->WriteLink("P", "C", "empty", QStringLiteral(""), QStringLiteral(""));
    QString fk, value;
    ASSERT_TRUE(store->FindLink("P", "C", "null", &fk, &value));
    EXPECT_TRUE(fk.isNull() && value.isNull());
    ASSERT_TRUE(store->FindLink("P", "C", "empty", &fk, &value));
    EXPECT_TRUE(!fk.isNull() && fk.isEmpty() && !value.isNull() && value.isEmpty());
}

TEST_F(StoreFixture, CheckKeepsEveryRow)
{
    QStringList before;
    {
        auto store = OpenStore();
        ASSERT_TRUE(store->Active());
        store->WriteLink("Mem Source", "TInvoice", "abc", "T1", "1");
        store->WriteLink("Mem Source", "TInvoice", "ABC", "T2", "2");
        // A 60-character key and a 70-character foreign key check that restructuring does not
        // shorten long text.
        store->WriteLink("Mem Source", "TInvoice", QString(60, QLatin1Char('x')), QString(70, QLatin1Char('y')), "3");
        store->WriteLink("Mem Target", "TInvoice", "T1", "abc", "v1");
        QSqlQuery q(store->Database());
        ASSERT_TRUE(q.exec("INSERT INTO \"ActSess\" (\"Name\") VALUES ('Monday'), ('Tuesday')"));
        ASSERT_TRUE(q.exec("INSERT INTO \"ActLog\" (\"Session\", \"Conduit\", \"Source\", \"Target\", \"Name\", "
                           "\"Message\", \"Success\", \"Value\") VALUES "
                           "(1, 'Invoice', 'Vardun', 'MYOB', 'TInvoice->1', 'Posted OK', 1, 12.5), "
                           "(2, 'Invoice', 'Vardun', 'MYOB', 'TInvoice->2', '-1 : Refused', 0, 3)"));
        // ActLog had IDs 1 and 2. With 2 deleted, the next ID must still be 3, so the rebuilt
        // table has to keep its AUTOINCREMENT counter.
        ASSERT_TRUE(q.exec("DELETE FROM \"ActLog\" WHERE \"ID\" = 2")); // numbering must go on past it
        ASSERT_TRUE(q.exec("INSERT INTO \"ActSess\" (\"Name\") VALUES ('Gone')"));
        // ActSess used IDs 1 to 3 and is now empty, so its next ID must be 4.
        ASSERT_TRUE(q.exec("DELETE FROM \"ActSess\"")); // an empty table too
        before = AllRows(store->Database());
    }
    // true asks for the /CHECK restructure on open, which rebuilds tables even when they match.
    auto store = OpenStore(true);
    ASSERT_TRUE(store->Active()) << store->LastError().toStdString();
    EXPECT_EQ(AllRows(store->Database()), before);
    // Under restructure, the sync table reports a rebuild even though it already matches, and the
    // rows are still identical afterwards.
    EXPECT_TRUE(store->CreateOrRestructure(TAcctData::SyncTableName));
    EXPECT_EQ(AllRows(store->Database()), before);
    QSqlQuery q(store->Database());
    ASSERT_TRUE(q.exec("INSERT INTO \"ActLog\" (\"Session\", \"Conduit\") VALUES (2, 'Invoice')"));
    // Log numbering goes on past the deleted ID 2: the new row gets 3.
    EXPECT_EQ(q.lastInsertId().toInt(), 3);
    ASSERT_TRUE(q.exec("INSERT INTO \"ActSess\" (\"Name\") VALUES ('Wednesday')"));
    // Session numbering goes on past the deleted rows: the new row gets 4.
    EXPECT_EQ(q.lastInsertId().toInt(), 4);
}

TEST_F(StoreFixture, RebuildsATableThatDoesNotMatchItsDefinition)
{
    struct Case {
        const char* name;
        QStringList damage; // run on the closed store
        QStringList expected; // sync-table rows after the start
    };
    // First case: the damaged table has Extra where ForeignKey belongs. The rebuild keeps Package,
    // Category, Key and Value ('P', 'TInvoice', 'K1', '7'), drops Extra's 'dropped', and leaves
    // ForeignKey NULL.
    const Case cases[] = {
        {"sync table without ForeignKey",
         {"DROP TABLE \"Tarnwell\"",
          "CREATE TABLE \"Tarnwell\" (\"Package\" TEXT, \"Category\" TEXT, \"Key\" TEXT, \"Value\" TEXT, \"Extra\" "
          "TEXT)",
          "CREATE UNIQUE INDEX \"Tarnwell_Primary\" ON \"Tarnwell\" (\"Package\", \"Category\", \"Key\")",
          "INSERT INTO \"Tarnwell\" VALUES ('P', 'TInvoice', 'K1', '7', 'dropped')"},
         {"P|TInvoice|K1|7|<null>"}},
        {"sync table without its index",
         {"DROP INDEX \"Tarnwell_Primary\"", "INSERT INTO \"Tarnwell\" VALUES ('P', 'TInvoice', 'K1', '7', 'F1')"},
         {"P|TInvoice|K1|7|F1"}},
        {"sync-table index ignoring case",
         {"DROP INDEX \"Tarnwell_Primary\"",
          "CREATE UNIQUE INDEX \"Tarnwell_Primary\" ON \"Tarnwell\" (\"Package\", \"Category\", \"Key\" COLLATE "
          "NOCASE)",
          "INSERT INTO \"Tarnwell\" VALUES ('P', 'TInvoice', 'K1', '7', 'F1')"},
         {"P|TInvoice|K1|7|F1"}},
        {"session table without auto-increment key",
         {"DROP TABLE \"ActSess\"", "CREATE TABLE \"ActSess\" (\"ID\" TEXT, \"Name\" TEXT)"},
         {}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so one case's damage cannot carry over into the
        // next.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        CreateStore();
        {
            // The raw connection closes at the end of this block, before the store opens the file
            // again.
            RawDb raw(File());
            for (const QString& sql : c.damage)
                raw.Exec(sql);
        }
        auto store = OpenStore();
        ASSERT_TRUE(store->Active()) << c.name << ": " << store->LastError().toStdString();
        EXPECT_EQ(RawDb::Dump(store->Database(), "SELECT * FROM \"Tarnwell\""), c.expected) << c.name;
        // After the start, every table matches its definition, so none asks for another rebuild.
        for (const QString& table : {TAcctData::SyncTableName, TAcctData::SessionTableName, TAcctData::LogTableName})
            EXPECT_FALSE(store->CreateOrRestructure(table)) << c.name << " " << table.toStdString();
        // After the rebuild keys that differ in case are two rows.
        store->WriteLink("P", "TInvoice", "k1", "F2", "8");
        // "k1" must land beside "K1", not replace it. Case one ends with 1 + 1 = 2 keys, the
        // session case with 0 + 1 = 1. The NOCASE index case proves the old collation was
        // replaced.
        EXPECT_EQ(store->LinkKeys("P", "TInvoice").size(), c.expected.size() + 1) << c.name;
    }
}

TEST_F(StoreFixture, FailedRebuildKeepsTheOldTable)
{
    CreateStore();
    {
        RawDb raw(File());
        // With the unique index gone, two rows with the same key can be inserted, so rebuilding
        // the index has to fail.
        raw.Exec("DROP INDEX \"Tarnwell_Primary\"");
        raw.Exec(
            "INSERT INTO \"Tarnwell\" VALUES ('P', 'TInvoice', 'K1', '1', 'A'), ('P', 'TInvoice', 'K1', '2', 'B')");
    }
    auto store = OpenStore();
    EXPECT_FALSE(store->Active());
    EXPECT_FALSE(store->LastError().isEmpty());
    // The store is released before the raw connection opens, so the file is closed when it is
    // inspected.
    store.reset();
    RawDb raw(File());
    EXPECT_EQ(raw.Rows("SELECT * FROM \"Tarnwell\" ORDER BY \"Value\""),
              (QStringList{"P|TInvoice|K1|1|A", "P|TInvoice|K1|2|B"}));
    // LIKE 'Tarnwell%' would also match the index or any side table left behind. Only the table
    // itself remains, so the failed rebuild left no partial objects.
    EXPECT_EQ(raw.Rows("SELECT name FROM sqlite_master WHERE name LIKE 'Tarnwell%' ORDER BY name"),
              QStringList{"Tarnwell"});
}

TEST_F(StoreFixture, LogMigrationAfterTheLogWasRebuilt)
{
    struct Entry {
        int session;
        const char* name;
        const char* message;
        int success;
    };
    struct Expected {
        const char* name;
        const char* message;
        const char* success;
    };
    struct Case {
        const char* label;
        // In the old layout the log has no Name column, so the insert below leaves the Name part
        // out.
        bool oldLayout; // the log before its Name column existed
        bool check; // started with /CHECK
        std::vector<Entry> entries;
        std::vector<Expected> expected;
    };
    // Entries come out as listed. In the old layout, for example, "TInvoice->1\r\nError line" with
    // Success 1 ends up as Name "TInvoice->1", Message "Error line\r\n" and Success 0. The
    // session-9 row has no session, so it stays as written.
    const Case cases[] = {
        {"old layout",
         true,
         false,
         {{1, nullptr, "TInvoice->1\r\nError line", 1},
          {1, nullptr, "TInvoice->2", 0},
          {1, nullptr, "A\nB\nC", 1},
          {1, nullptr, "", 1},
          {9, nullptr, "orphan\r\nline", 0}}, // no session row: not visited
         {{"TInvoice->1", "Error line\r\n", "0"},
          {"TInvoice->2", "", "1"},
          {"A", "B\r\nC\r\n", "0"},
          {"<null>", "", "1"},
          {"<null>", "orphan\r\nline", "0"}}},
        {"current layout with /CHECK",
         false,
         true,
         {{1, "", "TInvoice->1\r\nError line", 1}, {1, "Kept", "Two\r\nlines", 1}},
         {{"TInvoice->1", "Error line\r\n", "0"}, {"Kept", "Two\r\nlines", "1"}}},
        {"current layout without /CHECK",
         false,
         false,
         {{1, "", "TInvoice->1\r\nError line", 1}},
         {{"", "TInvoice->1\r\nError line", "1"}}},
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        CreateStore();
        {
            RawDb raw(File());
            raw.Exec("INSERT INTO \"ActSess\" (\"Name\") VALUES ('Monday')");
            if (c.oldLayout) {
                raw.Exec("DROP TABLE \"ActLog\"");
                raw.Exec("CREATE TABLE \"ActLog\" (\"Session\" INTEGER, \"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "\"Conduit\" TEXT, \"Source\" TEXT, \"Target\" TEXT, \"Message\" TEXT, \"Success\" BOOLEAN, "
                         "\"Value\" DOUBLE)");
            }
            for (const Entry& e : c.entries) {
                // A missing name stays an empty QString, so no quoted Name value is added for
                // old-layout rows.
                const QString name = e.name ? QStringLiteral("'%1'").arg(QString::fromLatin1(e.name)) : QString();
                // Line breaks in a message are spliced in as char(13) and char(10) joins, so the
                // SQL literal carries them: "A\nB" becomes 'A' || char(10) || 'B'.
                raw.Exec(QStringLiteral("INSERT INTO \"ActLog\" (\"Session\", \"Conduit\", \"Message\", \"Success\"%1) "
                                        "VALUES (%2, 'Invoice', '%3', %4%5)")
                             .arg(c.oldLayout ? QString() : QStringLiteral(", \"Name\""))
                             .arg(e.session)
                             .arg(QString::fromLatin1(e.message)
                                      .replace("\r", "' || char(13) || '")
                                      .replace("\n", "' || char(10) || '"))
                             .arg(e.success)
                             .arg(c.oldLayout ? QString() : QStringLiteral(", ") + name));
            }
        }
        // Whether the migration runs for the current layout depends on c.check; without it, the
        // third case comes back unchanged.
        auto store = OpenStore(c.check);
        ASSERT_TRUE(store->Active()) << c.label << ": " << store->LastError().toStdString();
        const QStringList rows = RawDb::Dump(
            store->Database(), "SELECT \"Name\", \"Message\", \"Success\" FROM \"ActLog\" ORDER BY \"ID\"");
        ASSERT_EQ(rows.size(), int(c.expected.size())) << c.label;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Expected& e = c.expected[i];
            EXPECT_EQ(rows[int(i)], QStringLiteral("%1|%2|%3").arg(e.name, e.message, e.success))
                << c.label << " #" << i;
        }
    }
}

TEST_F(StoreFixture, CorruptOrForeignFilesAreNeverReplaced)
{
    struct Case {
        const char* label;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Repeated text makes a file of several kilobytes that SQLite cannot read as a
             // database.
             f.write(QByteArray("Tarnwell sync table export\n").repeated(200));
         },
         "not a database"},
        {"another program's database",
         [](const QString& file) {
             RawDb raw(file);
             raw.Exec("CREATE TABLE customers (id INTEGER, name TEXT)");
             raw.Exec("INSERT INTO customers VALUES (1, 'Ann')");
         },
         "belongs to another program"},
        {"another program's empty database",
         [](const QString& file) {
             RawDb raw(file);
             // An otherwise empty database with its own application_id still counts as another
             // program's file.
             raw.Exec("PRAGMA application_id = 1234");
         },
         "belongs to another program"},
        {"damaged store",
         [this](const QString& file) {
             {
                 auto store = OpenStore();
                 ASSERT_TRUE(store->Active());
                 // The 2000 links are written inside one BeginWork/EndWork pair, so they grow the
                 // file in a single unit of work.
                 store->BeginWork();
                 for (int i = 0; i < 2000; ++i)
                     store->WriteLink("P", "TInvoice", QStringLiteral("K%1").arg(i), "F",
                                      QString(40, QLatin1Char('v')));
                 store->EndWork();
             }
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The file must be longer than eight 4096-byte blocks, so the overwrite below lands
             // wholly inside it. A failed ASSERT here returns only from the lambda.
             ASSERT_GT(f.size(), 8 * 4096);
             f.seek(5 * 4096);
             // Three blocks starting at block 5 are overwritten with one repeated byte, damaging
             // the middle of the store while keeping its header.
             f.write(QByteArray(3 * 4096, '\x5a'));
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        c.make(File());
        // The hash is taken before opening, so the comparison below shows the refused file was
        // left byte for byte as it was.
        const QByteArray hash = FileHash(File());
        auto store = OpenStore();
        EXPECT_FALSE(store->Active()) << c.label;
        EXPECT_TRUE(store->LastError().contains(QLatin1String(c.reason)))
            << c.label << ": " << store->LastError().toStdString();
        // The message names the file with native separators, so the user can find it.
        EXPECT_TRUE(store->LastError().contains(QDir::toNativeSeparators(File()))) << c.label;
        store.reset();
        EXPECT_EQ(FileHash(File()), hash) << c.label;
        // A refused file must not gain a non-empty write-ahead log either.
        EXPECT_FALSE(QFile::exists(File() + "-wal") && QFileInfo(File() + "-wal").size() > 0) << c.label;
    }
}

TEST_F(StoreFixture, EmptyFileIsANewStore)
{
    // A zero-byte file is created in the store's place and must be treated as a new store, not as
    // a foreign file.
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto store = OpenStore();
    ASSERT_TRUE(store->Active()) << store->LastError().toStdString();
    EXPECT_EQ(Columns(store->Database(), "Tarnwell").size(), 5);
}

TEST_F(StoreFixture, FoldersThatCannotBeMade)
{
    // A plain file sits where a folder would have to be, so no path below "file" can be created.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.path() + "/file/sub";
    const QString good = dir.path() + "/data";

    // The settings folder: a message, and the store still starts.
    {
        TAcctData store;
        store.Open(good, bad, true, false, true);
        EXPECT_EQ(prompt.Messages, QStringList{"Unable to Create Config Folder : " + bad});
        EXPECT_TRUE(store.Active());
    }
    // The data folder: a message, then the start fails where the program reports a running copy.
    prompt.Messages.clear();
    TAcctData store;
    EXPECT_THROW(store.Open(bad, good, true, false, true), EDatabaseError);
    EXPECT_EQ(prompt.Messages, QStringList{"Unable to Create Data Folder : " + bad});
    EXPECT_FALSE(store.Active());
}

TEST_F(StoreFixture, SecondRunningCopyIsRefused)
{
    const QString folder = dir.path();
    // The child opens the store on the same folder and reports over fd; the sleep keeps the store
    // open until Kill.
    TChildProcess child([folder](int fd) {
        TAcctData store;
        store.Open(folder, QString(), true, false, true);
        ChildSend(fd, store.Active() ? QStringLiteral("open") : QStringLiteral("failed"));
        QThread::sleep(60); // holds the store until the parent ends it
        return 0;
    });
    QString line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, QStringLiteral("open"));

    // This second store is made through CreateAcctData, the program's own start path, which turns
    // the refusal into a message and a terminate request instead of an exception.
    std::unique_ptr<TAcctData> second(CreateAcctData(folder, QString(), false, true, false, true));
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(prompt.Messages, QStringList{"Unable to start program more than once at a time."});
    EXPECT_TRUE(TerminateRequested());
    // The terminate request is cleared, so it cannot leak into later tests.
    ClearTerminateRequest();
    second.reset();

    // Once that copy is gone (even killed), its lock no longer counts.
    child.Kill();
    // After the kill, the next start succeeds, so a lock left by a dead process does not count.
    auto store = OpenStore();
    EXPECT_TRUE(store->Active()) << store->LastError().toStdString();
}

// A lock file left behind says nothing: a copy that died (killed, or in a container restarted
// with the same process id) never blocks the next start.
TEST_F(StoreFixture, LeftoverLockFileDoesNotBlockAStart)
{
    // The child exits at once. Waiting for it guarantees its pid belongs to no running process
    // when it is written into the lock file.
    TChildProcess gone([](int) { return 0; });
    const qint64 deadPid = gone.Pid();
    ASSERT_EQ(gone.Wait(), 0);
    const qint64 ownPid = QCoreApplication::applicationPid();
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"this process's own id", QByteArray::number(ownPid) + "\n"},
        {"own id, with program and host",
         QByteArray::number(ownPid) + "\nframework_tests\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
        {"a dead id", QByteArray::number(deadPid) + "\n"},
        {"nothing", QByteArray()},
        {"no number", "garbage"},
    };
    const QString lockPath = QDir(dir.path()).filePath(TAcctData::LockFileName);
    // Each case overwrites the lock file and opens a store, which is released at the end of the
    // iteration before the next case writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(c.text);
        lock.close();
        auto store = OpenStore();
        EXPECT_TRUE(store->Active()) << store->LastError().toStdString();
        // None of these lock contents may make the store prompt the user.
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }
}

TEST_F(StoreFixture, SecondStoreInTheSameProcessIsRefused)
{
    auto first = OpenStore();
    ASSERT_TRUE(first->Active());
    TAcctData second;
    // Within one process, the second Open throws rather than reporting through the prompt.
    EXPECT_THROW(second.Open(dir.path(), QString(), true, false, true), EDatabaseError);
    EXPECT_FALSE(second.Active());
    // Releasing the first store frees the folder, and a third store then opens.
    first.reset();
    auto third = OpenStore();
    EXPECT_TRUE(third->Active()) << third->LastError().toStdString();
}

} // namespace

// Short of open files the store says so, whichever file it was refused: its lock, Qt's driver
// (which Qt's own loader calls only "not loaded"), the store's file or its log. Each case runs in
// a fresh process with exactly Free descriptors left, so nothing else can take one first; with
// three it opens.
TEST_F(StoreFixture, TooFewOpenFilesAreNamedWhicheverFileWasRefused)
{
    // The "threadsafe" style re-runs the test binary for each death test, so every case starts in
    // a fresh process, as the open-file limit requires.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's run-time opens files of its own";
#endif
    // Each string is a regular expression matched against the child's stderr, which is why the
    // parentheses are escaped. For nullptr, an empty pattern matches any output.
    const struct {
        int free;
        const char* says; // nullptr: the store opens
    } cases[] = {
        {0, "Cannot create the lock file"},
        {1, "Qt's SQLite driver cannot be loaded: Too many open files"},
        {2, "unable to open database file \\(Too many open files\\) \\(PRAGMA journal_mode=WAL\\)"},
        {3, nullptr}, // opens
    };
    const QString folder = dir.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        // The child exits with 0 only when the outcome is as expected: it opens with three files
        // free, or it fails with a message about too many open files. std::_Exit skips destructors
        // so nothing else runs after the limit; stderr is unbuffered, so the printed error is
        // already out.
        EXPECT_EXIT(
            {
                LimitOpenFiles(c.free);
                QString error;
                TAcctData store;
                try {
                    store.Open(folder, QString(), true, false, true);
                    error = store.LastError();
                } catch (const std::exception& e) {
                    // Open may throw as well as set LastError, so both paths feed the same error
                    // text.
                    error = ExceptionText(e);
                }
                std::fprintf(stderr, "%s\n", qPrintable(error));
                if (!c.says)
                    std::_Exit(store.Active() ? 0 : 1);
                std::_Exit(!store.Active() && error.contains(QLatin1String("Too many open files")) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), c.says ? c.says : "");
    }
}
