// Vardun's accounting queue: fast sync of cards and products, the kinds read through the queue,
// the posted marks that take records off it, and two profiles sharing it through the cache file.
#include "Conduit_Card.h"
#include "Conduit_Product.h"
#include "Conduit_Purchase.h"
#include "Conduit_Timesheet.h"
#include "IniFile.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Sorted: the queued views keep the table's own order.
QStringList Keys(const QStringList& scan)
{
    QStringList keys;
    for (const QString& row : scan)
        keys << row.section(QLatin1Char('|'), 0, 0);
    keys.sort();
    return keys;
}

QStringList Queue(TVardunWorld& w, const char* kind)
{
    QStringList rows = w.Rows(
        QStringLiteral("select cparams from accqueue where ctranstype==\"%1\"").arg(QLatin1String(kind)));
    for (QString& row : rows)
        row = row.trimmed();
    rows.sort();
    return rows;
}

// Posts a record of the kind from Vardun's side, as the framework does after a successful post.
void Posted(TAcctVardun& plugin, TConduitItem& item, const QString& key)
{
    item.SetKeyData(key);
    item.SetVersion(QStringLiteral("1"));
    item.SetAction(caNew);
    auto other = item.ItemClass()->Create(nullptr, caTarget);
    other->SetKeyData(key);
    plugin.ItemPosted(&item, other.get());
}

void PostedCard(TAcctVardun& plugin, const QString& id)
{
    TCustomer card(nullptr, caSource);
    card.CardID = id;
    Posted(plugin, card, id);
}

bool Linked(TAcctVardun& plugin, TConduitItemClass cls, const QString& key)
{
    QString foreign;
    return plugin.LookupLink(cls, key, foreign, 0);
}

class VardunQueueRoads : public ::testing::TestWithParam<bool> {};

// Each card is queued once, marked as seen once it is in the queue, and offered until it is posted.
TEST_P(VardunQueueRoads, FastSyncOffersCardsUntilTheyArePosted)
{
    TVardunWorld w(GetParam());
    TAcctVardun& p = *w.Plugin;
    p.FastClientSync = true;
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003"}));
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003"}));
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C002", "C003"}));
    EXPECT_EQ(w.Rows("select customerid from customer where type=1 and ap_listid==customerid").size(), 3);

    PostedCard(p, "C002");
    EXPECT_FALSE(Linked(p, TCustomer::StaticClass(), "C002")); // the queue keeps track instead
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C003"}));
    w.Exec("insert into customer (customerid,type,orgname,rev) values ('C\"5',1,[Quote \"Five\"],1)");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C\"5", "C001", "C003"}));
    PostedCard(p, "C\"5");
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C003"}));

    // A card that came from the other side was never queued: it keeps its link.
    TCustomer incoming(nullptr, caTarget);
    Posted(p, incoming, "NEW9");
    EXPECT_TRUE(Linked(p, TCustomer::StaticClass(), "NEW9"));
}

// Customers and suppliers share the queue kind: a lock-mode scan of one never drops the other's
// rows, and marks as seen only the cards it queued.
TEST_P(VardunQueueRoads, LockModeCustomerScanKeepsTheSuppliersQueued)
{
    TVardunWorld w(GetParam());
    TAcctVardun& p = *w.Plugin;
    w.Exec("insert into customer (customerid,type,orgname,rev) values (\"C004\",1,\"No Invoices Ltd\",1)");
    p.FastSupplierSync = true;
    EXPECT_EQ(Keys(w.Scan(TSupplier::StaticClass())), (QStringList{"S001", "S002"}));
    p.FastClientSync = true;
    p.LockCustomerLoadToPendingInvoice = true;
    for (int scan = 0; scan < 2; ++scan) {
        EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003"}));
        EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C002", "C003", "S001", "S002"}));
    }
    EXPECT_EQ(w.Rows("select customerid from customer where ap_listid==\" \""), QStringList{"C004"});
    // Off again, the card without invoices is queued like any unseen card.
    p.LockCustomerLoadToPendingInvoice = false;
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003", "C004"}));
    // Only the ticked departments' invoices count: C002's are all in CC2.
    p.LockCustomerLoadToPendingInvoice = true;
    p.CategoryFiltering = true;
    p.ActiveCategories = {"CC1=true", "CC2="};
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C003"}));
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C003", "S001", "S002"}));
}

