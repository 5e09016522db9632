// Whole-program runs of the test edition with /PROCESS on a temporary program folder and profile.
#include "ProcessLock.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    QString stdErr;
};

class ProcessRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("tarnwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_TEST_PROGRAM), m_program));
        m_profile = m_dir.filePath(QStringLiteral("Demo"));
        ASSERT_TRUE(QDir().mkpath(m_profile));
    }

    void WriteFile(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    RunResult Run(QStringList args = {QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(m_program, args);
        RunResult result;
        result.finished = process.waitForFinished(60000);
        if (!result.finished)
            process.kill();
        result.exitCode = process.exitCode();
        result.stdErr = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Rows of a query on the profile's store, each row's columns joined by "|".
    QStringList Rows(const QString& sql)
    {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
            db.setDatabaseName(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next()) {
                QStringList columns;
                for (int i = 0; i < query.record().count(); ++i)
                    columns << query.value(i).toString();
                rows << columns.join(QLatin1Char('|'));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("e2e"));
        return rows;
    }

    QString ReadLog()
    {
        QFile file(m_dir.filePath(QStringLiteral("tarnwell.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_profile;
};

} // namespace

TEST_F(ProcessRun, OneCycleLinksLogsAndASecondRunPostsNothing)
{
    WriteFile(QDir(m_profile).filePath(QStringLiteral("TestSource.data")), QStringLiteral("[Records]\r\nS1=4\r\nS2=7\r\n"));

    const RunResult first = Run();
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.stdErr.toStdString();

    EXPECT_EQ(Rows(QStringLiteral("SELECT Package, Category, Key, Value, ForeignKey FROM Tarnwell "
                                  "ORDER BY Package, Key")),
              (QStringList{QStringLiteral("TestSource|TTestRecord|S1|4|T-S1"),
                           QStringLiteral("TestSource|TTestRecord|S2|7|T-S2"),
                           QStringLiteral("TestTarget|TTestRecord|T-S1|1|S1"),
                           QStringLiteral("TestTarget|TTestRecord|T-S2|1|S2")}));
    const QStringList sessions = Rows(QStringLiteral("SELECT ID FROM ActSess"));
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT Session, Conduit, Source, Target, Name, Message, Success FROM ActLog "
                                  "ORDER BY ID")),
              (QStringList{sessions[0] + QStringLiteral("|Test Record|TestSource|TestTarget|TTestRecord->S1|Posted OK|1"),
                           sessions[0] + QStringLiteral("|Test Record|TestSource|TestTarget|TTestRecord->S2|Posted OK|1")}));

    const QString log = ReadLog();
    EXPECT_TRUE(log.contains(QStringLiteral("General              Adding Conduit 5000 : Test Record\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - [S2] is new"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.lock"))));

    const RunResult second = Run();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.stdErr.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM ActSess")), sessions);
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM ActLog")).size(), 2);
    // The file grows across runs.
    EXPECT_GT(ReadLog().size(), log.size());
}

TEST_F(ProcessRun, FailedRunsExitNonZeroWithoutWaiting)
{
    struct Case {
        const char* name;
        const char* targetSettings;   // [Test] section of the target plugin's settings, or null
        bool holdStore;
        int exitCode;
        const char* stdErr;
    };
    const Case cases[] = {
        {"target does not connect", "Connect=0", false, 2, "no cycle was run"},
        {"target raises while connecting", "ConnectThrows=1", false, 2, "no cycle was run"},
        {"store held by another copy", nullptr, true, 1,
         "This installation is already in use, or you do not have enough permissions to access the current folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString settings = m_dir.filePath(QStringLiteral("TestTarget.ini"));
        QFile::remove(settings);
        if (c.targetSettings)
            WriteFile(settings, QStringLiteral("[Test]\r\n") + QLatin1String(c.targetSettings) + QStringLiteral("\r\n"));
        TProcessLock lock(QDir(m_profile).filePath(QStringLiteral("Tarnwell.lock")));
        if (c.holdStore) {
            ASSERT_EQ(lock.TryLock(), TProcessLock::Result::Locked);
        }
        const RunResult result = Run();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.stdErr.contains(QLatin1String(c.stdErr))) << result.stdErr.toStdString();
        EXPECT_FALSE(result.stdErr.contains(QLatin1String("Unable to connect to"))) << result.stdErr.toStdString();
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
