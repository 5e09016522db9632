#pragma once
// The test edition: one record kind with its conduit and two plugins that keep their records in a
// small INI data file of the profile folder ("<settings name>.data", section [Records]: key=version).
// A few of the program's own record kinds travel too when switched on: their rows are in the
// section named by the record class ([TInvoice]: key=version), each with its XML form on one line
// in "[<class> XML]" (or "deleted" for a record its system reports as deleted).
// Plugin settings ([Test] in "<settings name>.ini" of the program folder):
//   Connect=0        the plugin does not connect
//   ConnectThrows=1  connecting raises
//   ConnectSays=A|B  connecting writes the debug lines A and B and fails, as the real plugins do
//   Reject=K1,K2     the target refuses records with these source keys
//   ConfigThrows=1   reading the settings raises
//   Kinds=Test Record,Invoice   the record kinds (display names) it reads and writes; Test Record
//                               only by default
//   DataThrows=Invoice          reading the rows of these kinds raises
//   Unreadable=K1,K2            these records hold text where their total is due: reading them
//                               raises as a plugin does for such a value
#include "Acct_Base.h"
#include <QHash>

class TTestRecord : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
};

class TTestRecordConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TTestPlugin : public TAccount {
public:
    TTestPlugin(TAcctData* owner, TAccountClass cls) : TAccount(owner, cls) {}
    bool Connect() override;
    bool Disconnect() override { return true; }
    void LoadConfig() override;
    QString getKey(TConduitItemClass itemClass, TDataSet* dataSet) override;
    QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet) override;
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter) override;
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    QVariant GetSystemSetting(const QString& name) override;
    int GetSupportedOperations(TConduitItemClass itemClass) override;
    // A new version of the record under KeyData.
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
    QString DataFileName() const;
    // Operations for Test Record and for the program's own kinds a test plugin can carry, else 0.
    static int KindOperations(TConduitItemClass itemClass, int testRecord, int ownKinds);

private:
    QHash<QString, QString> m_xml; // key -> XML form of the rows of the last dataset
};

// Reads its records; updates records of the program's own kinds, writes nothing else.
class TTestSource : public TTestPlugin {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TTestSource(TAcctData* owner) : TTestPlugin(owner, StaticClass()) {}
    static int Supported(TConduitItemClass itemClass);
};

// Reads its records and creates or updates records sent to it ("T-<source key>").
class TTestTarget : public TTestPlugin {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TTestTarget(TAcctData* owner) : TTestPlugin(owner, StaticClass()) {}
    static int Supported(TConduitItemClass itemClass);
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override;
};

// Refers to the edition's unit so that a program linking it keeps the registrations.
void UseTestEdition();

// The data-file section of a record kind.
QString TestDataSection(TConduitItemClass itemClass);
// Writes a record of a kind other than Test Record into a plugin's data file, with its XML form.
void WriteTestRecord(const QString& dataFile, const TConduitItem& item, const QString& key, const QString& version);
// A record that its system reports as deleted.
void WriteDeletedTestRecord(const QString& dataFile, TConduitItemClass itemClass, const QString& key,
                            const QString& version);
