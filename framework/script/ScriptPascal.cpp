// PascalScript to JavaScript: a recursive-descent parser that writes the JavaScript of each
// construct on the construct's own line. Names are resolved at compile time (the user's in any
// letter case to their declaration, the engine's to their canonical spelling), and the operators
// that JavaScript spells differently by operand type (and, or, xor, not) are chosen from the
// operands' declared types, so that typed code runs as directly as hand-written JavaScript.
// Declared types go further: a record's fields, an array's bounds and a class's members are
// checked when the library compiles; records and static arrays are copied when assigned, as
// Pascal's values are.
#include "ScriptBackEnd.h"
#include "ScriptFront.h"
#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

using namespace ScriptBack;

namespace {

// ---- lexer ---------------------------------------------------------------------------------------

const QSet<QString>& Keywords()
{
    // Keywords are matched against the upper-cased spelling, so they are case-insensitive. Words
    // such as OUT, FORWARD, ON, OTHERWISE, EXIT and BREAK are not in the set. They lex as
    // identifiers, and the parser recognises them by their Upper text where they matter.
    static const QSet<QString> words{
        QStringLiteral("AND"),       QStringLiteral("ARRAY"),    QStringLiteral("BEGIN"),  QStringLiteral("CASE"),
        QStringLiteral("CONST"),     QStringLiteral("DIV"),      QStringLiteral("DO"),     QStringLiteral("DOWNTO"),
        QStringLiteral("ELSE"),      QStringLiteral("END"),      QStringLiteral("EXCEPT"), QStringLiteral("FINALLY"),
        QStringLiteral("FOR"),       QStringLiteral("FUNCTION"), QStringLiteral("IF"),     QStringLiteral("IN"),
        QStringLiteral("MOD"),       QStringLiteral("NOT"),      QStringLiteral("OF"),     QStringLiteral("OR"),
        QStringLiteral("PROCEDURE"), QStringLiteral("PROGRAM"),  QStringLiteral("RAISE"),  QStringLiteral("REPEAT"),
        QStringLiteral("SHL"),       QStringLiteral("SHR"),      QStringLiteral("THEN"),   QStringLiteral("TO"),
        QStringLiteral("TRY"),       QStringLiteral("TYPE"),     QStringLiteral("UNTIL"),  QStringLiteral("USES"),
        QStringLiteral("VAR"),       QStringLiteral("WHILE"),    QStringLiteral("WITH"),   QStringLiteral("XOR"),
        QStringLiteral("IS"),        QStringLiteral("AS"),       QStringLiteral("NIL"),    QStringLiteral("RECORD")};
    return words;
}

bool IsHex(QChar c)
{
    // Hex letters are accepted in either case by lowering them, so "$ff" and "$FF" both lex as hex
    // numbers.
    return IsDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
}

// Reads the whole source in one pass into a token vector. Before each token is read, blanks and
// comments are skipped. Each token records the line and column of its first character. The last
// token pushed is the one made when the input is exhausted.
class PascalLexer : SourceCursor {
public:
    explicit PascalLexer(const QString& src) : SourceCursor(src) {}

    std::vector<Token> Run()
    {
        std::vector<Token> tokens = TokenRoom();
        for (;;) {
            // Skipping first makes the recorded position that of the token's first character, not
            // of the comment or space before it.
            SkipBlanks();
            Token t;
            t.Line = m_line;
            t.Col = m_col;
            if (AtEnd()) {
                tokens.push_back(Closed(t));
                return tokens;
            }
            const QChar c = Peek();
            if (c.isLetter() || c == QLatin1Char('_')) {
                t.Text = Name();
                t.Upper = t.Text.toUpper();
                t.Kind = Keywords().contains(t.Upper) ? TokKind::Keyword : TokKind::Ident;
            } else if (IsDigit(c) || (c == QLatin1Char('$') && IsHex(Peek(1)))) {
                Number(t);
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
                String(t);
            } else {
                // The two-character operators are tried before the single symbols, so ":=" is one
                // token rather than ":" followed by "=", and ".." is not read as two points.
                static const char* const pairs[] = {":=", "<=", ">=", "<>", ".."};
                t.Kind = TokKind::Op;
                for (const char* p : pairs) {
                    if (LooksAt(QLatin1String(p))) {
                        t.Text = QLatin1String(p);
                        break;
                    }
                }
                if (t.Text.isEmpty()) {
                    static const QString singles = QStringLiteral("()[],;:.=<>+-*/^@");
                    if (!singles.contains(c))
                        throw CompileError{QStringLiteral("Illegal character in input file: '%1'").arg(c), t.Line,
                                           t.Col};
                    t.Text = SymbolText(c);
                }
                // For operators Upper is the same text, and the parser compares tokens through it.
                t.Upper = t.Text;
                Skip(t.Text.size());
            }
            tokens.push_back(Closed(t));
        }
    }

private:
    // Whitespace, "//" line comments and both kinds of block comment are skipped until a token
    // starts. A line comment stops before its newline, which the next pass consumes as a space.
    // Block comments do not nest, so "{ a { b }" closes at the first "}".
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const QChar c = Peek();
            if (c.isSpace()) {
                Advance();
            } else if (c == QLatin1Char('/') && Peek(1) == QLatin1Char('/')) {
                while (!AtEnd() && Peek() != QLatin1Char('\n'))
                    Advance();
            } else if (c == QLatin1Char('{') || (c == QLatin1Char('(') && Peek(1) == QLatin1Char('*'))) {
                // The opening position is kept so that an unterminated comment is reported where
                // it began, not at the end of the file.
                const int line = m_line, column = m_col;
                const QLatin1String close = c == QLatin1Char('{') ? QLatin1String("}") : QLatin1String("*)");
                Advance();
                if (c == QLatin1Char('('))
                    Advance();
                while (!AtEnd() && !LooksAt(close))
                    Advance();
                if (AtEnd())
                    throw CompileError{QStringLiteral("Unterminated comment"), line, column};
                // Consumes the closer: one character for "}", two for "*)".
                for (int i = 0; i < close.size(); ++i)
                    Advance();
            } else {
                return;
            }
        }
    }

    void Number(Token& t)
    {
        // Decimal text goes through JsDecimal before it is stored. Hex text is rewritten directly,
        // so "$1F" becomes the token text "0x1F".
        t.Kind = TokKind::Number;
        if (Peek() == QLatin1Char('$')) {
            Advance();
            QString digits;
            while (!AtEnd() && IsHex(Peek()))
                digits += Advance();
            t.Text = QStringLiteral("0x") + digits;
            t.Upper = t.Text;
            return;
        }
        while (!AtEnd() && IsDigit(Peek()))
            t.Text += Advance();
        // "1..5" is a range, not a number with a point.
        if (Peek() == QLatin1Char('.') && IsDigit(Peek(1))) {
            t.Text += Advance();
            while (!AtEnd() && IsDigit(Peek()))
                t.Text += Advance();
        }
        // An exponent is taken only when a digit, or a sign and then a digit, follows the "e". In
        // "2e" the "e" is left for the next token. In "1.5e-3" the next two reads take "e" and
        // "-", and the loop takes "3".
        if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E'))
            && (IsDigit(Peek(1))
                || ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && IsDigit(Peek(2))))) {
            t.Text += Advance();
            t.Text += Advance();
            while (!AtEnd() && IsDigit(Peek()))
                t.Text += Advance();
        }
        t.Text = JsDecimal(t.Text);
        t.Upper = t.Text;
    }

    // 'it''s'#13#10'next' is one string.
    void String(Token& t)
    {
        // The loop alternates quoted parts and #codes and stops at the first character that is
        // neither, so 'a'#13'b' becomes a single token holding a, a carriage return and b.
        t.Kind = TokKind::String;
        QString value;
        while (!AtEnd()) {
            const QChar c = Peek();
            if (c == QLatin1Char('\'')) {
                const int column = m_col;
                Advance();
                for (;;) {
                    // A quoted part cannot run past a newline or the end of input. The error names
                    // the column of the part's opening quote.
                    if (AtEnd() || Peek() == QLatin1Char('\n'))
                        throw CompileError{QStringLiteral("Unterminated string"), m_line, column};
                    // A quote ends the part unless another quote follows it at once. In that case
                    // the second quote is appended as a literal quote, which turns 'it''s' into
                    // it's.
                    if (Peek() == QLatin1Char('\'')) {
                        Advance();
                        if (Peek() != QLatin1Char('\''))
                            break;
                    }
                    value += Advance();
                }
            } else if (c == QLatin1Char('#')) {
                const int column = m_col;
                Advance();
                QString digits;
                bool ok = false;
                uint code = 0;
                if (Peek() == QLatin1Char('$')) {
                    Advance();
                    while (!AtEnd() && IsHex(Peek()))
                        digits += Advance();
                    code = digits.toUInt(&ok, 16);
                } else {
                    while (!AtEnd() && IsDigit(Peek()))
                        digits += Advance();
                    code = digits.toUInt(&ok, 10);
                }
                // A "#" with no digits fails because toUInt reports failure. A code above 0xFFFF,
                // such as #$10000, fails because a character here is one UTF-16 unit.
                if (!ok || code > 0xFFFF)
                    throw CompileError{QStringLiteral("Invalid character code"), m_line, column};
                value += QChar(char16_t(code));
            } else {
                break;
            }
        }
        t.Text = value;
        // Upper holds one fixed quote character for every string token, not the string's value.
        // The value itself is kept only in Text.
        t.Upper = QStringLiteral("'");
    }
};

// ---- types ---------------------------------------------------------------------------------------

// A declared type: a simple one, a class of the engine, or the script's own record, enumeration or
// array.
struct PType;
using PTypeRef = std::shared_ptr<const PType>;
// PType objects are built once while declarations are read and then shared through PTypeRef, which
// points to const. Which fields mean something depends on K: Fields for records, Count for
// enumerations, and Dynamic, Low, High and Elem for arrays.
struct PType {
    enum Kind { Simple, Class, Record, Enum, Array } K = Simple;
    // Set for Simple types, and set to Ty::Obj for classes made in TypeRef and by "as".
    Ty Base = Ty::Unknown;
    QString Name; // a class's name; a record's or enumeration's type name
    std::vector<std::pair<QString, PTypeRef>> Fields; // of a record, as declared
    int Count = 0; // values of an enumeration
    bool Dynamic = false; // an array: "array of T"
    // The defaults 0 and -1 describe an empty range. TypeRef sets both bounds for every static
    // array it builds.
    qint64 Low = 0, High = -1; // a static array's bounds
    // The element type of an array. A static array of several dimensions is a chain of these.
    PTypeRef Elem;
};

PTypeRef SimpleType(Ty t)
{
    // Each call makes a new object, so two simple types are never the same pointer even when their
    // Base matches.
    auto p = std::make_shared<PType>();
    p->Base = t;
    return p;
}

Ty BaseOf(const PTypeRef& t)
{
    // This is the Ty used to choose operators. A missing type is Unknown, an enumeration counts as
    // Int, and records, arrays and classes all count as Obj.
    if (!t)
        return Ty::Unknown;
    switch (t->K) {
    case PType::Simple: return t->Base;
    case PType::Enum: return Ty::Int;
    default: return Ty::Obj;
    }
}

// Records and static arrays are values: an assignment copies them.
bool IsValue(const PTypeRef& t)
{
    return t && (t->K == PType::Record || (t->K == PType::Array && !t->Dynamic));
}

