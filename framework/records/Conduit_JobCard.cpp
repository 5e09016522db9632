#include "Conduit_JobCard.h"
#include "Filter_JobCard.h"
#include "Format.h"
#include "RecordLog.h"

TW_DEFINE_ITEM_CLASS(TCustomJobCard, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TJobCard, TCustomJobCard, QString())
TW_DEFINE_ITEM_CLASS(TJobCardTask, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TJobCardLine, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TJobCardLabour, TJobCardLine, QString())
TW_DEFINE_ITEM_CLASS(TJobCardMaterial, TJobCardLine, QString())
TW_DEFINE_ITEM_CLASS(TJobCardEquipment, TJobCardLine, QString())
TW_DEFINE_CONDUIT_CLASS(TJobCardConduit, TConduit, TJobCard, true, true)
TW_DEFINE_CONDUIT_CLASS(TJobCardEquipmentConduit, TConduit, TJobCardEquipment, false, false)
TW_DEFINE_CONDUIT_CLASS(TJobCardLabourConduit, TConduit, TJobCardLabour, false, false)
TW_DEFINE_CONDUIT_CLASS(TJobCardMaterialConduit, TConduit, TJobCardMaterial, false, false)
TW_REGISTER_CONDUIT(TJobCardConduit, 2100)
TW_REGISTER_CONDUIT(TJobCardEquipmentConduit, 2110)
TW_REGISTER_CONDUIT(TJobCardLabourConduit, 2120)
TW_REGISTER_CONDUIT(TJobCardMaterialConduit, 2130)

using namespace XmlForm;


// ---- TCustomJobCard --------------------------------------------------------------------------------

TCustomJobCard::TCustomJobCard(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Account(nullptr, account),
      Site(nullptr, account), Employee(nullptr, account)
{
}

QString TCustomJobCard::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString name = Customer.OrgName.trimmed();
    if (name.isEmpty())
        name = Customer.PrimaryContact.Name.GetFull().trimmed();
    if (name.isEmpty())
        name = Customer.CardID;
    const QString job = JobName.trimmed();
    if (!job.isEmpty())
        name = name.isEmpty() ? job : name + QStringLiteral(" - ") + job;
    if (!JobCardID.trimmed().isEmpty())
        return Format(QStringLiteral("%s : %s"), {JobCardID, name});
    return name;
}

QString TCustomJobCard::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteString(r, QStringLiteral("ORDERNUMBER"), OrderNumber);
    WriteString(r, QStringLiteral("JOBTYPE"), JobType);
    WriteString(r, QStringLiteral("SERVICECODE"), ServiceCode);
    WriteString(r, QStringLiteral("DEPARTMENTCODE"), DepartmentCode);
    WriteString(r, QStringLiteral("STATUSCODE"), StatusCode);
    WriteString(r, QStringLiteral("REFERENCE"), Reference);
    WriteString(r, QStringLiteral("FAULTCODE"), FaultCode);
    WriteString(r, QStringLiteral("REPAIRCODE"), RepairCode);
    WriteString(r, QStringLiteral("PRIORITYCODE"), PriorityCode);
    WriteString(r, QStringLiteral("CUSTOMERREFERENCE"), CustomerReference);
    WriteString(r, QStringLiteral("JOBNAME"), JobName);
    WriteString(r, QStringLiteral("SERVICEREQUESTED"), LinesToText(ServiceRequested));
    WriteString(r, QStringLiteral("WORKPERFORMED"), LinesToText(WorkPerformed));
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteDateTime(r, QStringLiteral("JOBDATE"), JobDate);
    WriteDateTime(r, QStringLiteral("STARTTIME1"), StartTime1);
    WriteDateTime(r, QStringLiteral("STARTTIME2"), StartTime2);
    WriteDateTime(r, QStringLiteral("COMPLETEDDATE"), CompletedDate);
    WriteFloat(r, QStringLiteral("PARTSCOST"), PartsCost);
    WriteFloat(r, QStringLiteral("PARTSTOTAL"), PartsTotal);
    WriteFloat(r, QStringLiteral("LABOURCOST"), LabourCost);
    WriteFloat(r, QStringLiteral("LABOURTOTAL"), LabourTotal);
    WriteFloat(r, QStringLiteral("QPARTSCOST"), QuotedPartsCost);
    WriteFloat(r, QStringLiteral("QPARTSTOTAL"), QuotedPartsTotal);
    WriteFloat(r, QStringLiteral("QLABOURCOST"), QuotedLabourCost);
    WriteFloat(r, QStringLiteral("QLABOURTOTAL"), QuotedLabourTotal);
    WriteFloat(r, QStringLiteral("ESTHOURS"), EstimatedHours);
    WriteFloat(r, QStringLiteral("DELIVERYFEE"), DeliveryFee);
    WriteFloat(r, QStringLiteral("SERVICEFEE"), Servicefee);
    WriteString(r, QStringLiteral("TAXCODE"), TaxCode);
    WriteFloat(r, QStringLiteral("TAXRATE"), TaxRate);
    WriteFloat(r, QStringLiteral("TAXAMOUNT"), TaxAmount);
    WriteFloat(r, QStringLiteral("JOBTOTAL"), JobTotal);
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    WriteObject(r, QStringLiteral("ACCOUNT"), Account);
    WriteObject(r, QStringLiteral("SITE"), Site);
    WriteObject(r, QStringLiteral("EMPLOYEE"), Employee);
    Parts.WriteEntries(r, QStringLiteral("PART"));
    QuotedParts.WriteEntries(r, QStringLiteral("QPART"));
    Labour.WriteEntries(r, QStringLiteral("LABOUR"));
    Equipment.WriteEntries(r, QStringLiteral("EQUIPMENT"));
    Tasks.WriteEntries(r, QStringLiteral("TASK"));
    return doc.SaveToString();
}

