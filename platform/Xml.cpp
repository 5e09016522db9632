#include "Xml.h"
#include "Errors.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace {
// Deeper nesting than any document of ours; refusing it keeps hostile input from exhausting the stack.
constexpr int MaxDepth = 2048;

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends text with the markup characters as entities. Characters that XML cannot carry at all
// (most control characters, broken surrogates) become U+FFFD so the text always reads back.
void AppendEscaped(QString& out, QStringView text, bool attribute)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    auto flush = [&](qsizetype i) {
        if (i > start)
            out += text.mid(start, i - start);
        start = i + 1;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x3F && c < 0xD800) // nothing to escape in this range
            continue;
        switch (c) {
        case '&':
            flush(i);
            out += QLatin1String("&amp;");
            continue;
        case '<':
            flush(i);
            out += QLatin1String("&lt;");
            continue;
        case '>':
            flush(i);
            out += QLatin1String("&gt;");
            continue;
        case '"':
            flush(i);
            out += QLatin1String("&quot;");
            continue;
        case '\'':
            flush(i);
            out += QLatin1String("&apos;");
            continue;
        case '\r':
            flush(i);
            out += QLatin1String("&#13;");
            continue;
        case '\n':
            if (attribute) {
                flush(i);
                out += QLatin1String("&#10;");
            }
            continue;
        case '\t':
            if (attribute) {
                flush(i);
                out += QLatin1String("&#9;");
            }
            continue;
        default: break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!IsXmlChar(c) || (c >= 0xD800 && c <= 0xDFFF)) {
            flush(i);
            out += QChar(0xFFFD);
        }
    }
    if (start < n)
        out += text.mid(start);
}

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool IsNameChar(QChar c)
{
    return IsNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

// An element name as written: characters a name cannot hold become "_", an empty name is "_".
void AppendName(QString& out, const QString& name)
{
    bool plain = !name.isEmpty() && IsNameStart(name[0]);
    for (qsizetype i = 1; plain && i < name.size(); ++i)
        plain = IsNameChar(name[i]);
    if (plain) {
        out += name;
        return;
    }
    if (name.isEmpty() || !IsNameStart(name[0]))
        out += QLatin1Char('_');
    for (const QChar c : name)
        out += IsNameChar(c) ? c : QLatin1Char('_');
}

void Indent(QString& out, int level)
{
    out.append(QString(qsizetype(level) * 2, QLatin1Char(' ')));
}

bool IsBlank(QStringView s)
{
    for (const QChar c : s)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    return true;
}

// The text of an element that has children, without the indentation that follows it.
QStringView WithoutIndentation(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' '))
        --end;
    if (end > 0 && s[end - 1] == QLatin1Char('\n'))
        return s.left(end - 1);
    return s;
}

QString Where(const QString& where)
{
    return where.isEmpty() ? QString() : QStringLiteral(" in ") + where;
}

