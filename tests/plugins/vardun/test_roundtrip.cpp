// Every kind the Vardun plugin updates, read as ID matching and a scan read it and written back by
// its update: the Vardun data folder is the same afterwards, row for row and column for column. A
// card given only what another system carries changes only what that system changed.
#include "Acct_Base_Paths.h"
#include "Acct_Base_Registry.h"
#include "Conduit_AreaCode.h"
#include "Conduit_Assignment.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Code.h"
#include "Conduit_DepartmentCode.h"
#include "Conduit_Employee.h"
#include "Conduit_EmployeeCode.h"
#include "Conduit_FaultCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCard.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_LocationCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_PriorityCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Quotation.h"
#include "Conduit_RepairCode.h"
#include "Conduit_ScheduleCode.h"
#include "Conduit_Script.h"
#include "Conduit_ServiceCode.h"
#include "Conduit_StatusCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include "TestSupport.h"
#include "vardun_fixture.h"
#include <QFile>
#include <functional>

using namespace vardun_test;

namespace {

// Every column of the rows the writers touch given a value where the demo leaves one empty: phones,
// e-mails, a salutation, a middle name, several fully filled contacts, addresses of several lines,
// a billing address with its city and country lines, notes, dates and costs; and a locale table, so
// that the billing address is read back into city, state and post code.
void FillEveryField(TVardunWorld& w)
{
    QFile locale(ProfileDir() + QStringLiteral("locale.dat"));
    ASSERT_TRUE(locale.open(QIODevice::WriteOnly));
    locale.write("[Countries]\r\nAustralia=Australia\r\n[States]\r\nNSW=NSW\r\nACT=ACT\r\nVIC=VIC\r\n");
    locale.close();
    w.Exec("update customer set firstname=\"Pat\", middlename=\"Q\", lastname=\"Jones\", conttitle=\"Mr\", "
           "weburl=\"www.acme.example\", phonenum=\"02 9000 1002\", fax=\"02 9000 1009\", mobile=\"0411 111 111\", "
           "bemail=\"bills@acme.example\", address=\"Unit 2\r\n40 Harbour Road\r\nRear entrance\", "
           "map_ref=\"Map 12 C4\", billadd=\"PO Box 77\r\nLevel 3\r\nSpringfield NSW 2000\r\nAustralia\", "
           "note=\"Gate code 1234\r\nDog on site\", status=3 where customerid==\"C001\"");
    w.Exec(
        "update customer set conttitle=\"Ms\", firstname=\"Lee\", lastname=\"Carter\", fax=\"02 6000 2009\", "
        "mobile=\"0422 222 222\", phonenum=\"02 6000 2002\", weburl=\"pipes.example\", "
        "address=\"Dock 5\r\n5 Industrial Way\", billadd=\"Accounts Payable\r\nGPO Box 1\r\nCapital City ACT 2600\", "
        "map_ref=\"Map 3 A1\" where customerid==\"S001\"");
    w.Exec("update contacts set middlename=\"R\", workphone=\"02 9000 1003\", fax=\"02 9000 1004\", "
           "mobile=\"0433 333 333\" where seq=1");
    w.Exec("insert into contacts (seq, customerid, firstname, middlename, lastname, conttitle, phonenum, workphone, "
           "fax, mobile, email) values (41, \"C001\", \"Ann\", \"M\", \"Lee\", \"Buyer\", \"02 9111 0001\", "
           "\"02 9111 0002\", \"02 9111 0003\", \"0444 444 444\", \"ann@acme.example\")");
    w.Exec("insert into contacts (seq, customerid, firstname, lastname, conttitle, email) values (42, \"C001\", "
           "\"Bo\", \"Chan\", \"Storeman\", \"bo@acme.example\")");
    w.Exec("insert into contacts (seq, customerid, firstname, lastname, phonenum) values (43, \"S001\", \"Max\", "
           "\"Ives\", \"02 6000 2010\")");
    w.Exec("update employ set name=\"Sam J Brown\", fax=\"02 9555 0001\", mobile=\"0455 555 555\", emptype=\"TECH\", "
           "deflabtype=\"LAB\", hourlycost=52.5, hourlyovhd=11.25 where employeeid==\"E001\"");
    w.Exec("insert into code (type, codeid, codetext, codeval, cost_x) values (\"Payment Terms\", \"EOM\", "
           "\"End of month\", 30, 3)");
    w.Exec("update code set productid=\"PARTS\" where codeid==\"LABOUR\" and type==\"Product Type\"");
    w.Exec("update product set prodsubtyp=\"FITTINGS\", comment=\"Brass\", price3=11, price4=10.5, price5=10, "
           "putaxcode=\"FRE\" where productid==\"P100\"");
    w.Exec("update scripts set scriptmemo=\"Check the isolation valve.\r\n\r\nWear gloves.\r\n\" "
           "where script==\"SAFETY\"");
}

struct TKind {
    const char* Name;
    TConduitItemClass (*Class)();
};

// Every kind the plugin updates and reads. (A maintenance contract is read without its ID, so that
// writing one back is refused and writes nothing: see below.)
const TKind kKinds[] = {
    {"customers", &TCustomer::StaticClass},
    {"suppliers", &TSupplier::StaticClass},
    {"employees", &TEmployee::StaticClass},
    {"GL codes", &TGLCode::StaticClass},
    {"category codes", &TCategoryCode::StaticClass},
    {"department codes", &TDepartmentCode::StaticClass},
    {"location codes", &TLocationCode::StaticClass},
    {"fault codes", &TFaultCode::StaticClass},
    {"repair codes", &TRepairCode::StaticClass},
    {"status codes", &TStatusCode::StaticClass},
    {"service codes", &TServiceCode::StaticClass},
    {"priority codes", &TPriorityCode::StaticClass},
    {"schedule codes", &TScheduleCode::StaticClass},
    {"area codes", &TAreaCode::StaticClass},
    {"employee codes", &TEmployeeCode::StaticClass},
    {"job codes", &TJobCode::StaticClass},
    {"payment codes", &TPaymentCode::StaticClass},
    {"terms codes", &TTermsCode::StaticClass},
    {"labour codes", &TLabourCode::StaticClass},
    {"tax codes", &TTaxCode::StaticClass},
    {"product codes", &TProductCode::StaticClass},
    {"customer types", &TCustomerCode::StaticClass},
    {"supplier types", &TSupplierCode::StaticClass},
    {"products", &TProduct::StaticClass},
    {"scripts", &TScriptRecord::StaticClass},
    {"job cards", &TJobCard::StaticClass},
    {"quotations", &TQuotation::StaticClass},
    {"assignments", &TAssignment::StaticClass},
    {"equipment lines", &TJobCardEquipment::StaticClass},
    {"labour lines", &TJobCardLabour::StaticClass},
    {"material lines", &TJobCardMaterial::StaticClass},
};

// A record of the kind read as ID matching reads it, with its key and the version a scan gives it.
struct TRead {
    std::unique_ptr<TConduitItem> Item;
    QString Key, Version;
};

std::vector<TRead> ReadAll(TVardunWorld& w, TConduitItemClass itemClass)
{
    TMemSource::Settings().Reset();
    TMemSource other(w.Data.get());
    std::unique_ptr<TConduit> conduit = ConduitFactory().CreateConduit(itemClass->DisplayName(), w.Plugin.get(),
                                                                       &other);
    EXPECT_NE(conduit, nullptr);
    std::vector<TRead> read;
    if (!conduit)
        return read;
    w.Plugin->BeforeLoad(conduit.get(), caSource);
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(itemClass, QString());
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TRead r{itemClass->Create(nullptr, caSource), w.Plugin->getKey(itemClass, rows.get()), QString()};
        TAccount::DataSetToXML(rows.get(), &r.Item->XML().Root());
        EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), r.Item.get())) << r.Key.toStdString();
        read.push_back(std::move(r));
    }
    w.Plugin->AfterLoad(conduit.get(), caSource);
    // The version as the scan gives it (ID matching's rows may lack the column).
    for (TRead& r : read)
        r.Version = w.ScanOf(itemClass, r.Key).section(QLatin1Char('|'), 1);
    return read;
}

