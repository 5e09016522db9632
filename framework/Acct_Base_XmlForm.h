#pragma once
// The rules of a record's XML form, shared by every record kind, and the date text inside it.
//
// A record kind writes:
//     QString TInvoice::ToXML(const QString& name) const {
//         TXmlDocument doc;
//         XmlForm::Begin(doc, TConduitItem::ToXML(name), name);   // parent's elements first
//         XmlForm::WriteString(doc.Root(), "INVOICEID", InvoiceID);
//         XmlForm::WriteObject(doc.Root(), "CUSTOMER", *Customer);
//         for (auto& line : Lines) XmlForm::AddEntry(doc.Root(), "LINE", *line);
//         return doc.SaveToString();
//     }
// and reads:
//     void TInvoice::FromXML(const QString& xml) {
//         TConduitItem::FromXML(xml);
//         TXmlDocument doc; XmlForm::Load(doc, xml);
//         InvoiceID = XmlForm::ReadString(doc.Root(), "INVOICEID");
//         Customer->FromXML(XmlForm::ChildXml(doc.Root(), "CUSTOMER"));
//         for (TXmlElement* e : XmlForm::Entries(doc.Root(), "LINE")) Lines.Add()->FromXML(e->SaveToString());
//     }
#include "DateTime.h"
#include "Xml.h"
#include <QList>
#include <QString>

// "yyyy-mm-dd", Separator, "hh:nn:ss.z" (milliseconds without leading zeros).
QString FormatDateTimeText(const QString& separator, TDateTime value);
// Fixed positions of the text; 0 for anything that is not a date (never raises).
TDateTime ParseDateTimeText(const QString& text);

namespace XmlForm {

// Loads a parent's XML text into a fresh document (an empty text gives an empty document) and
// names its root.
void Begin(TXmlDocument& doc, const QString& parentXml, const QString& rootName);
// Loads XML text for reading; an empty or malformed text gives an empty document.
void Load(TXmlDocument& doc, const QString& xml);

// Writing: the element of that name is created when missing and overwritten when present.
void WriteString(TXmlElement& root, const QString& name, const QString& value);
void WriteInteger(TXmlElement& root, const QString& name, qint64 value);
void WriteBool(TXmlElement& root, const QString& name, bool value);          // "-1" / "0"
void WriteFloat(TXmlElement& root, const QString& name, double value);       // 15 digits, "."
void WriteDateTime(TXmlElement& root, const QString& name, TDateTime value);
template <class E> void WriteEnum(TXmlElement& root, const QString& name, E value)
{
    WriteInteger(root, name, qint64(value));
}

// Reading a missing element sees an empty one.
QString ReadString(const TXmlElement& root, const QString& name);
qint64 ReadInteger(const TXmlElement& root, const QString& name);     // -1 when missing or not a number
bool ReadBool(const TXmlElement& root, const QString& name);
double ReadFloat(const TXmlElement& root, const QString& name);       // 0 when missing or not a number
TDateTime ReadDateTime(const TXmlElement& root, const QString& name);
template <class E> E ReadEnum(const TXmlElement& root, const QString& name)
{
    return E(ReadInteger(root, name));
}

// Value rules on a single text, for readers that walk the children themselves.
qint64 TextToInteger(const QString& text);
bool TextToBool(const QString& text);
double TextToFloat(const QString& text);

// Nested object: the object's XML under the element name replaces the child of that name.
void SetChildXml(TXmlElement& root, const QString& name, const QString& objectXml);
template <class T> void WriteObject(TXmlElement& root, const QString& name, const T& object)
{
    SetChildXml(root, name, object.ToXML(name));
}
// The XML text of the child of that name; empty when missing.
QString ChildXml(const TXmlElement& root, const QString& name);

// Lists whose entries are named by their index (SELLPRICE's 0000, COUNTERS' COUNTER_000): a higher
// index read from a text is ignored, so a foreign text cannot make a list grow without bound.
constexpr int MaxListIndex = 99999;

// Lists: one child per entry, all of the same name, in list order.
void AddChildXml(TXmlElement& root, const QString& name, const QString& entryXml);
template <class T> void AddEntry(TXmlElement& root, const QString& name, const T& entry)
{
    AddChildXml(root, name, entry.ToXML(name));
}
// The children whose trimmed, upper-cased name equals Name upper-cased, in order.
QList<TXmlElement*> Entries(const TXmlElement& root, const QString& name);

}  // namespace XmlForm
