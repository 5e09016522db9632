#pragma once
#include "Conduit_Code.h"

// A payment method; its type travels only between a plugin and the record, not in the XML form.
class TPaymentCode : public TCustomCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomCode::TCustomCode;
    void AddScriptFunctions(TScript* script) override;
    TPaymentType PaymentType = ptCash;
};
TW_DECLARE_CODE_CONDUIT(TPaymentCode)
