#pragma once
// Pieces the C++Script and BasicScript front ends share: tokens, the compile error they throw, the
// writer that keeps generated code on its source line, and the helpers their output calls.
#include "ScriptFront.h"
#include <QHash>
#include <QString>
#include <vector>

namespace ScriptFrontCommon {

enum class TokKind { End, Newline, Ident, Number, String, Op };

struct Token {
    TokKind Kind = TokKind::End;
    QString Text; // as written; for a string, its value; for a number, its JavaScript form
    int Line = 1; // 1-based
    int Col = 1; // 1-based
    int EndLine = 1; // just after the token
    int EndCol = 1;
    bool SpaceBefore = false;
};

struct CompileError {
    QString Msg;
    int Line;
    int Col;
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

    const QString& m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_col = 1;
};

// What a front end knows of an expression's type; Unknown for anything the engine gives.
enum class Ty { Unknown, Bool, Int, Float, Str, Obj };

// Generated code carries line marks between its pieces; Layout turns them into line breaks so that
// each piece lands on its source line.
QString Mark(int line);
QString Layout(const QString& marked);

// A JavaScript string literal with the text's value.
QString JsString(const QString& text);

// A user's name as the JavaScript output can hold it (reserved words and the helpers' prefix moved aside).
QString SafeName(const QString& name);

// Delete and Insert of the run-time library give the changed text back instead of changing their
// argument: the position of the argument a call's result is stored into, or -1.
int ChangedArgument(const QString& canonical);

// The framework's routines that write into by-reference arguments (a plugin's NewItem, VarClear):
// true for the member or global name. Their calls pass the script's variables boxed, as
// { value: ... }, through __tw_native(f, [args], back), which hands the values back.
bool WritesArguments(const QString& name);

// The helpers both front ends' output calls.
QString Runtime();

// The engine's canonical name for a global, asked once per name.
class GlobalCache {
public:
    explicit GlobalCache(const TScriptGlobals& globals) : m_globals(globals) {}
    QString Find(const QString& name);

private:
    const TScriptGlobals& m_globals;
    QHash<QString, QString> m_known;
};

} // namespace ScriptFrontCommon
