#include "Form_Main.h"
#include "Acct_Data.h"
#include "Form_Progress.h"
#include "Format.h"
#include "IniFile.h"
#include "Prompt.h"
#include "Script.h"
#include "Xml.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

const QString StoreInUseMessage = QStringLiteral(
    "This installation is already in use, or you do not have enough permissions to access the current folder.");

namespace {

QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// Language trailers appended after the library's scripts.
const char* const LanguageTrailers[4] = {"\r\nbegin\r\nend.", "\r\n{\r\n}", "", ""};

} // namespace

TStartupSwitches ReadSwitches(const QStringList& params)
{
    TStartupSwitches s;
    for (const QString& param : params) {
        const QString upper = param.toUpper();
        if (upper == QLatin1String("/PROCESS"))
            s.Process = true;
        else if (upper == QLatin1String("/AUTODOC"))
            s.AutoDoc = true;
        else if (upper == QLatin1String("/OVERRIDE"))
            s.Override = true;
        if (upper.contains(QLatin1String("/CHECK")))
            s.Check = true;
    }
    return s;
}

TFormMain::TFormMain(const TEdition& edition, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_edition(edition), m_debug(new TDebugLog(this))
{
    BuildWindow();
    FormCreate(arguments);
}

TFormMain::~TFormMain()
{
    ReleasePlugins();
}

bool TFormMain::BothConnected() const
{
    return m_source && m_target && m_source->Connected() && m_target->Connected();
}

void TFormMain::FormCreate(const QStringList& arguments)
{
    m_switches = ReadSwitches(arguments.mid(1));
    m_history.reset();
    m_conduitSelection.clear();
    m_conduits.clear();
    if (m_switches.Process || m_switches.Override)
        m_debug->SetFileName(AppDir() + AppName() + QStringLiteral(".log"));

    m_store = CreateAcctData(ProfileDir(), AppDir(), m_switches.Check, true, false, true);
    if (!m_store || !m_store->Active()) {
        if (m_store && !m_store->LastError().isEmpty())
            AddDebug(nullptr, m_store->LastError());
        Prompt().MessageDlg(StoreInUseMessage, mtError, mbOK);
        m_exitCode = ecStoreNotOpen;
        return;
    }
    m_history = std::make_unique<TSessionHistory>(m_store);

    LoadSettings();

    if (!CreatePlugin(m_source, m_edition.SourcePluginName, QString()))
        return;
    const bool samePlugin = m_edition.SourcePluginName.trimmed().toUpper() == m_edition.TargetPluginName.trimmed().toUpper();
    if (!CreatePlugin(m_target, m_edition.TargetPluginName,
                      samePlugin ? m_source->DisplayName() + QStringLiteral(" 2") : QString()))
        return;
    if (m_source->Connected()) {
        try {
            m_company = m_source->GetSystemSetting(QStringLiteral("Company")).toString();
        } catch (const std::exception& e) {
            AddDebug(nullptr, ExceptionText(e));
        }
    }

    BuildConduits();
    LoadScriptLibrary();
    UpdateCaption();

    const bool connected = BothConnected();
    m_reloadData->setEnabled(connected);
    m_postData->setEnabled(connected);
    m_postButton->setEnabled(connected);
    m_startTimer->setEnabled(connected);
    m_matchIDs->setVisible(m_edition.ShowMatchIDs);

    RefreshViews();
    m_started = true;
    m_timer1->start();
}

bool TFormMain::CreatePlugin(std::unique_ptr<TAccount>& plugin, const QString& name, const QString& instanceName)
{
    if (!AccountFactory().FindClass(name.trimmed())) {
        Prompt().MessageDlg(QStringLiteral("The plugin \"%1\" is not part of this program.").arg(name.trimmed()),
                            mtError, mbOK);
        m_exitCode = ecPluginMissing;
        return false;
    }
    try {
        plugin = AccountFactory().CreateAccount(name.trimmed(), m_store, instanceName);
    } catch (const std::exception& e) {
        Prompt().MessageDlg(QStringLiteral("Unable to create the plugin \"%1\" : %2").arg(name.trimmed(), ExceptionText(e)),
                            mtError, mbOK);
        m_exitCode = ecPluginFailed;
        return false;
    }
    plugin->OnDebug = [this](TBaseClass* sender, const QString& msg) { AddDebug(sender, msg); };
    plugin->OnPostLog = [this](TAccount* sender, TConduit* conduit, TAccount* source, TAccount* target,
                               const QString& text, const QString& message, bool success, double value) {
        AddPostLog(sender, conduit, source, target, text, message, success, value);
    };
    plugin->OnProgress = [this](TConduit* sender, TConduitAccount side, int total, int position, const QString& msg) {
        ShowItemProgress(sender, side, total, position, msg);
    };
    try {
        plugin->SetConnected(true);
    } catch (const std::exception& e) {
        AddDebug(plugin.get(), ExceptionText(e));
    } catch (...) {
    }
    if (!plugin->Connected() && !m_switches.Process)
        Prompt().MessageDlg(QStringLiteral("Unable to connect to ") + plugin->DisplayName() + QStringLiteral("! "),
                            mtError, mbOK);
    return true;
}

void TFormMain::LoadSettings()
{
    TIniFile file(ProgramSettingsFileName());
    m_settings = ReadProgramSettings(file);
    m_debug->SetEnabled(m_settings.DebugEnabled);
    ReadConduitSelection(file, m_conduitSelection);
    m_pages->setTabVisible(m_pages->indexOf(m_tsSync), m_settings.DebugEnabled);
    m_pages->setTabVisible(m_pages->indexOf(m_tsDebug), m_settings.DebugEnabled);
}

bool TFormMain::ConduitApplies(TAccount* a, TAccount* b, TConduitItemClass itemClass)
{
    return (a->Capabilities(itemClass) & opRead) && (b->Capabilities(itemClass) & (opNew | opUpdate | opDelete));
}

void TFormMain::BuildConduits()
{
    m_sideBar->clear();
    m_conduits.clear();
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass itemClass = factory.GetClass(i)->ItemClass();
        if (!ConduitApplies(m_source.get(), m_target.get(), itemClass)
            && !ConduitApplies(m_target.get(), m_source.get(), itemClass))
            continue;
        const QString name = factory.GetName(i);
        AddDebug(nullptr, Format(QStringLiteral("Adding Conduit %4.4d : %s"), {factory.GetPriority(i), name}));
        std::unique_ptr<TConduit> conduit = factory.CreateConduit(name, m_source.get(), m_target.get());
        conduit->OnLog = [this](TBaseClass* sender, const QString& msg) { AddDebug(sender, msg); };
        conduit->OnProgress = [this](TConduit* sender, TConduitAccount side, int total, int position,
                                     const QString& msg) { ShowItemProgress(sender, side, total, position, msg); };
        m_sideBar->addItem(name);
        m_conduits.push_back(std::move(conduit));
    }
}

