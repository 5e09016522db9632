// Records built here posted into the demo company file one after another, each link kept as a post
// keeps it; a MYOB-side scan afterwards finds nothing new or changed.
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_Product.h"
#include "Conduit_Receipt.h"
#include "DateTime.h"
#include "MyobFixture.h"
#include "TestPlugins.h"
#include <QFile>
#include <cmath>
#include <span>

using namespace myobfixture;

namespace {

// Builds a source-side record of type T with no owner and the given action, caNew unless another
// is passed; Post sets the action again anyway, so the default matters only for records handed
// straight to NewItem.
template <class T>
std::unique_ptr<T> Record(TConduitAction action = caNew)
{
    auto item = std::make_unique<T>(nullptr, caSource);
    item->SetAction(action);
    return item;
}

} // namespace

// Posts records through the plugin the way a sync does and keeps each source key's MYOB key. A
// second Post of the same source key therefore becomes an update of the same MYOB record. Scan and
// ExpectNothingOnARescan then load conduits and read the plugin's debug lines to see what MYOB
// reports.
class MyobPosting : public MyobPlugin {
protected:
    // Posts a record as a new one, or as an update once it was posted, and keeps its link.
    QString Post(TConduitItem* item, const QString& sourceKey)
    {
        // QHash::value gives an empty QString for a source key not yet posted, so a new record
        // starts with no key; version always starts empty.
        QString key = m_posted.value(sourceKey), version;
        const bool known = m_posted.contains(sourceKey);
        // The action is set before the call because the plugin sees the record, not which of the
        // two calls was made.
        item->SetAction(known ? caUpdate : caNew);
        // NewItem fills in the MYOB key and version; UpdateItem starts from the key kept by the
        // earlier post. For example, V-obriens first goes through NewItem and gets C003, then goes
        // through UpdateItem with C003.
        const bool ok = known ? plugin->UpdateItem(item, key, version) : plugin->NewItem(item, key, version);
        EXPECT_TRUE(ok) << sourceKey.toStdString() << ": " << ErrorsText().toStdString();
        // The link and the map entry are kept only on success. A failed new post leaves no link,
        // so a later Post of that source key tries a new record again.
        if (ok) {
            plugin->StoreLink(item->ItemClass(), key, sourceKey, version);
            m_posted.insert(sourceKey, key);
        }
        // On failure the returned key is whatever the failed call left in it, so callers compare
        // it against the key they expect.
        return key;
    }

    // The scan of one conduit: its "is new" and "has changed" lines.
    QStringList Scan(TMemSource& source, TConduitClass conduitClass)
    {
        // A fresh conduit for each scan, bound to the memory source and the current plugin, so a
        // scan after NewPlugin uses the new plugin object.
        const std::unique_ptr<TConduit> conduit = conduitClass->Create(&source, plugin.get());
        // Cleared first so that only the lines this load writes are read below.
        debug.clear();
        conduit->Load();
        QStringList found;
        bool loaded = false;
        for (const QString& line : debug) {
            // Records whether any "Loading " line reported more than zero records. A scan that
            // loaded nothing would find nothing new or changed for the wrong reason; the
            // expectation below turns that into a failure.
            loaded = loaded || (line.startsWith("Loading ") && !line.endsWith("(0 records)"));
            // Only lines ending in "] is new" or containing "] has changed" are collected; every
            // other debug line is ignored.
            if (line.endsWith("] is new") || line.contains("] has changed"))
                found << line;
        }
        EXPECT_TRUE(loaded) << debug.join("\n").toStdString();
        return found;
    }

    // Each conduit finds nothing new or changed, and again with the plugin connected anew.
    void ExpectNothingOnARescan(TMemSource& source, std::span<const TConduitClass> conduits)
    {
        // Round 0 uses the plugin that did the posting. Round 1 replaces it and connects again, so
        // state held only by the first plugin object cannot hide a change.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                NewPlugin();
                plugin->SetConnected(true);
                ASSERT_TRUE(plugin->Connected());
            }
            for (TConduitClass c : conduits) {
                // Names the conduit in any failure, since all conduits share one expectation.
                SCOPED_TRACE(c->ClassName().toStdString());
                EXPECT_EQ(Scan(source, c), QStringList());
            }
        }
    }

private:
    // Filled only by successful posts in Post; each fixture instance starts with it empty.
    QHash<QString, QString> m_posted; // source key -> MYOB key
};

