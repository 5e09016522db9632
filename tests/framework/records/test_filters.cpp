// The filter frames of invoices, job cards and quotations: what they show and what they store.
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_Quotation.h"
#include "Filter_Invoice.h"
#include "Filter_JobCard.h"
#include "Filter_Quotation.h"
#include "fixtures_transactions.h"
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

class RecordsFilterFrames : public ::testing::Test {};

// TDateField stores a whole day or nothing. Zero means empty, which is also what a new field
// starts with.
TEST_F(RecordsFilterFrames, DateFieldHoldsNoDateOrADay)
{
    TDateField field;
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(field.Value(), 0);
    EXPECT_EQ(field.text().trimmed(), QString());

    struct Case {
        TDateTime in;
        TDateTime out;
    };
    // A time of day is dropped. Zero and negative values both read back as 0 and mark the field
    // empty. Any positive value counts as a day, so even 1 reads back as the day At(1899, 12, 31)
    // gives.
    const Case cases[] = {
        {At(2024, 3, 1), At(2024, 3, 1)},
        {At(2024, 3, 1, 15, 30), At(2024, 3, 1)}, // the day only
        {0, 0},
        {-3, 0},
        {1, At(1899, 12, 31)},
    };
    for (const Case& c : cases) {
        // A real day is set first in every round. That way an input meant to empty the field must
        // actually clear a held date, and cannot pass just because the field was already empty.
        field.SetValue(At(2000, 1, 1));
        field.SetValue(c.in);
        EXPECT_EQ(field.Value(), c.out) << c.in;
        EXPECT_EQ(field.IsEmpty(), c.out == 0) << c.in;
    }

    // The field shows its day as year-month-day text.
    field.SetValue(At(2024, 3, 1));
    EXPECT_EQ(field.text(), QStringLiteral("2024-03-01"));
    field.selectAll();
    // sendEvent delivers the Delete key at once. With the whole text selected, the key clears it,
    // and the field then reports itself empty with value 0.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&field, &del);
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(field.Value(), 0);
}

TEST_F(RecordsFilterFrames, InvoiceFrameLoadsAndSaves)
{
    // The factory builds the conduit by its name. The dynamic_cast proves the name gives the
    // invoice conduit class.
    auto conduit = ConduitFactory().CreateConduit(QStringLiteral("Invoice"), nullptr, nullptr);
    auto* invoices = dynamic_cast<TInvoiceConduit*>(conduit.get());
    ASSERT_TRUE(invoices);
    QWidget owner;
    // Owned by the owner widget.
    auto* frame = dynamic_cast<TFilterInvoice*>(invoices->CreateFilterFrame(&owner));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->parentWidget(), &owner);
    // findChildren returns the labels in child order. The expected list below therefore pins both
    // the captions and the order they were created in.
    QStringList captions;
    for (QLabel* label : frame->findChildren<QLabel*>())
        captions << label->text();
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Start Date"), QStringLiteral("Finish Date"), QStringLiteral("From Invoice"),
                           QStringLiteral("To Invoice")}));

    // Nothing set: empty fields, and saving keeps every bound open.
    frame->SetConduit(invoices);
    frame->LoadFromConduit();
    EXPECT_TRUE(frame->dateFrom->IsEmpty());
    EXPECT_TRUE(frame->dateTo->IsEmpty());
    EXPECT_EQ(frame->invFrom->text(), QString());
    frame->SaveToConduit();
    // An open bound is saved as zero or less. The check accepts any non-positive value, not only
    // 0.
    EXPECT_LE(invoices->StartDate, 0);
    EXPECT_LE(invoices->EndDate, 0);

    invoices->StartDate = At(2024, 3, 1);
    // An end date of -1 loads as an empty field. The invoice number's leading space is shown
    // exactly as stored.
    invoices->EndDate = -1;
    invoices->FromInvoice = QStringLiteral(" 100");
    invoices->ToInvoice = QStringLiteral("200");
    frame->LoadFromConduit();
    EXPECT_EQ(frame->dateFrom->Value(), At(2024, 3, 1));
    EXPECT_TRUE(frame->dateTo->IsEmpty());
    EXPECT_EQ(frame->invFrom->text(), QStringLiteral(" 100"));
    EXPECT_EQ(frame->invTo->text(), QStringLiteral("200"));

    frame->dateFrom->Clear();
    frame->dateTo->SetValue(At(2024, 3, 31));
    frame->invFrom->setText(QStringLiteral("A1"));
    frame->invTo->clear();
    // Saving writes the fields straight back. The cleared start date becomes non-positive, "A1" is
    // stored as typed, and the cleared edit stores an empty string.
    frame->SaveToConduit();
    EXPECT_LE(invoices->StartDate, 0);
    EXPECT_EQ(invoices->EndDate, At(2024, 3, 31));
    EXPECT_EQ(invoices->FromInvoice, QStringLiteral("A1"));
    EXPECT_EQ(invoices->ToInvoice, QString());

    // A frame without conduit does nothing.
    TFilterInvoice loose;
    loose.LoadFromConduit();
    loose.SaveToConduit();
    EXPECT_TRUE(loose.dateFrom->IsEmpty());
}

