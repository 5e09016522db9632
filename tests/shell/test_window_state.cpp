// What the main window says about its own state: a plugin that is not connected, a script library
// that does not compile, the records the scripts held back, and what Post Data will post.
#include "Conduit_Card.h"
#include "Form_Config.h"
#include "MessageBoxPrompt.h"
#include "NoticeLine.h"
#include "PairGrid.h"
#include "TestSupport.h"
#include "queues_fixture.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// One date shared by every invoice these tests add, so the rows differ only in key, number,
// customer and amount.
const TDateTime March5 = EncodeDate(2024, 3, 5);

} // namespace

// Each test writes the kinds, settings, script library and records it needs before starting the
// form, since what the window says is decided from what is on disk when it starts, reloads or
// closes a dialog.
class WindowState : public QueuesTest {
protected:
    // Stops Timer1, fixes the size at 1100 by 600 so every shot is taken at the same size, shows
    // the form and lets the pending events run, so texts and visibility are settled before any
    // test reads them.
    TFormMain* StartShown()
    {
        TFormMain* form = Start();
        // Expected true even in the tests where a plugin does not connect, so it does not stand
        // for a connection.
        EXPECT_TRUE(form->Started());
        // Its maximising a second after the start would come in the middle of a loaded run.
        form->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        form->resize(1100, 600);
        form->show();
        // Without this the layout and the texts set on show may not have been applied when the
        // test reads them or takes a shot.
        QApplication::processEvents();
        return form;
    }
    // Each routine is given in its own element named after it, as the callers write them
    // (<Hold>...</Hold>), and this wraps them all in one SCRIPT element in tarnwell.fsx.
    void WriteLibrary(const QString& routines)
    {
        WriteFile(QStringLiteral("tarnwell.fsx"), QStringLiteral("<SCRIPT>") + routines + QStringLiteral("</SCRIPT>"));
    }
    // Native separators, because the compile error quotes the library's path that way and the
    // tests compare whole strings.
    QString LibraryPath() const { return QDir::toNativeSeparators(Path(QStringLiteral("tarnwell.fsx"))); }
    // Native for the same reason: the compile error's note names the settings file with its native
    // path.
    QString SettingsPath() const { return QDir::toNativeSeparators(Path(QStringLiteral("tarnwell.ini"))); }
    // True when any one of the four commands is on, so EXPECT_FALSE on it proves all four are off;
    // it is never used to prove all are on.
    static bool CommandsEnabled(TFormMain* form)
    {
        return form->ReloadDataAction()->isEnabled() || form->PostDataAction()->isEnabled()
            || form->PostDataButton()->isEnabled() || form->StartTimerAction()->isEnabled();
    }
};

