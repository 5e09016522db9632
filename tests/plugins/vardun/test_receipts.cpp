// Receipt batches read from Vardun's cash and payment rows, written into them from the other side,
// and stamped posted.
#include "Conduit_Receipt.h"
#include "Format.h"
#include "TestPlugins.h"
#include "VardunServer.h"
#include "invoice_fixture.h"

using namespace vardun_test;

namespace {

// The receipt is owned here so that its fields and XML can still be read after LoadReceipt
// returns. Result is what LoadItem returned, kept apart from the receipt because refused batches
// still leave a partly filled receipt worth checking.
struct TLoadedReceipt {
    std::unique_ptr<TReceipt> Receipt;
    bool Result = false;
};

// Loads a batch as a scan row would offer it: a one-field in-memory dataset whose only row holds
// the batch's payseq, handed with a fresh source-side receipt to the plugin's LoadItem. The
// receipt is returned even when the load is refused, so tests can see which customer and items it
// got before the refusal.
TLoadedReceipt LoadReceipt(TVardunWorld& w, const QString& batch)
{
    TMemData row;
    row.AddField("payseq", ftString, 10);
    row.Open();
    row.AppendRow({batch});
    TLoadedReceipt loaded;
    loaded.Receipt = std::make_unique<TReceipt>(nullptr, caSource);
    loaded.Result = w.Plugin->LoadItem(&row, loaded.Receipt.get());
    return loaded;
}

// Batch T2 over two jobs of two departments and two customers, paying invoices 101 and 102; its
// cash rows stored in that order or the other way round.
void AddTwoJobBatch(TVardunWorld& w, bool reversed)
{
    // Job 290 sits in department CC2 and bills customer C002, so the batch's second cash row
    // differs from the first (job 1, C001) in job, department and customer at once.
    AddJob(w, 290, "S", "CC2", {{"billcust", "C002"}});
    // The batch's payment row goes in before its cash rows, so the batch exists as a header with
    // two paid invoices beneath it.
    Insert(w, "payment", {{"payseq", "T2"}});
    const TColumns rows[] = {
        {{"payseq", "T2"}, {"invnumber", 101}, {"customerid", "C001"}, {"servcardid", 1}, {"paidamt", 10.0}},
        {{"payseq", "T2"}, {"invnumber", 102}, {"customerid", "C002"}, {"servcardid", 290}, {"paidamt", 20.0}},
    };
    // With reversed set, invoice 102's row is stored ahead of 101's, so tests can check that
    // loading depends on the rows and not on the order they were stored in.
    Insert(w, "cash", rows[reversed ? 1 : 0]);
    Insert(w, "cash", rows[reversed ? 0 : 1]);
}

// Counts the top-level elements of the item's XML that carry the given name; each comparison adds
// 0 or 1. For example, a receipt built from one cash row has one CASH child.
int Children(const TConduitItem& item, const char* name)
{
    int count = 0;
    for (int i = 0; i < item.XML().Root().Count(); ++i)
        count += item.XML().Root().Item(i)->Name() == QLatin1String(name);
    return count;
}

// The parameter picks the road the views take: true runs as "Provider", false as "Automation", as
// named where the suite is instantiated.
class VardunReceiptRoads : public ::testing::TestWithParam<bool> {};

TEST_P(VardunReceiptRoads, ADemoBatch)
{
    TVardunWorld w(GetParam());
    TLoadedReceipt l = LoadReceipt(w, "1");
    ASSERT_TRUE(l.Result);
    const TReceipt& r = *l.Receipt;
    EXPECT_EQ(r.BatchID, "1");
    EXPECT_EQ(r.Customer.CardID, "C001");
    EXPECT_EQ(r.Customer.OrgName, "Acme Plumbing Pty Ltd");
    EXPECT_EQ(r.Customer.OtherContacts.Count(), 1);
    ASSERT_EQ(r.Items.Count(), 1);
    const TReceiptItem* item = r.Items[0];
    EXPECT_EQ(item->InvoiceID, "101");
    // The only cash row of batch 1 pays 184.25, so the item's amount and the receipt's total
    // further down are the same figure.
    EXPECT_EQ(item->Amount, 184.25);
    EXPECT_EQ(DateTimeToQDate(item->Date), QDate(2026, 12, 8));
    EXPECT_EQ(item->PaymentCode, "CHEQUE");
    EXPECT_EQ(item->PaymentType, ptCheque);
    EXPECT_EQ(item->Notes, "Payment of invoice 101");
    EXPECT_EQ(item->CategoryCode, "CC1");
    EXPECT_EQ(item->AccountCode, "1-1100");
    EXPECT_EQ(item->BankAccountName, "Acme Plumbing Pty Ltd");
    EXPECT_EQ(item->BankName, "Demo Bank");
    EXPECT_EQ(item->BankBranch, "Springfield");
    EXPECT_EQ(item->ChequeNumber, "CHQ101");
    // The receipt's XML holds the customer's details once and one CASH element for each cash row
    // read.
    EXPECT_EQ(Children(r, "CUSTOMER_DETAILS"), 1);
    EXPECT_EQ(Children(r, "CASH"), 1);
    EXPECT_EQ(r.Items.Total(), 184.25);
}

// Within a receipt scan the waiting batches' rows come from two selects; every batch must load
// exactly as a view of that batch alone would load it, also those the scan does not hold.
TEST_P(VardunReceiptRoads, AScanLoadsEachBatchAsItsOwnViewsWould)
{
    TVardunWorld w(GetParam());
    // Reversed storage means T2's row for invoice 102 comes first, the harder order for a scan
    // that groups rows by batch.
    AddTwoJobBatch(w, true);
    // A customer whose posting is disabled refuses every batch of it, also those after the first.
    w.Exec("update customer set nopost=.T. where customerid==\"C001\"");
    // Two batches paid with a code Vardun does not know.
    w.Exec("update cash set paytype=\"BOGUS\" where payseq==\"3\" or payseq==\"4\"");
    // "5" is stamped posted already and "X9" has no rows: the scan holds neither.
    const QStringList batches = {"1", "2", "3", "4", "5", "T2", "X9"};
    // Collects the CardIDs of customers whose card was actually loaded (a non-empty OrgName). Its
    // size is the number of customer views the scan may open, checked at the end.
    QSet<QString> customers;
    // Renders everything a load produced into one text: the result, the customer's key fields, the
    // whole XML and each item's fields. A single string comparison then shows any difference
    // between the two ways of loading.
    auto load = [&](const QString& batch) {
        TLoadedReceipt l = LoadReceipt(w, batch);
        const TCustomer& customer = l.Receipt->Customer;
        if (!customer.OrgName.isEmpty())
            customers << customer.CardID;
        QString text = QString::number(l.Result) + '\n'
            + QStringList{customer.CardID, customer.OrgName, customer.Terms.CodeID,
                          QString::number(customer.OtherContacts.Count())}
                  .join('|')
            + '\n' + l.Receipt->XML().SaveToString();
        for (int i = 0; i < l.Receipt->Items.Count(); ++i) {
            const TReceiptItem* item = l.Receipt->Items[i];
            text += QStringList{item->InvoiceID,
                                QString::number(item->Amount),
                                QString::number(item->PaymentType),
                                item->AccountCode,
                                item->CategoryCode,
                                item->BankName,
                                item->ChequeNumber,
                                item->Reference}
                        .join('|')
                + '\n';
        }
        return text;
    };
    // First pass: each batch loaded outside any scan, so every one is read through views of that
    // batch alone.
    QStringList alone;
    for (const QString& batch : batches)
        alone << load(batch);
    QStringList scanned;
    // Second pass: the same batches loaded while a receipt scan is running, where the rows of the
    // waiting batches come from the scan's shared selects.
    InScan<TReceiptConduit>(w, [&] {
        for (const QString& batch : batches)
            scanned << load(batch);
    });
    for (int i = 0; i < batches.size(); ++i)
        EXPECT_EQ(scanned[i], alone[i]) << batches[i].toStdString();
    // The scan must not fall back to reading batches one at a time, which would hide a difference
    // between the shared and single reads.
    EXPECT_FALSE(w.Lines().filter("Receipts are read one by one").size());
    // One view of the waiting batches' cash rows, and one each for the two batches it does not hold.
    EXPECT_EQ(w.Views("cash"), 3);
    // The refusal of C001's batches is logged for each refused batch, not only the first, so at
    // least two such lines appear.
    EXPECT_GE(w.Lines().filter(" - Billing Customer [C001] posting is disabled").size(), 2);
    // Each customer is read once for all its batches.
    EXPECT_EQ(w.Views("customer"), customers.size());
}

// Runs every VardunReceiptRoads test once per road, named "Provider" for true and "Automation" for
// false.
INSTANTIATE_TEST_SUITE_P(Roads, VardunReceiptRoads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// The kind of payment comes from the payment code's codeval2; its details from the batch's
// payment row or the cash row.
TEST(VardunReceipts, PaymentKindsAndTheirDetails)
{
    TVardunWorld w;
    // PT0 and PT7 carry codeval2 values of 0 and 7. The expected table shows both read as kind 5,
    // with reference, bank and branch taken from the cash row.
    Insert(w, "code", {{"type", "Payment Type"}, {"codeid", "PT0"}, {"codeval2", 0}});
    Insert(w, "code", {{"type", "Payment Type"}, {"codeid", "PT7"}, {"codeval2", 7}});
    // The batch's payment row holds the cheque and card details. Its account name starts with
    // blanks, to show which kinds keep them.
    Insert(w, "payment",
           {{"payseq", "T1"},
            {"accname", "  Card Holder"},
            {"bank", "Bank"},
            {"branch", "Branch"},
            {"refno", "REF9"},
            {"expirydate", "12/28"},
            {"authorisno", "AUTH1"}});
    // Eight codes, one cash row each, on invoices numbered from 101 upward, so item i lines up
    // with codes[i] and expected[i] by position. NOPE is a code Vardun does not hold.
    const char* codes[] = {"CASH", "CHEQUE", "VISA", "EFTPOS", "DIRECT DEPOSIT", "PT0", "PT7", "NOPE"};
    int number = 101;
    for (const char* code : codes)
        Insert(w, "cash",
               {{"payseq", "T1"},
                {"invnumber", number++},
                {"customerid", "C001"},
                {"servcardid", 1},
                {"paidamt", 10.0},
                {"paytype", code},
                {"refno", " R1 "},
                {"bank", " CashBank "},
                {"branch", "CashBranch"}});
    TLoadedReceipt l = LoadReceipt(w, "T1");
    ASSERT_TRUE(l.Result);
    // Joins eleven fields with '|', so an empty field shows as two bars side by side and each
    // expected line is one string.
    auto details = [](const TReceiptItem* i) {
        return QStringList{QString::number(int(i->PaymentType)),
                           i->Reference,
                           i->BankAccountName,
                           i->BankName,
                           i->BankBranch,
                           i->ChequeNumber,
                           i->CardHolder,
                           i->CardNumber,
                           i->ExpiryDate,
                           i->Authorisation,
                           i->BankAccountNumber}
            .join('|');
    };
    // The cash row's " R1 " and " CashBank " arrive trimmed. The payment row's account name is
    // trimmed to "Card Holder" for cheque and EFTPOS, but VISA keeps "  Card Holder" as the card
    // holder.
    const QStringList expected = {
        "0|R1|||||||||", // CASH: codeval2 1
        "1||Card Holder|Bank|Branch|REF9|||||", // CHEQUE
        "2||||||  Card Holder|R1|12/28|AUTH1|", // VISA: the holder's own blanks kept
        "3||Card Holder|Bank|Branch||||12/28|AUTH1|R1", // EFTPOS: direct
        "4|R1|||||||||", // DIRECT DEPOSIT: codeval2 5
        "5|R1||CashBank|CashBranch||||||", // codeval2 0
        "5|R1||CashBank|CashBranch||||||", // codeval2 7
        "0||||||||||", // no such code
    };
    // The count is checked first so that indexing expected and codes below cannot run past the
    // items.
    ASSERT_EQ(l.Receipt->Items.Count(), int(std::size(codes)));
    for (int i = 0; i < l.Receipt->Items.Count(); ++i)
        EXPECT_EQ(details(l.Receipt->Items[i]), expected[i]) << codes[i];
    // The payment row has no bank account: the account of receipts in the job's department.
    EXPECT_EQ(l.Receipt->Items[0]->AccountCode, "");
    // Giving department CC1 a receipts account makes the next load of T1 use it, since the payment
    // row names no bank account of its own.
    w.Plugin->Categories.FindOrAdd("CC1")->SetValue(TransactionCodeName(tcReceipts), "1-1200");
    EXPECT_EQ(LoadReceipt(w, "T1").Receipt->Items[0]->AccountCode, "1-1200");
}

TEST(VardunReceipts, DepartmentsCustomersAndRefusedBatches)
{
    TVardunWorld w;
    // Not reversed: invoice 101's row (job 1, CC1, C001) is stored before 102's (job 290, CC2,
    // C002).
    AddTwoJobBatch(w, false);
    struct Case {
        const char* name;
        const char* batch;
        // Entries take the form "CODE=true". An empty list turns category filtering off for that
        // case.
        QStringList active; // empty: no filtering
        bool loadCustomer;
        bool result;
        // When the card was loaded, " loaded" follows the CardID; an empty string means no
        // customer was set.
        const char* customer; // CardID, and whether the card was loaded
        QStringList invoices;
        QStringList debug;
    };
    const Case cases[] = {
        {"both rows", "T2", {}, true, true, "C001 loaded", {"101", "102"}, {}},
        {"only the second department",
         "T2",
         {"CC2=true"},
         true,
         true,
         "C002 loaded",
         {"102"},
         {"Skipping Payment for Invoice 101 - Category Code is not Active !"}},
        {"customer not loaded: the last row's", "T2", {}, false, true, "C002", {"101", "102"}, {}},
        {"no department active",
         "T2",
         {"CC9=true"},
         true,
         false,
         "",
         {},
         {"Skipping Payment for Invoice 101 - Category Code is not Active !",
          "Skipping Payment for Invoice 102 - Category Code is not Active !",
          "Receipt Rejected - no detail lines found !"}},
        {"posting disabled",
         "1",
         {},
         true,
         false,
         "C003 loaded",
         {"101"},
         {" - Billing Customer [C003] posting is disabled"}},
    };
    // Batch 1 is moved to C003 and C003's posting is disabled, for the last case. T2 is untouched
    // because its rows name C001 and C002.
    w.Exec("update cash set customerid=\"C003\" where payseq==\"1\"");
    w.Exec("update customer set nopost=.T. where customerid==\"C003\"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filtering is switched on only when the case lists active categories; otherwise every
        // department passes.
        w.Plugin->CategoryFiltering = !c.active.isEmpty();
        w.Plugin->ActiveCategories = c.active;
        w.Plugin->LoadReceiptCustomer = c.loadCustomer;
        // Debug is cleared so that each case's expected lines come from its own load and not from
        // an earlier case's.
        w.Debug.clear();
        TLoadedReceipt l = LoadReceipt(w, c.batch);
        EXPECT_EQ(l.Result, c.result);
        const TCustomer& customer = l.Receipt->Customer;
        EXPECT_EQ(customer.CardID + (customer.OrgName.isEmpty() ? "" : " loaded"), QLatin1String(c.customer));
        QStringList invoices;
        for (int i = 0; i < l.Receipt->Items.Count(); ++i)
            invoices << l.Receipt->Items[i]->InvoiceID;
        EXPECT_EQ(invoices, c.invoices);
        for (const QString& line : c.debug)
            EXPECT_TRUE(w.Lines().contains(line)) << line.toStdString();
        // Skipped rows leave no CASH element, so the XML has exactly one CASH child per item kept.
        EXPECT_EQ(Children(*l.Receipt, "CASH"), c.invoices.size());
    }
}

// ---- writing ---------------------------------------------------------------------------------------

struct TPaid {
    const char* invoice;
    double amount;
};

// Builds a new receipt as the other side would send it, on the target side. Every item shares one
// date, the lower-case code "cheque" and the same bank details. The tests show cash rows keep
// "cheque" as given, while the payment row stores "CHEQUE".
std::unique_ptr<TReceipt> Incoming(const QString& batch, const QString& customer, std::initializer_list<TPaid> paid)
{
    auto receipt = std::make_unique<TReceipt>(nullptr, caTarget);
    receipt->SetAction(caNew);
    receipt->BatchID = batch;
    receipt->Customer.CardID = customer;
    for (const TPaid& p : paid) {
        TReceiptItem* item = receipt->Items.Add();
        item->InvoiceID = QLatin1String(p.invoice);
        item->Amount = p.amount;
        item->Date = EncodeDate(2026, 12, 11);
        item->PaymentCode = "cheque";
        item->BankName = "Bank A";
        item->BankAccountName = "Acme";
        item->ChequeNumber = "000123";
    }
    return receipt;
}

// The batch's cash rows joined by '|', ordered by invoice number so the order is fixed. VfpString
// quotes the batch for the select, and the posted column is empty on rows not yet stamped.
QStringList CashRows(TVardunWorld& w, const QString& batch)
{
    return w.Rows(
        "select invnumber, paidamt, chqamt, customerid, servcardid, payseq, paytype, datepaid, posted from cash "
        "where payseq=="
        + VfpString(batch) + " order by invnumber");
}

TEST(VardunReceipts, AHundredAndFiftyWrittenToTheCent)
{
    TVardunWorld w;
    // Worked example: 100 + 50 gives a payment amount of 150, changevn -150 and appliedamt 150.
    // Each cash row's chqamt is the batch total 150, and servcardid 1 and 3 come from invoices 101
    // and 103.
    std::unique_ptr<TReceipt> receipt = Incoming("R1", "C001", {{"101", 100}, {"103", 50}});
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(receipt.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "R1");
    EXPECT_EQ(version, "R1");
    EXPECT_EQ(w.Rows("select amount, customerid, txndate, paytype, bank, accname, depositno, changevn, tendered, "
                     "appliedamt, posted from payment where payseq==\"R1\""),
              QStringList{"150|C001|2026-12-11|CHEQUE|Bank A|Acme|000123|-150|0|150|2026-12-12"});
    EXPECT_EQ(CashRows(w, "R1"),
              (QStringList{"101|100|150|C001|1|R1|cheque|2026-12-11|", "103|50|150|C001|3|R1|cheque|2026-12-11|"}));
    // After the write, none of the three tables it touched is left open on the server.
    for (const char* table : {"payment", "invoices", "cash"})
        EXPECT_FALSE(w.Plugin->Server().IsOpen(table)) << table;
}

TEST(VardunReceipts, ChecksBeforeAnythingIsWritten)
{
    TVardunWorld w;
    // Job 295 and invoice 42 exist for the "digits of the invoice number" case.
    AddJob(w, 295, "S", "CC1");
    AddInvoice(w, 42, 295, 100, 10);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TReceipt>()> receipt;
        bool noCheck;
        const char* errors;
        QStringList cash; // the batch's cash rows after the write
    };
    const Case cases[] = {
        {"batch already in Vardun",
         [] {
             return Incoming("1", "C001", {{"101", 10}});
         },
         false,
         "600 : Receipt Batch [1] already exists",
         {"101|184.25|184.25|C001|1|1|CHEQUE|2026-12-08|"}},
        {"one invoice not in Vardun",
         [] {
             // The missing invoice is named by its digits only: "INV-999" becomes "#999".
             return Incoming("R2", "C001", {{"101", 10}, {"INV-999", 5}, {"103", 1}});
         },
         false,
         "601 : Invoice #999 cannot be found",
         {}},
        {"an invoice number without digits",
         [] {
             return Incoming("R3", "C001", {{"ABC", 10}});
         },
         false,
         "601 : Invoice #ABC cannot be found",
         {}},
        {"invoices of another customer",
         [] {
             // Both invoices belong to C001, so the mismatch is reported once per invoice: two
             // identical lines.
             return Incoming("R4", "C002", {{"101", 10}, {"103", 5}});
         },
         false,
         "602 : Receipt Customer [C002] does not match Invoice Customer [C001]\n"
         "602 : Receipt Customer [C002] does not match Invoice Customer [C001]",
         {}},
        {"customers not checked",
         [] {
             return Incoming("R5", "C002", {{"101", 10}, {"102", 5}});
         },
         true,
         "",
         {"101|10|15|C001|1|R5|cheque|2026-12-11|", "102|5|15|C002|2|R5|cheque|2026-12-11|"}},
        {"digits of the invoice number",
         [] {
             // "INV-0042" reduces to the digits 0042 and finds invoice 42, whose job 295 fills
             // servcardid. The lower-case customer passes the check with checking switched on.
             return Incoming("R6", "c001", {{"INV-0042", 110}});
         },
         false,
         "",
         {"42|110|110|c001|295|R6|cheque|2026-12-11|"}},
        {"no items", [] { return Incoming("R7", "C001", {}); }, false, "-1 : Receipt [R7] has no items", {}},
    };
    // All cases share one world, so a case that wrongly wrote rows could change what the following
    // cases see.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Plugin->ReceiptCustomerNoCheck = c.noCheck;
        std::unique_ptr<TReceipt> receipt = c.receipt();
        // Snapshot of the payment rows, used to show that a refused batch adds no payment row.
        const QStringList payments = w.Rows("select payseq from payment");
        QString key, version;
        // NewItem must succeed exactly when the case expects no errors, that is when the errors
        // text is empty.
        EXPECT_EQ(w.Plugin->NewItem(receipt.get(), key, version), !*c.errors);
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), QLatin1String(c.errors));
        EXPECT_EQ(CashRows(w, receipt->BatchID), c.cash);
        if (*c.errors) {
            EXPECT_EQ(w.Rows("select payseq from payment"), payments);
        }
    }
}

