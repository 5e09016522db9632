// What the plugin does per record kind: the operations it supports, the routine each load, new,
// update and delete goes to, the posted marks kept inside Vardun, and the plugin's registration.
//
// A record kind's routines are members of TAcctVardun defined in a file of their own; to switch one
// on, put its member pointer into the kind's row of kRoutes (or kMarks). A row whose routine is not
// there yet answers as the base plugin does: "<operation> is not implemented for <class>" and false.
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

using TLoadRoutine = bool (TAcctVardun::*)(TDataSet* dataSet, TConduitItem* item);
using TNewRoutine = bool (TAcctVardun::*)(TConduitItem* source, QString& keyData, QString& version);
using TUpdateRoutine = bool (TAcctVardun::*)(TConduitItem* source, const QString& keyData, QString& version);
using TDeleteRoutine = bool (TAcctVardun::*)(TConduitItem* source, const QString& keyData);
// True when the record was marked inside Vardun; false (or an error) keeps the sync-table link.
using TMarkRoutine = bool (TAcctVardun::*)(TConduitItem* item, TConduitItem* other);

constexpr int kAll = opRead | opNew | opUpdate | opDelete;

// One record kind. Operations: the operations that have a routine for the kind (the others get the
// base answer). A record goes to the row of its nearest class, per operation, so a code kind of its
// own comes before TCode.
struct TRoute {
    TConduitItemClass (*Class)();
    int Operations;
    TLoadRoutine Load = nullptr;
    TNewRoutine New = nullptr;
    TUpdateRoutine Update = nullptr;
    TDeleteRoutine Delete = nullptr;
    bool PassLoadResult = false;   // else the load answers true whatever the routine said
};

// clang-format off
const TRoute kRoutes[] = {
    // class                                   operations        routines (LoadCard, NewCustomer ...)
    {&TCustomer::StaticClass,                  kAll},                                   // Card: LoadCard with LoadClientContacts, NewCustomer, UpdateCustomer, DeleteCustomer
    {&TSupplier::StaticClass,                  kAll},                                   // Card: LoadCard with LoadSupplierContacts, NewSupplier, UpdateSupplier, DeleteSupplier
    {&TEmployee::StaticClass,                  kAll},                                   // Employee
    {&TJobCode::StaticClass,                   kAll},                                   // Codes: the specific code kinds before TCode
    {&TTaxCode::StaticClass,                   kAll},
    {&TLabourCode::StaticClass,                kAll},
    {&TPaymentCode::StaticClass,               kAll},
    {&TTermsCode::StaticClass,                 kAll},
    {&TCustomerCode::StaticClass,              kAll},
    {&TSupplierCode::StaticClass,              kAll},
    {&TProductCode::StaticClass,               kAll},
    {&TCode::StaticClass,                      kAll},
    {&TMaintenance::StaticClass,               kAll},                                   // Maintenance
    {&TPurchase::StaticClass,                  opRead | opNew, nullptr, nullptr, nullptr, nullptr, true},
    {&TQuotation::StaticClass,                 kAll},                                   // Quotation
    {&TJobCard::StaticClass,                   kAll},                                   // JobCard
    {&TJobCardTask::StaticClass,               opRead},
    {&TJobCardEquipment::StaticClass,          kAll},                                   // JobLines
    {&TJobCardLabour::StaticClass,             kAll},
    {&TJobCardMaterial::StaticClass,           kAll},
    {&TAssignment::StaticClass,                kAll},                                   // Assignment
    {&TProduct::StaticClass,                   kAll},                                   // Product
    {&TScriptRecord::StaticClass,              kAll},                                   // Script
    {&TShippingNote::StaticClass,              opRead | opNew, &TAcctVardun::LoadNothing, nullptr, nullptr, nullptr, true},
    {&TBill::StaticClass,                      opRead | opNew, nullptr, nullptr, nullptr, nullptr, true},
    {&TInvoice::StaticClass,                   opRead | opNew, nullptr, nullptr, nullptr, nullptr, true},
    {&TReceipt::StaticClass,                   opRead | opNew, nullptr, nullptr, nullptr, nullptr, true},
    {&TPayment::StaticClass,                   opNew},
    {&TCOGS::StaticClass,                      opRead, nullptr, nullptr, nullptr, nullptr, true},
    {&TTimesheet::StaticClass,                 opRead, nullptr, nullptr, nullptr, nullptr, true},
};
// clang-format on

// The posted marks, tested in this order; the first row whose class and condition match decides.
struct TMark {
    TConduitItemClass (*Class)();
    bool (*Applies)(const TAcctVardun& plugin, TConduitItem* item);
    TMarkRoutine Mark = nullptr;
};

