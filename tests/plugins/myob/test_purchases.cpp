// Supplier invoices written as service purchases and cost-of-goods-sold entries as journals.
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "DateTime.h"
#include "IniFile.h"
#include "MyobFixture.h"
#include <cmath>
#include <functional>
#include <limits>

using namespace myobfixture;

namespace {

// Adds a GST purchase-material line and raises the bill's IncTotal by its total plus tax. A bill
// built only with AddLine therefore adds up; for example, Goods at 100 and 10 adds 110. Cases that
// need a bill that does not add up set IncTotal afterwards.
TMaterialLine* AddLine(TBill& bill, const QString& description, double total, double tax,
                       const QString& account = "6-1000")
{
    TMaterialLine* line = bill.Lines.Add();
    line->TransactionCode = tcPurchaseMaterial;
    line->Description = description;
    line->TaxCode = "GST";
    line->Total = total;
    line->TaxAmount = tax;
    line->AccountCode = account;
    bill.IncTotal += total + tax; // the supplier's total, as the lines give it
    return line;
}

// A bill of Pipe Supplies Ltd (S001) dated 1 March 2024, due 31 March, without lines.
std::unique_ptr<TBill> NewBillRecord(const QString& billID)
{
    auto bill = std::make_unique<TBill>(nullptr, caSource);
    bill->SetAction(caNew);
    bill->BillID = billID;
    bill->Supplier.CardID = "S001";
    bill->Supplier.OrgName = "Pipe Supplies Ltd";
    TContactAddress& address = bill->Supplier.PrimaryContact.BillingAddress;
    address.Street = {"9 Depot Lane"};
    address.City = "Botany";
    address.State = "NSW";
    address.PostCode = "2019";
    bill->Date = EncodeDate(2024, 3, 1);
    bill->DueDate = EncodeDate(2024, 3, 31);
    return bill;
}

std::unique_ptr<TCOGS> NewCOGSRecord(const QString& job, double amount)
{
    auto cogs = std::make_unique<TCOGS>(nullptr, caSource);
    cogs->SetAction(caNew);
    cogs->JobCardID = job;
    cogs->Amount = amount;
    cogs->Date = EncodeDate(2024, 3, 5);
    // The tab is expected to come out as a space in the journal memo, "Parts used on job 42".
    cogs->Description = "Parts used\ton job " + job;
    cogs->InventoryAccountCode = "1-1300";
    cogs->COGSAccountCode = "5-1000";
    return cogs;
}

} // namespace

// Each test starts with a freshly connected plugin. Reconnect lets a case apply its settings
// between creating the plugin and connecting, so one case's settings never carry into the next.
class MyobPurchases : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        Reconnect();
    }

    void Reconnect(const std::function<void(TAcctMYOB&)>& options = {})
    {
        NewPlugin();
        // Settings go on before Connect, so anything the connection reads from them sees the
        // case's values.
        if (options)
            options(*plugin);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        // Cleared so that the connection's own debug lines are not read by the checks that follow.
        debug.clear();
    }

    // Counts rows in the company file, so a test can tell whether a failed post left a purchase or
    // journal behind.
    int Purchases() { return Rows("select purchaseid from purchases").size(); }
    int Journals() { return Rows("select journalid from generaljournals").size(); }
};

