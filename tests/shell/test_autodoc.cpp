// The screen documentation: the walk over a window, the pages, pictures and index it writes, the
// whole /AUTODOC run of the program, and the help window over its result.
#include "Form_Help.h"
#include "TestSupport.h"
#include "Xml.h"
#include "_AutoDoc.h"
#include "shell_fixture.h"
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// A missing or unreadable file yields an empty string, which later checks see as absent content
// rather than as an error.
QString Read(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList Lines(const QString& fileName)
{
    // Splits on LF only; the final newline leaves one empty entry, which is dropped so the list
    // holds just the written lines.
    QStringList lines = Read(fileName).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// NAME of every PAGE of the index, indented by depth, with its FILENAME.
void IndexLines(const TXmlElement& page, int depth, QStringList& out)
{
    // A PAGE without NAME or FILENAME still gives a line, with that side empty.
    const TXmlElement* name = page.Find(QStringLiteral("NAME"));
    const TXmlElement* file = page.Find(QStringLiteral("FILENAME"));
    out << QString(depth * 2, QLatin1Char(' ')) + (name ? name->Value() : QString()) + QStringLiteral(" -> ")
            + (file ? file->Value() : QString());
    // Only PAGE children recurse, each one level deeper, giving a depth-first listing with two
    // spaces per level; a page at depth 2 starts with four spaces.
    for (int i = 0; i < page.Count(); ++i)
        if (page.Item(i)->Name() == QLatin1String("PAGE"))
            IndexLines(*page.Item(i), depth + 1, out);
}

} // namespace

TEST(AutoDoc, HintPartsMnemonicsAndFileNames)
{
    // Each tuple is hint, expected name, expected description. The text before the first bar is
    // the name and the rest the description, bars included; with no bar the whole text is both,
    // and an empty name falls back to the default.
    const std::tuple<const char*, const char*, const char*> hints[] = {
        {"Conduit List|The list of data", "Conduit List", "The list of data"},
        {"Only one part", "Only one part", "Only one part"},
        {"|Described only", "default", "Described only"},
        {"Name|", "Name", ""},
        {"", "default", ""},
        {"a|b|c", "a", "b|c"},
    };
    for (const auto& [hint, name, description] : hints) {
        EXPECT_EQ(HintName(QString::fromLatin1(hint), QStringLiteral("default")), QString::fromLatin1(name)) << hint;
        EXPECT_EQ(HintDescription(QString::fromLatin1(hint)), QString::fromLatin1(description)) << hint;
    }
    // A single ampersand marks a mnemonic and is removed; a doubled one becomes one literal
    // ampersand.
    EXPECT_EQ(StripMnemonic(QStringLiteral("&File")), QStringLiteral("File"));
    EXPECT_EQ(StripMnemonic(QStringLiteral("Double Check Invoices && &Bills")),
              QStringLiteral("Double Check Invoices & Bills"));
    // Characters that file names cannot hold, the slash and the apostrophe become "-"; a name of
    // only dots, or an empty one, becomes "-"; accented letters, dots and underscores stay.
    const std::pair<const char*, const char*> names[] = {
        {"Categories / Accounts", "Categories - Accounts"},
        {"Match Card ID's", "Match Card ID-s"},
        {"Main Screen.Transaction Queues", "Main Screen.Transaction Queues"},
        {"a\\b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"},
        {"..", "-"},
        {"", "-"},
        {"Caf\xC3\xA9 Sales_2", "Caf\xC3\xA9 Sales_2"},
    };
    for (const auto& [name, file] : names)
        EXPECT_EQ(DocFileName(QString::fromUtf8(name)), QString::fromUtf8(file)) << name;
}

// AutoDocTest owns one QMainWindow built by BuildWindow, so the documentation walk can be checked
// against known controls.
class AutoDocTest : public ShellTest {
protected:
    // A window like the main window: a menu bar, a pop-up menu, tab pages with hinted controls, a
    // hidden tab, a tab whose caption is no file name, tabs inside a page and a page without hint.
    void BuildWindow()
    {
        m_window.setObjectName(QStringLiteral("FormMain"));
        m_window.resize(640, 420);
        QMenu* file = m_window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("Reload Data"))->setStatusTip(QStringLiteral("Scan both plugins"));
        // The separator is hinted too, to show that a hint alone does not list an entry.
        file->addSeparator()->setStatusTip(QStringLiteral("a separator is never listed"));
        QAction* hidden = file->addAction(QStringLiteral("Design Report"));
        hidden->setStatusTip(QStringLiteral("not part of this program"));
        // The hidden action is hinted, so leaving it out of the menu table proves visibility is
        // checked.
        hidden->setVisible(false);
        QMenu* exports = file->addMenu(QStringLiteral("E&xports"));
        // The angle brackets check that hint text is HTML-escaped in the page.
        exports->addAction(QStringLiteral("To &CSV"))->setStatusTip(QStringLiteral("Comma separated <values>"));
        file->addAction(QStringLiteral("Exit"));
        // A menu that is a child of the window but not on its menu bar is what the page lists
        // under Popup Menu Options.
        auto* popup = new QMenu(&m_window);
        popup->setObjectName(QStringLiteral("pmSync"));
        popup->addAction(QStringLiteral("Mark As Updated"))->setStatusTip(QStringLiteral("Store the link only"));

        auto* tabs = new QTabWidget(&m_window);
        m_window.setCentralWidget(tabs);
        auto* queues = new QWidget;
        auto* layout = new QVBoxLayout(queues);
        auto* post = new QPushButton(QStringLiteral("Post Data"), queues);
        post->setObjectName(QStringLiteral("PostButton"));
        post->setToolTip(QStringLiteral("Post selected data"));
        // A doubled ampersand next to a mnemonic: the page must show "Invoices & Bills", escaped
        // as &amp;.
        auto* check = new QPushButton(QStringLiteral("Invoices && &Bills"), queues);
        check->setToolTip(QStringLiteral("Check both"));
        auto* box = new QCheckBox(QStringLiteral("Double Check"), queues);
        box->setToolTip(QStringLiteral("Check twice"));
        // The check box is named on the page by its tool tip and described by its status tip,
        // whose tags are escaped.
        box->setStatusTip(QStringLiteral("Asks before <b>posting</b>"));
        auto* edit = new QLineEdit(queues);
        edit->setObjectName(QStringLiteral("editHost"));
        // The hint's name part is empty, so the control is named by its object name, editHost.
        edit->setToolTip(QStringLiteral("|The mail server"));
        auto* hiddenEdit = new QLineEdit(queues);
        hiddenEdit->setToolTip(QStringLiteral("Hidden|never listed"));
        // Hidden before the window is shown, so the walk must skip it even though it is hinted.
        hiddenEdit->hide();
        for (QWidget* w : {static_cast<QWidget*>(post), static_cast<QWidget*>(check), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(hiddenEdit)})
            layout->addWidget(w);
        // Tab captions carry mnemonics too; this one gives the page Transaction Queues.
        tabs->addTab(queues, QStringLiteral("&Transaction Queues"));
        tabs->setTabToolTip(0, QStringLiteral("Queues|A list of the records to be transferred"));
        tabs->addTab(new QWidget, QStringLiteral("Sync Table"));
        // A hidden tab gets no page, picture or index entry.
        tabs->setTabVisible(1, false);

        auto* categories = new QWidget;
        auto* group = new QGroupBox(QStringLiteral("Accounts"), categories);
        // Tabs nested in a group box inside a tab page become sub-pages of that page.
        auto* inner = new QTabWidget(group);
        inner->addTab(new QWidget, QStringLiteral("Sales"));
        inner->addTab(new QWidget, QStringLiteral("Purchases"));
        (new QVBoxLayout(group))->addWidget(inner);
        (new QVBoxLayout(categories))->addWidget(group);
        // The slash in this caption cannot appear in a file name, so its files use "-".
        tabs->addTab(categories, QStringLiteral("Categories / Accounts"));
        tabs->setTabToolTip(2, QStringLiteral("Accounts per category"));
        // A tab without a tool tip still gets a page, listed with an empty description.
        tabs->addTab(new QWidget, QStringLiteral("Plain"));
        // Showing the window and processing events lets the layouts run, so the pictures have real
        // sizes.
        m_window.show();
        QApplication::processEvents();
    }

    // Pages land below docs in a folder named by the last argument of WriteDocumentation, with the
    // index file beside that folder.
    QString Pages() const { return Path(QStringLiteral("docs/tarnwell/")); }

    QMainWindow m_window;
};

