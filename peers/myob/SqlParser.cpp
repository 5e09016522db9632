/*
 * Parses the small SQL dialect the driver accepts: one SELECT over a single table with
 * expressions, subqueries and a fixed list of functions, or one INSERT ... VALUES with literal
 * rows. A SELECT is written back out as SQL in which every literal becomes a ? placeholder.
 * Tokenize produces tokens that view the statement's text; TParser descends recursively over them,
 * bounds nesting by kMaxSqlDepth and records which token each literal came from; EmitSelectInto
 * and EmitExpr print the tree while collecting values and their token sources in placeholder
 * order. SqlShapeCache keys each statement by its shape, its tokens with literals reduced to kind
 * markers, and for a shape seen before reads the new values straight from the tokens instead of
 * parsing again. ClassifyStatement sorts a text into the product-id call, SELECT, INSERT or other
 * without tokenizing.
 */
#include "SqlParser.h"
#include "SqliteDb.h"
#include <QHash>
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace MyobDriver {

namespace {

// pos is the token's index in the statement and is shown 1-based in error messages. view points
// into the statement's string, so a token is only usable while that string lives.
struct TToken {
    enum Type { Ident, String, Number, Symbol, End } type = End;
    QString text; // identifier as written, string value unescaped, symbol; empty for a number
    QStringView view; // the token's text in the statement (a string's with its quotes)
    int pos = 0;
};

// Digits, a point and digits, read without the locale machinery of QString::toDouble (a sale's
// statements are mostly amounts); false for any other form, which toDouble then reads.
bool PlainDecimal(QStringView text, double& value)
{
    // Accepts 3 to 40 characters that start and end with a digit and hold exactly one point.
    // Example: "12.50" gives 12.5, while "12" (no point), ".5" (starts with the point) and "1e5"
    // return false and are left to the slower readers.
    char ascii[40];
    const qsizetype n = text.size();
    if (n < 3 || n > qsizetype(sizeof ascii) || !text.front().isDigit() || !text.back().isDigit())
        return false;
    bool point = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            return false;
        ascii[i] = char(c);
    }
    if (!point)
        return false;
    const auto [end, error] = std::from_chars(ascii, ascii + n, value);
    return error == std::errc() && end == ascii + n;
}

// ASCII character classes, looked up once per character of a statement.
enum : unsigned char { kIdentStart = 1, kIdentPart = 2, kSpace = 4 };
// Identifiers start with an ASCII letter or '_' and go on with letters, digits, '_', '$' or '#';
// spaces are the blank plus tab through carriage return. Characters from 0x80 up are classed by
// QChar in the helpers below.
constexpr std::array<unsigned char, 128> kAsciiClass = [] {
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_')
            table[size_t(c)] |= kIdentStart;
        if (letter || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#')
            table[size_t(c)] |= kIdentPart;
        if (c == ' ' || (c >= 0x09 && c <= 0x0d))
            table[size_t(c)] |= kSpace;
    }
    return table;
}();

// The one-character symbols, and each ASCII character's place among them (-1: none).
constexpr char16_t kSingles[] = u"(),=<>*+-/;.";
// Maps an ASCII code to its index in kSingles, which is also the index of its shared one-character
// text in Tokenize.
constexpr std::array<signed char, 128> kSingleAt = [] {
    std::array<signed char, 128> table{};
    table.fill(-1);
    for (size_t k = 0; kSingles[k] != u'\0'; ++k)
        table[size_t(kSingles[k])] = static_cast<signed char>(k);
    return table;
}();

inline bool IsIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (kAsciiClass[u] & kIdentStart) != 0 : c.isLetter();
}
inline bool IsIdentPart(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (kAsciiClass[u] & kIdentPart) != 0 : c.isLetterOrNumber();
}
inline bool IsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (kAsciiClass[u] & kSpace) != 0 : c.isSpace();
}

