#pragma once
// A record kind's fields, declared once: for each field the property scripts see, the element of
// the XML form and the member that holds it. The kind's WriteXml, ReadXml and script view walk the
// one list, so a new field is one line.
//
// Typical usage, in the kind's unit:
//     const TRecordFields<TTaxCode>& TaxCodeFields()
//     {
//         static const TRecordFields<TTaxCode> fields{
//             //          script   element  place  member
//             Field::Float("Rate", "RATE",  1,     &TTaxCode::Rate),
//         };
//         return fields;
//     }
//     TW_DEFINE_FIELD_XML(TTaxCode, TCustomCode, TaxCodeFields)      // WriteXml, ReadXml
//     TW_DEFINE_FIELD_SCRIPT(TTaxCode, TCustomCode, TaxCodeFields)   // AddScriptFunctions
// A kind with more to do (nested classes to register, lists named by index) writes those three
// itself and calls Write, Read and Publish of its list where its own elements begin.
//
// The list is in the order of the script view (the class's own order); Place is the field's
// position among the kind's own elements of the XML form, which stored files and the other system
// fix. A field without script name is not published; one without element is not in the XML form.
// Read rules: a missing element reads as empty (Always), unless the field keeps its value then
// (KeepFirst reads the first element of the name, KeepLast the last).
#include "Acct_Base_XmlForm.h"
#include "RecordParts.h"
#include "Records_Script.h"
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

enum class TReadRule : quint8 { Always, KeepFirst, KeepLast };

template <class C>
struct TRecordField {
    int Place = 0; // 0: not in the XML form
    std::function<void(const C&, TXmlElement&)> Write;
    std::function<void(C&, const TXmlElement&)> Read;
    std::function<void(const TPublished<C>&)> Publish;
};

template <class C>
class TRecordFields {
public:
    TRecordFields(std::initializer_list<TRecordField<C>> fields) : m_fields(fields)
    {
        for (const TRecordField<C>& f : m_fields)
            if (f.Place > 0)
                m_written.push_back(&f);
        std::stable_sort(m_written.begin(), m_written.end(),
                         [](const TRecordField<C>* a, const TRecordField<C>* b) { return a->Place < b->Place; });
    }
    TRecordFields(const TRecordFields&) = delete;
    TRecordFields& operator=(const TRecordFields&) = delete;

    // The elements of the fields, in the order of the XML form.
    void Write(const C& object, TXmlElement& root) const
    {
        for (const TRecordField<C>* f : m_written)
            f->Write(object, root);
    }
    void Read(C& object, const TXmlElement& root) const
    {
        for (const TRecordField<C>* f : m_written)
            f->Read(object, root);
    }
    // Registers class C and its published fields, in list order.
    void Publish(TScript* script) const
    {
        const TPublished<C> p = ::Publish<C>(script);
        for (const TRecordField<C>& f : m_fields)
            if (f.Publish)
                f.Publish(p);
    }

private:
    std::vector<TRecordField<C>> m_fields;
    std::vector<const TRecordField<C>*> m_written;
};

namespace Field {

namespace Detail {
// A read under the rule; Assign takes the element's text.
template <class Assign>
void ReadByRule(const TXmlElement& root, const QString& element, TReadRule rule, Assign assign)
{
    if (rule == TReadRule::Always) {
        assign(XmlForm::ReadString(root, element));
    } else if (rule == TReadRule::KeepFirst) {
        if (const TXmlElement* e = root.Find(element))
            assign(e->Value());
    } else {
        const QList<TXmlElement*> all = XmlForm::Entries(root, element);
        if (!all.isEmpty())
            assign(all.last()->Value());
    }
}

// A field at Place in the XML form (0: none), published under Script (nullptr: not at all).
template <class C, class P>
TRecordField<C> Make(const char* script, int place, P publish)
{
    TRecordField<C> f;
    f.Place = place;
    if (script)
        f.Publish = [name = QString::fromLatin1(script), publish](const TPublished<C>& p) { publish(p, name); };
    return f;
}
} // namespace Detail

// Text; Trim drops the blanks around a text read.
template <class C>
TRecordField<C> Text(const char* script, const char* element, int place, QString C::*m,
                     TReadRule rule = TReadRule::Always, bool trim = false)
{
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m](const TPublished<C>& p, const QString& n) { p.Str(n, m); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteString(r, e, o.*m); };
        f.Read = [e, m, rule, trim](C& o, const TXmlElement& r) {
            Detail::ReadByRule(r, e, rule, [&](const QString& v) { o.*m = trim ? v.trimmed() : v; });
        };
    }
    return f;
}

