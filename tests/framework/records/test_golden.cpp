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
#include <gtest/gtest.h>
#include <functional>

namespace {

const char* const kDetailLine = R"(<LINE>
  <SEQUENCE>3</SEQUENCE>
  <TRANSACTIONCODE>3</TRANSACTIONCODE>
  <CATEGORYCODE>CAT</CATEGORYCODE>
  <ID>P-1</ID>
  <DESCRIPTION>Pipe &lt;20mm&gt; &amp; fittings</DESCRIPTION>
  <QTYUSED>2.5</QTYUSED>
  <QTYBILLED>2</QTYBILLED>
  <COST>1.25</COST>
  <PRICE>3.1</PRICE>
  <TAXCODE>GST</TAXCODE>
  <TAXRATE>10</TAXRATE>
  <TAXAMOUNT>0.62</TAXAMOUNT>
  <TOTAL>6.82</TOTAL>
  <ACCOUNTCODE>4-1000</ACCOUNTCODE>
  <JOBCARDID>J7</JOBCARDID>
  <STAGEID>S1</STAGEID>
  <VARIATIONID>V2</VARIATIONID>
  <CUSTOMERID>C9</CUSTOMERID>
  <TYPEID>T</TYPEID>
  <AREAID>NORTH</AREAID>
  <HEADER>-1</HEADER>
</LINE>
)";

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

const char* const kLabourTail = R"(  <DATE>2024-03-05 00:00:00.0</DATE>
  <EMPLOYEEID>E42</EMPLOYEEID>
  <STARTTIME>2024-03-05 08:30:00.0</STARTTIME>
  <FINISHTIME>2024-03-05 10:15:20.0</FINISHTIME>
  <STARTODOMETER>1200</STARTODOMETER>
  <FINISHODOMETER>1234</FINISHODOMETER>
  <REFERENCE>R1</REFERENCE>
</LINE>
)";

const char* const kMaterialTail = R"(  <DATE>2024-03-06 00:00:00.0</DATE>
  <EMPLOYEEID>E1</EMPLOYEEID>
  <LOCATION>VAN2</LOCATION>
  <UOM>M</UOM>
  <SERIAL>SN9</SERIAL>
  <REFERENCE>R2</REFERENCE>
</LINE>
)";

const char* const kEquipmentTail = R"(  <FAULTCODE>F1</FAULTCODE>
  <REPAIRCODE>R1</REPAIRCODE>
  <ASSETNO>A1</ASSETNO>
  <SERIALNO>S1</SERIALNO>
  <MODEL>X200</MODEL>
  <COUNTERS>
    <COUNTER_000>5</COUNTER_000>
    <COUNTER_001>0</COUNTER_001>
    <COUNTER_002>7</COUNTER_002>
  </COUNTERS>
</LINE>
)";

const char* const kTaskLine = R"(<TASK>
  <JOBCARDID>J1</JOBCARDID>
  <TASKID>T1</TASKID>
  <USERID>U1</USERID>
  <DESCRIPTION>Check</DESCRIPTION>
</TASK>
)";

const char* const kAppointmentLine = R"(<APPOINTMENT>
  <DOCUMENTID>D1</DOCUMENTID>
  <ID>A1</ID>
  <USERID>U1</USERID>
  <TITLE>Visit</TITLE>
  <DETAILS>Bring key</DETAILS>
  <START>45356.375</START>
  <FINISH>45356.5</FINISH>
</APPOINTMENT>
)";

const char* const kContact = R"(<OTHERCONTACT>
  <NAME>
    <FIRST>John</FIRST>
    <MIDDLE>Paul </MIDDLE>
    <LAST>Smith</LAST>
  </NAME>
  <DELIVERYADDRESS>
    <STREET>Unit 4&#13;
12 High St&#13;
</STREET>
    <CITY>Sydney</CITY>
    <STATE>NSW</STATE>
    <POSTCODE>2000</POSTCODE>
    <COUNTRY>Australia</COUNTRY>
  </DELIVERYADDRESS>
  <BILLINGADDRESS>
    <STREET>PO Box 1&#13;
