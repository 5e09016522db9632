/*
 * Defines the repair code kind on TCode through the shared code-kind macro.
 */
#include "Conduit_RepairCode.h"

TW_DEFINE_CODE_KIND(TRepairCode, TCode, 210)
