// What the plugin does per record kind: one table of the routine each load, new, update and delete
// goes to, what it supports read from that table, the posted marks kept inside Vardun, and the
// plugin's registration.
// A record kind's routines are members of TAcctVardun defined in a file of their own.
#include "Acct_Vardun.h"
#include "Conduit_AreaCode.h"
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Code.h"
#include "Conduit_DepartmentCode.h"
#include "Conduit_Employee.h"
#include "Conduit_EmployeeCode.h"
#include "Conduit_FaultCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_LocationCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_PriorityCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Purchase.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_RepairCode.h"
#include "Conduit_ScheduleCode.h"
#include "Conduit_Script.h"
#include "Conduit_ServiceCode.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_StatusCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include "Conduit_Timesheet.h"
#include "VardunTypes.h"
#include <QScopeGuard>
#include <cmath>
#include <utility>

namespace {

constexpr int kAll = opRead | opNew | opUpdate | opDelete;

// The record as the routine's own kind; the row's class guarantees its type.
template <typename Item>
Item* LoadedRecord(bool (TAcctVardun::*)(TDataSet*, Item*), TConduitItem* item)
{
    return static_cast<Item*>(item);
}
template <typename Item, typename... Rest>
Item* Record(bool (TAcctVardun::*)(Item*, Rest...), TConduitItem* item)
{
    return static_cast<Item*>(item);
}

// A routine of the plugin as a row's routine.
template <auto Routine>
bool Load(TAcctVardun& p, TDataSet* data, TConduitItem* item)
{
    return (p.*Routine)(data, LoadedRecord(Routine, item));
}
template <auto Routine>
bool New(TAcctVardun& p, TConduitItem* item, QString& key, QString& version)
{
    return (p.*Routine)(Record(Routine, item), key, version);
}
template <auto Routine>
bool Update(TAcctVardun& p, TConduitItem* item, const QString& key, QString& version)
{
    return (p.*Routine)(Record(Routine, item), key, version);
}
// An update written as new: the writer finds the row by the key it is given.
template <auto Routine>
bool UpdateAsNew(TAcctVardun& p, TConduitItem* item, const QString& key, QString& version)
{
    QString given = key;
    return (p.*Routine)(Record(Routine, item), given, version);
}
template <auto Routine>
bool Delete(TAcctVardun& p, TConduitItem* item, const QString& key)
{
    return (p.*Routine)(Record(Routine, item), key);
}
template <auto Routine>
bool Mark(TAcctVardun& p, TConduitItem* item, TConduitItem*)
{
    return (p.*Routine)(Record(Routine, item));
}

// Shipping notes are written into Vardun, never read from it: a load answers false, without a line.
bool ReadNothing(TAcctVardun&, TDataSet*, TConduitItem*)
{
    return false;
}

constexpr int RoutinesOf(const TVardunRoute& route)
{
    return (route.Load ? opRead : 0) | (route.New ? opNew : 0) | (route.Update ? opUpdate : 0)
        | (route.Delete ? opDelete : 0);
}

// A row that supports what it has a routine for.
constexpr TVardunRoute Row(TConduitItemClass (*itemClass)(), TVardunRoute::TLoad load,
                           TVardunRoute::TNew create = nullptr, TVardunRoute::TUpdate update = nullptr,
                           TVardunRoute::TDelete erase = nullptr)
{
    TVardunRoute row;
    row.Class = itemClass;
    row.Load = load;
    row.New = create;
    row.Update = update;
    row.Delete = erase;
    row.Operations = RoutinesOf(row);
    return row;
}

// A transaction's load answers for itself: false leaves the record out of the scan.
constexpr TVardunRoute Passing(TVardunRoute row)
{
    row.PassLoadResult = true;
    return row;
}

constexpr TVardunRoute Supporting(int operations, TVardunRoute row)
{
    row.Operations = operations;
    return row;
}

// Every code kind has the same routines; Acct_Vardun_Codes.cpp picks the kind's columns.
constexpr TVardunRoute CodeRow(TConduitItemClass (*codeClass)())
{
    return Row(codeClass, &Load<&TAcctVardun::LoadCode>, &New<&TAcctVardun::NewCode>,
               &UpdateAsNew<&TAcctVardun::NewCode>, &Delete<&TAcctVardun::DeleteCode>);
}

// A record goes to the row of its nearest class that has the operation's routine, so a code kind of
// its own comes before TCode. The comment of a row names the file its routines are in.
// clang-format off
constexpr TVardunRoute kRoutes[] = {
    Row(&TCustomer::StaticClass, &Load<&TAcctVardun::LoadCustomer>, &New<&TAcctVardun::NewCustomer>,
        &UpdateAsNew<&TAcctVardun::NewCustomer>, &Delete<&TAcctVardun::DeleteCustomer>),   // Cards
    Row(&TSupplier::StaticClass, &Load<&TAcctVardun::LoadSupplier>, &New<&TAcctVardun::NewSupplier>,
        &Update<&TAcctVardun::UpdateSupplier>, &Delete<&TAcctVardun::DeleteSupplier>),
    Row(&TEmployee::StaticClass, &Load<&TAcctVardun::LoadEmployee>, &New<&TAcctVardun::NewEmployee>,
        &Update<&TAcctVardun::UpdateEmployee>, &Delete<&TAcctVardun::DeleteEmployee>),   // Employees
    CodeRow(&TJobCode::StaticClass),   // Codes: the code kinds of their own before TCode
    CodeRow(&TTaxCode::StaticClass),
    CodeRow(&TLabourCode::StaticClass),
    CodeRow(&TPaymentCode::StaticClass),
    CodeRow(&TTermsCode::StaticClass),
    CodeRow(&TCustomerCode::StaticClass),
    CodeRow(&TSupplierCode::StaticClass),
    CodeRow(&TProductCode::StaticClass),
    CodeRow(&TCode::StaticClass),
    Row(&TMaintenance::StaticClass, &Load<&TAcctVardun::LoadMaintenance>, &New<&TAcctVardun::NewMaintenance>,
        &UpdateAsNew<&TAcctVardun::NewMaintenance>, &Delete<&TAcctVardun::DeleteMaintenance>),   // Maintenance
    Passing(Row(&TPurchase::StaticClass, &Load<&TAcctVardun::LoadPurchase>,
                &New<&TAcctVardun::NewPurchase>)),   // Purchases
    Row(&TQuotation::StaticClass, &Load<&TAcctVardun::LoadQuotation>, &New<&TAcctVardun::NewQuotation>,
        &UpdateAsNew<&TAcctVardun::NewQuotation>, &Delete<&TAcctVardun::DeleteQuotation>),   // Quotations
    Row(&TJobCard::StaticClass, &Load<&TAcctVardun::LoadJobCard>, &New<&TAcctVardun::NewJobCard>,
        &UpdateAsNew<&TAcctVardun::NewJobCard>, &Delete<&TAcctVardun::DeleteJobCard>),   // JobCards, JobWriter
    Row(&TJobCardTask::StaticClass, &Load<&TAcctVardun::LoadJobCardTask>),   // JobLines
    Row(&TJobCardEquipment::StaticClass, &Load<&TAcctVardun::LoadJobCardEquipment>,
        &New<&TAcctVardun::NewJobCardEquipment>, &UpdateAsNew<&TAcctVardun::NewJobCardEquipment>,
        &Delete<&TAcctVardun::DeleteJobCardEquipment>),
    Row(&TJobCardLabour::StaticClass, &Load<&TAcctVardun::LoadJobCardLabour>, &New<&TAcctVardun::NewJobCardLabour>,
        &UpdateAsNew<&TAcctVardun::NewJobCardLabour>, &Delete<&TAcctVardun::DeleteJobCardLabour>),
    Row(&TJobCardMaterial::StaticClass, &Load<&TAcctVardun::LoadJobCardMaterial>,
        &New<&TAcctVardun::NewJobCardMaterial>, &UpdateAsNew<&TAcctVardun::NewJobCardMaterial>,
        &Delete<&TAcctVardun::DeleteJobCardMaterial>),
    Row(&TAssignment::StaticClass, &Load<&TAcctVardun::LoadAssignment>, &New<&TAcctVardun::NewAssignment>,
        &Update<&TAcctVardun::UpdateAssignment>, &Delete<&TAcctVardun::DeleteAssignment>),   // Assignments
    Row(&TProduct::StaticClass, &Load<&TAcctVardun::LoadProduct>, &New<&TAcctVardun::NewProduct>,
        &UpdateAsNew<&TAcctVardun::NewProduct>, &Delete<&TAcctVardun::DeleteProduct>),   // Products
    Row(&TScriptRecord::StaticClass, &Load<&TAcctVardun::LoadScript>, &New<&TAcctVardun::NewScript>,
        &UpdateAsNew<&TAcctVardun::NewScript>, &Delete<&TAcctVardun::DeleteScript>),
    // Product movements are offered both ways though nothing writes them: each operation answers that
    // it is not implemented, and the session log shows it.
    Supporting(kAll, Row(&TProductMovement::StaticClass, nullptr)),
    // Shipping notes are only received.
    Supporting(opNew, Passing(Row(&TShippingNote::StaticClass, &ReadNothing,
                                  &New<&TAcctVardun::ReceiveShippingNote>))),   // ShippingNotes
    Passing(Row(&TBill::StaticClass, &Load<&TAcctVardun::LoadBill>, &New<&TAcctVardun::NewBill>)),   // Bills
    Passing(Row(&TInvoice::StaticClass, &Load<&TAcctVardun::LoadInvoice>,
                &New<&TAcctVardun::NewInvoice>)),   // Invoices
    Passing(Row(&TReceipt::StaticClass, &Load<&TAcctVardun::LoadReceipt>,
                &New<&TAcctVardun::NewReceipt>)),   // Receipts
    Row(&TPayment::StaticClass, nullptr, &New<&TAcctVardun::NewPayment>),   // Payments
    Passing(Row(&TCOGS::StaticClass, &Load<&TAcctVardun::LoadCOGS>)),   // COGS
    Passing(Row(&TTimesheet::StaticClass, &Load<&TAcctVardun::LoadTimesheet>)),   // Timesheets
};
// clang-format on

// The posted marks, tested in this order; the first row whose class and condition match decides.
struct TMark {
    TConduitItemClass (*Class)();
    bool (*Applies)(const TAcctVardun& plugin, TConduitItem* item);
    TVardunMark Mark;
};

bool Always(const TAcctVardun&, TConduitItem*)
{
    return true;
}

// clang-format off
constexpr TMark kMarks[] = {
    {&TCustomer::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastClientSync; },
     &Mark<&TAcctVardun::MarkCardPosted>},
    {&TSupplier::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastSupplierSync; },
     &Mark<&TAcctVardun::MarkCardPosted>},
    {&TProduct::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastProductSync; },
     &Mark<&TAcctVardun::MarkProductPosted>},
    {&TQuotation::StaticClass, &Always, &Mark<&TAcctVardun::MarkQuotationPosted>},
    {&TJobCard::StaticClass,
     [](const TAcctVardun& p, TConduitItem* item) {
         return p.ClearCompletedJobCards && static_cast<TJobCard*>(item)->CompletedDate > 0;
     },
     &Mark<&TAcctVardun::MarkJobCardPosted>},
    {&TInvoice::StaticClass, &Always, &Mark<&TAcctVardun::MarkInvoicePosted>},
    {&TReceipt::StaticClass, &Always, &Mark<&TAcctVardun::MarkReceiptPosted>},
    {&TPurchase::StaticClass, &Always, &Mark<&TAcctVardun::MarkPurchasePosted>},
    {&TBill::StaticClass, &Always, &Mark<&TAcctVardun::MarkBillPosted>},
    {&TCOGS::StaticClass, &Always, &Mark<&TAcctVardun::MarkCOGSPosted>},
    {&TTimesheet::StaticClass, &Always, &Mark<&TAcctVardun::MarkTimesheetPosted>},
};
// clang-format on

} // namespace

