// PascalScript: what script writers use, run on the engine, and compile errors at the user's place.
#include "script_fixtures.h"
#include <gtest/gtest.h>

namespace {

// Compiles Program as PascalScript and calls Routine; the result as text, or "error: ...".
QString RunPascal(const QString& program, const QString& routine, QVariantList args = {}, std::vector<bool> byRef = {})
{
    ScriptFixture f;
    // Set before Load, which compiles the text.
    f.script.SetLanguage(QStringLiteral("PascalScript"));
    // Load returns the compile error text, and an empty string when the program compiled.
    const QString error = f.Load(program);
    if (!error.isEmpty())
        return QStringLiteral("compile: ") + error;
    try {
        // CallRoutine writes var parameters back into args in place, which is why args is taken by
        // value here and read again after the call.
        const QVariant v = f.script.CallRoutine(routine, args, byRef);
        QString out = v.toString();
        // Each by-reference argument's value after the call is appended after a "|", in order. A
        // procedure has no result, so with two var arguments the text is "|false|K!", as the
        // second call of the var-parameter test expects.
        for (size_t i = 0; i < byRef.size(); ++i)
            if (byRef[i])
                out += QStringLiteral("|") + args[int(i)].toString();
        return out;
    } catch (const EScriptError& e) {
        // A run-time error becomes text, so a case table can expect an error the same way it
        // expects a value.
        return QStringLiteral("error: ") + e.Message();
    }
}

} // namespace

// Each case is the body of F. F's result comes back as text, and a run-time error comes back as
// "error: ..." text.
TEST(PascalScript, LanguageFeaturesGiveTheirPascalResults)
{
    struct Case {
        const char* name;
        const char* body; // of "function F: Variant;"
        const char* result;
    };
    // Worked values: -17 div 5 is -3, truncated toward zero, and 17 mod 5 is 2. "not 12" is -13,
    // 12 shl 2 is 48 and 12 shr 2 is 3. In "for bound read once", n becomes 10 inside the loop yet
    // c ends at 3. In "while and repeat", i steps 0, 2, 4, 6 and j reaches 3, giving 63. In "break
    // and continue", 3 is skipped and the loop stops at 6, so 1+2+4+5 = 12. In "division by zero",
    // z is unassigned and so 0, as "typed defaults" shows.
    const Case cases[] = {
        {"assignment and arithmetic", "var i, j: Integer; begin i := 7; j := i * 3 - 1; Result := j; end;", "20"},
        {"div and mod",
         "begin Result := IntToStr(17 div 5) + ',' + IntToStr(-17 div 5) + ',' + IntToStr(17 mod 5); end;", "3,-3,2"},
        {"real division", "begin Result := 7 / 2; end;", "3.5"},
        {"division by zero", "var z: Integer; begin Result := 1 div z; end;",
         "error: Division by zero in \"F\" at line 2"},
        {"comparisons", "begin Result := (1 = 1) and (2 <> 3) and (1 < 2) and (2 > 1) and (2 <= 2) and (3 >= 2); end;",
         "true"},
        {"boolean operators",
         "var a, b: Boolean; begin a := True; b := False; Result := (a or b) and not (a and b) and (a xor b); end;",
         "true"},
        {"bitwise operators",
         "var a, b: Integer; begin a := 12; b := 10; Result := Format('%d %d %d %d %d %d', [a and b, a or b, a xor b, "
         "not a, a shl 2, a shr 2]); end;",
         "8 14 6 -13 48 3"},
        {"strings with quotes and codes", "begin Result := 'it''s' + #13#10 + 'x'#9'y'; end;", "it's\r\nx\ty"},
        {"one-based string index", "var s: String; begin s := 'abc'; s[2] := 'X'; Result := s[1] + s[2] + s[3]; end;",
         "aXc"},
        {"index out of range", "var s: String; begin s := 'abc'; Result := s[4]; end;",
         "error: Range check error in \"F\" at line 2"},
        {"if then else", "var i: Integer; begin i := 5; if i > 3 then Result := 'big' else Result := 'small'; end;",
         "big"},
        {"case with lists, ranges and else",
         "var i: Integer; s: String; begin s := ''; for i := 0 to 6 do case i of 0: s := s + 'z'; 1, 2: s := s + 'a'; "
         "3..4: s := s + 'r'; else s := s + '-'; end; Result := s; end;",
         "zaarr--"},
        {"for downto",
         "var i: Integer; s: String; begin for i := 3 downto 1 do s := s + IntToStr(i); Result := s; end;", "321"},
        {"for bound read once",
         "var i, n, c: Integer; begin n := 3; for i := 1 to n do begin n := 10; c := c + 1; end; Result := c; end;",
         "3"},
        {"while and repeat",
         "var i, j: Integer; begin while i < 5 do i := i + 2; repeat j := j + 1 until j >= 3; Result := i * 10 + j; "
         "end;",
         "63"},
        {"break and continue",
         "var i, s: Integer; begin for i := 1 to 10 do begin if i = 3 then continue; if i = 6 then break; s := s + i; "
         "end; Result := s; end;",
         "12"},
        {"try except",
         "begin try raise Exception.Create('bad'); except on E: Exception do Result := 'caught ' + E.Message; end; "
         "end;",
         "caught bad"},
        {"try finally", "var s: String; begin try s := 'a'; exit; finally Result := s + 'f'; end; end;", "af"},
        {"raise again", "begin try StrToInt('x'); except raise; end; end;",
         "error: 'x' is not a valid integer value in \"F\" at line 2"},
        {"exit keeps the result", "begin Result := 'early'; exit; Result := 'late'; end;", "early"},
        {"assignment to the function name", "begin F := 'by name'; end;", "by name"},
        {"typed defaults",
         "var i: Integer; d: Double; s: String; b: Boolean; begin Result := Format('%d|%s|%s|%s', [i, FloatToStr(d), "
         "s, BoolToText(b)]); end;",
         "0|0||false"},
        {"in a set",
         "var c: String; begin c := 'm'; Result := (c in ['a'..'f', 'm']) and not ('z' in ['a'..'f']); end;", "true"},
        {"inc and dec", "var i: Integer; begin Inc(i); Inc(i, 5); Dec(i, 2); Result := i; end;", "4"},
    };
    for (const Case& c : cases) {
        const QString program =
            QStringLiteral("function BoolToText(b: Boolean): String;\nbegin\n  if b then Result := 'true' else "
                           "Result := 'false';\nend;\n\nfunction F: Variant;\n%1\n")
                .arg(QString::fromLatin1(c.body));
        // The case name goes into the failure message so a failing row can be told apart.
        EXPECT_EQ(RunPascal(program, QStringLiteral("F")), QString::fromUtf8(c.result)) << c.name;
    }
}

