// Reloads of the customer and invoice conduits, Vardun against an in-memory target, on the large demo
// (100,000 invoices, 77,143 of them pending) with 10,000 further customers of one contact each,
// beside the engine's own selects of the same rows in the same run.
//   BM_BareCustomers            baseline: the customers and their contacts, as the engine gives them
//   BM_CustomerReload           the customer conduit's reload: selection, key, version, the card with
//                               its contacts, the pair
//   BM_BareInvoices             baseline: the pending invoices and their labour and part lines
//   BM_InvoiceReload/PerInvoice:0  the invoice conduit's reload: selection, key, version, the invoice
//                               with its customer, job and lines (those of every invoice fetched at
//                               the scan's first), the pair
//   BM_InvoiceReload/PerInvoice:1  the same with each invoice reading its own lines
// Goal: the invoice reload within 10 times its baseline, at most 4 KB held per invoice.
#include "Acct_Data.h"
#include "Acct_Vardun.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "TestPlugins.h"
#include "VardunDemo.h"
#include "VardunEngine.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

const QDate kDate(2026, 12, 12);
const QString kPassword = QStringLiteral("bench-pass");
constexpr int kExtraCustomers = 10000;

const QString kPending = QStringLiteral("posted={} and held#.T.");
const QString kCustomers = QStringLiteral("select * from customer where (type=1) order by customerid");
const QString kContacts = QStringLiteral(
    "select * from contacts where customerid in (select customerid from customer where type=1)");
const QString kInvoices = QStringLiteral(
    "select * from invoices where (posted={}) and (held#.T.) and (date()-invdate>=0) order by invnumber");
const QString kLabour =
    QStringLiteral("select * from time where invnumber in (select invnumber from invoices where %1)").arg(kPending);
const QString kParts = QStringLiteral("select sv.*, product.prodtype from sevdetl sv left outer join product on "
                                      "sv.productid = product.productid where (sv.quote#.t.) and sv.invnumber in "
                                      "(select invnumber from invoices where %1)")
                           .arg(kPending);

QDateTime Now()
{
    return QDateTime(kDate, QTime(10, 0));
}

struct TLarge {
    QTemporaryDir Dir;
    QString App, Data;

    TLarge()
    {
        App = Dir.path() + "/app/";
        Data = Dir.path() + "/data/";
        QDir().mkpath(App);
        for (const char* name : {"fieldinfo.fxp", "fillseq.fxp"})
            QFile::copy(QStringLiteral(TW_VARDUN_FILES "/") + QLatin1String(name), App + QLatin1String(name));
        SetProgramPaths(App, QStringLiteral("bench"));
        vardun::TVardunDemoOptions options;
        options.Invoices = 100000;
        options.Today = kDate;
        options.Password = kPassword;
        vardun::CreateVardunDemo(Data, options);
        vardun::TVardunEngine e;
        e.Open(Data);
        e.Savepoint();
        for (int i = 1; i <= kExtraCustomers; ++i) {
            const QString id = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
            e.Execute(QStringLiteral(
                          "insert into customer (customerid,type,orgname,taxcode,defterms,credlimit,custtype,status,"
                          "workphone,email,address,city,state,postalcode,country,billcust,billadd,rev) values "
                          "(\"%1\",1,\"Bench Customer %1 Pty Ltd\",\"GST\",\"NET30\",5000,\"TRADE\",1,"
                          "\"02 9000 0000\",\"accounts@%1.example\",\"%2 Long Road\",\"Springfield\",\"NSW\","
                          "\"2000\",\"Australia\",\"%1\",\"%2 Long Road\",1)")
                          .arg(id)
                          .arg(i));
            e.Execute(
                QStringLiteral("insert into contacts (seq,customerid,firstname,lastname,conttitle,phonenum) values "
                               "(%1,\"%2\",\"Pat\",\"Jones\",\"Manager\",\"02 9000 0001\")")
                    .arg(i + 100)
                    .arg(id));
        }
        e.Release();
        e.Close();
        TAcctVardun::SetClock(&Now);
    }
};

TLarge& Large()
{
    static TLarge large;
    return large;
}

// The plugin; with LinesPerInvoice each invoice reads its own lines, as outside a scan.
class TBenchVardun : public TAcctVardun {
public:
    using TAcctVardun::TAcctVardun;
    bool LinesPerInvoice = false;

    void BeforeLoad(TConduit* conduit, TConduitAccount side) override
    {
        TAcctVardun::BeforeLoad(conduit, side);
        if (LinesPerInvoice)
            TAcctVardun::AfterLoad(conduit, side);
    }
};

struct TReload {
    QTemporaryDir StoreDir;
    TAcctData Store;
    std::unique_ptr<TBenchVardun> Vardun;
    std::unique_ptr<TMemTarget> Target;

    bool Open()
    {
        TLarge& l = Large();
        Store.Open(StoreDir.path() + "/", StoreDir.path() + "/", true, false, true);
        Vardun = std::make_unique<TBenchVardun>(&Store);
        Vardun->Path = l.Data;
        Vardun->UserName = QStringLiteral("admin");
        Vardun->Password = kPassword;
        Vardun->SetConnected(true);
        TMemTarget::Settings().Reset();
        Target = std::make_unique<TMemTarget>(&Store);
        Target->SetConnected(true);
        return Vardun->Connected() && Vardun->Provider();
    }
};

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// One reload per iteration; the pairs of the last one are counted and weighed.
void Reload(benchmark::State& state, TConduit& conduit)
{
    int records = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        conduit.ClearPairs();
        malloc_trim(0);
        const size_t before = HeapInUse();
        state.ResumeTiming();
        conduit.Load();
        state.PauseTiming();
        records = conduit.PairCount();
        held = records ? double(HeapInUse() - before) / records : 0;
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["bytes/record"] = held;
}

// Every value of every row, as the engine answers a select.
void BareSelects(benchmark::State& state, const QStringList& statements)
{
    vardun::TVardunEngine engine;
    engine.Open(Large().Data);
    engine.SetClock(&Now);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString& statement : statements) {
            const vardun::TVardunResult result = engine.Query(statement);
            rows += qint64(result.Rows.size());
            benchmark::DoNotOptimize(result.Rows.data());
        }
    }
    state.counters["rows"] = double(rows);
}

void BM_BareCustomers(benchmark::State& state)
{
    BareSelects(state, {kCustomers, kContacts});
}

void BM_BareInvoices(benchmark::State& state)
{
    BareSelects(state, {kInvoices, kLabour, kParts});
}

void BM_CustomerReload(benchmark::State& state)
{
    TReload r;
    if (!r.Open()) {
        state.SkipWithError("Vardun did not connect");
        return;
    }
    TCustomerConduit conduit(r.Vardun.get(), r.Target.get());
    Reload(state, conduit);
}

void BM_InvoiceReload(benchmark::State& state)
{
    TReload r;
    if (!r.Open()) {
        state.SkipWithError("Vardun did not connect");
        return;
    }
    r.Vardun->LinesPerInvoice = state.range(0) != 0;
    TInvoiceConduit conduit(r.Vardun.get(), r.Target.get());
    Reload(state, conduit);
    // The same lines as the baseline, however they were fetched.
    qint64 lines = 0;
    for (int i = 0; i < conduit.PairCount(); ++i)
        lines += static_cast<TInvoice*>(conduit.PairItem(caSource, i))->Lines.Count();
    state.counters["lines"] = double(lines);
}

} // namespace

BENCHMARK(BM_BareCustomers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CustomerReload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareInvoices)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_InvoiceReload)->ArgName("PerInvoice")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InvoiceReload)->ArgName("PerInvoice")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
