// The sink edition (Vardun as the source, the test peer as the target) run with /PROCESS on a
// copy of the demo data folder, as a user would run it unattended.
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_TaxCode.h"
#include "Format.h"
#include "IniFile.h"
#include "VardunProvider.h"
#include "program_fixture.h"
#include <QDir>
#include <QFile>
#include <QSet>

using namespace vardun_test;

namespace {

class SinkRun : public ProgramRun {
protected:
    SinkRun() : ProgramRun(QStringLiteral(TW_SINK_PROGRAM), QStringLiteral("tarnwell_vardun_sink")) {}
    void SetUp() override
    {
        ProgramRun::SetUp();
        // Stamping a part line posted as cost of goods sold changes its version, so its job-card
        // material line would travel once more in the next run: only the tests of those entries
        // post them. The tests' script libraries are JScript.
        WriteFile(m_profile + "tarnwell_vardun_sink.ini",
                  "[Conduits]\r\nCost of Goods Sold=0\r\n[Scripts]\r\nLanguage=2\r\n");
    }

    // The rows the last run logged: "<conduit>|<name>|<message>", in conduit order.
    QStringList LastRun()
    {
        return Rows("SELECT Conduit, Name, Message FROM ActLog WHERE Session=(SELECT MAX(Session) FROM ActLog) "
                    "ORDER BY Conduit, Name");
    }
};

TEST_F(SinkRun, UnattendedCycleConnectsListsTheConduitsAndCleansUp)
{
    WriteSettings(kPassword, false);
    // A script that reads a view on the automation road while the customers load.
    WriteFile(m_app + "tarnwell_vardun_sink.fsx",
              "<Scripts><Views>function Vardun_Customers_BeforeLoad(Account, Conduit) {\n"
              "  var rows = Account.OpenView(\"customer\", \"type=1\", \"customerid\");\n"
              "  Account.Debug(\"Script view rows: \" + rows.RecordCount);\n"
              "}</Views></Scripts>");
    // A product movement the sink offers: Vardun has no writer for it, so it fails alone.
    WriteFile(m_profile + "TestSink/TProductMovement/M9.xml", "<TProductMovement/>");

    // The refused card fails the run (exit code 5); everything else went through.
    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString();
    const QString log = Log();
    for (const char* line :
         {"Connecting to Vardun ...", "- Connection Successful", "- Version: 6.813", "- Company: Demo Services Pty Ltd",
          "Script view rows: 3", "NewItem is not implemented for TProductMovement"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));

    // The conduits are those of the kinds the plugin supports.
    QSet<QString> expected, listed;
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i)
        if (TAcctVardun::SupportedOperationsOf(factory.GetClass(i)->ItemClass()) != 0)
            expected << factory.GetName(i);
    for (const QString& line : log.split("\r\n")) {
        const int at = line.indexOf("Adding Conduit ");
        if (at >= 0)
            listed << line.mid(at + QStringLiteral("Adding Conduit 0000 : ").size());
    }
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(listed, expected);

    TIniFile cache(m_app + "Vardun.cache");
    EXPECT_TRUE(cache.ValueExists("Profiles", "demo"));
    EXPECT_EQ(QDir(m_data).entryList({"TEMPPOST*"}, QDir::Files), QStringList());

    const QStringList logged = Rows("SELECT Message, Success FROM ActLog WHERE Conduit='Product Movement'");
    EXPECT_EQ(logged, QStringList{"-1 : NewItem is not implemented for TProductMovement|0"});
}

