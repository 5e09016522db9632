// The Vardun settings frame: every control loads its option and saves it back unchanged, connected
// or not; the column choices, field lists, departments and category mapping come from the data
// folder without writing into it; the handlers and the folder chooser behave.
#include "Conduit_Card.h"
#include "Frame_Categories.h"
#include "IniFile.h"
#include "config_fixture.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace vardunconfig;

namespace {

// A stored file with a value for nearly every option, most of them not the default. CC9, OLDCOLUMN
// and weblink are a department and columns the demo folder does not have.
const QString kEverything = QStringLiteral(
    "UseVardun68=1\r\nAltVardunProgId=vardun68.global\r\nMaintKey=MANO\r\nJobCardVersion=REV\r\n"
    "JobCardEmployee=sales\r\nJobCardLoadDetail=1\r\nJobCardLoadEquipment=0\r\nJobCardLoadTasks=1\r\n"
    "ClearCompletedJobCards=1\r\nBillAuthorisation=1\r\nCategoryFiltering=1\r\nTransDelay=3\r\n"
    "[Employees]\r\nFilter=finishdate = {} and employeeid<>\"E9\"\r\nFieldFiltering=1\r\n"
    "[EmployeeFields]\r\n~NAME=true\r\n~EMAIL=true\r\n"
    "[Purchases]\r\nFilter=orderno>\"1000\"\r\n"
    "[Clients]\r\nKeyField=CUSTOMERID\r\nFastSync=0\r\nFilter=custtype=\"TRADE\"\r\nLoadContacts=0\r\n"
    "FieldFiltering=1\r\nTechnicalNotesField=jobnote\r\nAllowBillingEmail=0\r\nInvoiceOnly=1\r\n"
    "[ClientFields]\r\n~ORGNAME=true\r\n~EMAIL=true\r\n~OLDCOLUMN=true\r\n"
    "[Suppliers]\r\nKeyField=customerid\r\nFastSync=1\r\nFilter=status=1\r\nLoadContacts=1\r\nFieldFiltering=0\r\n"
    "TechnicalNotesField=note\r\nBillOnly=1\r\n"
    "[SupplierFields]\r\n~ABN=true\r\n"
    "[Products]\r\nKeyField=PRODUCTID\r\nFastSync=0\r\nFilter=nonstock=.f.\r\nFieldFiltering=1\r\nURLField=weblink\r\n"
    "[ProductFields]\r\n~DESCRIP=true\r\n"
    "[JobCards]\r\nLoadService=1\r\nLoadContract=0\r\nFieldFiltering=1\r\nFilter=type=\"S\"\r\n"
    "[JobCardFields]\r\n~STATUSCODE=true\r\n~DATECOMP=true\r\n"
    "[JobCardLabour]\r\nOverrideDefaults=0\r\n"
    "[Quotations]\r\nFilter=jobname<>\"\"\r\nFieldFiltering=0\r\n"
    "[QuotationFields]\r\n~JOBNAME=true\r\n"
    "[COGS]\r\nCOGSType=3\r\nExcludePurchases=1\r\nExcludeNonStock=1\r\nExcludeZeroValue=0\r\n"
    "EmptyProductIsNonStock=0\r\nCOGSSortOrder=SERVCARDID\r\n"
    "[ActiveCategories]\r\n~CC1=true\r\n~CC9=true\r\n"
    "[Invoices]\r\nCreateJobs=1\r\nMatchCustomers=0\r\nMarkIncomingAsPosted=1\r\nSingleLineContract=1\r\n"
    "[Receipts]\r\nLoadCustomer=0\r\nCustomerNoCheck=1\r\nMarkIncomingAsPosted=1\r\n"
    "[Bills]\r\nMarkIncomingAsPosted=1\r\nDeliveryRequired=1\r\nUniquifyOrderNumber=1\r\nLineDeptFromJob=0\r\n"
    "PostPaymentIfAnyLineMatch=1\r\nAlwaysTrimIncomingPaymentInvoices=1\r\nFilter=sinvno<>\"\"\r\n"
    "[Assignments]\r\nIncludeNonJob=1\r\nIncludeService=1\r\nIncludeContract=0\r\nFilter=employeeid=\"E001\"\r\n"
    "[Shipping Notes]\r\nChecksRequired=0\r\nAuthorisationRequired=0\r\nAllowNewLines=1\r\n"
    "[Categories]\r\n000=~\r\n001=~CC1\r\n002=~CC9\r\n"
    "[Categories 000]\r\n~Sales - Labour=4-2000\r\n~Sales - "
    "Material=4-1000\r\n~Equipment=4-1000\r\n~Receipts=1-1100\r\n"
    "[Categories 001]\r\n~Sales - Labour=4-2000\r\n~COGS=5-1000\r\n"
    "[Categories 002]\r\n~Sales - Fees=4-1000\r\n");

// Item texts in combo order, including empty ones.
QStringList Items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Takes its list by value and returns the upper-cased copy.
QStringList Upper(QStringList names)
{
    for (QString& name : names)
        name = name.toUpper();
    return names;
}

// Every section but the capabilities (the base frame's own) as "[name]" and its lines.
QStringList Stored(const QString& iniPath)
{
    // Sections come in file order, each as "[name]" followed by its lines, so a change of order, a
    // key or a value all make two results differ.
    const TIniFile file(iniPath);
    QStringList out;
    for (const QString& section : file.ReadSections())
        if (section.compare(QStringLiteral("Capabilities"), Qt::CaseInsensitive) != 0)
            out << "[" + section + "]" << file.ReadSectionValues(section);
    return out;
}

// Only top-level items are read, by their column-0 text. With tickedOnly set, only the checked
// ones are returned.
QStringList Departments(const QTreeWidget* tree, bool tickedOnly)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (!tickedOnly || tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << tree->topLevelItem(i)->text(0);
    return out;
}

// Requires exactly one exact match. A failed ASSERT here returns from this helper only, so the
// calling test goes on.
void Tick(TCheckList* list, const QString& name, bool on)
{
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QStringList Section(const QString& iniPath, const QString& section)
{
    return TIniFile(iniPath).ReadSectionValues(section);
}

} // namespace

// For each case, the stored options must come back byte for byte after a load and save with no
// edits. This covers both roads while connected, and the not-connected frame.
TEST_F(VardunConfig, LoadingAndSavingWithoutEditsKeepsEveryStoredValue)
{
    struct Case {
        const char* what;
        const char* general;
        bool connect;
    };
    const Case cases[] = {
        {"connected, data provider", "", true},
        {"connected, automation server only", "UseODBC=0\r\n", true},
        {"not connected", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's [General] lines come first, so they join the fixture's [General] section
        // before kEverything's first section starts.
        Settings(QString::fromLatin1(c.general) + kEverything, c.connect);
        // The file as this plugin writes it, before the frame is shown.
        Plugin().SaveConfig();
        const QStringList before = Stored(Plugin().Config().FilePath());
        prompt.Messages.clear();
        auto frame = LoadedFrame();
        // Only while not connected does loading prompt, with its one notice.
        EXPECT_EQ(prompt.Messages.size(), c.connect ? 0 : 1);
        frame->SaveToAccount();
        Plugin().SaveConfig();
        // Nothing differs from what was stored, so no restart is asked for.
        EXPECT_FALSE(Plugin().RestartRequired());
        EXPECT_EQ(Stored(Plugin().Config().FilePath()), before);
        // Disconnects before the next case's Settings replaces the plugin.
        Plugin().SetConnected(false);
    }
}

// Loads every option while not connected and snapshots them. It then resets the plugin's options
// to defaults and saves the frame, so each value that comes back must have come from a control.
TEST_F(VardunConfig, EveryOptionShownIsSavedFromItsControl)
{
    Settings(kEverything, false);
    auto frame = LoadedFrame();
    // Copies only the TVardunOptions part of the plugin.
    const TVardunOptions shown = Plugin();
    // Assigns through the base reference, so only the options are reset and the rest of the plugin
    // stays as loaded.
    static_cast<TVardunOptions&>(Plugin()) = TVardunOptions();
    frame->SaveToAccount();

    using O = TVardunOptions;
    const O defaults;
    O expected = shown;
    // No control shows these; the field lists and departments only while connected.
    for (bool O::*option :
         {&O::CustomerAllowBillingEmail, &O::JobCardLabourOverrideDefaults, &O::JobCardMaterialOverrideDefaults,
          &O::EmployeeFieldFiltering, &O::CustomerFieldFiltering, &O::SupplierFieldFiltering, &O::ProductFieldFiltering,
          &O::JobCardFieldFiltering, &O::QuotationFieldFiltering})
        expected.*option = defaults.*option;
    // The same reset for the list options, which are not saved from the frame while it is not
    // connected.
    for (QStringList O::*option :
         {&O::EmployeeFieldList, &O::CustomerFieldList, &O::SupplierFieldList, &O::ProductFieldList,
          &O::JobCardFieldList, &O::QuotationFieldList, &O::ActiveCategories})
        expected.*option = defaults.*option;
    // A column named as the stored one but for letter case keeps the stored spelling ("customerid"
    // and "note" are the defaults' columns); the notes columns are shown upper-cased.
    expected.SupplierKeyField = defaults.SupplierKeyField;
    // The stored value was reset to the default, so the combo's upper-cased JOBNOTE no longer
    // matches it but for case and is written as shown.
    expected.CustomerTechnicalNotesField = QStringLiteral("JOBNOTE");
    EXPECT_TRUE(static_cast<const O&>(Plugin()) == expected);
}

TEST_F(VardunConfig, ConnectedTheControlsShowTheirOptionsAndTheDataFolderColumns)
{
    Settings(kEverything, true);
    auto frame = LoadedFrame();
    // The path shown is the data folder Settings wrote into [General].
    EXPECT_EQ(frame->cbPath->text(), world->DataDir);
    EXPECT_EQ(frame->editUser->text(), QStringLiteral("admin"));
    EXPECT_EQ(frame->editPass->text(), vardun_test::kPassword);
    EXPECT_EQ(frame->editPass->echoMode(), QLineEdit::Password);
    // A password longer than its box shows from its first character, its end running out of sight.
    EXPECT_EQ(frame->editPass->cursorPosition(), 0);
    EXPECT_TRUE(frame->editProgId->isEnabled());
    // kEverything stores TransDelay=3, overriding the fixture's missing value.
    EXPECT_EQ(frame->spinTransDelay->value(), 3);
    EXPECT_EQ(frame->comboCOGSType->currentText(), QStringLiteral("Last Invoice or Complete"));
    EXPECT_EQ(frame->comboCOGSSortOrder->currentText(), QStringLiteral("SERVCARDID"));
    // The customer lock box is ticked as stored (InvoiceOnly=1) but disabled, because [Clients]
    // FastSync=0. The supplier one is enabled, because its FastSync=1.
    EXPECT_FALSE(frame->cbLockedCustomerInvoice->isEnabled());
    EXPECT_TRUE(frame->cbLockedCustomerInvoice->isChecked());
    EXPECT_TRUE(frame->cbLockedBills->isEnabled());
    EXPECT_EQ(frame->memoQuotationFilter->toPlainText(), QStringLiteral("jobname<>\"\""));

    // The key drop-downs list exactly the customer table's columns, and only those.
    std::unique_ptr<TDataSet> customers = Plugin().OpenView(QStringLiteral("customer"), QString(), QString());
    // A guard: with more than 30 columns the equalities below compare a real column list, not two
    // empty ones.
    ASSERT_GT(customers->FieldCount(), 30);
    EXPECT_EQ(Items(frame->comboClientKey), customers->FieldNames());
    EXPECT_EQ(Items(frame->comboSupplierKey), customers->FieldNames());
    EXPECT_FALSE(frame->comboClientKey->isEditable());
    // Stored as CUSTOMERID, but shown in the table's own spelling, since the combo is not editable
    // and only lists real columns.
    EXPECT_EQ(frame->comboClientKey->currentText(), QStringLiteral("customerid"));
    // Technical notes upper-cased; a URL column may be none, and a stored one the table lacks
    // is still offered.
    EXPECT_EQ(frame->comboClientTechNote->currentText(), QStringLiteral("JOBNOTE"));
    EXPECT_EQ(Items(frame->comboClientTechNote), Upper(customers->FieldNames()));
    // Item 0 is the empty choice, meaning no URL column.
    EXPECT_EQ(frame->comboProductURL->itemText(0), QString());
    // weblink is not a customer or product column in the demo folder, yet it is kept as the
    // current text.
    EXPECT_EQ(frame->comboProductURL->currentText(), QStringLiteral("weblink"));
    // The first real column follows the empty item.
    EXPECT_EQ(Items(frame->comboProductURL).mid(1, 1), QStringList{"productid"});
    EXPECT_TRUE(Items(frame->comboMaintKey).contains(QStringLiteral("mainseq")));
    EXPECT_EQ(frame->comboJobCardEmployee->currentText(), QStringLiteral("sales"));
    EXPECT_TRUE(Items(frame->comboJobCardVersion).contains(QStringLiteral("rev")));

    // Field lists: the kind's columns upper-cased, ticked as stored, enabled as their box.
    EXPECT_EQ(frame->clbCustomerFields->count(), customers->FieldCount());
    EXPECT_EQ(frame->clbCustomerFields->TickedNames(), (QStringList{"ORGNAME", "EMAIL"}));
    EXPECT_TRUE(frame->cbCustomerFields->isChecked());
    EXPECT_TRUE(frame->clbCustomerFields->isEnabled());
    EXPECT_EQ(frame->clbSupplierFields->TickedNames(), QStringList{"ABN"});
    // Disabled because [Suppliers] FieldFiltering=0, though its stored tick is still shown.
    EXPECT_FALSE(frame->clbSupplierFields->isEnabled());
    EXPECT_EQ(frame->clbEmployeeFields->TickedNames(), (QStringList{"NAME", "EMAIL"}));
    EXPECT_TRUE(frame->clbEmployeeFields->Names().contains(QStringLiteral("FINISHDATE")));
    // Ticks follow the list's own order, not the stored order, which lists STATUSCODE first.
    EXPECT_EQ(frame->clbJobCardFields->TickedNames(), (QStringList{"DATECOMP", "STATUSCODE"}));
    EXPECT_EQ(frame->clbQuotationFields->TickedNames(), QStringList{"JOBNAME"});
    EXPECT_FALSE(frame->cbQuotationFields->isChecked());
    EXPECT_EQ(frame->clbProductFields->TickedNames(), QStringList{"DESCRIP"});

    // Departments from the data folder, ticked from ActiveCategories.
    EXPECT_EQ(Departments(frame->clbActiveCategories, false), (QStringList{"CC1", "CC2"}));
    EXPECT_EQ(Departments(frame->clbActiveCategories, true), QStringList{"CC1"});
    // Column 1 holds the department's name from the data folder.
    EXPECT_EQ(frame->clbActiveCategories->topLevelItem(1)->text(1), QStringLiteral("Installation"));
}

TEST_F(VardunConfig, NotConnectedTheColumnsAreFreeTextAndTheListsStayAsStored)
{
    Settings(kEverything, false);
    auto frame = LoadedFrame();
    ASSERT_EQ(prompt.Messages,
              QStringList{QStringLiteral("Plugin is not connected. Not all options will be visible ...")});
    // Only the first two tabs stay visible without a connection.
    for (int i = 2; i < frame->pcConfig->count(); ++i)
        EXPECT_FALSE(frame->pcConfig->isTabVisible(i)) << frame->pcConfig->tabText(i).toStdString();
    for (QComboBox* combo :
         {frame->comboClientKey, frame->comboSupplierKey, frame->comboProductKey, frame->comboProductURL,
          frame->comboMaintKey, frame->comboJobCardVersion, frame->comboJobCardEmployee}) {
        EXPECT_TRUE(combo->isEditable()) << combo->objectName().toStdString();
        EXPECT_EQ(combo->count(), 0) << combo->objectName().toStdString();
    }
    // Free text shows the stored spelling as it is, with no column list to match against.
    EXPECT_EQ(frame->comboClientKey->currentText(), QStringLiteral("CUSTOMERID"));
    // The notes column is still a choice, of the stored one.
    EXPECT_FALSE(frame->comboClientTechNote->isEditable());
    EXPECT_EQ(frame->comboClientTechNote->currentText(), QStringLiteral("JOBNOTE"));
    for (TCheckList* list : {frame->clbCustomerFields, frame->clbSupplierFields, frame->clbProductFields,
                             frame->clbJobCardFields, frame->clbEmployeeFields, frame->clbQuotationFields})
        EXPECT_EQ(list->count(), 0) << list->objectName().toStdString();
    for (QCheckBox* box :
         {frame->cbCustomerFields, frame->cbProductFields, frame->cbJobCardFields, frame->cbEmployeeFields})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(frame->clbActiveCategories->topLevelItemCount(), 0);

    // Any column name may be typed; the lists, departments and mapping are not touched.
    frame->comboClientKey->setEditText(QStringLiteral("account"));
    frame->comboMaintKey->setEditText(QStringLiteral("prefix"));
    const QStringList customerFields = Plugin().CustomerFieldList;
    const QStringList active = Plugin().ActiveCategories;
    frame->SaveToAccount();
    EXPECT_EQ(Plugin().ClientKeyField, QStringLiteral("account"));
    EXPECT_EQ(Plugin().MaintKeyField, QStringLiteral("prefix"));
    // The combo shows JOBNOTE, but the stored jobnote matches it but for case, so the stored
    // spelling stays.
    EXPECT_EQ(Plugin().CustomerTechnicalNotesField, QStringLiteral("jobnote"));
    EXPECT_EQ(Plugin().CustomerFieldList, customerFields);
    // The boxes showed unchecked, yet the filtering flags keep their stored true, because the
    // lists are not saved without a connection.
    EXPECT_TRUE(Plugin().CustomerFieldFiltering);
    EXPECT_TRUE(Plugin().JobCardFieldFiltering);
    EXPECT_EQ(Plugin().ActiveCategories, active);
    // The mapping from kEverything's [Categories 001] is unchanged.
    EXPECT_EQ(Plugin().Categories.AccountFor(QStringLiteral("CC1"), tcCOGS), QStringLiteral("5-1000"));
}

TEST_F(VardunConfig, SavingWritesTheTicksAndChoicesIntoTheirSections)
{
    Settings(kEverything, true);
    auto frame = LoadedFrame();
    // Three product columns, one more supplier column, CC2 instead of CC1.
    Tick(frame->clbProductFields, QStringLiteral("DESCRIP"), false);
    for (const char* name : {"BARCODE", "PRICE1", "URL"})
        Tick(frame->clbProductFields, QLatin1String(name), true);
    Tick(frame->clbSupplierFields, QStringLiteral("EMAIL"), true);
    // Item 0 is CC1 and item 1 is CC2, in the data folder's order.
    frame->clbActiveCategories->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    frame->clbActiveCategories->topLevelItem(1)->setCheckState(0, Qt::Checked);
    frame->comboClientKey->setCurrentText(QStringLiteral("account"));
    frame->comboClientTechNote->setCurrentText(QStringLiteral("NOTE"));
    frame->comboCOGSType->setCurrentIndex(1);
    frame->comboCOGSSortOrder->setCurrentText(QStringLiteral("SEQ"));
    frame->spinTransDelay->setValue(14);
    frame->cbSupplierFields->setChecked(true);
    // The quotation page's filter and list are saved as the job-card page's are.
    frame->memoQuotationFilter->setPlainText(QStringLiteral("(jobname<>\"\")\nand (dept=\"CC1\")\n"));
    frame->cbQuotationFields->setChecked(true);
    // WORKPERF is a quotation column that is not stored, so saving appends it.
    Tick(frame->clbQuotationFields, QStringLiteral("WORKPERF"), true);
    frame->SaveToAccount();
    Plugin().SaveConfig();

    const QString ini = Plugin().Config().FilePath();
    EXPECT_EQ(Section(ini, QStringLiteral("ProductFields")),
              (QStringList{"~BARCODE=true", "~PRICE1=true", "~URL=true"}));
    // The stored ABN line comes first and the new tick is appended after it.
    EXPECT_EQ(Section(ini, QStringLiteral("SupplierFields")), (QStringList{"~ABN=true", "~EMAIL=true"}));
    // The stored column the table does not have keeps its line.
    EXPECT_EQ(Section(ini, QStringLiteral("ClientFields")),
              (QStringList{"~ORGNAME=true", "~EMAIL=true", "~OLDCOLUMN=true"}));
    // Stored lines keep their place; the department Vardun does not list keeps its tick.
    EXPECT_EQ(Section(ini, QStringLiteral("ActiveCategories")), (QStringList{"~CC9=true", "~CC2=true"}));
    EXPECT_EQ(Section(ini, QStringLiteral("QuotationFields")), (QStringList{"~JOBNAME=true", "~WORKPERF=true"}));
    const TIniFile file(ini);
    // The memo's line break becomes a blank and its trailing newline is dropped:
    // "(jobname<>\"\")\nand (dept=\"CC1\")\n" is saved as "(jobname<>\"\") and (dept=\"CC1\")".
    EXPECT_EQ(file.ReadString(QStringLiteral("Quotations"), QStringLiteral("Filter"), QString()),
              QStringLiteral("(jobname<>\"\") and (dept=\"CC1\")"));
    EXPECT_TRUE(file.ReadBool(QStringLiteral("Quotations"), QStringLiteral("FieldFiltering"), false));
    EXPECT_TRUE(file.ReadBool(QStringLiteral("Suppliers"), QStringLiteral("FieldFiltering"), false));
    EXPECT_EQ(file.ReadString(QStringLiteral("Clients"), QStringLiteral("KeyField"), QString()),
              QStringLiteral("account"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Clients"), QStringLiteral("TechnicalNotesField"), QString()),
              QStringLiteral("NOTE"));
    // The combo's index is what is stored: index 1 saves COGSType=1.
    EXPECT_EQ(file.ReadInteger(QStringLiteral("COGS"), QStringLiteral("COGSType"), -1), 1);
    EXPECT_EQ(file.ReadString(QStringLiteral("COGS"), QStringLiteral("COGSSortOrder"), QString()),
              QStringLiteral("SEQ"));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("General"), QStringLiteral("TransDelay"), -1), 14);
    // What the plugin then selects with.
    EXPECT_EQ(Plugin().DepartmentInClause(), QStringLiteral("i.dept IN (\"CC9\",\"CC2\")"));
}

// Empty extra settings leave every fast sync, every field filter and UseVardun68 off.
TEST_F(VardunConfig, TheSwitchesEnableTheControlsThatDependOnThem)
{
    Settings(QString(), true);
    auto frame = LoadedFrame();
    struct Case {
        QCheckBox* sync;
        QCheckBox* locked;
    };
    for (const Case& c : {Case{frame->cbFastClientSync, frame->cbLockedCustomerInvoice},
                          Case{frame->cbFastSupplierSync, frame->cbLockedBills}}) {
        SCOPED_TRACE(c.sync->objectName().toStdString());
        EXPECT_FALSE(c.locked->isEnabled());
        c.sync->setChecked(true);
        EXPECT_TRUE(c.locked->isEnabled());
        c.locked->setChecked(true);
        // Turning the sync off disables the lock box but keeps its tick, and the tick is what gets
        // saved.
        c.sync->setChecked(false);
        EXPECT_FALSE(c.locked->isEnabled());
        EXPECT_TRUE(c.locked->isChecked());
    }
    frame->SaveToAccount();
    EXPECT_FALSE(Plugin().FastClientSync);
    // The client lock was ticked inside the loop while its sync was on, and it is saved even
    // though the sync is now off.
    EXPECT_TRUE(Plugin().LockCustomerLoadToPendingInvoice);

    EXPECT_FALSE(frame->editProgId->isEnabled());
    frame->cbUseVardun68->setChecked(true);
    EXPECT_TRUE(frame->editProgId->isEnabled());

    const std::pair<QCheckBox*, TCheckList*> lists[] = {
        {frame->cbCustomerFields, frame->clbCustomerFields}, {frame->cbSupplierFields, frame->clbSupplierFields},
        {frame->cbJobCardFields, frame->clbJobCardFields},   {frame->cbProductFields, frame->clbProductFields},
        {frame->cbEmployeeFields, frame->clbEmployeeFields}, {frame->cbQuotationFields, frame->clbQuotationFields},
    };
    for (const auto& [box, list] : lists) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setChecked(true);
        EXPECT_TRUE(list->isEnabled());
        box->setChecked(false);
        EXPECT_FALSE(list->isEnabled());
    }
}

