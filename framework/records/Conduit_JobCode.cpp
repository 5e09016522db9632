#include "Conduit_JobCode.h"

TW_DEFINE_CODE_KIND(TJobCode, TCode, 100)
