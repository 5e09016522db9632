// Pictures of the "Transaction Queues" page, its pop-up menus and the reload-selection dialog on the
// test edition, written to "screenshots" beside the test program for a person to look at.
#include "Conduit_TaxCode.h"
#include "Filter_Invoice.h"
#include "Form_Reload.h"
#include "PairGrid.h"
#include "ProgramSettings.h"
#include "TestSupport.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

} // namespace

class Screenshots : public QueuesTest {
protected:
    // A day's work: records of five kinds, some posted before, some changed on both sides since.
    // The window stays at its own size when DefaultSize is set.
    TFormMain* ADayOfWork(bool defaultSize = false, const QString& rejectReason = QString())
    {
        UseKinds(QStringLiteral("Tax Code,Customers,Invoice,Receipt,Supplier Invoices"), QString(),
                 QStringLiteral("Reject=INV-10457\r\n")
                     + (rejectReason.isEmpty() ? QString() : QStringLiteral("RejectReason=") + rejectReason));
        WriteSettings(QStringLiteral("[General]\r\nProcess=1\r\n"));
        const TDateTime day = EncodeDate(2024, 3, 4);
        AddInvoice(QStringLiteral("INV-10450"), QStringLiteral("1"), QStringLiteral("10450"),
                   QStringLiteral("Harbourside Dental Group"), day - 3, 1250.50);
        AddInvoice(QStringLiteral("INV-10451"), QStringLiteral("1"), QStringLiteral("10451"),
                   QStringLiteral("Kestrel Plumbing Pty Ltd"), day - 2, 389.95);
        AddInvoice(QStringLiteral("INV-10452"), QStringLiteral("1"), QStringLiteral("10452"),
                   QStringLiteral("Mt Lofty Vineyards"), day - 2, 4410.00);
        TFormMain* first = Start();
        Reload(first);
        first->PostData1Click();
        Stop(first);

        // Since then: one invoice changed here, one changed in both systems, new work came in.
        AddInvoice(QStringLiteral("INV-10451"), QStringLiteral("2"), QStringLiteral("10451"),
                   QStringLiteral("Kestrel Plumbing Pty Ltd"), day - 2, 412.50);
        AddInvoice(QStringLiteral("INV-10452"), QStringLiteral("3"), QStringLiteral("10452"),
                   QStringLiteral("Mt Lofty Vineyards"), day - 2, 4620.00);
        AddInvoice(QStringLiteral("T-INV-10452"), QStringLiteral("2"), QStringLiteral("10452"),
                   QStringLiteral("Mt Lofty Vineyards"), day - 1, 4410.00, TargetData());
        AddInvoice(QStringLiteral("INV-10455"), QStringLiteral("1"), QStringLiteral("10455"),
                   QStringLiteral("Northgate Medical Centre"), day, 2985.00);
        AddInvoice(QStringLiteral("INV-10456"), QStringLiteral("1"), QStringLiteral("10456"),
                   QStringLiteral("Riverbend Early Learning"), day, 176.00);
        AddInvoice(QStringLiteral("INV-10457"), QStringLiteral("1"), QStringLiteral("10457"),
                   QStringLiteral("Saltbush Engineering"), day, 12740.80);
        AddInvoice(QStringLiteral("INV-10458"), QStringLiteral("1"), QStringLiteral("10458"),
                   QStringLiteral("The Copper Kettle Cafe"), day + 1, 95.70);
        AddCustomer(QStringLiteral("C0107"), QStringLiteral("1"), QStringLiteral("Northgate Medical Centre"));
        AddCustomer(QStringLiteral("C0108"), QStringLiteral("1"), QStringLiteral("Riverbend Early Learning"));
        AddCustomer(QStringLiteral("C0109"), QStringLiteral("1"), QStringLiteral("Saltbush Engineering"));
        AddCustomer(QStringLiteral("C0110"), QStringLiteral("1"), QStringLiteral("The Copper Kettle Cafe"));
        AddReceipt(QStringLiteral("R-2210"), QStringLiteral("1"), QStringLiteral("10448"),
                   QStringLiteral("Harbourside Dental Group"), day, 880.00);
        AddReceipt(QStringLiteral("R-2211"), QStringLiteral("1"), QStringLiteral("10449"),
                   QStringLiteral("Kestrel Plumbing Pty Ltd"), day, 1540.25);
        AddBill(QStringLiteral("B-7781"), QStringLiteral("1"), QStringLiteral("SI-55012"),
                QStringLiteral("Reece Trade Supplies"), day - 1, 2318.40);
        AddTaxCode(QStringLiteral("GST"), QStringLiteral("1"), QStringLiteral("GST"),
                   QStringLiteral("Goods and Services Tax"));
        AddTaxCode(QStringLiteral("FRE"), QStringLiteral("1"), QStringLiteral("FRE"), QStringLiteral("GST Free"));
        WriteDeletedTestRecord(SourceData(), TTaxCode::StaticClass(), QStringLiteral("EXP"), QStringLiteral("2"));

        TFormMain* form = Start();
        // The window maximises itself a second after it starts: on a loaded machine that second
        // may end in the middle of the test, so the test keeps the window at the size it chose.
        form->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        if (!defaultSize)
            form->resize(1180, 700);
        form->show();
        Reload(form);
        Show(form, QStringLiteral("Invoice"));
        // Only the refused invoice is posted this time: it stays, with the reason.
        for (int row = 0; row < form->PairModel()->rowCount(); ++row)
            form->PairModel()->SetSelected(
                row, form->PairModel()->Text(row, TPairModel::colSrcData).contains(QLatin1String("10457")));
        form->PostData1Click();
        return form;
    }
};

