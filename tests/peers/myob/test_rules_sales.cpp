// Sales with their lines: region amount columns, numbering, statuses, stock, rejections.
#include "CompanyFixture.h"
#include "SqliteDb.h"

using namespace companyfixture;

namespace {

using Set = QList<QPair<QString, QString>>;

// Builds the header columns of a sale, which ride on the first row. The memo is derived from the
// number, so a blank number leaves "Acme - ", which reads back as "Acme -".
Set Header(const QString& number = "", const QString& cardId = "C001", const QString& last = "Acme Plumbing Pty Ltd",
           const QString& status = "I")
{
    // SaleStatus must stay first and CardID second, because the card-name tests drop the column at
    // index 1 and then check that index 0 is still the status.
    return {{"SaleStatus", status},
            {"CardID", cardId},
            {"CoLastName", last},
            {"FirstName", ""},
            {"AddressLine1", "1 Harbour St"},
            {"AddressLine2", "SYDNEY  NSW  2000"},
            {"InvoiceNumber", number},
            {"CustomersNumber", "PO-77"},
            {"Memo", "Acme - " + number}};
}

// The columns of a detail row; taxColumn is the region's TaxCode or VatCode.
Set Detail(const QString& taxColumn, const QString& taxCode, const Set& line)
{
    // Common detail columns come first and the line's own columns are appended after them. A sale
    // date of 20/03/2024 plus 30 balance-due days gives the due date 2024-04-19 that the first
    // test reads back.
    return Set{{"SaleDate", "20/03/2024"}, {"PaymentIsDue", "2"}, {"BalanceDueDays", "30"}, {"DeliveryStatus", "P"},
               {"Job", "J00007"},          {"Category", "CC2"},   {taxColumn, taxCode}}
    + line;
}

// For one region, this holds the tax code and the region-specific amount columns of a service, an
// item and a time-billing line, all worth 100.00 ex tax and 10.00 tax.
struct RegionAmounts {
    const char* region;
    const char* taxCode;
    Set service; // ex 100.00, tax 10.00
    Set item; // 2 x P100 at 50.00
    Set time; // 2 hours of LAB at 50.00
};

} // namespace

class SaleRules : public DemoCompany {
protected:
    // Detail reads this name, so Use must run before any row is built for a region other than the
    // default.
    QString taxColumn = "TaxCode";

    Values Row(const QString& table, const Set& set) { return FullRow(table, set); }

    void Use(const QString& region, bool byCardId = true)
    {
        MakeCompany(region, byCardId);
        // The name is the region's tax word plus "Code", and T in the first test uses the same
        // word to build the sales and line column names.
        taxColumn = MyobDriver::WordsOfRegion(region).Tax + "Code";
    }

    // A detail row with no header columns, so it continues the sale posted just before it. The
    // account and tax code can be varied so that the line is rejected.
    Values ServiceLine(const QString& account = "41000", const QString& taxCode = "GST", const Set& extra = {})
    {
        return Row("import_service_sales",
                   Detail(taxColumn, taxCode,
                          Set{{"Description", "Blocked drain"},
                              {"AccountNumber", account},
                              {"ExTaxAmount", "100.00"},
                              {"GSTAmount", "10.00"},
                              {"IncTaxAmount", "110.00"}}
                              + extra));
    }
    // A whole one-row sale, with the detail columns placed before the header columns. The header
    // overrides are appended after the defaults, so a key such as CardID appears twice; the
    // refusal expected for C999 shows that the later pair takes effect.
    Values ServiceSale(const QString& number, const Set& header = {}, const QString& account = "41000")
    {
        Set set = Header(number) + header;
        return Row("import_service_sales",
                   Detail(taxColumn, "GST",
                          Set{{"Description", "Blocked drain"},
                              {"AccountNumber", account},
                              {"ExTaxAmount", "100.00"},
                              {"GSTAmount", "10.00"},
                              {"IncTaxAmount", "110.00"}})
                       + set);
    }
};

