// Receipts and supplier invoices: XML form and display texts.
#include "Conduit_Bill.h"
#include "Conduit_Receipt.h"
#include "fixtures_transactions.h"
#include "golden.h"

namespace {

// Fills every field so the golden text covers each element. The ampersand in Notes exercises
// escaping.
void FillItem(TReceiptItem& item)
{
    item.InvoiceID = QStringLiteral("000812");
    item.PaymentCode = QStringLiteral("Cheque");
    item.PaymentType = ptCheque;
    item.CategoryCode = QStringLiteral("CAT");
    item.Date = At(2024, 3, 5, 10);
    item.Amount = 10.25;
    item.AccountCode = QStringLiteral("1-1100");
    item.BankAccountNumber = QStringLiteral("123456");
    item.BankAccountName = QStringLiteral("Acme");
    item.BankName = QStringLiteral("Big Bank");
    item.BankBranch = QStringLiteral("City");
    item.ChequeNumber = QStringLiteral("000777");
    item.Notes = QStringLiteral("a & b");
    item.Reference = QStringLiteral("R1");
    item.CardHolder = QStringLiteral("J Smith");
    item.CardNumber = QStringLiteral("4111");
    item.ExpiryDate = QStringLiteral("12/27");
    item.Authorisation = QStringLiteral("OK1");
}

TEST(RecordsReceipt, GoldenTextAndRoundTrip)
{
    TReceipt receipt(nullptr, caSource);
    receipt.BatchID = QStringLiteral("B7");
    FillCard(receipt.Customer);
    FillItem(*receipt.Items.Add());
    // The second item sets only Amount, so its default form is checked through its own ToXML
    // rather than a golden.
    receipt.Items.Add()->Amount = 4.75;
    const QString xml = receipt.ToXML(QStringLiteral("TReceipt"));
    EXPECT_EQ(receipt.Items[0]->ToXML(QStringLiteral("LINE")), Golden(QStringLiteral("TReceiptItem")));
    // With the customer and both lines reduced to empty tags, BATCHID is left as the receipt's
    // only own element.
    EXPECT_EQ(
        OwnElements(xml,
                    {{QStringLiteral("CUSTOMER"), receipt.Customer.ToXML(QStringLiteral("CUSTOMER"))},
                     {QStringLiteral("LINE"), Golden(QStringLiteral("TReceiptItem"))},
                     {QStringLiteral("LINE"), receipt.Items[1]->ToXML(QStringLiteral("LINE"))}}),
        QStringLiteral("<TReceipt>\n  <BATCHID>B7</BATCHID>\n  <CUSTOMER/>\n  <LINE/>\n  <LINE/>\n</TReceipt>\n"));

    TReceipt copy(nullptr, caTarget);
    copy.Assign(&receipt);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TReceipt")), xml);
    // Reading again appends.
    copy.FromXML(xml);
    // Reading the two-line text into a copy that already has two lines gives four.
    EXPECT_EQ(copy.Items.Count(), 4);
}

TEST(RecordsReceipt, PaymentTypeKeepsItsOrdinal)
{
    struct Case {
        const char* xml;
        int expected;
    };
    // Ordinals map straight onto payment types: 0 is ptCash, 3 is ptDirect and 5 is ptOther.
    const Case cases[] = {
        {"<LINE><PAYMENTTYPE>0</PAYMENTTYPE></LINE>", ptCash},
        {"<LINE><PAYMENTTYPE>5</PAYMENTTYPE></LINE>", ptOther},
        {"<LINE><PAYMENTTYPE>3</PAYMENTTYPE></LINE>", ptDirect},
        {"<LINE/>", 255}, // missing: -1 in one byte
    };
    for (const Case& c : cases) {
        TReceiptItem item;
        item.FromXML(QString::fromUtf8(c.xml));
        EXPECT_EQ(int(item.PaymentType), c.expected) << c.xml;
    }
}

TEST(RecordsReceipt, DisplayText)
{
    struct Case {
        const char* label;
        TConduitAction action;
        const char* code;
        std::vector<const char*> invoices;
        const char* expected;
    };
    // Invoice IDs are shown as numbers, so 000812 becomes 812 and 0100 becomes 100. One item uses
    // "Invoice" and several use "Invoices" joined with ", ". A receipt with no items shows nothing
    // even when new, and so does one at caRead.
    const Case cases[] = {
        {"one item", caNew, "Cheque", {"000812"}, "Cheque Payment for Invoice 812"},
        {"three items", caNew, "Cash", {"0100", "101", "0"}, "Cash Payment for Invoices 100, 101, 0"},
        {"no items", caNew, "Cash", {}, ""},
        {"unchanged", caRead, "Cash", {"1"}, ""},
    };
    for (const Case& c : cases) {
        TReceipt receipt(nullptr, caSource);
        receipt.SetAction(c.action);
        for (const char* id : c.invoices) {
            TReceiptItem* item = receipt.Items.Add();
            item->InvoiceID = QString::fromUtf8(id);
            item->PaymentCode = QString::fromUtf8(c.code);
        }
        EXPECT_EQ(receipt.AsString(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(RecordsReceipt, DisplayValueIsTheTotalAndDateTheFirstItems)
{
    TReceipt receipt(nullptr, caSource);
    // An empty receipt gives 0 for both the value and the date.
    EXPECT_EQ(receipt.DisplayValue(), 0);
    EXPECT_EQ(receipt.DisplayDate(), 0);
    TReceiptItem* first = receipt.Items.Add();
    first->Amount = 10.25;
    first->Date = At(2024, 3, 5);
    TReceiptItem* second = receipt.Items.Add();
    second->Amount = 4.75;
    second->Date = At(2024, 3, 9);
    // Total sums the amounts, 10.25 + 4.75 = 15. DisplayDate is the first item's date, not the
    // latest.
    EXPECT_EQ(receipt.Items.Total(), 15);
    EXPECT_EQ(receipt.DisplayValue(), 15);
    EXPECT_EQ(receipt.DisplayDate(), At(2024, 3, 5));
}

// ---- supplier invoices -----------------------------------------------------------------------------

TEST(RecordsBill, GoldenTextAndRoundTrip)
{
    // The source is built with caTarget and the copy with caSource, the reverse of the other
    // tests, and the round trip still holds.
    TBill bill(nullptr, caTarget);
    bill.BillID = QStringLiteral("INV-77");
    bill.PurchaseID = QStringLiteral("5521");
    FillCard(bill.Supplier);
    bill.Date = At(2024, 3, 5);
    bill.DueDate = At(2024, 4, 5, 12, 30);
    bill.Description = QStringLiteral("Parts");
    bill.Memo = QStringLiteral("Memo");
    bill.ExTotal = 200;
    bill.IncTotal = 220;
    bill.TaxTotal = 20;
    TMaterialLine* line = bill.Lines.Add();
    FillDetail(*line);
    // The line's serial is checked after Assign to show it survives the copy.
    line->Serial = QStringLiteral("SN1");
    const QString xml = bill.ToXML(QStringLiteral("TBill"));
    EXPECT_EQ(OwnElements(xml,
                          {{QStringLiteral("SUPPLIER"), bill.Supplier.ToXML(QStringLiteral("SUPPLIER"))},
                           {QStringLiteral("LINE"), line->ToXML(QStringLiteral("LINE"))}}),
              Golden(QStringLiteral("TBill")));
    TBill copy(nullptr, caSource);
    copy.Assign(&bill);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TBill")), xml);
    ASSERT_EQ(copy.Lines.Count(), 1);
    EXPECT_EQ(copy.Lines[0]->Serial, QStringLiteral("SN1"));
}

TEST(RecordsBill, ReadingKeepsTotalsTheTextLacksAndGivesLinesPurchaseMaterial)
{
    TBill bill(nullptr, caSource);
    bill.ExTotal = 50;
    bill.IncTotal = 55;
    bill.TaxTotal = 5;
    // Totals absent from the text keep their values, 50 and 5. INCTOTAL with text that is no
    // number becomes 0. A line read from text gets the transaction code tcPurchaseMaterial.
    bill.FromXML(QStringLiteral("<B><INCTOTAL>abc</INCTOTAL><LINE><ID>X</ID></LINE></B>"));
    EXPECT_EQ(bill.ExTotal, 50);
    EXPECT_EQ(bill.IncTotal, 0);
    EXPECT_EQ(bill.TaxTotal, 5);
    ASSERT_EQ(bill.Lines.Count(), 1);
    EXPECT_EQ(bill.Lines[0]->TransactionCode, tcPurchaseMaterial);
}

TEST(RecordsBill, DisplayText)
{
    struct Case {
        const char* label;
        TConduitAction action;
        const char* orgName;
        const char* cardID;
        const char* purchaseID;
        const char* expected;
    };
    // The text is "Invoice <BillID> from" followed by the supplier's org name, or its CardID when
    // the trimmed name is blank. The contact name is never used. A purchase ID that is not blank
    // adds "(PO ...)". A bill at caRead shows nothing.
    const Case cases[] = {
        {"no order", caNew, "Parts Co", "S1", "", "Invoice INV-77 from Parts Co"},
        {"with order", caUpdate, "Parts Co", "S1", "5521", "Invoice INV-77 from Parts Co (PO 5521)"},
        {"blank order", caNew, "Parts Co", "S1", "   ", "Invoice INV-77 from Parts Co"},
        {"card ID", caNew, "  ", "S1", "", "Invoice INV-77 from S1"},
        {"neither", caNew, "", "", "", "Invoice INV-77 from "},
        {"unchanged", caRead, "Parts Co", "S1", "5521", ""},
    };
    for (const Case& c : cases) {
        TBill bill(nullptr, caSource);
        bill.SetAction(c.action);
        bill.BillID = QStringLiteral("INV-77");
        bill.Supplier.OrgName = QString::fromUtf8(c.orgName);
        bill.Supplier.CardID = QString::fromUtf8(c.cardID);
        bill.Supplier.PrimaryContact.Name.First = QStringLiteral("Never");
        bill.Supplier.PrimaryContact.Name.Last = QStringLiteral("Shown");
        bill.PurchaseID = QString::fromUtf8(c.purchaseID);
        EXPECT_EQ(bill.AsString(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(RecordsBill, DisplayValueDateAndName)
{
    TBill bill(nullptr, caSource);
    bill.IncTotal = 220;
    bill.Date = At(2024, 3, 5);
    EXPECT_EQ(bill.DisplayValue(), 220);
    EXPECT_EQ(bill.DisplayDate(), At(2024, 3, 5));
    // The factory finds TBillConduit's class from the lower-case form of this display name, so
    // this lookup does not depend on case.
    EXPECT_EQ(bill.DisplayName(), QStringLiteral("Supplier Invoices"));
    EXPECT_EQ(ConduitFactory().FindClass(QStringLiteral("supplier invoices")), TBillConduit::StaticClass());
}

} // namespace
