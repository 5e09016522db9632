// The job-card writer: the job row through the automation server's job entry, its header columns
// through the job-card field list, then its tasks (stages, variations and their cost centres),
// quoted parts, equipment, labour, parts and linked documents. Also deleting a job and the posted
// mark of a completed job card.
#include "Acct_Data.h"
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_JobCard.h"
#include <QDir>
#include <QFile>
#include <QSet>
#include <map>
#include <optional>

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

// Job numbers are shared by job cards and quotations: a job card is found only among job cards, so
// that it never overwrites or removes a quotation of the same number.
QString JobCondition(qint64 number)
{
    return QStringLiteral("servcardid=%1 and quote=.f.").arg(number);
}

// Stage and variation of a task line. "3" is stage 3, "3.2" its variation 2; the key a task is read
// with, "<job>.<stage>.<variation>", names its job first. Parts that are not numbers count as 0.
bool TaskPlace(const TTaskLine& task, qint64 job, int& stage, int& variation)
{
    const QStringList parts = task.TaskID.split(QLatin1Char('.'));
    auto part = [&](int i) { return i < parts.size() ? int(IntegerOr(parts[i], 0)) : 0; };
    int first = 0;
    if (parts.size() >= 3) {
        if (IntegerOr(parts[0], 0) != job)
            return false;
        first = 1;
    }
    stage = part(first);
    variation = part(first + 1);
    return true;
}

bool WriteQuotedPartAt(TAcctVardun& plugin, TJobCard* job, TMaterialLine* part, bool quote, const QString& key);

// ---- lines Vardun already holds --------------------------------------------------------------------
//
// A job card sent back whole must not add its lines again: a line is written over the row of the job
// that it came from, and only lines Vardun does not hold become new rows. Rows the record does not
// carry are left alone.
//
// A job card is read with some of the columns of each line row; that is all its line can change
// (Carry). The row keeps its other columns (stage, times, comment, location ...) as Vardun has them.

QString Folded(const QString& text)
{
    return text.trimmed().toUpper();
}

QString Day(TDateTime value)
{
    return QString::number(qint64(DateOf(value)));
}

// A time of day as the row keeps it: whole minutes, no date.
TDateTime StoredTime(TDateTime value)
{
    return TimeOfText(TimeText(value));
}

// Vardun keeps one quantity for material; the billed one when there is one.
template <class From>
double MaterialQty(const From& line)
{
    return line.QtyBilled > 0 ? line.QtyBilled : line.QtyUsed;
}

template <class To, class From>
void CarryPriced(To& to, const From& from)
{
    to.ID = from.ID;
    to.QtyUsed = to.QtyBilled = MaterialQty(from);
    to.Cost = from.Cost;
    to.Price = from.Price;
    to.TaxCode = from.TaxCode;
    to.TaxRate = from.TaxRate;
    to.TaxAmount = from.TaxAmount;
}

struct TLabourKind {
    using Line = TLabourLine;
    using Record = TJobCardLabour;
    static QString Table() { return kTime; }
    static QString Rows(qint64 job) { return QStringLiteral("servcardid=%1").arg(job); }
    static void Load(TAcctVardun& plugin, TDataSet* row, Record& record)
    {
        plugin.LoadJobCardLabour(row, &record);
        record.Reference = row->FieldByName(QStringLiteral("refno"))->AsString().trimmed();
    }
    template <class To, class From>
    static void Carry(To& to, const From& from)
    {
        to.Date = DateOf(from.Date);
        to.EmployeeID = from.EmployeeID;
        to.ID = from.ID;
        to.QtyUsed = from.QtyUsed;
        to.QtyBilled = from.QtyBilled;
        to.Cost = from.Cost;
        to.Price = from.Price;
        to.TaxCode = from.TaxCode;
        to.TaxRate = from.TaxRate;
        to.TaxAmount = from.TaxAmount;
        // A job card read from Vardun carries no times or comment; another system's line may.
        if (from.StartTime != 0 || from.FinishTime != 0) {
            to.StartTime = StoredTime(from.StartTime);
            to.FinishTime = StoredTime(from.FinishTime);
        }
        if (!from.Description.trimmed().isEmpty())
            to.Description = from.Description;
    }
    // A line without Vardun's sequence: the same work by the same person on the same day.
    template <class L>
    static QString Identity(const L& l)
    {
        return Folded(l.ID) + '|' + Folded(l.EmployeeID) + '|' + Day(l.Date);
    }
    static QString Failure() { return QStringLiteral("Unable to Add Labour!"); }
    static bool Write(TAcctVardun& plugin, TJobCard*, Record& record, QString& key)
    {
        QString version;
        return plugin.NewJobCardLabour(&record, key, version);
    }
};

