#include "Conduit_DetailLines.h"
#include "Format.h"
#include "RecordLog.h"

TW_DEFINE_BASE_CLASS(TDetailLine, TBaseClass)
TW_DEFINE_BASE_CLASS(TLabourLine, TDetailLine)
TW_DEFINE_BASE_CLASS(TMaterialLine, TDetailLine)
TW_DEFINE_BASE_CLASS(TEquipmentLine, TDetailLine)
TW_DEFINE_BASE_CLASS(TTaskLine, TBaseClass)
TW_DEFINE_BASE_CLASS(TAppointmentLine, TBaseClass)
TW_DEFINE_BASE_CLASS(TLinkedDocument, TBaseClass)
TW_DEFINE_BASE_CLASS(TDetailLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TLabourLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaterialLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TEquipmentLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TTaskLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TAppointmentLines, TBaseClass)
TW_DEFINE_BASE_CLASS(TLinkedDocuments, TBaseClass)

using namespace XmlForm;

int ReadInt32OrZero(const TXmlElement& root, const QString& name)
{
    return StrToIntDef(ReadString(root, name), 0);
}


// ---- TDetailLine -----------------------------------------------------------------------------------

void TDetailLine::Assign(const TBaseClass* source)
{
    const auto* line = dynamic_cast<const TDetailLine*>(source);
    if (!line || line == this)
        return;
    FromXML(line->ToXML(line->ClassName()), line->TransactionCode);
}

QString TDetailLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteInteger(r, QStringLiteral("SEQUENCE"), Sequence);
    WriteEnum(r, QStringLiteral("TRANSACTIONCODE"), TransactionCode);
    WriteString(r, QStringLiteral("CATEGORYCODE"), CategoryCode);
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
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteString(r, QStringLiteral("STAGEID"), StageID);
    WriteString(r, QStringLiteral("VARIATIONID"), VariationID);
    WriteString(r, QStringLiteral("CUSTOMERID"), CustomerID);
    WriteString(r, QStringLiteral("TYPEID"), TypeID);
    WriteString(r, QStringLiteral("AREAID"), AreaID);
    WriteBool(r, QStringLiteral("HEADER"), IsHeaderRow);
    return doc.SaveToString();
}

void TDetailLine::FromXML(const QString& xml, TTransactionCode defaultCode)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Sequence = int(ReadInteger(r, QStringLiteral("SEQUENCE")));
    const qint64 code = ReadInteger(r, QStringLiteral("TRANSACTIONCODE"));
    TransactionCode = code >= 0 && code < TransactionCodeCount ? TTransactionCode(code) : defaultCode;
    CategoryCode = ReadString(r, QStringLiteral("CATEGORYCODE"));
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
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    StageID = ReadString(r, QStringLiteral("STAGEID"));
    VariationID = ReadString(r, QStringLiteral("VARIATIONID"));
    CustomerID = ReadString(r, QStringLiteral("CUSTOMERID"));
    TypeID = ReadString(r, QStringLiteral("TYPEID"));
    AreaID = ReadString(r, QStringLiteral("AREAID"));
    IsHeaderRow = ReadBool(r, QStringLiteral("HEADER"));
}

// ---- TLabourLine -----------------------------------------------------------------------------------

QString TLabourLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TDetailLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteLabourElements(r, *this);
    return doc.SaveToString();
}

void TLabourLine::FromXML(const QString& xml, TTransactionCode defaultCode)
{
    TDetailLine::FromXML(xml, defaultCode);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    ReadLabourElements(r, *this);
}

// ---- TMaterialLine ---------------------------------------------------------------------------------

QString TMaterialLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TDetailLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteMaterialElements(r, *this, Serial);
    return doc.SaveToString();
}

void TMaterialLine::FromXML(const QString& xml, TTransactionCode defaultCode)
{
    TDetailLine::FromXML(xml, defaultCode);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    ReadMaterialElements(r, *this, Serial);
}

// ---- TEquipmentLine --------------------------------------------------------------------------------

int TEquipmentCounters::Get(int index) const
{
    return index >= 0 && index < Count() ? m_values[size_t(index)] : 0;
}

void TEquipmentCounters::Set(int index, int value)
{
    if (index < 0)
        return;
    if (index >= Count())
        m_values.resize(size_t(index) + 1, 0);
    m_values[size_t(index)] = value;
}

