/*
 * Builds a demo company file. CreateCompany makes the empty file for the region, then Fill inserts
 * fixed sample rows through SqliteDb inside one transaction. RegionWords supply the names that
 * differ by region: the tax word and freight word used in table and column names, and the category
 * table. The tax rate also follows the region. Ids are fixed so that later rows refer to earlier
 * ones: customers get card records 1-4, suppliers 5-6 and employees 7-8, and accounts 11 and 13
 * back the items and sale lines. If filling fails, the file is removed and the error is rethrown
 * with the path.
 */
#include "CompanyDemo.h"
#include "CompanyFile.h"
#include "Errors.h"
#include "SqliteDb.h"
#include <QFile>

namespace MyobDriver {

namespace {

// One card's texts; an empty first name marks a non-individual card.
struct Card {
    const char* id;
    const char* last;
    const char* first;
    const char* street;
    const char* city;
};

// Inserts one card into table, then its two Address rows, all keyed by recordId.
void AddCard(SqliteDb& db, const QString& table, qint64 recordId, qint64 key, const Card& c, const QString& abn)
{
    const QString first = c.first;
    // "Smith" with "Jo" gives "Smith, Jo"; "Acme Plumbing Pty Ltd" with no first name stays as it
    // is.
    const QString name = first.isEmpty() ? QString(c.last) : QString(c.last) + ", " + first;
    // Any table other than Customers or Suppliers gets EmployeeID as its key column.
    const QString keyCol = table == "Customers" ? "CustomerID" : table == "Suppliers" ? "SupplierID" : "EmployeeID";
    db.Exec("insert into " + table + " (CardRecordID, " + keyCol
                + ", CardIdentification, Name, LastName, FirstName, "
                  "IsIndividual, IsInactive, Notes, ChangeControl) values (?, ?, ?, ?, ?, ?, ?, 'N', ?, ?)",
            {recordId, key, c.id, name, c.last, first, first.isEmpty() && table != "Employees" ? "N" : "Y",
             QString("Demo card %1").arg(c.id), QString("CC%1").arg(recordId)});
    // Employees get no credit terms or balance.
    if (table != "Employees")
        db.Exec("update " + table
                    + " set CreditLimit = 5000, PaymentIsDue = 2, BalanceDueDays = 30, CurrentBalance = 0, "
                      "TotalDeposits = 0 where CardRecordID = ?",
                {recordId});
    // Only the AUS suppliers receive an ABN.
    if (!abn.isEmpty())
        db.Exec("update " + table + " set ABN = ? where CardRecordID = ?", {abn, recordId});
    db.Exec("insert into Address (CardRecordID, Location, Street, City, State, Postcode, Country, Phone1, Email, "
            "ContactName, Salutation) values (?, 1, ?, ?, 'NSW', '2000', 'Australia', '02 9000 0000', ?, ?, 'Mr')",
            {recordId, c.street, c.city, QString(c.id).toLower().remove('*') + "@example.com",
             first.isEmpty() ? QVariant("Pat Manager") : QVariant()});
    // Every card also gets an empty second address at location 2.
    db.Exec("insert into Address (CardRecordID, Location, Street, City) values (?, 2, '', '')", {recordId});
}

void Fill(SqliteDb& db, const RegionWords& w)
{
    const QString T = w.Tax;
    const QString F = w.Freight;
    const bool uk = w.Region == "UK";
    // NZ uses 15, MY 6, SG 9 and any other region 10; the UK uses its own codes at 20.
    const double gst = w.Region == "NZ" ? 15 : w.Region == "MY" ? 6 : w.Region == "SG" ? 9 : 10;
    const QString codes = "insert into " + T + "Codes values (?, ?, ?, ?, 'N')";
    if (uk) {
        db.Exec(codes, {1, "S", "Standard rate", 20.0});
        db.Exec(codes, {2, "Z", "Zero rated", 0.0});
        db.Exec(codes, {3, "E", "Exempt", 0.0});
    } else {
        db.Exec(codes, {1, "GST", "Goods and services tax", gst});
        db.Exec(codes, {2, "FRE", "Tax free", 0.0});
        db.Exec(codes, {3, "N-T", "Not reportable", 0.0});
    }
    // rate drives every tax amount below, so a UK file taxes at 20 and an AUS file at 10.
    const double rate = uk ? 20 : gst;

    const QList<QVariantList> methods = {{1, "Cash", "Cash"},
                                         {2, "Cheque", "Cheque"},
                                         {3, "Visa", "Credit Card"},
                                         {4, "EFTPOS", "Debit Card"},
                                         {5, "Direct Deposit", "Other"}};
    for (const auto& m : methods)
        db.Exec("insert into PaymentMethods values (?, ?, ?)", m);

    struct Acc {
        int id;
        const char* number;
        const char* name;
        const char* type;
        const char* cls;
        int parent;
        const char* inactive;
    };
    // Headers have parent 0 and details point at their header's id; account 15 is the inactive
    // one.
    const Acc accounts[] = {
        {1, "1-0000", "Assets", "H", "A", 0, "N"},           {2, "2-0000", "Liabilities", "H", "L", 0, "N"},
        {3, "3-0000", "Equity", "H", "EQ", 0, "N"},          {4, "4-0000", "Income", "H", "I", 0, "N"},
        {5, "5-0000", "Cost of Sales", "H", "COS", 0, "N"},  {6, "6-0000", "Expenses", "H", "EXP", 0, "N"},
        {7, "1-1100", "Cheque Account", "B", "A", 1, "N"},   {8, "1-1200", "Trade Debtors", "D", "A", 1, "N"},
        {9, "1-1300", "Inventory", "D", "A", 1, "N"},        {10, "2-1400", "Prepayments Received", "D", "L", 2, "N"},
        {11, "4-1000", "Sales", "D", "I", 4, "N"},           {12, "4-2000", "Labour Income", "D", "I", 4, "N"},
        {13, "5-1000", "Cost of Sales", "D", "COS", 5, "N"}, {14, "6-1000", "General Expenses", "D", "EXP", 6, "N"},
        {15, "6-9000", "Old Expenses", "D", "EXP", 6, "Y"},
    };
    // The name is bound twice, and a parent of 0 is stored as NULL so the headers have no parent.
    for (const Acc& a : accounts)
        db.Exec(
            "insert into Accounts values (?, ?, ?, ?, ?, ?, ?, ?)",
            {a.id, a.number, a.name, a.name, a.type, a.cls, a.parent ? QVariant(a.parent) : QVariant(), a.inactive});

    const QList<QVariantList> lists = {
        {1, 1, "Hardware", "CL1"}, {2, 1, "Plumbing", "CL2"}, {3, 1, "Electrical", "CL3"}};
    for (const auto& l : lists)
        db.Exec("insert into CustomLists values (?, ?, ?, ?)", l);

    // Sell and buy tax codes are fixed at 1, and income and expense accounts at 11 and 13. Each
    // item row supplies the remaining 15 values.
    const QString itemSql =
        "insert into Items (ItemID, ItemNumber, ItemName, ItemDescription, UseDescription, ItemIsSold, "
        "ItemIsBought, ItemIsInventoried, IsInactive, BaseSellingPrice, PriceIsInclusive, Sell"
        + T + "CodeID, Buy" + T + "CodeID, " + T
        + "ExclusiveStandardCost, IncomeAccountID, ExpenseAccountID, "
          "InventoryAccountID, CustomList1ID, QuantityOnHand, ValueOnHand, ChangeControl) "
          "values (?, ?, ?, ?, ?, 'Y', 'Y', ?, ?, ?, ?, 1, 1, ?, 11, 13, ?, ?, ?, ?, ?)";
    const QList<QVariantList> items = {
        {1, "P100", "Pipe fitting", "", "N", "Y", "N", 12.50, "N", 6.00, 9, 2, 50.0, 300.0, "IT1"},
        {2, "P200", "Mixer valve", "", "N", "Y", "N", 45.00, "N", 20.00, 9, 2, 2.0, 40.0, "IT2"},
        {3, "S100", "Service call", "", "N", "N", "N", 80.00, "N", 0.0, QVariant(), QVariant(), 0.0, 0.0, "IT3"},
        {4, "P300", "Garden tap", "", "N", "Y", "N", 22.00, "Y", 8.00, 9, 1, 10.0, 80.0, "IT4"},
        {5, "\\SAFETY", "Safety notes", "Isolate the water supply.\r\nCheck for live wires.\r\nWear eye protection.",
         "Y", "N", "N", 0.0, "N", 0.0, QVariant(), QVariant(), 0.0, 0.0, "IT5"},
        {6, "P900", "Old part", "", "N", "Y", "Y", 5.00, "N", 1.00, 9, 1, 0.0, 0.0, "IT6"},
    };
    for (const auto& i : items)
        db.Exec(itemSql, i);

    const QString actSql = "insert into Activities values (?, ?, ?, ?, ?, ?, 1, 12, ?, ?)";
    db.Exec(actSql, {1, "LAB", "Labour", "", "N", 95.00, "N", "AC1"});
    db.Exec(actSql, {2, "TRAVEL", "Travel", "Travel to site\r\nand back", "Y", 60.00, "N", "AC2"});
    db.Exec(actSql, {3, "OLDLAB", "Old labour rate", "", "N", 70.00, "Y", "AC3"});

    const Card customers[] = {{"C001", "Acme Plumbing Pty Ltd", "", "1 Harbour St", "Sydney"},
                              {"C002", "Smith", "Jo", "22 Rose Ave", "Parramatta"},
                              {"C003", "O'Brien's Hardware", "", "5 Main Rd", "Penrith"},
                              {"*None", "Walk-in Customer", "", "", ""}};
    const Card suppliers[] = {{"S001", "Pipe Supplies Ltd", "", "9 Depot Lane", "Botany"},
                              {"S002", "Valve World", "", "40 Industrial Dr", "Wetherill Park"}};
    const Card employees[] = {{"E001", "Brown", "Sam", "3 Elm St", "Ryde"},
                              {"E002", "Green", "Alex", "8 Oak St", "Ryde"}};
    // recordId runs on across the three tables so every card gets a distinct CardRecordID, while
    // key restarts at 1 in each table.
    qint64 recordId = 0;
    int key = 0;
    for (const Card& c : customers)
        AddCard(db, "Customers", ++recordId, ++key, c, {});
    key = 0;
    for (const Card& c : suppliers)
        AddCard(db, "Suppliers", ++recordId, ++key, c, w.Region == "AUS" ? "51824753556" : "");
    key = 0;
    for (const Card& c : employees)
        AddCard(db, "Employees", ++recordId, ++key, c, {});

    const QString jobSql = "insert into Jobs values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Y')";
    db.Exec(jobSql, {1, "J00000", "All jobs", "", "Y", QVariant(), "N", "2024-01-01", QVariant(), "", "", QVariant()});
    db.Exec(jobSql,
            {2, "J00007", "Acme office refit", "Replace the office kitchen plumbing.", "N", 1, "N", "2024-03-01",
             QVariant(), "Pat Manager", "Sam Brown", 1});
    db.Exec(jobSql,
            {3, "J00012", "Smith bathroom", "New bathroom fit-out.", "N", 1, "N", "2024-03-10", "2024-04-02",
             "Jo Smith", "Alex Green", 2});
    db.Exec(jobSql, {4, "J00099", "Old job", "", "N", 1, "Y", "2023-01-01", "2023-02-01", "", "", QVariant()});

    // The category table's name comes from the region words.
    db.Exec("insert into " + w.CatTable + " values (1, 'CC1', 'Service', 'N')");
    db.Exec("insert into " + w.CatTable + " values (2, 'CC2', 'Installation', 'N')");

    // Sales: (id, card, number, date, type, status, lines ex, tax, paid).
    const double t100 = 100.0 * rate / 100, t90 = 90.0 * rate / 100, t190 = 190.0 * rate / 100;
    struct Sale {
        int id;
        int card;
        const char* number;
        const char* date;
        const char* type;
        const char* status;
        double ex;
        double tax;
        double paid;
    };
    const Sale sales[] = {
        {1, 1, "00000001", "2024-03-05", "S", "O", 100.0, t100, 0.0},
        {2, 2, "00000002", "2024-03-12", "I", "C", 90.0, t90, 90.0 + t90},
        {3, 3, "00000003", "2024-03-15", "S", "Q", 100.0, t100, 0.0},
        {4, 1, "00000004", "2024-03-16", "I", "OR", 90.0, t90, 0.0},
        {5, 1, "00000005", "2024-03-20", "T", "O", 190.0, t190, 0.0},
    };
    for (const Sale& s : sales) {
        // Only sale 5 carries freight, taxed at the same rate: at 10%, 10 freight adds 1 tax, so
        // its total is 190 + 19 + 10 + 1 = 220.
        const double freight = s.id == 5 ? 10.0 : 0.0;
        const double freightTax = freight * rate / 100;
        const double total = s.ex + s.tax + freight + freightTax;
        db.Exec("insert into Sales (SaleID, CardRecordID, InvoiceNumber, CustomerPONumber, Date, ShipToAddress, "
                "InvoiceTypeID, "
                "InvoiceStatusID, IsTaxInclusive, TotalLines, Total"
                    + T + ", " + T + "Exclusive" + F + ", " + T + "Inclusive" + F + ", " + F + T
                    + "CodeID, TotalPaid, OutstandingBalance, Memo, DeliveryStatus, PaymentIsDue, BalanceDueDays, "
                      "DiscountDays, PercentDiscount, PercentMonthlyCharge, DueDate) "
                      "values (?, ?, ?, ?, ?, ?, ?, ?, 'N', ?, ?, ?, ?, 1, ?, ?, ?, 'P', 2, 30, 0, 0, 0, date(?, '+30 "
                      "days'))",
                {s.id, s.card, s.number, QString("PO%1").arg(s.id), s.date, "1 Harbour St\r\nSydney NSW 2000", s.type,
                 s.status, s.ex, s.tax + freightTax, freight, freight + freightTax, s.paid,
                 s.status == QString("O") || s.status == QString("C") ? total - s.paid : 0.0,
                 QString("Demo sale %1").arg(s.number), s.date});
    }
    // Recomputed from the sales; coalesce gives 0 to customers without sales. At 10%, customer 1
    // gets 110 + 0 + 220 = 330.
    db.Exec("update Customers set CurrentBalance = (select coalesce(sum(OutstandingBalance), 0) from Sales "
            "where Sales.CardRecordID = Customers.CardRecordID)");
    const QString svc = "insert into ServiceSaleLines values (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
    // The second value ties each line to its sale. Service lines go to sales 1 and 3 on account
    // 11. Item lines go to sales 2 and 4 at 2 × 45 = 90.
    db.Exec(svc, {1, 1, 1, "D", "Blocked drain cleared", 11, 100.0, 100.0 + t100, 2, 1});
    db.Exec(svc, {2, 3, 1, "D", "Quoted hot water service", 11, 100.0, 100.0 + t100, QVariant(), QVariant()});
    const QString itm = "insert into ItemSaleLines values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
    db.Exec(itm, {3, 2, 1, "D", "Mixer valve", 2, 2.0, 45.0, 90.0, 90.0 + t90, 3, 2});
    db.Exec(itm, {4, 4, 1, "D", "Mixer valve", 2, 2.0, 45.0, 90.0, 90.0 + t90, QVariant(), QVariant()});
    const QString tb = "insert into TimeBillingSaleLines values (?, ?, ?, ?, ?, ?, ?, ?, 12, ?, ?, 1, ?, ?)";
    // Sale 5 has a header line plus a labour line of 2 × 95 = 190, matching its line total.
    db.Exec(tb, {5, 5, 1, "H", "Work done this month", QVariant(), 0.0, 0.0, 0.0, 0.0, QVariant(), QVariant()});
    db.Exec(tb, {6, 5, 2, "D", "Labour", 1, 2.0, 95.0, 190.0, 190.0 + t190, 2, 1});

    // The payment from card 2 equals sale 2's TotalPaid, 99 at 10%.
    db.Exec("insert into CustomerPayments (CustomerPaymentID, CustomerPaymentNumber, CardRecordID, Date, "
            "TotalCustomerPayment, "
            "MethodOfPaymentID, RecipientAccountID, Memo, PaymentNotes, PaymentChequeNumber) "
            "values (1, '00000001', 2, '2024-03-25', ?, 2, 7, 'Smith, Jo', 'Paid in full', '100234')",
            {90.0 + t90});
    db.Exec("insert into CustomerPaymentLines values (1, 1, 1, 2, ?)", {90.0 + t90});

    const double t50 = 50.0 * rate / 100, t30 = 30.0 * rate / 100;
    // Purchase 1 (card 5) carries 50 + t50 where purchase 2 (card 6) carries 0, and purchase 2
    // puts its 30 + t30 in the following slot.
    db.Exec("insert into Purchases values (1, '00000001', 'B100', 5, '2024-03-02', 'S', 'C', 'N', 50, ?, ?, 0, "
            "'Fittings', '9 Depot Lane', 2, 30, 0, 0, 'A')",
            {t50, 50.0 + t50});
    db.Exec("insert into Purchases values (2, '00000002', '', 6, '2024-03-08', 'S', 'O', 'N', 30, ?, 0, ?, "
            "'Valves', '40 Industrial Dr', 2, 30, 0, 0, 'A')",
            {t30, 30.0 + t30});
    db.Exec("insert into ServicePurchaseLines values (1, 1, 1, 'D', 'Fittings', 14, 50, ?, 1, NULL, NULL)",
            {50.0 + t50});
    db.Exec("insert into ServicePurchaseLines values (2, 2, 1, 'D', 'Valves', 14, 30, ?, 1, NULL, NULL)", {30.0 + t30});
    // At 10% the payment is 55 + 20 = 75: one line for purchase 1's 55, and a second line with
    // NULL in place of a purchase carrying the remaining 20.
    db.Exec("insert into SupplierPayments values (1, '00000001', 5, '2024-03-28', ?, 7, 'Pipe Supplies Ltd')",
            {50.0 + t50 + 20.0});
    db.Exec("insert into SupplierPaymentLines values (1, 1, 1, 1, ?)", {50.0 + t50});
    db.Exec("insert into SupplierPaymentLines values (2, 1, 2, NULL, 20)");
}

} // namespace

void CreateDemoCompany(const QString& path, const QString& region)
{
    const RegionWords w = WordsOfRegion(region);
    CreateCompany(path, w.Region, "Clearwater Demo (" + w.Region + ")");
    // BEGIN and COMMIT wrap Fill in one transaction. On any Exception the file is removed so no
    // half-filled company remains; a failure inside CreateCompany is not caught here.
    try {
        SqliteDb db(path, SqliteDb::OpenExisting);
        db.Exec("BEGIN");
        Fill(db, w);
        db.Exec("COMMIT");
    } catch (const Exception& e) {
        QFile::remove(path);
        throw Exception("Unable to fill the demo company file " + path + ": " + e.Message());
    }
}

} // namespace MyobDriver
