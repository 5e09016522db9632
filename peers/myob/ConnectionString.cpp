/*
 * Parses key=value connection strings into an ordered list of pairs and renders them back with the
 * secrets hidden. Parse walks the text once and splits at ';' outside braces. Lookups scan the
 * pairs without letter case and take the first match. Masked works on parsed pairs; MaskRaw works
 * on raw text that may not parse.
 */
#include "ConnectionString.h"
#include "Ado.h"
#include "DriverConnection.h"
#include <QRegularExpression>

namespace MyobDriver {

namespace {
// The key is trimmed and upper-cased first, so " pwd " counts as a secret too.
bool IsSecretKey(const QString& key)
{
    const QString k = key.trimmed().toUpper();
    return k == "PWD" || k == "KEY" || k == "PASSWORD";
}

[[noreturn]] void Malformed(const QString& why)
{
    // The message carries only the reason, never the string itself, which may hold a password.
    throw Ado::EOleException(deBadConnectionString, "Connection string or key not valid: " + why, "08001");
}
} // namespace

ConnectionString ConnectionString::Parse(const QString& text)
{
    ConnectionString result;
    const int n = int(text.size());
    int i = 0;
    // Each pass reads one part, starting at i. Empty parts, as in ";;" or a trailing ";", are
    // skipped.
    while (i < n) {
        // key
        int eq = -1;
        int j = i;
        while (j < n && text[j] != ';' && text[j] != '=')
            ++j;
        if (j >= n || text[j] == ';') {
            if (!text.mid(i, j - i).trimmed().isEmpty())
                Malformed("a part without \"=\"");
            // When j reached n, i becomes n + 1 and the loop ends.
            i = j + 1;
            continue;
        }
        eq = j;
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            Malformed("a part without a key");
        // value
        int k = eq + 1;
        while (k < n && text[k].isSpace())
            ++k;
        QString value;
        // A braced value runs to the first single "}", and "}}" stands for one "}". For example,
        // {a;b}}c} gives the value a;b}c.
        if (k < n && text[k] == '{') {
            ++k;
            bool closed = false;
            while (k < n) {
                if (text[k] == '}') {
                    if (k + 1 < n && text[k + 1] == '}') {
                        value += '}';
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                value += text[k++];
            }
            if (!closed)
                Malformed("a value in braces without its closing brace (key " + key + ")");
            // After the closing brace, only spaces may come before the next ';'.
            while (k < n && text[k] != ';') {
                if (!text[k].isSpace())
                    Malformed("text after a closing brace (key " + key + ")");
                ++k;
            }
        } else {
            int end = k;
            while (end < n && text[end] != ';')
                ++end;
            // An unbraced value is trimmed and may contain '=': A=x=y gives key A and value x=y.
            value = text.mid(k, end - k).trimmed();
            k = end;
        }
        result.m_pairs.append({key, value});
        i = k + 1;
    }
    return result;
}

bool ConnectionString::Has(const QString& key) const
{
    for (const auto& p : m_pairs)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionString::Value(const QString& key, const QString& def) const
{
    for (const auto& p : m_pairs)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    return def;
}

// Secrets are shown as ****. Other values that hold ';' or braces, and the Driver value, are
// wrapped in braces with "}" doubled, so the output parses back to the same pairs. Each part ends
// in ';', and parts are joined by a space.
QString ConnectionString::Masked() const
{
    QStringList parts;
    for (const auto& p : m_pairs) {
        QString v = IsSecretKey(p.first) ? QStringLiteral("****") : p.second;
        if (!IsSecretKey(p.first)
            && (v.contains(';') || v.contains('{') || v.contains('}')
                || p.first.compare("Driver", Qt::CaseInsensitive) == 0))
            v = "{" + QString(v).replace("}", "}}") + "}";
        parts << p.first + "=" + v + ";";
    }
    return parts.join(' ');
}

QString ConnectionString::MaskRaw(const QString& text)
{
    // Groups 1 and 2 keep the separator and the "KEY=" text. The value is replaced up to the next
    // ';', or, when it is braced, to its closing brace. An unclosed brace is still masked to the
    // end.
    static const QRegularExpression secret(R"((^|;)(\s*(?:PWD|KEY|PASSWORD)\s*=)(\s*\{(?:[^}]|\}\})*\}?|[^;]*))",
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(secret, "\\1\\2****");
    return out;
}

} // namespace MyobDriver
