// The company file of every region: the catalogue OA_TABLES, "where 0=1" column lists with their
// ADO types, the region words in table and column names, and the demo content.
#include "CompanyFixture.h"

using namespace companyfixture;

namespace {

// One column that a region's file must have. type is an Ado type constant and size is compared
// with DefinedSize.
struct ColumnCase {
    const char* table;
    // Compared exactly with the field's Name, so its case matters.
    const char* column; // as declared
    int type;
    int size;
};

struct RegionCase {
    const char* region;
    QList<ColumnCase> present;
    // An empty column means the table itself must not appear in OA_TABLES. Otherwise the table
    // must open but must lack that column.
    QList<QPair<const char*, const char*>> absent; // table, column (or table alone with "")
};

// Short names for the three ADO types the cases use.
const int V = Ado::adVarChar, N = Ado::adDouble, I = Ado::adInteger;

// Five regions. Each one lists columns that use its own words and names the other regions' words
// that must not appear. Sizes follow the field kind: 255 for import texts, 8 for doubles, 4 for
// integers, and the declared width for stored texts.
QList<RegionCase> Regions()
{
    return {
        {"AUS",
         {{"taxcodes", "TaxCode", V, 10},
          {"taxcodes", "TaxPercentageRate", N, 8},
          {"items", "SellTaxCodeID", I, 4},
          {"sales", "TaxExclusiveFreight", N, 8},
          {"sales", "FreightTaxCodeID", I, 4},
          {"customers", "ABN", V, 14},
          {"suppliers", "ABN", V, 14},
          {"costcentres", "CostCentreIdentification", V, 15},
          {"import_customer_cards", "Address1City", V, 255},
          {"import_customer_cards", "ABN", V, 255},
          {"import_customer_cards", "PaymentIsDue", I, 4},
          {"import_item_sales", "ExTaxPrice", N, 8},
          {"import_item_sales", "GSTAmount", N, 8},
          {"import_item_sales", "TaxCode", V, 255},
          {"import_service_purchases", "ExTaxAmount", N, 8},
          {"import_receive_payments", "DrawerBSB", V, 255},
          {"customerpayments", "PaymentBSB", V, 7},
          {"ItemSaleLines", "TaxExclusiveTotal", N, 8}},
         {{"vatcodes", ""},
          {"categories", ""},
          {"import_customer_cards_noterms", "PaymentIsDue"},
          {"import_receive_payments", "DrawerBankAndBranch"}}},
        {"NZ",
         {{"taxcodes", "TaxCode", V, 10},
          {"import_item_sales", "Price", N, 8},
          {"import_item_sales", "Total", N, 8},
          {"import_service_sales", "Amount", N, 8},
          {"import_timebilling_sales", "GSTAmount", N, 8},
          {"import_receive_money", "Amount", N, 8},
          {"import_receive_payments", "DrawerBankAndBranch", V, 255}},
         {{"customers", "ABN"}, {"import_customer_cards", "ABN"}, {"import_item_sales", "ExTaxPrice"}}},
        {"UK",
         {{"vatcodes", "VatCode", V, 10},
          {"vatcodes", "VatCodeDescription", V, 60},
          {"items", "BuyVatCodeID", I, 4},
          {"items", "VatExclusiveStandardCost", N, 8},
          {"sales", "TotalVat", N, 8},
          {"sales", "VatExclusiveCarriage", N, 8},
          {"sales", "CarriageVatCodeID", I, 4},
          {"ServiceSaleLines", "VatInclusiveAmount", N, 8},
          {"import_customer_cards", "Address1Town", V, 255},
          {"import_supplier_cards", "Address2County", V, 255},
          {"import_employee_cards", "Address1Town", V, 255},
          {"address", "City", V, 30},
          {"import_item_sales", "VatAmount", N, 8},
          {"import_service_sales", "VatCode", V, 255},
          {"import_items", "TaxCodeWhenSold", V, 255},
          {"import_service_purchases", "VatAmount", N, 8}},
         {{"taxcodes", ""},
          {"import_customer_cards", "Address1City"},
          {"import_service_purchases", "IncTaxAmount"},
          {"sales", "TotalTax"}}},
        {"SG",
         {{"categories", "CategoryIdentification", V, 15},
          {"categories", "CategoryName", V, 60},
          {"JournalLines", "CategoryID", I, 4},
          {"import_item_sales", "IncTaxTotal", N, 8},
          {"import_timebilling_sales", "ExTaxAmount", N, 8},
          {"import_service_sales", "TaxAmount", N, 8}},
         {{"costcentres", ""},
          {"import_item_sales", "TaxAmount"},
          {"import_timebilling_sales", "TaxAmount"},
          {"customerpayments", "PaymentBSB"},
          {"customerpayments", "PaymentBankBranch"}}},
        {"MY",
         {{"import_item_sales", "TaxAmount", N, 8},
          {"import_timebilling_sales", "TaxAmount", N, 8},
          {"import_receive_money", "ExTaxAmount", N, 8},
          {"costcentres", "CostCentreName", V, 60}},
         {{"import_item_sales", "GSTAmount"}}},
    };
}

} // namespace

