// What the pair grid shows for contracts, assignments, cost-of-goods-sold entries, supplier
// payments, purchase orders, shipping notes and timesheets: AsString, DisplayValue, DisplayDate.
#include "Conduit_Assignment.h"
#include "Conduit_COGS.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_Purchase.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"
#include <gtest/gtest.h>

namespace {

QString S(const char* text)
{
    // Turns the UTF-8 literals in the case tables into QString.
    return QString::fromUtf8(text);
}

TEST(RecordsDisplay, NothingWhileUnchanged)
{
    // Every class gives an empty AsString while its record keeps the action it was built with. For
    // this reason the other tests call SetAction before checking AsString.
    for (TConduitItemClass cls :
         {TMaintenance::StaticClass(), TAssignment::StaticClass(), TCOGS::StaticClass(), TPayment::StaticClass(),
          TPurchase::StaticClass(), TShippingNote::StaticClass(), TTimesheet::StaticClass()}) {
        auto record = cls->Create(nullptr, caSource);
        EXPECT_EQ(record->AsString(), QString()) << cls->ClassName().toStdString();
    }
}

TEST(RecordsDisplay, Maintenance)
{
    struct Case {
        const char* prefix;
        const char* id;
        const char* orgName;
        const char* expected;
    };
    // The format is Prefix-ID : OrgName, with the text kept as given: the leading zeros of 0012
    // and the spaces in " MC " and " Acme " stay, and all fields empty give "- : ".
    const Case cases[] = {
        {"MC", "0012", "Acme Pty Ltd", "MC-0012 : Acme Pty Ltd"},
        {"MC", "12", "", "MC-12 : "},
        {"", "", "", "- : "},
        {" MC ", "7", " Acme ", " MC -7 :  Acme "},
    };
    for (const Case& c : cases) {
        TMaintenance contract(nullptr, caSource);
        contract.SetAction(caNew);
        contract.Prefix = S(c.prefix);
        contract.ID = S(c.id);
        contract.Customer.OrgName = S(c.orgName);
        EXPECT_EQ(contract.AsString(), S(c.expected));
        EXPECT_EQ(contract.DisplayValue(), 0);
        EXPECT_EQ(contract.DisplayDate(), 0);
    }
}

TEST(RecordsDisplay, Assignment)
{
    struct Case {
        const char* title;
        QStringList description;
        const char* expected;
    };
    // The format is dd/MM HH:mm-HH:mm : Site, then " - " and the title when the title is not
    // blank; a title as given keeps its spaces. A whitespace-only title falls back to the first
    // description line. With neither, nothing follows the site, but an empty first line still adds
    // " - ". For example, 5 March 9:00 to 10:30 gives 05/03 09:00-10:30.
    const Case cases[] = {
        {"Service", {}, "05/03 09:00-10:30 : Depot - Service"},
        {" Service ", {S("Check pump")}, "05/03 09:00-10:30 : Depot -  Service "},
        {"  ", {S("Check pump"), S("Replace seal")}, "05/03 09:00-10:30 : Depot - Check pump"},
        {"", {}, "05/03 09:00-10:30 : Depot"},
        {"", {S("")}, "05/03 09:00-10:30 : Depot - "},
    };
    for (const Case& c : cases) {
        TAssignment assignment(nullptr, caSource);
        assignment.SetAction(caUpdate);
        assignment.Date = EncodeDate(2024, 3, 5);
        assignment.Start = EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0);
        assignment.Finish = EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0);
        assignment.SiteName = QStringLiteral("Depot");
        assignment.Title = S(c.title);
        assignment.Description = c.description;
        EXPECT_EQ(assignment.AsString(), S(c.expected));
        EXPECT_EQ(assignment.DisplayDate(), EncodeDate(2024, 3, 5));
        EXPECT_EQ(assignment.DisplayValue(), 0);
    }
}

TEST(RecordsDisplay, COGS)
{
    TCOGS entry(nullptr, caSource);
    entry.SetAction(caNew);
    entry.JobCardID = QStringLiteral("J1001");
    entry.Description = QStringLiteral("Seals");
    entry.Amount = 12.5;
    entry.Date = EncodeDate(2024, 3, 5) + EncodeTime(18, 0, 0, 0);
    // The format is JobCardID : Description; DisplayValue is Amount, and DisplayDate is Date with
    // its time of day included.
    EXPECT_EQ(entry.AsString(), QStringLiteral("J1001 : Seals"));
    EXPECT_EQ(entry.DisplayValue(), 12.5);
    EXPECT_EQ(entry.DisplayDate(), entry.Date);
    // Two part lines of one job, alike in product, quantity, day and cost, read apart by their line.
    TCOGS second(nullptr, caSource);
    second.SetAction(caNew);
    second.JobCardID = entry.JobCardID;
    second.Description = entry.Description;
    entry.SequenceID = 57;
    second.SequenceID = 58;
    // A SequenceID other than -1 adds " (Seq #n)", which keeps the two otherwise identical entries
    // apart; -1 drops the suffix.
    EXPECT_EQ(entry.AsString(), QStringLiteral("J1001 : Seals (Seq #57)"));
    EXPECT_EQ(second.AsString(), QStringLiteral("J1001 : Seals (Seq #58)"));
    entry.SequenceID = -1; // read from a text without SEQUENCEID
    entry.JobCardID.clear();
    entry.Description.clear();
    EXPECT_EQ(entry.AsString(), QStringLiteral(" : "));
}

