// The XML form of every record kind: element names and order pinned by one text each, and a copy
// through the form that loses nothing.
#include "Conduit_Assignment.h"
#include "Conduit_COGS.h"
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Purchase.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_TaxCode.h"
#include "Conduit_Timesheet.h"
#include "fixtures.h"
#include "golden.h"
#include <functional>
#include <gtest/gtest.h>

namespace {

// The elements every priced line kind starts with, for a line with only a transaction code.
QString PlainPricedElements(int code)
{
    // The text is indented two spaces and ends with a newline after HEADER, so a kind's own
    // elements can follow it directly. %1 is the line's transaction code.
    return QStringLiteral(R"(  <SEQUENCE>0</SEQUENCE>
  <TRANSACTIONCODE>%1</TRANSACTIONCODE>
  <CATEGORYCODE/>
  <ID/>
  <DESCRIPTION/>
  <QTYUSED>0</QTYUSED>
  <QTYBILLED>0</QTYBILLED>
  <COST>0</COST>
  <PRICE>0</PRICE>
  <TAXCODE/>
  <TAXRATE>0</TAXRATE>
  <TAXAMOUNT>0</TAXAMOUNT>
  <TOTAL>0</TOTAL>
  <ACCOUNTCODE/>
  <JOBCARDID/>
  <STAGEID/>
  <VARIATIONID/>
  <CUSTOMERID/>
  <TYPEID/>
  <AREAID/>
  <HEADER>0</HEADER>
)")
        .arg(code);
}

// An XML name cannot start with a digit: the list children 0000, 0001 are stored as _0000, _0001.
// ---- lines -----------------------------------------------------------------------------------------

void FillLabour(TLabourLine& l)
{
    // No transaction code is set here, so this line's case uses PlainPricedElements(0). The start
    // and finish times are the day plus a time of day.
    l.Date = EncodeDate(2024, 3, 5);
    l.EmployeeID = QStringLiteral("E42");
    l.StartTime = EncodeDate(2024, 3, 5) + EncodeTime(8, 30, 0, 0);
    l.FinishTime = EncodeDate(2024, 3, 5) + EncodeTime(10, 15, 20, 0);
    l.StartOdometer = 1200;
    l.FinishOdometer = 1234;
    l.Reference = QStringLiteral("R1");
}

void FillMaterial(TMaterialLine& m)
{
    // This code is written as TRANSACTIONCODE 1 in the material case.
    m.TransactionCode = tcSalesMaterial;
    m.Date = EncodeDate(2024, 3, 6);
    m.EmployeeID = QStringLiteral("E1");
    m.Location = QStringLiteral("VAN2");
    m.UOM = QStringLiteral("M");
    m.Serial = QStringLiteral("SN9");
    m.Reference = QStringLiteral("R2");
}

void FillEquipment(TEquipmentLine& e)
{
    e.TransactionCode = tcSalesAsset;
    e.AssetNo = QStringLiteral("A1");
    e.SerialNo = QStringLiteral("S1");
    e.Model = QStringLiteral("X200");
    e.FaultCode = QStringLiteral("F1");
    e.RepairCode = QStringLiteral("R1");
    // Counters 0 and 2 are set while counter 1 is left alone, so the golden text pins how a gap
    // between counters is written.
    e.SetCounter(0, 5);
    e.SetCounter(2, 7);
}

struct PricedCase {
    const char* name;
    // A new line of the kind, filled or not.
    std::function<std::unique_ptr<TDetailLine>(bool filled)> make;
    QString golden;
};

// T is deduced from the fill function. The returned maker builds a T, fills it only when asked,
// and hands it back as a TDetailLine.
template <class T>
std::function<std::unique_ptr<TDetailLine>(bool)> LineMaker(void (*fill)(T&))
{
    return [fill](bool filled) {
        auto line = std::make_unique<T>();
        if (filled)
            fill(*line);
        return std::unique_ptr<TDetailLine>(std::move(line));
    };
}

class PricedLineForm : public ::testing::TestWithParam<PricedCase> {};

TEST_P(PricedLineForm, WritesTheGoldenTextAndCopiesThroughIt)
{
    const PricedCase& c = GetParam();
    // The filled line's text must match the golden text exactly, down to indentation and newlines.
    const QString xml = c.make(true)->ToXML(QStringLiteral("LINE"));
    EXPECT_EQ(xml, c.golden);
    auto fresh = c.make(false);
    // A blank line reads the text, with tcCOGS passed as the second argument. Its re-written text
    // must equal the original, so nothing is lost or altered on the way back.
    fresh->FromXML(xml, tcCOGS);
    EXPECT_EQ(fresh->ToXML(QStringLiteral("LINE")), xml);
}

// The name generator turns each case's name into the test name, for example
// PricedLineForm.WritesTheGoldenTextAndCopiesThroughIt/Labour.
INSTANTIATE_TEST_SUITE_P(
    RecordsXml, PricedLineForm,
    ::testing::Values(PricedCase{"Detail", LineMaker<TDetailLine>(FillDetail), Golden(QStringLiteral("TDetailLine"))},
                      PricedCase{"Labour", LineMaker<TLabourLine>(FillLabour),
                                 QStringLiteral("<LINE>\n") + PlainPricedElements(0)
                                     + Golden(QStringLiteral("LabourElements")) + QStringLiteral("</LINE>\n")},
                      PricedCase{"Material", LineMaker<TMaterialLine>(FillMaterial),
                                 QStringLiteral("<LINE>\n") + PlainPricedElements(1)
                                     + Golden(QStringLiteral("MaterialElements")) + QStringLiteral("</LINE>\n")},
                      PricedCase{"Equipment", LineMaker<TEquipmentLine>(FillEquipment),
                                 QStringLiteral("<LINE>\n") + PlainPricedElements(11)
                                     + Golden(QStringLiteral("EquipmentElements")) + QStringLiteral("</LINE>\n")}),
    [](const ::testing::TestParamInfo<PricedCase>& info) { return std::string(info.param.name); });

TEST(RecordsXml, TaskAndAppointmentLines)
{
    TTaskLine task;
    task.JobCardID = QStringLiteral("J1");
    task.TaskID = QStringLiteral("T1");
    task.UserID = QStringLiteral("U1");
    task.Description = QStringLiteral("Check");
    task.PartsCost = 9;
    EXPECT_EQ(task.ToXML(QStringLiteral("TASK")), Golden(QStringLiteral("TTaskLine")));
    TTaskLine taskCopy;
    // The copy is rebuilt by FromXML from the text and must write the same golden text again.
    taskCopy.FromXML(task.ToXML(QStringLiteral("TASK")));
    EXPECT_EQ(taskCopy.ToXML(QStringLiteral("TASK")), Golden(QStringLiteral("TTaskLine")));

    TAppointmentLine appointment;
    appointment.DocumentID = QStringLiteral("D1");
    appointment.ID = QStringLiteral("A1");
    appointment.UserID = QStringLiteral("U1");
    appointment.Title = QStringLiteral("Visit");
    appointment.Details = QStringLiteral("Bring key");
    // TDateTime stores a time of day as a fraction of a day, so 0.375 is 09:00 and 0.5 is noon.
    appointment.Start = EncodeDate(2024, 3, 5) + 0.375;
    appointment.Finish = EncodeDate(2024, 3, 5) + 0.5;
    EXPECT_EQ(appointment.ToXML(QStringLiteral("APPOINTMENT")), Golden(QStringLiteral("TAppointmentLine")));
    TAppointmentLine appointmentCopy;
    appointmentCopy.FromXML(appointment.ToXML(QStringLiteral("APPOINTMENT")));
    EXPECT_EQ(appointmentCopy.ToXML(QStringLiteral("APPOINTMENT")), Golden(QStringLiteral("TAppointmentLine")));
}

// ---- contacts, cards, employees, products ----------------------------------------------------------

TEST(RecordsXml, Contact)
{
    TContact contact;
    FillContact(contact, QStringLiteral("O"));
    const QString xml = contact.ToXML(QStringLiteral("OTHERCONTACT"));
    EXPECT_EQ(xml, Golden(QStringLiteral("TContact")));
    TContact copy;
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("OTHERCONTACT")), xml);
}

