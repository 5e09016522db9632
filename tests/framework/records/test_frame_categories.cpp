// The category mapping frame over a plugin whose category and payment codes a test chooses.
#include "Conduit_CategoryCode.h"
#include "Conduit_PaymentCode.h"
#include "Format.h"
#include "Frame_Categories.h"
#include "fixtures_transactions.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <gtest/gtest.h>
#include <optional>

namespace {

using TCodes = QList<QPair<QString, QString>>; // code, description

// Builds an open in-memory table with two string fields, 50 and 100 characters wide, appends one
// row per pair, and moves to the first row. The default field names match those LoadItem reads and
// those Load passes to the frame.
std::unique_ptr<TMemData> CodeTable(const TCodes& rows, const QString& key = QStringLiteral("code"),
                                    const QString& name = QStringLiteral("name"))
{
    auto table = std::make_unique<TMemData>();
    table->AddField(key, ftString, 50);
    table->AddField(name, ftString, 100);
    table->Open();
    for (const auto& r : rows)
        table->AppendRow({r.first, r.second});
    table->First();
    return table;
}

// A plugin whose category and payment codes are given; no dataset while unset.
class TCodesPlugin : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TCodesPlugin(TAcctData* owner = nullptr) : TAccount(owner, StaticClass()) {}
    // Reading is the only operation offered, and it is offered for every item class.
    static int Supported(TConduitItemClass) { return opRead; }
    // nullopt means getDataSet returns no dataset. An empty list means a dataset with no rows.
    // Tests rely on these two cases behaving differently.
    std::optional<TCodes> CategoryCodes;
    std::optional<TCodes> PaymentCodes;

    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString&) override
    {
        // Only the category class reads CategoryCodes. Every other item class gets the payment
        // codes.
        const std::optional<TCodes>& codes = itemClass == TCategoryCode::StaticClass() ? CategoryCodes : PaymentCodes;
        return codes ? CodeTable(*codes) : nullptr;
    }
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override
    {
        // The static_cast relies on every item loaded here being a TCustomCode.
        auto* code = static_cast<TCustomCode*>(item);
        code->CodeID = dataSet->FieldByName(QStringLiteral("code"))->AsString();
        code->Description = dataSet->FieldByName(QStringLiteral("name"))->AsString();
        return true;
    }
};

} // namespace

// Registers the plugin class under "Codes" with Supported as its operation query.
// TCodesPlugin::StaticClass in the constructor depends on this.
TW_DEFINE_ACCOUNT_CLASS(TCodesPlugin, TAccount, QStringLiteral("Codes"), &TCodesPlugin::Supported)

namespace {

// A category's lines, sorted, so that order within a category does not count.
QString Lines(const TConduitCategory* c)
{
    // A missing category yields a marker string, so a failed lookup shows up in the assertion
    // message instead of dereferencing null.
    if (!c)
        return QStringLiteral("<missing>");
    // The lines are copied before sorting, so the category itself is never reordered.
    QStringList values = c->Values;
    values.sort();
    return values.join(QLatin1Char(';'));
}

// Every category as "name{lines}", in list order.
QString Dump(const TConduitCategories& categories)
{
    QStringList out;
    // For example, a default category holding one line dumps as "{Sales - Labour=4-2000}", since
    // its name is empty.
    for (int i = 0; i < categories.Count(); ++i)
        out << categories.Items(i)->Name + QLatin1Char('{') + Lines(categories.Items(i)) + QLatin1Char('}');
    return out.join(QLatin1Char(' '));
}

// Finds or creates the named category and splits each "name=value" line with NameOfLine and
// ValueOfLine. An empty name is the default category, which the frame shows as the "Default" row.
void Set(TConduitCategories& categories, const QString& name, const QStringList& lines)
{
    TConduitCategory* c = categories.FindOrAdd(name);
    for (const QString& line : lines)
        c->SetValue(NameOfLine(line), ValueOfLine(line));
}

class FrameCategories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new frame bound to this fixture's plugin, so the plugin's code lists
        // decide what the frame loads.
        frame = std::make_unique<TFrameCategories>();
        frame->SetAccount(&plugin);
        frame->resize(700, 300);
    }

    // The accounts dataset is read through its "code" and "name" fields, the names CodeTable uses
    // by default. A null payTypes means the owner passes no payment list.
    void Load(TDataSet* accounts = nullptr, QStringList* payTypes = nullptr)
    {
        frame->LoadCategories(categories, accounts, QStringLiteral("code"), QStringLiteral("name"), payTypes);
    }

    // "Category|Name" of every row.
    QStringList Rows() const
    {
        QStringList out;
        for (int r = 0; r < frame->memAccounts->rowCount(); ++r)
            out << frame->memAccounts->item(r, TFrameCategories::ColCategory)->text() + QLatin1Char('|')
                    + frame->memAccounts->item(r, TFrameCategories::ColName)->text();
        return out;
    }

    QString Cell(int row, TTransactionCode code) const
    {
        // AccountColumn maps a transaction code to its grid column, so tests never hard-code
        // column numbers.
        return frame->memAccounts->item(row, TFrameCategories::AccountColumn(code))->text();
    }
    void SetCell(int row, TTransactionCode code, const QString& value)
    {
        frame->memAccounts->item(row, TFrameCategories::AccountColumn(code))->setText(value);
    }

    // Captions of the account grid's visible columns, left to right.
    QStringList VisibleColumns() const
    {
        QStringList out;
        QHeaderView* header = frame->gridAccounts->horizontalHeader();
        // The header is walked in visual order. Each visual index is mapped to its logical column,
        // hidden columns are skipped, and the caption comes from the model.
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!frame->gridAccounts->isColumnHidden(logical))
                out << frame->memAccounts->headerData(logical, Qt::Horizontal).toString();
        }
        return out;
    }

    // Members are destroyed in reverse order. The frame, declared last, goes first, before the
    // plugin and categories it was given.
    TCodesPlugin plugin;
    TConduitCategories categories;
    std::unique_ptr<TFrameCategories> frame;
};

} // namespace

