/*
 * Gives tests helpers that save widget pictures, read or snapshot SQLite files, compare two
 * snapshots and run code in a forked child as an unprivileged user. SqliteDump and DumpChanges
 * work as a pair: a test dumps a file before and after an action and gets the differences as
 * readable lines. Failures are reported through gtest macros rather than thrown, so callers go on
 * with whatever partial result comes back.
 */
#include "TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

QString ShotPath(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

void SaveShot(QWidget* widget, const QString& name)
{
    // Pending events are handled first so the widget has laid itself out and painted before it is
    // grabbed.
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    // An ASSERT here returns only from SaveShot, not from the calling test, although the failure
    // is still recorded.
    ASSERT_FALSE(picture.isNull()) << name.toStdString();
    ASSERT_TRUE(picture.save(ShotPath(name))) << name.toStdString();
}

QStringList SqliteRows(const QString& file, const QString& sql)
{
    const QString connection = QStringLiteral("test-support-rows");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << file.toStdString();
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        while (query.next()) {
            QStringList columns;
            // Null values become empty strings here, unlike SqliteDump, which writes NULL.
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            rows << columns.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

TSqliteDump SqliteDump(const QString& file)
{
    const QString connection = QStringLiteral("test-support-dump");
    TSqliteDump dump;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << file.toStdString();
        for (const QString& table : db.tables()) {
            QSqlQuery query(db);
            // rowid is selected as column 0 to build the key, for example "items#3", and the loop
            // below starts at 1 to leave it out of the columns.
            if (!query.exec(QStringLiteral("select rowid, * from \"%1\"").arg(table))) {
                ADD_FAILURE() << table.toStdString() << ": " << query.lastError().text().toStdString();
                continue;
            }
            while (query.next()) {
                QStringList columns;
                for (int i = 1; i < query.record().count(); ++i)
                    columns << query.record().fieldName(i) + QLatin1Char('=')
                            + (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
                // Keys are table and rowid, so a row that is deleted and then inserted again with
                // the same rowid shows up as changed, not as removed and added.
                dump.insert(table + QLatin1Char('#') + query.value(0).toString(), columns);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return dump;
}

QStringList DumpChanges(const TSqliteDump& before, const TSqliteDump& after)
{
    QStringList changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend()) {
            changes << it.key() + QStringLiteral(" removed: ") + it.value().join(QLatin1Char('|'));
            continue;
        }
        // Columns are compared by position up to the shorter list. section(…, 1) keeps everything
        // after the first "=", so values that contain "=" stay whole, e.g. "items#3 NAME: a -> b".
        for (int i = 0; i < it.value().size() && i < now.value().size(); ++i)
            if (it.value()[i] != now.value()[i])
                changes << it.key() + QLatin1Char(' ') + it.value()[i].section(QLatin1Char('='), 0, 0)
                        + QStringLiteral(": ") + it.value()[i].section(QLatin1Char('='), 1) + QStringLiteral(" -> ")
                        + now.value()[i].section(QLatin1Char('='), 1);
    }
    // A second pass over After finds keys that Before lacks. Both maps are ordered, so each group
    // comes out in key order.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changes << it.key() + QStringLiteral(" added: ") + it.value().join(QLatin1Char('|'));
    return changes;
}

int InChildAsNobody(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are dropped first and the user last, because after setuid the child could no
        // longer change its group. Exit code 255 marks that failure.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    // A fork failure, an abnormal exit or exit code 255 all yield -1, so a body that itself
    // returns 255 also reads as -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}
