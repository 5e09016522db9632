/*
 * Edits the account mapping of each category, with one grid row per category and one column per
 * transaction code, plus an optional grid of payment-type accounts. LoadCategories fills both
 * grids from a conduit's categories, an accounts data set and the category-code and payment-code
 * data sets; SaveCategories writes the cells back into the same categories and payment-type lines.
 * The band combo decides which account columns are visible, and the pay-type grid appears only
 * with the cash-receipts band. Account cells are edited through lookup delegates whose account
 * list each load replaces.
 */
#include "Frame_Categories.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_PaymentCode.h"
#include "Format.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int AccountColumnWidth = 70;
constexpr int NameColumnWidth = 100;
constexpr int PayTypeGridWidth = 250;
// SalesRounding and Equipment hold 20 characters, the other account fields 100.
constexpr int ShortAccountSize = 20;
constexpr int AccountSize = 100;

// The entries of cbAccounts and the account columns of each, in the order they are shown.
const char* const BandNames[3] = {"Sales Invoices", "COGS / Supplier Invoices", "Cash Receipts"};
// Entry i of BandCodes belongs to entry i of cbAccounts, and the order inside a list is the column
// order on screen.
const QList<TTransactionCode> BandCodes[3] = {
    {tcSalesMaterial, tcSalesLabour, tcSalesGeneral, tcSalesFreight, tcSalesFees, tcSalesRounding},
    {tcCOGS, tcPurchaseMaterial, tcPurchaseFreight, tcPurchaseRounding},
    {tcReceipts},
};

// Indexed by transaction code, so entry i captions the column ColFirstAccount + i. Captions such
// as "Material" repeat, and only one band's columns show at a time.
const char* const ColumnCaptions[TransactionCodeCount] = {"Labour",   "Material", "General",  "Freight",
                                                          "Fees",     "Rounding", "Material", "Freight",
                                                          "Rounding", "COGS",     "Receipts", "Equipment"};

// Marks the row of the unnamed default category.
constexpr int DefaultRole = Qt::UserRole + 1;

QStandardItem* TextItem(const QString& text, bool editable)
{
    auto* item = new QStandardItem(text);
    item->setEditable(editable);
    return item;
}

// The stored name of a payment code's line, so that a saved value keeps the spelling on file.
void SetPayTypeValue(QStringList& lines, const QString& code, const QString& account)
{
    // When no line carries the code, or the account is blank, the generic setter handles it;
    // otherwise the matched line is rewritten as its own name, "=" and the new account, e.g. a
    // matched "Cash=100" with account 200 becomes "Cash=200".
    const int i = IndexOfName(lines, code);
    if (i < 0 || account.isEmpty()) {
        SetValueOf(lines, code, account);
        return;
    }
    lines[i] = NameOfLine(lines[i]) + QLatin1Char('=') + account;
}

} // namespace

// The editor of an account cell: a drop-down of the accounts (code and name) keyed by the code, or
// free text when there are no accounts to choose from.
class TAccountLookupDelegate : public QStyledItemDelegate {
public:
    // maxLength bounds only the free-text editor; the drop-down offers the list as it stands.
    TAccountLookupDelegate(int maxLength, QObject* parent) : QStyledItemDelegate(parent), m_maxLength(maxLength) {}

    QList<QPair<QString, QString>> Accounts; // code, name

