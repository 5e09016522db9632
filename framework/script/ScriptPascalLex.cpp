/*
 * Turns Pascal-style script source into a flat token list, stopping at the first error. Lex builds
 * a Lexer over a reference to the source, and Run alternates SkipBlanks, which eats whitespace and
 * the three comment forms, with Next, which hands off to identifier, Number, String or symbol
 * scanning. All scanners share the position state m_i, m_line and m_lineStart, and Column is
 * derived from the last two. Fail keeps only the first error, and Run stops once one is set; a
 * clean run ends the list with an End token.
 */
#include "ScriptPascalLex.h"
#include <QSet>

namespace pascal {

namespace {

// Words are stored upper-case and looked up with the token's upper-cased text, so keywords match
// in any case; the set is built once on first call.
const QSet<QString>& Keywords()
{
    static const QSet<QString> words{
        QStringLiteral("AND"),       QStringLiteral("ARRAY"),    QStringLiteral("BEGIN"),  QStringLiteral("CASE"),
        QStringLiteral("CONST"),     QStringLiteral("DIV"),      QStringLiteral("DO"),     QStringLiteral("DOWNTO"),
        QStringLiteral("ELSE"),      QStringLiteral("END"),      QStringLiteral("EXCEPT"), QStringLiteral("FINALLY"),
        QStringLiteral("FOR"),       QStringLiteral("FUNCTION"), QStringLiteral("IF"),     QStringLiteral("IN"),
        QStringLiteral("MOD"),       QStringLiteral("NOT"),      QStringLiteral("OF"),     QStringLiteral("OR"),
        QStringLiteral("PROCEDURE"), QStringLiteral("PROGRAM"),  QStringLiteral("RAISE"),  QStringLiteral("REPEAT"),
        QStringLiteral("SHL"),       QStringLiteral("SHR"),      QStringLiteral("THEN"),   QStringLiteral("TO"),
        QStringLiteral("TRY"),       QStringLiteral("TYPE"),     QStringLiteral("UNTIL"),  QStringLiteral("USES"),
        QStringLiteral("VAR"),       QStringLiteral("WHILE"),    QStringLiteral("WITH"),   QStringLiteral("XOR"),
        QStringLiteral("IS"),        QStringLiteral("AS"),       QStringLiteral("NIL")};
    return words;
}

class Lexer {
public:
    // Only a reference to the source is kept, so the string must outlive the Lexer; Lex keeps its
    // argument alive for the whole of Run.
    explicit Lexer(const QString& s) : m_s(s) {}

    LexResult Run()
    {
        LexResult r;
        while (true) {
            // Blanks are skipped before the end test, so trailing whitespace or comments never
            // yield a token.
            SkipBlanks();
            if (!m_error.isEmpty())
                break;
            if (m_i >= m_s.size()) {
                // The End token sits one column past the last character, with start and end
                // positions equal.
                Token end;
                end.Kind = TokKind::End;
                end.Line = end.EndLine = m_line;
                end.Column = end.EndColumn = Column();
                r.Tokens.push_back(end);
                break;
            }
            Token t;
            // False means Next has already recorded an error.
            if (!Next(t))
                break;
            r.Tokens.push_back(t);
        }
        // On error the list holds only the tokens lexed so far and has no End token.
        if (!m_error.isEmpty()) {
            r.ErrorMsg = m_error;
            r.ErrorLine = m_errorLine;
            r.ErrorColumn = m_errorColumn;
        }
        return r;
    }

private:
    // Past the end this yields a null QChar, so lookaheads such as At(m_i + 1) need no bounds
    // check and simply fail to match.
    QChar At(qsizetype i) const { return i < m_s.size() ? m_s.at(i) : QChar(); }
    // 1-based: when m_i equals m_lineStart, the column is 1.
    int Column() const { return int(m_i - m_lineStart) + 1; }
    // Every step over a character that may be a newline must go through here to keep m_line and
    // m_lineStart right; requires m_i < size.
    void Advance()
    {
        if (m_s.at(m_i) == QLatin1Char('\n')) {
            ++m_line;
            m_lineStart = m_i + 1;
        }
        ++m_i;
    }
    void Fail(const QString& message, int line, int column)
    {
        // The first error wins, so a later failure cannot hide the real cause.
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorLine = line;
            m_errorColumn = column;
        }
    }

