// Products and scripts read from and written into Vardun's product, producti and scripts tables.
#include "Conduit_Product.h"
#include "Conduit_Script.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

std::unique_ptr<TProduct> Loaded(TVardunWorld& w, const QString& id)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TProduct::StaticClass(), "productid==" + VfpString(id));
    auto product = std::make_unique<TProduct>(nullptr, caSource);
    if (rows->Eof()) {
        ADD_FAILURE() << "no product " << id.toStdString();
        return product;
    }
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), product.get()));
    return product;
}

// A product as the other side hands it over: its key there, and an ID.
std::unique_ptr<TProduct> Incoming(const QString& key, const QString& id = QString())
{
    auto product = std::make_unique<TProduct>(nullptr, caTarget);
    product->SetKeyData(key);
    product->ID = id;
    product->Description = "Ball valve";
    product->BarCode = "9300000000999";
    product->UOM = "EA";
    product->CostPrice = 7.5;
    product->CostTaxCode = "GST";
    product->SellTaxCode = "FRE";
    product->SetProductCode(0, "PARTS");
    product->SetSellPrice(0, 19.95);
    product->NonStock = true;
    return product;
}

QString Row(TVardunWorld& w, const QString& condition,
            const char* columns =
                "productid,descrip,barcode,uom,cost,putaxcode,prodtype,price1,price2,price3,price4,price5,"
                "taxcode,nonstock")
{
    const QStringList rows = w.Rows(QStringLiteral("select %1 from product where ").arg(QLatin1String(columns))
                                    + condition);
    return rows.size() == 1 ? rows.first() : QStringLiteral("(%1 rows)").arg(rows.size());
}

TEST(VardunProducts, AProductAsAScanLoadsIt)
{
    TVardunWorld w;
    w.Exec("insert into producti (productid, image) values (\"P100\", \"iVBORw0KGgo=\")");
    w.Exec("update product set prodsubtyp=\"FITTINGS\", url=\"  http://demo.example/p100 \", comment=\"Brass \" "
           "where productid==\"P100\"");
    w.Plugin->ProductURLField = "url";
    auto p = Loaded(w, "P100");
    EXPECT_EQ(p->ID, "P100");
    EXPECT_EQ(p->Description, "Pipe fitting");
    EXPECT_EQ(p->BarCode, "9300000000100");
    EXPECT_EQ(p->UOM, "EA");
    EXPECT_EQ(p->CostPrice, 6);
    EXPECT_EQ(p->CostTaxCode, "GST");
    EXPECT_EQ(p->SellTaxCode, "GST");
    EXPECT_EQ(p->Notes, "Brass");
    EXPECT_EQ(p->ProductCodeCount(), 2);
    EXPECT_EQ(p->GetProductCode(0), "PARTS");
    EXPECT_EQ(p->GetProductCode(1), "FITTINGS");
    ASSERT_EQ(p->SellPriceCount(), 5);
    EXPECT_EQ(p->GetSellPrice(0), 12.5);
    EXPECT_EQ(p->GetSellPrice(1), 11.25);
    EXPECT_EQ(p->GetSellPrice(4), 0);
    EXPECT_FALSE(p->NonStock);
    EXPECT_EQ(p->Image, "iVBORw0KGgo=");
    EXPECT_EQ(p->URL, "  http://demo.example/p100"); // the column as stored, untrimmed
    EXPECT_TRUE(p->Brand.isEmpty());
    EXPECT_TRUE(p->IncomeAccount.isEmpty());

    auto service = Loaded(w, "S100");
    EXPECT_TRUE(service->NonStock);
    EXPECT_EQ(service->ProductCodeCount(), 1); // no sub-type
    EXPECT_TRUE(service->Image.isEmpty());
    EXPECT_TRUE(service->URL.isEmpty());

    w.Plugin->ProductURLField = "nosuch";
    EXPECT_TRUE(Loaded(w, "P100")->URL.isEmpty());
}

