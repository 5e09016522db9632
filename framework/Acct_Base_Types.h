#pragma once
// Shared enumerations, events and class references of the record, conduit and plugin model.
#include "DateTime.h"
#include "Errors.h"
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TBaseClass;
class TConduitItem;
class TConduitItemPair;
class TConduit;
class TAccount;
class TAcctData;
class TScript; // a compiled script library (script bridge)
class TConfig; // settings frame of a plugin (base frames)
class TFilterBase; // record-filter frame of a conduit (base frames)
class TEditBase; // record editor frame (base frames)
class QWidget;

// What happened to a record in its own system; the ordinals also number the capability bits.
enum TConduitAction : quint8 { caRead = 0, caNew = 1, caUpdate = 2, caDelete = 3 };

// The two sides of a conduit.
enum TConduitAccount : quint8 { caSource = 0, caTarget = 1 };

constexpr TConduitAccount OtherSideTable[2] = {caTarget, caSource};
inline TConduitAccount OtherSide(TConduitAccount side)
{
    return OtherSideTable[side];
}

// Capability bits of a record kind: 1 << TConduitAction.
enum TConduitOperation : int { opRead = 1, opNew = 2, opUpdate = 4, opDelete = 8 };
constexpr int OperationBit(TConduitAction action)
{
    return 1 << int(action);
}

// User action of a pair.
enum TUserAction : quint8 {
    uaSourceUpdatesTarget = 0,
    uaTargetUpdatesSource = 1,
    uaDoNotProcess = 2,
    uaMarkAsUpdated = 3
};
// "Source Updates Target", "Target Updates Source", "Do Not Process", "Mark As Updated".
QString UserActionCaption(int userAction);

// Raised for misuse of the framework (an unregistered class name, an abstract class created).
class EFrameworkError : public Exception {
    using Exception::Exception;
};

// Events. All are optional: an empty std::function is skipped.
using TDebugEvent = std::function<void(TBaseClass* sender, const QString& msg)>;
using TPostLogEvent = std::function<void(TAccount* sender, TConduit* conduit, TAccount* source, TAccount* target,
                                         const QString& text, const QString& message, bool success, double value)>;
using TProgressEvent =
    std::function<void(TConduit* sender, TConduitAccount side, int total, int position, const QString& msg)>;

// ---------------------------------------------------------------------------------------------------
// Class references. Every framework class has one static descriptor; a class reference is a pointer
// to it. Class names ("TInvoice") are data: they go into the sync table, XML roots and picture names.

class TBaseClassInfo {
public:
    // An empty display name means: the class name without a leading "T".
    TBaseClassInfo(const char* className, const TBaseClassInfo* parent, const QString& displayName = QString());
    virtual ~TBaseClassInfo() = default;
    TBaseClassInfo(const TBaseClassInfo&) = delete;
    TBaseClassInfo& operator=(const TBaseClassInfo&) = delete;

    const QString& ClassName() const { return m_className; }
    const TBaseClassInfo* Parent() const { return m_parent; }
    virtual QString DisplayName() const;
    bool InheritsFrom(const TBaseClassInfo* other) const; // true for the class itself

private:
    QString m_className;
    const TBaseClassInfo* m_parent;
    QString m_displayName;
};

// The class name without a leading "T" or "t".
QString StripClassPrefix(const QString& className);

class TConduitItemClassInfo : public TBaseClassInfo {
public:
    using Factory = std::unique_ptr<TConduitItem> (*)(TConduitItemPair* owner, TConduitAccount account);
    TConduitItemClassInfo(const char* className, const TBaseClassInfo* parent, Factory factory,
                          const QString& displayName = QString())
        : TBaseClassInfo(className, parent, displayName), m_factory(factory)
    {
    }
    // The virtual constructor. EFrameworkError for a class without factory.
    std::unique_ptr<TConduitItem> Create(TConduitItemPair* owner, TConduitAccount account) const;

private:
    Factory m_factory;
};
using TConduitItemClass = const TConduitItemClassInfo*;

