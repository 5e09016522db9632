#include "ScriptBackEnd.h"
#include "ScriptFront.h"
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

// JScript is JavaScript: each function declared at the top level gets its ending
// "try { ... } finally { __tw_out = [params]; }", written on the lines of its own braces, and
// nothing else changes. The tokenizer only has to know where code is: strings, template literals,
// comments and regular expressions are stepped over. The parameters of an event routine are typed
// by their position (the plugin, the conduit, the record): the members the body names on them are
// checked against those classes.

namespace {

enum class Tok : unsigned char { Ident, Punct, Other };

struct Token {
    Tok Kind;
    // A closing ")" or "}" after which a "/" starts a regular expression: the ")" of an if, while,
    // for or with, the "}" of a block.
    bool RegexAfter = false;
    int Start;
    int End;
    // Brackets: the index of the other bracket of the pair (-1 while unmatched).
    int Match = -1;
    const QChar* Source; // the tokenized text
    bool Block = false; // a "{" that opens a block, not an object literal

    // A name's or a punctuator's text; empty for the rest.
    QStringView Text() const { return Kind == Tok::Other ? QStringView() : QStringView(Source + Start, End - Start); }
};

bool IdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool IdentPart(QChar c)
{
    return IdentStart(c) || c.isDigit();
}

// Words after which an expression, not an operator, comes next.
bool OperandFollows(QStringView word)
{
    static const QLatin1String keywords[] = {
        QLatin1String("return"), QLatin1String("typeof"), QLatin1String("instanceof"), QLatin1String("in"),
        QLatin1String("of"),     QLatin1String("new"),    QLatin1String("delete"),     QLatin1String("void"),
        QLatin1String("throw"),  QLatin1String("case"),   QLatin1String("do"),         QLatin1String("else"),
        QLatin1String("yield"),  QLatin1String("await")};
    return std::find(std::begin(keywords), std::end(keywords), word) != std::end(keywords);
}

QString DepthText()
{
    return QStringLiteral("Maximum statement or expression depth exceeded");
}

// A "/" after Previous starts a regular expression (else it divides).
bool RegexMayFollow(const Token* previous)
{
    if (!previous)
        return true;
    if (previous->Kind == Tok::Ident)
        return OperandFollows(previous->Text());
    if (previous->Kind == Tok::Other)
        return false;
    if (previous->Text() == QLatin1String(")") || previous->Text() == QLatin1String("}"))
        return previous->RegexAfter;
    return previous->Text() != QLatin1String("]");
}

// Whether a "{" after Previous opens a block (else an object literal); Enclosing is the innermost open
// bracket's token.
bool OpensBlock(const Token* previous, const Token* enclosing, bool enclosingBlock)
{
    if (!previous)
        return true;
    if (previous->Kind == Tok::Ident)
        return !OperandFollows(previous->Text()) || previous->Text() == QLatin1String("else")
            || previous->Text() == QLatin1String("do");
    if (previous->Kind == Tok::Other)
        return false;
    const QStringView p = previous->Text();
    if (p == QLatin1String(";") || p == QLatin1String("{") || p == QLatin1String("}") || p == QLatin1String(")")
        || p == QLatin1String(">")) // ") {" of a statement or a function, "=> {"
        return true;
    if (p == QLatin1String(":")) // a label's or a case's block, or an object's value
        return !enclosing || (enclosing->Text() == QLatin1String("{") && enclosingBlock);
    return false;
}

// The code tokens of Source (strings, numbers, regular expressions and template literals are
// Other), with their brackets paired. False, with the place, when a string, comment, template or
// regular expression does not end, or brackets nest deeper than kMaxNesting.
bool Tokenize(const QString& s, std::vector<Token>& out, int* errorAt, QString* error,
              int maxNesting = ScriptBack::kMaxNesting)
{
    struct Open {
        size_t Token; // its index in Out; npos for the "${" of a template
        bool Block; // a "{" of a block
        bool RegexAfter;
    };
    std::vector<Open> open;
    // Room for every token at once (about one for every two characters of dense code): growing the
    // vector a token at a time copies them over and over.
    out.reserve(out.size() + size_t(s.size()) / 2 + 16);
    const size_t templateHole = size_t(-1);
    int i = 0;
    const int n = int(s.size());
    auto previous = [&out]() -> const Token* { return out.empty() ? nullptr : &out.back(); };
    auto fail = [&](int at, const QString& text) {
        *errorAt = at;
        *error = text;
        return false;
    };
    // Reads template text from i (after "`" or the "}" that ends a "${"): to "`" or to "${".
    auto templateText = [&](int start) -> bool {
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                ++i;
                out.push_back({Tok::Other, false, start, i, -1, s.constData()});
                return true;
            }
            if (c == QLatin1Char('$') && i + 1 < n && s.at(i + 1) == QLatin1Char('{')) {
                i += 2;
                out.push_back({Tok::Other, false, start, i, -1, s.constData()});
                if (open.size() >= size_t(maxNesting))
                    return fail(start, DepthText());
                open.push_back({templateHole, false, false});
                return true;
            }
            ++i;
        }
        return fail(start, QStringLiteral("Unterminated template literal"));
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('/')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = int(s.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0)
                return fail(start, QStringLiteral("Unterminated comment"));
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            while (i < n && s.at(i) != c && s.at(i) != QLatin1Char('\n'))
                i += s.at(i) == QLatin1Char('\\') ? 2 : 1;
            if (i >= n || s.at(i) != c)
                return fail(start, QStringLiteral("Unterminated string"));
            ++i;
            out.push_back({Tok::Other, false, start, i, -1, s.constData()});
            continue;
        }
        if (c == QLatin1Char('`')) {
            ++i;
            if (!templateText(start))
                return false;
            continue;
        }
        if (c == QLatin1Char('/') && RegexMayFollow(previous())) {
            ++i;
            bool inClass = false;
            while (i < n && s.at(i) != QLatin1Char('\n')) {
                const QChar r = s.at(i);
                if (r == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (r == QLatin1Char('['))
                    inClass = true;
                else if (r == QLatin1Char(']'))
                    inClass = false;
                else if (r == QLatin1Char('/') && !inClass)
                    break;
                ++i;
            }
            if (i >= n || s.at(i) != QLatin1Char('/'))
                return fail(start, QStringLiteral("Unterminated regular expression"));
            ++i;
            while (i < n && IdentPart(s.at(i)))
                ++i;
            out.push_back({Tok::Other, false, start, i, -1, s.constData()});
            continue;
        }
        if (IdentStart(c)) {
            while (i < n && IdentPart(s.at(i)))
                ++i;
            out.push_back({Tok::Ident, false, start, i, -1, s.constData()});
            continue;
        }
        if (ScriptBack::IsDigit(c) || (c == QLatin1Char('.') && i + 1 < n && ScriptBack::IsDigit(s.at(i + 1)))) {
            // A number, with whatever name characters stick to it (TranslateJScript judges it).
            const bool hex = c == QLatin1Char('0') && i + 1 < n && s.at(i + 1).toLower() == QLatin1Char('x');
            while (i < n) {
                const QChar d = s.at(i);
                const bool sign = (d == QLatin1Char('+') || d == QLatin1Char('-')) && !hex
                    && s.at(i - 1).toLower() == QLatin1Char('e') && i + 1 < n && ScriptBack::IsDigit(s.at(i + 1));
                if (!IdentPart(d) && d != QLatin1Char('.') && !sign)
                    break;
                ++i;
            }
            out.push_back({Tok::Other, false, start, i, -1, s.constData()});
            continue;
        }
        if (c == QLatin1Char('}') && !open.empty() && open.back().Token == templateHole) {
            // The end of a "${ ... }": the template's text goes on.
            open.pop_back();
            ++i;
            if (!templateText(start))
                return false;
            continue;
        }
        ++i;
        Token t{Tok::Punct, false, start, i, -1, s.constData()};
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (open.size() >= size_t(maxNesting))
                return fail(start, DepthText());
            const Token* enclosing = open.empty() || open.back().Token == templateHole ? nullptr
                                                                                       : &out[open.back().Token];
            const bool block = c == QLatin1Char('{')
                && OpensBlock(previous(), enclosing, !open.empty() && open.back().Block);
            const Token* p = previous();
            const bool header = c == QLatin1Char('(') && p && p->Kind == Tok::Ident
                && (p->Text() == QLatin1String("if") || p->Text() == QLatin1String("while")
                    || p->Text() == QLatin1String("for") || p->Text() == QLatin1String("with"));
            t.Block = block;
            open.push_back({out.size(), block, block || header});
        } else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && !open.empty()
                   && open.back().Token != templateHole) {
            Token& opening = out[open.back().Token];
            const QChar want = opening.Text().at(0) == QLatin1Char('(') ? QLatin1Char(')')
                : opening.Text().at(0) == QLatin1Char('[')              ? QLatin1Char(']')
                                                                        : QLatin1Char('}');
            if (c == want) {
                opening.Match = int(out.size());
                t.Match = int(open.back().Token);
                t.RegexAfter = open.back().RegexAfter;
                open.pop_back();
            }
        }
        out.push_back(t);
    }
    return true;
}

