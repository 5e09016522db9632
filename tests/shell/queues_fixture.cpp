/*
 * Builds the data and answers for tests of the transaction-queue page. UseKinds writes the same
 * kind list into both test plugins' settings files. Each Add helper fills one record of the
 * program's own classes and hands it to WriteTestRecord, writing into the source data file unless
 * another path is given. AnswerReloadDialog installs a handler in the form's ExecDialog hook, so
 * it must be called before the form opens the reload dialog; Reload does both in that order. Every
 * dialog the handler sees raises m_dialogs. The remaining helpers read the side bar, the pair
 * model and the debug log, or drive the grid with mouse events sent straight to a widget.
 */
#include "queues_fixture.h"
#include "Conduit_Bill.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_Receipt.h"
#include "Conduit_TaxCode.h"
#include "Form_Reload.h"
#include "PairGrid.h"
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

// Each settings file is a [Test] section whose Kinds line is followed by the extra text exactly as
// given, so that text must bring its own line endings. For kinds "Customers" and no extra
// settings, both files hold "[Test]\r\nKinds=Customers\r\n".
void QueuesTest::UseKinds(const QString& kinds, const QString& sourceSettings, const QString& targetSettings)
{
    WriteFile(QStringLiteral("TestSource.ini"),
              QStringLiteral("[Test]\r\nKinds=") + kinds + QStringLiteral("\r\n") + sourceSettings);
    WriteFile(QStringLiteral("TestTarget.ini"),
              QStringLiteral("[Test]\r\nKinds=") + kinds + QStringLiteral("\r\n") + targetSettings);
}

void QueuesTest::AddCustomer(const QString& key, const QString& version, const QString& name, const QString& file)
{
    // The record is a local object that lives only for this call; key and version are passed to
    // WriteTestRecord beside it rather than set on the record.
    TCustomer customer(nullptr, caSource);
    customer.CardID = key;
    customer.OrgName = name;
    // An empty file argument means the source plugin's data file, the same choice every Add helper
    // makes.
    WriteTestRecord(file.isEmpty() ? SourceData() : file, customer, key, version);
}

void QueuesTest::AddInvoice(const QString& key, const QString& version, const QString& number, const QString& customer,
                            TDateTime date, double total, const QString& file)
{
    TInvoice invoice(nullptr, caSource);
    invoice.InvoiceID = number;
    invoice.Customer.Edit().OrgName = customer;
    invoice.Date = date;
    // Only the including total is a parameter.
    invoice.IncTotal = total;
    // The excluded total is derived from the included one by dividing by 1.1, e.g. 1250.5 gives
    // about 1136.82.
    invoice.ExTotal = total / 1.1;
    WriteTestRecord(file.isEmpty() ? SourceData() : file, invoice, key, version);
}

void QueuesTest::AddReceipt(const QString& key, const QString& version, const QString& invoice, const QString& customer,
                            TDateTime date, double amount, const QString& file)
{
    TReceipt receipt(nullptr, caSource);
    receipt.Customer.OrgName = customer;
    // A receipt gets exactly one item, which names the invoice it pays, payment code EFT, and the
    // given date and amount.
    TReceiptItem* item = receipt.Items.Add();
    item->InvoiceID = invoice;
    item->PaymentCode = QStringLiteral("EFT");
    item->Date = date;
    item->Amount = amount;
    WriteTestRecord(file.isEmpty() ? SourceData() : file, receipt, key, version);
}

void QueuesTest::AddBill(const QString& key, const QString& version, const QString& number, const QString& supplier,
                         TDateTime date, double total, const QString& file)
{
    TBill bill(nullptr, caSource);
    bill.BillID = number;
    bill.Supplier.OrgName = supplier;
    bill.Date = date;
    bill.IncTotal = total;
    WriteTestRecord(file.isEmpty() ? SourceData() : file, bill, key, version);
}

void QueuesTest::ThreeInvoices()
{
    // Adding 1 to a TDateTime moves it one day, so the three invoices fall on consecutive days in
    // the order I1, I2, I3.
    const TDateTime march5 = EncodeDate(2024, 3, 5);
    AddInvoice(QStringLiteral("I1"), QStringLiteral("1"), QStringLiteral("10452"), QStringLiteral("Harbourside Dental"),
               march5, 1250.5);
    AddInvoice(QStringLiteral("I2"), QStringLiteral("1"), QStringLiteral("10453"), QStringLiteral("Kestrel Plumbing"),
               march5 + 1, 89.95);
    AddInvoice(QStringLiteral("I3"), QStringLiteral("1"), QStringLiteral("10454"), QStringLiteral("Mt Lofty Vineyards"),
               march5 + 2, 4410);
}

