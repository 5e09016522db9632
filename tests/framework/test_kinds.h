#pragma once
// Small record kinds, a conduit and plugins used by the framework tests.
#include "Acct_Base.h"
#include "Acct_Base_XmlForm.h"
#include "Acct_Data.h"
#include "Format.h"
#include <QList>

// A part of a record with an XML form of its own.
class TTestPart : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    QString Code;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
};

class TTestItem : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TTestItem(TConduitItemPair* owner, TConduitAccount account);
    QString Name;
    qint64 Count = 0;
    bool Flag = false;
    double Amount = 0;
    TDateTime When = 0;
    std::unique_ptr<TTestPart> Part;
    std::vector<std::unique_ptr<TTestPart>> Lines;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
};

// A record kind that adds one element on top of TTestItem.
class TTestChild : public TTestItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TTestItem::TTestItem;
    QString Extra;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
};

class TTestConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

// One loaded record of a fake scan.
struct FakeRow {
    QString key;
    QString version;
    TConduitAction action;
};

// A plugin whose answers the test sets.
class TFakeAccount : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TFakeAccount(TAcctData* owner, TAccountClass cls = nullptr);
    static int Supported; // class function answer for every record kind
    int GetSupportedAnswer = 15; // GetSupportedOperations
    bool ConnectResult = true;
    bool DisconnectResult = true;
    bool ConnectThrows = false;
    int ConnectCalls = 0;
    int DisconnectCalls = 0;
    QList<FakeRow> Rows; // what LoadConduit places into new pairs
    QStringList Calls; // hook calls in order
    QString Column; // TranslateFieldName answer
    bool LoadThrows = false; // LoadConduit raises after placing its rows

    bool Connect() override;
    bool Disconnect() override;
    int GetSupportedOperations(TConduitItemClass itemClass) override;
    QString TranslateFieldName(TConduitItemClass, const QString&) override { return Column; }
    void BeforeLoad(TConduit*, TConduitAccount side) override { Calls << QStringLiteral("BeforeLoad%1").arg(side); }
    void AfterLoad(TConduit*, TConduitAccount side) override { Calls << QStringLiteral("AfterLoad%1").arg(side); }
    void LoadConduit(TConduit* conduit, TConduitAccount side) override;
    void LoadConfig() override
    {
        TAccount::LoadConfig();
        Calls << QStringLiteral("LoadConfig");
    }
    static int ClassSupported(TConduitItemClass) { return Supported; }
};

// A second plugin class with another display name and no picture of its own.
class TOtherAccount : public TFakeAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TOtherAccount(TAcctData* owner) : TFakeAccount(owner, StaticClass()) {}
};
