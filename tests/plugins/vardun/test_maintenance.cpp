// Maintenance contracts written into Vardun: the contract, its sites, the items at each site and the
// schedules with the items they cover.
#include "Conduit_Maintenance.h"
#include "VardunServer.h"
#include "vardun_fixture.h"
#include <functional>

using namespace vardun_test;

namespace {

const char* const kTables[] = {"maintain", "mainsite", "maindetl", "schedule", "schitems"};

QStringList Totals(TVardunWorld& w)
{
    QStringList totals;
    for (const char* table : kTables)
        totals << QLatin1String(table) + '='
                + QString::number(w.Rows(QStringLiteral("select * from %1").arg(QLatin1String(table))).size());
    return totals;
}

TMaintenanceSite* AddSite(TMaintenance& contract, const QString& card)
{
    TMaintenanceSite* site = contract.Sites.Add();
    site->Site.CardID = card;
    return site;
}

TMaintenanceItem* AddItem(TMaintenanceSite* site, const QString& serial, const QString& product)
{
    TMaintenanceItem* item = site->Items.Add();
    item->Serial = serial;
    item->ProductID = product;
    return item;
}

// Demo contract MC001 as the other side sends it back, its ID in lower case: the demo's site C001
// keeps HW-0001 and gains a heater with a lower-case serial covered by a new schedule; a second site
// C002 has one item.
std::unique_ptr<TMaintenance> ContractMC001()
{
    auto contract = std::make_unique<TMaintenance>(nullptr, caTarget);
    contract->ID = "mc001";
    contract->Prefix = "mc";
    contract->Customer.CardID = "C001";
    contract->Details = "Two sites from next year.";
    TMaintenanceSite* home = AddSite(*contract, "C001");
    AddItem(home, "HW-0001", "p200")->Details = "Hot water system";
    AddItem(home, "hw-0002", "P200")->Comments = "Heater in the shed";
    TMaintenanceSchedule* schedule = home->Schedules.Add();
    schedule->ScheduleType = "QUARTER";
    schedule->Description = "Quarterly check";
    schedule->Notes = "Check the anode.";
    schedule->EmployeeID = "E002";
    schedule->NextSchedule = EncodeDate(2027, 1, 15);
    schedule->Period = spLastSun;
    schedule->Frequency = 3;
    for (const char* covered : {"hw-0002", "HW-0404"})
        schedule->Items.Add()->ItemID = QLatin1String(covered);
    TMaintenanceSite* shop = AddSite(*contract, "C002");
    AddItem(shop, "SH-1", "P100");
    return contract;
}

// A contract written twice finds its row, sites, items and schedules again by ID, customer, serial
// and schedule type: nothing is added twice.
TEST(VardunMaintenance, AContractWrittenTwiceKeepsSingleSitesAndItems)
{
    TVardunWorld w;
    auto contract = ContractMC001();
    const QStringList sites = {"1|1|C001", "1|2|C002"};
    const QStringList items = {"1|1|HW-0001|P200|Hot water system|", "1|1|HW-0002|P200||Heater in the shed",
                               "1|2|SH-1|P100||"};
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE(write);
        QString key = "K-from-the-other-side", version;
        ASSERT_TRUE(w.Plugin->UpdateItem(contract.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.Rows("select mano, prefix, customerid, details, mainseq from maintain"),
                  QStringList{"MC001|MC|C001|Two sites from next year.|1"});
        EXPECT_EQ(w.Rows("select mainseq, siteseq, customerid from mainsite order by siteseq"), sites);
        EXPECT_EQ(
            w.Rows("select mainseq, siteseq, serialnum, productid, details, comments from maindetl order by itemseq"),
            items);
        // The demo's annual schedule stays beside the quarterly one.
        EXPECT_EQ(w.Rows("select siteseq, schedtype, pertype, period, nextsched, scheddesc, mainwork, employeeid "
                         "from schedule order by schedseq"),
                  (QStringList{"1|ANNUAL|Years|1|2027-01-11|Annual service||E001",
                               "1|QUARTER|LastSun|3|2027-01-15|Quarterly check|Check the anode.|E002"}));
        // The new schedule covers the heater found by its upper-case serial; HW-0404 is no item.
        EXPECT_EQ(w.Rows("select s.schedtype, d.serialnum, i.qty from schitems i, schedule s, maindetl d "
                         "where i.schedseq=s.schedseq and i.itemseq=d.itemseq order by i.schedseq"),
                  (QStringList{"ANNUAL|HW-0001|1", "QUARTER|HW-0002|1"}));
        // The scan finds the contract under the key and version the write answered with.
        EXPECT_EQ(w.Scan(TMaintenance::StaticClass()), QStringList{"MC001|" + version});
    }
}

TMaintenanceSchedule* AddSchedule(TMaintenanceSite* site, const QString& type, const QString& description,
                                  TMaintenanceSchedulePeriod period, int frequency, const QString& item)
{
    TMaintenanceSchedule* schedule = site->Schedules.Add();
    schedule->ScheduleType = type;
    schedule->Description = description;
    schedule->Period = period;
    schedule->Frequency = frequency;
    schedule->NextSchedule = EncodeDate(2027, 1, 11);
    schedule->EmployeeID = "E001";
    schedule->Items.Add()->ItemID = item;
    return schedule;
}

// A site's open schedule is found again by its type (and period, where the site has more than one of
// a type): a changed one is written over its row, a new one is added once, and one the record ends
// is never taken for another. Schedules of another site stay as they are.
TEST(VardunMaintenance, OpenSchedulesAreFoundAgain)
{
    const QString annual = "1|ANNUAL|Years|1|2027-01-11|Annual service|";
    const QString quarterly = "91|QUARTER|LastSun|3|2027-01-15|Quarterly check|";
    struct Case {
        const char* name;
        std::function<void(TMaintenanceSite*)> change;
        QStringList schedules;
        QStringList covered;
    };
    const Case cases[] = {
        {"sent again", [](TMaintenanceSite*) {}, {annual, quarterly}, {"1|HW-0001", "91|HW-0002"}},
        {"changed",
         [](TMaintenanceSite* site) {
             TMaintenanceSchedule* s = site->Schedules[0];
             s->Description = "Bimonthly check";
             s->Period = spMonths;
             s->Frequency = 2;
             s->NextSchedule = EncodeDate(2027, 2, 15);
             s->Items.Add()->ItemID = "HW-0001";
         },
         {annual, "91|QUARTER|Months|2|2027-02-15|Bimonthly check|"},
         {"1|HW-0001", "91|HW-0001", "91|HW-0002"}},
        {"another of the same type",
         [](TMaintenanceSite* site) { AddSchedule(site, "QUARTER", "Half-yearly check", spMonths, 6, "HW-0001"); },
         {annual, quarterly, "92|QUARTER|Months|6|2027-01-11|Half-yearly check|"},
         {"1|HW-0001", "91|HW-0002", "92|HW-0001"}},
        {"the site's own schedule sent back",
         [](TMaintenanceSite* site) { AddSchedule(site, "ANNUAL", "Annual service and flush", spYears, 1, "HW-0001"); },
         {"1|ANNUAL|Years|1|2027-01-11|Annual service and flush|", quarterly},
         {"1|HW-0001", "91|HW-0002"}},
        {"ended and replaced",
         [](TMaintenanceSite* site) {
             AddSchedule(site, "ANNUAL", "Annual service, new terms", spYears, 1, "HW-0001");
             AddSchedule(site, "ANNUAL", "Ends", spYears, 1, "HW-0001")->Expiry = EncodeDate(2026, 12, 31);
         },
         {annual + "2026-12-31", quarterly, "92|ANNUAL|Years|1|2027-01-11|Annual service, new terms|"},
         {"1|HW-0001", "91|HW-0002", "92|HW-0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w;
        auto contract = ContractMC001();
        // Another contract's site with a schedule of the same type; new schedules are numbered after it.
        w.Exec("insert into schedule (schedseq, siteseq, schedtype, scheddesc, pertype, period) "
               "values (90, 9, \"QUARTER\", \"Other site\", \"Months\", 3)");
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(contract.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        c.change(contract->Sites[0]);
        for (int write = 1; write <= 2; ++write) {
            SCOPED_TRACE(write);
            ASSERT_TRUE(w.Plugin->NewItem(contract.get(), key, version))
                << ErrorsText(w.Plugin->Errors()).toStdString();
            EXPECT_EQ(w.Rows("select schedseq, schedtype, pertype, period, nextsched, scheddesc, expires from schedule "
                             "where siteseq=1 order by schedseq"),
                      c.schedules);
            EXPECT_EQ(w.Rows("select i.schedseq, d.serialnum from schitems i, maindetl d where i.itemseq=d.itemseq "
                             "order by i.schedseq, d.serialnum"),
                      c.covered);
            EXPECT_EQ(w.Rows("select schedseq, siteseq, scheddesc, period from schedule where siteseq#1"),
                      QStringList{"90|9|Other site|3"});
        }
    }
}

// Items the record no longer lists leave their site; those of other sites and contracts stay.
TEST(VardunMaintenance, ItemsNoLongerListedAreRemovedFromTheirSite)
{
    TVardunWorld w;
    auto contract = ContractMC001();
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(contract.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "MC001");
    contract->Sites[0]->Items.Delete(0);
    contract->Sites[0]->Schedules.Clear();
    contract->Sites[1]->Items.Clear();
    AddItem(contract->Sites[1], "sh-2", "P100");
    ASSERT_TRUE(w.Plugin->NewItem(contract.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select siteseq, serialnum from maindetl order by itemseq"), (QStringList{"1|HW-0002", "2|SH-2"}));
}

// A contract is refused before anything is written when its ID is blank or a customer cannot be
// translated; a site of the contract's own customer adds no error of its own.
TEST(VardunMaintenance, UnknownCustomersAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* id;
        const char* customer;
        QStringList sites;
        const char* errors;
    };
    const Case cases[] = {
        {"MC9", "C404", {"C404", "C002"}, "-1 : Cannot Find Maintenance Customer [C404]"},
        {"MC9",
         "C001",
         {"X1", "C001", "X2"},
         "-1 : Cannot Find Site Customer [X1]\n-1 : Cannot Find Site Customer [X2]"},
        {" ", "C001", {"C001"}, "-1 : Maintenance contract has no ID"},
    };
    TVardunWorld w;
    const QStringList before = Totals(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        TMaintenance contract(nullptr, caTarget);
        contract.ID = QLatin1String(c.id);
        contract.Customer.CardID = QLatin1String(c.customer);
        for (const QString& card : c.sites)
            AddItem(AddSite(contract, card), "S-" + card, "P100");
        QString key, version;
        EXPECT_FALSE(w.Plugin->NewItem(&contract, key, version));
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), c.errors);
        EXPECT_EQ(Totals(w), before);
    }
}

// A schedule with an expiry ends the site's first schedule of its type and writes nothing else.
TEST(VardunMaintenance, AnExpiringScheduleEndsTheFirstOfItsType)
{
    TVardunWorld w;
    TMaintenance contract(nullptr, caTarget);
    contract.ID = "MC001";
    contract.Customer.CardID = "C001";
    TMaintenanceSite* site = AddSite(contract, "C001");
    AddItem(site, "HW-0001", "P200");
    TMaintenanceSchedule* schedule = site->Schedules.Add();
    schedule->ScheduleType = "ANNUAL";
    schedule->Description = "Not written";
    schedule->Expiry = EncodeDate(2026, 12, 31);
    schedule->Items.Add()->ItemID = "HW-0001";
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(&contract, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(w.Rows("select schedtype, scheddesc, expires from schedule"),
              QStringList{"ANNUAL|Annual service|2026-12-31"});
    EXPECT_EQ(w.Rows("select schedseq, itemseq from schitems"), QStringList{"1|1"});
}

// Values are passed whatever quotes they hold; a server error fails the contract with its message and
// leaves no table open.
TEST(VardunMaintenance, QuotedValuesAndServerErrors)
{
    TVardunWorld w;
    TMaintenance contract(nullptr, caTarget);
    contract.ID = "MC\"7'";
    contract.Customer.CardID = "C003";
    AddItem(AddSite(contract, "C003"), "O'B\"1", "P100");
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(&contract, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "MC\"7'");
    EXPECT_EQ(w.Rows("select serialnum from maindetl where siteseq=2"), QStringList{"O'B\"1"});

    w.Exec("delete from sysvar where var==\"MSITESEQ\"");
    AddItem(AddSite(contract, "C002"), "S-2", "P100");
    EXPECT_FALSE(w.Plugin->NewItem(&contract, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Counter MSITESEQ missing");
    for (const char* table : kTables)
        EXPECT_FALSE(w.Plugin->Server().IsOpen(QLatin1String(table))) << table;
    EXPECT_EQ(w.Rows("select customerid from mainsite order by siteseq"), (QStringList{"C001", "C003"}));
}

TEST(VardunMaintenance, LoadAndDeleteLeaveVardunAlone)
{
    TVardunWorld w;
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TMaintenance::StaticClass(), QString());
    TMaintenance contract(nullptr, caSource);
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), &contract));
    EXPECT_EQ(contract.ID, "");
    const QStringList before = Totals(w);
    EXPECT_TRUE(w.Plugin->DeleteItem(&contract, "MC001"));
    EXPECT_EQ(Totals(w), before);
}

} // namespace
