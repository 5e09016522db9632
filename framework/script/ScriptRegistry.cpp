/*
 * Wraps host objects into QVariant script values that can tell when the underlying object is gone,
 * and keeps the registry of functions, classes, members, enums and event prefixes. Class lookups
 * go through an index keyed by trimmed, upper-cased names. Member and default-property lookups
 * walk from a class up through its registered parents, falling back on TBaseClassInfo ancestry
 * when names are missing. The Add helpers fill a TScript's registry, ignore duplicates by name,
 * and create missing classes under TPersistent. Process-wide lists hold library extensions and
 * per-class handlers, separate from any one registry.
 */
#include "Acct_Base.h"
#include "Script.h"
#include <QHash>
#include <QRegularExpression>

// ---- script values ---------------------------------------------------------------------------------

bool TScriptObject::Alive() const
{
    if (!Instance)
        return false;
    // A value tied to an owner dies once the owner's life token has expired, even if Instance is
    // still set.
    if (Anchored && Anchor.expired())
        return false;
    // Without a containment test, a value that passed the checks above counts as alive.
    if (!Contains)
        return true;
    // The container is asked whether it still reaches the instance before anything on the instance
    // is read.
    if (!(*Contains)(Instance))
        return false;
    // Held, so the element may be read: is it still the one handed out?
    return ElementSerial == 0 || static_cast<const TXmlElement*>(Instance)->Serial() == ElementSerial;
}

QVariant ScriptObject(TBaseClass* object)
{
    // Null becomes a QVariant holding nullptr, not an invalid QVariant.
    if (!object)
        return QVariant::fromValue(nullptr);
    // Info is set from ClassType so ScriptBaseObject can later cast Instance back; the value is
    // tied to the object's own life token.
    TScriptObject o;
    o.Instance = object;
    o.ClassName = object->ClassName();
    o.Info = object->ClassType();
    o.Handler = object;
    o.Anchor = object->LifeToken();
    o.Anchored = true;
    return QVariant::fromValue(o);
}

// Info stays null here, so ScriptBaseObject returns nullptr for these values. The value is tied to
// a life token only when an owner is given, and the predicate is shared, not duplicated, across
// copies.
QVariant ScriptObject(void* instance, const QString& className, TBaseClass* owner,
                      std::function<bool(const void*)> contains)
{
    if (!instance)
        return QVariant::fromValue(nullptr);
    TScriptObject o;
    o.Instance = instance;
    o.ClassName = className;
    if (owner) {
        o.Handler = owner;
        o.Anchor = owner->LifeToken();
        o.Anchored = true;
    }
    if (contains)
        o.Contains = std::make_shared<const std::function<bool(const void*)>>(std::move(contains));
    return QVariant::fromValue(o);
}

QVariant ScriptClass(const TBaseClassInfo* cls)
{
    if (!cls)
        return QVariant::fromValue(nullptr);
    // A class reference points Instance at the class info and carries no anchor or predicate, so
    // Alive is true whenever cls was non-null.
    TScriptObject o;
    o.Instance = const_cast<TBaseClassInfo*>(cls);
    o.ClassName = cls->ClassName();
    o.Info = cls;
    o.IsClass = true;
    return QVariant::fromValue(o);
}

// Depth-first search of the element tree that compares pointers only; p itself is never
// dereferenced.
static bool ElementHolds(const TXmlElement* element, const void* p)
{
    if (element == p)
        return true;
    for (int i = 0; i < element->Count(); ++i)
        if (ElementHolds(element->Item(i), p))
            return true;
    return false;
}

QVariant ScriptXmlDocument(TXmlDocument* document, TBaseClass* owner)
{
    return ScriptObject(document, QStringLiteral("TJvSimpleXML"), owner,
                        [document](const void* p) { return p == document || ElementHolds(&document->Root(), p); });
}

// Records the element's serial at wrap time so Alive can later compare it with the current one.
QVariant ScriptXmlElement(TXmlElement* element, const QString& className)
{
    QVariant value = ScriptObject(element, className);
    if (element) {
        TScriptObject o = value.value<TScriptObject>();
        o.ElementSerial = element->Serial();
        value = QVariant::fromValue(o);
    }
    return value;
}