// The demo's cards and employees reach the sink once; a card edited there comes back into Vardun
// with its contacts, and the run after that has nothing to post.
TEST_F(SinkRun, CardsAndEmployeesPostOnceAndEditsComeBack)
{
    WriteSettings(kPassword, true);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    const QString cards = "SELECT Conduit, Name, Message, Success FROM ActLog WHERE Conduit IN "
                          "('Customers','Suppliers','Employees') ORDER BY Conduit, Name";
    EXPECT_EQ(Rows(cards),
              (QStringList{"Customers|Acme Plumbing Pty Ltd|Posted OK|1", "Customers|O'Brien's Hardware|Posted OK|1",
                           "Customers|Smith, Jo|Posted OK|1", "Employees|Brown, Sam|Posted OK|1",
                           "Employees|Green, Alex|Posted OK|1", "Suppliers|Pipe Supplies Ltd|Posted OK|1",
                           "Suppliers|Valve World|Posted OK|1"}));
    const QString sink = m_profile + "TestSink/";
    for (const char* file : {"TCustomer/C001.xml", "TCustomer/C002.xml", "TCustomer/C003.xml", "TSupplier/S001.xml",
                             "TSupplier/S002.xml", "TEmployee/E001.xml", "TEmployee/E002.xml"})
        EXPECT_TRUE(QFile::exists(sink + file)) << file;
    TCustomer card(nullptr, caSource);
    {
        QFile file(sink + "TCustomer/C001.xml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        card.FromXML(QString::fromUtf8(file.readAll()));
    }
    ASSERT_EQ(card.OtherContacts.Count(), 1);
    EXPECT_EQ(card.OtherContacts[0]->Name.Last, "Jones");

    const QString count = "SELECT COUNT(*) FROM ActLog";
    const QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);

    card.OrgName = "Acme Plumbing Group";
    card.OtherContacts.Clear();
    for (const char* name : {"Ann Lee", "Bo Chan"}) {
        TContact* contact = card.OtherContacts.Add();
        contact->Name.SetFull(QLatin1String(name));
        contact->Title = "Buyer";
    }
    WriteFile(sink + "TCustomer/C001.xml", card.ToXML("TCustomer"));
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows("SELECT Conduit, Name, Message, Success FROM ActLog WHERE Name='Acme Plumbing Group'"),
              QStringList{"Customers|Acme Plumbing Group|Posted OK|1"});
    vardun::TVardunProvider vardun;
    vardun.Open(m_data);
    std::unique_ptr<TMemData> row = vardun.Select("select orgname from customer where customerid==\"C001\"");
    EXPECT_EQ(row->FieldByName("orgname")->AsString(), "Acme Plumbing Group");
    std::unique_ptr<TMemData> contacts = vardun.Select(
        "select firstname, lastname, conttitle from contacts where customerid==\"C001\" order by seq");
    QStringList names;
    for (contacts->First(); !contacts->Eof(); contacts->Next())
        names << contacts->FieldByName("firstname")->AsString() + " " + contacts->FieldByName("lastname")->AsString()
                + " " + contacts->FieldByName("conttitle")->AsString();
    // The contacts the card added join the one it no longer carries, which stays.
    EXPECT_EQ(names, (QStringList{"Pat Jones Manager", "Ann Lee Buyer", "Bo Chan Buyer"}));
    vardun.Close();

    const QStringList after = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), after);
}

// Fast sync with a second profile on the same Vardun installation: the cards this profile posted
// stay queued for the other one, a lock-mode customer scan keeps the suppliers' queue rows, and
// nothing is posted twice.
TEST_F(SinkRun, FastSyncKeepsTheQueueForAnotherProfile)
{
    WriteSettings(kPassword, true);
    {
        QFile file(m_app + "Vardun.ini");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[Clients]\r\nFastSync=1\r\nInvoiceOnly=1\r\n[Suppliers]\r\nFastSync=1\r\n");
    }
    WriteFile(m_app + "Vardun.cache", "[Profiles]\r\nbranch=20261201000000000\r\n");
    // Posting the invoices would end the customers' lock to pending invoices: only the cards run.
    WriteFile(m_profile + "tarnwell_vardun_sink.ini", "[Conduits]\r\nInvoice=0\r\nReceipt=0\r\n");
    auto queue = [&] {
        vardun::TVardunProvider vardun;
        vardun.Open(m_data);
        std::unique_ptr<TMemData> rows = vardun.Select(
            "select cparams from accqueue where ctranstype==\"CUSTOMER\" order by cparams");
        QStringList keys;
        for (rows->First(); !rows->Eof(); rows->Next())
            keys << rows->FieldByName("cparams")->AsString().trimmed();
        return keys;
    };
    const QStringList queued = {"C001", "C002", "C003", "S001", "S002"};
    const QString posted = "SELECT Conduit, COUNT(*) FROM ActLog WHERE Success=1 AND Conduit IN "
                           "('Customers','Suppliers','Employees') GROUP BY Conduit ORDER BY Conduit";
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(posted), (QStringList{"Customers|3", "Employees|2", "Suppliers|2"}));
    EXPECT_EQ(queue(), queued);
    TIniFile cache(m_app + "Vardun.cache");
    EXPECT_EQ(cache.ReadString("TSupplier", "S001", "-"), "{demo}");

    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(posted), (QStringList{"Customers|3", "Employees|2", "Suppliers|2"}));
    EXPECT_EQ(queue(), queued);
}

