/*
 * Runs the main window of a link between two account plugins, a source and a target, both created
 * from the edition and connected at start-up. It builds one conduit for each item class that one
 * side can read and the other can write, and compiles a script library into both plugins. Reload,
 * Post and Start Timer are gated on both plugins being connected and on the window not being busy,
 * and some paths also require the scripts to compile. BlockedText, ShowReadiness and
 * NotConnectedText turn the recorded connect failures into messages. ProcessAll loads then posts
 * each selected conduit; under /PROCESS the window runs it once after first show, sets an exit
 * code and closes.
 */
#include "Form_Main.h"
#include "Acct_Data.h"
#include "CrashReport.h"
#include "Errors.h"
#include "Form_Progress.h"
#include "Format.h"
#include "IniFile.h"
#include "PairGrid.h"
#include "Prompt.h"
#include "Script.h"
#include "ScriptLibrary.h"
#include "StoreOpening.h"
#include "Xml.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextStream>
#include <QTime>
#include <QTimer>

// The widgets are built before FormCreate, which fills and captions them. OnStartTimer starts out
// as the countdown, and both the Start Timer command and Timer1Timer call it through this hook.
TFormMain::TFormMain(const TEdition& edition, const TCommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), m_edition(edition), m_switches(commandLine), m_debug(new TDebugLog(this))
{
    BuildWindow();
    OnStartTimer = [this] { RunCountdown(); };
    FormCreate();
}

TFormMain::~TFormMain()
{
    // ReleasePlugins may already have run from closeEvent; a second call skips the plugin pointers
    // it finds null.
    ReleaseCrashReports();
    ReleasePlugins();
}

bool TFormMain::BothConnected() const
{
    // The null checks come first because FormCreate can stop before either plugin has been
    // created.
    return m_source && m_target && m_source->Connected() && m_target->Connected();
}

void TFormMain::FormCreate()
{
    // This runs twice: here, before any plugin exists, and again once the plugins name their
    // settings files.
    ConfigureCrashReports();
    // History stays null until the store opens, and AddPostLog drops post lines while it is null.
    m_history.reset();
    m_conduitSelection.clear();
    m_conduits.clear();
    // Only unattended or override runs write a log file.
    if (m_switches.Process || m_switches.Override)
        m_debug->SetFileName(AppDir() + AppName() + QStringLiteral(".log"));
    // Nobody reads an unattended run's page; its file keeps every line.
    if (m_switches.Process)
        m_debug->SetKeptLines(1000);

    QString failure;
    // OpenLocalStore reports a problem through failure, so any non-empty text means no store.
    // m_started then stays false, and ProcessAll refuses and the start timer never runs.
    m_store = OpenLocalStore(ProfileDir(), AppDir(), m_switches.Check, failure);
    if (!failure.isEmpty()) {
        // The earlier lines are taken in first so the failure lands after them in the log.
        m_debug->TakePending();
        AddDebug(nullptr, failure);
        Prompt().MessageDlg(failure, mtError, mbOK);
        m_exitCode = ecStoreNotOpen;
        return;
    }
    m_history = std::make_unique<TSessionHistory>(m_store);

    LoadSettings();
    // Lines from before the window existed, once the settings say whether to keep them.
    m_debug->TakePending();

    if (!CreatePlugin(m_source, m_edition.SourcePluginName, QString()))
        return;
    // Names are compared trimmed and upper-cased, so " Foo" and "FOO" are the same plugin. The
    // second instance then gets the first one's display name plus " 2" so the two can be told
    // apart.
    const bool samePlugin = m_edition.SourcePluginName.trimmed().toUpper()
        == m_edition.TargetPluginName.trimmed().toUpper();
    // If creation fails, m_target is left empty and the exit code is already set; BothConnected
    // copes with the null.
    if (!CreatePlugin(m_target, m_edition.TargetPluginName,
                      samePlugin ? m_source->DisplayName() + QStringLiteral(" 2") : QString()))
        return;
    // Unattended, a library that fails to compile stops the run before any connection is made.
    if (m_switches.Process) {
        // Before either plugin connects: a run that stops here has touched neither system. Run
        // without the scripts, the cycle would post what they are there to hold back.
        LoadScriptLibrary();
        if (!m_scriptError.isEmpty()) {
            m_exitCode = ecScriptsBroken;
            m_exitMessage = m_scriptError + QStringLiteral("; nothing was run");
            return;
        }
    }
    // Both plugins are tried before anything is reported, so SayConnectFailures can group the
    // not-set-up ones into one message.
    ConnectPlugin(*m_source);
    ConnectPlugin(*m_target);
    SayConnectFailures({m_source.get(), m_target.get()});
    ReadCompany();

    // Again: the plugins now name their own settings files.
    ConfigureCrashReports();
    // Conduits depend on each plugin's capabilities, so they are built after both plugins exist.
    BuildConduits();
    // Under /PROCESS the library was already loaded before connecting.
    if (!m_switches.Process)
        LoadScriptLibrary();
    UpdateCaption();
    // This comes after ReadCompany because the reports name the company.
    InitSystemTable();

    UpdateCommands();
    ShowReadiness();
    if (m_edition.OneWayDisplay)
        m_pairModel->SetCaptions(
            QStringLiteral("%1 Data to be Posted to %2").arg(m_source->DisplayName(), m_target->DisplayName()),
            m_target->DisplayName());
    else
        m_pairModel->SetCaptions(m_source->DisplayName(), m_target->DisplayName());
    m_matchIDs->setVisible(m_edition.ShowMatchIDs);

    RefreshViews();
    // m_started becomes true only when every step above has run; ProcessAll checks it, and
    // Timer1Timer follows from starting m_timer1.
    m_started = true;
    m_timer1->start();
}

