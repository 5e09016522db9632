/*
 * Defines the department code kind on top of TCode.
 */
#include "Conduit_DepartmentCode.h"

TW_DEFINE_CODE_KIND(TDepartmentCode, TCode, 140)
