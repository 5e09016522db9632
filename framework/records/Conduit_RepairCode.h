#pragma once
#include "Conduit_Code.h"

// Repair codes of equipment.
TW_DECLARE_CODE_KIND(TRepairCode, TCode)
