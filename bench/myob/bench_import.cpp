// 10,000 single-row import inserts into the embedded company file, committed in batches of one
// transaction each (batch size = the argument).
#include "Ado.h"
#include "CompanySchema.h"
#include "ImportRules.h"
#include "SqliteDb.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace MyobDriver;

constexpr int kRows = 10000;

class ItemRule : public ImportRule {
public:
    // Both checks always run, so one row can get both errors. 15 is raised for an empty ItemNumber
    // and 9 when no account carries the row's IncomeAccount number; the schema below gives those
    // codes their texts.
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        if (row.Text("ItemNumber").isEmpty())
            issues.Error(15);
        if (ctx.Db()
                .Scalar("select count(*) from accounts where AccountNumber = ?", {row.Text("IncomeAccount")})
                .toLongLong()
            == 0)
            issues.Error(9);
    }
    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        // Only the first row of the record is read; every statement from Insert carries exactly
        // one row.
        const ImportRow& row = *record.Rows.first();
        ctx.Db().Exec(
            "insert into items (ItemNumber, ItemName, BaseSellingPrice, IncomeAccount) values (?, ?, ?, ?)",
            {row.Text("ItemNumber"), row.Text("ItemName"), row.Number("SellingPrice"), row.Text("IncomeAccount")});
    }
};

// Builds one single-row import statement. For example, n = 7 gives item number 'P000007' and price
// 7 % 997 + 0.25 = "7.25", while n = 1000 gives 'P001000' and 3.25.
QString Insert(int n)
{
    return QString(
               "insert into import_items (\n  itemnumber,\n  itemname,\n  incomeaccount,\n  sellingprice\n) values (\n"
               "\n  (\n    'P%1',\n    'Part number %1',\n    '41000',\n    %2\n  )\n);")
        .arg(n, 6, 10, QChar('0'))
        .arg(QString::number(n % 997 + 0.25, 'f', 2));
}

void BM_ImportInsertsInBatches(benchmark::State& state)
{
    // The batch size is rows per transaction, from 1 up to all 10,000.
    const int batch = int(state.range(0));
    RegisterImportRule("import_items", std::make_shared<ItemRule>());
    for (auto _ : state) {
        // Building the file, the schema, the connection and the statement texts stays untimed, so
        // only the batched executes and commits are measured.
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("bench.myo");
        CompanySchema schema;
        schema.AddTable("accounts").Key("AccountID").Text("AccountNumber", 6);
        schema.AddTable("items")
            .Key("ItemID")
            .Text("ItemNumber", 30)
            .Text("ItemName", 60)
            .Num("BaseSellingPrice")
            .Text("IncomeAccount", 6);
        schema.AddImportTable("import_items")
            .Text("ItemNumber", 255)
            .Text("ItemName", 255)
            .Text("IncomeAccount", 255)
            .Num("SellingPrice");
        schema.AddImportError(9, "Account not found");
        schema.AddImportError(15, "Item number is required");
        CreateCompanyFile(path, schema, DataFileInfo{"Bench", "AUS", "1"});
        // Adds the one account that every Insert names, so the error-9 check passes for each row.
        SqliteDb(path, SqliteDb::OpenExisting).Exec("insert into accounts (AccountNumber) values ('41000')");
        Ado::Connection c;
        // Autocommit is off, so the BeginTrans/CommitTrans pairs below set the transaction bounds.
        c.Open(QString("Driver={MYOAU1001}; DATABASE=%1; UID=; PWD=; SQL_ATTR_AUTOCOMMIT=0; IDENTIFY_BY=CARD_ID;")
                   .arg(path));
        QStringList statements;
        for (int i = 0; i < kRows; ++i)
            statements << Insert(i);
        state.ResumeTiming();

        for (int i = 0; i < kRows; i += batch) {
            c.BeginTrans();
            // std::min shortens the last batch when batch does not divide kRows.
            for (int j = i; j < std::min(kRows, i + batch); ++j)
                c.Execute(statements[j]);
            c.CommitTrans();
        }

        // The row count check is untimed; it runs once per iteration after all commits.
        state.PauseTiming();
        Ado::Recordset rs;
        rs.Open("select count(*) as n from items", &c);
        if (rs.Fields().Item(0).Value().toInt() != kRows)
            state.SkipWithError("not every row was stored");
        rs.Close();
        c.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // Rounds up: batch 1 gives 10,000 transactions, batch 10,000 gives 1, and a batch of 3 would
    // give 3,334.
    state.counters["transactions"] = double((kRows + batch - 1) / batch);
}

} // namespace

BENCHMARK(BM_ImportInsertsInBatches)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