    // Returns an empty name both for an unknown code and for a code that is listed without a name.
    QString NameOf(const QString& code) const
    {
        for (const auto& a : Accounts)
            if (a.first == code)
                return a.second;
        return QString();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // With no account list, because no data set was given or it was inactive, the cell takes
        // any text up to m_maxLength characters.
        if (Accounts.isEmpty()) {
            auto* edit = new QLineEdit(parent);
            edit->setMaxLength(m_maxLength);
            edit->setFrame(false);
            return edit;
        }
        auto* combo = new QComboBox(parent);
        auto* view = new QTreeView(combo);
        view->setHeaderHidden(true);
        view->setRootIsDecorated(false);
        view->setAllColumnsShowFocus(true);
        combo->setView(view);
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(value);
            return;
        }
        auto* combo = static_cast<QComboBox*>(editor);
        // An empty first entry clears the cell; a stored code missing from the list stays offered,
        // so opening and closing the editor never changes a cell.
        QList<QPair<QString, QString>> entries{{QString(), QString()}};
        if (!value.isEmpty() && NameOf(value).isEmpty() && !HasCode(value))
            entries.append({value, QString()});
        entries += Accounts;
        auto* model = new QStandardItemModel(int(entries.size()), 2, combo);
        int current = 0;
        // Worked case: Accounts 4000 and 5000 with a stored 4500 give the entries "", 4500, 4000,
        // 5000 and current 1; an empty cell selects row 0. With duplicate codes the last match
        // wins, since the loop does not stop.
        for (int r = 0; r < entries.size(); ++r) {
            model->setItem(r, 0, new QStandardItem(entries[r].first));
            model->setItem(r, 1, new QStandardItem(entries[r].second));
            if (entries[r].first == value)
                current = r;
        }
        combo->setModel(model);
        combo->setModelColumn(0);
        combo->setCurrentIndex(current);
        auto* view = static_cast<QTreeView*>(combo->view());
        view->resizeColumnToContents(0);
        view->resizeColumnToContents(1);
        // Column 0 is widened to at least NameColumnWidth, and the popup is made as wide as both
        // columns plus a margin.
        view->setColumnWidth(0, qMax(NameColumnWidth, view->columnWidth(0)));
        combo->view()->setMinimumWidth(view->columnWidth(0) + view->columnWidth(1) + 24);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString value;
        // Typed text is trimmed; the combo yields the column-0 text, which is the code, not the
        // shown name.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            value = edit->text().trimmed();
        else
            value = static_cast<QComboBox*>(editor)->currentText();
        model->setData(index, value, Qt::EditRole);
        // The tooltip follows the new code and is empty when the code is not in the list.
        model->setData(index, NameOf(value), Qt::ToolTipRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    bool HasCode(const QString& code) const
    {
        for (const auto& a : Accounts)
            if (a.first == code)
                return true;
        return false;
    }
    int m_maxLength;
};

TFrameCategories::TFrameCategories(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameCategories"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Display Account Mappings for"), this);
    cbAccounts = new QComboBox(this);
    cbAccounts->setObjectName(QStringLiteral("cbAccounts"));
    for (const char* name : BandNames)
        cbAccounts->addItem(QString::fromLatin1(name));
    caption->setBuddy(cbAccounts);
    top->addWidget(caption);
    top->addWidget(cbAccounts);
    top->addStretch(1);
    layout->addLayout(top);

    // The columns are the hidden category key, the name, then one per transaction code in code
    // order; the on-screen order is rearranged below.
    memAccounts = new QStandardItemModel(0, ColumnCount, this);
    memAccounts->setHorizontalHeaderItem(ColCategory, new QStandardItem(QStringLiteral("Category")));
    memAccounts->setHorizontalHeaderItem(ColName, new QStandardItem(QStringLiteral("Category Name")));
    for (int i = 0; i < TransactionCodeCount; ++i)
        memAccounts->setHorizontalHeaderItem(ColFirstAccount + i,
                                             new QStandardItem(QString::fromLatin1(ColumnCaptions[i])));
    memPayTypes = new QStandardItemModel(0, 3, this);
    memPayTypes->setHorizontalHeaderLabels(
        {QStringLiteral("PayType"), QStringLiteral("Payment Type"), QStringLiteral("Account")});

    auto* grids = new QHBoxLayout;
    gridAccounts = new QTableView(this);
    gridAccounts->setObjectName(QStringLiteral("gridAccounts"));
    gridAccounts->setModel(memAccounts);
    gridAccounts->verticalHeader()->hide();
    gridAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    gridAccounts->setEditTriggers(QAbstractItemView::AllEditTriggers);
    gridAccounts->horizontalHeader()->setSectionsMovable(false);
    gridAccounts->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridAccounts->horizontalHeader()->setHighlightSections(false);
    gridAccounts->setColumnHidden(ColCategory, true);
    // tcSalesAsset belongs to no band list, so the band switch never shows this column again.
    gridAccounts->setColumnHidden(AccountColumn(tcSalesAsset), true);
    gridAccounts->setColumnWidth(ColName, NameColumnWidth);
    for (int i = 0; i < TransactionCodeCount; ++i)
        gridAccounts->setColumnWidth(ColFirstAccount + i, AccountColumnWidth);
    // Within a band the columns show in their own order, not in transaction-code order.
    QHeaderView* header = gridAccounts->horizontalHeader();
    // Each band's codes are moved to consecutive visual positions right after the name column,
    // bands in BandNames order, so switching bands only hides and shows columns.
    int visual = ColName + 1;
    for (const QList<TTransactionCode>& band : BandCodes)
        for (TTransactionCode code : band)
            header->moveSection(header->visualIndex(AccountColumn(code)), visual++);
    grids->addWidget(gridAccounts, 1);

    gridPayTypes = new QTableView(this);
    gridPayTypes->setObjectName(QStringLiteral("gridPayTypes"));
    gridPayTypes->setModel(memPayTypes);
    gridPayTypes->verticalHeader()->hide();
    gridPayTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPayTypes->setEditTriggers(QAbstractItemView::AllEditTriggers);
    gridPayTypes->setColumnHidden(ColPayType, true);
    gridPayTypes->setColumnWidth(ColPayName, 130);
    gridPayTypes->horizontalHeader()->setStretchLastSection(true);
    gridPayTypes->setFixedWidth(PayTypeGridWidth);
    gridPayTypes->hide();
    grids->addWidget(gridPayTypes);
    layout->addLayout(grids, 1);

    m_lookup = new TAccountLookupDelegate(AccountSize, this);
    m_roundingLookup = new TAccountLookupDelegate(ShortAccountSize, this);
    for (int i = 0; i < TransactionCodeCount; ++i) {
        // The sales-rounding and sales-asset columns get the 20-character delegate; every other
        // account column, and the pay-type account column, get the 100-character one.
        const bool isShort = i == tcSalesRounding || i == tcSalesAsset;
        gridAccounts->setItemDelegateForColumn(ColFirstAccount + i, isShort ? m_roundingLookup : m_lookup);
    }
    gridPayTypes->setItemDelegateForColumn(ColPayAccount, m_lookup);

    connect(cbAccounts, &QComboBox::currentIndexChanged, this, [this] { cxComboBox1PropertiesChange(); });
    // The items were added before the connection, so the slot is run by hand to hide every band
    // except the first.
    cxComboBox1PropertiesChange();
}

