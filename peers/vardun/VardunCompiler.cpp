// VFP expressions and selects emitted as SQLite SQL. Every literal becomes a bound parameter;
// only catalogue names, catalogue widths and the engine's own function names reach the SQL text.
#include "VardunEngine.h"
#include <set>
#include <utility>

namespace vardun {
namespace {

// Operands are checked against each other by category. Unknown covers a null literal and any
// unlisted type code, and most checks let Unknown pass beside any category.
enum class TCat { Unknown, Text, Number, Date, DateTime, Logical };

// Any code not listed, a null QChar included, falls to Unknown.
TCat CatOf(QChar t)
{
    switch (t.unicode()) {
    case 'C':
    case 'M': return TCat::Text;
    case 'N':
    case 'I':
    case 'B': return TCat::Number;
    case 'D': return TCat::Date;
    case 'T': return TCat::DateTime;
    case 'L': return TCat::Logical;
    default: return TCat::Unknown;
    }
}

// Thrown wherever operand categories do not fit an operator; [[noreturn]] lets a branch end with
// it.
[[noreturn]] void Mismatch()
{
    throw EVardunError(QStringLiteral("Operator/operand type mismatch"));
}

// Fixed marks a text value whose width W is its exact length, as for a literal or a stored C
// column; LEN and the padded concatenation rely on it.
TCompiler::TType Make(QChar t, int w = 0, int d = 0, bool fixed = false)
{
    TCompiler::TType r;
    r.T = t;
    r.W = w;
    r.D = d;
    r.Fixed = fixed;
    return r;
}

// Keeps a fragment's grouping when it is placed beside an operator.
QString Paren(const QString& s)
{
    return "(" + s + ")";
}

} // namespace

// A missing type becomes C, every column is nullable, C widths are clamped to 1..254, and N widths
// default to 10 and clamp to 1..20 with decimals kept below the width. Example: N with W 25 and D
// 4 gives width 20 and 4 decimals; N with W 0 and D 12 gives width 10 and 9 decimals.
TVfpColumn ColumnOfType(const QString& name, const TCompiler::TType& type)
{
    TVfpColumn c;
    c.Name = name;
    c.Type = type.T.isNull() ? QChar('C') : type.T;
    c.Nullable = true;
    switch (c.Type.unicode()) {
    case 'C': c.Width = std::clamp(type.W, 1, 254); break;
    case 'N':
        c.Width = std::clamp(type.W > 0 ? type.W : 10, 1, 20);
        c.Decimals = std::min(type.D, c.Width - 1);
        break;
    case 'I': c.Width = 4; break;
    case 'L': c.Width = 1; break;
    case 'M': c.Width = 4; break;
    default: c.Width = 8;
    }
    return c;
}

// conditionMessages chooses the wording of not-found errors: "Variable"/"Alias" when set, "SQL:
// Column"/"SQL: Alias" otherwise.
TCompiler::TCompiler(TVardunEngine& engine, bool conditionMessages)
    : m_engine(engine), m_conditionMessages(conditionMessages)
{
}

// A frame holds the tables of one select's FROM. Column searches from the innermost frame
// outwards, so each push must be paired with a pop around its select.
void TCompiler::PushFrame(std::vector<TScopeTable> tables)
{
    m_frames.push_back(std::move(tables));
}
void TCompiler::PopFrame()
{
    m_frames.pop_back();
}

// Returns the value's 1-based numbered placeholder, so the SQL text and Params stay in step: the
// third bound value is "?3". Because a literal's fragment is exactly this call, CompareOperand can
// reach the literal's value as Params.back().
QString TCompiler::Bind(const QVariant& v)
{
    Params.push_back(v);
    return "?" + QString::number(Params.size());
}

// Always throws, with the name upper-cased.
void TCompiler::NotFound(const QString& name) const
{
    if (m_conditionMessages)
        throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(name.toUpper()));
    throw EVardunError(QStringLiteral("SQL: Column '%1' is not found").arg(name.toUpper()));
}

