// C++Script: a C-like language with typed declarations, translated into JavaScript line for line.
// User names are case-sensitive as written; the engine's globals are found in any letter case.
// Types count where C's rules need them: "/" of two ints divides whole numbers, an int keeps the
// whole part of a double stored into it. Parameters with "&" are by reference; the events' own
// parameters (the stub's "bool Accept") are read back by the host whatever their form. A variable
// or parameter declared of a class has its members checked against that class; arrays ("int
// a[10];", "int m[3][4];", "int v[] = {1, 2};") are checked against their bounds.
#include "ScriptBackEnd.h"
#include "ScriptFront.h"
#include <QSet>

using namespace ScriptBack;

namespace {

// ---- lexer ---------------------------------------------------------------------------------------

class CppLexer : SourceCursor {
public:
    // Holds a cursor over the source text; Run is called once to turn all of it into tokens.
    explicit CppLexer(const QString& src) : SourceCursor(src) {}

    // Turns the whole source into tokens and ends the list with one End token. Each round first
    // skips whitespace, comments and directives, noting whether anything was skipped (SpaceBefore)
    // and whether a newline was crossed. It then reads one token at the current position, so every
    // token records where it begins.
    std::vector<Token> Run()
    {
        std::vector<Token> tokens = TokenRoom();
        // True at the very start and after each newline. A '#' counts as a directive only then, so
        // a '#' later in a line falls through to the operator check and is rejected as an illegal
        // character.
        bool lineStart = true;
        for (;;) {
            bool space = false;
            for (;;) {
                if (AtEnd())
                    break;
                const QChar c = Peek();
                if (c == QLatin1Char('\n')) {
                    Advance();
                    lineStart = true;
                    space = true;
                } else if (c.isSpace()) {
                    Advance();
                    space = true;
                } else if (c == QLatin1Char('/') && Peek(1) == QLatin1Char('/')) {
                    while (!AtEnd() && Peek() != QLatin1Char('\n'))
                        Advance();
                    space = true;
                } else if (c == QLatin1Char('/') && Peek(1) == QLatin1Char('*')) {
                    // The comment's start is kept so that an unterminated comment is reported
                    // where it opens, not at the end of the source.
                    const int line = m_line, col = m_col;
                    Advance();
                    Advance();
                    while (!(Peek() == QLatin1Char('*') && Peek(1) == QLatin1Char('/'))) {
                        if (AtEnd())
                            throw CompileError{QStringLiteral("Unterminated comment"), line, col};
                        Advance();
                    }
                    Advance();
                    Advance();
                    space = true;
                } else if (c == QLatin1Char('#') && lineStart) {
                    // "#language ..." and other directives take the whole line.
                    while (!AtEnd() && Peek() != QLatin1Char('\n'))
                        Advance();
                } else {
                    break;
                }
            }
            Token t;
            t.Line = m_line;
            t.Col = m_col;
            t.SpaceBefore = space;
            // Any token clears the flag, so only a '#' that is the first thing on its line starts
            // a directive.
            lineStart = false;
            if (AtEnd()) {
                t.Kind = TokKind::End;
                tokens.push_back(Closed(t));
                return tokens;
            }
            const QChar c = Peek();
            // Names begin with a letter or '_'. Keywords are not told apart here; the parser does
            // that.
            if (c.isLetter() || c == QLatin1Char('_')) {
                t.Kind = TokKind::Ident;
                t.Text = Name();
            } else if (IsDigit(c) || (c == QLatin1Char('.') && IsDigit(Peek(1)))) {
                t.Kind = TokKind::Number;
                t.Text = Number(t);
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                t.Kind = TokKind::String;
                t.Text = Quoted(c, t.Line, t.Col);
            } else {
                t.Kind = TokKind::Op;
                // Longer operators come first and the first match wins, so '<<=' is taken before
                // '<<' or '<=', and '->' before '-'.
                static const char* const ops[] = {"<<=", ">>=", "->", "++", "--", "&&", "||", "==", "!=", "<=", ">=",
                                                  "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "::"};
                for (const char* op : ops) {
                    const QLatin1String s(op);
                    if (LooksAt(s)) {
                        t.Text = s;
                        break;
                    }
                }
                // No operator of two or three characters matched, so the token is a single
                // character, which must be one of the listed punctuators. Anything else, such as
                // '@' or a backslash, raises 'Illegal character'.
                if (t.Text.isEmpty()) {
                    if (!QStringLiteral("{}()[];,.:?+-*/%&|^!~<>=").contains(c))
                        throw CompileError{QStringLiteral("Illegal character '%1'").arg(c), m_line, m_col};
                    t.Text = SymbolText(c);
                }
                // Advances past the operator's text, whichever way it was found.
                Skip(t.Text.size());
            }
            tokens.push_back(Closed(t));
        }
    }

private:
    // A literal as C reads it: 0x hexadecimal, a leading 0 octal, else decimal.
    QString Number(const Token& at)
    {
        // Builds the literal's text in s and returns it in a form JavaScript reads with the same
        // value. A hexadecimal literal is returned as written, an octal one is converted to
        // decimal ('017' gives '15'), and any other goes through JsDecimal.
        QString s;
        bool hex = false;
        if (Peek() == QLatin1Char('0') && (Peek(1) == QLatin1Char('x') || Peek(1) == QLatin1Char('X'))) {
            hex = true;
            s += Advance();
            s += Advance();
            while (!AtEnd() && (IsDigit(Peek()) || QStringLiteral("abcdefABCDEF").contains(Peek())))
                s += Advance();
            // Only the '0x' was read, as in a bare '0x' or in '0xg'.
            if (s.size() == 2)
                throw CompileError{QStringLiteral("Invalid hexadecimal constant"), at.Line, at.Col};
        } else {
            while (!AtEnd() && IsDigit(Peek()))
                s += Advance();
            // A fraction needs a digit after the '.', so in '3.' the number ends at '3' and the
            // '.' is left for the next token.
            if (Peek() == QLatin1Char('.') && IsDigit(Peek(1))) {
                s += Advance();
                while (!AtEnd() && IsDigit(Peek()))
                    s += Advance();
            }
            // An exponent is taken only when digits follow, optionally after a sign: '2e3' and
            // '2e-3' are one number each, while in '2e' the 'e' starts a name.
            if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E'))
                && (IsDigit(Peek(1))
                    || ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && IsDigit(Peek(2))))) {
                s += Advance();
                s += Advance();
                while (!AtEnd() && IsDigit(Peek()))
                    s += Advance();
            }
        }
        // C suffixes such as the 'u' of '10u' or the 'L' of '10L' are read and dropped, since
        // JavaScript has one number type. They are never added to s.
        while (!AtEnd() && QStringLiteral("uUlLfF").contains(Peek()))
            Advance();
        if (hex)
            return s;
        // '.5' becomes '0.5'.
        if (s.startsWith(QLatin1Char('.')))
            s.prepend(QLatin1Char('0'));
        // Only a whole literal with a leading zero and more than one digit is octal, so '0' and
        // '0.5' stay decimal.
        const bool whole = !s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'), Qt::CaseInsensitive);
        if (whole && s.size() > 1 && s.startsWith(QLatin1Char('0'))) {
            // Any digit above 7 is rejected: '08' raises "Invalid digit '8' in octal constant".
            for (const QChar c : s)
                if (c > QLatin1Char('7'))
                    throw CompileError{QStringLiteral("Invalid digit '%1' in octal constant").arg(c), at.Line, at.Col};
            bool ok = false;
            // A value beyond the range of an unsigned 64-bit integer makes toULongLong fail, and
            // it is reported as too large.
            const qulonglong value = s.toULongLong(&ok, 8);
            if (!ok)
                throw CompileError{QStringLiteral("Integer constant is too large"), at.Line, at.Col};
            return QString::number(value);
        }
        return JsDecimal(s);
    }

