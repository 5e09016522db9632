// C++Script: what each construct does once translated and run, by-reference parameters, and the
// place and wording of compile errors.
#include "test_script_front_run.h"
#include <gtest/gtest.h>

namespace {

// The same collapse as the BasicScript test's Result, returning a QString: a compile error with
// its position, a load or run error with the generated JavaScript, or T's value.
QString Result(FrontRun& r, const QJSValueList& args = {})
{
    if (!r.T.Ok())
        return QStringLiteral("compile: %1 at %2:%3").arg(r.T.ErrorMsg).arg(r.T.ErrorLine).arg(r.T.ErrorColumn);
    if (!r.LoadError.isEmpty())
        return QStringLiteral("load: ") + r.LoadError + QStringLiteral("\n") + r.T.Js;
    const QJSValue v = r.Call(QStringLiteral("T"), args);
    return v.isError() ? QStringLiteral("run: ") + v.toString() + QStringLiteral("\n") + r.T.Js : v.toString();
}

} // namespace

TEST(CppScript, EachConstructRunsAsWritten)
{
    struct Case {
        const char* name;
        const char* program; // defines T()
        const char* result;
    };
    // With int a, / is integer division, so 7 / 2 * 2 is 6, 7 % 3 is 1 and - -1 adds 1, giving 8.
    // Assigning 7.9 to an int keeps 7, unlike BasicScript's rounding. In the bitwise case ^ binds
    // tighter than |, so (1 << 3) ^ 1 is 9, and 2 | 9 is 11. In the nested try, 1 + 10 + 100 +
    // 1000 gives 1111.
    const Case cases[] = {
        {"integer arithmetic and precedence", "int T() { int a = 7; return a / 2 * 2 + a % 3 - -1; }", "8"},
        {"division of a double", "double T() { return 7 / 2.0; }", "3.5"},
        {"an int keeps the whole part", "int T() { int x = 7.9; x += 2; return x; }", "9"},
        {"casts", "string T() { return (string)(int)3.7 + (string)true; }", "3True"},
        {"strings, escapes and joins", "string T() { return \"a\\tb\\\"c\\\\\" + 'd' + IntToStr(5) + \"x\" \"y\"; }",
         "a\tb\"c\\d5xy"},
        {"comparison and logic", "bool T() { int a = 3; return !(a == 4) && (a != 3 || a >= 3) && a < 4 && !false; }",
         "true"},
        {"bitwise", "int T() { return (6 & 3) | (1 << 3) ^ 1; }", "11"},
        {"if, else if, else",
         "string T() { string r; for (int i = 0; i < 3; i++) { if (i == 0) r += \"a\"; else if (i == 1) r += \"b\"; "
         "else r += \"c\"; } return r; }",
         "abc"},
        {"for with two counters",
         "int T() { int s = 0; int j; for (int i = 0, j = 10; i < j; i++, j--) s++; return s; }", "5"},
        {"while, break and continue",
         "int T() { int i = 0, s = 0; while (true) { i++; if (i > 10) break; if (i % 2 == 0) continue; s += i; } "
         "return s; }",
         "25"},
        {"do while", "int T() { int n = 0; do { n += 5; } while (n < 12); return n; }", "15"},
        {"switch with fall-through and default",
         "string T() { string r = \"\"; for (int i = 0; i < 4; i++) switch (i) { case 0: r += \"z\"; break; case 1: "
         "case 2: r += \"o\"; break; default: r += \"d\"; } return r; }",
         "zood"},
        {"switch on strings", "int T() { switch (\"b\") { case \"a\": return 1; case \"b\": return 2; } return 0; }",
         "2"},
        {"ternary and compound assignment", "int T() { int x = 3; x *= 4; x -= 2; x <<= 1; return x > 10 ? x : -1; }",
         "20"},
        {"try, catch and throw", "string T() { try { throw \"bad\"; } catch (e) { return \"caught \" + e; } }",
         "caught bad"},
        {"catch of any kind and finally",
         "int T() { int n = 0; try { try { n = 1; throw 5; } catch (...) { n += 10; throw; } } catch (Exception& e) { "
         "n += 100; } finally { n += 1000; } return n; }",
         "1111"},
        {"a block's name hides the outer one only inside it", "int T() { int x = 1; { int x = 2; x++; } return x; }",
         "1"},
        {"comments", "int T() /* a\n b */ { // c\n return 4; /* d */ }", "4"},
        {"recursion and a later helper",
         "int T() { return Fact(5); } int Fact(int n) { return n <= 1 ? 1 : n * Fact(n - 1); }", "120"},
        {"default parameter", "int T() { return Add(1) + Add(1, 5); } int Add(int a, int b = 2) { return a + b; }",
         "9"},
        {"by-reference parameter written back",
         "void Inc(int& x, int by) { x += by; by = 0; } int T() { int n = 1; int k = 2; Inc(n, k); Inc(n, k); return n "
         "* 10 + k; }",
         "52"},
        {"by-value parameter stays the caller's", "void Set(int x) { x = 5; } int T() { int n = 1; Set(n); return n; }",
         "1"},
        {"by-reference through two routines",
         "void Twice(string& s) { Once(s); Once(s); } void Once(string& s) { s += \"!\"; } string T() { string s = "
         "\"a\"; Twice(s); return s; }",
         "a!!"},
        {"globals in any letter case", "string T() { showmessage(\"hi\"); return inttostr(CATARGET + 3); }", "4"},
        {"Delete and Insert change their variable; Format takes an array",
         "string T() { string s = \"abcdef\"; Delete(s, 2, 3); Insert(\"X\", s, 1); return s + Format(\"%d\", [7]); }",
         "Xaef7"},
        {"library variables and the main block",
         "int counter = 2;\nint T() { return counter; }\n{\n  counter = counter * 21;\n}", "42"},
        {"names that JavaScript keeps for itself", "int T() { int var = 1, function = 2; return var + function; }",
         "3"},
        {"language line", "#language C++Script\n \nint T() { return 1; }\n \n\r\n{\r\n}", "1"},
        {"a routine named without brackets is called",
         "int Two() { return 2; } void Nothing() {} int T() { Nothing; return Two + Two * 10; }", "22"},
    };
    // Each case gets a fresh FrontRun and an exact comparison, including runtime results.
    for (const Case& c : cases) {
        FrontRun r(QString::fromUtf8(c.program), TranslateCppScript);
        EXPECT_EQ(Result(r).toStdString(), std::string(c.result)) << c.name;
    }
}