void TFormMain::ReadCompany()
{
    if (!m_source->Connected())
        return;
    // A failed read is only logged, and m_company keeps whatever it held before.
    try {
        m_company = m_source->GetSystemSetting(QStringLiteral("Company")).toString();
    } catch (const std::exception& e) {
        AddDebug(nullptr, ExceptionText(e));
    }
}

// Only the plugins that are down are reconnected, and failures are reported just for those.
void TFormMain::Reconnect()
{
    if (BothConnected())
        return;
    const bool sourceWasDown = !m_source->Connected();
    std::vector<TAccount*> tried;
    for (TAccount* plugin : {m_source.get(), m_target.get()})
        if (!plugin->Connected()) {
            ConnectPlugin(*plugin);
            tried.push_back(plugin);
        }
    SayConnectFailures(tried);
    // The company and the system table are refreshed only when the source came back up, since the
    // company is read from the source.
    if (sourceWasDown && m_source->Connected()) {
        ReadCompany();
        // The reports name the company.
        InitSystemTable();
    }
}

bool TFormMain::CreatePlugin(std::unique_ptr<TAccount>& plugin, const QString& name, const QString& instanceName)
{
    // A name the factory does not know gets its own exit code, ecPluginMissing, which tells it
    // apart from a plugin that throws while being created (ecPluginFailed).
    if (!AccountFactory().FindClass(name.trimmed())) {
        const QString text = QStringLiteral("The plugin \"%1\" is not part of this program.").arg(name.trimmed());
        AddDebug(nullptr, text);
        Prompt().MessageDlg(text, mtError, mbOK);
        m_exitCode = ecPluginMissing;
        return false;
    }
    try {
        // instanceName is empty unless the source and target name the same plugin.
        plugin = AccountFactory().CreateAccount(name.trimmed(), m_store, instanceName);
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("Unable to create the plugin \"%1\" : %2").arg(name.trimmed(), ExceptionText(e));
        AddDebug(nullptr, text);
        Prompt().MessageDlg(text, mtError, mbOK);
        m_exitCode = ecPluginFailed;
        return false;
    }
    // Post lines go to the session history and item progress goes to the progress window; both
    // handlers capture this window.
    HookDebug(*plugin);
    plugin->OnPostLog = [this](TAccount* sender, TConduit* conduit, TAccount* source, TAccount* target,
                               const QString& text, const QString& message, bool success, double value) {
        AddPostLog(sender, conduit, source, target, text, message, success, value);
    };
    plugin->OnProgress = [this](TConduit* sender, TConduitAccount side, int total, int position, const QString& msg) {
        ShowItemProgress(sender, side, total, position, msg);
    };
    return true;
}

void TFormMain::HookDebug(TAccount& plugin)
{
    plugin.OnDebug = [this](TBaseClass* sender, const QString& msg) { AddDebug(sender, msg); };
    // Plugins can ask through OnDebugWanted whether the Debug setting is on.
    plugin.OnDebugWanted = [this] { return m_debug->Enabled(); };
}

void TFormMain::ConnectPlugin(TAccount& account)
{
    TAccount* plugin = &account;
    // Any earlier verdict for this plugin is cleared first, so Reconnect starts fresh.
    m_connectErrors.remove(plugin);
    m_notSetUp.remove(plugin);
    // What the plugin says while it connects, kept whatever the Debug setting: the reason it fails.
    QStringList connectLines;
    // The handler captures the local connectLines by reference, so HookDebug must replace it
    // before this method returns.
    plugin->OnDebug = [this, &connectLines](TBaseClass* sender, const QString& msg) {
        connectLines << msg;
        AddDebug(sender, msg);
    };
    // With no OnDebugWanted hook during the connect, the plugin's lines are not held back by the
    // Debug setting.
    plugin->OnDebugWanted = nullptr;
    // Only errors the plugin records after this count are blamed on this connect.
    const int errorsBefore = plugin->Errors().Count();
    try {
        plugin->SetConnected(true);
    } catch (const std::exception& e) {
        // A thrown exception becomes the reason, and it takes precedence over anything
        // ConnectFailureReason would find.
        m_connectErrors.insert(plugin, ExceptionText(e));
        AddDebug(plugin, ExceptionText(e));
    } catch (...) {
    }
    HookDebug(*plugin);
    if (plugin->Connected())
        return;
    // On the defaults of settings nobody saved, the plugin's reason would blame a setting never made.
    if (!plugin->Config().Saved()) {
        m_notSetUp.insert(plugin);
        AddDebug(plugin, NotSetUpText({plugin}, QStringLiteral(" ")));
        return;
    }
    if (!m_connectErrors.contains(plugin)) {
        // An empty reason records nothing, and the messages then just say the plugin is not
        // connected.
        const QString reason = ConnectFailureReason(*plugin, errorsBefore, connectLines);
        if (!reason.isEmpty())
            m_connectErrors.insert(plugin, reason);
    }
}

