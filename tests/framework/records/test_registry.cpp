// The conduits of these record kinds as the registry holds them after start-up.
#include "Conduit_Card.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Employee.h"
#include "Conduit_Product.h"
#include "Conduit_Script.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the factory's whole list: its size and, at each position, the priority, conduit class,
// record class, display name and both display flags.
TEST(RecordsRegistry, ConduitsInPriorityOrder)
{
    struct Entry {
        int priority;
        const char* conduit;
        const char* record;
        const char* name;
        // Both flags default to false, so rows that give only four fields expect neither a display
        // value nor a display date.
        bool hasDisplayValue = false;
        bool hasDisplayDate = false;
    };
    // The rows are grouped by kind rather than by priority. For example, Maintenance at 1400 is
    // listed before Quotation at 2000, yet Quotation is placed before Payment at 2350.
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
        // Transactions II (contracts, payments, purchases, shipping notes, costs, time, assignments).
        {1400, "TMaintenanceConduit", "TMaintenance", "Maintenance"},
        {2350, "TPaymentConduit", "TPayment", "Payment", true, true},
        {2500, "TPurchaseConduit", "TPurchase", "Purchase", true, true},
        {2550, "TShippingNoteConduit", "TShippingNote", "Shipping Notes", true, true},
        {2800, "TCOGSConduit", "TCOGS", "Cost of Goods Sold", true, true},
        {2900, "TTimesheetConduit", "TTimesheet", "Timesheet", true, false},
        {3000, "TAssignmentConduit", "TAssignment", "Assignment", false, true},
        // Transactions I (quotations, job cards, invoices, receipts, supplier invoices).
        {2000, "TQuotationConduit", "TQuotation", "Quotation", true, true},
        {2100, "TJobCardConduit", "TJobCard", "JobCard", true, true},
        {2110, "TJobCardEquipmentConduit", "TJobCardEquipment", "JobCardEquipment"},
        {2120, "TJobCardLabourConduit", "TJobCardLabour", "JobCardLabour"},
        {2130, "TJobCardMaterialConduit", "TJobCardMaterial", "JobCardMaterial"},
        {2220, "TInvoiceConduit", "TInvoice", "Invoice", true, true},
        {2300, "TReceiptConduit", "TReceipt", "Receipt", true, true},
        {2600, "TBillConduit", "TBill", "Supplier Invoices", true, true},
    };
    // Blocks of record kinds may be listed apart; the registry holds them in priority order.
    std::vector<Entry> ordered(std::begin(expected), std::end(expected));
    // All the priorities here are distinct, so sorting gives exactly one order; stable_sort would
    // keep equal priorities in their listed order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
    const TConduitFactory& registry = ConduitFactory();
    // An equal count means no registered conduit is left out of the table, and stopping here keeps
    // the loop from indexing past the end of ordered.
    ASSERT_EQ(registry.Count(), int(ordered.size()));
    for (int i = 0; i < registry.Count(); ++i) {
        const Entry& e = ordered[size_t(i)];
        EXPECT_EQ(registry.GetPriority(i), e.priority);
        EXPECT_EQ(registry.GetClass(i)->ClassName(), QString::fromUtf8(e.conduit));
        EXPECT_EQ(registry.GetClass(i)->ItemClass()->ClassName(), QString::fromUtf8(e.record));
        EXPECT_EQ(registry.GetName(i), QString::fromUtf8(e.name));
        EXPECT_EQ(registry.GetClass(i)->HasDisplayValue(), e.hasDisplayValue) << e.conduit;
        EXPECT_EQ(registry.GetClass(i)->HasDisplayDate(), e.hasDisplayDate) << e.conduit;
    }
    // Registration at start-up should have left no messages behind.
    EXPECT_TRUE(StartupMessages().isEmpty());
}

TEST(RecordsRegistry, ConduitsMakePairsOfTheirRecordKindAndAcceptEveryRecord)
{
    // "suppliers" is registered as "Suppliers", so lookup by name must ignore letter case.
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

} // namespace
