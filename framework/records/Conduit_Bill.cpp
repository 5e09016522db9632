#include "Conduit_Bill.h"
#include "Format.h"

TW_DEFINE_ITEM_CLASS(TBill, TConduitItem, QStringLiteral("Supplier Invoices"))
TW_DEFINE_CONDUIT_CLASS(TBillConduit, TConduit, TBill, true, true)
TW_REGISTER_CONDUIT(TBillConduit, 2600)

using namespace XmlForm;

TBill::TBill(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account)
{
}

QString TBill::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString supplier = Supplier.OrgName.trimmed();
    if (supplier.isEmpty())
        supplier = Supplier.CardID;
    QString text = Format(QStringLiteral(" Invoice %s from %s"), {BillID, supplier});
    if (!PurchaseID.trimmed().isEmpty())
        text += Format(QStringLiteral(" (PO %s)"), {PurchaseID});
    return text;
}

QString TBill::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("BILLID"), BillID);
    WriteString(r, QStringLiteral("PURCHASEID"), PurchaseID);
    WriteObject(r, QStringLiteral("SUPPLIER"), Supplier);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteDateTime(r, QStringLiteral("DUEDATE"), DueDate);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteString(r, QStringLiteral("MEMO"), Memo);
    WriteFloat(r, QStringLiteral("EXTOTAL"), ExTotal);
    WriteFloat(r, QStringLiteral("INCTOTAL"), IncTotal);
    WriteFloat(r, QStringLiteral("TAXTOTAL"), TaxTotal);
    Lines.WriteEntries(r, QStringLiteral("LINE"));
    return doc.SaveToString();
}

void TBill::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    BillID = ReadString(r, QStringLiteral("BILLID"));
    PurchaseID = ReadString(r, QStringLiteral("PURCHASEID"));
    Supplier.FromXML(ChildXml(r, QStringLiteral("SUPPLIER")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    DueDate = ReadDateTime(r, QStringLiteral("DUEDATE"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    Memo = ReadString(r, QStringLiteral("MEMO"));
    for (int i = 0; i < r.Count(); ++i) {
        const TXmlElement* child = r.Item(i);
        const QString tag = child->Name().trimmed().toUpper();
        if (tag == QStringLiteral("LINE"))
            Lines.Add()->FromXML(child->SaveToString(), tcPurchaseMaterial);
        else if (tag == QStringLiteral("EXTOTAL"))
            ExTotal = TextToFloat(child->Value());
        else if (tag == QStringLiteral("INCTOTAL"))
            IncTotal = TextToFloat(child->Value());
        else if (tag == QStringLiteral("TAXTOTAL"))
            TaxTotal = TextToFloat(child->Value());
    }
}
