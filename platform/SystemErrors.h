#pragma once
// The system's own words for what it refused (too many open files, no memory, a full disk), so
// that an error names its cause and not only what could not be done.
#include <QString>

struct sqlite3;

// The text of a system error number ("Too many open files").
QString SystemErrorText(int error);
// The message of a connection's last error, or of Rc when there is no connection; an error the
// system underneath raised (a file that could not be opened, read or written) is followed by the
// system's reason in brackets.
QString SqliteErrorText(sqlite3* db, int rc);
// The system's reason for the error Rc of a connection when the system raised it (a file that could
// not be opened, read or written); empty otherwise.
QString SqliteSystemReason(sqlite3* db, int rc);