    // Reads a quoted literal from its opening quote and returns its value with escapes resolved.
    // Line and col belong to the opening quote and are used in the error messages. A newline
    // before the closing quote is an error, so a literal always stays on one line.
    QString Quoted(QChar quote, int line, int col)
    {
        QString value;
        Advance();
        for (;;) {
            if (AtEnd() || Peek() == QLatin1Char('\n'))
                throw CompileError{quote == QLatin1Char('"') ? QStringLiteral("Unterminated string")
                                                             : QStringLiteral("Unterminated character constant"),
                                   line, col};
            const QChar c = Advance();
            if (c == quote)
                return value;
            if (c != QLatin1Char('\\')) {
                value += c;
                continue;
            }
            // A backslash at the very end of the source: the loop goes round again, and the check
            // at its top reports the literal as unterminated.
            if (AtEnd())
                continue;
            const QChar e = Advance();
            switch (e.unicode()) {
            case 'n': value += QLatin1Char('\n'); break;
            case 'r': value += QLatin1Char('\r'); break;
            case 't': value += QLatin1Char('\t'); break;
            case '0': value += QChar(0); break;
            case 'a': value += QChar(7); break;
            case 'b': value += QChar(8); break;
            case 'f': value += QChar(12); break;
            case 'v': value += QChar(11); break;
            // '\x' takes up to four hexadecimal digits and stops early at any other character:
            // '\x1F' gives character 31. With no digits at all the value is 0.
            case 'x': {
                int v = 0, n = 0;
                while (n < 4 && !AtEnd() && QStringLiteral("0123456789abcdefABCDEF").contains(Peek())) {
                    v = v * 16 + QString(Advance()).toInt(nullptr, 16);
                    ++n;
                }
                value += QChar(v);
                break;
            }
            default: value += e; // \\ \" \' and anything else stand for themselves
            }
        }
    }
};

// ---- parser and writer ---------------------------------------------------------------------------

struct Sym {
    // A declared name, either a variable or a routine's parameter. ParamIndex is the parameter's
    // position in its routine and stays -1 for variables.
    enum Kind { Var, Param } K = Var;
    // The name written to the output. It differs from the source name when the declaration hides
    // an outer one.
    QString Js;
    // The type that expressions read from this name. Arrays are declared as Obj, with Dims
    // counting their dimensions.
    Ty Type = Ty::Unknown;
    QString Class; // the class it is declared of
    int Dims = 0; // an array's dimensions
    int ParamIndex = -1;
};

// A routine of the script, registered in the first pass and kept for the second, and found by its
// index in m_routineList. ByRef and Modified hold one entry per parameter, and Required counts the
// parameters without a default.
struct Routine {
    QString Js;
    std::vector<bool> ByRef;
    std::vector<bool> Modified; // assigned somewhere in the body (only those need writing back)
    int Required = 0;
    // Unknown for a void routine, which Void marks.
    Ty Ret = Ty::Unknown;
    bool Void = false;
};

// What parsing an expression yields: its JavaScript code plus what the parser knows about it.
// Shape decides whether it can be assigned to (Var, Member, Index) and whether using it as a value
// wraps it as a member.
struct Expr {
    enum Shape { Value, Var, Member, Index, Call } Shape = Value;
    Js Code;
    Ty Type = Ty::Unknown;
    QString Class; // a variable declared of a class
    int Dims = 0; // dimensions of an array not yet indexed
    int ParamIndex = -1; // a parameter of the routine being translated
    // Routine is an index into m_routineList. Unresolved marks a name found neither among the
    // script's names nor among the engine's globals; this can only happen in the first pass,
    // because the second fails on such names.
    int Routine = -1; // a routine of the library, by its index
    bool Unresolved = false;
    QString Global; // the engine's name of a global
    QString Name; // as the user wrote it, for messages
    const Token* At = nullptr; // a name's token, for messages
    bool Void = false; // a call of a void routine
};

class CppParser : TokenCursor {
public:
    // m_globals answers every lookup of the engine's names through a GlobalCache built from names.
    CppParser(std::vector<Token> tokens, const TScriptNames& names) : TokenCursor(std::move(tokens)), m_globals(names)
    {
    }

    // Reads the tokens twice. The first pass registers every routine and global, so the second can
    // resolve names used before their definitions. Both passes write m_out, but it is reset each
    // time and only the second pass's text is laid out. Routines and their Modified flags survive
    // between passes, and the second pass starts from the first pass's global scope.
    QString Translate()
    {
        for (m_pass = 1; m_pass <= 2; ++m_pass) {
            m_pos = 0;
            m_out = Js();
            m_scopes.clear();
            m_scopes.emplace_back();
            if (m_pass == 2)
                m_scopes.front() = m_pass1Globals;
            // Reset so that both passes give the same generated names ('x$1', '__tw_e2') to the
            // same declarations.
            m_unique = 0;
            while (Cur().Kind != TokKind::End)
                TopLevel();
            if (m_pass == 1)
                m_pass1Globals = m_scopes.front();
        }
        return Layout(m_out);
    }

private:
    // -- tokens
    bool IsOp(const char* op) const { return Cur().Kind == TokKind::Op && Cur().Text == QLatin1String(op); }
    bool IsOpAt(size_t i, const char* op) const { return At(i).Kind == TokKind::Op && At(i).Text == QLatin1String(op); }
    bool IsWord(const char* w) const { return Cur().Kind == TokKind::Ident && Cur().Text == QLatin1String(w); }
    bool Accept(const char* op)
    {
        if (!IsOp(op))
            return false;
        Next();
        return true;
    }
    // "X expected" is placed where the missing text belongs: after the previous token when the next
    // one starts another line.
    [[noreturn]] void Expected(const QString& what) const
    {
        const Token& c = Cur();
        const QString msg = QStringLiteral("%1 expected").arg(what);
        // When the next token is on a later line, or is the End token, the message points just
        // past the previous token. For example, if 'x = 1' is followed by 'y = 2' on the next
        // line, the missing ';' is reported at the end of '1'.
        if (m_pos > 0 && (c.Line != Prev().EndLine || c.Kind == TokKind::End))
            throw CompileError{msg, Prev().EndLine, Prev().EndCol};
        throw CompileError{msg, c.Line, c.Col};
    }
    void Expect(const char* op)
    {
        if (!Accept(op))
            Expected(QStringLiteral("'%1'").arg(QLatin1String(op)));
    }
    const Token& ExpectIdent()
    {
        // Keywords and type words are refused, so 'int int;' fails here.
        if (Cur().Kind != TokKind::Ident || IsKeyword(Cur().Text))
            Expected(QStringLiteral("Identifier"));
        return Next();
    }

