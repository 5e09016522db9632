// What the plugin does per record kind: the operations it supports, the routine each load, new,
// update and delete goes to, the posted marks kept inside Vardun, and the plugin's registration.
// A record kind's routines are members of TAcctVardun defined in a file of their own.
#include "Acct_Vardun.h"
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_Code.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_DepartmentCode.h"
#include "Conduit_LocationCode.h"
#include "Conduit_FaultCode.h"
#include "Conduit_RepairCode.h"
#include "Conduit_StatusCode.h"
#include "Conduit_ServiceCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_TermsCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_PriorityCode.h"
#include "Conduit_ProductCode.h"
#include "Conduit_ScheduleCode.h"
#include "Conduit_AreaCode.h"
#include "Conduit_EmployeeCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_Product.h"
#include "Conduit_Purchase.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"

namespace {

constexpr int kAll = opRead | opNew | opUpdate | opDelete;

// A routine of one record kind as a row's callable; the row's class guarantees the record's type.
template <typename Item>
auto LoadOf(bool (TAcctVardun::*routine)(TDataSet*, Item*))
{
    return [routine](TAcctVardun& p, TDataSet* d, TConduitItem* i) { return (p.*routine)(d, static_cast<Item*>(i)); };
}
template <typename Item>
auto NewOf(bool (TAcctVardun::*routine)(Item*, QString&, QString&))
{
    return [routine](TAcctVardun& p, TConduitItem* i, QString& k, QString& v) { return (p.*routine)(static_cast<Item*>(i), k, v); };
}
template <typename Item>
auto UpdateOf(bool (TAcctVardun::*routine)(Item*, const QString&, QString&))
{
    return [routine](TAcctVardun& p, TConduitItem* i, const QString& k, QString& v) {
        return (p.*routine)(static_cast<Item*>(i), k, v);
    };
}
template <typename Item>
auto DeleteOf(bool (TAcctVardun::*routine)(Item*, const QString&))
{
    return [routine](TAcctVardun& p, TConduitItem* i, const QString& k) { return (p.*routine)(static_cast<Item*>(i), k); };
}

// Every code kind has the same four routines; Acct_Vardun_Codes.cpp picks the kind's columns.
TVardunRoute CodeRoute(TConduitItemClass (*codeClass)())
{
    TVardunRoute route;
    route.Class = codeClass;
    route.Operations = kAll;
    route.Load = LoadOf(&TAcctVardun::LoadCode);
    route.New = NewOf(&TAcctVardun::NewCode);
    route.Update = UpdateOf(&TAcctVardun::UpdateCode);
    route.Delete = DeleteOf(&TAcctVardun::DeleteCode);
    return route;
}

// A record goes to the row of its nearest class, per operation, so a code kind of its own comes
// before TCode. The comment of a row names the file its routines are in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
const std::vector<TVardunRoute>& Routes()
{
    static const std::vector<TVardunRoute> routes = {
        {.Class = &TCustomer::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadCustomer),   // Cards
         .New = NewOf(&TAcctVardun::NewCustomer), .Update = UpdateOf(&TAcctVardun::UpdateCustomer),
         .Delete = DeleteOf(&TAcctVardun::DeleteCustomer)},
        {.Class = &TSupplier::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadSupplier),
         .New = NewOf(&TAcctVardun::NewSupplier), .Update = UpdateOf(&TAcctVardun::UpdateSupplier),
         .Delete = DeleteOf(&TAcctVardun::DeleteSupplier)},
        {.Class = &TEmployee::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadEmployee),   // Employees
         .New = NewOf(&TAcctVardun::NewEmployee), .Update = UpdateOf(&TAcctVardun::UpdateEmployee),
         .Delete = DeleteOf(&TAcctVardun::DeleteEmployee)},
        CodeRoute(&TJobCode::StaticClass),   // Codes: the code kinds of their own before TCode
        CodeRoute(&TTaxCode::StaticClass),
        CodeRoute(&TLabourCode::StaticClass),
        CodeRoute(&TPaymentCode::StaticClass),
        CodeRoute(&TTermsCode::StaticClass),
        CodeRoute(&TCustomerCode::StaticClass),
        CodeRoute(&TSupplierCode::StaticClass),
        CodeRoute(&TProductCode::StaticClass),
        CodeRoute(&TCode::StaticClass),
        {.Class = &TMaintenance::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadMaintenance),   // Maintenance
         .New = NewOf(&TAcctVardun::NewMaintenance), .Update = UpdateOf(&TAcctVardun::UpdateMaintenance),
         .Delete = DeleteOf(&TAcctVardun::DeleteMaintenance)},
        {.Class = &TPurchase::StaticClass, .Operations = opRead | opNew, .Load = LoadOf(&TAcctVardun::LoadPurchase),   // Purchases
         .New = NewOf(&TAcctVardun::NewPurchase), .PassLoadResult = true},
        {.Class = &TQuotation::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadQuotation),   // Quotations
         .New = NewOf(&TAcctVardun::NewQuotation), .Update = UpdateOf(&TAcctVardun::UpdateQuotation),
         .Delete = DeleteOf(&TAcctVardun::DeleteQuotation)},
        {.Class = &TJobCard::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadJobCard),   // JobCards, JobWriter
         .New = NewOf(&TAcctVardun::NewJobCard), .Update = UpdateOf(&TAcctVardun::UpdateJobCard),
         .Delete = DeleteOf(&TAcctVardun::DeleteJobCard)},
        {.Class = &TJobCardTask::StaticClass, .Operations = opRead, .Load = LoadOf(&TAcctVardun::LoadJobCardTask)},   // JobLines
        {.Class = &TJobCardEquipment::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadJobCardEquipment),
         .New = NewOf(&TAcctVardun::NewJobCardEquipment), .Update = UpdateOf(&TAcctVardun::UpdateJobCardEquipment),
         .Delete = DeleteOf(&TAcctVardun::DeleteJobCardEquipment)},
        {.Class = &TJobCardLabour::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadJobCardLabour),
         .New = NewOf(&TAcctVardun::NewJobCardLabour), .Update = UpdateOf(&TAcctVardun::UpdateJobCardLabour),
         .Delete = DeleteOf(&TAcctVardun::DeleteJobCardLabour)},
        {.Class = &TJobCardMaterial::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadJobCardMaterial),
         .New = NewOf(&TAcctVardun::NewJobCardMaterial), .Update = UpdateOf(&TAcctVardun::UpdateJobCardMaterial),
         .Delete = DeleteOf(&TAcctVardun::DeleteJobCardMaterial)},
        {.Class = &TAssignment::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadAssignment),   // Assignments
         .New = NewOf(&TAcctVardun::NewAssignment), .Update = UpdateOf(&TAcctVardun::UpdateAssignment),
         .Delete = DeleteOf(&TAcctVardun::DeleteAssignment)},
        {.Class = &TProduct::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadProduct),   // Products
         .New = NewOf(&TAcctVardun::NewProduct), .Update = UpdateOf(&TAcctVardun::UpdateProduct),
         .Delete = DeleteOf(&TAcctVardun::DeleteProduct)},
        {.Class = &TScriptRecord::StaticClass, .Operations = kAll, .Load = LoadOf(&TAcctVardun::LoadScript),
         .New = NewOf(&TAcctVardun::NewScript), .Update = UpdateOf(&TAcctVardun::UpdateScript),
         .Delete = DeleteOf(&TAcctVardun::DeleteScript)},
        {.Class = &TShippingNote::StaticClass, .Operations = opRead | opNew, .Load = &TAcctVardun::LoadNothing,   // ShippingNotes
         .New = NewOf(&TAcctVardun::ReceiveShippingNote), .PassLoadResult = true},
        {.Class = &TBill::StaticClass, .Operations = opRead | opNew, .Load = LoadOf(&TAcctVardun::LoadBill),   // Bills
         .New = NewOf(&TAcctVardun::NewBill), .PassLoadResult = true},
        {.Class = &TInvoice::StaticClass, .Operations = opRead | opNew, .Load = LoadOf(&TAcctVardun::LoadInvoice),   // Invoices
         .New = NewOf(&TAcctVardun::NewInvoice), .PassLoadResult = true},
        {.Class = &TReceipt::StaticClass, .Operations = opRead | opNew, .Load = LoadOf(&TAcctVardun::LoadReceipt),   // Receipts
         .New = NewOf(&TAcctVardun::NewReceipt), .PassLoadResult = true},
        {.Class = &TPayment::StaticClass, .Operations = opNew, .New = NewOf(&TAcctVardun::NewPayment)},   // Payments
        {.Class = &TCOGS::StaticClass, .Operations = opRead, .Load = LoadOf(&TAcctVardun::LoadCOGS), .PassLoadResult = true},   // COGS
        {.Class = &TTimesheet::StaticClass, .Operations = opRead, .Load = LoadOf(&TAcctVardun::LoadTimesheet),   // Timesheets
         .PassLoadResult = true},
    };
    return routes;
}
// clang-format on
#pragma GCC diagnostic pop

