#include "Conduit_PaymentCode.h"

TW_DEFINE_CODE_KIND(TPaymentCode, TCustomCode, 420)
