// BasicScript: what each construct does once translated and run, parameters by reference, names in
// any letter case, and the place and wording of compile errors.
#include "test_script_front_run.h"
#include <gtest/gtest.h>

namespace {

// Collapses a FrontRun into one string: the compile error with its line and column, a load error
// or run error followed by the generated JavaScript, or else the value of T called with args. The
// prefixes keep a failure from ever equalling an expected value, and they put the translated code
// into the test message.
std::string Result(FrontRun& r, const QJSValueList& args = {})
{
    if (!r.T.Ok())
        return QStringLiteral("compile: %1 at %2:%3")
            .arg(r.T.ErrorMsg)
            .arg(r.T.ErrorLine)
            .arg(r.T.ErrorColumn)
            .toStdString();
    if (!r.LoadError.isEmpty())
        return (QStringLiteral("load: ") + r.LoadError + QStringLiteral("\n") + r.T.Js).toStdString();
    const QJSValue v = r.Call(QStringLiteral("T"), args);
    return (v.isError() ? QStringLiteral("run: ") + v.toString() + QStringLiteral("\n") + r.T.Js : v.toString())
        .toStdString();
}

} // namespace

TEST(BasicScript, EachConstructRunsAsWritten)
{
    struct Case {
        const char* name;
        const char* program; // defines T
        // The string of T's value, or for the division case a text that the run error must
        // contain.
        const char* result;
    };
    const Case cases[] = {
        {"arithmetic and precedence", "Function T()\n  T = 7 \\ 2 * 2 + 7 Mod 3 - -1 + 2 ^ 3\nEnd Function", "11"},
        {"division", "Function T()\n  T = 7 / 2\nEnd Function", "3.5"},
        {"strings and joins", "Function T()\n  T = \"a\"\"b\" & 5 & True & Empty\nEnd Function", "a\"b5True"},
        {"comparison and logic",
         "Function T()\n  T = Not (3 = 4) And (3 <> 3 Or 3 >= 3) And 3 < 4 Xor False\nEnd Function", "true"},
        {"And and Or on numbers are bitwise", "Function T()\n  Dim a: a = 6\n  T = a And 3 Or 8\nEnd Function", "10"},
        {"if blocks, one-line if with else and statements joined by colons",
         "Function T()\n  Dim r, i\n  For i = 0 To 2\n    If i = 0 Then\n      r = r & \"a\"\n    ElseIf i = 1 Then\n"
         "      r = r & \"b\"\n    Else\n      r = r & \"c\"\n    End If\n"
         "    If i = 2 Then r = r & \"!\" : r = r & \"?\" Else r = r & \"-\"\n  Next i\n  T = r\nEnd Function",
         "a-b-c!?"},
        {"a statement on the line of else",
         "Function T()\n  If 1 > 2 Then\n    T = \"no\"\n  Else T = \"yes\"\n  End If\nEnd Function", "yes"},
        {"for with a negative step",
         "Function T()\n  Dim s, i\n  For i = 10 To 1 Step -3: s = s & i: Next\n  T = s\nEnd Function", "10741"},
        {"for with a step in a variable and the end read once",
         "Function T()\n  Dim s, i, st, last\n  st = 2: last = 6\n  For i = 1 To last Step st\n    s = s & i\n    last "
         "= 0\n  Next\n  T = s\nEnd Function",
         "135"},
        {"exit for and continue for",
         "Function T()\n  Dim s, i\n  For i = 1 To 10\n    If i = 2 Then Continue For\n    If i = 4 Then Exit For\n    "
         "s = s & i\n  Next\n  T = s\nEnd Function",
         "13"},
        {"do loops of every form and exit do",
         "Function T()\n  Dim n: n = 0\n  Do While n < 5: n = n + 1: Loop\n  Do: n = n + 10: Loop Until n > 30\n"
         "  Do Until n > 100\n    n = n * 2\n    If n > 70 Then Exit Do\n  Loop\n  Do\n    n = n + 1\n  Loop While n < "
         "142\n  T = n\nEnd Function",
         "142"},
        {"while and wend",
         "Function T()\n  Dim n\n  n = 0\n  While n < 3\n    n = n + 1\n  Wend\n  T = n\nEnd Function", "3"},
        {"select case with lists, ranges, is and else",
         "Function T()\n  Dim i, r\n  For i = 1 To 7\n    Select Case i\n      Case 1, 2\n        r = r & \"a\"\n      "
         "Case 3 To 4\n"
         "        r = r & \"b\"\n      Case Is >= 6\n        r = r & \"c\"\n      Case Else\n        r = r & \"d\"\n   "
         " End Select\n  Next\n"
         "  T = r\nEnd Function",
         "aabbdcc"},
        {"parameters are by reference unless ByVal",
         "Sub Bump(n, ByVal by)\n  n = n + by\n  by = 0\nEnd Sub\nFunction T()\n  Dim a, b\n  a = 1: b = 2\n  Bump a, "
         "b\n"
         "  Call Bump(a, b)\n  Bump (a), b\n  T = a * 10 + b\nEnd Function",
         "52"},
        {"by reference through a routine defined further down",
         "Function T()\n  Dim s: s = \"a\"\n  Twice s\n  T = s\nEnd Function\nSub Twice(ByRef s As String)\n  Once s\n "
         " Once s\nEnd Sub\n"
         "Sub Once(s)\n  s = s & \"!\"\nEnd Sub",
         "a!!"},
        {"function result by name, return and exit function",
         "Function Sign(x)\n  If x < 0 Then Sign = -1: Exit Function\n  If x = 0 Then Return 0\n  Sign = 1\nEnd "
         "Function\n"
         "Function T()\n  T = Sign(-5) & Sign(0) & Sign(9)\nEnd Function",
         "-101"},
        {"names in any letter case",
         "DIM Counter\nfunction T()\n  COUNTER = counter + 1\n  t = INTTOSTR(counter) & helper & UpperCase(\"x\")\nend "
         "FUNCTION\n"
         "FUNCTION Helper\n  HELPER = \"h\"\nEND function",
         "1hX"},
        {"typed variables start empty of their type",
         "Function T()\n  Dim i As Integer, s As String, b As Boolean, v\n  i = 2.6\n  T = i & \"/\" & s & \"/\" & b & "
         "\"/\" & v\nEnd Function",
         "3//False/"},
        {"arrays",
         "Function T()\n  Dim a(3) As Integer\n  a(2) = 5\n  a(1) = a(2) * 2\n  T = a(1) + a(2) + a(0) + UBound\nEnd "
         "Function\nConst UBound = 100",
         "115"},
        {"line continuation and comments",
         "Function T() ' the result\n  Rem a remark\n  T = 1 + _\n      2 ' and more\nEnd Function", "3"},
        {"try, catch, finally and throw",
         "Function T()\n  Dim r\n  Try\n    Throw \"bad\"\n  Catch e\n    r = \"caught \" & e\n  Finally\n    r = r & "
         "\"!\"\n  End Try\n  T = r\nEnd Function",
         "caught bad!"},
        {"Delete and Insert change their variable; Format takes an array",
         "Function T()\n  Dim s: s = \"abcdef\"\n  Delete s, 2, 3\n  Insert \"X\", s, 1\n  T = s & Format(\"%d\", "
         "Array(7))\nEnd Function",
         "Xaef7"},
        {"library variables and statements at the top run when the library loads",
         "Dim counter\ncounter = 40\nFunction T()\n  T = counter\nEnd Function\ncounter = counter + 2", "42"},
        {"compound assignment",
         "Function T()\n  Dim n, s\n  n = 5: n += 2: n *= 3\n  s = \"a\": s &= n\n  T = s\nEnd Function", "a21"},
        {"globals and library functions without parentheses",
         "Function T()\n  T = caTarget + Length(\"abc\")\nEnd Function", "4"},
        {"integer division by zero fails", "Function T()\n  T = 1 \\ 0\nEnd Function", "Division by zero"},
        {"names JavaScript keeps for itself",
         "Function T()\n  Dim var, this, delete\n  var = 1: this = 2: delete = 3\n  T = var + this + delete\nEnd "
         "Function",
         "6"},
        {"language line", "#language BasicScript\n \nFunction T()\n  T = 1\nEnd Function\n \n", "1"},
    };
    // Each case gets a fresh FrontRun, translated by TranslateBasicScript.
    for (const Case& c : cases) {
        FrontRun r(QString::fromUtf8(c.program), TranslateBasicScript);
        const std::string got = Result(r);
        // Only the division case compares by containment, because Result follows a run error with
        // the whole generated JavaScript, so an exact match could never hold.
        if (std::string(c.result) == "Division by zero")
            EXPECT_NE(got.find(c.result), std::string::npos) << c.name << ": " << got;
        else
            EXPECT_EQ(got, c.result) << c.name;
    }
}

