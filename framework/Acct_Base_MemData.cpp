// Memory tables built from definition files, and the version hash of a row.
#include "Acct_Base.h"

void TAccount::SaveDefinition(TDataSet*, const QString&, const QString&)
{
}

void TAccount::LoadDefinition(TMemData*, const QString&)
{
}

std::unique_ptr<TMemData> TAccount::CreateMemData(const QString&)
{
    return nullptr;
}

void TAccount::CalcVersion(TDataSet*, const QString&, QString& version)
{
    version.clear();
}

void TAccount::FormatRecordLine(TDataSet*, const QString&, QString& line, const QString&, bool, bool,
                                const QString&)
{
    line.clear();
}
