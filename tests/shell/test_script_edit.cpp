// The script editor on the test edition: the event tree, stubs, storing and removing scripts, Save,
// Compile with the error mapped to its event and line, Exit, and the library reloaded afterwards.
#include "Form_ScriptEdit.h"
#include "Script.h"
#include "ScriptLibrary.h"
#include "TestSupport.h"
#include "shell_fixture.h"
#include <QApplication>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// Every node as its caption indented by two blanks per level.
QStringList TreeLines(QTreeWidget* tree)
{
    // The iterator visits every node depth first, children of collapsed nodes included, and the
    // depth is the number of parents, so top-level nodes have no indent.
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
}

// The event names in the order the tree lists them under a conduit, load events for one direction
// and post events for the other.
const QStringList Load{QStringLiteral("BeforeLoad"), QStringLiteral("LoadItem"), QStringLiteral("AfterLoad")};
const QStringList Post{QStringLiteral("BeforePost"), QStringLiteral("PostItem"), QStringLiteral("PostSuccess"),
                       QStringLiteral("PostError"), QStringLiteral("AfterPost")};

// Four blanks put each event two levels down, under a conduit under a plugin.
QStringList Events(const QStringList& events)
{
    QStringList lines;
    for (const QString& e : events)
        lines << QStringLiteral("    ") + e;
    return lines;
}

} // namespace

// Fixture with the main window and the script editor built on its plugins; each case destroys the
// editor before it stops the window it was built from.
class ScriptEditor : public ShellTest {
protected:
    // The main window with both plugins carrying these kinds, and an editor for it.
    TFormScriptEdit* Open(const QString& kinds = QStringLiteral("Test Record"), int language = 2)
    {
        // Both test plugins get the same kinds, and language picks the editor's script language: 0
        // gives the "PascalScript" title and 2 the "JScript" title in these tests.
        WriteFile(QStringLiteral("TestSource.ini"),
                  QStringLiteral("[Test]\r\nKinds=") + kinds + QStringLiteral("\r\n"));
        WriteFile(QStringLiteral("TestTarget.ini"),
                  QStringLiteral("[Test]\r\nKinds=") + kinds + QStringLiteral("\r\n"));
        m_form = Start();
        m_editor = std::make_unique<TFormScriptEdit>(language, m_form->Source(), m_form->Target());
        // FormShow returns false when the library cannot be read; EXPECT lets the test go on and
        // report what follows.
        EXPECT_TRUE(m_editor->FormShow());
        return m_editor.get();
    }
    QTreeWidgetItem* Node(const QString& functionName) const
    {
        // FindEventNode gives null for a function with no node; the failure is recorded but null
        // is returned, so callers carry on.
        QTreeWidgetItem* node = m_editor->FindEventNode(functionName);
        EXPECT_NE(node, nullptr) << functionName.toStdString();
        return node;
    }
    // Leaving a node stores or removes the memo's script for its event, so a later Select is what
    // commits text typed with Type.
    void Select(const QString& functionName) { m_editor->SelectNode(Node(functionName)); }
    // setText replaces the whole memo, as typing would, and marks it modified.
    void Type(const QString& text) { m_editor->Memo()->setText(text); }
    QString Memo() const { return m_editor->Memo()->text(); }
    QString Library() const { return m_editor->Library().SaveToString(); }
    QString StoredScript(const QString& name) const
    {
        const TXmlElement* element = m_editor->Library().Root().Find(name);
        return element ? element->Value() : QStringLiteral("<none>");
    }
    QString LibraryFile() const { return Path(QStringLiteral("tarnwell.fsx")); }
    // The elements are given as XML text and joined unescaped under a SCRIPT root.
    static QString Library(const QStringList& scripts)
    {
        QString xml = QStringLiteral("<SCRIPT>");
        for (const QString& s : scripts)
            xml += s;
        return xml + QStringLiteral("</SCRIPT>");
    }

    // The library element of the target's PostItem routine in PascalScript, its one statement
    // (XML text) on the third line.
    static QString PascalPostItem(const QString& statement)
    {
        return QStringLiteral("<TestTarget_TestRecord_PostItem>procedure TestTarget_TestRecord_PostItem ( Account : "
                              "TTestTarget; Conduit: TTestRecordConduit; Item : TTestRecord; var Accept : Boolean "
                              ");&#13;\nbegin&#13;\n  ")
            + statement + QStringLiteral("&#13;\nend;</TestTarget_TestRecord_PostItem>");
    }

