// Customers and suppliers read from and written into Vardun's customer and contacts tables.
#include "Conduit_Card.h"
#include "Format.h"
#include "VardunServer.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// A card as a scan loads it: the row into the XML form, then the plugin's loader.
template <typename Card = TCustomer>
std::unique_ptr<Card> Loaded(TVardunWorld& w, const QString& id)
{
    const TConduitItemClass cls = Card::StaticClass();
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(cls, "customerid==" + VfpString(id));
    // EXPECT rather than ASSERT keeps the helper going and returning a card, since googletest's
    // ASSERT macros can only be used in functions returning void.
    EXPECT_EQ(rows->RecordCount(), 1) << id.toStdString();
    auto card = std::make_unique<Card>(nullptr, caSource);
    // The row is copied into the card's XML root before the loader runs, as a scan does, so tests
    // can read the same columns back from the XML (customerid, CONTACT, BILLCUSTOMER) alongside
    // the loaded fields.
    TAccount::DataSetToXML(rows.get(), &card->XML().Root());
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), card.get()));
    return card;
}

// Returns the first selected value of the customer row, or the marker "(none)" when no row has the
// ID, so a removed card can be told apart from one whose column is blank.
QString Value(TVardunWorld& w, const QString& id, const char* column)
{
    const QStringList rows = w.Rows(
        QStringLiteral("select %1 from customer where customerid==%2").arg(QLatin1String(column), VfpString(id)));
    return rows.isEmpty() ? QStringLiteral("(none)") : rows.first();
}

// Rows come back as "seq|firstname|lastname|conttitle" and are ordered by seq, so expectations can
// list contacts in the order they were numbered.
QStringList Contacts(TVardunWorld& w, const QString& id)
{
    return w.Rows("select seq, firstname, lastname, conttitle from contacts where customerid==" + VfpString(id)
                  + " order by seq");
}

TEST(VardunCards, ACustomerAsAScanLoadsIt)
{
    TVardunWorld w;
    auto card = Loaded(w, "C001");
    EXPECT_EQ(card->CardID, "C001");
    EXPECT_EQ(card->OrgName, "Acme Plumbing Pty Ltd");
    EXPECT_EQ(card->TaxCode, "GST");
    EXPECT_EQ(card->Terms.CodeID, "NET30");
    EXPECT_EQ(card->Terms.Days, 30);
    EXPECT_EQ(card->CreditLimit, 5000);
    EXPECT_EQ(card->CustomerCode, "TRADE");
    EXPECT_EQ(card->Status, 0);
    const TContact& primary = card->PrimaryContact;
    EXPECT_EQ(primary.Phone1, "02 9000 1001");
    EXPECT_EQ(primary.Email, "accounts@acme.example");
    // Each line of the delivery address becomes one entry of Street.
    EXPECT_EQ(primary.DeliveryAddress.Street, (QStringList{"Unit 2", "40 Harbour Road"}));
    EXPECT_EQ(primary.DeliveryAddress.City, "Springfield");
    EXPECT_EQ(primary.DeliveryAddress.Country, "Australia");
    EXPECT_EQ(primary.DeliveryAddress.Area, "NORTH");
    // Without an address parsing table the billing address's city line stays a line of the street.
    EXPECT_EQ(primary.BillingAddress.Street, (QStringList{"Unit 2", "40 Harbour Road", "Springfield NSW 2000"}));
    // ASSERT, because index 0 is read next and an empty list would make that read invalid.
    ASSERT_EQ(card->OtherContacts.Count(), 1);
    const TContact* other = card->OtherContacts[0];
    EXPECT_EQ(other->Name.First, "Pat");
    EXPECT_EQ(other->Name.Last, "Jones");
    EXPECT_EQ(other->Phone1, "02 9000 1001"); // contacts keep their phones the other way round
    EXPECT_EQ(other->Title, "Manager");
    // The other contacts also reach the card's XML as CONTACT elements named by the contacts
    // table's columns.
    const TXmlElement* contact = card->XML().Root().Find("CONTACT");
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->Find("firstname")->Value(), "Pat");
    EXPECT_EQ(card->XML().Root().Find("customerid")->Value(), "C001");

    // With LoadClientContacts off, the same customer loads with no other contacts.
    w.Plugin->LoadClientContacts = false;
    EXPECT_EQ(Loaded(w, "C001")->OtherContacts.Count(), 0);
    // A blank defterms leaves the card's terms days at 0.
    w.Exec("update customer set defterms=\"\" where customerid==\"C002\"");
    EXPECT_EQ(Loaded(w, "C002")->Terms.Days, 0);
}

