// Quotations read from and written into Vardun's servcard rows whose quote flag is set, with the
// dated notes kept in servreques.
#include "Conduit_JobCard.h"
#include "Conduit_Quotation.h"
#include "Format.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// A quotation as a scan loads it (demo quotations are 13 and 14).
std::unique_ptr<TQuotation> Loaded(TVardunWorld& w, const QString& id)
{
    // Asks the plugin for the quotation rows whose servcardid matches; the id goes into the filter
    // without quotes, so only a numeric id such as 13 or 14 makes sense here.
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(TQuotation::StaticClass(), "servcardid=" + id);
    auto quotation = std::make_unique<TQuotation>(nullptr, caSource);
    // The quotation is marked new before loading, as a scan hands it over; the first test checks
    // that its customer and account cards come out marked new too.
    quotation->SetAction(caNew);
    // With no matching row the test is failed, but an empty quotation is still returned so callers
    // can dereference it without crashing; its key stays unset.
    if (rows->Eof()) {
        ADD_FAILURE() << "no quotation " << id.toStdString();
        return quotation;
    }
    // The key is set before LoadItem, matching the order a scan uses.
    quotation->SetKeyData(id);
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), quotation.get()));
    return quotation;
}

QString NoteText(const TQuotationNote* note)
{
    // Renders a note as "date|user|text" with seconds, so whole note lists compare as strings,
    // e.g. "2026-12-07 11:00:00|E001|Customer asked for a quote.".
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", note->Date) + '|' + note->UserID + '|' + note->Note;
}

QStringList Notes(const TQuotationNotes& notes)
{
    QStringList result;
    // Notes are listed in the order the collection holds them, so the tests also check the order
    // the parser or the merge produced.
    for (int i = 0; i < notes.Count(); ++i)
        result << NoteText(notes[i]);
    return result;
}

QString Job(TVardunWorld& w, const QString& number, const char* columns)
{
    // The selected columns come back joined by '|', as in "True|C003|...".
    const QStringList rows = w.Rows(
        QStringLiteral("select %1 from servcard where servcardid=%2").arg(QLatin1String(columns), number));
    // A missing or duplicated job yields a readable mismatch such as "(0 rows)" instead of an
    // empty string; the delete test relies on this.
    return rows.size() == 1 ? rows.first() : QStringLiteral("(%1 rows)").arg(rows.size());
}

// A quotation as the other side hands it over.
std::unique_ptr<TQuotation> Incoming(const QString& id, const QString& customer = "C003")
{
    // Built as a target item, the way the other side hands it over. Every field that NewItem is
    // expected to write is filled in, and the write test checks each of them against the servcard
    // row.
    auto quotation = std::make_unique<TQuotation>(nullptr, caTarget);
    quotation->ID = id;
    quotation->Customer.CardID = customer;
    quotation->Employee.EmployeeID = "E002";
    quotation->Title = "Quote for a rain tank";
    quotation->Description = {"Supply a tank.", "Connect it."};
    quotation->Parts = 1200;
    quotation->Labour = 400;
    quotation->Cost = 700;
    quotation->InternalReference = "INT-7";
    quotation->CustomerReference = "CUST-7";
    quotation->BookReference = "BK-7";
    return quotation;
}

// "key|version" of the scan's row with that key; empty for none.
QString ScanOf(TVardunWorld& w, TConduitItemClass cls, const QString& key)
{
    // Runs a full scan of the class and matches the trimmed first field. It returns the key
    // followed by the rest of the row, so an empty result means the scan did not offer that key.
    for (const QString& row : w.Scan(cls))
        if (row.section('|', 0, 0).trimmed() == key)
            return key + '|' + row.section('|', 1).trimmed();
    return QString();
}