TEST_F(MyobPurchases, ThreeLinesOf10_005KeepTheRoundedTotal)
{
    auto bill = NewBillRecord("B200");
    bill->Memo = "March\tparts";
    // 10.005 as a sum of other amounts gives it: a double just below.
    const double total = std::nextafter(10.005, 0.0);
    for (int i = 0; i < 3; ++i)
        AddLine(*bill, "Fittings", total, 1.0005)->QtyBilled = 2;
    // Preset values, so the test can see whether NewItem touched them.
    QString key = "k0", version = "v0";
    ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
    // Nothing to link a bill by: the caller's key and version stay.
    EXPECT_EQ(key, "k0");
    EXPECT_EQ(version, "v0");

    const QStringList inserts = Inserts("import_service_purchases");
    // One insert statement per line.
    ASSERT_EQ(inserts.size(), 3);
    const QStringList amounts = {"extaxamount", "gstamount", "inctaxamount"};
    // The totals keep the bill's rounded figures. Lines: 3 × 10.005 = 30.015, rounded to 30.02,
    // split as 10.01, 10.01, 10.00. Tax: 3 × 1.0005 = 3.0015, rounded to 3.00, at 1.00 each. The
    // incl-tax amounts 11.01, 11.01 and 11.00 follow.
    EXPECT_EQ(Columns(InsertedRow(inserts[0]), amounts), "10.01|1.00|11.01");
    EXPECT_EQ(Columns(InsertedRow(inserts[1]), amounts), "10.01|1.00|11.01");
    EXPECT_EQ(Columns(InsertedRow(inserts[2]), amounts), "10.00|1.00|11.00");
    const QStringList header = {"cardid",          "colastname",    "firstname",    "memo",
                                "addressline1",    "addressline2",  "addressline3", "inclusive",
                                "suppliersnumber", "purchasenumber"};
    // The card, address and memo go only on the first line's insert; the memo's tab comes out as a
    // space.
    EXPECT_EQ(Columns(InsertedRow(inserts[0]), header),
              "S001|Pipe Supplies Ltd||March parts|9 Depot Lane|BOTANY  NSW  2019||X|B200|");
    // Later lines of the same purchase leave every header column empty.
    EXPECT_EQ(Columns(InsertedRow(inserts[1]), header), "|||||||||");
    const QStringList line = {"paymentisdue", "balanceduedays", "discountdays",  "percentdiscount", "deliverystatus",
                              "purchasedate", "description",    "accountnumber", "taxcode",         "job"};
    // Every line carries the terms and a quantity-prefixed description. Due days are 30, from 1 to
    // 31 March, and account 6-1000 is sent as 61000.
    for (const QString& insert : inserts)
        EXPECT_EQ(Columns(InsertedRow(insert), line), "2|30|0|0.00|A|01/03/2024|2.00 x Fittings|61000|GST|");

    // MYOB holds the purchase with the lines' rounded total 30.02 and tax 3.
    EXPECT_EQ(
        Row("select totallines, totaltax, balanceduedays, memo from purchases where supplierinvoicenumber='B200'"),
        "30.02|3|30|March parts");
    EXPECT_EQ(Rows("select taxexclusiveamount from servicepurchaselines where purchaseid="
                   "(select purchaseid from purchases where supplierinvoicenumber='B200') order by linenumber"),
              QStringList({"10.01", "10.01", "10"}));
}