// The separator goes between the two sentences: a space for stderr and the log, a line break for
// the message box.
QString TFormMain::NotSetUpText(const std::vector<const TAccount*>& plugins, const QString& separator)
{
    QStringList names, files;
    for (const TAccount* plugin : plugins) {
        names << plugin->DisplayName();
        files << QDir::toNativeSeparators(plugin->Config().FilePath());
    }
    const QString joined = names.join(QStringLiteral(" and "));
    // One plugin gives the singular wording. Two plugins "A" and "B" give "A and B are not set up
    // yet", with both file paths joined by " and ".
    if (plugins.size() == 1)
        return QStringLiteral("%1 is not set up yet: its settings have never been saved (%2 does not exist).%3Set it "
                              "up in Tools > Options, on the %1 page.")
            .arg(joined, files.first(), separator);
    return QStringLiteral("%1 are not set up yet: their settings have never been saved (%2 do not exist).%3Set them "
                          "up in Tools > Options, on the %1 pages.")
        .arg(joined, files.join(QStringLiteral(" and ")), separator);
}

void TFormMain::SayConnectFailures(const std::vector<TAccount*>& plugins)
{
    // Under /PROCESS the run ends naming them.
    if (m_switches.Process)
        return;
    std::vector<const TAccount*> notSetUp;
    for (const TAccount* plugin : plugins) {
        // Null and connected plugins are skipped.
        if (!plugin || plugin->Connected())
            continue;
        if (m_notSetUp.contains(plugin)) {
            notSetUp.push_back(plugin);
            continue;
        }
        const QString reason = m_connectErrors.value(plugin);
        SayOnStdErr(plugin->DisplayName() + QStringLiteral(" is not connected")
                    + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
        // Each genuine failure gets its own box with the reason on a second line.
        Prompt().MessageDlg(QStringLiteral("Unable to connect to ") + plugin->DisplayName() + QStringLiteral("! ")
                                + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
                            mtError, mbOK);
    }
    // Once for all of them: they share the cause and the cure.
    if (!notSetUp.empty()) {
        SayOnStdErr(NotSetUpText(notSetUp, QStringLiteral(" ")));
        Prompt().MessageDlg(NotSetUpText(notSetUp, QStringLiteral("\n")), mtInformation, mbOK);
    }
}

void TFormMain::SayOnStdErr(const QString& text)
{
    // Every line is prefixed with the application name so a scheduler's output shows where it came
    // from.
    QTextStream(stderr) << AppName() << ": " << text << Qt::endl;
}

QString TFormMain::ConnectFailureReason(const TAccount& plugin, int errorsBefore, const QStringList& debugLines)
{
    QStringList errors;
    // qMax keeps a negative count from indexing below zero. Errors the plugin recorded take
    // precedence over debug lines and are joined with "; ".
    for (int i = qMax(0, errorsBefore); i < plugin.Errors().Count(); ++i)
        errors << plugin.Errors().Items(i)->GetText();
    if (!errors.isEmpty())
        return errors.join(QStringLiteral("; "));
    // The plugins say why in a debug line and close with a line that only says it failed.
    static const QRegularExpression lead(QStringLiteral("^[\\s\\-*]*(Error\\s*:\\s*)?"));
    // The lines are walked from the newest back, skipping blank lines, the closing "Connection
    // Failed" and "Connecting to ..." lines. The first line left is the reason; if none is left,
    // the result is empty.
    for (qsizetype i = debugLines.size() - 1; i >= 0; --i) {
        QString line = debugLines[i];
        line.remove(lead);
        line = line.trimmed();
        if (line.isEmpty() || line.compare(QLatin1String("Connection Failed"), Qt::CaseInsensitive) == 0
            || line.startsWith(QLatin1String("Connecting to "), Qt::CaseInsensitive))
            continue;
        return line;
    }
    return QString();
}

void TFormMain::LoadSettings()
{
    // Failing to make the file private is only logged; the settings are still read.
    if (!ProtectProgramSettings(ProgramSettingsFileName()))
        AddDebug(nullptr, QStringLiteral("The settings file holds the report password and could not be made private."));
    TIniFile file(ProgramSettingsFileName());
    m_settings = ReadProgramSettings(file);
    m_debug->SetEnabled(m_settings.DebugEnabled);
    if (TCrashReporter* reporter = TCrashReporter::Instance())
        reporter->SetFrozenCheck(m_settings.FrozenCheckMilliseconds());
    ReadConduitSelection(file, m_conduitSelection);
    // The Sync and Debug tabs are shown only when the Debug setting is on.
    m_pages->setTabVisible(m_pages->indexOf(m_tsSync), m_settings.DebugEnabled);
    m_pages->setTabVisible(m_pages->indexOf(m_tsDebug), m_settings.DebugEnabled);
}

bool TFormMain::ConduitApplies(TAccount* a, TAccount* b, TConduitItemClass itemClass)
{
    // a must be able to read the class, and b must be able to create, update or delete at least
    // one of its items.
    return (a->Capabilities(itemClass) & opRead) && (b->Capabilities(itemClass) & (opNew | opUpdate | opDelete));
}

void TFormMain::BuildConduits()
{
    // The grid and the side bar refer to the conduits being freed.
    m_sideBar->clear();
    m_pairModel->Clear();
    m_status->clear();
    m_conduits.clear();
    // The reload times and activity head refer to these conduits, so they are reset along with
    // them.
    m_reloadTime.clear();
    m_activityHead.clear();
    m_scriptHeld.clear();
    SetReadyEmptyText(QStringLiteral("Nothing loaded yet: File > Reload Data scans both plugins for new and changed "
                                     "records."));
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass itemClass = factory.GetClass(i)->ItemClass();
        // A conduit is built if the class can flow in either direction. It is still always created
        // with the source first and the target second.
        if (!ConduitApplies(m_source.get(), m_target.get(), itemClass)
            && !ConduitApplies(m_target.get(), m_source.get(), itemClass))
            continue;
        const QString name = factory.GetName(i);
        AddDebug(nullptr, Format(QStringLiteral("Adding Conduit %4.4d : %s"), {factory.GetPriority(i), name}));
        std::unique_ptr<TConduit> conduit = factory.CreateConduit(name, m_source.get(), m_target.get());
        conduit->OnLog = [this](TBaseClass* sender, const QString& msg) { AddDebug(sender, msg); };
        conduit->OnProgress = [this](TConduit* sender, TConduitAccount side, int total, int position,
                                     const QString& msg) { ShowItemProgress(sender, side, total, position, msg); };
        m_conduits.push_back(std::move(conduit));
    }
}

