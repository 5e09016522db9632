/*
 * Shows a conduit's pairs in a table. TPairModel copies each pair's tick, user action, record
 * actions and values into rows on Fill, builds the record, date and status texts only when a row
 * is first displayed, and keeps running totals plus the widest value per side. TPairGrid views
 * that model: it measures row heights lazily for the rows in view and sizes the value and
 * user-action columns. TPairFooter paints the two totals aligned under the value columns. Ticks
 * and user actions changed in the grid stay in the rows until KeepChoices writes them back to the
 * conduit.
 */
#include "PairGrid.h"
#include "Acct_Base_Bitmaps.h"
#include "DateTime.h"
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The grid's colour for the user-action column.
const QColor SkyBlue(0xa6, 0xca, 0xf0);

// Keeps at most Size characters; shorter text is returned unchanged.
QString Cut(const QString& text, int size)
{
    return text.size() > size ? text.left(size) : text;
}

// An empty icon when the bitmap cannot be loaded, so the cell shows no picture.
QIcon IconOf(const QString& name)
{
    const QImage image = LoadBitmap(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Check boxes and pictures without text sit in the middle of their cells; a click anywhere in a
// "Sel" cell toggles the tick.
class TCentredDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell's background and selection with the style but without its check box, icon or
    // text. It then draws the check box, or else the icon, centred on the whole cell rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool check = opt.features & QStyleOptionViewItem::HasCheckIndicator;
        const QIcon icon = opt.icon;
        // Measured while the option still carries the check feature; only its size is used below.
        const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
        opt.icon = QIcon();
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (check) {
            QStyleOptionViewItem box = opt;
            box.rect = QRect(QPoint(0, 0), indicator.size());
            box.rect.moveCenter(option.rect.center());
            // The tick state is taken from the model, replacing whatever On/Off state the copied
            // option carried.
            box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off))
                | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
        } else if (!icon.isNull()) {
            QRect target(QPoint(0, 0), opt.decorationSize);
            target.moveCenter(option.rect.center());
            icon.paint(painter, target);
        }
    }

    // Acts only on checkable, enabled cells. A double click is swallowed so it cannot do more than
    // the release that toggles. A left release inside the cell, or Space or Select, flips the
    // state through setData. Any other event is left unhandled.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
        } else {
            return false;
        }
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Returns setData's result, so a change the model refuses counts as unhandled.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

// Rounds half away from zero on the decimal text, so 2.675 shows as 2.68.
qint64 Cents(double value)
{
    // The absolute value is printed with nine decimals and the cents are read as digits, not by
    // multiplying the double. For example, 2.675 prints as 2.675000000: 200 + 67 = 267, and the 5
    // in the third decimal makes it 268. Callers add the sign.
    const QString text = QString::number(std::abs(value), 'f', 9);
    const int dot = text.indexOf(QLatin1Char('.'));
    qint64 cents = text.left(dot).toLongLong() * 100 + text.mid(dot + 1, 2).toLongLong();
    if (text.at(dot + 3) >= QLatin1Char('5'))
        ++cents;
    return cents;
}

// The trimmed text of a record of Item's kind and action whose fields are all unset: what the
// kind's text is without anything filled in (" : ", "Invoice  from").
const QString& BlankText(const TConduitItem& item)
{
    // Cached per class and action for the rest of the run; the first request for a pair of them
    // creates a blank record to read its text.
    static std::map<std::pair<TConduitItemClass, int>, QString> texts;
    const auto key = std::pair(item.ItemClass(), int(item.Action()));
    auto known = texts.find(key);
    if (known == texts.end()) {
        auto blank = item.ItemClass()->Create(nullptr, item.Account());
        blank->SetAction(item.Action());
        // std::map never moves its elements, so the returned reference stays valid as later
        // entries are added.
        known = texts.emplace(key, blank->AsString().trimmed()).first;
    }
    return known->second;
}

