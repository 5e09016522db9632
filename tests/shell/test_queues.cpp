// Reload, the side bar, the pair grid and its menus, posting, and the busy state.
#include "Conduit_Invoice.h"
#include "Conduit_TaxCode.h"
#include "Filter_Invoice.h"
#include "Form_Reload.h"
#include "Form_XMLView.h"
#include "Format.h"
#include "IniFile.h"
#include "NoticeLine.h"
#include "PairGrid.h"
#include "TestSupport.h"
#include "queues_fixture.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// Drives the main window's queue page through the QueuesTest fixture. Each test sets the kinds and
// records the test sides offer, starts a form and reloads. It then acts through the form's slots
// or through mouse events aimed at grid cells, headers and menus. Results are read back from the
// side bar, the pair model behind the grid, the conduits' own state, the prompts and dialogs the
// fixture counts, and the ActLog and ActSess tables. Ticks and user actions live in the grid until
// a post or a reload hands them to the conduit, and several tests check that boundary. MenuEntry
// finds a menu's action by its exact text, or returns nullptr.
QAction* MenuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class QueuesPage : public QueuesTest {
protected:
    // Shows the window at a fixed 1000 by 600 and processes pending events, so tests that click
    // cells by position or compare column widths see a settled layout.
    TFormMain* StartShown(const TEdition& edition = TestEditionOf())
    {
        TFormMain* form = Start({}, edition);
        EXPECT_TRUE(form->Started());
        form->resize(1000, 600);
        form->show();
        QApplication::processEvents();
        return form;
    }
};

TEST_F(QueuesPage, AReloadThatFindsNothingLeavesTheSideBarAndGridEmpty)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    TFormMain* form = StartShown();
    Reload(form);
    // The one dialog is the reload selection; with ConduitFilter=0 a later test sees none.
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Reload Complete")});
    EXPECT_EQ(form->SideBar()->count(), 0);
    EXPECT_EQ(form->PairModel()->rowCount(), 0);
    // With no conduit in the side bar none is on show, which a later test relies on to make Post
    // Data do nothing.
    EXPECT_EQ(form->ShownConduit(), nullptr);
    EXPECT_FALSE(form->Busy());
    // The busy state ends with the reload, so Reload Data is offered again.
    EXPECT_TRUE(form->ReloadDataAction()->isEnabled());
}

TEST_F(QueuesPage, OnlyConduitsThatFoundRecordsJoinTheSideBarWithTheirPictures)
{
    // Tax Code and Receipt get no records, so only Customers and Invoice should appear.
    UseKinds(QStringLiteral("Tax Code,Customers,Invoice,Receipt"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("1"), QStringLiteral("Kestrel Plumbing"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);

    EXPECT_EQ(SideBarNames(form), (QStringList{QStringLiteral("Customers"), QStringLiteral("Invoice")}));
    // Each side-bar entry carries the picture of its kind.
    for (int i = 0; i < form->SideBar()->count(); ++i)
        EXPECT_FALSE(form->SideBar()->item(i)->icon().isNull()) << i;
    // The first conduit is on show.
    EXPECT_EQ(form->SideBar()->currentRow(), 0);
    ASSERT_NE(form->ShownConduit(), nullptr);
    EXPECT_EQ(form->ShownConduit()->DisplayName(), QStringLiteral("Customers"));
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Harbourside Dental"), QStringLiteral("Kestrel Plumbing")}));
    // A new record's other side has no record yet.
    EXPECT_EQ(Column(form, TPairModel::colTgtData), (QStringList{QString(), QString()}));
    // New records default to the source updating the target.
    EXPECT_EQ(Column(form, TPairModel::colUserAction),
              (QStringList{QStringLiteral("Source Updates Target"), QStringLiteral("Source Updates Target")}));
    // Customers have neither amount nor date.
    EXPECT_TRUE(form->SyncGrid()->isColumnHidden(TPairModel::colSrcValue));
    EXPECT_TRUE(form->SyncGrid()->isColumnHidden(TPairModel::colSrcDate));
    // Without amounts there is no total to show, so the footer stays hidden.
    EXPECT_FALSE(form->Footer()->isVisible());

    Show(form, QStringLiteral("Invoice"));
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Invoice 10452 to Harbourside Dental"),
                           QStringLiteral("Invoice 10453 to Kestrel Plumbing"),
                           QStringLiteral("Invoice 10454 to Mt Lofty Vineyards")}));
    EXPECT_EQ(Column(form, TPairModel::colSrcDate),
              (QStringList{QStringLiteral("05/03/24"), QStringLiteral("06/03/24"), QStringLiteral("07/03/24")}));
    EXPECT_EQ(Column(form, TPairModel::colSrcValue),
              (QStringList{QStringLiteral("$1,250.50"), QStringLiteral("$89.95"), QStringLiteral("$4,410.00")}));
    EXPECT_EQ(Column(form, TPairModel::colTgtValue), (QStringList{QString(), QString(), QString()}));
    // The footer total is the sum of the source amounts: 1250.50 + 89.95 + 4410.00 = 5750.45.
    EXPECT_DOUBLE_EQ(form->PairModel()->SourceTotal(), 5750.45);
    EXPECT_FALSE(form->SyncGrid()->isColumnHidden(TPairModel::colSrcValue));
    EXPECT_TRUE(form->Footer()->isVisible());
    // The data headings name the two sides' accounts.
    EXPECT_EQ(form->PairModel()->headerData(TPairModel::colSrcData, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("TestSource"));
    EXPECT_EQ(form->PairModel()->headerData(TPairModel::colTgtData, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("TestTarget"));
}

TEST_F(QueuesPage, PairsAreTickedByTheProcessSetting)
{
    struct Case {
        const char* settings;
        bool ticked;
    };
    // No setting and Process=0 both leave new pairs unticked; only Process=1 ticks them.
    const Case cases[] = {{"", false}, {"[General]\r\nProcess=0\r\n", false}, {"[General]\r\nProcess=1\r\n", true}};
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Settings are written before each Start so each form reads its own case, and Stop closes
        // the form before the next one.
        WriteSettings(QLatin1String(c.settings));
        TFormMain* form = Start();
        Reload(form);
        EXPECT_EQ(Ticks(form), (QList<bool>{c.ticked, c.ticked, c.ticked}));
        Stop(form);
    }
}

