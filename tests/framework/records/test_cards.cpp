// Customers, suppliers and employees: display texts and what the XML form carries.
#include "fixtures.h"
#include <gtest/gtest.h>

namespace {

// Each name case runs for both customers and suppliers, which are built through their class
// objects. A non-blank OrgName is shown trimmed ("  Acme  " gives "Acme"). A blank OrgName falls
// back to "Last, First", with no blank after the comma when First is empty ("Smith,"). When
// OrgName and both name parts are blank, CardID "CUST01" is shown.
TEST(RecordsCard, AsString)
{
    struct Case {
        const char* orgName;
        const char* first;
        const char* last;
        const char* expected;
    };
    const Case cases[] = {
        {"  Acme  ", "John", "Smith", "Acme"},
        {"", "John", "Smith", "Smith, John"},
        {"   ", "John", "Smith", "Smith, John"},
        {"", "", "Smith", "Smith,"},
        {"", "John", "", ", John"},
        {"", "", "", "CUST01"},
        {"", " ", " ", "CUST01"},
    };
    for (const Case& c : cases) {
        for (TConduitItemClass cls : {TCustomer::StaticClass(), TSupplier::StaticClass()}) {
            auto record = cls->Create(nullptr, caSource);
            auto* card = static_cast<TCard*>(record.get());
            card->CardID = QStringLiteral("CUST01");
            card->OrgName = QString::fromUtf8(c.orgName);
            card->PrimaryContact.Name.First = QString::fromUtf8(c.first);
            card->PrimaryContact.Name.Last = QString::fromUtf8(c.last);
            // With no action set yet, AsString is expected to be empty whatever the fields hold.
            EXPECT_TRUE(card->AsString().isEmpty());
            card->SetAction(caNew);
            EXPECT_EQ(card->AsString(), QString::fromUtf8(c.expected)) << c.orgName << "|" << c.first << "|" << c.last;
        }
    }
}

// Employees use the same trimmed "Last, First" rule as cards. With both name parts empty, AsString
// stays empty and does not fall back to EmployeeID.
TEST(RecordsEmployee, AsString)
{
    struct Case {
        const char* first;
        const char* last;
        const char* expected;
    };
    const Case cases[] = {
        {"John", "Smith", "Smith, John"},
        {" John ", " Smith ", "Smith, John"},
        {"", "Smith", "Smith,"},
        {"John", "", ", John"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        TEmployee employee(nullptr, caSource);
        employee.EmployeeID = QStringLiteral("E1");
        employee.Name.First = QString::fromUtf8(c.first);
        employee.Name.Last = QString::fromUtf8(c.last);
        EXPECT_TRUE(employee.AsString().isEmpty());
        employee.SetAction(caUpdate);
        EXPECT_EQ(employee.AsString(), QString::fromUtf8(c.expected));
    }
}

// FromXML reads the whole record again. Elements missing from the text reset their fields (Status
// to -1, CreditLimit to 0, empty terms and contact) instead of keeping the values FillCard set.
// The CRLF inside GENERALNOTES splits it into two list entries.
TEST(RecordsCard, MissingElementsAndNotes)
{
    TCustomer card(nullptr, caSource);
    FillCard(card);
    card.FromXML(QStringLiteral("<TCustomer><CARDID>C2</CARDID><GENERALNOTES>a\r\nb</GENERALNOTES></TCustomer>"));
    EXPECT_EQ(card.CardID, QStringLiteral("C2"));
    EXPECT_EQ(card.Status, -1);
    EXPECT_EQ(card.CreditLimit, 0);
    EXPECT_EQ(card.GeneralNotes, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(card.TechnicalNotes.isEmpty());
    EXPECT_TRUE(card.Terms.CodeID.isEmpty());
    EXPECT_TRUE(card.PrimaryContact.Name.First.isEmpty());
}

// FromXML appends to OtherContacts and does not replace the list. Reading the same two-contact
// text twice leaves four contacts, and the first contact of the second reading sits at index 2. To
// get a fresh list, start from an empty record.
TEST(RecordsCard, OtherContactsAppend)
{
    TSupplier card(nullptr, caSource);
    card.OtherContacts.Add()->Phone1 = QStringLiteral("first");
    card.OtherContacts.Add()->Phone1 = QStringLiteral("second");
    const QString xml = card.ToXML(QStringLiteral("TSupplier"));

    TSupplier copy(nullptr, caTarget);
    copy.FromXML(xml);
    ASSERT_EQ(copy.OtherContacts.Count(), 2);
    EXPECT_EQ(copy.OtherContacts[0]->Phone1, QStringLiteral("first"));
    EXPECT_EQ(copy.OtherContacts[1]->Phone1, QStringLiteral("second"));
    copy.FromXML(xml);
    ASSERT_EQ(copy.OtherContacts.Count(), 4);
    EXPECT_EQ(copy.OtherContacts[2]->Phone1, QStringLiteral("first"));
}

// Assign copies only the terms' CodeID. The copy keeps its own Description "mine" and Days 14,
// Base stays tbInvoice, and the terms stay on the copy's caTarget side with no owner.
TEST(RecordsCard, TermsTravelAsTheirCodeOnly)
{
    TCustomer card(nullptr, caSource);
    card.Terms.CodeID = QStringLiteral("30D");
    card.Terms.Description = QStringLiteral("30 days");
    card.Terms.Days = 30;
    card.Terms.Base = tbStatement;
    TCustomer copy(nullptr, caTarget);
    copy.Terms.Description = QStringLiteral("mine");
    copy.Terms.Days = 14;
    copy.Assign(&card);
    EXPECT_EQ(copy.Terms.CodeID, QStringLiteral("30D"));
    EXPECT_EQ(copy.Terms.Description, QStringLiteral("mine"));
    EXPECT_EQ(copy.Terms.Days, 14);
    EXPECT_EQ(copy.Terms.Base, tbInvoice);
    EXPECT_EQ(copy.Terms.Account(), caTarget);
    EXPECT_EQ(copy.Terms.Owner(), nullptr);
}

// CopyFrom copies more than the XML form carries: the address Area and MapReference, the full
// terms, the raw XML document, key data, version and action. It replaces the copy's stale contact,
// so the count is 1 and not 2. Account stays caTarget.
TEST(RecordsCard, AWholeCopyKeepsWhatTheXmlFormDoesNot)
{
    TCustomer card(nullptr, caSource);
    FillCard(card);
    card.PrimaryContact.DeliveryAddress.Area = QStringLiteral("NORTH");
    card.PrimaryContact.BillingAddress.MapReference = QStringLiteral("M12");
    card.Terms.Description = QStringLiteral("30 days");
    card.Terms.Days = 30;
    card.Terms.Base = tbStatement;
    card.Terms.SetKeyData(QStringLiteral("T1"));
    card.XML().Root().Add(QStringLiteral("ROW"), QStringLiteral("raw"));
    card.XML().Pack();
    card.SetKeyData(QStringLiteral("CUST01"));
    card.SetVersion(QVariant(QStringLiteral("v7")));
    card.SetAction(caUpdate);

    TCustomer copy(nullptr, caTarget);
    FillContact(*copy.OtherContacts.Add(), QStringLiteral("stale"));
    copy.CopyFrom(card);
    EXPECT_EQ(copy.ToXML(QStringLiteral("C")), card.ToXML(QStringLiteral("C")));
    EXPECT_EQ(copy.OtherContacts.Count(), 1);
    EXPECT_EQ(copy.PrimaryContact.DeliveryAddress.Area, QStringLiteral("NORTH"));
    EXPECT_EQ(copy.PrimaryContact.BillingAddress.MapReference, QStringLiteral("M12"));
    EXPECT_EQ(copy.Terms.Description, QStringLiteral("30 days"));
    EXPECT_EQ(copy.Terms.Days, 30);
    EXPECT_EQ(copy.Terms.Base, tbStatement);
    EXPECT_EQ(copy.Terms.KeyData(), QStringLiteral("T1"));
    EXPECT_EQ(copy.XML().SaveToString(), card.XML().SaveToString());
    EXPECT_EQ(copy.KeyData(), QStringLiteral("CUST01"));
    EXPECT_EQ(copy.Version(), QVariant(QStringLiteral("v7")));
    EXPECT_EQ(copy.Action(), caUpdate);
    EXPECT_EQ(copy.Account(), caTarget);

    // The copy is deep. Editing the copy's contact and XML document leaves the original's email
    // and its one XML child unchanged.
    copy.OtherContacts[0]->Email = QStringLiteral("new@example.com");
    copy.XML().Root().Add(QStringLiteral("MORE"));
    EXPECT_EQ(card.OtherContacts[0]->Email, QStringLiteral("O1@example.com"));
    EXPECT_EQ(card.XML().Root().Count(), 1);
}

// A card written into another document with WriteObject under "CUSTOMER" can be read back from
// ChildXml. Written under the same root name, it gives the same text as the original.
TEST(RecordsCard, NestsIntoAnOwnerUnderItsElementName)
{
    // A transaction carries its customer as a part.
    TCustomer customer(nullptr, caSource);
    FillCard(customer);
    TXmlDocument doc;
    XmlForm::Begin(doc, QString(), QStringLiteral("TInvoice"));
    XmlForm::WriteString(doc.Root(), QStringLiteral("INVOICEID"), QStringLiteral("I1"));
    XmlForm::WriteObject(doc.Root(), QStringLiteral("CUSTOMER"), customer);
    TCustomer read(nullptr, caSource);
    read.FromXML(XmlForm::ChildXml(doc.Root(), QStringLiteral("CUSTOMER")));
    EXPECT_EQ(read.ToXML(QStringLiteral("CUSTOMER")), customer.ToXML(QStringLiteral("CUSTOMER")));
}

// Assign keeps the time part of DateOfBirth; the two values are compared as floating point.
// FromXML then reads the unparseable DATEOFBIRTH as 0 and resets fields whose elements are
// missing. The employee's identifier is read from the element ID.
TEST(RecordsEmployee, DateOfBirthAndMissingElements)
{
    TEmployee employee(nullptr, caSource);
    FillEmployee(employee);
    employee.DateOfBirth = EncodeDate(1975, 2, 28) + EncodeTime(6, 5, 4, 0);
    TEmployee copy(nullptr, caTarget);
    copy.Assign(&employee);
    EXPECT_DOUBLE_EQ(copy.DateOfBirth, employee.DateOfBirth);
    EXPECT_EQ(copy.Name.Middle, QStringLiteral("Paul"));

    copy.FromXML(QStringLiteral("<TEmployee><ID>E9</ID><DATEOFBIRTH>not a date</DATEOFBIRTH></TEmployee>"));
    EXPECT_EQ(copy.EmployeeID, QStringLiteral("E9"));
    EXPECT_EQ(copy.DateOfBirth, 0);
    EXPECT_EQ(copy.PayRate, 0);
    EXPECT_TRUE(copy.Address.Street.isEmpty());
    EXPECT_TRUE(copy.Name.First.isEmpty());
}

} // namespace