void TCustomJobCard::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    OrderNumber = ReadString(r, QStringLiteral("ORDERNUMBER"));
    JobType = ReadString(r, QStringLiteral("JOBTYPE"));
    ServiceCode = ReadString(r, QStringLiteral("SERVICECODE"));
    DepartmentCode = ReadString(r, QStringLiteral("DEPARTMENTCODE"));
    StatusCode = ReadString(r, QStringLiteral("STATUSCODE"));
    Reference = ReadString(r, QStringLiteral("REFERENCE"));
    FaultCode = ReadString(r, QStringLiteral("FAULTCODE"));
    RepairCode = ReadString(r, QStringLiteral("REPAIRCODE"));
    PriorityCode = ReadString(r, QStringLiteral("PRIORITYCODE"));
    CustomerReference = ReadString(r, QStringLiteral("CUSTOMERREFERENCE"));
    JobName = ReadString(r, QStringLiteral("JOBNAME"));
    ServiceRequested = TextToLines(ReadString(r, QStringLiteral("SERVICEREQUESTED")));
    WorkPerformed = TextToLines(ReadString(r, QStringLiteral("WORKPERFORMED")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    JobDate = ReadDateTime(r, QStringLiteral("JOBDATE"));
    StartTime1 = ReadDateTime(r, QStringLiteral("STARTTIME1"));
    StartTime2 = ReadDateTime(r, QStringLiteral("STARTTIME2"));
    CompletedDate = ReadDateTime(r, QStringLiteral("COMPLETEDDATE"));
    PartsCost = ReadFloat(r, QStringLiteral("PARTSCOST"));
    PartsTotal = ReadFloat(r, QStringLiteral("PARTSTOTAL"));
    LabourCost = ReadFloat(r, QStringLiteral("LABOURCOST"));
    LabourTotal = ReadFloat(r, QStringLiteral("LABOURTOTAL"));
    QuotedPartsCost = ReadFloat(r, QStringLiteral("QPARTSCOST"));
    QuotedPartsTotal = ReadFloat(r, QStringLiteral("QPARTSTOTAL"));
    QuotedLabourCost = ReadFloat(r, QStringLiteral("QLABOURCOST"));
    QuotedLabourTotal = ReadFloat(r, QStringLiteral("QLABOURTOTAL"));
    EstimatedHours = ReadFloat(r, QStringLiteral("ESTHOURS"));
    DeliveryFee = ReadFloat(r, QStringLiteral("DELIVERYFEE"));
    Servicefee = ReadFloat(r, QStringLiteral("SERVICEFEE"));
    TaxCode = ReadString(r, QStringLiteral("TAXCODE"));
    TaxRate = ReadFloat(r, QStringLiteral("TAXRATE"));
    TaxAmount = ReadFloat(r, QStringLiteral("TAXAMOUNT"));
    JobTotal = ReadFloat(r, QStringLiteral("JOBTOTAL"));
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    Account.FromXML(ChildXml(r, QStringLiteral("ACCOUNT")));
    Site.FromXML(ChildXml(r, QStringLiteral("SITE")));
    Employee.FromXML(ChildXml(r, QStringLiteral("EMPLOYEE")));
    for (int i = 0; i < r.Count(); ++i) {
        const TXmlElement* child = r.Item(i);
        const QString tag = child->Name().trimmed().toUpper();
        if (tag == QStringLiteral("PART"))
            Parts.Add()->FromXML(child->SaveToString(), tcSalesMaterial);
        else if (tag == QStringLiteral("QPART"))
            QuotedParts.Add()->FromXML(child->SaveToString(), tcSalesMaterial);
        else if (tag == QStringLiteral("LABOUR"))
            Labour.Add()->FromXML(child->SaveToString(), tcSalesLabour);
        else if (tag == QStringLiteral("EQUIPMENT"))
            Equipment.Add()->FromXML(child->SaveToString(), tcSalesAsset);
        else if (tag == QStringLiteral("TASK"))
            Tasks.Add()->FromXML(child->SaveToString());
    }
}

// ---- TJobCardTask ----------------------------------------------------------------------------------

QString TJobCardTask::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return Format(QStringLiteral("%s-%s : %s"), {JobCardID, TaskID, Description});
}

// ---- TJobCardLine ----------------------------------------------------------------------------------

