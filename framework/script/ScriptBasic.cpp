// BasicScript, translated into JavaScript line for line. Every name is found without regard to
// letter case: the user's own take the spelling of their declaration, the engine's globals their
// canonical one. Parameters are passed by reference unless declared ByVal, as in classic Basic;
// an argument is written back only when the routine may change that parameter. A variable
// declared without a type starts Empty: 0 beside a number, "" beside a string. A name may carry
// a type suffix (s$, n%, l&, d#, f!, c@); #1/31/2024# is a date. An event routine's parameters
// are typed by their position, and a variable declared "As" a class has its members checked.
#include "DateTime.h"
#include "ScriptBackEnd.h"
#include "ScriptFront.h"
#include <QRegularExpression>
#include <QSet>

using namespace ScriptBack;

namespace {

// The type a suffix gives a name.
Ty SuffixType(QChar suffix)
{
    // A name without a suffix holds a null QChar, which falls to Unknown. "$" gives Str, "%" and
    // "&" give Int, and "!", "#" and "@" give Float.
    switch (suffix.unicode()) {
    case '$': return Ty::Str;
    case '%':
    case '&': return Ty::Int;
    case '!':
    case '#':
    case '@': return Ty::Float;
    default: return Ty::Unknown;
    }
}

// ---- lexer ---------------------------------------------------------------------------------------

class BasicLexer : SourceCursor {
public:
    // The lexer keeps only a reference to the source, so the source must outlive Run.
    // TranslateBasicScript lexes within the same call, so this holds.
    explicit BasicLexer(const QString& src) : SourceCursor(src) {}

    // Each round of the outer loop first skips blanks, comments, directives and line
    // continuations, then reads one token from where that skipping stopped. The end of the text
    // yields the End token that TokenCursor relies on, and the list is returned.
    std::vector<Token> Run()
    {
        std::vector<Token> tokens = TokenRoom();
        // True before the first token of a line, so only there does "#" start a directive.
        // Anywhere else it opens a date literal.
        bool lineStart = true;
        for (;;) {
            bool space = false;
            // Stops before a line feed so that the line end becomes a Newline token of its own.
            for (;;) {
                if (AtEnd())
                    break;
                const QChar c = Peek();
                if (c == QLatin1Char('\n'))
                    break;
                if (c.isSpace()) {
                    Advance();
                    space = true;
                } else if (c == QLatin1Char('\'')) {
                    // Only the comment is skipped: SkipLine halts at the line feed, and the next
                    // round turns that feed into a Newline token.
                    SkipLine();
                } else if (c == QLatin1Char('#') && lineStart) {
                    SkipLine(); // "#language ..." and other directives
                } else if (c == QLatin1Char('_') && ContinuesLine()) {
                    // ContinuesLine has found a line feed after the "_", so this loop ends.
                    // Consuming the feed joins the next line to this one and counts as a blank
                    // before the next token.
                    while (Peek() != QLatin1Char('\n'))
                        Advance();
                    Advance();
                    space = true;
                } else {
                    break;
                }
            }
            // The position is taken after the skipping, so a token's Line and Col point at its
            // first character.
            Token t;
            t.Line = m_line;
            t.Col = m_col;
            t.SpaceBefore = space;
            lineStart = false;
            // The End token keeps Kind End and stands at the end of the text.
            if (AtEnd()) {
                tokens.push_back(Closed(t));
                return tokens;
            }
            const QChar c = Peek();
            // ":" separates statements just as a line end does. Both are Newline tokens, told
            // apart by Text, which If and SingleLineStatements rely on. Only a real line feed
            // makes the next token start a line for directives.
            if (c == QLatin1Char('\n') || c == QLatin1Char(':')) {
                t.Kind = TokKind::Newline;
                t.Text = SymbolText(Advance());
                lineStart = c == QLatin1Char('\n');
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                t.Kind = TokKind::Ident;
                t.Text = Name();
                // The whole name is compared, so "Remark" stays a name while "rem" and "REM" start
                // a comment. The continue skips the push, and the line feed left in place becomes
                // the next token.
                if (t.Text.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0) {
                    SkipLine();
                    continue;
                }
                // The suffix is kept apart from Text, so "s$" has Text "s" and Suffix "$", and
                // lookups by Text ignore it.
                if (SuffixFollows())
                    t.Suffix = Advance();
            } else if (IsDigit(c) || (c == QLatin1Char('.') && IsDigit(Peek(1)))) {
                // ".5" is a number only when a digit follows the point; a lone "." stays an
                // operator for member access.
                t.Kind = TokKind::Number;
                t.Text = Number();
            } else if (c == QLatin1Char('#')) {
                // A "#" that is not the first token of a line opens a date such as #1/31/2024#.
                t.Kind = TokKind::Number;
                t.Text = DateLiteral(t);
            } else if (c == QLatin1Char('&')
                       && (Peek(1) == QLatin1Char('H') || Peek(1) == QLatin1Char('h') || Peek(1) == QLatin1Char('O')
                           || Peek(1) == QLatin1Char('o'))
                       && Peek(2).isLetterOrNumber()) {
                // The letter after "&" picks the base, then every letter and digit that follows is
                // taken: "&HFF" gives "255", "&O17" gives "15". A character outside the base, as
                // in "&O9", makes toLongLong fail and raises "Syntax error" at the "&".
                t.Kind = TokKind::Number;
                Advance();
                const bool hex = Advance().toLower() == QLatin1Char('h');
                QString digits;
                while (!AtEnd() && Peek().isLetterOrNumber())
                    digits += Advance();
                bool ok = false;
                const qlonglong v = digits.toLongLong(&ok, hex ? 16 : 8);
                if (!ok)
                    throw CompileError{QStringLiteral("Syntax error"), t.Line, t.Col};
                t.Text = QString::number(v);
            } else if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote, so "a""b" holds a"b, and Text keeps the
                // value without the surrounding quotes. A line end or the end of the text before
                // the closing quote is reported at the opening one.
                t.Kind = TokKind::String;
                Advance();
                for (;;) {
                    if (AtEnd() || Peek() == QLatin1Char('\n'))
                        throw CompileError{QStringLiteral("Unterminated string constant"), t.Line, t.Col};
                    const QChar q = Advance();
                    if (q == QLatin1Char('"')) {
                        if (Peek() != QLatin1Char('"'))
                            break;
                        Advance();
                    }
                    t.Text += q;
                }
            } else {
                t.Kind = TokKind::Op;
                // Two-character operators are tried before single characters, so "<=" is not read
                // as "<" followed by "=".
                static const char* const ops[] = {"<>", "<=", ">=", "+=", "-=", "*=", "/=", "&="};
                for (const char* op : ops) {
                    if (LooksAt(QLatin1String(op))) {
                        t.Text = QLatin1String(op);
                        break;
                    }
                }
                // A character outside this set is reported at its own position, which is also the
                // token's start.
                if (t.Text.isEmpty()) {
                    if (!QStringLiteral("=<>+-*/\\^&(),.").contains(c))
                        throw CompileError{QStringLiteral("Invalid character '%1'").arg(c), m_line, m_col};
                    t.Text = SymbolText(c);
                }
                // Moves past the operator's one or two characters through Advance, so line and
                // column stay counted.
                Skip(t.Text.size());
            }
            tokens.push_back(Closed(t));
        }
    }

private:
    // Stops before the line feed, so the caller still sees the end of the line.
    void SkipLine()
    {
        while (!AtEnd() && Peek() != QLatin1Char('\n'))
            Advance();
    }
    // "_" at the end of a line (before any blanks) joins the next line to this one.
    bool ContinuesLine() const
    {
        // The "_" must follow a blank or start the text, so "a_" stays part of a name. After it,
        // only blanks (CR among them) may come before a line feed. A "_" followed by the end of
        // the text joins nothing and is read as a name.
        if (m_pos > 0 && !m_src.at(m_pos - 1).isSpace())
            return false;
        for (qsizetype i = m_pos + 1; i < m_src.size(); ++i) {
            const QChar c = m_src.at(i);
            if (c == QLatin1Char('\n'))
                return true;
            if (!c.isSpace())
                return false;
        }
        return false;
    }

    // A type suffix right after a name. "&" is one only where no operand follows it (n& = 1,
    // Dim n&, F(n&)); otherwise it joins texts.
    bool SuffixFollows() const
    {
        // These characters are suffixes wherever they follow a name directly. "&" needs the look
        // past blanks below, because it is also the concatenation operator.
        const QChar c = Peek();
        if (c == QLatin1Char('$') || c == QLatin1Char('%') || c == QLatin1Char('!') || c == QLatin1Char('#')
            || c == QLatin1Char('@'))
            return true;
        if (c != QLatin1Char('&'))
            return false;
        // Skips only blanks and tabs to find what follows the "&".
        qsizetype i = m_pos + 1;
        while (i < m_src.size() && (m_src.at(i) == QLatin1Char(' ') || m_src.at(i) == QLatin1Char('\t')))
            ++i;
        // An "&" at the very end of the text has no operand, so it is a suffix.
        if (i >= m_src.size())
            return true;
        const QChar n = m_src.at(i);
        // "n& = 1", "F(n&)", "n&, m" and "n&:" give a suffix. An "=" right after the "&" is the
        // one exception.
        if (QStringLiteral("=),:\r\n").contains(n))
            return !(n == QLatin1Char('=') && i == m_pos + 1); // "&=" joins and assigns
        // "Dim n& As Long": "as" followed by a blank, in any letter case, also marks a suffix. Any
        // other word after the "&" is an operand to join.
        return QStringView(m_src).mid(i, 3).compare(QLatin1String("as "), Qt::CaseInsensitive) == 0;
    }