TEST(RecordsDisplay, PaymentWithOneAndSeveralBills)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> bills; // invoice, order
        const char* expected;
    };
    // Bill or Bills depends on the item count. Each number is trimmed and loses its leading zeros,
    // but keeps one digit if nothing else is left: 00045 gives 45, 000 gives 0, and 0A1 gives A1.
    // A blank order shows as empty, and no items give an empty string.
    const Case cases[] = {
        {{}, ""},
        {{{"00045", "0007"}}, "Supplier Payment for Bill 45 (Order 7)"},
        {{{"45", "7"}, {"46", "8"}}, "Supplier Payment for Bills 45 (Order 7), 46 (Order 8)"},
        {{{"1", "2"}, {"003", "04"}, {"0050", "600"}},
         "Supplier Payment for Bills 1 (Order 2), 3 (Order 4), 50 (Order 600)"},
        {{{"", "0"}}, "Supplier Payment for Bill  (Order 0)"},
        {{{"000", "00"}}, "Supplier Payment for Bill 0 (Order 0)"},
        {{{" 0012 ", "  "}}, "Supplier Payment for Bill 12 (Order )"},
        {{{"0A1", "100"}}, "Supplier Payment for Bill A1 (Order 100)"},
    };
    for (const Case& c : cases) {
        TPayment payment(nullptr, caTarget);
        payment.SetAction(caNew);
        payment.Date = EncodeDate(2024, 5, 2);
        double total = 0;
        for (const auto& [invoice, order] : c.bills) {
            TPaymentItem* item = payment.Items.Add();
            item->InvoiceID = S(invoice);
            item->OrderID = S(order);
            item->Amount = 10.25;
            total += 10.25;
        }
        EXPECT_EQ(payment.AsString(), S(c.expected));
        // DisplayValue is the sum of the item amounts, for example 2 × 10.25 = 20.5 for two bills.
        EXPECT_EQ(payment.DisplayValue(), total);
        // Without items, nothing shows, not even the date.
        EXPECT_EQ(payment.DisplayDate(), c.bills.empty() ? 0 : EncodeDate(2024, 5, 2));
    }
}

TEST(RecordsDisplay, Purchase)
{
    struct Case {
        const char* id;
        const char* orgName;
        const char* cardID;
        const char* first;
        const char* last;
        const char* employeeID;
        const char* job;
        const char* expected;
    };
    // Each part appears only when its trimmed text is not blank. A nonblank ID gives "Purchase
    // Order #ID", otherwise "Purchase Requisition". The supplier is OrgName, or [CardID] when
    // OrgName is blank. The employee is the joined first and last names, or [EmployeeID] when both
    // are blank. A job adds "for Job".
    const Case cases[] = {
        {" 1042 ", "Acme", "S01", "John", "Smith", "E5", "J77",
         "Purchase Order #1042 to Acme by John Smith for Job J77"},
        {"", "", "S01", "", "", "E5", "", "Purchase Requisition to [S01] by [E5]"},
        {"  ", " ", " ", " ", " ", " ", " ", "Purchase Requisition"},
        {"7", " Acme ", "", "", " Smith ", "", " J1 ", "Purchase Order #7 to Acme by Smith for Job J1"},
        {"", "", "", "John", "", "E5", "", "Purchase Requisition by John"},
    };
    for (const Case& c : cases) {
        TPurchase purchase(nullptr, caSource);
        purchase.SetAction(caNew);
        purchase.PurchaseID = S(c.id);
        purchase.Supplier.OrgName = S(c.orgName);
        purchase.Supplier.CardID = S(c.cardID);
        purchase.Employee.Name.First = S(c.first);
        purchase.Employee.Name.Last = S(c.last);
        purchase.Employee.EmployeeID = S(c.employeeID);
        purchase.JobReference = S(c.job);
        EXPECT_EQ(purchase.AsString(), S(c.expected));
    }

    TPurchase purchase(nullptr, caSource);
    purchase.Date = EncodeDate(2024, 3, 5);
    for (auto [total, tax] : {std::pair{100.0, 10.0}, std::pair{50.0, 5.0}}) {
        TMaterialLine* line = purchase.Lines.Add();
        line->Total = total;
        line->TaxAmount = tax;
    }
    // DisplayValue adds line totals and tax: 100 + 10 + 50 + 5 = 165.
    EXPECT_EQ(purchase.DisplayValue(), 165);
    EXPECT_EQ(purchase.DisplayDate(), EncodeDate(2024, 3, 5));
}

