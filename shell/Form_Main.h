#pragma once
// The main window: creating it performs the program's start-up (switches, local store, settings,
// both plugins, the conduit list, the script library); it owns the plugins and the conduits.
// Its code is split by topic: Form_Main.cpp (start-up, events, the unattended cycle, the busy
// state), Form_Main_Window.cpp (menus and pages), Form_Main_Queues.cpp (reload, pair grid, post),
// Form_Main_Views.cpp (sync table, debug and history pages, column widths) and Form_Main_Reports.cpp
// (the countdown loop, the mailed session report, printing).
#include "Acct_Base.h"
#include "CommandLine.h"
#include "CycleReport.h"
#include "DebugLog.h"
#include "ProgramSettings.h"
#include "SessionHistory.h"
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;
class TNoticeLine;
class TPairFooter;
class TPairGrid;
class TPairModel;
class TSyncTableModel;

// Which plugins the program links and how it shows them; fixed when the program is built.
struct TEdition {
    QString SourcePluginName = QStringLiteral("Vardun");
    QString TargetPluginName = QStringLiteral("MYOB");
    bool OneWayDisplay = false;
    bool ShowMatchIDs = true;
};

// Exit codes of the program (README.md lists them; ExitCodeText says each in words).
enum TExitCode {
    ecOK = 0, // for /PROCESS: every selected record was posted
    ecStoreNotOpen = 1, // the local store could not be opened
    ecNotConnected = 2, // a /PROCESS run with a plugin that is not connected
    ecPluginMissing = 3, // a plugin of the edition is not part of this program
    ecPluginFailed = 4, // a plugin could not be created (its settings could not be read ...)
    ecPostsFailed = 5, // a record failed to post, or a conduit stopped on an error
    ecMailFailed = 6, // the session report could not be mailed
    ecBadCommandLine = 7, // an argument the program does not take, a refused /PROFILE= name or two
    // different ones, or under /PROCESS a profile without settings
    ecScriptsBroken = 8, // a /PROCESS run whose script library does not compile
    ecOutOfResources = 9, // the system refused the run memory, a thread or an open file
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // The command line as ReadCommandLine took it; the window reads only its switches.
    TFormMain(const TEdition& edition, const TCommandLine& commandLine, QWidget* parent = nullptr);
    ~TFormMain() override;

    // False when the start-up ended early; ExitCode tells why.
    bool Started() const { return m_started; }
    int ExitCode() const { return m_exitCode; }
    // Why the run ended with ExitCode, in words; empty when ExitCodeText says enough.
    const QString& ExitMessage() const { return m_exitMessage; }
    // For standard error, before the exit line of a cycle that failed: the first failed records
    // with their reasons, how many more, and where the session history and the log file are.
    const QStringList& ExitDetails() const { return m_exitDetails; }
    // How many failed records ExitDetails names one by one.
    static constexpr int ListedFailures = 10;
    // What the last unattended cycle did with each conduit it ran.
    const TCycleReport& LastCycle() const { return m_cycle; }

    const TEdition& Edition() const { return m_edition; }
    const TCommandLine& Switches() const { return m_switches; }
    bool ProcessMode() const { return m_switches.Process; }
    TAcctData* LocalStore() const { return m_store; }
    TAccount* Source() const { return m_source.get(); }
    TAccount* Target() const { return m_target.get(); }
    bool BothConnected() const;
    const std::vector<std::unique_ptr<TConduit>>& Conduits() const { return m_conduits; }
    TScript* Script() const { return m_script.get(); }
    const TProgramSettings& Settings() const { return m_settings; }
    const QStringList& ConduitSelection() const { return m_conduitSelection; }
    const QString& Company() const { return m_company; }
    TDebugLog& DebugLog() { return *m_debug; }
    TSessionHistory& History() { return *m_history; }

    // Handlers of the framework's events.
    void AddDebug(const TBaseClass* sender, const QString& msg);
    void AddPostLog(TAccount* sender, TConduit* conduit, TAccount* source, TAccount* target, const QString& text,
                    const QString& message, bool success, double value);
    void ShowItemProgress(TConduit* sender, TConduitAccount side, int total, int position, const QString& msg);

