// Job lines as records of their own: tasks (read only), equipment lines (sevitems, with the
// maintenance item and meter readings behind them), labour lines (time) and material lines
// (sevdetl). The job-card writer writes a job's lines through the same writers.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_JobCard.h"
#include <cmath>

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

using vardun_rows::Integer;
using vardun_rows::Trimmed;

// "seq=<key>", -1 for a key that is empty or not a number: such a key names no row.
QString SeqCondition(const QString& key)
{
    return QStringLiteral("seq=") + VfpInteger(IntegerOr(key, -1));
}

// Positions on the row of the key, or on a new row when there is none.
void Position(vardun::TVardunServer& server, const QString& table, const QString& key)
{
    // A key that is empty or not a number becomes seq=-1, which names no row, so it always
    // appends. The caller then writes the same columns whether the row was found or appended.
    if (!server.Vardun_Locate(table, SeqCondition(key)))
        server.Vardun_Append(table);
}

// Reads the seq and rev of whatever row is current in the table, so callers call it right after
// committing that row, with the row still current. Both come back as text.
void KeyAndVersion(vardun::TVardunServer& server, const QString& table, QString& key, QString& version)
{
    key = server.Vardun_Read(table, QStringLiteral("seq")).toString();
    version = server.Vardun_Read(table, QStringLiteral("rev")).toString();
}

// A line Vardun holds under Key that the record gives back as it reads: nothing is written (Vardun's
// job entry would save it again and raise its rev), Version is the row's.
template <class Line>
bool HeldAsGiven(TAcctVardun& plugin, const QString& table, const QString& key, const Line& given,
                 bool (TAcctVardun::*load)(TDataSet*, Line*), QString& version)
{
    // Keys that are zero, negative, empty or not numbers are never taken as held, so such a line
    // is always written.
    if (IntegerOr(key, -1) <= 0)
        return false;
    // Only the first row of the scan counts. An empty scan means the key names no row any more,
    // and the line is written.
    const std::unique_ptr<TDataSet> row = plugin.ScanView(table, SeqCondition(key), QString());
    row->First();
    if (row->Eof())
        return false;
    // The held line is built on the given line's account and filled by the same loader that reads
    // rows back. Any field where its "LINE" XML differs from the given line's means the line must
    // be written.
    Line held(nullptr, given.Account());
    (plugin.*load)(row.get(), &held);
    if (held.ToXML(QStringLiteral("LINE")) != given.ToXML(QStringLiteral("LINE")))
        return false;
    // The version is read from the scanned row only when the two lines match; otherwise it is left
    // untouched for the writer to set.
    version = row->FieldByName(QStringLiteral("rev"))->AsString();
    return true;
}

// The line's stage and variation with the sequence keys Vardun knows them by in the job.
void WritePlace(TAcctVardun& plugin, const QString& table, const TJobCardLine& line)
{
    vardun::TVardunServer& server = plugin.Server();
    // A job ID that is not a number is written as job 0. The stage and variation numbers go in
    // together with their sequence keys, looked up through StageSeqOf and VariationSeqOf.
    server.Vardun_Replace(table, QStringLiteral("servcardid"), IntegerOr(line.JobCardID, 0));
    server.Vardun_Replace(table, QStringLiteral("stage"), line.Stage);
    server.Vardun_Replace(table, QStringLiteral("stageseq"), plugin.StageSeqOf(line.JobCardID, line.Stage));
    server.Vardun_Replace(table, QStringLiteral("varno"), line.Variation);
    server.Vardun_Replace(table, QStringLiteral("varseq"),
                          plugin.VariationSeqOf(line.JobCardID, line.Stage, line.Variation));
}

// This mirrors WritePlace but takes the numbers from the sequence columns, not from stage and
// varno. A zero stageseq gives stage 0 and variation 0, and a variation is looked up only when
// both sequences are above zero.
void ReadPlace(TAcctVardun& plugin, TDataSet* d, TJobCardLine& line)
{
    line.JobCardID = Trimmed(d, "servcardid");
    const int stageSeq = Integer(d, "stageseq");
    const int variationSeq = Integer(d, "varseq");
    line.Stage = stageSeq > 0 ? plugin.StageNoOf(line.JobCardID, stageSeq) : 0;
    line.Variation = stageSeq > 0 && variationSeq > 0 ? plugin.VariationNoOf(line.JobCardID, stageSeq, variationSeq)
                                                      : 0;
}

