// 5,000 two-line service sales, each committed on its own as the plugin does, into two demo
// company files side by side: one gets blank invoice numbers (the file numbers them), the other
// numbers given. The sales alternate between the files, so both see the same load of a shared
// machine. Goal: blank_s at most 1.3 times given_s (the counter ratio), as finding the next
// number must not grow with the sales already in the file.
#include "Ado.h"
#include "CompanyDemo.h"
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

constexpr int kSales = 5000;

QString Sale(const QString& number)
{
    const QString columns = "salestatus, coLastName, cardid, invoicenumber, saledate, description, accountnumber, "
                            "exTaxAmount, gstAmount, incTaxAmount, taxcode";
    return QString("insert into import_service_sales (%1) values (\n"
                   "  ('I', 'Acme Plumbing Pty Ltd', 'C001', '%2', '20/03/2024', 'Blocked drain', '41000', 100.00, "
                   "10.00, 110.00, 'GST'),\n"
                   "  ('', '', '', '', '', 'Call-out fee', '41000', 25.00, 2.50, 27.50, 'GST')\n);")
        .arg(columns, number);
}

std::unique_ptr<Ado::Connection> OpenDemo(const QString& path)
{
    MyobDriver::CreateDemoCompany(path, "AUS");
    auto c = std::make_unique<Ado::Connection>();
    c->Open(QString("Driver={MYOAU1001}; DATABASE=%1; UID=Administrator; PWD=; SQL_ATTR_AUTOCOMMIT=0; "
                    "IDENTIFY_BY=CARD_ID;")
                .arg(path));
    return c;
}

double Post(Ado::Connection& c, const QString& statement)
{
    const auto start = std::chrono::steady_clock::now();
    c.BeginTrans();
    c.Execute(statement);
    c.CommitTrans();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every sale stored once, under a number of its own (the demo file holds five sales already).
bool AllStored(Ado::Connection& c)
{
    Ado::Recordset rs;
    rs.Open("select invoicenumber from sales", &c);
    QSet<QString> numbers;
    int stored = 0;
    for (; !rs.Eof(); rs.MoveNext(), ++stored)
        numbers.insert(rs.Fields().Item(0).Value().toString());
    return stored == kSales + 5 && numbers.size() == stored;
}

void BM_SalesNumbersBlankBesideGiven(benchmark::State& state)
{
    double given = 0, blank = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto givenFile = OpenDemo(dir.filePath("given.myo"));
        auto blankFile = OpenDemo(dir.filePath("blank.myo"));
        const QString blankSale = Sale(QString());
        for (int i = 0; i < kSales; ++i) {
            given += Post(*givenFile, Sale(QString("B%1").arg(i, 7, 10, QChar('0'))));
            blank += Post(*blankFile, blankSale);
        }
        if (!AllStored(*givenFile) || !AllStored(*blankFile))
            state.SkipWithError("a sale was lost or numbered twice");
        state.SetIterationTime(given + blank);
    }
    state.counters["given_s"] = given;
    state.counters["blank_s"] = blank;
    state.counters["ratio"] = blank / given;
}

} // namespace

BENCHMARK(BM_SalesNumbersBlankBesideGiven)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
