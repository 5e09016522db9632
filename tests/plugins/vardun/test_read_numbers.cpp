// Numbers a record takes from Vardun are numbers only when Vardun holds one. Text, nothing, NaN or
// an infinity where a number belongs fails that record, naming the table, the column and the value,
// on both roads of the views; nothing of it reaches the other side and it is not stamped posted, so
// it fails again at the next scan, while the records beside it are posted.
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Invoice.h"
#include "Conduit_Payment.h"
#include "Conduit_Receipt.h"
#include "Conduit_Timesheet.h"
#include "DateTime.h"
#include "TestPlugins.h"
#include "VardunEngine.h"
#include "vardun_fixture.h"
#include <QSet>

using namespace vardun_test;

namespace read_numbers_test {

// A value as a damaged or hand-edited data file holds it, and how the failure names it. A blank
// is 0 to Vardun (its automation server reads it so): the record is read, on both roads.
struct TWrongValue {
    const char* Sql; // the literal written into the column
    const char* Named; // "<table>.<column>" followed by this; none for a blank
};
const TWrongValue kWrongValues[] = {
    {"'abc'", " holds \"abc\", which is not a number"},
    {"'NaN'", " holds \"NaN\", which is not a number"},
    {"9e999", " holds infinity, which is not a number"},
    {"' '", nullptr},
};

struct TNumberCase {
    const char* Table;
    const char* Column;
    const char* Row; // the rows given the wrong value
    const char* Kind; // the conduit whose records read it
    const char* Failing; // a select of the keys of the records that must fail
    const char* Setup = nullptr; // run first, when the column is read only in a certain case
    // A whole-number column: Vardun itself reads an infinity there as some integer.
    bool Whole = false;
};

// The rows of the demo that the scans of each kind read, and the records that read them.
const TNumberCase kCases[] = {
    // Invoices: the header, the job's figures, the part, labour and stage lines.
    {"invoices", "total", "invnumber=101", "Invoice", "select invnumber from invoices where invnumber=101"},
    {"invoices", "taxamt", "invnumber=101", "Invoice", "select invnumber from invoices where invnumber=101"},
    {"invoices", "ori_retn", "invnumber=101", "Invoice", "select invnumber from invoices where invnumber=101"},
    {"invoices", "taxrate", "invnumber=101", "Invoice", "select invnumber from invoices where invnumber=101"},
    {"servcard", "taxrate", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2"},
    {"servcard", "qparts", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2"},
    {"servcard", "qlabour", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2"},
    {"servcard", "quoteincpl", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2", nullptr,
     true},
    {"servcard", "delivery", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2"},
    {"servcard", "servicefee", "servcardid=2", "Invoice", "select invnumber from invoices where servcardid=2"},
    {"sevdetl", "qty", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"sevdetl", "cost", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"sevdetl", "price", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"sevdetl", "taxrate", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"sevdetl", "total", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"sevdetl", "taxamt", "invnumber=103", "Invoice", "select invnumber from invoices where invnumber=103"},
    {"time", "hours", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "bill", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "cost", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "rate", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "taxrate", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "taxamt", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"time", "total", "invnumber=105", "Invoice", "select invnumber from invoices where invnumber=105"},
    {"invdet", "total", "invnumber=104", "Invoice", "select invnumber from invoices where invnumber=104"},
    // Supplier invoices: the header, the order's tax rate, the received order lines.
    {"suppinv", "sinvtotal", "sinvno='B1001'", "Bill", "select sinvseq from suppinv where sinvno='B1001'"},
    {"suppinv", "sinvtax", "sinvno='B1001'", "Bill", "select sinvseq from suppinv where sinvno='B1001'"},
    {"suppinv", "sinvfright", "sinvno='B1001'", "Bill", "select sinvseq from suppinv where sinvno='B1001'"},
    {"suppinv", "sinvtaxr", "sinvno='B1004'", "Bill", "select sinvseq from suppinv where sinvno='B1004'",
     "update suppinv set orderno='' where sinvno='B1004'"},
    {"orders", "taxrate", "orderno='1001'", "Bill", "select sinvseq from suppinv where sinvno='B1001'"},
    {"ordet", "qty", "sinvseq=1", "Bill", "select sinvseq from suppinv where sinvseq=1"},
    {"ordet", "cost", "sinvseq=1", "Bill", "select sinvseq from suppinv where sinvseq=1"},
    {"ordet", "taxrate", "sinvseq=1", "Bill", "select sinvseq from suppinv where sinvseq=1"},
    {"ordet", "total", "sinvseq=1", "Bill", "select sinvseq from suppinv where sinvseq=1"},
    // Receipts, cost of goods sold, timesheets.
    {"cash", "paidamt", "payseq='2'", "Receipt", "select distinct payseq from cash where payseq='2'"},
    {"sevdetl", "qty", "seq=6", "COGS", "select seq from sevdetl where seq=6"},
    {"sevdetl", "cost", "seq=6", "COGS", "select seq from sevdetl where seq=6"},
    {"time", "hours", "seq=7", "Timesheet", "select seq from time where seq=7"},
    {"time", "cost", "seq=7", "Timesheet", "select seq from time where seq=7"},
};

struct TRun {
    QStringList Keys; // of the records offered
    QStringList Unread; // "<record> : <reason>"
    QStringList Logged; // the session log's failures: "<message> | <value>"
    QStringList Writes; // what the other side received
    QString Error;
};

std::unique_ptr<TConduit> MakeConduit(const QString& kind, TAccount* vardun, TAccount* other)
{
    if (kind == "Invoice")
        return std::make_unique<TInvoiceConduit>(vardun, other);
    if (kind == "Bill")
        return std::make_unique<TBillConduit>(vardun, other);
    if (kind == "Receipt")
        return std::make_unique<TReceiptConduit>(vardun, other);
    if (kind == "COGS")
        return std::make_unique<TCOGSConduit>(vardun, other);
    if (kind == "Timesheet")
        return std::make_unique<TTimesheetConduit>(vardun, other);
    ADD_FAILURE() << "no conduit " << kind.toStdString();
    return nullptr;
}

// Loads the kind from Vardun into the test target and, with Post, posts every record offered.
TRun LoadAndPost(TVardunWorld& w, const QString& kind, bool post)
{
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    std::unique_ptr<TConduit> conduit = MakeConduit(kind, w.Plugin.get(), &target);
    TRun run;
    w.Plugin->OnPostLog = [&](TAccount*, TConduit*, TAccount*, TAccount*, const QString&, const QString& message,
                              bool success, double value) {
        if (!success)
            run.Logged << message + " | " + QString::number(value);
    };
    try {
        conduit->Load();
    } catch (const std::exception& e) {
        run.Error = ExceptionText(e);
    }
    for (int i = 0; i < conduit->PairCount(); ++i)
        run.Keys << conduit->PairItem(caSource, i)->KeyData();
    for (const TUnreadRecord& unread : w.Plugin->LastScanScripts().Unread)
        run.Unread << unread.Text;
    if (post) {
        for (int i = 0; i < conduit->PairCount(); ++i)
            conduit->Pair(i)->SetProcess(true);
        conduit->Post();
        run.Writes = target.Writes;
    }
    w.Plugin->OnPostLog = nullptr;
    return run;
}

void WriteRaw(TVardunWorld& w, const QString& sql)
{
    vardun::TVardunEngine engine;
    engine.Open(w.DataDir);
    engine.Run(sql);
}

QStringList Subtract(QStringList keys, const QSet<QString>& gone)
{
    keys.removeIf([&](const QString& k) { return gone.contains(k); });
    return keys;
}

class VardunReadNumbers : public ::testing::TestWithParam<bool> {};

} // namespace read_numbers_test

using namespace read_numbers_test;

INSTANTIATE_TEST_SUITE_P(Roads, VardunReadNumbers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

TEST_P(VardunReadNumbers, ANumberVardunDoesNotHoldFailsItsRecordByNameAndTheOthersPost)
{
    for (const TNumberCase& c : kCases) {
        const QString name = QStringLiteral("%1.%2").arg(c.Table, c.Column);
        SCOPED_TRACE(name.toStdString() + " for " + c.Kind);
        TVardunWorld w(GetParam());
        if (c.Setup)
            WriteRaw(w, c.Setup);
        const TRun before = LoadAndPost(w, c.Kind, false);
        ASSERT_EQ(before.Error, "");
        ASSERT_TRUE(before.Unread.isEmpty()) << before.Unread.join('\n').toStdString();
        QSet<QString> failing;
        for (const QString& key : w.Rows(c.Failing))
            if (before.Keys.contains(key.trimmed()))
                failing << key.trimmed();
        ASSERT_FALSE(failing.isEmpty());
        ASSERT_LT(failing.size(), before.Keys.size());
        bool first = true;
        for (const TWrongValue& wrong : kWrongValues) {
            SCOPED_TRACE(wrong.Sql);
            if (c.Whole && QLatin1String(wrong.Sql) == QLatin1String("9e999"))
                continue;
            WriteRaw(w, QStringLiteral("update %1 set %2=%3 where %4").arg(c.Table, c.Column, wrong.Sql, c.Row));
            const TRun run = LoadAndPost(w, c.Kind, true);
            EXPECT_EQ(run.Error, "");
            if (!wrong.Named) {
                EXPECT_TRUE(run.Unread.isEmpty()) << run.Unread.join('\n').toStdString();
                QStringList offered = run.Keys, wanted(failing.begin(), failing.end());
                offered.sort();
                wanted.sort();
                EXPECT_EQ(offered, wanted);
                continue;
            }
            // Each failing record once, named with the value; none of them offered or written.
            ASSERT_EQ(run.Unread.size(), failing.size()) << run.Unread.join('\n').toStdString();
            for (const QString& unread : run.Unread)
                EXPECT_TRUE(unread.endsWith(" : " + name + wrong.Named)) << unread.toStdString();
            EXPECT_EQ(run.Logged.size(), failing.size());
            for (const QString& logged : run.Logged)
                EXPECT_EQ(logged, name + wrong.Named + " | 0");
            for (const QString& key : failing) {
                EXPECT_FALSE(run.Keys.contains(key)) << key.toStdString();
                EXPECT_FALSE(run.Writes.contains("New " + key)) << key.toStdString();
            }
            // The others are offered and posted (the first time; then they are posted already).
            if (first) {
                EXPECT_EQ(run.Keys, Subtract(before.Keys, failing));
                EXPECT_EQ(run.Writes.size(), run.Keys.size());
            } else {
                EXPECT_EQ(run.Keys, QStringList());
            }
            first = false;
        }
    }
}

// A writer that adds to or works from a number Vardun holds meets the same rule: a supplier payment
// added to an amount paid that is text fails with nothing written, and a tax rate of text or
// infinity is refused by name rather than read as 0.
TEST(VardunWrittenOverNumbers, AWriterMeetingANumberVardunDoesNotHoldFailsWithNothingWritten)
{
    TVardunWorld w;
    WriteRaw(w, "update suppinv set amtpaid='abc' where sinvno='B1001'");
    TPayment payment(nullptr, caTarget);
    payment.SetAction(caNew);
    payment.PaymentNumber = "P1";
    payment.Supplier.CardID = "S001";
    payment.Date = EncodeDate(2026, 12, 11);
    payment.Items.Add()->InvoiceID = "B1001";
    payment.Items[0]->Amount = 10;
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(&payment, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : suppinv.amtpaid holds \"abc\", which is not a number");
    EXPECT_EQ(w.Rows("select payref from suppinv where sinvno==\"B1001\""), QStringList{""});

    const struct {
        const char* sql;
        QString named;
    } rates[] = {{"'abc'", "code.codeval holds \"abc\", which is not a number"},
                 {"9e999", "code.codeval holds infinity, which is not a number"}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.sql);
        WriteRaw(w, QStringLiteral("update code set codeval=%1 where codeid='GST' and type='Tax Codes'").arg(r.sql));
        try {
            w.Plugin->GetTaxRate("GST");
            ADD_FAILURE() << "read as a rate";
        } catch (const EReadValue& e) {
            EXPECT_EQ(e.Message(), r.named);
        }
    }
}