    TFormMain* m_form = nullptr;
    std::unique_ptr<TFormScriptEdit> m_editor;
};

// Invoice goes both ways, so both plugins list load and post events for it, each plugin listing
// its own direction first; Test Record only has load events at the source and post events at the
// target.
TEST_F(ScriptEditor, TreeHoldsTheEventsEachPluginRaises)
{
    TFormScriptEdit* editor = Open(QStringLiteral("Test Record,Invoice"));
    // Test Record goes one way; invoices both ways, so each plugin has both event sets for them.
    const QStringList expected = QStringList{QStringLiteral("TestSource"), QStringLiteral("  Invoice")} + Events(Load)
        + Events(Post) + QStringList{QStringLiteral("  Test Record")} + Events(Load)
        + QStringList{QStringLiteral("TestTarget"), QStringLiteral("  Invoice")} + Events(Post) + Events(Load)
        + QStringList{QStringLiteral("  Test Record")} + Events(Post);
    EXPECT_EQ(TreeLines(editor->EventTree()), expected);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Script Editor - JScript"));
    EXPECT_EQ(editor->FunctionName(Node(QStringLiteral("TestTarget_TestRecord_PostItem"))),
              QStringLiteral("TestTarget_TestRecord_PostItem"));
    // A conduit node has no function name of its own.
    EXPECT_TRUE(editor->FunctionName(editor->EventTree()->topLevelItem(0)->child(0)).isEmpty());
    // Plugins and conduits cannot be chosen.
    EXPECT_FALSE(editor->EventTree()->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    // The engine tree of declarations is filled when the editor is shown.
    EXPECT_GT(editor->EngineTree()->topLevelItemCount(), 0);
}

TEST_F(ScriptEditor, PluginsOfOneNameShareOneNode)
{
    WriteFile(QStringLiteral("TestSource.ini"), QStringLiteral("[Test]\r\nKinds=Invoice\r\n"));
    // A second instance of the source plugin with the same kinds; the tree must still hold a
    // single TestSource node with a single set of Invoice events.
    WriteFile(QStringLiteral("TestSource 2.ini"), QStringLiteral("[Test]\r\nKinds=Invoice\r\n"));
    m_form = Start({}, TestEditionOf(QStringLiteral("TestSource"), QStringLiteral("TestSource")));
    ASSERT_TRUE(m_form->Started());
    m_editor = std::make_unique<TFormScriptEdit>(2, m_form->Source(), m_form->Target());
    ASSERT_TRUE(m_editor->FormShow());
    const QStringList expected = QStringList{QStringLiteral("TestSource"), QStringLiteral("  Invoice")} + Events(Load)
        + Events(Post);
    EXPECT_EQ(TreeLines(m_editor->EventTree()), expected);
}

// Each stub follows its language and its event: load and post events outside an item take the
// account and the conduit, item events add the item and Accept, which PascalScript marks var.
TEST_F(ScriptEditor, StubsFollowTheLanguageAndTheEvent)
{
    struct Case {
        int language;
        const char* function;
        const char* stub;
    };
    const Case cases[] = {
        {2, "TestSource_TestRecord_BeforeLoad",
         "function TestSource_TestRecord_BeforeLoad ( TTestSource, TTestRecordConduit )\r\n{\r\n\r\n}"},
        {2, "TestTarget_TestRecord_PostItem",
         "function TestTarget_TestRecord_PostItem ( TTestTarget, TTestRecordConduit, TTestRecord, Accept "
         ")\r\n{\r\n\r\n}"},
        {0, "TestTarget_TestRecord_AfterPost",
         "procedure TestTarget_TestRecord_AfterPost ( Account : TTestTarget; Conduit : TTestRecordConduit "
         ");\r\nbegin\r\n\r\nend;"},
        {0, "TestSource_TestRecord_LoadItem",
         "procedure TestSource_TestRecord_LoadItem ( Account : TTestSource; Conduit: TTestRecordConduit; Item : "
         "TTestRecord; "
         "var Accept : Boolean );\r\nbegin\r\n\r\nend;"},
        {1, "TestTarget_TestRecord_PostError",
         "void TestTarget_TestRecord_PostError ( TTestTarget Account, TTestRecordConduit Conduit, TTestRecord Item, "
         "bool Accept )"
         "\r\n{\r\n\r\n}"},
        {3, "TestSource_TestRecord_AfterLoad",
         "sub TestSource_TestRecord_AfterLoad ( TTestSource, TTestRecordConduit )\r\n\r\nend sub"},
    };
    for (const Case& c : cases) {
        Open(QStringLiteral("Test Record"), c.language);
        Select(QLatin1String(c.function));
        EXPECT_EQ(Memo(), QLatin1String(c.stub)) << c.function;
        // A freshly shown stub does not count as a change.
        EXPECT_FALSE(m_editor->Memo()->isModified()) << c.function;
        // The editor holds the window's plugins, so it goes before the window is stopped; the next
        // case starts both again.
        m_editor.reset();
        Stop(m_form);
    }
}

TEST_F(ScriptEditor, OnlyRealScriptsAreStored)
{
    Open();
    const QString beforeLoad = QStringLiteral("TestSource_TestRecord_BeforeLoad");
    const QString afterLoad = QStringLiteral("TestSource_TestRecord_AfterLoad");
    // Opened and left untouched: nothing stored, nothing to save.
    Select(beforeLoad);
    Select(afterLoad);
    EXPECT_EQ(m_editor->Library().Root().Count(), 0);
    EXPECT_FALSE(m_editor->Modified());

    // The stub with other line breaks and blank lines is still only the stub.
    Select(beforeLoad);
    // The stub with a leading CR LF, LF-only breaks and an extra blank line still compares equal
    // to the stub, so no element is stored.
    Type(QStringLiteral(
        "\r\nfunction TestSource_TestRecord_BeforeLoad ( TTestSource, TTestRecordConduit )\r\n\r\n{\r\n}\r\n"));
    Select(afterLoad);
    EXPECT_EQ(m_editor->Library().Root().Count(), 0);

    // A real script is stored whole, with CR LF line ends, and its event drawn bold.
    Select(beforeLoad);
    // Text typed with LF line ends is stored with CR LF.
    Type(QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b )\n{\n  Conduit.Filter = 1;\n}"));
    Select(afterLoad);
    EXPECT_EQ(StoredScript(beforeLoad),
              QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b )\r\n{\r\n  Conduit.Filter = 1;\r\n}"));
    EXPECT_TRUE(TFormScriptEdit::IsBold(Node(beforeLoad)));
    EXPECT_FALSE(TFormScriptEdit::IsBold(Node(afterLoad)));
    EXPECT_TRUE(m_editor->Modified());
    // Shown again as stored.
    Select(beforeLoad);
    EXPECT_TRUE(Memo().contains(QStringLiteral("Conduit.Filter = 1;")));

    // Emptying it removes the element when the event is left.
    Type(QString());
    Select(afterLoad);
    EXPECT_EQ(StoredScript(beforeLoad), QStringLiteral("<none>"));
    EXPECT_FALSE(TFormScriptEdit::IsBold(Node(beforeLoad)));
}

TEST_F(ScriptEditor, SaveWritesTheLibraryAndAnUnreadableOneIsLeftAlone)
{
    Open();
    Select(QStringLiteral("TestSource_TestRecord_BeforeLoad"));
    // The quotes, angle bracket and ampersand must read back unchanged from the saved file, so the
    // library's XML escaping round-trips.
    Type(QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b )\r\n{\r\n  var s = \"<&>\";\r\n}"));
    m_editor->tbSaveClick();
    // Saving clears both the library's and the memo's modified flags.
    EXPECT_FALSE(m_editor->Modified());
    EXPECT_FALSE(m_editor->Memo()->isModified());
    TXmlDocument saved;
    saved.LoadFromFile(LibraryFile());
    EXPECT_EQ(saved.Root().Name(), QStringLiteral("SCRIPT"));
    ASSERT_EQ(saved.Root().Count(), 1);
    EXPECT_EQ(saved.Root().Item(0)->Name(), QStringLiteral("TestSource_TestRecord_BeforeLoad"));
    EXPECT_EQ(saved.Root().Item(0)->Value(),
              QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b )\r\n{\r\n  var s = \"<&>\";\r\n}"));

    // Whatever root a library has, the editor names it SCRIPT and keeps its scripts.
    m_editor.reset();
    // A library under a LIBRARY root: the editor renames the root to SCRIPT and keeps its script,
    // whose event is drawn bold.
    WriteFile(
        QStringLiteral("tarnwell.fsx"),
        QStringLiteral("<LIBRARY><TestTarget_TestRecord_AfterPost>x();</TestTarget_TestRecord_AfterPost></LIBRARY>"));
    m_editor = std::make_unique<TFormScriptEdit>(2, m_form->Source(), m_form->Target());
    ASSERT_TRUE(m_editor->FormShow());
    EXPECT_EQ(m_editor->Library().Root().Name(), QStringLiteral("SCRIPT"));
    EXPECT_TRUE(TFormScriptEdit::IsBold(Node(QStringLiteral("TestTarget_TestRecord_AfterPost"))));

    // A library that is not XML is named and never replaced; a plain script is told what a library is.
    const struct {
        QByteArray text;
        const char* said;
    } unreadable[] = {
        {"<SCRIPT><A>unclosed", "The script library cannot be read"},
        {"\xEF\xBB\xBF\n#language BasicScript\nsub TestTarget_TestRecord_AfterPost ( A, C )\nend sub\n",
         "it is not XML; it begins \"#language BasicScript\". A script library is the XML file Tools > Script "
         "Editor writes"},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.said);
        // The file is rewritten with raw bytes, and the inner scope closes it before the editor
        // reads it.
        QFile::remove(LibraryFile());
        {
            QFile file(LibraryFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(u.text);
        }
        m_editor = std::make_unique<TFormScriptEdit>(2, m_form->Source(), m_form->Target());
        m_prompt.Messages.clear();
        // For each unreadable file, showing fails with exactly one message, and the file's bytes
        // stay exactly as written.
        EXPECT_FALSE(m_editor->FormShow());
        ASSERT_EQ(m_prompt.Messages.size(), 1);
        EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("The script library cannot be read")))
            << m_prompt.Messages[0].toStdString();
        EXPECT_TRUE(m_prompt.Messages[0].contains(QLatin1String(u.said))) << m_prompt.Messages[0].toStdString();
        QFile file(LibraryFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), u.text);
    }
}