QString ReaderError(const QXmlStreamReader& reader, const QString& where)
{
    return QStringLiteral("Invalid XML%1: %2 (line %3, column %4)")
        .arg(Where(where), reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

using TAttributeList = std::vector<std::pair<QString, QString>>;

// The text as the reader takes it, and what Parse gives back to the elements.
struct TPreparedText {
    QString Text;
    // Prefix given to element names that begin with a digit (none when empty).
    QString DigitMarker;
    // The reader checks each attribute of a start tag against all before it, which takes time in
    // the square of their number. A start tag with more attributes than this is read here in
    // linear time: the reader then sees one attribute of this name, whose value is the number of
    // the list read.
    QString AttributeMarker;
    std::vector<TAttributeList> Attributes;
};

// A start tag with more attributes goes past the reader.
constexpr size_t MaxReaderAttributes = 64;

// Parses a whole document; raises EXmlError. The root is returned, or nullptr for blank input.
std::unique_ptr<TXmlElement> Parse(QXmlStreamReader& reader, const QString& where, TPreparedText& prepared)
{
    const QString& marker = prepared.DigitMarker;
    auto elementName = [&]() {
        QString name = reader.qualifiedName().toString();
        if (!marker.isEmpty() && name.startsWith(marker))
            name.remove(0, marker.size());
        return name;
    };
    reader.setNamespaceProcessing(false);
    struct Frame {
        TXmlElement* element;
        QString leafText;
        QString mixedText;
        bool hasChildren = false;
    };
    std::unique_ptr<TXmlElement> root;
    std::vector<Frame> stack;
    stack.reserve(16);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: {
            // An entity's text would come from the declaration, or from a file it names, and not
            // from the document: refused, never read in part or dropped.
            const QXmlStreamEntityDeclarations entities = reader.entityDeclarations();
            if (!entities.isEmpty() || reader.text().contains(QLatin1String("<!ENTITY")))
                throw EXmlError(
                    QStringLiteral("Invalid XML%1: the document declares %2; documents that declare "
                                   "entities are not accepted")
                        .arg(Where(where),
                             entities.isEmpty()
                                 ? QStringLiteral("an entity")
                                 : QStringLiteral("the entity '%1'").arg(entities.first().name().toString())));
            break;
        }
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) >= MaxDepth)
                throw EXmlError(QStringLiteral("Invalid XML%1: elements nested deeper than %2 levels")
                                    .arg(Where(where))
                                    .arg(MaxDepth));
            TXmlElement* element;
            if (stack.empty()) {
                root = std::make_unique<TXmlElement>(elementName());
                element = root.get();
            } else {
                stack.back().hasChildren = true;
                element = stack.back().element->Add(elementName());
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.size() == 1 && !prepared.AttributeMarker.isEmpty()
                && attributes.first().qualifiedName() == prepared.AttributeMarker) {
                const size_t index = attributes.first().value().toULongLong();
                if (index < prepared.Attributes.size())
                    element->SetAttributes(std::move(prepared.Attributes[index]));
            } else if (!attributes.isEmpty()) {
                TAttributeList list;
                list.reserve(size_t(attributes.size()));
                for (const QXmlStreamAttribute& a : attributes)
                    list.emplace_back(a.qualifiedName().toString(), a.value().toString());
                element->SetAttributes(std::move(list));
            }
            stack.push_back(Frame{element, {}, {}, false});
            break;
        }
        case QXmlStreamReader::Characters:
            if (!stack.empty()) {
                Frame& f = stack.back();
                const QStringView text = reader.text();
                f.leafText += text;
                if (reader.isCDATA() || !IsBlank(text))
                    f.mixedText += WithoutIndentation(text);
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not expand: its text would be lost.
            throw EXmlError(
                QStringLiteral("Invalid XML%1: undeclared entity '%2'").arg(Where(where), reader.name().toString()));
        case QXmlStreamReader::EndElement: {
            Frame& f = stack.back();
            f.element->SetValue(f.hasChildren ? f.mixedText : f.leafText);
            stack.pop_back();
            break;
        }
        default: break;
        }
    }
    if (reader.hasError())
        throw EXmlError(ReaderError(reader, where));
    return root;
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Where the markup construct that starts at From ends (one past it), for the constructs whose
// text may hold "<" followed by a digit; -1 when From starts none of them.
qsizetype SkipUnparsed(QStringView text, qsizetype from)
{
    auto through = [&](QLatin1String open, QLatin1String close) -> qsizetype {
        if (!text.mid(from).startsWith(open))
            return -1;
        const qsizetype end = text.indexOf(close, from + open.size());
        return end < 0 ? text.size() : end + close.size();
    };
    for (const auto& [open, close] : {std::pair{QLatin1String("<!--"), QLatin1String("-->")},
                                      std::pair{QLatin1String("<![CDATA["), QLatin1String("]]>")},
                                      std::pair{QLatin1String("<?"), QLatin1String("?>")}}) {
        const qsizetype end = through(open, close);
        if (end >= 0)
            return end;
    }
    if (!text.mid(from).startsWith(QLatin1String("<!")))
        return -1;
    // A declaration, with its internal subset and quoted texts.
    int depth = 0;
    QChar quote;
    for (qsizetype i = from + 2; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char('>') && depth <= 0) {
            return i + 1;
        }
    }
    return text.size();
}

// A short name that begins with Prefix and that the text holds nowhere (the reader refuses long
// names, so it cannot be longer than any in the text).
QString UnusedName(QStringView text, QLatin1String prefix)
{
    constexpr int Width = 6;
    QSet<QStringView> used;
    for (qsizetype i = text.indexOf(prefix); i >= 0; i = text.indexOf(prefix, i + 1))
        used.insert(text.mid(i + prefix.size(), Width));
    QString name = prefix + QString(Width, QLatin1Char('a'));
    for (quint64 n = 1; used.contains(QStringView(name).mid(prefix.size())); ++n) {
        quint64 rest = n;
        for (int i = 0; i < Width; ++i, rest /= 26)
            name[prefix.size() + Width - 1 - i] = QLatin1Char(char('a' + rest % 26));
    }
    return name;
}

