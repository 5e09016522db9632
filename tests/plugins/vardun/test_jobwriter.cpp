// The job-card writer: the job row through the job entry, its header through the field list, and its
// tasks, quoted parts, equipment, labour and parts.
#include "Conduit_JobCard.h"
#include "Conduit_Quotation.h"
#include "VardunProvider.h"
#include "VardunServer.h"
#include "vardun_fixture.h"
#include <functional>

using namespace vardun_test;

namespace {

std::unique_ptr<TJobCard> Loaded(TVardunWorld& w, const QString& id)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TJobCard::StaticClass(), "servcardid=" + id);
    auto job = std::make_unique<TJobCard>(nullptr, caSource);
    job->SetAction(caUpdate);
    job->SetKeyData(id);
    if (rows->Eof())
        ADD_FAILURE() << "no job " << id.toStdString();
    else
        EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), job.get()));
    return job;
}

// A job card as the other side hands it over, for a customer that is its own account and site.
std::unique_ptr<TJobCard> Incoming(const QString& customer = "C001")
{
    auto job = std::make_unique<TJobCard>(nullptr, caTarget);
    for (TCustomer* card : {&job->Customer, &job->Account, &job->Site})
        card->CardID = customer;
    job->Site.OrgName = "Harbour site";
    job->Site.PrimaryContact.Name.SetFull("Robin Lee");
    job->Site.PrimaryContact.Phone1 = "02 7777";
    job->Site.PrimaryContact.DeliveryAddress.Street = {"1 Dock Road"};
    job->Site.PrimaryContact.DeliveryAddress.City = "Portside";
    job->JobName = "New boiler";
    job->StatusCode = "OPEN";
    job->JobType = "SERV";
    job->Employee.EmployeeID = "E001";
    job->StartTime1 = EncodeTime(9, 15, 0, 0);
    job->ServiceRequested = {"No hot water."};
    job->JobTotal = 300;
    return job;
}

QString Row(TVardunWorld& w, const QString& table, const QString& condition, const char* columns)
{
    const QStringList rows = w.Rows(
        QStringLiteral("select %1 from %2 where %3").arg(QLatin1String(columns), table, condition));
    return rows.size() == 1 ? rows.first() : QStringLiteral("(%1 rows)").arg(rows.size());
}

int Count(TVardunWorld& w, const QString& table, const QString& condition)
{
    return int(w.Rows(QStringLiteral("select * from %1 where %2").arg(table, condition)).size());
}

// A new job card (no key, or key 0) takes Vardun's next job number; one with a positive key that
// Vardun does not hold takes its own. Every column is written, the job type from its tasks.
TEST(VardunJobWriter, NewJobCardsTakeTheirNumberAndEveryColumn)
{
    struct Case {
        const char* key;
        const char* jobCardID;
        bool tasks;
        const char* number;
        const char* type;
    };
    const Case cases[] = {{"", "", false, "15", "S"}, {"0", "J-1", false, "15", "S"}, {"77", "77", true, "77", "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TVardunWorld w;
        ASSERT_TRUE(w.Plugin->JobCardFieldFiltering);
        auto job = Incoming();
        job->JobCardID = c.jobCardID;
        if (c.tasks) {
            TTaskLine* task = job->Tasks.Add();
            task->TaskID = "1";
            task->Description = "Rough-in";
        }
        QString key = c.key, version;
        ASSERT_TRUE(w.Plugin->NewItem(job.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, c.number);
        EXPECT_EQ(job->JobCardID, c.number);
        EXPECT_EQ(w.ScanOf(TJobCard::StaticClass(), key), key + '|' + version);
        EXPECT_EQ(Row(w, "servcard", "servcardid=" + key,
                      "quote,type,jobname,statuscode,jobtype,customerid,billcust,siteid,company,contact,workphone,"
                      "sitesub,logemp,start1,employeeid,sctotal,datecomp"),
                  QStringLiteral("False|%1|New boiler|OPEN|SERV|C001|C001|C001|Acme Plumbing Pty Ltd|Robin Lee|02 7777|"
                                 "Portside|ADMIN|09:15|E001|300|")
                      .arg(c.type));
        // The customer's job note comes before the service request.
        EXPECT_EQ(Row(w, "servcard", "servcardid=" + key, "servreques"),
                  "Sign in at the front desk.\n\nNo hot water.\r\n");
        EXPECT_EQ(Row(w, "servcard", "servcardid=" + key, "billing"), "Harbour site\n1 Dock Road\r\n");
    }
}

// With field filtering an existing job gets only the listed columns, not even the note; a completed
// date of 0 empties datecomp.
TEST(VardunJobWriter, FieldFilteringWritesOnlyTheListedColumnsOfAnExistingJob)
{
    TVardunWorld w;
    w.Plugin->JobCardFieldList = {"STATUSCODE=true", "DATECOMP=true"};
    const char* columns = "statuscode,datecomp,jobname,note,customerid";
    struct Case {
        TDateTime completed;
        const char* row;
    };
    const Case cases[] = {{EncodeDate(2026, 12, 11), "COMPLETE|2026-12-11|Service job 5||C003"},
                          {0, "COMPLETE||Service job 5||C003"}};
    for (const Case& c : cases) {
        auto job = Incoming("C001");
        job->StatusCode = "COMPLETE";
        job->CompletedDate = c.completed;
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "5", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(Row(w, "servcard", "servcardid=5", columns), c.row);
        EXPECT_EQ(w.ScanOf(TJobCard::StaticClass(), "5"), "5|" + version);
    }

    // Without filtering every column is written, and the note gains a dated line.
    w.Plugin->JobCardFieldFiltering = false;
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(Incoming("C003").get(), "5", version));
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", columns),
              "OPEN||New boiler|\n12/12/2026 10:00 : Job was updated from PDA.|C003");
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", "type"), "S"); // an existing job keeps its type
}