TEST_F(ScriptEditor, CompileErrorSelectsTheEventAndMarksTheLine)
{
    struct Case {
        const char* name;
        QString library;
        // nullptr means the compile error has no node to go to, so the selection stays on
        // AfterLoad.
        const char* selected; // nullptr: the selection stays
        int memoLine;
        const char* status; // the status text's start
    };
    // A valid script placed first, so the broken one is not at the start of the library.
    const QString first = QStringLiteral(
        "<TestSource_TestRecord_BeforeLoad>function TestSource_TestRecord_BeforeLoad ( a, b )&#13;\n{&#13;\n}"
        "</TestSource_TestRecord_BeforeLoad>");
    // "  var x = ;" has its semicolon at column 11; the status gives the line within the stored
    // script, 3, or 5 when two blank lines come first, while the memo shows the script trimmed, so
    // the marked memo line is 2 counted from zero in both cases.
    const Case cases[] = {
        // The second script's third line.
        {"second script",
         Library({first,
                  QStringLiteral(
                      "<TestTarget_TestRecord_PostItem>function TestTarget_TestRecord_PostItem ( a, b, c, Accept )"
                      "&#13;\n{&#13;\n  var x = ;&#13;\n}</TestTarget_TestRecord_PostItem>")}),
         "TestTarget_TestRecord_PostItem", 2, "\"TestTarget_TestRecord_PostItem\" at 3:11"},
        // Stored with blank lines in front: the memo shows it trimmed, the mark follows.
        {"leading blank lines",
         Library({first,
                  QStringLiteral(
                      "<TestTarget_TestRecord_AfterPost>&#13;\n&#13;\nfunction TestTarget_TestRecord_AfterPost ( a, b )"
                      "&#13;\n{&#13;\n  var x = ;&#13;\n}</TestTarget_TestRecord_AfterPost>")}),
         "TestTarget_TestRecord_AfterPost", 2, "\"TestTarget_TestRecord_AfterPost\" at 5:11"},
        // A script whose event the plugins no longer raise: the plain message.
        {"no node",
         Library(
             {first,
              QStringLiteral("<Gone_Conduit_BeforeLoad>function f()&#13;\n{ var x = ; }</Gone_Conduit_BeforeLoad>")}),
         nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        WriteFile(QStringLiteral("tarnwell.fsx"), c.library);
        Open();
        Select(QStringLiteral("TestSource_TestRecord_AfterLoad"));
        // tbCompileClick returns false when the library does not compile.
        EXPECT_FALSE(m_editor->tbCompileClick()) << c.name;
        const QString status = m_editor->StatusText();
        if (!c.selected) {
            EXPECT_EQ(m_editor->SelectedNode(), Node(QStringLiteral("TestSource_TestRecord_AfterLoad"))) << c.name;
            // Without a node the status keeps the position in the whole library, with no quoted
            // script name, and no memo line is marked.
            EXPECT_TRUE(status.endsWith(QStringLiteral(" at 8:11"))) << status.toStdString();
            EXPECT_FALSE(status.contains(QLatin1Char('"'))) << status.toStdString();
            EXPECT_EQ(m_editor->ErrorLine(), -1) << c.name;
        } else {
            EXPECT_EQ(m_editor->SelectedNode(), Node(QLatin1String(c.selected))) << c.name;
            EXPECT_TRUE(status.endsWith(QStringLiteral(" in ") + QLatin1String(c.status))) << status.toStdString();
            EXPECT_EQ(m_editor->ErrorLine(), c.memoLine) << c.name;
            int line = -1, index = -1;
            m_editor->Memo()->getCursorPosition(&line, &index);
            EXPECT_EQ(line, c.memoLine) << c.name;
            EXPECT_EQ(m_editor->Memo()->text(line).trimmed(), QStringLiteral("var x = ;")) << c.name;
            // Any change removes the mark.
            m_editor->Memo()->insertAt(QStringLiteral(" "), 0, 0);
            EXPECT_EQ(m_editor->ErrorLine(), -1) << c.name;
        }
        m_editor.reset();
        Stop(m_form);
    }
}

TEST_F(ScriptEditor, CompileUsesTheScriptBeingEditedAndWritesNothing)
{
    Open();
    Select(QStringLiteral("TestTarget_TestRecord_PostItem"));
    Type(QStringLiteral(
        "function TestTarget_TestRecord_PostItem ( a, b, c, Accept )\r\n{\r\n  Accept.value = true;\r\n}"));
    // The PostItem script exists only in the memo, yet it compiles, and nothing is written to
    // disk.
    EXPECT_TRUE(m_editor->tbCompileClick());
    EXPECT_EQ(m_editor->StatusText(), QStringLiteral("No Errors Found."));
    EXPECT_FALSE(QFile::exists(LibraryFile()));
    // The library still counts as modified, since nothing was saved.
    EXPECT_TRUE(m_editor->Modified());
}

TEST_F(ScriptEditor, ExitAsksToSaveAModifiedLibrary)
{
    struct Case {
        const char* name;
        bool change;
        int answer;
        int result; // -1: still open
        bool saved;
        bool asked;
    };
    // Unchanged closes without asking and is accepted; Yes saves and accepts; No rejects without
    // saving; Cancel leaves the editor open.
    const Case cases[] = {
        {"unchanged", false, mrYes, QDialog::Accepted, false, false},
        {"yes", true, mrYes, QDialog::Accepted, true, true},
        {"no", true, mrNo, QDialog::Rejected, false, true},
        {"cancel", true, mrCancel, -1, false, true},
    };
    for (const Case& c : cases) {
        // The library file is removed before each case, so its existence afterwards shows whether
        // that case saved.
        QFile::remove(LibraryFile());
        Open();
        // The editor is shown so that isVisible can tell a closed editor from one still open.
        m_editor->show();
        Select(QStringLiteral("TestSource_TestRecord_BeforeLoad"));
        if (c.change)
            Type(QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b ) { x(); }"));
        m_prompt.Messages.clear();
        // The queued answer is given to the next question the editor asks.
        m_prompt.Answers = {c.answer};
        m_editor->tbCloseClick();
        EXPECT_EQ(m_prompt.Messages,
                  c.asked ? QStringList{QStringLiteral("This script has been modified.  Save before closing?")}
                          : QStringList{})
            << c.name;
        if (c.result < 0) {
            EXPECT_TRUE(m_editor->isVisible()) << c.name;
        } else {
            EXPECT_FALSE(m_editor->isVisible()) << c.name;
            EXPECT_EQ(m_editor->result(), c.result) << c.name;
        }
        EXPECT_EQ(QFile::exists(LibraryFile()), c.saved) << c.name;
        m_editor.reset();
        Stop(m_form);
    }
}

TEST_F(ScriptEditor, TheMainWindowReloadsTheLibraryAfterTheEditor)
{
    WriteFile(QStringLiteral("tarnwell.ini"), QStringLiteral("[Scripts]\r\nLanguage=2\r\n"));
    WriteFile(QStringLiteral("TestSource.ini"), QStringLiteral("[Test]\r\nKinds=Test Record\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->ScriptEditorAction()->isEnabled());
    int shown = 0;
    // ExecDialog stands in for running the dialog: it edits one event, answers Yes to the save
    // question, closes the editor and returns its result.
    form->ExecDialog = [&](QDialog& dialog) {
        ++shown;
        auto* editor = dynamic_cast<TFormScriptEdit*>(&dialog);
        EXPECT_NE(editor, nullptr);
        // Rejected comes back without touching the dialog when it is not the script editor.
        if (!editor)
            return int(QDialog::Rejected);
        EXPECT_TRUE(editor->windowState() & Qt::WindowMaximized);
        editor->SelectNode(editor->FindEventNode(QStringLiteral("TestSource_TestRecord_BeforeLoad")));
        editor->Memo()->setText(QStringLiteral("function TestSource_TestRecord_BeforeLoad ( a, b ) { }"));
        m_prompt.Answers = {mrYes};
        editor->tbCloseClick();
        return editor->result();
    };
    EXPECT_FALSE(form->Script()->HasRoutine(QStringLiteral("TestSource_TestRecord_BeforeLoad")));
    form->ScriptEditorAction()->trigger();
    EXPECT_EQ(shown, 1);
    // After the editor closes, the main window has the new routine, and the source plugin uses the
    // same script object as the window.
    EXPECT_TRUE(form->Script()->HasRoutine(QStringLiteral("TestSource_TestRecord_BeforeLoad")));
    EXPECT_EQ(form->Source()->Script(), form->Script());

    // An unreadable library keeps the editor shut.
    WriteFile(QStringLiteral("tarnwell.fsx"), QStringLiteral("<SCRIPT>"));
    m_prompt.Messages.clear();
    form->ScriptEditorAction()->trigger();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("The script library cannot be read")));
}

TEST_F(ScriptEditor, APascalLibraryCompilesAndItsErrorIsMarkedAtTheUsersLineAndColumn)
{
    const QString ok = QStringLiteral("<TestSource_TestRecord_BeforeLoad>procedure TestSource_TestRecord_BeforeLoad ( "
                                      "Account : TTestSource; Conduit : "
                                      "TTestRecordConduit );&#13;\nbegin&#13;\n  Conduit.Filter[caSource] := "
                                      "'';&#13;\nend;</TestSource_TestRecord_BeforeLoad>");
    // In "Accept := Item.KeyData = Nothing;" the name Nothing starts at column 26, plus the two
    // blanks of indent, so 28: "3:28" in the status, and index 27 counted from zero in the memo.
    const QString broken = PascalPostItem(QStringLiteral("Accept := Item.KeyData = Nothing;"));
    WriteFile(QStringLiteral("tarnwell.fsx"), Library({ok}));
    // The first open holds only the valid script, so PascalScript compiles cleanly before the
    // broken one is added.
    Open(QStringLiteral("Test Record"), 0);
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("Script Editor - PascalScript"));
    EXPECT_TRUE(m_editor->tbCompileClick()) << m_editor->StatusText().toStdString();
    EXPECT_EQ(m_editor->StatusText(), QStringLiteral("No Errors Found."));
    m_editor.reset();
    Stop(m_form);

    WriteFile(QStringLiteral("tarnwell.fsx"), Library({ok, broken}));
    Open(QStringLiteral("Test Record"), 0);
    Select(QStringLiteral("TestSource_TestRecord_AfterLoad"));
    EXPECT_FALSE(m_editor->tbCompileClick());
    EXPECT_EQ(m_editor->StatusText(),
              QStringLiteral("Undeclared identifier: 'Nothing' in \"TestTarget_TestRecord_PostItem\" at 3:28"));
    EXPECT_EQ(m_editor->SelectedNode(), Node(QStringLiteral("TestTarget_TestRecord_PostItem")));
    EXPECT_EQ(m_editor->ErrorLine(), 2);
    int line = -1, index = -1;
    m_editor->Memo()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 27);
}

