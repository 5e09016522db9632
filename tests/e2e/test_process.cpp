// Whole-program runs of the test edition with /PROCESS on a temporary program folder and profile:
// exit codes, standard error and the log file.
#include "ProcessLock.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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
    // Prompts: a file that takes the window's messages in place of boxes (the window then closes
    // at once).
    RunResult Run(QStringList args = {QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")}, int asUser = -1,
                  const QString& prompts = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Qt then warns that it has no runtime folder: a warning of the class library, for the log.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!prompts.isEmpty())
            env.insert(QStringLiteral("TARNWELL_TEST_PROMPTS"), prompts);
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

    // Lines with each session's date and time written as "<time>".
    static QStringList WithoutTimes(QStringList lines)
    {
        static const QRegularExpression time(QStringLiteral("\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)"));
        for (QString& line : lines)
            line.replace(time, QStringLiteral("(<time>)"));
        return lines;
    }

    // Every file of the program folder and below by its path there, with its bytes.
    QMap<QString, QByteArray> Contents() const
    {
        QMap<QString, QByteArray> contents;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            contents.insert(QDir(m_dir.path()).relativeFilePath(file.fileName()), file.readAll());
        }
        return contents;
    }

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
        // Every line; %1 is the profile folder, %2 the log file, %3 the program, <time> a session's
        // date and time.
        QStringList stdErr;
        QStringList logLines; // messages the log must hold; %1 is the profile folder
    };
    const Case cases[] = {
        {"a record is refused",
         "",
         "Reject=S2",
         Case::none,
         5,
         // The record and its reason, then where the session history and the log file are.
         {"Test Record : Failed to post TTestRecord->S2 : -1 : Record S2 refused",
          "Session history: session 1 (<time>) on the Session History page of %3 /PROFILE=Demo (kept in "
          "%1Tarnwell.db)",
          "Log file: %2", "tarnwell: 1 record failed to post (exit code 5)"},
         {"Test Record : Failed to post TTestRecord->S2 : -1 : Record S2 refused",
          "Test Record : 1 posted, 1 failed, 0 skipped",
          "Unattended run ended with exit code 5 (one or more records failed to post, or a conduit stopped on an "
          "error) : 1 posted, 1 failed, 0 skipped"}},
        {"a conduit stops on an error",
         "DataThrows=Test Record",
         "",
         Case::none,
         5,
         // No record was posted: no session was begun.
         {"Log file: %2",
          "tarnwell: Test Record stopped on an error (the rows of Test Record cannot be read) (exit code 5)"},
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
            expected << QString(line)
                            .replace(QStringLiteral("%1"), folder)
                            .replace(QStringLiteral("%2"), Native(LogPath()))
                            .replace(QStringLiteral("%3"), Native(m_program));
        EXPECT_EQ(WithoutTimes(result.ErrLines()), expected);
        const QStringList messages = LogMessages();
        for (const QString& line : c.logLines) {
            const QString wanted = QString(line).replace(QStringLiteral("%1"), folder);
            EXPECT_TRUE(messages.contains(wanted)) << wanted.toStdString() << "\n" << ReadLog().toStdString();
        }
    }
}

