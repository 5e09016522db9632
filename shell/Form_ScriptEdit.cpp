/*
 * Edits a library of event scripts stored as XML elements, one per plugin, conduit and event,
 * named by joining the three captions without blanks. FormShow must run first: it reads the
 * library file, registers the source and target accounts' script functions, builds the left tree
 * of plugin, conduit and event nodes, and fills the right tree with the engine's declarations.
 * Choosing an event first stores the memo's text for the event shown before (StoreScript) and then
 * shows the stored script or a generated stub. Save writes the library file; Compile builds one
 * script from the whole library and takes an error back to its event, line and column. Exit, the
 * close box and Escape all pass through tbCloseClick, which asks before dropping changes.
 */
#include "Form_ScriptEdit.h"
#include "Acct_Base_Bitmaps.h"
#include "Errors.h"
#include "Format.h"
#include "ProgramSettings.h"
#include "Prompt.h"
#include "Script.h"
#include "ScriptLibrary.h"
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <cctype>

namespace {

// Load events go under the plugin that reads a conduit's items and post events under the plugin
// that writes them.
const QStringList LoadEvents{QStringLiteral("BeforeLoad"), QStringLiteral("LoadItem"), QStringLiteral("AfterLoad")};
const QStringList PostEvents{QStringLiteral("BeforePost"), QStringLiteral("PostItem"), QStringLiteral("PostSuccess"),
                             QStringLiteral("PostError"), QStringLiteral("AfterPost")};
// Events that receive the record and Accept.
const QStringList ItemEvents{QStringLiteral("LoadItem"), QStringLiteral("PostItem"), QStringLiteral("PostSuccess"),
                             QStringLiteral("PostError")};

// Per language: events without a record, then events with one.
const char* const ConduitStubs[4] = {
    "procedure %s ( Account : %s; Conduit : %s );\r\nbegin\r\n\r\nend;",
    "void %s ( %s Account, %s Conduit)\r\n{\r\n\r\n}",
    "function %s ( %s, %s )\r\n{\r\n\r\n}",
    "sub %s ( %s, %s )\r\n\r\nend sub",
};
// Indexed by language 0 to 3, in the order LexerFor uses; Format fills the %s in turn with the
// function name, the plugin class, the conduit class and, for item events, the item class. The CR
// LF line ends match the memo's end-of-line mode.
const char* const ItemStubs[4] = {
    "procedure %s ( Account : %s; Conduit: %s; Item : %s; var Accept : Boolean );\r\nbegin\r\n\r\nend;",
    "void %s ( %s Account, %s Conduit, %s Item, bool Accept )\r\n{\r\n\r\n}",
    "function %s ( %s, %s, %s, Accept )\r\n{\r\n\r\n}",
    "sub %s ( %s, %s, %s, Accept )\r\n\r\nend sub",
};

// Data stored on column 0: every node's kind, plus the plugin pointer on plugin nodes and the
// conduit class pointer on conduit nodes.
constexpr int KindRole = Qt::UserRole;
constexpr int PluginRole = Qt::UserRole + 1;
constexpr int ConduitRole = Qt::UserRole + 2;

// "A B C" becomes "ABC"; only spaces are removed, not tabs.
QString WithoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// Upper case, without line ends, trimmed: a stub and a script compare equal whatever their layout.
QString Comparable(QString text)
{
    // Only CR and LF are removed and only the outer whitespace trimmed, so a change of indentation
    // inside a line still makes two texts differ.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.toUpper().trimmed();
}

// A node without this role yields an invalid variant, whose quintptr is 0, so the result is
// nullptr; StubFor checks for it.
TAccount* PluginOf(const QTreeWidgetItem* node)
{
    return reinterpret_cast<TAccount*>(node->data(0, PluginRole).value<quintptr>());
}

TConduitClass ConduitOf(const QTreeWidgetItem* node)
{
    return reinterpret_cast<TConduitClass>(node->data(0, ConduitRole).value<quintptr>());
}

// Line ends of a stored script are CR LF, however the memo got them.
QString WithCrLf(QString text)
{
    // The first replacement keeps CR LF from becoming two line ends in the next step:
    // "a\r\nb\rc\nd" becomes "a\nb\nc\nd" and then has CR LF between each letter.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// BasicScript: keywords, ' and rem comments, "..." strings ("" inside), numbers. Nothing spans
// lines, so each restyle starts at the start of a line.
class TBasicLexer : public QsciLexerCustom {
public:
    // The enum values are the style numbers passed to setStyling and mapped in LexerFor.
    enum Style { Default, Comment, String, Keyword, Number };
    using QsciLexerCustom::QsciLexerCustom;
    const char* language() const override { return "BasicScript"; }
    QString description(int style) const override
    {
        switch (style) {
        case Default: return QStringLiteral("Default");
        case Comment: return QStringLiteral("Comment");
        case String: return QStringLiteral("String");
        case Keyword: return QStringLiteral("Keyword");
        case Number: return QStringLiteral("Number");
        }
        return QString();
    }
    void styleText(int start, int end) override
    {
        QsciScintilla* memo = editor();
        if (!memo || start >= end)
            return;
        // The restyle is moved back to the start of its line, so a comment or string that began
        // before start is read from its opening character.
        int line = 0, index = 0;
        memo->lineIndexFromPosition(start, &line, &index);
        start = memo->positionFromLineIndex(line, 0);
        const QByteArray text = memo->bytes(start, end).left(end - start); // without the closing NUL
        // Every run below styles the bytes that follow the previous one, so the runs cover the
        // range byte by byte from the line start.
        startStyling(start);
        static const QSet<QByteArray> keywords{
            "and",  "as",    "byref",   "byval", "call",     "case",   "dim",   "do",     "each", "else", "elseif",
            "end",  "exit",  "false",   "for",   "function", "if",     "in",    "is",     "loop", "mod",  "new",
            "next", "not",   "nothing", "or",    "return",   "select", "set",   "step",   "sub",  "then", "to",
            "true", "until", "wend",    "while", "xor",      "try",    "catch", "finally"};
        int i = 0;
        const int n = int(text.size());
        auto run = [&](int from, int to, int style) { setStyling(to - from, style); };
        while (i < n) {
            // The text is UTF-8 bytes; every byte of 0x80 or above counts as a letter, so a
            // multibyte character stays inside its word.
            const char c = text.at(i);
            const int from = i;
            // A comment runs to the line end; the line feed itself falls to the last branch and is
            // styled Default.
            if (c == '\'') {
                while (i < n && text.at(i) != '\n')
                    ++i;
                run(from, i, Comment);
            } else if (c == '"') {
                ++i;
                // A doubled quote stays inside the string, so "a""b" is one string run of six
                // bytes; a string left open ends at the line end.
                while (i < n && text.at(i) != '\n') {
                    if (text.at(i) == '"') {
                        if (i + 1 < n && text.at(i + 1) == '"') {
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    ++i;
                }
                run(from, i, String);
            } else if (std::isalpha(uchar(c)) || c == '_' || uchar(c) >= 0x80) {
                while (i < n && (std::isalnum(uchar(text.at(i))) || text.at(i) == '_' || uchar(text.at(i)) >= 0x80))
                    ++i;
                const QByteArray word = text.mid(from, i - from).toLower();
                // Words are lower-cased before the tests, so keywords match in any case; "rem"
                // starts a comment only as a whole word, so "remark" stays a plain word.
                if (word == "rem") {
                    while (i < n && text.at(i) != '\n')
                        ++i;
                    run(from, i, Comment);
                } else {
                    run(from, i, keywords.contains(word) ? Keyword : Default);
                }
            } else if (std::isdigit(uchar(c))) {
                // Letters and dots continue a number, so "1.5e3" and "12ab" are each a single
                // Number run.
                while (i < n && (std::isalnum(uchar(text.at(i))) || text.at(i) == '.'))
                    ++i;
                run(from, i, Number);
            } else {
                // Blanks, line ends and operators are styled one byte at a time.
                ++i;
                run(from, i, Default);
            }
        }
    }
};

// The memo's highlighting of a language: keywords bold, comments navy italic, strings navy. None
// for a language outside the four.
QsciLexer* LexerFor(int language, const QFont& font, QObject* parent)
{
    // Languages 1 and 2 share QsciLexerCPP's style numbers, since QsciLexerJavaScript derives from
    // QsciLexerCPP.
    QsciLexer* lexer = nullptr;
    std::vector<int> keywords, comments, strings;
    switch (language) {
    case 0:
        lexer = new QsciLexerPascal(parent);
        keywords = {QsciLexerPascal::Keyword};
        comments = {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis, QsciLexerPascal::CommentLine};
        strings = {QsciLexerPascal::SingleQuotedString, QsciLexerPascal::Character};
        break;
    case 1:
    case 2:
        lexer = language == 1 ? new QsciLexerCPP(parent) : new QsciLexerJavaScript(parent);
        keywords = {QsciLexerCPP::Keyword};
        comments = {QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                    QsciLexerCPP::CommentLineDoc};
        strings = {QsciLexerCPP::DoubleQuotedString, QsciLexerCPP::SingleQuotedString};
        break;
    case 3:
        lexer = new TBasicLexer(parent);
        keywords = {TBasicLexer::Keyword};
        comments = {TBasicLexer::Comment};
        strings = {TBasicLexer::String};
        break;
    default: return nullptr;
    }
    // The plain font is set for every style first; the bold and italic fonts below then replace it
    // for their styles only.
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    QFont bold = font;
    bold.setBold(true);
    for (int style : keywords)
        lexer->setFont(bold, style);
    QFont italic = font;
    italic.setItalic(true);
    const QColor navy(0x00, 0x00, 0x80);
    for (int style : comments) {
        lexer->setFont(italic, style);
        lexer->setColor(navy, style);
    }
    for (int style : strings)
        lexer->setColor(navy, style);
    return lexer;
}

// A declaration as shown: a break opportunity (a zero-width space) after each separator, since
// declarations have few blanks ("function Base64Encode(SrcStream:TStream):String;").
QString Breakable(QString declaration)
{
    // A zero-width space follows any of ( [ ; : , that is followed by a non-blank:
    // "F(S:String):String;" gets one after "(" and after each ":", but none after the final ";",
    // since nothing follows it.
    static const QRegularExpression separator(QStringLiteral("([([;:,])(?=\\S)"));
    return declaration.replace(separator, QStringLiteral("\\1") + QChar(0x200B));
}

// Declarations wrap within the pane: a row is as tall as its text needs at the width its column
// leaves it beside its indentation. (The tree view measures rows without a width, which keeps
// every text on one line.)
class TWrappingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Painting and measuring both use the text with its break opportunities.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return Breakable(QStyledItemDelegate::displayText(value, locale));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Outside a tree view there is no column width to wrap to, so the base measure is kept.
        const auto* tree = qobject_cast<const QTreeView*>(option.widget);
        if (!tree)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem wrapped = option;
        wrapped.features |= QStyleOptionViewItem::WrapText;
        // For example, a 320-pixel column, two levels deep at 20 pixels each, leaves 280 pixels;
        // max(1) keeps the rect valid when the indentation fills the column.
        const int width = tree->columnWidth(index.column()) - Depth(tree, index) * tree->indentation();
        // The rect gives the base measure a width to wrap the text to; its one-line height is only
        // the starting size.
        wrapped.rect = QRect(0, 0, std::max(1, width), option.fontMetrics.height());
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

    // Levels of indentation before the item's text.
    static int Depth(const QTreeView* tree, const QModelIndex& index)
    {
        // With decorated roots, top-level items are indented once too.
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        return depth;
    }
};

// Rows are measured again whenever the pane's width changes; the pane stays wide enough for the
// longest word of a declaration, which cannot be broken.
class TDeclarationTree : public QTreeWidget {
public:
    explicit TDeclarationTree(QWidget* parent) : QTreeWidget(parent)
    {
        setWordWrap(true);
        setItemDelegate(new TWrappingDelegate(this));
        header()->setStretchLastSection(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // Splits every item's shown text at blanks and zero-width spaces; the widest piece plus its
    // row's indentation sets the minimum width. It measures the items present, so it runs after
    // the tree is filled.
    void KeepWordsWhole()
    {
        static const QRegularExpression breaks(QStringLiteral("[\\s\\x{200B}]+"));
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        int widest = 0;
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            const int indent = TWrappingDelegate::Depth(this, indexFromItem(*it)) * indentation();
            for (const QString& word : Breakable((*it)->text(0)).split(breaks, Qt::SkipEmptyParts))
                widest = std::max(widest, indent + fontMetrics().boundingRect(word).width());
        }
        // A pixel or two to spare: a word's outline can reach past its advance.
        setMinimumWidth(widest + 2 * margin + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 2);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        // Only a change of width can change how the rows wrap, so a change of height is not
        // measured again.
        if (event->size().width() != event->oldSize().width())
            scheduleDelayedItemsLayout();
    }
};

} // namespace

// Only builds the widgets; FormShow fills them. The memo stays read-only until an event is chosen.
TFormScriptEdit::TFormScriptEdit(int language, TAccount* source, TAccount* target, QWidget* parent)
    : QDialog(parent), m_language(language), m_source(source), m_target(target), m_fileName(ScriptLibraryFileName()),
      m_script(std::make_unique<TScript>())
{
    setObjectName(QStringLiteral("FormScriptEdit"));
    setWindowTitle(QStringLiteral("Script Editor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(1100, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(toolbar->addAction(QStringLiteral("      Exit     ")), &QAction::triggered, this,
            &TFormScriptEdit::tbCloseClick);
    toolbar->addSeparator();
    connect(toolbar->addAction(QStringLiteral("Save")), &QAction::triggered, this, &TFormScriptEdit::tbSaveClick);
    connect(toolbar->addAction(QStringLiteral("Compile")), &QAction::triggered, this, &TFormScriptEdit::tbCompileClick);
    layout->addWidget(toolbar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tvConduits = new QTreeWidget(split);
    m_tvConduits->setObjectName(QStringLiteral("tvConduits"));
    m_tvConduits->setHeaderHidden(true);
    m_tvConduits->setSelectionMode(QAbstractItemView::SingleSelection);
    // The previous item is dropped here; tvConduitsChange takes it from m_selected.
    connect(m_tvConduits, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { tvConduitsChange(current); });
    // The tree never collapses.
    connect(m_tvConduits, &QTreeWidget::itemCollapsed, m_tvConduits, &QTreeWidget::expandItem, Qt::QueuedConnection);

    m_memo = new QsciScintilla(split);
    m_memo->setObjectName(QStringLiteral("SynMemo"));
    // Text is UTF-8 and new lines are typed as CR LF.
    m_memo->setUtf8(true);
    m_memo->setEolMode(QsciScintilla::EolWindows);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    m_memo->setFont(font);
    m_memo->setMarginsFont(font);
    m_memo->setMarginLineNumbers(0, true);
    // The margin is wide enough for five-digit line numbers.
    m_memo->setMarginWidth(0, QStringLiteral("00000"));
    m_memo->setReadOnly(true);
    // A long line (a procedure header, a long condition) wraps at the memo's edge, its continuation
    // indented and flagged, rather than running off to the right.
    m_memo->setWrapMode(QsciScintilla::WrapWord);
    m_memo->setWrapIndentMode(QsciScintilla::WrapIndentIndented);
    m_memo->setWrapVisualFlags(QsciScintilla::WrapFlagByText);
    // Wrapped lines never need a horizontal scroll bar.
    m_memo->SendScintilla(QsciScintilla::SCI_SETHSCROLLBAR, 0UL);
    // The marker's number is kept; ErrorLine tests its bit in each line's marker mask.
    m_errorMarker = m_memo->markerDefine(QsciScintilla::Background);
    m_memo->setMarkerBackgroundColor(QColor(0xff, 0xb0, 0xb0), m_errorMarker);
    // Any edit removes the error highlight, so ErrorLine gives -1 after it.
    connect(m_memo, &QsciScintilla::textChanged, this, [this] { m_memo->markerDeleteAll(m_errorMarker); });

    // A declaration wider than the pane wraps within it rather than running off to the right.
    m_tvEngine = new TDeclarationTree(split);
    m_tvEngine->setObjectName(QStringLiteral("fsTree"));
    m_tvEngine->setHeaderHidden(true);
    split->addWidget(m_tvConduits);
    split->addWidget(m_memo);
    split->addWidget(m_tvEngine);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 530, 320});
    layout->addWidget(split, 1);

    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    bar->addWidget(m_status, 1);
    layout->addWidget(bar);
}

TFormScriptEdit::~TFormScriptEdit() = default;

bool TFormScriptEdit::FormShow()
{
    // Read first: an unreadable library must not be replaced by an empty one.
    m_library.Clear();
    // A missing file is not an error: the library starts empty.
    if (QFileInfo::exists(m_fileName)) {
        try {
            LoadScriptLibraryFile(m_library, m_fileName);
        } catch (const std::exception& e) {
            Prompt().MessageDlg(QStringLiteral("The script library cannot be read, so the script editor does not "
                                               "open:\n\n")
                                    + ExceptionText(e),
                                mtError, mbOK);
            return false;
        }
    }
    // The root is renamed every time, whatever name the file gave it.
    m_library.Root().SetName(QStringLiteral("SCRIPT"));

    // Outside languages 0 to 3 the title ends in "- " and the memo gets no lexer.
    const bool known = m_language >= 0 && m_language <= 3;
    setWindowTitle(
        QStringLiteral("Script Editor - %1").arg(known ? QLatin1String(LanguageNames[m_language]) : QLatin1String("")));
    if (QsciLexer* lexer = LexerFor(m_language, m_memo->font(), m_memo))
        m_memo->setLexer(lexer);

    m_script->Clear();
    m_tvConduits->clear();
    m_selected = nullptr;
    // Two accounts with the same display name share one plugin node that takes both sides' events,
    // and only the source's script functions are registered here.
    const bool oneNode = m_source->DisplayName() == m_target->DisplayName();
    QTreeWidgetItem* sourceNode = AddNode(nullptr, m_source->DisplayName(), nkPlugin, SmallIcon(m_source->GetBitmap()));
    sourceNode->setData(0, PluginRole, QVariant::fromValue(reinterpret_cast<quintptr>(m_source)));
    // Registering fills m_script's registry, which BuildEngineTree lists, so it comes first.
    m_source->AddScriptFunctions(m_script.get());
    QTreeWidgetItem* targetNode = sourceNode;
    if (!oneNode) {
        targetNode = AddNode(nullptr, m_target->DisplayName(), nkPlugin, SmallIcon(m_target->GetBitmap()));
        targetNode->setData(0, PluginRole, QVariant::fromValue(reinterpret_cast<quintptr>(m_target)));
        m_target->AddScriptFunctions(m_script.get());
    }
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitClass conduitClass = factory.GetClass(i);
        const TConduitItemClass itemClass = conduitClass->ItemClass();
        // Each direction in which one account reads a conduit's items and the other writes them
        // adds load events under the reader and post events under the writer; AddEvents adds
        // nothing twice, so both directions give each plugin node all eight events once.
        if (m_source->CanRead(itemClass) && m_target->CanWrite(itemClass)) {
            AddEvents(sourceNode, conduitClass, LoadEvents);
            AddEvents(targetNode, conduitClass, PostEvents);
        }
        if (m_source->CanWrite(itemClass) && m_target->CanRead(itemClass)) {
            AddEvents(targetNode, conduitClass, LoadEvents);
            AddEvents(sourceNode, conduitClass, PostEvents);
        }
    }
    m_tvConduits->expandItem(sourceNode);
    m_tvConduits->expandItem(targetNode);
    BuildEngineTree();
    // With no event selected and the memo's modified flag cleared, a later StoreScript stores
    // nothing.
    m_memo->clear();
    m_memo->setModified(false);
    m_modified = false;
    SetStatus(QString());
    return true;
}

QTreeWidgetItem* TFormScriptEdit::AddNode(QTreeWidgetItem* parent, const QString& caption, NodeKind kind,
                                          const QIcon& icon)
{
    // A null parent makes a top-level node.
    auto* node = parent ? new QTreeWidgetItem(parent, QStringList{caption})
                        : new QTreeWidgetItem(m_tvConduits, QStringList{caption});
    node->setData(0, KindRole, int(kind));
    node->setIcon(0, icon);
    // Only events can be selected.
    node->setFlags(kind == nkEvent ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    return node;
}

void TFormScriptEdit::AddEvents(QTreeWidgetItem* pluginNode, TConduitClass conduitClass, const QStringList& events)
{
    // The conduit node is found by caption among the plugin's children, so a second call for the
    // same class reuses it and adds only the events it still lacks.
    const QString caption = conduitClass->DisplayName();
    QTreeWidgetItem* conduitNode = nullptr;
    for (int i = 0; i < pluginNode->childCount() && !conduitNode; ++i)
        if (pluginNode->child(i)->text(0) == caption)
            conduitNode = pluginNode->child(i);
    if (!conduitNode) {
        conduitNode = AddNode(pluginNode, caption, nkConduit,
                              SmallIcon(LoadBitmap(conduitClass->ItemClass()->ClassName())));
        conduitNode->setData(0, ConduitRole, QVariant::fromValue(reinterpret_cast<quintptr>(conduitClass)));
    }
    // Loaded once, on the first call.
    static const QIcon eventIcon = SmallIcon(LoadBitmap(QStringLiteral("TScript")));
    for (const QString& event : events) {
        bool present = false;
        for (int i = 0; i < conduitNode->childCount() && !present; ++i)
            present = conduitNode->child(i)->text(0) == event;
        if (!present)
            UpdateBold(AddNode(conduitNode, event, nkEvent, eventIcon));
    }
}

// Lists the runtime entries, then those the accounts registered, grouped by category (an empty
// category becomes "Functions"). Within a category, the first entry of a class becomes the class's
// node and later entries of that class hang under it; the class table is keyed by class name
// alone.
void TFormScriptEdit::BuildEngineTree()
{
    // Declarations as the library's language writes them; an unknown language shows them as the
    // engine registers them.
    const TScriptLanguage language = m_language >= 0 && m_language <= 3 ? TScriptLanguage(m_language)
                                                                        : TScriptLanguage::Pascal;
    m_tvEngine->clear();
    QHash<QString, QTreeWidgetItem*> categories;
    QHash<QString, QTreeWidgetItem*> classes;
    std::vector<TScriptEntry> entries = ScriptRuntimeEntries();
    for (const TScriptEntry& entry : m_script->Registry().Entries())
        entries.push_back(entry);
    for (const TScriptEntry& entry : entries) {
        const QString category = entry.Category.isEmpty() ? QStringLiteral("Functions") : entry.Category;
        QTreeWidgetItem*& top = categories[category];
        if (!top)
            top = new QTreeWidgetItem(m_tvEngine, QStringList{category});
        const QString declaration = ScriptDeclarationIn(language, entry.Declaration);
        if (entry.ClassName.isEmpty()) {
            new QTreeWidgetItem(top, QStringList{declaration});
            continue;
        }
        QTreeWidgetItem*& cls = classes[entry.ClassName];
        if (!cls) {
            cls = new QTreeWidgetItem(top, QStringList{declaration});
            continue;
        }
        new QTreeWidgetItem(cls, QStringList{declaration});
    }
    // Runs after the tree is filled, since it measures the items present.
    static_cast<TDeclarationTree*>(m_tvEngine)->KeepWordsWhole();
    // Two levels open: the groups and what they hold.
    for (int i = 0; i < m_tvEngine->topLevelItemCount(); ++i) {
        // Items with children of their own are opened; leaves are left as they are.
        QTreeWidgetItem* top = m_tvEngine->topLevelItem(i);
        m_tvEngine->expandItem(top);
        for (int k = 0; k < top->childCount(); ++k)
            if (top->child(k)->childCount() > 0)
                m_tvEngine->expandItem(top->child(k));
    }
}

// Only an event node has a parent and a grandparent; a plugin or conduit node gives an empty name.
// Plugin "Src Acct", conduit "Task List" and event "LoadItem" give "SrcAcct_TaskList_LoadItem".
QString TFormScriptEdit::FunctionName(const QTreeWidgetItem* node) const
{
    if (!node || !node->parent() || !node->parent()->parent())
        return QString();
    return Format(QStringLiteral("%s_%s_%s"),
                  {WithoutBlanks(node->parent()->parent()->text(0)), WithoutBlanks(node->parent()->text(0)),
                   WithoutBlanks(node->text(0))});
}

// Empty for a node that is not an event, for a language outside 0 to 3, or when the plugin or
// conduit pointer is missing.
QString TFormScriptEdit::StubFor(const QTreeWidgetItem* node) const
{
    if (!node || node->data(0, KindRole).toInt() != nkEvent || m_language < 0 || m_language > 3)
        return QString();
    const TAccount* plugin = PluginOf(node->parent()->parent());
    const TConduitClass conduitClass = ConduitOf(node->parent());
    if (!plugin || !conduitClass)
        return QString();
    const QString name = FunctionName(node);
    // Events that receive a record get the longer stub with the item's class and Accept.
    if (ItemEvents.contains(node->text(0)))
        return Format(QLatin1String(ItemStubs[m_language]),
                      {name, plugin->ClassName(), conduitClass->ClassName(), conduitClass->ItemClass()->ClassName()});
    return Format(QLatin1String(ConduitStubs[m_language]), {name, plugin->ClassName(), conduitClass->ClassName()});
}

// Names compare without regard to case; the first event in tree order whose name matches wins.
QTreeWidgetItem* TFormScriptEdit::FindEventNode(const QString& functionName) const
{
    for (QTreeWidgetItemIterator it(m_tvConduits); *it; ++it)
        if ((*it)->data(0, KindRole).toInt() == nkEvent
            && FunctionName(*it).compare(functionName, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

// Changing the current item runs tvConduitsChange, which stores the shown script and loads this
// one.
void TFormScriptEdit::SelectNode(QTreeWidgetItem* node)
{
    m_tvConduits->setCurrentItem(node);
}

bool TFormScriptEdit::IsBold(const QTreeWidgetItem* node)
{
    return node && node->font(0).bold();
}

void TFormScriptEdit::UpdateBold(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Bold means the library holds an element of the event's name; the font otherwise follows the
    // tree's.
    QFont font = m_tvConduits->font();
    font.setBold(m_library.Root().Find(FunctionName(node)) != nullptr);
    node->setFont(0, font);
}

void TFormScriptEdit::tvConduitsChange(QTreeWidgetItem* current)
{
    // Choosing the shown event again or a node that is not an event leaves the memo as it is.
    if (!current || current == m_selected || current->data(0, KindRole).toInt() != nkEvent)
        return;
    // Must come before m_selected changes: StoreScript files the memo's text under the node passed
    // in.
    StoreScript(m_selected);
    m_selected = current;
    const TXmlElement* element = m_library.Root().Find(FunctionName(current));
    m_memo->setReadOnly(false);
    // The stored text is shown trimmed, which tbCompileClick allows for when it places an error
    // line.
    m_memo->setText(element ? element->Value().trimmed() : StubFor(current));
    // Cleared after setText, so showing a script or stub does not count as an edit.
    m_memo->setModified(false);
}

QString TFormScriptEdit::ScriptText() const
{
    // Blank lines are dropped; the result serves only to compare with the stub, never to store.
    QStringList lines;
    for (const QString& line : TextToLines(m_memo->text()))
        if (!line.trimmed().isEmpty())
            lines << line;
    return LinesToText(lines);
}

void TFormScriptEdit::StoreScript(QTreeWidgetItem* node)
{
    // Nothing is stored unless the memo has been edited since its text was set or last stored.
    if (!node || !m_memo->isModified())
        return;
    // Set on any edit, even one that leaves the text as stored.
    m_modified = true;
    const QString name = FunctionName(node);
    const QString script = Comparable(ScriptText());
    TXmlElement& root = m_library.Root();
    // The memo's own text is stored, with CR LF line ends; text that is empty or equal to the
    // stub, ignoring blank lines, line ends, case and outer whitespace, removes the element
    // instead, so the event loses its bold.
    if (!script.isEmpty() && script != Comparable(StubFor(node))) {
        TXmlElement* element = root.Find(name);
        if (!element)
            element = root.Add(name);
        element->SetValue(WithCrLf(m_memo->text()));
    } else if (const TXmlElement* element = root.Find(name)) {
        root.Delete(root.IndexOf(element));
    }
    UpdateBold(node);
}

bool TFormScriptEdit::Save()
{
    StoreScript(m_selected);
    // The edit is now in the library, so a later StoreScript does not store it again.
    m_memo->setModified(false);
    try {
        m_library.SaveToFile(m_fileName);
    } catch (const std::exception& e) {
        Prompt().MessageDlg(QStringLiteral("The script library could not be saved : ") + ExceptionText(e), mtError,
                            mbOK);
        // m_modified stays true, so Exit still asks before closing.
        return false;
    }
    m_modified = false;
    return true;
}

void TFormScriptEdit::tbSaveClick()
{
    Save();
}

bool TFormScriptEdit::tbCompileClick()
{
    // Both accounts' functions are registered even when they share one plugin node, and the shown
    // script is stored first so the compile sees the unsaved edit; nothing is written to the file.
    m_script->Clear();
    m_source->AddScriptFunctions(m_script.get());
    m_target->AddScriptFunctions(m_script.get());
    StoreScript(m_selected);
    const TLibraryLines library = BuildLibraryLines(m_library.Root(), m_language);
    m_script->Lines() = library.Lines;
    if (m_script->Compile()) {
        SetStatus(QStringLiteral("No Errors Found."));
        return true;
    }
    SetStatus(m_script->ErrorMsg() + QStringLiteral(" at ") + m_script->ErrorPos());
    const TScriptErrorPlace place = LocateScriptError(library, m_script->ErrorPos());
    // An error outside any element, or in one that has no event node, is reported in the status
    // bar only.
    QTreeWidgetItem* node = place.InElement ? FindEventNode(place.Element) : nullptr;
    if (!node)
        return false;
    SelectNode(node);
    // A script freshly shown is its stored text trimmed: its leading blank lines are not in the memo.
    int line = place.Line - 1;
    if (const TXmlElement* element = m_library.Root().Find(place.Element)) {
        const QString value = WithCrLf(element->Value());
        if (m_memo->text() != value) {
            qsizetype start = 0;
            while (start < value.size() && value.at(start).isSpace())
                ++start;
            line -= int(value.left(start).count(QStringLiteral("\r\n")));
        }
    }
    // The line is kept within the memo's lines.
    line = qBound(0, line, qMax(0, m_memo->lines() - 1));
    // Columns come 1-based as text; one that is not a number counts as 1, that is column 0.
    const int column = qMax(0, StrToIntDef(place.Column, 1) - 1);
    m_memo->setCursorPosition(line, column);
    m_memo->markerAdd(line, m_errorMarker);
    m_memo->setFocus();
    SetStatus(Format(QStringLiteral("%s in \"%s\" at %d:%s"),
                     {m_script->ErrorMsg(), place.Element, place.Line, place.Column}));
    return false;
}

void TFormScriptEdit::tbCloseClick()
{
    // A pending edit is stored first so that it counts as a change.
    StoreScript(m_selected);
    if (!m_modified) {
        QDialog::done(Accepted);
        return;
    }
    switch (Prompt().MessageDlg(QStringLiteral("This script has been modified.  Save before closing?"), mtConfirmation,
                                mbYes | mbNo | mbCancel)) {
    // Yes closes only when the save succeeded; No closes without saving; Cancel or any other
    // answer keeps the editor open.
    case mrYes:
        if (Save())
            QDialog::done(Accepted);
        return;
    case mrNo: QDialog::done(Rejected); return;
    default: return;
    }
}

// tbCloseClick closes through QDialog::done, not reject, so this does not call itself again.
void TFormScriptEdit::reject()
{
    // The close box and Escape leave the way Exit does, never dropping changes unasked.
    tbCloseClick();
}

QString TFormScriptEdit::StatusText() const
{
    return m_status->text();
}

void TFormScriptEdit::SetStatus(const QString& text)
{
    m_status->setText(text);
}

int TFormScriptEdit::ErrorLine() const
{
    // Marker masks have one bit per marker number; the first line carrying the error marker is
    // returned, or -1 when none does.
    for (int line = 0; line < m_memo->lines(); ++line)
        if (m_memo->markersAtLine(line) & (1u << m_errorMarker))
            return line;
    return -1;
}
