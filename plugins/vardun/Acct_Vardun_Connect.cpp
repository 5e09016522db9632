// Connect and Disconnect, the shared automation object, the clock and the system settings.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Cache.h"
#include "Acct_Vardun_Session.h"
#include "Conduit_TaxCode.h"
#include "Format.h"
#include "IniFile.h"
#include "VardunJobEntry.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// ---- sessions and the automation object --------------------------------------------------------------

namespace {

QHash<QString, std::weak_ptr<TVardunSession>>& Sessions()
{
    static QHash<QString, std::weak_ptr<TVardunSession>> sessions;
    return sessions;
}

std::function<QDateTime()>& Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The trimmed text of a value as the settings are answered: C-locale numbers, "True"/"False".
QString SettingText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: return FloatToStr(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().isValid() ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    default: return value.toString().trimmed();
    }
}

// The setting names the plugin answers, and the name V_FIND knows each by.
const std::pair<const char*, const char*> kSettings[] = {
    {"VERSION", "CVERSION"},
    {"COMPANY", "COMPANY"},
    {"INVNAME", "INVNAME"},
    {"ADDRESS", "ADDRESS"},
    {"CITY", "CITY"},
    {"STATE", "STATE"},
    {"POSTCODE", "POSTCODE"},
    {"ROUNDTIME", "ROUNDTIME"},
    {"QUOTEINCPL", "QUOTEINCPL"},
    {"COMPSTATUS", "COMPSTATUS"},
    {"DEFLABCOSTC", "DEFLABCOSTC"},
    {"DEFMATCOSTC", "DEFMATCOSTC"},
    {"PRODLABTYPE", "PRODLABTYPE"},
    {"SFEEPART", "SFEEPART"},
    {"DELFEEPART", "DELFEEPART"},
};

void UseClock(vardun::TVardunEngine& engine)
{
    engine.SetClock([] { return TAcctVardun::Now(); });
}