TEST_F(FrameCategories, WithoutACategoryDataSetOnlyTheDefaultRowIsShown)
{
    Set(categories, QString(), {"Sales - Labour=4-2000", "Equipment=4-9000"});
    Set(categories, QStringLiteral("CC1"), {"Sales - Labour=4-3000"});
    Load();
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Default|Default")});
    EXPECT_EQ(Cell(0, tcSalesLabour), QStringLiteral("4-2000"));
    EXPECT_EQ(Cell(0, tcSalesAsset), QStringLiteral("4-9000"));

    // The stored category without a row survives a save.
    const QString before = Dump(categories);
    // Categories with no row, such as CC1 here, must come through a save unchanged.
    frame->SaveCategories(categories, nullptr);
    EXPECT_EQ(Dump(categories), before);
}

TEST_F(FrameCategories, AnEmptyDataSetListsTheStoredNamedCategoriesAndKeepsThemAll)
{
    // The default category stored after a named one: it still gets the first row.
    Set(categories, QStringLiteral("Service"), {"Sales - Labour=4-2000", "COGS=5-1000"});
    Set(categories, QString(), {"Sales - Material=4-1000"});
    Set(categories, QStringLiteral("Install"), {"Receipts=1-1100", "Equipment=4-1000"});
    // An empty list, unlike nullopt, gives a dataset, and then every stored named category gets a
    // row in stored order.
    plugin.CategoryCodes = TCodes{};
    Load();
    EXPECT_EQ(Rows(), (QStringList{"Default|Default", "Service|Service", "Install|Install"}));
    EXPECT_EQ(Cell(0, tcSalesMaterial), QStringLiteral("4-1000"));
    EXPECT_EQ(Cell(1, tcCOGS), QStringLiteral("5-1000"));

    const QString before = Dump(categories);
    frame->SaveCategories(categories, nullptr);
    EXPECT_EQ(Dump(categories), before);
}

TEST_F(FrameCategories, ListedCodesGiveRowsAndUnlistedStoredCategoriesAreKept)
{
    Set(categories, QString(), {"Sales - Labour=4-2000"});
    Set(categories, QStringLiteral("CC1"), {"Sales - Labour=4-2100", "Equipment=4-9100"});
    // Listed no more (an inactive job): a plain OK must not delete its mapping.
    Set(categories, QStringLiteral("J00099"), {"Sales - Labour=4-2900"});
    // The blank code "  " gets no row. For the repeated CC1, the first description, "Service",
    // wins. J00099 is stored but not listed.
    plugin.CategoryCodes = TCodes{{"CC1", "Service"}, {"  ", "Blank code"}, {"CC2", "Installation"}, {"CC1", "Again"}};
    Load();
    EXPECT_EQ(Rows(), (QStringList{"Default|Default", "CC1|Service", "CC2|Installation"}));
    EXPECT_EQ(Cell(1, tcSalesLabour), QStringLiteral("4-2100"));
    EXPECT_EQ(Cell(2, tcSalesLabour), QString());

    // The padded account is stored trimmed, as "4-1000". Clearing CC1's labour cell drops only
    // that line, so CC1 keeps its Equipment line. The unlisted J00099 is untouched, giving four
    // categories in all.
    SetCell(2, tcSalesMaterial, QStringLiteral(" 4-1000 "));
    SetCell(1, tcSalesLabour, QString());
    frame->SaveCategories(categories, nullptr);
    EXPECT_EQ(Lines(categories.Find(QString())), QStringLiteral("Sales - Labour=4-2000"));
    EXPECT_EQ(Lines(categories.Find(QStringLiteral("CC1"))), QStringLiteral("Equipment=4-9100"));
    EXPECT_EQ(Lines(categories.Find(QStringLiteral("CC2"))), QStringLiteral("Sales - Material=4-1000"));
    EXPECT_EQ(Lines(categories.Find(QStringLiteral("J00099"))), QStringLiteral("Sales - Labour=4-2900"));
    EXPECT_EQ(categories.Count(), 4);
}

