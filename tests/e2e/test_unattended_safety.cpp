// Whole-program runs of the test edition where an unattended run must not post what nobody meant:
// a profile without settings, a script library that does not compile, script events that raise, a
// plugin that does not connect. Also the messages the window gives for the same faults.
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one program run, filled in by Run.
struct RunResult {
    // This keeps -1 only if Run never assigns it.
    int exitCode = -1;
    // False when the run did not end within the wait and was killed; exitCode then means nothing.
    bool finished = false;
    // Standard error split on '\n' with empty pieces dropped, so a single message compares as a
    // one-element list.
    QStringList errLines;
};

// Each test gets a temporary program folder with a copy of the test edition and a Demo profile
// holding three source records, but no settings; tests that need settings call
// WriteProgramSettings.
class SafeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("tarnwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_TEST_PROGRAM), m_program));
        m_profile = m_dir.filePath(QStringLiteral("Demo"));
        ASSERT_TRUE(QDir().mkpath(m_profile));
        // There are three records, S1, S2 and S3, so tests can post one, fail one and hold one.
        WriteFile(QDir(m_profile).filePath(QStringLiteral("TestSource.data")), "[Records]\r\nS1=4\r\nS2=7\r\nS3=2\r\n");
    }

    static void WriteFile(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The profile's settings: JScript scripts, whatever the program's default language, and the
    // test conduit chosen.
    void WriteProgramSettings(const QString& more = QString())
    {
        // Text in more follows the [Conduits] section, so it must open its own section, as in
        // "[General]\r\nDebug=0\r\n".
        WriteFile(QDir(m_profile).filePath(QStringLiteral("tarnwell.ini")),
                  QStringLiteral("[Scripts]\r\nLanguage=2\r\n[Conduits]\r\nTest Record=1\r\n") + more);
    }

    // The script library next to the program: one element per routine.
    void WriteLibrary(const QList<std::pair<QString, QString>>& routines)
    {
        QString xml = QStringLiteral("<SCRIPT>");
        // Each routine name becomes an element tag, and its text is HTML-escaped so that '<', '&'
        // and quotes in scripts stay inside the element. For example, {"Other", "var a = 1;"}
        // gives <SCRIPT><Other>var a = 1;</Other></SCRIPT>.
        for (const auto& [name, text] : routines)
            xml += QStringLiteral("<%1>%2</%1>").arg(name, text.toHtmlEscaped());
        // The library sits in the program folder, not the profile, so every profile run in these
        // tests reads it.
        WriteFile(m_dir.filePath(QStringLiteral("tarnwell.fsx")), xml + QStringLiteral("</SCRIPT>"));
    }

    // Prompts: a file that takes the window's messages (the window then closes at once).
    RunResult Run(const QStringList& args, const QString& prompts = QString(), QString program = QString())
    {
        // An empty program runs the fixture's copy; one test passes a copy of the full program
        // instead.
        if (program.isEmpty())
            program = m_program;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The prompts variable is set only when a file is given, so unattended runs see no such
        // variable.
        if (!prompts.isEmpty())
            env.insert(QStringLiteral("TARNWELL_TEST_PROMPTS"), prompts);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(program, args);
        RunResult result;
        // Waits up to 60000 ms, then kills the process; the exit code is read in either case.
        result.finished = process.waitForFinished(60000);
        if (!result.finished)
            process.kill();
        result.exitCode = process.exitCode();
        // Decoded as local 8-bit text, unlike the log and prompts files, which are read as UTF-8.
        result.errLines =
            QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }
    // The unattended run on the Demo profile that most tests use.
    RunResult Process() { return Run({QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")}); }

    QStringList Rows(const QString& folder, const QString& sql)
    {
        // The expectations below write each result row as its columns joined by '|', for example
        // "TTestRecord->S1|Posted OK|1".
        return SqliteRows(QDir(folder).filePath(QStringLiteral("Tarnwell.db")), sql);
    }

    // The messages of the log file next to the program, without time and source.
    QStringList LogMessages()
    {
        QFile file(m_dir.filePath(QStringLiteral("tarnwell.log")));
        QStringList messages;
        // A missing log gives an empty list.
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line :
                 QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                messages << line.mid(24 + 21);
        return messages;
    }

    static QStringList ReadLines(const QString& path)
    {
        QFile file(path);
        // Splits on '\n' only, matching how the prompts file is compared.
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            : QStringList();
    }

    // The program quotes paths with native separators, so expected messages are built with this.
    QString Native(const QString& path) const { return QDir::toNativeSeparators(path); }

    // Neither system changed: the test target wrote no record, and no store holds a link or a result.
    void ExpectNothingChanged(const QString& profileFolder)
    {
        // A missing store counts as unchanged; an existing one must have no rows in either table.
        EXPECT_FALSE(QFile::exists(QDir(profileFolder).filePath(QStringLiteral("TestTarget.data"))));
        if (QFile::exists(QDir(profileFolder).filePath(QStringLiteral("Tarnwell.db")))) {
            EXPECT_EQ(Rows(profileFolder, QStringLiteral("SELECT COUNT(*) FROM Tarnwell")), QStringList{"0"});
            EXPECT_EQ(Rows(profileFolder, QStringLiteral("SELECT COUNT(*) FROM ActLog")), QStringList{"0"});
        }
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_profile;
};

} // namespace

// Three ways of naming a profile with no settings file. Each must be refused with exit code 7,
// must not create the store or the profile folder, and must log the same closing line.
TEST_F(SafeRun, AProfileWithoutSettingsRunsNothing)
{
    struct Case {
        const char* name;
        QStringList args;
        QString folder; // the profile's folder, relative to the program's
        bool folderExists; // before and after the run
    };
    const Case cases[] = {
        {"a profile folder without settings", {"/PROCESS", "/PROFILE=Demo"}, "Demo", true},
        {"a profile that does not exist", {"/PROCESS", "/PROFILE=nosuch"}, "nosuch", false},
        {"the program folder", {"/PROCESS"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_dir.filePath(QStringLiteral("tarnwell.log")));
        // An empty folder stands for the program folder itself, as used when /PROFILE= is left
        // out.
        const QString folder = c.folder.isEmpty() ? m_dir.path() : m_dir.filePath(c.folder);
        // The expected message quotes this native path of the missing settings file.
        const QString settings = Native(QDir(folder).filePath(QStringLiteral("tarnwell.ini")));
        const RunResult result = Run(c.args);
        ASSERT_TRUE(result.finished);
        // The log's closing line below states the meaning of exit code 7.
        EXPECT_EQ(result.exitCode, 7);
        // The default profile and a named one get different wording; only the named form repeats
        // the profile name in the suggested command.
        const QString expected = c.folder.isEmpty()
            ? QStringLiteral("tarnwell: The default profile has no settings (%1 does not exist); to make them, open "
                             "the window (tarnwell without /PROFILE=) and choose Tools > Options; nothing was run.")
                  .arg(settings)
            : QStringLiteral("tarnwell: The profile %1 has no settings (%2 does not exist); to make them, open the "
                             "window on it (tarnwell /PROFILE=%1) and choose Tools > Options; nothing was run.")
                  .arg(c.folder, settings);
        EXPECT_EQ(result.errLines, QStringList{expected});
        // The run must not create a profile folder that did not exist.
        EXPECT_EQ(QFileInfo(folder).isDir(), c.folderExists);
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Tarnwell.db"))));
        ExpectNothingChanged(folder);
        const QStringList messages = LogMessages();
        // value(size - 1) gives an empty string rather than failing when there are no messages.
        EXPECT_EQ(messages.value(messages.size() - 1),
                  QStringLiteral("Unattended run ended with exit code 7 (the command line was refused, or its profile "
                                 "has no settings it can use; nothing was run)"));
    }
    // Once the window has made its settings the same run posts.
    WriteProgramSettings();
    // With a settings file in place, the same Demo run posts and exits with 0.
    EXPECT_EQ(Process().exitCode, 0);
}

TEST_F(SafeRun, TheWindowSaysItMadeAProfileFolder)
{
    const QString prompts = m_dir.filePath(QStringLiteral("prompts.txt"));
    // Without /PROCESS the window opens; its message goes to the prompts file and the window
    // closes at once.
    const RunResult result = Run({QStringLiteral("/PROFILE=Fresh")}, prompts);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    // The quoted folder path ends in a separator, converted to native form along with the rest.
    const QString note = QStringLiteral("The profile folder %1 did not exist; it was created.")
                             .arg(Native(m_dir.filePath(QStringLiteral("Fresh")) + QLatin1Char('/')));
    EXPECT_EQ(ReadLines(prompts), QStringList{note});
    // The window's standard error also holds the class library's own warnings.
    EXPECT_EQ(result.errLines.filter(QRegularExpression(QStringLiteral("^tarnwell: "))),
              QStringList{QStringLiteral("tarnwell: ") + note});
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("Fresh/Tarnwell.db"))));

    // Opened again, it says nothing.
    QFile::remove(prompts);
    // On the second run the folder exists, so no message is expected and the prompts file is not
    // even created.
    const RunResult again = Run({QStringLiteral("/PROFILE=Fresh")}, prompts);
    EXPECT_EQ(again.errLines.filter(QRegularExpression(QStringLiteral("^tarnwell: "))), QStringList());
    EXPECT_FALSE(QFile::exists(prompts));
}

// The error lies on the second line of the routine "Hold", as the editor counts it.
TEST_F(SafeRun, AScriptLibraryThatDoesNotCompileStopsTheRunAndIsShownInTheWindow)
{
    WriteProgramSettings();
    // Only "Hold" is invalid: its second line, "var = ;", cannot be parsed, while the other two
    // routines are valid.
    WriteLibrary({{QStringLiteral("Other"), QStringLiteral("var a = 1;")},
                  {QStringLiteral("TestSource_TestRecord_LoadItem"),
                   QStringLiteral("function TestSource_TestRecord_LoadItem(Account, Conduit, Item, Accept) {\n"
                                  "  if (Item.KeyData == 'S2') Accept.value = false;\n}")},
                  {QStringLiteral("Hold"), QStringLiteral("var b = 2;\nvar = ;\n")}});
    const RunResult result = Process();
    ASSERT_TRUE(result.finished);
    // Exit code 8 is the code the log line below ties to a library that does not compile.
    EXPECT_EQ(result.exitCode, 8);
    ASSERT_EQ(result.errLines.size(), 1) << result.errLines.join('\n').toStdString();
    // The column and the engine's text vary, so only the fixed head and tail are compared exactly.
    const QString head = QStringLiteral(
                             "tarnwell: The script library %1 does not compile: routine \"Hold\", line 2, column ")
                             .arg(Native(m_dir.filePath(QStringLiteral("tarnwell.fsx"))));
    const QString line = result.errLines.first();
    EXPECT_TRUE(line.startsWith(head)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("; nothing was run (exit code 8)"))) << line.toStdString();
    // The column and the engine's message stand between them.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+: \\S.*; nothing was run")).match(line.mid(head.size())).hasMatch())
        << line.toStdString();
    // Although the LoadItem routine is valid, nothing is posted once any routine fails to compile.
    ExpectNothingChanged(m_profile);
    EXPECT_TRUE(LogMessages().last().startsWith(QStringLiteral(
        "Unattended run ended with exit code 8 (the script library does not compile; nothing was run)")));

    // The window says the same at start-up.
    const QString prompts = m_dir.filePath(QStringLiteral("prompts.txt"));
    // The window is opened on the same profile to check its start-up message.
    const RunResult window = Run({QStringLiteral("/PROFILE=Demo")}, prompts);
    ASSERT_TRUE(window.finished);
    // Cuts the "tarnwell: " prefix and the trailing "; nothing was run (exit code 8)" from the
    // unattended line; what remains must be exactly what the window said.
    const QString said =
        line.mid(QStringLiteral("tarnwell: ").size()).chopped(QStringLiteral("; nothing was run (exit code 8)").size());
    EXPECT_EQ(ReadLines(prompts), QStringList{said});
}

