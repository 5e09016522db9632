/*
 * Parses the small expression language of report layouts into a tree of TReportExpr nodes and
 * evaluates that tree against the rows a report is on. TReportParser is a recursive-descent
 * parser: Next() cuts one token ahead, and Or, And, Not and Term call each other from the loosest
 * binding down to single values. Every field or dataset the text names is appended to the caller's
 * field list, and nodes keep only an index into it; that list must be resolved (Index filled in)
 * and handed to EvalReportExpr through TReportContext::Fields. Evaluation reads each dataset at
 * the row TReportContext::Sources gives for its lower-case name, and Sum and Count walk a
 * dataset's rows themselves.
 */
#include "ReportExpression.h"
#include "Format.h"
#include "ReportEngine.h"

bool ReportTruth(const TReportValue& v)
{
    // Invalid and null values are false before any type is looked at, so an empty field never
    // counts as true.
    if (!v.Data.isValid() || v.Data.isNull())
        return false;
    switch (v.Data.typeId()) {
    case QMetaType::Bool: return v.Data.toBool();
    // Text is false when, once trimmed, it is empty, "0" or any case of "false"; " False " is
    // therefore false, while "no" is true.
    case QMetaType::QString: {
        const QString s = v.Data.toString().trimmed();
        return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    default: return v.Data.toDouble() != 0;
    }
}

namespace {

// Reads a value as a number for Compare; returns false for invalid or null values and for text or
// other types that do not convert, leaving the caller to compare them as text.
bool AsNumber(const TReportValue& v, double& out)
{
    if (!v.Data.isValid() || v.Data.isNull())
        return false;
    if (v.Data.typeId() == QMetaType::QString)
        return TryStrToFloat(v.Data.toString(), out);
    // Booleans become 1 and 0 so that they order against numbers.
    if (v.Data.typeId() == QMetaType::Bool) {
        out = v.Data.toBool() ? 1 : 0;
        return true;
    }
    bool ok = false;
    out = v.Data.toDouble(&ok);
    return ok;
}

// Returns only the sign that matters: numeric order when both sides convert, otherwise
// QString::compare of their text. So 2 against 10 gives -1, but "abc" against 5 compares the texts
// "abc" and "5".
int Compare(const TReportValue& a, const TReportValue& b)
{
    double x = 0, y = 0;
    if (AsNumber(a, x) && AsNumber(b, y))
        return x < y ? -1 : x > y ? 1 : 0;
    return QString::compare(a.Data.toString(), b.Data.toString());
}

// ---- parsing --------------------------------------------------------------------------------------

class TReportParser {
public:
    // Keeps a reference to the caller's field list: entries appended before a later failure stay
    // in it after the exception.
    TReportParser(const QString& text, std::vector<TReportFieldRef>& fields) : m_text(text), m_fields(fields) {}

    std::unique_ptr<TReportExpr> Parse()
    {
        // Loads the first token; every parsing method expects m_token to already hold the next
        // unread token.
        Next();
        auto e = Or();
        // Anything left over is an error; "a = b = c", for instance, stops at the second "="
        // because a comparison takes one Term on each side.
        if (m_token != tkEnd)
            Fail(QStringLiteral("unexpected \"%1\"").arg(m_lexeme));
        return e;
    }

private:
    enum TToken { tkEnd, tkName, tkNumber, tkString, tkOp, tkOpen, tkClose, tkComma };

    [[noreturn]] void Fail(const QString& why) const
    {
        throw EReportError(QStringLiteral("Bad expression \"%1\": %2").arg(m_text, why));
    }

    // Cuts the next token from m_pos into m_token and m_lexeme, skipping white space first; at the
    // end of the text the token is tkEnd with an empty lexeme.
    void Next()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        m_lexeme.clear();
        if (m_pos >= m_text.size()) {
            m_token = tkEnd;
            return;
        }
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char(',')) {
            m_token = tkComma;
            m_lexeme = c;
            ++m_pos;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            m_token = c == QLatin1Char('(') ? tkOpen : tkClose;
            m_lexeme = c;
            ++m_pos;
        } else if (c == QLatin1Char('[')) {
            // A bracketed name runs to the first "]" and may hold spaces; its trimmed text is then
            // treated exactly like a bare name, so "[Page]" is the variable page.
            const qsizetype end = m_text.indexOf(QLatin1Char(']'), m_pos);
            if (end < 0)
                Fail(QStringLiteral("missing \"]\""));
            m_token = tkName;
            m_lexeme = m_text.mid(m_pos + 1, end - m_pos - 1).trimmed();
            m_pos = end + 1;
        } else if (c == QLatin1Char('\'')) {
            m_token = tkString;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    Fail(QStringLiteral("unterminated text"));
                // Inside quotes a doubled quote stands for one quote: 'it''s' becomes it's.
                if (m_text[m_pos] == QLatin1Char('\'')) {
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
                        m_lexeme += QLatin1Char('\'');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                m_lexeme += m_text[m_pos++];
            }
        } else if (c.isDigit() || (c == QLatin1Char('-') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            m_token = tkNumber;
            m_lexeme += m_text[m_pos++];
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                m_lexeme += m_text[m_pos++];
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Names may hold dots, which is how DataSet.Field arrives as one token.
            m_token = tkName;
            while (m_pos < m_text.size()
                   && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')
                       || m_text[m_pos] == QLatin1Char('.')))
                m_lexeme += m_text[m_pos++];
        } else {
            m_token = tkOp;
            // The two-character operators come before "<", ">" and "=", so "<>" and "<=" are not
            // read as "<" followed by another operator.
            static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
            for (const char* op : ops) {
                if (m_text.mid(m_pos).startsWith(QLatin1String(op))) {
                    m_lexeme = QLatin1String(op);
                    m_pos += m_lexeme.size();
                    return;
                }
            }
            Fail(QStringLiteral("unexpected \"%1\"").arg(c));
        }
    }

    // Keywords are names compared without case; a keyword only counts where the grammar looks for
    // it.
    bool IsWord(const char* word) const
    {
        return m_token == tkName && m_lexeme.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Builds an operator node; for ekNot the right operand is null, and Op is set only for
    // comparisons.
    static std::unique_ptr<TReportExpr> Binary(TReportExpr::TKind kind, std::unique_ptr<TReportExpr> l,
                                               std::unique_ptr<TReportExpr> r, const QString& op = QString())
    {
        auto e = std::make_unique<TReportExpr>();
        e->Kind = kind;
        e->Op = op;
        e->Left = std::move(l);
        e->Right = std::move(r);
        return e;
    }

    // "or" binds loosest and chains to the left: "a or b or c" is (a or b) or c.
    std::unique_ptr<TReportExpr> Or()
    {
        auto e = And();
        while (IsWord("or")) {
            Next();
            e = Binary(TReportExpr::ekOr, std::move(e), And());
        }
        return e;
    }

    std::unique_ptr<TReportExpr> And()
    {
        auto e = Not();
        while (IsWord("and")) {
            Next();
            e = Binary(TReportExpr::ekAnd, std::move(e), Not());
        }
        return e;
    }

    // "not" applies to a whole comparison, so "not a = b" means not (a = b); at most one
    // comparison operator follows a Term.
    std::unique_ptr<TReportExpr> Not()
    {
        if (IsWord("not")) {
            Next();
            return Binary(TReportExpr::ekNot, Not(), nullptr);
        }
        auto e = Term();
        if (m_token == tkOp) {
            const QString op = m_lexeme;
            Next();
            e = Binary(TReportExpr::ekCompare, std::move(e), Term(), op);
        }
        return e;
    }

    // Sum(DataSet.Field) and Count(DataSet), each over the rows of the dataset, or with a
    // condition after a comma over the rows it holds for: Sum(Logs.Value, not Logs.Success).
    std::unique_ptr<TReportExpr> Aggregate(const QString& name)
    {
        auto e = std::make_unique<TReportExpr>();
        // Only Sum and Count are known; any other name followed by "(" fails here.
        const bool sum = name.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0;
        if (!sum && name.compare(QLatin1String("count"), Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("unknown function \"%1\"").arg(name));
        Next();
        if (m_token != tkName)
            Fail(sum ? QStringLiteral("Sum needs DataSet.Field") : QStringLiteral("Count needs a DataSet"));
        if (sum) {
            e->Kind = TReportExpr::ekSum;
            e->Field = AddField(m_lexeme);
        } else {
            // Count takes a dataset name alone; the entry it adds has no field and keeps Index -1.
            if (m_lexeme.contains(QLatin1Char('.')))
                Fail(QStringLiteral("Count needs a DataSet, not \"%1\"").arg(m_lexeme));
            e->Kind = TReportExpr::ekCount;
            e->Field = AddDataSet(m_lexeme);
        }
        Next();
        if (m_token == tkComma) {
            Next();
            // The row condition is a full expression and is evaluated per row of the aggregated
            // dataset.
            e->RowCondition = Or();
        }
        if (m_token != tkClose)
            Fail(QStringLiteral("missing \")\""));
        Next();
        return e;
    }

    // Each occurrence appends its own entry, even for a name already in the list, and returns its
    // index. Key is the lower-case dataset name used for lookups in TReportContext::Sources.
    int AddDataSet(const QString& name)
    {
        TReportFieldRef ref;
        ref.DataSet = name;
        ref.Key = name.toLower();
        m_fields.push_back(ref);
        return int(m_fields.size()) - 1;
    }

    int AddField(const QString& name)
    {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // Exactly one dot with text on both sides: "Logs.Value" passes, while ".Value", "Logs."
        // and "a.b.c" fail.
        if (dot <= 0 || dot == name.size() - 1 || name.indexOf(QLatin1Char('.'), dot + 1) >= 0)
            Fail(QStringLiteral("\"%1\" is not DataSet.Field").arg(name));
        TReportFieldRef ref;
        ref.DataSet = name.left(dot);
        ref.Field = name.mid(dot + 1);
        ref.Key = ref.DataSet.toLower();
        m_fields.push_back(ref);
        return int(m_fields.size()) - 1;
    }

    // Reads one operand; a node that stays ekLiteral by default carries its value in Literal.
    std::unique_ptr<TReportExpr> Term()
    {
        auto e = std::make_unique<TReportExpr>();
        switch (m_token) {
        case tkOpen: {
            Next();
            e = Or();
            if (m_token != tkClose)
                Fail(QStringLiteral("missing \")\""));
            Next();
            return e;
        }
        case tkNumber: {
            double value = 0;
            if (!TryStrToFloat(m_lexeme, value))
                Fail(QStringLiteral("bad number \"%1\"").arg(m_lexeme));
            // Numbers are kept as double, which EvalReportExpr reports as ftFloat.
            e->Literal = value;
            Next();
            return e;
        }
        case tkString:
            e->Literal = m_lexeme;
            Next();
            return e;
        case tkName: {
            const QString name = m_lexeme;
            Next();
            // true and false are checked first, in any case, so they can never be taken as names.
            if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                e->Literal = name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                return e;
            }
            // A name followed by "(" is a function call; a bare "count" without parentheses is the
            // row-count variable further down.
            if (m_token == tkOpen)
                return Aggregate(name);
            if (name.contains(QLatin1Char('.'))) {
                e->Kind = TReportExpr::ekField;
                e->Field = AddField(name);
                return e;
            }
            // Variables are stored in lower case, which is how EvalReportExpr matches them.
            static const char* const variables[] = {"page", "pages", "line", "count", "date", "time"};
            for (const char* v : variables)
                if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0) {
                    e->Kind = TReportExpr::ekVariable;
                    e->Variable = QLatin1String(v);
                    return e;
                }
            Fail(QStringLiteral("unknown name \"%1\"").arg(name));
        }
        default:
            // Fail throws, so no path leaves this switch without returning a node.
            Fail(m_token == tkEnd ? QStringLiteral("a value is missing")
                                  : QStringLiteral("unexpected \"%1\"").arg(m_lexeme));
        }
    }

    QString m_text;
    std::vector<TReportFieldRef>& m_fields;
    qsizetype m_pos = 0;
    TToken m_token = tkEnd;
    QString m_lexeme;
};

} // namespace