// The record holds nothing of its system: no field is set, as on the receiving side of a post
// that failed. Text is its trimmed text; only a text that is the kind's blank one is looked into.
bool HoldsNothing(const TConduitItem& item, const QString& text)
{
    // The cheap text comparison comes first; the XML of the record and of a fresh blank are built
    // and compared only when the texts match.
    if (text != BlankText(item))
        return false;
    auto blank = item.ItemClass()->Create(nullptr, item.Account());
    const QString root = item.ClassName();
    return item.ToXML(root) == blank->ToXML(root);
}

} // namespace

// Empty for a missing or blank record. A record to delete whose text is blank or just ":" shows
// its key data instead, so the row still says which record goes. For example, the text " : " trims
// to ":" and shows the key.
QString ItemDisplayText(const TConduitItem* item)
{
    if (!item)
        return QString();
    const QString text = item->AsString().trimmed();
    const bool blank = text.isEmpty() || HoldsNothing(*item, text);
    if (item->Action() == caDelete && (blank || text == QLatin1String(":")))
        return item->KeyData().trimmed();
    return blank ? QString() : text;
}

// Dollars with thousands commas and two decimals; empty for a non-finite value or one that rounds
// to zero cents. For example, -1234567.891 gives 123456789 cents, whole part 1234567 becomes
// "1,234,567", and the text is "-$1,234,567.89".
QString CurrencyText(double value)
{
    if (!std::isfinite(value))
        return QString();
    const qint64 cents = Cents(value);
    if (cents == 0)
        return QString();
    QString whole = QString::number(cents / 100);
    // Inserts go from right to left, so each insert leaves the positions still to come unchanged.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    const QString text = QLatin1Char('$') + whole + QLatin1Char('.')
        + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // The sign comes from the value because Cents worked on its absolute value; zero cents already
    // returned empty, so "-$0.00" never shows.
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString DisplayDateText(TDateTime date)
{
    // A date of zero or below shows nothing.
    return date > 0 ? FormatDateTime(QStringLiteral("dd/mm/yy"), date) : QString();
}

QIcon RecordActionIcon(int action)
{
    // Loaded once, on the first call; slot 0 and any action outside 0 to 3 show no picture.
    static const QIcon icons[4] = {QIcon(), IconOf(QStringLiteral("caNew")), IconOf(QStringLiteral("caUpdate")),
                                   IconOf(QStringLiteral("caDelete"))};
    return action >= 0 && action < 4 ? icons[action] : QIcon();
}

QIcon PostErrorIcon()
{
    // Drawn once on first use: a red disc with a white cross, 16 by 16 pixels.
    static const QIcon icon = [] {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x9b, 0x11, 0x11), 1));
        painter.setBrush(QColor(0xd9, 0x2b, 0x2b));
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
        painter.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
        return QIcon(picture);
    }();
    return icon;
}

QIcon UserActionIcon(int userAction)
{
    // Loaded once; a user action outside 0 to 3 gets no picture.
    static const QIcon icons[4] = {IconOf(QStringLiteral("uaSourceUpdatesTarget")),
                                   IconOf(QStringLiteral("uaTargetUpdatesSource")),
                                   IconOf(QStringLiteral("uaDoNotProcess")), IconOf(QStringLiteral("uaMarkAsUpdated"))};
    return userAction >= 0 && userAction < 4 ? icons[userAction] : QIcon();
}

// ---- model -----------------------------------------------------------------------------------------

struct TPairModel::Texts {
    // The display texts of one row, built once by TextsOf.
    QString SrcData, TgtData, SrcDate, TgtDate, Status;
};

TPairModel::TPairModel(QObject* parent) : QAbstractTableModel(parent)
{
}

TPairModel::~TPairModel() = default;

void TPairModel::SetCaptions(const QString& source, const QString& target)
{
    m_captions[caSource] = source;
    m_captions[caTarget] = target;
    emit headerDataChanged(Qt::Horizontal, colSrcData, colTgtData);
}

void TPairModel::SetUserActionHeading(const QString& heading)
{
    if (heading == m_userActionHeading)
        return;
    m_userActionHeading = heading;
    emit headerDataChanged(Qt::Horizontal, colUserAction, colUserAction);
}

