#pragma once
// Helpers shared by the job routines: numbers read from keys, commits that must not pass silently,
// and the job-entry operations of the automation server.
#include "Acct_Vardun.h"
#include "VardunServer.h"
#include "Format.h"

namespace vardun_jobs {

// A whole number, or Fallback when the text is not one.
inline qint64 IntegerOr(const QString& text, qint64 fallback)
{
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : fallback;
}

// Commits the buffered rows of an alias; a commit that answers false raises like one that fails.
inline void Commit(vardun::TVardunServer& server, const QString& alias)
{
    if (!server.Vardun_TableUpdate(alias))
        throw EVardunError(QStringLiteral("Unable to save a row of %1").arg(alias));
}

// A job-entry operation by name; its by-reference arguments come back in Args.
inline QVariant JobEntry(vardun::TVardunServer& server, const QString& name, QVariantList args = {})
{
    return server.CallMethod(name, args);
}

// Commits a line's row, forced, and once more through tableupdate() when that fails. When both fail
// the row's edits are discarded, both attempts are logged with the first reason, and the reason is
// handed back in Message: the caller reports the line as not written.
bool CommitLine(TAcctVardun& plugin, const QString& alias, const QString& id, QString& message);

// The time of day of a value as Vardun keeps it: "hh:nn".
QString TimeText(TDateTime value);
// An "hh:nn" text as a time of day; 0 when it is empty or not one.
TDateTime TimeOfText(const QString& text);

}   // namespace vardun_jobs
