/*
 * Implements the XML forms, copying and script view of the record lines. Each line kind maps its
 * members through a static field table. A derived priced line writes and reads the TDetailLine
 * table first and then its own, so one element holds both sets. Assign copies by writing the
 * source to XML and reading it back, which lets a TDetailLine take the shared fields from any
 * kind. Equipment lines add meter counters stored as COUNTERS with COUNTER_nnn children, and the
 * indexes read back are capped. AddLineScriptClasses publishes the transaction code enum, the
 * field tables, linked documents and each list class.
 */
#include "Conduit_DetailLines.h"
#include "Format.h"
#include "LineFields.h"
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

// ---- TDetailLine -----------------------------------------------------------------------------------

void TDetailLine::Assign(const TBaseClass* source)
{
    // The dynamic_cast accepts every TDetailLine kind as a source; a self-assignment is ignored.
    const auto* line = dynamic_cast<const TDetailLine*>(source);
    if (!line || line == this)
        return;
    // The source's own code is the fallback, so it carries over even when ReadXml rejects the
    // written value as out of range.
    FromXML(line->ToXML(line->ClassName()), line->TransactionCode);
}

namespace {

const TRecordFields<TDetailLine>& DetailLineFields()
{
    using L = TDetailLine;
    static const TRecordFields<L> fields{
        //              script           element            place  member
        Field::Integer("Sequence", "SEQUENCE", 1, &L::Sequence),
        // Read again by ReadXml, with the fallback code.
        Field::Enum("TransactionCode", "TRANSACTIONCODE", 2, &L::TransactionCode, QStringLiteral("TTransactionCode"),
                    TransactionCodeCount),
        Field::Text("CategoryCode", "CATEGORYCODE", 3, &L::CategoryCode),
        Field::Text("ID", "ID", 4, &L::ID),
        Field::Text("Description", "DESCRIPTION", 5, &L::Description),
        Field::Float("QtyUsed", "QTYUSED", 6, &L::QtyUsed),
        Field::Float("QtyBilled", "QTYBILLED", 7, &L::QtyBilled),
        Field::Float("Cost", "COST", 8, &L::Cost),
        Field::Float("Price", "PRICE", 9, &L::Price),
        Field::Text("TaxCode", "TAXCODE", 10, &L::TaxCode),
        Field::Float("TaxRate", "TAXRATE", 11, &L::TaxRate),
        Field::Float("TaxAmount", "TAXAMOUNT", 12, &L::TaxAmount),
        Field::Float("Total", "TOTAL", 13, &L::Total),
        Field::Text("AccountCode", "ACCOUNTCODE", 14, &L::AccountCode),
        Field::Text("JobCardID", "JOBCARDID", 15, &L::JobCardID),
        Field::Text("StageID", "STAGEID", 16, &L::StageID),
        Field::Text("VariationID", "VARIATIONID", 17, &L::VariationID),
        Field::Text("CustomerID", "CUSTOMERID", 18, &L::CustomerID),
        Field::Text("TypeID", "TYPEID", 19, &L::TypeID),
        Field::Text("AreaID", "AREAID", 20, &L::AreaID),
        Field::Bool("IsHeaderRow", "HEADER", 21, &L::IsHeaderRow),
    };
    return fields;
}

const TRecordFields<TLabourLine>& LabourLineFields()
{
    static const TRecordFields<TLabourLine> fields = LabourFieldList<TLabourLine>();
    return fields;
}

const TRecordFields<TMaterialLine>& MaterialLineFields()
{
    // The shared material list, with Serial passed in as the extra member.
    static const TRecordFields<TMaterialLine> fields = MaterialFieldList<TMaterialLine>("Serial",
                                                                                        &TMaterialLine::Serial);
    return fields;
}

const TRecordFields<TEquipmentLine>& EquipmentLineFields()
{
    using L = TEquipmentLine;
    // Each entry carries its place number, not its listing position: FaultCode and RepairCode take
    // places 1 and 2, though they are listed last.
    static const TRecordFields<L> fields{
        //          script        element      place  member
        Field::Text("AssetNo", "ASSETNO", 3, &L::AssetNo),
        Field::Text("SerialNo", "SERIALNO", 4, &L::SerialNo),
        Field::Text("Model", "MODEL", 5, &L::Model),
        Field::Text("FaultCode", "FAULTCODE", 1, &L::FaultCode),
        Field::Text("RepairCode", "REPAIRCODE", 2, &L::RepairCode),
    };
    return fields;
}

const TRecordFields<TTaskLine>& TaskLineFields()
{
    using L = TTaskLine;
    static const TRecordFields<L> fields{
        //           script         element        place  member
        Field::Text("JobCardID", "JOBCARDID", 1, &L::JobCardID),
        Field::Text("TaskID", "TASKID", 2, &L::TaskID),
        Field::Text("UserID", "USERID", 3, &L::UserID),
        Field::Text("Description", "DESCRIPTION", 4, &L::Description),
        Field::Float("PartsCost", nullptr, 0, &L::PartsCost),
        Field::Float("PartsSell", nullptr, 0, &L::PartsSell),
        Field::Float("LabourCost", nullptr, 0, &L::LabourCost),
        Field::Float("LabourSell", nullptr, 0, &L::LabourSell),
    };
    return fields;
}

const TRecordFields<TAppointmentLine>& AppointmentLineFields()
{
    using L = TAppointmentLine;
    // These entries have no script name, and this table is not among those AddLineScriptClasses
    // publishes.
    static const TRecordFields<L> fields{
        //           element       place  member
        Field::Text(nullptr, "DOCUMENTID", 1, &L::DocumentID),
        Field::Text(nullptr, "ID", 2, &L::ID),
        Field::Text(nullptr, "USERID", 3, &L::UserID),
        Field::Text(nullptr, "TITLE", 4, &L::Title),
        Field::Text(nullptr, "DETAILS", 5, &L::Details),
        // Day counts, not date text.
        Field::Float(nullptr, "START", 6, &L::Start),
        Field::Float(nullptr, "FINISH", 7, &L::Finish),
    };
    return fields;
}

} // namespace