// Gets MakeCompany, Rows, One and conn from DemoCompany.
class CompanySchemaTest : public DemoCompany {};

TEST_F(CompanySchemaTest, EveryRegionListsItsTablesAndAnswersWhereZeroEqualsOne)
{
    for (const RegionCase& rc : Regions()) {
        SCOPED_TRACE(rc.region);
        // Each region has its own file, region plus ".myo", in the fixture's directory.
        MakeCompany(rc.region);
        // The expected tables and columns come from the driver's own schema for the region.
        const MyobDriver::CompanySchema schema = MyobDriver::MakeCompanySchema(rc.region);

        // OA_TABLES: every table, view and import table in lower case, in name order.
        QStringList expected;
        for (const auto& t : schema.Tables())
            expected << t.Name.toLower();
        // Names are lower-cased before sorting, to match the lower-case TABLE_NAME order of
        // OA_TABLES.
        expected.sort();
        QStringList listed;
        for (const QString& row : Rows("select * from OA_TABLES where TABLE_OWNER='MYOB' order by TABLE_NAME"))
            listed << row.section('|', 2, 2);
        EXPECT_EQ(listed, expected);
        // These four must be listed in every region.
        for (const char* needed :
             {"import_customer_cards_noterms", "import_supplier_cards_noterms", "cards", "saleslines"})
            EXPECT_TRUE(listed.contains(needed)) << needed;

        // Each one gives its columns, in order, without rows.
        for (const auto& t : schema.Tables()) {
            SCOPED_TRACE(t.Name.toStdString());
            Ado::Recordset rs;
            rs.Open("select * from " + t.Name.toLower() + " where 0=1", conn.get(), 0);
            // "where 0=1" must give columns but no rows.
            EXPECT_TRUE(rs.Bof() && rs.Eof());
            QStringList names;
            for (int i = 0; i < rs.Fields().Count(); ++i) {
                names << rs.Fields().Item(i).Name();
                const int type = rs.Fields().Item(i).Type();
                // Never a type the definition file would turn into a quoted or 254-character value.
                EXPECT_TRUE(type == Ado::adInteger || type == Ado::adDouble || type == Ado::adChar
                            || type == Ado::adVarChar || type == Ado::adLongVarChar || type == Ado::adDBDate)
                    << names.last().toStdString() << " " << type;
                if (t.Kind == MyobDriver::TableKind::Import) {
                    // Import columns are limited further: integer, double, or varchar exactly 255
                    // wide.
                    EXPECT_TRUE(type == Ado::adInteger || type == Ado::adDouble
                                || (type == Ado::adVarChar && rs.Fields().Item(i).DefinedSize() == 255));
                }
            }
            // Views are left out. For tables and import tables, the names must equal the declared
            // columns in order and case.
            if (t.Kind != MyobDriver::TableKind::View) {
                QStringList declared;
                for (const auto& c : t.Columns)
                    declared << c.Name;
                EXPECT_EQ(names, declared);
            }
            // Names the definition file or the INSERT builder would drop.
            for (const QString& n : names) {
                // True whenever the lower-cased name is a suffix of "recid". So "RecID" fails, and
                // so do "ID" and "cid".
                EXPECT_FALSE(QString("recid;").endsWith(n.toLower() + ";")) << n.toStdString();
                if (t.Kind == MyobDriver::TableKind::Import && n.compare("CardID", Qt::CaseInsensitive) != 0) {
                    // A substring test on the joined list. "RecordID" fails because "recordid;"
                    // occurs in it. CardID, in any case, is exempt in import tables.
                    EXPECT_FALSE(QString("recid;cardid;recordid;").contains(n.toLower() + ";")) << n.toStdString();
                }
            }
        }

        for (const ColumnCase& cc : rc.present) {
            SCOPED_TRACE(QString("%1.%2").arg(cc.table, cc.column).toStdString());
            Ado::Recordset rs;
            rs.Open(QString("select * from %1 where 0=1").arg(cc.table), conn.get(), 0);
            Ado::Field* f = rs.Fields().Find(cc.column);
            // A missing column stops this case before the field is dereferenced.
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Name(), QString(cc.column));
            EXPECT_EQ(f->Type(), cc.type);
            EXPECT_EQ(f->DefinedSize(), cc.size);
        }
        for (const auto& [table, column] : rc.absent) {
            SCOPED_TRACE(QString("%1.%2").arg(table, column).toStdString());
            // Table-only cases are checked against the OA_TABLES listing read above.
            if (QString(column).isEmpty()) {
                EXPECT_FALSE(listed.contains(table));
                continue;
            }
            Ado::Recordset rs;
            rs.Open(QString("select * from %1 where 0=1").arg(table), conn.get(), 0);
            // The table must open; only the column has to be missing.
            EXPECT_EQ(rs.Fields().Find(column), nullptr);
        }
        EXPECT_EQ(Rows("select DataFileCountry, DatabaseVersion from DataFileInformation"),
                  QStringList({QString(rc.region) + "|" + MyobDriver::kCompanyDatabaseVersion}));
        // Closes before the next region's MakeCompany replaces conn.
        conn->Close();
    }
}

