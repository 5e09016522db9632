// The job-entry operations, called by name as the plugin calls them, on a small fixture: what the
// calling writers read back afterwards (job numbers, rev, seq, defaults, receipts, supplier invoices).
#include "DataFolderFixture.h"

namespace vardun::test {
namespace {

class VardunJobEntry : public VardunDataFolder {
protected:
    void SetUp() override
    {
        VardunDataFolder::SetUp();
        Exec({
            "insert into code (type,codeid,codetext,codeval) values (\"Tax Codes\",\"GST\",\"GST\",10)",
            "insert into code (type,codeid,codetext,codeval) values (\"Tax Codes\",\"FRE\",\"Tax free\",0)",
            "insert into code (type,codeid,codetext,codeval) values (\"Labour Type\",\"LAB\",\"Labour\",95)",
            "insert into customer (customerid,type,orgname,firstname,lastname,address,city,state,postalcode,"
            "workphone,mobile,fax,email) values (\"C001\",1,\"Acme Plumbing Pty Ltd\",\"Jo\",\"Citizen\","
            "\"\",\"Springfield\",\"NSW\",\"2000\",\"02 9999 0001\","
            "\"0400 000 001\",\"02 9999 0002\",\"jo@acme.example\")",
            "insert into customer (customerid,type,orgname,billcust,taxcode) values (\"C002\",1,\"Smith, Jo\","
            "\"C001\",\"FRE\")",
            "insert into customer (customerid,type,orgname) values (\"S001\",2,\"Pipe Supplies Ltd\")",
            "insert into employ (employeeid,name,hourlycost) values (\"E001\",\"Sam Brown\",40)",
            "insert into product (productid,descrip,cost,price1,taxcode) values (\"P100\",\"Pipe "
            "fitting\",6,12.5,\"GST\")",
            "insert into product (productid,descrip,cost,price1,taxcode) values (\"S100\",\"Service "
            "call\",0,80,\"FRE\")",
            "insert into orders (seq,orderno,supplier,dept,taxcode,taxrate) values "
            "(1,\"1001\",\"S001\",\"CC1\",\"GST\",10)",
            "insert into ordet (seq,orderno,productid,qty,cost,total,taxrate) values (1,\"1001\",\"P100\",5,10,50,10)",
            "insert into ordet (seq,orderno,productid,qty,cost,total,taxrate) values (2,\"1001\",\"P200\",2,20,40,10)",
            "insert into ordet (seq,orderno,productid,qty,cost,total,taxrate) values (3,\"1001\",\"P100\",3,10,30,10)",
        });
        // The address is written with a bound parameter, so its CR LF reaches the field unchanged.
        // The insert above left the address empty.
        m_server.Engine().Run("UPDATE customer SET address = ?1 WHERE customerid = 'C001'",
                              {QStringLiteral("Unit 4\r\n12 Pipe Street")});
    }

    // A new job for a customer, saved as the job-card writer saves one.
    qint64 NewJob(const QString& customer)
    {
        // Adds, sets the customer, applies the customer rules and saves. The test checks that the
        // save left the job number in save[0] unchanged.
        Call("Vardun_AddJob");
        const qint64 id = m_server.Vardun_Read("servcard", "servcardid").toLongLong();
        m_server.Vardun_Replace("servcard", "customerid", customer);
        Call("vardun_sclucodeid_lostfocus");
        QVariantList save = {id, Omitted(), true};
        m_server.CallMethod("Vardun_Savejob", save);
        EXPECT_EQ(save[0].toLongLong(), id);
        return id;
    }

