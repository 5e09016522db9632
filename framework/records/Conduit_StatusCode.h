#pragma once
#include "Conduit_Code.h"

// Job statuses.
TW_DECLARE_CODE_KIND(TStatusCode, TCode)
