// The main window's menus and pages.
#include "FittedRowsView.h"
#include "Form_Main.h"
#include "NoticeLine.h"
#include "PairGrid.h"
#include "SyncTableModel.h"
#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QAction* AddAction(QMenu* menu, const QString& text, const QString& hint)
{
    // The same hint goes to the status tip, which the status bar shows while the pointer is on the
    // entry, and to the tooltip.
    QAction* a = menu->addAction(text);
    a->setStatusTip(hint);
    a->setToolTip(hint);
    return a;
}

} // namespace

void TFormMain::BuildWindow()
{
    setObjectName(QStringLiteral("FormMain"));
    // A fixed starting size, centred in the primary screen's available area; with no screen the
    // position is left alone.
    resize(795, 592);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    BuildMenus();
    // Menu hints show here while the pointer is on an entry; the activity line shows otherwise.
    // One line, whatever it says: a bar that grew with its text would shrink the grid above it.
    m_activity = new TNoticeLine(1, statusBar());
    m_activity->setObjectName(QStringLiteral("ActivityLine"));
    m_activity->setContentsMargins(2, 0, 2, 0);
    // A stretch of 1 lets the activity line take the bar's whole width.
    statusBar()->addWidget(m_activity, 1);
    // A menu hint hides the activity line; the bar keeps its height without it.
    statusBar()->setFixedHeight(statusBar()->sizeHint().height());
    // Shows "Ready" until something reports activity.
    ShowActivity(QString());
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(m_pages);
    // The pages are added in this order, which fixes their tab order.
    BuildQueuesPage();
    BuildSyncPage();
    BuildDebugPage();
    BuildHistoryPage();
    // Each page change refreshes first and sizes after, so the widths fit the rows the newly shown
    // page has just loaded.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        RefreshViews();
        AutoSizeColumns();
    });

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot: Timer1Timer runs once per start of the timer.
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
}

void TFormMain::ShowActivity(const QString& text)
{
    // An empty text shows as "Ready", and any text set here clears m_activityTicks.
    m_activity->setText(text.isEmpty() ? QStringLiteral("Ready") : text);
    m_activityTicks = false;
}

QString TFormMain::ActivityText() const
{
    // Returns the text as shown, so "Ready" stands in for an empty activity.
    return m_activity->text();
}

void TFormMain::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_reloadData = AddAction(
        file, QStringLiteral("Reload Data"),
        QStringLiteral("Scan both Source and Target Plugins and display any changed data as required"));
    m_postData = AddAction(file, QStringLiteral("Post Data"),
                           QStringLiteral("Post selected data to relevant plugin and remove from list"));
    file->addSeparator();
    m_startTimer = AddAction(file, QStringLiteral("Start Timer"),
                             QStringLiteral("Periodically scan and post data according to timer"));
    file->addSeparator();
    QAction* exit = AddAction(file, QStringLiteral("Exit"), QStringLiteral("Exit this utility"));
    // The Post Data entry and the Post Data button both reach PostData1Click.
    connect(m_reloadData, &QAction::triggered, this, &TFormMain::ReloadData1Click);
    connect(m_postData, &QAction::triggered, this, &TFormMain::PostData1Click);
    connect(m_startTimer, &QAction::triggered, this, &TFormMain::StartTimer1Click);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    m_options = AddAction(tools, QStringLiteral("Options"), QStringLiteral("Display the Configuration Screen"));
    connect(m_options, &QAction::triggered, this, &TFormMain::OptionsClick);
    // The separator, Design Report and Match Card ID's entries are created but hidden, and Design
    // Report is also disabled.
    tools->addSeparator()->setVisible(false);
    QAction* designReport = AddAction(tools, QStringLiteral("Design Report"), QString());
    designReport->setVisible(false);
    designReport->setEnabled(false);
    m_matchIDs = AddAction(tools, QStringLiteral("Match Card ID's"), QString());
    m_matchIDs->setVisible(false);
    tools->addSeparator();
    m_scriptEditor = AddAction(tools, QStringLiteral("Script Editor"), QString());
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpTopics = AddAction(help, QStringLiteral("Help Topics"), QString());
    m_releaseNotes = AddAction(help, QStringLiteral("Release Notes"), QString());
    m_about = AddAction(help, QStringLiteral("About"), QString());
    // Runs after m_scriptEditor, m_helpTopics, m_releaseNotes and m_about have all been set.
    ConnectTools();
    // These four start disabled.
    for (QAction* a : {m_reloadData, m_postData, m_startTimer, m_options})
        a->setEnabled(false);

    m_pmSync = new QMenu(this);
    m_pmSync->setObjectName(QStringLiteral("pmSync"));
    // One entry per user action from uaSourceUpdatesTarget to uaMarkAsUpdated inclusive, stepping
    // by one; the action number goes into the entry's data, and the entry itself is handed to
    // MarkAsUpdated1Click.
    for (int action = uaSourceUpdatesTarget; action <= uaMarkAsUpdated; ++action) {
        QAction* entry = m_pmSync->addAction(UserActionIcon(action), UserActionCaption(action));
        entry->setData(action);
        connect(entry, &QAction::triggered, this, [this, entry] { MarkAsUpdated1Click(entry); });
    }
    // pmSyncPopup runs each time just before the menu opens.
    connect(m_pmSync, &QMenu::aboutToShow, this, &TFormMain::pmSyncPopup);
    m_pmView = new QMenu(this);
    m_pmView->setObjectName(QStringLiteral("pmView"));
    m_viewXMLData = m_pmView->addAction(QStringLiteral("View / Edit Data"));
    // The action's data is caSource.
    m_viewXMLData->setData(int(caSource));
    connect(m_viewXMLData, &QAction::triggered, this, &TFormMain::ViewXMLData1Click);
}