void TFormMain::LoadScriptLibrary()
{
    m_source->SetScript(nullptr);
    m_target->SetScript(nullptr);
    if (!m_script)
        m_script = std::make_unique<TScript>();
    m_script->Clear();
    m_source->AddScriptFunctions(m_script.get());
    m_target->AddScriptFunctions(m_script.get());

    const QString fileName = AppDir() + AppName() + QStringLiteral(".fsx");
    if (!QFileInfo::exists(fileName))
        return;
    AddDebug(nullptr, QStringLiteral("Loading Script Library ..."));
    TXmlDocument xml;
    try {
        xml.LoadFromFile(fileName);
    } catch (const std::exception& e) {
        AddDebug(nullptr, QStringLiteral(" - ") + ExceptionText(e));
        return;
    }
    const int language = qBound(0, m_settings.ScriptLanguage, 3);
    QStringList lines{QStringLiteral("#language ") + QLatin1String(LanguageNames[language]), QStringLiteral(" ")};
    std::vector<std::pair<int, QString>> firstLines;
    const TXmlElement& root = xml.Root();
    for (int i = 0; i < root.Count(); ++i) {
        const TXmlElement* element = root.Item(i);
        firstLines.emplace_back(int(lines.size()), element->Name());
        lines << TextToLines(element->Value());
        lines << QStringLiteral(" ");
    }
    const QString trailer = QLatin1String(LanguageTrailers[language]);
    if (!trailer.isEmpty())
        lines << TextToLines(trailer);
    m_script->Lines() = lines;

    if (m_script->Compile()) {
        m_source->SetScript(m_script.get());
        m_target->SetScript(m_script.get());
        AddDebug(nullptr, QStringLiteral("- No Errors found."));
        return;
    }
    const QString position = m_script->ErrorPos();
    const int colon = position.indexOf(QLatin1Char(':'));
    const int line = StrToIntDef(colon < 0 ? position : position.left(colon), 0);
    const QString column = colon < 0 ? QString() : position.mid(colon + 1);
    const std::pair<int, QString>* holder = nullptr;
    for (const auto& entry : firstLines)
        if (entry.first <= line)
            holder = &entry;
    if (holder)
        AddDebug(nullptr, QStringLiteral(" - ")
                              + Format(QStringLiteral("%s in \"%s\" at %d:%s"),
                                       {m_script->ErrorMsg(), holder->second, line - holder->first, column}));
    else
        AddDebug(nullptr, QStringLiteral(" - ") + m_script->ErrorMsg() + QStringLiteral(" at ") + position);
}