// Text that takes the place of Length characters of the source at At (none: an insertion).
struct Edit {
    int At;
    QString Text;
    int Length = 0;
};

// A token's text for a message: a long one is cut.
QString Shown(QStringView text)
{
    return text.size() <= 40 ? text.toString() : text.left(37).toString() + QStringLiteral("...");
}

// A number token (digits, with whatever name characters and dots stick to it) as the engine reads
// it: JavaScript's reading of a leading zero, which the engine refuses, written out. 010 (octal
// digits only) is eight, 08 and 019 (an 8 or 9 among them) are decimal. Js is empty when the engine
// reads the token as it stands; false when it is no number.
bool NumberForEngine(QStringView text, QString* js)
{
    js->clear();
    // Most numbers are whole and written without a leading zero.
    if (text.at(0) != QLatin1Char('0') || text.size() == 1) {
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return ScriptBack::IsDigit(c); }))
            return true;
    }
    static const QRegularExpression forms(QStringLiteral(
        "^(?:0[xX][0-9a-fA-F]+|0[oO][0-7]+|0[bB][01]+|(0[0-7]+)(?![0-9])|(0[0-9]*[89][0-9]*(?:\\.[0-9]*)?"
        "(?:[eE][+-]?[0-9]+)?)|(?:0|[1-9][0-9]*)(?:\\.[0-9]*)?(?:[eE][+-]?[0-9]+)?|\\.[0-9]+(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch m = forms.match(text);
    if (!m.hasMatch())
        return false;
    // After a number only a member may follow (010.toString()), never a name or a digit.
    const QStringView rest = text.mid(m.capturedLength(0));
    if (!rest.isEmpty() && (rest.at(0) != QLatin1Char('.') || rest.size() < 2 || !IdentStart(rest.at(1))))
        return false;
    if (m.capturedLength(1) > 0) {
        QStringView digits = m.capturedView(1);
        while (digits.size() > 1 && digits.at(0) == QLatin1Char('0'))
            digits = digits.mid(1);
        if (digits.size() <= 17) { // below 2^51: exact as a decimal
            *js = QString::number(digits.toULongLong(nullptr, 8));
            if (!rest.isEmpty())
                *js += QLatin1Char(' '); // "8.toString" would be a fraction
        } else {
            // The same bits in hexadecimal, which the engine rounds as it rounds any long number.
            std::vector<bool> bits(size_t((4 - digits.size() * 3 % 4) % 4), false);
            bits.reserve(bits.size() + size_t(digits.size()) * 3);
            for (const QChar d : digits)
                for (int b = 2; b >= 0; --b)
                    bits.push_back(((d.unicode() - '0') >> b) & 1);
            *js = QStringLiteral("0x");
            js->reserve(2 + qsizetype(bits.size()) / 4);
            for (size_t i = 0; i < bits.size(); i += 4)
                *js += QLatin1Char("0123456789abcdef"[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]]);
        }
        *js += rest;
    } else if (m.capturedLength(2) > 0) {
        qsizetype zeros = 0;
        while (text.at(zeros) == QLatin1Char('0'))
            ++zeros;
        *js = text.mid(zeros).toString();
    }
    return true;
}

