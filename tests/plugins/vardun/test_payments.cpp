// Supplier payments from the other side applied to the supplier invoices they pay.
#include "Conduit_Payment.h"
#include "Format.h"
#include "VardunServer.h"
#include "purchase_fixture.h"

using namespace vardun_test;

namespace {

// One payment item as the test hands it in: bill is the supplier invoice number and amount the sum
// applied to it. Order and key default to empty, so an item without them leaves the plugin to find
// the bill's order and key itself.
struct TPaid {
    const char* bill;
    double amount;
    const char* order = "";
    const char* key = "";
};

// Builds a new target-side payment with version "126.50" and date 2026-12-11, adding one item per
// TPaid in the order given. A successful post hands back that version, and the date reappears as
// paydate 2026-12-11 in the expected rows.
std::unique_ptr<TPayment> Payment(const QString& number, const QString& supplier, std::initializer_list<TPaid> items)
{
    auto payment = std::make_unique<TPayment>(nullptr, caTarget);
    payment->SetAction(caNew);
    payment->SetVersion("126.50");
    payment->PaymentNumber = number;
    payment->Supplier.CardID = supplier;
    payment->Date = EncodeDate(2026, 12, 11);
    for (const TPaid& p : items) {
        TPaymentItem* item = payment->Items.Add();
        item->InvoiceID = p.bill;
        item->Amount = p.amount;
        item->OrderID = p.order;
        item->InvoiceKey = p.key;
    }
    return payment;
}

// Returns every suppinv row as "sinvno|amtpaid|payref|paydate", ordered by sinvseq. The expected
// lists depend on that order: B2001, inserted with sinvseq 70, comes after the demo bills B1001
// and B1004.
QStringList Paid(TVardunWorld& w)
{
    return w.Rows("select sinvno, amtpaid, payref, paydate from suppinv order by sinvseq");
}

class VardunPayments : public ::testing::Test {
protected:
    // Every test here starts with S001 holding two bills, B1001 and B2001 (total 50, order 1003),
    // and with 60 already paid on B1001.
    void SetUp() override
    {
        // A second bill of S001, on order 1003.
        Insert(w, "suppinv",
               {{"sinvseq", 70},
                {"sinvno", "B2001"},
                {"orderno", "1003"},
                {"supplier", "S001"},
                {"sinvtotal", 50.0},
                {"amtpaid", 0.0}});
        w.Exec("update suppinv set amtpaid=60 where sinvno==\"B1001\"");
    }

    // Clears key and version before the call, so the values checked after a post come from that
    // post only and not from an earlier one.
    bool Post(TPayment* payment)
    {
        key.clear();
        version.clear();
        return w.Plugin->NewItem(payment, key, version);
    }

    TVardunWorld w;
    QString key, version;
};

// Accepted from 6.712 up to 6.8, and from 6.813; the items are examined either way.
TEST_F(VardunPayments, VersionsThatTakeSupplierPayments)
{
    const struct {
        const char* version;
        bool accepted;
    } cases[] = {{"6.712", true},  {"6.75", true},   {"6.8", true},    {"6.813", true}, {"6.9", true},
                 {"6.711", false}, {"6.801", false}, {"6.812", false}, {"", false}};
    // Running total for B1001. Each accepted version adds 10: 6.712 gives 70, 6.75 gives 80, 6.8
    // gives 90, 6.813 gives 100 and 6.9 gives 110. The refused versions leave it at 110.
    double paid = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        SetSetting(w, "CVERSION", QLatin1String(c.version));
        std::unique_ptr<TPayment> payment = Payment("P1", "S001", {{"B1001", 10}});
        EXPECT_EQ(Post(payment.get()), c.accepted);
        if (c.accepted) {
            paid += 10;
            EXPECT_TRUE(w.Plugin->Errors().Count() == 0) << ErrorsText(w.Plugin->Errors()).toStdString();
        } else {
            EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
                      "-999 : Incorrect version of Vardun for Supplier Payments, must be "
                      "6.712 or above or 6.813 or above.");
        }
        // Checked after every case, so a refused version must leave B1001's amtpaid exactly where
        // the previous case left it.
        EXPECT_EQ(w.Rows("select amtpaid from suppinv where sinvno==\"B1001\""), QStringList{FloatToStr(paid)});
    }
    // Even when the version is refused, the items are still checked. The unknown bill B9 adds its
    // own 650 error after the version error.
    SetSetting(w, "CVERSION", "6.801");
    std::unique_ptr<TPayment> payment = Payment("P2", "S001", {{"B9", 10}});
    EXPECT_FALSE(Post(payment.get()));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-999 : Incorrect version of Vardun for Supplier Payments, must be 6.712 or above or 6.813 or above.\n"
              "650 : Failed to locate matching Supplier and Bill combination [B9] and [S001]");
}

