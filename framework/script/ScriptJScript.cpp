#include "ScriptBackEnd.h"
#include "ScriptFront.h"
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
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            while (i < n && (IdentPart(s.at(i)) || s.at(i) == QLatin1Char('.')))
                ++i;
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

struct Edit {
    int At;
    QString Text;
};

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

} // namespace

TScriptTranslation TranslateJScript(const QString& source, const TScriptNames& names)
{
    TScriptTranslation t;
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(source, tokens, &errorAt, &error)) {
        t.ErrorMsg = QStringLiteral("SyntaxError: ") + error;
        const QString before = source.left(errorAt);
        t.ErrorLine = int(before.count(QLatin1Char('\n'))) + 1;
        t.ErrorColumn = errorAt - int(before.lastIndexOf(QLatin1Char('\n')));
        return t;
    }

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
                const QString before = source.left(m->Start);
                t.ErrorMsg = ScriptBack::FaultText(TScriptLanguage::JScript, ScriptBack::TScriptFault::Member,
                                                   m->Text().toString(), classes.at(p));
                t.ErrorLine = int(before.count(QLatin1Char('\n'))) + 1;
                t.ErrorColumn = m->Start - int(before.lastIndexOf(QLatin1Char('\n')));
                return t;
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
    if (noValue) {
        const QString before = source.left(noValue->Start);
        t.ErrorMsg = QStringLiteral("'%1' returns no value").arg(noValue->Text());
        t.ErrorLine = int(before.count(QLatin1Char('\n'))) + 1;
        t.ErrorColumn = noValue->Start - int(before.lastIndexOf(QLatin1Char('\n')));
        return t;
    }
    std::vector<Edit> all;
    all.reserve(calls.size() + edits.size());
    std::merge(calls.begin(), calls.end(), edits.begin(), edits.end(), std::back_inserter(all),
               [](const Edit& a, const Edit& b) { return a.At < b.At; });
    QString js;
    js.reserve(source.size() + int(all.size()) * 40);
    int at = 0;
    for (const Edit& e : all) {
        js += QStringView(source).mid(at, e.At - at);
        js += e.Text;
        at = e.At;
    }
    js += QStringView(source).mid(at);
    t.Js = js;
    return t;
}

bool JsUnclosedBracket(const QString& js, int* line, int* column, QChar* closer)
{
    std::vector<Token> tokens;
    int errorAt = 0;
    QString error;
    if (!Tokenize(js, tokens, &errorAt, &error, std::numeric_limits<int>::max()))
        return false;
    const Token* unclosed = nullptr;
    for (const Token& t : tokens) {
        if (t.Kind != Tok::Punct || t.Match >= 0)
            continue;
        const QChar c = t.Text().at(0);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            unclosed = &t;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            return false; // a bracket closed by the wrong one: the engine's place is the better
    }
    if (!unclosed)
        return false;
    const QChar c = unclosed->Text().at(0);
    *closer = c == QLatin1Char('(') ? QLatin1Char(')') : c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('}');
    const int end = tokens.back().End;
    const QString before = js.left(end);
    *line = int(before.count(QLatin1Char('\n'))) + 1;
    *column = end - int(before.lastIndexOf(QLatin1Char('\n')));
    return true;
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