QString TCompiler::Column(const TExpr& e, TType& type)
{
    // Stored C columns count as fixed width and as already trimmed, since every write drops
    // trailing blanks.
    auto emitColumn = [&](const TScopeTable& t, int idx) {
        const TVfpColumn& c = t.Def->Columns[size_t(idx)];
        type = Make(c.Type, c.Width, c.Decimals, c.Type == 'C');
        type.Trimmed = c.Type == 'C'; // every write stores C values without trailing blanks
        return t.SqlRef + "." + TVardunEngine::Quote(c.Name);
    };
    // A qualifier is first matched against aliases in all frames, innermost first, and only then
    // against table names, so an alias wins over a same-named table. The first matching table
    // decides: a missing column there is an error and the search does not go on.
    if (!e.Qualifier.isEmpty()) {
        const QString q = e.Qualifier.toLower();
        for (int pass = 0; pass < 2; ++pass)
            for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
                for (const auto& t : *f) {
                    const bool match = pass == 0 ? t.Alias == q : (t.Def->Name == q);
                    if (!match)
                        continue;
                    const int idx = t.Def->IndexOf(e.Name);
                    if (idx < 0)
                        NotFound(e.Qualifier + "." + e.Name);
                    return emitColumn(t, idx);
                }
        if (m_conditionMessages)
            throw EVardunError(QStringLiteral("Alias '%1' is not found").arg(e.Qualifier.toUpper()));
        throw EVardunError(QStringLiteral("SQL: Alias '%1' is not found").arg(e.Qualifier.toUpper()));
    }
    // A table named without an alias is reached by bare column names from inner selects too;
    // an aliased one only from its own select. That is how a correlated "i.customerid=customerid"
    // reaches the outer row.
    for (int pass = 0; pass < 2; ++pass)
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
            for (const auto& t : *f) {
                // Pass 0 looks only at unaliased tables in every frame, innermost first, and pass
                // 1 only at aliased ones; within a pass the first table that has the column wins.
                if (pass == 0 && t.Aliased)
                    continue;
                if (pass == 1 && !t.Aliased)
                    continue;
                const int idx = t.Def->IndexOf(e.Name);
                if (idx >= 0)
                    return emitColumn(t, idx);
            }
    // Reached when no table in scope has the column; NotFound throws.
    NotFound(e.Name);
}

