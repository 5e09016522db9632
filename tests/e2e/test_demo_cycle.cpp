// The main job end to end: the real program run with /PROCESS on the demo that scripts/demo-setup
// makes (the demo Vardun data folder, the demo MYOB company file and the demo settings), checked in
// all three stores: MYOB's sales, payments, purchases and journals, Vardun's posted stamps, the
// sync table and the session log. The same runs stopped with SIGKILL at chosen commits lose and
// duplicate nothing.
#include "TestSupport.h"
#include "VardunProvider.h"
#include "VardunServer.h"
#include "demo_folder.h"
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Amounts as whole cents, so that equality is to the cent.
qint64 Cents(const QString& amount)
{
    return qRound64(amount.toDouble() * 100);
}

// Every file under Folder by its path there, with a digest of its bytes.
QMap<QString, QByteArray> Contents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        contents.insert(QDir(folder).relativeFilePath(file.fileName()),
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return contents;
}

// Sets Key of an INI file to Value, the file otherwise as it was.
void SetIniValue(const QString& fileName, const QString& key, const QString& value)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QRegularExpression line("^" + QRegularExpression::escape(key) + "=[^\\r\\n]*",
                                  QRegularExpression::MultilineOption);
    ASSERT_TRUE(text.contains(line)) << key.toStdString();
    text.replace(line, key + "=" + value);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

class DemoCycle : public DemoRunTest {
protected:
    // Stopped with SIGKILL as the At-th commit into the file named File is about to happen.
    RunResult RunKilled(const QString& file, int at)
    {
        return Run({{"LD_PRELOAD", TW_KILLPOINT}, {"TW_KILL_AT", file + ":" + QString::number(at)}});
    }

    // Vardun's invoices waiting to be posted: number, customer, total with tax and tax, in cents.
    QStringList PendingInvoices() const
    {
        QStringList invoices;
        for (const QString& row :
             Vardun("select invnumber, customerid, total, taxamt from invoices where posted={} and held#.T. "
                    "order by invnumber")) {
            const QStringList c = row.split('|');
            invoices << QString("%1|%2|%3|%4")
                            .arg(c[0].toLongLong(), 8, 10, QChar('0'))
                            .arg(c[1])
                            .arg(Cents(c[2]) + Cents(c[3]))
                            .arg(Cents(c[3]));
        }
        return invoices;
    }

    // Vardun's receipt batches waiting to be posted: batch, the invoice it pays and the amount.
    QStringList PendingReceipts() const
    {
        QStringList receipts;
        for (const QString& row :
             Vardun("select payseq, invnumber, paidamt from cash where posted={} order by payseq")) {
            const QStringList c = row.split('|');
            receipts << QString("%1|%2|%3").arg(c[0]).arg(c[1].toLongLong(), 8, 10, QChar('0')).arg(Cents(c[2]));
        }
        return receipts;
    }

    // MYOB's sales made by the runs (the demo company's own are 1 to 5): number, card, total and
    // tax in cents.
    QStringList PostedSales() const
    {
        return Myob(
            "select s.InvoiceNumber, c.CardIdentification, cast(round((s.TotalLines + s.TotalTax) * 100) as integer), "
            "cast(round(s.TotalTax * 100) as integer) "
            "from Sales s join Customers c on c.CardRecordID = s.CardRecordID where s.SaleID > 5 "
            "order by s.InvoiceNumber");
    }

    // MYOB's payments made by the runs: number, the sale paid and the amount in cents.
    QStringList PostedPayments() const
    {
        return Myob(
            "select p.CustomerPaymentNumber, s.InvoiceNumber, cast(round(l.AmountApplied * 100) as integer) "
            "from CustomerPayments p join CustomerPaymentLines l on l.CustomerPaymentID = p.CustomerPaymentID "
            "join Sales s on s.SaleID = l.SaleID where p.CustomerPaymentID > 1 order by p.CustomerPaymentNumber");
    }

    // Vardun's supplier invoices waiting to be posted: number, supplier and the amount before tax
    // (its lines and its freight) in cents.
    QStringList PendingBills() const
    {
        QStringList bills;
        for (const QString& row : Vardun(
                 "select sinvno, supplier, sinvtotal, sinvfright from suppinv where sinvposted={} order by sinvno")) {
            const QStringList c = row.split('|');
            bills << QString("%1|%2|%3").arg(c[0], c[1]).arg(Cents(c[2]) + Cents(c[3]));
        }
        return bills;
    }

    // MYOB's purchases made by the runs (the demo company's own are 1 and 2): supplier invoice
    // number, card and the amount before tax in cents.
    QStringList PostedPurchases() const
    {
        return Myob("select p.SupplierInvoiceNumber, c.CardIdentification, cast(round(p.TotalLines * 100) as integer) "
                    "from Purchases p join Suppliers c on c.CardRecordID = p.CardRecordID where p.PurchaseID > 2 "
                    "order by p.SupplierInvoiceNumber");
    }

    // The journal each unposted part line of Vardun should give: the job's journal number, the
    // line's quantity and text, and its cost (quantity x unit cost) in cents; sorted.
    QStringList PendingPartLines() const
    {
        QStringList lines;
        for (const QString& row : Vardun("select servcardid, qty, descrip, cost from sevdetl where posted={} and "
                                         "quote#.T.")) {
            const QStringList c = row.split('|');
            lines << QString("C%1|%2 x %3|%4")
                         .arg(c[0].toLongLong(), 7, 10, QChar('0'))
                         .arg(c[1].toDouble(), 0, 'f', 2)
                         .arg(c[2])
                         .arg(qRound64(c[1].toDouble() * c[3].toDouble() * 100));
        }
        lines.sort();
        return lines;
    }

