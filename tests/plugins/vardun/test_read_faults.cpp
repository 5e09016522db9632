// What a scan makes of Vardun data it cannot read as it should: a value a record cannot be read from
// fails that record alone, naming the value; a table or column that cannot be read fails the scan
// of its kind, naming them, rather than leaving its records out as if none were pending. On both
// roads of the views.
#include "Conduit_Bill.h"
#include "Conduit_Invoice.h"
#include "Conduit_Receipt.h"
#include "TestPlugins.h"
#include "VardunEngine.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Runs raw SQL on the data folder, as a damaged or hand-edited file would hold it.
void Raw(TVardunWorld& w, const QString& sql)
{
    vardun::TVardunEngine engine;
    engine.Open(w.DataDir);
    engine.Run(sql);
}

struct TScanned {
    QStringList Keys; // of the records offered
    QStringList Unread; // "<record> : <reason>"
    QString Error; // why the scan failed; empty when it did not
};

template <class Conduit>
TScanned Scan(TVardunWorld& w)
{
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    Conduit conduit(w.Plugin.get(), &target);
    TScanned scanned;
    try {
        conduit.Load();
    } catch (const std::exception& e) {
        scanned.Error = ExceptionText(e);
    }
    for (int i = 0; i < conduit.PairCount(); ++i)
        scanned.Keys << conduit.PairItem(caSource, i)->KeyData();
    for (const TUnreadRecord& unread : w.Plugin->LastScanScripts().Unread)
        scanned.Unread << unread.Text;
    // No script runs here: nothing is a script's failure.
    EXPECT_EQ(w.Plugin->LastScanScripts().Failed, QStringList());
    return scanned;
}

class VardunReadFaults : public ::testing::TestWithParam<bool> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Roads, VardunReadFaults, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