QString VardunFile(const TVardunWorld& w)
{
    return w.DataDir + QStringLiteral("vardun.db");
}

TEST(VardunRoundTrip, EveryKindReadAndWrittenBackLeavesVardunAsItWas)
{
    TVardunWorld w;
    FillEveryField(w);
    w.Plugin->LoadSupplierContacts = true;
    w.Plugin->CustomerAllowBillingEmail = true;
    for (const TKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        // Read first: reading material lines numbers them (see VardunReload below).
        std::vector<TRead> records = ReadAll(w, kind.Class());
        const TSqliteDump before = SqliteDump(VardunFile(w));
        EXPECT_FALSE(records.empty());
        for (TRead& r : records) {
            QString version;
            ASSERT_TRUE(w.Plugin->UpdateItem(r.Item.get(), r.Key, version))
                << r.Key.toStdString() << ": " << ErrorsText(w.Plugin->Errors()).toStdString();
            if (!r.Version.isEmpty()) { // assignments are left out of the scan by default
                EXPECT_EQ(version.trimmed(), r.Version.trimmed()) << r.Key.toStdString();
            }
        }
        EXPECT_EQ(DumpChanges(before, SqliteDump(VardunFile(w))), QStringList());
    }

    const TSqliteDump before = SqliteDump(VardunFile(w));
    for (TRead& r : ReadAll(w, TMaintenance::StaticClass())) {
        QString version;
        EXPECT_FALSE(w.Plugin->UpdateItem(r.Item.get(), r.Key, version));
        EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Maintenance contract has no ID");
    }
    EXPECT_EQ(DumpChanges(before, SqliteDump(VardunFile(w))), QStringList());
}

