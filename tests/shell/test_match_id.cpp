// ID matching: the conduit and direction lists, loading and matching at load, the three match
// commands, Process Now, and the refusals that keep two records from sharing one ID.
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Conduit_Invoice.h"
#include "Conduit_TaxCode.h"
#include "match_fixture.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <functional>

namespace {

// Returns the combo box's item texts in order.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Per the cases, a direction is listed when the reading plugin has opRead and the receiving one
// opUpdate for customers: opUpdate on the source with opRead on the target gives only "target to
// source". Customers is offered only when at least one direction is listed. Suppliers, whose
// settings the cases leave alone, is offered in every case.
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
        // Settings() is reached through the class, not an instance, so each case overwrites the
        // previous case's value.
        TMemSource::Settings().SupportedByKind[QStringLiteral("TCustomer")] = c.source;
        TMemTarget::Settings().SupportedByKind[QStringLiteral("TCustomer")] = c.target;
        // What the user switched off does not matter here.
        Source()->CapabilityList() = QStringList{QStringLiteral("Customers=noRead,noUpdate")};
        TFormMatchID dialog(Source(), Target());
        dialog.FormShow();
        // FormShow fills the conduit list.
        const QStringList conduits = Items(dialog.Classes());
        EXPECT_EQ(conduits.contains(QStringLiteral("Customers")), !c.directions.isEmpty()) << c.name;
        EXPECT_TRUE(conduits.contains(QStringLiteral("Suppliers"))) << c.name;
        if (c.directions.isEmpty())
            continue;
        // Selects Customers and calls the change handler directly to fill the directions for it.
        dialog.Classes()->setCurrentIndex(conduits.indexOf(QStringLiteral("Customers")));
        dialog.cbClassesChange();
        EXPECT_EQ(Items(dialog.Directions()), c.directions) << c.name;
        // The first direction is selected.
        EXPECT_EQ(dialog.Directions()->currentIndex(), 0) << c.name;
    }
}

// AddRows entries read as key=ID|description. Table rows read description|ID|M or "-", where M
// marks a match.
TEST_F(MatchTest, ReloadListsBothSidesAndMatchesEqualIDs)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME| Acme Plumbing "), QStringLiteral("C2=|No ID Traders"),
             QStringLiteral("C3=BOLT|Bolt Electrical"), QStringLiteral("C4=COPPER|Copper Kettle Cafe")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme Plumbing Pty Ltd"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=ZED|Zed Roofing"), QStringLiteral("T4=ACME|Acme Plumbing (old card)")});
    // At load, each left ID is paired with the first right row holding it.
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    // A left record without an ID is left out; texts are trimmed on the left.
    EXPECT_EQ(Rows(dialog->SourceTable()),
              (QStringList{QStringLiteral("Acme Plumbing|ACME|M"), QStringLiteral("Bolt Electrical|BOLT|-"),
                           QStringLiteral("Copper Kettle Cafe|COPPER|-")}));
    // Every right record is listed; a second one with a matched ID stays unmatched.
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("Acme Plumbing Pty Ltd|ACME|M"), QStringLiteral("Bolt Electrical||-"),
                           QStringLiteral("Zed Roofing|ZED|-"), QStringLiteral("Acme Plumbing (old card)|ACME|-")}));
    // Lime marks a match. Red marks a right row that holds an ID yet has no match, such as ZED and
    // the second ACME. No colour marks an unmatched left row or a right row without an ID.
    EXPECT_EQ(Colours(dialog->SourceTable()),
              (QStringList{QStringLiteral("lime"), QStringLiteral("none"), QStringLiteral("none")}));
    EXPECT_EQ(
        Colours(dialog->TargetTable()),
        (QStringList{QStringLiteral("lime"), QStringLiteral("none"), QStringLiteral("red"), QStringLiteral("red")}));
}