TEST_F(SaleRules, EveryRegionReadsItsAmountColumns)
{
    const RegionAmounts cases[] = {
        {"AUS",
         "GST",
         {{"ExTaxAmount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxPrice", "50.00"}, {"ExTaxTotal", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxTotal", "0.00"}},
         {{"Rate", "50.00"}, {"ExTaxAmount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "0.00"}}},
        {"NZ",
         "GST",
         {{"Amount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"Price", "50.00"}, {"Total", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxTotal", "110.00"}},
         {{"Rate", "50.00"}, {"Amount", "100.00"}, {"GSTAmount", "10.00"}, {"IncTaxAmount", "110.00"}}},
        {"UK",
         "S",
         {{"VatAmount", "10.00"}, {"Amount", "110.00"}},
         {{"Price", "50.00"}, {"VatAmount", "10.00"}, {"Total", "110.00"}},
         {{"Rate", "50.00"}, {"VatAmount", "10.00"}, {"Amount", "110.00"}}},
        {"MY",
         "GST",
         {{"ExTaxAmount", "100.00"}, {"TaxAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxPrice", "50.00"}, {"ExTaxTotal", "100.00"}, {"TaxAmount", "10.00"}, {"IncTaxTotal", "110.00"}},
         {{"Rate", "50.00"}, {"ExTaxAmount", "100.00"}, {"TaxAmount", "10.00"}, {"IncTaxAmount", "110.00"}}},
        {"SG",
         "GST",
         {{"ExTaxAmount", "100.00"}, {"TaxAmount", "10.00"}, {"IncTaxAmount", "110.00"}},
         {{"ExTaxPrice", "50.00"}, {"ExTaxTotal", "100.00"}, {"IncTaxTotal", "110.00"}},
         {{"Rate", "50.00"}, {"ExTaxAmount", "100.00"}, {"IncTaxAmount", "110.00"}}},
    };
    // Each region gets a fresh company from Use, and its connection is closed at the end of the
    // pass before the next MakeCompany.
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.region);
        Use(rc.region);
        const QString T = MyobDriver::WordsOfRegion(rc.region).Tax;
        struct Kind {
            const char* table;
            const char* lines;
            Set line;
            const char* number;
        };
        // Each kind posts one sale with its own number into the same company, so sale ids follow
        // the posting order.
        const Kind kinds[] = {
            {"import_service_sales", "ServiceSaleLines",
             Set{{"Description", "Drain"}, {"AccountNumber", "41000"}} + rc.service, "S0000001"},
            {"import_item_sales", "ItemSaleLines",
             Set{{"ItemNumber", "P100"}, {"Description", "Pipe fitting"}, {"Quantity", "2.00"}} + rc.item, "I0000001"},
            {"import_timebilling_sales", "TimeBillingSaleLines",
             Set{{"ActivityID", "LAB"}, {"Note", "Labour"}, {"HoursUnits", "2.00"}} + rc.time, "T0000001"},
        };
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.table);
            // PostRows returns the native codes raised by the post, so an empty list means it was
            // accepted with no warning.
            EXPECT_EQ(PostRows(k.table, {Row(k.table, Header(k.number) + Detail(taxColumn, rc.taxCode, k.line))}),
                      QList<int>());
            // The invoice scan and its version: TotalLines + tax.
            EXPECT_EQ(Rows("select totallines, total" + T
                           + ", outstandingbalance, invoicestatusid, date, duedate, "
                             "customerponumber from sales where (((InvoiceStatusID='O') or (InvoiceStatusID='C'))) and "
                             "(invoicenumber='"
                           + k.number + "') order by InvoiceNumber"),
                      QStringList({"100.00|10.00|110.00|O|2024-03-20|2024-04-19|PO-77"}));
            const QString saleId = One(QString("select saleid from sales where invoicenumber='") + k.number + "'");
            const QString amounts = QString(k.lines) == "ItemSaleLines"
                ? T + "ExclusiveTotal, " + T + "InclusiveTotal"
                : T + "ExclusiveAmount, " + T + "InclusiveAmount";
            // The same stored values are expected in every region, even where the input lacks
            // them. The AUS item row sends IncTaxTotal 0.00, and the UK rows send only 10.00 VAT
            // and a 110.00 total, yet 100.00 ex and 110.00 inc are stored.
            EXPECT_EQ(Rows("select " + amounts + ", " + T + "CodeID, jobid, "
                           + MyobDriver::WordsOfRegion(rc.region).CatID + " from " + k.lines
                           + " where (SaleID=" + saleId + ") and (LineTypeID='D') order by LineNumber"),
                      QStringList({"100.00|110.00|1|2|2"}));
        }
        // Two P100 were sold from the 50.00 on hand that the rejection test shows, leaving 48.00.
        EXPECT_EQ(One("select quantityonhand from items where itemnumber='P100'"), "48.00");
        // The demo company starts with five sales, so the service, item and time sales become ids
        // 6, 7 and 8, and id 8's line keeps 2 hours at 50.00.
        EXPECT_EQ(One("select units, rate from TimeBillingSaleLines where saleid=8"), "2.00|50.00");
        conn->Close();
    }
}

TEST_F(SaleRules, NumbersTextRowsAndStatuses)
{
    Use("AUS");
    // A description row carrying the header, then a detail row; no invoice number.
    const Values text = Row(
        "import_service_sales",
        Header("") + Set{{"SaleDate", "21/03/2024"}, {"Description", "Work done"}, {"AccountNumber", "41000"}});
    // The header row carries a description and an account but no amount. The following ServiceLine
    // carries the amounts and joins the same sale.
    EXPECT_EQ(PostRows("import_service_sales", {text, ServiceLine()}), QList<int>());
    // The blank number takes the next all-digit invoice number, here 00000006.
    EXPECT_EQ(One("select invoicenumber from sales where saleid=(select max(saleid) from sales)"), "00000006");
    EXPECT_EQ(Rows("select linenumber, linetypeid, description, accountid from ServiceSaleLines where saleid=6 order "
                   "by linenumber"),
              QStringList({"1|H|Work done|<null>", "2|D|Blocked drain|11"}));
    // The two address lines are joined with CRLF into the ship-to address.
    EXPECT_EQ(One("select shiptoaddress, memo, paymentisdue, balanceduedays from sales where saleid=6"),
              "1 Harbour St\r\nSYDNEY  NSW  2000|Acme -|2|30");

    struct StatusCase {
        const char* status;
        const char* stored;
        const char* balance;
    };
    // Q and OR are stored as given with no balance owing, while a lower-case i is stored as open
    // (O) with the full 110.00 outstanding.
    const StatusCase statuses[] = {{"Q", "Q", "0.00"}, {"OR", "OR", "0.00"}, {"i", "O", "110.00"}};
    int n = 10;
    for (const auto& sc : statuses) {
        SCOPED_TRACE(sc.status);
        // Numbers INV11, INV12 and INV13, one per status case.
        const QString number = QString("INV%1").arg(++n);
        EXPECT_EQ(
            PostRows(
                "import_service_sales",
                {Row("import_service_sales",
                     Header(number, "C001", "Acme Plumbing Pty Ltd", sc.status)
                         + Detail(taxColumn, "GST",
                                  {{"AccountNumber", "41000"}, {"ExTaxAmount", "100.00"}, {"GSTAmount", "10.00"}}))}),
            QList<int>());
        EXPECT_EQ(One("select invoicestatusid, outstandingbalance from sales where invoicenumber='" + number + "'"),
                  QString(sc.stored) + "|" + sc.balance);
    }
    // A zero total (a job invoice without its total) is kept, and closed at once.
    EXPECT_EQ(
        PostRows("import_service_sales",
                 {Row("import_service_sales",
                      Header("INV20")
                          + Detail(taxColumn, "GST",
                                   {{"AccountNumber", "41000"}, {"ExTaxAmount", "50.00"}, {"GSTAmount", "5.00"}})),
                  Row("import_service_sales",
                      Detail(taxColumn, "GST",
                             {{"AccountNumber", "41000"}, {"ExTaxAmount", "-50.00"}, {"GSTAmount", "-5.00"}}))}),
        QList<int>());
    // The 50.00/5.00 line and the -50.00/-5.00 line net to 0.00, so the sale is stored but closed.
    EXPECT_EQ(One("select invoicestatusid, totallines from sales where invoicenumber='INV20'"), "C|0.00");

    // Stock: an item sale below zero on hand warns and is kept.
    EXPECT_EQ(PostRows("import_item_sales",
                       {Row("import_item_sales",
                            Header("INV30")
                                + Detail(taxColumn, "GST",
                                         {{"ItemNumber", "P200"},
                                          {"Quantity", "3.00"},
                                          {"ExTaxPrice", "45.00"},
                                          {"ExTaxTotal", "135.00"},
                                          {"GSTAmount", "13.50"}}))}),
              QList<int>({7}));
    // Selling 3 of P200 leaves -1.00, so 2 were on hand; the post returned warning 7 and kept the
    // sale.
    EXPECT_EQ(One("select quantityonhand from items where itemnumber='P200'"), "-1.00");
}

TEST_F(SaleRules, ARejectedSaleIsDroppedAloneTheGoodOneOfItsCommitKept)
{
    Use("AUS");
    struct BadSale {
        const char* name;
        QList<Values> rows;
        // The rejection surfaces at commit, so the expected codes are read only after CommitTrans.
        QList<int> natives; // after the commit
    };
    auto item = [&](const QString& number, const QString& code) {
        return Row("import_item_sales",
                   Header(number)
                       + Detail(taxColumn, "GST",
                                {{"ItemNumber", code},
                                 {"Quantity", "1.00"},
                                 {"ExTaxPrice", "5.00"},
                                 {"ExTaxTotal", "5.00"},
                                 {"GSTAmount", "0.50"}}));
    };
    auto time = [&](const QString& number, const QString& code) {
        return Row("import_timebilling_sales",
                   Header(number)
                       + Detail(taxColumn, "GST",
                                {{"ActivityID", code},
                                 {"HoursUnits", "1.00"},
                                 {"Rate", "5.00"},
                                 {"ExTaxAmount", "5.00"},
                                 {"GSTAmount", "0.50"}}));
    };
    // Each case expects one native code. In the first case the sale's valid first and third lines
    // are dropped together with the bad second line.
    const BadSale cases[] = {
        {"bad second line", {ServiceSale("B1"), ServiceLine("47777"), ServiceLine()}, {10009}},
        {"header account", {ServiceSale("B2"), ServiceLine("40000")}, {10010}},
        {"unknown tax code", {ServiceSale("B3"), ServiceLine("41000", "XYZ")}, {10013}},
        {"unknown customer", {ServiceSale("B4", {{"CardID", "C999"}})}, {10002}},
        {"sale status", {ServiceSale("B5", {{"SaleStatus", "X"}})}, {10029}},
        {"sale date", {ServiceSale("B6", {{"SaleDate", "32/01/2024"}})}, {10026}},
        {"existing number", {ServiceSale("00000001")}, {10007}},
        {"number too long", {ServiceSale("INV000001")}, {10028}},
        {"unknown item", {item("B7", "ZZZ")}, {10014}},
        {"unknown activity", {time("B8", "ZZZ")}, {10016}},
    };
    // Every pass adds exactly one good sale with one line, so the demo's 5 sales and 6 lines grow
    // to 5+done and 6+done. This shows that nothing of any rejected sale is left.
    int done = 0;
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        ++done;
        conn->BeginTrans();
        for (const Values& r : bc.rows) {
            QString t = "import_service_sales";
            for (const auto& v : r) {
                // Keys are compared in lower case, as the rows hold them, to route item and
                // activity rows to their own tables.
                if (v.first == "itemnumber")
                    t = "import_item_sales";
                if (v.first == "activityid")
                    t = "import_timebilling_sales";
            }
            // An insert error is swallowed so that the good sale still goes into the same
            // transaction.
            try {
                conn->Execute(Insert(t, {r}));
            } catch (const Ado::EOleException&) {
            }
        }
        // A good sale in the same transaction is kept: records stand alone.
        const QString good = QString("GOOD%1").arg(done);
        conn->Execute(Insert("import_service_sales", {ServiceSale(good)}));
        conn->CommitTrans();
        EXPECT_EQ(Natives(), bc.natives);
        EXPECT_EQ(One("select count(*) from sales"), QString::number(5 + done));
        EXPECT_EQ(One("select count(*) from SalesLines"), QString::number(6 + done));
        EXPECT_EQ(One("select count(*) from sales where invoicenumber='" + good + "'"), "1");
        // No case touches P100, and the rejected item sale moves no stock either.
        EXPECT_EQ(One("select quantityonhand from items where itemnumber='P100'"), "50.00");
    }
}