TEST_F(SafeRun, AScriptEventThatRaisesFailsItsRecordAndHeldRecordsAreCounted)
{
    WriteProgramSettings();
    // S2 makes the script throw and S3 is held by setting Accept to false, so only S1 can post.
    WriteLibrary({{QStringLiteral("TestSource_TestRecord_LoadItem"),
                   QStringLiteral("function TestSource_TestRecord_LoadItem(Account, Conduit, Item, Accept) {\n"
                                  "  if (Item.KeyData == 'S2') throw new Error('no such field');\n"
                                  "  if (Item.KeyData == 'S3') Accept.value = false;\n}")}});
    const RunResult result = Process();
    ASSERT_TRUE(result.finished);
    // Exit code 5 comes with the count of records that failed, as the last line of standard error
    // states.
    EXPECT_EQ(result.exitCode, 5);
    // The record the script failed is named with the script's error, before the exit line.
    ASSERT_EQ(result.errLines.size(), 4) << result.errLines.join('\n').toStdString();
    // The four lines must come in this order: the failed record, the session history, the log
    // path, then the exit line.
    EXPECT_EQ(result.errLines[0],
              QStringLiteral("Test Record : Failed to post TTestRecord->S2 : "
                             "TestSource_TestRecord_LoadItem() Error ! (no such field)"));
    EXPECT_TRUE(result.errLines[1].startsWith(QStringLiteral("Session history: session 1 ")))
        << result.errLines[1].toStdString();
    EXPECT_EQ(result.errLines[2], QStringLiteral("Log file: ") + m_dir.filePath(QStringLiteral("tarnwell.log")));
    EXPECT_EQ(result.errLines[3], QStringLiteral("tarnwell: 1 record failed to post (exit code 5)"));
    // The held record S3 leaves no ActLog row; only posted and failed records are logged.
    EXPECT_EQ(
        Rows(m_profile, QStringLiteral("SELECT Name, Message, Success FROM ActLog ORDER BY Name")),
        (QStringList{QStringLiteral("TTestRecord->S1|Posted OK|1"),
                     QStringLiteral("TTestRecord->S2|TestSource_TestRecord_LoadItem() Error ! (no such field)|0")}));
    // Only the posted record gets a link for TestSource.
    EXPECT_EQ(Rows(m_profile, QStringLiteral("SELECT Key FROM Tarnwell WHERE Package = 'TestSource'")),
              QStringList{"S1"});
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("Test Record : Failed to post TTestRecord->S2 : "
                                                 "TestSource_TestRecord_LoadItem() Error ! (no such field)")))
        << messages.join('\n').toStdString();
    // The held record is counted apart from the skipped ones.
    EXPECT_TRUE(messages.contains(QStringLiteral("Test Record : 1 posted, 1 failed, 0 skipped, 1 held by script")))
        << messages.join('\n').toStdString();
}

