// The pair table: record texts, amounts, dates, ticks and user actions of a conduit's pairs.
#include "Acct_Base_Bitmaps.h"
#include "Acct_Base_Registry.h"
#include "Conduit_Bill.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_Purchase.h"
#include "Conduit_TaxCode.h"
#include "PairGrid.h"
#include "TestSupport.h"
#include "shell_fixture.h"
#include <QApplication>
#include <QHeaderView>
#include <cmath>
#include <limits>

TEST(PairGridTexts, ItemDisplayText)
{
    // Each case fills a fresh source-side tax code. The expected texts are consistent with "code :
    // description" being joined and then trimmed as a whole. For example, " " and " " give "  :
    // ", which becomes ":".
    struct Case {
        const char* name;
        const char* code;
        const char* description;
        const char* key;
        TConduitAction action;
        const char* expected;
    };
    const Case cases[] = {
        {"new code", "GST", "Goods and Services Tax", "K1", caNew, "GST : Goods and Services Tax"},
        {"blanks around the text", "  GST", "Tax  ", "K1", caUpdate, "GST : Tax"},
        {"deleted with both fields empty", "", "", "  EXP  ", caDelete, "EXP"},
        {"deleted with a text of its own", "FRE", "", "K9", caDelete, "FRE :"},
        {"changed with both fields empty", "", "", "K2", caUpdate, ""},
        {"new with blank fields", " ", " ", "", caNew, ":"},
        {"unchanged side", "GST", "Tax", "K3", caRead, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record per case keeps one case's action and key from carrying into the next.
        TTaxCode code(nullptr, caSource);
        code.CodeID = QLatin1String(c.code);
        code.Description = QLatin1String(c.description);
        code.SetKeyData(QLatin1String(c.key));
        code.SetAction(c.action);
        // Only a deleted record with both fields empty falls back to its trimmed key. A changed
        // record with empty fields, or an unchanged (caRead) one even with fields, yields an empty
        // text.
        EXPECT_EQ(ItemDisplayText(&code), QLatin1String(c.expected));
    }
    // A null record gives an empty string rather than failing.
    EXPECT_EQ(ItemDisplayText(nullptr), QString());
}

// A side whose record holds no field (the receiving side of a failed post is given the sending
// record's action and nothing else) says nothing, whatever its kind's text would make of the holes.
TEST(PairGridTexts, ASideWithoutFieldsSaysNothing)
{
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass kind = factory.GetClass(i)->ItemClass();
        // The kind's class name, not its plugin, decides the skip. Every other kind registered
        // with the factory must pass.
        if (kind->ClassName() == QLatin1String("TTestRecord"))
            continue; // the base text, which names the key
        SCOPED_TRACE(kind->ClassName().toStdString());
        for (TConduitAccount side : {caSource, caTarget}) {
            // One record per kind and side is reused. Only its action, and then its key, change
            // between checks.
            auto record = kind->Create(nullptr, side);
            for (TConduitAction action : {caRead, caNew, caUpdate}) {
                record->SetAction(action);
                EXPECT_EQ(ItemDisplayText(record.get()), QString()) << action;
            }
            record->SetAction(caDelete);
            // The key is set only after the other actions are checked, so those checks cannot fall
            // back to it.
            record->SetKeyData(QStringLiteral(" K7 "));
            EXPECT_EQ(ItemDisplayText(record.get()), QStringLiteral("K7"));
        }
    }
}

TEST(PairGridTexts, FilledRecordsKeepTheirText)
{
    TBill bill(nullptr, caTarget);
    bill.SetAction(caNew);
    bill.BillID = QStringLiteral("SI-2291");
    bill.Supplier.OrgName = QStringLiteral("Coastal Pipe Supplies");
    bill.PurchaseID = QStringLiteral("PO-118");
    // Each part of the bill's text comes from its own field: number, supplier name and order
    // number.
    EXPECT_EQ(ItemDisplayText(&bill), QStringLiteral("Invoice SI-2291 from Coastal Pipe Supplies (PO PO-118)"));
    bill.PurchaseID.clear();
    bill.Supplier.OrgName.clear();
    // With the supplier and order cleared, the text ends at "from". The empty parts, including the
    // "(PO ...)" part, leave no trailing blanks.
    EXPECT_EQ(ItemDisplayText(&bill), QStringLiteral("Invoice SI-2291 from"));

    // The text of an empty record, but a record with something in it: it keeps its text.
    TPurchase requisition(nullptr, caSource);
    requisition.SetAction(caNew);
    requisition.Lines.Add()->Description = QStringLiteral("Copper elbow 15mm");
    // A single line description is enough for the kind's own name to stand as the text.
    EXPECT_EQ(ItemDisplayText(&requisition), QStringLiteral("Purchase Requisition"));
    TPurchase blank(nullptr, caSource);
    blank.SetAction(caNew);
    EXPECT_EQ(ItemDisplayText(&blank), QString());
}

