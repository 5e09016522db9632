#pragma once
// The lines that records carry: priced lines and their labour, material and equipment kinds, task
// lines, appointment lines and linked documents, each with the list class its owner keeps them in.
// An owner nests every line as a repeated element ("LINE" ...) of its own XML form.
#include "RecordParts.h"
#include <QByteArray>

// A priced line.
class TDetailLine : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TDetailLine() = default;

    int Sequence = 0;
    TTransactionCode TransactionCode = tcSalesLabour;
    QString CategoryCode;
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
    QString JobCardID;
    QString StageID;
    QString VariationID;
    QString CustomerID;
    QString TypeID;
    QString AreaID;
    bool IsHeaderRow = false;

    // From any line kind through the XML form; the shared elements are copied, the others read
    // as missing. Other sources are ignored.
    void Assign(const TBaseClass* source) override;
    // The line's XML text under a root named Name, and the reverse; DefaultCode is taken when the
    // text holds no valid transaction code.
    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml, TTransactionCode defaultCode);
    // The line's elements added to Root, after those of the parent kind, and the reverse.
    virtual void WriteXml(TXmlElement& root) const;
    virtual void ReadXml(const TXmlElement& root, TTransactionCode defaultCode);
};

class TLabourLine : public TDetailLine {
    TW_CLASS(TBaseClassInfo)
public:
    TDateTime Date = 0;
    QString EmployeeID;
    TDateTime StartTime = 0;
    TDateTime FinishTime = 0;
    int StartOdometer = 0;
    int FinishOdometer = 0;
    QString Reference;

    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root, TTransactionCode defaultCode) override;
};

class TMaterialLine : public TDetailLine {
    TW_CLASS(TBaseClassInfo)
public:
    TDateTime Date = 0;
    QString EmployeeID;
    QString Location;
    QString UOM;
    QString Serial;
    QString Reference;

    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root, TTransactionCode defaultCode) override;
};

// Meter readings of a piece of equipment, numbered from 0: the equipment line's and the job card's.
class TEquipmentCounters {
public:
    // 0 outside the counters.
    int Get(int index) const;
    // Nothing for a negative index; the counters grow with zeros up to Index.
    void Set(int index, int value);
    int Count() const { return int(m_values.size()); }
    // COUNTERS with one COUNTER_nnn child per reading; nothing when there are none.
    void WriteXml(TXmlElement& root) const;
    // Indexes above MaxIndex are ignored with a debug line naming Owner, so a foreign text cannot
    // make the list grow to a huge index.
    void ReadXml(const TXmlElement& root, const QString& owner);

    static constexpr int MaxIndex = XmlForm::MaxListIndex;

private:
    std::vector<int> m_values;
};

class TEquipmentLine : public TDetailLine {
    TW_CLASS(TBaseClassInfo)
public:
    // Counter indexes above this in an XML text are ignored.
    static constexpr int MaxCounterIndex = TEquipmentCounters::MaxIndex;

    QString AssetNo;
    QString SerialNo;
    QString Model;
    QString FaultCode;
    QString RepairCode;

    int GetCounter(int index) const { return m_counters.Get(index); }
    void SetCounter(int index, int value) { m_counters.Set(index, value); }
    int CounterCount() const { return m_counters.Count(); }

    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root, TTransactionCode defaultCode) override;

private:
    TEquipmentCounters m_counters;
};

class TTaskLine : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString JobCardID;
    QString TaskID;
    QString UserID;
    QString Description;
    // Not in the XML form: reading a line keeps them.
    double PartsCost = 0;
    double PartsSell = 0;
    double LabourCost = 0;
    double LabourSell = 0;

    // From another task line only.
    void Assign(const TBaseClass* source) override;
    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TAppointmentLine : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString DocumentID;
    QString ID;
    QString UserID;
    QString Title;
    QString Details;
    TDateTime Start = 0; // written as a day count, not as date text
    TDateTime Finish = 0;

    // From another appointment line only.
    void Assign(const TBaseClass* source) override;
    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

// A document linked to a record; it has no XML form.
class TLinkedDocument : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString Title;
    QString FileName;
    QByteArray& Contents() { return m_contents; }
    const QByteArray& Contents() const { return m_contents; }

private:
    QByteArray m_contents;
};

// Lists of priced lines and their kinds (entries read take a transaction code to fall back on).
template <class T>
class TPricedLineList : public TItemList<T> {
protected:
    // Sums added up on every read, in list order.
    double SumTaxAmount() const
    {
        double sum = 0;
        for (const auto& line : this->m_items)
            sum += line->TaxAmount;
        return sum;
    }
    double SumTotal() const
    {
        double sum = 0;
        for (const auto& line : this->m_items)
            sum += line->Total;
        return sum;
    }
};

class TDetailLines : public TPricedLineList<TDetailLine> {
    TW_CLASS(TBaseClassInfo)
public:
    double TaxAmount() const { return SumTaxAmount(); }
    double Total() const { return SumTotal(); }
    // A new line at Index (0 to Count); EListError otherwise.
    TDetailLine* Insert(int index) { return InsertAt(index); }
};

class TLabourLines : public TPricedLineList<TLabourLine> {
    TW_CLASS(TBaseClassInfo)
};

class TMaterialLines : public TPricedLineList<TMaterialLine> {
    TW_CLASS(TBaseClassInfo)
public:
    double TaxAmount() const { return SumTaxAmount(); }
    double Total() const { return SumTotal(); }
};

class TEquipmentLines : public TPricedLineList<TEquipmentLine> {
    TW_CLASS(TBaseClassInfo)
};

class TTaskLines : public TItemList<TTaskLine> {
    TW_CLASS(TBaseClassInfo)
};

class TAppointmentLines : public TItemList<TAppointmentLine> {
    TW_CLASS(TBaseClassInfo)
};

class TLinkedDocuments : public TItemList<TLinkedDocument> {
    TW_CLASS(TBaseClassInfo)
};

// The script classes of the lines and their lists, for the framework's library.
void AddLineScriptClasses(TScript* script);
