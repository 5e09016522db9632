// Code lists: display names, display text, the elements that travel and those that do not.
#include "Conduit_AreaCode.h"
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_DepartmentCode.h"
#include "Conduit_EmployeeCode.h"
#include "Conduit_FaultCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_LocationCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_PriorityCode.h"
#include "Conduit_ProductCode.h"
#include "Conduit_RepairCode.h"
#include "Conduit_ScheduleCode.h"
#include "Conduit_ServiceCode.h"
#include "Conduit_StatusCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include <gtest/gtest.h>

namespace {

// LocationCode and TermsCode show "Locations" and "Payment Terms", which differ from what the
// CodeDisplayName rule below would give for their class names.
TEST(RecordsCodes, DisplayNames)
{
    struct Case {
        TConduitItemClass cls;
        const char* name;
    };
    const Case cases[] = {
        {TGLCode::StaticClass(), "GL Code"},
        {TCategoryCode::StaticClass(), "Category Code"},
        {TJobCode::StaticClass(), "Job Code"},
        {TPriorityCode::StaticClass(), "Priority Code"},
        {TServiceCode::StaticClass(), "Service Code"},
        {TStatusCode::StaticClass(), "Status Code"},
        {TDepartmentCode::StaticClass(), "Department Code"},
        {TLocationCode::StaticClass(), "Locations"},
        {TAreaCode::StaticClass(), "Area Code"},
        {TFaultCode::StaticClass(), "Fault Code"},
        {TRepairCode::StaticClass(), "Repair Code"},
        {TCustomerCode::StaticClass(), "Customer Code"},
        {TSupplierCode::StaticClass(), "Supplier Code"},
        {TEmployeeCode::StaticClass(), "Employee Code"},
        {TTaxCode::StaticClass(), "Tax Code"},
        {TTermsCode::StaticClass(), "Payment Terms"},
        {TPaymentCode::StaticClass(), "Payment Code"},
        {TLabourCode::StaticClass(), "Labour Code"},
        {TProductCode::StaticClass(), "Product Code"},
        {TScheduleCode::StaticClass(), "Schedule Code"},
        {TCustomCode::StaticClass(), "Custom Code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls->DisplayName(), QString::fromUtf8(c.name)) << qPrintable(c.cls->ClassName());
}

// The first letter is dropped whatever its case ("tBarCode" gives "Bar Code"). A blank goes before
// "Code" only when the first "Code" in the rest ends the name. In "TCodeCode" the first "Code"
// comes at the start, so no blank is added anywhere.
TEST(RecordsCodes, DisplayNameRule)
{
    struct Case {
        const char* className;
        const char* name;
    };
    const Case cases[] = {
        {"TGLCode", "GL Code"},      {"tBarCode", "Bar Code"},
        {"TCodeGroup", "CodeGroup"}, // "Code" that does not end the name
        {"TCodeCode", "CodeCode"}, // only the first occurrence counts
        {"TCategory", "Category"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeDisplayName(QString::fromUtf8(c.className)), QString::fromUtf8(c.name));
}

// The text is "CodeID : Description" for each of caNew, caUpdate and caDelete, and empty before
// any action is set.
TEST(RecordsCodes, AsStringOnlyOnceChanged)
{
    TCategoryCode code(nullptr, caSource);
    code.CodeID = QStringLiteral("SVC");
    code.Description = QStringLiteral("Service calls");
    EXPECT_TRUE(code.AsString().isEmpty());
    for (TConduitAction action : {caNew, caUpdate, caDelete}) {
        code.SetAction(action);
        EXPECT_EQ(code.AsString(), QStringLiteral("SVC : Service calls"));
    }
}

// Assign carries CodeID but not these fields. The terms copy keeps Days 7 and Base keeps its
// default tbInvoice, PaymentType stays ptCash, and Color stays 0.
TEST(RecordsCodes, PluginOnlyFieldsStayOnTheCopy)
{
    TTermsCode terms(nullptr, caSource);
    terms.CodeID = QStringLiteral("30D");
    terms.Days = 30;
    terms.Base = tbStatement;
    TTermsCode termsCopy(nullptr, caTarget);
    termsCopy.Days = 7;
    termsCopy.Assign(&terms);
    EXPECT_EQ(termsCopy.CodeID, QStringLiteral("30D"));
    EXPECT_EQ(termsCopy.Days, 7);
    EXPECT_EQ(termsCopy.Base, tbInvoice);

    TPaymentCode payment(nullptr, caSource);
    payment.PaymentType = ptBPay;
    TPaymentCode paymentCopy(nullptr, caTarget);
    paymentCopy.Assign(&payment);
    EXPECT_EQ(paymentCopy.PaymentType, ptCash);

    TJobCode job(nullptr, caSource);
    job.Color = 0x00FF00;
    TJobCode jobCopy(nullptr, caTarget);
    jobCopy.Assign(&job);
    EXPECT_EQ(jobCopy.Color, 0);
}

TEST(RecordsCodes, RatesAndMissingElements)
{
    // Unlike the fields in the test above, the tax Rate does cross through Assign.
    TTaxCode tax(nullptr, caSource);
    tax.Rate = 10;
    TTaxCode taxCopy(nullptr, caTarget);
    taxCopy.Assign(&tax);
    EXPECT_EQ(taxCopy.Rate, 10);

    TLabourCode labour(nullptr, caSource);
    labour.Rate = 5;
    // Here FromXML, not Assign, resets Rate from 5 to 0 because the RATE element is missing.
    labour.FromXML(QStringLiteral("<TLabourCode><CODEID>L1</CODEID></TLabourCode>"));
    EXPECT_EQ(labour.Rate, 0);
    EXPECT_EQ(labour.CodeID, QStringLiteral("L1"));
    EXPECT_TRUE(labour.Description.isEmpty());

    // A copy between kinds shares the common elements.
    TProductCode product(nullptr, caSource);
    product.CodeID = QStringLiteral("P");
    product.ParentCode = QStringLiteral("ROOT");
    TGLCode gl(nullptr, caTarget);
    gl.AccountType = QStringLiteral("Bank");
    // A copy between different code kinds takes the shared CodeID and clears AccountType, which
    // the product code does not have.
    gl.Assign(&product);
    EXPECT_EQ(gl.CodeID, QStringLiteral("P"));
    EXPECT_TRUE(gl.AccountType.isEmpty());
}

} // namespace
