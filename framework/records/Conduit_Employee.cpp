#include "Conduit_Employee.h"

TW_DEFINE_ITEM_CLASS(TEmployee, TConduitItem, QStringLiteral("Employees"))
TW_DEFINE_CONDUIT_CLASS(TEmployeeConduit, TConduit, TEmployee, false, false)
TW_REGISTER_CONDUIT(TEmployeeConduit, 1000)

using namespace XmlForm;

QString TEmployee::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    const QString text = (Name.Last.trimmed() + QStringLiteral(", ") + Name.First.trimmed()).trimmed();
    return text == QStringLiteral(",") ? QString() : text;
}

QString TEmployee::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("ID"), EmployeeID);
    WriteObject(r, QStringLiteral("NAME"), Name);
    WriteObject(r, QStringLiteral("ADDRESS"), Address);
    WriteString(r, QStringLiteral("PHONE1"), Phone1);
    WriteString(r, QStringLiteral("PHONE2"), Phone2);
    WriteString(r, QStringLiteral("FAX"), Fax);
    WriteString(r, QStringLiteral("MOBILE"), Mobile);
    WriteString(r, QStringLiteral("EMAIL"), Email);
    WriteString(r, QStringLiteral("TITLE"), Title);
    WriteDateTime(r, QStringLiteral("DATEOFBIRTH"), DateOfBirth);
    WriteString(r, QStringLiteral("CLASSIFICATION"), Classification);
    WriteString(r, QStringLiteral("LABOURTYPE"), LabourType);
    WriteFloat(r, QStringLiteral("HOURLYCOST"), HourlyCost);
    WriteFloat(r, QStringLiteral("OVERHEADCOST"), OverheadCost);
    WriteFloat(r, QStringLiteral("PAYRATE"), PayRate);
    WriteString(r, QStringLiteral("GROUP"), Group);
    return doc.SaveToString();
}

void TEmployee::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    EmployeeID = ReadString(r, QStringLiteral("ID"));
    Name.FromXML(ChildXml(r, QStringLiteral("NAME")));
    Address.FromXML(ChildXml(r, QStringLiteral("ADDRESS")));
    Phone1 = ReadString(r, QStringLiteral("PHONE1"));
    Phone2 = ReadString(r, QStringLiteral("PHONE2"));
    Fax = ReadString(r, QStringLiteral("FAX"));
    Mobile = ReadString(r, QStringLiteral("MOBILE"));
    Email = ReadString(r, QStringLiteral("EMAIL"));
    Title = ReadString(r, QStringLiteral("TITLE"));
    DateOfBirth = ReadDateTime(r, QStringLiteral("DATEOFBIRTH"));
    Classification = ReadString(r, QStringLiteral("CLASSIFICATION"));
    LabourType = ReadString(r, QStringLiteral("LABOURTYPE"));
    HourlyCost = ReadFloat(r, QStringLiteral("HOURLYCOST"));
    OverheadCost = ReadFloat(r, QStringLiteral("OVERHEADCOST"));
    PayRate = ReadFloat(r, QStringLiteral("PAYRATE"));
    Group = ReadString(r, QStringLiteral("GROUP"));
}