// The attributes of one start tag, read as the reader reads them: line ends and white space in a
// value become blanks, references become their characters, and what the reader refuses is refused.
class TTagAttributes {
public:
    // From is just after the element's name.
    TTagAttributes(QStringView text, qsizetype from) : m_text(text), m_at(from) { Read(); }
    // Where the tag's "/>" or ">" begins; -1 when the tag is not well formed.
    qsizetype End() const { return m_error.isEmpty() ? m_at : -1; }
    const QString& Error() const { return m_error; }
    qsizetype ErrorAt() const { return m_at; }
    TAttributeList& List() { return m_list; }

private:
    void Read()
    {
        QSet<QStringView> names;
        while (m_error.isEmpty()) {
            const qsizetype blank = m_at;
            SkipBlanks();
            if (m_at >= m_text.size())
                return Fail(QStringLiteral("Premature end of document."));
            const QChar c = m_text[m_at];
            if (c == QLatin1Char('>') || c == QLatin1Char('/'))
                return;
            if (m_at == blank)
                return Fail(QStringLiteral("Expected white space before an attribute."));
            const qsizetype nameStart = m_at;
            while (m_at < m_text.size() && !IsXmlSpace(m_text[m_at])
                   && !QStringView(u"=>/<\"'&").contains(m_text[m_at]))
                ++m_at;
            const QStringView name = m_text.mid(nameStart, m_at - nameStart);
            if (!ValidName(name))
                return Fail(QStringLiteral("Invalid attribute name."), nameStart);
            SkipBlanks();
            if (m_at >= m_text.size() || m_text[m_at] != QLatin1Char('='))
                return Fail(QStringLiteral("Expected '=' after an attribute name."));
            ++m_at;
            SkipBlanks();
            if (m_at >= m_text.size() || (m_text[m_at] != QLatin1Char('"') && m_text[m_at] != QLatin1Char('\'')))
                return Fail(QStringLiteral("Expected a quoted attribute value."));
            const QChar quote = m_text[m_at++];
            QString value;
            if (!ReadValue(quote, value))
                return;
            if (names.contains(name))
                return Fail(QStringLiteral("Attribute redefined."), nameStart);
            names.insert(name);
            m_list.emplace_back(name.toString(), std::move(value));
        }
    }

    bool ReadValue(QChar quote, QString& value)
    {
        qsizetype run = m_at;
        auto flush = [&]() { value += m_text.mid(run, m_at - run); };
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c == quote) {
                flush();
                ++m_at;
                return true;
            }
            if (c == '<') {
                Fail(QStringLiteral("'<' is not allowed in an attribute value."));
                return false;
            }
            if (c == '&' || c == '\r' || c == '\n' || c == '\t' || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)
                || c >= 0xFFFE) {
                flush();
                if (c == '&') {
                    if (!ReadReference(value))
                        return false;
                } else if (IsXmlSpace(QChar(c))) {
                    // A CR LF pair is one line end, and so one blank.
                    if (c == '\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == QLatin1Char('\n'))
                        ++m_at;
                    value += QLatin1Char(' ');
                    ++m_at;
                } else if (c >= 0xD800 && c <= 0xDBFF && m_at + 1 < m_text.size()
                           && m_text[m_at + 1].isLowSurrogate()) {
                    value += m_text.mid(m_at, 2);
                    m_at += 2;
                } else {
                    Fail(QStringLiteral("Invalid XML character."));
                    return false;
                }
                run = m_at;
                continue;
            }
            ++m_at;
        }
        Fail(QStringLiteral("Premature end of document."));
        return false;
    }

    bool ReadReference(QString& value)
    {
        const qsizetype start = m_at;
        const qsizetype end = m_text.indexOf(QLatin1Char(';'), m_at);
        const qsizetype limit = std::min(m_text.size(), m_at + 32);
        if (end < 0 || end >= limit) {
            Fail(QStringLiteral("Invalid reference in an attribute value."));
            return false;
        }
        const QStringView ref = m_text.mid(start + 1, end - start - 1);
        m_at = end + 1;
        if (ref.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = ref.startsWith(QLatin1String("#x")) ? ref.mid(2).toUInt(&ok, 16)
                                                                  : ref.mid(1).toUInt(&ok, 10);
            if (!ok || !IsXmlChar(char32_t(code))
                || ref.mid(ref.startsWith(QLatin1String("#x")) ? 2 : 1).startsWith(QLatin1Char('+'))) {
                Fail(QStringLiteral("Invalid character reference."), start);
                return false;
            }
            value += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            return true;
        }
        static const std::pair<QLatin1String, QChar> predefined[] = {
            {QLatin1String("lt"), QLatin1Char('<')},   {QLatin1String("gt"), QLatin1Char('>')},
            {QLatin1String("amp"), QLatin1Char('&')},  {QLatin1String("apos"), QLatin1Char('\'')},
            {QLatin1String("quot"), QLatin1Char('"')},
        };
        for (const auto& [name, c] : predefined)
            if (ref == name) {
                value += c;
                return true;
            }
        Fail(QStringLiteral("Entity '%1' not declared.").arg(ref.toString()), start);
        return false;
    }

    static bool ValidName(QStringView name)
    {
        if (name.isEmpty() || !IsNameStart(name[0]))
            return false;
        for (const QChar c : name)
            if (!IsNameChar(c) && c.unicode() < 0x80)
                return false;
        return true;
    }

    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsXmlSpace(m_text[m_at]))
            ++m_at;
    }

    void Fail(const QString& why, qsizetype at = -1)
    {
        m_error = why;
        if (at >= 0)
            m_at = at;
    }

    QStringView m_text;
    qsizetype m_at;
    QString m_error;
    TAttributeList m_list;
};

