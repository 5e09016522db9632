/*
 * Turns condition and command text into trees. Lex splits the text into tokens: identifiers,
 * numbers, quoted strings, {^...} date literals, dotted logicals and operators. TParser then
 * descends through one method per precedence level (OR, AND, NOT, comparison, additive,
 * multiplicative, unary, primary) to build TExpr nodes, and builds TSelect and TStatement for
 * SELECT, INSERT, UPDATE and DELETE. Two guards bound hostile input. Finish records each node's
 * tree depth against kMaxDepth, and TNest counts live recursion against kMaxNesting, so deep
 * nesting raises EVardunError instead of exhausting the stack. ParseExpression and ParseStatement
 * are the entry points, and both require the whole text to be consumed.
 */
#include "VardunSql.h"
#include <QDate>
#include <QRegularExpression>

namespace vardun {
namespace {

// Date tokens carry a day number in Value, and DateTime adds the time as a fraction of a day; an
// empty date literal carries 0.0.
enum class TTok { End, Ident, Number, String, Date, DateTime, Logical, Null, Punct };

struct TToken {
    TTok Kind = TTok::End;
    QString Text; // identifier (as written), punctuation, string contents, number text
    QVariant Value; // number, logical, date
    // Offset of the token's first character in the source text; Fail quotes the text from here,
    // and the closing End token sits at the text's length.
    int Pos = 0;
};

// Identifiers start with a letter or underscore; digits are allowed only after the first
// character.
bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == '_';
}
bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

// A condition is text from users and scripts: its nesting must not exhaust the stack of the
// recursive parser, compiler and tree destructor.
constexpr int kMaxNesting = 200; // parentheses, operators, sub-selects inside each other
constexpr int kMaxDepth = 500; // levels of the tree, e.g. a long chain of OR terms

[[noreturn]] void TooDeep()
{
    throw EVardunError(QStringLiteral("Syntax error: the expression is nested too deeply"));
}

// Declared ahead because Finish needs a sub-select's depth before SelectDepth is defined.
int SelectDepth(const TSelect& sel);

// Sets a new node's depth from its operands and refuses a tree that grew too deep.
TExprPtr Finish(TExprPtr e)
{
    // A node's depth is one more than its deepest operand or sub-select. OrExpr's loop does not
    // nest, so a flat chain of about 500 ORs trips kMaxDepth here even though TNest only ever
    // counts one level.
    int depth = 0;
    for (const auto& a : e->Args)
        depth = std::max(depth, a->Depth);
    if (e->Sub)
        depth = std::max(depth, SelectDepth(*e->Sub));
    e->Depth = depth + 1;
    // The throw unwinds through the unique_ptr that owns the new node, so the tree built so far is
    // freed, and its destructor recursion is bounded by the same limit.
    if (e->Depth > kMaxDepth)
        TooDeep();
    return e;
}

// Walks the UNION chain with a loop rather than recursion, taking the deepest select item, ON
// condition and WHERE. Only the head's ORDER BY is read, because Select moves the chain's ORDER BY
// onto the head.
int SelectDepth(const TSelect& sel)
{
    int depth = 0;
    for (const TSelect* s = &sel; s; s = s->Union.get()) {
        for (const auto& i : s->Items)
            depth = std::max(depth, i.Expr->Depth);
        for (const auto& f : s->From)
            if (f.On)
                depth = std::max(depth, f.On->Depth);
        if (s->Where)
            depth = std::max(depth, s->Where->Depth);
    }
    for (const auto& o : sel.OrderBy)
        depth = std::max(depth, o.Expr->Depth);
    return depth + 1;
}

// An empty phrase means the input ran out; Fail passes one when it stops on the End token.
[[noreturn]] void Unrecognized(const QString& phrase)
{
    if (phrase.isEmpty())
        throw EVardunError(QStringLiteral("Syntax error: the command ends too early"));
    throw EVardunError(QStringLiteral("Command contains unrecognized phrase/keyword: %1").arg(phrase));
}

// The token list always ends with an End token, so Peek can clamp to the last element instead of
// checking bounds.
std::vector<TToken> Lex(const QString& s)
{
    std::vector<TToken> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TToken t;
        t.Pos = i;
        // Identifier text is kept as written; keyword tests and function names fold its case
        // later.
        if (IsIdentStart(c)) {
            int j = i;
            while (j < n && IsIdentChar(s.at(j)))
                ++j;
            t.Kind = TTok::Ident;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && s.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && s.at(j).isDigit())
                ++j;
            if (j < n && s.at(j) == '.' && j + 1 < n && s.at(j + 1).isDigit()) {
                ++j;
                while (j < n && s.at(j).isDigit())
                    ++j;
            }
            t.Kind = TTok::Number;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c == '"' || c == '\'' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            const int j = s.indexOf(close, i + 1);
            if (j < 0)
                throw EVardunError(QStringLiteral("Missing string delimiter %1").arg(close));
            t.Kind = TTok::String;
            t.Text = s.mid(i + 1, j - i - 1);
            i = j + 1;
        } else if (c == '{') {
            const int j = s.indexOf('}', i + 1);
            if (j < 0)
                Unrecognized(s.mid(i));
            const QString inner = s.mid(i + 1, j - i - 1).trimmed();
            i = j + 1;
            // An empty pair of braces, "/  /", or a lone caret all give the empty date value 0.0.
            if (inner.isEmpty() || inner == "/  /" || inner == "^") {
                t.Kind = TTok::Date;
                t.Value = 0.0;
            } else {
                // Strict form {^yyyy/mm/dd[ hh:mm[:ss]]} only.
                static const QRegularExpression re(QStringLiteral(
                    "^\\^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ ,T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
                const auto m = re.match(inner);
                const QDate d = m.hasMatch()
                    ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                    : QDate();
                // A text that fails the pattern yields a null QDate, and a month of 13 yields an
                // invalid one; both raise the same error.
                if (!d.isValid())
                    throw EVardunError(QStringLiteral("Date/Datetime evaluated to an invalid value: {%1}").arg(inner));
                double v = VfpDateFromQDate(d);
                t.Kind = TTok::Date;
                // A time part turns the token into a DateTime. For example, 13:30 adds (13*3600 +
                // 30*60) / 86400 = 48600 / 86400 = 0.5625 to the day number.
                if (m.capturedLength(4)) {
                    v += (m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt()) / 86400.0;
                    t.Kind = TTok::DateTime;
                }
                t.Value = v;
            }
        } else if (c == '.') {
            // .T. .F. .Y. .N. .NULL. .AND. .OR. .NOT.
            int j = i + 1;
            while (j < n && s.at(j).isLetter())
                ++j;
            const QString word = s.mid(i + 1, j - i - 1).toUpper();
            // Only letters closed by a second dot form a dotted word. A bare dot stays
            // punctuation, which Primary uses for alias.column, and an unknown word such as ".X."
            // raises.
            if (j < n && s.at(j) == '.' && !word.isEmpty()) {
                i = j + 1;
                if (word == "T" || word == "Y") {
                    t.Kind = TTok::Logical;
                    t.Value = true;
                } else if (word == "F" || word == "N") {
                    t.Kind = TTok::Logical;
                    t.Value = false;
                } else if (word == "NULL")
                    t.Kind = TTok::Null;
                else if (word == "AND" || word == "OR" || word == "NOT") {
                    t.Kind = TTok::Ident;
                    t.Text = word;
                } else
                    Unrecognized("." + word + ".");
            } else {
                t.Kind = TTok::Punct;
                t.Text = ".";
                ++i;
            }
        } else {
            // Shared texts: every condition a plugin sends is lexed, and most of it is punctuation.
            static const QString two[] = {"==", "<>", "<=", ">="};
            static const QString singles = QStringLiteral("=<>+-*/(),!");
            static const QString one[] = {"=", "<", ">", "+", "-", "*", "/", "(", ")", ",", "!"};
            const QStringView pair = QStringView(s).mid(i, 2);
            const QString* twoText = nullptr;
            for (const QString& p : two)
                if (pair == p)
                    twoText = &p;
            if (pair == u"!=")
                twoText = &two[1];
            // The singles and one arrays list the characters in the same order, so the index found
            // in singles picks the matching shared string from one.
            const qsizetype single = singles.indexOf(c);
            if (twoText) {
                t.Kind = TTok::Punct;
                t.Text = *twoText;
                i += 2;
            } else if (c == '#' || single >= 0) {
                t.Kind = TTok::Punct;
                t.Text = c == '#' ? two[1] : one[single];
                ++i;
            } else {
                // Any other character, such as ";" or "%", raises with that character as the
                // phrase.
                Unrecognized(QString(c));
            }
        }
        out.push_back(std::move(t));
    }
    TToken end;
    end.Pos = n;
    out.push_back(end);
    return out;
}

// Holds the source text for error messages, the token list, a forward-only position, and the
// current recursion count.
class TParser {
public:
    explicit TParser(const QString& text) : m_text(text), m_toks(Lex(text)) {}