TEST_F(QueuesPage, AConduitLeftOutOfAReloadKeepsItsPairsButLeavesTheSideBar)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(SideBarNames(form), (QStringList{QStringLiteral("Customers"), QStringLiteral("Invoice")}));

    // The callback acts on the next reload dialog; unticking Invoice leaves it out of this reload.
    AnswerReloadDialog(form, [](TFormReload& dialog) {
        dialog.ConduitList()
            ->findItems(QStringLiteral("Invoice"), Qt::MatchExactly)
            .first()
            ->setCheckState(Qt::Unchecked);
    });
    form->ReloadData1Click();
    EXPECT_EQ(SideBarNames(form), QStringList{QStringLiteral("Customers")});
    // The left-out conduit still holds the three pairs of the first reload, though the side bar no
    // longer lists it.
    EXPECT_EQ(ConduitNamed(form, QStringLiteral("Invoice"))->PairCount(), 3);
}

TEST_F(QueuesPage, WithoutTheSelectionDialogEveryConduitLoads)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    // ConduitFilter=0 skips the selection dialog, so the reload loads Invoice despite Invoice=0.
    // Customers stays out only because it has no records.
    WriteSettings(QStringLiteral("[General]\r\nConduitFilter=0\r\n[Conduits]\r\nInvoice=0\r\n"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(SideBarNames(form), QStringList{QStringLiteral("Invoice")});
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Reload Complete")});
    // The unattended cycle keeps to [Conduits].
    ASSERT_TRUE(form->ProcessAll());
    // ProcessAll honours Invoice=0, so no pair is posted and ActLog stays empty.
    EXPECT_TRUE(Rows(form, QStringLiteral("SELECT ID FROM ActLog")).isEmpty());
}

TEST_F(QueuesPage, CancelledSelectionLoadsNothing)
{
    struct Case {
        const char* name;
        bool useDefault;
        const char* invoiceAfter;
    };
    // A plain Cancel leaves the stored Invoice choice at 1. Pressing Default first writes the
    // unticked choice to the file, so Invoice reads 0 even though the dialog is then cancelled.
    const Case cases[] = {{"Cancel", false, "1"}, {"Default then Cancel", true, "0"}};
    UseKinds(QStringLiteral("Customers,Invoice"));
    ThreeInvoices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from empty settings.
        WriteSettings(QString());
        TFormMain* form = Start();
        // The false argument answers the dialog with Cancel.
        AnswerReloadDialog(
            form,
            [&](TFormReload& dialog) {
                dialog.ConduitList()
                    ->findItems(QStringLiteral("Invoice"), Qt::MatchExactly)
                    .first()
                    ->setCheckState(Qt::Unchecked);
                if (c.useDefault)
                    dialog.BitBtn5Click();
            },
            false);
        m_prompt.Messages.clear();
        form->ReloadData1Click();
        // A cancelled reload shows no prompt at all, not even Reload Complete.
        EXPECT_TRUE(m_prompt.Messages.isEmpty());
        EXPECT_EQ(form->SideBar()->count(), 0);
        EXPECT_EQ(ConduitNamed(form, QStringLiteral("Invoice"))->PairCount(), 0);
        // The main window's selection follows the file "Default" wrote.
        EXPECT_EQ(ValueOf(form->ConduitSelection(), QStringLiteral("Invoice")), QLatin1String(c.invoiceAfter));
        EXPECT_EQ(ValueOf(form->ConduitSelection(), QStringLiteral("Customers")), QStringLiteral("1"));
        EXPECT_FALSE(form->Busy());
        Stop(form);
    }
}