// The record starts with three lines and a Total of 10. After two Adds there are 5 lines, Items(3)
// is the zero-based fourth line "d", and Total is 15, giving "C155d15". Count and Count() must
// both read the same value.
TEST(BasicScript, MembersOfObjectsAreReadCalledAndWritten)
{
    FrontRun r(QStringLiteral(
                   "Function T(Item, Conduit)\n"
                   "  Item.Lines.Add \"d\"\n"
                   "  Item.Lines.Add(\"e\")\n"
                   "  Item.Total = Item.Total + 5\n"
                   "  Conduit.Filter(caSource) = \"Cust = 'C1'\"\n"
                   "  T = Item.CustomerID & Item.Lines.Count & Item.Lines.Count() & Item.Lines.Items(3) & Item.Total\n"
                   "End Function"),
               TranslateBasicScript);
    // The conduit is a plain JavaScript object whose Filter is empty, so the indexed assignment
    // must become a property write on Filter. The check below reads key 0, the key caSource gives
    // there.
    const QJSValue conduit = r.Engine.evaluate(QStringLiteral("({ Filter: {} })"));
    EXPECT_EQ(Result(r, {r.Record(QStringLiteral("C1")), conduit}), "C155d15");
    EXPECT_EQ(conduit.property(QStringLiteral("Filter")).property(0).toString(), QStringLiteral("Cust = 'C1'"));
}

