/*
 * Builds a disposable Vardun setup for tests. A demo data folder is generated once per process,
 * with a fixed date and password, and each TVardunWorld copies it into its own data folder beside
 * an app folder holding the shipped files. The world pins the plugin clock to FixedNow and opens a
 * TAcctData and a plugin on that copy. Rows, Exec and ReuseNumber open a new provider on the data
 * folder for each call, while Scan and ScanOf read through the plugin.
 */
#include "vardun_fixture.h"
#include "VardunDemo.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vardun_test {

const QString kPassword = QStringLiteral("Demo-Pass-1");

QDateTime FixedNow()
{
    return QDateTime(QDate(2026, 12, 12), QTime(10, 0));
}

namespace {
// The statics mean CreateVardunDemo runs only on the first call, and the temporary folder lasts
// until the process exits.
QString Template()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString path = dir.filePath(QStringLiteral("demo"));
        vardun::TVardunDemoOptions options;
        options.Today = FixedNow().date();
        options.Password = kPassword;
        vardun::CreateVardunDemo(path, options);
        return path;
    }();
    return folder;
}
}

void CopyDemo(const QString& folder)
{
    QDir().mkpath(folder);
    const QDir from(Template());
    // Only top-level files are copied, and QFile::copy leaves any file that already exists at the
    // destination.
    for (const QString& name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), QDir(folder).filePath(name));
}

void ShipFiles(const QString& appDir)
{
    for (const char* name : {"fieldinfo.fxp", "fillseq.fxp"})
        QFile::copy(QStringLiteral(TW_VARDUN_FILES "/") + QLatin1String(name), appDir + QLatin1String(name));
}

TVardunWorld::TVardunWorld(bool useODBC, bool connect)
{
    AppDir = Dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
    DataDir = Dir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(AppDir);
    SetProgramPaths(AppDir, QStringLiteral("tarnwell"));
    ShipFiles(AppDir);
    CopyDemo(DataDir);
    // This must be set before the plugin is made, so every date it stamps matches FixedNow.
    TAcctVardun::SetClock(&FixedNow);
    Data = std::make_unique<TAcctData>();
    Data->Open(AppDir, AppDir, true, false, true);
    Plugin = MakePlugin(DataDir);
    Plugin->UseODBC = useODBC;
    if (connect)
        Plugin->SetConnected(true);
}

TVardunWorld::~TVardunWorld()
{
    // The plugin was built on Data.get(), so it is destroyed first.
    Plugin.reset();
    Data.reset();
    TAcctVardun::SetClock({});
}

void TVardunWorld::Configure(TAcctVardun& plugin, const QString& path, const QString& user, const QString& password)
{
    plugin.Path = path;
    plugin.UserName = user;
    plugin.Password = password;
    plugin.OnDebug = [this](TBaseClass*, const QString& msg) { Debug << msg; };
}

std::unique_ptr<TAcctVardun> TVardunWorld::MakePlugin(const QString& path, const QString& user, const QString& password)
{
    auto plugin = std::make_unique<TAcctVardun>(Data.get());
    Configure(*plugin, path, user, password);
    return plugin;
}

QStringList TVardunWorld::Rows(const QString& statement)
{
    vardun::TVardunProvider provider;
    provider.Open(DataDir);
    std::unique_ptr<TMemData> data = provider.Select(statement);
    QStringList rows;
    for (data->First(); !data->Eof(); data->Next()) {
        QStringList columns;
        for (int i = 0; i < data->FieldCount(); ++i)
            columns << data->Fields(i)->AsString();
        // Column values are joined by '|', so columns "C001" and "Sam" give the row "C001|Sam".
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

qint64 TVardunWorld::Exec(const QString& statement)
{
    vardun::TVardunProvider provider;
    provider.Open(DataDir);
    // The engine gets the same fixed clock, so times written here agree with the plugin's.
    provider.Engine().SetClock(&FixedNow);
    return provider.Execute(statement);
}

void TVardunWorld::ReuseNumber(const char* counter, qint64 number)
{
    vardun::TVardunProvider provider;
    provider.Open(DataDir);
    // INSERT OR REPLACE sets the counter whether or not it exists yet.
    provider.Engine().Run("INSERT OR REPLACE INTO _vfp_counters(name, value) VALUES(?1, ?2)",
                          {QString::fromLatin1(counter), number});
}

QStringList TVardunWorld::Scan(TConduitItemClass itemClass, const QString& filter)
{
    std::unique_ptr<TDataSet> rows = Plugin->getDataSet(itemClass, filter);
    QStringList result;
    for (rows->First(); !rows->Eof(); rows->Next())
        result << Plugin->getKey(itemClass, rows.get()) + QLatin1Char('|') + Plugin->getVersion(itemClass, rows.get());
    return result;
}

QString TVardunWorld::ScanOf(TConduitItemClass itemClass, const QString& key)
{
    for (const QString& row : Scan(itemClass))
        if (row.section('|', 0, 0).trimmed() == key)
            return key + '|' + row.section('|', 1).trimmed();
    return QString();
}

} // namespace vardun_test