</STREET>
    <CITY>Perth</CITY>
    <STATE/>
    <POSTCODE/>
    <COUNTRY/>
  </BILLINGADDRESS>
  <PHONE1>O-1</PHONE1>
  <PHONE2>O-2</PHONE2>
  <FAX>O-F</FAX>
  <MOBILE>O-M</MOBILE>
  <EMAIL>O@example.com</EMAIL>
  <TITLE>Manager</TITLE>
  <SALUTATION>Mr</SALUTATION>
  <WEBSITE>www.example.com</WEBSITE>
</OTHERCONTACT>
)";

const char* const kCard = R"(<TCustomer>
  <CARDID>CUST01</CARDID>
  <BILLID>B1</BILLID>
  <ADDITIONALIDENTIFIER>AI</ADDITIONALIDENTIFIER>
  <ORGNAME>Acme Pty Ltd</ORGNAME>
  <TAXCODE>GST</TAXCODE>
  <TERMSCODE>30D</TERMSCODE>
  <CUSTOMERCODE>RETAIL</CUSTOMERCODE>
  <ABN>12 345 678 901</ABN>
  <CREDITLIMIT>5000.5</CREDITLIMIT>
  <STATUS>2</STATUS>
  <GENERALNOTES>Gate code 1234&#13;
Dog on site&#13;
</GENERALNOTES>
  <TECHNICALNOTES>3-phase&#13;
</TECHNICALNOTES>
  <PRIMARYCONTACT>
    <NAME>
      <FIRST>John</FIRST>
      <MIDDLE>Paul </MIDDLE>
      <LAST>Smith</LAST>
    </NAME>
    <DELIVERYADDRESS>
      <STREET>Unit 4&#13;
12 High St&#13;
</STREET>
      <CITY>Sydney</CITY>
      <STATE>NSW</STATE>
      <POSTCODE>2000</POSTCODE>
      <COUNTRY>Australia</COUNTRY>
    </DELIVERYADDRESS>
    <BILLINGADDRESS>
      <STREET>PO Box 1&#13;
</STREET>
      <CITY>Perth</CITY>
      <STATE/>
      <POSTCODE/>
      <COUNTRY/>
    </BILLINGADDRESS>
    <PHONE1>P-1</PHONE1>
    <PHONE2>P-2</PHONE2>
    <FAX>P-F</FAX>
    <MOBILE>P-M</MOBILE>
    <EMAIL>P@example.com</EMAIL>
    <TITLE>Manager</TITLE>
    <SALUTATION>Mr</SALUTATION>
    <WEBSITE>www.example.com</WEBSITE>
  </PRIMARYCONTACT>
  <OTHERCONTACT>
    <NAME>
      <FIRST>John</FIRST>
      <MIDDLE>Paul </MIDDLE>
      <LAST>Smith</LAST>
    </NAME>
    <DELIVERYADDRESS>
      <STREET>Unit 4&#13;
12 High St&#13;
</STREET>
      <CITY>Sydney</CITY>
      <STATE>NSW</STATE>
      <POSTCODE>2000</POSTCODE>
      <COUNTRY>Australia</COUNTRY>
    </DELIVERYADDRESS>
    <BILLINGADDRESS>
      <STREET>PO Box 1&#13;
</STREET>
      <CITY>Perth</CITY>
      <STATE/>
      <POSTCODE/>
      <COUNTRY/>
    </BILLINGADDRESS>
    <PHONE1>O1-1</PHONE1>
    <PHONE2>O1-2</PHONE2>
    <FAX>O1-F</FAX>
    <MOBILE>O1-M</MOBILE>
    <EMAIL>O1@example.com</EMAIL>
    <TITLE>Manager</TITLE>
    <SALUTATION>Mr</SALUTATION>
    <WEBSITE>www.example.com</WEBSITE>
  </OTHERCONTACT>
</TCustomer>
)";

const char* const kEmployee = R"(<TEmployee>
  <ID>E42</ID>
  <NAME>
    <FIRST>John</FIRST>
    <MIDDLE>Paul </MIDDLE>
    <LAST>Smith</LAST>
  </NAME>
  <ADDRESS>
    <STREET>Unit 4&#13;
