// Record kinds seen from scripts: properties read and written, owned lists through Add, Items and
// Delete, counters and price lists, enumerations, and registrations that never repeat.
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Product.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Script.h"
#include "fixtures_transactions.h"
#include <QApplication>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// A minimal account for these tests: Connect and Disconnect always succeed, and ClassSupported
// answers opRead whatever item class it is asked about.
class TRecordScriptAccount : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TRecordScriptAccount(TAcctData* owner = nullptr) : TAccount(owner, StaticClass()) {}
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    static int ClassSupported(TConduitItemClass) { return opRead; }
};

// Holds one script engine that is reused for every case, together with the account whose
// AddScriptFunctions fills that engine's registry.
struct RecordScript {
    std::unique_ptr<TScript> script;
    TRecordScriptAccount account;

    RecordScript() { script = std::make_unique<TScript>(); }
    // Runs Body as function Run(R) on Record and gives the result as text, or the error.
    QString Run(TBaseClass* record, const QString& body)
    {
        // Run clears the script and registers the functions again before each compile, so every
        // case starts from the same registry. The last test shows that registering twice adds no
        // duplicate entries.
        script->Clear();
        account.AddScriptFunctions(script.get());
        // For a body of "return 1;" the script becomes the three lines "function Run(R) {",
        // "return 1;" and "}". A body that fails to compile gives text starting with "compile: ".
        // That text does not match the "error:" wildcard in RunCases, so such a case fails.
        script->Lines() = QStringList{QStringLiteral("function Run(R) {"), body, QStringLiteral("}")};
        if (!script->Compile())
            return QStringLiteral("compile: ") + script->ErrorMsg();
        // The record is wrapped with ScriptObject and passed as the routine's single argument, R.
        QVariantList args{ScriptObject(record)};
        try {
            // A body that returns nothing gives an empty string, which MethodNamesInAnyLetterCase
            // relies on.
            return script->CallRoutine(QStringLiteral("Run"), args).toString();
        } catch (const EScriptError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
};

struct Case {
    const char* body;
    const char* expected; // a leading "error:" matches any error
};

// The cases run in order on the same record and the same script object, so each case sees what the
// earlier ones changed. For example, Delete(0) on the invoice acts on the three lines added by the
// case before it.
void RunCases(RecordScript& f, TBaseClass* record, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const QString got = f.Run(record, QString::fromUtf8(c.body));
        const QString expected = QString::fromUtf8(c.expected);
        // Only the exact text "error:" is a wildcard. An expectation such as "error: x" is
        // compared in full, like any other.
        if (expected == QLatin1String("error:"))
            EXPECT_TRUE(got.startsWith(expected)) << c.body << " gave " << got.toStdString();
        else
            EXPECT_EQ(got, expected) << c.body;
    }
}

} // namespace

TW_DEFINE_ACCOUNT_CLASS(TRecordScriptAccount, TAccount, QStringLiteral("Record Script"),
                        &TRecordScriptAccount::ClassSupported)

TEST(RecordScripting, CardWithItsTermsReadAndWritten)
{
    RecordScript f;
    TCustomer card(nullptr, caSource);
    card.Terms.Days = 14;
    RunCases(f, &card,
             {
                 {"R.CardID = 'C-100'; R.OrgName = 'Acme'; return R.CardID + '|' + R.ORGNAME;", "C-100|Acme"},
                 {"R.Terms.Base = tbStatement; R.Terms.Days = R.Terms.Days + 16; return R.Terms.Base;", "1"},
                 {"R.PrimaryContact.Name.First = 'Ann'; R.PrimaryContact.DeliveryAddress.City = 'Perth';"
                  " return R.PrimaryContact.Name.First;",
                  "Ann"},
                 {"R.GeneralNotes = 'one\\r\\ntwo\\r\\n'; return R.GeneralNotes.length;", "2"},
                 {"R.CreditLimit = 2500.5; return R.CreditLimit;", "2500.5"},
                 // Values outside the property's type are refused and change nothing.
                 {"R.Terms.Base = 7;", "error:"},
                 {"R.Terms.Days = 'soon';", "error:"},
                 {"R.CreditLimit = 'lots';", "error:"},
             });
    // These checks also show that the three refused assignments changed nothing. Base stays
    // tbStatement after the attempt to set 7, Days stays 30 after 'soon', and CreditLimit stays
    // 2500.5 after 'lots'.
    EXPECT_EQ(card.CardID, QStringLiteral("C-100"));
    EXPECT_EQ(card.OrgName, QStringLiteral("Acme"));
    EXPECT_EQ(card.Terms.Base, tbStatement);
    EXPECT_EQ(card.Terms.Days, 30);
    EXPECT_EQ(card.PrimaryContact.Name.First, QStringLiteral("Ann"));
    EXPECT_EQ(card.PrimaryContact.DeliveryAddress.City, QStringLiteral("Perth"));
    EXPECT_EQ(card.GeneralNotes, (QStringList{"one", "two"}));
    EXPECT_EQ(card.CreditLimit, 2500.5);
}

