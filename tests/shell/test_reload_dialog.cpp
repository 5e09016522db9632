// "Reload Data": the conduit list, one filter page per conduit, the buttons and "Default".
#include "Conduit_Invoice.h"
#include "Filter_Invoice.h"
#include "Form_Reload.h"
#include "Format.h"
#include "IniFile.h"
#include "shell_fixture.h"
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

namespace {

// Fixture that makes three conduits through ConduitFactory for every dialog test; the vector owns
// them, and each dialog gets the whole vector together with a selection list of "Name=0/1"
// strings.
class ReloadDialog : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The order of the names fixes the indexes the tests use: 0 is Customers, 1 is Invoice and
        // 2 is Tax Code, so list rows and filter pages line up with these positions.
        for (const char* name : {"Customers", "Invoice", "Tax Code"})
            conduits.push_back(ConduitFactory().CreateConduit(QLatin1String(name), nullptr, nullptr));
        // The static_cast depends on the factory building a TInvoiceConduit for "Invoice";
        // invoices is a non-owning pointer into conduits, so tests can set and read its invoice
        // range.
        invoices = static_cast<TInvoiceConduit*>(conduits[1].get());
    }

    // The settings file sits in the fixture's own directory through Path, so OK and Default write
    // nowhere else.
    QString SettingsFile() const { return Path(QStringLiteral("tarnwell.ini")); }
    // Collects the texts of the checked list items in list order, so a test can compare the ticks
    // as one QStringList.
    static QStringList Ticked(const TFormReload& dialog)
    {
        QStringList names;
        for (int i = 0; i < dialog.ConduitList()->count(); ++i)
            if (dialog.ConduitList()->item(i)->checkState() == Qt::Checked)
                names << dialog.ConduitList()->item(i)->text();
        return names;
    }

    std::vector<std::unique_ptr<TConduit>> conduits;
    TInvoiceConduit* invoices = nullptr;
};

} // namespace

TEST_F(ReloadDialog, EveryConduitHasAnItemAndAPage)
{
    invoices->FromInvoice = QStringLiteral("10450");
    // Tax Code is left out of the selection on purpose, and Customers is listed as "=0".
    TFormReload dialog(conduits, {QStringLiteral("Customers=0"), QStringLiteral("Invoice=1")}, SettingsFile());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reload Data"));
    QListWidget* list = dialog.ConduitList();
    // The list holds one item per conduit, whatever the selection holds.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Customers"));
    // A conduit missing from the selection is not ticked.
    EXPECT_EQ(Ticked(dialog), QStringList{QStringLiteral("Invoice")});
    // Each item must carry an icon whose first available size is 16x16.
    for (int i = 0; i < list->count(); ++i) {
        const QIcon icon = list->item(i)->icon();
        ASSERT_FALSE(icon.isNull()) << i;
        EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16)) << i;
    }
    ASSERT_EQ(dialog.FilterPages()->count(), 3);
    // Customers has no filter frame, so its page holds nothing and FilterFrame returns null.
    EXPECT_EQ(dialog.FilterFrame(0), nullptr);
    auto* frame = dynamic_cast<TFilterInvoice*>(dialog.FilterFrame(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Conduit(), invoices);
    EXPECT_EQ(frame->invFrom->text(), QStringLiteral("10450"));
    // The invoice frame lives on the stacked page with the same index as its list item.
    EXPECT_EQ(frame->parentWidget(), dialog.FilterPages()->widget(1));

    // Both the click handler and a plain change of current row switch the filter page to that row.
    dialog.clbConduitsClick(1);
    EXPECT_EQ(dialog.FilterPages()->currentIndex(), 1);
    list->setCurrentRow(2);
    EXPECT_EQ(dialog.FilterPages()->currentIndex(), 2);
}

// Runs once per bulk button and checks that OK writes every conduit in the selection with the
// button's value.
TEST_F(ReloadDialog, OKRewritesTheSelectionAndStoresTheFilters)
{
    struct Case {
        const char* name;
        void (TFormReload::*button)();
        const char* value;
    };
    const Case cases[] = {{"Select All", &TFormReload::BitBtn3Click, "=1"},
                          {"Clear All", &TFormReload::BitBtn4Click, "=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "Gone" names no conduit, so the rewritten selection must drop it and list only the three
        // real conduits.
        TFormReload dialog(conduits, {QStringLiteral("Gone=1"), QStringLiteral("Invoice=1")}, SettingsFile());
        (dialog.*c.button)();
        // The filter is edited after the bulk button and before OK, so OK must copy the frame's
        // text back into the conduit.
        static_cast<TFilterInvoice*>(dialog.FilterFrame(1))->invTo->setText(QStringLiteral("10499"));
        dialog.BitBtn1Click();
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        const QString v = QLatin1String(c.value);
        EXPECT_EQ(dialog.Selection(),
                  (QStringList{QStringLiteral("Customers") + v, QStringLiteral("Invoice") + v,
                               QStringLiteral("Tax Code") + v}));
        EXPECT_EQ(invoices->ToInvoice, QStringLiteral("10499"));
        // OK alone never counts as saving defaults.
        EXPECT_FALSE(dialog.DefaultsSaved());
        // The conduit is shared by both iterations, so its range is cleared to keep the second
        // case from passing on the first case's value.
        invoices->ToInvoice.clear();
    }
    // Neither pass wrote the settings file; only Default writes it.
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(ReloadDialog, DefaultRewritesTheConduitSectionAndStaysOpen)
{
    // The file has CRLF line ends and three sections, and its Conduits section holds a stale
    // "Gone" entry.
    WriteFile(QStringLiteral("tarnwell.ini"),
              QStringLiteral("[General]\r\nDebug=0\r\n[Conduits]\r\nGone=1\r\nInvoice=1\r\n[Timer]\r\nInterval=5\r\n"));
    TFormReload dialog(conduits, {QStringLiteral("Customers=1"), QStringLiteral("Invoice=1")}, SettingsFile());
    // Unticking Invoice must show up as "Invoice=0" in the saved section.
    dialog.ConduitList()->item(1)->setCheckState(Qt::Unchecked);
    dialog.BitBtn5Click();
    EXPECT_TRUE(dialog.DefaultsSaved());
    // Default saves without closing the dialog, so the result is still Rejected.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(m_prompt.Messages.isEmpty());
    const TIniFile file(SettingsFile());
    // The Conduits section is replaced by the current ticks in list order: "Gone" is dropped and
    // Tax Code is added as 0.
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("Conduits")),
              (QStringList{QStringLiteral("Customers=1"), QStringLiteral("Invoice=0"), QStringLiteral("Tax Code=0")}));
    // The sections around Conduits keep their keys and values.
    EXPECT_EQ(file.ReadString(QStringLiteral("General"), QStringLiteral("Debug"), QString()), QStringLiteral("0"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Timer"), QStringLiteral("Interval"), QString()), QStringLiteral("5"));
}

TEST_F(ReloadDialog, ADefaultThatCannotBeWrittenIsShownAndTheDialogStaysUsable)
{
    // A folder where the settings file should be cannot be written as a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("tarnwell.ini")));
    TFormReload dialog(conduits, {QStringLiteral("Invoice=1")}, SettingsFile());
    dialog.BitBtn5Click();
    // The failed write leaves DefaultsSaved false and shows exactly one message, which names the
    // file path.
    EXPECT_FALSE(dialog.DefaultsSaved());
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].contains(SettingsFile())) << m_prompt.Messages[0].toStdString();
    // After the failed save, OK still accepts the dialog.
    dialog.BitBtn1Click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}