TEST(CppScript, MembersOfObjectsAreReadCalledAndWritten)
{
    FrontRun r(QStringLiteral("string T(TInvoice Item)\n"
                              "{\n"
                              "  Item.Lines.Add(\"d\");\n"
                              "  Item.Total = Item.Total + 5;\n"
                              "  Item.Total++;\n"
                              "  return Item.CustomerID + IntToStr(Item.Lines.Count) + IntToStr(Item.Lines.Count()) + "
                              "Item.Lines.Items[3] + IntToStr(Item.Total);\n"
                              "}"),
               TranslateCppScript);
    // The record starts with three lines and a Total of 10. One Add makes 4 lines, the += and ++
    // make the Total 16, and Items[3] is the new "d", giving "C144d16".
    const QJSValue item = r.Record(QStringLiteral("C1"));
    EXPECT_EQ(Result(r, {item}).toStdString(), "C144d16");
}

TEST(CppScript, EventParametersAreHandedBackAsTheStubWritesThem)
{
    // The stub's "bool Accept" is read back by the host like a reference.
    FrontRun r(QStringLiteral("void Vardun_Invoices_LoadItem ( TAcctVardun Account, TInvoiceConduit Conduit, TInvoice "
                              "Item, bool Accept )\r\n"
                              "{\r\n"
                              "  if (Item.CustomerID == \"C042\")\r\n"
                              "    Accept = false;\r\n"
                              "}"),
               TranslateCppScript);
    ASSERT_TRUE(r.T.Ok()) << r.T.ErrorMsg.toStdString();
    for (const char* customer : {"C042", "C043"}) {
        r.Call(QStringLiteral("Vardun_Invoices_LoadItem"),
               {QJSValue(), QJSValue(), r.Record(QString::fromLatin1(customer)), QJSValue(true)});
        // Although the stub declares Accept by value, Out(3) reads back the assignment: false for
        // C042 and still true for C043.
        EXPECT_EQ(r.Out(3).toBool(), QLatin1String(customer) != QLatin1String("C042")) << customer;
    }
    // Leaving by an error still hands the parameters back.
    FrontRun e(QStringLiteral("void E(int& n) { n = 7; throw \"stop\"; }"), TranslateCppScript);
    // The thrown string reaches the JavaScript catch unchanged, so the caller sees "left by stop".
    EXPECT_EQ(e.Engine.evaluate(QStringLiteral("try { E(1); } catch (x) { 'left by ' + x; }")).toString(),
              QStringLiteral("left by stop"));
    EXPECT_EQ(e.Out(0).toInt(), 7);
}