TEST_F(AutoDocTest, WindowBecomesPagesPicturesAndAnIndex)
{
    BuildWindow();
    TDocModel model;
    // One root page of the model is filled from the window under the name Main Screen; each
    // visible tab becomes a child page.
    DocumentForm(&m_window, QStringLiteral("Main Screen"), model.AddPage());
    // The docs folder does not exist yet, so writing must create it without throwing.
    ASSERT_NO_THROW(WriteDocumentation(model, Path(QStringLiteral("docs")), QString(), QStringLiteral("tarnwell")));

    // Each page has an .html and a .jpg file, besides the title page and the logo picture.
    QStringList files = QDir(Pages()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(
        files,
        (QStringList{QStringLiteral("Main Screen.Categories - Accounts.Purchases.html"),
                     QStringLiteral("Main Screen.Categories - Accounts.Purchases.jpg"),
                     QStringLiteral("Main Screen.Categories - Accounts.Sales.html"),
                     QStringLiteral("Main Screen.Categories - Accounts.Sales.jpg"),
                     QStringLiteral("Main Screen.Categories - Accounts.html"),
                     QStringLiteral("Main Screen.Categories - Accounts.jpg"), QStringLiteral("Main Screen.Plain.html"),
                     QStringLiteral("Main Screen.Plain.jpg"), QStringLiteral("Main Screen.Transaction Queues.html"),
                     QStringLiteral("Main Screen.Transaction Queues.jpg"), QStringLiteral("Main Screen.html"),
                     QStringLiteral("Main Screen.jpg"), QStringLiteral("corvane.jpg"), QStringLiteral("title.html")}));

    // Lines drops the trailing empty entry, so the page is compared line for line.
    const QStringList main = Lines(Pages() + QStringLiteral("Main Screen.html"));
    const QStringList expected{
        QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QStringLiteral("<TITLE>Main Screen</TITLE>"),
        QStringLiteral("</HEAD>"), QStringLiteral("<BODY>"), QStringLiteral("<H1>Main Screen Reference</H1>"),
        QStringLiteral("<P><IMG SRC=\"Main Screen.jpg\" /></P>"),
        // An entry without a hint is left out, its hinted sub-entries are not.
        QStringLiteral("<H2>Main Menu Options</H2>"), QStringLiteral("<TABLE>"), QStringLiteral("<TR>"),
        QStringLiteral("<TD>Item</TD>"), QStringLiteral("<TD>Description</TD>"), QStringLiteral("</TR>"),
        QStringLiteral("<TR>"), QStringLiteral("<TD>File / Reload Data</TD>"),
        QStringLiteral("<TD>Scan both plugins</TD>"), QStringLiteral("</TR>"), QStringLiteral("<TR>"),
        QStringLiteral("<TD>File / Exports / To CSV</TD>"), QStringLiteral("<TD>Comma separated &lt;values&gt;</TD>"),
        QStringLiteral("</TR>"), QStringLiteral("</TABLE>"), QStringLiteral("<H2>Popup Menu Options</H2>"),
        QStringLiteral("<TABLE>"), QStringLiteral("<TR>"), QStringLiteral("<TD>Item</TD>"),
        QStringLiteral("<TD>Description</TD>"), QStringLiteral("</TR>"), QStringLiteral("<TR>"),
        QStringLiteral("<TD>Mark As Updated</TD>"), QStringLiteral("<TD>Store the link only</TD>"),
        QStringLiteral("</TR>"), QStringLiteral("</TABLE>"), QStringLiteral("<H2>References</H2>"),
        QStringLiteral("<TABLE>"), QStringLiteral("<TR>"), QStringLiteral("<TD>Screen</TD>"),
        QStringLiteral("<TD>Description</TD>"), QStringLiteral("</TR>"), QStringLiteral("<TR>"),
        QStringLiteral("<TD><A HREF=\"Main Screen.Transaction Queues.html\">Transaction Queues</A></TD>"),
        QStringLiteral("<TD>A list of the records to be transferred</TD>"), QStringLiteral("</TR>"),
        QStringLiteral("<TR>"),
        QStringLiteral("<TD><A HREF=\"Main Screen.Categories - Accounts.html\">Categories / Accounts</A></TD>"),
        QStringLiteral("<TD>Accounts per category</TD>"), QStringLiteral("</TR>"), QStringLiteral("<TR>"),
        QStringLiteral("<TD><A HREF=\"Main Screen.Plain.html\">Plain</A></TD>"), QStringLiteral("<TD></TD>"),
        QStringLiteral("</TR>"), QStringLiteral("</TABLE>"), QStringLiteral("</BODY>"), QStringLiteral("</HTML>")};
    EXPECT_EQ(main, expected);

    // Buttons are named by their caption; other controls by their hint or their name.
    const QString queues = Read(Pages() + QStringLiteral("Main Screen.Transaction Queues.html"));
    // Features are listed in layout order; the hidden edit is not among them.
    EXPECT_TRUE(queues.contains(
        QStringLiteral("<H2>Screen Features</H2>\n<TABLE>\n<TR>\n<TD>Item</TD>\n"
                       "<TD>Description</TD>\n</TR>\n"
                       "<TR>\n<TD>Post Data</TD>\n<TD>Post selected data</TD>\n</TR>\n"
                       "<TR>\n<TD>Invoices &amp; Bills</TD>\n<TD>Check both</TD>\n</TR>\n"
                       "<TR>\n<TD>Check twice</TD>\n<TD>Asks before &lt;b&gt;posting&lt;/b&gt;</TD>\n</TR>\n"
                       "<TR>\n<TD>editHost</TD>\n<TD>The mail server</TD>\n</TR>\n</TABLE>")))
        << queues.toStdString();
    EXPECT_FALSE(queues.contains(QStringLiteral("never listed")));
    // A nested tab page is linked from its parent page, with a file name built from every level.
    EXPECT_TRUE(Read(Pages() + QStringLiteral("Main Screen.Categories - Accounts.html"))
                    .contains(QStringLiteral("<A HREF=\"Main Screen.Categories - Accounts.Sales.html\">Sales</A>")));

    // The title page is written although no model page is named title.
    EXPECT_EQ(Lines(Pages() + QStringLiteral("title.html")),
              (QStringList{QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QStringLiteral("</HEAD>"),
                           QStringLiteral("<BODY>"), QStringLiteral("<TABLE WIDTH=\"100%\">"), QStringLiteral("<TR>"),
                           QStringLiteral("<TD><IMG SRC=\"corvane.jpg\" HEIGHT=\"80px\"/></TD>"),
                           QStringLiteral("<TD WIDTH=100% ALIGN=\"RIGHT\" VALIGN=\"MIDDLE\"><H1>Reference</H1></TD>"),
                           QStringLiteral("</TR>"), QStringLiteral("</TABLE>"), QStringLiteral("</BODY>"),
                           QStringLiteral("</HTML>")}));

    // The index root is the Reference title page, with the model's pages below it in the order the
    // window holds them.
    TXmlDocument index;
    index.LoadFromFile(Path(QStringLiteral("docs/tarnwell.xml")));
    QStringList pages;
    IndexLines(index.Root(), 0, pages);
    EXPECT_EQ(
        pages,
        (QStringList{QStringLiteral("Reference -> tarnwell/title.html"),
                     QStringLiteral("  Main Screen -> tarnwell/Main Screen.html"),
                     QStringLiteral("    Transaction Queues -> tarnwell/Main Screen.Transaction Queues.html"),
                     QStringLiteral("    Categories / Accounts -> tarnwell/Main Screen.Categories - Accounts.html"),
                     QStringLiteral("      Sales -> tarnwell/Main Screen.Categories - Accounts.Sales.html"),
                     QStringLiteral("      Purchases -> tarnwell/Main Screen.Categories - Accounts.Purchases.html"),
                     QStringLiteral("    Plain -> tarnwell/Main Screen.Plain.html")}));

    // Pictures are JPEGs of the window and of each page as it looks when current.
    QImageReader picture(Pages() + QStringLiteral("Main Screen.jpg"));
    // QImageReader reports the format from the file's content, so this proves a real JPEG; the
    // window picture must match the window's size.
    EXPECT_EQ(picture.format(), QByteArray("jpeg"));
    EXPECT_EQ(picture.size(), m_window.size());
    const QImage sales(Pages() + QStringLiteral("Main Screen.Categories - Accounts.Sales.jpg"));
    EXPECT_FALSE(sales.isNull());
    EXPECT_GT(sales.width(), 10);
    EXPECT_FALSE(QImage(Pages() + QStringLiteral("corvane.jpg")).isNull());
}

TEST_F(AutoDocTest, SecondRunEmptiesThePlainFilesOfTheFirstOnly)
{
    BuildWindow();
    // A sub-folder and a dot-file must survive; only plain files at the top of the pages folder
    // are removed.
    QDir().mkpath(Pages() + QStringLiteral("keep"));
    WriteFile(QStringLiteral("docs/tarnwell/Old Screen.html"), QStringLiteral("old"));
    WriteFile(QStringLiteral("docs/tarnwell/keep/notes.html"), QStringLiteral("kept"));
    WriteFile(QStringLiteral("docs/tarnwell/.hidden"), QStringLiteral("kept"));
    TDocModel model;
    DocumentForm(&m_window, QStringLiteral("Other"), model.AddPage());
    // The trailing slash on the docs path reaches the same folder as the path without it.
    WriteDocumentation(model, Path(QStringLiteral("docs/")), QString(), QStringLiteral("tarnwell"));
    EXPECT_FALSE(QFile::exists(Pages() + QStringLiteral("Old Screen.html")));
    EXPECT_TRUE(QFile::exists(Pages() + QStringLiteral("keep/notes.html")));
    EXPECT_TRUE(QFile::exists(Pages() + QStringLiteral(".hidden")));
    EXPECT_TRUE(QFile::exists(Pages() + QStringLiteral("Other.html")));

    // Two pages of one name keep both their files.
    TDocModel twice;
    // Duplicate names get a -2 suffix on their files, and so does a page named title, since
    // title.html belongs to the title page.
    twice.AddPage().Name = QStringLiteral("Same");
    twice.AddPage().Name = QStringLiteral("Same");
    twice.AddPage().Name = QStringLiteral("title");
    WriteDocumentation(twice, Path(QStringLiteral("docs/")), QString(), QStringLiteral("tarnwell"));
    for (const char* name : {"Same.html", "Same-2.html", "title-2.html", "title.html"})
        EXPECT_TRUE(QFile::exists(Pages() + QLatin1String(name))) << name;
    // title.html still holds the title page, not the model page named title.
    EXPECT_TRUE(Read(Pages() + QStringLiteral("title.html")).contains(QStringLiteral("<H1>Reference</H1>")));
}

TEST_F(AutoDocTest, FolderThatCannotBeWrittenIsReported)
{
    BuildWindow();
    // A plain file named docs blocks the folder, so writing must throw the program's Exception.
    WriteFile(QStringLiteral("docs"), QStringLiteral("a file where the folder should be"));
    TDocModel model;
    DocumentForm(&m_window, QStringLiteral("Main Screen"), model.AddPage());
    EXPECT_THROW(WriteDocumentation(model, Path(QStringLiteral("docs")), QString(), QStringLiteral("tarnwell")),
                 Exception);
}

class AutoDocRun : public ShellTest {
protected:
    // The documentation shipped with the program, next to it.
    void ShipDocs()
    {
        // TW_DOCS_DIR is a macro holding the path of the shipped documentation; its tree is copied
        // under docs in the test folder, keeping subfolders.
        QDirIterator it(QStringLiteral(TW_DOCS_DIR), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = Path(QStringLiteral("docs/"))
                + QDir(QStringLiteral(TW_DOCS_DIR)).relativeFilePath(source);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // QFile::copy fails when the target exists, which a fresh test folder rules out.
            ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
        }
    }
};

TEST_F(AutoDocRun, GeneratedPagesAreListedUnderReferenceInTheHelpWindow)
{
    ShipDocs();
    // Only the source plugin gets settings here.
    WriteFile(QStringLiteral("TestSource.ini"), QStringLiteral("[Test]\r\nKinds=Test Record,Customers\r\n"));
    // /AUTODOC is passed as a command-line parameter; the run itself starts from the timer
    // handler.
    TFormMain* form = Start({QStringLiteral("/AUTODOC")});
    ASSERT_TRUE(form->Started());
    form->show();
    // The prompt answers Yes to the confirmation.
    m_prompt.Answers = {mrYes};
    // The timer handler is called directly instead of waiting for the timer to fire.
    form->Timer1Timer();
    // The last box says where the pages went and where the program shows them.
    ASSERT_EQ(m_prompt.Messages,
              (QStringList{QStringLiteral("Generate Documentation?"),
                           QStringLiteral("All Done: the documentation is in %1 (its index is %1.xml). Help > Help "
                                          "Topics shows it under \"Reference\".")
                               .arg(Path(QStringLiteral("docs/tarnwell")))}));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("docs/tarnwell.xml"))));

    const QString pages = Path(QStringLiteral("docs/tarnwell/"));
    // Each listed screen needs both a page and a readable picture; the apostrophe of Match Card
    // ID's becomes "-" in its file name.
    for (const char* name :
         {"Main Screen", "Main Screen.Transaction Queues", "Main Screen.Sync Table", "Main Screen.Debug Messages",
          "Main Screen.Session History", "Loading Data", "Timed Operation", "Configuration", "Configuration.General",
          "Configuration.General.General", "Configuration.General.Automated Processing", "Configuration.TestSource",
          "Configuration.TestSource.Conduits", "Configuration.TestTarget.General", "Match Card ID-s",
          "Documentation"}) {
        EXPECT_TRUE(QFile::exists(pages + QLatin1String(name) + QStringLiteral(".html"))) << name;
        EXPECT_FALSE(QImage(pages + QLatin1String(name) + QStringLiteral(".jpg")).isNull()) << name;
    }
    const QString main = Read(pages + QStringLiteral("Main Screen.html"));
    EXPECT_TRUE(main.contains(QStringLiteral("<TD>File / Reload Data</TD>\n<TD>Scan both Source and Target Plugins")));
    EXPECT_TRUE(
        main.contains(QStringLiteral("<A HREF=\"Main Screen.Transaction Queues.html\">Transaction Queues</A>")));
    EXPECT_TRUE(Read(pages + QStringLiteral("Loading Data.html"))
                    .contains(QStringLiteral(
                        "<TD>Conduit List</TD>\n<TD>The list of available types of data to be scanned</TD>")));

    // The help window lists them after the shipped pages.
    TFormHelp help(form->Source(), form->Target(), TFormMain::DocsFolder(), form);
    help.resize(1000, 680);
    help.show();
    QApplication::processEvents();
    QTreeWidgetItem* reference = nullptr;
    QTreeWidgetItem* plugins = nullptr;
    // Top-level entries are found by their text; both Reference and Plugins must exist.
    for (int i = 0; i < help.Index()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = help.Index()->topLevelItem(i);
        if (node->text(0) == QLatin1String("Reference"))
            reference = node;
        if (node->text(0) == QLatin1String("Plugins"))
            plugins = node;
    }
    ASSERT_TRUE(reference && plugins);
    QStringList screens;
    for (int i = 0; i < reference->childCount(); ++i)
        screens << reference->child(i)->text(0);
    // Reference lists the generated root pages by their NAME, apostrophe kept, not by file name.
    EXPECT_EQ(screens,
              (QStringList{QStringLiteral("Main Screen"), QStringLiteral("Loading Data"),
                           QStringLiteral("Timed Operation"), QStringLiteral("Configuration"),
                           QStringLiteral("Match Card ID's"), QStringLiteral("Documentation")}));

    // Selecting Plugins shows text produced from the two plugins, not from a page file.
    help.Index()->setCurrentItem(plugins);
    QApplication::processEvents();
    EXPECT_TRUE(help.ProducedText().contains(QStringLiteral("Export from TestSource to TestTarget")));
    // ShotPath names where screenshots of the help window are kept.
    ASSERT_TRUE(help.grab().save(ShotPath(QStringLiteral("help-capabilities.png"))));
    help.Index()->setCurrentItem(reference->child(0));
    QApplication::processEvents();
    EXPECT_TRUE(help.Browser()->toPlainText().contains(QStringLiteral("Main Screen Reference")));
    ASSERT_TRUE(help.grab().save(ShotPath(QStringLiteral("help-reference.png"))));
    // A link of a generated page opens the page of its screen.
    emit help.Browser()->anchorClicked(QUrl(QStringLiteral("Main Screen.Transaction Queues.html")));
    // The index follows the link: Transaction Queues is the first child of Main Screen.
    EXPECT_EQ(help.Index()->currentItem(), reference->child(0)->child(0));
    // The whole manual, shipped and generated pages, each from a new sheet.
    const QString pdf = Path(QStringLiteral("manual.pdf"));
    // The printer choice is a hook; returning true with PDF output sends the manual to a file in
    // the test folder.
    help.ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    // The prompt answers Yes before printing.
    m_prompt.Answers = {mrYes};
    help.PrintAll1Click();
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Each file starts on a new sheet, so there are at least as many pages as files.
    EXPECT_GE(document.pageCount(), int(help.Files().size()));
    QString printed;
    for (int page = 0; page < document.pageCount(); ++page)
        printed += document.getAllText(page).text() + QLatin1Char('\n');
    // Headings from both shipped and generated pages must appear in the printed text.
    for (const char* heading :
         {"0 - Introduction", "Export from TestSource to TestTarget", "Main Screen Reference",
          "Timed Operation Reference", "Automated Processing Reference", "Documentation Reference"})
        EXPECT_TRUE(printed.contains(QLatin1String(heading))) << heading;

    // The pictures as a person sees them in the pages.
    for (const char* name : {"Main Screen", "Configuration.General.Automated Processing", "Loading Data",
                             "Timed Operation", "Documentation"})
        QImage(pages + QLatin1String(name) + QStringLiteral(".jpg"))
            .save(ShotPath(QStringLiteral("autodoc-") + QLatin1String(name) + QStringLiteral(".png")));
}

TEST_F(AutoDocRun, RunThatCannotWriteSaysSoAndDeclinedRunWritesNothing)
{
    TFormMain* form = Start({QStringLiteral("/AUTODOC")});
    ASSERT_TRUE(form->Started());
    // Declining the confirmation leaves no index behind.
    m_prompt.Answers = {mrNo};
    form->Timer1Timer();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("docs/tarnwell.xml"))));

    // A plain file named docs blocks the folder; the prompt's earlier messages are cleared so only
    // this run's are counted.
    WriteFile(QStringLiteral("docs"), QStringLiteral("a file where the folder should be"));
    m_prompt.Messages.clear();
    // Exactly one message follows, reporting the failure with the fixed opening text.
    form->GenerateDocumentation();
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("The documentation could not be written : ")))
        << m_prompt.Messages[0].toStdString();
}