TEST(RecordsXml, Card)
{
    // The original is built with caSource and the copy with caTarget. The copy is filled only from
    // the text.
    TCustomer card(nullptr, caSource);
    FillCard(card);
    const QString xml = card.ToXML(QStringLiteral("TCustomer"));
    EXPECT_EQ(xml, Golden(QStringLiteral("TCustomer")));
    TCustomer copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TCustomer")), xml);
}

TEST(RecordsXml, Employee)
{
    TEmployee employee(nullptr, caSource);
    FillEmployee(employee);
    const QString xml = employee.ToXML(QStringLiteral("TEmployee"));
    EXPECT_EQ(xml, Golden(QStringLiteral("TEmployee")));
    TEmployee copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TEmployee")), xml);
}

TEST(RecordsXml, Product)
{
    TProduct product(nullptr, caSource);
    FillProduct(product);
    const QString xml = product.ToXML(QStringLiteral("TProduct"));
    EXPECT_EQ(xml, Golden(QStringLiteral("TProduct")));
    TProduct copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TProduct")), xml);
    // Besides equal text, the copy must hold both sell prices and the alternate product code at
    // index 1.
    EXPECT_EQ(copy.SellPriceCount(), 2);
    EXPECT_EQ(copy.GetProductCode(1), QStringLiteral("ALT-B"));
}