// Every demo code list, the products and the script reach the sink; codes and products put on the
// sink's side are written into Vardun, and the run after that finds them unchanged on both sides.
TEST_F(SinkRun, CodesProductsAndScriptsTravelBothWays)
{
    WriteSettings(kPassword, true);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    const QString posted = "SELECT Conduit, COUNT(*) FROM ActLog WHERE Success=1 AND Conduit NOT IN "
                           "('Customers','Suppliers','Employees','JobCard','JobCardEquipment','JobCardLabour',"
                           "'JobCardMaterial','Quotation','Invoice','Receipt','Purchase','Supplier Invoices',"
                           "'Maintenance','Timesheet') "
                           "GROUP BY Conduit ORDER BY Conduit";
    EXPECT_EQ(Rows(posted), (QStringList{"Area Code|2",     "Category Code|2", "Customer Code|2", "Department Code|2",
                                         "Employee Code|1", "Fault Code|2",    "GL Code|7",       "Job Code|2",
                                         "Labour Code|2",   "Locations|2",     "Payment Code|6",  "Payment Terms|2",
                                         "Priority Code|2", "Product|4",       "Product Code|2",  "Repair Code|2",
                                         "Schedule Code|1", "Script|1",        "Service Code|1",  "Status Code|2",
                                         "Supplier Code|2", "Tax Code|3"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ActLog WHERE Success<>1"), QStringList{"0"});
    const QString sink = m_profile + "TestSink/";
    for (const char* file : {"TCustomerCode/TRADE.xml", "TCustomerCode/BOTH.xml", "TSupplierCode/SUPPLY.xml",
                             "TSupplierCode/BOTH.xml", "TScript/SAFETY.xml", "TGLCode/4-1000.xml"})
        EXPECT_TRUE(QFile::exists(sink + file)) << file;
    auto read = [&](const QString& file, TConduitItem& item) {
        QFile in(sink + file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        item.FromXML(QString::fromUtf8(in.readAll()));
    };
    TTaxCode gst(nullptr, caTarget);
    read("TTaxCode/GST.xml", gst);
    EXPECT_EQ(gst.Rate, 10);
    TProduct pipe(nullptr, caTarget);
    read("TProduct/P100.xml", pipe);
    EXPECT_EQ(pipe.Description, "Pipe fitting");
    EXPECT_EQ(pipe.GetSellPrice(1), 11.25);

    // On the sink's side: two new codes, a changed labour rate, a new product and a changed price.
    TTaxCode half(nullptr, caTarget);
    half.CodeID = "GST5";
    half.Description = "Half GST";
    half.Rate = 5;
    WriteFile(sink + "TTaxCode/GST5.xml", half.ToXML("TTaxCode"));
    TProductCode valves(nullptr, caTarget);
    valves.CodeID = "VALVES";
    valves.Description = "Valves";
    valves.ParentCode = "PARTS";
    WriteFile(sink + "TProductCode/VALVES.xml", valves.ToXML("TProductCode"));
    TLabourCode labour(nullptr, caTarget);
    read("TLabourCode/LAB.xml", labour);
    labour.Rate = 99.5;
    WriteFile(sink + "TLabourCode/LAB.xml", labour.ToXML("TLabourCode"));
    TProduct valve(nullptr, caTarget);
    valve.ID = "P950";
    valve.Description = "Ball valve";
    valve.SetProductCode(0, "VALVES");
    valve.SetSellPrice(0, 30);
    WriteFile(sink + "TProduct/P950.xml", valve.ToXML("TProduct"));
    pipe.SetSellPrice(0, 13.75);
    WriteFile(sink + "TProduct/P100.xml", pipe.ToXML("TProduct"));

    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows("SELECT Conduit, Name, Message FROM ActLog WHERE Session=(SELECT MAX(Session) FROM ActLog) "
                   "ORDER BY Conduit, Name"),
              (QStringList{"Labour Code|LAB : Labour|Posted OK", "Product|P100 : Pipe fitting|Posted OK",
                           "Product|P950 : Ball valve|Posted OK", "Product Code|VALVES : Valves|Posted OK",
                           "Tax Code|GST5 : Half GST|Posted OK"}));
    vardun::TVardunProvider vardun;
    vardun.Open(m_data);
    auto rows = [&](const QString& sql) {
        std::unique_ptr<TMemData> data = vardun.Select(sql);
        QStringList result;
        for (data->First(); !data->Eof(); data->Next()) {
            QStringList columns;
            for (int i = 0; i < data->FieldCount(); ++i)
                columns << data->Fields(i)->AsString();
            result << columns.join('|');
        }
        return result;
    };
    EXPECT_EQ(rows("select type, codeid, codetext, codeval, productid from code where codeid in "
                   "(\"GST5\", \"VALVES\", \"LAB\") order by codeid"),
              (QStringList{"Tax Codes|GST5|Half GST|5|", "Labour Type|LAB|Labour|99.5|",
                           "Product Type|VALVES|Valves|0|PARTS"}));
    EXPECT_EQ(rows("select productid, descrip, prodtype, price1, price2 from product where productid in "
                   "(\"P100\", \"P950\") order by productid"),
              (QStringList{"P100|Pipe fitting|PARTS|13.75|11.25", "P950|Ball valve|VALVES|30|0"}));
    vardun.Close();

    const QString count = "SELECT COUNT(*) FROM ActLog";
    const QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);
}

// The demo's job cards reach the sink with their tasks, equipment, parts and labour, and its two
// quotations with their notes; a job card changed on the sink's side comes back into Vardun with its
// new lines, and once everything travelled a run posts nothing.
TEST_F(SinkRun, JobCardsAndQuotationsTravelWithTheirLines)
{
    WriteSettings(kPassword, true,
                  "JobCardLoadDetail=1\r\nJobCardLoadEquipment=1\r\nJobCardLoadTasks=1\r\n"
                  "ClearCompletedJobCards=1\r\n[JobCards]\r\nFieldFiltering=0\r\n");
    {
        // Job 2 is complete: once posted it is stamped in Vardun and leaves the scans.
        vardun::TVardunProvider vardun;
        vardun.Open(m_data);
        vardun.Execute("update servcard set datecomp={^2026/12/01} where servcardid=2");
    }
    const QString jobs =
        "SELECT Conduit, COUNT(*) FROM ActLog WHERE Success=1 AND Conduit IN ('JobCard','JobCardEquipment',"
        "'JobCardLabour','JobCardMaterial','Quotation') GROUP BY Conduit ORDER BY Conduit";
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString() << Log().toStdString();
    // A labour and a part line for each of the 40 invoices of the 12 jobs.
    EXPECT_EQ(
        Rows(jobs),
        (QStringList{"JobCard|12", "JobCardEquipment|4", "JobCardLabour|40", "JobCardMaterial|40", "Quotation|2"}));
    const QString sink = m_profile + "TestSink/";
    auto read = [&](const QString& file, TConduitItem& item) {
        QFile in(sink + file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        item.FromXML(QString::fromUtf8(in.readAll()));
    };
    TJobCard contract(nullptr, caTarget);
    read("TJobCard/12.xml", contract);
    QStringList tasks;
    for (const auto& task : contract.Tasks)
        tasks << task->TaskID + ' ' + task->Description;
    EXPECT_EQ(tasks, (QStringList{"12.1.0 Rough-in", "12.2.0 Fit-off", "12.2.1 Extra outlet"}));
    ASSERT_EQ(contract.Equipment.Count(), 1);
    EXPECT_EQ(contract.Equipment[0]->SerialNo, "MV12");
    ASSERT_EQ(contract.Parts.Count(), 3);
    EXPECT_EQ(contract.Parts[0]->ID, "P100");
    ASSERT_EQ(contract.Labour.Count(), 3);
    EXPECT_EQ(contract.Labour[0]->QtyBilled, 1.5);
    EXPECT_EQ(contract.Customer.OrgName, "Smith, Jo");
    TQuotation quotation(nullptr, caTarget);
    read("TQuotation/13.xml", quotation);
    ASSERT_EQ(quotation.Notes.Count(), 1);
    EXPECT_EQ(quotation.Notes[0]->UserID, "E001");
    EXPECT_EQ(quotation.Notes[0]->Note, "Customer asked for a quote.");
    EXPECT_EQ(quotation.Employee.Name.GetFull(), "Sam Brown");
    // The posted quotations and the completed job are stamped and keep no link on Vardun's side.
    EXPECT_EQ(Vardun("select servcardid from servcard where not (posted={}) order by servcardid"),
              (QStringList{"2", "13", "14"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Tarnwell WHERE Package='Vardun' AND Category='TJobCard'"), QStringList{"11"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Tarnwell WHERE Package='Vardun' AND Category IN ('TJobCard','TQuotation') "
                   "AND Key IN ('2','13','14')"),
              QStringList{"0"});

    const QString count = "SELECT COUNT(*) FROM ActLog";
    QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);

    // On the sink's side job 1 gets a new name and status, a labour line and a part.
    TJobCard job(nullptr, caTarget);
    read("TJobCard/1.xml", job);
    job.JobName = "Service job 1 - revisited";
    job.StatusCode = "COMPLETE";
    job.Labour.Clear();
    TLabourLine* labour = job.Labour.Add();
    labour->ID = "LAB";
    labour->EmployeeID = "E001";
    labour->Date = EncodeDate(2026, 12, 12);
    labour->StartTime = EncodeTime(13, 0, 0, 0);
    labour->FinishTime = EncodeTime(14, 10, 0, 0);
    labour->QtyUsed = 1.17;
    labour->QtyBilled = 1.25;
    labour->Price = 95;
    job.Parts.Clear();
    TMaterialLine* part = job.Parts.Add();
    part->ID = "P300";
    part->QtyUsed = 1;
    part->Price = 22;
    WriteFile(sink + "TJobCard/1.xml", job.ToXML("TJobCard"));
    // The job card is written into Vardun, and the lines it added there travel on in the same run.
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows("SELECT Conduit, Name, Message FROM ActLog WHERE Session=(SELECT MAX(Session) FROM ActLog) "
                   "ORDER BY Conduit"),
              (QStringList{"JobCard|1 : Acme Plumbing Pty Ltd - Service job 1 - revisited|Posted OK",
                           "JobCardLabour|1.17 x |Posted OK", "JobCardMaterial|1.00 x Garden tap|Posted OK",
                           "Timesheet|E001 (1) 1.17 x LAB|Posted OK"}));
    EXPECT_EQ(Vardun("select jobname, statuscode from servcard where servcardid=1"),
              QStringList{"Service job 1 - revisited|COMPLETE"});
    EXPECT_TRUE(
        Vardun("select note from servcard where servcardid=1").value(0).endsWith(" : Job was updated from PDA."));
    EXPECT_EQ(Vardun("select type, start, finish, bill from time where servcardid=1 order by seq"),
              (QStringList{"LAB|09:00|10:30|1.5", "LAB|09:00|10:30|1.5", "LAB|09:00|10:30|1.5", "LAB|09:00|10:30|1.5",
                           "LAB|13:00|14:10|1.25"}));
    EXPECT_EQ(Vardun("select productid, qty from sevdetl where servcardid=1 order by seq"),
              (QStringList{"P100|2", "P100|2", "P100|2", "P100|2", "P300|1"}));

    before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);
}

// The demo's pending invoices and receipt batches reach the sink once and are stamped posted in
// Vardun; an invoice and a receipt put on the sink's side are written into Vardun and not offered
// back, whether Vardun stamps incoming records posted (true) or keeps their links (false).
class SinkSalesRun : public SinkRun, public ::testing::WithParamInterface<bool> {
protected:
    void Drop(const QString& file, const QString& xml) { WriteFile(m_profile + "TestSink/" + file, xml); }

    static QString Invoice(const QString& id, const QString& job)
    {
        TInvoice invoice(nullptr, caSource);
        invoice.InvoiceID = id;
        invoice.JobCardID = job;
        invoice.Customer.Edit().CardID = "C001";
        invoice.Date = EncodeDate(2026, 12, 10);
        for (const auto& [total, tax] : {std::pair{33.33, 3.33}, std::pair{66.67, 6.67}}) {
            TDetailLine* line = invoice.Lines.Add();
            line->Description = "Work";
            line->Total = total;
            line->TaxAmount = tax;
        }
        return invoice.ToXML(invoice.ClassName());
    }
};

TEST_P(SinkSalesRun, InvoicesAndReceiptsPostOnceAndIncomingOnesStayPut)
{
    const bool stampIncoming = GetParam();
    WriteSettings(kPassword, true);
    if (stampIncoming) {
        QFile file(m_app + "Vardun.ini");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[Invoices]\r\nMarkIncomingAsPosted=1\r\n[Receipts]\r\nMarkIncomingAsPosted=1\r\n");
    }
    const QString posted = "SELECT Conduit, Success, COUNT(*) FROM ActLog WHERE Conduit IN ('Invoice','Receipt') "
                           "GROUP BY Conduit, Success ORDER BY Conduit";
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(posted), (QStringList{"Invoice|1|31", "Receipt|1|4"}));
    EXPECT_TRUE(Vardun("select invnumber from invoices where posted={} and held#.T.").isEmpty());
    EXPECT_TRUE(Vardun("select payseq from cash where posted={}").isEmpty());
    const QString sink = m_profile + "TestSink/";
    EXPECT_EQ(QDir(sink + "TInvoice").entryList(QDir::Files).size(), 31);
    EXPECT_EQ(QDir(sink + "TReceipt").entryList({"*.xml"}, QDir::Files),
              (QStringList{"1.xml", "2.xml", "3.xml", "4.xml"}));
    TInvoice received(nullptr, caTarget);
    {
        QFile file(sink + "TInvoice/101.xml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        received.FromXML(QString::fromUtf8(file.readAll()));
    }
    EXPECT_EQ(received.Lines.Total(), 167.5);
    EXPECT_EQ(received.Lines.TaxAmount(), 16.75);
    EXPECT_EQ(received.IncTotal, 184.25);

    const QString count = "SELECT COUNT(*) FROM ActLog";
    QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);

    // From the sink's side: a new invoice for job 1 and a batch paying two demo invoices.
    Drop("TInvoice/INV-00042.xml", Invoice("INV-00042", "1"));
    TReceipt receipt(nullptr, caSource);
    receipt.BatchID = "R9";
    receipt.Customer.CardID = "C001";
    for (const auto& [invoice, amount] : {std::pair{"101", 100.0}, std::pair{"103", 50.0}}) {
        TReceiptItem* item = receipt.Items.Add();
        item->InvoiceID = invoice;
        item->Amount = amount;
        item->Date = EncodeDate(2026, 12, 11);
        item->PaymentCode = "CHEQUE";
    }
    Drop("TReceipt/R9.xml", receipt.ToXML(receipt.ClassName()));
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(posted), (QStringList{"Invoice|1|32", "Receipt|1|5"}));
    const QStringList invoice = Vardun(
        "select servcardid, customerid, total, taxamt, invtype, posted from invoices where invnumber=42");
    ASSERT_EQ(invoice.size(), 1);
    EXPECT_TRUE(invoice[0].startsWith("1|C001|100|10|12|"));
    EXPECT_EQ(invoice[0].endsWith('|'), !stampIncoming) << invoice[0].toStdString();
    const QStringList cash = Vardun(
        "select invnumber, paidamt, chqamt, posted from cash where payseq==\"R9\" order by invnumber");
    ASSERT_EQ(cash.size(), 2);
    EXPECT_TRUE(cash[0].startsWith("101|100|150|") && cash[1].startsWith("103|50|150|"));
    EXPECT_EQ(cash[0].endsWith('|'), !stampIncoming) << cash[0].toStdString();

    before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);

    // Refused ones fail the run with their reason and write nothing.
    Drop("TInvoice/INV-77.xml", Invoice("INV-77", "77"));
    Drop("TInvoice/AGAIN-101.xml", Invoice("AGAIN-101", "1"));
    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString();
    EXPECT_EQ(Rows("SELECT Message FROM ActLog WHERE Conduit='Invoice' AND Success=0 ORDER BY Message"),
              (QStringList{"300 : Job does not exist", "303 : Invoice Already Exists in Vardun"}));
    EXPECT_TRUE(Vardun("select invnumber from invoices where invnumber=77").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(IncomingStamped, SinkSalesRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stamped" : "Linked"; });

// The ORDER queue's orders and the pending supplier invoices reach the sink, each order logged as
// posted in Vardun and each bill stamped; a shipping note the sink offers (filled in by a script,
// as notes have no XML form) is received against order 1003, and the same note again is refused.
TEST_F(SinkRun, PurchasingTravelsBothWays)
{
    WriteSettings(kPassword, true);
    WriteFile(m_app + "tarnwell_vardun_sink.fsx",
              "<Scripts><Notes>function TestSink_ShippingNotes_LoadItem(Account, Conduit, Item, Accept) {\n"
              "  Item.ShippingNoteID = \"SN-1003\";\n"
              "  Item.OrderNumber = \"1003\";\n"
              "  Item.Supplier.CardID = \"S001\";\n"
              "  var line = Item.Lines.Add();\n"
              "  line.ProductID = \"P100\";\n"
              "  line.Quantity = 3;\n"
              "  line.Total = 18;\n"
              "  line.TaxCode = \"GST\";\n"
              "  line.Approved = true;\n"
              "}</Notes></Scripts>");
    const QString sink = m_profile + "TestSink/";
    WriteFile(sink + "TShippingNote/SN-1003.xml", "<SHIPPING_NOTE/>");
    const QString posted = "SELECT Conduit, Name, Message FROM ActLog WHERE Conduit IN ('Purchase','Supplier Invoices',"
                           "'Shipping Notes') ORDER BY Conduit, Name";

    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows(posted),
              (QStringList{"Purchase|Purchase Order #1001 to Pipe Supplies Ltd by Sam Brown for Job 1|Posted OK",
                           "Purchase|Purchase Order #1002 to Valve World by Sam Brown for Job 2|Posted OK",
                           "Purchase|Purchase Order #1003 to Pipe Supplies Ltd by Sam Brown for Job 3|Posted OK",
                           "Purchase|Purchase Order #1004 to Valve World by Sam Brown for Job 4|Posted OK",
                           "Shipping Notes|Shipping Note #SN-1003 from S001 (Approved)|Posted OK",
                           "Supplier Invoices|Invoice B1001 from Pipe Supplies Ltd (PO 1001)|Posted OK",
                           "Supplier Invoices|Invoice B1004 from Valve World (PO 1004)|Posted OK"}));
    // Orders 1001-1004 are seq 1-4: each logged POSTED OK and off the ORDER queue.
    EXPECT_EQ(Vardun("select seq from orders order by seq"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Vardun("select cparams, cstatus from acclog where ctranstype==\"ORDER\" order by cparams"),
              (QStringList{"1|POSTED OK", "2|POSTED OK", "3|POSTED OK", "4|POSTED OK"}));
    EXPECT_TRUE(Vardun("select cparams from accqueue where ctranstype==\"ORDER\"").isEmpty());
    EXPECT_TRUE(Vardun("select sinvno from suppinv where sinvposted={}").isEmpty());
    for (const char* file : {"TPurchase/1.xml", "TPurchase/4.xml", "TBill/1.xml", "TBill/2.xml"})
        EXPECT_TRUE(QFile::exists(sink + file)) << file;
    const QStringList order1003 = Vardun(
        "select productid, qty, refno, recdate#{} from ordet where orderno==\"1003\" order by seq");
    EXPECT_EQ(order1003, (QStringList{"P100|3|SN-1003|True", "P200|2||False", "P100|7||False"}));

    const QString count = "SELECT COUNT(*) FROM ActLog";
    const QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);

    // The same note once more, under another key of the sink's.
    WriteFile(sink + "TShippingNote/SN-1003-again.xml", "<SHIPPING_NOTE/>");
    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString();
    EXPECT_EQ(Rows("SELECT Message FROM ActLog WHERE Conduit='Shipping Notes' AND Success=0"),
              QStringList{"558 : Shipping Note has already been received"});
    EXPECT_EQ(Vardun("select productid, qty, refno, recdate#{} from ordet where orderno==\"1003\" order by seq"),
              order1003);
}

// Timesheets, cost-of-goods-sold entries and, with IncludeService on, the service assignments reach
// the sink once: the timesheets leave Vardun's queue with a "POSTED OK" log row and the part lines are
// stamped posted, so nothing keeps a link on Vardun's side.
TEST_F(SinkRun, TimesheetsCostsAndAssignmentsPostOnce)
{
    WriteSettings(kPassword, true, "[Assignments]\r\nIncludeService=1\r\n");
    WriteFile(m_profile + "tarnwell_vardun_sink.ini", "[Conduits]\r\nTimesheet=1\r\n");
    const QString posted = "SELECT Conduit, Success, COUNT(*) FROM ActLog WHERE Conduit IN "
                           "('Timesheet','Cost of Goods Sold','Assignment') GROUP BY Conduit, Success ORDER BY Conduit";
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    // A labour and a part line per demo invoice.
    EXPECT_EQ(Rows(posted), (QStringList{"Assignment|1|3", "Cost of Goods Sold|1|40", "Timesheet|1|40"}));
    EXPECT_TRUE(Vardun("select cparams from accqueue where ctranstype==\"TIMESHEET\"").isEmpty());
    EXPECT_EQ(Vardun("select cparams, cstatus from acclog where ctranstype==\"TIMESHEET\" and cparams==\"7\""),
              QStringList{"7|POSTED OK"});
    EXPECT_TRUE(Vardun("select seq from sevdetl where posted={}").isEmpty());
    EXPECT_EQ(Rows("SELECT Category, COUNT(*) FROM Tarnwell WHERE Package='Vardun' AND Category IN "
                   "('TCOGS','TTimesheet','TAssignment') GROUP BY Category"),
              QStringList{"TAssignment|3"});
    TCOGS entry(nullptr, caTarget);
    {
        QFile file(m_profile + "TestSink/TCOGS/1.xml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        entry.FromXML(QString::fromUtf8(file.readAll()));
    }
    EXPECT_EQ(QStringList({entry.JobCardID, entry.Description, FloatToStr(entry.Amount), entry.CategoryCode,
                           entry.COGSAccountCode, entry.InventoryAccountCode, entry.Customer->CardID})
                  .join('|'),
              "1|2.00 x Pipe fitting|12|CC1|5-1000|1-1300|C001");

    // The stamps changed the part lines' versions: their job-card material lines travel once more.
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    const QStringList again = LastRun();
    EXPECT_EQ(again.size(), 40);
    EXPECT_EQ(again.filter("JobCardMaterial|2.00 x Pipe fitting|Posted OK").size(), 40)
        << again.join('\n').toStdString();
    const QString count = "SELECT COUNT(*) FROM ActLog";
    const QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);
}

// A contract carries no XML form, so the sink's side builds MC001 in its LoadItem script: its ID in
// lower case, a second site and a heater with a lower-case serial. Fed back twice, it is written over
// the contract, its sites and items, never beside them.
TEST_F(SinkRun, AContractFedBackIsWrittenWithoutDuplicates)
{
    WriteSettings(kPassword, true);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    const QString file = m_profile + "TestSink/TMaintenance/MC001.xml";
    ASSERT_TRUE(QFile::exists(file));
    WriteFile(m_app + "tarnwell_vardun_sink.fsx",
              "<Scripts><Contracts>function TestSink_Maintenance_LoadItem(Account, Conduit, Item, Accept) {\n"
              "  Item.ID = 'mc001'; Item.Prefix = 'MC'; Item.Details = 'Two sites';\n"
              "  Item.Customer.CardID = 'C001';\n"
              "  var home = Item.Sites.Add(); home.Site.CardID = 'C001';\n"
              "  var item = home.Items.Add(); item.Serial = 'HW-0001'; item.ProductID = 'P200';\n"
              "  item = home.Items.Add(); item.Serial = 'hw-0002'; item.ProductID = 'P200';\n"
              "  var shop = Item.Sites.Add(); shop.Site.CardID = 'C002';\n"
              "  item = shop.Items.Add(); item.Serial = 'sh-1'; item.ProductID = 'P100';\n"
              "}</Contracts></Scripts>");
    for (const char* edit : {"<TMaintenance>1</TMaintenance>", "<TMaintenance>2</TMaintenance>"}) {
        SCOPED_TRACE(edit);
        WriteFile(file, QLatin1String(edit));
        ASSERT_EQ(Run(), 0) << m_stdErr.toStdString() << Log().toStdString();
        EXPECT_EQ(LastRun(), QStringList{"Maintenance|MC-mc001 : |Posted OK"});
        EXPECT_EQ(Vardun("select mano, customerid, details from maintain"), QStringList{"MC001|C001|Two sites"});
        EXPECT_EQ(Vardun("select siteseq, customerid from mainsite order by siteseq"),
                  (QStringList{"1|C001", "2|C002"}));
        EXPECT_EQ(Vardun("select siteseq, serialnum, productid from maindetl order by itemseq"),
                  (QStringList{"1|HW-0001|P200", "1|HW-0002|P200", "2|SH-1|P100"}));
    }
    const QString count = "SELECT COUNT(*) FROM ActLog";
    const QStringList before = Rows(count);
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(count), before);
}

