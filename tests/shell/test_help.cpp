// The help window: the index tree from the documentation folder and the generated index, page
// tags, links, printing one page and the whole manual.
#include "Form_About.h"
#include "Form_Help.h"
#include "Format.h"
#include "TestSupport.h"
#include "shell_fixture.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <QApplication>
#include <QAudioDevice>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <cstdio>
#include <gmock/gmock.h>
#include <unistd.h>

// Qt's media backend, which the help window starts, says nothing on standard error of its own
// (">>>> listing codecs"). Only its first start in a process says it: the window is made in a
// process of its own.
TEST(HelpMedia, StartingTheMediaBackendPutsNothingOfQtsOwnOnStandardError)
{
    // The death test style is saved here and restored after the check, so later death tests keep
    // theirs. The "threadsafe" style runs the statement in a freshly started copy of the test
    // program, so the media backend starts for the first time in that child.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child and its standard error is matched in the parent. It must lack
    // the backend's codec listing and still hold the debug line. std::fflush comes before ::_exit
    // because _exit skips the stdio flush and the exit handlers.
    EXPECT_EXIT(
        {
            {
                TFormHelp help(nullptr, nullptr, QString());
                // Plain debug messages print again once the window's media are made.
                qDebug("still printed");
            }
            std::fflush(stderr);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::Not(::testing::HasSubstr("listing codecs")),
                         ::testing::HasSubstr("still printed")));
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(HelpPages, TitleOfAFileName)
{
    // Leading digits and the ".html" ending are dropped, surrounding blanks trimmed, and each word
    // capitalised with the rest lowered. Inner runs of spaces stay, as in "10   the  END " giving
    // "The  End". Only digits are stripped: "2.1 notes" keeps ".1", and a name of digits alone
    // gives an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"01 Introduction.html", "Introduction"},  {"02 setup GUIDE.html", "Setup Guide"},
        {"10   the  END .html", "The  End"},       {"007.html", ""},
        {"Already Titled.html", "Already Titled"}, {"2.1 notes.html", ".1 Notes"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(PageTitle(QString::fromLatin1(name)), QString::fromLatin1(title)) << name;
}

TEST(HelpPages, SectionNumbers)
{
    // A parent number that is empty or only blanks gives just the position. Any other parent gets
    // "." and the position appended, so "4.1" and 12 give "4.1.12".
    EXPECT_EQ(MakeNumber(QString(), 0), QStringLiteral("0"));
    EXPECT_EQ(MakeNumber(QStringLiteral("  "), 3), QStringLiteral("3"));
    EXPECT_EQ(MakeNumber(QStringLiteral("1"), 2), QStringLiteral("1.2"));
    EXPECT_EQ(MakeNumber(QStringLiteral("4.1"), 12), QStringLiteral("4.1.12"));
}

TEST(HelpPages, AddressesDecodeToPaths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"file:///usr/share/doc/02%20setup%20GUIDE.html", "/usr/share/doc/02 setup GUIDE.html"},
        {"FILE:///tmp/a+b.html", "/tmp/a b.html"},
        {"file://relative/page.html", "relative/page.html"},
        {"/tmp/plain.html", "/tmp/plain.html"},
        {"file:///tmp/100%25%20sure.html", "/tmp/100% sure.html"},
        {"file:///tmp/caf%C3%A9.html", "/tmp/caf\xC3\xA9.html"},
    };
    for (const auto& [url, path] : cases) {
        QString decoded;
        ASSERT_TRUE(DecodeHelpUrl(QString::fromLatin1(url), decoded)) << url;
        EXPECT_EQ(decoded, QString::fromUtf8(path)) << url;
    }
    QString decoded = QStringLiteral("unchanged");
    // Each of these is a malformed escape: non-hex digits, a truncated pair, and a lone percent
    // sign. Only the false return is checked.
    for (const char* bad : {"file:///tmp/x%zz.html", "file:///tmp/x%4", "%"})
        EXPECT_FALSE(DecodeHelpUrl(QString::fromLatin1(bad), decoded)) << bad;
}

TEST(HelpPages, TagsWithAndWithoutParameters)
{
    QStringList seen;
    // A tag is "<#" and a name, with optional parameters and an optional "/" before ">". The whole
    // tag is replaced by what the callback returns. The name reaches the callback as written,
    // while parameter names are uppercased and quoted values keep their spaces. A bare "<#>" has
    // no name and is left in the output.
    const QString out = ReplaceTags(
        QStringLiteral("<p><#Version> <#capabilities account=\"My Plugin\" Other=x> <#PAGETITLE/></p><#>"),
        [&](const QString& tag, const QHash<QString, QString>& params) {
            // The keys are sorted because the hash's order is unspecified; otherwise the recorded
            // strings could differ from run to run.
            QStringList names = params.keys();
            names.sort();
            QStringList pairs;
            for (const QString& name : names)
                pairs << name + QLatin1Char('=') + params.value(name);
            seen << tag + QLatin1Char('(') + pairs.join(QLatin1Char(',')) + QLatin1Char(')');
            return QStringLiteral("[") + tag + QStringLiteral("]");
        });
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Version()"), QStringLiteral("capabilities(ACCOUNT=My Plugin,OTHER=x)"),
                           QStringLiteral("PAGETITLE()")}));
    EXPECT_EQ(out, QStringLiteral("<p>[Version] [capabilities] [PAGETITLE]</p><#>"));
}