TEST_F(FrameCategories, SavingWithoutEditsStoresEveryValueAsItWas)
{
    QStringList all;
    // Each transaction code gets a distinct account. For example, i = 7 gives "2-1007": 7 % 6 + 1
    // = 2, then 7 padded to "07".
    for (int i = 0; i < TransactionCodeCount; ++i)
        all << TransactionCodeName(i) + QStringLiteral("=%1-10%2").arg(i % 6 + 1).arg(i, 2, 10, QLatin1Char('0'));
    Set(categories, QString(), all);
    Set(categories, QStringLiteral("CC1"), {"Equipment=4-9100", "Purchases - Rounding=5-1000"});
    // A rounding account longer than its 20-character field is kept whole.
    Set(categories, QStringLiteral("CC2"), {"Sales - Rounding=4-1000-0000-0000-0000-9"});
    plugin.CategoryCodes = TCodes{{"CC1", "Service"}, {"CC2", "Installation"}};
    plugin.PaymentCodes = TCodes{{"Cash", "Cash"}, {"Visa", "Visa"}, {"", "No code"}};
    QStringList payTypes = {"CASH=1-1100", "VISA=1-1200", "OTHER=1-1300"};
    // Most stored codes are not in this account list, yet an unedited save must keep them all.
    const auto accounts = CodeTable({{"1-1100", "Cheque Account"}, {"4-1000", "Sales"}});
    Load(accounts.get(), &payTypes);
    EXPECT_EQ(frame->memPayTypes->rowCount(), 3);

    const QString before = Dump(categories);
    const QStringList payBefore = payTypes;
    frame->SaveCategories(categories, &payTypes);
    EXPECT_EQ(Dump(categories), before);
    // Same lines, same spelling of the codes on file, the unlisted OTHER kept.
    EXPECT_EQ(payTypes, payBefore);
}

TEST_F(FrameCategories, AClearedPaymentAccountIsRemovedAndAnEditIsStored)
{
    plugin.PaymentCodes = TCodes{{"Cash", "Cash"}, {"Cheque", "Cheque"}, {"EFTPOS", "EFTPOS"}};
    // "CASH" on file matches the "Cash" code, so the first row loads its account. The result below
    // shows that matching ignores letter case.
    QStringList payTypes = {"CASH=1-1100", "Cheque=1-1100"};
    Load(nullptr, &payTypes);
    ASSERT_TRUE(frame->PayTypesLoaded());
    ASSERT_EQ(frame->memPayTypes->rowCount(), 3);
    EXPECT_EQ(frame->memPayTypes->item(0, TFrameCategories::ColPayName)->text(), QStringLiteral("Cash"));
    EXPECT_EQ(frame->memPayTypes->item(0, TFrameCategories::ColPayAccount)->text(), QStringLiteral("1-1100"));
    // Clearing Cash's account drops its line. Setting one for EFTPOS, which had none, adds
    // "EFTPOS=1-1200". Cheque stays as it was.
    frame->memPayTypes->item(0, TFrameCategories::ColPayAccount)->setText(QString());
    frame->memPayTypes->item(2, TFrameCategories::ColPayAccount)->setText(QStringLiteral("1-1200"));
    frame->SaveCategories(categories, &payTypes);
    EXPECT_EQ(payTypes, (QStringList{"Cheque=1-1100", "EFTPOS=1-1200"}));
}

TEST_F(FrameCategories, EachEntryShowsItsBandInItsOwnOrder)
{
    plugin.PaymentCodes = TCodes{{"Cash", "Cash"}};
    QStringList payTypes;
    Load(nullptr, &payTypes);
    struct Case {
        int entry;
        QStringList columns;
        bool payGrid;
    };
    // Entry 0 shows the sales columns, entry 1 the purchase columns, and entry 2 the receipts
    // column with the payment grid. Going back to 0 at the end checks that switching restores the
    // first set.
    const Case cases[] = {
        {0, {"Category Name", "Material", "Labour", "General", "Freight", "Fees", "Rounding"}, false},
        {1, {"Category Name", "COGS", "Material", "Freight", "Rounding"}, false},
        {2, {"Category Name", "Receipts"}, true},
        {0, {"Category Name", "Material", "Labour", "General", "Freight", "Fees", "Rounding"}, false},
    };
    for (const Case& c : cases) {
        frame->cbAccounts->setCurrentIndex(c.entry);
        EXPECT_EQ(VisibleColumns(), c.columns) << c.entry;
        EXPECT_EQ(!frame->gridPayTypes->isHidden(), c.payGrid) << c.entry;
    }
    // The Sales "Material" column is the material account, the Purchases one the purchase account.
    frame->cbAccounts->setCurrentIndex(1);
    const int purchaseMaterial = TFrameCategories::AccountColumn(tcPurchaseMaterial);
    EXPECT_FALSE(frame->gridAccounts->isColumnHidden(purchaseMaterial));
    EXPECT_TRUE(frame->gridAccounts->isColumnHidden(TFrameCategories::AccountColumn(tcSalesMaterial)));
}

