// Products (the product table, the picture in producti) and scripts (named texts in scripts).
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Product.h"
#include "Conduit_Script.h"
#include "Format.h"
#include "RecordMerge.h"
#include "VardunServer.h"

using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

const QString kPicture = QStringLiteral("producti");
const QString kProductID = QStringLiteral("productid");
constexpr int kSellPrices = 5;

// The columns of the product row a product is written into, in the writer's order.
TVardunColumns ProductColumns(const TProduct& product, bool costTaxCode, const QString& urlField)
{
    TVardunColumns columns{{QStringLiteral("descrip"), product.Description},
                           {QStringLiteral("barcode"), product.BarCode},
                           {QStringLiteral("uom"), product.UOM},
                           {QStringLiteral("prodtype"), product.GetProductCode(0)},
                           {QStringLiteral("cost"), product.CostPrice}};
    if (costTaxCode)
        columns.append({QStringLiteral("putaxcode"), product.CostTaxCode});
    for (int i = 0; i < kSellPrices; ++i)
        columns.append({QStringLiteral("price%1").arg(i + 1), product.GetSellPrice(i)});
    columns.append({QStringLiteral("taxcode"), product.SellTaxCode});
    columns.append({QStringLiteral("nonstock"), product.NonStock});
    if (!urlField.isEmpty())
        columns.append({urlField, product.URL});
    return columns;
}

} // namespace

bool TAcctVardun::LoadProduct(TDataSet* d, TProduct* product)
{
    product->ID = Trimmed(d, "productid");
    product->Description = Trimmed(d, "descrip");
    product->BarCode = Trimmed(d, "barcode");
    product->UOM = Trimmed(d, "uom");
    product->CostPrice = dataset_rows::Number(d->FieldByName(QStringLiteral("cost")));
    product->CostTaxCode = Trimmed(d, "putaxcode");
    product->SetProductCode(0, Trimmed(d, "prodtype"));
    const QString subType = Trimmed(d, "prodsubtyp");
    if (!subType.isEmpty())
        product->SetProductCode(1, subType);
    product->Notes = Trimmed(d, "comment");
    for (int i = 0; i < kSellPrices; ++i)
        product->SetSellPrice(i, dataset_rows::Number(d->FieldByName(QStringLiteral("price%1").arg(i + 1))));
    product->SellTaxCode = Trimmed(d, "taxcode");
    const TField* nonStock = d->FieldByName(QStringLiteral("nonstock"));
    product->NonStock = nonStock->DataType() == ftBoolean ? nonStock->AsBoolean() : nonStock->AsInteger() != 0;
    product->Image = GetField(kPicture, QStringLiteral("image"), kProductID, product->ID).toString();
    const QString urlField = ProductURLField.trimmed();
    if (!urlField.isEmpty())
        if (const TField* url = d->FindField(urlField))
            product->URL = url->AsString();
    return true;
}

// A product not linked yet comes with an empty key: it is looked for by the key it would be written
// with, so that a product Vardun already holds is updated rather than added a second time. The key
// handed back is the key column's value, the one the scan reads and the update and delete look for.
// Of a row Vardun holds only the columns that change are written; an update changes only what the
// given product gives (RecordMerge.h).
bool TAcctVardun::WriteProduct(TProduct* product, const QString& givenKey, QString& key, QString& version)
{
    const QString keyField = VfpName(ProductKeyField);
    const bool ownKeyField = keyField.toUpper() != QLatin1String("PRODUCTID");
    const QString wanted = givenKey.trimmed().isEmpty() ? product->KeyData() : givenKey;
    // Versions compare as text, as Vardun's own do: "10.0" is below "6.6".
    const bool costTaxCode = GetSystemSetting(QStringLiteral("VERSION")).toString() > QLatin1String("6.6");
    const QString urlField = ProductURLField.trimmed();

    // The product as Vardun holds it, read before the row is taken for writing.
    TProduct held(nullptr, caTarget), merged(nullptr, caTarget);
    bool hasHeld = false;
    if (!wanted.trimmed().isEmpty()) {
        std::unique_ptr<TDataSet> row = ScanView(kProduct, VfpExact(keyField, wanted), QString());
        row->First();
        if (!row->Eof()) {
            LoadProduct(row.get(), &held);
            LoadProduct(row.get(), &merged);
            if (m_updating)
                MergeGiven(merged, *product);
            hasHeld = true;
        }
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kProduct);
    bool writeAll = !ProductFieldFiltering;
    const bool found = !wanted.trimmed().isEmpty() && server.Vardun_Locate(kProduct, VfpExact(keyField, wanted));
    if (!found) {
        QString id = product->ID;
        if (ownKeyField && id.trimmed().isEmpty())
            id = product->KeyData();
        // A blank key or ID would be found again by the next product without one and overwritten.
        if (product->KeyData().trimmed().isEmpty() || (ownKeyField && id.trimmed().isEmpty())) {
            Errors().Add(-1, QStringLiteral("The product has no ID"));
            return false;
        }
        writeAll = true;
        server.Vardun_Append(kProduct);
        server.Vardun_Replace(kProduct, keyField, product->KeyData());
        if (ownKeyField)
            server.Vardun_Replace(kProduct, kProductID, id);
    }
    const bool merging = found && hasHeld;
    const TProduct& written = merging && m_updating ? merged : *product;
    SetChangedFields(ProductFieldList, kProduct, writeAll, ProductColumns(written, costTaxCode, urlField),
                     merging ? ProductColumns(held, costTaxCode, urlField) : TVardunColumns());
    if (!server.Vardun_TableUpdate(kProduct))
        throw EVardunError(QStringLiteral("Unable to save the product [%1]").arg(wanted));

    const QString productID = server.Vardun_Read(kProduct, kProductID).toString().trimmed();
    const bool newImage = merging
        ? !ChangedColumns({{QStringLiteral("image"), written.Image}}, {{QStringLiteral("image"), held.Image}}).isEmpty()
        : true;
    if (newImage) {
        tables.Open(kPicture);
        const bool hasPicture = server.Vardun_Locate(kPicture, VfpExact(kProductID, productID));
        // A product Vardun holds no picture row for gets one as soon as there is a picture to keep.
        if (hasPicture || !written.Image.isEmpty()) {
            if (!hasPicture) {
                server.Vardun_Append(kPicture);
                server.Vardun_Replace(kPicture, kProductID, productID);
            }
            server.Vardun_Replace(kPicture, QStringLiteral("image"), written.Image);
            if (!server.Vardun_TableUpdate(kPicture))
                throw EVardunError(QStringLiteral("Unable to save the picture of the product [%1]").arg(productID));
        }
    }
    key = server.Vardun_Read(kProduct, keyField).toString().trimmed();
    version = server.Vardun_Read(kProduct, QStringLiteral("rev")).toString().trimmed();
    return true;
}