QString PositionError(QStringView text, qsizetype at, const QString& why, const QString& where)
{
    const QStringView before = text.left(at);
    const qsizetype line = before.count(QLatin1Char('\n')) + 1;
    const qsizetype column = at - (before.lastIndexOf(QLatin1Char('\n')) + 1) + 1;
    return QStringLiteral("Invalid XML%1: %2 (line %3, column %4)").arg(Where(where), why).arg(line).arg(column);
}

// Makes the text ready for the reader in one pass. Some senders name list entries by their bare
// index ("<0000>10</0000>"), which XML cannot hold: such names get a prefix that the text holds
// nowhere, so the reader takes them and Parse can give them back their own name. The attributes
// of a crowded start tag are read here (see TPreparedText).
TPreparedText PrepareText(QStringView text, const QString& where)
{
    TPreparedText prepared;
    QString& out = prepared.Text;
    // Fewer "=" than that and no tag can be crowded.
    const bool crowdable = size_t(text.count(QLatin1Char('='))) > MaxReaderAttributes;
    qsizetype copied = 0;
    auto copyTo = [&](qsizetype at) {
        if (copied == 0)
            out.reserve(text.size() + 64);
        out += text.mid(copied, at - copied);
        copied = at;
    };
    auto markDigitName = [&](qsizetype name) {
        if (name >= text.size() || !IsAsciiDigit(text[name]))
            return;
        if (prepared.DigitMarker.isEmpty())
            prepared.DigitMarker = UnusedName(text, QLatin1String("_n"));
        copyTo(name);
        out += prepared.DigitMarker;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('<') || i + 1 >= text.size())
            continue;
        const QChar next = text[i + 1];
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            const qsizetype skipped = SkipUnparsed(text, i);
            if (skipped >= 0)
                i = skipped - 1;
            continue;
        }
        if (next == QLatin1Char('/')) {
            markDigitName(i + 2);
            continue;
        }
        markDigitName(i + 1);
        if (!crowdable)
            continue;
        qsizetype nameEnd = i + 1;
        while (nameEnd < text.size() && !IsXmlSpace(text[nameEnd]) && text[nameEnd] != QLatin1Char('>')
               && text[nameEnd] != QLatin1Char('/') && text[nameEnd] != QLatin1Char('<'))
            ++nameEnd;
        TTagAttributes tag(text, nameEnd);
        if (tag.List().size() <= MaxReaderAttributes)
            continue; // the reader reads it, and tells what is wrong with it
        if (tag.End() < 0)
            throw EXmlError(PositionError(text, tag.ErrorAt(), tag.Error(), where));
        if (prepared.AttributeMarker.isEmpty())
            prepared.AttributeMarker = UnusedName(text, QLatin1String("_a"));
        copyTo(nameEnd);
        out += QLatin1Char(' ') + prepared.AttributeMarker + QStringLiteral("=\"")
            + QString::number(prepared.Attributes.size()) + QLatin1Char('"');
        // The lines that follow keep their numbers in the reader's messages.
        out += QString(text.mid(nameEnd, tag.End() - nameEnd).count(QLatin1Char('\n')), QLatin1Char('\n'));
        copied = tag.End();
        prepared.Attributes.push_back(std::move(tag.List()));
        i = tag.End() - 1;
    }
    if (copied == 0)
        out = text.toString();
    else
        out += text.mid(copied);
    return prepared;
}

