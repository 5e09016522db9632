// What the plugin does per record kind: capabilities, code sections, the routine each operation
// reaches, the error boundary around it, and the posted marks with their fallback to the link.
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_JobCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Purchase.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Only the code kinds have a named code section; every other kind answers with an empty name.
TEST(VardunDispatch, SupportedOperationsAndCodeSections)
{
    struct Case {
        TConduitItemClass cls;
        int operations;
        const char* section;
    };
    const Case cases[] = {
        {TCustomer::StaticClass(), 15, ""},
        {TSupplierCode::StaticClass(), 15, "Customer Type"},
        {TGLCode::StaticClass(), 15, "Account No"},
        {TProductCode::StaticClass(), 15, "Product Type"},
        {TJobCode::StaticClass(), 15, "Job Code"},
        {TJobCardTask::StaticClass(), 1, ""},
        {TShippingNote::StaticClass(), 2, ""},
        {TPayment::StaticClass(), 2, ""},
        {TPurchase::StaticClass(), 3, ""},
        {TBill::StaticClass(), 3, ""},
        {TInvoice::StaticClass(), 3, ""},
        {TReceipt::StaticClass(), 3, ""},
        {TCOGS::StaticClass(), 1, ""},
        {TTimesheet::StaticClass(), 1, ""},
        {TProductMovement::StaticClass(), 15, ""},
        {TAssignment::StaticClass(), 15, ""},
        {TScriptRecord::StaticClass(), 15, ""},
        {TMemRecord::StaticClass(), 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TAcctVardun::SupportedOperationsOf(c.cls), c.operations) << c.cls->ClassName().toStdString();
        EXPECT_EQ(TAcctVardun::CodeSectionNameOf(c.cls), QString::fromUtf8(c.section))
            << c.cls->ClassName().toStdString();
    }
    TVardunWorld w(true, false);
    // Asking a running plugin for a section that the kind does not have writes one debug line
    // naming the class.
    w.Plugin->CodeSectionName(TCustomer::StaticClass());
    EXPECT_EQ(w.Lines(), QStringList{"No Code Section implemented for TCustomer"});
}

// Routes of the plugin made visible, and routines of the test put in for some kinds.
class TRoutedVardun : public TAcctVardun {
public:
    using TAcctVardun::TAcctVardun;
    // Test routes are searched before the plugin's own. The first route whose class is the same
    // and whose operations include the bit wins.
    std::vector<TVardunRoute> Routes;
    // Optional. When it is empty, or returns an empty mark, the plugin's own mark is used.
    std::function<TVardunMark(TConduitItem*)> Marks;

    const TVardunRoute* Route(TConduitItemClass itemClass, int operation) const override
    {
        for (const TVardunRoute& route : Routes)
            if (itemClass == route.Class() && (route.Operations & operation))
                return &route;
        return TAcctVardun::Route(itemClass, operation);
    }

protected:
    TVardunMark PostedMark(TConduitItem* item) const override
    {
        if (Marks)
            if (TVardunMark mark = Marks(item))
                return mark;
        return TAcctVardun::PostedMark(item);
    }
};

TEST(VardunDispatch, EachOperationReachesTheRowOfTheNearestClass)
{
    TRoutedVardun p(nullptr);
    auto classOf = [&](TConduitItemClass cls, int operation) {
        // The base Route is called directly, so only the plugin's own table is consulted. A kind
        // without a row of its own gets the row of its nearest listed ancestor, as TGLCode gets
        // TCode.
        const TVardunRoute* route = p.TAcctVardun::Route(cls, operation);
        return route ? route->Class()->ClassName() : QStringLiteral("none");
    };
    EXPECT_EQ(classOf(TJobCode::StaticClass(), opNew), "TJobCode");
    EXPECT_EQ(classOf(TGLCode::StaticClass(), opNew), "TCode");
    EXPECT_EQ(classOf(TProductCode::StaticClass(), opDelete), "TProductCode");
    EXPECT_EQ(classOf(TCustomCode::StaticClass(), opRead), "none");
    EXPECT_EQ(classOf(TInvoice::StaticClass(), opUpdate), "none");
    EXPECT_EQ(classOf(TPayment::StaticClass(), opRead), "none");
    EXPECT_EQ(classOf(TJobCardTask::StaticClass(), opNew), "none");
    EXPECT_EQ(classOf(TProductMovement::StaticClass(), opRead), "none");
}