struct TMaterialKind {
    using Line = TMaterialLine;
    using Record = TJobCardMaterial;
    static QString Table() { return kSevdetl; }
    static QString Rows(qint64 job) { return QStringLiteral("(servcardid=%1) and (quote # .T.)").arg(job); }
    static void Load(TAcctVardun& plugin, TDataSet* row, Record& record)
    {
        plugin.LoadJobCardMaterial(row, &record);
        record.Location = row->FieldByName(QStringLiteral("location"))->AsString().trimmed();
        record.Reference = row->FieldByName(QStringLiteral("refno"))->AsString().trimmed();
    }
    template <class To, class From>
    static void Carry(To& to, const From& from)
    {
        to.Date = DateOf(from.Date);
        to.EmployeeID = from.EmployeeID;
        CarryPriced(to, from);
        // A blank description is Vardun's to fill from the product.
        if (!from.Description.trimmed().isEmpty())
            to.Description = from.Description;
    }
    // A line without Vardun's sequence: the same product on the same day.
    template <class L>
    static QString Identity(const L& l)
    {
        return Folded(l.ID) + '|' + Day(l.Date);
    }
    static QString Failure() { return QStringLiteral("Unable to Add Material!"); }
    static bool Write(TAcctVardun& plugin, TJobCard*, Record& record, QString& key)
    {
        QString version;
        return plugin.NewJobCardMaterial(&record, key, version);
    }
};

// Quoted parts take their date and employee from the job, so the line carries neither.
struct TQuotedPartKind {
    using Line = TMaterialLine;
    using Record = TJobCardMaterial;
    static QString Table() { return kSevdetl; }
    static QString Rows(qint64 job) { return QStringLiteral("(servcardid=%1) and (quote = .T.)").arg(job); }
    static void Load(TAcctVardun& plugin, TDataSet* row, Record& record)
    {
        plugin.LoadJobCardMaterial(row, &record);
        record.Reference = row->FieldByName(QStringLiteral("refno"))->AsString().trimmed();
    }
    template <class To, class From>
    static void Carry(To& to, const From& from)
    {
        CarryPriced(to, from);
        to.Description = from.Description;
    }
    template <class L>
    static QString Identity(const L& l)
    {
        return Folded(l.ID);
    }
    static QString Failure() { return QStringLiteral("Unable to Add Quoted Part!"); }
    static bool Write(TAcctVardun& plugin, TJobCard* job, Record& record, QString& key)
    {
        TMaterialLine part;
        record.CopyToLine(&part);
        return WriteQuotedPartAt(plugin, job, &part, true, key);
    }
};

struct TEquipmentKind {
    using Line = TEquipmentLine;
    using Record = TJobCardEquipment;
    static QString Table() { return kSevitems; }
    static QString Rows(qint64 job) { return QStringLiteral("servcardid=%1").arg(job); }
    static void Load(TAcctVardun& plugin, TDataSet* row, Record& record) { plugin.LoadJobCardEquipment(row, &record); }
    template <class To, class From>
    static void Carry(To& to, const From& from)
    {
        to.ID = from.ID;
        to.Description = from.Description;
        to.QtyUsed = from.QtyUsed;
        to.FaultCode = from.FaultCode;
        to.RepairCode = from.RepairCode;
        to.AssetNo = from.AssetNo;
        to.SerialNo = from.SerialNo;
        to.Model = from.Model;
        for (int i = 0; i < 3; ++i)
            to.SetCounter(i, from.GetCounter(i));
    }
    // A line without Vardun's sequence: the same piece of equipment.
    template <class L>
    static QString Identity(const L& l)
    {
        return Folded(l.ID) + '|' + Folded(l.SerialNo);
    }
    static QString Failure() { return QStringLiteral("Unable to Update Equipment!"); }
    static bool Write(TAcctVardun& plugin, TJobCard*, Record& record, QString& key)
    {
        QString version;
        return plugin.NewJobCardEquipment(&record, key, version);
    }
};

template <class Kind>
struct TStoredRow {
    int Sequence = 0;
    QString Owner; // the record that wrote the row; empty for none known
    std::unique_ptr<typename Kind::Record> Record;
};

// Which record wrote a labour or part row of a job, kept in the local store beside the links: Vardun
// keeps nothing that ties a row to the visit it came from. Key: the row's seq; foreign key: the
// record; value: the job, so that a seq Vardun gives again to another job's row is not taken for it.
class TLineOwners {
public:
    TLineOwners(TAcctVardun& plugin, const QString& table)
        : m_store(plugin.Owner() && plugin.Owner()->Active() ? plugin.Owner() : nullptr),
          m_package(plugin.PackageName()), m_category(QStringLiteral("Vardun lines.") + table)
    {
    }
    QString Owner(qint64 seq, qint64 job) const
    {
        QString owner, ofJob;
        if (!m_store || !m_store->FindLink(m_package, m_category, QString::number(seq), &owner, &ofJob)
            || ofJob.trimmed() != QString::number(job))
            return QString();
        return owner.trimmed();
    }
    void Set(qint64 seq, qint64 job, const QString& owner)
    {
        if (m_store)
            m_store->WriteLink(m_package, m_category, QString::number(seq), owner, QString::number(job));
    }

private:
    TAcctData* m_store;
    QString m_package;
    QString m_category;
};