// A value of the job row of a line.
QString JobValue(TAcctVardun& plugin, const QString& jobID, const char* column)
{
    // The servcard row is looked up by servcardid, with a job ID that is not a number looked up as
    // 0. The value comes back trimmed, so a missing value reads as an empty string.
    return plugin.GetField(kServcard, QLatin1String(column), QStringLiteral("servcardid"), IntegerOr(jobID, 0))
        .toString()
        .trimmed();
}

// Minutes a labour type bills for the minutes worked: whole increments covering both the worked
// time and the type's minimum, at least one increment. Counted, not stepped, so that a large
// minimum costs nothing.
int BilledMinutes(int worked, int increment, double minimumHours)
{
    // With no positive increment the worked minutes are billed as they are, and the type's minimum
    // is ignored.
    if (increment <= 0)
        return worked;
    // Example: 50 minutes worked, increment 15, minimum 1.5 hours gives least 90 and 6 steps, so
    // 90 minutes are billed. With 100 minutes worked, 100/15 is about 6.67, which rounds up to 7
    // steps, so 105 minutes are billed.
    const double least = std::max<double>(worked, minimumHours * 60);
    // The 1e-9 keeps an exact multiple such as 90/15 from rounding up to an extra step. The floor
    // of one step makes 0 minutes with no minimum still bill one increment.
    const double steps = std::max(1.0, std::ceil(least / increment - 1e-9));
    return int(steps) * increment;
}

} // namespace

namespace vardun_jobs {

bool CommitLine(TAcctVardun& plugin, const QString& alias, const QString& id, QString& message)
{
    vardun::TVardunServer& server = plugin.Server();
    try {
        // First pass: the server's table update. Both a refusal and an exception leave a message
        // and fall through to the second pass.
        if (server.Vardun_TableUpdate(alias, vardun::Omitted(), vardun::Omitted(), vardun::Omitted(), true))
            return true;
        message = QStringLiteral("the row was refused");
    } catch (const std::exception& e) {
        message = ExceptionText(e);
    }
    plugin.Debug(QStringLiteral("- Error updating ") + id + QStringLiteral(" (Pass 1) : ") + message);
    try {
        // Second pass through the tableupdate function. Its exceptions are swallowed, so the
        // message reported stays the one from the first pass.
        if (server.Vardun_vfpfunc(QStringLiteral("tableupdate(.f.,.t.,%1)").arg(VfpString(alias))).toBool())
            return true;
    } catch (const std::exception&) {
    }
    plugin.Debug(QStringLiteral("- Error updating ") + id + QStringLiteral(" (Pass 2) : ") + message);
    // When both passes fail, the alias's pending change is reverted so that a later update of the
    // same table does not carry the refused row. The caller gets false and the first pass's
    // message.
    server.Vardun_tablerevert(alias);
    return false;
}

QString TimeText(TDateTime value)
{
    // Only the time of day is formatted, with the date dropped. The row keeps times as "hh:nn"
    // text.
    return FormatDateTime(QStringLiteral("hh:nn"), TimeOf(value));
}

TDateTime TimeOfText(const QString& text)
{
    TDateTime value = 0;
    // Text that does not parse gives 0, the same as no time at all. The date part of a parsed
    // value is dropped.
    return TryStrToDateTime(text.trimmed(), value) ? TimeOf(value) : 0;
}

} // namespace vardun_jobs

// ---- reading ---------------------------------------------------------------------------------------

