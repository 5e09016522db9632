// Items as products, labour codes and scripts, activities as labour codes, custom-list entries as
// product codes; products written through import_items with their pictures.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Script.h"
#include "Format.h"
#include "RecordMerge.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

using myob_rows::Text;

bool IsYes(TDataSet* dataSet, const QString& column)
{
    // The match is exact after trimming and upper-casing: "y" counts, while "Yes" does not.
    return Text(dataSet, column).trimmed().toUpper() == QLatin1String("Y");
}

// The last part of a path written with either separator: a picture never names another folder.
QString PictureName(const QString& image)
{
    // Both separators are stripped, so "C:\pics/a\b.jpg" gives "b.jpg"; "." or ".." give an empty
    // name, which CopyPicture and the import row treat as no picture.
    QString name = image.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

// Copies the picture into the company file's "graphics" folder, replacing a file of that name.
// Failures are silent: the item is written without its picture file.
void CopyPicture(const QString& image, const QString& dataFile, const QString& name)
{
    // The source must be an existing file, and the target folder sits beside the company file.
    if (name.isEmpty() || !QFileInfo(image).isFile())
        return;
    const QDir folder(QFileInfo(dataFile).absolutePath() + QStringLiteral("/graphics"));
    if (!folder.mkpath(QStringLiteral(".")))
        return;
    QFile in(image);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // Read whole first: the picture may already be the file being replaced.
    const QByteArray contents = in.readAll();
    in.close();
    QFile held(folder.filePath(name));
    // An identical file already in place is left alone, with no rewrite.
    if (held.open(QIODevice::ReadOnly) && held.size() == contents.size() && held.readAll() == contents)
        return;
    held.close();
    QSaveFile out(folder.filePath(name));
    // Commit runs only after a full write; otherwise the QSaveFile is dropped and the old file
    // stays.
    if (out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size())
        out.commit();
}

} // namespace

QString TAcctMYOB::ItemDescription(TDataSet* item)
{
    // UseDescription set to Y selects ItemDescription; anything else selects ItemName.
    return IsYes(item, QStringLiteral("UseDescription")) ? Text(item, QStringLiteral("ItemDescription"))
                                                         : Text(item, QStringLiteral("ItemName"));
}

double TAcctMYOB::ItemPriceWithoutTax(TDataSet* item)
{
    const double price = dataset_rows::OptionalNumber(item->FieldByName(QStringLiteral("BaseSellingPrice")));
    if (!IsYes(item, QStringLiteral("PriceIsInclusive")))
        return price;
    const qint64 taxID =
        item->FieldByName(QStringLiteral("Sell") + Region().TaxPrefix + QStringLiteral("CodeID"))->AsLargeInt();
    // TaxRateOf is taken as a percentage: an inclusive price of 110 at rate 10 gives 110*100/110 =
    // 100.
    return price * 100 / (TaxRateOf(taxID) + 100);
}

bool TAcctMYOB::LoadProductCode(TDataSet* dataSet, TProductCode& code)
{
    code.CodeID = Text(dataSet, QStringLiteral("customlistid"));
    code.Description = Text(dataSet, QStringLiteral("customlisttext"));
    return true;
}

bool TAcctMYOB::LoadLabourCode(TDataSet* dataSet, TLabourCode& code)
{
    // LabourSource 0 reads item columns; any other value reads activity columns and takes
    // ActivityRate as the rate.
    if (LabourSource == 0) {
        code.CodeID = Text(dataSet, QStringLiteral("itemnumber"));
        code.Description = ItemDescription(dataSet);
        code.Rate = ItemPriceWithoutTax(dataSet);
    } else {
        code.CodeID = Text(dataSet, QStringLiteral("activitynumber"));
        code.Description = IsYes(dataSet, QStringLiteral("UseDescription"))
            ? Text(dataSet, QStringLiteral("ActivityDescription"))
            : Text(dataSet, QStringLiteral("ActivityName"));
        code.Rate = dataset_rows::OptionalNumber(dataSet->FieldByName(QStringLiteral("ActivityRate")));
    }
    return true;
}

bool TAcctMYOB::LoadScript(TDataSet* dataSet, TScriptRecord& script)
{
    script.ID = Text(dataSet, QStringLiteral("itemnumber"));
    script.Script = TextToLines(ItemDescription(dataSet));
    return true;
}