TEST_F(MyobPurchases, ABillThatCannotBePostedWritesNothing)
{
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> options;
        std::function<void(TBill&)> fill;
        QString errors;
        // Whether an insert reached the import table before the failure. Only the missing-account
        // case does, and even then no purchase is kept.
        bool sent;
    } cases[] = {
        {"no lines", {}, [](TBill&) {}, "-704 : Bill has no lines to post", false},
        {"an unknown supplier",
         {},
         [](TBill& b) {
             b.Supplier.CardID = "S999";
             AddLine(b, "Anything", 10, 1);
         },
         "-700 : Supplier Card Does not Exist",
         false},
        {"a supplier invoice number the supplier has used, checked",
         [](TAcctMYOB& p) { p.CheckDuplicateSupplierInvoice = true; },
         [](TBill& b) {
             b.BillID = "B100";
             AddLine(b, "Again", 10, 1);
         },
         "-701 : Supplier Invoice Already Exists : Bill B100 of this supplier is in MYOB already as card Pipe Supplies "
         "Ltd, 02/03/2024, total 55.00, lines 50.00 + tax 5.00; this record would be card Pipe Supplies Ltd, "
         "01/03/2024, "
         "total 11.00, lines 10.00 + tax 1.00. It is not written again",
         false},
        {"an order number the supplier has used, checked", [](TAcctMYOB& p) { p.CheckDuplicatePurchaseOrder = true; },
         [](TBill& b) {
             b.PurchaseID = "00000001";
             AddLine(b, "Again", 10, 1);
         },
         "-702 : Order Number Already Exists", false},
        {"lines and taxes that are not the supplier invoice's total",
         {},
         [](TBill& b) {
             AddLine(b, "Goods", 100, 10);
             AddLine(b, "Freight", 15, 1.5);
             b.IncTotal = 125;
         },
         "-705 : Bill Does Not Add Up : its lines and taxes come to 126.50, the supplier invoice's total is 125.00; "
         "it is not written",
         false},
        {"the middle of three lines without an account",
         {},
         [](TBill& b) {
             AddLine(b, "One", 10, 1);
             AddLine(b, "Two", 20, 2, "");
             AddLine(b, "Three", 30, 3);
         },
         "10009 : Account not found",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own connection with its own settings; the default cases clear the
        // previous case's checks.
        Reconnect(c.options);
        // Counted per case, so a failure that leaves a purchase in the file is caught.
        const int before = Purchases();
        auto bill = NewBillRecord("B300");
        c.fill(*bill);
        QString key = "k0", version = "v0";
        EXPECT_FALSE(plugin->NewItem(bill.get(), key, version));
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(!Inserts("import_service_purchases").isEmpty(), c.sent);
        EXPECT_EQ(Purchases(), before);
        EXPECT_EQ(key, "k0");
        // No transaction is left open after a failure.
        EXPECT_EQ(plugin->TransactionDepth(), 0);
    }
    // The same numbers go through when nobody asks to check them.
    auto again = NewBillRecord("B100");
    again->PurchaseID = "00000001";
    AddLine(*again, "Again", 10, 1);
    again->IncTotal += 0.01; // a cent apart still adds up
    // Reconnect with default settings, after the failing cases left the last one's options in
    // place.
    Reconnect();
    QString key, version;
    EXPECT_TRUE(plugin->NewItem(again.get(), key, version)) << ErrorsText().toStdString();
}

// With supplier invoices checked, a bill MYOB holds as written (an earlier post stopped before
// Vardun knew) is found and completes without a second purchase.
TEST_F(MyobPurchases, ABillMyobHoldsAsWrittenIsFoundNotWrittenTwice)
{
    // Supplier invoice numbers are checked, which is how the second post below finds the first.
    Reconnect([](TAcctMYOB& p) { p.CheckDuplicateSupplierInvoice = true; });
    auto bill = NewBillRecord("B400");
    AddLine(*bill, "Goods", 100, 10);
    AddLine(*bill, "Freight", 15, 1.5);
    QString key = "k0", version = "v0";
    ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
    const int after = Purchases();
    debug.clear();
    // The same bill posted again is found in MYOB: nothing is inserted, no purchase is added and
    // the key stays k0.
    ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_TRUE(debug.contains("- Bill B400 is in MYOB already as this supplier invoice: not written again"));
    EXPECT_TRUE(Inserts("import_service_purchases").isEmpty());
    EXPECT_EQ(Purchases(), after);
    EXPECT_EQ(key, "k0");
}

