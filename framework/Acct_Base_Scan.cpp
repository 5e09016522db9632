// The scan of one side of a conduit and the sync-table links.
#include "Acct_Base.h"

bool TAccount::LookupLink(TConduitItemClass, const QString&, QString& text, int)
{
    text.clear();
    return false;
}

void TAccount::StoreLink(TConduitItemClass, const QString&, const QString&, const QString&)
{
}

bool TAccount::DeleteLink(TConduitItemClass, const QString&)
{
    return false;
}

void TAccount::DataSetToXML(TDataSet*, TXmlElement*)
{
}

void TAccount::LoadConduit(TConduit*, TConduitAccount)
{
}
