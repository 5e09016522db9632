// Receipts written as payments against MYOB's sales or as prepayments, and MYOB's customer and
// supplier payments read back, on the demo company files.
#include "Conduit_Invoice.h"
#include "Conduit_Payment.h"
#include "Conduit_Receipt.h"
#include "DateTime.h"
#include "MyobFixture.h"
#include <QDirIterator>
#include <functional>
#include <limits>

using namespace myobfixture;

namespace {

// Adds one cheque item dated 2 April 2024 with the note "Thank you" and returns it, so a case can
// go on to set bank or card fields. The checks of sent columns below depend on these fixed values:
// "Cheque", "02/04/2024" and "Thank you" in AReceiptPaysTwoInvoices.
TReceiptItem* AddItem(TReceipt& receipt, const QString& invoiceID, double amount)
{
    TReceiptItem* item = receipt.Items.Add();
    item->InvoiceID = invoiceID;
    item->Amount = amount;
    item->PaymentCode = "Cheque";
    item->PaymentType = ptCheque;
    item->Date = EncodeDate(2024, 4, 2);
    item->Notes = "Thank you";
    return item;
}

// A receipt from Acme Plumbing (C001), without items. The demo's open sales of C001 are
// 00000001 (110.00 due) and 00000005 (220.00 due).
std::unique_ptr<TReceipt> NewReceiptRecord(const QString& batchID, const QString& cardID = "C001",
                                           const QString& name = "Acme Plumbing Pty Ltd")
{
    // Built on the source side and marked new, which is the form every test below hands to
    // NewItem. A batch ID given as empty leaves MYOB to choose the number.
    auto receipt = std::make_unique<TReceipt>(nullptr, caSource);
    receipt->SetAction(caNew);
    receipt->BatchID = batchID;
    receipt->Customer.CardID = cardID;
    receipt->Customer.OrgName = name;
    return receipt;
}

} // namespace

// Each test starts from the default company file made in SetUp. Each Reconnect then builds a fresh
// plugin on it, so one case's options do not leak into the next.
class MyobReceipts : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        MakeCompany();
    }

    // The defaults are set first and the options run after them, so a case can override them. For
    // example, PaymentTypes = CHEQUE=9-9999 replaces the whole list. An ASSERT failing inside this
    // void helper returns only from the helper, and gtest still marks the test failed. The debug
    // log is cleared after connecting, so later checks of debug see only the post's own lines.
    void Reconnect(const std::function<void(TAcctMYOB&)>& options = {})
    {
        NewPlugin();
        // The account 1-1100 is what arrives as "11100" in the depositaccount column of the sent
        // rows.
        plugin->PaymentTypes = QStringList{"CHEQUE=1-1100", "CASH=1-1100"};
        plugin->Categories.FindOrAdd("")->SetValue("Sales - Rounding", "4-1000");
        if (options)
            options(*plugin);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        debug.clear();
    }

    // Sends prepayments to 2-1400, which shows as "21400" in the credit sale and allocation rows.
    // The tax code is S on a UK company file and GST on any other, and the rounding tax code
    // follows whichever was chosen.
    void Prepayments(TAcctMYOB& p)
    {
        p.PrepaymentsEnabled = true;
        p.PrepaymentsGLCode = "2-1400";
        p.PrepaymentsTaxCode = Region() == "UK" ? "S" : "GST";
        p.RoundingTaxCode = p.PrepaymentsTaxCode;
    }

    // The company file's name without its folder or suffix. Prepayments compares it with "UK".
    QString Region() const { return QFileInfo(company).baseName(); }

    // The rows sent into Table, each as the named columns.
    QStringList Sent(const QString& table, const QStringList& columns) const
    {
        // One pipe-joined string per insert into the table, in the order the inserts were sent,
        // holding only the named columns. This is the form of every expected list below.
        QStringList rows;
        for (const QString& insert : Inserts(table))
            rows << Columns(InsertedRow(insert), columns);
        return rows;
    }

    // Counts the table's rows so a case can compare them before and after a failed post.
    int Count(const QString& table) { return Rows("select * from " + table).size(); }
};