// Whatever the supplier invoice check says, a bill MYOB kept from a post that stopped before Vardun
// marked it posted is found by the note that post left, and completes without a second purchase;
// one of other figures under that note fails, naming both. A bill that reuses a supplier invoice
// number is still written when nobody checks numbers, and a note whose purchase never reached MYOB
// stops nothing.
TEST_F(MyobPurchases, ABillKeptByAStoppedPostIsFoundByItsNoteNeverWrittenTwice)
{
    // The check is off by default, so the find below cannot come from the supplier invoice check.
    ASSERT_FALSE(plugin->CheckDuplicateSupplierInvoice);
    const QString notes = plugin->NotesFile();
    // A target-side record handed to ItemPosted to mark bills posted.
    TBill target(nullptr, caTarget);
    auto post = [&](TBill& bill) {
        QString key, version;
        return plugin->NewItem(&bill, key, version);
    };
    auto bill = NewBillRecord("B600");
    // The source key under which the post notes the purchase it wrote; the stale note at 602 shows
    // a note line in the form key=….
    bill->SetKeyData("31");
    AddLine(*bill, "Goods", 100, 10);
    const int before = Purchases();
    // Written but not marked posted, so its note stays in the notes file.
    ASSERT_TRUE(post(*bill)) << ErrorsText().toStdString();
    EXPECT_TRUE(QFile::exists(notes));
    // Stopped here. Another bill of the supplier with the same number is written meanwhile.
    auto other = NewBillRecord("B600");
    other->SetKeyData("32");
    AddLine(*other, "Goods", 100, 10);
    ASSERT_TRUE(post(*other)) << ErrorsText().toStdString();
    plugin->ItemPosted(&target, other.get());
    EXPECT_EQ(Purchases(), before + 2);

    // A new plugin object reads the note from the file, so the find does not rest on memory of the
    // first post.
    NewPlugin();
    ASSERT_TRUE(Connect());
    debug.clear();
    ASSERT_TRUE(post(*bill)) << ErrorsText().toStdString();
    EXPECT_TRUE(debug.contains("- Bill B600 is in MYOB already as this supplier invoice: not written again"));
    EXPECT_TRUE(Inserts("import_service_purchases").isEmpty());
    EXPECT_EQ(Purchases(), before + 2);

    // Its figures changed since: the purchase MYOB holds is not this bill's.
    bill->Lines[0]->Total = 90;
    bill->IncTotal = 100;
    // The noted purchase is in MYOB with other figures, so the post fails and names both sets of
    // figures rather than writing a second purchase.
    EXPECT_FALSE(post(*bill));
    EXPECT_EQ(ErrorsText(),
              "-1 : Bill Already Written : Bill B600 noted for this record is in MYOB already as card "
              "Pipe Supplies Ltd, 01/03/2024, total 110.00, lines 100.00 + tax 10.00; this record "
              "would be card Pipe Supplies Ltd, 01/03/2024, total 100.00, lines 90.00 + tax 10.00. It "
              "is not written again");
    EXPECT_EQ(Purchases(), before + 2);
    // Marked as updated: nothing is noted any more.
    plugin->ItemPosted(&target, bill.get());
    EXPECT_FALSE(QFile::exists(notes));

    // A note left by a post whose purchase never reached MYOB.
    {
        QFile stale(notes);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // The noted id is Purchases() + 10, chosen to be a purchase MYOB does not hold.
        stale.write(QStringLiteral("[TBill]\r\n33=%1 5 B601\r\n").arg(Purchases() + 10).toUtf8());
    }
    NewPlugin();
    ASSERT_TRUE(Connect());
    auto next = NewBillRecord("B601");
    next->SetKeyData("33");
    AddLine(*next, "Valves", 40, 4);
    // The stale note does not stop the bill: B601 is written and the count rises to before + 3.
    ASSERT_TRUE(post(*next)) << ErrorsText().toStdString();
    EXPECT_EQ(Purchases(), before + 3);
}

