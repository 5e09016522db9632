/*
 * Loads the records of one chosen kind from two plugins into a left ("from") and right ("to")
 * table, pairs them by equal ID as they load, by hand or by equal description, and writes the left
 * IDs into the matched right records. FormShow offers each kind one direction can carry, choosing
 * a kind offers its directions, and Reload Data builds a conduit and runs LoadSide for each side.
 * Row n of each TMatchTable always belongs to item n of m_sourceItems or m_targetItems. Match,
 * Release and Match All change only the Matched flags and IDs in the tables; Process Now writes,
 * reads back through CheckWritten, logs and reports. EmptyTables drops all loaded state whenever
 * the kind or direction changes.
 */
#include "Form_MatchID.h"
#include "Conduit_Card.h"
#include "Conduit_Code.h"
#include "Conduit_Employee.h"
#include "Errors.h"
#include "Format.h"
#include "Prompt.h"
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// ID and description of a kind that has no ID.
const QString UnknownKindMark = QStringLiteral("ERROR");

// Failures listed in the summary; the rest are counted.
constexpr int ListedFailures = 10;

// Only a count of exactly 1 takes the singular text, so 0 reads as plural ("0 matched records").
QString PluralText(int count, const char* one, const char* many)
{
    return QLatin1String(count == 1 ? one : many);
}

// A direction applies only when the from plugin can read the kind and the to plugin can update it;
// both bits must be set.
bool Applies(TAccount* from, TAccount* to, TConduitItemClass itemClass)
{
    return (from->SupportedOperations(itemClass) & opRead) && (to->SupportedOperations(itemClass) & opUpdate);
}

// Shown in the Direction combo and also rebuilt in BitBtn1Click to tell which way was chosen, so
// both uses must produce identical text.
QString DirectionText(TAccount* from, TAccount* to)
{
    return QStringLiteral("From %1 to %2").arg(from->DisplayName(), to->DisplayName());
}

// Auto-default is off so that a focused button does not become the dialog's default and take the
// Enter key.
QPushButton* Button(QWidget* parent, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// Read-only grid selecting one whole row at a time. Sorting stays off so proxy rows keep the
// table's load order. Column 0 (Description) stretches, column 1 (ID) starts 110 pixels wide, and
// rows are the font height plus 6 pixels.
QTableView* Grid(QWidget* parent, const QString& name, QAbstractItemModel* model)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    grid->horizontalHeader()->resizeSection(1, 110);
    grid->horizontalHeader()->setSectionsClickable(false);
    return grid;
}

// Maps the grid's current proxy row back to the TMatchTable row, which is also the index into the
// item vectors; -1 when no row is current. Example: with the Matched filter showing table rows 3
// and 7, proxy row 1 gives 7.
int SourceRowOf(const QTableView* grid, const QSortFilterProxyModel* filter)
{
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? filter->mapToSource(current).row() : -1;
}

// A row hidden by the current filter, or out of range, maps to an invalid index, and the selection
// is then left as it was.
void SetSourceRow(QTableView* grid, QSortFilterProxyModel* filter, QAbstractItemModel* table, int row)
{
    const QModelIndex index = filter->mapFromSource(table->index(row, 0));
    if (!index.isValid())
        return;
    grid->setCurrentIndex(index);
    grid->selectRow(index.row());
}

} // namespace

// ---- IDs of the record kinds -----------------------------------------------------------------------

QString MatchID(const TConduitItem* item)
{
    // Returns the ID as stored, untrimmed; callers trim wherever they compare. Any kind other than
    // the three listed gets the non-empty mark.
    if (const auto* employee = dynamic_cast<const TEmployee*>(item))
        return employee->EmployeeID;
    if (const auto* card = dynamic_cast<const TCard*>(item))
        return card->CardID;
    if (const auto* code = dynamic_cast<const TCustomCode*>(item))
        return code->CodeID;
    return UnknownKindMark;
}

QString MatchDescription(const TConduitItem* item)
{
    if (const auto* employee = dynamic_cast<const TEmployee*>(item))
        return employee->Name.GetFull();
    if (const auto* card = dynamic_cast<const TCard*>(item))
        return card->AsString();
    if (const auto* code = dynamic_cast<const TCustomCode*>(item))
        return code->Description;
    return UnknownKindMark;
}

// Writes the same property MatchID reads; an item of any other kind is left unchanged without
// notice.
void SetMatchID(TConduitItem* item, const QString& id)
{
    if (auto* employee = dynamic_cast<TEmployee*>(item))
        employee->EmployeeID = id;
    else if (auto* card = dynamic_cast<TCard*>(item))
        card->CardID = id;
    else if (auto* code = dynamic_cast<TCustomCode*>(item))
        code->CodeID = id;
}