// Each language shows a library function and a plugin method in its own syntax; by-reference
// parameters appear as var, &, ByRef, or plain names in JScript.
TEST_F(ScriptEditor, TheEngineTreeSpeaksTheLibrarysLanguage)
{
    struct Case {
        int language;
        const char* fileExists; // the library function as the language declares it
        const char* newItem; // a plugin method with by-reference parameters
    };
    const Case cases[] = {
        {0, "function FileExists(const FileName: string): Boolean;",
         "function NewItem(Source:TConduitItem;var KeyData,Version : String) : Boolean;"},
        {1, "bool FileExists(string FileName)", "bool NewItem(TConduitItem Source, string& KeyData, string& Version)"},
        {2, "function FileExists(FileName)", "function NewItem(Source, KeyData, Version)"},
        {3, "function FileExists(FileName As String) As Boolean",
         "function NewItem(Source As TConduitItem, ByRef KeyData As String, ByRef Version As String) As Boolean"},
    };
    for (const Case& c : cases) {
        Open(QStringLiteral("Test Record"), c.language);
        const QStringList lines = TreeLines(m_editor->EngineTree());
        // Library functions sit one level down, and plugin methods two levels down, inside their
        // class.
        EXPECT_TRUE(lines.contains(QStringLiteral("  ") + QLatin1String(c.fileExists))) << c.fileExists;
        EXPECT_TRUE(lines.contains(QStringLiteral("    ") + QLatin1String(c.newItem))) << c.newItem;
        // Each declaration is listed once, whatever the language.
        EXPECT_TRUE(lines.filter(QStringLiteral("IntToStr")).size() == 1) << c.language;
        // Two levels open: the groups, and the classes within them.
        QTreeWidgetItem* first = m_editor->EngineTree()->topLevelItem(0);
        EXPECT_TRUE(first->isExpanded());
        for (QTreeWidgetItemIterator it(m_editor->EngineTree()); *it; ++it) {
            // Nodes whose parent is a top-level group and which have children are the classes, and
            // each must be open.
            if ((*it)->parent() && !(*it)->parent()->parent() && (*it)->childCount() > 0) {
                EXPECT_TRUE((*it)->isExpanded()) << (*it)->text(0).toStdString();
            }
        }
        m_editor.reset();
        Stop(m_form);
    }
}

