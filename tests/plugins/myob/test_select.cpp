// Record kinds, candidate rows, keys and versions, the caches, the dispatch, and a MYOB-side scan.
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Payment.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_TaxCode.h"
#include "MyobFixture.h"
#include "TestPlugins.h"
#include <QRegularExpression>

using namespace myobfixture;

namespace {

// "key=version" of every candidate row.
QStringList KeysAndVersions(TAcctMYOB& plugin, TConduitItemClass kind, const QString& filter = QString())
{
    const std::unique_ptr<TDataSet> rows = plugin.getDataSet(kind, filter);
    QStringList out;
    if (!rows)
        return {"<none>"};
    // Walks the rows from First until Eof, pairing getKey with getVersion for the current row. A
    // row whose key and version are both empty shows up as "=", as the bill case expects.
    for (rows->First(); !rows->Eof(); rows->Next())
        out << plugin.getKey(kind, rows.get()) + "=" + plugin.getVersion(kind, rows.get());
    return out;
}

// Strips each entry back to its key by taking the text before the first '='.
QStringList Keys(const QStringList& keysAndVersions)
{
    QStringList out;
    for (const QString& kv : keysAndVersions)
        out << kv.section('=', 0, 0);
    return out;
}

// Checks that every version, meaning all the text after the first '=', is exactly eight uppercase
// hexadecimal digits.
bool AllHashed(const QStringList& keysAndVersions)
{
    static const QRegularExpression hash("^[0-9A-F]{8}$");
    for (const QString& kv : keysAndVersions)
        if (!hash.match(kv.section('=', 1)).hasMatch())
            return false;
    // An empty list fails on purpose, so a kind that returns no rows cannot pass the hash check
    // vacuously.
    return !keysAndVersions.isEmpty();
}

} // namespace

