/*
 * Registers the category code kind and its conduit at priority 10.
 */
#include "Conduit_CategoryCode.h"

TW_DEFINE_CODE_KIND(TCategoryCode, TCode, 10)