TEST_F(QueuesPage, FiltersReachTheConduitOnlyThroughOK)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    // Types 10453 into the From box of the first filter frame, which must be the Invoice filter.
    auto setFrom = [](TFormReload& dialog) {
        auto* frame = dynamic_cast<TFilterInvoice*>(dialog.FilterFrame(0));
        ASSERT_NE(frame, nullptr);
        frame->invFrom->setText(QStringLiteral("10453"));
    };
    auto* conduit = dynamic_cast<TInvoiceConduit*>(ConduitNamed(form, QStringLiteral("Invoice")));
    ASSERT_NE(conduit, nullptr);

    AnswerReloadDialog(form, setFrom, false);
    form->ReloadData1Click();
    // Cancel discards the typed filter.
    EXPECT_EQ(conduit->FromInvoice, QString());

    AnswerReloadDialog(form, setFrom, true);
    form->ReloadData1Click();
    // Through OK the conduit's FromInvoice is set, and the reload then starts at 10453, leaving
    // 10452 out.
    EXPECT_EQ(conduit->FromInvoice, QStringLiteral("10453"));
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Invoice 10453 to Kestrel Plumbing"),
                           QStringLiteral("Invoice 10454 to Mt Lofty Vineyards")}));
}

TEST_F(QueuesPage, PostDataWithoutAConduitOnShowDoesNothing)
{
    UseKinds(QStringLiteral("Invoice"));
    TFormMain* form = StartShown();
    // No conduit is on show in either round: the first runs before any reload, the second after a
    // reload of an empty Invoice kind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before any reload" : "after a reload that found nothing");
        m_prompt.Messages.clear();
        form->PostData1Click();
        EXPECT_TRUE(m_prompt.Messages.isEmpty());
        EXPECT_TRUE(Rows(form, QStringLiteral("SELECT ID FROM ActSess")).isEmpty());
        // This reload sets up the second round.
        Reload(form);
    }
}

TEST_F(QueuesPage, PostingSendsTheTickedPairsAndSaysWhatFailed)
{
    // The third argument configures the target; the status text below shows it refuses record I2.
    UseKinds(QStringLiteral("Invoice"), QString(), QStringLiteral("Reject=I2\r\n"));
    // Process=1 ticks all three pairs on reload.
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    // Unticked in the grid only: the tick reaches the pair when posting.
    form->PairModel()->SetSelected(2, false);
    // The conduit still has pair 2 ticked; only the grid has changed.
    EXPECT_TRUE(ConduitNamed(form, QStringLiteral("Invoice"))->Process(2));
    m_prompt.Messages.clear();
    form->PostData1Click();

    // I1 is posted, I2 is refused and I3, unticked, is not tried, giving 1 posted, 1 failed.
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Posting Complete: 1 posted, 1 failed")});
    EXPECT_TRUE(form->ActivityText().startsWith(QStringLiteral("Invoice: Posting Complete: 1 posted, 1 failed")))
        << form->ActivityText().toStdString();
    // The refused pair stays, ticked, with its error and the error picture; the unticked one waits.
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Invoice 10453 to Kestrel Plumbing"),
                           QStringLiteral("Invoice 10454 to Mt Lofty Vineyards")}));
    EXPECT_EQ(Ticks(form), (QList<bool>{true, false}));
    EXPECT_EQ(form->PairModel()->Text(0, TPairModel::colStatus), QStringLiteral("-1 : Record I2 refused"));
    // Pictures are compared through their icon cache keys.
    const auto picture = [form](int row) {
        return form->PairModel()
            ->index(row, TPairModel::colSrcAction)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .cacheKey();
    };
    EXPECT_EQ(picture(0), PostErrorIcon().cacheKey());
    EXPECT_EQ(picture(1), RecordActionIcon(caNew).cacheKey());
    // The memo below the grid shows the current row's status. The failed row is current after the
    // post, and moving to the unticked row empties the memo.
    EXPECT_EQ(form->StatusMemo()->toPlainText(), QStringLiteral("-1 : Record I2 refused"));
    form->SyncGrid()->setCurrentIndex(form->PairModel()->index(1, TPairModel::colSrcData));
    EXPECT_EQ(form->StatusMemo()->toPlainText(), QString());
    // ActLog has one row, as Name|Success, for each attempted pair and none for the unticked one.
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Name, Success FROM ActLog ORDER BY ID")),
              (QStringList{QStringLiteral("Invoice 10452 to Harbourside Dental|1"),
                           QStringLiteral("Invoice 10453 to Kestrel Plumbing|0")}));
    EXPECT_FALSE(form->Busy());
    SaveShot(form, QStringLiteral("main_window_post_with_failures.png"));

    // A second post of the refused pair alone: still refused, still counted.
    m_prompt.Messages.clear();
    // Only the refused pair is still ticked, so the second post counts 0 posted, 1 failed.
    form->PostData1Click();
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Posting Complete: 0 posted, 1 failed")});
}

