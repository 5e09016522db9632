// The run-time library every language calls, and JScript's by-reference forms.
#include "DateTime.h"
#include "ScriptRuntime.h"
#include "script_fixtures.h"
#include <gtest/gtest.h>

namespace {

// Works like RunPascal but for any language and with no arguments: a compile error comes back as
// "compile: ..." text and a run-time error as "error: ...".
QString Eval(const QString& language, const QString& program, const QString& routine)
{
    ScriptFixture f;
    f.script.SetLanguage(language);
    const QString error = f.Load(program);
    if (!error.isEmpty())
        return QStringLiteral("compile: ") + error;
    try {
        // A named, empty list, because the routine takes no arguments.
        QVariantList none;
        return f.script.CallRoutine(routine, none).toString();
    } catch (const EScriptError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

} // namespace

TEST(ScriptRuntime, TheLibraryGivesTheSameResultsInPascalAndJScript)
{
    struct Case {
        const char* pascal; // an expression
        const char* jscript; // the same call in JScript
        const char* result;
    };
    // Worked values: StrToInt(' 17 ') + StrToInt('$1F') is 17 + 31 = 48, with the spaces ignored
    // and "$" marking hex. StrToIntDef falls back to -1 on '12x'. Copy('ab', 0, 5) gives "ab",
    // while a start past the end gives the empty string. Pos gives 3, or 0 when the text is
    // absent. Pascal writes the tab as #9, and JScript writes it as "\t" inside its string. 45292
    // prints as 2024-01-01 and its .5 as 12:00.
    const Case cases[] = {
        {"IntToStr(-42)", "IntToStr(-42)", "-42"},
        {"IntToStr(StrToInt(' 17 ') + StrToInt('$1F'))", "IntToStr(StrToInt(' 17 ') + StrToInt('$1F'))", "48"},
        {"StrToIntDef('12x', -1)", "StrToIntDef('12x', -1)", "-1"},
        {"FloatToStr(2.5) + ' ' + FloatToStr(1/3)", "FloatToStr(2.5) + ' ' + FloatToStr(1/3)", "2.5 0.333333333333333"},
        {"StrToFloat('1.25') * 2", "StrToFloat('1.25') * 2", "2.5"},
        {"FormatFloat('#,##0.00', 1234567.891)", "FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
        {"Format('%s has %d lines, %.2f', ['Job', 3, 2.5])", "Format('%s has %d lines, %.2f', ['Job', 3, 2.5])",
         "Job has 3 lines, 2.50"},
        {"Copy('Invoice', 3, 3) + Copy('ab', 0, 5) + Copy('ab', 5, 1)",
         "Copy('Invoice', 3, 3) + Copy('ab', 0, 5) + Copy('ab', 5, 1)", "voiab"},
        {"IntToStr(Pos('vo', 'Invoice')) + IntToStr(Pos('x', 'Invoice'))",
         "IntToStr(Pos('vo', 'Invoice')) + IntToStr(Pos('x', 'Invoice'))", "30"},
        {"Length('abc') + Length('')", "Length('abc') + Length('')", "3"},
        {"UpperCase('MiXed é') + LowerCase('MiXed')", "UpperCase('MiXed é') + LowerCase('MiXed')", "MIXED émixed"},
        {"'[' + Trim('  a b ' + #9) + ']'", "'[' + Trim('  a b \\t') + ']'", "[a b]"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', 45292.5)", "FormatDateTime('yyyy-mm-dd hh:nn', 45292.5)",
         "2024-01-01 12:00"},
        {"DateToStr(45292)", "DateToStr(45292)", "2024-01-01"},
        {"(Now - Date >= 0) and (Now - Date < 1)", "(Now() - Date() >= 0) && (Now() - Date() < 1)", "true"},
        {"StrToInt('abc')", "StrToInt('abc')", "error: 'abc' is not a valid integer value in \"F\" at line %1"},
        {"StrToFloat('1,5')", "StrToFloat('1,5')",
         "error: '1,5' is not a valid floating point value in \"F\" at line %1"},
    };
    // Both languages run each case, and their texts must match the same expected result.
    for (const Case& c : cases) {
        const QString pascal = Eval(
            QStringLiteral("PascalScript"),
            QStringLiteral("function F: Variant;\nbegin\n  Result := %1;\nend;").arg(QString::fromUtf8(c.pascal)),
            QStringLiteral("F"));
        const QString jscript = Eval(
            QStringLiteral("JScript"),
            QStringLiteral("function F() {\n  return %1;\n}").arg(QString::fromUtf8(c.jscript)), QStringLiteral("F"));
        // An error of the library names the line of its call: line 3 of the Pascal, 2 of the JScript.
        EXPECT_EQ(pascal, QString::fromUtf8(c.result).replace(QLatin1String("%1"), QLatin1String("3"))) << c.pascal;
        EXPECT_EQ(jscript, QString::fromUtf8(c.result).replace(QLatin1String("%1"), QLatin1String("2"))) << c.jscript;
    }
}

// 'abcdef' becomes "aef" after Delete(s, 2, 3) and "aXYef" after Insert at 2. Delete from position
// 10, past the end, changes nothing, and Insert at 0 puts "<" in front, giving "<aXYef".
TEST(ScriptRuntime, DeleteAndInsertChangeTheStringTheyAreGiven)
{
    EXPECT_EQ(
        Eval(QStringLiteral("PascalScript"),
             QStringLiteral("function F: String;\nvar s: String;\nbegin\n  s := 'abcdef';\n  Delete(s, 2, 3);\n"
                            "  Insert('XY', s, 2);\n  Delete(s, 10, 1);\n  Insert('<', s, 0);\n  Result := s;\nend;"),
             QStringLiteral("F")),
        QStringLiteral("<aXYef"));
    // JScript has no variables by reference: the changed text comes back, and a { value } changes.
    EXPECT_EQ(Eval(QStringLiteral("JScript"),
                   QStringLiteral("function F() {\n  var s = Delete('abcdef', 2, 3);\n  var r = { value: 'abc' };\n"
                                  "  Insert('-', r, 2);\n  return s + ' ' + r.value;\n}"),
                   QStringLiteral("F")),
              QStringLiteral("aef a-bc"));
    // "new Date()" stays JavaScript's date.
    EXPECT_EQ(
        Eval(QStringLiteral("JScript"),
             QStringLiteral(
                 "function F() { var d = new Date(2024, 0, 31); return (d instanceof Date) + ' ' + d.getDate(); }"),
             QStringLiteral("F")),
        QStringLiteral("true 31"));
}

TEST(ScriptRuntime, FormatFloatPatterns)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"0.00", 2.675, "2.68"},
        {"0.00", -0.001, "0.00"},
        {"#.##", 0.5, ".5"},
        {"0.###", 1.5, "1.5"},
        {"000", 7, "007"},
        {"#,##0", -1234567, "-1,234,567"},
        {"$#,##0.00;($#,##0.00)", -12.5, "($12.50)"},
        {"0.00;-0.00;'nil'", 0, "nil"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"", 0.1, "0.1"},
        {"'Total: '0.0", 3, "Total: 3.0"},
    };
    // The ";" sections are positive, negative and zero: -12.5 takes "($#,##0.00)" with no minus
    // sign, and 0 takes the quoted 'nil'. -0.001 rounds to "0.00" with no sign. Quoted text is
    // copied as it stands, and an empty format gives the plain number.
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFormatFloat(QLatin1String(c.format), c.value), QLatin1String(c.text))
            << c.format << " " << c.value;
}

