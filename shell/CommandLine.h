#pragma once
// The command line, read once before anything else starts: which switches were given, the profile,
// what is left to Qt, and why the whole command line is refused. Everything after reads this value.
#include "ProgramSettings.h"
#include <QString>
#include <QStringList>

struct TCommandLine {
    bool Process = false; // /PROCESS
    bool AutoDoc = false; // /AUTODOC
    bool Override = false; // /OVERRIDE
    bool Check = false; // /CHECK: restructure the local store
    bool Help = false; // --help, -help, -h or -?
    QStringList Profiles; // every different name /PROFILE= gave, in their order
    QStringList QtOptions; // Qt's own options, each followed by its value, which Qt takes itself
    QStringList Unknown; // arguments the program does not take
    // Why nothing may be run, naming each argument at fault; empty when the command line is taken.
    QString Refusal;

    bool Refused() const { return !Refusal.isEmpty(); }
    bool ProfileGiven() const { return !Profiles.isEmpty(); }
    // The /PROFILE= name as given; the first when several were given.
    QString Profile() const { return Profiles.value(0); }
};

// Params are the parameters after the program's own path, exactly as the system hands them over,
// before Qt has taken its own options out of them: no quote is removed. A switch is a whole
// parameter in any letter case; /PROFILE=<name> may have blanks around it. Qt's options are the
// ones its documentation lists for every Qt program, with one dash or two, in their own letter case.
// Anything else is refused, and so is a /PROFILE= name that is no folder name and two /PROFILE=
// switches naming different profiles (the same name twice is taken).
TCommandLine ReadCommandLine(const QStringList& params);

// Why /PROCESS does not run on a profile whose settings file is missing, cannot be read or chooses
// no conduit: a cycle on settings nobody chose would post every record of every conduit.
QString NoSettingsText(const TCommandLine& commandLine, const QString& settingsFile, const TSettingsCheck& check);

// The folder the command line's profile has in the program folder of ProgramFile; empty for the
// default profile.
QString ProfileFolderOf(const QString& programFile, const TCommandLine& commandLine);
// Why a profile cannot be opened at all: its folder is a file. Empty when it is not.
QString ProfileFileText(const TCommandLine& commandLine, const QString& profileFolder);

// One line on the switches, for "--help".
QString UsageLine(const QString& programName);
// Why nothing was run when the window was asked for and there is no display.
QString NoDisplayLine();

// What an exit code means, for standard error and the debug log; empty for an unknown code.
QString ExitCodeText(int code);
