// Card imports: create with address rows, update by IDENTIFY_BY, rejections that apply nothing.
#include "CompanyFixture.h"

using namespace companyfixture;

namespace {

// Builds one full customer-card row as column and literal pairs, with every Address1 column filled
// and every Address2 column sent blank. Leaving first empty gives a company card, which is stored
// with isindividual N. The tests rely on the order: identifiers stays at index 1, which the
// supplier cases remove, and the two terms columns stay last, which the no-terms test drops.
Values CustomerRow(const QString& cardId, const QString& last, const QString& first = "")
{
    return {{"cardid", Q(cardId)},
            {"identifiers", Q("VIP")},
            {"colastname", Q(last)},
            {"firstname", Q(first)},
            {"address1addressline1", Q("Level 2")},
            {"address1addressline2", Q("10 Bridge St")},
            {"address1addressline3", Q("")},
            {"address1addressline4", Q("")},
            {"address1city", Q("Sydney")},
            {"address1state", Q("NSW")},
            {"address1postcode", Q("2000")},
            {"address1country", Q("Australia")},
            {"address1phone1", Q("02 1111 2222")},
            {"address1phone2", Q("")},
            {"address1phone3", Q("0400 000 000")},
            {"address1fax", Q("")},
            {"address1email", Q("a@example.com")},
            {"address1contactname", Q("Kim Lee")},
            {"address1salutation", Q("Ms")},
            {"address2addressline1", Q("")},
            {"address2addressline2", Q("")},
            {"address2addressline3", Q("")},
            {"address2addressline4", Q("")},
            {"address2city", Q("")},
            {"address2state", Q("")},
            {"address2postcode", Q("")},
            {"address2country", Q("")},
            {"abn", Q("12345678901")},
            {"paymentisdue", "2"},
            {"balanceduedays", "14"}};
}

// Sets the value of every entry named column and returns the changed copy, so the caller's row is
// left as it was. A column that is not in the row is not added, so the row comes back unchanged.
// The literal must already be in SQL form, as in Q("Manly"), or a bare "" as the supplier case
// passes.
Values With(Values row, const QString& column, const QString& literal)
{
    for (auto& v : row)
        if (v.first == column)
            v.second = literal;
    return row;
}

} // namespace

class CardRules : public DemoCompany {};

TEST_F(CardRules, NewCustomerIsCreatedWithItsAddressesAndReadsBack)
{
    MakeCompany();
    // Post returns the native codes raised by the statement, so an empty list means the row was
    // applied with no warning or error.
    EXPECT_EQ(Post(Insert("import_customer_cards", {CustomerRow("C010", "Harbour Cafe")})), QList<int>());
    EXPECT_TRUE(Natives().isEmpty());
    const QString id = One("select cardrecordid from customers where ((cardidentification='C010'))");
    // With no first name, name is just the last name and the card is not an individual, so the
    // result is "Harbour Cafe|...|N".
    EXPECT_EQ(One("select name, lastname, firstname, isindividual, identifiers, abn, paymentisdue, balanceduedays "
                  "from customers where ((cardidentification='C010'))"),
              "Harbour Cafe|Harbour Cafe||N|VIP|12345678901|2|14");
    EXPECT_EQ(
        Rows("select location, street, city, state, phone3, contactname, salutation from address where cardrecordid="
             + id + " order by location"),
        QStringList({"1|Level 2\r\n10 Bridge St|Sydney|NSW|0400 000 000|Kim Lee|Ms", "2||||<null>|<null>|<null>"}));
    EXPECT_EQ(One("select cardtypeid from cards where cardidentification='C010'"), "C");

    // The same card again is an update, not a second card; Address2 is cleared as sent.
    Values again = With(CustomerRow("c010", "Harbour Cafe & Bar"), "address1city", Q("Manly"));
    EXPECT_EQ(Post(Insert("import_customer_cards", {again})), QList<int>());
    // The cardrecordid is the same one read before, so the card was updated in place and no second
    // card was added.
    EXPECT_EQ(Rows("select cardrecordid, name from customers where cardidentification='C010'"),
              QStringList({id + "|Harbour Cafe & Bar"}));
    EXPECT_EQ(One("select city from address where cardrecordid=" + id + " and location=1"), "Manly");

    // A person: "Last, First", individual.
    EXPECT_EQ(Post(Insert("import_customer_cards", {CustomerRow("C011", "Nguyen", "Linh")})), QList<int>());
    // Given a first name, the stored name becomes "Nguyen, Linh" and the card is marked as an
    // individual.
    EXPECT_EQ(One("select name, isindividual from customers where ((lastname='Nguyen') and (firstname='Linh'))"),
              "Nguyen, Linh|Y");
}