TEST(PairGridTexts, CurrencyWithAnEmptyZero)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Values below half a cent either way print nothing, so -0.004 is not shown as "-$0.00". The
    // sign goes before the dollar sign. NaN also prints nothing.
    const Case cases[] = {
        {0, ""},
        {0.004, ""},
        {-0.004, ""},
        {0.005, "$0.01"},
        {1234.5, "$1,234.50"},
        {-1234.5, "-$1,234.50"},
        {2.675, "$2.68"},
        {999.995, "$1,000.00"},
        {1234567.891, "$1,234,567.89"},
        {-0.5, "-$0.50"},
        {100, "$100.00"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrencyText(c.value), QLatin1String(c.expected)) << c.value;
}

TEST(PairGridTexts, DisplayDates)
{
    // Zero and negative date values mean no date and show as empty.
    EXPECT_EQ(DisplayDateText(0), QString());
    EXPECT_EQ(DisplayDateText(-3), QString());
    // The time of day (0.75) is ignored. The format is day/month/two-digit year.
    EXPECT_EQ(DisplayDateText(EncodeDate(2024, 3, 5) + 0.75), QStringLiteral("05/03/24"));
    EXPECT_EQ(DisplayDateText(EncodeDate(1999, 12, 31)), QStringLiteral("31/12/99"));
}

TEST(PairGridPictures, EveryRecordKindPluginAndActionHasOne)
{
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const QString className = factory.GetClass(i)->ItemClass()->ClassName();
        if (className == QLatin1String("TTestRecord"))
            continue;
        // A kind's picture is looked up by its class name and must be 32 by 32.
        const QImage picture = LoadBitmap(className);
        EXPECT_FALSE(picture.isNull()) << className.toStdString();
        EXPECT_EQ(picture.size(), QSize(32, 32)) << className.toStdString();
    }
    for (const char* plugin : {"TAcctVardun", "TAcctMYOB", "TAccount"})
        EXPECT_FALSE(LoadBitmap(QLatin1String(plugin)).isNull()) << plugin;
    // The loop assumes the actions from caNew to caDelete are contiguous enum values. caRead,
    // being no change, has no icon.
    for (int action = caNew; action <= caDelete; ++action)
        EXPECT_FALSE(RecordActionIcon(action).isNull()) << action;
    EXPECT_TRUE(RecordActionIcon(caRead).isNull());
    // Every user action from uaSourceUpdatesTarget to uaMarkAsUpdated must have an icon.
    for (int action = uaSourceUpdatesTarget; action <= uaMarkAsUpdated; ++action)
        EXPECT_FALSE(UserActionIcon(action).isNull()) << action;
}

namespace {

// An invoice conduit without plugins, its pairs made by hand.
class PairTable : public ::testing::Test {
protected:
    TInvoiceConduit conduit{nullptr, nullptr};
    TPairModel model;

    // Adds a pair holding only a source invoice, marked new and dated 5 March 2024. The pair's
    // target record is left without fields.
    TInvoice* AddInvoice(const QString& key, const QString& number, const QString& customer, double total)
    {
        // The cast relies on the invoice conduit creating TInvoice records for its pairs.
        auto* invoice = static_cast<TInvoice*>(conduit.AddPair(caSource, key));
        invoice->SetAction(caNew);
        invoice->InvoiceID = number;
        invoice->Customer.Edit().OrgName = customer;
        invoice->IncTotal = total;
        invoice->Date = EncodeDate(2024, 3, 5);
        return invoice;
    }
};

} // namespace

