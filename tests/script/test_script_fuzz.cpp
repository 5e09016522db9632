// Mutated libraries through each front end: no crash, no hang, and every library a front end accepts
// becomes JavaScript the engine reads. TARNWELL_FUZZ_CASES sets the cases per language (a few
// seconds' worth by default), TARNWELL_FUZZ_SEED the seed.
#include "ScriptFront.h"
#include "script_fixtures.h"
#include <QJSEngine>
#include <gtest/gtest.h>
#include <random>
#include <time.h>

namespace {

// Reads the calling thread's processor time and converts it to milliseconds, e.g. 2 s and
// 345,678,901 ns give 2000 + 345 = 2345.
qint64 ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The editor's stubs and a routine or two of each language's everyday shapes.
QStringList Seeds(const QString& language)
{
    // Each branch ends its libraries the way that language's program closes: Pascal with "begin
    // end.", C++Script with an empty block, and Basic and JScript with nothing after the last
    // routine.
    QStringList seeds;
    if (language == QLatin1String("PascalScript")) {
        seeds
            << "procedure Srv_Job_BeforeLoad ( Account : TAccount; Conduit : TConduit );\nbegin\n\nend;\n\nbegin\nend."
            << "procedure Srv_Job_LoadItem ( Account : TAccount; Conduit: TConduit; Item : TItem; var Accept : "
               "Boolean );\nbegin\n\nend;\n\nbegin\nend."
            << "function Sum(const A: array of Integer): Integer;\nvar i: Integer;\nbegin\n  Result := 0;\n"
               "  for i := 0 to Length(A) - 1 do\n    if (A[i] > $0F) and not (A[i] = 010) then\n"
               "      Result := Result + A[i] * 2 div 3\n    else\n      Result := Result - 1;\n"
               "  case Result of\n    1..5: Result := 0;\n  else\n    Result := -Result;\n  end;\n"
               "  { a comment } (* another *) // and a line\n  ShowMessage(Format('%d %s', [Result, 'it''s'#13#10]));\n"
               "end;\n\nbegin\nend."
            << "procedure Srv_Job_AfterLoad ( Account : TAccount; Conduit : TConduit );\nvar d: Double;\nbegin\n"
               "  d := Now - Date + Abs(Pi);\n  Randomize;\n  (Conduit).Debug(IntToStr(Time));\nend;\n\nbegin\nend.";
    } else if (language == QLatin1String("C++Script")) {
        seeds << "void Srv_Job_BeforeLoad ( TAccount Account, TConduit Conduit)\n{\n\n}\n\n{\n}"
              << "void Srv_Job_LoadItem ( TAccount Account, TConduit Conduit, TItem Item, bool Accept )\n{\n\n}\n\n{\n}"
              << "int Sum(int a, int b)\n{\n  int r = 0x1F + 010;\n  for (int i = 0; i < a; i++) {\n"
                 "    if (i % 2 == 0 && !(b > 3)) r += i * 2; else r -= (int)1.5e1;\n  }\n"
                 "  /* a comment */ // and a line\n  string s = \"it's \\\"quoted\\\"\\n\";\n"
                 "  int v[] = {1, 2, {3, 4}};\n  ShowMessage(Format(\"%d %s\", [r, s]));\n  return r > 0 ? r : "
                 "-r;\n}\n\n{\n}"
              << "void Srv_Job_AfterLoad ( TAccount Account, TConduit Conduit)\n{\n  double d = Now - Date + Abs(Pi);\n"
                 "  Randomize;\n  ShowMessage(IntToStr(Time));\n}\n\n{\n}";
    } else if (language == QLatin1String("BasicScript")) {
        seeds
            << "sub Srv_Job_BeforeLoad ( Account, Conduit )\n\nend sub\n"
            << "sub Srv_Job_LoadItem ( Account, Conduit, Item, Accept )\n\nend sub\n"
            << "function Sum(a, b)\n  dim r, i\n  r = &HFF + &O17 + 010\n  for i = 1 to a step 2\n"
               "    if i mod 2 = 0 and not (b > 3) then\n      r = r + i * 2\n    elseif i = 3 then\n      r = r \\ 2\n"
               "    else\n      r = r - 1 ' a comment\n    end if\n  next\n  select case r\n    case 1\n      r = 0\n"
               "    case else\n      r = -r\n  end select\n  rem another\n  Sum = r & \"it\"\"s\" : r = #1/2/2024#\n"
               "end function\n"
            << "sub Srv_Job_AfterLoad ( Account, Conduit )\n  dim d\n  d = Now - Date + Abs(Pi)\n  Randomize\n"
               "  ShowMessage IntToStr(Time)\nend sub\n";
    } else {
        seeds << "function Srv_Job_BeforeLoad ( Account, Conduit )\n{\n\n}\n"
              << "function Srv_Job_LoadItem ( Account, Conduit, Item, Accept )\n{\n\n}\n"
              << "function Sum(a, b) {\n  var r = 0x1F, s = `t${a + {x: 1}.x}t`;\n  if (a) /}/.test('}');\n"
                 "  for (var i = 0; i < a; i++) { r += i / 2 / 3; }\n  var o = {a: [1, 2], b: function () { return 1; "
                 "}};\n"
                 "  /* a comment */ // and a line\n  return r > 0 ? r : -r;\n}\n"
              << "function Srv_Job_AfterLoad ( Account, Conduit )\n{\n  var d = Now - Date + Abs(Pi), o = { Now, Pi: "
                 "Pi, t: Date.now() };\n  Randomize\n  if (d) Randomize; else { Randomize }\n"
                 "  lbl: for (;;) break lbl;\n  var f = function (Time) { return Time; };\n"
                 "  ShowMessage(IntToStr(f(Time)) + `${Now}`);\n}\n";
    }
    // Each SameRoutines library of the language is added to the hand-written seeds.
    for (const TSameRoutines& row : SameRoutines())
        if (row.Language == language)
            seeds << row.Library;
    return seeds;
}

// Text a mutation puts in: brackets, quotes and comment marks of every language, digits of other
// scripts, and words that open blocks.
const QStringList& Pieces()
{
    // The list is built once and shared by every mutation. Its last entries are single characters
    // outside plain ASCII, plus a NUL and a carriage return.
    static const QStringList pieces{"(",
                                    ")",
                                    "[",
                                    "]",
                                    "{",
                                    "}",
                                    "'",
                                    "\"",
                                    "`",
                                    "/",
                                    "/*",
                                    "*/",
                                    "(*",
                                    "*)",
                                    "//",
                                    "#",
                                    "$",
                                    "&H",
                                    "&O",
                                    "0x",
                                    "010",
                                    "08",
                                    "1e",
                                    ".5",
                                    "..",
                                    ":=",
                                    ":",
                                    ";",
                                    ",",
                                    "\n",
                                    "\\",
                                    "${",
                                    "begin ",
                                    "end ",
                                    "end;",
                                    "if ",
                                    " then ",
                                    "else ",
                                    "elseif ",
                                    "end if\n",
                                    "for ",
                                    "next\n",
                                    "case ",
                                    "select case ",
                                    "end select\n",
                                    "function ",
                                    "sub ",
                                    "procedure ",
                                    "var ",
                                    "dim ",
                                    "return ",
                                    "not ",
                                    "!",
                                    "-",
                                    "+",
                                    "*",
                                    "&",
                                    "%",
                                    "?",
                                    "=",
                                    "==",
                                    "<>",
                                    "#language BasicScript\n",
                                    QString(QChar(0xFF10)),
                                    QString(QChar(0x0663)),
                                    QString(QChar(0x00B2)),
                                    QString(QChar(0xD800)),
                                    QString(QChar(0)),
                                    QStringLiteral("\r")};
    return pieces;
}

// A Mutator draws every choice from one mt19937 seeded in the constructor, so a given seed and
// case number reproduce the same mutated text.
class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) {}

    QString Mutate(QString s)
    {
        // Below(4) gives 0 to 3, so three draws in four make one step; a draw of 0 makes 2 +
        // Below(3), which is 2, 3 or 4 steps.
        const int steps = Below(4) ? 1 : 2 + Below(3);
        for (int k = 0; k < steps; ++k) {
            // The position can equal the length, so insertions may also land at the very end.
            const int at = Below(int(s.size()) + 1);
            switch (Below(7)) {
            case 0: // delete a span
                // A span running past the end only removes to the end of the text.
                s.remove(at, Below(40));
                break;
            case 1: { // duplicate a span
                // The duplicated span may be shorter, or empty, near the end of the text.
                const QString span = s.mid(at, Below(200));
                s.insert(at, span);
                break;
            }
            case 2: // insert brackets and marks
                // The counter runs from Below(6) down to 0, so one to six pieces go in, each at a
                // fresh position.
                for (int i = Below(6); i >= 0; --i)
                    s.insert(Below(int(s.size()) + 1), Pieces().at(Below(int(Pieces().size()))));
                break;
            case 3: { // nest deeply
                const QString piece = Pieces().at(Below(int(Pieces().size())));
                QString deep;
                // Two draws in three repeat the piece 1 to 300 times; otherwise 1000 to 5004
                // times, deep enough to test nesting limits.
                for (int i = Below(3) ? 1 + Below(300) : 1000 + Below(5000); i > 0; --i)
                    deep += piece;
                s.insert(at, deep);
                break;
            }
            case 4: { // a long line
                // Newlines are removed so the repeats form one line.
                const QString span = s.mid(at, 1 + Below(60)).remove(QLatin1Char('\n'));
                QString line;
                // The bound is drawn again at each check, so the line ends once its length passes
                // a fresh draw between 20000 and 79999.
                while (line.size() < 20000 + Below(60000))
                    line += span.isEmpty() ? QStringLiteral("1+") : span;
                s.insert(at, line);
                break;
            }
            case 5: // random characters
                for (int i = Below(8); i >= 0; --i)
                    s.insert(Below(int(s.size()) + 1), QChar(char16_t(Below(4) ? 32 + Below(95) : Below(0x10000))));
                break;
            default: // swap two lines
            {
                QStringList lines = s.split(QLatin1Char('\n'));
                // The two indexes may be equal, which leaves the text as it was; a single line is
                // never swapped.
                if (lines.size() > 1)
                    lines.swapItemsAt(Below(int(lines.size())), Below(int(lines.size())));
                s = lines.join(QLatin1Char('\n'));
            }
            }
        }
        return s;
    }

