// The job-card writer: the job row through the automation server's job entry, its header columns
// through the job-card field list, then its tasks (stages, variations and their cost centres),
// quoted parts, equipment, labour, parts and linked documents. Also deleting a job and the posted
// mark of a completed job card.
#include "Acct_Vardun_Jobs.h"
#include "Conduit_JobCard.h"

using namespace vardun_jobs;

namespace {

const QString kServcard = QStringLiteral("servcard");
const QString kStages = QStringLiteral("stages");
const QString kVariations = QStringLiteral("variatio");
const QString kSevdetl = QStringLiteral("sevdetl");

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

} // namespace

// ---- the job row -----------------------------------------------------------------------------------

bool TAcctVardun::NewJobCard(TJobCard* job, QString& key, QString& version)
{
    Errors().Clear();
    const QString customer = LookupCardID(ClientKeyField, job->Customer.CardID);
    if (customer.isEmpty()) {
        Errors().Add(-1, QStringLiteral("Cannot Locate Customer [") + job->Customer.CardID + QLatin1Char(']'));
        return false;
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    for (const char* table : {"servcard", "sevdetl", "time", "invoices"})
        tables.Open(QLatin1String(table));
    bool writeAll = !JobCardFieldFiltering;
    const qint64 asked = IntegerOr(key, -1);
    const bool isNew = asked < 1 || !server.Vardun_Locate(kServcard, JobCondition(asked));
    if (isNew) {
        writeAll = true;
        JobEntry(server, QStringLiteral("Vardun_AddJob"));
        if (asked > 0)
            server.Vardun_Replace(kServcard, QStringLiteral("servcardid"), IntegerOr(job->JobCardID, 0));
        else
            job->JobCardID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
    } else {
        // The record may carry another system's number: its lines belong to the job it was written to.
        job->JobCardID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
    }

    auto set = [&](const QVariant& value, const QString& column) {
        return SetField(JobCardFieldList, kServcard, writeAll, value, column);
    };
    auto text = [](const QString& value) { return QVariant(value); };
    const TContact& site = job->Site.PrimaryContact;
    const QString stamp = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), QDateTimeToDateTime(Now()));
    set(server.Vardun_Read(kServcard, QStringLiteral("note")).toString() + QLatin1Char('\n') + stamp
            + QStringLiteral(" : Job was updated from PDA."),
        QStringLiteral("note"));
    set(job->CompletedDate > 0 ? QVariant(job->CompletedDate) : text(QString()), QStringLiteral("datecomp"));
    set(job->StatusCode, QStringLiteral("statuscode"));
    if (set(customer, QStringLiteral("customerid")))
        JobEntry(server, QStringLiteral("vardun_sclucodeid_lostfocus"));
    set(LookupCardID(ClientKeyField, job->Account.CardID), QStringLiteral("billcust"));
    set(job->Account.PrimaryContact.Name.GetFull(), QStringLiteral("billcont"));
    set(LookupCardID(ClientKeyField, job->Site.CardID).trimmed(), QStringLiteral("siteid"));
    set(site.Name.GetFull(), QStringLiteral("contact"));
    set(site.Mobile, QStringLiteral("mobile"));
    set(site.Email, QStringLiteral("email"));
    set(site.Phone1, QStringLiteral("workphone"));
    set(site.Fax, QStringLiteral("fax"));
    set(job->Site.OrgName + QLatin1Char('\n') + LinesToText(site.DeliveryAddress.Street), QStringLiteral("billing"));
    set(site.DeliveryAddress.City, QStringLiteral("sitesub"));
    set(site.DeliveryAddress.PostCode, QStringLiteral("sitepcode"));
    set(site.DeliveryAddress.State, QStringLiteral("sitestate"));
    set(UserName.toUpper().trimmed(), QStringLiteral("logemp"));
    set(job->OrderNumber, QStringLiteral("ordernumbe"));
    set(job->JobDate, QStringLiteral("jobdate"));
    set(TimeText(job->StartTime1), QStringLiteral("start1"));
    set(TimeText(job->StartTime2), QStringLiteral("start2"));
    set(job->JobType, QStringLiteral("jobtype"));
    set(job->ServiceCode, QStringLiteral("servicecod"));
    set(job->Employee.EmployeeID, JobCardEmployeeField.trimmed());
    set(job->DepartmentCode, QStringLiteral("dept"));
    set(job->Reference, QStringLiteral("reference"));
    set(job->FaultCode, QStringLiteral("fault"));
    set(job->RepairCode, QStringLiteral("action"));
    set(job->PriorityCode, QStringLiteral("priority"));
    set(job->CustomerReference, QStringLiteral("custref"));
    set(job->JobName, QStringLiteral("jobname"));
    set(job->PartsTotal, QStringLiteral("parts"));
    set(job->LabourTotal, QStringLiteral("labour"));
    set(job->QuotedPartsTotal, QStringLiteral("qparts"));
    set(job->QuotedLabourTotal, QStringLiteral("qlabour"));
    set(job->QuotedPartsCost, QStringLiteral("estpartcst"));
    set(job->QuotedPartsCost + job->QuotedLabourCost, QStringLiteral("estcost"));
    set(job->EstimatedHours, QStringLiteral("duration"));
    set(job->DeliveryFee, QStringLiteral("delivery"));
    set(job->Servicefee, QStringLiteral("servicefee"));
    const QString jobNote =
        GetField(QStringLiteral("customer"), QStringLiteral("jobnote"), QStringLiteral("customerid"), customer).toString().trimmed();
    const QString requested = LinesToText(job->ServiceRequested);
    set(jobNote.isEmpty() ? requested : jobNote + QStringLiteral("\n\n") + requested, QStringLiteral("servreques"));
    set(LinesToText(job->WorkPerformed), QStringLiteral("workperf"));
    set(job->TaxCode, QStringLiteral("taxcode"));
    set(job->TaxRate, QStringLiteral("taxrate"));
    set(job->TaxAmount, QStringLiteral("taxamt"));
    set(job->JobTotal, QStringLiteral("sctotal"));
    if (isNew)
        SetField(JobCardFieldList, kServcard, true, job->Tasks.Count() > 0 ? QStringLiteral("C") : QStringLiteral("S"),
                 QStringLiteral("type"));

    // Saving the job and writing its lines: an error ends the list with the error's message, and the
    // record keeps the key and version it came with.
    try {
        JobEntry(server, QStringLiteral("Vardun_Savejob"), {IntegerOr(job->JobCardID, 0), vardun::Omitted(), true});
        const QString savedKey = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
        const QString savedVersion = server.Vardun_Read(kServcard, QStringLiteral("rev")).toString().trimmed();
        // Read now: the line writers below may move the job area.
        const QString documentKey = server.Vardun_Read(kServcard, QStringLiteral("seq")).toString().trimmed();

        const TConduitAccount side = job->TConduitItem::Account();
        for (const auto& task : job->Tasks) {
            task->JobCardID = job->JobCardID;
            if (!WriteJobTask(task.get()))
                Errors().Add(-1, QStringLiteral("Unable to Add Task!"));
        }
        for (const auto& part : job->QuotedParts) {
            part->JobCardID = job->JobCardID;
            if (!WriteQuotedPart(job, part.get(), true))
                Errors().Add(-1, QStringLiteral("Unable to Add Quoted Part!"));
        }
        for (const auto& line : job->Equipment) {
            line->JobCardID = job->JobCardID;
            TJobCardEquipment equipment(nullptr, side);
            equipment.CopyFromLine(line.get());
            QString lineKey = line->Sequence > 0 ? QString::number(line->Sequence) : QString();
            QString lineVersion;
            if (!NewJobCardEquipment(&equipment, lineKey, lineVersion))
                Errors().Add(-1, QStringLiteral("Unable to Update Equipment!"));
        }
        for (const auto& line : job->Labour) {
            line->JobCardID = job->JobCardID;
            TJobCardLabour labour(nullptr, side);
            labour.CopyFromLine(line.get());
            QString lineKey, lineVersion;
            if (!NewJobCardLabour(&labour, lineKey, lineVersion))
                Errors().Add(-1, QStringLiteral("Unable to Add Labour!"));
        }
        for (const auto& line : job->Parts) {
            line->JobCardID = job->JobCardID;
            TJobCardMaterial material(nullptr, side);
            material.CopyFromLine(line.get());
            QString lineKey, lineVersion;
            if (!NewJobCardMaterial(&material, lineKey, lineVersion))
                Errors().Add(-1, QStringLiteral("Unable to Add Material!"));
        }
        for (const auto& document : job->Documents) {
            try {
                AddLinkDocument(document.get(), QStringLiteral("J"), documentKey);
            } catch (const std::exception& e) {
                Errors().Add(-1, QStringLiteral("Unable to Add Document : ") + VardunErrorText(e));
            }
        }
        key = savedKey;
        version = savedVersion;
    } catch (const std::exception& e) {
        Errors().Add(-1, VardunErrorText(e));
        // A job row that was not saved must not wait for the next commit of servcard, which may be
        // the calling writer's. The line writers discard their own rows.
        server.Vardun_tablerevert(kServcard);
    }
    return Errors().Count() == 0;
}