    // True when A reads the record kind and B creates, updates or deletes it.
    static bool ConduitApplies(TAccount* a, TAccount* b, TConduitItemClass itemClass);
    void LoadSettings();
    void BuildConduits();
    // A library that does not compile (or cannot be read) leaves the plugins without a script; the
    // window says why in a box.
    void LoadScriptLibrary();
    // Why the script library last loaded is not in use: the file, the routine, its line and column,
    // the engine's message and the language it was compiled as; empty when it compiled or there is none.
    const QString& ScriptLibraryError() const { return m_scriptError; }
    // What keeps Reload Data, Post Data and Start Timer from running, for a person: each plugin
    // that is not connected and why, and a script library that does not compile, with where each
    // is mended; empty when nothing does.
    QString BlockedText() const;
    // The records the LoadItem script event held back or failed when the conduits were last
    // loaded, by kind; empty when it took every record.
    QString ScriptHeldText() const;
    void UpdateCaption();
    // One unattended cycle: load and post every selected conduit. False when it could not run.
    bool ProcessAll();

    // A reload, a post or an unattended cycle is running: Reload, Post, Start Timer and Options are
    // disabled, and their handlers refuse to start, since one inside another could lose pairs.
    bool Busy() const { return m_busy != bsIdle; }
    // Enables the commands by the connection of both plugins and the busy state.
    void UpdateCommands();

    // ---- "Transaction Queues": reload, pair grid and posting ----
    void ReloadData1Click();
    // Shows the pairs of the item's conduit (nullptr: the grid empties).
    void SideBarItemClick(QListWidgetItem* item);
    void PostData1Click();
    // Any pmSync entry: its data holds the user action.
    void MarkAsUpdated1Click(QAction* sender);
    void SyncGridSelectedHeaderClick();
    // Right button only: opens pmView on a data cell whose record has text, pmSync on the user
    // action. True when a menu opened.
    bool SyncGridCellClick(const QModelIndex& index, Qt::MouseButton button, const QPoint& globalPos);
    void pmSyncPopup();
    void ViewXMLData1Click();
    void StartTimer1Click();
    void OptionsClick();
    // Column widths of the pair, sync-table, session-log and debug grids follow their widths.
    void AutoSizeColumns();
    // The conduit whose pairs the grid shows; nullptr when none.
    TConduit* ShownConduit() const;
    // What the program is doing or has just done, in the status bar (menu hints cover it while shown).
    void ShowActivity(const QString& text);
    QString ActivityText() const;
    // The line above the pair grid: how many records are listed and how many ticked, and what
    // blocks the commands or what the scripts held back. Its place and height never change.
    TNoticeLine* QueueHint() const { return m_queueHint; }
    TNoticeLine* ActivityLine() const { return m_activity; }

    // ---- Tools and Help (Form_Main_Tools.cpp) ----
    // The record data view: assigned to OnViewData when the window is built.
    void ShowRecordData(TConduit* conduit, int pairIndex, TConduitAccount side);
    void MatchIDs1Click();
    // The editor, then the script library compiled again from its file.
    void ScriptEditor1Click();
    void ReleaseNotes1Click();
    void About1Click();
    // "Options": the configuration dialog; after OK a restart when a plugin needs one (the window
    // closes), else the program settings read again and the conduits rebuilt.
    void ShowConfiguration();
    // What the window told of each plugin that is not connected, for its page of the dialog.
    void TellWhyNotConnected(class TFormConfig& dialog) const;

    // ---- Help and the screen documentation (Form_Main_Help.cpp) ----
    // "<program folder>docs/".
    static QString DocsFolder();
    void HelpTopics1Click();
    // Pictures and hints of the main window and the dialogs, written as pages into DocsFolder.
    void GenerateDocumentation();

    // ---- Crash reports (Form_Main_Crash.cpp) ----
    // The settings files a crash report shows, in its order: source plugin, target plugin, program.
    QStringList CrashReportFiles() const;