// Both employee frames behave alike.
template <class Frame, class Conduit>
void CheckEmployeeFrame()
{
    Conduit conduit(nullptr, nullptr);
    Frame frame;
    // Before any load, the frame has this fixed size and its employee edit is disabled.
    EXPECT_EQ(frame.size(), QSize(205, 94));
    EXPECT_EQ(frame.cbEmployee->text(), QStringLiteral("All Employees"));
    EXPECT_EQ(frame.Label1->text(), QStringLiteral("Employee ID"));
    EXPECT_FALSE(frame.editEmployee->isEnabled());
    frame.SetConduit(&conduit);

    struct Case {
        const char* stored;
        bool ticked;
        const char* shown;
    };
    // Stored "*", with or without spaces around it, ticks the box and leaves the edit blank. Any
    // other ID is shown trimmed. An empty ID leaves the box unticked.
    const Case cases[] = {{"*", true, ""}, {" * ", true, ""}, {" E01 ", false, "E01"}, {"", false, ""}};
    for (const Case& c : cases) {
        // The edit is cleared each round, so text left from the previous case cannot satisfy the
        // check.
        frame.editEmployee->clear();
        conduit.EmployeeID = QString::fromUtf8(c.stored);
        frame.LoadFromConduit();
        EXPECT_EQ(frame.cbEmployee->isChecked(), c.ticked) << c.stored;
        EXPECT_EQ(frame.editEmployee->isEnabled(), !c.ticked) << c.stored;
        EXPECT_EQ(frame.editEmployee->text(), QString::fromUtf8(c.shown)) << c.stored;
    }

    // Ticking the box disables the edit; unticking enables it.
    frame.cbEmployee->setChecked(true);
    EXPECT_FALSE(frame.editEmployee->isEnabled());
    // A ticked box saves "*" whatever the edit holds.
    frame.SaveToConduit();
    EXPECT_EQ(conduit.EmployeeID, QStringLiteral("*"));
    frame.cbEmployee->setChecked(false);
    EXPECT_TRUE(frame.editEmployee->isEnabled());
    frame.editEmployee->setText(QStringLiteral(" e02 "));
    frame.SaveToConduit();
    EXPECT_EQ(conduit.EmployeeID, QStringLiteral(" e02 ")); // as typed
}

TEST_F(RecordsFilterFrames, JobCardFrame)
{
    CheckEmployeeFrame<TFilterJobCard, TJobCardConduit>();
    TJobCardConduit conduit(nullptr, nullptr);
    // With no parent, the caller owns the frame, so unique_ptr deletes it. The cast checks that
    // the conduit picks its own frame class.
    std::unique_ptr<TFilterBase> frame(conduit.CreateFilterFrame(nullptr));
    EXPECT_TRUE(dynamic_cast<TFilterJobCard*>(frame.get()));
}

TEST_F(RecordsFilterFrames, QuotationFrame)
{
    CheckEmployeeFrame<TFilterQuotation, TQuotationConduit>();
    TQuotationConduit conduit(nullptr, nullptr);
    std::unique_ptr<TFilterBase> frame(conduit.CreateFilterFrame(nullptr));
    EXPECT_TRUE(dynamic_cast<TFilterQuotation*>(frame.get()));
}

TEST_F(RecordsFilterFrames, ConduitsWithoutFilterFrame)
{
    // None of these conduits offers a filter frame. Without one, an item that AddPair creates
    // still has the conduit's item class and is accepted.
    for (const char* name : {"Receipt", "Supplier Invoices", "JobCardEquipment", "JobCardLabour", "JobCardMaterial"}) {
        auto conduit = ConduitFactory().CreateConduit(QString::fromUtf8(name), nullptr, nullptr);
        EXPECT_EQ(conduit->CreateFilterFrame(nullptr), nullptr) << name;
        TConduitItem* item = conduit->AddPair(caSource, QStringLiteral("K"));
        EXPECT_EQ(item->ClassType(), conduit->ItemClass()) << name;
        EXPECT_TRUE(conduit->AcceptItem(item)) << name;
    }
}

} // namespace
