/*
 * Gives the job card, its task and its three kinds of line record their text, XML and script
 * forms, and filters job cards by employee in the conduit. Most records take XML reading and
 * writing and script publishing from static field tables built on first use. The job card
 * publishes its customer, account, site and employee by hand, and the equipment line adds meter
 * counters on top of the shared line fields. Line records move to and from detail lines through
 * their XML form, so their element names must match.
 */
#include "Conduit_JobCard.h"
#include "Filter_JobCard.h"
#include "Format.h"
#include "LineFields.h"
#include "RecordLog.h"

// TJobCard adds nothing to TCustomJobCard. Labour, material and equipment lines all extend
// TJobCardLine, so they share its fields and its detail-line copying.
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

// ---- TCustomJobCard --------------------------------------------------------------------------------

TCustomJobCard::TCustomJobCard(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Account(nullptr, account), Site(nullptr, account),
      Employee(nullptr, account)
{
}

QString TCustomJobCard::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // The customer name falls back from the organisation to the primary contact (trimmed), then to
    // the untrimmed card ID, with no placeholder. So an empty card and an empty job name give an
    // empty text.
    QString name = Customer.OrgName.trimmed();
    if (name.isEmpty())
        name = Customer.PrimaryContact.Name.GetFull().trimmed();
    if (name.isEmpty())
        name = Customer.CardID;
    const QString job = JobName.trimmed();
    // Trace: ID "J12", no organisation, contact "Ann Lee" and job "Pump" give "J12 : Ann Lee -
    // Pump". A blank ID drops the "J12 : " part, and a non-blank ID is written untrimmed.
    if (!job.isEmpty())
        name = name.isEmpty() ? job : name + QStringLiteral(" - ") + job;
    if (!JobCardID.trimmed().isEmpty())
        return Format(QStringLiteral("%s : %s"), {JobCardID, name});
    return name;
}

