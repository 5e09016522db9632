// Job cards written into the demo company file as MYOB jobs with an invoice of their lines, or as
// sales; MYOB's jobs read as job cards.
#include "Conduit_JobCard.h"
#include "DateTime.h"
#include "Format.h"
#include "MyobFixture.h"
#include "TestPlugins.h"
#include <functional>

using namespace myobfixture;

namespace {

// A TDateTime on 2 April 2024, the job card's date, at the given hour and minute. A line from
// At(9, 0) to At(11, 30) is expected to bill 2.50 hours.
TDateTime At(int hour, int minute)
{
    return EncodeDate(2024, 4, 2) + EncodeTime(hour, minute, 0, 0);
}

// Adds a material line to Parts, or to QuotedParts when quoted, with equal used and billed
// quantities, GST at rate 10 and the given total and tax.
void AddPart(TJobCard& job, const QString& id, double qty, double total, double tax, bool quoted = false)
{
    TMaterialLine* line = (quoted ? job.QuotedParts : job.Parts).Add();
    line->ID = id;
    line->Description = QStringLiteral("Part ") + id;
    line->QtyUsed = qty;
    line->QtyBilled = qty;
    line->Total = total;
    line->TaxAmount = tax;
    line->TaxCode = QStringLiteral("GST");
    line->TaxRate = 10;
}

// Adds a labour line of one used and billed unit with GST at rate 10. Zero times leave the hours
// to the quantity, as the labour-hours test shows.
void AddLabour(TJobCard& job, const QString& id, TDateTime start, TDateTime finish, double total, double tax)
{
    TLabourLine* line = job.Labour.Add();
    line->ID = id;
    line->Description = QStringLiteral("Labour");
    line->StartTime = start;
    line->FinishTime = finish;
    line->QtyUsed = 1;
    line->QtyBilled = 1;
    line->Total = total;
    line->TaxAmount = tax;
    line->TaxCode = QStringLiteral("GST");
    line->TaxRate = 10;
}

} // namespace

// Job tests run on a freshly made company file in which J00099 is deleted. The highest J numbers
// left are then J00007 and J00012.
class MyobJobs : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        MakeCompany();
        // Numbering is shown on J00007 and J00012 alone.
        OnFile(QStringLiteral("delete from jobs where jobnumber='J00099'"));
        Reconnect();
    }

    // Each call makes a new plugin, so settings never carry over between cases. It maps the
    // default category's material and rounding sales to 4-1000 and labour sales to 4-2000, and
    // runs options before Connect. It then clears debug, so connection lines do not reach the
    // checks.
    void Reconnect(const std::function<void(TAcctMYOB&)>& options = {})
    {
        NewPlugin();
        TConduitCategory* accounts = plugin->Categories.FindOrAdd(QString());
        accounts->SetValue(QStringLiteral("Sales - Material"), QStringLiteral("4-1000"));
        accounts->SetValue(QStringLiteral("Sales - Labour"), QStringLiteral("4-2000"));
        accounts->SetValue(QStringLiteral("Sales - Rounding"), QStringLiteral("4-1000"));
        if (options)
            options(*plugin);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        debug.clear();
    }

    // A job card of Acme Plumbing (C001) for 2 April 2024, run by Sam Brown, without lines.
    static std::unique_ptr<TJobCard> Job(const QString& number = QString())
    {
        auto job = std::make_unique<TJobCard>(nullptr, caSource);
        job->SetAction(caNew);
        // An empty number by default, so that the plugin numbers the job from its prefix.
        job->JobCardID = number;
        job->JobName = QStringLiteral("Kitchen tap");
        job->Date = EncodeDate(2024, 4, 2);
        // JobDate becomes the job's startdate (2024-04-01), while Date, a day later, is the card's
        // own date.
        job->JobDate = EncodeDate(2024, 4, 1);
        job->OrderNumber = QStringLiteral("PO-77");
        job->Customer.CardID = QStringLiteral("C001");
        job->Customer.OrgName = QStringLiteral("Acme Plumbing Pty Ltd");
        job->Customer.PrimaryContact.Name.SetFull(QStringLiteral("Pat Manager"));
        job->Employee.EmployeeID = QStringLiteral("E001");
        job->Employee.Name.SetFull(QStringLiteral("Sam Brown"));
        return job;
    }

    // Posting is always NewItem; the update path is tested on its own in the rescan test.
    bool Post(TJobCard& job, QString& key, QString& version) { return plugin->NewItem(&job, key, version); }

    // Counts a table's rows by selecting all of them.
    int Count(const QString& table) { return Rows(QStringLiteral("select * from ") + table).size(); }
};