TEST(RecordScripting, InvoiceLinesThroughAddItemsAndDelete)
{
    RecordScript f;
    TInvoice invoice(nullptr, caSource);
    // Trace: lines A, B and C are added and the count is 3. Delete(0) leaves B and C, read through
    // both the call form Items(0) and the index form Items[1], which gives "BC". C never had a
    // Total, so 20.5 + 0 gives "20.5". The stale-reference case deletes C before the read fails.
    RunCases(f, &invoice,
             {
                 {"var l = R.Lines.Add(); l.ID = 'A'; l.Description = 'First'; l.Total = 10;"
                  " l = R.Lines.Add(); l.ID = 'B'; l.Total = 20.5; l.TransactionCode = tcSalesFreight;"
                  " l = R.Lines.Add(); l.ID = 'C'; return R.Lines.Count();",
                  "3"},
                 {"R.Lines.Delete(0); return R.Lines.Items(0).ID + R.Lines.Items[1].ID;", "BC"},
                 {"return R.Lines.Items(1).Total + R.Lines.Items(0).Total;", "20.5"},
                 {"R.Lines.Items(5);", "error:"},
                 {"R.Lines.Delete(-1);", "error:"},
                 // A line kept after its deletion is reported, never touched.
                 {"var l = R.Lines.Items(1); R.Lines.Delete(1); return l.ID;", "error:"},
                 {"R.InvoiceID = '00042'; R.Customer.CardID = 'CUST'; return R.Customer.CardID;", "CUST"},
             });
    // One line is left: A went with Delete(0), and C went with Delete(1) in the stale-reference
    // case. That deletion took effect even though the read that followed it raised an error.
    ASSERT_EQ(invoice.Lines.Count(), 1);
    EXPECT_EQ(invoice.Lines[0]->ID, QStringLiteral("B"));
    EXPECT_EQ(invoice.Lines[0]->Total, 20.5);
    EXPECT_EQ(invoice.Lines[0]->TransactionCode, tcSalesFreight);
    EXPECT_EQ(invoice.InvoiceID, QStringLiteral("00042"));
    EXPECT_EQ(invoice.Customer->CardID, QStringLiteral("CUST"));
}

TEST(RecordScripting, AScriptChangesOnlyItsOwnInvoicesCustomer)
{
    RecordScript f;
    TInvoice first(nullptr, caSource), second(nullptr, caSource);
    // Edit gives write access to first's customer. Share then makes second refer to that same
    // customer.
    first.Customer.Edit().CardID = QStringLiteral("C001");
    second.Customer.Share(first.Customer);
    // The write goes through second, but CardID still reads C001, so second still sees the shared
    // values.
    RunCases(f, &second, {{"R.Customer.OrgName = 'Renamed'; return R.Customer.CardID;", "C001"}});
    EXPECT_EQ(second.Customer->OrgName, QStringLiteral("Renamed"));
    // After the script's write, first keeps its empty OrgName and no longer reports itself shared:
    // the two invoices now hold separate customers.
    EXPECT_EQ(first.Customer->OrgName, QString());
    EXPECT_FALSE(first.Customer.Shared());
}