    // The history export of the selected session under the selected filter.
    bool ExportHistory(const QString& fileName);
    bool ExportDebug(const QString& fileName);
    void SetLogFilter(TLogFilter filter);
    TLogFilter LogFilter() const { return m_logFilter; }
    // A column filter of the log grid (an empty value removes it); exports and prints follow it.
    void SetLogColumnFilter(const QString& column, const QString& value);
    void ClearLogColumnFilters();
    const TLogColumnFilters& LogColumnFilters() const { return m_logColumns; }
    // The drop-down of a log grid column: "(All)" and the values its rows hold; nullptr for a
    // column without a filter.
    QMenu* LogColumnMenu(int section);
    QLabel* LogFilterLine() const { return m_logFilterLine; }
    // The session shown on the history page (the newest after a refresh); -1 when none.
    qint64 SelectedSession() const;
    QString SelectedSessionName() const;
    void RefreshViews();
    // Selects the newest session on the history page.
    void ShowNewestSession();

    // ---- The countdown loop, the mailed session report and printing (Form_Main_Reports.cpp) ----
    // "Start Timer": countdown dialogs, each ended by time or "Process Now" running one cycle,
    // until "Cancel Timer".
    void RunCountdown();
    // The time the countdown dialogs go by; Now() when unset.
    std::function<TDateTime()> Clock;
    // Exports the session report of the cycle just run and mails it. False, with a debug line,
    // when it could not be sent; true when sent or when the cycle posted nothing to report.
    bool MailSessionReport();
    // The last cycle's report was due and could not be mailed.
    bool ReportMailFailed() const { return m_reportFailed; }
    void btnSessionLogToPrinterClick(); // "Print History"
    void sbDebugPrintClick(); // "Print Log"
    // The one-row table "System" of the reports: LinkName, IDTag, ReportType.
    TMemData& SystemTable() { return m_memSystem; }
    QPushButton* PrintHistoryButton() const { return m_printHistory; }
    QPushButton* PrintLogButton() const { return m_printLog; }

    // Commands whose dialogs come with their own units; unset until then.
    std::function<void()> OnStartTimer;
    std::function<void()> OnGenerateDocumentation;
    std::function<void()> OnOptions;
    // The record data view of pair PairIndex of Conduit, on that side ("View / Edit Data").
    std::function<void(TConduit* conduit, int pairIndex, TConduitAccount side)> OnViewData;
    // Runs a modal dialog and returns its result; QDialog::exec() when unset. Tests answer here.
    std::function<int(QDialog& dialog)> ExecDialog;

    QAction* ReloadDataAction() const { return m_reloadData; }
    QAction* PostDataAction() const { return m_postData; }
    QAction* StartTimerAction() const { return m_startTimer; }
    QPushButton* PostDataButton() const { return m_postButton; }
    QAction* MatchIDsAction() const { return m_matchIDs; }
    QAction* ScriptEditorAction() const { return m_scriptEditor; }
    QAction* ReleaseNotesAction() const { return m_releaseNotes; }
    QAction* AboutAction() const { return m_about; }
    QAction* HelpTopicsAction() const { return m_helpTopics; }
    QAction* OptionsAction() const { return m_options; }
    QTabWidget* Pages() const { return m_pages; }
    QListWidget* SideBar() const { return m_sideBar; }
    TPairGrid* SyncGrid() const { return m_syncGrid; }
    TPairModel* PairModel() const { return m_pairModel; }
    TPairFooter* Footer() const { return m_footer; }
    QPlainTextEdit* StatusMemo() const { return m_status; }
    QMenu* SyncMenu() const { return m_pmSync; }
    QMenu* ViewMenu() const { return m_pmView; }
    QTreeView* SyncTableGrid() const { return m_gridSyncView; }
    QTableView* SessionGrid() const { return m_gridSessionView; }
    QTableView* LogGrid() const { return m_gridLogView; }
    QTableView* DebugGrid() const { return m_gridDebug; }

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TBusyState { bsIdle, bsReload, bsPost, bsCycle };

