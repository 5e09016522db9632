// ID matching: the conduit and direction lists, loading and matching at load, the three match
// commands, Process Now, and the refusals that keep two records from sharing one ID.
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Conduit_Invoice.h"
#include "Conduit_TaxCode.h"
#include "match_fixture.h"
#include <QComboBox>
#include <QTableView>

namespace {

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST_F(MatchTest, ConduitsAndDirectionsFollowWhatThePluginsImplement)
{
    struct Case {
        const char* name;
        int source, target; // operations each plugin class implements for customers
        QStringList directions;
    };
    const Case cases[] = {
        {"both ways",
         opRead | opUpdate,
         opRead | opUpdate,
         {QStringLiteral("From Mem Source to Mem Target"), QStringLiteral("From Mem Target to Mem Source")}},
        {"source to target", opRead, opRead | opUpdate, {QStringLiteral("From Mem Source to Mem Target")}},
        {"target to source", opUpdate, opRead, {QStringLiteral("From Mem Target to Mem Source")}},
        // Creating is not updating: no direction, so the conduit is not offered.
        {"neither", opRead | opNew, opRead | opNew, {}},
    };
    for (const Case& c : cases) {
        TMemSource::Settings().SupportedByKind[QStringLiteral("TCustomer")] = c.source;
        TMemTarget::Settings().SupportedByKind[QStringLiteral("TCustomer")] = c.target;
        // What the user switched off does not matter here.
        Source()->CapabilityList() = QStringList{QStringLiteral("Customers=noRead,noUpdate")};
        TFormMatchID dialog(Source(), Target());
        dialog.FormShow();
        const QStringList conduits = Items(dialog.Classes());
        EXPECT_EQ(conduits.contains(QStringLiteral("Customers")), !c.directions.isEmpty()) << c.name;
        EXPECT_TRUE(conduits.contains(QStringLiteral("Suppliers"))) << c.name;
        if (c.directions.isEmpty())
            continue;
        dialog.Classes()->setCurrentIndex(conduits.indexOf(QStringLiteral("Customers")));
        dialog.cbClassesChange();
        EXPECT_EQ(Items(dialog.Directions()), c.directions) << c.name;
        EXPECT_EQ(dialog.Directions()->currentIndex(), 0) << c.name;
    }
}

TEST_F(MatchTest, ReloadListsBothSidesAndMatchesEqualIDs)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME| Acme Plumbing "), QStringLiteral("C2=|No ID Traders"),
             QStringLiteral("C3=BOLT|Bolt Electrical"), QStringLiteral("C4=COPPER|Copper Kettle Cafe")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme Plumbing Pty Ltd"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=ZED|Zed Roofing"), QStringLiteral("T4=ACME|Acme Plumbing (old card)")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    // A left record without an ID is left out; texts are trimmed on the left.
    EXPECT_EQ(Rows(dialog->SourceTable()),
              (QStringList{QStringLiteral("Acme Plumbing|ACME|M"), QStringLiteral("Bolt Electrical|BOLT|-"),
                           QStringLiteral("Copper Kettle Cafe|COPPER|-")}));
    // Every right record is listed; a second one with a matched ID stays unmatched.
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("Acme Plumbing Pty Ltd|ACME|M"), QStringLiteral("Bolt Electrical||-"),
                           QStringLiteral("Zed Roofing|ZED|-"), QStringLiteral("Acme Plumbing (old card)|ACME|-")}));
    EXPECT_EQ(Colours(dialog->SourceTable()),
              (QStringList{QStringLiteral("lime"), QStringLiteral("none"), QStringLiteral("none")}));
    EXPECT_EQ(
        Colours(dialog->TargetTable()),
        (QStringList{QStringLiteral("lime"), QStringLiteral("none"), QStringLiteral("red"), QStringLiteral("red")}));
}

TEST_F(MatchTest, OtherKindsShowErrorInsteadOfAnID)
{
    AddRows(Source(), TInvoice::StaticClass(), {QStringLiteral("I1=10450|x")});
    AddRows(Target(), TInvoice::StaticClass(), {QStringLiteral("I9=10450|x"), QStringLiteral("I8=10451|y")});
    TFormMatchID* dialog = Open(QStringLiteral("Invoice"));
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("ERROR|ERROR|M")});
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("ERROR|ERROR|M"), QStringLiteral("ERROR|ERROR|-")}));
}

