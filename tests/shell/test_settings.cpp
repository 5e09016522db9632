// The program settings file: defaults, conversions and the conduit selection.
#include "Errors.h"
#include "Format.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "shell_fixture.h"
#include <QTabWidget>

namespace {
// Writes the text, UTF-8 encoded, over any earlier file of that name, then reads it through a
// fresh TIniFile. Each case in a loop therefore sees only its own text.
TProgramSettings ReadFrom(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    file.close();
    return ReadProgramSettings(TIniFile(fileName));
}
} // namespace

TEST_F(ShellTest, SettingsWithoutFileAreTheDefaults)
{
    // No file is ever created under this name. Reading it yields every default, and the last check
    // shows that reading alone writes nothing to disk.
    const TProgramSettings s = ReadProgramSettings(TIniFile(Path(QStringLiteral("none.ini"))));
    EXPECT_EQ(s.TimerInterval, 60);
    EXPECT_FALSE(s.TimerEnabled);
    EXPECT_FALSE(s.ProcessDefault);
    EXPECT_TRUE(s.DebugEnabled);
    // 300000 here, and 60000 for FrozenCheck=60 below, show the stored value counts seconds and is
    // multiplied by 1000.
    EXPECT_EQ(s.FrozenCheckMilliseconds(), 300000);
    EXPECT_TRUE(s.ConduitFilter);
    EXPECT_EQ(s.ScriptLanguage, 0); // PascalScript
    EXPECT_FALSE(s.ReportAutomated);
    EXPECT_EQ(s.ReportPort, 25);
    EXPECT_EQ(s.ReportType, 0);
    EXPECT_EQ(s.ReportFormat, 0);
    EXPECT_FALSE(s.ReportUseTLS);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.ini"))));
}

TEST_F(ShellTest, SettingsValuesOutsideTheirDefinition)
{
    // Each case holds a file text and what four settings must read back. A setting the text does
    // not name keeps its default: port 25, the default language, 300000 ms, debug on.
    struct Case {
        const char* text;
        int port;
        int language;
        int frozenMs;
        bool debug;
    };
    // Traced: "Port=abc" is no number, so the port stays 25. "port = 2525 " shows keys match
    // whatever their case and values are trimmed. Language=7 falls back to the default while 3 is
    // kept. FrozenCheck=abc keeps 300000 while 60 gives 60000. Among these texts only Debug=0
    // turns debug off; "x" and 2 leave it on.
    const Case cases[] = {
        {"[Reports]\r\nPort=abc\r\n", 25, DefaultScriptLanguage, 300000, true},
        {"[Reports]\r\nport = 2525 \r\n", 2525, DefaultScriptLanguage, 300000, true},
        {"[Scripts]\r\nLanguage=7\r\n", 25, DefaultScriptLanguage, 300000, true},
        {"[Scripts]\r\nLanguage=3\r\n", 25, 3, 300000, true},
        {"[General]\r\nFrozenCheck=abc\r\nDebug=0\r\n", 25, DefaultScriptLanguage, 300000, false},
        {"[General]\r\nFrozenCheck=60\r\nDebug=x\r\n", 25, DefaultScriptLanguage, 60000, true},
        {"[General]\r\nDebug=2\r\n", 25, DefaultScriptLanguage, 300000, true},
    };
    for (const Case& c : cases) {
        // All cases share one loop, so the file text goes into any failure message to tell them
        // apart.
        SCOPED_TRACE(c.text);
        // Every case reuses one file name; ReadFrom truncates it, so no key from the previous case
        // carries over.
        const TProgramSettings s = ReadFrom(Path(QStringLiteral("case.ini")), QLatin1String(c.text));
        EXPECT_EQ(s.ReportPort, c.port);
        EXPECT_EQ(s.ScriptLanguage, c.language);
        EXPECT_EQ(s.FrozenCheckMilliseconds(), c.frozenMs);
        EXPECT_EQ(s.DebugEnabled, c.debug);
    }
}