bool TAcctMYOB::LoadProduct(TDataSet* dataSet, TProduct& product)
{
    // The region's tax prefix forms column names; with prefix P, the tax columns are "BuyPCodeID"
    // and "SellPCodeID".
    const QString tax = Region().TaxPrefix;
    product.ID = Text(dataSet, QStringLiteral("itemnumber"));
    product.Description = ItemDescription(dataSet);
    product.CostPrice = dataset_rows::OptionalNumber(
        dataSet->FieldByName(tax + QStringLiteral("ExclusiveStandardCost")));
    product.SetProductCode(0, Text(dataSet, QStringLiteral("customlist1id")));
    product.CostTaxCode = TaxCodeOf(
        dataSet->FieldByName(QStringLiteral("Buy") + tax + QStringLiteral("CodeID"))->AsLargeInt());
    product.SellTaxCode = TaxCodeOf(
        dataSet->FieldByName(QStringLiteral("Sell") + tax + QStringLiteral("CodeID"))->AsLargeInt());
    product.SetSellPrice(0, ItemPriceWithoutTax(dataSet));
    // The picture name is joined to the graphics folder beside the company file; an empty picture
    // leaves a path ending in "/graphics/".
    product.Image = QFileInfo(DataFile).absolutePath() + QStringLiteral("/graphics/")
        + Text(dataSet, QStringLiteral("picture"));
    product.NonStock = !IsYes(dataSet, QStringLiteral("ItemIsInventoried"));
    // An account the file does not have leaves the record's own.
    const struct {
        const char* column;
        QString* account;
    } accounts[] = {{"IncomeAccountID", &product.IncomeAccount},
                    {"ExpenseAccountID", &product.ExpenseAccount},
                    {"InventoryAccountID", &product.AssetAccount}};
    for (const auto& a : accounts) {
        // AccountNumberOf returning empty leaves the field as it was, so a merged product keeps
        // its own account.
        const QString number = AccountNumberOf(dataSet->FieldByName(QLatin1String(a.column))->AsLargeInt());
        if (!number.isEmpty())
            *a.account = number;
    }
    return true;
}

namespace {

// The import row of a product; CustomListText gives the text of a custom-list entry by its ID.
std::unique_ptr<TMemData> ProductRow(TAcctMYOB& plugin, const TProduct& product)
{
    std::unique_ptr<TMemData> table = plugin.ImportTable(QStringLiteral("import_items"));
    // One row is appended and posted, so the returned table holds exactly this product's row.
    table->Append();
    auto set = [&](const char* column, const QVariant& value) {
        table->FieldByName(QLatin1String(column))->SetValue(value);
    };
    set("ItemNumber", product.ID);
    set("ItemName", CleanLine(product.Description));
    set("Buy", QStringLiteral("1"));
    set("Sell", QStringLiteral("1"));
    set("AssetAccount", QString(product.AssetAccount).remove(QLatin1Char('-')));
    set("IncomeAccount", QString(product.IncomeAccount).remove(QLatin1Char('-')));
    set("ExpenseAccount", QString(product.ExpenseAccount).remove(QLatin1Char('-')));
    set("ItemPicture", PictureName(product.Image));

    const QString productCode = product.GetProductCode(0);
    // The product code is looked up as a custom-list ID; a non-numeric code queries ID -1, and
    // when no row is found the code text itself is written.
    const std::unique_ptr<TDataSet> list = plugin.OpenView(
        QStringLiteral("customlists"), Format(QStringLiteral("customlistid=%d"), {StrToInt64Def(productCode, -1)}),
        QString());
    set("CustomList1", list->IsEmpty() ? productCode : Text(list.get(), QStringLiteral("customlisttext")));
    set("TaxCodeWhenBought", product.CostTaxCode);
    set("StandardCost", product.CostPrice);
    set("TaxCodeWhenSold", product.SellTaxCode);
    set("SellingPrice", product.GetSellPrice(0));
    table->Post();
    return table;
}

// The columns of import_items as the current row of the items view holds them.
QMap<QString, QString> StoredItemColumns(TAcctMYOB& plugin, TDataSet* item)
{
    // Keys are the lower-case import_items column names, compared with the built rows to decide
    // what an update changes.
    const QString tax = plugin.Region().TaxPrefix;
    auto account = [&](const char* column) {
        return plugin.AccountNumberOf(item->FieldByName(QLatin1String(column))->AsLargeInt()).remove(QLatin1Char('-'));
    };
    auto taxCode = [&](const QString& column) { return plugin.TaxCodeOf(item->FieldByName(column)->AsLargeInt()); };
    // Flags become "1" or empty, matching the "1" that ProductRow always writes for Buy and Sell.
    auto flag = [&](const char* column) {
        return IsYes(item, QLatin1String(column)) ? QStringLiteral("1") : QString();
    };
    QMap<QString, QString> stored{
        {QStringLiteral("itemnumber"), Text(item, QStringLiteral("itemnumber"))},
        {QStringLiteral("itemname"), Text(item, QStringLiteral("itemname"))},
        {QStringLiteral("buy"), flag("ItemIsBought")},
        {QStringLiteral("sell"), flag("ItemIsSold")},
        {QStringLiteral("assetaccount"), account("InventoryAccountID")},
        {QStringLiteral("incomeaccount"), account("IncomeAccountID")},
        {QStringLiteral("expenseaccount"), account("ExpenseAccountID")},
        {QStringLiteral("itempicture"), Text(item, QStringLiteral("picture"))},
        {QStringLiteral("taxcodewhenbought"), taxCode(QStringLiteral("Buy") + tax + QStringLiteral("CodeID"))},
        {QStringLiteral("taxcodewhensold"), taxCode(QStringLiteral("Sell") + tax + QStringLiteral("CodeID"))},
        {QStringLiteral("standardcost"), Text(item, tax + QStringLiteral("ExclusiveStandardCost"))}};
    // An inclusive stored price is not the exclusive SellingPrice that ProductRow writes, so it is
    // left out rather than compared.
    if (!IsYes(item, QStringLiteral("PriceIsInclusive")))
        stored.insert(QStringLiteral("sellingprice"), Text(item, QStringLiteral("BaseSellingPrice")));
    const std::unique_ptr<TDataSet> list = plugin.OpenView(
        QStringLiteral("customlists"),
        Format(QStringLiteral("customlistid=%d"), {item->FieldByName(QStringLiteral("customlist1id"))->AsLargeInt()}),
        QString());
    stored.insert(QStringLiteral("customlist1"),
                  list->IsEmpty() ? QString() : Text(list.get(), QStringLiteral("customlisttext")));
    return stored;
}

} // namespace

