#pragma once
// Column values of a data set's current row, read and set by column name: how the plugins' loaders
// read a view's rows and their writers fill an import table's new row.
#include "DataSet.h"
#include <QString>

namespace dataset_rows {

inline QString Text(TDataSet* rows, const QString& column)
{
    return rows->FieldByName(column)->AsString();
}

inline double Number(TDataSet* rows, const QString& column)
{
    return rows->FieldByName(column)->AsFloat();
}

inline int Integer(TDataSet* rows, const QString& column)
{
    return rows->FieldByName(column)->AsInteger();
}

inline TDateTime Date(TDataSet* rows, const QString& column)
{
    return rows->FieldByName(column)->AsDateTime();
}

inline void SetText(TDataSet* rows, const QString& column, const QString& value)
{
    rows->FieldByName(column)->SetAsString(value);
}

} // namespace dataset_rows