TEST(VardunDispatch, KindsWithoutTheirRoutineAnswerNotImplemented)
{
    TVardunWorld w;
    TProductMovement movement(nullptr, caTarget);
    TInvoice invoice(nullptr, caTarget);
    TShippingNote note(nullptr, caSource);
    QString key = "K1", version;
    // Each call reports its own "-1 : ..." error. The next check sees only UpdateItem's message,
    // so one call's errors replace the previous call's.
    EXPECT_FALSE(w.Plugin->NewItem(&movement, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : NewItem is not implemented for TProductMovement");
    EXPECT_FALSE(w.Plugin->UpdateItem(&invoice, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : UpdateItem is not implemented for TInvoice");
    EXPECT_FALSE(w.Plugin->DeleteItem(&invoice, key));
    TMemData empty;
    empty.Open();
    w.Debug.clear();
    EXPECT_FALSE(w.Plugin->LoadItem(&empty, &note)); // shipping notes are never read: no line
    EXPECT_TRUE(w.Lines().isEmpty());
    EXPECT_FALSE(w.Plugin->LoadItem(&empty, &movement));
    EXPECT_EQ(w.Lines(), QStringList{"LoadItem is not implemented for TProductMovement"});
}

// Builds a read-only route. passResult decides whether the loader's answer reaches LoadItem or
// LoadItem answers true whenever the loader returns.
TVardunRoute LoadRoute(TConduitItemClass (*cls)(), decltype(TVardunRoute::Load) load, bool passResult)
{
    TVardunRoute route;
    route.Class = cls;
    route.Operations = opRead;
    route.Load = std::move(load);
    route.PassLoadResult = passResult;
    return route;
}

TEST(VardunDispatch, LoadAnswersAndErrorsOfTheLoadRoutine)
{
    TVardunWorld w(true, false);
    TRoutedVardun p(w.Data.get());
    w.Configure(p, w.DataDir);
    // "BAD" raises, "GOOD" answers true and any other key answers false.
    auto loader = [](TAcctVardun&, TDataSet*, TConduitItem* item) -> bool {
        if (item->KeyData() == "BAD")
            throw EVardunError("Variable 'NOSUCH' is not found");
        return item->KeyData() == "GOOD";
    };
    p.Routes = {LoadRoute(&TCustomer::StaticClass, loader, false), LoadRoute(&TInvoice::StaticClass, loader, true)};
    TMemData row;
    row.Open();
    struct Case {
        TConduitItemClass cls;
        const char* key;
        bool result;
    };
    // The customer route ignores the loader's false, so "OTHER" still loads. The invoice route
    // passes it on. A raised error fails the load on both routes.
    const Case cases[] = {
        {TCustomer::StaticClass(), "GOOD", true}, {TCustomer::StaticClass(), "OTHER", true},
        {TInvoice::StaticClass(), "GOOD", true},  {TInvoice::StaticClass(), "OTHER", false},
        {TCustomer::StaticClass(), "BAD", false}, {TInvoice::StaticClass(), "BAD", false},
    };
    for (const Case& c : cases) {
        auto item = c.cls->Create(nullptr, caSource);
        item->SetKeyData(c.key);
        EXPECT_EQ(p.LoadItem(&row, item.get()), c.result) << c.key;
    }
    // The raised message is logged together with the item's key.
    EXPECT_TRUE(w.Lines().contains("LoadItem() Error ! [BAD] (Variable 'NOSUCH' is not found)"));
}

// A writer that raises half-way fails its own pair with the message; its half-written row is
// discarded, so the next record's commit does not save it; the conduit's other pairs post.
TEST(VardunDispatch, ThrowingWriterFailsOnePairAndTheRestOfTheConduitPosts)
{
    TVardunWorld w(true, false);
    auto plugin = std::make_unique<TRoutedVardun>(w.Data.get());
    w.Configure(*plugin, w.DataDir);
    // A single test route handles new customers; every other kind keeps the plugin's routes.
    plugin->Routes.resize(1);
    plugin->Routes[0].Class = &TCustomer::StaticClass;
    plugin->Routes[0].Operations = opNew;
    plugin->Routes[0].New = [](TAcctVardun& v, TConduitItem* source, QString& key, QString& version) {
        TVardunTables tables(v);
        tables.Open("customer");
        v.Server().Vardun_Append("customer");
        v.Server().Vardun_Replace("customer", "customerid", key);
        v.Server().Vardun_Replace("customer", "type", 1);
        if (key == "K2")
            v.Server().Vardun_Replace("customer", "credlimit", "not a number");
        if (!v.Server().Vardun_TableUpdate("customer"))
            return false;
        version = v.Server().Vardun_Read("customer", "rev").toString();
        (void)source;
        return true;
    };
    // Only what the source offers: Vardun's own customers are not read here.
    plugin->CapabilityList() << "Customers=NoRead";
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    QStringList posts;
    // Each posted pair adds one line ending in its message and "ok" or "failed", so posts keeps
    // the posting order.
    plugin->OnPostLog = [&](TAccount*, TConduit*, TAccount*, TAccount*, const QString& text, const QString& message,
                            bool success,
                            double) { posts << text + " | " + message + " | " + (success ? "ok" : "failed"); };

    // The settings are static and shared, so they are reset before this source is built.
    TMemSource::Settings().Reset();
    TMemSource source(w.Data.get());
    source.SetConnected(true);
    for (const char* key : {"K1", "K2", "K3"})
        source.AddRow(key, "1", QString(), 0, TCustomer::StaticClass());
    TCustomerConduit conduit(&source, plugin.get());
    conduit.Load();
    ASSERT_EQ(conduit.PairCount(), 3);
    conduit.Post();

    // Posted pairs leave the conduit; only the failing K2 pair remains, carrying the server's
    // message.
    ASSERT_EQ(conduit.PairCount(), 1);
    EXPECT_EQ(conduit.PairItem(caSource, 0)->KeyData(), "K2");
    EXPECT_EQ(ErrorsText(conduit.Pair(0)->Errors()), "-1 : Data type mismatch");
    ASSERT_EQ(posts.size(), 3);
    EXPECT_TRUE(posts[0].endsWith("| Posted OK | ok"));
    EXPECT_TRUE(posts[1].endsWith("| -1 : Data type mismatch | failed")) << posts[1].toStdString();
    EXPECT_TRUE(posts[2].endsWith("| Posted OK | ok"));
    EXPECT_EQ(w.Rows("select customerid from customer where customerid like \"K%\" order by customerid"),
              (QStringList{"K1", "K3"}));
    EXPECT_FALSE(plugin->Server().IsOpen("customer"));
    QString foreign;
    // Only the pairs that posted got a link.
    EXPECT_TRUE(plugin->LookupLink(TCustomer::StaticClass(), "K1", foreign, 0));
    EXPECT_FALSE(plugin->LookupLink(TCustomer::StaticClass(), "K2", foreign, 0));

    // A key no delimiter can carry fails its record the same way.
    const QString hopeless = "A\"B'C]";
    TCustomer customer(nullptr, caTarget);
    QString key = hopeless, version;
    // The writer now only looks up the key, so the failure comes from the lookup refusing it,
    // caught at the same boundary.
    plugin->Routes[0].New = [](TAcctVardun& v, TConduitItem*, QString& k, QString&) {
        return !v.LookupCardID("customerid", k).isEmpty();
    };
    EXPECT_FALSE(plugin->NewItem(&customer, key, version));
    EXPECT_EQ(ErrorsText(plugin->Errors()), "-1 : Value cannot be passed to Vardun: " + hopeless);
}

TEST(VardunDispatch, PostedMarksFallBackToTheLink)
{
    TVardunWorld w(true, false);
    TRoutedVardun p(w.Data.get());
    w.Configure(p, w.DataDir);
    // The marks depend on the key. Any other key gets an empty mark, so the plugin's own mark for
    // that kind applies.
    p.Marks = [](TConduitItem* item) -> TVardunMark {
        if (item->KeyData() == "MARKED")
            return [](TAcctVardun&, TConduitItem*, TConduitItem*) { return true; };
        if (item->KeyData() == "NOT-FOUND")
            return [](TAcctVardun&, TConduitItem*, TConduitItem*) { return false; };
        if (item->KeyData() == "RAISES")
            return [](TAcctVardun&, TConduitItem*, TConduitItem*) -> bool {
                throw EVardunError("Record is out of range");
            };
        return {};
    };
    struct Case {
        const char* name;
        TConduitItemClass cls;
        const char* key;
        std::function<void(TAcctVardun&)> options;
        bool linked;
        const char* line; // the debug line, or empty for none
    };
    auto none = [](TAcctVardun&) {};
    const Case cases[] = {
        {"marked inside Vardun", TInvoice::StaticClass(), "MARKED", none, false, ""},
        {"mark not made", TInvoice::StaticClass(), "NOT-FOUND", none, true,
         "TInvoice [NOT-FOUND] was not marked as posted in Vardun; its link is kept"},
        {"mark raises", TReceipt::StaticClass(), "RAISES", none, true,
         "TReceipt [RAISES] was not marked as posted in Vardun (Record is out of range); its link is kept"},
        {"timesheet while Vardun is down", TTimesheet::StaticClass(), "T1", none, true,
         "TTimesheet [T1] was not marked as posted in Vardun (Vardun is not connected); its link is kept"},
        {"cost of goods sold not posted from Vardun", TCOGS::StaticClass(), "G1", none, true,
         "TCOGS [G1] was not marked as posted in Vardun; its link is kept"},
        {"customer without fast sync", TCustomer::StaticClass(), "C1", none, true, ""},
        {"customer with fast sync", TCustomer::StaticClass(), "C2", [](TAcctVardun& v) { v.FastClientSync = true; },
         true, "TCustomer [C2] was not marked as posted in Vardun (Vardun is not connected); its link is kept"},
        {"job card not completed", TJobCard::StaticClass(), "J1",
         [](TAcctVardun& v) { v.ClearCompletedJobCards = true; }, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options are applied per case and switched off at the end of the loop so that none leaks
        // into the next case.
        c.options(p);
        w.Debug.clear();
        auto item = c.cls->Create(nullptr, caSource);
        item->SetKeyData(c.key);
        item->SetVersion("7");
        item->SetAction(caNew);
        auto other = c.cls->Create(nullptr, caTarget);
        other->SetKeyData(QStringLiteral("X-") + c.key);
        // The plugin here is never connected, so kinds whose mark needs Vardun report that they
        // are not connected.
        p.ItemPosted(item.get(), other.get());
        QString foreign;
        // The link is dropped only when the mark succeeded. In every other case it is kept and
        // maps the key to the other item's key.
        EXPECT_EQ(p.LookupLink(c.cls, c.key, foreign, 0), c.linked);
        if (c.linked) {
            EXPECT_EQ(foreign, QStringLiteral("X-") + c.key);
        }
        // A customer without fast sync and an uncompleted job card keep their link without logging
        // anything.
        EXPECT_EQ(w.Lines(), *c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList());
        p.FastClientSync = false;
        p.ClearCompletedJobCards = false;
    }
}

} // namespace