TEST_F(QueuesPage, NothingTickedPostsNothingAndSaysSo)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    // Without a Process setting nothing is ticked after the reload.
    ASSERT_EQ(Ticks(form), (QList<bool>{false, false, false}));
    m_prompt.Messages.clear();
    form->PostData1Click();
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Nothing was ticked to post")});
    // All three pairs stay and no posting session is recorded.
    EXPECT_EQ(form->PairModel()->rowCount(), 3);
    EXPECT_TRUE(Rows(form, QStringLiteral("SELECT ID FROM ActSess")).isEmpty());
}

TEST_F(QueuesPage, TicksAndUserActionsStayWithTheirKindWhileAnotherIsShown)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    Show(form, QStringLiteral("Invoice"));
    // Rows 0 and 2 are ticked and row 1's user action is changed, all in the grid only.
    form->PairModel()->SetSelected(0, true);
    form->PairModel()->SetSelected(2, true);
    form->PairModel()->SetUserAction(1, uaMarkAsUpdated);

    // Switching away and back, once to Invoice itself, must bring back the same ticks and action
    // each time.
    for (const char* other : {"Customers", "Invoice", "Customers"}) {
        Show(form, QLatin1String(other));
        Show(form, QStringLiteral("Invoice"));
        EXPECT_EQ(Ticks(form), (QList<bool>{true, false, true})) << other;
        EXPECT_EQ(form->PairModel()->UserAction(1), uaMarkAsUpdated) << other;
    }
    SaveShot(form, QStringLiteral("main_window_back_to_invoices.png"));

    // A reload that leaves Invoice out keeps its ticks too.
    AnswerReloadDialog(form, [](TFormReload& dialog) {
        dialog.ConduitList()
            ->findItems(QStringLiteral("Invoice"), Qt::MatchExactly)
            .first()
            ->setCheckState(Qt::Unchecked);
    });
    form->ReloadData1Click();
    TConduit* invoices = ConduitNamed(form, QStringLiteral("Invoice"));
    // A reload that leaves Invoice out hands the grid's ticks to the conduit.
    EXPECT_TRUE(invoices->Process(0));
    EXPECT_FALSE(invoices->Process(1));
    EXPECT_TRUE(invoices->Process(2));
}

