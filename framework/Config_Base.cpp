/*
 * Builds the settings frame that every plugin shares: a tab widget with a "General" page holding
 * an empty boxed panel, and a "Conduits" page with a fixed header over a scrolling column of
 * capability rows. SetupConduits fills the column with one TConduitCapabilities row per registered
 * conduit whose item class the account supports for at least one operation; each row reads the
 * account's supported and enabled operation bits to set up its four boxes. SaveToAccount writes
 * each row's ticked bits back and deletes the rows, so it must come after SetupConduits. The
 * header's first section is resized with the scroll area's viewport so the operation columns stay
 * above the boxes.
 */
#include "Config_Base.h"
#include "Acct_Base.h"
#include "Prompt.h"
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int HeaderHeight = 17;
// The width of each of the four operation header sections and the step between check boxes; four
// of them make 200, equal to TConduitCapabilities::ChecksWidth, so the boxes line up under the
// captions.
constexpr int OperationColumnWidth = 50;
// Indexed by TConduitAction value 0 to 3, in the same order as the header captions Read, New,
// Update, Delete.
const char* const OperationBoxNames[4] = {"cbRead", "cbNew", "cbUpdate", "cbDelete"};
}

// ---- TConduitCapabilities ------------------------------------------------------------------------

TConduitCapabilities::TConduitCapabilities(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A fixed height lets the rows stack in the holder's layout at RowHeight each.
    setFixedHeight(RowHeight);
}

// Each call adds a new label and check panel, so it is meant to run once per row, after the row
// has a parent.
void TConduitCapabilities::Setup(TAccount* account, TConduitItemClass itemClass)
{
    m_account = account;
    m_itemClass = itemClass;
    m_label = new QLabel(itemClass->DisplayName(), this);
    m_label->setObjectName(QStringLiteral("Label"));
    m_label->move(10, 5);
    m_checks = new QWidget(this);
    m_checks->setObjectName(QStringLiteral("Panel"));
    // The row may not have its laid-out width yet; resizeEvent moves the panel once the layout
    // gives it one.
    m_checks->setGeometry(width() - ChecksWidth, 0, ChecksWidth, RowHeight);
    // Example: supported has the Read and Update bits and enabled has only Read, so Read is
    // enabled and ticked, Update is enabled and unticked, and New and Delete are disabled; an
    // enabled bit that is not supported gives a disabled but ticked box.
    const int supported = account->SupportedOperations(itemClass);
    const int enabled = account->Capabilities(itemClass);
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = new QCheckBox(m_checks);
        box->setObjectName(QLatin1String(OperationBoxNames[i]));
        // Box i sits 20 px into its 50 px column: x = 20, 70, 120 and 170 within the panel.
        box->move(20 + OperationColumnWidth * i, 3);
        const int bit = OperationBit(TConduitAction(i));
        box->setEnabled(supported & bit);
        box->setChecked(enabled & bit);
        m_boxes[i] = box;
    }
}

// Disabled boxes that are ticked still add their bit; a row whose Setup never ran has null boxes
// and gives 0.
int TConduitCapabilities::Ticked() const
{
    int set = 0;
    for (int i = 0; i < 4; ++i)
        if (m_boxes[i] && m_boxes[i]->isChecked())
            set |= OperationBit(TConduitAction(i));
    return set;
}

void TConduitCapabilities::resizeEvent(QResizeEvent* event)
{
    // m_checks is null until Setup runs; the panel takes the row's full height rather than
    // RowHeight.
    QFrame::resizeEvent(event);
    // The boxes stay aligned to the right edge, under the header's operation columns.
    if (m_checks)
        m_checks->setGeometry(width() - ChecksWidth, 0, ChecksWidth, height());
}

// ---- TConfig -------------------------------------------------------------------------------------

