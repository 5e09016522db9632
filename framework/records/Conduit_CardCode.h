#pragma once
#include "Conduit_Code.h"

TW_DECLARE_CODE_KIND(TCustomerCode, TCustomCode)
TW_DECLARE_CODE_KIND(TSupplierCode, TCustomCode)
