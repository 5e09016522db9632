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

using myob_rows::SetText;
using myob_rows::Text;

// Writes the value only when the import table has that column; a missing column is skipped
// quietly, unlike SetText.
void SetTextIfPresent(TDataSet* table, const QString& column, const QString& value)
{
    if (TField* field = table->FindField(column))
        field->SetAsString(value);
}

// The first of Columns the table has, or nullptr.
TField* FirstField(TDataSet* table, const QStringList& columns)
{
    // The list order is the order of preference: the first column the table has wins, so callers
    // list the alternative names a column may have in the import table.
    for (const QString& c : columns)
        if (TField* f = table->FindField(c))
            return f;
    return nullptr;
}

// An amount cut toward zero to whole cents; the millionth of a cent keeps 19.99, held just below
// it, from losing a cent.
qint64 TruncatedCents(double amount)
{
    // Worked example: 19.99 held as 19.98999… gives 1998.99999… after scaling; the nudge lifts it
    // to 1999.0000009, and trunc gives 1999. copysign keeps the nudge on the amount's own side, so
    // -19.99 becomes -1999, not -1998.
    return qint64(std::trunc(amount * 100 + std::copysign(0.000001, amount)));
}

// An amount rounded to cents as the sale lines are.
qint64 RoundedCents(double amount)
{
    // The nudge is added after scaling, so it is a ten-millionth of a cent; it lifts a product
    // held just under its exact value before MyobRound sees it.
    return qint64(MyobRound(amount * 100 + 0.0000001));
}

// Cents back to currency for the fields and for Format, e.g. 1999 becomes 19.99.
double Amount(qint64 cents)
{
    return double(cents) / 100;
}

// Takes either the numeric method type or its name, in any case since it is uppercased first; a
// debit card counts as a direct payment, and anything else, empty included, is ptOther.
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
    // A blank or all-space branch writes nothing rather than "000-000".
    if (branch.trimmed().isEmpty())
        return QString();
    // The digits are padded on the right before being cut to six: "123-456" stays "123456", "12"
    // becomes "120000", "0123" becomes "012300".
    const QString digits = (QString(branch).remove(QLatin1Char('-')) + QStringLiteral("000000")).left(6);
    QString text = QString::number(StrToIntDef(digits, 0)).rightJustified(6, QLatin1Char('0'));
    return text.insert(3, QLatin1Char('-'));
}

// A receipt's payment and bank details, on its first row.
void WritePaymentDetails(TDataSet* table, const TReceiptItem& item)
{
    const QString bsb = BankBranchNumber(item.BankBranch);
    const QString account = QString::number(StrToInt64Def(item.BankAccountNumber, 0));
    // The drawer's bank details go into DrawerBankAndBranch when the import table has it, else
    // into DrawerBSB.
    auto drawer = [&]() {
        if (TField* f = table->FindField(QStringLiteral("DrawerBankAndBranch")))
            f->SetAsString(bsb);
        else
            SetTextIfPresent(table, QStringLiteral("DrawerBSB"), bsb);
        if (account != QLatin1String("0"))
            SetTextIfPresent(table, QStringLiteral("DrawerAccountNumber"), account);
        SetTextIfPresent(table, QStringLiteral("DrawerAccountName"), item.BankAccountName);
    };
    // Cheques and debit cards carry the drawer's bank details, cheques also their number; credit
    // cards carry the card's details, with the number's spaces removed; cash and other payments
    // write nothing more.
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
    case ptDirect: drawer(); break;
    default: break;
    }
}

