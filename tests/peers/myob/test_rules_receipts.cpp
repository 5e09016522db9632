// Received payments applied to sales, money received against a prepayments account, and
// service purchases.
#include "CompanyFixture.h"

using namespace companyfixture;

namespace {

using Set = QList<QPair<QString, QString>>;

// Builds the header pairs of a receipt, with the memo set to the card's last name. The order is
// relied on elsewhere: the regional money test replaces index 8, which is DrawerBSB.
Set ReceiptHeader(const QString& number, const QString& deposit = "11100", const QString& cardId = "C001",
                  const QString& last = "Acme Plumbing Pty Ltd")
{
    return {{"DepositAccount", deposit},
            {"CardID", cardId},
            {"CoLastName", last},
            {"TransactionID", number},
            {"Memo", last},
            {"PaymentNotes", "Thanks"},
            {"PaymentMethod", "Cheque"},
            {"ReceiptDate", "28/03/2024"},
            {"DrawerBSB", "123-456"},
            {"DrawerAccountNumber", "987654"},
            {"DrawerAccountName", "Acme"},
            {"DrawerChequeNumber", "000123"}};
}

} // namespace

class ReceiptRules : public DemoCompany {
protected:
    // Adds the invoice and amount pairs to the header and builds a full import_receive_payments
    // row. Passing an empty header gives a row with no header fields, which the tests use as a
    // further line of the receipt above it.
    Values Payment(const Set& header, const QString& invoice, const QString& amount)
    {
        return FullRow("import_receive_payments", header + Set{{"InvoiceNumber", invoice}, {"AmountApplied", amount}});
    }
};

TEST_F(ReceiptRules, PaymentsAreAppliedToTheSaleWithThatNumber)
{
    MakeCompany();
    // Sale 00000001 of C001 is open with 110.00 due; a second open sale 00000005 with 220.00.
    EXPECT_EQ(PostRows("import_receive_payments",
                       {Payment(ReceiptHeader("R0000055"), "00000001", "60.00"), Payment({}, "00000005", "220.00")}),
              QList<int>());
    // The receipt scan: key = number, version = total.
    EXPECT_EQ(
        Rows("select customerpaymentnumber, cardrecordid, date, totalcustomerpayment, methodofpaymentid, "
             "recipientaccountid, paymentbsb, paymentchequenumber, paymentbankaccountnumber from customerpayments "
             "order by customerpaymentnumber"),
        QStringList({"00000001|2|2024-03-25|99.00|2|7|<null>|100234|<null>",
                     "R0000055|1|2024-03-28|280.00|2|7|123-456|000123|987654"}));
    // Payment id 2 is the new receipt, and its lines point at sales 1 and 5 in the order they were
    // sent.
    EXPECT_EQ(Rows("select linenumber, saleid, amountapplied from CustomerPaymentLines where customerpaymentid=2 order "
                   "by LineNumber"),
              QStringList({"1|1|60.00", "2|5|220.00"}));
    // Sale 1 owes 110.00 minus 60.00, which is 50.00, so it stays open (O). Sale 5 is paid in full
    // and closes (C).
    EXPECT_EQ(
        Rows("select invoicenumber, totalpaid, outstandingbalance, invoicestatusid from sales where saleid in (1, 5) "
             "order by saleid"),
        QStringList({"00000001|60.00|50.00|O", "00000005|220.00|0.00|C"}));

    // The rest, with no number given and an unknown method: numbered, kept with warning 4.
    EXPECT_EQ(PostRows("import_receive_payments",
                       {Payment(ReceiptHeader("") + Set{{"PaymentMethod", "Bitcoin"}}, "00000001", "50.00")}),
              QList<int>());
    EXPECT_EQ(executed, QList<int>({4}));
    // The blank number is given the next number, 00000002, and the unknown method is stored as
    // null.
    EXPECT_EQ(One("select customerpaymentnumber, methodofpaymentid from customerpayments where customerpaymentid=3"),
              "00000002|<null>");
    // The remaining 50.00 takes sale 1 to zero, so it closes.
    EXPECT_EQ(One("select outstandingbalance, invoicestatusid from sales where saleid=1"), "0.00|C");
    // The customer's running figures follow (they are left out of the card's version).
    EXPECT_EQ(One("select currentbalance, lastpaymentdate from customers where cardidentification='C001'"),
              "0.00|2024-03-28");
}

