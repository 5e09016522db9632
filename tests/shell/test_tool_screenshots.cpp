// Pictures of the record data view, ID matching, the script editor, About and the release notes,
// written to "screenshots" beside the test program for a person to look at.
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_Receipt.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_TaxCode.h"
#include "Edit_ShippingNote.h"
#include "Form_About.h"
#include "Form_ScriptEdit.h"
#include "Form_XMLView.h"
#include "TestSupport.h"
#include "match_fixture.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace {

} // namespace

// Fixture for the screenshot tests. It puts two fake accounting plugins over the data the match
// fixture creates and marks both as connected.
class ToolScreenshots : public MatchTest {
protected:
    void SetUp() override
    {
        MatchTest::SetUp();
        // Both fakes are built on m_world.Data, so they share the in-memory store that
        // MatchTest::SetUp creates. That call must run first, or the pointer handed over here
        // would not be set up.
        m_vardun = std::make_unique<TFakeVardun>(m_world.Data.get());
        m_myob = std::make_unique<TFakeMyob>(m_world.Data.get());
        // The casts let one loop treat the two different fake types through their common
        // TMemAccount base. Each fake is set connected before any test body opens a form on it.
        for (TMemAccount* plugin : {static_cast<TMemAccount*>(m_vardun.get()), static_cast<TMemAccount*>(m_myob.get())})
            plugin->SetConnected(true);
    }
    void TearDown() override
    {
        // The fakes are released in reverse order of creation and before MatchTest::TearDown, so
        // neither outlives the data it was built on.
        m_myob.reset();
        m_vardun.reset();
        MatchTest::TearDown();
    }

    // Owned by the fixture; null outside SetUp/TearDown. It is passed as the source plugin to
    // every conduit and form below.
    std::unique_ptr<TFakeVardun> m_vardun;
    // Owned by the fixture and passed as the target plugin; the ID matching test also writes to
    // its Config.
    std::unique_ptr<TFakeMyob> m_myob;
};

