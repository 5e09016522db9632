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
    db.Exec(QStringLiteral("alter table t rename column v to w"));
    EXPECT_EQ(describe(), QStringList({"k integer", "w text"}));
    db.Exec(QStringLiteral("alter table t add column d date"));
    EXPECT_EQ(describe(), QStringList({"k integer", "w text", "d date"}));
    EXPECT_EQ(db.Prepare(QStringLiteral("select k + 1 as n from t"))->ColumnDeclType(0), QString());
}
