#include "Script.h"
#include <QRegularExpression>

// The engine registers its declarations as PascalScript writes them; the script editor shows them
// as the user's language writes them.

namespace {

struct Param {
    QString Name;
    QString Type;
    bool ByRef = false;
};

// "const A, B: string; var C: Integer" (types may be missing).
std::vector<Param> Params(const QString& text)
{
    std::vector<Param> out;
    for (QString group : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        group = group.trimmed();
        bool byRef = false;
        static const QRegularExpression mode(QStringLiteral("^(var|const|out)\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = mode.match(group);
        if (m.hasMatch()) {
            byRef = m.captured(1).compare(QLatin1String("const"), Qt::CaseInsensitive) != 0;
            group = group.mid(m.capturedLength());
        }
        const QString type = group.contains(QLatin1Char(':')) ? group.section(QLatin1Char(':'), 1).trimmed()
                                                              : QString();
        for (const QString& name : group.section(QLatin1Char(':'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.push_back({name.trimmed(), type, byRef});
    }
    return out;
}

QString CppType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("STRING"))
        return QStringLiteral("string");
    if (t == QLatin1String("INTEGER") || t == QLatin1String("LONGINT"))
        return QStringLiteral("int");
    if (t == QLatin1String("BOOLEAN"))
        return QStringLiteral("bool");
    if (t == QLatin1String("DOUBLE") || t == QLatin1String("EXTENDED") || t == QLatin1String("TDATETIME"))
        return QStringLiteral("double");
    return type.isEmpty() ? QStringLiteral("Variant") : type.trimmed();
}

QString BasicType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("STRING"))
        return QStringLiteral("String");
    if (t == QLatin1String("INTEGER") || t == QLatin1String("LONGINT"))
        return QStringLiteral("Integer");
    if (t == QLatin1String("BOOLEAN"))
        return QStringLiteral("Boolean");
    return type.isEmpty() ? QStringLiteral("Variant") : type.trimmed();
}

QString Routine(TScriptLanguage language, const QString& kind, const QString& name, const std::vector<Param>& params,
                const QString& result)
{
    QStringList list;
    for (const Param& p : params) {
        switch (language) {
        case TScriptLanguage::Cpp:
            list << CppType(p.Type) + (p.ByRef ? QStringLiteral("& ") : QStringLiteral(" ")) + p.Name;
            break;
        case TScriptLanguage::Basic:
            list << (p.ByRef ? QStringLiteral("ByRef ") : QString()) + p.Name + QStringLiteral(" As ")
                    + BasicType(p.Type);
            break;
        default: list << p.Name;
        }
    }
    const QString args = list.join(QLatin1String(", "));
    const bool isFunction = kind.compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    switch (language) {
    case TScriptLanguage::Cpp:
        if (kind.compare(QLatin1String("constructor"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("%1(%2)").arg(name, args);
        return QStringLiteral("%1 %2(%3)").arg(isFunction ? CppType(result) : QStringLiteral("void"), name, args);
    case TScriptLanguage::Basic:
        if (isFunction)
            return QStringLiteral("function %1(%2) As %3").arg(name, args, BasicType(result));
        return QStringLiteral("sub %1(%2)").arg(name, args);
    default: return QStringLiteral("function %1(%2)").arg(name, args);
    }
}

} // namespace

QString ScriptDeclarationIn(TScriptLanguage language, const QString& declaration)
{
    if (language == TScriptLanguage::Pascal)
        return declaration;
    const QString d = declaration.trimmed();

    static const QRegularExpression routine(
        QStringLiteral("^(procedure|function|constructor)\\s+(\\w+)\\s*(?:\\((.*)\\))?\\s*(?::\\s*(\\w+))?\\s*;?$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = routine.match(d);
    if (m.hasMatch())
        return Routine(language, m.captured(1), m.captured(2), Params(m.captured(3)), m.captured(4));

    static const QRegularExpression property(
        QStringLiteral("^property\\s+(\\w+)\\s*(?:\\[(\\w+)\\])?\\s*:\\s*(\\w+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    m = property.match(d);
    if (m.hasMatch()) {
        const QString name = m.captured(1), index = m.captured(2), type = m.captured(3);
        const QString rest = m.captured(4).contains(QLatin1String("read"), Qt::CaseInsensitive)
            ? QStringLiteral(" (read)")
            : m.captured(4).contains(QLatin1String("default"), Qt::CaseInsensitive) ? QStringLiteral(" (default)")
                                                                                    : QString();
        switch (language) {
        case TScriptLanguage::Cpp:
            return QStringLiteral("%1 %2%3%4")
                .arg(CppType(type), name, index.isEmpty() ? QString() : QStringLiteral("[%1]").arg(CppType(index)),
                     rest);
        case TScriptLanguage::Basic:
            return QStringLiteral("property %1%2 As %3%4")
                .arg(name, index.isEmpty() ? QString() : QStringLiteral("(Index As %1)").arg(BasicType(index)),
                     BasicType(type), rest);
        default: return name + (index.isEmpty() ? QString() : QStringLiteral("[index]")) + rest;
        }
    }

    static const QRegularExpression enumeration(QStringLiteral("^type\\s+(\\w+)\\s*=\\s*\\((.*)\\)\\s*;?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    m = enumeration.match(d);
    if (m.hasMatch()) {
        const QString name = m.captured(1), values = m.captured(2).trimmed();
        switch (language) {
        case TScriptLanguage::Cpp: return QStringLiteral("enum %1 { %2 }").arg(name, values);
        case TScriptLanguage::Basic: return QStringLiteral("enum %1: %2").arg(name, values);
        default: return QStringLiteral("%1: %2").arg(name, values);
        }
    }

    static const QRegularExpression cls(QStringLiteral("^class\\s+(\\w+)(?:\\((\\w+)\\))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    m = cls.match(d);
    if (m.hasMatch()) {
        const QString name = m.captured(1), parent = m.captured(2);
        if (parent.isEmpty())
            return QStringLiteral("class %1").arg(name);
        switch (language) {
        case TScriptLanguage::Cpp: return QStringLiteral("class %1 : public %2").arg(name, parent);
        case TScriptLanguage::Basic: return QStringLiteral("class %1 inherits %2").arg(name, parent);
        default: return QStringLiteral("class %1 extends %2").arg(name, parent);
        }
    }
    return declaration;
}

const std::vector<TScriptEntry>& ScriptRuntimeEntries()
{
    static const std::vector<TScriptEntry> entries{
        {QStringLiteral("ctConv"), QString(), QStringLiteral("function IntToStr(i: Integer): String;")},
        {QStringLiteral("ctConv"), QString(), QStringLiteral("function StrToInt(s: String): Integer;")},
        {QStringLiteral("ctConv"), QString(),
         QStringLiteral("function StrToIntDef(s: String; Default: Integer): Integer;")},
        {QStringLiteral("ctConv"), QString(), QStringLiteral("function FloatToStr(e: Double): String;")},
        {QStringLiteral("ctConv"), QString(), QStringLiteral("function StrToFloat(s: String): Double;")},
        {QStringLiteral("ctConv"), QString(),
         QStringLiteral("function FormatFloat(Fmt: String; Value: Double): String;")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function Format(Fmt: String; Args: array): String;")},
        {QStringLiteral("ctString"), QString(),
         QStringLiteral("function Copy(s: String; Index, Count: Integer): String;")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function Pos(Substr, s: String): Integer;")},
        {QStringLiteral("ctString"), QString(),
         QStringLiteral("procedure Delete(var s: String; Index, Count: Integer);")},
        {QStringLiteral("ctString"), QString(),
         QStringLiteral("procedure Insert(Substr: String; var s: String; Index: Integer);")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function Length(s: Variant): Integer;")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function UpperCase(s: String): String;")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function LowerCase(s: String): String;")},
        {QStringLiteral("ctString"), QString(), QStringLiteral("function Trim(s: String): String;")},
        {QStringLiteral("ctDate"), QString(), QStringLiteral("function Date: TDateTime;")},
        {QStringLiteral("ctDate"), QString(), QStringLiteral("function Now: TDateTime;")},
        {QStringLiteral("ctDate"), QString(),
         QStringLiteral("function FormatDateTime(Fmt: String; DateTime: TDateTime): String;")},
        {QStringLiteral("ctDate"), QString(), QStringLiteral("function DateToStr(e: TDateTime): String;")},
        {QStringLiteral("ctDialog"), QString(), QStringLiteral("procedure ShowMessage(Msg: String);")},
    };
    return entries;
}
