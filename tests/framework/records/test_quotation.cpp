// Quotations: XML form, the note list's order and search, display texts and the employee filter.
#include "Conduit_Quotation.h"
#include "fixtures_transactions.h"
#include "golden.h"

namespace {

// Appends a note to the list and returns it so a caller can change it further.
TQuotationNote* AddNote(TQuotationNotes& notes, TDateTime date, const char* user, const char* text)
{
    TQuotationNote* note = notes.Add();
    note->Date = date;
    note->UserID = QString::fromUtf8(user);
    note->Note = QString::fromUtf8(text);
    return note;
}

TEST(RecordsQuotation, GoldenTextAndRoundTrip)
{
    TQuotation q(nullptr, caSource);
    FillCard(q.Customer);
    q.Account.CardID = QStringLiteral("ACC");
    q.Account.OrgName = QStringLiteral("Billing");
    q.Site.CardID = QStringLiteral("SITE");
    q.Site.OrgName = QStringLiteral("Plant 2");
    FillEmployee(q.Employee);
    q.ID = QStringLiteral("Q12");
    q.Date = At(2024, 5, 1, 9);
    q.Title = QStringLiteral("New boiler");
    // Description is a string list, compared as a whole after Assign below.
    q.Description = QStringList{QStringLiteral("Supply & fit"), QStringLiteral("Remove old")};
    q.Status = QStringLiteral("Open");
    q.Parts = 1200.5;
    q.Labour = 300;
    q.Cost = 900.25;
    q.InternalReference = QStringLiteral("IR");
    q.CustomerReference = QStringLiteral("CR");
    q.BookReference = QStringLiteral("BR");
    AddNote(q.Notes, At(2024, 5, 3, 10, 15), "ANN", "Called back");
    AddNote(q.Notes, At(2024, 5, 4), "BOB", "Accepted");
    for (const char* id : {"T1", "T2", "T3"})
        q.Tasks.Add()->TaskID = QString::fromUtf8(id);
    q.Appointments.Add()->Title = QStringLiteral("Survey");
    q.Appointments.Add()->Title = QStringLiteral("Install");

    // A note written on its own under the tag NOTE must equal its golden text.
    EXPECT_EQ(q.Notes[0]->ToXML(QStringLiteral("NOTE")), Golden(QStringLiteral("TQuotationNote")));
    // Each pair names a child element and the text that part writes on its own. The expected text
    // in the receipt test shows such children reduced to empty tags, so the golden here covers the
    // quotation's own fields while each part is matched against its own output.
    auto frag = [](const auto& part, const char* name) {
        return std::make_pair(QString::fromUtf8(name), part.ToXML(QString::fromUtf8(name)));
    };
    const QString xml = q.ToXML(QStringLiteral("TQuotation"));
    EXPECT_EQ(OwnElements(xml,
                          {frag(q.Customer, "CUSTOMER"), frag(q.Account, "ACCOUNT"), frag(q.Site, "SITE"),
                           frag(q.Employee, "EMPLOYEE"), frag(*q.Notes[0], "NOTE"), frag(*q.Notes[1], "NOTE"),
                           frag(*q.Tasks[0], "TASK"), frag(*q.Tasks[1], "TASK"), frag(*q.Tasks[2], "TASK"),
                           frag(*q.Appointments[0], "APPOINTMENT"), frag(*q.Appointments[1], "APPOINTMENT")}),
              Golden(QStringLiteral("TQuotation")));

    TQuotation copy(nullptr, caTarget);
    copy.Assign(&q);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TQuotation")), xml);
    EXPECT_EQ(copy.Site.OrgName, QStringLiteral("Plant 2"));
    EXPECT_EQ(copy.Account.OrgName, QStringLiteral("Billing"));
    EXPECT_EQ(copy.Description, q.Description);
    // Reading again appends every list.
    copy.FromXML(xml);
    // Reading appends, so 2 notes become 4, 3 tasks become 6 and 2 appointments become 4.
    EXPECT_EQ(copy.Notes.Count(), 4);
    EXPECT_EQ(copy.Tasks.Count(), 6);
    EXPECT_EQ(copy.Appointments.Count(), 4);
}

TEST(RecordsQuotation, NoteReadTrimsItsText)
{
    TQuotationNote note;
    // The note text is trimmed, including the CR LF, but UserID keeps its spaces. A missing date
    // reads as 0.
    note.FromXML(QStringLiteral("<n><NOTE>  spaced out \r\n</NOTE><USERID> U </USERID></n>"));
    EXPECT_EQ(note.Note, QStringLiteral("spaced out"));
    EXPECT_EQ(note.UserID, QStringLiteral(" U "));
    EXPECT_EQ(note.Date, 0);
}

TEST(RecordsQuotation, NoteSort)
{
    struct Case {
        const char* label;
        std::vector<std::pair<int, const char*>> notes; // day of May, text
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"reversed", {{3, "c"}, {1, "a"}, {2, "b"}}, {"a", "b", "c"}},
        {"equal dates keep order", {{2, "x"}, {1, "a"}, {2, "y"}, {1, "b"}}, {"a", "b", "x", "y"}},
        {"sorted", {{1, "a"}, {2, "b"}}, {"a", "b"}},
        {"single", {{5, "only"}}, {"only"}},
        {"empty", {}, {}},
        {"long descending",
         {{9, "9"}, {8, "8"}, {7, "7"}, {6, "6"}, {5, "5"}, {4, "4"}, {3, "3"}, {2, "2"}, {1, "1"}},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        TQuotationNotes notes;
        for (const auto& [day, text] : c.notes)
            AddNote(notes, At(2024, 5, day), "U", text);
        notes.Sort();
        ASSERT_EQ(notes.Count(), int(c.expected.size())) << c.label;
        for (int i = 0; i < notes.Count(); ++i) {
            EXPECT_EQ(notes[i]->Note, QString::fromUtf8(c.expected[size_t(i)])) << c.label << " #" << i;
            if (i > 0) {
                // Besides the text order, each date must be no earlier than the one before it.
                EXPECT_LE(notes[i - 1]->Date, notes[i]->Date) << c.label;
            }
        }
    }
}

TEST(RecordsQuotation, SortMovesNotesThroughTheirXmlForm)
{
    TQuotationNotes notes;
    // Notes that the sort moves come back through their XML form. Their text is trimmed and their
    // sub-second part is cut down to what the date text holds. The note already in place keeps its
    // spaces.
    AddNote(notes, At(2024, 5, 3, 10, 0, 0, 250), "U", " later ");
    AddNote(notes, At(2024, 5, 1), "U", " earlier ");
    AddNote(notes, At(2024, 5, 4), "U", " untouched ");
    notes.Sort();
    EXPECT_EQ(notes[0]->Note, QStringLiteral("earlier"));
    EXPECT_EQ(notes[1]->Note, QStringLiteral("later"));
    EXPECT_NEAR(notes[1]->Date, At(2024, 5, 3, 10, 0, 0, 2), 1e-10); // the date text keeps one digit
    EXPECT_EQ(notes[2]->Note, QStringLiteral(" untouched "));

    // Sub-second dates that the text cannot hold apart still end in order.
    TQuotationNotes close;
    AddNote(close, At(2024, 5, 1, 10, 0, 0, 100), "U", "a");
    AddNote(close, At(2024, 5, 1, 10, 0, 0, 50), "U", "b");
    AddNote(close, At(2024, 5, 1, 10, 0, 0, 90), "U", "c");
    close.Sort();
    for (int i = 1; i < close.Count(); ++i)
        EXPECT_LE(close[i - 1]->Date, close[i]->Date);
}

TEST(RecordsQuotation, NoteIndexOf)
{
    TQuotationNotes notes;
    AddNote(notes, At(2024, 5, 1), "ANN", "First");
    AddNote(notes, At(2024, 5, 2), "BOB", "Second");
    // Two notes equal in date, user and text sit at indexes 1 and 2.
    AddNote(notes, At(2024, 5, 2), "BOB", "Second");

    TQuotationNote probe;
    probe.Date = At(2024, 5, 2);
    probe.UserID = QStringLiteral("BOB");
    probe.Note = QStringLiteral("Second");
    // IndexOf compares date, user and text rather than the pointer, and returns the first match,
    // 1. The user comparison is case-sensitive. A null pointer or an empty list gives -1.
    EXPECT_EQ(notes.IndexOf(&probe), 1);
    EXPECT_EQ(notes.IndexOf(notes[0]), 0);
    probe.UserID = QStringLiteral("bob");
    EXPECT_EQ(notes.IndexOf(&probe), -1);
    EXPECT_EQ(notes.IndexOf(nullptr), -1);
    EXPECT_EQ(TQuotationNotes().IndexOf(notes[0]), -1);
}

TEST(RecordsQuotation, DisplayText)
{
    struct Case {
        const char* label;
        TConduitAction action;
        TConduitAction customerAction;
        const char* orgName;
        const char* title;
        const char* expected;
    };
    // The customer's org name and the title are trimmed and joined with " - ". A blank title drops
    // the separator. The customer part appears only when the customer's own action is not caRead.
    // A quotation at caRead shows nothing.
    const Case cases[] = {
        {"customer and title", caNew, caNew, "Acme", " Boiler ", "Acme - Boiler"},
        {"blank title", caNew, caNew, " Acme ", "   ", "Acme"},
        {"empty customer text", caUpdate, caNew, "", "Boiler", "Boiler"},
        {"customer still unchanged", caNew, caRead, "Acme", "Boiler", "Boiler"},
        {"unchanged", caRead, caNew, "Acme", "Boiler", ""},
    };
    for (const Case& c : cases) {
        TQuotation q(nullptr, caSource);
        q.SetAction(c.action);
        q.Customer.SetAction(c.customerAction);
        q.Customer.OrgName = QString::fromUtf8(c.orgName);
        q.Title = QString::fromUtf8(c.title);
        EXPECT_EQ(q.AsString(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(RecordsQuotation, DisplayValueAndDate)
{
    TQuotation q(nullptr, caSource);
    q.Parts = 1200.5;
    q.Labour = 300;
    q.Cost = 5000;
    q.Date = At(2024, 5, 1);
    // DisplayValue is Parts plus Labour, 1200.5 + 300 = 1500.5. Cost is left out.
    EXPECT_EQ(q.DisplayValue(), 1500.5);
    EXPECT_EQ(q.DisplayDate(), At(2024, 5, 1));
}

TEST(RecordsQuotation, EmployeeFilter)
{
    struct Case {
        const char* filter;
        const char* employeeID;
        bool accepted;
    };
    const Case cases[] = {
        {"*", "", true}, {"*", "ANY", true}, {"E01", "E01", true}, {"E01", "e01", false}, {"E01", " E01", false},
    };
    // The conduit starts with the filter "*", which accepts every employee, even an empty ID. Any
    // other filter needs an exact, case-sensitive match with no trimming.
    TQuotationConduit conduit(nullptr, nullptr);
    EXPECT_EQ(conduit.EmployeeID, QStringLiteral("*"));
    for (const Case& c : cases) {
        conduit.EmployeeID = QString::fromUtf8(c.filter);
        TQuotation q(nullptr, caSource);
        q.Employee.EmployeeID = QString::fromUtf8(c.employeeID);
        EXPECT_EQ(conduit.AcceptItem(&q), c.accepted) << "'" << c.filter << "' / '" << c.employeeID << "'";
    }
}

} // namespace
