// A MYOB-side reload of a company file with 10,000 customer cards and 10,000 items, beside the
// driver's bare selects of the same rows, in one run.
//   BM_BareSelects      the baseline: every value of every row of the plugin's two statements,
//                       read through the ADO objects.
//   BM_MyobSideReload   what the plugin does in a reload of customers and products: the caches,
//                       the candidate rows copied into memory, the key and version of every row.
//                       Goal: within 3x of the baseline.
//   BM_ConduitReload    the whole reload of both conduits, the framework's scan included (the
//                       sync-table lookup and the XML form of every new or changed row), against an
//                       in-memory source, half of the rows linked: reported beside the others.
#include "Acct_Data.h"
#include "Acct_MYOB.h"
#include "Ado.h"
#include "CompanyDemo.h"
#include "Conduit_Card.h"
#include "Conduit_Product.h"
#include "SqliteDb.h"
#include "TestPlugins.h"
#include "VersionResourceWriter.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;

struct TCompany {
    QTemporaryDir dir;
    QString file;
    QString program;
    TCompany()
    {
        file = dir.filePath("bench.myo");
        program = dir.filePath("myobp.exe");
        SetProgramPaths(dir.path() + "/", "bench");
        MyobDriver::CreateDemoCompany(file, "AUS");
        WriteMyobProgramFile(program, "19.0.1.0", "19.0 Australia");
        MyobDriver::SqliteDb db(file, MyobDriver::SqliteDb::OpenExisting);
        db.Exec("begin");
        for (int i = 0; i < kRows; ++i) {
            const QString n = QString::number(i).rightJustified(5, '0');
            db.Exec("insert into Customers (CardRecordID, CardIdentification, Name, LastName, FirstName, IsIndividual, "
                    "IsInactive, Notes, ABN, CreditLimit, Identifiers, PaymentIsDue, BalanceDueDays, CurrentBalance, "
                    "TotalDeposits, HighestInvoiceAmount, HighestReceivableAmount, LastSaleDate, LastPaymentDate, "
                    "TotalReceivableDays, TotalPaidInvoices, ChangeControl) values "
                    "(?, ?, ?, ?, '', 'N', 'N', ?, '12 345 678 901', 5000, '', 2, 30, ?, 0, 0, 0, '2024-03-03', "
                    "'2024-03-10', 0, 3, ?)",
                    {100000 + i, "B" + n, "Bench Customer " + n + " Pty Ltd", "Bench Customer " + n,
                     "Service customer number " + n, i * 1.25, "X" + n});
            db.Exec(
                "insert into Items (ItemNumber, ItemName, ItemDescription, UseDescription, ItemIsSold, ItemIsBought, "
                "ItemIsInventoried, IsInactive, BaseSellingPrice, PriceIsInclusive, SellTaxCodeID, BuyTaxCodeID, "
                "TaxExclusiveStandardCost, IncomeAccountID, ExpenseAccountID, InventoryAccountID, CustomList1ID, "
                "QuantityOnHand, ValueOnHand, ChangeControl) values "
                "(?, ?, ?, 'N', 'Y', 'Y', 'Y', 'N', ?, 'N', 1, 1, ?, 11, 13, 9, 1, ?, ?, ?)",
                {"B" + n, "Bench part " + n, "A part for the benchmark, number " + n, 10 + i % 97, 5 + i % 13, i % 50,
                 (i % 50) * 5.0, "I" + n});
        }
        db.Exec("commit");
    }
};

TCompany& Company()
{
    static TCompany company;
    return company;
}

// The statements the plugin sends for the two kinds, so that both sides read the same rows.
const char* const kCustomers = "select * from customers where (cardidentification<>'') and "
                               "(cardidentification<>'*None') order by cardidentification";
const char* const kItems =
    "select * from items where ((left(itemnumber,1)<>'\\') and (itemissold='Y')) order by itemnumber";

void BM_BareSelects(benchmark::State& state)
{
    TCompany& company = Company();
    Ado::Connection c;
    c.Open("Driver={MYOAU1001}; DATABASE={" + company.file + "}; UID={Administrator}; PWD={}; SQL_ATTR_AUTOCOMMIT=0;");
    qint64 values = 0;
    for (auto _ : state) {
        for (const char* statement : {kCustomers, kItems}) {
            Ado::Recordset rs;
            rs.Open(statement, &c, 0);
            Ado::Fields& fields = rs.Fields();
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                for (int i = 0; i < fields.Count(); ++i) {
                    benchmark::DoNotOptimize(fields.Item(i).Value());
                    ++values;
                }
            rs.Close();
        }
    }
    state.counters["values"] = double(values) / double(state.iterations());
}

struct TReload {
    QTemporaryDir storeDir;
    TAcctData store;
    std::unique_ptr<TMemSource> source;
    std::unique_ptr<TAcctMYOB> myob;
    std::unique_ptr<TCustomerConduit> customers;
    std::unique_ptr<TProductConduit> products;

    bool Open()
    {
        TCompany& company = Company();
        store.Open(storeDir.path(), storeDir.path(), true, false, true);
        source = std::make_unique<TMemSource>(&store);
        source->SetConnected(true);
        myob = std::make_unique<TAcctMYOB>(&store);
        myob->DataFile = company.file;
        myob->Application = company.program;
        myob->PostingDelay = 0;
        myob->SetConnected(true);
        customers = std::make_unique<TCustomerConduit>(source.get(), myob.get());
        products = std::make_unique<TProductConduit>(source.get(), myob.get());
        return myob->Connected();
    }

    // Half of the rows are known: every other one of them unchanged, the rest changed.
    void Link()
    {
        store.BeginWork();
        for (auto* conduit : {static_cast<TConduit*>(customers.get()), static_cast<TConduit*>(products.get())}) {
            const TConduitItemClass kind = conduit->ItemClass();
            const std::unique_ptr<TDataSet> rows = myob->getDataSet(kind, QString());
            int i = 0;
            for (rows->First(); !rows->Eof(); rows->Next(), ++i)
                if (i % 2 == 0)
                    myob->StoreLink(kind, myob->getKey(kind, rows.get()), QString(),
                                    i % 4 == 0 ? myob->getVersion(kind, rows.get()) : QStringLiteral("old"));
        }
        store.EndWork();
    }
};

void BM_MyobSideReload(benchmark::State& state)
{
    TReload r;
    if (!r.Open()) {
        state.SkipWithError("the MYOB plugin did not connect");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        for (auto* conduit : {static_cast<TConduit*>(r.customers.get()), static_cast<TConduit*>(r.products.get())}) {
            const TConduitItemClass kind = conduit->ItemClass();
            r.myob->BeforeLoad(conduit, caTarget);
            const std::unique_ptr<TDataSet> data = r.myob->getDataSet(kind, QString());
            for (data->First(); !data->Eof(); data->Next(), ++rows) {
                benchmark::DoNotOptimize(r.myob->getKey(kind, data.get()));
                benchmark::DoNotOptimize(r.myob->getVersion(kind, data.get()));
            }
            r.myob->AfterLoad(conduit, caTarget);
        }
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_ConduitReload(benchmark::State& state)
{
    TReload r;
    if (!r.Open()) {
        state.SkipWithError("the MYOB plugin did not connect");
        return;
    }
    r.Link();
    for (auto _ : state) {
        r.customers->Load();
        r.products->Load();
    }
}

} // namespace

BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MyobSideReload)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConduitReload)->Unit(benchmark::kMillisecond)->MinTime(2.0);
