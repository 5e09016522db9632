/*
 * Reads the raw parameters once into a TCommandLine, and builds the texts the shell prints about
 * switches, exit codes, missing settings and profile folders. ReadCommandLine tries each parameter
 * in a fixed order: first as one of the program's own switches, then as /PROFILE=, then as one of
 * Qt's options (taking its value along). Anything else is kept as unknown. Unknown parameters open
 * the refusal, each with the switch it most resembles, and the other problems follow in the order
 * they were met, joined by "; ". The remaining functions only format text from the values they are
 * given.
 */
#include "CommandLine.h"
#include "Acct_Base.h"
#include "Form_Main.h"
#include <QDir>
#include <QFileInfo>

namespace {

// Compared against an upper-cased parameter, so it must stay upper case; "/profile=Shop" matches
// as well.
const QString ProfileSwitch = QStringLiteral("/PROFILE=");

// The program's own switches, each a whole parameter in any letter case.
struct TSwitch {
    const char* Name;
    // A pointer to a member, so one table can set any flag of a TCommandLine: ReadCommandLine
    // writes line.*Flag = true.
    bool TCommandLine::*Flag;
};
const TSwitch OwnSwitches[] = {
    {"/PROCESS", &TCommandLine::Process}, {"/AUTODOC", &TCommandLine::AutoDoc}, {"/OVERRIDE", &TCommandLine::Override},
    {"/CHECK", &TCommandLine::Check},     {"--help", &TCommandLine::Help},      {"-help", &TCommandLine::Help},
    {"-h", &TCommandLine::Help},          {"-?", &TCommandLine::Help},
};

// The options Qt's documentation lists for every program (QGuiApplication, QApplication, and X11's
// -display and -geometry). Which of them Qt takes out of the command line depends on the window
// system in use, so they are known here whatever it is.
struct TQtOption {
    const char* Name;
    bool TakesValue; // the next parameter is its value
    bool ValueAfterEquals; // "-name=value" is taken too
};
// Names carry no dash and are compared case-sensitively. An option with TakesValue but not
// ValueAfterEquals is only taken in two parameters, so "-platform xcb" is taken while
// "-platform=xcb" ends up unknown. "-style=fusion" and "-style fusion" are both taken.
const TQtOption QtOwnOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"display", true, false},
    {"geometry", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
};

