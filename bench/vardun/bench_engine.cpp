// Engine speed: a provider select over 100,000 rows and Locate/Replace/TableUpdate cycles.
#include "VardunProvider.h"
#include "VardunServer.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vardun;

namespace {

// kSelectRows sizes the folder for both select benchmarks. kCycleRows sizes the Locate folder and
// is also the iteration count of that benchmark.
constexpr int kSelectRows = 100000;
constexpr int kCycleRows = 10000;

// Pads the number to eight digits after "C", so 42 gives "C00000042". That is nine characters,
// shorter than the C(15) column, which is why the Locate condition pads with PADR.
QString CustomerId(int i)
{
    return QStringLiteral("C%1").arg(i, 8, 10, QLatin1Char('0'));
}

// A data folder with one table of n rows, filled through the engine's own connection.
void Fill(const QString& folder, int n)
{
    // Opens the folder with the flag set before creating the table, its tag and unique key. The n
    // inserts then run between Savepoint and Release through one prepared statement.
    TVardunEngine e;
    e.Open(folder, true);
    e.CreateTable(TVfpTable::Define("bigcust",
                                    "customerid C(15), type N(1,0), orgname C(50), amount N(12,2), "
                                    "posted D, note M, rev I")
                      .AddTag("customerid")
                      .AddUniqueKey("CUSTOMERID", {"customerid"}));
    e.Savepoint();
    sqlite3_stmt* st = e.Prepare(QStringLiteral("INSERT INTO \"bigcust\"(customerid, type, orgname, amount, posted, "
                                                "note, rev) VALUES(?1, ?2, ?3, ?4, ?5, '', 1)"));
    for (int i = 0; i < n; ++i) {
        // A prepared SQLite statement must be reset after each step before it can be bound and run
        // again.
        sqlite3_reset(st);
        // type alternates 1 for even i and 2 for odd i, and amount runs 0..999. So "type=1 and
        // amount>=500" matches the even i with i%1000 in 500..998: 250 of every 1000 rows, or
        // 25,000 of 100,000.
        e.BindAll(st,
                  {CustomerId(i), qint64(1 + i % 2), QStringLiteral("Customer %1").arg(i), double(i % 1000),
                   double(46000 + i % 365)});
        e.Run(st);
    }
    e.Release();
    // The login in BM_LocateReplaceTableUpdate passes these same two words in upper case.
    e.SetUserPassword("bench", "bench");
}

// Fill and Open run before the loop, so only the engine's Query is timed; the rows counter keeps
// the last result's size.
void BM_ProviderSelectTwoConditions(benchmark::State& state)
{
    QTemporaryDir dir;
    Fill(dir.path(), kSelectRows);
    TVardunEngine provider;
    provider.Open(dir.path());
    size_t rows = 0;
    for (auto _ : state) {
        const TVardunResult r = provider.Query("select * from bigcust where type=1 and amount>=500");
        rows = r.Rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ProviderSelectTwoConditions)->Unit(benchmark::kMillisecond);

// The same select through TVardunProvider::Select. A fresh TMemData per iteration puts its filling
// and destruction inside the timing.
void BM_ProviderSelectIntoMemData(benchmark::State& state)
{
    QTemporaryDir dir;
    Fill(dir.path(), kSelectRows);
    TVardunProvider provider;
    provider.Open(dir.path());
    for (auto _ : state) {
        TMemData data;
        provider.Select("select * from bigcust where type=1 and amount>=500", data);
        benchmark::DoNotOptimize(data.RecordCount());
    }
}
BENCHMARK(BM_ProviderSelectIntoMemData)->Unit(benchmark::kMillisecond);

void BM_LocateReplaceTableUpdate(benchmark::State& state)
{
    QTemporaryDir dir;
    Fill(dir.path(), kCycleRows);
    TVardunServer server;
    if (!server.vardun_init_ss("BENCH", "BENCH", dir.path(), "QM")) {
        state.SkipWithError("login failed");
        return;
    }
    // The table is opened once, before the loop, so each cycle times only locate, replace and
    // update.
    server.Vardun_Net_Use("bigcust");
    int i = 0;
    for (auto _ : state) {
        // Steps through the rows by a stride of 7919: i=1 gives 7919, i=2 gives 15838%10000=5838.
        // 7919 shares no factor with 10,000, so the 10,000 iterations visit every row exactly
        // once.
        const int k = (i++ * 7919) % kCycleRows;
        // Pads the key to the column's width, since the stored value is shorter than the C(15)
        // field.
        if (!server.Vardun_Locate("bigcust", "customerid==PADR(\"" + CustomerId(k) + "\",LEN(customerid))")) {
            state.SkipWithError("row not found");
            break;
        }
        // i has already been incremented, so the first cycle writes 1.25 and the amounts cycle
        // through 0.25..999.25.
        server.Vardun_Replace("bigcust", "amount", double(i % 1000) + 0.25);
        server.Vardun_TableUpdate("bigcust");
    }
    server.Vardun_Close("bigcust");
}
// A fixed count of kCycleRows matches the stride, which covers each row once in that many
// iterations.
BENCHMARK(BM_LocateReplaceTableUpdate)->Iterations(kCycleRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