// Invoices show "ERROR" in both columns yet still pair at load: the first right row is matched,
// the second is not.
TEST_F(MatchTest, OtherKindsShowErrorInsteadOfAnID)
{
    AddRows(Source(), TInvoice::StaticClass(), {QStringLiteral("I1=10450|x")});
    AddRows(Target(), TInvoice::StaticClass(), {QStringLiteral("I9=10450|x"), QStringLiteral("I8=10451|y")});
    TFormMatchID* dialog = Open(QStringLiteral("Invoice"));
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("ERROR|ERROR|M")});
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("ERROR|ERROR|M"), QStringLiteral("ERROR|ERROR|-")}));
}

// The description from "Smith, John Paul" is shown rearranged; the pair is made through the shared
// ID JS.
TEST_F(MatchTest, EmployeesAndCodesUseTheirOwnIDs)
{
    AddRows(Source(), TEmployee::StaticClass(), {QStringLiteral("E1=JS|Smith, John Paul")});
    AddRows(Target(), TEmployee::StaticClass(), {QStringLiteral("X1=JS|John Smith")});
    TFormMatchID* dialog = Open(QStringLiteral("Employees"));
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("John Paul Smith|JS|M")});

    AddRows(Source(), TTaxCode::StaticClass(), {QStringLiteral("G1=GST|Goods and Services Tax")});
    AddRows(Target(), TTaxCode::StaticClass(), {QStringLiteral("G9=|Goods and Services Tax")});
    dialog = Open(QStringLiteral("Tax Code"));
    // Match All pairs the tax codes by description, and Process Now writes the left ID into G9,
    // recorded as key=ID.
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    EXPECT_EQ(Target()->Written, QStringList{QStringLiteral("G9=GST")});
}

TEST_F(MatchTest, ProcessNowWritesOnlyTheIDsThatChangeAndSaysSo)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C3=BOLT|Bolt Electrical"),
             QStringLiteral("C4=COPPER|Copper Kettle")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme Plumbing Pty Ltd"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=ZED|Zed Roofing"), QStringLiteral("T4=CK|Copper Kettle Cafe")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    // Match All pairs Bolt Electrical with T2, which had no ID. The left rows are ACME, BOLT and
    // COPPER in that order.
    dialog->SpeedButton3Click();
    // Left row 2 is COPPER and right row 3 is T4, holding CK; Match then pairs them by hand.
    dialog->SetCurrentSourceRow(2);
    dialog->SetCurrentTargetRow(3);
    dialog->SpeedButton1Click();
    dialog->SpeedButton4Click();
    // The record matched at load has its ID already and is not written; the unmatched one is not
    // touched.
    EXPECT_EQ(Target()->Written, (QStringList{QStringLiteral("T2=BOLT"), QStringLiteral("T4=COPPER")}));
    // Nothing is written back to the reading side.
    EXPECT_TRUE(Source()->Writes.isEmpty());
    EXPECT_EQ(dialog->LastWritten(), 2);
    EXPECT_EQ(dialog->LastFailed(), 0);
    // T1 already held ACME, so it counts as unchanged.
    EXPECT_EQ(dialog->LastUnchanged(), 1);
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("2 IDs written to Mem Target (Customers).\n\n1 matched "
                                         "record already had its ID and was not written.")});
    EXPECT_EQ(dialog->Status()->text(), QStringLiteral("2 IDs written to Mem Target, 1 already had its ID."));
    // One history line per record written, named by it, the way it went.
    QStringList lines;
    // Each post result becomes from, to, record text, message and outcome.
    for (const TMemPostResult& post : m_world.Posts)
        lines << QStringLiteral("%1 -> %2 | %3 | %4 | %5")
                     .arg(post.From->DisplayName(), post.To->DisplayName(), post.Text, post.Message,
                          post.Success ? QStringLiteral("ok") : QStringLiteral("failed"));
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Mem Source -> Mem Target | Bolt Electrical | ID Matching: the ID "
                                          "\"BOLT\" was written (the record had none) | ok"),
                           QStringLiteral("Mem Source -> Mem Target | Copper Kettle Cafe | ID Matching: the ID "
                                          "changed from \"CK\" to \"COPPER\" | ok")}));

    // A second click finds nothing left to write.
    m_prompt.Messages.clear();
    m_world.Posts.clear();
    // T2 and T4 now hold their IDs, so all three matched records are unchanged and no post result
    // is added.
    dialog->SpeedButton4Click();
    EXPECT_EQ(Target()->Written.size(), 2);
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("Nothing to write: 3 matched records in Mem Target already have their IDs.")});
    EXPECT_TRUE(m_world.Posts.isEmpty());

    // The other direction writes into the source system, and names it as the receiver.
    Target()->Written.clear();
    AddRows(Source(), TCustomer::StaticClass(), {QStringLiteral("C5=|Zed Roofing")});
    // Direction 1 reads the target and writes into the source; C5 has no ID and shares its
    // description with T3, which holds ZED.
    dialog = Open(QStringLiteral("Customers"), 1);
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    // Every other left record already shares its ID with its partner after the first round, so
    // only C5 is written.
    EXPECT_EQ(Source()->Written, QStringList{QStringLiteral("C5=ZED")});
    EXPECT_TRUE(Target()->Written.isEmpty());
    ASSERT_FALSE(m_world.Posts.isEmpty());
    EXPECT_EQ(m_world.Posts.last().From, Target());
    EXPECT_EQ(m_world.Posts.last().To, Source());
}