// Stages and variations of tasks, with their cost centres; a task that cannot be placed fails the
// write while the other lines are still written.
TEST(VardunJobWriter, TasksBecomeStagesAndVariations)
{
    TVardunWorld w;
    auto job = Incoming("C003");
    auto task = [&](const char* id, const char* description) {
        TTaskLine* t = job->Tasks.Add();
        t->TaskID = id;
        t->Description = description;
        t->PartsSell = 100;
        t->PartsCost = 60;
        t->LabourSell = 50;
        t->LabourCost = 30;
    };
    task("3", "Prep");
    task("3.2", "Extra");
    task("4.1", "Orphan");
    task("5.3.0", "Prep, read back"); // the key a task is read with
    task("6.1.0", "Another job's");
    task("", "No stage");
    TLabourLine* labour = job->Labour.Add();
    labour->ID = "LAB";
    labour->QtyBilled = 2;
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(job.get(), "5", version));
    EXPECT_EQ(job->JobCardID, "5"); // the job it was written to, whatever number it came with
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : JobCard 5 Stage 4 does not exist!\n-1 : Unable to Add Task!\n"
              "-1 : Job Task 6.1.0 is not valid\n-1 : Unable to Add Task!\n"
              "-1 : Job Task  is not valid\n-1 : Unable to Add Task!");
    EXPECT_EQ(w.Rows("select stage, descrip from stages where servcardid=5"), QStringList{"3|Prep, read back"});
    EXPECT_EQ(w.Rows("select stage, varno, descrip from variatio where servcardid=5"), QStringList{"3|2|Extra"});
    // Stage 3 is the folder's seventh stage, its variation the fourth.
    EXPECT_EQ(w.Rows("select stageseq, varseq, costcentre, estcost, price from stagecc where servcardid=5 "
                     "order by varseq, costcentre"),
              (QStringList{"7|0|LAB|30|50", "7|0|MAT|60|100", "7|4|LAB|30|50", "7|4|MAT|60|100"}));
    EXPECT_EQ(Count(w, "time", "servcardid=5"), 3 + 1); // the demo's three, one per invoice, and the new one
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", "type"), "S");
}

// The lines of job 12 as Vardun holds them, with their versions: the demo gives it a labour and a
// part line for each of its three invoices (rows 38 to 40) and one piece of equipment.
QStringList JobLines(TVardunWorld& w)
{
    QStringList rows;
    for (const QString& row : w.Rows("select seq, stage, date, start, finish, bill, tscomment, refno, rev from time "
                                     "where servcardid=12 order by seq"))
        rows << "time " + row;
    for (const QString& row : w.Rows("select seq, quote, stage, productid, qty, location, refno, rev from sevdetl "
                                     "where servcardid=12 order by seq"))
        rows << "sevdetl " + row;
    for (const QString& row : w.Rows("select seq, serialnum, model, counter1, datecomp, rev from sevitems "
                                     "where servcardid=12 order by seq"))
        rows << "sevitems " + row;
    return rows;
}