// Bills and cost-of-goods-sold entries holding a value MYOB cannot take fail before anything is
// sent, naming the field and the value, and note nothing.
TEST_F(MyobPurchases, ValuesMyobCannotHoldFailABillOrAJournalBeforeAnythingIsSent)
{
    // Infinity, NaN and magnitudes too large to hold to the cent must fail before anything is
    // sent.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<std::unique_ptr<TConduitItem>()> record;
        QString error;
    } cases[] = {
        {"a bill's total of inf",
         [&] {
             auto b = NewBillRecord("B700");
             AddLine(*b, "Goods", 100, 10);
             b->IncTotal = inf;
             return std::unique_ptr<TConduitItem>(std::move(b));
         },
         "IncTotal is inf, which is not an amount"},
        {"a bill's line of 1e16",
         [] {
             auto b = NewBillRecord("B700");
             AddLine(*b, "Goods", 100, 10)->Total = 1e16;
             return std::unique_ptr<TConduitItem>(std::move(b));
         },
         "Line 1 Total is 1e+16, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {"a bill without a date",
         [] {
             auto b = NewBillRecord("B700");
             AddLine(*b, "Goods", 100, 10);
             b->Date = std::nan("");
             return std::unique_ptr<TConduitItem>(std::move(b));
         },
         "Date is nan, which is not a date"},
        {"a cost of -inf", [&] { return std::unique_ptr<TConduitItem>(NewCOGSRecord("42", -inf)); },
         "Amount is -inf, which is not an amount"},
        {"a cost of 1e300", [] { return std::unique_ptr<TConduitItem>(NewCOGSRecord("42", 1e300)); },
         "Amount is 1e+300, more than MYOB holds to the cent (90071992547409.92 at most)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        const int purchases = Purchases(), journals = Journals();
        const auto record = c.record();
        record->SetKeyData("700");
        QString key = "k0", version = "v0";
        EXPECT_FALSE(plugin->NewItem(record.get(), key, version));
        // Each failure names the field and its value and ends with "; nothing was written".
        EXPECT_EQ(ErrorsText(), "-1 : " + c.error + "; nothing was written");
        EXPECT_TRUE(Inserts("import_service_purchases").isEmpty());
        EXPECT_TRUE(Inserts("import_transaction_journals").isEmpty());
        EXPECT_EQ(Purchases(), purchases);
        EXPECT_EQ(Journals(), journals);
        EXPECT_FALSE(QFile::exists(plugin->NotesFile()));
    }
}

TEST_F(MyobPurchases, LineColumnsBySettingsAndLineKind)
{
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> options;
        std::function<void(TBill&, TMaterialLine&)> fill;
        QStringList columns;
        QString expected;
    } cases[] = {
        {"no due date: no due days", {}, [](TBill& b, TMaterialLine&) { b.DueDate = 0; }, {"balanceduedays"}, "0"},
        {"a due date before the bill: no due days",
         {},
         [](TBill& b, TMaterialLine&) { b.DueDate = EncodeDate(2024, 2, 1); },
         {"balanceduedays"},
         "0"},
        {"the category's account, else the default category's",
         [](TAcctMYOB& p) {
             // The first line loses its account and has category CC1, which maps only freight. It
             // falls back to the default category's material account 5-1000, while the freight
             // line of CC1 gets 6-1000.
             p.Categories.FindOrAdd("")->SetValue("Purchases - Material", "5-1000");
             p.Categories.FindOrAdd("CC1")->SetValue("Purchases - Freight", "6-1000");
         },
         [](TBill& b, TMaterialLine& l) {
             l.AccountCode.clear();
             l.CategoryCode = "CC1";
             TMaterialLine* freight = AddLine(b, "Freight", 5, 0.5, "");
             freight->CategoryCode = "CC1";
             freight->TransactionCode = tcPurchaseFreight;
         },
         {"accountnumber"},
         "51000 / 61000"},
        {"a rounding line takes the rounding tax code; a blank code the default",
         [](TAcctMYOB& p) {
             p.RoundingTaxCode = "FRE";
             p.DefaultTaxCode = "N-T";
         },
         [](TBill& b, TMaterialLine& l) {
             // A blank tax code takes the default N-T. The rounding line, added with GST, takes
             // the rounding tax code FRE.
             l.TaxCode = " ";
             AddLine(b, "Rounding", 0.01, 0)->TransactionCode = tcPurchaseRounding;
         },
         {"taxcode"},
         "N-T / FRE"},
        {"job from the line",
         {},
         [](TBill&, TMaterialLine& l) { l.JobCardID = "J00007"; },
         {"job", "category"},
         "J00007|"},
        {"categories as jobs",
         [](TAcctMYOB& p) { p.CategoryMapping = 1; },
         [](TBill&, TMaterialLine& l) {
             l.JobCardID = "J00099";
             l.CategoryCode = "J00012";
         },
         {"job", "category"},
         "J00012|"},
        {"categories as cost centres",
         [](TAcctMYOB& p) { p.CategoryMapping = 2; },
         [](TBill&, TMaterialLine& l) {
             l.JobCardID = "J00007";
             l.CategoryCode = "CC2";
         },
         {"job", "category"},
         "J00007|CC2"},
        {"descriptions without a quantity",
         {},
         [](TBill& b, TMaterialLine& l) {
             // CR LF comes out as two spaces. A line without a description or quantity sends an
             // empty description; a quantity of 1.5 alone gives "1.50 x".
             l.Description = "Two\r\nlines";
             AddLine(b, "", 1, 0.1);
             AddLine(b, "", 1, 0.1)->QtyBilled = 1.5;
         },
         {"description"},
         "Two  lines /  / 1.50 x"},
        {"cards by name: no card ID column",
         [](TAcctMYOB& p) { p.UseCardID = false; },
         [](TBill&, TMaterialLine&) {},
         {"cardid", "colastname"},
         "<absent>|Pipe Supplies Ltd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect(c.options);
        auto bill = NewBillRecord("B400");
        // Every case starts from one line of Parts at 100 plus 10, which fill may change or add
        // to.
        TMaterialLine* first = AddLine(*bill, "Parts", 100, 10);
        c.fill(*bill, *first);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
        QStringList rows;
        // One entry per line insert, joined with " / " so a case can state every line at once.
        for (const QString& insert : Inserts("import_service_purchases"))
            rows << Columns(InsertedRow(insert), c.columns);
        EXPECT_EQ(rows.join(" / "), c.expected);
    }
}