    // Reads the digits, then a fraction only when a digit follows the point, then an exponent only
    // when a digit follows "e" or its sign. So in "1.e" the number ends at "1".
    QString Number()
    {
        QString s;
        while (!AtEnd() && IsDigit(Peek()))
            s += Advance();
        if (Peek() == QLatin1Char('.') && IsDigit(Peek(1))) {
            s += Advance();
            while (!AtEnd() && IsDigit(Peek()))
                s += Advance();
        }
        if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E'))
            && (IsDigit(Peek(1))
                || ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && IsDigit(Peek(2))))) {
            s += Advance();
            s += Advance();
            while (!AtEnd() && IsDigit(Peek()))
                s += Advance();
        }
        // ".5" becomes "0.5" before JsDecimal drops leading zeros, so the text handed on never
        // starts with a point.
        if (s.startsWith(QLatin1Char('.')))
            s.prepend(QLatin1Char('0'));
        return JsDecimal(s);
    }

    // #m/d/yyyy#, #yyyy-mm-dd#, either with a time "h:nn[:ss] [AM|PM]", or a time alone: the
    // date's TDateTime, written so that it reads as a real number.
    QString DateLiteral(const Token& t)
    {
        // Moves past the opening "#". The text up to the closing "#" on the same line is matched
        // below.
        Advance();
        QString text;
        while (!AtEnd() && Peek() != QLatin1Char('#') && Peek() != QLatin1Char('\n'))
            text += Advance();
        if (Peek() != QLatin1Char('#'))
            throw CompileError{QStringLiteral("Expected '#'"), t.Line, t.Col};
        Advance();
        // Groups 1 to 3 hold m/d/y, groups 4 to 6 yyyy-mm-dd, groups 7 to 9 hours, minutes and
        // seconds, and group 10 the AM/PM mark. Every part is optional in the pattern; the check
        // below demands a date or a time.
        static const QRegularExpression form(
            QStringLiteral(
                R"(^\s*(?:(\d{1,2})/(\d{1,2})/(\d{2,4})|(\d{4})-(\d{1,2})-(\d{1,2}))?\s*(?:(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM)?)?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = form.match(text);
        // An empty "##", or a text the pattern rejects, has neither part and ends in "Invalid
        // date".
        const bool hasDate = m.hasMatch() && (m.capturedLength(1) > 0 || m.capturedLength(4) > 0);
        const bool hasTime = m.hasMatch() && m.capturedLength(7) > 0;
        TDateTime value = 0;
        bool ok = hasDate || hasTime;
        if (ok && hasDate) {
            int year = m.capturedLength(1) ? m.captured(3).toInt() : m.captured(4).toInt();
            // Only the m/d/y form widens a year of one or two digits: below 30 it falls in the
            // 2000s, otherwise in the 1900s. So #1/31/24# is in 2024 and #1/31/95# in 1995. A year
            // of three or four digits is taken as written.
            if (m.capturedLength(1) && m.capturedLength(3) <= 2)
                year += year < 30 ? 2000 : 1900;
            const int month = m.capturedLength(1) ? m.captured(1).toInt() : m.captured(5).toInt();
            const int day = m.capturedLength(1) ? m.captured(2).toInt() : m.captured(6).toInt();
            // TryEncodeDate decides whether the day exists in that month; its false ends the
            // check.
            ok = TryEncodeDate(year, month, day, value);
        }
        if (ok && hasTime) {
            int hour = m.captured(7).toInt();
            const int min = m.captured(8).toInt(), sec = m.captured(9).toInt();
            const QString half = m.captured(10).toUpper();
            if (!half.isEmpty()) {
                // With AM or PM the hour must be 1 to 12: "12 AM" becomes 0, "1 PM" becomes 13 and
                // "12 PM" stays 12. Without a mark, any hour up to 23 passes.
                ok = hour >= 1 && hour <= 12;
                hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
            }
            ok = ok && hour <= 23 && min <= 59 && sec <= 59;
            // A time alone adds its fraction of a day to a value of zero.
            if (ok)
                value += EncodeTime(hour, min, sec, 0);
        }
        if (!ok)
            throw CompileError{QStringLiteral("Invalid date: '#%1#'").arg(text), t.Line, t.Col};
        // Seventeen significant digits keep the double exact. A whole value such as 45000 gets
        // ".0", so Primary types the literal Float rather than Int.
        QString number = QString::number(value, 'g', 17);
        if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
            number += QStringLiteral(".0");
        return number;
    }
};

// ---- parser and writer ---------------------------------------------------------------------------

struct Sym {
    // K decides what a name may do: a Const can be neither assigned nor a loop variable, and an
    // Array is indexed through __tw_ix.
    enum Kind { Var, Param, Const, Array } K = Var;
    QString Js;
    Ty Type = Ty::Unknown;
    QString Class; // the class it is declared of
    // The position among the parameters of the routine being translated, or -1 for any other name.
    // Modified uses it to mark which parameters the body assigns.
    int ParamIndex = -1;
};

struct Routine {
    QString Name; // as declared
    QString Js;
    bool IsFunction = false;
    // ByRef and Modified hold one entry per declared parameter, in order. A call writes an
    // argument back only where both are true.
    std::vector<bool> ByRef;
    std::vector<bool> Modified; // assigned somewhere in the body (only those need writing back)
    // The number of parameters declared without "=", wherever they stand. A call with fewer
    // arguments fails in the second pass.
    int Required = 0;
    Ty Ret = Ty::Unknown;
};

struct Expr {
    // Shape decides what an expression may become. Value and Call give values; Var, Member and
    // Index can be assigned; RoutineRef and GlobalRef are names that Value or CallStatement turns
    // into calls.
    enum Shape { Value, Var, Const, Member, Index, Call, RoutineRef, GlobalRef } Shape = Value;
    Js Code;
    Ty Type = Ty::Unknown;
    QString Class; // a variable declared of a class
    int ParamIndex = -1;
    int Routine = -1;
    bool Unresolved = false;
    bool IsArray = false;
    QString Name; // as written, for messages
    // Set only for a call whose callee was a name or member, so AssignTarget can turn "a.Filter(x)
    // = v" into an indexed write.
    Js Callee; // of a call: what was called, and its arguments
    std::vector<Js> Args;
    bool Void = false; // a call of a sub
    // Points into the parser's token vector, which is only filled in the constructor. The pointer
    // therefore stays valid for the whole translation.
    const Token* At = nullptr; // where its name is written
};

// The blocks a terminator can close.
enum class Block { If, Sub, Function, For, Do, While, Select, Try };

class BasicParser : TokenCursor {
public:
    // The tokens are moved into the cursor. The names feed the GlobalCache, whose answers are kept
    // across both passes.
    BasicParser(std::vector<Token> tokens, const TScriptNames& names) : TokenCursor(std::move(tokens)), m_globals(names)
    {
    }

    QString Translate()
    {
        // Two passes over the same tokens. The first collects routines, library variables and the
        // parameters each routine assigns, letting unknown names through. The second writes the
        // output with all of that known, so a call may come before its routine. An error in either
        // pass ends the translation.
        for (m_pass = 1; m_pass <= 2; ++m_pass) {
            m_pos = 0;
            // Only the second pass's output is laid out. m_routines and m_routineList are not
            // reset, since only the first pass fills them.
            m_out = Js();
            m_locals.clear();
            // The second pass starts with every library variable the first pass declared, so code
            // may use one declared further down. Declare skips the redefinition check in this
            // pass, since those names are already present.
            m_library = m_pass == 2 ? m_pass1Library : QHash<QString, Sym>();
            // Resetting the counter makes the second pass generate the same label and temporary
            // names as the first.
            m_unique = 0;
            for (;;) {
                SkipSeparators();
                if (Cur().Kind == TokKind::End)
                    break;
                if (IsRoutineStart()) {
                    RoutineDefinition();
                } else {
                    Statement();
                    EndOfStatement();
                }
            }
            if (m_pass == 1)
                m_pass1Library = m_library;
        }
        return Layout(m_out);
    }

private:
    // -- tokens
    static bool KwOf(const Token& t, const char* w)
    {
        // A name with a suffix is never a keyword, so "end$" is an ordinary variable.
        return t.Kind == TokKind::Ident && t.Suffix.isNull()
            && t.Text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool Kw(const char* w) const { return KwOf(Cur(), w); }
    bool KwAt(size_t i, const char* w) const { return KwOf(At(i), w); }
    bool IsOp(const char* op) const { return Cur().Kind == TokKind::Op && Cur().Text == QLatin1String(op); }
    bool Accept(const char* op)
    {
        if (!IsOp(op))
            return false;
        Next();
        return true;
    }
    bool AcceptKw(const char* w)
    {
        if (!Kw(w))
            return false;
        Next();
        return true;
    }
    // Reports at the current token, so "Expected 'then'" shows where the missing word should have
    // stood.
    [[noreturn]] void Expected(const QString& what) const { Fail(QStringLiteral("Expected %1").arg(what), Cur()); }
    void Expect(const char* op)
    {
        if (!Accept(op))
            Expected(QStringLiteral("'%1'").arg(QLatin1String(op)));
    }
    void ExpectKw(const char* w)
    {
        if (!AcceptKw(w))
            Expected(QStringLiteral("'%1'").arg(QLatin1String(w)));
    }

    static bool IsKeyword(const QString& w)
    {
        static const QSet<QString> words = {
            QStringLiteral("and"),      QStringLiteral("as"),      QStringLiteral("byref"),  QStringLiteral("byval"),
            QStringLiteral("call"),     QStringLiteral("case"),    QStringLiteral("const"),  QStringLiteral("dim"),
            QStringLiteral("do"),       QStringLiteral("each"),    QStringLiteral("else"),   QStringLiteral("elseif"),
            QStringLiteral("end"),      QStringLiteral("exit"),    QStringLiteral("false"),  QStringLiteral("for"),
            QStringLiteral("function"), QStringLiteral("if"),      QStringLiteral("is"),     QStringLiteral("loop"),
            QStringLiteral("mod"),      QStringLiteral("new"),     QStringLiteral("next"),   QStringLiteral("not"),
            QStringLiteral("nothing"),  QStringLiteral("null"),    QStringLiteral("empty"),  QStringLiteral("or"),
            QStringLiteral("private"),  QStringLiteral("public"),  QStringLiteral("select"), QStringLiteral("set"),
            QStringLiteral("let"),      QStringLiteral("step"),    QStringLiteral("sub"),    QStringLiteral("then"),
            QStringLiteral("to"),       QStringLiteral("true"),    QStringLiteral("until"),  QStringLiteral("wend"),
            QStringLiteral("while"),    QStringLiteral("xor"),     QStringLiteral("return"), QStringLiteral("try"),
            QStringLiteral("catch"),    QStringLiteral("finally"), QStringLiteral("throw"),  QStringLiteral("continue"),
            QStringLiteral("optional"), QStringLiteral("option")};
        // Case-insensitive like every name. "in" is not listed, so For Each checks it with
        // ExpectKw while it may still name a variable.
        return words.contains(w.toLower());
    }

    bool AtEndOfStatement() const
    {
        // Inside a one-line If an "Else" also ends the statement before it, so "If a Then b = 1
        // Else b = 2" splits there.
        return Cur().Kind == TokKind::Newline || Cur().Kind == TokKind::End || (m_singleLineIf > 0 && Kw("else"));
    }
    void EndOfStatement()
    {
        // Consumes only one separator. End is left for the caller's loop to see.
        if (!AtEndOfStatement())
            Expected(QStringLiteral("end of statement"));
        if (Cur().Kind == TokKind::Newline)
            Next();
    }
    void SkipSeparators()
    {
        while (Cur().Kind == TokKind::Newline)
            Next();
    }
    const Token& ExpectIdent()
    {
        // Refuses reserved words, so "Dim next" fails here with "Expected identifier".
        if (Cur().Kind != TokKind::Ident || IsKeyword(Cur().Text))
            Expected(QStringLiteral("identifier"));
        return Next();
    }

    // -- blocks and their terminators

    // The block a terminator at the current token closes, and its wording; false when there is none.
    bool Terminator(Block* block, QString* words) const
    {
        // Looks only at the current word, plus the next one after "End". Callers decide whether
        // the block it closes is open.
        const Token& t = Cur();
        if (t.Kind != TokKind::Ident)
            return false;
        const QString w = t.Text.toLower();
        auto set = [&](Block b, const QString& text) {
            *block = b;
            *words = text;
            return true;
        };
        if (w == QLatin1String("else") || w == QLatin1String("elseif"))
            return set(Block::If, w);
        if (w == QLatin1String("next"))
            return set(Block::For, w);
        if (w == QLatin1String("loop"))
            return set(Block::Do, w);
        if (w == QLatin1String("wend"))
            return set(Block::While, w);
        if (w == QLatin1String("case"))
            return set(Block::Select, w);
        if (w == QLatin1String("catch") || w == QLatin1String("finally"))
            return set(Block::Try, w);
        // A routine heading met inside a routine closes it, so an unfinished Sub is reported as
        // missing its "End Sub" rather than as a nested definition. Outside any routine these
        // words are no terminator.
        if (w == QLatin1String("sub") || w == QLatin1String("function") || w == QLatin1String("public")
            || w == QLatin1String("private"))
            return m_routine >= 0 && set(m_isFunction ? Block::Function : Block::Sub, w);
        if (w != QLatin1String("end"))
            return false;
        // After "End" the next word must name a block, so "End" alone or "End For" fails right
        // away at that word. The wording returned is lower case, such as "end if", matching the
        // lists CloseWith is given.
        const Token& n = At(m_pos + 1);
        const QString second = n.Kind == TokKind::Ident ? n.Text.toLower() : QString();
        static const QHash<QString, Block> ends = {{QStringLiteral("if"), Block::If},
                                                   {QStringLiteral("sub"), Block::Sub},
                                                   {QStringLiteral("function"), Block::Function},
                                                   {QStringLiteral("select"), Block::Select},
                                                   {QStringLiteral("while"), Block::While},
                                                   {QStringLiteral("try"), Block::Try}};
        const auto it = ends.constFind(second);
        if (it == ends.constEnd())
            Fail(QStringLiteral("Expected 'if', 'sub', 'function', 'select', 'while' or 'try'"), n);
        return set(*it, QStringLiteral("end ") + second);
    }

    bool AtBlockEnd() const
    {
        Block b;
        QString words;
        if (!Terminator(&b, &words))
            return false;
        // Any open block counts, not only the innermost. A "Next" inside an If inside a For ends
        // the If's body, and the If then reports its missing "End If".
        for (const Block open : m_open)
            if (open == b)
                return true;
        return false;
    }

    // "Expected 'Closing'" where the terminator was due: right after the last token before the
    // current one when that stands on a later line, so a block left open at the end of the text, or
    // before the next routine, is reported at the end of the routine's last line.
    [[noreturn]] void ExpectedClosing(const char* closing) const
    {
        const QString msg = QStringLiteral("Expected '%1'").arg(QLatin1String(closing));
        size_t last = m_pos;
        // Walks back over line ends to the last real token, so blank lines after it do not move
        // the error.
        while (last > 0 && At(last - 1).Kind == TokKind::Newline)
            --last;
        // Example: "If x Then", then "  y = 1", then the end of the text reports "Expected 'end
        // if'" just after the "1", not past the last line.
        if (last > 0 && (Cur().Kind == TokKind::End || Cur().Line > At(last - 1).EndLine))
            throw CompileError{msg, At(last - 1).EndLine, At(last - 1).EndCol};
        Fail(msg, Cur());
    }

    // Statements up to a terminator of an open block.
    void Body(Block kind, const char* closing)
    {
        // The kind stays on m_open while the body is read; this is how AtBlockEnd knows which
        // terminators may stop an inner body.
        m_open.push_back(kind);
        for (;;) {
            SkipSeparators();
            // The text ended with the block still open.
            if (Cur().Kind == TokKind::End)
                ExpectedClosing(closing);
            if (AtBlockEnd())
                break;
            Statement();
            EndOfStatement();
        }
        m_open.pop_back();
    }

    // The terminator that must come now: one of words, else "Expected 'closing'" here.
    QString CloseWith(std::initializer_list<const char*> words, const char* closing)
    {
        Block b;
        QString found;
        // A terminator that is not in words, or no terminator at all, is reported as a missing
        // closing.
        if (Terminator(&b, &found)) {
            for (const char* w : words) {
                if (found == QLatin1String(w)) {
                    Next();
                    // An "end X" terminator is two tokens, and both are consumed.
                    if (found.startsWith(QLatin1String("end ")))
                        Next();
                    return found;
                }
            }
        }
        ExpectedClosing(closing);
    }

    // -- names
    Sym* FindSym(const QString& name)
    {
        // Locals are searched first, so a routine's variable or parameter hides a library variable
        // of the same name.
        const QString key = name.toLower();
        auto it = m_locals.find(key);
        if (it != m_locals.end())
            return &*it;
        it = m_library.find(key);
        if (it != m_library.end())
            return &*it;
        return nullptr;
    }

    Sym& Declare(const Token& name, Sym::Kind kind, Ty ty, int paramIndex = -1)
    {
        const QString key = name.Text.toLower();
        // Inside a routine a name goes into its locals; elsewhere it goes into the library's
        // variables.
        QHash<QString, Sym>& scope = m_routine >= 0 ? m_locals : m_library;
        const bool checked = m_routine >= 0 || m_pass == 1;
        // Refused are a second name in the same scope, a routine's name at library level, and
        // inside a routine that routine's own name, which stands for its result.
        if (checked
            && (scope.contains(key) || (m_routine < 0 && m_routines.contains(key))
                || (m_routine >= 0 && key == m_routineList[size_t(m_routine)].Name.toLower())))
            Fail(QStringLiteral("Name redefined: '%1'").arg(name.Text), name);
        Sym s;
        s.K = kind;
        s.Js = SafeName(name.Text);
        // A suffix wins over the type passed in, so "Dim n% As String" declares an Int.
        s.Type = name.Suffix.isNull() ? ty : SuffixType(name.Suffix);
        s.ParamIndex = paramIndex;
        scope.insert(key, s);
        // The reference lasts only until the next insertion into that scope, which may rehash the
        // table. Every caller uses it at once.
        return scope[key];
    }

    void Modified(int paramIndex)
    {
        // Ignores names that are not parameters, and code outside any routine. The flag survives
        // into the second pass, where calls read it.
        if (paramIndex >= 0 && m_routine >= 0)
            m_routineList[size_t(m_routine)].Modified[size_t(paramIndex)] = true;
    }

    // A type after "As"; ClassName for a class.
    Ty TypeName(QString* className = nullptr)
    {
        // "As New TStringList" types the variable like "As TStringList"; the New itself is dropped
        // here.
        AcceptKw("new");
        const Token& t = ExpectIdentOrType();
        static const QHash<QString, Ty> types = {
            {QStringLiteral("integer"), Ty::Int},    {QStringLiteral("long"), Ty::Int},
            {QStringLiteral("byte"), Ty::Int},       {QStringLiteral("short"), Ty::Int},
            {QStringLiteral("single"), Ty::Float},   {QStringLiteral("double"), Ty::Float},
            {QStringLiteral("currency"), Ty::Float}, {QStringLiteral("decimal"), Ty::Float},
            {QStringLiteral("date"), Ty::Float},     {QStringLiteral("string"), Ty::Str},
            {QStringLiteral("boolean"), Ty::Bool},   {QStringLiteral("variant"), Ty::Unknown},
            {QStringLiteral("object"), Ty::Obj}};
        // Any name outside this table is taken as a class: its spelling goes to ClassName for
        // member checks, and the type is Obj. "Variant" stays Unknown, so such a variable starts
        // Empty.
        const auto it = types.constFind(t.Text.toLower());
        if (it != types.constEnd())
            return *it;
        if (className)
            *className = t.Text;
        return Ty::Obj;
    }
    const Token& ExpectIdentOrType()
    {
        if (Cur().Kind != TokKind::Ident)
            Expected(QStringLiteral("type name"));
        return Next();
    }

    // Unknown gives no initializer at all, so the variable stays undefined, which the generated
    // code treats as Empty.
    static Js DefaultValue(Ty ty) { return ty == Ty::Unknown ? Js() : Js(DefaultOf(ty)); }

    // -- routines
    bool IsRoutineStart() const
    {
        // Looks ahead without moving, past any Public or Private, for Sub or Function.
        size_t i = m_pos;
        while (KwAt(i, "public") || KwAt(i, "private"))
            ++i;
        return KwAt(i, "sub") || KwAt(i, "function");
    }

    void RoutineDefinition()
    {
        // Public and Private change nothing in the output.
        while (AcceptKw("public") || AcceptKw("private")) {
        }
        // The Sub or Function keyword, which IsRoutineStart has already found here.
        const Token& opening = Next();
        const bool isFunction = KwOf(opening, "function");
        const Token& name = ExpectIdent();
        struct Param {
            Token Name;
            Ty Type = Ty::Unknown;
            QString Class;
            bool ByRef = true;
            bool IsArray = false;
            Js Default;
        };
        std::vector<Param> params;
        if (Accept("(")) {
            if (!IsOp(")")) {
                do {
                    Param p;
                    // Optional does nothing by itself: a parameter becomes optional only through a
                    // default after "=".
                    AcceptKw("optional");
                    // ByRef is the default when neither word is written.
                    if (AcceptKw("byval"))
                        p.ByRef = false;
                    else
                        AcceptKw("byref");
                    p.Name = ExpectIdent();
                    // "x()" marks an array parameter, indexed with bounds checks like an array
                    // declared with Dim.
                    if (Accept("(")) {
                        Expect(")");
                        p.IsArray = true;
                    }
                    if (AcceptKw("as"))
                        p.Type = TypeName(&p.Class);
                    // Read while no routine is current, so the default sees only the library's
                    // names and the routines.
                    if (Accept("="))
                        p.Default = Value(Expression());
                    params.push_back(p);
                } while (Accept(","));
            }
            Expect(")");
        }
        // A suffix on the name types the result; for a function, "As" after the list takes over.
        Ty ret = SuffixType(name.Suffix);
        if (isFunction && AcceptKw("as"))
            ret = TypeName();
        EndOfStatement();

        const QString key = name.Text.toLower();
        // Only the first pass registers a routine, refusing a name already used by a routine or by
        // a library variable declared before it. The second pass finds the same entry by its name.
        if (m_pass == 1) {
            if (m_routines.contains(key) || m_library.contains(key))
                Fail(QStringLiteral("Name redefined: '%1'").arg(name.Text), name);
            Routine r;
            r.Name = name.Text;
            r.Js = SafeName(name.Text);
            r.IsFunction = isFunction;
            r.Ret = ret;
            for (const Param& p : params) {
                r.ByRef.push_back(p.ByRef);
                r.Modified.push_back(false);
                if (p.Default.IsEmpty())
                    ++r.Required;
            }
            m_routines.insert(key, int(m_routineList.size()));
            m_routineList.push_back(r);
        }
        m_routine = m_routines.value(key);
        m_isFunction = isFunction;
        m_retType = ret;
        // Each routine starts with an empty scope; its parameters are declared below.
        m_locals.clear();

        // An event routine's parameters have the classes of its plugin, conduit and record, by
        // their position; one the body assigns may hold anything.
        const QStringList classes = m_globals.Names().FindEventClasses(name.Text);
        // The reference stays valid: m_routineList grows only in the first pass, just above,
        // before the reference is taken.
        const Routine& routine = m_routineList[size_t(m_routine)];
        // Placed on the line of the name, so the heading's code keeps the line of the Sub or
        // Function.
        m_out += Js::At(name.Line, QStringLiteral("function ") + routine.Js + QLatin1Char('('));
        QStringList names;
        for (size_t i = 0; i < params.size(); ++i) {
            Sym& s = Declare(params[i].Name, params[i].IsArray ? Sym::Array : Sym::Param, params[i].Type, int(i));
            s.Class = params[i].Class;
            // Only in the second pass, once the first has recorded which parameters the body
            // assigns. A parameter the body assigns may hold anything, so it gets no class to
            // check members against.
            if (s.Class.isEmpty() && int(i) < classes.size() && m_pass == 2 && !routine.Modified[i])
                s.Class = classes.at(int(i));
            names << s.Js;
            // Each parameter goes on the line it is written on, together with its separator.
            m_out += Js::At(params[i].Name.Line, (i ? QStringLiteral(", ") : QString()) + s.Js);
        }
        m_out += ") { ";
        // A missing optional argument arrives as undefined and is replaced by its default on
        // entry, as in "if (b === undefined) b = 5; ".
        for (size_t i = 0; i < params.size(); ++i)
            if (!params[i].Default.IsEmpty())
                m_out += QStringLiteral("if (%1 === undefined) %1 = ").arg(names[int(i)]) + params[i].Default + "; ";
        if (isFunction) {
            const Js init = DefaultValue(ret);
            // The result lives in __tw_r, started at the default of the result type or left
            // undefined. Assigning the function's own name writes to it.
            m_out += "var __tw_r" + (init.IsEmpty() ? Js() : " = " + init) + "; ";
        }
        // This try pairs with the finally written after the body. Whichever way the routine
        // leaves, the parameters' final values reach __tw_out, from which the caller's RefCall
        // takes its write-backs.
        m_out += "try {";
        Body(isFunction ? Block::Function : Block::Sub, isFunction ? "end function" : "end sub");
        // Taken before CloseWith moves past it, so the closing code lands on the End Sub line.
        const Token& close = Cur();
        CloseWith({isFunction ? "end function" : "end sub"}, isFunction ? "end function" : "end sub");
        m_out += Js::At(close.Line,
                        QStringLiteral("} finally { __tw_out = [%1]; }").arg(names.join(QStringLiteral(", "))));
        m_out += isFunction ? " return __tw_r; }" : " }";
        EndOfStatement();
        // Back at library level, so the statements that follow use the library's scope again.
        m_routine = -1;
        m_locals.clear();
    }

    // -- statements
    void Statement()
    {
        // Each statement is one level of nesting; nested blocks reach Statement again through
        // Body.
        const auto nest = Nest();
        const Token& t = Cur();
        // An empty piece at the statement's line makes the code that follows start on that line.
        m_out += Js::At(t.Line, QString());
        if (t.Kind != TokKind::Ident) {
            // A line end or the end of the text gives no statement and no code.
            if (t.Kind == TokKind::End || t.Kind == TokKind::Newline)
                return;
            Expected(QStringLiteral("statement"));
        }
        const QString w = t.Text.toLower();
        Block b;
        QString words;
        // A terminator that reaches Statement has no open block to close, since Body stops at
        // those that do. So "Loop" outside any Do reports "'loop' without 'do'".
        if (Terminator(&b, &words)) {
            static const QHash<Block, QString> opener = {{Block::If, QStringLiteral("if")},
                                                         {Block::Sub, QStringLiteral("sub")},
                                                         {Block::Function, QStringLiteral("function")},
                                                         {Block::For, QStringLiteral("for")},
                                                         {Block::Do, QStringLiteral("do")},
                                                         {Block::While, QStringLiteral("while")},
                                                         {Block::Select, QStringLiteral("select case")},
                                                         {Block::Try, QStringLiteral("try")}};
            Fail(QStringLiteral("'%1' without '%2'").arg(words, opener.value(b)), t);
        }
        if (w == QLatin1String("dim") || w == QLatin1String("const")) {
            Dim(w == QLatin1String("const"));
        } else if (w == QLatin1String("if")) {
            If();
        } else if (w == QLatin1String("for")) {
            For();
        } else if (w == QLatin1String("do")) {
            Do();
        } else if (w == QLatin1String("while")) {
            While();
        } else if (w == QLatin1String("select")) {
            Select();
        } else if (w == QLatin1String("exit") || w == QLatin1String("continue")) {
            Exit(w == QLatin1String("continue"));
        } else if (w == QLatin1String("return")) {
            Return();
        } else if (w == QLatin1String("try")) {
            Try();
        } else if (w == QLatin1String("throw")) {
            Next();
            m_out += "throw (" + Value(Expression()) + ");";
        } else if (w == QLatin1String("option")) {
            while (!AtEndOfStatement())
                Next();
        } else if (w == QLatin1String("call")) {
            // In "Call F(a)", F counts as the first name of the statement for Primary's choice of
            // message for an undefined name.
            Next();
            m_statementStart = m_pos;
            const Expr e = Postfix();
            m_out += CallStatement(e) + ";";
        } else {
            // Set and Let change nothing: objects and values are assigned alike.
            if (w == QLatin1String("set") || w == QLatin1String("let"))
                Next();
            AssignOrCall();
        }
    }

    void Dim(bool constant)
    {
        Next();
        std::vector<Js> parts;
        do {
            const Token& name = ExpectIdent();
            bool array = false;
            Js size;
            // A Const takes no bounds. A "(" after its name is left to fail at the "=" the
            // constant requires.
            if (!constant && Accept("(")) {
                array = true;
                // "Dim a()" has no bound and gets an empty array below.
                if (!IsOp(")"))
                    size = Value(Expression());
                Expect(")");
            }
            Ty ty = SuffixType(name.Suffix);
            QString className;
            // "As" replaces the suffix's type here, but Declare still gives the suffix the last
            // word.
            if (AcceptKw("as"))
                ty = TypeName(&className);
            Js init;
            // The initial value is read before the name is declared, so inside it the name still
            // means whatever it meant before.
            if (Accept("=")) {
                init = Value(Expression());
            } else if (constant) {
                Expected(QStringLiteral("'='"));
            } else if (array) {
                const Js def = DefaultValue(ty);
                // With a bound, __tw_arr is asked for one more element than the bound ("Dim a(3)"
                // passes [3 + 1]). Each element comes from the function, as the element type's
                // default or undefined.
                init = size.IsEmpty() ? Js("[]")
                                      : "__tw_arr([" + size + " + 1], function () { return "
                        + (def.IsEmpty() ? Js("undefined") : def) + "; })";
            } else {
                init = DefaultValue(ty);
            }
            Sym& s = Declare(name, constant ? Sym::Const : array ? Sym::Array : Sym::Var, ty);
            // An array keeps no class, so members of its elements are not checked.
            if (!array)
                s.Class = className;
            parts.push_back(Js::At(name.Line, s.Js) + (init.IsEmpty() ? Js() : " = " + init));
        } while (Accept(","));
        // All names of one Dim share a single var statement, each placed on its own line.
        m_out += "var " + Join(parts, ", ") + ";";
    }

    void If()
    {
        Next();
        const Js cond = Condition();
        ExpectKw("then");
        m_out += "if (" + cond + ") {";
        // The block form needs a real line feed, or the end of the text, right after Then. "If a
        // Then: b" with a colon and "If a Then b" are one-line Ifs.
        if ((Cur().Kind == TokKind::Newline && Cur().Text == QLatin1String("\n")) || Cur().Kind == TokKind::End) {
            Body(Block::If, "end if");
            Chain chain; // "ElseIf" parts become a chain of "else if"
            for (;;) {
                const Token& t = Cur();
                // Each ElseIf nests one more else-if in the output, so a chain longer than
                // kMaxChain is refused.
                chain.Step(t);
                // After the If's first body only these may follow; anything else is reported as a
                // missing "End If".
                const QString found = CloseWith({"elseif", "else", "end if"}, "end if");
                if (found == QLatin1String("end if")) {
                    m_out += Js::At(t.Line, QStringLiteral("}"));
                    return;
                }
                if (found == QLatin1String("elseif")) {
                    const Js c = Condition();
                    ExpectKw("then");
                    // No EndOfStatement follows Then, so the part's first statement may share the
                    // line; Body skips the line end when there is one.
                    m_out += Js::At(t.Line, QStringLiteral("} else if (")) + c + ") {";
                } else {
                    m_out += Js::At(t.Line, QStringLiteral("} else {"));
                }
                // A statement may follow on the same line.
                Body(Block::If, "end if");
                // After Else only End If may come, so a later ElseIf fails in CloseWith.
                if (found == QLatin1String("else")) {
                    const Token& e = Cur();
                    CloseWith({"end if"}, "end if");
                    m_out += Js::At(e.Line, QStringLiteral("}"));
                    return;
                }
            }
        }
        // The one-line form: statements up to the end of the line, and an "else" part.
        ++m_singleLineIf;
        // With m_singleLineIf raised, an Else ends the statement before it. A nested one-line If
        // takes the first Else itself, so in "If a Then If b Then x Else y" the Else belongs to
        // "If b".
        SingleLineStatements();
        if (AcceptKw("else")) {
            m_out += " } else {";
            SingleLineStatements();
        }
        --m_singleLineIf;
        m_out += " }";
    }

    void SingleLineStatements()
    {
        for (;;) {
            // Colons between the statements of the line are skipped; the line feed is left for the
            // enclosing statement to consume.
            if (Cur().Kind == TokKind::Newline && Cur().Text == QLatin1String(":")) {
                Next();
                continue;
            }
            if (AtEndOfStatement())
                return;
            m_out += " ";
            // Each statement gets a blank before it. After it must come a separator, an Else or
            // the end of the line.
            Statement();
            if (!AtEndOfStatement() && !(Cur().Kind == TokKind::Newline))
                Expected(QStringLiteral("end of statement"));
        }
    }

    Js Condition() { return Value(Expression()); }

    QString NewLabel(Block kind)
    {
        // One counter numbers labels and temporaries alike, so the __tw_L3, __tw_e3 or __tw_a3 of
        // one loop cannot clash with another construct's names.
        const QString label = QStringLiteral("__tw_L%1").arg(++m_unique);
        // Exit and Continue search this stack for the innermost loop of the kind they name.
        m_loops.push_back({kind, label});
        return label;
    }

    // The loop variable of For and For Each: declared by the loop when the routine has none.
    Sym* LoopVariable(const Token& var, Js* preamble)
    {
        // An existing variable or parameter of either scope serves as the counter.
        Sym* s = FindSym(var.Text);
        if (!s) {
            // Declared in the current scope, with a "var" that the loop writes before its start.
            s = &Declare(var, Sym::Var, Ty::Unknown);
            *preamble = QStringLiteral("var %1; ").arg(s->Js);
        } else if (s->K == Sym::Const || s->K == Sym::Array) {
            Fail(QStringLiteral("Invalid for loop control variable"), var);
        }
        // A ByRef parameter used as a counter changes, so calls will write it back.
        Modified(s->ParamIndex);
        return s;
    }

    void CloseFor(const Token& var)
    {
        // The name after Next is optional. When it is given it must be the loop's own, in any
        // letter case, so "For i ... Next j" fails at j.
        if (Cur().Kind == TokKind::Ident && !AtEndOfStatement()) {
            const Token& named = Next();
            if (named.Text.compare(var.Text, Qt::CaseInsensitive) != 0)
                Fail(QStringLiteral("'next %1' does not match 'for %2'").arg(named.Text, var.Text), named);
        }
    }

    void For()
    {
        Next();
        if (AcceptKw("each")) {
            ForEach();
            return;
        }
        const Token& var = ExpectIdent();
        Js preamble;
        Sym* s = LoopVariable(var, &preamble);
        // A counter that the loop declares itself is typed Integer; an existing variable keeps its
        // own type.
        if (!preamble.IsEmpty())
            s->Type = Ty::Int;
        const QString v = s->Js;
        Expect("=");
        const Js from = Value(Expression());
        ExpectKw("to");
        // The end is parsed here but written into the preamble after the start, so the start, the
        // end and the step are evaluated in that order.
        const Expr toExpr = Expression();
        Js step = "1";
        int direction = 1; // 0: known only when running
        bool one = true;
        if (AcceptKw("step")) {
            // A step written as a number decides the direction now.
            const bool negative = IsOp("-");
            // Looks past a leading minus for the number. Only a lone literal that reaches the end
            // of the line fixes the direction at compile time.
            const size_t number = negative ? m_pos + 1 : m_pos;
            const bool literal = At(number).Kind == TokKind::Number
                && (At(number + 1).Kind == TokKind::Newline || At(number + 1).Kind == TokKind::End);
            // "Step 1" gives the same "i++" as no Step at all.
            one = literal && !negative && At(number).Text == QLatin1String("1");
            step = Value(Expression());
            // "Step -2" gives direction -1, the test "i >= end" and the step "i += (-2)". "Step n"
            // gives direction 0, and the sign of the step is tested in every round.
            direction = literal ? (negative ? -1 : 1) : 0;
        }
        const QString label = NewLabel(Block::For);
        // The label's number, shared by this loop's end and step temporaries.
        const int n = m_unique;
        // The end is read once, before the first round.
        const QString end = QStringLiteral("__tw_e%1").arg(n);
        // Example for an existing i: "For i = 1 To n" writes "i = 1; var __tw_e4 = n; __tw_L4: for
        // (; i <= __tw_e4; i++) {". Changing n in the body does not move the bound.
        preamble += v + " = " + from + QStringLiteral("; var %1 = ").arg(end) + Value(toExpr) + "; ";
        Js cond;
        Js stepJs;
        if (direction == 0) {
            preamble += QStringLiteral("var __tw_s%1 = ").arg(n) + step + "; ";
            // The step is read once into __tw_s, and its sign picks the comparison in every round.
            cond = QStringLiteral("(__tw_s%1 >= 0 ? %2 <= %3 : %2 >= %3)").arg(n).arg(v, end);
            stepJs = QStringLiteral("%1 += __tw_s%2").arg(v).arg(n);
        } else {
            cond = QStringLiteral("%1 %2 %3").arg(v, direction > 0 ? QStringLiteral("<=") : QStringLiteral(">="), end);
            stepJs = one ? Js(v + QStringLiteral("++")) : v + " += " + step;
        }
        m_out += preamble + label + ": for (; " + cond + "; " + stepJs + ") {";
        EndOfStatement();
        Body(Block::For, "next");
        const Token& close = Cur();
        CloseWith({"next"}, "next");
        // Checks the optional name after Next.
        CloseFor(var);
        // This loop's entry is popped only after its body, so an Exit For inside the body refers
        // to it.
        m_loops.pop_back();
        m_out += Js::At(close.Line, QStringLiteral("}"));
    }

    // For Each x In list: the elements of an array, or the items of a list of the framework (its
    // Count and its default property or Items), as they were when the loop began.
    void ForEach()
    {
        const Token& var = ExpectIdent();
        Js preamble;
        Sym* s = LoopVariable(var, &preamble);
        // The elements may be of any class, so the variable's declared class no longer checks
        // members.
        s->Class.clear();
        const QString v = s->Js;
        ExpectKw("in");
        // The list is evaluated once into __tw_a<n> through __tw_each. Each round takes the next
        // element of that array by index.
        const Js list = Value(Expression());
        const QString label = NewLabel(Block::For);
        const int n = m_unique;
        m_out += preamble + QStringLiteral("var __tw_a%1 = __tw_each(").arg(n) + list + QStringLiteral("); ")
            + QStringLiteral("%1: for (var __tw_i%2 = 0; __tw_i%2 < __tw_a%2.length; __tw_i%2++) { %3 = "
                             "__tw_a%2[__tw_i%2];")
                  .arg(label)
                  .arg(n)
                  .arg(v);
        EndOfStatement();
        Body(Block::For, "next");
        const Token& close = Cur();
        CloseWith({"next"}, "next");
        CloseFor(var);
        m_loops.pop_back();
        m_out += Js::At(close.Line, QStringLiteral("}"));
    }

    void Do()
    {
        Next();
        const QString label = NewLabel(Block::Do);
        Js pre;
        if (Kw("while") || Kw("until")) {
            // "Do While c" runs while c holds; "Do Until c" runs while it does not, written
            // "!(c)".
            const bool until = Next().Text.compare(QLatin1String("until"), Qt::CaseInsensitive) == 0;
            const Js c = Condition();
            pre = until ? "!(" + c + ")" : c;
        }
        // A condition after Do gives a while loop. Without one, a do-while takes the condition
        // from the Loop line.
        m_out += label + (pre.IsEmpty() ? Js(": do {") : ": while (" + pre + ") {");
        EndOfStatement();
        Body(Block::Do, "loop");
        const Token& close = Cur();
        CloseWith({"loop"}, "loop");
        Js post;
        // A condition after Loop is allowed only when Do had none, so "Do While a ... Loop Until
        // b" fails.
        if (Kw("while") || Kw("until")) {
            if (!pre.IsEmpty())
                Expected(QStringLiteral("end of statement"));
            const bool until = Next().Text.compare(QLatin1String("until"), Qt::CaseInsensitive) == 0;
            const Js c = Condition();
            post = until ? "!(" + c + ")" : c;
        }
        m_loops.pop_back();
        // "Do ... Loop" with no condition at all becomes "do { } while (true);" and runs until an
        // Exit Do.
        if (!pre.IsEmpty())
            m_out += Js::At(close.Line, QStringLiteral("}"));
        else
            m_out += Js::At(close.Line, QStringLiteral("} while (")) + (post.IsEmpty() ? Js("true") : post) + ");";
    }

    void While()
    {
        Next();
        const QString label = NewLabel(Block::While);
        m_out += label + ": while (" + Condition() + ") {";
        EndOfStatement();
        Body(Block::While, "wend");
        const Token& close = Cur();
        // Wend and End While close the same loop.
        CloseWith({"wend", "end while"}, "wend");
        m_loops.pop_back();
        m_out += Js::At(close.Line, QStringLiteral("}"));
    }

    void Select()
    {
        Next();
        ExpectKw("case");
        // The subject is evaluated once into a temporary. Every Case compares against it with
        // JavaScript's loose ==, under which 1 and "1" are equal.
        const QString subject = QStringLiteral("__tw_s%1").arg(++m_unique);
        m_out += QStringLiteral("var %1 = ").arg(subject) + Value(Expression()) + ";";
        EndOfStatement();
        SkipSeparators();
        bool first = true;
        bool sawElse = false;
        Chain chain; // the cases become a chain of "else if"
        for (;;) {
            SkipSeparators();
            const Token& t = Cur();
            chain.Step(t);
            if (t.Kind == TokKind::End)
                ExpectedClosing("end select");
            Block b;
            QString found;
            // After a case, anything but a Select terminator means the End Select is missing;
            // before the first case it gives "Expected 'case'".
            if (!Terminator(&b, &found) || b != Block::Select) {
                if (!first)
                    ExpectedClosing("end select");
                Fail(QStringLiteral("Expected 'case'"), t);
            }
            // With no case at all nothing was opened, so no brace is closed: "Select Case x"
            // followed by "End Select" only evaluates x.
            if (found == QLatin1String("end select")) {
                Next();
                Next();
                if (!first)
                    m_out += Js::At(t.Line, QStringLiteral("}"));
                break;
            }
            // Case Else must come last.
            if (sawElse)
                Fail(QStringLiteral("Expected 'end select'"), t);
            Next();
            Js head;
            // A Case Else that is the only case gives a bare block, " { ... }".
            if (AcceptKw("else")) {
                sawElse = true;
                head = first ? Js(" {") : Js("} else {");
            } else {
                std::vector<Js> tests;
                do {
                    // "Case Is > 5" compares the subject with the operator's JavaScript form.
                    if (AcceptKw("is")) {
                        static const QHash<QString, QString> ops = {
                            {QStringLiteral("="), QStringLiteral("==")},  {QStringLiteral("<>"), QStringLiteral("!=")},
                            {QStringLiteral("<"), QStringLiteral("<")},   {QStringLiteral(">"), QStringLiteral(">")},
                            {QStringLiteral("<="), QStringLiteral("<=")}, {QStringLiteral(">="), QStringLiteral(">=")}};
                        if (Cur().Kind != TokKind::Op || !ops.contains(Cur().Text))
                            Expected(QStringLiteral("comparison operator"));
                        const QString op = ops.value(Next().Text);
                        // Reads a value with Concatenation rather than Expression, so a comparison
                        // "=" or a logical word does not become part of a case value.
                        tests.push_back(subject + " " + op + " " + Value(Concatenation()));
                        continue;
                    }
                    const Js a = Value(Concatenation());
                    // "Case 1 To 5" tests both bounds, inclusive.
                    if (AcceptKw("to"))
                        tests.push_back("(" + subject + " >= " + a + " && " + subject + " <= " + Value(Concatenation())
                                        + ")");
                    else
                        tests.push_back(subject + " == " + a);
                } while (Accept(","));
                // Several values are joined by ||, so "Case 1, 3" holds for either.
                head = (first ? Js() : Js("} else ")) + "if (" + Join(tests, " || ") + ") {";
            }
            m_out += Js::At(t.Line, QString()) + head;
            first = false;
            // "Case 1: x = 2" puts the body on the same line after the colon. Any other token
            // after the values is refused by EndOfStatement.
            if (Cur().Kind == TokKind::Newline)
                Next();
            else
                EndOfStatement();
            Body(Block::Select, "end select");
        }
    }

    void Exit(bool isContinue)
    {
        const Token& t = Next();
        const Token& what = Cur();
        const QString w = what.Kind == TokKind::Ident ? what.Text.toLower() : QString();
        // Searches the loop stack from the innermost loop outward. A kind that no open loop has
        // gives "Invalid 'exit' statement", or "Invalid 'continue' statement".
        auto loop = [&](Block kind) {
            for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it)
                if (it->first == kind)
                    return it->second;
            Fail(QStringLiteral("Invalid '%1' statement").arg(t.Text.toLower()), t);
        };
        if (!isContinue && (w == QLatin1String("sub") || w == QLatin1String("function"))) {
            Next();
            // Exit Sub inside a function, Exit Function inside a sub, and either outside any
            // routine are refused.
            if (m_routine < 0 || m_isFunction != (w == QLatin1String("function")))
                Fail(QStringLiteral("Invalid 'exit' statement"), t);
            // The return passes through the routine's finally, so __tw_out still receives the
            // parameters.
            m_out += m_isFunction ? "return __tw_r;" : "return;";
            return;
        }
        const QString keyword = isContinue ? QStringLiteral("continue") : QStringLiteral("break");
        if (w == QLatin1String("for") || w == QLatin1String("do") || w == QLatin1String("while")) {
            Next();
            // A labeled break or continue reaches the innermost loop of that kind, even past loops
            // of other kinds: Exit For inside a Do inside a For leaves the For.
            const QString label = loop(w == QLatin1String("for")      ? Block::For
                                           : w == QLatin1String("do") ? Block::Do
                                                                      : Block::While);
            m_out += QStringLiteral("%1 %2;").arg(keyword, label);
            return;
        }
        // Continue Sub and Continue Function are not accepted and end in this error.
        Expected(isContinue ? QStringLiteral("'for', 'do' or 'while'")
                            : QStringLiteral("'sub', 'function', 'for', 'do' or 'while'"));
    }

    void Return()
    {
        const Token& t = Next();
        if (m_routine < 0)
            Fail(QStringLiteral("Invalid 'return' statement"), t);
        if (AtEndOfStatement()) {
            m_out += m_isFunction ? "return __tw_r;" : "return;";
            return;
        }
        if (!m_isFunction)
            Expected(QStringLiteral("end of statement"));
        // "Return x" also stores x as the function's result, just as assigning to the function's
        // name would.
        m_out += "return (__tw_r = " + Value(Expression()) + ");";
    }

    void Try()
    {
        Next();
        m_out += "try {";
        EndOfStatement();
        Body(Block::Try, "end try");
        // A Try needs at least one Catch or Finally before its End Try.
        bool handled = false;
        for (;;) {
            const Token& t = Cur();
            const QString found = CloseWith({"catch", "finally", "end try"}, "end try");
            if (found == QLatin1String("end try")) {
                if (!handled)
                    Fail(QStringLiteral("Expected 'catch' or 'finally'"), t);
                m_out += Js::At(t.Line, QStringLiteral("}"));
                return;
            }
            handled = true;
            if (found == QLatin1String("catch")) {
                // Without a name, the exception goes to a fresh __tw_x<n> that nothing reads.
                QString var = QStringLiteral("__tw_x%1").arg(++m_unique);
                if (Cur().Kind == TokKind::Ident && !AtEndOfStatement()) {
                    const Token& name = ExpectIdent();
                    // The type after As is read and then ignored.
                    if (AcceptKw("as"))
                        TypeName();
                    Sym* s = FindSym(name.Text);
                    const QString declare = s ? QString() : QStringLiteral("var ");
                    // The user's variable is found, or declared in the current scope, so it keeps
                    // the exception after End Try.
                    var = s ? s->Js : Declare(name, Sym::Var, Ty::Unknown).Js;
                    // JavaScript's own catch name stays inside the block; the user's variable is set from it.
                    m_out += Js::At(
                        t.Line,
                        QStringLiteral("} catch (__tw_x%1) { %2%3 = __tw_x%1;").arg(m_unique).arg(declare, var));
                } else {
                    m_out += Js::At(t.Line, QStringLiteral("} catch (%1) {").arg(var));
                }
            } else {
                m_out += Js::At(t.Line, QStringLiteral("} finally {"));
            }
            // The clause's header must end its line or statement.
            EndOfStatement();
            Body(Block::Try, "end try");
        }
    }

    // An assignment, or a call of a sub or method with its arguments with or without parentheses.
    void AssignOrCall()
    {
        // Remembered so that Primary, for an undefined name at this position, says "Sub or
        // Function not defined" rather than "Variable not defined".
        m_statementStart = m_pos;
        const Token& first = Cur();
        // "F (a), b": the parenthesis opens the first argument, not the list.
        const size_t argsStart = ParenthesisedFirstArgument();
        // Postfix stops before "=", so here "=" is always an assignment, never a comparison.
        Expr target = Postfix(argsStart);
        static const char* const assignOps[] = {"=", "+=", "-=", "*=", "/=", "&="};
        for (const char* op : assignOps) {
            if (!IsOp(op))
                continue;
            Next();
            // Taken before the value is read, and marks an assigned parameter as modified.
            const Js lhs = AssignTarget(target, first);
            const Expr rhs = Expression();
            const QString o = QLatin1String(op);
            // An Integer target given a Float value is rounded: "n = 2.5" stores Math.round(2.5),
            // which is 3.
            const Js value = Value(rhs);
            // "s &= t" becomes "s = __tw_cat(s, t)"; the other compound forms pass through as
            // JavaScript's own.
            if (o == QLatin1String("&="))
                m_out += lhs + " = __tw_cat(" + lhs + ", " + value + ");";
            else if (o == QLatin1String("="))
                m_out += lhs + " = "
                    + (target.Type == Ty::Int && rhs.Type == Ty::Float ? "Math.round(" + value + ")" : value) + ";";
            else
                m_out += lhs + " " + o + " " + value + ";";
            return;
        }
        // A name or member standing alone is a call without arguments.
        if (AtEndOfStatement()) {
            m_out += CallStatement(target) + ";";
            return;
        }
        // Arguments without parentheses may follow only a routine, a member, a global, or a name
        // the first pass cannot resolve yet. After a variable or constant, the missing piece is
        // "=".
        if (target.Shape != Expr::RoutineRef && target.Shape != Expr::Member && target.Shape != Expr::GlobalRef
            && !target.Unresolved) {
            if (target.Shape == Expr::Var || target.Shape == Expr::Const)
                Expected(QStringLiteral("'='"));
            Expected(QStringLiteral("end of statement"));
        }
        const Token& at = Cur();
        std::vector<Expr> args;
        do
            args.push_back(Expression());
        while (Accept(","));
        // In "F a, b" the arguments are expressions up to the end of the statement, and the first
        // one is where MakeCall reports a wrong count.
        m_out += MakeCall(target, args, at).Code + ";";
    }

    // Where the first argument starts when a statement "name (a) ..." or "a.b (c) ..." has arguments
    // without parentheses whose first one is in parentheses; npos otherwise.
    size_t ParenthesisedFirstArgument() const
    {
        // Only looks ahead: a name, any ".name" steps, then "(".
        size_t i = m_pos;
        if (At(i).Kind != TokKind::Ident)
            return size_t(-1);
        ++i;
        while (At(i).Kind == TokKind::Op && At(i).Text == QLatin1String(".") && At(i + 1).Kind == TokKind::Ident)
            i += 2;
        if (At(i).Kind != TokKind::Op || At(i).Text != QLatin1String("("))
            return size_t(-1);
        const size_t open = i;
        // depth starts at 0 and the loop also counts the opening parenthesis, so the loop stops at
        // its match. A line end before the match means the ordinary path.
        int depth = 0;
        for (;; ++i) {
            const Token& t = At(i);
            if (t.Kind == TokKind::End || t.Kind == TokKind::Newline)
                return size_t(-1);
            if (t.Kind == TokKind::Op && t.Text == QLatin1String("("))
                ++depth;
            if (t.Kind == TokKind::Op && t.Text == QLatin1String(")") && --depth == 0)
                break;
        }
        const Token& after = At(i + 1);
        // When the closing parenthesis ends the statement, "F (a)" is an ordinary call.
        if (after.Kind == TokKind::End || after.Kind == TokKind::Newline || (m_singleLineIf > 0 && KwOf(after, "else")))
            return size_t(-1);
        // "a(1) = 2", "a(1).b" and "f(1)(2)" keep the parentheses as an argument list or an index.
        if (after.Kind == TokKind::Op
            && (after.Text.endsWith(QLatin1Char('=')) || after.Text == QLatin1String(".")
                || after.Text == QLatin1String("(")))
            return size_t(-1);
        // Example: "F (a) & b" finds "&" after ")", so the arguments start at "(" and there is one
        // argument, "(a) & b". "F (a), b" gives two.
        return open;
    }

    Js AssignTarget(const Expr& target, const Token& at)
    {
        switch (target.Shape) {
        // An assigned parameter is marked, so callers write it back.
        case Expr::Var: Modified(target.ParamIndex); return target.Code;
        case Expr::Member:
        case Expr::Index: return target.Code;
        case Expr::Call:
            // An indexed property written with Basic's parentheses: a.Filter(caSource) = "..."
            if (!target.Callee.IsEmpty() && target.Args.size() == 1)
                return target.Callee + "[" + target.Args.front() + "]";
            break;
        default: break;
        }
        // A Const, a call's result or any other shape ends here: "Const k = 1" followed by "k = 2"
        // gives "Illegal assignment: 'k'".
        Fail(QStringLiteral("Illegal assignment: '%1'").arg(target.Name.isEmpty() ? at.Text : target.Name), at);
    }

    // A statement that is only a call: a name of a sub or a method runs without arguments.
    Js CallStatement(const Expr& e)
    {
        switch (e.Shape) {
        case Expr::Call: return e.Code;
        case Expr::RoutineRef:
            // Routines are complete only in the second pass, so the count of required parameters
            // is checked there.
            if (m_pass == 2 && m_routineList[size_t(e.Routine)].Required > 0)
                Fail(QStringLiteral("Argument not optional: '%1'").arg(e.Name), Where(e));
            return e.Code + "()";
        // A member alone is passed to __tw_v, as Value does.
        case Expr::Member: return Value(e);
        case Expr::GlobalRef:
            if (const auto f = m_globals.Routine(e.Name)) {
                if (m_pass == 2 && f->MinArgs > 0)
                    Fail(QStringLiteral("Argument not optional: '%1'").arg(e.Name), Where(e));
                return e.Code + "()";
            }
            // A global that is not a routine is read as a value.
            return Value(e);
        default:
            // Names the first pass does not yet know pass unchanged; the second pass fails on them
            // in Primary.
            if (e.Unresolved)
                return e.Code;
            // A variable, constant, element or value alone is no statement, so "x" on a line of
            // its own asks for "=".
            Fail(QStringLiteral("Expected '='"), Cur());
        }
    }

    // -- expressions

    // Where an error about E is shown: at its name, else at the token being read.
    const Token& Where(const Expr& e) const { return e.At ? *e.At : Cur(); }

    // The value of an expression: a name of a function, or a member naming a method, is called.
    Js Value(const Expr& e)
    {
        switch (e.Shape) {
        // A member may name a method; __tw_v receives it so that it can be called.
        case Expr::Member: return "__tw_v(" + e.Code + ")";
        case Expr::GlobalRef: {
            const auto f = m_globals.Routine(e.Name);
            if (!f)
                return "__tw_v(" + e.Code + ")";
            // A procedure of the engine gives no value.
            if (!f->IsFunction)
                Fail(QStringLiteral("Expected function or variable: '%1'").arg(e.Name), Where(e));
            if (m_pass == 2 && f->MinArgs > 0)
                Fail(QStringLiteral("Argument not optional: '%1'").arg(e.Name), Where(e));
            return e.Code + "()";
        }
        case Expr::RoutineRef: {
            const Routine& r = m_routineList[size_t(e.Routine)];
            // A Sub named where a value is needed.
            if (!r.IsFunction)
                Fail(QStringLiteral("Expected function or variable: '%1'").arg(e.Name), Where(e));
            if (m_pass == 2 && r.Required > 0)
                Fail(QStringLiteral("Argument not optional: '%1'").arg(e.Name), Where(e));
            return e.Code + "()";
        }
        case Expr::Call:
            // A call of a Sub, or of an engine procedure, gives nothing to use, so "x = S(1)"
            // fails.
            if (e.Void)
                Fail(QStringLiteral("Expected function or variable: '%1'").arg(e.Name), Where(e));
            return e.Code;
        default: return e.Code;
        }
    }

    Expr Expression()
    {
        // Every nested expression (parentheses, arguments, indices) is one level counted against
        // kMaxNesting.
        const auto nest = Nest();
        return Binary(0);
    }

    static Expr Make(const Js& js, Ty ty)
    {
        Expr r;
        r.Code = js;
        r.Type = ty;
        return r;
    }

    // Xor, Or, And: Boolean on Booleans, bitwise on numbers.
    Expr Binary(int level)
    {
        // The index is the level: Xor binds loosest, then Or, then And, then Not.
        static const char* const words[] = {"xor", "or", "and"};
        if (level == 3)
            return Not();
        Expr lhs = Binary(level + 1);
        Chain chain;
        while (Kw(words[level])) {
            chain.Step(Next());
            const Expr rhs = Binary(level + 1);
            const Js a = Value(lhs), b = Value(rhs);
            // Only two operands both known to be Boolean get JavaScript's logic, whose || and &&
            // short-circuit. Anything else goes to the runtime helpers, which decide by the values
            // at run time.
            if (lhs.Type == Ty::Bool && rhs.Type == Ty::Bool) {
                // Xor of two Booleans is inequality.
                static const char* const ops[] = {" !== ", " || ", " && "};
                lhs = Make("(" + a + ops[level] + b + ")", Ty::Bool);
            } else {
                static const char* const helpers[] = {"__tw_xor(", "__tw_or(", "__tw_and("};
                lhs = Make(helpers[level] + a + ", " + b + ")", Ty::Unknown);
            }
        }
        return lhs;
    }

    Expr Not()
    {
        // Not binds looser than comparisons, so "Not a = b" negates the whole comparison.
        if (!Kw("not"))
            return Comparison();
        const auto nest = Nest();
        const Token& t = Next();
        // The recursion reads "Not Not x"; each level is counted by the Nesting above.
        const Expr e = Not();
        if (e.Type == Ty::Bool)
            return Make(Js::At(t.Line, QStringLiteral("(!")) + Value(e) + ")", Ty::Bool);
        // __tw_not gives true for Empty or Nothing and the bitwise complement for numbers, so Not
        // 0 is -1.
        return Make(Js::At(t.Line, QStringLiteral("__tw_not(")) + Value(e) + ")", Ty::Unknown);
    }

    Expr Comparison()
    {
        Expr lhs = Concatenation();
        Chain chain;
        for (;;) {
            QString op;
            bool identity = false;
            if (Cur().Kind == TokKind::Op) {
                static const QHash<QString, QString> ops = {
                    {QStringLiteral("="), QStringLiteral("==")},  {QStringLiteral("<>"), QStringLiteral("!=")},
                    {QStringLiteral("<"), QStringLiteral("<")},   {QStringLiteral(">"), QStringLiteral(">")},
                    {QStringLiteral("<="), QStringLiteral("<=")}, {QStringLiteral(">="), QStringLiteral(">=")}};
                // Basic's operators in JavaScript form, with loose ==. Any other operator ends the
                // comparison.
                op = ops.value(Cur().Text);
            } else if (Kw("is")) {
                op = QStringLiteral("==");
                identity = true; // "x Is Nothing" holds for an Empty x too
            }
            if (op.isEmpty())
                return lhs;
            // Each further comparison wraps the one before, so "a < b < c" compares the Boolean
            // result of a < b with c.
            chain.Step(Next());
            const Expr rhs = Concatenation();
            // Is compares the two values directly. The other operators go through Operand, which
            // makes an untyped Empty variable 0 or "" to match the other side.
            lhs = Make(identity ? "(" + Value(lhs) + " == " + Value(rhs) + ")"
                                : "(" + Operand(lhs, rhs) + " " + op + " " + Operand(rhs, lhs) + ")",
                       Ty::Bool);
        }
    }

    Expr Concatenation()
    {
        Expr lhs = Additive();
        Chain chain;
        // "&" binds looser than "+" and "-", so "a & b + c" joins a with the sum of b and c.
        while (IsOp("&")) {
            chain.Step(Next());
            const Expr rhs = Additive();
            // Two known strings are joined with JavaScript's +; otherwise __tw_cat converts at run
            // time. Either way the result is typed as a string.
            if (lhs.Type == Ty::Str && rhs.Type == Ty::Str)
                lhs = Make("(" + Value(lhs) + " + " + Value(rhs) + ")", Ty::Str);
            else
                lhs = Make("__tw_cat(" + Value(lhs) + ", " + Value(rhs) + ")", Ty::Str);
        }
        return lhs;
    }

    // A variable declared without a type starts Empty: 0 beside a number, "" beside a string.
    Js Operand(const Expr& e, const Expr& other)
    {
        // Only a plain variable of unknown type can be Empty. Parameters, arrays, typed variables
        // and unresolved names are used as they are.
        if (e.Shape != Expr::Var || e.Type != Ty::Unknown || e.ParamIndex >= 0 || e.IsArray || e.Unresolved)
            return Value(e);
        // Example: after "Dim n", "n + 1" becomes "((n === undefined ? 0 : n) + 1)". Beside a
        // string, such as "a", the Empty value would be "" instead.
        return "(" + e.Code + " === undefined ? " + (other.Type == Ty::Str ? Js("\"\"") : Js("0")) + " : " + e.Code
            + ")";
    }

    static Ty Arith(Ty a, Ty b)
    {
        // Integer only when both operands are; any other mix of Integer and Float is Float, and
        // anything unknown stays Unknown.
        if (a == Ty::Int && b == Ty::Int)
            return Ty::Int;
        if ((a == Ty::Int || a == Ty::Float) && (b == Ty::Int || b == Ty::Float))
            return Ty::Float;
        return Ty::Unknown;
    }

    Expr Additive()
    {
        Expr lhs = Modulo();
        Chain chain;
        while (IsOp("+") || IsOp("-")) {
            chain.Step(Cur());
            const QString op = Next().Text;
            const Expr rhs = Modulo();
            Ty ty = Arith(lhs.Type, rhs.Type);
            // "+" on two strings stays a string, since JavaScript joins them.
            if (op == QLatin1String("+") && lhs.Type == Ty::Str && rhs.Type == Ty::Str)
                ty = Ty::Str;
            lhs = Make("(" + Operand(lhs, rhs) + " " + op + " " + Operand(rhs, lhs) + ")", ty);
        }
        return lhs;
    }

    // Mod binds looser than "\", which binds looser than "*" and "/".
    Expr Modulo()
    {
        Expr lhs = IntDivision();
        Chain chain;
        while (Kw("mod")) {
            chain.Step(Next());
            const Expr rhs = IntDivision();
            // Typed Integer; __tw_mod does the work at run time, as __tw_idiv does for "\".
            lhs = Make("__tw_mod(" + Operand(lhs, rhs) + ", " + Operand(rhs, lhs) + ")", Ty::Int);
        }
        return lhs;
    }

    Expr IntDivision()
    {
        Expr lhs = Multiplicative();
        Chain chain;
        while (IsOp("\\")) {
            chain.Step(Next());
            const Expr rhs = Multiplicative();
            lhs = Make("__tw_idiv(" + Operand(lhs, rhs) + ", " + Operand(rhs, lhs) + ")", Ty::Int);
        }
        return lhs;
    }

    Expr Multiplicative()
    {
        Expr lhs = Negation();
        Chain chain;
        while (IsOp("*") || IsOp("/")) {
            chain.Step(Cur());
            const QString op = Next().Text;
            const Expr rhs = Negation();
            // "/" always gives Float, even for 4 / 2.
            const Ty ty = op == QLatin1String("/") ? Ty::Float : Arith(lhs.Type, rhs.Type);
            lhs = Make("(" + Operand(lhs, rhs) + " " + op + " " + Operand(rhs, lhs) + ")", ty);
        }
        return lhs;
    }

    Expr Negation()
    {
        // A unary sign binds looser than "^", so "-2 ^ 2" is -(2 ^ 2), which is -4.
        if (IsOp("-") || IsOp("+")) {
            const auto nest = Nest();
            const Token& t = Next();
            const Expr e = Negation();
            return Make(Js::At(t.Line, QStringLiteral("(") + t.Text) + Value(e) + ")", e.Type);
        }
        return Power();
    }

    Expr Power()
    {
        Expr lhs = Postfix();
        Chain chain;
        while (IsOp("^")) {
            chain.Step(Next());
            Expr rhs;
            // The exponent may carry its own sign: "2 ^ -1" becomes Math.pow(2, (-1)).
            if (IsOp("-") || IsOp("+")) {
                const Token& t = Next();
                const Expr e = Postfix();
                rhs = Make("(" + t.Text + Value(e) + ")", e.Type);
            } else {
                rhs = Postfix();
            }
            // The loop makes "^" left-associative, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, which is 64. The
            // result is always Float.
            lhs = Make("Math.pow(" + Value(lhs) + ", " + Value(rhs) + ")", Ty::Float);
        }
        return lhs;
    }

    // Member access and argument lists; stops before the token at stopAt.
    Expr Postfix(size_t stopAt = size_t(-1))
    {
        Expr e = Primary();
        Chain chain;
        for (;;) {
            // AssignOrCall stops here, before a statement's parenthesised first argument.
            if (m_pos == stopAt)
                return e;
            // Each "." or "(" of one chain is a step counted against kMaxChain.
            if (IsOp(".") || IsOp("("))
                chain.Step(Cur());
            if (IsOp(".")) {
                Next();
                if (Cur().Kind != TokKind::Ident)
                    Expected(QStringLiteral("identifier"));
                const Token& m = Next();
                // Only a variable declared of a class, or an event parameter typed by its
                // position, has its members checked. Members further along the chain are not
                // checked.
                if (e.Shape == Expr::Var && !e.Class.isEmpty())
                    CheckMember(m_globals.Names(), TScriptLanguage::Basic, e.Class, m);
                // The base's value is taken first, so "a.b.c" becomes "__tw_v(a.b).c".
                const Js base = Value(e);
                e = Expr();
                e.Shape = Expr::Member;
                e.Code = base + "." + m.Text;
                e.Name = m.Text;
            } else if (IsOp("(")) {
                const Token& open = Next();
                std::vector<Expr> args;
                if (!IsOp(")")) {
                    do
                        args.push_back(Expression());
                    while (Accept(","));
                }
                Expect(")");
                // The "(" token is where a wrong number of arguments is reported.
                e = MakeCall(e, args, open);
            } else {
                return e;
            }
        }
    }

    static bool Assignable(const Expr& a)
    {
        // The argument shapes that a write-back can store into. A parenthesised argument is a
        // Value and is never written back.
        return a.Shape == Expr::Var || a.Shape == Expr::Member || a.Shape == Expr::Index;
    }

    Expr MakeCall(const Expr& callee, const std::vector<Expr>& args, const Token& at)
    {
        std::vector<Js> values;
        // Arguments are passed as values: a function named alone is called and a member is read.
        for (const Expr& a : args)
            values.push_back(Value(a));
        Expr r;
        r.Shape = Expr::Call;
        r.Name = callee.Name;
        r.At = callee.At;
        // A known variable or constant followed by "(" is indexed, not called; an unresolved name
        // is treated as a call.
        if (callee.IsArray || ((callee.Shape == Expr::Var || callee.Shape == Expr::Const) && !callee.Unresolved)) {
            // An element of an array; one declared with Dim is checked against its bounds.
            r.Shape = Expr::Index;
            r.Code = callee.Code;
            // Each index applies to the element before it: "a(1, 2)" on an array declared with Dim
            // becomes "a[__tw_ix(a, 1)][__tw_ix(a[__tw_ix(a, 1)], 2)]". A plain variable gives
            // "v[1][2]".
            for (const Js& v : values)
                r.Code = r.Code + "[" + (callee.IsArray ? "__tw_ix(" + r.Code + ", " + v + ")" : v) + "]";
            r.ParamIndex = -1;
            return r;
        }
        // Kept for AssignTarget. A call of a call's result, or of an element, keeps none.
        if (callee.Shape != Expr::Call && callee.Shape != Expr::Index) {
            r.Callee = callee.Code;
            r.Args = values;
        }
        // A name or member is called as it stands, not through Value, which would first call it
        // without arguments.
        const Js calleeJs = callee.Shape == Expr::Member || callee.Shape == Expr::GlobalRef
                || callee.Shape == Expr::RoutineRef || callee.Unresolved
            ? callee.Code
            : Value(callee);
        // Gives "f(a, b)". The code is replaced below when a member with one argument may be
        // either a method or an indexed property.
        r.Code = Call(calleeJs, values);
        // A member with one argument in parentheses may be a method, an indexed property or an
        // object's default property: list.Items(0), Conduit.Filter(caSource), Root.Items(0).
        // Written out rather than in a helper so that an error shows on the user's line; the
        // member's value is taken before the argument runs, so nesting may reuse __tw_t.
        if (callee.Shape == Expr::Member && values.size() == 1)
            r.Code = "(__tw_t = " + callee.Code + ", typeof __tw_t === 'function' ? __tw_t(" + values.front()
                + ") : __tw_t[" + values.front() + "])";
        // A parameter passed to such a call therefore counts as assigned. It is written back from
        // its own callers and loses any event class.
        if (m_pass == 1 && (callee.Unresolved || callee.Shape == Expr::RoutineRef)) {
            // Perhaps a routine defined further down: its arguments may change.
            for (const Expr& a : args)
                Modified(a.ParamIndex);
        }
        // Gives the target for argument i only when that argument can be stored into, and marks a
        // parameter passed there as assigned.
        auto assignable = [&](int i) -> TAssign {
            const Expr& a = args[size_t(i)];
            if (!Assignable(a))
                return {};
            Modified(a.ParamIndex);
            return AssignTo(a.Code);
        };
        // For the framework's routines that fill their arguments, only plain variables are written
        // back, through __tw_native.
        if ((callee.Shape == Expr::Member || callee.Shape == Expr::GlobalRef) && WritesArguments(callee.Name)) {
            TWriteBacks back;
            for (size_t i = 0; i < args.size(); ++i)
                if (args[i].Shape == Expr::Var)
                    back.emplace_back(int(i), assignable(int(i)));
            r.Code = NativeCall(callee.Code, values, back);
        }
        // Library functions have their argument counts checked in the second pass and their var
        // parameters written back through RefCall. The library also gives the result type.
        if (const TLibraryFunction* f = callee.Shape == Expr::GlobalRef ? FindLibraryFunction(callee.Name) : nullptr) {
            if (m_pass == 2 && int(args.size()) > f->MaxArgs)
                Fail(QStringLiteral("Wrong number of arguments: '%1'").arg(f->Name), at);
            if (m_pass == 2 && int(args.size()) < f->MinArgs)
                Fail(QStringLiteral("Argument not optional: '%1'").arg(f->Name), at);
            r.Code = RefCall(r.Code, LibraryWriteBacks(*f, int(args.size()), assignable));
            r.Type = f->Result;
        }
        if (callee.Shape == Expr::GlobalRef) {
            const auto f = m_globals.Routine(callee.Name);
            // The call of an engine procedure gives no value, which Value refuses.
            r.Void = f && !f->IsFunction;
        }
        // Only calls of the library's own routines go on from here.
        if (callee.Shape != Expr::RoutineRef)
            return r;
        const Routine& routine = m_routineList[size_t(callee.Routine)];
        r.Type = routine.Ret;
        r.Void = !routine.IsFunction;
        if (m_pass == 2) {
            // Too many arguments, or fewer than the required ones, is checked only once all
            // routines are known.
            if (args.size() > routine.ByRef.size())
                Fail(QStringLiteral("Wrong number of arguments: '%1'").arg(routine.Name), at);
            if (int(args.size()) < routine.Required)
                Fail(QStringLiteral("Argument not optional: '%1'").arg(routine.Name), at);
        }
        TWriteBacks back;
        // Example: for "Sub S(a, ByVal b)" whose body assigns a, "S x, y" writes back x only. An
        // argument in parentheses or a constant is never written back.
        for (size_t i = 0; i < args.size() && i < routine.ByRef.size(); ++i)
            if (routine.ByRef[i] && routine.Modified[i] && Assignable(args[i]))
                back.emplace_back(int(i), AssignTo(args[i].Code));
        r.Code = RefCall(r.Code, back);
        return r;
    }

    Expr Primary()
    {
        const Token& t = Cur();
        Expr e;
        switch (t.Kind) {
        case TokKind::Number:
            Next();
            // The literal keeps its source line in the output.
            e.Code = Js::At(t.Line, t.Text);
            // A point or an exponent makes the literal Float; date literals carry ".0" for this
            // reason.
            e.Type = t.Text.contains(QLatin1Char('.')) || t.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive)
                ? Ty::Float
                : Ty::Int;
            return e;
        case TokKind::String:
            Next();
            e.Code = Js::At(t.Line, JsString(t.Text));
            e.Type = Ty::Str;
            return e;
        case TokKind::Op:
            if (t.Text == QLatin1String("(")) {
                Next();
                const Expr inner = Expression();
                Expect(")");
                // The parentheses make a plain Value, so "(x)" can no longer be assigned or
                // written back, and its members are not checked.
                e.Code = "(" + Value(inner) + ")";
                e.Type = inner.Type;
                return e;
            }
            Expected(QStringLiteral("expression"));
        case TokKind::Ident: break;
        default: Expected(QStringLiteral("expression"));
        }
        const QString w = t.Text.toLower();
        // With a suffix none of these words is special, so "true$" is an ordinary name.
        if (t.Suffix.isNull()) {
            if (w == QLatin1String("true") || w == QLatin1String("false")) {
                Next();
                e.Code = Js::At(t.Line, w);
                e.Type = Ty::Bool;
                return e;
            }
            if (w == QLatin1String("nothing") || w == QLatin1String("null") || w == QLatin1String("empty")) {
                Next();
                // Nothing and Null become null; Empty becomes undefined, the value of an untyped
                // variable that has not been assigned.
                e.Code = Js::At(t.Line,
                                w == QLatin1String("empty") ? QStringLiteral("undefined") : QStringLiteral("null"));
                return e;
            }
            if (w == QLatin1String("new")) {
                Next();
                const Token& cls = ExpectIdent();
                // In the first pass an unknown class passes under its written spelling; the second
                // pass refuses it.
                QString canonical = m_globals.Find(cls.Text);
                if (canonical.isEmpty()) {
                    if (m_pass == 2)
                        Fail(QStringLiteral("Class not defined: '%1'").arg(cls.Text), cls);
                    canonical = cls.Text;
                }
                e.Shape = Expr::Member;
                // "New TStringList" becomes "TStringList.Create", a Member that Value hands to
                // __tw_v.
                e.Code = Js::At(cls.Line, canonical + QStringLiteral(".Create"));
                return e;
            }
            if (IsKeyword(w))
                Expected(QStringLiteral("expression"));
        }
        Next();
        e.Name = t.Text;
        e.At = &t;
        // Inside a function its own name, without arguments, is its result.
        if (m_routine >= 0 && m_isFunction && w == m_routineList[size_t(m_routine)].Name.toLower() && !IsOp("(")) {
            // Shape Var makes the result assignable, so "F = 5" inside F becomes "__tw_r = 5".
            // With a "(" after it, the name is a recursive call instead.
            e.Shape = Expr::Var;
            e.Code = Js::At(t.Line, QStringLiteral("__tw_r"));
            e.Type = m_retType;
            return e;
        }
        // The user's names come before the routines, the Array form and the engine's globals.
        if (const Sym* s = FindSym(w)) {
            e.Shape = s->K == Sym::Const ? Expr::Const : Expr::Var;
            e.Code = Js::At(t.Line, s->Js);
            e.Type = s->Type;
            e.Class = s->Class;
            e.IsArray = s->K == Sym::Array;
            e.ParamIndex = s->ParamIndex;
            return e;
        }
        const auto r = m_routines.constFind(w);
        if (r != m_routines.constEnd()) {
            e.Shape = Expr::RoutineRef;
            e.Routine = *r;
            e.Code = Js::At(t.Line, m_routineList[size_t(*r)].Js);
            e.Type = m_routineList[size_t(*r)].Ret;
            return e;
        }
        // Reached only when no variable or routine of the user is named Array.
        if (w == QLatin1String("array") && IsOp("(")) {
            // An array, as Format takes its arguments: Format("%d", Array(n)).
            Next();
            std::vector<Js> parts;
            if (!IsOp(")"))
                do
                    parts.push_back(Value(Expression()));
                while (Accept(","));
            Expect(")");
            e.Code = Js::At(t.Line, QStringLiteral("[")) + Join(parts, ", ") + "]";
            return e;
        }
        // The engine's globals are found in any letter case and written in their canonical
        // spelling.
        const QString canonical = m_globals.Find(t.Text);
        if (!canonical.isEmpty()) {
            e.Shape = Expr::GlobalRef;
            e.Name = canonical;
            e.Code = Js::At(t.Line, canonical);
            return e;
        }
        if (m_pass == 2) {
            // Picks the message. A name followed by "(", or a name that starts a statement and is
            // neither assigned nor followed by ".", is taken for a call. m_pos - 1 is the name,
            // which has already been consumed.
            const bool assigned = Cur().Kind == TokKind::Op && Cur().Text.endsWith(QLatin1Char('='));
            const bool called = IsOp("(") || (m_statementStart == m_pos - 1 && !assigned && !IsOp("."));
            Fail(called ? QStringLiteral("Sub or Function not defined: '%1'").arg(t.Text)
                        : QStringLiteral("Variable not defined: '%1'").arg(t.Text),
                 t);
        }
        // In the first pass the name passes as written and marked Unresolved, so calls and
        // assignments accept it until the second pass decides.
        e.Shape = Expr::Var;
        e.Unresolved = true;
        e.Code = Js::At(t.Line, t.Text);
        return e;
    }

    // Keeps canonical names and routines across both passes.
    GlobalCache m_globals;
    // 1 while collecting, 2 while writing the output.
    int m_pass = 1;
    Js m_out;
    QHash<QString, Sym> m_library; // the library's own variables, by lower-case name
    // The library's variables at the end of the first pass, which become the start of the second.
    QHash<QString, Sym> m_pass1Library;
    QHash<QString, Sym> m_locals; // of the routine being translated
    QHash<QString, int> m_routines; // by lower-case name
    // Indexed through m_routines. It is filled only in the first pass, so the indices stay fixed.
    std::vector<Routine> m_routineList;
    // The index of the routine being translated, or -1 at library level.
    int m_routine = -1;
    bool m_isFunction = false;
    // The current function's result type, given to uses of its own name.
    Ty m_retType = Ty::Unknown;
    // The kinds of the blocks whose bodies are being read, innermost last.
    std::vector<Block> m_open;
    // The open loops with their labels, innermost last.
    std::vector<std::pair<Block, QString>> m_loops;
    // How many one-line Ifs are being read. Above zero, an Else ends a statement.
    int m_singleLineIf = 0;
    // Numbers labels and temporaries, and is reset for each pass.
    int m_unique = 0;
    // The index of the token that began the current call or assignment statement.
    size_t m_statementStart = size_t(-1);
};

// Boolean operators of Basic: on Booleans as logic, on anything else bitwise with True as -1.
const char* const kBasicRuntime = R"JS(
function __tw_n(x) { return x === true ? -1 : x === false ? 0 : x; }
function __tw_and(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a && b : __tw_n(a) & __tw_n(b); }
function __tw_or(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a || b : __tw_n(a) | __tw_n(b); }
function __tw_xor(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a !== b : __tw_n(a) ^ __tw_n(b); }
function __tw_not(a) { return typeof a === 'boolean' ? !a : a == null ? true : ~__tw_n(a); }
)JS";

} // namespace

// Lexing runs inside the lambda, so its CompileError is reported by Translation just like a parse
// error.
TScriptTranslation TranslateBasicScript(const QString& source, const TScriptNames& names)
{
    // The helpers come from the shared Runtime and from Basic's Boolean ones, and RuntimeFor keeps
    // only those the output calls. __tw_n makes True -1, so "True And 6" gives -1 & 6, which is 6.
    return Translation([&] { return BasicParser(BasicLexer(source).Run(), names).Translate(); },
                       {Runtime(), QString::fromUtf8(kBasicRuntime)});
}
