#pragma once
#include "Conduit_Code.h"

// Service areas.
TW_DECLARE_CODE_KIND(TAreaCode, TCode)
