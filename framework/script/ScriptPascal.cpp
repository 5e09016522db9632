#include "ScriptFront.h"
#include "ScriptPascalLex.h"
#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

// PascalScript to JavaScript: a recursive-descent parser that writes the JavaScript of each
// construct on the construct's own line. Names are resolved at compile time (the user's in any
// letter case to their declaration, the engine's to their canonical spelling), and the operators
// that JavaScript spells differently by operand type (and, or, xor, not) are chosen from the
// operands' declared types, so that typed code runs as directly as hand-written JavaScript.

using namespace pascal;

namespace {

// ---- code with lines ----

// JavaScript text that knows the source lines it spans: joining pieces puts each on its line.
struct Code {
    QString Text;
    int First = 0; // 0: empty
    int Last = 0;

    void Add(int line, const QString& text)
    {
        if (text.isEmpty())
            return;
        if (First == 0) {
            First = Last = line;
        } else if (line > Last) {
            Text += QString(line - Last, QLatin1Char('\n'));
            Last = line;
        } else if (!Text.isEmpty() && !Text.endsWith(QLatin1Char('\n'))) {
            Text += QLatin1Char(' ');
        }
        Text += text;
    }
    // Text on the line where the code ends (line 0: wherever it is).
    void Add(const QString& text) { Add(Last ? Last : 1, text); }
    void Add(const Code& c)
    {
        if (c.First == 0)
            return;
        if (First == 0) {
            *this = c;
            return;
        }
        int line = Last;
        if (c.First > Last) {
            Text += QString(c.First - Last, QLatin1Char('\n'));
            line = c.First;
        } else {
            Text += QLatin1Char(' ');
        }
        Text += c.Text;
        Last = line + (c.Last - c.First);
    }
};

// ---- types and names ----

enum class Ty { Unknown, Int, Float, Str, Bool, Obj };

Ty TypeOfName(const QString& upper)
{
    static const QHash<QString, Ty> types{
        {QStringLiteral("INTEGER"), Ty::Int},       {QStringLiteral("LONGINT"), Ty::Int},
        {QStringLiteral("CARDINAL"), Ty::Int},      {QStringLiteral("SMALLINT"), Ty::Int},
        {QStringLiteral("SHORTINT"), Ty::Int},      {QStringLiteral("BYTE"), Ty::Int},
        {QStringLiteral("WORD"), Ty::Int},          {QStringLiteral("INT64"), Ty::Int},
        {QStringLiteral("LONGWORD"), Ty::Int},      {QStringLiteral("DOUBLE"), Ty::Float},
        {QStringLiteral("EXTENDED"), Ty::Float},    {QStringLiteral("REAL"), Ty::Float},
        {QStringLiteral("SINGLE"), Ty::Float},      {QStringLiteral("CURRENCY"), Ty::Float},
        {QStringLiteral("TDATETIME"), Ty::Float},   {QStringLiteral("TDATE"), Ty::Float},
        {QStringLiteral("TTIME"), Ty::Float},       {QStringLiteral("STRING"), Ty::Str},
        {QStringLiteral("ANSISTRING"), Ty::Str},    {QStringLiteral("WIDESTRING"), Ty::Str},
        {QStringLiteral("CHAR"), Ty::Str},          {QStringLiteral("WIDECHAR"), Ty::Str},
        {QStringLiteral("ANSICHAR"), Ty::Str},      {QStringLiteral("SHORTSTRING"), Ty::Str},
        {QStringLiteral("BOOLEAN"), Ty::Bool},      {QStringLiteral("VARIANT"), Ty::Unknown},
        {QStringLiteral("OLEVARIANT"), Ty::Unknown}};
    return types.value(upper, Ty::Obj);
}

QString DefaultOf(Ty t)
{
    switch (t) {
    case Ty::Int:
    case Ty::Float: return QStringLiteral("0");
    case Ty::Str: return QStringLiteral("''");
    case Ty::Bool: return QStringLiteral("false");
    case Ty::Obj: return QStringLiteral("null");
    case Ty::Unknown: break;
    }
    return QStringLiteral("undefined");
}

bool Numeric(Ty t)
{
    return t == Ty::Int || t == Ty::Float;
}

// Names JavaScript reserves or the generated code relies on; a user's name like these gets a "$".
bool Reserved(const QString& name)
{
    static const QSet<QString> words{
        QStringLiteral("break"),      QStringLiteral("case"),      QStringLiteral("catch"),
        QStringLiteral("class"),      QStringLiteral("const"),     QStringLiteral("continue"),
        QStringLiteral("debugger"),   QStringLiteral("default"),   QStringLiteral("delete"),
        QStringLiteral("do"),         QStringLiteral("else"),      QStringLiteral("enum"),
        QStringLiteral("export"),     QStringLiteral("extends"),   QStringLiteral("false"),
        QStringLiteral("finally"),    QStringLiteral("for"),       QStringLiteral("function"),
        QStringLiteral("if"),         QStringLiteral("import"),    QStringLiteral("in"),
        QStringLiteral("instanceof"), QStringLiteral("new"),       QStringLiteral("null"),
        QStringLiteral("return"),     QStringLiteral("super"),     QStringLiteral("switch"),
        QStringLiteral("this"),       QStringLiteral("throw"),     QStringLiteral("true"),
        QStringLiteral("try"),        QStringLiteral("typeof"),    QStringLiteral("var"),
        QStringLiteral("void"),       QStringLiteral("while"),     QStringLiteral("with"),
        QStringLiteral("yield"),      QStringLiteral("let"),       QStringLiteral("static"),
        QStringLiteral("implements"), QStringLiteral("interface"), QStringLiteral("package"),
        QStringLiteral("private"),    QStringLiteral("protected"), QStringLiteral("public"),
        QStringLiteral("await"),      QStringLiteral("arguments"), QStringLiteral("eval"),
        QStringLiteral("undefined"),  QStringLiteral("NaN"),       QStringLiteral("Infinity"),
        QStringLiteral("Object"),     QStringLiteral("Function"),  QStringLiteral("Array"),
        QStringLiteral("String"),     QStringLiteral("Number"),    QStringLiteral("Boolean"),
        QStringLiteral("Error"),      QStringLiteral("Math"),      QStringLiteral("JSON"),
        QStringLiteral("RegExp"),     QStringLiteral("Reflect"),   QStringLiteral("Proxy"),
        QStringLiteral("Symbol"),     QStringLiteral("Result")};
    return words.contains(name) || name.startsWith(QLatin1String("__tw_"));
}

QString JsString(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// The run-time library: result types, and routines that change their string argument.
struct RtlInfo {
    Ty Result;
    int ChangedArg; // -1: none; else the argument that takes the result (Delete, Insert)
};

const QHash<QString, RtlInfo>& Rtl()
{
    static const QHash<QString, RtlInfo> rtl{
        {QStringLiteral("INTTOSTR"), {Ty::Str, -1}},     {QStringLiteral("STRTOINT"), {Ty::Int, -1}},
        {QStringLiteral("STRTOINTDEF"), {Ty::Int, -1}},  {QStringLiteral("FLOATTOSTR"), {Ty::Str, -1}},
        {QStringLiteral("STRTOFLOAT"), {Ty::Float, -1}}, {QStringLiteral("FORMATFLOAT"), {Ty::Str, -1}},
        {QStringLiteral("FORMAT"), {Ty::Str, -1}},       {QStringLiteral("COPY"), {Ty::Str, -1}},
        {QStringLiteral("POS"), {Ty::Int, -1}},          {QStringLiteral("DELETE"), {Ty::Str, 0}},
        {QStringLiteral("INSERT"), {Ty::Str, 1}},        {QStringLiteral("LENGTH"), {Ty::Int, -1}},
        {QStringLiteral("UPPERCASE"), {Ty::Str, -1}},    {QStringLiteral("LOWERCASE"), {Ty::Str, -1}},
        {QStringLiteral("TRIM"), {Ty::Str, -1}},         {QStringLiteral("DATE"), {Ty::Float, -1}},
        {QStringLiteral("NOW"), {Ty::Float, -1}},        {QStringLiteral("FORMATDATETIME"), {Ty::Str, -1}},
        {QStringLiteral("DATETOSTR"), {Ty::Str, -1}},    {QStringLiteral("SHOWMESSAGE"), {Ty::Unknown, -1}}};
    return rtl;
}

const char* const kRuntime = R"JS(
function __tw_v(v) { return typeof v === 'function' ? v() : v; }
function __tw_div(a, b) { if (b == 0) throw new Error('Division by zero'); a = a / b; return a < 0 ? Math.ceil(a) : Math.floor(a); }
function __tw_mod(a, b) { if (b == 0) throw new Error('Division by zero'); return a % b; }
function __tw_and(a, b) { return typeof a === 'number' && typeof b === 'number' ? a & b : !!a && !!b; }
function __tw_or(a, b) { return typeof a === 'number' && typeof b === 'number' ? a | b : !!a || !!b; }
function __tw_xor(a, b) { return typeof a === 'number' && typeof b === 'number' ? a ^ b : !!a !== !!b; }
function __tw_not(a) { return typeof a === 'number' ? ~a : !a; }
function __tw_chr(s, i) {
  s = s === undefined || s === null ? '' : String(s);
  if (i < 1 || i > s.length) throw new Error('Range check error');
  return s.charAt(i - 1);
}
function __tw_at(b, i) { return typeof b === 'string' ? __tw_chr(b, i) : b[i]; }
function __tw_setc(s, i, c) {
  s = s === undefined || s === null ? '' : String(s);
  if (i < 1 || i > s.length) throw new Error('Range check error');
  return s.substr(0, i - 1) + String(c).charAt(0) + s.substr(i);
}
function __tw_mcall(f, args, back) {
  var boxes = [];
  for (var i = 0; i < args.length; ++i) boxes.push({ value: args[i] });
  var r = f.apply(null, boxes);
  var out = [];
  for (i = 0; i < boxes.length; ++i) out.push(boxes[i].value);
  back(out);
  return r;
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
  var x = __tw_error(e instanceof Error ? e.message : e && e.Message !== undefined ? e.Message : String(e));
  x.ClassName = 'Exception';
  return x;
}
)JS";

// ---- the parser ----

// Where the value goes in an assignment's JavaScript ("s = \x01").
const QString kSlot = QStringLiteral("\x01");

QString Fill(const QString& assign, const QString& value)
{
    QString out = assign;
    return out.replace(kSlot, value);
}

struct Param {
    QString Name; // as declared
    bool ByRef = false;
    Ty Type = Ty::Unknown;
};

struct Routine {
    QString Name; // as declared
    bool IsFunction = false;
    Ty Result = Ty::Unknown;
    std::vector<Param> Params;
};

struct Symbol {
    enum Kind { Var, Routine_ } SymKind = Var;
    QString Js;
    Ty Type = Ty::Unknown;
    std::shared_ptr<Routine> Proc;
};

struct Expr {
    Code C;
    Ty Type = Ty::Unknown;
    // Assignable: the JavaScript that assigns V to it ("%1" stands for V).
    QString Assign;
    bool StringVar = false; // a variable declared as a string (s[i] works on it)
    bool Called = false; // a call already (a routine, a method with arguments)
    bool PlainVar = false; // a variable of the script, as it stands
};

struct CompileError {
    QString Message;
    int Line, Column;
};

class Parser {
public:
    Parser(std::vector<Token> tokens, const TScriptGlobals& globals) : m_t(std::move(tokens)), m_globals(globals) {}