TEST(CppScript, CodeStaysOnItsSourceLine)
{
    FrontRun r(QStringLiteral("int T(TInvoice Item)\n"
                              "{\n"
                              "  int a = 1 +\n"
                              "    2;\n"
                              "  /* two\n"
                              "     lines */ return\n"
                              "    Item.Missing(a);\n"
                              "}"),
               TranslateCppScript);
    ASSERT_TRUE(r.T.Ok());
    const QJSValue v = r.Call(QStringLiteral("T"), {r.Record(QStringLiteral("C"))});
    ASSERT_TRUE(v.isError());
    EXPECT_EQ(v.property(QStringLiteral("lineNumber")).toInt(), 7) << r.T.Js.toStdString();
}

TEST(CppScript, CompileErrorsGiveTheLineAndColumn)
{
    struct Case {
        const char* program;
        const char* message;
        int line;
        int col;
    };
    // An error lands just past the text read: "  int x = 1" is 11 characters, so the missing ';'
    // is at 3:12. Declared names are case-sensitive, so count does not find Count at 2:12, while
    // library globals match in any case.
    const Case cases[] = {
        {"void F()\n{\n  int x = 1\n  x = 2;\n}", "';' expected", 3, 12},
        {"void F()\n{\n  int x = 1;\n  y = x;\n}", "Undeclared identifier 'y'", 4, 3},
        {"int Count;\nvoid F() { count = 1; }", "Undeclared identifier 'count'", 2, 12},
        {"void F()\n{\n  Undefined(1);\n}", "Undeclared identifier 'Undefined'", 3, 3},
        {"void F()\n{\n  string s = \"abc;\n}", "Unterminated string", 3, 14},
        {"void F()\n{\n  /* open\n}", "Unterminated comment", 3, 3},
        {"void F()\n{\n  int x;\n", "'}' expected", 3, 9},
        {"void F()\n{\n  if (1 { }\n}", "')' expected", 3, 9},
        {"void F()\n{\n  break;\n}", "'break' outside a loop or switch", 3, 3},
        {"void F()\n{\n  else x = 1;\n}", "'else' without 'if'", 3, 3},
        {"void G(int& a) {}\nvoid F()\n{\n  G(1, 2);\n}", "Too many arguments in call to 'G'", 4, 4},
        {"void F()\n{\n  3 = 4;\n}", "Left side cannot be assigned to", 3, 3},
        {"void F() {}\nvoid F() {}", "Redeclaration of 'F'", 2, 6},
        {"void F()\n{\n  int x = @;\n}", "Illegal character '@'", 3, 11},
        {"void F()\n{\n  int x = ;\n}", "Expression expected", 3, 11},
        {"void F()\n{\n  return 1;\n}", "A void function cannot return a value", 3, 10},
        {"void F()\n{\n  int a[];\n}", "Array size expected", 3, 10},
        {"void F()\n{\n  string s = Format(\"a\");\n}", "Too few arguments in call to 'Format'", 3, 24},
        {"void F()\n{\n  string s = IntToStr;\n}", "Too few arguments in call to 'IntToStr'", 3, 14},
        {"void G() {}\nint F()\n{\n  return G + 1;\n}", "Void value of 'G' not ignored as it ought to be", 4, 10},
        {"void G() {}\nvoid F()\n{\n  int x = G();\n}", "Void value of 'G' not ignored as it ought to be", 4, 11},
    };
    for (const Case& c : cases) {
        // Each program is translated alone against FrontRun::Globals(); only the message, line and
        // column are compared.
        const TScriptTranslation t = TranslateCppScript(QString::fromLatin1(c.program), FrontRun::Globals());
        EXPECT_EQ(t.ErrorMsg.toStdString(), c.message) << c.program;
        EXPECT_EQ(t.ErrorLine, c.line) << c.program;
        EXPECT_EQ(t.ErrorColumn, c.col) << c.program;
    }
}