// An empty result means the plugin may give a record a new ID by updating it. A null plugin or
// class also gives empty. The decision rests on the plugin's class name: the first named class
// always refuses, the second refuses every kind, and any other class never refuses.
QString IDChangeRefusal(TAccount* plugin, TConduitItemClass itemClass)
{
    if (!plugin || !itemClass)
        return QString();
    const QString name = plugin->DisplayName();
    if (plugin->ClassName() == QLatin1String("TAcctVardun"))
        return QStringLiteral("%1 keeps the ID of a record it holds, as its other records refer to it by that ID")
            .arg(name);
    if (plugin->ClassName() != QLatin1String("TAcctMYOB"))
        return QString();
    // For cards and employees the second class refuses only while its [General] UseCardID setting
    // is on; an absent setting reads as on.
    if (itemClass->InheritsFrom(TCard::StaticClass()) || itemClass->InheritsFrom(TEmployee::StaticClass())) {
        if (!plugin->Config().ReadBool(QStringLiteral("General"), QStringLiteral("UseCardID"), true))
            return QString();
        return QStringLiteral("%1 identifies cards by their card ID, so a new ID would add a second card instead "
                              "of changing this one. Switch off identifying cards by card ID in the %1 settings "
                              "([General] UseCardID in %2) to match these records")
            .arg(name, plugin->Config().FilePath());
    }
    // Every other kind of that plugin is refused unconditionally.
    return QStringLiteral("%1 files %2 under their ID, so a new ID would add a second record instead of changing "
                          "this one")
        .arg(name, itemClass->DisplayName());
}

// ---- tables ----------------------------------------------------------------------------------------

const QColor TMatchTable::MatchedColour(0x00, 0xff, 0x00);
// Matched rows are green on both sides; the red colour is used only by the right table.
const QColor TMatchTable::UnmatchedColour(0xff, 0x00, 0x00);

// isTarget decides whether an unmatched row that carries an ID is coloured red.
TMatchTable::TMatchTable(bool isTarget, QObject* parent) : QAbstractTableModel(parent), m_isTarget(isTarget)
{
}

int TMatchTable::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children, so views never descend.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TMatchTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

// Column 0 shows the description and any other column the ID. Background: matched rows green; in
// the right table an unmatched row whose ID is not blank after trimming is red, marking a record
// that already has an ID no left row was paired with; other rows keep the palette. The foreground
// test repeats the background conditions exactly.
QVariant TMatchTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TMatchRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole: return index.column() == 0 ? row.Description : row.ID;
    case Qt::BackgroundRole:
        if (row.Matched)
            return MatchedColour;
        if (m_isTarget && !row.ID.trimmed().isEmpty())
            return UnmatchedColour;
        return QVariant();
    case Qt::ForegroundRole:
        // Black reads on both colours, whatever the palette's text colour is.
        if (row.Matched || (m_isTarget && !row.ID.trimmed().isEmpty()))
            return QColor(Qt::black);
        return QVariant();
    default: return QVariant();
    }
}

QVariant TMatchTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("Description") : QStringLiteral("ID");
}

void TMatchTable::Append(const TMatchRow& row)
{
    // First and last are both the current count, announcing one row appended at the end before it
    // is pushed.
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    m_rows.push_back(row);
    endInsertRows();
}

// at() throws std::out_of_range for a bad row. Both columns are signalled so the ID text and the
// row colours repaint together.
void TMatchTable::SetRow(int row, const QString& id, bool matched)
{
    TMatchRow& r = m_rows.at(size_t(row));
    r.ID = id;
    r.Matched = matched;
    emit dataChanged(index(row, 0), index(row, 1));
}

// A full model reset; views drop their current index and selection.
void TMatchTable::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// invalidateFilter runs filterAcceptsRow again over every table row.
void TMatchFilter::SetMode(Mode mode)
{
    m_mode = mode;
    invalidateFilter();
}

// The source model is always a TMatchTable here, which the static cast relies on. UnmatchedRecords
// accepts rows with Matched false, MatchedRecords those with Matched true.
bool TMatchFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (m_mode == AllRecords)
        return true;
    const auto* table = static_cast<const TMatchTable*>(sourceModel());
    return table->Row(sourceRow).Matched == (m_mode == MatchedRecords);
}

// ---- the dialog ------------------------------------------------------------------------------------