bool IsScriptObject(const QVariant& value)
{
    // Requires an exact metatype match; no conversion is attempted.
    return value.metaType() == QMetaType::fromType<TScriptObject>();
}

TScriptObject ScriptObjectOf(const QVariant& value)
{
    return IsScriptObject(value) ? value.value<TScriptObject>() : TScriptObject();
}

TBaseClass* ScriptBaseObject(const QVariant& value)
{
    const TScriptObject o = ScriptObjectOf(value);
    // Only values built from a TBaseClass instance (Info set) that are not class references are
    // cast; every other value gives nullptr.
    return o.Info && !o.IsClass ? static_cast<TBaseClass*>(o.Instance) : nullptr;
}

const TBaseClassInfo* ScriptClassOf(const QVariant& value)
{
    const TScriptObject o = ScriptObjectOf(value);
    return o.IsClass ? o.Info : nullptr;
}

// ---- registry --------------------------------------------------------------------------------------

static bool SameName(const QString& a, const QString& b)
{
    // All registry names compare case-insensitively.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const TScriptFunction* TScriptRegistry::FindFunction(const QString& name) const
{
    // Linear scan; the first registered match is returned.
    for (const auto& f : m_functions)
        if (SameName(f.Name, name))
            return &f;
    return nullptr;
}

TScriptClass* TScriptRegistry::FindClass(const QString& name)
{
    // Uses the same trimmed, upper-cased key as AppendClass, so " tfoo " finds "TFoo".
    return m_classIndex.value(name.trimmed().toUpper(), nullptr);
}

const TScriptClass* TScriptRegistry::FindClass(const QString& name) const
{
    // The lookup changes nothing, so the const overload reuses the non-const one.
    return const_cast<TScriptRegistry*>(this)->FindClass(name);
}

const TScriptEnum* TScriptRegistry::FindEnum(const QString& name) const
{
    for (const auto& e : m_enums)
        if (SameName(e.Name, name))
            return &e;
    return nullptr;
}

TScriptClass* TScriptRegistry::AppendClass(const QString& name, const QString& parent, const TBaseClassInfo* info)
{
    // Classes are heap-owned so the raw pointers in m_classIndex stay valid as m_classes grows.
    // There is no duplicate check: a second class with the same key replaces the index entry,
    // while both stay in m_classes.
    auto c = std::make_unique<TScriptClass>();
    c->Name = name;
    c->Parent = parent;
    c->Info = info;
    m_classIndex.insert(name.trimmed().toUpper(), c.get());
    m_classes.push_back(std::move(c));
    return m_classes.back().get();
}

// The registered parent of a class: by name, else the nearest registered ancestor of its class info.
static const TScriptClass* ParentOf(const TScriptRegistry& reg, const TScriptClass* c)
{
    const TScriptClass* parent = c->Parent.isEmpty() ? nullptr : reg.FindClass(c->Parent);
    if (!parent && c->Info) {
        // Starts at the info's parent so a class never counts as its own ancestor.
        for (const TBaseClassInfo* i = c->Info->Parent(); i && !parent; i = i->Parent())
            parent = reg.FindClass(i->ClassName());
    }
    return parent;
}

// The registered classes from ClassName (or Info's nearest registered class) up to the root.
template <class Fn>
static const TScriptMember* WalkClasses(const TScriptRegistry& reg, const QString& className,
                                        const TBaseClassInfo* info, Fn match)
{
    const TScriptClass* c = reg.FindClass(className);
    if (!c) {
        // An unregistered class name falls back to the nearest registered class along the info
        // chain.
        for (const TBaseClassInfo* i = info; i && !c; i = i->Parent())
            c = reg.FindClass(i->ClassName());
    }
    for (int depth = 0; c && depth < 64; ++depth) { // a bound against a parent cycle
        // A class's own members are tried before its ancestors', so a member redeclared lower down
        // shadows the inherited one.
        for (const auto& m : c->Members)
            if (match(m))
                return &m;
        c = ParentOf(reg, c);
    }
    return nullptr;
}

const TScriptMember* TScriptRegistry::FindMember(const QString& className, const QString& name,
                                                 const TBaseClassInfo* info) const
{
    const QString n = name.trimmed();
    return WalkClasses(*this, className, info, [&](const TScriptMember& m) { return SameName(m.Name, n); });
}

const TScriptMember* TScriptRegistry::FindDefault(const QString& className, const TBaseClassInfo* info) const
{
    // Returns the first indexed property flagged as default, searching the nearest class first.
    return WalkClasses(*this, className, info, [](const TScriptMember& m) {
        return m.MemberKind == TScriptMember::IndexedProperty && m.Default;
    });
}

bool TScriptRegistry::DerivesFrom(const QString& className, const QString& ancestor, const TBaseClassInfo* info) const
{
    // A class counts as deriving from itself.
    if (SameName(className, ancestor))
        return true;
    const TScriptClass* c = FindClass(className);
    if (!c) {
        // For an unregistered class, the info chain's names are compared directly before falling
        // back to the registered chain.
        for (const TBaseClassInfo* i = info; i && !c; i = i->Parent()) {
            if (SameName(i->ClassName(), ancestor))
                return true;
            c = FindClass(i->ClassName());
        }
    }
    for (int depth = 0; c && depth < 64; ++depth) {
        if (SameName(c->Name, ancestor))
            return true;
        c = ParentOf(*this, c);
    }
    return false;
}

// Returns -1 for an unknown class and 0 if no match is found. With TB(TA) and Foo declared only on
// TB, MayHaveMember("TA", "Foo") returns 1, because the loop visits TB, which derives from TA.
int TScriptRegistry::MayHaveMember(const QString& className, const QString& name) const
{
    if (!FindClass(className))
        return -1;
    if (FindMember(className, name))
        return 1;
    const QString n = name.trimmed();
    for (const auto& c : m_classes) {
        if (!DerivesFrom(c->Name, className))
            continue;
        for (const auto& m : c->Members)
            if (SameName(m.Name, n))
                return 1;
    }
    return 0;
}

void TScriptRegistry::AddEventClasses(const QString& prefix, const QStringList& classes)
{
    const QString key = prefix.toUpper();
    const auto it = m_events.find(key);
    if (it == m_events.end()) {
        m_events.insert(key, classes);
        return;
    }
    // A later registration blanks each slot that disagrees with the stored one. Stored [TA, TB,
    // TC] followed by [TA, TX] becomes [TA, "", ""]: slot 1 differs and slot 2 lies past the new
    // list.
    for (int i = 0; i < it->size(); ++i)
        if (i >= classes.size() || !SameName(it->at(i), classes.at(i)))
            (*it)[i].clear();
}

QStringList TScriptRegistry::EventClasses(const QString& routine) const
{
    static const char* const conduitEvents[] = {"BeforeLoad", "AfterLoad", "BeforePost", "AfterPost"};
    static const char* const itemEvents[] = {"LoadItem", "PostItem", "PostSuccess", "PostError"};
    const QString name = routine.trimmed();
    // "Orders_BeforeLoad" splits at the last underscore into the key "ORDERS_", which keeps the
    // underscore, and the event "BeforeLoad". No underscore, or only a leading one, gives an empty
    // list.
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut <= 0)
        return {};
    const auto it = m_events.constFind(name.left(cut + 1).toUpper());
    if (it == m_events.constEnd())
        return {};
    const QString event = name.mid(cut + 1);
    for (const char* e : itemEvents)
        if (SameName(event, QLatin1String(e)))
            return *it;
    // Item events get the whole class list; conduit events get only its first two entries.
    for (const char* e : conduitEvents)
        if (SameName(event, QLatin1String(e)))
            return it->mid(0, 2);
    return {};
}