TEST_F(ShellTest, ConduitSelectionDefaultsToSelected)
{
    // A conduit named in [Conduits] takes its stored value; one not named reads as selected, "1".
    struct Case {
        const char* text;
        const char* testRecord;
        const char* invoice;
    };
    // The empty text leaves both selected. "test record" matches whatever the case of the key.
    // "Invoice=x" is no 0 and so reads as 1.
    const Case cases[] = {
        {"", "1", "1"},
        {"[Conduits]\r\nInvoice=0\r\n", "1", "0"},
        {"[Conduits]\r\ntest record=0\r\n", "0", "1"},
        {"[Conduits]\r\nTest Record=1\r\nInvoice=x\r\n", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(QStringLiteral("sel.ini"), QLatin1String(c.text));
        // The list starts non-empty, so the test can see that ReadConduitSelection merges into the
        // list it is given instead of clearing it.
        QStringList selection{QStringLiteral("Gone=0")};
        ReadConduitSelection(TIniFile(Path(QStringLiteral("sel.ini"))), selection);
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Test Record")), QLatin1String(c.testRecord));
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Invoice")), QLatin1String(c.invoice));
        // No case names Payment Terms, so it reads as selected every time.
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Payment Terms")), QStringLiteral("1"));
        // A line without a registered class is left as it was.
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Gone")), QStringLiteral("0"));
    }
}

TEST_F(ShellTest, DebugSettingHidesTheTechnicalPages)
{
    // Runs once with Debug=1 and once with Debug=0, each through a full start and stop of the
    // window.
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug);
        WriteFile(QStringLiteral("tarnwell.ini"),
                  debug ? QStringLiteral("[General]\r\nDebug=1\r\n") : QStringLiteral("[General]\r\nDebug=0\r\n"));
        TFormMain* form = Start();
        ASSERT_TRUE(form->Started());
        QTabWidget* pages = form->Pages();
        // The sync and debug pages follow the Debug setting, while the history page is shown
        // either way. Tabs are found by their widgets' object names.
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsSync")))), debug);
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsDebug")))), debug);
        EXPECT_TRUE(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsHistory")))));
        Stop(form);
    }
}

TEST_F(ShellTest, WrittenSettingsReadBackAndTheConduitSectionIsWrittenWhole)
{
    // The existing file holds an old [Conduits] section and an unrelated [Own] section, to show
    // what writing replaces and what it keeps.
    WriteFile(QStringLiteral("tarnwell.ini"),
              QStringLiteral("[Conduits]\r\nGone=0\r\nInvoice=0\r\n[Own]\r\nKept=yes\r\n"));
    // Every field but the password gets a non-default value. A round trip through the file then
    // proves each is written and read under the same key.
    TProgramSettings s;
    s.TimerInterval = 15;
    s.TimerEnabled = true;
    s.ProcessDefault = true;
    s.DebugEnabled = false;
    s.FrozenCheck = QStringLiteral("120");
    s.ConduitFilter = false;
    s.ScriptLanguage = 2;
    s.ReportAutomated = true;
    s.ReportHost = QStringLiteral("mail.example.com");
    s.ReportPort = 587;
    s.ReportUser = QStringLiteral("office");
    s.ReportEmail = QStringLiteral("books@example.com");
    s.ReportFromAddress = QStringLiteral("tarnwell@example.com");
    s.ReportType = 2;
    s.ReportFormat = 3;
    s.ReportUseTLS = true;
    s.ReportCAFile = QStringLiteral("/etc/tarnwell/mail-ca.pem");
    const QString fileName = Path(QStringLiteral("tarnwell.ini"));
    // The selection passed here replaces the whole [Conduits] section.
    WriteProgramSettings(fileName, s, {QStringLiteral("Customers=1"), QStringLiteral("Payment Terms=0")});

    const TIniFile file(fileName);
    const TProgramSettings r = ReadProgramSettings(file);
    EXPECT_EQ(r.TimerInterval, 15);
    EXPECT_TRUE(r.TimerEnabled);
    EXPECT_TRUE(r.ProcessDefault);
    EXPECT_FALSE(r.DebugEnabled);
    EXPECT_EQ(r.FrozenCheck, QStringLiteral("120"));
    EXPECT_FALSE(r.ConduitFilter);
    EXPECT_EQ(r.ScriptLanguage, 2);
    EXPECT_TRUE(r.ReportAutomated);
    EXPECT_EQ(r.ReportHost, s.ReportHost);
    EXPECT_EQ(r.ReportPort, 587);
    EXPECT_EQ(r.ReportUser, s.ReportUser);
    // The password was left empty, so it reads back empty. The file then keeps its read permission
    // for others, as checked below.
    EXPECT_EQ(r.ReportPassword, QString());
    EXPECT_EQ(r.ReportEmail, s.ReportEmail);
    EXPECT_EQ(r.ReportFromAddress, s.ReportFromAddress);
    EXPECT_EQ(r.ReportType, 2);
    EXPECT_EQ(r.ReportFormat, 3);
    EXPECT_TRUE(r.ReportUseTLS);
    EXPECT_EQ(r.ReportCAFile, s.ReportCAFile);
    // Only the two lines passed in remain, in the order given. Gone and Invoice from the old
    // section are dropped.
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("Conduits")),
              (QStringList{QStringLiteral("Customers=1"), QStringLiteral("Payment Terms=0")}));
    // A section the settings do not own survives the rewrite.
    EXPECT_EQ(file.ReadString(QStringLiteral("Own"), QStringLiteral("Kept"), QString()), QStringLiteral("yes"));
    // Without a password nothing needs hiding.
    EXPECT_TRUE(QFile::permissions(fileName) & QFileDevice::ReadOther);

    // A conduit left out reads as selected again.
    QStringList selection;
    ReadConduitSelection(file, selection);
    EXPECT_EQ(ValueOf(selection, QStringLiteral("Invoice")), QStringLiteral("1"));
    // Payment Terms keeps the 0 just written, so the fallback to "1" applies only to keys that are
    // absent.
    EXPECT_EQ(ValueOf(selection, QStringLiteral("Payment Terms")), QStringLiteral("0"));
}