TEST_F(WindowState, APluginThatIsNotConnectedIsNamedWithItsReasonUntilItConnects)
{
    // The paragraphs in said are expected joined by a blank line, both in the empty grid's text
    // and in BlockedText.
    struct Case {
        const char* name;
        const char* sourceSettings;
        const char* targetSettings;
        QString activity;
        QStringList said; // the paragraphs of the empty grid
        const char* picture;
    };
    // The first case shows only the middle "- " line of ConnectSays as the reason, not the
    // Connecting line or Connection Failed. In the second the source gives no reason and the
    // throwing target is named as cannot be reached; both are listed together, and the closing
    // paragraph says Their instead of naming one plugin.
    const Case cases[] = {
        {"the target gives a reason",
         "",
         "ConnectSays=Connecting to TestTarget ...|- Login refused for ADMIN|- Connection Failed",
         QStringLiteral("Not connected: TestTarget. Reload Data, Post Data and Start Timer are off; the settings are "
                        "in Tools > Options."),
         {QStringLiteral("TestTarget is not connected: Login refused for ADMIN."),
          QStringLiteral("Reload Data, Post Data and Start Timer stay off until both plugins are connected. "
                         "TestTarget's settings are in Tools > Options.")},
         "main_window_not_connected.png"},
        {"neither connects, one says nothing",
         "Connect=0",
         "ConnectThrows=1",
         QStringLiteral("Not connected: TestSource and TestTarget. Reload Data, Post Data and Start Timer are off; "
                        "the settings are in Tools > Options."),
         {QStringLiteral("TestSource is not connected."),
          QStringLiteral("TestTarget is not connected: TestTarget cannot be reached."),
          QStringLiteral("Reload Data, Post Data and Start Timer stay off until both plugins are connected. Their "
                         "settings are in Tools > Options.")},
         "main_window_neither_connected.png"},
    };
    // Each case starts its own form and stops it at the end, so one case's state does not carry
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseKinds(QStringLiteral("Invoice"), QLatin1String(c.sourceSettings), QLatin1String(c.targetSettings));
        TFormMain* form = StartShown();
        EXPECT_EQ(form->ActivityText(), c.activity);
        // The grid's empty text and BlockedText must agree word for word.
        EXPECT_EQ(form->SyncGrid()->EmptyText(), c.said.join(QStringLiteral("\n\n")));
        EXPECT_EQ(form->BlockedText(), c.said.join(QStringLiteral("\n\n")));
        EXPECT_FALSE(CommandsEnabled(form));
        SaveShot(form, QLatin1String(c.picture));

        // Set right in Options: the plugins connect and the window is ready.
        UseKinds(QStringLiteral("Invoice"));
        // ExecDialog takes the place of running the dialog: returning Accepted goes the OK way,
        // with the plugin settings already written without the faults by UseKinds.
        form->ExecDialog = [](QDialog&) { return int(QDialog::Accepted); };
        // Cleared so the filter below sees only what Options and the reconnect produced.
        m_prompt.Messages.clear();
        form->OptionsClick();
        EXPECT_TRUE(form->BothConnected());
        EXPECT_EQ(m_prompt.Messages.filter(QStringLiteral("Unable to connect")), QStringList());
        EXPECT_EQ(form->ActivityText(), QStringLiteral("Ready"));
        // Connected but not yet loaded, the grid says Nothing loaded yet instead of the blocked
        // paragraphs.
        EXPECT_TRUE(form->SyncGrid()->EmptyText().startsWith(QStringLiteral("Nothing loaded yet")));
        EXPECT_EQ(form->BlockedText(), QString());
        EXPECT_TRUE(form->ReloadDataAction()->isEnabled());
        EXPECT_TRUE(form->StartTimerAction()->isEnabled());
        // Stopped before the next case starts a form of its own.
        Stop(form);
    }
}