TW_REGISTER_ACCOUNT(TAcctVardun)

const TVardunRoute* TAcctVardun::Route(TConduitItemClass itemClass, int operation) const
{
    const TVardunRoute* best = nullptr;
    if (!itemClass)
        return nullptr;
    for (const TVardunRoute& route : kRoutes) {
        const TConduitItemClass cls = route.Class();
        if (!(RoutinesOf(route) & operation) || !itemClass->InheritsFrom(cls))
            continue;
        if (!best || cls->InheritsFrom(best->Class()))
            best = &route;
    }
    return best;
}

TVardunMark TAcctVardun::PostedMark(TConduitItem* item) const
{
    for (const TMark& mark : kMarks) {
        if (item->ItemClass()->InheritsFrom(mark.Class()) && mark.Applies(*this, item))
            return mark.Mark;
    }
    return nullptr;
}

// What the rows of the kind and of the kinds it comes from support.
int TAcctVardun::SupportedOperationsOf(TConduitItemClass itemClass)
{
    int operations = 0;
    if (itemClass)
        for (const TVardunRoute& route : kRoutes)
            if (itemClass->InheritsFrom(route.Class()))
                operations |= route.Operations;
    return operations;
}

QString TAcctVardun::CodeSectionNameOf(TConduitItemClass codeClass)
{
    struct TSection {
        TConduitItemClass (*Class)();
        const char* Text;
    };
    static const TSection table[] = {
        {&TGLCode::StaticClass, "Account No"},
        {&TCategoryCode::StaticClass, "Department"},
        {&TDepartmentCode::StaticClass, "Department"},
        {&TLocationCode::StaticClass, "Product Location"},
        {&TFaultCode::StaticClass, "Fault Code"},
        {&TRepairCode::StaticClass, "Repair Code"},
        {&TStatusCode::StaticClass, "Status Code"},
        {&TServiceCode::StaticClass, "Service Code"},
        {&TJobCode::StaticClass, "Job Code"},
        {&TPaymentCode::StaticClass, "Payment Type"},
        {&TTermsCode::StaticClass, "Payment Terms"},
        {&TLabourCode::StaticClass, "Labour Type"},
        {&TTaxCode::StaticClass, "Tax Codes"},
        {&TPriorityCode::StaticClass, "Priority Code"},
        {&TProductCode::StaticClass, "Product Type"},
        {&TCustomerCode::StaticClass, "Customer Type"},
        {&TSupplierCode::StaticClass, "Customer Type"},
        {&TScheduleCode::StaticClass, "Schedule Type"},
        {&TAreaCode::StaticClass, "Area"},
        {&TEmployeeCode::StaticClass, "Employee Type"},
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
// tables reverted and closed by their guards), and the post goes on with the next. A load that
// raises fails its record when the value it met is the record's own fault, and otherwise the scan
// of its kind: a table or column that cannot be read fails every record alike, and records left
// out for it would pass for none to post.

bool TAcctVardun::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    const TVardunRoute* route = Route(item ? item->ItemClass() : nullptr, opRead);
    if (!route || !route->Load)
        return TAccount::LoadItem(dataSet, item);
    // The scan fails anyway: its other records are not read.
    if (m_loading.Conduit && !m_loading.Failure.isEmpty())
        return false;
    try {
        const bool result = route->Load(*this, dataSet, item);
        return route->PassLoadResult ? result : true;
    } catch (const EVardunValue& e) {
        FailLoadedRecord(item, ExceptionText(e));
        return false;
    } catch (const EReadValue& e) {
        FailLoadedRecord(item, ExceptionText(e));
        return false;
    } catch (const std::exception& e) {
        Debug(QStringLiteral("LoadItem() Error ! [") + item->KeyData() + QStringLiteral("] (") + ExceptionText(e)
              + QLatin1Char(')'));
        if (m_loading.Conduit)
            m_loading.Failure = QStringLiteral("%1 [%2] cannot be read from Vardun : %3")
                                    .arg(item->DisplayName(), item->KeyData(), ExceptionText(e));
        return false;
    }
}

void TAcctVardun::FailLoadedRecord(TConduitItem* item, const QString& message)
{
    if (!m_loading.Conduit) {
        Debug(QStringLiteral("LoadItem() Error ! [") + item->KeyData() + QStringLiteral("] (") + message
              + QLatin1Char(')'));
        return;
    }
    FailUnreadRecord(m_loading.Conduit, item, message);
}

void TAcctVardun::LoadConduit(TConduit* conduit, TConduitAccount side)
{
    m_loading = {conduit, QString()};
    try {
        TAccount::LoadConduit(conduit, side);
    } catch (...) {
        m_loading = {};
        throw;
    }
    const QString failure = std::exchange(m_loading, {}).Failure;
    if (failure.isEmpty())
        return;
    conduit->ClearPairs();
    throw EVardunError(failure);
}

namespace {
// Runs a write routine; an error becomes the record's error (-1 and its message).
template <typename F>
bool Write(TAcctVardun& plugin, const char* operation, const QString& key, F&& routine)
{
    try {
        return routine();
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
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
    const bool was = std::exchange(m_updating, true);
    const auto restore = qScopeGuard([&] { m_updating = was; });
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
            Debug(subject + QStringLiteral(" was not marked as posted in Vardun (") + ExceptionText(e)
                  + QStringLiteral("); its link is kept"));
        }
    }
    TAccount::ItemPosted(item, other);
}
