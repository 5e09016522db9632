#pragma once
// Helpers shared by the job routines: numbers read from keys, commits that must not pass silently,
// and the job-entry operations of the automation server.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Format.h"
#include "VardunServer.h"
#include <functional>
#include <initializer_list>
#include <utility>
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

// The columns of a job's part row (sevdetl), labour row (time) and equipment row (sevitems) that
// every line read from one takes, whether a line of a job card or a job line record of its own.
template <class L>
void ReadPartRow(TDataSet* d, L& line)
{
    using namespace vardun_rows;
    line.Date = Date(d, "date");
    line.EmployeeID = Trimmed(d, "employeeid");
    line.ID = Trimmed(d, "productid");
    line.Description = Trimmed(d, "descrip");
    line.QtyUsed = Number(d, "qty");
    line.QtyBilled = line.QtyUsed;
    line.Cost = Number(d, "cost");
    line.Price = Number(d, "price");
    line.TaxCode = Trimmed(d, "taxcode");
    line.TaxRate = Number(d, "taxrate");
    line.TaxAmount = Number(d, "taxamt");
}

template <class L>
void ReadLabourRow(TDataSet* d, L& line)
{
    using namespace vardun_rows;
    line.Date = Date(d, "date");
    line.EmployeeID = Trimmed(d, "employeeid");
    line.ID = Trimmed(d, "type");
    line.QtyUsed = Number(d, "hours");
    line.QtyBilled = Number(d, "bill");
    line.Cost = Number(d, "cost");
    line.Price = Number(d, "rate");
    line.TaxCode = Trimmed(d, "taxcode");
    line.TaxRate = Number(d, "taxrate");
    line.TaxAmount = Number(d, "taxamt");
}

// An equipment line's quantity is its maintenance item's, when it has one. Gives the item's
// sequence, 0 for none.
template <class L>
qint64 ReadEquipmentRow(TAcctVardun& plugin, TDataSet* d, L& line)
{
    using namespace vardun_rows;
    line.Sequence = Integer(d, "seq");
    line.ID = Trimmed(d, "productid");
    line.Description = Trimmed(d, "descrip");
    const qint64 item = d->FieldByName(QStringLiteral("itemseq"))->AsLargeInt();
    line.QtyUsed = item != 0
        ? plugin.GetField(vardun_tables::kMaindetl, QStringLiteral("qty"), QStringLiteral("itemseq"), item).toDouble()
        : Number(d, "qty");
    line.FaultCode = Trimmed(d, "fault");
    line.RepairCode = Trimmed(d, "action");
    line.AssetNo = Trimmed(d, "assetno");
    line.SerialNo = Trimmed(d, "serialnum");
    line.Model = Trimmed(d, "model");
    line.SetCounter(0, Integer(d, "counter1"));
    line.SetCounter(1, Integer(d, "counter2"));
    line.SetCounter(2, Integer(d, "counter3"));
    return item;
}

// Pairs items with rows Vardun holds, one row per item: each rule in turn gives every item still
// unpaired the first free row it accepts. For each item its row, or -1.
std::vector<int> PairRows(size_t items, size_t rows,
                          std::initializer_list<std::function<bool(size_t item, size_t row)>> rules);

// Who writes lines on a job, and how its lines find the rows they were written to before. The rows
// each record adds are remembered in the local store, so that writing the record again finds them
// and two records' lines never become one row.
struct TLineWriter {
    QString Owner; // "TJobCard 12", "TAssignment 7"; empty: nothing is remembered
    bool BySequence = false; // a line's Sequence is the seq of its row (lines read from Vardun)
    bool OwnRowsOnly = false; // never a row the record did not write itself
    std::vector<std::pair<QString, qint64>> Added; // rows added: table and seq

    // A job card's lines: by their sequence, then among its own rows, then among the rows of the job
    // no record is known to have written.
    static TLineWriter JobCard(const QString& jobID);
    // A visit's lines: only among the rows the visit wrote, whatever the job holds besides.
    static TLineWriter Visit(const QString& assignmentID);
};

// Lines of a job (a job card's, or a visit's on the job): each is written over the row it came from
// or was written to before, else as a new row; rows no line names stay. False when a line was not
// written; its error is in Errors. Equipment is the job's list of pieces: a line finds its row by its
// sequence or by product and serial number.
bool WriteEquipmentLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TEquipmentLines& lines);
bool WriteLabourLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TLabourLines& lines,
                      TLineWriter& writer);
bool WritePartLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TMaterialLines& lines,
                    TLineWriter& writer);

} // namespace vardun_jobs
