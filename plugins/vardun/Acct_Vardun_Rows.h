#pragma once
// Column values of a Vardun view's current row, as the record loaders read them.
#include "DataSetRows.h"

namespace vardun_rows {

using dataset_rows::Date;
using dataset_rows::Integer;
using dataset_rows::Number;

// The text without the blanks Vardun pads its columns with.
inline QString Trimmed(TDataSet* rows, const QString& column)
{
    return dataset_rows::Text(rows, column).trimmed();
}

} // namespace vardun_rows
