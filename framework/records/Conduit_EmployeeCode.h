#pragma once
#include "Conduit_Code.h"

// Employee codes.
TW_DECLARE_CODE_KIND(TEmployeeCode, TCode)