bool TAcctVardun::UpdateJobCard(TJobCard* job, const QString& key, QString& version)
{
    QString copy = key;
    return NewJobCard(job, copy, version);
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
        if (!server.Vardun_Locate(kVariations, QStringLiteral("(servcardid=%1) and (stageseq=%2) and (varno=%3)")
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
    if (server.Vardun_Locate(table, QStringLiteral("(servcardid=%1) and (stageseq=%2) and (varseq=%3) and (costcentre=%4)")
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

bool TAcctVardun::WriteQuotedPart(TJobCard* job, TMaterialLine* part, bool quote)
{
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kSevdetl);
    const QString jobID = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
    const qint64 number = IntegerOr(jobID, 0);
    const int stage = int(IntegerOr(part->StageID, 0));
    const int variation = int(IntegerOr(part->VariationID, 0));
    const int stageSeq = number > 0 && stage > 0 ? StageSeqOf(jobID, stage) : 0;
    const int variationSeq = number > 0 && stage > 0 && variation > 0 ? VariationSeqOf(jobID, stage, variation) : 0;
    const QString employee = job->Employee.EmployeeID;
    QString location =
        GetField(QStringLiteral("employ"), QStringLiteral("defloc"), QStringLiteral("employeeid"), employee).toString().trimmed();
    if (location.isEmpty())
        location = server.Vardun_vfpfunc(QStringLiteral("v_find(\"defploc\")")).toString().trimmed();

    server.Vardun_Append(kSevdetl);
    auto set = [&](const char* column, const QVariant& value) { server.Vardun_Replace(kSevdetl, QLatin1String(column), value); };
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
    if (!CommitLine(*this, kSevdetl, part->ID, message)) {
        Errors().Add(-1, QStringLiteral("Unable to save the quoted part [%1] : %2").arg(part->ID, message));
        return false;
    }
    return true;
}

// Documents are copied and linked by the assignments and documents routines, which are not in yet:
// a job card that carries documents reports each one as not written.
void TAcctVardun::AddLinkDocument(TLinkedDocument*, const QString&, const QString&)
{
    throw EVardunError(QStringLiteral("linked documents are not written into Vardun yet"));
}
