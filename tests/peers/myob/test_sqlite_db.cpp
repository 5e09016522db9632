// The company file's SQLite layer: statements kept per connection give the same answers as fresh
// ones, also when the same text runs again while its first run is still being read.
#include "SqliteDb.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace MyobDriver;

TEST(SqliteDb, KeptStatementsAnswerLikeFreshOnes)
{
    QTemporaryDir dir;
    SqliteDb db(dir.filePath(QStringLiteral("t.db")), SqliteDb::CreateNew);
    db.Exec(QStringLiteral("create table t (k integer, v text)"));
    for (int k = 1; k <= 3; ++k)
        db.Exec(QStringLiteral("insert into t values (?, ?)"), {k, QStringLiteral("v%1").arg(k)});
    const QString one = QStringLiteral("select v from t where k = ?");
    EXPECT_EQ(db.Scalar(one, {2}).toString(), QStringLiteral("v2"));
    EXPECT_EQ(db.Scalar(one, {3}).toString(), QStringLiteral("v3"));
    // A value bound before never lingers into a call that binds fewer.
    EXPECT_FALSE(db.Scalar(QStringLiteral("select ? is null"), {5}).toBool());
    EXPECT_TRUE(db.Scalar(QStringLiteral("select ? is null"), {QVariant()}).toBool());
    EXPECT_EQ(db.Query(QStringLiteral("select k from t order by k")).size(), 3);

    // The same text while its first run is still being stepped.
    const QString all = QStringLiteral("select k from t order by k");
    SqliteDb::Prepared outer = db.Prepare(all);
    ASSERT_TRUE(outer->Step());
    EXPECT_EQ(db.Query(all).size(), 3);
    EXPECT_EQ(outer->Column(0).toLongLong(), 1);
    ASSERT_TRUE(outer->Step());
    EXPECT_EQ(outer->Column(0).toLongLong(), 2);
}

TEST(SqliteDb, AFailedStatementLeavesNoTransactionOrLockBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    SqliteDb db(path, SqliteDb::CreateNew);
    db.Exec(QStringLiteral("create table t (k integer primary key)"));
    db.Exec(QStringLiteral("insert into t values (1)"));
    EXPECT_THROW(db.Exec(QStringLiteral("insert into t values (?)"), {1}), ESqliteError);
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
    // Another connection can still write: nothing of the failed statement holds the file.
    {
        SqliteDb other(path, SqliteDb::OpenExisting);
        other.Exec(QStringLiteral("insert into t values (2)"));
    }
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from t")).toLongLong(), 2);
}

TEST(SqliteDb, AKeptStatementDescribesItsColumnsAnewAfterASchemaChange)
{
    QTemporaryDir dir;
    SqliteDb db(dir.filePath(QStringLiteral("t.db")), SqliteDb::CreateNew);
    db.Exec(QStringLiteral("create table t (k integer, v text)"));
    const QString all = QStringLiteral("select * from t");
    auto describe = [&] {
        SqliteDb::Prepared st = db.Prepare(all);
        st->Step();
        QStringList columns;
        for (int i = 0; i < st->ColumnCount(); ++i)
            columns << (st->ColumnName(i) + QLatin1Char(' ') + st->ColumnDeclType(i)).toLower();
        return columns;
    };
    EXPECT_EQ(describe(), QStringList({"k integer", "v text"}));
    // What a caller kept for the columns goes with them.
    const auto view = std::make_shared<const int>(1);
    db.Prepare(all)->KeepColumnsView(view);
    EXPECT_EQ(db.Prepare(all)->ColumnsView(), view);
    db.Exec(QStringLiteral("alter table t rename column v to w"));
    EXPECT_EQ(describe(), QStringList({"k integer", "w text"}));
    EXPECT_EQ(db.Prepare(all)->ColumnsView(), nullptr);
    db.Exec(QStringLiteral("alter table t add column d date"));
    EXPECT_EQ(describe(), QStringList({"k integer", "w text", "d date"}));
    EXPECT_EQ(db.Prepare(QStringLiteral("select k + 1 as n from t"))->ColumnDeclType(0), QString());
}

// A kept read answers like a fresh one: after this connection's own changes of the table, after a
// rollback and a rollback to a savepoint, and always while other connections may write.
TEST(SqliteDb, KeptReadsAnswerLikeFreshOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    SqliteDb db(path, SqliteDb::CreateNew);
    db.Exec(QStringLiteral("create table t (k text, v integer)"));
    db.Exec(QStringLiteral("create table other (x integer)"));
    db.Exec(QStringLiteral("insert into t values ('a', 1)"));
    const QString read = QStringLiteral("select v from t where k = ?");
    auto kept = [&](const char* k) {
        const auto rows = db.KeptQuery("t", read, {QString::fromLatin1(k)});
        return rows.isEmpty() ? -1 : rows[0][0].toLongLong();
    };

    // Another connection may write: nothing is kept.
    EXPECT_EQ(kept("a"), 1);
    SqliteDb(path, SqliteDb::OpenExisting).Exec(QStringLiteral("update t set v = 2"));
    EXPECT_EQ(kept("a"), 2);

    db.SetSoleWriter(true);
    EXPECT_EQ(kept("a"), 2);
    EXPECT_EQ(kept("b"), -1);
    db.Exec(QStringLiteral("insert into other values (1)"));
    EXPECT_EQ(kept("a"), 2);
    db.Exec(QStringLiteral("insert into T values ('b', 3)"));
    EXPECT_EQ(kept("b"), 3);
    db.Exec(QStringLiteral("delete from t where k = 'b'"));
    EXPECT_EQ(kept("b"), -1);

    // Undone by a rollback, and by a rollback to a savepoint.
    db.Exec(QStringLiteral("begin"));
    db.Exec(QStringLiteral("update t set v = 4"));
    EXPECT_EQ(kept("a"), 4);
    db.Exec(QStringLiteral("rollback"));
    EXPECT_EQ(kept("a"), 2);
    {
        TScopedTransaction work = db.Transaction(QStringLiteral("BEGIN"));
        db.Exec(QStringLiteral("savepoint one"));
        db.Exec(QStringLiteral("update t set v = 5"));
        EXPECT_EQ(kept("a"), 5);
        db.Exec(QStringLiteral("rollback to one"));
        EXPECT_EQ(kept("a"), 2);
        db.Exec(QStringLiteral("update t set v = 6"));
        EXPECT_EQ(kept("a"), 6);
    } // left without a commit: rolled back
    EXPECT_EQ(kept("a"), 2);
}