TEST_F(MyobReceipts, AReceiptPaysTwoInvoices)
{
    Reconnect();
    auto receipt = NewReceiptRecord("R77");
    // Invoice "1" goes out as 00000001: invoice numbers are padded to eight digits.
    TReceiptItem* first = AddItem(*receipt, "1", 110);
    first->BankBranch = "062-000";
    first->BankAccountNumber = "0012345678";
    first->BankAccountName = "Acme";
    first->ChequeNumber = "000123";
    AddItem(*receipt, "00000005", 50);
    QString key, version;
    // The key is the batch ID unchanged, because no receipt prefix is set.
    ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "R77");
    // The version is the items' total to the cent: 110 + 50 = 160.00.
    EXPECT_EQ(version, "160.00");

    const QStringList columns = {"depositaccount",     "cardid",        "colastname",          "firstname",
                                 "transactionid",      "memo",          "paymentnotes",        "paymentmethod",
                                 "receiptdate",        "drawerbsb",     "draweraccountnumber", "draweraccountname",
                                 "drawerchequenumber", "invoicenumber", "amountapplied"};
    // Only the first row carries the header fields. The second carries just its invoice and
    // amount, with depositaccount 0. The account number 0012345678 is sent as 12345678, without
    // its leading zeros.
    EXPECT_EQ(Sent("import_receive_payments", columns),
              QStringList({"11100|C001|Acme Plumbing Pty Ltd||R77|Acme Plumbing Pty Ltd|Thank you|Cheque|02/04/2024|"
                           "062-000|12345678|Acme|000123|00000001|110.00",
                           "0|||||||||||||00000005|50.00"}));
    // The payment's total is the sum of its lines, and its bank fields come from the first item.
    EXPECT_EQ(Row("select totalcustomerpayment, paymentbsb, paymentchequenumber from customerpayments "
                  "where customerpaymentnumber='R77'"),
              "160|062-000|000123");
    // Sale 1 had 110 due and receives 110, so it is closed with 0 outstanding. Sale 5 had 220 due
    // and receives 50, so it stays open with 170.
    EXPECT_EQ(Rows("select invoicestatusid, outstandingbalance from sales where saleid in (1, 5) order by saleid"),
              QStringList({"C|0", "O|170"}));
    // The scan gives back the key and version the post returned.
    const auto rows = plugin->getDataSet(TReceipt::StaticClass(), "customerpaymentnumber='R77'");
    // The scan's key and version must equal what NewItem returned; otherwise the scanned record
    // would not line up with the one just posted.
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(plugin->getKey(TReceipt::StaticClass(), rows.get()), key);
    EXPECT_EQ(plugin->getVersion(TReceipt::StaticClass(), rows.get()), version);
}

TEST_F(MyobReceipts, ReceiptNumbersKeepTheirLastEightCharacters)
{
    // The prefix is kept, and the batch ID fills the rest of eight characters. It is zero-padded
    // when short and cut from the left when long: "R"+"1234567890" keeps its last seven as
    // R4567890, and "RC"+"7" becomes RC000007. An empty or blank prefix leaves the batch ID as it
    // is, so "55" and "8" are not padded.
    const struct {
        const char* prefix;
        const char* batchID;
        const char* number;
    } cases[] = {
        {"R", "55", "R0000055"}, {"", "55", "55"}, {"R", "1234567890", "R4567890"},
        {"RC", "7", "RC000007"}, {"  ", "8", "8"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batchID);
        Reconnect([&](TAcctMYOB& p) { p.ReceiptPrefix = c.prefix; });
        auto receipt = NewReceiptRecord(c.batchID);
        // Each case posts one item, and the check below expects exactly one sent row carrying that
        // case's number.
        AddItem(*receipt, "1", ++n);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, c.number);
        EXPECT_EQ(Sent("import_receive_payments", {"transactionid"}), QStringList({c.number}));
    }
}