    // MYOB's journals: number, memo and the amount credited to inventory (1-1300) in cents, with
    // the same amount debited to cost of sales (5-1000); sorted.
    QStringList PostedJournals() const
    {
        QStringList journals;
        for (const QString& row : Myob("select j.JournalNumber, j.Memo, cast(round(i.CreditAmount * 100) as integer), "
                                       "cast(round(c.DebitAmount * 100) as integer), i.DebitAmount, c.CreditAmount, "
                                       "(select count(*) from JournalLines l where l.JournalID = j.JournalID) "
                                       "from GeneralJournals j "
                                       "join JournalLines i on i.JournalID = j.JournalID and i.AccountID = "
                                       "(select AccountID from Accounts where AccountNumber = '1-1300') "
                                       "join JournalLines c on c.JournalID = j.JournalID and c.AccountID = "
                                       "(select AccountID from Accounts where AccountNumber = '5-1000')")) {
            const QStringList c = row.split('|');
            EXPECT_EQ(c.mid(3), (QStringList{c[2], "0", "0", "2"})) << row.toStdString();
            journals << c.mid(0, 3).join('|');
        }
        journals.sort();
        return journals;
    }
};

TEST_F(DemoCycle, OneRunPostsEachPendingInvoiceAndReceiptOnceToTheCentAndASecondRunNothing)
{
    const QStringList invoices = PendingInvoices();
    const QStringList receipts = PendingReceipts();
    const QStringList bills = PendingBills();
    const QStringList partLines = PendingPartLines();
    ASSERT_EQ(invoices.size(), 31);
    ASSERT_EQ(receipts.size(), 4);
    ASSERT_EQ(bills, (QStringList{"B1001|S001|11500", "B1004|S002|10000"})); // B1001 with freight of 15.00
    ASSERT_EQ(partLines.size(), 40); // one per invoice

    const RunResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.stdErr.toStdString() << LastLog().join('\n').toStdString();
    EXPECT_EQ(first.stdErr, "");
    // The demo names every conduit the program lists (one it left out would run as well), and
    // only the six of a service business's books ran.
    QFile settings(m_app + "demo/tarnwell.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString selection = QString::fromUtf8(settings.readAll());
    static const QRegularExpression outcome("^(\\w[\\w ]*) : \\d+ posted, \\d+ failed, \\d+ skipped$");
    QStringList ran;
    for (const QString& line : LastLog()) {
        if (line.startsWith("Adding Conduit ")) {
            EXPECT_TRUE(selection.contains("\r\n" + line.section(" : ", 1) + "=")) << line.toStdString();
        } else if (const auto m = outcome.match(line); m.hasMatch() && m.captured(1) != "Processing cycle ended") {
            ran << m.captured(1);
        }
    }
    EXPECT_EQ(ran,
              (QStringList{"Customers", "Suppliers", "Invoice", "Receipt", "Supplier Invoices", "Cost of Goods Sold"}));
    // With Debug on, as the demo runs, the log names each document sent and holds its statements.
    for (const char* sent : {"^Importing Invoice \\[Invoice \\d+ to ", "^Importing Cost of Goods Sold \\[",
                             "^insert into import_service_sales \\(", "^insert into import_transaction_journals \\("})
        EXPECT_FALSE(LastLog().filter(QRegularExpression(sent)).isEmpty()) << sent;
    // One sale per pending invoice, for its customer's card, with Vardun's total to the cent.
    EXPECT_EQ(PostedSales(), invoices);
    // One payment per receipt batch, of the batch's amount, against the sale of the invoice it pays,
    // which then has nothing outstanding.
    EXPECT_EQ(PostedPayments(), receipts);
    for (const QString& receipt : receipts)
        EXPECT_EQ(Myob("select cast(round(OutstandingBalance * 100) as integer) from Sales where InvoiceNumber='"
                       + receipt.section('|', 1, 1) + "'"),
                  QStringList{"0"})
            << receipt.toStdString();
    // The cards were written over MYOB's cards of the same ID, none added.
    EXPECT_EQ(Myob("select CardIdentification, Name from Customers order by CardIdentification"),
              (QStringList{"*None|Walk-in Customer", "C001|Acme Plumbing Pty Ltd", "C002|Smith, Jo",
                           "C003|O'Brien's Hardware"}));
    EXPECT_EQ(Myob("select count(*) from Suppliers"), QStringList{"2"});
    // One purchase per pending supplier invoice, for its supplier's card, with Vardun's amount
    // before tax to the cent: B1001's order lines and its freight, B1004's total as its one line,
    // each with 10 % GST.
    EXPECT_EQ(PostedPurchases(), bills);
    EXPECT_EQ(
        Myob("select p.SupplierInvoiceNumber, p.PurchaseNumber, l.Description, "
             "cast(round(l.TaxExclusiveAmount * 100) as integer), cast(round(l.TaxInclusiveAmount * 100) as integer) "
             "from Purchases p join ServicePurchaseLines l on l.PurchaseID = p.PurchaseID where p.PurchaseID > 2 "
             "order by p.SupplierInvoiceNumber, l.LineNumber"),
        (QStringList{"B1001|1001|10.00 x Pipe fitting|6000|6600", "B1001|1001|2.00 x Mixer valve|4000|4400",
                     "B1001|1001|1.00 x Freight|1500|1650", "B1004|1004|1.00 x Supplier Invoice Total|10000|11000"}));
    EXPECT_EQ(Myob("select SupplierInvoiceNumber, cast(round(TotalTax * 100) as integer) from Purchases "
                   "where PurchaseID > 2 order by SupplierInvoiceNumber"),
              (QStringList{"B1001|1150", "B1004|1000"}));
    // One journal per unposted part line, moving its cost from inventory to cost of sales.
    EXPECT_EQ(PostedJournals(), partLines);

    // Vardun: every pending invoice and batch is stamped posted; the held ones still wait.
    EXPECT_EQ(Vardun("select invnumber from invoices where posted={} and held#.T."), QStringList());
    EXPECT_EQ(Vardun("select payseq from cash where posted={}"), QStringList());
    EXPECT_EQ(Vardun("select invnumber from invoices where held=.T. and not (posted={})"), QStringList());
    EXPECT_EQ(Vardun("select sinvno from suppinv where sinvposted={}"), QStringList());
    EXPECT_EQ(Vardun("select seq from sevdetl where posted={} and quote#.T."), QStringList());
    EXPECT_EQ(Myob("select count(*) from Sales where SaleID > 5"), QStringList{QString::number(invoices.size())});

    // The sync table and the session log agree: one session, each posted record logged once as
    // posted and linked once, with the key MYOB gave it and the amount it holds.
    EXPECT_EQ(Store("select count(*) from ActSess"), QStringList{"1"});
    EXPECT_EQ(Store("select count(*) from ActLog where Success<>1"), QStringList{"0"});
    EXPECT_EQ(Store("select Conduit, count(*) from ActLog group by Conduit order by Conduit"),
              (QStringList{"Cost of Goods Sold|40", "Customers|3", "Invoice|31", "Receipt|4", "Supplier Invoices|2",
                           "Suppliers|2"}));
    QStringList logged, linked;
    for (const QString& row : Store("select Name, Value from ActLog where Conduit='Invoice'")) {
        const QString number = row.section(' ', 1, 1);
        logged << QString("%1|%2").arg(number.toLongLong(), 8, 10, QChar('0')).arg(Cents(row.section('|', 1)));
    }
    for (const QString& row : Store("select Key, Value, ForeignKey from Tarnwell where Package='MYOB' and "
                                    "Category='TInvoice'")) {
        const QStringList c = row.split('|');
        EXPECT_EQ(c[0].toLongLong(), c[2].toLongLong()) << row.toStdString();
        linked << QString("%1|%2").arg(c[0]).arg(Cents(c[1]));
    }
    logged.sort();
    linked.sort();
    QStringList sold;
    for (const QString& sale : PostedSales())
        sold << sale.section('|', 0, 0) + '|' + sale.section('|', 2, 2);
    EXPECT_EQ(logged, sold);
    EXPECT_EQ(linked, sold);
    QStringList paid;
    for (const QString& receipt : receipts)
        paid << receipt.section('|', 0, 0) + '|' + receipt.section('|', 2, 2);
    QStringList receiptLinks;
    for (const QString& row : Store("select Key, Value from Tarnwell where Package='MYOB' and Category='TReceipt' "
                                    "order by Key"))
        receiptLinks << row.section('|', 0, 0) + '|' + QString::number(Cents(row.section('|', 1)));
    EXPECT_EQ(receiptLinks, paid);
    EXPECT_EQ(Store("select Category, count(*) from Tarnwell where Package='MYOB' group by Category order by 1"),
              (QStringList{"TCustomer|3", "TInvoice|31", "TReceipt|4", "TSupplier|2"}));
    // Supplier invoices and part lines keep no link: Vardun's stamps keep them from coming again.
    // The log names each bill once and each journal with its job, text, part line and cost.
    EXPECT_EQ(
        Store("select Name from ActLog where Conduit='Supplier Invoices' order by Name"),
        (QStringList{"Invoice B1001 from Pipe Supplies Ltd (PO 1001)", "Invoice B1004 from Valve World (PO 1004)"}));
    QStringList costs;
    QSet<QString> costLines;
    static const QRegularExpression costName("^(\\d+) : (.*) \\(Seq #(\\d+)\\)\\|(.*)$");
    for (const QString& row : Store("select Name, Value from ActLog where Conduit='Cost of Goods Sold'")) {
        const QRegularExpressionMatch m = costName.match(row);
        ASSERT_TRUE(m.hasMatch()) << row.toStdString();
        costLines << m.captured(3);
        costs << QString("C%1|%2|%3")
                     .arg(m.captured(1).toLongLong(), 7, 10, QChar('0'))
                     .arg(m.captured(2))
                     .arg(Cents(m.captured(4)));
    }
    costs.sort();
    EXPECT_EQ(costs, partLines);
    EXPECT_EQ(costLines.size(), partLines.size());

    // A second run finds nothing new: no post, no session, MYOB as it was.
    const QStringList sales = PostedSales(), payments = PostedPayments();
    const QStringList purchases = PostedPurchases(), journals = PostedJournals();
    const RunResult second = Run();
    ASSERT_EQ(second.exitCode, 0) << second.stdErr.toStdString();
    EXPECT_EQ(LastPosted(), 0);
    EXPECT_EQ(Store("select count(*) from ActSess"), QStringList{"1"});
    EXPECT_EQ(PostedSales(), sales);
    EXPECT_EQ(PostedPayments(), payments);
    EXPECT_EQ(PostedPurchases(), purchases);
    EXPECT_EQ(PostedJournals(), journals);
}

// A customer whose name holds quotes, brackets and non-Latin text, with an invoice of three lines
// of 1.5 x 6.67 = 10.005 each and a receipt paying it: everything arrives as Vardun holds it, and
// MYOB keeps Vardun's total to the cent.
TEST_F(DemoCycle, NamesWithQuotesBracketsAndNonLatinTextAndAmountsNeedingRoundingArriveUnchanged)
{
    const QString name = QString::fromUtf8("Café \"Zürich\" (Nord) [Ōtaki] O'Hara – 東京");
    const QString comment = QString::fromUtf8("Job \"A/B\" (stage 1) [urgent] – Ærø 東京; 50% done");
    const QString part = QString::fromUtf8("Tap washer \"long\" (½\") [Ø10] – 東京");
    const QDate day = QDate::currentDate().addDays(-3);
    {
        QFile passwordFile(m_data + "vardun.password");
        ASSERT_TRUE(passwordFile.open(QIODevice::ReadOnly));
        const QString password = QString::fromUtf8(passwordFile.readLine()).trimmed();
        vardun::TVardunServer server;
        ASSERT_TRUE(server.vardun_init_ss("ADMIN", password.toUpper(), m_data + "vardun/"))
            << server.Lasterror().toStdString();
        // Values go in as they are, not as statement text: no delimiter could carry these.
        auto add = [&](const QString& table, const QList<QPair<QString, QVariant>>& values) {
            ASSERT_TRUE(server.Vardun_Net_Use(table)) << table.toStdString();
            server.Vardun_Append(table);
            for (const auto& [column, value] : values)
                server.Vardun_Replace(table, column, value);
            ASSERT_TRUE(server.Vardun_TableUpdate(table)) << table.toStdString();
            server.Vardun_Close(table);
        };
        add("customer",
            {{"customerid", "C004"},
             {"type", 1},
             {"orgname", name},
             {"taxcode", "GST"},
             {"defterms", "NET30"},
             {"custtype", "TRADE"},
             {"status", 1},
             {"address", "1 Straße \"Nord\""},
             {"city", "Zürich"},
             {"state", "NSW"},
             {"postalcode", "2000"},
             {"country", "Australia"},
             {"billcust", "C004"}});
        add("servcard",
            {{"servcardid", 901},
             {"seq", 901},
             {"date", QDateTime(day, QTime(8, 30))},
             {"type", "S"},
             {"jobname", comment},
             {"customerid", "C004"},
             {"billcust", "C004"},
             {"siteid", "C004"},
             {"statuscode", "OPEN"},
             {"jobtype", "SERV"},
             {"dept", "CC1"},
             {"taxcode", "GST"},
             {"taxrate", 10},
             {"employeeid", "E001"},
             {"defloc", "MAIN"}});
        // Vardun keeps each line's money in cents: 10.005 is held as 10.01 with 1.00 tax; the
        // invoice's own total is the unrounded 30.015 with its tax, 30.02 + 3.00.
        for (int i = 0; i < 3; ++i)
            add("sevdetl",
                {{"servcardid", 901},
                 {"date", day},
                 {"employeeid", "E001"},
                 {"siteid", "C004"},
                 {"location", "MAIN"},
                 {"productid", "P300"},
                 {"descrip", part},
                 {"qty", 1.5},
                 {"cost", 3},
                 {"price", 6.67},
                 {"origprice", 6.67},
                 {"total", 10.005},
                 {"taxamt", 1.0005},
                 {"taxcode", "GST"},
                 {"taxrate", 10},
                 {"accno", "4-1000"},
                 {"invnumber", 9001}});
        add("invoices",
            {{"invnumber", 9001},
             {"customerid", "C004"},
             {"servcardid", 901},
             {"invdate", day},
             {"invdued", day.addDays(30)},
             {"total", 30.015},
             {"taxamt", 3.0015},
             {"taxcode", "GST"},
             {"taxrate", 10},
             {"comment", comment},
             {"dept", "CC1"}});
        add("payment",
            {{"payseq", "9"},
             {"ap_bankacc", "1-1100"},
             {"accname", name.left(40)},
             {"amount", 33.02},
             {"tendered", 33.02},
             {"appliedamt", 33.02},
             {"customerid", "C004"},
             {"txndate", day},
             {"paytype", "CHEQUE"},
             {"refno", "CHQ9001"}});
        add("cash",
            {{"payseq", "9"},
             {"invnumber", 9001},
             {"customerid", "C004"},
             {"servcardid", 901},
             {"datepaid", day},
             {"paidamt", 33.02},
             {"chqamt", 33.02},
             {"paytype", "CHEQUE"},
             {"details", comment},
             {"refno", "CHQ9001"}});
    }
    ASSERT_EQ(Vardun("select total, taxamt from invoices where invnumber=9001"), QStringList{"30.02|3"});
    ASSERT_EQ(Vardun("select total, taxamt from sevdetl where invnumber=9001"),
              (QStringList{"10.01|1", "10.01|1", "10.01|1"}));

    const RunResult run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString() << LastLog().join('\n').toStdString();

    EXPECT_EQ(Myob("select Name, LastName, FirstName, IsIndividual from Customers where CardIdentification='C004'"),
              QStringList{name + "|" + name + "||N"});
    // The sale: Vardun's 33.02 (three lines of 11.01 and a rounding line of -0.01), the comment as
    // its description row, the lines' text as Vardun holds it.
    EXPECT_EQ(Myob("select c.CardIdentification, s.Memo, cast(round((s.TotalLines + s.TotalTax) * 100) as integer), "
                   "cast(round(s.TotalTax * 100) as integer), cast(round(s.OutstandingBalance * 100) as integer) "
                   "from Sales s join Customers c on c.CardRecordID = s.CardRecordID where s.InvoiceNumber='00009001'"),
              QStringList{"C004|" + name + " - 00009001|3302|300|0"});
    EXPECT_EQ(Myob("select l.LineTypeID, l.Description, cast(round(l.TaxExclusiveAmount * 100) as integer), "
                   "cast(round(l.TaxInclusiveAmount * 100) as integer) from ServiceSaleLines l join Sales s "
                   "on s.SaleID = l.SaleID where s.InvoiceNumber='00009001' order by l.LineNumber"),
              (QStringList{"H|" + comment + "||", "D|1.50 x " + part + "|1001|1101", "D|1.50 x " + part + "|1001|1101",
                           "D|1.50 x " + part + "|1001|1101", "D|1.00 x Rounding Adjustment|-1|-1"}));
    EXPECT_EQ(
        Myob("select p.CustomerPaymentNumber, cast(round(p.TotalCustomerPayment * 100) as integer), p.PaymentNotes "
             "from CustomerPayments p join Customers c on c.CardRecordID = p.CardRecordID "
             "where c.CardIdentification='C004'"),
        QStringList{"9|3302|" + comment});
    // The session log names them as Vardun does.
    EXPECT_EQ(Store("select Name, Message from ActLog where Conduit='Customers' and Name like 'Caf%'"),
              QStringList{name + "|Posted OK"});
    EXPECT_EQ(Store("select Name, cast(round(Value * 100) as integer) from ActLog where Conduit='Invoice' and "
                    "Name like 'Invoice 9001 %'"),
              QStringList{"Invoice 9001 to " + name + "|3302"});
    // Each of the three part lines is its own journal of 1.5 x 3.00, its text as Vardun holds it.
    const QString journal = "C0000901|1.50 x " + part + "|450";
    EXPECT_EQ(PostedJournals().filter("C0000901|"), (QStringList{journal, journal, journal}));
    EXPECT_EQ(Vardun("select invnumber from invoices where posted={} and held#.T."), QStringList());
}

// Plugins' settings that point at no data: the run names what is there, on standard error and in the
// log, and writes nothing into either system.
TEST_F(DemoCycle, SettingsThatPointAtNoDataNameWhatIsThere)
{
    const QString data = m_data;
    struct Case {
        const char* name;
        const char* file;
        const char* key;
        QString value;
        QString reason; // after "tarnwell: "
        QString logLine;
    };
    const QString junk = data + "vardun.password";
    const Case cases[] = {
        {"a Vardun folder that does not exist", "Vardun.ini", "Path", data + "nosuch/",
         "Vardun is not connected (-1 : The Vardun data folder [" + data + "nosuch/] does not exist)",
         "- The Vardun data folder [" + data + "nosuch/] does not exist"},
        {"a folder without Vardun data", "Vardun.ini", "Path", data,
         "Vardun is not connected (-1 : Vardun data not found in [" + data + "]: it holds no vardun.db)",
         "- Vardun data not found in [" + data + "]: it holds no vardun.db"},
        {"a file for the Vardun folder", "Vardun.ini", "Path", data + "company.myo",
         "Vardun is not connected (-1 : The Vardun data folder [" + data + "company.myo] is a file, not a folder)",
         "- The Vardun data folder [" + data + "company.myo] is a file, not a folder"},
        {"a file that is not a company file", "MYOB.ini", "DataFile", junk,
         "MYOB is not connected (20004 : Not a company file this edition can read, or a damaged one: " + junk
             + " (file is not a database))",
         "Error : Not a company file this edition can read, or a damaged one: " + junk + " (file is not a database)"},
    };
    const QByteArray company = Contents(data).value("company.myo");
    const QByteArray vardun = Contents(data).value("vardun/vardun.db");
    ASSERT_FALSE(company.isEmpty());
    ASSERT_FALSE(vardun.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString settings = m_app + c.file;
        QFile::remove(settings + ".kept");
        ASSERT_TRUE(QFile::copy(settings, settings + ".kept"));
        SetIniValue(settings, c.key, c.value);
        const RunResult run = Run();
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.stdErr, "tarnwell: " + c.reason + "; no cycle was run (exit code 2)\n");
        EXPECT_TRUE(LastLog().contains(c.logLine)) << LastLog().join('\n').toStdString();
        EXPECT_EQ(Contents(data).value("company.myo"), company);
        EXPECT_EQ(Contents(data).value("vardun/vardun.db"), vardun);
        ASSERT_TRUE(QFile::remove(settings));
        ASSERT_TRUE(QFile::rename(settings + ".kept", settings));
    }
    // Set right again, the same run posts.
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_GT(LastPosted(), 0);
}

