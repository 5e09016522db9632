#pragma once
// A record kind with a line list, a conduit and a plugin for the script tests.
#include "Acct_Base.h"
#include "Script.h"
#include "../platform/QtPrinters.h"
#include <QStringList>

class TScriptLine {
public:
    QString Code;
};

class TScriptTestItem : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    std::vector<std::unique_ptr<TScriptLine>> Lines;
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    void AddScriptFunctions(TScript* script) override;
};

class TScriptTestConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TScriptTestAccount : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TScriptTestAccount(TAcctData* owner = nullptr) : TAccount(owner, StaticClass())
    {
        OnDebug = [this](TBaseClass*, const QString& msg) { DebugLines << msg; };
    }
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override
    {
        NewItemSources << source->KeyData();
        keyData = QStringLiteral("N-") + keyData;
        version = QStringLiteral("v2");
        return true;
    }
    static int ClassSupported(TConduitItemClass cls)
    {
        return cls == TScriptTestItem::StaticClass() ? opRead | opNew : 0;
    }
    QStringList DebugLines;
    QStringList NewItemSources;
};

// An engine with the plugin's registrations and a compiled program.
struct ScriptFixture {
    TScript script;
    TScriptTestAccount account;
    // Registers and compiles; the compile error when it fails.
    QString Load(const QString& program);
};