bool IsHex(QChar c)
{
    return ScriptBack::IsDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
}

// The escapes of a string literal, or of a template's text (from its "`" or "}" to its "`" or "${"),
// as the engine reads them. In a string JavaScript reads a legacy octal escape ("\101" is "A", "\08"
// NUL and "8") and "\8" and "\9" as the digit, which the engine refuses: they are written out (Js,
// empty when nothing changes). False for an escape JavaScript refuses, with its place and length in
// Text.
bool EscapesForEngine(QStringView text, bool inTemplate, QString* js, int* badAt, int* badLength)
{
    js->clear();
    qsizetype copied = 0;
    auto replace = [&](qsizetype from, qsizetype to, const QString& with) {
        *js += text.mid(copied, from - copied);
        *js += with;
        copied = to;
    };
    auto bad = [&](qsizetype at, qsizetype length) {
        *badAt = int(at);
        *badLength = int(length);
        return false;
    };
    const qsizetype n = text.size() - 1; // the closing quote or "`" (or the "{" of "${")
    for (qsizetype i = 1; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\\'))
            continue;
        const qsizetype j = i + 1;
        if (j >= n)
            break;
        const QChar c = text.at(j);
        if (c == QLatin1Char('x')) {
            if (j + 2 >= n || !IsHex(text.at(j + 1)) || !IsHex(text.at(j + 2)))
                return bad(i, std::min<qsizetype>(4, n - i));
            i = j + 2;
        } else if (c == QLatin1Char('u')) {
            if (j + 1 < n && text.at(j + 1) == QLatin1Char('{')) {
                qsizetype k = j + 2;
                uint value = 0;
                while (k < n && IsHex(text.at(k)) && value <= 0x10FFFF) {
                    const char16_t h = text.at(k++).toLower().unicode();
                    value = value * 16 + uint(h <= '9' ? h - '0' : h - 'a' + 10);
                }
                if (k == j + 2 || k >= n || text.at(k) != QLatin1Char('}') || value > 0x10FFFF)
                    return bad(i, std::min<qsizetype>(k + 1, n) - i);
                i = k;
            } else {
                for (qsizetype k = j + 1; k <= j + 4; ++k)
                    if (k >= n || !IsHex(text.at(k)))
                        return bad(i, std::min<qsizetype>(6, n - i));
                i = j + 4;
            }
        } else if (ScriptBack::IsDigit(c)) {
            const bool nul = c == QLatin1Char('0') && !(j + 1 < n && ScriptBack::IsDigit(text.at(j + 1)));
            if (nul) {
                i = j;
                continue;
            }
            if (inTemplate) {
                qsizetype k = j;
                while (k < n && k < j + 3 && ScriptBack::IsDigit(text.at(k)))
                    ++k;
                return bad(i, k - i);
            }
            if (c == QLatin1Char('8') || c == QLatin1Char('9')) {
                replace(i, j + 1, QString(c));
            } else {
                // Up to three octal digits, the value below 256.
                const qsizetype most = c <= QLatin1Char('3') ? 3 : 2;
                qsizetype k = j;
                int value = 0;
                while (k < n && k < j + most && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('7'))
                    value = value * 8 + (text.at(k++).unicode() - '0');
                replace(i, k, QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0')));
                i = k - 1;
                continue;
            }
            i = j;
        } else {
            i = j; // one character, or a line continuation
        }
    }
    if (copied > 0)
        *js += text.mid(copied);
    return true;
}

bool IsPunct(const std::vector<Token>& t, size_t i, const char* text)
{
    return i < t.size() && t[i].Kind == Tok::Punct && t[i].Text() == QLatin1String(text);
}

bool IsWord(const std::vector<Token>& t, size_t i, const char* text)
{
    return i < t.size() && t[i].Kind == Tok::Ident && t[i].Text() == QLatin1String(text);
}

// The token that closes the bracket at Open, or the end.
size_t Matching(const std::vector<Token>& t, size_t open)
{
    return t[open].Match < 0 ? t.size() : size_t(t[open].Match);
}

// The opening bracket of the one that closes at Close.
size_t MatchingBack(const std::vector<Token>& t, size_t close)
{
    return t[close].Match < 0 ? 0 : size_t(t[close].Match);
}

bool Holds(const std::vector<Token>& t, size_t from, size_t to, const QString& name)
{
    for (size_t i = from; i < to && i < t.size(); ++i)
        if (t[i].Kind == Tok::Ident && t[i].Text() == name)
            return true;
    return false;
}

// The members an event routine's body names on parameter Name, between the braces Open and Close;
// none when the body declares the name again or assigns it (the run time checks those).
std::vector<const Token*> MembersOf(const std::vector<Token>& t, size_t open, size_t close, const QString& name)
{
    std::vector<const Token*> members;
    for (size_t k = open + 1; k < close; ++k) {
        const Token& tok = t[k];
        if (IsWord(t, k, "with") || IsWord(t, k, "eval"))
            return {};
        if (IsWord(t, k, "function")) {
            size_t p = k + 1;
            if (p < close && t[p].Kind == Tok::Ident)
                ++p;
            if (IsPunct(t, p, "(") && Holds(t, p, Matching(t, p), name))
                return {};
            continue;
        }
        if (IsPunct(t, k, "=") && IsPunct(t, k + 1, ">") && IsPunct(t, k - 1, ")")
            && Holds(t, MatchingBack(t, k - 1), k, name))
            return {};
        if (tok.Kind != Tok::Ident || tok.Text() != name || IsPunct(t, k - 1, "."))
            continue;
        if (IsWord(t, k - 1, "var") || IsWord(t, k - 1, "let") || IsWord(t, k - 1, "const") || IsWord(t, k - 1, "class")
            || (IsPunct(t, k - 1, "(") && IsWord(t, k - 2, "catch")))
            return {};
        if (IsPunct(t, k + 1, "=") && !IsPunct(t, k + 2, "="))
            return {}; // assigned, or an arrow function's parameter
        if ((IsPunct(t, k + 1, "+") && IsPunct(t, k + 2, "+")) || (IsPunct(t, k + 1, "-") && IsPunct(t, k + 2, "-"))
            || IsWord(t, k + 1, "in") || IsWord(t, k + 1, "of"))
            return {};
        if (IsPunct(t, k + 1, ".") && k + 2 < close && t[k + 2].Kind == Tok::Ident)
            members.push_back(&t[k + 2]);
    }
    return members;
}

// The engine's routines that take no arguments ("Now", "Date", "Pi" ...) named without brackets
// where JavaScript would take the function itself for a value: each gets its call's brackets, as
// the other languages call them. Left as they stand: a member (x.Now), a call (Now()), JavaScript's
// own Date used as an object (new Date, Date.now()), a key of an object literal, a label, and a
// name that the function where it stands, or one around it, declares, assigns or takes as a
// parameter (so the user's own Now or Date stays theirs). A procedure (Randomize) is called so
// only where it stands as a statement: elsewhere it is the routine named where a value goes, whose
// token is NoValue.
std::vector<Edit> CallsOfBareRoutines(const std::vector<Token>& t, const TScriptNames& names, const Token** noValue)
{
    std::vector<Edit> edits;
    *noValue = nullptr;
    // Which names are such routines, each asked once; at most 64 of them are followed.
    QHash<QStringView, int> kinds; // -1 no, else the name's bit
    int bits = 0;
    quint64 procedures = 0;
    auto bitOf = [&](const Token& tok) -> int {
        if (tok.Kind != Tok::Ident)
            return -1;
        const QStringView text = tok.Text();
        const auto it = kinds.constFind(text);
        if (it != kinds.constEnd())
            return *it;
        int bit = -1;
        const QString name = text.toString();
        const std::optional<ScriptBack::TLibraryFunction> f = ScriptBack::GlobalRoutine(names, name);
        if (bits < 64 && f && f->MinArgs == 0 && names.FindGlobal(name) == name) {
            bit = bits++;
            if (!f->IsFunction)
                procedures |= quint64(1) << bit;
        }
        kinds.insert(text, bit);
        return bit;
    };
    auto punct = [&](size_t i, const char* text) { return IsPunct(t, i, text); };
    auto word = [&](size_t i, const char* text) { return IsWord(t, i, text); };
    const size_t none = size_t(-1);
    auto before = [&](size_t i) { return i == 0 ? none : i - 1; };

    // The functions: each from its parameters' "(" to its body's "}", with the one around it
    // (0 is the library itself). Names each declares, by bit.
    struct Scope {
        int Parent;
        size_t End;
        quint64 Declared = 0;
    };
    std::vector<Scope> scopes{{-1, t.size(), 0}};
    std::vector<int> scopeAt(t.size(), 0);
    std::vector<size_t> opens; // the brackets around the token
    std::vector<bool> declaring{false}; // a var, let or const list is open at that bracket level
    std::vector<std::pair<size_t, size_t>> uses; // the name, and the bracket around it
    int current = 0;
    size_t nextScopeAt = none;
    int nextScopeParent = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        while (current > 0 && k > scopes[size_t(current)].End)
            current = scopes[size_t(current)].Parent;
        if (k == nextScopeAt) {
            const size_t close = Matching(t, k);
            const size_t end = close < t.size() && punct(close + 1, "{") ? Matching(t, close + 1) : close;
            scopes.push_back({nextScopeParent, end, 0});
            current = int(scopes.size() - 1);
            nextScopeAt = none;
        }
        scopeAt[k] = current;
        const Token& tok = t[k];
        if (tok.Kind == Tok::Punct) {
            const QChar c = tok.Text().at(0);
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                opens.push_back(k);
                declaring.push_back(false);
            } else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && tok.Match >= 0) {
                while (!opens.empty() && opens.back() >= size_t(tok.Match)) {
                    opens.pop_back();
                    declaring.pop_back();
                }
            } else if (c == QLatin1Char(';')) {
                declaring.back() = false;
            }
            continue;
        }
        if (tok.Kind != Tok::Ident)
            continue;
        if (word(k, "var") || word(k, "let") || word(k, "const")) {
            declaring.back() = true;
            continue;
        }
        if (word(k, "function")) {
            size_t p = k + 1;
            if (punct(p, "*"))
                ++p;
            if (p < t.size() && t[p].Kind == Tok::Ident)
                ++p;
            if (punct(p, "(")) {
                nextScopeAt = p;
                nextScopeParent = current;
            }
            continue;
        }
        const int bit = bitOf(tok);
        if (bit < 0)
            continue;
        const size_t prev = before(k);
        const size_t open = opens.empty() ? none : opens.back();
        const bool afterListStart = prev != none && (punct(prev, "(") || punct(prev, ","));
        // Parameters: of a function, of a method (name (...) {), of an arrow function, of a catch.
        bool parameter = false;
        if (open != none && punct(open, "(") && afterListStart) {
            const size_t close = Matching(t, open);
            const size_t o1 = before(open);
            const bool header = o1 != none
                && (word(o1, "if") || word(o1, "while") || word(o1, "for") || word(o1, "switch") || word(o1, "with"));
            parameter = (o1 != none && (word(o1, "function") || word(o1, "catch")))
                || (o1 != none && t[o1].Kind == Tok::Ident && !header && close < t.size() && punct(close + 1, "{"))
                || (close < t.size() && punct(close + 1, "=") && punct(close + 2, ">"));
        }
        const bool declared = parameter
            || (prev != none
                && (word(prev, "var") || word(prev, "let") || word(prev, "const") || word(prev, "function")
                    || word(prev, "class")))
            || (prev != none && punct(prev, ",") && declaring.back())
            // a destructuring declaration: var { Now } = ...
            || (open != none && (punct(open, "{") || punct(open, "[")) && before(open) != none
                && (word(before(open), "var") || word(before(open), "let") || word(before(open), "const")))
            // assigned, or an arrow function's one parameter: Now = ..., Now += ..., Now => ...
            || (punct(k + 1, "=") && !punct(k + 2, "="))
            || ((punct(k + 1, "+") || punct(k + 1, "-") || punct(k + 1, "*") || punct(k + 1, "/") || punct(k + 1, "%")
                 || punct(k + 1, "&") || punct(k + 1, "|") || punct(k + 1, "^"))
                && punct(k + 2, "=") && !punct(k + 3, "="))
            || (punct(k + 1, "+") && punct(k + 2, "+")) || (punct(k + 1, "-") && punct(k + 2, "-")) || word(k + 1, "of")
            || (word(k + 1, "in") && prev != none && punct(prev, "(") && before(prev) != none
                && word(before(prev), "for"));
        if (declared) {
            // (A function's own name is read before its parameters open its scope.)
            scopes[size_t(current)].Declared |= quint64(1) << bit;
            continue;
        }
        uses.emplace_back(k, open);
    }
    // What each function inherits from those around it (a function comes after the one around it).
    for (size_t i = 1; i < scopes.size(); ++i)
        scopes[i].Declared |= scopes[size_t(scopes[i].Parent)].Declared;

    for (const auto& [k, open] : uses) {
        const Token& tok = t[k];
        const int bit = kinds.value(tok.Text(), -1);
        if (scopes[size_t(scopeAt[k])].Declared & (quint64(1) << bit))
            continue;
        const size_t prev = before(k);
        if (prev != none
            && (punct(prev, ".") || word(prev, "new") || word(prev, "instanceof") || word(prev, "break")
                || word(prev, "continue")))
            continue;
        if (punct(k + 1, "("))
            continue;
        // JavaScript's Date keeps its own members.
        if (tok.Text() == QLatin1String("Date") && (punct(k + 1, ".") || punct(k + 1, "[")))
            continue;
        if (punct(k + 1, ":")) {
            // A key of an object literal, or a label.
            const bool listStart = prev == none || punct(prev, "{") || punct(prev, ",") || punct(prev, ";")
                || punct(prev, "}");
            if (listStart)
                continue;
        }
        QString call = QStringLiteral("()");
        // An object literal's shorthand { Now } holds the value under the name.
        if (open != none && punct(open, "{") && !t[open].Block && prev != none && (punct(prev, "{") || punct(prev, ","))
            && (punct(k + 1, "}") || punct(k + 1, ",")))
            call = QStringLiteral(": ") + tok.Text().toString() + QStringLiteral("()");
        if (procedures & (quint64(1) << bit)) {
            // A statement of its own: after the end of one (or a block's or a header's bracket, an
            // else, a do, or the colon of a case or a label in a block), and up to the end of its line
            // or a ";" or "}".
            const bool starts = prev == none || punct(prev, ";") || (punct(prev, "{") && t[prev].Block)
                || (punct(prev, "}") && t[prev].RegexAfter) || (punct(prev, ")") && t[prev].RegexAfter)
                || word(prev, "else") || word(prev, "do")
                || (punct(prev, ":") && open != none && punct(open, "{") && t[open].Block);
            const bool ends = k + 1 >= t.size() || punct(k + 1, ";") || punct(k + 1, "}")
                || QStringView(t[k].Source + t[k].End, t[k + 1].Start - t[k].End).contains(QLatin1Char('\n'));
            if (!starts || !ends) {
                *noValue = &tok;
                return {};
            }
        }
        edits.push_back({tok.End, call});
    }
    return edits;
}

