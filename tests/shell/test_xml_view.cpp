// The record data view: which pages a record shows, the trees of meaningful values, the detail
// pop-up, and OK writing an edited record back through its own plugin.
#include "Conduit_Invoice.h"
#include "Conduit_Maintenance.h"
#include "Conduit_ShippingNote.h"
#include "Edit_ShippingNote.h"
#include "Form_XMLView.h"
#include "Form_XMLView_Popup.h"
#include "Prompt.h"
#include "TestPlugins.h"
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Declared so GoogleTest finds this overload by name lookup when a failed EXPECT_EQ on QString
// values prints them.
void PrintTo(const QString& text, std::ostream* os);

namespace {

// Every node as "<depth>:<name>=<data>", in tree order.
QStringList TreeLines(const QTreeWidget* tree)
{
    QStringList lines;
    // The iterator takes a non-const tree, hence the const_cast; it walks in pre-order, so every
    // parent comes before its children.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        int depth = 0;
        // Depth is the number of ancestors, so top-level items are 0.
        for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        // Column 0 holds the element name and column 1 its data; a child NAME with the text x
        // under a top-level item gives "1:NAME=x".
        lines << QStringLiteral("%1:%2=%3").arg(depth).arg((*it)->text(0), (*it)->text(1));
    }
    return lines;
}

} // namespace

// The view under test gets a conduit, a store and both in-memory plugins from here; dialogs and
// prompts are answered by scripts rather than run.
class XmlView : public ::testing::Test {
protected:
    // The class settings are function-level statics shared by every test in the program, so they
    // are reset on both sides of each test: before, in case an earlier test changed them, and
    // after, so this test leaves nothing behind.
    void SetUp() override
    {
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
    }
    void TearDown() override
    {
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
    }

    // A conduit of the class between the two in-memory plugins, with one pair whose source record
    // has the key K1 and the raw XML Raw.
    TConduitItem* OnePair(TConduitClass conduitClass, const QString& raw)
    {
        // Each call replaces m_conduit, so a loop over cases starts each case with a fresh
        // conduit.
        m_conduit = conduitClass->Create(m_world.Source.get(), m_world.Target.get());
        TConduitItem* item = m_conduit->AddPair(caSource, QStringLiteral("K1"));
        item->SetAction(caNew);
        // The raw XML is what the original page shows; an empty string stands for a record the
        // scan read nothing for.
        item->XML().LoadFromString(raw);
        return item;
    }

    // A shipping note of two lines, neither approved, known to the source system.
    TShippingNote* ShippingNote()
    {
        // The static_cast relies on the shipping-note conduit adding TShippingNote items.
        auto* note = static_cast<TShippingNote*>(
            OnePair(TShippingNoteConduit::StaticClass(),
                    QStringLiteral("<SHIPPING_NOTES><ID>SN-1</ID><ORDERNO>PO-88</ORDERNO></SHIPPING_NOTES>")));
        note->ShippingNoteID = QStringLiteral("SN-1");
        note->OrderNumber = QStringLiteral("PO-88");
        for (const char* product : {"PIPE-15", "VALVE-20"}) {
            TShippingNoteLine* line = note->Lines.Add();
            line->ProductID = QLatin1String(product);
            line->Quantity = 4;
        }
        // The source row under K1 lets UpdateItem find a row to write; without it an update fails
        // with "No record K1".
        m_world.Source->AddRow(QStringLiteral("K1"), QStringLiteral("1"), QString(), 0, TShippingNote::StaticClass());
        return note;
    }

    // The view filled with the pair's source record; dialogs it opens are answered by Answer.
    std::unique_ptr<TFormXMLView> Open(std::function<int(QDialog&)> answer = {})
    {
        auto view = std::make_unique<TFormXMLView>();
        // Dialogs go through ExecDialog; by default each one is answered Rejected, so a test that
        // opens one without scripting it still returns.
        view->ExecDialog = answer ? answer : [](QDialog&) { return int(QDialog::Rejected); };
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(view->Fill(m_conduit.get(), 0, caSource));
        return view;
    }

    static void Tick(TEditShippingNote* frame, int row)
    {
        QAbstractItemModel* model = frame->gridLines->model();
        // The tick goes through the model, as a click in the grid would; ASSERT stops the test if
        // the model refuses it.
        ASSERT_TRUE(model->setData(model->index(row, TEditShippingNote::colReceived), Qt::Checked, Qt::CheckStateRole));
    }

    TScriptedPrompt m_prompt;
    // Declared after m_prompt, so the scope is built after and destroyed before the prompt it
    // points to; prompts raised during the test land in m_prompt.Messages.
    TPromptScope m_scope{&m_prompt};
    TMemWorld m_world;
    // Declared after m_world, so the conduit, which was created with the world's plugins, is
    // destroyed before them.
    std::unique_ptr<TConduit> m_conduit;
};

