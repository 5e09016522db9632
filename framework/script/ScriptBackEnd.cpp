/*
 * Shared pieces for the back ends that turn script source into JavaScript text. Nesting guards
 * recursion with a depth count and a per-thread stack floor, and TypeOfName and DefaultOf map
 * declared type names to a category and its initial JavaScript literal. Js carries text together
 * with line marks, and Layout pads the finished text with newlines so each marked piece lands on
 * its source line. Call builders wrap calls whose by-reference arguments must be written back, and
 * fault texts come in each script language's wording. RuntimeFor cuts the helper library from
 * Runtime down to the definitions a program reaches.
 */
#include "ScriptBackEnd.h"
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <pthread.h>
#include <utility>

namespace ScriptBack {

// ---- nesting ---------------------------------------------------------------------------------------

QString NestingText()
{
    // The limit is filled in through arg, so the message always shows kMaxNesting's current value.
    return QStringLiteral("Statement or expression nested more than %1 levels deep").arg(kMaxNesting);
}

// Same form as NestingText, for a run of steps longer than kMaxChain.
QString ChainText()
{
    return QStringLiteral("Statement or expression too long: more than %1 steps in a row").arg(kMaxChain);
}

namespace {

// The lowest address a front end may reach on this thread's stack, keeping room below it for what a
// level and the error's unwinding need; null when the stack's bounds are not known.
const char* StackFloor()
{
    // Worked out once per thread on first use and then reused; every failure path yields null,
    // which turns the stack check off.
    thread_local const char* const floor = [] {
        pthread_attr_t attr;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return static_cast<const char*>(nullptr);
        // A failed stack query still falls through, because attr must be destroyed once
        // pthread_getattr_np has filled it.
        if (pthread_attr_getstack(&attr, &low, &size) != 0)
            low = nullptr;
        pthread_attr_destroy(&attr);
        if (!low)
            return static_cast<const char*>(nullptr);
        // The margin is a quarter of the stack, capped at 512 KiB: an 8 MiB stack keeps 512 KiB
        // spare, a 1 MiB stack keeps 256 KiB. The check assumes the stack grows downward from low
        // + size.
        return static_cast<const char*>(low) + std::min<size_t>(size / 4, 512 * 1024);
    }();
    return floor;
}

} // namespace

// Throws before incrementing, so a refused level leaves the shared depth unchanged. With
// kMaxNesting = N, depths 0 to N-1 are admitted and the N-th open guard refuses the next one.
Nesting::Nesting(int& depth, const Token& at) : m_depth(depth)
{
    const char* floor = StackFloor();
    // The frame's own address: a sanitizer may keep locals elsewhere.
    const bool stackShort = floor && static_cast<const char*>(__builtin_frame_address(0)) < floor;
    // Either limit gives the same message at the token's position, so a deep program fails the
    // same way whether the count or the stack runs out first.
    if (m_depth >= kMaxNesting || stackShort)
        throw CompileError{NestingText(), at.Line, at.Col};
    ++m_depth;
}

// Drops leading zeros that are followed by another digit, keeping the last one. So "007" becomes
// "7", "00" becomes "0", and "0.5" stays as it is. Sloppy-mode JavaScript reads 010 as octal and
// strict mode rejects it.
QString JsDecimal(const QString& literal)
{
    int zeros = 0;
    // The bound zeros + 1 < size means the final character is never removed, so a literal is never
    // emptied.
    while (zeros + 1 < literal.size() && literal.at(zeros) == QLatin1Char('0') && IsDigit(literal.at(zeros + 1)))
        ++zeros;
    return literal.mid(zeros);
}

QString SymbolText(QChar c)
{
    // One prebuilt string per ASCII code, built once by a thread-safe static initializer, so
    // common symbols share storage instead of allocating each time.
    static const std::vector<QString> ascii = [] {
        std::vector<QString> texts;
        for (char16_t u = 0; u < 128; ++u)
            texts.emplace_back(QChar(u));
        return texts;
    }();
    // Characters from 128 upward get a fresh one-character string.
    return c.unicode() < ascii.size() ? ascii[c.unicode()] : QString(c);
}

// ---- types -----------------------------------------------------------------------------------------

Ty TypeOfName(const QString& name)
{
    // Keys are upper case, and lookups are upper-cased to match, so type names compare without
    // regard to case.
    static const QHash<QString, Ty> types{
        {QStringLiteral("INTEGER"), Ty::Int},     {QStringLiteral("LONGINT"), Ty::Int},
        {QStringLiteral("CARDINAL"), Ty::Int},    {QStringLiteral("SMALLINT"), Ty::Int},
        {QStringLiteral("SHORTINT"), Ty::Int},    {QStringLiteral("BYTE"), Ty::Int},
        {QStringLiteral("WORD"), Ty::Int},        {QStringLiteral("INT64"), Ty::Int},
        {QStringLiteral("LONGWORD"), Ty::Int},    {QStringLiteral("INT"), Ty::Int},
        {QStringLiteral("LONG"), Ty::Int},        {QStringLiteral("SHORT"), Ty::Int},
        {QStringLiteral("DOUBLE"), Ty::Float},    {QStringLiteral("EXTENDED"), Ty::Float},
        {QStringLiteral("REAL"), Ty::Float},      {QStringLiteral("SINGLE"), Ty::Float},
        {QStringLiteral("CURRENCY"), Ty::Float},  {QStringLiteral("TDATETIME"), Ty::Float},
        {QStringLiteral("TDATE"), Ty::Float},     {QStringLiteral("TTIME"), Ty::Float},
        {QStringLiteral("FLOAT"), Ty::Float},     {QStringLiteral("DECIMAL"), Ty::Float},
        {QStringLiteral("DATE"), Ty::Float},      {QStringLiteral("STRING"), Ty::Str},
        {QStringLiteral("ANSISTRING"), Ty::Str},  {QStringLiteral("WIDESTRING"), Ty::Str},
        {QStringLiteral("CHAR"), Ty::Str},        {QStringLiteral("WIDECHAR"), Ty::Str},
        {QStringLiteral("ANSICHAR"), Ty::Str},    {QStringLiteral("SHORTSTRING"), Ty::Str},
        {QStringLiteral("BOOLEAN"), Ty::Bool},    {QStringLiteral("BOOL"), Ty::Bool},
        {QStringLiteral("VARIANT"), Ty::Unknown}, {QStringLiteral("OLEVARIANT"), Ty::Unknown},
        {QStringLiteral("POINTER"), Ty::Unknown}, {QStringLiteral("ARRAY"), Ty::Unknown},
        {QStringLiteral("TOBJECT"), Ty::Obj},     {QStringLiteral("OBJECT"), Ty::Obj},
    };
    // Surrounding spaces are trimmed first, so " integer " maps to Ty::Int. Any name not listed,
    // such as a class name, falls back to Ty::Obj, while VARIANT, POINTER and ARRAY are listed as
    // Ty::Unknown.
    return types.value(name.trimmed().toUpper(), Ty::Obj);
}

bool Numeric(Ty t)
{
    return t == Ty::Int || t == Ty::Float;
}

// Returns JavaScript literal text for a variable's initial value.
QString DefaultOf(Ty t)
{
    switch (t) {
    case Ty::Int:
    case Ty::Float: return QStringLiteral("0");
    case Ty::Str: return QStringLiteral("\"\"");
    case Ty::Bool: return QStringLiteral("false");
    case Ty::Obj: return QStringLiteral("null");
    case Ty::Unknown: break;
    }
    // Reached for Ty::Unknown and for any value outside the listed cases.
    return QStringLiteral("undefined");
}

// ---- code that keeps its lines ---------------------------------------------------------------------

namespace {

// The length of a literal of the front ends, when it is ASCII (as all of theirs are) and so needs no
// decoding; -1 otherwise.
qsizetype AsciiLength(const char* text)
{
    // Stops at the terminating NUL and gives up at the first byte of 0x80 or above. Only pure
    // ASCII may go through QLatin1String, which would misread multi-byte text.
    qsizetype n = 0;
    for (; text[n]; ++n)
        if (static_cast<unsigned char>(text[n]) >= 0x80)
            return -1;
    return n;
}

} // namespace

// A single mark at offset 0 ties the whole text's start to line; m_first records the earliest line
// the piece carries.
Js Js::At(int line, const QString& text)
{
    Js j(text);
    j.m_marks.push_back(Mark{0, line});
    j.m_first = line;
    return j;
}

Js& Js::operator+=(const Js& other)
{
    // Appending to nothing takes other's text, marks and first line whole.
    if (IsEmpty())
        return *this = other;
    // Self-append works on a copy, since pushing marks while looping over the same vector would
    // invalidate the loop.
    if (&other == this)
        return *this += Js(other);
    // Other's marks move right by the current text length. If this holds "a;" and other has a mark
    // at 0, that mark lands at 2.
    const qsizetype shift = m_text.size();
    m_text += other.m_text;
    for (const Mark& m : other.m_marks)
        // Code is never moved back a line: a mark no later than the one before it changes nothing.
        if (m_marks.empty() || m.Line > m_marks.back().Line)
            m_marks.push_back(Mark{m.At + shift, m.Line});
    // The first line is only taken from other when this piece has none yet.
    if (!m_first)
        m_first = other.m_first;
    return *this;
}

Js& Js::operator+=(Js&& other)
{
    if (IsEmpty())
        return *this = std::move(other);
    // When other is longer, this text is prepended into other's buffer and the result is moved
    // back, so the shorter text is the one copied.
    if (other.m_text.size() > m_text.size()) {
        other.Prepend(*this);
        return *this = std::move(other);
    }
    return *this += std::as_const(other);
}

Js& Js::operator+=(const char* text)
{
    const qsizetype n = AsciiLength(text);
    // Non-ASCII text goes through the Js constructor; the ASCII path appends plain text and adds
    // no marks.
    if (n < 0)
        return *this += Js(text);
    m_text += QLatin1String(text, n);
    return *this;
}

// Puts other's text in front of this one: every existing mark shifts by other's length, and
// other's marks go first, so offsets stay in ascending order.
void Js::Prepend(const Js& other)
{
    if (other.IsEmpty())
        return;
    const qsizetype shift = other.m_text.size();
    m_text.prepend(other.m_text);
    if (shift)
        for (Mark& m : m_marks)
            m.At += shift;
    m_marks.insert(m_marks.begin(), other.m_marks.begin(), other.m_marks.end());
    // Other's text now comes first, so its first line, when set, replaces this one.
    if (other.m_first)
        m_first = other.m_first;
}

void Js::PrependText(const char* text)
{
    const qsizetype n = AsciiLength(text);
    if (n < 0)
        return Prepend(Js(text));
    // Plain text carries no marks, so the only work is shifting the existing marks by the prefix
    // length.
    m_text.prepend(QLatin1String(text, n));
    if (n)
        for (Mark& m : m_marks)
            m.At += n;
}

// The operator+ overloads differ only in which operand they reuse: an rvalue operand is modified
// in place and moved out, and const operands are copied first.
Js operator+(const Js& a, const Js& b)
{
    Js out(a);
    out += b;
    return out;
}

Js operator+(Js&& a, const Js& b)
{
    a += b;
    return std::move(a);
}

// Only b can be reused here, so a is prepended into b rather than b appended to a copy of a.
Js operator+(const Js& a, Js&& b)
{
    b.Prepend(a);
    return std::move(b);
}

Js operator+(Js&& a, Js&& b)
{
    a += std::move(b);
    return std::move(a);
}

Js operator+(Js&& a, const char* b)
{
    a += b;
    return std::move(a);
}

Js operator+(const Js& a, const char* b)
{
    Js out(a);
    out += b;
    return out;
}

Js operator+(const char* a, Js&& b)
{
    b.PrependText(a);
    return std::move(b);
}

Js operator+(const char* a, const Js& b)
{
    Js out(b);
    out.PrependText(a);
    return out;
}

// The separator goes before every part but the first; an empty vector yields an empty Js.
Js Join(const std::vector<Js>& parts, const Js& separator)
{
    Js out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

QString Layout(const Js& code)
{
    const QString& text = code.m_text;
    QString out;
    // The extra eighth is headroom for the padding newlines.
    out.reserve(text.size() + text.size() / 8);
    int line = 1;
    qsizetype from = 0;
    // Adds the text up to Upto, counting its lines.
    auto copy = [&](qsizetype upto) {
        const QStringView piece = QStringView(text).mid(from, upto - from);
        out += piece;
        line += int(piece.count(QLatin1Char('\n')));
        from = upto;
    };
    for (const Js::Mark& m : code.m_marks) {
        copy(m.At);
        if (m.Line > line) {
            // Padding is inserted between pieces, before the text at the mark, so that text begins
            // on exactly m.Line.
            out += QString(m.Line - line, QLatin1Char('\n'));
            line = m.Line;
        }
    }
    // Copies whatever follows the last mark.
    copy(text.size());
    return out;
}

// Writes a double-quoted JavaScript literal. Single quotes pass through unchanged, and the quote,
// the backslash, \n, \r and \t get short escapes.
QString JsString(const QString& text)
{
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': s += QLatin1String("\\\""); break;
        case '\\': s += QLatin1String("\\\\"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case '\t': s += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

QString SafeName(const QString& name)
{
    // JavaScript's reserved words, and the globals the helpers call at run time.
    static const QSet<QString> reserved = {
        QStringLiteral("arguments"),  QStringLiteral("await"),      QStringLiteral("break"),
        QStringLiteral("case"),       QStringLiteral("catch"),      QStringLiteral("class"),
        QStringLiteral("const"),      QStringLiteral("continue"),   QStringLiteral("debugger"),
        QStringLiteral("default"),    QStringLiteral("delete"),     QStringLiteral("do"),
        QStringLiteral("else"),       QStringLiteral("enum"),       QStringLiteral("eval"),
        QStringLiteral("export"),     QStringLiteral("extends"),    QStringLiteral("false"),
        QStringLiteral("finally"),    QStringLiteral("for"),        QStringLiteral("function"),
        QStringLiteral("if"),         QStringLiteral("implements"), QStringLiteral("import"),
        QStringLiteral("in"),         QStringLiteral("instanceof"), QStringLiteral("interface"),
        QStringLiteral("let"),        QStringLiteral("new"),        QStringLiteral("null"),
        QStringLiteral("package"),    QStringLiteral("private"),    QStringLiteral("protected"),
        QStringLiteral("public"),     QStringLiteral("return"),     QStringLiteral("static"),
        QStringLiteral("super"),      QStringLiteral("switch"),     QStringLiteral("this"),
        QStringLiteral("throw"),      QStringLiteral("true"),       QStringLiteral("try"),
        QStringLiteral("typeof"),     QStringLiteral("var"),        QStringLiteral("void"),
        QStringLiteral("while"),      QStringLiteral("with"),       QStringLiteral("yield"),
        QStringLiteral("undefined"),  QStringLiteral("NaN"),        QStringLiteral("Infinity"),
        QStringLiteral("Object"),     QStringLiteral("Array"),      QStringLiteral("Math"),
        QStringLiteral("Proxy"),      QStringLiteral("Function"),   QStringLiteral("Error"),
        QStringLiteral("String"),     QStringLiteral("Number"),     QStringLiteral("Boolean"),
        QStringLiteral("JSON"),       QStringLiteral("RegExp"),     QStringLiteral("Reflect"),
        QStringLiteral("Symbol"),     QStringLiteral("Result"),     QStringLiteral("TypeError"),
        QStringLiteral("RangeError"), QStringLiteral("parseInt"),   QStringLiteral("parseFloat"),
        QStringLiteral("isNaN"),      QStringLiteral("isFinite"),   QStringLiteral("globalThis"),
    };
    // Both checks are case-sensitive, so "var" becomes "var$" while "Var" is left as is. The __tw_
    // prefix is reserved so script names cannot hit the run-time helpers.
    if (reserved.contains(name) || name.startsWith(QLatin1String("__tw_")))
        return name + QLatin1Char('$');
    return name;
}

// ---- calls -----------------------------------------------------------------------------------------

TAssign AssignTo(const Js& target)
{
    // Target is captured by value, so the returned assignment stays usable after the caller's Js
    // is gone.
    return [target](const Js& value) { return target + " = " + value; };
}

Js Call(const Js& function, const std::vector<Js>& args)
{
    return function + "(" + Join(args, ", ") + ")";
}

// Builds a JavaScript function that copies the result slots back into the targets. For write-backs
// {0: x} and {2: y} it gives "function (o) { x = o[0]; y = o[2]; }".
static Js BackFunction(const TWriteBacks& back)
{
    Js body;
    for (const auto& [index, assign] : back)
        body += assign(QStringLiteral("o[%1]").arg(index)) + "; ";
    return "function (o) { " + body + "}";
}

Js RefCall(const Js& call, const TWriteBacks& back)
{
    if (back.empty())
        return call;
    // The plain call text and the write-back function are both passed to __tw_ref.
    return "__tw_ref(" + call + ", " + BackFunction(back) + ")";
}

Js NativeCall(const Js& function, const std::vector<Js>& args, const TWriteBacks& back)
{
    if (back.empty())
        return Call(function, args);
    // Function and arguments are passed apart so __tw_native, in Runtime, can box each argument as
    // {value}, call through the boxes, and hand the boxes' final values to the write-back
    // function.
    return "__tw_native(" + function + ", [" + Join(args, ", ") + "], " + BackFunction(back) + ")";
}

bool WritesArguments(const QString& name)
{
    // Case-insensitive match against these four names only.
    for (const char* writer : {"NewItem", "VarClear", "GetFileList", "Base64Decode"})
        if (name.compare(QLatin1String(writer), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TLibraryFunction::Changes() const
{
    // True as soon as any argument is marked by-reference.
    for (bool b : ByRef)
        if (b)
            return true;
    return false;
}

const TLibraryFunction* FindLibraryFunction(const QString& name)
{
    // Built once with upper-cased keys. Where two entries share a name, the later insert replaces
    // the earlier.
    static const QHash<QString, const TLibraryFunction*> index = [] {
        QHash<QString, const TLibraryFunction*> h;
        for (const TLibraryFunction& f : LibraryFunctions())
            h.insert(f.Name.toUpper(), &f);
        return h;
    }();
    // Returns null when the name is unknown.
    return index.value(name.toUpper(), nullptr);
}

std::optional<TLibraryFunction> GlobalRoutine(const TScriptNames& names, const QString& canonical)
{
    // Library functions take precedence; only then is the name parsed as a script routine. Either
    // result is returned as a copy.
    if (canonical.isEmpty())
        return std::nullopt;
    if (const TLibraryFunction* f = FindLibraryFunction(canonical))
        return *f;
    TLibraryFunction f;
    if (ParseRoutine(names.FindRoutine(canonical), f))
        return f;
    return std::nullopt;
}

TWriteBacks LibraryWriteBacks(const TLibraryFunction& f, int argCount, const std::function<TAssign(int)>& assignable)
{
    TWriteBacks back;
    // Only the first min(argCount, ByRef.size()) arguments are considered. With ByRef {false,
    // true, true} and argCount 2, only index 1 can produce a write-back.
    for (int i = 0; i < argCount && i < int(f.ByRef.size()); ++i) {
        if (!f.ByRef[size_t(i)])
            continue;
        // An empty assign from assignable means the argument cannot be written back, and that
        // argument is skipped.
        if (TAssign a = assignable(i))
            back.emplace_back(i, std::move(a));
    }
    return back;
}

// ---- errors in the language's words ----------------------------------------------------------------

namespace {

// One message template per fault kind: %1 stands for the member or identifier, and %2 for the
// class.
struct FaultWords {
    const char* Member;
    const char* ReadOnly;
    const char* Undeclared;
    const char* NilGet;
    const char* NilSet;
    const char* NotCallable;
    const char* TypeMismatch;
    const char* StackOverflow;
    const char* Routine;
};

// PascalScript speaks as Delphi, C++Script as a C++ compiler, JScript and BasicScript as the
// Microsoft engines of their names.
const FaultWords& WordsOf(TScriptLanguage language)
{
    static const FaultWords pascal{"Undeclared identifier: '%1' in class %2",
                                   "Cannot assign to a read-only property: '%1' of %2",
                                   "Undeclared identifier: '%1'",
                                   "Access violation: '%1' of a nil object",
                                   "Access violation: a member of a nil object assigned",
                                   "Incompatible types: '%1' is not a procedure or function",
                                   "Incompatible types",
                                   "Stack overflow",
                                   "Incompatible types: routine '%1' given for a value"};
    static const FaultWords cpp{"'%2' has no member named '%1'",
                                "Assignment of read-only member '%2::%1'",
                                "Undeclared identifier '%1'",
                                "Null pointer access: '%1'",
                                "Null pointer access",
                                "'%1' cannot be used as a function",
                                "Type mismatch",
                                "Stack overflow",
                                "Function '%1' given for a value"};
    static const FaultWords jscript{"Object of class %2 doesn't support property or method '%1'",
                                    "Assignment to read-only property '%1' of %2 is not allowed",
                                    "'%1' is undefined",
                                    "Unable to get property '%1' of undefined or null reference",
                                    "Unable to set property of undefined or null reference",
                                    "Function expected: '%1'",
                                    "Type mismatch",
                                    "Out of stack space",
                                    "Function '%1' given for a value: call it with its arguments"};
    static const FaultWords basic{"Object doesn't support this property or method: '%2.%1'",
                                  "Wrong number of arguments or invalid property assignment: '%2.%1'",
                                  "Variable is undefined: '%1'",
                                  "Object required: '%1'",
                                  "Object required",
                                  "Type mismatch: '%1'",
                                  "Type mismatch",
                                  "Out of stack space",
                                  "Type mismatch: function '%1' given for a value"};
    switch (language) {
    case TScriptLanguage::Pascal: return pascal;
    case TScriptLanguage::Cpp: return cpp;
    case TScriptLanguage::JScript: return jscript;
    case TScriptLanguage::Basic: return basic;
    }
    // Any value outside the four languages gets the JScript wording.
    return jscript;
}

const char* TemplateOf(const FaultWords& w, TScriptFault fault)
{
    switch (fault) {
    case TScriptFault::Member: return w.Member;
    case TScriptFault::ReadOnly: return w.ReadOnly;
    case TScriptFault::Undeclared: return w.Undeclared;
    case TScriptFault::NilGet: return w.NilGet;
    case TScriptFault::NilSet: return w.NilSet;
    case TScriptFault::NotCallable: return w.NotCallable;
    case TScriptFault::TypeMismatch: return w.TypeMismatch;
    case TScriptFault::StackOverflow: return w.StackOverflow;
    case TScriptFault::Routine: return w.Routine;
    }
    // Any fault outside the listed kinds reads as a type mismatch.
    return w.TypeMismatch;
}

} // namespace

QString FaultText(TScriptLanguage language, TScriptFault fault, const QString& name, const QString& className)
{
    // Placeholders are replaced literally, so a template without %1 or %2 is left as it is.
    // Pascal's Member fault for "Foo" in "TForm" gives "Undeclared identifier: 'Foo' in class
    // TForm".
    QString text = QString::fromUtf8(TemplateOf(WordsOf(language), fault));
    text.replace(QLatin1String("%1"), name);
    text.replace(QLatin1String("%2"), className);
    return text;
}

QString FaultTemplates(TScriptLanguage language)
{
    const FaultWords& w = WordsOf(language);
    // Emits the templates as a JavaScript object literal with placeholders left unfilled, so code
    // at run time can substitute them. Each string is quoted through JsString.
    return QStringLiteral("{ Member: %1, ReadOnly: %2, Undeclared: %3, NilGet: %4, NilSet: %5, NotCallable: %6, "
                          "TypeMismatch: %7, StackOverflow: %8, Routine: %9 }")
        .arg(JsString(QString::fromUtf8(w.Member)), JsString(QString::fromUtf8(w.ReadOnly)),
             JsString(QString::fromUtf8(w.Undeclared)), JsString(QString::fromUtf8(w.NilGet)),
             JsString(QString::fromUtf8(w.NilSet)), JsString(QString::fromUtf8(w.NotCallable)),
             JsString(QString::fromUtf8(w.TypeMismatch)), JsString(QString::fromUtf8(w.StackOverflow)),
             JsString(QString::fromUtf8(w.Routine)));
}

void CheckMember(const TScriptNames& names, TScriptLanguage language, const QString& className, const Token& member)
{
    // A zero from FindMember counts as "no such member", and the error points at the member token.
    if (names.FindMember(className, member.Text) == 0)
        throw CompileError{FaultText(language, TScriptFault::Member, member.Text, className), member.Line, member.Col};
}

QString GlobalCache::Find(const QString& name)
{
    // Keys are lower case, so every spelling of a name shares one entry, and the first spelling
    // looked up is the one FindGlobal sees.
    const QString key = name.toLower();
    auto it = m_known.constFind(key);
    if (it != m_known.constEnd())
        return *it;
    const QString found = m_names.FindGlobal(name);
    // Misses are cached too, whatever FindGlobal returns, so an unknown name is only queried once.
    m_known.insert(key, found);
    return found;
}

const TLibraryFunction* GlobalCache::Routine(const QString& canonical)
{
    if (canonical.isEmpty())
        return nullptr;
    // Keyed by the exact canonical text. A nullopt result is stored as well, so a failed lookup is
    // not retried.
    auto it = m_routines.find(canonical);
    if (it == m_routines.end())
        it = m_routines.emplace(canonical, GlobalRoutine(m_names, canonical)).first;
    return it->second.has_value() ? &*it->second : nullptr;
}

QString RuntimeFor(const QString& js, const QStringList& sources)
{
    // The definitions by name, in their order.
    static const QRegularExpression start(QStringLiteral("^(?:function|var) (__tw_\\w+)"),
                                          QRegularExpression::MultilineOption);
    std::vector<std::pair<QString, QString>> definitions;
    for (const QString& source : sources) {
        // A definition starts at a line beginning "function __tw_x" or "var __tw_x" and runs to
        // the next such start or to the end of its source. Text before the first start is dropped.
        auto it = start.globalMatch(source);
        qsizetype previous = -1;
        QString name;
        while (it.hasNext()) {
            const auto m = it.next();
            if (previous >= 0)
                definitions.emplace_back(name, source.mid(previous, m.capturedStart() - previous));
            previous = m.capturedStart();
            name = m.captured(1);
        }
        if (previous >= 0)
            definitions.emplace_back(name, source.mid(previous));
    }
    // Collects every __tw_ name used in a text and reports whether any of them was new.
    static const QRegularExpression use(QStringLiteral("__tw_\\w+"));
    QSet<QString> wanted;
    auto want = [&](const QString& text) {
        auto it = use.globalMatch(text);
        bool added = false;
        while (it.hasNext()) {
            const QString n = it.next().captured(0);
            if (!wanted.contains(n)) {
                wanted.insert(n);
                added = true;
            }
        }
        return added;
    };
    want(js);
    // Repeats until a pass adds nothing, which gives the transitive closure. For example, if js
    // uses __tw_cat, the first pass adds __tw_str from __tw_cat's body, and the next pass finds
    // nothing new and stops. Wanted only grows, so the loop ends. Names with no definition in the
    // sources contribute nothing.
    for (bool more = true; more;) {
        more = false;
        for (const auto& [name, text] : definitions)
            if (wanted.contains(name) && want(text))
                more = true;
    }
    QString out;
    // Output keeps the sources' order, so a var still comes before the functions that follow it.
    for (const auto& [name, text] : definitions)
        if (wanted.contains(name))
            out += text;
    return out;
}

// Helper library in JavaScript. Each top-level definition starts its own line with "function
// __tw_" or "var __tw_", which is what RuntimeFor splits on.
QString Runtime()
{
    // In the helpers below, __tw_str turns null into '' and booleans into 'True' or 'False'.
    // __tw_idiv truncates toward zero, so -7 div 2 gives -3. __tw_arr checks the total element
    // count before building nested arrays. __tw_ix range-checks an index only when the container
    // is an array. __tw_copy deep-copies arrays and objects flagged __tw_record, whose flag is
    // non-enumerable, so the for-in loop skips it. __tw_each returns a snapshot to iterate over.
    return QStringLiteral(R"JS(
function __tw_v(x) { return typeof x === 'function' ? x() : x; }
function __tw_str(x) { return x == null ? '' : x === true ? 'True' : x === false ? 'False' : '' + x; }
function __tw_cat(a, b) { return __tw_str(a) + __tw_str(b); }
function __tw_idiv(a, b) { if (b == 0) __tw_fail('Division by zero'); a = a / b; return a < 0 ? Math.ceil(a) : Math.floor(a); }
function __tw_mod(a, b) { if (b == 0) __tw_fail('Division by zero'); return a % b; }
var __tw_t;
function __tw_native(f, args, back) {
  var boxes = [], out = [], i;
  for (i = 0; i < args.length; ++i) boxes.push({ value: args[i] });
  var r = f.apply(null, boxes);
  for (i = 0; i < boxes.length; ++i) out.push(boxes[i].value);
  back(out);
  return r;
}
function __tw_arr(dims, make, k) {
  k = k || 0;
  if (k === 0) __tw_length(dims.reduce(function (n, d) { return n * (d > 0 ? d : 0); }, 1));
  var a = new Array(dims[k]);
  for (var i = 0; i < dims[k]; ++i) a[i] = k + 1 < dims.length ? __tw_arr(dims, make, k + 1) : make();
  return a;
}
function __tw_ix(a, i) {
  if (!Array.isArray(a)) return i;
  if (typeof i !== 'number' || !(i >= 0 && i < a.length) || i !== Math.floor(i)) __tw_fail('Range check error');
  return i;
}
function __tw_copy(v) {
  if (Array.isArray(v)) return v.map(__tw_copy);
  if (v !== null && typeof v === 'object' && v.__tw_record === true) {
    var c = {};
    for (var k in v) c[k] = __tw_copy(v[k]);
    Object.defineProperty(c, '__tw_record', { value: true });
    return c;
  }
  return v;
}
function __tw_each(x) {
  if (Array.isArray(x)) return x.slice();
  if (x === null || x === undefined) __tw_fail(__tw_fault('NilGet', 'Count'));
  if (typeof x === 'string') return x.split('');
  var n = 'Count' in x ? __tw_v(x.Count) : __tw_fail(__tw_fault('TypeMismatch'));
  var items = 'Items' in x ? x.Items : null, out = [];
  for (var i = 0; i < n; ++i) out.push(items ? items[i] : x[i]);
  return out;
}
)JS");
}

} // namespace ScriptBack
