// Items, activities, custom lists, accounts, tax codes, payment methods and categories loaded as
// records; accounts and products written, products with their pictures.
#include "Conduit_CategoryCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Script.h"
#include "Conduit_TaxCode.h"
#include "MyobFixture.h"
#include <QFile>
#include <functional>

using namespace myobfixture;

namespace {

// Casts any custom-code item to TCustomCode and joins CodeID and Description with a bar, so that
// one expected string checks both. The cast is unchecked, so callers pass only items whose class
// derives from TCustomCode.
QString Code(const TConduitItem& item)
{
    const auto& c = static_cast<const TCustomCode&>(item);
    return c.CodeID + "|" + c.Description;
}

// Twelve significant digits in 'g' form drop trailing zeros, so 95.0 prints as "95" and 12.5 as
// "12.5", matching the expected strings.
QString Number(double value)
{
    return QString::number(value, 'g', 12);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so a comparison fails with a readable
    // value instead of an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& contents)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper on failure, and the calling test
    // goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

// Builds a source-side product marked caNew, as posted through NewItem below; the other fields are
// left for each test to set.
std::unique_ptr<TProduct> NewProductRecord(const QString& id, const QString& description)
{
    auto p = std::make_unique<TProduct>(nullptr, caSource);
    p->SetAction(caNew);
    p->ID = id;
    p->Description = description;
    return p;
}

} // namespace

// Each case starts a new plugin, applies its options before Connect, and selects exactly one row
// by class and filter. It then loads that row into a new target item and compares the rendered
// fields. Running the cases in one loop with SCOPED_TRACE names the case that failed.
TEST_F(MyobPlugin, ItemsCodesAndAccountsLoadColumnByColumn)
{
    MakeCompany();
    // 110 includes 10 percent GST, so the cases built on P300 expect 100 both as the labour rate
    // and as the product's sell price.
    OnFile("update items set basesellingprice=110 where itemnumber='P300'");
    // Adds a sixth payment method, Gift Card with method type Voucher, which the payment check
    // below lists.
    OnFile("insert into paymentmethods values (6, 'Gift Card', 'Voucher')");
    // P100's expected Image is this graphics folder with no file name after it.
    const QString graphics = dir.path() + "/graphics/";
    const struct {
        const char* name;
        // Runs on the new plugin before Connect; it is empty for cases that keep the defaults.
        std::function<void(TAcctMYOB&)> options;
        TConduitItemClass kind;
        QString filter;
        // Applied to the target item before LoadItem, to show which fields loading leaves alone.
        std::function<void(TConduitItem&)> preset;
        std::function<QString(const TConduitItem&)> show;
        QString expected;
    } cases[] = {
        {"product code", {}, TProductCode::StaticClass(), "customlistid=2", {}, Code, "2|Plumbing"},
        {"labour code from an activity",
         {},
         TLabourCode::StaticClass(),
         "activitynumber='LAB'",
         {},
         [](const TConduitItem& i) { return Code(i) + "|" + Number(static_cast<const TLabourCode&>(i).Rate); },
         "LAB|Labour|95"},
        {"labour code from an activity that uses its description",
         {},
         TLabourCode::StaticClass(),
         "activitynumber='TRAVEL'",
         {},
         [](const TConduitItem& i) { return Code(i); },
         "TRAVEL|Travel to site\r\nand back"},
        {"labour code from an item priced with tax",
         [](TAcctMYOB& p) { p.LabourSource = 0; },
         TLabourCode::StaticClass(),
         "itemnumber='P300'",
         {},
         [](const TConduitItem& i) { return Code(i) + "|" + Number(static_cast<const TLabourCode&>(i).Rate); },
         "P300|Garden tap|100"},
        {"script from an item's description",
         {},
         TScriptRecord::StaticClass(),
         "",
         {},
         [](const TConduitItem& i) {
             const auto& s = static_cast<const TScriptRecord&>(i);
             // The script's lines are joined with "/", so the three lines of the item's
             // description compare as one string.
             return s.ID + "|" + s.Script.join("/");
         },
         "\\SAFETY|Isolate the water supply./Check for live wires./Wear eye protection."},
        {"stock product",
         {},
         TProduct::StaticClass(),
         "itemnumber='P100'",
         {},
         [](const TConduitItem& i) {
             const auto& p = static_cast<const TProduct&>(i);
             // The order is ID, description, cost, product code 0, cost and sell tax codes, sell
             // price 0, image, stock flag, then the income, expense and asset accounts; P100
             // expects a cost of 6 and a sell price of 12.5.
             return QStringList({p.ID, p.Description, Number(p.CostPrice), p.GetProductCode(0), p.CostTaxCode,
                                 p.SellTaxCode, Number(p.GetSellPrice(0)), p.Image, p.NonStock ? "non-stock" : "stock",
                                 p.IncomeAccount, p.ExpenseAccount, p.AssetAccount})
                 .join("|");
         },
         "P100|Pipe fitting|6|2|GST|GST|12.5|" + graphics + "|stock|4-1000|5-1000|1-1300"},
        {"non-stock product keeps an account the file lacks",
         {},
         TProduct::StaticClass(),
         "itemnumber='S100'",
         [](TConduitItem& i) { static_cast<TProduct&>(i).AssetAccount = "kept"; },
         [](const TConduitItem& i) {
             const auto& p = static_cast<const TProduct&>(i);
             // S100's preset AssetAccount "kept" survives loading because the non-stock row has no
             // asset account, and its product code 0 comes back empty.
             return QStringList({p.ID, p.NonStock ? "non-stock" : "stock", p.AssetAccount, p.GetProductCode(0)})
                 .join("|");
         },
         "S100|non-stock|kept|"},
        {"product priced with tax: 110 at 10 percent",
         {},
         TProduct::StaticClass(),
         "itemnumber='P300'",
         {},
         [](const TConduitItem& i) { return Number(static_cast<const TProduct&>(i).GetSellPrice(0)); },
         "100"},
        {"categories as jobs",
         [](TAcctMYOB& p) { p.CategoryMapping = 1; },
         TCategoryCode::StaticClass(),
         "jobnumber='J00007'",
         {},
         Code,
         "J00007|Acme office refit"},
        {"categories as cost centres",
         [](TAcctMYOB& p) { p.CategoryMapping = 2; },
         TCategoryCode::StaticClass(),
         "costcentreidentification='CC2'",
         {},
         Code,
         "CC2|Installation"},
        {"GL code", {}, TGLCode::StaticClass(), "accountnumber='1-1100'", {}, Code, "1-1100|Cheque Account"},
        {"tax code",
         {},
         TTaxCode::StaticClass(),
         "taxcode='GST'",
         {},
         [](const TConduitItem& i) { return Code(i) + "|" + Number(static_cast<const TTaxCode&>(i).Rate); },
         "GST|Goods and services tax|10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plugin per case keeps one case's options, such as CategoryMapping, from reaching
        // the next case.
        NewPlugin();
        if (c.options)
            c.options(*plugin);
        ASSERT_TRUE(Connect());
        const auto rows = plugin->getDataSet(c.kind, c.filter);
        // ASSERT ends this case when the filter does not select exactly one row.
        ASSERT_EQ(rows->RecordCount(), 1);
        // The target item is created from the case's class, so one loop serves every kind, and the
        // unique_ptr frees it each round.
        const std::unique_ptr<TConduitItem> item = c.kind->Create(nullptr, caTarget);
        if (c.preset)
            c.preset(*item);
        ASSERT_TRUE(plugin->LoadItem(rows.get(), item.get()));
        EXPECT_EQ(c.show(*item), c.expected);
    }

    // Payment types by method type; a type it does not know leaves the record's own.
    NewPlugin();
    ASSERT_TRUE(Connect());
    const auto methods = plugin->getDataSet(TPaymentCode::StaticClass(), "");
    QStringList types;
    // Walks every payment method row with First, Eof and Next, loading each one into a fresh
    // record.
    for (methods->First(); !methods->Eof(); methods->Next()) {
        TPaymentCode code(nullptr, caTarget);
        // ptBPay is preset on each record, so a method type the plugin does not map shows up as
        // that preset value in the list.
        code.PaymentType = ptBPay;
        ASSERT_TRUE(plugin->LoadItem(methods.get(), &code));
        types << Code(code) + "=" + QString::number(code.PaymentType);
    }
    // The expected list is in name order, one entry per payment method row.
    EXPECT_EQ(types,
              QStringList({"Cash|Cash=0", "Cheque|Cheque=1", "Direct Deposit|Direct Deposit=5", "EFTPOS|EFTPOS=2",
                           "Gift Card|Gift Card=4", "Visa|Visa=2"}));

    // Without a category mapping a category row gives an empty code.
    const auto jobs = plugin->OpenView("jobs", "jobnumber='J00007'", "");
    TCategoryCode category(nullptr, caTarget);
    // Both fields are preset to "old", so the expected "|" shows that loading cleared them rather
    // than keeping them.
    category.CodeID = "old";
    category.Description = "old";
    ASSERT_TRUE(plugin->LoadItem(jobs.get(), &category));
    EXPECT_EQ(Code(category), "|");
}

// Each case posts a new account and checks three things: the number sent to import_accounts
// without its dash (1-1100 is sent as 11100), the key returned with the dash, and a version of
// "number:description".
TEST_F(MyobPlugin, GLCodesAreWrittenWithoutDashesAndFoundWithThem)
{
    ASSERT_TRUE(Connect());
    const struct {
        const char* name;
        QString code;
        QString description;
        bool ok;
        QString sentNumber;
        QString key;
        QString version;
        QString errors;
    } cases[] = {
        {"an existing account renamed", "1-1100", "Main Cheque", true, "11100", "1-1100", "1-1100:Main Cheque", ""},
        {"a new account", "6-2000", "Vehicle Expenses", true, "62000", "6-2000", "6-2000:Vehicle Expenses", ""},
        {"an apostrophe and a line break in the name", "6-3000", "Owner's\nDrawings", true, "63000", "6-3000",
         "6-3000:Owner's Drawings", ""},
        {"a number MYOB refuses", "6-20", "Short", false, "620", "before", "v0", "10011 : Account number is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        TGLCode code(nullptr, caSource);
        code.SetAction(caNew);
        code.CodeID = c.code;
        code.Description = c.description;
        // Key and version start as "before" and "v0", so the refused case proves that a failed
        // post leaves both untouched.
        QString key = "before", version = "v0";
        EXPECT_EQ(plugin->NewItem(&code, key, version), c.ok);
        // Even the refused "6-20" is sent as "620"; its error 10011 comes back after the row was
        // sent.
        EXPECT_EQ(InsertedRow(Inserts("import_accounts").value(0)).value("accountnumber"), c.sentNumber);
        EXPECT_EQ(key, c.key);
        // A line break in the description becomes a space in the version: "Owner's\nDrawings"
        // gives "6-3000:Owner's Drawings".
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(ErrorsText(), c.errors);
    }
    // An update runs the same writer.
    TGLCode code(nullptr, caSource);
    code.SetAction(caUpdate);
    code.CodeID = "6-2000";
    code.Description = "Motor Vehicle Expenses";
    QString version;
    // The update is sent with the key "6-2000" and returns the new description in the version.
    ASSERT_TRUE(plugin->UpdateItem(&code, "6-2000", version));
    EXPECT_EQ(version, "6-2000:Motor Vehicle Expenses");
    // A single row matches 6-2%, so neither the update nor the refused 6-20 added a row.
    EXPECT_EQ(Rows("select accountnumber from accounts where accountnumber like '6-2%'"), QStringList({"6-2000"}));
}

TEST_F(MyobPlugin, ProductsAreWrittenWithTheirPictures)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(QDir(folder).mkpath("pics"));
    // The picture starts outside the company file's folder; posting is expected to copy it into
    // the graphics folder beside the company file.
    const QString picture = folder + "pics/pump.png";
    WriteFile(picture, "first picture");
    auto product = NewProductRecord("P500", "Pump\nassembly");
    product->Image = picture;
    product->AssetAccount = "1-1300";
    product->IncomeAccount = "4-1000";
    product->ExpenseAccount = "5-1000";
    product->SetProductCode(0, "2");
    product->CostTaxCode = "GST";
    product->CostPrice = 30.5;
    product->SellTaxCode = "GST";
    product->SetSellPrice(0, 49.95);
    QString key, version;
    // On failure the errors text is streamed, so the refusal shows in the test output.
    ASSERT_TRUE(plugin->NewItem(product.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "P500");
    EXPECT_FALSE(version.isEmpty());
    const QMap<QString, QString> sent = InsertedRow(Inserts("import_items").value(0));
    // The sent row replaces the name's line break with a space and sets buy and sell to 1. It
    // sends the accounts without dashes and the picture as its base name. It sends list code "2"
    // as its text "Plumbing" and the cost with two decimals, 30.50.
    EXPECT_EQ(
        QStringList({sent["itemname"], sent["buy"], sent["sell"], sent["assetaccount"], sent["incomeaccount"],
                     sent["expenseaccount"], sent["itempicture"], sent["customlist1"], sent["standardcost"],
                     sent["sellingprice"]}),
        QStringList({"Pump assembly", "1", "1", "11300", "41000", "51000", "pump.png", "Plumbing", "30.50", "49.95"}));
    const QString stored = dir.path() + "/graphics/pump.png";
    EXPECT_EQ(ReadFile(stored), "first picture");
    // The stored items row holds the picture's base name, custom list ID 2 and the selling price.
    EXPECT_EQ(
        Row("select picture, customlist1id, basesellingprice, inventoryaccountid from items where itemnumber='P500'"),
        "pump.png|2|49.95|9");

    // A second post replaces the picture and takes a code that is no list ID as the text itself.
    WriteFile(picture, "second picture");
    product->SetAction(caUpdate);
    // "Tapware" is not a list ID, so it must be sent unchanged as the customlist1 text.
    product->SetProductCode(0, "Tapware");
    QString updated;
    // A new version string is used so that key keeps "P500" for the posts that follow.
    ASSERT_TRUE(plugin->UpdateItem(product.get(), key, updated)) << ErrorsText().toStdString();
    EXPECT_EQ(ReadFile(stored), "second picture");
    // The second import_items row is the one the update sent.
    EXPECT_EQ(InsertedRow(Inserts("import_items").value(1)).value("customlist1"), "Tapware");
    // The update changed the existing item and left exactly one row with this item number.
    EXPECT_EQ(Rows("select itemnumber from items where itemnumber='P500'").size(), 1);

    // Loaded back, its picture is the stored file; posting that record again keeps the file.
    const auto rows = plugin->getDataSet(TProduct::StaticClass(), "itemnumber='P500'");
    TProduct loaded(nullptr, caTarget);
    loaded.SetAction(caUpdate);
    // The record is loaded as an update target, the way it would be posted back.
    ASSERT_TRUE(plugin->LoadItem(rows.get(), &loaded));
    // Loading gives the full path of the copy in the graphics folder, not the original picture
    // path.
    EXPECT_EQ(loaded.Image, stored);
    // This posts a record whose picture is already the stored file, so copying must leave its
    // contents as "second picture".
    ASSERT_TRUE(plugin->UpdateItem(&loaded, key, updated)) << ErrorsText().toStdString();
    EXPECT_EQ(ReadFile(stored), "second picture");
}

TEST_F(MyobPlugin, PictureNamesAreBaseNamesAndAMissingPictureIsNoFailure)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(QDir(folder).mkpath("pics/deep"));
    WriteFile(folder + "pics/tap.png", "tap");
    const struct {
        const char* name;
        QString id;
        QString image;
        QString sentName;
        QString copied; // the file in graphics, or "" when none is made
    } cases[] = {
        {"a folder that climbs", "P501", folder + "pics/deep/../tap.png", "tap.png", "tap"},
        {"a Windows path that does not exist here", "P502", "C:\\Pictures\\valve.jpg", "valve.jpg", ""},
        {"a name that is only a folder", "P503", folder + "pics/..", "", ""},
        {"an item number with an apostrophe", "O'RING", "", "", ""},
    };
    // Every case must post successfully, picture or not, and return its own item number as the
    // key, apostrophe included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        auto product = NewProductRecord(c.id, "Washer");
        product->Image = c.image;
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(product.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, c.id);
        // Only the base name is sent: "deep/../tap.png" gives "tap.png", the Windows path gives
        // "valve.jpg", "pics/.." gives an empty name, and no image gives an empty name.
        EXPECT_EQ(InsertedRow(Inserts("import_items").value(0)).value("itempicture"), c.sentName);
        // A copied picture must hold the source's contents. A name sent without a source file must
        // not appear in graphics at all.
        if (!c.copied.isEmpty()) {
            EXPECT_EQ(ReadFile(dir.path() + "/graphics/" + c.sentName), c.copied);
        } else if (!c.sentName.isEmpty()) {
            EXPECT_FALSE(QFile::exists(dir.path() + "/graphics/" + c.sentName));
        }
    }
    // Nothing was written beside the company file but its graphics folder.
    EXPECT_FALSE(QFile::exists(dir.path() + "/tap.png"));
}