    void FormCreate();
    // Title, unattended mode and additions of the crash reporter, when the program has one.
    void ConfigureCrashReports();
    void ReleaseCrashReports();
    bool CreatePlugin(std::unique_ptr<TAccount>& plugin, const QString& name, const QString& instanceName);
    // Connects Plugin and keeps why it did not: its reason, or that its settings were never saved.
    void ConnectPlugin(TAccount& plugin);
    // In the window, each of Plugins that did not connect is told in a box and on standard error
    // with its reason; those never set up share one box.
    void SayConnectFailures(const std::vector<TAccount*>& plugins);
    // "<plugins> not set up yet ...", with where they are set up after Separator.
    static QString NotSetUpText(const std::vector<const TAccount*>& plugins, const QString& separator);
    static void SayOnStdErr(const QString& text);
    // The plugin's debug lines to the log, built only when the log keeps them.
    void HookDebug(TAccount& plugin);
    void BuildWindow();
    void BuildMenus();
    void BuildQueuesPage();
    void BuildSyncPage();
    void BuildDebugPage();
    void BuildHistoryPage();
    void ConnectTools();
    void ReleasePlugins();
    void RunProcessMode();
    // "<plugin> is not connected (<why>)" for each plugin that is not.
    QString NotConnectedText() const;
    QStringList CycleFailureDetails();
    // Why Plugin did not connect, from what it said while connecting: its errors, else its last
    // debug line that names a cause; empty when it said nothing.
    static QString ConnectFailureReason(const TAccount& plugin, int errorsBefore, const QStringList& debugLines);
    // Keeps Text as the script library's error and, in the window, shows it in a box.
    void SayScriptError(const QString& text);
    // "It was compiled as <language>, ..." and where the profile sets it.
    static QString ScriptLanguageNote(int language);
    // True, with a box, while the script library does not compile: without it the command would
    // list or post what the scripts are there to hold back.
    bool RefusedByScripts(const QString& command);
    // The status bar and the empty grid say what the window is waiting for, or that it is ready.
    void ShowReadiness();
    // Connects the plugins that are not, after their settings changed.
    void Reconnect();
    // The source system's company name, when the source is connected.
    void ReadCompany();
    // What the empty grid says when nothing blocks the commands; while something does, it says that.
    void SetReadyEmptyText(const QString& text);
    void RefreshSyncView();
    void RefreshHistory();
    void ShowLogRows();
    void ExportHistoryClick();
    void ExportDebugClick();
    // True, with a debug line, while a reload, post or cycle runs.
    bool Refused(const QString& command);
    // False, with a debug line, while another reload, post or cycle runs.
    bool BeginBusy(TBusyState state, const QString& command);
    void EndBusy();
    // The message of an error caught in a handler: to the debug log and the user.
    void ShowError(const QString& context, const std::exception& e);
    int RunDialog(QDialog& dialog);
    // The selection dialog and the loads; false when the dialog was cancelled.
    bool ReloadConduits(QStringList& failures);
    QListWidgetItem* AddSideBarItem(TConduit* conduit);
    TConduit* ConduitOfItem(QListWidgetItem* item) const;
    void ShowStatus();
    // What the status bar says after a post of the failed Rows (the first selected, Scrolled into
    // view): where their errors are; empty when none failed.
    QString FailedRowsText(const QList<int>& rows, bool scrolled) const;
    // The line above the grid: how many of the records listed are ticked (or that none is), what
    // blocks the commands (when the grid has rows to cover it) and what the scripts held back.
    void ShowTickHint();
    // Counts what the LoadItem script event held back and failed in the conduit just loaded.
    void NoteScriptHeld(const TConduit& conduit);
    // "3 more ticked in Customers, 2 in Receipt": ticks waiting in the side bar's other kinds,
    // which Post Data leaves alone; empty when there are none. More: the kind on show has ticks too.
    QString OtherTicksText(bool more) const;
    // The status bar and the empty grid after a reload: what it found, and what is ticked.
    void ShowReloadOutcome();
    // Head, then what Post Data posts now and the ticks waiting in other kinds, kept up to date
    // while the ticks or the kind on show change, until something else is shown.
    void ShowActivityWithTicks(const QString& head);
    // "Post Data posts the 2 ticked in Invoice; 3 more ticked in Customers."; empty when nothing is listed.
    QString TicksText() const;
    // Side-bar items as wide as the bar, so pictures and captions line up in its middle.
    void FitSideBarItems();
    void AutoSizePairGrid();
    void AutoSizeSyncGrid();
    void AutoSizeLogGrid();
    void AutoSizeDebugGrid();
    // The Debug Messages grid on the debug log, its time column sized.
    void DetachDebugLines();
    void AttachDebugLines();
    void InitSystemTable();
    void SetReportType(int reportType);
    // Loads a layout of the program folder with the datasets bound and shows its preview.
    void PreviewReport(const QString& layoutName, const std::vector<std::pair<QString, TDataSet*>>& dataSets);