void TEquipmentCounters::WriteXml(TXmlElement& root) const
{
    if (m_values.empty())
        return;
    TXmlElement* counters = root.ItemNamed(QStringLiteral("COUNTERS"));
    for (int i = 0; i < Count(); ++i)
        counters->Add(QStringLiteral("COUNTER_") + ZeroPadded(i, 3), QString::number(m_values[size_t(i)]));
}

void TEquipmentCounters::ReadXml(const TXmlElement& root, const QString& owner)
{
    const TXmlElement* counters = root.Find(QStringLiteral("COUNTERS"));
    if (!counters)
        return;
    static const QString prefix = QStringLiteral("COUNTER_");
    for (int i = 0; i < counters->Count(); ++i) {
        const TXmlElement* child = counters->Item(i);
        QString indexText = child->Name();
        const int at = indexText.indexOf(prefix, 0, Qt::CaseInsensitive);
        if (at >= 0)
            indexText.remove(at, prefix.size());
        qint64 index = 0;
        if (!TryStrToInt64(indexText, index))
            index = 0;
        if (index > MaxIndex) {
            RecordDebug(QStringLiteral("Counter %1 of %2 ignored: index above %3")
                            .arg(child->Name(), owner)
                            .arg(MaxIndex));
            continue;
        }
        Set(int(index), StrToIntDef(child->Value(), 0));
    }
}

QString TEquipmentLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TDetailLine::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("FAULTCODE"), FaultCode);
    WriteString(r, QStringLiteral("REPAIRCODE"), RepairCode);
    WriteString(r, QStringLiteral("ASSETNO"), AssetNo);
    WriteString(r, QStringLiteral("SERIALNO"), SerialNo);
    WriteString(r, QStringLiteral("MODEL"), Model);
    m_counters.WriteXml(r);
    return doc.SaveToString();
}

void TEquipmentLine::FromXML(const QString& xml, TTransactionCode defaultCode)
{
    TDetailLine::FromXML(xml, defaultCode);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    FaultCode = ReadString(r, QStringLiteral("FAULTCODE"));
    RepairCode = ReadString(r, QStringLiteral("REPAIRCODE"));
    AssetNo = ReadString(r, QStringLiteral("ASSETNO"));
    SerialNo = ReadString(r, QStringLiteral("SERIALNO"));
    Model = ReadString(r, QStringLiteral("MODEL"));
    m_counters.ReadXml(r, QStringLiteral("equipment line \"%1\"").arg(ID));
}

// ---- TTaskLine -------------------------------------------------------------------------------------

void TTaskLine::Assign(const TBaseClass* source)
{
    const auto* line = dynamic_cast<const TTaskLine*>(source);
    if (!line || line == this || line->ClassType() != ClassType())
        return;
    FromXML(line->ToXML(line->ClassName()));
}

QString TTaskLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteString(r, QStringLiteral("TASKID"), TaskID);
    WriteString(r, QStringLiteral("USERID"), UserID);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    return doc.SaveToString();
}

void TTaskLine::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    TaskID = ReadString(r, QStringLiteral("TASKID"));
    UserID = ReadString(r, QStringLiteral("USERID"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
}

// ---- TAppointmentLine ------------------------------------------------------------------------------

void TAppointmentLine::Assign(const TBaseClass* source)
{
    const auto* line = dynamic_cast<const TAppointmentLine*>(source);
    if (!line || line == this || line->ClassType() != ClassType())
        return;
    FromXML(line->ToXML(line->ClassName()));
}

QString TAppointmentLine::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("DOCUMENTID"), DocumentID);
    WriteString(r, QStringLiteral("ID"), ID);
    WriteString(r, QStringLiteral("USERID"), UserID);
    WriteString(r, QStringLiteral("TITLE"), Title);
    WriteString(r, QStringLiteral("DETAILS"), Details);
    WriteFloat(r, QStringLiteral("START"), Start);
    WriteFloat(r, QStringLiteral("FINISH"), Finish);
    return doc.SaveToString();
}

void TAppointmentLine::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    DocumentID = ReadString(r, QStringLiteral("DOCUMENTID"));
    ID = ReadString(r, QStringLiteral("ID"));
    UserID = ReadString(r, QStringLiteral("USERID"));
    Title = ReadString(r, QStringLiteral("TITLE"));
    Details = ReadString(r, QStringLiteral("DETAILS"));
    Start = ReadFloat(r, QStringLiteral("START"));
    Finish = ReadFloat(r, QStringLiteral("FINISH"));
}