// Job card 1, posted back twice from the sink with a document report.pdf (documents travel in no XML
// form, so the sink's script adds it), gives report.pdf and report (1).pdf in the data folder and two
// rows linking them to the job.
TEST_F(SinkRun, AJobDocumentPostedTwiceIsStoredTwice)
{
    WriteSettings(kPassword, true, "[JobCards]\r\nFieldFiltering=0\r\n");
    ASSERT_EQ(Run(), 0) << m_stdErr.toStdString();
    WriteFile(m_app + "tarnwell_vardun_sink.fsx",
              "<Scripts><Documents>function TestSink_JobCard_LoadItem(Account, Conduit, Item, Accept) {\n"
              "  var d = Item.Documents.Add();\n"
              "  d.FileName = 'report.pdf'; d.Title = 'Service report'; d.Contents = '%PDF-1.4 report';\n"
              "}</Documents></Scripts>");
    const QString file = m_profile + "TestSink/TJobCard/1.xml";
    TJobCard job(nullptr, caTarget);
    {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        job.FromXML(QString::fromUtf8(in.readAll()));
    }
    for (const char* name : {"Service job 1 - report", "Service job 1 - report again"}) {
        SCOPED_TRACE(name);
        job.JobName = QLatin1String(name);
        WriteFile(file, job.ToXML("TJobCard"));
        ASSERT_EQ(Run(), 0) << m_stdErr.toStdString() << Log().toStdString();
        EXPECT_EQ(LastRun().filter("JobCard|"),
                  QStringList{"JobCard|1 : Acme Plumbing Pty Ltd - " + QLatin1String(name) + "|Posted OK"});
    }
    EXPECT_EQ(QDir(m_data).entryList({"report*"}, QDir::Files, QDir::Name),
              (QStringList{"report (1).pdf", "report.pdf"}));
    QFile stored(m_data + "report (1).pdf");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "%PDF-1.4 report");
    EXPECT_EQ(Vardun("select linksource, linkkey, linkdesc, linkdest from linkdoc order by seq"),
              (QStringList{"J|1|Service report|" + m_data + "report.pdf",
                           "J|1|Service report|" + m_data + "report (1).pdf"}));
}

TEST_F(SinkRun, WrongPasswordFailsTheRunWithoutShowingIt)
{
    const QString wrong = QStringLiteral("Not-The-Pass-42");
    WriteSettings(wrong, true);
    const int code = Run();
    EXPECT_NE(code, 0);
    const QString log = Log();
    EXPECT_TRUE(log.contains("- Invalid user name or password")) << log.toStdString();
    EXPECT_TRUE(log.contains("- Connection Failed"));
    EXPECT_FALSE(log.contains(wrong, Qt::CaseInsensitive));
    EXPECT_FALSE(m_stdErr.contains(wrong, Qt::CaseInsensitive));
    EXPECT_FALSE(log.contains(kPassword, Qt::CaseInsensitive));
}

} // namespace