// Supported is a fixed answer per kind, independent of any connection or settings. 7 equals opRead
// | opNew | opUpdate, as the job card test shows by writing those flags and reading back 7.
// Quotations and cards report 0.
TEST(MyobKinds, SupportedOperationsByKind)
{
    const struct {
        TConduitItemClass kind;
        int operations;
    } cases[] = {
        {TCustomer::StaticClass(), 7},    {TSupplier::StaticClass(), 7},    {TEmployee::StaticClass(), 7},
        {TGLCode::StaticClass(), 7},      {TProduct::StaticClass(), 7},     {TJobCard::StaticClass(), 7},
        {TTaxCode::StaticClass(), 1},     {TLabourCode::StaticClass(), 1},  {TScriptRecord::StaticClass(), 1},
        {TPaymentCode::StaticClass(), 1}, {TProductCode::StaticClass(), 1}, {TCategoryCode::StaticClass(), 1},
        {TPayment::StaticClass(), 1},     {TInvoice::StaticClass(), 3},     {TReceipt::StaticClass(), 3},
        {TBill::StaticClass(), 2},        {TCOGS::StaticClass(), 2},        {TQuotation::StaticClass(), 0},
        {TCard::StaticClass(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAcctMYOB::Supported(c.kind), c.operations) << c.kind->ClassName().toStdString();
}

// Capabilities is the switched-on set, not the Supported set: job cards support 7 but start at 0
// until WriteCapabilities enables them. Customers are on by default.
TEST_F(MyobPlugin, JobCardsStayOffUntilSwitchedOn)
{
    EXPECT_EQ(plugin->Capabilities(TJobCard::StaticClass()), 0);
    EXPECT_EQ(plugin->Capabilities(TCustomer::StaticClass()), 7);
    plugin->WriteCapabilities(TJobCard::StaticClass(), opRead | opNew | opUpdate);
    EXPECT_EQ(plugin->Capabilities(TJobCard::StaticClass()), 7);
}

// For the code-like kinds the version is readable text, usually "key:description" with extra
// fields such as the tax rate or payment type. Document kinds give their amount instead. So the
// expected lists pin exact versions, not just keys.
TEST_F(MyobPlugin, CandidateRowsKeysAndVersionsOfTheCodeKinds)
{
    ASSERT_TRUE(Connect());
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> setup;
        TConduitItemClass kind;
        QString filter;
        QStringList expected;
    } cases[] = {
        {"GL codes: active detail and bank accounts",
         {},
         TGLCode::StaticClass(),
         "",
         {"1-1100=1-1100:Cheque Account", "1-1200=1-1200:Trade Debtors", "1-1300=1-1300:Inventory",
          "2-1400=2-1400:Prepayments Received", "4-1000=4-1000:Sales", "4-2000=4-2000:Labour Income",
          "5-1000=5-1000:Cost of Sales", "6-1000=6-1000:General Expenses"}},
        {"GL codes with a filter last",
         {},
         TGLCode::StaticClass(),
         "accountnumber like '4%'",
         {"4-1000=4-1000:Sales", "4-2000=4-2000:Labour Income"}},
        {"tax codes",
         {},
         TTaxCode::StaticClass(),
         "",
         {"FRE=FRE:Tax free:0.00", "GST=GST:Goods and services tax:10.00", "N-T=N-T:Not reportable:0.00"}},
        {"payment codes",
         {},
         TPaymentCode::StaticClass(),
         "",
         {"Cash=Cash:Cash", "Cheque=Cheque:Cheque", "Direct Deposit=Direct Deposit:Other", "EFTPOS=EFTPOS:Debit Card",
          "Visa=Visa:Credit Card"}},
        {"product codes of list 1", {}, TProductCode::StaticClass(), "", {"1=CL1", "2=CL2", "3=CL3"}},
        {"product codes of another list",
         [](TAcctMYOB& p) { p.ProductCodeList = 2; },
         TProductCode::StaticClass(),
         "",
         {}},
        {"employees by card ID", {}, TEmployee::StaticClass(), "", {"E001=CC7", "E002=CC8"}},
        {"employees by name",
         [](TAcctMYOB& p) { p.UseCardID = false; },
         TEmployee::StaticClass(),
         "",
         {"Brown, Sam=CC7", "Green, Alex=CC8"}},
        {"no categories", [](TAcctMYOB& p) { p.CategoryMapping = 0; }, TCategoryCode::StaticClass(), "", {}},
        {"categories as jobs",
         [](TAcctMYOB& p) { p.CategoryMapping = 1; },
         TCategoryCode::StaticClass(),
         "",
         {"J00007=J00007:Acme office refit", "J00012=J00012:Smith bathroom"}},
        {"categories as cost centres",
         [](TAcctMYOB& p) { p.CategoryMapping = 2; },
         TCategoryCode::StaticClass(),
         "",
         {"CC1=CC1:Service", "CC2=CC2:Installation"}},
        {"invoices: open and closed sales",
         {},
         TInvoice::StaticClass(),
         "",
         {"00000001=110.00", "00000002=99.00", "00000005=210.00"}},
        {"receipts", {}, TReceipt::StaticClass(), "", {"00000001=99.00"}},
        {"supplier payments", {}, TPayment::StaticClass(), "", {"1=75.00"}},
        {"bills are written, never keyed", {}, TBill::StaticClass(), "supplierinvoicenumber='B100'", {"="}},
        {"a kind the plugin does not read", {}, TQuotation::StaticClass(), "", {"<none>"}},
    };
    // Each case gets its own plugin and connection, so a setting changed by one case, such as
    // UseCardID, ProductCodeList or CategoryMapping, cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewPlugin();
        ASSERT_TRUE(Connect());
        // Setup runs after Connect, so these settings are expected to take effect on the next
        // getDataSet without reconnecting.
        if (c.setup)
            c.setup(*plugin);
        EXPECT_EQ(KeysAndVersions(*plugin, c.kind, c.filter), c.expected);
    }
}