// True when writing the line over the row would change nothing the job card reads.
template <class Kind>
bool Unchanged(const typename Kind::Record& stored, const typename Kind::Line& line)
{
    typename Kind::Line before, after;
    Kind::Carry(before, stored);
    Kind::Carry(after, stored);
    Kind::Carry(after, line);
    return before.ToXML(QStringLiteral("LINE")) == after.ToXML(QStringLiteral("LINE"));
}

// For each line, the row it is written over; -1 for a new row. A row serves one line: first the
// row of the line's own sequence (when its sequence is Vardun's), then among the rows the writer
// wrote before a row the line leaves unchanged, one of the same identity, any other of them; then,
// unless the writer keeps to its own rows, among the rows no record is known to have written a row
// the line leaves unchanged or one of the same identity (another system's lines carry no sequence
// of Vardun's). A row another record wrote is never taken for a line without its sequence.
template <class Kind>
std::vector<int> MatchRows(const std::vector<typename Kind::Line*>& lines, const std::vector<TStoredRow<Kind>>& rows,
                           const TLineWriter& writer)
{
    auto line = [&](size_t i) -> const typename Kind::Line& { return *lines[i]; };
    auto mine = [&](size_t r) { return !writer.Owner.isEmpty() && rows[r].Owner == writer.Owner; };
    auto unowned = [&](size_t r) { return !writer.OwnRowsOnly && rows[r].Owner.isEmpty(); };
    auto unchanged = [&](size_t i, size_t r) { return Unchanged<Kind>(*rows[r].Record, line(i)); };
    auto same = [&](size_t i, size_t r) { return Kind::Identity(line(i)) == Kind::Identity(*rows[r].Record); };
    return PairRows(lines.size(), rows.size(),
                    {[&](size_t i, size_t r) {
                         return writer.BySequence && line(i).Sequence > 0 && line(i).Sequence == rows[r].Sequence;
                     },
                     [&](size_t i, size_t r) { return mine(r) && unchanged(i, r); },
                     [&](size_t i, size_t r) { return mine(r) && same(i, r); },
                     [&](size_t, size_t r) { return mine(r); },
                     [&](size_t i, size_t r) { return unowned(r) && unchanged(i, r); },
                     [&](size_t i, size_t r) { return unowned(r) && same(i, r); }});
}

// Writes a list of lines on a job: over the rows Vardun holds for them, or as new rows. A job that
// is no number has no rows to match: its lines are all new. Job serves quoted parts only.
template <class Kind, class List>
bool WriteLines(TAcctVardun& plugin, TJobCard* job, const QString& jobID, TConduitAccount side, const List& list,
                TLineWriter& writer)
{
    using Record = typename Kind::Record;
    std::vector<typename Kind::Line*> lines;
    for (const auto& line : list) {
        line->JobCardID = jobID;
        lines.push_back(line.get());
    }
    if (lines.empty())
        return true;
    TLineOwners owners(plugin, Kind::Table());
    std::vector<TStoredRow<Kind>> rows;
    const qint64 number = IntegerOr(jobID, 0);
    if (number > 0) {
        std::unique_ptr<TDataSet> data = plugin.ScanView(Kind::Table(), Kind::Rows(number), QStringLiteral("seq"));
        for (data->First(); !data->Eof(); data->Next()) {
            TStoredRow<Kind> row;
            row.Sequence = data->FieldByName(QStringLiteral("seq"))->AsInteger();
            if (!writer.Owner.isEmpty())
                row.Owner = owners.Owner(row.Sequence, number);
            row.Record = std::make_unique<Record>(nullptr, side);
            Kind::Load(plugin, data.get(), *row.Record);
            rows.push_back(std::move(row));
        }
    }
    const std::vector<int> match = MatchRows<Kind>(lines, rows, writer);
    bool written = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        Record fresh(nullptr, side);
        Record* record = &fresh;
        QString key;
        if (match[i] >= 0) {
            const TStoredRow<Kind>& row = rows[size_t(match[i])];
            if (Unchanged<Kind>(*row.Record, *lines[i]))
                continue;
            record = row.Record.get();
            Kind::Carry(*record, *lines[i]);
            key = QString::number(row.Sequence);
        } else {
            fresh.CopyFromLine(lines[i]);
        }
        if (!Kind::Write(plugin, job, *record, key)) {
            plugin.Errors().Add(-1, Kind::Failure());
            written = false;
        } else if (match[i] < 0) {
            const qint64 seq = IntegerOr(key.trimmed(), 0);
            writer.Added.emplace_back(Kind::Table(), seq);
            if (!writer.Owner.isEmpty() && seq > 0 && number > 0)
                owners.Set(seq, number, writer.Owner);
        }
    }
    return written;
}

} // namespace

