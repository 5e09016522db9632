// Imports of accounts, items, jobs and transaction journals.
#include "CompanyFixture.h"
#include "ImportRuleSupport.h"

using namespace companyfixture;

class LedgerRules : public DemoCompany {};

TEST_F(LedgerRules, AccountsAreCreatedOrRenamedInTheDashedForm)
{
    MakeCompany();
    // Builds a single-row import_accounts statement. The number and name are passed as given, so
    // blank and malformed values reach the import unchanged.
    auto account = [](const QString& number, const QString& name) {
        return Insert("import_accounts", {{{"accountnumber", Q(number)}, {"accountname", Q(name)}}});
    };
    // The five-digit number 11150 is stored in dashed form as 1-1150.
    EXPECT_EQ(Post(account("11150", "Undeposited Funds")), QList<int>());
    // The writer's read-back: detail or bank, active, by the dashed number.
    EXPECT_EQ(
        Rows("select accountnumber, accountname, accountdescription, accounttypeid, accountclassificationid, "
             "parentaccountid from accounts where (((accounttypeid='D') or (accounttypeid='B')) and (isinactive='N')) "
             "and (accountnumber='1-1150') order by accountnumber"),
        QStringList({"1-1150|Undeposited Funds|Undeposited Funds|D|A|1"}));

    // A rename reaches the description, which the account's version reads.
    EXPECT_EQ(Post(account("1-1100", "Business Cheque")), QList<int>());
    EXPECT_EQ(One("select accountname, accountdescription, accounttypeid from accounts where accountnumber='1-1100'"),
              "Business Cheque|Business Cheque|B");

    struct BadAccount {
        QString number;
        QString name;
        int native;
    };
    // A four-digit number, a leading zero, a letter and a blank number all give 10011, and a blank
    // name gives 10012.
    const BadAccount cases[] = {{"1234", "Short", 10011},
                                {"01100", "Leading zero", 10011},
                                {"1-11A0", "Letter", 10011},
                                {"", "Blank", 10011},
                                {"61500", "", 10012}};
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.number.toStdString());
        EXPECT_EQ(Post(account(bc.number, bc.name)), QList<int>({bc.native}));
        // The account count stays at its level after the create above, so no rejected row adds an
        // account.
        EXPECT_EQ(One("select count(*) from accounts"), "16");
    }
}

namespace {

// Builds one item row. A single tax argument sets both the bought and the sold tax code, and the
// accounts are given as undashed five-digit numbers. The asset account is left blank.
Values ItemRow(const QString& number, const QString& tax = "GST", const QString& income = "41000",
               const QString& list = "Plumbing")
{
    return {{"itemnumber", Q(number)},
            {"itemname", Q("Flexible hose")},
            {"buy", Q("1")},
            {"sell", Q("1")},
            {"assetaccount", Q("")},
            {"incomeaccount", Q(income)},
            {"expenseaccount", Q("51000")},
            {"itempicture", Q("hose.jpg")},
            {"customlist1", Q(list)},
            {"taxcodewhenbought", Q(tax)},
            {"standardcost", "4.20"},
            {"taxcodewhensold", Q(tax)},
            {"sellingprice", "9.95"}};
}

} // namespace

TEST_F(LedgerRules, ItemsTakeCodesAccountsAndListsByText)
{
    MakeCompany();
    EXPECT_EQ(Post(Insert("import_items", {ItemRow("H100")})), QList<int>());
    // The writer's read-back under the default product filter.
    EXPECT_EQ(
        Rows("select itemnumber, itemname, itemissold, itemisbought, itemisinventoried, basesellingprice, "
             "priceisinclusive, selltaxcodeid, buytaxcodeid, taxexclusivestandardcost, incomeaccountid, "
             "expenseaccountid, inventoryaccountid, customlist1id, picture from items "
             "where ((left(itemnumber,1)<>'\\') and (itemissold='Y')) and (itemnumber='H100') order by itemnumber"),
        QStringList({"H100|Flexible hose|Y|Y|N|9.95|N|1|1|4.20|11|13|<null>|2|hose.jpg"}));

    // A custom list text that is not there yet is added (warning 5); an update keeps the number.
    EXPECT_EQ(Post(Insert("import_items", {ItemRow("h100", "FRE", "42000", "Garden")})), QList<int>({5}));
    // Still one H100 row, now with sell tax code id 2 and income account id 12 from FRE and 42000.
    EXPECT_EQ(One("select count(*), max(selltaxcodeid), max(incomeaccountid) from items where itemnumber='H100'"),
              "1|2|12");
    // Garden is added as list id 4, in list slot 1 because it was given as customlist1.
    EXPECT_EQ(One("select customlistid, customlistnumber from customlists where customlisttext='Garden'"), "4|1");
    EXPECT_EQ(One("select customlist1id from items where itemnumber='H100'"), "4");

    struct BadItem {
        const char* name;
        Values row;
        QList<int> natives;
    };
    // An unknown tax code is reported once for the bought code and once for the sold code. A
    // header account gives 10010, an unknown account 10009, and a malformed number such as 4-10
    // gives 10011.
    const BadItem cases[] = {
        {"no number", ItemRow(""), {10015}},
        {"number too long", ItemRow(QString(31, 'X')), {10028}},
        {"unknown tax code, bought and sold", ItemRow("H200", "VAT"), {10013, 10013}},
        {"header income account", ItemRow("H200", "GST", "40000"), {10010}},
        {"unknown income account", ItemRow("H200", "GST", "47777"), {10009}},
        {"income account not valid", ItemRow("H200", "GST", "4-10"), {10011}},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        EXPECT_EQ(Post(Insert("import_items", {bc.row})), bc.natives);
        // Neither the item count nor the custom-list count moves, so no rejected row adds an item
        // or a list.
        EXPECT_EQ(One("select count(*) from items"), "7");
        EXPECT_EQ(One("select count(*) from customlists"), "4");
    }
}