TEST(VardunQuotations, AQuotationLoadsItsCardsSalespersonSiteAndNotes)
{
    TVardunWorld w;
    // With siteid unset, these job columns are the only source of the site card. The padded
    // billing value shows that the street is trimmed, and the \r\n in workperf shows how the
    // description is split into lines.
    w.Exec("update servcard set company=\"Acme Site Office\", billing=\" 1 Dock Road \", sitesub=\"Portside\", "
           "sitepcode=\"2099\", sitestate=\"NSW\", contact=\"Robin Lee\", mobile=\"0400 1\", workphone=\"02 1111\", "
           "fax=\"02 2222\", email=\"site@acme.example\", reference=\"INT-13\", booknumber=\"BK-13\", "
           "workperf=\"Remove the old unit.\r\nFit the new unit.\" where servcardid=13");
    auto q = Loaded(w, "13");
    EXPECT_EQ(q->ID, "13");
    EXPECT_EQ(q->Title, "Quote for a new hot water system 1");
    EXPECT_EQ(q->Description, (QStringList{"Remove the old unit.", "Fit the new unit."}));
    EXPECT_EQ(q->Parts, 900);
    EXPECT_EQ(q->Labour, 300);
    EXPECT_EQ(q->Cost, 600); // estpartcst
    EXPECT_EQ(q->InternalReference, "INT-13");
    EXPECT_EQ(q->BookReference, "BK-13");
    // The job date is compared only to the minute.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", q->Date), "2026-12-07 11:00");

    EXPECT_EQ(q->Employee.EmployeeID, "E001");
    EXPECT_EQ(q->Employee.Name.GetFull(), "Sam Brown");
    EXPECT_EQ(q->Customer.CardID, "C001");
    EXPECT_EQ(q->Customer.OrgName, "Acme Plumbing Pty Ltd");
    EXPECT_EQ(q->Customer.Action(), caNew);
    EXPECT_EQ(q->Account.CardID, "C001"); // billcust is the customer
    EXPECT_EQ(q->Account.Action(), caNew);
    // The display string joins the customer's organisation name and the title with " - ".
    EXPECT_EQ(q->AsString(), "Acme Plumbing Pty Ltd - Quote for a new hot water system 1");

    // No siteid: the site is the job's own address and contact.
    const TCustomer& site = q->Site;
    EXPECT_TRUE(site.CardID.isEmpty());
    EXPECT_EQ(site.OrgName, "Acme Site Office");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.Street, QStringList{"1 Dock Road"});
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.City, "Portside");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.PostCode, "2099");
    EXPECT_EQ(site.PrimaryContact.DeliveryAddress.State, "NSW");
    EXPECT_EQ(site.PrimaryContact.Name.First, "Robin");
    EXPECT_EQ(site.PrimaryContact.Name.Last, "Lee");
    EXPECT_EQ(site.PrimaryContact.Phone1, "02 1111");
    EXPECT_EQ(site.PrimaryContact.Mobile, "0400 1");
    EXPECT_EQ(site.PrimaryContact.Fax, "02 2222");
    EXPECT_EQ(site.PrimaryContact.Email, "site@acme.example");

    // The single note comes from the demo job's servreques text and carries its date and
    // salesperson.
    EXPECT_EQ(Notes(q->Notes), QStringList{"2026-12-07 11:00:00|E001|Customer asked for a quote."});
}

