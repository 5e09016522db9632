// Libraries in each language run through the scan and the post of the test plugins: members an
// object does not have, the run-time errors in the words of each language, the whole run-time
// library, and the constructs of each language. Every library holds the LoadItem routine of the
// source plugin's Mem Record conduit, which either refuses the record or names it.
#include "ScriptBackEnd.h"
#include "script_fixtures.h"
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The library's lines: line 1 is "#language ...", line 2 is blank, the routine's header is line 3.
// PascalScript: the header, "var" with Vars on line 4, "begin" on line 5, Body from line 6.
QString Pascal(const QString& body, const QString& vars = QString())
{
    return QStringLiteral("procedure MemSource_MemRecord_LoadItem(Account: TMemSource; Conduit: TMemConduit; "
                          "Item: TMemRecord; var Accept: Boolean);\n%1\nbegin\n%2\nend;")
        .arg(vars.isEmpty() ? QString() : QStringLiteral("var ") + vars, body);
}
// C++Script and JScript: the header, "{" on line 4, Body from line 5.
QString Cpp(const QString& body)
{
    return QStringLiteral("void MemSource_MemRecord_LoadItem(TMemSource Account, TMemConduit Conduit, TMemRecord Item, "
                          "bool Accept)\n{\n%1\n}")
        .arg(body);
}
QString JScript(const QString& body)
{
    return QStringLiteral("function MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n{\n%1\n}").arg(body);
}
// BasicScript: the header, Body from line 4.
QString Basic(const QString& body)
{
    return QStringLiteral("sub MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n%1\nend sub").arg(body);
}

struct ScanResult {
    QString Outcome;
    QStringList Debug; // of the source plugin
};

// A scan and a post of one row ("S1", "Alpha", 10) with the library: "compile: <error>" when it
// does not compile, "fails: <error>" when its LoadItem raised (the record is then neither listed nor
// posted), "refused" when it refused the record, else the name the target was given.
ScanResult ThroughScanAndPost(const QString& language, const QString& program)
{
    EventWorld w;
    w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
    ScanResult r;
    const QString error = w.TryScript(program, language);
    if (!error.isEmpty()) {
        r.Outcome = QStringLiteral("compile: ") + error;
        return r;
    }
    w.Load();
    w.Post();
    r.Debug = w.DebugLines(w.Source.get());
    const QString failure = QStringLiteral("LoadItem() Error ! (");
    const QStringList failed = w.Lines(r.Debug, failure);
    if (!failed.isEmpty()) {
        EXPECT_EQ(w.Target->Writes, QStringList()) << program.toStdString();
        const QString& line = failed.first();
        r.Outcome = QStringLiteral("fails: ") + line.mid(line.indexOf(failure) + failure.size()).chopped(1);
        return r;
    }
    QStringList names;
    for (const TMemRow& row : w.Target->Rows())
        names << row.Name;
    r.Outcome = names.isEmpty() ? QStringLiteral("refused") : names.join(QLatin1Char(','));
    return r;
}

struct Case {
    const char* language;
    QString program;
    const char* outcome;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const ScanResult r = ThroughScanAndPost(QLatin1String(c.language), c.program);
        EXPECT_EQ(r.Outcome.toStdString(), c.outcome) << c.language << "\n" << c.program.toStdString();
    }
}

} // namespace

