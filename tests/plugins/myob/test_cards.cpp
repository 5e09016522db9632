// Customers, suppliers and employees: loaded from the card views, written through the card import
// tables, found again by card ID or by name.
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "MyobFixture.h"
#include <functional>

using namespace myobfixture;

namespace {

// Creates a new source-side card of type T with its ID, organisation and contact name; T needs the
// CardID, OrgName and PrimaryContact members that TCustomer and TSupplier have.
template <class T>
std::unique_ptr<T> NewCard(const QString& cardID, const QString& org, const QString& first, const QString& last)
{
    auto card = std::make_unique<T>(nullptr, caSource);
    card->SetAction(caNew);
    card->CardID = cardID;
    card->OrgName = org;
    card->PrimaryContact.Name.First = first;
    card->PrimaryContact.Name.Last = last;
    return card;
}

// The employee counterpart of NewCard, filling the employee's own ID and name fields.
std::unique_ptr<TEmployee> NewEmployeeRecord(const QString& id, const QString& first, const QString& last)
{
    auto e = std::make_unique<TEmployee>(nullptr, caSource);
    e->SetAction(caNew);
    e->EmployeeID = id;
    e->Name.First = first;
    e->Name.Last = last;
    return e;
}

// The columns of Expected in Sent; "<absent>" for a column the statement must not carry.
void ExpectColumns(const QMap<QString, QString>& sent, const QMap<QString, QString>& expected)
{
    // Only the expected columns are compared, and any others in sent are ignored. A column missing
    // from sent reads "<absent>", so expecting that text proves the column was not sent.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(sent.value(it.key(), "<absent>"), it.value()) << it.key().toStdString();
}

} // namespace

// Helpers for tests that reconnect a fresh plugin for each case and inspect the last insert into a
// card table.
class MyobCards : public MyobPlugin {
protected:
    // A fresh plugin with its options set, connected.
    void Reconnect(const std::function<void(TAcctMYOB&)>& options = {})
    {
        // Options are set on the new plugin before Connect so they apply to this connection. A
        // failed ASSERT here leaves only this helper, not the test, and debug is cleared so later
        // messages come only from the test itself.
        NewPlugin();
        if (options)
            options(*plugin);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        debug.clear();
    }

    // The row of the last INSERT into a card table.
    QMap<QString, QString> Sent(const QString& table)
    {
        const QStringList inserts = Inserts(table);
        // With no INSERT into the table the map is empty, and every expected column then reads
        // "<absent>".
        return inserts.isEmpty() ? QMap<QString, QString>() : InsertedRow(inserts.last());
    }

    int CustomersNamed(const QString& lastName)
    {
        // SqlQuote turns the name into a quoted SQL literal, and the number of matching rows is
        // the result.
        return Rows("select cardrecordid from customers where lastname=" + SqlQuote(lastName)).size();
    }
};

