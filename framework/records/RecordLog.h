#pragma once
// Debug lines of the record units (category "tarnwell.records").
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcRecords)
void RecordDebug(const QString& msg);
