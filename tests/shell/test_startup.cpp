// Start-up of the main window: switches, the local store, plugins and their connections, the
// conduit list, the script library and the enabled commands.
#include "Format.h"
#include "Script.h"
#include "StoreOpening.h"
#include "shell_fixture.h"
#include <QAction>
#include <QPushButton>

// The window takes its switches from the one reading of the command line, which never holds the
// program's own path: a folder named CHECK restructures nothing.
TEST_F(ShellTest, ProgramPathHoldingCheckDoesNotRestructure)
{
    // The window is built directly rather than through Start. Its switches are parsed from a list
    // that holds only /OVERRIDE.
    const TEdition edition = TestEditionOf();
    // ReadCommandLine gets only the arguments, never the program path, so no folder in that path
    // can be read as a switch.
    TFormMain form(edition, ReadCommandLine({QStringLiteral("/OVERRIDE")}));
    m_stores.push_back(form.LocalStore());
    EXPECT_FALSE(form.Switches().Check);
    // With Check off the local store is not restructured. Override being on shows the argument
    // list itself was read.
    EXPECT_FALSE(form.LocalStore()->Restructure());
    EXPECT_TRUE(form.Switches().Override);
}

TEST_F(ShellTest, SecondCopyOnTheSameProfileStops)
{
    TFormMain* first = Start();
    ASSERT_TRUE(first->Started());
    // Cleared so that only the second copy's messages are compared.
    m_prompt.Messages.clear();

    // The first copy still holds the profile, so this start fails with ecStoreNotOpen.
    TFormMain* second = Start();
    EXPECT_FALSE(second->Started());
    EXPECT_EQ(second->ExitCode(), ecStoreNotOpen);
    // A null source shows the start-up stopped before any plugin was created.
    EXPECT_EQ(second->Source(), nullptr);
    // One message, naming the folder.
    EXPECT_EQ(m_prompt.Messages,
              QStringList{SecondCopyMessage
                          + QStringLiteral("\nThe profile folder %1 is in use by another running copy.")
                                .arg(QDir::toNativeSeparators(ProfileDir()))});

    // Once the first copy has ended the profile is free again.
    Stop(second);
    Stop(first);
    m_prompt.Messages.clear();
    // With both copies stopped, a fresh start on the same profile succeeds without any message.
    EXPECT_TRUE(Start()->Started());
    EXPECT_TRUE(m_prompt.Messages.isEmpty());
}

TEST_F(ShellTest, EqualPluginNamesKeepSeparateSettings)
{
    struct Case {
        const char* source;
        const char* target;
        const char* targetFile;
    };
    // When source and target share a plugin name, the target's settings file gets " 2" appended.
    // The names match after trimming and whatever their case (" testtarget "), and the file takes
    // the source's spelling. Distinct names each keep a plain ".ini".
    const Case cases[] = {
        {"TestTarget", "TestTarget", "TestTarget 2.ini"},
        {"TestTarget", " testtarget ", "TestTarget 2.ini"},
        {"TestSource", "TestTarget", "TestTarget.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // TestEditionOf sets the source and target plugin names for this start.
        TFormMain* form = Start({}, TestEditionOf(QLatin1String(c.source), QLatin1String(c.target)));
        ASSERT_TRUE(form->Started());
        EXPECT_EQ(QFileInfo(form->Source()->Config().FilePath()).fileName(),
                  QLatin1String(c.source) + QStringLiteral(".ini"));
        EXPECT_EQ(QFileInfo(form->Target()->Config().FilePath()).fileName(), QLatin1String(c.targetFile));
        Stop(form);
    }
}

TEST_F(ShellTest, PluginThatFailsToConnect)
{
    struct Case {
        const char* settings;
        bool process;
        QStringList messages;
    };
    // Connect=0 makes the target refuse and ConnectThrows=1 makes it throw. Interactively the
    // thrown text follows the fixed prefix on a new line. Under /PROCESS neither case shows any
    // message.
    const Case cases[] = {
        {"Connect=0", false, {"Unable to connect to TestTarget! "}},
        {"ConnectThrows=1", false, {"Unable to connect to TestTarget! \nTestTarget cannot be reached"}},
        {"Connect=0", true, {}},
        {"ConnectThrows=1", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.process ? " /PROCESS" : ""));
        WriteFile(QStringLiteral("TestTarget.ini"), QStringLiteral("[Test]\r\n") + QLatin1String(c.settings));
        m_prompt.Messages.clear();
        TFormMain* form = Start(c.process ? QStringList{QStringLiteral("/PROCESS")} : QStringList{});
        ASSERT_TRUE(form->Started());
        EXPECT_EQ(m_prompt.Messages, c.messages);
        // Only the target fails; the source still connects, yet every action shown here stays
        // disabled.
        EXPECT_TRUE(form->Source()->Connected());
        EXPECT_FALSE(form->Target()->Connected());
        EXPECT_FALSE(form->ReloadDataAction()->isEnabled());
        EXPECT_FALSE(form->PostDataAction()->isEnabled());
        EXPECT_FALSE(form->PostDataButton()->isEnabled());
        EXPECT_FALSE(form->StartTimerAction()->isEnabled());
        // No cycle runs, and nothing is logged.
        EXPECT_FALSE(form->ProcessAll());
        EXPECT_TRUE(Rows(form, QStringLiteral("SELECT ID FROM ActSess")).isEmpty());
        Stop(form);
    }
}