TEST_F(QueuesPage, TheWindowSaysWhatAReloadFound)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    TFormMain* form = StartShown();
    // Before any reload, the grid's empty text and the status bar say nothing has loaded.
    EXPECT_TRUE(form->SyncGrid()->EmptyText().startsWith(QStringLiteral("Nothing loaded yet")));
    EXPECT_EQ(form->ActivityText(), QStringLiteral("Ready"));

    Reload(form);
    EXPECT_TRUE(form->SyncGrid()->EmptyText().contains(QStringLiteral("found no new or changed records")))
        << form->SyncGrid()->EmptyText().toStdString();
    EXPECT_TRUE(form->ActivityText().endsWith(QStringLiteral("found nothing to post.")));
    EXPECT_EQ(form->QueueHint()->text(), QString());
    SaveShot(form, QStringLiteral("main_window_empty_reload.png"));

    ThreeInvoices();
    Reload(form);
    // Three invoices in one kind, none ticked, since no Process setting is written.
    EXPECT_TRUE(form->ActivityText().contains(
        QStringLiteral("found 3 records in 1 kind. None is ticked in Invoice, so Post Data posts nothing.")))
        << form->ActivityText().toStdString();
    EXPECT_TRUE(form->QueueHint()->isVisible());
    // The hint points to the Sel heading, where ticking starts.
    EXPECT_TRUE(form->QueueHint()->text().contains(QStringLiteral("\"Sel\" heading")));
    SaveShot(form, QStringLiteral("main_window_nothing_ticked.png"));
    // Ticking one is enough to post, and the status bar keeps up.
    form->PairModel()->SetSelected(1, true);
    // With one ticked, the hint counts it.
    EXPECT_EQ(form->QueueHint()->text(), QStringLiteral("1 of these 3 records is ticked."));
    EXPECT_TRUE(form->ActivityText().endsWith(
        QStringLiteral("found 3 records in 1 kind. Post Data posts the 1 ticked in Invoice.")))
        << form->ActivityText().toStdString();
}

TEST_F(QueuesPage, TheStatusBarShowsMenuHints)
{
    UseKinds(QStringLiteral("Invoice"));
    TFormMain* form = StartShown();
    // The File menu is taken as the first object the Reload action is attached to; with none
    // attached, the next check stops the test.
    QMenu* file = form->ReloadDataAction()->associatedObjects().isEmpty()
        ? nullptr
        : qobject_cast<QMenu*>(form->ReloadDataAction()->associatedObjects().first());
    ASSERT_NE(file, nullptr);
    // Opened from the menu bar, as the user opens it.
    form->menuBar()->setActiveAction(file->menuAction());
    QApplication::processEvents();
    ASSERT_TRUE(file->isVisible());
    // The pointer comes to rest on the entry.
    const QPointF at = file->actionGeometry(form->ReloadDataAction()).center();
    // The move hovers the entry, whose status tip should then reach the status bar.
    QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(file, &move);
    QApplication::processEvents();
    EXPECT_EQ(form->statusBar()->currentMessage(),
              QStringLiteral("Scan both Source and Target Plugins and display any changed data as required"));
    SaveShot(form, QStringLiteral("main_window_menu_hint.png"));
    SaveShot(file, QStringLiteral("menu_file.png"));
    // Hiding the menu closes the pop-up before the next test.
    file->hide();
}

TEST_F(QueuesPage, DoNotProcessFromThePopUpMenuLeavesThePairsAndLogsTheConflict)
{
    UseKinds(QStringLiteral("Invoice"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    TPairGrid* grid = form->SyncGrid();
    // Rows 0 and 2 are selected, skipping row 1.
    grid->selectionModel()->clearSelection();
    grid->selectRow(0);
    grid->selectionModel()->select(form->PairModel()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The right click lands on row 2's user action cell, inside the selection.
    Click(grid->viewport(), CellCentre(form, 2, TPairModel::colUserAction), Qt::RightButton);
    ASSERT_TRUE(form->SyncMenu()->isVisible());
    // Right-clicking inside the selection keeps it.
    EXPECT_EQ(grid->SelectedRowNumbers(), (QList<int>{0, 2}));
    // The entry applies to every selected row.
    MenuEntry(form->SyncMenu(), QStringLiteral("Do Not Process"))->trigger();
    form->SyncMenu()->hide();

    TConduit* conduit = form->ShownConduit();
    EXPECT_EQ(Column(form, TPairModel::colUserAction),
              (QStringList{QStringLiteral("Do Not Process"), QStringLiteral("Source Updates Target"),
                           QStringLiteral("Do Not Process")}));
    // The conduit has the user action at once.
    EXPECT_EQ(conduit->UserAction(0), uaDoNotProcess);
    EXPECT_EQ(conduit->UserAction(2), uaDoNotProcess);

    // Only row 1 is posted; the rows set to Do Not Process stay.
    form->PostData1Click();
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Invoice 10452 to Harbourside Dental"),
                           QStringLiteral("Invoice 10454 to Mt Lofty Vineyards")}));
    // Row 0's entry in the debug log reports it as an Update Conflict.
    EXPECT_TRUE(DebugMessages(form).contains(
        QStringLiteral("Invoice : Cannot update \"Invoice 10452 to Harbourside Dental\" : Update Conflict")));
}

