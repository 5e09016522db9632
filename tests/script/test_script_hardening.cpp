// Libraries that nest too deeply, run too long, hide a language line, write numbers each language
// reads its own way or do not compile: a clear compile error at the user's line and column, or the
// value the language gives.
#include "script_fixtures.h"
#include <QJSEngine>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Builds the string by appending text times times, reserving the full length once so that the
// 100000-fold inputs in these tests are not regrown on every append; a times of zero gives an
// empty string.
QString Repeat(const QString& text, int times)
{
    QString out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A routine Run (its header on line 3) whose result is Expression, written on line 5.
QString Returning(const QString& language, const QString& expression)
{
    if (language == QLatin1String("PascalScript"))
        return "function Run: Variant;\nbegin\n  Result := " + expression + ";\nend;\n";
    if (language == QLatin1String("C++Script"))
        return "int Run()\n{\n  return " + expression + ";\n}\n";
    if (language == QLatin1String("BasicScript"))
        return "function Run()\n\n  Run = " + expression + "\nend function\n";
    return "function Run() {\n\n  return " + expression + ";\n}\n";
}

// Outcome of one compile and call: Error for refusal at compile time, Value for what Run gave or a
// run-time error.
struct Compiled {
    QString Error; // "<message> at <line>:<column>", empty when it compiled
    QString Value; // Run's result
};

// Uses a fresh ScriptFixture on each call, so no case sees state left by another. lang starts as
// JScript and keeps that value if ScriptLanguageOf does not set it.
Compiled CompileAndRun(const QString& language, const QString& program)
{
    ScriptFixture f;
    f.script.SetLanguage(language);
    TScriptLanguage lang = TScriptLanguage::JScript;
    ScriptLanguageOf(language, &lang);
    Compiled out;
    out.Error = f.Load("#language " + language + "\n \n" + program
                       + ScriptLanguageTrailer(lang).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // After a compile error Run is never called and Value stays empty.
    if (!out.Error.isEmpty())
        return out;
    QVariantList args;
    try {
        // Run is called with no arguments and its result is compared as text, so 1000 becomes
        // "1000" and a boolean becomes "true".
        out.Value = f.script.CallRoutine(QStringLiteral("Run"), args).toString();
    } catch (const EScriptError& e) {
        // A run-time error is kept in Value behind "error: ", so tests can tell it apart from a
        // compile error, which lands in Error.
        out.Value = QStringLiteral("error: ") + e.Message();
    }
    return out;
}

// The three languages other than JScript, in the order the illegal-character test indexes both its
// messages and its programs by.
const char* const Compiled3[] = {"PascalScript", "C++Script", "BasicScript"};

} // namespace

// Each case nests one construct 100000 deep. The three compiled languages must report "nested more
// than" and JScript "depth exceeded", and every message must name the library line where the
// nesting stands.
TEST(ScriptHardening, NestingTooDeepIsACompileErrorAtTheUsersLine)
{
    const int n = 100000;
    const QString nested = QStringLiteral("nested more than");
    struct Case {
        const char* language;
        const char* shape;
        QString program;
        // Library line of the deep part, counting the two lines CompileAndRun adds. For example,
        // the C++ "ifs" case has "int x;" on 3, the header on 4 and the brace on 5, so the ifs are
        // on 6.
        int line;
    };
    const Case cases[] = {
        {"PascalScript", "brackets", Returning("PascalScript", QString(n, '(') + "1" + QString(n, ')')), 5},
        {"PascalScript", "calls", Returning("PascalScript", Repeat("Abs(", n) + "1" + QString(n, ')')), 5},
        {"PascalScript", "not", Returning("PascalScript", Repeat("not ", n) + "True"), 5},
        {"PascalScript", "blocks", "procedure Run;\nbegin\n" + Repeat("begin ", n) + Repeat("end; ", n) + "\nend;\n",
         5},
        {"PascalScript", "ifs",
         "procedure Run;\nvar x: Integer;\nbegin\n" + Repeat("if x = 1 then ", n) + "x := 2;\nend;\n", 6},
        {"PascalScript", "types", "procedure Run;\nvar a: " + Repeat("array of ", n) + "Integer;\nbegin\nend;\n", 4},
        {"C++Script", "brackets", Returning("C++Script", QString(n, '(') + "1" + QString(n, ')')), 5},
        {"C++Script", "calls", Returning("C++Script", Repeat("Abs(", n) + "1" + QString(n, ')')), 5},
        {"C++Script", "casts", Returning("C++Script", Repeat("(int)", n) + "1"), 5},
        {"C++Script", "blocks", "void Run()\n{\n" + QString(n, '{') + QString(n, '}') + "\n}\n", 5},
        {"C++Script", "ifs", "int x;\nvoid Run()\n{\n" + Repeat("if (x) ", n) + "x = 2;\n}\n", 6},
        {"C++Script", "initialiser", "int a[] = " + QString(n, '{') + "1" + QString(n, '}') + ";\n", 3},
        {"BasicScript", "brackets", Returning("BasicScript", QString(n, '(') + "1" + QString(n, ')')), 5},
        {"BasicScript", "calls", Returning("BasicScript", Repeat("Abs(", n) + "1" + QString(n, ')')), 5},
        {"BasicScript", "minus", Returning("BasicScript", Repeat("- ", n) + "1"), 5},
        {"BasicScript", "ifs", "sub Run()\ndim x\n" + Repeat("if x then ", n) + "x = 1\nend sub\n", 5},
        {"JScript", "brackets", Returning("JScript", QString(n, '(') + "1" + QString(n, ')')), 5},
        {"JScript", "blocks", "function Run() {\n\n" + QString(n, '{') + QString(n, '}') + "\n}\n", 5},
        {"JScript", "ifs", "function Run() {\nvar x;\n" + Repeat("if (x) ", n) + "x = 2;\n}\n", 5},
    };
    for (const Case& c : cases) {
        const Compiled r = CompileAndRun(QLatin1String(c.language), c.program);
        // Only the line is checked, not the column: a line of 5 gives " at 5:".
        const QString where = QStringLiteral(" at %1:").arg(c.line);
        const bool jscript = QLatin1String(c.language) == QLatin1String("JScript");
        EXPECT_TRUE(r.Error.contains(jscript ? QStringLiteral("depth exceeded") : nested))
            << c.language << " " << c.shape << ": " << r.Error.toStdString();
        EXPECT_TRUE(r.Error.contains(where)) << c.language << " " << c.shape << ": " << r.Error.toStdString();
    }
}

TEST(ScriptHardening, ALongFlatExpressionCompilesOrIsRefusedAtItsLine)
{
    for (const char* language : {"PascalScript", "C++Script", "BasicScript", "JScript"}) {
        const QString lang = QLatin1String(language);
        const Compiled fits = CompileAndRun(lang, Returning(lang, "1" + Repeat("+1", 999)));
        EXPECT_EQ(fits.Error, QString()) << language;
        EXPECT_EQ(fits.Value, QStringLiteral("1000")) << language;

        const Compiled tooLong = CompileAndRun(lang, Returning(lang, "1" + Repeat("+1", 131071)));
        EXPECT_TRUE(tooLong.Error.contains(lang == QLatin1String("JScript") ? "depth exceeded" : "too long"))
            << language << ": " << tooLong.Error.toStdString();
        EXPECT_TRUE(tooLong.Error.contains(" at 5:")) << language << ": " << tooLong.Error.toStdString();
    }
}

TEST(ScriptHardening, NestingAsDeepAsARealLibraryCompiles)
{
    // A hundred levels, the depth expected from a real library, must compile and run in every
    // language.
    const int n = 100;
    struct Case {
        const char* language;
        QString program;
    };
    // In the if cases every test holds, because the variable stays 0 until the innermost branch
    // sets it to 7. Basic uses the function's own name Run as that variable.
    const Case cases[] = {
        {"PascalScript", Returning("PascalScript", QString(n, '(') + "7" + QString(n, ')'))},
        {"C++Script", Returning("C++Script", QString(n, '(') + "7" + QString(n, ')'))},
        {"BasicScript", Returning("BasicScript", QString(n, '(') + "7" + QString(n, ')'))},
        {"JScript", Returning("JScript", QString(n, '(') + "7" + QString(n, ')'))},
        {"PascalScript",
         "function Run: Integer;\nbegin\n  Result := 0;\n" + Repeat("if Result = 0 then begin ", n) + "Result := 7;"
             + Repeat(" end;", n) + "\nend;\n"},
        {"C++Script",
         "int Run()\n{\n  int r = 0;\n" + Repeat("if (r == 0) { ", n) + "r = 7;" + Repeat(" }", n)
             + "\n  return r;\n}\n"},
        {"BasicScript",
         "function Run()\n  Run = 0\n" + Repeat("if Run = 0 then\n", n) + "Run = 7\n" + Repeat("end if\n", n)
             + "end function\n"},
    };
    for (const Case& c : cases) {
        const Compiled r = CompileAndRun(QLatin1String(c.language), c.program);
        EXPECT_EQ(r.Error, QString()) << c.language;
        EXPECT_EQ(r.Value, QStringLiteral("7")) << c.language;
    }
}

// The language is named on the library's first line only; what a comment or a string holds
// neither changes it nor ends a routine.
TEST(ScriptHardening, OnlyTheFirstLineNamesTheLanguage)
{
    struct Case {
        const char* language;
        QString program;
        const char* value;
    };
    // Pascal hides the line in a brace comment and C++ in a block comment. JScript's template
    // literal is "\n#language BasicScript\n": 21 characters plus two line ends give 23. The regex
    // cases put a "}" inside /.../ that must not close Run; in the loop /a|}/ matches 'a' on both
    // passes, so n ends at 2.
    const Case cases[] = {
        {"PascalScript", "function Run: Integer;\nbegin\n{\n#language BasicScript\n}\n  Result := 1;\nend;\n", "1"},
        {"PascalScript", "function Run: String;\nbegin\n  Result := '\n#language JScript';\nend;\n", ""},
        {"C++Script", "int Run()\n{\n/*\n#language BasicScript\n*/\n  return 2;\n}\n", "2"},
        {"JScript", "function Run() {\n  return `\n#language BasicScript\n`.length;\n}\n", "23"},
        {"JScript", "function Run() {\n  if (true) /}/.test('x');\n  return 'regex';\n}\n", "regex"},
        {"JScript",
         "function Run() {\n  var n = 0;\n  for (var i = 0; i < 2; i++) /a|}/.test('a') && n++;\n  return n;\n}\n",
         "2"},
    };
    for (const Case& c : cases) {
        const Compiled r = CompileAndRun(QLatin1String(c.language), c.program);
        // An empty expected value marks the case that must fail to compile instead of running.
        if (QLatin1String(c.value).isEmpty()) {
            // A string may not run over a line end: the Pascal error, not another language.
            EXPECT_TRUE(r.Error.contains(QStringLiteral("Unterminated string"))) << r.Error.toStdString();
            continue;
        }
        EXPECT_EQ(r.Error, QString()) << c.language << ": " << c.program.toStdString();
        EXPECT_EQ(r.Value, QLatin1String(c.value)) << c.language << ": " << c.program.toStdString();
    }
}

TEST(ScriptHardening, NumbersReadAsEachLanguageWritesThem)
{
    struct Case {
        const char* language;
        const char* expression;
        const char* value;
    };
    // Pascal and Basic read leading zeros as decimal: 10+7 gives 17. $FF+$0a is 255+10=265, and
    // &HFF+&O17 is 255+15=270. In C++ 010 is octal 8, so 8+31+0 gives 39, yet 010.5 is decimal, so
    // 10.5*2 gives 21.
    const Case cases[] = {
        {"PascalScript", "010 + 007", "17"},
        {"PascalScript", "$FF + $0a", "265"},
        {"PascalScript", "00.5 * 4", "2"},
        {"PascalScript", "0", "0"},
        {"PascalScript", "1e002", "100"},
        {"BasicScript", "010 + 007", "17"},
        {"BasicScript", "&HFF + &O17", "270"},
        {"BasicScript", "00.25 * 4", "1"},
        {"C++Script", "010", "8"},
        {"C++Script", "010 + 0x1F + 00", "39"},
        {"C++Script", "(int)(010.5 * 2)", "21"},
        {"C++Script", "0777L", "511"},
        // JScript reads them as JavaScript does, where the engine would refuse them.
        {"JScript", "010 + 007", "15"},
        {"JScript", "08 + 019 + 08.5", "35.5"},
        {"JScript", "0777 + 0x1F + 0o17 + 0b11 + 1e+2 + .5", "660.5"},
        {"JScript", "010.toString() + 5..toString()", "85"},
        {"JScript", "01777777777777777777777 === 18446744073709551616", "true"},
        {"JScript", "'\\101\\8' + '\\08'.length + '\\1234'.length + `\\0`.length", "A8221"},
    };
    for (const Case& c : cases) {
        const QString lang = QLatin1String(c.language);
        const Compiled r = CompileAndRun(lang, Returning(lang, QLatin1String(c.expression)));
        EXPECT_EQ(r.Error, QString()) << c.language << " " << c.expression;
        EXPECT_EQ(r.Value, QLatin1String(c.value)) << c.language << " " << c.expression;
    }
}

TEST(ScriptHardening, NumbersALanguageDoesNotAllowAreItsOwnErrorAtTheLine)
{
    struct Case {
        const char* language;
        QString expression;
        const char* message;
    };
    // U+FF10 is the fullwidth digit zero, U+0663 the Arabic-Indic digit three, and U+00B2, used
    // below, is the superscript two: digits or digit-like characters outside ASCII.
    const QString fullWidthZero = QString(QChar(0xFF10));
    const QString arabicThree = QString(QChar(0x0663));
    const Case cases[] = {
        {"C++Script", "08", "Invalid digit '8' in octal constant"},
        {"C++Script", "0x", "Invalid hexadecimal constant"},
        {"C++Script", "01777777777777777777777777", "Integer constant is too large"},
        {"BasicScript", "&HZZ", "Syntax error"},
    };
    for (const Case& c : cases) {
        const QString lang = QLatin1String(c.language);
        const Compiled r = CompileAndRun(lang, Returning(lang, c.expression));
        EXPECT_TRUE(r.Error.startsWith(QLatin1String(c.message))) << c.language << ": " << r.Error.toStdString();
        EXPECT_TRUE(r.Error.contains(QStringLiteral(" at 5:"))) << c.language << ": " << r.Error.toStdString();
    }
    // Digits of other scripts are no numbers: refused by the front end, in its words, at the line.
    const char* const illegal[] = {"Illegal character in input file", "Illegal character", "Invalid character"};
    // i selects the language from Compiled3, its expected message from illegal and, below, the
    // program written in that language.
    for (int i = 0; i < 3; ++i) {
        const QString lang = QLatin1String(Compiled3[i]);
        for (const QString& digit : {fullWidthZero, arabicThree, QString(QChar(0x00B2))}) {
            const Compiled r = CompileAndRun(lang, Returning(lang, "1 + " + digit));
            EXPECT_TRUE(r.Error.startsWith(QLatin1String(illegal[i]))) << Compiled3[i] << ": " << r.Error.toStdString();
            EXPECT_TRUE(r.Error.contains(QStringLiteral(" at 5:"))) << Compiled3[i] << ": " << r.Error.toStdString();
        }
        // In a name they are letters, as JavaScript takes them.
        const QString name = "n" + arabicThree;
        // The name is declared, set to 3 and returned, so Run gives "3" only if the lexer takes
        // the whole of "n" plus the digit as one name.
        const QString program = i == 0 ? "function Run: Integer;\nvar " + name + ": Integer;\nbegin\n  " + name
                + " := 3;\n  Result := " + name + ";\nend;\n"
            : i == 1 ? "int Run()\n{\n  int " + name + " = 3;\n  return " + name + ";\n}\n"
                     : "function Run()\n  dim " + name + "\n  " + name + " = 3\n  Run = " + name + "\nend function\n";
        const Compiled r = CompileAndRun(lang, program);
        EXPECT_EQ(r.Error, QString()) << Compiled3[i];
        EXPECT_EQ(r.Value, QStringLiteral("3")) << Compiled3[i];
    }
}

// A compile error names the user's token, and stands at its line and column, also where the engine
// found it in the JavaScript a library becomes; JavaScript's own rules reach no other language.
TEST(ScriptHardening, ACompileErrorNamesTheTokenWhereItStands)
{
    // JScript: the routine Run, its body on line 4 (the library's first line is line 3).
    auto js = [](const QString& body) { return "function Run() {\n" + body + "\n}\n"; };
    struct Case {
        const char* language;
        QString program;
        const char* error; // "<message> at <line>:<column>"
    };
    // Columns count from 1 on the line as written. In "  var x = 1 +;" the two spaces, "var x = 1
    // +" and the semicolon put ";" at column 14.
    const Case cases[] = {
        {"JScript", js("  var x = 1 +;"), "SyntaxError: Unexpected token `;' at 4:14"},
        {"JScript", js("  return IntToStr(1 2);"), "SyntaxError: Unexpected token `2' at 4:21"},
        {"JScript", js("  var o = { b: 1 c: 2 };"), "SyntaxError: Expected token `}' before `c' at 4:18"},
        {"JScript", js("  var x = 1; x++ ++;"), "SyntaxError: Unexpected token `++' at 4:18"},
        {"JScript", js("  var s = 'ab' 'cd';"), "SyntaxError: Unexpected token `'cd'' at 4:16"},
        {"JScript", js("  var x = #;"), "SyntaxError: Unexpected token `#' at 4:11"},
        {"JScript", js("  x = 1;; y = 2 ); z = 3;"), "SyntaxError: Unexpected token `)' at 4:17"},
        {"JScript", js("  var class = 1;"), "SyntaxError: Unexpected reserved word `class' at 4:7"},
        {"JScript", js("  var x = 1_000;"), "SyntaxError: Invalid number `1_000' at 4:11"},
        {"JScript", js("  var x = 10n + 1;"), "SyntaxError: Invalid number `10n' at 4:11"},
        {"JScript", js("  var x = 00.5;"), "SyntaxError: Invalid number `00.5' at 4:11"},
        {"JScript", js("  var s = 'ab\\xZZ';"), "SyntaxError: Invalid escape sequence `\\xZZ' at 4:14"},
        {"JScript", js("  var s = `a\\01`;"), "SyntaxError: Invalid escape sequence `\\01' at 4:13"},
        {"JScript", js("  if (true) function g() {}"), "SyntaxError: Unexpected token `function' at 4:13"},
        {"JScript", js("  break;"), "SyntaxError: Break outside of loop at 4:3"},
        {"JScript", js("  1 = 2;"), "ReferenceError: left-hand side of assignment operator is not an lvalue at 4:5"},
        // Where the JavaScript differs from the line as written: a routine called without brackets,
        // numbers and escapes written out, and the routine's own ending.
        {"JScript", js("  var n = Now; var x = 010 + 'a\\101' +;"), "SyntaxError: Unexpected token `;' at 4:39"},
        {"JScript", "function Run() { return 1 +; }\n", "SyntaxError: Unexpected token `;' at 3:28"},
        {"JScript", "function Run() {\n  return 1;\n}\n}\n", "SyntaxError: Unexpected token `}' at 6:1"},
        {"JScript", "\"use strict\";\nfunction Run() {\n  with (Math) { return PI; }\n}\n",
         "SyntaxError: 'with' statement is not allowed in strict mode at 5:3"},
        {"PascalScript", "procedure Run;\nbegin\n  break;\nend;\n", "break outside of a loop at 5:3"},
        {"C++Script", "void Run()\n{\n  continue;\n}\n", "'continue' outside a loop at 5:3"},
        {"BasicScript", "sub Run()\n  dim x\n  x = y + 1\nend sub\n", "Variable not defined: 'y' at 5:7"},
    };
    for (const Case& c : cases) {
        const Compiled r = CompileAndRun(QLatin1String(c.language), c.program);
        // The whole string must match, so message wording, token quoting, line and column all
        // count.
        EXPECT_EQ(r.Error.toStdString(), c.error) << c.language << ": " << c.program.toStdString();
    }

    // Names JavaScript keeps for itself are the user's own in the other languages.
    struct Named {
        const char* language;
        const char* program;
        const char* value;
    };
    // Each program gives its six variables the values 1 to 6 and returns their sum, 21.
    const Named names[] = {
        {"PascalScript",
         "function Run: Integer;\nvar eval, arguments, let, yield, static, typeof: Integer;\nbegin\n"
         "  eval := 1; arguments := 2; let := 3; yield := 4; static := 5; typeof := 6;\n"
         "  Result := eval + arguments + let + yield + static + typeof;\nend;\n",
         "21"},
        {"C++Script",
         "int Run()\n{\n  int eval = 1, arguments = 2, let = 3, yield = 4, interface = 5, typeof = 6;\n"
         "  return eval + arguments + let + yield + interface + typeof;\n}\n",
         "21"},
        {"BasicScript",
         "function Run()\n  dim eval, arguments, yield, interface, static, typeof\n"
         "  eval = 1 : arguments = 2 : yield = 3 : interface = 4 : static = 5 : typeof = 6\n"
         "  Run = eval + arguments + yield + interface + static + typeof\nend function\n",
         "21"},
    };
    for (const Named& n : names) {
        const Compiled r = CompileAndRun(QLatin1String(n.language), QLatin1String(n.program));
        EXPECT_EQ(r.Error, QString()) << n.language;
        EXPECT_EQ(r.Value.toStdString(), n.value) << n.language;
    }
}

TEST(ScriptHardening, FormatRefusesAWidthBeyondBounds)
{
    struct Case {
        const char* language;
        const char* expression;
    };
    // '*' takes the width or precision from the argument list, so each value, including
    // -100000000, lies far past the bound in the expected message.
    const Case cases[] = {
        {"PascalScript", "Format('%*d', [100000000, 1])"},   {"PascalScript", "Format('%.*f', [2000000000, 1.5])"},
        {"C++Script", "Format(\"%0:*d\", [-100000000, 1])"}, {"BasicScript", "Format(\"%*d\", Array(100000000, 1))"},
        {"JScript", "Format('%*d', [100000000, 1])"},
    };
    for (const Case& c : cases) {
        const QString lang = QLatin1String(c.language);
        const Compiled r = CompileAndRun(lang, Returning(lang, QLatin1String(c.expression)));
        // The call must compile; the width is refused only at run time, where CompileAndRun puts
        // the message in Value.
        ASSERT_EQ(r.Error, QString()) << c.language;
        EXPECT_TRUE(r.Value.startsWith(QStringLiteral("error: Format '")))
            << c.language << ": " << r.Value.toStdString();
        EXPECT_TRUE(r.Value.contains(QStringLiteral("width or precision beyond 100000")))
            << c.language << ": " << r.Value.toStdString();
    }
    // In range, width 5 right-aligns 42 as "   42" and "%-*s" with width 3 left-aligns 'a' as "a
    // ".
    const Compiled fits = CompileAndRun(QStringLiteral("JScript"),
                                        Returning("JScript", "Format('%*d|%-*s|', [5, 42, 3, 'a'])"));
    EXPECT_EQ(fits.Value, QStringLiteral("   42|a  |"));
}

// A run-time error names the routine it arose in and the line within it, as the editor shows the
// routine, in a helper the event routine called too.
TEST(ScriptHardening, RunTimeErrorsNameTheRoutineAndItsLine)
{
    struct Case {
        const char* language;
        QString program;
    };
    const Case cases[] = {
        {"PascalScript",
         "function Helper(s: String): Integer;\nbegin\n\n  Result := StrToInt(s);\nend;\n\n"
         "function Run: Integer;\nbegin\n  Result := Helper('x');\nend;\n"},
        {"C++Script",
         "int Helper(string s)\n{\n\n  return StrToInt(s);\n}\n\nint Run()\n{\n  return Helper(\"x\");\n}\n"},
        {"BasicScript",
         "function Helper(s)\n\n\n  Helper = StrToInt(s)\nend function\n\n"
         "function Run()\n  Run = Helper(\"x\")\nend function\n"},
        {"JScript",
         "function Helper(s) {\n\n\n  return StrToInt(s);\n}\n\nfunction Run() {\n  return Helper('x');\n}\n"},
    };
    for (const Case& c : cases) {
        const Compiled r = CompileAndRun(QLatin1String(c.language), c.program);
        ASSERT_EQ(r.Error, QString()) << c.language;
        EXPECT_EQ(r.Value, QStringLiteral("error: 'x' is not a valid integer value in \"Helper\" at line 4"))
            << c.language;
    }
}

// A worker thread with a small stack stops the descent before the stack ends, too.
TEST(ScriptHardening, NestingTooDeepIsRefusedOnAThreadWithASmallStack)
{
    const int n = 100000;
    for (const char* language : {"PascalScript", "C++Script", "BasicScript", "JScript"}) {
        const QString lang = QLatin1String(language);
        Compiled r;
        // The lambda writes r and reads lang by reference. Both outlive the thread, because the
        // thread is waited for before either is used or the loop moves on.
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { r = CompileAndRun(lang, Returning(lang, QString(n, '(') + "1" + QString(n, ')'))); }));
        // The stack size is set before start so that it applies to the new thread. At 1 MiB,
        // 100000 nested brackets must still be stopped by the depth check and not by running out
        // of stack.
        thread->setStackSize(1024 * 1024);
        thread->start();
        // Allows two minutes for the compile; on timeout the test stops here without reading r.
        ASSERT_TRUE(thread->wait(QDeadlineTimer(120000)));
        // "nested" is a shorter match than in the main depth test, so it holds for any of the
        // three compiled languages' nesting messages.
        EXPECT_TRUE(r.Error.contains(lang == QLatin1String("JScript") ? "depth exceeded" : "nested"))
            << language << ": " << r.Error.toStdString();
        EXPECT_TRUE(r.Error.contains(QStringLiteral(" at 5:"))) << language << ": " << r.Error.toStdString();
    }
}