// Throws EReportError from Fail on text it cannot read; otherwise returns the tree and leaves the
// named fields appended to fields.
std::unique_ptr<TReportExpr> ParseReportExpr(const QString& text, std::vector<TReportFieldRef>& fields)
{
    return TReportParser(text, fields).Parse();
}

int ReportRowCount(const TDataSet* data)
{
    // A null or inactive dataset has no rows, which makes aggregates over it 0 and field reads
    // empty.
    return data && data->Active() ? data->RecordCount() : 0;
}

namespace {

TReportValue FieldValue(const TReportFieldRef& ref, const TReportContext& ctx)
{
    // A dataset missing from Sources yields a default TReportSource with null Data, so the field
    // reads as an empty value rather than failing.
    const TReportSource source = ctx.Sources.value(ref.Key);
    if (!source.Data || source.Row >= ReportRowCount(source.Data))
        return {};
    // The type comes from the dataset's field definition at the resolved Index, so Index must have
    // been set before evaluation.
    return {source.Data->RowValue(source.Row, ref.Index), source.Data->FieldDefs().Items(ref.Index).DataType};
}

} // namespace

TReportValue EvalReportExpr(const TReportExpr& e, const TReportContext& ctx)
{
    switch (e.Kind) {
    case TReportExpr::ekLiteral:
        return {e.Literal,
                e.Literal.typeId() == QMetaType::Bool         ? ftBoolean
                    : e.Literal.typeId() == QMetaType::Double ? ftFloat
                                                              : ftString};
    // Field indexes refer to ctx.Fields, which must be the same list the expression was parsed
    // into.
    case TReportExpr::ekField: return FieldValue((*ctx.Fields)[size_t(e.Field)], ctx);
    case TReportExpr::ekSum:
    case TReportExpr::ekCount: {
        const TReportFieldRef& ref = (*ctx.Fields)[size_t(e.Field)];
        TDataSet* data = ctx.Sources.value(ref.Key).Data;
        // Copies the context so that, for each row, only this dataset's source is moved to that
        // row; field references in the condition then read the current row, and other datasets
        // keep their rows from ctx.
        TReportContext rowContext = ctx;
        double sum = 0;
        int count = 0;
        for (int row = 0; row < ReportRowCount(data); ++row) {
            // Without a condition every row counts; with one, rows whose condition is not true are
            // skipped for both Sum and Count.
            if (e.RowCondition) {
                rowContext.Sources[ref.Key] = {data, row};
                if (!ReportTruth(EvalReportExpr(*e.RowCondition, rowContext)))
                    continue;
            }
            ++count;
            if (e.Kind == TReportExpr::ekSum)
                sum += data->RowValue(row, ref.Index).toDouble();
        }
        if (e.Kind == TReportExpr::ekCount)
            return {count, ftInteger};
        // Many amounts added show no binary drift in the last digits.
        return {RoundHalfEven(sum, 6), ftFloat};
    }
    case TReportExpr::ekVariable:
        if (e.Variable == QLatin1String("page"))
            return {ctx.Page, ftInteger};
        if (e.Variable == QLatin1String("pages"))
            return {ctx.Pages, ftInteger};
        if (e.Variable == QLatin1String("line"))
            return {ctx.Line, ftInteger};
        if (e.Variable == QLatin1String("count"))
            return {ctx.Count, ftInteger};
        if (e.Variable == QLatin1String("date"))
            return {FormatDateTime(QStringLiteral("yyyy-mm-dd"), ctx.Now), ftString};
        // The parser admits only six variable names, so whatever reaches this line is "time".
        return {FormatDateTime(QStringLiteral("hh:nn:ss"), ctx.Now), ftString};
    case TReportExpr::ekNot: return {!ReportTruth(EvalReportExpr(*e.Left, ctx)), ftBoolean};
    case TReportExpr::ekAnd:
        // C++ short-circuiting means the right side is not evaluated once the left side decides,
        // so an aggregate there is not computed.
        return {ReportTruth(EvalReportExpr(*e.Left, ctx)) && ReportTruth(EvalReportExpr(*e.Right, ctx)), ftBoolean};
    case TReportExpr::ekOr:
        return {ReportTruth(EvalReportExpr(*e.Left, ctx)) || ReportTruth(EvalReportExpr(*e.Right, ctx)), ftBoolean};
    case TReportExpr::ekCompare: {
        // Both sides are evaluated before comparing; the operator only picks which sign of c
        // counts as true.
        const int c = Compare(EvalReportExpr(*e.Left, ctx), EvalReportExpr(*e.Right, ctx));
        bool r = false;
        if (e.Op == QLatin1String("="))
            r = c == 0;
        else if (e.Op == QLatin1String("<>"))
            r = c != 0;
        else if (e.Op == QLatin1String("<"))
            r = c < 0;
        else if (e.Op == QLatin1String(">"))
            r = c > 0;
        else if (e.Op == QLatin1String("<="))
            r = c <= 0;
        else
            r = c >= 0;
        return {r, ftBoolean};
    }
    }
    // A kind outside the switch yields an empty value, which ReportTruth treats as false.
    return {};
}