// Whether the user action's heading takes one line or two (the room left by the amounts decides,
// and a post changes the amounts), the rows start where they did.
TEST_F(PairTable, TheHeadingKeepsItsHeightWhateverTheUserActionTakes)
{
    // Three invoices with totals of 100, 200 and 300 give the amount columns some width.
    for (int i = 1; i <= 3; ++i)
        AddInvoice(QStringLiteral("I%1").arg(i), QString::number(10451 + i), QStringLiteral("Customer %1").arg(i),
                   100 * i);
    model.Fill(&conduit);
    TPairGrid grid;
    grid.SetPairModel(&model);
    grid.resize(700, 300);
    grid.show();
    QApplication::processEvents();
    // Maps row 0's top from viewport to grid coordinates, so a taller or shorter heading would
    // move it.
    const auto firstRow = [&grid] { return grid.viewport()->mapTo(&grid, QPoint(0, grid.rowViewportPosition(0))).y(); };
    const int heading = grid.horizontalHeader()->height();
    const int top = firstRow();
    // The sequence grows the heading, shrinks it, and returns to the start, so a height kept from
    // an earlier call would show.
    for (int lines : {0, 2, 1, 0}) {
        SCOPED_TRACE(lines);
        grid.SetUserActionLines(lines);
        QApplication::processEvents();
        EXPECT_EQ(grid.horizontalHeader()->height(), heading);
        EXPECT_EQ(firstRow(), top);
    }
    // The two lines of "User" over "Action" fit.
    EXPECT_GE(heading, grid.horizontalHeader()->sizeHint().height());
}

TEST_F(PairTable, RowsFollowThePairs)
{
    AddInvoice(QStringLiteral("I1"), QStringLiteral("10452"), QStringLiteral("Harbourside Dental"), 1250.5);
    // A customer name twice the cell limit checks that the source text is cut to DataSize
    // characters.
    TInvoice* second = AddInvoice(QStringLiteral("I2"), QStringLiteral("10453"),
                                  QString(2 * TPairModel::DataSize, QLatin1Char('x')), -100);
    // This is the target side of pair 1, made changed so that the row shows both sides.
    auto* target = static_cast<TInvoice*>(conduit.PairItem(caTarget, 1));
    target->SetAction(caUpdate);
    target->InvoiceID = QStringLiteral("10453");
    target->Customer.Edit().OrgName = QStringLiteral("Kestrel Plumbing");
    target->IncTotal = 99.5;
    // Unticking pair 0 in the conduit must show as Unchecked in the model.
    conduit.SetProcess(0, false);
    conduit.SetUserAction(1, uaDoNotProcess);
    // Several errors appear in one status cell as "code : message" lines joined by newlines.
    conduit.Pair(1)->Errors().Add(-801, QStringLiteral("Already posted"));
    conduit.Pair(1)->Errors().Add(-1, QStringLiteral("Second reason"));
    (void)second;

    model.Fill(&conduit);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), int(TPairModel::ColumnCount));
    EXPECT_EQ(model.Text(0, TPairModel::colSrcData), QStringLiteral("Invoice 10452 to Harbourside Dental"));
    EXPECT_EQ(model.Text(0, TPairModel::colTgtData), QString());
    EXPECT_EQ(model.Text(0, TPairModel::colTgtDate), QString());
    EXPECT_EQ(model.Text(1, TPairModel::colSrcData).size(), TPairModel::DataSize);
    EXPECT_EQ(model.Text(1, TPairModel::colTgtData), QStringLiteral("Invoice 10453 to Kestrel Plumbing"));
    EXPECT_EQ(model.Text(1, TPairModel::colSrcValue), QStringLiteral("-$100.00"));
    EXPECT_EQ(model.Text(1, TPairModel::colTgtValue), QStringLiteral("$99.50"));
    EXPECT_EQ(model.Text(1, TPairModel::colUserAction), QStringLiteral("Do Not Process"));
    EXPECT_EQ(model.Text(1, TPairModel::colStatus), QStringLiteral("-801 : Already posted\n-1 : Second reason"));
    EXPECT_EQ(model.data(model.index(0, TPairModel::colSelected), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.data(model.index(1, TPairModel::colSelected), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The source total sums both rows, 1250.5 + (-100) = 1150.5. Row 0 has no target record, so
    // the target total is only 99.5.
    EXPECT_DOUBLE_EQ(model.SourceTotal(), 1150.5);
    EXPECT_DOUBLE_EQ(model.TargetTotal(), 99.5);
    EXPECT_EQ(model.PairIndex(1), 1);
    // A row past the end maps to no pair, which is -1.
    EXPECT_EQ(model.PairIndex(2), -1);

    // Ticks and user actions change in the table only.
    model.setData(model.index(0, TPairModel::colSelected), Qt::Checked, Qt::CheckStateRole);
    // These edits stay in the model: the conduit keeps Process(0) false and its original user
    // action.
    model.SetUserAction(0, uaMarkAsUpdated);
    EXPECT_TRUE(model.Selected(0));
    EXPECT_FALSE(conduit.Process(0));
    EXPECT_EQ(conduit.UserAction(0), uaSourceUpdatesTarget);
    EXPECT_EQ(model.Text(0, TPairModel::colUserAction), QStringLiteral("Mark As Updated"));
    EXPECT_FALSE(model.flags(model.index(0, TPairModel::colSrcData)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, TPairModel::colSelected)) & Qt::ItemIsUserCheckable);

    // Clear drops the rows, the conduit pointer and the totals together.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.Conduit(), nullptr);
    EXPECT_DOUBLE_EQ(model.SourceTotal(), 0);
}

namespace {

// Supplier invoices from Vardun, the second refused by MYOB: its MYOB side was given the action of
// the post and nothing else.
class SupplierInvoiceGrid : public ::testing::Test {
protected:
    TBillConduit conduit{nullptr, nullptr};
    TPairModel model;
    TPairGrid grid;

    void SetUp() override
    {
        // The long first name forces the source text to wrap. The short third name must fit on one
        // line.
        const char* suppliers[][2] = {{"SI-2291", "Coastal Pipe & Valve Supplies (Northern Rivers) Pty Ltd"},
                                      {"SI-2292", "Kestrel Electrical Wholesale"},
                                      {"SI-12", "Acme"}};
        int key = 0;
        for (const auto& [id, supplier] : suppliers) {
            // The key is incremented before use. Bills B1 to B3 get dates from 5 to 7 March and
            // totals of 100.5, 201 and 301.5.
            auto* bill = static_cast<TBill*>(conduit.AddPair(caSource, QStringLiteral("B%1").arg(++key)));
            bill->SetAction(caNew);
            bill->BillID = QLatin1String(id);
            bill->Supplier.OrgName = QLatin1String(supplier);
            bill->Date = EncodeDate(2024, 3, 4 + key);
            bill->IncTotal = 100.5 * key;
        }
        // Only an action is set on the target record of pair 1, as a refused post leaves it. The
        // error added next makes the pair count as failed.
        conduit.PairItem(caTarget, 1)->SetAction(caNew);
        conduit.Pair(1)->Errors().Add(-1, QStringLiteral("Supplier card not found"));
        model.SetCaptions(QStringLiteral("Vardun"), QStringLiteral("MYOB"));
        model.Fill(&conduit);
        grid.SetPairModel(&model);
        grid.resize(1000, 260);
        // Hiding the status column and narrowing both data columns to 190 pixels leaves the long
        // supplier text too wide for one line.
        grid.setColumnHidden(TPairModel::colStatus, true);
        for (int column : {TPairModel::colSrcData, TPairModel::colTgtData})
            grid.setColumnWidth(column, 190);
        grid.show();
        QApplication::processEvents();
    }

    // The cell's text laid out in the cell as the grid draws it, without being cut.
    bool Fits(int row, int column) const
    {
        // The horizontal inset is the style's focus-frame margin plus one pixel, applied on each
        // side.
        const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        // One pixel is taken from the width and the height for the grid line.
        const QRect room(0, 0, grid.columnWidth(column) - 1 - 2 * margin, grid.rowHeight(row) - 1);
        const QRect needed = grid.fontMetrics().boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft,
                                                             model.Text(row, column));
        // The text fits only if its wrapped bounds fit in both directions.
        return needed.height() <= room.height() && needed.width() <= room.width();
    }
};

} // namespace