// The 1-based line and column of a place in Text.
void PlaceOf(QStringView text, int offset, int* line, int* column)
{
    const QStringView before = text.left(offset);
    *line = int(before.count(QLatin1Char('\n'))) + 1;
    *column = offset - int(before.lastIndexOf(QLatin1Char('\n')));
}

// A translation that failed with Message at Offset of Source.
TScriptTranslation Failed(const QString& source, int offset, const QString& message)
{
    TScriptTranslation t;
    t.ErrorMsg = message;
    PlaceOf(source, offset, &t.ErrorLine, &t.ErrorColumn);
    return t;
}

// Numbers and escapes that the engine refuses, or reads otherwise than JavaScript does, written as it
// reads them; the number or escape that JavaScript itself refuses is an error naming it.
std::vector<Edit> LiteralsForEngine(const QString& source, const std::vector<Token>& tokens, TScriptTranslation* failed)
{
    std::vector<Edit> edits;
    for (const Token& tok : tokens) {
        if (tok.Kind != Tok::Other)
            continue;
        const QStringView text(source.constData() + tok.Start, tok.End - tok.Start);
        const QChar first = text.at(0);
        QString js;
        if (ScriptBack::IsDigit(first) || first == QLatin1Char('.')) {
            if (!NumberForEngine(text, &js)) {
                *failed = Failed(source, tok.Start,
                                 QStringLiteral("SyntaxError: Invalid number `%1'").arg(Shown(text)));
                return {};
            }
        } else if (first == QLatin1Char('\'') || first == QLatin1Char('"') || first == QLatin1Char('`')
                   || first == QLatin1Char('}')) {
            int badAt = 0, badLength = 0;
            if (!EscapesForEngine(text, first == QLatin1Char('`') || first == QLatin1Char('}'), &js, &badAt,
                                  &badLength)) {
                *failed = Failed(
                    source, tok.Start + badAt,
                    QStringLiteral("SyntaxError: Invalid escape sequence `%1'").arg(Shown(text.mid(badAt, badLength))));
                return {};
            }
        }
        if (!js.isEmpty())
            edits.push_back({tok.Start, js, tok.End - tok.Start});
    }
    return edits;
}

} // namespace