// Each case writes one customer under its card-ID and company options, then checks the key, the
// columns sent, the stored row, and that a scan finds the same key and version.
TEST_F(MyobCards, CustomersAreWrittenByTheirNamesAndTermsAndFoundAgain)
{
    // Row joins the eight columns with "|", so "ACME|ACME||N||||" reads as name, lastname, an
    // empty firstname and isindividual N, with the rest empty.
    const QString row =
        "select name, lastname, firstname, isindividual, paymentisdue, balanceduedays, identifiers, abn "
        "from customers where ";
    const struct {
        const char* name;
        bool useCardID;
        bool companies;
        std::function<void(TCustomer&)> fill;
        QMap<QString, QString> sent;
        QString key;
        QString stored;
    } cases[] = {
        {"company with a contact",
         true,
         false,
         [](TCustomer& c) {
             // For a company, its name goes to colastname, firstname stays empty, and the
             // contact's full name fills address1contactname.
             c.CardID = "C900";
             c.OrgName = "ACME";
             c.PrimaryContact.Name.First = "Jo";
             c.PrimaryContact.Name.Last = "Smith";
         },
         {{"cardid", "C900"}, {"colastname", "ACME"}, {"firstname", ""}, {"address1contactname", "Jo Smith"}},
         "C900",
         "ACME|ACME||N||||"},
        {"person by name",
         false,
         false,
         [](TCustomer& c) {
             // For a person keyed by name, the last name goes to colastname and the first to
             // firstname, isindividual is Y, and the key "Lee, Kim" is last name, comma, first
             // name.
             c.PrimaryContact.Name.First = "Kim";
             c.PrimaryContact.Name.Last = "Lee";
         },
         {{"colastname", "Lee"}, {"firstname", "Kim"}, {"address1contactname", "Kim Lee"}},
         "Lee, Kim",
         "Lee, Kim|Lee|Kim|Y||||"},
        {"person as a company by name",
         false,
         true,
         [](TCustomer& c) {
             // With customers as companies, the same person is stored as a company named "Lee,
             // Kim", with an empty firstname and isindividual N.
             c.PrimaryContact.Name.First = "Kim";
             c.PrimaryContact.Name.Last = "Lee";
         },
         {{"colastname", "Lee, Kim"}, {"firstname", ""}},
         "Lee, Kim",
         "Lee, Kim|Lee, Kim||N||||"},
        {"person as a company by card ID",
         true,
         true,
         [](TCustomer& c) {
             c.CardID = "C901";
             c.PrimaryContact.Name.First = "Kim";
             c.PrimaryContact.Name.Last = "Lee";
         },
         {{"colastname", "Lee, Kim"}, {"firstname", ""}},
         "C901",
         "Lee, Kim|Lee, Kim||N||||"},
        {"statement terms of 30 days",
         true,
         false,
         [](TCustomer& c) {
             c.CardID = "C902";
             c.OrgName = "Terms Ltd";
             c.Terms.CodeID = "30EOM";
             // Statement-based terms send paymentisdue 4, while terms without a base, as in the
             // next case, send 2; the days go to balanceduedays.
             c.Terms.Base = tbStatement;
             c.Terms.Days = 30;
         },
         {{"paymentisdue", "4"}, {"balanceduedays", "30"}},
         "C902",
         "Terms Ltd|Terms Ltd||N|4|30||"},
        {"invoice terms of 14 days",
         true,
         false,
         [](TCustomer& c) {
             c.CardID = "C903";
             c.OrgName = "Quick Pay";
             c.Terms.CodeID = "14D";
             c.Terms.Days = 14;
         },
         {{"paymentisdue", "2"}, {"balanceduedays", "14"}},
         "C903",
         "Quick Pay|Quick Pay||N|2|14||"},
        {"no terms code: the table without terms",
         true,
         false,
         [](TCustomer& c) {
             // With no terms code, the terms columns are left out of the insert even though Days
             // is 7, and the stored values stay empty.
             c.CardID = "C904";
             c.OrgName = "Cash Only";
             c.Terms.Days = 7;
         },
         {{"paymentisdue", "<absent>"}, {"balanceduedays", "<absent>"}},
         "C904",
         "Cash Only|Cash Only||N||||"},
        {"identifier cut to ten, ABN as given",
         true,
         false,
         [](TCustomer& c) {
             c.CardID = "C905";
             c.OrgName = "Ident Co";
             // Only the first ten characters of the identifier are sent, and the customer's ABN
             // keeps its blanks, unlike the supplier's ABN tested below.
             c.AdditionalIdentifier = "ABCDEFGHIJKLMN";
             c.ABN = "12 345 678 901";
         },
         {{"identifiers", "ABCDEFGHIJ"}, {"abn", "12 345 678 901"}},
         "C905",
         "Ident Co|Ident Co||N|||ABCDEFGHIJ|12 345 678 901"},
    };
    int fileNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file each: a person "Kim Lee" and a company "Lee, Kim" share the name MYOB keys by.
        MakeCompany("AUS", folder + QString("customers%1.myo").arg(++fileNo));
        Reconnect([&](TAcctMYOB& p) {
            p.UseCardID = c.useCardID;
            p.CustomersAreCompanies = c.companies;
        });
        // Starts from an empty card, which the case's fill then completes.
        auto customer = NewCard<TCustomer>("", "", "", "");
        c.fill(*customer);
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(customer.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, c.key);
        EXPECT_FALSE(version.isEmpty());
        ExpectColumns(Sent("import_customer_cards"), c.sent);
        // The stored row is found by card ID or by name, following the same option the case sets.
        const QString where = c.useCardID ? "cardidentification=" + SqlQuote(c.key) : "name=" + SqlQuote(c.key);
        EXPECT_EQ(Row(row + where), c.stored);
        // The link a post keeps is what a scan of MYOB gives the card.
        QString scanned, scannedKey;
        // Giving the read-back the same condition yields the key and version that NewItem
        // returned.
        ASSERT_TRUE(plugin->ReadBackKeyAndVersion(TCustomer::StaticClass(), where, scanned, scannedKey));
        EXPECT_EQ(scannedKey, key);
        EXPECT_EQ(scanned, version);
    }
}

