#pragma once
// The date range that the conduits of dated transactions filter their records by.
#include "DateTime.h"

struct TDateRange {
    // A value not above 0 leaves that end open. Not offered to scripts.
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;

    // At or after StartDate and at or before EndDate + 1: the whole end day, and midnight after it.
    bool InRange(TDateTime date) const
    {
        return (StartDate <= 0 || date >= StartDate) && (EndDate <= 0 || date <= EndDate + 1);
    }
};
