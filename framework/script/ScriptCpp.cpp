// C++Script: a C-like language with typed declarations, translated into JavaScript line for line.
// User names are case-sensitive as written; the engine's globals are found in any letter case.
// Types count where C's rules need them: "/" of two ints divides whole numbers, an int keeps the
// whole part of a double stored into it. Parameters with "&" are by reference; the events' own
// parameters (the stub's "bool Accept") are read back by the host whatever their form.
#include "ScriptFront.h"
#include "ScriptFrontCommon.h"
#include <QSet>

using namespace ScriptFrontCommon;

namespace {

// ---- lexer ---------------------------------------------------------------------------------------

class CppLexer : SourceCursor {
public:
    explicit CppLexer(const QString& src) : SourceCursor(src) {}

    std::vector<Token> Run()
    {
        std::vector<Token> tokens;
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
            lineStart = false;
            if (AtEnd()) {
                t.Kind = TokKind::End;
                t.EndLine = m_line;
                t.EndCol = m_col;
                tokens.push_back(t);
                return tokens;
            }
            const QChar c = Peek();
            if (c.isLetter() || c == QLatin1Char('_')) {
                t.Kind = TokKind::Ident;
                while (!AtEnd() && (Peek().isLetterOrNumber() || Peek() == QLatin1Char('_')))
                    t.Text += Advance();
            } else if (c.isDigit() || (c == QLatin1Char('.') && Peek(1).isDigit())) {
                t.Kind = TokKind::Number;
                t.Text = Number();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                t.Kind = TokKind::String;
                t.Text = Quoted(c, t.Line, t.Col);
            } else {
                t.Kind = TokKind::Op;
                static const char* const ops[] = {"<<=", ">>=", "->", "++", "--", "&&", "||", "==", "!=", "<=", ">=",
                                                  "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "::"};
                for (const char* op : ops) {
                    const QLatin1String s(op);
                    if (QStringView(m_src).mid(m_pos, s.size()) == s) {
                        t.Text = s;
                        break;
                    }
                }
                if (t.Text.isEmpty()) {
                    if (!QStringLiteral("{}()[];,.:?+-*/%&|^!~<>=").contains(c))
                        throw CompileError{QStringLiteral("Illegal character '%1'").arg(c), m_line, m_col};
                    t.Text = c;
                }
                for (int i = 0; i < t.Text.size(); ++i)
                    Advance();
            }
            t.EndLine = m_line;
            t.EndCol = m_col;
            tokens.push_back(t);
        }
    }

private:
    QString Number()
    {
        QString s;
        if (Peek() == QLatin1Char('0') && (Peek(1) == QLatin1Char('x') || Peek(1) == QLatin1Char('X'))) {
            s += Advance();
            s += Advance();
            while (!AtEnd() && (Peek().isDigit() || QStringLiteral("abcdefABCDEF").contains(Peek())))
                s += Advance();
        } else {
            while (!AtEnd() && Peek().isDigit())
                s += Advance();
            if (Peek() == QLatin1Char('.') && Peek(1).isDigit()) {
                s += Advance();
                while (!AtEnd() && Peek().isDigit())
                    s += Advance();
            }
            if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E'))
                && (Peek(1).isDigit()
                    || ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && Peek(2).isDigit()))) {
                s += Advance();
                s += Advance();
                while (!AtEnd() && Peek().isDigit())
                    s += Advance();
            }
        }
        while (!AtEnd() && QStringLiteral("uUlLfF").contains(Peek()))
            Advance();
        if (s.startsWith(QLatin1Char('.')))
            s.prepend(QLatin1Char('0'));
        return s;
    }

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
    enum Kind { Var, Param } K = Var;
    QString Js;
    Ty Type = Ty::Unknown;
    int ParamIndex = -1;
};

struct Routine {
    QString Js;
    std::vector<bool> ByRef;
    std::vector<bool> Modified; // assigned somewhere in the body (only those need writing back)
    int Required = 0;
    Ty Ret = Ty::Unknown;
};

struct Expr {
    enum Shape { Value, Var, Member, Index, Call } Shape = Value;
    QString Js;
    Ty Type = Ty::Unknown;
    int ParamIndex = -1; // a parameter of the routine being translated
    int Routine = -1; // a routine of the library, by its index
    bool Unresolved = false;
    QString Global; // the engine's name of a global
    QString Name; // as the user wrote it, for messages
};

