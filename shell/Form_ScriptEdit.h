#pragma once
// "Script Editor": every event the two plugins can raise as a tree (plugins, conduits, events;
// bold when the library holds a script for it), a stub for each, and Save and Compile of the
// script library. The main window reloads the library from its file when the editor closes.
#include "Acct_Base.h"
#include "Xml.h"
#include <QDialog>
#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;

class TFormScriptEdit : public QDialog {
    Q_OBJECT
public:
    // Language: [Scripts] Language (0 PascalScript, 1 C++Script, 2 JScript, 3 BasicScript).
    TFormScriptEdit(int language, TAccount* source, TAccount* target, QWidget* parent = nullptr);
    ~TFormScriptEdit() override;

    // Builds the event tree and reads the library. False, after telling the user, when the library
    // file cannot be read: the editor must not open over it, or Save would replace it.
    bool FormShow();

    void tbSaveClick();
    // Compiles the library as the main window will; a failure selects the event that holds the
    // error and marks its line. True when it compiled.
    bool tbCompileClick();
    // Exit: asks to save a modified library; Cancel keeps the editor open.
    void tbCloseClick();

    // The routine name of an event node; empty for other nodes.
    QString FunctionName(const QTreeWidgetItem* node) const;
    QString StubFor(const QTreeWidgetItem* node) const;
    // The event node of that routine (letter case ignored); nullptr when the tree has none.
    QTreeWidgetItem* FindEventNode(const QString& functionName) const;
    void SelectNode(QTreeWidgetItem* node);
    QTreeWidgetItem* SelectedNode() const { return m_selected; }

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    TXmlDocument& Library() { return m_library; }
    bool Modified() const { return m_modified; }
    QTreeWidget* EventTree() const { return m_tvConduits; }
    QTreeWidget* EngineTree() const { return m_tvEngine; }
    QsciScintilla* Memo() const { return m_memo; }
    QString StatusText() const;
    // The memo line (0-based) carrying the error mark; -1 when none does.
    int ErrorLine() const;
    // True for the bold font of a scripted event.
    static bool IsBold(const QTreeWidgetItem* node);

public slots:
    void reject() override;

private:
    enum NodeKind { nkPlugin = 1, nkConduit, nkEvent };
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, NodeKind kind, const QIcon& icon);
    void AddEvents(QTreeWidgetItem* pluginNode, TConduitClass conduitClass, const QStringList& events);
    void BuildEngineTree();
    void tvConduitsChange(QTreeWidgetItem* current);
    void StoreScript(QTreeWidgetItem* node);
    // The memo's non-blank lines.
    QString ScriptText() const;
    void UpdateBold(QTreeWidgetItem* node);
    bool Save();
    void SetStatus(const QString& text);

    int m_language;
    TAccount* m_source;
    TAccount* m_target;
    QString m_fileName;
    TXmlDocument m_library;
    bool m_modified = false;
    std::unique_ptr<TScript> m_script;
    QTreeWidgetItem* m_selected = nullptr;
    int m_errorMarker = -1;

    QTreeWidget* m_tvConduits;
    QsciScintilla* m_memo;
    QTreeWidget* m_tvEngine;
    QLabel* m_status;
};
