/*
 * Defines the stock-location code on TCode, its conduit and the conduit's registration.
 */
#include "Conduit_LocationCode.h"

TW_DEFINE_ITEM_CLASS(TLocationCode, TCode, QStringLiteral("Locations"))
TW_DEFINE_CONDUIT_CLASS(TLocationCodeConduit, TConduit, TLocationCode, false, false)
TW_REGISTER_CONDUIT(TLocationCodeConduit, 150)
