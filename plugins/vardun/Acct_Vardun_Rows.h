#pragma once
// Column values of a Vardun view's current row, as the record loaders read them.
#include "DataSet.h"
#include <QString>

namespace vardun_rows {

// The text without the blanks Vardun pads its columns with.
inline QString Trimmed(TDataSet* rows, const char* column)
{
    return rows->FieldByName(QLatin1String(column))->AsString().trimmed();
}

inline double Number(TDataSet* rows, const char* column)
{
    return rows->FieldByName(QLatin1String(column))->AsFloat();
}

inline int Integer(TDataSet* rows, const char* column)
{
    return rows->FieldByName(QLatin1String(column))->AsInteger();
}

inline TDateTime Date(TDataSet* rows, const char* column)
{
    return rows->FieldByName(QLatin1String(column))->AsDateTime();
}

}   // namespace vardun_rows