// Rebuilds every row inside a model reset, so views drop their old indexes; a null conduit gives
// an empty model. Each row copies only the cheap fields, and its texts are left for TextsOf. The
// totals add every value as it is, while the largest value and the negative flag look only at
// finite values.
void TPairModel::Fill(TConduit* conduit)
{
    beginResetModel();
    m_conduit = conduit;
    m_rows.clear();
    m_totals[caSource] = m_totals[caTarget] = 0;
    m_largest[caSource] = m_largest[caTarget] = 0;
    m_negative[caSource] = m_negative[caTarget] = false;
    const int count = conduit ? conduit->PairCount() : 0;
    m_rows.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TConduitItemPair* pair = conduit->Pair(i);
        Row& row = m_rows[size_t(i)];
        row.Index = i;
        row.Selected = pair->Process();
        // A pair with any error counts as failed; its source-action cell then shows the error
        // picture.
        row.Failed = pair->Errors().Count() > 0;
        row.UserAction = pair->UserAction();
        const TConduitItem* source = pair->Items(caSource);
        const TConduitItem* target = pair->Items(caTarget);
        row.SrcAction = source->Action();
        row.TgtAction = target->Action();
        row.SrcValue = source->DisplayValue();
        row.TgtValue = target->DisplayValue();
        m_totals[caSource] += row.SrcValue;
        m_totals[caTarget] += row.TgtValue;
        for (const auto& [side, value] : {std::pair(caSource, row.SrcValue), std::pair(caTarget, row.TgtValue)}) {
            if (!std::isfinite(value))
                continue;
            // The largest magnitude and whether any value is negative are kept apart, so
            // WidestValue can form the widest text. For example, 5 and -3 give -5, shown as
            // "-$5.00".
            m_largest[side] = std::max(m_largest[side], std::abs(value));
            m_negative[side] = m_negative[side] || value < 0;
        }
    }
    endResetModel();
    // Sent after the reset, so listeners read the new totals.
    emit TotalsChanged();
}

void TPairModel::Clear()
{
    Fill(nullptr);
}

// Builds a row's texts the first time they are asked for and keeps them in the row, so this const
// read fills a cache. The texts stay as first built until the next Fill. A pair missing from the
// conduit gives empty texts, which are cached too.
const TPairModel::Texts& TPairModel::TextsOf(const Row& row) const
{
    if (!row.Shown) {
        auto texts = std::make_unique<Texts>();
        if (const TConduitItemPair* pair = m_conduit ? m_conduit->Pair(row.Index) : nullptr) {
            const TConduitItem* source = pair->Items(caSource);
            const TConduitItem* target = pair->Items(caTarget);
            texts->SrcData = Cut(ItemDisplayText(source), DataSize);
            texts->TgtData = Cut(ItemDisplayText(target), DataSize);
            texts->SrcDate = Cut(DisplayDateText(source->DisplayDate()), SrcDateSize);
            texts->TgtDate = Cut(DisplayDateText(target->DisplayDate()), TgtDateSize);
            texts->Status = ErrorsText(pair->Errors());
        }
        row.Shown = std::move(texts);
    }
    return *row.Shown;
}

double TPairModel::WidestValue(TConduitAccount side) const
{
    return m_negative[side] ? -m_largest[side] : m_largest[side];
}

int TPairModel::PairIndex(int row) const
{
    // -1 for a row out of range.
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].Index : -1;
}

// Writes every row's tick and user action back to its pair; nothing reaches the conduit before
// this is called. Without a conduit, nothing is written.
void TPairModel::KeepChoices() const
{
    if (!m_conduit)
        return;
    for (const Row& row : m_rows) {
        m_conduit->SetProcess(row.Index, row.Selected);
        m_conduit->SetUserAction(row.Index, row.UserAction);
    }
}

int TPairModel::SelectedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.Selected; }));
}

int TPairModel::SelectedCount(quint8 userAction) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [userAction](const Row& row) { return row.Selected && row.UserAction == userAction; }));
}

bool TPairModel::Failed(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].Failed;
}