// Card and item versions are hashes, so only the keys are compared exactly and the versions are
// checked for the eight-hex-digit shape. The filter case shows the CustomerFilter setting and the
// conduit filter both apply: only C003 survives the two conditions together.
TEST_F(MyobPlugin, CandidateCardsAndItemsByTheirSettings)
{
    ASSERT_TRUE(Connect());
    const struct {
        const char* name;
        std::function<void(TAcctMYOB&)> setup;
        TConduitItemClass kind;
        QString filter;
        QStringList keys;
    } cases[] = {
        {"customers by card ID leave out *None", {}, TCustomer::StaticClass(), "", {"C001", "C002", "C003"}},
        {"customers by name keep it",
         [](TAcctMYOB& p) { p.UseCardID = false; },
         TCustomer::StaticClass(),
         "",
         {"Acme Plumbing Pty Ltd", "O'Brien's Hardware", "Smith, Jo", "Walk-in Customer"}},
        {"customer filter and conduit filter",
         [](TAcctMYOB& p) { p.CustomerFilter = "isindividual='N'"; },
         TCustomer::StaticClass(),
         "cardidentification<>'C001'",
         {"C003"}},
        {"suppliers by card ID", {}, TSupplier::StaticClass(), "", {"S001", "S002"}},
        {"suppliers by name: the filter is the condition",
         [](TAcctMYOB& p) { p.UseCardID = false; },
         TSupplier::StaticClass(),
         "name like 'V%'",
         {"Valve World"}},
        {"products", {}, TProduct::StaticClass(), "", {"P100", "P200", "P300", "P900", "S100"}},
        {"scripts", {}, TScriptRecord::StaticClass(), "", {"\\SAFETY"}},
        {"labour codes from activities", {}, TLabourCode::StaticClass(), "", {"LAB", "TRAVEL"}},
        {"labour codes from items",
         [](TAcctMYOB& p) { p.LabourSource = 0; },
         TLabourCode::StaticClass(),
         "",
         {"\\SAFETY", "P100", "P200", "P300", "S100"}},
        {"job cards", {}, TJobCard::StaticClass(), "", {"J00007", "J00012"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewPlugin();
        ASSERT_TRUE(Connect());
        if (c.setup)
            c.setup(*plugin);
        // The rows are read once and used for both checks, so the keys and hashes come from the
        // same query.
        const QStringList rows = KeysAndVersions(*plugin, c.kind, c.filter);
        EXPECT_EQ(Keys(rows), c.keys);
        EXPECT_TRUE(AllHashed(rows)) << rows.join(", ").toStdString();
    }
}

// Each case makes two edits on the company file. The first touches only balance, date and total
// columns that posting transactions change, and must leave the version alone. The second changes a
// real field and must change it.
TEST_F(MyobPlugin, HashedVersionsIgnoreTheColumnsThatTransactionsMove)
{
    const struct {
        const char* name;
        TConduitItemClass kind;
        const char* key;
        const char* volatileChange;
        const char* realChange;
    } cases[] = {
        {"customer", TCustomer::StaticClass(), "C001",
         "update customers set currentbalance=1234.5, lastsaledate='2024-03-03', totalpaidinvoices=9 where "
         "cardidentification='C001'",
         "update customers set notes='Call first' where cardidentification='C001'"},
        {"supplier", TSupplier::StaticClass(), "S001",
         "update suppliers set currentbalance=99, totalpaidpurchases=4 where cardidentification='S001'",
         "update suppliers set notes='Pays late' where cardidentification='S001'"},
        {"product", TProduct::StaticClass(), "P100",
         "update items set quantityonhand=1, valueonhand=2, lastunitprice=3 where itemnumber='P100'",
         "update items set baseSellingPrice=99.95 where itemnumber='P100'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new plugin per read so each version comes from a fresh connection, not from
        // anything a previous plugin held. The filter column is itemnumber for products and
        // cardidentification for cards.
        auto versionOf = [&]() {
            NewPlugin();
            EXPECT_TRUE(Connect());
            const QStringList rows = KeysAndVersions(
                *plugin, c.kind,
                QString("%1='%2'").arg(c.kind == TProduct::StaticClass() ? "itemnumber" : "cardidentification", c.key));
            plugin.reset(); // the company file admits one connection
            // value(0) gives an empty string when no row matched, which the startsWith assertion
            // below then rejects.
            return rows.value(0);
        };
        const QString before = versionOf();
        ASSERT_TRUE(before.startsWith(QString(c.key) + "="));
        // OnFile edits the company file directly, which is why versionOf releases its connection
        // before returning.
        OnFile(c.volatileChange);
        EXPECT_EQ(versionOf(), before);
        OnFile(c.realChange);
        EXPECT_NE(versionOf(), before);
    }
}

// ReadBackKeyAndVersion finds the row a write just produced, by the given condition, and reports
// its key and version.
TEST_F(MyobPlugin, ReadBackFindsTheWrittenRecordOrFails)
{
    ASSERT_TRUE(Connect());
    QString version, key;
    EXPECT_TRUE(
        plugin->ReadBackKeyAndVersion(TGLCode::StaticClass(), "accountnumber=" + SqlQuote("1-1100"), version, key));
    EXPECT_EQ(key, "1-1100");
    EXPECT_EQ(version, "1-1100:Cheque Account");
    EXPECT_EQ(plugin->Errors().Count(), 0);

    plugin->UseCardID = false;
    // With UseCardID off the key is the card name, so the apostrophes in the name must survive
    // quoting and come back unchanged.
    EXPECT_TRUE(plugin->ReadBackKeyAndVersion(TCustomer::StaticClass(), "name=" + SqlQuote("O'Brien's Hardware"),
                                              version, key));
    EXPECT_EQ(key, "O'Brien's Hardware");

    // key and version still hold the previous success here, so the empty checks prove that a
    // failed read-back clears both outputs. It also logs error -1 naming the kind and the
    // condition.
    EXPECT_FALSE(
        plugin->ReadBackKeyAndVersion(TCustomer::StaticClass(), "name=" + SqlQuote("OBriens Hardware"), version, key));
    EXPECT_EQ(key, "");
    EXPECT_EQ(version, "");
    EXPECT_EQ(ErrorsText(), "-1 : Customers written but not found again (name='OBriens Hardware')");
}

// The code caches look up by numeric ID, and an unknown ID such as 99 gives an empty code and a
// 0.0 rate rather than an error. The tax rates are changed on the file before Connect so the cache
// must reflect the file, not the company's defaults.
TEST_F(MyobPlugin, CachesAnswerByIdAndReloadWhenAbsent)
{
    MakeCompany();
    OnFile("update taxcodes set taxpercentagerate=12.5 where taxcode='FRE'");
    OnFile("update taxcodes set taxpercentagerate=0.00005 where taxcode='N-T'");
    ASSERT_TRUE(Connect());
    EXPECT_EQ(plugin->TaxCodeOf(1), "GST");
    EXPECT_EQ(plugin->TaxRateOf(1), 10.0);
    EXPECT_EQ(plugin->TaxRateOf(2), 12.5);
    EXPECT_EQ(plugin->TaxRateOf(3), 0.0); // half of the last place goes to the even neighbour
    EXPECT_EQ(plugin->TaxCodeOf(99), "");
    EXPECT_EQ(plugin->TaxRateOf(99), 0.0);
    EXPECT_EQ(plugin->AccountNumberOf(7), "1-1100");
    EXPECT_EQ(plugin->PaymentMethodOf(3), "Visa");
    EXPECT_EQ(plugin->PaymentMethodTypeOf(4), "Debit Card");

    // A load frees them; a post after it still finds the right rate.
    TMemSource source(store.get());
    TTaxCodeConduit conduit(&source, plugin.get());
    // BeforeLoad with a tax code conduit fills the tax cache, and AfterLoad drops it. The next
    // TaxRateOf call reloads it on demand, which the final assertion confirms.
    plugin->BeforeLoad(&conduit, caTarget);
    EXPECT_TRUE(plugin->TaxCodesLoaded());
    plugin->AfterLoad(&conduit, caTarget);
    EXPECT_FALSE(plugin->TaxCodesLoaded());
    EXPECT_EQ(plugin->TaxRateOf(2), 12.5);
    EXPECT_TRUE(plugin->TaxCodesLoaded());
}

// Job cards have no update path and customers no delete path in this dispatch. Both calls must
// return false without writing debug output.
TEST_F(MyobPlugin, DispatchOfKindsWithoutWriters)
{
    ASSERT_TRUE(Connect());
    TJobCard job(nullptr, caSource);
    TCustomer customer(nullptr, caSource);
    // An existing error is planted so the check can show the failed calls neither add errors nor
    // clear the list.
    plugin->Errors().Add(-1, "earlier");
    QString version;
    debug.clear();
    EXPECT_FALSE(plugin->UpdateItem(&job, "J00007", version));
    EXPECT_FALSE(plugin->DeleteItem(&customer, "C001"));
    EXPECT_TRUE(debug.isEmpty());
    EXPECT_EQ(ErrorsText(), "-1 : earlier");
}

TEST_F(MyobPlugin, MyobSideScanListsEveryKindWithStableVersions)
{
    MakeCompany();
    plugin->SetConnected(true);
    ASSERT_TRUE(plugin->Connected());
    TMemSource source(store.get());
    source.SetConnected(true);
    const struct {
        TConduitClass conduit;
        QStringList keys;
    } kinds[] = {
        {TCustomerConduit::StaticClass(), {"C001", "C002", "C003"}},
        {TSupplierConduit::StaticClass(), {"S001", "S002"}},
        {TEmployeeConduit::StaticClass(), {"E001", "E002"}},
        {TGLCodeConduit::StaticClass(),
         {"1-1100", "1-1200", "1-1300", "2-1400", "4-1000", "4-2000", "5-1000", "6-1000"}},
        {TTaxCodeConduit::StaticClass(), {"FRE", "GST", "N-T"}},
        {TPaymentCodeConduit::StaticClass(), {"Cash", "Cheque", "Direct Deposit", "EFTPOS", "Visa"}},
        {TProductCodeConduit::StaticClass(), {"1", "2", "3"}},
        {TProductConduit::StaticClass(), {"P100", "P200", "P300", "P900", "S100"}},
        {TLabourCodeConduit::StaticClass(), {"LAB", "TRAVEL"}},
        {TScriptConduit::StaticClass(), {"\\SAFETY"}},
    };
    // Each scan builds a new conduit of the given class over the same source and plugin, and
    // clears debug first so the returned lines belong to that one Load.
    auto scan = [&](TConduitClass conduitClass) {
        const std::unique_ptr<TConduit> conduit = conduitClass->Create(&source, plugin.get());
        debug.clear();
        conduit->Load();
        return debug;
    };
    QHash<QString, QStringList> first;
    for (const auto& k : kinds) {
        const TConduitItemClass kind = k.conduit->ItemClass();
        SCOPED_TRACE(kind->ClassName().toStdString());
        const QStringList lines = scan(k.conduit);
        // Load announces each kind with its display name and the record count it found, then logs
        // " - [key] is new" for every record with no stored link.
        EXPECT_TRUE(lines.contains(QString("Loading %1 (%2 records)").arg(kind->DisplayName()).arg(k.keys.size())));
        QStringList announced;
        static const QRegularExpression isNew("^ - \\[(.*)\\] is new$");
        for (const QString& line : lines)
            if (const auto m = isNew.match(line); m.hasMatch())
                announced << m.captured(1);
        EXPECT_EQ(announced, k.keys);
        // The links a post would keep.
        first.insert(kind->ClassName(), KeysAndVersions(*plugin, kind));
        // Links each key to itself with the version just read, so a later scan compares the file
        // against exactly these versions.
        for (const QString& kv : first.value(kind->ClassName()))
            plugin->StoreLink(kind, kv.section('=', 0, 0), kv.section('=', 0, 0), kv.section('=', 1));
    }
    // Nothing is new or changed on a second scan, nor with a plugin connected anew.
    for (int round = 0; round < 2; ++round) {
        // Round 0 rescans with the same plugin. Round 1 swaps in a fresh plugin, so stable
        // versions cannot come from state the first plugin had built up.
        if (round == 1) {
            NewPlugin();
            plugin->SetConnected(true);
            ASSERT_TRUE(plugin->Connected());
        }
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.conduit->ClassName().toStdString());
            // Any "is new" or "has changed" line means the scan or the versions drifted between
            // reads of an unchanged file.
            for (const QString& line : scan(k.conduit))
                EXPECT_FALSE(line.endsWith("] is new") || line.contains("] has changed")) << line.toStdString();
            EXPECT_EQ(KeysAndVersions(*plugin, k.conduit->ItemClass()),
                      first.value(k.conduit->ItemClass()->ClassName()));
        }
    }
}