TEST_F(CompanySchemaTest, CardImportColumnsComeInTheWritersOrder)
{
    MakeCompany("UK");
    Ado::Recordset rs;
    rs.Open("select * from import_employee_cards where 0=1", conn.get(), 0);
    QStringList names;
    for (int i = 0; i < rs.Fields().Count(); ++i)
        names << rs.Fields().Item(i).Name();
    // Employee card import columns in the UK file, with Town and County in place of City and
    // State.
    EXPECT_EQ(names,
              QStringList({"CardID", "CoLastName", "FirstName", "Address1AddressLine1", "Address1AddressLine2",
                           "Address1AddressLine3", "Address1AddressLine4", "Address1Town", "Address1County",
                           "Address1Postcode", "Address1Country", "Address1Phone1", "Address1Phone2", "Address1Phone3",
                           "Address1Fax", "Address1Email", "Address1Salutation"}));
}

TEST_F(CompanySchemaTest, UnknownRegionsAndExistingFilesAreRefused)
{
    EXPECT_THROW(MyobDriver::MakeCompanySchema("US"), Exception);
    // The region is trimmed and its case ignored, so " uk " gives the UK word for tax.
    EXPECT_EQ(MyobDriver::WordsOfRegion(" uk ").Tax, "Vat");
    MakeCompany("AUS");
    // Creating over an existing file throws. The count after it shows the demo file's customers
    // are still there.
    EXPECT_THROW(MyobDriver::CreateDemoCompany(path, "AUS"), Exception);
    EXPECT_EQ(One("select count(*) from customers"), "4");
}