bool TPairModel::Selected(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].Selected;
}

void TPairModel::SetSelected(int row, bool value)
{
    // An out-of-range row or an unchanged value sends no signal.
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].Selected == value)
        return;
    m_rows[size_t(row)].Selected = value;
    emit dataChanged(index(row, colSelected), index(row, colSelected), {Qt::CheckStateRole});
}

void TPairModel::InvertSelected()
{
    if (m_rows.empty())
        return;
    for (Row& row : m_rows)
        row.Selected = !row.Selected;
    // One signal covers the whole column instead of one per row.
    emit dataChanged(index(0, colSelected), index(rowCount() - 1, colSelected), {Qt::CheckStateRole});
}

quint8 TPairModel::UserAction(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].UserAction : 0;
}

// Unlike SetSelected, this signals even when the value is unchanged; the grid takes that signal as
// a reason to measure the row again.
void TPairModel::SetUserAction(int row, quint8 value)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[size_t(row)].UserAction = value;
    emit dataChanged(index(row, colUserAction), index(row, colUserAction));
}

QString TPairModel::Text(int row, int column) const
{
    return data(index(row, column), Qt::DisplayRole).toString();
}

int TPairModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPairModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TPairModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Row& row = m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case colSrcDate: return TextsOf(row).SrcDate;
        case colSrcData: return TextsOf(row).SrcData;
        case colSrcValue: return CurrencyText(row.SrcValue);
        case colUserAction: return UserActionCaption(row.UserAction);
        case colTgtDate: return TextsOf(row).TgtDate;
        case colTgtData: return TextsOf(row).TgtData;
        case colTgtValue: return CurrencyText(row.TgtValue);
        case colStatus: return TextsOf(row).Status;
        default: return QVariant();
        }
    case Qt::DecorationRole:
        switch (column) {
        // A failed pair shows the error picture in place of the source record's action.
        case colSrcAction: return row.Failed ? PostErrorIcon() : RecordActionIcon(row.SrcAction);
        case colTgtAction: return RecordActionIcon(row.TgtAction);
        case colUserAction: return UserActionIcon(row.UserAction);
        default: return QVariant();
        }
    case Qt::CheckStateRole:
        if (column == colSelected)
            return row.Selected ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        switch (column) {
        case colSrcDate:
        case colTgtDate: return int(Qt::AlignCenter);
        case colSrcValue:
        case colTgtValue: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::BackgroundRole:
        if (column == colUserAction)
            return SkyBlue;
        return QVariant();
    case Qt::ToolTipRole:
        if (column == colSrcAction && row.Failed)
            return QStringLiteral("Not posted: ") + TextsOf(row).Status;
        if (column == colUserAction)
            return UserActionCaption(row.UserAction);
        // Record texts and status repeat their cell text as a tip, and give no tip when empty.
        if (column == colStatus || column == colSrcData || column == colTgtData) {
            const QString text = data(index, Qt::DisplayRole).toString();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        return QVariant();
    default: return QVariant();
    }
}

// Accepts only the Sel tick. Only a value equal to Qt::Checked counts as ticked.
bool TPairModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != colSelected || role != Qt::CheckStateRole)
        return false;
    SetSelected(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TPairModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only Sel is checkable, which is what lets TCentredDelegate toggle it; no cell is editable.
    if (index.column() == colSelected)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TPairModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(section == colSrcValue || section == colTgtValue ? Qt::AlignRight | Qt::AlignVCenter
                                                                    : Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colSelected: return QStringLiteral("Sel");
    case colSrcDate:
    case colTgtDate: return QStringLiteral("Date");
    case colSrcData: return m_captions[caSource];
    case colSrcValue:
    case colTgtValue: return QStringLiteral("Value");
    // This heading holds a line break while the user-action column is narrowed to its picture.
    case colUserAction: return m_userActionHeading;
    case colTgtData: return m_captions[caTarget];
    case colStatus: return QStringLiteral("Status");
    default: return QString();
    }
}

// ---- grid ------------------------------------------------------------------------------------------