TEST(RecordScripting, EquipmentCounters)
{
    RecordScript f;
    TJobCard job(nullptr, caSource);
    RunCases(f, &job,
             {
                 {"var e = R.Equipment.Add(); e.AssetNo = 'PUMP-1'; e.Counters[3] = 7; e.Counters(0);"
                  " return e.Counters[3] + ',' + e.Counters(1) + ',' + e.Counters(99);",
                  "7,0,0"},
                 {"R.Equipment.Items(0).Counters[1] = 'x';", "error:"},
                 // A stray index beyond what the XML form carries does not grow the list.
                 {"R.Equipment.Items(0).Counters[100000] = 1;", "error:"},
                 {"R.Equipment.Items(0).Counters[-1] = 1; return R.Equipment.Items(0).Counters(-1);", "0"},
             });
    ASSERT_EQ(job.Equipment.Count(), 1);
    const TEquipmentLine* line = job.Equipment[0];
    EXPECT_EQ(line->AssetNo, QStringLiteral("PUMP-1"));
    EXPECT_EQ(line->CounterCount(), 4);
    EXPECT_EQ(line->GetCounter(3), 7);
    EXPECT_EQ(line->GetCounter(1), 0);

    // TJobCardEquipment has its own Counters property. COUNTERS, counters and Counters all reach
    // it, so 41 + 1 gives 42.
    TJobCardEquipment equipment(nullptr, caSource);
    RunCases(f, &equipment, {{"R.Counters[2] = 41; R.COUNTERS[2] = R.counters(2) + 1; return R.Counters[2];", "42"}});
    EXPECT_EQ(equipment.GetCounter(2), 42);
}

TEST(RecordScripting, ProductPriceAndCodeLists)
{
    RecordScript f;
    TProduct product(nullptr, caSource);
    RunCases(f, &product,
             {
                 {"R.ID = 'WIDGET'; R.SellPrice[1] = 12.5; R.SellPrice[0] = 9.99; return R.SellPrice(1);", "12.5"},
                 {"R.ProductCode[0] = 'ALT-1'; return R.ProductCode[0] + '|' + R.ProductCode(4) + '|';", "ALT-1||"},
                 {"R.SellPrice[-1] = 5;", "error:"},
                 {"R.ProductCode[-2] = 'X';", "error:"},
                 {"R.SellPrice[0] = 'cheap';", "error:"},
                 {"R.SellPrice[100000] = 1;", "error:"},
                 {"R.ProductCode[2000000000] = 'X';", "error:"},
             });
    EXPECT_EQ(product.ID, QStringLiteral("WIDGET"));
    ASSERT_EQ(product.SellPriceCount(), 2);
    EXPECT_DOUBLE_EQ(product.GetSellPrice(0), 9.99);
    EXPECT_DOUBLE_EQ(product.GetSellPrice(1), 12.5);
    ASSERT_EQ(product.ProductCodeCount(), 1);
    EXPECT_EQ(product.GetProductCode(0), QStringLiteral("ALT-1"));
}