const std::pair<QString, PTypeRef>* FieldOf(const PTypeRef& t, const QString& name)
{
    // A case-insensitive linear search over the record's fields in declaration order. The pointer
    // returned points into t->Fields. Anything that is not a record gives nullptr.
    if (!t || t->K != PType::Record)
        return nullptr;
    for (const auto& f : t->Fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The first value of a variable of the type.
Js DefaultOf(const PTypeRef& t)
{
    // Builds the JavaScript text of the initial value. A record is the object literal of its
    // fields' own defaults, built recursively and wrapped in __tw_rec. A static array passes its
    // element count and a function returning the element default. For array[1..3] of Integer the
    // count is 3 - 1 + 1 = 3. Because a function is passed, each call yields a freshly built
    // default.
    if (!t)
        return Js("undefined");
    switch (t->K) {
    case PType::Simple: return Js(ScriptBack::DefaultOf(t->Base));
    case PType::Class: return Js("null");
    case PType::Enum: return Js("0");
    case PType::Record: {
        std::vector<Js> fields;
        for (const auto& [name, type] : t->Fields)
            fields.push_back(JsString(name) + ": " + DefaultOf(type));
        return "__tw_rec({" + Join(fields, ", ") + "})";
    }
    case PType::Array:
        if (t->Dynamic)
            return Js("[]");
        return QStringLiteral("__tw_arr([%1], function () { return ").arg(t->High - t->Low + 1) + DefaultOf(t->Elem)
            + "; })";
    }
    return Js("undefined");
}

// ---- the parser ----------------------------------------------------------------------------------

struct Param {
    // The name as written in the header, keeping its case. JsName turns it into the JavaScript
    // name when the body is read.
    QString Name; // as declared
    // Set for "var" and "out" parameters. "const" parameters and unmarked ones are passed by
    // value.
    bool ByRef = false;
    // Null when the header gives the parameter no ": Type".
    PTypeRef Type;
};

// Built by Header. It is shared through shared_ptr between m_known, the routine's Symbol and call
// sites, so the body's header can replace the one found earlier.
struct Routine {
    QString Name; // as declared
    bool IsFunction = false;
    PTypeRef Result;
    std::vector<Param> Params;
};

struct Symbol {
    // Var symbols can be assigned. Const symbols hold enumeration values and declared constants.
    // Routine_ symbols carry Proc.
    enum Kind { Var, Const, Routine_ } SymKind = Var;
    // The JavaScript text that stands for the name. For an enumeration value this is its number as
    // text.
    QString Js;
    PTypeRef Type;
    std::shared_ptr<Routine> Proc;
    // Set for enumeration values and for constants written as one numeric literal. ConstInteger
    // uses such values as array bounds.
    bool HasValue = false; // a constant whose integer value is known
    qint64 Value = 0;
};

// JavaScript of a construct: its pieces on their lines, a blank between pieces.
struct Code {
    // Each piece of J may carry the source line it belongs to, which is how Js::At tags it.
    Js J;
    bool Empty() const { return J.IsEmpty(); }
    int First() const { return J.FirstLine(); }
    void Add(int line, const QString& text)
    {
        // Empty text adds nothing. Other text gets a leading space, so pieces joined in order stay
        // apart.
        if (!text.isEmpty())
            J += Js::At(line, QLatin1Char(' ') + text);
    }
    void Add(const QString& text)
    {
        if (!text.isEmpty())
            J += Js(QLatin1Char(' ') + text);
    }
    void Add(const Code& c) { J += c.J; }
    void Add(const Js& j) { J += j; }
};

// The result of parsing an expression: its JavaScript text plus what the parser knows about its
// type and whether it can be written to.
struct Expr {
    Code C;
    // The simple type that picks operators. Unknown means the parser cannot tell, and then a
    // runtime helper decides.
    Ty Type = Ty::Unknown;
    PTypeRef Full; // the declared type, when the expression has one
    // A function from value text to assignment text. Compound targets wrap an outer Assign, as the
    // string-character case in Index does.
    TAssign Assign; // writes a value to it; none when it cannot be assigned
    bool StringVar = false; // a variable declared as a string (s[i] works on it)
    bool Called = false; // a call already (a routine, a method with arguments)
    bool PlainVar = false; // a variable of the script, as it stands
};

// What "with" opened: the object, once evaluated, and its type.
struct WithScope {
    // The fresh variable that holds the evaluated object.
    QString Js;
    PTypeRef Type;
};

// A recursive-descent parser that returns JavaScript while it reads. Symbols and type names live
// in two stacks of scopes, and these are always pushed and popped together. m_known holds every
// routine header found so far. m_routines, m_catches, m_withs and m_loops describe the construct
// being read, so that Exit, raise, bare names and break know where they are. m_fresh numbers the
// helper variables.
class Parser : TokenCursor {
public:
    Parser(std::vector<Token> tokens, const TScriptNames& names) : TokenCursor(std::move(tokens)), m_names(names) {}

    Code Run()
    {
        // The outermost scope holds the library's globals. PreScan opens and closes its own
        // scratch scope above it.
        m_scopes.emplace_back();
        m_types.emplace_back();
        PreScan();
        Code out;
        // "program Name;" is read and dropped.
        if (Peek().Is("PROGRAM")) {
            Next();
            Ident();
            Expect(";");
        }
        // The unit names after "uses" are only checked to be identifiers, and none of them is
        // looked up.
        if (Peek().Is("USES")) {
            Next();
            do
                Ident();
            while (Accept(","));
            Expect(";");
        }
        out.Add(Declarations());
        if (Peek().Is("BEGIN")) {
            const Token& begin = Next();
            Code main;
            // The main block becomes a function that is called at once. This gives a bare "exit"
            // outside any routine, which ExitStatement writes as "return;", a function to return
            // from.
            main.Add(begin.Line, QStringLiteral("(function () {"));
            main.Add(StatementList({"END"}));
            const Token& end = Expect("END", QStringLiteral("'end' expected"));
            main.Add(end.Line, QStringLiteral("})();"));
            ExpectAfter(".", QStringLiteral("'.' expected"));
            out.Add(main);
            return out; // anything after "end." is not read
        }
        // A library without a main block must end right after its declarations.
        if (Peek().Kind != TokKind::End)
            Fail(Peek(), QStringLiteral("'begin' expected"));
        return out;
    }

private:
    // ---- tokens ----
    const Token& Previous() const { return Prev(); }
    bool Accept(const char* what)
    {
        if (!Peek().Is(what))
            return false;
        Next();
        return true;
    }
    [[noreturn]] static void Fail(const Token& at, const QString& message)
    {
        // At the end of input, the general "Expression expected" is reported as "Unexpected end of
        // file". Every other message stays as given.
        if (at.Kind == TokKind::End)
            throw CompileError{
                message == QLatin1String("Expression expected") ? QStringLiteral("Unexpected end of file") : message,
                at.Line, at.Col};
        throw CompileError{message, at.Line, at.Col};
    }
    // What is missing is reported where it was due: right after the token before it when the
    // next token stands on a later line.
    [[noreturn]] void FailExpected(const QString& message) const
    {
        const Token& next = Peek();
        // The m_pos check keeps Previous() from being read before any token has been consumed. For
        // "x := 1" followed by "y := 2" on the next line, the missing ";" is reported at the end
        // of "1", not at "y".
        if (m_pos > 0 && next.Line > Previous().EndLine)
            throw CompileError{message, Previous().EndLine, Previous().EndCol};
        throw CompileError{message, next.Line, next.Col};
    }
    const Token& Expect(const char* what, const QString& message = QString())
    {
        // The default message is the lower-cased expected text, so Expect("END") reports "'end'
        // expected". On success the consumed token is returned.
        if (!Peek().Is(what))
            FailExpected(message.isEmpty() ? QStringLiteral("'%1' expected").arg(QString::fromLatin1(what).toLower())
                                           : message);
        return Next();
    }
    void ExpectAfter(const char* what, const QString& message)
    {
        if (!Peek().Is(what))
            FailExpected(message);
        Next();
    }
    const Token& Ident()
    {
        // Keywords lex as TokKind::Keyword and are rejected here, so "var begin: Integer;" fails
        // with "Identifier expected".
        if (Peek().Kind != TokKind::Ident)
            FailExpected(QStringLiteral("Identifier expected"));
        return Next();
    }

    // ---- names ----
    QString Fresh(const char* stem) { return QStringLiteral("__tw_%1%2").arg(QLatin1String(stem)).arg(++m_fresh); }

    // Declared names go through SafeName for their JavaScript spelling. Lookups use the
    // upper-cased form, which makes names case-insensitive.
    static QString JsName(const QString& declared) { return SafeName(declared); }

    void Declare(const Token& name, Symbol symbol)
    {
        // Only the innermost scope is checked, for both symbols and type names. An inner
        // declaration may therefore hide an outer one, but may not repeat a name from its own
        // scope.
        auto& scope = m_scopes.back();
        if (scope.contains(name.Upper) || m_types.back().contains(name.Upper))
            Fail(name, QStringLiteral("Identifier redeclared: '%1'").arg(name.Text));
        scope.insert(name.Upper, std::move(symbol));
    }

    const Symbol* Find(const QString& upper) const
    {
        // Scopes are searched from the innermost outward, so the nearest declaration wins.
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
            const auto found = it->constFind(upper);
            if (found != it->constEnd())
                return &*found;
        }
        return nullptr;
    }

    PTypeRef FindType(const QString& upper) const
    {
        // Type names resolve innermost first, the same way Find resolves symbols.
        for (auto it = m_types.rbegin(); it != m_types.rend(); ++it) {
            const auto found = it->constFind(upper);
            if (found != it->constEnd())
                return *found;
        }
        return nullptr;
    }

    void OpenScope()
    {
        m_scopes.emplace_back();
        m_types.emplace_back();
    }
    void CloseScope()
    {
        m_scopes.pop_back();
        m_types.pop_back();
    }

    // Routine headers of the whole library, so that a routine may be called before its body.
    void PreScan()
    {
        // Every "procedure" or "function" followed by an identifier is read with Header. The
        // position is saved and restored around each read, and headers that fail are skipped. The
        // first header of a name is kept. At this point only script types declared in outer scopes
        // are known, and none has been read yet, so a script type name in a parameter is taken for
        // a class.
        OpenScope(); // what a header declares is declared again with its routine
        // The bound i + 1 < size guarantees that m_t[i + 1] exists when it is tested.
        for (size_t i = 0; i + 1 < m_t.size(); ++i) {
            if (!(m_t[i].Is("PROCEDURE") || m_t[i].Is("FUNCTION")) || m_t[i + 1].Kind != TokKind::Ident)
                continue;
            const size_t save = m_pos;
            m_pos = i;
            try {
                auto r = Header();
                if (!m_known.contains(r->Name.toUpper()))
                    m_known.insert(r->Name.toUpper(), r);
            } catch (const CompileError&) {
                // reported when the declaration itself is read
            }
            m_pos = save;
        }
        CloseScope();
    }

    // "procedure Name(params);" or "function Name(params): Type;" (the final ";" is read). Before
    // the library's types are known (PreScan), a type name of the library is taken for a class.
    std::shared_ptr<Routine> Header()
    {
        // In "procedure P(var a, b: Integer; c)" the result is three parameters: a and b by
        // reference and typed Integer, and c by value with a null type. A default value after "="
        // is parsed and thrown away. Calls therefore have to pass every parameter.
        auto r = std::make_shared<Routine>();
        r->IsFunction = Next().Is("FUNCTION");
        r->Name = Ident().Text;
        if (Accept("(")) {
            if (!Peek().Is(")")) {
                do {
                    bool byRef = false;
                    // "out" is not a keyword, so it is recognised by its Upper text. It is treated
                    // exactly like "var".
                    if (Peek().Is("VAR") || Peek().Upper == QLatin1String("OUT")) {
                        Next();
                        byRef = true;
                    } else if (Peek().Is("CONST")) {
                        Next();
                    }
                    std::vector<QString> names{Ident().Text};
                    while (Accept(","))
                        names.push_back(Ident().Text);
                    PTypeRef type;
                    if (Accept(":"))
                        type = TypeRef();
                    if (Accept("="))
                        Expression();
                    for (const QString& n : names)
                        r->Params.push_back({n, byRef, type});
                } while (Accept(";"));
            }
            Expect(")");
        }
        if (r->IsFunction) {
            Expect(":");
            r->Result = TypeRef();
        }
        Expect(";");
        return r;
    }

    // A constant integer of a bound: a literal, or a constant declared with one.
    qint64 ConstInteger()
    {
        // Only one leading minus is taken. A named constant qualifies only when its HasValue is
        // set, which covers enumeration values and constants written as a single literal.
        bool negative = false;
        if (Peek().Is("-")) {
            Next();
            negative = true;
        }
        const Token& t = Peek();
        qint64 v = 0;
        bool ok = false;
        if (t.Kind == TokKind::Number) {
            // Base 0 lets toLongLong read the "0x" prefix the lexer writes for "$" numbers, so
            // "$10" gives 16.
            v = t.Text.toLongLong(&ok, 0);
        } else if (t.Kind == TokKind::Ident) {
            const Symbol* s = Find(t.Upper);
            ok = s && s->HasValue;
            v = ok ? s->Value : 0;
        }
        if (!ok)
            Fail(t, QStringLiteral("Constant expression expected"));
        Next();
        return negative ? -v : v;
    }

    PTypeRef TypeRef()
    {
        const auto nest = Nest();
        // Handles "array of T", "array[bounds] of T", "record ... end", "(values)" and named
        // types. A name is looked up first among the script's types, then among the simple types.
        // Failing both, it becomes a class of the engine under its canonical spelling.
        const Token& t = Peek();
        if (t.Is("ARRAY")) {
            Next();
            if (!Accept("[")) {
                Expect("OF", QStringLiteral("'of' expected"));
                auto a = std::make_shared<PType>();
                a->K = PType::Array;
                a->Dynamic = true;
                a->Elem = TypeRef();
                return a;
            }
            // array[1..3, 0..1] of T is array[1..3] of array[0..1] of T.
            std::vector<std::pair<qint64, qint64>> bounds;
            do {
                const Token& at = Peek();
                const qint64 lo = ConstInteger();
                Expect("..", QStringLiteral("'..' expected"));
                const qint64 hi = ConstInteger();
                // Each dimension must hold at least one element and fewer than 10,000,000. "1..0"
                // fails, and "0..9999999" fails because 9999999 - 0 is not below the limit.
                if (hi < lo || hi - lo >= 10000000)
                    Fail(at, QStringLiteral("Invalid array bounds"));
                bounds.emplace_back(lo, hi);
            } while (Accept(","));
            Expect("]", QStringLiteral("']' expected"));
            Expect("OF", QStringLiteral("'of' expected"));
            PTypeRef elem = TypeRef();
            // The bounds are walked from the last one back, so the last dimension wraps the
            // element type first and the first dimension ends up outermost.
            for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
                auto a = std::make_shared<PType>();
                a->K = PType::Array;
                a->Low = it->first;
                a->High = it->second;
                a->Elem = elem;
                elem = a;
            }
            return elem;
        }
        if (t.Is("RECORD"))
            return RecordType(QString());
        if (t.Is("(")) {
            auto e = std::make_shared<PType>();
            e->K = PType::Enum;
            EnumValues(e);
            return e;
        }
        if (t.Kind != TokKind::Ident)
            FailExpected(QStringLiteral("Type expected"));
        Next();
        if (PTypeRef declared = FindType(t.Upper))
            return declared;
        const Ty simple = TypeOfName(t.Upper);
        // TObject becomes a simple object type rather than a class, so members reached through it
        // are not checked by CheckMember.
        if (simple != Ty::Obj || t.Is("TOBJECT"))
            return SimpleType(simple);
        auto c = std::make_shared<PType>();
        c->K = PType::Class;
        c->Base = Ty::Obj;
        const QString canonical = m_names.FindGlobal(t.Text);
        // A name the engine does not know is kept as written.
        c->Name = canonical.isEmpty() ? t.Text : canonical;
        return c;
    }

    // "record A, B: Integer; C: String; end" (the "record" is next).
    PTypeRef RecordType(const QString& name)
    {
        // An anonymous record has an empty name. The loop ends at the first token that is not an
        // identifier, so the ";" after the last field is optional.
        Next();
        auto r = std::make_shared<PType>();
        r->K = PType::Record;
        r->Name = name;
        while (Peek().Kind == TokKind::Ident) {
            std::vector<const Token*> names{&Ident()};
            while (Accept(","))
                names.push_back(&Ident());
            Expect(":", QStringLiteral("':' expected"));
            const PTypeRef type = TypeRef();
            for (const Token* n : names) {
                // Field names are compared without regard to case, so "A" and "a" in one record
                // collide.
                if (FieldOf(r, n->Text))
                    Fail(*n, QStringLiteral("Identifier redeclared: '%1'").arg(n->Text));
                r->Fields.emplace_back(n->Text, type);
            }
            if (!Accept(";"))
                break;
        }
        Expect("END", QStringLiteral("'end' expected"));
        return r;
    }

    // "(clRed, clGreen)": each value becomes a constant of the enumeration.
    void EnumValues(const std::shared_ptr<PType>& e)
    {
        // Values are numbered from 0 in order of declaration. For (clRed, clGreen), clRed is the
        // constant "0", clGreen is "1", and Count ends at 2. They are declared in the current
        // scope, so they clash with any other name already there.
        Next();
        do {
            const Token& v = Ident();
            Symbol s;
            s.SymKind = Symbol::Const;
            s.Js = QString::number(e->Count);
            s.Type = e;
            s.HasValue = true;
            s.Value = e->Count;
            Declare(v, s);
            ++e->Count;
        } while (Accept(","));
        Expect(")", QStringLiteral("')' expected"));
    }

    // ---- declarations ----

    // var, const, type and routines, up to the block's "begin".
    Code Declarations()
    {
        // Sections may repeat and come in any order. Each var, const or type section goes on for
        // as long as an identifier follows it. Only var, const and routine declarations produce
        // JavaScript; type sections only record their types.
        Code out;
        while (true) {
            const Token& t = Peek();
            if (t.Is("VAR")) {
                Next();
                while (Peek().Kind == TokKind::Ident)
                    out.Add(VarDeclaration());
            } else if (t.Is("CONST")) {
                Next();
                while (Peek().Kind == TokKind::Ident)
                    out.Add(ConstDeclaration());
            } else if (t.Is("TYPE")) {
                Next();
                while (Peek().Kind == TokKind::Ident)
                    TypeDeclaration();
            } else if (t.Is("PROCEDURE") || t.Is("FUNCTION")) {
                out.Add(RoutineDeclaration());
            } else {
                break;
            }
        }
        return out;
    }

    void TypeDeclaration()
    {
        const Token& name = Ident();
        Expect("=", QStringLiteral("'=' expected"));
        PTypeRef type;
        // A named record or enumeration gets the type's name. Any other form, such as an alias or
        // an array, is the shared type that TypeRef returns.
        if (Peek().Is("RECORD")) {
            type = RecordType(name.Text);
        } else if (Peek().Is("(")) {
            auto e = std::make_shared<PType>();
            e->K = PType::Enum;
            e->Name = name.Text;
            EnumValues(e);
            type = e;
        } else {
            type = TypeRef();
        }
        ExpectAfter(";", QStringLiteral("';' expected"));
        // The redeclaration check runs after the type has been read, so an enumeration's values
        // are already declared by then. The name becomes visible only after the whole type has
        // been read.
        if (m_types.back().contains(name.Upper) || m_scopes.back().contains(name.Upper))
            Fail(name, QStringLiteral("Identifier redeclared: '%1'").arg(name.Text));
        m_types.back().insert(name.Upper, type);
    }

    Code VarDeclaration()
    {
        // The initializer is parsed before any of the names is declared, so it cannot refer to
        // them.
        std::vector<const Token*> names{&Ident()};
        while (Accept(","))
            names.push_back(&Ident());
        Expect(":");
        const PTypeRef type = TypeRef();
        Code init;
        if (Accept("=")) {
            Expr e = Expression();
            init = e.C;
        }
        ExpectAfter(";", QStringLiteral("';' expected"));
        Code out;
        // "var" is placed on the first name's line and each "name =" on that name's own line. "var
        // a, b: Integer;" becomes one "var a = ..., b = ...;" with each name getting its own
        // default.
        out.Add(names.front()->Line, QStringLiteral("var"));
        for (size_t i = 0; i < names.size(); ++i) {
            const QString js = JsName(names[i]->Text);
            Symbol s;
            s.Js = js;
            s.Type = type;
            Declare(*names[i], s);
            out.Add(names[i]->Line, js + QStringLiteral(" ="));
            if (!init.Empty())
                out.Add(IsValue(type) ? "__tw_copy(" + init.J + ")" : init.J);
            else
                out.Add(DefaultOf(type));
            out.Add(i + 1 < names.size() ? QStringLiteral(",") : QStringLiteral(";"));
        }
        return out;
    }

    Code ConstDeclaration()
    {
        const Token& name = Ident();
        PTypeRef type;
        if (Accept(":"))
            type = TypeRef();
        Expect("=");
        const Token& first = Peek();
        // A value counts as known only when it is a single numeric token followed straight by ";".
        // "const N = 10;" qualifies, but "const N = 5 + 5;" and "const N = -10;" do not.
        const bool literal = first.Kind == TokKind::Number && !Peek(1).Is("..") && Peek(1).Is(";");
        Expr e = Expression();
        ExpectAfter(";", QStringLiteral("';' expected"));
        const QString js = JsName(name.Text);
        Symbol s;
        s.SymKind = Symbol::Const;
        s.Js = js;
        // Without ": Type", the constant takes the simple type of its expression.
        s.Type = type ? type : SimpleType(e.Type);
        if (literal) {
            bool ok = false;
            // For "1.5", toLongLong fails, which leaves HasValue false. Hex text from "$" reads
            // correctly through base 0.
            s.Value = first.Text.toLongLong(&ok, 0);
            s.HasValue = ok;
        }
        Declare(name, s);
        Code out;
        out.Add(name.Line, QStringLiteral("var %1 =").arg(js));
        out.Add(e.C);
        out.Add(QStringLiteral(";"));
        return out;
    }

    static Symbol RoutineSymbol(const std::shared_ptr<Routine>& r)
    {
        // Proc is kept so that calls can check argument counts and var parameters. Type is the
        // function's result, or null for a procedure.
        Symbol s;
        s.SymKind = Symbol::Routine_;
        s.Js = JsName(r->Name);
        s.Type = r->Result;
        s.Proc = r;
        return s;
    }

    Code RoutineDeclaration()
    {
        // "forward" only records the header. After it the body is read in a new scope: parameters,
        // local declarations, then statements. A function becomes "var Result = default; try {
        // __tw_body: { ... } } finally { __tw_out = [params]; } return Result;". A procedure gets
        // the same try and finally without Result.
        const auto nest = Nest();
        const Token& start = Peek();
        const Token& nameTok = Peek(1);
        auto r = Header();
        if (Peek().Upper == QLatin1String("FORWARD")) {
            Next();
            Expect(";");
            // A forward declaration declares the name only when no visible symbol has it, and it
            // always updates m_known.
            if (!Find(nameTok.Upper))
                Declare(nameTok, RoutineSymbol(r));
            m_known.insert(nameTok.Upper, r);
            return {};
        }
        // Only the innermost scope counts here. If a symbol there already has the name, it must be
        // a routine, as a forward declaration leaves it, and its Proc is then replaced by this
        // header.
        const Symbol* existing = m_scopes.back().contains(nameTok.Upper) ? &m_scopes.back()[nameTok.Upper] : nullptr;
        if (existing && existing->SymKind != Symbol::Routine_)
            Fail(nameTok, QStringLiteral("Identifier redeclared: '%1'").arg(nameTok.Text));
        if (!existing) {
            Declare(nameTok, RoutineSymbol(r));
        } else {
            m_scopes.back()[nameTok.Upper].Proc = r;
        }
        m_known.insert(nameTok.Upper, r);

        Code out;
        QStringList params;
        OpenScope();
        Code copies; // value parameters of a record or array type are the routine's own
        for (const Param& p : r->Params) {
            const QString js = JsName(p.Name);
            // Each parameter is declared with a copy of the routine's name token, so a duplicate
            // parameter is reported at the routine's name.
            Token pt = nameTok;
            pt.Text = p.Name;
            pt.Upper = p.Name.toUpper();
            Symbol s;
            s.Js = js;
            s.Type = p.Type;
            Declare(pt, s);
            params << js;
            // Value parameters of record or static-array type are copied on entry, so the routine
            // cannot change the caller's value through them.
            if (!p.ByRef && IsValue(p.Type))
                copies.Add(QStringLiteral("%1 = __tw_copy(%1);").arg(js));
        }
        out.Add(start.Line, QStringLiteral("function %1(%2) {").arg(JsName(r->Name), params.join(QLatin1String(", "))));
        out.Add(copies);
        // The routine is pushed before its local declarations and body are read, so Exit, Result
        // and function-name assignment inside the body refer to it.
        m_routines.push_back(r.get());
        out.Add(Declarations());
        const Token& begin = Expect("BEGIN", QStringLiteral("'begin' expected"));
        if (r->IsFunction) {
            out.Add(begin.Line, QStringLiteral("var Result ="));
            out.Add(DefaultOf(r->Result));
            out.Add(QStringLiteral("; try { __tw_body: {"));
        } else {
            out.Add(begin.Line, QStringLiteral("try {"));
        }
        out.Add(StatementList({"END"}));
        const Token& end = Expect("END", QStringLiteral("'end' expected"));
        // The finally block stores every parameter, not only the var ones, into __tw_out. This
        // happens on every exit, including Exit and exceptions. Call sites read their var
        // arguments back from it.
        const QString outList = QStringLiteral("__tw_out = [%1];").arg(params.join(QLatin1String(", ")));
        out.Add(end.Line,
                r->IsFunction ? QStringLiteral("} } finally { %1 } return Result; }").arg(outList)
                              : QStringLiteral("} finally { %1 } }").arg(outList));
        ExpectAfter(";", QStringLiteral("';' expected"));
        m_routines.pop_back();
        CloseScope();
        return out;
    }

    // ---- statements ----

    Code StatementList(std::initializer_list<const char*> ends)
    {
        // Statements are separated by ";". A ";" before an end word is allowed because Statement
        // returns an empty statement there. End words are not consumed. End of input also stops
        // the list, which leaves the caller's Expect to report what is missing.
        Code out;
        auto atEnd = [&] {
            for (const char* e : ends)
                if (Peek().Is(e))
                    return true;
            return Peek().Kind == TokKind::End;
        };
        // A "." ends only the program, and a routine's header starts the next routine: the list
        // before either was never closed.
        auto unclosed = [&] {
            // The message names the first end word. "begin x := 1 ." reports "'end' expected"
            // after "1".
            if (ends.size() > 0 && (Peek().Is(".") || Peek().Is("PROCEDURE") || Peek().Is("FUNCTION")))
                FailExpected(QStringLiteral("'%1' expected").arg(QString::fromLatin1(*ends.begin()).toLower()));
        };
        while (!atEnd()) {
            unclosed();
            out.Add(Statement());
            if (atEnd())
                break;
            if (!Accept(";")) {
                unclosed();
                FailExpected(QStringLiteral("';' expected"));
            }
        }
        return out;
    }

    // A statement as the body of if, while, for ...: always one JavaScript statement.
    Code Body()
    {
        Code c = Statement();
        if (c.Empty())
            c.Add(Previous().EndLine, QStringLiteral(";"));
        return c;
    }

    Code Statement()
    {
        // Empty statements are recognised by the tokens that can follow them. Exit, Break,
        // Continue, Inc and Dec get special treatment only when the script has not declared the
        // name and no "with" object supplies it.
        const auto nest = Nest();
        const Token& t = Peek();
        Code out;
        if (t.Is(";") || t.Is("END") || t.Is("EXCEPT") || t.Is("FINALLY") || t.Is("UNTIL") || t.Is("ELSE"))
            return out; // the empty statement
        if (t.Is("BEGIN")) {
            Next();
            out.Add(t.Line, QStringLiteral("{"));
            out.Add(StatementList({"END"}));
            const Token& end = Expect("END", QStringLiteral("'end' expected"));
            out.Add(end.Line, QStringLiteral("}"));
            return out;
        }
        if (t.Is("IF"))
            return IfStatement();
        if (t.Is("WHILE")) {
            Next();
            Expr cond = Expression();
            Expect("DO", QStringLiteral("'do' expected"));
            out.Add(t.Line, QStringLiteral("while ("));
            out.Add(cond.C);
            out.Add(QStringLiteral(")"));
            // The count lets Break and Continue reject use outside any loop. It is raised only for
            // the loop body, not for the condition.
            ++m_loops;
            out.Add(Body());
            --m_loops;
            return out;
        }
        if (t.Is("REPEAT")) {
            Next();
            out.Add(t.Line, QStringLiteral("do {"));
            ++m_loops;
            out.Add(StatementList({"UNTIL"}));
            --m_loops;
            const Token& until = Expect("UNTIL", QStringLiteral("'until' expected"));
            Expr cond = Expression();
            // "repeat S until C" becomes "do { S } while (!(C));", so the loop stops once C is
            // true.
            out.Add(until.Line, QStringLiteral("} while (!("));
            out.Add(cond.C);
            out.Add(QStringLiteral("));"));
            return out;
        }
        if (t.Is("FOR"))
            return ForStatement();
        if (t.Is("CASE"))
            return CaseStatement();
        if (t.Is("TRY"))
            return TryStatement();
        if (t.Is("WITH"))
            return WithStatement();
        if (t.Is("RAISE")) {
            Next();
            out.Add(t.Line, QStringLiteral("throw"));
            // A raise with nothing after it rethrows the value caught by the innermost enclosing
            // except block. Outside any handler it is an error.
            if (Peek().Is(";") || Peek().Is("END") || Peek().Is("ELSE") || Peek().Is("EXCEPT")
                || Peek().Is("FINALLY")) {
                if (m_catches.empty())
                    Fail(t, QStringLiteral("Re-raising an exception only allowed in exception handler"));
                out.Add(m_catches.back() + QLatin1Char(';'));
            } else {
                Expr e = Expression();
                // A string operand becomes an Error through __tw_error. Any other value is thrown
                // as it is.
                if (e.Type == Ty::Str) {
                    out.Add(QStringLiteral("__tw_error("));
                    out.Add(e.C);
                    out.Add(QStringLiteral(");"));
                } else {
                    out.Add(e.C);
                    out.Add(QStringLiteral(";"));
                }
            }
            return out;
        }
        if (t.Kind == TokKind::Ident) {
            if (!Find(t.Upper) && !WithMember(t)) {
                if (t.Is("EXIT"))
                    return ExitStatement();
                if (t.Is("BREAK") || t.Is("CONTINUE")) {
                    Next();
                    if (m_loops == 0)
                        Fail(t, QStringLiteral("%1 outside of a loop").arg(t.Text));
                    out.Add(t.Line, t.Is("BREAK") ? QStringLiteral("break;") : QStringLiteral("continue;"));
                    return out;
                }
                if (t.Is("INC") || t.Is("DEC"))
                    return IncDec();
            }
            return SimpleStatement();
        }
        // A statement that starts with a bracket must go on to a member or an element, as
        // BracketedDesignator requires.
        if (t.Is("("))
            return SimpleStatement();
        Fail(t, QStringLiteral("Statement expected"));
    }

    // "with A, B do S": the names of S are looked up among the members of B, then of A, then as
    // anywhere else. The objects are read once, before S runs.
    Code WithStatement()
    {
        const Token& t = Next();
        Code out;
        out.Add(t.Line, QStringLiteral("{"));
        size_t opened = 0;
        do {
            Expr e = Expression();
            // Expressions with no declared type are accepted. A declared type must be a record, a
            // class, or an object or unknown simple type, so "with 5 do" fails when 5 is typed
            // Integer.
            if (e.Full && e.Full->K != PType::Record && e.Full->K != PType::Class
                && !(e.Full->K == PType::Simple && (e.Full->Base == Ty::Unknown || e.Full->Base == Ty::Obj)))
                Fail(t, QStringLiteral("Record or object type required"));
            // Each object is stored once in a fresh variable inside the block's braces. Later bare
            // names read that variable instead of evaluating the expression again.
            const QString var = Fresh("w");
            out.Add(QStringLiteral("var %1 =").arg(var));
            out.Add(e.C);
            out.Add(QStringLiteral(";"));
            m_withs.push_back({var, e.Full});
            ++opened;
        } while (Accept(","));
        Expect("DO", QStringLiteral("'do' expected"));
        out.Add(Body());
        out.Add(QStringLiteral("}"));
        // Only this statement's own scopes are removed. Nested with statements have already
        // dropped theirs.
        m_withs.resize(m_withs.size() - opened);
        return out;
    }

    // The "with" object a bare name is a member of: one whose type has the member; else, for a
    // name declared nowhere, the innermost object whose type is not known. Nullptr for none.
    const WithScope* WithMember(const Token& name) const
    {
        if (m_withs.empty())
            return nullptr;
        // Typed scopes are searched from the innermost outward. A record qualifies when it has the
        // field, a class when FindMember gives 1. This happens before ordinary lookup, so a field
        // can hide a local variable of the same name.
        for (auto it = m_withs.rbegin(); it != m_withs.rend(); ++it) {
            if (it->Type && it->Type->K == PType::Record) {
                if (FieldOf(it->Type, name.Text))
                    return &*it;
            } else if (it->Type && it->Type->K == PType::Class && m_names.FindMember(it->Type->Name, name.Text) == 1) {
                return &*it;
            }
        }
        // A name the script or the engine knows is never sent to an untyped object.
        if (Find(name.Upper) || m_known.contains(name.Upper) || !m_names.FindGlobal(name.Text).isEmpty())
            return nullptr;
        // For an unknown name, the first scope from the inside qualifies when its type is missing
        // or simple, or when it is a class for which FindMember gives -1.
        for (auto it = m_withs.rbegin(); it != m_withs.rend(); ++it)
            if (!it->Type || it->Type->K == PType::Simple
                || (it->Type->K == PType::Class && m_names.FindMember(it->Type->Name, name.Text) == -1))
                return &*it;
        return nullptr;
    }

    Code IfStatement()
    {
        const Token& t = Next();
        Expr cond = Expression();
        Expect("THEN", QStringLiteral("'then' expected"));
        Code out;
        out.Add(t.Line, QStringLiteral("if ("));
        out.Add(cond.C);
        out.Add(QStringLiteral(")"));
        out.Add(Body());
        // An "else" binds to the nearest "if", because the inner IfStatement tests for ELSE before
        // the outer one can see it.
        if (Peek().Is("ELSE")) {
            const Token& e = Next();
            out.Add(e.Line, QStringLiteral("else"));
            out.Add(Body());
        }
        return out;
    }

    Code ForStatement()
    {
        const Token& t = Next();
        const Token& var = Ident();
        const Symbol* s = Find(var.Upper);
        // The loop variable must be a Var of the script. A constant, a routine, or a name known
        // only to the engine or to a "with" object is rejected.
        if (!s || s->SymKind != Symbol::Var)
            Fail(var,
                 s ? QStringLiteral("Variable required") : QStringLiteral("Undeclared identifier: '%1'").arg(var.Text));
        Expect(":=", QStringLiteral("':=' expected"));
        Expr from = Expression();
        bool down = false;
        if (Peek().Is("DOWNTO"))
            down = true;
        else if (!Peek().Is("TO"))
            FailExpected(QStringLiteral("'to' or 'downto' expected"));
        Next();
        Expr to = Expression();
        Expect("DO", QStringLiteral("'do' expected"));
        const QString limit = Fresh("f");
        Code out;
        // The limit is evaluated once, into a fresh variable. "for i := 1 to n do" becomes "for
        // (var __tw_f1 = (i = 1 , n); i <= __tw_f1; i++)": the comma expression assigns the start
        // and yields the limit.
        out.Add(t.Line, QStringLiteral("for (var %1 = (%2 =").arg(limit, s->Js));
        out.Add(from.C);
        out.Add(QStringLiteral(","));
        out.Add(to.C);
        out.Add(QStringLiteral("); %1 %2 %3; %1%4)")
                    .arg(s->Js, down ? QStringLiteral(">=") : QStringLiteral("<="), limit,
                         down ? QStringLiteral("--") : QStringLiteral("++")));
        ++m_loops;
        out.Add(Body());
        --m_loops;
        return out;
    }

    Code CaseStatement()
    {
        const Token& t = Next();
        // The selector is evaluated once into a fresh variable inside a block. Labels are compared
        // with "==" and are not checked to be constant.
        Expr selector = Expression();
        Expect("OF", QStringLiteral("'of' expected"));
        const QString v = Fresh("c");
        Code out;
        out.Add(t.Line, QStringLiteral("{ var %1 =").arg(v));
        out.Add(selector.C);
        out.Add(QStringLiteral(";"));
        bool first = true;
        Chain chain; // the branches become a chain of "else if"
        while (!Peek().Is("END") && !Peek().Is("ELSE") && Peek().Upper != QLatin1String("OTHERWISE")) {
            chain.Step(Peek());
            Code test;
            do {
                Expr lo = Expression();
                if (Accept("..")) {
                    Expr hi = Expression();
                    // "case x of 1, 3..5: A; else B end" becomes "{ var __tw_c1 = x; if (__tw_c1
                    // == 1 || (__tw_c1 >= 3 && __tw_c1 <= 5)) A else { B } }".
                    test.Add(lo.C.First(), QStringLiteral("(%1 >=").arg(v));
                    test.Add(lo.C);
                    test.Add(QStringLiteral("&& %1 <=").arg(v));
                    test.Add(hi.C);
                    test.Add(QStringLiteral(")"));
                } else {
                    test.Add(lo.C.First(), QStringLiteral("%1 ==").arg(v));
                    test.Add(lo.C);
                }
                if (Peek().Is(","))
                    test.Add(QStringLiteral("||"));
            } while (Accept(","));
            Expect(":", QStringLiteral("':' expected"));
            out.Add(test.First(), first ? QStringLiteral("if (") : QStringLiteral("else if ("));
            out.Add(test);
            out.Add(QStringLiteral(")"));
            out.Add(Body());
            first = false;
            // The ";" after the last branch is optional.
            if (!Accept(";"))
                break;
        }
        if (Peek().Is("ELSE") || Peek().Upper == QLatin1String("OTHERWISE")) {
            const Token& e = Next();
            // An else with no branches before it becomes a plain block.
            out.Add(e.Line, first ? QStringLiteral("{") : QStringLiteral("else {"));
            out.Add(StatementList({"END"}));
            out.Add(QStringLiteral("}"));
        }
        const Token& end = Expect("END", QStringLiteral("'end' expected"));
        out.Add(end.Line, QStringLiteral("}"));
        return out;
    }

    Code TryStatement()
    {
        // One try takes either finally or except, not both. After an except part the statement
        // goes straight to its "end".
        const Token& t = Next();
        Code out;
        out.Add(t.Line, QStringLiteral("try {"));
        out.Add(StatementList({"EXCEPT", "FINALLY"}));
        if (Peek().Is("FINALLY")) {
            const Token& f = Next();
            out.Add(f.Line, QStringLiteral("} finally {"));
            out.Add(StatementList({"END"}));
        } else if (Peek().Is("EXCEPT")) {
            const Token& e = Next();
            const QString caught = Fresh("e");
            out.Add(e.Line, QStringLiteral("} catch (%1) {").arg(caught));
            // The caught name is pushed so that a bare raise in the handler rethrows it. It is
            // popped once the except part ends.
            m_catches.push_back(caught);
            if (Peek().Upper == QLatin1String("ON")) {
                // Every exception is an Exception here: the first handler takes it.
                bool first = true;
                while (Peek().Upper == QLatin1String("ON")) {
                    const Token& on = Next();
                    QString name;
                    OpenScope();
                    // "on E: T do" is recognised by the ":" after the first name. E is declared in
                    // the handler's own scope. "on T do" binds nothing.
                    if (Peek(1).Is(":")) {
                        const Token& n = Ident();
                        Next();
                        name = JsName(n.Text);
                        Symbol s;
                        s.Js = name;
                        s.Type = SimpleType(Ty::Obj);
                        Declare(n, s);
                    }
                    Ident(); // the exception class
                    Expect("DO", QStringLiteral("'do' expected"));
                    Code handler;
                    handler.Add(on.Line, first ? QStringLiteral("if (true) {") : QStringLiteral("else if (false) {"));
                    if (!name.isEmpty())
                        handler.Add(QStringLiteral("var %1 = __tw_exc(%2);").arg(name, caught));
                    handler.Add(Body());
                    handler.Add(QStringLiteral("}"));
                    out.Add(handler);
                    CloseScope();
                    first = false;
                    if (!Accept(";"))
                        break;
                }
                if (Peek().Is("ELSE")) {
                    const Token& el = Next();
                    out.Add(el.Line, QStringLiteral("else {"));
                    out.Add(StatementList({"END"}));
                    out.Add(QStringLiteral("}"));
                }
            } else {
                out.Add(StatementList({"END"}));
            }
            m_catches.pop_back();
        } else {
            FailExpected(QStringLiteral("'except' or 'finally' expected"));
        }
        const Token& end = Expect("END", QStringLiteral("'end' expected"));
        out.Add(end.Line, QStringLiteral("}"));
        return out;
    }

    Code ExitStatement()
    {
        const Token& t = Next();
        Code out;
        // No routine being read means the main block.
        const Routine* r = m_routines.empty() ? nullptr : m_routines.back();
        if (Accept("(")) {
            // Exit(value) is allowed only inside a function. It sets Result and breaks to the
            // __tw_body label, so the finally that fills __tw_out still runs.
            if (!r || !r->IsFunction)
                Fail(t, QStringLiteral("Exit with a value is only allowed in a function"));
            Expr e = Expression();
            Expect(")");
            out.Add(t.Line, QStringLiteral("{ Result ="));
            out.Add(e.C);
            out.Add(QStringLiteral("; break __tw_body; }"));
            return out;
        }
        // A function leaves through the end of its body, so that finally blocks still set Result.
        out.Add(t.Line, r && r->IsFunction ? QStringLiteral("break __tw_body;") : QStringLiteral("return;"));
        return out;
    }

    Code IncDec()
    {
        const Token& t = Next();
        Expect("(");
        // Designator(true) is used because the target is a variable in statement position.
        Expr target = Designator(true);
        if (!target.Assign)
            Fail(t, QStringLiteral("Variable required"));
        Code by;
        if (Accept(","))
            by = Expression().C;
        Expect(")");
        Code value;
        value.Add(t.Line, QStringLiteral("("));
        value.Add(target.C);
        // The new value is "(target + by)", or "(target + 1)" with no step, and "-" for Dec. It is
        // handed to the target's Assign, so fields, elements and string characters are written
        // back the same way as ":=" writes them.
        value.Add(t.Is("INC") ? QStringLiteral("+") : QStringLiteral("-"));
        if (!by.Empty())
            value.Add(by);
        else
            value.Add(QStringLiteral("1"));
        value.Add(QStringLiteral(")"));
        Code out;
        out.Add(Js::At(t.Line, QStringLiteral(" ")) + target.Assign(value.J) + ";");
        return out;
    }

    Code SimpleStatement()
    {
        const Token& first = Peek();
        // A statement that starts with "(" needs a member or an element after its brackets. Any
        // other statement starts with a name.
        Expr d = first.Is("(") ? BracketedDesignator() : Designator(true);
        Code out;
        if (Peek().Is(":=")) {
            Next();
            Expr value = Expression();
            if (!d.Assign)
                Fail(first, QStringLiteral("Left side cannot be assigned to"));
            // Record and static-array targets receive a copy made by __tw_copy, so the two sides
            // do not share one value afterwards.
            const Js v = IsValue(d.Full) ? "__tw_copy(" + value.C.J + ")" : value.C.J;
            out.Add(Js::At(first.Line, QStringLiteral(" ")) + d.Assign(v) + ";");
            return out;
        }
        // "x = 1" as a statement gets the error "':=' expected" instead of being read as a
        // comparison.
        if (Peek().Is("="))
            FailExpected(QStringLiteral("':=' expected"));
        out.Add(d.C);
        out.Add(QStringLiteral(";"));
        return out;
    }

    // ---- expressions ----

    static Expr Binary(const Expr& a, const QString& op, const Expr& b, Ty type)
    {
        // Every operation is bracketed, so the Pascal precedence that the parser has settled
        // survives in JavaScript: a + b * c becomes (a + (b * c)).
        Expr e;
        e.Type = type;
        e.C.Add(a.C.First(), QStringLiteral("("));
        e.C.Add(a.C);
        e.C.Add(op);
        e.C.Add(b.C);
        e.C.Add(QStringLiteral(")"));
        return e;
    }
    static Expr Helper(const QString& fn, const Expr& a, const Expr& b, Ty type)
    {
        Expr e;
        e.Type = type;
        // The call is placed on the first line of its left operand.
        e.C.Add(a.C.First(), fn + QLatin1Char('('));
        e.C.Add(a.C);
        e.C.Add(QStringLiteral(","));
        e.C.Add(b.C);
        e.C.Add(QStringLiteral(")"));
        return e;
    }

    // A class named after "is" or "as": one the engine knows.
    QString ClassName()
    {
        const Token& c = Ident();
        // The canonical spelling is also the string passed to __tw_isa and __tw_as.
        const QString canonical = m_names.FindGlobal(c.Text);
        if (canonical.isEmpty())
            Fail(c, QStringLiteral("Undeclared identifier: '%1'").arg(c.Text));
        return canonical;
    }

    Expr Expression()
    {
        // Only one relation is read, and the operands are simple expressions. In "a < b < c" the
        // second "<" is left unread for the caller. Every relation, "in" and "is" yields Bool.
        const auto nest = Nest();
        Expr a = SimpleExpression();
        const Token& op = Peek();
        static const QHash<QString, QString> relations{
            {QStringLiteral("="), QStringLiteral("==")},  {QStringLiteral("<>"), QStringLiteral("!=")},
            {QStringLiteral("<"), QStringLiteral("<")},   {QStringLiteral(">"), QStringLiteral(">")},
            {QStringLiteral("<="), QStringLiteral("<=")}, {QStringLiteral(">="), QStringLiteral(">=")}};
        if (op.Kind == TokKind::Op && relations.contains(op.Upper)) {
            Next();
            Expr b = SimpleExpression();
            return Binary(a, relations.value(op.Upper), b, Ty::Bool);
        }
        if (op.Is("IN")) {
            Next();
            Expr b = SimpleExpression();
            // "x in [1, 3..5]" becomes __tw_in(x, set). The runtime version tests each element,
            // and for a range element tests its bounds.
            return Helper(QStringLiteral("__tw_in"), a, b, Ty::Bool);
        }
        if (op.Is("IS")) {
            // x is TClass: x holds an object of the class or of one derived from it.
            Next();
            const QString cls = ClassName();
            Expr e;
            e.Type = Ty::Bool;
            e.C.Add(a.C.First(), QStringLiteral("__tw_isa("));
            e.C.Add(a.C);
            e.C.Add(QStringLiteral(", %1)").arg(JsString(cls)));
            return e;
        }
        return a;
    }

    Expr SimpleExpression()
    {
        // A leading sign applies to the first term only, so "-a + b" is ((-a) + b).
        const Token& sign = Peek();
        Expr a;
        if (sign.Is("-") || sign.Is("+")) {
            Next();
            Expr t = Term();
            a.Type = t.Type;
            a.C.Add(sign.Line, sign.Is("-") ? QStringLiteral("(-") : QStringLiteral("(+"));
            a.C.Add(t.C);
            a.C.Add(QStringLiteral(")"));
        } else {
            a = Term();
        }
        Chain chain;
        while (true) {
            const Token& op = Peek();
            if (op.Is("+") || op.Is("-") || op.Is("OR") || op.Is("XOR"))
                chain.Step(op);
            if (op.Is("+") || op.Is("-")) {
                Next();
                Expr b = Term();
                Ty type = Ty::Unknown;
                // The type of "+" and "-": a string on either side of "+" gives Str, two Ints give
                // Int, and any other pair of numbers gives Float. Anything else is Unknown, so 1 +
                // 2.5 is Float while 1 + x with x untyped is Unknown.
                if (op.Is("+") && (a.Type == Ty::Str || b.Type == Ty::Str))
                    type = Ty::Str;
                else if (a.Type == Ty::Int && b.Type == Ty::Int)
                    type = Ty::Int;
                else if (Numeric(a.Type) && Numeric(b.Type))
                    type = Ty::Float;
                a = Binary(a, op.Text, b, type);
            } else if (op.Is("OR") || op.Is("XOR")) {
                Next();
                Expr b = Term();
                a = Logical(op.Upper, a, b);
            } else {
                return a;
            }
        }
    }

    Expr Logical(const QString& op, const Expr& a, const Expr& b)
    {
        // Boolean operators are used when one side is Bool and the other is Bool or Unknown.
        // Bitwise operators are used when both sides are Int. Any other pairing goes to a runtime
        // helper, which tests typeof: two numbers combine bit by bit, anything else as truth
        // values.
        const bool boolean = (a.Type == Ty::Bool && (b.Type == Ty::Bool || b.Type == Ty::Unknown))
            || (b.Type == Ty::Bool && a.Type == Ty::Unknown);
        const bool bitwise = a.Type == Ty::Int && b.Type == Ty::Int;
        if (op == QLatin1String("AND")) {
            if (boolean)
                return Binary(a, QStringLiteral("&&"), b, Ty::Bool);
            if (bitwise)
                return Binary(a, QStringLiteral("&"), b, Ty::Int);
            return Helper(QStringLiteral("__tw_and"), a, b, Ty::Unknown);
        }
        if (op == QLatin1String("OR")) {
            if (boolean)
                return Binary(a, QStringLiteral("||"), b, Ty::Bool);
            if (bitwise)
                return Binary(a, QStringLiteral("|"), b, Ty::Int);
            return Helper(QStringLiteral("__tw_or"), a, b, Ty::Unknown);
        }
        // "!==" is used only when both sides are Bool. When only one side is Bool and the other is
        // unknown, __tw_xor is called and its result is typed Bool.
        if (boolean && a.Type == Ty::Bool && b.Type == Ty::Bool)
            return Binary(a, QStringLiteral("!=="), b, Ty::Bool);
        if (bitwise)
            return Binary(a, QStringLiteral("^"), b, Ty::Int);
        return Helper(QStringLiteral("__tw_xor"), a, b, boolean ? Ty::Bool : Ty::Unknown);
    }

    Expr Term()
    {
        Expr a = Factor();
        Chain chain;
        while (true) {
            const Token& op = Peek();
            if (op.Is("*") || op.Is("/") || op.Is("DIV") || op.Is("MOD") || op.Is("AND") || op.Is("SHL") || op.Is("SHR")
                || op.Is("AS"))
                chain.Step(op);
            if (op.Is("*") || op.Is("/")) {
                Next();
                Expr b = Factor();
                // "/" always gives Float. "*" gives Int for two Ints, Float for other numbers, and
                // Unknown otherwise.
                const Ty type = op.Is("/")                   ? Ty::Float
                    : a.Type == Ty::Int && b.Type == Ty::Int ? Ty::Int
                    : Numeric(a.Type) && Numeric(b.Type)     ? Ty::Float
                                                             : Ty::Unknown;
                a = Binary(a, op.Text, b, type);
            } else if (op.Is("DIV") || op.Is("MOD")) {
                Next();
                Expr b = Factor();
                // div and mod go to runtime helpers and are typed Int whatever their operands.
                a = Helper(op.Is("DIV") ? QStringLiteral("__tw_idiv") : QStringLiteral("__tw_mod"), a, b, Ty::Int);
            } else if (op.Is("AND")) {
                Next();
                Expr b = Factor();
                a = Logical(op.Upper, a, b);
            } else if (op.Is("SHL") || op.Is("SHR")) {
                Next();
                Expr b = Factor();
                // "shr" becomes ">>>", which shifts in zeros from the left.
                a = Binary(a, op.Is("SHL") ? QStringLiteral("<<") : QStringLiteral(">>>"), b, Ty::Int);
            } else if (op.Is("AS")) {
                // x as TClass: x, which must hold an object of the class (or nil); its members are
                // then checked against the class.
                Next();
                // "as" binds like a multiplying operator. The result's class type makes the
                // members after it subject to CheckMember.
                const QString cls = ClassName();
                Expr e;
                e.Type = Ty::Obj;
                auto type = std::make_shared<PType>();
                type->K = PType::Class;
                type->Base = Ty::Obj;
                type->Name = cls;
                e.Full = type;
                e.C.Add(a.C.First(), QStringLiteral("__tw_as("));
                e.C.Add(a.C);
                e.C.Add(QStringLiteral(", %1)").arg(JsString(cls)));
                a = e;
            } else {
                return a;
            }
        }
    }

    Expr Factor()
    {
        const Token& t = Peek();
        Expr e;
        switch (t.Kind) {
        case TokKind::Number: {
            Next();
            // The "0x" test matters because hex text can contain an "e": "$1E" becomes "0x1E",
            // which is still an integer.
            const bool real = !t.Text.startsWith(QLatin1String("0x"))
                && (t.Text.contains(QLatin1Char('.')) || t.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive));
            e.Type = real ? Ty::Float : Ty::Int;
            e.C.Add(t.Line, t.Text);
            return e;
        }
        case TokKind::String:
            Next();
            e.Type = Ty::Str;
            e.C.Add(t.Line, JsString(t.Text));
            return e;
        default: break;
        }
        if (t.Is("("))
            return Selectors(Bracketed());
        if (t.Is("NOT")) {
            const auto nest = Nest();
            Next();
            Expr a = Factor();
            // "not" picks "!" for Bool, "~" for Int, and __tw_not when the type is unknown. Its
            // operand is a factor, so "not a = b" negates a alone.
            e.Type = a.Type == Ty::Bool || a.Type == Ty::Int ? a.Type : Ty::Unknown;
            e.C.Add(t.Line,
                    a.Type == Ty::Bool      ? QStringLiteral("(!")
                        : a.Type == Ty::Int ? QStringLiteral("(~")
                                            : QStringLiteral("__tw_not("));
            e.C.Add(a.C);
            e.C.Add(QStringLiteral(")"));
            return e;
        }
        if (t.Is("-") || t.Is("+")) {
            const auto nest = Nest();
            Next();
            Expr a = Factor();
            e.Type = a.Type;
            e.C.Add(t.Line, t.Is("-") ? QStringLiteral("(-") : QStringLiteral("(+"));
            e.C.Add(a.C);
            e.C.Add(QStringLiteral(")"));
            return e;
        }
        if (t.Is("NIL")) {
            Next();
            e.Type = Ty::Obj;
            e.C.Add(t.Line, QStringLiteral("null"));
            return e;
        }
        // "[1, 3..5]" becomes "[1 , __tw_rng(3, 5)]", a JavaScript array in which ranges are
        // marked objects that __tw_in understands.
        if (t.Is("[")) {
            Next();
            e.C.Add(t.Line, QStringLiteral("["));
            if (!Peek().Is("]")) {
                do {
                    Expr lo = Expression();
                    if (Accept("..")) {
                        Expr hi = Expression();
                        e.C.Add(lo.C.First(), QStringLiteral("__tw_rng("));
                        e.C.Add(lo.C);
                        e.C.Add(QStringLiteral(","));
                        e.C.Add(hi.C);
                        e.C.Add(QStringLiteral(")"));
                    } else {
                        e.C.Add(lo.C);
                    }
                    if (Peek().Is(","))
                        e.C.Add(QStringLiteral(","));
                } while (Accept(","));
            }
            const Token& close = Expect("]", QStringLiteral("']' expected"));
            e.C.Add(close.Line, QStringLiteral("]"));
            e.Type = Ty::Obj;
            return e;
        }
        // Both "@" and "^" are rejected as soon as they begin a factor.
        if (t.Is("@") || t.Is("^")) {
            Fail(t, QStringLiteral("Pointers are not supported in scripts"));
        }
        if (t.Kind == TokKind::Ident)
            return Designator(false);
        if (t.Kind == TokKind::End)
            Fail(t, QStringLiteral("Unexpected end of file"));
        Fail(t, QStringLiteral("Expression expected"));
    }

    // An expression in brackets (the "(" is next), without what follows it.
    Expr Bracketed()
    {
        const Token& open = Next();
        Expr inner = Expression();
        Expect(")", QStringLiteral("')' expected"));
        Expr e;
        // Type and Full are kept, so "(r).Field" is still checked against the record.
        e.Type = inner.Type;
        e.Full = inner.Full;
        e.C.Add(open.Line, QStringLiteral("("));
        e.C.Add(inner.C);
        e.C.Add(QStringLiteral(")"));
        return e;
    }

    // A statement that starts with a bracket, "(Conduit as TCustomerConduit).Debug('x');": a member
    // or an element of the bracket's value must follow, to be called or assigned.
    Expr BracketedDesignator()
    {
        const Token& open = Peek();
        Expr e = Bracketed();
        // Brackets alone, as in "(x);", are not a statement.
        if (!Peek().Is(".") && !Peek().Is("["))
            Fail(open, QStringLiteral("Statement expected"));
        return Selectors(e);
    }

    // Arguments in parentheses (the "(" is next).
    std::vector<Expr> Arguments()
    {
        std::vector<Expr> args;
        Expect("(");
        // Empty brackets give an empty list.
        if (!Peek().Is(")")) {
            do
                args.push_back(Expression());
            while (Accept(","));
        }
        Expect(")", QStringLiteral("')' expected"));
        return args;
    }

    static std::vector<Js> Values(const std::vector<Expr>& args)
    {
        std::vector<Js> out;
        for (const Expr& a : args)
            out.push_back(a.C.J);
        return out;
    }

    static Code JoinArgs(int line, const QString& head, const std::vector<Expr>& args)
    {
        Code c;
        c.Add(Js::At(line, QLatin1Char(' ') + head) + "(" + Join(Values(args), ", ") + ")");
        return c;
    }

    // A call of a routine of the library: var parameters are written back from __tw_out.
    Expr CallRoutine(const Token& name, const QString& js, const Routine& r)
    {
        std::vector<Expr> args;
        if (Peek().Is("("))
            args = Arguments();
        // The count must match exactly, because Header drops parameter defaults.
        if (args.size() != r.Params.size())
            Fail(name,
                 (args.size() < r.Params.size() ? QStringLiteral("Not enough actual parameters: '%1'")
                                                : QStringLiteral("Too many actual parameters: '%1'"))
                     .arg(r.Name));
        Expr e;
        e.Full = r.Result;
        e.Type = BaseOf(r.Result);
        e.Called = true;
        TWriteBacks back;
        for (size_t i = 0; i < args.size(); ++i) {
            // An argument for a var parameter must be assignable, so P(1) fails when P's parameter
            // is var. Each such argument is paired with its position for RefCall.
            if (!r.Params[i].ByRef)
                continue;
            if (!args[i].Assign)
                Fail(name, QStringLiteral("Types of actual and formal var parameters must be identical"));
            back.emplace_back(int(i), args[i].Assign);
        }
        e.C.Add(RefCall(JoinArgs(name.Line, js, args).J, back));
        return e;
    }

    // Low, High and SetLength know the bounds of the script's own arrays.
    bool Intrinsic(const Token& name, Expr& e)
    {
        // Falls through (returns false) unless the name is Low, High or SetLength and "(" follows.
        const bool low = name.Is("LOW"), high = name.Is("HIGH"), setLength = name.Is("SETLENGTH");
        if (!(low || high || setLength) || !Peek().Is("("))
            return false;
        if (setLength) {
            // SetLength of a dynamic array keeps its elements and gives new ones their first value.
            const size_t save = m_pos;
            Next();
            Expr target = Expression();
            // When the first argument is not a dynamic array of the script, the position is
            // restored and false is returned. The tokens are then read again as a call of the
            // engine's SetLength.
            if (!target.Full || target.Full->K != PType::Array || !target.Full->Dynamic) {
                m_pos = save;
                return false;
            }
            Expect(",", QStringLiteral("',' expected"));
            Expr length = Expression();
            Expect(")", QStringLiteral("')' expected"));
            if (!target.Assign)
                Fail(name, QStringLiteral("Variable required"));
            e.Called = true;
            // The array is assigned the result of __tw_resize, which keeps the first n elements
            // and adds new defaults up to n. SetLength(a, 3) on an empty array gives three fresh
            // element defaults.
            e.C.Add(Js::At(name.Line, QStringLiteral(" ("))
                    + target.Assign("__tw_resize(" + target.C.J + ", " + length.C.J + ", function () { return "
                                    + DefaultOf(target.Full->Elem) + "; })")
                    + ")");
            return true;
        }
        Next();
        // An enumeration type, or a value.
        PTypeRef type;
        Expr arg;
        // A lone type name in brackets, such as Low(TColor), is taken as a type. Anything else is
        // parsed as an expression.
        if (Peek().Kind == TokKind::Ident && Peek(1).Is(")") && FindType(Peek().Upper)) {
            type = FindType(Next().Upper);
        } else {
            arg = Expression();
            type = arg.Full;
        }
        Expect(")", QStringLiteral("')' expected"));
        e.Type = Ty::Int;
        e.Called = true;
        // Known types give constants: an enumeration gives 0 and Count - 1, and array[1..3] gives
        // 1 and 3. Other arguments go to runtime helpers, where a string is 1 to length and an
        // array is 0 to length - 1.
        if (type && type->K == PType::Enum) {
            e.C.Add(name.Line, QString::number(low ? 0 : type->Count - 1));
        } else if (type && type->K == PType::Array && !type->Dynamic) {
            e.C.Add(name.Line, QString::number(low ? type->Low : type->High));
        } else if (!arg.C.Empty()) {
            e.C.Add(Js::At(name.Line, low ? QStringLiteral(" __tw_low(") : QStringLiteral(" __tw_high(")) + arg.C.J
                    + ")");
        } else {
            Fail(name, QStringLiteral("Ordinal type required"));
        }
        return true;
    }

    // A name with its selectors. Statement: at the start of a statement (a call or an assignment
    // target may follow).
    Expr Designator(bool statement)
    {
        // A name is tried, in order, as: a with member; a function name being assigned; a script
        // variable or constant; Result; a script routine; True or False; Null or Unassigned;
        // Assigned; Low, High or SetLength; Exception.Create; and finally a global of the engine.
        const Token& name = Ident();
        Expr e;
        if (const WithScope* with = WithMember(name)) {
            Expr object;
            object.C.Add(name.Line, with->Js);
            object.Full = with->Type;
            return Selectors(Member(object, name));
        }
        const Symbol* s = Find(name.Upper);
        const Routine* current = m_routines.empty() ? nullptr : m_routines.back();
        // "F := v" inside F sets Result. Anywhere else in F, the name F is a call.
        if (s && s->SymKind == Symbol::Routine_ && current && current->IsFunction
            && name.Upper == current->Name.toUpper() && statement && Peek().Is(":=")) {
            // Assigning to the function's name sets its result.
            e.C.Add(name.Line, QStringLiteral("Result"));
            e.Full = current->Result;
            e.Type = BaseOf(current->Result);
            e.Assign = AssignTo(Js("Result"));
            return e;
        }
        if (s && s->SymKind != Symbol::Routine_) {
            e.C.Add(name.Line, s->Js);
            e.Full = s->Type;
            e.Type = BaseOf(s->Type);
            // Only variables get Assign, so constants and enumeration values cannot be targets.
            if (s->SymKind == Symbol::Var) {
                e.Assign = AssignTo(Js(s->Js));
                e.StringVar = e.Type == Ty::Str;
                e.PlainVar = true;
            }
            return Selectors(e);
        }
        // Result is available only when the script has not declared a name Result itself.
        if (!s && name.Is("RESULT") && current && current->IsFunction) {
            e.C.Add(name.Line, QStringLiteral("Result"));
            e.Full = current->Result;
            e.Type = BaseOf(current->Result);
            e.Assign = AssignTo(Js("Result"));
            e.StringVar = e.Type == Ty::Str;
            return Selectors(e);
        }
        std::shared_ptr<Routine> known;
        // When no symbol is found, m_known supplies headers from PreScan, so a routine whose body
        // comes later can already be called.
        if (s && s->SymKind == Symbol::Routine_)
            known = s->Proc;
        else if (!s)
            known = m_known.value(name.Upper);
        if (known) {
            if (!statement && !known->IsFunction)
                NoValue(name);
            return Selectors(CallRoutine(name, JsName(known->Name), *known));
        }
        if (name.Is("TRUE") || name.Is("FALSE")) {
            e.C.Add(name.Line, name.Is("TRUE") ? QStringLiteral("true") : QStringLiteral("false"));
            e.Type = Ty::Bool;
            return e;
        }
        if (name.Is("NULL") || name.Is("UNASSIGNED")) {
            e.C.Add(name.Line, name.Is("NULL") ? QStringLiteral("null") : QStringLiteral("undefined"));
            return e;
        }
        if (name.Is("ASSIGNED") && Peek().Is("(")) {
            std::vector<Expr> args = Arguments();
            if (args.size() != 1)
                Fail(name, QStringLiteral("Wrong number of parameters"));
            e.C.Add(name.Line, QStringLiteral("("));
            e.C.Add(args[0].C);
            // "!= null" is false for both null and undefined.
            e.C.Add(QStringLiteral("!= null)"));
            e.Type = Ty::Bool;
            return e;
        }
        if (Intrinsic(name, e))
            return Selectors(e);
        if (name.Is("EXCEPTION") && Peek().Is(".")) {
            // Exception.Create(Msg) and Exception.CreateFmt(Fmt, Args).
            Next();
            const Token& ctor = Ident();
            std::vector<Expr> args = Peek().Is("(") ? Arguments() : std::vector<Expr>{};
            if (ctor.Is("CREATE") && args.size() == 1) {
                e.C = JoinArgs(name.Line, QStringLiteral("__tw_error"), args);
            } else if (ctor.Is("CREATEFMT") && args.size() == 2) {
                Expr formatted;
                // CreateFmt becomes __tw_error(Format(fmt, args)). Format uses the engine's
                // canonical spelling when the engine knows the name.
                const QString format = m_names.FindGlobal(QStringLiteral("Format"));
                formatted.C = JoinArgs(name.Line, format.isEmpty() ? QStringLiteral("Format") : format, args);
                e.C = JoinArgs(name.Line, QStringLiteral("__tw_error"), {formatted});
            } else {
                Fail(ctor, QStringLiteral("Exception.Create(Message) expected"));
            }
            e.Type = Ty::Obj;
            e.Called = true;
            return e;
        }
        const QString global = m_names.FindGlobal(name.Text);
        if (global.isEmpty())
            Fail(name, QStringLiteral("Undeclared identifier: '%1'").arg(name.Text));
        const std::optional<TLibraryFunction> routine = GlobalRoutine(m_names, global);
        // A routine of the engine that gives no value cannot be used as an expression.
        if (routine && !statement && !routine->IsFunction)
            NoValue(name);
        if (const TLibraryFunction* f = FindLibraryFunction(global)) {
            std::vector<Expr> args = Peek().Is("(") ? Arguments() : std::vector<Expr>{};
            if (int(args.size()) < f->MinArgs)
                Fail(name, QStringLiteral("Not enough actual parameters: '%1'").arg(f->Name));
            if (int(args.size()) > f->MaxArgs)
                Fail(name, QStringLiteral("Too many actual parameters: '%1'").arg(f->Name));
            // Delete(S, I, N), Insert(Sub, S, I), DecodeDate(D, Y, M, D) ... change their variables.
            const TWriteBacks back = LibraryWriteBacks(*f, int(args.size()), [&](int i) -> TAssign {
                if (!args[size_t(i)].Assign)
                    Fail(name, QStringLiteral("Variable required"));
                return args[size_t(i)].Assign;
            });
            e.C.Add(RefCall(JoinArgs(name.Line, global, args).J, back));
            e.Type = f->Result;
            e.Called = true;
            return Selectors(e);
        }
        if (Peek().Is("(") || routine) {
            // A routine of the engine named without brackets is called as well.
            std::vector<Expr> args = Peek().Is("(") ? Arguments() : std::vector<Expr>{};
            // Only the minimum count is checked for engine routines that are not library
            // functions.
            if (routine && int(args.size()) < routine->MinArgs)
                Fail(name, QStringLiteral("Not enough actual parameters: '%1'").arg(global));
            e.C = NativeCall(Js::At(name.Line, QLatin1Char(' ') + global), global, args);
            e.Called = true;
            return Selectors(e);
        }
        // A global that is neither routine nor function, such as an object of the engine, stands
        // as its canonical name, and selectors may follow.
        e.C.Add(name.Line, global);
        return Selectors(e);
    }

    // A procedure named where a value goes.
    [[noreturn]] static void NoValue(const Token& name)
    {
        // Always throws, so callers need no code after it.
        Fail(name, QStringLiteral("Procedure '%1' gives no value").arg(name.Text));
    }

    // .Member of a value: a record's field, a checked member of a declared class, or a member of
    // whatever the engine gives (read as __tw_v(x.M), which calls a method named without
    // parentheses).
    Expr Member(const Expr& object, const Token& member)
    {
        Expr m;
        // A record field is written with its declared spelling, so "r.NAME" becomes "r.Name".
        // Unknown fields fail while the library compiles.
        if (object.Full && object.Full->K == PType::Record) {
            const auto* field = FieldOf(object.Full, member.Text);
            if (!field)
                Fail(member, QStringLiteral("Undeclared identifier: '%1'").arg(member.Text));
            const Js target = object.C.J + "." + field->first;
            m.C.Add(Js::At(member.Line, QString()) + target);
            m.Full = field->second;
            m.Type = BaseOf(field->second);
            m.StringVar = m.Type == Ty::Str;
            m.Assign = AssignTo(target);
            return m;
        }
        if (object.Full && object.Full->K == PType::Class)
            CheckMember(m_names, TScriptLanguage::Pascal, object.Full->Name, member);
        // A member of an engine value keeps the spelling the script wrote.
        const Js raw = object.C.J + Js::At(member.Line, QStringLiteral(".") + member.Text);
        if (Peek().Is("(")) {
            std::vector<Expr> args = Arguments();
            m.C = NativeCall(raw, member.Text, args);
            m.Called = true;
            return m;
        }
        // Assign is set even for a member wrapped in __tw_v, so a property can be assigned through
        // any chain of selectors.
        m.Assign = AssignTo(raw);
        if (Peek().Is("[") || Peek().Is(":=")) {
            // an indexed property, or the target of an assignment: the member itself
            m.C.Add(raw);
        } else {
            // a property, or a method that Pascal calls without parentheses
            m.C.Add(Js::At(raw.FirstLine(), QStringLiteral(" __tw_v(")) + raw + ")");
        }
        return m;
    }

    // .Member, [index] and (arguments) after a value.
    Expr Selectors(Expr e)
    {
        Chain chain;
        while (true) {
            const Token& t = Peek();
            // Brackets after a value that is already a call are not read as another call, so
            // "F(1)(2)" stops after F(1).
            if (t.Is(".") || t.Is("[") || (t.Is("(") && !e.Called))
                chain.Step(t);
            if (t.Is(".")) {
                Next();
                e = Member(e, Ident());
                continue;
            }
            if (t.Is("[")) {
                Next();
                std::vector<Expr> index;
                do
                    index.push_back(Expression());
                while (Accept(","));
                Expect("]", QStringLiteral("']' expected"));
                // "a[i, j]" is applied one index at a time, as a[i][j].
                for (const Expr& i : index)
                    e = Index(e, i);
                continue;
            }
            if (t.Is("(") && !e.Called) {
                std::vector<Expr> args = Arguments();
                Expr call;
                call.C = NativeCall(e.C.J, QString(), args);
                call.Called = true;
                e = call;
                continue;
            }
            return e;
        }
    }

    // E[I]: an element of the script's array (checked against its bounds), a character of a
    // string, or an element of whatever the engine gives.
    Expr Index(const Expr& e, const Expr& i)
    {
        Expr x;
        if (e.Full && e.Full->K == PType::Array) {
            const qint64 low = e.Full->Dynamic ? 0 : e.Full->Low;
            // A static array is shifted by its low bound and a dynamic one starts at 0. For
            // array[1..3], a[2] becomes a[__tw_ix(a, (2) - 1)]. The array's text appears twice in
            // that result.
            const Js position = low == 0 ? i.C.J : "(" + i.C.J + QStringLiteral(") - %1").arg(low);
            const Js target = e.C.J + "[__tw_ix(" + e.C.J + ", " + position + ")]";
            x.C.Add(target);
            x.Full = e.Full->Elem;
            x.Type = BaseOf(x.Full);
            x.StringVar = x.Type == Ty::Str;
            x.Assign = AssignTo(target);
            return x;
        }
        // Characters of a string are 1-based and range-checked by __tw_chr.
        if (e.StringVar || e.Type == Ty::Str) {
            x.C = JoinArgs(e.C.First(), QStringLiteral("__tw_chr"), {e, i});
            x.Type = Ty::Str;
            // Writing a character builds a new string with __tw_setc and assigns it back, which
            // works only on an assignable string variable.
            if (e.StringVar && e.Assign) {
                const TAssign outer = e.Assign;
                const Js s = e.C.J, at = i.C.J;
                x.Assign = [outer, s, at](const Js& value) {
                    return outer("__tw_setc(" + s + ", " + at + ", " + value + ")");
                };
            }
            return x;
        }
        // Any other value is read through __tw_at at run time: a string gives a character,
        // anything else b[i]. Writing stores to e[i] directly.
        x.C = JoinArgs(e.C.First(), QStringLiteral("__tw_at"), {e, i});
        x.Assign = AssignTo(e.C.J + "[" + i.C.J + "]");
        return x;
    }

    // A call of the framework (a method, a library function). Natives write by-reference
    // parameters (NewItem's KeyData and Version, VarClear's V) into { value: ... } arguments: the
    // script's variables among the arguments go in so and take what comes back.
    static Code NativeCall(const Js& function, const QString& member, const std::vector<Expr>& args)
    {
        TWriteBacks back;
        // Only plain script variables take back written values, not fields or elements. They do so
        // only when WritesArguments accepts the member name, which is empty for calls made through
        // Selectors.
        if (WritesArguments(member))
            for (size_t i = 0; i < args.size(); ++i)
                if (args[i].PlainVar)
                    back.emplace_back(int(i), args[i].Assign);
        Code c;
        c.Add(ScriptBack::NativeCall(function, Values(args), back));
        return c;
    }

    // The parser keeps a reference, so the names must outlive it.
    const TScriptNames& m_names;
    std::vector<QHash<QString, Symbol>> m_scopes;
    std::vector<QHash<QString, PTypeRef>> m_types;
    // Headers by upper-cased name. PreScan records the first header of each name, and later
    // declarations and forwards overwrite it.
    QHash<QString, std::shared_ptr<Routine>> m_known;
    // These pointers refer to Routines that are kept alive by m_known and by symbols.
    std::vector<const Routine*> m_routines;
    // The fresh names of the catch variables of the enclosing except blocks, innermost last.
    std::vector<QString> m_catches;
    std::vector<WithScope> m_withs;
    int m_loops = 0;
    // The counter that Fresh uses, shared by every stem, so no two helper names repeat within one
    // translation.
    int m_fresh = 0;
};