class TConduitClassInfo : public TBaseClassInfo {
public:
    using Factory = std::unique_ptr<TConduit> (*)(TAccount* source, TAccount* target);
    using ItemClassFn = TConduitItemClass (*)();
    TConduitClassInfo(const char* className, const TBaseClassInfo* parent, Factory factory, ItemClassFn itemClass,
                      bool hasDisplayValue = false, bool hasDisplayDate = false)
        : TBaseClassInfo(className, parent), m_factory(factory), m_itemClass(itemClass),
          m_hasDisplayValue(hasDisplayValue), m_hasDisplayDate(hasDisplayDate)
    {
    }
    // The record class's display name.
    QString DisplayName() const override;
    TConduitItemClass ItemClass() const { return m_itemClass ? m_itemClass() : nullptr; }
    bool HasDisplayValue() const { return m_hasDisplayValue; }
    bool HasDisplayDate() const { return m_hasDisplayDate; }
    std::unique_ptr<TConduit> Create(TAccount* source, TAccount* target) const;

private:
    Factory m_factory;
    ItemClassFn m_itemClass;
    bool m_hasDisplayValue;
    bool m_hasDisplayDate;
};
using TConduitClass = const TConduitClassInfo*;

class TAccountClassInfo : public TBaseClassInfo {
public:
    using Factory = std::unique_ptr<TAccount> (*)(TAcctData* owner);
    using SupportedFn = int (*)(TConduitItemClass itemClass);
    TAccountClassInfo(const char* className, const TBaseClassInfo* parent, Factory factory, const QString& displayName,
                      SupportedFn supported = nullptr)
        : TBaseClassInfo(className, parent, displayName), m_factory(factory), m_supported(supported)
    {
    }
    std::unique_ptr<TAccount> Create(TAcctData* owner) const;
    // The operation bits the plugin implements for a record kind; none without a function.
    int SupportedOperations(TConduitItemClass itemClass) const { return m_supported ? m_supported(itemClass) : 0; }

private:
    Factory m_factory;
    SupportedFn m_supported;
};
using TAccountClass = const TAccountClassInfo*;

// In a class body: the class reference and the virtual that answers it.
#define TW_CLASS(InfoType)                                                                                             \
public:                                                                                                                \
    static const InfoType* StaticClass();                                                                              \
    const InfoType* ClassType() const override                                                                         \
    {                                                                                                                  \
        return StaticClass();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:

// In a .cpp file: the descriptors of a record class, a conduit class and a plugin class.
#define TW_DEFINE_ITEM_CLASS(Class, Parent, DisplayName)                                                               \
    const TConduitItemClassInfo* Class::StaticClass()                                                                  \
    {                                                                                                                  \
        static const TConduitItemClassInfo info(                                                                       \
            #Class, Parent::StaticClass(),                                                                             \
            [](TConduitItemPair* o, TConduitAccount a) -> std::unique_ptr<TConduitItem> {                              \
                return std::make_unique<Class>(o, a);                                                                  \
            },                                                                                                         \
            DisplayName);                                                                                              \
        return &info;                                                                                                  \
    }

#define TW_DEFINE_CONDUIT_CLASS(Class, Parent, ItemType, HasDisplayValue, HasDisplayDate)                              \
    const TConduitClassInfo* Class::StaticClass()                                                                      \
    {                                                                                                                  \
        static const TConduitClassInfo info(                                                                           \
            #Class, Parent::StaticClass(),                                                                             \
            [](TAccount* s, TAccount* t) -> std::unique_ptr<TConduit> { return std::make_unique<Class>(s, t); },       \
            []() -> TConduitItemClass { return ItemType::StaticClass(); }, HasDisplayValue, HasDisplayDate);           \
        return &info;                                                                                                  \
    }

// SupportedFn: a static member int(TConduitItemClass) of the plugin class, or nullptr.
#define TW_DEFINE_ACCOUNT_CLASS(Class, Parent, DisplayName, SupportedFn)                                               \
    const TAccountClassInfo* Class::StaticClass()                                                                      \
    {                                                                                                                  \
        static const TAccountClassInfo info(                                                                           \
            #Class, Parent::StaticClass(),                                                                             \
            [](TAcctData* owner) -> std::unique_ptr<TAccount> { return std::make_unique<Class>(owner); }, DisplayName, \
            SupportedFn);                                                                                              \
        return &info;                                                                                                  \
    }

// "%N.Nd": at least Digits digits, the sign in front ("0010", "-0005").
QString ZeroPadded(qint64 value, int digits);