TEST_F(MyobPurchases, ABillFoundAfterPostingIsConfirmed)
{
    // With transactions checked, the post looks the purchase up afterwards and logs exactly one
    // confirmation and no error.
    Reconnect([](TAcctMYOB& p) { p.CheckTransactions = true; });
    auto bill = NewBillRecord("B500");
    AddLine(*bill, "Valves", 40, 4);
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(Lines("- Transaction Confirmed").size(), 1);
    EXPECT_TRUE(Lines("- Error").isEmpty());
}

TEST_F(MyobPurchases, CostOfGoodsSoldBecomesATwoLineJournal)
{
    const QStringList columns = {"journalnumber", "journaldate",  "memo", "accountnumber",
                                 "debitamount",   "creditamount", "job",  "category"};
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> options;
        std::function<std::unique_ptr<TCOGS>()> record;
        QString first;
        QString second;
    } cases[] = {
        {"a cost credits inventory and debits cost of sales",
         {},
         [] { return NewCOGSRecord("42", 123.45); },
         "C0000042|05/03/2024|Parts used on job 42|11300|0.00|123.45||",
         "C0000042|05/03/2024||51000|123.45|0.00||"},
        {"a negative cost reverses both sides",
         {},
         [] { return NewCOGSRecord("J42", -50); },
         "0000J42|05/03/2024|Parts used on job J42|11300|50.00|0.00||",
         "0000J42|05/03/2024||51000|0.00|50.00||"},
        {"accounts of the category, categories as cost centres",
         [](TAcctMYOB& p) {
             p.CategoryMapping = 2;
             p.Categories.FindOrAdd("CC1")->SetValue("Purchases - Material", "1-1300");
             p.Categories.FindOrAdd("")->SetValue("COGS", "5-1000");
         },
         [] {
             auto c = NewCOGSRecord("7", 10.005);
             c->InventoryAccountCode.clear();
             c->COGSAccountCode.clear();
             c->CategoryCode = "CC1";
             return c;
         },
         "C0000007|05/03/2024|Parts used on job 7|11300|0.00|10.01||CC1", "C0000007|05/03/2024||51000|10.01|0.00||CC1"},
        {"categories as jobs", [](TAcctMYOB& p) { p.CategoryMapping = 1; },
         [] {
             auto c = NewCOGSRecord("12", 1);
             c->CategoryCode = "J00012";
             return c;
         },
         "C0000012|05/03/2024|Parts used on job 12|11300|0.00|1.00|J00012|",
         "C0000012|05/03/2024||51000|1.00|0.00|J00012|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect(c.options);
        const int before = Journals();
        const auto cogs = c.record();
        QString key = "k0", version = "v0";
        ASSERT_TRUE(plugin->NewItem(cogs.get(), key, version)) << ErrorsText().toStdString();
        // A journal gives no key or version back, so the caller's values stay.
        EXPECT_EQ(key, "k0");
        EXPECT_EQ(version, "v0");
        const QStringList inserts = Inserts("import_transaction_journals");
        ASSERT_EQ(inserts.size(), 1); // both rows in one statement
        // The second argument picks the row within the one insert statement.
        EXPECT_EQ(Columns(InsertedRow(inserts[0], 0), columns), c.first);
        EXPECT_EQ(Columns(InsertedRow(inserts[0], 1), columns), c.second);
        EXPECT_EQ(Journals(), before + 1);
    }
    // Accounts 9 and 13 are 1-1300 and 5-1000.
    EXPECT_EQ(Rows("select accountid, debitamount, creditamount from journallines where journalid="
                   "(select journalid from generaljournals where journalnumber='C0000042') order by linenumber"),
              QStringList({"9|0|123.45", "13|123.45|0"}));
}