void TFormMain::UpdateCaption()
{
    const int major = TW_VERSION_MAJOR, minor = TW_VERSION_MINOR, release = TW_VERSION_RELEASE, build = TW_VERSION_BUILD;
    const QString title = QApplication::applicationName().trimmed();
    if (!title.isEmpty())
        setWindowTitle(Format(QStringLiteral("Corvane %s v%d.%1.1d%1.1d (Build %d)"), {title, major, minor, release, build}));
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
    if (!m_history)
        return;
    m_history->AddPostLog(conduit ? conduit->DisplayName() : QString(), source ? source->DisplayName() : QString(),
                          target ? target->DisplayName() : QString(), text, message, success, value);
}

void TFormMain::ShowItemProgress(TConduit* sender, TConduitAccount side, int total, int position, const QString& msg)
{
    TFormProgress* progress = TFormProgress::Instance();
    if (!progress)
        return;
    TAccount* account = sender ? sender->Account(side) : nullptr;
    progress->SetCurrent(total, position, msg, account ? account->DisplayName() : QString());
}

bool TFormMain::ProcessAll()
{
    if (!m_started || !BothConnected() || m_inCycle)
        return false;
    m_inCycle = true;
    m_history->ResetSession();
    m_gridSyncView->setUpdatesEnabled(false);
    auto progress = std::make_unique<TFormProgress>(this);
    progress->show();
    QApplication::processEvents();
    const int count = int(m_conduits.size());
    for (int i = 0; i < count; ++i) {
        TConduit* conduit = m_conduits[size_t(i)].get();
        progress->SetOverall(count, i + 1, conduit->DisplayName());
        if (ValueOf(m_conduitSelection, conduit->DisplayName()) != QLatin1String("1"))
            continue;
        try {
            conduit->Load();
            conduit->Post();
        } catch (const std::exception& e) {
            // One conduit that fails leaves the others to run.
            AddDebug(conduit, ExceptionText(e));
        }
    }
    m_gridSyncView->setUpdatesEnabled(true);
    progress->Finish();
    progress->close();
    progress.reset();
    m_inCycle = false;
    RefreshViews();
    return true;
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (!m_switches.Process) {
        m_pages->setCurrentWidget(m_tsQueues);
        return;
    }
    QTimer::singleShot(0, this, &TFormMain::RunProcessMode);
}

void TFormMain::RunProcessMode()
{
    m_exitCode = ProcessAll() ? ecOK : ecNotConnected;
    close();
}

void TFormMain::Timer1Timer()
{
    m_timer1->stop();
    // A /PROCESS run lets messages through while it works; it neither maximises nor starts anything.
    if (m_switches.Process)
        return;
    showMaximized();
    QApplication::processEvents();
    if (m_switches.AutoDoc) {
        if (OnGenerateDocumentation
            && Prompt().MessageDlg(QStringLiteral("Generate Documentation?"), mtConfirmation, mbYes | mbNo) == mrYes)
            OnGenerateDocumentation();
    } else if (m_settings.TimerEnabled && BothConnected() && !m_inCycle && OnStartTimer) {
        OnStartTimer();
    }
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (TFormProgress* progress = TFormProgress::Instance())
            progress->raise();
    }
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    ReleasePlugins();
    event->accept();
}

void TFormMain::ReleasePlugins()
{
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
        (*plugin)->OnPostLog = nullptr;
        (*plugin)->OnProgress = nullptr;
        plugin->reset();
    }
}

// ---- views -----------------------------------------------------------------------------------------

void TFormMain::RefreshViews()
{
    RefreshSyncView();
    RefreshHistory();
}