// The fixture starts the main form through the shell fixture. Its helpers write pages under the
// test's docs folder and open a help window on that main form's plugins.
class HelpTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_form = Start();
        // An assertion in SetUp ends the test at once if the main form did not start.
        ASSERT_TRUE(m_form->Started());
    }

    void Page(const QString& path, const QString& body)
    {
        // Docs() ends in a slash, so the relative path is appended directly.
        const QString file = Docs() + path;
        // mkpath makes every missing level, which sub-page folders nested two deep need.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // Truncate lets a test rewrite a page that Manual() already wrote, as the print test does
        // with the introduction.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(
            (QStringLiteral("<html><head><title>x</title></head><body>") + body + QStringLiteral("</body></html>"))
                .toUtf8());
    }

    QString Docs() const { return Path(QStringLiteral("docs/")); }

    // A general page 1 with sub-pages, one of them with its own, and the target plugin's page
    // beside it.
    void Manual()
    {
        // Sub-pages live in a folder named like their page without ".html". The TestTarget folder
        // mirrors General's "02 setup GUIDE" to hang the plugin's page beside it. The two links
        // test both an escaped and a plain relative address.
        Page(QStringLiteral("General/01 Introduction.html"),
             QStringLiteral("<h1><#PAGETITLE></h1><a href=\"02%20setup%20GUIDE.html\">setup</a> "
                            "<a href=\"02 setup GUIDE/01 More.html\">more</a><#CONTENTS>"));
        Page(QStringLiteral("General/02 setup GUIDE.html"), QStringLiteral("<h1><#PAGETITLE></h1>Setting up"));
        Page(QStringLiteral("General/02 setup GUIDE/01 More.html"), QStringLiteral("<h1><#PAGETITLE></h1>More text"));
        Page(QStringLiteral("General/02 setup GUIDE/02 extra.html"), QStringLiteral("<h1><#PAGETITLE></h1>Extra text"));
        Page(QStringLiteral("General/02 setup GUIDE/02 extra/01 deep.html"),
             QStringLiteral("<h1><#PAGETITLE></h1>Deep text"));
        Page(QStringLiteral("TestTarget/02 setup GUIDE.html"),
             QStringLiteral("<h1><#PAGETITLE></h1><#CAPABILITIES ACCOUNT=\"testtarget\">"));
        Page(QStringLiteral("TestTarget/02 setup GUIDE/01 Target Only.html"),
             QStringLiteral("<h1><#PAGETITLE></h1>Only here"));
        // This page uses every tag the window fills, plus one it does not know.
        Page(QStringLiteral("General/03 Last.html"),
             QStringLiteral("<h1><#PAGETITLE></h1><#SOURCENAME> to <#TARGETNAME> "
                            "<#VERSION> <#Unknown> <#CAPABILITIES>"));
        // Not a page: the wrong extension.
        Page(QStringLiteral("General/04 Notes.txt"), QStringLiteral("no"));
    }

    // "number title" of every node in tree order, children indented by their depth.
    static QStringList Tree(const TFormHelp& help)
    {
        QStringList out;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
            // Each node's user data holds its position, which indexes Numbers() and Files() alike.
            const int position = node->data(0, Qt::UserRole).toInt();
            // Two spaces are added for each level of depth.
            out << QString(depth * 2, QLatin1Char(' ')) + help.Numbers().at(position) + QLatin1Char(' ')
                    + node->text(0);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        for (int i = 0; i < help.Index()->topLevelItemCount(); ++i)
            walk(help.Index()->topLevelItem(i), 0);
        return out;
    }

    std::unique_ptr<TFormHelp> Help()
    {
        // The window takes the main form's source and target plugins and the docs folder. FormShow
        // builds the tree and shows the first page; calling it again rebuilds both.
        auto help = std::make_unique<TFormHelp>(m_form->Source(), m_form->Target(), Path(QStringLiteral("docs")));
        help->FormShow();
        return help;
    }

    TFormMain* m_form = nullptr;
};