TEST_F(CardRules, UpdatesKeepWhatTheStatementDoesNotCarry)
{
    MakeCompany();
    // The no-terms form leaves the stored terms and the notes alone.
    Values noTerms = CustomerRow("C001", "Acme Plumbing Pty Ltd");
    // Dropping the last two pairs removes balanceduedays and paymentisdue. This depends on
    // CustomerRow keeping the terms at the end.
    noTerms.removeLast();
    noTerms.removeLast();
    EXPECT_EQ(Post(Insert("import_customer_cards", {noTerms})), QList<int>());
    // The stored 30 days and the demo notes and credit limit survive, while paymentisdue shows 2
    // as it was.
    EXPECT_EQ(
        One("select paymentisdue, balanceduedays, notes, creditlimit from customers where cardidentification='C001'"),
        "2|30|Demo card C001|5000.00");

    // An employee's version is its ChangeControl: it moves with every update.
    const QString before = One("select changecontrol from employees where cardidentification='E001'");
    // This is a sparse row with no address2 columns and no terms, and it still updates the
    // existing employee E001.
    const Values employee = {{"cardid", Q("E001")},
                             {"colastname", Q("Brown")},
                             {"firstname", Q("Samuel")},
                             {"address1addressline1", Q("3 Elm St")},
                             {"address1city", Q("Ryde")}};
    EXPECT_EQ(Post(Insert("import_employee_cards", {employee})), QList<int>());
    EXPECT_NE(One("select changecontrol from employees where cardidentification='E001'"), before);
    EXPECT_EQ(One("select name, isindividual from employees where cardidentification='E001'"), "Brown, Samuel|Y");
}

TEST_F(CardRules, CardNameModeMatchesByName)
{
    // In this company the supplier cases are matched by name rather than by card ID, as the
    // expectations below show.
    MakeCompany("AUS", false);
    struct NameCase {
        const char* name;
        Values row;
        QList<int> natives;
        QString stored; // cardidentification|name of the card named "Valve World" or the new one
        const char* where;
    };
    // The cases run in order on one company, so each case sees what the earlier ones stored. The
    // first case asks for S001, which is taken, and gets warning 13. The matched card keeps S002
    // but takes the new name text. The second case moves the same card to the free ID S777. Only
    // the third case adds a card, stored with *None as its ID.
    const NameCase cases[] = {
        {"existing supplier, new card ID taken",
         With(With(CustomerRow("S002", "valve world"), "cardid", Q("S001")), "identifiers", ""),
         {13},
         "S002|valve world",
         "lastname='Valve World'"},
        {"existing supplier, free card ID stored",
         CustomerRow("S777", "Valve World"),
         {},
         "S777|Valve World",
         "lastname='Valve World'"},
        {"new supplier without card ID",
         CustomerRow("", "Brand New Pty"),
         {},
         "*None|Brand New Pty",
         "lastname='Brand New Pty'"},
    };
    for (const auto& nc : cases) {
        SCOPED_TRACE(nc.name);
        Values row = nc.row;
        // This drops identifiers by position and relies on CustomerRow's column order.
        row.removeAt(1); // suppliers have no identifiers
        EXPECT_EQ(Post(Insert("import_supplier_cards", {row})), nc.natives);
        EXPECT_EQ(Rows(QString("select cardidentification, name from suppliers where ") + nc.where),
                  QStringList({nc.stored}));
    }
    // Only the third case added a supplier, so there is one more than before.
    EXPECT_EQ(One("select count(*) from suppliers"), "3");
}

