#pragma once
// The script engine: a library in one of four languages (PascalScript, C++Script, JScript,
// BasicScript) turned into JavaScript by the language's front end (ScriptFront.h) and run on
// QJSEngine, the registry of what the framework offers to scripts, and the values that carry native
// objects into scripts and back.
#include "Errors.h"
#include "ScriptFront.h"
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class TBaseClass;
class TBaseClassInfo;
class QJSEngine;
class QJSValue;
class TScriptBridge;
class TScript;
class TXmlDocument;
class TXmlElement;

// A script that does not compile, a routine that raised, or a misuse of the engine.
class EScriptError : public Exception {
    using Exception::Exception;
};

// A native object as a script value. TBaseClass objects are their own handler; other objects
// (documents, elements, lists, errors) are served by the CallMethod of the object that owns them.
struct TScriptObject {
    void* Instance = nullptr;
    QString ClassName; // the script class ("TInvoice", "TJclSimpleXMLElem")
    const TBaseClassInfo* Info = nullptr; // set for TBaseClass objects and class references
    bool IsClass = false; // a class reference (Instance is the TBaseClassInfo)
    TBaseClass* Handler = nullptr; // whose CallMethod / GetProperty / SetProperty serve it
    std::weak_ptr<const void> Anchor; // expires with the object or with its owner
    bool Anchored = false;
    // Tells whether the owner still holds the object (an element still in its document ...).
    std::shared_ptr<const std::function<bool(const void*)>> Contains;
    // XML elements: the element's serial when it was handed out, so that an element made later at
    // its address is not taken for it. 0 for other objects.
    quint64 ElementSerial = 0;

    bool IsNull() const { return !Instance; }
    bool Alive() const;
    bool operator==(const TScriptObject& other) const
    {
        return Instance == other.Instance && ClassName == other.ClassName && IsClass == other.IsClass;
    }
};
Q_DECLARE_METATYPE(TScriptObject)

// Script values of native objects. A null pointer gives the script's null.
QVariant ScriptObject(TBaseClass* object);
// An object owned by Owner (it is freed with Owner). Without Owner, the object belongs to the
// object the script addressed when it was returned. Contains, when given, is asked before every
// use whether the owner still holds the object.
QVariant ScriptObject(void* instance, const QString& className, TBaseClass* owner = nullptr,
                      std::function<bool(const void*)> contains = {});
QVariant ScriptClass(const TBaseClassInfo* cls);
// A document of Owner, checked so that freed elements of it are reported, never touched.
QVariant ScriptXmlDocument(TXmlDocument* document, TBaseClass* owner);
// An element of such a document (ClassName "TJclSimpleXMLElem" or its Items view).
QVariant ScriptXmlElement(TXmlElement* element, const QString& className);

bool IsScriptObject(const QVariant& value);
TScriptObject ScriptObjectOf(const QVariant& value); // an empty object for other values
// The native pointer of a script value; nullptr for null or other values.
template <class T>
T* ScriptInstance(const QVariant& value)
{
    return static_cast<T*>(ScriptObjectOf(value).Instance);
}
// The TBaseClass of a script value (not of a class reference); nullptr otherwise.
TBaseClass* ScriptBaseObject(const QVariant& value);
template <class T>
T* ScriptBase(const QVariant& value)
{
    return dynamic_cast<T*>(ScriptBaseObject(value));
}
// The class reference of a script value; nullptr otherwise.
const TBaseClassInfo* ScriptClassOf(const QVariant& value);

// ---------------------------------------------------------------------------------------------------
// The registry: what the engine offers, in registration order; the script editor lists it.

struct TScriptMember {
    enum Kind { Method, Property, IndexedProperty, Published };
    Kind MemberKind = Method;
    QString Name;
    QString Declaration; // methods: the text given; properties: built from the parts
    QString TypeName;
    QString IndexType; // indexed properties
    bool Default = false; // the default indexed property of its class
    std::function<QVariant(void* instance)> Get; // published properties
    std::function<void(void* instance, const QVariant& value)> Set; // none: read-only
};

struct TScriptClass {
    QString Name;
    QString Parent;
    const TBaseClassInfo* Info = nullptr; // framework classes
    std::vector<TScriptMember> Members;
};

struct TScriptFunction {
    QString Name;
    QString Declaration;
    QString Category;
    TBaseClass* Handler = nullptr;
    std::weak_ptr<const void> HandlerLife;
    bool Tracked = false; // HandlerLife applies
};

struct TScriptEnum {
    QString Name;
    QStringList Values;
};

// One line of the editor's list: Class is empty for functions and types.
struct TScriptEntry {
    QString Category;
    QString ClassName;
    QString Declaration;
};