TEST_F(MyobReceipts, AReceiptWithoutANumberTakesTheOneMyobGives)
{
    Reconnect();
    auto receipt = NewReceiptRecord("");
    AddItem(*receipt, "1", 10);
    QString key, version;
    // With no batch ID, MYOB hands out the next free payment number.
    ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
    // The demo holds payment 00000001.
    EXPECT_EQ(key, "00000002");
    EXPECT_EQ(version, "10.00");
}

TEST_F(MyobReceipts, AReceiptThatCannotBePostedWritesNothing)
{
    // Each case sets up a post that must fail. It gives the exact error text and whether rows
    // still reached MYOB's import tables before the rejection.
    const struct {
        const char* name;
        bool prepayments;
        std::function<void(TAcctMYOB&)> options;
        std::function<void(TReceipt&)> fill;
        QString errors;
        bool sent;
    } cases[] = {
        {"a number MYOB has",
         false,
         {},
         [](TReceipt& r) {
             // The demo company already holds payment 00000001, so the error lists both the
             // existing payment and this receipt.
             r.BatchID = "00000001";
             AddItem(r, "1", 10);
         },
         "-903 : Receipt Already Exists : Customer payment 00000001 is in MYOB already as card Smith, Jo, 25/03/2024, "
         "total 99.00, lines 00000002 99.00; this record would be card Acme Plumbing Pty Ltd, 02/04/2024, total 10.00, "
         "lines 00000001 10.00. It is not written again",
         false},
        {"invoices of two customers: the second is named",
         false,
         {},
         [](TReceipt& r) {
             AddItem(r, "1", 10);
             AddItem(r, "5", 10);
             // Invoices 1 and 5 belong to C001, and invoice 2 to another card. The error names the
             // first invoice whose card differs.
             AddItem(r, "2", 10);
         },
         "-902 : Invoice 00000002 has a different Card",
         false},
        {"an invoice MYOB does not have, without prepayments",
         false,
         {},
         [](TReceipt& r) { AddItem(r, "99", 110); },
         "-901 : Invoice #00000099 does not exist",
         false},
        {"a prepayment tax code MYOB does not have", true, [](TAcctMYOB& p) { p.PrepaymentsTaxCode = "XYZ"; },
         [](TReceipt& r) { AddItem(r, "99", 110); }, "-904 : Prepayments Default Tax Code is missing or invalid",
         false},
        {"a prepayment account MYOB does not have", true, [](TAcctMYOB& p) { p.PrepaymentsGLCode = "2-9999"; },
         [](TReceipt& r) { AddItem(r, "99", 110); }, "-905 : Prepayments Default G/L Code is missing or invalid",
         false},
        {"a prepayment of a customer MYOB does not have",
         true,
         {},
         [](TReceipt& r) {
             // With prepayments enabled, an unknown invoice becomes a prepayment, but the customer
             // must still exist.
             r.Customer.CardID = "C999";
             AddItem(r, "99", 110);
         },
         "-900 : Customer Does not Exist in MYOB",
         false},
        {"no items", false, {}, [](TReceipt&) {}, "-900 : Customer Does not Exist in MYOB", false},
        {"an amount that is not one",
         false,
         {},
         [](TReceipt& r) {
             AddItem(r, "5", 10);
             // Checked before anything is sent. Items are counted from 1, so the second item is
             // "Item 2".
             AddItem(r, "1", -std::numeric_limits<double>::infinity());
         },
         "-1 : Item 2 Amount is -inf, which is not an amount; nothing was written",
         false},
        {"amounts that each fit but not together",
         true,
         {},
         [](TReceipt& r) {
             // Each amount fits on its own, but their total of 1e14 passes the limit the message
             // names.
             AddItem(r, "98", 5e13);
             AddItem(r, "99", 5e13);
         },
         "-1 : The items' total is 1e+14, more than MYOB holds to the cent (90071992547409.92 at most); "
         "nothing was written",
         false},
        {"more than is due",
         false,
         {},
         [](TReceipt& r) {
             AddItem(r, "5", 10);
             // 10 + 200 exceeds sale 1's 110 due. The rows are sent (sent is true), MYOB rejects
             // them, and the table counts stay unchanged.
             AddItem(r, "1", 200);
         },
         "10022 : Amount applied exceeds the balance due",
         true},
        {"a prepayment whose money received MYOB rejects: its credit sale goes too", true,
         [](TAcctMYOB& p) { p.PaymentTypes = QStringList{"CHEQUE=9-9999"}; },
         [](TReceipt& r) { AddItem(r, "99", 110); }, "10009 : Account not found", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect([&](TAcctMYOB& p) {
            if (c.prepayments)
                Prepayments(p);
            if (c.options)
                c.options(p);
        });
        // Counts taken before the post, so any row MYOB keeps from a failed post would show as a
        // difference.
        const int payments = Count("customerpayments"), sales = Count("sales"), money = Count("receivemoney");
        auto receipt = NewReceiptRecord("F1");
        c.fill(*receipt);
        // Sentinel values: a failed post must leave the key unassigned.
        QString key = "k0", version = "v0";
        EXPECT_FALSE(plugin->NewItem(receipt.get(), key, version));
        EXPECT_EQ(ErrorsText(), c.errors);
        // Anything inserted into either import table counts as sent.
        const bool sent = !Inserts("import_receive_payments").isEmpty() || !Inserts("import_receive_money").isEmpty();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(Count("customerpayments"), payments);
        EXPECT_EQ(Count("sales"), sales);
        EXPECT_EQ(Count("receivemoney"), money);
        EXPECT_EQ(key, "k0");
        // No transaction may be left open once the post has failed.
        EXPECT_EQ(plugin->TransactionDepth(), 0);
    }
}

TEST_F(MyobReceipts, APrepaymentIsACreditSaleAndTheMoneyReceivedInOneTransaction)
{
    const struct {
        const char* region;
        double amount;
        QString creditRow; // the credit sale's account, ex, tax, inclusive
        QString saleTotals;
        QStringList moneyColumns;
        QStringList moneyRows;
    } cases[] = {
        {"AUS",
         110,
         "21400|-100.00|-10.00|-110.00",
         "-100|-10",
         {"depositaccount", "transactionid", "inclusive", "allocationaccount", "taxcode", "extaxamount", "gstamount",
          "inctaxamount", "allocationmemo"},
         {"11100|P99|X|0||110.00|0.00|110.00|", "0|||21400|GST|100.00|10.00|110.00|deposit"}},
        {"UK",
         120,
         "21400|-20.00|-120.00",
         "-100|-20",
         {"depositaccount", "transactionid", "inclusive", "allocationaccount", "vatcode", "amount", "vatamount",
          "allocationmemo"},
         {"11100|P99|X|0||120.00|0.00|", "0|||21400|S|100.00|20.00|deposit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        // Replaces the default company with the case's region, which decides the tax columns and
        // the tax code.
        MakeCompany(c.region);
        Reconnect([&](TAcctMYOB& p) { Prepayments(p); });
        auto receipt = NewReceiptRecord("P99");
        // Invoice 99 is not in MYOB, so with prepayments on the item becomes a prepayment.
        TReceiptItem* item = AddItem(*receipt, "99", c.amount);
        item->Notes = "deposit";
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, "P99");
        EXPECT_EQ(version, QString::number(c.amount, 'f', 2));

        const bool uk = QString(c.region) == "UK";
        // A UK file takes VAT and amount columns; the other takes ex-tax, GST and inclusive
        // amounts. For the AUS case, 110 inclusive splits into 100 ex and 10 GST, all negated on
        // the credit sale: -100.00|-10.00|-110.00.
        const QStringList credit = uk ? QStringList{"accountnumber", "vatamount", "amount"}
                                      : QStringList{"accountnumber", "extaxamount", "gstamount", "inctaxamount"};
        EXPECT_EQ(Sent("import_service_sales", credit), QStringList({c.creditRow}));
        // The description is "Prepayment for " followed by the item's notes.
        EXPECT_EQ(Sent("import_service_sales", {"invoicenumber", "description", "salestatus"}),
                  QStringList({"P99|Prepayment for deposit|I"}));
        // Not a sale of total 0: the credit sale carries the whole prepayment.
        EXPECT_EQ(
            Row("select totallines, total" + QString(uk ? "vat" : "tax") + " from sales where invoicenumber='P99'"),
            c.saleTotals);
        // Two rows go out. The header deposits the whole amount into 11100 with no tax, and the
        // allocation line books it to 21400 with its tax split. For UK, 120 becomes 100 and 20.
        EXPECT_EQ(Sent("import_receive_money", c.moneyColumns), c.moneyRows);
        EXPECT_EQ(Row("select totalamount, depositaccountid from receivemoney where transactionid='P99'"),
                  QString::number(c.amount) + "|7");
        EXPECT_EQ(Row("select examount, taxamount, incamount, accountid, memo from receivemoneylines"),
                  QString("100|%1|%2|10|deposit").arg(c.amount - 100).arg(c.amount));

        // Posted again, both halves are found in MYOB as written: nothing is written twice.
        debug.clear();
        key = version = QString();
        // The same receipt is posted a second time.
        ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, "P99");
        EXPECT_EQ(version, QString::number(c.amount, 'f', 2));
        EXPECT_TRUE(debug.contains("- Receipt P99 is in MYOB already as this receipt: not written again"));
        EXPECT_TRUE(Inserts("import_service_sales").isEmpty());
        EXPECT_TRUE(Inserts("import_receive_money").isEmpty());
        // Exactly one money received and one credit sale exist after both posts.
        EXPECT_EQ(Rows("select transactionid from receivemoney").size(), 1);
        EXPECT_EQ(Rows("select saleid from sales where invoicenumber='P99'").size(), 1);
    }
}

// MYOB keeps or drops each record of a commit on its own. A prepayment whose money received it
// refuses at the commit keeps its credit sale: the receipt fails saying so, and the next post, the
// cause mended, writes only the money received.
TEST_F(MyobReceipts, APrepaymentMyobKeptHalfOfIsFinishedByTheNextPost)
{
    MakeCompany();
    Reconnect([&](TAcctMYOB& p) { Prepayments(p); });
    // Refuses the money received at the commit until Mend is called.
    TRefusedAtCommit refused("import_receive_money", 24);
    auto receipt = NewReceiptRecord("P77");
    AddItem(*receipt, "99", 110)->Notes = "deposit";
    QString key = "k0", version = "v0";
    // The failure comes after the credit sale was kept, so the key stays at its sentinel and no
    // money received exists.
    EXPECT_FALSE(plugin->NewItem(receipt.get(), key, version));
    EXPECT_TRUE(ErrorsText().endsWith("\n-906 : MYOB holds the credit sale P77 of this prepayment without its money "
                                      "received; the next post writes only the money received"))
        << ErrorsText().toStdString();
    EXPECT_EQ(key, "k0");
    EXPECT_EQ(Count("receivemoney"), 0);
    EXPECT_EQ(Rows("select totallines from sales where invoicenumber='P77'"), QStringList{"-100"});

    // The cause mended, a later run.
    refused.Mend();
    // A new plugin, as on a later run, with the same prepayment settings.
    Reconnect([&](TAcctMYOB& p) { Prepayments(p); });
    ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "P77");
    EXPECT_EQ(version, "110.00");
    // No service sale is sent: the credit sale already in MYOB is used as it stands.
    EXPECT_TRUE(Inserts("import_service_sales").isEmpty());
    // The header row carries the number, and the allocation row leaves the transaction ID blank.
    EXPECT_EQ(Sent("import_receive_money", {"transactionid"}), (QStringList{"P77", ""}));
    EXPECT_EQ(Rows("select totallines from sales where invoicenumber='P77'"), QStringList{"-100"});
    EXPECT_EQ(Rows("select totalamount from receivemoney where transactionid='P77'"), QStringList{"110"});
}