// The status column as read, the card's status given to the write, the column written. A card that
// gives no status (0) leaves the column as it is, also a value Vardun does not define.
TEST(VardunCards, StatusReadAndWrittenBack)
{
    TVardunWorld w;
    struct Case {
        int column, status, given, written;
    };
    // Traced: {1, 0, 2, 3} reads column 1 as status 0, and a card given 2 writes 3; {3, 2, 0, 3}
    // reads 3 as 2, and given 0 leaves 3 in place; {0, 0, 2, 3} reads 0 as 0, and given 2 writes
    // 3.
    const Case cases[] = {{1, 0, 2, 3}, {2, 1, 1, 2}, {3, 2, 1, 2}, {3, 2, 0, 3}, {0, 0, 0, 0}, {0, 0, 2, 3}};
    for (const Case& c : cases) {
        // The column is set before each load, so every case reads its own value whatever the
        // previous case wrote.
        w.Exec(QStringLiteral("update customer set status=%1 where customerid==\"C002\"").arg(c.column));
        auto card = Loaded(w, "C002");
        EXPECT_EQ(card->Status, c.status) << c.column;
        card->Status = c.given;
        QString version;
        // The version out-parameter is required by UpdateItem but not checked here.
        ASSERT_TRUE(w.Plugin->UpdateItem(card.get(), "C002", version));
        EXPECT_EQ(Value(w, "C002", "status"), QString::number(c.written)) << c.column << " " << c.given;
    }
}

TEST(VardunCards, BillingEmail)
{
    struct Case {
        bool allow;
        const char* bemail;
        const char* email;
    };
    const Case cases[] = {
        {true, "bills@acme.example", "bills@acme.example"},
        {true, "", "accounts@acme.example"},
        {false, "bills@acme.example", "accounts@acme.example"},
    };
    for (const Case& c : cases) {
        // The world is local to the loop body, so each case's plugin flag and bemail start afresh.
        TVardunWorld w;
        w.Plugin->CustomerAllowBillingEmail = c.allow;
        w.Exec(QStringLiteral("update customer set bemail=\"%1\" where customerid==\"C001\"")
                   .arg(QLatin1String(c.bemail)));
        EXPECT_EQ(Loaded(w, "C001")->PrimaryContact.Email, QLatin1String(c.email)) << c.allow << c.bemail;
    }
}

// The billing address of a card billed to another customer comes from that customer.
TEST(VardunCards, BillingCustomerOfItsOwn)
{
    TVardunWorld w;
    w.Exec("update customer set billcust=\"C003\" where customerid==\"C001\"");
    auto card = Loaded(w, "C001");
    // C003's billing lines replace C001's own, while the card and its customerid stay C001.
    EXPECT_EQ(card->PrimaryContact.BillingAddress.Street, (QStringList{"88 Main Street", "Springfield NSW 2000"}));
    EXPECT_EQ(card->XML().Root().Find("customerid")->Value(), "C001");
    // The billing customer's row is attached to the XML under BILLCUSTOMER.
    const TXmlElement* billing = card->XML().Root().Find("BILLCUSTOMER");
    ASSERT_NE(billing, nullptr);
    EXPECT_EQ(billing->Find("orgname")->Value(), "O'Brien's Hardware");

    // With C003's billadd blank, its billing address is built from address, city and postalcode;
    // state and country still come from C003's untouched row.
    w.Exec("update customer set billadd=\"\", address=\"PO Box 7\", city=\"Ogdenville\", postalcode=\"3001\" "
           "where customerid==\"C003\"");
    auto billedCard = Loaded(w, "C001");
    const TContactAddress& billed = billedCard->PrimaryContact.BillingAddress;
    EXPECT_EQ(billed.Street, QStringList{"PO Box 7"});
    EXPECT_EQ(billed.City, "Ogdenville");
    EXPECT_EQ(billed.State, "NSW");
    EXPECT_EQ(billed.PostCode, "3001");
    EXPECT_EQ(billed.Country, "Australia");

    // A billcust that names no customer gives an empty billing street, and the load still
    // succeeds.
    w.Exec("update customer set billcust=\"NOSUCH\" where customerid==\"C001\"");
    EXPECT_TRUE(Loaded(w, "C001")->PrimaryContact.BillingAddress.Street.isEmpty());
}

