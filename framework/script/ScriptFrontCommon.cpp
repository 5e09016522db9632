/*
 * Shared helpers for the script front ends. Mark and Layout go together: a front end puts
 * Mark(line) between pieces of its output, and Layout later turns those marks into line breaks.
 * JsString and SafeName make user text and names fit for the JavaScript output, and Runtime
 * supplies the helper functions that output calls. GlobalCache asks the engine once per name and
 * remembers the answer.
 */
#include "ScriptFrontCommon.h"
#include <QSet>

namespace ScriptFrontCommon {

// Characters 1 and 2 frame the line number, so a mark cannot be mistaken for code text.
QString Mark(int line)
{
    return QChar(1) + QString::number(line) + QChar(2);
}

// Pads with newlines until the output reaches each mark's line. For example, "a", Mark(3), "b"
// becomes "a\n\nb". A mark at or before the current line adds nothing, so that piece stays on the
// line already reached.
QString Layout(const QString& marked)
{
    QString out;
    out.reserve(marked.size());
    int line = 1;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        const QChar c = marked.at(i);
        if (c == QChar(1)) {
            int target = 0;
            // Reads the decimal digits up to the closing character 2; i is left on it, so the
            // loop's ++i steps past it.
            for (++i; i < marked.size() && marked.at(i) != QChar(2); ++i)
                target = target * 10 + marked.at(i).digitValue();
            for (; line < target; ++line)
                out += QLatin1Char('\n');
            continue;
        }
        // Newlines already in the text count too, so later marks pad only the remaining distance.
        if (c == QLatin1Char('\n'))
            ++line;
        out += c;
    }
    return out;
}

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
    static const QSet<QString> reserved = {
        QStringLiteral("arguments"), QStringLiteral("await"),      QStringLiteral("break"),
        QStringLiteral("case"),      QStringLiteral("catch"),      QStringLiteral("class"),
        QStringLiteral("const"),     QStringLiteral("continue"),   QStringLiteral("debugger"),
        QStringLiteral("default"),   QStringLiteral("delete"),     QStringLiteral("do"),
        QStringLiteral("else"),      QStringLiteral("enum"),       QStringLiteral("eval"),
        QStringLiteral("export"),    QStringLiteral("extends"),    QStringLiteral("false"),
        QStringLiteral("finally"),   QStringLiteral("for"),        QStringLiteral("function"),
        QStringLiteral("if"),        QStringLiteral("implements"), QStringLiteral("import"),
        QStringLiteral("in"),        QStringLiteral("instanceof"), QStringLiteral("interface"),
        QStringLiteral("let"),       QStringLiteral("new"),        QStringLiteral("null"),
        QStringLiteral("package"),   QStringLiteral("private"),    QStringLiteral("protected"),
        QStringLiteral("public"),    QStringLiteral("return"),     QStringLiteral("static"),
        QStringLiteral("super"),     QStringLiteral("switch"),     QStringLiteral("this"),
        QStringLiteral("throw"),     QStringLiteral("true"),       QStringLiteral("try"),
        QStringLiteral("typeof"),    QStringLiteral("var"),        QStringLiteral("void"),
        QStringLiteral("while"),     QStringLiteral("with"),       QStringLiteral("yield"),
        QStringLiteral("undefined"), QStringLiteral("NaN"),        QStringLiteral("Infinity"),
        QStringLiteral("Object"),    QStringLiteral("Array"),      QStringLiteral("Math"),
        QStringLiteral("Proxy"),     QStringLiteral("Function"),   QStringLiteral("Error"),
    };
    // Both checks are case-sensitive: "class" becomes "class$" but "Class" is kept. Any user name
    // starting with "__tw_" gets the "$" too, so it cannot collide with a runtime helper.
    if (reserved.contains(name) || name.startsWith(QLatin1String("__tw_")))
        return name + QLatin1Char('$');
    return name;
}

// Delete stores into argument 0 and Insert into argument 1; any other name gives -1.
int ChangedArgument(const QString& canonical)
{
    if (canonical == QLatin1String("Delete"))
        return 0;
    if (canonical == QLatin1String("Insert"))
        return 1;
    return -1;
}

bool WritesArguments(const QString& name)
{
    // The comparison ignores case, so "newitem" matches as well.
    return name.compare(QLatin1String("NewItem"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("VarClear"), Qt::CaseInsensitive) == 0;
}

// Booleans act as -1 and 0 in bitwise operators, matching the languages' True. __tw_not of null or
// undefined is true. __tw_dim(n, v) builds n + 1 elements (indexes 0 to n), so __tw_dim(2, 0) is
// [0, 0, 0].
QString Runtime()
{
    // A member read that names a method without arguments calls it, as the languages read it.
    return QStringLiteral(
        "function __tw_v(x) { return typeof x === 'function' ? x() : x; }\n"
        "function __tw_str(x) { return x == null ? '' : x === true ? 'True' : x === false ? 'False' : '' + x; }\n"
        "function __tw_cat(a, b) { return __tw_str(a) + __tw_str(b); }\n"
        "function __tw_n(x) { return x === true ? -1 : x === false ? 0 : x; }\n"
        "function __tw_and(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a && b : __tw_n(a) & "
        "__tw_n(b); }\n"
        "function __tw_or(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a || b : __tw_n(a) | "
        "__tw_n(b); }\n"
        "function __tw_xor(a, b) { return typeof a === 'boolean' && typeof b === 'boolean' ? a !== b : __tw_n(a) ^ "
        "__tw_n(b); }\n"
        "function __tw_not(a) { return typeof a === 'boolean' ? !a : a == null ? true : ~__tw_n(a); }\n"
        "function __tw_idiv(a, b) { if (b == 0) throw new Error('Division by zero'); return Math.trunc(a / b); }\n"
        "function __tw_mod(a, b) { if (b == 0) throw new Error('Division by zero'); return a % b; }\n"
        "var __tw_t;\n"
        "function __tw_native(f, args, back) {\n"
        "  var boxes = [], out = [], i;\n"
        "  for (i = 0; i < args.length; ++i) boxes.push({ value: args[i] });\n"
        "  var r = f.apply(null, boxes);\n"
        "  for (i = 0; i < boxes.length; ++i) out.push(boxes[i].value);\n"
        "  back(out);\n"
        "  return r;\n"
        "}\n"
        "function __tw_dim(n, v) { var a = []; for (var i = 0; i <= n; i++) a.push(v); return a; }\n");
}

QString GlobalCache::Find(const QString& name)
{
    // The key ignores case, but the engine is asked with the first spelling seen. Every later
    // spelling of the same name gets that answer.
    const QString key = name.toLower();
    auto it = m_known.constFind(key);
    if (it != m_known.constEnd())
        return *it;
    // When m_globals tests false, the answer is an empty string. An empty answer is also stored,
    // so a name the engine does not know is asked about only once.
    const QString found = m_globals ? m_globals(name) : QString();
    m_known.insert(key, found);
    return found;
}

} // namespace ScriptFrontCommon