namespace vardun_jobs {

std::vector<int> PairRows(size_t items, size_t rows,
                          std::initializer_list<std::function<bool(size_t item, size_t row)>> rules)
{
    std::vector<int> match(items, -1);
    std::vector<bool> taken(rows, false);
    for (const auto& fits : rules)
        for (size_t i = 0; i < items; ++i)
            for (size_t r = 0; match[i] < 0 && r < rows; ++r)
                if (!taken[r] && fits(i, r)) {
                    match[i] = int(r);
                    taken[r] = true;
                }
    return match;
}

TLineWriter TLineWriter::JobCard(const QString& jobID)
{
    TLineWriter writer;
    writer.Owner = QStringLiteral("TJobCard ") + jobID.trimmed();
    writer.BySequence = true;
    return writer;
}

TLineWriter TLineWriter::Visit(const QString& assignmentID)
{
    TLineWriter writer;
    writer.Owner = QStringLiteral("TAssignment ") + assignmentID.trimmed();
    writer.OwnRowsOnly = true;
    return writer;
}

bool WriteEquipmentLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TEquipmentLines& lines)
{
    // Equipment is the job's own list, whoever reports on a piece of it.
    TLineWriter writer;
    writer.BySequence = true;
    return WriteLines<TEquipmentKind>(plugin, nullptr, jobID, side, lines, writer);
}

bool WriteLabourLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TLabourLines& lines,
                      TLineWriter& writer)
{
    return WriteLines<TLabourKind>(plugin, nullptr, jobID, side, lines, writer);
}

bool WritePartLines(TAcctVardun& plugin, const QString& jobID, TConduitAccount side, const TMaterialLines& lines,
                    TLineWriter& writer)
{
    return WriteLines<TMaterialKind>(plugin, nullptr, jobID, side, lines, writer);
}

} // namespace vardun_jobs

namespace {

// ---- taking back a new job -------------------------------------------------------------------------

// Removes every row of a table that meets the condition.
void DeleteRows(TAcctVardun& plugin, const QString& table, const QString& condition)
{
    vardun::TVardunServer& server = plugin.Server();
    TVardunTables tables(plugin);
    tables.Open(table);
    while (server.Vardun_Locate(table, condition))
        server.Vardun_Delete(table);
}

// What the write of a new job added, so that a write that fails once the job is saved takes all of
// it back and a retry starts clean instead of making a second job. Rows the job's number already had
// (left by a job deleted earlier) stay.
class TNewJobRows {
public:
    TNewJobRows(TAcctVardun& plugin, qint64 job) : m_plugin(plugin), m_job(job) {}

    // The rows of the job there are before its tasks, lines and documents are written.
    void Take(qint64 documentKey)
    {
        m_documentKey = documentKey;
        for (const TTable& t : kTables)
            m_before[t.Name] = Keys(t);
        m_taken = true;
    }

    // The job row, and every row added since Take.
    void Remove()
    {
        if (m_taken) {
            for (const TTable& t : kTables) {
                const QString table = QLatin1String(t.Name);
                for (qint64 key : Keys(t) - m_before[t.Name]) {
                    const QString row = Condition(t)
                        + QStringLiteral(" and (%1=%2)").arg(QLatin1String(t.Key)).arg(key);
                    if (table == kSevitems) {
                        // A new equipment row brings its own maintenance item.
                        const qint64 item = m_plugin
                                                .GetField(table, QStringLiteral("itemseq"), QStringLiteral("seq"), key)
                                                .toLongLong();
                        if (item > 0) {
                            DeleteRows(m_plugin, QStringLiteral("schitems"), QStringLiteral("itemseq=%1").arg(item));
                            DeleteRows(m_plugin, kMaindetl, QStringLiteral("itemseq=%1").arg(item));
                        }
                    } else if (table == kStages || table == kVariations) {
                        DeleteRows(m_plugin, QStringLiteral("stagecc"),
                                   QStringLiteral("(servcardid=%1) and (%2=%3)")
                                       .arg(m_job)
                                       .arg(QLatin1String(t.Key))
                                       .arg(key));
                    } else if (table == kLinkdoc) {
                        // The file the row names was copied for this job only.
                        const QString file = m_plugin
                                                 .GetField(table, QStringLiteral("linkdest"), QStringLiteral("seq"),
                                                           key)
                                                 .toString()
                                                 .trimmed();
                        if (!file.isEmpty() && !QFile::remove(QDir::fromNativeSeparators(file)) && QFile::exists(file))
                            m_plugin.Debug(QStringLiteral("Unable to Delete File [") + file + QLatin1Char(']'));
                    }
                    DeleteRows(m_plugin, table, row);
                }
            }
        }
        DeleteRows(m_plugin, kServcard, JobCondition(m_job));
    }

private:
    struct TTable {
        const char* Name;
        const char* Key;
    };
    // Children before the rows they hang on.
    static constexpr TTable kTables[] = {{"sevitems", "seq"}, {"itemctr", "itemseq"}, {"time", "seq"},
                                         {"sevdetl", "seq"},  {"variatio", "varseq"}, {"stages", "stageseq"},
                                         {"linkdoc", "seq"}};