TEST(VardunCards, NewCustomerUnderAnotherKeyColumn)
{
    TVardunWorld w;
    // The account column becomes the key by which this customer is found, updated and deleted.
    w.Plugin->ClientKeyField = "ACCOUNT";
    TCustomer card(nullptr, caTarget);
    card.CardID = "cust9";
    card.OrgName = "Ninth Customer";
    card.PrimaryContact.Phone1 = "02 1111 2222";
    // "abc12" comes back as "ABC12", and CardID "cust9" is stored as "CUST9"; a new row gets
    // version "1" and the update below "2".
    QString key = "abc12", version;
    ASSERT_TRUE(w.Plugin->NewItem(&card, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "ABC12");
    EXPECT_EQ(version, "1");
    // Type 1 marks a customer row; the Suppliers test expects 2 for suppliers.
    EXPECT_EQ(w.Rows("select account, type, orgname, workphone from customer where customerid==\"CUST9\""),
              QStringList{"ABC12|1|Ninth Customer|02 1111 2222"});
    // Found again by its key column: no second row.
    card.OrgName = "Ninth Customer Ltd";
    ASSERT_TRUE(w.Plugin->UpdateItem(&card, "ABC12", version));
    EXPECT_EQ(version, "2");
    EXPECT_EQ(w.Rows("select orgname from customer where account==\"ABC12\""), QStringList{"Ninth Customer Ltd"});
    // A delete that finds no row still returns true.
    EXPECT_TRUE(w.Plugin->DeleteItem(&card, "ABC12"));
    EXPECT_EQ(w.Rows("select orgname from customer where account==\"ABC12\""), QStringList());
    EXPECT_TRUE(w.Plugin->DeleteItem(&card, "ABC12")); // already gone: nothing to do
}

// A card without an ID would write a row with a blank key, which the next such card overwrites.
TEST(VardunCards, ACardWithoutAnIdIsRefused)
{
    TVardunWorld w;
    // The row count is taken first, to show that neither refused attempt inserts anything.
    const int before = w.Rows("select customerid from customer").size();
    TCustomer customer(nullptr, caTarget);
    customer.OrgName = "Nameless";
    // The ID is refused both under customerid with a blank key and under ACCOUNT with a real key,
    // since the card itself has no CardID.
    QString key = " ", version;
    EXPECT_FALSE(w.Plugin->NewItem(&customer, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The customer has no ID");
    w.Plugin->ClientKeyField = "ACCOUNT";
    key = "ACC1";
    EXPECT_FALSE(w.Plugin->NewItem(&customer, key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The customer has no ID");
    EXPECT_EQ(w.Rows("select customerid from customer").size(), before);
    // The refused write leaves the customer table closed.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("customer"));
}

TEST(VardunCards, FieldFilteringWritesOnlyTheListedColumnsOfAnExistingCard)
{
    TVardunWorld w;
    // Only ORGNAME carries "true": workphone, which is not listed, keeps its stored number, and
    // FAX, listed with an empty value, does not take the card's fax.
    w.Plugin->CustomerFieldFiltering = true;
    w.Plugin->CustomerFieldList = {"ORGNAME=true", "FAX="};
    auto card = Loaded(w, "C001");
    card->OrgName = "Acme Plumbing Group";
    card->PrimaryContact.Phone1 = "09 9999 9999";
    card->PrimaryContact.Fax = "09 8888 8888";
    // Clearing the card's contacts does not delete the stored contact, as the check below shows.
    card->OtherContacts.Clear();
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(card.get(), "C001", version));
    EXPECT_EQ(w.Rows("select orgname, workphone, fax from customer where customerid==\"C001\""),
              QStringList{"Acme Plumbing Group|02 9000 1001|"});
    // A card that carries no further contacts leaves Vardun's as they are.
    EXPECT_EQ(Contacts(w, "C001"), QStringList{"1|Pat|Jones|Manager"});

    // A new card is written whole.
    TCustomer fresh(nullptr, caTarget);
    // The new card's fax is written even though FAX is not enabled in the filter list.
    fresh.CardID = "C010";
    fresh.OrgName = "Tenth";
    fresh.PrimaryContact.Fax = "02 5555 5555";
    QString key = "C010";
    ASSERT_TRUE(w.Plugin->NewItem(&fresh, key, version));
    EXPECT_EQ(w.Rows("select orgname, fax, type from customer where customerid==\"C010\""),
              QStringList{"Tenth|02 5555 5555|1"});
}

TEST(VardunCards, Addresses)
{
    TVardunWorld w;
    struct Case {
        const char* name;
        QStringList delivery, billing;
        QString billID;
        QString address, city, billcust, billadd;
    };
    // Address lines are stored with CRLF endings; billadd holds the billing street plus a "BOURKE
    // NSW  2840" line only when no BillID is given, while a BillID goes to billcust and leaves
    // billadd blank. With no delivery address, the billing street and city fill address and city.
    const Case cases[] = {
        {"delivery and billing",
         {"1 Long Road"},
         {"PO Box 9"},
         "",
         "1 Long Road\r\n",
         "Dubbo",
         "",
         "PO Box 9\r\nBOURKE  NSW  2840\r\n"},
        {"delivery billed to a card", {"1 Long Road"}, {"PO Box 9"}, "C003", "1 Long Road\r\n", "Dubbo", "C003", ""},
        {"billing only", {}, {"PO Box 9"}, "C003", "PO Box 9\r\n", "Bourke", "C003", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        TCustomer card(nullptr, caTarget);
        // Each case writes its own customer, A1 to A3.
        card.CardID = QStringLiteral("A%1").arg(++n);
        card.BillID = c.billID;
        TContactAddress& delivery = card.PrimaryContact.DeliveryAddress;
        // The billing-only case leaves the delivery address wholly empty.
        if (!c.delivery.isEmpty()) {
            delivery.Street = c.delivery;
            delivery.City = "Dubbo";
            delivery.State = "NSW";
            delivery.PostCode = "2830";
        }
        TContactAddress& billing = card.PrimaryContact.BillingAddress;
        billing.Street = c.billing;
        billing.City = "Bourke";
        billing.State = "NSW";
        billing.PostCode = "2840";
        QString key = card.CardID, version;
        ASSERT_TRUE(w.Plugin->NewItem(&card, key, version)) << c.name;
        const QString id = card.CardID;
        EXPECT_EQ(Value(w, id, "address"), c.address) << c.name;
        EXPECT_EQ(Value(w, id, "city"), c.city) << c.name;
        // State is NSW in all cases, taken from delivery or billing.
        EXPECT_EQ(Value(w, id, "state"), "NSW") << c.name;
        EXPECT_EQ(Value(w, id, "billcust"), c.billcust) << c.name;
        EXPECT_EQ(Value(w, id, "billadd"), c.billadd) << c.name;
    }
}

// Further contacts are matched by name, in any letter case: a match takes what the card's contact
// gives (here its name's letter case and a title) and keeps what it does not, a new name is added
// under the next number with its phones, and a contact the card does not carry stays. Written back
// as read, nothing is deleted, added or numbered again.
TEST(VardunCards, ContactsAreMatchedByNameNeverDroppedOrAddedAgain)
{
    TVardunWorld w;
    EXPECT_EQ(Contacts(w, "C001"), QStringList{"1|Pat|Jones|Manager"});
    // Pat's phone and email, held to show that a match keeps columns the card does not give.
    const QStringList patHeld = w.Rows("select phonenum, email from contacts where seq=1");
    EXPECT_EQ(patHeld, QStringList{"02 9000 1001|accounts@acme.example"});
    const QString lee = "select phonenum, email from contacts where lastname==\"Lee\"";
    // CONTSEQ in sysvar holds the number the next new contact takes.
    auto counter = [&] { return w.Rows("select val_n from sysvar where var==\"CONTSEQ\"").first().toInt(); };
    const int next = counter();

    auto card = Loaded(w, "C001");
    card->OtherContacts.Clear();
    // "pat jones" matches the stored "Pat Jones" despite the letter case.
    TContact* pat = card->OtherContacts.Add();
    pat->Name.SetFull("pat jones");
    pat->Title = "Director";
    TContact* ann = card->OtherContacts.Add();
    ann->Name.SetFull("Ann Lee");
    ann->Title = "Buyer";
    ann->Phone1 = "02 1234 5678";
    ann->Email = "ann@acme.example";
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(card.get(), "C001", version));
    // Pat keeps seq 1 with the card's lower-case name and title; Ann is numbered with the
    // counter's value.
    EXPECT_EQ(Contacts(w, "C001"), (QStringList{"1|pat|jones|Director", QStringLiteral("%1|Ann|Lee|Buyer").arg(next)}));
    EXPECT_EQ(w.Rows("select phonenum, email from contacts where seq=1"), patHeld);
    EXPECT_EQ(w.Rows(lee), QStringList{"02 1234 5678|ann@acme.example"});
    // One new contact moves the counter on by exactly one.
    EXPECT_EQ(counter(), next + 1);

    // Bo Chan is new; Ann and Pat are not carried this time and stay as they are.
    card->OtherContacts.Clear();
    // Bo Chan is numbered next + 1, the counter's value after Ann.
    card->OtherContacts.Add()->Name.SetFull("Bo Chan");
    ASSERT_TRUE(w.Plugin->UpdateItem(card.get(), "C001", version));
    // Snapshot of every contact column, compared after a write-back below.
    const QStringList all = w.Rows("select * from contacts order by seq");
    EXPECT_EQ(Contacts(w, "C001"),
              (QStringList{"1|pat|jones|Director", QStringLiteral("%1|Ann|Lee|Buyer").arg(next),
                           QStringLiteral("%1|Bo|Chan|").arg(next + 1)}));

    // Reloading gives all three contacts; writing them back unchanged must leave every row and the
    // counter as they were.
    auto again = Loaded(w, "C001");
    ASSERT_EQ(again->OtherContacts.Count(), 3);
    ASSERT_TRUE(w.Plugin->UpdateItem(again.get(), "C001", version));
    EXPECT_EQ(w.Rows("select * from contacts order by seq"), all);
    EXPECT_EQ(counter(), next + 2);
    // Another customer's contact is not touched.
    EXPECT_EQ(Contacts(w, "C002").size(), 1);
    // The contacts table is closed once the writes end.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("contacts"));
}

TEST(VardunCards, Suppliers)
{
    TVardunWorld w;
    TSupplier supplier(nullptr, caTarget);
    supplier.CardID = "s009";
    supplier.OrgName = "Ninth Supplies";
    supplier.OtherContacts.Add()->Name.SetFull("Cy Young");
    QString key = "s009", version;
    ASSERT_TRUE(w.Plugin->NewItem(&supplier, key, version));
    // Unlike customers, "s009" is not turned to upper case in the key or customerid.
    EXPECT_EQ(key, "s009"); // suppliers keep the key as it came
    EXPECT_EQ(w.Rows("select type, orgname from customer where customerid==\"s009\""), QStringList{"2|Ninth Supplies"});
    // The supplier's one contact is written with it.
    EXPECT_EQ(Contacts(w, "s009").size(), 1);
    supplier.OrgName = "Ninth Supplies Ltd";
    ASSERT_TRUE(w.Plugin->UpdateItem(&supplier, "s009", version));
    EXPECT_EQ(w.Rows("select orgname from customer where type=2 and orgname like \"Ninth%\""),
              QStringList{"Ninth Supplies Ltd"});
    // Loaded reads a supplier by the same customerid condition.
    EXPECT_EQ(Loaded<TSupplier>(w, "s009")->OtherContacts.Count(), 1);

    // Under another key column the supplier's own ID comes from its key when it has none, and the
    // supplier is known by customerid from then on.
    w.Plugin->SupplierKeyField = "ACCOUNT";
    TSupplier other(nullptr, caTarget);
    // The key data is "S-77" while the incoming key is "ACC77"; after NewItem the key is "S-77"
    // and account holds "ACC77".
    other.SetKeyData("S-77");
    other.OrgName = "Seventy Seven";
    key = "ACC77";
    ASSERT_TRUE(w.Plugin->NewItem(&other, key, version));
    EXPECT_EQ(key, "S-77");
    EXPECT_EQ(w.Rows("select account, customerid from customer where orgname==\"Seventy Seven\""),
              QStringList{"ACC77|S-77"});
    other.OrgName = "Seventy Seven Pty";
    // Update and delete use the returned key "S-77", so they look the supplier up by customerid.
    ASSERT_TRUE(w.Plugin->UpdateItem(&other, key, version));
    EXPECT_EQ(w.Rows("select orgname from customer where customerid==\"S-77\""), QStringList{"Seventy Seven Pty"});
    EXPECT_TRUE(w.Plugin->DeleteItem(&other, key));
    // "(none)" shows that the row is gone.
    EXPECT_EQ(Value(w, "S-77", "orgname"), "(none)");
}

// A column Vardun refuses is logged and skipped; the card is still written.
TEST(VardunCards, ARefusedColumnIsLoggedAndTheWriteGoesOn)
{
    TVardunWorld w;
    // Technical notes are pointed at a column the customer table lacks.
    w.Plugin->CustomerTechnicalNotesField = "nosuchcolumn";
    TCustomer card(nullptr, caTarget);
    card.CardID = "C020";
    card.OrgName = "Twentieth";
    card.TechnicalNotes = QStringList{"Dog on site"};
    QString key = "C020", version;
    ASSERT_TRUE(w.Plugin->NewItem(&card, key, version));
    // The logged value shows the note line ending in CRLF, as stored address lines do.
    EXPECT_TRUE(w.Lines().contains("- Error updating [customer->nosuchcolumn] with \"Dog on site\r\n\""))
        << w.Lines().join('\n').toStdString();
    // The other columns are still written.
    EXPECT_EQ(Value(w, "C020", "orgname"), "Twentieth");
}

// IDs holding quotes reach Vardun unchanged in meaning.
TEST(VardunCards, AnIdWithQuotes)
{
    TVardunWorld w;
    TCustomer card(nullptr, caTarget);
    // The ID holds both a double and a single quote.
    card.CardID = "O\"NEIL'S";
    card.OrgName = "O'Neil's";
    card.OtherContacts.Add()->Name.SetFull("Kim O'Neil");
    QString key = card.CardID, version;
    ASSERT_TRUE(w.Plugin->NewItem(&card, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // The key comes back exactly as given.
    EXPECT_EQ(key, "O\"NEIL'S");
    ASSERT_TRUE(w.Plugin->UpdateItem(&card, key, version));
    EXPECT_EQ(w.Rows("select customerid from customer where orgname==\"O'Neil's\""), QStringList{"O\"NEIL'S"});
    // The contact is found under the quoted ID too.
    EXPECT_EQ(Loaded(w, key)->OtherContacts.Count(), 1);
    EXPECT_TRUE(w.Plugin->DeleteItem(&card, key));
    EXPECT_EQ(w.Rows("select customerid from customer where orgname==\"O'Neil's\""), QStringList());
}

} // namespace
