#pragma once
#include "Conduit_Code.h"

// Category codes of jobs and lines.
TW_DECLARE_CODE_KIND(TCategoryCode, TCode)