// The first start in a program folder: settings never saved leave the plugins on defaults that point
// at nothing. The window says they are not set up yet and where to set them up, once, and does not
// repeat the defaults' faults.
TEST_F(WindowState, PluginsNeverSetUpAreToldOnceWithWhereToSetThemUp)
{
    // Writes <plugin>.defaults with a ConnectSays whose middle line names the test folder, so its
    // fault text can be found in the debug log below.
    const auto defaults = [this](const QString& plugin) {
        WriteFile(plugin + QStringLiteral(".defaults"),
                  QStringLiteral("[Test]\r\nConnectSays=Connecting to %1 ...|- %1 data not found in [%2]|- "
                                 "Connection Failed\r\n")
                      .arg(plugin, m_dir.path()));
    };
    defaults(QStringLiteral("TestSource"));
    defaults(QStringLiteral("TestTarget"));
    // Neither ini file is written in this test, so both plugins start on their defaults and are
    // told as not set up.
    const QString sourceFile = QDir::toNativeSeparators(Path(QStringLiteral("TestSource.ini")));
    const QString targetFile = QDir::toNativeSeparators(Path(QStringLiteral("TestTarget.ini")));
    // One box for both plugins, worded in the plural ("their", "them", "pages").
    const QString both = QStringLiteral("TestSource and TestTarget are not set up yet: their settings have never been "
                                        "saved (%1 and %2 do not exist).\nSet them up in Tools > Options, on the "
                                        "TestSource and TestTarget pages.")
                             .arg(sourceFile, targetFile);

    TFormMain* form = StartShown();
    // Exactly one box: the defaults' data-not-found fault is not boxed as well.
    EXPECT_EQ(m_prompt.Messages, QStringList{both});
    EXPECT_EQ(form->ActivityText(),
              QStringLiteral("Not set up yet: TestSource and TestTarget. Reload Data, Post Data "
                             "and Start Timer are off; the settings are in Tools > Options."));
    // One paragraph per plugin with its own ini path, then the closing paragraph, joined by blank
    // lines.
    EXPECT_EQ(form->BlockedText(),
              QStringLiteral("TestSource is not set up yet: its settings have never been saved (%1 does not exist).\n\n"
                             "TestTarget is not set up yet: its settings have never been saved (%2 does not exist).\n\n"
                             "Reload Data, Post Data and Start Timer stay off until both plugins are connected. Their "
                             "settings are in Tools > Options.")
                  .arg(sourceFile, targetFile));
    EXPECT_FALSE(CommandsEnabled(form));
    // The defaults' fault stays in the debug log, for whoever looks there.
    const auto& lines = form->DebugLog().Lines();
    // The fault left out of the box must still be in the debug log.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TDebugLine& line) {
        return line.Message.contains(QStringLiteral("TestSource data not found"));
    }));
    SaveShot(form, QStringLiteral("first_start_window.png"));
    // The box as the program shows it.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            SaveShot(box, QStringLiteral("first_start_box.png"));
            box->accept();
        }
    });
    // The real box, not m_prompt, given the same text the window asked for, only to take its
    // picture.
    TMessageBoxPrompt().MessageDlg(m_prompt.Messages.value(0), mtInformation, mbOK);

    // Options opens on the pages to fill in, without a box about what is not connected.
    m_prompt.Messages.clear();
    // Options opened and cancelled must raise no box about the plugins that are not connected.
    form->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    form->OptionsClick();
    EXPECT_EQ(m_prompt.Messages, QStringList());
    // Set up there: both connect.
    form->ExecDialog = [this](QDialog&) {
        UseKinds(QStringLiteral("Invoice"));
        return int(QDialog::Accepted);
    };
    form->OptionsClick();
    EXPECT_TRUE(form->BothConnected());
    EXPECT_EQ(m_prompt.Messages, QStringList());
    EXPECT_EQ(form->ActivityText(), QStringLiteral("Ready"));
    Stop(form);

    // One set up and failing, one never set up: each is told with its own cause, once; Options says
    // it again on each one's page, in no second box.
    QFile::remove(Path(QStringLiteral("TestTarget.ini")));
    WriteFile(QStringLiteral("TestSource.ini"),
              QStringLiteral("[Test]\r\nKinds=Invoice\r\nConnectSays=- Login refused for ADMIN|- Connection "
                             "Failed\r\n"));
    m_prompt.Messages.clear();
    form = StartShown();
    // The source's failure comes first as its own box with just the reason line; the target's box
    // says "it" and names only its own page.
    EXPECT_EQ(m_prompt.Messages,
              (QStringList{QStringLiteral("Unable to connect to TestSource! \nLogin refused for ADMIN"),
                           QStringLiteral("TestTarget is not set up yet: its settings have never been saved (%1 does "
                                          "not exist).\nSet it up in Tools > Options, on the TestTarget page.")
                               .arg(targetFile)}));
    // In the status bar, Not set up yet is listed before Not connected.
    EXPECT_EQ(form->ActivityText(),
              QStringLiteral("Not set up yet: TestTarget. Not connected: TestSource. Reload Data, Post Data and Start "
                             "Timer are off; the settings are in Tools > Options."));
    m_prompt.Messages.clear();
    QStringList notes;
    // For each side, takes the connect note's text only when the note exists and is visible in
    // that side's page, taken at side + 1 in the page stack; otherwise an empty string, so a
    // missing note shows in the comparison.
    form->ExecDialog = [&notes](QDialog& dialog) {
        // Null when the dialog is not the config form, and then both entries stay empty.
        auto* config = dynamic_cast<TFormConfig*>(&dialog);
        for (const TConduitAccount side : {caSource, caTarget})
            notes << (config && config->ConnectNote(side)
                              && config->ConnectNote(side)->isVisibleTo(config->Pages()->widget(side + 1))
                          ? config->ConnectNote(side)->text()
                          : QString());
        return int(QDialog::Rejected);
    };
    form->OptionsClick();
    EXPECT_EQ(m_prompt.Messages, QStringList());
    // Each page carries its own cause and what to do there; the second box of a start is not
    // repeated.
    EXPECT_EQ(notes,
              (QStringList{QStringLiteral("TestSource is not connected: Login refused for ADMIN. Its other pages "
                                          "show once it connects."),
                           QStringLiteral("TestTarget is not set up yet: its settings have never been saved (%1 "
                                          "does not exist). Set it up on this page and choose OK.")
                               .arg(targetFile)}));

    Stop(form);

    // Under /PROCESS no box: the run ends naming the cause.
    m_prompt.Messages.clear();
    // With /PROCESS the start runs unattended and must raise no box.
    TFormMain* unattended = Start({QStringLiteral("/PROCESS")});
    EXPECT_EQ(m_prompt.Messages, QStringList());
    unattended->show();
    // Waits for the window to hide itself when the run ends, in 10 ms steps up to 30000 ms; if it
    // never hides, the exit code is read anyway and the check below fails.
    for (int waited = 0; unattended->isVisible() && waited < 30000; waited += 10) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(unattended->ExitCode(), ecNotConnected);
    // Both causes in one line, separated by semicolons, ending with no cycle was run.
    EXPECT_EQ(unattended->ExitMessage(),
              QStringLiteral("TestSource is not connected (Login refused for ADMIN); TestTarget is not set up yet (its "
                             "settings have never been saved: %1 does not exist; set it up in the window, Tools > "
                             "Options, on the TestTarget page); no cycle was run")
                  .arg(targetFile));
}

