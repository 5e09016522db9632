// "Configuration": the program settings, the conduit list and both plugins' pages, saved by OK.
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_TaxCode.h"
#include "Config_Base.h"
#include "Errors.h"
#include "Form_Config.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "TestPlugins.h"
#include "queues_fixture.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// A frame whose loading fails, as a plugin's frame may when its system answers with an error.
class TBrokenFrame : public TConfig {
public:
    using TConfig::TConfig;
    // Thrown while the dialog is being shown. AFrameThatCannotLoadIsShownAndNotSaved looks for
    // this exact text in the prompt, so changing the wording breaks that test.
    void LoadFromAccount() override { throw Exception(QStringLiteral("the plugin's lists could not be read")); }
};

// A memory target that is normal in every way except that each configuration frame it hands out
// fails to load.
class TBrokenTarget : public TMemTarget {
public:
    using TMemTarget::TMemTarget;
    // A new frame, with the owner passed to its constructor, is made on each call.
    TConfig* CreateConfigFrame(QWidget* owner) override { return new TBrokenFrame(owner); }
};

// A plugin whose settings file refuses the write, after its frame has changed its settings.
class TUnsavableTarget : public TMemTarget {
public:
    using TMemTarget::TMemTarget;
    // LoadConfig is still inherited and reads the stored file normally. Only the write fails, so
    // the frame's changes reach the plugin but never reach its file.
    void SaveConfig() override { throw EIniFileError(QStringLiteral("Cannot write INI file Mem Target.ini")); }
};

// Returns the texts of the list's items in list order. With tickedOnly set, it returns only the
// checked ones. An empty list gives an empty result, so comparing the ticked items with all items
// is true only when every item is ticked.
QStringList Items(const QListWidget* list, bool tickedOnly = false)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!tickedOnly || list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// Returns the first item whose text matches exactly, or nullptr when none does.
QListWidgetItem* Item(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return list->item(i);
    return nullptr;
}

} // namespace

// Each test gets a fresh TMemWorld in its own folder. TMemSource::Settings() and
// TMemTarget::Settings() are reached through the classes rather than the world, so tests that
// change Supported or SupportedByKind rely on TearDown resetting them.
class ConfigDialog : public QueuesTest {
protected:
    void SetUp() override
    {
        QueuesTest::SetUp();
        // The source and target of every Dialog() call come from this world, unless a test passes
        // its own target.
        world = std::make_unique<TMemWorld>(m_dir.path());
    }
    void TearDown() override
    {
        // The world is released first, then the shared plugin settings are reset, then the base
        // fixture tears down.
        world.reset();
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
        QueuesTest::TearDown();
    }

    // Dialog and Stored both use this one path, so whatever OK writes is exactly what Stored reads
    // back.
    QString SettingsFile() const { return Path(QStringLiteral("tarnwell.ini")); }
    // Passing a target swaps in one of the failing plugins above while keeping the world's source.
    std::unique_ptr<TFormConfig> Dialog(TAccount* target = nullptr)
    {
        auto dialog = std::make_unique<TFormConfig>(world->Source.get(), target ? target : world->Target.get(),
                                                    SettingsFile());
        // FormShow fills every control from the settings file and the plugins. Each test checks
        // the controls only after this call.
        dialog->FormShow();
        return dialog;
    }
    QString Stored(const QString& section, const QString& key) const
    {
        return TIniFile(SettingsFile()).ReadString(section, key, QStringLiteral("<none>"));
    }

    std::unique_ptr<TMemWorld> world;
};