// The number is the next after the highest of the prefix, with five digits: after J00012 comes
// J00013, with no J jobs left it is J00001, and the unused prefix "WO" gives WO00001.
TEST_F(MyobJobs, AJobCardWithoutANumberTakesTheNextOfItsPrefix)
{
    struct Case {
        const char* what;
        const char* deleteJobs; // before the post, on the file
        const char* prefix;
        const char* number;
    };
    const Case cases[] = {
        {"after J00007 and J00012", "", "J", "J00013"},
        {"the first of its prefix", "delete from jobs where jobnumber like 'J%'", "J", "J00001"},
        {"another prefix", "", "WO", "WO00001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The delete runs on the file while the plugin is disconnected; every case then reconnects
        // with its own prefix.
        if (*c.deleteJobs) {
            plugin->Disconnect();
            OnFile(QString::fromLatin1(c.deleteJobs));
        }
        Reconnect([&](TAcctMYOB& p) { p.JobPrefix = QString::fromLatin1(c.prefix); });
        auto job = Job();
        QString key, version = QStringLiteral("old");
        ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, QString::fromLatin1(c.number));
        // The new number comes back only through key; the job card's own JobCardID stays empty.
        EXPECT_TRUE(job->JobCardID.isEmpty());
        EXPECT_NE(version, QStringLiteral("old"));
        // The row has no finish date and is neither header nor inactive. Its manager is the
        // employee's full name, its contact the customer's primary contact, and its customer ID
        // the one for C001.
        EXPECT_EQ(Row(QStringLiteral("select jobname, startdate, finishdate, isheader, isinactive, manager, contact, "
                                     "customerid from jobs where jobnumber='%1'")
                          .arg(key)),
                  QStringLiteral("Kitchen tap|2024-04-01||N|N|Sam Brown|Pat Manager|1"));
    }
}