// Takes three pictures of the data view. A new shipping note gets one shot on the page shown after
// Fill and one on the tree page; an updated invoice gets a shot in a second form.
TEST_F(ToolScreenshots, RecordDataView)
{
    auto notes = TShippingNoteConduit::StaticClass()->Create(m_vardun.get(), m_myob.get());
    // AddPair with caSource adds a record on the source side under the key SN-2207. Index 0 passed
    // to Fill below refers to this first and only pair.
    auto* note = static_cast<TShippingNote*>(notes->AddPair(caSource, QStringLiteral("SN-2207")));
    note->SetAction(caNew);
    note->ShippingNoteID = QStringLiteral("SN-2207");
    note->OrderNumber = QStringLiteral("PO-88104");
    note->Date = EncodeDate(2024, 3, 4);
    note->Supplier.CardID = QStringLiteral("REECE");
    note->Supplier.OrgName = QStringLiteral("Reece Trade Supplies");
    // Of the four lines, two are approved and two are not, so both states of Approved are in the
    // record.
    struct Line {
        const char* product;
        const char* description;
        double quantity;
        bool approved;
    };
    for (const Line& l :
         {Line{"PIPE-15", "Copper pipe 15 mm x 5.5 m", 12, true}, Line{"ELB-15", "Elbow 15 mm 90 deg", 40, true},
          Line{"HWS-250", "Hot water unit 250 L", 1, false}, Line{"VALVE-TMV", "Tempering valve", 2, false}}) {
        TShippingNoteLine* line = note->Lines.Add();
        line->ProductID = QLatin1String(l.product);
        line->Description = QLatin1String(l.description);
        line->Quantity = l.quantity;
        line->Approved = l.approved;
    }
    // Gives the record its raw XML next to the typed fields set above. The original page is the
    // one that shows a tree, and the later child(5) selection needs its first top-level item to
    // have at least six children.
    note->XML().LoadFromString(QStringLiteral(
        "<SHIPPING_NOTES><SHIPNO>SN-2207</SHIPNO><ORDNO>PO-88104</ORDNO><SUPPID>REECE</SUPPID>"
        "<RECVDATE>2024-03-04 00:00:00.0</RECVDATE><INVDATE>1899-12-30 00:00:00.0</INVDATE><FREIGHT>0</FREIGHT>"
        "<RECVBY>Dale Whitford</RECVBY><NOTES>Delivered to the Kestrel St site; hot water unit and tempering valves "
        "back-ordered, expected Friday. Two lengths of pipe were dented in transit and set aside for return.</NOTES>"
        "<LINES>4</LINES></SHIPPING_NOTES>"));

    TFormXMLView view;
    // Fill returning false stops the test before any picture is written.
    ASSERT_TRUE(view.Fill(notes.get(), 0, caSource));
    view.show();
    SaveShot(&view, QStringLiteral("data_view_visual.png"));
    // The second shot needs the original page in front, not the page Fill left current.
    view.Pages()->setCurrentWidget(view.OriginalPage());
    QTreeWidget* tree = view.OriginalTree();
    // topLevelItem(0) must exist or this line dereferences null. child(5) is the sixth child; it
    // is selected so the shot has a current row.
    tree->setCurrentItem(tree->topLevelItem(0)->child(5));
    SaveShot(&view, QStringLiteral("data_view_original.png"));
    view.hide();

    // The second record is an update (caUpdate) rather than a new record, so the parsed view shows
    // the other action.
    auto invoices = TInvoiceConduit::StaticClass()->Create(m_vardun.get(), m_myob.get());
    auto* invoice = static_cast<TInvoice*>(invoices->AddPair(caSource, QStringLiteral("INV-10451")));
    invoice->SetAction(caUpdate);
    invoice->InvoiceID = QStringLiteral("10451");
    invoice->OrderNumber = QStringLiteral("PO-4471");
    invoice->Date = EncodeDate(2024, 3, 2);
    invoice->DueDate = EncodeDate(2024, 4, 1);
    invoice->Description = QStringLiteral("Replace hot water unit, staff kitchen");
    // The customer is set through Edit(), while the note's supplier above is assigned directly.
    invoice->Customer.Edit().CardID = QStringLiteral("KESTREL");
    invoice->Customer.Edit().OrgName = QStringLiteral("Kestrel Plumbing Pty Ltd");
    // The totals add up: 375.00 ex plus 37.50 tax gives 412.50 inc.
    invoice->ExTotal = 375.00;
    invoice->TaxTotal = 37.50;
    invoice->IncTotal = 412.50;
    TDetailLine* line = invoice->Lines.Add();
    line->ID = QStringLiteral("LAB");
    line->Description = QStringLiteral("Labour, 3 hours");
    // Quantity 3 at price 95 gives the line total of 285.
    line->QtyBilled = 3;
    line->Price = 95;
    line->Total = 285;
    line->TaxCode = QStringLiteral("GST");
    invoice->XML().LoadFromString(QStringLiteral("<INVOICE><INVNO>10451</INVNO><CUSTID>KESTREL</CUSTID></INVOICE>"));
    // A fresh form is used instead of refilling view, so the two pictures share no state.
    TFormXMLView parsed;
    ASSERT_TRUE(parsed.Fill(invoices.get(), 0, caSource));
    parsed.show();
    SaveShot(&parsed, QStringLiteral("data_view_parsed.png"));
    parsed.hide();
}