// As in a generated stub, the parameters are named after their classes, and the body uses them in
// another letter case (tinvoice, accept).
TEST(BasicScript, TheStubsEventRefusesARecordByPlainAssignment)
{
    // The stub names the parameters after their classes.
    FrontRun r(QStringLiteral("sub Vardun_Invoices_LoadItem ( TAcctVardun, TInvoiceConduit, TInvoice, Accept )\r\n"
                              "  if tinvoice.CustomerID = \"C042\" then accept = false\r\n"
                              "end sub"),
               TranslateBasicScript);
    ASSERT_TRUE(r.T.Ok()) << r.T.ErrorMsg.toStdString();
    for (const char* customer : {"C042", "C043"}) {
        r.Call(QStringLiteral("Vardun_Invoices_LoadItem"),
               {QJSValue(), QJSValue(), r.Record(QString::fromLatin1(customer)), QJSValue(true)});
        // Out(3) is the fourth argument as read back after the call, so a plain assignment to
        // Accept reaches the host: it is false for C042 and still true for C043.
        EXPECT_EQ(r.Out(3).toBool(), QLatin1String(customer) != QLatin1String("C042")) << customer;
    }
}

TEST(BasicScript, CodeStaysOnItsSourceLine)
{
    FrontRun r(QStringLiteral("Function T(Item)\n"
                              "  Dim a\n"
                              "  a = 1 + _\n"
                              "    2\n"
                              "  Select Case a\n"
                              "    Case 3\n"
                              "      T = Item.Missing(a)\n"
                              "  End Select\n"
                              "End Function"),
               TranslateBasicScript);
    ASSERT_TRUE(r.T.Ok());
    const QJSValue v = r.Call(QStringLiteral("T"), {r.Record(QStringLiteral("C"))});
    ASSERT_TRUE(v.isError());
    EXPECT_EQ(v.property(QStringLiteral("lineNumber")).toInt(), 7) << r.T.Js.toStdString();
}

