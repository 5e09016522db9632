/*
 * Shows one record of a conduit pair in a tabbed dialog: the item's own XML as a tree, the XML
 * form ToXML produces as a second tree, and the edit frame the item supplies, if any. Fill builds
 * the pages, hides those with nothing to show, and remembers conduit, index and side, so Item()
 * and BitBtn2Click can find the record again. OK writes an editable frame back through the
 * plugin's UpdateItem and keeps the dialog open when that fails. Both trees leave out elements
 * whose value and descendants are all empty, zero or the zero date.
 */
#include "Form_XMLView.h"
#include "Edit_Base.h"
#include "Errors.h"
#include "Form_XMLView_Popup.h"
#include "Prompt.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The text a zero date-time has in a record's XML form.
const QLatin1String ZeroDateText("1899-12-30 00:00:00.0");

// Draws an ellipsis button at the right of the current row's data cell and reports its clicks.
class TEllipsisDelegate : public QStyledItemDelegate {
public:
    TEllipsisDelegate(QTreeWidget* tree, std::function<void()> clicked)
        : QStyledItemDelegate(tree), m_tree(tree), m_clicked(std::move(clicked))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the current row's data cell is split into text and button; every other cell paints
        // as usual.
        if (!IsCurrent(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem text = option;
        // The text is clipped to end one pixel before the button so the two do not overlap.
        text.rect.setRight(ButtonRect(option.rect).left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // A left-button release inside the button runs the callback and consumes the event; other
        // events, and releases elsewhere in the cell, get the default handling.
        if (event->type() == QEvent::MouseButtonRelease && IsCurrent(index)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
                m_clicked();
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    bool IsCurrent(const QModelIndex& index) const
    {
        // Both row and parent must match, so the same row number under another parent is not taken
        // for the current row.
        return index.column() == 1 && index.row() == m_tree->currentIndex().row()
            && index.parent() == m_tree->currentIndex().parent();
    }
    static QRect ButtonRect(const QRect& cell)
    {
        // The button is the cell's height plus 6 pixels wide, never wider than the cell: a
        // 20-pixel-high, 200-wide cell gives a 26-pixel button flush with its right edge.
        const int width = qMin(cell.height() + 6, cell.width());
        return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
    }

    QTreeWidget* m_tree;
    std::function<void()> m_clicked;
};

// Adds each child worth showing as a Name/Value row and recurses into it. Skipping a child drops
// its whole subtree, which loses nothing, because HasMeaningfulValue found no meaningful value
// anywhere under it.
void AddElement(QTreeWidgetItem* parent, const TXmlElement& element)
{
    for (int i = 0; i < element.Count(); ++i) {
        const TXmlElement* child = element.Item(i);
        if (!HasMeaningfulValue(*child))
            continue;
        auto* node = new QTreeWidgetItem(parent, QStringList{child->Name(), child->Value()});
        AddElement(node, *child);
    }
}

} // namespace

// True when the trimmed value is not empty, "0" or the zero date text, or when any descendant is.
// For A holding B = 0 and C = x, A and C are kept and B is dropped.
bool HasMeaningfulValue(const TXmlElement& element)
{
    const QString text = element.Value().trimmed();
    if (!text.isEmpty() && text != QLatin1String("0") && text != ZeroDateText)
        return true;
    for (int i = 0; i < element.Count(); ++i)
        if (HasMeaningfulValue(*element.Item(i)))
            return true;
    return false;
}

void ShowXmlDocument(QTreeWidget* tree, const TXmlDocument& document)
{
    tree->clear();
    const TXmlElement& root = document.Root();
    // A root with nothing meaningful leaves the tree empty rather than showing a lone root row.
    if (!HasMeaningfulValue(root))
        return;
    auto* top = new QTreeWidgetItem(tree, QStringList{root.Name(), root.Value()});
    AddElement(top, root);
    tree->expandAll();
    tree->resizeColumnToContents(0);
    // Adds twelve pixels of slack beyond the widest Name text in column 0.
    tree->setColumnWidth(0, tree->columnWidth(0) + 12);
}

TFormXMLView::TFormXMLView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormXMLView"));
    setWindowTitle(QStringLiteral("View / Edit Data"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_tsVisual = new QWidget(m_pages);
    m_tsVisual->setObjectName(QStringLiteral("tsVisual"));
    auto* visualLayout = new QVBoxLayout(m_tsVisual);
    visualLayout->setContentsMargins(0, 0, 0, 0);
    m_tsParsed = new QWidget(m_pages);
    m_tsParsed->setObjectName(QStringLiteral("tsParsed"));
    m_tsOriginal = new QWidget(m_pages);
    m_tsOriginal->setObjectName(QStringLiteral("tsOriginal"));
    m_pages->addTab(m_tsVisual, QStringLiteral("Visual Display"));
    m_pages->addTab(m_tsParsed, QStringLiteral("Parsed XML Data"));
    m_pages->addTab(m_tsOriginal, QStringLiteral("Original XML Data"));
    m_tvParsed = MakeTree(m_tsParsed, QStringLiteral("tvParsed"));
    m_tvOriginal = MakeTree(m_tsOriginal, QStringLiteral("tvOriginal"));
    // Default page; Fill chooses the page actually shown.
    m_pages->setCurrentWidget(m_tsOriginal);
    layout->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn2"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn1"));
    cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TFormXMLView::BitBtn2Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 460);
}

TFormXMLView::~TFormXMLView() = default;

QTreeWidget* TFormXMLView::MakeTree(QWidget* page, const QString& name)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new QTreeWidget(page);
    tree->setObjectName(name);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Node"), QStringLiteral("Data")});
    tree->setHeaderHidden(true);
    tree->header()->setStretchLastSection(true);
    // Cells are never edited in place; the ellipsis popup is the only action on the data column.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate is parented to the tree, so it and its callback, which captures this and tree,
    // go away with the tree.
    tree->setItemDelegateForColumn(1, new TEllipsisDelegate(tree, [this, tree] { ShowDetail(tree); }));
    // Repaints on each change of current row so the ellipsis disappears from the old row and
    // appears on the new one.
    connect(tree, &QTreeWidget::currentItemChanged, tree->viewport(), qOverload<>(&QWidget::update));
    layout->addWidget(tree);
    return tree;
}

