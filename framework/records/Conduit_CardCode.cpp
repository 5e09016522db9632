/*
 * Registers the customer and supplier code kinds at priorities 300 and 310.
 */
#include "Conduit_CardCode.h"

TW_DEFINE_CODE_KIND(TCustomerCode, TCustomCode, 300)
TW_DEFINE_CODE_KIND(TSupplierCode, TCustomCode, 310)