// Which address goes into the first and second blocks of the insert depends on whether the billing
// street has a real line.
TEST_F(MyobCards, AddressBlocksFollowTheBillingStreet)
{
    const struct {
        const char* name;
        QStringList billing;
        QMap<QString, QString> sent;
    } cases[] = {
        {"billing street: billing first, delivery second",
         {"1 Main Rd", "Unit 2"},
         {{"address1addressline1", "1 Main Rd"},
          {"address1addressline2", "Unit 2"},
          {"address1addressline3", ""},
          {"address1city", "Perth"},
          {"address1state", "WA"},
          {"address1postcode", "6000"},
          {"address1country", "Australia"},
          {"address2addressline1", "Dock 4"},
          {"address2city", "Fremantle"},
          {"address2postcode", "6160"}}},
        {"no billing street: delivery first, second block empty",
         {},
         {{"address1addressline1", "Dock 4"},
          {"address1city", "Fremantle"},
          {"address1postcode", "6160"},
          {"address2addressline1", ""},
          {"address2city", ""}}},
        {"blank and comma lines count as none",
         {"", "   ", " , ,"},
         {{"address1addressline1", "Dock 4"}, {"address1city", "Fremantle"}, {"address2addressline1", ""}}},
        {"six street lines: the first four",
         {"L1", "L2", "L3", "L4", "L5", "L6"},
         {{"address1addressline1", "L1"}, {"address1addressline4", "L4"}, {"address2addressline1", "Dock 4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect();
        auto customer = NewCard<TCustomer>("C910", "Address Test", "", "");
        TContact& contact = customer->PrimaryContact;
        // With a billing street, billing fills block one and delivery fills block two; without
        // one, delivery fills block one and block two stays empty. Lines that are empty, blank, or
        // only commas and blanks count as no street, and of six lines only the first four are
        // sent.
        contact.BillingAddress.Street = c.billing;
        contact.BillingAddress.City = "Perth";
        contact.BillingAddress.State = "WA";
        contact.BillingAddress.PostCode = "6000";
        contact.BillingAddress.Country = "Australia";
        contact.DeliveryAddress.Street = {"Dock 4"};
        contact.DeliveryAddress.City = "Fremantle";
        contact.DeliveryAddress.PostCode = "6160";
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(customer.get(), key, version)) << ErrorsText().toStdString();
        ExpectColumns(Sent("import_customer_cards"), c.sent);
    }
}

TEST_F(MyobCards, AWrittenCustomerLoadsBackAsItWasSent)
{
    Reconnect();
    auto customer = NewCard<TCustomer>("C920", "Harbour Pumps", "Alex", "Ng");
    TContact& contact = customer->PrimaryContact;
    contact.Phone1 = "02 1111 2222";
    contact.Phone2 = "02 3333 4444";
    // The mobile is sent as address1phone3, and the title as a salutation cut to fifteen
    // characters: "Managing Direct".
    contact.Mobile = "0400 000 000";
    contact.Fax = "02 5555 6666";
    contact.Email = "alex@harbour.example";
    contact.Title = "Managing Director of Operations";
    contact.BillingAddress.Street = {"12 Wharf St", "Level 3"};
    contact.BillingAddress.City = "Sydney";
    contact.BillingAddress.State = "NSW";
    contact.BillingAddress.PostCode = "2000";
    contact.BillingAddress.Country = "Australia";
    contact.DeliveryAddress.Street = {"Gate 7"};
    contact.DeliveryAddress.City = "Botany";
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(customer.get(), key, version)) << ErrorsText().toStdString();
    ExpectColumns(Sent("import_customer_cards"),
                  {{"address1phone3", "0400 000 000"}, {"address1salutation", "Managing Direct"}});

    // Reads the card back as the target side, by the key NewItem gave, which is the card ID here.
    const auto rows = plugin->getDataSet(TCustomer::StaticClass(), "cardidentification=" + SqlQuote(key));
    ASSERT_EQ(rows->RecordCount(), 1);
    TCustomer loaded(nullptr, caTarget);
    ASSERT_TRUE(plugin->LoadItem(rows.get(), &loaded));
    const TContact& back = loaded.PrimaryContact;
    EXPECT_EQ(loaded.CardID, "C920");
    EXPECT_EQ(loaded.OrgName, "Harbour Pumps");
    EXPECT_EQ(back.Name.GetFull(), "Alex Ng");
    // Phones, fax and email come back in their own fields, and the two street lines come back as a
    // list.
    EXPECT_EQ(QStringList({back.Phone1, back.Phone2, back.Fax, back.Email}),
              QStringList({"02 1111 2222", "02 3333 4444", "02 5555 6666", "alex@harbour.example"}));
    EXPECT_EQ(back.BillingAddress.Street, QStringList({"12 Wharf St", "Level 3"}));
    EXPECT_EQ(QStringList({back.BillingAddress.City, back.BillingAddress.State, back.BillingAddress.PostCode,
                           back.BillingAddress.Country}),
              QStringList({"Sydney", "NSW", "2000", "Australia"}));
    EXPECT_EQ(back.DeliveryAddress.Street, QStringList({"Gate 7"}));
    EXPECT_EQ(back.DeliveryAddress.City, "Botany");
}

// Each case loads one card of its class by condition and compares thirteen fields joined by "|".
TEST_F(MyobCards, CardsLoadFromTheCardViewsAndTheirAddressRows)
{
    MakeCompany();
    // Gives the address rows of card record 2 a contact name that none of the expected lines below
    // contains.
    OnFile("update address set contactname='Jo Contact' where cardrecordid=2");
    const struct {
        const char* name;
        bool useCardID;
        TConduitItemClass kind;
        QString condition;
        QString expected; // CardID|OrgName|Full name|Phone1|Email|street|City|State|PostCode|Country|notes|ABN|credit
    } cases[] = {
        {"company: contact from the first address row", true, TCustomer::StaticClass(), "cardidentification='C001'",
         "C001|Acme Plumbing Pty Ltd|Pat Manager|02 9000 0000|c001@example.com|1 Harbour St|Sydney|NSW|2000|Australia|"
         "Demo card C001||5000"},
        {"person: the name from the card", true, TCustomer::StaticClass(), "cardidentification='C002'",
         "C002||Jo Smith|02 9000 0000|c002@example.com|22 Rose Ave|Parramatta|NSW|2000|Australia|Demo card C002||5000"},
        {"*None loads without a card ID", false, TCustomer::StaticClass(), "name='Walk-in Customer'",
         "|Walk-in Customer|Pat Manager|02 9000 0000|none@example.com|||NSW|2000|Australia|Demo card *None||5000"},
        {"supplier with its ABN", true, TSupplier::StaticClass(), "cardidentification='S001'",
         "S001|Pipe Supplies Ltd|Pat Manager|02 9000 0000|s001@example.com|9 Depot Lane|Botany|NSW|2000|Australia|"
         "Demo card S001|51824753556|5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The *None customer is found by name with card IDs off, and it loads with an empty card
        // ID and no street or city.
        Reconnect([&](TAcctMYOB& p) { p.UseCardID = c.useCardID; });
        const auto rows = plugin->getDataSet(c.kind, c.condition);
        ASSERT_EQ(rows->RecordCount(), 1);
        // Create makes an item of the case's class, so customers and suppliers share this code
        // through TCard.
        const std::unique_ptr<TConduitItem> item = c.kind->Create(nullptr, caTarget);
        ASSERT_TRUE(plugin->LoadItem(rows.get(), item.get()));
        const auto& card = static_cast<const TCard&>(*item);
        const TContact& p = card.PrimaryContact;
        EXPECT_EQ(QStringList({card.CardID, card.OrgName, p.Name.GetFull().trimmed(), p.Phone1, p.Email,
                               p.BillingAddress.Street.join("/"), p.BillingAddress.City, p.BillingAddress.State,
                               p.BillingAddress.PostCode, p.BillingAddress.Country, card.GeneralNotes.join("/"),
                               card.ABN, QString::number(card.CreditLimit)})
                      .join("|"),
                  c.expected);
    }
}

TEST_F(MyobCards, EmployeesAreWrittenAndLoaded)
{
    // Each pass gets its own company file, since both write the same employee, E900 Pat Jones.
    for (bool byCardID : {true, false}) {
        SCOPED_TRACE(byCardID ? "by card ID" : "by name");
        MakeCompany("AUS", folder + (byCardID ? "id.myo" : "name.myo"));
        Reconnect([&](TAcctMYOB& p) { p.UseCardID = byCardID; });
        auto employee = NewEmployeeRecord("E900", "Pat", "Jones");
        employee->Address.Street = {"3 Elm St", "Flat 2"};
        employee->Address.City = "Ryde";
        employee->Address.State = "NSW";
        employee->Mobile = "0411 111 111";
        employee->Title = "Senior Service Technician";
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(employee.get(), key, version)) << ErrorsText().toStdString();
        // The key is the card ID, or "Jones, Pat": last name, comma, first name.
        EXPECT_EQ(key, byCardID ? "E900" : "Jones, Pat");
        // The version is the employee row's changecontrol value.
        EXPECT_EQ(version, Row("select changecontrol from employees where lastname='Jones'"));
        // The card ID is sent in both modes. The title reaches address1salutation as its first
        // fifteen characters, "Senior Service ", which appear without the trailing blank.
        ExpectColumns(Sent("import_employee_cards"),
                      {{"cardid", "E900"},
                       {"colastname", "Jones"},
                       {"firstname", "Pat"},
                       {"address1addressline1", "3 Elm St"},
                       {"address1addressline2", "Flat 2"},
                       {"address1city", "Ryde"},
                       {"address1phone3", "0411 111 111"},
                       {"address1salutation", "Senior Service"}});

        const auto rows = plugin->getDataSet(TEmployee::StaticClass(),
                                             byCardID ? "cardidentification='E900'" : "name='Jones, Pat'");
        ASSERT_EQ(rows->RecordCount(), 1);
        TEmployee loaded(nullptr, caTarget);
        ASSERT_TRUE(plugin->LoadItem(rows.get(), &loaded));
        EXPECT_EQ(QStringList({loaded.EmployeeID, loaded.Name.First, loaded.Name.Last}),
                  QStringList({"E900", "Pat", "Jones"}));
    }
}

TEST_F(MyobCards, SuppliersLoseTheBlanksOfTheirABN)
{
    Reconnect();
    auto supplier = NewCard<TSupplier>("S900", "Tap Traders", "", "");
    // Blanks around and inside a supplier's ABN are removed: " 12 345 678 901 " becomes
    // "12345678901", in the stored row as well.
    supplier->ABN = " 12 345 678 901 ";
    supplier->PrimaryContact.Email = "sales@tap.example";
    supplier->Terms.CodeID = "30D";
    supplier->Terms.Days = 30;
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(supplier.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "S900");
    // Suppliers send no identifiers column, and code 30D with 30 days sends paymentisdue 2, the
    // same as a customer's invoice terms.
    ExpectColumns(Sent("import_supplier_cards"),
                  {{"abn", "12345678901"},
                   {"colastname", "Tap Traders"},
                   {"identifiers", "<absent>"},
                   {"paymentisdue", "2"},
                   {"balanceduedays", "30"}});
    EXPECT_EQ(Row("select abn, paymentisdue, balanceduedays from suppliers where cardidentification='S900'"),
              "12345678901|2|30");
}

// In both modes a name with apostrophes is quoted correctly on insert, and a later update changes
// the same row.
TEST_F(MyobCards, OBriensHardwareKeepsItsApostropheAndIsUpdatedNotDoubled)
{
    for (bool byCardID : {true, false}) {
        SCOPED_TRACE(byCardID ? "by card ID" : "by name");
        MakeCompany("AUS", folder + (byCardID ? "id.myo" : "name.myo"));
        NewPlugin();
        // C003 is deleted from the file first, so only the card written below can carry this name.
        OnFile("delete from customers where cardidentification='C003'");
        Reconnect([&](TAcctMYOB& p) { p.UseCardID = byCardID; });
        auto customer = NewCard<TCustomer>("C003", "O'Brien's Hardware", "", "");
        QString key, version;
        ASSERT_TRUE(plugin->NewItem(customer.get(), key, version)) << ErrorsText().toStdString();
        EXPECT_EQ(key, byCardID ? "C003" : "O'Brien's Hardware");
        // Each apostrophe is doubled in the insert: 'O''Brien''s Hardware'.
        EXPECT_TRUE(Inserts("import_customer_cards").value(0).contains("'O''Brien''s Hardware'"));
        EXPECT_EQ(CustomersNamed("O'Brien's Hardware"), 1);

        // An update that changes the ABN must change the version and leave one customer of that
        // name, so the card is changed in place, not written twice.
        customer->SetAction(caUpdate);
        customer->ABN = "98 765 432 109";
        QString updatedVersion = version;
        ASSERT_TRUE(plugin->UpdateItem(customer.get(), key, updatedVersion)) << ErrorsText().toStdString();
        EXPECT_NE(updatedVersion, version);
        EXPECT_EQ(CustomersNamed("O'Brien's Hardware"), 1);
        EXPECT_EQ(Row("select name, abn from customers where lastname='O''Brien''s Hardware'"),
                  "O'Brien's Hardware|98 765 432 109");
    }
}

// Each failing case must report its error and leave key and version as they were; sent tells
// whether any insert reached the file.
TEST_F(MyobCards, ACardThatCannotBeWrittenOrFoundFailsAndKeepsItsKey)
{
    const struct {
        const char* name;
        bool useCardID;
        QString customerFilter;
        std::function<std::unique_ptr<TConduitItem>()> record;
        QString errors;
        bool sent;
    } cases[] = {
        {"blank customer card ID under card IDs", true, "",
         [] { return NewCard<TCustomer>("  ", "No ID Ltd", "", ""); },
         "-1 : Card ID is empty: cards are matched by card ID, so a card without one cannot be written", false},
        {"blank supplier card ID under card IDs", true, "",
         [] { return NewCard<TSupplier>("", "No ID Supplies", "", ""); },
         "-1 : Card ID is empty: cards are matched by card ID, so a card without one cannot be written", false},
        {"blank employee ID under card IDs", true, "", [] { return NewEmployeeRecord("", "No", "Body"); },
         "-1 : Card ID is empty: cards are matched by card ID, so a card without one cannot be written", false},
        {"written but left out by the customer filter", false, "isindividual='Y'",
         [] { return NewCard<TCustomer>("", "Hidden Co", "", ""); },
         "-1 : Card written but not found again ((lastname='Hidden Co') and (firstname=''))", true},
        {"refused by MYOB: a name too long", true, "",
         [] { return NewCard<TCustomer>("C930", QString(60, 'x'), "", ""); }, "10028 : Value is too long", true},
    };
    // Under card IDs, a blank ID, even one of blanks only, is refused before any insert for
    // customers, suppliers and employees alike. A card hidden by the customer filter is written
    // but not found, and the error gives the match condition. A sixty-character name is sent and
    // refused with the import's own code and text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect([&](TAcctMYOB& p) {
            p.UseCardID = c.useCardID;
            p.CustomerFilter = c.customerFilter;
        });
        const std::unique_ptr<TConduitItem> record = c.record();
        // Preset so the test can tell that the failure left them alone.
        QString key = "before", version = "v0";
        EXPECT_FALSE(plugin->NewItem(record.get(), key, version));
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(key, "before");
        EXPECT_EQ(version, "v0");
        EXPECT_EQ(!Lines("insert into ").isEmpty(), c.sent);
    }
    // By name, a card without an ID is written and found by its name.
    Reconnect([](TAcctMYOB& p) { p.UseCardID = false; });
    auto unnamed = NewCard<TCustomer>("", "No ID Ltd", "", "");
    QString key, version;
    ASSERT_TRUE(plugin->NewItem(unnamed.get(), key, version)) << ErrorsText().toStdString();
    EXPECT_EQ(key, "No ID Ltd");
}

TEST_F(MyobCards, CardMatchConditionDoublesQuotesAndTrims)
{
    Reconnect();
    // Under card IDs only the card ID counts: it is trimmed, its quote is doubled, and it is
    // wrapped in parentheses.
    EXPECT_EQ(plugin->CardMatchCondition(" C'1 ", "ACME", "Jo", "Smith"), "(cardidentification='C''1')");
    plugin->UseCardID = false;
    // By name, an organisation goes in lastname with an empty firstname, trimmed and quoted, and
    // the contact names are not used.
    EXPECT_EQ(plugin->CardMatchCondition("C1", " O'Brien's ", "Jo", "Smith"),
              "(lastname='O''Brien''s') and (firstname='')");
    // A blank organisation falls back to the contact's last and first names, each trimmed and
    // quoted.
    EXPECT_EQ(plugin->CardMatchCondition("C1", "  ", " Jo ", " D'Arcy "), "(lastname='D''Arcy') and (firstname='Jo')");
}
