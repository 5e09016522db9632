// Assignments: read with their job's customer and site, written back with the labour, parts,
// equipment and documents of the visit; never deleted.
#include "invoice_fixture.h"
#include "Conduit_Assignment.h"
#include "Format.h"
#include "VardunServer.h"

using namespace vardun_test;

namespace {

// A date and time as the days Vardun counts them.
double At(int year, int month, int day, int hour, int minute)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

std::unique_ptr<TAssignment> Loaded(TVardunWorld& w, const QString& seq)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TAssignment::StaticClass(), "seq=" + seq);
    auto assignment = std::make_unique<TAssignment>(nullptr, caSource);
    assignment->SetAction(caUpdate);
    assignment->SetKeyData(seq);
    if (rows->Eof())
        ADD_FAILURE() << "no assignment " << seq.toStdString();
    else
        EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), assignment.get()));
    return assignment;
}

QString Shown(const TAssignment& a)
{
    const TContact& site = a.SiteContact;
    return QStringList({a.ID, a.EmployeeID, FormatDateTime("yyyy-mm-dd", a.Date), FormatDateTime("hh:nn", a.Start),
                        FormatDateTime("hh:nn", a.Finish), a.Title, a.AssignmentType, a.JobCardID,
                        QString::number(a.JobStageID), QString::number(a.JobVariationID), a.SiteID, a.SiteName,
                        a.Customer.OrgName, site.Name.GetFull().trimmed(), site.DeliveryAddress.Street.join('/'),
                        site.DeliveryAddress.City, site.DeliveryAddress.Area, site.Phone1, a.Description.join('/'),
                        QString::number(uint(a.Color), 16)})
        .join('|');
}

// The visit's day and times from jobdate and duration; title, type, customer and site from the job
// where the assignment has none of its own.
TEST(VardunAssignments, AnAssignmentIsReadWithItsJobCustomerAndSite)
{
    TVardunWorld w;
    AddJob(w, 1234, "S", "CC1",
           {{"customerid", "C003"}, {"billcust", "C003"}, {"jobname", "Boiler swap"}, {"jobtype", "INST"},
            {"contact", "Robin Lee"}, {"sitesub", "Portside"}, {"workphone", "02 7777"}});
    Insert(w, "assignment", {{"seq", 901}, {"employeeid", "E002"}, {"jobdate", At(2024, 3, 5, 14, 30)}, {"duration", 1.5},
                             {"note", "Check pump\r\nReplace seal"}, {"servcardid", 1234}});
    Insert(w, "assignment", {{"seq", 902}, {"employeeid", "E001"}, {"jobdate", At(2024, 3, 6, 8, 0)}, {"duration", 0.25}});
    Insert(w, "assignment", {{"seq", 903}, {"employeeid", "E001"}, {"duration", 2.0}, {"servcardid", 4}, {"stageseq", 2},
                             {"varseq", 1}, {"reference", "Extra outlet"}, {"type", "CALL"}});
    struct Case {
        const char* seq;
        const char* shown;
    };
    const Case cases[] = {
        {"901", "901|E002|2024-03-05|14:30|16:00|Boiler swap|INST|1234|0|0|C003|O'Brien's Hardware|O'Brien's Hardware|"
                "Robin Lee|1 Test Road|Portside|NORTH|02 7777|Check pump/Replace seal|0"},
        {"902", "902|E001|2024-03-06|08:00|08:15|||0|0|0||||||||||0"},
        // No visit time: now, on the test clock.
        {"903", "903|E001|2026-12-12|10:00|12:00|Extra outlet|CALL|4|2|1|C002|Smith, Jo|Smith, Jo||7 Elm Street|"
                "Shelbyville|NORTH|0400 100 002||0"},
        {"1", "1|E001|2026-12-06|09:00|10:30|Visit for job 1|SERV|1|0|0|C001|Acme Plumbing Pty Ltd|Acme Plumbing Pty Ltd||"
              "Unit 2/40 Harbour Road|Springfield|NORTH|02 9000 1001|Bring the spare valve.|ff00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        EXPECT_EQ(Shown(*Loaded(w, c.seq)), c.shown);
    }
}

// Written back unchanged, an assignment keeps its row as it was read.
TEST(VardunAssignments, AnAssignmentWrittenBackIsUnchanged)
{
    TVardunWorld w;
    Insert(w, "assignment", {{"seq", 901}, {"employeeid", "E002"}, {"jobdate", At(2024, 3, 5, 14, 30)}, {"duration", 1.5},
                             {"note", "Check pump\r\nReplace seal"}, {"servcardid", 3}, {"color", 255},
                             {"acknowledg", At(2024, 3, 4, 17, 0)}, {"ackby", "E002"}});
    const char* columns = "employeeid, jobdate, duration, servcardid, stage, stageseq, varno, varseq, compby, "
                          "completed, ackby, acknowledg, color";
    const QString select = QStringLiteral("select %1 from assignment where seq=901").arg(QLatin1String(columns));
    const QStringList before = w.Rows(select);
    auto a = Loaded(w, "901");
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "901", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows(select), before);
    // The note is written as lines, each ended.
    EXPECT_EQ(w.Rows("select note from assignment where seq=901"), QStringList{"Check pump\r\nReplace seal\r\n"});
    EXPECT_EQ(w.Rows("select rev from assignment where seq=901"), QStringList{version});
}