TEST(RecordScripting, RecordListsOfTheirOwn)
{
    RecordScript f;
    TReceipt receipt(nullptr, caSource);
    RunCases(f, &receipt,
             {
                 {"var i = R.Items.Add(); i.InvoiceID = 'INV-1'; i.Amount = 99.95; i.PaymentType = 2;"
                  " return R.Items.Items(0).InvoiceID;",
                  "INV-1"},
                 {"R.Items.Items(0).PaymentType = 6;", "error:"},
                 {"return R.Items.Count();", "1"},
                 // Receipt items have no Delete.
                 {"R.Items.Delete(0);", "error:"},
             });
    ASSERT_EQ(receipt.Items.Count(), 1);
    EXPECT_EQ(receipt.Items[0]->Amount, 99.95);
    EXPECT_EQ(receipt.Items[0]->PaymentType, ptCredit);

    TQuotation quote(nullptr, caSource);
    // Sorting exchanges the notes' contents, so a note held by the script now shows the earlier one.
    RunCases(f, &quote,
             {
                 {"var a = R.Notes.Add(); a.Note = 'later'; a.Date = 45000;"
                  " var b = R.Notes.Add(); b.Note = 'earlier'; b.Date = 44000;"
                  " R.Notes.Sort(); return R.Notes.IndexOf(a) + ':' + R.Notes.Items(0).Note;",
                  "0:earlier"},
             });

    TMaintenance contract(nullptr, caSource);
    RunCases(f, &contract,
             {
                 {"var s = R.Sites.Add(); s.Site.CardID = 'SITE'; var i = s.Items.Add(); i.Serial = 'SN9';"
                  " i.WarrantyPeriod = spLastSun; var c = i.Counters.Add(); c.counters[2] = ' 120 ';"
                  " var sc = s.Schedules.Add(); sc.Period = spMonths; sc.Items.Add().Hours = 1.5;"
                  " return '[' + c.counters(2) + ']';",
                  "[120]"},
                 {"return R.Sites.Items(0).Items.Items(0).Counters.Items(0).counters(5000000);", "error:"},
             });
    ASSERT_EQ(contract.Sites.Count(), 1);
    const TMaintenanceSite* site = contract.Sites[0];
    EXPECT_EQ(site->Site.CardID, QStringLiteral("SITE"));
    ASSERT_EQ(site->Items.Count(), 1);
    EXPECT_EQ(site->Items[0]->WarrantyPeriod, spLastSun);
    ASSERT_EQ(site->Items[0]->Counters.Count(), 1);
    EXPECT_EQ(site->Items[0]->Counters[0]->CounterCount(), 3);
    EXPECT_EQ(site->Schedules[0]->Period, spMonths);
    EXPECT_EQ(site->Schedules[0]->Items[0]->Hours, 1.5);
}

TEST(RecordScripting, DocumentsAndTextLists)
{
    RecordScript f;
    TJobCard job(nullptr, caSource);
    RunCases(f, &job,
             {
                 {"var d = R.Documents.Add(); d.Title = 'Photo'; d.FileName = 'pump.jpg';"
                  " var s = { value: d.Contents }; Base64Decode('aGVsbG8=', s); d.Contents = s.value;"
                  " return Base64Encode(R.Documents.Items(0).Contents);",
                  "aGVsbG8="},
                 {"R.WorkPerformed = ['Checked', 'Replaced seal']; return R.WorkPerformed[1];", "Replaced seal"},
             });
    ASSERT_EQ(job.Documents.Count(), 1);
    EXPECT_EQ(job.Documents[0]->Title, QStringLiteral("Photo"));
    EXPECT_EQ(job.Documents[0]->Contents(), QByteArray("hello"));
    EXPECT_EQ(job.WorkPerformed, (QStringList{"Checked", "Replaced seal"}));

    // A script record's lines are read-only.
    TScriptRecord record(nullptr, caSource);
    record.Script = QStringList{QStringLiteral("begin")};
    RunCases(f, &record, {{"return R.Script[0];", "begin"}, {"R.Script = 'end';", "error:"}});
    EXPECT_EQ(record.Script, QStringList{QStringLiteral("begin")});
}

TEST(RecordScripting, MethodNamesInAnyLetterCase)
{
    RecordScript f;
    TInvoice invoice(nullptr, caSource);
    // None of these bodies returns a value, so each run should give an empty string. Four lines
    // are added, with IDs a, b, c and d.
    for (const char* body :
         {"R.Lines.Add().ID = 'a';", "R.lines.add().id = 'b';", "R.LINES.ADD().ID = 'c';", "R.lInEs.aDd().Id = 'd';"})
        EXPECT_EQ(f.Run(&invoice, QString::fromLatin1(body)), QString()) << body;
    ASSERT_EQ(invoice.Lines.Count(), 4);
    // Trace: DELETE(3) removes d. items(0) gives 'a', ITEMS[2] gives 'c' and count() gives 3, so
    // the result is "ac3".
    EXPECT_EQ(f.Run(&invoice,
                    QStringLiteral("R.lines.DELETE(3); return R.Lines.items(0).id + R.LINES.ITEMS[2].ID"
                                   " + R.lines.count();")),
              QStringLiteral("ac3"));
    TProduct product(nullptr, caSource);
    // Both prices are numbers, so the + adds them: 3 + 4 gives "7" rather than joined text.
    EXPECT_EQ(f.Run(&product,
                    QStringLiteral("R.sellprice[0] = 3; R.SELLPRICE[1] = 4; return R.SellPrice(0) +"
                                   " R.sellPRICE(1);")),
              QStringLiteral("7"));
}