// Pictures of the editor in PascalScript and BasicScript, for a person to look at.
TEST_F(ScriptEditor, PicturesOfEachLanguage)
{
    struct Case {
        int language;
        const char* script;
        const char* picture;
    };
    const Case cases[] = {
        {0,
         "procedure TestSource_TestRecord_LoadItem ( Account : TTestSource; Conduit: TTestRecordConduit; Item : "
         "TTestRecord; "
         "var Accept : Boolean );\r\nvar\r\n  Code: String;\r\nbegin\r\n  // Hold back the records of one customer.\r\n"
         "  Code := UpperCase(Trim(Item.KeyData));\r\n  if (Code = 'C042') or (Pos('#', Code) > 0) then\r\n"
         "    Accept := False;\r\nend;",
         "script_editor_pascal.png"},
        {3,
         "sub TestSource_TestRecord_LoadItem ( Account, Conduit, Item, Accept )\r\n  ' Hold back the records of one "
         "customer.\r\n"
         "  dim code\r\n  code = UpperCase(Trim(Item.KeyData))\r\n  if code = \"C042\" then Accept = false\r\nend sub",
         "script_editor_basic.png"},
    };
    for (const Case& c : cases) {
        Open(QStringLiteral("Test Record,Invoice"), c.language);
        Select(QStringLiteral("TestSource_TestRecord_LoadItem"));
        // The scripts are ASCII, so Latin-1 decoding gives the same text.
        Type(QString::fromLatin1(c.script));
        m_editor->resize(1180, 640);
        m_editor->show();
        SaveShot(m_editor.get(), QLatin1String(c.picture));
        m_editor->hide();
        m_editor.reset();
        Stop(m_form);
    }
}