    static bool IsKeyword(const QString& w)
    {
        static const QSet<QString> words = {
            QStringLiteral("if"),       QStringLiteral("else"),     QStringLiteral("for"),    QStringLiteral("while"),
            QStringLiteral("do"),       QStringLiteral("switch"),   QStringLiteral("case"),   QStringLiteral("default"),
            QStringLiteral("break"),    QStringLiteral("continue"), QStringLiteral("return"), QStringLiteral("try"),
            QStringLiteral("catch"),    QStringLiteral("finally"),  QStringLiteral("throw"),  QStringLiteral("new"),
            QStringLiteral("delete"),   QStringLiteral("true"),     QStringLiteral("false"),  QStringLiteral("null"),
            QStringLiteral("NULL"),     QStringLiteral("nil"),      QStringLiteral("const"),  QStringLiteral("static"),
            QStringLiteral("unsigned"), QStringLiteral("signed"),   QStringLiteral("void")};
        // Type words count as keywords too, so they can never be declared as names.
        return words.contains(w) || BuiltinType(w) != NoType;
    }
    static constexpr int NoType = -1;
    // The type a built-in type word stands for, or NoType.
    static int BuiltinType(const QString& w)
    {
        // Several spellings map to one type. char maps to Str, which fits character constants
        // being strings. Variant maps to Unknown, which gets no default value in declarations.
        static const QHash<QString, Ty> types = {
            {QStringLiteral("int"), Ty::Int},         {QStringLiteral("long"), Ty::Int},
            {QStringLiteral("short"), Ty::Int},       {QStringLiteral("byte"), Ty::Int},
            {QStringLiteral("word"), Ty::Int},        {QStringLiteral("integer"), Ty::Int},
            {QStringLiteral("cardinal"), Ty::Int},    {QStringLiteral("int64"), Ty::Int},
            {QStringLiteral("double"), Ty::Float},    {QStringLiteral("float"), Ty::Float},
            {QStringLiteral("extended"), Ty::Float},  {QStringLiteral("real"), Ty::Float},
            {QStringLiteral("currency"), Ty::Float},  {QStringLiteral("TDateTime"), Ty::Float},
            {QStringLiteral("bool"), Ty::Bool},       {QStringLiteral("boolean"), Ty::Bool},
            {QStringLiteral("string"), Ty::Str},      {QStringLiteral("String"), Ty::Str},
            {QStringLiteral("AnsiString"), Ty::Str},  {QStringLiteral("WideString"), Ty::Str},
            {QStringLiteral("char"), Ty::Str},        {QStringLiteral("Variant"), Ty::Unknown},
            {QStringLiteral("variant"), Ty::Unknown},
        };
        const auto it = types.constFind(w);
        return it == types.constEnd() ? NoType : int(*it);
    }

    // Does a declaration start here? A type word, or a class name followed by the declared name.
    bool DeclarationStarts() const
    {
        // Apart from the type words, two plain names in a row, such as 'TForm f', start a
        // declaration. 'TForm *f' does not, because its second token is an operator.
        const Token& c = Cur();
        if (c.Kind != TokKind::Ident)
            return false;
        if (c.Text == QLatin1String("const") || c.Text == QLatin1String("static") || c.Text == QLatin1String("unsigned")
            || c.Text == QLatin1String("signed") || c.Text == QLatin1String("void") || BuiltinType(c.Text) != NoType)
            return true;
        return !IsKeyword(c.Text) && At(m_pos + 1).Kind == TokKind::Ident && !IsKeyword(At(m_pos + 1).Text);
    }

    // Reads a type; IsVoid for "void", ClassName for a class.
    Ty ParseType(bool* isVoid = nullptr, QString* className = nullptr)
    {
        // const and static are read and have no effect.
        while (IsWord("const") || IsWord("static"))
            Next();
        if (isVoid)
            *isVoid = false;
        if (IsWord("void")) {
            Next();
            if (isVoid)
                *isVoid = true;
            return Ty::Unknown;
        }
        // With no type word, the type is Obj and the name read is taken as a class.
        Ty ty = Ty::Obj;
        bool any = false;
        // unsigned and signed give Int, and any type word after them replaces it. In a run of type
        // words the last one decides, so 'long int' is Int and 'long double' is Float.
        while (IsWord("unsigned") || IsWord("signed")) {
            Next();
            ty = Ty::Int;
            any = true;
        }
        while (Cur().Kind == TokKind::Ident && BuiltinType(Cur().Text) != NoType) {
            ty = Ty(BuiltinType(Next().Text));
            any = true;
        }
        if (!any) {
            if (Cur().Kind != TokKind::Ident || IsKeyword(Cur().Text))
                Expected(QStringLiteral("Type name"));
            const QString name = Next().Text;
            if (className)
                *className = name;
        }
        // Pointer stars are dropped: 'TFoo* p' and 'TFoo p' declare the same thing.
        while (IsOp("*"))
            Next();
        return ty;
    }

    // Gives the initial value for a declaration without one. Unknown (Variant) gives empty code,
    // so the variable is declared with no value.
    static Js DefaultValue(Ty ty)
    {
        switch (ty) {
        case Ty::Int:
        case Ty::Float:
        case Ty::Bool:
        case Ty::Str:
        case Ty::Obj: return DefaultOf(ty);
        default: return Js();
        }
    }

