// Supplier invoices written as service purchases: one import row per line, the whole bill in
// one transaction.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Bill.h"
#include "Format.h"
#include <cmath>
#include <cstdlib>

namespace {

using myob_rows::SetText;
using myob_rows::Text;

// A line's amounts in whole cents.
struct TLineCents {
    qint64 Total;
    qint64 Tax;
};

qint64 Cents(double amount)
{
    return qint64(MyobRound((amount + 0.0000001) * 100));
}

// Every line to cents; when that moves the sums off the rounded sums, the last line takes the
// difference, so the bill keeps its total.
QList<TLineCents> RoundLines(const TMaterialLines& lines)
{
    const qint64 total = Cents(lines.Total());
    const qint64 tax = Cents(lines.TaxAmount());
    QList<TLineCents> cents;
    qint64 sumTotal = 0, sumTax = 0;
    for (const auto& line : lines) {
        cents.append({Cents(line->Total), Cents(line->TaxAmount)});
        sumTotal += cents.last().Total;
        sumTax += cents.last().Tax;
    }
    if (!cents.isEmpty()) {
        cents.last().Total += total - sumTotal;
        cents.last().Tax += tax - sumTax;
    }
    return cents;
}

// The purchases MYOB holds under a supplier invoice number for a supplier, as their figures.
QList<myob_rows::TDocumentFigures> HeldPurchases(TAcctMYOB& plugin, const QString& billID, qint64 cardRecordID,
                                                 const QString& cardName)
{
    QList<myob_rows::TDocumentFigures> found;
    const QString tax = plugin.Region().TaxPrefix;
    const std::unique_ptr<TDataSet> purchases = plugin.OpenView(
        QStringLiteral("purchases"),
        QStringLiteral("(SupplierInvoiceNumber=%1) and (CardRecordID=%2)")
            .arg(SqlQuote(CleanText(billID)))
            .arg(cardRecordID),
        QStringLiteral("PurchaseID"));
    for (purchases->First(); !purchases->Eof(); purchases->Next()) {
        myob_rows::TDocumentFigures held;
        held.CardRecordID = cardRecordID;
        held.CardName = cardName;
        held.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"),
                                   purchases->FieldByName(QStringLiteral("PurchaseDate"))->AsDateTime());
        held.Total = std::llround((purchases->FieldByName(QStringLiteral("TotalLines"))->AsFloat()
                                   + purchases->FieldByName(QStringLiteral("Total") + tax)->AsFloat())
                                  * 100);
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("ServicePurchaseLines"),
            QStringLiteral("(PurchaseID=%1) and (LineTypeID='D')")
                .arg(purchases->FieldByName(QStringLiteral("PurchaseID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const qint64 ex = std::llround(lines->FieldByName(tax + QStringLiteral("ExclusiveAmount"))->AsFloat()
                                           * 100);
            const qint64 inc = std::llround(lines->FieldByName(tax + QStringLiteral("InclusiveAmount"))->AsFloat()
                                            * 100);
            held.Lines << myob_rows::TDocumentFigures::Line(ex, inc - ex);
        }
        found << held;
    }
    return found;
}

} // namespace