QString TDetailLine::ToXML(const QString& name) const
{
    return ObjectToXML(*this, name);
}

void TDetailLine::FromXML(const QString& xml, TTransactionCode defaultCode)
{
    ObjectFromXML(*this, xml, defaultCode);
}

void TDetailLine::WriteXml(TXmlElement& root) const
{
    DetailLineFields().Write(*this, root);
}

void TDetailLine::ReadXml(const TXmlElement& root, TTransactionCode defaultCode)
{
    // The table read takes every element. TRANSACTIONCODE is then read again as a raw integer so
    // that it can be checked against the range.
    DetailLineFields().Read(*this, root);
    const qint64 code = ReadInteger(root, QStringLiteral("TRANSACTIONCODE"));
    // A value outside 0 to TransactionCodeCount - 1, for example -1 or TransactionCodeCount
    // itself, is replaced by defaultCode.
    TransactionCode = code >= 0 && code < TransactionCodeCount ? TTransactionCode(code) : defaultCode;
}

// ---- TLabourLine -----------------------------------------------------------------------------------

void TLabourLine::WriteXml(TXmlElement& root) const
{
    // The base elements come first, then the labour elements, in the same root element.
    TDetailLine::WriteXml(root);
    LabourLineFields().Write(*this, root);
}

void TLabourLine::ReadXml(const TXmlElement& root, TTransactionCode defaultCode)
{
    // The same order as WriteXml: the base fields and the code fallback, then the labour fields.
    TDetailLine::ReadXml(root, defaultCode);
    LabourLineFields().Read(*this, root);
}

// ---- TMaterialLine ---------------------------------------------------------------------------------

void TMaterialLine::WriteXml(TXmlElement& root) const
{
    TDetailLine::WriteXml(root);
    MaterialLineFields().Write(*this, root);
}

void TMaterialLine::ReadXml(const TXmlElement& root, TTransactionCode defaultCode)
{
    TDetailLine::ReadXml(root, defaultCode);
    MaterialLineFields().Read(*this, root);
}

// ---- TEquipmentLine --------------------------------------------------------------------------------

int TEquipmentCounters::Get(int index) const
{
    // A negative or too-large index reads as 0 and never grows the list.
    return index >= 0 && index < Count() ? m_values[size_t(index)] : 0;
}

void TEquipmentCounters::Set(int index, int value)
{
    if (index < 0)
        return;
    // Growing fills the gap with zeros. Set(5, 7) on an empty list gives 0,0,0,0,0,7, and Count
    // becomes 6.
    if (index >= Count())
        m_values.resize(size_t(index) + 1, 0);
    m_values[size_t(index)] = value;
}

void TEquipmentCounters::WriteXml(TXmlElement& root) const
{
    // No COUNTERS element is written. Since ReadXml returns when the element is missing and never
    // clears, reading such a text keeps the counters the line already had.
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
        // The prefix is removed case-insensitively where it is first found, so "counter_012"
        // leaves "012", which is index 12.
        const int at = indexText.indexOf(prefix, 0, Qt::CaseInsensitive);
        if (at >= 0)
            indexText.remove(at, prefix.size());
        qint64 index = 0;
        if (!TryStrToInt64(indexText, index))
            index = 0;
        if (index > MaxIndex) {
            RecordDebug(
                QStringLiteral("Counter %1 of %2 ignored: index above %3").arg(child->Name(), owner).arg(MaxIndex));
            continue;
        }
        // A value that does not parse is stored as 0.
        Set(int(index), StrToIntDef(child->Value(), 0));
    }
}