void TFormMain::RefreshSyncView()
{
    m_syncModel->clear();
    m_syncModel->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value"),
                                            QStringLiteral("ForeignKey")});
    if (!m_store || !m_store->Active())
        return;
    QSqlQuery query(m_store->Database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT \"Category\", \"Package\", \"Key\", \"Value\", \"ForeignKey\" FROM \"%1\" "
                                   "ORDER BY \"Category\", \"Package\", \"Key\"")
                        .arg(TAcctData::SyncTableName)))
        return;
    QStandardItem* category = nullptr;
    QStandardItem* package = nullptr;
    while (query.next()) {
        const QString c = query.value(0).toString(), p = query.value(1).toString();
        if (!category || category->text() != c) {
            category = new QStandardItem(c);
            m_syncModel->appendRow(category);
            package = nullptr;
        }
        if (!package || package->text() != p) {
            package = new QStandardItem(p);
            category->appendRow(package);
        }
        package->appendRow({new QStandardItem(query.value(2).toString()), new QStandardItem(query.value(3).toString()),
                            new QStandardItem(query.value(4).toString())});
    }
    m_gridSyncView->expandAll();
    m_gridSyncView->resizeColumnToContents(0);
}

void TFormMain::RefreshHistory()
{
    if (!m_store || !m_store->Active())
        return;
    const qint64 keep = SelectedSession();
    m_sessionModel->setQuery(QStringLiteral("SELECT \"ID\", \"Name\" AS \"Session Name\" FROM \"%1\" ORDER BY \"ID\"")
                                 .arg(TAcctData::SessionTableName),
                             m_store->Database());
    while (m_sessionModel->canFetchMore())
        m_sessionModel->fetchMore();
    m_gridSessionView->hideColumn(0);
    int row = m_sessionModel->rowCount() - 1;
    for (int i = 0; i < m_sessionModel->rowCount(); ++i)
        if (keep >= 0 && m_sessionModel->index(i, 0).data().toLongLong() == keep)
            row = i;
    if (row >= 0)
        m_gridSessionView->selectRow(row);

    ShowLogRows();
}

void TFormMain::ShowLogRows()
{
    if (!m_store || !m_store->Active())
        return;
    QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE \"Session\" = %2")
                      .arg(TAcctData::LogTableName)
                      .arg(SelectedSession());
    const QString condition = LogFilterCondition(m_logFilter);
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    m_logModel->setQuery(sql + QStringLiteral(" ORDER BY \"ID\""), m_store->Database());
    for (const char* hidden : {"Session", "Source", "Target", "Success", "Value"}) {
        const int column = m_logModel->record().indexOf(QLatin1String(hidden));
        if (column >= 0)
            m_gridLogView->hideColumn(column);
    }
}

qint64 TFormMain::SelectedSession() const
{
    if (!m_gridSessionView || !m_gridSessionView->selectionModel())
        return -1;
    const QModelIndexList rows = m_gridSessionView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return -1;
    return m_sessionModel->index(rows.first().row(), 0).data().toLongLong();
}

QString TFormMain::SelectedSessionName() const
{
    if (!m_gridSessionView || !m_gridSessionView->selectionModel())
        return QString();
    const QModelIndexList rows = m_gridSessionView->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : m_sessionModel->index(rows.first().row(), 1).data().toString();
}

void TFormMain::SetLogFilter(TLogFilter filter)
{
    m_logFilter = filter;
    QRadioButton* button = filter == lfSuccessfulPosts ? m_rbSuccess : filter == lfFailedPosts ? m_rbFailure : m_rbAll;
    if (!button->isChecked())
        button->setChecked(true);
    RefreshHistory();
}

bool TFormMain::ExportHistory(const QString& fileName)
{
    return SaveLines(HistoryExportLines(m_store, SelectedSession(), m_logFilter), fileName);
}

bool TFormMain::ExportDebug(const QString& fileName)
{
    return SaveLines(m_debug->ExportLines(), fileName);
}

void TFormMain::ExportHistoryClick()
{
    const QString proposed = ProfileDir() + HistoryExportFileName(SelectedSessionName(), m_logFilter);
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), proposed,
                                                          QStringLiteral("Tab-Delimited Text Files (*.txt)"));
    if (fileName.isEmpty())
        return;
    m_lastExportName = QFileInfo(fileName).fileName();
    if (!ExportHistory(fileName))
        Prompt().MessageDlg(QStringLiteral("Unable to write ") + fileName, mtError, mbOK);
}

