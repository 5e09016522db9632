#include "TestEdition.h"
#include "Acct_Data.h"
#include "DataSet.h"
#include "IniFile.h"
#include <QDir>

TW_DEFINE_ITEM_CLASS(TTestRecord, TConduitItem, QStringLiteral("Test Record"))
TW_DEFINE_CONDUIT_CLASS(TTestRecordConduit, TConduit, TTestRecord, false, false)
TW_DEFINE_ACCOUNT_CLASS(TTestSource, TAccount, QStringLiteral("TestSource"), &TTestSource::Supported)
TW_DEFINE_ACCOUNT_CLASS(TTestTarget, TAccount, QStringLiteral("TestTarget"), &TTestTarget::Supported)

TW_REGISTER_CONDUIT(TTestRecordConduit, 5000)
TW_REGISTER_ACCOUNT(TTestSource)
TW_REGISTER_ACCOUNT(TTestTarget)

void UseTestEdition() {}

bool TTestPlugin::Connect()
{
    if (Config().ReadBool(QStringLiteral("Test"), QStringLiteral("ConnectThrows"), false))
        throw EFrameworkError(DisplayName() + QStringLiteral(" cannot be reached"));
    return Config().ReadBool(QStringLiteral("Test"), QStringLiteral("Connect"), true);
}

void TTestPlugin::LoadConfig()
{
    TAccount::LoadConfig();
    if (Config().ReadBool(QStringLiteral("Test"), QStringLiteral("ConfigThrows"), false))
        throw EFrameworkError(QStringLiteral("settings of ") + DisplayName() + QStringLiteral(" unreadable"));
}

QString TTestPlugin::DataFileName() const
{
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

std::unique_ptr<TDataSet> TTestPlugin::getDataSet(TConduitItemClass, const QString&)
{
    auto data = std::make_unique<TMemData>();
    data->AddField(QStringLiteral("Key"), ftString, 50);
    data->AddField(QStringLiteral("Version"), ftString, 50);
    data->Open();
    TIniFile file(DataFileName());
    for (const QString& line : file.ReadSectionValues(QStringLiteral("Records"))) {
        const int eq = line.indexOf(QLatin1Char('='));
        data->AppendRow({line.left(eq), line.mid(eq + 1)});
    }
    return data;
}

bool TTestPlugin::LoadItem(TDataSet*, TConduitItem*)
{
    return true;
}

int TTestSource::Supported(TConduitItemClass itemClass)
{
    return itemClass == TTestRecord::StaticClass() ? opRead : 0;
}

int TTestTarget::Supported(TConduitItemClass itemClass)
{
    return itemClass == TTestRecord::StaticClass() ? opRead | opNew | opUpdate : 0;
}

bool TTestTarget::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    Errors().Clear();
    const QStringList rejected =
        Config().ReadString(QStringLiteral("Test"), QStringLiteral("Reject"), QString()).split(QLatin1Char(','));
    if (rejected.contains(source->KeyData())) {
        Errors().Add(-1, QStringLiteral("Record ") + source->KeyData() + QStringLiteral(" refused"));
        return false;
    }
    keyData = QStringLiteral("T-") + source->KeyData();
    version = QStringLiteral("1");
    TIniFile(DataFileName()).WriteString(QStringLiteral("Records"), keyData, version);
    return true;
}

bool TTestTarget::UpdateItem(TConduitItem*, const QString& keyData, QString& version)
{
    Errors().Clear();
    TIniFile file(DataFileName());
    version = QString::number(file.ReadInteger(QStringLiteral("Records"), keyData, 0) + 1);
    file.WriteString(QStringLiteral("Records"), keyData, version);
    return true;
}