TFrameCategories::~TFrameCategories() = default;

void TFrameCategories::AppendCategoryRow(const QString& category, const QString& name, const TConduitCategory* values,
                                         bool isDefault)
{
    QList<QStandardItem*> row;
    QStandardItem* key = TextItem(category, false);
    // DefaultRole marks the unnamed category's row, since its shown key "Default" could also be a
    // real code's text; SaveCategories keys on this flag, not on the text.
    key->setData(isDefault, DefaultRole);
    row << key << TextItem(name, false);
    for (int i = 0; i < TransactionCodeCount; ++i) {
        const QString value = values ? values->GetValue(TransactionCodeName(i)) : QString();
        QStandardItem* cell = TextItem(value, true);
        // Tooltips come from m_lookup's current list, which is why LoadCategories sets Accounts
        // before it appends any row.
        cell->setToolTip(m_lookup->NameOf(value));
        row << cell;
    }
    memAccounts->appendRow(row);
}

void TFrameCategories::LoadCategories(TConduitCategories& categories, TDataSet* accounts, const QString& keyField,
                                      const QString& displayField, const QStringList* payTypeAccounts)
{
    memAccounts->removeRows(0, memAccounts->rowCount());
    memPayTypes->removeRows(0, memPayTypes->rowCount());

    QList<QPair<QString, QString>> choices;
    // An inactive or null accounts set leaves the choice list empty, which turns account cells
    // into free text; displayField is looked up with FindField and may be absent, giving empty
    // names.
    if (accounts && accounts->Active()) {
        TField* key = accounts->FieldByName(keyField);
        TField* display = accounts->FindField(displayField);
        for (accounts->First(); !accounts->Eof(); accounts->Next())
            choices.append({key->AsString(), display ? display->AsString() : QString()});
        accounts->First();
    }
    m_lookup->Accounts = choices;
    m_roundingLookup->Accounts = choices;

    // The Default row always comes first and reads the category with an empty name.
    AppendCategoryRow(QStringLiteral("Default"), QStringLiteral("Default"), categories.FindOrAdd(QString()), true);

    const std::unique_ptr<TDataSet> codes = m_account ? m_account->getDataSet(TCategoryCode::StaticClass(), QString())
                                                      : nullptr;
    // Category codes on file drive the rows; an empty code set falls back to the named stored
    // categories; with no m_account or no data set only the Default row appears.
    if (codes && !codes->IsEmpty()) {
        QStringList shown;
        for (codes->First(); !codes->Eof(); codes->Next()) {
            TCategoryCode code(nullptr, caSource);
            m_account->LoadItem(codes.get(), &code);
            // Example: codes "A" and "A " both trim to "A", so only the first of them gets a row.
            const QString id = code.CodeID.trimmed();
            // One row per category: a second row of the same code would overwrite the first on save.
            if (id.isEmpty() || shown.contains(id))
                continue;
            shown << id;
            AppendCategoryRow(code.CodeID, code.Description, categories.FindOrAdd(code.CodeID), false);
        }
    } else if (codes) {
        for (int i = 0; i < categories.Count(); ++i) {
            const TConduitCategory* c = categories.Items(i);
            // Blank-named stored categories get no row of their own; on save their key is the
            // Default row's.
            if (!c->Name.trimmed().isEmpty())
                AppendCategoryRow(c->Name, c->Name, c, false);
        }
    }

    // The flag is reset on every load and set only when the payment-code set is read, and the band
    // switch consults it before showing the pay-type grid.
    m_payTypesLoaded = false;
    if (payTypeAccounts) {
        const std::unique_ptr<TDataSet> methods = m_account
            ? m_account->getDataSet(TPaymentCode::StaticClass(), QString())
            : nullptr;
        if (methods) {
            m_payTypesLoaded = true;
            for (methods->First(); !methods->Eof(); methods->Next()) {
                TPaymentCode code(nullptr, caSource);
                m_account->LoadItem(methods.get(), &code);
                const QString account = ValueOf(*payTypeAccounts, code.CodeID);
                QStandardItem* cell = TextItem(account, true);
                cell->setToolTip(m_lookup->NameOf(account));
                memPayTypes->appendRow({TextItem(code.CodeID, false), TextItem(code.Description, false), cell});
            }
        }
    }

    // Changing to the first band fires the slot through the signal; when the first band is already
    // current no signal fires, so the slot is called directly to apply the new m_payTypesLoaded.
    if (cbAccounts->currentIndex() != 0)
        cbAccounts->setCurrentIndex(0);
    else
        cxComboBox1PropertiesChange();
}