TEST_F(MatchTest, EmployeesAndCodesUseTheirOwnIDs)
{
    AddRows(Source(), TEmployee::StaticClass(), {QStringLiteral("E1=JS|Smith, John Paul")});
    AddRows(Target(), TEmployee::StaticClass(), {QStringLiteral("X1=JS|John Smith")});
    TFormMatchID* dialog = Open(QStringLiteral("Employees"));
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("John Paul Smith|JS|M")});

    AddRows(Source(), TTaxCode::StaticClass(), {QStringLiteral("G1=GST|Goods and Services Tax")});
    AddRows(Target(), TTaxCode::StaticClass(), {QStringLiteral("G9=|Goods and Services Tax")});
    dialog = Open(QStringLiteral("Tax Code"));
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    EXPECT_EQ(Target()->Written, QStringList{QStringLiteral("G9=GST")});
}

TEST_F(MatchTest, ProcessNowWritesEveryMatchedRightRecordUnderItsKey)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C3=BOLT|Bolt Electrical")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme Plumbing Pty Ltd"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=ZED|Zed Roofing")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    // The load match is written again; the unmatched record is not touched.
    EXPECT_EQ(Target()->Written, (QStringList{QStringLiteral("T1=ACME"), QStringLiteral("T2=BOLT")}));
    EXPECT_TRUE(Source()->Writes.isEmpty());
    EXPECT_EQ(dialog->LastProcessed(), 2);
    EXPECT_EQ(dialog->LastFailed(), 0);
    EXPECT_TRUE(m_prompt.Messages.isEmpty());

    // The other direction writes into the source system.
    Target()->Written.clear();
    dialog = Open(QStringLiteral("Customers"), 1);
    dialog->SpeedButton4Click();
    EXPECT_EQ(Source()->Written, QStringList{QStringLiteral("C1=ACME")});
    EXPECT_TRUE(Target()->Written.isEmpty());
}

TEST_F(MatchTest, MatchAllPairsEqualDescriptionsAndNeverTouchesARowWithAnID)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical"),
             QStringLiteral("C3=BOLT2|Bolt Electrical"), QStringLiteral("C4=ZED|Zed Roofing")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=OLD|Acme Plumbing"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=|Bolt Electrical"), QStringLiteral("T4=|Zed roofing")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton3Click();
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("Acme Plumbing|OLD|-"), QStringLiteral("Bolt Electrical|BOLT|M"),
                           QStringLiteral("Bolt Electrical|BOLT2|M"), QStringLiteral("Zed roofing||-")}));
    EXPECT_EQ(Rows(dialog->SourceTable()),
              (QStringList{QStringLiteral("Acme Plumbing|ACME|-"), QStringLiteral("Bolt Electrical|BOLT|M"),
                           QStringLiteral("Bolt Electrical|BOLT2|M"), QStringLiteral("Zed Roofing|ZED|-")}));
}

TEST_F(MatchTest, ReleaseEmptiesTheRightRowsOwnIDAndFreesTheLeftRow)
{
    AddRows(Source(), TCustomer::StaticClass(), {QStringLiteral("C1=ACME|Acme Plumbing")});
    AddRows(Target(), TCustomer::StaticClass(), {QStringLiteral("T1=ACME|Acme Plumbing Pty Ltd")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SetCurrentTargetRow(0);
    dialog->SpeedButton2Click();
    EXPECT_EQ(Rows(dialog->TargetTable()), QStringList{QStringLiteral("Acme Plumbing Pty Ltd||-")});
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("Acme Plumbing|ACME|-")});
    // A released record is not written.
    dialog->SpeedButton4Click();
    EXPECT_TRUE(Target()->Written.isEmpty());
    // Releasing an unmatched row changes nothing.
    dialog->SpeedButton2Click();
    EXPECT_EQ(Rows(dialog->TargetTable()), QStringList{QStringLiteral("Acme Plumbing Pty Ltd||-")});
}

