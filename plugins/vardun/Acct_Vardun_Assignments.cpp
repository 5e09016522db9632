// Assignments: an employee's visit (assignment), read with its job's customer and site, and written
// back with the labour, parts, equipment and documents of the visit.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Assignment.h"
#include "Conduit_JobCard.h"

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// An empty date is written as an empty value, not as day 0.
QVariant DateOrEmpty(TDateTime value)
{
    return value != 0 ? QVariant(value) : QVariant(QString());
}

// Takes back the row a write appended and could not finish, with the line rows it added, so that a
// retry, which cannot know its number, makes one assignment and not two.
void RemoveNewRow(TAcctVardun& plugin, const QString& seq, const std::vector<std::pair<QString, qint64>>& lines)
{
    vardun::TVardunServer& server = plugin.Server();
    try {
        for (const auto& [table, line] : lines) {
            TVardunTables tables(plugin);
            tables.Open(table);
            if (server.Vardun_Locate(table, QStringLiteral("seq=") + VfpInteger(line)))
                server.Vardun_Delete(table);
        }
        if (server.Vardun_Locate(kAssignment, QStringLiteral("seq=") + VfpInteger(IntegerOr(seq, -1))))
            server.Vardun_Delete(kAssignment);
    } catch (const std::exception& e) {
        plugin.Errors().Add(-1,
                            QStringLiteral("Assignment %1 could not be removed after its write failed : %2")
                                .arg(seq, ExceptionText(e)));
    }
}

// The assignment row of Lookup (a new one when there is none) and everything of the visit.
bool WriteAssignment(TAcctVardun& plugin, TAssignment* a, const QString& lookup, QString& key, QString& version)
{
    plugin.Errors().Clear();
    // Documents hang on the job's seq: without a job they would be lost, so nothing is written.
    const qint64 job = IntegerOr(a->JobCardID, 0);
    if (job <= 0 && a->Documents.Count() > 0) {
        plugin.Errors().Add(-1, QStringLiteral("Unable to Add Document : the assignment has no job"));
        plugin.Debug(QStringLiteral("Result - False"));
        return false;
    }
    vardun::TVardunServer& server = plugin.Server();
    TVardunTables tables(plugin);
    tables.Open(kAssignment);
    tables.Open(kServcard);
    const bool isNew = !server.Vardun_Locate(kAssignment, QStringLiteral("seq=") + VfpInteger(IntegerOr(lookup, -1)));
    if (isNew)
        server.Vardun_Append(kAssignment);

    // A row Vardun holds takes only the values that change it.
    auto set = [&](const char* column, const QVariant& value) {
        if (isNew || !plugin.Holds(kAssignment, QLatin1String(column), value))
            server.Vardun_Replace(kAssignment, QLatin1String(column), value);
    };
    set("employeeid", a->EmployeeID);
    set("jobdate", DateOf(a->Date) + TimeOf(a->Start));
    set("duration", (a->Finish - a->Start) * 24);
    set("note", LinesToText(a->Description));
    set("servcardid", IntegerOr(a->JobCardID, 0));
    set("stage", a->JobStageID);
    set("stageseq", plugin.StageSeqOf(a->JobCardID, a->JobStageID));
    set("varno", a->JobVariationID);
    set("varseq", plugin.VariationSeqOf(a->JobCardID, a->JobStageID, a->JobVariationID));
    set("compby", a->Completed != 0 ? a->EmployeeID : QString());
    set("completed", DateOrEmpty(a->Completed));
    set("ackby", a->Acknowledged != 0 ? a->EmployeeID : QString());
    set("acknowledg", DateOrEmpty(a->Acknowledged));
    set("color", a->Color);
    QString message;
    if (!CommitLine(plugin, kAssignment, QStringLiteral("Assignment"), message)) {
        plugin.Errors().Add(-1, QStringLiteral("Unable to update Assignment : ") + message);
        plugin.Debug(QStringLiteral("Result - False"));
        return false;
    }

    // Read now: the line writers may move the assignment area.
    const QString seq = server.Vardun_Read(kAssignment, QStringLiteral("seq")).toString().trimmed();
    const QString rev = server.Vardun_Read(kAssignment, QStringLiteral("rev")).toString().trimmed();

    // The visit's lines go onto the job: those it sent before are found among the rows it wrote, not
    // added again, and never among another visit's rows. Labour and parts carry no sequence of Vardun's.
    bool written = true;
    TLineWriter lines = TLineWriter::Visit(seq);
    try {
        const TConduitAccount side = a->Account();
        written = WriteEquipmentLines(plugin, a->JobCardID, side, a->Equipment);
        written = WriteLabourLines(plugin, a->JobCardID, side, a->Labour, lines) && written;
        written = WritePartLines(plugin, a->JobCardID, side, a->Parts, lines) && written;

        const QString documentKey = a->Documents.Count() > 0
            ? plugin.GetField(kServcard, QStringLiteral("seq"), QStringLiteral("servcardid"), job).toString().trimmed()
            : QString();
        for (const auto& document : a->Documents) {
            try {
                if (IntegerOr(documentKey, 0) <= 0)
                    throw EVardunError(QStringLiteral("job %1 is not in Vardun").arg(job));
                plugin.AddLinkDocument(document.get(), QStringLiteral("J"), documentKey);
            } catch (const std::exception& e) {
                plugin.Errors().Add(-1, QStringLiteral("Unable to Add Document : ") + ExceptionText(e));
                written = false;
            }
        }
    } catch (const std::exception& e) {
        plugin.Errors().Add(-1, ExceptionText(e));
        written = false;
    }

    if (!written) {
        if (isNew)
            RemoveNewRow(plugin, seq, lines.Added);
        plugin.Debug(QStringLiteral("Result - False"));
        return false;
    }
    if (isNew)
        a->ID = seq;
    key = seq;
    version = rev;
    return true;
}

} // namespace

