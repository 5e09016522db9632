// Timesheets: time rows of Vardun's TIMESHEET queue with their customer and employee, and the mark
// that logs a posted one and takes it off the queue.
#include "Conduit_Timesheet.h"
#include "Format.h"
#include "TestPlugins.h"
#include "invoice_fixture.h"

using namespace vardun_test;

namespace {

TEST(VardunTimesheets, ATimesheetCarriesItsCustomerAndEmployee)
{
    TVardunWorld w;
    // A row whose customer and employee Vardun does not hold; the employee's ID has a quote.
    Insert(w, "time",
           {{"seq", 950},
            {"servcardid", 2},
            {"customerid", "C404"},
            {"employeeid", "O'NEIL"},
            {"date", QDate(2026, 12, 3)},
            {"type", "TRAVEL"},
            {"hours", 0.75},
            {"cost", 40.0},
            {"tscomment", "Drive to site"}});
    struct Case {
        const char* key;
        const char* row; // customer|organisation|employee|name|job|category|date|labour|hours|cost|description
    };
    const Case cases[] = {
        {"1", "C001|Acme Plumbing Pty Ltd|E001|Sam Brown|1|CC1|2026-12-06|LAB|1.5|60|Labour on site"},
        {"950", "C404||O'NEIL||2|CC2|2026-12-03|TRAVEL|0.75|40|Drive to site"},
    };
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TTimesheet::StaticClass(), QString());
    EXPECT_EQ(rows->RecordCount(), 40 + 1); // a labour line per demo invoice, and the row above
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        bool found = false;
        for (rows->First(); !rows->Eof() && !found; rows->Next()) {
            if (w.Plugin->getKey(TTimesheet::StaticClass(), rows.get()) != c.key)
                continue;
            found = true;
            TTimesheet t(nullptr, caSource);
            ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), &t));
            EXPECT_EQ(QStringList({t.Customer.CardID, t.Customer.OrgName, t.Employee.EmployeeID,
                                   t.Employee.Name.GetFull().trimmed(), t.JobCardID, t.CategoryCode,
                                   FormatDateTime("yyyy-mm-dd", t.Date), t.LabourCode, FloatToStr(t.Hours),
                                   FloatToStr(t.Cost), t.Description})
                          .join('|'),
                      c.row);
            EXPECT_EQ(t.SequenceID, QString::fromLatin1(c.key).toInt());
            EXPECT_TRUE(t.PayrollAccountCode.isEmpty() && t.LabourAccountCode.isEmpty());
        }
        EXPECT_TRUE(found);
    }
}

// Posted timesheets are logged "POSTED OK" and leave the queue instead of getting a link; the next
// scan offers none of them again.
TEST(VardunTimesheets, PostedTimesheetsLeaveTheQueue)
{
    TVardunWorld w;
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TTimesheetConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    ASSERT_EQ(conduit.PairCount(), 40); // a labour line per demo invoice
    conduit.Post();
    EXPECT_EQ(conduit.PairCount(), 0);
    EXPECT_EQ(target.Writes.size(), 40);
    EXPECT_TRUE(w.Rows("select cparams from accqueue where ctranstype==\"TIMESHEET\"").isEmpty());
    EXPECT_EQ(w.Rows("select distinct cstatus from acclog where ctranstype==\"TIMESHEET\"").join(','), "POSTED OK");
    EXPECT_EQ(w.Rows("select cparams from acclog where ctranstype==\"TIMESHEET\"").size(), 40);
    EXPECT_TRUE(w.Data->LinkKeys("Vardun", "TTimesheet").isEmpty());
    conduit.Load();
    EXPECT_EQ(conduit.PairCount(), 0);
}

} // namespace