// ---- code lists, scripts, product movements --------------------------------------------------------

struct CodeCase {
    const char* name;
    std::function<std::unique_ptr<TCustomCode>()> make;
    const char* golden; // the name of its golden text
};

class CodeForm : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeForm, WritesTheGoldenTextAndCopiesThroughIt)
{
    const CodeCase& c = GetParam();
    auto code = c.make();
    // Every code kind gets the same ID and a description with & and <. The golden text therefore
    // also pins how those characters are escaped.
    code->CodeID = QStringLiteral("X1");
    code->Description = QStringLiteral("Tools & <parts>");
    const QString xml = code->ToXML(code->ClassName());
    EXPECT_EQ(xml, Golden(QString::fromLatin1(c.golden)));
    // This copy is made with Assign, not FromXML. The text comparison checks that Assign carries
    // every element ToXML writes.
    auto copy = code->ClassType()->Create(nullptr, caTarget);
    copy->Assign(code.get());
    EXPECT_EQ(copy->ToXML(code->ClassName()), xml);
}

// The fill is optional. Without one, the code keeps only the ID and description set in the test.
template <class T>
std::function<std::unique_ptr<TCustomCode>()> Maker(std::function<void(T&)> fill = nullptr)
{
    return [fill] {
        auto code = std::make_unique<T>(nullptr, caSource);
        if (fill)
            fill(*code);
        return std::unique_ptr<TCustomCode>(std::move(code));
    };
}