// The demo profile's settings made unreadable: the real program runs nothing, and neither Vardun nor
// MYOB changes.
TEST_F(DemoCycle, UnreadableProgramSettingsRunNothing)
{
    const QString settings = m_app + "demo/tarnwell.ini";
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    const QString text = QString::fromUtf8(good);
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray random(4000, '\0');
    QRandomGenerator generator(98);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool folder;
        const char* why;
    };
    const Case cases[] = {
        {"empty", "", false, "is empty"},
        {"a folder", "", true, "is a folder, not a file"},
        {"4,000 random bytes", random, false, "is not a text file"},
        {"UTF-16 without a byte-order mark", utf16, false, "is not a text file"},
    };
    const QByteArray company = Contents(m_data).value("company.myo");
    const QByteArray vardun = Contents(m_data).value("vardun/vardun.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settings);
        QDir(settings).removeRecursively();
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(settings));
        } else {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
            file.close();
        }
        const RunResult run = Run();
        EXPECT_EQ(run.exitCode, 7);
        EXPECT_TRUE(
            run.stdErr.startsWith("tarnwell: The profile demo has no settings it can use: " + settings + " " + c.why))
            << run.stdErr.toStdString();
        EXPECT_EQ(Contents(m_data).value("company.myo"), company);
        EXPECT_EQ(Contents(m_data).value("vardun/vardun.db"), vardun);
        EXPECT_FALSE(QFile::exists(m_app + "demo/Tarnwell.db"));
    }
    QDir(settings).removeRecursively();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
    file.close();
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(LastPosted(), 82);
}