bool TAcctVardun::LoadJobCardTask(TDataSet* d, TJobCardTask* task)
{
    task->JobCardID = d->FieldByName(QStringLiteral("servcardid"))->AsString();
    // Builds the "<job>.<stage>.<variation>" key the job-card writer parses back. For example, job
    // 120, stage 3 and varno 0 give "120.3.0".
    task->TaskID = QStringLiteral("%1.%2.%3")
                       .arg(d->FieldByName(QStringLiteral("servcardid"))->AsLargeInt())
                       .arg(d->FieldByName(QStringLiteral("stage"))->AsLargeInt())
                       .arg(d->FieldByName(QStringLiteral("varno"))->AsLargeInt());
    task->Description = d->FieldByName(QStringLiteral("descrip"))->AsString();
    return true;
}

bool TAcctVardun::LoadJobCardEquipment(TDataSet* d, TJobCardEquipment* e)
{
    e->JobCardID = Trimmed(d, "servcardid");
    // ReadEquipmentRow returns the row's maintenance item; 0 means none, and then details and
    // comments stay as ReadEquipmentRow left them.
    const qint64 item = ReadEquipmentRow(*this, d, *e);
    e->DateChecked = d->FieldByName(QStringLiteral("datecomp"))->AsDateTime();
    if (item != 0) {
        std::unique_ptr<TDataSet> detail = ScanView(kMaindetl, QStringLiteral("itemseq=%1").arg(item), QString());
        // Only the first maindetl row of the item is read. When there is none, details and
        // comments are left unchanged.
        if (!detail->Eof()) {
            e->Details = detail->FieldByName(QStringLiteral("details"))->AsString();
            e->Comments = detail->FieldByName(QStringLiteral("comments"))->AsString();
        }
    }
    return true;
}

bool TAcctVardun::LoadJobCardLabour(TDataSet* d, TJobCardLabour* l)
{
    ReadPlace(*this, d, *l);
    ReadLabourRow(d, *l);
    // Times are stored as "hh:nn" text; an unreadable one loads as 0.
    l->StartTime = TimeOfText(Trimmed(d, "start"));
    l->FinishTime = TimeOfText(Trimmed(d, "finish"));
    l->Description = Trimmed(d, "tscomment");
    l->StartOdometer = Integer(d, "speedo_st");
    l->FinishOdometer = Integer(d, "speedo_end");
    return true;
}

bool TAcctVardun::LoadJobCardMaterial(TDataSet* d, TJobCardMaterial* m)
{
    ReadPlace(*this, d, *m);
    ReadPartRow(d, *m);
    return true;
}

// ---- equipment -------------------------------------------------------------------------------------

