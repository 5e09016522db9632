/*
 * A test edition with two accounts, TestSource and TestTarget, that keep their records in an INI
 * data file instead of a real system. Keys in the "Test" section of the settings make connecting,
 * loading settings, reading rows or posting a record fail on demand. getDataSet reads one kind's
 * key/version section into a table and caches that kind's XML section in m_xml. LoadItem fills
 * each item from that cache, so it must follow getDataSet for the same kind. NewItem and
 * UpdateItem write versions back to the file, and WriteTestRecord and WriteDeletedTestRecord let a
 * test seed it beforehand.
 */
#include "TestEdition.h"
#include "Acct_Data.h"
#include "Conduit_Bill.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_Receipt.h"
#include "Conduit_TaxCode.h"
#include "DataSet.h"
#include "IniFile.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

TW_DEFINE_ITEM_CLASS(TTestRecord, TConduitItem, QStringLiteral("Test Record"))
TW_DEFINE_CONDUIT_CLASS(TTestRecordConduit, TConduit, TTestRecord, false, false)
TW_DEFINE_ACCOUNT_CLASS(TTestSource, TAccount, QStringLiteral("TestSource"), &TTestSource::Supported)
TW_DEFINE_ACCOUNT_CLASS(TTestTarget, TAccount, QStringLiteral("TestTarget"), &TTestTarget::Supported)

TW_REGISTER_CONDUIT(TTestRecordConduit, 5000)
TW_REGISTER_ACCOUNT(TTestSource)
TW_REGISTER_ACCOUNT(TTestTarget)

void UseTestEdition()
{
}

namespace {

// The XML value that LoadItem turns into a delete of the record rather than a read of its fields.
const QString DeletedMark = QStringLiteral("deleted");

// The six framework kinds that the test accounts serve with their ownKinds operations; the test
// record is handled apart and is not among them.
bool IsRealKind(TConduitItemClass itemClass)
{
    for (TConduitItemClass kind : {TCustomer::StaticClass(), TSupplier::StaticClass(), TTaxCode::StaticClass(),
                                   TInvoice::StaticClass(), TReceipt::StaticClass(), TBill::StaticClass()})
        if (itemClass == kind)
            return true;
    return false;
}

// An INI value holds one line: blanks between elements go, line breaks in texts become references.
QString OneLine(const QString& xml)
{
    QString text = xml.trimmed();
    // Blanks between tags go first, so that breaks there vanish entirely: "<a>\n  <b/>" becomes
    // "<a><b/>", while a break inside a text becomes "&#10;".
    text.replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"));
    text.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    text.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    return text;
}

} // namespace

QString TestDataSection(TConduitItemClass itemClass)
{
    // The XML of each kind sits in a second section of the same name plus " XML".
    return itemClass == TTestRecord::StaticClass() ? QStringLiteral("Records") : itemClass->ClassName();
}

// A later getDataSet reads the version as the row and the XML as the record's content.
void WriteTestRecord(const QString& dataFile, const TConduitItem& item, const QString& key, const QString& version)
{
    TIniFile file(dataFile);
    file.WriteString(TestDataSection(item.ItemClass()), key, version);
    file.WriteString(TestDataSection(item.ItemClass()) + QStringLiteral(" XML"), key,
                     OneLine(item.ToXML(item.ItemClass()->DisplayName())));
}

void WriteDeletedTestRecord(const QString& dataFile, TConduitItemClass itemClass, const QString& key,
                            const QString& version)
{
    TIniFile file(dataFile);
    file.WriteString(TestDataSection(itemClass), key, version);
    file.WriteString(TestDataSection(itemClass) + QStringLiteral(" XML"), key, DeletedMark);
}

// For example, TTestSource gives the test record opRead and each real kind opRead | opUpdate;
// every other kind gets 0.
int TTestPlugin::KindOperations(TConduitItemClass itemClass, int testRecord, int ownKinds)
{
    if (itemClass == TTestRecord::StaticClass())
        return testRecord;
    return IsRealKind(itemClass) ? ownKinds : 0;
}

// Kinds is a comma list of display names, "Test Record" by default, matched case-insensitively
// after trimming, so " test record" counts. A null class never matches.
int TTestPlugin::GetSupportedOperations(TConduitItemClass itemClass)
{
    const QStringList kinds = Config()
                                  .ReadString(QStringLiteral("Test"), QStringLiteral("Kinds"),
                                              QStringLiteral("Test Record"))
                                  .split(QLatin1Char(','));
    for (const QString& kind : kinds)
        if (itemClass && kind.trimmed().compare(itemClass->DisplayName(), Qt::CaseInsensitive) == 0)
            return SupportedOperations(itemClass);
    return 0;
}

bool TTestPlugin::Connect()
{
    // The checks run in order: ConnectThrows, then ConnectSays, then the Connect flag, which
    // defaults to true.
    if (Config().ReadBool(QStringLiteral("Test"), QStringLiteral("ConnectThrows"), false))
        throw EFrameworkError(DisplayName() + QStringLiteral(" cannot be reached"));
    QString says = Config().ReadString(QStringLiteral("Test"), QStringLiteral("ConnectSays"), QString());
    // Settings never saved: the plugin runs on its defaults, which a test may give in
    // "<name>.defaults" beside the settings file. Like a real plugin's, they may point at nothing.
    if (!Config().Saved()) {
        const QFileInfo settings(Config().FilePath());
        // For settings "dir/demo.ini" this reads "dir/demo.defaults"; this value replaces the
        // saved ConnectSays altogether.
        says = TIniFile(settings.path() + QLatin1Char('/') + settings.completeBaseName() + QStringLiteral(".defaults"))
                   .ReadString(QStringLiteral("Test"), QStringLiteral("ConnectSays"), QString());
    }
    if (!says.isEmpty()) {
        // Each "|"-separated part goes to the debug log as its own line, and the connection fails.
        for (const QString& line : says.split(QLatin1Char('|')))
            Debug(line);
        return false;
    }
    return Config().ReadBool(QStringLiteral("Test"), QStringLiteral("Connect"), true);
}