// ---- through the engine ------------------------------------------------------------------------

namespace {

const bool cppRow = AddSameRoutines("C++Script", R"script(void AddSuffix(string& Text, string Suffix)
{
  Text = Text + Suffix;
}

void MemSource_MemRecord_BeforeLoad ( TMemSource Account, TMemConduit Conduit)
{
  Conduit.Filter[caSource] = "AMOUNT > 0";
}

void MemSource_MemRecord_LoadItem ( TMemSource Account, TMemConduit Conduit, TMemRecord Item, bool Accept )
{
  if (Item.Name == "Blocked Pty")
    Accept = false;
}

void MemTarget_MemRecord_PostItem ( TMemTarget Account, TMemConduit Conduit, TMemRecord Item, bool Accept )
{
  string name = Item.Name;
  AddSuffix(name, " (posted)");
  Item.Name = name;
}
)script");

} // namespace

TEST(CppScript, CompileErrorsReachTheEngineAtTheUsersPosition)
{
    ASSERT_TRUE(cppRow);
    ScriptFixture f;
    f.script.SetLanguage(QStringLiteral("C++Script"));
    EXPECT_NE(f.Load(QStringLiteral("#language C++Script\n \nvoid A()\n{\n  int n = 1;\n  n = m;\n}\n \n\n{\n}")),
              QString());
    EXPECT_EQ(f.script.ErrorMsg(), QStringLiteral("Undeclared identifier 'm'"));
    EXPECT_EQ(f.script.ErrorPos(), QStringLiteral("6:7"));
}

TEST(CppScript, NativeObjectsAsScriptWritersUseThem)
{
    struct Case {
        const char* body; // of string Run(Account, Conduit, Item)
        const char* result;
    };
    // Members resolve in any letter case, and both [] and () index collections. newitem returns
    // true and writes "N-K" and "v2" back into key and ver, and after VarClear v compares equal to
    // null.
    const Case cases[] = {
        {"return IntToStr(Item.xml.root.items.count) + \":\" + Item.XML.Root.Items.ItemNamed[\"total\"].Value + \":\" "
         "+\n"
         "  Item.XML.Root.Items[0].Value + \":\" + Item.XML.Root.Items.Item(1).Value;",
         "2:12.50:Alpha:12.50"},
        {"Item.Lines.Add().Code = \"A\";\nItem.lines.add.code = \"B\";\nreturn Item.Lines.Items[0].Code + "
         "Item.lines.items(1).code;",
         "AB"},
        {"Conduit.Filter[caSource] = \"AMOUNT > 0\";\nreturn Conduit.filter[CASOURCE];", "AMOUNT > 0"},
        {"string key = \"K\", ver;\nbool ok = Account.newitem(Item, key, ver);\nVariant v = 5;\nVarClear(v);\n"
         "return key + \"/\" + ver + \"/\" + (string)ok + \"/\" + (string)(v == null);",
         "N-K/v2/True/True"},
    };
    for (const Case& c : cases) {
        // Each case builds its own NativeRun, and the body is wrapped in a Run whose parameters
        // are typed with the test plugin's classes.
        NativeRun f;
        const QString program =
            QStringLiteral(
                "string Run(TScriptTestAccount Account, TScriptTestConduit Conduit, TScriptTestItem Item)\n{\n%1\n}")
                .arg(QString::fromLatin1(c.body));
        EXPECT_EQ(f.Run(QStringLiteral("C++Script"), program).toStdString(), c.result) << c.body;
    }
}
