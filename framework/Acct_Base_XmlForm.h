#pragma once
// The rules of a record's XML form, shared by every record kind, and the date text inside it.
//
// A record kind adds its elements to the element it is given, after its parent's:
//     void TInvoice::WriteXml(TXmlElement& root) const {
//         TConduitItem::WriteXml(root);
//         XmlForm::WriteString(root, "INVOICEID", InvoiceID);
//         XmlForm::WriteNested(root, "CUSTOMER", Customer);
//         for (auto& line : Lines) XmlForm::AddNested(root, "LINE", *line);
//     }
// and reads them from the element it is given:
//     void TInvoice::ReadXml(const TXmlElement& root) {
//         TConduitItem::ReadXml(root);
//         InvoiceID = XmlForm::ReadString(root, "INVOICEID");
//         Customer.ReadXml(XmlForm::Nested(root, "CUSTOMER"));
//         for (TXmlElement* e : XmlForm::Entries(root, "LINE")) Lines.Add()->ReadXml(*e);
//     }
// The text form (ToXML / FromXML) is made once from these, for the whole record; nested parts and
// lines are never turned into text and parsed again. Most kinds declare their fields in a field
// list (RecordFields.h) that writes, reads and publishes them.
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
void WriteBool(TXmlElement& root, const QString& name, bool value); // "-1" / "0"
void WriteFloat(TXmlElement& root, const QString& name, double value); // 15 digits, "."
void WriteDateTime(TXmlElement& root, const QString& name, TDateTime value);
template <class E>
void WriteEnum(TXmlElement& root, const QString& name, E value)
{
    WriteInteger(root, name, qint64(value));
}

// Reading a missing element sees an empty one.
QString ReadString(const TXmlElement& root, const QString& name);
qint64 ReadInteger(const TXmlElement& root, const QString& name); // -1 when missing or not a number
bool ReadBool(const TXmlElement& root, const QString& name);
double ReadFloat(const TXmlElement& root, const QString& name); // 0 when missing or not a number
TDateTime ReadDateTime(const TXmlElement& root, const QString& name);
// Integer elements of the line records: 0, not -1, when missing or not a 32-bit number.
int ReadInt32OrZero(const TXmlElement& root, const QString& name);
template <class E>
E ReadEnum(const TXmlElement& root, const QString& name)
{
    return E(ReadInteger(root, name));
}

// Value rules on a single text, for readers that walk the children themselves.
qint64 TextToInteger(const QString& text);
bool TextToBool(const QString& text);
double TextToFloat(const QString& text);

// Nested object: the object's elements (its WriteXml) under a child of that name, which replaces
// every child of that name.
TXmlElement& ReplaceChild(TXmlElement& root, const QString& name);
template <class T>
void WriteNested(TXmlElement& root, const QString& name, const T& object)
{
    object.WriteXml(ReplaceChild(root, name));
}
// The first child of that name, to read a nested object from; an empty element when missing.
const TXmlElement& Nested(const TXmlElement& root, const QString& name);

// The text forms of an object with WriteXml / ReadXml: its elements under a root named Name, and
// the reverse (an empty or malformed text reads as an empty element). Args go to ReadXml.
template <class T>
QString ObjectToXML(const T& object, const QString& name)
{
    TXmlDocument doc;
    doc.Root().SetName(name);
    object.WriteXml(doc.Root());
    return doc.SaveToString();
}
template <class T, class... Args>
void ObjectFromXML(T& object, const QString& xml, Args... args)
{
    TXmlDocument doc;
    Load(doc, xml);
    object.ReadXml(doc.Root(), args...);
}

// The same for an object that gives only its text (ToXML): the text under Name replaces the child
// of that name.
void SetChildXml(TXmlElement& root, const QString& name, const QString& objectXml);
template <class T>
void WriteObject(TXmlElement& root, const QString& name, const T& object)
{
    SetChildXml(root, name, object.ToXML(name));
}
// The XML text of the child of that name; empty when missing.
QString ChildXml(const TXmlElement& root, const QString& name);

// Lists whose entries are named by their index (SELLPRICE's 0000, COUNTERS' COUNTER_000): a higher
// index read from a text is ignored, so a foreign text cannot make a list grow without bound.
constexpr int MaxListIndex = 99999;

// Lists: one child per entry, all of the same name, in list order. AddNested appends the entry's
// elements (its WriteXml); AddEntry appends the text of an entry that gives only ToXML.
template <class T>
void AddNested(TXmlElement& root, const QString& name, const T& entry)
{
    entry.WriteXml(*root.Add(name));
}
void AddChildXml(TXmlElement& root, const QString& name, const QString& entryXml);
template <class T>
void AddEntry(TXmlElement& root, const QString& name, const T& entry)
{
    AddChildXml(root, name, entry.ToXML(name));
}
// The children whose trimmed, upper-cased name equals Name upper-cased, in order.
QList<TXmlElement*> Entries(const TXmlElement& root, const QString& name);

} // namespace XmlForm