TEST_F(SafeRun, AConduitEventThatRaisesStopsItsConduit)
{
    // One case per event that can raise: a source event before loading, and target events before
    // and after posting.
    struct Case {
        const char* routine;
        QString error;
        QString failed; // the records the stop left unposted, as standard error counts them
        int posted; // records written into the test target before the conduit stopped
        QStringList unposted; // the records standard error names as not posted
    };
    // The expected outcomes differ by case: the BeforeLoad case names no failed record and posts
    // none; the BeforePost case fails all three records; the AfterPost case posts all three, yet
    // each case still ends with exit code 5.
    const Case cases[] = {
        {"TestSource_TestRecord_BeforeLoad", "no rows today", "", 0, {}},
        {"TestTarget_TestRecord_BeforePost",
         "closed for the night",
         "3 records failed to post; ",
         0,
         {"S1", "S2", "S3"}},
        {"TestTarget_TestRecord_AfterPost", "late", "", 3, {}},
    };
    WriteProgramSettings();
    // Each case starts from an empty store and target and a library holding only that one routine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        QFile::remove(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db")));
        QFile::remove(QDir(m_profile).filePath(QStringLiteral("TestTarget.data")));
        // The message is placed inside single quotes in the script, and none of the messages
        // contain a quote.
        WriteLibrary({{QString::fromLatin1(c.routine),
                       QStringLiteral("function %1(Account, Conduit) { throw new Error('%2'); }")
                           .arg(QString::fromLatin1(c.routine), c.error)}});
        const RunResult result = Process();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 5);
        ASSERT_FALSE(result.errLines.isEmpty());
        // An empty failed field leaves the line starting with the conduit name; "3 records failed
        // to post; " is placed before it for the BeforePost case.
        EXPECT_EQ(result.errLines.last(),
                  QStringLiteral("tarnwell: %1Test Record stopped on an error (%2() Error ! (%3)) (exit code 5)")
                      .arg(c.failed, QString::fromLatin1(c.routine), c.error));
        QStringList unposted;
        for (const QString& key : c.unposted)
            unposted << QStringLiteral("Test Record : Failed to post TTestRecord->%1 : not posted, as its conduit "
                                       "stopped on an error")
                            .arg(key);
        // Lines naming failed records must equal, in order, one line per expected unposted key.
        EXPECT_EQ(result.errLines.filter(QStringLiteral(" : Failed to post ")), unposted);
        // Where to read more: the log file always; the session history where a record was posted.
        EXPECT_EQ(result.errLines.filter(QStringLiteral("Log file: ")).size(), 1);
        // A session history line appears only when a record was posted, which is true in the
        // AfterPost case only.
        EXPECT_EQ(result.errLines.filter(QStringLiteral("Session history: ")).size(), c.posted > 0 ? 1 : 0);
        EXPECT_EQ(Rows(m_profile, QStringLiteral("SELECT COUNT(*) FROM ActLog WHERE Success = 1")),
                  QStringList{QString::number(c.posted)});
    }
}

