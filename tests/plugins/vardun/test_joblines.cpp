// Job lines on their own: tasks read from stages and variations, and equipment (sevitems), labour
// (time) and material (sevdetl) lines read and written.
#include "Conduit_JobCard.h"
#include "Format.h"
#include "VardunProvider.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Loads the first row matching the condition into a source-side line of any line type. A missing
// row adds a non-fatal failure and returns the empty line.
template <typename Line>
std::unique_ptr<Line> Loaded(TVardunWorld& w, const QString& condition)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(Line::StaticClass(), condition);
    auto line = std::make_unique<Line>(nullptr, caSource);
    if (rows->Eof()) {
        ADD_FAILURE() << "no line " << condition.toStdString();
        return line;
    }
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), line.get()));
    return line;
}

// Returns the one matching row with its columns joined by '|' (as the expected strings show), or
// "(n rows)" otherwise. A wrong row count then shows up in the failure text instead of being
// hidden.
QString Row(TVardunWorld& w, const QString& table, const QString& condition, const char* columns)
{
    const QStringList rows = w.Rows(
        QStringLiteral("select %1 from %2 where %3").arg(QLatin1String(columns), table, condition));
    return rows.size() == 1 ? rows.first() : QStringLiteral("(%1 rows)").arg(rows.size());
}

// Counts the rows matching the condition; the default 1=1 counts the whole table.
int Count(TVardunWorld& w, const QString& table, const QString& condition = "1=1")
{
    return int(w.Rows(QStringLiteral("select * from %1 where %2").arg(table, condition)).size());
}

// Sets the Vardun version that the workedon rule reads.
void SetVersion(TVardunWorld& w, const char* version)
{
    w.Exec(QStringLiteral("update sysvar set val_c=\"%1\" where var==\"CVERSION\"").arg(QLatin1String(version)));
}

// Builds a target-side labour line for job 1 by employee E001 on one fixed date with QtyUsed 1.
// Each test varies only the type and the two times.
std::unique_ptr<TJobCardLabour> Labour(const char* type, const char* start, const char* finish)
{
    auto l = std::make_unique<TJobCardLabour>(nullptr, caTarget);
    l->JobCardID = "1";
    l->ID = type;
    l->EmployeeID = "E001";
    l->Date = EncodeDate(2026, 12, 11);
    TryStrToDateTime(start, l->StartTime);
    TryStrToDateTime(finish, l->FinishTime);
    l->QtyUsed = 1;
    l->Description = "Fitted the valve";
    return l;
}

TEST(VardunJobLines, TasksAreReadWithTheirThreePartKeys)
{
    TVardunWorld w;
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TJobCardTask::StaticClass(), "servcardid=4");
    QStringList tasks;
    // Walks every task row of job 4, loading each into a fresh task.
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TJobCardTask task(nullptr, caSource);
        ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), &task));
        tasks << task.JobCardID + ' ' + task.TaskID + ' ' + task.Description;
    }
    EXPECT_EQ(tasks, (QStringList{"4 4.1.0 Rough-in", "4 4.2.0 Fit-off", "4 4.2.1 Extra outlet"}));
}