TEST_F(WindowState, AScriptLibraryThatDoesNotCompileRefusesReloadPostAndTimer)
{
    UseKinds(QStringLiteral("Invoice"));
    // Language=2 makes the library compile as JScript, as the compile-error test shows.
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n[Scripts]\r\nLanguage=2\r\n"));
    ThreeInvoices();
    // Loaded while the library still compiled; then it was broken in the editor.
    WriteLibrary(QStringLiteral("<Hold>var a = 1;</Hold>"));
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(form->PairModel()->rowCount(), 3);
    // The editor is not shown; while it is "open" the library is broken on disk, and even after
    // Rejected it is compiled again, as the error below shows.
    form->ExecDialog = [this](QDialog&) {
        WriteLibrary(QStringLiteral("<Hold>var a = 1;\nvar = ;</Hold>"));
        return int(QDialog::Rejected);
    };
    m_prompt.Messages.clear();
    form->ScriptEditor1Click();
    const QString error = form->ScriptLibraryError();
    ASSERT_FALSE(error.isEmpty());
    // The compile error is boxed once, word for word.
    EXPECT_EQ(m_prompt.Messages, QStringList{error});
    EXPECT_TRUE(
        form->ActivityText().startsWith(QStringLiteral("Scripts are off: the script library does not compile.")))
        << form->ActivityText().toStdString();
    // The rows still on show carry the notice above them.
    EXPECT_TRUE(form->QueueHint()->text().contains(error)) << form->QueueHint()->text().toStdString();
    EXPECT_TRUE(form->QueueHint()->text().contains(QStringLiteral("Tools > Script Editor")));
    SaveShot(form, QStringLiteral("main_window_scripts_off.png"));

    // Both counts must stay 0, so each command is refused before it opens a dialog or starts the
    // countdown.
    int countdowns = 0, dialogs = 0;
    form->ExecDialog = [&dialogs](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    form->OnStartTimer = [&countdowns] { ++countdowns; };
    const struct {
        const char* command;
        std::function<void()> run;
    } commands[] = {
        {"Reload Data", [form] { form->ReloadData1Click(); }},
        {"Post Data", [form] { form->PostData1Click(); }},
        {"Start Timer", [form] { form->StartTimer1Click(); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        m_prompt.Messages.clear();
        command.run();
        // Exactly one box per command.
        ASSERT_EQ(m_prompt.Messages.size(), 1);
        const QString said = m_prompt.Messages.first();
        // The box opens with the compile error, names the refused command and ends with where to
        // mend the library.
        EXPECT_TRUE(said.startsWith(error)) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(command.command)
                                  + QStringLiteral(" is refused while the script "
                                                   "library does not compile")))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("Mend the library in Tools > Script Editor.")));
    }
    EXPECT_EQ(countdowns, 0);
    EXPECT_EQ(dialogs, 0);
    // Nothing was posted, nothing was reloaded.
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActLog")), QStringList{"0"});
    EXPECT_EQ(form->PairModel()->rowCount(), 3);

    // Mended: the window is itself again.
    form->ExecDialog = [this](QDialog&) {
        WriteLibrary(QStringLiteral("<Hold>var a = 1;</Hold>"));
        return int(QDialog::Rejected);
    };
    form->ScriptEditor1Click();
    EXPECT_EQ(form->ScriptLibraryError(), QString());
    // The hint goes back to the plain tick count, with no error left in it.
    EXPECT_EQ(form->QueueHint()->text(), QStringLiteral("All 3 records listed are ticked."));
    EXPECT_TRUE(form->ActivityText().contains(QStringLiteral("Post Data posts the 3 ticked in Invoice.")))
        << form->ActivityText().toStdString();
}