    QString Condition(const TTable& t) const
    {
        if (qstrcmp(t.Name, "linkdoc") == 0)
            return QStringLiteral("(linksource=\"J\") and (linkkey=%1)").arg(m_documentKey);
        return QStringLiteral("(servcardid=%1)").arg(m_job);
    }

    QSet<qint64> Keys(const TTable& t) const
    {
        QSet<qint64> keys;
        std::unique_ptr<TDataSet> rows = m_plugin.ScanView(QLatin1String(t.Name), Condition(t), QString());
        for (rows->First(); !rows->Eof(); rows->Next())
            keys.insert(rows->FieldByName(QLatin1String(t.Key))->AsLargeInt());
        return keys;
    }

    TAcctVardun& m_plugin;
    qint64 m_job;
    qint64 m_documentKey = 0;
    bool m_taken = false;
    std::map<QString, QSet<qint64>> m_before;
};

// NewJobCard in its steps: the customer's check, the job row found or added, its columns, then the
// save with the job's tasks, lines and documents, and a new job taken back when that failed.
class TJobCardWriter {
public:
    TJobCardWriter(TAcctVardun& plugin, TJobCard* job) : m_plugin(plugin), m_job(job) {}

    bool Run(QString& key, QString& version)
    {
        m_plugin.Errors().Clear();
        m_customer = m_plugin.LookupCardID(m_plugin.ClientKeyField, m_job->Customer.CardID);
        if (m_customer.isEmpty()) {
            m_plugin.Errors().Add(
                -1, QStringLiteral("Cannot Locate Customer [") + m_job->Customer.CardID + QLatin1Char(']'));
            return false;
        }
        m_givenID = m_job->JobCardID;
        m_server = &m_plugin.Server();
        m_tables.emplace(m_plugin);
        for (const char* table : {"servcard", "sevdetl", "time", "invoices"})
            m_tables->Open(QLatin1String(table));
        FindJob(key);
        WriteContacts();
        WriteDetails();
        Save(key, version);
        TakeBackWhenFailed();
        return m_plugin.Errors().Count() == 0;
    }

private:
    // The job row of the key, or a new one.
    void FindJob(const QString& key)
    {
        vardun::TVardunServer& server = *m_server;
        m_writeAll = !m_plugin.JobCardFieldFiltering;
        const qint64 asked = IntegerOr(key, -1);
        m_isNew = asked < 1 || !server.Vardun_Locate(kServcard, JobCondition(asked));
        if (m_isNew) {
            m_writeAll = true;
            JobEntry(server, QStringLiteral("Vardun_AddJob"));
            if (asked > 0)
                server.Vardun_Replace(kServcard, QStringLiteral("servcardid"), IntegerOr(m_job->JobCardID, 0));
            else
                m_job->JobCardID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
        } else {
            // The record may carry another system's number: its lines belong to the job it was written to.
            m_job->JobCardID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
        }
    }

    bool Set(const QVariant& value, const QString& column)
    {
        return m_plugin.SetField(m_plugin.JobCardFieldList, kServcard, m_writeAll, value, column);
    }

    // The note of the update, the state, and the job's customer, billing card and site.
    void WriteContacts()
    {
        const TContact& site = m_job->Site.PrimaryContact;
        const QString stamp = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"),
                                             QDateTimeToDateTime(TAcctVardun::Now()));
        Set(m_server->Vardun_Read(kServcard, QStringLiteral("note")).toString() + QLatin1Char('\n') + stamp
                + QStringLiteral(" : Job was updated from PDA."),
            QStringLiteral("note"));
        Set(m_job->CompletedDate > 0 ? QVariant(m_job->CompletedDate) : QVariant(QString()),
            QStringLiteral("datecomp"));
        Set(m_job->StatusCode, QStringLiteral("statuscode"));
        if (Set(m_customer, QStringLiteral("customerid")))
            JobEntry(*m_server, QStringLiteral("vardun_sclucodeid_lostfocus"));
        Set(m_plugin.LookupCardID(m_plugin.ClientKeyField, m_job->Account.CardID), QStringLiteral("billcust"));
        Set(m_job->Account.PrimaryContact.Name.GetFull(), QStringLiteral("billcont"));
        Set(m_plugin.LookupCardID(m_plugin.ClientKeyField, m_job->Site.CardID).trimmed(), QStringLiteral("siteid"));
        Set(site.Name.GetFull(), QStringLiteral("contact"));
        Set(site.Mobile, QStringLiteral("mobile"));
        Set(site.Email, QStringLiteral("email"));
        Set(site.Phone1, QStringLiteral("workphone"));
        Set(site.Fax, QStringLiteral("fax"));
        Set(m_job->Site.OrgName + QLatin1Char('\n') + LinesToText(site.DeliveryAddress.Street),
            QStringLiteral("billing"));
        Set(site.DeliveryAddress.City, QStringLiteral("sitesub"));
        Set(site.DeliveryAddress.PostCode, QStringLiteral("sitepcode"));
        Set(site.DeliveryAddress.State, QStringLiteral("sitestate"));
    }