// Vardun keeps what its columns were given: text where a date belongs reads as no date (which an
// invoice would take as today), text or infinity where an amount belongs. Such a record fails with
// its value named, in the scan's outcome and the session log, and the other records of its kind are
// offered. The failed record is named as a posted one would be, by its customer or supplier too,
// also one Vardun does not hold. The automation server refuses to copy such a row into a view
// ("Data type mismatch", "Numeric overflow"); the rows are then read as stored, so the two roads
// agree. A key that no delimiter can carry into a lookup fails its record on both roads.
TEST_P(VardunReadFaults, AValueARecordCannotBeReadFromFailsThatRecord)
{
    const struct {
        const char* name;
        const char* sql;
        int kind; // 0 invoices, 1 supplier invoices, 2 receipts
        QString record;
        QString named; // the record as the failure names it
        QString reason;
    } cases[] = {
        {"text as an invoice's date", "update invoices set invdate='yesterday' where invnumber=101", 0, "101",
         "Invoice 101 to Acme Plumbing Pty Ltd", "invoices.invdate holds \"yesterday\", which is not a date"},
        {"text as an invoice's due date", "update invoices set invdued='  end of month ' where invnumber=102", 0, "102",
         "Invoice 102 to Smith, Jo", "invoices.invdued holds \"end of month\", which is not a date"},
        {"an invoice's total of inf", "update invoices set total='inf' where invnumber=103", 0, "103",
         "Invoice 103 to Acme Plumbing Pty Ltd", "invoices.total holds \"inf\", which is not a number"},
        {"an invoice's tax beyond any number", "update invoices set taxamt=-9e999 where invnumber=103", 0, "103",
         "Invoice 103 to Acme Plumbing Pty Ltd", "invoices.taxamt holds -infinity, which is not a number"},
        {"a part line's price of inf", "update sevdetl set price='inf', origprice='inf' where invnumber=105", 0, "105",
         "Invoice 105 to O'Brien's Hardware", "sevdetl.price holds \"inf\", which is not a number"},
        {"text as a supplier invoice's date", "update suppinv set sinvdate='tomorrow' where sinvno='B1001'", 1, "B1001",
         "Invoice B1001 from Pipe Supplies Ltd (PO 1001)", "suppinv.sinvdate holds \"tomorrow\", which is not a date"},
        {"text as the date of a bill whose supplier Vardun does not hold",
         "update suppinv set sinvdate='soon', supplier='S999' where sinvno='B1001'", 1, "B1001",
         "Invoice B1001 from S999 (PO 1001)", "suppinv.sinvdate holds \"soon\", which is not a date"},
        {"a bill's supplier no lookup can name", "update suppinv set supplier='X\"Y''Z]' where sinvno='B1001'", 1,
         "B1001", "Invoice B1001 from X\"Y'Z] (PO 1001)", "Value cannot be passed to Vardun: X\"Y'Z]"},
        {"text as a payment's date", "update cash set datepaid='today' where payseq='2'", 2, "2",
         "CHEQUE Payment for Invoice 113", "cash.datepaid holds \"today\", which is not a date"},
        {"a payment of -inf", "update cash set paidamt='-inf' where payseq='3'", 2, "3",
         "CHEQUE Payment for Invoice 126", "cash.paidamt holds \"-inf\", which is not a number"},
        {"a customer no lookup can name", "update invoices set customerid='X\"Y''Z]' where invnumber=111", 0, "111",
         "Invoice 111 to X\"Y'Z]", "Value cannot be passed to Vardun: X\"Y'Z]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w(GetParam());
        auto scan = [&] {
            return c.kind == 0 ? Scan<TInvoiceConduit>(w)
                : c.kind == 1  ? Scan<TBillConduit>(w)
                               : Scan<TReceiptConduit>(w);
        };
        const TScanned before = scan();
        ASSERT_TRUE(before.Unread.isEmpty());
        QStringList logged;
        w.Plugin->OnPostLog = [&](TAccount*, TConduit*, TAccount*, TAccount*, const QString& text,
                                  const QString& message, bool success,
                                  double) { logged << text + " | " + message + " | " + (success ? "ok" : "failed"); };
        Raw(w, c.sql);
        const TScanned after = scan();
        EXPECT_EQ(after.Error, "");
        ASSERT_EQ(after.Unread.size(), 1) << after.Unread.join('\n').toStdString();
        EXPECT_EQ(after.Unread[0], c.named + " : " + c.reason);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].trimmed(), c.named + " | " + c.reason + " | failed");
        // Every other record is offered as before.
        QStringList others = before.Keys;
        const QString key = c.kind == 1
            ? w.Rows("select sinvseq from suppinv where sinvno==\"" + c.record + "\"").value(0)
            : c.record;
        EXPECT_EQ(others.removeAll(key), 1);
        EXPECT_EQ(after.Keys, others);
    }
}

// A column the loader reads that Vardun no longer has (dropped from the table, and from its
// catalogue too) fails the scan of receipts, naming the table and the column: no batch is offered,
// instead of all of them left out as if none were pending. The invoices still scan.
TEST_P(VardunReadFaults, AColumnThatCannotBeReadFailsTheScanOfItsKindNamingIt)
{
    for (const bool catalogue : {false, true}) {
        SCOPED_TRACE(catalogue ? "dropped from the catalogue too" : "dropped from the table");
        TVardunWorld w(GetParam());
        ASSERT_EQ(Scan<TReceiptConduit>(w).Keys.size(), 4);
        Raw(w, "alter table cash drop column paidamt");
        if (catalogue)
            Raw(w, "delete from _vfp_columns where tbl='cash' and name='paidamt'");
        const TScanned receipts = Scan<TReceiptConduit>(w);
        EXPECT_TRUE(receipts.Error.startsWith("Receipt [1] cannot be read from Vardun : "))
            << receipts.Error.toStdString();
        EXPECT_TRUE(receipts.Error.contains("cash")) << receipts.Error.toStdString();
        EXPECT_TRUE(receipts.Error.contains("paidamt")) << receipts.Error.toStdString();
        EXPECT_EQ(receipts.Keys, QStringList());
        EXPECT_EQ(receipts.Unread, QStringList());
        EXPECT_EQ(Scan<TInvoiceConduit>(w).Keys.size(), 31);
    }
}
