/*
 * Sends the record units' debug lines to the records logging category.
 */
#include "RecordLog.h"

Q_LOGGING_CATEGORY(lcRecords, "tarnwell.records")

void RecordDebug(const QString& msg)
{
    qCDebug(lcRecords).noquote() << msg;
}