// Every command line here is refused whole, unattended (with /PROCESS added) and with the window
// alike: exit code 7, the fault named in one line on standard error, nothing opened or written in
// either plugin's data, the store or a profile folder. The window shows the refusal in a box
// when a profile is at fault; an argument it does not know may have been meant for an unattended
// run, so it shows none.
TEST_F(ProcessRun, RefusedCommandLinesRunNothingUnattendedOrInTheWindow)
{
    struct Case {
        QStringList args; // without /PROCESS
        QString stdErr; // after "tarnwell: "
        bool boxed; // the window shows it in a box
    };
    const QString takes = QStringLiteral(
        "; the program takes /PROCESS, /AUTODOC, /OVERRIDE, /CHECK, /PROFILE=<name> "
        "and --help, besides Qt's own options (README.md, Switches); nothing was run.");
    const QString unknown = QStringLiteral("Unknown argument %1") + takes;
    const QString refused = QStringLiteral("The profile name \"%1\" is not a folder name; nothing was run.");
    const Case cases[] = {
        {{"/PROFILE=../Demo"}, refused.arg("../Demo"), true},
        {{"/PROFILE=Demo/.."}, refused.arg("Demo/.."), true},
        {{"/PROFILE=.."}, refused.arg(".."), true},
        {{"/PROFILE="}, refused.arg(""), true},
        // The name as given: a quote is part of it, not quoting to be removed. The window does not
        // open the default profile's books in its place.
        {{"/PROFILE=x\"y"},
         "The profile name \"x\"y\" is not a folder name (it holds a double quote: the name is taken as given, "
         "quotes included); nothing was run.",
         true},
        {{"\"/PROFILE=Demo\""}, unknown.arg("\"\"/PROFILE=Demo\"\""), false},
        // A mistyped /PROCESS must not open the window and wait.
        {{"/PROCES", "/PROFILE=Demo"}, unknown.arg("\"/PROCES\""), false},
        {{"/PROFILE=Demo", "/Verbose", "/PROFILE"},
         QStringLiteral("Unknown arguments \"/Verbose\", \"/PROFILE\"") + takes,
         false},
        // Arguments without a slash, or with dashes in its place, never slip through, and the
        // profile such an argument names is not run either.
        {{"-PROFILE=Demo"}, unknown.arg("\"-PROFILE=Demo\" (did you mean /PROFILE=Demo?)"), false},
        {{"/PROFILE=Demo", "bogus"}, unknown.arg("\"bogus\""), false},
        {{"/PROFILE=Demo", "--bogus"}, unknown.arg("\"--bogus\""), false},
        {{"/PROFILE=Demo", "--fresh"}, unknown.arg("\"--fresh\""), false},
        {{"/PROFILE=Demo", "PROCESS"}, unknown.arg("\"PROCESS\" (did you mean /PROCESS?)"), false},
        // Two profiles: neither is opened.
        {{"/PROFILE=Demo", "/PROFILE=Other"},
         "Two different profiles were given, \"Demo\" and \"Other\": name only one of them; nothing was run.",
         true},
        {{"/PROFILE=Other", "/PROFILE=Demo"},
         "Two different profiles were given, \"Other\" and \"Demo\": name only one of them; nothing was run.",
         true},
    };
    TwoSourceRecords();
    QTemporaryDir boxes;
    ASSERT_TRUE(boxes.isValid());
    const QMap<QString, QByteArray> before = Contents();
    for (const Case& c : cases) {
        for (const bool unattended : {true, false}) {
            const QStringList args = unattended ? QStringList{QStringLiteral("/PROCESS")} + c.args : c.args;
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            QFile::remove(LogPath());
            const QString prompts = boxes.filePath(QStringLiteral("prompts.txt"));
            QFile::remove(prompts);
            const RunResult result = Run(args, -1, unattended ? QString() : prompts);
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(result.exitCode, 7);
            EXPECT_EQ(result.ErrLines(), QStringList{QStringLiteral("tarnwell: ") + c.stdErr});
            // Nothing was opened or written but the log file of an unattended run.
            QMap<QString, QByteArray> after = Contents();
            after.remove(QStringLiteral("tarnwell.log"));
            EXPECT_EQ(after.keys(), before.keys());
            EXPECT_EQ(after, before);
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("Demo")});
            if (unattended) {
                const QStringList messages = LogMessages();
                EXPECT_TRUE(messages.contains(c.stdErr)) << ReadLog().toStdString();
                EXPECT_EQ(messages.value(messages.size() - 1),
                          QStringLiteral("Unattended run ended with exit code 7 (the command line was refused, or its "
                                         "profile has no settings it can use; nothing was run)"));
            } else {
                EXPECT_FALSE(QFile::exists(LogPath()));
                QFile box(prompts);
                EXPECT_EQ(box.open(QIODevice::ReadOnly) ? QString::fromUtf8(box.readAll()) : QString(),
                          c.boxed ? c.stdErr + QLatin1Char('\n') : QString());
            }
        }
    }
}

