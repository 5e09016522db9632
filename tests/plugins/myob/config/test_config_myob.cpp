// The MYOB settings frame: every control loads its option and saves it back unchanged, the lists
// come from the company file while connected, and the fixed lists, waits and file choosers behave.
#include "Frame_Categories.h"
#include "IniFile.h"
#include "config_fixture.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace myobconfig;

namespace {

// A stored file with a value for nearly every option, none of them a default but the login (the
// demo company file's administrator has no password).
const QString kEverything = QStringLiteral(
    "UserName=Administrator\r\nUseCardID=0\r\nCheckTransactions=1\r\n"
    "CategoryMapping=2\r\nDefaultTaxCode=FRE\r\nRoundingTaxCode=N-T\r\nSQLArchiveEnabled=1\r\nSQLArchivePath=/tmp/sql/"
    "\r\n"
    "[Bills]\r\nCheckOrder=1\r\nCheckInvoice=1\r\n"
    "[Invoices]\r\nImportPO=1\r\nUseSiteAddress=1\r\nNumberPrefix=INV\r\nStatus=OR\r\nType=1\r\nDescriptionID=S100\r\n"
    "Delivery=E\r\nUseDefaultPricing=1\r\nTaxInclusive=0\r\nFilter=invoicestatusid<>'Q'\r\n"
    "[Jobs]\r\nType=2\r\nPrefix=WO\r\n"
    "[Receipts]\r\nPrepaymentsEnabled=1\r\nPrepaymentsGLCode=2-1400\r\nPrepaymentsTaxCode=FRE\r\nPrefix=R\r\nFilter="
    "memo<>''\r\n"
    "[Purchases]\r\nFilter=isthirdpartycard='N'\r\n[JobCards]\r\nFilter=jobname<>''\r\n"
    "[Customers]\r\nFilter=isinactive='N'\r\nCustomersAreCompanies=1\r\n"
    "[Products]\r\nFilter=itemissold='Y'\r\n[Scripts]\r\nFilter=left(itemnumber,1)='\\'\r\n"
    "[Labour]\r\nSource=0\r\nFilter=isinactive='N'\r\n[ProductCodes]\r\nListID=2\r\n"
    "[Category]\r\n000=~\r\n001=~CC1\r\n002=~CC9\r\n"
    "[Category 000]\r\n~Sales - Labour=4-2000\r\n~Sales - Material=4-1000\r\n~Equipment=4-1000\r\n~Receipts=1-1100\r\n"
    "[Category 001]\r\n~Sales - Labour=4-2000\r\n~COGS=5-1000\r\n"
    "[Category 002]\r\n~Sales - Fees=4-1000\r\n"
    "[PayTypes]\r\n~CASH=1-1100\r\n~Visa=1-1100\r\n~OTHER=1-1100\r\n");

// Returns the text of column 0 of each row, top to bottom; an empty model gives an empty list.
QStringList Codes(const QAbstractItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

} // namespace

// Runs connected and then not: loading the frame and saving it straight back must leave every
// option and every stored section as it was, both in memory and in the file.
TEST_F(MyobConfig, LoadingAndSavingWithoutEditsKeepsEveryStoredValue)
{
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        // The password only where no login is tried.
        Settings(connected ? kEverything : QStringLiteral("Password=<ENC>c2VjcmV0\r\nSleepCount=3\r\n") + kEverything);
        // Takes its snapshots before the frame touches anything: every option as text, and the
        // section names as stored.
        const QStringList before = Options(*plugin);
        const QStringList storedBefore = TIniFile(plugin->Config().FilePath()).ReadSections();
        if (connected) {
            // Connecting first lets the frame fill its lookups from the company file.
            plugin->SetConnected(true);
            ASSERT_TRUE(plugin->Connected()) << debug.join("\n").toStdString();
        }
        // Cleared so only this load's messages count: none while connected, and one warning when
        // not.
        prompt.Messages.clear();
        auto frame = LoadedFrame();
        EXPECT_EQ(prompt.Messages.size(), connected ? 0 : 1);
        frame->SaveToAccount();
        plugin->SaveConfig();
        EXPECT_FALSE(plugin->RestartRequired());
        EXPECT_EQ(Options(*plugin), before);
        // Disconnected before NewPlugin replaces the plugin with one that reads the file from
        // scratch.
        plugin->SetConnected(false);

        // And as the file holds them: a plugin reading it anew has every value.
        NewPlugin();
        plugin->LoadConfig();
        EXPECT_EQ(Options(*plugin), before);
        // Sections the frame shows no control for must survive the save as well.
        for (const QString& section : storedBefore)
            EXPECT_TRUE(TIniFile(plugin->Config().FilePath()).SectionExists(section)) << section.toStdString();
    }
}