void TFormMain::LoadScriptLibrary()
{
    // The plugins are detached first, so a missing, unreadable or broken library leaves them
    // running without a script.
    m_source->SetScript(nullptr);
    m_target->SetScript(nullptr);
    // The script object is reused: it is cleared, then given the functions of both plugins again.
    if (!m_script)
        m_script = std::make_unique<TScript>();
    m_script->Clear();
    m_source->AddScriptFunctions(m_script.get());
    m_target->AddScriptFunctions(m_script.get());

    m_scriptError.clear();
    const QString fileName = ScriptLibraryFileName();
    // A missing library is not an error. m_scriptError stays empty and no command is refused.
    if (!QFileInfo::exists(fileName))
        return;
    AddDebug(nullptr, QStringLiteral("Loading Script Library ..."));
    const QString library = QStringLiteral("The script library ") + QDir::toNativeSeparators(fileName);
    TXmlDocument xml;
    try {
        LoadScriptLibraryFile(xml, fileName);
    } catch (const std::exception& e) {
        AddDebug(nullptr, QStringLiteral(" - ") + ExceptionText(e));
        // An unreadable file sets m_scriptError just as a compile error does.
        SayScriptError(library + QStringLiteral(" cannot be read: ") + ExceptionText(e));
        return;
    }
    // The lines keep track of which routine each came from, which LocateScriptError uses to map
    // the error position back to a routine.
    const TLibraryLines lines = BuildLibraryLines(xml.Root(), m_settings.ScriptLanguage);
    m_script->Lines() = lines.Lines;

    // Only a library that compiles is handed to the plugins.
    if (m_script->Compile()) {
        m_source->SetScript(m_script.get());
        m_target->SetScript(m_script.get());
        AddDebug(nullptr, QStringLiteral("- No Errors found."));
        return;
    }
    const TScriptErrorPlace place = LocateScriptError(lines, m_script->ErrorPos());
    // A library written in another language fails on that language's syntax: the message says
    // which language it was read as and where that is set.
    const QString language = ScriptLanguageNote(m_settings.ScriptLanguage);
    // An error inside a routine is named by routine, line and column. The log uses place.Line,
    // while the box uses place.EditorLine.
    if (place.InElement) {
        AddDebug(nullptr,
                 QStringLiteral(" - ")
                     + Format(QStringLiteral("%s in \"%s\" at %d:%s"),
                              {m_script->ErrorMsg(), place.Element, place.Line, place.Column}));
        SayScriptError(library
                       + QStringLiteral(" does not compile: routine \"%1\", line %2, column %3: %4. %5")
                             .arg(place.Element)
                             .arg(place.EditorLine)
                             .arg(place.Column, m_script->ErrorMsg(), language));
    } else {
        AddDebug(nullptr, QStringLiteral(" - ") + m_script->ErrorMsg() + QStringLiteral(" at ") + m_script->ErrorPos());
        SayScriptError(library
                       + QStringLiteral(" does not compile: %1 at %2. %3")
                             .arg(m_script->ErrorMsg(), m_script->ErrorPos(), language));
    }
}

QString TFormMain::ScriptLanguageNote(int language)
{
    // qBound keeps the index inside LanguageNames, so 7 reads as 3 and -2 as 0.
    const QString name = QLatin1String(LanguageNames[qBound(0, language, 3)]);
    const QString fileName = ProgramSettingsFileName();
    const QString file = QDir::toNativeSeparators(fileName);
    // The ini value is -1 when the key is absent. Only an explicit match with the language
    // compiled says the setting chose it; otherwise the note lists all four choices, such as "0
    // name, 1 name, ...".
    const int set = TIniFile(fileName).ReadInteger(QStringLiteral("Scripts"), QStringLiteral("Language"), -1);
    if (set == language)
        return QStringLiteral("It was compiled as %1, the language [Scripts] Language sets in %2").arg(name, file);
    QStringList choices;
    for (int i = 0; i < 4; ++i)
        choices << QString::number(i) + QLatin1Char(' ') + QLatin1String(LanguageNames[i]);
    return QStringLiteral("It was compiled as %1, the language used while [Scripts] Language in %2 does not set "
                          "one (%3)")
        .arg(name, file, choices.join(QStringLiteral(", ")));
}

