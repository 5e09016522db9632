#pragma once
// A test peer for any source plugin: it reads, creates, updates and deletes every record kind.
// What it receives is kept as XML files under its profile folder, one folder per record class,
//     <profile folder><settings name>/<record class name>/<key, percent-encoded>.xml
// and XML files put there are offered as its own records (key: the file name; version: a digest of
// the content), so that an unattended run drives the other plugin's writers end to end.
#include "Acct_Base.h"

class TTestSink : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TTestSink(TAcctData* owner) : TAccount(owner, StaticClass()) {}
    static int Supported(TConduitItemClass itemClass);

    // The folder of a record class's files (with a trailing "/").
    QString Folder(TConduitItemClass itemClass) const;
    // The file name of a key, and back.
    static QString FileName(const QString& key);
    static QString KeyOf(const QString& fileName);
    // The version a file's content gets.
    static QString VersionOf(const QByteArray& content);

    bool Connect() override;
    bool Disconnect() override { return true; }
    QString getKey(TConduitItemClass itemClass, TDataSet* dataSet) override;
    QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet) override;
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter) override;
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override;
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
    bool DeleteItem(TConduitItem* source, const QString& keyData) override;

private:
    bool Write(TConduitItem* source, const QString& key, QString& version);
};

// Refers to the unit so that a program linking it keeps the registration.
void UseTestSink();