TEST_F(XmlView, TreesShowOnlyMeaningfulValues)
{
    struct Case {
        const char* raw;
        QStringList expected;
    };
    // In the first case every leaf is empty, blank, 0 or the padded zero date, so nothing is
    // shown. In the second, CUSTOMER stays for NAME, SITE goes because its only child is 0, and
    // TOTAL with the text 0.00 is still expected.
    const Case cases[] = {
        // Empty texts, zeros and zero dates only: nothing at all.
        {"<INVOICE><A></A><B>0</B><C> 1899-12-30 00:00:00.0 </C><D><E> </E><F>0</F></D></INVOICE>", {}},
        // A parent stays for a child worth showing; a parent of nothing but zeros goes.
        {"<INVOICE><NUMBER>10450</NUMBER><CUSTOMER><ID>0</ID><NAME>Kestrel Plumbing</NAME></CUSTOMER>"
         "<SITE><LINE>0</LINE></SITE><TOTAL>0.00</TOTAL><DATE>2024-03-04 00:00:00.0</DATE></INVOICE>",
         {QStringLiteral("0:INVOICE="), QStringLiteral("1:NUMBER=10450"), QStringLiteral("1:CUSTOMER="),
          QStringLiteral("2:NAME=Kestrel Plumbing"), QStringLiteral("1:TOTAL=0.00"),
          QStringLiteral("1:DATE=2024-03-04 00:00:00.0")}},
    };
    for (const Case& c : cases) {
        TXmlDocument document;
        document.LoadFromString(QLatin1String(c.raw));
        QTreeWidget tree;
        tree.setColumnCount(2);
        ShowXmlDocument(&tree, document);
        EXPECT_EQ(TreeLines(&tree), c.expected) << c.raw;
        // A node with children must be expanded, so the tree opens fully.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            EXPECT_TRUE((*it)->isExpanded() || (*it)->childCount() == 0) << c.raw;
    }
}

TEST_F(XmlView, PagesFollowTheRecordKind)
{
    struct Case {
        const char* name;
        TConduitClass conduitClass;
        const char* raw;
        bool visual, parsed;
        const char* current; // object name of the page on top
    };
    // Only the original page is expected in every case; the visual page needs an editor frame, and
    // the parsed page needs both an XML form and raw data.
    const Case cases[] = {
        // An editor frame: the editor on top; a note has no XML form, so no parsed page.
        {"shipping note", TShippingNoteConduit::StaticClass(), "<SHIPPING_NOTES><ID>SN-1</ID></SHIPPING_NOTES>", true,
         false, "tsVisual"},
        // No editor, an XML form: the parsed page on top.
        {"invoice", TInvoiceConduit::StaticClass(), "<INVOICE><INVOICEID>10450</INVOICEID></INVOICE>", false, true,
         "tsParsed"},
        // No editor, no XML form: the original data on top.
        {"maintenance", TMaintenanceConduit::StaticClass(), "<MAINTENANCE><ID>M7</ID></MAINTENANCE>", false, false,
         "tsOriginal"},
        // Nothing read by the scan: no parsed page either, though the record has an XML form.
        {"invoice without raw data", TInvoiceConduit::StaticClass(), "", false, false, "tsOriginal"},
    };
    for (const Case& c : cases) {
        TConduitItem* item = OnePair(c.conduitClass, QLatin1String(c.raw));
        // Only invoice cases get an ID set; the other kinds keep their fields as created.
        if (auto* invoice = dynamic_cast<TInvoice*>(item))
            invoice->InvoiceID = QStringLiteral("10450");
        auto view = Open();
        EXPECT_EQ(view->PageShown(view->VisualPage()), c.visual) << c.name;
        EXPECT_EQ(view->PageShown(view->ParsedPage()), c.parsed) << c.name;
        EXPECT_TRUE(view->PageShown(view->OriginalPage())) << c.name;
        // The page on top is identified by its object name: tsVisual, tsParsed or tsOriginal.
        EXPECT_EQ(view->Pages()->currentWidget()->objectName(), QLatin1String(c.current)) << c.name;
    }
}