TEST_F(MatchTest, ProcessNowWritesNothingWhereTheReceivingSettingsForbidUpdates)
{
    struct Case {
        const char* name;
        std::function<void(TMatchTarget*)> restrict;
        QString setting; // what the message must name
    };
    // The path of the target's settings file, which each refusal must name.
    const QString file = Target()->Config().FilePath();
    const Case cases[] = {
        {"capability entry",
         [](TMatchTarget* t) { t->CapabilityList() = QStringList{QStringLiteral("Customers=Read,noNew,noUpdate")}; },
         QStringLiteral("[Capabilities] Customers=Read,noNew,noUpdate in ") + file},
        {"the plugin's own options", [](TMatchTarget* t) { t->EnabledByKind[QStringLiteral("TCustomer")] = opRead; },
         file + QStringLiteral(" has no [Capabilities] Customers entry")},
    };
    // Each case clears the rows, capability entries, enabled kinds and posts, so one restriction
    // does not carry into the next.
    for (const Case& c : cases) {
        Source()->Rows(TCustomer::StaticClass()).clear();
        Target()->Rows(TCustomer::StaticClass()).clear();
        Target()->CapabilityList().clear();
        Target()->EnabledByKind.clear();
        m_world.Posts.clear();
        AddRows(Source(), TCustomer::StaticClass(),
                {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
        AddRows(Target(), TCustomer::StaticClass(),
                {QStringLiteral("T1=ACME|Acme Plumbing"), QStringLiteral("T2=|Bolt Electrical")});
        c.restrict(Target());
        m_prompt.Messages.clear();
        TFormMatchID* dialog = Open(QStringLiteral("Customers"));
        dialog->SpeedButton3Click();
        // Match All adds BOLT to the ACME pair made at load, giving the two matched Customers
        // named in the post text.
        dialog->SpeedButton4Click();
        EXPECT_TRUE(Target()->Writes.isEmpty()) << c.name;
        EXPECT_EQ(dialog->LastWritten(), 0) << c.name;
        ASSERT_EQ(m_prompt.Messages.size(), 1) << c.name;
        EXPECT_TRUE(m_prompt.Messages[0].startsWith(
            QStringLiteral("Nothing was written: Mem Target's settings keep Customers from being updated: ")))
            << m_prompt.Messages[0].toStdString();
        EXPECT_TRUE(m_prompt.Messages[0].contains(c.setting)) << m_prompt.Messages[0].toStdString();
        EXPECT_EQ(dialog->Status()->text(),
                  QStringLiteral("Nothing was written: the Mem Target settings keep Customers from being updated."))
            << c.name;
        // A single failed post result sums up the refused run and carries the prompt's text.
        ASSERT_EQ(m_world.Posts.size(), 1) << c.name;
        EXPECT_FALSE(m_world.Posts[0].Success) << c.name;
        EXPECT_EQ(m_world.Posts[0].Text, QStringLiteral("ID Matching (2 matched Customers)")) << c.name;
        EXPECT_EQ(m_world.Posts[0].Message, m_prompt.Messages[0]) << c.name;
    }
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
    // Match All pairs the two Bolt rows on each side in order. T1 holds OLD, so its equal
    // description does not replace that ID, and "Zed roofing" differs from "Zed Roofing" in case
    // only, which keeps it unpaired.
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
    // T1 was matched at load by its ID.
    dialog->SetCurrentTargetRow(0);
    // Release empties the right row's ID in the table and leaves the left row unmatched.
    dialog->SpeedButton2Click();
    EXPECT_EQ(Rows(dialog->TargetTable()), QStringList{QStringLiteral("Acme Plumbing Pty Ltd||-")});
    EXPECT_EQ(Rows(dialog->SourceTable()), QStringList{QStringLiteral("Acme Plumbing|ACME|-")});
    // A released record is not written.
    dialog->SpeedButton4Click();
    EXPECT_TRUE(Target()->Written.isEmpty());
    // Releasing an unmatched row changes nothing.
    dialog->SpeedButton2Click();
    // The row keeps its empty ID and its unmatched mark.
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
    // A hand match copies the left ID into the right row and marks both rows matched.
    dialog->SpeedButton1Click();
    EXPECT_EQ(Rows(right)[0], QStringLiteral("Acme Plumbing Pty Ltd|ACME|M"));
    EXPECT_EQ(Rows(dialog->SourceTable())[0], QStringLiteral("Acme Plumbing|ACME|M"));

    dialog->SetCurrentTargetRow(1);
    // ACME already sits on T1, so the hand match onto T2 is refused with one prompt and T2 stays
    // as it was.
    dialog->SpeedButton1Click();
    EXPECT_EQ(Rows(right)[1], QStringLiteral("Acme (second card)||-"));
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(
        m_prompt.Messages[0].contains(QStringLiteral("\"ACME\" is already matched to \"Acme Plumbing Pty Ltd\"")))
        << m_prompt.Messages[0].toStdString();

    // Matching the same row again, or another ID onto it, is no second match.
    dialog->SetCurrentTargetRow(0);
    // Matching T1 to ACME again raises no prompt, and neither does pairing BOLT, left row 1, with
    // T3.
    dialog->SpeedButton1Click();
    dialog->SetCurrentSourceRow(1);
    dialog->SetCurrentTargetRow(2);
    dialog->SpeedButton1Click();
    EXPECT_EQ(m_prompt.Messages.size(), 1);
    dialog->SpeedButton4Click();
    // Process Now writes each right row given an ID by hand, in table order.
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
    // C2's description equals T2's, but ACME already belongs to the pair C1 and T1 made at load,
    // so Match All leaves T2 unmatched.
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
    // Index 0 shows all rows, 1 the unmatched and 2 the matched; Shown gives description|ID for
    // the rows on view.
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
    // Current rows are record indexes: BOLT is record 1 though it is the only left row on view.
    EXPECT_EQ(dialog->CurrentSourceRow(), 1);
    dialog->SpeedButton1Click();
    // Under "Unmatched Records", matching BOLT with Zed Roofing hides both.
    EXPECT_TRUE(Shown(dialog->SourceGrid()).isEmpty());
    EXPECT_TRUE(Shown(dialog->TargetGrid()).isEmpty());
    // Process Now keeps the choice of rows on show.
    dialog->SpeedButton4Click();
    EXPECT_EQ(dialog->ShowFilter()->currentIndex(), 1);
    // BOLT is written into T2, the Zed Roofing record.
    EXPECT_EQ(Target()->Written, QStringList{QStringLiteral("T2=BOLT")});
    // Choosing the conduit again empties both tables and shows every row.
    dialog->cbClassesChange();
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    EXPECT_EQ(dialog->ShowFilter()->currentIndex(), 0);
}

TEST_F(MatchTest, FailedUpdatesAreCountedShownAndLoggedAndTriedAgain)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical"),
             QStringLiteral("C3=ZED|Zed Roofing")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=|Acme Plumbing"), QStringLiteral("T2=|Bolt Electrical"),
             QStringLiteral("T3=|Zed Roofing")});
    // T1's write returns a refusal and T3's write throws; Match All then pairs all three rows by
    // description.
    Target()->FailKeys = {QStringLiteral("T1")};
    Target()->ThrowKeys = {QStringLiteral("T3")};
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    EXPECT_EQ(dialog->LastWritten(), 1);
    EXPECT_EQ(dialog->LastFailed(), 2);
    EXPECT_EQ(Target()->Written, QStringList{QStringLiteral("T2=BOLT")});
    // Failures are listed as description [ID] : reason, and the thrown write is reported as "write
    // failed".
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("1 ID written to Mem Target (Customers).\n\n2 IDs could not be written:\n"
                                         "Acme Plumbing [ACME] : -1 : Refused by the test system\n"
                                         "Zed Roofing [ZED] : write failed")});
    EXPECT_EQ(dialog->Status()->text(), QStringLiteral("1 ID written to Mem Target, 2 failed."));
    QStringList history;
    for (const TMemPostResult& post : m_world.Posts)
        history << post.Text + QStringLiteral(" | ") + post.Message + (post.Success ? " | ok" : " | failed");
    EXPECT_EQ(history,
              (QStringList{QStringLiteral("Acme Plumbing | ID Matching: the ID \"ACME\" was not written: -1 : Refused "
                                          "by the test system | failed"),
                           QStringLiteral("Bolt Electrical | ID Matching: the ID \"BOLT\" was written (the record "
                                          "had none) | ok"),
                           QStringLiteral("Zed Roofing | ID Matching: the ID \"ZED\" was not written: write failed | "
                                          "failed")}));
    // Each of the two failures also adds one debug line beginning "ID Matching : " under the
    // target.
    EXPECT_EQ(m_world.DebugLines(Target()).filter(QStringLiteral("ID Matching : ")).size(), 2);

    // The records that failed still need their IDs: the next click writes them, and only them.
    Target()->FailKeys.clear();
    Target()->ThrowKeys.clear();
    // With the faults gone, T1 and T3 are written after T2's earlier entry; T2 already holds BOLT
    // and counts as unchanged.
    dialog->SpeedButton4Click();
    EXPECT_EQ(Target()->Written,
              (QStringList{QStringLiteral("T2=BOLT"), QStringLiteral("T1=ACME"), QStringLiteral("T3=ZED")}));
    EXPECT_EQ(dialog->LastWritten(), 2);
    EXPECT_EQ(dialog->LastUnchanged(), 1);
}