std::unique_ptr<TXmlElement> ParseText(QStringView text, const QString& where = QString())
{
    if (!text.isEmpty() && text[0] == QChar(0xFEFF))
        text = text.mid(1);
    if (IsBlank(text))
        return nullptr;
    TPreparedText prepared = PrepareText(text, where);
    QXmlStreamReader reader(prepared.Text);
    return Parse(reader, where, prepared);
}

// The text of an XML file, decoded as the stream reader would decode it: by its byte order mark or
// the pattern of its first "<", else by the encoding its declaration names, else as UTF-8.
QString DecodeXmlFile(const QByteArray& bytes, const QString& fileName)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    QStringDecoder decoder;
    if (encoding && *encoding != QStringConverter::Utf8) {
        decoder = QStringDecoder(*encoding);
    } else if (!bytes.startsWith("\xEF\xBB\xBF") && bytes.startsWith("<?xml")) {
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const qsizetype end = bytes.indexOf("?>");
        const QRegularExpressionMatch m = declared.match(
            QString::fromLatin1(bytes.left(end < 0 ? qsizetype(256) : end)));
        if (m.hasMatch()) {
            decoder = QStringDecoder(m.captured(1).toLatin1().constData());
            if (!decoder.isValid())
                throw EXmlError(QStringLiteral("Invalid XML in %1: Encoding %2 is unsupported (line 1)")
                                    .arg(fileName, m.captured(1)));
        }
    }
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EXmlError(QStringLiteral("Invalid XML in %1: Encountered incorrectly encoded content.").arg(fileName));
    return text;
}
}

QString XmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    AppendEscaped(out, text, false);
    return out;
}

// ---------------------------------------------------------------------------------------------
// TXmlElement

namespace {
std::atomic<quint64> g_nextSerial{1};
}

TXmlElement::TXmlElement(const QString& name, TXmlElement* parent)
    : m_name(name), m_parent(parent), m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

TXmlElement::~TXmlElement() = default;

TXmlElement::TMore& TXmlElement::More()
{
    if (!m_more)
        m_more = std::make_unique<TMore>();
    return *m_more;
}

TXmlElement* TXmlElement::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_more->Children[size_t(index)].get();
}

TXmlElement* TXmlElement::Find(const QString& name) const
{
    if (!m_more)
        return nullptr;
    for (const auto& child : m_more->Children)
        if (child->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
    return nullptr;
}

TXmlElement* TXmlElement::ItemNamed(const QString& name)
{
    if (TXmlElement* found = Find(name))
        return found;
    return Add(name);
}

int TXmlElement::IndexOf(const TXmlElement* child) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_more->Children[size_t(i)].get() == child)
            return int(i);
    return -1;
}

TXmlElement* TXmlElement::Add(const QString& name, const QString& value)
{
    auto& children = More().Children;
    children.push_back(std::make_unique<TXmlElement>(name, this));
    TXmlElement* child = children.back().get();
    child->m_value = value;
    return child;
}

TXmlElement* TXmlElement::AddXml(const QString& xmlText)
{
    std::unique_ptr<TXmlElement> parsed = ParseText(xmlText);
    if (!parsed)
        return nullptr;
    return Adopt(std::move(parsed));
}

TXmlElement* TXmlElement::Adopt(std::unique_ptr<TXmlElement> child)
{
    if (!child)
        return nullptr;
    child->m_parent = this;
    auto& children = More().Children;
    children.push_back(std::move(child));
    return children.back().get();
}

TXmlElement* TXmlElement::AddCopy(const TXmlElement& source)
{
    TXmlElement* copy = Add(source.m_name, source.m_value);
    copy->CopyContentsOf(source);
    return copy;
}