    const TToken& Peek(int ahead = 0) const
    {
        // Looking past the end always yields the End token, so lookahead near the end of the text
        // cannot index out of range.
        const size_t k = std::min(m_pos + size_t(ahead), m_toks.size() - 1);
        return m_toks[k];
    }
    bool AtEnd() const { return Peek().Kind == TTok::End; }
    bool IsWord(const char* w, int ahead = 0) const
    {
        const TToken& t = Peek(ahead);
        // The match is case-insensitive and applies only to identifier tokens, so a quoted
        // 'select' string never matches the keyword.
        return t.Kind == TTok::Ident && t.Text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool IsPunct(const char* p, int ahead = 0) const
    {
        const TToken& t = Peek(ahead);
        return t.Kind == TTok::Punct && t.Text == QLatin1String(p);
    }
    bool AcceptWord(const char* w)
    {
        if (IsWord(w)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool AcceptPunct(const char* p)
    {
        if (IsPunct(p)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Quotes from the failing token to the next blank. In "a = = b" the parse stops at the second
    // "=", and the message names "=".
    [[noreturn]] void Fail() const
    {
        const TToken& t = Peek();
        if (t.Kind == TTok::End)
            Unrecognized({});
        // Name the phrase from the offending token to the next blank.
        QString rest = m_text.mid(t.Pos).trimmed();
        const int sp = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
        Unrecognized(sp > 0 ? rest.left(sp) : rest);
    }
    void ExpectWord(const char* w)
    {
        if (!AcceptWord(w))
            Fail();
    }
    void ExpectPunct(const char* p)
    {
        if (!AcceptPunct(p))
            Fail();
    }
    // Rejects reserved words, so in "select a from where" the parse fails at "where" instead of
    // taking it as the table name.
    QString ExpectIdent()
    {
        if (Peek().Kind != TTok::Ident || IsReserved(Peek().Text))
            Fail();
        return m_toks[m_pos++].Text;
    }

    // A column name where nothing else may stand (insert column lists, update SET): reserved words
    // such as "group" are column names there.
    QString ExpectName()
    {
        if (Peek().Kind != TTok::Ident)
            Fail();
        return m_toks[m_pos++].Text;
    }

    // These words cannot serve as table names or aliases. The check also stops implicit-alias
    // detection from swallowing a following keyword such as FROM or WHERE.
    static bool IsReserved(const QString& w)
    {
        static const QStringList words = {"AND",   "OR",    "NOT",   "IN",    "IS",    "LIKE",   "NULL",   "FROM",
                                          "WHERE", "ORDER", "INTO",  "UNION", "JOIN",  "ON",     "AS",     "SELECT",
                                          "BY",    "INNER", "OUTER", "LEFT",  "GROUP", "HAVING", "VALUES", "SET"};
        return words.contains(w.toUpper());
    }

    // Counts one level of the parser's recursion for as long as it lives.
    struct TNest {
        explicit TNest(TParser& p) : P(p)
        {
            if (++P.m_nest > kMaxNesting) {
                --P.m_nest;
                TooDeep();
            }
        }
        ~TNest() { --P.m_nest; }
        TParser& P;
    };

    // ---- expressions ----
    TExprPtr Expression()
    {
        // Every entry through Expression counts one level, and parentheses, IN lists, function
        // arguments and WHERE clauses all re-enter here.
        TNest nest(*this);
        return OrExpr();
    }

    TExprPtr OrExpr()
    {
        // The loop makes OR left-associative: "a OR b OR c" becomes OR(OR(a,b),c), which is why
        // depth grows without any nesting.
        auto left = AndExpr();
        while (AcceptWord("OR"))
            left = Binary("OR", std::move(left), AndExpr());
        return left;
    }
    TExprPtr AndExpr()
    {
        auto left = NotExpr();
        while (AcceptWord("AND"))
            left = Binary("AND", std::move(left), NotExpr());
        return left;
    }
    // NOT binds looser than comparison, so "NOT a = b" parses as NOT(a = b). Each repeated NOT
    // recurses under its own TNest.
    TExprPtr NotExpr()
    {
        if (AcceptWord("NOT") || AcceptPunct("!")) {
            TNest nest(*this);
            auto e = std::make_unique<TExpr>();
            e->Kind = TExprKind::Unary;
            e->Op = "NOT";
            e->Args.push_back(NotExpr());
            return Finish(std::move(e));
        }
        return Comparison();
    }
    TExprPtr Comparison()
    {
        // Only one comparison is taken, with no chaining: in "a = b = c" the second "= c" is left
        // over, and the caller fails on it.
        auto left = Additive();
        for (const char* op : {"==", "=", "<>", "<=", ">=", "<", ">"})
            if (AcceptPunct(op))
                return Binary(op, std::move(left), Additive());
        bool negated = false;
        // NOT is consumed here only when IN or LIKE follows; otherwise it is left in place and
        // ends the comparison.
        if (IsWord("NOT") && (IsWord("IN", 1) || IsWord("LIKE", 1))) {
            ++m_pos;
            negated = true;
        }
        if (AcceptWord("IN")) {
            ExpectPunct("(");
            auto e = std::make_unique<TExpr>();
            e->Negated = negated;
            e->Args.push_back(std::move(left));
            // Args[0] is always the tested value. A sub-select, which cannot take INTO, goes to
            // Sub; otherwise the list items follow the tested value in Args.
            if (IsWord("SELECT")) {
                e->Kind = TExprKind::InSelect;
                e->Sub = Select(false);
            } else {
                e->Kind = TExprKind::InList;
                do
                    e->Args.push_back(Expression());
                while (AcceptPunct(","));
            }
            ExpectPunct(")");
            return Finish(std::move(e));
        }
        if (AcceptWord("LIKE")) {
            auto e = std::make_unique<TExpr>();
            e->Kind = TExprKind::Like;
            e->Negated = negated;
            e->Args.push_back(std::move(left));
            e->Args.push_back(Additive());
            return Finish(std::move(e));
        }
        if (AcceptWord("IS")) {
            auto e = std::make_unique<TExpr>();
            e->Kind = TExprKind::IsNull;
            e->Negated = AcceptWord("NOT");
            // Accepts either the word NULL or the .NULL. token; the second test consumes the token
            // form, while AcceptWord has already consumed the word form.
            if (Peek().Kind != TTok::Null && !AcceptWord("NULL"))
                Fail();
            if (Peek().Kind == TTok::Null)
                ++m_pos;
            e->Args.push_back(std::move(left));
            return Finish(std::move(e));
        }
        return left;
    }
    TExprPtr Additive()
    {
        auto left = Multiplicative();
        for (;;) {
            if (AcceptPunct("+"))
                left = Binary("+", std::move(left), Multiplicative());
            else if (AcceptPunct("-"))
                left = Binary("-", std::move(left), Multiplicative());
            else
                return left;
        }
    }
    TExprPtr Multiplicative()
    {
        auto left = UnaryExpr();
        for (;;) {
            if (AcceptPunct("*"))
                left = Binary("*", std::move(left), UnaryExpr());
            else if (AcceptPunct("/"))
                left = Binary("/", std::move(left), UnaryExpr());
            else
                return left;
        }
    }
    // A minus before a numeric literal folds into the literal, negating it and widening
    // LiteralWidth by one for the sign: "-12" becomes the literal -12 with width 3. A unary plus
    // is simply dropped.
    TExprPtr UnaryExpr()
    {
        if (AcceptPunct("-")) {
            TNest nest(*this);
            auto inner = UnaryExpr();
            if (inner->Kind == TExprKind::Literal && inner->LiteralType == 'N') {
                inner->Value = inner->Value.typeId() == QMetaType::LongLong ? QVariant(-inner->Value.toLongLong())
                                                                            : QVariant(-inner->Value.toDouble());
                ++inner->LiteralWidth;
                return inner;
            }
            auto e = std::make_unique<TExpr>();
            e->Kind = TExprKind::Unary;
            e->Op = "-";
            e->Args.push_back(std::move(inner));
            return Finish(std::move(e));
        }
        if (AcceptPunct("+")) {
            TNest nest(*this);
            return UnaryExpr();
        }
        return Primary();
    }
    TExprPtr Primary()
    {
        // The token is copied because advancing m_pos happens before the switch has finished
        // reading it.
        const TToken t = Peek();
        auto e = std::make_unique<TExpr>();
        switch (t.Kind) {
        case TTok::String:
            ++m_pos;
            e->Value = t.Text;
            e->LiteralType = 'C';
            e->LiteralWidth = int(t.Text.size());
            return e;
        case TTok::Number: {
            ++m_pos;
            // Digits without a dot become qint64, falling back to double when too large. Text with
            // a dot keeps its decimals count: "3.25" has width 4 and 2 decimals, and ".5" has
            // width 2 and 1 decimal.
            const int dot = t.Text.indexOf('.');
            e->LiteralType = 'N';
            e->LiteralWidth = int(t.Text.size());
            if (dot < 0) {
                bool ok = false;
                const qint64 v = t.Text.toLongLong(&ok);
                e->Value = ok ? QVariant(v) : QVariant(t.Text.toDouble());
            } else {
                e->Value = t.Text.toDouble();
                e->LiteralDecimals = int(t.Text.size()) - dot - 1;
            }
            return e;
        }
        case TTok::Logical:
            ++m_pos;
            e->Value = t.Value;
            e->LiteralType = 'L';
            return e;
        case TTok::Date:
        case TTok::DateTime:
            ++m_pos;
            e->Value = t.Value;
            e->LiteralType = t.Kind == TTok::Date ? 'D' : 'T';
            return e;
        case TTok::Null:
            ++m_pos;
            e->LiteralType = QChar();
            return e;
        case TTok::Punct:
            if (t.Text == "(") {
                ++m_pos;
                auto inner = Expression();
                ExpectPunct(")");
                return inner;
            }
            // Fail never returns, so control cannot fall into the identifier case.
            Fail();
        case TTok::Ident: {
            static const QStringList operators = {"AND",  "OR",   "NOT",    "IN",   "IS",
                                                  "LIKE", "NULL", "SELECT", "FROM", "WHERE"};
            // Only these operator words are refused at the start of an operand; other reserved
            // words, such as GROUP, are taken as column or function names here.
            if (operators.contains(t.Text.toUpper()))
                Fail();
            ++m_pos;
            if (AcceptPunct("(")) {
                e->Kind = TExprKind::Function;
                e->Name = t.Text.toUpper();
                if (!IsPunct(")")) {
                    do {
                        // "*" is accepted as a Star argument only when ")" follows it directly, as
                        // in COUNT(*).
                        if (IsPunct("*") && (IsPunct(")", 1))) {
                            ++m_pos;
                            auto star = std::make_unique<TExpr>();
                            star->Kind = TExprKind::Star;
                            e->Args.push_back(std::move(star));
                        } else {
                            e->Args.push_back(Expression());
                        }
                    } while (AcceptPunct(","));
                }
                ExpectPunct(")");
                return Finish(std::move(e));
            }
            // "alias.name" becomes a Column with a Qualifier, and "alias.*" becomes a qualified
            // Star. The name after the dot is taken without the reserved-word check.
            if (IsPunct(".") && (Peek(1).Kind == TTok::Ident || (Peek(1).Kind == TTok::Punct && Peek(1).Text == "*"))) {
                ++m_pos;
                if (AcceptPunct("*")) {
                    e->Kind = TExprKind::Star;
                    e->Qualifier = t.Text;
                    return e;
                }
                e->Kind = TExprKind::Column;
                e->Qualifier = t.Text;
                e->Name = m_toks[m_pos++].Text;
                return e;
            }
            e->Kind = TExprKind::Column;
            e->Name = t.Text;
            return e;
        }
        default: Fail();
        }
    }
    // Keeps the operands in source order, with the left operand in Args[0]; Finish then records
    // the depth and enforces the limit.
    static TExprPtr Binary(const char* op, TExprPtr a, TExprPtr b)
    {
        auto e = std::make_unique<TExpr>();
        e->Kind = TExprKind::Binary;
        e->Op = QLatin1String(op);
        e->Args.push_back(std::move(a));
        e->Args.push_back(std::move(b));
        return Finish(std::move(e));
    }

    // ---- statements ----
    std::unique_ptr<TSelect> Select(bool allowInto)
    {
        TNest nest(*this);
        ExpectWord("SELECT");
        auto sel = std::make_unique<TSelect>();
        if (AcceptWord("DISTINCT"))
            sel->Distinct = true;
        else
            AcceptWord("ALL");
        do {
            TSelectItem item;
            if (AcceptPunct("*")) {
                item.Expr = std::make_unique<TExpr>();
                item.Expr->Kind = TExprKind::Star;
            } else {
                item.Expr = Expression();
                // The alias comes after AS or as a bare non-reserved identifier, and it is stored
                // in lower case.
                if (AcceptWord("AS"))
                    item.Alias = ExpectIdent().toLower();
                else if (Peek().Kind == TTok::Ident && !IsReserved(Peek().Text))
                    item.Alias = ExpectIdent().toLower();
            }
            sel->Items.push_back(std::move(item));
        } while (AcceptPunct(","));
        ExpectWord("FROM");
        FromList(*sel);
        if (AcceptWord("WHERE"))
            sel->Where = Expression();
        // Each UNION recurses into Select, so every union level is counted by TNest. Because the
        // recursive call has already hoisted its own tail's ORDER BY and INTO, the head ends up
        // holding them for the whole chain, and this branch returns without parsing them again.
        if (IsWord("UNION")) {
            ++m_pos;
            sel->UnionAll = AcceptWord("ALL");
            sel->Union = Select(allowInto);
            // ORDER BY and INTO parsed by the last select belong to the whole chain.
            TSelect* last = sel->Union.get();
            sel->OrderBy = std::move(last->OrderBy);
            last->OrderBy.clear();
            sel->IntoKind = last->IntoKind;
            sel->IntoName = last->IntoName;
            last->IntoKind = TSelect::None;
            return sel;
        }
        if (IsWord("ORDER")) {
            ++m_pos;
            ExpectWord("BY");
            do {
                TOrderItem item;
                item.Expr = Expression();
                if (AcceptWord("DESC"))
                    item.Descending = true;
                else
                    AcceptWord("ASC");
                sel->OrderBy.push_back(std::move(item));
            } while (AcceptPunct(","));
        }
        // The target is TABLE or DBF, or CURSOR, followed by a non-reserved name.
        if (allowInto && AcceptWord("INTO")) {
            if (AcceptWord("TABLE") || AcceptWord("DBF"))
                sel->IntoKind = TSelect::Table;
            else if (AcceptWord("CURSOR"))
                sel->IntoKind = TSelect::Cursor;
            else
                Fail();
            sel->IntoName = ExpectIdent();
        }
        return sel;
    }

    // After the first table, repeats for ",", [INNER] JOIN, and LEFT [OUTER] JOIN. Any other word
    // ends the list and is left for the caller. Comma items carry no ON condition.
    void FromList(TSelect& sel)
    {
        TFromItem first;
        TableRef(first);
        sel.From.push_back(std::move(first));
        for (;;) {
            TFromItem item;
            if (AcceptPunct(",")) {
                item.JoinKind = TFromItem::Comma;
            } else if (IsWord("JOIN") || IsWord("INNER")) {
                AcceptWord("INNER");
                ExpectWord("JOIN");
                item.JoinKind = TFromItem::Inner;
            } else if (IsWord("LEFT") && (IsWord("OUTER", 1) || IsWord("JOIN", 1))) {
                ++m_pos;
                AcceptWord("OUTER");
                ExpectWord("JOIN");
                item.JoinKind = TFromItem::Left;
            } else {
                return;
            }
            TableRef(item);
            if (item.JoinKind != TFromItem::Comma) {
                ExpectWord("ON");
                item.On = Expression();
            }
            sel.From.push_back(std::move(item));
        }
    }

    void TableRef(TFromItem& item)
    {
        // The table name, and the alias when present, are kept as written, without lowering their
        // case.
        item.Table = ExpectIdent();
        if (AcceptWord("AS"))
            item.Alias = ExpectIdent();
        else if (Peek().Kind == TTok::Ident && !IsReserved(Peek().Text))
            item.Alias = ExpectIdent();
    }

    // INSERT and UPDATE column names go through ExpectName, so reserved words are allowed as names
    // there. In UPDATE, Columns and Values stay paired by index.
    TStatement Statement()
    {
        TStatement st;
        if (IsWord("SELECT")) {
            st.StatementKind = TStatement::Select;
            st.Query = Select(true);
        } else if (AcceptWord("INSERT")) {
            st.StatementKind = TStatement::Insert;
            ExpectWord("INTO");
            st.Table = ExpectIdent();
            if (AcceptPunct("(")) {
                do
                    st.Columns << ExpectName().toLower();
                while (AcceptPunct(","));
                ExpectPunct(")");
            }
            if (AcceptWord("VALUES")) {
                ExpectPunct("(");
                do
                    st.Values.push_back(Expression());
                while (AcceptPunct(","));
                ExpectPunct(")");
            } else if (IsWord("SELECT")) {
                st.Query = Select(false);
            } else {
                Fail();
            }
        } else if (AcceptWord("UPDATE")) {
            st.StatementKind = TStatement::Update;
            st.Table = ExpectIdent();
            ExpectWord("SET");
            do {
                st.Columns << ExpectName().toLower();
                ExpectPunct("=");
                st.Values.push_back(Expression());
            } while (AcceptPunct(","));
            if (AcceptWord("WHERE"))
                st.Where = Expression();
        } else if (AcceptWord("DELETE")) {
            st.StatementKind = TStatement::Delete;
            ExpectWord("FROM");
            st.Table = ExpectIdent();
            if (AcceptWord("WHERE"))
                st.Where = Expression();
        } else {
            Fail();
        }
        // Any tokens left after a complete statement raise, naming the first of them.
        if (!AtEnd())
            Fail();
        return st;
    }

private:
    QString m_text;
    std::vector<TToken> m_toks;
    size_t m_pos = 0;
    int m_nest = 0;
};

} // namespace

// Empty or blank text gets its own "Missing expression" error instead of the generic message about
// the command ending early.
TExprPtr ParseExpression(const QString& text)
{
    TParser p(text);
    if (p.AtEnd())
        throw EVardunError(QStringLiteral("Missing expression"));
    auto e = p.Expression();
    if (!p.AtEnd())
        p.Fail();
    return e;
}

// Unlike ParseExpression, empty text reaches Statement and fails there through Fail with the "ends
// too early" message.
TStatement ParseStatement(const QString& text)
{
    TParser p(text);
    return p.Statement();
}

} // namespace vardun