TEST_F(WindowState, AnEmptyWindowWithoutItsScriptsSaysSoInsteadOfReady)
{
    UseKinds(QStringLiteral("Invoice"));
    WriteSettings(QStringLiteral("[Scripts]\r\nLanguage=2\r\n"));
    // Broken from the start, so nothing was ever loaded.
    WriteLibrary(QStringLiteral("<Hold>var = ;</Hold>"));
    TFormMain* form = StartShown();
    EXPECT_NE(form->ActivityText(), QStringLiteral("Ready"));
    const QString empty = form->SyncGrid()->EmptyText();
    // With no rows the error goes into the empty grid's text, and the line above the grid stays
    // empty.
    EXPECT_TRUE(empty.startsWith(form->ScriptLibraryError())) << empty.toStdString();
    EXPECT_TRUE(empty.contains(QStringLiteral("Tools > Script Editor")));
    EXPECT_EQ(form->QueueHint()->text(), QString());
    SaveShot(form, QStringLiteral("main_window_scripts_off_empty.png"));
    // At the window's first size every text fits or wraps.
    form->showNormal();
    form->resize(795, 592);
    QApplication::processEvents();
    EXPECT_EQ(form->width(), 795);
    SaveShot(form, QStringLiteral("main_window_scripts_off_small.png"));
    Stop(form);

    // The countdown set to start by itself does not.
    WriteSettings(QStringLiteral("[Scripts]\r\nLanguage=2\r\n[Timer]\r\nEnabled=1\r\n"));
    // Started without StartShown, so Timer1 keeps running, but Timer1Timer is called at once
    // rather than waited for.
    TFormMain* timed = Start();
    int countdowns = 0;
    timed->OnStartTimer = [&countdowns] { ++countdowns; };
    // The start-time tick must not start the countdown while the library does not compile.
    timed->Timer1Timer();
    EXPECT_EQ(countdowns, 0);
    EXPECT_TRUE(timed->ActivityText().startsWith(QStringLiteral("The countdown was not started")));
}

TEST_F(WindowState, ACompileErrorNamesTheLanguageAndWhereItIsSet)
{
    struct Case {
        const char* settings;
        QString note;
    };
    // Language=2 is JScript and is named as set; no Language, or a value such as 9 outside the
    // listed 0 to 3, falls back to PascalScript and lists the values that can be set.
    const Case cases[] = {
        {"[Scripts]\r\nLanguage=2\r\n",
         QStringLiteral(". It was compiled as JScript, the language [Scripts] Language sets in %1")},
        // A Pascal library under the default language reads fine; a JScript one does not.
        {"",
         QStringLiteral(". It was compiled as PascalScript, the language used while [Scripts] Language in %1 "
                        "does not set one (0 PascalScript, 1 C++Script, 2 JScript, 3 BasicScript)")},
        {"[Scripts]\r\nLanguage=9\r\n",
         QStringLiteral(". It was compiled as PascalScript, the language used while [Scripts] Language in %1 "
                        "does not set one (0 PascalScript, 1 C++Script, 2 JScript, 3 BasicScript)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteSettings(QLatin1String(c.settings));
        // Written for another language than the one set: JScript's own syntax fails as Pascal, and the
        // other way round.
        WriteLibrary(QLatin1String(c.settings).contains(QLatin1String("=2"))
                         ? QStringLiteral("<Hold>procedure Hold;\nbegin\nend;</Hold>")
                         : QStringLiteral("<Hold>function Hold() { var a = 1; }</Hold>"));
        // Cleared so the one start's boxes are compared alone.
        m_prompt.Messages.clear();
        TFormMain* form = Start();
        const QString error = form->ScriptLibraryError();
        // Only the start is pinned: the path, the routine and the word line, not the line number
        // the compiler reports.
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("The script library %1 does not compile: routine \"Hold\", line ").arg(LibraryPath())))
            << error.toStdString();
        // The note quotes the settings file by its native path.
        EXPECT_TRUE(error.endsWith(c.note.arg(SettingsPath()))) << error.toStdString();
        EXPECT_EQ(m_prompt.Messages, QStringList{error});
        Stop(form);

        // Unattended, the run ends with the same words.
        TFormMain* unattended = Start({QStringLiteral("/PROCESS")});
        // Unattended the run ends with its own exit code and the same error, with "; nothing was
        // run" added.
        EXPECT_EQ(unattended->ExitCode(), ecScriptsBroken);
        EXPECT_EQ(unattended->ExitMessage(), error + QStringLiteral("; nothing was run"));
        Stop(unattended);
    }
}

