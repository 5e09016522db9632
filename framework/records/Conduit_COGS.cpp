#include "Conduit_COGS.h"
#include "Filter_COGS.h"

TW_DEFINE_ITEM_CLASS(TCOGS, TConduitItem, QStringLiteral("Cost of Goods Sold"))
TW_DEFINE_CONDUIT_CLASS(TCOGSConduit, TConduit, TCOGS, true, true)
TW_REGISTER_CONDUIT(TCOGSConduit, 2800)

using namespace XmlForm;

TCOGS::TCOGS(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TCOGS::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return JobCardID + QStringLiteral(" : ") + Description;
}

QString TCOGS::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteInteger(r, QStringLiteral("SEQUENCEID"), SequenceID);
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteString(r, QStringLiteral("CATEGORY"), CategoryCode);
    WriteString(r, QStringLiteral("INVENTORYACCOUNT"), InventoryAccountCode);
    WriteString(r, QStringLiteral("COGSACCOUNT"), COGSAccountCode);
    WriteFloat(r, QStringLiteral("AMOUNT"), Amount);
    WriteString(r, QStringLiteral("LOCATION"), Location);
    return doc.SaveToString();
}

void TCOGS::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    SequenceID = int(ReadInteger(r, QStringLiteral("SEQUENCEID")));
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    CategoryCode = ReadString(r, QStringLiteral("CATEGORY"));
    InventoryAccountCode = ReadString(r, QStringLiteral("INVENTORYACCOUNT"));
    COGSAccountCode = ReadString(r, QStringLiteral("COGSACCOUNT"));
    Amount = ReadFloat(r, QStringLiteral("AMOUNT"));
    if (r.Find(QStringLiteral("LOCATION")))
        Location = ReadString(r, QStringLiteral("LOCATION"));
}

TFilterBase* TCOGSConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterCOGS(owner);
}

bool TCOGSConduit::AcceptItem(TConduitItem* item)
{
    const auto* entry = dynamic_cast<const TCOGS*>(item);
    return entry && InRange(entry->Date);
}
