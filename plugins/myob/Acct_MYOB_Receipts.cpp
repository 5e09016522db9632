// Customer payments read as receipts and receipts written as payments against invoices or, for
// invoices MYOB does not have, as prepayments (a credit sale and the money received, in one
// transaction); supplier payments read with the bills they paid.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Invoice.h"
#include "Conduit_Payment.h"
#include "Conduit_Receipt.h"
#include "Format.h"
#include <cmath>
#include <optional>

namespace {

using myob_rows::Text;
using myob_rows::SetText;

void SetTextIfPresent(TDataSet* table, const QString& column, const QString& value)
{
    if (TField* field = table->FindField(column))
        field->SetAsString(value);
}

// The first of Columns the table has, or nullptr.
TField* FirstField(TDataSet* table, const QStringList& columns)
{
    for (const QString& c : columns)
        if (TField* f = table->FindField(c))
            return f;
    return nullptr;
}

// An amount cut toward zero to whole cents; the millionth of a cent keeps 19.99, held just below
// it, from losing a cent.
qint64 TruncatedCents(double amount)
{
    return qint64(std::trunc(amount * 100 + std::copysign(0.000001, amount)));
}

// An amount rounded to cents as the sale lines are.
qint64 RoundedCents(double amount)
{
    return qint64(MyobRound(amount * 100 + 0.0000001));
}

double Amount(qint64 cents)
{
    return double(cents) / 100;
}

TPaymentType ReceiptPaymentType(const QString& methodType)
{
    const QString t = methodType.toUpper();
    if (t == QLatin1String("0") || t == QLatin1String("CASH"))
        return ptCash;
    if (t == QLatin1String("1") || t == QLatin1String("CHEQUE"))
        return ptCheque;
    if (t == QLatin1String("2") || t == QLatin1String("CREDIT CARD"))
        return ptCredit;
    if (t == QLatin1String("3") || t == QLatin1String("DEBIT CARD"))
        return ptDirect;
    return ptOther;
}

// "123-456" from a bank branch: dashes dropped, filled with zeros to six digits; empty for none.
QString BankBranchNumber(const QString& branch)
{
    if (branch.trimmed().isEmpty())
        return QString();
    const QString digits = (QString(branch).remove(QLatin1Char('-')) + QStringLiteral("000000")).left(6);
    QString text = QString::number(StrToIntDef(digits, 0)).rightJustified(6, QLatin1Char('0'));
    return text.insert(3, QLatin1Char('-'));
}

// A receipt's payment and bank details, on its first row.
void WritePaymentDetails(TDataSet* table, const TReceiptItem& item)
{
    const QString bsb = BankBranchNumber(item.BankBranch);
    const QString account = QString::number(StrToInt64Def(item.BankAccountNumber, 0));
    auto drawer = [&]() {
        if (TField* f = table->FindField(QStringLiteral("DrawerBankAndBranch")))
            f->SetAsString(bsb);
        else
            SetTextIfPresent(table, QStringLiteral("DrawerBSB"), bsb);
        if (account != QLatin1String("0"))
            SetTextIfPresent(table, QStringLiteral("DrawerAccountNumber"), account);
        SetTextIfPresent(table, QStringLiteral("DrawerAccountName"), item.BankAccountName);
    };
    switch (item.PaymentType) {
    case ptCheque:
        drawer();
        SetText(table, QStringLiteral("DrawerChequeNumber"), item.ChequeNumber);
        break;
    case ptCredit:
        SetText(table, QStringLiteral("NameOnCard"), CleanLine(item.CardHolder));
        SetText(table, QStringLiteral("CardNumber"), QString(item.CardNumber).remove(QLatin1Char(' ')).toUpper());
        SetText(table, QStringLiteral("ExpiryDate"), item.ExpiryDate);
        SetText(table, QStringLiteral("AuthorisationCode"), item.Authorisation);
        break;
    case ptDirect:
        drawer();
        break;
    default:
        break;
    }
}

// The customer payment (or, for a prepayment, the money received) MYOB holds under a receipt's
// number, as its figures; none when the number is free.
std::optional<myob_rows::TDocumentFigures> HeldReceipt(TAcctMYOB& plugin, const QString& number, bool prepayment)
{
    if (number.isEmpty())
        return std::nullopt;
    const std::unique_ptr<TDataSet> row =
        prepayment ? plugin.OpenView(QStringLiteral("ReceiveMoney"), QStringLiteral("TransactionID=") + SqlQuote(number), QString())
                   : plugin.OpenView(QStringLiteral("customerpayments"),
                                     QStringLiteral("CustomerPaymentNumber=") + SqlQuote(number), QString());
    if (row->IsEmpty())
        return std::nullopt;
    myob_rows::TDocumentFigures held;
    held.CardRecordID = row->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
    const std::unique_ptr<TDataSet> card = plugin.OpenView(
        QStringLiteral("customers"), Format(QStringLiteral("cardrecordid=%d"), {held.CardRecordID}), QString());
    held.CardName = card->IsEmpty() ? QStringLiteral("#") + QString::number(held.CardRecordID) : Text(card.get(), QStringLiteral("name"));
    held.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), row->FieldByName(QStringLiteral("Date"))->AsDateTime());
    auto cents = [](double amount) { return qint64(std::llround(amount * 100)); };
    if (prepayment) {
        held.Total = cents(row->FieldByName(QStringLiteral("TotalAmount"))->AsFloat());
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("ReceiveMoneyLines"),
            QStringLiteral("ReceiveMoneyID=%1").arg(row->FieldByName(QStringLiteral("ReceiveMoneyID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next())
            held.Lines << myob_rows::TDocumentFigures::Cents(cents(lines->FieldByName(QStringLiteral("IncAmount"))->AsFloat()));
    } else {
        held.Total = cents(row->FieldByName(QStringLiteral("TotalCustomerPayment"))->AsFloat());
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("CustomerPaymentLines"),
            QStringLiteral("CustomerPaymentID=%1").arg(row->FieldByName(QStringLiteral("CustomerPaymentID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const std::unique_ptr<TDataSet> sale = plugin.OpenView(
                QStringLiteral("sales"), QStringLiteral("saleid=%1").arg(lines->FieldByName(QStringLiteral("SaleID"))->AsLargeInt()),
                QString());
            held.Lines << (sale->IsEmpty() ? QString() : Text(sale.get(), QStringLiteral("InvoiceNumber")).trimmed())
                              + QLatin1Char(' ')
                              + myob_rows::TDocumentFigures::Cents(cents(lines->FieldByName(QStringLiteral("AmountApplied"))->AsFloat()));
        }
    }
    return held;
}

bool HeldSaleExists(TAcctMYOB& plugin, const QString& number)
{
    return !number.isEmpty()
           && !plugin.OpenView(QStringLiteral("sales"), QStringLiteral("invoicenumber=") + SqlQuote(number), QString())->IsEmpty();
}

} // namespace

// --- reading ---

bool TAcctMYOB::LoadReceipt(TDataSet* dataSet, TReceipt& receipt)
{
    receipt.BatchID = Text(dataSet, QStringLiteral("CustomerPaymentNumber"));
    const std::unique_ptr<TDataSet> customer = OpenView(
        QStringLiteral("customers"),
        Format(QStringLiteral("cardrecordid=%d"), {dataSet->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QString());
    if (!customer->IsEmpty())
        LoadCard(customer.get(), receipt.Customer);

    const qint64 method = dataSet->FieldByName(QStringLiteral("MethodOfPaymentID"))->AsLargeInt();
    QString paymentCode = PaymentMethodOf(method);
    if (paymentCode.isEmpty())
        paymentCode = QStringLiteral("(Unknown)");
    const TPaymentType paymentType = ReceiptPaymentType(PaymentMethodTypeOf(method));
    const bool branches = Region().Name != QLatin1String("SG");
    const TField* bankName = dataSet->FindField(QStringLiteral("PaymentBankBranch"));
    const TField* bankBranch = dataSet->FindField(QStringLiteral("PaymentBSB"));

    const std::unique_ptr<TDataSet> lines = OpenView(
        QStringLiteral("CustomerPaymentLines"),
        Format(QStringLiteral("customerpaymentid=%d"), {dataSet->FieldByName(QStringLiteral("customerpaymentid"))->AsLargeInt()}),
        QStringLiteral("LineNumber"));
    int loaded = 0;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        DataSetToXML(lines.get(), receipt.XML().Root().Add(QStringLiteral("RECEIPTLINE")));
        TReceiptItem* item = receipt.Items.Add();
        ++loaded;
        const std::unique_ptr<TDataSet> sale = OpenView(
            QStringLiteral("sales"),
            Format(QStringLiteral("saleid=%d"), {lines->FieldByName(QStringLiteral("saleid"))->AsLargeInt()}), QString());
        if (!sale->IsEmpty())
            item->InvoiceID = Text(sale.get(), QStringLiteral("InvoiceNumber"));
        item->PaymentCode = paymentCode;
        item->PaymentType = paymentType;
        item->Date = dataSet->FieldByName(QStringLiteral("Date"))->AsDateTime();
        item->Amount = lines->FieldByName(QStringLiteral("AmountApplied"))->AsFloat();
        item->BankAccountNumber = Text(dataSet, QStringLiteral("PaymentBankAccountNumber"));
        item->BankAccountName = Text(dataSet, QStringLiteral("PaymentBankAccountName"));
        if (branches && bankName)
            item->BankName = bankName->AsString();
        if (branches && bankBranch)
            item->BankBranch = bankBranch->AsString();
        item->ChequeNumber = Text(dataSet, QStringLiteral("PaymentChequeNumber"));
        item->Notes = Text(dataSet, QStringLiteral("PaymentNotes"));
        item->CardHolder = Text(dataSet, QStringLiteral("PaymentNameOnCard"));
        item->CardNumber = Text(dataSet, QStringLiteral("PaymentCardNumber"));
        item->ExpiryDate = Text(dataSet, QStringLiteral("PaymentExpirationDate"));
        item->Authorisation = Text(dataSet, QStringLiteral("PaymentAuthorisationNumber"));
        item->AccountCode = AccountNumberOf(dataSet->FieldByName(QStringLiteral("RecipientAccountID"))->AsLargeInt());
    }
    return loaded > 0;
}

bool TAcctMYOB::LoadPayment(TDataSet* dataSet, TPayment& payment)
{
    const std::unique_ptr<TDataSet> supplier = OpenView(
        QStringLiteral("suppliers"),
        Format(QStringLiteral("cardrecordid=%d"), {dataSet->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QString());
    if (!supplier->IsEmpty())
        LoadCard(supplier.get(), payment.Supplier);
    payment.Date = dataSet->FieldByName(QStringLiteral("TransactionDate"))->AsDateTime();
    payment.PaymentNumber = Text(dataSet, QStringLiteral("SupplierPaymentNumber"));
    const std::unique_ptr<TDataSet> lines = OpenView(
        QStringLiteral("SupplierPaymentLines"),
        Format(QStringLiteral("supplierpaymentid=%d and purchaseid <> ''"),
               {dataSet->FieldByName(QStringLiteral("supplierpaymentid"))->AsLargeInt()}),
        QStringLiteral("LineNumber"));
    int loaded = 0;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const std::unique_ptr<TDataSet> purchase = OpenView(
            QStringLiteral("Purchases"),
            Format(QStringLiteral("purchaseid=%d"), {lines->FieldByName(QStringLiteral("purchaseid"))->AsLargeInt()}),
            QString());
        if (purchase->IsEmpty() || Text(purchase.get(), QStringLiteral("SupplierInvoiceNumber")).isEmpty())
            continue;
        TPaymentItem* item = payment.Items.Add();
        ++loaded;
        item->InvoiceID = Text(purchase.get(), QStringLiteral("SupplierInvoiceNumber"));
        item->OrderID = Text(purchase.get(), QStringLiteral("PurchaseNumber"));
        item->Amount = lines->FieldByName(QStringLiteral("AmountApplied"))->AsFloat();
    }
    return loaded > 0;
}

// --- writing ---

QString TAcctMYOB::FormatReceiptNumber(const QString& number) const
{
    if (ReceiptPrefix.trimmed().isEmpty())
        return number;
    QString result = number;
    while (result.size() < 8)
        result.prepend(QLatin1Char('0'));
    return result.replace(0, ReceiptPrefix.size(), ReceiptPrefix);
}

bool TAcctMYOB::NewReceipt(TReceipt& receipt, QString& keyData, QString& version)
{
    Errors().Clear();
    m_creditSale.reset();
    const QString tax = Region().TaxPrefix;
    const QString number = FormatReceiptNumber(receipt.BatchID.right(8));

    bool prepayment = false;
    bool cardKnown = false;
    qint64 cardRecordID = 0;
    for (const auto& item : receipt.Items) {
        const QString invoice = FormatInvoiceNumber(item->InvoiceID);
        const std::unique_ptr<TDataSet> sale =
            OpenView(QStringLiteral("sales"), QStringLiteral("invoicenumber=") + SqlQuote(invoice), QString());
        if (sale->IsEmpty()) {
            if (!PrepaymentsEnabled) {
                Errors().Add(-901, Format(QStringLiteral("Invoice #%s does not exist"), {invoice}));
                continue;
            }
            prepayment = true;
            if (!cardKnown) {
                const std::unique_ptr<TDataSet> card = OpenView(
                    QStringLiteral("customers"), JoinConditions({CardMatchCondition(receipt.Customer)}), QString());
                if (!card->IsEmpty()) {
                    cardRecordID = card->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
                    cardKnown = true;
                }
            }
            continue;
        }
        const qint64 saleCard = sale->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
        if (!cardKnown) {
            cardRecordID = saleCard;
            cardKnown = true;
        } else if (saleCard != cardRecordID) {
            Errors().Add(-902, Format(QStringLiteral("Invoice %s has a different Card"), {invoice}));
        }
    }

    double rate = 0;
    if (prepayment && Errors().Count() == 0) {
        const std::unique_ptr<TDataSet> code = OpenView(
            tax + QStringLiteral("Codes"), tax + QStringLiteral("Code=") + SqlQuote(PrepaymentsTaxCode), QString());
        if (code->IsEmpty())
            Errors().Add(-904, QStringLiteral("Prepayments Default Tax Code is missing or invalid"));
        else
            rate = code->FieldByName(tax + QStringLiteral("PercentageRate"))->AsFloat();
        if (Errors().Count() == 0
            && OpenView(QStringLiteral("accounts"), QStringLiteral("accountnumber=") + SqlQuote(PrepaymentsGLCode), QString())
                   ->IsEmpty())
            Errors().Add(-905, QStringLiteral("Prepayments Default G/L Code is missing or invalid"));
    }
    std::unique_ptr<TDataSet> customer;
    if (Errors().Count() == 0) {
        if (cardKnown)
            customer = OpenView(QStringLiteral("customers"), Format(QStringLiteral("cardrecordid=%d"), {cardRecordID}), QString());
        if (!customer || customer->IsEmpty())
            Errors().Add(-900, QStringLiteral("Customer Does not Exist in MYOB"));
    }
    if (Errors().Count() > 0)
        return false;

    // Each item in cents as written: cut for money received, rounded for a payment; and without tax.
    QList<qint64> received, net;
    qint64 total = 0;
    for (const auto& item : receipt.Items) {
        received << (prepayment ? TruncatedCents(item->Amount) : RoundedCents(item->Amount));
        net << qint64(MyobRound(item->Amount * 10000 / (rate + 100)));
        total += received.last();
    }

    TPreparedSale credit;
    if (prepayment) {
        TInvoice sale(nullptr, caTarget);
        sale.SetAction(caNew);
        LoadCard(customer.get(), sale.Customer.Edit());
        sale.InvoiceID = number;
        double incTotal = 0;
        for (int i = 0; i < receipt.Items.Count(); ++i) {
            const TReceiptItem& item = *receipt.Items[i];
            sale.Date = item.Date;
            TDetailLine* line = sale.Lines.Add();
            line->TransactionCode = tcSalesRounding;
            line->CategoryCode = receipt.Items[0]->CategoryCode;
            line->AccountCode = PrepaymentsGLCode;
            line->Description = QStringLiteral("Prepayment for ") + item.Notes;
            line->Price = -Amount(net.at(i));
            line->Total = line->Price;
            line->TaxCode = RoundingTaxCode;
            line->TaxAmount = -Amount(received.at(i) - net.at(i));
            incTotal += line->Total + line->TaxAmount;
        }
        // Without its total the sale would get a rounding line of minus the whole amount.
        sale.IncTotal = incTotal;
        if (!PrepareSale(sale, QStringLiteral("I"), credit))
            return false;
    }

    // What MYOB holds under this receipt's number is this receipt when it holds what this receipt
    // would write (an earlier post that stopped before Vardun knew); otherwise the number is taken.
    myob_rows::TDocumentFigures own;
    own.CardRecordID = customer->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
    own.CardName = Text(customer.get(), QStringLiteral("name"));
    own.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), receipt.Items[0]->Date);
    own.Total = total;
    for (int i = 0; i < receipt.Items.Count(); ++i)
        own.Lines << (prepayment ? QString() : FormatInvoiceNumber(receipt.Items[i]->InvoiceID) + QLatin1Char(' '))
                         + myob_rows::TDocumentFigures::Cents(received.at(i));
    const std::optional<myob_rows::TDocumentFigures> held = HeldReceipt(*this, number, prepayment);
    if (held && *held != own) {
        Errors().Add(-903, myob_rows::TakenByAnother(QStringLiteral("Receipt Already Exists"),
                                                     (prepayment ? QStringLiteral("Money received ")
                                                                 : QStringLiteral("Customer payment ")) + number,
                                                     *held, own));
        return false;
    }
    const bool moneyHeld = held.has_value();
    auto complete = [&](const QString& key) {
        keyData = key;
        version = Format(QStringLiteral("%.2f"), {Amount(total)});
        if (prepayment)
            m_creditSale = TCreditSaleLink{key, credit.Number, Format(QStringLiteral("%.2f"), {Amount(credit.TotalCents)})};
        return true;
    };
    if (moneyHeld && (!prepayment || credit.FoundWritten)) {
        Debug(QStringLiteral("- Receipt %1 is in MYOB already as this receipt: not written again").arg(number));
        SetPostedNote(QStringLiteral("receipt %1 was found in MYOB, written by an earlier post").arg(number));
        return complete(number);
    }

    const QString importTable = prepayment ? QStringLiteral("import_receive_money") : QStringLiteral("import_receive_payments");
    const std::unique_ptr<TMemData> table = ImportTable(importTable);
    const TReceiptItem& first = *receipt.Items[0];
    auto writeHeader = [&]() {
        QString deposit = first.AccountCode;
        if (deposit.isEmpty())
            deposit = ValueOf(PaymentTypes, first.PaymentCode);
        if (deposit.isEmpty())
            deposit = Categories.AccountFor(first.CategoryCode, tcReceipts);
        table->FieldByName(QStringLiteral("DepositAccount"))->SetAsInteger(AccountNumberValue(deposit));
        if (IdentifyByCardID())
            SetText(table.get(), QStringLiteral("CardID"), Text(customer.get(), QStringLiteral("cardidentification")));
        SetText(table.get(), QStringLiteral("CoLastName"), Text(customer.get(), QStringLiteral("lastname")));
        SetText(table.get(), QStringLiteral("FirstName"), Text(customer.get(), QStringLiteral("firstname")));
        SetText(table.get(), QStringLiteral("TransactionID"), number);
        SetText(table.get(), QStringLiteral("Memo"), Text(customer.get(), QStringLiteral("name")).trimmed());
        SetText(table.get(), QStringLiteral("PaymentNotes"), CleanLine(first.Notes));
        SetText(table.get(), QStringLiteral("PaymentMethod"), first.PaymentCode);
        SetText(table.get(), QStringLiteral("ReceiptDate"), FormatDateTime(QStringLiteral("dd/mm/yyyy"), first.Date));
        WritePaymentDetails(table.get(), first);
    };
    if (prepayment) {
        table->Append();
        writeHeader();
        const qint64 header = TruncatedCents(receipt.Items.Total());
        FirstField(table.get(), {QStringLiteral("Amount"), QStringLiteral("ExTaxAmount")})->SetAsFloat(Amount(header));
        if (TField* inc = table->FindField(QStringLiteral("IncTaxAmount")))
            inc->SetAsFloat(Amount(header));
        SetText(table.get(), QStringLiteral("Inclusive"), QStringLiteral("X"));
        table->Post();
        const qint64 allocation = AccountNumberValue(PrepaymentsGLCode);
        for (int i = 0; i < receipt.Items.Count(); ++i) {
            table->Append();
            table->FieldByName(QStringLiteral("AllocationAccount"))->SetAsInteger(allocation);
            SetText(table.get(), tax + QStringLiteral("Code"), PrepaymentsTaxCode);
            if (TField* inc = table->FindField(QStringLiteral("IncTaxAmount")))
                inc->SetAsFloat(Amount(received.at(i)));
            FirstField(table.get(), {QStringLiteral("Amount"), QStringLiteral("ExTaxAmount")})->SetAsFloat(Amount(net.at(i)));
            if (TField* taxAmount = FirstField(table.get(), {QStringLiteral("GSTAmount"), QStringLiteral("TaxAmount"),
                                                              QStringLiteral("VatAmount")}))
                taxAmount->SetAsFloat(Amount(received.at(i) - net.at(i)));
            SetText(table.get(), QStringLiteral("AllocationMemo"), receipt.Items[i]->Notes);
            table->Post();
        }
    } else {
        for (int i = 0; i < receipt.Items.Count(); ++i) {
            table->Append();
            if (i == 0)
                writeHeader();
            SetText(table.get(), QStringLiteral("InvoiceNumber"), FormatInvoiceNumber(receipt.Items[i]->InvoiceID));
            table->FieldByName(QStringLiteral("AmountApplied"))->SetAsFloat(Amount(received.at(i)));
            table->Post();
        }
    }

    qint64 lastPaymentID = 0;
    if (!prepayment && number.isEmpty()) {
        const std::unique_ptr<TDataSet> last = OpenView(
            QStringLiteral("select max(customerpaymentid) as maxid from customerpayments"), QString(), QString());
        lastPaymentID = last->IsEmpty() ? 0 : last->FieldByName(QStringLiteral("maxid"))->AsLargeInt();
    }

    TMyobTransaction document(*this);
    if (prepayment)
        SendSale(credit, document);
    // Money received MYOB already holds is not sent again: only the credit sale was missing.
    for (table->First(); !moneyHeld && !table->Eof();) {
        const QString statement = BuildInsert(table.get(), importTable, 1, InsertExclusions());
        Debug(Format(QStringLiteral("Importing %s [%s]"), {receipt.DisplayName(), receipt.AsString()}));
        document.Execute(statement);
    }
    if (!document.Commit()) {
        // Each record of a commit stands alone: MYOB may have kept one half of a prepayment.
        if (prepayment) {
            const bool saleKept = HeldSaleExists(*this, credit.Number);
            const bool moneyKept = HeldReceipt(*this, number, true).has_value();
            if (saleKept != moneyKept)
                Errors().Add(-906, saleKept ? QStringLiteral("MYOB holds the credit sale %1 of this prepayment without its "
                                                             "money received; the next post writes only the money received")
                                                  .arg(credit.Number)
                                            : QStringLiteral("MYOB holds the money received %1 of this prepayment without "
                                                             "its credit sale; the next post writes only the credit sale")
                                                  .arg(number));
        }
        return false;
    }
    if (moneyHeld) {
        Debug(QStringLiteral("- Money received %1 was in MYOB already: only its credit sale was written").arg(number));
        SetPostedNote(QStringLiteral("its money received %1 was found in MYOB, written by an earlier post").arg(number));
    } else if (prepayment && credit.FoundWritten) {
        SetPostedNote(QStringLiteral("its credit sale %1 was found in MYOB, written by an earlier post").arg(credit.Number));
    }

    QString key = number;
    if (prepayment) {
        QString creditNumber;
        if (!ConfirmSale(credit, creditNumber))
            return false;
        m_creditSale = TCreditSaleLink{key, creditNumber, Format(QStringLiteral("%.2f"), {Amount(credit.TotalCents)})};
    } else if (number.isEmpty()) {
        // MYOB numbered the payment: this customer's newer payment of this total is the one.
        const std::unique_ptr<TDataSet> rows = OpenView(
            QStringLiteral("customerpayments"),
            Format(QStringLiteral("(cardrecordid=%d) and (customerpaymentid>%d)"), {cardRecordID, lastPaymentID}),
            QStringLiteral("customerpaymentid"));
        QStringList found;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (RoundedCents(rows->FieldByName(QStringLiteral("TotalCustomerPayment"))->AsFloat()) == total)
                found << Text(rows.get(), QStringLiteral("CustomerPaymentNumber")).trimmed();
        if (found.size() != 1) {
            Errors().Add(-1, Format(QStringLiteral("Receipt written, but MYOB's number for it was not found again "
                                                   "(%d payments of this customer with a total of %.2f) - please check !"),
                                    {int(found.size()), Amount(total)}));
            return false;
        }
        key = found.first();
    }
    keyData = key;
    version = Format(QStringLiteral("%.2f"), {Amount(total)});
    return true;
}
