/*
 * Shows a shipping note in read-only boxes and lists its lines in a grid. Only each line's
 * received check can change. Lines are copied into the in-memory table memLines, and
 * TMemLinesModel shows it to the QTableView. Ticks are written to memLines at once but reach the
 * note only through SaveToItem. Each row's LineNumber is its one-based place in the note's Lines
 * list, and SaveToItem maps rows back to lines by it.
 */
#include "Edit_ShippingNote.h"
#include "Conduit_ShippingNote.h"
#include "Filter_DateRange.h"
#include <QAbstractTableModel>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

// The grid's view of memLines.
class TMemLinesModel : public QAbstractTableModel {
public:
    TMemLinesModel(TMemData& data, QObject* parent) : QAbstractTableModel(parent), m_data(data) {}

    void BeginReload() { beginResetModel(); }
    void EndReload() { endResetModel(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat table: no child rows, and none while memLines is closed.
        return parent.isValid() || !m_data.Active() ? 0 : m_data.RecordCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : TEditShippingNote::ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return QVariant();
        if (role == Qt::DisplayRole) {
            switch (section) {
            // The header is defined, but the constructor hides this column.
            case TEditShippingNote::colRecNo: return QStringLiteral("RecNo");
            case TEditShippingNote::colLineNumber: return QStringLiteral("#");
            case TEditShippingNote::colCode: return QStringLiteral("Product ID");
            case TEditShippingNote::colDescription: return QStringLiteral("Description");
            case TEditShippingNote::colQty: return QStringLiteral("Quantity");
            case TEditShippingNote::colReceived: return QStringLiteral("OK ?");
            default: return QVariant();
            }
        }
        if (role == Qt::TextAlignmentRole && section == TEditShippingNote::colQty)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return QVariant();
        const int row = index.row();
        const int column = index.column();
        // The check column holds no text, only a check state.
        if (column == TEditShippingNote::colReceived) {
            if (role == Qt::CheckStateRole)
                return Value(row, QStringLiteral("Received")).toBool() ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        }
        if (role == Qt::TextAlignmentRole) {
            if (column == TEditShippingNote::colLineNumber)
                return int(Qt::AlignCenter);
            if (column == TEditShippingNote::colQty)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant();
        }
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (column) {
        // Computed from the row, not stored in memLines.
        case TEditShippingNote::colRecNo: return row + 1;
        case TEditShippingNote::colLineNumber: return Value(row, QStringLiteral("LineNumber"));
        case TEditShippingNote::colCode: return Value(row, QStringLiteral("Code"));
        case TEditShippingNote::colDescription: return Value(row, QStringLiteral("Description"));
        case TEditShippingNote::colQty: return Value(row, QStringLiteral("Qty"));
        default: return QVariant();
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the received column is checkable; no cell is text-editable.
        if (index.column() == TEditShippingNote::colReceived)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only check changes in the received column, on an existing row, are accepted.
        if (!index.isValid() || index.column() != TEditShippingNote::colReceived || role != Qt::CheckStateRole
            || index.row() >= rowCount())
            return false;
        // RecNo is one-based, hence the + 1. The cursor moves to this row before editing.
        m_data.SetRecNo(index.row() + 1);
        m_data.Edit();
        m_data.FieldByName(QStringLiteral("Received"))->SetAsBoolean(value.toInt() == Qt::Checked);
        m_data.Post();
        // Tells the view to redraw the ticked cell.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

private:
    QVariant Value(int row, const QString& field) const
    {
        // Reads by row number without moving the cursor; the field is looked up by name on every
        // call.
        return m_data.RowValue(row, m_data.FieldByName(field)->Index());
    }

    TMemData& m_data;
};

namespace {
// Puts the label at column and the box at column + 1, so each call fills two grid columns.
QLineEdit* AddBox(QGridLayout* layout, QWidget* parent, const QString& name, const QString& caption, int row,
                  int column)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // The boxes only show values; nothing typed here could reach the note.
    box->setReadOnly(true);
    box->setEnabled(false);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(box);
    layout->addWidget(label, row, column);
    layout->addWidget(box, row, column + 1);
    return box;
}
} // namespace

TEditShippingNote::TEditShippingNote(QWidget* parent) : TEditBase(parent)
{
    setObjectName(QStringLiteral("EditShippingNote"));
    resize(547, 352);

    // Fields are defined before Open, since the model and LoadFromItem refer to them by name.
    memLines.SetName(QStringLiteral("memLines"));
    memLines.FieldDefs().Add(QStringLiteral("LineNumber"), ftInteger);
    memLines.FieldDefs().Add(QStringLiteral("Code"), ftString, 20);
    memLines.FieldDefs().Add(QStringLiteral("Description"), ftString, 20);
    memLines.FieldDefs().Add(QStringLiteral("Qty"), ftFloat);
    memLines.FieldDefs().Add(QStringLiteral("Received"), ftBoolean);
    memLines.Open();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    outer->addWidget(Panel1);

    auto* layout = new QGridLayout(Panel1);
    editShippingNoteID = AddBox(layout, Panel1, QStringLiteral("editShippingNoteID"), QStringLiteral("Shipping Note #"),
                                0, 0);
    editSupplierID = AddBox(layout, Panel1, QStringLiteral("editSupplierID"), QStringLiteral("Supplier ID"), 1, 0);
    editOrderNumber = AddBox(layout, Panel1, QStringLiteral("editOrderNumber"), QStringLiteral("Order #"), 0, 2);
    editDate = new TDateField(Panel1);
    editDate->setObjectName(QStringLiteral("editDate"));
    editDate->setReadOnly(true);
    editDate->setEnabled(false);
    auto* dateLabel = new QLabel(QStringLiteral("Date"), Panel1);
    dateLabel->setBuddy(editDate);
    layout->addWidget(dateLabel, 1, 2);
    layout->addWidget(editDate, 1, 3);
    // Only the box columns widen with the panel.
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);

    // Created after memLines is open, so rowCount sees the open table.
    dsLines = new TMemLinesModel(memLines, this);
    gridLines = new QTableView(Panel1);
    gridLines->setObjectName(QStringLiteral("gridLines"));
    gridLines->setModel(dsLines);
    gridLines->setColumnHidden(colRecNo, true);
    gridLines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gridLines->setSortingEnabled(false);
    gridLines->verticalHeader()->hide();
    QHeaderView* header = gridLines->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Every other column stretches; the line number keeps a fixed 30 pixels.
    header->setSectionResizeMode(colLineNumber, QHeaderView::Fixed);
    header->resizeSection(colLineNumber, 30);
    layout->addWidget(gridLines, 2, 0, 1, 4);
    layout->setRowStretch(2, 1);
}

TEditShippingNote::~TEditShippingNote() = default;

void TEditShippingNote::LoadFromItem()
{
    // The reset starts before memLines is emptied, so the view does not read rows while they are
    // replaced.
    dsLines->BeginReload();
    // Closing and reopening drops all rows from the previous item.
    memLines.Close();
    memLines.Open();
    const auto* note = dynamic_cast<const TShippingNote*>(Item());
    // For an item that is not a shipping note the grid stays empty and the boxes keep their old
    // text.
    if (note) {
        editShippingNoteID->setText(note->ShippingNoteID);
        editOrderNumber->setText(note->OrderNumber);
        editSupplierID->setText(note->Supplier.CardID);
        editDate->SetValue(note->Date);
        int number = 0;
        for (const auto& line : note->Lines) {
            memLines.Append();
            // Numbered from 1 in list order; SaveToItem subtracts 1 to find the line again.
            memLines.FieldByName(QStringLiteral("LineNumber"))->SetAsInteger(++number);
            memLines.FieldByName(QStringLiteral("Code"))->SetAsString(line->ProductID);
            memLines.FieldByName(QStringLiteral("Description"))->SetAsString(line->Description);
            memLines.FieldByName(QStringLiteral("Qty"))->SetAsFloat(line->Quantity);
            memLines.FieldByName(QStringLiteral("Received"))->SetAsBoolean(line->Approved);
            memLines.Post();
        }
        memLines.First();
    }
    dsLines->EndReload();
}

void TEditShippingNote::SaveToItem()
{
    auto* note = dynamic_cast<TShippingNote*>(Item());
    if (!note)
        return;
    // Column indexes are found once, before both passes.
    const int lineNumber = memLines.FieldByName(QStringLiteral("LineNumber"))->Index();
    const int received = memLines.FieldByName(QStringLiteral("Received"))->Index();
    // Every row checked first, so that a stale row leaves no half-written note.
    for (int row = 0; row < memLines.RecordCount(); ++row)
        note->Lines.GetItem(memLines.RowValue(row, lineNumber).toInt() - 1);
    // Only Approved is written back; every other line field is shown read-only.
    for (int row = 0; row < memLines.RecordCount(); ++row)
        note->Lines.GetItem(memLines.RowValue(row, lineNumber).toInt() - 1)->Approved =
            memLines.RowValue(row, received).toBool();
}