// Twice takes n by var and m by value. Only k doubles (21 to 42), and m stays 21 even though Twice
// sets its own copy to 0. Shorten deletes "ab" and then inserts "<" at position 1, giving "<cdef".
TEST(PascalScript, VarParametersAreWrittenBackToTheCallerAndTheEngine)
{
    const QString program = QStringLiteral(
        "procedure Twice(var n: Integer; m: Integer);\n"
        "begin\n"
        "  n := n * 2;\n"
        "  m := 0;\n"
        "end;\n"
        "\n"
        "procedure Shorten(var s: String);\n"
        "begin\n"
        "  Delete(s, 1, 2);\n"
        "  Insert('<', s, 1);\n"
        "end;\n"
        "\n"
        "function Use(a: Integer): String;\n"
        "var k, m: Integer; t: String;\n"
        "begin\n"
        "  k := a; m := a;\n"
        "  Twice(k, m);\n"
        "  t := 'abcdef';\n"
        "  Shorten(t);\n"
        "  Result := IntToStr(k) + ',' + IntToStr(m) + ',' + t;\n"
        "end;\n"
        "\n"
        "procedure Event(Account: TScriptTestAccount; var Accept: Boolean; var Key: String);\n"
        "begin\n"
        "  Accept := False;\n"
        "  Key := Key + '!';\n"
        "end;\n");
    EXPECT_EQ(RunPascal(program, QStringLiteral("Use"), {21}), QStringLiteral("42,21,<cdef"));
    // The routine is named "event" in lower case and is still found. The flags mark Accept and Key
    // as by reference. The empty first part is the procedure's missing result, followed by
    // Accept's false and Key's "K!". Account is an empty QVariant that the body never reads.
    EXPECT_EQ(RunPascal(program, QStringLiteral("event"), {QVariant(), true, QStringLiteral("K")}, {false, true, true}),
              QStringLiteral("|false|K!"));
}

