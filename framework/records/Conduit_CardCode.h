#pragma once
#include "Conduit_Code.h"

// Customer and supplier codes (customer and supplier groups).
TW_DECLARE_CODE_KIND(TCustomerCode, TCustomCode)
TW_DECLARE_CODE_KIND(TSupplierCode, TCustomCode)
