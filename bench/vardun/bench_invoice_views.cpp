// The lines of one invoice as the invoice loader reads them (contract stages, part lines joined with
// products, labour lines) over the 100,000-invoice demo, each timed beside a single-table select of
// the invoice by its indexed number in the same iterations. Goal: a view within 3x of that select.
// Counters: view_us and select_us per invoice, ratio = view / select. The *WithoutIndexTags runs
// read a copy of the folder whose line tables lack the tags, as a folder made before them did.
#include "VardunDemo.h"
#include "VardunProvider.h"
#include "VardunServer.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

namespace {

using namespace vardun;
using Clock = std::chrono::steady_clock;

// This fixed date is the demo's today, and the password becomes the ADMIN login, upper-cased, in
// TLarge.
const QDate kDate(2026, 12, 12);
const QString kPassword = QStringLiteral("bench-pass");
// kInvoicesWithLines is 25,000, the range InvoiceAt draws from.
constexpr int kInvoices = 100000;
// Invoices 101 .. 100 + jobs carry part and labour lines (one job per invoice, see VardunDemo.h).
constexpr int kInvoicesWithLines = kInvoices / 4;

// Each statement's %1 takes the invoice number through QString::arg in ViewBesideSelect.
const char* const kSelect = "select * from invoices where invnumber=%1";
const char* const kStages = "select * from invdet where invnumber=%1";
// The left outer join keeps part lines whose product is missing, with prodtype then empty.
const char* const kParts =
    "select sv.productid, sv.accno, sv.descrip, sv.qty, sv.cost, sv.location, sv.price, sv.taxcode, sv.taxrate, "
    "sv.taxamt, sv.origprice, sv.total, product.prodtype as prodtype from sevdetl sv left outer join product on "
    "sv.productid = product.productid where (sv.invnumber=%1) and (sv.quote#.t.)";
const char* const kLabour = "select * from time where invnumber=%1";

// Builds the demo once. It then makes Old, a copy of the database file in which the three line
// tables lose their invnumber index and the _vfp_tags row recording it.
struct TLarge {
    QTemporaryDir Dir;
    QString Folder, OldFolder;
    TVardunProvider Provider;
    TVardunServer Server;
    TVardunEngine Old; // opened raw: no tags are added to it
    int TempCounter = 0;

