#pragma once
// The root of every script-visible framework object, the record base class and the pair.
#include "Acct_Base_Errors.h"
#include "Acct_Base_Types.h"
#include "Xml.h"
#include <QVariantList>
#include <array>
#include <memory>

class TBaseClass {
public:
    TBaseClass() = default;
    virtual ~TBaseClass();
    TBaseClass(const TBaseClass&) = delete;

    static const TBaseClassInfo* StaticClass();
    virtual const TBaseClassInfo* ClassType() const { return StaticClass(); }
    QString ClassName() const { return ClassType()->ClassName(); }
    // The class function DisplayName, answered by the class reference.
    QString DisplayName() const { return ClassType()->DisplayName(); }
    bool InheritsFrom(const TBaseClassInfo* cls) const { return ClassType()->InheritsFrom(cls); }

    // Copy from another object; the root copies nothing.
    virtual void Assign(const TBaseClass* source);

    // Script bridge: handlers of script methods and properties, and the registration of the class.
    // Instance is the object the script addresses, ClassType the name of its class.
    virtual QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                                QVariantList& params);
    virtual QVariant GetProperty(void* instance, const QString& classType, const QString& propName);
    virtual void SetProperty(void* instance, const QString& classType, const QString& propName, const QVariant& value);
    virtual void AddScriptFunctions(TScript* script);
    // Expires when the object is freed, so that a script holding it gets an error instead.
    std::weak_ptr<const void> LifeToken() const;

protected:
    // A class of plain values (a name, an address, a contact) copies them by assignment; the
    // object keeps its own life token.
    TBaseClass& operator=(const TBaseClass&) { return *this; }

private:
    // Made when a script first holds the object; one pointer, since most objects never meet one.
    mutable std::unique_ptr<std::shared_ptr<const char>> m_life;
};

class TConduitItem : public TBaseClass {
    TW_CLASS(TConduitItemClassInfo)
public:
    TConduitItem(TConduitItemPair* owner, TConduitAccount account);
    ~TConduitItem() override;

    // Copy through the XML form from any record; other sources are ignored.
    void Assign(const TBaseClass* source) override;
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    void AddScriptFunctions(TScript* script) override;

    // "<class name>-><KeyData>" in the base.
    virtual QString GetAsString() const;
    virtual double GetDisplayValue() const;
    virtual TDateTime GetDisplayDate() const;
    // The editor frame of the record kind; none in the base.
    virtual TEditBase* CreateEditFrame(QWidget* owner);
    // The record's XML text under a root named Name (its WriteXml); empty for a kind that writes
    // no element.
    virtual QString ToXML(const QString& name) const;
    // Reads the record from XML text (its ReadXml); an empty or malformed text reads as empty.
    virtual void FromXML(const QString& xml);
    // The record's elements, added to Root (a document's root or a nested element) after those of
    // the parent class; none in the base.
    virtual void WriteXml(TXmlElement& root) const;
    // Reads the record from an element; a missing element reads as an empty one.
    virtual void ReadXml(const TXmlElement& root);

    TConduitItemClass ItemClass() const { return ClassType(); }

    // The row as the plugin read it. Made on first use: most records of a reload never need one.
    TXmlDocument& XML();
    const TXmlDocument& XML() const;
    const QString& KeyData() const { return m_keyData; }
    void SetKeyData(const QString& key) { m_keyData = key; }
    TConduitItemPair* Owner() const { return m_owner; }
    void SetOwner(TConduitItemPair* owner) { m_owner = owner; }
    const QVariant& Version() const { return m_version; }
    void SetVersion(const QVariant& version) { m_version = version; }
    TConduitAction Action() const { return m_action; }
    void SetAction(TConduitAction action) { m_action = action; }
    TConduitAccount Account() const { return m_account; }

    // The owner pair's conduit; nullptr without owner.
    TConduit* Conduit() const;
    QString AsString() const { return GetAsString(); }
    double DisplayValue() const { return GetDisplayValue(); }
    TDateTime DisplayDate() const { return GetDisplayDate(); }

    // This record is the one whose system holds the outcome the pair's user action keeps.
    bool IsOriginSide() const;

protected:
    // The record's state besides its fields (XML form, key, version, action), for a kind that
    // makes a whole copy of itself; owner and account stay.
    void CopyItemState(const TConduitItem& from);

private:
    std::unique_ptr<TXmlDocument> m_xml;
    QString m_keyData;
    TConduitItemPair* m_owner;
    QVariant m_version;
    TConduitAction m_action = caRead;
    TConduitAccount m_account;
};

// One row of a conduit: a record per side and the errors of its last post. Both records are always
// there for whoever asks (Items); the record of a side that nobody asked for yet, such as the empty
// side of a new record during a reload, is made on that first request, so a reload holds one record
// per row. KeyData, Action and Version answer for a side without making its record.
class TConduitItemPair {
public:
    // EFrameworkError without a conduit that names a record class.
    explicit TConduitItemPair(TConduit* conduit);
    ~TConduitItemPair();
    TConduitItemPair(const TConduitItemPair&) = delete;
    TConduitItemPair& operator=(const TConduitItemPair&) = delete;

    TConduit* Conduit() const { return m_conduit; }
    quint8 UserAction() const { return m_userAction; }
    void SetUserAction(quint8 value) { m_userAction = value; }
    bool Process() const { return m_process; }
    void SetProcess(bool value) { m_process = value; }
    // The record on that side (an empty record of the conduit's class until a plugin's is placed).
    TConduitItem* Items(TConduitAccount side) const;
    TConduitItem* GetItem(TConduitAccount side) const { return Items(side); }
    // Frees the record held on that side and takes Item in its place, as its owner.
    void SetItem(TConduitAccount side, std::unique_ptr<TConduitItem> item);
    TErrors& Errors() { return m_errors; }
    const TErrors& Errors() const { return m_errors; }

    // The record's KeyData, Action and Version on that side.
    const QString& KeyData(TConduitAccount side) const;
    void SetKeyData(TConduitAccount side, const QString& key);
    TConduitAction Action(TConduitAccount side) const;
    const QVariant& Version(TConduitAccount side) const;

private:
    TConduit* m_conduit;
    quint8 m_userAction = 0;
    bool m_process = true;
    mutable std::array<std::unique_ptr<TConduitItem>, 2> m_items;
    std::array<QString, 2> m_keys; // of a side whose record is not made yet
    TErrors m_errors;
};