    Code Run()
    {
        PreScan();
        m_scopes.emplace_back();
        Code out;
        if (Peek().Is("PROGRAM")) {
            Next();
            Ident();
            Expect(";");
        }
        if (Peek().Is("USES")) {
            Next();
            do
                Ident();
            while (Accept(","));
            Expect(";");
        }
        out.Add(Declarations(nullptr));
        if (Peek().Is("BEGIN")) {
            const Token& begin = Next();
            Code main;
            main.Add(begin.Line, QStringLiteral("(function () {"));
            main.Add(StatementList({"END"}));
            const Token& end = Expect("END", "'end' expected");
            main.Add(end.Line, QStringLiteral("})();"));
            ExpectAfter(".", "'.' expected");
            out.Add(main);
            return out; // anything after "end." is not read
        }
        if (Peek().Kind != TokKind::End)
            Fail(Peek(), QStringLiteral("'begin' expected"));
        return out;
    }

private:
    // ---- tokens ----
    const Token& Peek(int ahead = 0) const
    {
        const size_t i = std::min(m_i + size_t(ahead), m_t.size() - 1);
        return m_t[i];
    }
    const Token& Next()
    {
        const Token& t = m_t[m_i];
        if (m_i + 1 < m_t.size())
            ++m_i;
        return t;
    }
    const Token& Previous() const { return m_t[m_i > 0 ? m_i - 1 : 0]; }
    bool Accept(const char* what)
    {
        if (!Peek().Is(what))
            return false;
        Next();
        return true;
    }
    [[noreturn]] void Fail(const Token& at, const QString& message) const
    {
        if (at.Kind == TokKind::End)
            throw CompileError{
                message == QLatin1String("Expression expected") ? QStringLiteral("Unexpected end of file") : message,
                at.Line, at.Column};
        throw CompileError{message, at.Line, at.Column};
    }
    // What is missing is reported where it was due: right after the token before it when the
    // next token stands on a later line.
    [[noreturn]] void FailExpected(const QString& message) const
    {
        const Token& next = Peek();
        if (m_i > 0 && next.Line > Previous().EndLine)
            throw CompileError{message, Previous().EndLine, Previous().EndColumn + 1};
        throw CompileError{message, next.Line, next.Column};
    }
    const Token& Expect(const char* what, const QString& message = QString())
    {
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
        if (Peek().Kind != TokKind::Ident)
            FailExpected(QStringLiteral("Identifier expected"));
        return Next();
    }

