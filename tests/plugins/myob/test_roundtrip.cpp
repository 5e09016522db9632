// Every kind the MYOB plugin updates, read as a scan and ID matching read it and written back by its
// update: the company file is the same afterwards, row for row and column for column, change stamps
// included. A card given only what Vardun carries changes only what Vardun changed.
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Product.h"
#include "MyobFixture.h"
#include <functional>

using namespace myobfixture;

namespace {

struct TKind {
    const char* Name;
    TConduitItemClass (*Class)();
};

const TKind kKinds[] = {
    {"customers", &TCustomer::StaticClass}, {"suppliers", &TSupplier::StaticClass},
    {"employees", &TEmployee::StaticClass}, {"GL codes", &TGLCode::StaticClass},
    {"products", &TProduct::StaticClass},
};

// A record of the kind as a scan reads it, with its key and version.
struct TRead {
    std::unique_ptr<TConduitItem> Item;
    QString Key, Version;
};

// The columns a list of changes names, without their values.
QStringList ChangedColumns(const QStringList& changes)
{
    QStringList columns;
    for (const QString& change : changes)
        columns << change.section(QLatin1Char(':'), 0, 0);
    return columns;
}

// A customer as Vardun carries it, made from the card MYOB holds: its ID and names, phones, e-mail
// and addresses, and what only Vardun has (terms, a customer type, a status, further contacts);
// no mobile, no salutation, no notes.
std::unique_ptr<TCustomer> AsVardunCarriesIt(const TCustomer& held)
{
    auto card = std::make_unique<TCustomer>(nullptr, caSource);
    card->CardID = held.CardID;
    card->OrgName = held.OrgName;
    card->CreditLimit = held.CreditLimit;
    card->ABN = held.ABN;
    const TContact& from = held.PrimaryContact;
    TContact& to = card->PrimaryContact;
    to.Name = from.Name;
    to.Phone1 = from.Phone1;
    to.Phone2 = from.Phone2;
    to.Fax = from.Fax;
    to.Email = from.Email;
    to.BillingAddress = from.BillingAddress;
    to.DeliveryAddress = from.DeliveryAddress;
    card->Terms.CodeID = "NET30";
    card->Terms.Days = 30;
    card->CustomerCode = "TRADE";
    card->Status = 1;
    card->OtherContacts.Add()->Name.SetFull("Pat Jones");
    return card;
}

} // namespace

class MyobRoundTrip : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        MakeFilledCompany(folder + QStringLiteral("company.myo"));
    }

    // The demo company at File with every column of the cards' address rows and of the items given
    // where the demo leaves one empty (a second street line and a delivery address, every phone,
    // fax, web address, identifiers, an ABN; an item that shows its description), and NULLs left
    // where MYOB keeps them (the contact name of a person's card).
    void MakeFilledCompany(const QString& file)
    {
        MakeCompany(QStringLiteral("AUS"), file);
        OnFile("update Address set Street='Level 4' || char(13, 10) || '1 Harbour St' || char(13, 10) || 'Rear door', "
               "Phone2='02 9000 0002', Phone3='0400 000 003', Fax='02 9000 0009', WWW='acme.example' "
               "where CardRecordID=1 and Location=1");
        OnFile(
            "update Address set Street='Dock 2' || char(13, 10) || '3 Wharf Rd', City='Pyrmont', State='NSW', "
            "Postcode='2009', Country='Australia', Phone1='02 9111 0001' where Location=2 and CardRecordID in (1, 2)");
        OnFile("update Address set Phone2='02 9222 0002', Phone3='0400 222 003', Fax='02 9222 0009' "
               "where CardRecordID in (2, 5, 7)");
        OnFile("update Customers set Identifiers='KEYACCT', ABN='12 345 678 901' where CardRecordID=1");
        OnFile("update Items set UseDescription='Y', ItemDescription='Thermostatic mixer valve', Picture='valve.png' "
               "where ItemNumber='P200'");
    }

    void Reconnect(bool useCardID)
    {
        NewPlugin();
        plugin->UseCardID = useCardID;
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    }

    std::vector<TRead> ReadAll(TConduitItemClass itemClass, const QString& filter = QString())
    {
        std::vector<TRead> read;
        const std::unique_ptr<TDataSet> rows = plugin->getDataSet(itemClass, filter);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            TRead r{itemClass->Create(nullptr, caSource), plugin->getKey(itemClass, rows.get()),
                    plugin->getVersion(itemClass, rows.get())};
            TAccount::DataSetToXML(rows.get(), &r.Item->XML().Root());
            EXPECT_TRUE(plugin->LoadItem(rows.get(), r.Item.get())) << r.Key.toStdString();
            read.push_back(std::move(r));
        }
        return read;
    }
};

