// The demo data folder: it opens, the plugin's selections offer what the demo says is pending,
// every code, card and job a row names exists, and the program refuses what it cannot do safely.
#include "DataFolderFixture.h"
#include "VardunDemo.h"
#include "VardunProvider.h"
#include <QProcess>

namespace vardun::test {
namespace {

// The same day the demo is built for. The server and provider clocks both read 10:00 on it, so
// date()-invdate agrees with what the demo counted as pending.
const QDate kDemoDate(2026, 12, 12);

// The demo folder is built once for the whole suite and shared. Each test logs its own server into
// it. NewRowsContinueAfterTheDemoNumbers and the insert case write rows into that shared folder,
// so later tests see them.
class VardunDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept on the heap so it lives across every test of the suite. TearDownTestSuite deletes
        // it, which removes the folder.
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        TVardunDemoOptions options;
        // Forty invoices; later tests check this count through the summary and through the
        // invoices table.
        options.Invoices = 40;
        options.Today = kDemoDate;
        options.User = kUser;
        options.Password = kPassword;
        // The summary holds the counts and the pending invoice numbers that the selections are
        // compared with.
        s_summary = CreateVardunDemo(s_dir->path() + "/demo/", options);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_server.vardun_init_ss(kUser.toUpper(), kPassword.toUpper(), s_dir->path() + "/demo/", "QM"))
            << m_server.Lasterror().toStdString();
        m_server.Engine().SetClock([] { return QDateTime(kDemoDate, QTime(10, 0)); });
        RegisterJobEntryOperations(m_server);
    }
    // The first column of each row as integers, in the order the query returns them.
    QList<qint64> Column(const QString& select)
    {
        QList<qint64> values;
        for (const auto& row : m_server.Engine().Query(select).Rows)
            values << row[0].toLongLong();
        return values;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline TVardunDemoSummary s_summary;
    TVardunServer m_server;
};

TEST_F(VardunDemo, PendingInvoicesAreWhatTheInvoiceSelectionOffers)
{
    ASSERT_FALSE(s_summary.PendingInvoices.isEmpty());
    EXPECT_EQ(s_summary.Invoices, 40);
    // The scan's selection with no delay and with a delay of three days.
    for (const char* delay : {"0", "3"}) {
        // "{}" is the empty date and "#" means not equal. The same list must come back for delays
        // of 0 and 3, so every pending demo invoice is at least three days old on kDemoDate.
        const QList<qint64> offered = Column(QStringLiteral("select invnumber from invoices where (posted={}) and "
                                                            "(held#.T.) and (date()-invdate>=%1) order by invnumber")
                                                 .arg(delay));
        EXPECT_EQ(offered, s_summary.PendingInvoices) << "delay " << delay;
    }
    // Posted and held invoices exist too, and are left out.
    EXPECT_GT(m_server.Vardun_Query("select * from invoices where posted#{}"), 0);
    // Vardun_Query returns a row count, so both checks ask only that at least one such invoice
    // exists.
    EXPECT_GT(m_server.Vardun_Query("select * from invoices where held=.T."), 0);
}

TEST_F(VardunDemo, TheProviderRoadOffersTheSamePendingInvoices)
{
    TVardunProvider provider;
    provider.Open(s_dir->path() + "/demo/");
    // The provider has its own engine, so it needs its own clock for date() to match the server's.
    provider.Engine().SetClock([] { return QDateTime(kDemoDate, QTime(10, 0)); });
    const auto rows = provider.Select(
        "select * from invoices where (posted={}) and (held#.T.) and (date()-invdate>=0) order by invnumber");
    QList<qint64> offered;
    for (rows->First(); !rows->Eof(); rows->Next())
        offered << rows->FieldByName("invnumber")->AsInteger();
    EXPECT_EQ(offered, s_summary.PendingInvoices);
}

