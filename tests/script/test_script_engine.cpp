// The engine: compiling, finding and calling routines, by-reference arguments, errors, interrupts.
#include "script_fixtures.h"
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Returns the routine's result as text, or "error: " plus the EScriptError message, so each check
// compares one string whatever the outcome. The argument list is a local copy, so by-reference
// write-backs never reach the caller; tests that need them call CallRoutine directly.
QString Call(ScriptFixture& f, const QString& name, QVariantList args = {}, std::vector<bool> byRef = {})
{
    try {
        return f.script.CallRoutine(name, args, byRef).toString();
    } catch (const EScriptError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

} // namespace

TEST(ScriptCompile, ReportsTheMessageAndLineOfAnError)
{
    struct Case {
        const char* program;
        const char* language;
        const char* message; // contained in ErrorMsg
        const char* pos;
    };
    const Case cases[] = {
        {"function a() {}\n\nvar = 3;\nfunction b() {}", "JScript", "SyntaxError", "3:5"},
        {"function a() {\n  var s = 'open;\n}", "JScript", "Unterminated string", "2:11"},
        {"var x = 1;\nthrow new Error('top level');", "JScript", "top level", "2:1"},
        {"#language Klingon\n \nbegin end.", "JScript", "\"Klingon\" is not supported", "1:1"},
        {"function a() {}", "Esperanto", "\"Esperanto\" is not supported", "1:1"},
        {"\n\nvar y = undefinedName + 1;", "JScript", "undefinedName", "3:1"},
    };
    // A fresh fixture per case keeps one case's language setting or compile result from reaching
    // the next.
    for (const Case& c : cases) {
        ScriptFixture f;
        f.script.SetLanguage(QString::fromLatin1(c.language));
        // The returned text only labels a failure; the checks read ErrorMsg and ErrorPos from the
        // script itself.
        const QString error = f.Load(QString::fromLatin1(c.program));
        EXPECT_FALSE(f.script.Compiled()) << c.program;
        EXPECT_TRUE(f.script.ErrorMsg().contains(QLatin1String(c.message))) << error.toStdString();
        EXPECT_EQ(f.script.ErrorPos(), QLatin1String(c.pos)) << c.program;
        EXPECT_TRUE(f.script.FindRoutine(QStringLiteral("a")).isEmpty());
    }
}

TEST(ScriptCompile, LanguageLineAndTrailingBlankLinesAreAccepted)
{
    ScriptFixture f;
    // The layout the program builds: the language line, a blank line, each routine, a blank line.
    EXPECT_EQ(f.Load(QStringLiteral("#language JScript\n \nfunction Ev() { return 'ok'; }\n ")), QString());
    // Calling Ev proves the blank lines and the language line were taken as layout, not as a
    // compile error that left no routines.
    EXPECT_EQ(Call(f, QStringLiteral("Ev")), QStringLiteral("ok"));
}

TEST(ScriptCompile, ARecompileForgetsTheOldProgram)
{
    ScriptFixture f;
    ASSERT_EQ(f.Load(QStringLiteral("function Old() { return 1; }")), QString());
    ASSERT_EQ(f.Load(QStringLiteral("function New() { return 2; }")), QString());
    EXPECT_TRUE(f.script.FindRoutine(QStringLiteral("Old")).isEmpty());
    // The lookup is case-insensitive and answers with the declared spelling, "New", not the
    // spelling asked for.
    EXPECT_EQ(f.script.FindRoutine(QStringLiteral("new")), QStringLiteral("New"));
    // A failed compile also drops the last good program, so routines from before a broken edit
    // cannot still be called.
    ASSERT_NE(f.Load(QStringLiteral("function Broken( {")), QString());
    EXPECT_TRUE(f.script.FindRoutine(QStringLiteral("New")).isEmpty());
}

// FindRoutine matches routine names in any letter case. It finds only functions the program
// declares: a global variable and a library function both answer empty.
TEST(ScriptCall, RoutinesAreFoundInAnyLetterCase)
{
    ScriptFixture f;
    ASSERT_EQ(f.Load(QStringLiteral("function MYOB_Invoice_PostItem() { return 'hit'; }\nvar NotARoutine = 3;")),
              QString());
    for (const char* name : {"MYOB_Invoice_PostItem", "myob_invoice_postitem", "MYOB_INVOICE_POSTITEM"})
        EXPECT_EQ(Call(f, QString::fromLatin1(name)), QStringLiteral("hit")) << name;
    EXPECT_TRUE(f.script.FindRoutine(QStringLiteral("NotARoutine")).isEmpty());
    EXPECT_TRUE(f.script.FindRoutine(QStringLiteral("FileExists")).isEmpty()); // library, not a routine
    // An unknown routine raises EScriptError rather than returning an empty value, and Call turns
    // that into this text.
    EXPECT_EQ(Call(f, QStringLiteral("Missing")), QStringLiteral("error: Routine Missing not found"));
}

TEST(ScriptCall, ValuesTravelBothWays)
{
    ScriptFixture f;
    ASSERT_EQ(f.Load(QStringLiteral(
                  "function Types(b, n, s, nothing) { return typeof b + ',' + typeof n + ',' + typeof s + ','\n"
                  "  + (nothing === undefined) + ',' + (n + 1) + ',' + s.toUpperCase(); }\n"
                  "function Flip(Account, Conduit, Item, Accept) { Accept.value = !Accept.value; }\n"
                  "function Keep(a, Accept) { }\n"
                  "function Text(Accept) { Accept.value = 'changed'; }")),
              QString());
    // A bool, an int, a QString and a null QVariant arrive as boolean, number, string and
    // undefined. 41 + 1 gives 42, which shows the number stayed numeric.
    EXPECT_EQ(Call(f, QStringLiteral("Types"), {true, 41, QStringLiteral("abc"), QVariant()}),
              QStringLiteral("boolean,number,string,true,42,ABC"));

    // Only the fourth argument is by reference. The routine sees it as an object whose value
    // property it reads and sets, and the new value is written back into the list.
    QVariantList args{QVariant(), QVariant(), QVariant(), true};
    f.script.CallRoutine(QStringLiteral("Flip"), args, {false, false, false, true});
    EXPECT_EQ(args[3], QVariant(false));
    // Flipping twice, true to false and back to true, shows that the written-back value is what
    // the next call reads in.
    f.script.CallRoutine(QStringLiteral("Flip"), args, {false, false, false, true});
    EXPECT_EQ(args[3], QVariant(true));

    QVariantList kept{1, false};
    // Keep never touches Accept, so the round trip must leave false unchanged.
    f.script.CallRoutine(QStringLiteral("Keep"), kept, {false, true});
    EXPECT_EQ(kept[1], QVariant(false));

    QVariantList text{QStringLiteral("before")};
    f.script.CallRoutine(QStringLiteral("Text"), text, {true});
    EXPECT_EQ(text[0], QVariant(QStringLiteral("changed")));
}

TEST(ScriptCall, AnExceptionBecomesAMessage)
{
    ScriptFixture f;
    ASSERT_EQ(f.Load(QStringLiteral("function Plain() { throw 'plain text'; }\n"
                                    "function Err() { throw new Error('boom'); }\n"
                                    "function Ref() { return noSuchThing; }\n"
                                    "function Native(Account) { return Account.NoSuchMethod(); }\n"
                                    "function Ok() { return 'still fine'; }")),
              QString());
    // ScriptObject wraps the native account, so Native calls a member on a real object and gets
    // the engine's "doesn't support" error.
    QVariantList account{ScriptObject(&f.account)};
    struct Case {
        const char* routine;
        const char* message;
    };
    // A thrown string gives its own text and an Error gives its message. A bad name adds the
    // routine and its line.
    for (const Case& c : {Case{"Plain", "error: plain text"}, Case{"Err", "error: boom"},
                          Case{"Ref", "error: 'noSuchThing' is undefined in \"Ref\" at line 1"}}) {
        EXPECT_EQ(Call(f, QString::fromLatin1(c.routine)), QString::fromLatin1(c.message)) << c.routine;
    }
    EXPECT_EQ(Call(f, QStringLiteral("Native"), account),
              QStringLiteral("error: Object of class TScriptTestAccount doesn't support property or method "
                             "'NoSuchMethod' in \"Native\" at line 1"));
    // After four failed calls the engine still runs routines, so an exception leaves no stuck
    // state.
    EXPECT_EQ(Call(f, QStringLiteral("Ok")), QStringLiteral("still fine"));
}

TEST(ScriptCall, ARunawayScriptIsInterrupted)
{
    ScriptFixture f;
    ASSERT_EQ(f.Load(QStringLiteral("function Loop() { for (;;) {} }\nfunction Ok() { return 'after'; }")), QString());
    // The limit of 200 alone must end the endless loop with "Interrupted".
    f.script.SetTimeLimit(200);
    EXPECT_EQ(Call(f, QStringLiteral("Loop")), QStringLiteral("error: Interrupted"));
    // A call after an interrupted one runs normally.
    EXPECT_EQ(Call(f, QStringLiteral("Ok")), QStringLiteral("after"));

    // With the limit set to 0, the loop is stopped by Interrupt from the second thread after 200
    // ms of sleep.
    f.script.SetTimeLimit(0);
    std::thread stopper([&] {
        QThread::msleep(200);
        f.script.Interrupt();
    });
    EXPECT_EQ(Call(f, QStringLiteral("Loop")), QStringLiteral("error: Interrupted"));
    // The thread is joined before the next call because it captures the fixture by reference.
    stopper.join();
    EXPECT_EQ(Call(f, QStringLiteral("Ok")), QStringLiteral("after"));
}

// Top-level statements run while the program compiles, so the time limit applies to Load. The
// failed compile reports exactly "Interrupted".
TEST(ScriptCall, ARunawayTopLevelIsInterruptedAtCompile)
{
    ScriptFixture f;
    f.script.SetTimeLimit(200);
    EXPECT_NE(f.Load(QStringLiteral("var i = 0;\nwhile (true) { i++; }")), QString());
    EXPECT_EQ(f.script.ErrorMsg(), QStringLiteral("Interrupted"));
}