// Texts: whether identifiers and symbols get their text beside their view (the parser needs it).
std::vector<TToken> Tokenize(const QString& s, bool texts = true)
{
    // Tokens are found by skipping spaces and branching on the first character: identifier,
    // number, quoted string, or symbol. With texts false, identifiers and symbols carry only their
    // view; string tokens always get their unescaped text.
    std::vector<TToken> out;
    const int n = int(s.size());
    // A guess of one token per four characters, to limit reallocation.
    out.reserve(size_t(n / 4 + 1));
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        // "--" is refused anywhere outside a string literal; a single '-' is an ordinary symbol.
        if (c == '-' && i + 1 < n && s[i + 1] == '-')
            throw ESqlSyntax("comments are not accepted");
        TToken& t = out.emplace_back();
        t.pos = i;
        if (IsIdentStart(c)) {
            int j = i + 1;
            while (j < n && IsIdentPart(s[j]))
                ++j;
            t.type = TToken::Ident;
            t.view = QStringView(s).mid(i, j - i);
            if (texts)
                t.text = t.view.toString();
            i = j;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            // A letter or identifier character right after the digits is an error rather than two
            // tokens: "12abc" throws at position 1.
            if (j < n && IsIdentPart(s[j]))
                throw ESqlSyntax("malformed number at position " + QString::number(i + 1));
            // Read from the statement's text where it is used: most numbers are amounts.
            t.type = TToken::Number;
            t.view = QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == '\'') {
            // A doubled quote stands for one quote. For 'it''s' the first pair copies "it'" into v
            // and skips the second quote; the closing step then appends "s", giving it's. Without
            // doubled quotes v is built by a single copy at the end.
            QString v;
            int j = i + 1;
            int from = j; // the start of the text not yet in v
            bool closed = false;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        v += QStringView(s).mid(from, j + 1 - from);
                        j += 2;
                        from = j;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed)
                throw ESqlSyntax("unterminated string literal");
            if (j > from) {
                if (v.isEmpty())
                    v = s.mid(from, j - from);
                else
                    v += QStringView(s).mid(from, j - from);
            }
            t.type = TToken::String;
            t.text = std::move(v);
            // The view spans the quotes as well, so it covers the token's whole place in the
            // statement.
            t.view = QStringView(s).mid(i, j + 1 - i);
            i = j + 1;
        } else {
            // Shared texts: a statement of many rows is mostly commas and brackets.
            static const QString two[] = {"<>", "<=", ">=", "!=", "=="};
            static const std::vector<QString> single = [] {
                std::vector<QString> list;
                for (const char16_t ch : std::u16string_view(kSingles))
                    list.emplace_back(QChar(ch));
                return list;
            }();
            const char16_t first = c.unicode();
            const char16_t second = i + 1 < n ? s[i + 1].unicode() : u'\0';
            int pair = -1;
            // Two-character operators are tried before single characters, so "<=" is one token,
            // not "<" then "=". The index picks the shared text in two.
            if (first == u'<' && second == u'>')
                pair = 0;
            else if (second == u'=' && (first == u'<' || first == u'>' || first == u'!' || first == u'='))
                pair = first == u'<' ? 1 : first == u'>' ? 2 : first == u'!' ? 3 : 4;
            if (pair >= 0) {
                if (texts)
                    t.text = two[pair];
                t.view = QStringView(s).mid(i, 2);
                i += 2;
            } else if (const int at = first < 0x80 ? kSingleAt[first] : -1; at >= 0) {
                if (texts)
                    t.text = single[size_t(at)];
                t.view = QStringView(s).mid(i, 1);
                ++i;
            } else {
                throw ESqlSyntax(QString("unexpected character '%1' at position %2").arg(c).arg(i + 1));
            }
            t.type = TToken::Symbol;
        }
    }
    // The End token sits at the statement's length, so Peek always has a token to return and
    // errors at the end report position n + 1.
    TToken end;
    end.type = TToken::End;
    end.pos = n;
    out.push_back(end);
    return out;
}

// The length of DISTINCT, the longest word in kKeywords.
constexpr qsizetype kLongestKeyword = 8;

constexpr std::string_view kKeywords[] = {"SELECT", "FROM", "WHERE",    "ORDER",  "BY",   "AND",     "OR",
                                          "NOT",    "LIKE", "IS",       "NULL",   "IN",   "BETWEEN", "AS",
                                          "ASC",    "DESC", "DISTINCT", "INSERT", "INTO", "VALUES",  "GROUP",
                                          "HAVING", "JOIN", "UNION",    "ON",     "LIMIT"};

// ASCII words are upper-cased into a fixed buffer and compared with kKeywords, so words longer
// than the longest keyword are rejected at once. A word with any character from 0x80 up is instead
// upper-cased by Qt as a whole and compared.
bool IsKeywordText(QStringView word)
{
    if (word.size() > kLongestKeyword)
        return false;
    char upper[kLongestKeyword];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        // Some other letters upper-case to ASCII ones, as Qt does it.
        if (c >= 0x80) {
            const QString folded = word.toString().toUpper();
            return std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](std::string_view k) {
                return folded == QLatin1StringView(k.data(), qsizetype(k.size()));
            });
        }
        upper[i] = c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : char(c);
    }
    const std::string_view text(upper, size_t(word.size()));
    return std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords);
}

// emitted is the function name written into the output; minArgs and maxArgs bound the argument
// count; starAllowed permits a lone "*" as the argument.
struct TFunctionSpec {
    QString emitted;
    int minArgs;
    int maxArgs;
    bool starAllowed;
};

// Keys are upper-case names as written in statements, looked up after toUpper; several keys share
// one output name, so UCASE and UPPER both emit upper and LEN and LENGTH both emit length. Only
// COUNT accepts "*".
const QHash<QString, TFunctionSpec>& Functions()
{
    static const QHash<QString, TFunctionSpec> f = {
        {"LEFT", {"tw_left", 2, 2, false}},  {"RIGHT", {"tw_right", 2, 2, false}}, {"UPPER", {"upper", 1, 1, false}},
        {"LOWER", {"lower", 1, 1, false}},   {"UCASE", {"upper", 1, 1, false}},    {"LCASE", {"lower", 1, 1, false}},
        {"TRIM", {"trim", 1, 1, false}},     {"LTRIM", {"ltrim", 1, 1, false}},    {"RTRIM", {"rtrim", 1, 1, false}},
        {"LENGTH", {"length", 1, 1, false}}, {"LEN", {"length", 1, 1, false}},     {"ABS", {"abs", 1, 1, false}},
        {"ROUND", {"round", 1, 2, false}},   {"MAX", {"max", 1, 1, false}},        {"MIN", {"min", 1, 1, false}},
        {"SUM", {"sum", 1, 1, false}},       {"AVG", {"avg", 1, 1, false}},        {"COUNT", {"count", 1, 1, true}},
    };
    return f;
}