TPairGrid::TPairGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("SyncGrid"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A row is at least one text line plus 6 px high, and FitRow starts from the default of one
    // line plus 8 px.
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(4);
    m_centred = new TCentredDelegate(this);
    // These columns show only a tick or a picture, centred.
    for (int column : {TPairModel::colSelected, TPairModel::colSrcAction, TPairModel::colTgtAction})
        setItemDelegateForColumn(column, m_centred);
    // A resized column changes how texts wrap, so every row is measured again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { ForgetMeasuredRows(); });
}

// Connects the model's signals and sets the starting column widths from the font; rows are
// measured later, as they are painted.
void TPairGrid::SetPairModel(TPairModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &TPairGrid::ForgetMeasuredRows);
    // A change that spans the user-action column, as SetUserAction sends, marks those rows for
    // measuring again, since that caption can wrap.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row() && row < int(m_measured.size()); ++row)
            if (from.column() <= TPairModel::colUserAction && to.column() >= TPairModel::colUserAction)
                m_measured[size_t(row)] = false;
    });
    const QFontMetrics fm = fontMetrics();
    const int pad = 14;
    setColumnWidth(TPairModel::colSelected, std::max(34, fm.horizontalAdvance(QStringLiteral("Sel")) + pad));
    setColumnWidth(TPairModel::colSrcAction, 24);
    setColumnWidth(TPairModel::colTgtAction, 24);
    // The widths fit sample texts in the current font: a date, and a signed seven-digit amount.
    const int date = fm.horizontalAdvance(QStringLiteral("88/88/88")) + pad;
    setColumnWidth(TPairModel::colSrcDate, date);
    setColumnWidth(TPairModel::colTgtDate, date);
    const int value = fm.horizontalAdvance(QStringLiteral("-$8,888,888.88")) + pad;
    setColumnWidth(TPairModel::colSrcValue, value);
    setColumnWidth(TPairModel::colTgtValue, value);
    SetUserActionLines(1);
    FixHeadingHeight();
    ForgetMeasuredRows();
}

// Fixes the header at the height of a two-line heading, whatever the headings say, so switching
// the user-action heading between one and two lines never moves the rows.
void TPairGrid::FixHeadingHeight()
{
    QHeaderView* header = horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = TPairModel::colUserAction;
    option.text = QStringLiteral("User\nAction");
    const QSize text = header->fontMetrics().size(0, option.text);
    header->setFixedHeight(header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).height());
}

void TPairGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // A new font or style changes the two-line height, so it is fixed again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FixHeadingHeight();
}

namespace {
// Room around a cell's text: the style's margins and the grid line.
constexpr int CellPadding = 14;
} // namespace

// Sizes each value column to the wider of its heading and the text of that side's widest value, as
// worked out by Fill. For example, a largest value of 1234.5 with some negative value on that side
// measures "-$1,234.50".
void TPairGrid::FitValueColumns()
{
    if (!m_model)
        return;
    const QFontMetrics fm = fontMetrics();
    // The footer's totals may reach beyond their columns.
    for (const auto& [column, side] :
         {std::pair(TPairModel::colSrcValue, caSource), std::pair(TPairModel::colTgtValue, caTarget)}) {
        const int width = std::max(fm.horizontalAdvance(QStringLiteral("Value")),
                                   fm.horizontalAdvance(CurrencyText(m_model->WidestValue(side))))
            + CellPadding;
        // Set only on a change, since each set sends sectionResized, and every row is then
        // measured again.
        if (width != columnWidth(column))
            setColumnWidth(column, width);
    }
}