// A job card sent back whole writes each line over the row Vardun holds for it, found by its
// sequence or, for a line of another system without one, by what it is; only a line Vardun does not
// hold adds a row. A row keeps what the job card does not carry (stage, times, comment, location,
// reference, completion date), and a second write of the same card changes nothing.
TEST(VardunJobWriter, LinesVardunHoldsAreWrittenOverTheirRows)
{
    const QString labour = "time 38|1|2026-11-25|09:00|10:30|%1|Labour on site|R-L|%2";
    const QString part = "sevdetl 38|False|1|P100|%1|VAN1|R-P|%2";
    const QString equipment = "sevitems 4|MV12|%1|5|2026-12-01|%2";
    // The job's lines of its other two invoices, which every case leaves as they are.
    const QStringList otherLabour = {"time 39|1|2026-11-25|09:00|10:30|1.5|Labour on site||1",
                                     "time 40|1|2026-11-25|09:00|10:30|1.5|Labour on site||1"};
    const QStringList otherParts = {"sevdetl 39|False|1|P100|2|MAIN||1", "sevdetl 40|False|1|P100|2|MAIN||1"};
    auto rows = [&](const QString& labourRow, const QString& partRow, const QString& equipmentRow,
                    const QString& newPart = {}) {
        QStringList all = QStringList{labourRow} + otherLabour + QStringList{partRow} + otherParts;
        if (!newPart.isEmpty())
            all << newPart;
        return all << equipmentRow;
    };
    struct Case {
        const char* name;
        std::function<void(TJobCard&)> change;
        QStringList rows;
    };
    const Case cases[] = {
        {"unchanged", [](TJobCard&) {}, rows(labour.arg("1.5", "2"), part.arg("2", "2"), equipment.arg("MV-200", "2"))},
        {"labour billed anew", [](TJobCard& job) { job.Labour[0]->QtyBilled = 2; },
         rows(labour.arg("2", "3"), part.arg("2", "2"), equipment.arg("MV-200", "2"))},
        {"a new part",
         [](TJobCard& job) {
             TMaterialLine* p = job.Parts.Add();
             p->ID = "P300";
             p->QtyUsed = 1;
             p->Date = EncodeDate(2026, 12, 12);
         },
         rows(labour.arg("1.5", "2"), part.arg("2", "2"), equipment.arg("MV-200", "2"),
              "sevdetl 41|False|0|P300|1|MAIN||1")},
        {"a new quoted part",
         [](TJobCard& job) {
             TMaterialLine* q = job.QuotedParts.Add();
             q->ID = "P300";
             q->QtyUsed = 2;
             q->StageID = "2";
             q->Reference = "Q-1";
         },
         rows(labour.arg("1.5", "2"), part.arg("2", "2"), equipment.arg("MV-200", "2"),
              "sevdetl 41|True|2|P300|2|VAN1|Q-1|1")},
        {"lines of another system, without sequences",
         [](TJobCard& job) {
             job.Labour[0]->Sequence = job.Parts[0]->Sequence = job.Equipment[0]->Sequence = 0;
             job.Parts[0]->QtyUsed = job.Parts[0]->QtyBilled = 3;
         },
         rows(labour.arg("1.5", "2"), part.arg("3", "3"), equipment.arg("MV-200", "2"))},
        {"labour of another system with its times and comment",
         [](TJobCard& job) {
             job.Labour[0]->StartTime = EncodeDate(2026, 11, 25) + EncodeTime(8, 0, 0, 0);
             job.Labour[0]->FinishTime = EncodeTime(9, 30, 0, 0);
             job.Labour[0]->Description = "Started early";
         },
         rows("time 38|1|2026-11-25|08:00|09:30|1.5|Started early|R-L|3", part.arg("2", "2"),
              equipment.arg("MV-200", "2"))},
        {"equipment carrying another job's sequence",
         [](TJobCard& job) {
             job.Equipment[0]->Sequence = 1;
             job.Equipment[0]->Model = "MV-300";
         },
         rows(labour.arg("1.5", "2"), part.arg("2", "2"), equipment.arg("MV-300", "3"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w;
        w.Plugin->JobCardLoadTasks = w.Plugin->JobCardLoadEquipment = w.Plugin->JobCardLoadDetail = true;
        w.Exec("update time set refno=\"R-L\" where seq=38");
        w.Exec("update sevdetl set location=\"VAN1\", refno=\"R-P\" where seq=38");
        w.Exec("update sevitems set datecomp={^2026/12/01} where seq=4");
        const QStringList otherJobs = w.Rows("select seq, servcardid, model, rev from sevitems where servcardid#12");
        auto job = Loaded(w, "12");
        c.change(*job);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            QString version;
            ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "12", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
            EXPECT_EQ(JobLines(w), c.rows);
            EXPECT_EQ(Count(w, "stages", "servcardid=12"), 2);
            EXPECT_EQ(Count(w, "variatio", "servcardid=12"), 1);
            EXPECT_EQ(Count(w, "stagecc", "servcardid=12"), 6); // the variation gains its two
        }
        EXPECT_EQ(w.Rows("select seq, servcardid, model, rev from sevitems where servcardid#12"), otherJobs);
    }
}

// Two equal lines of another system are two rows; a line Vardun holds that the record does not carry
// stays.
TEST(VardunJobWriter, EqualLinesWithoutSequencesAreEachTheirOwnRow)
{
    TVardunWorld w;
    w.Plugin->JobCardLoadDetail = true;
    auto job = Loaded(w, "12");
    for (int i = 0; i < 2; ++i) {
        TMaterialLine* p = job->Parts.Add();
        p->ID = "P300";
        p->QtyUsed = 1;
    }
    job->Labour.Clear();
    for (int pass = 1; pass <= 2; ++pass) {
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "12", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.Rows("select productid, qty from sevdetl where servcardid=12 order by seq"),
                  (QStringList{"P100|2", "P100|2", "P100|2", "P300|1", "P300|1"}));
        EXPECT_EQ(Count(w, "time", "servcardid=12"), 3);
    }
}

// A quoted part Vardun refuses twice is not written and fails the write; the other lines go on.
TEST(VardunJobWriter, ARefusedQuotedPartFailsTheWrite)
{
    TVardunWorld w;
    auto job = Incoming("C003");
    TMaterialLine* quoted = job->QuotedParts.Add();
    quoted->ID = "P300";
    quoted->QtyUsed = 1;
    TLabourLine* labour = job->Labour.Add();
    labour->ID = "LAB";
    w.ReuseNumber("SEVDETL_SEQ", 1);
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(job.get(), "5", version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : Unable to save the quoted part [P300] : Uniqueness of index SEQ is violated\n"
              "-1 : Unable to Add Quoted Part!");
    EXPECT_EQ(Count(w, "sevdetl", "productid==\"P300\""), 0);
    EXPECT_EQ(Count(w, "time", "servcardid=5"), 3 + 1);
    EXPECT_TRUE(w.Lines().join('\n').contains("- Error updating P300 (Pass 2) : Uniqueness of index SEQ is violated"));
}

// Row counts of every table a job card's write reaches.
QStringList Totals(TVardunWorld& w)
{
    QStringList totals;
    for (const char* table : {"servcard", "stages", "variatio", "stagecc", "sevitems", "maindetl", "schitems",
                              "itemctr", "multisched", "time", "sevdetl", "linkdoc"})
        totals << QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(Count(w, table, "1=1"));
    return totals;
}

// A new job card whose line fails once the job is saved is taken back whole: the job row and every
// row written for it go, so the pair fails with the line's error and a retry makes one job, not two.
// Rows the job's number had before (left by a deleted job) stay.
TEST(VardunJobWriter, ANewJobCardWhoseLineFailsIsTakenBackWhole)
{
    struct Case {
        const char* key;
        const char* counter; // numbers a row already has: that line's commit is refused
        const char* errors;
        const char* retryNumber;
    };
    const Case cases[] = {
        {"", "SEVDETL_SEQ",
         "-1 : Unable to save the material line [P300] : Uniqueness of index SEQ is violated\n"
         "-1 : Unable to Add Material!",
         "16"},
        {"77", "TIME_SEQ", "-1 : Uniqueness of index SEQ is violated", "77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        TVardunWorld w;
        // Left by a deleted job 77: a labour line and two maintenance schedules, which give a new
        // equipment line a maintenance item.
        w.Exec("insert into time (seq, servcardid, type, date) values (900, 77, \"LAB\", {^2026/10/01})");
        w.Exec("insert into multisched (servcardid, schedseq) values (77, 1)");
        w.Exec("insert into multisched (servcardid, schedseq) values (77, 1)");
        const QStringList before = Totals(w);
        auto job = Incoming("C003");
        job->JobCardID = c.key;
        for (const char* id : {"1", "1.1"}) {
            TTaskLine* task = job->Tasks.Add();
            task->TaskID = id;
        }
        TEquipmentLine* equipment = job->Equipment.Add();
        equipment->ID = "P200";
        equipment->SerialNo = "MV-NEW";
        equipment->SetCounter(0, 3);
        TLabourLine* labour = job->Labour.Add();
        labour->ID = "LAB";
        labour->QtyBilled = 1;
        TMaterialLine* part = job->Parts.Add();
        part->ID = "P300";
        part->QtyUsed = 1;

        w.ReuseNumber(c.counter, 1);
        QString key = c.key, version;
        EXPECT_FALSE(w.Plugin->NewItem(job.get(), key, version));
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), c.errors);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(version, "");
        EXPECT_EQ(job->JobCardID, c.key);
        EXPECT_EQ(Totals(w), before);

        w.ReuseNumber(c.counter, 0); // numbered from the rows again
        ASSERT_TRUE(w.Plugin->NewItem(job.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, c.retryNumber);
        EXPECT_EQ(Count(w, "servcard", "1=1"), 15);
        const QString ofJob = "servcardid=" + key;
        EXPECT_EQ(Count(w, "stagecc", ofJob), 4);
        EXPECT_EQ(Count(w, "sevitems", ofJob), 1);
        EXPECT_EQ(Count(w, "sevdetl", ofJob), 1);
        EXPECT_EQ(Count(w, "time", ofJob + " and seq#900"), 1);
    }
}

// An existing job whose part fails keeps the lines written before it; the retry writes the part and
// finds those lines already there.
TEST(VardunJobWriter, ARetriedUpdateAddsEachLineOnce)
{
    TVardunWorld w;
    auto job = Incoming("C003");
    TLabourLine* labour = job->Labour.Add();
    labour->ID = "LAB";
    labour->EmployeeID = "E001";
    labour->QtyBilled = 1;
    TMaterialLine* part = job->Parts.Add();
    part->ID = "P300";
    part->QtyUsed = 1;
    w.ReuseNumber("SEVDETL_SEQ", 1);
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(job.get(), "5", version));
    w.ReuseNumber("SEVDETL_SEQ", 0);
    ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "5", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select type, employeeid from time where servcardid=5 order by seq"),
              (QStringList{"LAB|E001", "LAB|E001", "LAB|E001", "LAB|E001"})); // the job's own three and the new one
    EXPECT_EQ(w.Rows("select productid from sevdetl where servcardid=5 order by seq"),
              (QStringList{"P100", "P100", "P100", "P300"}));
}