void TFrameCategories::SaveCategories(TConduitCategories& categories, QStringList* payTypeAccounts) const
{
    // Rows and stored categories share this key: "" for the default, otherwise "#" plus the
    // trimmed name, so no named category collides with the default; "A " and "A" both key as "#A".
    auto rowKey = [](bool isDefault, const QString& name) {
        return isDefault ? QString() : QStringLiteral("#") + name.trimmed();
    };
    QHash<QString, int> rowOf;
    for (int r = 0; r < memAccounts->rowCount(); ++r) {
        const QStandardItem* key = memAccounts->item(r, ColCategory);
        // With duplicate keys the later row replaces the earlier one in the hash.
        rowOf.insert(rowKey(key->data(DefaultRole).toBool(), key->text()), r);
    }
    auto overlay = [this](TConduitCategory* c, int row) {
        for (int i = 0; i < TransactionCodeCount; ++i)
            c->SetValue(TransactionCodeName(i), memAccounts->item(row, ColFirstAccount + i)->text().trimmed());
    };

    // Rebuilt in the stored order; a category without a row is carried over as it was.
    struct TStored {
        QString Name;
        QStringList Values;
    };
    QList<TStored> stored;
    for (int i = 0; i < categories.Count(); ++i)
        stored.append({categories.Items(i)->Name, categories.Items(i)->Values});
    categories.Clear();
    QSet<int> written;
    for (const TStored& s : stored) {
        TConduitCategory* c = categories.Add();
        c->Name = s.Name;
        c->Values = s.Values;
        const QString key = rowKey(s.Name.trimmed().isEmpty(), s.Name);
        const auto it = rowOf.constFind(key);
        // Worked case: stored "", A, B and rows Default, A, C give "" the Default row, A its own
        // row, B its stored values unchanged, and C is added afterwards by the next loop; a second
        // stored category with an already written key keeps its stored values.
        if (it != rowOf.constEnd() && !written.contains(*it)) {
            overlay(c, *it);
            written.insert(*it);
        }
    }
    // Rows matched to no stored category are added at the end through FindOrAdd, the default row
    // under the empty name.
    for (int r = 0; r < memAccounts->rowCount(); ++r) {
        if (written.contains(r))
            continue;
        const QStandardItem* key = memAccounts->item(r, ColCategory);
        TConduitCategory* c = categories.FindOrAdd(key->data(DefaultRole).toBool() ? QString() : key->text());
        overlay(c, r);
    }

    if (!payTypeAccounts)
        return;
    // Pay-type rows exist only after a load that read payment codes; otherwise this loop writes
    // nothing.
    for (int r = 0; r < memPayTypes->rowCount(); ++r)
        SetPayTypeValue(*payTypeAccounts, memPayTypes->item(r, ColPayType)->text(),
                        memPayTypes->item(r, ColPayAccount)->text().trimmed());
}

void TFrameCategories::cxComboBox1PropertiesChange()
{
    // A current index of -1, meaning no selection, is treated as the first band.
    const int entry = qMax(0, cbAccounts->currentIndex());
    for (int band = 0; band < 3; ++band)
        for (TTransactionCode code : BandCodes[band])
            gridAccounts->setColumnHidden(AccountColumn(code), band != entry);
    // Index 2 is "Cash Receipts"; the pay-type grid shows only with it, and only after a load
    // filled the grid.
    gridPayTypes->setVisible(entry == 2 && m_payTypesLoaded);
}
