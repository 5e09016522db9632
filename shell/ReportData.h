#pragma once
// The datasets the report layouts read: "Sessions", "Logs", "System" and "Debug".
#include "SessionHistory.h"

class TDebugLog;
class TMemData;

// The session row with that ID (ID, Name); no row when there is none.
void FillSessions(TMemData& data, TAcctData* store, qint64 session);
// The posting-log rows of the session under the filter, every column of the log table.
void FillLogs(TMemData& data, TAcctData* store, qint64 session, TLogFilter filter,
              const TLogColumnFilters& columns = {});
// Every debug line: Time, Source, Message.
void FillDebug(TMemData& data, const TDebugLog& log);
// The structure of the one-row "System" table: LinkName, IDTag, ReportType.
void DefineSystem(TMemData& data);

// Report type 1 is successful posts, 2 failed posts, anything else all posts.
TLogFilter LogFilterOfReportType(int reportType);
int ReportTypeOfLogFilter(TLogFilter filter);