TEST_F(CardRules, RejectedCardsApplyNothing)
{
    MakeCompany();
    struct BadCard {
        const char* name;
        Values row;
        int native;
        const char* description;
    };
    const BadCard cases[] = {
        {"no name", CustomerRow("C020", ""), 10005, "Card name is required"},
        {"no card ID", CustomerRow("", "Nameless"), 10003, "Card ID is required"},
        {"card ID *None", CustomerRow("*None", "Nameless"), 10003, "Card ID is required"},
        {"card ID too long", CustomerRow("C0123456789012345", "Long"), 10028, "Value is too long"},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        // The statement is executed directly, not through Post, so that the exception's code and
        // message can be checked. The transaction is still committed afterwards, to show that the
        // rejection left nothing behind to commit.
        conn->BeginTrans();
        try {
            conn->Execute(Insert("import_customer_cards", {bc.row}));
            ADD_FAILURE() << "accepted";
        } catch (const Ado::EOleException& e) {
            EXPECT_EQ(e.NativeError(), bc.native);
            EXPECT_EQ(e.Message(), bc.description);
        }
        // The importerrors row is keyed by the native code minus 10000, so native 10005 reads
        // importerrorid 5. Its description must match the exception message.
        EXPECT_EQ(One(QString("select description from importerrors where importerrorid=%1").arg(bc.native - 10000)),
                  bc.description);
        conn->CommitTrans();
        // The customer and address counts stay the same after every rejected case.
        EXPECT_EQ(One("select count(*) from customers"), "4");
        EXPECT_EQ(One("select count(*) from address"), "16");
    }
    // A long address text is cut with a warning; the card is stored.
    EXPECT_EQ(
        Post(Insert("import_customer_cards", {With(CustomerRow("C021", "Cut"), "address1city", Q(QString(40, 'x')))})),
        QList<int>({1}));
    const QString id = One("select cardrecordid from customers where cardidentification='C021'");
    EXPECT_EQ(One("select length(city) from address where location=1 and cardrecordid=" + id), "30");
    EXPECT_EQ(One("select count(*) from customers where cardidentification='C021'"), "1");
}

TEST_F(CardRules, RegionalAddressColumnsFillTheAddressRows)
{
    // Each region names the Address1 city and state columns differently, and the UK uses town and
    // county.
    struct RegionCase {
        const char* region;
        const char* city;
        const char* state;
    };
    const RegionCase cases[] = {{"UK", "address1town", "address1county"}, {"SG", "address1city", "address1state"}};
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.region);
        // A fresh company is made for each region, and the connection is closed at the end of the
        // loop before the next one.
        MakeCompany(rc.region);
        const Values employee = {{"cardid", Q("E010")},
                                 {"colastname", Q("Jones")},
                                 {"firstname", Q("Ann")},
                                 {"address1addressline1", Q("4 High St")},
                                 {rc.city, Q("Bath")},
                                 {rc.state, Q("Somerset")},
                                 {"address1postcode", Q("BA1 1AA")},
                                 {"address1phone3", Q("07700 900000")}};
        EXPECT_EQ(Post(Insert("import_employee_cards", {employee})), QList<int>());
        const QString id = One("select cardrecordid from employees where cardidentification='E010'");
        // Address 2 gets a row even though no address2 columns were sent, with every column null.
        // Compare the customer test, where blank Address2 columns gave empty strings.
        EXPECT_EQ(
            Rows("select location, street, city, state, postcode, phone3 from address where cardrecordid=" + id
                 + " order by location"),
            QStringList({"1|4 High St|Bath|Somerset|BA1 1AA|07700 900000", "2|<null>|<null>|<null>|<null>|<null>"}));
        conn->Close();
    }
}
