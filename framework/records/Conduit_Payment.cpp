#include "Conduit_Payment.h"
#include "Filter_Payment.h"

TW_DEFINE_ITEM_CLASS(TPayment, TConduitItem, QStringLiteral("Payment"))
TW_DEFINE_CONDUIT_CLASS(TPaymentConduit, TConduit, TPayment, true, true)
TW_REGISTER_CONDUIT(TPaymentConduit, 2350)
TW_DEFINE_BASE_CLASS(TPaymentItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TPaymentItems, TBaseClass)

using namespace XmlForm;

// ---- TPaymentItem ----------------------------------------------------------------------------------

QString TPaymentItem::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteString(r, QStringLiteral("INVOICEID"), InvoiceID);
    WriteString(r, QStringLiteral("INVOICEKEY"), InvoiceKey);
    WriteString(r, QStringLiteral("ORDERID"), OrderID);
    WriteFloat(r, QStringLiteral("AMOUNT"), Amount);
    return doc.SaveToString();
}

void TPaymentItem::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    InvoiceID = ReadString(r, QStringLiteral("INVOICEID"));
    OrderID = ReadString(r, QStringLiteral("ORDERID"));
    Amount = ReadFloat(r, QStringLiteral("AMOUNT"));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    InvoiceKey = ReadString(r, QStringLiteral("INVOICEKEY"));
}

double TPaymentItems::Total() const
{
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
    QString text = value.trimmed();
    int zeros = 0;
    while (text.size() - zeros >= 2 && text[zeros] == QLatin1Char('0'))
        ++zeros;
    return text.mid(zeros);
}

QString BillAndOrder(const TPaymentItem& item)
{
    return BillNumber(item.InvoiceID) + QStringLiteral(" (Order ") + BillNumber(item.OrderID)
           + QLatin1Char(')');
}
}  // namespace

QString TPayment::GetAsString() const
{
    if (Action() == caRead || Items.Count() == 0)
        return QString();
    QString text = QStringLiteral("Supplier Payment");
    if (Items.Count() == 1)
        return text + QStringLiteral(" for Bill ") + BillAndOrder(*Items[0]);
    text += QStringLiteral(" for Bills ") + BillAndOrder(*Items[0]);
    for (int i = 1; i < Items.Count(); ++i)
        text += QStringLiteral(", ") + BillAndOrder(*Items[i]);
    return text;
}

TDateTime TPayment::GetDisplayDate() const
{
    return Items.Count() > 0 ? Date : 0;
}

QString TPayment::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("BATCHID"), PaymentNumber);
    WriteObject(r, QStringLiteral("SUPPLIER"), Supplier);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    Items.WriteEntries(r, QStringLiteral("LINE"));
    return doc.SaveToString();
}

void TPayment::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    PaymentNumber = ReadString(r, QStringLiteral("BATCHID"));
    Supplier.FromXML(ChildXml(r, QStringLiteral("SUPPLIER")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    for (TXmlElement* e : Entries(r, QStringLiteral("LINE"))) {
        TPaymentItem* item = Items.Add();
        item->FromXML(e->SaveToString());
        if (Date == 0 && item->Date > 0)
            Date = item->Date;
    }
}

TFilterBase* TPaymentConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterPayment(owner);
}

bool TPaymentConduit::AcceptItem(TConduitItem* item)
{
    const auto* payment = dynamic_cast<const TPayment*>(item);
    return payment && InRange(payment->Date);
}
