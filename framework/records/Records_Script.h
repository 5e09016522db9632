#pragma once
// What the record units share to show their kinds to scripts: the value conversions of published
// properties, the publishing of a class's properties, owned lists with Add and Items, and the
// counters of equipment.
#include "RecordParts.h"
#include "Script.h"
#include <QStringList>
#include <functional>

// Values from scripts: the conversions of the published properties, refusing what does not fit.
namespace ScriptValue {
[[noreturn]] void Invalid(const QString& name, const QVariant& value);
double ToDouble(const QString& name, const QVariant& value);
int ToInt(const QString& name, const QVariant& value);
// An array of lines, or a text split at its line breaks (a final line break adds no empty line).
QStringList ToLines(const QVariant& value);
// The index argument of a list method.
int Index(const QVariantList& params);
// The index of a write that grows a list: a script's stray index must not grow it by millions of
// entries, so indexes above what the record's XML form can carry (MaxIndex) are refused with the
// list's index error. A negative index is left to the list's own rule.
int GrowIndex(const QVariantList& params, int maxIndex);
} // namespace ScriptValue

// Script types of the published properties.
namespace ScriptType {
inline const QString String = QStringLiteral("String");
inline const QString Integer = QStringLiteral("Integer");
inline const QString Double = QStringLiteral("Double");
inline const QString Boolean = QStringLiteral("Boolean");
inline const QString DateTime = QStringLiteral("TDateTime");
inline const QString Strings = QStringLiteral("TStrings");
} // namespace ScriptType

// Published properties of class C, registered on the script class Cls, one call per property.
template <class C>
struct TPublished {
    TScript* Script;
    QString Cls;

    void Str(const QString& name, QString C::*f) const
    {
        AddPublishedOf<C>(
            Script, Cls, name, ScriptType::String, [f](C* o) { return QVariant(o->*f); },
            [f](C* o, const QVariant& v) { o->*f = v.isValid() ? v.toString() : QString(); });
    }
    void Int(const QString& name, int C::*f) const
    {
        AddPublishedOf<C>(
            Script, Cls, name, ScriptType::Integer, [f](C* o) { return QVariant(o->*f); },
            [f, name](C* o, const QVariant& v) { o->*f = ScriptValue::ToInt(name, v); });
    }
    void Dbl(const QString& name, double C::*f, const QString& type = ScriptType::Double) const
    {
        AddPublishedOf<C>(
            Script, Cls, name, type, [f](C* o) { return QVariant(o->*f); },
            [f, name](C* o, const QVariant& v) { o->*f = ScriptValue::ToDouble(name, v); });
    }
    void Date(const QString& name, TDateTime C::*f) const { Dbl(name, f, ScriptType::DateTime); }
    void Bool(const QString& name, bool C::*f) const
    {
        AddPublishedOf<C>(
            Script, Cls, name, ScriptType::Boolean, [f](C* o) { return QVariant(o->*f); },
            [f](C* o, const QVariant& v) { o->*f = v.toBool(); });
    }
    // An enumeration stored as its ordinal; an ordinal outside the type is refused.
    template <class E>
    void Enum(const QString& name, E C::*f, const QString& type, int count) const
    {
        AddPublishedOf<C>(
            Script, Cls, name, type, [f](C* o) { return QVariant(int(o->*f)); },
            [f, name, count](C* o, const QVariant& v) {
                const int i = ScriptValue::ToInt(name, v);
                if (i < 0 || i >= count)
                    ScriptValue::Invalid(name, v);
                o->*f = E(i);
            });
    }
    void Lines(const QString& name, QStringList C::*f, bool readOnly = false) const
    {
        std::function<void(C*, const QVariant&)> set;
        if (!readOnly)
            set = [f](C* o, const QVariant& v) { o->*f = ScriptValue::ToLines(v); };
        AddPublishedOf<C>(
            Script, Cls, name, ScriptType::Strings, [f](C* o) { return QVariant(o->*f); }, set);
    }
    // An owned object (sub-record, contact, list): read-only, it lives as long as its owner. A
    // shared part becomes the record's own first, since the script may change it.
    template <class T>
    void Obj(const QString& name, T C::*f, const QString& type) const
    {
        AddPublishedOf<C>(Script, Cls, name, type,
                          [f](C* o) { return ScriptObject(static_cast<TBaseClass*>(&EditPart(o->*f))); });
    }
};

// Registers class C (after its ancestors) and gives the means to publish its properties.
template <class C>
TPublished<C> Publish(TScript* script)
{
    AddClass(script, C::StaticClass());
    return TPublished<C>{script, C::StaticClass()->ClassName()};
}

// A list class with "Add" and the indexed property Items; Declaration is the text of its Add. Count
// stands in for the engine's collection class, without which a script cannot walk the list.
template <class List>
void AddItemList(TScript* script, const QString& addDeclaration)
{
    AddClass(script, List::ItemType::StaticClass());
    AddClass(script, List::StaticClass());
    const QString list = List::StaticClass()->ClassName();
    AddMethod(script, list, addDeclaration);
    AddProperty(script, list, false, ScriptType::Integer, List::ItemType::StaticClass()->ClassName(),
                QStringLiteral("Items"));
    AddMethod(script, list, QStringLiteral("function Count:Integer;"));
}

// "COUNTERS.GET" / "COUNTERS.SET" of an object with integer counters (GetCounter, SetCounter);
// true when the method was one of these.
template <class C>
bool ScriptCounters(C* object, const QString& name, QVariantList& params, QVariant& result, int maxIndex)
{
    if (!object)
        return false;
    if (name == QLatin1String("COUNTERS.GET")) {
        result = object->GetCounter(ScriptValue::Index(params));
        return true;
    }
    if (name == QLatin1String("COUNTERS.SET")) {
        const int index = ScriptValue::GrowIndex(params, maxIndex);
        object->SetCounter(index, ScriptValue::ToInt(QStringLiteral("Counters"), params.value(1)));
        result = QVariant();
        return true;
    }
    return false;
}