TEST(RecordsDisplay, ShippingNote)
{
    struct Case {
        const char* orgName;
        const char* cardID;
        std::vector<bool> approved;
        const char* expected;
    };
    // " from " takes OrgName, or CardID when OrgName is empty; an OrgName of one space counts as
    // given and is kept. " (Approved)" appears only when there is at least one line and every line
    // is approved, so no lines or one false line drop it.
    const Case cases[] = {
        {"Acme", "S01", {}, "Shipping Note #SN7 from Acme"},
        {"", "S01", {true}, "Shipping Note #SN7 from S01 (Approved)"},
        {"Acme", "", {true, false, true}, "Shipping Note #SN7 from Acme"},
        {"", "", {true, true}, "Shipping Note #SN7 (Approved)"},
        {" ", "S01", {false}, "Shipping Note #SN7 from  "},
    };
    for (const Case& c : cases) {
        TShippingNote note(nullptr, caSource);
        note.SetAction(caNew);
        note.ShippingNoteID = QStringLiteral("SN7");
        note.Supplier.OrgName = S(c.orgName);
        note.Supplier.CardID = S(c.cardID);
        for (bool approved : c.approved)
            note.Lines.Add()->Approved = approved;
        EXPECT_EQ(note.AsString(), S(c.expected));
    }

    TShippingNote note(nullptr, caSource);
    note.Date = EncodeDate(2024, 6, 1);
    for (auto [total, tax] : {std::pair{20.0, 2.0}, std::pair{30.5, 3.05}}) {
        TShippingNoteLine* line = note.Lines.Add();
        line->Total = total;
        line->TaxAmount = tax;
        EXPECT_FALSE(line->Approved);
    }
    // DOUBLE_EQ is used because 30.5 + 3.05 and similar sums are not exact in binary. DisplayValue
    // is total plus tax: 50.5 + 5.05 = 55.55.
    EXPECT_DOUBLE_EQ(note.Lines.Total(), 50.5);
    EXPECT_DOUBLE_EQ(note.Lines.TaxAmount(), 5.05);
    EXPECT_DOUBLE_EQ(note.DisplayValue(), 55.55);
    EXPECT_EQ(note.DisplayDate(), EncodeDate(2024, 6, 1));
}

TEST(RecordsDisplay, Timesheet)
{
    struct Case {
        const char* employeeID;
        const char* jobCardID;
        double hours;
        const char* labourCode;
        const char* expected;
    };
    // Employee and job are trimmed, and the job is shown in parentheses only when it is not blank.
    // Hours print with two decimals followed by " x " and the code. The hours part is left out
    // when the hours are near zero and the code is blank: 0.004 shows nothing with no code but
    // "0.00 x LAB" with one. A blank code with 8 hours still gives "8.00 x".
    const Case cases[] = {
        {"E7", "1001", 2.5, "LAB", "E7 (1001) 2.50 x LAB"},
        {"E7", "1001", 0.004, "", "E7 (1001)"},
        {"E7", "1001", 0.004, "LAB", "E7 (1001) 0.00 x LAB"},
        {"", "", 1.25, "LAB", "1.25 x LAB"},
        {"", "1001", 0, "", "(1001)"},
        {" E7 ", "", 8, "", "E7 8.00 x"},
        {"E7", "  ", -0.009, " ", "E7"},
        {"E7", "", -1.5, "OT", "E7 -1.50 x OT"},
        {"", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        TTimesheet entry(nullptr, caSource);
        entry.SetAction(caNew);
        entry.Employee.EmployeeID = S(c.employeeID);
        entry.JobCardID = S(c.jobCardID);
        entry.Hours = c.hours;
        entry.LabourCode = S(c.labourCode);
        entry.Cost = 40;
        EXPECT_EQ(entry.AsString(), S(c.expected)) << c.employeeID << "|" << c.jobCardID << "|" << c.hours;
        // DisplayValue is hours times Cost, for example 2.5 × 40 = 100.
        EXPECT_DOUBLE_EQ(entry.DisplayValue(), c.hours * 40);
    }
}

} // namespace
