#pragma once
// Where the plugin sends a record of each kind: the routine of each operation, and the posted mark
// kept inside Vardun after a post. Acct_Vardun_Dispatch.cpp holds the tables.
#include "Acct_Base.h"
#include <functional>

class TAcctVardun;

// The routines of one record kind. Operations names the operations the kind has a routine for. A
// routine is any callable: a member pointer such as &TAcctVardun::NewCustomer or a function of the
// plugin.
struct TVardunRoute {
    TConduitItemClass (*Class)() = nullptr;
    int Operations = 0;
    std::function<bool(TAcctVardun&, TDataSet*, TConduitItem*)> Load;
    std::function<bool(TAcctVardun&, TConduitItem*, QString&, QString&)> New;
    std::function<bool(TAcctVardun&, TConduitItem*, const QString&, QString&)> Update;
    std::function<bool(TAcctVardun&, TConduitItem*, const QString&)> Delete;
    bool PassLoadResult = false;   // else a load that ran answers true, whatever the routine said
};

// A posted mark: true when the record was marked inside Vardun; false or an error leaves it to the
// sync-table link.
using TVardunMark = std::function<bool(TAcctVardun&, TConduitItem* item, TConduitItem* other)>;