namespace {
const TRecordFields<TCustomJobCard>& JobCardFields()
{
    using J = TCustomJobCard;
    // The list order differs from the place numbers: text fields take 1 to 12, the two text lists
    // 13 and 14, dates and amounts 15 to 34, cards 35 to 38 and line lists 39 to 43. Documents
    // gets no element or place, which keeps it out of the XML form.
    static const TRecordFields<J> fields{
        //             script                element              place  member
        Field::Text("JobCardID", "JOBCARDID", 1, &J::JobCardID),
        Field::Text("OrderNumber", "ORDERNUMBER", 2, &J::OrderNumber),
        Field::Text("JobType", "JOBTYPE", 3, &J::JobType),
        Field::Text("ServiceCode", "SERVICECODE", 4, &J::ServiceCode),
        Field::Text("DepartmentCode", "DEPARTMENTCODE", 5, &J::DepartmentCode),
        Field::Text("StatusCode", "STATUSCODE", 6, &J::StatusCode),
        Field::Text("Reference", "REFERENCE", 7, &J::Reference),
        Field::Text("FaultCode", "FAULTCODE", 8, &J::FaultCode),
        Field::Text("RepairCode", "REPAIRCODE", 9, &J::RepairCode),
        Field::Text("PriorityCode", "PRIORITYCODE", 10, &J::PriorityCode),
        Field::Text("CustomerReference", "CUSTOMERREFERENCE", 11, &J::CustomerReference),
        Field::Text("JobName", "JOBNAME", 12, &J::JobName),
        Field::Date("Date", "DATE", 15, &J::Date),
        Field::Date("JobDate", "JOBDATE", 16, &J::JobDate),
        Field::Date("StartTime1", "STARTTIME1", 17, &J::StartTime1),
        Field::Date("StartTime2", "STARTTIME2", 18, &J::StartTime2),
        Field::Date("CompletedDate", "COMPLETEDDATE", 19, &J::CompletedDate),
        Field::Float("PartsCost", "PARTSCOST", 20, &J::PartsCost),
        Field::Float("PartsTotal", "PARTSTOTAL", 21, &J::PartsTotal),
        Field::Float("LabourCost", "LABOURCOST", 22, &J::LabourCost),
        Field::Float("LabourTotal", "LABOURTOTAL", 23, &J::LabourTotal),
        Field::Float("QuotedPartsCost", "QPARTSCOST", 24, &J::QuotedPartsCost),
        Field::Float("QuotedPartsTotal", "QPARTSTOTAL", 25, &J::QuotedPartsTotal),
        Field::Float("QuotedLabourCost", "QLABOURCOST", 26, &J::QuotedLabourCost),
        Field::Float("QuotedLabourTotal", "QLABOURTOTAL", 27, &J::QuotedLabourTotal),
        Field::Float("EstimatedHours", "ESTHOURS", 28, &J::EstimatedHours),
        Field::Float("DeliveryFee", "DELIVERYFEE", 29, &J::DeliveryFee),
        Field::Float("Servicefee", "SERVICEFEE", 30, &J::Servicefee),
        Field::Text("TaxCode", "TAXCODE", 31, &J::TaxCode),
        Field::Float("TaxRate", "TAXRATE", 32, &J::TaxRate),
        Field::Float("TaxAmount", "TAXAMOUNT", 33, &J::TaxAmount),
        Field::Float("JobTotal", "JOBTOTAL", 34, &J::JobTotal),
        Field::Lines("ServiceRequested", "SERVICEREQUESTED", 13, &J::ServiceRequested),
        Field::Lines("WorkPerformed", "WORKPERFORMED", 14, &J::WorkPerformed),
        Field::Object("Customer", "CUSTOMER", 35, &J::Customer, "TCustomer"),
        Field::Object("Account", "ACCOUNT", 36, &J::Account, "TCustomer"),
        Field::Object("Site", "SITE", 37, &J::Site, "TCustomer"),
        Field::Object("Employee", "EMPLOYEE", 38, &J::Employee, "TEmployee"),
        Field::List("Labour", "LABOUR", 41, &J::Labour, "TLabourLines", tcSalesLabour),
        Field::List("Parts", "PART", 39, &J::Parts, "TMaterialLines", tcSalesMaterial),
        Field::List("QuotedParts", "QPART", 40, &J::QuotedParts, "TMaterialLines", tcSalesMaterial),
        Field::List("Equipment", "EQUIPMENT", 42, &J::Equipment, "TEquipmentLines", tcSalesAsset),
        Field::List("Tasks", "TASK", 43, &J::Tasks, "TTaskLines"),
        Field::Owned("Documents", &J::Documents, "TLinkedDocuments"),
    };
    return fields;
}

const TRecordFields<TJobCardLine>& JobCardLineFields()
{
    using L = TJobCardLine;
    // Several element names differ from the script names, such as STAGEID and VARIATIONID. They
    // must stay equal to the detail lines' element names, because CopyToLine and CopyFromLine copy
    // only through the XML form.
    static const TRecordFields<L> fields{
        //            script          element        place  member
        Field::Int32("Sequence", "SEQUENCE", 1, &L::Sequence),
        Field::Text("JobCardID", "JOBCARDID", 2, &L::JobCardID),
        Field::Int32("Stage", "STAGEID", 3, &L::Stage),
        Field::Int32("Variation", "VARIATIONID", 4, &L::Variation),
        Field::Text("ID", "ID", 5, &L::ID),
        Field::Text("Description", "DESCRIPTION", 6, &L::Description),
        Field::Float("QtyUsed", "QTYUSED", 7, &L::QtyUsed),
        Field::Float("QtyBilled", "QTYBILLED", 8, &L::QtyBilled),
        Field::Float("Cost", "COST", 9, &L::Cost),
        Field::Float("Price", "PRICE", 10, &L::Price),
        Field::Text("TaxCode", "TAXCODE", 11, &L::TaxCode),
        Field::Float("TaxRate", "TAXRATE", 12, &L::TaxRate),
        Field::Float("TaxAmount", "TAXAMOUNT", 13, &L::TaxAmount),
        Field::Float("Total", "TOTAL", 14, &L::Total),
        Field::Text("AccountCode", "ACCOUNTCODE", 15, &L::AccountCode),
        Field::Text("TypeID", "TYPEID", 16, &L::TypeID),
        Field::Text("AreaID", "AREAID", 17, &L::AreaID),
    };
    return fields;
}

const TRecordFields<TJobCardLabour>& JobCardLabourFields()
{
    // Labour lines take the shared labour field list, built once on the first call.
    static const TRecordFields<TJobCardLabour> fields = LabourFieldList<TJobCardLabour>();
    return fields;
}

const TRecordFields<TJobCardMaterial>& JobCardMaterialFields()
{
    // Material lines take the shared material field list, with the serial number added under the
    // script name SerialNumber.
    static const TRecordFields<TJobCardMaterial> fields = MaterialFieldList<TJobCardMaterial>(
        "SerialNumber", &TJobCardMaterial::SerialNumber);
    return fields;
}

const TRecordFields<TJobCardEquipment>& JobCardEquipmentFields()
{
    using E = TJobCardEquipment;
    // The last three entries have no element and place 0, so they are published to scripts but
    // kept out of the XML form.
    static const TRecordFields<E> fields{
        //          script          element       place  member
        Field::Text("FaultCode", "FAULTCODE", 1, &E::FaultCode),
        Field::Text("RepairCode", "REPAIRCODE", 2, &E::RepairCode),
        Field::Text("AssetNo", "ASSETNO", 3, &E::AssetNo),
        Field::Text("SerialNo", "SERIALNO", 4, &E::SerialNo),
        Field::Text("Model", "MODEL", 5, &E::Model),
        Field::Date("DateChecked", nullptr, 0, &E::DateChecked),
        Field::Text("Details", nullptr, 0, &E::Details),
        Field::Text("Comments", nullptr, 0, &E::Comments),
    };
    return fields;
}
} // namespace