namespace {

// Memo lines that reach past the memo's right edge, or that it shows scrolled sideways.
QStringList LinesPastTheEdge(QsciScintilla* memo)
{
    QStringList past;
    // A nonzero X offset means the memo is scrolled sideways.
    if (memo->SendScintilla(QsciScintilla::SCI_GETXOFFSET) != 0)
        past << QStringLiteral("(scrolled sideways)");
    for (int line = 0; line < memo->lines(); ++line) {
        const long end = memo->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
        // The X position of each line's end, checked against the viewport's width; for a line that
        // wraps, the end lies on its last shown row.
        if (memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, end) > memo->viewport()->width())
            past << memo->text(line);
    }
    return past;
}

// Declarations shown cut: reaching past the pane, or, wrapped as shown, wider or taller than their row.
QStringList DeclarationsCut(QTreeWidget* tree)
{
    QStringList cut;
    // The room for text is the cell less the style's focus frame margin plus one pixel on each
    // side.
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    auto* delegate = qobject_cast<QStyledItemDelegate*>(tree->itemDelegate());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect cell = tree->visualItemRect(*it);
        const QRect room(0, 0, cell.width() - 2 * margin, cell.height());
        // Each text is measured as the delegate shows it, when the tree's delegate is a
        // QStyledItemDelegate.
        const QString shown = delegate ? delegate->displayText((*it)->text(0), QLocale()) : (*it)->text(0);
        const QRect needed = tree->fontMetrics().boundingRect(room, Qt::TextWordWrap, shown);
        // A cell is cut when it reaches past the viewport, when its wrapped text is taller than
        // the row, or when a word too long to wrap is wider than the room.
        if (cell.right() > tree->viewport()->width() || needed.height() > room.height()
            || needed.width() > room.width())
            cut << (*it)->text(0);
    }
    return cut;
}

} // namespace