// Item invoices (type 1) check the stock of parts and quoted parts and stop at the first failure.
// Time billing (type 2) names every missing activity. LabourSource 0 makes labour lines items that
// are checked as stock. Service invoices (type 0) check nothing. P200 has 2.00 on hand, so billing
// 3 fails. A failed check must leave jobs and sales as they were and send no import_jobs row.
TEST_F(MyobJobs, StockAndActivityChecksStopAJobBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        int invoiceType;
        int labourSource;
        std::function<void(TJobCard&)> lines;
        QString errors; // empty: the job is posted
    };
    const Case cases[] = {
        {"2 on hand, 3 billed", 1, 1, [](TJobCard& j) { AddPart(j, "P200", 3, 135, 13.5); },
         "-1 : Not enough stock (2.00) for [3.00 x P200]"},
        {"quoted parts are checked too", 1, 1, [](TJobCard& j) { AddPart(j, "P200", 3, 135, 13.5, true); },
         "-1 : Not enough stock (2.00) for [3.00 x P200]"},
        {"an item MYOB does not know", 1, 1, [](TJobCard& j) { AddPart(j, "P999", 1, 5, 0.5); },
         "-1 : Item [P999] does not exist"},
        {"the first failure ends the stock checks", 1, 1,
         [](TJobCard& j) {
             AddPart(j, "P999", 1, 5, 0.5);
             AddPart(j, "P200", 3, 135, 13.5);
         },
         "-1 : Item [P999] does not exist"},
        {"every missing activity is named", 2, 1,
         [](TJobCard& j) {
             AddLabour(j, "NOLAB", At(9, 0), At(10, 0), 95, 9.5);
             AddLabour(j, "LAB", At(10, 0), At(11, 0), 95, 9.5);
             AddLabour(j, "NOPE", At(11, 0), At(12, 0), 95, 9.5);
         },
         "-1 : Labour Code [NOLAB] does not exist!\n-1 : Labour Code [NOPE] does not exist!"},
        {"labour items are stock", 1, 0,
         [](TJobCard& j) {
             AddLabour(j, "P200", At(9, 0), At(10, 0), 95, 9.5);
             j.Labour[0]->QtyBilled = 3;
         },
         "-1 : Not enough stock (2.00) for [3.00 x P200]"},
        {"service invoices check nothing", 0, 1, [](TJobCard& j) { AddPart(j, "P200", 3, 135, 13.5); }, ""},
        {"an item that is not stock", 1, 1, [](TJobCard& j) { AddPart(j, "S100", 50, 4000, 400); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reconnect([&](TAcctMYOB& p) {
            p.InvoiceType = c.invoiceType;
            p.LabourSource = c.labourSource;
            // S100, a non-stock item, is set as the invoice description item for every case.
            p.InvoiceDescriptionID = QStringLiteral("S100");
        });
        // Counting before the post lets the checks expect one more job and one more sale on
        // success and none on failure.
        const int jobs = Count(QStringLiteral("jobs")), sales = Count(QStringLiteral("sales"));
        auto job = Job();
        c.lines(*job);
        QString key, version;
        const bool ok = Post(*job, key, version);
        EXPECT_EQ(ok, c.errors.isEmpty());
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(Count(QStringLiteral("jobs")), jobs + (ok ? 1 : 0));
        EXPECT_EQ(Count(QStringLiteral("sales")), sales + (ok ? 1 : 0));
        EXPECT_TRUE(Inserts(QStringLiteral("import_jobs")).isEmpty() || ok);
    }
}

// A job with one part and one labour line gets the number J00013, and both invoice lines are sent
// as service sale rows on that job.
TEST_F(MyobJobs, AJobWithLinesIsInvoicedOnTheJobToTheCent)
{
    auto job = Job();
    AddPart(*job, "P100", 2, 25, 2.5);
    // 9:00 to 11:30 is 2.5 hours, so the labour description expected below is "2.50 x Labour",
    // posted to 4-2000 (sent as 42000).
    AddLabour(*job, "LAB", At(9, 0), At(11, 30), 237.5, 23.75);
    const int sales = Count(QStringLiteral("sales"));
    QString key, version;
    ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, QStringLiteral("J00013"));

    const QStringList rows = Inserts(QStringLiteral("import_service_sales"));
    ASSERT_EQ(rows.size(), 2);
    const auto part = InsertedRow(rows[0]), labour = InsertedRow(rows[1]);
    EXPECT_EQ(part.value("job"), QStringLiteral("J00013"));
    EXPECT_EQ(labour.value("job"), QStringLiteral("J00013"));
    EXPECT_EQ(labour.value("description"), QStringLiteral("2.50 x Labour"));
    EXPECT_EQ(labour.value("accountnumber"), QStringLiteral("42000"));
    EXPECT_EQ(part.value("balanceduedays"), QStringLiteral("0"));
    EXPECT_EQ(part.value("customersnumber"), QString());

    // The invoice holds the lines' own total: no rounding line takes it back to 0.
    ASSERT_EQ(Count(QStringLiteral("sales")), sales + 1);
    const QString sale = Row(QStringLiteral("select max(saleid) from sales"));
    // The lines add up to 25 + 237.5 = 262.5 with tax 2.5 + 23.75 = 26.25.
    EXPECT_EQ(Row(QStringLiteral("select totallines, totaltax from sales where saleid=") + sale),
              QStringLiteral("262.5|26.25"));
    const QString jobID = Row(QStringLiteral("select jobid from jobs where jobnumber='J00013'"));
    // Both stored sale lines carry the new job's jobid.
    EXPECT_EQ(Rows(QStringLiteral("select jobid from servicesalelines where saleid=") + sale),
              (QStringList{jobID, jobID}));
    EXPECT_EQ(Lines(QStringLiteral("- Job J00013 invoiced as [")).size(), 1);
    // The link is the job's own version, as a scan reads it.
    const auto rowsOfJob = plugin->getDataSet(TJobCard::StaticClass(), QStringLiteral("jobnumber='J00013'"));
    // The version returned by the post must equal what getVersion gives when the job row is read
    // back, so the link matches a later scan.
    EXPECT_EQ(version, plugin->getVersion(TJobCard::StaticClass(), rowsOfJob.get()));
}