TEST_F(QueuesPage, ADeletedRecordWithoutTextShowsItsKey)
{
    UseKinds(QStringLiteral("Tax Code"));
    AddTaxCode(QStringLiteral("GST"), QStringLiteral("1"), QStringLiteral("GST"),
               QStringLiteral("Goods and Services Tax"));
    // The deleted EXP record has a key and no text.
    WriteDeletedTestRecord(SourceData(), TTaxCode::StaticClass(), QStringLiteral("EXP"), QStringLiteral("2"));
    TFormMain* form = StartShown();
    Reload(form);
    // With no text, the grid shows the key.
    EXPECT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("GST : Goods and Services Tax"), QStringLiteral("EXP")}));
    const QIcon deleted = form->PairModel()
                              ->data(form->PairModel()->index(1, TPairModel::colSrcAction), Qt::DecorationRole)
                              .value<QIcon>();
    EXPECT_EQ(deleted.cacheKey(), RecordActionIcon(caDelete).cacheKey());
}

TEST_F(QueuesPage, TwoClicksOnTheSelHeaderRestoreEveryTick)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    form->PairModel()->SetSelected(1, true);
    const QList<bool> before = Ticks(form);
    ASSERT_EQ(before, (QList<bool>{false, true, false}));
    QHeaderView* header = form->SyncGrid()->horizontalHeader();
    // The point is 5 pixels into the Sel section, at half the header height.
    const QPoint sel(header->sectionViewportPosition(TPairModel::colSelected) + 5, header->height() / 2);
    Click(header->viewport(), sel, Qt::LeftButton);
    // A click inverts each tick: false, true, false becomes true, false, true.
    EXPECT_EQ(Ticks(form), (QList<bool>{true, false, true}));
    Click(header->viewport(), sel, Qt::LeftButton);
    EXPECT_EQ(Ticks(form), before);
    // The header ticks; it does not select the rows.
    EXPECT_EQ(form->SyncGrid()->SelectedRowNumbers(), QList<int>{0});
    // Ticks stay in the grid until posting.
    EXPECT_FALSE(form->ShownConduit()->Process(0));
}

TEST_F(QueuesPage, ClickingATickBoxTogglesIt)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    // A click on the centre of row 1's tick box ticks that row alone.
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colSelected), Qt::LeftButton);
    EXPECT_EQ(Ticks(form), (QList<bool>{false, true, false}));
}