TEST_F(VardunPayments, ItemsAppliedOrTheWholePaymentRefused)
{
    struct Case {
        const char* name;
        bool anyLine; // PostPaymentIfAnyLineMatch
        std::initializer_list<TPaid> items;
        const char* errors;
        QStringList paid; // sinvno|amtpaid|payref|paydate of B1001, B1004, B2001 after the post
    };
    // The paid state after the reset at the top of the loop: only B1001 carries 60, with no
    // reference or date.
    const QStringList unpaid = {"B1001|60||", "B1004|0||", "B2001|0||"};
    // In "to the cent", 0.1 and 0.2 on one bill must read back as 0.3. With anyLine false, one
    // unmatched item refuses the whole payment, so B1001 keeps 60. With anyLine true, unmatched
    // items are passed over, and the payment is refused only when none match, with one 650 error
    // per item.
    const Case cases[] = {
        {"40 on 60 leaves 100", false, {{"B1001", 40}}, "", {"B1001|100|P|2026-12-11", "B1004|0||", "B2001|0||"}},
        {"two bills",
         false,
         {{"B1001", 40}, {"B2001", 50, "1003"}},
         "",
         {"B1001|100|P|2026-12-11", "B1004|0||", "B2001|50|P|2026-12-11"}},
        {"to the cent",
         false,
         {{"B2001", 0.1}, {"B2001", 0.2}},
         "",
         {"B1001|60||", "B1004|0||", "B2001|0.3|P|2026-12-11"}},
        {"a bill Vardun does not hold for the supplier",
         false,
         {{"B1001", 40}, {"B1004", 10}},
         "650 : Failed to locate matching Supplier and Bill combination [B1004] and [S001]",
         unpaid},
        {"passed over: only the other is applied, even with another bill's key",
         true,
         {{"B1004", 10, "", "1"}, {"B2001", 5}},
         "",
         {"B1001|60||", "B1004|0||", "B2001|5|P|2026-12-11"}},
        {"passed over, nothing matched",
         true,
         {{"B1004", 10}, {"B9", 5}},
         "650 : Failed to locate matching Supplier and Bill combination [B1004] and [S001]\n"
         "650 : Failed to locate matching Supplier and Bill combination [B9] and [S001]",
         unpaid},
        {"an order that does not exist", false, {{"B1001", 40, "9999"}}, "601 : Order #9999 cannot be found", unpaid},
        {"an order of another supplier",
         false,
         {{"B1001", 40, "1002"}},
         "602 : Supplier [S001] does not match Invoice Supplier [S002]",
         unpaid},
        {"no items", false, {}, "-1 : Supplier payment [P] has no items", unpaid},
        {"a bill number no delimiter can carry",
         false,
         {{"B1001", 40}, {"X\"Y'[1]", 5}},
         "-1 : Value cannot be passed to Vardun: X\"Y'[1]",
         unpaid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so every bill is reset before each case: nothing paid, empty
        // payref and an empty paydate. B1001 then gets back its 60.
        w.Exec("update suppinv set amtpaid=0, payref=\"\", paydate={}");
        w.Exec("update suppinv set amtpaid=60 where sinvno==\"B1001\"");
        w.Plugin->PostPaymentIfAnyLineMatch = c.anyLine;
        std::unique_ptr<TPayment> payment = Payment("P", "S001", c.items);
        // A post succeeds exactly when no error text is expected for the case.
        EXPECT_EQ(Post(payment.get()), !*c.errors);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        EXPECT_EQ(Paid(w), c.paid);
        if (!*c.errors) {
            // On success the key handed back is the payment number and the version is the
            // payment's own.
            EXPECT_EQ(key, "P");
            EXPECT_EQ(version, "126.50");
        }
    }
    // However the post ended, the plugin leaves neither table open.
    for (const char* table : {"suppinv", "orders"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

// The item learns its bill's key, and without an order number takes its bill's order.
TEST_F(VardunPayments, ItemsLearnTheirBillAndOrder)
{
    // The first item gives the order with leading zeros. The second gives none, so it has to take
    // B2001's order.
    std::unique_ptr<TPayment> payment = Payment("P3", "S001", {{"B1001", 1, "0001001"}, {"B2001", 1}});
    w.Plugin->AlwaysTrimIncomingPaymentInvoices = true;
    ASSERT_TRUE(Post(payment.get())) << ErrorsText(w.Plugin->Errors()).toStdString();
    // InvoiceKey becomes the bill's sinvseq, which is why B2001 gets 70, from SetUp.
    EXPECT_EQ(payment->Items[0]->InvoiceKey, "1");
    // The order number the item brought is kept as given; trimming is used only to find the order.
    EXPECT_EQ(payment->Items[0]->OrderID, "0001001");
    EXPECT_EQ(payment->Items[1]->InvoiceKey, "70");
    EXPECT_EQ(payment->Items[1]->OrderID, "1003");
    EXPECT_TRUE(w.Lines().contains("No incoming orderno, matching to suppinv record."));
    // Untrimmed, 0001001 is no order of Vardun's.
    w.Plugin->AlwaysTrimIncomingPaymentInvoices = false;
    payment = Payment("P4", "S001", {{"B1001", 1, "0001001"}});
    EXPECT_FALSE(Post(payment.get()));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "601 : Order #0001001 cannot be found");
}

TEST(VardunPaymentNumbers, LeadingZerosTrimmedOnlyWhenAsked)
{
    TVardunWorld w(true, false);
    // With trimming, spaces and leading zeros go but at least one digit stays, so "000" gives "0".
    // Without it, only the spaces go, so " 0042 " gives "0042".
    const struct {
        bool trim;
        const char* given;
        const char* sought;
    } cases[] = {{true, "000123", "123"},  {true, "0", "0"}, {true, "000", "0"},
                 {true, " 0042 ", "42"},   {true, "", ""},   {false, "000123", "000123"},
                 {false, " 0042 ", "0042"}};
    for (const auto& c : cases) {
        w.Plugin->AlwaysTrimIncomingPaymentInvoices = c.trim;
        EXPECT_EQ(w.Plugin->TrimPaymentInvoiceNumber(QLatin1String(c.given)), QLatin1String(c.sought)) << c.given;
    }
}

} // namespace