void TFormMain::SayScriptError(const QString& text)
{
    // Recording the text is what turns off Reload, Post, Start Timer and the processing cycle
    // until a later load clears it.
    m_scriptError = text;
    // Under /PROCESS the run ends with it; a person is told at once.
    if (!m_switches.Process)
        Prompt().MessageDlg(text, mtError, mbOK);
}

void TFormMain::UpdateCaption()
{
    const int major = TW_VERSION_MAJOR, minor = TW_VERSION_MINOR, release = TW_VERSION_RELEASE,
              build = TW_VERSION_BUILD;
    const QString title = QApplication::applicationName().trimmed();
    // A non-empty application name titles the window; otherwise the title names the two plugins.
    if (!title.isEmpty())
        setWindowTitle(
            Format(QStringLiteral("Corvane %s v%d.%1.1d%1.1d (Build %d)"), {title, major, minor, release, build}));
    else
        setWindowTitle(Format(QStringLiteral("Corvane %s - %s Link v%d.%1.1d%1.1d (Build %d)"),
                              {m_source->DisplayName(), m_target->DisplayName(), major, minor, release, build}));
}

void TFormMain::AddDebug(const TBaseClass* sender, const QString& msg)
{
    m_debug->Add(sender, msg);
}

void TFormMain::AddPostLog(TAccount*, TConduit* conduit, TAccount* source, TAccount* target, const QString& text,
                           const QString& message, bool success, double value)
{
    // Without a store there is no history and the line is dropped. Null sender pointers become
    // empty names.
    if (!m_history)
        return;
    m_history->AddPostLog(conduit ? conduit->DisplayName() : QString(), source ? source->DisplayName() : QString(),
                          target ? target->DisplayName() : QString(), text, message, success, value);
}

void TFormMain::ShowItemProgress(TConduit* sender, TConduitAccount side, int total, int position, const QString& msg)
{
    // Progress arrives only while ProcessAll's progress window exists; at other times it is
    // ignored.
    TFormProgress* progress = TFormProgress::Instance();
    if (!progress)
        return;
    TAccount* account = sender ? sender->Account(side) : nullptr;
    progress->SetCurrent(total, position, msg, account ? account->DisplayName() : QString());
}

bool TFormMain::ProcessAll()
{
    // The cycle returns false when start-up did not finish, a plugin is down, the scripts are
    // broken, or another command is running.
    if (!m_started || !BothConnected())
        return false;
    if (!m_scriptError.isEmpty()) {
        // Unattended, nobody would notice the records the scripts are there to hold back.
        AddDebug(nullptr, m_scriptError + QStringLiteral("; the processing cycle was not run"));
        return false;
    }
    if (!BeginBusy(bsCycle, QStringLiteral("The processing cycle")))
        return false;
    // Per-cycle state is reset, so outcomes, report failure and held records describe this cycle
    // only.
    m_reportFailed = false;
    m_history->ResetSession();
    m_cycle.Clear();
    m_scriptHeld.clear();
    auto progress = std::make_unique<TFormProgress>(this);
    progress->show();
    // The events are processed so the progress window paints before the first conduit blocks.
    QApplication::processEvents();
    const int count = int(m_conduits.size());
    for (int i = 0; i < count; ++i) {
        TConduit* conduit = m_conduits[size_t(i)].get();
        progress->SetOverall(count, i + 1, conduit->DisplayName());
        // A conduit runs only when its selection value is exactly "1"; a conduit missing from the
        // selection is skipped.
        if (ValueOf(m_conduitSelection, conduit->DisplayName()) != QLatin1String("1"))
            continue;
        // The pairs on show are about to be replaced.
        if (conduit == ShownConduit()) {
            m_pairModel->Clear();
            m_status->clear();
        }
        ShowActivity(QStringLiteral("Processing cycle: %1 ...").arg(conduit->DisplayName()));
        try {
            progress->SetPhase(0, 3);
            conduit->Load();
            NoteScriptHeld(*conduit);
            // Load is recorded before Post, so a post that throws still leaves the loaded counts
            // in the outcome.
            m_cycle.Loaded(*conduit);
            progress->SetPhase(2, 3);
            conduit->Post();
            m_cycle.Finished(*conduit);
        } catch (const std::exception& e) {
            // One conduit that fails leaves the others to run.
            m_cycle.Finished(*conduit, ExceptionText(e));
        }
        // The last outcome is the one just recorded for this conduit, and its lines also go to the
        // conduit's own log.
        for (const QString& line : TCycleReport::LogLines(m_cycle.Outcomes().back()))
            conduit->Log(line);
    }
    AddDebug(nullptr, QStringLiteral("Processing cycle ended : ") + m_cycle.Totals());
    ShowActivity(QStringLiteral("Processing cycle ended at %1: %2")
                     .arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), m_cycle.Totals()));
    // The progress window is closed before EndBusy, which may run a close that was put off during
    // the cycle.
    progress->Finish();
    progress->close();
    progress.reset();
    EndBusy();
    RefreshViews();
    // Clicking the current side bar entry again refills the grid that was emptied above.
    if (QListWidgetItem* item = m_sideBar->currentItem())
        SideBarItemClick(item);
    ShowTickHint();
    ShowNewestSession();
    if (m_settings.ReportAutomated)
        m_reportFailed = !MailSessionReport();
    return true;
}

