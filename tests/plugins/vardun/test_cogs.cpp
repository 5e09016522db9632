// Cost-of-goods-sold entries: a job's part line valued at cost, its accounts, the date COGSType gives
// it, and the posted stamp of the line once the entry is posted.
#include "Conduit_COGS.h"
#include "Format.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "invoice_fixture.h"
#include <QDir>
#include <QSet>
#include <map>

using namespace vardun_test;

namespace {

// Job 300 of department CC1 with part line 900, two P100 at cost 6 from van VAN1 on 20 November.
void AddPartLine(TVardunWorld& w, const TColumns& line = {}, const TColumns& job = {})
{
    AddJob(w, 300, "S", "CC1", job);
    TColumns columns = {{"seq", 900}, {"servcardid", 300}, {"date", QDate(2026, 11, 20)}, {"productid", "P100"},
                        {"qty", 2.0}, {"cost", 6.0},       {"location", "VAN1"}};
    for (const auto& [name, value] : line) {
        auto same = std::find_if(columns.begin(), columns.end(),
                                 [&](const auto& c) { return qstrcmp(c.first, name) == 0; });
        if (same != columns.end())
            same->second = value;
        else
            columns.emplace_back(name, value);
    }
    Insert(w, "sevdetl", columns);
}

struct TLoadedEntry {
    std::unique_ptr<TCOGS> Entry;
    bool Result = false;
};

TLoadedEntry LoadEntry(TVardunWorld& w, int seq = 900)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TCOGS::StaticClass(),
                                                               QStringLiteral("sevdetl.seq=%1").arg(seq));
    TLoadedEntry loaded;
    loaded.Entry = std::make_unique<TCOGS>(nullptr, caSource);
    loaded.Entry->SetKeyData(QString::number(seq));
    if (rows->Eof())
        ADD_FAILURE() << "no part line " << seq;
    else
        loaded.Result = w.Plugin->LoadItem(rows.get(), loaded.Entry.get());
    return loaded;
}