// A product not yet in Vardun is added whole; the key and version handed back are what the next scan
// gives it, so it is unchanged there. Prices a new product lacks are written as 0; a product Vardun
// holds keeps the prices the record does not give.
TEST(VardunProducts, NewAndUpdatedProductsAreUnchangedAtTheNextScan)
{
    TVardunWorld w;
    auto product = Incoming("P900");
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(product.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "P900");
    EXPECT_EQ(w.ScanOf(TProduct::StaticClass(), "P900"), "P900|" + version);
    EXPECT_EQ(Row(w, "productid==\"P900\""), "P900|Ball valve|9300000000999|EA|7.5|GST|PARTS|19.95|0|0|0|0|FRE|True");

    // One sell price over a product that had two.
    auto pipe = Incoming("P100", "P100");
    ASSERT_TRUE(w.Plugin->UpdateItem(pipe.get(), "P100", version));
    EXPECT_EQ(w.ScanOf(TProduct::StaticClass(), "P100"), "P100|" + version);
    EXPECT_EQ(Row(w, "productid==\"P100\"", "price1,price2,price3,price4,price5"), "19.95|11.25|0|0|0");

    // Without a key of its own (not linked yet) a product Vardun holds is updated, not added twice.
    auto again = Incoming("P300", "P300");
    key.clear();
    ASSERT_TRUE(w.Plugin->NewItem(again.get(), key, version));
    EXPECT_EQ(key, "P300");
    EXPECT_EQ(Row(w, "productid==\"P300\"", "descrip"), "Ball valve");
    EXPECT_EQ(w.Rows("select productid from product").size(), 5);
}

// With field filtering an existing product gets only the listed columns; a new one is written whole.
TEST(VardunProducts, FieldFilteringSparesUnlistedColumnsOfExistingProducts)
{
    TVardunWorld w;
    w.Plugin->ProductFieldFiltering = true;
    w.Plugin->ProductFieldList = {"DESCRIP=true", "PRICE2=true", "COST="};
    auto pipe = Incoming("P100", "P100");
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(pipe.get(), "P100", version));
    // PRICE2 is listed, but the record gives no second price: Vardun's stays.
    EXPECT_EQ(Row(w, "productid==\"P100\""), "P100|Ball valve|9300000000100|EA|6|GST|PARTS|12.5|11.25|0|0|0|GST|False");

    QString key;
    ASSERT_TRUE(w.Plugin->NewItem(Incoming("P901").get(), key, version));
    EXPECT_EQ(Row(w, "productid==\"P901\""), "P901|Ball valve|9300000000999|EA|7.5|GST|PARTS|19.95|0|0|0|0|FRE|True");
}

// The cost tax code is written only on Vardun versions above "6.6" as text: 10.0 is below it.
TEST(VardunProducts, CostTaxCodeByVardunVersion)
{
    const std::pair<const char*, const char*> cases[] = {
        {"6.7", "FRE"}, {"6.813", "FRE"}, {"6.6", "GST"}, {"6.5", "GST"}, {"10.0", "GST"}};
    for (const auto& [vardunVersion, written] : cases) {
        TVardunWorld w;
        w.Exec(
            QStringLiteral("update sysvar set val_c=\"%1\" where var==\"CVERSION\"").arg(QLatin1String(vardunVersion)));
        auto pipe = Incoming("P100", "P100");
        pipe->CostTaxCode = "FRE";
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(pipe.get(), "P100", version));
        EXPECT_EQ(Row(w, "productid==\"P100\"", "putaxcode"), QLatin1String(written)) << vardunVersion;
    }
}

// Another key column: the row is found and keyed by it; without an ID, productid takes the key.
TEST(VardunProducts, AnotherKeyColumn)
{
    TVardunWorld w;
    w.Plugin->ProductKeyField = "alternate";
    struct Case {
        const char* key;
        const char* id;
        const char* productid;
    };
    for (const Case& c : {Case{"ALT-9", "", "ALT-9"}, Case{"ALT-8", "P808", "P808"}}) {
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(Incoming(c.key, c.id).get(), key, version));
        EXPECT_EQ(key, QLatin1String(c.key));
        EXPECT_EQ(Row(w, QStringLiteral("alternate==\"%1\"").arg(QLatin1String(c.key)), "productid,alternate"),
                  QStringLiteral("%1|%2").arg(QLatin1String(c.productid), QLatin1String(c.key)));
        EXPECT_EQ(w.ScanOf(TProduct::StaticClass(), key), key + "|" + version);
    }
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(Incoming("ALT-9").get(), "ALT-9", version));
    EXPECT_EQ(w.Rows("select productid from product where alternate==\"ALT-9\"").size(), 1);
    auto p = std::make_unique<TProduct>(nullptr, caTarget);
    EXPECT_TRUE(w.Plugin->DeleteItem(p.get(), "ALT-9"));
    EXPECT_EQ(w.Rows("select productid from product where alternate==\"ALT-9\"").size(), 0);
}