TEST_P(VardunQueueRoads, LockModeSupplierScanQueuesSuppliersWithPendingBillsOnce)
{
    TVardunWorld w(GetParam());
    TAcctVardun& p = *w.Plugin;
    p.FastClientSync = true;
    w.Scan(TCustomer::StaticClass());
    w.Exec("update suppinv set sinvposted={^2026/12/01} where sinvno==\"B1004\"");
    p.FastSupplierSync = true;
    p.LockSupplierLoadToPendingBill = true;
    for (int scan = 0; scan < 2; ++scan) {
        EXPECT_EQ(Keys(w.Scan(TSupplier::StaticClass())), QStringList{"S001"});
        EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C002", "C003", "S001"}));
    }
    EXPECT_EQ(w.Rows("select customerid from customer where type=2 and ap_listid==\" \""), QStringList{"S002"});
    if (!GetParam()) {
        EXPECT_TRUE(w.Lines().contains("Supplier Preload count: 1"));
        EXPECT_TRUE(w.Lines().contains("Supplier Preload count: 0"));
    }
}

TEST_P(VardunQueueRoads, FastSyncOfProducts)
{
    TVardunWorld w(GetParam());
    TAcctVardun& p = *w.Plugin;
    p.FastProductSync = true;
    EXPECT_EQ(Keys(w.Scan(TProduct::StaticClass())), (QStringList{"P100", "P200", "P300", "S100"}));
    EXPECT_EQ(Queue(w, "ITEM").size(), 4);
    TProduct product(nullptr, caSource);
    product.ID = "P100";
    Posted(p, product, "P100");
    EXPECT_FALSE(Linked(p, TProduct::StaticClass(), "P100"));
    w.Exec("insert into product (productid,descrip,rev) values (\"P400\",\"Hose\",1)");
    EXPECT_EQ(Keys(w.Scan(TProduct::StaticClass())), (QStringList{"P200", "P300", "P400", "S100"}));
    EXPECT_EQ(Queue(w, "ITEM"), (QStringList{"P200", "P300", "P400", "S100"}));
}

TEST_P(VardunQueueRoads, KindsReadThroughTheQueueLeaveItWhenPosted)
{
    TVardunWorld w(GetParam());
    TAcctVardun& p = *w.Plugin;
    EXPECT_EQ(w.Scan(TTimesheet::StaticClass()).size(), 40);
    EXPECT_EQ(Queue(w, "TIMESHEET").size(), 40);
    EXPECT_EQ(Keys(w.Scan(TPurchase::StaticClass())), (QStringList{"1", "2", "3", "4"}));
    p.MarkQueuedPosted("TIMESHEET", "3");
    p.MarkQueuedPosted("ORDER", "Q\"'1"); // any key reaches the statements unchanged in meaning
    EXPECT_EQ(w.Rows("select cparams, cstatus, ctranstype from acclog order by ctranstype"),
              (QStringList{"Q\"'1|POSTED OK|ORDER", "3|POSTED OK|TIMESHEET"}));
    const QStringList keys = Keys(w.Scan(TTimesheet::StaticClass()));
    EXPECT_EQ(keys.size(), 39);
    EXPECT_FALSE(keys.contains("3"));
    EXPECT_EQ(Queue(w, "TIMESHEET").size(), 39);
    // A filter narrows the view, never the queue.
    EXPECT_EQ(Keys(w.Scan(TTimesheet::StaticClass(), "employeeid=\"E001\"")).size(), 19);
}

// A posted timesheet or order is stamped only when its key names a row Vardun holds; one that names
// none logs nothing and keeps its link instead, so it is not offered again as new.
TEST(VardunQueue, QueuedKindsAreStampedOnlyForRowsVardunHolds)
{
    TVardunWorld w;
    struct Case {
        TConduitItemClass cls;
        const char* key;
        bool stamped;
    };
    const Case cases[] = {
        {TTimesheet::StaticClass(), "3", true},    {TTimesheet::StaticClass(), "999", false},
        {TTimesheet::StaticClass(), "abc", false}, {TPurchase::StaticClass(), "2", true},
        {TPurchase::StaticClass(), "77", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString kind = c.cls == TPurchase::StaticClass() ? "ORDER" : "TIMESHEET";
        w.Scan(c.cls);
        auto item = c.cls->Create(nullptr, caSource);
        Posted(*w.Plugin, *item, c.key);
        EXPECT_EQ(Linked(*w.Plugin, c.cls, c.key), !c.stamped);
        EXPECT_EQ(w.Rows("select cparams from acclog where ctranstype==" + VfpString(kind)
                         + " and cparams==" + VfpString(c.key))
                      .size(),
                  c.stamped ? 1 : 0);
        EXPECT_EQ(Queue(w, kind.toLatin1().constData()).contains(c.key), false);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunQueueRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// Two profiles post from one Vardun installation: a queued card leaves the queue once both have
// posted it, and a profile that has posted it is not offered it again meanwhile.
TEST(VardunQueue, TwoProfilesShareTheQueueThroughTheCacheFile)
{
    TVardunWorld w;
    TAcctVardun& p = *w.Plugin;
    p.FastClientSync = true;
    {
        TIniFile cache(w.AppDir + "Vardun.cache");
        cache.EraseSection("Profiles");
        cache.WriteString("Profiles", "first", "20261212100000000");
        cache.WriteString("Profiles", "second", "20261212100000000");
    }
    auto as = [&](const char* profile) {
        SetProgramPaths(w.AppDir, "tarnwell");
        UseProfile(QLatin1String(profile));
    };
    const QStringList all = {"C001", "C002", "C003"};

    as("first");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), all);
    PostedCard(p, "C001");
    EXPECT_EQ(Queue(w, "CUSTOMER"), all);
    EXPECT_EQ(TIniFile(w.AppDir + "Vardun.cache").ReadString("TCustomer", "C001", "-"), "{first}");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C002", "C003"}));

    as("second");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), all);
    PostedCard(p, "C001");
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C002", "C003"}));
    EXPECT_FALSE(TIniFile(w.AppDir + "Vardun.cache").ValueExists("TCustomer", "C001"));
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C002", "C003"}));
    as("first");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C002", "C003"}));
    SetProgramPaths(w.AppDir, "tarnwell");
}