bool TAcctVardun::LoadAssignment(TDataSet* row, TAssignment* a)
{
    a->ID = Trimmed(row, "seq");
    a->EmployeeID = row->FieldByName(QStringLiteral("employeeid"))->AsString();
    const TField* jobDate = row->FieldByName(QStringLiteral("jobdate"));
    const TDateTime at = jobDate->IsNull() || jobDate->AsDateTime() == 0 ? QDateTimeToDateTime(Now())
                                                                         : jobDate->AsDateTime();
    a->Date = DateOf(at);
    a->Start = at - a->Date;
    a->Finish = a->Start + dataset_rows::Number(row->FieldByName(QStringLiteral("duration"))) / 24;
    a->Description = TextToLines(row->FieldByName(QStringLiteral("note"))->AsString());
    a->JobCardID = Trimmed(row, "servcardid");
    a->Acknowledged = row->FieldByName(QStringLiteral("acknowledg"))->AsDateTime();
    a->Completed = row->FieldByName(QStringLiteral("completed"))->AsDateTime();
    a->Color = row->FieldByName(QStringLiteral("color"))->AsInteger();
    a->AssignmentType = Trimmed(row, "type");
    const int stageSeq = row->FieldByName(QStringLiteral("stageseq"))->AsInteger();
    const int variationSeq = row->FieldByName(QStringLiteral("varseq"))->AsInteger();
    a->JobStageID = stageSeq > 0 ? StageNoOf(a->JobCardID, stageSeq) : 0;
    a->JobVariationID = stageSeq > 0 && variationSeq > 0 ? VariationNoOf(a->JobCardID, stageSeq, variationSeq) : 0;
    a->Title = Trimmed(row, "reference");

    std::unique_ptr<TDataSet> job = ScanView(
        kServcard, QStringLiteral("servcardid=") + VfpInteger(IntegerOr(a->JobCardID, 0)), QString());
    if (job->Eof())
        return true;
    if (a->AssignmentType.isEmpty())
        a->AssignmentType = Trimmed(job.get(), "jobtype");
    if (a->Title.isEmpty())
        a->Title = Trimmed(job.get(), "jobname");
    std::unique_ptr<TDataSet> customer = ScanView(
        kCustomer, VfpExact(QStringLiteral("customerid"), Trimmed(job.get(), "customerid")), QString());
    if (!customer->Eof()) {
        a->Customer.SetAction(a->Action());
        LoadCustomer(customer.get(), &a->Customer);
    }
    a->SiteID = Trimmed(job.get(), "siteid");
    if (a->SiteID.isEmpty())
        a->SiteID = Trimmed(job.get(), "customerid");
    auto ofSite = [&](const char* column) {
        return GetField(kCustomer, QLatin1String(column), QStringLiteral("customerid"), a->SiteID).toString().trimmed();
    };
    a->SiteName = ofSite("orgname");
    TContact& contact = a->SiteContact;
    contact.DeliveryAddress.Street = TextToLines(Trimmed(job.get(), "billing"));
    contact.DeliveryAddress.City = Trimmed(job.get(), "sitesub");
    contact.DeliveryAddress.PostCode = Trimmed(job.get(), "sitepcode");
    contact.DeliveryAddress.State = Trimmed(job.get(), "sitestate");
    if (!a->SiteID.isEmpty()) {
        contact.DeliveryAddress.Area = ofSite("area");
        contact.DeliveryAddress.MapReference = ofSite("map_ref");
    }
    contact.Name.SetFull(Trimmed(job.get(), "contact"));
    contact.Mobile = Trimmed(job.get(), "mobile");
    contact.Phone1 = Trimmed(job.get(), "workphone");
    contact.Fax = Trimmed(job.get(), "fax");
    contact.Email = Trimmed(job.get(), "email");
    return true;
}

bool TAcctVardun::NewAssignment(TAssignment* assignment, QString& key, QString& version)
{
    return WriteAssignment(*this, assignment, assignment->ID, key, version);
}

bool TAcctVardun::UpdateAssignment(TAssignment* assignment, const QString& key, QString& version)
{
    // An assignment whose ID the other side did not keep is still the row it was posted as.
    const QString lookup = assignment->ID.trimmed().isEmpty() ? key : assignment->ID;
    QString copy = key;
    return WriteAssignment(*this, assignment, lookup, copy, version);
}

bool TAcctVardun::DeleteAssignment(TAssignment*, const QString&)
{
    Errors().Add(-1, QStringLiteral("Assignments cannot be deleted in Vardun"));
    return false;
}
