#pragma once
// Where the plugin reads each record kind from: one row per class, holding its candidate rows for a
// scan, its rows for ID matching, and the key and version of a row. Acct_Vardun_Select.cpp holds the
// table; a record kind whose loader comes later needs no change here.
#include "Acct_Base.h"
#include <functional>

class TAcctVardun;

struct TVardunSelection {
    TConduitItemClass (*Class)() = nullptr;
    // The scan's rows; Filter is the conduit's filter for this side.
    std::function<std::unique_ptr<TDataSet>(TAcctVardun&, TConduitItemClass, const QString& filter)> Rows;
    // The rows for ID matching; empty: the scan's rows.
    std::function<std::unique_ptr<TDataSet>(TAcctVardun&, TConduitItemClass, const QString& filter)> MatchRows;
    // Key and version of the current row; empty: the base answers.
    std::function<QString(TAcctVardun&, TDataSet*)> Key;
    std::function<QString(TAcctVardun&, TDataSet*)> Version;
};