TEST_F(WindowState, TheTickedCountSaysWhatPostDataPostsAndNamesTicksInOtherKinds)
{
    // Two kinds, listed in the side bar Customers first, which is the kind on show after the
    // reload.
    UseKinds(QStringLiteral("Customers,Invoice"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("1"), QStringLiteral("Kestrel Plumbing"));
    AddCustomer(QStringLiteral("C3"), QStringLiteral("1"), QStringLiteral("Mt Lofty Vineyards"));
    // Three customers and two invoices: the five records in two kinds the status bar counts.
    AddInvoice(QStringLiteral("I1"), QStringLiteral("1"), QStringLiteral("10452"), QStringLiteral("Harbourside Dental"),
               March5, 1250.5);
    AddInvoice(QStringLiteral("I2"), QStringLiteral("1"), QStringLiteral("10453"), QStringLiteral("Kestrel Plumbing"),
               March5, 89.95);
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(SideBarNames(form), (QStringList{QStringLiteral("Customers"), QStringLiteral("Invoice")}));
    // With Process=1 everything loads ticked: 3 in Customers, on show, and 2 more in Invoice.
    EXPECT_TRUE(form->ActivityText().endsWith(QStringLiteral(
        "found 5 records in 2 kinds. Post Data posts the 3 ticked in Customers; 2 more ticked in Invoice.")))
        << form->ActivityText().toStdString();

    // None ticked on show: the hint and the box say where the ticks are.
    form->SyncGridSelectedHeaderClick();
    EXPECT_TRUE(form->ActivityText().endsWith(
        QStringLiteral("None is ticked in Customers, so Post Data posts nothing; 2 ticked in Invoice.")))
        << form->ActivityText().toStdString();
    EXPECT_TRUE(form->QueueHint()->text().endsWith(
        QStringLiteral("(2 ticked in Invoice: Post Data posts only the kind on show.)")))
        << form->QueueHint()->text().toStdString();
    m_prompt.Messages.clear();
    // Nothing ticked on show: the box says so and points at the 2 ticked in Invoice.
    form->PostData1Click();
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("Nothing was ticked to post\n\n2 ticked in Invoice: Post "
                                         "Data posts only the kind on show, so choose each in the "
                                         "side bar to post its ticked records.")});
    form->SyncGridSelectedHeaderClick();

    // Switches the kind on show through the side bar.
    Show(form, QStringLiteral("Invoice"));
    EXPECT_TRUE(form->ActivityText().endsWith(
        QStringLiteral("Post Data posts the 2 ticked in Invoice; 3 more ticked in Customers.")))
        << form->ActivityText().toStdString();
    SaveShot(form, QStringLiteral("main_window_ticks_in_two_kinds.png"));

    m_prompt.Messages.clear();
    form->PostData1Click();
    const QString others = QStringLiteral("3 more ticked in Customers: Post Data posts only the kind on show, so "
                                          "choose each in the side bar to post its ticked records.");
    // Only the 2 invoices are posted, and the box ends with the note about Customers.
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Posting Complete: 2 posted, 0 failed\n\n") + others});
    EXPECT_EQ(form->ActivityText(),
              QStringLiteral("Invoice: Posting Complete: 2 posted, 0 failed. Nothing is left in "
                             "Invoice; 3 ticked in Customers."));
    // Customers is untouched: its 3 pairs stay and no ActLog row names it.
    EXPECT_EQ(ConduitNamed(form, QStringLiteral("Customers"))->PairCount(), 3);
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActLog WHERE Conduit = 'Customers'")), QStringList{"0"});
}

