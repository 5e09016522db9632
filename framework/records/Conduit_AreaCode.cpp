/*
 * Registers the service-area code kind and its conduit at priority 160.
 */
#include "Conduit_AreaCode.h"

TW_DEFINE_CODE_KIND(TAreaCode, TCode, 160)
