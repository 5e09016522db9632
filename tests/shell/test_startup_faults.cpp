// Faults found at start-up that the window must say and an unattended cycle must not run past: a
// script library that does not compile, a plugin that does not connect.
#include "shell_fixture.h"
#include <QDialog>

namespace {

class StartupFaults : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // JScript whatever the program's default language.
        WriteFile(QStringLiteral("tarnwell.ini"), QStringLiteral("[Scripts]\r\nLanguage=2\r\n"));
        // One source record, so a cycle that wrongly ran would leave a target data file behind.
        WriteFile(QStringLiteral("TestSource.data"), QStringLiteral("[Records]\r\nS1=4\r\n"));
    }
    // The library path with native separators, as it appears in messages.
    QString Library() const { return QDir::toNativeSeparators(Path(QStringLiteral("tarnwell.fsx"))); }
};

} // namespace

TEST_F(StartupFaults, AScriptLibraryThatDoesNotCompileIsSaidAndRunsNoCycle)
{
    struct Case {
        const char* name;
        const char* library;
        QString said; // the start of the message
    };
    // A compile error names the routine and the line within it. A truncated XML file and a plain
    // script beginning "#language" both count as unreadable; the plain script also gets text
    // saying what a library is and where its language is set.
    const Case cases[] = {
        {"an error on the second line of the third routine",
         "<SCRIPT><One>var a = 1;</One><Two>var b = 2;\nvar c = 3;</Two><Three>var d = 4;\nvar = ;\n</Three></SCRIPT>",
         QStringLiteral("The script library %1 does not compile: routine \"Three\", line 2, column ")},
        {"a file that is no library", "<SCRIPT><One>", QStringLiteral("The script library %1 cannot be read: ")},
        // What a library looks like to someone who takes it for a plain script with its language on top.
        {"a plain script naming its language",
         "#language JScript\nfunction TestSource_TestRecord_LoadItem(a, c, i, "
         "Accept) { Accept.value = false; }\n",
         QStringLiteral("The script library %1 cannot be read: it is not XML; it begins \"#language JScript\". A "
                        "script library is the XML file Tools > Script Editor writes, with the root SCRIPT and one "
                        "element per event routine holding its text. Its language is [Scripts] Language in ")
             + QDir::toNativeSeparators(Path(QStringLiteral("tarnwell.ini")))
             + QStringLiteral(", never a line of the file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(QStringLiteral("tarnwell.fsx"), QString::fromLatin1(c.library));
        m_prompt.Messages.clear();
        TFormMain* form = Start();
        ASSERT_TRUE(form->Started());
        const QString error = form->ScriptLibraryError();
        // Only the start is compared, since the column and the parser's own text follow it.
        EXPECT_TRUE(error.startsWith(c.said.arg(Library()))) << error.toStdString();
        // The error is the one message shown.
        EXPECT_EQ(m_prompt.Messages, QStringList{error});
        EXPECT_EQ(form->Source()->Script(), nullptr);
        // The countdown's cycle does not run without the scripts either.
        EXPECT_FALSE(form->ProcessAll());
        EXPECT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActLog")), QStringList{"0"});
        // No target data file means no record was carried.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("TestTarget.data"))));
        Stop(form);

        // Unattended: no box, the run ends with the same text.
        m_prompt.Messages.clear();
        // Under /PROCESS the start itself fails with ecScriptsBroken. The exit message is the same
        // error plus "; nothing was run", and no box is shown.
        TFormMain* unattended = Start({QStringLiteral("/PROCESS")});
        EXPECT_FALSE(unattended->Started());
        EXPECT_EQ(unattended->ExitCode(), ecScriptsBroken);
        EXPECT_EQ(unattended->ExitMessage(), error + QStringLiteral("; nothing was run"));
        EXPECT_EQ(m_prompt.Messages, QStringList());
        // It stopped before either plugin connected.
        EXPECT_FALSE(unattended->Source()->Connected());
        EXPECT_FALSE(unattended->Target()->Connected());
        Stop(unattended);
    }
}

TEST_F(StartupFaults, TheScriptEditorClosingSaysWhetherTheLibraryCompiles)
{
    WriteFile(QStringLiteral("tarnwell.fsx"), QStringLiteral("<SCRIPT><Hold>var a = 1;</Hold></SCRIPT>"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    EXPECT_EQ(m_prompt.Messages, QStringList());
    // Stands in for showing the editor: it rewrites the library as if saved there and returns
    // Rejected. The library is therefore recompiled on close even though the dialog was not
    // accepted.
    form->ExecDialog = [this](QDialog&) {
        // What the person saved in the editor.
        WriteFile(QStringLiteral("tarnwell.fsx"), QStringLiteral("<SCRIPT><Hold>var a = 1;\nvar = ;</Hold></SCRIPT>"));
        return int(QDialog::Rejected);
    };
    form->ScriptEditor1Click();
    // A broken library on close gives exactly one message, and the source loses its script.
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages.first().startsWith(
        QStringLiteral("The script library %1 does not compile: routine \"Hold\", line 2, column ").arg(Library())))
        << m_prompt.Messages.first().toStdString();
    EXPECT_EQ(form->Source()->Script(), nullptr);

    // This time a valid library is saved: no message, the error clears, the source gets a script
    // again, and ProcessAll now succeeds.
    form->ExecDialog = [this](QDialog&) {
        WriteFile(QStringLiteral("tarnwell.fsx"), QStringLiteral("<SCRIPT><Hold>var a = 1;</Hold></SCRIPT>"));
        return int(QDialog::Rejected);
    };
    m_prompt.Messages.clear();
    form->ScriptEditor1Click();
    EXPECT_EQ(m_prompt.Messages, QStringList());
    EXPECT_EQ(form->ScriptLibraryError(), QString());
    EXPECT_NE(form->Source()->Script(), nullptr);
    EXPECT_TRUE(form->ProcessAll());
}

TEST_F(StartupFaults, APluginThatDoesNotConnectSaysWhyWhateverTheDebugSetting)
{
    struct Case {
        const char* targetSettings;
        QString said;
    };
    // ConnectSays gives the lines the plugin reports while connecting, separated by "|". Each
    // expected text shows which line the message quotes, with a leading "- " or "Error : "
    // removed.
    const Case cases[] = {
        {"ConnectSays=Connecting to TestTarget ...|- Creating OLE Interface to API|- Login refused for ADMIN|- "
         "Connection Failed",
         QStringLiteral("Unable to connect to TestTarget! \nLogin refused for ADMIN")},
        {"ConnectSays= - Opening MYOB Data File ...|Error : 20010 Company file is open read-only",
         QStringLiteral("Unable to connect to TestTarget! \n20010 Company file is open read-only")},
        {"ConnectThrows=1", QStringLiteral("Unable to connect to TestTarget! \nTestTarget cannot be reached")},
        // A plugin that says nothing: the message as it always was.
        {"Connect=0", QStringLiteral("Unable to connect to TestTarget! ")},
    };
    // Only Debug=0 is run: the reason must reach the message even with debug output off.
    WriteFile(QStringLiteral("tarnwell.ini"), QStringLiteral("[General]\r\nDebug=0\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetSettings);
        WriteFile(QStringLiteral("TestTarget.ini"),
                  QStringLiteral("[Test]\r\n%1\r\n").arg(QLatin1String(c.targetSettings)));
        m_prompt.Messages.clear();
        TFormMain* form = Start();
        // Exactly one message, the expected one, is shown for each case.
        EXPECT_EQ(m_prompt.Messages, QStringList{c.said});
        // The window starts either way, but the two plugins are not both connected.
        EXPECT_FALSE(form->BothConnected());
        Stop(form);
    }
}
