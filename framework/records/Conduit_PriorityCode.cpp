/*
 * Defines the job-priority code kind on the plain TCode base.
 */
#include "Conduit_PriorityCode.h"

TW_DEFINE_CODE_KIND(TPriorityCode, TCode, 110)