// With 0 lines, the column holds the picture alone under a two-line heading. With 1 line, each
// caption fits on one line. With 2 lines, each caption uses its narrowest split over two lines.
// The width is never below the "User Action" heading. For example, words A B C at two lines take
// the smaller of max(A, "B C") and max("A B", C).
int TPairGrid::UserActionWidth(int lines) const
{
    const QFontMetrics fm = fontMetrics();
    if (lines <= 0)
        return std::max(iconSize().width(), fm.horizontalAdvance(QStringLiteral("Action"))) + CellPadding;
    int text = fm.horizontalAdvance(QStringLiteral("User Action"));
    for (int action = uaSourceUpdatesTarget; action <= uaMarkAsUpdated; ++action) {
        const QStringList words = UserActionCaption(action).split(QLatin1Char(' '));
        int needed = fm.horizontalAdvance(words.join(QLatin1Char(' ')));
        if (lines >= 2) {
            // The narrowest of the splits into two lines.
            for (int at = 1; at < words.size(); ++at)
                needed = std::min(needed,
                                  std::max(fm.horizontalAdvance(words.mid(0, at).join(QLatin1Char(' '))),
                                           fm.horizontalAdvance(words.mid(at).join(QLatin1Char(' ')))));
        }
        text = std::max(text, needed);
    }
    // The picture, its gap and the cell's room.
    return text + iconSize().width() + 8 + CellPadding;
}

// Lines is clamped to 0 to 2. The width is updated on every call; the heading, delegate and row
// heights change only when the line count or the delegate differ from the ones in place.
void TPairGrid::SetUserActionLines(int lines)
{
    lines = std::clamp(lines, 0, 2);
    const int width = UserActionWidth(lines);
    if (width != columnWidth(TPairModel::colUserAction))
        setColumnWidth(TPairModel::colUserAction, width);
    if (lines == m_userActionLines
        && itemDelegateForColumn(TPairModel::colUserAction) == (lines == 0 ? m_centred : nullptr))
        return;
    m_userActionLines = lines;
    if (m_model)
        m_model->SetUserActionHeading(lines == 0 ? QStringLiteral("User\nAction") : QStringLiteral("User Action"));
    // The picture alone sits in the middle of its cell.
    setItemDelegateForColumn(TPairModel::colUserAction, lines == 0 ? m_centred : nullptr);
    // Row heights depend on whether this column wraps, so every row is measured again.
    ForgetMeasuredRows();
}

// Marks every row unmeasured and repaints; heights are set again as rows are painted, through
// FitVisibleRows.
void TPairGrid::ForgetMeasuredRows()
{
    m_measured.assign(size_t(m_model ? m_model->rowCount() : 0), false);
    viewport()->update();
}

// Runs from the row at the top of the viewport to the last row that starts above its bottom edge.
void TPairGrid::FitVisibleRows()
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    const int bottom = viewport()->height();
    for (int row = std::max(0, rowAt(0)); row < m_model->rowCount() && rowViewportPosition(row) < bottom; ++row)
        FitRow(row);
}

// Measures a row once until the rows are forgotten. A marker list of the wrong size is reset
// first, so every row is measured again.
void TPairGrid::FitRow(int row)
{
    if (m_measured.size() != size_t(m_model->rowCount()))
        m_measured.assign(size_t(m_model->rowCount()), false);
    if (m_measured[size_t(row)])
        return;
    m_measured[size_t(row)] = true;
    const int base = verticalHeader()->defaultSectionSize();
    // A cell is drawn inside the grid lines, and the style's height of wrapped text has no room
    // above and below it: a row of several lines gets the padding of a one-line row.
    const int grid = showGrid() ? 1 : 0;
    // With the default set in the constructor and the same font, this is 8 px, added to every
    // wrapped height.
    const int padding = base - fontMetrics().height();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::WrapText;
    // Only the record texts and a narrowed user action wrap; every other cell fits one line.
    int height = base;
    for (int column :
         {TPairModel::colSrcData, TPairModel::colTgtData, TPairModel::colStatus, TPairModel::colUserAction}) {
        // The user action wraps only when two lines are allowed.
        if (column == TPairModel::colUserAction && m_userActionLines <= 1)
            continue;
        if (isColumnHidden(column))
            continue;
        const QModelIndex index = m_model->index(row, column);
        // The style wraps only within a valid rectangle; without one the text is measured on one line.
        option.rect = QRect(0, 0, columnWidth(column) - grid, base);
        // The row takes the height of its tallest wrapping cell, never less than the default.
        height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height() + padding);
    }
    if (height != rowHeight(row))
        setRowHeight(row, height);
}