// scripts/run-demo on a build whose own program folder the user has set up against their own books
// (with a profile of their own named "demo" there too): the demo runs in its own folder only.
// The setup script says how it is used when asked, and points there when given what it does not know.
TEST(DemoSetup, HelpPrintsTheUsageAndAnUnknownOptionPointsToIt)
{
    struct Case {
        QStringList args;
        int exitCode;
        bool usage; // the usage on standard output
        QString stdErr;
    };
    const Case cases[] = {
        {{"--help"}, 0, true, ""},
        {{"-h"}, 0, true, ""},
        {{"--size", "small", "--help"}, 0, true, ""},
        {{"--verbose"}, 2, false, "demo-setup: unknown option --verbose (demo-setup --help lists the options)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess setup;
        setup.start("bash", QStringList{TW_DEMO_SETUP} + c.args);
        ASSERT_TRUE(setup.waitForFinished(60000));
        EXPECT_EQ(setup.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(setup.readAllStandardOutput());
        EXPECT_EQ(QString::fromUtf8(setup.readAllStandardError()), c.stdErr);
        if (c.usage) {
            EXPECT_TRUE(out.startsWith("Usage: scripts/demo-setup ")) << out.toStdString();
            for (const char* option : {"--build", "--program-dir", "--data-dir", "--size", "--fresh", "--help"})
                EXPECT_TRUE(out.contains(QLatin1String("\n  ") + QLatin1String(option))) << option;
        } else {
            EXPECT_EQ(out, QString());
        }
    }
}

// run-demo takes only its own options: the cycle it runs is always the demo's own profile, so any
// other argument is refused, named, before anything is built, made or run.
TEST(RunDemo, TakesOnlyItsOwnOptionsAndSaysWhichWhenAsked)
{
    struct Case {
        QStringList args;
        int exitCode;
        QString stdErr; // empty: the usage on standard output
    };
    const QString refused = QStringLiteral(
        "run-demo: %1: it takes only --fresh and --help, and the cycle always runs the demo's own profile (bash "
        "scripts/run-demo --help); nothing was run.\n");
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--fresh", "--help"}, 0, ""},
        {{"/PROFILE=other"}, 7, refused.arg("unknown argument \"/PROFILE=other\"")},
        {{"--bogus"}, 7, refused.arg("unknown argument \"--bogus\"")},
        {{"--fresh", "/PROCESS", "-PROFILE=demo"}, 7, refused.arg("unknown arguments \"/PROCESS\", \"-PROFILE=demo\"")},
    };
    const QString runDemo = QFileInfo(TW_DEMO_SETUP).absolutePath() + "/run-demo";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A build folder with nothing in it: anything run would fail there or make the demo in it.
        QTemporaryDir build;
        ASSERT_TRUE(build.isValid());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARNWELL_DEMO_BUILD", build.path());
        process.setProcessEnvironment(env);
        process.start("bash", QStringList{runDemo} + c.args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), c.stdErr);
        if (c.stdErr.isEmpty()) {
            EXPECT_TRUE(out.startsWith("Usage: bash scripts/run-demo [--fresh] [--help]\n")) << out.toStdString();
            for (const char* option : {"--fresh", "--help"})
                EXPECT_TRUE(out.contains(QLatin1String("\n  ") + QLatin1String(option))) << option;
        } else {
            EXPECT_EQ(out, QString());
        }
        EXPECT_TRUE(QDir(build.path()).isEmpty());
    }
}