private:
    // Returns 0 to n - 1. For n <= 0 it returns 0 without drawing, so an empty text gives position
    // 0.
    int Below(int n) { return n <= 0 ? 0 : int(m_random() % unsigned(n)); }
    std::mt19937 m_random;
};

// Any language name not listed goes to the JScript front end.
TScriptTranslation Translate(const QString& language, const QString& source, const TScriptNames& names)
{
    if (language == QLatin1String("PascalScript"))
        return TranslatePascalScript(source, names);
    if (language == QLatin1String("C++Script"))
        return TranslateCppScript(source, names);
    if (language == QLatin1String("BasicScript"))
        return TranslateBasicScript(source, names);
    return TranslateJScript(source, names);
}

} // namespace

TEST(ScriptFuzz, EveryFrontEndEndsAMutatedLibraryInCodeOrAnError)
{
    // With no environment variable, each language runs 1500 cases.
    const int cases = qEnvironmentVariableIsSet("TARNWELL_FUZZ_CASES")
        ? qEnvironmentVariableIntValue("TARNWELL_FUZZ_CASES")
        : 1500;
    const unsigned seed = qEnvironmentVariableIsSet("TARNWELL_FUZZ_SEED")
        ? unsigned(qEnvironmentVariableIntValue("TARNWELL_FUZZ_SEED"))
        : 20261215u;
    TScriptNames names; // no globals: names the library declares itself still translate
    // Globals are found in any letter case and answered in the listed spelling; any other name
    // answers empty, as unknown.
    names.Global = [](const QString& name) {
        for (const char* global :
             {"ShowMessage", "Format", "Abs", "Length", "IntToStr", "Now", "Date", "Time", "Pi", "Randomize"})
            if (name.compare(QLatin1String(global), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(global);
        return QString();
    };
    // Every member name is accepted and no event classes exist, so the translation never stops on
    // a member or a class.
    names.Member = [](const QString&, const QString&) { return true; };
    names.EventClasses = [](const QString&) { return QStringList(); };
    QJSEngine engine;
    // The Function constructor compiles its text as a function body without running it, so a
    // syntax error comes back as an error value.
    QJSValue parse = engine.globalObject().property(QStringLiteral("Function"));

    for (const char* languageName : {"PascalScript", "C++Script", "BasicScript", "JScript"}) {
        const QString language = QLatin1String(languageName);
        const QStringList seeds = Seeds(language);
        // Adding the language's hash to the seed gives each language its own stream of mutations.
        Mutator mutator(seed + unsigned(qHash(language)));
        int accepted = 0, refused = 0, tooDeep = 0;
        qint64 slowest = 0;
        for (int i = 0; i < cases; ++i) {
            // The cases cycle through the seeds in turn, and each mutation starts from the
            // unmutated seed.
            const QString source = mutator.Mutate(seeds.at(i % seeds.size()));
            const qint64 start = ThreadCpuMs();
            const TScriptTranslation t = Translate(language, source, names);
            const qint64 ms = ThreadCpuMs() - start;
            slowest = std::max(slowest, ms);
            // A hang, not a speed goal: the longest case is some hundred kilobytes. Counted in this
            // thread's processor time, which other work on the machine does not lengthen.
            EXPECT_LT(ms, 30000) << languageName << " case " << i;
            if (!t.Ok()) {
                ++refused;
                // A library the front end refuses must come with a message.
                EXPECT_FALSE(t.ErrorMsg.isEmpty()) << languageName << " case " << i;
                continue;
            }
            ++accepted;
            // The runtime and the translation are compiled together, as the engine would load
            // them.
            const QJSValue r = parse.callAsConstructor({QJSValue(t.Runtime + QLatin1Char('\n') + t.Js)});
            if (!r.isError())
                continue;
            // JScript is JavaScript: the engine judges it, but the routines' endings must not break it.
            if (language == QLatin1String("JScript") && parse.callAsConstructor({QJSValue(source)}).isError()) {
                ++refused;
                --accepted;
                // The engine's error is told at a place of the library, in bounded time.
                QStringList trace;
                // The translation is wrapped in a function expression under the file name "f". The
                // first trace entry is split on ':' so its third field can serve as the column.
                const QJSValue e = engine.evaluate("(function () {\n" + t.Js + "\n})", QStringLiteral("f"), 0, &trace);
                const QStringList where = trace.isEmpty() ? QStringList() : trace.first().split(QLatin1Char(':'));
                const qint64 placing = ThreadCpuMs();
                const TScriptTranslation placed = JScriptEngineError(
                    source, t, e.toString(), e.property(QStringLiteral("lineNumber")).toInt(),
                    where.size() > 2 ? std::max(where.at(2).toInt(), 0) : 0);
                EXPECT_LT(ThreadCpuMs() - placing, 30000) << "case " << i;
                const QStringList lines = source.split(QLatin1Char('\n'));
                EXPECT_FALSE(placed.ErrorMsg.isEmpty()) << "case " << i;
                // The placed line must exist in the library. The column may be one past the line's
                // end, for an error at the end of a line.
                ASSERT_TRUE(placed.ErrorLine >= 1 && placed.ErrorLine <= lines.size())
                    << "case " << i << ": " << placed.ErrorLine;
                EXPECT_TRUE(placed.ErrorColumn >= 1 && placed.ErrorColumn <= lines.at(placed.ErrorLine - 1).size() + 1)
                    << "case " << i << ": " << placed.ErrorLine << ":" << placed.ErrorColumn;
                continue;
            }
            const QString message = r.property(QStringLiteral("message")).toString();
            // The engine's depth refusal is counted, not failed, since the text itself is valid.
            if (message.startsWith(QLatin1String("Maximum statement or expression depth"))) {
                ++tooDeep; // the engine's own refusal, which the compile reports at its deepest place
                continue;
            }
            // Any other refusal of accepted code is a failure. The first 1500 characters of the
            // library and of its JavaScript are printed to reproduce it.
            ADD_FAILURE() << languageName << " case " << i
                          << " accepted, but JavaScript refuses it: " << message.toStdString() << " at line "
                          << r.property(QStringLiteral("lineNumber")).toInt() << "\n--- library:\n"
                          << source.left(1500).toStdString() << "\n--- JavaScript:\n"
                          << t.Js.left(1500).toStdString();
        }
        // A summary line per language shows how the cases split and the slowest translation time.
        std::printf("%s: %d cases, %d accepted, %d refused, %d too deep for the engine, slowest %lld ms\n",
                    languageName, cases, accepted, refused, tooDeep, static_cast<long long>(slowest));
    }
}