TEST(BasicScript, CompileErrorsGiveTheLineAndColumn)
{
    struct Case {
        const char* program;
        const char* message;
        int line;
        int col;
    };
    // Errors point just past the last text read when a block is left open: "    x = 1" is 9
    // characters, so the missing End If is reported at 4:10 rather than at End Sub. Names compare
    // in any letter case, so Dim a, A fails at the second name, column 10.
    const Case cases[] = {
        {"Sub F()\n  Dim x\n  If x Then\n    x = 1\nEnd Sub", "Expected 'end if'", 4, 10},
        {"Sub F()\n  Dim x\n  x = 1\n", "Expected 'end sub'", 3, 8},
        {"Sub F()\n  Dim x\n  For x = 1 To 2\n  Loop\nEnd Sub", "'loop' without 'do'", 4, 3},
        {"Sub F()\n  Do\n    If 1 = 1 Then\n    End If\nEnd Sub", "Expected 'loop'", 4, 11},
        {"Sub F()\n  Dim x\n  x = y + 1\nEnd Sub", "Variable not defined: 'y'", 3, 7},
        {"Sub F()\n  Foo 1\nEnd Sub", "Sub or Function not defined: 'Foo'", 2, 3},
        {"Sub F()\n  If 1 = 1\n  End If\nEnd Sub", "Expected 'then'", 2, 11},
        {"Sub F()\n  Next\nEnd Sub", "'next' without 'for'", 2, 3},
        {"Sub F()\n  Dim s: s = \"abc\nEnd Sub", "Unterminated string constant", 2, 14},
        {"Sub F()\n  Exit For\nEnd Sub", "Invalid 'exit' statement", 2, 3},
        {"Sub F()\n  Dim a, A\nEnd Sub", "Name redefined: 'A'", 2, 10},
        {"Sub F()\n  Dim x\n  x = 1 2\nEnd Sub", "Expected end of statement", 3, 9},
        {"Sub F()\n  Select Case 1\n    F\n  End Select\nEnd Sub", "Expected 'case'", 3, 5},
        {"Sub F()\n  Dim x\n  x = (1 + 2\nEnd Sub", "Expected ')'", 3, 13},
        {"Sub F()\nEnd Sub\nSub f()\nEnd Sub", "Name redefined: 'f'", 3, 5},
        {"Sub G(a)\nEnd Sub\nSub F()\n  G 1, 2\nEnd Sub", "Wrong number of arguments: 'G'", 4, 5},
        {"Sub F()\n  caSource = 1\nEnd Sub", "Illegal assignment: 'caSource'", 2, 3},
        {"Sub F()\n  Dim x\n  x = 1 +\nEnd Sub", "Expected expression", 3, 10},
        {"Sub F()\n  Dim s\n  s = Format(\"a\")\nEnd Sub", "Argument not optional: 'Format'", 3, 13},
        {"Sub F()\n  Dim s\n  s = IntToStr\nEnd Sub", "Argument not optional: 'IntToStr'", 3, 7},
        {"Sub G()\nEnd Sub\nSub F()\n  Dim s\n  s = G() & 1\nEnd Sub", "Expected function or variable: 'G'", 5, 7},
    };
    for (const Case& c : cases) {
        // Each program is translated alone against FrontRun::Globals(), without an engine, so only
        // the translator's message and position are checked.
        const TScriptTranslation t = TranslateBasicScript(QString::fromLatin1(c.program), FrontRun::Globals());
        EXPECT_EQ(t.ErrorMsg.toStdString(), c.message) << c.program;
        EXPECT_EQ(t.ErrorLine, c.line) << c.program;
        EXPECT_EQ(t.ErrorColumn, c.col) << c.program;
    }
}

