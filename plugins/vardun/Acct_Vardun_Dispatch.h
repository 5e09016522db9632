#pragma once
// Where the plugin sends a record of each kind: the routine of each operation, and the posted mark
// kept inside Vardun after a post. Acct_Vardun_Dispatch.cpp holds the tables.
#include "Acct_Base.h"

class TAcctVardun;

// The routines of one record kind; a null routine is an operation the kind has none for. Operations
// is what the plugin says it supports for the kind: in the plugin's table, the operations the row
// has a routine for, unless the row says otherwise.
struct TVardunRoute {
    using TLoad = bool (*)(TAcctVardun&, TDataSet*, TConduitItem*);
    using TNew = bool (*)(TAcctVardun&, TConduitItem*, QString&, QString&);
    using TUpdate = bool (*)(TAcctVardun&, TConduitItem*, const QString&, QString&);
    using TDelete = bool (*)(TAcctVardun&, TConduitItem*, const QString&);

    TConduitItemClass (*Class)() = nullptr;
    int Operations = 0;
    TLoad Load = nullptr;
    TNew New = nullptr;
    TUpdate Update = nullptr;
    TDelete Delete = nullptr;
    bool PassLoadResult = false; // else a load that ran answers true, whatever the routine said
};

// A posted mark: true when the record was marked inside Vardun; false or an error leaves it to the
// sync-table link.
using TVardunMark = bool (*)(TAcctVardun&, TConduitItem* item, TConduitItem* other);
