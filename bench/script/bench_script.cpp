// Cost of the script events: a LoadItem-style routine called once per record, with and without
// work on the record's XML, and the lookup of a routine the library does not hold.
#include "Acct_Base.h"
#include "Script.h"
#include <benchmark/benchmark.h>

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

void BM_EventEmpty(benchmark::State& state) { RunEvent(state, ""); }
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

BENCHMARK(BM_EventEmpty);
BENCHMARK(BM_EventReadsRecord);
BENCHMARK(BM_EventMissing);

}   // namespace