// The columns a list of changes names, without their values.
QStringList ChangedColumns(const QStringList& changes)
{
    QStringList columns;
    for (const QString& change : changes)
        columns << change.section(QLatin1Char(':'), 0, 0);
    return columns;
}

// A card as another system carries it (here what MYOB reads of a card): its ID, names, phones,
// e-mail, addresses and credit limit, taken from Vardun's own card; nothing else.
std::unique_ptr<TCustomer> AsCarriedElsewhere(const TCustomer& held)
{
    auto card = std::make_unique<TCustomer>(nullptr, caTarget);
    card->CardID = held.CardID;
    card->OrgName = held.OrgName;
    card->CreditLimit = held.CreditLimit;
    const TContact& from = held.PrimaryContact;
    TContact& to = card->PrimaryContact;
    to.Name = from.Name;
    to.Phone1 = from.Phone1;
    to.Phone2 = from.Phone2;
    to.Fax = from.Fax;
    to.Email = from.Email;
    to.BillingAddress = from.BillingAddress;
    to.DeliveryAddress = from.DeliveryAddress;
    to.DeliveryAddress.Area.clear();
    to.DeliveryAddress.MapReference.clear();
    card->GeneralNotes = QStringList{"Notes only the other system keeps"};
    return card;
}

// Each case changes one thing in the card as the other system carries it; Vardun's customer row
// changes only there (and in its rev), and its contacts, salutation, mobile, billing e-mail, terms,
// customer type, status, area and notes stay.
TEST(VardunRoundTrip, ACardFromAnotherSystemChangesOnlyWhatThatSystemChanged)
{
    struct Case {
        const char* Name;
        std::function<void(TCustomer&)> Change;
        QStringList Columns; // of C001's row (customer#1)
    };
    const Case cases[] = {
        {"nothing", [](TCustomer&) {}, {}},
        {"the e-mail",
         [](TCustomer& c) { c.PrimaryContact.Email = "office@acme.example"; },
         {"customer#1 email", "customer#1 rev"}},
        {"the organisation",
         [](TCustomer& c) { c.OrgName = "Acme Plumbing Group"; },
         {"customer#1 orgname", "customer#1 rev"}},
        {"the contact's name",
         [](TCustomer& c) { c.PrimaryContact.Name.SetFull("Kim Lowe"); },
         {"customer#1 firstname", "customer#1 middlename", "customer#1 lastname", "customer#1 rev"}},
        {"the billing address",
         [](TCustomer& c) { c.PrimaryContact.BillingAddress.Street = {"PO Box 78"}; },
         {"customer#1 billadd", "customer#1 rev"}},
        {"the delivery street",
         [](TCustomer& c) {
             c.PrimaryContact.DeliveryAddress.Street = {"Unit 3", "40 Harbour Road"};
         },
         {"customer#1 address", "customer#1 rev"}},
        {"a phone cleared (an update never empties a value)",
         [](TCustomer& c) { c.PrimaryContact.Phone2.clear(); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TVardunWorld w;
        FillEveryField(w);
        std::vector<TRead> records = ReadAll(w, TCustomer::StaticClass());
        ASSERT_FALSE(records.empty());
        ASSERT_EQ(records.front().Key, "C001");
        auto card = AsCarriedElsewhere(static_cast<const TCustomer&>(*records.front().Item));
        c.Change(*card);
        const TSqliteDump before = SqliteDump(VardunFile(w));
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(card.get(), "C001", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        const QStringList changes = DumpChanges(before, SqliteDump(VardunFile(w)));
        EXPECT_EQ(ChangedColumns(changes), c.Columns) << changes.join('\n').toStdString();
        const int held = records.front().Version.toInt();
        EXPECT_EQ(version.toInt(), c.Columns.isEmpty() ? held : held + 1);
    }
}

} // namespace

namespace {

// A reload as the window's runs it: every conduit Vardun reads, loaded against a target that takes
// every kind.
void ReloadEverything(TVardunWorld& w)
{
    TMemTarget::Settings().Reset();
    TMemTarget target(w.Data.get());
    target.SetConnected(true);
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        if (!(w.Plugin->Capabilities(factory.GetClass(i)->ItemClass()) & opRead))
            continue;
        std::unique_ptr<TConduit> conduit = factory.CreateConduit(factory.GetName(i), w.Plugin.get(), &target);
        conduit->Load();
    }
}

} // namespace

// A reload writes into Vardun only what Vardun's own scan routines write: the material lines that have
// no number yet are numbered from the counter PDETSEQ (added when missing), and the job tasks,
// timesheets and purchase orders not yet in the accounting queue are queued. A second reload writes
// nothing.
TEST(VardunReload, WritesOnlyNumbersOfNewMaterialLinesAndTheQueueOfWhatIsNotQueuedYet)
{
    TVardunWorld w;
    const int unnumbered = w.Rows("select seq from sevdetl where pdetseq=0").size();
    ASSERT_EQ(unnumbered, 40);
    TSqliteDump before = SqliteDump(VardunFile(w));
    ReloadEverything(w);
    QStringList others, queued;
    int numbered = 0;
    static const QRegularExpression lineNumber(QStringLiteral("^sevdetl#\\d+ pdetseq: 0 -> \\d+$"));
    static const QRegularExpression queuedRow(
        QStringLiteral("^accqueue#\\d+ added: cparams=[^|]+\\|ctranstype=(\\w+)\\|"));
    for (const QString& change : DumpChanges(before, SqliteDump(VardunFile(w)))) {
        if (lineNumber.match(change).hasMatch())
            ++numbered;
        else if (const QRegularExpressionMatch m = queuedRow.match(change); m.hasMatch())
            queued << m.captured(1);
        else
            others << change;
    }
    EXPECT_EQ(numbered, unnumbered);
    queued.removeDuplicates();
    queued.sort();
    EXPECT_EQ(queued, (QStringList{"ORDER", "TIMESHEET"})); // the demo's job tasks are queued already
    EXPECT_EQ(others, QStringList{QStringLiteral("_vfp_counters#1 added: name=PDETSEQ|value=%1").arg(unnumbered + 1)});

    before = SqliteDump(VardunFile(w));
    ReloadEverything(w);
    EXPECT_EQ(DumpChanges(before, SqliteDump(VardunFile(w))), QStringList());
}