TEST_F(MatchTest, MatchRecordRefusesAnIDAlreadyMatchedToAnotherRow)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=|Acme Plumbing Pty Ltd"), QStringLiteral("T2=|Acme (second card)"),
             QStringLiteral("T3=|Bolt")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    TMatchTable* right = dialog->TargetTable();
    dialog->SetCurrentSourceRow(0);
    dialog->SetCurrentTargetRow(0);
    dialog->SpeedButton1Click();
    EXPECT_EQ(Rows(right)[0], QStringLiteral("Acme Plumbing Pty Ltd|ACME|M"));
    EXPECT_EQ(Rows(dialog->SourceTable())[0], QStringLiteral("Acme Plumbing|ACME|M"));

    dialog->SetCurrentTargetRow(1);
    dialog->SpeedButton1Click();
    EXPECT_EQ(Rows(right)[1], QStringLiteral("Acme (second card)||-"));
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(
        m_prompt.Messages[0].contains(QStringLiteral("\"ACME\" is already matched to \"Acme Plumbing Pty Ltd\"")))
        << m_prompt.Messages[0].toStdString();

    // Matching the same row again, or another ID onto it, is no second match.
    dialog->SetCurrentTargetRow(0);
    dialog->SpeedButton1Click();
    dialog->SetCurrentSourceRow(1);
    dialog->SetCurrentTargetRow(2);
    dialog->SpeedButton1Click();
    EXPECT_EQ(m_prompt.Messages.size(), 1);
    dialog->SpeedButton4Click();
    EXPECT_EQ(Target()->Written, (QStringList{QStringLiteral("T1=ACME"), QStringLiteral("T3=BOLT")}));
}

TEST_F(MatchTest, MatchAllLeavesOutAnIDMatchedElsewhere)
{
    // Two left records share an ID; the first is matched at load, the second must not give it away.
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=ACME|Acme Plumbing Pty Ltd")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme"), QStringLiteral("T2=|Acme Plumbing Pty Ltd")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton3Click();
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("Acme|ACME|M"), QStringLiteral("Acme Plumbing Pty Ltd||-")}));
}

TEST_F(MatchTest, ShowFiltersBothGrids)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme Plumbing"), QStringLiteral("T2=|Zed Roofing")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    struct Case {
        int show;
        QStringList left, right;
    };
    const Case cases[] = {
        {0,
         {QStringLiteral("Acme Plumbing|ACME"), QStringLiteral("Bolt Electrical|BOLT")},
         {QStringLiteral("Acme Plumbing|ACME"), QStringLiteral("Zed Roofing|")}},
        {1, {QStringLiteral("Bolt Electrical|BOLT")}, {QStringLiteral("Zed Roofing|")}},
        {2, {QStringLiteral("Acme Plumbing|ACME")}, {QStringLiteral("Acme Plumbing|ACME")}},
    };
    for (const Case& c : cases) {
        dialog->ShowFilter()->setCurrentIndex(c.show);
        EXPECT_EQ(Shown(dialog->SourceGrid()), c.left) << c.show;
        EXPECT_EQ(Shown(dialog->TargetGrid()), c.right) << c.show;
    }
    // A match under "Unmatched Records" takes both rows out of view; the current rows are the
    // records' own, not the positions on show.
    dialog->ShowFilter()->setCurrentIndex(1);
    dialog->SetCurrentSourceRow(1);
    dialog->SetCurrentTargetRow(1);
    EXPECT_EQ(dialog->CurrentSourceRow(), 1);
    dialog->SpeedButton1Click();
    EXPECT_TRUE(Shown(dialog->SourceGrid()).isEmpty());
    EXPECT_TRUE(Shown(dialog->TargetGrid()).isEmpty());
    // Process Now keeps the choice of rows on show.
    dialog->SpeedButton4Click();
    EXPECT_EQ(dialog->ShowFilter()->currentIndex(), 1);
    EXPECT_EQ(Target()->Written, (QStringList{QStringLiteral("T1=ACME"), QStringLiteral("T2=BOLT")}));
    // Choosing the conduit again empties both tables and shows every row.
    dialog->cbClassesChange();
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    EXPECT_EQ(dialog->ShowFilter()->currentIndex(), 0);
}