std::vector<TScriptEntry> TScriptRegistry::Entries() const
{
    // Order: functions, then enums, then each class's header entry followed by its members, all in
    // registration order.
    std::vector<TScriptEntry> out;
    for (const auto& f : m_functions)
        out.push_back({f.Category, QString(), f.Declaration});
    for (const auto& e : m_enums)
        out.push_back({QStringLiteral("Types"), QString(),
                       QStringLiteral("type %1 = (%2);").arg(e.Name, e.Values.join(QLatin1String(", ")))});
    for (const auto& c : m_classes) {
        out.push_back({QStringLiteral("Classes"), c->Name,
                       c->Parent.isEmpty() ? QStringLiteral("class %1").arg(c->Name)
                                           : QStringLiteral("class %1(%2)").arg(c->Name, c->Parent)});
        for (const auto& m : c->Members)
            out.push_back({QStringLiteral("Classes"), c->Name, m.Declaration});
    }
    return out;
}

void TScriptRegistry::Clear()
{
    m_functions.clear();
    m_classes.clear();
    // The index holds raw pointers into m_classes, so it must be cleared along with them.
    m_classIndex.clear();
    m_enums.clear();
    m_events.clear();
}

// ---- registration helpers --------------------------------------------------------------------------

QString ScriptDeclarationName(const QString& declaration)
{
    // "function Add:TItem;" reduces to "function Add" and then "Add"; "procedure
    // Delete(Index:Integer);" reduces to "procedure Delete" and then "Delete".
    QString s = declaration.section(QLatin1Char('('), 0, 0).trimmed();
    s = s.section(QLatin1Char(':'), 0, 0).trimmed();
    static const QRegularExpression words(QStringLiteral("\\b(procedure|function|constructor)\\s+"),
                                          QRegularExpression::CaseInsensitiveOption);
    s.remove(words);
    return s.remove(QLatin1Char(';')).trimmed();
}