TEST_F(SaleRules, NumbersTakenTwiceInOneCommitAndCardNames)
{
    // With false, cards are matched by name instead of by card ID.
    Use("AUS", false);
    // Under CARD_NAME the card ID column is not sent: the card is found by its names.
    Values byName = ServiceSale("N1");
    // Index 1 is CardID, given Header's column order.
    byName.removeAt(1);
    ASSERT_EQ(byName.at(0).first, "salestatus");
    // Both N1 rows go in one transaction, so the duplicate can only be seen against the first
    // row's pending sale.
    conn->BeginTrans();
    conn->Execute(Insert("import_service_sales", {byName}));
    Values second = ServiceSale("N1");
    second.removeAt(1);
    conn->Execute(Insert("import_service_sales", {second}));
    conn->CommitTrans();
    // The second of one number is refused; the first is kept.
    EXPECT_EQ(Natives(), QList<int>({10007}));
    // Only the first N1 is stored, matched by name to card 1.
    EXPECT_EQ(Rows("select invoicenumber, cardrecordid from sales where saleid > 5"), QStringList({"N1|1"}));

    // The card ID is blanked and then removed, and FirstName is appended after the blank one,
    // leaving the last and first names to pick card 2.
    Values person = FullRow(
        "import_service_sales",
        Header("N2", "", "smith") + Set{{"FirstName", "JO"}}
            + Detail(taxColumn, "GST", {{"AccountNumber", "41000"}, {"ExTaxAmount", "1.00"}, {"GSTAmount", "0.10"}}));
    person.removeAt(1);
    EXPECT_EQ(PostRows("import_service_sales", {person}), QList<int>());
    EXPECT_EQ(One("select cardrecordid from sales where invoicenumber='N2'"), "2");
}