QString TCompiler::Function(const TExpr& e, TType& type)
{
    const QString& f = e.Name;
    const int n = int(e.Args.size());
    // The allowed argument count is the inclusive range lo..hi, and the message names the
    // function.
    auto need = [&](int lo, int hi) {
        if (n < lo)
            throw EVardunError(QStringLiteral("Too few arguments: %1()").arg(f));
        if (n > hi)
            throw EVardunError(QStringLiteral("Too many arguments: %1()").arg(f));
    };
    // at[i] receives argument i's type only once arg(i) has compiled that argument, so a type is
    // read only after its argument.
    std::vector<TType> at{size_t(n)};
    auto arg = [&](int i) {
        // A bare * is accepted only in the select list, so as an argument it counts as a type
        // mismatch.
        if (e.Args[size_t(i)]->Kind == TExprKind::Star)
            Mismatch();
        return Expr(*e.Args[size_t(i)], at[size_t(i)]);
    };
    if (f == "PADR") {
        need(2, 3);
        QString sql = "vfp_padr(" + arg(0) + "," + arg(1) + (n > 2 ? "," + arg(2) : QString()) + ")";
        // The width is known, and fixed, only when the width argument is an integer literal.
        // PADR(x, 5) gives C of width 5; any other width expression gives width 0, which Select
        // marks to be filled from the values.
        type = Make('C', at[1].Const ? int(at[1].ConstValue) : 0, 0, at[1].Const);
        return sql;
    }
    if (f == "LEN") {
        need(1, 1);
        const QString a = arg(0);
        type = Make('N', 10, 0);
        // LEN of a fixed-width text is folded to its width: LEN of a C(20) column compiles to the
        // number 20 without reading the value.
        if (at[0].T == 'C' && at[0].Fixed) {
            type.Const = true;
            type.ConstValue = at[0].W;
            return QString::number(at[0].W);
        }
        return "length(" + a + ")";
    }
    if (f == "ALLTRIM" || f == "TRIM" || f == "RTRIM" || f == "LTRIM") {
        need(1, 1);
        const QString a = arg(0);
        type = Make('C', at[0].W);
        // Only LTRIM can leave trailing blanks, so the other three mark the result as trimmed and
        // comparisons add no further rtrim.
        type.Trimmed = f != "LTRIM";
        // TRIM and RTRIM both map to rtrim.
        const char* fn = f == "ALLTRIM" ? "trim" : (f == "LTRIM" ? "ltrim" : "rtrim");
        return QString::fromLatin1(fn) + "(" + a + ",' ')";
    }
    if (f == "LEFT") {
        need(2, 2);
        const QString a = arg(0), b = arg(1);
        // The width comes from a constant count, else from the operand; max(0, n) clamps a
        // negative count to zero.
        type = Make('C', at[1].Const ? int(at[1].ConstValue) : at[0].W);
        return "substr(" + a + ",1,max(0," + b + "))";
    }
    if (f == "STR") {
        need(1, 3);
        QString sql = "vfp_str(" + arg(0);
        int width = 10;
        for (int i = 1; i < n; ++i)
            sql += "," + arg(i);
        if (n > 1) {
            const TExpr& w = *e.Args[1];
            // Width defaults to 10 with one argument. A numeric literal as second argument sets
            // it; any other expression leaves it 0 (unknown) and not fixed.
            width = (w.Kind == TExprKind::Literal && w.LiteralType == 'N') ? w.Value.toInt() : 0;
        }
        type = Make('C', width, 0, width > 0);
        return sql + ")";
    }
    if (f == "UPPER") {
        need(1, 1);
        const QString a = arg(0);
        // The width carries over, but fixedness does not.
        type = Make('C', at[0].W, 0, false);
        return "vfp_upper(" + a + ")";
    }
    if (f == "EMPTY") {
        need(1, 1);
        type = Make('L');
        return "vfp_empty(" + arg(0) + ")";
    }
    if (f == "DATE") {
        // need(0, 3) followed by need(3, 3) accepts exactly zero or three arguments: DATE() is
        // today, DATE(y, m, d) builds a date, and one or two arguments report too few.
        need(0, 3);
        type = Make('D');
        if (n == 0)
            return QStringLiteral("vfp_date()");
        need(3, 3);
        return "vfp_mkdate(" + arg(0) + "," + arg(1) + "," + arg(2) + ")";
    }
    if (f == "DATETIME") {
        need(0, 0);
        type = Make('T');
        return QStringLiteral("vfp_datetime()");
    }
    if (f == "TTOD") {
        need(1, 1);
        type = Make('D');
        return "vfp_ttod(" + arg(0) + ")";
    }
    if (f == "MAX" || f == "MIN") {
        need(1, 99);
        // With one argument MAX/MIN is an aggregate, which makes SelectCore drop the record order;
        // with more it is SQLite's scalar max/min over the arguments.
        if (n == 1)
            m_aggregate = true;
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << arg(i);
        // The result takes the first argument's type, but never as a constant.
        type = at[0];
        type.Const = false;
        return (f == "MAX" ? "max(" : "min(") + parts.join(',') + ")";
    }
    // Any other name is rejected, so only the names above reach the SQL text.
    throw EVardunError(QStringLiteral("Function %1() is not supported").arg(f));
}

// Text compares ignoring trailing blanks. Both operands go in without them: the text collation and
// plain byte order then agree, so every plan SQLite picks is right, also one that compares bytes
// (an automatic index or Bloom filter over a join). Stored C columns hold no trailing blanks.
QString TCompiler::CompareOperand(const TExpr& e, TType& type)
{
    QString sql = Expr(e, type);
    // Non-text operands, and text already without trailing blanks, pass unchanged.
    if (CatOf(type.T) != TCat::Text || type.Trimmed)
        return sql;
    type.Trimmed = true;
    // A text literal is trimmed in its bound value rather than in SQL. Its fragment is the
    // placeholder Bind has just added, so Params.back() is that literal: 'AB  ' is bound as 'AB'.
    if (e.Kind == TExprKind::Literal) {
        Params.back() = VfpRTrim(Params.back().toString());
        return sql;
    }
    // Other text, such as an expression result, is wrapped in rtrim.
    return "rtrim(" + sql + ",' ')";
}