// A profile in lock mode is offered only the cards with pending invoices, and takes off the queue
// only the rows no other profile still has to post: the other profile still gets every card.
TEST(VardunQueue, LockModeLeavesOtherProfilesTheirQueueRows)
{
    TVardunWorld w;
    TAcctVardun& p = *w.Plugin;
    p.FastClientSync = true;
    w.Exec("insert into customer (customerid,type,orgname,rev) values (\"C004\",1,\"No Invoices Ltd\",1)");
    {
        TIniFile cache(w.AppDir + "Vardun.cache");
        cache.EraseSection("Profiles");
        cache.WriteString("Profiles", "first", "20261212100000000");
        cache.WriteString("Profiles", "second", "20261212100000000");
    }
    auto as = [&](const char* profile, bool lock) {
        SetProgramPaths(w.AppDir, "tarnwell");
        UseProfile(QLatin1String(profile));
        p.LockCustomerLoadToPendingInvoice = lock;
    };
    const QStringList all = {"C001", "C002", "C003", "C004"};

    as("second", false);
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), all);
    as("first", true);
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003"}));
    EXPECT_EQ(Queue(w, "CUSTOMER"), all);
    PostedCard(p, "C001");
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C002", "C003"}));
    EXPECT_EQ(Queue(w, "CUSTOMER"), all);

    as("second", false);
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), all);
    PostedCard(p, "C001");
    PostedCard(p, "C004");
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C002", "C003", "C004"}));
    // C004 is posted by every profile but the one locked away from it: its row may go now. C001,
    // with invoices still pending, is queued again for the locked profile.
    as("first", true);
    EXPECT_EQ(Keys(w.Scan(TCustomer::StaticClass())), (QStringList{"C001", "C002", "C003"}));
    EXPECT_EQ(Queue(w, "CUSTOMER"), (QStringList{"C001", "C002", "C003"}));
    SetProgramPaths(w.AppDir, "tarnwell");
}

TEST(VardunQueue, AllProfilesPostedCountsEveryProfileThatConnected)
{
    TVardunWorld w(true, false);
    TAcctVardun& p = *w.Plugin;
    struct Case {
        QStringList profiles;
        QString before;
        bool all;
        QString after; // "-" for no entry
    };
    const Case cases[] = {
        {{"."}, "", true, "-"},         {{".", "b"}, "", false, "{.}"},
        {{".", "b"}, "{b}", true, "-"}, {{".", "b", "c"}, "{b}", false, "{b} {.}"},
        {{"."}, "{.}", true, "-"},
    };
    for (const Case& c : cases) {
        {
            TIniFile cache(w.AppDir + "Vardun.cache");
            cache.EraseSection("Profiles");
            cache.EraseSection("TSupplier");
            for (const QString& profile : c.profiles)
                cache.WriteString("Profiles", profile, "1");
            if (!c.before.isEmpty())
                cache.WriteString("TSupplier", "S001", c.before);
        }
        TSupplier card(nullptr, caSource);
        card.SetKeyData("S001");
        EXPECT_EQ(p.AllProfilesPosted(&card), c.all) << c.profiles.join(',').toStdString();
        EXPECT_EQ(TIniFile(w.AppDir + "Vardun.cache").ReadString("TSupplier", "S001", "-"), c.after);
    }
}

} // namespace
