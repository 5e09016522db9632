#include "Acct_Data.h"
#include "Errors.h"
#include <QDir>

TAcctData::TAcctData(QObject* parent) : QObject(parent)
{
}

TAcctData::~TAcctData()
{
    Close();
}

void TAcctData::Open(const QString& dataDir, const QString& configDir, bool singleUser, bool runServer, bool activate)
{
    if (!QDir(dataDir).exists())
        throw EDatabaseError(QStringLiteral("The data folder %1 does not exist").arg(dataDir));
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