QString TCompiler::Expr(const TExpr& e, TType& type)
{
    switch (e.Kind) {
    case TExprKind::Literal:
        // A literal without a type is NULL and leaves the type empty, so it fits any operator.
        if (e.LiteralType.isNull()) {
            type = TType();
            return QStringLiteral("NULL");
        }
        if (e.LiteralType == 'L') {
            type = Make('L');
            // Logical literals go into the text as 1 and 0, not as parameters.
            return e.Value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        }
        type = Make(e.LiteralType, e.LiteralWidth, e.LiteralDecimals, e.LiteralType == 'C');
        // An integer numeric literal also becomes a known constant, width at least 10, which PADR
        // and LEFT widths use.
        if (e.LiteralType == 'N' && e.Value.typeId() == QMetaType::LongLong) {
            type.W = std::max(10, type.W);
            type.Const = true;
            type.ConstValue = e.Value.toLongLong();
        }
        return Bind(e.Value);
    case TExprKind::Column: return Column(e, type);
    case TExprKind::Star: throw EVardunError(QStringLiteral("Command contains unrecognized phrase/keyword: *"));
    case TExprKind::Function: return Function(e, type);
    case TExprKind::Unary: {
        TType a;
        const QString s = Expr(*e.Args[0], a);
        if (e.Op == "NOT") {
            // NOT needs a logical or untyped operand; unary minus needs a number or untyped
            // operand, and its result is never a constant.
            if (!a.T.isNull() && a.T != 'L')
                Mismatch();
            type = Make('L');
            return "NOT " + Paren(s);
        }
        if (!a.T.isNull() && CatOf(a.T) != TCat::Number)
            Mismatch();
        type = a;
        type.Const = false;
        return "-" + Paren(s);
    }
    case TExprKind::Binary: {
        const QString& op = e.Op;
        const bool compare = op == "=" || op == "==" || op == "<>" || op == "<" || op == ">" || op == "<="
            || op == ">=";
        TType a, b;
        // Comparison operands go through CompareOperand, so text sides lose their trailing blanks
        // before they meet.
        const QString l = compare ? CompareOperand(*e.Args[0], a) : Expr(*e.Args[0], a);
        const QString r = compare ? CompareOperand(*e.Args[1], b) : Expr(*e.Args[1], b);
        const TCat ca = CatOf(a.T), cb = CatOf(b.T);
        if (op == "AND" || op == "OR") {
            if ((ca != TCat::Unknown && ca != TCat::Logical) || (cb != TCat::Unknown && cb != TCat::Logical))
                Mismatch();
            type = Make('L');
            // A chain of one operator stays flat: SQLite's parser takes only so many nested parentheses.
            const TExpr& left = *e.Args[0];
            // When the left operand is itself the same operator, as in (a AND b) AND c, it is
            // emitted without new parentheses: "(a) AND (b) AND (c)".
            const bool chain = left.Kind == TExprKind::Binary && left.Op == op;
            return (chain ? l : Paren(l)) + " " + op + " " + Paren(r);
        }
        if (compare) {
            // Date and datetime compare with each other; otherwise the two known categories must
            // match, and an untyped side fits anything.
            const bool dates = (ca == TCat::Date || ca == TCat::DateTime) && (cb == TCat::Date || cb == TCat::DateTime);
            if (ca != TCat::Unknown && cb != TCat::Unknown && ca != cb && !dates)
                Mismatch();
            type = Make('L');
            // == becomes plain =, and any text side makes the whole comparison use COLLATE vfpc.
            const QString sqlOp = (op == "==") ? QStringLiteral("=") : op;
            if (ca == TCat::Text || cb == TCat::Text)
                return Paren(l) + " " + sqlOp + " " + Paren(r) + " COLLATE vfpc";
            return Paren(l) + " " + sqlOp + " " + Paren(r);
        }
        if (op == "+") {
            if (ca == TCat::Text || cb == TCat::Text) {
                if ((ca != TCat::Text && ca != TCat::Unknown) || (cb != TCat::Text && cb != TCat::Unknown))
                    Mismatch();
                // A text column keeps its padding when joined to other text.
                auto padded = [](const QString& s, const TType& t) {
                    // A fixed-width C operand is padded back to its width first: 'AB' from a C(4)
                    // column joined to the literal 'X' gives 'AB  X', width 4+1 = 5.
                    return (t.T == 'C' && t.Fixed) ? "vfp_padr(" + s + "," + QString::number(t.W) + ")" : Paren(s);
                };
                type = Make('C', a.W + b.W, 0, a.Fixed && b.Fixed && a.T == 'C' && b.T == 'C');
                return "(" + padded(l, a) + " || " + padded(r, b) + ")";
            }
            if (ca == TCat::Logical || cb == TCat::Logical)
                Mismatch();
            // With an untyped side, vfp_add decides at run time, and the type comes from the typed
            // side.
            if (ca == TCat::Unknown || cb == TCat::Unknown) {
                type = ca == TCat::Unknown ? b : a;
                type.Const = false;
                return "vfp_add(" + l + "," + r + ")";
            }
            if ((ca == TCat::Date || ca == TCat::DateTime) && (cb == TCat::Date || cb == TCat::DateTime))
                Mismatch();
            // Datetimes are held in days here, so seconds added are divided by 86400: a datetime
            // plus 3600 moves one hour.
            if (ca == TCat::DateTime) {
                type = a;
                return "(" + Paren(l) + " + " + Paren(r) + " / 86400.0)";
            }
            if (cb == TCat::DateTime) {
                type = b;
                return "(" + Paren(l) + " / 86400.0 + " + Paren(r) + ")";
            }
            // Date plus number stays a date. Numbers get one more than the wider width and the
            // larger decimals: N(5,2) + N(8,0) gives N(9,2).
            type = ca == TCat::Date ? a
                                    : (cb == TCat::Date ? b : Make('N', std::max(a.W, b.W) + 1, std::max(a.D, b.D)));
            return "(" + Paren(l) + " + " + Paren(r) + ")";
        }
        if (op == "-") {
            if (ca == TCat::Text || cb == TCat::Text || ca == TCat::Logical || cb == TCat::Logical)
                Mismatch();
            if (ca == TCat::DateTime && cb == TCat::DateTime) {
                // Two datetimes subtract to whole seconds, rounded.
                type = Make('N', 12, 0);
                return "round((" + Paren(l) + " - " + Paren(r) + ") * 86400.0)";
            }
            if (ca == TCat::Date && cb == TCat::Date) {
                // Two dates subtract to a day count.
                type = Make('N', 10, 0);
                return "(" + Paren(l) + " - " + Paren(r) + ")";
            }
            if ((ca == TCat::Date || ca == TCat::DateTime) != (cb == TCat::Date || cb == TCat::DateTime)
                && ca != TCat::Unknown && cb != TCat::Unknown && (cb == TCat::Date || cb == TCat::DateTime))
                Mismatch();
            // Datetime minus a number of seconds is divided by 86400, as for +.
            if (ca == TCat::DateTime && cb == TCat::Number) {
                type = a;
                return "(" + Paren(l) + " - " + Paren(r) + " / 86400.0)";
            }
            if ((ca == TCat::Date && cb == TCat::DateTime) || (ca == TCat::DateTime && cb == TCat::Date))
                Mismatch();
            // Date minus number stays a date; other number pairs widen as for +.
            type = ca == TCat::Date ? a : Make('N', std::max(a.W, b.W) + 1, std::max(a.D, b.D));
            return "(" + Paren(l) + " - " + Paren(r) + ")";
        }
        if (op == "*" || op == "/") {
            if ((ca != TCat::Unknown && ca != TCat::Number) || (cb != TCat::Unknown && cb != TCat::Number))
                Mismatch();
            if (op == "*") {
                // Products add widths and decimals, capped at 20 and 8: N(6,2) * N(5,1) gives
                // N(11,3).
                type = Make('N', std::min(20, a.W + b.W), std::min(a.D + b.D, 8));
                return "(" + Paren(l) + " * " + Paren(r) + ")";
            }
            type = Make('N', 20, std::max(2, std::max(a.D, b.D)));
            // Multiplying by 1.0 makes integer operands divide in floating point; the result is
            // N(20) with at least 2 decimals.
            return "(" + Paren(l) + " * 1.0 / " + Paren(r) + ")";
        }
        // Any other binary operator is a mismatch.
        Mismatch();
    }
    case TExprKind::InList: {
        TType a;
        const QString l = CompareOperand(*e.Args[0], a);
        QStringList items;
        // The whole IN compares under vfpc if the left side or any item is text; every item is
        // trimmed like a comparison operand.
        bool text = CatOf(a.T) == TCat::Text;
        for (size_t i = 1; i < e.Args.size(); ++i) {
            TType t;
            items << CompareOperand(*e.Args[i], t);
            if (CatOf(t.T) == TCat::Text)
                text = true;
        }
        type = Make('L');
        return Paren(l) + (text ? " COLLATE vfpc" : "") + (e.Negated ? " NOT IN (" : " IN (") + items.join(", ") + ")";
    }
    case TExprKind::InSelect: {
        TType a;
        const QString l = CompareOperand(*e.Args[0], a);
        std::vector<TVfpColumn> cols;
        // m_depth counts subselect nesting so that nested selects add no record order; the catch
        // restores it when Select throws.
        ++m_depth;
        QString sub;
        try {
            // Asks the subselect to rtrim its text results so they match the trimmed left operand.
            m_trimNextSelect = true;
            sub = Select(*e.Sub, cols);
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        // IN (SELECT ...) needs exactly one result column.
        if (cols.size() != 1)
            throw EVardunError(QStringLiteral("SQL: Subquery must return exactly one column"));
        const bool text = CatOf(a.T) == TCat::Text || cols[0].IsText();
        type = Make('L');
        return Paren(l) + (text ? " COLLATE vfpc" : "") + (e.Negated ? " NOT IN (" : " IN (") + sub + ")";
    }
    case TExprKind::IsNull: {
        TType a;
        const QString l = Expr(*e.Args[0], a);
        type = Make('L');
        return Paren(l) + (e.Negated ? " IS NOT NULL" : " IS NULL");
    }
    case TExprKind::Like: {
        TType a, b;
        const QString l = Expr(*e.Args[0], a);
        const QString r = Expr(*e.Args[1], b);
        type = Make('L');
        return Paren(l) + (e.Negated ? " NOT LIKE " : " LIKE ") + Paren(r);
    }
    }
    Mismatch();
}

QString TCompiler::Condition(const TExpr& e)
{
    TType t;
    const QString sql = Expr(e, t);
    // A condition must be logical or untyped, so a NULL literal passes.
    if (!t.T.isNull() && t.T != 'L')
        throw EVardunError(QStringLiteral("Operator/operand type mismatch: the condition is not logical"));
    return sql;
}

std::vector<TScopeTable> TCompiler::FromFrame(const TSelect& sel, QString& fromSql, std::vector<const TExpr*>& ons)
{
    std::vector<TScopeTable> frame;
    std::set<QString> seen;
    for (const TFromItem& item : sel.From) {
        const TVfpTable& def = m_engine.Table(item.Table);
        TScopeTable t;
        t.Def = &def;
        t.Aliased = !item.Alias.isEmpty();
        // Without an alias the lower-cased table name serves as the alias, and two FROM items
        // ending with the same name are rejected.
        t.Alias = (t.Aliased ? item.Alias : item.Table).toLower();
        if (!seen.insert(t.Alias).second)
            throw EVardunError(QStringLiteral("SQL: Alias name '%1' is already in use").arg(t.Alias.toUpper()));
        t.SqlRef = TVardunEngine::Quote(t.Alias);
        t.RidExpr = t.SqlRef + ".rowid";
        const QString ref = TVardunEngine::Quote(def.Name) + " AS " + t.SqlRef;
        switch (item.JoinKind) {
        case TFromItem::First: fromSql += ref; break;
        case TFromItem::Comma: fromSql += ", " + ref; break;
        // JOIN conditions cannot compile yet because this frame is not pushed, so a numbered %ONn%
        // marker is left in the text for SelectCore to replace once the frame's tables are in
        // scope.
        case TFromItem::Inner: fromSql += " JOIN " + ref + " ON %ON" + QString::number(ons.size()) + "%"; break;
        case TFromItem::Left: fromSql += " LEFT JOIN " + ref + " ON %ON" + QString::number(ons.size()) + "%"; break;
        }
        if (item.On)
            ons.push_back(item.On.get());
        frame.push_back(t);
    }
    return frame;
}

QString TCompiler::SelectCore(const TSelect& sel, std::vector<TItem>& items)
{
    // Saved and cleared so an aggregate inside a subselect does not mark the outer select; it is
    // restored once the items are compiled.
    const bool outerAggregate = m_aggregate;
    m_aggregate = false;
    QString from;
    std::vector<const TExpr*> ons;
    PushFrame(FromFrame(sel, from, ons));
    // A copy, so frames pushed later by subselects cannot invalidate it.
    const std::vector<TScopeTable> frame = m_frames.back();
    for (size_t i = 0; i < ons.size(); ++i)
        from.replace("%ON" + QString::number(i) + "%", Paren(Condition(*ons[i])));
    for (const TSelectItem& si : sel.Items) {
        if (si.Expr->Kind == TExprKind::Star) {
            bool any = false;
            for (const auto& t : frame) {
                // A qualified * takes a table by its alias, or by table name when it has no alias;
                // each column keeps its stored name.
                if (!si.Expr->Qualifier.isEmpty() && t.Alias != si.Expr->Qualifier.toLower()
                    && !(t.Def->Name == si.Expr->Qualifier.toLower() && !t.Aliased))
                    continue;
                any = true;
                for (const TVfpColumn& c : t.Def->Columns) {
                    TItem it;
                    it.Sql = t.SqlRef + "." + TVardunEngine::Quote(c.Name);
                    it.Type = Make(c.Type, c.Width, c.Decimals, c.Type == 'C');
                    it.Type.Trimmed = c.Type == 'C';
                    it.Name = c.Name;
                    it.NamedByColumn = true;
                    items.push_back(it);
                }
            }
            if (!any)
                throw EVardunError(QStringLiteral("SQL: Alias '%1' is not found").arg(si.Expr->Qualifier.toUpper()));
            continue;
        }
        TItem it;
        it.Sql = Expr(*si.Expr, it.Type);
        if (!si.Alias.isEmpty())
            it.Name = si.Alias;
        else if (si.Expr->Kind == TExprKind::Column) {
            it.Name = si.Expr->Name.toLower();
            it.NamedByColumn = true;
        }
        items.push_back(it);
    }
    // Now tells whether this select's items hold a one-argument MAX or MIN.
    const bool aggregate = m_aggregate;
    m_aggregate = outerAggregate;
    // %ITEMS% is left in the text for Select, which names the items only once the whole union
    // chain is known.
    QString sql = QStringLiteral("SELECT ") + (sel.Distinct ? "DISTINCT " : "") + "%ITEMS% FROM " + from;
    if (sel.Where)
        sql += " WHERE " + Condition(*sel.Where);
    // Rows come in record order unless the select orders them, as the tables give them.
    m_recordOrder.clear();
    // Record order is the rowid of each table in FROM order, kept only for a top-level,
    // non-DISTINCT, non-aggregate select. It is cleared on every call, so in a union the last part
    // decides, and Select uses it only when there is one part.
    if (!sel.Distinct && !aggregate && m_depth == 0)
        for (const auto& t : frame)
            m_recordOrder << t.RidExpr;
    return sql;
}

QString TCompiler::Select(const TSelect& sel, std::vector<TVfpColumn>& columns, bool positionalNames)
{
    // Reads and clears the trim request so it applies to this select alone, not to selects nested
    // inside it.
    const bool trimText = std::exchange(m_trimNextSelect, false);
    // Every select of the chain; names and types come from the first, widths from the widest.
    std::vector<QString> cores;
    std::vector<std::vector<TItem>> parts;
    int pushed = 0;
    for (const TSelect* s = &sel; s; s = s->Union.get()) {
        std::vector<TItem> items;
        cores.push_back(SelectCore(*s, items));
        ++pushed;
        // Each part of a union must have as many items as the first.
        if (!parts.empty() && items.size() != parts[0].size())
            throw EVardunError(QStringLiteral("SELECTs are not union compatible"));
        parts.push_back(std::move(items));
        if (s->Union)
            PopFrame(), --pushed; // only the last frame stays for ORDER BY of a single select
    }
    std::vector<TItem>& first = parts[0];
    // Names: unnamed expressions are EXP_n; names used twice get _A, _B ... in order.
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i].Name.isEmpty())
            first[i].Name = "exp_" + QString::number(i + 1);
    // Example: items named id, id, total become id_a, id_b, total; past 26 uses the suffix stays
    // _z.
    std::map<QString, int> counts, used;
    for (const auto& it : first)
        ++counts[it.Name];
    for (auto& it : first)
        if (counts[it.Name] > 1) {
            const int k = used[it.Name]++;
            it.Name += "_" + QString(QChar('a' + std::min(k, 25)));
        }
    for (size_t p = 1; p < parts.size(); ++p)
        for (size_t i = 0; i < first.size(); ++i) {
            // Union widening: an untyped first type takes the other part's type, categories must
            // agree, widths and decimals take the maxima, and the result is no longer fixed width.
            TType& a = first[i].Type;
            const TType& b = parts[p][i].Type;
            if (a.T.isNull())
                a = b;
            else if (!b.T.isNull() && CatOf(a.T) != CatOf(b.T))
                throw EVardunError(QStringLiteral("SELECTs are not union compatible"));
            a.W = std::max(a.W, b.W);
            a.D = std::max(a.D, b.D);
            a.Fixed = false;
        }
    columns.clear();
    for (const auto& it : first)
        columns.push_back(ColumnOfType(it.Name, it.Type));
    // Unknown widths are filled from the values after the run; mark them.
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i].Type.T.isNull() || (first[i].Type.T == 'C' && !first[i].Type.Fixed && !first[i].NamedByColumn))
            columns[i].Width = 0;

    QString sql;
    for (size_t p = 0; p < parts.size(); ++p) {
        QStringList list;
        for (size_t i = 0; i < parts[p].size(); ++i) {
            // positionalNames gives _1, _2 ... in place of the result names.
            const QString name = positionalNames ? "_" + QString::number(i + 1) : first[i].Name;
            const TItem& item = parts[p][i];
            // Only text not already trimmed is wrapped, and only when this select was asked to
            // trim, as an IN subselect is.
            const bool trim = trimText && CatOf(item.Type.T) == TCat::Text && !item.Type.Trimmed;
            list << (trim ? "rtrim(" + item.Sql + ",' ')" : item.Sql) + " AS " + TVardunEngine::Quote(name);
        }
        QString core = cores[p];
        core.replace(QStringLiteral("%ITEMS%"), list.join(", "));
        if (p > 0)
            sql += sel.UnionAll ? " UNION ALL " : " UNION ";
        sql += core;
    }
    if (!sel.OrderBy.empty()) {
        QStringList order;
        for (const TOrderItem& o : sel.OrderBy) {
            const TExpr& x = *o.Expr;
            QString term;
            // A numeric literal orders by result position from 1 to the item count. A column name
            // matching a result name orders by that position; in a union even a qualified name is
            // matched that way. Anything else is compiled against the last frame, which a union
            // does not allow.
            if (x.Kind == TExprKind::Literal && x.LiteralType == 'N') {
                const int k = x.Value.toInt();
                if (k < 1 || k > int(first.size()))
                    throw EVardunError(QStringLiteral("SQL: ORDER BY clause is invalid"));
                term = QString::number(k);
            } else if (x.Kind == TExprKind::Column && (parts.size() > 1 || x.Qualifier.isEmpty())) {
                for (size_t i = 0; i < first.size() && term.isEmpty(); ++i)
                    if (first[i].Name == x.Name.toLower())
                        term = QString::number(i + 1);
            }
            if (term.isEmpty()) {
                if (parts.size() > 1)
                    throw EVardunError(QStringLiteral("SQL: ORDER BY clause is invalid"));
                TType t;
                term = Expr(x, t);
            }
            order << term + (o.Descending ? " DESC" : "");
        }
        sql += " ORDER BY " + order.join(", ");
    } else if (parts.size() == 1 && !m_recordOrder.isEmpty()) {
        sql += " ORDER BY " + m_recordOrder.join(", ");
    }
    // Pops the frames this call still has pushed, which is the last part's one.
    while (pushed-- > 0)
        PopFrame();
    return sql;
}

} // namespace vardun
