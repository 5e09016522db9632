#pragma once
// The plugin base class: the framework drives every plugin through these operations.
//
// TAccount is defined across the Acct_Base units; this header is their index:
//   Acct_Base_Account.cpp   construction, connection, settings and capabilities, filter terms, the
//                           default answers of the plugin operations, Debug / PostLog / Progress
//   Acct_Base_Scan.cpp      LoadConduit (the scan of one side), the sync-table links, DataSetToXML
//   Acct_Base_Post.cpp      PostItem, ItemPosted
//   Acct_Base_Script.cpp    CallMethod, AddScriptFunctions, RunScriptEvent
//   Acct_Base_MemData.cpp   the memory tables and the version hash
//   Acct_Base_Frames.cpp    CreateConfigFrame
#include "Acct_Base_Conduit.h"
#include "Acct_Base_Config.h"
#include "DataSet.h"
#include <QImage>
#include <QStringList>

// One condition of a record filter by condition lists: Operator indexes the ten operators
// ("Equal To" ... "Ends With", 0 to 9); Qualifier is the table name, empty for none.
struct TFilterCondition {
    QString Qualifier;
    QString FieldName;
    int Operator = 0;
    QVariant Value;
};
using TFilterConditions = QList<TFilterCondition>;

// A record a plugin could not read from its system: "<record> : <error>", and why in a word or
// two ("bad number", "bad date", "bad value") for a line that counts such records.
struct TUnreadRecord {
    QString Text;
    QString Why;
};

// What the LoadItem script event did in a plugin's last scan of a conduit: the records it held back
// (answered false where the plugin took them) and those it failed by raising, each as
// "<record> : <error>"; and, no script's doing, the records the plugin could not read.
struct TScanScriptOutcome {
    int Held = 0;
    QStringList Failed;
    QList<TUnreadRecord> Unread;
};

// "bad date", "bad number" or "bad value": what a read error's message says was wrong.
QString UnreadWhy(const QString& message);

class TAccount : public TBaseClass {
public:
    static const TAccountClassInfo* StaticClass();
    // The class given to the constructor, so the plugin's class functions answer from the start.
    const TAccountClassInfo* ClassType() const override { return m_class; }

    // Cls is the class reference of the plugin being built (the derived class's StaticClass()).
    TAccount(TAcctData* owner, TAccountClass cls);
    ~TAccount() override;

