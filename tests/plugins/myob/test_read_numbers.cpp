// Numbers a record takes from MYOB are numbers only when MYOB holds one. Text, NaN or an infinity
// where a number belongs fails that record, naming the table, the column and the value, and so does
// nothing where a number is due; a column where none means none (a card's credit limit, an item's
// price, a sale's freight) reads nothing as 0. A failed record reaches the other side with nothing
// and gets no link, so the next scan reads it again; the records beside it are posted.
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_Payment.h"
#include "Conduit_Product.h"
#include "Conduit_Receipt.h"
#include "MyobFixture.h"
#include "TestPlugins.h"
#include <QSet>

using namespace myobfixture;

namespace myob_numbers_test {

struct TWrongValue {
    const char* Sql;
    const char* Named; // follows "<table>.<column>"
    bool Empty = false; // what an optional column reads as 0
};
const TWrongValue kWrongValues[] = {
    {"'abc'", " holds \"abc\", which is not a number"},
    {"'NaN'", " holds \"NaN\", which is not a number"},
    {"9e999", " holds infinity, which is not a number"},
    {"''", " is empty, where a number is due", true},
};

struct TNumberCase {
    const char* Table; // as the plugin's view names it
    const char* Column; // as MYOB declares it
    const char* Row;
    TConduitClass (*Conduit)();
    const char* Failing; // the key of the record that must fail
    bool Optional = false;
};

const TNumberCase kCases[] = {
    // Sales: the totals their version is made of, the freight, each kind of line.
    {"sales", "TotalLines", "SaleID=1", &TInvoiceConduit::StaticClass, "00000001"},
    {"sales", "TotalTax", "SaleID=1", &TInvoiceConduit::StaticClass, "00000001"},
    {"sales", "TaxExclusiveFreight", "SaleID=5", &TInvoiceConduit::StaticClass, "00000005", true},
    {"sales", "TaxInclusiveFreight", "SaleID=5", &TInvoiceConduit::StaticClass, "00000005", true},
    {"servicesalelines", "TaxExclusiveAmount", "SaleID=1", &TInvoiceConduit::StaticClass, "00000001"},
    {"servicesalelines", "TaxInclusiveAmount", "SaleID=1", &TInvoiceConduit::StaticClass, "00000001"},
    {"itemsalelines", "Quantity", "SaleID=2", &TInvoiceConduit::StaticClass, "00000002"},
    {"itemsalelines", "TaxExclusiveUnitPrice", "SaleID=2", &TInvoiceConduit::StaticClass, "00000002"},
    {"itemsalelines", "TaxExclusiveTotal", "SaleID=2", &TInvoiceConduit::StaticClass, "00000002"},
    {"itemsalelines", "TaxInclusiveTotal", "SaleID=2", &TInvoiceConduit::StaticClass, "00000002"},
    {"timebillingsalelines", "TaxExclusiveAmount", "SaleLineID=6", &TInvoiceConduit::StaticClass, "00000005"},
    {"timebillingsalelines", "TaxInclusiveAmount", "SaleLineID=6", &TInvoiceConduit::StaticClass, "00000005"},
    // Receipts and supplier payments: their totals (the version) and what each line applies.
    {"customerpayments", "TotalCustomerPayment", "CustomerPaymentID=1", &TReceiptConduit::StaticClass, "00000001"},
    {"customerpaymentlines", "AmountApplied", "CustomerPaymentLineID=1", &TReceiptConduit::StaticClass, "00000001"},
    {"supplierpayments", "TotalSupplierPayment", "SupplierPaymentID=1", &TPaymentConduit::StaticClass, "1"},
    {"supplierpaymentlines", "AmountApplied", "SupplierPaymentLineID=1", &TPaymentConduit::StaticClass, "1"},
    // Codes, cards and items.
    {"customers", "CreditLimit", "CardIdentification='C002'", &TCustomerConduit::StaticClass, "C002", true},
    {"items", "BaseSellingPrice", "ItemNumber='P200'", &TProductConduit::StaticClass, "P200", true},
    {"items", "TaxExclusiveStandardCost", "ItemNumber='P200'", &TProductConduit::StaticClass, "P200", true},
};

struct TRun {
    QStringList Keys;
    QStringList Unread;
    QStringList Logged; // failures in the session log: "<message> | <value>"
    QStringList Writes; // what the other side received
    QString Error;
};

class MyobReadNumbers : public MyobPlugin {
protected:
    TRun LoadAndPost(TConduitClass conduitClass, bool post)
    {
        TMemSource::Settings().Reset();
        TMemSource source(store.get());
        source.SetConnected(true);
        const std::unique_ptr<TConduit> conduit = conduitClass->Create(&source, plugin.get());
        TRun run;
        plugin->OnPostLog = [&](TAccount*, TConduit*, TAccount* from, TAccount* to, const QString&,
                                const QString& message, bool success, double value) {
            // A MYOB record that fails is logged the way it would have gone: from MYOB.
            const bool fromMyob = from == plugin.get() && to == &source;
            if (!success)
                run.Logged << message + " | " + QString::number(value) + (fromMyob ? "" : " | the wrong way");
        };
        try {
            conduit->Load();
        } catch (const std::exception& e) {
            run.Error = ExceptionText(e);
        }
        for (int i = 0; i < conduit->PairCount(); ++i)
            run.Keys << conduit->PairItem(caTarget, i)->KeyData();
        for (const TUnreadRecord& unread : plugin->LastScanScripts().Unread)
            run.Unread << unread.Text;
        if (post) {
            for (int i = 0; i < conduit->PairCount(); ++i)
                conduit->Pair(i)->SetProcess(true);
            conduit->Post();
            run.Writes = source.Writes;
        }
        plugin->OnPostLog = nullptr;
        return run;
    }
};

} // namespace myob_numbers_test