TEST_F(ReceiptRules, RejectedPaymentsChangeNoSale)
{
    MakeCompany();
    struct BadPayment {
        const char* name;
        QList<Values> rows;
        QList<int> natives;
    };
    // The two-row case adds its lines on one sale, 60.00 + 60.00 = 120.00, which is more than the
    // 110.00 due. A zero amount also gives 10022. The nine-character R12345678 is too long, while
    // the eight-character R0000055 was accepted above. A deposit account of 0 gives 10023, and a
    // header deposit account gives 10010.
    const BadPayment cases[] = {
        {"sale of another customer",
         {Payment(ReceiptHeader("X1", "11100", "C003", "OBriens Hardware"), "00000001", "10.00")},
         {10020}},
        {"unknown sale", {Payment(ReceiptHeader("X2"), "99999999", "10.00")}, {10020}},
        {"closed sale", {Payment(ReceiptHeader("X3", "11100", "C002", "Smith"), "00000002", "10.00")}, {10021}},
        {"quotation",
         {Payment(ReceiptHeader("X4", "11100", "C003", "OBriens Hardware"), "00000003", "10.00")},
         {10021}},
        {"more than due", {Payment(ReceiptHeader("X5"), "00000001", "110.01")}, {10022}},
        {"two rows on one sale add up",
         {Payment(ReceiptHeader("X6"), "00000001", "60.00"), Payment({}, "00000001", "60.00")},
         {10022}},
        {"nothing applied", {Payment(ReceiptHeader("X7"), "00000001", "0.00")}, {10022}},
        {"no deposit account", {Payment(ReceiptHeader("X8", "0"), "00000001", "10.00")}, {10023}},
        {"header deposit account", {Payment(ReceiptHeader("X9", "10000"), "00000001", "10.00")}, {10010}},
        {"payment number exists", {Payment(ReceiptHeader("00000001"), "00000001", "10.00")}, {10008}},
        {"payment number too long", {Payment(ReceiptHeader("R12345678"), "00000001", "10.00")}, {10028}},
        {"unknown customer", {Payment(ReceiptHeader("X10", "11100", "C404"), "00000001", "10.00")}, {10002}},
        {"bad date",
         {Payment(ReceiptHeader("X11") + Set{{"ReceiptDate", "2024-13-01"}}, "00000001", "10.00")},
         {10026}},
        {"row before any header", {Payment({}, "00000001", "10.00")}, {10001}},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        EXPECT_EQ(PostRows("import_receive_payments", bc.rows), bc.natives);
        // Only the demo payment and its single line remain, and sales 1, 2 and 5 keep their
        // balances, so each rejection leaves the whole receipt unapplied.
        EXPECT_EQ(One("select count(*) from customerpayments"), "1");
        EXPECT_EQ(One("select count(*) from CustomerPaymentLines"), "1");
        EXPECT_EQ(Rows("select outstandingbalance from sales where saleid in (1, 2, 5) order by saleid"),
                  QStringList({"110.00", "0.00", "220.00"}));
    }
}

namespace {

struct MoneyRegion {
    const char* region;
    const char* taxCode;
    Set header; // amounts of the header row, total 110.00
    Set allocation; // amounts of one allocation row, gross 110.00
    Set short_; // amounts of an allocation row that is 1.00 short
};

} // namespace