TConduitItem* TFormXMLView::Item() const
{
    // Looks the record up again from conduit, side and index on each call; nullptr before a
    // successful Fill or whenever PairItem gives none.
    return m_conduit ? m_conduit->PairItem(m_side, m_index) : nullptr;
}

bool TFormXMLView::PageShown(QWidget* page) const
{
    return m_pages->isTabVisible(m_pages->indexOf(page));
}

void TFormXMLView::ShowPage(QWidget* page, bool shown)
{
    m_pages->setTabVisible(m_pages->indexOf(page), shown);
}

bool TFormXMLView::Fill(TConduit* conduit, int index, TConduitAccount side)
{
    // Returns false without changing the dialog's state when there is no conduit or no item at
    // that side and index.
    TConduitItem* item = conduit ? conduit->PairItem(side, index) : nullptr;
    if (!item)
        return false;
    m_conduit = conduit;
    m_index = index;
    m_side = side;
    // Root name for ToXML: the conduit's display name in upper case with spaces turned to
    // underscores, e.g. "My Contacts" becomes MY_CONTACTS.
    m_rootName = conduit->DisplayName().toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));

    ShowXmlDocument(m_tvOriginal, item->XML());
    // Pages chosen later win: the visual page when there is a frame, else the parsed page, else
    // this one.
    m_pages->setCurrentWidget(m_tsOriginal);

    bool parsed = false;
    // The parsed page is tried only when the item's own XML serialises to something other than
    // blanks.
    if (!item->XML().SaveToString().trimmed().isEmpty()) {
        TXmlDocument document;
        try {
            document.LoadFromString(item->ToXML(m_rootName));
        } catch (const std::exception&) {
            document.Clear(); // a form that does not read shows no page, like an empty one
        }
        if (!document.SaveToString().trimmed().isEmpty()) {
            ShowXmlDocument(m_tvParsed, document);
            m_pages->setCurrentWidget(m_tsParsed);
            parsed = true;
        }
    }
    ShowPage(m_tsParsed, parsed);

    // The frame is placed on the visual page, bound to the item and loaded before editability is
    // decided.
    m_frame = item->CreateEditFrame(m_tsVisual);
    if (m_frame) {
        m_tsVisual->layout()->addWidget(m_frame);
        m_frame->SetItem(item);
        m_frame->LoadFromItem();
        // The capabilities the user left on, not merely what the plugin could do.
        TAccount* plugin = conduit->Account(side);
        m_frame->SetEditable(plugin && (plugin->Capabilities(item->ItemClass()) & opUpdate));
        m_pages->setCurrentWidget(m_tsVisual);
    }
    ShowPage(m_tsVisual, m_frame != nullptr);
    return true;
}

int TFormXMLView::ShowItem(TConduit* conduit, int index, TConduitAccount side)
{
    // Returns 0 without opening the dialog when there is no item to show; otherwise the dialog's
    // exec result.
    if (!Fill(conduit, index, side))
        return 0;
    return Run(*this);
}

int TFormXMLView::Run(QDialog& dialog)
{
    // ExecDialog, when set, replaces exec for this dialog and the detail popup alike.
    return ExecDialog ? ExecDialog(dialog) : dialog.exec();
}

void TFormXMLView::BitBtn2Click()
{
    TConduitItem* item = Item();
    // With no frame, a read-only frame or a record that can no longer be found, OK closes without
    // writing anything.
    if (m_frame && m_frame->Editable() && item) {
        TAccount* plugin = m_conduit->Account(m_side);
        // failed stays true unless UpdateItem succeeds; an exception from SaveToItem or UpdateItem
        // reaches the catch with failed still true.
        bool failed = true;
        QString reason;
        try {
            m_frame->SaveToItem();
            QString version;
            if (!plugin)
                reason = QStringLiteral("The record has no plugin to write it.");
            else if (!plugin->UpdateItem(item, item->KeyData(), version))
                reason = ErrorsText(plugin->Errors());
            else
                failed = false;
        } catch (const std::exception& e) {
            reason = ExceptionText(e);
        }
        // On failure the plugin's log gets the record and the reason, the user sees the message,
        // and the dialog stays open for another try or Cancel.
        if (failed) {
            const QString name = plugin ? plugin->DisplayName() : QString();
            if (reason.trimmed().isEmpty())
                reason = QStringLiteral("No reason was given.");
            if (plugin)
                plugin->Debug(QStringLiteral("View / Edit Data : ") + item->AsString()
                              + QStringLiteral(" was not updated : ") + reason);
            // The plugin name is empty when the record has no plugin.
            Prompt().MessageDlg(QStringLiteral("The changes could not be saved in %1.\n\n%2").arg(name, reason),
                                mtError, mbOK);
            return;
        }
    }
    accept();
}

void TFormXMLView::ShowDetail(QTreeWidget* tree)
{
    const QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return;
    // Shows the full Data text of the current row; nothing opens when no row is current.
    TFormXMLViewPopup popup(node->text(1), this);
    Run(popup);
}
