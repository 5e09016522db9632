#include "Acct_Data.h"

TAcctData::TAcctData(QObject* parent) : QObject(parent)
{
}

TAcctData::~TAcctData()
{
    Close();
}

void TAcctData::Open(const QString& dataDir, const QString& configDir, bool singleUser, bool runServer, bool activate)
{
    m_dataDir = dataDir;
    m_configDir = configDir.isEmpty() ? dataDir : configDir;
    m_singleUser = singleUser;
    m_runServer = runServer;
    m_active = activate;
}

void TAcctData::Close()
{
    m_active = false;
}