TScriptTranslation TranslateJScript(const QString& source, const TScriptNames& names)
{
    TScriptTranslation t;
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(source, tokens, &errorAt, &error))
        return Failed(source, errorAt, QStringLiteral("SyntaxError: ") + error);
    const std::vector<Edit> literals = LiteralsForEngine(source, tokens, &t);
    if (!t.Ok())
        return t;

    std::vector<Edit> edits;
    int depth = 0; // of every bracket kind together
    QString closing; // the ending of the function whose body is open at the top level
    const Token* previous = nullptr;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& tok = tokens[k];
        if (tok.Kind == Tok::Punct) {
            const QChar c = tok.Text().at(0);
            if (c == QLatin1Char('{') || c == QLatin1Char('(') || c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char('}') || c == QLatin1Char(')') || c == QLatin1Char(']')) {
                --depth;
                if (depth == 0 && c == QLatin1Char('}') && !closing.isEmpty()) {
                    edits.push_back({tok.Start, closing});
                    closing.clear();
                }
            }
        }
        const bool statementStart = !previous
            || (previous->Kind == Tok::Punct
                && (previous->Text() == QLatin1String(";") || previous->Text() == QLatin1String("}")));
        previous = &tok;
        if (depth != 0 || tok.Kind != Tok::Ident || tok.Text() != QLatin1String("function") || !statementStart)
            continue;
        // function Name ( params ) {
        if (k + 2 >= tokens.size() || tokens[k + 1].Kind != Tok::Ident || tokens[k + 2].Text() != QLatin1String("("))
            continue;
        size_t j = k + 3;
        int inner = 0;
        QStringList params;
        std::vector<const Token*> group; // the tokens of one parameter
        auto endGroup = [&] {
            if (group.empty())
                return;
            const bool simple = group[0]->Kind == Tok::Ident
                && (group.size() == 1 || group[1]->Text() == QLatin1String("="));
            params << (simple ? group[0]->Text().toString() : QStringLiteral("undefined"));
            group.clear();
        };
        for (; j < tokens.size(); ++j) {
            const Token& p = tokens[j];
            const bool open = p.Kind == Tok::Punct && QStringLiteral("([{").contains(p.Text());
            const bool close = p.Kind == Tok::Punct && QStringLiteral(")]}").contains(p.Text());
            if (close && inner == 0)
                break;
            if (inner == 0 && p.Text() == QLatin1String(",")) {
                endGroup();
                continue;
            }
            inner += open ? 1 : close ? -1 : 0;
            group.push_back(&p);
        }
        endGroup();
        if (j + 1 >= tokens.size() || tokens[j + 1].Text() != QLatin1String("{"))
            continue;
        const QStringList classes = names.FindEventClasses(tokens[k + 1].Text().toString());
        for (int p = 0; p < classes.size() && p < params.size(); ++p) {
            if (classes.at(p).isEmpty() || params.at(p) == QLatin1String("undefined"))
                continue;
            for (const Token* m : MembersOf(tokens, j + 1, Matching(tokens, j + 1), params.at(p))) {
                if (names.FindMember(classes.at(p), m->Text().toString()) != 0)
                    continue;
                return Failed(source, m->Start,
                              ScriptBack::FaultText(TScriptLanguage::JScript, ScriptBack::TScriptFault::Member,
                                                    m->Text().toString(), classes.at(p)));
            }
        }
        // The body's brace is handled by the main loop, which then sees depth 1.
        edits.push_back({tokens[j + 1].End, QStringLiteral(" try {")});
        closing = QStringLiteral("} finally { __tw_out = [%1]; } ").arg(params.join(QLatin1String(", ")));
        for (size_t m = k + 1; m <= j; ++m) {
            const Token& p = tokens[m];
            if (p.Kind == Tok::Punct) {
                const QChar c = p.Text().at(0);
                if (c == QLatin1Char('{') || c == QLatin1Char('(') || c == QLatin1Char('['))
                    ++depth;
                else if (c == QLatin1Char('}') || c == QLatin1Char(')') || c == QLatin1Char(']'))
                    --depth;
            }
        }
        previous = &tokens[j];
        k = j;
    }

    // Both lists are in the order of the text; at one place a call's brackets come first.
    const Token* noValue = nullptr;
    const std::vector<Edit> calls = CallsOfBareRoutines(tokens, names, &noValue);
    if (noValue)
        return Failed(source, noValue->Start, QStringLiteral("'%1' returns no value").arg(noValue->Text()));
    // In the order of the text; at one place what is put in comes before what is replaced there.
    std::vector<Edit> all;
    all.reserve(calls.size() + edits.size() + literals.size());
    std::merge(calls.begin(), calls.end(), edits.begin(), edits.end(), std::back_inserter(all),
               [](const Edit& a, const Edit& b) { return a.At < b.At; });
    const size_t inserted = all.size();
    all.insert(all.end(), literals.begin(), literals.end());
    std::inplace_merge(all.begin(), all.begin() + std::ptrdiff_t(inserted), all.end(),
                       [](const Edit& a, const Edit& b) { return a.At < b.At; });
    QString js;
    js.reserve(source.size() + int(all.size()) * 40);
    t.Edits.reserve(all.size());
    int at = 0;
    for (const Edit& e : all) {
        js += QStringView(source).mid(at, e.At - at);
        js += e.Text;
        at = e.At + e.Length;
        t.Edits.push_back({e.At, e.Length, int(e.Text.size())});
    }
    js += QStringView(source).mid(at);
    t.Js = js;
    return t;
}