TEST(RecordScripting, RegisteringTwiceLeavesOneEntryOfEach)
{
    TScript script;
    TRecordScriptAccount account;
    account.AddScriptFunctions(&script);
    const std::vector<TScriptEntry> once = script.Registry().Entries();
    // The second registration into the same script must add no entries, so the count stays the
    // same.
    account.AddScriptFunctions(&script);
    const std::vector<TScriptEntry> twice = script.Registry().Entries();
    ASSERT_EQ(once.size(), twice.size());

    QSet<QString> seen;
    for (const TScriptEntry& e : twice) {
        // Keys are upper-cased, so entries that differ only in letter case also count as repeats.
        const QString key = e.ClassName.toUpper() + QLatin1Char('|') + e.Declaration.toUpper();
        EXPECT_FALSE(seen.contains(key)) << key.toStdString();
        seen.insert(key);
    }

    // Declarations as scripts and the editor see them.
    const struct {
        const char* cls;
        const char* declaration;
    } expected[] = {
        {"TDetailLines", "function Add:TDetailLine;"},
        {"TDetailLines", "procedure Delete(Index:Integer);"},
        {"TDetailLines", "property Items[Integer]: TDetailLine"},
        {"TLinkedDocuments", "function Add:TLinkedDocument;"},
        {"TEquipmentLine", "property Counters[Integer]: Integer"},
        {"TReceiptItems", "function Add:TReceiptItem"},
        {"TPaymentItems", "function Add:TPaymentItem"},
        {"TShippingNoteLines", "function Add:TShippingNoteLine"},
        {"TQuotationNotes", "procedure Sort"},
        {"TQuotationNotes", "function IndexOf(Note:TQuotationNote):LongInt"},
        {"TMaintenanceSites", "function Add:TMaintenanceSite"},
        {"TMaintenanceItemCounter", "property counters[Integer]: String"},
        {"TProduct", "property SellPrice[Integer]: Double"},
        {"TProduct", "property ProductCode[Integer]: String"},
        {"TJobCardEquipment", "property Counters[Integer]: Integer"},
        {"TInvoice", "constructor Create(AOwner:TConduitItemPair;Account:TConduitAccount);"},
        {"TCustomer", "constructor Create(AOwner:TConduitItemPair;Account:TConduitAccount);"},
        {"TTermsCode", "property Base: TTermsBase"},
        {"", "type TTermsBase = (tbInvoice, tbStatement);"},
    };
    for (const auto& x : expected) {
        bool found = false;
        // Each expected pair is looked for among all registered entries with exact, case-sensitive
        // text.
        for (const TScriptEntry& e : twice)
            found = found || (e.ClassName == QLatin1String(x.cls) && e.Declaration == QLatin1String(x.declaration));
        EXPECT_TRUE(found) << x.cls << " " << x.declaration;
    }
    const TScriptEnum* periods = script.Registry().FindEnum(QStringLiteral("TMaintenanceSchedulePeriod"));
    ASSERT_NE(periods, nullptr);
    // Values maps each ordinal to its name. A size equal to MaintenanceSchedulePeriodCount,
    // together with these lookups, ties the script names to the C++ enumeration.
    EXPECT_EQ(periods->Values.value(spFirstMon), QStringLiteral("spFirstMon"));
    EXPECT_EQ(periods->Values.value(spLastSun), QStringLiteral("spLastSun"));
    EXPECT_EQ(int(periods->Values.size()), MaintenanceSchedulePeriodCount);
    // The payment types stay ordinals only; contacts are offered, their list is not.
    EXPECT_EQ(script.Registry().FindEnum(QStringLiteral("TPaymentType")), nullptr);
    EXPECT_NE(script.Registry().FindClass(QStringLiteral("TContact")), nullptr);
    EXPECT_EQ(script.Registry().FindClass(QStringLiteral("TContacts")), nullptr);
}