    // What the job is, its codes, texts and totals.
    void WriteDetails()
    {
        TJobCard* job = m_job;
        Set(m_plugin.UserName.toUpper().trimmed(), QStringLiteral("logemp"));
        Set(job->OrderNumber, QStringLiteral("ordernumbe"));
        Set(job->JobDate, QStringLiteral("jobdate"));
        Set(TimeText(job->StartTime1), QStringLiteral("start1"));
        Set(TimeText(job->StartTime2), QStringLiteral("start2"));
        Set(job->JobType, QStringLiteral("jobtype"));
        Set(job->ServiceCode, QStringLiteral("servicecod"));
        Set(job->Employee.EmployeeID, m_plugin.JobCardEmployeeField.trimmed());
        Set(job->DepartmentCode, QStringLiteral("dept"));
        Set(job->Reference, QStringLiteral("reference"));
        Set(job->FaultCode, QStringLiteral("fault"));
        Set(job->RepairCode, QStringLiteral("action"));
        Set(job->PriorityCode, QStringLiteral("priority"));
        Set(job->CustomerReference, QStringLiteral("custref"));
        Set(job->JobName, QStringLiteral("jobname"));
        Set(job->PartsTotal, QStringLiteral("parts"));
        Set(job->LabourTotal, QStringLiteral("labour"));
        Set(job->QuotedPartsTotal, QStringLiteral("qparts"));
        Set(job->QuotedLabourTotal, QStringLiteral("qlabour"));
        Set(job->QuotedPartsCost, QStringLiteral("estpartcst"));
        Set(job->QuotedPartsCost + job->QuotedLabourCost, QStringLiteral("estcost"));
        Set(job->EstimatedHours, QStringLiteral("duration"));
        Set(job->DeliveryFee, QStringLiteral("delivery"));
        Set(job->Servicefee, QStringLiteral("servicefee"));
        const QString jobNote = m_plugin
                                    .GetField(kCustomer, QStringLiteral("jobnote"), QStringLiteral("customerid"),
                                              m_customer)
                                    .toString()
                                    .trimmed();
        const QString requested = LinesToText(job->ServiceRequested);
        Set(jobNote.isEmpty() ? requested : jobNote + QStringLiteral("\n\n") + requested, QStringLiteral("servreques"));
        Set(LinesToText(job->WorkPerformed), QStringLiteral("workperf"));
        Set(job->TaxCode, QStringLiteral("taxcode"));
        Set(job->TaxRate, QStringLiteral("taxrate"));
        Set(job->TaxAmount, QStringLiteral("taxamt"));
        Set(job->JobTotal, QStringLiteral("sctotal"));
        if (m_isNew)
            m_plugin.SetField(m_plugin.JobCardFieldList, kServcard, true,
                              job->Tasks.Count() > 0 ? QStringLiteral("C") : QStringLiteral("S"),
                              QStringLiteral("type"));
    }

    // Saving the job and writing its lines: an error ends the list with the error's message, and the
    // record keeps the key and version it came with. A new job is written whole or not at all.
    void Save(QString& key, QString& version)
    {
        vardun::TVardunServer& server = *m_server;
        m_added.emplace(m_plugin, IntegerOr(m_job->JobCardID, 0));
        try {
            JobEntry(server, QStringLiteral("Vardun_Savejob"),
                     {IntegerOr(m_job->JobCardID, 0), vardun::Omitted(), true});
            m_saved = true;
            const QString savedKey = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
            const QString savedVersion = server.Vardun_Read(kServcard, QStringLiteral("rev")).toString().trimmed();
            // Read now: the line writers below may move the job area.
            const QString documentKey = server.Vardun_Read(kServcard, QStringLiteral("seq")).toString().trimmed();
            if (m_isNew)
                m_added->Take(IntegerOr(documentKey, 0));
            WriteLinesAndDocuments(documentKey);
            if (!m_isNew || m_plugin.Errors().Count() == 0) {
                key = savedKey;
                version = savedVersion;
            }
        } catch (const std::exception& e) {
            m_plugin.Errors().Add(-1, ExceptionText(e));
            // A job row that was not saved must not wait for the next commit of servcard, which may be
            // the calling writer's. The line writers discard their own rows.
            server.Vardun_tablerevert(kServcard);
        }
    }