namespace {

// JavaScript's punctuators of more than one character, the longer first.
QString PunctuatorAt(QStringView text, int at)
{
    static const char* const longer[] = {">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "?\?=",
                                         "=>",   "==",  "!=",  "<=",  ">=",  "&&",  "||",  "??",  "?.",  "++",  "--",
                                         "+=",   "-=",  "*=",  "/=",  "%=",  "&=",  "|=",  "^=",  "<<",  ">>",  "**"};
    const QStringView rest = text.mid(at);
    for (const char* p : longer)
        if (rest.startsWith(QLatin1String(p)))
            return QString::fromLatin1(p);
    return rest.left(1).toString();
}

bool IsReservedWord(QStringView word)
{
    static const QLatin1String words[] = {
        QLatin1String("break"),   QLatin1String("case"),       QLatin1String("catch"),      QLatin1String("class"),
        QLatin1String("const"),   QLatin1String("continue"),   QLatin1String("debugger"),   QLatin1String("default"),
        QLatin1String("delete"),  QLatin1String("do"),         QLatin1String("else"),       QLatin1String("enum"),
        QLatin1String("export"),  QLatin1String("extends"),    QLatin1String("false"),      QLatin1String("finally"),
        QLatin1String("for"),     QLatin1String("function"),   QLatin1String("if"),         QLatin1String("import"),
        QLatin1String("in"),      QLatin1String("instanceof"), QLatin1String("new"),        QLatin1String("null"),
        QLatin1String("return"),  QLatin1String("super"),      QLatin1String("switch"),     QLatin1String("this"),
        QLatin1String("throw"),   QLatin1String("true"),       QLatin1String("try"),        QLatin1String("typeof"),
        QLatin1String("var"),     QLatin1String("void"),       QLatin1String("while"),      QLatin1String("with"),
        QLatin1String("let"),     QLatin1String("static"),     QLatin1String("implements"), QLatin1String("interface"),
        QLatin1String("package"), QLatin1String("private"),    QLatin1String("protected"),  QLatin1String("public"),
        QLatin1String("yield"),   QLatin1String("await")};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The token as a message names it: the whole operator, the "}" that goes on with a template.
QString TokenText(const QString& source, const Token& t)
{
    if (t.Kind == Tok::Punct)
        return PunctuatorAt(source, t.Start);
    if (source.at(t.Start) == QLatin1Char('}'))
        return QStringLiteral("}");
    return Shown(QStringView(source).mid(t.Start, t.End - t.Start));
}

// Where line Line (1-based) of Text starts; the end of the text when it has fewer lines.
int LineStart(QStringView text, int line)
{
    qsizetype at = 0;
    for (int l = 1; l < line; ++l) {
        at = text.indexOf(QLatin1Char('\n'), at);
        if (at < 0)
            return int(text.size());
        ++at;
    }
    return int(at);
}

// The place of the source that a place of the output of TranslateJScript comes from; a place inside
// text the translation put in is the place of what it stands for.
int SourceOffset(const std::vector<TScriptTranslation::Edit>& edits, int offset)
{
    int shift = 0; // the output's length less the source's, before the edit
    for (const TScriptTranslation::Edit& e : edits) {
        const int from = e.From + shift;
        if (offset < from)
            break;
        if (offset < from + e.Added)
            return e.From;
        shift += e.Added - e.Length;
    }
    return offset - shift;
}

} // namespace

TScriptTranslation JScriptEngineError(const QString& source, const TScriptTranslation& translation,
                                      const QString& message, int line, int column)
{
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(source, tokens, &errorAt, &error, std::numeric_limits<int>::max()) || tokens.empty()) {
        TScriptTranslation t;
        t.ErrorMsg = message;
        t.ErrorLine = std::max(line, 1);
        t.ErrorColumn = 1;
        return t;
    }

