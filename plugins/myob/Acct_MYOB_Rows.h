#pragma once
// Column values of a MYOB view's current row or an import table's new row, as the loaders and
// writers read and set them.
#include "DataSet.h"
#include <QString>

namespace myob_rows {

inline QString Text(TDataSet* dataSet, const QString& column)
{
    return dataSet->FieldByName(column)->AsString();
}

inline double Number(TDataSet* dataSet, const QString& column)
{
    return dataSet->FieldByName(column)->AsFloat();
}

inline void SetText(TDataSet* table, const QString& column, const QString& value)
{
    table->FieldByName(column)->SetAsString(value);
}

}   // namespace myob_rows