TEST_F(VardunDemo, OtherSelectionsOfferTheDemoRecords)
{
    // Each select's row count must equal its expected value. The two ShippingNotes spellings, a
    // plain = join and a == PADR join, must agree. The 1002 line read has no join condition, so
    // its two order lines pair with every order: 2 × Orders rows.
    const struct {
        const char* select;
        qint64 expected;
    } cases[] = {
        {"select distinct payseq, datepaid from cash where (posted={}) and (date()-datepaid>=0)", s_summary.Receipts},
        {"select * from suppinv where (sinvposted={}) and (postit=.T.) and (date()-sinvdate>=0)",
         s_summary.SupplierInvoices},
        {"select * from servcard where quote=.t. and posted={}", s_summary.Quotations},
        {"select * from servcard where quote=.f. and date()-ttod(date)>=0", s_summary.Jobs},
        {"select * from customer where type=1", 3},
        {"select * from customer where type=2", 2},
        {"select * from employ where finishdate = {}", 2},
        {"select * from accqueue where ctranstype==PADR(\"STOCKTAKE\",LEN(ctranstype))", 2},
        {"select * from scripts where alltrim(scriptmemo)#\"\"", 1},
        {"select distinct orders.billcust as supplier,ordet.recdate as date,ordet.refno as ShippingNoteno,"
         "orders.orderno from orders,ordet where ordet.orderno=orders.orderno and trim(ordet.refno)#\" \" into table "
         "ShippingNotes",
         1},
        {"select distinct orders.billcust as supplier,ordet.recdate as date,ordet.refno as ShippingNoteno,"
         "orders.orderno from orders,ordet where (ordet.orderno==PADR(orders.orderno,LEN(ordet.orderno))) and "
         "(trim(ordet.refno)#\" \") into table ShippingNotes",
         1},
        {"select ordet.orderno from orders,ordet where ordet.orderno==\"1002      \"", 2 * s_summary.Orders},
        // Job lines, cost of goods sold, assignments, maintenance and the order queue.
        {"select sevitems.* from sevitems,servcard where (sevitems.servcardid=servcard.servcardid)  order by "
         "sevitems.servcardid,sevitems.seq",
         s_summary.Jobs / 3},
        // One labour and one part line per invoice (every job here is invoiced).
        {"select time.* from time,servcard where (time.servcardid=servcard.servcardid)  order by "
         "time.servcardid,time.seq",
         s_summary.Invoices},
        {"select sevdetl.* from sevdetl left outer join product on sevdetl.productid=product.productid where "
         "(sevdetl.posted={}) and (sevdetl.quote <> .t.) and ((product.nonstock is null) or (product.nonstock<>.t.)) "
         "and (date()-sevdetl.date>=0) order by sevdetl.SEQ into table TEMPPOST4",
         s_summary.Invoices},
        {"select * from assignment where (.F.) OR (servcardid=0) OR ((servcardid#0) and (stageseq=0)) order by jobdate",
         3},
        {"select * from maintain order by mano", 1},
        // The lines of the first invoice, as the invoice loader asks for them.
        {"select sv.productid, sv.accno, sv.descrip, product.prodtype as prodtype from sevdetl sv left outer join "
         "product on sv.productid = product.productid where (sv.invnumber=101) and (sv.quote#.t.)",
         1},
        {"select * from time where invnumber=101", 1},
        {"select * from invdet where invnumber=101", 2},
        {"insert into accqueue select alltrim(str(seq)),\"ORDER\",date(),0,9,1,date() from orders where "
         "alltrim(str(seq)) not in (select left(cparams,200) from acclog where "
         "ctranstype==PADR(\"ORDER\",LEN(ctranstype)))",
         s_summary.Orders},
    };
    // The insert comes last. Its count is the number of rows it adds to accqueue, which is one per
    // order with no ORDER entry in acclog, and those rows stay in the shared folder.
    for (const auto& c : cases)
        EXPECT_EQ(m_server.Vardun_Query(c.select), c.expected) << c.select;
    // Lower bounds, so the summary-based cases above cannot pass with zero rows on both sides.
    EXPECT_GE(s_summary.Receipts, 1);
    EXPECT_GE(s_summary.SupplierInvoices, 2);
}