// ---- through the engine ------------------------------------------------------------------------

namespace {

// Written as the stubs write it: parameters named after their classes, names in any letter case.
const bool basicRow = AddSameRoutines("BasicScript", R"script(sub AddSuffix(Text, ByVal Suffix)
  Text = Text & Suffix
end sub

sub MemSource_MemRecord_BeforeLoad ( TMemSource, TMemConduit )
  tmemconduit.filter(CASOURCE) = "AMOUNT > 0"
end sub

sub MemSource_MemRecord_LoadItem ( TMemSource, TMemConduit, TMemRecord, Accept )
  if tmemrecord.name = "Blocked Pty" then accept = false
end sub

sub MemTarget_MemRecord_PostItem ( TMemTarget, TMemConduit, TMemRecord, Accept )
  dim name
  name = TMemRecord.NAME
  addsuffix name, " (posted)"
  TMemRecord.Name = Name
end sub
)script");

} // namespace

TEST(BasicScript, CompileErrorsReachTheEngineAtTheUsersPosition)
{
    // Checking the row both confirms that its registration ran and ties this test to it.
    ASSERT_TRUE(basicRow);
    ScriptFixture f;
    f.script.SetLanguage(QStringLiteral("BasicScript"));
    EXPECT_NE(
        f.Load(QStringLiteral("#language BasicScript\n \nsub A()\n  dim n\n  if n = 1 then\n    n = 2\nend sub\n ")),
        QString());
    EXPECT_EQ(f.script.ErrorMsg(), QStringLiteral("Expected 'end if'"));
    EXPECT_EQ(f.script.ErrorPos(), QStringLiteral("6:10"));
}

TEST(BasicScript, NativeObjectsAsScriptWritersUseThem)
{
    struct Case {
        const char* body; // of Function Run(Account, Conduit, Item)
        const char* result;
    };
    // Members and calls resolve in any letter case, and Add with no brackets is still called and
    // returns the new line. The account's NewItem writes "N-" before the key and sets the version
    // to "v2", so key and ver come back by reference as "N-K" and "v2". varclear leaves v as
    // Nothing.
    const Case cases[] = {
        {"Run = Item.xml.root.items.count & \":\" & Item.XML.Root.Items.ItemNamed(\"TOTAL\").Value & \":\" & _\n"
         "  item.xml.root.items(0).value & \":\" & Item.XML.Root.Items.Item(1).Value",
         "2:12.50:Alpha:12.50"},
        {"Item.Lines.Add().Code = \"A\"\nItem.lines.add.code = \"B\"\nRun = Item.Lines.Items(0).Code & "
         "item.lines.items(1).code",
         "AB"},
        {"Conduit.Filter(caSource) = \"AMOUNT > 0\"\nRun = conduit.filter(CASOURCE)", "AMOUNT > 0"},
        {"Dim key, ver, v\nkey = \"K\": v = 5\nAccount.NewItem Item, key, ver\nvarclear v\nRun = key & \"/\" & ver & "
         "\"/\" & (v Is Nothing)",
         "N-K/v2/True"},
    };
    for (const Case& c : cases) {
        // Each case builds its own NativeRun, and the body is wrapped as Function Run(Account,
        // Conduit, Item) before it runs.
        NativeRun f;
        const QString program =
            QStringLiteral("Function Run(Account, Conduit, Item)\n%1\nEnd Function").arg(QString::fromLatin1(c.body));
        EXPECT_EQ(f.Run(QStringLiteral("BasicScript"), program).toStdString(), c.result) << c.body;
    }
}
