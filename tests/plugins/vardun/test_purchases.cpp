// Purchase orders read from Vardun's ORDER queue, written into Vardun with their lines checked
// against jobs, stages and variations, and logged as posted.
#include "Conduit_Purchase.h"
#include "Format.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "purchase_fixture.h"

using namespace vardun_test;

namespace {

// Joins the street lines with '/' and the other parts with '|', so one string comparison covers a
// whole address.
QString Address(const TContactAddress& a)
{
    return a.Street.join('/') + '|' + a.City + '|' + a.State + '|' + a.PostCode;
}

// "<id>|<code>|<category>|<description>|<qty>|<price>|<total>|<tax code> <rate>|<tax>|<job>|<employee>|<location>"
QStringList Lines(const TPurchase& p)
{
    // One string per purchase line in the layout above. TransactionCode is printed as its integer
    // value: 6 for the product lines and 7 for the freight line in these expectations.
    QStringList lines;
    for (const auto& l : p.Lines)
        lines << QStringList{l->ID,
                             QString::number(int(l->TransactionCode)),
                             l->CategoryCode,
                             l->Description,
                             FloatToStr(l->QtyUsed),
                             FloatToStr(l->Price),
                             FloatToStr(l->Total),
                             l->TaxCode + ' ' + FloatToStr(l->TaxRate),
                             FloatToStr(l->TaxAmount),
                             l->JobCardID,
                             l->EmployeeID,
                             l->Location}
                     .join('|');
    return lines;
}

// The bool parameter is passed to TVardunWorld. The instantiation below names the true case
// Provider and the false case Automation.
class VardunPurchaseRoads : public ::testing::TestWithParam<bool> {};

// The ORDER queue offers the demo's four orders; the first loads with its supplier, employee,
// addresses and lines.
TEST_P(VardunPurchaseRoads, TheDemoOrdersFromTheQueue)
{
    TVardunWorld w(GetParam());
    const QStringList scan = w.Scan(TPurchase::StaticClass());
    // The queue holds four orders, and the scan rows begin with order numbers 1 to 4 in that
    // order.
    ASSERT_EQ(scan.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(scan[i].startsWith(QString::number(i + 1) + '|')) << scan[i].toStdString();
    // A second scan returns the same rows, so scanning does not take orders off the queue.
    EXPECT_EQ(w.Scan(TPurchase::StaticClass()), scan);

    TLoadedOf<TPurchase> l = LoadRecord<TPurchase>(w, "orders", "orderno==\"1001\"");
    ASSERT_TRUE(l.Result);
    const TPurchase& p = *l.Record;
    EXPECT_EQ(p.PurchaseID, "1001");
    EXPECT_EQ(DateTimeToQDate(p.Date), QDate(2026, 12, 1));
    EXPECT_EQ(DateTimeToQDate(p.DeliveryDate), QDate(2026, 12, 8));
    EXPECT_EQ(p.DeliveryMethod, "Courier");
    EXPECT_EQ(p.JobReference, "1");
    EXPECT_EQ(p.Supplier.CardID, "S001");
    EXPECT_EQ(p.Supplier.OrgName, "Pipe Supplies Ltd");
    EXPECT_EQ(p.Supplier.OtherContacts.Count(), 0);
    EXPECT_EQ(p.Employee.EmployeeID, "E001");
    EXPECT_EQ(p.Employee.Name.GetFull(), "Sam Brown");
    // The order's own shipto lines, not Vardun's address.
    EXPECT_EQ(p.DeliveryAddress.Street.value(2) + p.DeliveryAddress.City, "Springfield NSW 2000");
    EXPECT_EQ(Address(p.BillingAddress), "Unit 4/12 Example Street|Springfield|NSW|2000");
    EXPECT_TRUE(p.Reference.isEmpty() && p.Comment.isEmpty() && p.DepartmentCode.isEmpty());
    EXPECT_EQ(Lines(p),
              (QStringList{"P100|6|CC1|Pipe fitting|10|6|60|GST 10|6|1|E001|MAIN",
                           "P200|6|CC1|Mixer valve|2|20|40|GST 10|4|1|E001|MAIN"}));
    EXPECT_EQ(p.Lines[0]->UOM, "EA");
    // The loaded record keeps one ORDET child for each of the two lines.
    EXPECT_EQ(Children(p, "ORDET"), 2);
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunPurchaseRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

TEST(VardunPurchases, FreightLineAndVardunsOwnAddress)
{
    TVardunWorld w;
    // Order 1099 names a supplier and an employee that Vardun lacks. It has a freight charge of
    // 25, and its comment is two lines joined by CRLF.
    Insert(w, "orders",
           {{"orderno", "1099"},
            {"supplier", "S999"},
            {"logemp", "E999"},
            {"dept", "CC2"},
            {"freight", 25.0},
            {"taxcode", "GST"},
            {"taxrate", 10.0},
            {"comment", "Ring first\r\nGate 3"}});
    // servcardid 0 means the line is charged to no job, so its job column loads empty.
    Insert(w, "ordet",
           {{"orderno", "1099"},
            {"productid", "P300"},
            {"descrip", "Garden tap"},
            {"qty", 3.0},
            {"cost", 8.0},
            {"total", 24.0},
            {"taxcode", "GST"},
            {"taxrate", 10.0},
            {"servcardid", 0}});
    TLoadedOf<TPurchase> l = LoadRecord<TPurchase>(w, "orders", "orderno==\"1099\"");
    ASSERT_TRUE(l.Result);
    const TPurchase& p = *l.Record;
    EXPECT_EQ(p.JobReference, "");
    // Neither the supplier nor the employee is in Vardun: only their IDs.
    EXPECT_EQ(p.Supplier.CardID, "S999");
    EXPECT_EQ(p.Supplier.OrgName, "");
    EXPECT_EQ(p.Employee.EmployeeID, "E999");
    // The order has no shipto and its supplier is unknown, so the delivery address loaded is
    // Vardun's own, and billing is the same.
    EXPECT_EQ(Address(p.DeliveryAddress), "Unit 4/12 Example Street|Springfield|NSW|2000");
    EXPECT_EQ(Address(p.BillingAddress), Address(p.DeliveryAddress));
    // The CRLF in the comment splits it into two instruction lines.
    EXPECT_EQ(p.Instructions, (QStringList{"Ring first", "Gate 3"}));
    // Tax is derived from the rate: 24 × 10% gives 2.4. The freight line comes after the product
    // lines with quantity 1 and price and total of 25, giving tax 2.5. It takes the order's dept
    // as its category and logemp as its employee.
    EXPECT_EQ(Lines(p),
              (QStringList{"P300|6|CC2|Garden tap|3|8|24|GST 10|2.4|||", "|7|CC2|Freight|1|25|25|GST 10|2.5||E999|"}));
}

// ---- writing ---------------------------------------------------------------------------------------

struct TLine {
    const char* id;
    const char* job;
    const char* stage;
    const char* variation;
};

// A new order from supplier S002 in which every line costs 2.5 for 4 with location " van1 " and
// serial SER-1. The written rows show total 10, origcost equal to cost, and the location trimmed
// and upper-cased to VAN1.
std::unique_ptr<TPurchase> Incoming(const QString& id, const QString& job, std::initializer_list<TLine> lines)
{
    auto p = std::make_unique<TPurchase>(nullptr, caTarget);
    p->SetAction(caNew);
    p->PurchaseID = id;
    p->JobReference = job;
    p->Supplier.CardID = "S002";
    p->Supplier.PrimaryContact.Name.SetFull("Val Ng");
    TContactAddress& delivery = p->Supplier.PrimaryContact.DeliveryAddress;
    delivery.Street = {"9 Yard Rd"};
    delivery.City = "Botany";
    delivery.State = "NSW";
    delivery.PostCode = "2019";
    p->Employee.EmployeeID = "E002";
    p->DepartmentCode = "CC2";
    p->Reference = "Ref 7";
    for (const TLine& l : lines) {
        TMaterialLine* line = p->Lines.Add();
        line->ID = l.id;
        line->JobCardID = l.job;
        line->StageID = l.stage;
        line->VariationID = l.variation;
        line->Cost = 2.5;
        line->QtyUsed = 4;
        line->Location = " van1 ";
        line->Serial = "SER-1";
        line->Description = "Washer";
    }
    return p;
}

// One "|"-joined row per ordet row of the order, in seq order. The list is empty when the order
// has no rows.
QStringList WrittenLines(TVardunWorld& w, const QString& order)
{
    return w.Rows("select productid, qty, cost, origcost, total, location, refno, servcardid, stage, stageseq, varno, "
                  "varseq from ordet where orderno=="
                  + VfpString(order) + " order by seq");
}

// Each line is checked against the job it is charged to; a line that fails writes nothing at all.
TEST(VardunPurchases, LinesCheckedAgainstJobsStagesAndVariations)
{
    TVardunWorld w;
    struct Case {
        const char* name;
        const char* job; // the order's JobReference
        std::initializer_list<TLine> lines;
        const char* errors;
        QStringList written;
    };
    // Job 3 is a service job and job 4 a contract job. The order's job wins over the line's: with
    // order job 4, line job 3 and stage 1, the row gets servcardid 4 and stage 1. In "errors of
    // every line", all three lines are checked and only the two with missing jobs are reported,
    // numbered with three digits.
    const Case cases[] = {
        {"no job", "", {{"W1", "", "", ""}}, "", {"W1|4|2.5|2.5|10|VAN1|SER-1|0|0|0|0|0"}},
        {"a service job needs no stage", "", {{"W1", "3", "", ""}}, "", {"W1|4|2.5|2.5|10|VAN1|SER-1|3|0|0|0|0"}},
        {"stage and variation of a contract job",
         "4",
         {{"W1", "", "2", "1"}},
         "",
         {"W1|4|2.5|2.5|10|VAN1|SER-1|4|2|2|1|1"}},
        {"the order's job before the line's",
         "4",
         {{"W1", "3", "1", ""}},
         "",
         {"W1|4|2.5|2.5|10|VAN1|SER-1|4|1|1|0|0"}},
        {"the second line of a contract job without a stage",
         "",
         {{"W1", "4", "1", ""}, {"W2", "4", "", ""}},
         "-1 : Line #002 : Contract Job 4 requires a stage for each line",
         {}},
        {"a missing job stops that line's checks",
         "",
         {{"W1", "999", "7", "3"}},
         "-1 : Line #001 : Job 999 does not exist",
         {}},
        {"a missing stage", "4", {{"W1", "", "9", ""}}, "-1 : Line #001 : Cannot find Stage 9 for Job 4", {}},
        {"a missing variation",
         "4",
         {{"W1", "", "2", "9"}},
         "-1 : Line #001 : Cannot find Variation 9 for Job 4 / Stage 2",
         {}},
        {"errors of every line",
         "",
         {{"W1", "998", "", ""}, {"W2", "3", "", ""}, {"W3", "997", "", ""}},
         "-1 : Line #001 : Job 998 does not exist\n-1 : Line #003 : Job 997 does not exist",
         {}},
    };
    // Each case posts a new order number (T1, T2 and so on), so rows left by an earlier case
    // cannot match a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("T%1").arg(++n);
        std::unique_ptr<TPurchase> p = Incoming(id, c.job, c.lines);
        QString key, version;
        EXPECT_EQ(w.Plugin->NewItem(p.get(), key, version), !*c.errors);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        EXPECT_EQ(WrittenLines(w, id), c.written);
        // A refused order writes neither its orders row nor any ordet row.
        EXPECT_EQ(w.Rows("select orderno from orders where orderno==" + VfpString(id)).size(), *c.errors ? 0 : 1);
    }
    // After every case, including refused ones, none of the tables touched by the checks is still
    // open.
    for (const char* table : {"orders", "ordet", "suppinv", "servcard", "stages", "variatio"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

TEST(VardunPurchases, TheOrderRowAndItsNumber)
{
    TVardunWorld w;
    // Without a number Vardun numbers the order, and the record takes that number.
    std::unique_ptr<TPurchase> p = Incoming("", "", {{"W1", "", "", ""}});
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(p.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // The record takes the number Vardun gave the order.
    ASSERT_FALSE(p->PurchaseID.isEmpty());
    // seq is the key handed back and rev the version. billcust falls back to the supplier and
    // servcardid is 0 without a job. shipto is built from the supplier contact's delivery address:
    // the street, then the city upper-cased with state and post code, separated by two spaces,
    // each line ending in CRLF.
    EXPECT_EQ(
        w.Rows("select seq, rev, supplier, billcust, servcardid, dept, contact, reference, logemp, shipto from orders "
               "where orderno=="
               + VfpString(p->PurchaseID)),
        QStringList{key + '|' + version + "|S002|S002|0|CC2|Val Ng|Ref 7|E002|9 Yard Rd\r\nBOTANY  NSW  2019\r\n"});
    EXPECT_EQ(WrittenLines(w, p->PurchaseID).size(), 1);
}

// An order number Vardun holds is its supplier's order: written again, its header is updated and
// each line is found among the order's rows (a changed line is rewritten, a row already received is
// left as it is, a new line is added once). Another supplier's order of that number is refused and
// stays as it was.
TEST(VardunPurchases, AnOrderNumberVardunHoldsIsItsSuppliersOrder)
{
    TVardunWorld w;
    // Gives customer S002 the bill-to customer S001, which the updated headers then carry as
    // billcust.
    w.Exec("update customer set billcust=\"S001\" where customerid==\"S002\"");
    // The row suffix of an unchanged washer line charged to job 3, the order's JobReference.
    const QString washer = "|4|2.5|2.5|10|VAN1|SER-1|3|0|0|0|0";
    struct Case {
        const char* name;
        const char* order;
        std::function<void(TPurchase&)> change;
        const char* errors;
        QStringList lines; // the order's lines afterwards; empty: as they were
    };
    // The cases run in order on one world. Re-posting 1004 adds no duplicate rows. A changed W8 at
    // quantity 6 is rewritten with total 15, while the added W7, with default values, is written
    // with zeros. On 1002 the existing P100 and P200 rows stay as they were, even though P100 is
    // sent again.
    const Case cases[] = {
        {"S002's order without lines", "1004", [](TPurchase&) {}, "", {"W9" + washer, "W8" + washer}},
        {"the same order again", "1004", [](TPurchase&) {}, "", {"W9" + washer, "W8" + washer}},
        {"a line changed and one added",
         "1004",
         [](TPurchase& p) {
             p.Lines[1]->QtyUsed = 6;
             p.Lines.Add()->ID = "W7";
         },
         "",
         {"W9" + washer, "W8|6|2.5|2.5|15|VAN1|SER-1|3|0|0|0|0", "W7|0|0|0|0|||3|0|0|0|0"}},
        {"S002's order received already",
         "1002",
         [](TPurchase& p) { p.Lines.Add()->ID = "P100"; },
         "",
         {"P100|10|6|6|60|MAIN|SN-1002|2|0|0|0|0", "P200|2|20|20|40|MAIN|SN-1002|2|0|0|0|0", "W9" + washer,
          "W8" + washer}},
        {"S001's order", "1003", [](TPurchase&) {}, "-1 : Purchase Order 1003 belongs to supplier S001, not S002", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString header =
            "select supplier, billcust, servcardid, contact, reference, rev from orders where orderno=="
            + VfpString(c.order);
        // Header and lines before the post, so a refused post can be shown to change neither.
        const QStringList before = w.Rows(header) + WrittenLines(w, c.order);
        std::unique_ptr<TPurchase> p = Incoming(c.order, "3", {{"W9", "", "", ""}, {"W8", "", "", ""}});
        // With the incoming contact name emptied, the header check below expects the contact
        // Accounts.
        p->Supplier.PrimaryContact.Name.SetFull("");
        c.change(*p);
        QString key, version;
        EXPECT_EQ(w.Plugin->NewItem(p.get(), key, version), !*c.errors);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        if (*c.errors) {
            EXPECT_EQ(w.Rows(header) + WrittenLines(w, c.order), before);
            continue;
        }
        // The supplier stays S002, billcust comes from the customer record, servcardid from the
        // order's job 3, and rev from the version handed back.
        EXPECT_EQ(w.Rows(header), QStringList{"S002|S001|3|Accounts|Ref 7|" + version});
        EXPECT_EQ(WrittenLines(w, c.order), c.lines);
    }
}

// After the post an order is logged POSTED OK and leaves the queue, so the next scan does not offer it.
TEST(VardunPurchases, PostedOrdersLeaveTheQueue)
{
    TVardunWorld w;
    // Clears the settings shared by every TMemTarget before this one is built over the world's
    // data.
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    TPurchaseConduit conduit(w.Plugin.get(), &target);
    conduit.Load();
    // One pair for each of the four queued orders.
    ASSERT_EQ(conduit.PairCount(), 4);
    // Only the pair whose source key is "2" is left to be processed.
    for (int i = 0; i < conduit.PairCount(); ++i)
        if (conduit.PairItem(caSource, i)->KeyData() != "2")
            conduit.Pair(i)->SetProcess(false);
    conduit.Post();
    // Posting order 2 logs one ORDER entry for it with status POSTED OK.
    EXPECT_EQ(w.Rows("select cparams, cstatus from acclog where ctranstype==\"ORDER\""), QStringList{"2|POSTED OK"});
    // The other three orders stay queued, so the next scan offers only those.
    EXPECT_EQ(w.Rows("select cparams from accqueue where ctranstype==\"ORDER\" order by cparams"),
              (QStringList{"1", "3", "4"}));
    EXPECT_EQ(w.Scan(TPurchase::StaticClass()).size(), 3);
    // Vardun keeps it: no link on its side.
    QString foreign, stored;
    EXPECT_FALSE(w.Data->FindLink(w.Plugin->PackageName(), "TPurchase", "2", &foreign, &stored));
}

} // namespace