    // ---- names ----
    QString Fresh(const char* stem) { return QStringLiteral("__tw_%1%2").arg(QLatin1String(stem)).arg(++m_fresh); }

    QString JsName(const QString& declared) const
    {
        return Reserved(declared) ? QLatin1Char('$') + declared : declared;
    }

    void Declare(const Token& name, Symbol symbol)
    {
        auto& scope = m_scopes.back();
        if (scope.contains(name.Upper))
            Fail(name, QStringLiteral("Identifier redeclared: '%1'").arg(name.Text));
        scope.insert(name.Upper, std::move(symbol));
    }

    const Symbol* Find(const QString& upper) const
    {
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
            const auto found = it->constFind(upper);
            if (found != it->constEnd())
                return &*found;
        }
        return nullptr;
    }

    // Routine headers of the whole library, so that a routine may be called before its body.
    void PreScan()
    {
        for (size_t i = 0; i + 1 < m_t.size(); ++i) {
            if (!(m_t[i].Is("PROCEDURE") || m_t[i].Is("FUNCTION")) || m_t[i + 1].Kind != TokKind::Ident)
                continue;
            const size_t save = m_i;
            m_i = i;
            try {
                auto r = Header();
                if (!m_known.contains(r->Name.toUpper()))
                    m_known.insert(r->Name.toUpper(), r);
            } catch (const CompileError&) {
                // reported when the declaration itself is read
            }
            m_i = save;
        }
    }

