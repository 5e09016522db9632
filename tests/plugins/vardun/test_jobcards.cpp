// Job cards read from servcard with their cards and, as the options ask, their lines.
#include "Conduit_JobCard.h"
#include "Format.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Looks up the job by its servcardid and loads it into a source-side job marked caNew. A missing
// row adds a non-fatal failure and still returns the empty job, so the test goes on to report
// every mismatched field instead of crashing.
std::unique_ptr<TJobCard> Loaded(TVardunWorld& w, const QString& id)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TJobCard::StaticClass(), "servcardid=" + id);
    auto job = std::make_unique<TJobCard>(nullptr, caSource);
    job->SetAction(caNew);
    if (rows->Eof()) {
        ADD_FAILURE() << "no job " << id.toStdString();
        return job;
    }
    job->SetKeyData(id);
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), job.get()));
    return job;
}

// Counts the direct children of the item's XML root that carry the given tag; each comparison adds
// 1 or 0. XML() is reached through a const_cast because the item comes in by const reference.
int Children(const TConduitItem& item, const char* name)
{
    int n = 0;
    const TXmlElement& root = const_cast<TConduitItem&>(item).XML().Root();
    for (int i = 0; i < root.Count(); ++i)
        n += root.Item(i)->Name() == QLatin1String(name);
    return n;
}

// Switches on all three line options; without them no tasks, equipment or line tables are read
// (see LineOptionsOffReadNoLines).
void AllLines(TAcctVardun& p)
{
    p.JobCardLoadTasks = p.JobCardLoadEquipment = p.JobCardLoadDetail = true;
}

// The bool goes straight to TVardunWorld, so each test runs once per value; the instantiation
// below names the runs Provider (true) and Automation (false).
class VardunJobCardRoads : public ::testing::TestWithParam<bool> {};