TEST_F(SaleRules, BlankNumbersFollowTheHighestAllDigitNumber)
{
    Use("AUS");
    struct NumberCase {
        const char* name;
        QStringList taken;
        const char* next;
    };
    // Worked examples: 42 is the largest plain number, so the next is 43, and 12A, -50, +60 and
    // 1.5 are skipped. Compared as numbers, 10 beats 9, giving 11. Leading zeros still read as 99,
    // giving 100. The padded " 00000031 " is trimmed to 31, giving 32.
    const NumberCase cases[] = {
        {"no sales yet", {}, "00000001"},
        {"numbers of other forms are passed over",
         {"00000005", "INV123", "42", "12A", "-50", "+60", "1.5", ""},
         "00000043"},
        {"compared as numbers, not as text", {"9", "10", "0000008"}, "00000011"},
        {"leading zeros do not count as digits", {"0000000000000000000000000099", "7"}, "00000100"},
        {"numbers too long for 64 bits are passed over",
         {"123456789012345678901234", "1234567890123456789", "77"},
         "00000078"},
        {"blanks around a number", {" 00000031 ", "3"}, "00000032"},
    };
    for (const auto& nc : cases) {
        SCOPED_TRACE(nc.name);
        // Written behind the driver's back, so with its connection closed: it holds the file.
        conn.reset();
        {
            MyobDriver::SqliteDb db(path, MyobDriver::SqliteDb::OpenExisting);
            // Clearing every sale first means only the listed numbers are present when the next
            // blank number is chosen.
            db.Exec("delete from sales");
            for (const QString& n : nc.taken)
                db.Exec("insert into sales (invoicenumber, invoicestatusid) values (?, 'C')", {n});
        }
        // Reopening the company creates the driver connection that PostRows and One need.
        MakeCompany("AUS");
        EXPECT_EQ(PostRows("import_service_sales", {ServiceSale("")}), QList<int>());
        EXPECT_EQ(One("select invoicenumber from sales where saleid=(select max(saleid) from sales)"), nc.next);
    }
}
