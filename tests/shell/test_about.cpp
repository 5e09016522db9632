// About and release notes, and the Tools and Help entries of the main window that open the
// program's dialogs.
#include "Form_About.h"
#include "Form_MatchID.h"
#include "shell_fixture.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

// VersionText writes the minor and release parts together after the dot: {2, 1, 0, 17} reads 2.10,
// and {3, 12, 4, 1020} reads 3.124.
TEST(About, VersionReadsAsMajorDotMinorReleaseAndBuild)
{
    struct Case {
        TProgramVersion version;
        const char* text;
    };
    const Case cases[] = {
        {{2, 1, 0, 17}, "Version 2.10 (Build 17)"},
        {{1, 2, 3, 45}, "Version 1.23 (Build 45)"},
        {{0, 1, 0, 0}, "Version 0.10 (Build 0)"},
        // A part above 9 keeps all its digits.
        {{3, 12, 4, 1020}, "Version 3.124 (Build 1020)"},
    };
    // The expected text is streamed on failure so the failing case is named.
    for (const Case& c : cases)
        EXPECT_EQ(VersionText(c.version), QLatin1String(c.text)) << c.text;
}

TEST(About, NameIsTheApplicationTitleElseTheLinkOfThePlugins)
{
    // The application name is shared by every test, so it is saved first and restored before the
    // last check.
    const QString title = QApplication::applicationName();
    TFormAbout about;
    about.SourceName = QStringLiteral("Vardun");
    about.TargetName = QStringLiteral("MYOB");
    about.Version = {2, 1, 0, 17};
    // Spaces around the title are trimmed.
    QApplication::setApplicationName(QStringLiteral("  Tarnwell "));
    about.FormShow();
    EXPECT_EQ(about.NameLabel()->text(), QStringLiteral("Tarnwell"));
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("Version 2.10 (Build 17)"));
    // A blank title counts as none, so the name is built from the source and target names.
    QApplication::setApplicationName(QStringLiteral("  "));
    about.FormShow();
    EXPECT_EQ(about.NameLabel()->text(), QStringLiteral("Vardun - MYOB Link"));
    QApplication::setApplicationName(title);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Program Information"));
}

// The program folder is the test's own empty folder, so at first there is no notes file and the
// fixed line is shown.
TEST_F(ShellTest, ReleaseNotesShowTheFileBesideTheProgramOrTheFixedLine)
{
    TFormReleaseNotes notes;
    notes.FormShow();
    EXPECT_EQ(notes.Memo()->toPlainText(), QStringLiteral("No Release Notes are availble for this product"));
    // Written as UTF-8 with CRLF endings; the memo shows LF endings and the accented letter
    // intact.
    WriteFile(QStringLiteral("tarnwell.txt"),
              QStringLiteral("Tarnwell 0.1\r\n\r\n- Matching of card IDs\r\n- Café names keep their accents\r\n"));
    notes.FormShow();
    EXPECT_EQ(notes.Memo()->toPlainText(),
              QStringLiteral("Tarnwell 0.1\n\n- Matching of card IDs\n- Café names keep their accents\n"));
    EXPECT_TRUE(notes.Memo()->isReadOnly());
}

TEST_F(ShellTest, ToolsAndHelpEntriesOpenTheirDialogs)
{
    // Each plugin gets a settings file switching on Customers.
    WriteFile(QStringLiteral("TestSource.ini"), QStringLiteral("[Test]\r\nKinds=Customers\r\n"));
    WriteFile(QStringLiteral("TestTarget.ini"), QStringLiteral("[Test]\r\nKinds=Customers\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    QStringList seen;
    // Dialogs are answered here instead of being shown, and each title is recorded in the order
    // the actions are triggered.
    form->ExecDialog = [&](QDialog& dialog) {
        seen << dialog.windowTitle();
        if (auto* match = dynamic_cast<TFormMatchID*>(&dialog)) {
            QStringList conduits;
            for (int i = 0; i < match->Classes()->count(); ++i)
                conduits << match->Classes()->itemText(i);
            // What the plugins implement, not the kinds switched on in their settings.
            EXPECT_EQ(conduits,
                      (QStringList{QStringLiteral("Tax Code"), QStringLiteral("Customers"), QStringLiteral("Suppliers"),
                                   QStringLiteral("Invoice"), QStringLiteral("Receipt"),
                                   QStringLiteral("Supplier Invoices"), QStringLiteral("Test Record")}));
        }
        if (auto* about = dynamic_cast<TFormAbout*>(&dialog)) {
            EXPECT_EQ(about->VersionLabel()->text(), VersionText(BuildVersion()));
            EXPECT_EQ(about->SourceName, QStringLiteral("TestSource"));
        }
        // Every dialog is accepted at once.
        return int(QDialog::Accepted);
    };
    // QAction::trigger does nothing on a disabled action, so a disabled entry would also leave its
    // title out of the list.
    for (QAction* action :
         {form->MatchIDsAction(), form->ReleaseNotesAction(), form->AboutAction(), form->HelpTopicsAction()}) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
    // The help dialog's title is built from the two plugin names.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Corvane Accounting Framework ID Matching Utility"),
                           QStringLiteral("Release Notes"), QStringLiteral("Program Information"),
                           QStringLiteral("Corvane TestSource - TestTarget Link Documentation")}));
}