// ---- busy state ------------------------------------------------------------------------------------

bool TFormMain::BeginBusy(TBusyState state, const QString& command)
{
    // Refused only logs; it shows no box to the user.
    if (Refused(command))
        return false;
    m_busy = state;
    UpdateCommands();
    return true;
}

void TFormMain::EndBusy()
{
    m_busy = bsIdle;
    UpdateCommands();
    if (m_closePending) {
        m_closePending = false;
        // The close is queued so it runs from the event loop after the current command has fully
        // returned, not inside it.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TFormMain::UpdateCommands()
{
    // Reload, Post and Start Timer need both plugins connected and no command running; the script
    // error is checked when these commands run.
    const bool ready = BothConnected() && !Busy();
    for (QAction* a : {m_reloadData, m_postData, m_startTimer})
        a->setEnabled(ready);
    m_postButton->setEnabled(ready);
    // Options also needs its hook to be assigned.
    m_options->setEnabled(!Busy() && static_cast<bool>(OnOptions));
    // The pairs must stay as they are while the conduits work on them.
    m_sideBar->setEnabled(!Busy());
    m_syncGrid->setEnabled(!Busy());
}

void TFormMain::ShowError(const QString& context, const std::exception& e)
{
    const QString text = context.isEmpty() ? ExceptionText(e) : context + QStringLiteral(" : ") + ExceptionText(e);
    AddDebug(nullptr, text);
    Prompt().MessageDlg(text, mtError, mbOK);
}

int TFormMain::RunDialog(QDialog& dialog)
{
    // When the ExecDialog hook is set, it runs the dialog in place of exec and its result is
    // returned.
    return ExecDialog ? ExecDialog(dialog) : dialog.exec();
}

bool TFormMain::Refused(const QString& command)
{
    if (!Busy())
        return false;
    AddDebug(nullptr, command + QStringLiteral(" was refused: another reload, post or cycle is running."));
    return true;
}

void TFormMain::StartTimer1Click()
{
    // The checks run in order: connected, hook, busy, then scripts, so the script box appears only
    // when everything else allows the start.
    if (!BothConnected() || !OnStartTimer || Refused(QStringLiteral("Start Timer"))
        || RefusedByScripts(QStringLiteral("Start Timer")))
        return;
    try {
        OnStartTimer();
    } catch (const std::exception& e) {
        ShowError(QString(), e);
    }
}

void TFormMain::OptionsClick()
{
    if (!OnOptions || Refused(QStringLiteral("Options")))
        return;
    try {
        OnOptions();
    } catch (const std::exception& e) {
        ShowError(QString(), e);
    }
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // This runs only on the first show.
    if (m_shown)
        return;
    m_shown = true;
    // The command hooks are assigned by now.
    UpdateCommands();
    if (!m_switches.Process) {
        m_pages->setCurrentWidget(m_tsQueues);
        return;
    }
    // It is queued so the window is on screen before the unattended cycle takes over the event
    // loop.
    QTimer::singleShot(0, this, &TFormMain::RunProcessMode);
}

void TFormMain::RunProcessMode()
{
    bool ran = false;
    {
        // Nobody reads the Debug Messages grid while an unattended cycle runs: it takes the lines after.
        DetachDebugLines();
        // The guard reattaches the lines even if ProcessAll throws.
        const auto reattach = qScopeGuard([this] {
            AttachDebugLines();
            AutoSizeDebugGrid();
        });
        // ran is false for every reason ProcessAll can refuse, not only a lost connection.
        ran = BothConnected() && ProcessAll();
    }
    if (!ran) {
        m_exitCode = ecNotConnected;
        m_exitMessage = NotConnectedText();
        AddDebug(nullptr, m_exitMessage);
    } else if (m_cycle.HasFailures()) {
        // Failed records outrank a failed mail: they need someone to act on the data.
        m_exitCode = ecPostsFailed;
        m_exitMessage = m_cycle.FailureText();
        if (m_reportFailed)
            m_exitMessage += QStringLiteral("; the session report could not be mailed either");
        m_exitDetails = CycleFailureDetails();
    } else if (m_reportFailed) {
        m_exitCode = ecMailFailed;
        m_exitDetails = CycleFailureDetails();
    } else {
        m_exitCode = ecOK;
    }
    close();
}

QStringList TFormMain::CycleFailureDetails()
{
    QStringList records;
    for (const TConduitOutcome& outcome : m_cycle.Outcomes())
        for (const QString& record : outcome.FailedRecords)
            records << outcome.Conduit + QStringLiteral(" : Failed to post ") + record;
    // At most ListedFailures records are listed. If the cap were 20 and 25 records failed, 20
    // lines would be followed by "... and 5 more failed records".
    QStringList lines = records.mid(0, ListedFailures);
    if (records.size() > ListedFailures)
        lines << QStringLiteral("... and %1 more failed records, not listed here").arg(records.size() - ListedFailures);
    // Where the rest is: a scheduled run has nobody to ask.
    if (m_history && m_history->SessionID() >= 0) {
        const int id = m_history->SessionID();
        QString name;
        try {
            QSqlQuery sessions = SessionsQuery(m_store);
            // Every session row is scanned and the last row with this ID gives the name. If the
            // query throws, the line is still written, just without a name.
            while (sessions.next())
                if (sessions.value(0).toInt() == id)
                    name = sessions.value(1).toString();
        } catch (const std::exception& e) {
            AddDebug(nullptr, ExceptionText(e));
        }
        QString command = QDir::toNativeSeparators(AppDir() + AppName());
        // A profile name of "." adds no /PROFILE switch to the command shown.
        if (ProfileName() != QLatin1String("."))
            command += QStringLiteral(" /PROFILE=") + ProfileName();
        lines << QStringLiteral("Session history: session %1%2 on the Session History page of %3 (kept in %4)")
                     .arg(QString::number(id), name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name), command,
                          QDir::toNativeSeparators(m_store->FileName()));
    }
    // The log file is named only when something was actually written to it.
    if (m_debug->FileWritten())
        lines << QStringLiteral("Log file: %1").arg(QDir::toNativeSeparators(m_debug->FileName()));
    return lines;
}

namespace {
// A view given another model keeps the selection models made for the old one, its headers' too,
// each still told of every row the old model adds.
void DropStaleSelections(QAbstractItemView* view)
{
    const QItemSelectionModel* current = view->selectionModel();
    // The view's current selection model is kept; every other one among its children is deleted.
    for (QItemSelectionModel* selection : view->findChildren<QItemSelectionModel*>())
        if (selection != current)
            delete selection;
}
} // namespace

void TFormMain::DetachDebugLines()
{
    // With no model, the debug grid does no work for each line added during the cycle.
    m_gridDebug->setModel(nullptr);
    DropStaleSelections(m_gridDebug);
}

void TFormMain::AttachDebugLines()
{
    m_gridDebug->setModel(m_debug);
    DropStaleSelections(m_gridDebug);
    // The column width is set after the model, which replaces the columns.
    m_gridDebug->setColumnWidth(0, 135);
}

namespace {

// Text as a sentence: a full stop added unless it ends in one.
QString Sentence(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "Login refused" becomes "Login refused.", while "Done!" and an empty text come back
    // unchanged apart from trimming.
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!'))
        || trimmed.endsWith(QLatin1Char('?')))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

} // namespace

QString TFormMain::BlockedText() const
{
    QStringList paragraphs, down;
    // Each down plugin gets its own paragraph: the not-set-up text, or its recorded reason as a
    // sentence.
    for (const TAccount* plugin : {m_source.get(), m_target.get()}) {
        if (!plugin || plugin->Connected())
            continue;
        down << plugin->DisplayName();
        if (m_notSetUp.contains(plugin)) {
            paragraphs << QStringLiteral(
                              "%1 is not set up yet: its settings have never been saved (%2 does not exist).")
                              .arg(plugin->DisplayName(), QDir::toNativeSeparators(plugin->Config().FilePath()));
            continue;
        }
        // The plugin's own words, as it gave them.
        const QString why = m_connectErrors.value(plugin).trimmed();
        paragraphs << plugin->DisplayName() + QStringLiteral(" is not connected")
                + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + Sentence(why));
    }
    // The closing line names the one down plugin, as "X's settings", or says "Their settings" when
    // both are down.
    if (!down.isEmpty())
        paragraphs << QStringLiteral("Reload Data, Post Data and Start Timer stay off until both plugins are "
                                     "connected. %1 settings are in Tools > Options.")
                          .arg(down.size() == 1 ? down.first() + QStringLiteral("'s") : QStringLiteral("Their"));
    if (!m_scriptError.isEmpty())
        paragraphs << Sentence(m_scriptError)
                   << QStringLiteral("Scripts are off, so Reload Data, Post Data and Start Timer refuse to run: "
                                     "without the scripts they would list and post what the scripts are there to "
                                     "hold back. Mend the library in Tools > Script Editor; it is compiled again "
                                     "when the editor closes.");
    // An empty result means nothing blocks the commands, and ShowReadiness then shows the ready
    // text.
    return paragraphs.join(QStringLiteral("\n\n"));
}