    void WriteLinesAndDocuments(const QString& documentKey)
    {
        TJobCard* job = m_job;
        for (const auto& task : job->Tasks) {
            task->JobCardID = job->JobCardID;
            if (!m_plugin.WriteJobTask(task.get()))
                m_plugin.Errors().Add(-1, QStringLiteral("Unable to Add Task!"));
        }
        const TConduitAccount side = job->TConduitItem::Account();
        TLineWriter quoted;
        quoted.BySequence = true;
        WriteLines<TQuotedPartKind>(m_plugin, job, job->JobCardID, side, job->QuotedParts, quoted);
        WriteEquipmentLines(m_plugin, job->JobCardID, side, job->Equipment);
        TLineWriter lines = TLineWriter::JobCard(job->JobCardID);
        WriteLabourLines(m_plugin, job->JobCardID, side, job->Labour, lines);
        WritePartLines(m_plugin, job->JobCardID, side, job->Parts, lines);
        for (const auto& document : job->Documents) {
            try {
                m_plugin.AddLinkDocument(document.get(), QStringLiteral("J"), documentKey);
            } catch (const std::exception& e) {
                m_plugin.Errors().Add(-1, QStringLiteral("Unable to Add Document : ") + ExceptionText(e));
            }
        }
    }

    void TakeBackWhenFailed()
    {
        if (!m_isNew || !m_saved || m_plugin.Errors().Count() == 0)
            return;
        try {
            m_added->Remove();
            m_job->JobCardID = m_givenID;
        } catch (const std::exception& e) {
            m_plugin.Errors().Add(-1,
                                  QStringLiteral("Job %1 could not be removed after its write failed : %2")
                                      .arg(m_job->JobCardID, ExceptionText(e)));
        }
    }

    TAcctVardun& m_plugin;
    TJobCard* m_job;
    QString m_customer; // the job customer's customerid
    QString m_givenID; // the job's ID as the record came
    vardun::TVardunServer* m_server = nullptr; // once the customer was found
    std::optional<TVardunTables> m_tables;
    std::optional<TNewJobRows> m_added;
    bool m_writeAll = false;
    bool m_isNew = false;
    bool m_saved = false;
};

} // namespace

// ---- the job row -----------------------------------------------------------------------------------

bool TAcctVardun::NewJobCard(TJobCard* job, QString& key, QString& version)
{
    TJobCardWriter writer(*this, job);
    return writer.Run(key, version);
}

bool TAcctVardun::DeleteJobCard(TJobCard*, const QString& key)
{
    TVardunTables tables(*this);
    tables.Open(kServcard);
    if (Server().Vardun_Locate(kServcard, JobCondition(IntegerOr(key, -1))))
        Server().Vardun_Delete(kServcard);
    return true;
}

bool TAcctVardun::MarkJobCardPosted(TJobCard* job)
{
    bool marked = false;
    {
        vardun::TVardunServer& server = Server();
        TVardunTables tables(*this);
        tables.Open(kServcard);
        if (server.Vardun_Locate(kServcard, QStringLiteral("servcardid=%1").arg(IntegerOr(job->JobCardID, 0)))) {
            server.Vardun_Replace(kServcard, QStringLiteral("posted"), Now());
            marked = server.Vardun_TableUpdate(kServcard);
        }
    }
    DeleteLink(TJobCard::StaticClass(), job->KeyData());
    return marked;
}

// ---- tasks and quoted parts ------------------------------------------------------------------------

bool TAcctVardun::WriteJobTask(TTaskLine* task)
{
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kStages);
    tables.Open(kVariations);
    const qint64 job = IntegerOr(task->JobCardID, 0);
    int stage = 0, variation = 0;
    if (!TaskPlace(*task, job, stage, variation) || job < 1 || stage < 1) {
        Errors().Add(-1, Format(QStringLiteral("Job Task %s is not valid"), {task->TaskID}));
        return false;
    }
    const QString stageCondition = QStringLiteral("(servcardid=%1) and (stage=%2)").arg(job).arg(stage);
    int stageSeq = 0, variationSeq = 0;
    if (variation == 0) {
        if (!server.Vardun_Locate(kStages, stageCondition)) {
            server.Vardun_Append(kStages);
            server.Vardun_Replace(kStages, QStringLiteral("servcardid"), job);
            server.Vardun_Replace(kStages, QStringLiteral("stage"), stage);
        }
        server.Vardun_Replace(kStages, QStringLiteral("descrip"), task->Description);
        Commit(server, kStages);
        stageSeq = int(server.Vardun_Read(kStages, QStringLiteral("stageseq")).toLongLong());
    } else {
        if (!server.Vardun_Locate(kStages, stageCondition)) {
            Errors().Add(-1, Format(QStringLiteral("JobCard %d Stage %d does not exist!"), {job, stage}));
            return false;
        }
        stageSeq = int(server.Vardun_Read(kStages, QStringLiteral("stageseq")).toLongLong());
        if (!server.Vardun_Locate(kVariations,
                                  QStringLiteral("(servcardid=%1) and (stageseq=%2) and (varno=%3)")
                                      .arg(job)
                                      .arg(stageSeq)
                                      .arg(variation))) {
            server.Vardun_Append(kVariations);
            server.Vardun_Replace(kVariations, QStringLiteral("servcardid"), job);
            server.Vardun_Replace(kVariations, QStringLiteral("stage"), stage);
            server.Vardun_Replace(kVariations, QStringLiteral("stageseq"), stageSeq);
            server.Vardun_Replace(kVariations, QStringLiteral("varno"), variation);
        }
        server.Vardun_Replace(kVariations, QStringLiteral("descrip"), task->Description);
        Commit(server, kVariations);
        variationSeq = int(server.Vardun_Read(kVariations, QStringLiteral("varseq")).toLongLong());
    }
    WriteStageCostCentre(job, stageSeq, variationSeq, GetSystemSetting(QStringLiteral("DEFMATCOSTC")).toString(),
                         task->PartsSell, task->PartsCost);
    WriteStageCostCentre(job, stageSeq, variationSeq, GetSystemSetting(QStringLiteral("DEFLABCOSTC")).toString(),
                         task->LabourSell, task->LabourCost);
    return true;
}

