#pragma once
#include "Conduit_Code.h"

// Job priorities.
TW_DECLARE_CODE_KIND(TPriorityCode, TCode)