TEST_F(VardunDemo, EveryNameARowUsesExists)
{
    // Each statement counts rows that name something missing.
    const char* orphans[] = {
        "select * from invoices i where i.customerid not in (select customerid from customer where type=1)",
        "select * from invoices i where i.servcardid not in (select servcardid from servcard)",
        "select * from invoices i where i.dept not in (select codeid from code where type=\"Department\")",
        "select * from invdet d where d.account not in (select codeid from code where type=\"Account No\")",
        "select * from servcard s where s.customerid not in (select customerid from customer)",
        "select * from servcard s where s.employeeid#\"\" and s.employeeid not in (select employeeid from employ)",
        "select * from servcard s where s.jobtype#\"\" and s.jobtype not in (select codeid from code where type=\"Job "
        "Code\")",
        "select * from time t where t.servcardid not in (select servcardid from servcard)",
        "select * from time t where t.type not in (select codeid from code where type=\"Labour Type\")",
        "select * from time t where t.employeeid not in (select employeeid from employ)",
        "select * from sevdetl d where d.productid not in (select productid from product)",
        "select * from sevdetl d where d.location not in (select codeid from code where type=\"Product Location\")",
        "select * from sevitems d where d.servcardid not in (select servcardid from servcard)",
        "select * from stages s where s.servcardid not in (select servcardid from servcard where type=\"C\")",
        "select * from variatio v where v.stageseq not in (select stageseq from stages)",
        "select * from product p where p.taxcode not in (select codeid from code where type=\"Tax Codes\")",
        "select * from product p where p.cogsaccno not in (select codeid from code where type=\"Account No\")",
        "select * from cash c where c.invnumber not in (select invnumber from invoices)",
        "select * from time t where t.invnumber#0 and t.invnumber not in (select invnumber from invoices)",
        "select * from sevdetl d where d.invnumber#0 and d.invnumber not in (select invnumber from invoices)",
        "select * from cash c where c.payseq not in (select payseq from payment)",
        "select * from cash c where c.paytype not in (select codeid from code where type=\"Payment Type\")",
        "select * from ordet d where d.orderno not in (select orderno from orders)",
        "select * from orders o where o.supplier not in (select customerid from customer where type=2)",
        "select * from suppinv s where s.supplier not in (select customerid from customer where type=2)",
        "select * from ordet d where d.sinvseq#0 and d.sinvseq not in (select sinvseq from suppinv)",
        "select * from contacts c where c.customerid not in (select customerid from customer)",
        "select * from employ e where e.deflabtype not in (select codeid from code where type=\"Labour Type\")",
        "select * from multisched m where m.schedseq not in (select schedseq from schedule)",
    };
    // Every statement must find no rows. Guards such as employeeid#"" and invnumber#0 skip rows
    // that name nothing, such as job lines not yet invoiced.
    for (const char* q : orphans)
        EXPECT_EQ(m_server.Vardun_Query(q), 0) << q;
    // Jobs 7 and 12 belong to the customers the accounting demo holds them for.
    EXPECT_EQ(m_server.Vardun_vfpfunc("getfield(\"servcard\",\"customerid\",\"servcardid\",7)").toString().trimmed(),
              "C001");
    EXPECT_EQ(m_server.Vardun_vfpfunc("getfield(\"servcard\",\"customerid\",\"servcardid\",12)").toString().trimmed(),
              "C002");
    EXPECT_EQ(m_server.Vardun_vfpfunc("V_FIND(\"COMPANY\")").toString(), "Demo Services Pty Ltd");
}

TEST_F(VardunDemo, EveryInvoiceHasLinesThatAddUpToItsHeader)
{
    // In cents, so the comparison is exact: a service job's invoice is its labour and part lines
    // with their tax, a contract job's its invdet lines without.
    auto cents = [](const QVariant& v) { return qRound64(v.toDouble() * 100); };
    // billed sums total plus tax over the time and sevdetl lines of each invoice. staged sums the
    // invdet totals.
    QHash<qint64, qint64> billed, staged;
    for (const char* table : {"time", "sevdetl"})
        for (const auto& row :
             m_server.Engine().Query(QStringLiteral("select invnumber, total, taxamt from %1").arg(table)).Rows)
            billed[row[0].toLongLong()] += cents(row[1]) + cents(row[2]);
    for (const auto& row : m_server.Engine().Query("select invnumber, total from invdet").Rows)
        staged[row[0].toLongLong()] += cents(row[1]);
    // The join drops any invoice without a job, so the size check below also proves that every
    // invoice has one.
    const auto invoices = m_server.Engine()
                              .Query("select i.invnumber, i.total, i.taxamt, s.type from invoices i, servcard s "
                                     "where s.servcardid=i.servcardid")
                              .Rows;
    ASSERT_EQ(invoices.size(), size_t(s_summary.Invoices));
    for (const auto& row : invoices) {
        const qint64 number = row[0].toLongLong();
        // A contract job ("C") compares its invdet lines with the header total alone. Anything
        // else compares labour and parts with total plus tax: for example 100 + 10 and 50 + 5 give
        // 16500 cents against a header of 150 + 15. value() gives 0 for an invoice with no lines.
        if (row[3].toString().trimmed() == "C")
            EXPECT_EQ(staged.value(number), cents(row[1])) << "invoice " << number;
        else
            EXPECT_EQ(billed.value(number), cents(row[1]) + cents(row[2])) << "invoice " << number;
    }
}