TFormMatchID::TFormMatchID(TAccount* source, TAccount* target, QWidget* parent)
    : QDialog(parent), m_source(source), m_target(target)
{
    setObjectName(QStringLiteral("FormMatchID"));
    setWindowTitle(QStringLiteral("Corvane Accounting Framework ID Matching Utility"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(820, 540);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    m_cbClasses = new QComboBox(this);
    m_cbClasses->setObjectName(QStringLiteral("cbClasses"));
    m_cbClasses->setMinimumWidth(180);
    m_cbAction = new QComboBox(this);
    m_cbAction->setObjectName(QStringLiteral("cbAction"));
    m_cbAction->setMinimumWidth(220);
    // Object names follow the slot names (BitBtn1Click, SpeedButton1Click and so on), which lets a
    // widget be found by name.
    QPushButton* reload = Button(this, QStringLiteral("Reload Data"), QStringLiteral("BitBtn1"));
    m_cbShow = new QComboBox(this);
    m_cbShow->setObjectName(QStringLiteral("cbShow"));
    // The item order must stay equal to TMatchFilter::Mode (0 all, 1 unmatched, 2 matched);
    // cbShowPropertiesChange and EmptyTables use the index as the mode.
    m_cbShow->addItems(
        {QStringLiteral("All Records"), QStringLiteral("Unmatched Records"), QStringLiteral("Matched Records")});
    top->addWidget(new QLabel(QStringLiteral("Conduit"), this), 0, 0);
    top->addWidget(m_cbClasses, 1, 0);
    top->addWidget(new QLabel(QStringLiteral("Direction"), this), 0, 1);
    top->addWidget(m_cbAction, 1, 1);
    top->addWidget(reload, 1, 2);
    // The empty stretching column 3 pushes the Show combo to the right edge.
    top->setColumnStretch(3, 1);
    top->addWidget(new QLabel(QStringLiteral("Show"), this), 0, 4);
    top->addWidget(m_cbShow, 1, 4);
    layout->addLayout(top);

    // Only the right table colours unmatched rows that hold an ID.
    m_memSource = new TMatchTable(false, this);
    m_memTarget = new TMatchTable(true, this);
    m_filterSource = new TMatchFilter(this);
    m_filterSource->setSourceModel(m_memSource);
    m_filterTarget = new TMatchFilter(this);
    m_filterTarget->setSourceModel(m_memTarget);
    auto* grids = new QGridLayout;
    m_lblFrom = new QLabel(this);
    m_lblTo = new QLabel(this);
    m_gridSource = Grid(this, QStringLiteral("gridSource"), m_filterSource);
    m_gridTarget = Grid(this, QStringLiteral("gridTarget"), m_filterTarget);
    grids->addWidget(m_lblFrom, 0, 0);
    grids->addWidget(m_lblTo, 0, 1);
    grids->addWidget(m_gridSource, 1, 0);
    grids->addWidget(m_gridTarget, 1, 1);
    layout->addLayout(grids, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* match = Button(this, QStringLiteral("Match Record"), QStringLiteral("SpeedButton1"));
    QPushButton* release = Button(this, QStringLiteral("Release Record"), QStringLiteral("SpeedButton2"));
    QPushButton* matchAll = Button(this, QStringLiteral("Match All Records"), QStringLiteral("SpeedButton3"));
    QPushButton* process = Button(this, QStringLiteral("Process Now"), QStringLiteral("SpeedButton4"));
    buttons->addWidget(match);
    buttons->addWidget(release);
    buttons->addWidget(matchAll);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Room for two lines from the start: the buttons beside it never move when it fills.
    m_status->setMinimumHeight(2 * m_status->fontMetrics().lineSpacing());
    buttons->addWidget(m_status, 1);
    buttons->addWidget(process);
    layout->addLayout(buttons);

    // activated fires only on a user choice, so the programmatic setCurrentIndex calls in FormShow
    // and cbClassesChange do not empty the tables again. The Show combo uses currentIndexChanged
    // so a reset by EmptyTables also resets both filters.
    connect(m_cbClasses, &QComboBox::activated, this, &TFormMatchID::cbClassesChange);
    connect(m_cbAction, &QComboBox::activated, this, &TFormMatchID::cbActionChange);
    connect(m_cbShow, &QComboBox::currentIndexChanged, this, &TFormMatchID::cbShowPropertiesChange);
    connect(reload, &QPushButton::clicked, this, &TFormMatchID::BitBtn1Click);
    connect(match, &QPushButton::clicked, this, &TFormMatchID::SpeedButton1Click);
    connect(release, &QPushButton::clicked, this, &TFormMatchID::SpeedButton2Click);
    connect(matchAll, &QPushButton::clicked, this, &TFormMatchID::SpeedButton3Click);
    connect(process, &QPushButton::clicked, this, &TFormMatchID::SpeedButton4Click);
}

TFormMatchID::~TFormMatchID() = default;

// Lists each conduit whose kind applies in either direction, then leaves no kind chosen and no
// direction offered until the user picks one.
void TFormMatchID::FormShow()
{
    m_cbClasses->clear();
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass itemClass = factory.GetClass(i)->ItemClass();
        if (Applies(m_source, m_target, itemClass) || Applies(m_target, m_source, itemClass))
            m_cbClasses->addItem(factory.GetName(i));
    }
    m_cbClasses->setCurrentIndex(-1);
    m_cbAction->clear();
}

// Looks the conduit up by the combo's text; null while no kind is chosen.
TConduitClass TFormMatchID::ChosenClass() const
{
    return m_cbClasses->currentIndex() < 0 ? nullptr : ConduitFactory().FindClass(m_cbClasses->currentText());
}

// Empties the tables first, so rows of one kind never stay beside another kind's combo.
// Source-to-target is offered first when it applies, and the first entry is selected.
void TFormMatchID::cbClassesChange()
{
    EmptyTables();
    m_cbAction->clear();
    const TConduitClass conduitClass = ChosenClass();
    if (!conduitClass)
        return;
    if (Applies(m_source, m_target, conduitClass->ItemClass()))
        m_cbAction->addItem(DirectionText(m_source, m_target));
    if (Applies(m_target, m_source, conduitClass->ItemClass()))
        m_cbAction->addItem(DirectionText(m_target, m_source));
    m_cbAction->setCurrentIndex(m_cbAction->count() > 0 ? 0 : -1);
}

// Tables loaded for one direction are never kept once another direction is chosen.
void TFormMatchID::cbActionChange()
{
    EmptyTables();
}

// Resets everything tied to the loaded tables, including m_to, so Process Now does nothing until
// the next Reload Data. Setting Show back to All Records also reapplies the filters through
// currentIndexChanged when the index changes.
void TFormMatchID::EmptyTables()
{
    m_memSource->Clear();
    m_memTarget->Clear();
    m_sourceItems.clear();
    m_targetItems.clear();
    m_sourceByID.clear();
    m_from = m_to = nullptr;
    m_loadedClass = nullptr;
    m_conduit.reset();
    m_status->clear();
    m_lblFrom->clear();
    m_lblTo->clear();
    m_cbShow->setCurrentIndex(TMatchFilter::AllRecords);
}

void TFormMatchID::FormClose()
{
    EmptyTables();
}

// Accept and reject both pass through done, so the loaded items and the conduit are released
// whenever the dialog closes that way.
void TFormMatchID::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Steps: empty the old tables, work out the direction, require both plugins connected, then load
// both sides with the grids detached. Nothing of a failed load is kept.
void TFormMatchID::BitBtn1Click()
{
    const TConduitClass conduitClass = ChosenClass();
    if (!conduitClass)
        return;
    EmptyTables();
    // Any text other than the reversed direction, including an empty combo, means source to
    // target.
    const bool reverse = m_cbAction->currentText() == DirectionText(m_target, m_source);
    TAccount* from = reverse ? m_target : m_source;
    TAccount* to = reverse ? m_source : m_target;
    // The first plugin found not connected stops the load after one message, with the tables
    // already empty.
    for (TAccount* plugin : {from, to}) {
        if (!plugin->Connected()) {
            Prompt().MessageDlg(plugin->DisplayName()
                                    + QStringLiteral(" is not connected: its records cannot be loaded."),
                                mtError, mbOK);
            return;
        }
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Filled without the grids watching, as one reset each.
    m_gridSource->setModel(nullptr);
    m_gridTarget->setModel(nullptr);
    QString failure;
    try {
        // m_from, m_to, m_loadedClass and the conduit are set only after both sides load, so an
        // exception leaves them null and the local conduit is destroyed.
        std::unique_ptr<TConduit> conduit = ConduitFactory().CreateConduit(m_cbClasses->currentText(), from, to);
        LoadSide(from, conduit.get(), caSource, false);
        LoadSide(to, conduit.get(), caTarget, true);
        m_from = from;
        m_to = to;
        m_loadedClass = conduitClass->ItemClass();
        m_conduit = std::move(conduit);
        m_lblFrom->setText(from->DisplayName());
        m_lblTo->setText(to->DisplayName());
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    }
    // The grids are reattached on success and on failure alike, and the column layout from Grid is
    // applied again after the model swap.
    m_gridSource->setModel(m_filterSource);
    m_gridTarget->setModel(m_filterTarget);
    for (QTableView* grid : {m_gridSource, m_gridTarget}) {
        grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        grid->horizontalHeader()->resizeSection(1, 110);
    }
    QApplication::restoreOverrideCursor();
    // failure stays a null string unless an exception was caught.
    if (!failure.isNull()) {
        // Half a list would match against records that were never read.
        EmptyTables();
        Prompt().MessageDlg(QStringLiteral("The records could not be loaded : ") + failure, mtError, mbOK);
    }
}

// BeforeLoad tells the plugin which side of the conduit it serves before the match dataset is
// opened with an empty filter. A null dataset gives that side no rows and is not treated as an
// error. The key is read from the dataset row and kept on the item for the later UpdateItem and
// the read-back in CheckWritten.
void TFormMatchID::LoadSide(TAccount* plugin, TConduit* conduit, TConduitAccount side, bool target)
{
    const TConduitItemClass itemClass = conduit->ItemClass();
    plugin->BeforeLoad(conduit, side);
    std::unique_ptr<TDataSet> data = plugin->GetMatchDataSet(itemClass, QString());
    if (!data)
        return;
    for (data->First(); !data->Eof(); data->Next()) {
        std::unique_ptr<TConduitItem> item = itemClass->Create(nullptr, caSource);
        item->SetAction(caNew);
        // The key the write will need, as the scan gives it.
        item->SetKeyData(plugin->getKey(itemClass, data.get()).trimmed());
        plugin->LoadItem(data.get(), item.get());
        if (!target) {
            // A left record without an ID is skipped, as it has no ID to give. Its row number is
            // recorded before Append, so it equals the new row; IDs "A", "B", "A" give
            // m_sourceByID["A"] = {0, 2}.
            const QString id = MatchID(item.get()).trimmed();
            if (id.isEmpty())
                continue;
            m_sourceByID[id].push_back(m_memSource->rowCount());
            m_memSource->Append({MatchDescription(item.get()).trimmed(), id, false});
            m_sourceItems.push_back(std::move(item));
            continue;
        }
        // Right rows keep the ID and description as read, untrimmed, and an exact match is looked
        // up: "A " on the right does not pair with a left "A".
        const QString id = MatchID(item.get());
        m_memTarget->Append({MatchDescription(item.get()), id, false});
        m_targetItems.push_back(std::move(item));
        // The first left row with the ID that is still unmatched pairs with this record. With left
        // rows 0 and 2 holding "A", the first right "A" takes row 0, the second row 2, and a third
        // stays unmatched and shows red.
        const int left = SourceRowWithID(id, true);
        if (left >= 0) {
            m_memSource->SetRow(left, m_memSource->Row(left).ID, true);
            m_memTarget->SetRow(m_memTarget->rowCount() - 1, id, true);
        }
    }
}

// Returns the first row in load order carrying the ID; with unmatchedOnly, matched rows are passed
// over. -1 when the ID is absent or, with unmatchedOnly, every row with it is matched.
int TFormMatchID::SourceRowWithID(const QString& id, bool unmatchedOnly) const
{
    const auto it = m_sourceByID.constFind(id);
    if (it == m_sourceByID.constEnd())
        return -1;
    for (int row : *it)
        if (!unmatchedOnly || !m_memSource->Row(row).Matched)
            return row;
    return -1;
}

void TFormMatchID::cbShowPropertiesChange()
{
    // The index is clamped into the three modes; -1 from a cleared combo becomes AllRecords.
    const auto mode = TMatchFilter::Mode(qBound(0, m_cbShow->currentIndex(), 2));
    m_filterSource->SetMode(mode);
    m_filterTarget->SetMode(mode);
}

// Null for any row outside the loaded items, including -1; right rows and items share indices.
TConduitItem* TFormMatchID::TargetItem(int row) const
{
    return row >= 0 && row < int(m_targetItems.size()) ? m_targetItems[size_t(row)].get() : nullptr;
}

int TFormMatchID::CurrentSourceRow() const
{
    return SourceRowOf(m_gridSource, m_filterSource);
}

int TFormMatchID::CurrentTargetRow() const
{
    return SourceRowOf(m_gridTarget, m_filterTarget);
}

void TFormMatchID::SetCurrentSourceRow(int row)
{
    SetSourceRow(m_gridSource, m_filterSource, m_memSource, row);
}

void TFormMatchID::SetCurrentTargetRow(int row)
{
    SetSourceRow(m_gridTarget, m_filterTarget, m_memTarget, row);
}

void TFormMatchID::Refuse(const QString& message)
{
    Prompt().MessageDlg(message, mtWarning, mbOK);
}

// True means a warning was shown and the match must not be made. Each other right row is checked
// for being matched to the same ID or for its record already holding it as loaded; then the chosen
// row is allowed when its record already holds the ID, since nothing would be written, and
// otherwise only when the receiving plugin accepts an ID change.
bool TFormMatchID::RefusedMatch(int targetRow, const QString& id)
{
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        if (row == targetRow)
            continue;
        const TMatchRow& other = m_memTarget->Row(row);
        const TConduitItem* record = TargetItem(row);
        // Two records sharing one ID: later posts would update either of them, and a system that
        // files records by ID refuses the second or adds a record.
        if (other.Matched && other.ID == id) {
            Refuse(QStringLiteral("The ID \"%1\" is already matched to \"%2\". Release that record first.")
                       .arg(id, other.Description));
            return true;
        }
        // This tests the record's ID as loaded, not the row's: a right row released back to a
        // blank ID still blocks its loaded ID until the record is given another one.
        if (record && MatchID(record).trimmed() == id) {
            Refuse(QStringLiteral("The ID \"%1\" is already held by \"%2\" in %3. Give that record another ID "
                                  "first.")
                       .arg(id, other.Description, m_to->DisplayName()));
            return true;
        }
    }
    const TConduitItem* item = TargetItem(targetRow);
    if (!item || MatchID(item).trimmed() == id)
        return false;
    const QString refusal = IDChangeRefusal(m_to, m_loadedClass);
    if (refusal.isEmpty())
        return false;
    Refuse(QStringLiteral("The ID \"%1\" cannot be written to \"%2\": %3.")
               .arg(id, m_memTarget->Row(targetRow).Description, refusal));
    return true;
}

// Both grids need a current row; the left row's ID is copied to the right row and both are marked
// matched.
void TFormMatchID::SpeedButton1Click()
{
    const int left = CurrentSourceRow();
    const int right = CurrentTargetRow();
    if (left < 0 || right < 0)
        return;
    const QString id = m_memSource->Row(left).ID;
    if (RefusedMatch(right, id))
        return;
    m_memTarget->SetRow(right, id, true);
    m_memSource->SetRow(left, id, true);
}

// Only a matched right row can be released. Its ID is cleared so it shows neither green nor red,
// and the first left row carrying that ID, matched or not, is unmarked.
void TFormMatchID::SpeedButton2Click()
{
    const int right = CurrentTargetRow();
    if (right < 0 || !m_memTarget->Row(right).Matched)
        return;
    const QString id = m_memTarget->Row(right).ID;
    m_memTarget->SetRow(right, QString(), false);
    const int left = SourceRowWithID(id, false);
    if (left >= 0)
        m_memSource->SetRow(left, m_memSource->Row(left).ID, false);
}

// Pairs by exact description: each unmatched left row whose ID is not taken goes to the first
// right row with the same description that has no ID and is not matched. Example: left "Smith"/7
// and "Smith"/9 with two blank right "Smith" rows give the first 7 and the second 9.
void TFormMatchID::SpeedButton3Click()
{
    QHash<QString, std::vector<int>> blankByDescription;
    // IDs matched or held on the right: a second record with one would share it.
    QSet<QString> taken;
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        const TMatchRow& r = m_memTarget->Row(row);
        // A right record's loaded ID counts as taken even when its row ID was since cleared by a
        // release.
        if (const TConduitItem* record = TargetItem(row); record && !MatchID(record).trimmed().isEmpty())
            taken.insert(MatchID(record).trimmed());
        if (r.Matched)
            taken.insert(r.ID);
        else if (r.ID.isEmpty())
            blankByDescription[r.Description].push_back(row);
    }
    // Every candidate has an empty ID, so each pairing would change an ID; when the receiving
    // plugin refuses ID changes, the first candidate stops the whole run before any pair is made,
    // with one message.
    const QString refusal = IDChangeRefusal(m_to, m_loadedClass);
    const bool addsRecords = !refusal.isEmpty();
    bool refused = false;
    for (int left = 0; left < m_memSource->rowCount(); ++left) {
        const TMatchRow& l = m_memSource->Row(left);
        if (l.Matched || taken.contains(l.ID))
            continue;
        const auto candidates = blankByDescription.constFind(l.Description);
        if (candidates == blankByDescription.constEnd())
            continue;
        for (int right : *candidates) {
            const TMatchRow& r = m_memTarget->Row(right);
            // A candidate may have been paired earlier in this run; SetRow gave it a non-empty ID.
            if (r.Matched || !r.ID.isEmpty())
                continue;
            if (addsRecords) {
                refused = true;
                break;
            }
            const QString id = l.ID;
            m_memTarget->SetRow(right, id, true);
            m_memSource->SetRow(left, id, true);
            // Marking the ID taken makes a later left row with the same ID skip.
            taken.insert(id);
            break;
        }
        if (refused)
            break;
    }
    if (refused)
        Refuse(QStringLiteral("Records without an ID cannot be given one: %1.").arg(refusal));
}

// One pending ID write. OldID is the ID as loaded, restored on failure; Key is the key captured at
// load time, used for the update and the read-back; Failure stays empty while the write counts as
// done.
struct TFormMatchID::TWrite {
    int Row;
    QString OldID;
    QString NewID;
    QString Key;
    QString Failure; // empty when written
};

// Counters start at zero, so the Last accessors give zeros when nothing is loaded. Matched right
// rows whose record already holds the row's ID (both trimmed) count as unchanged; the rest become
// writes.
void TFormMatchID::SpeedButton4Click()
{
    m_written = m_failed = m_unchanged = 0;
    if (!m_to)
        return;
    const QString to = m_to->DisplayName();
    const QString kind = m_loadedClass->DisplayName();
    std::vector<TWrite> writes;
    int matched = 0;
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        const TMatchRow& r = m_memTarget->Row(row);
        const TConduitItem* item = TargetItem(row);
        if (!r.Matched || !item)
            continue;
        ++matched;
        // A record that has its ID already is left as it is: there is nothing to write.
        if (MatchID(item).trimmed() == r.ID.trimmed())
            ++m_unchanged;
        else
            writes.push_back({row, MatchID(item), r.ID, item->KeyData(), QString()});
    }

    // The receiving side's settings have the last word, also where every ID agrees already.
    const QString refusal = m_to->OperationRefusal(m_loadedClass, caUpdate);
    // Checked after counting so the history line can give the number matched. Unchanged is reset
    // so LastUnchanged reports 0 when nothing was written.
    if (!refusal.isEmpty()) {
        m_unchanged = 0;
        const QString text = QStringLiteral("Nothing was written: ") + refusal + QLatin1Char('.');
        LogResult(QStringLiteral("ID Matching (%1 matched %2)").arg(matched).arg(kind), text, false);
        Report(QStringLiteral("Nothing was written: the %1 settings keep %2 from being updated.").arg(to, kind), text,
               mtWarning);
        return;
    }
    // No writes: either nothing is matched or every matched record already holds its ID.
    if (writes.empty()) {
        const QString text = matched == 0 ? QStringLiteral("Nothing to write: no record is matched.")
                                          : QStringLiteral("Nothing to write: %1 in %2 already %3.")
                                                .arg(Counted(matched, "matched record", "matched records"), to,
                                                     PluralText(matched, "has its ID", "have their IDs"));
        Report(text, text, mtInformation);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (TWrite& write : writes) {
        TConduitItem* item = TargetItem(write.Row);
        // The new ID is set on the item itself, as UpdateItem receives the item. Errors are
        // cleared first so the failure text comes only from this write.
        SetMatchID(item, write.NewID);
        bool ok = false;
        try {
            QString version;
            m_to->Errors().Clear();
            ok = m_to->UpdateItem(item, write.Key, version);
            if (!ok)
                write.Failure = ErrorsText(m_to->Errors());
        } catch (const std::exception& e) {
            write.Failure = ExceptionText(e);
        }
        if (ok)
            continue;
        // A failure must carry text, since an empty Failure means written.
        if (write.Failure.trimmed().isEmpty())
            write.Failure = QStringLiteral("no reason was given");
        // The record keeps what its system holds, so that Process Now tries it again.
        SetMatchID(item, write.OldID);
    }
    QStringList notes;
    // The read-back runs while the wait cursor still shows, and can turn writes the plugin
    // accepted into failures.
    CheckWritten(writes, notes);
    QApplication::restoreOverrideCursor();

    QStringList failures;
    // Counts are taken only after CheckWritten. Each failure goes to the history and the plugin's
    // debug output, but the message lists only the first ListedFailures: 13 failures list 10 and
    // add "... and 3 more".
    for (const TWrite& write : writes) {
        const QString name = m_memTarget->Row(write.Row).Description;
        if (write.Failure.isEmpty()) {
            ++m_written;
            LogResult(
                name,
                write.OldID.trimmed().isEmpty()
                    ? QStringLiteral("ID Matching: the ID \"%1\" was written (the record had none)").arg(write.NewID)
                    : QStringLiteral("ID Matching: the ID changed from \"%1\" to \"%2\"")
                          .arg(write.OldID.trimmed(), write.NewID),
                true);
            continue;
        }
        ++m_failed;
        LogResult(name,
                  QStringLiteral("ID Matching: the ID \"%1\" was not written: %2").arg(write.NewID, write.Failure),
                  false);
        const QString line = QStringLiteral("%1 [%2] : %3").arg(name, write.NewID, write.Failure);
        m_to->Debug(QStringLiteral("ID Matching : ") + line);
        if (failures.size() < ListedFailures)
            failures << line;
    }
    for (const QString& note : notes)
        LogResult(QStringLiteral("ID Matching (%1)").arg(kind), QStringLiteral("ID Matching: ") + note, false);
    // Applies the Show filter again to the tables as they stand.
    cbShowPropertiesChange();

    // A short line for the status label; the full text becomes its tooltip and the message, shown
    // as a warning when any write failed or a note was added.
    QStringList status{QStringLiteral("%1 written to %2").arg(Counted(m_written, "ID", "IDs"), to)};
    if (m_failed > 0)
        status << QStringLiteral("%1 failed").arg(m_failed);
    if (m_unchanged > 0)
        status
            << QStringLiteral("%1 already had %2").arg(m_unchanged).arg(PluralText(m_unchanged, "its ID", "their IDs"));
    QString text = QStringLiteral("%1 written to %2 (%3).").arg(Counted(m_written, "ID", "IDs"), to, kind);
    if (m_failed > 0) {
        text += QStringLiteral("\n\n%1 could not be written:\n").arg(Counted(m_failed, "ID", "IDs"))
            + failures.join(QLatin1Char('\n'));
        if (m_failed > failures.size())
            text += QStringLiteral("\n... and %1 more (see the Session History).").arg(m_failed - failures.size());
    }
    for (const QString& note : notes)
        text += QStringLiteral("\n\n") + note;
    if (m_unchanged > 0)
        text += QStringLiteral("\n\n%1 already had %2 and %3 not written.")
                    .arg(Counted(m_unchanged, "matched record", "matched records"),
                         PluralText(m_unchanged, "its ID", "their IDs"), PluralText(m_unchanged, "was", "were"));
    Report(status.join(QStringLiteral(", ")) + QLatin1Char('.'), text,
           m_failed > 0 || !notes.isEmpty() ? mtWarning : mtInformation);
}

// Skipped when nothing counts as written. The receiving side is read again through the same
// conduit as the target; keys and IDs are trimmed, and a key met twice keeps the ID of its last
// row.
void TFormMatchID::CheckWritten(std::vector<TWrite>& writes, QStringList& notes)
{
    const auto written = [&] {
        int count = 0;
        for (const TWrite& write : writes)
            count += write.Failure.isEmpty();
        return count;
    };
    if (written() == 0)
        return;
    // What the receiving system holds now, by key: a write the plugin took but its system did not
    // (an ID another record has, a row found by another column) must not pass for written.
    QHash<QString, QString> idByKey;
    QSet<QString> ids;
    int records = 0;
    try {
        m_to->BeforeLoad(m_conduit.get(), caTarget);
        std::unique_ptr<TDataSet> data = m_to->GetMatchDataSet(m_loadedClass, QString());
        if (data)
            for (data->First(); !data->Eof(); data->Next()) {
                std::unique_ptr<TConduitItem> item = m_loadedClass->Create(nullptr, caSource);
                item->SetAction(caNew);
                const QString key = m_to->getKey(m_loadedClass, data.get()).trimmed();
                m_to->LoadItem(data.get(), item.get());
                idByKey.insert(key, MatchID(item.get()).trimmed());
                ids.insert(MatchID(item.get()).trimmed());
                ++records;
            }
    } catch (const std::exception& e) {
        // A failed read-back leaves every write as it was and adds one note.
        notes << QStringLiteral("The written IDs could not be read back from %1 : %2")
                     .arg(m_to->DisplayName(), ExceptionText(e));
        return;
    }
    for (TWrite& write : writes) {
        if (!write.Failure.isEmpty())
            continue;
        const QString wanted = write.NewID.trimmed();
        const auto found = idByKey.constFind(write.Key.trimmed());
        // A key found with another ID fails the write. A key not found passes only when some
        // record now holds the wanted ID, as the key may have changed with it. Failed writes get
        // their old ID back.
        if (found != idByKey.constEnd() && *found != wanted)
            write.Failure = QStringLiteral("%1 took the write, but the record still holds the ID \"%2\"")
                                .arg(m_to->DisplayName(), *found);
        else if (found == idByKey.constEnd() && !ids.contains(wanted))
            write.Failure = QStringLiteral("the record was not found in %1 after the write").arg(m_to->DisplayName());
        if (!write.Failure.isEmpty())
            SetMatchID(TargetItem(write.Row), write.OldID);
    }
    // More records than were loaded suggests an update added a record: 40 loaded and 42 read give
    // "2 more".
    if (records > int(m_targetItems.size()))
        notes << QStringLiteral("%1 now holds %2 more %3 than before: a record may have been added instead of "
                                "changed.")
                     .arg(m_to->DisplayName())
                     .arg(records - int(m_targetItems.size()))
                     .arg(m_loadedClass->DisplayName());
}

void TFormMatchID::LogResult(const QString& name, const QString& message, bool success)
{
    // Only when the receiving plugin logs posts; the line is filed under the conduit and the
    // accounts of the loaded tables.
    if (m_to->LogPosts())
        m_to->PostLog(m_conduit.get(), m_from, m_to, name, message, success, 0);
}

void TFormMatchID::Report(const QString& status, const QString& message, TMsgDlgType type)
{
    // The status label takes the short text and its tooltip the full text, which is also shown as
    // a modal message.
    m_status->setText(status);
    m_status->setToolTip(message);
    Prompt().MessageDlg(message, type, mbOK);
}