TEST_F(XmlView, ParsedPageShowsTheRecordsOwnFormUnderTheScansRoot)
{
    // The raw data names the number NUM and adds EXTRA. The parsed tree is expected to show
    // INVOICEID and not EXTRA, so it comes from the record's fields rather than from the raw text,
    // while its root takes the raw root's name.
    auto* invoice = static_cast<TInvoice*>(
        OnePair(TInvoiceConduit::StaticClass(), QStringLiteral("<INVOICE><NUM>10450</NUM><EXTRA>x</EXTRA></INVOICE>")));
    invoice->InvoiceID = QStringLiteral("10450");
    invoice->Customer.Edit().OrgName = QStringLiteral("Kestrel Plumbing");
    auto view = Open();
    EXPECT_EQ(view->RootName(), QStringLiteral("INVOICE"));
    const QStringList parsed = TreeLines(view->ParsedTree());
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_EQ(parsed.first(), QStringLiteral("0:INVOICE="));
    // The whole tree is joined into the failure message so a missing line can be seen in context.
    EXPECT_TRUE(parsed.contains(QStringLiteral("1:INVOICEID=10450"))) << parsed.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(parsed.contains(QStringLiteral("1:EXTRA=x")));
    // The original tree shows the raw XML unchanged, unknown elements included.
    EXPECT_EQ(TreeLines(view->OriginalTree()),
              (QStringList{QStringLiteral("0:INVOICE="), QStringLiteral("1:NUM=10450"), QStringLiteral("1:EXTRA=x")}));
}

TEST_F(XmlView, EditorIsEditableOnlyWhenThePluginMayUpdateTheKind)
{
    struct Case {
        const char* name;
        int supported; // what the plugin class implements for shipping notes
        QString capability; // what the user left on ("" for no restriction)
        bool editable;
    };
    // The editor is editable only when the class supports opUpdate for the kind and the user's
    // capability line leaves it on. OK still accepts in every case, but only an editable view
    // writes "Update K1".
    const Case cases[] = {
        {"updates", opRead | opUpdate, QString(), true},
        {"cannot update", opRead, QString(), false},
        {"update switched off by the user", opRead | opUpdate, QStringLiteral("Read,noUpdate"), false},
    };
    for (const Case& c : cases) {
        // A SupportedByKind entry for TShippingNote overrides the plugin class's general Supported
        // bits.
        TMemSource::Settings().SupportedByKind[QStringLiteral("TShippingNote")] = c.supported;
        // m_world lives across cases, so the capability list and the recorded writes are emptied
        // for each one.
        m_world.Source->CapabilityList().clear();
        if (!c.capability.isEmpty())
            m_world.Source->CapabilityList() << QStringLiteral("Shipping Notes=") + c.capability;
        m_world.Source->Writes.clear();
        ShippingNote();
        auto view = Open();
        // A shipping note is expected to get a TEditShippingNote frame; ASSERT stops the case
        // before the frame is used when it does not.
        auto* frame = dynamic_cast<TEditShippingNote*>(view->EditFrame());
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->Editable(), c.editable) << c.name;
        EXPECT_EQ(frame->gridLines->isEnabled(), c.editable) << c.name;
        view->BitBtn2Click();
        EXPECT_EQ(view->result(), int(QDialog::Accepted)) << c.name;
        EXPECT_EQ(m_world.Source->Writes, c.editable ? QStringList{QStringLiteral("Update K1")} : QStringList{})
            << c.name;
    }
}

TEST_F(XmlView, OkWritesTheEditThroughTheRecordsOwnPlugin)
{
    TShippingNote* note = ShippingNote();
    TConduitItem* written = nullptr;
    // Records the item handed to the plugin, to check that the view passes the note itself.
    m_world.Source->OnWrite = [&](const QString&, TConduitItem* source, const QString&) { written = source; };
    auto view = Open();
    // Only row 1 is ticked, so after OK row 0 must stay unapproved and row 1 must be approved.
    Tick(static_cast<TEditShippingNote*>(view->EditFrame()), 1);
    view->BitBtn2Click();
    EXPECT_EQ(view->result(), int(QDialog::Accepted));
    EXPECT_EQ(m_world.Source->Writes, QStringList{QStringLiteral("Update K1")});
    // The write goes only to the plugin that owns the record; the target plugin gets nothing.
    EXPECT_TRUE(m_world.Target->Writes.isEmpty());
    EXPECT_EQ(written, note);
    EXPECT_FALSE(note->Lines[0]->Approved);
    EXPECT_TRUE(note->Lines[1]->Approved);
    // The sync table is not the view's business.
    EXPECT_TRUE(m_world.Links(m_world.Source.get(), TShippingNote::StaticClass()).isEmpty());
    // A successful write raises no prompt.
    EXPECT_TRUE(m_prompt.Messages.isEmpty());
}