TEST_F(CompanySchemaTest, DemoCompanyAnswersThePluginsSelections)
{
    // rows uses the Rows format: fields joined by "|", doubles with two decimals. For example, a
    // rate of 10 reads "10.00". An empty list means no rows.
    struct SelectCase {
        const char* region;
        const char* sql;
        QStringList rows;
    };
    // Inside the SQL, two quotes stand for one quote in a literal, and "\\" in the C++ text is one
    // backslash.
    const SelectCase cases[] = {
        {"AUS",
         "select taxcode, taxpercentagerate from taxcodes order by taxcode",
         {"FRE|0.00", "GST|10.00", "N-T|0.00"}},
        {"UK", "select vatcode from vatcodes order by vatcode", {"E", "S", "Z"}},
        {"SG",
         "select categoryidentification from categories where (isinactive='N') order by categoryidentification",
         {"CC1", "CC2"}},
        {"AUS",
         "select accountnumber from accounts where (((accounttypeid='D') or (accounttypeid='B')) and (isinactive='N')) "
         "and (accountnumber='1-1100') order by accountnumber",
         {"1-1100"}},
        {"AUS",
         "select itemnumber from items where ((left(itemnumber,1)<>'\\') and (itemissold='Y')) order by itemnumber",
         {"P100", "P200", "P300", "P900", "S100"}},
        {"AUS",
         "select itemnumber, usedescription from items where ((left(itemnumber,1)='\\') and (itemissold='Y'))",
         {"\\SAFETY|Y"}},
        {"AUS",
         "select activitynumber from activities where (IsInActive<>'Y') order by activitynumber",
         {"LAB", "TRAVEL"}},
        {"AUS",
         "select cardidentification from customers where (cardidentification<>'') and (cardidentification<>'*None') "
         "order by cardidentification",
         {"C001", "C002", "C003"}},
        {"AUS",
         "select name from customers where ((lastname='O''Brien''s Hardware') and (firstname=''))",
         {"O'Brien's Hardware"}},
        {"AUS", "select cardtypeid, name from cards where cardidentification='E001'", {"E|Brown, Sam"}},
        {"AUS", "select location from address where cardrecordid=2 order by location", {"1", "2"}},
        {"AUS",
         "select jobnumber from jobs where (isinactive='N') and (isheader='N') order by jobnumber",
         {"J00007", "J00012"}},
        {"AUS", "select max(jobnumber) as maxjob from jobs where jobnumber like 'J%'", {"J00099"}},
        {"AUS",
         "select invoicenumber, invoicestatusid from sales where (((InvoiceStatusID='O') or (InvoiceStatusID='C'))) "
         "order by InvoiceNumber",
         {"00000001|O", "00000002|C", "00000005|O"}},
        {"AUS",
         "select taxexclusivefreight, taxinclusivefreight from sales where invoicenumber='00000005'",
         {"10.00|11.00"}},
        {"AUS",
         "select linenumber from TimeBillingSaleLines where (SaleID=5) and (LineTypeID='D') order by LineNumber",
         {"2"}},
        {"AUS",
         "select amountapplied from CustomerPaymentLines where customerpaymentid=1 order by LineNumber",
         {"99.00"}},
        {"AUS",
         "select linenumber from SupplierPaymentLines where supplierpaymentid=1 and purchaseid <> '' order by "
         "LineNumber",
         {"1"}},
        {"AUS",
         "select purchasenumber from purchases where (SupplierInvoiceNumber='B100') and (CardRecordID=5)",
         {"00000001"}},
        {"AUS", "select count(*) from SalesLines", {"6"}},
        {"AUS", "select costcentreid from costcentres where (costcentreid=-1) order by costcentreidentification", {}},
        {"AUS", "select importwarningid from ImportWarnings where ImportWarningID=-5", {}},
        {"AUS",
         "select description from InternalODBCErrors where NativeErrorNumber=20003",
         {"Invalid user name or password"}},
        {"AUS", "select taxcodeid from TaxCodes where TaxCode='GST'", {"1"}},
        {"AUS", "select itemname, quantityonhand from Items where itemnumber='P200'", {"Mixer valve|2.00"}},
        {"AUS", "select name from customers where customerid=2", {"Smith, Jo"}},
        {"AUS", "select accountnumber from accounts where accountid=11", {"4-1000"}},
        {"AUS",
         "select customlisttext from customlists where (customlistnumber=1) order by customlistid",
         {"Hardware", "Plumbing", "Electrical"}},
        {"AUS",
         "select paymentmethod, methodtype from paymentmethods order by paymentmethod",
         {"Cash|Cash", "Cheque|Cheque", "Direct Deposit|Other", "EFTPOS|Debit Card", "Visa|Credit Card"}},
        {"AUS",
         "select supplierpaymentnumber, totalsupplierpayment from supplierpayments order by SupplierPaymentID",
         {"00000001|75.00"}},
        {"AUS", "select invoicenumber from sales where saleid=(select max(saleid) from sales)", {"00000005"}},
        {"AUS", "select max(invoicenumber) as maxinv from sales where invoicenumber like '0%'", {"00000005"}},
        {"AUS", "select customerpaymentnumber from customerpayments order by customerpaymentnumber", {"00000001"}},
        {"AUS", "select street from address where cardrecordid=1 and location=1", {"1 Harbour St"}},
        {"UK", "select * from Purchases where purchaseid=4", {}},
        {"NZ", "select totaltax from sales where invoicenumber='00000001'", {"15.00"}},
    };
    QString region;
    for (const auto& sc : cases) {
        SCOPED_TRACE(sc.sql);
        // Reconnects only when the region changes. region starts empty, so the first case always
        // opens, and conn is still null then.
        if (region != sc.region) {
            if (conn)
                conn->Close();
            region = sc.region;
            // Returning to a region reopens the file made earlier, because MakeCompany creates a
            // file only when none exists.
            MakeCompany(region);
        }
        EXPECT_EQ(Rows(sc.sql), sc.rows);
    }
}
