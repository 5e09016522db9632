// 10,000 two-line service sales posted through the MYOB plugin into one demo company file, beside
// the same statements run through the driver directly into another, in one run.
//   plugin_s  NewItem of each invoice: the number and customer checks, the import rows, one
//             statement per row in one transaction, the import errors and the commit.
//   driver_s  the statements the plugin sent for that invoice, run by the driver in a
//             transaction of their own: the baseline.
// The two alternate invoice by invoice, so both see the same load of a shared machine.
// Goal: plugin_s at most 2 times driver_s (the ratio counter).
#include "Conduit_Invoice.h"
#include "DateTime.h"
#include "post_bench.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSales = 10000;

std::unique_ptr<TInvoice> BenchInvoice(int i)
{
    auto invoice = std::make_unique<TInvoice>(nullptr, caSource);
    invoice->SetAction(caNew);
    invoice->InvoiceID = QString::number(1000 + i);
    invoice->Customer.Edit().CardID = i % 2 ? "C001" : "C002";
    invoice->Date = EncodeDate(2024, 3, 1 + i % 28);
    invoice->DueDate = invoice->Date + 30;
    const struct {
        const char* text;
        double qty, price, tax;
    } lines[] = {{"Blocked drain cleared", 2, 50, 10}, {"Call-out fee", 1, 25.005, 2.5}};
    for (const auto& l : lines) {
        TDetailLine* line = invoice->Lines.Add();
        line->TransactionCode = tcSalesLabour;
        line->Description = l.text;
        line->QtyBilled = l.qty;
        line->Price = l.price;
        line->Total = l.qty * l.price;
        line->TaxAmount = l.tax;
        line->TaxCode = "GST";
        line->AccountCode = "4-1000";
        invoice->IncTotal += line->Total + line->TaxAmount;
    }
    return invoice;
}

int StoredSales(Ado::Connection& c)
{
    Ado::Recordset rs;
    rs.Open("select count(*) as n from sales", &c);
    return rs.Fields().Item(0).Value().toInt();
}

void BM_SalePostsBesideDriverImports(benchmark::State& state)
{
    double plugin = 0, driver = 0;
    for (auto _ : state) {
        TPostBench b;
        if (!b.Open()) {
            state.SkipWithError("the MYOB plugin did not connect");
            return;
        }
        std::vector<std::unique_ptr<TInvoice>> invoices;
        for (int i = 0; i < kSales; ++i)
            invoices.push_back(BenchInvoice(i));

        const int posted = b.PostBesideDriver(
            invoices, [](const TInvoice&, const QString&, const QString& version) { return version == "137.51"; },
            [](const QStringList& sent) { return sent; }, plugin, driver);
        if (posted != kSales || StoredSales(b.Bare) != kSales + 5)
            state.SkipWithError("a sale was not posted");
        state.SetIterationTime(plugin + driver);
    }
    state.counters["plugin_s"] = plugin;
    state.counters["driver_s"] = driver;
    state.counters["ratio"] = plugin / driver;
}

} // namespace

BENCHMARK(BM_SalePostsBesideDriverImports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
