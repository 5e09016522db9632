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

using TLoadRoutine = bool (TAcctMYOB::*)(TDataSet* dataSet, TConduitItem* item);
using TWriteRoutine = bool (TAcctMYOB::*)(TConduitItem* source, QString& keyData, QString& version);

struct TRoutines {
    TConduitItemClass (*ItemClass)();
    TLoadRoutine Load;     // nullptr: the base behaviour
    TWriteRoutine Write;   // NewItem; nullptr: the base behaviour
    bool Updates;          // UpdateItem runs Write: the import tables update a record that exists
};

// Each record kind's routines join this table as its unit is written.
const TRoutines kRoutines[] = {
    {&TCustomer::StaticClass, nullptr, nullptr, true},
    {&TSupplier::StaticClass, nullptr, nullptr, true},
    {&TEmployee::StaticClass, nullptr, nullptr, true},
    {&TGLCode::StaticClass, nullptr, nullptr, true},
    {&TProduct::StaticClass, nullptr, nullptr, true},
    {&TProductCode::StaticClass, nullptr, nullptr, false},
    {&TLabourCode::StaticClass, nullptr, nullptr, false},
    {&TScriptRecord::StaticClass, nullptr, nullptr, false},
    {&TTaxCode::StaticClass, nullptr, nullptr, false},
    {&TPaymentCode::StaticClass, nullptr, nullptr, false},
    {&TCategoryCode::StaticClass, nullptr, nullptr, false},
    {&TInvoice::StaticClass, nullptr, nullptr, false},
    {&TReceipt::StaticClass, nullptr, nullptr, false},
    {&TPayment::StaticClass, nullptr, nullptr, false},
    {&TJobCard::StaticClass, nullptr, nullptr, false},
    {&TBill::StaticClass, nullptr, nullptr, false},
    {&TCOGS::StaticClass, nullptr, nullptr, false},
};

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
        return (this->*r->Load)(dataSet, item);
    return TAccount::LoadItem(dataSet, item);
}

bool TAcctMYOB::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    const TRoutines* r = RoutinesOf(source);
    if (r && r->Write)
        return (this->*r->Write)(source, keyData, version);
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
    return (this->*r->Write)(source, key, version);
}

bool TAcctMYOB::DeleteItem(TConduitItem*, const QString&)
{
    return false;
}