TEST(PascalScript, NamesAreFoundInAnyLetterCase)
{
    ScriptFixture f;
    f.script.SetLanguage(QStringLiteral("PascalScript"));
    // HELPER(COUNT) gives 2 because count is 1, and CASOURCE is written as 0 in the debug line.
    // ACCEPT := false has no ";" before "end", which Pascal allows.
    ASSERT_EQ(
        f.Load(QStringLiteral("FUNCTION helper(X: integer): STRING;\n"
                              "BEGIN RESULT := inttostr(x + 1) END;\n"
                              "procedure Script_Plugin_Event(account: TScriptTestAccount; VAR accept: BOOLEAN);\n"
                              "var Count: Integer;\n"
                              "begin\n"
                              "  count := 1;\n"
                              "  ACCOUNT.debug(HELPER(COUNT) + ' ' + account.DISPLAYNAME + ' ' + IntToStr(CASOURCE));\n"
                              "  ACCEPT := false\n"
                              "end;")),
        QString());
    // The second element is the var Accept; the flag list passed with the call marks it as by
    // reference.
    QVariantList args{ScriptObject(&f.account), true};
    f.script.CallRoutine(QStringLiteral("SCRIPT_PLUGIN_EVENT"), args, {false, true});
    // args[1] was written back, so the script's ACCEPT := false reached the caller's list.
    EXPECT_EQ(args[1], QVariant(false));
    EXPECT_EQ(f.account.DebugLines, QStringList{QStringLiteral("2 Script Plugin 0")});
}

TEST(PascalScript, CompileErrorsNameTheUsersLineAndColumn)
{
    struct Case {
        const char* program;
        const char* message;
        const char* pos;
    };
    const Case cases[] = {
        {"procedure A;\nbegin\n  x := 1;\nend;", "Undeclared identifier: 'x'", "3:3"},
        {"procedure A;\nvar i: Integer;\nbegin\n  i := 1\n  i := 2;\nend;", "';' expected", "4:9"},
        {"procedure A;\nvar i: Integer;\nbegin\n  if i = 1 i := 2;\nend;", "'then' expected", "4:12"},
        {"procedure A;\nbegin\n  ShowMessage('open);\nend;", "Unterminated string", "3:15"},
        {"procedure A;\nbegin\n  { never closed\nend;", "Unterminated comment", "3:3"},
        {"procedure A;\nvar i: Integer;\nbegin\n  for i := 1 upto 3 do ;\nend;", "'to' or 'downto' expected", "4:14"},
        {"procedure A;\nvar i: Integer;\nbegin\n  i = 2;\nend;", "':=' expected", "4:5"},
        {"procedure A;\nvar i, I: Integer;\nbegin\nend;", "Identifier redeclared: 'I'", "2:8"},
        {"procedure A;\nbegin\n  while True do\n    ShowMessage('x');\n", "'end' expected", "4:22"},
        {"procedure A(var n: Integer);\nbegin\nend;\nprocedure B;\nbegin\n  A(3);\nend;",
         "Types of actual and formal var parameters must be identical", "6:3"},
        {"procedure A;\nbegin\n  Account.Debug('x');\nend;", "Undeclared identifier: 'Account'", "3:3"},
        {"procedure A;\nbegin\n  ShowMessage(Copy('abc', 1));\nend;", "Not enough actual parameters: 'Copy'", "3:15"},
        {"procedure A;\nbegin\n  ShowMessage(IntToStr);\nend;", "Not enough actual parameters: 'IntToStr'", "3:15"},
        {"procedure A;\nbegin\nend;\nprocedure B;\nvar v: Variant;\nbegin\n  v := A;\nend;",
         "Procedure 'A' gives no value", "7:8"},
        {"procedure A(Account: TScriptTestAccount);\nbegin\n  (Account);\nend;", "Statement expected", "3:3"},
        {"procedure A;\nvar a: array[3..1] of Integer;\nbegin\nend;", "Invalid array bounds", "2:14"},
        {"procedure A;\nvar i: Integer;\nbegin\n  with i do ;\nend;", "Record or object type required", "4:3"},
        {"procedure A(Account: TScriptTestAccount);\nbegin\n  if Account is TNoSuchClass then ;\nend;",
         "Undeclared identifier: 'TNoSuchClass'", "3:17"},
    };
    for (const Case& c : cases) {
        ScriptFixture f;
        f.script.SetLanguage(QStringLiteral("PascalScript"));
        // The return value is ignored here; the state is read back through Compiled, ErrorMsg and
        // ErrorPos instead.
        f.Load(QString::fromLatin1(c.program));
        EXPECT_FALSE(f.script.Compiled()) << c.program;
        EXPECT_EQ(f.script.ErrorMsg(), QLatin1String(c.message)) << c.program;
        EXPECT_EQ(f.script.ErrorPos(), QLatin1String(c.pos)) << c.program;
    }
}

