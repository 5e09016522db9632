// Cost of the script events: a LoadItem-style routine called once per record, with and without
// work on the record's XML, the lookup of a routine the library does not hold, and the same LoadItem
// routine written in each script language over 100,000 records (goal: each within 1.5x of JScript,
// measured in the same run; the "x_JScript" counter gives the ratio). Two routines are measured so:
// one on a record's text, one that reads and writes members of the record, the conduit and the
// plugin (checked against their classes when the library compiles, served by the engine when it
// runs). The machine is shared: BM_InTurns runs the languages in turns of 1,000 records, so that a
// change of load falls on all of them alike, and its x_ counters are the ratios to read. BM_Compile
// gives the cost of compiling a library whose members are checked, BM_LongLine the cost per byte of
// one long line (BM_LongLineBare: one whose statements name a routine without brackets, which each
// language calls).
#include "Acct_Base.h"
#include "Script.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

class TBenchAccount : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TBenchAccount(TAcctData* owner = nullptr) : TAccount(owner, StaticClass()) {}
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
};
TW_DEFINE_ACCOUNT_CLASS(TBenchAccount, TAccount, QStringLiteral("Bench"), nullptr)

class TBenchConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
TW_DEFINE_CONDUIT_CLASS(TBenchConduit, TConduit, TConduitItem, false, false)