TEST_F(ToolScreenshots, IdMatchingWithColouredRows)
{
    // The target config turns UseCardID off before the dialog opens, and so before matching runs.
    m_myob->Config().WriteBool(QStringLiteral("General"), QStringLiteral("UseCardID"), false, false);
    // Each row reads "key=ID|name". All seven source rows carry an ID. On the target, three IDs
    // are blank, one differs (CUS0042), and CASH has no source counterpart.
    AddRows(m_vardun.get(), TCustomer::StaticClass(),
            {QStringLiteral("1=HARBOUR|Harbourside Dental Group"), QStringLiteral("2=KESTREL|Kestrel Plumbing Pty Ltd"),
             QStringLiteral("3=LOFTY|Mt Lofty Vineyards"), QStringLiteral("4=NORTHG|Northgate Medical Centre"),
             QStringLiteral("5=RIVERB|Riverbend Early Learning"), QStringLiteral("6=SALTB|Saltbush Engineering"),
             QStringLiteral("7=COPPER|The Copper Kettle Cafe")});
    AddRows(m_myob.get(), TCustomer::StaticClass(),
            {QStringLiteral("11=HARBOUR|Harbourside Dental Group"),
             QStringLiteral("12=KESTREL|Kestrel Plumbing Pty Ltd"), QStringLiteral("13=|Mt Lofty Vineyards"),
             QStringLiteral("14=CUS0042|Northgate Medical"), QStringLiteral("15=|Riverbend Early Learning"),
             QStringLiteral("16=CASH|Cash Sales"), QStringLiteral("17=|Saltbush Engineering Co")});
    // Open comes from the match fixture; it opens the matching dialog on the Customers conduit at
    // index 0.
    TFormMatchID* dialog = Open(QStringLiteral("Customers"), 0, m_vardun.get(), m_myob.get());
    // The direction must read from source to target, or the colours below would be judged the
    // other way round.
    ASSERT_EQ(dialog->Directions()->currentText(), QStringLiteral("From Vardun to MYOB"));
    // The click runs the matching. The expected list holds one colour per target row, seven in
    // all: four lime, two red and one none.
    dialog->SpeedButton3Click();
    EXPECT_EQ(
        Colours(dialog->TargetTable()),
        (QStringList{QStringLiteral("lime"), QStringLiteral("lime"), QStringLiteral("lime"), QStringLiteral("red"),
                     QStringLiteral("lime"), QStringLiteral("red"), QStringLiteral("none")}));
    // Row indexes count from zero. Taken in the order added, source row 5 is SALTB and target row
    // 6 is the blank-ID "Saltbush Engineering Co", so the shot shows one current row on each side.
    dialog->SetCurrentSourceRow(5);
    dialog->SetCurrentTargetRow(6);
    dialog->resize(860, 420);
    dialog->show();
    SaveShot(dialog, QStringLiteral("id_matching.png"));
    dialog->hide();
}