TEST_F(MyobReceipts, BankAndCardDetailsOfTheFirstItem)
{
    // The SQL archive is written here, and the end of the test reads every file in it.
    const QString archive = folder + "archive/";
    ASSERT_TRUE(QDir().mkpath(archive));
    const QStringList stored = {
        "paymentbsb",        "paymentbankaccountnumber", "paymentbankaccountname", "paymentchequenumber",
        "paymentnameoncard", "paymentcardnumber",        "paymentexpirationdate",  "paymentauthorisationnumber"};
    const struct {
        const char* name;
        std::function<void(TReceiptItem&)> fill;
        QString expected;
    } cases[] = {
        {"a cheque",
         [](TReceiptItem& i) {
             i.BankBranch = "062-000";
             i.BankAccountNumber = "123";
             i.BankAccountName = "J Citizen";
             i.ChequeNumber = "77";
         },
         "062-000|123|J Citizen|77||||"},
        {"a cheque with a short branch and no account number",
         [](TReceiptItem& i) {
             i.BankBranch = "12";
             // A short branch is filled out, so "12" becomes "120-000". An account number of "n/a"
             // is dropped.
             i.BankAccountNumber = "n/a";
         },
         "120-000|||||||"},
        {"a credit card",
         [](TReceiptItem& i) {
             i.PaymentType = ptCredit;
             i.PaymentCode = "Visa";
             i.BankBranch = "062-000";
             i.CardHolder = "J Citizen";
             i.CardNumber = "4111 1111 1111 1111";
             i.ExpiryDate = "12/27";
             // For a credit card, only the card fields are stored even though a branch is set, and
             // the card number's spaces are removed.
             i.Authorisation = "A1";
         },
         "||||J Citizen|4111111111111111|12/27|A1"},
        {"a direct payment: the bank, without the cheque",
         [](TReceiptItem& i) {
             i.PaymentType = ptDirect;
             i.PaymentCode = "EFTPOS";
             i.BankBranch = "062-000";
             i.BankAccountNumber = "55";
             // A direct payment keeps branch and account but drops the cheque number.
             i.ChequeNumber = "77";
         },
         "062-000|55||||||"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // VISA and EFTPOS are appended to the default payment types, not put in their place.
        Reconnect([&](TAcctMYOB& p) {
            p.SQLArchiveEnabled = true;
            p.SQLArchivePath = archive;
            p.PaymentTypes << "VISA=1-1100"
                           << "EFTPOS=1-1100";
        });
        // A distinct number per case, B1 to B4, so the query reads only this case's payment.
        const QString number = QString("B%1").arg(++n);
        auto receipt = NewReceiptRecord(number);
        c.fill(*AddItem(*receipt, "1", 1));
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(
            Row("select " + stored.join(", ") + " from customerpayments where customerpaymentnumber='" + number + "'"),
            c.expected);
        // The card number reaches MYOB whole, but no log line holds it.
        if (QString(c.name).contains("card")) {
            // The logged insert shows the card number masked to its last four digits.
            EXPECT_EQ(Lines("insert into import_receive_payments").filter("************1111").size(), 1);
            EXPECT_TRUE(debug.filter("4111111111111111").isEmpty());
            EXPECT_TRUE(debug.filter("4111 1111 1111 1111").isEmpty());
        }
    }
    // Nor does an archive file.
    int files = 0;
    for (QDirIterator it(archive, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("4111111111111111"));
        ++files;
    }
    // At least one archive file was written, so the check above did read something.
    EXPECT_GT(files, 0);
}

TEST_F(MyobReceipts, CustomerPaymentsLoadAsReceipts)
{
    Reconnect();
    const auto rows = plugin->getDataSet(TReceipt::StaticClass(), "");
    // The demo company holds a single customer payment.
    ASSERT_EQ(rows->RecordCount(), 1);
    TReceipt receipt(nullptr, caTarget);
    ASSERT_TRUE(plugin->LoadItem(rows.get(), &receipt));
    EXPECT_EQ(receipt.BatchID, "00000001");
    EXPECT_EQ(receipt.Customer.CardID, "C002");
    ASSERT_EQ(receipt.Items.Count(), 1);
    const TReceiptItem& item = *receipt.Items[0];
    // The payment type is compared as the enum's number, where "1" is a cheque.
    EXPECT_EQ(QStringList({item.InvoiceID, item.PaymentCode, QString::number(item.PaymentType),
                           FormatDateTime("dd/mm/yyyy", item.Date), QString::number(item.Amount), item.ChequeNumber,
                           item.Notes, item.AccountCode}),
              QStringList({"00000002", "Cheque", "1", "25/03/2024", "99", "100234", "Paid in full", "1-1100"}));
    // The loaded receipt's XML also keeps MYOB's own line fields, AmountApplied and SaleID.
    const TXmlElement* line = receipt.XML().Root().Find("RECEIPTLINE");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Find("AmountApplied")->Value(), "99");
    EXPECT_EQ(line->Find("SaleID")->Value(), "2");

    // The payment type follows the method's type text.
    const QPair<const char*, TPaymentType> types[] = {
        {"Cash", ptCash},         {"0", ptCash},   {"cheque", ptCheque}, {"Credit Card", ptCredit}, {"2", ptCredit},
        {"Debit Card", ptDirect}, {"3", ptDirect}, {"9", ptOther},       {"Other", ptOther},        {"", ptOther},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.first);
        // The company file is changed only while the plugin is disconnected, and the change is
        // read after Reconnect.
        plugin->Disconnect();
        OnFile("update paymentmethods set methodtype = ? where paymentmethodid = 2", {t.first});
        Reconnect();
        const auto again = plugin->getDataSet(TReceipt::StaticClass(), "");
        TReceipt r(nullptr, caTarget);
        ASSERT_TRUE(plugin->LoadItem(again.get(), &r));
        EXPECT_EQ(r.Items[0]->PaymentType, t.second);
    }

    // A payment without lines is not offered.
    plugin->Disconnect();
    OnFile("delete from customerpaymentlines");
    Reconnect();
    const auto empty = plugin->getDataSet(TReceipt::StaticClass(), "");
    TReceipt none(nullptr, caTarget);
    // With its lines deleted, the payment fails to load.
    EXPECT_FALSE(plugin->LoadItem(empty.get(), &none));
}