// Job 12 is a contract job of C002 with two stages (one with a variation), labour, a part and
// equipment; here its equipment is tied to the maintenance item, which holds the quantity.
TEST_P(VardunJobCardRoads, AJobCardLoadsItsHeaderCardsAndLines)
{
    TVardunWorld w(GetParam());
    AllLines(*w.Plugin);
    // Ties job 12's sevitems row to maintenance item 1 and gives that item a quantity of 3, so
    // QtyUsed below can only be 3 if it is taken from maindetl rather than from sevitems' own 1.
    w.Exec("update sevitems set itemseq=1, qty=1 where servcardid=12");
    w.Exec("update maindetl set qty=3 where itemseq=1");
    // quote is .t., so this row must land in QuotedParts and not in Parts; its seq of 90 is
    // checked there.
    w.Exec("insert into sevdetl (seq, servcardid, quote, productid, descrip, qty, price) "
           "values (90, 12, .t., \"P300\", \"Garden tap\", 4, 22)");
    auto job = Loaded(w, "12");
    EXPECT_EQ(job->JobCardID, "12");
    EXPECT_EQ(job->JobName, "Installation job 12");
    EXPECT_EQ(job->JobType, "INST");
    EXPECT_EQ(job->ServiceCode, "STD");
    EXPECT_EQ(job->StatusCode, "OPEN");
    EXPECT_EQ(job->DepartmentCode, "CC2");
    EXPECT_EQ(job->FaultCode, "LEAK");
    EXPECT_EQ(job->RepairCode, "REPL");
    EXPECT_EQ(job->PriorityCode, "NORMAL");
    EXPECT_EQ(job->Reference, "REF12");
    EXPECT_EQ(job->CustomerReference, "PO-12");
    EXPECT_EQ(job->Employee.EmployeeID, "E002");
    // Job 12 is invoiced three times, each invoice with its own labour and part line.
    EXPECT_EQ(job->PartsTotal, 75);
    // The totals add up: 75 parts + 427.5 labour + 50.25 tax = 552.75 job total.
    EXPECT_EQ(job->LabourTotal, 427.5);
    EXPECT_EQ(job->TaxAmount, 50.25);
    EXPECT_EQ(job->JobTotal, 552.75);
    EXPECT_EQ(job->TaxRate, 10);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", job->JobDate), "2026-11-25 08:30");
    EXPECT_EQ(FormatDateTime("hh:nn", job->StartTime1), "08:30");
    EXPECT_EQ(job->StartTime2, 0); // no text
    EXPECT_EQ(job->CompletedDate, 0);
    EXPECT_EQ(job->ServiceRequested, QStringList{"Customer reports a leak under the sink."});
    EXPECT_EQ(job->WorkPerformed, (QStringList{"Inspected the system.", "Replaced the fitting."}));
    // billcust and siteid are the customer: one card in all three.
    for (const TCustomer* card : {&job->Customer, &job->Account, &job->Site}) {
        EXPECT_EQ(card->CardID, "C002");
        EXPECT_EQ(card->PrimaryContact.Email, "jo.smith@mail.example");
        EXPECT_EQ(card->Action(), caNew);
    }

    QStringList tasks;
    for (const auto& t : job->Tasks)
        tasks << t->JobCardID + ' ' + t->TaskID + ' ' + t->Description;
    // TaskID is job.stage.variation, with 0 for the stage itself: 12.2.1 is variation 1 of stage
    // 2.
    EXPECT_EQ(tasks, (QStringList{"12 12.1.0 Rough-in", "12 12.2.0 Fit-off", "12 12.2.1 Extra outlet"}));
    ASSERT_EQ(job->Equipment.Count(), 1);
    const TEquipmentLine* e = job->Equipment[0];
    EXPECT_EQ(e->ID, "P200");
    EXPECT_EQ(e->QtyUsed, 3); // the maintenance item's
    EXPECT_EQ(e->SerialNo, "MV12");
    EXPECT_EQ(e->Model, "MV-200");
    EXPECT_EQ(e->FaultCode, "LEAK");
    EXPECT_EQ(e->GetCounter(0), 5);
    // Three parts, one per invoice; the quoted row 90 is not among them.
    ASSERT_EQ(job->Parts.Count(), 3);
    EXPECT_EQ(job->Parts[0]->ID, "P100");
    EXPECT_EQ(job->Parts[0]->QtyUsed, 2);
    EXPECT_EQ(job->Parts[0]->QtyBilled, 2);
    EXPECT_EQ(job->Parts[0]->Price, 12.5);
    ASSERT_EQ(job->QuotedParts.Count(), 1);
    EXPECT_EQ(job->QuotedParts[0]->ID, "P300");
    EXPECT_EQ(job->QuotedParts[0]->Sequence, 90);
    ASSERT_EQ(job->Labour.Count(), 3);
    const TLabourLine* l = job->Labour[0];
    EXPECT_EQ(l->ID, "LAB");
    EXPECT_EQ(l->EmployeeID, "E002");
    EXPECT_EQ(l->QtyUsed, 1.5);
    EXPECT_EQ(l->QtyBilled, 1.5);
    EXPECT_EQ(l->Price, 95);
    // 1.5 hours at 95 is 142.5, and 10% of that is the 14.25 tax.
    EXPECT_EQ(l->TaxAmount, 14.25);

    // Each line's row also travels in the record's raw form.
    EXPECT_EQ(Children(*job, "TASK"), 3);
    EXPECT_EQ(Children(*job, "EQUIPMENT"), 1);
    EXPECT_EQ(Children(*job, "QUOTEDPART"), 1);
    EXPECT_EQ(Children(*job, "PART"), 3);
    EXPECT_EQ(Children(*job, "LABOUR"), 3);
    // The raw LABOUR element keeps columns the typed line does not show, such as tscomment.
    EXPECT_EQ(job->XML().Root().Find("LABOUR")->Find("tscomment")->Value(), "Labour on site");
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunJobCardRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

TEST(VardunJobCards, AccountAndSiteFromTheirOwnRowsOrTheJobRow)
{
    TVardunWorld w;
    // Job 2 gets its own billing customer and site, so Account and Site must be read from those
    // customer rows and not from the job's customer C002.
    w.Exec("update servcard set billcust=\"C001\", siteid=\"C003\" where servcardid=2");
    // Job 6 has no site ID, so its site card must be built from the job row's own columns. The
    // billing text's CR/LF splits into two street lines, and workphone becomes Phone1.
    w.Exec("update servcard set siteid=\"\", company=\"Elm St flats\", billing=\"7 Elm Street\r\nBlock B\", "
           "sitesub=\"Shelbyville\", sitepcode=\"2001\", sitestate=\"NSW\", contact=\"Jo Smith\", "
           "mobile=\"0400 9\", workphone=\"02 5555\", fax=\"02 6666\", email=\"flats@mail.example\" "
           "where servcardid=6");
    auto two = Loaded(w, "2");
    EXPECT_EQ(two->Customer.CardID, "C002");
    EXPECT_EQ(two->Account.CardID, "C001");
    EXPECT_EQ(two->Site.CardID, "C003");
    EXPECT_EQ(two->Site.OrgName, "O'Brien's Hardware");

    auto six = Loaded(w, "6");
    EXPECT_EQ(six->Account.CardID, "C002");
    const TCustomer& site = six->Site;
    // Built from the job row, this site card has no card ID.
    EXPECT_TRUE(site.CardID.isEmpty());
    EXPECT_EQ(site.OrgName, "Elm St flats");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.Street, (QStringList{"7 Elm Street", "Block B"}));
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.City, "Shelbyville");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.PostCode, "2001");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.State, "NSW");
    EXPECT_EQ(site.PrimaryContact.Name.GetFull(), "Jo Smith");
    EXPECT_EQ(site.PrimaryContact.Phone1, "02 5555");
    EXPECT_EQ(site.PrimaryContact.Mobile, "0400 9");
    EXPECT_EQ(site.PrimaryContact.Fax, "02 6666");
    EXPECT_EQ(site.PrimaryContact.Email, "flats@mail.example");
}

