#pragma once
// Checks of the command line that keep an unattended run from doing something it was not asked
// to: a mistyped switch, or a profile name that was refused.
#include "ProgramSettings.h"
#include <QString>
#include <QStringList>

// Params are the parameters after the program's own path, as the system hands them over (no quote
// is removed). A parameter that begins with "/" (after blanks and double quotes) and is none of
// /PROCESS, /AUTODOC, /OVERRIDE, /CHECK or /PROFILE=<name> is unknown; any other parameter is left
// to the class library (its own options and their values).
QStringList UnknownSwitches(const QStringList& params);

struct TProfileSwitch {
    bool Given = false;
    QString Name; // as given
};
// The first /PROFILE= parameter, the one the program paths follow.
TProfileSwitch ReadProfileSwitch(const QStringList& params);
// The folder a profile name would have, whether or not it is allowed; empty without a name.
QString ProfileFolderOf(const QString& programFile, const TProfileSwitch& profile);
// After the program paths are set: the name was not taken, so the default profile is in force.
bool ProfileRefused(const TProfileSwitch& profile);

// Why /PROCESS does not run on a profile whose settings file is missing, cannot be read or chooses
// no conduit: a cycle on settings nobody chose would post every record of every conduit.
QString NoSettingsText(const TProfileSwitch& profile, const QString& settingsFile, const TSettingsCheck& check);

// Why a profile name cannot be opened at all: its folder is a file. Empty when it is not.
QString ProfileFileText(const TProfileSwitch& profile, const QString& profileFolder);

// "--help", "-help", "-h" or "-?" among the parameters.
bool HelpAsked(const QStringList& params);
// One line on the switches, for "--help".
QString UsageLine(const QString& programName);
// Why nothing was run when the window was asked for and there is no display.
QString NoDisplayLine();

// What an exit code means, for standard error and the debug log; empty for an unknown code.
QString ExitCodeText(int code);
