#pragma once
#include "Conduit_Code.h"

// Maintenance schedule codes.
TW_DECLARE_CODE_KIND(TScheduleCode, TCode)