void TFormMain::BuildQueuesPage()
{
    m_tsQueues = new QWidget(m_pages);
    m_tsQueues->setObjectName(QStringLiteral("tsQueues"));
    const int index = m_pages->addTab(m_tsQueues, QStringLiteral("Transaction Queues"));
    m_pages->setTabToolTip(index, QStringLiteral("A list of the records to be transferred between the plugins"));

    auto* layout = new QHBoxLayout(m_tsQueues);
    auto* bar = new QGroupBox(QStringLiteral("Actions"), m_tsQueues);
    bar->setObjectName(QStringLiteral("SideBar"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    m_sideBar = new QListWidget(bar);
    m_sideBar->setObjectName(QStringLiteral("SideBarItems"));
    // Icon mode flowing top to bottom with no wrapping gives one column of items that cannot be
    // dragged; the 132 by 64 grid is only a start, since FitSideBarItems widens cells to the
    // viewport.
    m_sideBar->setViewMode(QListView::IconMode);
    m_sideBar->setFlow(QListView::TopToBottom);
    m_sideBar->setWrapping(false);
    m_sideBar->setMovement(QListView::Static);
    m_sideBar->setResizeMode(QListView::Adjust);
    m_sideBar->setIconSize(QSize(32, 32));
    m_sideBar->setGridSize(QSize(132, 64));
    // A resize of the list's viewport reaches eventFilter, which calls FitSideBarItems.
    m_sideBar->viewport()->installEventFilter(this);
    m_sideBar->setWordWrap(true);
    m_sideBar->setSpacing(0);
    barLayout->addWidget(m_sideBar);
    // The side bar keeps a fixed width of 150, so the grid on its right takes any extra room.
    bar->setFixedWidth(150);
    layout->addWidget(bar);
    connect(m_sideBar, &QListWidget::itemClicked, this, &TFormMain::SideBarItemClick);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    // Always there and always two lines high: were it to come, go or grow with the ticks, the rows
    // would move under the pointer between two clicks.
    m_queueHint = new TNoticeLine(2, m_tsQueues);
    m_queueHint->setObjectName(QStringLiteral("QueueHint"));
    right->addWidget(m_queueHint);
    right->addSpacing(2);
    m_pairModel = new TPairModel(this);
    m_syncGrid = new TPairGrid(m_tsQueues);
    m_syncGrid->SetPairModel(m_pairModel);
    // The status column starts hidden; AutoSizePairGrid later shows or hides it for the layout in
    // use.
    m_syncGrid->setColumnHidden(TPairModel::colStatus, true);
    // A resize of the grid's viewport reaches eventFilter, which calls AutoSizePairGrid.
    m_syncGrid->viewport()->installEventFilter(this);
    right->addWidget(m_syncGrid, 1);
    m_footer = new TPairFooter(m_syncGrid, m_tsQueues);
    right->addWidget(m_footer);
    // Only the heading of the selected column acts on a click.
    connect(m_syncGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == TPairModel::colSelected)
            SyncGridSelectedHeaderClick();
    });
    connect(m_syncGrid, &TPairGrid::CellClicked, this, &TFormMain::SyncGridCellClick);
    // The status text follows both a change of current row and a reset of the model.
    connect(m_syncGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFormMain::ShowStatus);
    connect(m_pairModel, &QAbstractItemModel::modelReset, this, &TFormMain::ShowStatus);
    // The line above the grid and the status bar count the rows listed, whatever changed them.
    connect(m_pairModel, &QAbstractItemModel::modelReset, this, [this] { ShowTickHint(); });
    connect(m_pairModel, &QAbstractItemModel::dataChanged, this, [this] { ShowTickHint(); });

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 6, 0, 0);
    m_status = new QPlainTextEdit(m_tsQueues);
    m_status->setObjectName(QStringLiteral("StatusMemo"));
    m_status->setReadOnly(true);
    // The memo is fixed at three lines of text plus 12 pixels.
    m_status->setFixedHeight(m_status->fontMetrics().lineSpacing() * 3 + 12);
    bottom->addWidget(m_status, 1);
    m_postButton = new QPushButton(QStringLiteral("Post Data"), m_tsQueues);
    m_postButton->setObjectName(QStringLiteral("PostButton"));
    m_postButton->setToolTip(QStringLiteral("Post selected data to relevant plugin and remove from list"));
    m_postButton->setMinimumWidth(100);
    // The button is at least as tall as the memo beside it.
    m_postButton->setMinimumHeight(m_status->height());
    // Post Data starts disabled.
    m_postButton->setEnabled(false);
    connect(m_postButton, &QPushButton::clicked, this, &TFormMain::PostData1Click);
    bottom->addWidget(m_postButton);
    right->addLayout(bottom);
    layout->addLayout(right, 1);
}