TEST(RunDemo, PostsIntoTheDemosOwnFilesAndLeavesTheUsersSettingsAndBooksAsTheyWere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.filePath("build");
    const QString books = dir.filePath("books");
    // A build folder with the built program and the demo tools, as run-demo leaves it after building.
    for (const char* tool : {"peers/vardun/demo/tarnwell-demo-vardun", "peers/myob/demo/tarnwell-demo-myob",
                             "plugins/myob/programfile/tarnwell-myob-program"}) {
        const QString made = build + "/" + tool;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(made).path()));
        ASSERT_TRUE(QFile::link(QString(TW_BUILD_DIR) + "/" + tool, made));
    }
    // The user's program folder, set up against their own books.
    QProcess setup;
    setup.start("bash",
                {TW_DEMO_SETUP, "--build", TW_BUILD_DIR, "--program-dir", build + "/shell", "--data-dir", books});
    ASSERT_TRUE(setup.waitForFinished(120000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    const QMap<QString, QByteArray> users = Contents(build + "/shell");
    const QMap<QString, QByteArray> usersBooks = Contents(books);
    ASSERT_TRUE(users.contains("MYOB.ini") && users.contains("Vardun.ini") && users.contains("demo/tarnwell.ini"));

    const QString runDemo = QFileInfo(TW_DEMO_SETUP).absolutePath() + "/run-demo";
    const auto runDemoWith = [&](const QStringList& args, QString& out, QString& err) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARNWELL_DEMO_BUILD", build);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start("bash", QStringList{runDemo} + args);
        EXPECT_TRUE(process.waitForFinished(120000));
        out = QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    };
    const QString demo = build + "/demo/";
    const QString ranOn = "from Vardun (" + demo + "vardun/) to MYOB (" + demo + "company.myo):";
    QString out, err;

    ASSERT_EQ(runDemoWith({}, out, err), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(ranOn)) << out.toStdString();
    EXPECT_TRUE(out.contains("  in all: 82 posted, 0 failed, 0 skipped\n")) << out.toStdString();
    EXPECT_EQ(err, "");
    EXPECT_EQ(SqliteRows(demo + "company.myo", "select count(*) from Sales where SaleID > 5"), QStringList{"31"});
    EXPECT_EQ(Contents(build + "/shell"), users);
    EXPECT_EQ(Contents(books), usersBooks);
    EXPECT_TRUE(QFileInfo(demo + "tarnwell").isExecutable());

    ASSERT_EQ(runDemoWith({}, out, err), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(ranOn)) << out.toStdString();
    EXPECT_TRUE(out.contains("  in all: 0 posted, 0 failed, 0 skipped\n")) << out.toStdString();

    // The demo's window pointed its settings at the user's books: nothing is run.
    SetIniValue(demo + "MYOB.ini", "DataFile", books + "/company.myo");
    EXPECT_EQ(runDemoWith({}, out, err), 1);
    EXPECT_TRUE(err.contains(demo + "MYOB.ini names the company file \"" + books + "/company.myo\", not the demo's "
                             + demo + "company.myo"))
        << err.toStdString();
    EXPECT_FALSE(out.contains("one cycle")) << out.toStdString();
    EXPECT_EQ(Contents(build + "/shell"), users);
    EXPECT_EQ(Contents(books), usersBooks);

    // Made anew, the demo's settings name its data again and everything is posted once more.
    ASSERT_EQ(runDemoWith({"--fresh"}, out, err), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("  in all: 82 posted, 0 failed, 0 skipped\n")) << out.toStdString();
    EXPECT_EQ(Contents(build + "/shell"), users);
    EXPECT_EQ(Contents(books), usersBooks);
}