TEST(ScriptRuntime, ShowMessageGoesToThePluginsDebugLogNeverToABox)
{
    // Each language's BeforeLoad routine calls ShowMessage, and the text must land in the
    // account's debug lines. JScript calls DisplayName() as a method, while Pascal reads it as a
    // property.
    for (const char* language : {"PascalScript", "JScript"}) {
        ScriptFixture f;
        f.script.SetLanguage(QLatin1String(language));
        const bool pascal = QLatin1String(language) == QLatin1String("PascalScript");
        ASSERT_EQ(
            f.Load(pascal ? QStringLiteral(
                       "procedure Script_Plugin_BeforeLoad(Account: TScriptTestAccount; Conduit: TScriptTestConduit);\n"
                       "begin\n  ShowMessage('hello ' + Account.DisplayName);\nend;")
                          : QStringLiteral("function Script_Plugin_BeforeLoad(Account, Conduit) {\n"
                                           "  ShowMessage('hello ' + Account.DisplayName());\n}")),
            QString());
        // The account is given the fixture's script, so RunScriptEvent finds the routine there.
        f.account.SetScript(&f.script);
        TScriptTestConduit conduit(&f.account, &f.account);
        EXPECT_TRUE(f.account.RunScriptEvent(QStringLiteral("Script_Plugin_BeforeLoad"), &conduit, nullptr, nullptr));
        EXPECT_EQ(f.account.DebugLines, QStringList{QStringLiteral("hello Script Plugin")}) << language;
    }
}

TEST(JScript, ByReferenceArgumentsWorkAsAssignedOrThroughValue)
{
    ScriptFixture f;
    // Accept is passed by reference. Both a plain assignment and an assignment to Accept.value
    // write back, and Compared reads Accept as the value true. Untouched holds braces inside a
    // string, a comment and a regular expression that must not end its body, so Accept stays true.
    // The brace inside Templated's template literal likewise stays inside the text and becomes
    // Accept's value "}".
    ASSERT_EQ(f.Load(QStringLiteral(
                  "function Plain ( TAcct, TConduit, TItem, Accept ) { Accept = false; }\n"
                  "function Dotted ( TAcct, TConduit, TItem, Accept ) { Accept.value = false; }\n"
                  "function Compared ( A, C, I, Accept ) { if (Accept == true) Accept = 'was ' + Accept; }\n"
                  "function Untouched ( A, C, I, Accept ) { var s = 'function f() { }'; /* { */ var r = /}/; }\n"
                  "function Thrown ( A, C, I, Accept ) { Accept = false; throw new Error('stop'); }\n"
                  "var Expressed = function ( A, C, I, Accept ) { Accept.value = false; };\n"
                  "function Templated ( A, C, I, Accept ) { var t = `${ { a: '}' }.a }`; Accept = t; }")),
              QString());
    struct Case {
        const char* routine;
        const char* after;
    };
    for (const Case c : {Case{"Plain", "false"}, Case{"Dotted", "false"}, Case{"Compared", "was true"},
                         Case{"Untouched", "true"}, Case{"Expressed", "false"}, Case{"Templated", "}"}}) {
        // A fresh list for each routine, because each call writes Accept back into args[3].
        QVariantList args{QVariant(), QVariant(), QVariant(), true};
        f.script.CallRoutine(QLatin1String(c.routine), args, {false, false, false, true});
        EXPECT_EQ(args[3].toString(), QLatin1String(c.after)) << c.routine;
    }
    QVariantList args{QVariant(), QVariant(), QVariant(), true};
    // Thrown assigns Accept and then throws, and the call raises EScriptError; what args[3] holds
    // afterwards is not checked.
    EXPECT_THROW(f.script.CallRoutine(QStringLiteral("Thrown"), args, {false, false, false, true}), EScriptError);
}
