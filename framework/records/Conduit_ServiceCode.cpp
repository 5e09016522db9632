#include "Conduit_ServiceCode.h"

TW_DEFINE_CODE_KIND(TServiceCode, TCode, 120)