class TScriptRegistry {
public:
    const TScriptFunction* FindFunction(const QString& name) const; // letter case ignored
    TScriptClass* FindClass(const QString& name);
    const TScriptClass* FindClass(const QString& name) const;
    const TScriptEnum* FindEnum(const QString& name) const;
    const std::vector<TScriptFunction>& Functions() const { return m_functions; }
    const std::vector<std::unique_ptr<TScriptClass>>& Classes() const { return m_classes; }
    const std::vector<TScriptEnum>& Enums() const { return m_enums; }
    // Everything registered, functions and types first, then classes with their members.
    std::vector<TScriptEntry> Entries() const;
    // The member of that name on the class or its ancestors; nullptr when none.
    const TScriptMember* FindMember(const QString& className, const QString& name,
                                    const TBaseClassInfo* info = nullptr) const;
    // The default indexed property of the class or its ancestors.
    const TScriptMember* FindDefault(const QString& className, const TBaseClassInfo* info = nullptr) const;
    // Whether an object declared of the class may have the member: the class, an ancestor or a
    // registered descendant has it (1), none has (0), the class is not registered (-1).
    int MayHaveMember(const QString& className, const QString& name) const;
    // Whether the class is Ancestor or derives from it.
    bool DerivesFrom(const QString& className, const QString& ancestor, const TBaseClassInfo* info = nullptr) const;

    // The classes of the parameters of the events a plugin raises for a conduit, whose routines
    // are named Prefix and the event ("MYOB_Invoice_" and "LoadItem"): the plugin's, the
    // conduit's and the record's. Two registrations of a prefix that disagree leave that class
    // empty.
    void AddEventClasses(const QString& prefix, const QStringList& classes);
    // The classes of a routine's parameters when its name is one of an event; empty otherwise.
    QStringList EventClasses(const QString& routine) const;
    void Clear();

    // Used by the registration helpers.
    void AppendFunction(TScriptFunction function) { m_functions.push_back(std::move(function)); }
    TScriptClass* AppendClass(const QString& name, const QString& parent, const TBaseClassInfo* info);
    void AppendEnum(TScriptEnum type) { m_enums.push_back(std::move(type)); }

private:
    std::vector<TScriptFunction> m_functions;
    std::vector<std::unique_ptr<TScriptClass>> m_classes;
    QHash<QString, TScriptClass*> m_classIndex; // upper-case name
    std::vector<TScriptEnum> m_enums;
    QHash<QString, QStringList> m_events; // upper-case prefix
};

// ---------------------------------------------------------------------------------------------------
// The engine.

class TScript {
public:
    TScript();
    ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    // Forgets the program, the lines, the registrations and every object that scripts created.
    void Clear();

    // "PascalScript", "C++Script", "JScript" (the default) or "BasicScript"; a first line
    // "#language <name>" overrides this (no later line does).
    const QString& Language() const { return m_language; }
    void SetLanguage(const QString& language) { m_language = language; }
    QStringList& Lines() { return m_lines; }
    const QStringList& Lines() const { return m_lines; }

    // Compiles and runs the library's top level. False with ErrorMsg (in the terms of the library's
    // language) and ErrorPos ("line:column", 1-based, of Lines) on failure; the engine then holds no
    // program.
    bool Compile();
    bool Compiled() const { return m_compiled; }
    const QString& ErrorMsg() const { return m_errorMsg; }
    const QString& ErrorPos() const { return m_errorPos; }

    // The name of the library's routine called Name in any letter case; empty when there is none.
    QString FindRoutine(const QString& name) const;
    bool HasRoutine(const QString& name) const { return !FindRoutine(name).isEmpty(); }
    // Calls a routine (found without regard to letter case) with Args. An argument whose ByRef
    // flag is set is read back into Args afterwards: the parameter's final value. JScript gets it
    // as { value: ... } (valueOf gives the value), so that both "Accept = false" and
    // "Accept.value = false" work; the other languages get the plain value.
    // Objects are passed as ScriptObject values. Raises EScriptError when the routine raises, is
    // missing or is interrupted: the text of what the script raised itself, or the engine's error
    // in the words of the library's language followed by " at line N" (N counts the lines of
    // Lines, as ErrorPos does).
    QVariant CallRoutine(const QString& name, QVariantList& args, const std::vector<bool>& byRef = {});

    // Stops the running script (from any thread); the call then fails with "Interrupted".
    void Interrupt();
    // A call running longer than this is interrupted; 0 (the default) sets no limit.
    void SetTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int TimeLimit() const { return m_timeLimit; }

    TScriptRegistry& Registry() { return m_registry; }
    const TScriptRegistry& Registry() const { return m_registry; }