TEST(PascalScript, TheLibraryLayoutCompilesWithItsMainBlock)
{
    ScriptFixture f;
    // No SetLanguage call: the "#language" line picks the language. The three comment styles, the
    // blank lines holding a space, and the closing "begin end." main block must all compile.
    const QString program = QStringLiteral("#language PascalScript\n \n"
                                           "// a comment\n(* another *) { and a third }\n"
                                           "procedure Script_Plugin_A;\nbegin\nend;\n \n"
                                           "function Script_Plugin_B: Integer;\nbegin\n  Result := 3;\nend;\n \n"
                                           "\nbegin\nend.");
    ASSERT_EQ(f.Load(program), QString());
    QVariantList none;
    // The lower-case name finds Script_Plugin_B, and the Integer result comes back as a QVariant
    // holding 3.
    EXPECT_EQ(f.script.CallRoutine(QStringLiteral("script_plugin_b"), none), QVariant(3));
    // FindRoutine gives the name in its declared letter case.
    EXPECT_EQ(f.script.FindRoutine(QStringLiteral("Script_Plugin_A")), QStringLiteral("Script_Plugin_A"));
}

TEST(PascalScript, TheFrameworksByReferenceParametersReachTheScriptsVariables)
{
    ScriptFixture f;
    f.script.SetLanguage(QStringLiteral("PascalScript"));
    // The framework's NewItem takes Key and Version by reference. The script's own variables
    // change: Key goes from "K" to "N-K" and Version becomes "v2". The Debug call shows Key's
    // value after the call.
    ASSERT_EQ(f.Load(QStringLiteral("function F(Account: TScriptTestAccount; Item: TScriptTestItem): String;\n"
                                    "var Key, Version: String;\n"
                                    "begin\n"
                                    "  Key := 'K';\n"
                                    "  if Account.NewItem(Item, Key, Version) then\n"
                                    "    Result := Key + '/' + Version;\n"
                                    "  Account.Debug(Key);\n"
                                    "end;")),
              QString());
    TScriptTestItem item(nullptr, caSource);
    QVariantList args{ScriptObject(&f.account), ScriptObject(&item)};
    EXPECT_EQ(f.script.CallRoutine(QStringLiteral("F"), args).toString(), QStringLiteral("N-K/v2"));
    EXPECT_EQ(f.account.DebugLines, QStringList{QStringLiteral("N-K")});
}

TEST(PascalScript, AStatementMayBeginWithABracket)
{
    ScriptFixture f;
    f.script.SetLanguage(QStringLiteral("PascalScript"));
    // Every statement here begins with "(". The forms are an "as" cast followed by a method call,
    // an indexed property assignment, and Lines.Add giving a new line whose Code is set. There is
    // also a doubled bracket. The last line reads Item.Lines directly on the Variant without a
    // cast.
    ASSERT_EQ(f.Load(QStringLiteral("function F(Account, Conduit, Item: Variant): String;\n"
                                    "begin\n"
                                    "  (Account as TScriptTestAccount).Debug('x');\n"
                                    "  (Conduit as TScriptTestConduit).Filter[caSource] := 'AMOUNT > 0';\n"
                                    "  (Item as TScriptTestItem).Lines.Add.Code := 'L1';\n"
                                    "  ((Item as TScriptTestItem).Lines).Add.Code := 'L2';\n"
                                    "  Result := (Conduit as TScriptTestConduit).Filter[caSource] + '/' +\n"
                                    "    (Item as TScriptTestItem).Lines.Items[0].Code + Item.Lines.Items[1].Code;\n"
                                    "end;")),
              QString());
    TScriptTestConduit conduit(&f.account, &f.account);
    TScriptTestItem item(nullptr, caSource);
    QVariantList args{ScriptObject(&f.account), ScriptObject(&conduit), ScriptObject(&item)};
    // Filter[caSource] reads back the text assigned to it, and the two added lines keep their
    // order: "L1" then "L2".
    EXPECT_EQ(f.script.CallRoutine(QStringLiteral("F"), args).toString(), QStringLiteral("AMOUNT > 0/L1L2"));
    EXPECT_EQ(f.account.DebugLines, QStringList{QStringLiteral("x")});
}