void TTestPlugin::LoadConfig()
{
    TAccount::LoadConfig();
    // The base settings load first, so ConfigThrows is read from them.
    if (Config().ReadBool(QStringLiteral("Test"), QStringLiteral("ConfigThrows"), false))
        throw EFrameworkError(QStringLiteral("settings of ") + DisplayName() + QStringLiteral(" unreadable"));
}

QString TTestPlugin::DataFileName() const
{
    // Without an owner the folder is empty and the file name is relative to the working folder.
    const QString folder = Owner() ? Owner()->DataDir() : QString();
    return QDir(folder).filePath(PackageName() + QStringLiteral(".data"));
}

QVariant TTestPlugin::GetSystemSetting(const QString& name)
{
    if (name.compare(QLatin1String("Company"), Qt::CaseInsensitive) == 0)
        return Config().ReadString(QStringLiteral("Test"), QStringLiteral("Company"), QString());
    return TAccount::GetSystemSetting(name);
}

QString TTestPlugin::getKey(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("Key"))->AsString();
}

QString TTestPlugin::getVersion(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("Version"))->AsString();
}

std::unique_ptr<TDataSet> TTestPlugin::getDataSet(TConduitItemClass itemClass, const QString&)
{
    const QStringList throwing =
        Config().ReadString(QStringLiteral("Test"), QStringLiteral("DataThrows"), QString()).split(QLatin1Char(','));
    // DataThrows lists display names, matched case-insensitively, whose rows cannot be read.
    if (throwing.contains(itemClass->DisplayName(), Qt::CaseInsensitive))
        throw EFrameworkError(QStringLiteral("the rows of ") + itemClass->DisplayName()
                              + QStringLiteral(" cannot be read"));
    auto data = std::make_unique<TMemData>();
    data->AddField(QStringLiteral("Key"), ftString, 50);
    data->AddField(QStringLiteral("Version"), ftString, 50);
    data->Open();
    TIniFile file(DataFileName());
    const QString section = TestDataSection(itemClass);
    for (const QString& line : file.ReadSectionValues(section)) {
        // Split at the first "=", so a version may itself hold "=".
        const int eq = line.indexOf(QLatin1Char('='));
        data->AppendRow({line.left(eq), line.mid(eq + 1)});
    }
    // Cleared on each call, so only the XML of the kind read last is held.
    m_xml.clear();
    for (const QString& line : file.ReadSectionValues(section + QStringLiteral(" XML"))) {
        const int eq = line.indexOf(QLatin1Char('='));
        m_xml.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return data;
}

bool TTestPlugin::LoadItem(TDataSet*, TConduitItem* item)
{
    // A key without XML leaves the item as it was loaded.
    const QString xml = m_xml.value(item->KeyData());
    if (xml == DeletedMark)
        item->SetAction(caDelete);
    else if (!xml.isEmpty())
        item->FromXML(xml);
    // Unreadable lists keys whose load throws EReadValue after the item has been filled.
    const QStringList unreadable =
        Config().ReadString(QStringLiteral("Test"), QStringLiteral("Unreadable"), QString()).split(QLatin1Char(','));
    if (unreadable.contains(item->KeyData()))
        throw EReadValue(QStringLiteral("records.total holds \"abc\", which is not a number"));
    return true;
}

int TTestSource::Supported(TConduitItemClass itemClass)
{
    return KindOperations(itemClass, opRead, opRead | opUpdate);
}

int TTestTarget::Supported(TConduitItemClass itemClass)
{
    return KindOperations(itemClass, opRead | opNew | opUpdate, opRead | opNew | opUpdate);
}

bool TTestTarget::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    // Cleared first, so a refusal carries this record's reason only.
    Errors().Clear();
    const QStringList rejected =
        Config().ReadString(QStringLiteral("Test"), QStringLiteral("Reject"), QString()).split(QLatin1Char(','));
    if (rejected.contains(source->KeyData())) {
        // A reason of the test's own words, "%1" standing for the key.
        const QString reason = Config().ReadString(QStringLiteral("Test"), QStringLiteral("RejectReason"),
                                                   QStringLiteral("Record %1 refused"));
        // With RejectReason "Bad %1" and key "R7" the error reads "Bad R7"; without a RejectReason
        // it reads "Record R7 refused".
        Errors().Add(-1, QString(reason).replace(QStringLiteral("%1"), source->KeyData()));
        return false;
    }
    // Source key "R1" becomes target key "T-R1" at version "1"; only the version is written, with
    // no XML.
    keyData = QStringLiteral("T-") + source->KeyData();
    version = QStringLiteral("1");
    TIniFile(DataFileName()).WriteString(TestDataSection(source->ItemClass()), keyData, version);
    return true;
}

bool TTestPlugin::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    Errors().Clear();
    TIniFile file(DataFileName());
    const QString section = TestDataSection(source->ItemClass());
    // A key missing from the file reads 0, so its first update gives "1"; a record made by NewItem
    // goes from "1" to "2".
    version = QString::number(file.ReadInteger(section, keyData, 0) + 1);
    file.WriteString(section, keyData, version);
    return true;
}
