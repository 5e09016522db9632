// The pair grid with a conduit of 100,000 invoice pairs: filling its model and painting the first
// page, then scrolling page by page. The baseline, timed in the same iterations, is the same grid
// on a table of the same texts as plain strings (no pictures, tick boxes or amounts to format). The
// goal: the first page within twice the baseline ("ratio" below 2).
#include "Conduit_Invoice.h"
#include "PairGrid.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int Pairs = 100000;

// The grid's texts, made beforehand; filling it copies them.
class TPlainModel : public QAbstractTableModel {
public:
    using Row = std::array<QString, TPairModel::ColumnCount>;
    void Fill(const std::vector<Row>& rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : TPairModel::ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_rows[size_t(index.row())][size_t(index.column())];
    }

private:
    std::vector<Row> m_rows;
};

struct TBench {
    TBench()
    {
        const char* customers[] = {"Harbourside Dental Group", "Kestrel Plumbing Pty Ltd", "Mt Lofty Vineyards",
                                   "Northgate Medical Centre", "Riverbend Early Learning", "Saltbush Engineering"};
        const TDateTime first = EncodeDate(2024, 1, 1);
        for (int i = 0; i < Pairs; ++i) {
            auto* invoice = static_cast<TInvoice*>(conduit.AddPair(caSource, QStringLiteral("INV-%1").arg(i)));
            invoice->SetAction(i % 7 ? caNew : caUpdate);
            invoice->InvoiceID = QString::number(10000 + i);
            invoice->Customer.Edit().OrgName = QLatin1String(customers[i % 6]);
            invoice->Date = first + i % 365;
            invoice->IncTotal = 95.5 + (i % 1000) * 13.25;
        }
        TPairModel filled;
        filled.Fill(&conduit);
        plainRows.resize(Pairs);
        for (int row = 0; row < Pairs; ++row)
            for (int column = 0; column < TPairModel::ColumnCount; ++column)
                plainRows[size_t(row)][size_t(column)] = filled.Text(row, column);

        pairGrid.SetPairModel(&pairModel);
        plainGrid.setModel(&plainModel);
        plainGrid.setWordWrap(true);
        plainGrid.verticalHeader()->hide();
        plainGrid.verticalHeader()->setDefaultSectionSize(pairGrid.verticalHeader()->defaultSectionSize());
        for (QTableView* grid : {static_cast<QTableView*>(&pairGrid), &plainGrid}) {
            grid->resize(1000, 600);
            grid->setColumnHidden(TPairModel::colStatus, true);
            grid->show();
        }
        for (int column = 0; column < TPairModel::ColumnCount; ++column)
            plainGrid.setColumnWidth(column, pairGrid.columnWidth(column));
        for (QTableView* grid : {static_cast<QTableView*>(&pairGrid), &plainGrid}) {
            grid->setColumnWidth(TPairModel::colSrcData, 250);
            grid->setColumnWidth(TPairModel::colTgtData, 250);
        }
        QApplication::processEvents();
    }

    TInvoiceConduit conduit{nullptr, nullptr};
    std::vector<TPlainModel::Row> plainRows;
    TPairModel pairModel;
    TPlainModel plainModel;
    TPairGrid pairGrid;
    QTableView plainGrid;
};

// Made at first use and ended in main, while the application that its widgets need still exists.
std::unique_ptr<TBench> g_bench;

TBench& Bench()
{
    if (!g_bench)
        g_bench = std::make_unique<TBench>();
    return *g_bench;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The medians of both timings and their ratio: one stalled iteration on a shared machine moves them little.
void Report(benchmark::State& state, const std::vector<double>& pair, const std::vector<double>& plain)
{
    state.counters["pair_grid_ms"] = Median(pair);
    state.counters["plain_strings_ms"] = Median(plain);
    state.counters["ratio"] = Median(pair) / Median(plain);
}

// Milliseconds of Step, run once.
template <typename F>
double Milliseconds(F step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

void Paint(QTableView& grid)
{
    // The layout a model reset posts is done before painting, as the event loop would.
    QCoreApplication::sendPostedEvents();
    grid.viewport()->repaint();
}

void BM_FirstPage(benchmark::State& state)
{
    TBench& b = Bench();
    std::vector<double> pair, plain;
    for (auto _ : state) {
        b.pairModel.Clear();
        b.plainModel.Fill({});
        QCoreApplication::sendPostedEvents();
        const double p = Milliseconds([&] {
            b.pairModel.Fill(&b.conduit);
            Paint(b.pairGrid);
        });
        const double q = Milliseconds([&] {
            b.plainModel.Fill(b.plainRows);
            Paint(b.plainGrid);
        });
        state.SetIterationTime(p / 1000);
        pair.push_back(p);
        plain.push_back(q);
    }
    Report(state, pair, plain);
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollPage(benchmark::State& state)
{
    TBench& b = Bench();
    b.pairModel.Fill(&b.conduit);
    b.plainModel.Fill(b.plainRows);
    Paint(b.pairGrid);
    Paint(b.plainGrid);
    std::vector<double> pair, plain;
    for (auto _ : state) {
        const double p = Milliseconds([&] {
            QScrollBar* bar = b.pairGrid.verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            Paint(b.pairGrid);
        });
        const double q = Milliseconds([&] {
            QScrollBar* bar = b.plainGrid.verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            Paint(b.plainGrid);
        });
        state.SetIterationTime(p / 1000);
        pair.push_back(p);
        plain.push_back(q);
    }
    Report(state, pair, plain);
}
BENCHMARK(BM_ScrollPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset();
    return 0;
}
