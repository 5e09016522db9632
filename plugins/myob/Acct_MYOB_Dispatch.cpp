// LoadItem, NewItem, UpdateItem and DeleteItem routed by record kind through one table.
#include "Acct_MYOB.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Payment.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_TaxCode.h"
#include <QScopeGuard>
#include <utility>

namespace {

using TLoadRoutine = bool (*)(TAcctMYOB& plugin, TDataSet* dataSet, TConduitItem* item);
using TWriteRoutine = bool (*)(TAcctMYOB& plugin, TConduitItem* source, QString& keyData, QString& version);

// One row per record kind; its ItemClass is compared with the item's exact ClassType to pick the
// row.
struct TRoutines {
    TConduitItemClass (*ItemClass)();
    TLoadRoutine Load; // nullptr: the base behaviour
    TWriteRoutine Write; // NewItem; nullptr: the base behaviour
    bool Updates; // UpdateItem runs Write: the import tables update a record that exists
};

// A routine of the plugin that takes its own record kind R.
template <class R, bool (TAcctMYOB::*Routine)(TDataSet*, R&)>
bool Load(TAcctMYOB& plugin, TDataSet* dataSet, TConduitItem* item)
{
    // The cast is unchecked, which is sound only because RoutinesOf matches the exact class before
    // calling; TCustomer and TSupplier rows cast to their TCard base for LoadCard.
    return (plugin.*Routine)(dataSet, static_cast<R&>(*item));
}

template <class R, bool (TAcctMYOB::*Routine)(R&, QString&, QString&)>
bool Write(TAcctMYOB& plugin, TConduitItem* source, QString& keyData, QString& version)
{
    return (plugin.*Routine)(static_cast<R&>(*source), keyData, version);
}

// Each record kind's routines join this table as its unit is written.
const TRoutines kRoutines[] = {
    {&TCustomer::StaticClass, &Load<TCard, &TAcctMYOB::LoadCard>, &Write<TCustomer, &TAcctMYOB::NewCustomer>, true},
    {&TSupplier::StaticClass, &Load<TCard, &TAcctMYOB::LoadCard>, &Write<TSupplier, &TAcctMYOB::NewSupplier>, true},
    {&TEmployee::StaticClass, &Load<TEmployee, &TAcctMYOB::LoadEmployee>, &Write<TEmployee, &TAcctMYOB::NewEmployee>,
     true},
    {&TGLCode::StaticClass, &Load<TGLCode, &TAcctMYOB::LoadGLCode>, &Write<TGLCode, &TAcctMYOB::NewGLCode>, true},
    {&TProduct::StaticClass, &Load<TProduct, &TAcctMYOB::LoadProduct>, &Write<TProduct, &TAcctMYOB::NewProduct>, true},
    {&TProductCode::StaticClass, &Load<TProductCode, &TAcctMYOB::LoadProductCode>, nullptr, false},
    {&TLabourCode::StaticClass, &Load<TLabourCode, &TAcctMYOB::LoadLabourCode>, nullptr, false},
    {&TScriptRecord::StaticClass, &Load<TScriptRecord, &TAcctMYOB::LoadScript>, nullptr, false},
    {&TTaxCode::StaticClass, &Load<TTaxCode, &TAcctMYOB::LoadTaxCode>, nullptr, false},
    {&TPaymentCode::StaticClass, &Load<TPaymentCode, &TAcctMYOB::LoadPaymentCode>, nullptr, false},
    {&TCategoryCode::StaticClass, &Load<TCategoryCode, &TAcctMYOB::LoadCategoryCode>, nullptr, false},
    {&TInvoice::StaticClass, &Load<TInvoice, &TAcctMYOB::LoadInvoice>, &Write<TInvoice, &TAcctMYOB::NewSale>, false},
    {&TReceipt::StaticClass, &Load<TReceipt, &TAcctMYOB::LoadReceipt>, &Write<TReceipt, &TAcctMYOB::NewReceipt>, false},
    {&TPayment::StaticClass, &Load<TPayment, &TAcctMYOB::LoadPayment>, nullptr, false},
    {&TJobCard::StaticClass, &Load<TJobCard, &TAcctMYOB::LoadJobCard>, &Write<TJobCard, &TAcctMYOB::NewJobCard>, false},
    {&TBill::StaticClass, nullptr, &Write<TBill, &TAcctMYOB::NewBill>, false},
    {&TCOGS::StaticClass, nullptr, &Write<TCOGS, &TAcctMYOB::NewCOGS>, false},
};

// A linear search in table order where the first exact class match wins; a null item or a subclass
// absent from the table gets null, and the callers fall back to TAccount.
const TRoutines* RoutinesOf(const TConduitItem* item)
{
    if (!item)
        return nullptr;
    for (const TRoutines& r : kRoutines)
        if (r.ItemClass() == item->ClassType())
            return &r;
    return nullptr;
}

} // namespace

// The base LoadItem runs both for kinds missing from the table and for rows with a null Load, such
// as TBill and TCOGS.
bool TAcctMYOB::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    const TRoutines* r = RoutinesOf(item);
    if (r && r->Load)
        return r->Load(*this, dataSet, item);
    return TAccount::LoadItem(dataSet, item);
}

bool TAcctMYOB::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    const TRoutines* r = RoutinesOf(source);
    if (r && r->Write)
        return r->Write(*this, source, keyData, version);
    return TAccount::NewItem(source, keyData, version);
}

// Kinds whose Updates is false return false without ever calling the base, so those records are
// never updated through this path.
bool TAcctMYOB::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    const TRoutines* r = RoutinesOf(source);
    if (!r || !r->Updates)
        return false;
    if (!r->Write)
        return TAccount::UpdateItem(source, keyData, version);
    // keyData is const while Write takes a mutable key, so a copy is passed and any key Write
    // produces is discarded.
    QString key = keyData;
    // m_updating is true only during Write; the scope guard restores the earlier value even if
    // Write throws, so nested calls keep the outer state.
    const bool was = std::exchange(m_updating, true);
    const auto restore = qScopeGuard([&] { m_updating = was; });
    return r->Write(*this, source, key, version);
}

bool TAcctMYOB::DeleteItem(TConduitItem*, const QString&)
{
    // Deletion is never performed; every request reports failure.
    return false;
}
