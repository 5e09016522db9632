// Maintenance contracts: the schedule periods, meter counters, the lookup by serial, and the tree
// of sites, items and schedules that a contract owns.
#include "Conduit_Maintenance.h"
#include <gtest/gtest.h>

namespace {

// The table pins each period's ordinal and name together for the four plain periods and a spread
// of weekday entries, and the loop below checks all 35 weekday names by formula. For example,
// spThirdWed is weekday 2 and position 2, so 4 + 5*2 + 2 = 16. spLastSun is weekday 6 and position
// 4, so 4 + 30 + 4 = 38.
TEST(RecordsMaintenance, SchedulePeriodNamesAndOrdinals)
{
    struct Case {
        TMaintenanceSchedulePeriod period;
        int ordinal;
        const char* name;
    };
    const Case cases[] = {
        {spDays, 0, "Days"},
        {spWeeks, 1, "Weeks"},
        {spMonths, 2, "Months"},
        {spYears, 3, "Years"},
        {spFirstMon, 4, "FirstMon"},
        {spSecondMon, 5, "SecondMon"},
        {spThirdMon, 6, "ThirdMon"},
        {spFourthMon, 7, "FourthMon"},
        {spLastMon, 8, "LastMon"},
        {spFirstTue, 9, "FirstTue"},
        {spLastTue, 13, "LastTue"},
        {spThirdWed, 16, "ThirdWed"},
        {spSecondThu, 20, "SecondThu"},
        {spFourthFri, 27, "FourthFri"},
        {spFirstSat, 29, "FirstSat"},
        {spLastSat, 33, "LastSat"},
        {spFirstSun, 34, "FirstSun"},
        {spFourthSun, 37, "FourthSun"},
        {spLastSun, 38, "LastSun"},
    };
    for (const Case& c : cases) {
        // Casting to int checks the enumerator's own value, so reordering the enum fails here even
        // if every name still matches.
        EXPECT_EQ(int(c.period), c.ordinal) << c.name;
        EXPECT_EQ(MaintenanceSchedulePeriodName(c.ordinal), QString::fromUtf8(c.name));
    }
    // The n-th of weekday w (Monday 0, First 0) sits at 4 + 5w + n.
    const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char* const nths[] = {"First", "Second", "Third", "Fourth", "Last"};
    for (int w = 0; w < 7; ++w)
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(MaintenanceSchedulePeriodName(4 + 5 * w + n),
                      QString::fromUtf8(nths[n]) + QString::fromUtf8(days[w]));
    // There are 4 plain periods plus 7 weekdays times 5 positions, which gives 39, so valid
    // ordinals run from 0 to 38.
    EXPECT_EQ(MaintenanceSchedulePeriodCount, 39);
    EXPECT_EQ(MaintenanceSchedulePeriodNames().size(), 39);
    // Ordinals outside 0..38 on either side give an empty string rather than an error.
    EXPECT_EQ(MaintenanceSchedulePeriodName(39), QString());
    EXPECT_EQ(MaintenanceSchedulePeriodName(-1), QString());
}

TEST(RecordsMaintenance, CountersGrowOnReadAndWrite)
{
    TMaintenanceItemCounter counter;
    EXPECT_EQ(counter.CounterCount(), 0);
    // A read past the end grows the list. Reading index 3 on an empty counter leaves four empty
    // entries, 0 to 3, so GetCounter changes the object.
    EXPECT_EQ(counter.GetCounter(3), QString());
    EXPECT_EQ(counter.CounterCount(), 4);
    counter.SetCounter(1, QStringLiteral(" 1234 "));
    // Writing inside the current size leaves the count alone.
    EXPECT_EQ(counter.CounterCount(), 4);
    // Stored as written, read trimmed.
    EXPECT_EQ(counter.GetCounter(1), QStringLiteral("1234"));
    // Writing at index 6 grows the list from 4 to 7 entries, and the gap at 4 and 5 reads empty.
    counter.SetCounter(6, QStringLiteral("9"));
    EXPECT_EQ(counter.CounterCount(), 7);
    EXPECT_EQ(counter.GetCounter(5), QString());
    EXPECT_EQ(counter.GetCounter(6), QStringLiteral("9"));
    // A negative index throws EListError on both read and write, and neither failed call changes
    // the count of 7.
    EXPECT_THROW(counter.GetCounter(-1), EListError);
    EXPECT_THROW(counter.SetCounter(-1, QStringLiteral("x")), EListError);
    EXPECT_EQ(counter.CounterCount(), 7);
}

TEST(RecordsMaintenance, LookupBySerial)
{
    TMaintenanceItems items;
    TMaintenanceItem* first = items.Add();
    first->Serial = QStringLiteral("SN-1");
    first->ItemID = QStringLiteral("A");
    TMaintenanceItem* second = items.Add();
    second->Serial = QStringLiteral("SN-1");
    second->ItemID = QStringLiteral("B");
    // The third item gets only a serial and is reached through items[2] in the table below.
    items.Add()->Serial = QStringLiteral("SN-2");
    struct Case {
        const char* serial;
        TMaintenanceItem* expected;
    };
    // With two items on SN-1 the first one added wins. The match is exact, so a change of case or
    // a trailing space finds nothing, and an empty serial matches none of the three items.
    const Case cases[] = {
        {"SN-1", first}, {"SN-2", items[2]}, {"sn-1", nullptr}, {"SN-1 ", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(items.FindBySerial(QString::fromUtf8(c.serial)), c.expected) << c.serial;
    EXPECT_EQ(TMaintenanceItems().FindBySerial(QString()), nullptr);
}

TEST(RecordsMaintenance, ContractTree)
{
    TMaintenance contract(nullptr, caTarget);
    EXPECT_EQ(contract.Customer.Account(), caTarget);
    EXPECT_EQ(contract.Sites.Count(), 0);
    TMaintenanceSite* site = contract.Sites.Add();
    site->Site.CardID = QStringLiteral("SITE1");
    TMaintenanceItem* item = site->Items.Add();
    // A new item starts with a warranty period of spDays and a quantity of zero.
    EXPECT_EQ(item->WarrantyPeriod, spDays);
    EXPECT_EQ(item->Quantity, 0);
    // Counters is a list of counter rows, and each row holds its own indexed strings, so index 0
    // here is inside the first row only.
    item->Counters.Add()->SetCounter(0, QStringLiteral("100"));
    TMaintenanceSchedule* schedule = site->Schedules.Add();
    schedule->Period = spLastSun;
    TMaintenanceScheduleItem* covered = schedule->Items.Add();
    covered->ItemID = QStringLiteral("A");
    covered->Hours = 1.5;
    // Values written through the pointers that Add returned are visible from the contract's root
    // through the Sites, Items, Counters and Schedules indexers.
    EXPECT_EQ(contract.Sites[0]->Items[0]->Counters[0]->GetCounter(0), QStringLiteral("100"));
    EXPECT_EQ(contract.Sites[0]->Schedules[0]->Items[0]->Hours, 1.5);
    // Sites holds one entry, so index 1 is out of range. Like a negative index on Schedules, it
    // makes GetItem throw.
    EXPECT_THROW(contract.Sites.GetItem(1), EListError);
    EXPECT_THROW(site->Schedules.GetItem(-1), EListError);

    // A new prepaid time starts with Unlimited false.
    TMaintenancePrepaidTimes prepaid;
    TMaintenancePrepaidTime* time = prepaid.Add();
    EXPECT_FALSE(time->Unlimited);
    EXPECT_EQ(prepaid.Count(), 1);
}

} // namespace
