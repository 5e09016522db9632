// Cost of the script events: a LoadItem-style routine called once per record, with and without
// work on the record's XML, the lookup of a routine the library does not hold, and the same LoadItem
// routine written in each script language over 100,000 records (goal: each within 1.5x of JScript,
// measured in the same run; the "x_JScript" counter gives the ratio).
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

// The same LoadItem in each language: the record's key, trimmed and upper-cased, refuses it when it
// is "K2" or holds an "X".
struct TLanguageRoutine {
    const char* Language;
    const char* Library;
};
const TLanguageRoutine LanguageRoutines[] = {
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
    // The rows of the other languages: their front ends compile them; a front end that refuses
    // the library skips its row with the compiler's message.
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

double g_jscriptSeconds = 0; // per record, from the JScript row of this run

void BM_LoadItemIn(benchmark::State& state, int row)
{
    const TLanguageRoutine& r = LanguageRoutines[row];
    TScript script;
    TBenchAccount account;
    TBenchConduit conduit(&account, &account);
    account.AddScriptFunctions(&script);
    TConduitItem(nullptr, caSource).AddScriptFunctions(&script);
    TScriptLanguage language = TScriptLanguage::JScript;
    ScriptLanguageOf(QLatin1String(r.Language), &language);
    script.Lines() = (QStringLiteral("#language %1\n \n").arg(QLatin1String(r.Language)) + QString::fromUtf8(r.Library)
                      + ScriptLanguageTrailer(language).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                         .split(QLatin1Char('\n'));
    if (!script.Compile()) {
        state.SkipWithError(QStringLiteral("%1 does not compile: %2 at %3")
                                .arg(QLatin1String(r.Language), script.ErrorMsg(), script.ErrorPos())
                                .toUtf8()
                                .constData());
        return;
    }
    account.SetScript(&script);
    const QString keys[] = {QStringLiteral("K1"), QStringLiteral(" k2 "), QStringLiteral("AX9"), QStringLiteral("K4")};
    int refused = 0;
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TConduitItem item(nullptr, caSource);
        item.SetKeyData(keys[n++ % 4]);
        bool accept = true;
        account.RunScriptEvent(QStringLiteral("Bench_X_LoadItem"), &conduit, &item, &accept);
        refused += accept ? 0 : 1;
    }
    const double perRecord = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / std::max(n, 1);
    if (refused != n / 2 && n >= 4)
        state.SkipWithError("the routine refused the wrong records");
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_record"] = perRecord * 1e6;
    if (row == 0)
        g_jscriptSeconds = perRecord;
    else if (g_jscriptSeconds > 0)
        state.counters["x_JScript"] = perRecord / g_jscriptSeconds;
}

BENCHMARK(BM_EventEmpty);
BENCHMARK(BM_EventReadsRecord);
BENCHMARK(BM_EventMissing);
BENCHMARK_CAPTURE(BM_LoadItemIn, JScript, 0)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, PascalScript, 1)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, CppScript, 2)->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadItemIn, BasicScript, 3)->Iterations(100000)->Unit(benchmark::kMillisecond);

} // namespace
