#include "Acct_Base.h"
#include "Acct_Data.h"
#include "Prompt.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

// ---- registries ------------------------------------------------------------------------------------

void TConduitFactory::Register(TConduitClass conduitClass, int priority)
{
    if (!conduitClass || FindClass(conduitClass->DisplayName()))
        return;
    const QString name = conduitClass->DisplayName();
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (m_priorities[i] == priority) {
            AddStartupMessage(name + QStringLiteral(" has the same Priority (") + ZeroPadded(priority, 4)
                              + QStringLiteral(") as ") + m_classes[i]->DisplayName());
        } else if (m_priorities[i] > priority) {
            m_priorities.insert(m_priorities.begin() + qsizetype(i), priority);
            m_classes.insert(m_classes.begin() + qsizetype(i), conduitClass);
            return;
        }
    }
    m_priorities.push_back(priority);
    m_classes.push_back(conduitClass);
}

TConduitClass TConduitFactory::FindClass(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (TConduitClass c : m_classes)
        if (c->DisplayName().toUpper() == wanted)
            return c;
    return nullptr;
}

std::unique_ptr<TConduit> TConduitFactory::CreateConduit(const QString& name, TAccount* source, TAccount* target) const
{
    TConduitClass cls = FindClass(name);
    if (!cls)
        throw EFrameworkError(QStringLiteral("No conduit is registered under the name \"%1\"").arg(name));
    return cls->Create(source, target);
}

QString TConduitFactory::GetName(int index) const
{
    return GetClass(index)->DisplayName();
}

void TAccountFactory::Register(TAccountClass accountClass)
{
    if (!accountClass || FindClass(accountClass->DisplayName()))
        return;
    m_classes.push_back(accountClass);
}

TAccountClass TAccountFactory::FindClass(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (TAccountClass c : m_classes)
        if (c->DisplayName().toUpper() == wanted)
            return c;
    return nullptr;
}

std::unique_ptr<TAccount> TAccountFactory::CreateAccount(const QString& name, TAcctData* owner,
                                                         const QString& instanceName) const
{
    TAccountClass cls = FindClass(name);
    if (!cls)
        throw EFrameworkError(QStringLiteral("No plugin is registered under the name \"%1\"").arg(name));
    std::unique_ptr<TAccount> account = cls->Create(owner);
    if (!instanceName.isEmpty())
        account->SetConfigName(instanceName);
    account->LoadConfig();
    return account;
}

QString TAccountFactory::GetName(int index) const
{
    return GetClass(index)->DisplayName();
}

TConduitFactory& ConduitFactory()
{
    static TConduitFactory factory;
    return factory;
}

TAccountFactory& AccountFactory()
{
    // The conduit registry is made first.
    static TConduitFactory& conduits = ConduitFactory();
    (void)conduits;
    static TAccountFactory factory;
    return factory;
}

// ---- start-up messages -----------------------------------------------------------------------------

namespace {
QStringList& PendingMessages()
{
    static QStringList messages;
    return messages;
}
}

QStringList StartupMessages()
{
    return PendingMessages();
}

void AddStartupMessage(const QString& msg)
{
    PendingMessages() << msg;
}

void ShowStartupMessages()
{
    const QStringList messages = PendingMessages();
    PendingMessages().clear();
    for (const QString& msg : messages)
        Prompt().ShowMessage(msg);
}

// ---- program paths ---------------------------------------------------------------------------------

namespace {
struct ProgramPaths {
    QString appDir;
    QString appName;
    QString profileName = QStringLiteral(".");
    QString profileDir;
};

ProgramPaths& Paths()
{
    static ProgramPaths paths;
    return paths;
}

QString WithSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// A profile is a sub-folder of the program folder and nothing else.
bool IsPlainFolderName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String(".."));
}
}  // namespace

QString AppDir() { return Paths().appDir; }
QString AppName() { return Paths().appName; }
QString ProfileName() { return Paths().profileName; }
QString ProfileDir() { return Paths().profileDir; }

void SetProgramPaths(const QString& appDir, const QString& appName)
{
    ProgramPaths& p = Paths();
    p.appDir = WithSlash(appDir);
    p.appName = appName;
    p.profileName = QStringLiteral(".");
    p.profileDir = p.appDir;
}

void InitProgramPaths(const QString& programFile, const QStringList& params)
{
    const QFileInfo info(programFile);
    SetProgramPaths(info.absolutePath(), info.completeBaseName());
    static const QString kSwitch = QStringLiteral("/PROFILE=");
    for (const QString& param : params) {
        QString text = param.trimmed();
        text.remove(QLatin1Char('"'));
        if (!text.toUpper().startsWith(kSwitch))
            continue;
        const QString name = text.mid(kSwitch.size());
        if (!IsPlainFolderName(name)) {
            AddStartupMessage(QStringLiteral("The profile name \"%1\" is not a folder name; the default profile is used.")
                                  .arg(name));
            break;
        }
        ProgramPaths& p = Paths();
        p.profileName = name;
        p.profileDir = p.appDir + name + QLatin1Char('/');
        QDir().mkpath(p.profileDir);
        break;
    }
}

void FrameworkStartup(const QStringList& arguments)
{
    InitProgramPaths(arguments.value(0), arguments.mid(1));
    ConduitFactory();
    AccountFactory();
}

// ---- local store -----------------------------------------------------------------------------------

namespace {
bool g_terminate = false;
}

TAcctData* CreateAcctData(const QString& dataDir, const QString& configDir, bool restructure, bool singleUser,
                          bool runServer, bool activate)
{
    auto* data = new TAcctData(QCoreApplication::instance());
    data->SetRestructure(restructure);
    try {
        data->Open(dataDir, configDir, singleUser, runServer, activate);
    } catch (const std::exception&) {
        Prompt().MessageDlg(QStringLiteral("Unable to start program more than once at a time."), mtInformation, mbOK);
        g_terminate = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return data;
}

bool TerminateRequested() { return g_terminate; }
void ClearTerminateRequest() { g_terminate = false; }

// ---- SplitText -------------------------------------------------------------------------------------

void SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes, QStringList& list)
{
    list.clear();
    if (delimiter.isEmpty()) {
        list << text;
        return;
    }
    QString piece;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quotes && c == QLatin1Char('"')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                piece += QLatin1Char('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (!inQuotes && QStringView(text).mid(i, delimiter.size()) == QStringView(delimiter).left(n - i)) {
            list << piece;
            piece.clear();
            i += delimiter.size() - 1;
            continue;
        }
        piece += c;
    }
    if (!piece.trimmed().isEmpty())
        list << piece;
    while (list.size() < minCount)
        list << QString();
}

QStringList SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes)
{
    QStringList list;
    SplitText(text, delimiter, minCount, quotes, list);
    return list;
}