bool TFormMain::RefusedByScripts(const QString& command)
{
    // Unlike Refused, this also shows a box, because the cure lies outside the window.
    if (m_scriptError.isEmpty())
        return false;
    AddDebug(nullptr, command + QStringLiteral(" was refused: the script library does not compile."));
    Prompt().MessageDlg(Sentence(m_scriptError) + QStringLiteral("\n\n") + command
                            + QStringLiteral(" is refused while the script library does not compile: without the "
                                             "scripts it would list and post what they are there to hold back. "
                                             "Mend the library in Tools > Script Editor."),
                        mtError, mbOK);
    return true;
}

void TFormMain::ShowReadiness()
{
    const QString blocked = BlockedText();
    // The grid's empty text carries the full explanation, and the activity line below gets a short
    // one.
    m_syncGrid->SetEmptyText(blocked.isEmpty() ? m_readyEmptyText : blocked);
    if (!blocked.isEmpty()) {
        QStringList parts;
        QStringList down, notSetUp;
        for (const TAccount* plugin : {m_source.get(), m_target.get()})
            if (plugin && !plugin->Connected())
                (m_notSetUp.contains(plugin) ? notSetUp : down) << plugin->DisplayName();
        if (!notSetUp.isEmpty())
            parts << QStringLiteral("Not set up yet: %1.").arg(notSetUp.join(QStringLiteral(" and ")));
        if (!down.isEmpty())
            parts << QStringLiteral("Not connected: %1.").arg(down.join(QStringLiteral(" and ")));
        if (!down.isEmpty() || !notSetUp.isEmpty())
            parts << QStringLiteral("Reload Data, Post Data and Start Timer are off; the settings are in Tools > "
                                    "Options.");
        if (!m_scriptError.isEmpty())
            parts << QStringLiteral("Scripts are off: the script library does not compile. Reload Data, Post Data "
                                    "and Start Timer refuse until it is mended in Tools > Script Editor.");
        ShowActivity(parts.join(QLatin1Char(' ')));
    } else if (m_reloadTime.isEmpty()) {
        ShowActivity(QString());
    } else {
        // After a reload, the head saved by ShowActivityWithTicks is drawn again with fresh ticks.
        ShowActivityWithTicks(m_activityHead);
    }
    ShowTickHint();
}

