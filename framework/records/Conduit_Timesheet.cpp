#include "Conduit_Timesheet.h"
#include "Filter_Timesheet.h"
#include "Format.h"
#include <cmath>

TW_DEFINE_ITEM_CLASS(TTimesheet, TConduitItem, QStringLiteral("Timesheet"))
TW_DEFINE_CONDUIT_CLASS(TTimesheetConduit, TConduit, TTimesheet, true, false)
TW_REGISTER_CONDUIT(TTimesheetConduit, 2900)

using namespace XmlForm;

TTimesheet::TTimesheet(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Employee(nullptr, account)
{
}

QString TTimesheet::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = Employee.EmployeeID.trimmed();
    const QString job = JobCardID.trimmed();
    if (!job.isEmpty())
        text = (text + QStringLiteral(" (") + JobCardID + QLatin1Char(')')).trimmed();
    // Hundredths cut toward zero: 0.004 hours count as none.
    const bool noHours = std::trunc(Hours * 100) == 0;
    if (!(noHours && LabourCode.trimmed().isEmpty()))
        text = (text + Format(QStringLiteral(" %.2f x %s"), {Hours, LabourCode})).trimmed();
    return text;
}

QString TTimesheet::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteInteger(r, QStringLiteral("SEQUENCEID"), SequenceID);
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    WriteObject(r, QStringLiteral("EMPLOYEE"), Employee);
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteString(r, QStringLiteral("LABOURCODE"), LabourCode);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteFloat(r, QStringLiteral("HOURS"), Hours);
    WriteFloat(r, QStringLiteral("COST"), Cost);
    WriteString(r, QStringLiteral("CATEGORY"), CategoryCode);
    WriteString(r, QStringLiteral("PAYROLLACCOUNT"), PayrollAccountCode);
    WriteString(r, QStringLiteral("LABOURACCOUNT"), LabourAccountCode);
    return doc.SaveToString();
}

void TTimesheet::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    SequenceID = int(ReadInteger(r, QStringLiteral("SEQUENCEID")));
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    Employee.FromXML(ChildXml(r, QStringLiteral("EMPLOYEE")));
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    LabourCode = ReadString(r, QStringLiteral("LABOURCODE"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    Hours = ReadFloat(r, QStringLiteral("HOURS"));
    Cost = ReadFloat(r, QStringLiteral("COST"));
    CategoryCode = ReadString(r, QStringLiteral("CATEGORY"));
    PayrollAccountCode = ReadString(r, QStringLiteral("PAYROLLACCOUNT"));
    LabourAccountCode = ReadString(r, QStringLiteral("LABOURACCOUNT"));
}

TFilterBase* TTimesheetConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterTimesheet(owner);
}

bool TTimesheetConduit::AcceptItem(TConduitItem* item)
{
    const auto* entry = dynamic_cast<const TTimesheet*>(item);
    return entry && InRange(entry->Date);
}