ESqlSyntax TooDeep()
{
    return ESqlSyntax(QString("the statement is nested more than %1 levels deep").arg(kMaxSqlDepth));
}

// The tallest expression among the items, the WHERE clause and the ORDER BY terms; a "*" item has
// no expression and counts as 0.
int Height(const SqlSelect& s)
{
    int h = 0;
    for (const auto& i : s.items)
        h = std::max(h, i.expr ? i.expr->height : 0);
    if (s.where)
        h = std::max(h, s.where->height);
    for (const auto& o : s.order)
        h = std::max(h, o.expr->height);
    return h;
}

// Where a value comes from: a token of the statement, or a NULL.
struct TParamSource {
    int token = -1;
    bool negative = false;
};

class TValueReader;

// A recursive-descent parser over one token vector, moving m_pos forward. It needs identifier and
// symbol texts, so tokens from Tokenize(text, false) go through WithTexts first.
class TParser {
public:
    explicit TParser(const QString& text) : m_tokens(Tokenize(text)) {}
    explicit TParser(std::vector<TToken> tokens) : m_tokens(std::move(tokens)) {}
    friend class MyobDriver::SqlShapeCache;
    friend class TValueReader;

    // The select list is either a lone "*" or expressions separated by commas, each with an
    // optional alias given with AS or as a bare non-keyword identifier: "SELECT Name Customer FROM
    // Cards" aliases Name as Customer. Tables named with the sqlite_ prefix are refused, and a
    // comma after the table is taken as a join and refused.
    std::unique_ptr<SqlSelect> Select()
    {
        const Level level(*this);
        ExpectWord("SELECT");
        auto sel = std::make_unique<SqlSelect>();
        if (AcceptWord("DISTINCT"))
            sel->distinct = true;
        if (AcceptSymbol("*")) {
            sel->items.push_back(SqlSelectItem{});
        } else {
            do {
                SqlSelectItem item;
                item.expr = Expr();
                if (AcceptWord("AS"))
                    item.alias = Identifier("an alias");
                else if (Peek().type == TToken::Ident && !IsKeyword(Peek()))
                    item.alias = Identifier("an alias");
                sel->items.push_back(std::move(item));
            } while (AcceptSymbol(","));
        }
        ExpectWord("FROM");
        sel->table = Identifier("a table name");
        if (sel->table.startsWith("sqlite_", Qt::CaseInsensitive))
            throw ESqlSyntax("the table " + sel->table + " cannot be read");
        if (Peek().type == TToken::Symbol && Peek().text == ",")
            throw ESqlSyntax("joins are not supported");
        if (AcceptWord("WHERE"))
            sel->where = Expr();
        if (AcceptWord("ORDER")) {
            ExpectWord("BY");
            do {
                SqlOrderItem item;
                item.expr = Expr();
                if (AcceptWord("DESC"))
                    item.descending = true;
                else
                    AcceptWord("ASC");
                sel->order.push_back(std::move(item));
            } while (AcceptSymbol(","));
        }
        return sel;
    }

