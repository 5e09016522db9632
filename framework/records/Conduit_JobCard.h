#pragma once
// Job cards with their labour, parts, quoted parts, equipment and task lines; the job-card line
// records that travel on their own (labour, material, equipment); tasks; the four conduits.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Employee.h"
#include <QStringList>

class TCustomJobCard : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TCustomJobCard(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString JobCardID;
    QString OrderNumber;
    QString JobType;
    QString ServiceCode;
    QString DepartmentCode;
    QString StatusCode;
    QString Reference;
    QString FaultCode;
    QString RepairCode;
    QString PriorityCode;
    QString CustomerReference;
    QString JobName;
    TDateTime Date = 0;
    TDateTime JobDate = 0;
    TDateTime StartTime1 = 0;
    TDateTime StartTime2 = 0;
    TDateTime CompletedDate = 0;
    double PartsCost = 0;
    double PartsTotal = 0;
    double LabourCost = 0;
    double LabourTotal = 0;
    double QuotedPartsCost = 0;
    double QuotedPartsTotal = 0;
    double QuotedLabourCost = 0;
    double QuotedLabourTotal = 0;
    double EstimatedHours = 0;
    double DeliveryFee = 0;
    double Servicefee = 0;
    QString TaxCode;
    double TaxRate = 0;
    double TaxAmount = 0;
    double JobTotal = 0;
    QStringList ServiceRequested;
    QStringList WorkPerformed;
    // The job's customer, the billing account and the site: no pairs of their own, on the job
    // card's side. (The member Account hides the side's accessor: use TConduitItem::Account().)
    TCustomer Customer;
    TCustomer Account;
    TCustomer Site;
    TEmployee Employee;
    TLabourLines Labour;
    TMaterialLines Parts;
    TMaterialLines QuotedParts;
    TEquipmentLines Equipment;
    TTaskLines Tasks;
    TLinkedDocuments Documents; // not in the XML form

    // Empty while unchanged (caRead); else "<JobCardID> : <customer> - <job name>".
    QString GetAsString() const override;
    double GetDisplayValue() const override { return JobTotal + TaxAmount; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // Lines read are appended to those the record holds.
    void ReadXml(const TXmlElement& root) override;
};

class TJobCard : public TCustomJobCard {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomJobCard::TCustomJobCard;
};

// A task of a job card; it has no XML form.
class TJobCardTask : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;

    QString JobCardID;
    QString TaskID;
    QString Description;
    double PartsCost = 0;
    double PartsSell = 0;
    double LabourCost = 0;
    double LabourSell = 0;

    // Empty while unchanged (caRead); else "<JobCardID>-<TaskID> : <Description>".
    QString GetAsString() const override;
};

// The common part of the job-card line records. Its elements are those of the detail lines, so a
// copy through the XML form carries every field the two share.
class TJobCardLine : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;

    int Sequence = 0;
    QString JobCardID;
    int Stage = 0;
    int Variation = 0;
    QString ID;
    QString Description;
    double QtyUsed = 0;
    double QtyBilled = 0;
    double Cost = 0;
    double Price = 0;
    QString TaxCode;
    double TaxRate = 0;
    double TaxAmount = 0;
    double Total = 0;
    QString AccountCode;
    QString TypeID;
    QString AreaID;

    // Empty while unchanged (caRead); else "<QtyUsed, 2 decimals> x <Description>".
    QString GetAsString() const override;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;

    // Writes this record into a detail line; the line takes tcSalesGeneral.
    virtual void CopyToLine(TDetailLine* line) const;
    // Fills this record from a detail line.
    virtual void CopyFromLine(const TDetailLine* line);
};

class TJobCardLabour : public TJobCardLine {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TJobCardLine::TJobCardLine;
    void AddScriptFunctions(TScript* script) override;

    TDateTime Date = 0;
    QString EmployeeID;
    TDateTime StartTime = 0;
    TDateTime FinishTime = 0;
    int StartOdometer = 0;
    int FinishOdometer = 0;
    QString Reference;

    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};

class TJobCardMaterial : public TJobCardLine {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TJobCardLine::TJobCardLine;
    void AddScriptFunctions(TScript* script) override;

    TDateTime Date = 0;
    QString EmployeeID;
    QString Location;
    QString UOM;
    QString SerialNumber; // element SERIAL
    QString Reference;

    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};

class TJobCardEquipment : public TJobCardLine {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TJobCardLine::TJobCardLine;
    void AddScriptFunctions(TScript* script) override;
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;

    QString FaultCode;
    QString RepairCode;
    QString AssetNo;
    QString SerialNo;
    QString Model;
    // Not in the XML form.
    TDateTime DateChecked = 0;
    QString Details;
    QString Comments;

    // Meter readings from index 0. 0 outside the list.
    int GetCounter(int index) const { return m_counters.Get(index); }
    // Nothing for a negative index; the list grows with zeros up to Index.
    void SetCounter(int index, int value) { m_counters.Set(index, value); }
    int CounterCount() const { return m_counters.Count(); }

    void WriteXml(TXmlElement& root) const override;
    // Counter indexes above TEquipmentLine::MaxCounterIndex are ignored.
    void ReadXml(const TXmlElement& root) override;

private:
    TEquipmentCounters m_counters;
};

class TJobCardConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    // "*": every employee; else the exact employee ID (letter case counts, nothing trimmed).
    QString EmployeeID = QStringLiteral("*");

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    bool AcceptItem(TConduitItem* item) override;
};

class TJobCardEquipmentConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TJobCardLabourConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TJobCardMaterialConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