TEST_F(MatchTest, AWriteTheSystemDidNotTakeIsAFailure)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
    AddRows(Target(), TCustomer::StaticClass(), {QStringLiteral("T1=OLD|Acme"), QStringLiteral("T2=|Bolt Electrical")});

    // The plugin answers true, but the record still holds its old ID.
    Target()->KeepsIDs = true;
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    dialog->SetCurrentSourceRow(0);
    dialog->SetCurrentTargetRow(0);
    // C1, holding ACME, is matched by hand with T1, which holds OLD.
    dialog->SpeedButton1Click();
    dialog->SpeedButton4Click();
    // A write the plugin reports as done but that is not found in the record counts as failed, not
    // written.
    EXPECT_EQ(dialog->LastWritten(), 0);
    EXPECT_EQ(dialog->LastFailed(), 1);
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(
        QStringLiteral("Acme [ACME] : Mem Target took the write, but the record still holds the ID \"OLD\"")))
        << m_prompt.Messages[0].toStdString();
    ASSERT_EQ(m_world.Posts.size(), 1);
    EXPECT_FALSE(m_world.Posts[0].Success);

    // The plugin adds a record with the new ID instead of changing this one.
    Target()->KeepsIDs = false;
    Target()->AddsRecords = true;
    m_prompt.Messages.clear();
    m_world.Posts.clear();
    // Reopened, T1 still holds OLD and "Acme" differs from "Acme Plumbing", so Match All pairs
    // only Bolt Electrical with T2.
    dialog = Open(QStringLiteral("Customers"));
    dialog->SpeedButton3Click();
    dialog->SpeedButton4Click();
    EXPECT_EQ(dialog->LastFailed(), 1);
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("Bolt Electrical [BOLT] : Mem Target took the write, "
                                                             "but the record still holds the ID \"\"")))
        << m_prompt.Messages[0].toStdString();
    // The same message also notes that the count of Customers grew by one.
    EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral(
        "Mem Target now holds 1 more Customers than before: a record may have been added instead of changed.")))
        << m_prompt.Messages[0].toStdString();
    // This run leaves two post results.
    EXPECT_EQ(m_world.Posts.size(), 2);
}