// Ticked pairs whose user action posts nothing are no promise of a post: the count leaves them out
// and says what they are set to.
TEST_F(WindowState, TickedPairsSetToDoNotProcessAreNamedNotCountedAsPosts)
{
    UseKinds(QStringLiteral("Suppliers"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    // Three suppliers; CardID is the name's first four letters, giving Reec, Bunn and Trad.
    for (const char* name : {"Reece Trade Supplies", "Bunnings Trade", "Tradelink"}) {
        TSupplier supplier(nullptr, caSource);
        supplier.CardID = QLatin1String(name).left(4);
        supplier.OrgName = QLatin1String(name);
        WriteTestRecord(SourceData(), supplier, supplier.CardID, QStringLiteral("1"));
    }
    TFormMain* form = StartShown();
    Reload(form);
    TPairModel* model = form->PairModel();
    ASSERT_EQ(model->rowCount(), 3);
    // Each change builds on the ones before it, and said is checked against the end of the status
    // bar.
    struct Step {
        const char* name;
        std::function<void()> change;
        QString said; // the end of the status bar
    };
    // All three start ticked. Row 0 to Do Not Process leaves 2 of 3 to post; row 2 too leaves 1;
    // unticking row 1 leaves 2 ticked, both not processed; unticking row 2 leaves row 0 alone;
    // Mark As Updated on row 0 makes it a post again.
    const Step steps[] = {
        {"one set to Do Not Process", [model] { model->SetUserAction(0, uaDoNotProcess); },
         QStringLiteral("Post Data posts 2 of the 3 ticked in Suppliers; 1 ticked is set to Do Not Process.")},
        {"two of three", [model] { model->SetUserAction(2, uaDoNotProcess); },
         QStringLiteral("Post Data posts 1 of the 3 ticked in Suppliers; 2 ticked are set to Do Not Process.")},
        {"the one that would post unticked", [model] { model->SetSelected(1, false); },
         QStringLiteral("Post Data posts nothing in Suppliers: the 2 ticked are set to Do Not Process (a right "
                        "click on User Action chooses another action).")},
        {"one of them unticked", [model] { model->SetSelected(2, false); },
         QStringLiteral("Post Data posts nothing in Suppliers: the 1 ticked is set to Do Not Process (a right "
                        "click on User Action chooses another action).")},
        {"Mark As Updated posts", [model] { model->SetUserAction(0, uaMarkAsUpdated); },
         QStringLiteral("Post Data posts the 1 ticked in Suppliers.")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_TRUE(form->ActivityText().endsWith(step.said)) << form->ActivityText().toStdString();
    }

    // Posted as they stand: nothing is posted, the box says why, and the status bar promises nothing.
    model->SetUserAction(0, uaDoNotProcess);
    model->SetSelected(2, true);
    m_prompt.Messages.clear();
    form->PostData1Click();
    // The box counts the ticked rows not processed apart from posted and failed.
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("Posting Complete: 0 posted, 0 failed, 2 not processed (set to Do Not "
                                         "Process)")});
    // Rows set to Do Not Process stay listed after the post.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(form->ActivityText().endsWith(
        QStringLiteral("Post Data posts nothing in Suppliers: the 2 ticked are set to Do Not Process (a right click "
                       "on User Action chooses another action).")))
        << form->ActivityText().toStdString();
    SaveShot(form, QStringLiteral("main_window_ticked_do_not_process.png"));
}

TEST_F(WindowState, TheLineAboveTheGridCountsWhatIsListedAfterAPost)
{
    UseKinds(QStringLiteral("Invoice"));
    // 31 invoices, I0 to I30, numbered 10400 to 10430, amounts 100 to 130.
    for (int i = 0; i < 31; ++i)
        AddInvoice(QStringLiteral("I%1").arg(i), QStringLiteral("1"), QString::number(10400 + i),
                   QStringLiteral("Customer %1").arg(i), March5, 100 + i);
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(form->PairModel()->rowCount(), 31);
    // With no [General] Process written here the rows load unticked, unlike the tests that write
    // Process=1.
    EXPECT_TRUE(form->QueueHint()->text().contains(QStringLiteral("None of these 31 records is ticked")));
    // Row 30 is the last of the 31.
    for (int row : {3, 7, 30})
        form->PairModel()->SetSelected(row, true);
    EXPECT_EQ(form->QueueHint()->text(), QStringLiteral("3 of these 31 records are ticked."));
    form->PostData1Click();
    // 31 less the 3 posted leaves 28.
    ASSERT_EQ(form->PairModel()->rowCount(), 28);
    // The hint stays shown after the post and counts the 28 left.
    EXPECT_TRUE(form->QueueHint()->isVisible());
    EXPECT_TRUE(form->QueueHint()->text().contains(QStringLiteral("None of these 28 records is ticked")))
        << form->QueueHint()->text().toStdString();
}