// The picture goes into the product's producti row, which a product with a picture gets when it has
// none (a new product included); without a picture no row is added. Read back, it is the same.
TEST(VardunProducts, PictureOfAProduct)
{
    TVardunWorld w;
    w.Exec("insert into producti (productid, image) values (\"P100\", \"old\")");
    struct Case {
        const char* id;
        const char* key; // empty: a new product
        const char* image;
        QStringList rows;
    };
    const Case cases[] = {
        {"P100", "P100", "new", {"new"}},
        {"P902", "", "picture", {"picture"}},
        {"P200", "P200", "drawing", {"drawing"}},
        {"P903", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto product = Incoming(c.id, c.key);
        product->Image = QLatin1String(c.image);
        QString key = QLatin1String(c.key), version;
        ASSERT_TRUE(*c.key ? w.Plugin->UpdateItem(product.get(), key, version)
                           : w.Plugin->NewItem(product.get(), key, version))
            << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(w.Rows("select image from producti where productid==" + VfpString(c.id)), c.rows);
        if (*c.image) {
            EXPECT_EQ(Loaded(w, c.id)->Image, c.image);
        }
    }
}

TEST(VardunProducts, KeysWithQuotesBlankKeysAndDeletes)
{
    TVardunWorld w;
    for (const char* id : {"Q\"1", "R]2"}) {
        const QString key0 = QString::fromUtf8(id);
        w.Exec("insert into producti (productid, image) values (" + VfpString(key0) + ", \"pic\")");
        auto product = Incoming(key0);
        product->Image = "new pic";
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(product.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, key0);
        ASSERT_TRUE(w.Plugin->UpdateItem(product.get(), key, version));
        EXPECT_EQ(w.ScanOf(TProduct::StaticClass(), key), key + "|" + version);
        EXPECT_EQ(Loaded(w, key)->Image, "new pic");
        EXPECT_EQ(w.Rows("select productid from product where productid==" + VfpString(key0)).size(), 1);
        EXPECT_TRUE(w.Plugin->DeleteItem(Incoming(key0).get(), key));
    }
    const QStringList before = w.Rows("select productid from product order by productid");
    EXPECT_EQ(before, (QStringList{"P100", "P200", "P300", "S100"}));

    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(Incoming("  ").get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The product has no ID");
    EXPECT_TRUE(w.Plugin->DeleteItem(Incoming("X").get(), "NOSUCH"));
    EXPECT_EQ(w.Rows("select productid from product order by productid"), before);
}

// ---- scripts ---------------------------------------------------------------------------------------

std::unique_ptr<TScriptRecord> Script(const QString& id, const QStringList& lines)
{
    auto script = std::make_unique<TScriptRecord>(nullptr, caTarget);
    script->ID = id;
    script->Script = lines;
    return script;
}

TEST(VardunScripts, ReadWrittenAndUnchangedAtTheNextScan)
{
    TVardunWorld w;
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TScriptRecord::StaticClass(), QString());
    auto safety = std::make_unique<TScriptRecord>(nullptr, caSource);
    ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), safety.get()));
    EXPECT_EQ(safety->ID, "SAFETY");
    EXPECT_EQ(safety->Script, (QStringList{"Check the isolation valve before work starts.", "Wear gloves."}));

    // Indented lines keep their indentation; the text as a whole is trimmed.
    const QStringList lines = {"function Check() {", "  return \"ok\";", "}"};
    for (const char* id : {"CHECK", "O'Brien \"site\""}) {
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(Script(QString::fromUtf8(id), lines).get(), key, version));
        EXPECT_EQ(key, QString::fromUtf8(id));
        EXPECT_EQ(w.ScanOf(TScriptRecord::StaticClass(), key), key + "|" + version);
    }
    rows = w.Plugin->GetMatchDataSet(TScriptRecord::StaticClass(), "script==\"CHECK\"");
    auto check = std::make_unique<TScriptRecord>(nullptr, caSource);
    ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), check.get()));
    EXPECT_EQ(check->Script, lines);

    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(Script("SAFETY", {"Wear gloves."}).get(), "SAFETY", version));
    EXPECT_EQ(w.ScanOf(TScriptRecord::StaticClass(), "SAFETY"), "SAFETY|" + version);
    EXPECT_EQ(w.Rows("select script from scripts").size(), 3);

    EXPECT_TRUE(w.Plugin->DeleteItem(Script("", {}).get(), "CHECK"));
    EXPECT_TRUE(w.Plugin->DeleteItem(Script("", {}).get(), "NOSUCH"));
    EXPECT_EQ(w.Rows("select script from scripts order by script"), (QStringList{"O'Brien \"site\"", "SAFETY"}));

    QString key;
    EXPECT_FALSE(w.Plugin->NewItem(Script(" ", lines).get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The script has no name");
}

} // namespace