TEST_F(SafeRun, APluginThatDoesNotConnectSaysWhyWhateverTheDebugSetting)
{
    // Debug is off, yet the reason must still be given.
    WriteProgramSettings(QStringLiteral("[General]\r\nDebug=0\r\n"));
    // The test target reports these '|'-separated connect lines; the expected reason is the third
    // one, without its leading "- ".
    WriteFile(m_dir.filePath(QStringLiteral("TestTarget.ini")),
              "[Test]\r\nConnectSays=Connecting to TestTarget ...|- Creating OLE Interface to API|"
              "- Login refused for ADMIN|- Connection Failed\r\n");
    const RunResult result = Process();
    ASSERT_TRUE(result.finished);
    // Exit code 2 comes with "no cycle was run", and nothing else appears on standard error.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errLines,
              QStringList{QStringLiteral("tarnwell: TestTarget is not connected (Login refused for ADMIN); "
                                         "no cycle was run (exit code 2)")});

    // The window says it in a box and on standard error.
    const QString prompts = m_dir.filePath(QStringLiteral("prompts.txt"));
    const RunResult window = Run({QStringLiteral("/PROFILE=Demo")}, prompts);
    ASSERT_TRUE(window.finished);
    // The window puts the same reason in its box, after "Unable to connect to TestTarget!  / ".
    EXPECT_EQ(ReadLines(prompts),
              QStringList{QStringLiteral("Unable to connect to TestTarget!  / Login refused for ADMIN")});
    // The class library has lines of its own there in a window run.
    EXPECT_EQ(window.errLines.filter(QRegularExpression(QStringLiteral("^tarnwell: "))),
              QStringList{QStringLiteral("tarnwell: TestTarget is not connected (Login refused for ADMIN)")});
}