TEST_F(MyobPurchases, ACostOfGoodsSoldEntryThatCannotBePostedWritesNothing)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<TCOGS>()> record;
        QString errors;
    } cases[] = {
        {"zero", [] { return NewCOGSRecord("42", 0); }, "-1 : Cost of goods sold entry has no amount to post"},
        {"less than half a cent", [] { return NewCOGSRecord("42", -0.004); },
         "-1 : Cost of goods sold entry has no amount to post"},
        {"no account anywhere",
         [] {
             auto c = NewCOGSRecord("42", 5);
             c->InventoryAccountCode.clear();
             c->COGSAccountCode.clear();
             return c;
         },
         "10009 : Account not found\n10009 : Account not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        const int before = Journals();
        const auto cogs = c.record();
        // Set so that any write would be noted under this source key.
        cogs->SetKeyData("900");
        QString key = "k0", version = "v0";
        EXPECT_FALSE(plugin->NewItem(cogs.get(), key, version));
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(Journals(), before);
        EXPECT_EQ(key, "k0");
        // Nothing is noted as written, so the next post writes the entry.
        EXPECT_FALSE(QFile::exists(plugin->NotesFile()));
    }
}

// A post that stopped after MYOB kept an entry's journal, before the entry was marked posted,
// leaves the entry to come again: the next post finds the journal its note names, with the entry's
// own figures, and completes without writing it twice (also after another entry of the job
// posted). A journal of other figures under that note fails, naming both.
TEST_F(MyobPurchases, AJournalKeptByAStoppedPostIsFoundAndCompletedNeverWrittenTwice)
{
    const QString notes = plugin->NotesFile();
    // The notes file is MYOB.journals in the company folder.
    ASSERT_EQ(notes, folder + "MYOB.journals");
    TCOGS target(nullptr, caTarget);
    auto post = [&](TCOGS& cogs) {
        QString key, version;
        return plugin->NewItem(&cogs, key, version);
    };
    // An earlier journal of the same job, posted and marked.
    auto earlier = NewCOGSRecord("42", 12);
    earlier->SetKeyData("16");
    ASSERT_TRUE(post(*earlier)) << ErrorsText().toStdString();
    plugin->ItemPosted(&target, earlier.get());
    EXPECT_FALSE(QFile::exists(notes));

    auto cogs = NewCOGSRecord("42", 12);
    cogs->SetKeyData("17");
    const int before = Journals();
    // Written but not marked posted, so note 17 stays.
    ASSERT_TRUE(post(*cogs)) << ErrorsText().toStdString();
    EXPECT_TRUE(QFile::exists(notes));
    // Stopped here. Another entry of the job posts; then the entry comes again in a later run.
    auto other = NewCOGSRecord("42", 12);
    other->SetKeyData("18");
    ASSERT_TRUE(post(*other)) << ErrorsText().toStdString();
    plugin->ItemPosted(&target, other.get());
    NewPlugin();
    ASSERT_TRUE(Connect());
    debug.clear();
    // Found by its note and completed: the count stays at before + 2, the two journals of 17 and
    // 18.
    ASSERT_TRUE(post(*cogs)) << ErrorsText().toStdString();
    EXPECT_TRUE(debug.contains("- Journal C0000042 of this entry is in MYOB already: not written again"));
    EXPECT_EQ(Journals(), before + 2);

    // Its figures changed since: the journal MYOB holds is not this entry's.
    cogs->Amount = 13;
    // The amount now differs from the journal MYOB holds, so the post fails and names both sets of
    // lines rather than writing again.
    EXPECT_FALSE(post(*cogs));
    EXPECT_EQ(ErrorsText(),
              "-1 : Journal Already Written : journal C0000042 noted for this entry is in MYOB as "
              "C0000042 of 05/03/2024: 11300 Dr 0.00 Cr 12.00, 51000 Dr 12.00 Cr 0.00, not as this "
              "entry's C0000042 of 05/03/2024: 11300 Dr 0.00 Cr 13.00, 51000 Dr 13.00 Cr 0.00, and is "
              "not written again");
    EXPECT_EQ(Journals(), before + 2);
    // Marked as updated: nothing is noted any more.
    plugin->ItemPosted(&target, cogs.get());
    EXPECT_FALSE(QFile::exists(notes));
}

