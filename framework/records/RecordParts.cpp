/*
 * Raises the list index error shared by record lists, naming the index.
 */
#include "RecordParts.h"

void RaiseListIndexError(qint64 index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