// The posted marks, tested in this order; the first row whose class and condition match decides.
struct TMark {
    TConduitItemClass (*Class)();
    bool (*Applies)(const TAcctVardun& plugin, TConduitItem* item);
    TVardunMark Mark;
};

bool Always(const TAcctVardun&, TConduitItem*) { return true; }

bool MarkCard(TAcctVardun& plugin, TConduitItem* item, TConduitItem*)
{
    return plugin.MarkCardPosted(static_cast<TCard*>(item));
}

const std::vector<TMark>& Marks()
{
    static const std::vector<TMark> marks = {
        {&TCustomer::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastClientSync; }, &MarkCard},
        {&TSupplier::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastSupplierSync; }, &MarkCard},
        {&TProduct::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastProductSync; },
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkProductPosted(static_cast<TProduct*>(item)); }},
        {&TQuotation::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkQuotationPosted(static_cast<TQuotation*>(item)); }},
        {&TJobCard::StaticClass,
         [](const TAcctVardun& p, TConduitItem* item) {
             return p.ClearCompletedJobCards && static_cast<TJobCard*>(item)->CompletedDate > 0;
         },
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkJobCardPosted(static_cast<TJobCard*>(item)); }},
        {&TInvoice::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkInvoicePosted(static_cast<TInvoice*>(item)); }},
        {&TReceipt::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkReceiptPosted(static_cast<TReceipt*>(item)); }},
        {&TPurchase::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkPurchasePosted(static_cast<TPurchase*>(item)); }},
        {&TBill::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkBillPosted(static_cast<TBill*>(item)); }},
        {&TCOGS::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkCOGSPosted(static_cast<TCOGS*>(item)); }},
        {&TTimesheet::StaticClass, &Always,
         [](TAcctVardun& p, TConduitItem* item, TConduitItem*) { return p.MarkTimesheetPosted(static_cast<TTimesheet*>(item)); }},
    };
    return marks;
}

} // namespace