namespace {

// Builds a job row whose dates are in day/month/year text. The default parent J00000 and the
// default customer name must exist in the demo company.
Values JobRow(const QString& number, const QString& parent = "J00000",
              const QString& customer = "Acme Plumbing Pty Ltd", const QString& start = "01/04/2024",
              const QString& finish = "")
{
    return {{"jobnumber", Q(number)},        {"subjobof", Q(parent)},         {"jobname", Q("Kitchen upgrade")},
            {"startdate", Q(start)},         {"finishdate", Q(finish)},       {"header", Q("D")},
            {"inactivejob", Q("N")},         {"trackreimburseables", Q("Y")}, {"manager", Q("Sam Brown")},
            {"linkedcustomer", Q(customer)}, {"contact", Q("Pat Manager")}};
}

} // namespace

TEST_F(LedgerRules, JobsAreLinkedToParentAndCustomer)
{
    MakeCompany();
    EXPECT_EQ(Post(Insert("import_jobs", {JobRow("J00013")})), QList<int>());
    // The date 01/04/2024 is stored as 2024-04-01, and the blank finish date as null. J00000 and
    // the customer both resolve to id 1.
    EXPECT_EQ(
        Rows("select jobnumber, jobname, isheader, parentjobid, isinactive, startdate, finishdate, manager, contact, "
             "customerid, trackreimbursables from jobs where (isinactive='N') and (isheader='N') and "
             "(jobnumber='J00013')"),
        QStringList({"J00013|Kitchen upgrade|N|1|N|2024-04-01|<null>|Sam Brown|Pat Manager|1|Y"}));
    // The highest J number is still J00099, so adding J00013 does not change it.
    EXPECT_EQ(One("select max(jobnumber) as maxjob from jobs where jobnumber like 'J%'"), "J00099");

    // An existing number is updated with warning 6.
    EXPECT_EQ(Post(Insert("import_jobs", {JobRow("J00013", "", "", "2024-04-02", "30/04/2024")})), QList<int>({6}));
    EXPECT_EQ(One("select parentjobid, customerid, startdate, finishdate from jobs where jobnumber='J00013'"),
              "<null>|<null>|2024-04-02|2024-04-30");

    struct BadJob {
        const char* name;
        Values row;
        int native;
    };
    // 31/02/2024 is a date that does not exist and gives 10026, and a 17-character job number
    // gives 10028.
    const BadJob cases[] = {
        {"no number", JobRow(""), 10017},
        {"number too long", JobRow("J0000000000000001"), 10028},
        {"unknown parent", JobRow("J00014", "J77777"), 10018},
        {"unknown customer", JobRow("J00014", "J00000", "Nobody Ltd"), 10019},
        {"bad start date", JobRow("J00014", "J00000", "Acme Plumbing Pty Ltd", "31/02/2024"), 10026},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        EXPECT_EQ(Post(Insert("import_jobs", {bc.row})), QList<int>({bc.native}));
        EXPECT_EQ(One("select count(*) from jobs"), "5");
    }
}

namespace {

QString Journal(const QString& number, int inventory, const QString& credit, int cogs, const QString& debit,
                const QString& job = "J00007")
{
    return Insert("import_transaction_journals",
                  {{{"journalnumber", Q(number)},
                    {"journaldate", Q("15/03/2024")},
                    {"memo", Q("Stock used")},
                    {"accountnumber", QString::number(inventory)},
                    {"debitamount", "0.00"},
                    {"creditamount", credit},
                    {"job", Q(job)},
                    {"category", Q("")}},
                   {{"journalnumber", Q(number)},
                    {"journaldate", Q("15/03/2024")},
                    {"memo", Q("")},
                    {"accountnumber", QString::number(cogs)},
                    {"debitamount", debit},
                    {"creditamount", "0.00"},
                    {"job", Q(job)},
                    {"category", Q("")}}});
}

} // namespace