TEST(VardunJobCards, EmployeeColumnAndStartTimes)
{
    TVardunWorld w;
    // start1 "7:5" has no leading zeros and must still parse as 07:05; sales holds a second
    // employee to pick by column.
    w.Exec("update servcard set sales=\"E001\", start1=\"7:5\", start2=\"13:45\" where servcardid=2");
    struct Case {
        const char* field;
        const char* employee;
    };
    // The column name is matched after trimming and regardless of case (" SALES " picks E001). An
    // unknown column falls back to the employeeid value E002.
    for (const Case& c : {Case{"employeeid", "E002"}, Case{" SALES ", "E001"}, Case{"nosuch", "E002"}}) {
        SCOPED_TRACE(c.field);
        w.Plugin->JobCardEmployeeField = c.field;
        EXPECT_EQ(Loaded(w, "2")->Employee.EmployeeID, c.employee);
    }
    auto job = Loaded(w, "2");
    EXPECT_EQ(FormatDateTime("hh:nn", job->StartTime1), "07:05");
    EXPECT_EQ(FormatDateTime("hh:nn", job->StartTime2), "13:45");
    // Start text that is not a time leaves StartTime1 at 0.
    w.Exec("update servcard set start1=\"later\" where servcardid=2");
    EXPECT_EQ(Loaded(w, "2")->StartTime1, 0);
}

// Without the line options no line table is read; parts and labour the record holds stay, while
// tasks and equipment are emptied.
TEST(VardunJobCards, LineOptionsOffReadNoLines)
{
    TVardunWorld w;
    // AllLines is not called, so all line options keep the fixture's setting, under which no line
    // table is read.
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TJobCard::StaticClass(), "servcardid=12");
    TJobCard job(nullptr, caSource);
    // Pre-filled lines show what loading clears: parts and labour survive, tasks and equipment are
    // emptied.
    job.Parts.Add()->ID = "KEPT";
    job.Labour.Add()->ID = "KEPT";
    job.Tasks.Add()->TaskID = "GONE";
    job.Equipment.Add()->ID = "GONE";
    // Clears the log so Lines() below holds only what this load wrote.
    w.Debug.clear();
    ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), &job));
    EXPECT_EQ(job.Parts.Count(), 1);
    EXPECT_EQ(job.Labour.Count(), 1);
    EXPECT_EQ(job.Tasks.Count(), 0);
    EXPECT_EQ(job.Equipment.Count(), 0);
    // No logged query may name sevdetl, the time table or stages.
    for (const QString& line : w.Lines()) {
        EXPECT_FALSE(line.contains("sevdetl")) << line.toStdString();
        EXPECT_FALSE(line.contains("from time")) << line.toStdString();
        EXPECT_FALSE(line.contains("stages")) << line.toStdString();
    }
    EXPECT_EQ(job.Customer.CardID, "C002");
}

// A job that Vardun cannot read fails alone: its scan goes on with the others.
TEST(VardunJobCards, AJobWhoseCardsCannotBeReadIsLeftOut)
{
    TVardunWorld w;
    // A customer ID that holds every delimiter cannot be put into a condition.
    w.Exec("update servcard set customerid='C\"1' + \"']\" where servcardid=3");
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TJobCard::StaticClass(), "servcardid=3");
    TJobCard job(nullptr, caSource);
    EXPECT_FALSE(w.Plugin->LoadItem(rows.get(), &job));
    // The refusal is the last logged line.
    EXPECT_TRUE(w.Lines().last().contains("Value cannot be passed to Vardun")) << w.Lines().last().toStdString();
    // A later job still loads after the failed one.
    EXPECT_EQ(Loaded(w, "4")->Customer.CardID, "C002");
}

} // namespace
