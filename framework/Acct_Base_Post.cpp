// Posting: the pairs of a conduit, one record into the receiving plugin, the links afterwards.
#include "Acct_Base.h"

void TConduit::Post()
{
}

bool TAccount::PostItem(TConduitItem*, TConduitItem*)
{
    return false;
}

void TAccount::ItemPosted(TConduitItem*, TConduitItem*)
{
}
