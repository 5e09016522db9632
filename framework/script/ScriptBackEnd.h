#pragma once
// What the front ends of PascalScript, C++Script and BasicScript share: tokens and the compile
// error they throw, the cursors of their lexers and parsers, the writer that keeps generated code
// on its source line, string escaping, reserved words, calls whose arguments change, the helpers
// their output calls, the run-time library's declarations, and the wording of the errors that name
// a member, a routine or a variable.
#include "ScriptFront.h"
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ScriptBack {

// ---- tokens ----------------------------------------------------------------------------------------

enum class TokKind : unsigned char { End, Newline, Ident, Keyword, Number, String, Op };

struct Token {
    QString Text; // as written; a string's value; a number's JavaScript form
    QString Upper; // PascalScript: words upper-cased, symbols as written
    int Line = 1; // 1-based, of the first character
    int Col = 1;
    int EndLine = 1; // just after the token
    int EndCol = 1;
    TokKind Kind = TokKind::End;
    bool SpaceBefore = false;
    // A type suffix of BasicScript ("$", "%" ...) written right after a name.
    QChar Suffix;

    bool Is(const char* upperOrSymbol) const { return Upper == QLatin1String(upperOrSymbol); }
};

// The digits of a number: ASCII only, though Unicode calls more characters digits.
inline bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
// A character of a name after its first: one that JavaScript takes in a name too.
inline bool IsNamePart(QChar c)
{
    return c.isLetter() || c.isDigit() || c == QLatin1Char('_');
}
// A decimal literal as JavaScript reads it: leading zeros dropped ("007" is 7, "00.5" is 0.5).
QString JsDecimal(const QString& literal);

// The text of a one-character token: ASCII ones share a string each rather than allocate one per
// token.
QString SymbolText(QChar c);

struct CompileError {
    QString Msg;
    int Line;
    int Col;
};

// ---- nesting ---------------------------------------------------------------------------------------

// How deep a library may nest its brackets, calls, blocks, routines and types. The recursive front
// ends spend a few kilobytes of stack on each level; no real library comes near it.
constexpr int kMaxNesting = 256;
// The longest run of one operator level (1 + 2 + ...), of selectors (a.b[1].c ...), of branches or of
// a list in parentheses: JavaScript nests each step a level or more, and the engine refuses code
// nested some 4000 levels deep.
constexpr int kMaxChain = 1000;

// The error of a front end that went beyond either limit, in the compiled languages' words.
QString NestingText();
QString ChainText();

// One level of nesting, held while a construct is read: the error at At when the library goes
// deeper than kMaxNesting or the thread's stack runs short.
class Nesting {
public:
    Nesting(int& depth, const Token& at);
    ~Nesting() { --m_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& m_depth;
};

// The steps of one run (an operator chain, a selector chain): the error at the step past kMaxChain.
class Chain {
public:
    void Step(const Token& at)
    {
        if (++m_steps > kMaxChain)
            throw CompileError{ChainText(), at.Line, at.Col};
    }

private:
    int m_steps = 0;
};

// A lexer's place in the source: 1-based line and column as the user counts them (a CR takes no
// column).
class SourceCursor {
protected:
    explicit SourceCursor(const QString& src) : m_src(src) {}

    bool AtEnd() const { return m_pos >= m_src.size(); }
    QChar Peek(int ahead = 0) const { return m_pos + ahead < m_src.size() ? m_src.at(m_pos + ahead) : QChar(); }
    QChar Advance()
    {
        const QChar c = m_src.at(m_pos++);
        if (c == QLatin1Char('\n')) {
            ++m_line;
            m_col = 1;
        } else if (c != QLatin1Char('\r')) {
            ++m_col;
        }
        return c;
    }
    bool LooksAt(QLatin1String text) const { return QStringView(m_src).mid(m_pos, text.size()) == text; }
    void Skip(qsizetype count)
    {
        for (qsizetype i = 0; i < count && !AtEnd(); ++i)
            Advance();
    }
    // The name that starts here, read to its end.
    QString Name()
    {
        const qsizetype from = m_pos;
        while (!AtEnd() && IsNamePart(Peek()))
            Advance();
        return m_src.mid(from, m_pos - from);
    }
    // A vector with room for the source's tokens: growing one token by token copies them all again
    // and again, which costs more than reading them. Dense code has a token for every two
    // characters.
    std::vector<Token> TokenRoom() const
    {
        std::vector<Token> tokens;
        tokens.reserve(size_t(m_src.size()) / 2 + 16);
        return tokens;
    }
    // The token, ended here.
    Token Closed(Token t) const
    {
        t.EndLine = m_line;
        t.EndCol = m_col;
        return t;
    }

    const QString& m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_col = 1;
};

// A parser's place in the tokens, which end with an End token.
class TokenCursor {
protected:
    explicit TokenCursor(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    const Token& Cur() const { return m_t[m_pos]; }
    const Token& At(size_t i) const { return m_t[std::min(i, m_t.size() - 1)]; }
    const Token& Peek(int ahead = 0) const { return At(m_pos + size_t(ahead)); }
    const Token& Prev() const { return m_t[m_pos ? m_pos - 1 : 0]; }
    const Token& Next()
    {
        const Token& t = m_t[m_pos];
        if (m_pos + 1 < m_t.size())
            ++m_pos;
        return t;
    }
    [[noreturn]] static void Fail(const QString& msg, const Token& at) { throw CompileError{msg, at.Line, at.Col}; }
    // Held by every construct that may hold itself: one level deeper at the current token.
    [[nodiscard]] Nesting Nest() { return Nesting(m_depth, Cur()); }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    int m_depth = 0;
};

// ---- types -----------------------------------------------------------------------------------------

// What a front end knows of an expression's type; Unknown for anything the engine gives.
enum class Ty { Unknown, Bool, Int, Float, Str, Obj };

// The type a declared type name stands for ("Integer", "string", "TDateTime" ...); Obj for a name
// that is none of the simple types.
Ty TypeOfName(const QString& name);
bool Numeric(Ty t);
// JavaScript for a variable's first value; "undefined" for Unknown.
QString DefaultOf(Ty t);

// ---- code that keeps its lines ---------------------------------------------------------------------

// Generated JavaScript whose pieces know the source line they belong on: the text of every piece in
// one string, with the places where a piece must start on its line. Joining appends into whichever
// side is the longer, so building code costs what copying it does rather than an allocation per
// piece; Layout puts every piece on its line (a piece never moves back: one written after a later
// line stays on that later line).
class Js {
public:
    Js() = default;
    Js(const QString& text) : m_text(text) {}
    Js(const char* text) : m_text(QString::fromUtf8(text)) {}
    Js(QLatin1String text) : m_text(text) {}
    // Text that belongs on Line.
    static Js At(int line, const QString& text);

    bool IsEmpty() const { return m_text.isEmpty() && m_marks.empty(); }
    int FirstLine() const { return m_first; } // of its first placed piece; 0 when none is placed
    Js& operator+=(const Js& other);
    Js& operator+=(Js&& other);
    Js& operator+=(const char* text);

    friend Js operator+(const Js& a, const Js& b);
    friend Js operator+(Js&& a, const Js& b);
    friend Js operator+(const Js& a, Js&& b);
    friend Js operator+(Js&& a, Js&& b);
    friend Js operator+(Js&& a, const char* b);
    friend Js operator+(const Js& a, const char* b);
    friend Js operator+(const char* a, Js&& b);
    friend Js operator+(const char* a, const Js& b);

    friend QString Layout(const Js& code);

private:
    // Before Text[At] starts a piece that belongs on Line (0: wherever the code before it ends).
    struct Mark {
        qsizetype At;
        int Line;
    };
    void Prepend(const Js& other);
    void PrependText(const char* text);

    QString m_text;
    std::vector<Mark> m_marks;
    int m_first = 0;
};

Js Join(const std::vector<Js>& parts, const Js& separator);
// The output: every piece on its line, the first line being line 1.
QString Layout(const Js& code);

// A JavaScript string literal with the text's value.
QString JsString(const QString& text);
// A user's name as the JavaScript output can hold it: a reserved word of JavaScript, a global the
// generated code relies on or a name with the helpers' prefix gets a "$" at its end.
QString SafeName(const QString& name);

// ---- calls -----------------------------------------------------------------------------------------

// Writes a value into what an argument names: "s = <value>".
using TAssign = std::function<Js(const Js& value)>;
TAssign AssignTo(const Js& target);

// The arguments a call hands back, by position, and where each goes.
using TWriteBacks = std::vector<std::pair<int, TAssign>>;

// f(a, b)
Js Call(const Js& function, const std::vector<Js>& args);
// A call of a routine that leaves its parameters' final values in __tw_out (a library routine, a
// run-time function with var parameters): __tw_ref(call, function (o) { x = o[1]; }).
Js RefCall(const Js& call, const TWriteBacks& back);
// A call of the framework that writes into arguments given as { value: ... }:
// __tw_native(function, [args], function (o) { x = o[1]; }).
Js NativeCall(const Js& function, const std::vector<Js>& args, const TWriteBacks& back);
// The framework's routines that write into by-reference arguments (a plugin's NewItem, VarClear,
// GetFileList's list, Base64Decode's bytes): true for the member or global name.
bool WritesArguments(const QString& name);

// ---- the run-time library --------------------------------------------------------------------------

struct TLibraryFunction {
    QString Name; // canonical
    QString Category;
    QString Declaration; // as PascalScript writes it
    bool IsFunction = false;
    Ty Result = Ty::Unknown;
    std::vector<bool> ByRef; // per parameter
    int MinArgs = 0;
    int MaxArgs = 0;
    bool Changes() const;
};

// Every function of the run-time library, in the order of the editor's list.
const std::vector<TLibraryFunction>& LibraryFunctions();
// The function of that name in any letter case; nullptr when the library has none.
const TLibraryFunction* FindLibraryFunction(const QString& name);
// A routine's declaration as PascalScript writes it, read into F (all but its category); false when
// it declares no procedure or function.
bool ParseRoutine(const QString& declaration, TLibraryFunction& f);
// The global routine of that canonical name: of the run-time library, or one the engine declares
// (Names.Routine); nothing for a global that is no routine (a class, an enumeration value ...).
// A routine named without brackets is called without arguments in every language, so a front end
// needs what it takes and whether it gives a value.
std::optional<TLibraryFunction> GlobalRoutine(const TScriptNames& names, const QString& canonical);
// The arguments a call of F changes, as write-backs to the arguments given (assignable ones only;
// Assignable(i) gives the target of argument i, or nothing).
TWriteBacks LibraryWriteBacks(const TLibraryFunction& f, int argCount, const std::function<TAssign(int)>& assignable);

// ---- errors in the language's words ----------------------------------------------------------------

enum class TScriptFault {
    Member, // %1 the member, %2 the class
    ReadOnly, // %1 the member, %2 the class
    Undeclared, // %1 the name
    NilGet, // %1 the member read or called
    NilSet, // a member written
    NotCallable, // %1 what was called
    TypeMismatch,
    StackOverflow,
    Routine, // %1 a function given where a value goes
};
QString FaultText(TScriptLanguage language, TScriptFault fault, const QString& name = QString(),
                  const QString& className = QString());
// The templates of the language as a JavaScript object, for the run time.
QString FaultTemplates(TScriptLanguage language);

// The member check of a compile: raises the language's error at the member's token when an object
// declared of ClassName cannot have it.
void CheckMember(const TScriptNames& names, TScriptLanguage language, const QString& className, const Token& member);

// The engine's canonical name for a global, asked once per name.
class GlobalCache {
public:
    explicit GlobalCache(const TScriptNames& names) : m_names(names) {}
    QString Find(const QString& name);
    // GlobalRoutine, asked once per name.
    const TLibraryFunction* Routine(const QString& canonical);
    const TScriptNames& Names() const { return m_names; }

private:
    const TScriptNames& m_names;
    QHash<QString, QString> m_known;
    std::unordered_map<QString, std::optional<TLibraryFunction>> m_routines; // values stay where they are
};

// The helpers every front end's output calls.
QString Runtime();
// Of the helpers in Sources (each defined by a "function __tw_..." or "var __tw_..." at the start of
// a line), those the generated code Js calls, and those these call: a library pays only for what it
// uses (every global of the engine makes each call a little slower).
QString RuntimeFor(const QString& js, const QStringList& sources);

// The translation Write gives (the generated code), with the helpers of Sources it calls, or the
// compile error it threw.
template <class Write>
TScriptTranslation Translation(Write write, const QStringList& sources)
{
    TScriptTranslation t;
    try {
        t.Js = write();
        t.Runtime = RuntimeFor(t.Js, sources);
    } catch (const CompileError& e) {
        t.ErrorMsg = e.Msg;
        t.ErrorLine = e.Line;
        t.ErrorColumn = e.Col;
    }
    return t;
}

} // namespace ScriptBack
