/*
 * Defines the equipment fault code kind on top of TCode.
 */
#include "Conduit_FaultCode.h"

TW_DEFINE_CODE_KIND(TFaultCode, TCode, 200)
