// The conduits of these record kinds as the registry holds them after start-up.
#include "Conduit_Card.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Employee.h"
#include "Conduit_Product.h"
#include "Conduit_Script.h"
#include <gtest/gtest.h>

namespace {

TEST(RecordsRegistry, ConduitsInPriorityOrder)
{
    struct Entry {
        int priority;
        const char* conduit;
        const char* record;
        const char* name;
    };
    const Entry expected[] = {
        {0, "TGLCodeConduit", "TGLCode", "GL Code"},
        {10, "TCategoryCodeConduit", "TCategoryCode", "Category Code"},
        {100, "TJobCodeConduit", "TJobCode", "Job Code"},
        {110, "TPriorityCodeConduit", "TPriorityCode", "Priority Code"},
        {120, "TServiceCodeConduit", "TServiceCode", "Service Code"},
        {130, "TStatusCodeConduit", "TStatusCode", "Status Code"},
        {140, "TDepartmentCodeConduit", "TDepartmentCode", "Department Code"},
        {150, "TLocationCodeConduit", "TLocationCode", "Locations"},
        {160, "TAreaCodeConduit", "TAreaCode", "Area Code"},
        {200, "TFaultCodeConduit", "TFaultCode", "Fault Code"},
        {210, "TRepairCodeConduit", "TRepairCode", "Repair Code"},
        {300, "TCustomerCodeConduit", "TCustomerCode", "Customer Code"},
        {310, "TSupplierCodeConduit", "TSupplierCode", "Supplier Code"},
        {320, "TEmployeeCodeConduit", "TEmployeeCode", "Employee Code"},
        {400, "TTaxCodeConduit", "TTaxCode", "Tax Code"},
        {410, "TTermsCodeConduit", "TTermsCode", "Payment Terms"},
        {420, "TPaymentCodeConduit", "TPaymentCode", "Payment Code"},
        {500, "TLabourCodeConduit", "TLabourCode", "Labour Code"},
        {510, "TProductCodeConduit", "TProductCode", "Product Code"},
        {600, "TScriptConduit", "TScript", "Script"},
        {601, "TScheduleCodeConduit", "TScheduleCode", "Schedule Code"},
        {1000, "TEmployeeConduit", "TEmployee", "Employees"},
        {1100, "TCustomerConduit", "TCustomer", "Customers"},
        {1200, "TSupplierConduit", "TSupplier", "Suppliers"},
        {1300, "TProductConduit", "TProduct", "Product"},
        {1310, "TProductMovementConduit", "TProductMovement", "Product Movement"},
    };
    const TConduitFactory& registry = ConduitFactory();
    ASSERT_EQ(registry.Count(), int(std::size(expected)));
    for (int i = 0; i < registry.Count(); ++i) {
        const Entry& e = expected[i];
        EXPECT_EQ(registry.GetPriority(i), e.priority);
        EXPECT_EQ(registry.GetClass(i)->ClassName(), QString::fromUtf8(e.conduit));
        EXPECT_EQ(registry.GetClass(i)->ItemClass()->ClassName(), QString::fromUtf8(e.record));
        EXPECT_EQ(registry.GetName(i), QString::fromUtf8(e.name));
        EXPECT_FALSE(registry.GetClass(i)->HasDisplayValue());
        EXPECT_FALSE(registry.GetClass(i)->HasDisplayDate());
    }
    EXPECT_TRUE(StartupMessages().isEmpty());
}

TEST(RecordsRegistry, ConduitsMakePairsOfTheirRecordKindAndAcceptEveryRecord)
{
    for (const char* name : {"Customers", "suppliers", "Employees", "Product", "Script", "Category Code"}) {
        auto conduit = ConduitFactory().CreateConduit(QString::fromUtf8(name), nullptr, nullptr);
        ASSERT_TRUE(conduit);
        TConduitItem* item = conduit->AddPair(caSource, QStringLiteral("K1"));
        EXPECT_EQ(item->ClassType(), conduit->ItemClass());
        EXPECT_EQ(conduit->Pair(0)->GetItem(caTarget)->ClassType(), conduit->ItemClass());
        EXPECT_EQ(item->Conduit(), conduit.get());
        EXPECT_TRUE(conduit->AcceptItem(item));
        EXPECT_EQ(conduit->CreateFilterFrame(nullptr), nullptr);
    }
}

}  // namespace
