/*
 * Builds the schema of a company file for one region and creates company files from it.
 * WordsOfRegion turns a region code into a cached RegionWords set, and its words are spliced into
 * table and column names. MakeCompanySchema passes that set through ReadTables (stored tables and
 * union views), ImportTables (flat import tables, mostly 255-character text columns) and
 * ErrorTexts (numbered import error and warning texts), in that order. CreateCompany adds the
 * Administrator user and writes the file stamped with kCompanyDatabaseVersion.
 * RegisterCompanyImportRules binds each import table name to its rule once per process, so those
 * names must match the ones ImportTables builds.
 */
#include "CompanyFile.h"
#include "Errors.h"
#include "ImportRuleSupport.h"
#include <QHash>
#include <mutex>

namespace MyobDriver {

// CreateCompany writes this into the DataFileInfo of every file it makes, so any change to
// ReadTables, ImportTables or ErrorTexts should come with a new value.
const char* const kCompanyDatabaseVersion = "TW-2026.1";

// Compares Region exactly, which works because WordsOfRegion only hands out sets whose Region is
// an uppercase entry of CompanyRegions. For example, UK gives VatAmount, AUS and NZ give
// GSTAmount, and SG and MY fall through to TaxAmount.
QString RegionWords::TaxAmountColumn() const
{
    if (Region == "UK")
        return "VatAmount";
    if (Region == "AUS" || Region == "NZ")
        return "GSTAmount";
    return "TaxAmount";
}

// These are the keys of the words cache in WordsOfRegion, so a region added here gets its words
// from MakeWords with no other change to the lookup.
QStringList CompanyRegions()
{
    return {"AUS", "NZ", "UK", "SG", "MY"};
}

namespace {

// Only UK changes the tax, freight, city and state words, and only SG switches the cost-centre
// table to Categories. Every other region keeps the defaults, so AUS and MY, for example, get the
// same words apart from Region.
RegionWords MakeWords(const QString& r)
{
    RegionWords w;
    w.Region = r;
    const bool uk = r == "UK";
    w.Tax = uk ? "Vat" : "Tax";
    w.Freight = uk ? "Carriage" : "Freight";
    w.City = uk ? "Town" : "City";
    w.State = uk ? "County" : "State";
    if (r == "SG") {
        w.CatTable = "Categories";
        w.CatID = "CategoryID";
        w.CatCode = "CategoryIdentification";
        w.CatName = "CategoryName";
    } else {
        w.CatTable = "CostCentres";
        w.CatID = "CostCentreID";
        w.CatCode = "CostCentreIdentification";
        w.CatName = "CostCentreName";
    }
    return w;
}

} // namespace

RegionWords WordsOfRegion(const QString& region)
{
    // Every import row asks for its region's words: they are made once per region.
    static const QHash<QString, RegionWords> words = [] {
        QHash<QString, RegionWords> all;
        for (const QString& r : CompanyRegions())
            all.insert(r, MakeWords(r));
        return all;
    }();
    // Trims and uppercases before the lookup, so " nz " finds NZ. The message below shows the
    // caller's original text rather than the normalised key.
    const auto found = words.constFind(region.trimmed().toUpper());
    if (found == words.constEnd())
        throw Exception("Unknown region \"" + region + "\" (AUS, NZ, UK, SG or MY)");
    return *found;
}

namespace {

// Defines the stored tables and the Cards and SalesLines views. Names are built from the region's
// words: with T = Tax the first table is TaxCodes keyed by TaxCodeID, and for UK it becomes
// VatCodes with VatCodeID. Each AddTable call returns a TableDef that the chained calls extend
// with columns in the order written.
void ReadTables(CompanySchema& s, const RegionWords& w)
{
    const QString T = w.Tax;
    s.AddTable(T + "Codes")
        .Key(T + "CodeID")
        .Text(T + "Code", 10)
        .Text(T + "CodeDescription", 60)
        .Num(T + "PercentageRate")
        .YesNo("IsInactive");
    s.AddTable("PaymentMethods").Key("PaymentMethodID").Text("PaymentMethod", 20).Text("MethodType", 20);
    s.AddTable("Accounts")
        .Key("AccountID")
        .Text("AccountNumber", 6)
        .Text("AccountName", 60)
        .Text("AccountDescription", 255)
        .Text("AccountTypeID", 1)
        .Text("AccountClassificationID", 3)
        .Int("ParentAccountID")
        .YesNo("IsInactive");
    s.AddTable("CustomLists")
        .Key("CustomListID")
        .Int("CustomListNumber")
        .Text("CustomListText", 30)
        .Text("ChangeControl", 20);
    s.AddTable("Items")
        .Key("ItemID")
        .Text("ItemNumber", 30)
        .Text("ItemName", 60)
        .Memo("ItemDescription")
        .YesNo("UseDescription")
        .YesNo("ItemIsSold")
        .YesNo("ItemIsBought")
        .YesNo("ItemIsInventoried")
        .YesNo("IsInactive")
        .Num("BaseSellingPrice")
        .YesNo("PriceIsInclusive")
        .Int("Sell" + T + "CodeID")
        .Int("Buy" + T + "CodeID")
        .Num(T + "ExclusiveStandardCost")
        .Int("IncomeAccountID")
        .Int("ExpenseAccountID")
        .Int("InventoryAccountID")
        .Int("CustomList1ID")
        .Int("CustomList2ID")
        .Int("CustomList3ID")
        .Text("Picture", 255)
        .Num("QuantityOnHand")
        .Num("ValueOnHand")
        .Num("SellOnOrder")
        .Num("PurchaseOnOrder")
        .Num("TaxInclusiveLastPurchasePrice")
        .Num("TaxExclusiveLastPurchasePrice")
        .Num("ReceivedOnOrder")
        .Num("QuantityAvailable")
        .Num("LastUnitPrice")
        .Num("NegativeQuantityOnHand")
        .Num("NegativeValueOnHand")
        .Num("NegativeAverageCost")
        .Num("PositiveAverageCost")
        .Text("ChangeControl", 20);
    s.AddTable("Activities")
        .Key("ActivityID")
        .Text("ActivityNumber", 30)
        .Text("ActivityName", 30)
        .Memo("ActivityDescription")
        .YesNo("UseDescription")
        .Num("ActivityRate")
        .Int(T + "CodeID")
        .Int("IncomeAccountID")
        .YesNo("IsInactive")
        .Text("ChangeControl", 20);
    s.AddTable("Jobs")
        .Key("JobID")
        .Text("JobNumber", 15)
        .Text("JobName", 30)
        .Memo("JobDescription")
        .YesNo("IsHeader")
        .Int("ParentJobID")
        .YesNo("IsInactive")
        .Date("StartDate")
        .Date("FinishDate")
        .Text("Contact", 50)
        .Text("Manager", 50)
        .Int("CustomerID")
        .YesNo("TrackReimbursables");
    s.AddTable(w.CatTable).Key(w.CatID).Text(w.CatCode, 15).Text(w.CatName, 60).YesNo("IsInactive");

    // ABN exists only in AUS files, and it is added right after Notes, so in AUS the columns that
    // follow shift by one position compared with other regions.
    const bool aus = w.Region == "AUS";
    TableDef& customers = s.AddTable("Customers");
    customers.Int("CardRecordID")
        .Key("CustomerID")
        .Text("CardIdentification", 15)
        .Text("Name", 82)
        .Text("LastName", 50)
        .Text("FirstName", 30)
        .YesNo("IsIndividual")
        .YesNo("IsInactive")
        .Memo("Notes");
    if (aus)
        customers.Text("ABN", 14);
    customers.Num("CreditLimit")
        .Text("Identifiers", 26)
        .Int("PaymentIsDue")
        .Int("BalanceDueDays")
        .Num("CurrentBalance")
        .Num("TotalDeposits")
        .Num("HighestInvoiceAmount")
        .Num("HighestReceivableAmount")
        .Date("LastSaleDate")
        .Date("LastPaymentDate")
        .Int("TotalReceivableDays")
        .Int("TotalPaidInvoices")
        .Text("ChangeControl", 20);
    TableDef& suppliers = s.AddTable("Suppliers");
    suppliers.Int("CardRecordID")
        .Key("SupplierID")
        .Text("CardIdentification", 15)
        .Text("Name", 82)
        .Text("LastName", 50)
        .Text("FirstName", 30)
        .YesNo("IsIndividual")
        .YesNo("IsInactive")
        .Memo("Notes");
    if (aus)
        suppliers.Text("ABN", 14);
    suppliers.Num("CreditLimit")
        .Int("PaymentIsDue")
        .Int("BalanceDueDays")
        .Num("CurrentBalance")
        .Num("TotalDeposits")
        .Date("LastPaymentDate")
        .Int("TotalPayableDays")
        .Int("TotalPaidPurchases")
        .Num("HighestPurchaseAmount")
        .Num("HighestPayableAmount")
        .Text("ChangeControl", 20);
    s.AddTable("Employees")
        .Int("CardRecordID")
        .Key("EmployeeID")
        .Text("CardIdentification", 15)
        .Text("Name", 82)
        .Text("LastName", 50)
        .Text("FirstName", 30)
        .YesNo("IsIndividual")
        .YesNo("IsInactive")
        .Memo("Notes")
        .Text("ChangeControl", 20);
    // The three card tables share these column names. That is what lets the union below line them
    // up, and any column added to this list must exist in Customers, Suppliers and Employees.
    const QString cardCols = "CardIdentification, Name, LastName, FirstName, IsIndividual, IsInactive";
    // In a union all the result's column names come from the first select, so the literal 'S' and
    // 'E' rows fall under CardTypeID taken from the customers branch.
    s.AddView("Cards",
              "select CardRecordID, 'C' as CardTypeID, " + cardCols
                  + " from Customers union all "
                    "select CardRecordID, 'S', "
                  + cardCols
                  + " from Suppliers union all "
                    "select CardRecordID, 'E', "
                  + cardCols + " from Employees");
    s.AddTable("Address")
        .Key("AddressID")
        .Int("CardRecordID")
        .Int("Location")
        .Memo("Street")
        .Text("City", 30)
        .Text("State", 30)
        .Text("Postcode", 10)
        .Text("Country", 30)
        .Text("Phone1", 21)
        .Text("Phone2", 21)
        .Text("Phone3", 21)
        .Text("Fax", 21)
        .Text("Email", 255)
        .Text("Salutation", 15)
        .Text("ContactName", 50)
        .Text("WWW", 255);

    // Combined with T, this gives sales columns such as TotalTax, TaxExclusiveFreight and
    // FreightTaxCodeID, or for UK TotalVat, VatExclusiveCarriage and CarriageVatCodeID.
    const QString F = w.Freight;
    TableDef& sales = s.AddTable("Sales");
    sales.Key("SaleID")
        .Int("CardRecordID")
        .Text("InvoiceNumber", 8)
        .Text("CustomerPONumber", 20)
        .Date("Date")
        .Memo("ShipToAddress")
        .Text("InvoiceTypeID", 1)
        .Text("InvoiceStatusID", 2)
        .YesNo("IsTaxInclusive")
        .Num("TotalLines")
        .Num("Total" + T)
        .Num(T + "Exclusive" + F)
        .Num(T + "Inclusive" + F)
        .Int(F + T + "CodeID")
        .Num("TotalPaid")
        .Num("OutstandingBalance")
        .Text("Memo", 255)
        .Text("Comment", 255)
        .Text("DeliveryStatus", 1)
        .Int("PaymentIsDue")
        .Int("BalanceDueDays")
        .Int("DiscountDays")
        .Num("PercentDiscount")
        .Num("PercentMonthlyCharge")
        .Date("DueDate");
    // The same call is made on the number column of each transaction head table: Sales,
    // CustomerPayments, Purchases and ReceiveMoney.
    rules::IndexNumberColumn(sales, "InvoiceNumber");
    // Every sale line table starts with the same five columns in the same order. SalesLines
    // selects them by name, and the shared order keeps the per-table layouts consistent.
    auto lineStart = [&](const QString& table) -> TableDef& {
        return s.AddTable(table)
            .Key("SaleLineID")
            .Int("SaleID")
            .Int("LineNumber")
            .Text("LineTypeID", 1)
            .Text("Description", 255);
    };
    // Appended last on every sale line table and on ServicePurchaseLines. The final column is
    // CostCentreID, or CategoryID in SG.
    auto lineEnd = [&](TableDef& t) { t.Int(T + "CodeID").Int("JobID").Int(w.CatID); };
    // Each literal becomes a QString copy per iteration. These three tables get identical columns:
    // an account and exclusive and inclusive amounts.
    for (const QString table : {"ServiceSaleLines", "ProfessionalSaleLines", "MiscSaleLines"}) {
        TableDef& t = lineStart(table);
        t.Int("AccountID").Num(T + "ExclusiveAmount").Num(T + "InclusiveAmount");
        lineEnd(t);
    }
    {
        TableDef& t = lineStart("ItemSaleLines");
        t.Int("ItemID")
            .Num("Quantity")
            .Num(T + "ExclusiveUnitPrice")
            .Num(T + "ExclusiveTotal")
            .Num(T + "InclusiveTotal");
        lineEnd(t);
    }
    {
        TableDef& t = lineStart("TimeBillingSaleLines");
        t.Int("ActivityID")
            .Num("Units")
            .Num("Rate")
            .Int("AccountID")
            .Num(T + "ExclusiveAmount")
            .Num(T + "InclusiveAmount");
        lineEnd(t);
    }
    const QString common = "SaleLineID, SaleID, LineNumber, LineTypeID, Description";
    const QString amounts = T + "ExclusiveAmount, " + T + "InclusiveAmount, " + T + "CodeID";
    // Each union branch must return the same nine columns: the five common ones, an account and
    // three amount and code columns. Item lines have no account of their own, so a correlated
    // subquery reads the item's IncomeAccountID. Their ExclusiveTotal and InclusiveTotal stand in
    // for the amount columns, under the names of the first branch.
    s.AddView("SalesLines",
              "select " + common + ", AccountID, " + amounts
                  + " from ServiceSaleLines union all "
                    "select "
                  + common + ", AccountID, " + amounts
                  + " from ProfessionalSaleLines union all "
                    "select "
                  + common + ", AccountID, " + amounts
                  + " from MiscSaleLines union all "
                    "select "
                  + common + ", AccountID, " + amounts
                  + " from TimeBillingSaleLines union all "
                    "select "
                  + common + ", (select IncomeAccountID from Items i where i.ItemID = l.ItemID), " + T
                  + "ExclusiveTotal, " + T + "InclusiveTotal, " + T + "CodeID from ItemSaleLines l");

    TableDef& payments = s.AddTable("CustomerPayments");
    payments.Key("CustomerPaymentID")
        .Text("CustomerPaymentNumber", 8)
        .Int("CardRecordID")
        .Date("Date")
        .Num("TotalCustomerPayment")
        .Int("MethodOfPaymentID")
        .Int("RecipientAccountID")
        .Text("Memo", 255)
        .Text("PaymentNotes", 255)
        .Text("PaymentBankAccountNumber", 20)
        .Text("PaymentBankAccountName", 32);
    // SG payment rows have no branch or BSB columns, so the cheque and card columns that follow
    // sit two positions earlier there. ReceiveMoney below has the same split.
    if (w.Region != "SG")
        payments.Text("PaymentBankBranch", 32).Text("PaymentBSB", 7);
    payments.Text("PaymentChequeNumber", 20)
        .Text("PaymentNameOnCard", 50)
        .Text("PaymentCardNumber", 25)
        .Text("PaymentExpirationDate", 10)
        .Text("PaymentAuthorisationNumber", 20);
    rules::IndexNumberColumn(payments, "CustomerPaymentNumber");
    s.AddTable("CustomerPaymentLines")
        .Key("CustomerPaymentLineID")
        .Int("CustomerPaymentID")
        .Int("LineNumber")
        .Int("SaleID")
        .Num("AmountApplied");

    // Supplier payment lines point at Purchases through PurchaseID, the way customer payment lines
    // point at Sales through SaleID.
    s.AddTable("SupplierPayments")
        .Key("SupplierPaymentID")
        .Text("SupplierPaymentNumber", 8)
        .Int("CardRecordID")
        .Date("TransactionDate")
        .Num("TotalSupplierPayment")
        .Int("PayFromAccountID")
        .Text("Memo", 255);
    s.AddTable("SupplierPaymentLines")
        .Key("SupplierPaymentLineID")
        .Int("SupplierPaymentID")
        .Int("LineNumber")
        .Int("PurchaseID")
        .Num("AmountApplied");
    TableDef& purchases = s.AddTable("Purchases");
    purchases.Key("PurchaseID")
        .Text("PurchaseNumber", 8)
        .Text("SupplierInvoiceNumber", 20)
        .Int("CardRecordID")
        .Date("PurchaseDate")
        .Text("PurchaseTypeID", 1)
        .Text("PurchaseStatusID", 2)
        .YesNo("IsTaxInclusive")
        .Num("TotalLines")
        .Num("Total" + T)
        .Num("TotalPaid")
        .Num("OutstandingBalance")
        .Text("Memo", 255)
        .Memo("ShipToAddress")
        .Int("PaymentIsDue")
        .Int("BalanceDueDays")
        .Int("DiscountDays")
        .Num("PercentDiscount")
        .Text("DeliveryStatus", 1);
    rules::IndexNumberColumn(purchases, "PurchaseNumber");
    // Purchases have only service lines. They reuse lineEnd, so they carry the region's tax code,
    // JobID and cost-centre or category column like sale lines.
    TableDef& purchaseLines = s.AddTable("ServicePurchaseLines");
    purchaseLines.Key("PurchaseLineID")
        .Int("PurchaseID")
        .Int("LineNumber")
        .Text("LineTypeID", 1)
        .Text("Description", 255)
        .Int("AccountID")
        .Num(T + "ExclusiveAmount")
        .Num(T + "InclusiveAmount");
    lineEnd(purchaseLines);

    s.AddTable("GeneralJournals").Key("JournalID").Text("JournalNumber", 8).Date("JournalDate").Text("Memo", 255);
    // Journal lines take the region's category column name directly, since they do not go through
    // lineEnd.
    s.AddTable("JournalLines")
        .Key("JournalLineID")
        .Int("JournalID")
        .Int("LineNumber")
        .Int("AccountID")
        .Num("DebitAmount")
        .Num("CreditAmount")
        .Int("JobID")
        .Int(w.CatID);

    TableDef& money = s.AddTable("ReceiveMoney");
    money.Key("ReceiveMoneyID")
        .Text("TransactionID", 8)
        .Int("CardRecordID")
        .Date("Date")
        .Int("DepositAccountID")
        .Num("TotalAmount")
        .YesNo("IsTaxInclusive")
        .Text("Memo", 255)
        .Text("PaymentNotes", 255)
        .Int("MethodOfPaymentID")
        .Text("PaymentBankAccountNumber", 20)
        .Text("PaymentBankAccountName", 32);
    if (w.Region != "SG")
        money.Text("PaymentBankBranch", 32).Text("PaymentBSB", 7);
    money.Text("PaymentChequeNumber", 20)
        .Text("PaymentNameOnCard", 50)
        .Text("PaymentCardNumber", 25)
        .Text("PaymentExpirationDate", 10)
        .Text("PaymentAuthorisationNumber", 20);
    rules::IndexNumberColumn(money, "TransactionID");
    // The amount column names here stay the same in every region; only the tax code column follows
    // the region's word.
    s.AddTable("ReceiveMoneyLines")
        .Key("ReceiveMoneyLineID")
        .Int("ReceiveMoneyID")
        .Int("LineNumber")
        .Int("AccountID")
        .Num("ExAmount")
        .Num("TaxAmount")
        .Num("IncAmount")
        .Int(T + "CodeID")
        .Text("Memo", 255);
}

// Adds every name as a 255-character text column in list order and returns the table for chaining.
// An empty list adds nothing.
TableDef& ImportText(TableDef& t, const QStringList& names)
{
    for (const QString& n : names)
        t.Text(n, 255);
    return t;
}

// Column order: CardID, Identifiers for customers only, then name and address columns, ABN in AUS,
// then the two terms integers when terms is set. Address 2 stops at Country, while address 1 also
// has phones, fax, email and contact columns. City and state take the region's words, for example
// Address1Town and Address1County in UK.
void CardImport(TableDef& t, const RegionWords& w, bool customer, bool terms)
{
    ImportText(t, {"CardID"});
    if (customer)
        ImportText(t, {"Identifiers"});
    ImportText(t, {"CoLastName",           "FirstName",
                   "Address1AddressLine1", "Address1AddressLine2",
                   "Address1AddressLine3", "Address1AddressLine4",
                   "Address1" + w.City,    "Address1" + w.State,
                   "Address1Postcode",     "Address1Country",
                   "Address1Phone1",       "Address1Phone2",
                   "Address1Phone3",       "Address1Fax",
                   "Address1Email",        "Address1ContactName",
                   "Address1Salutation",   "Address2AddressLine1",
                   "Address2AddressLine2", "Address2AddressLine3",
                   "Address2AddressLine4", "Address2" + w.City,
                   "Address2" + w.State,   "Address2Postcode",
                   "Address2Country"});
    if (w.Region == "AUS")
        ImportText(t, {"ABN"});
    if (terms)
        t.Int("PaymentIsDue").Int("BalanceDueDays");
}

// The amount columns of service-like rows (purchases, receive money), by region.
void ServiceAmounts(TableDef& t, const RegionWords& w)
{
    // UK gets only two columns (Amount, then VatAmount), while every other region gets three. SG
    // and MY share the last branch.
    if (w.Region == "AUS")
        t.Num("ExTaxAmount").Num("GSTAmount").Num("IncTaxAmount");
    else if (w.Region == "NZ")
        t.Num("Amount").Num("GSTAmount").Num("IncTaxAmount");
    else if (w.Region == "UK")
        t.Num("Amount").Num("VatAmount");
    else
        t.Num("ExTaxAmount").Num("TaxAmount").Num("IncTaxAmount");
}

// Builds the flat import tables, one per kind of import, named import_*. Their names are the keys
// RegisterCompanyImportRules uses, and most columns are 255-character text, with typed numbers
// only where shown.
void ImportTables(CompanySchema& s, const RegionWords& w)
{
    const QString T = w.Tax;
    // Both flags set adds the two payment terms columns. The _noterms variants are the same tables
    // without them.
    CardImport(s.AddImportTable("import_customer_cards"), w, true, true);
    CardImport(s.AddImportTable("import_customer_cards_noterms"), w, true, false);
    CardImport(s.AddImportTable("import_supplier_cards"), w, false, true);
    CardImport(s.AddImportTable("import_supplier_cards_noterms"), w, false, false);
    ImportText(s.AddImportTable("import_employee_cards"),
               {"CardID", "CoLastName", "FirstName", "Address1AddressLine1", "Address1AddressLine2",
                "Address1AddressLine3", "Address1AddressLine4", "Address1" + w.City, "Address1" + w.State,
                "Address1Postcode", "Address1Country", "Address1Phone1", "Address1Phone2", "Address1Phone3",
                "Address1Fax", "Address1Email", "Address1Salutation"});
    ImportText(s.AddImportTable("import_accounts"), {"AccountNumber", "AccountName"});
    // StandardCost and SellingPrice are numeric, and TaxCodeWhenSold sits between them, so the
    // column order mixes text and numbers.
    ImportText(s.AddImportTable("import_items"),
               {"ItemNumber", "ItemName", "Buy", "Sell", "AssetAccount", "IncomeAccount", "ExpenseAccount",
                "ItemPicture", "CustomList1", "TaxCodeWhenBought"})
        .Num("StandardCost")
        .Text("TaxCodeWhenSold", 255)
        .Num("SellingPrice");
    ImportText(s.AddImportTable("import_jobs"),
               {"JobNumber", "SubJobOf", "JobName", "StartDate", "FinishDate", "Header", "InactiveJob",
                "TrackReimburseables", "Manager", "LinkedCustomer", "Contact"});

    // Head columns shared by the three sale imports: texts, then terms numbers, then delivery
    // status, the region's tax code column (TaxCode, or VatCode in UK), job, category and comment.
    // Line columns are appended after it by each caller.
    auto saleHead = [&](const QString& name) -> TableDef& {
        TableDef& t = s.AddImportTable(name);
        ImportText(t,
                   {"SaleStatus", "CardID", "CoLastName", "FirstName", "AddressLine1", "AddressLine2", "AddressLine3",
                    "AddressLine4", "Inclusive", "InvoiceNumber", "CustomersNumber", "SaleDate", "Memo"});
        t.Int("PaymentIsDue")
            .Int("BalanceDueDays")
            .Int("DiscountDays")
            .Num("PercentDiscount")
            .Num("PercentMonthlyCharge");
        ImportText(t, {"DeliveryStatus", T + "Code", "Job", "Category", "Comment"});
        return t;
    };
    const QString R = w.Region;
    {
        TableDef& t = saleHead("import_service_sales");
        t.Text("Description", 255).Int("AccountNumber");
        // UK puts VatAmount before Amount here, the reverse of ServiceAmounts, so this block
        // cannot simply be replaced by a call to it.
        if (R == "AUS")
            t.Num("ExTaxAmount").Num("GSTAmount").Num("IncTaxAmount");
        else if (R == "NZ")
            t.Num("Amount").Num("GSTAmount").Num("IncTaxAmount");
        else if (R == "UK")
            t.Num("VatAmount").Num("Amount");
        else
            t.Num("ExTaxAmount").Num("TaxAmount").Num("IncTaxAmount");
    }
    {
        TableDef& t = saleHead("import_item_sales");
        t.Text("ItemNumber", 255).Text("Description", 255).Num("Quantity");
        // MY and SG are split here: MY has a TaxAmount column, and SG has only exclusive and
        // inclusive columns.
        if (R == "AUS")
            t.Num("ExTaxPrice").Num("ExTaxTotal").Num("GSTAmount").Num("IncTaxTotal");
        else if (R == "NZ")
            t.Num("Price").Num("Total").Num("GSTAmount").Num("IncTaxTotal");
        else if (R == "UK")
            t.Num("Price").Num("VatAmount").Num("Total");
        else if (R == "MY")
            t.Num("ExTaxPrice").Num("ExTaxTotal").Num("TaxAmount").Num("IncTaxTotal");
        else
            t.Num("ExTaxPrice").Num("ExTaxTotal").Num("IncTaxTotal");
    }
    {
        TableDef& t = saleHead("import_timebilling_sales");
        t.Text("ActivityID", 255).Text("Note", 255).Num("HoursUnits").Text("Description", 255).Num("Rate");
        // As with item sales, SG has no tax amount column and MY has TaxAmount. UK again lists
        // VatAmount before Amount.
        if (R == "AUS")
            t.Num("ExTaxAmount").Num("GSTAmount").Num("IncTaxAmount");
        else if (R == "NZ")
            t.Num("Amount").Num("GSTAmount").Num("IncTaxAmount");
        else if (R == "UK")
            t.Num("VatAmount").Num("Amount");
        else if (R == "MY")
            t.Num("ExTaxAmount").Num("TaxAmount").Num("IncTaxAmount");
        else
            t.Num("ExTaxAmount").Num("IncTaxAmount");
    }
    {
        // Purchases have no sale status or comment. Their amounts come from ServiceAmounts, placed
        // after the tax code, job and category.
        TableDef& t = s.AddImportTable("import_service_purchases");
        ImportText(t,
                   {"CardID", "CoLastName", "FirstName", "Memo", "AddressLine1", "AddressLine2", "AddressLine3",
                    "AddressLine4", "Inclusive", "SuppliersNumber", "PurchaseNumber"});
        t.Int("PaymentIsDue").Int("BalanceDueDays").Int("DiscountDays").Num("PercentDiscount");
        ImportText(t, {"DeliveryStatus", "PurchaseDate", "Description"});
        t.Int("AccountNumber");
        ImportText(t, {T + "Code", "Job", "Category"});
        ServiceAmounts(t, w);
    }
    // Shared head of both receipt imports, starting with DepositAccount as an integer. AUS names
    // its bank column DrawerBSB, and other regions use DrawerBankAndBranch.
    auto receiptHead = [&](TableDef& t) {
        t.Int("DepositAccount");
        ImportText(t,
                   {"CardID", "CoLastName", "FirstName", "TransactionID", "Memo", "PaymentNotes", "PaymentMethod",
                    "ReceiptDate", R == "AUS" ? "DrawerBSB" : "DrawerBankAndBranch", "DrawerAccountNumber",
                    "DrawerAccountName", "DrawerChequeNumber", "NameOnCard", "CardNumber", "ExpiryDate",
                    "AuthorisationCode"});
    };
    {
        TableDef& t = s.AddImportTable("import_receive_payments");
        receiptHead(t);
        t.Text("InvoiceNumber", 255).Num("AmountApplied");
    }
    {
        // The allocation columns follow the head, and the region's amount columns from
        // ServiceAmounts come last.
        TableDef& t = s.AddImportTable("import_receive_money");
        receiptHead(t);
        t.Text("Inclusive", 255).Int("AllocationAccount").Text("AllocationMemo", 255).Text(T + "Code", 255);
        ServiceAmounts(t, w);
    }
    {
        // Each row holds one journal line with debit and credit, keyed to its journal by
        // JournalNumber.
        TableDef& t = s.AddImportTable("import_transaction_journals");
        ImportText(t, {"JournalNumber", "JournalDate", "Memo"});
        t.Int("AccountNumber").Num("DebitAmount").Num("CreditAmount");
        ImportText(t, {"Job", "Category"});
    }
}

// Error and warning numbers are list positions plus one, counted separately. For example, "Card
// not found" is error 2 and "Text cut to the column size" is warning 1, so inserting or reordering
// entries renumbers every later text.
void ErrorTexts(CompanySchema& s)
{
    const QStringList errors = {"Row does not belong to a record",
                                "Card not found",
                                "Card ID is required",
                                "Card ID is already used by another card",
                                "Card name is required",
                                "Record has no lines",
                                "Invoice number already exists",
                                "Payment number already exists",
                                "Account not found",
                                "Account is a header account",
                                "Account number is not valid",
                                "Account name is required",
                                "Tax code not found",
                                "Item not found",
                                "Item number is required",
                                "Activity not found",
                                "Job number is required",
                                "Parent job not found",
                                "Linked customer not found",
                                "Invoice not found for this customer",
                                "Invoice is not open",
                                "Amount applied exceeds the balance due",
                                "Deposit account is required",
                                "Allocations do not equal the amount received",
                                "Journal does not balance",
                                "Date is missing or not valid",
                                "Number is not valid",
                                "Value is too long",
                                "Sale status is not valid",
                                "Amount is negative"};
    for (int i = 0; i < errors.size(); ++i)
        s.AddImportError(i + 1, errors[i]);
    const QStringList warnings = {"Text cut to the column size",
                                  "Job not found, line saved without a job",
                                  "Category not found, line saved without a category",
                                  "Payment method not found, saved without a method",
                                  "Custom list entry created",
                                  "Existing job updated",
                                  "Quantity on hand is now negative",
                                  "Supplier invoice number already used for this supplier",
                                  "Purchase number already exists",
                                  "Journal amount is zero",
                                  "Inclusive amount differs from exclusive amount plus tax",
                                  "Several cards match, the first was used",
                                  "Card ID already used by another card, not changed"};
    for (int i = 0; i < warnings.size(); ++i)
        s.AddImportWarning(i + 1, warnings[i]);
}

} // namespace

// WordsOfRegion throws for an unknown region before any table is built, so a bad region never
// yields a partial schema.
CompanySchema MakeCompanySchema(const QString& region)
{
    const RegionWords w = WordsOfRegion(region);
    CompanySchema s;
    ReadTables(s, w);
    ImportTables(s, w);
    ErrorTexts(s);
    return s;
}

void CreateCompany(const QString& path, const QString& region, const QString& companyName)
{
    // Normalises the region first, so " uk" is passed on and stored as UK in both the schema and
    // the file info.
    const RegionWords w = WordsOfRegion(region);
    CompanySchema s = MakeCompanySchema(w.Region);
    // The user is added to this schema only, so MakeCompanySchema alone yields no users.
    s.AddUser("Administrator", "");
    CreateCompanyFile(path, s, DataFileInfo{companyName, w.Region, kCompanyDatabaseVersion});
}

void RegisterCompanyImportRules()
{
    // std::call_once runs the body once per process even when callers race, and later calls return
    // without registering again.
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace rules;
        // Registers import_customer_cards and import_customer_cards_noterms, and the same pair for
        // suppliers, with the same card rule for each pair.
        for (const QString suffix : {"", "_noterms"}) {
            RegisterImportRule("import_customer_cards" + suffix, MakeCardRule("Customers"));
            RegisterImportRule("import_supplier_cards" + suffix, MakeCardRule("Suppliers"));
        }
        RegisterImportRule("import_employee_cards", MakeCardRule("Employees"));
        RegisterImportRule("import_accounts", MakeAccountRule());
        RegisterImportRule("import_items", MakeItemRule());
        RegisterImportRule("import_jobs", MakeJobRule());
        RegisterImportRule("import_transaction_journals", MakeJournalRule());
        RegisterImportRule("import_service_sales", MakeSaleRule('S'));
        RegisterImportRule("import_item_sales", MakeSaleRule('I'));
        RegisterImportRule("import_timebilling_sales", MakeSaleRule('T'));
        RegisterImportRule("import_receive_payments", MakeReceivePaymentRule());
        RegisterImportRule("import_receive_money", MakeReceiveMoneyRule());
        RegisterImportRule("import_service_purchases", MakePurchaseRule());
    });
}

} // namespace MyobDriver