void TXmlElement::CopyContentsOf(const TXmlElement& source)
{
    if (!source.m_more)
        return;
    More().Attributes = source.m_more->Attributes;
    Reserve(source.Count());
    for (const auto& child : source.m_more->Children)
        AddCopy(*child);
}

void TXmlElement::Reserve(int count)
{
    if (count > Count())
        More().Children.reserve(size_t(count));
}

void TXmlElement::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_more->Children.erase(m_more->Children.begin() + index);
}

void TXmlElement::Clear()
{
    m_more.reset();
    m_value.clear();
}

QString TXmlElement::AttributeName(int index) const
{
    return index >= 0 && index < AttributeCount() ? m_more->Attributes[size_t(index)].first : QString();
}

QString TXmlElement::AttributeValue(int index) const
{
    return index >= 0 && index < AttributeCount() ? m_more->Attributes[size_t(index)].second : QString();
}

QString TXmlElement::Attribute(const QString& name, const QString& def) const
{
    if (!m_more)
        return def;
    for (const auto& a : m_more->Attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return def;
}

void TXmlElement::SetAttributes(std::vector<std::pair<QString, QString>> list)
{
    // A few are set one by one; for more, a search through those set would take time in the square
    // of their number.
    if (AttributeCount() + list.size() <= 16) {
        for (auto& [name, value] : list)
            SetAttribute(name, value);
        return;
    }
    auto& attributes = More().Attributes;
    QHash<QString, size_t> at;
    at.reserve(qsizetype(attributes.size() + list.size()));
    for (size_t i = 0; i < attributes.size(); ++i)
        at.insert(attributes[i].first.toCaseFolded(), i);
    attributes.reserve(attributes.size() + list.size());
    for (auto& [name, value] : list) {
        QString key = name.toCaseFolded();
        if (const auto found = at.constFind(key); found != at.cend()) {
            attributes[found.value()].second = std::move(value);
            continue;
        }
        at.insert(std::move(key), attributes.size());
        attributes.emplace_back(std::move(name), std::move(value));
    }
}

void TXmlElement::SetAttribute(const QString& name, const QString& value)
{
    auto& attributes = More().Attributes;
    for (auto& a : attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0) {
            a.second = value;
            return;
        }
    attributes.emplace_back(name, value);
}

QString TXmlElement::SaveToString(int level) const
{
    QString out;
    Write(out, level < 0 ? 0 : level);
    return out;
}

void TXmlElement::Write(QString& out, int level) const
{
    Indent(out, level);
    out += QLatin1Char('<');
    AppendName(out, m_name);
    for (int i = 0; i < AttributeCount(); ++i) {
        const auto& a = m_more->Attributes[size_t(i)];
        out += QLatin1Char(' ');
        AppendName(out, a.first);
        out += QLatin1String("=\"");
        AppendEscaped(out, a.second, true);
        out += QLatin1Char('"');
    }
    if (!HasChildren() && m_value.isEmpty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    AppendEscaped(out, m_value, false);
    if (HasChildren()) {
        for (const auto& child : m_more->Children) {
            out += QLatin1Char('\n');
            child->Write(out, level + 1);
        }
        out += QLatin1Char('\n');
        Indent(out, level);
    }
    out += QLatin1String("</");
    AppendName(out, m_name);
    out += QLatin1Char('>');
}

// ---------------------------------------------------------------------------------------------
// TXmlDocument

TXmlDocument::TXmlDocument() : m_root(std::make_unique<TXmlElement>())
{
}

TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear()
{
    m_packed = QByteArray();
    m_parts.clear();
    m_root = std::make_unique<TXmlElement>();
}

namespace {

// The packed form: per element its name, value, attributes and children, depth first. Numbers as
// 7-bit groups; a text as its length (times two, plus one when it is not Latin-1) and then its
// Latin-1 bytes or its UTF-16 units. Names repeat from row to row, so each is stored once for the
// program and referred to by number; past the table's cap a name is written out (number 0).
constexpr int kNameTableCap = 1 << 16;
// A child of the root packed alike in another document is written as this number plus its place
// among the document's shared parts, above every name number.
constexpr quint64 kPartNumber = quint64(1) << 32;

class TNameTable {
public:
    static TNameTable& Instance()
    {
        static TNameTable table;
        return table;
    }
    // 1-based number of the name, 0 when the table is full and does not hold it.
    quint32 Number(const QString& name)
    {
        // Numbers never change once given, so each thread keeps those it met without the lock.
        // Rows of one reload share their names' texts: a slot that holds the same text (and so
        // keeps it from being freed and its address reused) answers without hashing it.
        struct TSlot {
            QString text;
            quint32 number = 0;
        };
        thread_local std::array<TSlot, 256> recent;
        thread_local QHash<QString, quint32> known;
        TSlot& slot = recent[(reinterpret_cast<quintptr>(name.constData()) >> 4) & 0xFF];
        if (slot.number && slot.text.constData() == name.constData() && slot.text.size() == name.size())
            return slot.number;
        quint32 number = known.value(name);
        if (!number) {
            number = Lookup(name);
            if (!number)
                return 0;
            known.insert(name, number);
        }
        slot = {name, number};
        return number;
    }
    QString Name(quint32 number)
    {
        std::lock_guard lock(m_mutex);
        if (number == 0 || number > m_names.size())
            throw EXmlError(QStringLiteral("Packed XML refers to an unknown name"));
        return m_names[number - 1];
    }

private:
    quint32 Lookup(const QString& name)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_numbers.constFind(name); it != m_numbers.cend())
            return it.value();
        if (m_names.size() >= kNameTableCap)
            return 0;
        m_names.push_back(name);
        return m_numbers.insert(name, quint32(m_names.size())).value();
    }

    std::mutex m_mutex;
    std::deque<QString> m_names;
    QHash<QString, quint32> m_numbers;
};

// Packing writes into a standard string: appending a byte to it is a few instructions.
void PutNumber(std::string& out, quint64 n)
{
    while (n >= 0x80) {
        out += char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += char(n);
}

void PutText(std::string& out, const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    bool latin1 = true;
    for (qsizetype i = 0; latin1 && i < n; ++i)
        latin1 = units[i] < 0x100;
    PutNumber(out, quint64(n) * 2 + (latin1 ? 0 : 1));
    if (latin1) {
        const qsizetype at = qsizetype(out.size());
        out.resize(size_t(at + n));
        char* p = out.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(units[i]);
    } else {
        out.append(reinterpret_cast<const char*>(units), size_t(n) * sizeof(char16_t));
    }
}

} // namespace

class TPackReader {
public:
    explicit TPackReader(const QByteArray& bytes) : m_p(bytes.constData()), m_end(m_p + bytes.size()) {}
    quint64 Number()
    {
        quint64 n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end)
                break;
            const auto byte = quint8(*m_p++);
            n |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return n;
        }
        throw EXmlError(QStringLiteral("Packed XML is damaged"));
    }
    QString Text()
    {
        const quint64 code = Number();
        const quint64 n = code / 2;
        const bool wide = code & 1;
        const quint64 bytes = wide ? n * 2 : n;
        if (bytes > quint64(m_end - m_p))
            throw EXmlError(QStringLiteral("Packed XML is damaged"));
        QString text = wide ? QString(reinterpret_cast<const QChar*>(m_p), qsizetype(n))
                            : QString::fromLatin1(m_p, qsizetype(n));
        m_p += bytes;
        return text;
    }

