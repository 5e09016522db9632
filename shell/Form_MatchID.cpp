#include "Form_MatchID.h"
#include "Conduit_Card.h"
#include "Conduit_Code.h"
#include "Conduit_Employee.h"
#include "Errors.h"
#include "Prompt.h"
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// ID and description of a kind that has no ID.
const QString UnknownKindMark = QStringLiteral("ERROR");

// Failures listed in the summary; the rest are counted.
constexpr int ListedFailures = 10;

bool Applies(TAccount* from, TAccount* to, TConduitItemClass itemClass)
{
    return (from->SupportedOperations(itemClass) & opRead) && (to->SupportedOperations(itemClass) & opUpdate);
}

QString DirectionText(TAccount* from, TAccount* to)
{
    return QStringLiteral("From %1 to %2").arg(from->DisplayName(), to->DisplayName());
}

QPushButton* Button(QWidget* parent, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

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

int SourceRowOf(const QTableView* grid, const QSortFilterProxyModel* filter)
{
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? filter->mapToSource(current).row() : -1;
}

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

void SetMatchID(TConduitItem* item, const QString& id)
{
    if (auto* employee = dynamic_cast<TEmployee*>(item))
        employee->EmployeeID = id;
    else if (auto* card = dynamic_cast<TCard*>(item))
        card->CardID = id;
    else if (auto* code = dynamic_cast<TCustomCode*>(item))
        code->CodeID = id;
}

bool NewIDAddsRecord(TAccount* plugin, TConduitItemClass itemClass)
{
    if (!plugin || !itemClass || plugin->ClassName() != QLatin1String("TAcctMYOB"))
        return false;
    if (!itemClass->InheritsFrom(TCard::StaticClass()) && !itemClass->InheritsFrom(TEmployee::StaticClass()))
        return false;
    return plugin->Config().ReadBool(QStringLiteral("General"), QStringLiteral("UseCardID"), true);
}

// ---- tables ----------------------------------------------------------------------------------------

const QColor TMatchTable::MatchedColour(0x00, 0xff, 0x00);
const QColor TMatchTable::UnmatchedColour(0xff, 0x00, 0x00);

TMatchTable::TMatchTable(bool isTarget, QObject* parent) : QAbstractTableModel(parent), m_isTarget(isTarget)
{
}

int TMatchTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TMatchTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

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
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    m_rows.push_back(row);
    endInsertRows();
}

void TMatchTable::SetRow(int row, const QString& id, bool matched)
{
    TMatchRow& r = m_rows.at(size_t(row));
    r.ID = id;
    r.Matched = matched;
    emit dataChanged(index(row, 0), index(row, 1));
}

void TMatchTable::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TMatchFilter::SetMode(Mode mode)
{
    m_mode = mode;
    invalidateFilter();
}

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
    QPushButton* reload = Button(this, QStringLiteral("Reload Data"), QStringLiteral("BitBtn1"));
    m_cbShow = new QComboBox(this);
    m_cbShow->setObjectName(QStringLiteral("cbShow"));
    m_cbShow->addItems(
        {QStringLiteral("All Records"), QStringLiteral("Unmatched Records"), QStringLiteral("Matched Records")});
    top->addWidget(new QLabel(QStringLiteral("Conduit"), this), 0, 0);
    top->addWidget(m_cbClasses, 1, 0);
    top->addWidget(new QLabel(QStringLiteral("Direction"), this), 0, 1);
    top->addWidget(m_cbAction, 1, 1);
    top->addWidget(reload, 1, 2);
    top->setColumnStretch(3, 1);
    top->addWidget(new QLabel(QStringLiteral("Show"), this), 0, 4);
    top->addWidget(m_cbShow, 1, 4);
    layout->addLayout(top);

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
    buttons->addStretch(1);
    buttons->addWidget(process);
    layout->addLayout(buttons);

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

TConduitClass TFormMatchID::ChosenClass() const
{
    return m_cbClasses->currentIndex() < 0 ? nullptr : ConduitFactory().FindClass(m_cbClasses->currentText());
}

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

void TFormMatchID::cbActionChange()
{
    EmptyTables();
}

void TFormMatchID::EmptyTables()
{
    m_memSource->Clear();
    m_memTarget->Clear();
    m_sourceItems.clear();
    m_targetItems.clear();
    m_sourceByID.clear();
    m_from = m_to = nullptr;
    m_loadedClass = nullptr;
    m_lblFrom->clear();
    m_lblTo->clear();
    m_cbShow->setCurrentIndex(TMatchFilter::AllRecords);
}

void TFormMatchID::FormClose()
{
    EmptyTables();
}