// Runs stopped with SIGKILL as a chosen commit is about to happen, then run again until a run posts
// nothing: every pending invoice, receipt, supplier invoice and part line is in MYOB exactly once
// with Vardun's amount, no Vardun row is stamped posted without its MYOB record, and a record MYOB
// kept while its link was lost is found by the next run and its post completed, never written again
// and never left for the user. The points are found from the
// commits of a whole run: a card's write, an invoice's sale before and after MYOB commits it, the
// link after Vardun's stamp, a receipt's payment and its stamp, a supplier invoice's purchase and
// its stamp, a part line's journal and its stamp.
class DemoKill : public DemoCycle {
protected:
    enum class Point {
        CardWrite,
        SaleWrite,
        SaleStamp,
        SaleLink,
        PaymentWrite,
        PaymentStamp,
        BillWrite,
        BillStamp,
        JournalWrite,
        JournalStamp
    };

    // The commits of an undisturbed run, each as its file's name, in order; the demo is then made
    // anew for the runs under test.
    QStringList Commits()
    {
        QTemporaryDir traceDir;
        const QString trace = traceDir.filePath("trace");
        const RunResult run = Run({{"LD_PRELOAD", TW_KILLPOINT}, {"TW_KILL_TRACE", trace}});
        EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
        QFile file(trace);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList commits = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        MakeDemoAgain();
        return commits;
    }