TEST_F(ReceiptRules, MoneyReceivedIsAllocatedInEveryRegion)
{
    // AUS, NZ and SG send both ex- and inc-tax amounts, while the UK sends Amount with VatAmount.
    // Each short_ row adds up to 109.00 against a 110.00 header.
    const MoneyRegion cases[] = {
        {"AUS",
         "GST",
         {{"ExTaxAmount", "110.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxAmount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxAmount", "99.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "109.00"}}},
        {"NZ",
         "GST",
         {{"Amount", "110.00"}, {"IncTaxAmount", "110.00"}},
         {{"Amount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"Amount", "99.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "109.00"}}},
        {"UK",
         "S",
         {{"Amount", "110.00"}},
         {{"Amount", "100.00"}, {"VatAmount", "10.00"}},
         {{"Amount", "99.00"}, {"VatAmount", "10.00"}}},
        {"SG",
         "GST",
         {{"ExTaxAmount", "110.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxAmount", "100.00"}, {"TaxAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxAmount", "99.00"}, {"TaxAmount", "10.00"}, {"IncTaxAmount", "109.00"}}},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.region);
        // A fresh company is made for each region and closed at the end of the loop.
        MakeCompany(mc.region);
        // T is the region's tax word. It builds both the <T>Code import column and the <T>codeid
        // column read back below.
        const QString T = MyobDriver::WordsOfRegion(mc.region).Tax;
        // Inclusive X marks the header as tax-inclusive, which reads back as istaxinclusive Y.
        Set header = ReceiptHeader("P1") + Set{{"Inclusive", "X"}} + mc.header;
        if (QString(mc.region) != "AUS")
            header.replace(8, {"DrawerBankAndBranch", "123-456"});
        auto allocation = [&](const Set& amounts) {
            return FullRow("import_receive_money",
                           Set{{"AllocationAccount", "21400"}, {"AllocationMemo", "Deposit"}, {T + "Code", mc.taxCode}}
                               + amounts);
        };
        const Values head = FullRow("import_receive_money", header);
        EXPECT_EQ(PostRows("import_receive_money", {head, allocation(mc.allocation)}), QList<int>());
        EXPECT_EQ(
            One("select transactionid, cardrecordid, depositaccountid, totalamount, istaxinclusive from receivemoney"),
            "P1|1|7|110.00|Y");
        // Allocation account 21400 resolves to account id 10, and the tax code resolves to id 1 in
        // every region.
        EXPECT_EQ(One("select accountid, examount, taxamount, incamount, " + T + "codeid, memo from receivemoneylines"),
                  "10|100.00|10.00|110.00|1|Deposit");
        // Money received touches no sale and is no customer payment.
        EXPECT_EQ(One("select count(*) from customerpayments"), "1");

        struct BadMoney {
            const char* name;
            QList<Values> rows;
            QList<int> natives;
        };
        // A 109.00 allocation against 110.00 gives 10024, and a header with no allocation row
        // gives 10006. Header account 20000 gives 10010, and the unknown code ZZ gives 10013.
        const BadMoney bad[] = {
            {"allocations short", {head, allocation(mc.short_)}, {10024}},
            {"no allocation", {head}, {10006}},
            {"header allocation account",
             {head,
              FullRow("import_receive_money",
                      Set{{"AllocationAccount", "20000"}, {T + "Code", mc.taxCode}} + mc.allocation)},
             {10010}},
            {"unknown tax code",
             {head,
              FullRow("import_receive_money", Set{{"AllocationAccount", "21400"}, {T + "Code", "ZZ"}} + mc.allocation)},
             {10013}},
        };
        for (const auto& b : bad) {
            SCOPED_TRACE(b.name);
            EXPECT_EQ(PostRows("import_receive_money", b.rows), b.natives);
            // The receive-money rows and lines stay at one each, so a rejected statement adds
            // neither a header nor a line.
            EXPECT_EQ(One("select count(*) from receivemoney"), "1");
            EXPECT_EQ(One("select count(*) from receivemoneylines"), "1");
        }
        conn->Close();
    }
}

namespace {

// The blank PurchaseNumber leaves the numbering to the import, which assigns 00000003 in the test
// below.
Set PurchaseHeader(const QString& supplierInvoice, const QString& cardId = "S001",
                   const QString& last = "Pipe Supplies Ltd")
{
    return {{"CardID", cardId},
            {"CoLastName", last},
            {"Memo", "Fittings for J00007"},
            {"AddressLine1", "9 Depot Lane"},
            {"Inclusive", "X"},
            {"SuppliersNumber", supplierInvoice},
            {"PurchaseNumber", ""}};
}

// Builds the pairs of one purchase line. The first row of a purchase joins these pairs to the
// header, and later rows send them alone.
Set PurchaseLine(const QString& account, const QString& ex, const QString& tax, const QString& inc)
{
    return {{"PaymentIsDue", "2"},
            {"BalanceDueDays", "30"},
            {"DeliveryStatus", "A"},
            {"PurchaseDate", "18/03/2024"},
            {"Description", "2.00 x Fittings"},
            {"AccountNumber", account},
            {"ExTaxAmount", ex},
            {"GSTAmount", tax},
            {"IncTaxAmount", inc},
            {"TaxCode", "GST"},
            {"Job", "J00007"}};
}

} // namespace

TEST_F(ReceiptRules, ServicePurchasesAreStoredForTheSupplier)
{
    MakeCompany();
    EXPECT_EQ(PostRows("import_service_purchases",
                       {FullRow("import_service_purchases",
                                PurchaseHeader("B200") + PurchaseLine("61000", "40.00", "4.00", "44.00")),
                        FullRow("import_service_purchases", PurchaseLine("51000", "10.00", "1.00", "11.00"))}),
              QList<int>());
    // The writer's check after the commit.
    EXPECT_EQ(
        Rows("select purchasenumber, purchasetypeid, purchasestatusid, totallines, totaltax, outstandingbalance, memo "
             "from purchases where (SupplierInvoiceNumber='B200') and (CardRecordID=5)"),
        QStringList({"00000003|S|O|50.00|5.00|55.00|Fittings for J00007"}));
    // 61000 resolves to account id 14 and 51000 to id 13, and both lines take job id 2.
    EXPECT_EQ(
        Rows("select linenumber, accountid, taxexclusiveamount, taxinclusiveamount, jobid from ServicePurchaseLines "
             "where purchaseid=3 order by linenumber"),
        QStringList({"1|14|40.00|44.00|2", "2|13|10.00|11.00|2"}));

    // The same supplier invoice number again: warned, kept.
    EXPECT_EQ(PostRows("import_service_purchases",
                       {FullRow("import_service_purchases",
                                PurchaseHeader("B100") + PurchaseLine("61000", "1.00", "0.10", "1.10"))}),
              QList<int>());
    EXPECT_EQ(executed, QList<int>({8}));
    EXPECT_EQ(One("select count(*) from purchases"), "4");

    struct BadPurchase {
        const char* name;
        QList<Values> rows;
        QList<int> natives;
    };
    // In the last case the first line is good, but the header account on the second line rejects
    // the whole purchase.
    const BadPurchase cases[] = {
        {"no account (no category account found)",
         {FullRow("import_service_purchases", PurchaseHeader("B300") + PurchaseLine("0", "1.00", "0.10", "1.10"))},
         {10009}},
        {"customer, not supplier",
         {FullRow("import_service_purchases",
                  PurchaseHeader("B301", "C001", "Acme Plumbing Pty Ltd")
                      + PurchaseLine("61000", "1.00", "0.10", "1.10"))},
         {10002}},
        {"second line header account",
         {FullRow("import_service_purchases", PurchaseHeader("B302") + PurchaseLine("61000", "1.00", "0.10", "1.10")),
          FullRow("import_service_purchases", PurchaseLine("60000", "1.00", "0.10", "1.10"))},
         {10010}},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        EXPECT_EQ(PostRows("import_service_purchases", bc.rows), bc.natives);
        EXPECT_EQ(One("select count(*) from purchases"), "4");
        // The purchase and line counts stay where the two stored purchases left them, so no line
        // of a rejected purchase is kept.
        EXPECT_EQ(One("select count(*) from ServicePurchaseLines"), "5");
    }
}

TEST_F(ReceiptRules, EveryRecordOfACommitIsCheckedWhole)
{
    MakeCompany();
    // Two receipts in one transaction: the first pays a sale of another customer, the second is good.
    // The commit drops the first and keeps the second.
    EXPECT_EQ(PostRows("import_receive_payments",
                       {Payment(ReceiptHeader("W1", "11100", "C003", "OBriens Hardware"), "00000001", "10.00"),
                        Payment(ReceiptHeader("W2"), "00000001", "10.00")}),
              QList<int>({10020}));
    EXPECT_EQ(Rows("select customerpaymentnumber from customerpayments where customerpaymentid > 1"),
              QStringList{"W2"});
    EXPECT_EQ(One("select outstandingbalance from sales where saleid=1"), "100.00");

    // Two payments of one commit that together pay more than is due: the second fails alone.
    EXPECT_EQ(PostRows("import_receive_payments",
                       {Payment(ReceiptHeader("W3"), "00000001", "60.00"),
                        Payment(ReceiptHeader("W4"), "00000001", "60.00")}),
              QList<int>({10022}));
    EXPECT_EQ(Rows("select customerpaymentnumber from customerpayments where customerpaymentid > 1 "
                   "order by customerpaymentid"),
              (QStringList{"W2", "W3"}));
    EXPECT_EQ(One("select outstandingbalance, invoicestatusid from sales where saleid=1"), "40.00|O");
}
