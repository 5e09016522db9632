/*
 * Defines the status code kind on TCode through the shared code-kind macro.
 */
#include "Conduit_StatusCode.h"

TW_DEFINE_CODE_KIND(TStatusCode, TCode, 130)