TEST_F(MyobReceipts, SupplierPaymentsLoadWithTheBillsTheyPaid)
{
    // A second payment whose only line pays a purchase without a supplier invoice number.
    OnFile("insert into supplierpayments values (2, '00000002', 6, '2024-03-29', 33, 7, 'Valve World')");
    // The line added for payment 2 pays a purchase with no supplier invoice number.
    OnFile("insert into supplierpaymentlines values (3, 2, 1, 2, 33)");
    Reconnect();
    const auto rows = plugin->getDataSet(TPayment::StaticClass(), "");
    // Both payments are offered by the scan, including the one whose only line will add no item.
    ASSERT_EQ(rows->RecordCount(), 2);
    TPayment payment(nullptr, caTarget);
    ASSERT_TRUE(plugin->LoadItem(rows.get(), &payment));
    EXPECT_EQ(payment.PaymentNumber, "00000001");
    EXPECT_EQ(payment.Supplier.CardID, "S001");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", payment.Date), "28/03/2024");
    // The line that pays no purchase adds no item.
    ASSERT_EQ(payment.Items.Count(), 1);
    EXPECT_EQ(payment.Items[0]->InvoiceID, "B100");
    EXPECT_EQ(payment.Items[0]->OrderID, "00000001");
    // The item takes the supplier invoice number as its InvoiceID and the purchase number as its
    // OrderID.
    EXPECT_DOUBLE_EQ(payment.Items[0]->Amount, 55);

    rows->Next();
    TPayment withoutBill(nullptr, caTarget);
    // The second payment has no item left, so LoadItem refuses it.
    EXPECT_FALSE(plugin->LoadItem(rows.get(), &withoutBill));
    EXPECT_EQ(withoutBill.Items.Count(), 0);
}
