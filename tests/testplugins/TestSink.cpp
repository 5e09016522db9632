/*
 * Acts as a sync peer that keeps each record as an XML file in a folder per record class and
 * offers those files back as its records. getDataSet scans one class folder into an in-memory
 * table of KEY, VERSION and XML, which getKey, getVersion and LoadItem then read row by row. The
 * writers turn a key into a path through Folder and FileName. Versions are a digest of the bytes,
 * so the version a write returns equals the one a later scan computes for that file.
 */
#include "TestSink.h"
#include "DataSet.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

TW_DEFINE_ACCOUNT_CLASS(TTestSink, TAccount, QStringLiteral("TestSink"), &TTestSink::Supported)
TW_REGISTER_ACCOUNT(TTestSink)

void UseTestSink()
{
}

int TTestSink::Supported(TConduitItemClass itemClass)
{
    // Any non-null record class gets all four operations; a null class gets none.
    return itemClass ? opRead | opNew | opUpdate | opDelete : 0;
}

QString TTestSink::Folder(TConduitItemClass itemClass) const
{
    return ProfileDir() + PackageName() + QLatin1Char('/') + (itemClass ? itemClass->ClassName() : QString())
        + QLatin1Char('/');
}

// The dot is encoded as well, so the key "a/b.c" becomes "a%2Fb%2Ec.xml", and KeyOf turns that
// back into "a/b.c".
QString TTestSink::FileName(const QString& key)
{
    // Keys from the other system may hold "/" or start with "."; encoded, they stay in the folder.
    return QString::fromLatin1(QUrl::toPercentEncoding(key, QByteArray(), QByteArrayLiteral(".")))
        + QStringLiteral(".xml");
}

QString TTestSink::KeyOf(const QString& fileName)
{
    QString base = fileName;
    if (base.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        base.chop(4);
    return QUrl::fromPercentEncoding(base.toLatin1());
}

QString TTestSink::VersionOf(const QByteArray& content)
{
    // Only the first 16 hex digits of the SHA-1 are kept, so equal content always gives an equal
    // version whoever computed it.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().left(16));
}

bool TTestSink::Connect()
{
    // mkpath also returns true when the folder is already there, so reconnecting succeeds.
    return QDir().mkpath(ProfileDir() + PackageName());
}

QString TTestSink::getKey(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("KEY"))->AsString();
}

QString TTestSink::getVersion(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("VERSION"))->AsString();
}

std::unique_ptr<TDataSet> TTestSink::getDataSet(TConduitItemClass itemClass, const QString&)
{
    auto data = std::make_unique<TMemData>();
    data->AddField(QStringLiteral("KEY"), ftString, 255);
    data->AddField(QStringLiteral("VERSION"), ftString, 40);
    data->AddField(QStringLiteral("XML"), ftMemo);
    data->Open();
    const QDir folder(Folder(itemClass));
    // Rows come in file-name order, and a file that will not open is skipped rather than failing
    // the scan.
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        data->AppendRow({KeyOf(name), VersionOf(content), QString::fromUtf8(content)});
    }
    // The dataset is returned positioned on its first row, ready for the caller's row-by-row
    // reads.
    data->First();
    return data;
}

bool TTestSink::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    const QString xml = dataSet->FieldByName(QStringLiteral("XML"))->AsString();
    // A row whose XML is blank leaves the item untouched but still counts as loaded.
    if (!xml.trimmed().isEmpty())
        item->FromXML(xml);
    return true;
}

bool TTestSink::Write(TConduitItem* source, const QString& key, QString& version)
{
    // The class folder may not exist yet, since Connect makes only the parent.
    QDir().mkpath(Folder(source->ItemClass()));
    const QByteArray content = source->ToXML(source->ClassName()).toUtf8();
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves any earlier file as it was.
    QSaveFile file(Folder(source->ItemClass()) + FileName(key));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        Errors().Add(-1, QStringLiteral("Unable to write ") + file.fileName());
        return false;
    }
    // Digesting the exact bytes written makes this version match what getDataSet will report for
    // the file.
    version = VersionOf(content);
    return true;
}

bool TTestSink::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    Errors().Clear();
    // A blank or all-space key is replaced by the first unused "N<n>" and handed back. With N1.xml
    // and N2.xml present, the key becomes N3.
    if (keyData.trimmed().isEmpty()) {
        int n = 1;
        while (QFile::exists(Folder(source->ItemClass()) + FileName(QStringLiteral("N%1").arg(n))))
            ++n;
        keyData = QStringLiteral("N%1").arg(n);
    }
    return Write(source, keyData, version);
}

bool TTestSink::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    Errors().Clear();
    // Updating never creates a file: a key without one is an error.
    if (!QFile::exists(Folder(source->ItemClass()) + FileName(keyData))) {
        Errors().Add(-1, QStringLiteral("No record ") + keyData);
        return false;
    }
    return Write(source, keyData, version);
}

bool TTestSink::DeleteItem(TConduitItem* source, const QString& keyData)
{
    Errors().Clear();
    // Any failure to remove, whether the file is missing or undeletable, is reported as "No
    // record".
    if (!QFile::remove(Folder(source->ItemClass()) + FileName(keyData))) {
        Errors().Add(-1, QStringLiteral("No record ") + keyData);
        return false;
    }
    return true;
}
