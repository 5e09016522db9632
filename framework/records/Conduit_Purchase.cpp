#include "Conduit_Purchase.h"
#include "Format.h"

TW_DEFINE_ITEM_CLASS(TPurchase, TConduitItem, QStringLiteral("Purchase"))
TW_DEFINE_CONDUIT_CLASS(TPurchaseConduit, TConduit, TPurchase, true, true)
TW_REGISTER_CONDUIT(TPurchaseConduit, 2500)

using namespace XmlForm;

TPurchase::TPurchase(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account), Employee(nullptr, account)
{
}

QString TPurchase::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    const QString id = PurchaseID.trimmed();
    QString text = id.isEmpty() ? QStringLiteral("Purchase Requisition") : QStringLiteral("Purchase Order #") + id;

    const QString orgName = Supplier.OrgName.trimmed();
    const QString cardID = Supplier.CardID.trimmed();
    if (!orgName.isEmpty())
        text += QStringLiteral(" to ") + orgName;
    else if (!cardID.isEmpty())
        text += QStringLiteral(" to [") + cardID + QLatin1Char(']');

    const QString fullName = Employee.Name.GetFull().trimmed();
    const QString employeeID = Employee.EmployeeID.trimmed();
    if (!fullName.isEmpty())
        text += QStringLiteral(" by ") + fullName;
    else if (!employeeID.isEmpty())
        text += QStringLiteral(" by [") + employeeID + QLatin1Char(']');

    const QString job = JobReference.trimmed();
    if (!job.isEmpty())
        text += QStringLiteral(" for Job ") + job;
    return text;
}

double TPurchase::GetDisplayValue() const
{
    return Lines.Total() + Lines.TaxAmount();
}

QString TPurchase::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("PURCHASEID"), PurchaseID);
    WriteString(r, QStringLiteral("JOBREFERENCE"), JobReference);
    WriteString(r, QStringLiteral("REFERENCE"), Reference);
    WriteString(r, QStringLiteral("COMMENT"), Comment);
    WriteObject(r, QStringLiteral("EMPLOYEE"), Employee);
    WriteObject(r, QStringLiteral("SUPPLIER"), Supplier);
    WriteObject(r, QStringLiteral("DELIVERYADDRESS"), DeliveryAddress);
    WriteObject(r, QStringLiteral("BILLINGADDRESS"), BillingAddress);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteDateTime(r, QStringLiteral("DELIVERYDATE"), DeliveryDate);
    WriteString(r, QStringLiteral("DELIVERYMETHOD"), DeliveryMethod);
    WriteString(r, QStringLiteral("INSTRUCTIONS"), LinesToText(Instructions));
    WriteString(r, QStringLiteral("DEPARTMENTCODE"), DepartmentCode);
    Lines.WriteEntries(r, QStringLiteral("LINE"));
    return doc.SaveToString();
}

void TPurchase::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    PurchaseID = ReadString(r, QStringLiteral("PURCHASEID"));
    JobReference = ReadString(r, QStringLiteral("JOBREFERENCE"));
    Reference = ReadString(r, QStringLiteral("REFERENCE"));
    Comment = ReadString(r, QStringLiteral("COMMENT"));
    Employee.FromXML(ChildXml(r, QStringLiteral("EMPLOYEE")));
    Supplier.FromXML(ChildXml(r, QStringLiteral("SUPPLIER")));
    DeliveryAddress.FromXML(ChildXml(r, QStringLiteral("DELIVERYADDRESS")));
    BillingAddress.FromXML(ChildXml(r, QStringLiteral("BILLINGADDRESS")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    DeliveryDate = ReadDateTime(r, QStringLiteral("DELIVERYDATE"));
    DeliveryMethod = ReadString(r, QStringLiteral("DELIVERYMETHOD"));
    Instructions = TextToLines(ReadString(r, QStringLiteral("INSTRUCTIONS")));
    DepartmentCode = ReadString(r, QStringLiteral("DEPARTMENTCODE"));
    Lines.ReadEntries(r, QStringLiteral("LINE"), tcSalesGeneral);
}