void AddFunction(TScript* script, TBaseClass* handler, const QString& declaration, const QString& category)
{
    const QString name = ScriptDeclarationName(declaration);
    // The first declaration of a name wins, and later ones are ignored.
    if (name.isEmpty() || script->Registry().FindFunction(name))
        return;
    TScriptFunction f;
    f.Name = name;
    f.Declaration = declaration;
    f.Category = category;
    // Without a handler, the script's base handler is used and no life token is tracked.
    f.Handler = handler ? handler : script->BaseHandler();
    if (handler) {
        f.HandlerLife = handler->LifeToken();
        f.Tracked = true;
    }
    script->Registry().AppendFunction(std::move(f));
}

static TScriptClass* RequireClass(TScript* script, const QString& className)
{
    TScriptClass* c = script->Registry().FindClass(className);
    // An unknown class is created under TPersistent with no class info.
    if (!c)
        c = script->Registry().AppendClass(className, QStringLiteral("TPersistent"), nullptr);
    return c;
}

void AddMethod(TScript* script, const QString& className, const QString& declaration)
{
    TScriptClass* c = RequireClass(script, className);
    const QString decl = declaration.trimmed();
    // Methods are compared by their whole trimmed declaration, case-insensitively, so overloads
    // with different parameters are both kept.
    for (const auto& m : c->Members)
        if (m.MemberKind == TScriptMember::Method && SameName(m.Declaration.trimmed(), decl))
            return;
    TScriptMember m;
    m.MemberKind = TScriptMember::Method;
    m.Name = ScriptDeclarationName(decl);
    m.Declaration = declaration;
    c->Members.push_back(std::move(m));
}

static bool HasProperty(const TScriptClass* c, const QString& name)
{
    // Any non-method member with the name, whether property, indexed or published, blocks a new
    // property.
    for (const auto& m : c->Members)
        if (m.MemberKind != TScriptMember::Method && SameName(m.Name, name))
            return true;
    return false;
}

void AddProperty(TScript* script, const QString& className, bool isDefault, const QString& indexType,
                 const QString& typeName, const QString& name)
{
    TScriptClass* c = RequireClass(script, className);
    if (HasProperty(c, name))
        return;
    TScriptMember m;
    m.Name = name;
    m.TypeName = typeName;
    m.IndexType = indexType;
    // The default flag is kept only for indexed properties.
    m.Default = isDefault && !indexType.isEmpty();
    if (indexType.isEmpty()) {
        m.MemberKind = TScriptMember::Property;
        m.Declaration = QStringLiteral("property %1: %2").arg(name, typeName);
    } else {
        m.MemberKind = TScriptMember::IndexedProperty;
        m.Declaration = QStringLiteral("property %1[%2]: %3%4")
                            .arg(name, indexType, typeName, m.Default ? QStringLiteral("; default") : QString());
    }
    c->Members.push_back(std::move(m));
}