bool TAcctVardun::NewJobCardEquipment(TJobCardEquipment* e, QString& key, QString& version)
{
    Debug(QStringLiteral("Into Vardun::NewJobCardEquipment(%1:%2)").arg(key, e->JobCardID));
    // A held line that is unchanged returns at once with the row's version. The key stays as given
    // and nothing is written.
    if (HeldAsGiven(*this, kSevitems, key, *e, &TAcctVardun::LoadJobCardEquipment, version))
        return true;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    // Every table the writer moves among is opened up front, including the ones used only when a
    // maintenance item is made.
    for (const char* table : {"sevitems", "maintain", "mainsite", "maindetl", "multisched", "schitems", "itemctr"})
        tables.Open(QLatin1String(table));
    const qint64 job = IntegerOr(e->JobCardID, 0);

    // Only a row not found by its key gets a maintenance item. A row found by its key keeps the
    // itemseq it already has.
    if (!server.Vardun_Locate(kSevitems, SeqCondition(key))) {
        server.Vardun_Append(kSevitems);
        // A new line of a job with maintenance schedules gets a maintenance item, on every schedule.
        const QString schedules = QStringLiteral("multisched");
        // The filter limits multisched to the job's schedules. It is cleared again on every path
        // through this branch, schedules or not.
        server.Vardun_Filter(schedules, QStringLiteral("servcardid=%1").arg(job));
        const qint64 count = server.Vardun_Count(schedules);
        if (count > 0) {
            // The first schedule gives the site, and the site gives the maintenance record. The
            // item is made only when both are found; otherwise the row gets no itemseq.
            server.Vardun_Skip(schedules, QStringLiteral("TOP"));
            const qint64 schedule = server.Vardun_Read(schedules, QStringLiteral("schedseq")).toLongLong();
            const qint64 siteSeq =
                GetField(kSchedule, QStringLiteral("siteseq"), QStringLiteral("schedseq"), schedule).toLongLong();
            if (server.Vardun_Locate(kMainsite, QStringLiteral("siteseq=%1").arg(siteSeq))
                && server.Vardun_Locate(
                    kMaintain,
                    QStringLiteral("mainseq=%1")
                        .arg(server.Vardun_Read(kMainsite, QStringLiteral("mainseq")).toLongLong()))) {
                const QString items = kMaindetl;
                server.Vardun_Append(items);
                server.Vardun_Replace(items, QStringLiteral("mainseq"),
                                      server.Vardun_Read(kMaintain, QStringLiteral("mainseq")));
                server.Vardun_Replace(items, QStringLiteral("siteseq"), siteSeq);
                server.Vardun_Replace(items, QStringLiteral("productid"), e->ID);
                // The maindetl row is committed before its itemseq is read, so the sevitems row
                // and the links get the item as the commit left it.
                Commit(server, items);
                const QVariant item = server.Vardun_Read(items, QStringLiteral("itemseq"));
                server.Vardun_Replace(kSevitems, QStringLiteral("itemseq"), item);
                // Walks the filtered schedules from the top, the same one read above first, adding
                // one schitems link per schedule, count links in all.
                for (qint64 i = 0; i < count; ++i) {
                    const QString links = QStringLiteral("schitems");
                    server.Vardun_Append(links);
                    server.Vardun_Replace(links, QStringLiteral("itemseq"), item);
                    server.Vardun_Replace(links, QStringLiteral("schedseq"),
                                          server.Vardun_Read(schedules, QStringLiteral("schedseq")));
                    Commit(server, links);
                    server.Vardun_Skip(schedules, 1);
                }
            }
        }
        server.Vardun_Filter(schedules, QString());
    }

    // These columns are written on a found row and on an appended one alike. datecomp is written
    // as an empty string when there is no date.
    auto set = [&](const char* column, const QVariant& value) {
        server.Vardun_Replace(kSevitems, QLatin1String(column), value);
    };
    set("servcardid", job);
    set("productid", e->ID);
    set("descrip", e->Description);
    set("qty", e->QtyUsed);
    set("fault", e->FaultCode);
    set("action", e->RepairCode);
    set("assetno", e->AssetNo);
    set("serialnum", e->SerialNo);
    set("model", e->Model);
    set("counter1", e->GetCounter(0));
    set("counter2", e->GetCounter(1));
    set("counter3", e->GetCounter(2));
    set("datecomp", e->DateChecked > 0 ? QVariant(e->DateChecked) : QVariant(QString()));
    // Compared as text, as Vardun's own version test does: "10.0" is below "6.6".
    if (GetSystemSetting(QStringLiteral("VERSION")).toString().compare(QLatin1String("6.6")) > 0)
        set("workedon", e->DateChecked > 0);
    Commit(server, kSevitems);

    // The itemseq is read from the committed row. For a row that already existed, this is the item
    // given to it when it was added.
    const qint64 item = server.Vardun_Read(kSevitems, QStringLiteral("itemseq")).toLongLong();
    if (item > 0) {
        const QString items = kMaindetl;
        // The maindetl columns are updated only when the item's row can be found.
        if (server.Vardun_Locate(items, QStringLiteral("itemseq=%1").arg(item))) {
            server.Vardun_Replace(items, QStringLiteral("assetno"), e->AssetNo);
            server.Vardun_Replace(items, QStringLiteral("serialnum"), e->SerialNo);
            server.Vardun_Replace(items, QStringLiteral("model"), e->Model);
            server.Vardun_Replace(items, QStringLiteral("details"), e->Details);
            server.Vardun_Replace(items, QStringLiteral("comments"), e->Comments);
            Commit(server, items);
        }
        // Meter readings are kept only when at least one counter is 1 or more. There is one
        // itemctr row per item and job: it is found by both keys, or else appended.
        if (e->GetCounter(0) >= 1 || e->GetCounter(1) >= 1 || e->GetCounter(2) >= 1) {
            const QString counters = QStringLiteral("itemctr");
            if (!server.Vardun_Locate(counters,
                                      QStringLiteral("(itemseq=%1) and (servcardid=%2)").arg(item).arg(job))) {
                server.Vardun_Append(counters);
                server.Vardun_Replace(counters, QStringLiteral("itemseq"), item);
                server.Vardun_Replace(counters, QStringLiteral("servcardid"), job);
            }
            server.Vardun_Replace(counters, QStringLiteral("counter1"), e->GetCounter(0));
            server.Vardun_Replace(counters, QStringLiteral("counter2"), e->GetCounter(1));
            server.Vardun_Replace(counters, QStringLiteral("counter3"), e->GetCounter(2));
            Commit(server, counters);
        }
    }
    KeyAndVersion(server, kSevitems, key, version);
    return true;
}