private:
    const char* m_p;
    const char* m_end;
};

// Children packed lately, by the hash of their bytes. A later child packed alike shares the bytes
// of the one held here; a different one takes its slot.
struct TRecentPart {
    size_t hash = 0;
    QByteArray bytes;
};
// Smaller children cost more to refer to than to hold.
constexpr qsizetype kSharedPartMin = 64;

void TXmlElement::Pack(std::string& out, QList<QByteArray>* parts) const
{
    const quint32 number = m_name.isEmpty() ? 0 : TNameTable::Instance().Number(m_name);
    PutNumber(out, number);
    if (number == 0)
        PutText(out, m_name);
    PutText(out, m_value);
    PutNumber(out, quint64(AttributeCount()));
    if (m_more) {
        for (const auto& [name, value] : m_more->Attributes) {
            PutText(out, name);
            PutText(out, value);
        }
    }
    PutNumber(out, quint64(Count()));
    if (!m_more)
        return;
    if (!parts) {
        for (const auto& child : m_more->Children)
            child->Pack(out);
        return;
    }
    thread_local std::array<TRecentPart, 256> recent;
    thread_local std::string child;
    for (const auto& c : m_more->Children) {
        child.clear();
        c->Pack(child);
        const QByteArrayView bytes(child.data(), qsizetype(child.size()));
        if (bytes.size() < kSharedPartMin) {
            out += child;
            continue;
        }
        const size_t hash = qHash(bytes);
        TRecentPart& slot = recent[hash & 0xFF];
        if (slot.hash == hash && QByteArrayView(slot.bytes) == bytes) {
            PutNumber(out, kPartNumber + quint64(parts->size()));
            parts->append(slot.bytes);
            continue;
        }
        slot = {hash, bytes.toByteArray()};
        out += child;
    }
}

