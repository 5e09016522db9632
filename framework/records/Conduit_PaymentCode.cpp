#include "Conduit_PaymentCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TPaymentCode, TCustomCode, 420)

void TPaymentCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    // The payment-type enumeration itself is not offered to scripts: the property reads as its ordinal.
    Publish<TPaymentCode>(script).Enum("PaymentType", &TPaymentCode::PaymentType, QStringLiteral("TPaymentType"),
                                       ptOther + 1);
}