TEST_F(MyobRoundTrip, EveryKindReadAndWrittenBackLeavesTheCompanyFileAsItWas)
{
    for (const bool useCardID : {true, false}) {
        Reconnect(useCardID);
        for (const TKind& kind : kKinds) {
            SCOPED_TRACE(std::string(kind.Name) + (useCardID ? " by card ID" : " by name"));
            const TSqliteDump before = SqliteDump(company);
            std::vector<TRead> records = ReadAll(kind.Class());
            EXPECT_FALSE(records.empty());
            for (TRead& r : records) {
                QString version;
                ASSERT_TRUE(plugin->UpdateItem(r.Item.get(), r.Key, version))
                    << r.Key.toStdString() << ": " << ErrorsText().toStdString();
                EXPECT_EQ(version, r.Version) << r.Key.toStdString();
            }
            EXPECT_EQ(DumpChanges(before, SqliteDump(company)), QStringList());
            EXPECT_EQ(Lines("Importing "), QStringList());
        }
    }
}

// Each case changes one thing in the card as Vardun carries it: MYOB's card and its address rows
// change only there, with a new change stamp; its salutation, third phone, notes, identifiers and
// terms stay, and nothing held as NULL becomes empty.
TEST_F(MyobRoundTrip, ACardFromVardunChangesOnlyWhatVardunChanged)
{
    struct Case {
        const char* Name;
        std::function<void(TCustomer&)> Change;
        QStringList Columns;
    };
    const Case cases[] = {
        {"nothing", [](TCustomer&) {}, {}},
        {"the e-mail",
         [](TCustomer& c) { c.PrimaryContact.Email = "office@acme.example"; },
         {"Address#1 Email", "Customers#1 ChangeControl"}},
        {"a mobile",
         [](TCustomer& c) { c.PrimaryContact.Mobile = "0411 111 111"; },
         {"Address#1 Phone3", "Customers#1 ChangeControl"}},
        {"a salutation",
         [](TCustomer& c) { c.PrimaryContact.Title = "Dr"; },
         {"Address#1 Salutation", "Customers#1 ChangeControl"}},
        {"the delivery street",
         [](TCustomer& c) {
             c.PrimaryContact.DeliveryAddress.Street = {"Dock 3", "3 Wharf Rd"};
         },
         {"Address#2 Street", "Customers#1 ChangeControl"}},
        {"the terms",
         [](TCustomer& c) { c.Terms.Days = 14; },
         {"Customers#1 BalanceDueDays", "Customers#1 ChangeControl"}},
        {"a phone cleared (an update never empties a value)",
         [](TCustomer& c) { c.PrimaryContact.Phone2.clear(); },
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewPlugin();
        MakeFilledCompany(folder + QStringLiteral("case%1.myo").arg(++n));
        Reconnect(true);
        std::vector<TRead> records = ReadAll(TCustomer::StaticClass(), "cardidentification='C001'");
        ASSERT_EQ(records.size(), 1u);
        auto card = AsVardunCarriesIt(static_cast<const TCustomer&>(*records.front().Item));
        c.Change(*card);
        const TSqliteDump before = SqliteDump(company);
        QString version;
        ASSERT_TRUE(plugin->UpdateItem(card.get(), "C001", version)) << ErrorsText().toStdString();
        EXPECT_EQ(ReadAll(TCustomer::StaticClass(), "cardidentification='C001'").front().Version, version);
        // A connection that wrote holds the file until it closes.
        plugin.reset();
        const QStringList changes = DumpChanges(before, SqliteDump(company));
        EXPECT_EQ(ChangedColumns(changes), c.Columns) << changes.join('\n').toStdString();
    }
}