    void SkipBlanks()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c.isSpace()) {
                Advance();
            } else if (c == QLatin1Char('/') && At(m_i + 1) == QLatin1Char('/')) {
                // The newline itself is left for the next pass, where isSpace consumes it through
                // Advance.
                while (m_i < m_s.size() && m_s.at(m_i) != QLatin1Char('\n'))
                    Advance();
            } else if (c == QLatin1Char('{') || (c == QLatin1Char('(') && At(m_i + 1) == QLatin1Char('*'))) {
                // An unterminated comment is reported at its opening brace or parenthesis, not at
                // the end of input.
                const int line = m_line, column = Column();
                const QString close = c == QLatin1Char('{') ? QStringLiteral("}") : QStringLiteral("*)");
                m_i += c == QLatin1Char('{') ? 1 : 2;
                // Comments do not nest: "(* a { b *)" ends at the first "*)", and a brace comment
                // ends at the first "}".
                while (m_i < m_s.size() && !QStringView(m_s).mid(m_i).startsWith(close))
                    Advance();
                if (m_i >= m_s.size()) {
                    Fail(QStringLiteral("Unterminated comment"), line, column);
                    return;
                }
                m_i += close.size();
            } else {
                return;
            }
        }
    }

    // Requires m_i < size and a non-blank character. After consuming, Column() - 1 gives the last
    // character: "abc" starting at column 5 leaves Column() at 8, so EndColumn is 7.
    bool Next(Token& t)
    {
        t.Line = m_line;
        t.Column = Column();
        const QChar c = m_s.at(m_i);
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_')))
                ++m_i;
            t.Text = m_s.mid(start, m_i - start);
            t.Upper = t.Text.toUpper();
            t.Kind = Keywords().contains(t.Upper) ? TokKind::Keyword : TokKind::Ident;
        } else if (c.isDigit() || (c == QLatin1Char('$') && IsHex(At(m_i + 1)))) {
            Number(t);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            if (!String(t))
                return false;
        } else {
            // Two-character symbols are tried before single ones, so ":=" and ".." are not split
            // into two tokens.
            static const char* const pairs[] = {":=", "<=", ">=", "<>", ".."};
            t.Kind = TokKind::Symbol;
            for (const char* p : pairs) {
                if (QStringView(m_s).mid(m_i).startsWith(QLatin1String(p))) {
                    t.Text = QLatin1String(p);
                    break;
                }
            }
            if (t.Text.isEmpty()) {
                static const QString singles = QStringLiteral("()[],;:.=<>+-*/^@");
                if (!singles.contains(c)) {
                    Fail(QStringLiteral("Illegal character in input file: '%1'").arg(c), t.Line, t.Column);
                    return false;
                }
                t.Text = c;
            }
            // Symbols keep their text in Upper so Token::Is compares them literally.
            t.Upper = t.Text;
            m_i += t.Text.size();
        }
        t.EndLine = m_line;
        t.EndColumn = Column() - 1;
        return true;
    }

    static bool IsHex(QChar c)
    {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    }

    // "$1F" becomes an Int with Text "0x1F". Decimals take a fraction only when a digit follows
    // the point and an exponent only when a digit, optionally after a sign, follows 'e', so "1e"
    // yields Int "1" followed by the identifier "e".
    void Number(Token& t)
    {
        const qsizetype start = m_i;
        if (m_s.at(m_i) == QLatin1Char('$')) {
            ++m_i;
            while (m_i < m_s.size() && IsHex(m_s.at(m_i)))
                ++m_i;
            t.Kind = TokKind::Int;
            t.Text = QStringLiteral("0x") + m_s.mid(start + 1, m_i - start - 1);
            t.Upper = t.Text;
            return;
        }
        t.Kind = TokKind::Int;
        while (m_i < m_s.size() && m_s.at(m_i).isDigit())
            ++m_i;
        // "1..5" is a range, not a number with a point.
        if (At(m_i) == QLatin1Char('.') && At(m_i + 1).isDigit()) {
            t.Kind = TokKind::Float;
            ++m_i;
            while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                ++m_i;
        }
        if ((At(m_i) == QLatin1Char('e') || At(m_i) == QLatin1Char('E'))
            && (At(m_i + 1).isDigit()
                || ((At(m_i + 1) == QLatin1Char('+') || At(m_i + 1) == QLatin1Char('-')) && At(m_i + 2).isDigit()))) {
            t.Kind = TokKind::Float;
            // Skips the 'e' plus either the sign or the first exponent digit; the loop then takes
            // any remaining digits.
            m_i += 2;
            while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                ++m_i;
        }
        t.Text = m_s.mid(start, m_i - start);
        t.Upper = t.Text;
    }

    // 'it''s'#13#10'next' is one string.
    bool String(Token& t)
    {
        // Quoted pieces and #codes are joined for as long as they directly follow one another; the
        // first other character, including a blank, ends the token.
        t.Kind = TokKind::String;
        QString value;
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c == QLatin1Char('\'')) {
                const int column = Column();
                ++m_i;
                while (true) {
                    // A quoted piece cannot cross a line break; the error points at its opening
                    // quote.
                    if (m_i >= m_s.size() || m_s.at(m_i) == QLatin1Char('\n')) {
                        Fail(QStringLiteral("Unterminated string"), m_line, column);
                        return false;
                    }
                    if (m_s.at(m_i) == QLatin1Char('\'')) {
                        if (At(m_i + 1) == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            m_i += 2;
                            continue;
                        }
                        ++m_i;
                        break;
                    }
                    value += m_s.at(m_i);
                    ++m_i;
                }
            } else if (c == QLatin1Char('#')) {
                const int column = Column();
                ++m_i;
                const qsizetype start = m_i;
                bool ok = false;
                uint code = 0;
                // "#$41" is read as hex and "#65" as decimal. A '#' with no digits makes toUInt
                // fail, and codes above 0xFFFF are rejected because the value is added as a single
                // UTF-16 unit.
                if (At(m_i) == QLatin1Char('$')) {
                    ++m_i;
                    while (m_i < m_s.size() && IsHex(m_s.at(m_i)))
                        ++m_i;
                    code = m_s.mid(start + 1, m_i - start - 1).toUInt(&ok, 16);
                } else {
                    while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                        ++m_i;
                    code = m_s.mid(start, m_i - start).toUInt(&ok, 10);
                }
                if (!ok || code > 0xFFFF) {
                    Fail(QStringLiteral("Invalid character code"), m_line, column);
                    return false;
                }
                value += QChar(char16_t(code));
            } else {
                break;
            }
        }
        t.Text = value;
        // Every string token gets the same Upper, a single quote, so Is("'") matches any string
        // and the value never reaches keyword or symbol comparisons.
        t.Upper = QStringLiteral("'");
        return true;
    }

    const QString& m_s;
    qsizetype m_i = 0;
    qsizetype m_lineStart = 0;
    int m_line = 1;
    QString m_error;
    // Both stay 0 when no error occurs.
    int m_errorLine = 0, m_errorColumn = 0;
};

} // namespace

LexResult Lex(const QString& source)
{
    return Lexer(source).Run();
}

} // namespace pascal
