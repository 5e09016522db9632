#include "Conduit_Card.h"
#include "Format.h"

TW_DEFINE_ITEM_CLASS(TCard, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TCustomer, TCard, QStringLiteral("Customers"))
TW_DEFINE_ITEM_CLASS(TSupplier, TCard, QStringLiteral("Suppliers"))
TW_DEFINE_CONDUIT_CLASS(TCustomerConduit, TConduit, TCustomer, false, false)
TW_DEFINE_CONDUIT_CLASS(TSupplierConduit, TConduit, TSupplier, false, false)
TW_REGISTER_CONDUIT(TCustomerConduit, 1100)
TW_REGISTER_CONDUIT(TSupplierConduit, 1200)

using namespace XmlForm;

TCard::TCard(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Terms(nullptr, account)
{
}

QString TCard::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = OrgName.trimmed();
    if (text.isEmpty())
        text = (PrimaryContact.Name.Last + QStringLiteral(", ") + PrimaryContact.Name.First).trimmed();
    if (text == QStringLiteral(","))
        text.clear();
    return text.isEmpty() ? CardID : text;
}

QString TCard::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("CARDID"), CardID);
    WriteString(r, QStringLiteral("BILLID"), BillID);
    WriteString(r, QStringLiteral("ADDITIONALIDENTIFIER"), AdditionalIdentifier);
    WriteString(r, QStringLiteral("ORGNAME"), OrgName);
    WriteString(r, QStringLiteral("TAXCODE"), TaxCode);
    WriteString(r, QStringLiteral("TERMSCODE"), Terms.CodeID);
    WriteString(r, QStringLiteral("CUSTOMERCODE"), CustomerCode);
    WriteString(r, QStringLiteral("ABN"), ABN);
    WriteFloat(r, QStringLiteral("CREDITLIMIT"), CreditLimit);
    WriteInteger(r, QStringLiteral("STATUS"), Status);
    WriteString(r, QStringLiteral("GENERALNOTES"), LinesToText(GeneralNotes));
    WriteString(r, QStringLiteral("TECHNICALNOTES"), LinesToText(TechnicalNotes));
    WriteObject(r, QStringLiteral("PRIMARYCONTACT"), PrimaryContact);
    OtherContacts.WriteEntries(r, QStringLiteral("OTHERCONTACT"));
    return doc.SaveToString();
}

void TCard::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    CardID = ReadString(r, QStringLiteral("CARDID"));
    BillID = ReadString(r, QStringLiteral("BILLID"));
    AdditionalIdentifier = ReadString(r, QStringLiteral("ADDITIONALIDENTIFIER"));
    OrgName = ReadString(r, QStringLiteral("ORGNAME"));
    TaxCode = ReadString(r, QStringLiteral("TAXCODE"));
    Terms.CodeID = ReadString(r, QStringLiteral("TERMSCODE"));
    CustomerCode = ReadString(r, QStringLiteral("CUSTOMERCODE"));
    ABN = ReadString(r, QStringLiteral("ABN"));
    CreditLimit = ReadFloat(r, QStringLiteral("CREDITLIMIT"));
    Status = int(ReadInteger(r, QStringLiteral("STATUS")));
    GeneralNotes = TextToLines(ReadString(r, QStringLiteral("GENERALNOTES")));
    TechnicalNotes = TextToLines(ReadString(r, QStringLiteral("TECHNICALNOTES")));
    PrimaryContact.FromXML(ChildXml(r, QStringLiteral("PRIMARYCONTACT")));
    OtherContacts.ReadEntries(r, QStringLiteral("OTHERCONTACT"));
}