// Runs once per road against a fresh copy of the data folder. Loading and saving the frame must
// change no queue, log or queue mark, no data-folder file list, and no application-folder file.
TEST_F(VardunConfig, OpeningTheFrameWritesNothingIntoVardun)
{
    // Every fast sync on, customers in lock mode: their own selections would queue and mark cards.
    const QString fast = QStringLiteral(
        "[Clients]\r\nFastSync=1\r\nInvoiceOnly=1\r\n[Suppliers]\r\nFastSync=1\r\nBillOnly=1\r\n"
        "[Products]\r\nFastSync=1\r\n");
    // What the pre-loads write: the queue, its log and the cards' and products' queue marks, and
    // the files of the folder but the views' own scratch tables of the automation road.
    auto state = [this] {
        QStringList out;
        // Each table's rows in full, so a change to any queue mark in the customer or product
        // tables shows.
        for (const char* table : {"accqueue", "acclog", "customer", "product"})
            out << world->Rows(QStringLiteral("select * from ") + QLatin1String(table));
        for (const QString& file : Snapshot(world->DataDir).keys())
            if (!file.startsWith(TAcctVardun::TempTablePrefix(), Qt::CaseInsensitive))
                out << file;
        return out;
    };
    for (const bool provider : {true, false}) {
        SCOPED_TRACE(provider ? "data provider" : "automation server");
        // A new world each pass, so the second road does not start from what the first left
        // behind.
        world = std::make_unique<vardun_test::TVardunWorld>(true, false);
        Settings((provider ? QString() : QStringLiteral("UseODBC=0\r\n")) + fast, true);
        const QStringList before = state();
        const auto dataBefore = Snapshot(world->DataDir);
        const auto appBefore = Snapshot(world->AppDir);
        auto frame = LoadedFrame();
        frame->SaveToAccount();
        // More than 30 key choices proves the frame really read the customer table, so the
        // unchanged state is not simply from reading nothing.
        EXPECT_GT(frame->comboClientKey->count(), 30);
        EXPECT_EQ(state(), before);
        // The cache file of the profiles and the local store.
        EXPECT_EQ(Snapshot(world->AppDir), appBefore);
        // The data provider reads without a trace; the automation server's views leave scratch
        // tables, removed when the plugin disconnects.
        if (provider) {
            EXPECT_EQ(Snapshot(world->DataDir), dataBefore);
        }

        // A scan's own selection does queue the cards: the checks above would have shown it.
        Plugin().getDataSet(TCustomer::StaticClass(), QStringLiteral(".f."));
        EXPECT_NE(state(), before);
        // Disconnecting removes the automation road's scratch tables before the next pass.
        Plugin().SetConnected(false);
    }
}