    // --- virtual operations, in order ---
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    void AddScriptFunctions(TScript* script) override;

    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    // A dataset on a table or view of the plugin's system; none in the base.
    virtual std::unique_ptr<TDataSet> OpenView(const QString& tableName, const QString& condition,
                                               const QString& order);
    // Trimmed, non-blank conditions in parentheses joined with " and ".
    virtual QString JoinConditions(const QStringList& conditions);
    virtual QString TranslateFieldName(TConduitItemClass itemClass, const QString& propertyPath);
    // "%s %s '%s'" for a string value (quotes in it doubled), else "%s %s %s".
    virtual QString FormatCondition(TConduitItemClass itemClass, const QString& fieldName, const QString& op,
                                    const QVariant& value);
    // Enabled operations when the settings hold no restriction; SupportedOperations in the base.
    virtual int GetSupportedOperations(TConduitItemClass itemClass);
    virtual QVariant GetSystemSetting(const QString& name);
    // The class function: operation bits the plugin implements for a record kind.
    int SupportedOperations(TConduitItemClass itemClass) const { return ClassType()->SupportedOperations(itemClass); }
    virtual TConfig* CreateConfigFrame(QWidget* owner);
    virtual void LoadConfig();
    virtual void SaveConfig();
    virtual QString BuildFilterTerm(TConduitItemClass itemClass, const QString& propertyPath, const QString& op,
                                    const QVariant& value);
    // The plugin's WHERE text for a list of filter conditions; empty in the base.
    virtual QString BuildWhere(const TFilterConditions& conditions);
    virtual QString getKey(TConduitItemClass itemClass, TDataSet* dataSet);
    virtual QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet);
    // The caller owns the dataset.
    virtual std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter);
    virtual std::unique_ptr<TDataSet> GetMatchDataSet(TConduitItemClass itemClass, const QString& filter);
    virtual void BeforeLoad(TConduit* conduit, TConduitAccount side);
    virtual void AfterLoad(TConduit* conduit, TConduitAccount side);
    virtual void BeforePost(TConduit* conduit, TConduitAccount side);
    virtual void AfterPost(TConduit* conduit, TConduitAccount side);
    virtual bool LoadItem(TDataSet* dataSet, TConduitItem* item);
    virtual bool NewItem(TConduitItem* source, QString& keyData, QString& version);
    virtual bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version);
    virtual bool DeleteItem(TConduitItem* source, const QString& keyData);
    // Keeps the sync-table link of Item after a post (Other may be nullptr; Acct_Base_Post.cpp).
    virtual void ItemPosted(TConduitItem* item, TConduitItem* other);
    // The scan of one side of a conduit (Acct_Base_Scan.cpp).
    virtual void LoadConduit(TConduit* conduit, TConduitAccount side);
    // Runs the routine of a script event when Script is assigned and holds a routine of that name
    // (letter case ignored), with the arguments (Account = this plugin, Conduit[, Item, Accept]);
    // Accept, when given, goes by reference and is read back. False when nothing ran; an error of
    // the routine is raised.
    virtual bool RunScriptEvent(const QString& routine, TConduit* conduit, TConduitItem* item, bool* accept);

    // --- fields ---
    TScript* Script() const { return m_script; }
    void SetScript(TScript* script) { m_script = script; }
    bool Connected() const { return m_connected; }
    // True calls Connect, false Disconnect; an exception of Connect reaches the caller.
    void SetConnected(bool value);
    TAcctData* Owner() const { return m_owner; }
    QStringList& CapabilityList() { return m_capabilities; }
    const QStringList& CapabilityList() const { return m_capabilities; }
    TErrors& Errors() { return m_errors; }
    const TErrors& Errors() const { return m_errors; }
    TErrors& ErrorCatalogue() { return m_catalogue; }
    const TErrors& ErrorCatalogue() const { return m_catalogue; }
    const QString& DefinitionFile() const { return m_definitionFile; }
    void SetDefinitionFile(const QString& fileName) { m_definitionFile = fileName; }
    TAccountConfig& Config() { return *m_config; }
    const TAccountConfig& Config() const { return *m_config; }
    bool LogPosts() const { return m_logPosts; }
    // Of the last LoadConduit of this plugin (cleared when it starts).
    const TScanScriptOutcome& LastScanScripts() const { return m_lastScanScripts; }
    TScanScriptOutcome& LastScanScripts() { return m_lastScanScripts; }
    void SetLogPosts(bool value) { m_logPosts = value; }
    // A remark a write leaves for its "Posted OK" line (a record found already written); PostItem
    // takes it.
    void SetPostedNote(const QString& note) { m_postedNote = note; }

    TDebugEvent OnDebug;
    // Whether a Debug line is kept now; unset, every line is.
    std::function<bool()> OnDebugWanted;
    TPostLogEvent OnPostLog;
    TProgressEvent OnProgress;

    // --- helpers ---
    void Debug(const QString& msg);
    // Asked before a line that costs to build.
    bool DebugWanted() const { return OnDebug && (!OnDebugWanted || OnDebugWanted()); }
    void PostLog(TConduit* conduit, const QString& text, const QString& message, bool success, double value);
    // The same for a result that went the other way: From is the plugin whose record was sent, To
    // the plugin that received it (the plain form names the conduit's source and target).
    void PostLog(TConduit* conduit, TAccount* from, TAccount* to, const QString& text, const QString& message,
                 bool success, double value);
    // A record of the conduit's scan that could not be read (Message names the table, column and
    // value): it fails, in the debug log, the session log (with no amount: none was read whole) and
    // the scan's Unread.
    void FailUnreadRecord(TConduit* conduit, TConduitItem* item, const QString& message);
    void Progress(TConduit* conduit, TConduitAccount side, int total, int position, const QString& msg);
    // Enabled operation bits of a record kind (never more than SupportedOperations).
    int Capabilities(TConduitItemClass itemClass);
    bool CanRead(TConduitItemClass itemClass) { return Capabilities(itemClass) & opRead; }
    bool CanWrite(TConduitItemClass itemClass) { return Capabilities(itemClass) & (opNew | opUpdate | opDelete); }
    // Why the plugin will not carry out Action on a record of the kind: it does not implement it, or
    // the setting that switches it off, named as the user edits it (the settings file, section and
    // key). Empty when it will.
    QString OperationRefusal(TConduitItemClass itemClass, TConduitAction action);
    // Stores the enabled set as "Read,noNew,Update" under the record kind's display name.
    void WriteCapabilities(TConduitItemClass itemClass, int enabled);
    bool RestartRequired() const { return m_config->Modified(); }
    QString ConfigName() const { return m_config->FileName(); }
    void SetConfigName(const QString& name) { m_config->SetFileName(name); }
    // The settings name without extension: the plugin's package in the sync table.
    QString PackageName() const { return m_config->BaseName(); }
    // The picture named after the plugin class, else the "TAccount" picture.
    QImage GetBitmap() const;

    // Posting of one record, run on the receiving plugin (Acct_Base_Post.cpp).
    bool PostItem(TConduitItem* source, TConduitItem* target);
    // Sync-table links (Acct_Base_Scan.cpp). Column 0 gives the foreign key, 1 the stored version.
    bool LookupLink(TConduitItemClass itemClass, const QString& key, QString& text, int column);
    void StoreLink(TConduitItemClass itemClass, const QString& key, const QString& foreignKey, const QString& value);
    bool DeleteLink(TConduitItemClass itemClass, const QString& key);
    // Copies the current row into Element as one child per non-blank field.
    static void DataSetToXML(TDataSet* dataSet, TXmlElement* element);

    // Memory tables and version hash (Acct_Base_MemData.cpp).
    void SaveDefinition(TDataSet* memData, const QString& section, const QString& exclude);
    void LoadDefinition(TMemData* memData, const QString& sections);
    std::unique_ptr<TMemData> CreateMemData(const QString& sections);
    void CalcVersion(TDataSet* dataSet, const QString& exclude, QString& version);
    void FormatRecordLine(TDataSet* dataSet, const QString& separator, QString& line, const QString& dateFormat,
                          bool keepPadding, bool quote, const QString& dumpFile = QString());

private:
    TAccountClass m_class;
    TScript* m_script = nullptr;
    bool m_connected = false;
    TAcctData* m_owner;
    QStringList m_capabilities;
    TErrors m_errors;
    TErrors m_catalogue;
    QString m_definitionFile;
    std::unique_ptr<TAccountConfig> m_config;
    bool m_logPosts = true;
    TScanScriptOutcome m_lastScanScripts;
    QString m_postedNote;
};

// The names of the operations in capability texts: "Read", "New", "Update", "Delete".
QString OperationName(TConduitAction action);