bool TAcctVardun::NewProduct(TProduct* product, QString& key, QString& version)
{
    const QString given = key;
    return WriteProduct(product, given, key, version);
}

bool TAcctVardun::DeleteProduct(TProduct*, const QString& key)
{
    if (key.trimmed().isEmpty())
        return true;
    TVardunTables tables(*this);
    tables.Open(kProduct);
    if (Server().Vardun_Locate(kProduct, VfpExact(VfpName(ProductKeyField), key)))
        Server().Vardun_Delete(kProduct);
    return true;
}

// ---- scripts ---------------------------------------------------------------------------------------

bool TAcctVardun::LoadScript(TDataSet* d, TScriptRecord* script)
{
    script->ID = Trimmed(d, "script");
    script->Script = TextToLines(Trimmed(d, "scriptmemo"));
    return true;
}

// The version is what the scan computes for the row: the name followed by the text, trimmed. A script
// whose text reads the same as the one Vardun holds is not written again.
bool TAcctVardun::WriteScript(TScriptRecord* script, const QString& givenKey, QString& key, QString& version)
{
    const QString wanted = givenKey.trimmed().isEmpty() ? script->ID : givenKey;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kScripts);
    const QString text = LinesToText(script->Script);
    if (wanted.trimmed().isEmpty() || !server.Vardun_Locate(kScripts, VfpExact(QStringLiteral("script"), wanted))) {
        if (script->ID.trimmed().isEmpty()) {
            Errors().Add(-1, QStringLiteral("The script has no name"));
            return false;
        }
        server.Vardun_Append(kScripts);
        server.Vardun_Replace(kScripts, QStringLiteral("script"), script->ID);
        server.Vardun_Replace(kScripts, QStringLiteral("scriptmemo"), text);
    } else if (TextToLines(server.Vardun_Read(kScripts, QStringLiteral("scriptmemo")).toString().trimmed())
               != TextToLines(text.trimmed())) {
        server.Vardun_Replace(kScripts, QStringLiteral("scriptmemo"), text);
    }
    if (!server.Vardun_TableUpdate(kScripts))
        throw EVardunError(QStringLiteral("Unable to save the script [%1]").arg(wanted));
    key = server.Vardun_Read(kScripts, QStringLiteral("script")).toString().trimmed();
    version = (key + server.Vardun_Read(kScripts, QStringLiteral("scriptmemo")).toString()).trimmed();
    return true;
}

bool TAcctVardun::NewScript(TScriptRecord* script, QString& key, QString& version)
{
    const QString given = key;
    return WriteScript(script, given, key, version);
}

bool TAcctVardun::DeleteScript(TScriptRecord*, const QString& key)
{
    if (key.trimmed().isEmpty())
        return true;
    TVardunTables tables(*this);
    tables.Open(kScripts);
    if (Server().Vardun_Locate(kScripts, VfpExact(QStringLiteral("script"), key)))
        Server().Vardun_Delete(kScripts);
    return true;
}