TEST_F(XmlView, AFailedUpdateIsShownAndTheViewStaysOpen)
{
    struct Case {
        const char* name;
        bool throws;
        const char* shown;
    };
    // A refusal and an exception are expected to end the same way. With FailKeys, CheckWrite puts
    // ErrorText into Errors and returns false; with ThrowKeys, it raises "write failed". Either
    // way one message names "Mem Source" and the reason, and a debug line says the record was not
    // updated.
    const Case cases[] = {
        {"refused", false, "Refused by the test system"},
        {"raised", true, "write failed"},
    };
    for (const Case& c : cases) {
        ShippingNote();
        // The prompt, debug lines and key sets persist across cases, so each case clears them
        // first.
        m_prompt.Messages.clear();
        m_world.Debug.clear();
        m_world.Source->FailKeys.clear();
        m_world.Source->ThrowKeys.clear();
        (c.throws ? m_world.Source->ThrowKeys : m_world.Source->FailKeys).insert(QStringLiteral("K1"));
        auto view = Open();
        Tick(static_cast<TEditShippingNote*>(view->EditFrame()), 0);
        view->BitBtn2Click();
        // A failed write must not accept the dialog, so the user can retry.
        EXPECT_NE(view->result(), int(QDialog::Accepted)) << c.name;
        ASSERT_EQ(m_prompt.Messages.size(), 1) << c.name;
        EXPECT_TRUE(m_prompt.Messages[0].contains(QStringLiteral("Mem Source"))) << m_prompt.Messages[0].toStdString();
        EXPECT_TRUE(m_prompt.Messages[0].contains(QLatin1String(c.shown))) << m_prompt.Messages[0].toStdString();
        EXPECT_TRUE(
            m_world.DebugLines(m_world.Source.get()).join(QLatin1Char('\n')).contains(QLatin1String("was not updated")))
            << c.name;
        // The tick is still there to try again.
        EXPECT_EQ(static_cast<TEditShippingNote*>(view->EditFrame())
                      ->gridLines->model()
                      ->index(0, TEditShippingNote::colReceived)
                      .data(Qt::CheckStateRole)
                      .toInt(),
                  int(Qt::Checked))
            << c.name;
    }
}

// The text is six copies of a sentence, trimmed of its trailing blank, long enough to need the
// pop-up.
TEST_F(XmlView, EllipsisShowsTheSelectedValueInFull)
{
    const QString longText = QStringLiteral("Replace the hot water unit in the staff kitchen; ").repeated(6).trimmed();
    OnePair(TMaintenanceConduit::StaticClass(),
            QStringLiteral("<MAINTENANCE><ID>M7</ID><NOTES>%1</NOTES></MAINTENANCE>").arg(longText));
    QStringList shown;
    // The scripted dialog answer collects what the pop-up would show and checks its title and
    // read-only memo.
    auto view = Open([&](QDialog& dialog) {
        auto* popup = dynamic_cast<TFormXMLViewPopup*>(&dialog);
        EXPECT_NE(popup, nullptr);
        if (popup) {
            shown << popup->Text();
            EXPECT_EQ(popup->windowTitle(), QStringLiteral("Detailed View"));
            EXPECT_TRUE(popup->Memo()->isReadOnly());
        }
        return int(QDialog::Accepted);
    });
    // Shown at a fixed size so the tree has real geometry for the hit positions below.
    view->resize(560, 460);
    view->show();
    QApplication::processEvents();
    QTreeWidget* tree = view->OriginalTree();
    // NOTES is the second child of the root, after ID.
    QTreeWidgetItem* notes = tree->topLevelItem(0)->child(1);
    ASSERT_EQ(notes->text(0), QStringLiteral("NOTES"));
    // The test expects the button only on the current row's data cell, so the row is made current
    // first.
    tree->setCurrentItem(notes);
    QApplication::processEvents();
    // A click on the button at the right end of the current row's data cell.
    const QRect cell = tree->visualItemRect(notes);
    // The data cell is column 1's header section, taken in viewport coordinates, spanning the
    // row's height.
    const QRect data(tree->header()->sectionViewportPosition(1), cell.top(), tree->header()->sectionSize(1),
                     cell.height());
    // Four pixels inside the right edge of the data cell, where the button is expected.
    const QPoint button(data.right() - 4, data.center().y());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // A press with LeftButton held, then a release with no buttons, as a real click sends.
        QMouseEvent event(type, QPointF(button), tree->viewport()->mapToGlobal(QPointF(button)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event synchronously, so the pop-up has been answered before the
        // next line runs.
        QApplication::sendEvent(tree->viewport(), &event);
    }
    EXPECT_EQ(shown, QStringList{longText});
    // A click in the text of the cell opens nothing.
    const QPoint text(data.left() + 10, data.center().y());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(text), tree->viewport()->mapToGlobal(QPointF(text)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    // Still only the one pop-up from the button click.
    EXPECT_EQ(shown.size(), 1);
    view->hide();
}
