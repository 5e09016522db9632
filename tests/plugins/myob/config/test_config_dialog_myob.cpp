// The configuration dialog with the MYOB plugin's page: saving its settings file, the restart a
// changed company file needs, and pictures of every page for a person to look at.
#include "Form_Config.h"
#include "Frame_Categories.h"
#include "IniFile.h"
#include "TestPlugins.h"
#include "config_fixture.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

using namespace myobconfig;

namespace {

// The demo settings of scripts/run-demo, with the categories mapped to the cost centres.
const QString kDemo = QStringLiteral(
    "UserName=Administrator\r\nUseCardID=1\r\nSleepCount=0\r\nCategoryMapping=2\r\n"
    "[Invoices]\r\nDescriptionID=S100\r\n"
    "[Category]\r\n000=~\r\n001=~CC1\r\n"
    "[Category 000]\r\n~Sales - Labour=4-2000\r\n~Sales - Material=4-1000\r\n~Sales - General=4-1000\r\n"
    "~Sales - Freight=4-1000\r\n~Sales - Fees=4-1000\r\n~Sales - Rounding=4-1000\r\n~Equipment=4-1000\r\n"
    "~Purchases - Material=5-1000\r\n~Purchases - Freight=5-1000\r\n~Purchases - Rounding=5-1000\r\n"
    "~COGS=5-1000\r\n~Receipts=1-1100\r\n"
    "[Category 001]\r\n~Sales - Labour=4-2000\r\n~Sales - Material=4-1000\r\n~Receipts=1-1100\r\n"
    "[PayTypes]\r\n~CASH=1-1100\r\n~CHEQUE=1-1100\r\n~VISA=1-1100\r\n~EFTPOS=1-1100\r\n");

} // namespace

// Each test starts from the demo settings with the plugin and a memory source both connected, and
// Dialog() builds a fresh dialog on them.
class MyobConfigDialog : public MyobConfig {
protected:
    void SetUp() override
    {
        MyobConfig::SetUp();
        Settings(kDemo);
        plugin->SetConnected(true);
        ASSERT_TRUE(plugin->Connected()) << debug.join("\n").toStdString();
        source = std::make_unique<TMemSource>(store.get());
        source->SetConnected(true);
    }
    void TearDown() override
    {
        // The source is built on the base fixture's store, so it is released before the base
        // teardown.
        source.reset();
        MyobConfig::TearDown();
    }

    // FormShow loads every page from the plugin, the source and tarnwell.ini, so each new dialog
    // shows what was last saved.
    std::unique_ptr<TFormConfig> Dialog()
    {
        auto dialog = std::make_unique<TFormConfig>(source.get(), plugin.get(),
                                                    folder + QStringLiteral("tarnwell.ini"));
        dialog->FormShow();
        return dialog;
    }
    // Returns the target frame cast to the MYOB frame, or null if it is of another type, hence the
    // asserts wherever it is used.
    TConfigMYOB* MyobFrame(const TFormConfig& dialog) { return dynamic_cast<TConfigMYOB*>(dialog.Frame(caTarget)); }

    std::unique_ptr<TMemSource> source;
};

