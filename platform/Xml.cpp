#include "Xml.h"
#include "Errors.h"
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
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

QString ReaderError(const QXmlStreamReader& reader, const QString& where)
{
    return QStringLiteral("Invalid XML%1: %2 (line %3, column %4)")
        .arg(where.isEmpty() ? QString() : QStringLiteral(" in ") + where, reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

// Parses a whole document; raises EXmlError. The root is returned, or nullptr for blank input.
// Element names that begin with Marker lose it.
std::unique_ptr<TXmlElement> Parse(QXmlStreamReader& reader, const QString& where, const QString& marker = QString())
{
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
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) >= MaxDepth)
                throw EXmlError(QStringLiteral("Invalid XML%1: elements nested deeper than %2 levels")
                                    .arg(where.isEmpty() ? QString() : QStringLiteral(" in ") + where)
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
            for (const QXmlStreamAttribute& a : attributes)
                element->SetAttribute(a.qualifiedName().toString(), a.value().toString());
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
                QStringLiteral("Invalid XML%1: undeclared entity '%2'")
                    .arg(where.isEmpty() ? QString() : QStringLiteral(" in ") + where, reader.name().toString()));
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

// Some senders name list entries by their bare index ("<0000>10</0000>"), which XML cannot hold.
// Such names get a prefix that the text holds nowhere, so the reader takes them and Parse can give
// them back their own name. Marker stays empty when there is nothing to mend.
QString MarkDigitNames(QStringView text, QString& marker)
{
    marker.clear();
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('<') || i + 1 >= text.size())
            continue;
        if (text[i + 1] == QLatin1Char('!') || text[i + 1] == QLatin1Char('?')) {
            const qsizetype skipped = SkipUnparsed(text, i);
            if (skipped >= 0)
                i = skipped - 1;
            continue;
        }
        const qsizetype name = text[i + 1] == QLatin1Char('/') ? i + 2 : i + 1;
        if (name >= text.size() || !IsAsciiDigit(text[name]))
            continue;
        if (marker.isEmpty()) {
            marker = QStringLiteral("_n");
            while (text.contains(marker))
                marker += QLatin1Char('n');
            out.reserve(text.size() + 64);
        }
        out += text.mid(copied, name - copied);
        out += marker;
        copied = name;
    }
    if (marker.isEmpty())
        return text.toString();
    out += text.mid(copied);
    return out;
}

std::unique_ptr<TXmlElement> ParseText(const QString& text, const QString& where = QString())
{
    QStringView view(text);
    if (!view.isEmpty() && view[0] == QChar(0xFEFF))
        view = view.mid(1);
    if (IsBlank(view))
        return nullptr;
    QString marker;
    QXmlStreamReader reader(MarkDigitNames(view, marker));
    return Parse(reader, where, marker);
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
    QXmlStreamReader reader(bytes);
    std::unique_ptr<TXmlElement> root = Parse(reader, fileName);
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