// ---- labour ----------------------------------------------------------------------------------------

bool TAcctVardun::NewJobCardLabour(TJobCardLabour* l, QString& key, QString& version)
{
    if (HeldAsGiven(*this, kTime, key, *l, &TAcctVardun::LoadJobCardLabour, version))
        return true;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kServcard);
    // A job without a customer fails before any time row is positioned or changed.
    const QString customer = JobValue(*this, l->JobCardID, "customerid");
    if (customer.isEmpty()) {
        Errors().Add(-1, QStringLiteral("Job %1 has no customer").arg(IntegerOr(l->JobCardID, 0)));
        return false;
    }
    tables.Open(kTime);
    // The row is positioned only after the customer check, so a failed check leaves the time table
    // untouched.
    Position(server, kTime, key);
    WritePlace(*this, kTime, *l);
    auto set = [&](const char* column, const QVariant& value) {
        server.Vardun_Replace(kTime, QLatin1String(column), value);
    };
    set("customerid", customer);
    set("date", l->Date);
    set("employeeid", l->EmployeeID);
    set("type", l->ID);
    set("start", TimeText(l->StartTime));
    set("finish", TimeText(l->FinishTime));
    set("hours", l->QtyUsed);
    set("tscomment", l->Description);
    set("speedo_st", l->StartOdometer);
    set("speedo_end", l->FinishOdometer);
    set("refno", l->Reference);
    set("siteid", JobValue(*this, l->JobCardID, "siteid"));
    try {
        // A failure of vardun_labtype_valid is only logged, and the line is still saved with the
        // columns already set.
        JobEntry(server, QStringLiteral("vardun_labtype_valid"));
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Warning : vardun_labtype_valid() failed with error [") + ExceptionText(e)
              + QLatin1Char(']'));
    }

    // With overrides on, the record's own billing is written, and the total is QtyBilled times
    // Price.
    if (JobCardLabourOverrideDefaults) {
        set("bill", l->QtyBilled);
        set("cost", l->Cost);
        set("rate", l->Price);
        set("total", l->QtyBilled * l->Price);
        set("taxcode", l->TaxCode);
        set("taxrate", l->TaxRate);
        set("taxamt", l->TaxAmount);
    } else {
        // The times are whole minutes ("hh:nn"): counted as such, 60 minutes never bill as 61.
        const int worked = int(std::lround((l->FinishTime - l->StartTime) * 1440));
        // When worked time is 0 or less, or no labour type is found, the worked minutes are billed
        // as they are. In that case the rate is not written here.
        int billed = worked;
        const QString codes = kCode;
        tables.Open(codes);
        // The code is matched on codeid and type, each padded to its column's length.
        if (worked > 0
            && server.Vardun_Locate(
                codes,
                QStringLiteral("codeid=PADR(%1,LEN(codeid)) and type=PADR(\"Labour Type\",LEN(type))")
                    .arg(VfpString(l->ID)))) {
            // A type marked nobill bills 0 minutes; otherwise BilledMinutes applies the type's
            // increment and minimum. The bill column takes hours: for example, 105 minutes become
            // 1.75.
            billed = server.Vardun_Read(codes, QStringLiteral("nobill")).toBool()
                ? 0
                : BilledMinutes(worked, int(server.Vardun_Read(codes, QStringLiteral("increment")).toLongLong()),
                                server.Vardun_Read(codes, QStringLiteral("minhours")).toDouble());
            set("rate", server.Vardun_Read(codes, QStringLiteral("codeval")));
        }
        set("bill", billed / 60.0);
    }

    // Vardun_SaveTime runs before the commit. The key and version are read after the commit, from
    // the row still current.
    JobEntry(server, QStringLiteral("Vardun_SaveTime"), {true});
    Commit(server, kTime);
    KeyAndVersion(server, kTime, key, version);
    return true;
}