TW_REGISTER_ACCOUNT(TAcctVardun)

const TVardunRoute* TAcctVardun::Route(TConduitItemClass itemClass, int operation) const
{
    const TVardunRoute* best = nullptr;
    if (!itemClass)
        return nullptr;
    for (const TVardunRoute& route : Routes()) {
        const TConduitItemClass cls = route.Class();
        if (!(route.Operations & operation) || !itemClass->InheritsFrom(cls))
            continue;
        if (!best || cls->InheritsFrom(best->Class()))
            best = &route;
    }
    return best;
}

TVardunMark TAcctVardun::PostedMark(TConduitItem* item) const
{
    for (const TMark& mark : Marks()) {
        if (item->ItemClass()->InheritsFrom(mark.Class()) && mark.Applies(*this, item))
            return mark.Mark;
    }
    return {};
}

int TAcctVardun::SupportedOperationsOf(TConduitItemClass itemClass)
{
    if (!itemClass)
        return 0;
    struct TSupported {
        TConduitItemClass (*Class)();
        int Operations;
    };
    static const TSupported table[] = {
        {&TCustomer::StaticClass, kAll},         {&TSupplier::StaticClass, kAll},
        {&TEmployee::StaticClass, kAll},         {&TScriptRecord::StaticClass, kAll},
        {&TCustomCode::StaticClass, kAll},       {&TMaintenance::StaticClass, kAll},
        {&TPurchase::StaticClass, opRead | opNew}, {&TShippingNote::StaticClass, opNew},
        {&TBill::StaticClass, opRead | opNew},   {&TPayment::StaticClass, opNew},
        {&TQuotation::StaticClass, kAll},        {&TJobCard::StaticClass, kAll},
        {&TJobCardTask::StaticClass, opRead},    {&TJobCardEquipment::StaticClass, kAll},
        {&TJobCardLabour::StaticClass, kAll},    {&TJobCardMaterial::StaticClass, kAll},
        {&TProduct::StaticClass, kAll},          {&TProductMovement::StaticClass, kAll},
        {&TCOGS::StaticClass, opRead},           {&TTimesheet::StaticClass, opRead},
        {&TInvoice::StaticClass, opRead | opNew}, {&TReceipt::StaticClass, opRead | opNew},
        {&TAssignment::StaticClass, kAll},
    };
    for (const TSupported& row : table)
        if (itemClass->InheritsFrom(row.Class()))
            return row.Operations;
    return 0;
}

QString TAcctVardun::CodeSectionNameOf(TConduitItemClass codeClass)
{
    struct TSection {
        TConduitItemClass (*Class)();
        const char* Text;
    };
    static const TSection table[] = {
        {&TGLCode::StaticClass, "Account No"},          {&TCategoryCode::StaticClass, "Department"},
        {&TDepartmentCode::StaticClass, "Department"},  {&TLocationCode::StaticClass, "Product Location"},
        {&TFaultCode::StaticClass, "Fault Code"},       {&TRepairCode::StaticClass, "Repair Code"},
        {&TStatusCode::StaticClass, "Status Code"},     {&TServiceCode::StaticClass, "Service Code"},
        {&TJobCode::StaticClass, "Job Code"},           {&TPaymentCode::StaticClass, "Payment Type"},
        {&TTermsCode::StaticClass, "Payment Terms"},    {&TLabourCode::StaticClass, "Labour Type"},
        {&TTaxCode::StaticClass, "Tax Codes"},          {&TPriorityCode::StaticClass, "Priority Code"},
        {&TProductCode::StaticClass, "Product Type"},   {&TCustomerCode::StaticClass, "Customer Type"},
        {&TSupplierCode::StaticClass, "Customer Type"}, {&TScheduleCode::StaticClass, "Schedule Type"},
        {&TAreaCode::StaticClass, "Area"},              {&TEmployeeCode::StaticClass, "Employee Type"},
    };
    if (codeClass)
        for (const TSection& row : table)
            if (codeClass->InheritsFrom(row.Class()))
                return QLatin1String(row.Text);
    return QString();
}