// A journal that never reached MYOB leaves no note that could stop it later: a write that fails
// before sending (here for want of the definition file's section) notes nothing, and a note whose
// journal MYOB does not hold does not stop the entry.
TEST_F(MyobPurchases, AJournalThatNeverReachedMyobIsWrittenOnTheNextPost)
{
    const QString notes = plugin->NotesFile();
    auto cogs = NewCOGSRecord("42", 12);
    cogs->SetKeyData("17");
    QString key, version;
    TMemIniFile ddl(plugin->DefinitionFile());
    // Without this section of the definition file, the write throws before anything is sent.
    ddl.EraseSection("import_transaction_journals");
    ddl.UpdateFile();
    EXPECT_THROW(plugin->NewItem(cogs.get(), key, version), Exception);
    // The failed write left no note.
    EXPECT_FALSE(QFile::exists(notes));

    {
        QFile stale(notes);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // A note for entry 17 naming a journal that was never written.
        stale.write("[TCOGS]\r\n17=C0000042 0\r\n");
    }
    Reconnect(); // the definition file is made whole again
    const int before = Journals();
    ASSERT_TRUE(plugin->NewItem(cogs.get(), key, version)) << ErrorsText().toStdString();
    // The stale note does not stop the entry: one journal is written.
    EXPECT_EQ(Journals(), before + 1);
}

TEST(MyobAmounts, AccountNumbersDueDaysAndRounding)
{
    const struct {
        QString code;
        qint64 value;
    } accounts[] = {{"1-1100", 11100}, {"11100", 11100}, {"1-11-00", 0}, {"", 0}, {"Sales", 0}, {"9-99999999999", 0}};
    for (const auto& a : accounts)
        EXPECT_EQ(AccountNumberValue(a.code), a.value) << a.code.toStdString();

    const TDateTime march1 = EncodeDate(2024, 3, 1);
    const struct {
        TDateTime date;
        TDateTime due;
        int days;
    } dues[] = {
        {march1, EncodeDate(2024, 3, 31), 30},
        {march1 + 23.0 / 24, EncodeDate(2024, 3, 2) + 1.0 / 24, 1}, // whole days, not hours
        {march1, 0, 0},
        {march1, EncodeDate(2024, 2, 1), 0},
    };
    for (const auto& d : dues)
        EXPECT_EQ(BalanceDueDays(d.date, d.due), d.days);

    // Halves round to the even neighbour: 2.5 to 2, 3.5 to 4, and -2.5 to -2.
    EXPECT_EQ(MyobRound(2.5), 2.0);
    EXPECT_EQ(MyobRound(3.5), 4.0);
    EXPECT_EQ(MyobRound(-2.5), -2.0);
}
