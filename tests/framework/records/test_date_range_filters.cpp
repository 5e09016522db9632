// The date ranges of the cost-of-goods-sold, supplier-payment and timesheet conduits, their filter
// frames, and the conduits of the other kinds, which accept every record and have no filter.
#include "Conduit_Assignment.h"
#include "Conduit_COGS.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_Purchase.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"
#include "Edit_Base.h"
#include "Filter_COGS.h"
#include "Filter_Payment.h"
#include "Filter_Timesheet.h"
#include "fixtures_transactions.h"
#include <QApplication>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The fixed year 2024 is a leap year, so At(2, 29) is valid. This At lives in the unnamed
// namespace and hides the header's At for calls made here, so At(3, 31, 18) means 31 March at
// 18:00.
TDateTime At(int m, int d, int hh = 0, int nn = 0)
{
    return EncodeDate(2024, m, d) + EncodeTime(hh, nn, 0, 0);
}

// One dated-conduit kind: the conduit's name and how to date a record of it.
struct Kind {
    const char* name;
    // setDate casts to the record class of the named conduit, so each name must match that
    // conduit's item class.
    std::function<void(TConduitItem&, TDateTime)> setDate;
};

const Kind kKinds[] = {
    {"Cost of Goods Sold", [](TConduitItem& i, TDateTime d) { static_cast<TCOGS&>(i).Date = d; }},
    {"Payment", [](TConduitItem& i, TDateTime d) { static_cast<TPayment&>(i).Date = d; }},
    {"Timesheet", [](TConduitItem& i, TDateTime d) { static_cast<TTimesheet&>(i).Date = d; }},
};

// Each of the three dated conduits is a TDateRange. For any other conduit, the final cast to a
// reference throws std::bad_cast.
TDateRange& RangeOf(TConduit& conduit)
{
    if (auto* c = dynamic_cast<TCOGSConduit*>(&conduit))
        return *c;
    if (auto* c = dynamic_cast<TPaymentConduit*>(&conduit))
        return *c;
    return dynamic_cast<TTimesheetConduit&>(conduit);
}

// Both ends of the range are inclusive, and the end date accepts up to midnight after its day:
// At(4, 1) is accepted, while one minute later is not. An end at or below 0 is open. An undated
// record (0) fails once a start is set.
TEST(RecordsDateRanges, DateRanges)
{
    struct Case {
        TDateTime start;
        TDateTime end;
        TDateTime date;
        bool accepted;
    };
    const Case cases[] = {
        {At(3, 1), At(3, 31), At(2, 28, 23, 59), false},
        {At(3, 1), At(3, 31), At(3, 1), true},
        {At(3, 1), At(3, 31), At(3, 31, 18), true},
        {At(3, 1), At(3, 31), At(4, 1), true}, // midnight after the end day
        {At(3, 1), At(3, 31), At(4, 1, 0, 1), false},
        {0, 0, At(1, 1), true},
        {0, 0, 0, true},
        {0, At(3, 31), EncodeDate(1990, 1, 1), true},
        {0, At(3, 31), At(4, 2), false},
        {At(3, 1), 0, At(2, 29), false},
        {At(3, 1), 0, EncodeDate(2099, 1, 1), true},
        {-5, -1, At(1, 1), true}, // not above 0: open
        {At(3, 1), At(3, 31), 0, false}, // an undated record lies before any start
    };
    for (const Kind& kind : kKinds) {
        auto conduit = ConduitFactory().CreateConduit(QString::fromUtf8(kind.name), nullptr, nullptr);
        ASSERT_TRUE(conduit);
        // A newly created conduit starts with both ends open.
        EXPECT_EQ(RangeOf(*conduit).StartDate, 0);
        EXPECT_EQ(RangeOf(*conduit).EndDate, 0);
        // One item is reused for all cases, and only its date changes between them.
        TConduitItem* item = conduit->AddPair(caSource, QStringLiteral("K"));
        for (const Case& c : cases) {
            RangeOf(*conduit).StartDate = c.start;
            RangeOf(*conduit).EndDate = c.end;
            kind.setDate(*item, c.date);
            EXPECT_EQ(conduit->AcceptItem(item), c.accepted)
                << kind.name << " " << c.start << ".." << c.end << " " << c.date;
        }
    }
}

// The filter frame of a dated-conduit kind: its class and its size as designed.
struct FrameKind {
    const char* name;
    const char* frameClass;
    QSize size;
};

