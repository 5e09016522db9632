// 10,000 customers posted through the MYOB plugin into one demo company file, beside the same rows
// imported through the driver directly into another, in one run.
//   plugin_s  NewItem of each customer record: the import row, the statement, its own transaction,
//             the import errors, and the read-back of the card's key and version.
//   driver_s  the statement the plugin sent for that customer, run by the driver in a transaction
//             of its own: the baseline.
// The two alternate customer by customer, so both see the same load of a shared machine.
// Goal: plugin_s at most 2 times driver_s (the ratio counter).
#include "Conduit_Card.h"
#include "post_bench.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kCustomers = 10000;

std::unique_ptr<TCustomer> BenchCustomer(int i)
{
    const QString n = QString::number(i).rightJustified(5, '0');
    auto c = std::make_unique<TCustomer>(nullptr, caSource);
    c->SetAction(caNew);
    c->CardID = "B" + n;
    c->OrgName = "Bench Customer " + n + " Pty Ltd";
    c->ABN = "12 345 678 901";
    c->Terms.CodeID = "30D";
    c->Terms.Days = 30;
    TContact& contact = c->PrimaryContact;
    contact.Name.SetFull("Pat Manager");
    contact.Phone1 = "02 9000 " + n.right(4);
    contact.Email = "b" + n + "@example.com";
    contact.BillingAddress.Street = {n + " Harbour St"};
    contact.BillingAddress.City = "Sydney";
    contact.BillingAddress.State = "NSW";
    contact.BillingAddress.PostCode = "2000";
    contact.BillingAddress.Country = "Australia";
    return c;
}

void BM_CustomerPostsBesideDriverImports(benchmark::State& state)
{
    double plugin = 0, driver = 0;
    for (auto _ : state) {
        TPostBench b;
        if (!b.Open()) {
            state.SkipWithError("the MYOB plugin did not connect");
            return;
        }
        std::vector<std::unique_ptr<TCustomer>> customers;
        for (int i = 0; i < kCustomers; ++i)
            customers.push_back(BenchCustomer(i));

        const int posted = b.PostBesideDriver(
            customers, [](const TCustomer& c, const QString& key, const QString&) { return key == c.CardID; },
            [](const QStringList& sent) { return QStringList{sent.isEmpty() ? QString() : sent.last()}; }, plugin,
            driver);
        if (posted != kCustomers)
            state.SkipWithError("a customer was not posted");
        state.SetIterationTime(plugin + driver);
    }
    state.counters["plugin_s"] = plugin;
    state.counters["driver_s"] = driver;
    state.counters["ratio"] = plugin / driver;
}

} // namespace

BENCHMARK(BM_CustomerPostsBesideDriverImports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