INSTANTIATE_TEST_SUITE_P(
    RecordsXml, CodeForm,
    ::testing::Values(
        CodeCase{"Category", Maker<TCategoryCode>(), "TCategoryCode"},
        CodeCase{"JobColourNotWritten", Maker<TJobCode>([](TJobCode& c) { c.Color = 0xFF00; }), "TJobCode"},
        CodeCase{"Customer", Maker<TCustomerCode>(), "TCustomerCode"},
        CodeCase{"GL", Maker<TGLCode>([](TGLCode& c) { c.AccountType = QStringLiteral("Bank"); }), "TGLCode"},
        CodeCase{"Tax", Maker<TTaxCode>([](TTaxCode& c) { c.Rate = 12.5; }), "TTaxCode"},
        CodeCase{"Labour", Maker<TLabourCode>([](TLabourCode& c) { c.Rate = 95; }), "TLabourCode"},
        CodeCase{"Product", Maker<TProductCode>([](TProductCode& c) { c.ParentCode = QStringLiteral("PLUMB"); }),
                 "TProductCode"},
        CodeCase{"TermsDaysNotWritten", Maker<TTermsCode>([](TTermsCode& c) {
                     c.Days = 30;
                     c.Base = tbStatement;
                 }),
                 "TTermsCode"}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(RecordsXml, ScriptsAndProductMovementsHaveNoElements)
{
    TScriptRecord script(nullptr, caSource);
    script.ID = QStringLiteral("S1");
    script.Script = QStringList{QStringLiteral("begin")};
    // Both kinds write an empty string, even with their fields set.
    EXPECT_TRUE(script.ToXML(QStringLiteral("TScript")).isEmpty());
    TProductMovement movement(nullptr, caSource);
    movement.SetKeyData(QStringLiteral("M1"));
    EXPECT_TRUE(movement.ToXML(QStringLiteral("TProductMovement")).isEmpty());
}

} // namespace

namespace {

// ---- cost-of-goods-sold entries, supplier payments, purchase orders, timesheets and the kinds
// ---- without an XML form (contracts, assignments, shipping notes)

// A nested record's own form, moved one level in: its text is pinned by the card and employee tests.
QString Nested(const QString& xml)
{
    // Prefixes two spaces to each non-empty line unless the previous line ended with "&#13;". Such
    // a line goes on a multi-line value and stays at the margin. For example, "a&#13;" then "b"
    // become "  a&#13;" then "b". The empty piece after a trailing newline is left unindented, so
    // the join keeps that newline.
    QStringList lines = xml.split(QLatin1Char('\n'));
    bool continuation = false;
    for (QString& line : lines) {
        // The lines of a multi-line value (notes, streets) go on at the left margin.
        const bool next = line.endsWith(QStringLiteral("&#13;"));
        if (!line.isEmpty() && !continuation)
            line.prepend(QStringLiteral("  "));
        continuation = next;
    }
    return lines.join(QLatin1Char('\n'));
}

// A day plus a time of day. The time defaults to midnight.
TDateTime At(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0, int ms = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(hh, nn, ss, ms);
}

void FillCOGS(TCOGS& c)
{
    c.SequenceID = 77;
    c.JobCardID = QStringLiteral("J1001");
    // Customer is filled through Edit().
    FillCard(c.Customer.Edit());
    c.CategoryCode = QStringLiteral("NORTH");
    c.InventoryAccountCode = QStringLiteral("1-1300");
    c.COGSAccountCode = QStringLiteral("5-1000");
    c.Date = At(2024, 3, 5, 14, 7, 9);
    // The description holds & and <, so the golden text pins their escaping.
    c.Description = QStringLiteral("Seals & <gaskets>");
    c.Amount = 123.45;
    c.Location = QStringLiteral("VAN2");
}

void FillPayment(TPayment& p)
{
    p.PaymentNumber = QStringLiteral("B-17");
    FillCard(p.Supplier);
    p.Date = At(2024, 5, 2);
    TPaymentItem* a = p.Items.Add();
    a->Date = At(2024, 4, 1);
    // The leading zeros in "00045" and "0007" must survive as text. The second item sets no date
    // and no invoice key.
    a->InvoiceID = QStringLiteral("00045");
    a->InvoiceKey = QStringLiteral("K45");
    a->OrderID = QStringLiteral("0007");
    a->Amount = 100.5;
    TPaymentItem* b = p.Items.Add();
    b->InvoiceID = QStringLiteral("46");
    b->OrderID = QStringLiteral("8");
    b->Amount = 20;
}

void FillPurchase(TPurchase& p)
{
    p.PurchaseID = QStringLiteral("1042");
    p.Date = At(2024, 3, 5);
    FillCard(p.Supplier);
    // The line is filled as a detail line and then given the purchase material code and a
    // location.
    TMaterialLine* line = p.Lines.Add();
    FillDetail(*line);
    line->TransactionCode = tcPurchaseMaterial;
    line->Location = QStringLiteral("VAN2");
    FillAddress(p.DeliveryAddress);
    p.BillingAddress.Street = QStringList{QStringLiteral("PO Box 9")};
    p.BillingAddress.City = QStringLiteral("Perth");
    FillEmployee(p.Employee);
    p.Instructions = QStringList{QStringLiteral("Leave at gate"), QStringLiteral("Call first")};
    p.DeliveryDate = At(2024, 3, 9, 8, 30);
    p.DeliveryMethod = QStringLiteral("Courier");
    p.JobReference = QStringLiteral("J77");
    p.Reference = QStringLiteral("REF-1");
    p.Comment = QStringLiteral("Urgent");
    p.DepartmentCode = QStringLiteral("SVC");
}

void FillTimesheet(TTimesheet& t)
{
    t.SequenceID = 9;
    FillCard(t.Customer);
    FillEmployee(t.Employee);
    t.JobCardID = QStringLiteral("1001");
    // The 5 ms part is checked with EXPECT_DOUBLE_EQ in ReadBackValues, so the date's text form
    // must keep milliseconds.
    t.Date = At(2024, 3, 5, 16, 45, 0, 5);
    t.LabourCode = QStringLiteral("LAB");
    t.Description = QStringLiteral("Service call");
    t.Hours = 2.5;
    t.Cost = 42.75;
    t.CategoryCode = QStringLiteral("NORTH");
    t.PayrollAccountCode = QStringLiteral("6-2000");
    t.LabourAccountCode = QStringLiteral("5-2000");
}

TEST(RecordsXml, COGS)
{
    TCOGS entry(nullptr, caSource);
    FillCOGS(entry);
    // The second argument pairs an element name with the nested text that goes in its place. The
    // nested card text is pinned by the card test, not repeated in the TCOGS golden text.
    const QString expected = Golden(
        QStringLiteral("TCOGS"),
        {{QStringLiteral("CUSTOMER"), Nested(entry.Customer->ToXML(QStringLiteral("CUSTOMER")))}});
    EXPECT_EQ(entry.ToXML(QStringLiteral("TCOGS")), expected);
    // This guards against an empty customer text making the substitution above trivially true.
    EXPECT_TRUE(entry.Customer->ToXML(QStringLiteral("CUSTOMER")).contains(QStringLiteral("<CARDID>CUST01</CARDID>")));
}

TEST(RecordsXml, Payment)
{
    TPayment payment(nullptr, caSource);
    FillPayment(payment);
    const QString expected = Golden(
        QStringLiteral("TPayment"),
        {{QStringLiteral("SUPPLIER"), Nested(payment.Supplier.ToXML(QStringLiteral("SUPPLIER")))}});
    EXPECT_EQ(payment.ToXML(QStringLiteral("TPayment")), expected);
}

TEST(RecordsXml, Purchase)
{
    TPurchase purchase(nullptr, caSource);
    FillPurchase(purchase);
    const QString expected = Golden(
        QStringLiteral("TPurchase"),
        {{QStringLiteral("EMPLOYEE"), Nested(purchase.Employee.ToXML(QStringLiteral("EMPLOYEE")))},
         {QStringLiteral("SUPPLIER"), Nested(purchase.Supplier.ToXML(QStringLiteral("SUPPLIER")))},
         {QStringLiteral("LINE"), Nested(purchase.Lines[0]->ToXML(QStringLiteral("LINE")))}});
    EXPECT_EQ(purchase.ToXML(QStringLiteral("TPurchase")), expected);
}

TEST(RecordsXml, Timesheet)
{
    TTimesheet entry(nullptr, caSource);
    FillTimesheet(entry);
    const QString expected = Golden(
        QStringLiteral("TTimesheet"),
        {{QStringLiteral("CUSTOMER"), Nested(entry.Customer.ToXML(QStringLiteral("CUSTOMER")))},
         {QStringLiteral("EMPLOYEE"), Nested(entry.Employee.ToXML(QStringLiteral("EMPLOYEE")))}});
    EXPECT_EQ(entry.ToXML(QStringLiteral("TTimesheet")), expected);
}

// A copy through the XML form writes the same text again: nothing was lost on the way.
TEST(RecordsXml, CopiesKeepEveryElement)
{
    struct Case {
        TConduitItemClass cls;
        std::function<void(TConduitItem&)> fill;
    };
    const Case cases[] = {
        {TCOGS::StaticClass(), [](TConduitItem& i) { FillCOGS(static_cast<TCOGS&>(i)); }},
        {TPayment::StaticClass(), [](TConduitItem& i) { FillPayment(static_cast<TPayment&>(i)); }},
        {TPurchase::StaticClass(), [](TConduitItem& i) { FillPurchase(static_cast<TPurchase&>(i)); }},
        {TTimesheet::StaticClass(), [](TConduitItem& i) { FillTimesheet(static_cast<TTimesheet&>(i)); }},
    };
    for (const Case& c : cases) {
        // Each kind is built through its class object as source, copied by Assign into a target,
        // and both are written under the same tag "X".
        auto source = c.cls->Create(nullptr, caSource);
        c.fill(*source);
        auto copy = c.cls->Create(nullptr, caTarget);
        copy->Assign(source.get());
        EXPECT_EQ(copy->ToXML(QStringLiteral("X")), source->ToXML(QStringLiteral("X")))
            << c.cls->ClassName().toStdString();
    }
}

TEST(RecordsXml, ReadBackValues)
{
    TCOGS cogs(nullptr, caTarget);
    TCOGS filled(nullptr, caSource);
    FillCOGS(filled);
    // The target reads the source's text, and single fields are compared directly, not only
    // through re-written text.
    cogs.FromXML(filled.ToXML(QStringLiteral("TCOGS")));
    EXPECT_EQ(cogs.CategoryCode, QStringLiteral("NORTH"));
    EXPECT_EQ(cogs.Customer->CardID, QStringLiteral("CUST01"));
    EXPECT_EQ(cogs.Date, filled.Date);
    EXPECT_DOUBLE_EQ(cogs.Amount, 123.45);

    TTimesheet sheet(nullptr, caTarget);
    TTimesheet sheetFilled(nullptr, caSource);
    FillTimesheet(sheetFilled);
    sheet.FromXML(sheetFilled.ToXML(QStringLiteral("TTimesheet")));
    EXPECT_EQ(sheet.CategoryCode, QStringLiteral("NORTH"));
    EXPECT_EQ(sheet.Employee.EmployeeID, QStringLiteral("E42"));
    EXPECT_DOUBLE_EQ(sheet.Date, At(2024, 3, 5, 16, 45, 0, 5));

    TPurchase purchase(nullptr, caTarget);
    TPurchase purchaseFilled(nullptr, caSource);
    FillPurchase(purchaseFilled);
    purchase.FromXML(purchaseFilled.ToXML(QStringLiteral("TPurchase")));
    EXPECT_EQ(purchase.Instructions, purchaseFilled.Instructions);
    ASSERT_EQ(purchase.Lines.Count(), 1);
    EXPECT_EQ(purchase.Lines[0]->TransactionCode, tcPurchaseMaterial);
    EXPECT_EQ(purchase.Lines[0]->Location, QStringLiteral("VAN2"));
}

// Missing elements: integers -1, floats 0; LOCATION only when present; lines appended.
TEST(RecordsXml, MissingElements)
{
    TCOGS cogs(nullptr, caSource);
    cogs.SequenceID = 5;
    cogs.Amount = 9;
    cogs.Location = QStringLiteral("KEPT");
    // SEQUENCEID is absent, so it becomes -1. "abc" is no number, so AMOUNT becomes 0. LOCATION is
    // absent, so the old value stays.
    cogs.FromXML(QStringLiteral("<TCOGS><JOBCARDID>J1</JOBCARDID><AMOUNT>abc</AMOUNT></TCOGS>"));
    EXPECT_EQ(cogs.SequenceID, -1);
    EXPECT_EQ(cogs.Amount, 0);
    EXPECT_EQ(cogs.Location, QStringLiteral("KEPT"));
    EXPECT_EQ(cogs.JobCardID, QStringLiteral("J1"));
    // An empty LOCATION element is present, so it clears the location.
    cogs.FromXML(QStringLiteral("<TCOGS><LOCATION/></TCOGS>"));
    EXPECT_EQ(cogs.Location, QString());

    TTimesheet sheet(nullptr, caSource);
    sheet.SequenceID = 5;
    sheet.Hours = 3;
    // "2024-3-5" is not read as a date, so the date becomes 0. The bad HOURS becomes 0 as well.
    sheet.FromXML(QStringLiteral("<TTimesheet><HOURS>x</HOURS><DATE>2024-3-5</DATE></TTimesheet>"));
    EXPECT_EQ(sheet.SequenceID, -1);
    EXPECT_EQ(sheet.Hours, 0);
    EXPECT_EQ(sheet.Date, 0);

    // A line without a valid transaction code is a general sales line; lines read are appended.
    TPurchase purchase(nullptr, caSource);
    purchase.Lines.Add()->ID = QStringLiteral("OLD");
    // The lower-case <line> is read as a line too. A missing code and the code 99 both give
    // tcSalesGeneral, and both new lines come after "OLD".
    purchase.FromXML(QStringLiteral(
        "<TPurchase><LINE><ID>A</ID></LINE><line><ID>B</ID><TRANSACTIONCODE>99</TRANSACTIONCODE></line></TPurchase>"));
    ASSERT_EQ(purchase.Lines.Count(), 3);
    EXPECT_EQ(purchase.Lines[0]->ID, QStringLiteral("OLD"));
    EXPECT_EQ(purchase.Lines[1]->ID, QStringLiteral("A"));
    EXPECT_EQ(purchase.Lines[1]->TransactionCode, tcSalesGeneral);
    EXPECT_EQ(purchase.Lines[2]->TransactionCode, tcSalesGeneral);
}

TEST(RecordsXml, PaymentTakesTheDateOfItsFirstDatedLine)
{
    struct Case {
        const char* paymentDate; // nullptr: no DATE element
        TDateTime expected;
    };
    const Case cases[] = {
        {nullptr, At(2024, 5, 2)},
        {"", At(2024, 5, 2)},
        {"2024-01-10 00:00:00.0", At(2024, 1, 10)},
    };
    for (const Case& c : cases) {
        QString xml = QStringLiteral("<TPayment>");
        if (c.paymentDate)
            xml += QStringLiteral("<DATE>%1</DATE>").arg(QString::fromUtf8(c.paymentDate));
        // The first LINE has no DATE. With DATE absent or empty, the payment takes 2024-05-02 from
        // the second LINE, not the later one.
        xml += QStringLiteral("<LINE><INVOICEID>1</INVOICEID></LINE>"
                              "<LINE><DATE>2024-05-02 00:00:00.0</DATE><AMOUNT>2.5</AMOUNT></LINE>"
                              "<LINE><DATE>2024-05-03 00:00:00.0</DATE></LINE></TPayment>");
        TPayment payment(nullptr, caSource);
        // The existing item stays first, and the three read items follow. Only one item has an
        // amount, so the total is 2.5.
        payment.Items.Add()->InvoiceID = QStringLiteral("KEPT");
        payment.FromXML(xml);
        EXPECT_EQ(payment.Date, c.expected) << (c.paymentDate ? c.paymentDate : "(none)");
        ASSERT_EQ(payment.Items.Count(), 4);
        EXPECT_EQ(payment.Items[0]->InvoiceID, QStringLiteral("KEPT"));
        EXPECT_EQ(payment.Items[1]->InvoiceID, QStringLiteral("1"));
        EXPECT_DOUBLE_EQ(payment.Items.Total(), 2.5);
    }
}

// The kinds without an XML form write nothing, read nothing and so copy nothing.
TEST(RecordsXml, KindsWithoutXmlFormCopyNothing)
{
    TMaintenance contract(nullptr, caSource);
    contract.Prefix = QStringLiteral("MC");
    contract.ID = QStringLiteral("12");
    contract.Customer.OrgName = QStringLiteral("Acme");
    contract.Sites.Add()->Items.Add()->Serial = QStringLiteral("S1");
    TAssignment assignment(nullptr, caSource);
    assignment.ID = QStringLiteral("A1");
    assignment.Title = QStringLiteral("Service");
    assignment.Description << QStringLiteral("Check pump");
    assignment.Parts.Add()->ID = QStringLiteral("P1");
    TShippingNote note(nullptr, caSource);
    note.ShippingNoteID = QStringLiteral("SN1");
    note.Lines.Add()->Approved = true;

    for (TConduitItem* source : std::initializer_list<TConduitItem*>{&contract, &assignment, &note}) {
        EXPECT_EQ(source->ToXML(source->ClassName()), QString());
        auto copy = source->ItemClass()->Create(nullptr, caTarget);
        copy->Assign(source);
        // Both get the same action before AsString, so the difference left can only come from the
        // copied data.
        copy->SetAction(caNew);
        source->SetAction(caNew);
        EXPECT_NE(copy->AsString(), source->AsString()) << source->ClassName().toStdString();
    }
    TMaintenance contractCopy(nullptr, caTarget);
    contractCopy.Assign(&contract);
    // Assign copies neither the lists nor the simple fields such as Prefix.
    EXPECT_EQ(contractCopy.Sites.Count(), 0);
    EXPECT_EQ(contractCopy.Prefix, QString());
    TAssignment assignmentCopy(nullptr, caTarget);
    assignmentCopy.Assign(&assignment);
    EXPECT_EQ(assignmentCopy.Parts.Count(), 0);
    EXPECT_TRUE(assignmentCopy.Description.isEmpty());
    TShippingNote noteCopy(nullptr, caTarget);
    noteCopy.Assign(&note);
    EXPECT_EQ(noteCopy.Lines.Count(), 0);
}

} // namespace