void QueuesTest::AddTaxCode(const QString& key, const QString& version, const QString& code, const QString& description,
                            const QString& file)
{
    TTaxCode tax(nullptr, caSource);
    tax.CodeID = code;
    tax.Description = description;
    WriteTestRecord(file.isEmpty() ? SourceData() : file, tax, key, version);
}

void QueuesTest::AnswerReloadDialog(TFormMain* form, std::function<void(TFormReload&)> change, bool ok)
{
    // The handler captures this, so it must not run after the fixture is gone; change and ok are
    // captured by value.
    form->ExecDialog = [this, change, ok](QDialog& dialog) {
        // The count is raised before the type check, so a dialog of any other type is counted too.
        ++m_dialogs;
        auto* reload = dynamic_cast<TFormReload*>(&dialog);
        // A dialog of another type fails the test but returns Rejected, so the caller sees a
        // cancelled dialog and not a null dereference.
        EXPECT_NE(reload, nullptr);
        if (!reload)
            return int(QDialog::Rejected);
        if (change)
            change(*reload);
        // OK goes through BitBtn1Click so the form's own accept handling runs, while Cancel calls
        // reject directly; result() then reports whichever code that closing set.
        if (ok)
            reload->BitBtn1Click();
        else
            reload->reject();
        return reload->result();
    };
}

void QueuesTest::Reload(TFormMain* form)
{
    // The hook must be in place before ReloadData1Click opens the dialog, which is why it comes
    // first.
    AnswerReloadDialog(form);
    form->ReloadData1Click();
}

QStringList QueuesTest::SideBarNames(TFormMain* form)
{
    QStringList names;
    // Texts are collected in side-bar order, top to bottom.
    for (int i = 0; i < form->SideBar()->count(); ++i)
        names << form->SideBar()->item(i)->text();
    return names;
}

QStringList QueuesTest::Column(TFormMain* form, int column)
{
    QStringList texts;
    // Text(row, column) of the pair model is read row by row, so the list index equals the row.
    for (int row = 0; row < form->PairModel()->rowCount(); ++row)
        texts << form->PairModel()->Text(row, column);
    return texts;
}

QList<bool> QueuesTest::Ticks(TFormMain* form)
{
    QList<bool> ticks;
    // Selected(row) gives each row's tick, in row order.
    for (int row = 0; row < form->PairModel()->rowCount(); ++row)
        ticks << form->PairModel()->Selected(row);
    return ticks;
}

void QueuesTest::Show(TFormMain* form, const QString& conduit)
{
    const QList<QListWidgetItem*> items = form->SideBar()->findItems(conduit, Qt::MatchExactly);
    // Exactly one exact-text match is required. ASSERT returns only from this helper, so the
    // calling test goes on after a failure unless it checks for a fatal failure.
    ASSERT_EQ(items.size(), 1) << conduit.toStdString();
    // Both the current item and the click handler are set, as a real click on the side bar would
    // do both.
    form->SideBar()->setCurrentItem(items.first());
    form->SideBarItemClick(items.first());
}

TConduit* QueuesTest::ConduitNamed(TFormMain* form, const QString& name)
{
    // The first conduit whose display name matches is returned, and nullptr when none does; the
    // form keeps ownership of the pointer.
    for (const auto& conduit : form->Conduits())
        if (conduit->DisplayName() == name)
            return conduit.get();
    return nullptr;
}

void QueuesTest::Click(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    // Both events carry the local position and its global mapping.
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The release reports no buttons held, since the button has just gone up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QPoint QueuesTest::CellCentre(TFormMain* form, int row, int column)
{
    TPairGrid* grid = form->SyncGrid();
    // The point is in the grid's viewport coordinates, so it fits a click sent to the viewport;
    // e.g. a column at 100 with width 80 gives x = 140.
    return QPoint(grid->columnViewportPosition(column) + grid->columnWidth(column) / 2,
                  grid->rowViewportPosition(row) + grid->rowHeight(row) / 2);
}

QStringList QueuesTest::DebugMessages(TFormMain* form) const
{
    QStringList messages;
    // Only the Message text of each line is kept, in log order.
    for (const TDebugLine& line : form->DebugLog().Lines())
        messages << line.Message;
    return messages;
}