TEST_F(WindowState, TheWindowSaysWhatTheScriptsHeldBackAndTheLogNamesEachRecord)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n[Scripts]\r\nLanguage=2\r\n"));
    ThreeInvoices();
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("1"), QStringLiteral("Kestrel Plumbing"));
    // The Invoice script holds back every record but I1; the Customers script throws on C2, so one
    // is held and the other failed.
    WriteLibrary(QStringLiteral(
        "<TestSource_Invoice_LoadItem>function TestSource_Invoice_LoadItem(Account, Conduit, Item, Accept) {\n"
        "  if (Item.KeyData != 'I1') Accept.value = false;\n}</TestSource_Invoice_LoadItem>"
        "<TestSource_Customers_LoadItem>function TestSource_Customers_LoadItem(Account, Conduit, Item, Accept) {\n"
        "  if (Item.KeyData == 'C2') throw new Error('no such field');\n}</TestSource_Customers_LoadItem>"));
    TFormMain* form = StartShown();
    ASSERT_EQ(form->ScriptLibraryError(), QString());
    Reload(form);
    // Held records come first, then the script failure, each on its own line with its own count
    // and kind.
    EXPECT_EQ(form->ScriptHeldText(),
              QStringLiteral("The scripts held back 2 records of Invoice when the conduits were last loaded; they "
                             "are not listed. The Debug Messages page names each one.\n"
                             "The LoadItem script failed on 1 record of Customers, which is not listed; Session "
                             "History says why."));
    EXPECT_TRUE(form->QueueHint()->isVisible());
    EXPECT_TRUE(form->QueueHint()->text().endsWith(form->ScriptHeldText()));
    SaveShot(form, QStringLiteral("main_window_held_by_script.png"));
    // One Changed Result debug line per held record, with its key and name.
    const QStringList held = DebugMessages(form).filter(QStringLiteral("Changed Result"));
    EXPECT_EQ(held,
              (QStringList{QStringLiteral("TestSource_Invoice_LoadItem() Changed Result from (true) to (false) : [I2] "
                                          "Invoice 10453 to Kestrel Plumbing"),
                           QStringLiteral("TestSource_Invoice_LoadItem() Changed Result from (true) to (false) : [I3] "
                                          "Invoice 10454 to Mt Lofty Vineyards")}));
    // Held records are no failures; the one the script failed on is.
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Conduit, Success FROM ActLog")), QStringList{"Customers|0"});

    // When the scripts hold back all there is, the note stays above the empty grid.
    WriteLibrary(QStringLiteral(
        "<TestSource_Invoice_LoadItem>function TestSource_Invoice_LoadItem(Account, Conduit, Item, Accept) {\n"
        "  Accept.value = false;\n}</TestSource_Invoice_LoadItem>"
        "<TestSource_Customers_LoadItem>function TestSource_Customers_LoadItem(Account, Conduit, Item, Accept) {\n"
        "  Accept.value = false;\n}</TestSource_Customers_LoadItem>"));
    // Closing the editor, even as Rejected, reads the rewritten library before the reload.
    form->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    form->ScriptEditor1Click();
    Reload(form);
    // With nothing listed no kind is in the side bar.
    EXPECT_EQ(SideBarNames(form), QStringList());
    // One count of 5 with the kinds broken out, in place of one line per kind.
    EXPECT_EQ(form->QueueHint()->text(),
              QStringLiteral("The scripts held back 5 records when the conduits were last loaded (2 of Customers, 3 "
                             "of Invoice); they are not listed. The Debug Messages page names each one."));
    EXPECT_TRUE(form->SyncGrid()->EmptyText().contains(QStringLiteral("nothing the scripts let through")))
        << form->SyncGrid()->EmptyText().toStdString();
    SaveShot(form, QStringLiteral("main_window_all_held_by_script.png"));
}
