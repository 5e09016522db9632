// The program settings file: defaults, conversions and the conduit selection.
#include "shell_fixture.h"
#include "Format.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include <QTabWidget>

namespace {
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
    const TProgramSettings s = ReadProgramSettings(TIniFile(Path(QStringLiteral("none.ini"))));
    EXPECT_EQ(s.TimerInterval, 60);
    EXPECT_FALSE(s.TimerEnabled);
    EXPECT_FALSE(s.ProcessDefault);
    EXPECT_TRUE(s.DebugEnabled);
    EXPECT_EQ(s.FrozenCheckMilliseconds(), 300000);
    EXPECT_TRUE(s.ConduitFilter);
    EXPECT_EQ(s.ScriptLanguage, DefaultScriptLanguage);
    EXPECT_FALSE(s.ReportAutomated);
    EXPECT_EQ(s.ReportPort, 25);
    EXPECT_EQ(s.ReportType, 0);
    EXPECT_EQ(s.ReportFormat, 0);
    EXPECT_FALSE(s.ReportUseTLS);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.ini"))));
}

TEST_F(ShellTest, SettingsValuesOutsideTheirDefinition)
{
    struct Case { const char* text; int port; int language; int frozenMs; bool debug; };
    const Case cases[] = {
        {"[Reports]\r\nPort=abc\r\n", 25, DefaultScriptLanguage, 300000, true},
        {"[Reports]\r\nport = 2525 \r\n", 2525, DefaultScriptLanguage, 300000, true},
        {"[Scripts]\r\nLanguage=7\r\n", 25, DefaultScriptLanguage, 300000, true},
        {"[Scripts]\r\nLanguage=0\r\n", 25, 0, 300000, true},
        {"[General]\r\nFrozenCheck=abc\r\nDebug=0\r\n", 25, DefaultScriptLanguage, 300000, false},
        {"[General]\r\nFrozenCheck=60\r\nDebug=x\r\n", 25, DefaultScriptLanguage, 60000, true},
        {"[General]\r\nDebug=2\r\n", 25, DefaultScriptLanguage, 300000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TProgramSettings s = ReadFrom(Path(QStringLiteral("case.ini")), QLatin1String(c.text));
        EXPECT_EQ(s.ReportPort, c.port);
        EXPECT_EQ(s.ScriptLanguage, c.language);
        EXPECT_EQ(s.FrozenCheckMilliseconds(), c.frozenMs);
        EXPECT_EQ(s.DebugEnabled, c.debug);
    }
}

TEST_F(ShellTest, ConduitSelectionDefaultsToSelected)
{
    struct Case { const char* text; const char* testRecord; const char* invoice; };
    const Case cases[] = {
        {"", "1", "1"},
        {"[Conduits]\r\nInvoice=0\r\n", "1", "0"},
        {"[Conduits]\r\ntest record=0\r\n", "0", "1"},
        {"[Conduits]\r\nTest Record=1\r\nInvoice=x\r\n", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(QStringLiteral("sel.ini"), QLatin1String(c.text));
        QStringList selection{QStringLiteral("Gone=0")};
        ReadConduitSelection(TIniFile(Path(QStringLiteral("sel.ini"))), selection);
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Test Record")), QLatin1String(c.testRecord));
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Invoice")), QLatin1String(c.invoice));
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Payment Terms")), QStringLiteral("1"));
        // A line without a registered class is left as it was.
        EXPECT_EQ(ValueOf(selection, QStringLiteral("Gone")), QStringLiteral("0"));
    }
}

TEST_F(ShellTest, DebugSettingHidesTheTechnicalPages)
{
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug);
        WriteFile(QStringLiteral("tarnwell.ini"), debug ? QStringLiteral("[General]\r\nDebug=1\r\n")
                                                        : QStringLiteral("[General]\r\nDebug=0\r\n"));
        TFormMain* form = Start();
        ASSERT_TRUE(form->Started());
        QTabWidget* pages = form->Pages();
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsSync")))), debug);
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsDebug")))), debug);
        EXPECT_TRUE(pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("tsHistory")))));
        Stop(form);
    }
}