// The whole parameter is compared, ignoring case only: "/process" matches, while "/PROCESS " with
// a trailing blank does not.
const TSwitch* OwnSwitch(const QString& param)
{
    for (const TSwitch& s : OwnSwitches)
        if (param.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// The option of Qt that Param names, with one dash or two, as Qt spells it; InlineValue tells that
// its value follows "=" in the same parameter.
const TQtOption* QtOption(const QString& param, bool& inlineValue)
{
    // Reset first, because a parameter without a leading dash returns before any "=" is looked at.
    inlineValue = false;
    QString name = param;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return nullptr;
    // "--style=fusion" becomes "style=fusion", with "=" at index 5, so name is cut to "style" and
    // inlineValue is set; style allows that. For "-platform=xcb" the same cut gives "platform",
    // which refuses an inline value, so nullptr is returned.
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        inlineValue = true;
        name.truncate(equals);
    }
    for (const TQtOption& option : QtOwnOptions)
        if (name == QLatin1String(option.Name) && (!inlineValue || option.ValueAfterEquals))
            return &option;
    return nullptr;
}

// The switch a person most likely meant by a parameter written with dashes or without its slash;
// empty when it resembles none.
QString MeantSwitch(const QString& param)
{
    // Strips every leading dash and slash, then puts back exactly one slash: "--process" becomes
    // "process" and then "/process", which OwnSwitch matches to "/PROCESS".
    QString bare = param.trimmed();
    while (bare.startsWith(QLatin1Char('-')) || bare.startsWith(QLatin1Char('/')))
        bare.remove(0, 1);
    const QString meant = QLatin1Char('/') + bare;
    // A parameter that already has its single slash and is still unknown (say "/FOO") resembles
    // nothing, so no suggestion is made.
    if (meant == param)
        return QString();
    // "-profile=Shop" becomes "/profile=Shop" and is suggested as "/PROFILE=Shop": the prefix is
    // upper-cased and the name keeps its letter case.
    if (meant.toUpper().startsWith(ProfileSwitch))
        return ProfileSwitch + meant.mid(ProfileSwitch.size());
    if (const TSwitch* s = OwnSwitch(meant))
        return QLatin1String(s->Name);
    return QString();
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// "a", "a and b", "a, b and c".
QString Listed(const QStringList& items)
{
    // Zero items give an empty string and one item gives itself, so the join below only runs on
    // two or more.
    if (items.size() < 2)
        return items.join(QString());
    // For ["a", "b", "c"], the first two are joined with ", " into "a, b", then " and c" is added.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString UnknownText(const QStringList& unknown)
{
    QStringList named;
    for (const QString& param : unknown) {
        const QString meant = MeantSwitch(param);
        // For example, "-process" gives "\"-process\" (did you mean /PROCESS?)"; a parameter with
        // no resemblance is only quoted.
        named << (meant.isEmpty() ? Quoted(param) : Quoted(param) + QStringLiteral(" (did you mean %1?)").arg(meant));
    }
    return QStringLiteral("%1 %2; the program takes /PROCESS, /AUTODOC, /OVERRIDE, /CHECK, /PROFILE=<name> and "
                          "--help, besides Qt's own options (README.md, Switches)")
        .arg(unknown.size() == 1 ? QStringLiteral("Unknown argument") : QStringLiteral("Unknown arguments"),
             named.join(QStringLiteral(", ")));
}

} // namespace

TCommandLine ReadCommandLine(const QStringList& params)
{
    TCommandLine line;
    QStringList problems;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString& param = params[i];
        // Own switches are tried first, on the untrimmed parameter. A repeated switch only sets
        // its flag again and is no problem.
        if (const TSwitch* s = OwnSwitch(param)) {
            line.*(s->Flag) = true;
            continue;
        }
        // Trimmed, so blanks around /PROFILE= are accepted. The name is what follows the prefix
        // and keeps its letter case; "/PROFILE=" alone yields an empty name, which is then checked
        // by IsProfileName.
        const QString text = param.trimmed();
        if (text.toUpper().startsWith(ProfileSwitch)) {
            const QString name = text.mid(ProfileSwitch.size());
            // A name already listed is skipped, so the same profile given twice is no conflict.
            // The comparison is case-sensitive, so "Shop" and "shop" count as two profiles.
            if (!line.Profiles.contains(name)) {
                line.Profiles << name;
                if (!IsProfileName(name))
                    problems << ProfileNameRefusal(name);
            }
            continue;
        }
        bool inlineValue = false;
        // The option is kept exactly as written, together with its value, so the parameters can be
        // handed to Qt unchanged.
        if (const TQtOption* option = QtOption(param, inlineValue)) {
            line.QtOptions << param;
            // When the value is missing at the end of the list, the option itself stays in
            // QtOptions and a problem is noted.
            if (option->TakesValue && !inlineValue) {
                if (i + 1 < params.size())
                    line.QtOptions << params[++i];
                else
                    problems << QStringLiteral("Qt's option \"%1\" needs a value after it").arg(param);
            }
            continue;
        }
        line.Unknown << param;
    }
    // Prepended, so the unknown arguments lead the refusal ahead of the profile and Qt problems
    // collected during the loop.
    if (!line.Unknown.isEmpty())
        problems.prepend(UnknownText(line.Unknown));
    // With ["A", "B", "C"] the text reads "3 different profiles were given, \"A\", \"B\" and
    // \"C\": name only one of them"; with exactly two it begins "Two".
    if (line.Profiles.size() > 1) {
        QStringList names;
        for (const QString& name : line.Profiles)
            names << Quoted(name);
        problems << QStringLiteral("%1 different profiles were given, %2: name only one of them")
                        .arg(line.Profiles.size() == 2 ? QStringLiteral("Two") : QString::number(line.Profiles.size()),
                             Listed(names));
    }
    // A non-empty Refusal is what makes Refused() true; the ending tells the reader that nothing
    // was run.
    if (!problems.isEmpty())
        line.Refusal = problems.join(QStringLiteral("; ")) + QStringLiteral("; nothing was run.");
    return line;
}

QString UsageLine(const QString& programName)
{
    return QStringLiteral("Usage: %1 [/PROFILE=<name>] [/PROCESS] [/AUTODOC] [/OVERRIDE] [/CHECK]; /PROCESS runs one "
                          "unattended cycle without a window, otherwise the window opens (it needs a display); any "
                          "other argument but Qt's own options is refused (exit code 7).")
        .arg(programName);
}

QString NoDisplayLine()
{
    return QStringLiteral("the window needs a display and none is set (DISPLAY and WAYLAND_DISPLAY are empty); the "
                          "switches are /PROCESS (one unattended cycle, no window needed), /PROFILE=<name>, /AUTODOC, "
                          "/OVERRIDE and /CHECK; nothing was run.");
}

QString ExitCodeText(int code)
{
    // Codes not listed here give an empty string.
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

QString NoSettingsText(const TCommandLine& commandLine, const QString& settingsFile, const TSettingsCheck& check)
{
    // The given and the default profile are worded differently in every text below; the file path
    // is shown with native separators.
    const bool given = commandLine.ProfileGiven();
    const QString name = commandLine.Profile();
    const QString file = QDir::toNativeSeparators(settingsFile);
    const QString program = AppName();
    const QString profileText = given ? QStringLiteral("The profile %1").arg(name)
                                      : QStringLiteral("The default profile");
    const QString window = given ? QStringLiteral("open the window on it (%1 /PROFILE=%2)").arg(program, name)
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
    // Missing leaves the switch, so the two texts after it handle the case where the settings file
    // does not exist.
    case TSettingsCheck::Missing: break;
    }
    if (given)
        return QStringLiteral("The profile %1 has no settings (%2 does not exist); to make them, open the window on it "
                              "(%3 /PROFILE=%1) and choose Tools > Options; nothing was run.")
            .arg(name, file, program);
    return QStringLiteral("The default profile has no settings (%1 does not exist); to make them, open the window "
                          "(%2 without /PROFILE=) and choose Tools > Options; nothing was run.")
        .arg(file, program);
}

QString ProfileFolderOf(const QString& programFile, const TCommandLine& commandLine)
{
    // An empty string stands for the default profile. For example, program "/opt/app/prog" with
    // profile "Shop" gives "/opt/app/Shop/".
    if (!commandLine.ProfileGiven() || commandLine.Profile().isEmpty())
        return QString();
    return QFileInfo(programFile).absolutePath() + QLatin1Char('/') + commandLine.Profile() + QLatin1Char('/');
}

QString ProfileFileText(const TCommandLine& commandLine, const QString& profileFolder)
{
    if (!commandLine.ProfileGiven() || profileFolder.isEmpty())
        return QString();
    QString folder = profileFolder;
    // Trailing slashes are removed so that the path names the entry itself, both for the check
    // below and for the message.
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    // A missing folder or an existing folder gives no text: only an existing entry that is not a
    // folder is refused.
    if (!info.exists() || info.isDir())
        return QString();
    return QStringLiteral("The profile %1 cannot be opened: %2 is a file, not a folder (a profile is a folder in the "
                          "program folder); choose another name or move that file away; nothing was run.")
        .arg(commandLine.Profile(), QDir::toNativeSeparators(folder));
}