    // Every value must be a literal read by LiteralValue, so each one leaves a source in
    // m_literals in row order.
    SqlInsert Insert()
    {
        SqlInsert ins;
        ExpectWord("INSERT");
        ExpectWord("INTO");
        ins.table = Identifier("a table name");
        ExpectSymbol("(");
        do {
            ins.columns << Identifier("a column name");
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
        ExpectWord("VALUES");
        // Both "values (row), (row)" and the wrapped "values ( (row), (row) )".
        bool wrapped = false;
        // Two opening brackets in a row after VALUES mark the wrapped form; its outer bracket is
        // consumed here and closed after the last row.
        if (Peek().type == TToken::Symbol && Peek().text == "(" && Peek(1).type == TToken::Symbol
            && Peek(1).text == "(") {
            wrapped = true;
            Next();
        }
        do {
            ExpectSymbol("(");
            QVariantList row;
            do {
                row << LiteralValue();
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
            ins.rows << row;
        } while (AcceptSymbol(","));
        if (wrapped)
            ExpectSymbol(")");
        return ins;
    }

    // One optional ';' is accepted. Anything left after it fails, and when a ';' is next or was
    // just consumed the message says only one statement is accepted: for "SELECT a FROM t; SELECT
    // b FROM t" the ';' is taken and the next token is SELECT.
    void Finish()
    {
        AcceptSymbol(";");
        if (Peek().type != TToken::End)
            throw ESqlSyntax(Peek().text == ";" || m_tokens[m_pos - 1].text == ";"
                                 ? "only one statement per call is accepted"
                                 : "unexpected text at position " + QString::number(Peek().pos + 1));
    }

private:
    // One level of the parser's own recursion, for as long as it lives.
    class Level {
    public:
        // Counts one level on construction and releases it in the destructor; on overflow the
        // count is restored before throwing, because a throwing constructor's destructor never
        // runs.
        explicit Level(TParser& p) : m_p(p)
        {
            if (++m_p.m_depth > kMaxSqlDepth) {
                --m_p.m_depth;
                throw TooDeep();
            }
        }
        ~Level() { --m_p.m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        TParser& m_p;
    };

    // Chains such as "a or b or c" are parsed in a loop but still deepen the tree.
    static void Add(SqlExpr& parent, std::unique_ptr<SqlExpr> child)
    {
        parent.height = std::max(parent.height, child->height + 1);
        parent.args.push_back(std::move(child));
        if (parent.height > kMaxSqlDepth)
            throw TooDeep();
    }

    // Never reads past the End token: any look-ahead beyond it returns End.
    const TToken& Peek(int ahead = 0) const
    {
        const size_t i = std::min(m_pos + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }
    // Returns the current token and advances, except at End, which it keeps returning.
    const TToken& Next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    static bool IsKeyword(const TToken& t)
    {
        // Most identifiers are column names longer than any keyword: skip their upper-case copy.
        return t.type == TToken::Ident && IsKeywordText(t.view);
    }
    // Compares the token's text, which is why identifiers must have their text filled in.
    bool IsWord(const char* w) const
    {
        return Peek().type == TToken::Ident && Peek().text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool AcceptWord(const char* w)
    {
        if (!IsWord(w))
            return false;
        Next();
        return true;
    }
    void ExpectWord(const char* w)
    {
        if (!AcceptWord(w))
            throw ESqlSyntax(QString("%1 expected at position %2").arg(w).arg(Peek().pos + 1));
    }
    bool AcceptSymbol(const char* s)
    {
        if (!IsSymbol(Peek(), s))
            return false;
        Next();
        return true;
    }
    void ExpectSymbol(const char* s)
    {
        if (!AcceptSymbol(s))
            throw ESqlSyntax(QString("\"%1\" expected at position %2").arg(s).arg(Peek().pos + 1));
    }
    // Compares the view character by character against the whole ASCII string, so it works without
    // texts and "<" does not match a "<=" token.
    static bool IsSymbol(const TToken& t, const char* s)
    {
        if (t.type != TToken::Symbol)
            return false;
        qsizetype i = 0;
        for (; s[i] != '\0'; ++i)
            if (i >= t.view.size() || t.view[i] != QLatin1Char(s[i]))
                return false;
        return i == t.view.size();
    }

    // Keywords are refused, so a word such as FROM cannot be used as a table, column or alias
    // name.
    QString Identifier(const char* what)
    {
        if (Peek().type != TToken::Ident || IsKeyword(Peek()))
            throw ESqlSyntax(QString("%1 expected at position %2").arg(what).arg(Peek().pos + 1));
        return Next().text;
    }

    // A '-' must be followed by a number and is folded into it; a '+' is dropped. Every value read
    // pushes one source, NULL with token -1, so m_literals lines up with the rows' values in
    // order.
    QVariant LiteralValue()
    {
        bool negative = false;
        if (AcceptSymbol("-"))
            negative = true;
        else
            AcceptSymbol("+");
        const TToken& t = Peek();
        if (t.type == TToken::Number) {
            m_literals.push_back({int(m_pos), negative});
            Next();
            return NumberValue(t.view, negative);
        }
        if (negative)
            throw ESqlSyntax("a number expected after \"-\" at position " + QString::number(t.pos + 1));
        if (t.type == TToken::String) {
            m_literals.push_back({int(m_pos), false});
            Next();
            return QVariant(t.text);
        }
        if (IsWord("NULL")) {
            m_literals.push_back({-1, false});
            Next();
            return QVariant();
        }
        throw ESqlSyntax("a value expected at position " + QString::number(t.pos + 1));
    }

    static QVariant NumberValue(QStringView text, bool negative)
    {
        if (double d = 0; PlainDecimal(text, d))
            return QVariant(negative ? -d : d);
        if (text.contains('.')) {
            const double d = text.toDouble();
            return QVariant(negative ? -d : d);
        }
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok) {
            const double d = text.toDouble();
            return QVariant(negative ? -d : d);
        }
        return QVariant(negative ? -v : v);
    }

    std::unique_ptr<SqlExpr> Make(SqlExpr::Kind kind, const QString& text = {})
    {
        auto e = std::make_unique<SqlExpr>();
        e->kind = kind;
        e->text = text;
        return e;
    }

    // Precedence rises from OR through AND, NOT, the predicates and + - to * /, then unary signs;
    // each entry here counts one nesting level.
    std::unique_ptr<SqlExpr> Expr()
    {
        const Level level(*this);
        return Or();
    }

    std::unique_ptr<SqlExpr> Or()
    {
        auto left = And();
        while (AcceptWord("OR")) {
            auto e = Make(SqlExpr::Binary, "OR");
            Add(*e, std::move(left));
            Add(*e, And());
            left = std::move(e);
        }
        return left;
    }

    std::unique_ptr<SqlExpr> And()
    {
        auto left = NotExpr();
        while (AcceptWord("AND")) {
            auto e = Make(SqlExpr::Binary, "AND");
            Add(*e, std::move(left));
            Add(*e, NotExpr());
            left = std::move(e);
        }
        return left;
    }

    // "NOT NOT x" recurses here, and each NOT counts both a level and a step of height.
    std::unique_ptr<SqlExpr> NotExpr()
    {
        if (AcceptWord("NOT")) {
            const Level level(*this);
            auto e = Make(SqlExpr::Not);
            Add(*e, NotExpr());
            return e;
        }
        return Predicate();
    }

    // At most one comparison is taken, so "a = b = c" leaves "= c" for the caller and fails. "=="
    // is written as "=" and "!=" as "<>". A NOT is only taken here when LIKE, IN or BETWEEN
    // follows it, which needs one token of look-ahead.
    std::unique_ptr<SqlExpr> Predicate()
    {
        auto left = Additive();
        const TToken& t = Peek();
        if (t.type == TToken::Symbol && QStringList({"=", "==", "<>", "!=", "<", "<=", ">", ">="}).contains(t.text)) {
            QString op = Next().text;
            if (op == "==")
                op = "=";
            if (op == "!=")
                op = "<>";
            auto e = Make(SqlExpr::Binary, op);
            Add(*e, std::move(left));
            Add(*e, Additive());
            return e;
        }
        if (AcceptWord("IS")) {
            auto e = Make(SqlExpr::IsNull);
            e->negated = AcceptWord("NOT");
            ExpectWord("NULL");
            Add(*e, std::move(left));
            return e;
        }
        bool negated = false;
        if (IsWord("NOT") && (Peek(1).type == TToken::Ident)
            && QStringList({"LIKE", "IN", "BETWEEN"}).contains(Peek(1).text.toUpper())) {
            Next();
            negated = true;
        }
        if (AcceptWord("LIKE")) {
            auto e = Make(SqlExpr::Like);
            e->negated = negated;
            Add(*e, std::move(left));
            Add(*e, Additive());
            return e;
        }
        if (AcceptWord("IN")) {
            auto e = Make(SqlExpr::In);
            e->negated = negated;
            Add(*e, std::move(left));
            ExpectSymbol("(");
            do {
                Add(*e, Additive());
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
            return e;
        }
        if (AcceptWord("BETWEEN")) {
            auto e = Make(SqlExpr::Between);
            e->negated = negated;
            Add(*e, std::move(left));
            Add(*e, Additive());
            // The BETWEEN's AND is consumed here, so "x BETWEEN 1 AND 2 AND y" is the range test
            // ANDed with y.
            ExpectWord("AND");
            Add(*e, Additive());
            return e;
        }
        return left;
    }

    // Left-associative: "a - b - c" becomes ((a - b) - c).
    std::unique_ptr<SqlExpr> Additive()
    {
        auto left = Multiplicative();
        while (Peek().type == TToken::Symbol && (Peek().text == "+" || Peek().text == "-")) {
            auto e = Make(SqlExpr::Binary, Next().text);
            Add(*e, std::move(left));
            Add(*e, Multiplicative());
            left = std::move(e);
        }
        return left;
    }

    std::unique_ptr<SqlExpr> Multiplicative()
    {
        auto left = Unary();
        while (Peek().type == TToken::Symbol && (Peek().text == "*" || Peek().text == "/")) {
            auto e = Make(SqlExpr::Binary, Next().text);
            Add(*e, std::move(left));
            Add(*e, Unary());
            left = std::move(e);
        }
        return left;
    }

    // A '-' directly before a number becomes one negative literal that keeps its token index and
    // sign, so the shape cache can read it again; any other '-' becomes a Negate node. A '+' is
    // dropped but still counts a level.
    std::unique_ptr<SqlExpr> Unary()
    {
        if (AcceptSymbol("-")) {
            if (Peek().type == TToken::Number) {
                auto e = Make(SqlExpr::Literal);
                e->token = int(m_pos);
                e->negative = true;
                e->value = NumberValue(Next().view, true);
                return e;
            }
            const Level level(*this);
            auto e = Make(SqlExpr::Negate);
            Add(*e, Unary());
            return e;
        }
        if (AcceptSymbol("+")) {
            const Level level(*this);
            return Unary();
        }
        return Primary();
    }

    // String and number literals record their token index for the shape cache; a NULL becomes a
    // Literal with no token set and an empty value.
    std::unique_ptr<SqlExpr> Primary()
    {
        const TToken& t = Peek();
        if (t.type == TToken::Number) {
            auto e = Make(SqlExpr::Literal);
            e->token = int(m_pos);
            Next();
            e->value = NumberValue(t.view, false);
            return e;
        }
        if (t.type == TToken::String) {
            auto e = Make(SqlExpr::Literal);
            e->token = int(m_pos);
            Next();
            e->value = QVariant(t.text);
            return e;
        }
        if (IsWord("NULL")) {
            Next();
            return Make(SqlExpr::Literal);
        }
        if (t.type == TToken::Symbol && t.text == "(") {
            Next();
            if (IsWord("SELECT")) {
                auto e = Make(SqlExpr::Subquery);
                e->sub = Select();
                // Select builds the subquery without Add, so its height is computed here from its
                // parts, one above the tallest.
                e->height = Height(*e->sub) + 1;
                if (e->height > kMaxSqlDepth)
                    throw TooDeep();
                ExpectSymbol(")");
                return e;
            }
            auto inner = Expr();
            ExpectSymbol(")");
            return inner;
        }
        if (t.type == TToken::Ident && !IsKeyword(t)) {
            const QString name = Next().text;
            if (AcceptSymbol("(")) {
                const auto it = Functions().constFind(name.toUpper());
                if (it == Functions().constEnd())
                    throw ESqlSyntax("the function " + name + " is not supported");
                auto e = Make(SqlExpr::Function, it->emitted);
                if (it->starAllowed && AcceptSymbol("*")) {
                    Add(*e, Make(SqlExpr::Star));
                } else {
                    do {
                        Add(*e, Expr());
                    } while (AcceptSymbol(","));
                }
                ExpectSymbol(")");
                // Argument counts are checked only after all arguments are parsed, so "ROUND(a, 1,
                // 2)" fails here rather than at the third argument.
                if (int(e->args.size()) < it->minArgs || int(e->args.size()) > it->maxArgs)
                    throw ESqlSyntax("wrong number of arguments for " + name);
                return e;
            }
            auto e = Make(SqlExpr::Column, name);
            // "t.col" keeps t as the qualifier and col as the column name.
            if (AcceptSymbol(".")) {
                e->qualifier = name;
                e->text = Identifier("a column name");
            }
            return e;
        }
        throw ESqlSyntax("unexpected "
                         + (t.type == TToken::End          ? QString("end of statement")
                                : t.type == TToken::String ? "\"" + t.text + "\""
                                                           : "\"" + t.view.toString() + "\"")
                         + " at position " + QString::number(t.pos + 1));
    }

    // m_literals is read by SqlShapeCache::ParseInsert; m_depth counts the Level objects alive.
    std::vector<TToken> m_tokens;
    size_t m_pos = 0;
    // Where each value LiteralValue read came from.
    std::vector<TParamSource> m_literals;
    int m_depth = 0;
};

// The values to bind, and where they came from.
struct TEmitted {
    // values and sources are kept in the order their ? placeholders appear in the output.
    QVariantList values;
    std::vector<TParamSource> sources;
};

void EmitExpr(const SqlExpr& e, QString& out, TEmitted& params);

// Every item except "*" gets an AS: its alias, else the column's name, else Expr followed by 1000
// plus its number among unnamed items. Example: "SELECT a, b + 1, COUNT(*)" names them a, Expr1000
// and Expr1001. Placeholders are written in text order, items then WHERE then ORDER BY, which is
// the order of params.
void EmitSelectInto(const SqlSelect& s, QString& out, TEmitted& params)
{
    out += "SELECT ";
    if (s.distinct)
        out += "DISTINCT ";
    int exprNo = 0;
    for (size_t i = 0; i < s.items.size(); ++i) {
        if (i)
            out += ", ";
        const SqlSelectItem& item = s.items[i];
        if (!item.expr) {
            out += "*";
            continue;
        }
        EmitExpr(*item.expr, out, params);
        QString alias = item.alias;
        if (alias.isEmpty() && item.expr->kind == SqlExpr::Column)
            alias = item.expr->text;
        if (alias.isEmpty())
            alias = "Expr" + QString::number(1000 + exprNo++);
        out += " AS " + QuoteIdentifier(alias);
    }
    out += " FROM " + QuoteIdentifier(s.table);
    if (s.where) {
        out += " WHERE ";
        EmitExpr(*s.where, out, params);
    }
    if (!s.order.empty()) {
        out += " ORDER BY ";
        for (size_t i = 0; i < s.order.size(); ++i) {
            if (i)
                out += ", ";
            EmitExpr(*s.order[i].expr, out, params);
            if (s.order[i].descending)
                out += " DESC";
        }
    }
}

// Every compound form is bracketed, so the output's meaning never depends on operator precedence.
// Each literal, NULL included, becomes one ? with its value and source appended.
void EmitExpr(const SqlExpr& e, QString& out, TEmitted& params)
{
    switch (e.kind) {
    case SqlExpr::Literal:
        out += "?";
        params.values << e.value;
        params.sources.push_back({e.token, e.negative});
        break;
    case SqlExpr::Column:
        if (!e.qualifier.isEmpty())
            out += QuoteIdentifier(e.qualifier) + ".";
        out += QuoteIdentifier(e.text);
        break;
    case SqlExpr::Star: out += "*"; break;
    case SqlExpr::Not:
        out += "(NOT ";
        EmitExpr(*e.args[0], out, params);
        out += ")";
        break;
    case SqlExpr::Negate:
        out += "(- ";
        EmitExpr(*e.args[0], out, params);
        out += ")";
        break;
    case SqlExpr::Binary:
        out += "(";
        EmitExpr(*e.args[0], out, params);
        out += " " + e.text + " ";
        EmitExpr(*e.args[1], out, params);
        out += ")";
        break;
    case SqlExpr::Like:
        out += "(";
        EmitExpr(*e.args[0], out, params);
        out += e.negated ? " NOT LIKE " : " LIKE ";
        EmitExpr(*e.args[1], out, params);
        out += ")";
        break;
    case SqlExpr::IsNull:
        out += "(";
        EmitExpr(*e.args[0], out, params);
        out += e.negated ? " IS NOT NULL)" : " IS NULL)";
        break;
    case SqlExpr::In:
        out += "(";
        EmitExpr(*e.args[0], out, params);
        out += e.negated ? " NOT IN (" : " IN (";
        for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1)
                out += ", ";
            EmitExpr(*e.args[i], out, params);
        }
        out += "))";
        break;
    case SqlExpr::Between:
        out += "(";
        EmitExpr(*e.args[0], out, params);
        out += e.negated ? " NOT BETWEEN " : " BETWEEN ";
        EmitExpr(*e.args[1], out, params);
        out += " AND ";
        EmitExpr(*e.args[2], out, params);
        out += ")";
        break;
    case SqlExpr::Function:
        out += e.text + "(";
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (i)
                out += ", ";
            EmitExpr(*e.args[i], out, params);
        }
        out += ")";
        break;
    case SqlExpr::Subquery:
        out += "(";
        EmitSelectInto(*e.sub, out, params);
        out += ")";
        break;
    }
}

void CollectTables(const SqlExpr* e, QStringList& out);

// Lists the FROM table of the statement and of every subquery in the order they are met,
// duplicates kept.
void CollectTables(const SqlSelect& s, QStringList& out)
{
    out << s.table;
    for (const auto& i : s.items)
        CollectTables(i.expr.get(), out);
    CollectTables(s.where.get(), out);
    for (const auto& o : s.order)
        CollectTables(o.expr.get(), out);
}

void CollectTables(const SqlExpr* e, QStringList& out)
{
    if (!e)
        return;
    if (e->sub)
        CollectTables(*e->sub, out);
    for (const auto& a : e->args)
        CollectTables(a.get(), out);
}

// Whether the text, its spaces left out and one ';' at its end aside, is the product call in any
// letter case; read in place, since every statement sent is asked.
bool IsProductIdCall(QStringView t)
{
    static const QString call = QStringLiteral("GetProductID()");
    qsizetype matched = 0;
    bool ended = false;
    for (const QChar c : t) {
        if (c == u' ')
            continue;
        if (ended)
            return false;
        if (matched == call.size()) {
            if (c != u';')
                return false;
            ended = true;
        } else if (c.toCaseFolded() != call[matched++].toCaseFolded()) {
            return false;
        }
    }
    return matched == call.size();
}

} // namespace

// Only the leading letters form the word, so "SELECT*" still counts as SELECT; an empty or
// punctuation-led text has an empty word and is Other.
SqlKind ClassifyStatement(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (IsProductIdCall(t))
        return SqlKind::ProductId;
    int i = 0;
    while (i < t.size() && t[i].isLetter())
        ++i;
    // Upper-cased letter by letter, without building the upper-case word.
    const QStringView word = t.left(i);
    const auto is = [word](std::u16string_view keyword) {
        if (word.size() != qsizetype(keyword.size()))
            return false;
        for (qsizetype k = 0; k < word.size(); ++k)
            if (word[k].toUpper().unicode() != keyword[size_t(k)])
                return false;
        return true;
    };
    if (is(u"SELECT"))
        return SqlKind::Select;
    if (is(u"INSERT"))
        return SqlKind::Insert;
    return SqlKind::Other;
}

// Finish makes any text after the statement an error.
std::unique_ptr<SqlSelect> ParseSelect(const QString& text)
{
    TParser p(text);
    auto s = p.Select();
    p.Finish();
    return s;
}

SqlInsert ParseInsert(const QString& text)
{
    TParser p(text);
    SqlInsert ins = p.Insert();
    p.Finish();
    return ins;
}

// Appends the values to params without clearing what it already holds.
QString EmitSelect(const SqlSelect& select, QVariantList& params)
{
    QString out;
    TEmitted emitted;
    EmitSelectInto(select, out, emitted);
    params.append(emitted.values);
    return out;
}

QStringList TablesOf(const SqlSelect& select)
{
    QStringList out;
    CollectTables(select, out);
    return out;
}

namespace {

// The statement without its values: the parser's way through a statement follows its tokens'
// kinds and words, never a literal's value, so every other token is kept as written.
QString ShapeOf(const std::vector<TToken>& tokens, int textSize)
{
    // Each token: its kind, then for a kept one its length in two units and its text.
    QString shape(textSize + qsizetype(tokens.size()) * 3, Qt::Uninitialized);
    // textSize plus three per token is enough: a kept token takes three units plus its length, a
    // literal one unit, and the tokens' lengths add up to at most textSize. Spaces and literal
    // values leave no trace, so "WHERE b = 1" and "WHERE b  =  27" share a shape while "WHERE b =
    // '1'" does not; identifiers stay as written, so letter case makes a different shape.
    QChar* out = shape.data();
    for (const TToken& t : tokens) {
        if (t.type == TToken::String || t.type == TToken::Number) {
            *out++ = QChar(t.type == TToken::String ? u'\x01' : u'\x02');
            continue;
        }
        const quint32 size = quint32(t.view.size());
        *out++ = QChar(char16_t(u'\x10' + t.type));
        *out++ = QChar(char16_t(size & 0xFFFF));
        *out++ = QChar(char16_t(size >> 16));
        std::copy(t.view.begin(), t.view.end(), out);
        out += size;
    }
    // Cuts the string to the units actually written.
    shape.truncate(out - shape.constData());
    return shape;
}

// Values read from tokens; the sources are those of a statement of the same shape.
class TValueReader {
public:
    explicit TValueReader(const std::vector<TToken>& tokens) : m_tokens(tokens) {}