// Without the override a labour line bills what its labour type says for the minutes worked: whole
// increments over the worked time and the minimum, none for a type that does not bill.
TEST(VardunJobLines, LabourBillsByItsType)
{
    TVardunWorld w;
    // With the override off, bill and rate come from the labour type instead of the record.
    w.Plugin->JobCardLabourOverrideDefaults = false;
    // Each code row gives codeval as the rate, increment in minutes, minhours as the least billed
    // hours, and nobill.
    w.Exec("insert into code (type, codeid, codetext, codeval, increment, minhours, nobill) values "
           "(\"Labour Type\", \"LAB2\", \"Two hours least\", 90, 15, 2, .f.)");
    w.Exec("insert into code (type, codeid, codetext, codeval, increment, minhours, nobill) values "
           "(\"Labour Type\", \"WARRANTY\", \"Warranty\", 50, 15, 1, .t.)");
    w.Exec("insert into code (type, codeid, codetext, codeval, increment, minhours, nobill) values "
           "(\"Labour Type\", \"TEN\", \"Ten minutes\", 70, 10, 0, .f.)");
    w.Exec("insert into code (type, codeid, codetext, codeval, increment, minhours, nobill) values "
           "(\"Labour Type\", \"CALLOUT\", \"Call-out\", 120, 1, 500, .f.)");
    struct Case {
        const char* type;
        const char* start;
        const char* finish;
        const char* row; // bill|rate|start|finish
    };
    // Worked numbers for the cases below. 09:00–10:10 is 70 minutes. LAB2 rounds up to five
    // 15-minute increments, 1.25 h, then lifts to its 2 h minimum. TEN's 60 minutes divide exactly
    // into 6 increments, 1 h. TRAVEL's 50 minutes are 0.83 h. CALLOUT's 1 minute lifts to 500. The
    // reversed LAB times give -30 minutes, -0.5. NOSUCH gives 70/60 = 1.17 at rate 0.
    const Case cases[] = {
        {"LAB", "09:00", "10:10", "1.25|95|09:00|10:10"},
        {"LAB2", "09:00", "10:10", "2|90|09:00|10:10"},
        {"WARRANTY", "09:00", "10:10", "0|50|09:00|10:10"},
        {"TEN", "09:00", "10:00", "1|70|09:00|10:00"}, // 60 minutes are six increments, not seven
        {"TRAVEL", "09:00", "09:50", "0.83|60|09:00|09:50"}, // no increment: the time worked
        {"CALLOUT", "09:00", "09:01", "500|120|09:00|09:01"},
        {"LAB", "10:00", "09:30", "-0.5|95|10:00|09:30"}, // nothing worked: the time as it is
        {"NOSUCH", "09:00", "10:10", "1.17|0|09:00|10:10"}, // no such type: the time, no rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2-%3").arg(c.type, c.start, c.finish).toStdString());
        auto labour = Labour(c.type, c.start, c.finish);
        QString key, version;
        // The errors are printed on failure so a refused post shows its reason.
        ASSERT_TRUE(w.Plugin->NewItem(labour.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(Row(w, "time", "seq=" + key, "bill,rate,start,finish"), c.row);
        // The scan must report the same key and version that NewItem returned.
        EXPECT_EQ(w.ScanOf(TJobCardLabour::StaticClass(), key), key + '|' + version);
    }
    // The unknown NOSUCH type is logged as a warning and does not refuse the post.
    EXPECT_TRUE(w.Lines().contains("Warning : vardun_labtype_valid() failed with error [Invalid labour type]"));
}

// With the override the record's billed time, prices and tax are written as they are.
TEST(VardunJobLines, LabourWithTheOverrideKeepsTheRecordsValues)
{
    TVardunWorld w;
    // The fixture turns the override on by default; this test relies on that.
    ASSERT_TRUE(w.Plugin->JobCardLabourOverrideDefaults);
    auto labour = Labour("LAB", "09:00", "10:10");
    labour->QtyBilled = 1.4;
    labour->Cost = 40;
    labour->Price = 88;
    labour->TaxCode = "FRE";
    labour->TaxRate = 0;
    labour->TaxAmount = 0;
    labour->Reference = "R-9";
    labour->StartOdometer = 1200;
    labour->FinishOdometer = 1234;
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(labour.get(), key, version));
    // hours is QtyUsed (1) and bill is QtyBilled (1.4), so total is 1.4 × 88 = 123.2. customerid
    // and siteid come from job 1, not from the record.
    EXPECT_EQ(Row(w, "time", "seq=" + key,
                  "servcardid,customerid,siteid,date,employeeid,type,hours,bill,cost,rate,total,taxcode,taxrate,taxamt,"
                  "tscomment,speedo_st,speedo_end,refno"),
              "1|C001|C001|2026-12-11|E001|LAB|1|1.4|40|88|123.2|FRE|0|0|Fitted the valve|1200|1234|R-9");
}

// A labour line read from Vardun and written back is unchanged, its stage and variation included.
TEST(VardunJobLines, LabourAndMaterialLinesRoundTrip)
{
    TVardunWorld w;
    // Gives job 4's labour row a stage and variation so the round trip covers them.
    w.Exec("update time set stage=2, stageseq=2, varno=1, varseq=1 where servcardid=4");
    const char* labourColumns =
        "servcardid,stage,stageseq,varno,varseq,date,employeeid,type,start,finish,hours,bill,rate,tscomment";
    const QString labourBefore = Row(w, "time", "servcardid=4", labourColumns);
    auto labour = Loaded<TJobCardLabour>(w, "servcardid=4");
    EXPECT_EQ(labour->JobCardID, "4");
    EXPECT_EQ(labour->Stage, 2);
    EXPECT_EQ(labour->Variation, 1);
    EXPECT_EQ(FormatDateTime("hh:nn", labour->StartTime), "09:00");
    EXPECT_EQ(FormatDateTime("hh:nn", labour->FinishTime), "10:30");
    EXPECT_EQ(labour->QtyUsed, 1.5);
    EXPECT_EQ(labour->Description, "Labour on site");
    // The update targets the row just read, by its own seq.
    const QString key = w.Rows("select seq from time where servcardid=4").first();
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(labour.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // Writing the line back must leave every listed column as it was.
    EXPECT_EQ(Row(w, "time", "servcardid=4", labourColumns), labourBefore);
    EXPECT_EQ(w.ScanOf(TJobCardLabour::StaticClass(), key), key + '|' + version);

    const char* materialColumns =
        "servcardid,stage,stageseq,varno,varseq,date,employeeid,productid,descrip,qty,cost,price,"
        "total,taxcode,taxamt";
    const QString materialBefore = Row(w, "sevdetl", "servcardid=4", materialColumns);
    auto material = Loaded<TJobCardMaterial>(w, "servcardid=4");
    EXPECT_EQ(material->Stage, 1);
    EXPECT_EQ(material->ID, "P100");
    EXPECT_EQ(material->QtyBilled, 2);
    const QString materialKey = w.Rows("select seq from sevdetl where servcardid=4").first();
    // Reuses version, which UpdateItem overwrites with the material row's version.
    ASSERT_TRUE(w.Plugin->UpdateItem(material.get(), materialKey, version))
        << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(Row(w, "sevdetl", "servcardid=4", materialColumns), materialBefore);
    EXPECT_EQ(w.ScanOf(TJobCardMaterial::StaticClass(), materialKey), materialKey + '|' + version);
}

TEST(VardunJobLines, LabourOfAJobWithoutACustomerIsRefused)
{
    TVardunWorld w;
    // Blanking job 1's customer makes any new labour line for it fail.
    w.Exec("update servcard set customerid=\"\" where servcardid=1");
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(Labour("LAB", "09:00", "10:00").get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Job 1 has no customer");
    // The refusal adds no row, so job 1 keeps its four time rows.
    EXPECT_EQ(Count(w, "time", "servcardid=1"), 4); // the demo's own, one per invoice
}

// A material line's location: its own, else its job's default, else the system's; its quantity: the
// billed one, else the one used. Vardun fills what the record leaves blank from the product.
TEST(VardunJobLines, MaterialLocationQuantityAndProductDefaults)
{
    struct Case {
        const char* name;
        const char* location;
        const char* jobDefault;
        double used, billed;
        const char* row; // location|qty|descrip|total
    };
    // Location is trimmed and upper-cased (" van1 " becomes VAN1). Quantity is the billed 2 when
    // set, else the used 3; total is qty × 22, giving 44 or 66.
    const Case cases[] = {
        {"its own", " van1 ", "MAIN", 3, 2, "VAN1|2|Garden tap|44"},
        {"the job's", "", "STORE", 3, 0, "STORE|3|Garden tap|66"},
        {"the system's", "", "", 3, 0, "DEPOT|3|Garden tap|66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, so rows from one case cannot show in the next.
        TVardunWorld w;
        w.Exec(QStringLiteral("update servcard set defloc=\"%1\" where servcardid=1").arg(QLatin1String(c.jobDefault)));
        // The system-wide default location, used only when neither the line nor the job gives one.
        w.Exec("update sysvar set val_c=\"DEPOT\" where var==\"DEFLOC\"");
        TJobCardMaterial m(nullptr, caTarget);
        m.JobCardID = "1";
        m.ID = "P300";
        m.Location = c.location;
        m.QtyUsed = c.used;
        m.QtyBilled = c.billed;
        m.Price = 22;
        m.TaxCode = "GST";
        m.TaxRate = 10;
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(&m, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(Row(w, "sevdetl", "seq=" + key, "location,qty,descrip,total"), c.row);
        // siteid is taken from job 1, and a line posted here is not a quote.
        EXPECT_EQ(Row(w, "sevdetl", "seq=" + key, "siteid,quote"), "C001|False");
    }
}

// A material line Vardun refuses twice is discarded and its post fails with the reason.
TEST(VardunJobLines, ARefusedMaterialLineFailsItsPost)
{
    TVardunWorld w;
    // Makes the SEVDETL_SEQ number hand out 1, which collides with an existing seq, as the
    // uniqueness error below shows.
    w.ReuseNumber("SEVDETL_SEQ", 1);
    TJobCardMaterial m(nullptr, caTarget);
    m.JobCardID = "1";
    m.ID = "P300";
    m.QtyUsed = 1;
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(&m, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : Unable to save the material line [P300] : Uniqueness of index SEQ is violated");
    // The refused line leaves no row behind.
    EXPECT_EQ(Count(w, "sevdetl", "productid==\"P300\""), 0);
    const QString lines = w.Lines().join('\n');
    // Both passes are logged before the post gives up.
    EXPECT_TRUE(lines.contains("- Error updating P300 (Pass 1) : Uniqueness of index SEQ is violated"));
    EXPECT_TRUE(lines.contains("- Error updating P300 (Pass 2) : Uniqueness of index SEQ is violated"));
    // The next line is not burdened with the refused one.
    w.ReuseNumber("SEVDETL_SEQ", 500);
    ASSERT_TRUE(w.Plugin->NewItem(&m, key, version));
    EXPECT_EQ(Count(w, "sevdetl", "productid==\"P300\""), 1);
}

// A new equipment line of a job with maintenance schedules gets a maintenance item, linked to every
// schedule of the job; its meter readings go to the line and, when there are any, to the item.
TEST(VardunJobLines, EquipmentOfAMaintainedJobGetsAnItemAndItsReadings)
{
    struct Case {
        const char* name;
        const char* job;
        QList<int> counters;
        bool secondSchedule;
        int items, scheduleItems;
        const char* readings; // the new item's itemctr row, or "(0 rows)"
    };
    // Job 3 has no maintenance schedule, so it gets no item and no readings. For "two schedules" a
    // second schedule is added to job 1, and the new item is linked to both.
    const Case cases[] = {
        {"readings", "1", {5, 0, 7}, false, 1, 1, "5|0|7"},
        {"no readings", "1", {}, false, 1, 1, "(0 rows)"},
        {"two schedules", "1", {1}, true, 1, 2, "1|0|0"},
        {"no schedules", "3", {5, 0, 7}, false, 0, 0, "(0 rows)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w;
        // Adds schedule 2 and ties it to job 1 as well.
        if (c.secondSchedule) {
            w.Exec(
                "insert into schedule (schedseq, siteseq, schedtype, scheddesc) values (2, 1, \"ANNUAL\", \"Check\")");
            w.Exec("insert into multisched (servcardid, schedseq) values (1, 2)");
        }
        TJobCardEquipment e(nullptr, caTarget);
        e.JobCardID = c.job;
        e.ID = "P200";
        e.Description = "Mixer valve";
        e.QtyUsed = 1;
        e.SerialNo = "MV-NEW";
        e.AssetNo = "A-9";
        e.Model = "MV-200";
        e.Details = "Behind the panel";
        // Only the given counters are set; the rest stay 0.
        for (int i = 0; i < c.counters.size(); ++i)
            e.SetCounter(i, c.counters[i]);
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(&e, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.ScanOf(TJobCardEquipment::StaticClass(), key), key + '|' + version);
        // The fixture starts with one maindetl row and one schitems row, so subtracting 1 leaves
        // only what this post added.
        EXPECT_EQ(Count(w, "maindetl") - 1, c.items);
        EXPECT_EQ(Count(w, "schitems") - 1, c.scheduleItems);
        // Counters not given read as 0 via QList::value, so {1} gives "1|0|0" and no counters give
        // "0|0|0".
        const QString expected = c.counters.isEmpty()
            ? "0|0|0"
            : QStringList{QString::number(c.counters.value(0)), QString::number(c.counters.value(1)),
                          QString::number(c.counters.value(2))}
                  .join('|');
        EXPECT_EQ(Row(w, "sevitems", "seq=" + key, "counter1,counter2,counter3"), expected);
        const QString item = Row(w, "sevitems", "seq=" + key, "itemseq");
        // When an item is made it is the second one, itemseq 2; otherwise the line keeps itemseq
        // 0.
        EXPECT_EQ(item, c.items ? "2" : "0");
        // An itemctr row appears only when the line has readings and an item exists.
        EXPECT_EQ(Row(w, "itemctr", "itemseq=2", "counter1,counter2,counter3"), c.readings);
        if (c.items) {
            EXPECT_EQ(Row(w, "maindetl", "itemseq=2", "mainseq,siteseq,productid,serialnum,assetno,details"),
                      "1|1|P200|MV-NEW|A-9|Behind the panel");
            // One schchedule link per schedule of the job.
            EXPECT_EQ(w.Rows("select schedseq from schitems where itemseq=2 order by schedseq").size(),
                      c.scheduleItems);
        }
    }
}

// An equipment line read from Vardun and written back updates its own row; one tied to a maintenance
// item reads the item's quantity and notes.
TEST(VardunJobLines, EquipmentIsUpdatedInPlaceAndReadsItsItem)
{
    TVardunWorld w;
    // Ties job 3's equipment to maintenance item 1, whose quantity and notes the line must then
    // show.
    w.Exec("update sevitems set itemseq=1 where servcardid=3");
    // The trailing space in details must survive both the read and the write back.
    w.Exec("update maindetl set qty=4, details=\"Roof space \", comments=\"Ladder needed\" where itemseq=1");
    auto e = Loaded<TJobCardEquipment>(w, "servcardid=3");
    EXPECT_EQ(e->JobCardID, "3");
    EXPECT_EQ(e->Sequence, 1);
    EXPECT_EQ(e->QtyUsed, 4);
    EXPECT_EQ(e->Details, "Roof space "); // as stored
    EXPECT_EQ(e->Comments, "Ladder needed");
    EXPECT_EQ(e->SerialNo, "MV3");
    EXPECT_EQ(e->GetCounter(0), 5);
    e->SetCounter(1, 9);
    e->DateChecked = EncodeDate(2026, 12, 10);
    QString version;
    // Updating by seq 1 must not add a row; the table stays at 4.
    ASSERT_TRUE(w.Plugin->UpdateItem(e.get(), "1", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(Count(w, "sevitems"), 4);
    EXPECT_EQ(Row(w, "sevitems", "seq=1", "counter1,counter2,datecomp,workedon"), "5|9|2026-12-10|True");
    // The item's readings for this job take the line's counters, including the changed second one.
    EXPECT_EQ(Row(w, "itemctr", "itemseq=1 and servcardid=3", "counter1,counter2,counter3"), "5|9|0");
    EXPECT_EQ(Row(w, "maindetl", "itemseq=1", "serialnum,details,comments"), "MV3|Roof space |Ladder needed");
}

// workedon is written only on Vardun versions above "6.6" compared as text: 10.0 is below it.
TEST(VardunJobLines, WorkedOnByVardunVersion)
{
    struct Case {
        const char* version;
        const char* workedOn;
    };
    // Compared as text, "10.0" sorts below "6.6" because '1' < '6', so 10.0 gets False like 6.5
    // and 6.6.
    for (const Case& c : {Case{"6.5", "False"}, Case{"6.6", "False"}, Case{"6.7", "True"}, Case{"10.0", "False"}}) {
        SCOPED_TRACE(c.version);
        TVardunWorld w;
        SetVersion(w, c.version);
        TJobCardEquipment e(nullptr, caTarget);
        e.JobCardID = "3";
        e.ID = "P200";
        e.DateChecked = EncodeDate(2026, 12, 10);
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(&e, key, version));
        EXPECT_EQ(Row(w, "sevitems", "seq=" + key, "workedon,datecomp"),
                  QStringLiteral("%1|2026-12-10").arg(c.workedOn));
    }
}

// A key that is not a number deletes nothing; each kind deletes its own row.
TEST(VardunJobLines, DeletingLines)
{
    TVardunWorld w;
    TJobCardEquipment equipment(nullptr, caTarget);
    TJobCardLabour labour(nullptr, caTarget);
    TJobCardMaterial material(nullptr, caTarget);
    // Each line kind is paired with the table its rows live in.
    const std::pair<TConduitItem*, const char*> kinds[] = {
        {&equipment, "sevitems"}, {&labour, "time"}, {&material, "sevdetl"}};
    for (const auto& [item, table] : kinds) {
        SCOPED_TRACE(table);
        const int before = Count(w, table);
        // Keys that are not a usable number still return success and delete nothing.
        for (const char* key : {"abc", "", "-1"})
            EXPECT_TRUE(w.Plugin->DeleteItem(item, key));
        EXPECT_EQ(Count(w, table), before);
        // A numeric key deletes exactly that seq from the kind's own table.
        EXPECT_TRUE(w.Plugin->DeleteItem(item, "3"));
        EXPECT_EQ(Count(w, table), before - 1);
        EXPECT_EQ(Count(w, table, "seq=3"), 0);
    }
}

} // namespace