// Runtime helpers emitted with the translation. and, or, xor and not work bitwise on two numbers
// and as truth values otherwise. String characters are 1-based and range-checked, with null read
// as an empty string. Ranges are objects marked __tw_lo and __tw_hi for __tw_in. __tw_error
// returns an Error whose message is also in Message. __tw_as lets null and undefined through.
const char* const kPascalRuntime = R"JS(
function __tw_and(a, b) { return typeof a === 'number' && typeof b === 'number' ? a & b : !!a && !!b; }
function __tw_or(a, b) { return typeof a === 'number' && typeof b === 'number' ? a | b : !!a || !!b; }
function __tw_xor(a, b) { return typeof a === 'number' && typeof b === 'number' ? a ^ b : !!a !== !!b; }
function __tw_not(a) { return typeof a === 'number' ? ~a : !a; }
function __tw_chr(s, i) {
  s = s === undefined || s === null ? '' : String(s);
  if (i < 1 || i > s.length) __tw_fail('Range check error');
  return s.charAt(i - 1);
}
function __tw_at(b, i) { return typeof b === 'string' ? __tw_chr(b, i) : b[i]; }
function __tw_setc(s, i, c) {
  s = s === undefined || s === null ? '' : String(s);
  if (i < 1 || i > s.length) __tw_fail('Range check error');
  return s.substr(0, i - 1) + String(c).charAt(0) + s.substr(i);
}
function __tw_rng(lo, hi) { return { __tw_lo: lo, __tw_hi: hi }; }
function __tw_in(x, set) {
  for (var i = 0; i < set.length; ++i) {
    var e = set[i];
    if (e !== null && typeof e === 'object' && '__tw_lo' in e) { if (x >= e.__tw_lo && x <= e.__tw_hi) return true; }
    else if (x == e) return true;
  }
  return false;
}
function __tw_error(m) { var e = new Error(m === undefined || m === null ? '' : String(m)); e.Message = e.message; return e; }
function __tw_exc(e) {
  var x = __tw_error(__tw_text(e)[0]);
  x.ClassName = 'Exception';
  return x;
}
function __tw_rec(o) { Object.defineProperty(o, '__tw_record', { value: true }); return o; }
function __tw_resize(a, n, make) {
  __tw_length(n);
  a = Array.isArray(a) ? a.slice(0, n > 0 ? n : 0) : [];
  while (a.length < n) a.push(make());
  return a;
}
function __tw_low(x) { return typeof x === 'string' ? 1 : 0; }
function __tw_high(x) { return typeof x === 'string' ? x.length : Array.isArray(x) ? x.length - 1 : __tw_fail('Ordinal type required'); }
function __tw_as(x, c) {
  if (x !== null && x !== undefined && !__tw_isa(x, c)) __tw_fail('Invalid class typecast');
  return x;
}
)JS";

} // namespace

TScriptTranslation TranslatePascalScript(const QString& source, const TScriptNames& names)
{
    // Lexes the whole source, parses the tokens and lays out the JavaScript by line. The Pascal
    // helpers are passed together with the shared Runtime().
    return Translation([&] { return Layout(Parser(PascalLexer(source).Run(), names).Run().J); },
                       {Runtime(), QString::fromUtf8(kPascalRuntime)});
}