// ---- material --------------------------------------------------------------------------------------

bool TAcctVardun::NewJobCardMaterial(TJobCardMaterial* m, QString& key, QString& version)
{
    if (HeldAsGiven(*this, kSevdetl, key, *m, &TAcctVardun::LoadJobCardMaterial, version))
        return true;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kSevdetl);
    Position(server, kSevdetl, key);
    WritePlace(*this, kSevdetl, *m);
    auto set = [&](const char* column, const QVariant& value) {
        server.Vardun_Replace(kSevdetl, QLatin1String(column), value);
    };
    set("date", m->Date);
    set("employeeid", m->EmployeeID);
    set("refno", m->Reference);
    set("siteid", JobValue(*this, m->JobCardID, "siteid"));
    // The location comes from the record first, upper-cased, then from the job's default location,
    // then from the system default.
    QString location = m->Location.toUpper().trimmed();
    if (location.isEmpty())
        location = JobValue(*this, m->JobCardID, "defloc");
    if (location.isEmpty())
        location = server.Vardun_vfpfunc(QStringLiteral("v_find(\"defloc\")")).toString().trimmed();
    set("location", location);
    set("productid", m->ID);
    set("qty", m->QtyBilled > 0 ? m->QtyBilled : m->QtyUsed);
    // This runs once the product and quantity are set. The description is written after it only
    // when the record has one, so a blank description keeps whatever the row holds after that
    // call.
    JobEntry(server, QStringLiteral("vardun_productid_lostfocus"));
    if (!m->Description.trimmed().isEmpty())
        set("descrip", m->Description);
    if (JobCardMaterialOverrideDefaults) {
        set("cost", m->Cost);
        set("price", m->Price);
        set("total", server.Vardun_Read(kSevdetl, QStringLiteral("qty")).toDouble() * m->Price);
        set("taxcode", m->TaxCode);
        set("taxrate", m->TaxRate);
        set("taxamt", m->TaxAmount);
    }
    QString message;
    // CommitLine reverts the row when it fails. The error names the product and the commit's
    // message.
    if (!CommitLine(*this, kSevdetl, m->ID, message)) {
        Errors().Add(-1, QStringLiteral("Unable to save the material line [%1] : %2").arg(m->ID, message));
        return false;
    }
    KeyAndVersion(server, kSevdetl, key, version);
    return true;
}

// ---- deleting --------------------------------------------------------------------------------------

namespace {
// Only the row of the key is deleted. A key that names no row is not an error, and the result is
// always true.
bool DeleteLine(TAcctVardun& plugin, const QString& table, const QString& key)
{
    TVardunTables tables(plugin);
    tables.Open(table);
    if (plugin.Server().Vardun_Locate(table, SeqCondition(key)))
        plugin.Server().Vardun_Delete(table);
    return true;
}
}

bool TAcctVardun::DeleteJobCardEquipment(TJobCardEquipment*, const QString& key)
{
    // The record is not used here; the key alone names the row.
    return DeleteLine(*this, kSevitems, key);
}

bool TAcctVardun::DeleteJobCardLabour(TJobCardLabour*, const QString& key)
{
    return DeleteLine(*this, kTime, key);
}

bool TAcctVardun::DeleteJobCardMaterial(TJobCardMaterial*, const QString& key)
{
    return DeleteLine(*this, kSevdetl, key);
}