void AddClass(TScript* script, const TBaseClassInfo* cls)
{
    if (!cls || script->Registry().FindClass(cls->ClassName()))
        return;
    QString parentName;
    // Ancestors are registered first, so each parent exists before its child; a root class is
    // placed under TPersistent, which itself sits under TObject.
    if (cls->Parent()) {
        AddClass(script, cls->Parent());
        parentName = cls->Parent()->ClassName();
    } else {
        AddClass(script, QStringLiteral("TPersistent"), QStringLiteral("TObject"));
        parentName = QStringLiteral("TPersistent");
    }
    script->Registry().AppendClass(cls->ClassName(), parentName, cls);
}

void AddClass(TScript* script, const QString& className, const QString& parentName)
{
    if (script->Registry().FindClass(className))
        return;
    // Only TPersistent and TObject are created on demand; any other missing parent is recorded by
    // name but stays unregistered, and ParentOf then finds nothing for it.
    if (!parentName.isEmpty() && !script->Registry().FindClass(parentName)) {
        if (SameName(parentName, QStringLiteral("TPersistent")))
            AddClass(script, parentName, QStringLiteral("TObject"));
        else if (SameName(parentName, QStringLiteral("TObject")))
            AddClass(script, parentName, QString());
    }
    script->Registry().AppendClass(className, parentName, nullptr);
}

void AddEnum(TScript* script, const QString& typeName, const QString& commaValues)
{
    if (script->Registry().FindEnum(typeName))
        return;
    TScriptEnum e;
    e.Name = typeName;
    // Empty pieces are dropped, so "a,,b" yields two values.
    for (const QString& v : commaValues.split(QLatin1Char(','), Qt::SkipEmptyParts))
        e.Values << v.trimmed();
    script->Registry().AppendEnum(std::move(e));
}

void AddPublished(TScript* script, const QString& className, const QString& name, const QString& typeName,
                  std::function<QVariant(void*)> get, std::function<void(void*, const QVariant&)> set)
{
    TScriptClass* c = RequireClass(script, className);
    if (HasProperty(c, name))
        return;
    TScriptMember m;
    m.MemberKind = TScriptMember::Published;
    m.Name = name;
    m.TypeName = typeName;
    // Properties with no setter are marked " (read)" in their declaration.
    m.Declaration =
        QStringLiteral("property %1: %2%3").arg(name, typeName, set ? QString() : QStringLiteral(" (read)"));
    m.Get = std::move(get);
    m.Set = std::move(set);
    c->Members.push_back(std::move(m));
}

void AddLineListScriptFunctions(TScript* script, const QString& listClass, const QString& itemClass, bool withDelete,
                                const QString& parent)
{
    // The list class gets Items[Integer] of the item type and an Add method that returns an item.
    AddClass(script, itemClass, parent);
    AddClass(script, listClass, parent);
    AddProperty(script, listClass, false, QStringLiteral("Integer"), itemClass, QStringLiteral("Items"));
    AddMethod(script, listClass, QStringLiteral("function Add:%1;").arg(itemClass));
    if (withDelete)
        AddMethod(script, listClass, QStringLiteral("procedure Delete(Index:Integer);"));
}

static std::vector<std::function<void(TScript*)>>& Extensions()
{
    // Process-wide and kept in registration order, independent of any TScript.
    static std::vector<std::function<void(TScript*)>> list;
    return list;
}

void AddScriptLibraryExtension(std::function<void(TScript*)> fn)
{
    Extensions().push_back(std::move(fn));
}

const std::vector<std::function<void(TScript*)>>& ScriptLibraryExtensions()
{
    return Extensions();
}

static QHash<QString, TScriptClassHandler>& ClassHandlers()
{
    static QHash<QString, TScriptClassHandler> handlers;
    return handlers;
}

void AddScriptClassHandler(const QString& className, TScriptClassHandler handler)
{
    // A handler registered again under the same trimmed, upper-cased name replaces the earlier
    // one.
    ClassHandlers().insert(className.trimmed().toUpper(), std::move(handler));
}

const TScriptClassHandler* FindScriptClassHandler(const QString& className)
{
    const auto& handlers = ClassHandlers();
    if (handlers.isEmpty())
        return nullptr;
    const auto it = handlers.constFind(className.trimmed().toUpper());
    // The pointer points into the hash, so a later AddScriptClassHandler may invalidate it.
    return it == handlers.constEnd() ? nullptr : &*it;
}