TEST(VardunJobWriter, AnUnknownCustomerWritesNothing)
{
    TVardunWorld w;
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(Incoming("C404").get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Cannot Locate Customer [C404]");
    EXPECT_EQ(w.Rows("select servcardid from servcard").size(), 14);
}

// With cards known by another key column, the job holds Vardun's own customer IDs.
TEST(VardunJobWriter, CardsAreTranslatedToVardunsCustomerIDs)
{
    TVardunWorld w;
    w.Exec("update customer set account=\"ACC-\" + customerid");
    w.Plugin->ClientKeyField = "account";
    auto job = Incoming("ACC-C002");
    job->Site.CardID = "ACC-C003";
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(job.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(Row(w, "servcard", "servcardid=" + key, "customerid,billcust,siteid,workphone"),
              "C002|C002|C003|02 7777");
    // Read back, the site keeps its phone.
    w.Exec("update servcard set siteid=\"\" where servcardid=" + key);
    EXPECT_EQ(Loaded(w, key)->Site.PrimaryContact.Phone1, "02 7777");
}

// Another writer that holds tables open, with a row not yet saved, finds them as it left them.
TEST(VardunJobWriter, AWriterCalledFromAnotherLeavesItsTablesAsTheyWere)
{
    TVardunWorld w;
    vardun::TVardunServer& server = w.Plugin->Server();
    w.Plugin->OpenTable("invoices");
    w.Plugin->OpenTable("servcard");
    server.Vardun_Append("invoices");
    server.Vardun_Replace("invoices", "invnumber", 999);
    auto job = Incoming();
    TLabourLine* labour = job->Labour.Add();
    labour->ID = "LAB";
    QString key = "88", version;
    job->JobCardID = "88";
    ASSERT_TRUE(w.Plugin->NewJobCard(job.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_TRUE(server.IsOpen("invoices"));
    EXPECT_TRUE(server.IsOpen("servcard"));
    EXPECT_EQ(server.Vardun_Read("invoices", "invnumber").toLongLong(), 999);

    // A job that cannot be saved leaves nothing buffered for the caller's next commit of servcard.
    auto unsaved = Incoming();
    unsaved->JobCardID = "not a number";
    key = "89";
    EXPECT_FALSE(w.Plugin->NewJobCard(unsaved.get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Invalid job number: 0");
    EXPECT_EQ(key, "89");

    // Nor does a new job whose line fails once it is saved: it is taken back.
    auto failing = Incoming();
    TMaterialLine* part = failing->Parts.Add();
    part->ID = "P300";
    part->QtyUsed = 1;
    w.ReuseNumber("SEVDETL_SEQ", 1);
    key.clear();
    EXPECT_FALSE(w.Plugin->NewJobCard(failing.get(), key, version));
    EXPECT_TRUE(server.IsOpen("invoices"));
    EXPECT_TRUE(server.IsOpen("servcard"));
    EXPECT_EQ(server.Vardun_Read("invoices", "invnumber").toLongLong(), 999);

    ASSERT_TRUE(server.Vardun_TableUpdate("servcard"));
    ASSERT_TRUE(server.Vardun_TableUpdate("invoices"));
    EXPECT_EQ(Count(w, "invoices", "invnumber=999"), 1);
    EXPECT_EQ(w.Rows("select servcardid from servcard").size(), 15);
    server.Vardun_Close("invoices");
    server.Vardun_Close("servcard");
    EXPECT_FALSE(server.IsOpen("invoices"));
    EXPECT_EQ(Count(w, "time", "servcardid=88"), 1);
}

TEST(VardunJobWriter, DeletingAJobCardNeverTouchesAQuotation)
{
    TVardunWorld w;
    TJobCard job(nullptr, caTarget);
    for (const char* key : {"13", "", "x", "5"})
        EXPECT_TRUE(w.Plugin->DeleteItem(&job, key)) << key;
    EXPECT_EQ(w.Rows("select servcardid from servcard where servcardid in (5, 13)"), QStringList{"13"});
    EXPECT_EQ(w.Rows("select servcardid from servcard").size(), 13);
}

// A completed job card posted with ClearCompletedJobCards on is stamped in Vardun, keeps no link and
// leaves the scan.
TEST(VardunJobWriter, APostedCompletedJobCardIsStamped)
{
    TVardunWorld w;
    w.Plugin->ClearCompletedJobCards = true;
    w.Exec("update servcard set datecomp={^2026/12/10} where servcardid=7");
    w.Plugin->StoreLink(TJobCard::StaticClass(), "7", "J7", "1");
    auto job = Loaded(w, "7");
    TJobCard other(nullptr, caTarget);
    other.SetKeyData("J7");
    w.Plugin->ItemPosted(job.get(), &other);
    EXPECT_EQ(Row(w, "servcard", "servcardid=7", "posted"), "2026-12-12");
    QString foreign;
    EXPECT_FALSE(w.Plugin->LookupLink(TJobCard::StaticClass(), "7", foreign, 0));
    EXPECT_TRUE(w.ScanOf(TJobCard::StaticClass(), "7").isEmpty());
    EXPECT_FALSE(w.ScanOf(TJobCard::StaticClass(), "8").isEmpty());
}

} // namespace