TEST_F(SupplierInvoiceGrid, TextsWrapIntoRowsTallEnoughAndTheRefusedSideSaysNothing)
{
    // Saves a picture of the grid as laid out by SetUp.
    SaveShot(&grid, QStringLiteral("pair_grid_supplier_invoices.png"));
    EXPECT_EQ(model.Text(0, TPairModel::colSrcData),
              QStringLiteral("Invoice SI-2291 from Coastal Pipe & Valve Supplies (Northern Rivers) Pty Ltd"));
    EXPECT_TRUE(model.Failed(1));
    // The refused MYOB side shows nothing, not the kind's text for a record with empty fields.
    EXPECT_EQ(model.Text(1, TPairModel::colTgtData), QString());
    const int oneLine = grid.verticalHeader()->defaultSectionSize();
    // The wrapped long supplier row needs more than two lines of height.
    EXPECT_GT(grid.rowHeight(0), 2 * grid.fontMetrics().height());
    // "Invoice SI-12 from Acme" fits in 190 pixels, so its row keeps the default height.
    EXPECT_EQ(grid.rowHeight(2), oneLine);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(Fits(row, TPairModel::colSrcData)) << row;

    // Room to spare: every row is one line again.
    grid.setColumnWidth(TPairModel::colSrcData, 600);
    QApplication::processEvents();
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(grid.rowHeight(row), oneLine) << row;
        EXPECT_TRUE(Fits(row, TPairModel::colSrcData)) << row;
    }
}
