#pragma once
// A record kind with a line list, a conduit and a plugin for the script tests.
#include "../platform/QtPrinters.h"
#include "Acct_Base.h"
#include "Script.h"
#include "TestPlugins.h"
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

// The test plugins with their events going to the script engine.
template <class Base>
class TScripted : public Base {
public:
    using Base::Base;
    bool RunScriptEvent(const QString& routine, TConduit* conduit, TConduitItem* item, bool* accept) override
    {
        return TAccount::RunScriptEvent(routine, conduit, item, accept);
    }
};

// The in-memory world whose plugins run script events. Scripts see a record's Name and Amount.
struct EventWorld : TMemWorld {
    TScript script;

    EventWorld();
    // Both plugins register, the program compiles (in Language, with the library's trailer) and
    // both get the script; a compile error fails the test.
    void UseScript(const QString& program, const QString& language = QStringLiteral("JScript"));
    // The same; the compile error as "<message> at <line>:<column>" (the library's lines: the
    // program's first line is line 3), or empty when the program compiled.
    QString TryScript(const QString& program, const QString& language);
    QStringList Lines(const QStringList& all, const QString& containing) const;

private:
    template <class Slot, class Fresh>
    void Swap(Slot& slot, Fresh fresh)
    {
        fresh->OnDebug = slot->OnDebug;
        fresh->OnProgress = slot->OnProgress;
        fresh->OnPostLog = slot->OnPostLog;
        fresh->SetConnected(true);
        slot = std::move(fresh);
    }
};

// The same routines written in each script language, run through real events by one table test
// (test_script_languages.cpp). Every library holds, for the Mem Record conduit:
// - MemSource_MemRecord_BeforeLoad: sets the conduit's source filter to "AMOUNT > 0";
// - MemSource_MemRecord_LoadItem: refuses the records of the customer (Name) "Blocked Pty";
// - MemTarget_MemRecord_PostItem: appends " (posted)" to the record's Name before it is written,
//   through a routine of the library's own that takes the text by reference.
// A language's test file adds its row at start-up:
//     static const bool added = AddSameRoutines("BasicScript", "sub MemSource_...");
struct TSameRoutines {
    QString Language;
    QString Library;
};
bool AddSameRoutines(const char* language, const char* library);
const std::vector<TSameRoutines>& SameRoutines();