    // Index 0 is the order line's seq and 1 the received date. Indexes 2 to 4, the bill's date,
    // due date and number, are only passed when invoicing and are otherwise Omitted. Index 7 is
    // the shipping note and 11 the freight, which the call can write back.
    QVariantList RecordEtArgs(qint64 seq, bool invoice, const QString& billId, const QString& note, double freight)
    {
        const QVariant date = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
        return {seq,
                date,
                invoice ? date : Omitted(),
                invoice ? QVariant(QDate(2026, 12, 31)) : Omitted(),
                invoice ? QVariant(billId) : Omitted(),
                invoice,
                invoice ? 1 : 0,
                note,
                false,
                false,
                QString(),
                freight,
                invoice,
                false,
                false,
                false};
    }
};

TEST_F(VardunJobEntry, AddJobStartsANumberedJobThatSavejobCommits)
{
    ASSERT_TRUE(m_server.Vardun_Net_Use("servcard"));
    EXPECT_TRUE(Call("Vardun_AddJob").toBool());
    // The number is readable before the save, and nothing is stored yet.
    const qint64 first = m_server.Vardun_Read("servcard", "servcardid").toLongLong();
    const qint64 seq = m_server.Vardun_Read("servcard", "seq").toLongLong();
    EXPECT_GE(first, 1);
    EXPECT_GE(seq, 1);
    EXPECT_EQ(m_server.Vardun_Read("servcard", "date").toDateTime(), FixedNow());
    EXPECT_FALSE(m_server.Vardun_Read("servcard", "quote").toBool());
    // With no customer chosen yet, the job starts with the GST tax code.
    EXPECT_EQ(Text("servcard", "taxcode"), "GST");
    EXPECT_EQ(m_server.Vardun_Query(QStringLiteral("select * from servcard where servcardid=%1").arg(first)), 0);

    m_server.Vardun_Replace("servcard", "jobname", "Office refit");
    QVariantList save = {first, Omitted(), true};
    EXPECT_TRUE(m_server.CallMethod("Vardun_Savejob", save).toBool());
    EXPECT_EQ(save[0].toLongLong(), first);
    // The first save sets rev to 1, and each later save of the same job adds one.
    EXPECT_EQ(m_server.Vardun_Read("servcard", "rev").toLongLong(), 1);
    EXPECT_EQ(Field(QStringLiteral("getfield(\"servcard\",\"seq\",\"servcardid\",%1)").arg(first)).toLongLong(), seq);

    // A second job gets new numbers; saving an existing job again adds one to rev.
    const qint64 second = NewJob("C002");
    EXPECT_GT(second, first);
    EXPECT_GT(Field(QStringLiteral("getfield(\"servcard\",\"seq\",\"servcardid\",%1)").arg(second)).toLongLong(), seq);
    ASSERT_TRUE(m_server.Vardun_Locate("servcard", QStringLiteral("servcardid=%1").arg(first)));
    m_server.Vardun_Replace("servcard", "jobname", "Office refit, stage 2");
    QVariantList again = {first, Omitted(), true};
    m_server.CallMethod("Vardun_Savejob", again);
    EXPECT_EQ(m_server.Vardun_Read("servcard", "rev").toLongLong(), 2);
}

// A server that nobody registered anything on answers every job-entry method by name.
TEST_F(VardunJobEntry, EveryLoggedInServerAnswersTheJobEntryMethods)
{
    // A server that has not logged in: calls throw, and Lasterror says why.
    TVardunServer plain;
    QVariantList none;
    EXPECT_THROW(plain.CallMethod("Vardun_AddJob", none), EVardunError);
    EXPECT_EQ(plain.Lasterror(), "Not logged in");
    ASSERT_TRUE(plain.vardun_init_ss(kUser.toUpper(), kPassword.toUpper(), m_folder, "QM"));
    // Lookup ignores case: HasMethod is asked with upper-cased names, and calls below use mixed
    // case.
    for (const char* name :
         {"Vardun_AddJob", "Vardun_Savejob", "vardun_sclucodeid_lostfocus", "vardun_productid_lostfocus",
          "vardun_labtype_valid", "Vardun_SaveTime", "vardun_recordet"})
        EXPECT_TRUE(plain.HasMethod(QString::fromLatin1(name).toUpper())) << name;

    EXPECT_TRUE(plain.CallMethod("VARDUN_ADDJOB", none).toBool());
    const qint64 job = plain.Vardun_Read("servcard", "servcardid").toLongLong();
    plain.Vardun_Replace("servcard", "customerid", "C001");
    plain.CallMethod("Vardun_SCLUCODEID_LostFocus", none);
    QVariantList save = {job, Omitted(), true};
    EXPECT_TRUE(plain.CallMethod("vardun_savejob", save).toBool());
    EXPECT_EQ(
        Field(QStringLiteral("getfield(\"servcard\",\"company\",\"servcardid\",%1)").arg(job)).toString().trimmed(),
        "Acme Plumbing Pty Ltd");
    QVariantList receive = RecordEtArgs(2, false, {}, "SN-9", 0);
    EXPECT_TRUE(plain.CallMethod("Vardun_RecordEt", receive).toBool());
    EXPECT_EQ(Field("getfield(\"ordet\",\"refno\",\"seq\",2)").toString().trimmed(), "SN-9");

    // A server's own operation of the same name takes the place of the built-in one.
    plain.RegisterOperation("vardun_addjob",
                            [](TVardunServer&, QVariantList&) -> QVariant { return QStringLiteral("own"); });
    // The registered operation is found under a different case than the one it was registered
    // with.
    EXPECT_EQ(plain.CallMethod("Vardun_AddJob", none).toString(), "own");
}

TEST_F(VardunJobEntry, SavejobKeepsTheNumberTheWriterAskedFor)
{
    Call("Vardun_AddJob");
    // The writer changes the number before saving; the save keeps 500 rather than the number
    // AddJob gave.
    m_server.Vardun_Replace("servcard", "servcardid", 500);
    QVariantList save = {500, Omitted(), true};
    m_server.CallMethod("Vardun_Savejob", save);
    EXPECT_EQ(save[0].toLongLong(), 500);
    EXPECT_EQ(m_server.Vardun_Query("select * from servcard where servcardid=500"), 1);
    // A job saved under a number it does not hold, or with none in entry, is refused.
    Call("Vardun_AddJob");
    // The number passed must match the servcardid of the row in entry.
    QVariantList wrong = {12345, Omitted(), true};
    EXPECT_THROW(m_server.CallMethod("Vardun_Savejob", wrong), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Job 12345 is not the job in entry");
    // After revert and close no job is in entry, so even number 0 is refused.
    m_server.Vardun_tablerevert("servcard");
    m_server.Vardun_Close("servcard");
    QVariantList none = {0, Omitted(), true};
    EXPECT_THROW(m_server.CallMethod("Vardun_Savejob", none), EVardunError);
    // A number already taken breaks the job key.
    Call("Vardun_AddJob");
    // 500 is already stored from the first save in this test.
    m_server.Vardun_Replace("servcard", "servcardid", 500);
    QVariantList dup = {500, Omitted(), true};
    EXPECT_THROW(m_server.CallMethod("Vardun_Savejob", dup), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Uniqueness of index SERVCARDID is violated");
}

// Each case is a customer id and what the customer rules must leave in the job. contact joins
// first and last name, for example "Jo Citizen". siteid is the customer's own id.
struct CustomerCase {
    const char* customer;
    const char *billcust, *siteid, *company, *contact, *taxcode;
    double taxrate;
};

const CustomerCase kCustomers[] = {
    {"C001", "C001", "C001", "Acme Plumbing Pty Ltd", "Jo Citizen", "GST", 10},
    {"C002", "C001", "C002", "Smith, Jo", "", "FRE", 0}, // its own billing account
    {"NOSUCH", "", "", "", "", "GST", 10}, // unknown: the job keeps what it had
};

class VardunCustomerRules : public VardunJobEntry, public ::testing::WithParamInterface<CustomerCase> {};

TEST_P(VardunCustomerRules, FillTheJobFromTheCustomer)
{
    const CustomerCase& c = GetParam();
    Call("Vardun_AddJob");
    m_server.Vardun_Replace("servcard", "customerid", c.customer);
    // The rules run when the customer field loses focus. A customer that is not found still
    // returns true.
    EXPECT_TRUE(Call("vardun_sclucodeid_lostfocus").toBool());
    EXPECT_EQ(Text("servcard", "billcust"), c.billcust);
    EXPECT_EQ(Text("servcard", "siteid"), c.siteid);
    EXPECT_EQ(Text("servcard", "company"), c.company);
    EXPECT_EQ(Text("servcard", "contact"), c.contact);
    EXPECT_EQ(Text("servcard", "taxcode"), c.taxcode);
    // taxrate comes out as 10 for GST and 0 for FRE, matching the codeval each code was given in
    // SetUp.
    EXPECT_EQ(Number("servcard", "taxrate"), c.taxrate);
}

INSTANTIATE_TEST_SUITE_P(Vardun, VardunCustomerRules, ::testing::ValuesIn(kCustomers),
                         [](const auto& info) { return std::string(info.param.customer); });

TEST_F(VardunJobEntry, CustomerRulesCopyTheAddressAndLaterWritesOverrideThem)
{
    Call("Vardun_AddJob");
    m_server.Vardun_Replace("servcard", "customerid", "C001");
    Call("vardun_sclucodeid_lostfocus");
    // The billing field copies the address with its CR LF. The site fields come from city, state
    // and postcode.
    EXPECT_EQ(Text("servcard", "billing"), "Unit 4\r\n12 Pipe Street");
    EXPECT_EQ(Text("servcard", "sitesub"), "Springfield");
    EXPECT_EQ(Text("servcard", "sitestate"), "NSW");
    EXPECT_EQ(Text("servcard", "sitepcode"), "2000");
    EXPECT_EQ(Text("servcard", "workphone"), "02 9999 0001");
    EXPECT_EQ(Text("servcard", "email"), "jo@acme.example");
    // Written after the rules, this billing customer is the one the save stores.
    m_server.Vardun_Replace("servcard", "billcust", "C002");
    QVariantList save = {m_server.Vardun_Read("servcard", "servcardid"), Omitted(), true};
    m_server.CallMethod("Vardun_Savejob", save);
    EXPECT_EQ(Field(QStringLiteral("getfield(\"servcard\",\"billcust\",\"servcardid\",%1)").arg(save[0].toLongLong()))
                  .toString()
                  .trimmed(),
              "C002");
}

TEST_F(VardunJobEntry, ProductRulesFillTheMaterialLine)
{
    const qint64 job = NewJob("C001");
    // Each case is a product, a quantity and the line the product rules must fill. P100: 4 × 12.5
    // = 50, with GST at 10 % giving 5. S100: 1 × 80 with FRE giving 0. Fields of an unknown
    // product stay zero or empty.
    const struct {
        const char* product;
        double qty;
        const char* descrip;
        double cost, price, total, taxamt;
        const char* tax;
    } cases[] = {
        {"P100", 4, "Pipe fitting", 6, 12.5, 50, 5, "GST"},
        {"S100", 1, "Service call", 0, 80, 80, 0, "FRE"},
        {"NOSUCH", 2, "", 0, 0, 0, 0, ""}, // unknown: nothing filled
    };
    for (const auto& c : cases) {
        m_server.Vardun_Append("sevdetl");
        m_server.Vardun_Replace("sevdetl", "servcardid", job);
        m_server.Vardun_Replace("sevdetl", "productid", c.product);
        m_server.Vardun_Replace("sevdetl", "qty", c.qty);
        EXPECT_TRUE(Call("vardun_productid_lostfocus").toBool());
        EXPECT_EQ(Text("sevdetl", "descrip"), c.descrip) << c.product;
        EXPECT_EQ(Number("sevdetl", "cost"), c.cost) << c.product;
        EXPECT_EQ(Number("sevdetl", "price"), c.price) << c.product;
        EXPECT_EQ(Number("sevdetl", "total"), c.total) << c.product;
        EXPECT_EQ(Number("sevdetl", "taxamt"), c.taxamt) << c.product;
        EXPECT_EQ(Text("sevdetl", "taxcode"), c.tax) << c.product;
        // Commits the line by name. The Omitted entries hold the places of arguments not given.
        QVariantList commit = {"sevdetl", Omitted(), Omitted(), Omitted(), true};
        ASSERT_TRUE(m_server.CallMethod("Vardun_TableUpdate", commit).toBool());
        // Each pass appends a new line, so every commit is that line's first and rev is 1.
        EXPECT_EQ(m_server.Vardun_Read("sevdetl", "rev").toLongLong(), 1);
    }
    // The writer's own description, written after the rules, is what stays.
    m_server.Vardun_Append("sevdetl");
    m_server.Vardun_Replace("sevdetl", "productid", "P100");
    Call("vardun_productid_lostfocus");
    m_server.Vardun_Replace("sevdetl", "descrip", "Brass fitting\r\nfor the kitchen");
    m_server.Vardun_TableUpdate("sevdetl");
    const qint64 seq = m_server.Vardun_Read("sevdetl", "seq").toLongLong();
    // VfpRTrim drops only trailing padding, so the inner CR LF is compared as written.
    EXPECT_EQ(VfpRTrim(Field(QStringLiteral("getfield(\"sevdetl\",\"descrip\",\"seq\",%1)").arg(seq)).toString()),
              "Brass fitting\r\nfor the kitchen");
}

TEST_F(VardunJobEntry, LabourTypeAndSaveTimeFillRateCostAndTotals)
{
    const qint64 job = NewJob("C001");
    // The times 09:00 to 10:10 are set, but the bill is set separately below, and the totals come
    // from the bill.
    auto newTime = [&](const char* type) {
        m_server.Vardun_Append("time");
        m_server.Vardun_Replace("time", "servcardid", job);
        m_server.Vardun_Replace("time", "customerid", "C001");
        m_server.Vardun_Replace("time", "employeeid", "E001");
        m_server.Vardun_Replace("time", "type", type);
        m_server.Vardun_Replace("time", "start", "09:00");
        m_server.Vardun_Replace("time", "finish", "10:10");
    };
    newTime("LAB");
    EXPECT_TRUE(Call("vardun_labtype_valid").toBool());
    // rate comes from the LAB code's value (95) and cost from the employee's hourly cost (40).
    EXPECT_EQ(Number("time", "rate"), 95);
    EXPECT_EQ(Number("time", "cost"), 40);
    EXPECT_EQ(Text("time", "taxcode"), "GST");
    EXPECT_EQ(Number("time", "taxrate"), 10);
    m_server.Vardun_Replace("time", "bill", 1.25);
    EXPECT_TRUE(Call("Vardun_SaveTime", {true}).toBool());
    ASSERT_TRUE(m_server.Vardun_TableUpdate("time"));
    const qint64 seq = m_server.Vardun_Read("time", "seq").toLongLong();
    EXPECT_GE(seq, 1);
    EXPECT_EQ(m_server.Vardun_Read("time", "rev").toLongLong(), 1);
    // 1.25 × 95 = 118.75. The tax at 10 % is 11.875, stored rounded to cents as 11.88.
    EXPECT_EQ(Field(QStringLiteral("getfield(\"time\",\"total\",\"seq\",%1)").arg(seq)).toDouble(), 118.75);
    EXPECT_EQ(Field(QStringLiteral("getfield(\"time\",\"taxamt\",\"seq\",%1)").arg(seq)).toDouble(), 11.88);

    // Totals the writer set itself (its override option) stay.
    newTime("LAB");
    Call("vardun_labtype_valid");
    m_server.Vardun_Replace("time", "bill", 2);
    m_server.Vardun_Replace("time", "rate", 100);
    m_server.Vardun_Replace("time", "total", 200);
    m_server.Vardun_Replace("time", "taxamt", 7);
    Call("Vardun_SaveTime", {true});
    // Left as written, where the rules would give 2 × 100 = 200 and a tax of 20.
    EXPECT_EQ(Number("time", "total"), 200);
    EXPECT_EQ(Number("time", "taxamt"), 7);

    // An unknown labour type is refused; the entry itself can still be saved.
    newTime("NOPE");
    EXPECT_THROW(Call("vardun_labtype_valid"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Invalid labour type");
    // The failed check leaves rate at 0, and the save below still stores the entry.
    EXPECT_EQ(Number("time", "rate"), 0);
    EXPECT_TRUE(Call("Vardun_SaveTime", {true}).toBool());
    EXPECT_EQ(m_server.Vardun_Read("time", "rev").toLongLong(), 1);
    // Without a time entry there is nothing to save.
    m_server.Vardun_Close("time");
    // With the time table closed there is no row to save, so the call throws.
    EXPECT_THROW(Call("Vardun_SaveTime", {true}), EVardunError);
}

TEST_F(VardunJobEntry, RecordEtReceivesAShippingNoteOnTheOrderLine)
{
    QVariantList args = RecordEtArgs(1, false, {}, "SN-77", 0);
    EXPECT_TRUE(m_server.CallMethod("vardun_recordet", args).toBool());
    // The received date keeps only the day of the 09:30 timestamp.
    EXPECT_EQ(Field("getfield(\"ordet\",\"recdate\",\"seq\",1)").toDate(), QDate(2026, 12, 1));
    EXPECT_EQ(Field("getfield(\"ordet\",\"refno\",\"seq\",1)").toString().trimmed(), "SN-77");
    EXPECT_EQ(Field("getfield(\"ordet\",\"sinvseq\",\"seq\",1)").toLongLong(), 0);
    EXPECT_EQ(m_server.Vardun_Query("select * from suppinv"), 0);
    // The same note again is what the receipt's duplicate check finds.
    EXPECT_EQ(m_server.Vardun_Query("select * from ordet where orderno==\"1001\" and refno==\"SN-77\""), 1);
    // A split remainder passed on without invoice or note stays unreceived.
    QVariantList rest = RecordEtArgs(3, false, {}, {}, 0);
    EXPECT_TRUE(m_server.CallMethod("vardun_recordet", rest).toBool());
    EXPECT_EQ(m_server.Vardun_Query("select * from ordet where seq=3 and recdate={}"), 1);
}

TEST_F(VardunJobEntry, RecordEtInvoicesLinesOnOneSupplierInvoice)
{
    // Opens suppinv ordered by sinvseq, so its current row is the bill that recordet writes.
    ASSERT_TRUE(m_server.Vardun_Net_Use("suppinv", "suppinv", "sinvseq"));
    QVariantList first = RecordEtArgs(1, true, "B100", {}, 15);
    EXPECT_TRUE(m_server.CallMethod("vardun_recordet", first).toBool());
    // The call writes the freight back as 0 in index 11, so passing that value on to the next line
    // does not add it again.
    EXPECT_EQ(first[11].toDouble(), 0.0); // the freight is taken once
    // The writer reads the bill's key and version from the current supplier-invoice row.
    const qint64 sinvseq = m_server.Vardun_Read("suppinv", "sinvseq").toLongLong();
    EXPECT_EQ(sinvseq, 1);
    EXPECT_EQ(m_server.Vardun_Read("suppinv", "rev").toLongLong(), 1);
    EXPECT_EQ(Text("suppinv", "sinvno"), "B100");
    EXPECT_EQ(Text("suppinv", "supplier"), "S001");
    EXPECT_EQ(Text("suppinv", "orderno"), "1001");
    EXPECT_EQ(Text("suppinv", "dept"), "CC1");
    EXPECT_EQ(m_server.Vardun_Read("suppinv", "sinvdate").toDate(), QDate(2026, 12, 1));
    EXPECT_EQ(m_server.Vardun_Read("suppinv", "sinvdued").toDate(), QDate(2026, 12, 31));
    EXPECT_FALSE(m_server.Vardun_Read("suppinv", "postit").toBool());
    EXPECT_EQ(Number("suppinv", "sinvtotal"), 50);
    EXPECT_EQ(Number("suppinv", "sinvtax"), 5);
    EXPECT_EQ(Number("suppinv", "sinvfright"), 15);
    EXPECT_EQ(Field("getfield(\"ordet\",\"sinvseq\",\"seq\",1)").toLongLong(), 1);
    EXPECT_EQ(Field("getfield(\"ordet\",\"recdate\",\"seq\",1)").toDate(), QDate(2026, 12, 1));

    // The next line of the same bill joins it.
    QVariantList second = RecordEtArgs(2, true, "B100", {}, first[11].toDouble());
    m_server.CallMethod("vardun_recordet", second);
    EXPECT_EQ(m_server.Vardun_Read("suppinv", "sinvseq").toLongLong(), sinvseq);
    EXPECT_EQ(m_server.Vardun_Read("suppinv", "rev").toLongLong(), 2);
    EXPECT_EQ(Number("suppinv", "sinvtotal"), 90);
    EXPECT_EQ(Number("suppinv", "sinvtax"), 9);
    EXPECT_EQ(Number("suppinv", "sinvfright"), 15);
    EXPECT_EQ(m_server.Vardun_Query("select * from ordet where sinvseq=1"), 2);
    // Not offered back as a bill to post, and the counter moved on.
    EXPECT_EQ(m_server.Vardun_Query("select * from suppinv where sinvposted={} and postit=.T."), 0);
    // The counter holds the next bill number: 2 after bill 1.
    EXPECT_EQ(Field("getfield(\"sysvar\",\"val_n\",\"var\",\"SINVSEQ\")").toLongLong(), 2);
}

TEST_F(VardunJobEntry, RecordEtRefusesWhatItCannotRecord)
{
    const struct {
        qint64 seq;
        const char* bill;
        const char* message;
    } cases[] = {
        {99, "B1", "Order line 99 does not exist"},
        {1, "", "Supplier invoice number is empty"},
    };
    for (const auto& c : cases) {
        // Each case must throw and leave its message in Lasterror.
        QVariantList args = RecordEtArgs(c.seq, true, c.bill, {}, 0);
        EXPECT_THROW(m_server.CallMethod("vardun_recordet", args), EVardunError) << c.message;
        EXPECT_EQ(m_server.Lasterror(), c.message);
    }
    // A line already on a supplier invoice is not counted twice.
    QVariantList once = RecordEtArgs(1, true, "B1", {}, 0);
    m_server.CallMethod("vardun_recordet", once);
    QVariantList twice = RecordEtArgs(1, true, "B2", {}, 0);
    EXPECT_THROW(m_server.CallMethod("vardun_recordet", twice), EVardunError);
    EXPECT_EQ(m_server.Vardun_Query("select * from suppinv"), 1);
    QVariantList bad = RecordEtArgs(1, false, {}, "X", 0);
    bad[0] = QStringLiteral("one");
    // A seq that is not a number is refused.
    EXPECT_THROW(m_server.CallMethod("vardun_recordet", bad), EVardunError);
}

} // namespace
} // namespace vardun::test