TEST_F(VardunConfig, TheCategoriesPageMapsDepartmentsToTheGLAccounts)
{
    Settings(kEverything, true);
    auto frame = LoadedFrame();
    EXPECT_TRUE(frame->pcConfig->isTabVisible(frame->pcConfig->indexOf(frame->tsCategories)));
    TFrameCategories* grid = frame->FrameCategories;
    // One row for the default mapping and one per data-folder department. Rows 1 and 2 carry the
    // departments' names.
    ASSERT_EQ(grid->memAccounts->rowCount(), 3);
    EXPECT_EQ(grid->memAccounts->item(1, TFrameCategories::ColName)->text(), QStringLiteral("Service"));
    EXPECT_EQ(grid->memAccounts->item(1, TFrameCategories::AccountColumn(tcCOGS))->text(), QStringLiteral("5-1000"));
    EXPECT_EQ(grid->memAccounts->item(2, TFrameCategories::ColName)->text(), QStringLiteral("Installation"));
    // Vardun keeps no payment-type accounts.
    EXPECT_FALSE(grid->PayTypesLoaded());

    // The drop-down offers the account codes with their names, and stores the code.
    const QModelIndex cell = grid->memAccounts->index(2, TFrameCategories::AccountColumn(tcSalesGeneral));
    QAbstractItemDelegate* delegate = grid->gridAccounts->itemDelegateForIndex(cell);
    // The editor is made outside the view, so the unique_ptr owns it and deletes it.
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->gridAccounts, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    delegate->setEditorData(combo, cell);
    // The empty first item clears a cell. The codes follow in ascending order.
    EXPECT_EQ(Items(combo), (QStringList{"", "1-1100", "1-1200", "1-1300", "4-1000", "4-2000", "5-1000", "6-1000"}));
    combo->setCurrentIndex(combo->findText(QStringLiteral("4-2000")));
    // Column 1 of the combo's model holds the account name beside each code.
    EXPECT_EQ(combo->model()->index(combo->currentIndex(), 1).data().toString(), QStringLiteral("Labour Income"));
    // Writes the chosen code into the cell, and SaveToAccount then reads the grid back into the
    // plugin's mapping.
    delegate->setModelData(combo, grid->memAccounts, cell);
    frame->SaveToAccount();
    EXPECT_EQ(Plugin().Categories.AccountFor(QStringLiteral("CC2"), tcSalesGeneral), QStringLiteral("4-2000"));
    // The department the data folder no longer lists keeps its mapping.
    EXPECT_EQ(Plugin().Categories.AccountFor(QStringLiteral("CC9"), tcSalesFees), QStringLiteral("4-1000"));
}