TEST_F(QueuesPage, ReloadPostAndCycleAreRefusedWhileAPostRuns)
{
    UseKinds(QStringLiteral("Invoice"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    // Records the dialog count so far, so a refused reload can be seen to open none.
    const int dialogs = m_dialogs;
    int timerStarts = 0, options = 0;
    // The hooks count any attempt to start the timer or open the options.
    form->OnStartTimer = [&] { ++timerStarts; };
    form->OnOptions = [&] { ++options; };
    bool ran = false;
    // Runs inside the post, while the progress window lets events through.
    QTimer::singleShot(0, form, [&] {
        ran = true;
        EXPECT_TRUE(form->Busy());
        for (QAction* a :
             {form->ReloadDataAction(), form->PostDataAction(), form->StartTimerAction(), form->OptionsAction()})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_FALSE(form->PostDataButton()->isEnabled());
        form->ReloadData1Click();
        // ProcessAll reports false while the post is running.
        EXPECT_FALSE(form->ProcessAll());
        form->PostData1Click();
        form->SyncGridSelectedHeaderClick();
        form->StartTimer1Click();
        form->OptionsClick();
    });
    m_prompt.Messages.clear();
    form->PostData1Click();
    ASSERT_TRUE(ran);
    // The refused reload opened no selection dialog.
    EXPECT_EQ(m_dialogs, dialogs);
    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Posting Complete: 3 posted, 0 failed")});
    // The refusal is written to the debug log.
    EXPECT_TRUE(DebugMessages(form).contains(
        QStringLiteral("Reload Data was refused: another reload, post or cycle is running.")));
    // Every pair was posted once.
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActLog")), QStringList{QStringLiteral("3")});
    // All three posted pairs leave the grid.
    EXPECT_EQ(form->PairModel()->rowCount(), 0);
    EXPECT_EQ(timerStarts, 0);
    EXPECT_EQ(options, 0);
    // Once the post ends, the actions and the Post Data button are enabled again.
    EXPECT_TRUE(form->ReloadDataAction()->isEnabled());
    EXPECT_TRUE(form->PostDataButton()->isEnabled());
    EXPECT_TRUE(form->OptionsAction()->isEnabled());
}

TEST_F(QueuesPage, ClosingDuringAReloadWaitsForItsEnd)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    // Starting at true means a close that never ran would also fail the check.
    bool closed = true;
    // The close is asked for during the reload, while it processes events.
    QTimer::singleShot(0, form, [&] { closed = form->close(); });
    Reload(form);
    // The close is refused while the reload runs, and the reload still finishes with Invoice
    // loaded.
    EXPECT_FALSE(closed);
    EXPECT_NE(form->Source(), nullptr);
    EXPECT_EQ(SideBarNames(form), QStringList{QStringLiteral("Invoice")});
    // The next pass of the event loop carries out the waiting close: Source is released and the
    // window hidden.
    QApplication::processEvents();
    EXPECT_EQ(form->Source(), nullptr);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(QueuesPage, AConduitThatFailsToLoadIsReportedAndTheOthersLoad)
{
    // The second argument makes reading the Invoice rows fail, as the prompt text shows.
    UseKinds(QStringLiteral("Customers,Invoice"), QStringLiteral("DataThrows=Invoice\r\n"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    EXPECT_EQ(SideBarNames(form), QStringList{QStringLiteral("Customers")});
    // The failure gets its own prompt before Reload Complete, and Customers still loads.
    EXPECT_EQ(m_prompt.Messages,
              (QStringList{
                  QStringLiteral("These conduits could not be loaded:\nInvoice : the rows of Invoice cannot be read"),
                  QStringLiteral("Reload Complete")}));
    EXPECT_FALSE(form->Busy());
}

TEST_F(QueuesPage, RightClicksOpenTheMenusOfTheirCells)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    // Each case names the column right-clicked in row 1 and which of the view and sync menus
    // should open.
    struct Case {
        const char* name;
        int column;
        bool view;
        bool sync;
    };
    // Only source data opens the view menu, as the target side of a new record has no record. Only
    // the user action opens the sync menu, and amounts open neither.
    const Case cases[] = {
        {"source data", TPairModel::colSrcData, true, false},
        {"target without a record", TPairModel::colTgtData, false, false},
        {"user action", TPairModel::colUserAction, false, true},
        {"value", TPairModel::colSrcValue, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(form->SyncGrid()->viewport(), CellCentre(form, 1, c.column), Qt::RightButton);
        EXPECT_EQ(form->ViewMenu()->isVisible(), c.view);
        EXPECT_EQ(form->SyncMenu()->isVisible(), c.sync);
        // Both menus are hidden so each case starts with neither open.
        form->ViewMenu()->hide();
        form->SyncMenu()->hide();
    }
    // A left click opens nothing.
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colUserAction), Qt::LeftButton);
    EXPECT_FALSE(form->SyncMenu()->isVisible());
}

TEST_F(QueuesPage, ViewEditDataOpensTheRecordOfItsSideAndKeepsTheTicks)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colSrcData), Qt::RightButton);
    QAction* view = MenuEntry(form->ViewMenu(), QStringLiteral("View / Edit Data"));
    ASSERT_NE(view, nullptr);
    // The program's own data view is the default.
    EXPECT_TRUE(view->isEnabled());
    form->ViewMenu()->hide();

    TConduit* seen = nullptr;
    int seenIndex = -1;
    int seenSide = -1;
    // OnViewData replaces the default data view and records what it was asked to show.
    form->OnViewData = [&](TConduit* conduit, int pairIndex, TConduitAccount side) {
        seen = conduit;
        seenIndex = pairIndex;
        seenSide = side;
    };
    // Row 2 is ticked first, to show that the right click and the view leave ticks alone.
    form->PairModel()->SetSelected(2, true);
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colSrcData), Qt::RightButton);
    ASSERT_TRUE(view->isEnabled());
    view->trigger();
    form->ViewMenu()->hide();
    EXPECT_EQ(seen, ConduitNamed(form, QStringLiteral("Invoice")));
    // The pair index is the right-clicked row, on the source side.
    EXPECT_EQ(seenIndex, 1);
    EXPECT_EQ(seenSide, int(caSource));
    EXPECT_EQ(Ticks(form), (QList<bool>{false, false, true}));
}