// The customer payment (or, for a prepayment, the money received) MYOB holds under a receipt's
// number, as its figures; none when the number is free.
std::optional<myob_rows::TDocumentFigures> HeldReceipt(TAcctMYOB& plugin, const QString& number, bool prepayment)
{
    // An empty number is never matched, so a receipt left for MYOB to number is always treated as
    // new.
    if (number.isEmpty())
        return std::nullopt;
    // A prepayment's money received is found by TransactionID, the column WriteHeader fills with
    // the receipt's number; a customer payment is found by its payment number.
    const std::unique_ptr<TDataSet> row = prepayment
        ? plugin.OpenView(QStringLiteral("ReceiveMoney"), QStringLiteral("TransactionID=") + SqlQuote(number),
                          QString())
        : plugin.OpenView(QStringLiteral("customerpayments"),
                          QStringLiteral("CustomerPaymentNumber=") + SqlQuote(number), QString());
    if (row->IsEmpty())
        return std::nullopt;
    myob_rows::TDocumentFigures held;
    held.CardRecordID = row->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
    const std::unique_ptr<TDataSet> card = plugin.OpenView(
        QStringLiteral("customers"), Format(QStringLiteral("cardrecordid=%d"), {held.CardRecordID}), QString());
    // When the customers view lacks the card, "#" and the record ID stand in for the name in any
    // message.
    held.CardName = card->IsEmpty() ? QStringLiteral("#") + QString::number(held.CardRecordID)
                                    : Text(card.get(), QStringLiteral("name"));
    held.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), row->FieldByName(QStringLiteral("Date"))->AsDateTime());
    // Held amounts are rounded with llround, so they compare as whole cents with the cents this
    // receipt would write.
    auto cents = [](double amount) { return qint64(std::llround(amount * 100)); };
    if (prepayment) {
        held.Total = cents(dataset_rows::Number(row->FieldByName(QStringLiteral("TotalAmount"))));
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("ReceiveMoneyLines"),
            QStringLiteral("ReceiveMoneyID=%1").arg(row->FieldByName(QStringLiteral("ReceiveMoneyID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        // One line per allocation, its amount including tax, in the same shape CheckNumber builds
        // for a prepayment's items.
        for (lines->First(); !lines->Eof(); lines->Next())
            held.Lines << myob_rows::TDocumentFigures::Cents(
                cents(dataset_rows::Number(lines->FieldByName(QStringLiteral("IncAmount")))));
    } else {
        held.Total = cents(dataset_rows::Number(row->FieldByName(QStringLiteral("TotalCustomerPayment"))));
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("CustomerPaymentLines"),
            QStringLiteral("CustomerPaymentID=%1")
                .arg(row->FieldByName(QStringLiteral("CustomerPaymentID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const std::unique_ptr<TDataSet> sale = plugin.OpenView(
                QStringLiteral("sales"),
                QStringLiteral("saleid=%1").arg(lines->FieldByName(QStringLiteral("SaleID"))->AsLargeInt()), QString());
            // Each line reads "invoice number, space, cents", as CheckNumber builds them; a sale
            // MYOB no longer has gives an empty number before the space.
            held.Lines << (sale->IsEmpty() ? QString() : Text(sale.get(), QStringLiteral("InvoiceNumber")).trimmed())
                    + QLatin1Char(' ')
                    + myob_rows::TDocumentFigures::Cents(
                              cents(dataset_rows::Number(lines->FieldByName(QStringLiteral("AmountApplied")))));
        }
    }
    return held;
}

// An empty number is false without a query; Send's failure report asks this of the credit sale's
// number.
bool HeldSaleExists(TAcctMYOB& plugin, const QString& number)
{
    return !number.isEmpty()
        && !plugin.OpenView(QStringLiteral("sales"), QStringLiteral("invoicenumber=") + SqlQuote(number), QString())
                ->IsEmpty();
}

} // namespace

// --- reading ---

bool TAcctMYOB::LoadReceipt(TDataSet* dataSet, TReceipt& receipt)
{
    // The payment's number becomes the batch ID, which is what NewReceipt later cuts to eight
    // characters and uses as the number it writes.
    receipt.BatchID = Text(dataSet, QStringLiteral("CustomerPaymentNumber"));
    const std::unique_ptr<TDataSet> customer = OpenView(
        QStringLiteral("customers"),
        Format(QStringLiteral("cardrecordid=%d"), {dataSet->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QString());
    // Without the card, the receipt's customer is left as it was.
    if (!customer->IsEmpty())
        LoadCard(customer.get(), receipt.Customer);

    const qint64 method = dataSet->FieldByName(QStringLiteral("MethodOfPaymentID"))->AsLargeInt();
    // A method not in the list of payment methods reads as "(Unknown)"; its type still decides the
    // payment type.
    QString paymentCode = PaymentMethodOf(method);
    if (paymentCode.isEmpty())
        paymentCode = QStringLiteral("(Unknown)");
    const TPaymentType paymentType = ReceiptPaymentType(PaymentMethodTypeOf(method));
    // Bank name and branch are read only outside the "SG" region, and only when the view has those
    // columns.
    const bool branches = Region().Name != QLatin1String("SG");
    const TField* bankName = dataSet->FindField(QStringLiteral("PaymentBankBranch"));
    const TField* bankBranch = dataSet->FindField(QStringLiteral("PaymentBSB"));

    const std::unique_ptr<TDataSet> lines = OpenView(
        QStringLiteral("CustomerPaymentLines"),
        Format(QStringLiteral("customerpaymentid=%d"),
               {dataSet->FieldByName(QStringLiteral("customerpaymentid"))->AsLargeInt()}),
        QStringLiteral("LineNumber"));
    int loaded = 0;
    // One item per payment line; the payment's own details (date, bank, card, account) are copied
    // onto each item.
    for (lines->First(); !lines->Eof(); lines->Next()) {
        // The raw line is also kept on the receipt's XML as a RECEIPTLINE node.
        DataSetToXML(lines.get(), receipt.XML().Root().Add(QStringLiteral("RECEIPTLINE")));
        TReceiptItem* item = receipt.Items.Add();
        ++loaded;
        const std::unique_ptr<TDataSet> sale = OpenView(
            QStringLiteral("sales"),
            Format(QStringLiteral("saleid=%d"), {lines->FieldByName(QStringLiteral("saleid"))->AsLargeInt()}),
            QString());
        // An item whose sale MYOB no longer holds keeps an empty invoice ID.
        if (!sale->IsEmpty())
            item->InvoiceID = Text(sale.get(), QStringLiteral("InvoiceNumber"));
        item->PaymentCode = paymentCode;
        item->PaymentType = paymentType;
        item->Date = dataSet->FieldByName(QStringLiteral("Date"))->AsDateTime();
        item->Amount = dataset_rows::Number(lines->FieldByName(QStringLiteral("AmountApplied")));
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
    // A payment with no lines is not loaded.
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
    // Only lines applied to a purchase are read.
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
        // Purchases without a supplier invoice number are skipped, as the payment could not be
        // matched to a bill by it.
        if (purchase->IsEmpty() || Text(purchase.get(), QStringLiteral("SupplierInvoiceNumber")).isEmpty())
            continue;
        TPaymentItem* item = payment.Items.Add();
        ++loaded;
        item->InvoiceID = Text(purchase.get(), QStringLiteral("SupplierInvoiceNumber"));
        item->OrderID = Text(purchase.get(), QStringLiteral("PurchaseNumber"));
        item->Amount = dataset_rows::Number(lines->FieldByName(QStringLiteral("AmountApplied")));
    }
    // False when no line paid a bill with a supplier invoice number.
    return loaded > 0;
}

// --- writing ---

QString TAcctMYOB::FormatReceiptNumber(const QString& number) const
{
    // With a blank prefix the number is used as it stands.
    if (ReceiptPrefix.trimmed().isEmpty())
        return number;
    QString result = number;
    // Padded with zeros to eight, then the prefix overwrites its start: prefix "R" and number
    // "123" give "00000123", then "R0000123".
    while (result.size() < 8)
        result.prepend(QLatin1Char('0'));
    return result.replace(0, ReceiptPrefix.size(), ReceiptPrefix);
}

// NewReceipt in its steps: the checks of the invoices paid, of the prepayment settings and of the
// customer; the amounts in cents; the credit sale of a prepayment; what MYOB may hold under the
// receipt's number already; the import rows; then one transaction and the number MYOB gave.
class TReceiptWriter {
public:
    // keyData and version are the caller's strings; they are written only once the receipt is
    // written or found.
    TReceiptWriter(TAcctMYOB& plugin, TReceipt& receipt, QString& keyData, QString& version)
        : m_plugin(plugin), m_receipt(receipt), m_keyData(keyData), m_version(version), m_tax(plugin.Region().TaxPrefix)
    {
    }

    bool Run()
    {
        m_plugin.Errors().Clear();
        // Cleared first so a link from an earlier receipt is never reported for this one; only a
        // prepayment sets it again, in Complete or Confirm.
        m_plugin.m_creditSale.reset();
        if (!m_plugin.ValuesFit(Values()))
            return false;
        // Only the last eight characters of the batch ID are used; with a blank prefix an empty
        // batch ID stays empty, and MYOB then numbers the payment.
        m_number = m_plugin.FormatReceiptNumber(m_receipt.BatchID.right(8));
        // Each check adds errors rather than stopping, so every missing invoice and card conflict
        // is reported together; a later check runs only while no error has been added.
        CheckInvoices();
        if (m_prepayment && m_plugin.Errors().Count() == 0)
            CheckPrepayments();
        if (m_plugin.Errors().Count() == 0)
            FindCustomer();
        if (m_plugin.Errors().Count() > 0)
            return false;
        // CountCents needs the prepayment flag and tax rate the checks have set.
        CountCents();
        // The credit sale needs the customer card and the cents per item, so it comes after both.
        if (m_prepayment && !PrepareCredit())
            return false;
        if (!CheckNumber())
            return false;
        // A customer payment already held, or a prepayment whose money received and credit sale
        // were both found, is done; a prepayment whose money is held but whose credit sale is not
        // goes on, and Send writes only the credit sale.
        if (m_moneyHeld && (!m_prepayment || m_credit.FoundWritten)) {
            m_plugin.Debug(
                QStringLiteral("- Receipt %1 is in MYOB already as this receipt: not written again").arg(m_number));
            m_plugin.SetPostedNote(
                QStringLiteral("receipt %1 was found in MYOB, written by an earlier post").arg(m_number));
            return Complete(m_number);
        }
        WriteRows();
        // Must run before Send, so the highest payment ID it takes predates this payment.
        FindLastPayment();
        if (!Send())
            return false;
        return Confirm();
    }

private:
    // The items' dates and amounts as the payment would take them, and their total.
    QList<TNamedValue> Values() const
    {
        // ValuesFit is given each item's date and amount and their total, named by item for its
        // messages.
        QList<TNamedValue> values;
        double total = 0;
        for (int i = 0; i < m_receipt.Items.Count(); ++i) {
            const TReceiptItem& item = *m_receipt.Items[i];
            const QString name = QStringLiteral("Item %1 ").arg(i + 1);
            values << TNamedValue{name + QStringLiteral("Date"), item.Date, true}
                   << TNamedValue{name + QStringLiteral("Amount"), item.Amount};
            total += item.Amount;
        }
        values << TNamedValue{QStringLiteral("The items' total"), total};
        return values;
    }

    // Each invoice paid is in MYOB, on one card; one that is not makes the receipt a prepayment
    // when they are enabled.
    void CheckInvoices()
    {
        // The invoice number is formatted as it is written, so the lookup matches what an earlier
        // post wrote.
        for (const auto& item : m_receipt.Items) {
            const QString invoice = m_plugin.FormatInvoiceNumber(item->InvoiceID);
            const std::unique_ptr<TDataSet> sale = m_plugin.OpenView(
                QStringLiteral("sales"), QStringLiteral("invoicenumber=") + SqlQuote(invoice), QString());
            if (sale->IsEmpty()) {
                // Without prepayments each missing invoice is an error, and the rest are still
                // checked.
                if (!m_plugin.PrepaymentsEnabled) {
                    m_plugin.Errors().Add(-901, Format(QStringLiteral("Invoice #%s does not exist"), {invoice}));
                    continue;
                }
                // One missing invoice makes the whole receipt a prepayment; the card is then found
                // from the receipt's customer, unless an earlier invoice gave it. When no card
                // matches, a later invoice still may.
                m_prepayment = true;
                if (!m_cardKnown) {
                    const std::unique_ptr<TDataSet> card = m_plugin.OpenView(
                        QStringLiteral("customers"),
                        m_plugin.JoinConditions({m_plugin.CardMatchCondition(m_receipt.Customer)}), QString());
                    if (!card->IsEmpty()) {
                        m_cardRecordID = card->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
                        m_cardKnown = true;
                    }
                }
                continue;
            }
            // The first card found is the receipt's; any invoice on another card fails with -902.
            const qint64 saleCard = sale->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
            if (!m_cardKnown) {
                m_cardRecordID = saleCard;
                m_cardKnown = true;
            } else if (saleCard != m_cardRecordID) {
                m_plugin.Errors().Add(-902, Format(QStringLiteral("Invoice %s has a different Card"), {invoice}));
            }
        }
    }

    // The prepayments' tax code (its rate) and account.
    void CheckPrepayments()
    {
        // The tax codes view and its columns are named with the region's tax prefix; the code's
        // rate splits each prepayment into net and tax.
        const std::unique_ptr<TDataSet> code = m_plugin.OpenView(
            m_tax + QStringLiteral("Codes"), m_tax + QStringLiteral("Code=") + SqlQuote(m_plugin.PrepaymentsTaxCode),
            QString());
        if (code->IsEmpty())
            m_plugin.Errors().Add(-904, QStringLiteral("Prepayments Default Tax Code is missing or invalid"));
        else
            m_rate = dataset_rows::Number(code->FieldByName(m_tax + QStringLiteral("PercentageRate")));
        // The account is checked only when the tax code was good.
        if (m_plugin.Errors().Count() == 0
            && m_plugin
                   .OpenView(QStringLiteral("accounts"),
                             QStringLiteral("accountnumber=") + SqlQuote(m_plugin.PrepaymentsGLCode), QString())
                   ->IsEmpty())
            m_plugin.Errors().Add(-905, QStringLiteral("Prepayments Default G/L Code is missing or invalid"));
    }

    void FindCustomer()
    {
        // With no card known m_customer stays null, and the receipt fails with -900.
        if (m_cardKnown)
            m_customer = m_plugin.OpenView(QStringLiteral("customers"),
                                           Format(QStringLiteral("cardrecordid=%d"), {m_cardRecordID}), QString());
        if (!m_customer || m_customer->IsEmpty())
            m_plugin.Errors().Add(-900, QStringLiteral("Customer Does not Exist in MYOB"));
    }

    // Each item in cents as written: cut for money received, rounded for a payment; and without tax.
    void CountCents()
    {
        // A prepayment is cut, a payment rounded. Net example at a 10 percent rate: 110.00 gives
        // 11000 received and MyobRound(110 × 10000 / 110) = 10000 net, so 1000 tax. For a customer
        // payment the rate stays 0.
        for (const auto& item : m_receipt.Items) {
            m_received << (m_prepayment ? TruncatedCents(item->Amount) : RoundedCents(item->Amount));
            m_net << qint64(MyobRound(item->Amount * 10000 / (m_rate + 100)));
            m_total += m_received.last();
        }
    }

    // The credit sale the money received of a prepayment pays.
    bool PrepareCredit()
    {
        // Each item becomes a negative line on the prepayments account: with 11000 received and
        // 10000 net, price -100.00 and tax -10.00, adding -110.00 to the sale's total.
        TInvoice sale(nullptr, caTarget);
        sale.SetAction(caNew);
        m_plugin.LoadCard(m_customer.get(), sale.Customer.Edit());
        sale.InvoiceID = m_number;
        double incTotal = 0;
        for (int i = 0; i < m_receipt.Items.Count(); ++i) {
            const TReceiptItem& item = *m_receipt.Items[i];
            // Set for every item, so the sale takes the last item's date.
            sale.Date = item.Date;
            TDetailLine* line = sale.Lines.Add();
            line->TransactionCode = tcSalesRounding;
            // Every line takes the first item's category.
            line->CategoryCode = m_receipt.Items[0]->CategoryCode;
            line->AccountCode = m_plugin.PrepaymentsGLCode;
            line->Description = QStringLiteral("Prepayment for ") + item.Notes;
            line->Price = -Amount(m_net.at(i));
            line->Total = line->Price;
            line->TaxCode = m_plugin.RoundingTaxCode;
            line->TaxAmount = -Amount(m_received.at(i) - m_net.at(i));
            incTotal += line->Total + line->TaxAmount;
        }
        // Without its total the sale would get a rounding line of minus the whole amount.
        sale.IncTotal = incTotal;
        // PrepareSale fills m_credit with what Send, Complete and Confirm use: the sale's number,
        // its total in cents and whether it was found written.
        return m_plugin.PrepareSale(sale, QStringLiteral("I"), m_credit);
    }

    // What MYOB holds under this receipt's number is this receipt when it holds what this receipt
    // would write (an earlier post that stopped before Vardun knew); otherwise the number is taken.
    bool CheckNumber()
    {
        // Built in the same shape as HeldReceipt's figures, so the two compare field by field: the
        // card, the first item's date, the total and one line per item.
        myob_rows::TDocumentFigures own;
        own.CardRecordID = m_customer->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
        own.CardName = Text(m_customer.get(), QStringLiteral("name"));
        own.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), m_receipt.Items[0]->Date);
        own.Total = m_total;
        for (int i = 0; i < m_receipt.Items.Count(); ++i)
            own.Lines << (m_prepayment ? QString()
                                       : m_plugin.FormatInvoiceNumber(m_receipt.Items[i]->InvoiceID) + QLatin1Char(' '))
                    + myob_rows::TDocumentFigures::Cents(m_received.at(i));
        const std::optional<myob_rows::TDocumentFigures> held = HeldReceipt(m_plugin, m_number, m_prepayment);
        // A held document that differs is another one under this number, and the receipt fails
        // naming both.
        if (held && *held != own) {
            m_plugin.Errors().Add(
                -903,
                myob_rows::TakenByAnother(
                    QStringLiteral("Receipt Already Exists"),
                    (m_prepayment ? QStringLiteral("Money received ") : QStringLiteral("Customer payment ")) + m_number,
                    *held, own));
            return false;
        }
        // Equal figures mean an earlier post wrote this receipt; Run and Send then skip the rows.
        m_moneyHeld = held.has_value();
        return true;
    }

    bool Complete(const QString& key)
    {
        m_keyData = key;
        // The version is the total in currency, e.g. 11000 cents gives "110.00".
        m_version = Format(QStringLiteral("%.2f"), {Amount(m_total)});
        if (m_prepayment)
            m_plugin.m_creditSale = TAcctMYOB::TCreditSaleLink{
                key, m_credit.Number, Format(QStringLiteral("%.2f"), {Amount(m_credit.TotalCents)})};
        return true;
    }

    // The receipt's own columns, on its first row.
    void WriteHeader()
    {
        // The receipt's own columns come from the first item only.
        const TReceiptItem& first = *m_receipt.Items[0];
        QString deposit = first.AccountCode;
        // The deposit account is the item's own account, else the account set for its payment
        // method in the "method=account" lines, else the receipts account of its category.
        if (deposit.isEmpty())
            deposit = ValueOf(m_plugin.PaymentTypes, first.PaymentCode);
        if (deposit.isEmpty())
            deposit = m_plugin.Categories.AccountFor(first.CategoryCode, tcReceipts);
        TMemData* table = m_table.get();
        table->FieldByName(QStringLiteral("DepositAccount"))->SetAsInteger(AccountNumberValue(deposit));
        if (m_plugin.IdentifyByCardID())
            SetText(table, QStringLiteral("CardID"), Text(m_customer.get(), QStringLiteral("cardidentification")));
        SetText(table, QStringLiteral("CoLastName"), Text(m_customer.get(), QStringLiteral("lastname")));
        SetText(table, QStringLiteral("FirstName"), Text(m_customer.get(), QStringLiteral("firstname")));
        SetText(table, QStringLiteral("TransactionID"), m_number);
        SetText(table, QStringLiteral("Memo"), Text(m_customer.get(), QStringLiteral("name")).trimmed());
        SetText(table, QStringLiteral("PaymentNotes"), CleanLine(first.Notes));
        SetText(table, QStringLiteral("PaymentMethod"), first.PaymentCode);
        SetText(table, QStringLiteral("ReceiptDate"), FormatDateTime(QStringLiteral("dd/mm/yyyy"), first.Date));
        WritePaymentDetails(table, first);
    }

    void WriteRows()
    {
        // The same table name is given to BuildInsert in Send.
        m_importTable = m_prepayment ? QStringLiteral("import_receive_money")
                                     : QStringLiteral("import_receive_payments");
        m_table = m_plugin.ImportTable(m_importTable);
        if (m_prepayment)
            WriteMoneyReceived();
        else
            WritePayments();
    }

    // The money received in one row, and its allocation to the prepayments account per item.
    void WriteMoneyReceived()
    {
        TMemData* table = m_table.get();
        table->Append();
        WriteHeader();
        // The header row carries the whole receipt, truncated from the items' total, with the
        // tax-inclusive marker.
        const qint64 header = TruncatedCents(m_receipt.Items.Total());
        FirstField(table, {QStringLiteral("Amount"), QStringLiteral("ExTaxAmount")})->SetAsFloat(Amount(header));
        if (TField* inc = table->FindField(QStringLiteral("IncTaxAmount")))
            inc->SetAsFloat(Amount(header));
        SetText(table, QStringLiteral("Inclusive"), QStringLiteral("X"));
        table->Post();
        const qint64 allocation = AccountNumberValue(m_plugin.PrepaymentsGLCode);
        // One allocation row per item, e.g. 110.00 inclusive, 100.00 net and 10.00 tax at 10
        // percent.
        for (int i = 0; i < m_receipt.Items.Count(); ++i) {
            table->Append();
            table->FieldByName(QStringLiteral("AllocationAccount"))->SetAsInteger(allocation);
            SetText(table, m_tax + QStringLiteral("Code"), m_plugin.PrepaymentsTaxCode);
            if (TField* inc = table->FindField(QStringLiteral("IncTaxAmount")))
                inc->SetAsFloat(Amount(m_received.at(i)));
            FirstField(table, {QStringLiteral("Amount"), QStringLiteral("ExTaxAmount")})
                ->SetAsFloat(Amount(m_net.at(i)));
            if (TField* taxAmount = FirstField(
                    table, {QStringLiteral("GSTAmount"), QStringLiteral("TaxAmount"), QStringLiteral("VatAmount")}))
                taxAmount->SetAsFloat(Amount(m_received.at(i) - m_net.at(i)));
            SetText(table, QStringLiteral("AllocationMemo"), m_receipt.Items[i]->Notes);
            table->Post();
        }
    }

    void WritePayments()
    {
        TMemData* table = m_table.get();
        for (int i = 0; i < m_receipt.Items.Count(); ++i) {
            table->Append();
            // The header goes on the first row only; each row then applies one item's rounded
            // cents to its invoice.
            if (i == 0)
                WriteHeader();
            SetText(table, QStringLiteral("InvoiceNumber"),
                    m_plugin.FormatInvoiceNumber(m_receipt.Items[i]->InvoiceID));
            table->FieldByName(QStringLiteral("AmountApplied"))->SetAsFloat(Amount(m_received.at(i)));
            table->Post();
        }
    }

    // The newest payment before this one, when MYOB numbers it.
    void FindLastPayment()
    {
        // Only an unnumbered customer payment needs it; the others are found again by their
        // number.
        if (m_prepayment || !m_number.isEmpty())
            return;
        const std::unique_ptr<TDataSet> last = m_plugin.OpenView(
            QStringLiteral("select max(customerpaymentid) as maxid from customerpayments"), QString(), QString());
        // 0 when MYOB holds no payments, so any payment of this customer counts as newer.
        m_lastPaymentID = last->IsEmpty() ? 0 : last->FieldByName(QStringLiteral("maxid"))->AsLargeInt();
    }

    // The credit sale and the rows in one transaction.
    bool Send()
    {
        TMyobTransaction document(m_plugin);
        // The credit sale goes into the same transaction, ahead of the money it is paid by.
        if (m_prepayment)
            m_plugin.SendSale(m_credit, document);
        // Money received MYOB already holds is not sent again: only the credit sale was missing.
        for (m_table->First(); !m_moneyHeld && !m_table->Eof();) {
            const QString statement = m_plugin.BuildInsert(m_table.get(), m_importTable, 1,
                                                           m_plugin.InsertExclusions());
            m_plugin.Debug(
                Format(QStringLiteral("Importing %s [%s]"), {m_receipt.DisplayName(), m_receipt.AsString()}));
            document.Execute(statement);
        }
        // A failed commit may still have kept part of a prepayment, so it is reported before
        // failing.
        if (!document.Commit()) {
            ReportHalfKept();
            return false;
        }
        if (m_moneyHeld) {
            m_plugin.Debug(QStringLiteral("- Money received %1 was in MYOB already: only its credit sale was written")
                               .arg(m_number));
            m_plugin.SetPostedNote(
                QStringLiteral("its money received %1 was found in MYOB, written by an earlier post").arg(m_number));
        } else if (m_prepayment && m_credit.FoundWritten) {
            m_plugin.SetPostedNote(QStringLiteral("its credit sale %1 was found in MYOB, written by an earlier post")
                                       .arg(m_credit.Number));
        }
        return true;
    }

    // Each record of a commit stands alone: MYOB may have kept one half of a prepayment.
    void ReportHalfKept()
    {
        if (!m_prepayment)
            return;
        // Both halves kept or neither needs no more than the commit's error; one without the other
        // is named, and CheckNumber on the next post then finds the money and writes only what is
        // missing.
        const bool saleKept = HeldSaleExists(m_plugin, m_credit.Number);
        const bool moneyKept = HeldReceipt(m_plugin, m_number, true).has_value();
        if (saleKept != moneyKept)
            m_plugin.Errors().Add(-906,
                                  saleKept
                                      ? QStringLiteral("MYOB holds the credit sale %1 of this prepayment without its "
                                                       "money received; the next post writes only the money received")
                                            .arg(m_credit.Number)
                                      : QStringLiteral("MYOB holds the money received %1 of this prepayment without "
                                                       "its credit sale; the next post writes only the credit sale")
                                            .arg(m_number));
    }

    // The key: the receipt's number, or the one MYOB gave the payment; a prepayment keeps its
    // credit sale's number for its link.
    bool Confirm()
    {
        // A prepayment keeps its own number as the key, and the credit sale's confirmed number
        // goes into the link.
        QString key = m_number;
        if (m_prepayment) {
            QString creditNumber;
            if (!m_plugin.ConfirmSale(m_credit, creditNumber))
                return false;
            m_plugin.m_creditSale = TAcctMYOB::TCreditSaleLink{
                key, creditNumber, Format(QStringLiteral("%.2f"), {Amount(m_credit.TotalCents)})};
        } else if (m_number.isEmpty() && !FindNumberGiven(key)) {
            return false;
        }
        m_keyData = key;
        m_version = Format(QStringLiteral("%.2f"), {Amount(m_total)});
        return true;
    }

    // MYOB numbered the payment: this customer's newer payment of this total is the one.
    bool FindNumberGiven(QString& key)
    {
        // Only this customer's payments newer than the one FindLastPayment saw are taken, and of
        // those only ones whose total rounds to this receipt's cents.
        const std::unique_ptr<TDataSet> rows = m_plugin.OpenView(
            QStringLiteral("customerpayments"),
            Format(QStringLiteral("(cardrecordid=%d) and (customerpaymentid>%d)"), {m_cardRecordID, m_lastPaymentID}),
            QStringLiteral("customerpaymentid"));
        QStringList found;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (RoundedCents(dataset_rows::Number(rows->FieldByName(QStringLiteral("TotalCustomerPayment"))))
                == m_total)
                found << Text(rows.get(), QStringLiteral("CustomerPaymentNumber")).trimmed();
        // Exactly one match is needed: none, or two payments of the same total written meanwhile,
        // leave the key unknown and fail with -1, though the receipt was written.
        if (found.size() != 1) {
            m_plugin.Errors().Add(
                -1,
                Format(QStringLiteral("Receipt written, but MYOB's number for it was not found again "
                                      "(%d payments of this customer with a total of %.2f) - please check !"),
                       {int(found.size()), Amount(m_total)}));
            return false;
        }
        key = found.first();
        return true;
    }

    TAcctMYOB& m_plugin;
    TReceipt& m_receipt;
    // The caller's key and version, written only on success.
    QString& m_keyData;
    QString& m_version;
    const QString m_tax;
    QString m_number;
    bool m_prepayment = false;
    bool m_cardKnown = false;
    // Holds a card only while m_cardKnown is true.
    qint64 m_cardRecordID = 0;
    double m_rate = 0; // the prepayments' tax rate
    std::unique_ptr<TDataSet> m_customer;
    // Parallel to the receipt's items, index for index; m_total sums m_received.
    QList<qint64> m_received, m_net; // per item, in cents
    qint64 m_total = 0;
    TPreparedSale m_credit;
    // Set by CheckNumber when MYOB holds this very receipt.
    bool m_moneyHeld = false;
    QString m_importTable;
    std::unique_ptr<TMemData> m_table;
    // The highest payment ID before this post, for FindNumberGiven.
    qint64 m_lastPaymentID = 0;
};

bool TAcctMYOB::NewReceipt(TReceipt& receipt, QString& keyData, QString& version)
{
    // The writer holds references to the receipt and to the caller's key and version, so it lives
    // only for this call.
    TReceiptWriter writer(*this, receipt, keyData, version);
    return writer.Run();
}
