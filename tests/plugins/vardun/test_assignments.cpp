// Assignments: read with their job's customer and site, written back with the labour, parts,
// equipment and documents of the visit; never deleted.
#include "Conduit_Assignment.h"
#include "Format.h"
#include "VardunServer.h"
#include "invoice_fixture.h"
#include <QDir>
#include <functional>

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
    return QStringList({a.ID,
                        a.EmployeeID,
                        FormatDateTime("yyyy-mm-dd", a.Date),
                        FormatDateTime("hh:nn", a.Start),
                        FormatDateTime("hh:nn", a.Finish),
                        a.Title,
                        a.AssignmentType,
                        a.JobCardID,
                        QString::number(a.JobStageID),
                        QString::number(a.JobVariationID),
                        a.SiteID,
                        a.SiteName,
                        a.Customer.OrgName,
                        site.Name.GetFull().trimmed(),
                        site.DeliveryAddress.Street.join('/'),
                        site.DeliveryAddress.City,
                        site.DeliveryAddress.Area,
                        site.Phone1,
                        a.Description.join('/'),
                        QString::number(uint(a.Color), 16)})
        .join('|');
}

// The visit's day and times from jobdate and duration; title, type, customer and site from the job
// where the assignment has none of its own.
TEST(VardunAssignments, AnAssignmentIsReadWithItsJobCustomerAndSite)
{
    TVardunWorld w;
    AddJob(w, 1234, "S", "CC1",
           {{"customerid", "C003"},
            {"billcust", "C003"},
            {"jobname", "Boiler swap"},
            {"jobtype", "INST"},
            {"contact", "Robin Lee"},
            {"sitesub", "Portside"},
            {"workphone", "02 7777"}});
    Insert(w, "assignment",
           {{"seq", 901},
            {"employeeid", "E002"},
            {"jobdate", At(2024, 3, 5, 14, 30)},
            {"duration", 1.5},
            {"note", "Check pump\r\nReplace seal"},
            {"servcardid", 1234}});
    Insert(w, "assignment",
           {{"seq", 902}, {"employeeid", "E001"}, {"jobdate", At(2024, 3, 6, 8, 0)}, {"duration", 0.25}});
    Insert(w, "assignment",
           {{"seq", 903},
            {"employeeid", "E001"},
            {"duration", 2.0},
            {"servcardid", 4},
            {"stageseq", 2},
            {"varseq", 1},
            {"reference", "Extra outlet"},
            {"type", "CALL"}});
    struct Case {
        const char* seq;
        const char* shown;
    };
    const Case cases[] = {
        {"901",
         "901|E002|2024-03-05|14:30|16:00|Boiler swap|INST|1234|0|0|C003|O'Brien's Hardware|O'Brien's Hardware|"
         "Robin Lee|1 Test Road|Portside|NORTH|02 7777|Check pump/Replace seal|0"},
        {"902", "902|E001|2024-03-06|08:00|08:15|||0|0|0||||||||||0"},
        // No visit time: now, on the test clock.
        {"903",
         "903|E001|2026-12-12|10:00|12:00|Extra outlet|CALL|4|2|1|C002|Smith, Jo|Smith, Jo||7 Elm Street|"
         "Shelbyville|NORTH|0400 100 002||0"},
        {"1",
         "1|E001|2026-12-06|09:00|10:30|Visit for job 1|SERV|1|0|0|C001|Acme Plumbing Pty Ltd|Acme Plumbing Pty Ltd||"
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
    Insert(w, "assignment",
           {{"seq", 901},
            {"employeeid", "E002"},
            {"jobdate", At(2024, 3, 5, 14, 30)},
            {"duration", 1.5},
            {"note", "Check pump\r\nReplace seal"},
            {"servcardid", 3},
            {"color", 255},
            {"acknowledg", At(2024, 3, 4, 17, 0)},
            {"ackby", "E002"}});
    const char* columns = "employeeid, jobdate, duration, servcardid, stage, stageseq, varno, varseq, compby, "
                          "completed, ackby, acknowledg, color";
    const QString select = QStringLiteral("select %1 from assignment where seq=901").arg(QLatin1String(columns));
    const QStringList before = w.Rows(select);
    const QStringList rev = w.Rows("select rev from assignment where seq=901");
    auto a = Loaded(w, "901");
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "901", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows(select), before);
    // The note reads as the same lines, so it stays as it was kept, and so does the row's rev.
    EXPECT_EQ(w.Rows("select note from assignment where seq=901"), QStringList{"Check pump\r\nReplace seal"});
    EXPECT_EQ(w.Rows("select rev from assignment where seq=901"), QStringList{version});
    EXPECT_EQ(QStringList{version}, rev);
    // A changed note is written as lines, each ended.
    a->Description << "Test the flow";
    ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "901", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select note from assignment where seq=901"),
              QStringList{"Check pump\r\nReplace seal\r\nTest the flow\r\n"});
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
        const QString row =
            "select employeeid, jobdate, duration, note, servcardid, stage, stageseq, varno, varseq, compby, "
            "completed, ackby, acknowledg, color, rev from assignment where seq="
            + key;
        EXPECT_EQ(w.Rows(row),
                  QStringList{"E002|2026-12-14 13:15:00|2.5|Fit the outlet.\r\n|4|2|2|1|1|E002|"
                              "2026-12-14 15:40:00|||255|"
                              + version});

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
    labour->Date = EncodeDate(2026, 12, 12);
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
    // The job's own four line pairs, one per invoice, and the visit's.
    EXPECT_EQ(w.Rows("select type, employeeid, date from time where servcardid=1 order by seq"),
              (QStringList{"LAB|E001|2026-12-06", "LAB|E001|2026-12-06", "LAB|E001|2026-12-06", "LAB|E001|2026-12-06",
                           "LAB|E001|2026-12-12"}));
    EXPECT_EQ(w.Rows("select productid, qty from sevdetl where servcardid=1 order by seq"),
              (QStringList{"P100|2", "P100|2", "P100|2", "P100|2", "P300|1"}));
    EXPECT_EQ(w.Rows("select productid, serialnum from sevitems where servcardid=1"), QStringList{"P200|MV-77"});
    EXPECT_EQ(w.Rows("select linksource, linkkey, linkdest from linkdoc"),
              QStringList{"J|1|" + w.DataDir + "visit.pdf"});

    // On a job without a customer the labour is refused; the assignment itself is written.
    AddJob(w, 400, "S", "CC1", {{"customerid", ""}});
    a->JobCardID = "400";
    a->Title = "Moved";
    a->Documents.Clear();
    w.Debug.clear();
    EXPECT_FALSE(w.Plugin->UpdateItem(a.get(), "1", version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Job 400 has no customer\n-1 : Unable to Add Labour!");
    EXPECT_TRUE(w.Lines().contains("Result - False"));
    EXPECT_EQ(w.Rows("select servcardid from assignment where seq=1"), QStringList{"400"});
}

// The lines of job 2, Vardun's own and those a visit added, with their versions.
QStringList JobTwoLines(TVardunWorld& w)
{
    QStringList rows;
    for (const QString& row : w.Rows("select seq, type, date, start, finish, hours, bill, tscomment, rev from time "
                                     "where servcardid=2 order by seq"))
        rows << "time " + row;
    for (const QString& row :
         w.Rows("select seq, productid, date, qty, price, rev from sevdetl where servcardid=2 order by seq"))
        rows << "sevdetl " + row;
    for (const QString& row :
         w.Rows("select seq, productid, serialnum, model, rev from sevitems where servcardid=2 order by seq"))
        rows << "sevitems " + row;
    return rows;
}

// Assignment 2 as the other system sends it back with the lines of the visit. Its lines carry that
// system's own numbers, which name rows of Vardun's job too.
std::unique_ptr<TAssignment> VisitOnJobTwo(TVardunWorld& w)
{
    auto a = Loaded(w, "2");
    TLabourLine* labour = a->Labour.Add();
    labour->Sequence = 2;
    labour->ID = "LAB";
    labour->EmployeeID = "E002";
    labour->Date = EncodeDate(2026, 12, 12);
    labour->StartTime = EncodeTime(13, 0, 0, 0);
    labour->FinishTime = EncodeTime(15, 0, 0, 0);
    labour->QtyUsed = labour->QtyBilled = 2;
    labour->Description = "Replaced the seal";
    TMaterialLine* part = a->Parts.Add();
    part->Sequence = 2;
    part->ID = "P300";
    part->EmployeeID = "E002";
    part->Date = EncodeDate(2026, 12, 12);
    part->QtyUsed = 1;
    part->Price = 40;
    TEquipmentLine* equipment = a->Equipment.Add();
    equipment->ID = "P200";
    equipment->SerialNo = "MV-77";
    equipment->Model = "MV-200";
    return a;
}

// An assignment sent again finds the lines of its visit among the job's rows: it adds no row, a
// changed line is written over its row, a new line is added once, and the job's other rows (whose
// seq the other system's lines happen to carry) stay as they were.
TEST(VardunAssignments, AnAssignmentSentAgainAddsNoLines)
{
    // Job 2's own line pairs, one per invoice: rows 5 to 8.
    const QString jobLabour = "time 5|LAB|2026-12-05|09:00|10:30|1.5|1.5|Labour on site|1\n"
                              "time 6|LAB|2026-12-05|09:00|10:30|1.5|1.5|Labour on site|1\n"
                              "time 7|LAB|2026-12-05|09:00|10:30|1.5|1.5|Labour on site|1\n"
                              "time 8|LAB|2026-12-05|09:00|10:30|1.5|1.5|Labour on site|1";
    const QString jobPart = "sevdetl 5|P100|2026-12-05|2|12.5|1\nsevdetl 6|P100|2026-12-05|2|12.5|1\n"
                            "sevdetl 7|P100|2026-12-05|2|12.5|1\nsevdetl 8|P100|2026-12-05|2|12.5|1";
    const QString labour = "time 41|LAB|2026-12-12|13:00|%1|%2|%3|%4|%5";
    const QString part = "sevdetl 41|P300|2026-12-12|%1|40|%2";
    const QString equipment = "sevitems 5|P200|MV-77|%1|%2";
    struct Case {
        const char* name;
        std::function<void(TAssignment&)> change;
        QStringList rows;
    };
    const Case cases[] = {
        {"sent again",
         [](TAssignment&) {},
         {jobLabour, labour.arg("15:00", "2", "2", "Replaced the seal", "1"), jobPart, part.arg("1", "1"),
          equipment.arg("MV-200", "1")}},
        {"labour worked longer",
         [](TAssignment& a) {
             a.Labour[0]->QtyUsed = a.Labour[0]->QtyBilled = 2.5;
             a.Labour[0]->FinishTime = EncodeTime(15, 30, 0, 0);
             a.Labour[0]->Description = "Replaced the seal and the valve";
         },
         {jobLabour, labour.arg("15:30", "2.5", "2.5", "Replaced the seal and the valve", "2"), jobPart,
          part.arg("1", "1"), equipment.arg("MV-200", "1")}},
        {"more of the part",
         [](TAssignment& a) { a.Parts[0]->QtyUsed = 3; },
         {jobLabour, labour.arg("15:00", "2", "2", "Replaced the seal", "1"), jobPart, part.arg("3", "2"),
          equipment.arg("MV-200", "1")}},
        {"another model",
         [](TAssignment& a) { a.Equipment[0]->Model = "MV-300"; },
         {jobLabour, labour.arg("15:00", "2", "2", "Replaced the seal", "1"), jobPart, part.arg("1", "1"),
          equipment.arg("MV-300", "2")}},
        {"travel added",
         [](TAssignment& a) {
             TLabourLine* travel = a.Labour.Add();
             travel->ID = "TRAVEL";
             travel->EmployeeID = "E002";
             travel->Date = EncodeDate(2026, 12, 12);
             travel->QtyUsed = travel->QtyBilled = 0.5;
         },
         {jobLabour, labour.arg("15:00", "2", "2", "Replaced the seal", "1"),
          "time 42|TRAVEL|2026-12-12|00:00|00:00|0.5|0.5||1", jobPart, part.arg("1", "1"),
          equipment.arg("MV-200", "1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w;
        auto a = VisitOnJobTwo(w);
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "2", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        c.change(*a);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_TRUE(w.Plugin->UpdateItem(a.get(), "2", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
            EXPECT_EQ(JobTwoLines(w).join('\n'), c.rows.join('\n'));
        }
    }
}

// Two visits on one job and day by one technician, with the same labour type and part: each keeps
// its own lines. Written again, changed or not, a visit rewrites only its own rows and adds none.
TEST(VardunAssignments, TwoVisitsOfADayKeepTheirOwnLines)
{
    TVardunWorld w;
    auto visit = [](int from, int to, double parts) {
        auto a = std::make_unique<TAssignment>(nullptr, caTarget);
        a->EmployeeID = "E002";
        a->JobCardID = "2";
        a->Date = EncodeDate(2026, 12, 12);
        a->Start = EncodeTime(from, 0, 0, 0);
        a->Finish = EncodeTime(to, 0, 0, 0);
        TLabourLine* labour = a->Labour.Add();
        labour->ID = "LAB";
        labour->EmployeeID = "E002";
        labour->Date = a->Date;
        labour->StartTime = a->Start;
        labour->FinishTime = a->Finish;
        labour->QtyUsed = labour->QtyBilled = to - from;
        TMaterialLine* part = a->Parts.Add();
        part->ID = "P300";
        part->EmployeeID = "E002";
        part->Date = a->Date;
        part->QtyUsed = parts;
        return a;
    };
    auto lines = [&] {
        return w.Rows(
                   "select seq, start, finish, hours from time where servcardid=2 and date={^2026/12/12} order by seq")
            + w.Rows("select seq, productid, qty from sevdetl where servcardid=2 and date={^2026/12/12} order by seq");
    };
    auto morning = visit(9, 10, 1);
    auto afternoon = visit(14, 16, 2);
    for (auto* a : {morning.get(), afternoon.get()}) {
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    }
    const QStringList both = {"41|09:00|10:00|1", "42|14:00|16:00|2", "41|P300|1", "42|P300|2"};
    EXPECT_EQ(lines(), both);

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(morning.get(), morning->ID, version))
            << ErrorsText(w.Plugin->Errors()).toStdString();
        ASSERT_TRUE(w.Plugin->UpdateItem(afternoon.get(), afternoon->ID, version))
            << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(lines(), both);
    }
    // The afternoon ran an hour longer and used another part.
    afternoon->Labour[0]->FinishTime = EncodeTime(17, 0, 0, 0);
    afternoon->Labour[0]->QtyUsed = afternoon->Labour[0]->QtyBilled = 3;
    afternoon->Parts[0]->QtyUsed = 3;
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(afternoon.get(), afternoon->ID, version))
        << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(lines(), (QStringList{"41|09:00|10:00|1", "42|14:00|17:00|3", "41|P300|1", "42|P300|3"}));
}

// A new visit whose part Vardun refuses is taken back with the labour it had written, so that the
// retry writes each line once.
TEST(VardunAssignments, ANewVisitThatFailsTakesBackItsLines)
{
    TVardunWorld w;
    TAssignment a(nullptr, caTarget);
    a.EmployeeID = "E002";
    a.JobCardID = "2";
    a.Date = EncodeDate(2026, 12, 12);
    TLabourLine* labour = a.Labour.Add();
    labour->ID = "LAB";
    labour->EmployeeID = "E002";
    labour->Date = a.Date;
    labour->QtyUsed = labour->QtyBilled = 1;
    TMaterialLine* part = a.Parts.Add();
    part->ID = "P300";
    part->Date = a.Date;
    part->QtyUsed = 1;
    auto visitLines = [&] {
        return w.Rows("select seq from time where servcardid=2 and date={^2026/12/12}")
            + w.Rows("select seq from sevdetl where servcardid=2 and date={^2026/12/12}");
    };
    w.ReuseNumber("SEVDETL_SEQ", 1);
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(&a, key, version));
    EXPECT_EQ(visitLines(), QStringList());
    EXPECT_EQ(w.Rows("select seq from assignment").size(), 3);

    w.ReuseNumber("SEVDETL_SEQ", 0);
    ASSERT_TRUE(w.Plugin->NewItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    ASSERT_TRUE(w.Plugin->UpdateItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(visitLines().size(), 2);
}

// A document that cannot be stored fails the visit with its reason, while the visit's other
// documents are still stored. A new visit is then taken back, so that the retry makes one
// assignment, not two. Without a job nothing is written at all.
TEST(VardunAssignments, ADocumentThatCannotBeStoredFailsTheVisit)
{
    struct Case {
        const char* name;
        const char* job;
        const char* fileName;
        bool refuseRow;
        const char* errors;
        int documents; // linkdoc rows after the failed write
    };
    const Case cases[] = {
        {"no usable name", "2", "..", false, "-1 : Unable to Add Document : the document has no usable file name [..]",
         1},
        {"row refused", "2", "photo.jpg", true, "-1 : Unable to Add Document : Uniqueness of index SEQ is violated", 1},
        {"job not in Vardun", "4040", "photo.jpg", false,
         "-1 : Unable to Add Document : job 4040 is not in Vardun\n-1 : Unable to Add Document : job 4040 is not in "
         "Vardun",
         0},
        {"no job", "", "photo.jpg", false, "-1 : Unable to Add Document : the assignment has no job", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w;
        TAssignment a(nullptr, caTarget);
        a.ID = "A-9";
        a.EmployeeID = "E002";
        a.JobCardID = QLatin1String(c.job);
        for (const char* fileName : {"visit.pdf", c.fileName}) {
            TLinkedDocument* document = a.Documents.Add();
            document->FileName = QLatin1String(fileName);
            document->Contents() = "%PDF";
        }
        if (c.refuseRow) {
            Insert(w, "linkdoc", {{"seq", 1}, {"linksource", "J"}, {"linkkey", 99}});
            w.ReuseNumber("LINKDOC_SEQ", 1);
        }
        const QString documents = "select linkdest from linkdoc where linkkey#99 order by seq";
        QString key, version;
        EXPECT_FALSE(w.Plugin->NewItem(&a, key, version));
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), c.errors);
        EXPECT_TRUE(w.Lines().contains("Result - False"));
        EXPECT_EQ(key, "");
        EXPECT_EQ(a.ID, "A-9");
        EXPECT_EQ(w.Rows("select seq from assignment order by seq"), (QStringList{"1", "2", "3"}));
        EXPECT_EQ(w.Rows(documents).size(), c.documents);
        EXPECT_EQ(QDir(w.DataDir).entryList({"*.pdf", "*.jpg"}).size(), c.documents);

        a.JobCardID = "2";
        a.Documents[1]->FileName = "photo.jpg";
        w.ReuseNumber("LINKDOC_SEQ", 0);
        ASSERT_TRUE(w.Plugin->NewItem(&a, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.Rows("select seq from assignment order by seq"), (QStringList{"1", "2", "3", key}));
        EXPECT_TRUE(w.Rows(documents).contains(w.DataDir + "photo.jpg"));
    }

    // An existing visit keeps what was written, and its post fails all the same.
    TVardunWorld w;
    auto a = Loaded(w, "1");
    a->Description = {"Photo lost"};
    a->Documents.Add()->FileName = "..";
    QString version;
    EXPECT_FALSE(w.Plugin->UpdateItem(a.get(), "1", version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : Unable to Add Document : the document has no usable file name [..]");
    EXPECT_EQ(w.Rows("select note from assignment where seq=1"), QStringList{"Photo lost\r\n"});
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
    EXPECT_EQ(w.Rows("select seq from time where servcardid=1").size(), 4); // the job's own, one per invoice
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
