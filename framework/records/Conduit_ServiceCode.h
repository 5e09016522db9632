#pragma once
#include "Conduit_Code.h"

// Service codes.
TW_DECLARE_CODE_KIND(TServiceCode, TCode)