void TFormMain::BuildSyncPage()
{
    m_tsSync = new QWidget(m_pages);
    m_tsSync->setObjectName(QStringLiteral("tsSync"));
    const int index = m_pages->addTab(m_tsSync, QStringLiteral("Sync Table"));
    m_pages->setTabToolTip(index, QStringLiteral("A table containing the links between records in the plugins"));
    auto* layout = new QVBoxLayout(m_tsSync);
    m_gridSyncView = new QTreeView(m_tsSync);
    m_gridSyncView->setObjectName(QStringLiteral("gridSyncView"));
    m_syncModel = new TSyncTableModel(this);
    m_gridSyncView->setModel(m_syncModel);
    m_gridSyncView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last column does not stretch, so its width comes from resizeColumnToContents and
    // AutoSizeSyncGrid alone.
    m_gridSyncView->header()->setStretchLastSection(false);
    m_gridSyncView->viewport()->installEventFilter(this);
    layout->addWidget(m_gridSyncView);
}

void TFormMain::BuildDebugPage()
{
    m_tsDebug = new QWidget(m_pages);
    m_tsDebug->setObjectName(QStringLiteral("tsDebug"));
    const int index = m_pages->addTab(m_tsDebug, QStringLiteral("Debug Messages"));
    m_pages->setTabToolTip(index, QStringLiteral("A list of technical messages for this session"));
    auto* layout = new QVBoxLayout(m_tsDebug);
    m_gridDebug = new QTableView(m_tsDebug);
    m_gridDebug->setObjectName(QStringLiteral("gridDebug"));
    AttachDebugLines();
    // No stretching either: AutoSizeDebugGrid gives column 2 the width that columns 0 and 1 leave.
    m_gridDebug->horizontalHeader()->setStretchLastSection(false);
    m_gridDebug->setWordWrap(true);
    m_gridDebug->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridDebug->viewport()->installEventFilter(this);
    layout->addWidget(m_gridDebug, 1);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("Export to File"), m_tsDebug);
    exportButton->setToolTip(QStringLiteral(
        "Clicking this button will export the contents of the current debug log to the specified file."));
    connect(exportButton, &QPushButton::clicked, this, &TFormMain::ExportDebugClick);
    m_printLog = new QPushButton(QStringLiteral("Print Log"), m_tsDebug);
    m_printLog->setToolTip(QStringLiteral("Clicking this button will print the contents of the current debug log"));
    connect(m_printLog, &QPushButton::clicked, this, &TFormMain::sbDebugPrintClick);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(m_printLog);
    layout->addLayout(buttons);
}