// Settings never saved: the plugin runs on defaults that point at nothing. Both the window and an
// unattended run say it is not set up yet and where, never the defaults' fault.
TEST_F(SafeRun, APluginNeverSetUpIsSaidToBeNotSetUpYet)
{
    WriteProgramSettings();
    // Only a defaults file exists, with no TestTarget.ini, so the plugin's settings count as never
    // saved.
    WriteFile(m_dir.filePath(QStringLiteral("TestTarget.defaults")),
              "[Test]\r\nConnectSays=- TestTarget data not found in [here]|- Connection Failed\r\n");
    const QString file = Native(m_dir.filePath(QStringLiteral("TestTarget.ini")));
    const RunResult result = Process();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    // The message names the missing settings file rather than the "data not found" line from the
    // defaults.
    EXPECT_EQ(result.errLines,
              QStringList{QStringLiteral("tarnwell: TestTarget is not set up yet (its settings have never been saved: "
                                         "%1 does not exist; set it up in the window, Tools > Options, on the "
                                         "TestTarget page); no cycle was run (exit code 2)")
                              .arg(file)});
    ExpectNothingChanged(m_profile);

    const QString prompts = m_dir.filePath(QStringLiteral("prompts.txt"));
    const RunResult window = Run({QStringLiteral("/PROFILE=Demo")}, prompts);
    ASSERT_TRUE(window.finished);
    // arg(file) fills %1 and leaves %2 for the separator, so the prompt form becomes "... exist).
    // / Set it up ..." and the standard-error form "... exist). Set it up ...".
    const QString said = QStringLiteral("TestTarget is not set up yet: its settings have never been saved (%1 does not "
                                        "exist).%2Set it up in Tools > Options, on the TestTarget page.")
                             .arg(file);
    EXPECT_EQ(ReadLines(prompts), QStringList{said.arg(QStringLiteral(" / "))});
    EXPECT_EQ(window.errLines.filter(QRegularExpression(QStringLiteral("^tarnwell: "))),
              QStringList{QStringLiteral("tarnwell: ") + said.arg(QStringLiteral(" "))});
}

