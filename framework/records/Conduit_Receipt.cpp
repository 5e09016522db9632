/*
 * Builds the receipt record from two static field tables, one per payment item and one for the
 * receipt. Each table drives both the XML form and script publishing. The receipt's value is the
 * items' summed amounts, and its date is the first item's date. Its text names the first item's
 * payment code and every item's invoice.
 */
#include "Conduit_Receipt.h"
#include "Conduit_Invoice.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_BASE_CLASS(TReceiptItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TReceiptItems, TBaseClass)
TW_DEFINE_ITEM_CLASS(TReceipt, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TReceiptConduit, TConduit, TReceipt, true, true)
TW_REGISTER_CONDUIT(TReceiptConduit, 2300)

// ---- TReceiptItem ----------------------------------------------------------------------------------

namespace {

const TRecordFields<TReceiptItem>& ReceiptItemFields()
{
    using I = TReceiptItem;
    // Shared by the item's XML form and its script publishing; built once on first use.
    static const TRecordFields<I> fields{
        //          script               element              place  member
        Field::Text("InvoiceID", "INVOICEID", 1, &I::InvoiceID),
        Field::Text("PaymentCode", "PAYMENTCODE", 2, &I::PaymentCode),
        Field::Enum("PaymentType", "PAYMENTTYPE", 3, &I::PaymentType, QStringLiteral("TPaymentType"), ptOther + 1),
        Field::Text("CategoryCode", "CATEGORYCODE", 4, &I::CategoryCode),
        Field::Date("Date", "DATE", 5, &I::Date),
        Field::Float("Amount", "AMOUNT", 6, &I::Amount),
        Field::Text("AccountCode", "ACCOUNTCODE", 7, &I::AccountCode),
        Field::Text("BankAccountNumber", "BANKACCOUNTNUMBER", 8, &I::BankAccountNumber),
        Field::Text("BankAccountName", "BANKACCOUNTNAME", 9, &I::BankAccountName),
        Field::Text("BankName", "BANKNAME", 10, &I::BankName),
        Field::Text("BankBranch", "BANKBRANCH", 11, &I::BankBranch),
        Field::Text("ChequeNumber", "CHEQUENUMBER", 12, &I::ChequeNumber),
        Field::Text("Notes", "NOTES", 13, &I::Notes),
        Field::Text("Reference", "REFERENCE", 14, &I::Reference),
        Field::Text("CardHolder", "CARDHOLDER", 15, &I::CardHolder),
        Field::Text("CardNumber", "CARDNUMBER", 16, &I::CardNumber),
        Field::Text("ExpiryDate", "EXPIRYDATE", 17, &I::ExpiryDate),
        Field::Text("Authorisation", "AUTHORISATION", 18, &I::Authorisation),
    };
    return fields;
}

const TRecordFields<TReceipt>& ReceiptFields()
{
    using R = TReceipt;
    static const TRecordFields<R> fields{
        //            script      element     place  member
        Field::Text("BatchID", "BATCHID", 1, &R::BatchID),
        Field::Object("Customer", "CUSTOMER", 2, &R::Customer, "TCustomer"),
        Field::List("Items", "LINE", 3, &R::Items, "TReceiptItems"),
    };
    return fields;
}

} // namespace

TW_DEFINE_PART_XML(TReceiptItem, ReceiptItemFields)

double TReceiptItems::Total() const
{
    // With no items the total is 0.
    double sum = 0;
    for (const auto& item : m_items)
        sum += item->Amount;
    return sum;
}

// ---- TReceipt --------------------------------------------------------------------------------------

TReceipt::TReceipt(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TReceipt::GetAsString() const
{
    // Without items there is no first payment code to show, so the text is empty.
    if (Action() == caRead || Items.Count() == 0)
        return QString();
    // Only the first item's payment code is used, even when later items carry other codes.
    QString text = Format(QStringLiteral("%s Payment"), {Items[0]->PaymentCode});
    // Example: one item with code "CHQ" gives "CHQ Payment for Invoice " plus its
    // InvoiceNumberText.
    if (Items.Count() == 1)
        return text + Format(QStringLiteral(" for Invoice %s"), {InvoiceNumberText(Items[0]->InvoiceID)});
    // With several items the plural form is used, and the rest follow comma-separated in list
    // order, e.g. "... for Invoices A, B, C".
    text += Format(QStringLiteral(" for Invoices %s"), {InvoiceNumberText(Items[0]->InvoiceID)});
    for (int i = 1; i < Items.Count(); ++i)
        text += Format(QStringLiteral(", %s"), {InvoiceNumberText(Items[i]->InvoiceID)});
    return text;
}

TDateTime TReceipt::GetDisplayDate() const
{
    // Later items' dates are never consulted.
    return Items.Count() > 0 ? Items[0]->Date : 0;
}

TW_DEFINE_FIELD_XML(TReceipt, TConduitItem, ReceiptFields)

void TReceipt::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    ReceiptFields().Publish(script);
    ReceiptItemFields().Publish(script);
    AddItemList<TReceiptItems>(script, QStringLiteral("function Add:TReceiptItem"));
    Customer.AddCardScriptFunctions(script);
}
