// The demo data folder at benchmark size: writing it, and the scan's selections over it
// (100,000 invoices, three quarters of them pending).
#include "VardunDemo.h"
#include "VardunJobEntry.h"
#include "VardunServer.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace vardun;

// The demo's today. TLarge also sets the engine's clock to 10:00 on this date, which the date() in
// the pending select reads.
const QDate kDate(2026, 12, 12);
const QString kPassword = QStringLiteral("bench-pass");

TVardunDemoOptions Options(int invoices)
{
    TVardunDemoOptions o;
    o.Invoices = invoices;
    o.Today = kDate;
    o.Password = kPassword;
    return o;
}

// Each iteration writes into a new temporary directory, so its removal at the iteration's end is
// timed too. Items processed counts invoices: iterations × the argument.
void BM_WriteDemo(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const auto sum = CreateVardunDemo(dir.path() + "/d/", Options(int(state.range(0))));
        benchmark::DoNotOptimize(sum.PendingInvoices.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteDemo)->Arg(40)->Arg(100000)->Unit(benchmark::kMillisecond);

// One large demo shared by the selection benchmarks.
struct TLarge {
    // One 100,000-invoice demo, logged in as ADMIN with the upper-cased password. The job entry
    // operations are registered so CallMethod can reach vardun_recordet.
    QTemporaryDir Dir;
    TVardunServer Server;
    TLarge()
    {
        CreateVardunDemo(Dir.path() + "/d/", Options(100000));
        Server.vardun_init_ss("ADMIN", kPassword.toUpper(), Dir.path() + "/d/", "QM");
        Server.Engine().SetClock([] { return QDateTime(kDate, QTime(10, 0)); });
        RegisterJobEntryOperations(Server);
    }
};

// Built on first use and shared, so the timing of whichever selection benchmark runs first
// excludes the demo's creation.
TLarge& Large()
{
    static TLarge large;
    return large;
}

void BM_PendingInvoiceSelect(benchmark::State& state)
{
    TLarge& l = Large();
    qint64 rows = 0;
    for (auto _ : state) {
        const auto r = l.Server.Engine().Query(
            "select * from invoices where (posted={}) and (held#.T.) and (date()-invdate>=3) order by invnumber");
        rows = qint64(r.Rows.size());
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PendingInvoiceSelect)->Unit(benchmark::kMillisecond);

void BM_PendingCustomersQueued(benchmark::State& state)
{
    TLarge& l = Large();
    for (auto _ : state) {
        // Each iteration deletes the CUSTOMER rows before inserting them again, so accqueue does
        // not grow from one iteration to the next.
        l.Server.Vardun_Query("delete from accqueue where ctranstype=\"CUSTOMER\"");
        const qint64 n = l.Server.Vardun_Query(
            "insert into accqueue (cparams,ctranstype,ncrc,npriority,rev,tcreate) select customerid,\"CUSTOMER\",0,4,0,"
            "datetime() from customer where customerid in (select i.customerid from invoices i where "
            "i.customerid=customerid and i.posted={}  and i.held#.t. and i.invdate  >= {^2009/01/01} and "
            "i.dept IN (\"CC1\",\"CC2\"))");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PendingCustomersQueued)->Unit(benchmark::kMillisecond);

void BM_ReceiveAndInvoiceOrderLine(benchmark::State& state)
{
    TLarge& l = Large();
    // Each iteration receives one open order line onto a supplier invoice of its own.
    const auto open = l.Server.Engine().Query("select seq from ordet where recdate={} order by seq");
    size_t next = 0;
    for (auto _ : state) {
        // Each line is received once; with Iterations(1000), at least 1000 open lines must exist
        // or the run stops with an error.
        if (next >= open.Rows.size()) {
            state.SkipWithError("no open order lines left");
            break;
        }
        const qint64 seq = open.Rows[next].at(0).toLongLong();
        // The supplier invoice number is "BB" plus the index, so the first iteration uses BB0 and
        // every iteration a new one.
        QVariantList args = {seq,       kDate, kDate,     kDate, QStringLiteral("BB%1").arg(next),
                             true,      1,     QString(), false, false,
                             QString(), 0.0,   true,      false, false,
                             false};
        ++next;
        l.Server.CallMethod("vardun_recordet", args);
    }
}
BENCHMARK(BM_ReceiveAndInvoiceOrderLine)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