TEST_F(HelpTest, TreeNumbersPagesSubPagesAndPluginPagesBesideThem)
{
    Manual();
    // "1.4 TestTarget" follows from counting the three pages under "1" (More, Extra, Deep) before
    // it: 3 + 1 gives 4. The node takes the plugin's name, not the file's title.
    auto help = Help();
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Corvane TestSource - TestTarget Link Documentation"));
    // The plugin page counts every page under its general page, at all levels, before it.
    EXPECT_EQ(Tree(*help),
              (QStringList{QStringLiteral("0 Introduction"), QStringLiteral("1 Setup Guide"),
                           QStringLiteral("  1.1 More"), QStringLiteral("  1.2 Extra"),
                           QStringLiteral("    1.2.1 Deep"), QStringLiteral("  1.4 TestTarget"),
                           QStringLiteral("    1.4.1 Target Only"), QStringLiteral("2 Last")}));
    // In tree order the plugin page is position 5: Introduction 0, Setup Guide 1, More 2, Extra 3,
    // Deep 4.
    EXPECT_EQ(help->Files().at(5), Docs() + QStringLiteral("TestTarget/02 setup GUIDE.html"));
    // The first page is selected and shown.
    EXPECT_EQ(help->SelectedPosition(), 0);
    // The PAGETITLE tag becomes "number - title".
    EXPECT_TRUE(help->ProducedText().contains(QStringLiteral("<h1>0 - Introduction</h1>")));
    // Nodes never collapse.
    EXPECT_FALSE(help->Index()->itemsExpandable());
    EXPECT_TRUE(help->Index()->topLevelItem(1)->isExpanded());
}

TEST_F(HelpTest, GeneratedIndexFollowsTheFolderPagesAsReference)
{
    Page(QStringLiteral("General/01 Introduction.html"), QStringLiteral("intro"));
    Page(QStringLiteral("General/02 Other.html"), QStringLiteral("other"));
    // The pages in the tarnwell folder enter the tree only through the index file written below.
    Page(QStringLiteral("tarnwell/title.html"), QStringLiteral("Reference"));
    Page(QStringLiteral("tarnwell/Main Screen.Transaction Queues.html"), QStringLiteral("<h1><#PAGETITLE></h1>"));
    // Nested PAGE elements become child nodes and elements other than PAGE are skipped. File names
    // may use either slash. The reference follows the folder pages, so its top node is numbered 2.
    WriteFile(QStringLiteral("docs/tarnwell.xml"),
              QStringLiteral(
                  "<PAGE><NAME>Reference</NAME><FILENAME>tarnwell\\title.html</FILENAME>"
                  "<PAGE><NAME>Main Screen</NAME><FILENAME>tarnwell\\Main Screen.html</FILENAME>"
                  "<PAGE><NAME>Transaction Queues</NAME><FILENAME>tarnwell/Main Screen.Transaction "
                  "Queues.html</FILENAME></PAGE>"
                  "</PAGE><NOTE>skipped</NOTE>"
                  "<PAGE><NAME>Loading Data</NAME><FILENAME>tarnwell\\Loading Data.html</FILENAME></PAGE></PAGE>"));
    auto help = Help();
    // Main Screen and Loading Data are listed even though no files were written for them.
    EXPECT_EQ(Tree(*help),
              (QStringList{QStringLiteral("0 Introduction"), QStringLiteral("1 Other"), QStringLiteral("2 Reference"),
                           QStringLiteral("  2.1 Main Screen"), QStringLiteral("    2.1.1 Transaction Queues"),
                           QStringLiteral("  2.2 Loading Data")}));
    // Position 4 is Intro 0, Other 1, Reference 2, Main Screen 3, then Transaction Queues.
    EXPECT_EQ(help->Files().at(4), Docs() + QStringLiteral("tarnwell/Main Screen.Transaction Queues.html"));
    // Setting the current item is enough to show that node's page.
    help->Index()->setCurrentItem(help->Index()->topLevelItem(2)->child(0)->child(0));
    EXPECT_TRUE(help->ProducedText().contains(QStringLiteral("<h1>2.1.1 - Transaction Queues</h1>")));

    // A broken index leaves the reference out, not the manual.
    WriteFile(QStringLiteral("docs/tarnwell.xml"), QStringLiteral("<PAGE><NAME>"));
    // FormShow re-reads the index. With the cut-off file, only the folder pages remain.
    help->FormShow();
    EXPECT_EQ(Tree(*help), (QStringList{QStringLiteral("0 Introduction"), QStringLiteral("1 Other")}));
}