class CppParser {
public:
    CppParser(std::vector<Token> tokens, const TScriptGlobals& globals) : m_t(std::move(tokens)), m_globals(globals) {}

    QString Translate()
    {
        for (m_pass = 1; m_pass <= 2; ++m_pass) {
            m_pos = 0;
            m_out.clear();
            m_scopes.clear();
            m_scopes.emplace_back();
            if (m_pass == 2)
                m_scopes.front() = m_pass1Globals;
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
    const Token& Cur() const { return m_t[m_pos]; }
    const Token& At(size_t i) const { return m_t[std::min(i, m_t.size() - 1)]; }
    const Token& Prev() const { return m_t[m_pos ? m_pos - 1 : 0]; }
    bool IsOp(const char* op) const { return Cur().Kind == TokKind::Op && Cur().Text == QLatin1String(op); }
    bool IsOpAt(size_t i, const char* op) const { return At(i).Kind == TokKind::Op && At(i).Text == QLatin1String(op); }
    bool IsWord(const char* w) const { return Cur().Kind == TokKind::Ident && Cur().Text == QLatin1String(w); }
    const Token& Next() { return m_t[m_pos < m_t.size() - 1 ? m_pos++ : m_pos]; }
    bool Accept(const char* op)
    {
        if (!IsOp(op))
            return false;
        Next();
        return true;
    }
    [[noreturn]] void Fail(const QString& msg, const Token& at) const { throw CompileError{msg, at.Line, at.Col}; }
    // "X expected" is placed where the missing text belongs: after the previous token when the next
    // one starts another line.
    [[noreturn]] void Expected(const QString& what) const
    {
        const Token& c = Cur();
        const QString msg = QStringLiteral("%1 expected").arg(what);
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
        return words.contains(w) || BuiltinType(w) != NoType;
    }
    static constexpr int NoType = -1;
    // The type a built-in type word stands for, or NoType.
    static int BuiltinType(const QString& w)
    {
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
        const Token& c = Cur();
        if (c.Kind != TokKind::Ident)
            return false;
        if (c.Text == QLatin1String("const") || c.Text == QLatin1String("static") || c.Text == QLatin1String("unsigned")
            || c.Text == QLatin1String("signed") || c.Text == QLatin1String("void") || BuiltinType(c.Text) != NoType)
            return true;
        return !IsKeyword(c.Text) && At(m_pos + 1).Kind == TokKind::Ident && !IsKeyword(At(m_pos + 1).Text);
    }

    // Reads a type; false for "void".
    Ty ParseType(bool* isVoid = nullptr)
    {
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
        Ty ty = Ty::Obj;
        bool any = false;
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
            Next(); // a class name
        }
        while (IsOp("*"))
            Next();
        return ty;
    }

    static QString DefaultValue(Ty ty)
    {
        switch (ty) {
        case Ty::Int:
        case Ty::Float: return QStringLiteral("0");
        case Ty::Bool: return QStringLiteral("false");
        case Ty::Str: return QStringLiteral("\"\"");
        case Ty::Obj: return QStringLiteral("null");
        default: return QString();
        }
    }

    // -- names
    Sym* FindSym(const QString& name)
    {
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
        if (scope.contains(name.Text) && (m_scopes.size() > 1 || m_pass == 1))
            Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
        if (m_scopes.size() == 1 && m_routines.contains(name.Text) && m_pass == 1)
            Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
        QString js = SafeName(name.Text);
        if (kind == Sym::Var && m_scopes.size() > 1 && (FindSym(name.Text) || m_routines.contains(name.Text)))
            js = QStringLiteral("%1$%2").arg(name.Text).arg(++m_unique);
        Sym s;
        s.K = kind;
        s.Js = js;
        s.Type = ty;
        s.ParamIndex = paramIndex;
        scope.insert(name.Text, s);
        return scope[name.Text];
    }

    void Modified(int paramIndex)
    {
        if (paramIndex >= 0 && m_routine >= 0)
            m_routineList[size_t(m_routine)].Modified[size_t(paramIndex)] = true;
    }

    // -- top level
    void TopLevel()
    {
        if (Accept(";"))
            return;
        if (IsOp("{")) {
            // The main block: runs when the library loads.
            Statement();
            return;
        }
        if (DeclarationStarts()) {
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

    void Function(Ty ret, bool isVoid)
    {
        const Token& name = ExpectIdent();
        Next(); // (
        struct Param {
            Token Name;
            Ty Type;
            bool ByRef;
            QString Default;
        };
        std::vector<Param> params;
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
                    p.Type = ParseType();
                    if (Accept("&"))
                        p.ByRef = true;
                }
                p.Name = ExpectIdent();
                if (Accept("=")) {
                    // Defaults are constants; their code is written at the routine's start.
                    p.Default = Value(Assignment());
                }
                params.push_back(p);
            } while (Accept(","));
        }
        Expect(")");
        if (Accept(";"))
            return; // a prototype
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));

        if (m_pass == 1) {
            if (m_routines.contains(name.Text) || m_scopes.front().contains(name.Text))
                Fail(QStringLiteral("Redeclaration of '%1'").arg(name.Text), name);
            Routine r;
            r.Js = SafeName(name.Text);
            r.Ret = isVoid ? Ty::Unknown : ret;
            r.Required = 0;
            for (const Param& p : params) {
                r.ByRef.push_back(p.ByRef);
                r.Modified.push_back(false);
                if (p.Default.isEmpty())
                    ++r.Required;
            }
            m_routines.insert(name.Text, int(m_routineList.size()));
            m_routineList.push_back(r);
        }
        const int routine = m_routines.value(name.Text);
        m_routine = routine;
        m_isVoid = isVoid;
        m_scopes.emplace_back();

        m_out += Mark(name.Line) + QStringLiteral("function ") + m_routineList[size_t(routine)].Js + QLatin1Char('(');
        QStringList names;
        for (size_t i = 0; i < params.size(); ++i) {
            const Sym& s = Declare(params[i].Name, Sym::Param, params[i].Type, int(i));
            names << s.Js;
            m_out += Mark(params[i].Name.Line) + (i ? QStringLiteral(", ") : QString()) + s.Js;
        }
        m_out += QStringLiteral(") ");
        const Token& open = Next();
        m_out += Mark(open.Line) + QStringLiteral("{ ");
        for (size_t i = 0; i < params.size(); ++i)
            if (!params[i].Default.isEmpty())
                m_out += QStringLiteral("if (%1 === undefined) %1 = %2; ").arg(names[int(i)], params[i].Default);
        m_out += QStringLiteral("try {");
        m_scopes.emplace_back();
        while (!IsOp("}")) {
            if (Cur().Kind == TokKind::End)
                Expected(QStringLiteral("'}'"));
            Statement();
        }
        const Token& close = Next();
        m_out += Mark(close.Line)
            + QStringLiteral("} finally { __tw_out = [%1]; } }").arg(names.join(QStringLiteral(", ")));
        m_scopes.pop_back();
        m_scopes.pop_back();
        m_routine = -1;
    }

    // -- statements
    void Statement()
    {
        const Token& t = Cur();
        m_out += Mark(t.Line);
        if (t.Kind == TokKind::Op) {
            if (t.Text == QLatin1String("{")) {
                Next();
                m_out += QLatin1Char('{');
                m_scopes.emplace_back();
                while (!IsOp("}")) {
                    if (Cur().Kind == TokKind::End)
                        Expected(QStringLiteral("'}'"));
                    Statement();
                }
                m_scopes.pop_back();
                m_out += Mark(Next().Line) + QLatin1Char('}');
                return;
            }
            if (t.Text == QLatin1String(";")) {
                Next();
                m_out += QLatin1Char(';');
                return;
            }
        }
        if (t.Kind == TokKind::Ident) {
            const QString& w = t.Text;
            if (w == QLatin1String("if")) {
                Next();
                m_out += QStringLiteral("if (") + Condition() + QStringLiteral(") ");
                Statement();
                if (IsWord("else")) {
                    m_out += Mark(Next().Line) + QStringLiteral(" else ");
                    Statement();
                }
                return;
            }
            if (w == QLatin1String("while")) {
                Next();
                m_out += QStringLiteral("while (") + Condition() + QStringLiteral(") ");
                Loop([this] { Statement(); });
                return;
            }
            if (w == QLatin1String("do")) {
                Next();
                m_out += QStringLiteral("do ");
                Loop([this] { Statement(); });
                if (!IsWord("while"))
                    Expected(QStringLiteral("'while'"));
                m_out += Mark(Next().Line) + QStringLiteral(" while (");
                m_out += Condition() + QStringLiteral(")");
                Expect(";");
                m_out += QLatin1Char(';');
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
                    m_out += QStringLiteral("return;");
                    return;
                }
                if (m_isVoid)
                    Fail(QStringLiteral("A void function cannot return a value"), Cur());
                const Expr e = Expression();
                Expect(";");
                m_out += QStringLiteral("return (") + Value(e) + QStringLiteral(");");
                return;
            }
            if (w == QLatin1String("try")) {
                Try();
                return;
            }
            if (w == QLatin1String("throw")) {
                Next();
                if (Accept(";")) {
                    if (m_catchVars.isEmpty() || m_catchVars.back().isEmpty())
                        Fail(QStringLiteral("'throw' without an operand outside a catch"), t);
                    m_out += QStringLiteral("throw ") + m_catchVars.back() + QLatin1Char(';');
                    return;
                }
                const Expr e = Expression();
                Expect(";");
                m_out += QStringLiteral("throw (") + Value(e) + QStringLiteral(");");
                return;
            }
            if (w == QLatin1String("else"))
                Fail(QStringLiteral("'else' without 'if'"), t);
            if (w == QLatin1String("case") || w == QLatin1String("default"))
                Fail(QStringLiteral("'%1' outside a switch").arg(w), t);
            if (w == QLatin1String("catch") || w == QLatin1String("finally"))
                Fail(QStringLiteral("'%1' without 'try'").arg(w), t);
            if (DeclarationStarts()) {
                Declaration();
                Expect(";");
                m_out += QLatin1Char(';');
                return;
            }
        }
        m_out += ExpressionStatement();
        Expect(";");
        m_out += QLatin1Char(';');
    }

    template <class F>
    void Loop(F body)
    {
        ++m_loops;
        ++m_breakable;
        body();
        --m_loops;
        --m_breakable;
    }

    QString Condition()
    {
        Expect("(");
        const Expr e = Expression();
        Expect(")");
        return Value(e);
    }

    // Declarations of one type: "int a = 1, b;". Written as a "var" list.
    void Declaration()
    {
        const Ty ty = ParseType();
        QStringList parts;
        do {
            const Token& name = ExpectIdent();
            QString init;
            if (Accept("=")) {
                const Expr e = Assignment();
                init = Convert(e, ty);
            } else if (IsOp("(")) {
                Expected(QStringLiteral("';'"));
            } else {
                init = DefaultValue(ty);
            }
            // The initial value is read before the name exists, as in C.
            const Sym& s = Declare(name, Sym::Var, ty);
            parts << Mark(name.Line) + s.Js + (init.isEmpty() ? QString() : QStringLiteral(" = ") + init);
        } while (Accept(","));
        m_out += QStringLiteral("var ") + parts.join(QStringLiteral(", "));
    }

    void For()
    {
        Next();
        Expect("(");
        m_scopes.emplace_back();
        m_out += QStringLiteral("for (");
        if (!IsOp(";")) {
            if (DeclarationStarts())
                Declaration();
            else
                m_out += ExpressionList();
        }
        Expect(";");
        m_out += QStringLiteral("; ");
        if (!IsOp(";"))
            m_out += Value(Expression());
        Expect(";");
        m_out += QStringLiteral("; ");
        if (!IsOp(")"))
            m_out += ExpressionList();
        Expect(")");
        m_out += QStringLiteral(") ");
        Loop([this] { Statement(); });
        m_scopes.pop_back();
    }

    QString ExpressionList()
    {
        QStringList parts;
        do
            parts << ExpressionStatement();
        while (Accept(","));
        return parts.join(QStringLiteral(", "));
    }

    void Switch()
    {
        Next();
        m_out += QStringLiteral("switch (") + Condition() + QStringLiteral(") ");
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));
        m_out += Mark(Next().Line) + QLatin1Char('{');
        m_scopes.emplace_back();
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
                m_out += Mark(t.Line) + QStringLiteral(" case ") + Value(e) + QStringLiteral(":");
            } else if (IsWord("default")) {
                Next();
                if (defaultSeen)
                    Fail(QStringLiteral("Multiple 'default' labels in one switch"), t);
                defaultSeen = true;
                Expect(":");
                m_out += Mark(t.Line) + QStringLiteral(" default:");
            } else {
                Statement();
            }
        }
        --m_breakable;
        m_scopes.pop_back();
        m_out += Mark(Next().Line) + QLatin1Char('}');
    }

    void Try()
    {
        Next();
        m_out += QStringLiteral("try ");
        if (!IsOp("{"))
            Expected(QStringLiteral("'{'"));
        Statement();
        bool handled = false;
        if (IsWord("catch")) {
            handled = true;
            const Token& c = Next();
            m_out += Mark(c.Line) + QStringLiteral(" catch (");
            m_scopes.emplace_back();
            QString var = QStringLiteral("__tw_e%1").arg(++m_unique);
            if (Accept("(")) {
                if (IsOp(".")) {
                    while (Accept(".")) {
                    }
                } else if (!IsOp(")")) {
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
            m_catchVars << var;
            Statement();
            m_catchVars.removeLast();
            m_scopes.pop_back();
        }
        if (IsWord("finally")) {
            handled = true;
            m_out += Mark(Next().Line) + QStringLiteral(" finally ");
            if (!IsOp("{"))
                Expected(QStringLiteral("'{'"));
            Statement();
        }
        if (!handled)
            Expected(QStringLiteral("'catch'"));
    }

    // -- expressions

    // The value of an expression; a member that names a method without arguments is called.
    static QString Value(const Expr& e)
    {
        return e.Shape == Expr::Member ? QStringLiteral("__tw_v(") + e.Js + QLatin1Char(')') : e.Js;
    }

    // A value stored into a variable of type ty.
    static QString Convert(const Expr& e, Ty ty)
    {
        if (ty == Ty::Int && e.Type == Ty::Float)
            return QStringLiteral("Math.trunc(") + Value(e) + QLatin1Char(')');
        return Value(e);
    }

    // An expression used as a statement: a lone member is a call of a method without arguments.
    QString ExpressionStatement()
    {
        const Expr e = Expression();
        return Value(e);
    }

    // Comma lists are read only inside parentheses and "for" headers.
    Expr Expression() { return Assignment(); }

    Expr Assignment()
    {
        const Token& start = Cur();
        Expr lhs = Conditional();
        static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        for (const char* op : ops) {
            if (!IsOp(op))
                continue;
            const Token& opTok = Next();
            if (lhs.Shape != Expr::Var && lhs.Shape != Expr::Member && lhs.Shape != Expr::Index)
                Fail(QStringLiteral("Left side cannot be assigned to"), start);
            Modified(lhs.ParamIndex);
            const Expr rhs = Assignment();
            Expr r;
            QString value = QLatin1String(op) == QLatin1String("=") ? Convert(rhs, lhs.Type) : Value(rhs);
            if (QLatin1String(op) == QLatin1String("/=") && lhs.Type == Ty::Int && (rhs.Type == Ty::Int)) {
                r.Js = QStringLiteral("(%1 = __tw_idiv(%1, %2))").arg(lhs.Js, value);
            } else {
                r.Js = QLatin1Char('(') + lhs.Js + QLatin1Char(' ') + opTok.Text + QLatin1Char(' ') + value
                    + QLatin1Char(')');
            }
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
        r.Js = QLatin1Char('(') + Value(c) + QStringLiteral(" ? ") + Value(a) + QStringLiteral(" : ") + Value(b)
            + QLatin1Char(')');
        r.Type = a.Type == b.Type ? a.Type : Ty::Unknown;
        return r;
    }

    // Binary operators by precedence, lowest first.
    Expr Binary(int level)
    {
        static const std::vector<std::vector<const char*>> levels = {
            {"||"},       {"&&"},     {"|"},           {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
            {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
        };
        if (level == int(levels.size()))
            return Unary();
        Expr lhs = Binary(level + 1);
        for (;;) {
            const char* found = nullptr;
            for (const char* op : levels[size_t(level)])
                if (IsOp(op))
                    found = op;
            if (!found)
                return lhs;
            Next();
            const Expr rhs = Binary(level + 1);
            lhs = Combine(QLatin1String(found), lhs, rhs);
        }
    }

    static bool Numeric(Ty t) { return t == Ty::Int || t == Ty::Float; }

    Expr Combine(const QString& op, const Expr& a, const Expr& b)
    {
        Expr r;
        const QString x = Value(a), y = Value(b);
        if (op == QLatin1String("/") && a.Type == Ty::Int && b.Type == Ty::Int) {
            r.Js = QStringLiteral("__tw_idiv(%1, %2)").arg(x, y);
            r.Type = Ty::Int;
            return r;
        }
        r.Js = QLatin1Char('(') + x + QLatin1Char(' ') + op + QLatin1Char(' ') + y + QLatin1Char(')');
        if (op == QLatin1String("||") || op == QLatin1String("&&") || op == QLatin1String("==")
            || op == QLatin1String("!=") || op == QLatin1String("<") || op == QLatin1String(">")
            || op == QLatin1String("<=") || op == QLatin1String(">=")) {
            r.Type = Ty::Bool;
            if (op == QLatin1String("||") || op == QLatin1String("&&")) {
                // C's logical operators give a bool, not one of their operands.
                const QString bx = a.Type == Ty::Bool ? x : QStringLiteral("!!") + x;
                const QString by = b.Type == Ty::Bool ? y : QStringLiteral("!!") + y;
                r.Js = QLatin1Char('(') + bx + QLatin1Char(' ') + op + QLatin1Char(' ') + by + QLatin1Char(')');
            }
        } else if (op == QLatin1String("+") && (a.Type == Ty::Str || b.Type == Ty::Str)) {
            r.Type = Ty::Str;
        } else if (Numeric(a.Type) && Numeric(b.Type)) {
            r.Type = a.Type == Ty::Int && b.Type == Ty::Int ? Ty::Int : Ty::Float;
        } else if (op == QLatin1String("%") || op == QLatin1String("|") || op == QLatin1String("&")
                   || op == QLatin1String("^") || op == QLatin1String("<<") || op == QLatin1String(">>")) {
            r.Type = Ty::Int;
        }
        return r;
    }

    Expr Unary()
    {
        const Token& t = Cur();
        if (t.Kind == TokKind::Op) {
            if (t.Text == QLatin1String("!") || t.Text == QLatin1String("-") || t.Text == QLatin1String("+")
                || t.Text == QLatin1String("~")) {
                Next();
                const Expr e = Unary();
                Expr r;
                r.Js = Mark(t.Line) + QLatin1Char('(') + t.Text + Value(e) + QLatin1Char(')');
                r.Type = t.Text == QLatin1String("!") ? Ty::Bool : t.Text == QLatin1String("~") ? Ty::Int : e.Type;
                return r;
            }
            if (t.Text == QLatin1String("++") || t.Text == QLatin1String("--")) {
                Next();
                const Expr e = Unary();
                if (e.Shape != Expr::Var && e.Shape != Expr::Member && e.Shape != Expr::Index)
                    Fail(QStringLiteral("Operand of '%1' cannot be assigned to").arg(t.Text), t);
                Modified(e.ParamIndex);
                Expr r;
                r.Js = QLatin1Char('(') + t.Text + e.Js + QLatin1Char(')');
                r.Type = e.Type;
                return r;
            }
            // A cast to a built-in type.
            if (t.Text == QLatin1String("(") && At(m_pos + 1).Kind == TokKind::Ident
                && BuiltinType(At(m_pos + 1).Text) != NoType && IsOpAt(m_pos + 2, ")")) {
                Next();
                const Ty ty = Ty(BuiltinType(Next().Text));
                Next();
                const Expr e = Unary();
                Expr r;
                r.Type = ty;
                switch (ty) {
                case Ty::Int: r.Js = QStringLiteral("Math.trunc(Number(%1))").arg(Value(e)); break;
                case Ty::Float: r.Js = QStringLiteral("Number(%1)").arg(Value(e)); break;
                case Ty::Bool: r.Js = QStringLiteral("(!!%1)").arg(Value(e)); break;
                case Ty::Str: r.Js = QStringLiteral("__tw_str(%1)").arg(Value(e)); break;
                default: r.Js = Value(e);
                }
                return r;
            }
        }
        if (t.Kind == TokKind::Ident && t.Text == QLatin1String("new")) {
            Next();
            const Token& cls = ExpectIdent();
            QString canonical = Global(cls);
            if (canonical.isEmpty())
                canonical = cls.Text;
            QStringList args;
            if (Accept("(")) {
                if (!IsOp(")"))
                    do
                        args << Value(Assignment());
                    while (Accept(","));
                Expect(")");
            }
            Expr r;
            r.Js = Mark(cls.Line) + canonical + QStringLiteral(".Create(") + args.join(QStringLiteral(", "))
                + QLatin1Char(')');
            r.Type = Ty::Obj;
            return r;
        }
        return Postfix();
    }

    Expr Postfix()
    {
        Expr e = Primary();
        for (;;) {
            if (IsOp(".") || IsOp("->")) {
                Next();
                if (Cur().Kind != TokKind::Ident)
                    Expected(QStringLiteral("Identifier"));
                const Token& m = Next();
                e.Js = Value(e) + QLatin1Char('.') + m.Text;
                e.Name = m.Text;
                e.Shape = Expr::Member;
                e.Type = Ty::Unknown;
                e.ParamIndex = -1;
            } else if (IsOp("[")) {
                Next();
                const Expr i = Expression();
                Expect("]");
                e.Js = e.Js + QLatin1Char('[') + Value(i) + QLatin1Char(']');
                e.Shape = Expr::Index;
                e.Type = Ty::Unknown;
                e.ParamIndex = -1;
            } else if (IsOp("(")) {
                e = CallOf(e);
            } else if (IsOp("++") || IsOp("--")) {
                const Token& t = Next();
                if (e.Shape != Expr::Var && e.Shape != Expr::Member && e.Shape != Expr::Index)
                    Fail(QStringLiteral("Operand of '%1' cannot be assigned to").arg(t.Text), t);
                Modified(e.ParamIndex);
                e.Js = QLatin1Char('(') + e.Js + t.Text + QLatin1Char(')');
                e.Shape = Expr::Value;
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

    Expr CallOf(const Expr& callee)
    {
        const Token& open = Next();
        std::vector<Expr> args;
        if (!IsOp(")")) {
            do
                args.push_back(Assignment());
            while (Accept(","));
        }
        Expect(")");
        Expr r;
        r.Shape = Expr::Call;
        QStringList values;
        for (const Expr& a : args)
            values << Value(a);
        r.Js = callee.Js + QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (m_pass == 1 && (callee.Unresolved || callee.Routine >= 0)) {
            // Perhaps a routine defined further down: its arguments may change.
            for (const Expr& a : args)
                Modified(a.ParamIndex);
        }
        if ((callee.Shape == Expr::Member && WritesArguments(callee.Name)) || WritesArguments(callee.Global)) {
            QStringList back;
            for (size_t i = 0; i < args.size(); ++i) {
                if (args[i].Shape == Expr::Var) {
                    Modified(args[i].ParamIndex);
                    back << QStringLiteral("%1 = o[%2]").arg(args[i].Js).arg(i);
                }
            }
            if (!back.isEmpty())
                r.Js = QStringLiteral("__tw_native(%1, [%2], function (o) { %3; })")
                           .arg(callee.Js, values.join(QStringLiteral(", ")), back.join(QStringLiteral("; ")));
        }
        const int changed = ChangedArgument(callee.Global);
        if (changed >= 0 && int(args.size()) > changed && Assignable(args[size_t(changed)])) {
            Modified(args[size_t(changed)].ParamIndex);
            r.Js = QStringLiteral("(%1 = %2)").arg(args[size_t(changed)].Js, r.Js);
        }
        if (callee.Routine < 0)
            return r;
        Routine& routine = m_routineList[size_t(callee.Routine)];
        r.Type = routine.Ret;
        if (m_pass == 2) {
            if (args.size() > routine.ByRef.size())
                Fail(QStringLiteral("Too many arguments in call to '%1'").arg(callee.Name), open);
            if (int(args.size()) < routine.Required)
                Fail(QStringLiteral("Too few arguments in call to '%1'").arg(callee.Name), Prev());
        }
        QStringList back;
        for (size_t i = 0; i < args.size() && i < routine.ByRef.size(); ++i) {
            const Expr& a = args[i];
            if (!routine.ByRef[i] || !Assignable(a))
                continue;
            if (routine.Modified[i])
                back << QStringLiteral("%1 = o[%2]").arg(a.Js).arg(i);
        }
        if (!back.isEmpty())
            r.Js = QStringLiteral("__tw_ref(%1, function (o) { %2; })").arg(r.Js, back.join(QStringLiteral("; ")));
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
            e.Js = Mark(t.Line) + t.Text;
            e.Type = t.Text.contains(QLatin1Char('.'))
                    || (!t.Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                        && t.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
                ? Ty::Float
                : Ty::Int;
            return e;
        case TokKind::String: {
            QString value = Next().Text;
            while (Cur().Kind == TokKind::String)
                value += Next().Text;
            e.Js = Mark(t.Line) + JsString(value);
            e.Type = Ty::Str;
            return e;
        }
        case TokKind::Op:
            if (t.Text == QLatin1String("[")) {
                // An array, as Format takes its arguments.
                Next();
                QStringList parts;
                if (!IsOp("]"))
                    do
                        parts << Value(Assignment());
                    while (Accept(","));
                Expect("]");
                e.Js = Mark(t.Line) + QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
                return e;
            }
            if (t.Text == QLatin1String("(")) {
                Next();
                QStringList parts;
                Expr inner;
                do {
                    inner = Assignment();
                    parts << Value(inner);
                } while (Accept(","));
                Expect(")");
                e.Js = QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
                e.Type = inner.Type;
                return e;
            }
            Expected(QStringLiteral("Expression"));
        case TokKind::Ident: break;
        default: Expected(QStringLiteral("Expression"));
        }
        const QString& w = t.Text;
        if (w == QLatin1String("true") || w == QLatin1String("false")) {
            Next();
            e.Js = Mark(t.Line) + w;
            e.Type = Ty::Bool;
            return e;
        }
        if (w == QLatin1String("null") || w == QLatin1String("NULL") || w == QLatin1String("nil")) {
            Next();
            e.Js = Mark(t.Line) + QStringLiteral("null");
            return e;
        }
        if (IsKeyword(w))
            Expected(QStringLiteral("Expression"));
        Next();
        e.Name = w;
        if (const Sym* s = FindSym(w)) {
            e.Shape = Expr::Var;
            e.Js = Mark(t.Line) + s->Js;
            e.Type = s->Type;
            e.ParamIndex = s->K == Sym::Param ? s->ParamIndex : -1;
            return e;
        }
        const auto r = m_routines.constFind(w);
        if (r != m_routines.constEnd()) {
            e.Routine = *r;
            e.Js = Mark(t.Line) + m_routineList[size_t(*r)].Js;
            return e;
        }
        const QString canonical = Global(t);
        e.Unresolved = canonical.isEmpty();
        if (e.Unresolved)
            e.Shape = Expr::Var; // the second pass says what it is
        e.Global = canonical;
        e.Js = Mark(t.Line) + (e.Unresolved ? w : canonical);
        return e;
    }

    std::vector<Token> m_t;
    GlobalCache m_globals;
    size_t m_pos = 0;
    int m_pass = 1;
    QString m_out;
    std::vector<QHash<QString, Sym>> m_scopes;
    QHash<QString, Sym> m_pass1Globals;
    QHash<QString, int> m_routines;
    std::vector<Routine> m_routineList;
    int m_routine = -1;
    bool m_isVoid = true;
    int m_loops = 0;
    int m_breakable = 0;
    int m_unique = 0;
    QStringList m_catchVars;
};

} // namespace

TScriptTranslation TranslateCppScript(const QString& source, const TScriptGlobals& globals)
{
    TScriptTranslation t;
    try {
        CppParser parser(CppLexer(source).Run(), globals);
        t.Js = parser.Translate();
        t.Runtime = Runtime();
    } catch (const CompileError& e) {
        t.ErrorMsg = e.Msg;
        t.ErrorLine = e.Line;
        t.ErrorColumn = e.Col;
    }
    return t;
}