    void MakeDemoAgain() { MakeDemoFolder(m_app, m_data, true); }

    // The kill point of Point: the file and its commit number (from 1). Sales, payments, purchases
    // and journals are posted in that order, as many as Vardun has pending.
    QPair<QString, int> Find(const QStringList& commits, Point point) const
    {
        const QString myob = "company.myo", vardun = "vardun.db", store = "Tarnwell.db";
        auto nth = [&](int index) { return int(commits.mid(0, index + 1).count(commits[index])); };
        // Pairs whose post Vardun stamps: a MYOB commit followed by a Vardun one.
        QList<int> stamped;
        for (int i = 0; i + 1 < commits.size(); ++i)
            if (commits[i] == myob && commits[i + 1] == vardun)
                stamped << i;
        const qsizetype sales = PendingInvoices().size(), payments = PendingReceipts().size();
        const qsizetype purchases = PendingBills().size(), journals = PendingPartLines().size();
        const int firstCard = int(commits.indexOf(myob));
        if (stamped.size() != sales + payments + purchases + journals || sales < 2 || payments < 1 || purchases < 1
            || journals < 2 || firstCard < 0)
            return {};
        const int lastPayment = stamped[sales + payments - 1];
        const int firstPurchase = stamped[sales + payments];
        // The second journal: its job's first was written just before it, with the same text.
        const int secondJournal = stamped[sales + payments + purchases + 1];
        switch (point) {
        case Point::CardWrite: return {myob, nth(firstCard) + 1};
        case Point::SaleWrite: return {myob, nth(stamped.first())};
        case Point::SaleStamp: return {vardun, nth(stamped.first() + 1)};
        case Point::SaleLink: return {store, nth(int(commits.indexOf(store, stamped[1] + 2)))};
        case Point::PaymentWrite: return {myob, nth(lastPayment)};
        case Point::PaymentStamp: return {vardun, nth(lastPayment + 1)};
        case Point::BillWrite: return {myob, nth(firstPurchase)};
        case Point::BillStamp: return {vardun, nth(firstPurchase + 1)};
        case Point::JournalWrite: return {myob, nth(secondJournal)};
        case Point::JournalStamp: return {vardun, nth(secondJournal + 1)};
        }
        return {};
    }

    // Every sale, payment and purchase number once, no more journals of a kind than part lines,
    // and every Vardun row stamped posted has its MYOB record.
    void ExpectNothingTwiceAndNoStampWithoutItsRecord(const QStringList& invoices, const QStringList& receipts,
                                                      const QStringList& bills, const QStringList& partLines)
    {
        QStringList numbers;
        for (const QString& sale : PostedSales())
            numbers << sale.section('|', 0, 0);
        EXPECT_EQ(numbers.size(), QSet<QString>(numbers.begin(), numbers.end()).size())
            << numbers.join(' ').toStdString();
        QStringList paid;
        for (const QString& payment : PostedPayments())
            paid << payment.section('|', 0, 0);
        EXPECT_EQ(paid.size(), QSet<QString>(paid.begin(), paid.end()).size()) << paid.join(' ').toStdString();
        for (const QString& invoice : invoices) {
            const QString number = QString::number(invoice.section('|', 0, 0).toLongLong());
            if (Vardun("select invnumber from invoices where invnumber=" + number + " and not (posted={})").isEmpty())
                continue;
            EXPECT_TRUE(numbers.contains(invoice.section('|', 0, 0)))
                << "stamped without its sale: " << number.toStdString();
        }
        for (const QString& receipt : receipts) {
            const QString batch = receipt.section('|', 0, 0);
            if (Vardun("select payseq from cash where payseq=\"" + batch + "\" and not (posted={})").isEmpty())
                continue;
            EXPECT_TRUE(paid.contains(batch)) << "stamped without its payment: " << batch.toStdString();
        }
        QStringList purchased;
        for (const QString& purchase : PostedPurchases())
            purchased << purchase.section('|', 0, 0);
        EXPECT_EQ(purchased.size(), QSet<QString>(purchased.begin(), purchased.end()).size())
            << purchased.join(' ').toStdString();
        for (const QString& bill : bills) {
            const QString number = bill.section('|', 0, 0);
            if (Vardun("select sinvno from suppinv where sinvno==\"" + number + "\" and not (sinvposted={})").isEmpty())
                continue;
            EXPECT_TRUE(purchased.contains(number)) << "stamped without its purchase: " << number.toStdString();
        }
        // Part lines of one job and text are alike: count them by kind. A kind has no more journals
        // than part lines, and no fewer journals than stamped part lines.
        const QStringList journals = PostedJournals(), waiting = PendingPartLines();
        for (const QString& kind : QSet<QString>(partLines.begin(), partLines.end())) {
            const qsizetype written = journals.count(kind), stamped = partLines.count(kind) - waiting.count(kind);
            EXPECT_LE(written, partLines.count(kind)) << "journals written twice: " << kind.toStdString();
            EXPECT_GE(written, stamped) << "stamped without its journal: " << kind.toStdString();
        }
        EXPECT_EQ(QSet<QString>(journals.begin(), journals.end()) - QSet<QString>(partLines.begin(), partLines.end()),
                  QSet<QString>());
    }
};