TEST_F(MyobConfigDialog, OkSavesTheMyobSettingsAndAChangedCompanyFileNeedsARestart)
{
    struct Case {
        const char* what;
        std::function<void(TConfigMYOB&)> change;
        bool restart;
    };
    // Only another company file or another login asks for a restart; the invoice prefix takes
    // effect without one.
    const Case cases[] = {
        {"nothing changed", [](TConfigMYOB&) {}, false},
        {"a setting that applies at once", [](TConfigMYOB& f) { f.editInvoicePrefix->setText("INV"); }, false},
        {"another company file", [](TConfigMYOB& f) { f.EditPath->setText("/srv/myob/other.myo"); }, true},
        {"another login", [](TConfigMYOB& f) { f.editUser->setText("Clerk"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Dialog();
        TConfigMYOB* frame = MyobFrame(*dialog);
        ASSERT_NE(frame, nullptr);
        c.change(*frame);
        // BitBtn1Click saves and must report success before the restart flags are read; the memory
        // source never asks for a restart.
        ASSERT_TRUE(dialog->BitBtn1Click());
        EXPECT_EQ(plugin->RestartRequired(), c.restart);
        EXPECT_EQ(source->RestartRequired(), false);
        // Put back for the next case, as a restart would read it.
        plugin->DataFile = company;
        plugin->UserName = QStringLiteral("Administrator");
        // Writing these back to the file makes the next Dialog load the original company file and
        // login again.
        plugin->SaveConfig();
    }
    // The prefix typed in the second case is still stored, since neither later case nor the
    // restore touches it.
    EXPECT_EQ(TIniFile(plugin->Config().FilePath())
                  .ReadString(QStringLiteral("Invoices"), QStringLiteral("NumberPrefix"), QString()),
              QStringLiteral("INV"));
}

TEST_F(MyobConfigDialog, PicturesOfEveryPage)
{
    {
        // Written before the dialog is built, so the general and automated pages show filled-in
        // values.
        QFile file(folder + QStringLiteral("tarnwell.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Reports]\r\nAutomated=1\r\nHost=mail.example.com\r\nPort=587\r\nUser=office\r\nPass=s3cret\r\n"
                   "Email=books@example.com\r\nFromAddress=tarnwell@example.com\r\nUseTLS=1\r\n"
                   "[Timer]\r\nEnabled=1\r\nInterval=30\r\n[Conduits]\r\nInvoice=0\r\n");
    }
    auto dialog = Dialog();
    dialog->show();
    SaveShot(dialog.get(), QStringLiteral("config_general.png"));
    dialog->GeneralTabs()->setCurrentIndex(1);
    SaveShot(dialog.get(), QStringLiteral("config_automated.png"));

    // Row 1 of the side bar is the source page and row 2 is the plugin's page, where the MYOB
    // frame sits.
    dialog->SideBar()->setCurrentRow(1);
    SaveShot(dialog.get(), QStringLiteral("config_source.png"));

    dialog->SideBar()->setCurrentRow(2);
    TConfigMYOB* frame = MyobFrame(*dialog);
    ASSERT_NE(frame, nullptr);
    // Tab pictures are named by a two-digit index and the lowered caption, with spaces turned to
    // underscores and slashes dropped: "Categories / Accounts" at index 3 would give
    // config_myob_03_categories__accounts.png.
    for (int i = 0; i < frame->pcConfig->count(); ++i) {
        frame->pcConfig->setCurrentIndex(i);
        const QString name =
            frame->pcConfig->tabText(i).toLower().replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('/'));
        SaveShot(dialog.get(), QStringLiteral("config_myob_%1_%2.png").arg(i, 2, 10, QLatin1Char('0')).arg(name));
    }
    frame->pcConfig->setCurrentWidget(frame->tsCategories);
    frame->FrameCategories->cbAccounts->setCurrentIndex(1);
    SaveShot(dialog.get(), QStringLiteral("config_myob_categories_purchases.png"));
    frame->FrameCategories->cbAccounts->setCurrentIndex(2);
    SaveShot(dialog.get(), QStringLiteral("config_myob_categories_receipts.png"));
    // Returns to the first set of accounts before the editing pictures are taken.
    frame->FrameCategories->cbAccounts->setCurrentIndex(0);
    // A cell being edited: the account drop-down with names beside the numbers.
    TFrameCategories* grid = frame->FrameCategories;
    const QModelIndex cell = grid->memAccounts->index(1, TFrameCategories::AccountColumn(tcSalesGeneral));
    grid->gridAccounts->setCurrentIndex(cell);
    // Starting the edit opens the delegate's combo as a child of the grid, where findChild then
    // locates it.
    grid->gridAccounts->edit(cell);
    SaveShot(dialog.get(), QStringLiteral("config_myob_categories_editing.png"));
    auto* editor = grid->gridAccounts->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    editor->showPopup();
    QApplication::processEvents();
    // The pop-up list is its own window, so it is grabbed separately from the dialog and then
    // closed.
    SaveShot(editor->view()->window(), QStringLiteral("config_myob_categories_dropdown.png"));
    editor->hidePopup();
}