TEST_F(Screenshots, TransactionQueuesMenusAndTheReloadDialog)
{
    TFormMain* form = ADayOfWork();
    ASSERT_EQ(SideBarNames(form),
              (QStringList{QStringLiteral("Tax Code"), QStringLiteral("Customers"), QStringLiteral("Invoice"),
                           QStringLiteral("Receipt"), QStringLiteral("Supplier Invoices")}));
    TPairModel* model = form->PairModel();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(Column(form, TPairModel::colUserAction),
              (QStringList{QStringLiteral("Source Updates Target"), QStringLiteral("Do Not Process"),
                           QStringLiteral("Source Updates Target"), QStringLiteral("Source Updates Target"),
                           QStringLiteral("Source Updates Target"), QStringLiteral("Source Updates Target")}));
    // The refused invoice, with its reason in the memo.
    form->SyncGrid()->setCurrentIndex(model->index(4, TPairModel::colSrcData));
    form->SyncGrid()->selectRow(4);
    form->PairModel()->SetSelected(2, true);
    SaveShot(form, QStringLiteral("main_window_invoices.png"));

    Show(form, QStringLiteral("Tax Code"));
    SaveShot(form, QStringLiteral("main_window_tax_codes.png"));

    Show(form, QStringLiteral("Invoice"));
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colUserAction), Qt::RightButton);
    ASSERT_TRUE(form->SyncMenu()->isVisible());
    SaveShot(form->SyncMenu(), QStringLiteral("menu_pmSync.png"));
    form->SyncMenu()->hide();
    form->OnViewData = [](TConduit*, int, TConduitAccount) {};
    Click(form->SyncGrid()->viewport(), CellCentre(form, 1, TPairModel::colTgtData), Qt::RightButton);
    ASSERT_TRUE(form->ViewMenu()->isVisible());
    SaveShot(form->ViewMenu(), QStringLiteral("menu_pmView.png"));
    form->ViewMenu()->hide();

    // The other pages' columns share their grids' widths too.
    form->Pages()->setCurrentIndex(1);
    SaveShot(form, QStringLiteral("main_window_sync_table.png"));
    form->Pages()->setCurrentIndex(3);
    SaveShot(form, QStringLiteral("main_window_history.png"));
    form->Pages()->setCurrentIndex(0);

    TFormReload dialog(form->Conduits(), form->ConduitSelection(), ProgramSettingsFileName(), form);
    dialog.ConduitList()->findItems(QStringLiteral("Tax Code"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    QListWidgetItem* invoice = dialog.ConduitList()->findItems(QStringLiteral("Invoice"), Qt::MatchExactly).first();
    dialog.ConduitList()->setCurrentItem(invoice);
    auto* frame = dynamic_cast<TFilterInvoice*>(dialog.FilterFrame(dialog.ConduitList()->row(invoice)));
    ASSERT_NE(frame, nullptr);
    frame->dateFrom->SetValue(EncodeDate(2024, 3, 1));
    frame->invFrom->setText(QStringLiteral("10450"));
    dialog.show();
    SaveShot(&dialog, QStringLiteral("reload_dialog.png"));
    dialog.ConduitList()->setCurrentRow(1);
    SaveShot(&dialog, QStringLiteral("reload_dialog_no_filter.png"));
    dialog.hide();

    for (const char* name : {"main_window_invoices.png", "main_window_tax_codes.png", "main_window_sync_table.png",
                             "main_window_history.png", "menu_pmSync.png", "menu_pmView.png", "reload_dialog.png",
                             "reload_dialog_no_filter.png"})
        EXPECT_GT(QFileInfo(ShotPath(QLatin1String(name))).size(), 1000) << name;
}

// At the window's own size (before it is maximised, or where the screen is small) the pair grid shows
// every column without scrolling sideways, and the history shows a failed post's whole message.
TEST_F(Screenshots, AtTheWindowsOwnSizeTheGridAndTheHistoryFit)
{
    const QString reason = QStringLiteral("Failed to post Invoice %1 from Saltbush Engineering (PO 1001) : "
                                          "suppinv.sinvdate holds \"soon\", it is not a date this edition can read");
    TFormMain* form = ADayOfWork(true, reason);
    ASSERT_EQ(form->size(), QSize(795, 592));
    Show(form, QStringLiteral("Invoice"));
    TPairGrid* grid = form->SyncGrid();
    QApplication::processEvents();
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    int used = 0;
    for (int column = 0; column < TPairModel::ColumnCount; ++column)
        if (!grid->isColumnHidden(column))
            used += grid->columnWidth(column);
    EXPECT_LE(used, grid->viewport()->width());
    // The tick and the failure mark are in view, and every text is whole.
    EXPECT_EQ(grid->columnViewportPosition(TPairModel::colSelected), 0);
    const int failed = [form] {
        for (int row = 0; row < form->PairModel()->rowCount(); ++row)
            if (form->PairModel()->Failed(row))
                return row;
        return -1;
    }();
    ASSERT_GE(failed, 0);
    grid->setCurrentIndex(form->PairModel()->index(failed, TPairModel::colSrcData));
    QApplication::processEvents();
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    const QFontMetrics metrics = grid->fontMetrics();
    for (int row = 0; row < form->PairModel()->rowCount(); ++row)
        for (int column :
             {TPairModel::colSrcDate, TPairModel::colSrcValue, TPairModel::colTgtDate, TPairModel::colTgtValue}) {
            const QString text = form->PairModel()->Text(row, column);
            EXPECT_LE(metrics.horizontalAdvance(text), grid->columnWidth(column)) << text.toStdString();
        }
    // Short of room the user action shows its picture alone; its name is the cell's tip.
    EXPECT_EQ(grid->UserActionLines(), 0);
    EXPECT_EQ(form->PairModel()->index(1, TPairModel::colUserAction).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Do Not Process"));
    SaveShot(form, QStringLiteral("main_window_default_size.png"));
    // Between that and a wide screen the user action wraps before it loses its words.
    form->resize(1000, 650);
    QApplication::processEvents();
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(grid->UserActionLines(), 0);
    SaveShot(form, QStringLiteral("main_window_medium_size.png"));
    form->resize(795, 592);
    QApplication::processEvents();

    form->Pages()->setCurrentIndex(3);
    form->ShowNewestSession();
    QApplication::processEvents();
    QTableView* log = form->LogGrid();
    SaveShot(form, QStringLiteral("main_window_history_default_size.png"));
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    const QAbstractItemModel* rows = log->model();
    int messageColumn = -1, idColumn = -1, conduitColumn = -1;
    for (int column = 0; column < rows->columnCount(); ++column) {
        const QString name = rows->headerData(column, Qt::Horizontal).toString();
        if (name == QLatin1String("Message"))
            messageColumn = column;
        else if (name == QLatin1String("ID"))
            idColumn = column;
        else if (name == QLatin1String("Conduit"))
            conduitColumn = column;
    }
    ASSERT_GE(messageColumn, 0);
    // The ID column is as wide as its numbers need, not as the kinds' names.
    EXPECT_LT(log->columnWidth(idColumn), log->columnWidth(conduitColumn));
    bool found = false;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString message = rows->index(row, messageColumn).data().toString();
        if (!message.contains(QLatin1String("it is not a date")))
            continue;
        found = true;
        // The message wraps within its column and its row is as high as its lines.
        const QRect needed = log->fontMetrics().boundingRect(QRect(0, 0, log->columnWidth(messageColumn) - 8, 10000),
                                                             Qt::TextWordWrap, message);
        EXPECT_GE(log->rowHeight(row), needed.height()) << message.toStdString();
    }
    EXPECT_TRUE(found);
}