TEST_F(ConfigDialog, EverySettingIsShownAndWrittenBack)
{
    // Every value here differs from the default the next test sees (Debug 0 vs 1, FrozenCheck 3000
    // vs 300, Interval 15 vs 60, Port 587 vs 25). A control that ignored the file would therefore
    // fail.
    WriteSettings(
        QStringLiteral("[General]\r\nConduitFilter=0\r\nProcess=1\r\nDebug=0\r\nFrozenCheck=3000\r\n"
                       "[Timer]\r\nEnabled=1\r\nInterval=15\r\n[Scripts]\r\nLanguage=3\r\n"
                       "[Reports]\r\nAutomated=1\r\nHost=mail.example.com\r\nPort=587\r\nUser=office\r\nPass=s3cret\r\n"
                       "Email=books@example.com\r\nFromAddress=sync@example.com\r\nType=2\r\nFormat=1\r\nUseTLS=1\r\n"
                       "CAFile=/etc/ssl/office.pem\r\n[Conduits]\r\nInvoice=0\r\n"));
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Configuration"));
    EXPECT_FALSE(dialog->cbShowConduitFilter->isChecked());
    EXPECT_TRUE(dialog->cbProcessDefault->isChecked());
    EXPECT_FALSE(dialog->cbShowDebug->isChecked());
    EXPECT_EQ(dialog->cbFrozenCheck->currentText(), QStringLiteral("3000"));
    // The four languages in the order of their numbers; the user picks another one.
    QStringList languages;
    for (int i = 0; i < dialog->cbScriptLanguage->count(); ++i)
        languages << dialog->cbScriptLanguage->itemText(i);
    EXPECT_EQ(languages,
              (QStringList{QStringLiteral("PascalScript"), QStringLiteral("C++Script"), QStringLiteral("JScript"),
                           QStringLiteral("BasicScript")}));
    // The stored number is the combo index: Language=3 selects the fourth entry.
    EXPECT_EQ(dialog->cbScriptLanguage->currentText(), QStringLiteral("BasicScript"));
    // Index 1 is picked, so the expected rows below must show Language as 1 rather than the 3 that
    // was read.
    dialog->cbScriptLanguage->setCurrentIndex(1);
    EXPECT_TRUE(dialog->cbTimerEnabled->isChecked());
    EXPECT_EQ(dialog->seInterval->value(), 15);
    EXPECT_TRUE(dialog->cbAutomated->isChecked());
    EXPECT_EQ(dialog->editHost->text(), QStringLiteral("mail.example.com"));
    EXPECT_EQ(dialog->editPort->text(), QStringLiteral("587"));
    EXPECT_EQ(dialog->editUser->text(), QStringLiteral("office"));
    EXPECT_EQ(dialog->editPass->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(dialog->editPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->editEmail->text(), QStringLiteral("books@example.com"));
    EXPECT_EQ(dialog->editFromAddress->text(), QStringLiteral("sync@example.com"));
    // The stored numbers for Type and Format select these texts, and OK writes the same numbers
    // back.
    EXPECT_EQ(dialog->cbReportType->currentText(), QStringLiteral("Failed Posts"));
    EXPECT_EQ(dialog->cbReportFormat->currentText(), QStringLiteral("PDF"));
    EXPECT_TRUE(dialog->cbUseTLS->isChecked());
    EXPECT_EQ(dialog->editCAFile->text(), QStringLiteral("/etc/ssl/office.pem"));
    // Invoice=0 in [Conduits] unticks it. Customers has no key in the file and is ticked, so a
    // missing conduit key means on.
    EXPECT_EQ(Item(dialog->clbConduits, QStringLiteral("Invoice"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(Item(dialog->clbConduits, QStringLiteral("Customers"))->checkState(), Qt::Checked);

    // OK returns true only when everything was saved, and the dialog is then accepted.
    ASSERT_TRUE(dialog->BitBtn1Click());
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    // Every key round-trips unchanged except Language, which the user changed. Customers=1 is also
    // written although the file never held it.
    const QStringList expected[] = {
        {"General", "ConduitFilter", "0"},
        {"General", "Process", "1"},
        {"General", "Debug", "0"},
        {"General", "FrozenCheck", "3000"},
        {"Timer", "Enabled", "1"},
        {"Timer", "Interval", "15"},
        {"Scripts", "Language", "1"},
        {"Reports", "Automated", "1"},
        {"Reports", "Host", "mail.example.com"},
        {"Reports", "Port", "587"},
        {"Reports", "User", "office"},
        {"Reports", "Pass", "s3cret"},
        {"Reports", "Email", "books@example.com"},
        {"Reports", "FromAddress", "sync@example.com"},
        {"Reports", "Type", "2"},
        {"Reports", "Format", "1"},
        {"Reports", "UseTLS", "1"},
        {"Reports", "CAFile", "/etc/ssl/office.pem"},
        {"Conduits", "Invoice", "0"},
        {"Conduits", "Customers", "1"},
    };
    // Each failing row is labelled section/key/value so the bad key can be seen at once.
    for (const QStringList& e : expected)
        EXPECT_EQ(Stored(e[0], e[1]), e[2]) << e.join('/').toStdString();
    // The file holds the report password: nobody else may read it.
    EXPECT_FALSE(QFile::permissions(SettingsFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// With no settings file every control shows its default, and OK still writes the defaults out.
TEST_F(ConfigDialog, WithoutAFileTheDefaultsAreShownAndDebugIsWrittenOn)
{
    auto dialog = Dialog();
    EXPECT_TRUE(dialog->cbShowDebug->isChecked());
    EXPECT_TRUE(dialog->cbShowConduitFilter->isChecked());
    EXPECT_EQ(dialog->cbFrozenCheck->currentText(), QStringLiteral("300"));
    EXPECT_EQ(dialog->seInterval->value(), 60);
    EXPECT_EQ(dialog->editPort->text(), QStringLiteral("25"));
    // This is true only when every conduit in the list is ticked.
    EXPECT_EQ(Items(dialog->clbConduits, true), Items(dialog->clbConduits));
    ASSERT_TRUE(dialog->BitBtn1Click());
    // Debug starts on when there is no file, and it is written as 1 even though nothing was
    // touched.
    EXPECT_EQ(Stored(QStringLiteral("General"), QStringLiteral("Debug")), QStringLiteral("1"));
    EXPECT_EQ(dialog->cbScriptLanguage->currentText(), QStringLiteral("PascalScript"));
    EXPECT_EQ(Stored(QStringLiteral("Scripts"), QStringLiteral("Language")), QStringLiteral("0"));
}

TEST_F(ConfigDialog, APortThatIsNotANumberIsSavedAs25)
{
    // Text that is not a plain whole number (letters, empty, a decimal point) is stored as 25.
    // Surrounding spaces are trimmed, so " 587 " is stored as 587.
    const std::pair<const char*, const char*> cases[] = {{"abc", "25"}, {"", "25"}, {" 587 ", "587"}, {"2.5", "25"}};
    for (const auto& [typed, stored] : cases) {
        // A new dialog per case over the same file. Each OK overwrites the Port written by the
        // case before.
        auto dialog = Dialog();
        dialog->editPort->setText(QString::fromLatin1(typed));
        ASSERT_TRUE(dialog->BitBtn1Click());
        EXPECT_EQ(Stored(QStringLiteral("Reports"), QStringLiteral("Port")), QString::fromLatin1(stored)) << typed;
    }
}

TEST_F(ConfigDialog, TheConduitListFollowsWhatThePluginsImplementAndIsWrittenWhenHidden)
{
    // With Supported at 0, only the per-kind entries below decide what each plugin implements.
    TMemSource::Settings().Supported = 0;
    TMemTarget::Settings().Supported = 0;
    // Traced against the list at 203: invoices read here and updated there, and customers created
    // here and read there, are both listed. Tax codes, which each side can only read, are not.
    TMemSource::Settings().SupportedByKind = {{"TInvoice", opRead}, {"TCustomer", opNew}, {"TTaxCode", opRead}};
    // Invoices can only be updated on the other side; tax codes nowhere.
    TMemTarget::Settings().SupportedByKind = {{"TInvoice", opUpdate}, {"TCustomer", opRead}, {"TTaxCode", opRead}};
    // Switched off by the user: still listed, it may be switched on again.
    world->Target->EnabledByKind.insert(QStringLiteral("TInvoice"), 0);

    auto dialog = Dialog();
    // Exactly these two items. Invoice is present although its enabled flag on the target is 0.
    EXPECT_EQ(Items(dialog->clbConduits), (QStringList{"Customers", "Invoice"}));
    EXPECT_FALSE(dialog->clbConduits->isHidden());
    // The item is unticked before the list is hidden, to show that a hidden list is still saved
    // with the user's choice.
    Item(dialog->clbConduits, QStringLiteral("Invoice"))->setCheckState(Qt::Unchecked);
    // Only the conduit filter box may hide or show the list, and the label must always follow the
    // list. The filter starts ticked by default, so its single toggle here leaves the list hidden.
    for (QCheckBox* box : {dialog->cbShowConduitFilter, dialog->cbProcessDefault, dialog->cbShowDebug}) {
        box->setChecked(!box->isChecked());
        EXPECT_EQ(dialog->clbConduits->isHidden(), !dialog->cbShowConduitFilter->isChecked())
            << box->text().toStdString();
        EXPECT_EQ(dialog->lblConduits->isHidden(), dialog->clbConduits->isHidden());
    }
    ASSERT_TRUE(dialog->clbConduits->isHidden());
    ASSERT_TRUE(dialog->BitBtn1Click());
    // The hidden list is still written: one key per listed conduit, with the user's untick kept.
    // Tax codes get no key.
    EXPECT_EQ(TIniFile(SettingsFile()).ReadSectionValues(QStringLiteral("Conduits")),
              (QStringList{"Customers=1", "Invoice=0"}));
}

TEST_F(ConfigDialog, EachPluginHasAPageWithItsFrameAndItsConduits)
{
    auto dialog = Dialog();
    // Rows are General, then the source, then the target, each with an icon.
    ASSERT_EQ(dialog->SideBar()->count(), 3);
    const QStringList captions = {"General", "Mem Source", "Mem Target"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog->SideBar()->item(i)->text(), captions[i]);
        EXPECT_FALSE(dialog->SideBar()->item(i)->icon().isNull()) << i;
    }
    EXPECT_EQ(dialog->Pages()->currentIndex(), 0);
    EXPECT_EQ(dialog->GeneralTabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(dialog->GeneralTabs()->tabText(1), QStringLiteral("Automated Processing"));
    // The row and page of a side are side + 1, page 0 being General. With the captions this puts
    // the source at row 1 and the target at row 2.
    for (TConduitAccount side : {caSource, caTarget}) {
        dialog->SideBar()->setCurrentRow(side + 1);
        EXPECT_EQ(dialog->Pages()->currentIndex(), side + 1);
        TConfig* frame = dialog->Frame(side);
        ASSERT_NE(frame, nullptr);
        // The frame sits directly on its plugin's page, whose title is the plugin's caption.
        EXPECT_EQ(frame->parentWidget(), dialog->Pages()->widget(side + 1));
        EXPECT_EQ(dialog->Pages()->widget(side + 1)->windowTitle(), captions[side + 1]);
        EXPECT_TRUE(frame->pcConfig->isTabVisible(frame->pcConfig->indexOf(frame->tsConduits)));
        EXPECT_FALSE(frame->Capabilities().isEmpty());
    }

    // OK saves each frame into its plugin and the plugin's settings file.
    TConduitCapabilities* row = nullptr;
    // Finds the target frame's invoice row. If several rows matched, the last one would be used.
    for (TConduitCapabilities* r : dialog->Frame(caTarget)->Capabilities())
        if (r->ItemClass() == TInvoice::StaticClass())
            row = r;
    ASSERT_NE(row, nullptr);
    // Clearing New must reach both the live plugin and its own settings file on OK.
    row->CheckBox(caNew)->setChecked(false);
    ASSERT_TRUE(dialog->BitBtn1Click());
    // The plugin's own file stores every operation, with "no" in front of the cleared one.
    EXPECT_EQ(TIniFile(world->Target->Config().FilePath())
                  .ReadString(QStringLiteral("Capabilities"), QStringLiteral("~Invoice"), QString()),
              QStringLiteral("Read,noNew,Update,Delete"));
    // The running plugin also drops opNew at once, without being reloaded.
    EXPECT_EQ(world->Target->Capabilities(TInvoice::StaticClass()), opRead | opUpdate | opDelete);
}

TEST_F(ConfigDialog, SettingsFilesThatCannotBeWrittenAreShownAndTheDialogStaysOpen)
{
    struct Case {
        const char* what;
        // Called after the dialog has been shown, once per case.
        std::function<QString()> file; // the file made unwritable
    };
    // The program's file and the target plugin's file are each made unwritable in turn.
    const Case cases[] = {
        {"the program settings file", [this] { return SettingsFile(); }},
        {"a plugin's settings file", [this] { return world->Target->Config().FilePath(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that each case counts only its own prompt.
        m_prompt.Messages.clear();
        auto dialog = Dialog();
        const QString path = c.file();
        // Any file already at the path is removed so a folder can be made in its place.
        QFile::remove(path);
        // A folder where the file should be cannot be written as a file (the tests run as root).
        ASSERT_TRUE(QDir().mkpath(path));
        // Debug defaults to on. Switching it off gives the retry at 282 a value that only this
        // dialog could have written.
        dialog->cbShowDebug->setChecked(false);
        // A failed write keeps the dialog open, returns false from OK and shows exactly one
        // message.
        EXPECT_FALSE(dialog->BitBtn1Click());
        EXPECT_NE(dialog->result(), int(QDialog::Accepted));
        ASSERT_EQ(m_prompt.Messages.size(), 1);
        EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("could not be saved")))
            << m_prompt.Messages[0].toStdString();
        // Once the file can be written, OK goes through.
        ASSERT_TRUE(QDir().rmdir(path));
        EXPECT_TRUE(dialog->BitBtn1Click());
        EXPECT_EQ(Stored(QStringLiteral("General"), QStringLiteral("Debug")), QStringLiteral("0"));
    }
}

TEST_F(ConfigDialog, CancelAfterAFailedSaveLeavesThePluginWithItsStoredSettings)
{
    // The plain world target stores invoices with all four operations in the target's settings
    // file.
    world->Target->CapabilityList() = QStringList{QStringLiteral("Invoice=Read,New,Update,Delete")};
    world->Target->SaveConfig();
    // A second target on the same data reads that stored file, but cannot write it.
    TUnsavableTarget target(world->Data.get());
    target.LoadConfig();
    target.SetConnected(true);
    auto dialog = Dialog(&target);
    for (TConduitCapabilities* r : dialog->Frame(caTarget)->Capabilities())
        if (r->ItemClass() == TInvoice::StaticClass())
            r->CheckBox(caNew)->setChecked(false);
    // The frame's change has already reached the plugin when its SaveConfig throws.
    EXPECT_FALSE(dialog->BitBtn1Click());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("The settings of Mem Target could not be saved")));
    // After the failed OK the plugin holds the unsaved change, with New missing.
    EXPECT_EQ(target.Capabilities(TInvoice::StaticClass()), opRead | opUpdate | opDelete);
    // Cancel puts the plugin back to its stored settings, so New returns.
    dialog->reject();
    EXPECT_EQ(target.Capabilities(TInvoice::StaticClass()), opRead | opNew | opUpdate | opDelete);
    // The failed OK left no program settings file behind either.
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(ConfigDialog, AFrameThatCannotLoadIsShownAndNotSaved)
{
    TBrokenTarget target(world->Data.get());
    target.SetConnected(true);
    // Taken before the dialog opens, so a file created by the OK below would show up.
    const QString file = target.Config().FilePath();
    auto dialog = Dialog(&target);
    // The load failure is prompted once while the dialog opens, and that frame is disabled.
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("the plugin's lists could not be read")));
    EXPECT_FALSE(dialog->Frame(caTarget)->isEnabled());
    // OK still succeeds. It writes the source's file and the program file (Debug at its default of
    // 1), but nothing for the disabled frame.
    ASSERT_TRUE(dialog->BitBtn1Click());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(world->Source->Config().FilePath()));
    EXPECT_EQ(Stored(QStringLiteral("General"), QStringLiteral("Debug")), QStringLiteral("1"));
}

TEST_F(ConfigDialog, OptionsAppliesTheSettingsOrAsksForARestart)
{
    // The fixture's world is dropped here; Start runs the program with its own source and target.
    world.reset();
    UseKinds(QStringLiteral("Invoice,Customers"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    ASSERT_TRUE(form->OptionsAction()->isEnabled());
    // Kept to show that applying settings without a restart does not change the conduit list.
    const size_t conduits = form->Conduits().size();

    // Cancel writes nothing.
    form->ExecDialog = [](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<TFormConfig*>(&dialog), nullptr);
        return int(QDialog::Rejected);
    };
    form->OptionsAction()->trigger();
    // A rejected dialog leaves no settings file at all.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("tarnwell.ini"))));

    // OK without a change that needs a restart: the settings apply at once.
    form->ExecDialog = [](QDialog& dialog) {
        auto& config = dynamic_cast<TFormConfig&>(dialog);
        config.cbProcessDefault->setChecked(true);
        return config.BitBtn1Click() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    form->OptionsAction()->trigger();
    EXPECT_TRUE(form->Settings().ProcessDefault);
    EXPECT_EQ(form->Conduits().size(), conduits);
    EXPECT_TRUE(DebugMessages(form).contains(QStringLiteral("Updated Configuration - no restart required")));
    EXPECT_TRUE(m_prompt.Messages.isEmpty());

    // A saved change that a plugin needs a restart for: the user is told and the window closes.
    form->show();
    form->ExecDialog = [form](QDialog& dialog) {
        auto& config = dynamic_cast<TFormConfig&>(dialog);
        const bool ok = config.BitBtn1Click();
        // Written after OK has saved, so a plugin setting is seen as changed by this session.
        form->Target()->Config().WriteString(QStringLiteral("Test"), QStringLiteral("Company"), true,
                                             QStringLiteral("another"));
        return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    form->OptionsAction()->trigger();
    // The restart request is the only prompt. The window is then hidden and the target released.
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("Click OK and then restart this program to activate these changes.")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Target(), nullptr);
}