    // A string token gives its unescaped text; a number is read again from its view with the
    // recorded sign, as NumberValue did while parsing.
    QVariant Value(const TParamSource& p) const
    {
        if (p.token < 0)
            return QVariant();
        const TToken& t = m_tokens[size_t(p.token)];
        return t.type == TToken::String ? QVariant(t.text) : TParser::NumberValue(t.view, p.negative);
    }

    // Whether the values parsed are those the sources give, each literal token giving one: only
    // then can a statement of the same shape take its values from its own tokens.
    bool Agrees(const std::vector<TParamSource>& sources, const QVariantList& values) const
    {
        // Each source must give back a value of the same type and equal to the parsed one, a NULL
        // source must stand where the value is null, and every literal token must be used exactly
        // once. When this fails the shape is not kept, and the next statement of that shape is
        // parsed in full.
        if (qsizetype(sources.size()) != values.size())
            return false;
        std::vector<int> uses(m_tokens.size(), 0);
        for (size_t i = 0; i < sources.size(); ++i) {
            const QVariant v = Value(sources[i]);
            if (sources[i].token >= 0)
                ++uses[size_t(sources[i].token)];
            else if (!values[qsizetype(i)].isNull())
                return false;
            if (v.typeId() != values[qsizetype(i)].typeId() || v != values[qsizetype(i)])
                return false;
        }
        for (size_t i = 0; i < m_tokens.size(); ++i)
            if ((m_tokens[i].type == TToken::String || m_tokens[i].type == TToken::Number) && uses[i] != 1)
                return false;
        return true;
    }

private:
    const std::vector<TToken>& m_tokens;
};

// The tokens of a shape not met before, for the parser.
std::vector<TToken> WithTexts(std::vector<TToken> tokens)
{
    for (TToken& t : tokens)
        if (t.type == TToken::Ident || t.type == TToken::Symbol)
            t.text = t.view.toString();
    return tokens;
}

template <typename Shape>
void KeepShape(QHash<QString, std::shared_ptr<const Shape>>& shapes, const QString& shape,
               std::shared_ptr<const Shape> made)
{
    // At 512 shapes the whole cache is emptied at once rather than shrunk one entry at a time.
    constexpr int kMaxShapes = 512;
    if (shapes.size() >= kMaxShapes)
        shapes.clear();
    shapes.insert(shape, std::move(made));
}

} // namespace

struct SqlShapeCache::TSelectShape {
    // The SQL with its placeholders, its tables, and one source per placeholder in order.
    QString sql;
    QStringList tables;
    std::vector<TParamSource> params;
};

struct SqlShapeCache::TInsertShape {
    // Values are stored flat, row after row; rowSizes splits them back into rows.
    QString table;
    QStringList columns;
    std::vector<int> rowSizes;
    std::vector<TParamSource> values; // row by row
};

SqlShapeCache::SqlShapeCache() = default;
SqlShapeCache::~SqlShapeCache() = default;

// On a known shape no parsing happens: the stored SQL and tables are reused and each value is read
// from this statement's tokens through its stored source. Otherwise the statement is parsed and
// emitted, and the result is kept only when reading the values back from the tokens reproduces
// them. Tokenize's errors are thrown either way, syntax errors only when parsing.
SqlBoundSelect SqlShapeCache::BindSelect(const QString& text)
{
    std::vector<TToken> tokens = Tokenize(text, false);
    const QString shape = ShapeOf(tokens, int(text.size()));
    const TValueReader reader(tokens);
    if (const auto found = m_selects.constFind(shape); found != m_selects.constEnd()) {
        const TSelectShape& known = **found;
        SqlBoundSelect bound{known.sql, {}, known.tables};
        bound.params.reserve(qsizetype(known.params.size()));
        for (const TParamSource& p : known.params)
            bound.params << reader.Value(p);
        return bound;
    }

    TParser parser(WithTexts(tokens));
    const std::unique_ptr<SqlSelect> select = parser.Select();
    parser.Finish();
    auto made = std::make_shared<TSelectShape>();
    TEmitted emitted;
    EmitSelectInto(*select, made->sql, emitted);
    made->tables = TablesOf(*select);
    made->params = emitted.sources;
    SqlBoundSelect bound{made->sql, emitted.values, made->tables};
    if (reader.Agrees(made->params, emitted.values))
        KeepShape<TSelectShape>(m_selects, shape, std::move(made));
    return bound;
}

SqlInsert SqlShapeCache::ParseInsert(const QString& text)
{
    std::vector<TToken> tokens = Tokenize(text, false);
    const QString shape = ShapeOf(tokens, int(text.size()));
    const TValueReader reader(tokens);
    if (const auto found = m_inserts.constFind(shape); found != m_inserts.constEnd()) {
        const TInsertShape& known = **found;
        SqlInsert ins{known.table, known.columns, {}};
        ins.rows.reserve(qsizetype(known.rowSizes.size()));
        size_t next = 0;
        // next walks the flat source list in step with the row sizes.
        for (const int size : known.rowSizes) {
            QVariantList row;
            row.reserve(size);
            for (int i = 0; i < size; ++i)
                row << reader.Value(known.values[next++]);
            ins.rows << row;
        }
        return ins;
    }

    TParser parser(WithTexts(tokens));
    SqlInsert ins = parser.Insert();
    parser.Finish();
    auto made = std::make_shared<TInsertShape>();
    made->table = ins.table;
    made->columns = ins.columns;
    QVariantList values;
    for (const QVariantList& row : std::as_const(ins.rows)) {
        made->rowSizes.push_back(int(row.size()));
        values << row;
    }
    // LiteralValue runs once per value in row order, so its sources line up with values flattened
    // the same way.
    made->values = parser.m_literals;
    if (reader.Agrees(made->values, values))
        KeepShape<TInsertShape>(m_inserts, shape, std::move(made));
    return ins;
}

} // namespace MyobDriver