void TAcctVardun::WriteStageCostCentre(qint64 job, int stageSeq, int variationSeq, const QString& costCentre,
                                       double price, double estimatedCost)
{
    const QString table = QStringLiteral("stagecc");
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(table);
    if (server.Vardun_Locate(table,
                             QStringLiteral("(servcardid=%1) and (stageseq=%2) and (varseq=%3) and (costcentre=%4)")
                                 .arg(job)
                                 .arg(stageSeq)
                                 .arg(variationSeq)
                                 .arg(VfpString(costCentre))))
        return;
    server.Vardun_Append(table);
    server.Vardun_Replace(table, QStringLiteral("servcardid"), job);
    server.Vardun_Replace(table, QStringLiteral("stageseq"), stageSeq);
    server.Vardun_Replace(table, QStringLiteral("varseq"), variationSeq);
    server.Vardun_Replace(table, QStringLiteral("costcentre"), costCentre);
    server.Vardun_Replace(table, QStringLiteral("estcost"), estimatedCost);
    server.Vardun_Replace(table, QStringLiteral("price"), price);
    Commit(server, table);
}

namespace {

// The quoted part over the sevdetl row of Key, or as a new row when Key names none.
bool WriteQuotedPartAt(TAcctVardun& plugin, TJobCard* job, TMaterialLine* part, bool quote, const QString& key)
{
    vardun::TVardunServer& server = plugin.Server();
    TVardunTables tables(plugin);
    tables.Open(kSevdetl);
    const QString jobID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
    const qint64 number = IntegerOr(jobID, 0);
    const int stage = int(IntegerOr(part->StageID, 0));
    const int variation = int(IntegerOr(part->VariationID, 0));
    const int stageSeq = number > 0 && stage > 0 ? plugin.StageSeqOf(jobID, stage) : 0;
    const int variationSeq = number > 0 && stage > 0 && variation > 0 ? plugin.VariationSeqOf(jobID, stage, variation)
                                                                      : 0;
    const QString employee = job->Employee.EmployeeID;
    QString location =
        plugin.GetField(kEmploy, QStringLiteral("defloc"), QStringLiteral("employeeid"), employee).toString().trimmed();
    if (location.isEmpty())
        location = server.Vardun_vfpfunc(QStringLiteral("v_find(\"defploc\")")).toString().trimmed();

    if (key.isEmpty() || !server.Vardun_Locate(kSevdetl, QStringLiteral("seq=%1").arg(IntegerOr(key, -1))))
        server.Vardun_Append(kSevdetl);
    auto set = [&](const char* column, const QVariant& value) {
        server.Vardun_Replace(kSevdetl, QLatin1String(column), value);
    };
    set("servcardid", number);
    // The job's own site, in Vardun's customer IDs whatever key the cards are known by here.
    set("siteid", server.Vardun_Read(kServcard, QStringLiteral("siteid")).toString().trimmed());
    set("stage", stage);
    set("stageseq", stageSeq);
    set("varno", variation);
    set("varseq", variationSeq);
    set("quote", quote ? QStringLiteral(".T.") : QStringLiteral(".F."));
    set("date", job->Date);
    set("employeeid", employee);
    set("location", location);
    set("refno", part->Reference);
    set("productid", part->ID);
    set("descrip", part->Description);
    set("qty", part->QtyBilled > 0 ? part->QtyBilled : part->QtyUsed);
    set("cost", part->Cost);
    set("price", part->Price);
    set("taxcode", part->TaxCode);
    set("taxrate", part->TaxRate);
    set("taxamt", part->TaxAmount);
    QString message;
    if (!CommitLine(plugin, kSevdetl, part->ID, message)) {
        plugin.Errors().Add(-1, QStringLiteral("Unable to save the quoted part [%1] : %2").arg(part->ID, message));
        return false;
    }
    return true;
}

} // namespace
