// The reload and the post of one conduit at full size: 100,000 candidate rows on each side, half of
// them with links in the sync table, then every resulting pair posted with its two links stored.
#include "TestPlugins.h"
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int RowsPerSide = 100000;
constexpr int Linked = RowsPerSide / 2;

// Writes cost nothing here: the benchmark measures the framework and the store, not a system.
class TBenchTarget : public TMemTarget {
public:
    using TMemTarget::TMemTarget;
    bool UpdateItem(TConduitItem*, const QString&, QString& version) override
    {
        version = QStringLiteral("u");
        return true;
    }
};

class TBenchSource : public TMemSource {
public:
    using TMemSource::TMemSource;
    bool UpdateItem(TConduitItem*, const QString&, QString& version) override
    {
        version = QStringLiteral("u");
        return true;
    }
};

qint64 HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 PeakRss()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Source rows S000000.. and target rows T000000..; the first half of each side is linked to the
// other side's row of the same number. Odd linked source rows and even linked target rows have
// changed, so no pair is in conflict.
std::unique_ptr<TMemWorld> MakeWorld()
{
    auto w = std::make_unique<TMemWorld>();
    w->Source = std::make_unique<TBenchSource>(w->Data.get());
    w->Target = std::make_unique<TBenchTarget>(w->Data.get());
    w->Conduit = std::make_unique<TMemConduit>(w->Source.get(), w->Target.get());
    w->Wire();
    // Nobody reads the lines here; the texts are still formed.
    for (TAccount* account : {static_cast<TAccount*>(w->Source.get()), static_cast<TAccount*>(w->Target.get())}) {
        account->OnDebug = nullptr;
        account->OnProgress = nullptr;
    }
    TConduitItemClass record = TMemRecord::StaticClass();
    w->Data->BeginWork();
    for (int i = 0; i < RowsPerSide; ++i) {
        const QString s = QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString t = QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0'));
        w->Source->AddRow(s, QStringLiteral("1"), QStringLiteral("Customer %1").arg(i), i * 1.5);
        w->Target->AddRow(t, QStringLiteral("1"), QStringLiteral("Account %1").arg(i), i * 2.5);
        if (i < Linked) {
            w->Source->StoreLink(record, s, t, i % 2 ? QStringLiteral("0") : QStringLiteral("1"));
            w->Target->StoreLink(record, t, s, i % 2 ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    w->Data->EndWork();
    return w;
}

int LoadedRecords(TConduit* conduit)
{
    int records = 0;
    for (int i = 0; i < conduit->PairCount(); ++i)
        for (TConduitAccount side : {caSource, caTarget})
            if (conduit->PairItem(side, i)->Action() != caRead)
                ++records;
    return records;
}

void BM_Scan(benchmark::State& state)
{
    TMemSource::Settings().Reset();
    TMemTarget::Settings().Reset();
    double records = 0, heapPerRecord = 0, peakPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = MakeWorld();
        const qint64 heapBefore = HeapInUse();
        const qint64 peakBefore = PeakRss();
        state.ResumeTiming();
        w->Load();
        state.PauseTiming();
        records = LoadedRecords(w->Conduit.get());
        heapPerRecord = double(HeapInUse() - heapBefore) / records;
        peakPerRecord = double(std::max<qint64>(PeakRss() - peakBefore, 0)) / records;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(2.0 * RowsPerSide, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = records;
    state.counters["heap_bytes_per_record"] = heapPerRecord;
    state.counters["peak_rss_growth_per_record"] = peakPerRecord;
    state.counters["peak_rss_MB"] = double(PeakRss()) / (1024 * 1024);
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Post(benchmark::State& state)
{
    TMemSource::Settings().Reset();
    TMemTarget::Settings().Reset();
    double pairs = 0, links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = MakeWorld();
        w->Load();
        pairs = w->Conduit->PairCount();
        w->Posts.clear();
        state.ResumeTiming();
        w->Post();
        state.PauseTiming();
        if (w->Conduit->PairCount() != 0 || w->Posts.size() != int(pairs)) {
            state.SkipWithError("not every pair was posted");
            break;
        }
        links = w->Data->LinkKeys(w->Source->PackageName(), QStringLiteral("TMemRecord")).size()
            + w->Data->LinkKeys(w->Target->PackageName(), QStringLiteral("TMemRecord")).size();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["pairs"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["links_after"] = links;
}
BENCHMARK(BM_Post)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