TEST_F(HelpTest, ContentsIndentsByLevelAndLeavesOutTheFirstPage)
{
    Manual();
    auto help = Help();
    // The contents table is built as lines joined by CR LF, so splitting on them gives one cell
    // fragment per line.
    const QStringList lines = help->ProducedText().split(QStringLiteral("\r\n"));
    EXPECT_FALSE(help->ProducedText().contains(QStringLiteral("Introduction</td>")));
    // indexOf gives -1 when the line is missing. The assertion keeps mid(deep - 3) and at(deep +
    // 1) inside the list.
    const int deep = int(lines.indexOf(QStringLiteral("Deep</td>")));
    ASSERT_GE(deep, 3);
    // Each level below the top adds one "&nbsp;&nbsp;" line after the row's opening cell, so Deep
    // at level 2 gets two.
    EXPECT_EQ(
        lines.mid(deep - 3, 3),
        (QStringList{QStringLiteral("<tr><td>"), QStringLiteral("&nbsp;&nbsp;"), QStringLiteral("&nbsp;&nbsp;")}));
    EXPECT_EQ(lines.at(deep + 1), QStringLiteral("<td align=\"center\">1.2.1</td></tr>"));
    const int setup = int(lines.indexOf(QStringLiteral("Setup Guide</td>")));
    ASSERT_GE(setup, 1);
    // A top-level page gets no indent line at all.
    EXPECT_EQ(lines.at(setup - 1), QStringLiteral("<tr><td>"));
    // There are seven number cells: the eight pages minus the introduction, which holds the table.
    EXPECT_EQ(lines.filter(QStringLiteral("<td align=\"center\">")).size(), 7);
}

TEST_F(HelpTest, TagsAreFilledFromThePluginsTheVersionAndTheRegistry)
{
    Manual();
    auto help = Help();
    // Position 7 is the last page, which uses the name, version and unknown tags.
    help->ShowPage(help->Files().at(7));
    const QString last = help->ProducedText();
    const TProgramVersion v = BuildVersion();
    // An unknown tag becomes "ERROR::" followed by its name as written.
    EXPECT_TRUE(last.contains(QStringLiteral("<h1>2 - Last</h1>TestSource to TestTarget ")
                              + Format(QStringLiteral("v%d.%1.1d%1.1d"), {v.Major, v.Minor, v.Release})
                              + QStringLiteral(" ERROR::Unknown ")))
        << last.toStdString();
    // Without a plugin named: the direction of every kind the plugins implement, whatever their
    // settings switch off.
    EXPECT_TRUE(last.contains(
        QStringLiteral("<td>Test Record</td>\r\n<td align=\"center\">Export from TestSource to TestTarget</td>")));
    EXPECT_TRUE(last.contains(QStringLiteral("<td>Customers</td>\r\n<td align=\"center\">Bi-Directional</td>")));
    // Job Card, which the test plugins do not implement, gets no row.
    EXPECT_FALSE(last.contains(QStringLiteral("<td>Job Card</td>")));
    // The base of the page's own folder is put in its head.
    EXPECT_TRUE(
        last.startsWith(QStringLiteral("<html><head><base href=\"") + Docs() + QStringLiteral("General/\"><title>")));

    // Position 5 is the plugin page, whose CAPABILITIES tag names the target account.
    help->ShowPage(help->Files().at(5));
    const QString plugin = help->ProducedText();
    EXPECT_TRUE(plugin.contains(QStringLiteral("<h1>1.4 - TestTarget</h1>")));
    EXPECT_TRUE(plugin.contains(QStringLiteral("<td width=\"60%\" bgcolor=\"#C0C0C0\">Conduit Name</font></td>")));
    // With an account named, each kind gets three "Yes" cells and one empty cell instead of a
    // direction.
    EXPECT_TRUE(plugin.contains(QStringLiteral("<td>Test Record</td>\r\n<td align=\"center\">Yes</td>\r\n"
                                               "<td align=\"center\">Yes</td>\r\n<td align=\"center\">Yes</td>\r\n"
                                               "<td align=\"center\"></td>\r\n</tr>")))
        << plugin.toStdString();
    EXPECT_FALSE(plugin.contains(QStringLiteral("<td>Job Card</td>")));
}

TEST_F(HelpTest, LinksSelectTheirPagesAndBadAddressesChangeNothing)
{
    Manual();
    auto help = Help();
    // As the browser reports them: relative to the page shown.
    emit help->Browser()->anchorClicked(QUrl(QStringLiteral("02%20setup%20GUIDE.html")));
    // The relative address resolves against the shown page's folder, so it reaches position 1.
    EXPECT_EQ(help->SelectedPosition(), 1);
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Setting up")));

    // The introduction is shown again so the second relative link also resolves from General.
    help->ShowPage(help->Files().at(0));
    emit help->Browser()->anchorClicked(QUrl(QStringLiteral("02 setup GUIDE/01 More.html")));
    EXPECT_EQ(help->SelectedPosition(), 2);
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("More text")));

    // The browser's HTML is captured to prove that neither bad address below changes the page.
    const QString shown = help->Browser()->toHtml();
    for (const QString& bad :
         {QStringLiteral("file:///tmp/x%zz.html"), Docs() + QStringLiteral("General/missing.html")}) {
        // Both a malformed escape and a file that does not exist leave the selection and the shown
        // text as they were.
        help->ShowPage(bad);
        EXPECT_EQ(help->SelectedPosition(), 2) << bad.toStdString();
        EXPECT_EQ(help->Browser()->toHtml(), shown) << bad.toStdString();
    }
    // Clicking a node shows its page.
    help->Index()->setCurrentItem(help->Index()->topLevelItem(2));
    EXPECT_TRUE(help->ProducedText().contains(QStringLiteral("<h1>2 - Last</h1>")));
}

