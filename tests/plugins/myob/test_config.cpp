// The options and their settings file.
#include "IniFile.h"
#include "MyobFixture.h"
#include <QFileInfo>

using namespace myobfixture;

// Fixture for the settings tests; it derives from MyobPlugin, so it has the fixture's plugin and
// store, and each test compares that live plugin with a second one read back from the same
// settings file.
class MyobConfig : public MyobPlugin {
protected:
    // The settings file the plugin reads and writes; tests open it directly to plant raw keys or
    // to inspect the saved text.
    QString IniPath() const { return plugin->Config().FilePath(); }
    // A plugin that reads the settings file as the program does.
    std::unique_ptr<TAcctMYOB> Loaded()
    {
        // Built on the same store as the fixture's plugin, so LoadConfig reads only what that
        // plugin's SaveConfig put in the file, never its in-memory fields.
        auto p = std::make_unique<TAcctMYOB>(store.get());
        p->LoadConfig();
        return p;
    }
};

TEST_F(MyobConfig, MissingKeysGiveTheDefaults)
{
    // Nothing has been saved yet, so every value below is LoadConfig's fallback for a key that is
    // absent.
    const auto p = Loaded();
    EXPECT_EQ(p->DataFile, "c:\\Premier9\\clearwtr.myo");
    EXPECT_EQ(p->Application, "c:\\premier9\\myobp.exe");
    EXPECT_EQ(p->UserName, "Administrator");
    EXPECT_EQ(p->Password, "");
    // The default developer key is checked against the class's own default and its length of 128
    // characters, not against literal text.
    EXPECT_EQ(p->DeveloperKey, TAcctMYOB::DefaultDeveloperKey());
    EXPECT_EQ(p->DeveloperKey.size(), 128);
    EXPECT_TRUE(p->UseCardID);
    EXPECT_EQ(p->InvoiceStatus, "I");
    EXPECT_EQ(p->InvoiceDescriptionID, "\\c");
    EXPECT_EQ(p->InvoiceDelivery, "A");
    EXPECT_TRUE(p->TaxInclusive);
    EXPECT_EQ(p->JobPrefix, "J");
    EXPECT_EQ(p->PrepaymentsTaxCode, "GST");
    EXPECT_EQ(p->DefaultTaxCode, "GST");
    EXPECT_EQ(p->RoundingTaxCode, "GST");
    EXPECT_EQ(p->PostingDelay, 0.5);
    // This default follows the profile folder with "SQL/" appended, so it changes with ProfileDir
    // rather than being fixed.
    EXPECT_EQ(p->SQLArchivePath, ProfileDir() + "SQL/");
    EXPECT_EQ(p->ProductCodeList, 1);
    EXPECT_EQ(p->ProductFilter, "(left(itemnumber,1)<>'\\') and (itemissold='Y')");
    EXPECT_EQ(p->ScriptFilter, "(left(itemnumber,1)='\\') and (itemissold='Y')");
    EXPECT_EQ(p->LabourSource, 1);
    EXPECT_EQ(p->LabourFilter, "IsInActive<>'Y'");
    EXPECT_EQ(p->SleepCount, 0);
    EXPECT_EQ(p->Categories.Count(), 0);
    EXPECT_TRUE(p->PaymentTypes.isEmpty());
}