void TFormMain::BuildHistoryPage()
{
    m_tsHistory = new QWidget(m_pages);
    m_tsHistory->setObjectName(QStringLiteral("tsHistory"));
    const int index = m_pages->addTab(m_tsHistory, QStringLiteral("Session History"));
    m_pages->setTabToolTip(index,
                           QStringLiteral("A history of records that have been transferred in previous sessions"));
    auto* layout = new QVBoxLayout(m_tsHistory);
    auto* split = new QSplitter(Qt::Horizontal, m_tsHistory);
    m_gridSessionView = new QTableView(split);
    m_gridSessionView->setObjectName(QStringLiteral("gridSessionView"));
    // Both SQL models are owned by the window, not by their views.
    m_sessionModel = new QSqlQueryModel(this);
    m_gridSessionView->setModel(m_sessionModel);
    m_gridSessionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single row selection means SelectedSession reads exactly one row.
    m_gridSessionView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridSessionView->horizontalHeader()->setStretchLastSection(true);
    // A failed post's message wraps within its column rather than being cut.
    m_gridLogView = new TFittedRowsView(split);
    m_gridLogView->setObjectName(QStringLiteral("gridLogView"));
    m_logModel = new QSqlQueryModel(this);
    m_gridLogView->setModel(m_logModel);
    // AutoSizeLogGrid sets the name and message widths itself, so the last section does not
    // stretch.
    m_gridLogView->horizontalHeader()->setStretchLastSection(false);
    // The ID column numbers the rows already.
    m_gridLogView->verticalHeader()->hide();
    m_gridLogView->horizontalHeader()->setSectionsClickable(true);
    m_gridLogView->horizontalHeader()->setToolTip(
        QStringLiteral("Click a column heading to show only the rows with one of its values"));
    m_gridLogView->viewport()->installEventFilter(this);
    // A heading click opens the value menu just below that heading's left edge; a column that
    // cannot be filtered gives no menu and nothing happens.
    connect(m_gridLogView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (QMenu* menu = LogColumnMenu(section)) {
            QHeaderView* header = m_gridLogView->horizontalHeader();
            menu->popup(header->mapToGlobal(QPoint(header->sectionViewportPosition(section), header->height())));
        }
    });
    // The log grid gets a stretch factor of 3 and the session list keeps the default, so extra
    // width goes to the log grid.
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);
    auto* filterRow = new QHBoxLayout;
    m_logFilterLine = new QLabel(m_tsHistory);
    m_logFilterLine->setObjectName(QStringLiteral("LogFilterLine"));
    // Plain text, so filter values that look like markup are shown as they are.
    m_logFilterLine->setTextFormat(Qt::PlainText);
    m_logFilterLine->setWordWrap(true);
    m_clearLogColumns = new QPushButton(QStringLiteral("Clear Column Filters"), m_tsHistory);
    connect(m_clearLogColumns, &QPushButton::clicked, this, &TFormMain::ClearLogColumnFilters);
    filterRow->addWidget(m_logFilterLine, 1);
    filterRow->addWidget(m_clearLogColumns);
    layout->addLayout(filterRow);
    // Both stay hidden until ShowLogRows finds a column filter.
    m_logFilterLine->hide();
    m_clearLogColumns->hide();
    // Connected after setModel, because setModel gives the view a new selection model; connecting
    // before it would leave this signal tied to the old one.
    connect(m_gridSessionView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormMain::ShowLogRows);

    auto* bottom = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Report Options"), m_tsHistory);
    auto* optionsLayout = new QHBoxLayout(options);
    m_rbAll = new QRadioButton(QStringLiteral("All Posts"), options);
    m_rbSuccess = new QRadioButton(QStringLiteral("Successful Posts"), options);
    m_rbFailure = new QRadioButton(QStringLiteral("Failed Posts"), options);
    m_rbAll->setChecked(true);
    for (QRadioButton* rb : {m_rbAll, m_rbSuccess, m_rbFailure})
        optionsLayout->addWidget(rb);
    // Connected to clicked, which only the user raises, so SetLogFilter's own setChecked cannot
    // loop back here.
    connect(m_rbAll, &QRadioButton::clicked, this, [this] { SetLogFilter(lfAllPosts); });
    connect(m_rbSuccess, &QRadioButton::clicked, this, [this] { SetLogFilter(lfSuccessfulPosts); });
    connect(m_rbFailure, &QRadioButton::clicked, this, [this] { SetLogFilter(lfFailedPosts); });
    bottom->addWidget(options);
    bottom->addStretch(1);
    auto* exportButton = new QPushButton(QStringLiteral("Export to File"), m_tsHistory);
    connect(exportButton, &QPushButton::clicked, this, &TFormMain::ExportHistoryClick);
    bottom->addWidget(exportButton);
    m_printHistory = new QPushButton(QStringLiteral("Print History"), m_tsHistory);
    connect(m_printHistory, &QPushButton::clicked, this, &TFormMain::btnSessionLogToPrinterClick);
    bottom->addWidget(m_printHistory);
    layout->addLayout(bottom);
}
