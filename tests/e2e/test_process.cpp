// Whole-program runs of the test edition with /PROCESS on a temporary program folder and profile:
// exit codes, standard error and the log file.
#include "ProcessLock.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString SecondCopyMessage = QStringLiteral("Unable to start program more than once at a time.");
const QString StoreInUseMessage = QStringLiteral(
    "This installation is already in use, or you do not have enough permissions to access the current folder.");
// The exit code of a child that could not take another user's identity.
constexpr int NoOtherUser = 77;

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    QString stdErr;
    // Standard error split into lines, without the empty last one.
    QStringList ErrLines() const
    {
        QStringList lines = stdErr.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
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
        // A profile without settings, or without a conduit choice, runs nothing unattended.
        WriteFile(QDir(m_profile).filePath(QStringLiteral("tarnwell.ini")),
                  QStringLiteral("[General]\r\nDebug=1\r\n[Conduits]\r\nTest Record=1\r\n"));
    }

    void WriteFile(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    void WriteSettings(const QString& plugin, const QString& lines)
    {
        const QString path = m_dir.filePath(plugin + QStringLiteral(".ini"));
        QFile::remove(path);
        if (!lines.isEmpty())
            WriteFile(path, QStringLiteral("[Test]\r\n") + lines + QStringLiteral("\r\n"));
    }

    void TwoSourceRecords()
    {
        WriteFile(QDir(m_profile).filePath(QStringLiteral("TestSource.data")),
                  QStringLiteral("[Records]\r\nS1=4\r\nS2=7\r\n"));
    }

    // AsUser: a user id the child takes before it starts (it ends with NoOtherUser when it cannot).
    RunResult Run(QStringList args = {QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")}, int asUser = -1)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Qt then warns that it has no runtime folder: a warning of the class library, for the log.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        if (asUser >= 0) {
            process.setChildProcessModifier([asUser] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(asUser)) != 0 || ::setuid(uid_t(asUser)) != 0)
                    ::_exit(NoOtherUser);
            });
        }
        process.start(m_program, args);
        RunResult result;
        result.finished = process.waitForFinished(60000);
        if (!result.finished)
            process.kill();
        result.exitCode = process.exitCode();
        result.stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Rows of a query on the profile's store, each row's columns joined by "|".
    QStringList Rows(const QString& sql)
    {
        return SqliteRows(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db")), sql);
    }

    QString LogPath() const { return m_dir.filePath(QStringLiteral("tarnwell.log")); }

    QString ReadLog()
    {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The messages of the log file, without time and source.
    QStringList LogMessages()
    {
        QStringList messages;
        for (const QString& line : ReadLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            messages << line.mid(24 + 21);
        return messages;
    }

    // The sources of the log file's lines.
    QStringList LogSources()
    {
        QStringList sources;
        for (const QString& line : ReadLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            sources << line.mid(24, 20).trimmed();
        return sources;
    }

    QString Native(const QString& path) const { return QDir::toNativeSeparators(path); }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_profile;
};

} // namespace

TEST_F(ProcessRun, OneCycleLinksLogsAndASecondRunPostsNothing)
{
    TwoSourceRecords();

    const RunResult first = Run();
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.stdErr.toStdString();
    // The class library's own warnings went to the log: standard error holds nothing.
    EXPECT_EQ(first.stdErr, QString());
    // The store was closed cleanly at the end: its log was written back and removed.
    EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db-wal"))));

    EXPECT_EQ(Rows(QStringLiteral("SELECT Package, Category, Key, Value, ForeignKey FROM Tarnwell "
                                  "ORDER BY Package, Key")),
              (QStringList{QStringLiteral("TestSource|TTestRecord|S1|4|T-S1"),
                           QStringLiteral("TestSource|TTestRecord|S2|7|T-S2"),
                           QStringLiteral("TestTarget|TTestRecord|T-S1|1|S1"),
                           QStringLiteral("TestTarget|TTestRecord|T-S2|1|S2")}));
    const QStringList sessions = Rows(QStringLiteral("SELECT ID FROM ActSess"));
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT Session, Conduit, Source, Target, Name, Message, Success FROM ActLog "
                            "ORDER BY ID")),
        (QStringList{sessions[0] + QStringLiteral("|Test Record|TestSource|TestTarget|TTestRecord->S1|Posted OK|1"),
                     sessions[0] + QStringLiteral("|Test Record|TestSource|TestTarget|TTestRecord->S2|Posted OK|1")}));

    const QString log = ReadLog();
    EXPECT_TRUE(log.contains(QStringLiteral("General              Adding Conduit 5000 : Test Record\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - [S2] is new"))) << log.toStdString();
    const QStringList messages = LogMessages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.filter(QStringLiteral("Unattended run started")),
              QStringList{QStringLiteral("Unattended run started : program %1, profile Demo in %2")
                              .arg(Native(m_program), Native(m_profile + QLatin1Char('/')))});
    EXPECT_TRUE(messages.contains(QStringLiteral("Test Record : 2 posted, 0 failed, 0 skipped"))) << log.toStdString();
    EXPECT_EQ(messages.last(),
              QStringLiteral("Unattended run ended with exit code 0 (the cycle ran and every selected "
                             "record was posted) : 2 posted, 0 failed, 0 skipped"));
    EXPECT_TRUE(LogSources().contains(QStringLiteral("Qt"))) << log.toStdString();
    // The off-screen platform's note that it passes no window sizes on says nothing of the run.
    EXPECT_FALSE(log.contains(QStringLiteral("propagateSizeHints"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.lock"))));

    const RunResult second = Run();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.stdErr.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM ActSess")), sessions);
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM ActLog")).size(), 2);
    // The file grows across runs.
    EXPECT_GT(ReadLog().size(), log.size());
    EXPECT_EQ(LogMessages().last(),
              QStringLiteral("Unattended run ended with exit code 0 (the cycle ran and every "
                             "selected record was posted) : 0 posted, 0 failed, 0 skipped"));
}

TEST_F(ProcessRun, RunsThatFailSayWhyAndExitNonZeroWithoutWaiting)
{
    struct Case {
        const char* name;
        const char* sourceSettings;
        const char* targetSettings;
        enum { none, holdStore, damageStore } store;
        int exitCode;
        QStringList stdErr; // every line; %1 is the profile folder
        QStringList logLines; // messages the log must hold; %1 is the profile folder
    };
    const Case cases[] = {
        {"a record is refused",
         "",
         "Reject=S2",
         Case::none,
         5,
         {"tarnwell: 1 record failed to post (exit code 5)"},
         {"Test Record : Failed to post TTestRecord->S2 : -1 : Record S2 refused",
          "Test Record : 1 posted, 1 failed, 0 skipped",
          "Unattended run ended with exit code 5 (one or more records failed to post, or a conduit stopped on an "
          "error) : 1 posted, 1 failed, 0 skipped"}},
        {"a conduit stops on an error",
         "DataThrows=Test Record",
         "",
         Case::none,
         5,
         {"tarnwell: Test Record stopped on an error (the rows of Test Record cannot be read) (exit code 5)"},
         {"Test Record : 0 posted, 0 failed, 0 skipped, stopped on an error : the rows of Test Record cannot be read"}},
        {"the target does not connect",
         "",
         "Connect=0",
         Case::none,
         2,
         {"tarnwell: TestTarget is not connected; no cycle was run (exit code 2)"},
         {"TestTarget is not connected; no cycle was run",
          "Unattended run ended with exit code 2 (a plugin is not connected; no cycle was run)"}},
        {"the target raises while connecting",
         "",
         "ConnectThrows=1",
         Case::none,
         2,
         {"tarnwell: TestTarget is not connected (TestTarget cannot be reached); no cycle was run (exit code 2)"},
         {"TestTarget is not connected (TestTarget cannot be reached); no cycle was run"}},
        {"the source's settings cannot be read",
         "ConfigThrows=1",
         "",
         Case::none,
         4,
         {"Unable to create the plugin \"TestSource\" : settings of TestSource unreadable",
          "tarnwell: a plugin could not be created (exit code 4)"},
         {"Unable to create the plugin \"TestSource\" : settings of TestSource unreadable",
          "Unattended run ended with exit code 4 (a plugin could not be created)"}},
        {"another copy holds the store",
         "",
         "",
         Case::holdStore,
         1,
         {SecondCopyMessage, "The profile folder %1 is in use by another running copy.",
          "tarnwell: the local store could not be opened (exit code 1)"},
         {SecondCopyMessage + "\nThe profile folder %1 is in use by another running copy."}},
        {"the store is damaged",
         "",
         "",
         Case::damageStore,
         1,
         {"The local store cannot be opened: %1Tarnwell.db is damaged or not a database (file is not a database).",
          "tarnwell: the local store could not be opened (exit code 1)"},
         {"The local store cannot be opened: %1Tarnwell.db is damaged or not a database (file is not a database).",
          "Unattended run ended with exit code 1 (the local store could not be opened)"}},
    };
    TwoSourceRecords();
    const QString folder = Native(m_profile + QLatin1Char('/'));
    const QString store = QDir(m_profile).filePath(QStringLiteral("Tarnwell.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(LogPath());
        QFile::remove(store);
        WriteSettings(QStringLiteral("TestSource"), QLatin1String(c.sourceSettings));
        WriteSettings(QStringLiteral("TestTarget"), QLatin1String(c.targetSettings));
        TProcessLock lock(QDir(m_profile).filePath(QStringLiteral("Tarnwell.lock")));
        if (c.store == Case::holdStore) {
            ASSERT_EQ(lock.TryLock(), TProcessLock::Result::Locked);
        } else if (c.store == Case::damageStore) {
            WriteFile(store, QStringLiteral("these bytes are no database at all, not even a small one"));
        }
        const RunResult result = Run();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode);
        QStringList expected;
        for (const QString& line : c.stdErr)
            expected << QString(line).replace(QStringLiteral("%1"), folder);
        EXPECT_EQ(result.ErrLines(), expected);
        const QStringList messages = LogMessages();
        for (const QString& line : c.logLines) {
            const QString wanted = QString(line).replace(QStringLiteral("%1"), folder);
            EXPECT_TRUE(messages.contains(wanted)) << wanted.toStdString() << "\n" << ReadLog().toStdString();
        }
    }
}

TEST_F(ProcessRun, BadCommandLinesRunNothing)
{
    struct Case {
        QStringList args;
        QString stdErr;
        bool logged; // the run was unattended, so the log file tells as well
    };
    const QString unknown = QStringLiteral(
        "tarnwell: Unknown switch %1; the switches are /PROCESS, /AUTODOC, /OVERRIDE, "
        "/CHECK and /PROFILE=<name>; nothing was run.");
    const QString refused = QStringLiteral("tarnwell: The profile name \"%1\" is not a folder name; nothing was run.");
    const Case cases[] = {
        {{"/PROCESS", "/PROFILE=../Demo"}, refused.arg("../Demo"), true},
        {{"/PROCESS", "/PROFILE=Demo/.."}, refused.arg("Demo/.."), true},
        {{"/PROCESS", "/PROFILE=.."}, refused.arg(".."), true},
        {{"/PROCESS", "/PROFILE="}, refused.arg(""), true},
        // The name as given: a quote is part of it, not quoting to be removed.
        {{"/PROCESS", "/PROFILE=x\"y"},
         QStringLiteral("tarnwell: The profile name \"x\"y\" is not a folder name (it holds a double quote: the name "
                        "is taken as given, quotes included); nothing was run."),
         true},
        {{"/PROCESS", "\"/PROFILE=Demo\""}, unknown.arg("\"\"/PROFILE=Demo\"\""), true},
        // A mistyped /PROCESS must not open the window and wait.
        {{"/PROCES", "/PROFILE=Demo"}, unknown.arg("\"/PROCES\""), false},
        {{"/PROCESS", "/PROFILE=Demo", "/Verbose", "/PROFILE"}, unknown.arg("\"/Verbose\", \"/PROFILE\""), true},
    };
    TwoSourceRecords();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QFile::remove(LogPath());
        const RunResult result = Run(c.args);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_EQ(result.ErrLines(), QStringList{c.stdErr});
        // Neither the named profile nor the default one was opened.
        EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db"))));
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Tarnwell.db"))));
        for (const char* made : {"xy", "x\"y"})
            EXPECT_FALSE(QFile::exists(m_dir.filePath(QLatin1String(made)))) << made;
        if (c.logged) {
            const QStringList messages = LogMessages();
            EXPECT_TRUE(messages.contains(c.stdErr.mid(QStringLiteral("tarnwell: ").size())))
                << ReadLog().toStdString();
            EXPECT_EQ(
                messages.value(messages.size() - 1),
                QStringLiteral("Unattended run ended with exit code 7 (the command line was refused, or its profile "
                               "has no settings it can use; nothing was run)"));
        } else {
            EXPECT_FALSE(QFile::exists(LogPath()));
        }
    }
}

TEST_F(ProcessRun, WithoutADisplayTheWindowIsRefusedInOneLine)
{
    struct Case {
        QStringList args;
        int exitCode;
        bool help; // the usage line on standard output instead of the refusal on standard error
    };
    const Case cases[] = {
        {{}, 7, false},        {{"-process"}, 7, false},      {{"/PROFILE=Demo", "/CHECK"}, 7, false},
        {{"--help"}, 0, true}, {{"/PROCESS", "-h"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(m_program, c.args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        const QString shown = c.help ? out : err;
        EXPECT_EQ(shown.count(QLatin1Char('\n')), 0) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("/PROCESS"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("display"))) << shown.toStdString();
        EXPECT_TRUE((c.help ? err : out).isEmpty());
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Tarnwell.db"))));
    }
}

TEST_F(ProcessRun, StartedThroughThePathItKeepsToItsOwnFolder)
{
    TwoSourceRecords();
    QTemporaryDir elsewhere;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PATH"), m_dir.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(elsewhere.path());
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec tarnwell /PROCESS /PROFILE=Demo")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT Key FROM Tarnwell WHERE Package = 'TestSource' ORDER BY Key")),
              (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    EXPECT_TRUE(QFile::exists(LogPath()));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(ProcessRun, WithDebugOffOnlyTheExitCodeAndStandardErrorTell)
{
    TwoSourceRecords();
    WriteFile(QDir(m_profile).filePath(QStringLiteral("tarnwell.ini")),
              QStringLiteral("[General]\r\nDebug=0\r\n[Conduits]\r\nTest Record=1\r\n"));
    WriteSettings(QStringLiteral("TestTarget"), QStringLiteral("Reject=S1"));
    const RunResult result = Run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.ErrLines(), QStringList{QStringLiteral("tarnwell: 1 record failed to post (exit code 5)")});
    EXPECT_FALSE(QFile::exists(LogPath())) << ReadLog().toStdString();
}

TEST_F(ProcessRun, ALogFileThatCannotBeWrittenIsReportedOnce)
{
    TwoSourceRecords();
    // A folder in the file's place refuses every line, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(LogPath()));
    const RunResult result = Run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.ErrLines(),
        QStringList{QStringLiteral("tarnwell: cannot write the log file %1 (Is a directory)").arg(Native(LogPath()))});
    EXPECT_EQ(Rows(QStringLiteral("SELECT Success FROM ActLog")).size(), 2);
}

TEST_F(ProcessRun, AProfileFolderThatCannotBeWrittenSaysSo)
{
    // The super-user may write anywhere: the program then runs as nobody.
    const int asUser = ::geteuid() == 0 ? 65534 : -1;
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(m_profile,
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const RunResult result = Run({QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")}, asUser);
    QFile::setPermissions(m_profile, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(result.finished);
    if (result.exitCode == NoOtherUser)
        GTEST_SKIP() << "the program cannot be run as another user here";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.ErrLines(),
              (QStringList{QStringLiteral("Cannot write to the folder %1 (Permission denied).")
                               .arg(Native(m_profile + QLatin1Char('/'))),
                           QStringLiteral("tarnwell: the local store could not be opened (exit code 1)")}));
    EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db"))));
}