    // "procedure Name(params);" or "function Name(params): Type;" (the final ";" is read).
    std::shared_ptr<Routine> Header()
    {
        auto r = std::make_shared<Routine>();
        r->IsFunction = Next().Is("FUNCTION");
        r->Name = Ident().Text;
        if (Accept("(")) {
            if (!Peek().Is(")")) {
                do {
                    bool byRef = false;
                    if (Peek().Is("VAR") || Peek().Upper == QLatin1String("OUT")) {
                        Next();
                        byRef = true;
                    } else if (Peek().Is("CONST")) {
                        Next();
                    }
                    std::vector<QString> names{Ident().Text};
                    while (Accept(","))
                        names.push_back(Ident().Text);
                    Ty type = Ty::Unknown;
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

    Ty TypeRef()
    {
        if (Peek().Is("ARRAY"))
            Fail(Peek(), QStringLiteral("Arrays are not supported in scripts"));
        const Token& t = Peek();
        if (t.Kind != TokKind::Ident)
            FailExpected(QStringLiteral("Type expected"));
        Next();
        return TypeOfName(t.Upper);
    }

    // ---- declarations ----

    // var, const and routines, up to the block's "begin". Owner: the routine whose declarations
    // these are (nullptr at the top level).
    Code Declarations(const Routine* owner)
    {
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
                Fail(t, QStringLiteral("Type declarations are not supported in scripts"));
            } else if (t.Is("PROCEDURE") || t.Is("FUNCTION")) {
                out.Add(RoutineDeclaration());
            } else {
                break;
            }
        }
        (void)owner;
        return out;
    }

    Code VarDeclaration()
    {
        std::vector<const Token*> names{&Ident()};
        while (Accept(","))
            names.push_back(&Ident());
        Expect(":");
        const Ty type = TypeRef();
        Code init;
        Ty initType = type;
        if (Accept("=")) {
            Expr e = Expression();
            init = e.C;
            initType = e.Type;
        }
        ExpectAfter(";", QStringLiteral("';' expected"));
        Code out;
        out.Add(names.front()->Line, QStringLiteral("var"));
        for (size_t i = 0; i < names.size(); ++i) {
            const QString js = JsName(names[i]->Text);
            Declare(*names[i], {Symbol::Var, js, type, nullptr});
            out.Add(names[i]->Line, js + QStringLiteral(" ="));
            if (init.First)
                out.Add(init);
            else
                out.Add(DefaultOf(type));
            out.Add(i + 1 < names.size() ? QStringLiteral(",") : QStringLiteral(";"));
        }
        (void)initType;
        return out;
    }

    Code ConstDeclaration()
    {
        const Token& name = Ident();
        Ty type = Ty::Unknown;
        if (Accept(":"))
            type = TypeRef();
        Expect("=");
        Expr e = Expression();
        ExpectAfter(";", QStringLiteral("';' expected"));
        const QString js = JsName(name.Text);
        Declare(name, {Symbol::Var, js, type == Ty::Unknown ? e.Type : type, nullptr});
        Code out;
        out.Add(name.Line, QStringLiteral("var %1 =").arg(js));
        out.Add(e.C);
        out.Add(QStringLiteral(";"));
        return out;
    }

    Code RoutineDeclaration()
    {
        const Token& start = Peek();
        const Token& nameTok = Peek(1);
        auto r = Header();
        if (Peek().Upper == QLatin1String("FORWARD")) {
            Next();
            Expect(";");
            if (!Find(nameTok.Upper))
                Declare(nameTok, {Symbol::Routine_, JsName(r->Name), r->Result, r});
            return {};
        }
        const Symbol* existing = m_scopes.back().contains(nameTok.Upper) ? &m_scopes.back()[nameTok.Upper] : nullptr;
        if (existing && existing->SymKind != Symbol::Routine_)
            Fail(nameTok, QStringLiteral("Identifier redeclared: '%1'").arg(nameTok.Text));
        if (!existing)
            Declare(nameTok, {Symbol::Routine_, JsName(r->Name), r->Result, r});
        m_known.insert(nameTok.Upper, r);

        Code out;
        QStringList params;
        m_scopes.emplace_back();
        for (const Param& p : r->Params) {
            const QString js = JsName(p.Name);
            Token pt = nameTok;
            pt.Text = p.Name;
            pt.Upper = p.Name.toUpper();
            Declare(pt, {Symbol::Var, js, p.Type, nullptr});
            params << js;
        }
        out.Add(start.Line, QStringLiteral("function %1(%2) {").arg(JsName(r->Name), params.join(QLatin1String(", "))));
        m_routines.push_back(r.get());
        out.Add(Declarations(r.get()));
        const Token& begin = Expect("BEGIN", QStringLiteral("'begin' expected"));
        if (r->IsFunction)
            out.Add(begin.Line, QStringLiteral("var Result = %1; try { __tw_body: {").arg(DefaultOf(r->Result)));
        else
            out.Add(begin.Line, QStringLiteral("try {"));
        out.Add(StatementList({"END"}));
        const Token& end = Expect("END", QStringLiteral("'end' expected"));
        const QString outList = QStringLiteral("__tw_out = [%1];").arg(params.join(QLatin1String(", ")));
        out.Add(end.Line,
                r->IsFunction ? QStringLiteral("} } finally { %1 } return Result; }").arg(outList)
                              : QStringLiteral("} finally { %1 } }").arg(outList));
        ExpectAfter(";", QStringLiteral("';' expected"));
        m_routines.pop_back();
        m_scopes.pop_back();
        return out;
    }

    // ---- statements ----

    Code StatementList(std::initializer_list<const char*> ends)
    {
        Code out;
        auto atEnd = [&] {
            for (const char* e : ends)
                if (Peek().Is(e))
                    return true;
            return Peek().Kind == TokKind::End;
        };
        while (!atEnd()) {
            out.Add(Statement());
            if (atEnd())
                break;
            if (!Accept(";"))
                FailExpected(QStringLiteral("';' expected"));
        }
        return out;
    }

    // A statement as the body of if, while, for ...: always one JavaScript statement.
    Code Body()
    {
        Code c = Statement();
        if (c.First == 0)
            c.Add(Previous().EndLine, QStringLiteral(";"));
        return c;
    }

    Code Statement()
    {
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
        if (t.Is("RAISE")) {
            Next();
            out.Add(t.Line, QStringLiteral("throw"));
            if (Peek().Is(";") || Peek().Is("END") || Peek().Is("ELSE") || Peek().Is("EXCEPT")
                || Peek().Is("FINALLY")) {
                if (m_catches.empty())
                    Fail(t, QStringLiteral("Re-raising an exception only allowed in exception handler"));
                out.Add(m_catches.back() + QLatin1Char(';'));
            } else {
                Expr e = Expression();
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
        if (t.Is("WITH"))
            Fail(t, QStringLiteral("'with' is not supported in scripts"));
        if (t.Kind == TokKind::Ident) {
            if (!Find(t.Upper)) {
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
        Fail(t, QStringLiteral("Statement expected"));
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
        Expr selector = Expression();
        Expect("OF", QStringLiteral("'of' expected"));
        const QString v = Fresh("c");
        Code out;
        out.Add(t.Line, QStringLiteral("{ var %1 =").arg(v));
        out.Add(selector.C);
        out.Add(QStringLiteral(";"));
        bool first = true;
        while (!Peek().Is("END") && !Peek().Is("ELSE") && Peek().Upper != QLatin1String("OTHERWISE")) {
            Code test;
            do {
                Expr lo = Expression();
                if (Accept("..")) {
                    Expr hi = Expression();
                    test.Add(lo.C.First, QStringLiteral("(%1 >=").arg(v));
                    test.Add(lo.C);
                    test.Add(QStringLiteral("&& %1 <=").arg(v));
                    test.Add(hi.C);
                    test.Add(QStringLiteral(")"));
                } else {
                    test.Add(lo.C.First, QStringLiteral("%1 ==").arg(v));
                    test.Add(lo.C);
                }
                if (Peek().Is(","))
                    test.Add(QStringLiteral("||"));
            } while (Accept(","));
            Expect(":", QStringLiteral("':' expected"));
            out.Add(test.First, first ? QStringLiteral("if (") : QStringLiteral("else if ("));
            out.Add(test);
            out.Add(QStringLiteral(")"));
            out.Add(Body());
            first = false;
            if (!Accept(";"))
                break;
        }
        if (Peek().Is("ELSE") || Peek().Upper == QLatin1String("OTHERWISE")) {
            const Token& e = Next();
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
            m_catches.push_back(caught);
            if (Peek().Upper == QLatin1String("ON")) {
                // Every exception is an Exception here: the first handler takes it.
                bool first = true;
                while (Peek().Upper == QLatin1String("ON")) {
                    const Token& on = Next();
                    QString name;
                    if (Peek(1).Is(":")) {
                        const Token& n = Ident();
                        Next();
                        m_scopes.emplace_back();
                        name = JsName(n.Text);
                        Declare(n, {Symbol::Var, name, Ty::Obj, nullptr});
                    } else {
                        m_scopes.emplace_back();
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
                    m_scopes.pop_back();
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
        const Routine* r = m_routines.empty() ? nullptr : m_routines.back();
        if (Accept("(")) {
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
        Expr target = Designator(true);
        if (target.Assign.isEmpty())
            Fail(t, QStringLiteral("Variable required"));
        Code by;
        if (Accept(","))
            by = Expression().C;
        Expect(")");
        Code out;
        Code value;
        value.Add(t.Line, QStringLiteral("("));
        value.Add(target.C);
        value.Add(t.Is("INC") ? QStringLiteral("+") : QStringLiteral("-"));
        if (by.First)
            value.Add(by);
        else
            value.Add(QStringLiteral("1"));
        value.Add(QStringLiteral(")"));
        out.Add(t.Line, Fill(target.Assign, value.Text) + QLatin1Char(';'));
        return out;
    }

    Code SimpleStatement()
    {
        const Token& first = Peek();
        Expr d = Designator(true);
        Code out;
        if (Peek().Is(":=")) {
            Next();
            Expr value = Expression();
            if (d.Assign.isEmpty())
                Fail(first, QStringLiteral("Left side cannot be assigned to"));
            Code assigned;
            assigned.Add(first.Line, d.Assign.section(kSlot, 0, 0));
            assigned.Add(value.C);
            assigned.Add(d.Assign.section(kSlot, 1) + QLatin1Char(';'));
            out.Add(assigned);
            return out;
        }
        if (Peek().Is("="))
            FailExpected(QStringLiteral("':=' expected"));
        out.Add(d.C);
        out.Add(QStringLiteral(";"));
        return out;
    }

    // ---- expressions ----

    static Expr Binary(const Expr& a, const QString& op, const Expr& b, Ty type)
    {
        Expr e;
        e.Type = type;
        e.C.Add(a.C.First, QStringLiteral("("));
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
        e.C.Add(a.C.First, fn + QLatin1Char('('));
        e.C.Add(a.C);
        e.C.Add(QStringLiteral(","));
        e.C.Add(b.C);
        e.C.Add(QStringLiteral(")"));
        return e;
    }

    Expr Expression()
    {
        Expr a = SimpleExpression();
        const Token& op = Peek();
        static const QHash<QString, QString> relations{
            {QStringLiteral("="), QStringLiteral("==")},  {QStringLiteral("<>"), QStringLiteral("!=")},
            {QStringLiteral("<"), QStringLiteral("<")},   {QStringLiteral(">"), QStringLiteral(">")},
            {QStringLiteral("<="), QStringLiteral("<=")}, {QStringLiteral(">="), QStringLiteral(">=")}};
        if (op.Kind == TokKind::Symbol && relations.contains(op.Upper)) {
            Next();
            Expr b = SimpleExpression();
            return Binary(a, relations.value(op.Upper), b, Ty::Bool);
        }
        if (op.Is("IN")) {
            Next();
            Expr b = SimpleExpression();
            return Helper(QStringLiteral("__tw_in"), a, b, Ty::Bool);
        }
        if (op.Is("IS") || op.Is("AS"))
            Fail(op, QStringLiteral("'%1' is not supported in scripts").arg(op.Text.toLower()));
        return a;
    }

    Expr SimpleExpression()
    {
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
        while (true) {
            const Token& op = Peek();
            if (op.Is("+") || op.Is("-")) {
                Next();
                Expr b = Term();
                Ty type = Ty::Unknown;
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
        if (boolean && a.Type == Ty::Bool && b.Type == Ty::Bool)
            return Binary(a, QStringLiteral("!=="), b, Ty::Bool);
        if (bitwise)
            return Binary(a, QStringLiteral("^"), b, Ty::Int);
        return Helper(QStringLiteral("__tw_xor"), a, b, boolean ? Ty::Bool : Ty::Unknown);
    }

    Expr Term()
    {
        Expr a = Factor();
        while (true) {
            const Token& op = Peek();
            if (op.Is("*") || op.Is("/")) {
                Next();
                Expr b = Factor();
                const Ty type = op.Is("/")                   ? Ty::Float
                    : a.Type == Ty::Int && b.Type == Ty::Int ? Ty::Int
                    : Numeric(a.Type) && Numeric(b.Type)     ? Ty::Float
                                                             : Ty::Unknown;
                a = Binary(a, op.Text, b, type);
            } else if (op.Is("DIV") || op.Is("MOD")) {
                Next();
                Expr b = Factor();
                a = Helper(op.Is("DIV") ? QStringLiteral("__tw_div") : QStringLiteral("__tw_mod"), a, b, Ty::Int);
            } else if (op.Is("AND")) {
                Next();
                Expr b = Factor();
                a = Logical(op.Upper, a, b);
            } else if (op.Is("SHL") || op.Is("SHR")) {
                Next();
                Expr b = Factor();
                a = Binary(a, op.Is("SHL") ? QStringLiteral("<<") : QStringLiteral(">>>"), b, Ty::Int);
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
        case TokKind::Int:
            Next();
            e.Type = Ty::Int;
            e.C.Add(t.Line, t.Text);
            return e;
        case TokKind::Float:
            Next();
            e.Type = Ty::Float;
            e.C.Add(t.Line, t.Text);
            return e;
        case TokKind::String:
            Next();
            e.Type = Ty::Str;
            e.C.Add(t.Line, JsString(t.Text));
            return e;
        default: break;
        }
        if (t.Is("(")) {
            Next();
            Expr inner = Expression();
            Expect(")", QStringLiteral("')' expected"));
            e.Type = inner.Type;
            e.C.Add(t.Line, QStringLiteral("("));
            e.C.Add(inner.C);
            e.C.Add(QStringLiteral(")"));
            return Selectors(e);
        }
        if (t.Is("NOT")) {
            Next();
            Expr a = Factor();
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
        if (t.Is("[")) {
            Next();
            e.C.Add(t.Line, QStringLiteral("["));
            if (!Peek().Is("]")) {
                do {
                    Expr lo = Expression();
                    if (Accept("..")) {
                        Expr hi = Expression();
                        e.C.Add(lo.C.First, QStringLiteral("__tw_rng("));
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
        if (t.Is("@") || t.Is("^")) {
            Fail(t, QStringLiteral("Pointers are not supported in scripts"));
        }
        if (t.Kind == TokKind::Ident)
            return Designator(false);
        if (t.Kind == TokKind::End)
            Fail(t, QStringLiteral("Unexpected end of file"));
        Fail(t, QStringLiteral("Expression expected"));
    }

    // Arguments in parentheses (the "(" is next).
    std::vector<Expr> Arguments()
    {
        std::vector<Expr> args;
        Expect("(");
        if (!Peek().Is(")")) {
            do
                args.push_back(Expression());
            while (Accept(","));
        }
        Expect(")", QStringLiteral("')' expected"));
        return args;
    }

    static Code JoinArgs(int line, const QString& head, const std::vector<Expr>& args)
    {
        Code c;
        c.Add(line, head + QLatin1Char('('));
        for (size_t i = 0; i < args.size(); ++i) {
            c.Add(args[i].C);
            if (i + 1 < args.size())
                c.Add(QStringLiteral(","));
        }
        c.Add(QStringLiteral(")"));
        return c;
    }

    // A call of a routine of the library: var parameters are written back from __tw_out.
    Expr CallRoutine(const Token& name, const QString& js, const Routine& r)
    {
        std::vector<Expr> args;
        if (Peek().Is("("))
            args = Arguments();
        if (args.size() != r.Params.size())
            Fail(name,
                 args.size() < r.Params.size() ? QStringLiteral("Not enough actual parameters")
                                               : QStringLiteral("Too many actual parameters"));
        Expr e;
        e.Type = r.Result;
        e.Called = true;
        QStringList back;
        for (size_t i = 0; i < args.size(); ++i) {
            if (!r.Params[i].ByRef)
                continue;
            if (args[i].Assign.isEmpty())
                Fail(name, QStringLiteral("Types of actual and formal var parameters must be identical"));
            back << Fill(args[i].Assign, QStringLiteral("o[%1]").arg(i)) + QLatin1Char(';');
        }
        Code call = JoinArgs(name.Line, js, args);
        if (back.isEmpty()) {
            e.C = call;
        } else {
            e.C.Add(name.Line, QStringLiteral("__tw_ref("));
            e.C.Add(call);
            e.C.Add(QStringLiteral(", function (o) { %1 })").arg(back.join(QLatin1Char(' '))));
        }
        return e;
    }

    // A name with its selectors. Statement: at the start of a statement (a call or an assignment
    // target may follow).
    Expr Designator(bool statement)
    {
        const Token& name = Ident();
        Expr e;
        const Symbol* s = Find(name.Upper);
        const Routine* current = m_routines.empty() ? nullptr : m_routines.back();
        if (s && s->SymKind == Symbol::Routine_ && current && current->IsFunction
            && name.Upper == current->Name.toUpper() && statement && Peek().Is(":=")) {
            // Assigning to the function's name sets its result.
            e.C.Add(name.Line, QStringLiteral("Result"));
            e.Type = current->Result;
            e.Assign = QStringLiteral("Result = ") + kSlot;
            return e;
        }
        if (s && s->SymKind == Symbol::Var) {
            e.C.Add(name.Line, s->Js);
            e.Type = s->Type;
            e.Assign = s->Js + QStringLiteral(" = ") + kSlot;
            e.StringVar = s->Type == Ty::Str;
            e.PlainVar = true;
            return Selectors(e);
        }
        if (!s && name.Is("RESULT") && current && current->IsFunction) {
            e.C.Add(name.Line, QStringLiteral("Result"));
            e.Type = current->Result;
            e.Assign = QStringLiteral("Result = ") + kSlot;
            e.StringVar = current->Result == Ty::Str;
            return Selectors(e);
        }
        std::shared_ptr<Routine> known;
        if (s && s->SymKind == Symbol::Routine_)
            known = s->Proc;
        else if (!s)
            known = m_known.value(name.Upper);
        if (known)
            return Selectors(CallRoutine(name, JsName(known->Name), *known));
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
            e.C.Add(QStringLiteral("!= null)"));
            e.Type = Ty::Bool;
            return e;
        }
        if (name.Is("EXCEPTION") && Peek().Is(".")) {
            // Exception.Create(Msg) and Exception.CreateFmt(Fmt, Args).
            Next();
            const Token& ctor = Ident();
            std::vector<Expr> args = Peek().Is("(") ? Arguments() : std::vector<Expr>{};
            if (ctor.Is("CREATE") && args.size() == 1) {
                e.C = JoinArgs(name.Line, QStringLiteral("__tw_error"), args);
            } else if (ctor.Is("CREATEFMT") && args.size() == 2) {
                Expr formatted;
                formatted.C = JoinArgs(
                    name.Line, m_globals ? m_globals(QStringLiteral("Format")) : QStringLiteral("Format"), args);
                e.C = JoinArgs(name.Line, QStringLiteral("__tw_error"), {formatted});
            } else {
                Fail(ctor, QStringLiteral("Exception.Create(Message) expected"));
            }
            e.Type = Ty::Obj;
            e.Called = true;
            return e;
        }
        const QString global = m_globals ? m_globals(name.Text) : QString();
        if (global.isEmpty())
            Fail(name, QStringLiteral("Undeclared identifier: '%1'").arg(name.Text));
        const auto rtl = Rtl().constFind(name.Upper);
        if (rtl != Rtl().constEnd()) {
            std::vector<Expr> args = Peek().Is("(") ? Arguments() : std::vector<Expr>{};
            e.C = JoinArgs(name.Line, global, args);
            e.Type = rtl->Result;
            e.Called = true;
            if (rtl->ChangedArg >= 0) {
                // Delete(S, I, N) and Insert(Sub, S, I) change S: it takes the result.
                if (int(args.size()) <= rtl->ChangedArg || args[size_t(rtl->ChangedArg)].Assign.isEmpty())
                    Fail(name, QStringLiteral("Variable required"));
                Code assigned;
                assigned.Add(name.Line, QStringLiteral("("));
                assigned.Add(Fill(args[size_t(rtl->ChangedArg)].Assign, e.C.Text));
                assigned.Add(QStringLiteral(")"));
                assigned.Last = e.C.Last;
                e.C = assigned;
            }
            return Selectors(e);
        }
        e.C.Add(name.Line, global);
        return Selectors(e);
    }

    // .Member, [index] and (arguments) after a value.
    Expr Selectors(Expr e)
    {
        while (true) {
            const Token& t = Peek();
            if (t.Is(".")) {
                Next();
                const Token& member = Ident();
                Code raw = e.C;
                raw.Add(member.Line, QStringLiteral(".") + member.Text);
                Expr m;
                if (Peek().Is("(")) {
                    std::vector<Expr> args = Arguments();
                    m.C = NativeCall(raw, member.Line, args);
                    m.Called = true;
                    e = m;
                    continue;
                }
                m.Assign = raw.Text + QStringLiteral(" = ") + kSlot;
                if (Peek().Is("[") || Peek().Is(":=")) {
                    // an indexed property, or the target of an assignment: the member itself
                    m.C = raw;
                } else {
                    // a property, or a method that Pascal calls without parentheses
                    m.C.Add(raw.First, QStringLiteral("__tw_v("));
                    m.C.Add(raw);
                    m.C.Add(QStringLiteral(")"));
                }
                e = m;
                continue;
            }
            if (t.Is("[")) {
                Next();
                std::vector<Expr> index;
                do
                    index.push_back(Expression());
                while (Accept(","));
                Expect("]", QStringLiteral("']' expected"));
                for (const Expr& i : index) {
                    Expr x;
                    if (e.StringVar || e.Type == Ty::Str) {
                        x.C = JoinArgs(e.C.First, QStringLiteral("__tw_chr"), {e, i});
                        x.Type = Ty::Str;
                        if (e.StringVar && !e.Assign.isEmpty())
                            x.Assign = Fill(e.Assign,
                                            QStringLiteral("__tw_setc(%1, %2, %3)").arg(e.C.Text, i.C.Text, kSlot));
                    } else {
                        x.C = JoinArgs(e.C.First, QStringLiteral("__tw_at"), {e, i});
                        Code target = e.C;
                        target.Add(QStringLiteral("["));
                        target.Add(i.C);
                        target.Add(QStringLiteral("]"));
                        x.Assign = target.Text + QStringLiteral(" = ") + kSlot;
                    }
                    e = x;
                }
                continue;
            }
            if (t.Is("(") && !e.Called) {
                std::vector<Expr> args = Arguments();
                Expr call;
                call.C = NativeCall(e.C, t.Line, args);
                call.Called = true;
                e = call;
                continue;
            }
            return e;
        }
    }

    // A call of the framework (a method, a library function). Natives write by-reference
    // parameters (NewItem's KeyData and Version, VarClear's V) into { value: ... } arguments: the
    // script's variables among the arguments go in so and take what comes back.
    static Code NativeCall(const Code& function, int line, const std::vector<Expr>& args)
    {
        QStringList back;
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i].PlainVar)
                back << Fill(args[i].Assign, QStringLiteral("o[%1]").arg(i)) + QLatin1Char(';');
        Code c;
        if (back.isEmpty()) {
            c = function;
            c.Add(JoinArgs(line, QString(), args));
            return c;
        }
        c.Add(function.First, QStringLiteral("__tw_mcall("));
        c.Add(function);
        c.Add(QStringLiteral(","));
        Expr list;
        list.C = JoinArgs(line, QString(), args);
        list.C.Text.replace(0, 1, QLatin1Char('['));
        list.C.Text.chop(1);
        list.C.Text += QLatin1Char(']');
        c.Add(list.C);
        c.Add(QStringLiteral(", function (o) { %1 })").arg(back.join(QLatin1Char(' '))));
        return c;
    }

    std::vector<Token> m_t;
    size_t m_i = 0;
    const TScriptGlobals& m_globals;
    std::vector<QHash<QString, Symbol>> m_scopes;
    QHash<QString, std::shared_ptr<Routine>> m_known;
    std::vector<const Routine*> m_routines;
    std::vector<QString> m_catches;
    int m_loops = 0;
    int m_fresh = 0;
};

} // namespace

TScriptTranslation TranslatePascalScript(const QString& source, const TScriptGlobals& globals)
{
    TScriptTranslation t;
    LexResult lexed = Lex(source);
    if (!lexed.ErrorMsg.isEmpty()) {
        t.ErrorMsg = lexed.ErrorMsg;
        t.ErrorLine = lexed.ErrorLine;
        t.ErrorColumn = lexed.ErrorColumn;
        return t;
    }
    try {
        Parser parser(std::move(lexed.Tokens), globals);
        const Code code = parser.Run();
        t.Js = code.First > 1 ? QString(code.First - 1, QLatin1Char('\n')) + code.Text : code.Text;
        t.Runtime = QString::fromUtf8(kRuntime);
    } catch (const CompileError& e) {
        t.ErrorMsg = e.Message;
        t.ErrorLine = e.Line;
        t.ErrorColumn = e.Column;
    }
    return t;
}
