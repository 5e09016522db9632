// The shipping-note editor: what it shows, and that it writes back the ticks and nothing else.
#include "Conduit_ShippingNote.h"
#include "Edit_ShippingNote.h"
#include "Filter_DateRange.h"
#include "fixtures_transactions.h"
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class RecordsShippingNoteEditor : public ::testing::Test {
protected:
    // Builds a note with three lines, P1 to P3, with quantities 0.5, 1.5 and 2.5, and binds it to
    // the frame; each test calls LoadFromItem itself.
    void SetUp() override
    {
        note.ShippingNoteID = QStringLiteral("SN-7");
        note.OrderNumber = QStringLiteral("PO-1042");
        note.Date = EncodeDate(2024, 6, 3);
        note.Supplier.CardID = QStringLiteral("S01");
        note.Supplier.OrgName = QStringLiteral("Acme");
        const char* const products[] = {"P1", "P2", "P3"};
        for (int i = 0; i < 3; ++i) {
            TShippingNoteLine* line = note.Lines.Add();
            line->ProductID = QString::fromUtf8(products[i]);
            line->Description = QStringLiteral("Line %1").arg(i + 1);
            line->Quantity = i + 0.5;
            line->Total = 10;
        }
        frame.SetItem(&note);
    }

    QVariant Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        // Reads through the grid's model, as the view does, so the tests see the text shown and
        // not the line's own field.
        QAbstractItemModel* model = frame.gridLines->model();
        return model->data(model->index(row, column), role);
    }

    bool Tick(int row, bool on)
    {
        QAbstractItemModel* model = frame.gridLines->model();
        // Sets the check state of the received column the way a click would, and returns whether
        // the model accepted it.
        return model->setData(model->index(row, TEditShippingNote::colReceived), on ? Qt::Checked : Qt::Unchecked,
                              Qt::CheckStateRole);
    }

    std::vector<bool> Approvals() const
    {
        std::vector<bool> result;
        for (const auto& line : note.Lines)
            result.push_back(line->Approved);
        return result;
    }

    // Declared before the frame so it is built first and destroyed last, outliving the frame that
    // holds its address.
    TShippingNote note{nullptr, caSource};
    TEditShippingNote frame;
};

TEST_F(RecordsShippingNoteEditor, ShowsTheNote)
{
    frame.LoadFromItem();
    EXPECT_EQ(frame.size(), QSize(547, 352));
    EXPECT_EQ(frame.editShippingNoteID->text(), QStringLiteral("SN-7"));
    EXPECT_EQ(frame.editOrderNumber->text(), QStringLiteral("PO-1042"));
    EXPECT_EQ(frame.editSupplierID->text(), QStringLiteral("S01"));
    EXPECT_EQ(frame.editDate->Value(), EncodeDate(2024, 6, 3));
    for (QWidget* box : {static_cast<QWidget*>(frame.editShippingNoteID), static_cast<QWidget*>(frame.editSupplierID),
                         static_cast<QWidget*>(frame.editOrderNumber), static_cast<QWidget*>(frame.editDate)})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();

    QAbstractItemModel* model = frame.gridLines->model();
    ASSERT_EQ(model->rowCount(), 3);
    const char* const headers[] = {"#", "Product ID", "Description", "Quantity", "OK ?"};
    for (int c = TEditShippingNote::colLineNumber; c < TEditShippingNote::ColumnCount; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c - 1]));
    EXPECT_TRUE(frame.gridLines->isColumnHidden(TEditShippingNote::colRecNo));
    EXPECT_EQ(frame.gridLines->horizontalHeader()->sectionSize(TEditShippingNote::colLineNumber), 30);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, TEditShippingNote::colLineNumber).toInt(), row + 1);
        EXPECT_EQ(Cell(row, TEditShippingNote::colCode).toString(), note.Lines[row]->ProductID);
        EXPECT_EQ(Cell(row, TEditShippingNote::colDescription).toString(), note.Lines[row]->Description);
        EXPECT_DOUBLE_EQ(Cell(row, TEditShippingNote::colQty).toDouble(), row + 0.5);
        EXPECT_EQ(Cell(row, TEditShippingNote::colReceived, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    }
    // Only the tick can be changed.
    for (int c = 0; c < TEditShippingNote::ColumnCount; ++c) {
        const Qt::ItemFlags flags = model->flags(model->index(0, c));
        EXPECT_FALSE(flags & Qt::ItemIsEditable) << c;
        EXPECT_EQ(bool(flags & Qt::ItemIsUserCheckable), c == TEditShippingNote::colReceived) << c;
    }
    EXPECT_FALSE(model->setData(model->index(0, TEditShippingNote::colCode), QStringLiteral("X"), Qt::EditRole));
    EXPECT_EQ(Cell(0, TEditShippingNote::colCode).toString(), QStringLiteral("P1"));
}