TConfig::TConfig(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcConfig = new QTabWidget(this);
    pcConfig->setObjectName(QStringLiteral("pcConfig"));
    pcConfig->setUsesScrollButtons(true);
    layout->addWidget(pcConfig);

    // Created without a parent; addTab reparents the page to the tab widget.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* generalLayout = new QVBoxLayout(TabSheet1);
    generalLayout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(TabSheet1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    generalLayout->addWidget(Panel1);
    pcConfig->addTab(TabSheet1, QStringLiteral("General"));

    tsConduits = new QWidget;
    tsConduits->setObjectName(QStringLiteral("tsConduits"));
    auto* conduitsLayout = new QVBoxLayout(tsConduits);
    conduitsLayout->setContentsMargins(0, 0, 0, 0);
    panConduits = new QWidget(tsConduits);
    panConduits->setObjectName(QStringLiteral("panConduits"));
    conduitsLayout->addWidget(panConduits);
    pcConfig->addTab(tsConduits, QStringLiteral("Conduits"));

    auto* panLayout = new QVBoxLayout(panConduits);
    panLayout->setContentsMargins(0, 0, 0, 0);
    panLayout->setSpacing(0);
    HeaderControl1 = new QHeaderView(Qt::Horizontal, panConduits);
    HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
    // The model only carries the five captions; parenting it to the header frees it with the
    // header.
    auto* headerModel = new QStandardItemModel(0, 5, HeaderControl1);
    const QStringList captions = {QStringLiteral("Conduit Name"), QStringLiteral("Read"), QStringLiteral("New"),
                                  QStringLiteral("Update"), QStringLiteral("Delete")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* item = new QStandardItem(captions.at(i));
        item->setTextAlignment(i == 0 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        headerModel->setHorizontalHeaderItem(i, item);
    }
    HeaderControl1->setModel(headerModel);
    HeaderControl1->setFixedHeight(HeaderHeight);
    HeaderControl1->setSectionsClickable(false);
    // Sections are fixed and not clickable; only section 0 ever changes width, in
    // HeaderControl1Resize.
    HeaderControl1->setSectionResizeMode(QHeaderView::Fixed);
    HeaderControl1->setStretchLastSection(false);
    for (int i = 1; i < 5; ++i)
        HeaderControl1->resizeSection(i, OperationColumnWidth);
    panLayout->addWidget(HeaderControl1);

    sbCapabilities = new QScrollArea(panConduits);
    sbCapabilities->setObjectName(QStringLiteral("sbCapabilities"));
    sbCapabilities->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget makes the row holder follow the viewport width, so the right-aligned
    // check panels stay visible with no horizontal scrolling.
    sbCapabilities->setWidgetResizable(true);
    m_rowHolder = new QWidget;
    auto* rowLayout = new QVBoxLayout(m_rowHolder);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // SetupConduits inserts rows above this stretch, which keeps them packed at the top.
    rowLayout->addStretch(1);
    sbCapabilities->setWidget(m_rowHolder);
    // Watching the viewport rather than the scroll area means its width already excludes a
    // vertical scroll bar, so the header narrows when the bar appears.
    sbCapabilities->viewport()->installEventFilter(this);
    panLayout->addWidget(sbCapabilities);

    // The dialog that shows the frame decides whether the "Conduits" page is offered.
    pcConfig->setTabVisible(pcConfig->indexOf(tsConduits), false);
    // A first sizing from the viewport's width before the frame is shown; later viewport resizes
    // correct it.
    HeaderControl1Resize();
}

TConfig::~TConfig() = default;

// FreeRows runs first, so calling this again replaces the rows instead of adding to them; rows are
// named Capabilities1, Capabilities2 and so on by position.
void TConfig::SetupConduits(TAccount* account)
{
    FreeRows();
    m_account = account;
    auto* rowLayout = static_cast<QVBoxLayout*>(m_rowHolder->layout());
    const TConduitFactory& registry = ConduitFactory();
    for (int i = 0; i < registry.Count(); ++i) {
        TConduitItemClass itemClass = registry.GetClass(i)->ItemClass();
        if (!itemClass || account->SupportedOperations(itemClass) == 0)
            continue;
        auto* row = new TConduitCapabilities(m_rowHolder);
        row->setObjectName(QStringLiteral("Capabilities%1").arg(m_rows.size() + 1));
        // Above the closing stretch, so the rows stay at the top.
        rowLayout->insertWidget(rowLayout->count() - 1, row);
        row->Setup(account, itemClass);
        m_rows.append(row);
    }
    pcConfig->setCurrentIndex(0);
}

// With no account, or a connected one, nothing changes. Otherwise pages from index 2 on are
// hidden; with General, Conduits and two plugin pages, the two plugin pages are hidden and the
// Conduits tab keeps its visibility.
void TConfig::LoadFromAccount()
{
    if (!m_account || m_account->Connected())
        return;
    if (m_notConnectedWarning)
        Prompt().ShowMessage(QStringLiteral("Plugin is not connected. Not all options will be visible ..."));
    for (int i = 2; i < pcConfig->count(); ++i)
        pcConfig->setTabVisible(i, false);
}

// Rows are deleted even without an account, so afterwards Capabilities() is empty until
// SetupConduits runs again.
void TConfig::SaveToAccount()
{
    while (!m_rows.isEmpty()) {
        TConduitCapabilities* row = m_rows.takeFirst();
        if (m_account)
            m_account->WriteCapabilities(row->ItemClass(), row->Ticked());
        delete row;
    }
}

void TConfig::SetTabVisible(bool value)
{
    pcConfig->setTabVisible(pcConfig->indexOf(tsConduits), value);
}

bool TConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sbCapabilities->viewport() && event->type() == QEvent::Resize)
        HeaderControl1Resize();
    // The base call lets the resize event go on to the viewport.
    return QWidget::eventFilter(watched, event);
}

// Example: a 400 px viewport minus the four 50 px sections leaves 200 px for the name column; a
// viewport under 200 px gives 0 instead of a negative width.
void TConfig::HeaderControl1Resize()
{
    int others = 0;
    for (int i = 1; i < HeaderControl1->count(); ++i)
        others += HeaderControl1->sectionSize(i);
    HeaderControl1->resizeSection(0, qMax(0, sbCapabilities->viewport()->width() - others));
}

void TConfig::FreeRows()
{
    // Deleting a row also takes it out of the holder's layout.
    qDeleteAll(m_rows);
    m_rows.clear();
}