TEST_F(ShellTest, ConnectedPluginsBuildTheConduitList)
{
    // With both test plugins connected, reload and the timer are enabled and the conduit list is
    // built.
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    EXPECT_TRUE(form->ReloadDataAction()->isEnabled());
    EXPECT_TRUE(form->StartTimerAction()->isEnabled());
    EXPECT_TRUE(form->MatchIDsAction()->isVisible());
    // The test plugins yield exactly one conduit. Its creation is the first debug line, under the
    // source "General".
    ASSERT_EQ(form->Conduits().size(), 1u);
    EXPECT_EQ(form->Conduits()[0]->DisplayName(), QStringLiteral("Test Record"));
    const auto& lines = form->DebugLog().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].Source, QStringLiteral("General"));
    EXPECT_EQ(lines[0].Message, QStringLiteral("Adding Conduit 5000 : Test Record"));
    // No [Conduits] entry exists yet, so the new conduit reads as selected.
    EXPECT_EQ(ValueOf(form->ConduitSelection(), QStringLiteral("Test Record")), QStringLiteral("1"));
    // The actual title is printed if the prefix check fails.
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Corvane "))) << form->windowTitle().toStdString();
}

TEST_F(ShellTest, SourceThatCannotWriteGivesNoConduitBothWays)
{
    // Two read-only plugins: nothing can travel.
    TFormMain* form = Start({}, TestEditionOf(QStringLiteral("TestSource"), QStringLiteral("TestSource")));
    ASSERT_TRUE(form->Started());
    EXPECT_TRUE(form->Conduits().empty());
}

TEST_F(ShellTest, PluginThatCannotBeCreatedEndsTheStartUp)
{
    struct Case {
        const char* source;
        const char* settings;
        int exitCode;
        const char* message;
    };
    // An unknown plugin name ends start-up with ecPluginMissing. A known plugin whose settings
    // raise on reading (ConfigThrows=1) ends it with ecPluginFailed, with the exception text in
    // the message. Either way exactly one message is shown.
    const Case cases[] = {
        {"Vardun", "", ecPluginMissing, "The plugin \"Vardun\" is not part of this program."},
        {"TestSource", "[Test]\r\nConfigThrows=1\r\n", ecPluginFailed,
         "Unable to create the plugin \"TestSource\" : settings of TestSource unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WriteFile(QStringLiteral("TestSource.ini"), QLatin1String(c.settings));
        m_prompt.Messages.clear();
        TFormMain* form = Start({}, TestEditionOf(QLatin1String(c.source), QStringLiteral("TestTarget")));
        EXPECT_FALSE(form->Started());
        EXPECT_EQ(form->ExitCode(), c.exitCode);
        EXPECT_EQ(m_prompt.Messages, QStringList{QLatin1String(c.message)});
        // The target stays null: start-up stops at the source's failure before the target is
        // created.
        EXPECT_EQ(form->Target(), nullptr);
        Stop(form);
    }
}

TEST_F(ShellTest, ScriptLibrary)
{
    struct Case {
        const char* name;
        const char* settings;
        const char* library;
        const char* lastDebug;
        bool scripted;
        QStringList lines; // checked when not empty
    };
    // Language=2 gives JScript; an empty settings file gives PascalScript. The combined script
    // starts with a "#language" line, and every routine's text is followed by a line holding one
    // space. PascalScript then adds an empty line, "begin" and "end.". Errors name the routine and
    // a line within that routine, not within the combined script.
    const Case cases[] = {
        {"compiles",
         "[Scripts]\r\nLanguage=2\r\n",
         "<Library><One>function a() { return 1; }</One><Two>var b = 2;</Two></Library>",
         "- No Errors found.",
         true,
         {"#language JScript", " ", "function a() { return 1; }", " ", "var b = 2;", " "}},
        {"empty, PascalScript by default",
         "",
         "<Library/>",
         "- No Errors found.",
         true,
         {"#language PascalScript", " ", "", "begin", "end."}},
        {"error in the third script's second line",
         "[Scripts]\r\nLanguage=2\r\n",
         "<Library><One>var a = 1;</One><Two>var b = 2;\nvar c = 3;</Two><Three>var d = 4;\nvar = "
         ";\n</Three></Library>",
         "in \"Three\" at 2:",
         false,
         {}},
        {"a JScript body read as PascalScript",
         "[Scripts]\r\nLanguage=0\r\n",
         "<Library><One>var a = 1;</One></Library>",
         "':' expected in \"One\" at 1:7",
         false,
         {"#language PascalScript", " ", "var a = 1;", " ", "", "begin", "end."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(QStringLiteral("tarnwell.ini"), QLatin1String(c.settings));
        WriteFile(QStringLiteral("tarnwell.fsx"), QLatin1String(c.library));
        TFormMain* form = Start();
        ASSERT_TRUE(form->Started());
        QStringList messages;
        for (const TDebugLine& line : form->DebugLog().Lines())
            messages << line.Message;
        EXPECT_TRUE(messages.contains(QStringLiteral("Loading Script Library ...")));
        // The last debug line is the compile result: either the success line or an error line
        // starting " - ".
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("- No Errors found."))
                    || messages.last().startsWith(QStringLiteral(" - ")));
        EXPECT_TRUE(messages.last().contains(QLatin1String(c.lastDebug))) << messages.last().toStdString();
        // Both plugins get the script only when it compiled; after any error neither has one.
        EXPECT_EQ(form->Source()->Script() != nullptr, c.scripted);
        EXPECT_EQ(form->Target()->Script() != nullptr, c.scripted);
        // Only cases that list lines are checked. The PascalScript error case does list them, so
        // the combined script is kept even when it fails to compile.
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(form->Script()->Lines(), c.lines);
        }
        Stop(form);
    }
}