TEST(VardunCOGS, AnEntryIsThePartLineAtCostDescribedByItsFirstLine)
{
    struct Case {
        const char* descrip;
        const char* product;
        double qty;
        const char* description;
    };
    const Case cases[] = {
        {"\r\nFilter cartridge", "P100", 2, "2.00 x Filter cartridge"},
        {"", "", 1, "1.00 x Unknown Product"},
        {"", "P300", 1.5, "1.50 x P300"},
        {"   \r\n  ", "P300", 3, "3.00 x P300"},
        {"Valve kit\r\nspare washers", "P200", 1, "1.00 x Valve kit"},
        {"\r\n\r\n  Valve kit  \r\n", "P200", 0.25, "0.25 x Valve kit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TVardunWorld w;
        AddPartLine(w,
                    {{"descrip", QLatin1String(c.descrip)}, {"productid", QLatin1String(c.product)}, {"qty", c.qty}});
        TLoadedEntry l = LoadEntry(w);
        ASSERT_TRUE(l.Result) << w.Lines().join('\n').toStdString();
        const TCOGS& e = *l.Entry;
        EXPECT_EQ(e.Description, c.description);
        EXPECT_EQ(QStringLiteral("%1|%2|%3|%4|%5|%6")
                      .arg(e.JobCardID)
                      .arg(e.SequenceID)
                      .arg(e.Customer->CardID, e.CategoryCode, e.Location, FloatToStr(e.Amount)),
                  "300|900|C001|CC1|VAN1|" + FloatToStr(6 * c.qty));
        EXPECT_EQ(e.Date, EncodeDate(2026, 11, 20));
    }
}

// The product's own accounts, else those of the job's department, else of the default category.
TEST(VardunCOGS, AccountsComeFromTheProductOrTheCategory)
{
    struct Case {
        const char* product;
        const char* accounts; // COGS|inventory
    };
    const Case cases[] = {{"P100", "5-1000|1-1300"}, {"P900", "5-1100|1-1310"}, {"NOPE", "5-1100|1-1310"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        TVardunWorld w;
        Insert(w, "product", {{"productid", "P900"}, {"descrip", "Loose part"}, {"cost", 1.0}});
        w.Plugin->Categories.FindOrAdd("CC1")->SetValue("COGS", "5-1100");
        w.Plugin->Categories.FindOrAdd("CC2")->SetValue("Purchases - Material", "1-1320");
        w.Plugin->Categories.FindOrAdd("")->SetValue("Purchases - Material", "1-1310");
        AddPartLine(w, {{"productid", QLatin1String(c.product)}});
        TLoadedEntry l = LoadEntry(w);
        ASSERT_TRUE(l.Result);
        EXPECT_EQ(l.Entry->COGSAccountCode + '|' + l.Entry->InventoryAccountCode, c.accounts);
    }
}

// COGSType moves the entry to the job's completion or last invoice date, or holds it back until then;
// on both roads, as the invoice date is read through a view.
TEST(VardunCOGS, TheDateRuleMovesOrHoldsTheEntry)
{
    struct Case {
        TCOGSPostType type;
        QDate line;
        QDate completed; // invalid: the job is open
        bool invoiced; // an invoice of 1 December
        bool result;
        QDate date;
        const char* held; // the debug line when held back
    };
    const QDate nov20(2026, 11, 20), dec1(2026, 12, 1), dec5(2026, 12, 5), dec8(2026, 12, 8);
    const Case cases[] = {
        {ctImmediate, dec5, {}, false, true, dec5, ""},
        {ctEndOfJob, nov20, {}, true, false, {}, "Seq #900 is on an open job (300)"},
        {ctEndOfJob, nov20, dec8, false, true, dec8, ""},
        {ctLastInvoice, nov20, dec8, true, true, dec1, ""},
        {ctLastInvoice, dec1, {}, true, true, dec1, ""},
        {ctLastInvoice,
         dec5,
         {},
         true,
         false,
         {},
         "Seq #900 is after the last invoice (2026-12-01 00:00:00) for job (300)"},
        {ctLastInvoiceOrComplete, dec5, dec8, true, true, dec8, ""},
        {ctLastInvoiceOrComplete, nov20, {}, true, true, dec1, ""},
        {ctLastInvoiceOrComplete,
         dec5,
         {},
         true,
         false,
         {},
         "Seq #900 is on an open job (300) and after last invoice (2026-12-01 00:00:00)"},
    };
    for (const Case& c : cases) {
        for (bool provider : {true, false}) {
            SCOPED_TRACE(QStringLiteral("type %1, line %2, %3 road")
                             .arg(int(c.type))
                             .arg(c.line.toString(Qt::ISODate))
                             .arg(provider ? "provider" : "automation")
                             .toStdString());
            TVardunWorld w(provider);
            w.Plugin->COGSType = c.type;
            AddPartLine(w, {{"date", c.line}},
                        c.completed.isValid() ? TColumns{{"datecomp", c.completed}} : TColumns{});
            if (c.invoiced)
                AddInvoice(w, 700, 300, 100, 10);
            w.Debug.clear();
            TLoadedEntry l = LoadEntry(w);
            EXPECT_EQ(l.Result, c.result);
            if (c.result) {
                EXPECT_EQ(l.Entry->Date, QDateToDateTime(c.date));
            }
            EXPECT_EQ(w.Lines().filter("Seq #"), *c.held ? QStringList{QString::fromUtf8(c.held)} : QStringList());
        }
    }
}

TEST(VardunCOGS, AnInactiveDepartmentHoldsTheEntryBack)
{
    TVardunWorld w;
    w.Plugin->CategoryFiltering = true;
    w.Plugin->ActiveCategories = {"CC2=true"};
    AddPartLine(w);
    TLoadedEntry l = LoadEntry(w);
    EXPECT_FALSE(l.Result);
    EXPECT_EQ(w.Lines().filter("Seq #"), QStringList{"Seq #900 has an inactive Category (CC1)"});
    EXPECT_EQ(l.Entry->Amount, 12); // the rest is still read
}

// The demo's unposted part lines travel once: each line is stamped posted, and Vardun keeps no link.
TEST(VardunCOGS, PostedEntriesStampTheirLines)
{
    TVardunWorld w;
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    const QString unposted = "select seq from sevdetl where posted={} and quote#.T. order by seq";
    const QStringList lines = w.Rows(unposted);
    ASSERT_EQ(lines.size(), 40); // one part line per demo invoice
    TCOGSConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    ASSERT_EQ(conduit.PairCount(), 40);
    for (int i = 0; i < conduit.PairCount(); ++i)
        conduit.Pair(i)->SetProcess(true);
    conduit.Post();
    EXPECT_EQ(conduit.PairCount(), 0);
    EXPECT_EQ(target.Writes.size(), 40);
    EXPECT_TRUE(w.Rows(unposted).isEmpty());
    EXPECT_EQ(w.Rows("select distinct posted from sevdetl"), QStringList{"2026-12-12"});
    EXPECT_TRUE(w.Data->LinkKeys("Vardun", "TCOGS").isEmpty());
    conduit.Load();
    EXPECT_EQ(conduit.PairCount(), 0);
}

// Only an entry posted from Vardun stamps its line, found by its number; anything else keeps a link.
TEST(VardunCOGS, TheStampNeedsTheLineAndTheOriginSide)
{
    TVardunWorld w;
    TMemTarget target(w.Data.get());
    TCOGSConduit conduit(w.Plugin.get(), &target);
    struct Case {
        const char* key;
        quint8 action;
        bool marked;
    };
    const Case cases[] = {{"1", uaSourceUpdatesTarget, true},
                          {"2", uaTargetUpdatesSource, false},
                          {"3", uaMarkAsUpdated, true},
                          {"9999", uaSourceUpdatesTarget, false},
                          {"seq", uaSourceUpdatesTarget, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TConduitItemPair pair(&conduit);
        pair.SetUserAction(c.action);
        auto* entry = static_cast<TCOGS*>(pair.Items(caSource));
        entry->SetKeyData(c.key);
        EXPECT_EQ(w.Plugin->MarkCOGSPosted(entry), c.marked);
    }
    EXPECT_EQ(w.Rows("select seq from sevdetl where not (posted={}) order by seq"), (QStringList{"1", "3"}));
    EXPECT_FALSE(w.Plugin->Server().IsOpen("sevdetl"));
}

} // namespace

// The part lines of a scan are copied from their view as the scan reaches them: every line still
// becomes its own entry, and the view's table goes once read, or once its rows are dropped.
TEST(VardunCOGS, ManyPartLinesAreReadAsTheScanGoes)
{
    TVardunWorld w(false);
    const int before = w.Plugin->getDataSet(TCOGS::StaticClass(), QString())->RecordCount();
    AddJob(w, 300, "S", "CC1");
    const int count = 1300; // a few batches of the view
    for (int i = 0; i < count; ++i)
        Insert(w, "sevdetl",
               {{"seq", 1000 + i},
                {"servcardid", 300},
                {"date", QDate(2026, 11, 20)},
                {"productid", "P100"},
                {"qty", 1.0 + i % 3},
                {"cost", double(i + 1)},
                {"location", "VAN1"}});
    const QStringList viewFiles = {TAcctVardun::TempTablePrefix() + "*"};

    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TCOGSConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    QSet<int> seen;
    for (int p = 0; p < conduit.PairCount(); ++p) {
        auto* entry = static_cast<TCOGS*>(conduit.PairItem(caSource, p));
        const int i = entry->KeyData().toInt() - 1000;
        if (i < 0 || i >= count)
            continue;
        seen.insert(i);
        EXPECT_EQ(entry->Amount, double(i + 1) * (1 + i % 3)) << i;
    }
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(QDir(w.DataDir).entryList(viewFiles, QDir::Files), QStringList());

    // Dropped half read, the rows take their table with them.
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TCOGS::StaticClass(), QString());
    EXPECT_EQ(rows->RecordCount(), before + count);
    for (int i = 0; i < 600; ++i)
        rows->Next();
    EXPECT_FALSE(rows->Eof());
    EXPECT_NE(QDir(w.DataDir).entryList(viewFiles, QDir::Files), QStringList());
    rows.reset();
    EXPECT_EQ(QDir(w.DataDir).entryList(viewFiles, QDir::Files), QStringList());

    // Rows that outlive their plugin say so rather than read from it.
    rows = w.Plugin->getDataSet(TCOGS::StaticClass(), QString());
    w.Plugin.reset();
    EXPECT_THROW(for (int i = 0; i < count; ++i) rows->Next(), EVardunError);
}

// A scan gives the entries of one customer one card; a change to one entry's card stays its own.
TEST(VardunCOGS, EntriesOfOneCustomerShareTheirCardUntilOneChangesIt)
{
    TVardunWorld w(false);
    AddJob(w, 300, "S", "CC1");
    AddJob(w, 301, "S", "CC1", {{"customerid", "C002"}});
    for (int i = 0; i < 6; ++i)
        Insert(w, "sevdetl",
               {{"seq", 1000 + i},
                {"servcardid", 300 + i % 2},
                {"date", QDate(2026, 11, 20)},
                {"productid", "P100"},
                {"qty", 1.0},
                {"cost", 2.0},
                {"location", "VAN1"}});
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TCOGSConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    std::map<int, TCOGS*> entries;
    for (int p = 0; p < conduit.PairCount(); ++p) {
        auto* entry = static_cast<TCOGS*>(conduit.PairItem(caSource, p));
        if (entry->KeyData().toInt() >= 1000)
            entries[entry->KeyData().toInt() - 1000] = entry;
    }
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& [i, entry] : entries) {
        EXPECT_EQ(entry->Customer->CardID, i % 2 ? "C002" : "C001") << i;
        EXPECT_EQ(&*entry->Customer, &*entries[i % 2]->Customer) << i;
    }
    EXPECT_NE(&*entries[0]->Customer, &*entries[1]->Customer);

    entries[2]->Customer.Edit().CardID = QStringLiteral("C009");
    EXPECT_EQ(entries[2]->Customer->CardID, "C009");
    EXPECT_EQ(entries[0]->Customer->CardID, "C001");
    EXPECT_EQ(entries[4]->Customer->CardID, "C001");
    EXPECT_EQ(entries[2]->ToXML("X").count("C009"), 1);
    EXPECT_EQ(entries[4]->ToXML("X").count("C009"), 0);
}
