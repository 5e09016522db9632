/*
 * Defines the employee code kind on top of TCode.
 */
#include "Conduit_EmployeeCode.h"

TW_DEFINE_CODE_KIND(TEmployeeCode, TCode, 320)