// An assignment Vardun does not hold becomes a new row and takes its number; completion and
// acknowledgement carry the employee, and clearing them clears both columns.
TEST(VardunAssignments, NewAndChangedAssignments)
{
    TVardunWorld w;
    for (const char* id : {"", "999", "A-7"}) {
        SCOPED_TRACE(id);
        TAssignment a(nullptr, caTarget);
        a.ID = QLatin1String(id);
        a.EmployeeID = "E002";
        a.Date = EncodeDate(2026, 12, 14);
        a.Start = EncodeTime(13, 15, 0, 0);
        a.Finish = EncodeTime(15, 45, 0, 0);
        a.Description = {"Fit the outlet."};
        a.JobCardID = "4";
        a.JobStageID = 2;
        a.JobVariationID = 1;
        a.Completed = EncodeDate(2026, 12, 14) + EncodeTime(15, 40, 0, 0);
        a.Color = 0x0000FF;
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(a.ID, key);
        EXPECT_NE(key, QLatin1String(id));
        const QString row = "select employeeid, jobdate, duration, note, servcardid, stage, stageseq, varno, varseq, compby, "
                            "completed, ackby, acknowledg, color, rev from assignment where seq=" + key;
        EXPECT_EQ(w.Rows(row), QStringList{"E002|2026-12-14 13:15:00|2.5|Fit the outlet.\r\n|4|2|2|1|1|E002|"
                                           "2026-12-14 15:40:00|||255|" + version});

        a.Completed = 0;
        a.Acknowledged = EncodeDate(2026, 12, 13);
        ASSERT_TRUE(w.Plugin->UpdateItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.Rows("select compby, completed, ackby, acknowledg from assignment where seq=" + key),
                  QStringList{"||E002|2026-12-13"});
    }
    EXPECT_EQ(w.Rows("select seq from assignment order by seq"), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// The other side may not keep Vardun's number: its update is still the row it was posted as.
TEST(VardunAssignments, AnUpdateWithoutIDIsTheRowOfItsKey)
{
    TVardunWorld w;
    auto a = Loaded(w, "2");
    a->ID.clear();
    a->Description = {"Bring two valves."};
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "2", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select seq, note from assignment order by seq"),
              (QStringList{"1|Bring the spare valve.", "2|Bring two valves.\r\n", "3|Bring the spare valve."}));
}

// The visit's equipment, labour and parts go through the job-line writers onto the job, its
// documents onto the job's seq; a line Vardun refuses fails the write with its reason.
TEST(VardunAssignments, TheVisitsLinesAndDocuments)
{
    TVardunWorld w;
    auto a = Loaded(w, "1");
    TLabourLine* labour = a->Labour.Add();
    labour->ID = "LAB";
    labour->EmployeeID = "E001";
    labour->Date = EncodeDate(2026, 12, 6);
    labour->QtyBilled = 1.5;
    TMaterialLine* part = a->Parts.Add();
    part->ID = "P300";
    part->QtyUsed = 1;
    TEquipmentLine* equipment = a->Equipment.Add();
    equipment->ID = "P200";
    equipment->SerialNo = "MV-77";
    TLinkedDocument* document = a->Documents.Add();
    document->FileName = "visit.pdf";
    document->Contents() = "%PDF";
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "1", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select type, employeeid from time where servcardid=1 order by seq"),
              (QStringList{"LAB|E001", "LAB|E001"}));
    EXPECT_EQ(w.Rows("select productid, qty from sevdetl where servcardid=1 order by seq"), (QStringList{"P100|2", "P300|1"}));
    EXPECT_EQ(w.Rows("select productid, serialnum from sevitems where servcardid=1"), QStringList{"P200|MV-77"});
    EXPECT_EQ(w.Rows("select linksource, linkkey, linkdest from linkdoc"), QStringList{"J|1|" + w.DataDir + "visit.pdf"});

    // On a job without a customer the labour is refused; the assignment itself is written.
    AddJob(w, 400, "S", "CC1", {{"customerid", ""}});
    a->JobCardID = "400";
    a->Title = "Moved";
    w.Debug.clear();
    EXPECT_FALSE(w.Plugin->UpdateItem(a.get(), "1", version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Job 400 has no customer\n-1 : Unable to Add Labour!");
    EXPECT_TRUE(w.Lines().contains("Result - False"));
    EXPECT_EQ(w.Rows("select servcardid from assignment where seq=1"), QStringList{"400"});
}

TEST(VardunAssignments, DocumentsOfAnAssignmentWithoutAJobAreLeftOut)
{
    TVardunWorld w;
    TAssignment a(nullptr, caTarget);
    a.ID = "2";
    a.Documents.Add()->FileName = "visit.pdf";
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_TRUE(w.Lines().contains("Assignment [2] has no job: its documents are not added"));
    EXPECT_TRUE(w.Rows("select seq from linkdoc").isEmpty());
}

// A row Vardun refuses twice is reverted and the write fails with the reason; nothing else follows.
TEST(VardunAssignments, ARefusedRowFailsWithItsReason)
{
    TVardunWorld w;
    w.ReuseNumber("ASSIGNMENT_SEQ", 1);
    TAssignment a(nullptr, caTarget);
    a.JobCardID = "1";
    a.Labour.Add()->ID = "LAB";
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(&a, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Unable to update Assignment : Uniqueness of index SEQ is violated");
    EXPECT_EQ(w.Lines().filter("Assignment (Pass").size(), 2);
    EXPECT_TRUE(w.Lines().contains("Result - False"));
    EXPECT_EQ(w.Rows("select seq from assignment").size(), 3);
    EXPECT_EQ(w.Rows("select seq from time where servcardid=1").size(), 1);
    EXPECT_FALSE(w.Plugin->Server().IsOpen("assignment"));
}

TEST(VardunAssignments, AssignmentsAreNeverDeleted)
{
    TVardunWorld w;
    TAssignment a(nullptr, caTarget);
    EXPECT_FALSE(w.Plugin->DeleteItem(&a, "1"));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Assignments cannot be deleted in Vardun");
    EXPECT_EQ(w.Rows("select seq from assignment").size(), 3);
}

} // namespace