TEST(ScriptScanCases, AMemberTheObjectDoesNotHaveIsRefusedNeverRead)
{
    // Where the class is known (an event routine's parameters, typed variables) the library does
    // not compile; elsewhere the record fails when the routine runs.
    RunCases({
        {"PascalScript", Pascal("if Item.IncTotl > 150 then Accept := False;"),
         "compile: Undeclared identifier: 'IncTotl' in class TMemRecord at 6:9"},
        {"PascalScript", Pascal("Item.Nme := 'x';"),
         "compile: Undeclared identifier: 'Nme' in class TMemRecord at 6:6"},
        {"PascalScript", Pascal("Item.Recalc;"), "compile: Undeclared identifier: 'Recalc' in class TMemRecord at 6:6"},
        {"PascalScript", Pascal("R.Amont := 1;", "R: TMemRecord;"),
         "compile: Undeclared identifier: 'Amont' in class TMemRecord at 6:3"},
        {"PascalScript", Pascal("X := Item;\nif X.IncTotl > 150 then Accept := False;", "X: Variant;"),
         "fails: Undeclared identifier: 'IncTotl' in class TMemRecord in \"MemSource_MemRecord_LoadItem\" at line 5"},
        {"PascalScript", Pascal("X := Item;\nX.Nme := 'x';", "X: Variant;"),
         "fails: Undeclared identifier: 'Nme' in class TMemRecord in \"MemSource_MemRecord_LoadItem\" at line 5"},
        {"PascalScript", Pascal("X := Item;\nX.Recalc(1);", "X: Variant;"),
         "fails: Undeclared identifier: 'Recalc' in class TMemRecord in \"MemSource_MemRecord_LoadItem\" at line 5"},
        {"PascalScript", Pascal("if (Item.Conduit as TMemConduit).Filtre[caSource] = '' then ;"),
         "compile: Undeclared identifier: 'Filtre' in class TMemConduit at 6:34"},
        {"C++Script", Cpp("if (Item.IncTotl > 150) Accept = false;"),
         "compile: 'TMemRecord' has no member named 'IncTotl' at 5:10"},
        {"C++Script", Cpp("TMemRecord r = Item;\nr.Nme = \"x\";"),
         "compile: 'TMemRecord' has no member named 'Nme' at 6:3"},
        {"C++Script", Cpp("Variant x = Item;\nif (x.IncTotl > 150) Accept = false;"),
         "fails: 'TMemRecord' has no member named 'IncTotl' in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"C++Script", Cpp("Variant x = Item;\nx.Recalc();"),
         "fails: 'TMemRecord' has no member named 'Recalc' in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"JScript", JScript("if (Item.IncTotl > 150) Accept = false;"),
         "compile: Object of class TMemRecord doesn't support property or method 'IncTotl' at 5:10"},
        // The stub names the parameters after their classes: their position types them.
        {"JScript",
         "function MemSource_MemRecord_LoadItem ( TMemSource, TMemConduit, TMemRecord, Accept )\n{\n"
         "  TMemConduit.Filtre[caSource] = '';\n}",
         "compile: Object of class TMemConduit doesn't support property or method 'Filtre' at 5:15"},
        {"JScript", JScript("var x = Item;\nif (x.IncTotl > 150) Accept = false;"),
         "fails: Object of class TMemRecord doesn't support property or method 'IncTotl' in "
         "\"MemSource_MemRecord_LoadItem\" at line 4"},
        {"JScript", JScript("var x = Item;\nx.Nme = 'x';"),
         "fails: Object of class TMemRecord doesn't support property or method 'Nme' in "
         "\"MemSource_MemRecord_LoadItem\" at line 4"},
        {"JScript", JScript("var x = Item;\nx.Recalc();"),
         "fails: Object of class TMemRecord doesn't support property or method 'Recalc' in "
         "\"MemSource_MemRecord_LoadItem\" at line 4"},
        // A parameter the routine assigns may hold anything: it is checked when it runs.
        {"JScript", JScript("Item = Conduit;\nif (Item.IncTotl > 150) Accept = false;"),
         "fails: Object of class TMemConduit doesn't support property or method 'IncTotl' in "
         "\"MemSource_MemRecord_LoadItem\" at line 4"},
        {"BasicScript", Basic("If Item.IncTotl > 150 Then Accept = False"),
         "compile: Object doesn't support this property or method: 'TMemRecord.IncTotl' at 4:9"},
        {"BasicScript",
         "sub MemSource_MemRecord_LoadItem ( TMemSource, TMemConduit, TMemRecord, Accept )\n"
         "  tmemrecord.nme = \"x\"\nend sub",
         "compile: Object doesn't support this property or method: 'TMemRecord.nme' at 4:14"},
        {"BasicScript", Basic("Dim r As TMemConduit\nr.Filtre(caSource) = \"\""),
         "compile: Object doesn't support this property or method: 'TMemConduit.Filtre' at 5:3"},
        {"BasicScript", Basic("Dim x\nSet x = Item\nIf x.IncTotl > 150 Then Accept = False"),
         "fails: Object doesn't support this property or method: 'TMemRecord.IncTotl' in "
         "\"MemSource_MemRecord_LoadItem\" at line 4"},
        {"BasicScript", Basic("Dim x\nSet x = Item\nx.Nme = \"x\""),
         "fails: Object doesn't support this property or method: 'TMemRecord.Nme' in \"MemSource_MemRecord_LoadItem\" "
         "at line 4"},
        // A name a nested function or a handler declares again is not the event's parameter.
        {"JScript", JScript("var f = function (Item) { return Item.Whatever; };\nItem.Name = 'b';"), "b"},
        {"JScript", JScript("var g = (x, Item) => Item.Whatever;\nItem.Name = 'c';"), "c"},
        {"JScript", JScript("try { throw { Whatever: 1 }; } catch (Item) { Item.Whatever; }"), "Alpha"},
        // A parameter declared of a base class may hold a record of any kind.
        {"PascalScript",
         "procedure MemSource_MemRecord_LoadItem(Account: TAccount; Conduit: TConduit; Item: TConduitItem; var Accept: "
         "Boolean);\nbegin\n  Item.Name := Item.Name + '?';\nend;",
         "Alpha?"},
        // What JavaScript itself asks of an object is no misspelt member.
        {"JScript", JScript("Item.Name = String(Item) + `|${Item}|` + JSON.stringify(Item) + (Item == null);"),
         "[object TMemRecord]|[object TMemRecord]|{}false"},
        // The members the record has are read and written as before.
        {"PascalScript", Pascal("if Item.Amount > 5 then Item.Name := Item.Name + '!';"), "Alpha!"},
        {"C++Script", Cpp("if (Item.amount > 5) Item.Name = Item.name + \"!\";"), "Alpha!"},
        {"JScript", JScript("if (Item.Amount > 5) Item.Name = Item.NAME + '!';"), "Alpha!"},
        {"BasicScript", Basic("If Item.Amount > 5 Then Item.Name = Item.Name & \"!\""), "Alpha!"},
    });
}

