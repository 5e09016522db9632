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

namespace {

using TLoadRoutine = bool (*)(TAcctMYOB& plugin, TDataSet* dataSet, TConduitItem* item);
using TWriteRoutine = bool (*)(TAcctMYOB& plugin, TConduitItem* source, QString& keyData, QString& version);

struct TRoutines {
    TConduitItemClass (*ItemClass)();
    TLoadRoutine Load;     // nullptr: the base behaviour
    TWriteRoutine Write;   // NewItem; nullptr: the base behaviour
    bool Updates;          // UpdateItem runs Write: the import tables update a record that exists
};

// The routine of a kind, reached by the record's class; R is the record type it takes.
#define TW_LOAD(R, Routine) [](TAcctMYOB& p, TDataSet* d, TConduitItem* i) { return p.Routine(d, static_cast<R&>(*i)); }
#define TW_LOAD_ITEM(Routine) [](TAcctMYOB& p, TDataSet* d, TConduitItem* i) { return p.Routine(d, i); }
#define TW_WRITE(R, Routine)                                                  \
    [](TAcctMYOB& p, TConduitItem* s, QString& k, QString& v) { return p.Routine(static_cast<R&>(*s), k, v); }
#define TW_WRITE_ITEM(Routine) [](TAcctMYOB& p, TConduitItem* s, QString& k, QString& v) { return p.Routine(s, k, v); }

// Each record kind's routines join this table as its unit is written.
const TRoutines kRoutines[] = {
    {&TCustomer::StaticClass, TW_LOAD(TCard, LoadCard), TW_WRITE(TCustomer, NewCustomer), true},
    {&TSupplier::StaticClass, TW_LOAD(TCard, LoadCard), TW_WRITE(TSupplier, NewSupplier), true},
    {&TEmployee::StaticClass, TW_LOAD(TEmployee, LoadEmployee), TW_WRITE(TEmployee, NewEmployee), true},
    {&TGLCode::StaticClass, TW_LOAD_ITEM(LoadGLCode), TW_WRITE_ITEM(NewGLCode), true},
    {&TProduct::StaticClass, TW_LOAD_ITEM(LoadProduct), TW_WRITE_ITEM(NewProduct), true},
    {&TProductCode::StaticClass, TW_LOAD_ITEM(LoadProductCode), nullptr, false},
    {&TLabourCode::StaticClass, TW_LOAD_ITEM(LoadLabourCode), nullptr, false},
    {&TScriptRecord::StaticClass, TW_LOAD_ITEM(LoadScript), nullptr, false},
    {&TTaxCode::StaticClass, TW_LOAD_ITEM(LoadTaxCode), nullptr, false},
    {&TPaymentCode::StaticClass, TW_LOAD_ITEM(LoadPaymentCode), nullptr, false},
    {&TCategoryCode::StaticClass, TW_LOAD_ITEM(LoadCategoryCode), nullptr, false},
    {&TInvoice::StaticClass, nullptr, nullptr, false},
    {&TReceipt::StaticClass, nullptr, nullptr, false},
    {&TPayment::StaticClass, nullptr, nullptr, false},
    {&TJobCard::StaticClass, nullptr, nullptr, false},
    {&TBill::StaticClass, nullptr, TW_WRITE(TBill, NewBill), false},
    {&TCOGS::StaticClass, nullptr, TW_WRITE(TCOGS, NewCOGS), false},
};

#undef TW_LOAD
#undef TW_LOAD_ITEM
#undef TW_WRITE
#undef TW_WRITE_ITEM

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

bool TAcctMYOB::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    const TRoutines* r = RoutinesOf(source);
    if (!r || !r->Updates)
        return false;
    if (!r->Write)
        return TAccount::UpdateItem(source, keyData, version);
    QString key = keyData;
    return r->Write(*this, source, key, version);
}

bool TAcctMYOB::DeleteItem(TConduitItem*, const QString&)
{
    return false;
}