// The program's own plugins, with Debug off: a Vardun data folder that is not there and no MYOB
// program.
TEST_F(SafeRun, TheProgramsOwnPluginsSayWhyTheyDidNotConnect)
{
    // This test uses the full program rather than the test edition, in its own subfolder with a
    // profile named demo.
    const QString folder = m_dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/demo")));
    const QString program = folder + QStringLiteral("/tarnwell");
    // The full program is copied, so the real plugins are loaded.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_PROGRAM), program));
    // Each plugin's settings point into a nosuch path under the folder, which is never created.
    WriteFile(folder + QStringLiteral("/Vardun.ini"),
              QStringLiteral("[General]\r\nPath=%1/nosuch/\r\nUserName=admin\r\n").arg(folder));
    WriteFile(folder + QStringLiteral("/demo/tarnwell.ini"),
              QStringLiteral("[General]\r\nDebug=0\r\n[Conduits]\r\nInvoice=1\r\n"));
    WriteFile(folder + QStringLiteral("/MYOB.ini"),
              QStringLiteral("[General]\r\nApplication=%1/nosuch.exe\r\n").arg(folder));
    // The third argument makes Run start this copy instead of the fixture's.
    const RunResult result = Run({QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=demo")}, QString(), program);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    // Both plugins' reasons appear on one line, joined by "; ", before the single exit clause.
    EXPECT_EQ(
        result.errLines,
        QStringList{
            QStringLiteral("tarnwell: Vardun is not connected (-1 : The Vardun data folder [%1/nosuch/] does not "
                           "exist); MYOB is not connected (-1 : The MYOB program file %1/nosuch.exe does not exist); "
                           "no cycle was run (exit code 2)")
                .arg(folder)});

    // The first start in a program folder of one's own: neither plugin's settings were ever saved.
    // Their defaults point at nothing; the run names the settings never saved, not the defaults.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Vardun.ini")));
    // With both .ini files gone, each plugin runs on its defaults.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/MYOB.ini")));
    const RunResult first = Run({QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=demo")}, QString(), program);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 2);
    // %1 is used twice, as the page name and as the .ini file's base name; %2 is the folder.
    const QString notSetUp = QStringLiteral("%1 is not set up yet (its settings have never been saved: %2/%1.ini does "
                                            "not exist; set it up in the window, Tools > Options, on the %1 page)");
    EXPECT_EQ(first.errLines,
              QStringList{QStringLiteral("tarnwell: ") + notSetUp.arg(QStringLiteral("Vardun"), folder)
                          + QStringLiteral("; ") + notSetUp.arg(QStringLiteral("MYOB"), folder)
                          + QStringLiteral("; no cycle was run (exit code 2)")});
}

// Settings that cannot steer a cycle would run every conduit: the run is refused as for a profile
// without settings, naming the file and what is wrong with it.
TEST_F(SafeRun, ASettingsFileThatCannotBeReadOrChoosesNoConduitRunsNothing)
{
    const QString settings = QDir(m_profile).filePath(QStringLiteral("tarnwell.ini"));
    QByteArray random(4000, '\0');
    // The fixed seed gives the same 4000 bytes on every run, so the expected message stays the
    // same.
    QRandomGenerator generator(1234);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    const QString usable = QStringLiteral("[Scripts]\r\nLanguage=2\r\n[Conduits]\r\nTest Record=1\r\n");
    // The UTF-16 code units are taken in host byte order with no byte-order mark; because the text
    // is ASCII, every other byte is 0.
    const QByteArray utf16(reinterpret_cast<const char*>(usable.utf16()), usable.size() * 2);
    // Used for content that cannot be read as settings; %1 is the file's native path and %2 says
    // what is wrong with it.
    const QString unreadable = QStringLiteral(
        "tarnwell: The profile Demo has no settings it can use: %1 %2; remove or mend that file, then open the "
        "window on it (tarnwell /PROFILE=Demo) and choose Tools > Options; nothing was run.");
    // Used for readable settings that choose no conduit; %1 is the file's native path.
    const QString noChoice = QStringLiteral(
        "tarnwell: The profile Demo has no conduit choice (no key of the [Conduits] section of %1 names a conduit), "
        "so a cycle would run every conduit; to choose them, open the window on it (tarnwell /PROFILE=Demo) and "
        "choose Tools > Options; nothing was run.");
    const QString notText = QStringLiteral(
        "is not a text file (it holds NUL bytes; a file in UTF-16 needs its byte-order mark)");
    struct Case {
        const char* name;
        QByteArray bytes; // the file's content, unless it is a folder
        bool folder;
        QString stdErr;
    };
    // Blanks and line ends alone count as empty, and "Test Records" does not name the "Test
    // Record" conduit.
    const Case cases[] = {
        {"empty", "", false, unreadable.arg(Native(settings), QStringLiteral("is empty"))},
        {"blanks and line ends only", " \r\n\r\n\t", false,
         unreadable.arg(Native(settings), QStringLiteral("is empty"))},
        {"a folder", "", true, unreadable.arg(Native(settings), QStringLiteral("is a folder, not a file"))},
        {"4,000 random bytes", random, false, unreadable.arg(Native(settings), notText)},
        {"UTF-16 without a byte-order mark", utf16, false, unreadable.arg(Native(settings), notText)},
        {"no [Conduits] section", "[General]\r\nDebug=1\r\n", false, noChoice.arg(Native(settings))},
        {"an empty [Conduits] section", "[Conduits]\r\n[General]\r\nDebug=1\r\n", false,
         noChoice.arg(Native(settings))},
        {"a misspelt conduit only", "[Conduits]\r\nTest Records=0\r\n", false, noChoice.arg(Native(settings))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_dir.filePath(QStringLiteral("tarnwell.log")));
        // Clears whatever the previous case left behind, whether a folder or a file.
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(settings));
        } else {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const RunResult result = Process();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_EQ(result.errLines, QStringList{c.stdErr});
        ExpectNothingChanged(m_profile);
        EXPECT_FALSE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db"))));
        // The log holds the same text without the "tarnwell: " prefix.
        EXPECT_TRUE(LogMessages().contains(c.stdErr.mid(QStringLiteral("tarnwell: ").size())));
    }
    // UTF-16 with its byte-order mark is read, and the run posts.
    QDir(settings).removeRecursively();
    // The final run starts with the settings path as a folder, because the last case wrote a file.
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes FF FE form the little-endian byte-order mark, which matches the utf16 bytes on a
    // little-endian host.
    file.write("\xFF\xFE" + utf16);
    file.close();
    const RunResult result = Process();
    EXPECT_EQ(result.exitCode, 0) << result.errLines.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(QDir(m_profile).filePath(QStringLiteral("TestTarget.data"))));
}

// A profile folder that is a file can hold no store: the run, and the window, say so and open nothing.
TEST_F(SafeRun, AProfileNameThatIsAFileIsRefused)
{
    // This creates a plain file named notes in the program folder, where a profile folder would be
    // expected.
    WriteFile(m_dir.filePath(QStringLiteral("notes")), QStringLiteral("my notes"));
    const QString expected =
        QStringLiteral(
            "The profile notes cannot be opened: %1 is a file, not a folder (a profile is a folder in the program "
            "folder); choose another name or move that file away; nothing was run.")
            .arg(Native(m_dir.filePath(QStringLiteral("notes"))));
    const RunResult unattended = Run({QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=notes")});
    ASSERT_TRUE(unattended.finished);
    EXPECT_EQ(unattended.exitCode, 7);
    EXPECT_EQ(unattended.errLines, QStringList{QStringLiteral("tarnwell: ") + expected});

    const QString prompts = m_dir.filePath(QStringLiteral("prompts.txt"));
    const RunResult window = Run({QStringLiteral("/PROFILE=notes")}, prompts);
    ASSERT_TRUE(window.finished);
    // The window refuses with the same exit code 7 as the unattended run.
    EXPECT_EQ(window.exitCode, 7);
    EXPECT_EQ(ReadLines(prompts), QStringList{expected});
    EXPECT_EQ(window.errLines.filter(QRegularExpression(QStringLiteral("^tarnwell: "))),
              QStringList{QStringLiteral("tarnwell: ") + expected});
    // Neither the file nor the default profile was touched.
    QFile notes(m_dir.filePath(QStringLiteral("notes")));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("my notes"));
    // The program folder holds no store, so the refused name did not fall back to the default
    // profile.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Tarnwell.db"))));
}