TEST_F(MyobConfig, ControlsShowTheirOptions)
{
    Settings(kEverything);
    plugin->SetConnected(true);
    auto frame = LoadedFrame();
    EXPECT_EQ(frame->editMYOB->text(), program);
    EXPECT_EQ(frame->EditPath->text(), company);
    EXPECT_EQ(frame->editUser->text(), QStringLiteral("Administrator"));
    EXPECT_EQ(frame->editPass->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(frame->cbSQLArchive->isChecked());
    EXPECT_EQ(frame->EditSQLArchive->text(), QStringLiteral("/tmp/sql/"));
    EXPECT_FALSE(frame->cbUseCardID->isChecked());
    EXPECT_TRUE(frame->cbCheckTransactions->isChecked());
    // Stored codes as they are shown: CategoryMapping=2 is "Categories", Status=OR is "Sales
    // Order", Type=1 is "Item Invoice", Delivery=E is "To be Emailed", the Jobs Type=2 is "Sales
    // Order" and the Labour Source=0 is "Items".
    EXPECT_EQ(frame->comboCategories->currentText(), QStringLiteral("Categories"));
    EXPECT_EQ(frame->cbInvoiceStatus->currentText(), QStringLiteral("Sales Order"));
    EXPECT_EQ(frame->cbInvoiceType->currentText(), QStringLiteral("Item Invoice"));
    EXPECT_EQ(frame->cbInvoiceDelivery->currentText(), QStringLiteral("To be Emailed"));
    // Type=1 allows current pricing to be forced, so the stored UseDefaultPricing=1 shows as
    // enabled and ticked.
    EXPECT_TRUE(frame->cbInvoiceDefaultPricing->isEnabled());
    EXPECT_TRUE(frame->cbInvoiceDefaultPricing->isChecked());
    EXPECT_EQ(frame->cbJobType->currentText(), QStringLiteral("Sales Order"));
    EXPECT_EQ(frame->cbLabourCodesSource->currentText(), QStringLiteral("Items"));
    EXPECT_EQ(frame->memoInvoiceFilter->toPlainText(), QStringLiteral("invoicestatusid<>'Q'"));
    // The lookups over the company file's lists, each showing its option.
    EXPECT_EQ(frame->cbDefaultTaxCode->Value(), QStringLiteral("FRE"));
    EXPECT_EQ(frame->cbRoundingTaxCode->Value(), QStringLiteral("N-T"));
    // The list is a leading empty entry followed by the tax codes of the company file.
    EXPECT_EQ(frame->cbPrepayTaxCode->Codes(), (QStringList{"", "FRE", "GST", "N-T"}));
    EXPECT_EQ(frame->cbPrepayGLCode->Value(), QStringLiteral("2-1400"));
    // Posting accounts are listed and header accounts are not.
    EXPECT_TRUE(frame->cbPrepayGLCode->Codes().contains(QStringLiteral("4-1000")));
    EXPECT_FALSE(frame->cbPrepayGLCode->Codes().contains(QStringLiteral("4-0000"))); // a header
    // While connected, the categories tab is visible.
    EXPECT_TRUE(frame->pcConfig->isTabVisible(frame->pcConfig->indexOf(frame->tsCategories)));
}

TEST_F(MyobConfig, TheMappingGridListsTheCategoriesOverTheAccountNumbers)
{
    Settings(kEverything);
    plugin->SetConnected(true);
    auto frame = LoadedFrame();
    TFrameCategories* grid = frame->FrameCategories;
    // Mapped to categories: the company file's two cost centres after the default row.
    ASSERT_EQ(grid->memAccounts->rowCount(), 3);
    // Row 1 is CC1, shown as "Service", holding the 5-1000 COGS that its [Category 001] section
    // stores; row 2, written below, is CC2.
    EXPECT_EQ(grid->memAccounts->item(1, TFrameCategories::ColName)->text(), QStringLiteral("Service"));
    EXPECT_EQ(grid->memAccounts->item(1, TFrameCategories::AccountColumn(tcCOGS))->text(), QStringLiteral("5-1000"));
    ASSERT_TRUE(grid->PayTypesLoaded());
    // There are five payment-type rows, although the file stores three.
    EXPECT_EQ(grid->memPayTypes->rowCount(), 5);

    // A pick in the drop-down stores the account's number, which the writers read as an account.
    const QModelIndex cell = grid->memAccounts->index(2, TFrameCategories::AccountColumn(tcSalesGeneral));
    // The delegate's editor is made directly and owned here, and setEditorData loads the cell's
    // current value into it.
    QAbstractItemDelegate* delegate = grid->gridAccounts->itemDelegateForIndex(cell);
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->gridAccounts, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    delegate->setEditorData(combo, cell);
    // The list is an empty entry followed by the account numbers in ascending order; the header
    // 4-0000 is absent.
    EXPECT_EQ(Codes(combo->model()),
              (QStringList{"", "1-1100", "1-1200", "1-1300", "2-1400", "4-1000", "4-2000", "5-1000", "6-1000"}));
    combo->setCurrentIndex(combo->findText(QStringLiteral("4-2000")));
    // Column 1 of the combo model carries the account's name beside its number.
    EXPECT_EQ(combo->model()->index(combo->currentIndex(), 1).data().toString(), QStringLiteral("Labour Income"));
    delegate->setModelData(combo, grid->memAccounts, cell);
    // setModelData writes the pick into the grid, and SaveToAccount copies the grid into the
    // plugin's categories, with row 2 being CC2.
    frame->SaveToAccount();
    EXPECT_EQ(plugin->Categories.Find(QStringLiteral("CC2"))->GetValue(QStringLiteral("Sales - General")),
              QStringLiteral("4-2000"));
    // ImportAccountNumber reads "4-2000" as 42000: the dash is dropped and the digits are taken as
    // one number.
    EXPECT_EQ(plugin->ImportAccountNumber(QString(), QStringLiteral("CC2"), tcSalesGeneral), 42000);
    // The category the company file no longer lists keeps its mapping.
    EXPECT_EQ(plugin->Categories.Find(QStringLiteral("CC9"))->GetValue(QStringLiteral("Sales - Fees")),
              QStringLiteral("4-1000"));
}

// When not connected, the frame warns once, shows the stored password in the clear, hides the tabs
// that need the company file and saves every option back unchanged.
TEST_F(MyobConfig, NotConnectedTheLookupsAndTheMappingStayAsStored)
{
    // The stored password line comes before kEverything, so there is a password for the field to
    // show.
    Settings(QStringLiteral("Password=<ENC>c2VjcmV0\r\n") + kEverything);
    auto frame = LoadedFrame();
    EXPECT_EQ(frame->editPass->text(), QStringLiteral("secret"));
    ASSERT_EQ(prompt.Messages,
              QStringList{QStringLiteral("Plugin is not connected. Not all options will be visible ...")});
    // Only the first two tabs stay visible.
    for (int i = 2; i < frame->pcConfig->count(); ++i)
        EXPECT_FALSE(frame->pcConfig->isTabVisible(i)) << frame->pcConfig->tabText(i).toStdString();
    // Without the company file, a lookup holds only its empty entry and the stored code.
    EXPECT_EQ(frame->cbDefaultTaxCode->Codes(), (QStringList{"", "FRE"}));
    const QStringList before = Options(*plugin);
    frame->SaveToAccount();
    EXPECT_EQ(Options(*plugin), before);
}

TEST_F(MyobConfig, FixedListsMapTheirValuesAndUnknownOnesToTheLastEntry)
{
    struct Case {
        const char* status;
        const char* statusShown;
        const char* statusSaved;
        const char* delivery;
        const char* deliveryShown;
        const char* deliverySaved;
    };
    // Known codes show their entry and are saved as read. Any other code, including "q" in lower
    // case, selects the last entry and saves that entry's code: "X" shows "Invoice" and saves "I",
    // while "Z" or an empty delivery shows "Already Printed or Sent" and saves "A".
    const Case cases[] = {
        {"Q", "Quotation", "Q", "P", "To be Printed", "P"},
        {"OR", "Sales Order", "OR", "B", "To be Printed and Emailed", "B"},
        {"X", "Invoice", "I", "Z", "Already Printed or Sent", "A"},
        {"q", "Invoice", "I", "", "Already Printed or Sent", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Only these two options are stored; everything else takes its default.
        Settings(QStringLiteral("[Invoices]\r\nStatus=%1\r\nDelivery=%2\r\n").arg(c.status, c.delivery));
        auto frame = LoadedFrame();
        EXPECT_EQ(frame->cbInvoiceStatus->currentText(), QString::fromLatin1(c.statusShown));
        EXPECT_EQ(frame->cbInvoiceDelivery->currentText(), QString::fromLatin1(c.deliveryShown));
        frame->SaveToAccount();
        EXPECT_EQ(plugin->InvoiceStatus, QString::fromLatin1(c.statusSaved));
        EXPECT_EQ(plugin->InvoiceDelivery, QString::fromLatin1(c.deliverySaved));
    }
}

TEST_F(MyobConfig, OnlyItemAndTimeBillingInvoicesCanForceCurrentPricing)
{
    // Type 0 is stored with current pricing on, yet the frame shows the box disabled and clear.
    Settings(QStringLiteral("[Invoices]\r\nType=0\r\nUseDefaultPricing=1\r\n"));
    auto frame = LoadedFrame();
    // Stored on, but a service invoice has no prices to force.
    EXPECT_FALSE(frame->cbInvoiceDefaultPricing->isEnabled());
    EXPECT_FALSE(frame->cbInvoiceDefaultPricing->isChecked());
    // Index 2 enables the box. Returning to 0 disables and clears it even after it was ticked, so
    // false is what gets saved.
    frame->cbInvoiceType->setCurrentIndex(2);
    EXPECT_TRUE(frame->cbInvoiceDefaultPricing->isEnabled());
    frame->cbInvoiceDefaultPricing->setChecked(true);
    frame->cbInvoiceType->setCurrentIndex(0);
    EXPECT_FALSE(frame->cbInvoiceDefaultPricing->isEnabled());
    EXPECT_FALSE(frame->cbInvoiceDefaultPricing->isChecked());
    frame->SaveToAccount();
    EXPECT_FALSE(plugin->InvoiceDefaultPricing);
    EXPECT_EQ(plugin->InvoiceType, 0);
}

TEST_F(MyobConfig, WaitsAreSavedAsTheirOptionsTakeThem)
{
    Settings(QString());
    auto frame = LoadedFrame();
    // One under the other, the two waits show their seconds alike ("0.00 seconds" twice).
    EXPECT_EQ(frame->ceInitSleep->text(), QStringLiteral("0.00"));
    EXPECT_EQ(frame->ceDelay->text(), QStringLiteral("0.00"));
    // 2.7 seconds are saved as a SleepCount of 2, with the fraction dropped rather than rounded up
    // to 3, while PostingDelay keeps 1.25 exactly.
    frame->ceInitSleep->setValue(2.7);
    frame->ceDelay->setValue(1.25);
    frame->SaveToAccount();
    EXPECT_EQ(plugin->SleepCount, 2);
    EXPECT_EQ(plugin->PostingDelay, 1.25);
}

TEST_F(MyobConfig, AFilterTypedOverSeveralLinesIsStoredAsOneLine)
{
    Settings(QString());
    auto frame = LoadedFrame();
    frame->memoCustomerFilter->setPlainText(QStringLiteral("(isinactive='N')\nand (name<>'Walk-in Customer')\n"));
    // The inner newline becomes one space and the trailing newline is removed, so the two lines
    // are stored as one.
    frame->SaveToAccount();
    plugin->SaveConfig();
    EXPECT_EQ(TIniFile(plugin->Config().FilePath())
                  .ReadString(QStringLiteral("Customers"), QStringLiteral("Filter"), QString()),
              QStringLiteral("(isinactive='N') and (name<>'Walk-in Customer')"));
}

TEST_F(MyobConfig, FileButtonsOpenInTheFolderOfTheCurrentPath)
{
    Settings(QString());
    auto frame = LoadedFrame();
    QStringList asked;
    QString answer;
    // Both file dialogs are replaced by lambdas that record caption, folder and filter joined by
    // "|" and return answer; an empty answer means nothing was chosen.
    frame->GetOpenFileName = [&](const QString& caption, const QString& folder, const QString& filter) {
        asked << caption + "|" + folder + "|" + filter;
        return answer;
    };
    frame->GetExistingDirectory = [&](const QString& caption, const QString& folder) {
        asked << caption + "|" + folder;
        return answer;
    };
    frame->editMYOB->setText(QStringLiteral("c:\\premier19\\myobp.exe"));
    frame->EditPath->setText(folder + QStringLiteral("books/clearwtr.myo"));
    frame->EditSQLArchive->setText(QStringLiteral("/var/tmp/sql"));

    // Nothing chosen: the fields keep their text.
    frame->editMYOB->Button->click();
    frame->EditPath->Button->click();
    frame->EditSQLArchive->Button->click();
    // Each dialog opens in the folder part of its field: "c:\premier19\myobp.exe" gives
    // "c:\premier19" despite the backslashes, and the data file gives folder plus "books", while
    // the archive folder is passed whole.
    EXPECT_EQ(asked,
              (QStringList{"MYOB Executable|c:\\premier19|Programs (*.exe)",
                           "MYOB Data File|" + folder + "books|MYOB Data Files (*.myo *.prm *.dat)",
                           "SQL Archive Folder|/var/tmp/sql"}));
    EXPECT_EQ(frame->editMYOB->text(), QStringLiteral("c:\\premier19\\myobp.exe"));

    // A non-empty answer replaces the field's text.
    answer = QStringLiteral("/opt/myob/myobp.exe");
    frame->editMYOB->Button->click();
    EXPECT_EQ(frame->editMYOB->text(), answer);
}
