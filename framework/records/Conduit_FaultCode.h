#pragma once
#include "Conduit_Code.h"

// Fault codes of equipment.
TW_DECLARE_CODE_KIND(TFaultCode, TCode)