TEST_F(MatchTest, AReloadThatFailsLeavesNothingHalfLoaded)
{
    AddRows(Source(), TCustomer::StaticClass(), {QStringLiteral("C1=ACME|Acme Plumbing")});
    AddRows(Target(), TCustomer::StaticClass(), {QStringLiteral("T1=ACME|Acme"), QStringLiteral("T2=BOLT|Bolt")});
    // Loading T2 throws, after T1 may already have been read.
    Target()->LoadThrows = {QStringLiteral("T2")};
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    // Both tables are left empty rather than holding the rows read before the failure.
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    EXPECT_TRUE(Rows(dialog->TargetTable()).isEmpty());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("load failed")));
    // Process Now on the empty tables writes nothing.
    dialog->SpeedButton4Click();
    EXPECT_TRUE(Target()->Writes.isEmpty());

    // A plugin that is not connected is named.
    Target()->LoadThrows.clear();
    Target()->SetConnected(false);
    m_prompt.Messages.clear();
    dialog = Open(QStringLiteral("Customers"));
    EXPECT_TRUE(Rows(dialog->SourceTable()).isEmpty());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    // The prompt begins by naming the plugin as not connected.
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("Mem Target is not connected")));
}

TEST_F(MatchTest, ReceivingSystemsThatCannotTakeANewIDRefuseTheMatch)
{
    struct Case {
        const char* name;
        bool myob; // else Vardun
        TConduitItemClass itemClass;
        const char* conduit;
        bool useCardID;
        const char* refusal; // empty: the new ID is taken
    };
    // Per the cases, TFakeMyob refuses new IDs on card kinds while UseCardID is on and takes them
    // once it is off; it refuses them on tax codes. TFakeVardun refuses them on the two kinds
    // tested.
    const Case cases[] = {
        {"MYOB customers", true, TCustomer::StaticClass(), "Customers", true,
         "MYOB identifies cards by their card ID, so a new ID would add a second card"},
        {"MYOB suppliers", true, TSupplier::StaticClass(), "Suppliers", true, "MYOB identifies cards by their card ID"},
        {"MYOB employees", true, TEmployee::StaticClass(), "Employees", true, "MYOB identifies cards by their card ID"},
        {"MYOB customers by name", true, TCustomer::StaticClass(), "Customers", false, ""},
        {"MYOB tax codes", true, TTaxCode::StaticClass(), "Tax Code", true,
         "MYOB files Tax Code under their ID, so a new ID would add a second record"},
        {"Vardun customers", false, TCustomer::StaticClass(), "Customers", false,
         "Vardun keeps the ID of a record it holds"},
        {"Vardun employees", false, TEmployee::StaticClass(), "Employees", false,
         "Vardun keeps the ID of a record it holds"},
    };
    for (const Case& c : cases) {
        // The base plugin type holds either fake, so every case runs the same steps.
        std::unique_ptr<TMatchPlugin<TMemAccount>> receiver;
        if (c.myob)
            receiver = std::make_unique<TFakeMyob>(m_world.Data.get());
        else
            receiver = std::make_unique<TFakeVardun>(m_world.Data.get());
        receiver->SetConnected(true);
        if (!c.useCardID)
            receiver->Config().WriteBool(QStringLiteral("General"), QStringLiteral("UseCardID"), false, false);
        Source()->Rows(c.itemClass).clear();
        AddRows(Source(), c.itemClass,
                {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
        // M2 holds BOLTE, not the left BOLT; M3 has no ID and shares the description Bolt
        // Electrical.
        AddRows(receiver.get(), c.itemClass,
                {QStringLiteral("M1=ACME|Acme Plumbing"), QStringLiteral("M2=BOLTE|Bolt Electrical"),
                 QStringLiteral("M3=|Bolt Electrical")});
        m_prompt.Messages.clear();
        TFormMatchID* dialog = Open(QLatin1String(c.conduit), 0, Source(), receiver.get());
        ASSERT_EQ(dialog->Directions()->currentText(), QStringLiteral("From Mem Source to ") + receiver->DisplayName())
            << c.name;
        dialog->SetCurrentSourceRow(1);
        dialog->SetCurrentTargetRow(1);
        // Hand-matches BOLT, left row 1, onto M2, right row 1; Match All would then give M3 an ID,
        // and Process Now writes.
        dialog->SpeedButton1Click();
        dialog->SpeedButton3Click();
        dialog->SpeedButton4Click();
        if (*c.refusal) {
            // Refusing receivers raise three prompts; the first two are the hand-match refusal and
            // the Match All refusal for records without an ID.
            ASSERT_EQ(m_prompt.Messages.size(), 3) << c.name;
            EXPECT_TRUE(m_prompt.Messages[0].startsWith(
                QStringLiteral("The ID \"BOLT\" cannot be written to \"Bolt Electrical\": ") + c.refusal))
                << m_prompt.Messages[0].toStdString();
            EXPECT_TRUE(m_prompt.Messages[1].startsWith(QStringLiteral("Records without an ID cannot be given one: ")
                                                        + c.refusal))
                << m_prompt.Messages[1].toStdString();
            // The record whose ID stays as it is needs no write either.
            EXPECT_TRUE(receiver->Written.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(m_prompt.Messages.size(), 1) << c.name;
            // The accepting receiver takes BOLT onto M2; M3 gets nothing because C2 is already
            // paired with M2.
            EXPECT_EQ(receiver->Written, QStringList{QStringLiteral("M2=BOLT")}) << c.name;
        }
        // The dialog opened on this receiver is destroyed before the receiver goes out of scope at
        // the end of the iteration.
        m_dialog.reset();
        // Removes the settings file so a UseCardID=false written in one case is not read by the
        // next receiver.
        QFile::remove(receiver->Config().FilePath());
    }
}

TEST_F(MatchTest, AnIDAnotherRightRecordHoldsIsRefused)
{
    AddRows(Source(), TCustomer::StaticClass(),
            {QStringLiteral("C1=ACME|Acme Plumbing"), QStringLiteral("C2=BOLT|Bolt Electrical")});
    AddRows(Target(), TCustomer::StaticClass(),
            {QStringLiteral("T1=ACME|Acme (old card)"), QStringLiteral("T2=|Acme Plumbing"),
             QStringLiteral("T3=BOLT|Bolt (old card)"), QStringLiteral("T4=|Bolt Electrical")});
    TFormMatchID* dialog = Open(QStringLiteral("Customers"));
    // Released, the old card still holds its ID in its system: Process Now never writes it.
    dialog->SetCurrentTargetRow(0);
    // T1, matched by its ID at load, is released: the ID leaves the table but stays in the target.
    dialog->SpeedButton2Click();
    dialog->SetCurrentSourceRow(0);
    dialog->SetCurrentTargetRow(1);
    // Matching ACME onto T2 is refused because T1 still holds ACME in the target.
    dialog->SpeedButton1Click();
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_EQ(m_prompt.Messages[0],
              QStringLiteral("The ID \"ACME\" is already held by \"Acme (old card)\" in Mem "
                             "Target. Give that record another ID first."));
    // Match All leaves such an ID alone too.
    dialog->SetCurrentTargetRow(2);
    // T3, holding BOLT, is released the same way; Match All then pairs neither Acme Plumbing nor
    // Bolt Electrical, since the released rows still hold both left IDs.
    dialog->SpeedButton2Click();
    dialog->SpeedButton3Click();
    EXPECT_EQ(Rows(dialog->TargetTable()),
              (QStringList{QStringLiteral("Acme (old card)||-"), QStringLiteral("Acme Plumbing||-"),
                           QStringLiteral("Bolt (old card)||-"), QStringLiteral("Bolt Electrical||-")}));
    dialog->SpeedButton4Click();
    // Released rows are never written, and no new pair exists, so nothing is written.
    EXPECT_TRUE(Target()->Written.isEmpty());
}