TEST_F(MatchTest, FailedUpdatesAreCountedAndShownWithThePluginsErrors)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical"),
             QStringLiteral("C3=ZED|Zed Roofing")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme"), QStringLiteral("T2=BOLT|Bolt"), QStringLiteral("T3=ZED|Zed")});
    Target()->FailKeys = {QStringLiteral("T1")};
    Target()->ThrowKeys = {QStringLiteral("T3")};
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton4Click();
    EXPECT_EQ(dialog->LastProcessed(), 3);
    EXPECT_EQ(dialog->LastFailed(), 2);
    EXPECT_EQ(Target()->Written, QStringList{QStringLiteral("T2=BOLT")});
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    const QString& message = m_prompt.Messages[0];
    EXPECT_TRUE(message.startsWith(QStringLiteral("2 of 3 records could not be updated in Mem Target")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Acme [ACME] : -1 : Refused by the test system")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Zed [ZED] : write failed"))) << message.toStdString();
    EXPECT_EQ(m_world.DebugLines(Target()).filter(QStringLiteral("ID Matching : ")).size(), 2);
}

TEST_F(MatchTest, AReloadThatFailsLeavesNothingHalfLoaded)
{
    AddRows(Source(), TCustomer::StaticClass(), {QStringLiteral("C1=ACME|Acme Plumbing")});
    AddRows(Target(), TCustomer::StaticClass(), {QStringLiteral("T1=ACME|Acme"), QStringLiteral("T2=BOLT|Bolt")});
    Target()->LoadThrows = {QStringLiteral("T2")};
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    EXPECT_TRUE(Rows(dialog->TargetTable()).isEmpty());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("load failed")));
    dialog->SpeedButton4Click();
    EXPECT_TRUE(Target()->Writes.isEmpty());

    // A plugin that is not connected is named.
    Target()->LoadThrows.clear();
    Target()->SetConnected(false);
    m_prompt.Messages.clear();
    dialog = Open(QStringLiteral("Customers"));
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("Mem Target is not connected")));
}

TEST_F(MatchTest, MyobCardsUnderCardIDsRefuseAChangedID)
{
    struct Case {
        const char* name;
        TConduitItemClass itemClass;
        const char* conduit;
        bool useCardID;
        bool refused;
    };
    const Case cases[] = {
        {"customers", TCustomer::StaticClass(), "Customers", true, true},
        {"suppliers", TSupplier::StaticClass(), "Suppliers", true, true},
        {"employees", TEmployee::StaticClass(), "Employees", true, true},
        {"customers by name", TCustomer::StaticClass(), "Customers", false, false},
        {"tax codes", TTaxCode::StaticClass(), "Tax Code", true, false},
    };
    for (const Case& c : cases) {
        TFakeMyob myob(m_world.Data.get());
        myob.SetConnected(true);
        if (!c.useCardID)
            myob.Config().WriteBool(QStringLiteral("General"), QStringLiteral("UseCardID"), false, false);
        Source()->Rows(c.itemClass).clear();
        AddRows(Source(), c.itemClass,
                {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
        AddRows(&myob, c.itemClass,
                {QStringLiteral("M1=ACME|Acme Plumbing"), QStringLiteral("M2=BOLTE|Bolt Electrical"),
                 QStringLiteral("M3=|Bolt Electrical")});
        m_prompt.Messages.clear();
        TFormMatchID* dialog = Open(QLatin1String(c.conduit), 0, Source(), &myob);
        ASSERT_EQ(dialog->Directions()->currentText(), QStringLiteral("From Mem Source to MYOB")) << c.name;
        dialog->SetCurrentSourceRow(1);
        dialog->SetCurrentTargetRow(1);
        dialog->SpeedButton1Click();
        dialog->SpeedButton3Click();
        dialog->SpeedButton4Click();
        if (c.refused) {
            ASSERT_EQ(m_prompt.Messages.size(), 2) << c.name;
            EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("MYOB identifies cards by their card ID")))
                << m_prompt.Messages[0].toStdString();
            // Only the record whose ID stays as it is gets written.
            EXPECT_EQ(myob.Written, QStringList{QStringLiteral("M1=ACME")}) << c.name;
        } else {
            EXPECT_TRUE(m_prompt.Messages.isEmpty()) << c.name;
            EXPECT_EQ(myob.Written, (QStringList{QStringLiteral("M1=ACME"), QStringLiteral("M2=BOLT")})) << c.name;
        }
        m_dialog.reset();
        QFile::remove(myob.Config().FilePath());
    }
}
