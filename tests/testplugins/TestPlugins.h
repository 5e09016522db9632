#pragma once
// In-memory plugins for tests: a source and a target system built on TAccount, a record kind with
// its conduit, and TMemWorld, which wires them to a local store in a folder of its own.
//
//     TMemWorld w;                          // store open in a temporary folder, both connected
//     w.Source->AddRow("S1", "1", "Alpha", 10);
//     w.Load();                             // pairs in w.Conduit, debug lines in w.DebugLines()
//     w.Post();                             // results in w.Posts, rows written into w.Target
//     w.Links(w.Target.get());              // "key=foreignKey|value" per sync-table row
#include "Acct_Base.h"
#include "Acct_Data.h"
#include "DataSet.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// A record kind whose display name has a blank ("Mem Record"): its XML root is "MEM_RECORD" and its
// script routines are named "<plugin>_MemRecord_<event>".
class TMemRecord : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    QString Name;
    double Amount = 0;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
    double GetDisplayValue() const override { return Amount; }
};

class TMemConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
    QSet<QString> RefusedKeys; // AcceptItem refuses records whose KeyData is one of these
    int AcceptCalls = 0;
    bool AcceptItem(TConduitItem* item) override;
};

// One row of a plugin's system.
struct TMemRow {
    QString Key;
    QString Version;
    QString Name;
    double Amount = 0;
};

// The answers of a plugin class's class function SupportedOperations (shared by every instance of
// that class; Reset() puts them back to every operation).
struct TMemClassSettings {
    int Supported = opRead | opNew | opUpdate | opDelete;
    QHash<QString, int> SupportedByKind; // record class name -> bits, before Supported
    void Reset()
    {
        Supported = opRead | opNew | opUpdate | opDelete;
        SupportedByKind.clear();
    }
    int For(TConduitItemClass itemClass) const;
};

// The in-memory system. Rows live per record class name; the dataset has the fields KEY, VERSION,
// NAME and AMOUNT. Every write gives the row a new version "v<n>" (n counts this plugin's writes).
class TMemAccount : public TAccount {
public:
    TMemAccount(TAcctData* owner, TAccountClass cls);

    // --- configuration ---
    bool ConnectResult = true;
    int Enabled = opRead | opNew | opUpdate | opDelete; // GetSupportedOperations
    QHash<QString, int> EnabledByKind; // record class name -> bits, before Enabled
    bool DataSetMissing = false; // getDataSet answers nullptr
    QSet<QString> LoadRefused; // LoadItem answers false for these keys
    QSet<QString> LoadThrows; // LoadItem raises Exception for these keys
    // Writes: the receiving key (the sending record's KeyData for a new record) decides.
    QSet<QString> FailKeys; // the write fails with (ErrorCode, ErrorText) in Errors
    QSet<QString> ThrowKeys; // the write raises Exception("write failed")
    int ErrorCode = -1;
    QString ErrorText = QStringLiteral("Refused by the test system");
    // New records get KeyPrefix + a counter as their key when set, else keep the key they are given
    // (an empty one gets "N<counter>").
    QString KeyPrefix;
    // Called by every successful write before it returns (op "New", "Update" or "Delete").
    std::function<void(const QString& op, TConduitItem* source, const QString& key)> OnWrite;

    // --- what happened ---
    QStringList Writes; // "New <key>", "Update <key>", "Delete <key>" in order
    QStringList ScriptCalls; // every routine name asked for, in order
    QString LastFilter; // the filter of the last getDataSet
    int LoadCalls = 0;

    // --- rows ---
    QList<TMemRow>& Rows(TConduitItemClass itemClass = nullptr); // nullptr: TMemRecord
    void AddRow(const QString& key, const QString& version, const QString& name = QString(), double amount = 0,
                TConduitItemClass itemClass = nullptr);
    TMemRow* FindRow(const QString& key, TConduitItemClass itemClass = nullptr);

    // --- script events: a routine runs when its name (letter case ignored) is set here ---
    using TRoutine = std::function<void(TConduit* conduit, TConduitItem* item, bool* accept)>;
    void SetRoutine(const QString& name, TRoutine routine);
    void ClearRoutines() { m_routines.clear(); }

    // --- TAccount ---
    bool Connect() override { return ConnectResult; }
    bool Disconnect() override { return true; }
    int GetSupportedOperations(TConduitItemClass itemClass) override;
    QString getKey(TConduitItemClass itemClass, TDataSet* dataSet) override;
    QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet) override;
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter) override;
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override;
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
    bool DeleteItem(TConduitItem* source, const QString& keyData) override;
    bool RunScriptEvent(const QString& routine, TConduit* conduit, TConduitItem* item, bool* accept) override;

private:
    bool CheckWrite(const QString& op, const QString& key);
    void Fill(TMemRow& row, TConduitItem* source);
    QHash<QString, QList<TMemRow>> m_tables;
    QHash<QString, TRoutine> m_routines; // lower-case name
    int m_revision = 0;
    int m_nextKey = 0;
};

// The source system, display name "Mem Source" (its package in the sync table).
class TMemSource : public TMemAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TMemSource(TAcctData* owner) : TMemAccount(owner, StaticClass()) {}
    static TMemClassSettings& Settings();
};

// The target system, display name "Mem Target".
class TMemTarget : public TMemAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TMemTarget(TAcctData* owner) : TMemAccount(owner, StaticClass()) {}
    static TMemClassSettings& Settings();
};

// Registers TMemSource, TMemTarget and TMemConduit (priority 1000) with the process registries.
void RegisterMemPlugins();

struct TMemMessage {
    TBaseClass* Sender;
    QString Text;
};

struct TMemPostResult {
    TAccount* Sender;
    QString Text;
    QString Message;
    bool Success;
    double Value;
    TAccount* From = nullptr; // the plugins a history line names as the way the record went
    TAccount* To = nullptr;
};

// A local store opened in Folder (a new temporary folder when none is given), both plugins on it
// and connected, a TMemConduit between them, and every event captured. Raises when the store does
// not open.
class TMemWorld {
public:
    explicit TMemWorld(const QString& folder = QString());
    ~TMemWorld();

    QString Folder;
    std::unique_ptr<TAcctData> Data;
    std::unique_ptr<TMemSource> Source;
    std::unique_ptr<TMemTarget> Target;
    std::unique_ptr<TMemConduit> Conduit;

    QList<TMemMessage> Debug; // OnDebug of both plugins
    QStringList Log; // OnLog of the conduit
    QStringList Progress; // "<side> <total> <position> <msg>" from both plugins and the conduit
    QList<TMemPostResult> Posts; // OnPostLog of both plugins
    // Called after a result is captured (a test may write it to the store or report it elsewhere).
    std::function<void(const TMemPostResult&)> OnPosted;

    // Connects both plugins and routes every event of the plugins and the conduit to the lists
    // above; call it again after replacing Source, Target or Conduit (by subclasses, say).
    void Wire();
    void Load() { Conduit->Load(); }
    void Post() { Conduit->Post(); }
    // Debug texts, of one plugin or of both.
    QStringList DebugLines(TAccount* from = nullptr) const;
    void ClearEvents();
    // The plugin's sync-table rows of a record kind in key order, each "key=foreignKey|value".
    QStringList Links(TAccount* plugin, TConduitItemClass itemClass = nullptr) const;
    // The pairs as "sourceKey/targetKey" in list order.
    QStringList PairKeys() const;

private:
    std::unique_ptr<QTemporaryDir> m_temp;
};