// Only the XML form comes from the macro. Script publishing is written out below so the card
// members can add their own functions.
TW_DEFINE_FIELD_XML(TCustomJobCard, TConduitItem, JobCardFields)

void TCustomJobCard::AddScriptFunctions(TScript* script)
{
    // Base functions come first, then the field table, then the three customer cards' card
    // functions and the employee record's full script functions.
    TConduitItem::AddScriptFunctions(script);
    JobCardFields().Publish(script);
    Customer.AddCardScriptFunctions(script);
    Account.AddCardScriptFunctions(script);
    Site.AddCardScriptFunctions(script);
    Employee.AddScriptFunctions(script);
}

// ---- TJobCardTask ----------------------------------------------------------------------------------

void TJobCardTask::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    // Tasks have no field table and no XML form, so their fields are published one by one here.
    auto p = Publish<TJobCardTask>(script);
    p.Str("JobCardID", &TJobCardTask::JobCardID);
    p.Str("TaskID", &TJobCardTask::TaskID);
    p.Str("Description", &TJobCardTask::Description);
    p.Dbl("PartsCost", &TJobCardTask::PartsCost);
    p.Dbl("PartsSell", &TJobCardTask::PartsSell);
    p.Dbl("LabourCost", &TJobCardTask::LabourCost);
    p.Dbl("LabourSell", &TJobCardTask::LabourSell);
}

QString TJobCardTask::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // For example "J12-3 : Replace seal". An empty field still leaves its separator.
    return Format(QStringLiteral("%s-%s : %s"), {JobCardID, TaskID, Description});
}

// ---- TJobCardLine ----------------------------------------------------------------------------------

QString TJobCardLine::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // QtyUsed is shown with two decimals: 1.5 and "Hose" give "1.50 x Hose".
    return Format(QStringLiteral("%.2f x %s"), {QtyUsed, Description});
}