// Text inside a group element (ACCOUNTS/ASSET): the group is made by its first field written,
// and a text without the group reads every field of it as empty.
template <class C>
TRecordField<C> TextIn(const char* script, const char* group, const char* element, int place, QString C::*m)
{
    TRecordField<C> f = Detail::Make<C>(script, place, [m](const TPublished<C>& p, const QString& n) { p.Str(n, m); });
    const QString g = QString::fromLatin1(group), e = QString::fromLatin1(element);
    f.Write = [g, e, m](const C& o, TXmlElement& r) { XmlForm::WriteString(*r.ItemNamed(g), e, o.*m); };
    f.Read = [g, e, m](C& o, const TXmlElement& r) {
        const TXmlElement* group = r.Find(g);
        o.*m = group ? XmlForm::ReadString(*group, e) : QString();
    };
    return f;
}

// A whole number; -1 when missing or not a number.
template <class C>
TRecordField<C> Integer(const char* script, const char* element, int place, int C::*m)
{
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m](const TPublished<C>& p, const QString& n) { p.Int(n, m); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteInteger(r, e, o.*m); };
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = int(XmlForm::ReadInteger(r, e)); };
    }
    return f;
}

// A whole number of 32 bits; 0 when missing or not such a number.
template <class C>
TRecordField<C> Int32(const char* script, const char* element, int place, int C::*m)
{
    TRecordField<C> f = Integer(script, element, place, m);
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = XmlForm::ReadInt32OrZero(r, e); };
    }
    return f;
}

// A number written with 15 digits; 0 when missing or not a number.
template <class C>
TRecordField<C> Float(const char* script, const char* element, int place, double C::*m,
                      TReadRule rule = TReadRule::Always)
{
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m](const TPublished<C>& p, const QString& n) { p.Dbl(n, m); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteFloat(r, e, o.*m); };
        f.Read = [e, m, rule](C& o, const TXmlElement& r) {
            Detail::ReadByRule(r, e, rule, [&](const QString& v) { o.*m = XmlForm::TextToFloat(v); });
        };
    }
    return f;
}

// A date as date text; 0 when missing or not a date.
template <class C>
TRecordField<C> Date(const char* script, const char* element, int place, TDateTime C::*m)
{
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m](const TPublished<C>& p, const QString& n) { p.Date(n, m); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteDateTime(r, e, o.*m); };
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = XmlForm::ReadDateTime(r, e); };
    }
    return f;
}

// "-1" / "0".
template <class C>
TRecordField<C> Bool(const char* script, const char* element, int place, bool C::*m)
{
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m](const TPublished<C>& p, const QString& n) { p.Bool(n, m); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteBool(r, e, o.*m); };
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = XmlForm::ReadBool(r, e); };
    }
    return f;
}

// Lines, written as one text with CR LF after each line. ReadOnly: scripts cannot assign them.
template <class C>
TRecordField<C> Lines(const char* script, const char* element, int place, QStringList C::*m, bool readOnly = false)
{
    TRecordField<C> f = Detail::Make<C>(
        script, element ? place : 0,
        [m, readOnly](const TPublished<C>& p, const QString& n) { p.Lines(n, m, readOnly); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteString(r, e, LinesToText(o.*m)); };
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = TextToLines(XmlForm::ReadString(r, e)); };
    }
    return f;
}

// An enumeration written as its ordinal and read as one byte, as stored: a missing element (-1)
// reads as 255. Scripts may set only the Count ordinals of Type.
template <class C, class E>
TRecordField<C> Enum(const char* script, const char* element, int place, E C::*m, const QString& type, int count)
{
    TRecordField<C> f = Detail::Make<C>(
        script, element ? place : 0,
        [m, type, count](const TPublished<C>& p, const QString& n) { p.Enum(n, m, type, count); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteEnum(r, e, o.*m); };
        f.Read = [e, m](C& o, const TXmlElement& r) { o.*m = E(quint8(XmlForm::ReadInteger(r, e))); };
    }
    return f;
}

