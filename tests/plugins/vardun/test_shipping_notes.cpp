// Shipping notes from the other side received against their purchase order in Vardun: the checks,
// the order lines updated, added and split, and vardun_recordet.
#include "Conduit_ShippingNote.h"
#include "Format.h"
#include "VardunServer.h"
#include "purchase_fixture.h"

using namespace vardun_test;

namespace {

// One delivered line as the note lists it; approved defaults to true, so only a line meant to be
// left unchecked passes false.
struct TDelivered {
    const char* product;
    double quantity;
    double total;
    bool approved = true;
};

// Builds a new incoming note whose key data is "K-" plus the number, so an empty number still
// yields the key "K-"; each delivered line gets tax code GST.
std::unique_ptr<TShippingNote> Note(const QString& number, const QString& order, const QString& supplier,
                                    std::initializer_list<TDelivered> lines)
{
    auto note = std::make_unique<TShippingNote>(nullptr, caTarget);
    note->SetAction(caNew);
    note->SetKeyData("K-" + number);
    note->ShippingNoteID = number;
    note->OrderNumber = order;
    note->Supplier.CardID = supplier;
    note->Date = EncodeDate(2026, 12, 11);
    for (const TDelivered& d : lines) {
        TShippingNoteLine* line = note->Lines.Add();
        line->ProductID = d.product;
        line->Quantity = d.quantity;
        line->Total = d.total;
        line->TaxCode = "GST";
        line->Approved = d.approved;
    }
    return note;
}

// Hands the note to the plugin's NewItem; on success the key and the version it returns must both
// equal the note's key data, and on failure the reasons are left in Plugin->Errors() for the
// caller to check.
bool Receive(TVardunWorld& w, TShippingNote* note)
{
    QString key, version;
    const bool received = w.Plugin->NewItem(note, key, version);
    if (received) {
        EXPECT_EQ(key, note->KeyData());
        EXPECT_EQ(version, note->KeyData());
    }
    return received;
}

// All cases run against one world, and order 1003 is compared with its state before the loop after
// each case, so a refused note must not have written anything.
TEST(VardunShippingNotes, ChecksBeforeAnythingIsWritten)
{
    TVardunWorld w;
    // Order 3001 is on hold, and order 3002 gets an empty authorised date, which is what the "not
    // authorised" case relies on.
    AddOrder(w, "3001", "S001", {{"hold", true}});
    AddOrderLine(w, "3001", "P100", 5, 6);
    AddOrder(w, "3002", "S001");
    w.Exec("update orders set authorised={} where orderno==\"3002\"");
    AddOrderLine(w, "3002", "P100", 5, 6);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TShippingNote>()> note;
        std::function<void(TAcctVardun&)> options;
        // The expected error lines joined with "\n"; an empty string means the note must be
        // received.
        const char* errors; // empty: received
    };
    const Case cases[] = {
        {"received before, checked first",
         [] { return Note("SN-1002", "1002", "S002", {}); },
         {},
         "558 : Shipping Note has already been received"},
        {"no number",
         [] {
             // With no number, the refusal has code -1 and names the order, because there is no
             // note number to name.
             return Note("", "1003", "S001", {{"P100", 1, 6}});
         },
         {},
         "-1 : Shipping Note for order [1003] has no number"},
        {"no lines", [] { return Note("SN-A", "1003", "S001", {}); }, {}, "555 : Shipping Note has no lines"},
        {"a line not checked",
         [] {
             // One unapproved line is enough for 556, even though the line before it is approved.
             return Note("SN-B", "1003", "S001", {{"P100", 1, 6}, {"P200", 1, 20, false}});
         },
         {},
         "556 : One or more lines have not been checked"},
        {"no such order",
         [] {
             return Note("SN-C", "9999", "S001", {{"P100", 1, 6}});
         },
         {},
         "550 : Purchase Order does not Exist"},
        {"another supplier's order",
         [] {
             return Note("SN-D", "1003", "S002", {{"P100", 1, 6}});
         },
         {},
         "551 : Supplier ID does not match Purchase Order"},
        {"a closed order",
         [] {
             return Note("SN-E", "1001", "S001", {{"P100", 1, 6}});
         },
         {},
         "552 : Purchase Order has been closed"},
        {"an order on hold",
         [] {
             return Note("SN-F", "3001", "S001", {{"P100", 1, 6}});
         },
         {},
         "553 : Purchase Order is on hold"},
        {"not authorised",
         [] {
             return Note("SN-G", "3002", "S001", {{"P100", 1, 6}});
         },
         {},
         "554 : Purchase Order has not been Authorised"},
        {"every line's product must be waiting on the order",
         [] {
             // Line indexes start at 0: P300 is not on order 1003 (#0), and 11 of P100 is more
             // than the 10 ordered (#1). P200's 2 of 2 passes, so only two lines are reported.
             return Note("SN-H", "1003", "S001", {{"P300", 1, 8}, {"P100", 11, 66}, {"P200", 2, 40}});
         },
         {},
         "557 : Line #0 has no matching line on order\n557 : Line #1 has more items delivered than ordered"},
        {"unchecked lines allowed",
         [] {
             // With checking and authorisation both switched off, an unchecked line on the
             // unauthorised order 3002 is received.
             return Note("SN-I", "3002", "S001", {{"P100", 1, 6, false}});
         },
         [](TAcctVardun& p) {
             p.ShippingNotesRequireChecking = false;
             p.ShippingNotesAuthorisation = false;
         },
         ""},
    };
    const QStringList waiting = OrderLines(w, "1003");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are reset for every case so that the last case's relaxed options cannot
        // leak into the cases before it on a reordering.
        w.Plugin->ShippingNotesRequireChecking = true;
        w.Plugin->ShippingNotesAuthorisation = true;
        if (c.options)
            c.options(*w.Plugin);
        std::unique_ptr<TShippingNote> note = c.note();
        // !*c.errors is true only for an empty expected text, meaning the note should be received.
        EXPECT_EQ(Receive(w, note.get()), !*c.errors);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        EXPECT_EQ(OrderLines(w, "1003"), waiting);
    }
    // 1 of the 5 ordered splits order 3002's line: 1 at 6 is received on SN-I, and 4 at 4 x 6 = 24
    // stay open; 7.5 is the cost of 6 with 25 % added.
    EXPECT_EQ(OrderLines(w, "3002"), (QStringList{"P100|1|6|7.5|6|received|0|SN-I", "P100|4|6|7.5|24|open|0|"}));
    // None of the tables the receipt touched may still be open on the server once the cases are
    // done.
    for (const char* table : {"orders", "ordet", "xfer", "customer", "suppinv", "product", "p1", "c1"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

// 3 of 10 delivered: the line becomes 3 and is received on the note, a line of 7 stays to come.
TEST(VardunShippingNotes, ThreeOfTenSplitsTheLineAndCannotBeReceivedTwice)
{
    TVardunWorld w;
    TRecordetCalls calls(w);
    // The product is given in lower case and still matches P100 on the order.
    std::unique_ptr<TShippingNote> note = Note("SN-1003", "1003", "S001", {{"p100", 3, 18}});
    // The description given on the note is written only to the received line; the split-off line
    // keeps "Pipe fitting".
    note->Lines[0]->Description = "Pipe fitting, brass";
    ASSERT_TRUE(Receive(w, note.get())) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(
        OrderLines(w, "1003"),
        (QStringList{"P100|3|6|7.5|18|received|0|SN-1003", "P200|2|20|25|40|open|0|", "P100|7|6|7.5|42|open|0|"}));
    EXPECT_EQ(
        w.Rows(
            "select descrip, origcost, taxcode, taxrate, location, servcardid, siteid, recdate, acostojob from ordet "
            "where orderno==\"1003\" order by seq"),
        (QStringList{"Pipe fitting, brass|6|GST|10|MAIN|3||2026-12-11|True", "Mixer valve|20|GST|10|MAIN|3|||True",
                     "Pipe fitting|6|GST|10|MAIN|3|||False"}));
    // Picks the first P100 line by seq, which is the received one, because vardun_recordet is
    // called for that line.
    const QString seq =
        w.Rows("select seq from ordet where orderno==\"1003\" and productid==\"P100\" order by seq").value(0);
    EXPECT_EQ(calls.List(), QStringList{seq + "|receive|mode 0|note SN-1003|freight 0"});
    EXPECT_TRUE(w.Lines().contains("[1003 - P100] : 3.00 Received <> 10.00 Ordered - Splitting Line ..."));

    // Reusing the number is refused with 558, and the order keeps its three lines.
    note = Note("SN-1003", "1003", "S001", {{"P100", 3, 18}});
    EXPECT_FALSE(Receive(w, note.get()));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "558 : Shipping Note has already been received");
    EXPECT_EQ(OrderLines(w, "1003").size(), 3);
}

// Where new lines are allowed: over-delivery leaves a received line of the difference below zero,
// a product not on the order is added to it, on the first stage of a contract job.
TEST(VardunShippingNotes, OverDeliveryAndNewLines)
{
    TVardunWorld w;
    w.Plugin->ShippingNotesAllowNewLines = true;
    // 12 delivered against 10 ordered: the line takes 12 at 72, and the difference is a received
    // line of -2 at -12 with no note number.
    ASSERT_TRUE(Receive(w, Note("SN-X1", "1003", "S001", {{"P100", 12, 72}}).get()))
        << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(
        OrderLines(w, "1003"),
        (QStringList{"P100|12|6|7.5|72|received|0|SN-X1", "P200|2|20|25|40|open|0|", "P100|-2|6|7.5|-12|received|0|"}));

    // Quotes in a product ID are the product's own.
    ASSERT_TRUE(Receive(w, Note("SN-X3", "1003", "S001", {{"O'BRIEN \"TAP\"", 1, 9}}).get()))
        << ErrorsText(w.Plugin->Errors()).toStdString();
    // A product not on the order is appended at 9 x 1.25 = 11.25.
    EXPECT_EQ(OrderLines(w, "1003").last(), "O'BRIEN \"TAP\"|1|9|11.25|9|received|0|SN-X3");

    // The order is placed against job 4, which the debug lines show is looked up as a contract
    // job, so the appended line is put on its first stage.
    AddOrder(w, "3010", "S002", {{"servcardid", 4}});
    w.Debug.clear();
    ASSERT_TRUE(Receive(w, Note("SN-X2", "3010", "S002", {{"P300", 4, 50}}).get()))
        << ErrorsText(w.Plugin->Errors()).toStdString();
    // 50 over 4 at a markup of 25 %.
    EXPECT_EQ(OrderLines(w, "3010"), QStringList{"P300|4|12.5|15.625|50|received|0|SN-X2"});
    // The stage and stage sequence come from the first stage that the lookup found, "1 (1)" in the
    // debug lines.
    EXPECT_EQ(w.Rows("select stage, stageseq, location from ordet where orderno==\"3010\""), QStringList{"1|1|MAIN"});
    for (const char* line : {"Looking Up Job Information", "Contract Job - Getting First Stage", "First Stage is 1 (1)",
                             "Cannot Find [3010 - P300] - Appending ..."})
        EXPECT_TRUE(w.Lines().contains(QLatin1String(line))) << line;
}

// A row Vardun refuses half-way leaves the order as it was, so the note can be received again.
TEST(VardunShippingNotes, ARefusedRowUndoesTheWholeNote)
{
    TVardunWorld w;
    const QStringList before = OrderLines(w, "1003");
    // The second line's cost does not fit the column.
    std::unique_ptr<TShippingNote> note = Note("SN-R", "1003", "S001", {{"P100", 3, 18}, {"P200", 1, 1e11}});
    EXPECT_FALSE(Receive(w, note.get()));
    ASSERT_EQ(w.Plugin->Errors().Count(), 1);
    // The refusal shows up as a single error with code -1.
    EXPECT_EQ(w.Plugin->Errors().Items(0)->Code, -1);
    EXPECT_EQ(OrderLines(w, "1003"), before);
    // The same number is accepted now, because the refused attempt left nothing recorded as
    // received.
    note = Note("SN-R", "1003", "S001", {{"P100", 3, 18}, {"P200", 1, 20}});
    EXPECT_TRUE(Receive(w, note.get())) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(OrderLines(w, "1003").size(), 4);
}

} // namespace
