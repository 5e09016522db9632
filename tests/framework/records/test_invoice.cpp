// Sales invoices: XML form, display texts and the conduit's date and number ranges.
#include "Conduit_Invoice.h"
#include "fixtures_transactions.h"
#include "golden.h"
#include <functional>

namespace {

// Sets every field to a distinct value, so the golden text and the copy checks notice any field
// that is dropped or swapped. The customer is reached through Edit() because Customer is a shared
// handle. The two lines differ: the first is filled by FillDetail and the second holds only a
// description.
void FillInvoice(TInvoice& inv)
{
    inv.InvoiceID = QStringLiteral("000457");
    inv.JobCardID = QStringLiteral("J7");
    // The order number holds characters that are special in XML, so the golden comparison covers
    // how such text is written.
    inv.OrderNumber = QStringLiteral("PO <9> & co");
    FillCard(inv.Customer.Edit());
    FillAddress(inv.SiteAddress);
    inv.Date = At(2024, 3, 5, 14, 7, 9);
    inv.DueDate = At(2024, 4, 4);
    inv.Comment = QStringLiteral("Thanks");
    inv.Memo = QStringLiteral("M");
    inv.Description = QStringLiteral("Service");
    inv.Salesperson = QStringLiteral("Sam");
    inv.ExTotal = 100;
    inv.IncTotal = 110.55;
    inv.TaxTotal = 10.55;
    inv.Location = QStringLiteral("MAIN");
    FillDetail(*inv.Lines.Add());
    inv.Lines.Add()->Description = QStringLiteral("Second");
}

TEST(RecordsInvoice, GoldenTextAndRoundTrip)
{
    TInvoice inv(nullptr, caSource);
    FillInvoice(inv);
    const QString xml = inv.ToXML(QStringLiteral("TInvoice"));
    // Each nested element is handed over as its own ToXML fragment, keyed by its element name;
    // LINE appears twice, once per line, in line order.
    EXPECT_EQ(OwnElements(xml,
                          {{QStringLiteral("CUSTOMER"), inv.Customer->ToXML(QStringLiteral("CUSTOMER"))},
                           {QStringLiteral("SITEADDRESS"), inv.SiteAddress.ToXML(QStringLiteral("SITEADDRESS"))},
                           {QStringLiteral("LINE"), inv.Lines[0]->ToXML(QStringLiteral("LINE"))},
                           {QStringLiteral("LINE"), inv.Lines[1]->ToXML(QStringLiteral("LINE"))}}),
              Golden(QStringLiteral("TInvoice")));

    // The copy is made for caTarget. Assign brings over every written field, so the copy's XML
    // matches the source's. The copied customer still takes the copy's account rather than
    // caSource.
    TInvoice copy(nullptr, caTarget);
    copy.Assign(&inv);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TInvoice")), xml);
    EXPECT_EQ(copy.Customer->OrgName, QStringLiteral("Acme Pty Ltd"));
    EXPECT_EQ(copy.Customer->Account(), caTarget);
    EXPECT_EQ(copy.Lines.Count(), 2);
    // The first line's transaction code survives the copy, along with the line count.
    EXPECT_EQ(copy.Lines[0]->TransactionCode, tcSalesFreight);
}

TEST(RecordsInvoice, ReadingAppendsLinesAndKeepsTotalsTheTextLacks)
{
    // Reading merges into an invoice that already has values. It appends lines after those
    // present. It keeps the three totals, Salesperson and Location when the text has no element
    // for them, but it clears Memo.
    TInvoice inv(nullptr, caSource);
    inv.ExTotal = 50;
    inv.IncTotal = 55;
    inv.TaxTotal = 5;
    inv.Salesperson = QStringLiteral("Kept");
    inv.Location = QStringLiteral("Kept too");
    inv.Memo = QStringLiteral("Lost");
    inv.Lines.Add()->Description = QStringLiteral("Already there");
    // Both LINE and the lowercase "line " tag, with a blank before '>', are read as lines. The
    // first has no TRANSACTIONCODE and takes tcSalesGeneral; the second's code reads as
    // tcSalesFees.
    inv.FromXML(QStringLiteral("<X><INVOICEID>9</INVOICEID><LINE><DESCRIPTION>New</DESCRIPTION></LINE>"
                               "<line ><TRANSACTIONCODE>4</TRANSACTIONCODE></line ></X>"));
    EXPECT_EQ(inv.InvoiceID, QStringLiteral("9"));
    EXPECT_EQ(inv.ExTotal, 50);
    EXPECT_EQ(inv.IncTotal, 55);
    EXPECT_EQ(inv.TaxTotal, 5);
    EXPECT_EQ(inv.Salesperson, QStringLiteral("Kept"));
    EXPECT_EQ(inv.Location, QStringLiteral("Kept too"));
    // Memo is absent from the text, yet unlike the totals it comes back empty.
    EXPECT_EQ(inv.Memo, QString());
    // There are three lines: the one already there stays first, and the two read follow it.
    ASSERT_EQ(inv.Lines.Count(), 3);
    EXPECT_EQ(inv.Lines[1]->Description, QStringLiteral("New"));
    EXPECT_EQ(inv.Lines[1]->TransactionCode, tcSalesGeneral);
    EXPECT_EQ(inv.Lines[2]->TransactionCode, tcSalesFees);
}

// Invoices loaded together share their customer's card; whatever changes it through one invoice
// leaves the others as loaded, and reading through an invoice keeps the card shared.
TEST(RecordsInvoice, ACustomerSharedByInvoicesChangesForOneAlone)
{
    // The loaded invoice owns the card that both test invoices will share. card is its XML before
    // any change, used to show that nothing leaked back.
    TInvoice loaded(nullptr, caSource);
    FillInvoice(loaded);
    const QString card = loaded.Customer->ToXML(QStringLiteral("CUSTOMER"));
    // A separate invoice with its own edited customer, used as the source for the Assign case.
    TInvoice edited(nullptr, caSource);
    edited.Customer.Edit().OrgName = QStringLiteral("Edited Pty Ltd");
    const struct {
        const char* way;
        std::function<void(TInvoice&)> change;
        const char* orgName;
    } cases[] = {
        {"directly", [](TInvoice& i) { i.Customer.Edit().OrgName = QStringLiteral("Mine"); }, "Mine"},
        {"from a text",
         [](TInvoice& i) { i.FromXML(QStringLiteral("<X><CUSTOMER><ORGNAME>Read</ORGNAME></CUSTOMER></X>")); }, "Read"},
        {"copied from another invoice", [&](TInvoice& i) { i.Assign(&edited); }, "Edited Pty Ltd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // Both invoices share the loaded customer. Writing XML and a display text through first
        // comes before the checks, to show that reading does not break the sharing.
        TInvoice first(nullptr, caSource), second(nullptr, caSource);
        first.Customer.Share(loaded.Customer);
        second.Customer.Share(loaded.Customer);
        first.ToXML(QStringLiteral("TInvoice"));
        first.AsString();
        EXPECT_TRUE(first.Customer.Shared());
        EXPECT_EQ(&*first.Customer, &*second.Customer);

        // After the change only first sees the new name, while second and the loaded invoice still
        // write the original card. Each way of changing therefore lands on a card of first's own.
        c.change(first);
        EXPECT_EQ(first.Customer->OrgName, QString::fromUtf8(c.orgName));
        EXPECT_EQ(second.Customer->ToXML(QStringLiteral("CUSTOMER")), card);
        EXPECT_EQ(loaded.Customer->ToXML(QStringLiteral("CUSTOMER")), card);
    }
}

TEST(RecordsInvoice, NumberWithoutLeadingZeros)
{
    // InvoiceNumberText trims surrounding blanks (" 0042 " gives "42") and drops leading zeros up
    // to the first other character, even a letter ("00A" gives "A"). It keeps one zero when all
    // are zeros ("000" gives "0"), keeps zeros after other digits ("1200"), and leaves empty text
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"0001234", "1234"}, {"000", "0"}, {"00A", "A"}, {" 0042 ", "42"}, {"", ""}, {"0", "0"}, {"1200", "1200"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(InvoiceNumberText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(RecordsInvoice, DisplayText)
{
    struct Case {
        const char* label;
        TConduitAction action;
        const char* invoiceID;
        int lines;
        const char* orgName;
        const char* first;
        const char* last;
        const char* cardID;
        const char* expected;
    };
    // The customer name falls back in order: the trimmed organisation name, where a lone blank
    // counts as none; then the contact's first and last name; then the card ID; then "(Unknown
    // Customer)". The number is shown without leading zeros, so "000457" becomes "457". An empty
    // number still gives text when lines exist, leaving two blanks. With no lines the text is
    // empty, as it is for an unchanged (caRead) invoice.
    const Case cases[] = {
        {"organisation", caNew, "000457", 0, "Acme", "John", "Smith", "C1", "Invoice 457 to Acme"},
        {"organisation trimmed", caUpdate, "12", 0, "  Acme  ", "", "", "", "Invoice 12 to Acme"},
        {"contact name", caNew, "12", 0, " ", "John", "Smith", "C1", "Invoice 12 to John Smith"},
        {"card ID", caNew, "12", 0, "", "", "", "C1", "Invoice 12 to C1"},
        {"unknown customer", caNew, "000457", 0, "", "", "", "", "Invoice 457 to (Unknown Customer)"},
        {"no number but lines", caNew, "", 1, "Acme", "", "", "", "Invoice  to Acme"},
        {"no number, no lines", caNew, "", 0, "Acme", "", "", "", ""},
        {"unchanged", caRead, "12", 1, "Acme", "", "", "", ""},
    };
    for (const Case& c : cases) {
        TInvoice inv(nullptr, caSource);
        inv.SetAction(c.action);
        inv.InvoiceID = QString::fromUtf8(c.invoiceID);
        // The lines stay empty; only their count matters to the display text.
        for (int i = 0; i < c.lines; ++i)
            inv.Lines.Add();
        inv.Customer.Edit().OrgName = QString::fromUtf8(c.orgName);
        inv.Customer.Edit().PrimaryContact.Name.First = QString::fromUtf8(c.first);
        inv.Customer.Edit().PrimaryContact.Name.Last = QString::fromUtf8(c.last);
        inv.Customer.Edit().CardID = QString::fromUtf8(c.cardID);
        EXPECT_EQ(inv.AsString(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(RecordsInvoice, DisplayValueAndDate)
{
    TInvoice inv(nullptr, caSource);
    inv.ExTotal = 100;
    inv.IncTotal = 110;
    inv.Date = At(2024, 3, 5, 9);
    // The display value is the total including tax, 110, not ExTotal's 100; the display date is
    // the invoice date.
    EXPECT_EQ(inv.DisplayValue(), 110);
    EXPECT_EQ(inv.DisplayDate(), At(2024, 3, 5, 9));
}

TEST(RecordsInvoice, DateRange)
{
    struct Case {
        const char* label;
        TDateTime start;
        TDateTime end;
        TDateTime date;
        bool accepted;
    };
    const TDateTime march1 = At(2024, 3, 1), march31 = At(2024, 3, 31);
    // The start is inclusive and the end day counts in full: a date at midnight after March 31 is
    // still accepted, but one second later is not. A start of zero or below, or an end of zero,
    // leaves that side open. A zero date passes only when no start is set, since against March 1
    // it lies before the start.
    const Case cases[] = {
        {"day before the start", march1, march31, At(2024, 2, 29, 23, 59), false},
        {"start itself", march1, march31, At(2024, 3, 1), true},
        {"last day, evening", march1, march31, At(2024, 3, 31, 23, 59, 59), true},
        {"midnight after the end", march1, march31, At(2024, 4, 1), true},
        {"a second after", march1, march31, At(2024, 4, 1, 0, 0, 1), false},
        {"open start", 0, march31, At(1999, 1, 1), true},
        {"negative start is open", -5, march31, At(1999, 1, 1), true},
        {"open end", march1, 0, At(2090, 1, 1), true},
        {"open end, before start", march1, 0, At(2024, 2, 1), false},
        {"both open, no date", 0, 0, 0, true},
        {"no date against a start", march1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The conduit is built with null arguments and its bounds are set directly, so only
        // AcceptItem's filtering is under test.
        TInvoiceConduit conduit(nullptr, nullptr);
        conduit.StartDate = c.start;
        conduit.EndDate = c.end;
        TInvoice inv(nullptr, caSource);
        inv.Date = c.date;
        EXPECT_EQ(conduit.AcceptItem(&inv), c.accepted) << c.label;
    }
}

TEST(RecordsInvoice, NumberRange)
{
    struct Case {
        const char* from;
        const char* to;
        const char* invoiceID;
        bool accepted;
    };
    // Bounds are inclusive. "1000" is rejected although as text it would sort between "100" and
    // "200", because whole numbers compare by value. A leading blank on the invoice number still
    // counts as a whole number, as " 150" shows. An empty number fails against a set lower bound.
    const Case cases[] = {
        {"100", "200", "99", false},
        {"100", "200", "100", true},
        {"100", "200", "150", true},
        {"100", "200", "200", true},
        {"100", "200", "201", false},
        {"100", "200", "1000", false},
        // Whole numbers compare by value, leading zeros or not.
        {"100", "200", "000150", true},
        {"100", "200", "0099", false},
        {"0100", "0200", "150", true},
        {"100", "200", "123456789012345678901234567890", false},
        // The bound is trimmed; the invoice's own number is not: a trailing blank makes it a text.
        {" 100 ", " 200 ", "150", true},
        {"", "200", "150 ", false},
        {"", "200", " 150", true},
        // Texts compare by character code, letter case counting.
        {"A100", "A200", "A150", true},
        {"A100", "A200", "a150", false},
        {"A100", "", "a150", true},
        {"A100", "A200", "B150", false},
        // Blank bounds are open.
        {"", "", "anything", true},
        {"  ", "  ", "", true},
        {"100", "", "", false},
    };
    for (const Case& c : cases) {
        TInvoiceConduit conduit(nullptr, nullptr);
        conduit.FromInvoice = QString::fromUtf8(c.from);
        conduit.ToInvoice = QString::fromUtf8(c.to);
        TInvoice inv(nullptr, caSource);
        inv.InvoiceID = QString::fromUtf8(c.invoiceID);
        EXPECT_EQ(conduit.AcceptItem(&inv), c.accepted)
            << "from '" << c.from << "' to '" << c.to << "' invoice '" << c.invoiceID << "'";
    }
}

TEST(RecordsInvoice, ConduitStartsWithoutBounds)
{
    // The factory name "invoice" yields an invoice conduit with no date or number bounds.
    auto conduit = ConduitFactory().CreateConduit(QStringLiteral("invoice"), nullptr, nullptr);
    auto* invoices = dynamic_cast<TInvoiceConduit*>(conduit.get());
    ASSERT_TRUE(invoices);
    EXPECT_EQ(invoices->StartDate, 0);
    EXPECT_EQ(invoices->EndDate, 0);
    EXPECT_TRUE(invoices->FromInvoice.isEmpty());
    EXPECT_TRUE(invoices->ToInvoice.isEmpty());
    // AddPair creates a TInvoice item, and with every bound open that item is accepted.
    TConduitItem* item = invoices->AddPair(caSource, QStringLiteral("1"));
    EXPECT_TRUE(dynamic_cast<TInvoice*>(item));
    EXPECT_TRUE(invoices->AcceptItem(item));
}

} // namespace