// Makes the row current and selected, then scrolls it into view. Returns whether the grid
// scrolled; false for no model or a row out of range.
bool TPairGrid::SelectRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return false;
    // A refilled grid learns its scroll range only when its delayed layout runs.
    executeDelayedItemsLayout();
    const int start = verticalScrollBar()->value();
    // Rows get their height as they come into view. Measured first, the rows in view now and
    // those that stand above Row when it is at the bottom let one scroll place it.
    FitVisibleRows();
    // Walks up from Row, summing heights, until they fill the viewport or reach the first row.
    for (int above = row, height = 0; above >= 0 && height < viewport()->height(); --above) {
        FitRow(above);
        height += rowHeight(above);
    }
    // The scroll range takes the new heights before scrollTo uses it.
    updateGeometries();
    const QModelIndex index = m_model->index(row, TPairModel::colSrcData);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // Rows that scrolled into view are measured too.
    FitVisibleRows();
    return verticalScrollBar()->value() != start;
}

// The selected rows in ascending order; with none selected, the current row alone; empty when
// there is neither.
QList<int> TPairGrid::SelectedRowNumbers() const
{
    QList<int> rows;
    if (selectionModel())
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    return rows;
}

void TPairGrid::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Sent after the default handling, so the selection is already updated, and only for a press
    // over a cell.
    if (index.isValid())
        emit CellClicked(index, event->button(), event->globalPosition().toPoint());
}

void TPairGrid::SetEmptyText(const QString& text)
{
    m_emptyText = text;
    viewport()->update();
}

void TPairGrid::paintEvent(QPaintEvent* event)
{
    // Rows in view are measured before drawing, so newly scrolled rows get their height first.
    FitVisibleRows();
    QTableView::paintEvent(event);
    // The empty text is drawn only when there are no rows or no model.
    if (m_emptyText.isEmpty() || (m_model && m_model->rowCount() > 0))
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

// ---- footer ----------------------------------------------------------------------------------------

TPairFooter::TPairFooter(TPairGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    // Repaints when columns resize or move, when the grid scrolls sideways, and when the totals
    // change.
    setObjectName(QStringLiteral("SyncGridFooter"));
    auto refresh = [this] { update(); };
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, refresh);
    connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, refresh);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, refresh);
    // The model's signals are connected only if the grid already has a model when the footer is
    // made.
    if (TPairModel* model = grid->PairModel()) {
        connect(model, &TPairModel::TotalsChanged, this, refresh);
        connect(model, &QAbstractItemModel::modelReset, this, refresh);
    }
}

QSize TPairFooter::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 10);
}

void TPairFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
    TPairModel* model = m_grid->PairModel();
    if (!model)
        return;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // The footer sits under the grid with the same left edge.
    const int origin = m_grid->viewport()->geometry().x() + m_grid->x() - x();
    const struct {
        int column;
        double total;
    } sums[] = {{TPairModel::colSrcValue, model->SourceTotal()}, {TPairModel::colTgtValue, model->TargetTotal()}};
    for (const auto& sum : sums) {
        // A hidden or zero-width column gets no total.
        if (m_grid->isColumnHidden(sum.column) || m_grid->columnWidth(sum.column) <= 0)
            continue;
        // A total wider than its column reaches to the left, under the record text.
        const QString total = CurrencyText(sum.total);
        const int right = origin + m_grid->columnViewportPosition(sum.column) + m_grid->columnWidth(sum.column);
        // For example, a 90 px column with a total needing 110 px gets a 110 px box whose right
        // edge stays on the column's.
        const int width = std::max(m_grid->columnWidth(sum.column),
                                   painter.fontMetrics().horizontalAdvance(total) + 12);
        // Inset 3 px from the footer's top and bottom.
        const QRect cell(right - width, 3, width, height() - 6);
        painter.setPen(pal.color(QPalette::Mid));
        painter.setBrush(pal.color(QPalette::Base));
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(cell.adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, total);
    }
}