TEST(ScriptScanCases, RunTimeErrorsSpeakTheLanguageOfTheLibraryAtItsLine)
{
    RunCases({
        // An object that is not there.
        {"PascalScript", Pascal("Item.Name := R.Name;", "R: TMemRecord;"),
         "fails: Access violation: 'Name' of a nil object in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"C++Script", Cpp("TMemRecord r;\nItem.Name = r.Name;"),
         "fails: Null pointer access: 'Name' in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"JScript", JScript("var r = null;\nItem.Name = r.Name;"),
         "fails: Unable to get property 'Name' of undefined or null reference in \"MemSource_MemRecord_LoadItem\" at "
         "line 4"},
        {"BasicScript", Basic("Dim r As TMemRecord\nItem.Name = r.Name"),
         "fails: Object required: 'Name' in \"MemSource_MemRecord_LoadItem\" at line 3"},
        // A routine or a variable that is not there: JScript finds out when it runs.
        {"PascalScript", Pascal("Item.Name := Missing(1);"), "compile: Undeclared identifier: 'Missing' at 6:14"},
        {"C++Script", Cpp("Item.Name = Missing(1);"), "compile: Undeclared identifier 'Missing' at 5:13"},
        {"JScript", JScript("Item.Name = Missing(1);"),
         "fails: 'Missing' is undefined in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"BasicScript", Basic("Item.Name = Missing(1)"), "compile: Sub or Function not defined: 'Missing' at 4:13"},
        // A call of something that is not a routine.
        {"PascalScript", Pascal("Item.Name := Item.Name(1);"),
         "fails: Incompatible types: 'Name' is not a procedure or function in \"MemSource_MemRecord_LoadItem\" at line "
         "4"},
        {"C++Script", Cpp("Item.Name = Item.Name(1);"),
         "fails: 'Name' cannot be used as a function in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"JScript", JScript("Item.Name = Item.Name();"),
         "fails: Function expected: 'Name' in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"BasicScript", Basic("Item.Name = Item.Name(1, 2)"),
         "fails: Type mismatch: 'Name' in \"MemSource_MemRecord_LoadItem\" at line 2"},
        // A value of the wrong type.
        {"PascalScript", Pascal("Item.Name := IntToStr(Round('abc'));"),
         "fails: Incompatible types in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"C++Script", Cpp("Item.Name = IntToStr(Round(\"abc\"));"),
         "fails: Type mismatch in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"JScript", JScript("Item.Name = IntToStr(Round('abc'));"),
         "fails: Type mismatch in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"BasicScript", Basic("Item.Name = IntToStr(Round(\"abc\"))"),
         "fails: Type mismatch in \"MemSource_MemRecord_LoadItem\" at line 2"},
        // The library's own checks, and the library's own error, which is the user's text.
        {"PascalScript", Pascal("Item.Name := Copy(Item.Name, 1, 2) + Item.Name[9];"),
         "fails: Range check error in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"BasicScript", Basic("Item.Name = 1 \\ 0"),
         "fails: Division by zero in \"MemSource_MemRecord_LoadItem\" at line 2"},
        {"PascalScript", Pascal("RaiseException('not today');"), "fails: not today"},
        {"C++Script", Cpp("RaiseException(\"not today\");"), "fails: not today"},
        {"JScript", JScript("RaiseException('not today');"), "fails: not today"},
        {"BasicScript", Basic("RaiseException \"not today\""), "fails: not today"},
    });
}

TEST(ScriptScanCases, TheRunTimeLibraryIsWholeInEveryLanguage)
{
    // Each function of the library, once, in every language; the results joined with "|".
    // Delete, Insert, SetLength, Inc, Dec, DecodeDate and DecodeTime change their variables.
    const char* const expected =
        "aXYe|13|2024-1-31|18:0:0:0|-42|2.5|2024-01-31|12:00:00|2024-01-31 12:00:00|True|31|7|1.25|45322|0.25|"
        "45322.25|3-x|2.68|2024/01/31|123-456|45322|0.25|0|0|4|True|28|3|voi|3|AB|ab|x|John Smith|-1|A|97|2|4|-2|"
        "2|0.25|4|3|0|1|0|0|1|0|3.14159265358979|0|True|False|False|3";
    // The calls without variables, as PascalScript and JScript write them; C++Script and BasicScript
    // write their strings in double quotes and BasicScript its arrays with Array().
    const QStringList calls{
        "IntToStr(-42)",
        "FloatToStr(2.5)",
        "DateToStr(45322)",
        "TimeToStr(0.5)",
        "DateTimeToStr(45322.5)",
        "VarToStr(True)",
        "StrToInt('$1F')",
        "StrToIntDef('x', 7)",
        "StrToFloat('1.25')",
        "StrToDate('2024-01-31')",
        "StrToTime('06:00')",
        "StrToDateTime('2024-01-31 06:00')",
        "Format('%d-%s', [3, 'x'])",
        "FormatFloat('0.00', 2.675)",
        "FormatDateTime('yyyy/mm/dd', 45322)",
        "FormatMaskText('000-000;0;_', '123456')",
        "EncodeDate(2024, 1, 31)",
        "EncodeTime(6, 0, 0, 0)",
        "Trunc(Now()) - Date()",
        "Trunc(Time())",
        "DayOfWeek(45322)",
        "IsLeapYear(2024)",
        "DaysInMonth(2023, 2)",
        "Length('abc')",
        "Copy('Invoice', 3, 3)",
        "Pos('vo', 'Invoice')",
        "UpperCase('ab')",
        "LowerCase('AB')",
        "Trim('  x ')",
        "NameCase('joHN smITH')",
        "CompareText('abc', 'ABD')",
        "Chr(65)",
        "Ord('a')",
        "Round(2.5)",
        "Round(3.5)",
        "Trunc(-2.7)",
        "Int(2.7)",
        "Frac(2.25)",
        "Sqrt(16)",
        "Abs(-3)",
        "Sin(0)",
        "Cos(0)",
        "ArcTan(0)",
        "Tan(0)",
        "Exp(0)",
        "Ln(1)",
        "Pi()",
        "Trunc(Random())",
        "ValidInt('12')",
        "ValidFloat('x')",
        "ValidDate('2024-02-30')",
        "Length(VarArrayCreate([0, 2], varVariant))",
    };
    auto joined = [&](const QString& join, bool doubleQuotes, bool basic, bool lowerTrue = false) {
        QStringList parts;
        for (QString call : calls) {
            if (doubleQuotes)
                call.replace(QLatin1Char('\''), QLatin1Char('"'));
            if (lowerTrue)
                call.replace(QStringLiteral("True"), QStringLiteral("true"));
            if (basic)
                call.replace(QStringLiteral("[3, \"x\"]"), QStringLiteral("Array(3, \"x\")"))
                    .replace(QStringLiteral("[0, 2]"), QStringLiteral("Array(0, 2)"));
            parts << QStringLiteral("VarToStr(%1)").arg(call);
        }
        return parts.join(join);
    };
    const QString pascal = Pascal(
        QStringLiteral("S := 'abcdef'; Delete(S, 2, 3); Insert('XY', S, 2); SetLength(S, 4);\n"
                       "N := 5; Inc(N); Inc(N, 10); Dec(N); Dec(N, 2);\n"
                       "DecodeDate(45322, Y, M, D); DecodeTime(0.75, H, Mi, Se, Ms);\n"
                       "Randomize; ShowMessage('shown');\n"
                       "Item.Name := S + '|' + IntToStr(N) + '|' + Format('%d-%d-%d|%d:%d:%d:%d', [Y, M, D, H, "
                       "Mi, Se, Ms]) + '|' + %1;")
            .arg(joined(QStringLiteral(" + '|' + "), false, false)),
        QStringLiteral("S: String; N, Y, M, D, H, Mi, Se, Ms: Integer;"));
    const QString cpp = Cpp(
        QStringLiteral("string S = \"abcdef\"; Delete(S, 2, 3); Insert(\"XY\", S, 2); SetLength(S, 4);\n"
                       "int N = 5; Inc(N); Inc(N, 10); Dec(N); Dec(N, 2);\n"
                       "int Y, M, D, H, Mi, Se, Ms; DecodeDate(45322, Y, M, D); DecodeTime(0.75, H, Mi, Se, Ms);\n"
                       "Randomize(); ShowMessage(\"shown\");\n"
                       "Item.Name = S + \"|\" + IntToStr(N) + \"|\" + Format(\"%d-%d-%d|%d:%d:%d:%d\", [Y, M, D, H, "
                       "Mi, Se, Ms]) + \"|\" + %1;")
            .arg(joined(QStringLiteral(" + \"|\" + "), true, false, true)));
    // JScript hands variables to the library as { value: ... }.
    const QString jscript = JScript(
        QStringLiteral(
            "var S = { value: 'abcdef' }; Delete(S, 2, 3); Insert('XY', S, 2); SetLength(S, 4);\n"
            "var N = { value: 5 }; Inc(N); Inc(N, 10); Dec(N); Dec(N, 2);\n"
            "var Y = { value: 0 }, M = { value: 0 }, D = { value: 0 }, H = { value: 0 }, Mi = { value: 0 },\n"
            "  Se = { value: 0 }, Ms = { value: 0 };\n"
            "DecodeDate(45322, Y, M, D); DecodeTime(0.75, H, Mi, Se, Ms);\n"
            "Randomize(); ShowMessage('shown');\n"
            "Item.Name = S.value + '|' + N.value + '|' + Format('%d-%d-%d|%d:%d:%d:%d', [Y.value, M.value, "
            "D.value, H.value, Mi.value, Se.value, Ms.value]) + '|' + %1;")
            .arg(joined(QStringLiteral(" + '|' + "), false, false, true)));
    const QString basic = Basic(
        QStringLiteral("Dim S, N, Y, M, D, H, Mi, Se, Ms\n"
                       "S = \"abcdef\": Delete S, 2, 3: Insert \"XY\", S, 2: SetLength S, 4\n"
                       "N = 5: Inc N: Inc N, 10: Dec N: Dec N, 2\n"
                       "DecodeDate 45322, Y, M, D: DecodeTime 0.75, H, Mi, Se, Ms\n"
                       "Randomize: ShowMessage \"shown\"\n"
                       "Item.Name = S & \"|\" & N & \"|\" & Format(\"%d-%d-%d|%d:%d:%d:%d\", Array(Y, M, D, H, "
                       "Mi, Se, Ms)) & \"|\" & %1")
            .arg(joined(QStringLiteral(" & \"|\" & "), true, true)));
    for (const auto& [language, program] :
         {std::pair{"PascalScript", pascal}, {"C++Script", cpp}, {"JScript", jscript}, {"BasicScript", basic}}) {
        const ScanResult r = ThroughScanAndPost(QLatin1String(language), program);
        EXPECT_EQ(r.Outcome.toStdString(), expected) << language;
        EXPECT_TRUE(r.Debug.contains(QStringLiteral("shown"))) << language;
    }
}

TEST(ScriptScanCases, TheConstructsOfEachLanguage)
{
    RunCases({
        // PascalScript: records, enumerations, static and dynamic arrays and their bounds, with,
        // is and as.
        {"PascalScript",
         "type\n"
         "  TPoint = record X, Y: Integer; Tag: String; end;\n"
         "  TColour = (clRed, clGreen, clBlue);\n"
         "  TSquares = array[1..4] of Integer;\n"
             + Pascal(
                 "P.X := 3; P.y := 4; Q := P; Q.X := 10;\n"
                 "C := clBlue; for I := Low(A) to High(A) do A[I] := I * I;\n"
                 "SetLength(Names, 2); Names[0] := 'n0'; Names[1] := 'n1'; SetLength(Names, 3);\n"
                 "M[1, 2] := 7; M[0][1] := 5;\n"
                 "Item.Name := Format('%d,%d,%d,%d,%d,%d,%s%s,%d,%d%d,%d', [P.X, P.Y, Q.X, Ord(C), A[4], "
                 "Length(Names), Names[1], Names[2], High(Names), Low(TColour), High(TColour), M[1][2] + M[0, 1]]);",
                 "P, Q: TPoint; C: TColour; A: TSquares; I: Integer; Names: array of String;\n"
                 "  M: array[0..1, 0..2] of Integer;"),
         "3,4,10,2,16,3,n1,2,02,12"},
        {"PascalScript",
         "type TPoint = record X: Integer; Tag: String; end;\n"
             + Pascal("with P do begin X := 2; Tag := 'p'; end;\n"
                      "with Item do Name := Name + IntToStr(P.X) + P.Tag;\n"
                      "if (Item is TMemRecord) and not (Item is TMemConduit) then\n"
                      "  Item.Name := (Item as TMemRecord).Name + '!';",
                      "P: TPoint;"),
         "Alpha2p!"},
        {"PascalScript", Pascal("X := Item;\nwith X do Name := Name + '+';", "X: Variant;"), "Alpha+"},
        {"PascalScript", Pascal("A[5] := 1;", "A: array[1..4] of Integer;"),
         "fails: Range check error in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"PascalScript", "type TPoint = record X: Integer; end;\n" + Pascal("P.Z := 1;", "P: TPoint;"),
         "compile: Undeclared identifier: 'Z' at 7:3"},
        {"PascalScript", Pascal("X := Conduit;\nItem.Name := (X as TMemRecord).Name;", "X: Variant;"),
         "fails: Invalid class typecast in \"MemSource_MemRecord_LoadItem\" at line 5"},
        // BasicScript: For Each over an array and over a list of the framework, date literals and
        // type suffixes.
        {"BasicScript",
         Basic("Dim parts(2), p, e, s$, n%, d\n"
               "parts(0) = \"a\": parts(1) = \"b\": parts(2) = \"c\"\n"
               "For Each p In parts\n  s$ = s$ & p\nNext p\n"
               "For Each e In Item.XML.Root.Items\n  s$ = s$ & \"/\" & e.Value\nNext\n"
               "n% = 7.6: d = #1/31/2024#\n"
               "Item.Name = s$ & \"|\" & n% & \"|\" & FormatDateTime(\"yyyy-mm-dd hh:nn\", d) & \"|\" & "
               "FormatDateTime(\"yyyy-mm-dd hh:nn\", #2024-01-31 2:30 PM#) & \"|\" & Chr$(66)"),
         "abc/S1/1/Alpha/10|8|2024-01-31 00:00|2024-01-31 14:30|B"},
        {"BasicScript", Basic("Dim a(2)\na(3) = 1"),
         "fails: Range check error in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"BasicScript", Basic("Item.Name = #2/30/2024#"), "compile: Invalid date: '#2/30/2024#' at 4:13"},
        // C++Script: arrays of one and more dimensions, with their sizes or their values given.
        {"C++Script",
         Cpp("int a[3];\nint m[2][3];\nstring names[] = {\"x\", \"y\"};\n"
             "a[2] = 5; m[1][2] = 6; m[0, 1] = 2;\n"
             "Item.Name = IntToStr(a[2] + m[1][2] + m[0][1]) + names[1] + IntToStr(Length(names)) + IntToStr(a[0]);"),
         "13y20"},
        {"C++Script", Cpp("int a[3];\na[3] = 1;"),
         "fails: Range check error in \"MemSource_MemRecord_LoadItem\" at line 4"},
        // The framework's functions hand back what they write into a variable of any kind (the
        // root folder is never empty).
        {"PascalScript",
         Pascal("GetFileList('/*', L);\nV := 5; VarClear(V);\n"
                "if (Length(L) > 0) and (VarToStr(V) = '') then Item.Name := 'listed ' + Item.Name;",
                "L, V: Variant;"),
         "listed Alpha"},
        {"BasicScript",
         Basic("Dim L, V\nGetFileList \"/*\", L\nV = 5: VarClear V\n"
               "If Length(L) > 0 And VarToStr(V) = \"\" Then Item.Name = \"listed \" & Item.Name"),
         "listed Alpha"},
        // A runaway size is the script's error, not the program's exhausted memory.
        {"PascalScript", Pascal("SetLength(A, 2000000000);", "A: array of Integer;"),
         "fails: Out of memory in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"C++Script", Cpp("int n = 100000;\nint a[n][n];"),
         "fails: Out of memory in \"MemSource_MemRecord_LoadItem\" at line 4"},
        {"BasicScript", Basic("Dim s\nSetLength s, 1E12"),
         "fails: Out of memory in \"MemSource_MemRecord_LoadItem\" at line 3"},
        {"JScript", JScript("var a = VarArrayCreate([0, 99999, 0, 99999], varVariant);"),
         "fails: Out of memory in \"MemSource_MemRecord_LoadItem\" at line 3"},
    });
}

TEST(ScriptScanCases, EveryParameterlessRoutineNamedWithoutBracketsIsCalledOrRefused)
{
    // The functions, by the range of what a call gives; the procedures run as a statement and are
    // refused where a value goes. Together they are every routine of the library that takes no
    // argument.
    struct Function {
        const char* name;
        double low, high;
        bool whole;
    };
    const Function functions[] = {
        {"Date", 36526, 73051, true}, // 2000 to 2100
        {"Time", 0, 1, false},        {"Now", 36526, 73051, false}, {"Pi", 3.14159265358979, 3.1415926535898, false},
        {"Random", 0, 1, false},
    };
    const char* const procedures[] = {"Randomize"};
    QStringList listed, parameterless;
    for (const Function& f : functions)
        listed << QLatin1String(f.name);
    for (const char* p : procedures)
        listed << QLatin1String(p);
    for (const ScriptBack::TLibraryFunction& f : ScriptBack::LibraryFunctions())
        if (f.MinArgs == 0)
            parameterless << f.Name;
    listed.sort();
    parameterless.sort();
    ASSERT_EQ(listed, parameterless);

    // The name as an argument, an operand and an assigned value, each written as a number; and as
    // a statement of its own (JScript without a ";"). Dates: the lines of the fault as found, which
    // gave the null date "0000-00-00".
    struct Language {
        const char* name;
        std::function<QString(const QString&)> value, statement;
        QString dates;
    };
    const Language languages[] = {
        {"PascalScript",
         [](const QString& n) {
             return Pascal(QStringLiteral("V := %1;\nItem.Name := FloatToStr(%1) + '|' + FloatToStr(%1 + 0) + '|' + "
                                          "FloatToStr(V);")
                               .arg(n),
                           QStringLiteral("V: Variant;"));
         },
         [](const QString& n) { return Pascal(QStringLiteral("%1;\nItem.Name := 'ran';").arg(n)); },
         Pascal("Item.Name := FormatDateTime('yyyy-mm-dd', Now) + ' ' + DateToStr(Date);")},
        {"C++Script",
         [](const QString& n) {
             return Cpp(QStringLiteral("Variant V = %1;\nItem.Name = FloatToStr(%1) + \"|\" + FloatToStr(%1 + 0) + "
                                       "\"|\" + FloatToStr(V);")
                            .arg(n));
         },
         [](const QString& n) { return Cpp(QStringLiteral("%1;\nItem.Name = \"ran\";").arg(n)); },
         Cpp("Item.Name = FormatDateTime(\"yyyy-mm-dd\", Now) + \" \" + DateToStr(Date);")},
        {"JScript",
         [](const QString& n) {
             return JScript(QStringLiteral("var V = %1;\nItem.Name = FloatToStr(%1) + '|' + FloatToStr(%1 + 0) + '|' "
                                           "+ FloatToStr(V);")
                                .arg(n));
         },
         [](const QString& n) { return JScript(QStringLiteral("%1\nItem.Name = 'ran';").arg(n)); },
         JScript("Item.Name = FormatDateTime('yyyy-mm-dd', Now) + ' ' + DateToStr(Date);")},
        {"BasicScript",
         [](const QString& n) {
             return Basic(QStringLiteral("Dim V\nV = %1\nItem.Name = FloatToStr(%1) & \"|\" & FloatToStr(%1 + 0) & "
                                         "\"|\" & FloatToStr(V)")
                              .arg(n));
         },
         [](const QString& n) { return Basic(QStringLiteral("%1\nItem.Name = \"ran\"").arg(n)); },
         Basic("Item.Name = FormatDateTime(\"yyyy-mm-dd\", Now) & \" \" & DateToStr(Date)")},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.name);
        for (const Function& f : functions) {
            const QString name = QLatin1String(f.name);
            const QString values = ThroughScanAndPost(QLatin1String(l.name), l.value(name)).Outcome;
            const QStringList parts = values.split(QLatin1Char('|'));
            ASSERT_EQ(parts.size(), 3) << f.name << ": " << values.toStdString();
            for (const QString& part : parts) {
                bool number = false;
                const double v = part.toDouble(&number);
                EXPECT_TRUE(number && v >= f.low && v <= f.high && (!f.whole || v == std::floor(v)))
                    << f.name << ": " << values.toStdString();
            }
            EXPECT_EQ(ThroughScanAndPost(QLatin1String(l.name), l.statement(name)).Outcome, QStringLiteral("ran"))
                << f.name;
        }
        for (const char* p : procedures)
            EXPECT_EQ(ThroughScanAndPost(QLatin1String(l.name), l.statement(QLatin1String(p))).Outcome,
                      QStringLiteral("ran"))
                << p;
        static const QRegularExpression twoDates(QStringLiteral("^(20\\d\\d-\\d\\d-\\d\\d) \\1$"));
        const QString dates = ThroughScanAndPost(QLatin1String(l.name), l.dates).Outcome;
        EXPECT_TRUE(twoDates.match(dates).hasMatch()) << dates.toStdString();
    }

    // Where a value goes, a procedure is refused when the library compiles, at its name.
    struct Refused {
        const char* language;
        QString program;
        const char* outcome;
    };
    const Refused refused[] = {
        {"PascalScript", Pascal("Item.Name := FloatToStr(Randomize);"),
         "compile: Procedure 'Randomize' gives no value at 6:25"},
        {"PascalScript", Pascal("V := Randomize + 1;", "V: Variant;"),
         "compile: Procedure 'Randomize' gives no value at 6:6"},
        {"C++Script", Cpp("Variant V = Randomize;"),
         "compile: Void value of 'Randomize' not ignored as it ought to be at 5:13"},
        {"C++Script", Cpp("Item.Name = FloatToStr(Randomize() + 1);"),
         "compile: Void value of 'Randomize' not ignored as it ought to be at 5:24"},
        {"JScript", JScript("Item.Name = FloatToStr(Randomize);"), "compile: 'Randomize' returns no value at 5:24"},
        {"JScript", JScript("var V = Randomize + 1;"), "compile: 'Randomize' returns no value at 5:9"},
        {"BasicScript", Basic("Item.Name = FloatToStr(Randomize)"),
         "compile: Expected function or variable: 'Randomize' at 4:24"},
        {"BasicScript", Basic("Dim V\nV = Randomize() + 1"),
         "compile: Expected function or variable: 'Randomize' at 5:5"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(ThroughScanAndPost(QLatin1String(r.language), r.program).Outcome.toStdString(), r.outcome)
            << r.language << "\n"
            << r.program.toStdString();
}

TEST(ScriptScanCases, JScriptCallsABareRoutineNameOnlyWhereItIsTheLibrarys)
{
    RunCases({
        // The library's own names are called; those the routine declares, takes or assigns are its.
        {"JScript", JScript("Item.Name = `${Pi}`.substr(0, 4) + (Now >= Date ? ' later' : ' sooner');"), "3.14 later"},
        {"JScript", JScript("var Now = 5;\nItem.Name = String(Now + 1);"), "6"},
        {"JScript", JScript("function twice(Time) { return Time * 2; }\nItem.Name = String(twice(4));"), "8"},
        {"JScript", JScript("var g = (Date) => Date + 1;\nItem.Name = String(g(4));"), "5"},
        {"JScript", JScript("var o = { twice(Pi) { return Pi * 2; } };\nItem.Name = String(o.twice(3));"), "6"},
        // JavaScript's Date keeps its members and its constructor.
        {"JScript",
         JScript("Item.Name = typeof Date.now() + ' ' + new Date(2020, 0, 15).getFullYear() + ' ' + (new Date() "
                 "instanceof Date);"),
         "number 2020 true"},
        // A key of an object literal stays a key; a shorthand holds the value.
        {"JScript", JScript("var o = { Now: 1, Pi };\nItem.Name = o.Now + ' ' + o.Pi.toFixed(2);"), "1 3.14"},
        // A procedure as a statement of its own, and the name of a label.
        {"JScript",
         JScript("Now: for (;;) { Randomize\n  break Now; }\nif (true) Randomize; else Randomize\n"
                 "switch (1) { case 1: Randomize; default: Randomize }\nItem.Name = 'ran';"),
         "ran"},
        // A routine that takes arguments stays a function; given for a value, the record fails.
        {"JScript", JScript("var f = IntToStr;\nItem.Name = f(5);"), "5"},
        {"JScript", JScript("Item.Name = DateToStr(StrToDate);"),
         "fails: Function 'StrToDate' given for a value: call it with its arguments in "
         "\"MemSource_MemRecord_LoadItem\" at line 3"},
        {"JScript", JScript("Conduit.Debug(IntToStr);"),
         "fails: Function 'IntToStr' given for a value: call it with its arguments in "
         "\"MemSource_MemRecord_LoadItem\" at line 3"},
        {"JScript", JScript("Item.Name = FileExists;"),
         "fails: Function 'FileExists' given for a value: call it with its arguments in "
         "\"MemSource_MemRecord_LoadItem\" at line 3"},
    });
}

TEST(ScriptScanCases, ABlockLeftOpenIsReportedAtTheEndOfTheRoutinesLastLine)
{
    // A routine (from line 3 of the library) whose block never closes, at the end of the library or
    // before the next routine: the error is at the end of its last line, not on the blank lines or
    // the language's trailer after it, nor at the block's start or on the next routine.
    const QString twice[] = {"\nfunction Twice(N: Integer): Integer;\nbegin\n  Result := N * 2;\nend;",
                             "\nint Twice(int n)\n{\n  return n * 2;\n}", "\nfunction Twice(n)\n{\n  return n * 2;\n}",
                             "\nfunction Twice(n)\n  Twice = n * 2\nend function"};
    struct Case {
        const char* language;
        QString program;
        const char* outcome;
    };
    const Case cases[] = {
        {"PascalScript",
         "procedure MemSource_MemRecord_LoadItem(Account: TMemSource; Conduit: TMemConduit; Item: TMemRecord; var "
         "Accept: Boolean);\nbegin\n  if Item.Name = 'x' then\n    Accept := False;",
         "compile: 'end' expected at 6:21"},
        {"PascalScript",
         "procedure MemSource_MemRecord_LoadItem(Account: TMemSource; Conduit: TMemConduit; Item: TMemRecord; var "
         "Accept: Boolean);\nbegin\n  if Item.Name = 'x' then begin\n    Accept := False;\n"
             + twice[0],
         "compile: 'end' expected at 6:21"},
        {"C++Script",
         "void MemSource_MemRecord_LoadItem(TMemSource Account, TMemConduit Conduit, TMemRecord Item, bool Accept)\n"
         "{\n  if (Item.Name == \"x\")\n    Accept = false;",
         "compile: '}' expected at 6:20"},
        {"C++Script",
         "void MemSource_MemRecord_LoadItem(TMemSource Account, TMemConduit Conduit, TMemRecord Item, bool Accept)\n"
         "{\n  if (Item.Name == \"x\") {\n    Accept = false;\n"
             + twice[1],
         "compile: '}' expected at 6:20"},
        {"JScript",
         "function MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n{\n  if (Item.Name == 'x') {\n"
         "    Accept = false;",
         "compile: SyntaxError: Expected token `}' at 6:20"},
        {"JScript",
         "function MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n{\n  Item.Name = 'a';\n"
         "  Item.Name = 'b';\n\n\n",
         "compile: SyntaxError: Expected token `}' at 6:19"},
        {"JScript",
         "function MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n{\n  if (Item.Name == 'x') {\n"
         "    Accept = false;\n"
             + twice[2],
         "compile: SyntaxError: Expected token `}' at 6:20"},
        {"BasicScript",
         "sub MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n  if Item.Name = \"x\" then\n"
         "    Accept = false\n  end if",
         "compile: Expected 'end sub' at 6:9"},
        {"BasicScript",
         "sub MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n  if Item.Name = \"x\" then\n"
         "    Accept = false",
         "compile: Expected 'end if' at 5:19"},
        {"BasicScript",
         "sub MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n  if Item.Name = \"x\" then\n"
         "    Accept = false\nend sub",
         "compile: Expected 'end if' at 5:19"},
        {"BasicScript",
         "sub MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept)\n  if Item.Name = \"x\" then\n"
         "    Accept = false\n"
             + twice[3],
         "compile: Expected 'end if' at 5:19"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThroughScanAndPost(QLatin1String(c.language), c.program + QLatin1Char('\n')).Outcome.toStdString(),
                  c.outcome)
            << c.language << "\n"
            << c.program.toStdString();
}