TEST_F(RecordsShippingNoteEditor, LoadingTwiceShowsTheLinesOnce)
{
    frame.LoadFromItem();
    frame.LoadFromItem();
    // A second load does not double the rows: both the view and memLines hold exactly three.
    EXPECT_EQ(frame.gridLines->model()->rowCount(), 3);
    EXPECT_EQ(frame.memLines.RecordCount(), 3);
}

TEST_F(RecordsShippingNoteEditor, TickingALineApprovesOnlyThatLine)
{
    struct Case {
        std::vector<bool> before;
        int row;
        bool tick;
        std::vector<bool> after;
    };
    // Each row gives the approvals before, the row ticked, the tick state and the approvals
    // expected after the save. The third row ticks an already ticked line, so nothing changes.
    const Case cases[] = {
        {{false, false, false}, 1, true, {false, true, false}},
        {{true, true, true}, 0, false, {false, true, true}},
        {{true, false, true}, 2, true, {true, false, true}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            note.Lines[i]->Approved = c.before[size_t(i)];
        // The frame is loaded again for each row because the approvals were changed on the note
        // directly.
        frame.LoadFromItem();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Cell(i, TEditShippingNote::colReceived, Qt::CheckStateRole).toInt(),
                      c.before[size_t(i)] ? Qt::Checked : Qt::Unchecked);
        // The tick alone writes nothing until the frame saves.
        ASSERT_TRUE(Tick(c.row, c.tick));
        EXPECT_EQ(Approvals(), c.before);
        frame.SaveToItem();
        EXPECT_EQ(Approvals(), c.after);
    }
    // Nothing but the approvals goes back.
    EXPECT_EQ(note.Lines[0]->ProductID, QStringLiteral("P1"));
    EXPECT_EQ(note.Lines[2]->Quantity, 2.5);
}

TEST_F(RecordsShippingNoteEditor, LongDescriptionsAreCutInTheGridOnly)
{
    const QString longText = QStringLiteral("A description of thirty-odd chars");
    note.Lines[0]->Description = longText;
    note.Lines[0]->ProductID = QStringLiteral("PRODUCT-CODE-OF-25-CHARS");
    frame.LoadFromItem();
    // The grid cuts text to 20 characters: the 24-character product code shows as
    // PRODUCT-CODE-OF-25-C.
    EXPECT_EQ(Cell(0, TEditShippingNote::colDescription).toString(), longText.left(20));
    EXPECT_EQ(Cell(0, TEditShippingNote::colCode).toString(), QStringLiteral("PRODUCT-CODE-OF-25-C"));
    Tick(0, true);
    frame.SaveToItem();
    // After the save the line keeps its full description and takes only the tick.
    EXPECT_EQ(note.Lines[0]->Description, longText);
    EXPECT_TRUE(note.Lines[0]->Approved);
}

TEST_F(RecordsShippingNoteEditor, ANoteWithoutLinesAndAStaleGrid)
{
    TShippingNote empty(nullptr, caSource);
    frame.SetItem(&empty);
    frame.LoadFromItem();
    // A note with no lines shows no rows and an empty date, and saving it raises nothing.
    EXPECT_EQ(frame.gridLines->model()->rowCount(), 0);
    EXPECT_TRUE(frame.editDate->IsEmpty());
    frame.SaveToItem();

    // Rows shown for lines the note no longer has: refused whole, nothing half-written.
    frame.SetItem(&note);
    frame.LoadFromItem();
    Tick(0, true);
    Tick(2, true);
    note.Lines.Delete(2);
    EXPECT_THROW(frame.SaveToItem(), EListError);
    // Row 0 was ticked too, yet neither remaining line is approved, so the save throws before any
    // line is written.
    EXPECT_EQ(Approvals(), (std::vector<bool>{false, false}));
}

TEST_F(RecordsShippingNoteEditor, EditableSwitchesTheGridButNeverTheHeaderBoxes)
{
    frame.LoadFromItem();
    frame.SetEditable(false);
    // SetEditable turns the whole grid on and off, along with the ticking it allows.
    EXPECT_FALSE(frame.gridLines->isEnabled());
    frame.SetEditable(true);
    EXPECT_TRUE(frame.gridLines->isEnabled());
    // The base enables every control; the header boxes stay read-only all the same.
    EXPECT_TRUE(frame.editShippingNoteID->isReadOnly());
    EXPECT_TRUE(frame.editDate->isReadOnly());
}

} // namespace