    // -- names
    Sym* FindSym(const QString& name)
    {
        // Searches from the innermost scope outwards, so the nearest declaration wins.
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
            auto f = it->find(name);
            if (f != it->end())
                return &*f;
        }
        return nullptr;
    }

    // Declares a name in the innermost scope; a name that hides one of an outer block gets a
    // JavaScript name of its own, since JavaScript's "var" has no block scope.
    Sym& Declare(const Token& name, Sym::Kind kind, Ty ty, int paramIndex = -1)
    {
        auto& scope = m_scopes.back();
        // Redeclaring a name in the same block fails. The exception is the global scope in the
        // second pass: it starts with the first pass's globals, so each global is declared there a
        // second time.
        if (scope.contains(name.Text) && (m_scopes.size() > 1 || m_pass == 1))
            Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
        // In the first pass, a global may not take the name of a routine defined above it.
        if (m_scopes.size() == 1 && m_routines.contains(name.Text) && m_pass == 1)
            Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
        QString js = SafeName(name.Text);
        // Only variables in inner blocks are renamed, and only when the name is already visible or
        // names a routine: a local 'x' hiding a global 'x' is written 'x$1'. Globals and
        // parameters keep their SafeName names.
        if (kind == Sym::Var && m_scopes.size() > 1 && (FindSym(name.Text) || m_routines.contains(name.Text)))
            js = QStringLiteral("%1$%2").arg(name.Text).arg(++m_unique);
        Sym s;
        s.K = kind;
        s.Js = js;
        s.Type = ty;
        s.ParamIndex = paramIndex;
        scope.insert(name.Text, s);
        // The returned reference points into the scope's hash. Callers use it before anything else
        // is declared in that scope.
        return scope[name.Text];
    }

    void Modified(int paramIndex)
    {
        // Records that a parameter of the routine being translated is assigned somewhere. A value
        // of -1 (not a parameter) and code outside any routine are ignored.
        if (paramIndex >= 0 && m_routine >= 0)
            m_routineList[size_t(m_routine)].Modified[size_t(paramIndex)] = true;
    }

    // -- top level
    void TopLevel()
    {
        // Handles one top-level item: a stray ';', the main block, a routine definition or
        // prototype, or any statement, global declarations included.
        if (Accept(";"))
            return;
        if (IsOp("{")) {
            // The main block: runs when the library loads.
            Statement();
            return;
        }
        if (DeclarationStarts()) {
            // The type is read only to look for 'name (' after it. Otherwise the position is
            // restored and the declaration is parsed again as a statement.
            const size_t start = m_pos;
            bool isVoid = false;
            const Ty ty = ParseType(&isVoid);
            if (Cur().Kind == TokKind::Ident && IsOpAt(m_pos + 1, "(")) {
                Function(ty, isVoid);
                return;
            }
            m_pos = start;
        }
        Statement();
    }

    // Parses a routine from its name on; the return type has already been read. The first pass
    // registers the routine. Both passes write it as 'function name(params) { defaults try { body
    // } finally { __tw_out = [params]; } }', each part on the line of its source.
    void Function(Ty ret, bool isVoid)
    {
        const Token& name = ExpectIdent();
        // Skips the '(' that TopLevel saw after the name.
        Next(); // (
        struct Param {
            Token Name;
            Ty Type;
            QString Class;
            bool ByRef;
            Js Default;
        };
        std::vector<Param> params;
        // 'f(void)' means no parameters.
        if (IsWord("void") && IsOpAt(m_pos + 1, ")"))
            Next();
        if (!IsOp(")")) {
            do {
                Param p;
                p.ByRef = false;
                // A bare name (without type) is accepted too.
                if (Cur().Kind == TokKind::Ident && !IsKeyword(Cur().Text)
                    && (IsOpAt(m_pos + 1, ",") || IsOpAt(m_pos + 1, ")"))) {
                    p.Type = Ty::Unknown;
                } else {
                    p.Type = ParseType(nullptr, &p.Class);
                    if (Accept("&"))
                        p.ByRef = true;
                }
                p.Name = ExpectIdent();
                // Defaults are parsed before any parameter is declared, so a default cannot refer
                // to an earlier parameter.
                if (Accept("=")) {
                    // Defaults are constants; their code is written at the routine's start.
                    p.Default = Value(Assignment());
                }
                params.push_back(p);
            } while (Accept(","));
        }
        Expect(")");
        // A prototype such as 'int f(int a);' is read and dropped. It declares nothing, because
        // the second pass already resolves calls made before the definition.
        if (Accept(";"))
            return; // a prototype
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));

        if (m_pass == 1) {
            // Checked in the first pass only; in the second, the routine is already registered
            // under this name.
            if (m_routines.contains(name.Text) || m_scopes.front().contains(name.Text))
                Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
            Routine r;
            r.Js = SafeName(name.Text);
            r.Ret = isVoid ? Ty::Unknown : ret;
            r.Void = isVoid;
            r.Required = 0;
            for (const Param& p : params) {
                r.ByRef.push_back(p.ByRef);
                r.Modified.push_back(false);
                // Required counts every parameter without a default, wherever it stands in the
                // list.
                if (p.Default.IsEmpty())
                    ++r.Required;
            }
            m_routines.insert(name.Text, int(m_routineList.size()));
            m_routineList.push_back(r);
        }
        const int routine = m_routines.value(name.Text);
        m_routine = routine;
        m_isVoid = isVoid;
        // Two scopes are opened: this one for the parameters, and a second below for the body. A
        // body variable with a parameter's name therefore counts as hiding it and is renamed.
        m_scopes.emplace_back();

        m_out += Js::At(name.Line, QStringLiteral("function ") + m_routineList[size_t(routine)].Js + QLatin1Char('('));
        QStringList names;
        for (size_t i = 0; i < params.size(); ++i) {
            Sym& s = Declare(params[i].Name, Sym::Param, params[i].Type, int(i));
            s.Class = params[i].Class;
            names << s.Js;
            m_out += Js::At(params[i].Name.Line, (i ? QStringLiteral(", ") : QString()) + s.Js);
        }
        m_out += ") ";
        const Token& open = Next();
        m_out += Js::At(open.Line, QStringLiteral("{ "));
        // A default replaces a missing argument: with 'void f(int n = 3)', the call 'f()' leaves n
        // undefined, and n then becomes 3.
        for (size_t i = 0; i < params.size(); ++i)
            if (!params[i].Default.IsEmpty())
                m_out += QStringLiteral("if (%1 === undefined) %1 = ").arg(names[int(i)]) + params[i].Default + "; ";
        // The finally part stores the parameters' final values in __tw_out on every exit, whether
        // by the end of the body, by return or by throw.
        m_out += "try {";
        m_scopes.emplace_back();
        while (!IsOp("}")) {
            if (Cur().Kind == TokKind::End)
                Expected(QStringLiteral("'}'"));
            Statement();
        }
        const Token& close = Next();
        m_out += Js::At(close.Line,
                        QStringLiteral("} finally { __tw_out = [%1]; } }").arg(names.join(QStringLiteral(", "))));
        m_scopes.pop_back();
        m_scopes.pop_back();
        // Back at top level, so 'return' is refused again.
        m_routine = -1;
    }

    // -- statements
    void Statement()
    {
        const auto nest = Nest();
        const Token& t = Cur();
        // Starts the output at the statement's source line, so the JavaScript keeps the source's
        // lines.
        m_out += Js::At(t.Line, QString());
        if (t.Kind == TokKind::Op) {
            if (t.Text == QLatin1String("{")) {
                Next();
                m_out += "{";
                // Each block gets its own scope, and its names are dropped at the '}'.
                m_scopes.emplace_back();
                while (!IsOp("}")) {
                    if (Cur().Kind == TokKind::End)
                        Expected(QStringLiteral("'}'"));
                    Statement();
                }
                m_scopes.pop_back();
                m_out += Js::At(Next().Line, QStringLiteral("}"));
                return;
            }
            if (t.Text == QLatin1String(";")) {
                Next();
                m_out += ";";
                return;
            }
        }
        if (t.Kind == TokKind::Ident) {
            const QString& w = t.Text;
            if (w == QLatin1String("if")) {
                Next();
                m_out += "if (" + Condition() + ") ";
                Statement();
                // An else binds to the nearest if, because the inner Statement call takes it
                // first.
                if (IsWord("else")) {
                    m_out += Js::At(Next().Line, QStringLiteral(" else "));
                    Statement();
                }
                return;
            }
            if (w == QLatin1String("while")) {
                Next();
                m_out += "while (" + Condition() + ") ";
                // The body is counted as inside a loop, so break and continue are accepted in it.
                Loop([this] { Statement(); });
                return;
            }
            if (w == QLatin1String("do")) {
                Next();
                m_out += "do ";
                Loop([this] { Statement(); });
                if (!IsWord("while"))
                    Expected(QStringLiteral("'while'"));
                m_out += Js::At(Next().Line, QStringLiteral(" while ("));
                m_out += Condition() + ")";
                Expect(";");
                m_out += ";";
                return;
            }
            if (w == QLatin1String("for")) {
                For();
                return;
            }
            if (w == QLatin1String("switch")) {
                Switch();
                return;
            }
            if (w == QLatin1String("break") || w == QLatin1String("continue")) {
                Next();
                // break needs an enclosing loop or switch (m_breakable), while continue needs a
                // loop (m_loops). A switch alone does not allow continue.
                if (w == QLatin1String("break") ? m_breakable == 0 : m_loops == 0)
                    Fail(QStringLiteral("'%1' outside a loop%2")
                             .arg(w, w == QLatin1String("break") ? QStringLiteral(" or switch") : QString()),
                         t);
                Expect(";");
                m_out += w + QLatin1Char(';');
                return;
            }
            if (w == QLatin1String("return")) {
                Next();
                if (m_routine < 0)
                    Fail(QStringLiteral("'return' outside a function"), t);
                if (Accept(";")) {
                    m_out += "return;";
                    return;
                }
                // A bare 'return;' is allowed in any routine. A returned value is refused only in
                // void ones.
                if (m_isVoid)
                    Fail(QStringLiteral("A void function cannot return a value"), Cur());
                const Expr e = Expression();
                Expect(";");
                m_out += "return (" + Value(e) + ");";
                return;
            }
            if (w == QLatin1String("try")) {
                Try();
                return;
            }
            if (w == QLatin1String("throw")) {
                Next();
                if (Accept(";")) {
                    // 'throw;' rethrows the exception variable of the innermost catch.
                    if (m_catchVars.isEmpty() || m_catchVars.back().isEmpty())
                        Fail(QStringLiteral("'throw' without an operand outside a catch"), t);
                    m_out += QStringLiteral("throw ") + m_catchVars.back() + QLatin1Char(';');
                    return;
                }
                const Expr e = Expression();
                Expect(";");
                m_out += "throw (" + Value(e) + ");";
                return;
            }
            // else, case, default, catch and finally only reach this point when they are out of
            // place, since if, switch and try consume their own.
            if (w == QLatin1String("else"))
                Fail(QStringLiteral("'else' without 'if'"), t);
            if (w == QLatin1String("case") || w == QLatin1String("default"))
                Fail(QStringLiteral("'%1' outside a switch").arg(w), t);
            if (w == QLatin1String("catch") || w == QLatin1String("finally"))
                Fail(QStringLiteral("'%1' without 'try'").arg(w), t);
            // Any other statement that starts with a type word, or with a class name followed by a
            // name, is a declaration.
            if (DeclarationStarts()) {
                Declaration();
                Expect(";");
                m_out += ";";
                return;
            }
        }
        m_out += ExpressionStatement();
        Expect(";");
        m_out += ";";
    }

    // Counts the body as inside both a loop and a breakable statement while it is parsed, for the
    // break and continue checks.
    template <class F>
    void Loop(F body)
    {
        ++m_loops;
        ++m_breakable;
        body();
        --m_loops;
        --m_breakable;
    }

    // Reads '(expression)' for if, while, do and switch, and returns the code of its value.
    Js Condition()
    {
        Expect("(");
        const Expr e = Expression();
        Expect(")");
        return Value(e);
    }

    // Declarations of one type: "int a = 1, b[3], c[] = {1, 2};". Written as a "var" list.
    void Declaration()
    {
        // start is where the type begins. It is used to place a missing '}' error.
        const size_t start = m_pos;
        QString className;
        const Ty ty = ParseType(nullptr, &className);
        std::vector<Js> parts;
        do {
            const Token& name = ExpectIdent();
            // Arrays: the sizes of their dimensions; an empty one takes the initializer's length.
            std::vector<Js> sizes;
            bool open = false;
            // Each '[...]' adds a dimension: 'int m[3][4]' gives the sizes 3 and 4. A size is a
            // Conditional, so it cannot contain a comma or an assignment.
            while (Accept("[")) {
                if (IsOp("]")) {
                    open = true;
                    sizes.push_back(Js());
                } else {
                    sizes.push_back(Value(Conditional()));
                }
                Expect("]");
            }
            Js init;
            if (Accept("=")) {
                // A braced initializer is taken only for arrays. A scalar's value is converted to
                // the declared type, so 'int n = 2.7;' stores Math.trunc(2.7), which is 2.
                if (!sizes.empty() && IsOp("{")) {
                    init = Initializer(ty);
                } else {
                    const Expr e = Assignment();
                    init = sizes.empty() ? Convert(e, ty) : Value(e);
                }
            } else if (IsOp("(")) {
                // A routine defined here: the block before it, and so the routine, was left open.
                if (start > 0 && parts.empty() && IsOpAt(AfterBrackets(m_pos), "{"))
                    throw CompileError{QStringLiteral("'}' expected"), At(start - 1).EndLine, At(start - 1).EndCol};
                Expected(QStringLiteral("';'"));
            } else if (!sizes.empty()) {
                if (open)
                    Expected(QStringLiteral("Array size"));
                // __tw_arr gets the sizes and a function giving each element's start value, the
                // element type's default. An Unknown type gives undefined.
                Js def = DefaultValue(ty);
                init = "__tw_arr([" + Join(sizes, ", ") + "], function () { return "
                    + (def.IsEmpty() ? Js("undefined") : def) + "; })";
            } else {
                init = DefaultValue(ty);
            }
            // The initial value is read before the name exists, as in C.
            Sym& s = Declare(name, Sym::Var, sizes.empty() ? ty : Ty::Obj);
            // An array keeps no class, and its Dims make indexing it bounds-checked.
            s.Class = sizes.empty() ? className : QString();
            s.Dims = int(sizes.size());
            parts.push_back(Js::At(name.Line, s.Js) + (init.IsEmpty() ? Js() : " = " + init));
        } while (Accept(","));
        // All names of one declaration go into one 'var' list: 'int a = 1, b;' becomes 'var a = 1,
        // b = ' followed by Int's default.
        m_out += "var " + Join(parts, ", ");
    }

    // The token after the bracket at Open and all it holds.
    size_t AfterBrackets(size_t open) const
    {
        // Counts all three kinds of bracket alike. With no matching close it returns the last
        // token, the End token the lexer appends.
        int depth = 0;
        for (size_t i = open; At(i).Kind != TokKind::End; ++i) {
            if (IsOpAt(i, "(") || IsOpAt(i, "[") || IsOpAt(i, "{"))
                ++depth;
            else if ((IsOpAt(i, ")") || IsOpAt(i, "]") || IsOpAt(i, "}")) && --depth == 0)
                return i + 1;
        }
        return m_t.size() - 1;
    }

    // "{1, 2, {3, 4}}" as a JavaScript array.
    Js Initializer(Ty ty)
    {
        const auto nest = Nest();
        const Token& open = Next();
        std::vector<Js> items;
        // A trailing comma is allowed: in '{1, 2,}' the loop stops at the '}'.
        if (!IsOp("}")) {
            do {
                if (IsOp("}"))
                    break;
                // Nested braces give nested arrays. Every element is converted to ty, so a double
                // in an int array is truncated.
                items.push_back(IsOp("{") ? Initializer(ty) : Convert(Assignment(), ty));
            } while (Accept(","));
        }
        Expect("}");
        return Js::At(open.Line, QStringLiteral("[")) + Join(items, ", ") + "]";
    }

    void For()
    {
        Next();
        Expect("(");
        // The header's declarations live in a scope of their own, closed after the body, so 'for
        // (int i = 0; ...)' declares i for the loop only.
        m_scopes.emplace_back();
        m_out += "for (";
        if (!IsOp(";")) {
            if (DeclarationStarts())
                Declaration();
            else
                m_out += ExpressionList();
        }
        Expect(";");
        m_out += "; ";
        // An empty condition writes 'for (...; ; ...)', which loops until a break.
        if (!IsOp(";"))
            m_out += Value(Expression());
        Expect(";");
        m_out += "; ";
        if (!IsOp(")"))
            m_out += ExpressionList();
        Expect(")");
        m_out += ") ";
        Loop([this] { Statement(); });
        m_scopes.pop_back();
    }

    // Reads comma-separated expressions, each as a statement whose value is not used, for the
    // first and last parts of a for header.
    Js ExpressionList()
    {
        std::vector<Js> parts;
        do
            parts.push_back(ExpressionStatement());
        while (Accept(","));
        return Join(parts, ", ");
    }

    void Switch()
    {
        Next();
        m_out += "switch (" + Condition() + ") ";
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));
        m_out += Js::At(Next().Line, QStringLiteral("{"));
        // The whole switch body shares one scope, as in C.
        m_scopes.emplace_back();
        // break is allowed inside the switch; continue still needs an enclosing loop.
        ++m_breakable;
        bool defaultSeen = false;
        while (!IsOp("}")) {
            const Token& t = Cur();
            if (t.Kind == TokKind::End)
                Expected(QStringLiteral("'}'"));
            if (IsWord("case")) {
                Next();
                const Expr e = Conditional();
                Expect(":");
                // Written as JavaScript case labels, which compare with strict equality (===).
                m_out += Js::At(t.Line, QStringLiteral(" case ")) + Value(e) + ":";
            } else if (IsWord("default")) {
                Next();
                // A second default in the same switch is an error. Case values are not compared
                // with each other, so duplicate cases pass.
                if (defaultSeen)
                    Fail(QStringLiteral("Multiple 'default' labels in one switch"), t);
                defaultSeen = true;
                Expect(":");
                m_out += Js::At(t.Line, QStringLiteral(" default:"));
            } else {
                Statement();
            }
        }
        --m_breakable;
        m_scopes.pop_back();
        m_out += Js::At(Next().Line, QStringLiteral("}"));
    }

    // Reads try with its block, then an optional catch and an optional finally; at least one of
    // the two must follow.
    void Try()
    {
        Next();
        m_out += "try ";
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));
        Statement();
        bool handled = false;
        if (IsWord("catch")) {
            handled = true;
            const Token& c = Next();
            m_out += Js::At(c.Line, QStringLiteral(" catch ("));
            m_scopes.emplace_back();
            // Every catch gets a JavaScript variable even when the source names none, so that
            // 'throw;' inside it can rethrow.
            QString var = QStringLiteral("__tw_e%1").arg(++m_unique);
            if (Accept("(")) {
                // 'catch (...)' reaches here as three '.' tokens, and all of them are skipped.
                if (IsOp(".")) {
                    while (Accept(".")) {
                    }
                } else if (!IsOp(")")) {
                    // 'catch (e)' is a bare name. Any other form is a type, an optional '&' and an
                    // optional name, as in 'catch (Exception& e)' or 'catch (Exception)'.
                    if (Cur().Kind == TokKind::Ident && IsOpAt(m_pos + 1, ")")) {
                        var = Declare(Next(), Sym::Var, Ty::Unknown).Js;
                    } else {
                        ParseType();
                        Accept("&");
                        if (!IsOp(")"))
                            var = Declare(ExpectIdent(), Sym::Var, Ty::Unknown).Js;
                    }
                }
                Expect(")");
            }
            m_out += var + QStringLiteral(") ");
            if (!IsOp("{"))
                Expected(QStringLiteral("'{'"));
            // Kept on the stack while the handler is parsed, for 'throw;'.
            m_catchVars << var;
            Statement();
            m_catchVars.removeLast();
            m_scopes.pop_back();
        }
        if (IsWord("finally")) {
            handled = true;
            m_out += Js::At(Next().Line, QStringLiteral(" finally "));
            if (!IsOp("{"))
                Expected(QStringLiteral("'{'"));
            Statement();
        }
        if (!handled)
            Expected(QStringLiteral("'catch'"));
    }

    // -- expressions

    // The value of an expression; a member that names a method without arguments is called. A call
    // of a void routine has none.
    Js Value(const Expr& e) const
    {
        // Fails when the result of a void call is used, as in 'x = f();' where f is void. Script
        // routines are marked Void only in the second pass; engine routines in both passes.
        if (e.Void)
            Fail(QStringLiteral("Void value of '%1' not ignored as it ought to be").arg(e.Name), *e.At);
        return Discarded(e);
    }
    // An expression whose value is not used.
    static Js Discarded(const Expr& e) { return e.Shape == Expr::Member ? "__tw_v(" + e.Code + ")" : e.Code; }

    // A value stored into a variable of type ty.
    Js Convert(const Expr& e, Ty ty) const
    {
        // Only a double stored into an int changes: it is truncated toward zero, so 7.9 gives 7
        // and -7.9 gives -7. Any other mix, and any value of Unknown type, passes unchanged.
        if (ty == Ty::Int && e.Type == Ty::Float)
            return "Math.trunc(" + Value(e) + ")";
        return Value(e);
    }

    // An expression used as a statement: a lone member is a call of a method without arguments.
    Js ExpressionStatement() { return Discarded(Expression()); }

    // Comma lists are read only inside parentheses and "for" headers.
    Expr Expression() { return Assignment(); }

    Expr Assignment()
    {
        const auto nest = Nest();
        const Token& start = Cur();
        // The left side is parsed as a Conditional and the right side recursively, so 'a = b = 0'
        // groups as 'a = (b = 0)'.
        Expr lhs = Conditional();
        static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        for (const char* op : ops) {
            if (!IsOp(op))
                continue;
            const Token& opTok = Next();
            // Only variables, members and indexed elements can be assigned: '(a) = 1' and 'f() =
            // 1' fail.
            if (lhs.Shape != Expr::Var && lhs.Shape != Expr::Member && lhs.Shape != Expr::Index)
                Fail(QStringLiteral("Left side cannot be assigned to"), start);
            Modified(lhs.ParamIndex);
            const Expr rhs = Assignment();
            Expr r;
            // Plain '=' converts the value to the target's type; compound operators use it as it
            // is.
            const Js value = QLatin1String(op) == QLatin1String("=") ? Convert(rhs, lhs.Type) : Value(rhs);
            // 'n /= 2' on ints becomes 'n = __tw_idiv(n, 2)', which keeps the division whole.
            if (QLatin1String(op) == QLatin1String("/=") && lhs.Type == Ty::Int && (rhs.Type == Ty::Int))
                r.Code = "(" + lhs.Code + " = __tw_idiv(" + lhs.Code + ", " + value + "))";
            else
                r.Code = "(" + lhs.Code + " " + opTok.Text + " " + value + ")";
            r.Type = lhs.Type;
            return r;
        }
        return lhs;
    }

    Expr Conditional()
    {
        Expr c = Binary(0);
        if (!IsOp("?"))
            return c;
        Next();
        const Expr a = Assignment();
        Expect(":");
        const Expr b = Assignment();
        Expr r;
        r.Code = "(" + Value(c) + " ? " + Value(a) + " : " + Value(b) + ")";
        // The result has a type only when both branches agree: 'c ? 1 : 2.5' is Unknown.
        r.Type = a.Type == b.Type ? a.Type : Ty::Unknown;
        return r;
    }

    // Binary operators by precedence, lowest first.
    Expr Binary(int level)
    {
        using L = QLatin1String;
        static const std::vector<std::vector<QLatin1String>> levels = {
            {L("||")},
            {L("&&")},
            {L("|")},
            {L("^")},
            {L("&")},
            {L("=="), L("!=")},
            {L("<"), L(">"), L("<="), L(">=")},
            {L("<<"), L(">>")},
            {L("+"), L("-")},
            {L("*"), L("/"), L("%")},
        };
        // Past the last level come the unary operators. Each level reads its operands from the
        // next level up and then loops, so the operators of one level group from the left: 'a - b
        // - c' gives '((a - b) - c)'.
        if (level == int(levels.size()))
            return Unary();
        Expr lhs = Binary(level + 1);
        Chain chain;
        for (;;) {
            QLatin1String found;
            if (Cur().Kind == TokKind::Op)
                for (const QLatin1String op : levels[size_t(level)])
                    if (Cur().Text == op)
                        found = op;
            // No operator of this level follows, so the expression read so far is this level's
            // result.
            if (found.isNull())
                return lhs;
            chain.Step(Next());
            const Expr rhs = Binary(level + 1);
            lhs = Combine(found, lhs, rhs);
        }
    }

    Expr Combine(QLatin1String op, const Expr& a, const Expr& b)
    {
        Expr r;
        const Js x = Value(a), y = Value(b);
        // Dividing an int by an int goes through __tw_idiv and stays Int, so '7 / 2' is Int. '7.0
        // / 2' is written with a plain '/' and typed Float.
        if (op == QLatin1String("/") && a.Type == Ty::Int && b.Type == Ty::Int) {
            r.Code = "__tw_idiv(" + x + ", " + y + ")";
            r.Type = Ty::Int;
            return r;
        }
        r.Code = "(" + x + " " + op + " " + y + ")";
        if (op == QLatin1String("||") || op == QLatin1String("&&") || op == QLatin1String("==")
            || op == QLatin1String("!=") || op == QLatin1String("<") || op == QLatin1String(">")
            || op == QLatin1String("<=") || op == QLatin1String(">=")) {
            r.Type = Ty::Bool;
            if (op == QLatin1String("||") || op == QLatin1String("&&")) {
                // C's logical operators give a bool, not one of their operands.
                const Js bx = a.Type == Ty::Bool ? x : "!!" + x;
                const Js by = b.Type == Ty::Bool ? y : "!!" + y;
                r.Code = "(" + bx + " " + op + " " + by + ")";
            }
        } else if (op == QLatin1String("+") && (a.Type == Ty::Str || b.Type == Ty::Str)) {
            r.Type = Ty::Str;
        } else if (Numeric(a.Type) && Numeric(b.Type)) {
            r.Type = a.Type == Ty::Int && b.Type == Ty::Int ? Ty::Int : Ty::Float;
        } else if (op == QLatin1String("%") || op == QLatin1String("|") || op == QLatin1String("&")
                   || op == QLatin1String("^") || op == QLatin1String("<<") || op == QLatin1String(">>")) {
            r.Type = Ty::Int;
        }
        // Any other mix leaves the type Unknown.
        return r;
    }

    Expr Unary()
    {
        const Token& t = Cur();
        if (t.Kind == TokKind::Op) {
            // Prefix operators apply from right to left, so '-!x' reads '!x' first. ! gives Bool,
            // ~ gives Int, and - or + keep their operand's type.
            if (t.Text == QLatin1String("!") || t.Text == QLatin1String("-") || t.Text == QLatin1String("+")
                || t.Text == QLatin1String("~")) {
                const auto nest = Nest();
                Next();
                const Expr e = Unary();
                Expr r;
                r.Code = Js::At(t.Line, QStringLiteral("(") + t.Text) + Value(e) + ")";
                r.Type = t.Text == QLatin1String("!") ? Ty::Bool : t.Text == QLatin1String("~") ? Ty::Int : e.Type;
                return r;
            }
            if (t.Text == QLatin1String("++") || t.Text == QLatin1String("--")) {
                const auto nest = Nest();
                Next();
                const Expr e = Unary();
                // ++ and -- need an assignable operand, and they mark a parameter as modified for
                // write-back.
                if (e.Shape != Expr::Var && e.Shape != Expr::Member && e.Shape != Expr::Index)
                    Fail(QStringLiteral("Operand of '%1' cannot be assigned to").arg(t.Text), t);
                Modified(e.ParamIndex);
                Expr r;
                r.Code = "(" + t.Text + e.Code + ")";
                r.Type = e.Type;
                return r;
            }
            // A cast to a built-in type.
            if (t.Text == QLatin1String("(") && At(m_pos + 1).Kind == TokKind::Ident
                && BuiltinType(At(m_pos + 1).Text) != NoType && IsOpAt(m_pos + 2, ")")) {
                const auto nest = Nest();
                Next();
                const Ty ty = Ty(BuiltinType(Next().Text));
                Next();
                const Expr e = Unary();
                Expr r;
                r.Type = ty;
                switch (ty) {
                // (int) goes through Number and then truncates toward zero: '(int)"3.9"' gives 3.
                case Ty::Int: r.Code = "Math.trunc(Number(" + Value(e) + "))"; break;
                case Ty::Float: r.Code = "Number(" + Value(e) + ")"; break;
                case Ty::Bool: r.Code = "(!!" + Value(e) + ")"; break;
                case Ty::Str: r.Code = "__tw_str(" + Value(e) + ")"; break;
                default: r.Code = Value(e);
                }
                return r;
            }
        }
        // 'new TFoo(a, b)' becomes a call of the class's Create with the arguments; empty
        // brackets, or none, give no arguments. The result keeps the class, so members used on it
        // are checked.
        if (t.Kind == TokKind::Ident && t.Text == QLatin1String("new")) {
            Next();
            const Token& cls = ExpectIdent();
            QString canonical = Global(cls);
            // Only possible in the first pass; the second pass reports an unknown class.
            if (canonical.isEmpty())
                canonical = cls.Text;
            std::vector<Js> args;
            if (Accept("(")) {
                if (!IsOp(")"))
                    do
                        args.push_back(Value(Assignment()));
                    while (Accept(","));
                Expect(")");
            }
            Expr r;
            r.Code = Call(Js::At(cls.Line, canonical + QStringLiteral(".Create")), args);
            r.Type = Ty::Obj;
            r.Class = canonical;
            return r;
        }
        return Postfix();
    }

    Expr Postfix()
    {
        const Token& first = Cur();
        Expr e = Primary();
        // A routine name with no '(' after it is still a call: 'f' alone is written as a call
        // without arguments, and 'f.x' uses its result.
        if (!IsOp("(") && NamesRoutine(e)) {
            // A routine named without brackets is called without arguments.
            e = MakeCall(e, {}, first);
        }
        Chain chain;
        for (;;) {
            if (IsOp(".") || IsOp("->") || IsOp("[") || IsOp("(") || IsOp("++") || IsOp("--"))
                chain.Step(Cur());
            if (IsOp(".") || IsOp("->")) {
                Next();
                if (Cur().Kind != TokKind::Ident)
                    Expected(QStringLiteral("Identifier"));
                const Token& m = Next();
                // Members are checked only when the class is known, from a declaration or from
                // new. A member's result has no class or type, so members further along are not
                // checked.
                if (!e.Class.isEmpty())
                    CheckMember(m_globals.Names(), TScriptLanguage::Cpp, e.Class, m);
                // Value wraps a member on the left, so in 'a.b.c' the member 'b' is read through
                // __tw_v before '.c' is applied.
                e.Code = Value(e) + "." + m.Text;
                e.Name = m.Text;
                e.Shape = Expr::Member;
                e.Type = Ty::Unknown;
                e.Class.clear();
                e.Dims = 0;
                e.ParamIndex = -1;
            } else if (IsOp("[")) {
                Next();
                do {
                    const Expr i = Expression();
                    // An array of the script is checked against its bounds.
                    const Js index = e.Dims > 0 ? "__tw_ix(" + e.Code + ", " + Value(i) + ")" : Value(i);
                    e.Code = e.Code + "[" + index + "]";
                    e.Dims = e.Dims > 0 ? e.Dims - 1 : 0;
                } while (Accept(","));
                Expect("]");
                e.Shape = Expr::Index;
                e.Type = Ty::Unknown;
                e.Class.clear();
                e.ParamIndex = -1;
            } else if (IsOp("(")) {
                e = CallOf(e);
            } else if (IsOp("++") || IsOp("--")) {
                const Token& t = Next();
                // 'x++' yields a value and not a variable, so 'x++ = 1' and 'x++++' both fail.
                if (e.Shape != Expr::Var && e.Shape != Expr::Member && e.Shape != Expr::Index)
                    Fail(QStringLiteral("Operand of '%1' cannot be assigned to").arg(t.Text), t);
                Modified(e.ParamIndex);
                e.Code = "(" + e.Code + t.Text + ")";
                e.Shape = Expr::Value;
                e.Class.clear();
                e.ParamIndex = -1;
            } else {
                return e;
            }
        }
    }

    static bool Assignable(const Expr& e)
    {
        return e.Shape == Expr::Var || e.Shape == Expr::Member || e.Shape == Expr::Index;
    }

    // A routine of the library or of the engine, named as it stands.
    bool NamesRoutine(const Expr& e) { return e.Routine >= 0 || (!e.Global.isEmpty() && m_globals.Routine(e.Global)); }

    Expr CallOf(const Expr& callee)
    {
        // open is the '(' token, used in error messages when the callee has no token of its own.
        const Token& open = Next();
        std::vector<Expr> args;
        if (!IsOp(")")) {
            do
                args.push_back(Assignment());
            while (Accept(","));
        }
        Expect(")");
        return MakeCall(callee, args, open);
    }

    // A call of Callee with Args; At: where it is written (its "(", or its name when it has none).
    Expr MakeCall(const Expr& callee, const std::vector<Expr>& args, const Token& open)
    {
        // Builds the call in layers. First comes the plain call code, then write-back wrappers for
        // engine routines that set their arguments, for library functions, and for script routines
        // with by-reference parameters. The argument-count and void checks run only where the
        // callee's signature is known.
        Expr r;
        r.Name = callee.Name;
        r.At = callee.At ? callee.At : &open;
        r.Shape = Expr::Call;
        std::vector<Js> values;
        for (const Expr& a : args)
            values.push_back(Value(a));
        r.Code = Call(callee.Code, values);
        // In the first pass a routine defined further down is unresolved, and its parameters'
        // modes are unknown. So any parameter of the current routine passed to it, or to any
        // script routine, counts as modified, and the current routine's own callers then keep its
        // write-back.
        if (m_pass == 1 && (callee.Unresolved || callee.Routine >= 0)) {
            // Perhaps a routine defined further down: its arguments may change.
            for (const Expr& a : args)
                Modified(a.ParamIndex);
        }
        // For an assignable argument, marks a parameter as modified and gives the code that stores
        // a value back into it; for any other argument it gives nothing.
        auto assignable = [&](int i) -> TAssign {
            if (!Assignable(args[size_t(i)]))
                return {};
            Modified(args[size_t(i)].ParamIndex);
            return AssignTo(args[size_t(i)].Code);
        };
        // Engine routines that set their arguments get write-backs only for plain variable
        // arguments.
        if ((callee.Shape == Expr::Member && WritesArguments(callee.Name)) || WritesArguments(callee.Global)) {
            TWriteBacks back;
            for (size_t i = 0; i < args.size(); ++i)
                if (args[i].Shape == Expr::Var)
                    back.emplace_back(int(i), assignable(int(i)));
            r.Code = NativeCall(callee.Code, values, back);
        }
        if (const auto f = m_globals.Routine(callee.Global)) {
            // Too few arguments are reported at the previous token, the closing ')'; too many at
            // the opening '('.
            if (m_pass == 2 && int(args.size()) < f->MinArgs)
                Fail(QStringLiteral("Too few arguments in call to '%1'").arg(callee.Name), Prev());
            // An engine routine that is not a function gives no value, in both passes.
            r.Void = !f->IsFunction;
        }
        if (const TLibraryFunction* f = callee.Global.isEmpty() ? nullptr : FindLibraryFunction(callee.Global)) {
            if (m_pass == 2 && int(args.size()) > f->MaxArgs)
                Fail(QStringLiteral("Too many arguments in call to '%1'").arg(callee.Name), open);
            // Library functions choose their own write-back arguments, and the result's type comes
            // from the library's description.
            r.Code = RefCall(r.Code, LibraryWriteBacks(*f, int(args.size()), assignable));
            r.Type = f->Result;
        }
        if (callee.Routine < 0)
            return r;
        Routine& routine = m_routineList[size_t(callee.Routine)];
        r.Type = routine.Ret;
        // Argument counts are checked only in the second pass, when every routine is registered.
        if (m_pass == 2) {
            if (args.size() > routine.ByRef.size())
                Fail(QStringLiteral("Too many arguments in call to '%1'").arg(callee.Name), open);
            if (int(args.size()) < routine.Required)
                Fail(QStringLiteral("Too few arguments in call to '%1'").arg(callee.Name), Prev());
            r.Void = routine.Void;
        }
        TWriteBacks back;
        // A write-back is made for a by-reference parameter only when the routine assigns it and
        // the argument is assignable. 'f(x + 1)', or a parameter that is never assigned, passes
        // the value alone. The Modified flags read here were gathered in the first pass for all
        // routines.
        for (size_t i = 0; i < args.size() && i < routine.ByRef.size(); ++i)
            if (routine.ByRef[i] && Assignable(args[i]) && routine.Modified[i])
                back.emplace_back(int(i), AssignTo(args[i].Code));
        r.Code = RefCall(r.Code, back);
        return r;
    }

    // The engine's name for a global; empty (in the first pass only) when there is none.
    QString Global(const Token& name)
    {
        const QString canonical = m_globals.Find(name.Text);
        if (canonical.isEmpty() && m_pass == 2)
            Fail(QStringLiteral("Undeclared identifier '%1'").arg(name.Text), name);
        return canonical;
    }

    Expr Primary()
    {
        const Token& t = Cur();
        Expr e;
        switch (t.Kind) {
        case TokKind::Number:
            Next();
            e.Code = Js::At(t.Line, t.Text);
            // A number is Float when it has a '.' or, outside hexadecimal, an exponent. '0x1E' is
            // Int even though it holds an 'E'.
            e.Type = t.Text.contains(QLatin1Char('.'))
                    || (!t.Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                        && t.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
                ? Ty::Float
                : Ty::Int;
            return e;
        case TokKind::String: {
            QString value = Next().Text;
            // Adjacent string literals join as in C: "ab" "cd" gives abcd.
            while (Cur().Kind == TokKind::String)
                value += Next().Text;
            e.Code = Js::At(t.Line, JsString(value));
            e.Type = Ty::Str;
            return e;
        }
        case TokKind::Op:
            if (t.Text == QLatin1String("[")) {
                // An array, as Format takes its arguments.
                Next();
                std::vector<Js> parts;
                if (!IsOp("]"))
                    do
                        parts.push_back(Value(Assignment()));
                    while (Accept(","));
                Expect("]");
                e.Code = Js::At(t.Line, QStringLiteral("[")) + Join(parts, ", ") + "]";
                return e;
            }
            // '(a, b)' is written as a JavaScript comma expression and typed like its last part.
            if (t.Text == QLatin1String("(")) {
                Next();
                std::vector<Js> parts;
                Expr inner;
                Chain chain;
                do {
                    chain.Step(Cur());
                    inner = Assignment();
                    parts.push_back(Value(inner));
                } while (Accept(","));
                Expect(")");
                e.Code = "(" + Join(parts, ", ") + ")";
                e.Type = inner.Type;
                return e;
            }
            // Any other operator cannot start an expression.
            Expected(QStringLiteral("Expression"));
        case TokKind::Ident: break;
        default: Expected(QStringLiteral("Expression"));
        }
        const QString& w = t.Text;
        if (w == QLatin1String("true") || w == QLatin1String("false")) {
            Next();
            e.Code = Js::At(t.Line, w);
            e.Type = Ty::Bool;
            return e;
        }
        if (w == QLatin1String("null") || w == QLatin1String("NULL") || w == QLatin1String("nil")) {
            Next();
            e.Code = Js::At(t.Line, QStringLiteral("null"));
            return e;
        }
        if (IsKeyword(w))
            Expected(QStringLiteral("Expression"));
        Next();
        e.Name = w;
        e.At = &t;
        // Lookup order: declared names from the innermost scope outwards, then script routines,
        // then the engine's globals.
        if (const Sym* s = FindSym(w)) {
            e.Shape = Expr::Var;
            e.Code = Js::At(t.Line, s->Js);
            e.Type = s->Type;
            e.Class = s->Class;
            e.Dims = s->Dims;
            e.ParamIndex = s->K == Sym::Param ? s->ParamIndex : -1;
            return e;
        }
        const auto r = m_routines.constFind(w);
        if (r != m_routines.constEnd()) {
            e.Routine = *r;
            e.Code = Js::At(t.Line, m_routineList[size_t(*r)].Js);
            return e;
        }
        // In the first pass an unknown name keeps its written text; in the second pass Global has
        // already failed on it.
        const QString canonical = Global(t);
        e.Unresolved = canonical.isEmpty();
        if (e.Unresolved)
            e.Shape = Expr::Var; // the second pass says what it is
        e.Global = canonical;
        e.Code = Js::At(t.Line, e.Unresolved ? w : canonical);
        return e;
    }

    GlobalCache m_globals;
    int m_pass = 1;
    Js m_out;
    // A stack of scopes: the front is the global scope and the back is the innermost block.
    std::vector<QHash<QString, Sym>> m_scopes;
    // The global scope as the first pass left it, restored at the start of the second.
    QHash<QString, Sym> m_pass1Globals;
    // Maps a routine's name to its index in m_routineList. Both are filled only in the first pass.
    QHash<QString, int> m_routines;
    std::vector<Routine> m_routineList;
    // Index of the routine being translated, or -1 at top level.
    int m_routine = -1;
    // Whether that routine is void, for the return checks.
    bool m_isVoid = true;
    // m_loops counts the enclosing loops; m_breakable counts enclosing loops and switches.
    int m_loops = 0;
    int m_breakable = 0;
    // Counter for renamed variables and for catch variables.
    int m_unique = 0;
    // Exception variables of the enclosing catch handlers, innermost last.
    QStringList m_catchVars;
};

} // namespace

TScriptTranslation TranslateCppScript(const QString& source, const TScriptNames& names)
{
    // The lexer runs over the whole source first, so a lexical error is thrown before any parsing.
    // Runtime is passed along with the translated text.
    return Translation([&] { return CppParser(CppLexer(source).Run(), names).Translate(); }, {Runtime()});
}