TEST(RecordsDateRanges, FramesLoadAndStoreTheRange)
{
    const FrameKind frames[] = {
        {"Cost of Goods Sold", "TFilterCOGS", QSize(186, 118)},
        {"Payment", "TFilterPayment", QSize(186, 118)},
        {"Timesheet", "TFilterTimesheet", QSize(279, 65)},
    };
    for (const FrameKind& f : frames) {
        SCOPED_TRACE(f.name);
        auto conduit = ConduitFactory().CreateConduit(QString::fromUtf8(f.name), nullptr, nullptr);
        QWidget owner;
        // The unique_ptr deletes the frame before the owner, which is declared earlier and so
        // destroyed later. Deleting a QObject child removes it from its parent, so it is not
        // deleted twice.
        std::unique_ptr<TFilterBase> frame(conduit->CreateFilterFrame(&owner));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->parent(), &owner);
        EXPECT_STREQ(frame->metaObject()->className(), f.frameClass);
        EXPECT_EQ(frame->size(), f.size);
        auto* from = frame->findChild<TDateField*>(QStringLiteral("dateFrom"));
        auto* to = frame->findChild<TDateField*>(QStringLiteral("dateTo"));
        ASSERT_TRUE(from && to);
        QStringList labels;
        for (QLabel* label : frame->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Start Date"), QStringLiteral("Finish Date")}));
        // The frame must have its conduit set before LoadFromConduit or SaveToConduit can reach
        // the range.
        frame->SetConduit(conduit.get());
        TDateRange& range = RangeOf(*conduit);

        // An open range shows empty boxes and stays open.
        frame->LoadFromConduit();
        EXPECT_TRUE(from->IsEmpty());
        EXPECT_TRUE(to->IsEmpty());
        frame->SaveToConduit();
        EXPECT_EQ(range.StartDate, 0);
        EXPECT_EQ(range.EndDate, 0);

        range.StartDate = At(3, 1);
        range.EndDate = At(3, 31);
        frame->LoadFromConduit();
        EXPECT_EQ(from->Value(), At(3, 1));
        EXPECT_EQ(to->Value(), At(3, 31));

        // An open end leaves its box as it was.
        range.StartDate = 0;
        range.EndDate = At(4, 30);
        frame->LoadFromConduit();
        EXPECT_EQ(from->Value(), At(3, 1));
        EXPECT_EQ(to->Value(), At(4, 30));

        // Emptying a box opens that end.
        from->Clear();
        to->SetValue(At(5, 31));
        frame->SaveToConduit();
        EXPECT_EQ(range.StartDate, 0);
        EXPECT_EQ(range.EndDate, At(5, 31));
    }
}

TEST(RecordsDateRanges, OtherConduitsAcceptEveryRecordAndHaveNoFilter)
{
    // For these conduits, AddPair makes a source item of ItemClass, and its pair also holds a
    // target item of ItemClass on caTarget. Each item is accepted, and no filter frame is created.
    for (const char* name : {"Maintenance", "Assignment", "Purchase", "shipping notes"}) {
        auto conduit = ConduitFactory().CreateConduit(QString::fromUtf8(name), nullptr, nullptr);
        ASSERT_TRUE(conduit) << name;
        TConduitItem* item = conduit->AddPair(caSource, QStringLiteral("K1"));
        EXPECT_EQ(item->ClassType(), conduit->ItemClass());
        EXPECT_EQ(conduit->Pair(0)->GetItem(caTarget)->ClassType(), conduit->ItemClass());
        EXPECT_EQ(conduit->Pair(0)->GetItem(caTarget)->Account(), caTarget);
        EXPECT_TRUE(conduit->AcceptItem(item));
        EXPECT_EQ(conduit->CreateFilterFrame(nullptr), nullptr);
    }
}

// The cards and employees a record owns belong to the record's side.
TEST(RecordsDateRanges, OwnedRecordsTakeTheRecordsSide)
{
    for (TConduitAccount side : {caSource, caTarget}) {
        TMaintenance contract(nullptr, side);
        TAssignment assignment(nullptr, side);
        TCOGS cogs(nullptr, side);
        TPayment payment(nullptr, side);
        TPurchase purchase(nullptr, side);
        TShippingNote note(nullptr, side);
        TTimesheet sheet(nullptr, side);
        // cogs.Customer is dereferenced before its address is taken, so it is held through a
        // pointer-like member, unlike the other owned records.
        for (const TConduitItem* owned : std::initializer_list<const TConduitItem*>{
                 &contract.Customer, &assignment.Customer, &*cogs.Customer, &payment.Supplier, &purchase.Supplier,
                 &purchase.Employee, &note.Supplier, &sheet.Customer, &sheet.Employee}) {
            EXPECT_EQ(owned->Account(), side) << owned->ClassName().toStdString();
            EXPECT_EQ(owned->Owner(), nullptr);
        }
    }
}

// Only shipping notes have an editor.
TEST(RecordsDateRanges, EditorFrames)
{
    // None of these record kinds creates an edit frame; only the shipping note below does.
    for (TConduitItemClass cls : {TMaintenance::StaticClass(), TAssignment::StaticClass(), TCOGS::StaticClass(),
                                  TPayment::StaticClass(), TPurchase::StaticClass(), TTimesheet::StaticClass()}) {
        auto record = cls->Create(nullptr, caSource);
        EXPECT_EQ(record->CreateEditFrame(nullptr), nullptr) << cls->ClassName().toStdString();
    }
    TShippingNote note(nullptr, caSource);
    QWidget owner;
    TEditBase* frame = note.CreateEditFrame(&owner);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->parent(), &owner);
    EXPECT_STREQ(frame->metaObject()->className(), "TEditShippingNote");
}

} // namespace
