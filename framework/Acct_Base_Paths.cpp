/*
 * Keeps the process-wide start-up state in function-local statics: a queue of start-up messages,
 * the program and profile folders, and a terminate flag. The folder pair is set from the program
 * file by SetProgramPaths, which also resets the profile to the program folder, and UseProfile may
 * then move the profile to a sub-folder. FrameworkStartup runs these steps in order, then creates
 * the conduit registry and the plugin registry. CreateAcctData opens the local store and, when
 * that raises, sets the terminate flag and queues the application's quit.
 */
#include "Acct_Base.h"
#include "Acct_Data.h"
#include "Prompt.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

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
    // The list is copied and then cleared before showing, so a message added while one is shown
    // stays pending for the next call.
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
    // "." names the default profile, whose folder is the program folder itself.
    QString profileName = QStringLiteral(".");
    QString profileDir;
};

ProgramPaths& Paths()
{
    static ProgramPaths paths;
    return paths;
}

} // namespace

// A profile is a sub-folder of the program folder and nothing else. A double quote is left over
// from quoting the command line: a folder named with it is never the one meant.
bool IsProfileName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // ".." is refused anywhere in the name, so "a..b" fails as well as "..". "Work" passes, while
    // "a/b" and "a\\b" fail.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."))
        && !name.contains(QLatin1Char('"'));
}

QString WithSlash(const QString& folder)
{
    // "/opt/app" becomes "/opt/app/", and "/opt/app/" is returned as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString ProfileNameRefusal(const QString& name)
{
    QString text = QStringLiteral("The profile name \"%1\" is not a folder name").arg(name);
    if (name.contains(QLatin1Char('"')))
        text += QStringLiteral(" (it holds a double quote: the name is taken as given, quotes included)");
    return text;
}

QString AppDir()
{
    return Paths().appDir;
}
QString AppName()
{
    return Paths().appName;
}
QString ProfileName()
{
    return Paths().profileName;
}
QString ProfileDir()
{
    return Paths().profileDir;
}

void SetProgramPaths(const QString& appDir, const QString& appName)
{
    ProgramPaths& p = Paths();
    p.appDir = WithSlash(appDir);
    p.appName = appName;
    // Resetting the profile here means a profile chosen earlier never outlives a new program
    // folder.
    p.profileName = QStringLiteral(".");
    p.profileDir = p.appDir;
}

bool UseProfile(const QString& name)
{
    if (!IsProfileName(name))
        return false;
    ProgramPaths& p = Paths();
    p.profileName = name;
    // appDir already ends with "/", so "/opt/app/" and "Work" give "/opt/app/Work/".
    p.profileDir = p.appDir + name + QLatin1Char('/');
    QDir().mkpath(p.profileDir);
    return true;
}

void FrameworkStartup(const QString& programFile, const QString& profileName)
{
    const QFileInfo info(programFile);
    SetProgramPaths(info.absolutePath(), info.completeBaseName());
    // A name IsProfileName refuses leaves the default profile in place.
    if (!profileName.isEmpty())
        UseProfile(profileName);
    // These calls only create the two registries now, conduit registry first.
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
    // The application object owns the store, which is why it can be returned even when opening
    // fails.
    auto* data = new TAcctData(QCoreApplication::instance());
    data->SetRestructure(restructure);
    try {
        data->Open(dataDir, configDir, singleUser, runServer, activate);
    } catch (const std::exception&) {
        Prompt().MessageDlg(QStringLiteral("Unable to start program more than once at a time."), mtInformation, mbOK);
        // The quit is queued, so it takes effect once the event loop runs, and TerminateRequested
        // reports the request until then.
        g_terminate = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return data;
}

bool TerminateRequested()
{
    return g_terminate;
}
void ClearTerminateRequest()
{
    g_terminate = false;
}
