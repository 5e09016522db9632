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

// The number in a column, for a record that will be posted or compared. Text, nothing, NaN or an
// infinity raises EReadValue naming the table, the column and the value: such a record fails
// rather than going out with a number it never held.
double Number(TDataSet* rows, const QString& column);
double Number(const TField* field);
// As Number, but nothing there (null or empty text) reads as 0: for a column where none means none.
double OptionalNumber(TDataSet* rows, const QString& column);
double OptionalNumber(const TField* field);

// The table a view's text names: the text itself when it is a name, else the first table after
// FROM; empty when there is none. Lower case. A view named so names its table in what it raises.
QString ViewTable(const QString& text);

// A whole number; text that is not a number raises EReadValue, nothing reads as 0.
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