void RunEvent(benchmark::State& state, const char* body)
{
    TScript script;
    TBenchAccount account;
    TBenchConduit conduit(&account, &account);
    account.AddScriptFunctions(&script);
    TConduitItem(nullptr, caSource).AddScriptFunctions(&script);
    script.Lines() << QStringLiteral("function Bench_X_LoadItem(Account, Conduit, Item, Accept) { %1 }")
                          .arg(QString::fromLatin1(body));
    if (!script.Compile()) {
        state.SkipWithError(script.ErrorMsg().toUtf8().constData());
        return;
    }
    account.SetScript(&script);
    // A fresh record per call, as the scan makes one per row.
    for (auto _ : state) {
        TConduitItem item(nullptr, caSource);
        item.SetKeyData(QStringLiteral("K"));
        item.XML().Root().Add(QStringLiteral("NAME"), QStringLiteral("Alpha"));
        bool accept = true;
        account.RunScriptEvent(QStringLiteral("Bench_X_LoadItem"), &conduit, &item, &accept);
        benchmark::DoNotOptimize(accept);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EventEmpty(benchmark::State& state)
{
    RunEvent(state, "");
}
void BM_EventReadsRecord(benchmark::State& state)
{
    RunEvent(state, "Accept.value = Item.KeyData != '' && Item.XML.Root.Items.ItemNamed('NAME').Value == 'Alpha';");
}
void BM_EventMissing(benchmark::State& state)
{
    TScript script;
    TBenchAccount account;
    TBenchConduit conduit(&account, &account);
    account.AddScriptFunctions(&script);
    script.Lines() << QStringLiteral("function Other() {}");
    script.Compile();
    account.SetScript(&script);
    TConduitItem item(nullptr, caSource);
    for (auto _ : state) {
        bool accept = true;
        benchmark::DoNotOptimize(account.RunScriptEvent(QStringLiteral("Bench_X_LoadItem"), &conduit, &item, &accept));
    }
    state.SetItemsProcessed(state.iterations());
}

// The same LoadItem in each language, JScript first.
struct TLanguageRoutine {
    const char* Language;
    const char* Library;
};

// On the record's key: trimmed and upper-cased, it refuses the record when it is "K2" or holds an
// "X".
const TLanguageRoutine KeyRoutines[] = {
    {"JScript",
     "function Bench_X_LoadItem ( Account, Conduit, Item, Accept )\n"
     "{\n"
     "  var code = UpperCase(Trim(Item.KeyData));\n"
     "  if (code == 'K2' || Pos('X', code) > 0)\n"
     "    Accept = false;\n"
     "}"},
    {"PascalScript",
     "procedure Bench_X_LoadItem ( Account : TBenchAccount; Conduit: TBenchConduit; Item : TConduitItem; var Accept : "
     "Boolean );\n"
     "var\n"
     "  Code: String;\n"
     "begin\n"
     "  Code := UpperCase(Trim(Item.KeyData));\n"
     "  if (Code = 'K2') or (Pos('X', Code) > 0) then\n"
     "    Accept := False;\n"
     "end;"},
    {"C++Script",
     "void Bench_X_LoadItem ( TBenchAccount Account, TBenchConduit Conduit, TConduitItem Item, bool Accept )\n"
     "{\n"
     "  string code = UpperCase(Trim(Item.KeyData));\n"
     "  if (code == \"K2\" || Pos(\"X\", code) > 0)\n"
     "    Accept = false;\n"
     "}"},
    {"BasicScript",
     "sub Bench_X_LoadItem ( Account, Conduit, Item, Accept )\n"
     "  dim code\n"
     "  code = UpperCase(Trim(Item.KeyData))\n"
     "  if code = \"K2\" or Pos(\"X\", code) > 0 then Accept = false\n"
     "end sub"},
};

// On members of the three objects: the record's key and action, the conduit's filter (written
// and read) and the plugin's connection; the same records are refused.
const TLanguageRoutine MemberRoutines[] = {
    {"JScript",
     "function Bench_X_LoadItem ( Account, Conduit, Item, Accept )\n"
     "{\n"
     "  Conduit.Filter[caSource] = Item.KeyData;\n"
     "  var code = UpperCase(Trim(Conduit.Filter[caSource]));\n"
     "  if (!Account.Connected && Item.Action == 0 && (code == 'K2' || Pos('X', code) > 0))\n"
     "    Accept = false;\n"
     "}"},
    {"PascalScript",
     "procedure Bench_X_LoadItem ( Account : TBenchAccount; Conduit: TBenchConduit; Item : TConduitItem; var Accept : "
     "Boolean );\n"
     "var\n"
     "  Code: String;\n"
     "begin\n"
     "  Conduit.Filter[caSource] := Item.KeyData;\n"
     "  Code := UpperCase(Trim(Conduit.Filter[caSource]));\n"
     "  if not Account.Connected and (Item.Action = 0) and ((Code = 'K2') or (Pos('X', Code) > 0)) then\n"
     "    Accept := False;\n"
     "end;"},
    {"C++Script",
     "void Bench_X_LoadItem ( TBenchAccount Account, TBenchConduit Conduit, TConduitItem Item, bool Accept )\n"
     "{\n"
     "  Conduit.Filter[caSource] = Item.KeyData;\n"
     "  string code = UpperCase(Trim(Conduit.Filter[caSource]));\n"
     "  if (!Account.Connected && Item.Action == 0 && (code == \"K2\" || Pos(\"X\", code) > 0))\n"
     "    Accept = false;\n"
     "}"},
    {"BasicScript",
     "sub Bench_X_LoadItem ( Account, Conduit, Item, Accept )\n"
     "  dim code\n"
     "  Conduit.Filter(caSource) = Item.KeyData\n"
     "  code = UpperCase(Trim(Conduit.Filter(caSource)))\n"
     "  if not Account.Connected and Item.Action = 0 and (code = \"K2\" or Pos(\"X\", code) > 0) then Accept = false\n"
     "end sub"},
};

const TLanguageRoutine* RoutinesOf(int set)
{
    return set == 0 ? KeyRoutines : MemberRoutines;
}
constexpr int Languages = 4;

// A plugin with the routine compiled in its language.
struct TBenchRun {
    TScript Script;
    TBenchAccount Account;
    TBenchConduit Conduit{&Account, &Account};
    QString Error;

    explicit TBenchRun(const TLanguageRoutine& r)
    {
        Account.AddScriptFunctions(&Script);
        Conduit.AddScriptFunctions(&Script);
        TConduitItem(nullptr, caSource).AddScriptFunctions(&Script);
        TScriptLanguage language = TScriptLanguage::JScript;
        ScriptLanguageOf(QLatin1String(r.Language), &language);
        Script.Lines() = (QStringLiteral("#language %1\n \n").arg(QLatin1String(r.Language))
                          + QString::fromUtf8(r.Library)
                          + ScriptLanguageTrailer(language).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                             .split(QLatin1Char('\n'));
        if (!Script.Compile())
            Error = QStringLiteral("%1 does not compile: %2 at %3")
                        .arg(QLatin1String(r.Language), Script.ErrorMsg(), Script.ErrorPos());
        Account.SetScript(&Script);
    }
    // Runs the routine on Count records of the four keys; the records it refused.
    int Run(int count)
    {
        static const QString keys[] = {QStringLiteral("K1"), QStringLiteral(" k2 "), QStringLiteral("AX9"),
                                       QStringLiteral("K4")};
        int refused = 0;
        for (int n = 0; n < count; ++n) {
            TConduitItem item(nullptr, caSource);
            item.SetKeyData(keys[m_next++ % 4]);
            bool accept = true;
            Account.RunScriptEvent(QStringLiteral("Bench_X_LoadItem"), &Conduit, &item, &accept);
            refused += accept ? 0 : 1;
        }
        return refused;
    }

private:
    int m_next = 0;
};

double g_jscriptSeconds[2] = {0, 0}; // per record, from the JScript row of this run

void BM_LoadItemIn(benchmark::State& state, int set, int row)
{
    const TLanguageRoutine& r = RoutinesOf(set)[row];
    TBenchRun run(r);
    if (!run.Error.isEmpty()) {
        state.SkipWithError(run.Error.toUtf8().constData());
        return;
    }
    int refused = 0;
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        refused += run.Run(1);
        ++n;
    }
    const double perRecord = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / std::max(n, 1);
    if (refused != n / 2 && n >= 4)
        state.SkipWithError("the routine refused the wrong records");
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_record"] = perRecord * 1e6;
    if (row == 0)
        g_jscriptSeconds[set] = perRecord;
    else if (g_jscriptSeconds[set] > 0)
        state.counters["x_JScript"] = perRecord / g_jscriptSeconds[set];
}

// The languages in turns of 1,000 records each: the ratios to JScript stand however the load of
// the machine changes during the run.
void BM_InTurns(benchmark::State& state, int set)
{
    std::vector<std::unique_ptr<TBenchRun>> runs;
    for (int l = 0; l < Languages; ++l) {
        runs.push_back(std::make_unique<TBenchRun>(RoutinesOf(set)[l]));
        if (!runs.back()->Error.isEmpty()) {
            state.SkipWithError(runs.back()->Error.toUtf8().constData());
            return;
        }
    }
    std::vector<double> seconds(Languages, 0.0);
    int records = 0;
    for (auto _ : state) {
        for (int l = 0; l < Languages; ++l) {
            const auto start = std::chrono::steady_clock::now();
            if (runs[size_t(l)]->Run(1000) != 500)
                state.SkipWithError("a routine refused the wrong records");
            seconds[size_t(l)] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        records += 1000;
    }
    for (int l = 0; l < Languages; ++l) {
        const std::string name =
            QString::fromLatin1(RoutinesOf(set)[l].Language).remove(QLatin1Char('+')).toStdString();
        state.counters["us_" + name] = seconds[size_t(l)] / std::max(records, 1) * 1e6;
        if (l > 0)
            state.counters["x_" + name] = seconds[size_t(l)] / seconds[0];
    }
}

// Compiling a library of 100 event routines whose members are checked against their classes.
void BM_Compile(benchmark::State& state, int row)
{
    const TLanguageRoutine& r = MemberRoutines[row];
    QString library;
    for (int i = 0; i < 100; ++i)
        library += QString::fromUtf8(r.Library).replace(QStringLiteral("Bench_X_LoadItem"),
                                                        QStringLiteral("Bench_X%1_LoadItem").arg(i))
            + QLatin1Char('\n');
    TScript script;
    TBenchAccount account;
    account.AddScriptFunctions(&script);
    TBenchConduit(&account, &account).AddScriptFunctions(&script);
    TConduitItem(nullptr, caSource).AddScriptFunctions(&script);
    TScriptLanguage language = TScriptLanguage::JScript;
    ScriptLanguageOf(QLatin1String(r.Language), &language);
    const QStringList lines = (QStringLiteral("#language %1\n \n").arg(QLatin1String(r.Language)) + library
                               + ScriptLanguageTrailer(language).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                                  .split(QLatin1Char('\n'));
    for (auto _ : state) {
        script.Lines() = lines;
        if (!script.Compile()) {
            state.SkipWithError(script.ErrorMsg().toUtf8().constData());
            return;
        }
    }
}

// A routine whose one line holds Bytes of statements, in Language; Bare: statements that name Pi
// without brackets.
QStringList OneLongLine(const char* language, int bytes, bool bare)
{
    const QString lang = QLatin1String(language);
    const bool pascal = lang == QLatin1String("PascalScript"), basic = lang == QLatin1String("BasicScript");
    QString statement = pascal ? QStringLiteral("n := n + 1; ")
        : basic                ? QStringLiteral("n = n + 1 : ")
                               : QStringLiteral("n = n + 1; ");
    if (bare)
        statement.replace(QLatin1Char('1'), QStringLiteral("Pi"));
    QString line;
    line.reserve(bytes + statement.size());
    while (line.size() < bytes)
        line += statement;
    const QString routine = pascal           ? "procedure Long;\nvar n: Integer;\nbegin\n  " + line + "\nend;\n"
        : basic                              ? "sub Long()\n  dim n\n  " + line + "\nend sub\n"
        : lang == QLatin1String("C++Script") ? "void Long()\n{\n  int n = 0;\n  " + line + "\n}\n"
                                             : "function Long() {\n  var n = 0;\n  " + line + "\n}\n";
    TScriptLanguage l = TScriptLanguage::JScript;
    ScriptLanguageOf(lang, &l);
    return (QStringLiteral("#language %1\n \n").arg(lang) + routine
            + ScriptLanguageTrailer(l).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
        .split(QLatin1Char('\n'));
}

// Compile time per byte of a library with one line of 64 KB and of 1 MB, measured in turns in the
// same run: x_1M_to_64K near 1 is a compile linear in the line's length.
void LongLine(benchmark::State& state, const char* language, bool bare)
{
    TScript script;
    TBenchAccount account;
    account.AddScriptFunctions(&script);
    const QStringList small = OneLongLine(language, 64 * 1024, bare), large = OneLongLine(language, 1024 * 1024, bare);
    double smallSeconds = 0, largeSeconds = 0;
    int rounds = 0;
    auto timed = [&](const QStringList& lines) {
        script.Lines() = lines;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = script.Compile();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!ok)
            state.SkipWithError(script.ErrorMsg().toUtf8().constData());
        return took.count();
    };
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i)
            smallSeconds += timed(small);
        largeSeconds += timed(large);
        ++rounds;
    }
    const double smallPerByte = smallSeconds / (16.0 * rounds * 64 * 1024);
    const double largePerByte = largeSeconds / (double(rounds) * 1024 * 1024);
    state.counters["ns_per_byte_64K"] = smallPerByte * 1e9;
    state.counters["ns_per_byte_1M"] = largePerByte * 1e9;
    state.counters["s_1M"] = largeSeconds / rounds;
    state.counters["x_1M_to_64K"] = largePerByte / smallPerByte;
}

void BM_LongLine(benchmark::State& state, const char* language)
{
    LongLine(state, language, false);
}

void BM_LongLineBare(benchmark::State& state, const char* language)
{
    LongLine(state, language, true);
}

BENCHMARK(BM_EventEmpty);
BENCHMARK(BM_EventReadsRecord);
BENCHMARK(BM_EventMissing);
BENCHMARK_CAPTURE(BM_LoadItemIn, JScript, 0, 0)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, PascalScript, 0, 1)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, CppScript, 0, 2)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, BasicScript, 0, 3)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, MembersJScript, 1, 0)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, MembersPascalScript, 1, 1)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, MembersCppScript, 1, 2)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, MembersBasicScript, 1, 3)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InTurns, Key, 0)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InTurns, Members, 1)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compile, JScript, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compile, PascalScript, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compile, CppScript, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compile, BasicScript, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLine, JScript, "JScript")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLine, PascalScript, "PascalScript")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLine, CppScript, "C++Script")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLine, BasicScript, "BasicScript")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineBare, JScript, "JScript")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineBare, PascalScript, "PascalScript")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineBare, CppScript, "C++Script")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineBare, BasicScript, "BasicScript")->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
