#pragma once
#include "Conduit_Code.h"

// A stock location.
TW_DECLARE_CODE_KIND(TLocationCode, TCode)
