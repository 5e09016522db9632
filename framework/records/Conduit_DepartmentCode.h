#pragma once
#include "Conduit_Code.h"

// Departments.
TW_DECLARE_CODE_KIND(TDepartmentCode, TCode)