TEST_F(ToolScreenshots, ScriptEditorWithACompileError)
{
    // The temporary folder holds the script file and is removed when the test ends.
    QTemporaryDir dir;
    // On each plugin, the general Enabled mask is cleared and only four kinds get read, new and
    // update.
    for (TMemAccount* plugin : {static_cast<TMemAccount*>(m_vardun.get()), static_cast<TMemAccount*>(m_myob.get())}) {
        plugin->Enabled = 0;
        for (const char* kind : {"TTaxCode", "TCustomer", "TInvoice", "TReceipt"})
            plugin->EnabledByKind[QLatin1String(kind)] = opRead | opNew | opUpdate;
    }
    // After the loop, the source keeps only read for invoices and receipts.
    m_vardun->EnabledByKind[QStringLiteral("TInvoice")] = opRead;
    m_vardun->EnabledByKind[QStringLiteral("TReceipt")] = opRead;
    // The file holds one element per event, each wrapping a function of that name. &#13; is a
    // carriage return, &amp;&amp; is && and &gt; is >. The second function's condition ends in a
    // dangling "&& )".
    QFile file(dir.filePath(QStringLiteral("tarnwell.fsx")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral(
            "<SCRIPT><Vardun_Invoice_LoadItem>function Vardun_Invoice_LoadItem ( TAcctVardun, TInvoiceConduit, "
            "TInvoice, Accept )&#13;\n"
            "{&#13;\n  // Only invoices of the service department travel.&#13;\n"
            "  Accept.value = Accept.value &amp;&amp; Item.Salesperson != \"\";&#13;\n}</Vardun_Invoice_LoadItem>"
            "<MYOB_Invoice_PostError>function MYOB_Invoice_PostError ( TAcctMYOB, TInvoiceConduit, TInvoice, Accept "
            ")&#13;\n"
            "{&#13;\n  if (Account.Errors.Count &gt; 0 &amp;&amp; )&#13;\n    Accept.value = "
            "false;&#13;\n}</MYOB_Invoice_PostError>"
            "</SCRIPT>")
            .toUtf8());
    file.close();
    TFormScriptEdit editor(2, m_vardun.get(), m_myob.get());
    editor.SetFileName(file.fileName());
    // FormShow loads the file named just before, so SetFileName must come first.
    ASSERT_TRUE(editor.FormShow());
    // The first event is selected before compiling, so the next check proves that a failed compile
    // moves the selection to the event with the error.
    editor.SelectNode(editor.FindEventNode(QStringLiteral("Vardun_Invoice_LoadItem")));
    // tbCompileClick returns false when a script does not compile.
    EXPECT_FALSE(editor.tbCompileClick());
    EXPECT_EQ(editor.SelectedNode(), editor.FindEventNode(QStringLiteral("MYOB_Invoice_PostError")));
    EXPECT_EQ(editor.ErrorLine(), 2);
    editor.resize(1180, 640);
    editor.show();
    SaveShot(&editor, QStringLiteral("script_editor_error.png"));
    // A stub of an event without a script.
    editor.SelectNode(editor.FindEventNode(QStringLiteral("MYOB_Customers_PostSuccess")));
    SaveShot(&editor, QStringLiteral("script_editor_stub.png"));
    editor.hide();
}

TEST_F(ToolScreenshots, AboutAndReleaseNotes)
{
    TFormAbout about;
    about.SourceName = QStringLiteral("Vardun");
    about.TargetName = QStringLiteral("MYOB");
    about.Version = {2, 1, 0, 17};
    // The application name applies to the whole process, so it is saved here and restored after
    // the shot. Otherwise the blank name would reach later tests.
    const QString title = QApplication::applicationName();
    // An empty title falls back to the program's name; blanks count as no title.
    QApplication::setApplicationName(QStringLiteral(" "));
    about.show();
    SaveShot(&about, QStringLiteral("about.png"));
    about.hide();
    QApplication::setApplicationName(title);

    QTemporaryDir dir;
    // Points the program folder at the temporary folder, so ReleaseNotesFileName resolves inside
    // it and no real file is touched.
    SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
    QFile file(ReleaseNotesFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Tarnwell 2.10 (Build 17)\n\n"
               "- Card IDs can be matched between Vardun and MYOB before the first synchronisation.\n"
               "- A record's data can be viewed, and shipping-note lines approved, from the queue.\n"
               "- Scripts are written and compiled in the script editor; errors point at their line.\n\n"
               "Tarnwell 2.00 (Build 9)\n\n"
               "- Unattended processing on a timer, with the session report sent by e-mail.\n");
    file.close();
    // Created while the notes file exists.
    TFormReleaseNotes notes;
    notes.show();
    SaveShot(&notes, QStringLiteral("release_notes.png"));
    notes.hide();
    // Constructed before the file is removed and shown only afterwards. Its picture therefore
    // shows how the form behaves when the file is gone by the time it is shown.
    TFormReleaseNotes none;
    QFile::remove(ReleaseNotesFileName());
    // Given a size of its own, since without notes nothing else sets one.
    none.resize(420, 200);
    none.show();
    SaveShot(&none, QStringLiteral("release_notes_none.png"));
    none.hide();
}