void TEquipmentLine::WriteXml(TXmlElement& root) const
{
    TDetailLine::WriteXml(root);
    EquipmentLineFields().Write(*this, root);
    m_counters.WriteXml(root);
}

void TEquipmentLine::ReadXml(const TXmlElement& root, TTransactionCode defaultCode)
{
    TDetailLine::ReadXml(root, defaultCode);
    EquipmentLineFields().Read(*this, root);
    // The owner text names the line's ID, which must already have been read by the base ReadXml
    // for the debug line to show it.
    m_counters.ReadXml(root, QStringLiteral("equipment line \"%1\"").arg(ID));
}

// ---- TTaskLine -------------------------------------------------------------------------------------

void TTaskLine::Assign(const TBaseClass* source)
{
    const auto* line = dynamic_cast<const TTaskLine*>(source);
    // The exact class must match, so lines of different subclasses are never copied into each
    // other.
    if (!line || line == this || line->ClassType() != ClassType())
        return;
    // The copy goes through XML, so PartsCost, PartsSell, LabourCost and LabourSell are not
    // copied; the target keeps its own.
    FromXML(line->ToXML(line->ClassName()));
}

TW_DEFINE_PART_XML(TTaskLine, TaskLineFields)

// ---- TAppointmentLine ------------------------------------------------------------------------------

void TAppointmentLine::Assign(const TBaseClass* source)
{
    const auto* line = dynamic_cast<const TAppointmentLine*>(source);
    // The exact class must match, as in TTaskLine::Assign.
    if (!line || line == this || line->ClassType() != ClassType())
        return;
    FromXML(line->ToXML(line->ClassName()));
}

TW_DEFINE_PART_XML(TAppointmentLine, AppointmentLineFields)

// ---- script view -----------------------------------------------------------------------------------

namespace {
template <class List>
void AddLineList(TScript* s)
{
    // The item class first, with its ancestors, so that a line kind shows the common fields too.
    AddClass(s, List::ItemType::StaticClass());
    AddClass(s, List::StaticClass());
    // The list functions are registered under the list and item class names taken from the static
    // class info.
    AddLineListScriptFunctions(s, List::StaticClass()->ClassName(), List::ItemType::StaticClass()->ClassName());
    // The engine's collection class offers the number of items; scripts need it to walk a list.
    AddMethod(s, List::StaticClass()->ClassName(), QStringLiteral("function Count:Integer;"));
}
} // namespace

void AddLineScriptClasses(TScript* s)
{
    AddEnum(s, QStringLiteral("TTransactionCode"),
            QStringLiteral("tcSalesLabour,tcSalesMaterial,tcSalesGeneral,tcSalesFreight,tcSalesFees,"
                           "tcSalesRounding,tcPurchaseMaterial,tcPurchaseFreight,tcPurchaseRounding,tcCOGS,"
                           "tcReceipts,tcSalesAsset"));
    DetailLineFields().Publish(s);
    LabourLineFields().Publish(s);
    MaterialLineFields().Publish(s);
    EquipmentLineFields().Publish(s);
    // Counters lives in m_counters rather than in a field table, so its indexed Integer property
    // is added by hand.
    AddProperty(s, QStringLiteral("TEquipmentLine"), false, ScriptType::Integer, ScriptType::Integer,
                QStringLiteral("Counters"));
    TaskLineFields().Publish(s);

    auto document = Publish<TLinkedDocument>(s);
    document.Str(QStringLiteral("Title"), &TLinkedDocument::Title);
    document.Str(QStringLiteral("FileName"), &TLinkedDocument::FileName);
    // The contents travel as bytes, which Base64Encode reads and Base64Decode writes.
    AddPublishedOf<TLinkedDocument>(
        s, QStringLiteral("TLinkedDocument"), QStringLiteral("Contents"), QStringLiteral("TStream"),
        [](TLinkedDocument* d) { return QVariant(d->Contents()); },
        [](TLinkedDocument* d, const QVariant& v) {
            // A byte array is stored as it is; any other value is turned into text and stored as
            // its UTF-8 bytes.
            d->Contents() = v.metaType() == QMetaType::fromType<QByteArray>() ? v.toByteArray() : v.toString().toUtf8();
        });

    // Each list gets its item class, its own class, the list functions and Count.
    AddLineList<TDetailLines>(s);
    AddLineList<TMaterialLines>(s);
    AddLineList<TLabourLines>(s);
    AddLineList<TEquipmentLines>(s);
    AddLineList<TTaskLines>(s);
    AddLineList<TLinkedDocuments>(s);
}