TEST_F(ShellTest, SettingsHoldingAPasswordAreReadableByTheirOwnerOnly)
{
    // Covers both a file created by the write and one already on disk; each must end up private
    // once a password is written.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "file present" : "no file yet");
        const QString fileName = Path(existing ? QStringLiteral("old.ini") : QStringLiteral("new.ini"));
        if (existing)
            WriteFile(QStringLiteral("old.ini"), QStringLiteral("[General]\r\nDebug=1\r\n"));
        TProgramSettings s;
        s.ReportPassword = QStringLiteral("s3cret");
        WriteProgramSettings(fileName, s, {});
        // The bits for the current user are masked out first, since they depend on who runs the
        // test. What remains must be exactly owner read and write, with no group or other bit.
        EXPECT_EQ(QFile::permissions(fileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The password itself is stored and read back unchanged.
        EXPECT_EQ(ReadProgramSettings(TIniFile(fileName)).ReportPassword, QStringLiteral("s3cret"));
    }
}

TEST_F(ShellTest, AHandWrittenFileHoldingAPasswordIsMadePrivateWhenRead)
{
    // Lets group and others read. It is set before each start, so the test can see whether
    // start-up takes those bits away.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    // Only a non-empty Pass in [Reports] makes start-up tighten the file. An empty Pass, or no
    // [Reports] section at all, leaves the open permissions as they were.
    const struct {
        const char* name;
        const char* text;
        bool privateAfter;
    } cases[] = {
        {"password", "[Reports]\r\nPass=s3cret\r\n", true},
        {"empty password", "[Reports]\r\nPass=\r\nHost=mail\r\n", false},
        {"no reports", "[General]\r\nDebug=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(QStringLiteral("tarnwell.ini"), QLatin1String(c.text));
        const QString fileName = Path(QStringLiteral("tarnwell.ini"));
        ASSERT_TRUE(QFile::setPermissions(fileName, open));
        TFormMain* form = Start();
        ASSERT_TRUE(form->Started());
        // Others can still read the file exactly when it held no password; the owner can read it
        // in every case.
        EXPECT_EQ(bool(QFile::permissions(fileName) & QFileDevice::ReadOther), !c.privateAfter);
        EXPECT_TRUE(QFile::permissions(fileName) & QFileDevice::ReadOwner);
        Stop(form);
    }
    // Protecting a file that does not exist reports success rather than failure.
    EXPECT_TRUE(ProtectProgramSettings(Path(QStringLiteral("missing.ini"))));
}

TEST_F(ShellTest, SettingsThatCannotBeWrittenRaise)
{
    // A folder bearing the settings file's name cannot be written as a file, which forces both
    // writes to fail.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    const QString fileName = Path(QStringLiteral("folder.ini"));
    // Both writers must raise EIniFileError on that failure instead of returning quietly.
    EXPECT_THROW(WriteConduitSelection(fileName, {QStringLiteral("Invoice=1")}), EIniFileError);
    EXPECT_THROW(WriteProgramSettings(fileName, TProgramSettings(), {}), EIniFileError);
}