TEST_F(HelpTest, MissingFolderGivesAnEmptyWindow)
{
    // With no plugins and no folder, the window uses the library's generic title and stays empty.
    auto help = std::make_unique<TFormHelp>(nullptr, nullptr, Path(QStringLiteral("nowhere")));
    help->FormShow();
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Corvane Documentation Library"));
    EXPECT_EQ(help->Index()->topLevelItemCount(), 0);
    EXPECT_TRUE(help->Browser()->toPlainText().isEmpty());
    // Printing the whole manual with no pages asks nothing, so no prompt is recorded.
    help->PrintAll1Click();
    EXPECT_TRUE(m_prompt.Messages.isEmpty());
}

TEST_F(HelpTest, PrintAllPutsEveryPageOnItsOwnSheetWithoutWritingBesideTheDocumentation)
{
    Manual();
    // The introduction is rewritten to hold a picture, so the joined print text must still find
    // it.
    Page(QStringLiteral("General/01 Introduction.html"), QStringLiteral("<h1><#PAGETITLE></h1><img src=\"logo.png\">"));
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(Docs() + QStringLiteral("General/logo.png")));
    auto help = Help();
    help->Index()->setCurrentItem(help->Index()->topLevelItem(1));
    // The folder's file list is taken before printing, to check afterwards that printing wrote
    // nothing beside the pages.
    const QStringList before = QDir(Docs() + QStringLiteral("General")).entryList(QDir::Files);

    const QString pdf = Path(QStringLiteral("manual.pdf"));
    QString printed;
    // The hook stands in for the printer dialog. It sends the output to a PDF and records the
    // browser text at the moment of printing, which is the joined manual.
    help->ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printed = help->Browser()->toHtml();
        return true;
    };
    // The prompt answers are used in order: the first run is refused and the second confirmed.
    m_prompt.Answers = {mrNo, mrYes};
    help->PrintAll1Click();
    // A refused prompt prints nothing, so no PDF exists yet.
    EXPECT_FALSE(QFile::exists(pdf));
    help->PrintAll1Click();
    EXPECT_EQ(m_prompt.Messages, QStringList(2, QStringLiteral("Are your sure you wish to print the entire manual ?")));

    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Each of the eight pages starts a sheet of its own, so the sheet count equals the page count.
    ASSERT_EQ(document.pageCount(), int(help->Files().size()));
    const QStringList titles{QStringLiteral("0 - Introduction"),    QStringLiteral("1 - Setup Guide"),
                             QStringLiteral("1.1 - More"),          QStringLiteral("1.2 - Extra"),
                             QStringLiteral("1.2.1 - Deep"),        QStringLiteral("1.4 - TestTarget"),
                             QStringLiteral("1.4.1 - Target Only"), QStringLiteral("2 - Last")};
    for (int page = 0; page < document.pageCount(); ++page)
        EXPECT_TRUE(document.getAllText(page).text().contains(titles.at(page))) << page;
    // Pictures of every folder still load from the joined text.
    EXPECT_TRUE(printed.contains(QUrl::fromLocalFile(Docs() + QStringLiteral("General/logo.png")).toString()));
    EXPECT_EQ(QDir(Docs() + QStringLiteral("General")).entryList(QDir::Files), before);
    // The page chosen before is shown again.
    EXPECT_EQ(help->SelectedPosition(), 1);
    EXPECT_TRUE(help->ProducedText().contains(QStringLiteral("Setting up")));
}

TEST_F(HelpTest, PrintPrintsThePageShown)
{
    Manual();
    auto help = Help();
    // Top-level item 2 is the last page, numbered "2".
    help->Index()->setCurrentItem(help->Index()->topLevelItem(2));
    const QString pdf = Path(QStringLiteral("page.pdf"));
    help->ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    help->Print1Click();
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Only the page shown is printed, so the PDF has a single sheet.
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("2 - Last")));
    // Setup works on the printer that prints.
    bool same = false;
    // The page setup hook receives the printer that printing configured, shown by its output file
    // name.
    help->SetupPage = [&](QPrinter& printer) {
        same = printer.outputFileName() == pdf;
        return true;
    };
    help->ToolButton7Click();
    EXPECT_TRUE(same);
}

