// The screen documentation of the configuration dialog with the MYOB plugin's page: every tab is a
// page of its own, and a caption that is no file name still gets one.
#include "Form_Config.h"
#include "Form_Help.h"
#include "TestPlugins.h"
#include "Xml.h"
#include "_AutoDoc.h"
#include "config_fixture.h"
#include <QDirIterator>
#include <QTreeWidget>

using namespace myobconfig;

class MyobAutoDoc : public MyobConfig {};

// Documents the connected dialog, then checks each plugin tab's files and how the slashed caption
// is named in the index and the parent page.
TEST_F(MyobAutoDoc, EveryTabOfThePluginPageIsDocumented)
{
    Settings(QString());
    // While not connected, the settings frame hides its tabs from the third on, which would drop
    // them from the documentation.
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected()) << debug.join("\n").toStdString();
    auto source = std::make_unique<TMemSource>(store.get());
    source->SetConnected(true);
    {
        // The dialog and model live only in this block, so the checks below read only the files
        // that were written.
        TFormConfig dialog(source.get(), plugin.get(), folder + QStringLiteral("tarnwell.ini"));
        dialog.FormShow();
        dialog.show();
        // Events are handled so the shown dialog is laid out before DocumentForm walks it and
        // takes the pictures checked below.
        QApplication::processEvents();
        TDocModel model;
        DocumentForm(&dialog, QStringLiteral("Configuration"), model.AddPage());
        ASSERT_NO_THROW(
            WriteDocumentation(model, folder + QStringLiteral("docs"), QString(), QStringLiteral("tarnwell")));
    }
    const QString pages = folder + QStringLiteral("docs/tarnwell/");
    // Page names join the dialog caption, the plugin page and the tab caption with dots, so
    // "Categories / Accounts" appears as "Categories - Accounts".
    for (const char* name : {"Configuration.MYOB.General", "Configuration.MYOB.Categories - Accounts",
                             "Configuration.MYOB.Invoices", "Configuration.MYOB.Conduits"}) {
        EXPECT_TRUE(QFile::exists(pages + QLatin1String(name) + QStringLiteral(".html"))) << name;
        EXPECT_FALSE(QImage(pages + QLatin1String(name) + QStringLiteral(".jpg")).isNull()) << name;
    }
    TXmlDocument index;
    index.LoadFromFile(folder + QStringLiteral("docs/tarnwell.xml"));
    QStringList files;
    // Goes depth first over every element below the root, collecting the FILENAME of each page
    // whose NAME is the slashed caption.
    std::function<void(const TXmlElement&)> walk = [&](const TXmlElement& page) {
        const TXmlElement* name = page.Find(QStringLiteral("NAME"));
        if (name && name->Value() == QLatin1String("Categories / Accounts"))
            files << page.Find(QStringLiteral("FILENAME"))->Value();
        for (int i = 0; i < page.Count(); ++i)
            walk(*page.Item(i));
    };
    walk(index.Root());
    // There is one such page: the index keeps the caption with its slash, and the file name has
    // the dash and the "tarnwell/" folder.
    EXPECT_EQ(files, QStringList{QStringLiteral("tarnwell/Configuration.MYOB.Categories - Accounts.html")});
    QFile myob(pages + QStringLiteral("Configuration.MYOB.html"));
    ASSERT_TRUE(myob.open(QIODevice::ReadOnly));
    // The plugin's page links to the tab by its file name and shows the caption as the link text.
    EXPECT_TRUE(QString::fromUtf8(myob.readAll())
                    .contains(QStringLiteral(
                        "<A HREF=\"Configuration.MYOB.Categories - Accounts.html\">Categories / Accounts</A>")));
}

TEST_F(MyobAutoDoc, HelpShowsWhatTheMyobPluginReadsAndWrites)
{
    Settings(QString());
    QDirIterator it(QStringLiteral(TW_DOCS_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Paths stay relative to TW_DOCS_DIR. QFile::copy creates no folders and replaces no file,
        // hence the mkpath and the assert.
        const QString copy = folder + QStringLiteral("docs/")
            + QDir(QStringLiteral(TW_DOCS_DIR)).relativeFilePath(file);
        QDir().mkpath(QFileInfo(copy).absolutePath());
        ASSERT_TRUE(QFile::copy(file, copy));
    }
    auto source = std::make_unique<TMemSource>(store.get());
    TFormHelp help(source.get(), plugin.get(), folder + QStringLiteral("docs"));
    help.resize(1000, 680);
    help.show();
    QApplication::processEvents();
    QTreeWidgetItem* page = nullptr;
    for (int i = 0; i < help.Index()->topLevelItemCount(); ++i)
        if (help.Index()->topLevelItem(i)->text(0) == QLatin1String("Plugins"))
            page = help.Index()->topLevelItem(i);
    ASSERT_TRUE(page);
    // The MYOB page sits under the general page of the same name.
    ASSERT_EQ(page->childCount(), 1);
    EXPECT_EQ(page->child(0)->text(0), QStringLiteral("MYOB"));
    // Selecting the item and handling events makes the form produce that page's text.
    help.Index()->setCurrentItem(page->child(0));
    QApplication::processEvents();
    const QString text = help.ProducedText();
    // In the Invoice row the first two centred cells hold "Yes" and the last two are empty, with
    // cells split by CRLF.
    EXPECT_TRUE(text.contains(QStringLiteral("<td>Invoice</td>\r\n<td align=\"center\">Yes</td>\r\n"
                                             "<td align=\"center\">Yes</td>\r\n<td align=\"center\"></td>\r\n"
                                             "<td align=\"center\"></td>")))
        << text.toStdString();
    ASSERT_TRUE(help.grab().save(ShotPath(QStringLiteral("help-myob-capabilities.png"))));
}
