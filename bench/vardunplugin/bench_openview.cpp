// OpenView over the pending invoices of the large demo (100,000 invoices), on the provider road and
// on the automation road, beside the engine's own bare select of the same rows in the same run.
// Goal: the provider road within 1.5 times the bare select.
#include "Acct_Data.h"
#include "Acct_Vardun.h"
#include "VardunDemo.h"
#include "VardunEngine.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QDate kDate(2026, 12, 12);
const QString kPassword = QStringLiteral("bench-pass");
const QString kTable = QStringLiteral("invoices");
const QString kCondition = QStringLiteral("(posted={}) and (held#.T.) and (date()-invdate>=0)");
const QString kOrder = QStringLiteral("invnumber");

struct TLarge {
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TAcctData> Store;
    std::unique_ptr<TAcctVardun> Provider, Automation;

    TLarge()
    {
        const QString app = Dir.path() + "/app/";
        Data = Dir.path() + "/data/";
        QDir().mkpath(app);
        for (const char* name : {"fieldinfo.fxp", "fillseq.fxp"})
            QFile::copy(QStringLiteral(TW_VARDUN_FILES "/") + QLatin1String(name), app + QLatin1String(name));
        SetProgramPaths(app, QStringLiteral("bench"));
        vardun::TVardunDemoOptions options;
        options.Invoices = 100000;
        options.Today = kDate;
        options.Password = kPassword;
        vardun::CreateVardunDemo(Data, options);
        TAcctVardun::SetClock([] { return QDateTime(kDate, QTime(10, 0)); });
        Store = std::make_unique<TAcctData>();
        Store->Open(app, app, true, false, true);
        Provider = Connected(true);
        Automation = Connected(false);
    }

    std::unique_ptr<TAcctVardun> Connected(bool useODBC)
    {
        auto plugin = std::make_unique<TAcctVardun>(Store.get());
        plugin->Path = Data;
        plugin->UserName = QStringLiteral("admin");
        plugin->Password = kPassword;
        plugin->UseODBC = useODBC;
        plugin->SetConnected(true);
        return plugin;
    }
};

TLarge& Large()
{
    static TLarge large;
    return large;
}

// The rows as the engine itself gives them, with nothing copied.
void BM_BareSelect(benchmark::State& state)
{
    TLarge& l = Large();
    vardun::TVardunEngine engine;
    engine.Open(l.Data);
    engine.SetClock([] { return QDateTime(kDate, QTime(10, 0)); });
    const QString statement = "select * from " + kTable + " where " + kCondition + " order by " + kOrder;
    size_t rows = 0;
    for (auto _ : state) {
        const vardun::TVardunResult result = engine.Query(statement);
        rows = result.Rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_OpenViewProviderRoad(benchmark::State& state)
{
    TLarge& l = Large();
    if (!l.Provider->Connected() || !l.Provider->Provider()) {
        state.SkipWithError("not connected");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<TDataSet> view = l.Provider->OpenView(kTable, kCondition, kOrder);
        rows = view->RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenViewProviderRoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// One call of the automation server per row and column, which is why the provider road is preferred.
void BM_OpenViewAutomationRoad(benchmark::State& state)
{
    TLarge& l = Large();
    if (!l.Automation->Connected()) {
        state.SkipWithError("not connected");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<TDataSet> view = l.Automation->OpenView(kTable, kCondition, kOrder);
        rows = view->RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenViewAutomationRoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The temporary tables of the automation road go with the plugin's Disconnect.
    Large().Automation->SetConnected(false);
    return 0;
}
