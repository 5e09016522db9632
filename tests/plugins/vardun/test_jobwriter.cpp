// The job-card writer: the job row through the job entry, its header through the field list, and its
// tasks, quoted parts, equipment, labour and parts.
#include "vardun_fixture.h"
#include "Conduit_JobCard.h"
#include "Conduit_Quotation.h"
#include "VardunProvider.h"
#include "VardunServer.h"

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
    const QStringList rows =
        w.Rows(QStringLiteral("select %1 from %2 where %3").arg(QLatin1String(columns), table, condition));
    return rows.size() == 1 ? rows.first() : QStringLiteral("(%1 rows)").arg(rows.size());
}

int Count(TVardunWorld& w, const QString& table, const QString& condition)
{
    return int(w.Rows(QStringLiteral("select * from %1 where %2").arg(table, condition)).size());
}

QString ScanOf(TVardunWorld& w, const QString& key)
{
    for (const QString& row : w.Scan(TJobCard::StaticClass()))
        if (row.section('|', 0, 0).trimmed() == key)
            return key + '|' + row.section('|', 1).trimmed();
    return QString();
}

// The next row numbered by the counter gets a number a row already has, so its commit is refused.
void ReuseNumber(TVardunWorld& w, const char* counter, qint64 number)
{
    vardun::TVardunProvider provider;
    provider.Open(w.DataDir);
    provider.Engine().Run("INSERT OR REPLACE INTO _vfp_counters(name, value) VALUES(?1, ?2)",
                          {QString::fromLatin1(counter), number});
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
        EXPECT_EQ(ScanOf(w, key), key + '|' + version);
        EXPECT_EQ(Row(w, "servcard", "servcardid=" + key,
                      "quote,type,jobname,statuscode,jobtype,customerid,billcust,siteid,company,contact,workphone,"
                      "sitesub,logemp,start1,employeeid,sctotal,datecomp"),
                  QStringLiteral("False|%1|New boiler|OPEN|SERV|C001|C001|C001|Acme Plumbing Pty Ltd|Robin Lee|02 7777|"
                                 "Portside|ADMIN|09:15|E001|300|")
                      .arg(c.type));
        // The customer's job note comes before the service request.
        EXPECT_EQ(Row(w, "servcard", "servcardid=" + key, "servreques"), "Sign in at the front desk.\n\nNo hot water.\r\n");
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
        EXPECT_EQ(ScanOf(w, "5"), "5|" + version);
    }

    // Without filtering every column is written, and the note gains a dated line.
    w.Plugin->JobCardFieldFiltering = false;
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(Incoming("C003").get(), "5", version));
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", columns), "OPEN||New boiler|\n12/12/2026 10:00 : Job was updated from PDA.|C003");
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", "type"), "S");   // an existing job keeps its type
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
    task("5.3.0", "Prep, read back");   // the key a task is read with
    task("6.1.0", "Another job's");
    task("", "No stage");
    TLabourLine* labour = job->Labour.Add();
    labour->ID = "LAB";
    labour->QtyBilled = 2;
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(job.get(), "5", version));
    EXPECT_EQ(job->JobCardID, "5");   // the job it was written to, whatever number it came with
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : JobCard 5 Stage 4 does not exist!\n-1 : Unable to Add Task!\n"
                                              "-1 : Job Task 6.1.0 is not valid\n-1 : Unable to Add Task!\n"
                                              "-1 : Job Task  is not valid\n-1 : Unable to Add Task!");
    EXPECT_EQ(w.Rows("select stage, descrip from stages where servcardid=5"), QStringList{"3|Prep, read back"});
    EXPECT_EQ(w.Rows("select stage, varno, descrip from variatio where servcardid=5"), QStringList{"3|2|Extra"});
    // Stage 3 is the folder's seventh stage, its variation the fourth.
    EXPECT_EQ(w.Rows("select stageseq, varseq, costcentre, estcost, price from stagecc where servcardid=5 "
                     "order by varseq, costcentre"),
              (QStringList{"7|0|LAB|30|50", "7|0|MAT|60|100", "7|4|LAB|30|50", "7|4|MAT|60|100"}));
    EXPECT_EQ(Count(w, "time", "servcardid=5"), 3 + 1);   // the demo's three, one per invoice, and the new one
    EXPECT_EQ(Row(w, "servcard", "servcardid=5", "type"), "S");
}

// Writing a job card read from Vardun back into it: equipment rows are updated by their sequence,
// while labour lines, parts and quoted parts are added as new rows on every write.
TEST(VardunJobWriter, AJobCardWrittenTwiceAddsItsLinesTwiceAndUpdatesItsEquipment)
{
    TVardunWorld w;
    w.Plugin->JobCardLoadTasks = w.Plugin->JobCardLoadEquipment = w.Plugin->JobCardLoadDetail = true;
    auto job = Loaded(w, "12");
    TMaterialLine* quoted = job->QuotedParts.Add();
    quoted->ID = "P300";
    quoted->Description = "Garden tap";
    quoted->QtyUsed = 2;
    quoted->Price = 22;
    quoted->StageID = "2";
    quoted->Reference = "Q-1";
    job->Equipment[0]->Model = "MV-300";
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "12", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(ScanOf(w, "12"), "12|" + version);
        // The job's three line pairs (one per invoice) are added again on each write.
        EXPECT_EQ(Count(w, "time", "servcardid=12"), 3 + 3 * pass);
        EXPECT_EQ(Count(w, "sevdetl", "servcardid=12 and quote#.t."), 3 + 3 * pass);
        EXPECT_EQ(Count(w, "sevdetl", "servcardid=12 and quote=.t."), pass);
        EXPECT_EQ(w.Rows("select seq, model from sevitems where servcardid=12"), QStringList{"4|MV-300"});
        EXPECT_EQ(Count(w, "stages", "servcardid=12"), 2);
        EXPECT_EQ(Count(w, "variatio", "servcardid=12"), 1);
        EXPECT_EQ(Count(w, "stagecc", "servcardid=12"), 6);   // the variation gains its two
    }
    // A quoted part is placed on its stage, at its employee's default location, on the job's site.
    const QString part = "2|6|VAN1|C002|2|22|Q-1";   // stage 2 of job 12 is the sixth stage
    EXPECT_EQ(w.Rows("select stage, stageseq, location, siteid, qty, price, refno from sevdetl where servcardid=12 "
                     "and quote=.t."),
              (QStringList{part, part}));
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
    ReuseNumber(w, "SEVDETL_SEQ", 1);
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(job.get(), "5", version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : Unable to save the quoted part [P300] : Uniqueness of index SEQ is violated\n"
              "-1 : Unable to Add Quoted Part!");
    EXPECT_EQ(Count(w, "sevdetl", "productid==\"P300\""), 0);
    EXPECT_EQ(Count(w, "time", "servcardid=5"), 3 + 1);
    EXPECT_TRUE(w.Lines().join('\n').contains("- Error updating P300 (Pass 2) : Uniqueness of index SEQ is violated"));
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
    EXPECT_EQ(Row(w, "servcard", "servcardid=" + key, "customerid,billcust,siteid,workphone"), "C002|C002|C003|02 7777");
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
    EXPECT_TRUE(ScanOf(w, "7").isEmpty());
    EXPECT_FALSE(ScanOf(w, "8").isEmpty());
}

} // namespace