QString TAcctVardun::CodeSectionName(TConduitItemClass codeClass)
{
    const QString text = CodeSectionNameOf(codeClass);
    if (text.isEmpty())
        Debug(QStringLiteral("No Code Section implemented for ") + (codeClass ? codeClass->ClassName() : QString()));
    return text;
}

// Every load, new, update and delete is caught here: a Vardun error fails that one record (its
// tables reverted and closed by their guards), and the scan or post goes on with the next.

bool TAcctVardun::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    const TVardunRoute* route = Route(item ? item->ItemClass() : nullptr, opRead);
    if (!route || !route->Load)
        return TAccount::LoadItem(dataSet, item);
    try {
        const bool result = route->Load(*this, dataSet, item);
        return route->PassLoadResult ? result : true;
    } catch (const std::exception& e) {
        Debug(QStringLiteral("LoadItem() Error ! [") + item->KeyData() + QStringLiteral("] (") + VardunErrorText(e)
              + QLatin1Char(')'));
        return false;
    }
}

namespace {
// Runs a write routine; an error becomes the record's error (-1 and its message).
template <typename F>
bool Write(TAcctVardun& plugin, const char* operation, const QString& key, F&& routine)
{
    try {
        return routine();
    } catch (const std::exception& e) {
        const QString message = VardunErrorText(e);
        plugin.Errors().Add(-1, message);
        plugin.Debug(QLatin1String(operation) + QStringLiteral("() Error ! [") + key + QStringLiteral("] (") + message
                     + QLatin1Char(')'));
        return false;
    }
}

// The base answer, with its reason also in the record's errors so that the session log shows it.
bool NotImplemented(TAcctVardun& plugin, const char* operation, TConduitItem* source)
{
    const QString message = QLatin1String(operation) + QStringLiteral(" is not implemented for ")
                            + (source ? source->ClassName() : QString());
    plugin.Debug(message);
    plugin.Errors().Add(-1, message);
    return false;
}
} // namespace

bool TAcctVardun::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    Errors().Clear();
    const TVardunRoute* route = Route(source ? source->ItemClass() : nullptr, opNew);
    if (!route || !route->New)
        return NotImplemented(*this, "NewItem", source);
    return Write(*this, "NewItem", keyData, [&] { return route->New(*this, source, keyData, version); });
}

bool TAcctVardun::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    Errors().Clear();
    const TVardunRoute* route = Route(source ? source->ItemClass() : nullptr, opUpdate);
    if (!route || !route->Update)
        return NotImplemented(*this, "UpdateItem", source);
    return Write(*this, "UpdateItem", keyData, [&] { return route->Update(*this, source, keyData, version); });
}

bool TAcctVardun::DeleteItem(TConduitItem* source, const QString& keyData)
{
    Errors().Clear();
    const TVardunRoute* route = Route(source ? source->ItemClass() : nullptr, opDelete);
    if (!route || !route->Delete)
        return NotImplemented(*this, "DeleteItem", source);
    return Write(*this, "DeleteItem", keyData, [&] { return route->Delete(*this, source, keyData); });
}

// A record that Vardun marks as posted needs no link; but a mark that is not made (switched off
// for incoming records, not found, refused, or raising) would leave the record with neither, and
// the next scan would offer it again as new. Then the record gets the sync-table link instead.
void TAcctVardun::ItemPosted(TConduitItem* item, TConduitItem* other)
{
    if (const TVardunMark mark = PostedMark(item)) {
        const QString subject = item->ClassName() + QStringLiteral(" [") + item->KeyData() + QLatin1Char(']');
        try {
            if (mark(*this, item, other))
                return;
            Debug(subject + QStringLiteral(" was not marked as posted in Vardun; its link is kept"));
        } catch (const std::exception& e) {
            Debug(subject + QStringLiteral(" was not marked as posted in Vardun (") + VardunErrorText(e)
                  + QStringLiteral("); its link is kept"));
        }
    }
    TAccount::ItemPosted(item, other);
}

bool TAcctVardun::LoadNothing(TDataSet*, TConduitItem*)
{
    return false;
}