// What Qt takes for itself stays Qt's, whichever window system is in use; the same profile named
// twice is one profile.
TEST_F(ProcessRun, QtsOwnOptionsAndTheSameProfileTwiceAreTaken)
{
    TwoSourceRecords();
    const RunResult result = Run({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("/PROCESS"),
                                  QStringLiteral("--style=fusion"), QStringLiteral("-reverse"),
                                  QStringLiteral("/PROFILE=Demo"), QStringLiteral("-display"), QStringLiteral(":0"),
                                  QStringLiteral("/profile=Demo")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.stdErr.toStdString();
    EXPECT_EQ(result.stdErr, QString());
    EXPECT_EQ(Rows(QStringLiteral("SELECT Key FROM Tarnwell WHERE Package = 'TestSource' ORDER BY Key")),
              (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
}

TEST_F(ProcessRun, WithoutADisplayTheWindowIsRefusedInOneLine)
{
    struct Case {
        QStringList args;
        int exitCode;
        bool help; // the usage line on standard output instead of the refusal on standard error
        QStringList says;
    };
    const QStringList display{QStringLiteral("display"), QStringLiteral("/PROCESS")};
    const Case cases[] = {
        {{}, 7, false, display},
        {{"/PROFILE=Demo", "/CHECK"}, 7, false, display},
        {{"--help"}, 0, true, display},
        {{"/PROCESS", "-h"}, 0, true, display},
        // A command line refused anyway is refused for what is wrong with it, which needs no display
        // (and shows no box nobody could click away).
        {{"-process"}, 7, false, {"\"-process\" (did you mean /PROCESS?)"}},
        {{"/PROFILE=x\"y"}, 7, false, {"The profile name \"x\"y\" is not a folder name"}},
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
        for (const QString& words : c.says)
            EXPECT_TRUE(shown.contains(words)) << shown.toStdString();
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
    // The record and the session history are named; no log file was written, so none is named.
    EXPECT_EQ(WithoutTimes(result.ErrLines()),
              (QStringList{QStringLiteral("Test Record : Failed to post TTestRecord->S1 : -1 : Record S1 refused"),
                           QStringLiteral("Session history: session 1 (<time>) on the Session History page of %1 "
                                          "/PROFILE=Demo (kept in %2)")
                               .arg(Native(m_program), Native(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db")))),
                           QStringLiteral("tarnwell: 1 record failed to post (exit code 5)")}));
    EXPECT_FALSE(QFile::exists(LogPath())) << ReadLog().toStdString();
}

// Many failed records: the first ten are named with their reasons, the rest counted; the session
// history and the log file, which list every one, are named. Under the default profile the window
// that shows the history needs no /PROFILE=.
TEST_F(ProcessRun, ManyFailedRecordsAreNamedFirstTenThenCounted)
{
    QString records = QStringLiteral("[Records]\r\n");
    QStringList keys;
    for (int i = 1; i <= 13; ++i) {
        keys << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
        records += keys.last() + QStringLiteral("=1\r\n");
    }
    WriteFile(m_dir.filePath(QStringLiteral("TestSource.data")), records);
    WriteFile(m_dir.filePath(QStringLiteral("tarnwell.ini")),
              QStringLiteral("[General]\r\nDebug=1\r\n[Conduits]\r\nTest Record=1\r\n"));
    WriteSettings(QStringLiteral("TestTarget"),
                  QStringLiteral("Reject=%1\r\nRejectReason=No such customer").arg(keys.join(QLatin1Char(','))));
    const RunResult result = Run({QStringLiteral("/PROCESS")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 5);
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("Test Record : Failed to post TTestRecord->%1 : -1 : No such customer").arg(keys[i]);
    expected << QStringLiteral("... and 3 more failed records, not listed here")
             << QStringLiteral("Session history: session 1 (<time>) on the Session History page of %1 (kept in %2)")
                    .arg(Native(m_program), Native(m_dir.filePath(QStringLiteral("Tarnwell.db"))))
             << QStringLiteral("Log file: %1").arg(Native(LogPath()))
             << QStringLiteral("tarnwell: 13 records failed to post (exit code 5)");
    EXPECT_EQ(WithoutTimes(result.ErrLines()), expected);
    // What standard error counts, the history and the log list whole.
    EXPECT_EQ(SqliteRows(m_dir.filePath(QStringLiteral("Tarnwell.db")),
                         QStringLiteral("SELECT COUNT(*) FROM ActLog WHERE Success = 0")),
              QStringList{QStringLiteral("13")});
    EXPECT_EQ(LogMessages().filter(QStringLiteral("Test Record : Failed to post ")).size(), 13);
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
