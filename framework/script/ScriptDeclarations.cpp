/*
 * Rewrites PascalScript declarations for the script editor in C++Script, BasicScript or JScript
 * form, and turns the run-time library table into records the engine checks calls against. Params
 * splits a parameter list into one Param per name, which Routine then formats per language, with
 * CppType and BasicType mapping a few Pascal type names. ScriptDeclarationIn tries a routine, a
 * property, an enumeration and then a class pattern in that order, and returns the text unchanged
 * when none matches or the language is Pascal. ParseRoutine reuses Params to count arguments and
 * by-reference positions. LibraryFunctions parses kRuntimeLibrary once into a static vector, and
 * ScriptRuntimeEntries repackages that vector.
 */
#include "Script.h"
#include "ScriptBackEnd.h"
#include <QRegularExpression>

// The engine registers its declarations as PascalScript writes them; the script editor shows them
// as the user's language writes them.

namespace {

// One parameter name. Every name of a group shares its type, mode and default flag; Type stays
// empty when the group has no colon.
struct Param {
    QString Name;
    QString Type;
    bool ByRef = false;
    bool Optional = false; // declared with a default
};

// "const A, B: string; var C: Integer" (types may be missing).
std::vector<Param> Params(const QString& text)
{
    // For "const A, B: string; var C: Integer" this yields A and B with type "string", not by
    // reference, then C with type "Integer", by reference.
    std::vector<Param> out;
    for (QString group : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        group = group.trimmed();
        bool byRef = false;
        // A "const" group stays by value and only "var" or "out" set ByRef; the mode word and its
        // spaces are cut off before the names are read.
        static const QRegularExpression mode(QStringLiteral("^(var|const|out)\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = mode.match(group);
        if (m.hasMatch()) {
            byRef = m.captured(1).compare(QLatin1String("const"), Qt::CaseInsensitive) != 0;
            group = group.mid(m.capturedLength());
        }
        // A default marks the whole group as optional, and its value is dropped on the next line.
        // "Incr: Integer = 1" gives Optional with type "Integer".
        const bool optional = group.contains(QLatin1Char('='));
        group = group.section(QLatin1Char('='), 0, 0);
        // section(':', 1) keeps everything after the first colon, so the type is the whole rest of
        // the group, trimmed.
        const QString type = group.contains(QLatin1Char(':')) ? group.section(QLatin1Char(':'), 1).trimmed()
                                                              : QString();
        // Empty pieces between commas are skipped, so "A,,B" gives two names.
        for (const QString& name : group.section(QLatin1Char(':'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.push_back({name.trimmed(), type, byRef, optional});
    }
    return out;
}

// Compares without regard to case; a name it does not know comes back in its own spelling, and an
// empty type becomes Variant.
QString CppType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("STRING"))
        return QStringLiteral("string");
    if (t == QLatin1String("INTEGER") || t == QLatin1String("LONGINT"))
        return QStringLiteral("int");
    if (t == QLatin1String("BOOLEAN"))
        return QStringLiteral("bool");
    // TDateTime is shown as double, like the floating types.
    if (t == QLatin1String("DOUBLE") || t == QLatin1String("EXTENDED") || t == QLatin1String("TDATETIME"))
        return QStringLiteral("double");
    return type.isEmpty() ? QStringLiteral("Variant") : type.trimmed();
}

// Has no floating-point mapping, so Extended and Double keep their Pascal spelling in BasicScript.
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

// For function StrToIntDef(s: String; Default: Integer): Integer, C++ gives "int
// StrToIntDef(string s, int Default)", Basic gives "function StrToIntDef(s As String, Default As
// Integer) As Integer", and the default branch gives "function StrToIntDef(s, Default)".
QString Routine(TScriptLanguage language, const QString& kind, const QString& name, const std::vector<Param>& params,
                const QString& result)
{
    QStringList list;
    for (const Param& p : params) {
        switch (language) {
        case TScriptLanguage::Cpp:
            // A by-reference parameter takes "&" after its type, as in "int& i".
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
    // Procedures and constructors both count as not returning a value here.
    const bool isFunction = kind.compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    switch (language) {
    case TScriptLanguage::Cpp:
        // A C++ constructor is written with no result type at all, not even void.
        if (kind.compare(QLatin1String("constructor"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("%1(%2)").arg(name, args);
        return QStringLiteral("%1 %2(%3)").arg(isFunction ? CppType(result) : QStringLiteral("void"), name, args);
    case TScriptLanguage::Basic:
        if (isFunction)
            return QStringLiteral("function %1(%2) As %3").arg(name, args, BasicType(result));
        return QStringLiteral("sub %1(%2)").arg(name, args);
    // Only JScript reaches this branch in practice, because ScriptDeclarationIn returns Pascal
    // text before it gets here.
    default: return QStringLiteral("function %1(%2)").arg(name, args);
    }
}

} // namespace

// Pascal text comes back untouched. Otherwise the trimmed text is tried against each pattern in
// turn, and the first one that matches decides the form.
QString ScriptDeclarationIn(TScriptLanguage language, const QString& declaration)
{
    if (language == TScriptLanguage::Pascal)
        return declaration;
    const QString d = declaration.trimmed();

    // The parameter text is everything between the first "(" and the last ")". "function Pi:
    // Extended;" matches with empty parameters and result "Extended".
    static const QRegularExpression routine(
        QStringLiteral("^(procedure|function|constructor)\\s+(\\w+)\\s*(?:\\((.*)\\))?\\s*(?::\\s*(\\w+))?\\s*;?$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = routine.match(d);
    if (m.hasMatch())
        return Routine(language, m.captured(1), m.captured(2), Params(m.captured(3)), m.captured(4));

    // Captures the name, an optional index type in brackets, the type, and whatever follows as the
    // accessor text.
    static const QRegularExpression property(
        QStringLiteral("^property\\s+(\\w+)\\s*(?:\\[(\\w+)\\])?\\s*:\\s*(\\w+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    m = property.match(d);
    if (m.hasMatch()) {
        const QString name = m.captured(1), index = m.captured(2), type = m.captured(3);
        // "read" is looked for first and as a plain substring, so text that has both read and
        // default shows " (read)".
        const QString rest = m.captured(4).contains(QLatin1String("read"), Qt::CaseInsensitive)
            ? QStringLiteral(" (read)")
            : m.captured(4).contains(QLatin1String("default"), Qt::CaseInsensitive) ? QStringLiteral(" (default)")
                                                                                    : QString();
        switch (language) {
        case TScriptLanguage::Cpp:
            // "property Items[Integer]: String read" gives "string Items[int] (read)" in C++,
            // "property Items(Index As Integer) As String (read)" in Basic, and "Items[index]
            // (read)" otherwise.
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

    // "type TKind = (kA, kB);" gives "enum TKind { kA, kB }" in C++ and "enum TKind: kA, kB" in
    // Basic; the values are shown as written.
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

    // This pattern allows no trailing semicolon. A class without a parent reads the same in every
    // language.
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
    // Text that matches no pattern is returned as given, not trimmed.
    return declaration;
}

namespace {

// The run-time library of every language, by category, as PascalScript declares it. A function is
// added here and implemented in ScriptRuntime.cpp.
const char* const kRuntimeLibrary[][2] = {
    {"ctConv", "function IntToStr(i: Integer): String;"},
    {"ctConv", "function FloatToStr(e: Extended): String;"},
    {"ctConv", "function DateToStr(e: Extended): String;"},
    {"ctConv", "function TimeToStr(e: Extended): String;"},
    {"ctConv", "function DateTimeToStr(e: Extended): String;"},
    {"ctConv", "function VarToStr(v: Variant): String;"},
    {"ctConv", "function StrToInt(s: String): Integer;"},
    {"ctConv", "function StrToIntDef(s: String; Default: Integer): Integer;"},
    {"ctConv", "function StrToFloat(s: String): Extended;"},
    {"ctConv", "function StrToDate(s: String): Extended;"},
    {"ctConv", "function StrToTime(s: String): Extended;"},
    {"ctConv", "function StrToDateTime(s: String): Extended;"},
    {"ctFormat", "function Format(Fmt: String; Args: array): String;"},
    {"ctFormat", "function FormatFloat(Fmt: String; Value: Extended): String;"},
    {"ctFormat", "function FormatDateTime(Fmt: String; DateTime: TDateTime): String;"},
    {"ctFormat", "function FormatMaskText(EditMask: String; Value: String): String;"},
    {"ctDate", "function EncodeDate(Year, Month, Day: Word): TDateTime;"},
    {"ctDate", "procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word);"},
    {"ctDate", "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;"},
    {"ctDate", "procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word);"},
    {"ctDate", "function Date: TDateTime;"},
    {"ctDate", "function Time: TDateTime;"},
    {"ctDate", "function Now: TDateTime;"},
    {"ctDate", "function DayOfWeek(aDate: TDateTime): Integer;"},
    {"ctDate", "function IsLeapYear(Year: Word): Boolean;"},
    {"ctDate", "function DaysInMonth(nYear, nMonth: Integer): Integer;"},
    {"ctString", "function Length(s: Variant): Integer;"},
    {"ctString", "function Copy(s: String; From, Count: Integer): String;"},
    {"ctString", "function Pos(Substr, s: String): Integer;"},
    {"ctString", "procedure Delete(var s: String; From, Count: Integer);"},
    {"ctString", "procedure Insert(s: String; var s2: String; Pos: Integer);"},
    {"ctString", "function UpperCase(s: String): String;"},
    {"ctString", "function LowerCase(s: String): String;"},
    {"ctString", "function Trim(s: String): String;"},
    {"ctString", "function NameCase(s: String): String;"},
    {"ctString", "function CompareText(s, s1: String): Integer;"},
    {"ctString", "function Chr(i: Integer): Char;"},
    {"ctString", "function Ord(ch: Variant): Integer;"},
    {"ctString", "procedure SetLength(var S: Variant; L: Integer);"},
    {"ctMath", "function Round(e: Extended): Integer;"},
    {"ctMath", "function Trunc(e: Extended): Integer;"},
    {"ctMath", "function Int(e: Extended): Integer;"},
    {"ctMath", "function Frac(X: Extended): Extended;"},
    {"ctMath", "function Sqrt(e: Extended): Extended;"},
    {"ctMath", "function Abs(e: Extended): Extended;"},
    {"ctMath", "function Sin(e: Extended): Extended;"},
    {"ctMath", "function Cos(e: Extended): Extended;"},
    {"ctMath", "function ArcTan(X: Extended): Extended;"},
    {"ctMath", "function Tan(X: Extended): Extended;"},
    {"ctMath", "function Exp(X: Extended): Extended;"},
    {"ctMath", "function Ln(X: Extended): Extended;"},
    {"ctMath", "function Pi: Extended;"},
    {"ctOther", "procedure Inc(var i: Integer; Incr: Integer = 1);"},
    {"ctOther", "procedure Dec(var i: Integer; Decr: Integer = 1);"},
    {"ctOther", "procedure RaiseException(Param: String);"},
    {"ctOther", "procedure ShowMessage(Msg: Variant);"},
    {"ctOther", "procedure Randomize;"},
    {"ctOther", "function Random: Extended;"},
    {"ctOther", "function ValidInt(cInt: String): Boolean;"},
    {"ctOther", "function ValidFloat(cFlt: String): Boolean;"},
    {"ctOther", "function ValidDate(cDate: String): Boolean;"},
    {"ctOther", "function VarArrayCreate(Bounds: array; Typ: Integer): Variant;"},
};

} // namespace

namespace ScriptBack {

// Unlike the editor's pattern, this one allows spaces around the text and rejects constructors. On
// no match it returns false and leaves f as it was. Inc gives ByRef {true, false}, MinArgs 1 and
// MaxArgs 2.
bool ParseRoutine(const QString& declaration, TLibraryFunction& f)
{
    static const QRegularExpression routine(
        QStringLiteral("^\\s*(procedure|function)\\s+(\\w+)\\s*(?:\\((.*)\\))?\\s*(?::\\s*(\\w+))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = routine.match(declaration);
    if (!m.hasMatch())
        return false;
    f.Declaration = declaration;
    f.Name = m.captured(2);
    f.IsFunction = m.captured(1).compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    // Procedures get Ty::Unknown as their result.
    f.Result = f.IsFunction ? TypeOfName(m.captured(4)) : Ty::Unknown;
    // f is cleared and counted afresh, so the same record can be parsed into more than once.
    f.ByRef.clear();
    f.MinArgs = 0;
    for (const Param& p : Params(m.captured(3))) {
        f.ByRef.push_back(p.ByRef);
        if (!p.Optional)
            ++f.MinArgs;
    }
    f.MaxArgs = int(f.ByRef.size());
    return true;
}

// Built on the first call and shared afterwards. Each record takes its category from the first
// column of the table.
const std::vector<TLibraryFunction>& LibraryFunctions()
{
    static const std::vector<TLibraryFunction> functions = [] {
        std::vector<TLibraryFunction> out;
        for (const auto& entry : kRuntimeLibrary) {
            TLibraryFunction f;
            const bool parsed = ParseRoutine(QString::fromLatin1(entry[1]), f);
            // Debug builds stop on a table entry the parser rejects; the cast on the next line
            // keeps release builds free of the unused-variable warning.
            Q_ASSERT(parsed);
            (void)parsed;
            f.Category = QString::fromLatin1(entry[0]);
            out.push_back(std::move(f));
        }
        return out;
    }();
    return functions;
}

} // namespace ScriptBack

// One entry per library function, in table order, with an empty middle field and the Pascal
// declaration as the last.
const std::vector<TScriptEntry>& ScriptRuntimeEntries()
{
    static const std::vector<TScriptEntry> entries = [] {
        std::vector<TScriptEntry> out;
        for (const ScriptBack::TLibraryFunction& f : ScriptBack::LibraryFunctions())
            out.push_back({f.Category, QString(), f.Declaration});
        return out;
    }();
    return entries;
}