    int offset = -1;
    if (line > 0 && column > 0) {
        const int js = std::min(LineStart(translation.Js, line) + column - 1, int(translation.Js.size()));
        offset = SourceOffset(translation.Edits, js);
    } else if (line > 0) {
        offset = LineStart(source, line);
    } else {
        // The engine names no place when a function is declared as the body of an if, a loop or an
        // else, which JavaScript allows only in a block.
        for (size_t k = 1; k < tokens.size(); ++k)
            if (IsWord(tokens, k, "function")
                && ((IsPunct(tokens, k - 1, ")") && tokens[k - 1].RegexAfter) || IsWord(tokens, k - 1, "else")
                    || IsWord(tokens, k - 1, "do")))
                return Failed(source, tokens[k].Start, QStringLiteral("SyntaxError: Unexpected token `function'"));
        offset = 0;
    }

    const auto at = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                     [](int o, const Token& t) { return o < t.End; });
    if (at == tokens.end()) {
        // The end of the text: a bracket left open is closed after the last token of its routine.
        std::vector<size_t> open;
        for (size_t k = 0; k < tokens.size(); ++k) {
            const QChar c = tokens[k].Kind == Tok::Punct ? tokens[k].Text().at(0) : QChar();
            if (tokens[k].Match < 0 && (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')))
                open.push_back(k);
        }
        size_t last = tokens.size() - 1;
        if (open.empty())
            return Failed(source, tokens[last].End, QStringLiteral("SyntaxError: Unexpected end of input"));
        // A routine written from the start of its line after one left open is the next routine,
        // not a part of the open one: the open one ends before it.
        for (size_t k = open.front() + 1; k < tokens.size(); ++k) {
            if (IsWord(tokens, k, "function")
                && (tokens[k].Start == 0 || source.at(tokens[k].Start - 1) == QLatin1Char('\n'))
                && (IsPunct(tokens, k - 1, ";") || IsPunct(tokens, k - 1, "{") || IsPunct(tokens, k - 1, "}"))) {
                last = k - 1;
                break;
            }
        }
        const QChar c = tokens[open.back()].Text().at(0);
        const QChar closer = c == QLatin1Char('(') ? QLatin1Char(')')
            : c == QLatin1Char('[')                ? QLatin1Char(']')
                                                   : QLatin1Char('}');
        return Failed(source, tokens[last].End, QStringLiteral("SyntaxError: Expected token `%1'").arg(closer));
    }

    const Token& tok = *at;
    const QString text = TokenText(source, tok);
    if (tok.Kind == Tok::Punct && tok.Match < 0
        && (text == QLatin1String(")") || text == QLatin1String("]") || text == QLatin1String("}")))
        return Failed(source, tok.Start, QStringLiteral("SyntaxError: Unexpected token `%1'").arg(text));
    static const QRegularExpression said(QStringLiteral("^SyntaxError: (Unexpected|Expected) token `(.*)'$"));
    const QRegularExpressionMatch m = said.match(message);
    if (m.hasMatch()) {
        // The engine names a kind of token ("numeric literal"), or none: the user's token is named.
        const QString expected = m.captured(2);
        const bool symbol = m.captured(1) == QLatin1String("Expected") && !expected.isEmpty()
            && std::none_of(expected.begin(), expected.end(), [](QChar c) { return c.isLetter(); });
        if (symbol)
            return Failed(source, tok.Start,
                          QStringLiteral("SyntaxError: Expected token `%1' before `%2'").arg(expected, text));
        if (tok.Kind == Tok::Ident && IsReservedWord(text))
            return Failed(source, tok.Start, QStringLiteral("SyntaxError: Unexpected reserved word `%1'").arg(text));
        return Failed(source, tok.Start, QStringLiteral("SyntaxError: Unexpected token `%1'").arg(text));
    }
    if (message.endsWith(QLatin1String("reserved word")))
        return Failed(source, tok.Start, QStringLiteral("%1 `%2'").arg(message, text));
    // The engine places a break or a continue outside a loop at the statement's end.
    for (const char* word : {"break", "continue"}) {
        if (!message.startsWith(QStringLiteral("SyntaxError: ") + QLatin1String(word), Qt::CaseInsensitive))
            continue;
        for (size_t k = size_t(at - tokens.begin()) + 1; k-- > 0;)
            if (IsWord(tokens, k, word))
                return Failed(source, tokens[k].Start, message);
    }
    return Failed(source, tok.Start, message);
}

void JsDeepestPoint(const QString& js, int* line, int* column)
{
    *line = 1;
    *column = 1;
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(js, tokens, &errorAt, &error, std::numeric_limits<int>::max()))
        return;
    // Every bracket is a level, and so is every operator or keyword since the last "," or ";" of its
    // bracket: a run of them nests too. A ";" before "else" ends no run, so "else if" chains count.
    std::vector<int> runs{0};
    int depth = 0, deepest = -1;
    size_t at = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.Kind == Tok::Punct) {
            const QChar c = t.Text().at(0);
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                runs.push_back(0);
                depth += 2;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
                if (runs.size() > 1) {
                    depth -= 2 + runs.back();
                    runs.pop_back();
                }
            } else if (c == QLatin1Char(',') || (c == QLatin1Char(';') && !IsWord(tokens, k + 1, "else"))) {
                depth -= runs.back();
                runs.back() = 0;
            } else {
                ++runs.back();
                ++depth;
            }
        } else if (t.Kind == Tok::Ident && (OperandFollows(t.Text()) || t.Text() == QLatin1String("if"))) {
            ++runs.back();
            ++depth;
        }
        if (depth > deepest) {
            deepest = depth;
            at = k;
        }
    }
    if (deepest < 0)
        return;
    const int start = tokens[at].Start;
    const QString before = js.left(start);
    *line = int(before.count(QLatin1Char('\n'))) + 1;
    *column = start - int(before.lastIndexOf(QLatin1Char('\n')));
}

std::vector<std::pair<int, QString>> JsRoutineLines(const QString& js)
{
    std::vector<std::pair<int, QString>> out;
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(js, tokens, &errorAt, &error, std::numeric_limits<int>::max()))
        return out;
    int line = 1, counted = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.Kind == Tok::Punct && t.Match > int(k)) {
            k = size_t(t.Match); // the inside of a bracket holds no routine of the library
            continue;
        }
        if (!IsWord(tokens, k, "function") || k + 1 >= tokens.size() || tokens[k + 1].Kind != Tok::Ident)
            continue;
        line += int(QStringView(js).mid(counted, t.Start - counted).count(QLatin1Char('\n')));
        counted = t.Start;
        out.emplace_back(line, tokens[k + 1].Text().toString());
    }
    return out;
}