// An update of a product MYOB holds (found by KeyData) writes only what the given product changes
// in it (RecordMerge.h); with nothing to change nothing is sent.
bool TAcctMYOB::NewProduct(TProduct& product, QString& keyData, QString& version)
{
    // Errors are cleared first because the result is decided by the error count at the end.
    Errors().Clear();
    // The given product's picture file replaces the one of that name, whether or not the item
    // changes otherwise.
    CopyPicture(product.Image, DataFile, PictureName(product.Image));
    std::unique_ptr<TMemData> table;
    QString exclusions;
    // A null result means no held item matches keyData, and the given product is written in full.
    if (const std::unique_ptr<TDataSet> rows = HeldRecord(TProduct::StaticClass(), QStringLiteral("itemnumber"),
                                                          keyData)) {
        // Both copies are loaded from the same row, and only merged receives the given product's
        // values, so any difference between the two built rows comes from the given product alone.
        TProduct held(nullptr, caTarget), merged(nullptr, caTarget);
        LoadProduct(rows.get(), held);
        LoadProduct(rows.get(), merged);
        MergeGiven(merged, product);
        table = ProductRow(*this, merged);
        const std::unique_ptr<TMemData> heldRow = ProductRow(*this, held);
        const TImportChange change = ImportChange(table.get(), heldRow.get(), StoredItemColumns(*this, rows.get()),
                                                  {QStringLiteral("ItemNumber")}, {});
        // With nothing changed, no statement is sent and KeepAsHeld answers from the stored row.
        if (!change.Changed)
            return KeepAsHeld(TProduct::StaticClass(), product, rows.get(), keyData, version);
        // The exclusions from ImportChange are passed to BuildInsertAll so the unchanged columns
        // are left out of the statement.
        exclusions = change.Exclusions;
    } else {
        table = ProductRow(*this, product);
    }

    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_items"), exclusions);
    Debug(Format(QStringLiteral("Importing %s [%s]"), {product.DisplayName(), product.AsString()}));
    // The number used to read the item back is the product ID, or keyData when the ID is blank.
    const QString number = CleanText(product.ID.trimmed().isEmpty() ? keyData.trimmed() : product.ID);
    // keyData and version change only when the statement succeeds and the read-back finds the
    // item; otherwise they keep their passed-in values.
    if (ExecuteSQL(statement, true)) {
        QString key, readVersion;
        if (ReadBackKeyAndVersion(TProduct::StaticClass(), QStringLiteral("itemnumber=") + SqlQuote(number),
                                  readVersion, key)) {
            keyData = key;
            version = readVersion;
        }
    }
    // Any error recorded during the call makes the result false, even when ExecuteSQL itself
    // succeeded.
    return Errors().Count() == 0;
}