void TFormMain::ShowActivityWithTicks(const QString& head)
{
    const QString ticks = TicksText();
    // With both parts present, the head becomes a sentence followed by the ticks; if either part
    // is empty, the other is shown alone.
    ShowActivity(head.isEmpty() ? ticks : ticks.isEmpty() ? head : Sentence(head) + QLatin1Char(' ') + ticks);
    // The head is kept so ShowReadiness can redraw it later.
    m_activityHead = head;
    m_activityTicks = true;
}

QString TFormMain::NotConnectedText() const
{
    QStringList parts;
    for (const TAccount* plugin : {m_source.get(), m_target.get()}) {
        if (!plugin || plugin->Connected())
            continue;
        if (m_notSetUp.contains(plugin)) {
            parts << QStringLiteral("%1 is not set up yet (its settings have never been saved: %2 does not exist; set "
                                    "it up in the window, Tools > Options, on the %1 page)")
                         .arg(plugin->DisplayName(), QDir::toNativeSeparators(plugin->Config().FilePath()));
            continue;
        }
        const QString why = m_connectErrors.value(plugin);
        parts << plugin->DisplayName() + QStringLiteral(" is not connected")
                + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    // When neither plugin is down, the fallback text is used instead.
    if (parts.isEmpty())
        parts << QStringLiteral("the plugins are not connected");
    return parts.join(QStringLiteral("; ")) + QStringLiteral("; no cycle was run");
}

void TFormMain::Timer1Timer()
{
    // Stopping the timer first makes it fire once.
    m_timer1->stop();
    // A /PROCESS run lets messages through while it works; it neither maximises nor starts anything.
    if (m_switches.Process)
        return;
    showMaximized();
    QApplication::processEvents();
    // AutoDoc asks before generating and never starts the countdown.
    if (m_switches.AutoDoc) {
        if (OnGenerateDocumentation
            && Prompt().MessageDlg(QStringLiteral("Generate Documentation?"), mtConfirmation, mbYes | mbNo) == mrYes)
            OnGenerateDocumentation();
    } else if (m_settings.TimerEnabled && BothConnected() && !Busy() && OnStartTimer) {
        // The start-up has shown the library's error in a box already.
        if (!m_scriptError.isEmpty()) {
            AddDebug(nullptr, QStringLiteral("The countdown was not started: the script library does not compile."));
            ShowActivity(QStringLiteral("The countdown was not started: the script library does not compile. Mend "
                                        "it in Tools > Script Editor, then choose File > Start Timer."));
            return;
        }
        OnStartTimer();
    }
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Whenever the main window becomes active, the progress window is raised so it stays in front
    // of it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (TFormProgress* progress = TFormProgress::Instance())
            progress->raise();
    }
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The conduits cannot be freed under a running reload or post: close when it ends.
    if (Busy()) {
        // EndBusy sees m_closePending and closes once the command ends.
        m_closePending = true;
        event->ignore();
        return;
    }
    ReleasePlugins();
    event->accept();
}

void TFormMain::ReleasePlugins()
{
    // The grid and the side bar refer to the conduits being freed.
    m_sideBar->clear();
    m_pairModel->Clear();
    // Conduits are freed before the plugins they were created with.
    m_conduits.clear();
    for (std::unique_ptr<TAccount>* plugin : {&m_source, &m_target}) {
        if (!*plugin)
            continue;
        try {
            (*plugin)->SetConnected(false);
        } catch (const std::exception& e) {
            AddDebug(plugin->get(), ExceptionText(e));
        }
        (*plugin)->OnDebug = nullptr;
        (*plugin)->OnDebugWanted = nullptr;
        (*plugin)->OnPostLog = nullptr;
        (*plugin)->OnProgress = nullptr;
        plugin->reset();
    }
}