TEST_F(LedgerRules, JournalsMustBalance)
{
    MakeCompany();
    // Both lines carry 42.50, so the journal balances and is stored with no warning.
    EXPECT_EQ(Post(Journal("C0000007", 11300, "42.50", 51000, "42.50")), QList<int>());
    EXPECT_EQ(Rows("select journalnumber, journaldate, memo from generaljournals"),
              QStringList({"C0000007|2024-03-15|Stock used"}));
    // In line order, 11300 resolves to account id 9, 51000 to id 13, and J00007 to job id 2.
    EXPECT_EQ(
        Rows("select linenumber, accountid, debitamount, creditamount, jobid from journallines order by linenumber"),
        QStringList({"1|9|0.00|42.50|2", "2|13|42.50|0.00|2"}));

    struct JournalCase {
        const char* name;
        QString statement;
        QList<int> natives;
        int journals; // stored afterwards
    };
    // The cases run in order, and journals is the running count. Reusing a number and the two
    // warning cases add a journal each, going from 2 to 3 to 4. Every rejection leaves the count
    // at 4: a one-cent imbalance (42.50 against 42.49), a header account, account 0, and negative
    // amounts reported once per line.
    const JournalCase cases[] = {
        {"the same number again is a new journal", Journal("C0000007", 11300, "1.00", 51000, "1.00"), {}, 2},
        {"unknown job: warning, kept without it",
         Journal("C0000008", 11300, "1.00", 51000, "1.00", "J55555"),
         {2, 2},
         3},
        {"zero journal: warning", Journal("C0000009", 11300, "0.00", 51000, "0.00"), {10}, 4},
        {"off by a cent", Journal("C0000010", 11300, "42.50", 51000, "42.49"), {10025}, 4},
        {"header account", Journal("C0000011", 10000, "5.00", 51000, "5.00"), {10010}, 4},
        {"no account", Journal("C0000012", 0, "5.00", 51000, "5.00"), {10009}, 4},
        {"negative amounts", Journal("C0000013", 11300, "-5.00", 51000, "-5.00"), {10030, 10030}, 4},
    };
    for (const auto& jc : cases) {
        SCOPED_TRACE(jc.name);
        EXPECT_EQ(Post(jc.statement), jc.natives);
        EXPECT_EQ(One("select count(*) from generaljournals"), QString::number(jc.journals));
        // Every stored journal has exactly two lines, so there are twice as many lines as
        // journals.
        EXPECT_EQ(One("select count(*) from journallines"), QString::number(jc.journals * 2));
    }
    // Journal 3 is the one with the unknown job. Its lines were kept, with the job cleared.
    EXPECT_EQ(One("select jobid from journallines where journalid=3"), "<null>");
}

TEST(LedgerAccountNumbers, FiveDigitsTheFirstNotZeroWithDashesDropped)
{
    // Given tells whether any number was entered, and Valid whether it has five digits with a
    // non-zero first digit once dashes are dropped. Number holds the dashed form and is empty when
    // not valid. For example, " 1-2000 " is trimmed, loses its dash to give 12000, and is written
    // back as 1-2000. The inputs "0" and "-" count as not given at all, and an inner space, as in
    // "1 2000", makes the number invalid.
    const struct {
        QString given;
        bool isGiven, valid;
        QString number;
    } cases[] = {
        {"12000", true, true, "1-2000"},  {" 1-2000 ", true, true, "1-2000"},
        {"9-9999", true, true, "9-9999"}, {"", false, false, ""},
        {"0", false, false, ""},          {"-", false, false, ""},
        {"02000", true, false, ""},       {"1200", true, false, ""},
        {"120000", true, false, ""},      {"1-20a0", true, false, ""},
        {"1 2000", true, false, ""},      {"\u0661\u0662\u0660\u0660\u0660", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const MyobDriver::rules::AccountRef ref = MyobDriver::rules::ReadAccountNumber(c.given);
        EXPECT_EQ(ref.Given, c.isGiven);
        EXPECT_EQ(ref.Valid, c.valid);
        EXPECT_EQ(ref.Number, c.number);
    }
}

// Dates are stored as ISO text, as Qt writes them, whatever the year's digits.
TEST(LedgerDates, StoredAsIsoTextAndInvalidAsNull)
{
    // The years include 1, 999, 10000 and a negative year, so the check covers widths other than
    // four digits.
    for (const QDate& d : {QDate(2024, 3, 5), QDate(1, 1, 1), QDate(999, 12, 31), QDate(9999, 12, 31),
                           QDate(2026, 10, 9), QDate(10000, 1, 1), QDate(-5, 6, 7)}) {
        SCOPED_TRACE(d.toString().toStdString());
        const QVariant v = MyobDriver::rules::DateValue(d);
        EXPECT_EQ(v.toString(), d.toString(Qt::ISODate));
        EXPECT_EQ(v.typeId(), QMetaType::QString);
    }
    // A default-constructed QDate is invalid, and DateValue turns it into an invalid QVariant.
    EXPECT_FALSE(MyobDriver::rules::DateValue(QDate()).isValid());
}