bool ProcessRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The process a temporary table's name says made it ("TEMPPOST<pid>_<n>", "ShippingNotes<pid>");
// 0 for a name that is no temporary table's.
qint64 TempTableOwner(const QString& baseName)
{
    static const QRegularExpression name(QStringLiteral("^(?:temppost(\\d+)_\\d+|shippingnotes(\\d+))$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = name.match(baseName);
    if (!match.hasMatch())
        return 0;
    return (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toLongLong();
}

// Why the data folder cannot serve, the folder named as the user set it; empty when it can. Each
// fault is named by its own cause: the roads to the data would only report a later symptom of it.
QString DataFolderProblem(const QString& path)
{
    if (path.trimmed().isEmpty())
        return QStringLiteral("No Vardun data folder is set (\"Path to Vardun\" is empty)");
    QString bare = path;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    const QByteArray folder = QFile::encodeName(bare);
    const auto reason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("The Vardun data folder [%1] does not exist").arg(path);
        return QStringLiteral("The Vardun data folder [%1] cannot be read (%2)").arg(path, reason());
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("The Vardun data folder [%1] is a file, not a folder").arg(path);
    if (::access(folder.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("The Vardun data folder [%1] cannot be read (%2)").arg(path, reason());
    const QString file = WithSlash(path) + vardun::TVardunEngine::DatabaseFileName;
    const QByteArray data = QFile::encodeName(file);
    if (::stat(data.constData(), &info) != 0 && errno == ENOENT)
        return QStringLiteral("Vardun data not found in [%1]: it holds no %2")
            .arg(path, vardun::TVardunEngine::DatabaseFileName);
    if (::access(data.constData(), R_OK) != 0)
        return QStringLiteral("The Vardun data file [%1] cannot be read (%2)").arg(file, reason());
    // Posting writes into the folder: its marks, the journal beside the data, the temporary tables.
    if (::access(folder.constData(), W_OK) != 0)
        return QStringLiteral("Cannot write to the Vardun data folder [%1] (%2)").arg(path, reason());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray name = data + suffix;
        if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
            return QStringLiteral("Cannot write to the Vardun data file [%1] (%2)")
                .arg(QFile::decodeName(name), reason());
    }
    return QString();
}

} // namespace

std::shared_ptr<TVardunSession> FindVardunSession(const QString& key)
{
    return Sessions().value(key).lock();
}

std::shared_ptr<TVardunSession> AddVardunSession(const QString& key, std::unique_ptr<vardun::TVardunServer> server)
{
    auto session = std::make_shared<TVardunSession>();
    session->Key = key;
    session->Server = std::move(server);
    Sessions().insert(key, session);
    return session;
}

std::unique_ptr<vardun::TVardunServer> CreateVardunAutomation(const QString& progId, const QString& altProgId)
{
    const QString id = progId.trimmed().toLower();
    if (id.isEmpty()
        || (id != QLatin1String("vardun61.global") && id != QLatin1String("vardun68.global")
            && id != altProgId.trimmed().toLower()))
        throw EVardunError(QStringLiteral("Invalid class string"));
    auto server = std::make_unique<vardun::TVardunServer>();
    vardun::RegisterJobEntryOperations(*server);
    UseClock(server->Engine());
    return server;
}

QDateTime TAcctVardun::Now()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

void TAcctVardun::SetClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

QString TAcctVardun::TempTablePrefix()
{
    return QStringLiteral("TEMPPOST%1_").arg(qint64(::getpid()));
}

// ---- the plugin's side ---------------------------------------------------------------------------------

QString TAcctVardun::SessionKey() const
{
    const QFileInfo folder(Path);
    const QString canonical = folder.canonicalFilePath();
    return (canonical.isEmpty() ? folder.absoluteFilePath() : canonical) + QLatin1Char('\n')
        + UserName.trimmed().toUpper();
}

void TAcctVardun::ReleaseSession()
{
    if (!m_session)
        return;
    const QString key = m_session->Key;
    m_session.reset();
    if (Sessions().value(key).expired())
        Sessions().remove(key);
}

vardun::TVardunServer& TAcctVardun::Server()
{
    if (!m_session || !m_session->Server || !m_session->Server->LoggedIn())
        throw EVardunError(QStringLiteral("Vardun is not connected"));
    return *m_session->Server;
}

vardun::TVardunProvider* TAcctVardun::Provider() const
{
    return UseODBC && m_provider && m_provider->Active() ? m_provider.get() : nullptr;
}

void TAcctVardun::CheckDataFolder() const
{
    // Table names resolve against the engine's own folder; the process's current folder stays as it is.
    if (Path.trimmed().isEmpty() || !QFileInfo(Path).isDir())
        throw EVardunError(QStringLiteral("The Vardun data folder [%1] does not exist").arg(Path));
}

bool TAcctVardun::Connect()
{
    Debug(QStringLiteral("Connecting to ") + DisplayName() + QStringLiteral(" ..."));
    try {
        // Every profile that ever connected is listed; the record selections of the queue rely on it.
        // A profile that is not listed would let another profile's post take queue rows off before
        // this one posted them, so without the cache file there is no connection.
        TVardunCache cache(CacheFileName());
        cache.File().WriteString(QStringLiteral("Profiles"), ProfileName(),
                                 FormatDateTime(QStringLiteral("yyyymmddhhnnsszzzz"), QDateTimeToDateTime(Now())));
    } catch (const std::exception& e) {
        const QString reason = ExceptionText(e);
        Debug(QStringLiteral("- ") + reason);
        Debug(QStringLiteral("- Connection Failed"));
        throw EVardunError(reason);
    }

    // A folder that cannot serve is named once, by its cause, before either road tries it.
    if (const QString problem = DataFolderProblem(Path); !problem.isEmpty()) {
        Debug(QStringLiteral("- ") + problem);
        Errors().Add(-1, problem);
        Debug(QStringLiteral("- Connection Failed"));
        return false;
    }

    // Before either road opens the data: a road that opens it drops the tables whose files are gone.
    const QStringList stale = DeleteStaleTempFiles();

    // The log says what this program opens: its own data provider over the folder's database file.
    if (UseODBC) {
        Debug(QStringLiteral("- Opening the Vardun data provider ..."));
        m_provider.reset();
        Debug(QStringLiteral("- Data Source is [") + WithSlash(Path) + vardun::TVardunEngine::DatabaseFileName
              + QLatin1Char(']'));
        try {
            CheckDataFolder();
            auto provider = std::make_unique<vardun::TVardunProvider>();
            provider->Open(Path);
            UseClock(provider->Engine());
            m_provider = std::move(provider);
            Debug(QStringLiteral("- Data provider Connected OK !"));
        } catch (const std::exception& e) {
            Debug(QStringLiteral("- Data provider disabled : ") + ExceptionText(e));
        }
    }

    if (!ConnectSteps()) {
        Debug(QStringLiteral("- Connection Failed"));
        return false;
    }
    m_session->Initialised = true;
    ForgetTempTables(stale);
    Debug(QStringLiteral("- Connection Successful"));
    Debug(QStringLiteral("- Version: ") + GetSystemSetting(QStringLiteral("VERSION")).toString());
    Debug(QStringLiteral("- Company: ") + GetSystemSetting(QStringLiteral("COMPANY")).toString());
    return true;
}

// The automation object, the login and fieldinfo.fxp, on a folder that holds Vardun data; false
// when one fails.
bool TAcctVardun::ConnectSteps()
{
    // The first real cause goes into Errors(), so that the window and standard error say it.
    const auto failed = [this](const QString& reason) {
        Debug(QStringLiteral("- ") + reason);
        Errors().Add(-1, reason);
        return false;
    };
    const QString folder = WithSlash(Path);
    const QString key = SessionKey();
    if (m_session && m_session->Key != key)
        ReleaseSession();
    if (!m_session)
        m_session = FindVardunSession(key);

    if (!m_session) {
        // Nothing is registered here: the server is part of this program, chosen by its identifier.
        const QString progId = UseVardun68 ? AltVardunProgId : QStringLiteral("vardun61.global");
        Debug(QStringLiteral("- Starting the Vardun server (%1) on [%2]").arg(progId, Path));
        try {
            m_session = AddVardunSession(key, CreateVardunAutomation(progId, AltVardunProgId));
        } catch (const std::exception& e) {
            return failed(ExceptionText(e));
        }
        m_session->Initialised = false;
    }

    if (m_session->Initialised) {
        Debug(QStringLiteral("- Vardun Previously Initialised - using the existing login"));
    } else {
        Debug(QStringLiteral("- Initialising API"));
        bool loggedIn = false;
        QString refused;
        try {
            vardun::TVardunServer& server = *m_session->Server;
            loggedIn = server.vardun_init_ss(UserName.toUpper(), Password.toUpper(), Path, QStringLiteral("QM"));
            if (loggedIn)
                UseClock(server.Engine());
            else
                refused = server.Lasterror();
        } catch (const std::exception& e) {
            refused = ExceptionText(e);
        }
        if (!loggedIn)
            return failed(refused.isEmpty() ? QStringLiteral("Vardun refused the login of %1").arg(UserName) : refused);
    }

    const QString required = folder + QStringLiteral("fieldinfo.fxp");
    if (!QFileInfo::exists(required)) {
        const QString shipped = AppDir() + QStringLiteral("fieldinfo.fxp");
        QFile copy(shipped);
        // A copy that did not arrive fails here rather than at the first view, with the system's reason.
        if (QFileInfo::exists(shipped) && !copy.copy(required) && !QFileInfo::exists(required))
            return failed(QStringLiteral("Required File \"fieldinfo.fxp\" cannot be copied to %1: %2")
                              .arg(QDir::toNativeSeparators(folder), copy.errorString()));
        if (!QFileInfo::exists(required))
            return failed(QStringLiteral("Required File \"fieldinfo.fxp\" does cannot be located"));
    }
    return true;
}

bool TAcctVardun::Disconnect()
{
    m_provider.reset();
    // Only this process's temporary tables: another program on the same folder may be reading its own.
    const QDir folder(Path);
    if (!Path.trimmed().isEmpty() && folder.exists()) {
        const qint64 self = ::getpid();
        QStringList gone;
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QString base = QFileInfo(name).completeBaseName();
            if (TempTableOwner(base) == self && QFile::remove(folder.filePath(name)))
                gone << base;
        }
        ForgetTempTables(gone);
    }
    if (m_session)
        m_session->Initialised = false;
    return true;
}

QStringList TAcctVardun::DeleteStaleTempFiles()
{
    QStringList gone;
    const QDir folder(Path);
    if (Path.trimmed().isEmpty() || !folder.exists())
        return gone;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QString base = QFileInfo(name).completeBaseName();
        const qint64 owner = TempTableOwner(base);
        if (owner == 0 || ProcessRuns(owner))
            continue;
        if (QFile::remove(folder.filePath(name)))
            gone << base;
        else
            Debug(QStringLiteral("Unable to Delete File [") + folder.filePath(name) + QLatin1Char(']'));
    }
    return gone;
}

double TAcctVardun::VersionNumber()
{
    double version = 0;
    if (!TryStrToFloat(GetSystemSetting(QStringLiteral("VERSION")).toString().left(5), version))
        version = 0;
    return version;
}

QVariant TAcctVardun::GetSystemSetting(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    for (const auto& [known, variable] : kSettings)
        if (wanted == QLatin1String(known))
            return SettingText(Server().Vardun_vfpfunc(QStringLiteral("V_FIND(\"%1\")").arg(QLatin1String(variable))));
    if (wanted == QLatin1String("TAXRATE")) {
        const QString taxType = SettingText(Server().Vardun_vfpfunc(QStringLiteral("V_FIND(\"DEFTAXTYPE\")")));
        std::unique_ptr<TDataSet> codes = CodeListView(
            TTaxCode::StaticClass(), QStringLiteral("codeid==") + VfpString(taxType + QLatin1Char(' ')));
        if (codes && !codes->Eof())
            return Format(QStringLiteral("%.2f"), {codes->FieldByName(QStringLiteral("codeval"))->AsFloat()});
        return QString();
    }
    return TAccount::GetSystemSetting(name);
}
