/*
 * Defines the schedule code kind on TCode through the shared code-kind macro.
 */
#include "Conduit_ScheduleCode.h"

TW_DEFINE_CODE_KIND(TScheduleCode, TCode, 601)
