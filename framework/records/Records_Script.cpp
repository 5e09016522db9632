// What scripts see of the record kinds, shared by the record units: the value conversions of
// published properties, and the method handlers of owned lists and counters, whoever serves the
// object. Each kind's own script view is in its unit; the library's contacts and lines are
// registered here, once for every engine.
#include "Records_Script.h"
#include "Conduit_Contact.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_ShippingNote.h"
#include <QRegularExpression>

namespace ScriptValue {

// Raises EScriptError naming the property and the refused value as text; each conversion below
// ends here when a value does not fit.
void Invalid(const QString& name, const QVariant& value)
{
    throw EScriptError(QStringLiteral("Invalid value for %1 (%2)").arg(name, value.toString()));
}

// Relies on QVariant's own conversion: a text such as "2.5" converts, while "abc" or an invalid
// variant fails and is refused instead of being stored as 0.
double ToDouble(const QString& name, const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        Invalid(name, value);
    return d;
}

// The same for integers; a text such as "2.5" does not convert to an int and is refused.
int ToInt(const QString& name, const QVariant& value)
{
    bool ok = false;
    const int i = value.toInt(&ok);
    if (!ok)
        Invalid(name, value);
    return i;
}

// A call without parameters yields an invalid variant here, which ToInt refuses, so a missing
// index is an error and not index 0.
int Index(const QVariantList& params)
{
    return ToInt(QStringLiteral("the index"), params.value(0));
}

// Only the upper bound is checked: with maxIndex 99, index 100 raises the list error, while -1
// passes on for the list to judge.
int GrowIndex(const QVariantList& params, int maxIndex)
{
    const int index = Index(params);
    if (index > maxIndex)
        RaiseListIndexError(index);
    return index;
}

// Arrays pass element by element; an invalid value, such as a script null, gives no lines.
QStringList ToLines(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>()
        || value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    if (!value.isValid())
        return {};
    QString text = value.toString();
    // A single trailing break is dropped first, so "a\nb\n" gives two lines, not a third empty
    // one, and a text of only "\n" gives none.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    if (text.isEmpty())
        return {};
    // CR LF is tried before the single characters, so a Windows break splits once and leaves no
    // empty line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

} // namespace ScriptValue

namespace {

// ---- method handlers of lists and counters, whoever serves the object ----

template <class List>
List* ListOf(void* instance)
{
    // The instance arrives as void*; going through TBaseClass and then down gives nullptr when the
    // object is of another class, and the handler then declines.
    return dynamic_cast<List*>(static_cast<TBaseClass*>(instance));
}

// "ADD", "ITEMS.GET", "COUNT" and, when allowed, "DELETE" of a list of owned items. Items reach the
// script as objects of their own, so a deleted item is reported as freed, never touched.
template <class List>
bool ListCall(void* instance, const QString& name, QVariantList& params, QVariant& result, bool withDelete)
{
    List* list = ListOf<List>(instance);
    // False reports the method as not handled by this list class.
    if (!list)
        return false;
    if (name == QLatin1String("ADD")) {
        result = ScriptObject(static_cast<TBaseClass*>(list->Add()));
        return true;
    }
    if (name == QLatin1String("ITEMS.GET")) {
        // An index outside the list raises EListError through GetItem instead of returning a
        // script null.
        result = ScriptObject(static_cast<TBaseClass*>(list->GetItem(ScriptValue::Index(params))));
        return true;
    }
    if (name == QLatin1String("COUNT")) {
        result = list->Count();
        return true;
    }
    // Lists registered without delete fall through to false for DELETE, as for any unknown name.
    if (withDelete && name == QLatin1String("DELETE")) {
        list->Delete(ScriptValue::Index(params));
        result = QVariant();
        return true;
    }
    return false;
}

// Registers one handler per list class under its class name; withDelete is captured for that class
// alone.
template <class List>
void HandleList(bool withDelete)
{
    AddScriptClassHandler(List::StaticClass()->ClassName(),
                          [withDelete](void* instance, const QString& name, QVariantList& params, QVariant& result) {
                              return ListCall<List>(instance, name, params, result, withDelete);
                          });
}

// Adds SORT and INDEXOF to the plain list methods; DELETE is not served for these notes.
bool QuotationNotesCall(void* instance, const QString& name, QVariantList& params, QVariant& result)
{
    TQuotationNotes* notes = ListOf<TQuotationNotes>(instance);
    if (!notes)
        return false;
    if (name == QLatin1String("SORT")) {
        notes->Sort();
        result = QVariant();
        return true;
    }
    if (name == QLatin1String("INDEXOF")) {
        // A parameter that is no quotation note reaches IndexOf as nullptr.
        result = notes->IndexOf(ScriptBase<TQuotationNote>(params.value(0)));
        return true;
    }
    return ListCall<TQuotationNotes>(instance, name, params, result, false);
}

bool MaintenanceCounterCall(void* instance, const QString& name, QVariantList& params, QVariant& result)
{
    auto* counter = dynamic_cast<TMaintenanceItemCounter*>(static_cast<TBaseClass*>(instance));
    if (!counter)
        return false;
    // Reading a counter grows the list too.
    if (name == QLatin1String("COUNTERS.GET")) {
        // The read is bounded like a write: an index above MaxCounterIndex raises the list error
        // before the counter list can grow.
        const int index = ScriptValue::GrowIndex(params, TEquipmentLine::MaxCounterIndex);
        result = counter->GetCounter(index);
        return true;
    }
    if (name == QLatin1String("COUNTERS.SET")) {
        const int index = ScriptValue::GrowIndex(params, TEquipmentLine::MaxCounterIndex);
        const QVariant value = params.value(1);
        // A script null stores an empty text; any other value is stored as its text.
        counter->SetCounter(index, value.isValid() ? value.toString() : QString());
        result = QVariant();
        return true;
    }
    return false;
}

// Runs once during this unit's static initialization; the flag exists only to trigger the lambda.
[[maybe_unused]] const bool handlersInstalled = [] {
    HandleList<TDetailLines>(true);
    HandleList<TMaterialLines>(true);
    HandleList<TLabourLines>(true);
    HandleList<TEquipmentLines>(true);
    HandleList<TTaskLines>(true);
    HandleList<TLinkedDocuments>(true);
    // These lists are served without DELETE: scripts may add and read items but not remove them.
    HandleList<TReceiptItems>(false);
    HandleList<TPaymentItems>(false);
    HandleList<TShippingNoteLines>(false);
    HandleList<TMaintenanceItemCounters>(false);
    HandleList<TMaintenanceItems>(false);
    HandleList<TMaintenancePrepaidTimes>(false);
    HandleList<TMaintenanceScheduleItems>(false);
    HandleList<TMaintenanceSchedules>(false);
    HandleList<TMaintenanceSites>(false);
    AddScriptClassHandler(QStringLiteral("TQuotationNotes"), &QuotationNotesCall);
    // This counter keeps texts, so it has its own handler instead of ScriptCounters, which stores
    // integers.
    AddScriptClassHandler(QStringLiteral("TMaintenanceItemCounter"), &MaintenanceCounterCall);
    // Equipment lines keep integer counters: reads take any index, while writes above
    // MaxCounterIndex are refused.
    AddScriptClassHandler(QStringLiteral("TEquipmentLine"),
                          [](void* instance, const QString& name, QVariantList& params, QVariant& result) {
                              return ScriptCounters(dynamic_cast<TEquipmentLine*>(static_cast<TBaseClass*>(instance)),
                                                    name, params, result, TEquipmentLine::MaxCounterIndex);
                          });
    // Runs for each engine, unlike the handlers above, which are global and keyed only by class
    // name.
    AddScriptLibraryExtension([](TScript* s) {
        AddContactScriptClasses(s);
        AddLineScriptClasses(s);
    });
    return true;
}();

} // namespace
