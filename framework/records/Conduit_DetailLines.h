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
    virtual QString ToXML(const QString& name) const;
    // DefaultCode is taken when the text holds no valid transaction code.
    virtual void FromXML(const QString& xml, TTransactionCode defaultCode);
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

    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml, TTransactionCode defaultCode) override;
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

    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml, TTransactionCode defaultCode) override;
};

// Integer elements of the line records: 0, not -1, when missing or not a 32-bit number.
int ReadInt32OrZero(const TXmlElement& root, const QString& name);

// The labour and material elements, shared by the detail lines and the job card's line records,
// which hold the same fields.
template <class L>
void WriteLabourElements(TXmlElement& r, const L& l)
{
    XmlForm::WriteDateTime(r, QStringLiteral("DATE"), l.Date);
    XmlForm::WriteString(r, QStringLiteral("EMPLOYEEID"), l.EmployeeID);
    XmlForm::WriteDateTime(r, QStringLiteral("STARTTIME"), l.StartTime);
    XmlForm::WriteDateTime(r, QStringLiteral("FINISHTIME"), l.FinishTime);
    XmlForm::WriteInteger(r, QStringLiteral("STARTODOMETER"), l.StartOdometer);
    XmlForm::WriteInteger(r, QStringLiteral("FINISHODOMETER"), l.FinishOdometer);
    XmlForm::WriteString(r, QStringLiteral("REFERENCE"), l.Reference);
}

template <class L>
void ReadLabourElements(const TXmlElement& r, L& l)
{
    l.Date = XmlForm::ReadDateTime(r, QStringLiteral("DATE"));
    l.EmployeeID = XmlForm::ReadString(r, QStringLiteral("EMPLOYEEID"));
    l.StartTime = XmlForm::ReadDateTime(r, QStringLiteral("STARTTIME"));
    l.FinishTime = XmlForm::ReadDateTime(r, QStringLiteral("FINISHTIME"));
    l.StartOdometer = ReadInt32OrZero(r, QStringLiteral("STARTODOMETER"));
    l.FinishOdometer = ReadInt32OrZero(r, QStringLiteral("FINISHODOMETER"));
    l.Reference = XmlForm::ReadString(r, QStringLiteral("REFERENCE"));
}

// Serial is the line's serial-number field (element SERIAL), named differently in the two kinds.
template <class L>
void WriteMaterialElements(TXmlElement& r, const L& l, const QString& serial)
{
    XmlForm::WriteDateTime(r, QStringLiteral("DATE"), l.Date);
    XmlForm::WriteString(r, QStringLiteral("EMPLOYEEID"), l.EmployeeID);
    XmlForm::WriteString(r, QStringLiteral("LOCATION"), l.Location);
    XmlForm::WriteString(r, QStringLiteral("UOM"), l.UOM);
    XmlForm::WriteString(r, QStringLiteral("SERIAL"), serial);
    XmlForm::WriteString(r, QStringLiteral("REFERENCE"), l.Reference);
}

template <class L>
void ReadMaterialElements(const TXmlElement& r, L& l, QString& serial)
{
    l.Date = XmlForm::ReadDateTime(r, QStringLiteral("DATE"));
    l.EmployeeID = XmlForm::ReadString(r, QStringLiteral("EMPLOYEEID"));
    l.Location = XmlForm::ReadString(r, QStringLiteral("LOCATION"));
    l.UOM = XmlForm::ReadString(r, QStringLiteral("UOM"));
    serial = XmlForm::ReadString(r, QStringLiteral("SERIAL"));
    l.Reference = XmlForm::ReadString(r, QStringLiteral("REFERENCE"));
}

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

    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml, TTransactionCode defaultCode) override;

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
};

class TAppointmentLine : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString DocumentID;
    QString ID;
    QString UserID;
    QString Title;
    QString Details;
    TDateTime Start = 0;    // written as a day count, not as date text
    TDateTime Finish = 0;

    // From another appointment line only.
    void Assign(const TBaseClass* source) override;
    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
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

// Lists of priced lines and their kinds. ReadEntries appends one line per child of that name.
template <class T>
class TPricedLineList : public TItemList<T> {
public:
    void ReadEntries(const TXmlElement& root, const QString& name, TTransactionCode defaultCode)
    {
        for (TXmlElement* e : XmlForm::Entries(root, name))
            this->Add()->FromXML(e->SaveToString(), defaultCode);
    }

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

// Lists of the other line types.
template <class T>
class TPlainLineList : public TItemList<T> {
public:
    void ReadEntries(const TXmlElement& root, const QString& name)
    {
        for (TXmlElement* e : XmlForm::Entries(root, name))
            this->Add()->FromXML(e->SaveToString());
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

class TTaskLines : public TPlainLineList<TTaskLine> {
    TW_CLASS(TBaseClassInfo)
};

class TAppointmentLines : public TPlainLineList<TAppointmentLine> {
    TW_CLASS(TBaseClassInfo)
};

class TLinkedDocuments : public TItemList<TLinkedDocument> {
    TW_CLASS(TBaseClassInfo)
};
