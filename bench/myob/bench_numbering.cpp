// 5,000 two-line service sales into the demo company file, each committed on its own as the
// plugin does: once with blank invoice numbers (the file numbers them) and once with numbers
// given. Numbering should cost little next to the sale itself.
#include "Ado.h"
#include "CompanyDemo.h"
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSales = 5000;

QString Sale(const QString& number)
{
    const QString columns = "salestatus, coLastName, cardid, invoicenumber, saledate, description, accountnumber, exTaxAmount, "
                            "gstAmount, incTaxAmount, taxcode";
    return QString("insert into import_service_sales (%1) values (\n"
                   "  ('I', 'Acme Plumbing Pty Ltd', 'C001', '%2', '20/03/2024', 'Blocked drain', '41000', 100.00, 10.00, 110.00, 'GST'),\n"
                   "  ('', '', '', '', '', 'Call-out fee', '41000', 25.00, 2.50, 27.50, 'GST')\n);")
        .arg(columns, number);
}

void PostSales(benchmark::State& state, bool numbered)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("bench.myo");
        MyobDriver::CreateDemoCompany(path, "AUS");
        Ado::Connection c;
        c.Open(QString("Driver={MYOAU1001}; DATABASE=%1; UID=Administrator; PWD=; SQL_ATTR_AUTOCOMMIT=0; "
                       "IDENTIFY_BY=CARD_ID;").arg(path));
        QStringList statements;
        for (int i = 0; i < kSales; ++i)
            statements << Sale(numbered ? QString("B%1").arg(i, 7, 10, QChar('0')) : QString());
        state.ResumeTiming();

        for (const QString& s : statements) {
            c.BeginTrans();
            c.Execute(s);
            c.CommitTrans();
        }

        state.PauseTiming();
        Ado::Recordset rs;
        rs.Open("select invoicenumber from sales", &c);
        QSet<QString> numbers;
        int stored = 0;
        for (; !rs.Eof(); rs.MoveNext(), ++stored)
            numbers.insert(rs.Fields().Item(0).Value().toString());
        // The demo file holds five sales of its own.
        if (stored != kSales + 5 || numbers.size() != stored)
            state.SkipWithError("a sale was lost or numbered twice");
        rs.Close();
        c.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSales);
}

void BM_SalesNumbersGiven(benchmark::State& state) { PostSales(state, true); }
void BM_SalesNumbersBlank(benchmark::State& state) { PostSales(state, false); }

} // namespace

BENCHMARK(BM_SalesNumbersGiven)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SalesNumbersBlank)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