void TFormMatchID::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormMatchID::BitBtn1Click()
{
    const TConduitClass conduitClass = ChosenClass();
    if (!conduitClass)
        return;
    EmptyTables();
    const bool reverse = m_cbAction->currentText() == DirectionText(m_target, m_source);
    TAccount* from = reverse ? m_target : m_source;
    TAccount* to = reverse ? m_source : m_target;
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
        std::unique_ptr<TConduit> conduit = ConduitFactory().CreateConduit(m_cbClasses->currentText(), from, to);
        LoadSide(from, conduit.get(), caSource, false);
        LoadSide(to, conduit.get(), caTarget, true);
        m_from = from;
        m_to = to;
        m_loadedClass = conduitClass->ItemClass();
        m_lblFrom->setText(from->DisplayName());
        m_lblTo->setText(to->DisplayName());
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    }
    m_gridSource->setModel(m_filterSource);
    m_gridTarget->setModel(m_filterTarget);
    for (QTableView* grid : {m_gridSource, m_gridTarget}) {
        grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        grid->horizontalHeader()->resizeSection(1, 110);
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isNull()) {
        // Half a list would match against records that were never read.
        EmptyTables();
        Prompt().MessageDlg(QStringLiteral("The records could not be loaded : ") + failure, mtError, mbOK);
    }
}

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
            const QString id = MatchID(item.get()).trimmed();
            if (id.isEmpty())
                continue;
            m_sourceByID[id].push_back(m_memSource->rowCount());
            m_memSource->Append({MatchDescription(item.get()).trimmed(), id, false});
            m_sourceItems.push_back(std::move(item));
            continue;
        }
        const QString id = MatchID(item.get());
        m_memTarget->Append({MatchDescription(item.get()), id, false});
        m_targetItems.push_back(std::move(item));
        const int left = SourceRowWithID(id, true);
        if (left >= 0) {
            m_memSource->SetRow(left, m_memSource->Row(left).ID, true);
            m_memTarget->SetRow(m_memTarget->rowCount() - 1, id, true);
        }
    }
}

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
    const auto mode = TMatchFilter::Mode(qBound(0, m_cbShow->currentIndex(), 2));
    m_filterSource->SetMode(mode);
    m_filterTarget->SetMode(mode);
}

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

bool TFormMatchID::RefusedMatch(int targetRow, const QString& id)
{
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        const TMatchRow& other = m_memTarget->Row(row);
        if (row != targetRow && other.Matched && other.ID == id) {
            // Two records sharing one ID: later posts would update either of them.
            Refuse(QStringLiteral("The ID \"%1\" is already matched to \"%2\". Release that record first.")
                       .arg(id, other.Description));
            return true;
        }
    }
    const TConduitItem* item = TargetItem(targetRow);
    if (item && MatchID(item) != id && NewIDAddsRecord(m_to, m_loadedClass)) {
        Refuse(QStringLiteral("%1 identifies cards by their card ID: writing the ID \"%2\" to \"%3\" would add a "
                              "second card instead of changing this one. Switch off identifying cards by card ID "
                              "in the %1 settings to match these records.")
                   .arg(m_to->DisplayName(), id, m_memTarget->Row(targetRow).Description));
        return true;
    }
    return false;
}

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

void TFormMatchID::SpeedButton3Click()
{
    QHash<QString, std::vector<int>> blankByDescription;
    QSet<QString> taken;
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        const TMatchRow& r = m_memTarget->Row(row);
        if (r.Matched)
            taken.insert(r.ID);
        else if (r.ID.isEmpty())
            blankByDescription[r.Description].push_back(row);
    }
    const bool addsRecords = NewIDAddsRecord(m_to, m_loadedClass);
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
            if (r.Matched || !r.ID.isEmpty())
                continue;
            if (addsRecords) {
                refused = true;
                break;
            }
            const QString id = l.ID;
            m_memTarget->SetRow(right, id, true);
            m_memSource->SetRow(left, id, true);
            taken.insert(id);
            break;
        }
        if (refused)
            break;
    }
    if (refused)
        Refuse(QStringLiteral("%1 identifies cards by their card ID: giving a card without an ID a new one would add "
                              "a second card. Switch off identifying cards by card ID in the %1 settings to match "
                              "these records.")
                   .arg(m_to->DisplayName()));
}

void TFormMatchID::SpeedButton4Click()
{
    m_processed = 0;
    m_failed = 0;
    if (!m_to)
        return;
    QStringList failures;
    for (int row = 0; row < m_memTarget->rowCount(); ++row) {
        const TMatchRow& r = m_memTarget->Row(row);
        TConduitItem* item = TargetItem(row);
        if (!r.Matched || !item)
            continue;
        ++m_processed;
        SetMatchID(item, r.ID);
        QString reason;
        bool ok = false;
        try {
            QString version;
            ok = m_to->UpdateItem(item, item->KeyData(), version);
            if (!ok)
                reason = ErrorsText(m_to->Errors());
        } catch (const std::exception& e) {
            reason = ExceptionText(e);
        }
        if (ok)
            continue;
        ++m_failed;
        if (reason.trimmed().isEmpty())
            reason = QStringLiteral("no reason was given");
        const QString line = QStringLiteral("%1 [%2] : %3").arg(r.Description, r.ID, reason);
        m_to->Debug(QStringLiteral("ID Matching : ") + line);
        if (failures.size() < ListedFailures)
            failures << line;
    }
    cbShowPropertiesChange();
    if (m_failed == 0)
        return;
    QString text = QStringLiteral("%1 of %2 records could not be updated in %3:\n\n")
                       .arg(m_failed)
                       .arg(m_processed)
                       .arg(m_to->DisplayName())
        + failures.join(QLatin1Char('\n'));
    if (m_failed > failures.size())
        text += QStringLiteral("\n... and %1 more (see the debug log).").arg(m_failed - failures.size());
    Prompt().MessageDlg(text, mtError, mbOK);
}