TEST_F(QueuesPage, ViewEditDataShowsTheRecordInTheDataView)
{
    UseKinds(QStringLiteral("Invoice"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    QString key, page;
    // ExecDialog stands in for running the dialog: it reads the record key and the open page, then
    // returns Rejected.
    form->ExecDialog = [&](QDialog& dialog) {
        auto* view = dynamic_cast<TFormXMLView*>(&dialog);
        EXPECT_NE(view, nullptr);
        if (view) {
            key = view->Item()->KeyData();
            page = view->Pages()->tabText(view->Pages()->currentIndex());
        }
        return int(QDialog::Rejected);
    };
    Click(form->SyncGrid()->viewport(), CellCentre(form, 2, TPairModel::colSrcData), Qt::RightButton);
    MenuEntry(form->ViewMenu(), QStringLiteral("View / Edit Data"))->trigger();
    form->ViewMenu()->hide();
    // Row 2 holds the third invoice, keyed I3.
    EXPECT_EQ(key, QStringLiteral("I3"));
    EXPECT_EQ(page, QStringLiteral("Parsed XML Data"));
}

TEST_F(QueuesPage, TheOneWayLayoutShowsOnlyTheSource)
{
    UseKinds(QStringLiteral("Invoice"), QString(), QStringLiteral("Reject=I2\r\n"));
    ThreeInvoices();
    TEdition edition = TestEditionOf();
    // OneWayDisplay turns on the layout that shows only the source side.
    edition.OneWayDisplay = true;
    TFormMain* form = StartShown(edition);
    Reload(form);
    EXPECT_EQ(form->PairModel()->headerData(TPairModel::colSrcData, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("TestSource Data to be Posted to TestTarget"));
    // Every target column is hidden, while Status stays visible.
    for (int column :
         {TPairModel::colTgtAction, TPairModel::colTgtDate, TPairModel::colTgtData, TPairModel::colTgtValue})
        EXPECT_TRUE(form->SyncGrid()->isColumnHidden(column)) << column;
    EXPECT_FALSE(form->SyncGrid()->isColumnHidden(TPairModel::colStatus));
    EXPECT_FALSE(form->StatusMemo()->isVisible());

    Click(form->SyncGrid()->viewport(), CellCentre(form, 0, TPairModel::colUserAction), Qt::RightButton);
    QStringList shown;
    for (QAction* entry : form->SyncMenu()->actions())
        if (entry->isVisible())
            shown << entry->text();
    form->SyncMenu()->hide();
    // Only two user actions are offered in this layout.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Source Updates Target"), QStringLiteral("Mark As Updated")}));

    // Without the box below the list, a failed record's error is in its row, and the words say so.
    form->PairModel()->SetSelected(0, true);
    // Row 1 is I2, which the target refuses.
    form->PairModel()->SetSelected(1, true);
    form->PostData1Click();
    // After the post, the refused record has moved to row 0 and is made current.
    EXPECT_EQ(form->SyncGrid()->currentIndex().row(), 0);
    EXPECT_EQ(form->PairModel()->Text(0, TPairModel::colStatus), QStringLiteral("-1 : Record I2 refused"));
    EXPECT_TRUE(form->ActivityText().startsWith(QStringLiteral("Invoice: Posting Complete: 1 posted, 1 failed; the "
                                                               "failed record is selected, its error in its Status "
                                                               "column.")))
        << form->ActivityText().toStdString();
}

TEST_F(QueuesPage, DataColumnsShareTheGridWidth)
{
    UseKinds(QStringLiteral("Customers,Invoice"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Harbourside Dental"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    for (const char* conduit : {"Customers", "Invoice"}) {
        SCOPED_TRACE(conduit);
        Show(form, QLatin1String(conduit));
        // Two window sizes check that the share holds as the grid grows.
        for (const QSize size : {QSize(1000, 600), QSize(1300, 700)}) {
            form->resize(size);
            QApplication::processEvents();
            TPairGrid* grid = form->SyncGrid();
            int total = 0;
            for (int column = 0; column < TPairModel::ColumnCount; ++column)
                if (!grid->isColumnHidden(column))
                    total += grid->columnWidth(column);
            // The visible widths add up to one pixel less than the viewport width.
            EXPECT_EQ(total, grid->viewport()->width() - 1);
            // The source and target data columns differ by at most one pixel, so the spare width
            // is split between them.
            EXPECT_LE(std::abs(grid->columnWidth(TPairModel::colSrcData) - grid->columnWidth(TPairModel::colTgtData)),
                      1);
        }
    }
}
