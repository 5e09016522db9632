#pragma once
// The program's folders and start-up: the program and profile paths, the messages raised while the
// units start, and the creation of the local store.
#include <QString>
#include <QStringList>

class TAcctData;

// Messages raised while the units start, before anything can show them.
QStringList StartupMessages();
void AddStartupMessage(const QString& msg);
// Shows the pending messages through the prompt interface and forgets them.
void ShowStartupMessages();

// Program paths. Folders end with "/".
// The folder with a "/" at its end (none when empty).
QString WithSlash(const QString& folder);
QString AppDir();
QString AppName();
QString ProfileName();
QString ProfileDir();
// A name /PROFILE= may give: a plain folder name (not empty, "." or "..", without a separator or a
// double quote, which would be left over from quoting the command line).
bool IsProfileName(const QString& name);
// Moves the profile folder to <AppDir><name>/, created when missing. False, and nothing changed,
// for a name IsProfileName refuses.
bool UseProfile(const QString& name);
// "The profile name "<name>" is not a folder name", with the reason when it is a double quote.
QString ProfileNameRefusal(const QString& name);
// The framework's start-up: the program paths from the program file and the profile name the
// command line gave (empty: the default profile), then the conduit registry and the plugin registry.
void FrameworkStartup(const QString& programFile, const QString& profileName = QString());
// Tests and tools: set the folder and name directly (profile = the program folder).
void SetProgramPaths(const QString& appDir, const QString& appName);

// Creates and opens the local store. When opening fails, shows "Unable to start program more than
// once at a time." and asks the application to end (TerminateRequested); the store is returned in
// either case. It belongs to the application object when there is one, else to the caller.
TAcctData* CreateAcctData(const QString& dataDir, const QString& configDir, bool restructure, bool singleUser,
                          bool runServer, bool activate);
bool TerminateRequested();
void ClearTerminateRequest();
