#pragma once
#include "Conduit_Code.h"

TW_DECLARE_CODE_KIND(TDepartmentCode, TCode)
