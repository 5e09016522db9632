#include "CommandLine.h"
#include "Acct_Base.h"
#include "Form_Main.h"
#include <QDir>
#include <QFileInfo>

namespace {

const QString ProfileSwitch = QStringLiteral("/PROFILE=");

} // namespace

QStringList UnknownSwitches(const QStringList& params)
{
    QStringList unknown;
    for (const QString& param : params) {
        const QString upper = param.toUpper();
        if (upper == QLatin1String("/PROCESS") || upper == QLatin1String("/AUTODOC")
            || upper == QLatin1String("/OVERRIDE") || upper == QLatin1String("/CHECK"))
            continue;
        const QString text = param.trimmed();
        if (text.toUpper().startsWith(ProfileSwitch))
            continue;
        // "/PROFILE=x" in quotes that nothing removed is no switch, and must not pass for a value.
        QString bare = text;
        while (bare.startsWith(QLatin1Char('"')))
            bare.remove(0, 1);
        if (bare.startsWith(QLatin1Char('/')))
            unknown << param;
    }
    return unknown;
}

bool HelpAsked(const QStringList& params)
{
    for (const QString& param : params) {
        const QString text = param.trimmed().toLower();
        if (text == QLatin1String("--help") || text == QLatin1String("-help") || text == QLatin1String("-h")
            || text == QLatin1String("-?"))
            return true;
    }
    return false;
}

QString UsageLine(const QString& programName)
{
    return QStringLiteral("Usage: %1 [/PROFILE=<name>] [/PROCESS] [/AUTODOC] [/OVERRIDE] [/CHECK]; /PROCESS runs one "
                          "unattended cycle without a window, otherwise the window opens (it needs a display).")
        .arg(programName);
}

QString NoDisplayLine()
{
    return QStringLiteral("the window needs a display and none is set (DISPLAY and WAYLAND_DISPLAY are empty); the "
                          "switches are /PROCESS (one unattended cycle, no window needed), /PROFILE=<name>, /AUTODOC, "
                          "/OVERRIDE and /CHECK; nothing was run.");
}

TProfileSwitch ReadProfileSwitch(const QStringList& params)
{
    for (const QString& param : params) {
        const QString text = param.trimmed();
        if (text.toUpper().startsWith(ProfileSwitch))
            return {true, text.mid(ProfileSwitch.size())};
    }
    return {};
}

QString ProfileFolderOf(const QString& programFile, const TProfileSwitch& profile)
{
    if (!profile.Given || profile.Name.isEmpty())
        return QString();
    return QFileInfo(programFile).absolutePath() + QLatin1Char('/') + profile.Name + QLatin1Char('/');
}

bool ProfileRefused(const TProfileSwitch& profile)
{
    return profile.Given && ProfileDir() != AppDir() + profile.Name + QLatin1Char('/');
}

QString ExitCodeText(int code)
{
    switch (code) {
    case ecOK: return QStringLiteral("the cycle ran and every selected record was posted");
    case ecStoreNotOpen: return QStringLiteral("the local store could not be opened");
    case ecNotConnected: return QStringLiteral("a plugin is not connected; no cycle was run");
    case ecPluginMissing: return QStringLiteral("a plugin of this edition is not part of this program");
    case ecPluginFailed: return QStringLiteral("a plugin could not be created");
    case ecPostsFailed: return QStringLiteral("one or more records failed to post, or a conduit stopped on an error");
    case ecMailFailed: return QStringLiteral("the session report could not be mailed");
    case ecBadCommandLine:
        return QStringLiteral("the command line was refused, or its profile has no settings it can use; nothing was "
                              "run");
    case ecScriptsBroken: return QStringLiteral("the script library does not compile; nothing was run");
    case ecOutOfResources:
        return QStringLiteral("the system refused the run memory, a thread or an open file; the run stopped");
    default: return QString();
    }
}

QString NoSettingsText(const TProfileSwitch& profile, const QString& settingsFile, const TSettingsCheck& check)
{
    const QString file = QDir::toNativeSeparators(settingsFile);
    const QString program = AppName();
    const QString profileText = profile.Given ? QStringLiteral("The profile %1").arg(profile.Name)
                                              : QStringLiteral("The default profile");
    const QString window = profile.Given
        ? QStringLiteral("open the window on it (%1 /PROFILE=%2)").arg(program, profile.Name)
        : QStringLiteral("open the window (%1 without /PROFILE=)").arg(program);
    switch (check.Kind) {
    case TSettingsCheck::Usable: return QString();
    case TSettingsCheck::Unreadable:
        return QStringLiteral("%1 has no settings it can use: %2 %3; remove or mend that file, then %4 and choose "
                              "Tools > Options; nothing was run.")
            .arg(profileText, file, check.Why, window);
    case TSettingsCheck::NoConduitChoice:
        return QStringLiteral("%1 has no conduit choice (no key of the [Conduits] section of %2 names a conduit), so "
                              "a cycle would run every conduit; to choose them, %3 and choose Tools > Options; nothing "
                              "was run.")
            .arg(profileText, file, window);
    case TSettingsCheck::Missing: break;
    }
    if (profile.Given)
        return QStringLiteral("The profile %1 has no settings (%2 does not exist); to make them, open the window on it "
                              "(%3 /PROFILE=%1) and choose Tools > Options; nothing was run.")
            .arg(profile.Name, file, program);
    return QStringLiteral("The default profile has no settings (%1 does not exist); to make them, open the window "
                          "(%2 without /PROFILE=) and choose Tools > Options; nothing was run.")
        .arg(file, program);
}

QString ProfileFileText(const TProfileSwitch& profile, const QString& profileFolder)
{
    if (!profile.Given || profileFolder.isEmpty())
        return QString();
    QString folder = profileFolder;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    if (!info.exists() || info.isDir())
        return QString();
    return QStringLiteral("The profile %1 cannot be opened: %2 is a file, not a folder (a profile is a folder in the "
                          "program folder); choose another name or move that file away; nothing was run.")
        .arg(profile.Name, QDir::toNativeSeparators(folder));
}