void TFormMain::ExportDebugClick()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), ProfileDir() + m_lastExportName,
                                                          QStringLiteral("Tab-Delimited Text Files (*.txt)"));
    if (fileName.isEmpty())
        return;
    m_lastExportName = QFileInfo(fileName).fileName();
    if (!ExportDebug(fileName))
        Prompt().MessageDlg(QStringLiteral("Unable to write ") + fileName, mtError, mbOK);
}

// ---- window ----------------------------------------------------------------------------------------

void TFormMain::BuildWindow()
{
    setObjectName(QStringLiteral("FormMain"));
    resize(795, 592);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto action = [this](QMenu* menu, const QString& text, const QString& hint) {
        QAction* a = menu->addAction(text);
        a->setStatusTip(hint);
        a->setToolTip(hint);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_reloadData = action(file, QStringLiteral("Reload Data"),
                          QStringLiteral("Scan both Source and Target Plugins and display any changed data as required"));
    m_postData = action(file, QStringLiteral("Post Data"),
                        QStringLiteral("Post selected data to relevant plugin and remove from list"));
    file->addSeparator();
    m_startTimer = action(file, QStringLiteral("Start Timer"),
                          QStringLiteral("Periodically scan and post data according to timer"));
    file->addSeparator();
    QAction* exit = action(file, QStringLiteral("Exit"), QStringLiteral("Exit this utility"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    // Entries whose dialogs are not part of this program yet stay disabled.
    action(tools, QStringLiteral("Options"), QStringLiteral("Display the Configuration Screen"))->setEnabled(false);
    tools->addSeparator()->setVisible(false);
    QAction* designReport = action(tools, QStringLiteral("Design Report"), QString());
    designReport->setVisible(false);
    designReport->setEnabled(false);
    m_matchIDs = action(tools, QStringLiteral("Match Card ID's"), QString());
    m_matchIDs->setEnabled(false);
    m_matchIDs->setVisible(false);
    tools->addSeparator();
    action(tools, QStringLiteral("Script Editor"), QString())->setEnabled(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    action(help, QStringLiteral("Help Topics"), QString())->setEnabled(false);
    action(help, QStringLiteral("Release Notes"), QString())->setEnabled(false);
    action(help, QStringLiteral("About"), QString())->setEnabled(false);
    for (QAction* a : {m_reloadData, m_postData, m_startTimer})
        a->setEnabled(false);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(m_pages);
    auto page = [this](const char* name, const QString& caption, const QString& hint) {
        auto* w = new QWidget(m_pages);
        w->setObjectName(QLatin1String(name));
        const int index = m_pages->addTab(w, caption);
        m_pages->setTabToolTip(index, hint);
        return w;
    };

    m_tsQueues = page("tsQueues", QStringLiteral("Transaction Queues"),
                      QStringLiteral("A list of the records to be transferred between the plugins"));
    {
        auto* layout = new QHBoxLayout(m_tsQueues);
        auto* bar = new QGroupBox(QStringLiteral("Actions"), m_tsQueues);
        bar->setObjectName(QStringLiteral("SideBar"));
        auto* barLayout = new QVBoxLayout(bar);
        m_sideBar = new QListWidget(bar);
        barLayout->addWidget(m_sideBar);
        bar->setMaximumWidth(200);
        layout->addWidget(bar);
        auto* right = new QVBoxLayout;
        m_syncGrid = new QTableView(m_tsQueues);
        m_syncGrid->setObjectName(QStringLiteral("SyncGrid"));
        right->addWidget(m_syncGrid, 1);
        auto* bottom = new QHBoxLayout;
        m_status = new QPlainTextEdit(m_tsQueues);
        m_status->setReadOnly(true);
        m_status->setMaximumHeight(60);
        bottom->addWidget(m_status, 1);
        m_postButton = new QPushButton(QStringLiteral("Post Data"), m_tsQueues);
        m_postButton->setEnabled(false);
        bottom->addWidget(m_postButton);
        right->addLayout(bottom);
        layout->addLayout(right, 1);
    }

    m_tsSync = page("tsSync", QStringLiteral("Sync Table"),
                    QStringLiteral("A table containing the links between records in the plugins"));
    {
        auto* layout = new QVBoxLayout(m_tsSync);
        m_gridSyncView = new QTreeView(m_tsSync);
        m_gridSyncView->setObjectName(QStringLiteral("gridSyncView"));
        m_syncModel = new QStandardItemModel(this);
        m_gridSyncView->setModel(m_syncModel);
        m_gridSyncView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(m_gridSyncView);
    }

    m_tsDebug = page("tsDebug", QStringLiteral("Debug Messages"),
                     QStringLiteral("A list of technical messages for this session"));
    {
        auto* layout = new QVBoxLayout(m_tsDebug);
        m_gridDebug = new QTableView(m_tsDebug);
        m_gridDebug->setObjectName(QStringLiteral("gridDebug"));
        m_gridDebug->setModel(m_debug);
        m_gridDebug->setColumnWidth(0, 135);
        m_gridDebug->horizontalHeader()->setStretchLastSection(true);
        m_gridDebug->setWordWrap(true);
        m_gridDebug->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(m_gridDebug, 1);
        auto* buttons = new QHBoxLayout;
        auto* exportButton = new QPushButton(QStringLiteral("Export to File"), m_tsDebug);
        exportButton->setToolTip(QStringLiteral(
            "Clicking this button will export the contents of the current debug log to the specified file."));
        connect(exportButton, &QPushButton::clicked, this, &TFormMain::ExportDebugClick);
        auto* printButton = new QPushButton(QStringLiteral("Print Log"), m_tsDebug);
        printButton->setEnabled(false);
        printButton->setToolTip(QStringLiteral("Clicking this button will print the contents of the current debug log"));
        buttons->addStretch(1);
        buttons->addWidget(exportButton);
        buttons->addWidget(printButton);
        layout->addLayout(buttons);
    }

    m_tsHistory = page("tsHistory", QStringLiteral("Session History"),
                       QStringLiteral("A history of records that have been transferred in previous sessions"));
    {
        auto* layout = new QVBoxLayout(m_tsHistory);
        auto* split = new QSplitter(Qt::Horizontal, m_tsHistory);
        m_gridSessionView = new QTableView(split);
        m_gridSessionView->setObjectName(QStringLiteral("gridSessionView"));
        m_sessionModel = new QSqlQueryModel(this);
        m_gridSessionView->setModel(m_sessionModel);
        m_gridSessionView->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_gridSessionView->setSelectionMode(QAbstractItemView::SingleSelection);
        m_gridSessionView->horizontalHeader()->setStretchLastSection(true);
        m_gridLogView = new QTableView(split);
        m_gridLogView->setObjectName(QStringLiteral("gridLogView"));
        m_logModel = new QSqlQueryModel(this);
        m_gridLogView->setModel(m_logModel);
        m_gridLogView->horizontalHeader()->setStretchLastSection(true);
        split->setStretchFactor(1, 3);
        layout->addWidget(split, 1);
        connect(m_gridSessionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TFormMain::ShowLogRows);

        auto* bottom = new QHBoxLayout;
        auto* options = new QGroupBox(QStringLiteral("Report Options"), m_tsHistory);
        auto* optionsLayout = new QHBoxLayout(options);
        m_rbAll = new QRadioButton(QStringLiteral("All Posts"), options);
        m_rbSuccess = new QRadioButton(QStringLiteral("Successful Posts"), options);
        m_rbFailure = new QRadioButton(QStringLiteral("Failed Posts"), options);
        m_rbAll->setChecked(true);
        for (QRadioButton* rb : {m_rbAll, m_rbSuccess, m_rbFailure})
            optionsLayout->addWidget(rb);
        connect(m_rbAll, &QRadioButton::clicked, this, [this] { SetLogFilter(lfAllPosts); });
        connect(m_rbSuccess, &QRadioButton::clicked, this, [this] { SetLogFilter(lfSuccessfulPosts); });
        connect(m_rbFailure, &QRadioButton::clicked, this, [this] { SetLogFilter(lfFailedPosts); });
        bottom->addWidget(options);
        bottom->addStretch(1);
        auto* exportButton = new QPushButton(QStringLiteral("Export to File"), m_tsHistory);
        connect(exportButton, &QPushButton::clicked, this, &TFormMain::ExportHistoryClick);
        bottom->addWidget(exportButton);
        auto* printButton = new QPushButton(QStringLiteral("Print History"), m_tsHistory);
        printButton->setEnabled(false);
        bottom->addWidget(printButton);
        layout->addLayout(bottom);
    }
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { RefreshViews(); });

    m_timer1 = new QTimer(this);
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
}