QString TJobCardLine::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return Format(QStringLiteral("%.2f x %s"), {QtyUsed, Description});
}

QString TJobCardLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteInteger(r, QStringLiteral("SEQUENCE"), Sequence);
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteInteger(r, QStringLiteral("STAGEID"), Stage);
    WriteInteger(r, QStringLiteral("VARIATIONID"), Variation);
    WriteString(r, QStringLiteral("ID"), ID);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteFloat(r, QStringLiteral("QTYUSED"), QtyUsed);
    WriteFloat(r, QStringLiteral("QTYBILLED"), QtyBilled);
    WriteFloat(r, QStringLiteral("COST"), Cost);
    WriteFloat(r, QStringLiteral("PRICE"), Price);
    WriteString(r, QStringLiteral("TAXCODE"), TaxCode);
    WriteFloat(r, QStringLiteral("TAXRATE"), TaxRate);
    WriteFloat(r, QStringLiteral("TAXAMOUNT"), TaxAmount);
    WriteFloat(r, QStringLiteral("TOTAL"), Total);
    WriteString(r, QStringLiteral("ACCOUNTCODE"), AccountCode);
    WriteString(r, QStringLiteral("TYPEID"), TypeID);
    WriteString(r, QStringLiteral("AREAID"), AreaID);
    return doc.SaveToString();
}

void TJobCardLine::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Sequence = ReadInt32OrZero(r, QStringLiteral("SEQUENCE"));
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    Stage = ReadInt32OrZero(r, QStringLiteral("STAGEID"));
    Variation = ReadInt32OrZero(r, QStringLiteral("VARIATIONID"));
    ID = ReadString(r, QStringLiteral("ID"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    QtyUsed = ReadFloat(r, QStringLiteral("QTYUSED"));
    QtyBilled = ReadFloat(r, QStringLiteral("QTYBILLED"));
    Cost = ReadFloat(r, QStringLiteral("COST"));
    Price = ReadFloat(r, QStringLiteral("PRICE"));
    TaxCode = ReadString(r, QStringLiteral("TAXCODE"));
    TaxRate = ReadFloat(r, QStringLiteral("TAXRATE"));
    TaxAmount = ReadFloat(r, QStringLiteral("TAXAMOUNT"));
    Total = ReadFloat(r, QStringLiteral("TOTAL"));
    AccountCode = ReadString(r, QStringLiteral("ACCOUNTCODE"));
    TypeID = ReadString(r, QStringLiteral("TYPEID"));
    AreaID = ReadString(r, QStringLiteral("AREAID"));
}

void TJobCardLine::CopyToLine(TDetailLine* line) const
{
    if (line)
        line->FromXML(ToXML(line->ClassName()), tcSalesGeneral);
}

void TJobCardLine::CopyFromLine(const TDetailLine* line)
{
    if (line)
        FromXML(line->ToXML(line->ClassName()));
}

// ---- TJobCardLabour --------------------------------------------------------------------------------

QString TJobCardLabour::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TJobCardLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteLabourElements(r, *this);
    return doc.SaveToString();
}

void TJobCardLabour::FromXML(const QString& xml)
{
    TJobCardLine::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    ReadLabourElements(r, *this);
}

// ---- TJobCardMaterial ------------------------------------------------------------------------------

QString TJobCardMaterial::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TJobCardLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteMaterialElements(r, *this, SerialNumber);
    return doc.SaveToString();
}

void TJobCardMaterial::FromXML(const QString& xml)
{
    TJobCardLine::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    ReadMaterialElements(r, *this, SerialNumber);
}

// ---- TJobCardEquipment -----------------------------------------------------------------------------

QString TJobCardEquipment::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TJobCardLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("FAULTCODE"), FaultCode);
    WriteString(r, QStringLiteral("REPAIRCODE"), RepairCode);
    WriteString(r, QStringLiteral("ASSETNO"), AssetNo);
    WriteString(r, QStringLiteral("SERIALNO"), SerialNo);
    WriteString(r, QStringLiteral("MODEL"), Model);
    m_counters.WriteXml(r);
    return doc.SaveToString();
}

void TJobCardEquipment::FromXML(const QString& xml)
{
    TJobCardLine::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    FaultCode = ReadString(r, QStringLiteral("FAULTCODE"));
    RepairCode = ReadString(r, QStringLiteral("REPAIRCODE"));
    AssetNo = ReadString(r, QStringLiteral("ASSETNO"));
    SerialNo = ReadString(r, QStringLiteral("SERIALNO"));
    Model = ReadString(r, QStringLiteral("MODEL"));
    m_counters.ReadXml(r, QStringLiteral("job-card equipment \"%1\"").arg(ID));
}

// ---- TJobCardConduit -------------------------------------------------------------------------------

TFilterBase* TJobCardConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterJobCard(owner);
}

bool TJobCardConduit::AcceptItem(TConduitItem* item)
{
    if (EmployeeID == QStringLiteral("*"))
        return true;
    const auto* jobCard = dynamic_cast<const TCustomJobCard*>(item);
    return jobCard && jobCard->Employee.EmployeeID == EmployeeID;
}