// At the editor's own size a stub's header is longer than the memo is wide and some declarations
// are wider than their pane: they wrap, and neither pane is scrolled sideways.
TEST_F(ScriptEditor, LongLinesAndDeclarationsWrapWithinTheirPanes)
{
    // The "&lt;" and "&gt;" are XML escapes in the stored statement, and the undeclared Nothing at
    // its end makes compile fail with the caret far along the line.
    const QString broken = PascalPostItem(QStringLiteral(
        "Accept := (Item.KeyData &lt;&gt; '') and (Pos('#', Item.KeyData) = 0) and (Length(Trim(Item.KeyData)) &lt; "
        "12) and Nothing;"));
    WriteFile(QStringLiteral("tarnwell.fsx"), Library({broken}));
    Open(QStringLiteral("Test Record"), 0);
    m_editor->show();
    Select(QStringLiteral("TestSource_TestRecord_LoadItem"));
    QApplication::processEvents();
    QsciScintilla* memo = m_editor->Memo();
    // The first line's length times the width of one character exceeds the memo's width, so the
    // stub's header only fits by wrapping.
    EXPECT_GT(memo->lineLength(0) * memo->fontMetrics().horizontalAdvance(QLatin1Char('x')), memo->width());
    EXPECT_EQ(LinesPastTheEdge(memo), QStringList());
    EXPECT_EQ(DeclarationsCut(m_editor->EngineTree()), QStringList());
    SaveShot(m_editor.get(), QStringLiteral("script_editor_usual_size.png"));

    // The caret at the far end of a long line, as a compile error puts it.
    EXPECT_FALSE(m_editor->tbCompileClick());
    EXPECT_EQ(m_editor->ErrorLine(), 2);
    QApplication::processEvents();
    EXPECT_EQ(LinesPastTheEdge(memo), QStringList());
    SaveShot(m_editor.get(), QStringLiteral("script_editor_usual_size_error.png"));

    // A narrower pane wraps its declarations again.
    auto* split = qobject_cast<QSplitter*>(m_editor->EngineTree()->parentWidget());
    ASSERT_NE(split, nullptr);
    split->setSizes({260, 640, 200});
    QApplication::processEvents();
    EXPECT_EQ(DeclarationsCut(m_editor->EngineTree()), QStringList());
    SaveShot(m_editor.get(), QStringLiteral("script_editor_narrow_declarations.png"));
    m_editor->hide();
}