    // ShowMessage of a script: never a box (scripts run unattended); the text goes here, and the
    // plugin running an event routes it to its debug log (TScriptMessageScope).
    std::function<void(const QString&)> OnShowMessage;
    void ShowMessage(const QString& text) const
    {
        if (OnShowMessage)
            OnShowMessage(text);
    }

    // Objects created for a script (records, datasets) belong to the engine until Clear. Handler
    // serves the object (the engine's own handler when nullptr) and must live as long as the engine.
    QVariant Own(std::unique_ptr<TBaseClass> object);
    template <class T>
    QVariant Own(std::unique_ptr<T> object, const QString& className, TBaseClass* handler = nullptr)
    {
        void* p = object.get();
        auto holder = std::make_shared<Holder<T>>(std::move(object));
        return OwnHolder(holder, p, className, handler);
    }

    // Serves the global library and objects without an owner of their own.
    TBaseClass* BaseHandler() const { return m_baseHandler.get(); }
    // The engine whose script is calling into native code right now (nullptr outside calls).
    static TScript* Current();

private:
    friend class TScriptBridge;
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        explicit Holder(std::unique_ptr<T> p) : Object(std::move(p)) {}
        std::unique_ptr<T> Object;
    };
    QVariant OwnHolder(std::shared_ptr<HolderBase> holder, void* instance, const QString& className,
                       TBaseClass* handler);
    void ResetEngine();
    void StartGuard();
    void StopGuard();
    void InstallGlobals();
    // A script error's text in the library's language, and its line when the engine raised it.
    struct ErrorText {
        QString Text;
        int Line = 0;
    };
    ErrorText TextOf(const QJSValue& error) const;
    // The text with the routine and the line within it where the error arose.
    QString ErrorPlace(const ErrorText& text) const;

    QString m_language = QStringLiteral("JScript");
    QStringList m_lines;
    bool m_compiled = false;
    bool m_refObjects = true; // by-reference arguments go in as { value: ... } (JScript)
    QString m_errorMsg;
    QString m_errorPos;
    int m_timeLimit = 0;
    TScriptRegistry m_registry;
    std::unique_ptr<TBaseClass> m_baseHandler;
    std::unique_ptr<TBaseClass> m_itemHandler;
    std::vector<std::shared_ptr<HolderBase>> m_owned;
    std::vector<std::unique_ptr<TBaseClass>> m_ownedObjects;
    std::unique_ptr<TScriptBridge> m_bridge;
    std::unique_ptr<QJSEngine> m_engine;
    QStringList m_routines;
    // The library's routines by the line of their headers, for the place of a run-time error.
    std::vector<std::pair<int, QString>> m_routineLines;
    struct Watchdog;
    std::unique_ptr<Watchdog> m_watchdog;
};

// The names of [Scripts] Language 0 to 3.
const QStringList& ScriptLanguageNames();
// A declaration of the registry (written as PascalScript writes it) as Language writes it:
// "function FileExists(const FileName: string): Boolean;" is "bool FileExists(string FileName)"
// in C++Script, "function FileExists(FileName)" in JScript, "function FileExists(FileName As
// String) As Boolean" in BasicScript.
QString ScriptDeclarationIn(TScriptLanguage language, const QString& declaration);
// The run-time library for the editor's list, declared as the registry declares.
const std::vector<TScriptEntry>& ScriptRuntimeEntries();
// What a library in the language ends with: the main block "begin end." of PascalScript, "{ }" of
// C++Script, nothing for the others (CR LF line ends).
QString ScriptLanguageTrailer(TScriptLanguage language);
// The language of a name in any letter case; false when there is none.
bool ScriptLanguageOf(const QString& name, TScriptLanguage* language);

// ShowMessage goes to Sink while the scope lives.
class TScriptMessageScope {
public:
    TScriptMessageScope(TScript* script, std::function<void(const QString&)> sink)
        : m_script(script), m_previous(script->OnShowMessage)
    {
        script->OnShowMessage = std::move(sink);
    }
    ~TScriptMessageScope() { m_script->OnShowMessage = std::move(m_previous); }
    TScriptMessageScope(const TScriptMessageScope&) = delete;
    TScriptMessageScope& operator=(const TScriptMessageScope&) = delete;

private:
    TScript* m_script;
    std::function<void(const QString&)> m_previous;
};

// ---------------------------------------------------------------------------------------------------
// Registration helpers. Each leaves what the engine already has alone, so registering twice is
// harmless.