TEST(VardunReceipts, VardunNumbersABatchWithoutOne)
{
    TVardunWorld w;
    // With no batch ID given, Vardun numbers the batch itself: after the demo's batches, up to 5,
    // the new one gets 6.
    std::unique_ptr<TReceipt> receipt = Incoming("", "C001", {{"101", 100}, {"103", 50}});
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(receipt.get(), key, version));
    EXPECT_EQ(key, "6");
    EXPECT_EQ(version, "6");
    EXPECT_EQ(CashRows(w, "6"),
              (QStringList{"101|100|150|C001|1|6|cheque|2026-12-11|", "103|50|150|C001|3|6|cheque|2026-12-11|"}));
    EXPECT_EQ(w.Rows("select amount from payment where payseq==\"6\""), QStringList{"150"});
}

// A batch Vardun refuses half-way leaves neither its payment row nor any of its cash rows.
TEST(VardunReceipts, ARefusedRowUndoesTheWholeBatch)
{
    TVardunWorld w;
    // The total fits the payment row; the first amount does not fit a cash row.
    std::unique_ptr<TReceipt> receipt = Incoming("R8", "C001", {{"101", 1e10}, {"103", -1e10 + 100}});
    const QStringList payments = w.Rows("select payseq from payment");
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(receipt.get(), key, version));
    EXPECT_EQ(w.Plugin->Errors().Count(), 1);
    EXPECT_EQ(w.Plugin->Errors().Items(0)->Code, -1);
    EXPECT_EQ(w.Rows("select payseq from payment"), payments);
    EXPECT_TRUE(CashRows(w, "R8").isEmpty());
    // Retried with amounts that fit, the batch is written whole.
    receipt = Incoming("R8", "C001", {{"101", 100}, {"103", 50}});
    EXPECT_TRUE(w.Plugin->NewItem(receipt.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(CashRows(w, "R8").size(), 2);
}

TEST(VardunReceipts, PostedStampAfterThePost)
{
    TVardunWorld w;
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    TReceiptConduit conduit(w.Plugin.get(), &target);
    // A batch read from Vardun is stamped after the post. One written into Vardun is stamped only
    // with the option set. The already stamped batch "5" and an empty key stamp nothing.
    CheckPostedStamps(w, conduit, &TAcctVardun::MarkIncomingReceiptsAsPosted, &TAcctVardun::MarkReceiptPosted,
                      {
                          {"read from Vardun", "1", uaSourceUpdatesTarget, false, true},
                          {"written into Vardun", "2", uaTargetUpdatesSource, false, false},
                          {"written into Vardun, stamped by option", "2", uaTargetUpdatesSource, true, true},
                          {"already stamped", "5", uaSourceUpdatesTarget, false, false},
                          {"no key", "", uaSourceUpdatesTarget, false, false},
                      });
    EXPECT_EQ(w.Rows("select distinct payseq, posted from cash where payseq==\"1\" or payseq==\"2\" order by payseq"),
              (QStringList{"1|2026-12-12", "2|2026-12-12"}));
    // An empty date in posted marks an unstamped row, so batches 3 and 4 are still waiting.
    EXPECT_EQ(w.Rows("select payseq from cash where posted={} order by payseq"), (QStringList{"3", "4"}));
}

TEST(VardunReceipts, DigitsOnly)
{
    // Only the digits 0 to 9 are kept, leading zeros included: "INV-0042" gives "0042", and the
    // Arabic-Indic digit in "٣4" is dropped, leaving "4".
    const std::pair<const char*, const char*> cases[] = {
        {"INV-0042", "0042"}, {"12a3", "123"}, {"ABC", ""}, {"", ""}, {"٣4", "4"}};
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(TAcctVardun::DigitsOnly(QString::fromUtf8(text)), QLatin1String(digits)) << text;
}

} // namespace