bool TAcctMYOB::NewBill(TBill& bill, QString&, QString&)
{
    Errors().Clear();
    // Nothing would be sent, and the bill would count as posted.
    if (bill.Lines.Count() == 0) {
        Errors().Add(-704, QStringLiteral("Bill has no lines to post"));
        return false;
    }
    // MYOB would owe the supplier what the lines say, not what the invoice says.
    const QList<TLineCents> cents = RoundLines(bill.Lines);
    qint64 written = 0;
    for (const TLineCents& line : cents)
        written += line.Total + line.Tax;
    const qint64 invoiced = qint64(MyobRound(bill.IncTotal * 100));
    if (std::llabs(written - invoiced) > 1) {
        Errors().Add(-705,
                     QStringLiteral("Bill Does Not Add Up : its lines and taxes come to %1, the supplier invoice's "
                                    "total is %2; it is not written")
                         .arg(Format(QStringLiteral("%.2f"), {double(written) / 100}),
                              Format(QStringLiteral("%.2f"), {double(invoiced) / 100})));
        return false;
    }
    const std::unique_ptr<TDataSet> supplier = OpenView(QStringLiteral("suppliers"),
                                                        JoinConditions({CardMatchCondition(bill.Supplier)}), QString());
    if (supplier->IsEmpty()) {
        Errors().Add(-700, QStringLiteral("Supplier Card Does not Exist"));
        return false;
    }
    const qint64 cardRecordID = supplier->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
    auto purchaseExists = [&](const QString& column, const QString& value) {
        const QString condition =
            QStringLiteral("(%1=%2) and (CardRecordID=%3)").arg(column, SqlQuote(CleanText(value))).arg(cardRecordID);
        return !OpenView(QStringLiteral("purchases"), condition, QString())->IsEmpty();
    };
    const QString date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), bill.Date);
    if (CheckDuplicateSupplierInvoice) {
        // A purchase of this number for this supplier is this bill when it holds what this bill
        // would write (an earlier post that stopped before Vardun knew); otherwise it is another.
        myob_rows::TDocumentFigures own;
        own.CardRecordID = cardRecordID;
        own.CardName = Text(supplier.get(), QStringLiteral("name"));
        own.Date = date;
        own.Total = written;
        for (const TLineCents& line : cents)
            own.Lines << myob_rows::TDocumentFigures::Line(line.Total, line.Tax);
        const QList<myob_rows::TDocumentFigures> held = HeldPurchases(*this, bill.BillID, cardRecordID, own.CardName);
        if (held.contains(own)) {
            Debug(QStringLiteral("- Bill %1 is in MYOB already as this supplier invoice: not written again")
                      .arg(bill.BillID));
            SetPostedNote(QStringLiteral("bill %1 was found in MYOB, written by an earlier post").arg(bill.BillID));
            return true;
        }
        if (!held.isEmpty()) {
            Errors().Add(
                -701,
                myob_rows::TakenByAnother(QStringLiteral("Supplier Invoice Already Exists"),
                                          QStringLiteral("Bill ") + bill.BillID + QStringLiteral(" of this supplier"),
                                          held.first(), own));
            return false;
        }
    }
    if (CheckDuplicatePurchaseOrder && purchaseExists(QStringLiteral("PurchaseNumber"), bill.PurchaseID)) {
        Errors().Add(-702, QStringLiteral("Order Number Already Exists"));
        return false;
    }

    const QString tax = Region().TaxPrefix;
    const std::unique_ptr<TMemData> table = ImportTable(QStringLiteral("import_service_purchases"));
    // The amount columns are named by the company file's region.
    TField* amountColumn = table->FindField(QStringLiteral("ExTaxAmount"));
    if (!amountColumn)
        amountColumn = table->FindField(QStringLiteral("Amount"));
    TField* taxColumn = nullptr;
    for (const char* name : {"GSTAmount", "TaxAmount", "VatAmount"})
        if (!taxColumn)
            taxColumn = table->FindField(QLatin1String(name));
    TField* incColumn = table->FindField(QStringLiteral("IncTaxAmount"));
    const int dueDays = BalanceDueDays(bill.Date, bill.DueDate);

    int index = 0;
    for (const auto& line : bill.Lines) {
        table->Append();
        if (index == 0) {
            if (IdentifyByCardID())
                SetText(table.get(), QStringLiteral("CardID"),
                        supplier->FieldByName(QStringLiteral("cardidentification"))->AsString());
            SetText(table.get(), QStringLiteral("CoLastName"),
                    supplier->FieldByName(QStringLiteral("lastname"))->AsString());
            SetText(table.get(), QStringLiteral("FirstName"),
                    supplier->FieldByName(QStringLiteral("firstname"))->AsString());
            if (!bill.Memo.isEmpty())
                SetText(table.get(), QStringLiteral("Memo"), CleanLine(bill.Memo));
            QStringList address;
            bill.Supplier.PrimaryContact.BillingAddress.ToLines(address);
            for (int i = 0; i < 4; ++i)
                SetText(table.get(), QStringLiteral("AddressLine") + QString::number(i + 1),
                        CleanLine(address.value(i)));
            SetText(table.get(), QStringLiteral("Inclusive"), QStringLiteral("X"));
            SetText(table.get(), QStringLiteral("SuppliersNumber"), bill.BillID);
            SetText(table.get(), QStringLiteral("PurchaseNumber"), bill.PurchaseID);
        }
        const QString taxCode = line->TransactionCode == tcPurchaseRounding ? RoundingTaxCode : line->TaxCode;
        table->FieldByName(QStringLiteral("PaymentIsDue"))->SetAsInteger(2);
        table->FieldByName(QStringLiteral("BalanceDueDays"))->SetAsInteger(dueDays);
        table->FieldByName(QStringLiteral("DiscountDays"))->SetAsInteger(0);
        table->FieldByName(QStringLiteral("PercentDiscount"))->SetAsFloat(0);
        SetText(table.get(), QStringLiteral("DeliveryStatus"), QStringLiteral("A"));
        SetText(table.get(), QStringLiteral("PurchaseDate"), date);
        QString description = LinesToText(TextToLines(CleanLine(line->Description)));
        if (description.isEmpty())
            description = QStringLiteral(" ");
        if (line->QtyBilled != 0)
            description = Format(QStringLiteral("%.2f x %s"), {line->QtyBilled, description});
        SetText(table.get(), QStringLiteral("Description"), description);
        table->FieldByName(QStringLiteral("AccountNumber"))
            ->SetAsInteger(ImportAccountNumber(line->AccountCode, line->CategoryCode, line->TransactionCode));
        const TLineCents& amount = cents.at(index);
        if (amountColumn)
            amountColumn->SetAsFloat(double(amount.Total) / 100);
        if (taxColumn)
            taxColumn->SetAsFloat(double(amount.Tax) / 100);
        if (incColumn)
            incColumn->SetAsFloat(double(amount.Total + amount.Tax) / 100);
        SetText(table.get(), tax + QStringLiteral("Code"), taxCode.trimmed().isEmpty() ? DefaultTaxCode : taxCode);
        SetText(table.get(), QStringLiteral("Job"), line->JobCardID);
        if (CategoryMapping == 1)
            SetText(table.get(), QStringLiteral("Job"), line->CategoryCode);
        else if (CategoryMapping == 2)
            SetText(table.get(), QStringLiteral("Category"), line->CategoryCode);
        table->Post();
        ++index;
    }

    TMyobTransaction document(*this);
    for (table->First(); !table->Eof();) {
        const QString statement = BuildInsert(table.get(), QStringLiteral("import_service_purchases"), 1,
                                              InsertExclusions());
        Debug(Format(QStringLiteral("Importing %s [%s]"), {bill.DisplayName(), bill.AsString()}));
        document.Execute(statement);
    }
    if (!document.Commit())
        return false;

    if (CheckTransactions) {
        if (purchaseExists(QStringLiteral("SupplierInvoiceNumber"), bill.BillID)) {
            Debug(QStringLiteral("- Transaction Confirmed"));
        } else {
            Debug(Format(QStringLiteral("- Error %d : MYOB Bill appears to be missing - please check !"), {-703}));
            Errors().Add(-703, QStringLiteral("MYOB Bill appears to be missing - please check !"));
        }
    }
    return Errors().Count() == 0;
}
