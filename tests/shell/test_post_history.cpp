// The session history of a post from the main window: one line per ticked record, named by it, the
// way it went, saying what was done or why not; a refused record keeps its row in the grid.
#include "PairGrid.h"
#include "queues_fixture.h"
#include <QAction>
#include <QApplication>
#include <QMenu>

class PostHistory : public QueuesTest {
protected:
    // Picks the entry of the user-action menu for one row, as a right click on its cell does.
    static void SetUserAction(TFormMain* form, int row, const QString& entry)
    {
        TPairGrid* grid = form->SyncGrid();
        grid->selectionModel()->clearSelection();
        grid->selectRow(row);
        Click(grid->viewport(), CellCentre(form, row, TPairModel::colUserAction), Qt::RightButton);
        ASSERT_TRUE(form->SyncMenu()->isVisible());
        QAction* chosen = nullptr;
        for (QAction* action : form->SyncMenu()->actions())
            if (action->text() == entry)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        chosen->trigger();
        form->SyncMenu()->hide();
    }
};

TEST_F(PostHistory, RefusedAndMarkedRecordsAreNamedTheWayTheyWent)
{
    // The source takes no updates from the target, as the demo's Vardun takes no customers from MYOB.
    UseKinds(QStringLiteral("Customers"), QStringLiteral("[Capabilities]\r\nCustomers=Read,noUpdate\r\n"));
    WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
    AddCustomer(QStringLiteral("C1"), QStringLiteral("1"), QStringLiteral("Acme Plumbing"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("1"), QStringLiteral("Bolt Electrical"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    form->resize(1000, 600);
    form->show();
    QApplication::processEvents();
    Reload(form);
    form->PostData1Click();
    const QString history = QStringLiteral("SELECT Name, Source, Target, Message, Success FROM ActLog ORDER BY ID");
    ASSERT_EQ(Rows(form, history).size(), 2);

    // Both change in the source; the user sends the first the other way and marks the second.
    AddCustomer(QStringLiteral("C1"), QStringLiteral("2"), QStringLiteral("Acme Plumbing"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("2"), QStringLiteral("Bolt Electrical"));
    Reload(form);
    ASSERT_EQ(Column(form, TPairModel::colSrcData),
              (QStringList{QStringLiteral("Acme Plumbing"), QStringLiteral("Bolt Electrical")}));
    SetUserAction(form, 0, QStringLiteral("Target Updates Source"));
    SetUserAction(form, 1, QStringLiteral("Mark As Updated"));
    m_prompt.Messages.clear();
    form->PostData1Click();

    EXPECT_EQ(m_prompt.Messages, QStringList{QStringLiteral("Posting Complete: 1 posted, 1 failed")});
    // The refused record keeps its name in the grid.
    EXPECT_EQ(Column(form, TPairModel::colSrcData), QStringList{QStringLiteral("Acme Plumbing")});
    const QString refusal = QStringLiteral("-1 : Not posted: TestSource's settings keep Customers from being updated: "
                                           "[Capabilities] Customers=Read,noUpdate in ")
        + form->Source()->Config().FilePath();
    EXPECT_EQ(form->PairModel()->Text(0, TPairModel::colStatus), refusal);
    EXPECT_EQ(Rows(form, history).mid(2),
              (QStringList{QStringLiteral("Acme Plumbing|TestTarget|TestSource|") + refusal + QStringLiteral("|0"),
                           QStringLiteral("Bolt Electrical|TestSource|TestTarget|Marked As Updated: nothing was "
                                          "written, the two records are linked|1")}));
}