    TEdition m_edition;
    TCommandLine m_switches;
    bool m_started = false;
    int m_exitCode = ecOK;
    QString m_exitMessage;
    QStringList m_exitDetails;
    TCycleReport m_cycle;
    QHash<const TAccount*, QString> m_connectErrors;
    // Plugins that did not connect on settings never saved.
    QSet<const TAccount*> m_notSetUp;
    QString m_scriptError;
    struct TScriptHeld {
        QString Kind;
        int Held = 0;
        int Failed = 0;
        int Unread = 0; // records a plugin could not read: no script's doing
        QStringList UnreadFrom{}; // the plugins' names
        QStringList UnreadWhy{}; // "bad date" ..., each once
    };
    std::vector<TScriptHeld> m_scriptHeld;
    TBusyState m_busy = bsIdle;
    bool m_closePending = false;
    bool m_shown = false;
    bool m_showValues = false;
    bool m_showDates = false;
    TAcctData* m_store = nullptr;
    std::unique_ptr<TAccount> m_source;
    std::unique_ptr<TAccount> m_target;
    std::vector<std::unique_ptr<TConduit>> m_conduits;
    std::unique_ptr<TScript> m_script;
    TProgramSettings m_settings;
    QStringList m_conduitSelection;
    QString m_company;
    TDebugLog* m_debug;
    std::unique_ptr<TSessionHistory> m_history;
    TLogFilter m_logFilter = lfAllPosts;
    TLogColumnFilters m_logColumns;
    QLabel* m_logFilterLine = nullptr;
    QPushButton* m_clearLogColumns = nullptr;
    QMenu* m_logColumnMenu = nullptr;
    QString m_lastExportName;
    TMemData m_memSystem;
    bool m_reportFailed = false;

    QTabWidget* m_pages = nullptr;
    QWidget* m_tsQueues = nullptr;
    QWidget* m_tsSync = nullptr;
    QWidget* m_tsDebug = nullptr;
    QWidget* m_tsHistory = nullptr;
    QListWidget* m_sideBar = nullptr;
    TPairGrid* m_syncGrid = nullptr;
    TPairModel* m_pairModel = nullptr;
    TPairFooter* m_footer = nullptr;
    QPlainTextEdit* m_status = nullptr;
    TNoticeLine* m_queueHint = nullptr;
    TNoticeLine* m_activity = nullptr;
    // The activity line tells what the last reload or post did, ticks included, until something else happens.
    bool m_activityTicks = false;
    QString m_activityHead;
    QString m_reloadTime;
    QString m_readyEmptyText;
    QPushButton* m_postButton = nullptr;
    QMenu* m_pmSync = nullptr;
    QMenu* m_pmView = nullptr;
    QAction* m_viewXMLData = nullptr;
    QTreeView* m_gridSyncView = nullptr;
    TSyncTableModel* m_syncModel = nullptr;
    QTableView* m_gridDebug = nullptr;
    QTableView* m_gridSessionView = nullptr;
    QTableView* m_gridLogView = nullptr;
    QSqlQueryModel* m_sessionModel = nullptr;
    QSqlQueryModel* m_logModel = nullptr;
    QRadioButton* m_rbAll = nullptr;
    QRadioButton* m_rbSuccess = nullptr;
    QRadioButton* m_rbFailure = nullptr;
    QAction* m_reloadData = nullptr;
    QAction* m_postData = nullptr;
    QAction* m_startTimer = nullptr;
    QAction* m_matchIDs = nullptr;
    QAction* m_options = nullptr;
    QAction* m_scriptEditor = nullptr;
    QAction* m_releaseNotes = nullptr;
    QAction* m_about = nullptr;
    QAction* m_helpTopics = nullptr;
    QPushButton* m_printHistory = nullptr;
    QPushButton* m_printLog = nullptr;
    QTimer* m_timer1 = nullptr;
};