TEST(ScriptLibraryLines, AnErrorIsPlacedInItsScriptAsTheEditorShowsIt)
{
    TXmlDocument doc;
    doc.Root().Add(QStringLiteral("A"), QStringLiteral("a1\r\na2"));
    doc.Root().Add(QStringLiteral("B"), QStringLiteral("\r\n\r\nb1\r\nb2"));
    const TLibraryLines library = BuildLibraryLines(doc.Root(), 0);
    EXPECT_EQ(
        library.Lines,
        (QStringList{"#language PascalScript", " ", "a1", "a2", " ", "", "", "b1", "b2", " ", "", "begin", "end."}));
    struct Case {
        const char* pos;
        const char* element; // "" when before the first script
        int line, editorLine;
        const char* column;
    };
    const Case cases[] = {
        {"4:7", "A", 2, 2, "7"},  {"9:3", "B", 4, 2, "3"}, {"6:1", "B", 1, 1, "1"},
        {"12:1", "B", 7, 5, "1"}, {"1:5", "", 0, 0, "5"},
    };
    for (const Case& c : cases) {
        const TScriptErrorPlace place = LocateScriptError(library, QLatin1String(c.pos));
        EXPECT_EQ(place.InElement, *c.element != 0) << c.pos;
        EXPECT_EQ(place.Element, QLatin1String(c.element)) << c.pos;
        EXPECT_EQ(place.Line, c.line) << c.pos;
        EXPECT_EQ(place.EditorLine, c.editorLine) << c.pos;
        EXPECT_EQ(place.Column, QLatin1String(c.column)) << c.pos;
    }
}