TEST_F(HelpTest, PicturesOfAPageAreShownFromItsFolder)
{
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QDir().mkpath(Docs() + QStringLiteral("General"));
    ASSERT_TRUE(red.save(Docs() + QStringLiteral("General/red picture.jpg")));
    // The upper-case tag and the space in the file name must both resolve against the page's
    // folder.
    Page(QStringLiteral("General/01 Pictures.html"),
         QStringLiteral("<h1>Pictures</h1>\n<IMG SRC=\"red picture.jpg\" />\n<p>after</p>"));
    auto help = Help();
    help->resize(700, 500);
    help->show();
    // Events are processed so the window paints before its viewport is grabbed.
    QApplication::processEvents();
    const QImage shown = help->Browser()->viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Only strongly red pixels count, which excludes the black text and the white
            // background.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++redPixels;
        }
    // More than half of the 60 by 40 picture, over 1200 pixels, must appear red.
    EXPECT_GT(redPixels, 60 * 40 / 2);
}

TEST_F(HelpTest, WebAddressesOpenInTheBrowserAndStayOutOfTheManual)
{
    Page(QStringLiteral("General/01 Links.html"),
         QStringLiteral("<h1>Links</h1><p>See <a href=\"https://example.com/support?q=a%20b\">our support site</a> "
                        "or <a href=\"mailto:help@example.com\">write to us</a>.</p>"));
    auto help = Help();
    QList<QUrl> opened;
    // The hook stands in for the system's opener. It records each address, and a web or mail
    // address is passed to it rather than loaded as a page.
    help->OpenExternal = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    const QString shown = help->Browser()->toHtml();
    for (const char* link : {"https://example.com/support?q=a%20b", "mailto:help@example.com"})
        emit help->Browser()->anchorClicked(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(opened,
              (QList<QUrl>{QUrl(QStringLiteral("https://example.com/support?q=a%20b")),
                           QUrl(QStringLiteral("mailto:help@example.com"))}));
    // The page stays as it was.
    EXPECT_EQ(help->Browser()->toHtml(), shown);
    // The selection stays on the first and only page.
    EXPECT_EQ(help->SelectedPosition(), 0);
    // The status bar holds the message for the last address opened, the mail link.
    EXPECT_EQ(help->StatusBar()->currentMessage(),
              QStringLiteral("Opened in your mail program: mailto:help@example.com"));
    // The window is shown and the web link clicked again for the saved screenshot.
    help->resize(700, 400);
    help->show();
    emit help->Browser()->anchorClicked(QUrl(QStringLiteral("https://example.com/support?q=a%20b")));
    SaveShot(help.get(), QStringLiteral("help_web_link.png"));
}

TEST(HelpPages, MediaOfAPage)
{
    struct Case {
        const char* html;
        QStringList videos;
        QString sound;
        int loops;
    };
    // Videos come from a video's or source's src, from embed except ".swf", and from an img's
    // dynsrc. A bgsound's loop of -1 or "infinite" gives -1, a number gives itself, and none gives
    // 1. An audio element counts only with autoplay, and then loop gives -1. Attributes may be
    // upper case or unquoted.
    const Case cases[] = {
        {"<p>no media</p><img src=\"a.png\">", {}, "", 1},
        {"<VIDEO SRC='intro.mp4' controls></video>", {"intro.mp4"}, "", 1},
        {"<video controls><source src=\"clip one.webm\" type=\"video/webm\"></video>", {"clip one.webm"}, "", 1},
        {"<embed src=\"demo.avi\"><embed src=\"flash.swf\"><img dynsrc=\"old.wmv\" src=\"still.png\">",
         {"demo.avi", "old.wmv"},
         "",
         1},
        {"<bgsound src=\"music.wav\" loop=\"-1\">", {}, "music.wav", -1},
        {"<bgsound src=music.wav loop=infinite>", {}, "music.wav", -1},
        {"<BGSOUND SRC=\"chime.wav\" LOOP=\"3\">", {}, "chime.wav", 3},
        {"<bgsound src=\"once.wav\">", {}, "once.wav", 1},
        {"<audio src=\"quiet.ogg\" controls></audio>", {}, "", 1},
        {"<audio autoplay loop src=\"theme.ogg\"></audio>", {}, "theme.ogg", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const TPageMedia media = FindPageMedia(QString::fromLatin1(c.html));
        EXPECT_EQ(media.Videos, c.videos);
        EXPECT_EQ(media.Sound, c.sound);
        EXPECT_EQ(media.SoundLoops, c.loops);
    }
}

TEST_F(HelpTest, VideosAndBackgroundSoundsOfAPageAreGivenToThePlayers)
{
#if defined(__SANITIZE_ADDRESS__)
    // Qt's video output keeps the window it paints into past the program's end.
    const __lsan::ScopedDisabler keptByQt;
#endif
    // The media sit in a sub-folder, so their paths must be resolved from the page's own folder.
    Page(QStringLiteral("General/01 Video.html"),
         QStringLiteral("<h1>Posting invoices</h1><p>Watch how a day's invoices reach MYOB:</p>"
                        "<video src=\"media/posting invoices.mp4\" controls></video><bgsound src=\"media/theme.wav\" "
                        "loop=\"-1\">"));
    Page(QStringLiteral("General/02 Plain.html"), QStringLiteral("<h1>Plain</h1>"));
    auto help = Help();
    const QString folder = Docs() + QStringLiteral("General/media/");
    EXPECT_EQ(help->VideoPlayer()->source(), QUrl::fromLocalFile(folder + QStringLiteral("posting invoices.mp4")));
    // Without a default audio output the sound is not given to its player at all.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_TRUE(help->SoundPlayer()->source().isEmpty()); // skipped: nothing to play it on
    } else {
        EXPECT_EQ(help->SoundPlayer()->source(), QUrl::fromLocalFile(folder + QStringLiteral("theme.wav")));
        EXPECT_EQ(help->SoundPlayer()->loops(), int(QMediaPlayer::Infinite));
    }
    help->resize(800, 600);
    help->show();
    QApplication::processEvents();
    // The media panel appears only while the page has media.
    EXPECT_TRUE(help->MediaPanel()->isVisible());
    SaveShot(help.get(), QStringLiteral("help_video_page.png"));

    // Another page stops them.
    help->Index()->setCurrentItem(help->Index()->topLevelItem(1));
    // Selecting the plain page clears both players' sources and hides the panel.
    EXPECT_TRUE(help->VideoPlayer()->source().isEmpty());
    EXPECT_TRUE(help->SoundPlayer()->source().isEmpty());
    EXPECT_FALSE(help->MediaPanel()->isVisible());
}

namespace {

QByteArray Le32(quint32 v)
{
    QByteArray out(4, '\0');
    // Bytes are written lowest first, so 0x12345678 gives 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray Le16(quint16 v)
{
    // The low two bytes of the little-endian form are the 16-bit value.
    return Le32(v).left(2);
}

QByteArray Chunk(const char* id, const QByteArray& data)
{
    // A RIFF chunk is its four-character id, its data size, then the data. The size excludes the
    // pad byte.
    QByteArray out = QByteArray(id, 4) + Le32(quint32(data.size())) + data;
    // Chunks start on even offsets, so odd-sized data gets one zero byte.
    if (data.size() % 2)
        out += '\0';
    return out;
}

QByteArray List(const char* type, const QByteArray& data)
{
    // A LIST chunk's data begins with its four-character type.
    return Chunk("LIST", QByteArray(type, 4) + data);
}

// A second of 16-bit mono PCM at 8 kHz: a tone.
QByteArray Tone(int samples)
{
    QByteArray pcm;
    for (int i = 0; i < samples; ++i)
        pcm += Le16(quint16(qint16(i % 40 < 20 ? 6000 : -6000)));
    return pcm;
}

QByteArray Wav()
{
    const QByteArray pcm = Tone(8000);
    // The format chunk is PCM, one channel, 8000 samples a second and 16000 bytes a second. Blocks
    // are 2 bytes and samples 16 bits.
    const QByteArray format = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    // The 8000 samples are 16000 bytes of data, one second.
    return Chunk("RIFF", QByteArray("WAVE") + Chunk("fmt ", format) + Chunk("data", pcm));
}

// Three seconds of Motion-JPEG video at 10 frames a second with a sound track: the smallest
// video with sound that the media backend plays.
QByteArray AviWithSound()
{
    // Each frame carries 800 samples: at 8000 a second that is 0.1 second, matching 10 frames a
    // second, so the 30 frames make 3 seconds.
    const int width = 64, height = 48, frames = 30, samplesPerFrame = 800;
    QByteArray movi;
    for (int f = 0; f < frames; ++f) {
        QImage image(width, height, QImage::Format_RGB32);
        // Each frame gets a different hue, 12 degrees apart, so the frames differ.
        image.fill(QColor::fromHsv(f * 12, 200, 220));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        // "00dc" chunks hold stream 0's compressed frames and "01wb" chunks hold stream 1's sound.
        // They are interleaved frame by frame.
        movi += Chunk("00dc", jpeg) + Chunk("01wb", Tone(samplesPerFrame));
    }
    // The main header gives 100000 microseconds a frame, which is 10 frames a second, then the
    // frame count, two streams and the picture size.
    const QByteArray avih = Le32(100000) + Le32(0) + Le32(0) + Le32(0) + Le32(frames) + Le32(0) + Le32(2) + Le32(0)
        + Le32(width) + Le32(height) + QByteArray(16, '\0');
    // The video stream's rate of 10 over a scale of 1 gives 10 frames a second, and its length is
    // the 30 frames.
    const QByteArray videoHeader = QByteArray("vidsMJPG") + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(1) + Le32(10)
        + Le32(0) + Le32(frames) + Le32(0) + Le32(0xFFFFFFFF) + Le32(0) + Le16(0) + Le16(0) + Le16(width)
        + Le16(height);
    // The frame format is a 40-byte bitmap header: one plane, 24 bits, MJPG compression, and an
    // image size of width times height times 3.
    const QByteArray videoFormat = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + QByteArray("MJPG")
        + Le32(width * height * 3) + QByteArray(16, '\0');
    // The sound stream's rate of 16000 over a scale of 2 gives 8000 samples a second. Its length
    // is 30 times 800, or 24000 samples.
    const QByteArray audioHeader = QByteArray("auds") + Le32(0) + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(2)
        + Le32(16000) + Le32(0) + Le32(frames * samplesPerFrame) + Le32(0) + Le32(0xFFFFFFFF) + Le32(2)
        + QByteArray(8, '\0');
    const QByteArray audioFormat = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16) + Le16(0);
    const QByteArray header = Chunk("avih", avih)
        + List("strl", Chunk("strh", videoHeader) + Chunk("strf", videoFormat))
        + List("strl", Chunk("strh", audioHeader) + Chunk("strf", audioFormat));
    // The file is a RIFF form of type "AVI " with the header list, then the list of frames.
    return Chunk("RIFF", QByteArray("AVI ") + List("hdrl", header) + List("movi", movi));
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // A failed assertion here returns only from this helper, not from the test.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// What the page did, in a line the parent process can match.
QString PlaySoundPage(TFormHelp& help)
{
    help.resize(800, 600);
    help.show();
    // Both facts are read before the play button is clicked, while the page is freshly loaded.
    const bool deviceless = QMediaDevices::defaultAudioOutput().isNull();
    const bool soundSkipped = help.SoundPlayer()->source().isEmpty()
        && help.SoundPlayer()->playbackState() == QMediaPlayer::StoppedState;
    // The media panel's push button is clicked, and the parent expects the video to be playing
    // afterwards.
    help.MediaPanel()->findChild<QPushButton*>()->click();
    // Half a second of the video: the backend renders both tracks by then (where it crashed, it did so
    // at once). A loaded machine may take far longer to get there; the minute is for a player that
    // never plays.
    QElapsedTimer clock;
    clock.start();
    // Events are processed in slices of up to 50 ms until the video passes half a second or a
    // minute runs out.
    while (clock.elapsed() < 60000 && help.VideoPlayer()->position() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    SaveShot(&help, QStringLiteral("help_sound_page_no_audio.png"));
    // The summary line is what the parent matches, so its words must stay in step with the
    // expected pattern below.
    return QStringLiteral("device %1, sound %2, video %3 at %4 ms, error \"%5\"")
        .arg(deviceless ? QStringLiteral("none") : QStringLiteral("present"))
        .arg(soundSkipped ? QStringLiteral("skipped") : QStringLiteral("loaded"))
        .arg(help.VideoPlayer()->playbackState() == QMediaPlayer::PlayingState ? QStringLiteral("playing")
                                                                               : QStringLiteral("stopped"))
        .arg(help.VideoPlayer()->position() >= 500 ? QStringLiteral("500+") : QStringLiteral("<500"))
        .arg(help.VideoPlayer()->errorString());
}

} // namespace

// The media backend once crashed the whole program on such a page where no audio device exists
// (as on CI), so the page is opened in a child process of this test program, with the sound
// server made unreachable there: a crash fails this test and spares the others.
TEST_F(HelpTest, APageWithASoundOpensWithoutAnAudioDevice)
{
    WriteBytes(Docs() + QStringLiteral("General/media/chime.wav"), Wav());
    WriteBytes(Docs() + QStringLiteral("General/media/posting invoices.avi"), AviWithSound());
    // The page carries both a looping background sound and a video with its own sound track.
    Page(QStringLiteral("General/01 Welcome.html"),
         QStringLiteral("<h1>Welcome</h1><p>Listen, then watch how a day's invoices reach MYOB:</p>"
                        "<bgsound src=\"media/chime.wav\" loop=\"-1\">"
                        "<video src=\"media/posting invoices.avi\" controls></video>"));
    // The threadsafe style starts a fresh copy of the test program for the child, which inherits
    // the environment set next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray server = qgetenv("PULSE_SERVER");
    // The sound server address points at a path in the test folder where no server listens, so the
    // child finds no audio device.
    qputenv("PULSE_SERVER", QFile::encodeName(Path(QStringLiteral("no-sound-server"))));
    // std::_Exit ends the child without running destructors or exit handlers, after stderr is
    // flushed. The parent's pattern is a regular expression, so the plus is escaped.
    EXPECT_EXIT(
        {
            auto help = Help();
            std::fprintf(stderr, "%s\n", qPrintable(PlaySoundPage(*help)));
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "device none, sound skipped, video playing at 500\\+ ms, error \"\"");
    // A null value means the variable was unset before, so it is removed rather than set empty.
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
}
