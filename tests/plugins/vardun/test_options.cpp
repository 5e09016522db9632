// The plugin's options: defaults, keys of older files, what a save writes and what it marks modified.
#include "IniFile.h"
#include "vardun_fixture.h"
#include <QFile>
#include <functional>

using namespace vardun_test;

namespace {

// Each test gets a fresh temporary directory and an open TAcctData in it. Vardun.ini in that
// directory is the only settings file involved, so what a test writes there is exactly what the
// plugin reads.
struct OptionsFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TAcctData> data;

    void SetUp() override
    {
        // Program paths are set before any plugin is built, so every plugin created by Loaded()
        // resolves its defaults (such as Path == ProfileDir()) and its settings file against this
        // temporary directory.
        SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
        data = std::make_unique<TAcctData>();
        data->Open(dir.path(), dir.path(), true, false, true);
    }
    QString SettingsFile() const { return dir.filePath(QStringLiteral("Vardun.ini")); }
    // The file is truncated, so keys written by an earlier case in a loop cannot leak into the
    // next case. A failed open stops this helper only; the calling test carries on.
    void WriteSettings(const QString& text)
    {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Each call builds a new plugin and runs LoadConfig, so the result reflects the file as it is
    // on disk at that moment. The plugin keeps a pointer to data, which the fixture owns and which
    // outlives it.
    std::unique_ptr<TAcctVardun> Loaded()
    {
        auto plugin = std::make_unique<TAcctVardun>(data.get());
        plugin->LoadConfig();
        return plugin;
    }
    // Gives an empty string when the file cannot be opened. It is used to search the raw text,
    // where a search for a plain-text value then finds nothing.
    QString FileText() const
    {
        QFile file(SettingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// With no Vardun.ini present, every option below must come from its built-in default.
TEST_F(OptionsFixture, DefaultsWithoutASettingsFile)
{
    const auto p = Loaded();
    EXPECT_EQ(p->Path, ProfileDir());
    EXPECT_EQ(p->UserName, "ADMIN");
    EXPECT_EQ(p->Password, "");
    EXPECT_TRUE(p->UseODBC);
    EXPECT_EQ(p->AltVardunProgId, "vardun68.global");
    EXPECT_EQ(p->EmployeeFilter, "finishdate = {}");
    EXPECT_EQ(p->ClientKeyField, "CUSTOMERID");
    EXPECT_EQ(p->SupplierKeyField, "CUSTOMERID");
    EXPECT_EQ(p->ProductKeyField, "PRODUCTID");
    EXPECT_EQ(p->MaintKeyField, "MANO");
    EXPECT_EQ(p->JobCardVersionField, "REV");
    EXPECT_EQ(p->JobCardEmployeeField, "EMPLOYEEID");
    EXPECT_EQ(p->CustomerTechnicalNotesField, "note");
    EXPECT_EQ(p->COGSSortOrder, "SEQ");
    EXPECT_EQ(p->COGSType, ctImmediate);
    EXPECT_TRUE(p->COGSExcludeZeroValue);
    EXPECT_TRUE(p->JobCardFieldFiltering);
    EXPECT_TRUE(p->IncludeContractAssignments);
    EXPECT_FALSE(p->IncludeServiceAssignments);
    EXPECT_TRUE(p->ShippingNotesRequireChecking);
    EXPECT_TRUE(p->JobCardFieldList.isEmpty());
    // A plugin that was never loaded holds the same defaults.
    TAcctVardun fresh(data.get());
    EXPECT_EQ(fresh.UserName, "ADMIN");
    EXPECT_EQ(fresh.EmployeeFilter, "finishdate = {}");
}

TEST_F(OptionsFixture, EveryOptionIsReadAndWrittenThroughTheTable)
{
    // A missing key reads as the default the options are declared with.
    TVardunOptions defaults;
    // The declared defaults cannot know the profile directory, so Path is filled in by hand before
    // comparing.
    defaults.Path = ProfileDir();
    // The cast compares only the TVardunOptions part of the plugin, using that type's operator==.
    EXPECT_TRUE(static_cast<const TVardunOptions&>(*Loaded()) == defaults);

    // Every key with a value other than its default.
    WriteSettings(
        "[General]\r\nPath=/srv/vardun/\r\nUserName=CLERK\r\nPassword=<ENC>c2VjcmV0\r\nUseODBC=0\r\n"
        "UseVardun68=1\r\nAltVardunProgId=vardun70.global\r\nMaintKey=CONTRACTNO\r\nJobCardVersion=VERSION\r\n"
        "JobCardEmployee=TECH\r\nJobCardLoadDetail=1\r\nJobCardLoadEquipment=0\r\nJobCardLoadTasks=1\r\n"
        "ClearCompletedJobCards=1\r\nBillAuthorisation=1\r\nCategoryFiltering=1\r\nTransDelay=7\r\n"
        "[Employees]\r\nFilter=status=1\r\nFieldFiltering=1\r\n[EmployeeFields]\r\n~NAME=true\r\n"
        "[Purchases]\r\nFilter=orderno>\"1000\"\r\n"
        "[Clients]\r\nKeyField=ACCOUNT\r\nFastSync=1\r\nFilter=type=1\r\nLoadContacts=0\r\nFieldFiltering=1\r\n"
        "TechnicalNotesField=jobnote\r\nAllowBillingEmail=0\r\nInvoiceOnly=1\r\n[ClientFields]\r\n~ORGNAME=true\r\n"
        "[Suppliers]\r\nKeyField=ABN\r\nFastSync=1\r\nFilter=type=2\r\nLoadContacts=0\r\nFieldFiltering=1\r\n"
        "TechnicalNotesField=memo\r\nBillOnly=1\r\n[SupplierFields]\r\n~ABN=true\r\n"
        "[Products]\r\nKeyField=BARCODE\r\nFastSync=1\r\nFilter=nonstock=.f.\r\nFieldFiltering=1\r\n"
        "URLField=weblink\r\n[ProductFields]\r\n~DESCRIP=true\r\n"
        "[JobCards]\r\nLoadService=0\r\nLoadContract=0\r\nFieldFiltering=0\r\nFilter=type=\"S\"\r\n"
        "[JobCardFields]\r\n~STATUSCODE=true\r\n"
        "[JobCardLabour]\r\nOverrideDefaults=0\r\n[JobCardMaterial]\r\nOverrideDefaults=0\r\n"
        "[Quotations]\r\nFilter=jobname<>\"\"\r\nFieldFiltering=0\r\n[QuotationFields]\r\n~JOBNAME=true\r\n"
        "[COGS]\r\nCOGSType=2\r\nExcludePurchases=1\r\nExcludeNonStock=1\r\nExcludeZeroValue=0\r\n"
        "EmptyProductIsNonStock=0\r\nCOGSSortOrder=SERVCARDID\r\n[ActiveCategories]\r\n~CC1=true\r\n"
        "[Invoices]\r\nCreateJobs=1\r\nMatchCustomers=0\r\nMarkIncomingAsPosted=1\r\nSingleLineContract=1\r\n"
        "[Receipts]\r\nLoadCustomer=0\r\nCustomerNoCheck=1\r\nMarkIncomingAsPosted=1\r\n"
        "[Bills]\r\nMarkIncomingAsPosted=1\r\nDeliveryRequired=1\r\nUniquifyOrderNumber=1\r\nLineDeptFromJob=0\r\n"
        "PostPaymentIfAnyLineMatch=1\r\nAlwaysTrimIncomingPaymentInvoices=1\r\nFilter=sinvno<>\"\"\r\n"
        "[Assignments]\r\nIncludeNonJob=1\r\nIncludeService=1\r\nIncludeContract=0\r\nFilter=employeeid=\"E001\"\r\n"
        "[Shipping Notes]\r\nChecksRequired=0\r\nAuthorisationRequired=0\r\nAllowNewLines=1\r\n");
    // "section/key" of every value stored.
    auto keys = [this] {
        // Collects "section/key" for each stored value, ignoring the values, so the test can check
        // which keys a save writes.
        const TIniFile file(SettingsFile());
        QStringList out;
        for (const QString& section : file.ReadSections())
            for (const QString& line : file.ReadSectionValues(section))
                out << section + "/" + line.section(QLatin1Char('='), 0, 0);
        return out;
    };
    const QStringList given = keys();
    // A plain copy of the loaded options, kept after the plugin is destroyed.
    const TVardunOptions read = *Loaded();
    EXPECT_EQ(read.TransDelay, 7);
    // A stored COGSType of 2 reads as ctLastInvoice.
    EXPECT_EQ(read.COGSType, ctLastInvoice);
    // OverrideDefaults=0 is read, even though a save never writes it.
    EXPECT_FALSE(read.JobCardLabourOverrideDefaults);

    // Saved into a file of its own, every key is written but those of the read-only options, and
    // reads back the same.
    ASSERT_TRUE(QFile::remove(SettingsFile()));
    auto writer = Loaded();
    // Only the options part of the freshly loaded writer is overwritten with the values read
    // above.
    static_cast<TVardunOptions&>(*writer) = read;
    writer->SaveConfig();
    const QStringList written = keys();
    for (const QString& key : given)
        EXPECT_EQ(written.contains(key), !key.endsWith(QStringLiteral("/OverrideDefaults"))) << key.toStdString();
    TVardunOptions expected = read;
    // Those two keys were not written, so reloading falls back to their default of true instead of
    // the false that was read.
    expected.JobCardLabourOverrideDefaults = true;
    expected.JobCardMaterialOverrideDefaults = true;
    EXPECT_TRUE(static_cast<const TVardunOptions&>(*Loaded()) == expected);
}

TEST_F(OptionsFixture, OlderGeneralKeysAreFallbacks)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const TAcctVardun&)> check;
    };
    // Each case writes only old-style or conflicting keys and checks the single option it affects.
    const Case cases[] = {
        {"old client key only", "[General]\r\nClientKey=ACCOUNT\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.ClientKeyField, "ACCOUNT"); }},
        {"new key wins", "[General]\r\nClientKey=ACCOUNT\r\n[Clients]\r\nKeyField=CARDNO\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.ClientKeyField, "CARDNO"); }},
        {"old supplier keys", "[General]\r\nSupplierKey=ABN\r\nFastSupplierSync=1\r\nSupplierFilter=type=2\r\n",
         [](const TAcctVardun& p) {
             EXPECT_EQ(p.SupplierKeyField, "ABN");
             EXPECT_TRUE(p.FastSupplierSync);
             EXPECT_EQ(p.SupplierFilter, "type=2");
         }},
        {"old client sync and filter", "[General]\r\nFastClientSync=1\r\nClientFilter=x=1\r\n",
         [](const TAcctVardun& p) {
             EXPECT_TRUE(p.FastClientSync);
             EXPECT_EQ(p.ClientFilter, "x=1");
         }},
        {"old COGS type", "[General]\r\nCOGSType=2\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.COGSType, ctLastInvoice); }},
        {"COGS type out of range", "[COGS]\r\nCOGSType=9\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.COGSType, ctImmediate); }},
        {"status only with no field list", "[General]\r\nJobCardStatusOnly=1\r\n",
         [](const TAcctVardun& p) {
             // JobCardStatusOnly with no JobCardFields section produces this two-entry field list.
             // The next case shows that an explicit list takes precedence, with its "~" prefix
             // removed on reading.
             EXPECT_EQ(p.JobCardFieldList, (QStringList{"STATUSCODE=true", "DATECOMP=true"}));
         }},
        {"status only with a field list", "[General]\r\nJobCardStatusOnly=1\r\n[JobCardFields]\r\n~NOTES=true\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.JobCardFieldList, QStringList{"NOTES=true"}); }},
        {"equipment follows detail", "[General]\r\nJobCardLoadDetail=1\r\n",
         [](const TAcctVardun& p) { EXPECT_TRUE(p.JobCardLoadEquipment); }},
        {"equipment of its own", "[General]\r\nJobCardLoadDetail=1\r\nJobCardLoadEquipment=0\r\n",
         [](const TAcctVardun& p) { EXPECT_FALSE(p.JobCardLoadEquipment); }},
        {"password in its encoded form", "[General]\r\nPassword=<ENC>c2VjcmV0\r\n",
         [](const TAcctVardun& p) { EXPECT_EQ(p.Password, "secret"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is overwritten for each case, so the cases do not depend on each other.
        WriteSettings(QString::fromLatin1(c.file));
        c.check(*Loaded());
    }
}

// The file mixes old [General] keys with a read-only option, then gets a new password and a
// category list before it is saved.
TEST_F(OptionsFixture, SaveMovesOldKeysAndKeepsTheSecretOwnerOnly)
{
    WriteSettings("[General]\r\nClientKey=ACCOUNT\r\nJobCardStatusOnly=1\r\nCOGSType=1\r\n"
                  "[JobCardLabour]\r\nOverrideDefaults=0\r\n");
    auto p = Loaded();
    p->Password = "Top Secret";
    p->ActiveCategories = QStringList{"CC1=true"};
    p->SaveConfig();

    TIniFile ini(SettingsFile());
    // The old General/ClientKey is now stored under Clients/KeyField.
    EXPECT_EQ(ini.ReadString("Clients", "KeyField", ""), "ACCOUNT");
    EXPECT_EQ(ini.ReadString("COGS", "COGSType", ""), "1");
    // The old keys are removed from [General] once their values have moved.
    for (const char* old : {"ClientKey", "JobCardStatusOnly", "COGSType"})
        EXPECT_FALSE(ini.ValueExists("General", old)) << old;
    // The field list derived from JobCardStatusOnly is written out explicitly, each entry with a
    // "~" prefix.
    EXPECT_EQ(ini.ReadSectionValues("JobCardFields"), (QStringList{"~STATUSCODE=true", "~DATECOMP=true"}));
    EXPECT_EQ(ini.ReadSectionValues("ActiveCategories"), QStringList{"~CC1=true"});
    // Read-only options are never written back.
    EXPECT_EQ(ini.ReadString("JobCardLabour", "OverrideDefaults", ""), "0");
    EXPECT_FALSE(ini.ValueExists("JobCardMaterial", "OverrideDefaults"));
    // The password is stored in its <ENC> form, and the plain text appears nowhere in the file.
    EXPECT_TRUE(ini.ReadString("General", "Password", "").startsWith("<ENC>"));
    EXPECT_FALSE(FileText().contains("Top Secret"));
    // The masked permission bits must be zero, meaning neither group nor others may read the file.
    EXPECT_EQ(QFile::permissions(SettingsFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    const auto again = Loaded();
    EXPECT_EQ(again->Password, "Top Secret");
    EXPECT_EQ(again->ClientKeyField, "ACCOUNT");
    // COGSType=1, moved to [COGS], reads back as ctEndOfJob.
    EXPECT_EQ(again->COGSType, ctEndOfJob);
    EXPECT_EQ(again->JobCardFieldList, (QStringList{"STATUSCODE=true", "DATECOMP=true"}));
}

// Only the connection options (path, user, password, ODBC, Vardun 6.8 use and ProgId) make
// RestartRequired true after a save; the other options do not.
TEST_F(OptionsFixture, OnlyConnectionOptionsNeedARestart)
{
    struct Case {
        const char* name;
        std::function<void(TAcctVardun&)> change;
        bool modified;
    };
    const Case cases[] = {
        {"nothing", [](TAcctVardun&) {}, false},
        {"TransDelay", [](TAcctVardun& p) { p.TransDelay = 3; }, false},
        {"ClientFilter", [](TAcctVardun& p) { p.ClientFilter = "type=1"; }, false},
        {"field list", [](TAcctVardun& p) { p.ProductFieldList = QStringList{"NAME=true"}; }, false},
        {"Path", [](TAcctVardun& p) { p.Path = "/elsewhere/"; }, true},
        {"UserName", [](TAcctVardun& p) { p.UserName = "OTHER"; }, true},
        {"Password", [](TAcctVardun& p) { p.Password = "changed"; }, true},
        {"UseODBC", [](TAcctVardun& p) { p.UseODBC = false; }, true},
        {"UseVardun68", [](TAcctVardun& p) { p.UseVardun68 = true; }, true},
        {"AltVardunProgId", [](TAcctVardun& p) { p.AltVardunProgId = "vardun70.global"; }, true},
    };
    {
        // A first save gives every case a file that was written by SaveConfig itself, so a
        // repeated save of the loaded values has nothing to change.
        auto first = Loaded();
        first->SaveConfig();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Loaded();
        // Saving the values just loaded must not count as a change.
        p->SaveConfig(); // a save of the loaded values changes nothing
        EXPECT_FALSE(p->RestartRequired());
        c.change(*p);
        p->SaveConfig();
        // RestartRequired reflects this save alone, comparing the connection options against the
        // values loaded into this plugin.
        EXPECT_EQ(p->RestartRequired(), c.modified);
        // The six connection options are set back to the defaults checked in
        // DefaultsWithoutASettingsFile and saved, so the next case starts from the same file.
        auto undo = Loaded();
        undo->Path = ProfileDir();
        undo->UserName = "ADMIN";
        undo->Password = "";
        undo->UseODBC = true;
        undo->UseVardun68 = false;
        undo->AltVardunProgId = "vardun68.global";
        undo->SaveConfig();
    }
}

} // namespace