    TLarge()
    {
        Folder = Dir.path() + "/d/";
        TVardunDemoOptions o;
        o.Invoices = kInvoices;
        o.Today = kDate;
        o.Password = kPassword;
        CreateVardunDemo(Folder, o);
        OldFolder = Dir.path() + "/old/";
        QDir().mkpath(OldFolder);
        // Only the database file is copied, and before Provider and Server open the original.
        QFile::copy(Folder + TVardunEngine::DatabaseFileName, OldFolder + TVardunEngine::DatabaseFileName);
        Old.Open(OldFolder);
        for (const char* t : {"invdet", "sevdetl", "time"}) {
            // The index is named "<table>__invnumber", and the tag row must go too so Old does not
            // list a tag with no index behind it.
            Old.Run(QStringLiteral("DROP INDEX \"%1__invnumber\"").arg(t));
            Old.Run(QStringLiteral("DELETE FROM _vfp_tags WHERE tbl=?1 AND name='invnumber'"),
                    {QString::fromLatin1(t)});
        }
        Provider.Open(Folder);
        Server.vardun_init_ss("ADMIN", kPassword.toUpper(), Folder, "QM");
    }
};

// A function-local static: the demo is built on the first call and then shared by every benchmark
// in the run.
TLarge& Large()
{
    static TLarge large;
    return large;
}

// Spreads iterations over invoices 101..25100 by a stride of 7919: k=0 gives 101, k=1 gives 8020,
// k=4 gives 31676%25000+101=6777. 7919 shares no factor with 25,000, so the first 25,000 k are all
// distinct.
qint64 InvoiceAt(int k)
{
    return 101 + (qint64(k) * 7919) % kInvoicesWithLines;
}

using TRead = std::function<size_t(const QString&)>;

// A fresh TMemData per call, so filling it is part of the measured read.
size_t ReadByProvider(const QString& statement)
{
    TMemData data;
    Large().Provider.Select(statement, data);
    return size_t(data.RecordCount());
}

// Queries the tagless copy, then copies the result into a TMemData so the work compares with the
// provider road.
size_t ReadWithoutTags(const QString& statement)
{
    TMemData data;
    CopyResultToMemData(Large().Old.Query(statement), data);
    return size_t(data.RecordCount());
}

// The automation road of a view: into a temporary table, then every cell through the server.
size_t ReadByServer(const QString& statement)
{
    TLarge& l = Large();
    TVardunServer& s = l.Server;
    // The pre-increment cycles names TEMPPOST1..7 then TEMPPOST0. Any stale .dbf of that name is
    // removed before the query writes into it.
    const QString name = QStringLiteral("TEMPPOST%1").arg(++l.TempCounter % 8);
    QFile::remove(l.Folder + name + ".dbf");
    s.Vardun_Query(statement + " into table " + name);
    s.Vardun_Net_Use(name, name, {});
    // Field names are fetched once per field. TYPE, WIDTH and DECIMALS are three more calls per
    // field whose answers are discarded but kept from being optimised away.
    const qint64 fields = s.Vardun_vfpfunc(QStringLiteral("FCount(\"%1\")").arg(name)).toLongLong();
    QStringList names;
    for (qint64 f = 1; f <= fields; ++f) {
        names << s.Vardun_vfpfunc(QStringLiteral("field(%1,\"%2\")").arg(f).arg(name)).toString();
        for (const char* what : {"TYPE", "WIDTH", "DECIMALS"})
            benchmark::DoNotOptimize(
                s.Vardun_vfpfunc(QStringLiteral("fieldinfo(\"%1\",%2,\"%3\")").arg(name).arg(f).arg(what)));
    }
    // After moving to the top, every row costs one Read per column plus one Skip, so a view costs
    // rows × (fields + 1) server calls.
    const qint64 rows = s.Vardun_Count(name);
    s.Vardun_Skip(name, "TOP");
    for (qint64 r = 0; r < rows; ++r) {
        for (const QString& column : names)
            benchmark::DoNotOptimize(s.Vardun_Read(name, column));
        s.Vardun_Skip(name, 1);
    }
    // Closing frees the name for reuse eight calls later.
    s.Vardun_Close(name);
    return size_t(rows);
}

// Times the view from t0 to t1 and the single-invoice select from t1 to t2. Only the view time
// goes to SetIterationTime, which UseManualTime reports. The select must return exactly one row or
// the run is marked as an error.
void ViewBesideSelect(benchmark::State& state, const TRead& read, const char* view)
{
    // Building the demo here keeps it out of the loop's clock readings.
    Large();
    double viewSeconds = 0, selectSeconds = 0;
    size_t rows = 0;
    int k = 0;
    for (auto _ : state) {
        const qint64 invoice = InvoiceAt(k++);
        const auto t0 = Clock::now();
        rows += read(QString::fromLatin1(view).arg(invoice));
        const auto t1 = Clock::now();
        if (read(QString::fromLatin1(kSelect).arg(invoice)) != 1)
            state.SkipWithError("invoice not found");
        const auto t2 = Clock::now();
        const double v = std::chrono::duration<double>(t1 - t0).count();
        viewSeconds += v;
        selectSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(v);
    }
    // Counters are per-iteration averages. ratio falls to 0 when no select time was measured, to
    // avoid dividing by zero. A view of 300 µs beside a select of 100 µs gives 3, the goal's
    // limit.
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows) / n;
    state.counters["view_us"] = 1e6 * viewSeconds / n;
    state.counters["select_us"] = 1e6 * selectSeconds / n;
    state.counters["ratio"] = selectSeconds > 0 ? viewSeconds / selectSeconds : 0;
}

void BM_ProviderStages(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByProvider, kStages);
}
void BM_ProviderPartLines(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByProvider, kParts);
}
void BM_ProviderLabourLines(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByProvider, kLabour);
}
void BM_ServerStages(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByServer, kStages);
}
void BM_ServerPartLines(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByServer, kParts);
}
void BM_ServerLabourLines(benchmark::State& s)
{
    ViewBesideSelect(s, ReadByServer, kLabour);
}
// Both tagless runs read through Old, whose line tables have no invnumber index.
void BM_StagesWithoutIndexTags(benchmark::State& s)
{
    ViewBesideSelect(s, ReadWithoutTags, kStages);
}
void BM_PartLinesWithoutIndexTags(benchmark::State& s)
{
    ViewBesideSelect(s, ReadWithoutTags, kParts);
}

BENCHMARK(BM_ProviderStages)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProviderPartLines)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProviderLabourLines)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerStages)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerPartLines)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerLabourLines)->UseManualTime()->Unit(benchmark::kMicrosecond);
// The tagless runs are held to 30 iterations each.
BENCHMARK(BM_StagesWithoutIndexTags)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_PartLinesWithoutIndexTags)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