// A nested object (a card, an address ...) with its own WriteXml / ReadXml, held by value or
// shared; read-only to scripts.
template <class C, class T>
TRecordField<C> Object(const char* script, const char* element, int place, T C::*m, const char* type)
{
    const QString t = QString::fromLatin1(type);
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m, t](const TPublished<C>& p, const QString& n) { p.Obj(n, m, t); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { XmlForm::WriteNested(r, e, PartOf(o.*m)); };
        f.Read = [e, m](C& o, const TXmlElement& r) { EditPart(o.*m).ReadXml(XmlForm::Nested(r, e)); };
    }
    return f;
}

// A list whose entries are repeated elements of that name; entries read are appended. Args go to
// the entries' ReadXml (the transaction code of a priced line without one).
template <class C, class L, class... Args>
TRecordField<C> List(const char* script, const char* element, int place, L C::*m, const char* type, Args... args)
{
    const QString t = QString::fromLatin1(type);
    TRecordField<C> f = Detail::Make<C>(script, element ? place : 0,
                                        [m, t](const TPublished<C>& p, const QString& n) { p.Obj(n, m, t); });
    if (element) {
        const QString e = QString::fromLatin1(element);
        f.Write = [e, m](const C& o, TXmlElement& r) { (o.*m).WriteEntries(r, e); };
        f.Read = [e, m, args...](C& o, const TXmlElement& r) { (o.*m).ReadEntries(r, e, args...); };
    }
    return f;
}

// An owned object or list that only scripts see (not in the XML form); read-only to them.
template <class C, class T>
TRecordField<C> Owned(const char* script, T C::*m, const char* type)
{
    const QString t = QString::fromLatin1(type);
    return Detail::Make<C>(script, 0, [m, t](const TPublished<C>& p, const QString& n) { p.Obj(n, m, t); });
}

// An element the kind writes and reads itself, at its place in the XML form.
template <class C>
TRecordField<C> Custom(int place, std::function<void(const C&, TXmlElement&)> write,
                       std::function<void(C&, const TXmlElement&)> read)
{
    TRecordField<C> f;
    f.Place = place;
    f.Write = std::move(write);
    f.Read = std::move(read);
    return f;
}

} // namespace Field

// In a kind's unit: WriteXml and ReadXml as the parent's elements, then the kind's field list
// (Fields names the function that gives it).
#define TW_DEFINE_FIELD_XML(Class, Parent, Fields)                                                                     \
    void Class::WriteXml(TXmlElement& root) const                                                                      \
    {                                                                                                                  \
        Parent::WriteXml(root);                                                                                        \
        Fields().Write(*this, root);                                                                                   \
    }                                                                                                                  \
    void Class::ReadXml(const TXmlElement& root)                                                                       \
    {                                                                                                                  \
        Parent::ReadXml(root);                                                                                         \
        Fields().Read(*this, root);                                                                                    \
    }

// The kind's script view: the parent's, then the kind's class with its published fields.
#define TW_DEFINE_FIELD_SCRIPT(Class, Parent, Fields)                                                                  \
    void Class::AddScriptFunctions(TScript* script)                                                                    \
    {                                                                                                                  \
        Parent::AddScriptFunctions(script);                                                                            \
        Fields().Publish(script);                                                                                      \
    }

// A part of records (an address, a receipt item ...) whose XML form is its field list: its text
// forms and its WriteXml / ReadXml.
#define TW_DEFINE_PART_XML(Class, Fields)                                                                              \
    QString Class::ToXML(const QString& name) const                                                                    \
    {                                                                                                                  \
        return XmlForm::ObjectToXML(*this, name);                                                                      \
    }                                                                                                                  \
    void Class::FromXML(const QString& xml)                                                                            \
    {                                                                                                                  \
        XmlForm::ObjectFromXML(*this, xml);                                                                            \
    }                                                                                                                  \
    void Class::WriteXml(TXmlElement& root) const                                                                      \
    {                                                                                                                  \
        Fields().Write(*this, root);                                                                                   \
    }                                                                                                                  \
    void Class::ReadXml(const TXmlElement& root)                                                                       \
    {                                                                                                                  \
        Fields().Read(*this, root);                                                                                    \
    }
