/*
 * Turns system error numbers and SQLite errors into readable text, adding the system's own reason
 * to SQLite's message when the failure came from a system call.
 */
#include "SystemErrors.h"
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

QString SystemErrorText(int error)
{
    char buffer[256];
    // The GNU form answers a pointer that need not be the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

bool IsLimitError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool NamesLimitError(const QString& text)
{
    // Compares against the text SystemErrorText gives, so a message matches only if its library
    // used the same wording.
    for (const int error : {EMFILE, ENFILE, ENOMEM})
        if (text.contains(SystemErrorText(error)))
            return true;
    return false;
}

QString SqliteSystemReason(sqlite3* db, int rc)
{
    // An extended code keeps the primary code in its low byte: SQLITE_IOERR_WRITE (778) gives 10,
    // SQLITE_IOERR.
    const int primary = rc & 0xFF;
    if (!db || (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR && primary != SQLITE_FULL))
        return QString();
    // The errno of the connection's last failing system call; 0 means none was recorded.
    const int system = sqlite3_system_errno(db);
    return system != 0 ? SystemErrorText(system) : QString();
}

QString SqliteErrorText(sqlite3* db, int rc)
{
    QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const QString reason = SqliteSystemReason(db, db ? sqlite3_extended_errcode(db) : rc);
    // Added only when SQLite's message does not already hold the reason.
    if (!reason.isEmpty() && !text.contains(reason))
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}