12 High St&#13;
</STREET>
    <CITY>Sydney</CITY>
    <STATE>NSW</STATE>
    <POSTCODE>2000</POSTCODE>
    <COUNTRY>Australia</COUNTRY>
  </ADDRESS>
  <PHONE1>1</PHONE1>
  <PHONE2>2</PHONE2>
  <FAX>3</FAX>
  <MOBILE>4</MOBILE>
  <EMAIL>e@example.com</EMAIL>
  <TITLE>Tech</TITLE>
  <DATEOFBIRTH>1980-07-14 00:00:00.0</DATEOFBIRTH>
  <CLASSIFICATION>Senior</CLASSIFICATION>
  <LABOURTYPE>FIELD</LABOURTYPE>
  <HOURLYCOST>42.5</HOURLYCOST>
  <OVERHEADCOST>7.25</OVERHEADCOST>
  <PAYRATE>55</PAYRATE>
  <GROUP>Service</GROUP>
</TEmployee>
)";

// An XML name cannot start with a digit: the list children 0000, 0001 are stored as _0000, _0001.
const char* const kProduct = R"(<TProduct>
  <ID>WID-1</ID>
  <DESCRIPTION>Widget</DESCRIPTION>
  <NOTES>Fragile</NOTES>
  <UOM>EA</UOM>
  <BRAND>Acme</BRAND>
  <NONSTOCK>-1</NONSTOCK>
  <IMAGE>widget.jpg</IMAGE>
  <ACCOUNTS>
    <ASSET>1-1300</ASSET>
    <INCOME>4-1000</INCOME>
    <EXPENSE>5-1000</EXPENSE>
  </ACCOUNTS>
  <URL>http://example.com/w?a=1&amp;b=2</URL>
  <COSTPRICE>4.75</COSTPRICE>
  <COSTTAXCODE>GST</COSTTAXCODE>
  <SELLTAXCODE>GST</SELLTAXCODE>
  <BARCODE>9300000000001</BARCODE>
  <MANUFACTURER>Acme Inc</MANUFACTURER>
  <MANUFACTURERCODE>AW1</MANUFACTURERCODE>
  <SELLPRICE>
    <_0000>10</_0000>
    <_0001>12.5</_0001>
  </SELLPRICE>
  <PRODUCTCODE>
    <_0000>ALT-A</_0000>
    <_0001>ALT-B</_0001>
  </PRODUCTCODE>
</TProduct>
)";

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
        PricedCase{"Detail", LineMaker<TDetailLine>(FillDetail), QString::fromUtf8(kDetailLine)},
        PricedCase{"Labour", LineMaker<TLabourLine>(FillLabour),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(0) + QString::fromUtf8(kLabourTail)},
        PricedCase{"Material", LineMaker<TMaterialLine>(FillMaterial),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(1) + QString::fromUtf8(kMaterialTail)},
        PricedCase{"Equipment", LineMaker<TEquipmentLine>(FillEquipment),
                   QStringLiteral("<LINE>\n") + PlainPricedElements(11) + QString::fromUtf8(kEquipmentTail)}),
    [](const ::testing::TestParamInfo<PricedCase>& info) { return std::string(info.param.name); });

TEST(RecordsXml, TaskAndAppointmentLines)
{
    TTaskLine task;
    task.JobCardID = QStringLiteral("J1");
    task.TaskID = QStringLiteral("T1");
    task.UserID = QStringLiteral("U1");
    task.Description = QStringLiteral("Check");
    task.PartsCost = 9;
    EXPECT_EQ(task.ToXML(QStringLiteral("TASK")), QString::fromUtf8(kTaskLine));
    TTaskLine taskCopy;
    taskCopy.FromXML(task.ToXML(QStringLiteral("TASK")));
    EXPECT_EQ(taskCopy.ToXML(QStringLiteral("TASK")), QString::fromUtf8(kTaskLine));

    TAppointmentLine appointment;
    appointment.DocumentID = QStringLiteral("D1");
    appointment.ID = QStringLiteral("A1");
    appointment.UserID = QStringLiteral("U1");
    appointment.Title = QStringLiteral("Visit");
    appointment.Details = QStringLiteral("Bring key");
    appointment.Start = EncodeDate(2024, 3, 5) + 0.375;
    appointment.Finish = EncodeDate(2024, 3, 5) + 0.5;
    EXPECT_EQ(appointment.ToXML(QStringLiteral("APPOINTMENT")), QString::fromUtf8(kAppointmentLine));
    TAppointmentLine appointmentCopy;
    appointmentCopy.FromXML(appointment.ToXML(QStringLiteral("APPOINTMENT")));
    EXPECT_EQ(appointmentCopy.ToXML(QStringLiteral("APPOINTMENT")), QString::fromUtf8(kAppointmentLine));
}

