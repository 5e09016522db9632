#pragma once
// The job-entry operations of the automation server: a new job, saving it, the rules the job
// entry applies when a customer, a product or a labour type is entered, saving a time entry, and
// receiving or invoicing a purchase-order line. They act on the current rows of the work areas
// "servcard", "sevdetl", "time", "ordet" and "suppinv" of the same server.
#include "VardunServer.h"

namespace vardun {

// Registers Vardun_AddJob, Vardun_Savejob, vardun_sclucodeid_lostfocus, vardun_productid_lostfocus,
// vardun_labtype_valid, Vardun_SaveTime and vardun_recordet on a server. Every server answers them
// without this; a server's own or a shared registration of the same name takes their place.
void RegisterJobEntryOperations(TVardunServer& server);

// The job-entry operation of that name (any letter case), or nullptr.
const TVardunOperation* FindJobEntryOperation(const QString& name);

} // namespace vardun