std::unique_ptr<TXmlElement> TXmlElement::Unpack(TPackReader& in, TXmlElement* parent, const QList<QByteArray>* parts)
{
    const quint64 code = in.Number();
    if (code >= kPartNumber) {
        if (!parts || code - kPartNumber >= quint64(parts->size()))
            throw EXmlError(QStringLiteral("Packed XML is damaged"));
        TPackReader part(parts->at(qsizetype(code - kPartNumber)));
        return Unpack(part, parent);
    }
    const auto number = quint32(code);
    auto element = std::make_unique<TXmlElement>(number ? TNameTable::Instance().Name(number) : in.Text(), parent);
    element->m_value = in.Text();
    if (const quint64 attributes = in.Number()) {
        auto& list = element->More().Attributes;
        list.reserve(size_t(attributes));
        for (quint64 i = 0; i < attributes; ++i) {
            QString name = in.Text();
            list.emplace_back(std::move(name), in.Text());
        }
    }
    if (const quint64 children = in.Number()) {
        auto& list = element->More().Children;
        list.reserve(size_t(children));
        for (quint64 i = 0; i < children; ++i)
            list.push_back(Unpack(in, element.get(), parts));
    }
    return element;
}

void TXmlDocument::Pack()
{
    if (!m_root)
        return;
    std::string bytes;
    bytes.reserve(1024);
    QList<QByteArray> parts;
    m_root->Pack(bytes, &parts);
    m_packed = QByteArray(bytes.data(), qsizetype(bytes.size()));
    m_parts = std::move(parts);
    m_root.reset();
}

void TXmlDocument::CopyFrom(const TXmlDocument& other)
{
    if (&other == this)
        return;
    m_prolog = other.m_prolog;
    m_packed = other.m_packed;
    m_parts = other.m_parts;
    if (!other.m_root) {
        m_root.reset();
        return;
    }
    m_root = std::make_unique<TXmlElement>(other.m_root->m_name);
    m_root->m_value = other.m_root->m_value;
    m_root->CopyContentsOf(*other.m_root);
}

TXmlElement& TXmlDocument::Unpack() const
{
    TPackReader in(m_packed);
    m_root = TXmlElement::Unpack(in, nullptr, &m_parts);
    m_packed = QByteArray();
    m_parts.clear();
    return *m_root;
}

void TXmlDocument::LoadFromString(const QString& text)
{
    Clear();
    std::unique_ptr<TXmlElement> root = ParseText(text);
    if (root)
        m_root = std::move(root);
}

QString TXmlDocument::SaveToString() const
{
    const TXmlElement& r = Root();
    QString out;
    if (m_prolog)
        out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // An empty document has no element to write.
    if (r.m_name.isEmpty() && r.m_value.isEmpty() && !r.HasChildren() && !r.HasAttributes())
        return out;
    r.Write(out, 0);
    out += QLatin1Char('\n');
    return out;
}

void TXmlDocument::LoadFromFile(const QString& fileName)
{
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EXmlError(QStringLiteral("Cannot read XML file %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EXmlError(QStringLiteral("Cannot read XML file %1: %2").arg(fileName, file.errorString()));
    bool blank = true;
    for (qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0; blank && i < bytes.size(); ++i)
        blank = bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r';
    if (blank)
        return;
    std::unique_ptr<TXmlElement> root = ParseText(DecodeXmlFile(bytes, fileName), fileName);
    if (root)
        m_root = std::move(root);
}

void TXmlDocument::SaveToFile(const QString& fileName) const
{
    // Written aside and renamed over the old file, so a failed write leaves the old file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EXmlError(QStringLiteral("Cannot write XML file %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = SaveToString().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EXmlError(QStringLiteral("Cannot write XML file %1: %2").arg(fileName, file.errorString()));
}