TEST_F(FrameCategories, CashReceiptsWithoutPaymentTypesShowsNoPaymentGrid)
{
    struct Case {
        const char* what;
        bool listGiven;
        bool dataSet;
    };
    // The payment grid needs both the owner's list and a payment-code dataset. Each case lacks
    // exactly one of them.
    const Case cases[] = {{"no list from the owner", false, true}, {"no payment-code dataset", true, false}};
    for (const Case& c : cases) {
        // Both branches of the conditional must have one type, hence the explicit std::optional.
        plugin.PaymentCodes = c.dataSet ? std::optional<TCodes>(TCodes{{"Cash", "Cash"}}) : std::nullopt;
        QStringList payTypes;
        Load(nullptr, c.listGiven ? &payTypes : nullptr);
        EXPECT_FALSE(frame->PayTypesLoaded()) << c.what;
        EXPECT_EQ(frame->cbAccounts->currentIndex(), 0) << c.what;
        // Even with no payment grid, entry 2 still shows its receipts column.
        frame->cbAccounts->setCurrentIndex(2);
        EXPECT_EQ(VisibleColumns(), (QStringList{"Category Name", "Receipts"})) << c.what;
        EXPECT_TRUE(frame->gridPayTypes->isHidden()) << c.what;
    }
}

TEST_F(FrameCategories, CellsAreFreeTextWithoutAccountsAndDropDownsWithThem)
{
    Set(categories, QString(), {"Sales - Labour=9-9999"});
    Load();
    const QModelIndex labourCell = frame->memAccounts->index(0, TFrameCategories::AccountColumn(tcSalesLabour));
    const QModelIndex rounding = frame->memAccounts->index(0, TFrameCategories::AccountColumn(tcSalesRounding));
    // With no accounts dataset, every editor is a plain line edit. Rounding cells are limited to
    // 20 characters and the others to 100.
    for (const auto& [index, length] : {std::pair{labourCell, 100}, std::pair{rounding, 20}}) {
        QAbstractItemDelegate* delegate = frame->gridAccounts->itemDelegateForIndex(index);
        // The editor is created with the grid as parent, yet unique_ptr still deletes it when the
        // loop round ends.
        std::unique_ptr<QWidget> editor(delegate->createEditor(frame->gridAccounts, QStyleOptionViewItem(), index));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), length);
    }

    const auto accounts = CodeTable({{"4-1000", "Sales"}, {"4-2000", "Labour Income"}});
    // Reloading with an accounts dataset swaps the editors for drop-downs listing code and name.
    Load(accounts.get());
    const QModelIndex cell = frame->memAccounts->index(0, TFrameCategories::AccountColumn(tcSalesLabour));
    QAbstractItemDelegate* delegate = frame->gridAccounts->itemDelegateForIndex(cell);
    std::unique_ptr<QWidget> editor(delegate->createEditor(frame->gridAccounts, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    // setEditorData puts the stored code first, even though the accounts list lacks it.
    delegate->setEditorData(combo, cell);
    // A blank entry, the stored code the list does not hold, then the accounts with their names.
    QStringList entries;
    for (int r = 0; r < combo->model()->rowCount(); ++r)
        entries << combo->model()->index(r, 0).data().toString() + QLatin1Char('/')
                + combo->model()->index(r, 1).data().toString();
    EXPECT_EQ(entries, (QStringList{"/", "9-9999/", "4-1000/Sales", "4-2000/Labour Income"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("9-9999"));

    // Index 3 is "4-2000". setModelData writes that code to the cell and its name to the tooltip,
    // and the save then stores the code under the default category.
    combo->setCurrentIndex(3);
    delegate->setModelData(combo, frame->memAccounts, cell);
    EXPECT_EQ(Cell(0, tcSalesLabour), QStringLiteral("4-2000"));
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("Labour Income"));
    frame->SaveCategories(categories, nullptr);
    EXPECT_EQ(categories.Find(QString())->GetValue(QStringLiteral("Sales - Labour")), QStringLiteral("4-2000"));
}