// Which card each of the customer, account and site gets, and a salesperson Vardun does not hold.
TEST(VardunQuotations, AccountSiteAndSalespersonComeFromTheirOwnRows)
{
    // billcust, siteid and sales are written into job 13; account, site and employee are the card
    // ids expected after loading, with an empty string meaning no card.
    struct Case {
        const char* name;
        const char* billcust;
        const char* siteid;
        const char* sales;
        const char* account;
        const char* site;
        const char* employee;
    };
    const Case cases[] = {
        {"site is the customer", "C001", "C001", "E002", "C001", "C001", "E002"},
        {"site is the account", "C002", "C002", "E001", "C002", "C002", "E001"},
        {"site of its own", "C002", "C003", "E001", "C002", "C003", "E001"},
        {"unknown salesperson and site", "C001", "C999", "E999", "C001", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, because each case rewrites job 13's row.
        TVardunWorld w;
        w.Exec(QStringLiteral("update servcard set billcust=\"%1\", siteid=\"%2\", sales=\"%3\" where servcardid=13")
                   .arg(c.billcust, c.siteid, c.sales));
        auto q = Loaded(w, "13");
        // The customer always comes from the job's own customer column, whatever billcust or
        // siteid hold.
        EXPECT_EQ(q->Customer.CardID, "C001");
        EXPECT_EQ(q->Account.CardID, c.account);
        EXPECT_EQ(q->Site.CardID, c.site);
        // An unknown salesperson (E999) or site (C999) leaves the matching id empty rather than
        // failing the load.
        EXPECT_EQ(q->Employee.EmployeeID, c.employee);
        // The notes' default user is the salesperson as loaded.
        EXPECT_EQ(q->Notes[0]->UserID, "E001");
    }
}

TEST(VardunQuotations, DatedNotesParsedWithTheirUsers)
{
    // The world only supplies the plugin; ParseJobNotes is fed its text directly.
    TVardunWorld w;
    // The job's date, cut to the minute, dates the lines before the first header.
    const TDateTime jobDate = EncodeDate(2020, 1, 31) + EncodeTime(14, 25, 40, 0);
    struct Case {
        const char* name;
        const char* text;
        QStringList notes;
    };
    // A header is "dd/mm/yyyy hh:nn User:" with a two-digit day, a real date and an hour below 24.
    // Any other line continues the current note, and lines before the first header take the job
    // date (14:25:40 cut to 14:25:00) and the default user E9.
    const Case cases[] = {
        {"header and a further line",
         "01/02/2020 10:30 Ann: Boiler checked\r\nParts on order",
         {"2020-02-01 10:30:00|Ann|Boiler checked\nParts on order"}},
        {"text before the first header",
         "Called the customer\r\n02/02/2020 09:00 Bob: Booked",
         {"2020-01-31 14:25:00|E9|Called the customer", "2020-02-02 09:00:00|Bob|Booked"}},
        {"day 31 of February is no header",
         "31/02/2020 10:30 Ann: Too late",
         {"2020-01-31 14:25:00|E9|31/02/2020 10:30 Ann: Too late"}},
        {"a header without a user", "01/02/2020 10:30 Called back", {"2020-02-01 10:30:00|E9|Called back"}},
        {"leading colons dropped", "01/02/2020 10:30 Ann: :: Checked", {"2020-02-01 10:30:00|Ann|Checked"}},
        {"an empty note is skipped",
         "01/02/2020 10:30 Ann:   \r\n\r\nLater line",
         {"2020-01-31 14:25:00|E9|Later line"}},
        {"a one-digit day is no header", "1/02/2020 10:30 Ann: x", {"2020-01-31 14:25:00|E9|1/02/2020 10:30 Ann: x"}},
        {"hour 24 is no header", "01/02/2020 24:00 Ann: x", {"2020-01-31 14:25:00|E9|01/02/2020 24:00 Ann: x"}},
        {"nothing", "  \r\n ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQuotationNotes notes;
        // The arguments are the raw text, the default user, the collection to fill and the job
        // date. The text's \r\n breaks become \n inside a note, as in "Boiler checked\nParts on
        // order".
        w.Plugin->ParseJobNotes(QString::fromUtf8(c.text), "E9", &notes, jobDate);
        EXPECT_EQ(Notes(notes), c.notes);
    }
}

// A quotation written into Vardun is a quotation there: the next scans offer it as one, never as a
// job card, under the number Vardun gave it or the one it carries.
TEST(VardunQuotations, NewQuotationsAreWrittenAsQuotations)
{
    struct Case {
        const char* id;
        const char* key;
    };
    // An empty id, "0" and the non-numeric "Q-7" all get Vardun's next number, 15. The numeric
    // "40" is kept as the key.
    const Case cases[] = {{"", "15"}, {"0", "15"}, {"Q-7", "15"}, {"40", "40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh world for each case, so the next number is 15 every time.
        TVardunWorld w;
        auto q = Incoming(c.id);
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(q.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, c.key);
        // The scan must offer the new row under the same version that NewItem returned.
        EXPECT_EQ(ScanOf(w, TQuotation::StaticClass(), key), key + '|' + version);
        EXPECT_TRUE(ScanOf(w, TJobCard::StaticClass(), key).isEmpty());
        // The quote flag is set and billcust takes the customer. The description lines are written
        // joined by \r\n, with a trailing \r\n.
        EXPECT_EQ(Job(w, key,
                      "quote,customerid,billcust,sales,jobname,qparts,qlabour,estpartcst,reference,custref,"
                      "booknumber,workperf"),
                  "True|C003|C003|E002|Quote for a rain tank|1200|400|700|INT-7|CUST-7|BK-7|Supply a tank.\r\nConnect "
                  "it.\r\n");
    }
}

// A quotation whose number is a job card's fails and leaves the job card as it was.
TEST(VardunQuotations, AQuotationNeverOverwritesOrRemovesAJobCard)
{
    TVardunWorld w;
    // A snapshot that includes rev, so any write to job 5 would show.
    const QString before = Job(w, "5", "quote,jobname,customerid,rev");
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(Incoming("5").get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Job 5 is a job card, not a quotation");
    EXPECT_FALSE(w.Plugin->UpdateItem(Incoming("5").get(), "5", version));
    // The delete reports success but, as the final check shows, leaves job card 5 untouched.
    EXPECT_TRUE(w.Plugin->DeleteItem(Incoming("5").get(), "5"));
    EXPECT_EQ(Job(w, "5", "quote,jobname,customerid,rev"), before);

    // Deleting an unknown key also succeeds, and all 14 demo rows remain.
    EXPECT_TRUE(w.Plugin->DeleteItem(Incoming("x").get(), "x"));
    EXPECT_EQ(w.Rows("select servcardid from servcard").size(), 14);
    EXPECT_TRUE(w.Plugin->DeleteItem(Incoming("13").get(), "13"));
    EXPECT_EQ(Job(w, "13", "quote"), "(0 rows)");
}

// Writing a quotation merges the notes Vardun holds with the record's: equal notes once, all by date.
TEST(VardunQuotations, NotesAreMergedWithoutDuplicatesAndSortedByDate)
{
    TVardunWorld w;
    // Lists the notes column so that it is written even with field filtering on, which the
    // filtering test shows is the default.
    w.Plugin->QuotationFieldList = {"SERVREQUES=true"};
    auto q = Loaded(w, "13");
    // The record's notes are replaced by three notes added newest first, one of them equal to the
    // note Vardun already holds.
    q->Notes.Clear();
    auto add = [&](TDateTime date, const char* user, const char* text) {
        TQuotationNote* note = q->Notes.Add();
        note->Date = date;
        note->UserID = user;
        note->Note = text;
    };
    add(EncodeDate(2026, 12, 9) + EncodeTime(8, 15, 0, 0), "E002", "Customer accepted.");
    add(EncodeDate(2026, 12, 7) + EncodeTime(11, 0, 0, 0), "E001", "Customer asked for a quote.");
    add(EncodeDate(2026, 12, 1) + EncodeTime(16, 5, 0, 0), "E002", "First call.\nLeft a message.");
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(q.get(), "13", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    // One line per note, "dd/mm/yyyy hh:nn user: text" followed by \r\n, in date order. The note's
    // own \n is kept, and the duplicate 07/12 note appears once.
    EXPECT_EQ(Job(w, "13", "servreques"),
              "01/12/2026 16:05 E002: First call.\nLeft a message.\r\n"
              "07/12/2026 11:00 E001: Customer asked for a quote.\r\n"
              "09/12/2026 08:15 E002: Customer accepted.\r\n");
    // The record's notes are replaced by the merged, sorted list as well.
    EXPECT_EQ(Notes(q->Notes),
              (QStringList{"2026-12-01 16:05:00|E002|First call.\nLeft a message.",
                           "2026-12-07 11:00:00|E001|Customer asked for a quote.",
                           "2026-12-09 08:15:00|E002|Customer accepted."}));
    // The scan then offers the version that the update returned.
    EXPECT_EQ(ScanOf(w, TQuotation::StaticClass(), "13"), "13|" + version);

    // A note only Vardun holds joins the record's.
    auto again = Loaded(w, "13");
    // Only a later note is sent; merged with the three stored ones it gives four, the earliest
    // first.
    again->Notes.Clear();
    TQuotationNote* booked = again->Notes.Add();
    booked->Date = EncodeDate(2026, 12, 10) + EncodeTime(9, 0, 0, 0);
    booked->UserID = "E001";
    booked->Note = "Booked.";
    ASSERT_TRUE(w.Plugin->UpdateItem(again.get(), "13", version));
    const QStringList merged = Notes(again->Notes);
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged.first(), "2026-12-01 16:05:00|E002|First call.\nLeft a message.");
    EXPECT_EQ(merged.last(), "2026-12-10 09:00:00|E001|Booked.");
}

// With field filtering and an empty list an existing quotation keeps every column, yet it is saved
// and its key and version come back; a new one is written whole.
TEST(VardunQuotations, FieldFilteringSparesUnlistedColumnsOfExistingQuotations)
{
    TVardunWorld w;
    // Field filtering is on by default in this world, and the field list starts empty.
    ASSERT_TRUE(w.Plugin->QuotationFieldFiltering);
    const QString columns = "jobname,qparts,sales,servreques";
    const QString before = Job(w, "13", columns.toLatin1());
    QString version;
    // Nothing is listed, so no column changes, yet the update still succeeds and returns a
    // version.
    ASSERT_TRUE(w.Plugin->UpdateItem(Incoming("13", "C001").get(), "13", version));
    EXPECT_EQ(Job(w, "13", columns.toLatin1()), before);
    EXPECT_EQ(ScanOf(w, TQuotation::StaticClass(), "13"), "13|" + version);

    // Only a key set to "true" is written: the job name takes the record's title while qparts
    // keeps 900.
    w.Plugin->QuotationFieldList = {"JOBNAME=true", "QPARTS="};
    ASSERT_TRUE(w.Plugin->UpdateItem(Incoming("13", "C001").get(), "13", version));
    EXPECT_EQ(Job(w, "13", "jobname,qparts"), "Quote for a rain tank|900");
}

TEST(VardunQuotations, AnUnknownCustomerWritesNothing)
{
    TVardunWorld w;
    QString key, version;
    // C404 is not a Vardun customer, so NewItem fails before any row is added; the row count stays
    // at 14.
    EXPECT_FALSE(w.Plugin->NewItem(Incoming("", "C404").get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Cannot Locate Customer [C404]");
    EXPECT_EQ(w.Rows("select servcardid from servcard").size(), 14);
}

// After its post a quotation is stamped in Vardun, which keeps it out of the next scan, and keeps no link.
TEST(VardunQuotations, APostedQuotationIsStampedAndUnlinked)
{
    TVardunWorld w;
    // A link is stored first, so that its removal by ItemPosted can be seen.
    w.Plugin->StoreLink(TQuotation::StaticClass(), "13", "Q-13", "1");
    auto q = Loaded(w, "13");
    auto other = std::make_unique<TQuotation>(nullptr, caTarget);
    other->SetKeyData("Q-13");
    // The other side's item carries the foreign key Q-13 that was linked above.
    w.Plugin->ItemPosted(q.get(), other.get());
    EXPECT_EQ(Job(w, "13", "posted"), "2026-12-12");
    QString foreign;
    EXPECT_FALSE(w.Plugin->LookupLink(TQuotation::StaticClass(), "13", foreign, 0));
    // Only the posted quotation 13 leaves the scan; quotation 14 is still offered.
    EXPECT_TRUE(ScanOf(w, TQuotation::StaticClass(), "13").isEmpty());
    EXPECT_FALSE(ScanOf(w, TQuotation::StaticClass(), "14").isEmpty());
}

} // namespace