using namespace myob_numbers_test;

TEST_F(MyobReadNumbers, ANumberMyobDoesNotHoldFailsItsRecordByNameAndTheOthersPost)
{
    int n = 0;
    for (const TNumberCase& c : kCases) {
        const QString name = QStringLiteral("%1.%2").arg(c.Table, c.Column);
        SCOPED_TRACE(name.toStdString());
        // A company file and a local store of its own: no link of an earlier case.
        const QString own = folder + QStringLiteral("case%1/").arg(++n);
        ASSERT_TRUE(QDir().mkpath(own));
        plugin.reset();
        store = std::make_unique<TAcctData>();
        store->Open(own, own, true, false, true);
        ASSERT_TRUE(store->Active()) << store->LastError().toStdString();
        NewPlugin();
        MakeCompany(QStringLiteral("AUS"), own + QStringLiteral("AUS.myo"));
        plugin->SetConnected(true);
        ASSERT_TRUE(plugin->Connected()) << debug.join('\n').toStdString();
        const TConduitClass conduit = c.Conduit();
        const TRun before = LoadAndPost(conduit, false);
        ASSERT_EQ(before.Error, "");
        ASSERT_TRUE(before.Unread.isEmpty()) << before.Unread.join('\n').toStdString();
        ASSERT_TRUE(before.Keys.contains(c.Failing))
            << before.Keys.join(",").toStdString() << debug.join("\n").toStdString();
        // Posted the first time each record is offered: later runs offer only what failed.
        bool othersPosted = false;
        for (const TWrongValue& wrong : kWrongValues) {
            SCOPED_TRACE(wrong.Sql);
            plugin->SetConnected(false);
            OnFile(QStringLiteral("update %1 set %2=%3 where %4").arg(c.Table, c.Column, wrong.Sql, c.Row));
            plugin->SetConnected(true);
            const TRun run = LoadAndPost(conduit, true);
            EXPECT_EQ(run.Error, "");
            if (c.Optional && wrong.Empty) {
                // None is none here: the record is read, and posted, with 0.
                EXPECT_TRUE(run.Unread.isEmpty()) << run.Unread.join('\n').toStdString();
                EXPECT_TRUE(run.Writes.contains("New " + QString(c.Failing))) << run.Writes.join(',').toStdString();
                break;
            }
            ASSERT_EQ(run.Unread.size(), 1) << run.Error.toStdString();
            EXPECT_TRUE(run.Unread[0].endsWith(" : " + name + wrong.Named)) << run.Unread[0].toStdString();
            EXPECT_EQ(run.Logged, QStringList{name + wrong.Named + " | 0"});
            EXPECT_FALSE(run.Keys.contains(c.Failing));
            EXPECT_FALSE(run.Writes.contains("New " + QString(c.Failing))) << run.Writes.join(',').toStdString();
            if (!othersPosted) {
                QStringList others = before.Keys;
                others.removeAll(c.Failing);
                EXPECT_EQ(run.Keys, others);
                EXPECT_EQ(run.Writes.size(), others.size());
                othersPosted = true;
            } else {
                EXPECT_EQ(run.Keys, QStringList());
            }
        }
    }
}