// The name of a declared routine: "function FileExists(const FileName: string): Boolean;" gives
// "FileExists".
QString ScriptDeclarationName(const QString& declaration);
// A global function served by Handler's CallMethod (the engine's own handler when nullptr).
void AddFunction(TScript* script, TBaseClass* handler, const QString& declaration, const QString& category);
// A method of the class, served by CallMethod of the object's handler.
void AddMethod(TScript* script, const QString& className, const QString& declaration);
// Without IndexType a plain property (GetProperty / SetProperty of the handler); with one an indexed
// property served by CallMethod as "<NAME>.GET" and "<NAME>.SET".
void AddProperty(TScript* script, const QString& className, bool isDefault, const QString& indexType,
                 const QString& typeName, const QString& name);
// A framework class, after its ancestors.
void AddClass(TScript* script, const TBaseClassInfo* cls);
// Any other class by name, with the name of its (already registered) parent.
void AddClass(TScript* script, const QString& className, const QString& parentName);
// An enumeration type; its values become script constants with their ordinals.
void AddEnum(TScript* script, const QString& typeName, const QString& commaValues);
// A published property of the class: read by Get, written by Set (read-only without Set).
void AddPublished(TScript* script, const QString& className, const QString& name, const QString& typeName,
                  std::function<QVariant(void*)> get, std::function<void(void*, const QVariant&)> set = {});

// The same for a class C: the instance arrives as C*.
template <class C>
void AddPublishedOf(TScript* script, const QString& className, const QString& name, const QString& typeName,
                    std::function<QVariant(C*)> get, std::function<void(C*, const QVariant&)> set = {})
{
    auto cast = [](void* p) -> C* {
        if constexpr (std::is_base_of_v<TBaseClass, C>)
            return dynamic_cast<C*>(static_cast<TBaseClass*>(p));
        else
            return static_cast<C*>(p);
    };
    std::function<void(void*, const QVariant&)> setter;
    if (set)
        setter = [cast, set](void* p, const QVariant& v) {
            if (C* c = cast(p))
                set(c, v);
        };
    AddPublished(
        script, className, name, typeName,
        [cast, get](void* p) -> QVariant {
            C* c = cast(p);
            return c ? get(c) : QVariant();
        },
        setter);
}

// A list class in the line-list pattern: "function Add:<Item>;", optionally "procedure
// Delete(Index:Integer);", and the indexed property Items[Integer] of the item class. The owning
// record's CallMethod serves "ADD", "DELETE" and "ITEMS.GET" (see ScriptLineList).
void AddLineListScriptFunctions(TScript* script, const QString& listClass, const QString& itemClass,
                                bool withDelete = true, const QString& parent = QStringLiteral("TPersistent"));

// Serves "ADD", "DELETE" and "ITEMS.GET" for a list of items held by unique_ptr (or any container
// of pointers). Returns true when the method was one of these. Items returned to the script are
// checked against the list before every use, so a deleted line is reported as freed.
template <class List, class Add>
bool ScriptLineList(List* list, const QString& itemClass, const QString& methodName, QVariantList& params,
                    QVariant& result, Add add)
{
    auto contains = [list](const void* p) {
        for (const auto& item : *list)
            if (static_cast<const void*>(&*item) == p)
                return true;
        return false;
    };
    const QString name = methodName.trimmed().toUpper();
    if (name == QLatin1String("ADD")) {
        result = ScriptObject(static_cast<void*>(add()), itemClass, nullptr, contains);
        return true;
    }
    if (name == QLatin1String("ITEMS.GET") || name == QLatin1String("DELETE")) {
        const qsizetype index = params.value(0).toLongLong();
        if (index < 0 || index >= qsizetype(std::size(*list)))
            throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(index));
        auto it = std::begin(*list) + index;
        if (name == QLatin1String("DELETE")) {
            list->erase(it);
            result = QVariant();
        } else {
            result = ScriptObject(static_cast<void*>(&**it), itemClass, nullptr, contains);
        }
        return true;
    }
    return false;
}

// Runs Fn for every engine when TBaseClass registers the framework's library: record units add the
// classes the library holds (contacts, line lists ...) at start-up.
void AddScriptLibraryExtension(std::function<void(TScript*)> fn);
const std::vector<std::function<void(TScript*)>>& ScriptLibraryExtensions();

// Methods (and indexed properties, "<NAME>.GET" / "<NAME>.SET") of a library class that
// TBaseClass.CallMethod serves for every handler, such as the counters of an equipment line. The
// handler answers true when it knew the method (name upper-cased and trimmed).
using TScriptClassHandler =
    std::function<bool(void* instance, const QString& methodName, QVariantList& params, QVariant& result)>;
void AddScriptClassHandler(const QString& className, TScriptClassHandler handler);
const TScriptClassHandler* FindScriptClassHandler(const QString& className);