TEST_F(VardunDemo, HoldsCodesOfEveryType)
{
    // == with PADR compares exactly after padding the name to the field's width, so "Area" cannot
    // match a longer type that starts with it.
    for (const char* type :
         {"Account No", "Department", "Product Location", "Fault Code", "Repair Code", "Status Code", "Service Code",
          "Job Code", "Payment Type", "Payment Terms", "Labour Type", "Tax Codes", "Priority Code", "Product Type",
          "Customer Type", "Schedule Type", "Area", "Employee Type"})
        EXPECT_GT(
            m_server.Vardun_Query(QStringLiteral("select * from code where type==PADR(\"%1\",LEN(type))").arg(type)), 0)
            << type;
    // Payment methods 1 to 6, once each.
    EXPECT_EQ(Column("select codeval2 from code where type=\"Payment Type\" order by codeval2"),
              (QList<qint64>{1, 2, 3, 4, 5, 6}));
}

TEST_F(VardunDemo, NewRowsContinueAfterTheDemoNumbers)
{
    // The highest job number before this test adds anything.
    const qint64 topJob = Column("select max(servcardid) from servcard").first();
    QVariantList none;
    m_server.CallMethod("Vardun_AddJob", none);
    const qint64 job = m_server.Vardun_Read("servcard", "servcardid").toLongLong();
    EXPECT_GT(job, topJob);
    m_server.Vardun_Replace("servcard", "customerid", "C003");
    m_server.CallMethod("vardun_sclucodeid_lostfocus", none);
    // save is passed by reference, and the job is saved with the customer rules already applied.
    QVariantList save = {job, Omitted(), true};
    EXPECT_TRUE(m_server.CallMethod("Vardun_Savejob", save).toBool());
    m_server.Vardun_Append("time");
    // The new time row's seq is above every stored one. The revert then discards that row.
    EXPECT_GT(m_server.Vardun_Read("time", "seq").toLongLong(), Column("select max(seq) from time").first());
    m_server.Vardun_tablerevert("time");
    // The plugin's counters point past the demo's rows.
    ASSERT_TRUE(m_server.Vardun_Net_Use("sysvar"));
    ASSERT_TRUE(m_server.Vardun_Locate("sysvar", "var==PADR(\"CONTSEQ\",LEN(var))"));
    // The contacts counter holds the next number to hand out: one past the highest stored seq.
    EXPECT_EQ(m_server.Vardun_Read("sysvar", "val_n").toLongLong(),
              Column("select max(seq) from contacts").first() + 1);
    // A bill received on the demo's open order joins the supplier invoices.
    const qint64 line = Column("select seq from ordet where recdate={} order by seq").first();
    // The same layout as the job-entry tests' RecordEtArgs: the order line, the received, invoice
    // and due dates, bill number B-NEW and the invoice flag set, with freight 0.
    QVariantList args = {line,
                         QDate(2026, 12, 10),
                         QDate(2026, 12, 10),
                         QDate(2027, 1, 9),
                         "B-NEW",
                         true,
                         1,
                         QString(),
                         false,
                         false,
                         QString(),
                         0.0,
                         true,
                         false,
                         false,
                         false};
    EXPECT_TRUE(m_server.CallMethod("vardun_recordet", args).toBool());
    // The new bill's number is above every bill that existed before this test.
    EXPECT_GT(m_server.Vardun_Read("suppinv", "sinvseq").toLongLong(),
              Column("select max(sinvseq) from suppinv where sinvno#\"B-NEW\"").first());
}

TEST(VardunDemoProgram, WritesAFolderOnlyWithAPasswordAndOnlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/out";
    // Runs the demo program and returns its exit code. The password variable is removed first, so
    // one set in the test's own environment cannot reach a run meant to have none. Each run may
    // take up to 120 seconds.
    auto run = [&](const QStringList& args, const QString& password) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TARNWELL_VARDUN_PASSWORD");
        if (!password.isEmpty())
            env.insert("TARNWELL_VARDUN_PASSWORD", password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TW_DEMO_PROGRAM), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitCode();
    };
    EXPECT_NE(run({folder}, {}), 0); // no password
    EXPECT_NE(run({"--size", "none", folder}, kPassword), 0); // bad size
    // The only run expected to succeed. It writes 15 invoices dated for 2026-12-12.
    EXPECT_EQ(run({"--size", "15", "--date", "2026-12-12", folder}, kPassword), 0);
    // A second run into the same folder must fail. The login below still finds the 15 invoices.
    EXPECT_NE(run({folder}, kPassword), 0); // the data is left alone
    TVardunServer s;
    // The program's folder logs in with the credentials as given, not upper-cased.
    ASSERT_TRUE(s.vardun_init_ss(kUser, kPassword, folder, "QM")) << s.Lasterror().toStdString();
    EXPECT_EQ(s.Vardun_Query("select * from invoices"), 15);
}

} // namespace
} // namespace vardun::test