// ---- contacts, cards, employees, products ----------------------------------------------------------

TEST(RecordsXml, Contact)
{
    TContact contact;
    FillContact(contact, QStringLiteral("O"));
    const QString xml = contact.ToXML(QStringLiteral("OTHERCONTACT"));
    EXPECT_EQ(xml, QString::fromUtf8(kContact));
    TContact copy;
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("OTHERCONTACT")), xml);
}

TEST(RecordsXml, Card)
{
    TCustomer card(nullptr, caSource);
    FillCard(card);
    const QString xml = card.ToXML(QStringLiteral("TCustomer"));
    EXPECT_EQ(xml, QString::fromUtf8(kCard));
    TCustomer copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TCustomer")), xml);
}

TEST(RecordsXml, Employee)
{
    TEmployee employee(nullptr, caSource);
    FillEmployee(employee);
    const QString xml = employee.ToXML(QStringLiteral("TEmployee"));
    EXPECT_EQ(xml, QString::fromUtf8(kEmployee));
    TEmployee copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TEmployee")), xml);
}

TEST(RecordsXml, Product)
{
    TProduct product(nullptr, caSource);
    FillProduct(product);
    const QString xml = product.ToXML(QStringLiteral("TProduct"));
    EXPECT_EQ(xml, QString::fromUtf8(kProduct));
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
    const char* golden;
};

class CodeForm : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeForm, WritesTheGoldenTextAndCopiesThroughIt)
{
    const CodeCase& c = GetParam();
    auto code = c.make();
    code->CodeID = QStringLiteral("X1");
    code->Description = QStringLiteral("Tools & <parts>");
    const QString xml = code->ToXML(code->ClassName());
    EXPECT_EQ(xml, QString::fromUtf8(c.golden));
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
        CodeCase{"Category", Maker<TCategoryCode>(), R"(<TCategoryCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
</TCategoryCode>
)"},
        CodeCase{"JobColourNotWritten", Maker<TJobCode>([](TJobCode& c) { c.Color = 0xFF00; }), R"(<TJobCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
</TJobCode>
)"},
        CodeCase{"Customer", Maker<TCustomerCode>(), R"(<TCustomerCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
</TCustomerCode>
)"},
        CodeCase{"GL", Maker<TGLCode>([](TGLCode& c) { c.AccountType = QStringLiteral("Bank"); }), R"(<TGLCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
  <ACCOUNTTYPE>Bank</ACCOUNTTYPE>
</TGLCode>
)"},
        CodeCase{"Tax", Maker<TTaxCode>([](TTaxCode& c) { c.Rate = 12.5; }), R"(<TTaxCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
  <RATE>12.5</RATE>
</TTaxCode>
)"},
        CodeCase{"Labour", Maker<TLabourCode>([](TLabourCode& c) { c.Rate = 95; }), R"(<TLabourCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
  <RATE>95</RATE>
</TLabourCode>
)"},
        CodeCase{"Product", Maker<TProductCode>([](TProductCode& c) { c.ParentCode = QStringLiteral("PLUMB"); }),
                 R"(<TProductCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
  <PARENTCODE>PLUMB</PARENTCODE>
</TProductCode>
)"},
        CodeCase{"TermsDaysNotWritten", Maker<TTermsCode>([](TTermsCode& c) { c.Days = 30; c.Base = tbStatement; }),
                 R"(<TTermsCode>
  <CODEID>X1</CODEID>
  <DESCRIPTION>Tools &amp; &lt;parts&gt;</DESCRIPTION>
</TTermsCode>
)"}),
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