TEST_F(ShellTest, NoScriptLibraryLeavesThePluginsWithoutScript)
{
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    // With no library file the source has no script, and the library is never loaded.
    EXPECT_EQ(form->Source()->Script(), nullptr);
    for (const TDebugLine& line : form->DebugLog().Lines())
        EXPECT_NE(line.Message, QStringLiteral("Loading Script Library ..."));
}

TEST_F(ShellTest, OneShotTimer)
{
    struct Case {
        const char* name;
        const char* settings;
        QStringList params;
        const char* targetSettings;
        QList<int> answers;
        int timerStarts;
        int documentations;
        QStringList messages;
    };
    // Timer1Timer starts the timer only with [Timer] Enabled=1, a connected target and no
    // /PROCESS. /AUTODOC asks first; Yes runs the documentation once and starts no timer, even
    // with the timer enabled.
    const Case cases[] = {
        {"timer enabled", "[Timer]\r\nEnabled=1\r\n", {}, "", {}, 1, 0, {}},
        {"timer off", "", {}, "", {}, 0, 0, {}},
        {"timer enabled, target not connected",
         "[Timer]\r\nEnabled=1\r\n",
         {},
         "[Test]\r\nConnect=0\r\n",
         {},
         0,
         0,
         {"Unable to connect to TestTarget! "}},
        {"timer enabled, /PROCESS run", "[Timer]\r\nEnabled=1\r\n", {"/PROCESS"}, "", {}, 0, 0, {}},
        {"/AUTODOC answered Yes",
         "[Timer]\r\nEnabled=1\r\n",
         {"/AUTODOC"},
         "",
         {mrYes},
         0,
         1,
         {"Generate Documentation?"}},
        {"/AUTODOC answered No", "", {"/AUTODOC"}, "", {mrNo}, 0, 0, {"Generate Documentation?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(QStringLiteral("tarnwell.ini"), QLatin1String(c.settings));
        WriteFile(QStringLiteral("TestTarget.ini"), QLatin1String(c.targetSettings));
        m_prompt.Messages.clear();
        // Answers are queued before the start, so the documentation question gets mrYes or mrNo.
        m_prompt.Answers = c.answers;
        TFormMain* form = Start(c.params);
        ASSERT_TRUE(form->Started());
        int timerStarts = 0, documentations = 0;
        // The hooks are set after Start and count each call made by the tick below.
        form->OnStartTimer = [&] { ++timerStarts; };
        form->OnGenerateDocumentation = [&] { ++documentations; };
        form->Timer1Timer();
        EXPECT_EQ(timerStarts, c.timerStarts);
        EXPECT_EQ(documentations, c.documentations);
        EXPECT_EQ(m_prompt.Messages, c.messages);
        Stop(form);
    }
}