TW_DEFINE_FIELD_XML(TJobCardLine, TConduitItem, JobCardLineFields)
TW_DEFINE_FIELD_SCRIPT(TJobCardLine, TConduitItem, JobCardLineFields)

void TJobCardLine::CopyToLine(TDetailLine* line) const
{
    // A null line is ignored. Otherwise this record is written as XML under the line's own class
    // name and read into the line with kind tcSalesGeneral.
    if (line)
        line->FromXML(ToXML(line->ClassName()), tcSalesGeneral);
}

void TJobCardLine::CopyFromLine(const TDetailLine* line)
{
    // Reads the line's XML form into this record. A null line leaves the record unchanged.
    if (line)
        FromXML(line->ToXML(line->ClassName()));
}

// ---- TJobCardLabour, TJobCardMaterial, TJobCardEquipment ----------------------------------------------

TW_DEFINE_FIELD_XML(TJobCardLabour, TJobCardLine, JobCardLabourFields)
TW_DEFINE_FIELD_SCRIPT(TJobCardLabour, TJobCardLine, JobCardLabourFields)
TW_DEFINE_FIELD_XML(TJobCardMaterial, TJobCardLine, JobCardMaterialFields)
TW_DEFINE_FIELD_SCRIPT(TJobCardMaterial, TJobCardLine, JobCardMaterialFields)

void TJobCardEquipment::WriteXml(TXmlElement& root) const
{
    // Writes base line fields, then equipment fields, then counters; ReadXml reads them in the
    // same order.
    TJobCardLine::WriteXml(root);
    JobCardEquipmentFields().Write(*this, root);
    m_counters.WriteXml(root);
}

void TJobCardEquipment::ReadXml(const TXmlElement& root)
{
    TJobCardLine::ReadXml(root);
    JobCardEquipmentFields().Read(*this, root);
    // The counter reader gets a label naming this line by its ID, such as job-card equipment "E7".
    m_counters.ReadXml(root, QStringLiteral("job-card equipment \"%1\"").arg(ID));
}

void TJobCardEquipment::AddScriptFunctions(TScript* script)
{
    TJobCardLine::AddScriptFunctions(script);
    JobCardEquipmentFields().Publish(script);
    // Counters is published outside the field table, as a property indexed by integer and holding
    // integers, because the readings live in m_counters.
    AddProperty(script, QStringLiteral("TJobCardEquipment"), false, ScriptType::Integer, ScriptType::Integer,
                QStringLiteral("Counters"));
}

QVariant TJobCardEquipment::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                       QVariantList& params)
{
    // Counter methods are tried only when the call targets this very object, compared through its
    // TBaseClass pointer so the void pointers match. The method name is trimmed and upper-cased,
    // and indexes are capped at TEquipmentLine::MaxCounterIndex. Any other call, or a name
    // ScriptCounters does not handle, goes on to the base class.
    if (instance == static_cast<void*>(static_cast<TBaseClass*>(this))) {
        QVariant result;
        if (ScriptCounters(this, methodName.trimmed().toUpper(), params, result, TEquipmentLine::MaxCounterIndex))
            return result;
    }
    return TJobCardLine::CallMethod(instance, classType, methodName, params);
}

// ---- TJobCardConduit -------------------------------------------------------------------------------

TFilterBase* TJobCardConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterJobCard(owner);
}

bool TJobCardConduit::AcceptItem(TConduitItem* item)
{
    // "*" lets every item through, job card or not. Any other value rejects items that are not job
    // cards and compares the employee ID exactly, so an empty EmployeeID matches cards whose
    // employee has no ID.
    if (EmployeeID == QStringLiteral("*"))
        return true;
    const auto* jobCard = dynamic_cast<const TCustomJobCard*>(item);
    return jobCard && jobCard->Employee.EmployeeID == EmployeeID;
}
