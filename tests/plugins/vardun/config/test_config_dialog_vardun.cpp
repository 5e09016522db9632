// The configuration dialog with the Vardun plugin's page: saving its settings file, the restart a
// changed data folder needs, a data folder that cannot be read, and pictures of every page for a
// person to look at.
#include "Form_Config.h"
#include "Frame_Categories.h"
#include "IniFile.h"
#include "TestPlugins.h"
#include "config_fixture.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <functional>

using namespace vardunconfig;

namespace {

// The settings of a demo installation: departments, a field list and the category mapping.
const QString kDemo = QStringLiteral(
    "CategoryFiltering=1\r\nTransDelay=2\r\n"
    "[Clients]\r\nFastSync=1\r\nFieldFiltering=1\r\n[ClientFields]\r\n~ORGNAME=true\r\n~PHONENUM=true\r\n~EMAIL="
    "true\r\n"
    "[JobCardFields]\r\n~STATUSCODE=true\r\n~DATECOMP=true\r\n"
    "[Employees]\r\nFilter=finishdate = {}\r\n"
    "[ActiveCategories]\r\n~CC1=true\r\n"
    "[Categories]\r\n000=~\r\n001=~CC1\r\n"
    "[Categories 000]\r\n~Sales - Labour=4-2000\r\n~Sales - Material=4-1000\r\n~Sales - General=4-1000\r\n"
    "~Sales - Freight=4-1000\r\n~Sales - Fees=4-1000\r\n~Sales - Rounding=4-1000\r\n~Equipment=4-1000\r\n"
    "~Purchases - Material=5-1000\r\n~Purchases - Freight=5-1000\r\n~Purchases - Rounding=5-1000\r\n"
    "~COGS=5-1000\r\n~Receipts=1-1100\r\n"
    "[Categories 001]\r\n~Sales - Labour=4-2000\r\n~Sales - Material=4-1000\r\n~Receipts=1-1100\r\n");

// A file name from a tab caption: lower case, blanks as "_".
QString FileName(const QString& caption)
{
    // Only blanks are replaced, so a caption "Sales - Labour" gives "sales_-_labour".
    return caption.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

// Every test here starts from the demo settings with the plugin connected, plus an in-memory
// target over the world's data that is also connected.
class VardunConfigDialog : public VardunConfig {
protected:
    void SetUp() override
    {
        VardunConfig::SetUp();
        Settings(kDemo, true);
        target = std::make_unique<TMemTarget>(world->Data.get());
        target->SetConnected(true);
    }
    void TearDown() override
    {
        target.reset();
        VardunConfig::TearDown();
    }

    // The ini path given to the form lies in the world's application folder, so whatever the
    // dialog writes there stays inside the test world.
    std::unique_ptr<TFormConfig> Dialog()
    {
        auto dialog = std::make_unique<TFormConfig>(world->Plugin.get(), target.get(),
                                                    world->AppDir + QStringLiteral("tarnwell.ini"));
        // The pages load here: the unreadable-folder test counts the single prompt raised while
        // the dialog is being built.
        dialog->FormShow();
        return dialog;
    }
    TConfigVardun* VardunFrame(const TFormConfig& dialog)
    {
        // dynamic_cast yields nullptr when the source frame is not a TConfigVardun, and the
        // callers assert against that.
        return dynamic_cast<TConfigVardun*>(dialog.Frame(caSource));
    }

    std::unique_ptr<TMemTarget> target;
};

// Each case changes one control on a freshly opened dialog, presses OK and checks whether the
// plugin alone asks for a restart. The target must never ask for one.
TEST_F(VardunConfigDialog, OkSavesTheVardunSettingsAndAnotherDataFolderNeedsARestart)
{
    struct Case {
        const char* what;
        std::function<void(TConfigVardun&)> change;
        bool restart;
    };
    const Case cases[] = {
        {"nothing changed", [](TConfigVardun&) {}, false},
        {"a filter, which applies at once",
         [](TConfigVardun& f) { f.MemoEmployeeFilter->setPlainText(QStringLiteral("finishdate = {} and rev>0")); },
         false},
        {"another data folder", [](TConfigVardun& f) { f.cbPath->setText(QStringLiteral("/srv/vardun/other/")); },
         true},
        {"another login", [](TConfigVardun& f) { f.editUser->setText(QStringLiteral("clerk")); }, true},
        {"the other road", [](TConfigVardun& f) { f.cbUseODBC->setChecked(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Dialog();
        TConfigVardun* frame = VardunFrame(*dialog);
        ASSERT_NE(frame, nullptr);
        // The demo file stores no client key field, so the key shown is the one the connected
        // frame chose.
        EXPECT_EQ(frame->comboClientKey->currentText(), QStringLiteral("customerid"));
        c.change(*frame);
        // BitBtn1Click must report that the dialog was accepted before its effects are checked.
        ASSERT_TRUE(dialog->BitBtn1Click());
        EXPECT_EQ(Plugin().RestartRequired(), c.restart);
        EXPECT_FALSE(target->RestartRequired());
        // Put back for the next case, as a restart would read it.
        Plugin().Path = world->DataDir;
        Plugin().UserName = QStringLiteral("admin");
        Plugin().UseODBC = true;
        // Writes the restored folder, login and road to the file, so the next case's dialog loads
        // them rather than the previous change.
        Plugin().SaveConfig();
    }
    // Read after every case has run: the filter from the second case survived the later saves, and
    // the field list and department ticks from kDemo are unchanged.
    const QString ini = Plugin().Config().FilePath();
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("Employees"), QStringLiteral("Filter"), QString()),
              QStringLiteral("finishdate = {} and rev>0"));
    EXPECT_EQ(TIniFile(ini).ReadSectionValues(QStringLiteral("ClientFields")),
              (QStringList{"~ORGNAME=true", "~PHONENUM=true", "~EMAIL=true"}));
    EXPECT_EQ(TIniFile(ini).ReadSectionValues(QStringLiteral("ActiveCategories")), QStringList{"~CC1=true"});
}

// The data folder's SQLite file loses a table, so loading the frame throws. The dialog must catch
// this, tell the user once, disable the page, and on OK leave the stored lists alone.
TEST_F(VardunConfigDialog, ADataFolderThatCannotBeReadLeavesTheSettingsAsStored)
{
    // The maintenance table is gone: its column probe fails.
    {
        // A separately named connection, so the plugin's own connections are left untouched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(world->DataDir + QStringLiteral("vardun.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE maintain"))) << query.lastError().text().toStdString();
        db.close();
    }
    // Called outside the block, once db and query are destroyed, as Qt requires before a
    // connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
    {
        auto frame = std::make_unique<TConfigVardun>();
        frame->SetupConduits(world->Plugin.get());
        // Shows that the frame itself throws, so the dialog below is what turns the failure into a
        // message.
        EXPECT_THROW(frame->LoadFromAccount(), std::exception);
    }

    const QStringList fields = Plugin().CustomerFieldList;
    // Cleared so that the count below covers only what opening the dialog prompts.
    prompt.Messages.clear();
    auto dialog = Dialog();
    ASSERT_EQ(prompt.Messages.size(), 1);
    EXPECT_TRUE(prompt.Messages.first().startsWith(QStringLiteral(
        "The settings of Vardun could not be shown; they are left as they are : Unable to open table [maintain]")))
        << prompt.Messages.first().toStdString();
    EXPECT_FALSE(VardunFrame(*dialog)->isEnabled());
    ASSERT_TRUE(dialog->BitBtn1Click());
    // OK on a disabled page must not overwrite the stored list with the empty lists of a frame
    // that never loaded.
    EXPECT_EQ(Plugin().CustomerFieldList, fields);
    // The three [ClientFields] lines from kDemo are still in the file.
    EXPECT_EQ(TIniFile(Plugin().Config().FilePath()).ReadSectionValues(QStringLiteral("ClientFields")).size(), 3);
}

// Each tab is shot under its index, padded to two digits, and its caption turned into a file name:
// a tab at index 3 captioned "Job Cards" gives config_vardun_03_job_cards.png.
TEST_F(VardunConfigDialog, PicturesOfEveryPage)
{
    auto dialog = Dialog();
    dialog->show();
    // Row 1 of the side bar selects the Vardun page, so the shots show it.
    dialog->SideBar()->setCurrentRow(1);
    TConfigVardun* frame = VardunFrame(*dialog);
    ASSERT_NE(frame, nullptr);
    // Ticked so that the job-card field list shows enabled in its picture.
    frame->cbJobCardFields->setChecked(true);
    for (int i = 0; i < frame->pcConfig->count(); ++i) {
        frame->pcConfig->setCurrentIndex(i);
        SaveShot(dialog.get(),
                 QStringLiteral("config_vardun_%1_%2.png")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(FileName(frame->pcConfig->tabText(i))));
    }
    // The mapping's other views, and a cell's account drop-down with the names beside the codes.
    frame->pcConfig->setCurrentWidget(frame->tsCategories);
    TFrameCategories* grid = frame->FrameCategories;
    grid->cbAccounts->setCurrentIndex(1);
    SaveShot(dialog.get(), QStringLiteral("config_vardun_categories_purchases.png"));
    grid->cbAccounts->setCurrentIndex(2);
    SaveShot(dialog.get(), QStringLiteral("config_vardun_categories_receipts.png"));
    grid->cbAccounts->setCurrentIndex(0);
    // Row 2, sales-general column. Editing it creates the delegate's combo as a child of the grid
    // view, where findChild finds it.
    const QModelIndex cell = grid->memAccounts->index(2, TFrameCategories::AccountColumn(tcSalesGeneral));
    grid->gridAccounts->setCurrentIndex(cell);
    grid->gridAccounts->edit(cell);
    auto* editor = grid->gridAccounts->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    editor->showPopup();
    // Lets the popup be laid out and painted before it is grabbed.
    QApplication::processEvents();
    // The popup is its own top-level window, so the shot is of the view's window rather than the
    // dialog.
    SaveShot(editor->view()->window(), QStringLiteral("config_vardun_categories_dropdown.png"));
    editor->hidePopup();
    // An open column drop-down.
    frame->pcConfig->setCurrentWidget(frame->comboClientKey->parentWidget());
    frame->comboClientKey->showPopup();
    QApplication::processEvents();
    SaveShot(frame->comboClientKey->view()->window(), QStringLiteral("config_vardun_customers_key_dropdown.png"));
    frame->comboClientKey->hidePopup();
}

TEST_F(VardunConfigDialog, PicturesWhileNotConnected)
{
    // Disconnected before the dialog is built, so the frame loads in its not-connected state.
    Plugin().SetConnected(false);
    auto dialog = Dialog();
    dialog->show();
    dialog->SideBar()->setCurrentRow(1);
    SaveShot(dialog.get(), QStringLiteral("config_vardun_not_connected_general.png"));
    // Index 1 is the second tab; from index 2 onward the tabs are hidden while not connected.
    VardunFrame(*dialog)->pcConfig->setCurrentIndex(1);
    SaveShot(dialog.get(), QStringLiteral("config_vardun_not_connected_conduits.png"));
}
