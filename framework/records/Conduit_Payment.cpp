/*
 * Maps supplier payments and their paid bills to and from XML and scripts through two field
 * tables, each built once on first use, and sums and describes a payment for display. ReadXml lets
 * the base class read first and then the payment table, whose Items entry brings in LINE children
 * as TPaymentItem records; after that it fills a missing payment date from the new items.
 * GetAsString joins each bill's trimmed and zero-stripped number with its order number. The
 * conduit accepts a payment only by its Date, checked against the date range it inherits.
 */
#include "Conduit_Payment.h"
#include "Filter_Payment.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TPayment, TConduitItem, QStringLiteral("Payment"))
TW_DEFINE_CONDUIT_CLASS(TPaymentConduit, TConduit, TPayment, true, true)
TW_REGISTER_CONDUIT(TPaymentConduit, 2350)
TW_DEFINE_BASE_CLASS(TPaymentItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TPaymentItems, TBaseClass)

// ---- TPaymentItem ----------------------------------------------------------------------------------

namespace {

// The LINE children that a payment's Items list reads and writes take their element names from
// this table.
const TRecordFields<TPaymentItem>& PaymentItemFields()
{
    using I = TPaymentItem;
    static const TRecordFields<I> fields{
        //           script        element       place  member
        Field::Date("Date", "DATE", 1, &I::Date),
        Field::Text("InvoiceID", "INVOICEID", 2, &I::InvoiceID),
        Field::Text("InvoiceKey", "INVOICEKEY", 3, &I::InvoiceKey),
        Field::Text("OrderID", "ORDERID", 4, &I::OrderID),
        Field::Float("Amount", "AMOUNT", 5, &I::Amount),
    };
    return fields;
}

// Supplier is a nested object field and Items is a list field, each named with the script type
// that scripts see.
const TRecordFields<TPayment>& PaymentFields()
{
    using P = TPayment;
    static const TRecordFields<P> fields{
        //            script           element     place  member
        Field::Text("PaymentNumber", "BATCHID", 1, &P::PaymentNumber),
        Field::Object("Supplier", "SUPPLIER", 2, &P::Supplier, "TSupplier"),
        Field::Date("Date", "DATE", 3, &P::Date),
        Field::List("Items", "LINE", 4, &P::Items, "TPaymentItems"),
    };
    return fields;
}

} // namespace

TW_DEFINE_PART_XML(TPaymentItem, PaymentItemFields)

double TPaymentItems::Total() const
{
    // Added in list order starting from 0, so an empty list totals 0.
    double sum = 0;
    for (const auto& item : m_items)
        sum += item->Amount;
    return sum;
}

// ---- TPayment --------------------------------------------------------------------------------------

TPayment::TPayment(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account)
{
}

namespace {
// Trimmed, and leading zeros dropped while two characters remain: "0012" is "12", "000" is "0".
QString BillNumber(const QString& value)
{
    // Needing two characters left keeps the last digit: "0" stays "0", and an empty or blank value
    // stays empty.
    QString text = value.trimmed();
    int zeros = 0;
    while (text.size() - zeros >= 2 && text[zeros] == QLatin1Char('0'))
        ++zeros;
    return text.mid(zeros);
}

QString BillAndOrder(const TPaymentItem& item)
{
    // InvoiceID " 0045" with OrderID "007" gives "45 (Order 7)"; an empty OrderID still gives the
    // brackets, as "45 (Order )".
    return BillNumber(item.InvoiceID) + QStringLiteral(" (Order ") + BillNumber(item.OrderID) + QLatin1Char(')');
}
} // namespace

QString TPayment::GetAsString() const
{
    if (Action() == caRead || Items.Count() == 0)
        return QString();
    QString text = QStringLiteral("Supplier Payment");
    // One bill takes the singular "Bill"; with more, only the later bills get a leading ", ".
    if (Items.Count() == 1)
        return text + QStringLiteral(" for Bill ") + BillAndOrder(*Items[0]);
    text += QStringLiteral(" for Bills ") + BillAndOrder(*Items[0]);
    for (int i = 1; i < Items.Count(); ++i)
        text += QStringLiteral(", ") + BillAndOrder(*Items[i]);
    return text;
}

TDateTime TPayment::GetDisplayDate() const
{
    // The zero matches GetAsString, which also shows nothing for a payment without items.
    return Items.Count() > 0 ? Date : 0;
}

void TPayment::WriteXml(TXmlElement& root) const
{
    TConduitItem::WriteXml(root);
    PaymentFields().Write(*this, root);
}

void TPayment::ReadXml(const TXmlElement& root)
{
    TConduitItem::ReadXml(root);
    // The count before reading marks where the appended items start, so only items new to this
    // read are scanned. The loop stops once Date is nonzero, so a DATE read from the text is kept.
    // Example: no DATE, and new items dated 0, 45000 and 45010 give a Date of 45000.
    const int known = Items.Count();
    PaymentFields().Read(*this, root);
    for (int i = known; i < Items.Count() && Date == 0; ++i)
        if (Items[i]->Date > 0)
            Date = Items[i]->Date;
}

void TPayment::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    PaymentFields().Publish(script);
    // Item properties are published next to the payment's because scripts reach the items through
    // the Items list and its Add function.
    PaymentItemFields().Publish(script);
    AddItemList<TPaymentItems>(script, QStringLiteral("function Add:TPaymentItem"));
    Supplier.AddCardScriptFunctions(script);
}

TFilterBase* TPaymentConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterPayment(owner);
}

bool TPaymentConduit::AcceptItem(TConduitItem* item)
{
    // Any item that is not a TPayment is rejected before its date is checked.
    const auto* payment = dynamic_cast<const TPayment*>(item);
    return payment && InRange(payment->Date);
}