TEST_F(VardunConfig, TheFolderButtonStartsInTheCurrentFolder)
{
    Settings(QString(), false);
    auto frame = LoadedFrame();
    QStringList asked;
    QString answer;
    // Replaces the folder dialog, recording each caption and start folder, and answers with
    // whatever answer holds.
    frame->GetExistingDirectory = [&](const QString& caption, const QString& folder) {
        asked << caption + "|" + folder;
        return answer;
    };
    // answer is still empty here, which stands for a cancelled dialog.
    frame->cbPath->Button->click();
    EXPECT_EQ(asked, QStringList{"Path to Vardun|" + world->DataDir});
    EXPECT_EQ(frame->cbPath->text(), world->DataDir); // nothing chosen

    // A folder inside the world's temporary directory. The chooser is never shown, so the folder
    // need not exist.
    answer = world->Dir.filePath(QStringLiteral("other"));
    frame->cbPath->Button->click();
    EXPECT_EQ(frame->cbPath->text(), answer);
    frame->SaveToAccount();
    EXPECT_EQ(Plugin().Path, answer);
}

// Starts at the path edit and, for each expected widget, records the current one, then steps to
// the next focus-chain widget that takes tab focus, is visible and enabled, and lies inside
// Panel1.
TEST_F(VardunConfig, TheGeneralPageIsWalkedTopToBottom)
{
    // UseVardun68=1 enables editProgId, so it takes part in the walk.
    Settings(QStringLiteral("UseVardun68=1\r\n"), true);
    auto frame = LoadedFrame();
    // Shown so that the visibility and focus checks see the real page.
    frame->show();
    const QList<QWidget*> expected = {frame->cbPath->Edit,  frame->cbPath->Button,      frame->editUser,
                                      frame->editPass,      frame->cbUseODBC,           frame->cbUseVardun68,
                                      frame->editProgId,    frame->cbCategoryFiltering, frame->clbActiveCategories,
                                      frame->spinTransDelay};
    QStringList walked;
    QWidget* w = frame->cbPath->Edit;
    for (int i = 0; i < expected.size(); ++i) {
        walked << w->objectName();
        // The focus chain is circular, so the search always ends, at worst back at the first
        // widget.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(frame.get()) || !w->isEnabled()
               || !frame->Panel1->isAncestorOf(w));
    }
    QStringList names;
    for (QWidget* e : expected)
        names << e->objectName();
    EXPECT_EQ(walked, names);
}
