#pragma once
// The system's own words for what it refused (too many open files, no memory, a full disk), so
// that an error names its cause and not only what could not be done.
#include <QString>

struct sqlite3;

// The text of a system error number ("Too many open files").
QString SystemErrorText(int error);
// Whether Error is a limit of the system or of the run (too many open files, no memory), not a
// fault of what was asked for.
bool IsLimitError(int error);
// Whether Text, a message built by a library, ends on the system's words for such a limit: the
// library gives its reason only as text.
bool NamesLimitError(const QString& text);
// The message of a connection's last error, or of Rc when there is no connection; an error the
// system underneath raised (a file that could not be opened, read or written) is followed by the
// system's reason in brackets.
QString SqliteErrorText(sqlite3* db, int rc);
// The system's reason for the error Rc of a connection when the system raised it (a file that could
// not be opened, read or written); empty otherwise.
QString SqliteSystemReason(sqlite3* db, int rc);