bool Always(const TAcctVardun&, TConduitItem*) { return true; }

const TMark kMarks[] = {
    {&TCustomer::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastClientSync; }},     // MarkCardPosted
    {&TSupplier::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastSupplierSync; }},   // MarkCardPosted
    {&TProduct::StaticClass, [](const TAcctVardun& p, TConduitItem*) { return p.FastProductSync; }},     // MarkProductPosted
    {&TQuotation::StaticClass, &Always},                                                                 // MarkQuotationPosted
    {&TJobCard::StaticClass,                                                                             // MarkJobCardPosted
     [](const TAcctVardun& p, TConduitItem* item) {
         return p.ClearCompletedJobCards && static_cast<TJobCard*>(item)->CompletedDate > 0;
     }},
    {&TInvoice::StaticClass, &Always},      // MarkInvoicePosted
    {&TReceipt::StaticClass, &Always},      // MarkReceiptPosted
    {&TPurchase::StaticClass, &Always},     // MarkPurchasePosted
    {&TBill::StaticClass, &Always},         // MarkBillPosted
    {&TCOGS::StaticClass, &Always},         // MarkCOGSPosted
    {&TTimesheet::StaticClass, &Always},    // MarkTimesheetPosted
};

// The row of the record's nearest class that has the operation; nullptr when none.
const TRoute* RouteOf(TConduitItemClass itemClass, int operation)
{
    const TRoute* best = nullptr;
    if (!itemClass)
        return nullptr;
    for (const TRoute& route : kRoutes) {
        const TConduitItemClass cls = route.Class();
        if (!(route.Operations & operation) || !itemClass->InheritsFrom(cls))
            continue;
        if (!best || cls->InheritsFrom(best->Class()))
            best = &route;
    }
    return best;
}

QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

TW_REGISTER_ACCOUNT(TAcctVardun)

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
    const TRoute* route = RouteOf(item ? item->ItemClass() : nullptr, opRead);
    if (!route || !route->Load)
        return TAccount::LoadItem(dataSet, item);
    try {
        const bool result = (this->*route->Load)(dataSet, item);
        return route->PassLoadResult ? result : true;
    } catch (const std::exception& e) {
        Debug(QStringLiteral("LoadItem() Error ! [") + item->KeyData() + QStringLiteral("] (") + ExceptionText(e)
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
    const TRoute* route = RouteOf(source ? source->ItemClass() : nullptr, opNew);
    if (!route || !route->New)
        return NotImplemented(*this, "NewItem", source);
    return Write(*this, "NewItem", keyData, [&] { return (this->*route->New)(source, keyData, version); });
}

bool TAcctVardun::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    Errors().Clear();
    const TRoute* route = RouteOf(source ? source->ItemClass() : nullptr, opUpdate);
    if (!route || !route->Update)
        return NotImplemented(*this, "UpdateItem", source);
    return Write(*this, "UpdateItem", keyData, [&] { return (this->*route->Update)(source, keyData, version); });
}

bool TAcctVardun::DeleteItem(TConduitItem* source, const QString& keyData)
{
    Errors().Clear();
    const TRoute* route = RouteOf(source ? source->ItemClass() : nullptr, opDelete);
    if (!route || !route->Delete)
        return NotImplemented(*this, "DeleteItem", source);
    return Write(*this, "DeleteItem", keyData, [&] { return (this->*route->Delete)(source, keyData); });
}

// A record that Vardun marks as posted needs no link; but a mark that is not made (switched off
// for incoming records, not found, refused, or raising) would leave the record with neither, and
// the next scan would offer it again as new. Then the record gets the sync-table link instead.
void TAcctVardun::ItemPosted(TConduitItem* item, TConduitItem* other)
{
    const TConduitItemClass itemClass = item->ItemClass();
    for (const TMark& mark : kMarks) {
        if (!itemClass->InheritsFrom(mark.Class()) || !mark.Applies(*this, item))
            continue;
        const QString subject = item->ClassName() + QStringLiteral(" [") + item->KeyData() + QLatin1Char(']');
        if (!mark.Mark) {
            Debug(subject + QStringLiteral(" has no posted mark in Vardun yet; its link is kept"));
            break;
        }
        try {
            if ((this->*mark.Mark)(item, other))
                return;
            Debug(subject + QStringLiteral(" was not marked as posted; its link is kept"));
        } catch (const std::exception& e) {
            Debug(subject + QStringLiteral(" was not marked as posted (") + ExceptionText(e)
                  + QStringLiteral("); its link is kept"));
        }
        break;
    }
    TAccount::ItemPosted(item, other);
}

bool TAcctVardun::LoadNothing(TDataSet*, TConduitItem*)
{
    return false;
}