TEST_F(MyobPosting, EveryWrittenRecordComesBackWithItsKeyAndUnchangedOnARescan)
{
    MakeCompany();
    // C003 is removed from the company file so that posting it below first creates the card and
    // then updates it.
    OnFile("delete from customers where cardidentification='C003'");
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    // The memory source over the fixture's store plays the other side of the sync during the
    // scans.
    TMemSource source(store.get());
    source.SetConnected(true);
    const TConduitClass conduits[] = {TCustomerConduit::StaticClass(), TSupplierConduit::StaticClass(),
                                      TEmployeeConduit::StaticClass(), TGLCodeConduit::StaticClass(),
                                      TProductConduit::StaticClass()};
    // What the file holds already is linked, so that the scans below see only what the posts did.
    for (TConduitClass c : conduits) {
        // Every record already in the file is linked under the source key "old" with its current
        // version. That way a rescan reports only records the posts created or changed.
        const TConduitItemClass kind = c->ItemClass();
        const auto rows = plugin->getDataSet(kind, "");
        for (rows->First(); !rows->Eof(); rows->Next())
            plugin->StoreLink(kind, plugin->getKey(kind, rows.get()), "old", plugin->getVersion(kind, rows.get()));
    }

    auto company = Record<TCustomer>();
    company->CardID = "C950";
    company->OrgName = "Harbour Services";
    company->PrimaryContact.Name.SetFull("Jo Smith");
    // A card's MYOB key is its card ID, as each expectation on Post shows.
    EXPECT_EQ(Post(company.get(), "V-company"), "C950");

    auto person = Record<TCustomer>();
    person->CardID = "C951";
    person->PrimaryContact.Name.SetFull("Kim Lee");
    EXPECT_EQ(Post(person.get(), "V-person"), "C951");
    // Set only around C952 and reset at 121. The name is still stored last name first as "Park,
    // Sam", but isindividual is "N".
    plugin->CustomersAreCompanies = true;
    auto personAsCompany = Record<TCustomer>();
    personAsCompany->CardID = "C952";
    personAsCompany->PrimaryContact.Name.SetFull("Sam Park");
    EXPECT_EQ(Post(personAsCompany.get(), "V-person-company"), "C952");
    plugin->CustomersAreCompanies = false;
    EXPECT_EQ(Row("select name, isindividual from customers where cardidentification='C951'"), "Lee, Kim|Y");
    EXPECT_EQ(Row("select name, isindividual from customers where cardidentification='C952'"), "Park, Sam|N");

    auto obriens = Record<TCustomer>();
    obriens->CardID = "C003";
    obriens->OrgName = "O'Brien's Hardware";
    // The apostrophe in the name must get through both the post and the query below, where SQL
    // doubles it.
    EXPECT_EQ(Post(obriens.get(), "V-obriens"), "C003");
    obriens->PrimaryContact.Phone1 = "02 4444 5555";
    obriens->CreditLimit = 100;
    obriens->ABN = "11 222 333 444";
    // The same source key again, so this goes through UpdateItem with key C003 and adds the phone,
    // credit limit and ABN.
    EXPECT_EQ(Post(obriens.get(), "V-obriens"), "C003");
    EXPECT_EQ(Row("select name, abn from customers where lastname='O''Brien''s Hardware'"),
              "O'Brien's Hardware|11 222 333 444");

    auto supplier = Record<TSupplier>();
    supplier->CardID = "S950";
    supplier->OrgName = "Tap Traders";
    supplier->ABN = "12 345 678 901";
    EXPECT_EQ(Post(supplier.get(), "V-supplier"), "S950");

    auto employee = Record<TEmployee>();
    employee->EmployeeID = "E950";
    employee->Name.SetFull("Pat Jones");
    EXPECT_EQ(Post(employee.get(), "V-employee"), "E950");

    auto account = Record<TGLCode>();
    account->CodeID = "1-1100";
    account->Description = "Cheque Account No. 1";
    EXPECT_EQ(Post(account.get(), "V-1-1100"), "1-1100");

    ASSERT_TRUE(QDir(folder).mkpath("pics"));
    QFile picture(folder + "pics/pump.png");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("picture");
    picture.close();
    auto product = Record<TProduct>();
    product->ID = "P950";
    product->Description = "Pump";
    product->Image = picture.fileName();
    product->IncomeAccount = "4-1000";
    // A sell price with a third decimal place; the rescan at the end must not report the product
    // as changed because of it.
    product->SetSellPrice(0, 12.345);
    EXPECT_EQ(Post(product.get(), "V-P950"), "P950");
    EXPECT_TRUE(QFile::exists(dir.path() + "/graphics/pump.png"));

    // Bills and journals go into MYOB without a key of their own.
    auto bill = Record<TBill>();
    // The bill is posted with NewItem directly, not Post, since it has no key to keep a link by.
    bill->BillID = "B950";
    bill->Supplier.CardID = "S950";
    bill->Date = EncodeDate(2024, 3, 1);
    bill->IncTotal = 30.02;
    for (int i = 0; i < 3; ++i) {
        TMaterialLine* line = bill->Lines.Add();
        line->TransactionCode = tcPurchaseMaterial;
        line->Description = "Tap washers";
        line->Total = std::nextafter(10.005, 0.0);
        line->TaxCode = "GST";
        line->AccountCode = "6-1000";
    }
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(bill.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(Rows("select taxexclusiveamount from servicepurchaselines where purchaseid="
                   "(select purchaseid from purchases where supplierinvoicenumber='B950') order by linenumber"),
              QStringList({"10.01", "10.01", "10"}));
    for (double amount : {123.45, -50.0}) {
        auto cogs = Record<TCOGS>();
        cogs->JobCardID = "42";
        cogs->Amount = amount;
        cogs->Date = EncodeDate(2024, 3, 5);
        cogs->InventoryAccountCode = "1-1300";
        cogs->COGSAccountCode = "5-1000";
        ASSERT_TRUE(plugin->NewItem(cogs.get(), key, version)) << ErrorsText().toStdString();
    }
    EXPECT_EQ(Rows("select debitamount, creditamount from journallines where accountid=13 order by journallineid"),
              QStringList({"123.45|0", "0|50"}));
    EXPECT_EQ(key, "");

    // Customers, suppliers, employees, accounts and products all come back unchanged, including
    // C003 after its update and the product with its three-decimal price.
    ExpectNothingOnARescan(source, conduits);
}

TEST_F(MyobPosting, SalesAndReceiptsComeBackUnchangedOnARescan)
{
    MakeCompany();
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    // The default category maps "Sales - Rounding" to 4-1000, the account for the line that makes
    // up a rounded total.
    plugin->Categories.FindOrAdd("")->SetValue("Sales - Rounding", "4-1000");
    // Cheque payments go to account 1-1100.
    plugin->PaymentTypes = QStringList{"CHEQUE=1-1100"};
    TMemSource source(store.get());
    source.SetConnected(true);
    // Existing invoices and receipts are linked as "old" first, so the rescan sees only what the
    // posts below did.
    const TConduitClass conduits[] = {TInvoiceConduit::StaticClass(), TReceiptConduit::StaticClass()};
    for (TConduitClass c : conduits) {
        const TConduitItemClass kind = c->ItemClass();
        const auto rows = plugin->getDataSet(kind, "");
        for (rows->First(); !rows->Eof(); rows->Next())
            plugin->StoreLink(kind, plugin->getKey(kind, rows.get()), "old", plugin->getVersion(kind, rows.get()));
    }

    // A service sale with a rounding line, one numbered by MYOB, an item sale re-priced from
    // MYOB's prices and a time-billing sale: each keeps the total MYOB keeps.
    struct SaleCase {
        const char* sourceKey;
        // An empty number leaves numbering to MYOB.
        const char* number;
        // Copied to the plugin's InvoiceType before each post; in the cases below 0, 1 and 2 are
        // the service, item and time-billing sales.
        int invoiceType;
        bool repriced;
        const char* code;
        double qty, total, tax, incTotal;
    };
    const SaleCase sales[] = {
        {"V-inv-1", "700", 0, false, "", 2, 10.004, 1.0005, 11.01},
        {"V-inv-2", "", 0, false, "", 1, std::nextafter(2.675, 0.0), 0.27, 2.95},
        {"V-inv-3", "702", 1, true, "P100", 3, 1, 0.1, 1.1},
        {"V-inv-4", "703", 2, false, "LAB", 1.5, 142.5, 14.25, 156.75},
    };
    QStringList keys;
    for (const SaleCase& c : sales) {
        // These settings are plugin-wide, so they are set again for every case before its invoice
        // is built.
        plugin->InvoiceType = c.invoiceType;
        plugin->InvoiceDefaultPricing = c.repriced;
        // The time-billing sale uses the LAB activity; the other sales use S100.
        plugin->InvoiceDescriptionID = c.invoiceType == 2 ? "LAB" : "S100";
        auto invoice = Record<TInvoice>();
        invoice->InvoiceID = c.number;
        invoice->Customer.Edit().CardID = "C002";
        invoice->Date = EncodeDate(2024, 4, 1);
        TDetailLine* line = invoice->Lines.Add();
        line->TransactionCode = tcSalesLabour;
        line->ID = c.code;
        line->Description = "Work";
        line->QtyBilled = c.qty;
        line->Total = c.total;
        line->TaxAmount = c.tax;
        line->TaxCode = "GST";
        line->AccountCode = "4-2000";
        invoice->IncTotal = c.incTotal;
        keys << Post(invoice.get(), c.sourceKey);
    }
    // Keys are eight digits with leading zeros. The second sale, posted without a number, gets
    // 701, the one after 700.
    EXPECT_EQ(keys, QStringList({"00000700", "00000701", "00000702", "00000703"}));

    auto receipt = Record<TReceipt>();
    receipt->BatchID = "R700";
    receipt->Customer.CardID = "C002";
    // One receipt pays 5.005 on each of invoices 700 and 702, an amount with a third decimal
    // place.
    for (const QString& invoice : {QStringLiteral("700"), QStringLiteral("702")}) {
        TReceiptItem* item = receipt->Items.Add();
        item->InvoiceID = invoice;
        item->Amount = 5.005;
        item->PaymentCode = "Cheque";
        item->PaymentType = ptCheque;
        item->Date = EncodeDate(2024, 4, 2);
    }
    // A receipt's MYOB key is its batch ID.
    EXPECT_EQ(Post(receipt.get(), "V-rec-1"), "R700");

    ExpectNothingOnARescan(source, conduits);
}

// A prepayment's credit sale gets a link of its own when its receipt's link is kept, so a MYOB-side
// rescan does not offer it to the other side as a new (negative) invoice.
TEST_F(MyobPosting, APrepaymentsCreditSaleIsLinkedWithItsReceipt)
{
    MakeCompany();
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    plugin->Categories.FindOrAdd("")->SetValue("Sales - Rounding", "4-1000");
    plugin->PaymentTypes = QStringList{"CHEQUE=1-1100"};
    // Prepayments on, with a liability account and tax code; the rounding tax code is set as well.
    plugin->PrepaymentsEnabled = true;
    plugin->PrepaymentsGLCode = "2-1400";
    plugin->PrepaymentsTaxCode = "GST";
    plugin->RoundingTaxCode = "GST";
    TMemSource source(store.get());
    source.SetConnected(true);
    for (TConduitItemClass kind : {TInvoice::StaticClass(), TReceipt::StaticClass()}) {
        const auto rows = plugin->getDataSet(kind, "");
        for (rows->First(); !rows->Eof(); rows->Next())
            plugin->StoreLink(kind, plugin->getKey(kind, rows.get()), "old", plugin->getVersion(kind, rows.get()));
    }
    // P99 is posted as a post does it; P98's run stops after the write, before any link is kept.
    for (const QString& batch : {QStringLiteral("P99"), QStringLiteral("P98")}) {
        auto receipt = Record<TReceipt>();
        receipt->BatchID = batch;
        receipt->Customer.CardID = "C001";
        TReceiptItem* item = receipt->Items.Add();
        item->InvoiceID = "99";
        item->Amount = 110;
        item->PaymentCode = "Cheque";
        item->PaymentType = ptCheque;
        item->Date = EncodeDate(2024, 4, 2);
        item->Notes = "deposit";
        // The record's own source key, which ItemPosted uses when it keeps links.
        receipt->SetKeyData("V-" + batch);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(receipt.get(), key, version)) << ErrorsText().toStdString();
        // P98 stops here, so it never reaches ItemPosted and none of its MYOB records gets a link.
        if (batch == "P98")
            break;
        // The target-side record carries the MYOB key and version NewItem returned, as a sync
        // hands them to ItemPosted after a new post.
        TReceipt posted(nullptr, caTarget);
        posted.SetAction(caNew);
        posted.SetKeyData(key);
        posted.SetVersion(version);
        plugin->ItemPosted(&posted, receipt.get());
    }
    // Each prepayment receipt produced a credit sale of -110 under its batch number, in lines plus
    // tax.
    EXPECT_EQ(Rows("select invoicenumber, totallines + totaltax from sales where invoicenumber like 'P9%' order by 1"),
              (QStringList{"P98|-110", "P99|-110"}));
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            NewPlugin();
            plugin->SetConnected(true);
            ASSERT_TRUE(plugin->Connected());
        }
        // Only P98's credit sale shows as new; P99's sale got its link through ItemPosted. Round 1
        // shows the same with a reconnected plugin.
        EXPECT_EQ(Scan(source, TInvoiceConduit::StaticClass()), QStringList{" - [P98] is new"});
        // The receipt conduit reports neither receipt in either round.
        EXPECT_EQ(Scan(source, TReceiptConduit::StaticClass()), QStringList());
    }
}