TEST_F(MyobConfig, EveryOptionSurvivesSaveAndLoad)
{
    // Every field is set away from its default, so a field that SaveConfig skips or LoadConfig
    // misreads comes back as the default and fails its comparison below.
    TAcctMYOB& p = *plugin;
    p.DataFile = "/data/company.myo";
    p.Application = "/opt/myob/myobp.exe";
    p.UserName = "Clerk";
    // The ';' and '}' in the password check that these characters survive the trip through the
    // file.
    p.Password = "pa;ss}word";
    p.CategoryMapping = 2;
    p.UseCardID = false;
    p.CheckDuplicateSupplierInvoice = true;
    p.CheckDuplicatePurchaseOrder = true;
    p.ImportCustomerPO = true;
    p.InvoiceSiteAddress = true;
    p.InvoiceNumberPrefix = "INV";
    p.InvoiceStatus = "OR";
    p.InvoiceType = 2;
    p.InvoiceDescriptionID = "S100";
    p.InvoiceDelivery = "E";
    p.InvoiceDefaultPricing = true;
    p.TaxInclusive = false;
    p.JobType = 3;
    p.JobPrefix = "JB";
    // An empty category name is a key of its own and must round-trip like "INST".
    p.Categories.FindOrAdd("")->SetValue(TransactionCodeName(tcSalesLabour), "4-2000");
    p.Categories.FindOrAdd("INST")->SetValue(TransactionCodeName(tcCOGS), "5-1000");
    // Payment types are "name=account" entries; one name holds a blank.
    p.PaymentTypes = QStringList({"CASH=1-1100", "DIRECT DEPOSIT=1-1100"});
    p.PrepaymentsEnabled = true;
    p.PrepaymentsGLCode = "2-1400";
    p.PrepaymentsTaxCode = "FRE";
    p.ReceiptPrefix = "R";
    p.DefaultTaxCode = "N-T";
    p.RoundingTaxCode = "FRE";
    p.CheckTransactions = true;
    p.PostingDelay = 0.25;
    p.SQLArchiveEnabled = true;
    p.SQLArchivePath = "/var/archive/";
    p.ProductCodeList = 3;
    p.ProductFilter = "itemissold='Y'";
    p.ScriptFilter = "left(itemnumber,1)='#'";
    p.CustomerFilter = "isinactive='N'";
    p.InvoiceFilter = "totallines>0";
    p.ReceiptFilter = "memo<>''";
    p.PurchaseFilter = "purchasestatusid='O'";
    p.JobCardFilter = "jobnumber like 'J%'";
    p.LabourSource = 0;
    p.LabourFilter = "itemissold='Y'";
    p.SleepCount = 3;
    p.CustomersAreCompanies = true;
    // Loaded reads the file, so the save must come first.
    p.SaveConfig();

    const auto q = Loaded();
    EXPECT_EQ(q->DataFile, p.DataFile);
    EXPECT_EQ(q->Application, p.Application);
    EXPECT_EQ(q->UserName, p.UserName);
    EXPECT_EQ(q->Password, p.Password);
    EXPECT_EQ(q->CategoryMapping, 2);
    EXPECT_FALSE(q->UseCardID);
    EXPECT_TRUE(q->CheckDuplicateSupplierInvoice);
    EXPECT_TRUE(q->CheckDuplicatePurchaseOrder);
    EXPECT_TRUE(q->ImportCustomerPO);
    EXPECT_TRUE(q->InvoiceSiteAddress);
    EXPECT_EQ(q->InvoiceNumberPrefix, "INV");
    EXPECT_EQ(q->InvoiceStatus, "OR");
    EXPECT_EQ(q->InvoiceType, 2);
    EXPECT_EQ(q->InvoiceDescriptionID, "S100");
    EXPECT_EQ(q->InvoiceDelivery, "E");
    EXPECT_TRUE(q->InvoiceDefaultPricing);
    EXPECT_FALSE(q->TaxInclusive);
    EXPECT_EQ(q->JobType, 3);
    EXPECT_EQ(q->JobPrefix, "JB");
    // AccountFor looks the account up by category name and transaction code, the same pair
    // FindOrAdd and SetValue stored it under.
    EXPECT_EQ(q->Categories.AccountFor("", tcSalesLabour), "4-2000");
    EXPECT_EQ(q->Categories.AccountFor("INST", tcCOGS), "5-1000");
    EXPECT_EQ(q->PaymentTypes, p.PaymentTypes);
    EXPECT_TRUE(q->PrepaymentsEnabled);
    EXPECT_EQ(q->PrepaymentsGLCode, "2-1400");
    EXPECT_EQ(q->PrepaymentsTaxCode, "FRE");
    EXPECT_EQ(q->ReceiptPrefix, "R");
    EXPECT_EQ(q->DefaultTaxCode, "N-T");
    EXPECT_EQ(q->RoundingTaxCode, "FRE");
    EXPECT_TRUE(q->CheckTransactions);
    EXPECT_EQ(q->PostingDelay, 0.25);
    EXPECT_TRUE(q->SQLArchiveEnabled);
    EXPECT_EQ(q->SQLArchivePath, "/var/archive/");
    EXPECT_EQ(q->ProductCodeList, 3);
    EXPECT_EQ(q->ProductFilter, p.ProductFilter);
    EXPECT_EQ(q->ScriptFilter, p.ScriptFilter);
    EXPECT_EQ(q->CustomerFilter, p.CustomerFilter);
    EXPECT_EQ(q->InvoiceFilter, p.InvoiceFilter);
    EXPECT_EQ(q->ReceiptFilter, p.ReceiptFilter);
    EXPECT_EQ(q->PurchaseFilter, p.PurchaseFilter);
    EXPECT_EQ(q->JobCardFilter, p.JobCardFilter);
    EXPECT_EQ(q->LabourSource, 0);
    EXPECT_EQ(q->LabourFilter, p.LabourFilter);
    EXPECT_EQ(q->SleepCount, 3);
    EXPECT_TRUE(q->CustomersAreCompanies);
}

