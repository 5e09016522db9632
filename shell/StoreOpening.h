#pragma once
// Opening the local store at start-up with one message that names what went wrong.
#include <QString>

class TAcctData;

// Opens the store of DataDir (settings folder ConfigDir; Restructure as /CHECK asks), owned by the
// application object. Failure is empty when the store is open; otherwise it is the one message
// for the user: another running copy holds the folder, the folder or the store cannot be written,
// or the store is damaged (file and reason). The store is returned in any case, nullptr when the
// folder could not even be made. A limit of the system (too many open files, no memory) raises
// EOutOfResources with that message instead.
TAcctData* OpenLocalStore(const QString& dataDir, const QString& configDir, bool restructure, QString& failure);

// "This installation is already in use, or you do not have enough permissions to access the
// current folder.": when nothing better is known.
extern const QString StoreInUseMessage;
// "Unable to start program more than once at a time.": another running copy holds the folder.
extern const QString SecondCopyMessage;