// Invoice type 2 with LabourSource 1 sends labour lines as time billing rows, with LAB as the
// description activity.
TEST_F(MyobJobs, LabourHoursComeFromItsStartAndFinishTimes)
{
    Reconnect([](TAcctMYOB& p) {
        p.InvoiceType = 2;
        p.LabourSource = 1;
        p.InvoiceDescriptionID = QStringLiteral("LAB");
    });
    auto job = Job();
    AddLabour(*job, "LAB", At(9, 0), At(11, 30), 237.5, 23.75);
    // Without times the line keeps its own hours.
    AddLabour(*job, "TRAVEL", 0, 0, 60, 6);
    QString key, version;
    ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
    const QStringList rows = Inserts(QStringLiteral("import_timebilling_sales"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(InsertedRow(rows[0]).value("hoursunits"), QStringLiteral("2.50"));
    // The TRAVEL line has zero times, so its billed quantity of 1 gives "1.00" hours.
    EXPECT_EQ(InsertedRow(rows[1]).value("hoursunits"), QStringLiteral("1.00"));
}

// A post whose invoice fails must return false with the error, leave key unchanged and keep no job
// or sale. The unknown customer C999 gives -800, and account 9-9999 is refused with 10009 at
// commit.
TEST_F(MyobJobs, AJobWhoseInvoiceFailsIsNotKept)
{
    struct Case {
        const char* what;
        std::function<void(TJobCard&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"a customer MYOB does not have", [](TJobCard& j) { j.Customer.CardID = "C999"; },
         "-800 : Customer Does not Exist"},
        {"a line MYOB rejects at commit", [](TJobCard& j) { j.Parts[0]->AccountCode = "9-9999"; }, "10009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int jobs = Count(QStringLiteral("jobs")), sales = Count(QStringLiteral("sales"));
        auto job = Job();
        AddPart(*job, "P100", 2, 25, 2.5);
        // The change runs after AddPart because the second case edits Parts[0].
        c.change(*job);
        QString key = QStringLiteral("kept"), version = QStringLiteral("kept");
        EXPECT_FALSE(Post(*job, key, version));
        EXPECT_TRUE(ErrorsText().contains(QString::fromLatin1(c.error))) << ErrorsText().toStdString();
        EXPECT_EQ(key, QStringLiteral("kept"));
        EXPECT_EQ(Count(QStringLiteral("jobs")), jobs);
        EXPECT_EQ(Count(QStringLiteral("sales")), sales);
    }
}

TEST_F(MyobJobs, OtherJobTypesWriteTheLinesAsASaleWithoutAJob)
{
    struct Case {
        int jobType;
        const char* status;
    };
    const Case cases[] = {{1, "Q"}, {2, "OR"}, {3, "I"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobType);
        Reconnect([&](TAcctMYOB& p) { p.JobType = c.jobType; });
        const int jobs = Count(QStringLiteral("jobs"));
        auto job = Job(QStringLiteral("J00500"));
        AddPart(*job, "P100", 2, 25, 2.5);
        AddLabour(*job, "LAB", At(9, 0), At(10, 0), 95, 9.5);
        QString key, version;
        ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(Count(QStringLiteral("jobs")), jobs);
        EXPECT_TRUE(Inserts(QStringLiteral("import_jobs")).isEmpty());
        const QStringList rows = Inserts(QStringLiteral("import_service_sales"));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(InsertedRow(rows[0]).value("salestatus"), QString::fromLatin1(c.status));
        EXPECT_EQ(InsertedRow(rows[0]).value("job"), QString());
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(version, QStringLiteral("132.00"));
    }
}

TEST_F(MyobJobs, ASubJobNamesItsParentAndANameLinksTheCustomerWithoutCardIDs)
{
    // Without card IDs, the customer is expected to be linked by its organisation name.
    Reconnect([](TAcctMYOB& p) { p.UseCardID = false; });
    auto job = Job(QStringLiteral("J00400"));
    job->Customer.CardID.clear();
    // The parent job is given as a PARENTJOB element in the job card's XML and is sent as
    // subjobof.
    job->XML().Root().Add(QStringLiteral("PARENTJOB"), QStringLiteral("J00000"));
    QString key, version;
    ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, QStringLiteral("J00400"));
    const auto row = InsertedRow(Inserts(QStringLiteral("import_jobs")).value(0));
    EXPECT_EQ(row.value("subjobof"), QStringLiteral("J00000"));
    EXPECT_EQ(row.value("linkedcustomer"), QStringLiteral("Acme Plumbing Pty Ltd"));
    // The stored job resolves the parent job and the customer to record IDs.
    EXPECT_EQ(Row(QStringLiteral("select parentjobid, customerid from jobs where jobnumber='J00400'")),
              QStringLiteral("1|1"));
}

// Loading J00007 fills the employee ID with the manager's name, "Sam Brown". A job with no finish
// date gives a CompletedDate of 0. The customer, account and site cards all take C001.
TEST_F(MyobJobs, JobsLoadAsJobCardsOfTheirCustomer)
{
    const auto rows = plugin->getDataSet(TJobCard::StaticClass(), QStringLiteral("jobnumber='J00007'"));
    ASSERT_FALSE(rows->IsEmpty());
    TJobCard job(nullptr, caTarget);
    ASSERT_TRUE(plugin->LoadItem(rows.get(), &job));
    EXPECT_EQ(job.JobCardID, QStringLiteral("J00007"));
    EXPECT_EQ(job.JobName, QStringLiteral("Acme office refit"));
    EXPECT_EQ(job.JobDate, EncodeDate(2024, 3, 1));
    EXPECT_EQ(job.CompletedDate, 0);
    EXPECT_EQ(job.Employee.EmployeeID, QStringLiteral("Sam Brown"));
    EXPECT_EQ(job.ServiceRequested, QStringList{QStringLiteral("Replace the office kitchen plumbing.")});
    for (const TCustomer* card : {&job.Customer, &job.Account, &job.Site})
        EXPECT_EQ(card->CardID, QStringLiteral("C001"));
}

TEST_F(MyobJobs, APostedJobIsUnchangedOnARescan)
{
    // Job cards are off until the user switches them on.
    EXPECT_EQ(plugin->Capabilities(TJobCard::StaticClass()), 0);
    NewPlugin();
    plugin->Categories.FindOrAdd(QString())->SetValue(QStringLiteral("Sales - Material"), QStringLiteral("4-1000"));
    // Switches job cards on for reading, creating and updating; the check above shows they are off
    // without this.
    plugin->CapabilityList() << QStringLiteral("JobCard=Read,New,Update");
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    // An in-memory source over the store is the other side of the conduit.
    TMemSource source(store.get());
    source.SetConnected(true);
    const auto rows = plugin->getDataSet(TJobCard::StaticClass(), QString());
    // Each existing job row is linked with its key, the source key "old" and its current version,
    // so a scan finds it already paired and unchanged.
    for (rows->First(); !rows->Eof(); rows->Next())
        plugin->StoreLink(TJobCard::StaticClass(), plugin->getKey(TJobCard::StaticClass(), rows.get()), "old",
                          plugin->getVersion(TJobCard::StaticClass(), rows.get()));

    auto job = Job();
    AddPart(*job, "P100", 2, 25, 2.5);
    QString key, version;
    ASSERT_TRUE(Post(*job, key, version)) << ErrorsText().toStdString();
    // The posted job is linked under the version its post returned.
    plugin->StoreLink(TJobCard::StaticClass(), key, QStringLiteral("V-job-1"), version);
    // A job card cannot be updated in MYOB: nothing is sent and no reason is given.
    plugin->Errors().Clear();
    EXPECT_FALSE(plugin->UpdateItem(job.get(), key, version));
    EXPECT_EQ(plugin->Errors().Count(), 0);

    // The second round repeats the load with a new plugin, so the links must still hold when this
    // plugin is not the one that stored them.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            NewPlugin();
            plugin->CapabilityList() << QStringLiteral("JobCard=Read,New,Update");
            plugin->SetConnected(true);
            ASSERT_TRUE(plugin->Connected());
        }
        const std::unique_ptr<TConduit> conduit = TJobCardConduit::StaticClass()->Create(&source, plugin.get());
        debug.clear();
        conduit->Load();
        // No pairs means the scan found nothing changed. The check on "Loading " lines shows that
        // a load did run.
        EXPECT_EQ(conduit->PairCount(), 0) << debug.join("\n").toStdString();
        EXPECT_FALSE(Lines(QStringLiteral("Loading ")).isEmpty()) << debug.join("\n").toStdString();
    }
}
