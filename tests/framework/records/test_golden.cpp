// The XML form of every record kind: element names and order pinned by one text each, and a copy
// through the form that loses nothing.
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Script.h"
#include "Conduit_TaxCode.h"
#include "fixtures.h"
#include "golden.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// The elements every priced line kind starts with, for a line with only a transaction code.
QString PlainPricedElements(int code)
{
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
)").arg(code);
}

// An XML name cannot start with a digit: the list children 0000, 0001 are stored as _0000, _0001.
// ---- lines -----------------------------------------------------------------------------------------

void FillLabour(TLabourLine& l)
{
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
    e.SetCounter(0, 5);
    e.SetCounter(2, 7);
}

struct PricedCase {
    const char* name;
    // A new line of the kind, filled or not.
    std::function<std::unique_ptr<TDetailLine>(bool filled)> make;
    QString golden;
};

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
    const QString xml = c.make(true)->ToXML(QStringLiteral("LINE"));
    EXPECT_EQ(xml, c.golden);
    auto fresh = c.make(false);
    fresh->FromXML(xml, tcCOGS);
    EXPECT_EQ(fresh->ToXML(QStringLiteral("LINE")), xml);
}

INSTANTIATE_TEST_SUITE_P(
    RecordsXml, PricedLineForm,
    ::testing::Values(
        PricedCase{"Detail", LineMaker<TDetailLine>(FillDetail), Golden(QStringLiteral("TDetailLine"))},
        PricedCase{"Labour", LineMaker<TLabourLine>(FillLabour),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(0) + Golden(QStringLiteral("LabourElements")) + QStringLiteral("</LINE>\n")},
        PricedCase{"Material", LineMaker<TMaterialLine>(FillMaterial),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(1) + Golden(QStringLiteral("MaterialElements")) + QStringLiteral("</LINE>\n")},
        PricedCase{"Equipment", LineMaker<TEquipmentLine>(FillEquipment),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(11) + Golden(QStringLiteral("EquipmentElements")) + QStringLiteral("</LINE>\n")}),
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
    taskCopy.FromXML(task.ToXML(QStringLiteral("TASK")));
    EXPECT_EQ(taskCopy.ToXML(QStringLiteral("TASK")), Golden(QStringLiteral("TTaskLine")));

    TAppointmentLine appointment;
    appointment.DocumentID = QStringLiteral("D1");
    appointment.ID = QStringLiteral("A1");
    appointment.UserID = QStringLiteral("U1");
    appointment.Title = QStringLiteral("Visit");
    appointment.Details = QStringLiteral("Bring key");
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
    EXPECT_EQ(copy.SellPriceCount(), 2);
    EXPECT_EQ(copy.GetProductCode(1), QStringLiteral("ALT-B"));
}

// ---- code lists, scripts, product movements --------------------------------------------------------

struct CodeCase {
    const char* name;
    std::function<std::unique_ptr<TCustomCode>()> make;
    const char* golden;   // the name of its golden text
};

class CodeForm : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeForm, WritesTheGoldenTextAndCopiesThroughIt)
{
    const CodeCase& c = GetParam();
    auto code = c.make();
    code->CodeID = QStringLiteral("X1");
    code->Description = QStringLiteral("Tools & <parts>");
    const QString xml = code->ToXML(code->ClassName());
    EXPECT_EQ(xml, Golden(QString::fromLatin1(c.golden)));
    auto copy = code->ClassType()->Create(nullptr, caTarget);
    copy->Assign(code.get());
    EXPECT_EQ(copy->ToXML(code->ClassName()), xml);
}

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
        CodeCase{"TermsDaysNotWritten", Maker<TTermsCode>([](TTermsCode& c) { c.Days = 30; c.Base = tbStatement; }),
                 "TTermsCode"}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(RecordsXml, ScriptsAndProductMovementsHaveNoElements)
{
    TScriptRecord script(nullptr, caSource);
    script.ID = QStringLiteral("S1");
    script.Script = QStringList{QStringLiteral("begin")};
    EXPECT_TRUE(script.ToXML(QStringLiteral("TScript")).isEmpty());
    TProductMovement movement(nullptr, caSource);
    movement.SetKeyData(QStringLiteral("M1"));
    EXPECT_TRUE(movement.ToXML(QStringLiteral("TProductMovement")).isEmpty());
}

}  // namespace
