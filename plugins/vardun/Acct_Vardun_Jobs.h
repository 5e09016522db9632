#pragma once
// Helpers shared by the job routines: numbers read from keys, commits that must not pass silently,
// and the job-entry operations of the automation server.
#include "Acct_Vardun.h"
#include "VardunServer.h"
#include "Format.h"
#include <functional>
#include <initializer_list>
#include <vector>

class TEquipmentLines;
class TLabourLines;
class TMaterialLines;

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

// Pairs items with rows Vardun holds, one row per item: each rule in turn gives every item still
// unpaired the first free row it accepts. For each item its row, or -1.
std::vector<int> PairRows(size_t items, size_t rows,
                          std::initializer_list<std::function<bool(size_t item, size_t row)>> rules);

// Lines of a job (a job card's, or a visit's on the job): each is written over the job's own row it
// came from or is the same as, else as a new row; rows no line names stay. BySequence: a line's
// Sequence is the seq of its row. False when a line was not written; its error is in Errors.
bool WriteEquipmentLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TEquipmentLines& lines,
                         bool bySequence);
bool WriteLabourLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TLabourLines& lines,
                      bool bySequence);
bool WritePartLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TMaterialLines& lines,
                    bool bySequence);

}   // namespace vardun_jobs