TEST_F(MyobConfig, TheFileHoldsNoSecretInTheClearAndOnlyItsOwnerReadsIt)
{
    {
        // The braces end this TIniFile before Loaded opens the same file.
        TIniFile ini(IniPath());
        ini.WriteString("General", "Driver", "MYOAU1001");
        // Out-of-range numbers: an invoice type of 5 loads as 2 and a job type of -3 loads as 0,
        // as the checks below show.
        ini.WriteString("Invoices", "Type", "5");
        ini.WriteString("Jobs", "Type", "-3");
    }
    const auto loaded = Loaded();
    EXPECT_EQ(loaded->InvoiceType, 2);
    EXPECT_EQ(loaded->JobType, 0);

    plugin->Password = "hunter2";
    // A known password is saved so the raw text can be searched for it.
    plugin->SaveConfig();
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains("hunter2"));
    // The saved password keeps its key but carries the "<ENC>" marker instead of the clear text.
    EXPECT_TRUE(text.contains("Password=<ENC>"));
    // The Driver key planted above is dropped by SaveConfig.
    EXPECT_FALSE(text.contains("Driver="));
    EXPECT_FALSE(text.contains("DeveloperKey")); // the default is not stored
    // Masks the group and other read and write bits; an empty result means only the owner can read
    // or write the file.
    EXPECT_EQ(QFileInfo(IniPath()).permissions()
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // Another key is a setting of its own, stored encoded.
    plugin->DeveloperKey = QString("FEDCBA9876543210").repeated(8);
    // A non-default key is stored, reads back equal, and sits in the file behind the same "<ENC>"
    // marker as the password.
    plugin->SaveConfig();
    EXPECT_EQ(Loaded()->DeveloperKey, plugin->DeveloperKey);
    TIniFile ini(IniPath());
    EXPECT_TRUE(ini.ReadString("General", "DeveloperKey", "").startsWith("<ENC>"));
}

TEST_F(MyobConfig, ConnectionSettingsAskForARestart)
{
    // The first save sets the baseline. Each case then changes one setting, saves, and checks
    // RestartRequired. Changes are not undone between cases.
    plugin->SaveConfig();
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> change;
        bool restart;
    } cases[] = {
        {"nothing", [](TAcctMYOB&) {}, false},
        {"posting delay", [](TAcctMYOB& p) { p.PostingDelay = 2; }, false},
        {"invoice prefix", [](TAcctMYOB& p) { p.InvoiceNumberPrefix = "X"; }, false},
        {"company file", [](TAcctMYOB& p) { p.DataFile = "/elsewhere.myo"; }, true},
        {"program file", [](TAcctMYOB& p) { p.Application = "/elsewhere.exe"; }, true},
        {"user", [](TAcctMYOB& p) { p.UserName = "Clerk"; }, true},
        {"password", [](TAcctMYOB& p) { p.Password = "new"; }, true},
        {"card identity", [](TAcctMYOB& p) { p.UseCardID = !p.UseCardID; }, true},
    };
    // All the cases expecting false come first, so the results hold whether the flag compares with
    // the previous save or stays set once raised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*plugin);
        plugin->SaveConfig();
        EXPECT_EQ(plugin->RestartRequired(), c.restart);
    }
}
