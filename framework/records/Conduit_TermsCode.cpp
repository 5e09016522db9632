#include "Conduit_TermsCode.h"

TW_DEFINE_ITEM_CLASS(TTermsCode, TCustomCode, QStringLiteral("Payment Terms"))
TW_DEFINE_CONDUIT_CLASS(TTermsCodeConduit, TConduit, TTermsCode, false, false)
TW_REGISTER_CONDUIT(TTermsCodeConduit, 410)