// A program folder without its definition file: the first connection makes it. Stopped at each
// write of it, the file is left whole or not at all, and the next run posts everything.
TEST_F(DemoKill, KilledWhileTheFirstConnectionWritesTheDefinitionFileTheNextRunPostsEverything)
{
    QFile shipped(QString(TW_MYOB_FILES) + "/MYOB.ddl");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    const QStringList invoices = PendingInvoices(), receipts = PendingReceipts();
    int points = 0;
    RunResult run;
    for (int at = 1;; ++at) {
        SCOPED_TRACE(at);
        ASSERT_LT(at, 20) << "the definition file is written in more pieces than expected";
        QFile::remove(m_app + "MYOB.ddl");
        run = Run({{"LD_PRELOAD", TW_KILLPOINT}, {"TW_KILL_WRITE", m_app + "MYOB.ddl:" + QString::number(at)}});
        if (!run.killed)
            break; // past its last write: this run made the file and went on
        ++points;
        QFile left(m_app + "MYOB.ddl");
        if (left.open(QIODevice::ReadOnly)) {
            EXPECT_TRUE(left.readAll() == whole) << "a definition file was left short";
        }
        ASSERT_EQ(PostedSales(), QStringList()); // nothing is posted before the connection is made
    }
    EXPECT_GE(points, 2); // at least one write and the rename that puts the file in place
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString() << LastLog().join('\n').toStdString();
    EXPECT_EQ(PostedSales(), invoices);
    EXPECT_EQ(PostedPayments(), receipts);
    QFile made(m_app + "MYOB.ddl");
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll() == whole);
}

TEST_F(DemoKill, KilledAtEachPointOfThePostNothingIsLostOrWrittenTwice)
{
    const QStringList commits = Commits();
    const QStringList invoices = PendingInvoices();
    const QStringList receipts = PendingReceipts();
    const QStringList bills = PendingBills();
    const QStringList partLines = PendingPartLines();
    const struct {
        const char* name;
        Point point;
        // A record MYOB kept while Vardun's stamp and the link were lost: how the next run's post
        // of it reads in the session log, found in MYOB and not written again.
        QString found;
    } cases[] = {
        {"a card's write", Point::CardWrite, {}},
        {"the first sale's write", Point::SaleWrite, {}},
        {"the first sale's stamp", Point::SaleStamp, "sale 00000101"},
        {"the second sale's link, after its stamp", Point::SaleLink, {}},
        {"the last payment's write", Point::PaymentWrite, {}},
        {"the last payment's stamp", Point::PaymentStamp, "receipt 4"},
        {"the first purchase's write", Point::BillWrite, {}},
        {"the first purchase's stamp", Point::BillStamp, "bill B1004"},
        // The second part line of job 1, alike in all to the first and to the two after it.
        {"the second journal's write", Point::JournalWrite, {}},
        {"the second journal's stamp", Point::JournalStamp, "journal C0000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0])
            MakeDemoAgain();
        const auto [file, at] = Find(commits, c.point);
        ASSERT_FALSE(file.isEmpty()) << commits.join(' ').toStdString();
        const RunResult killed = RunKilled(file, at);
        ASSERT_TRUE(killed.killed) << file.toStdString() << ":" << at << " was not reached";
        ExpectNothingTwiceAndNoStampWithoutItsRecord(invoices, receipts, bills, partLines);

        int runs = 0;
        do {
            const RunResult again = Run();
            ASSERT_EQ(again.exitCode, 0) << again.stdErr.toStdString() << LastLog().join('\n').toStdString();
            ExpectNothingTwiceAndNoStampWithoutItsRecord(invoices, receipts, bills, partLines);
            ASSERT_LT(++runs, 4) << "a run still posts";
        } while (LastPosted() != 0);

        // Everything is in MYOB once, with Vardun's amounts.
        EXPECT_EQ(PostedSales(), invoices);
        EXPECT_EQ(PostedPayments(), receipts);
        EXPECT_EQ(PostedPurchases(), bills);
        EXPECT_EQ(PostedJournals(), partLines);
        // Nothing waits in Vardun: the record whose stamp and link were lost was found in MYOB and
        // its post completed, with a note saying so.
        QStringList waiting = Vardun("select invnumber from invoices where posted={} and held#.T.");
        waiting += Vardun("select payseq from cash where posted={}");
        waiting += Vardun("select sinvno from suppinv where sinvposted={}");
        waiting += Vardun("select seq from sevdetl where posted={} and quote#.T.");
        EXPECT_EQ(waiting, QStringList());
        EXPECT_EQ(Store("select Message from ActLog where Message like 'Posted OK (%'"),
                  c.found.isEmpty()
                      ? QStringList()
                      : QStringList{"Posted OK (" + c.found + " was found in MYOB, written by an earlier post)"});
        // The session log and the sync table agree on what was posted.
        QStringList logged, linked;
        for (const QString& row : Store("select Name from ActLog where Conduit='Invoice' and Success=1"))
            logged << QString::number(row.section(' ', 1, 1).toLongLong());
        for (const QString& row : Store("select ForeignKey from Tarnwell where Package='MYOB' and Category='TInvoice'"))
            linked << row;
        logged.sort();
        linked.sort();
        EXPECT_EQ(logged, linked);
    }
}

} // namespace
