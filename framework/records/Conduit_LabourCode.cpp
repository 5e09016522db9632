/*
 * Defines the labour code kind on TCustomCode and builds its XML and script forms from a one-field
 * table holding Rate (element RATE).
 */
#include "Conduit_LabourCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TLabourCode, TCustomCode, 500)

namespace {
const TRecordFields<TLabourCode>& LabourCodeFields()
{
    static const TRecordFields<TLabourCode> fields{Field::Float("Rate", "RATE", 1, &TLabourCode::Rate)};
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TLabourCode, TCustomCode, LabourCodeFields)
TW_DEFINE_FIELD_SCRIPT(TLabourCode, TCustomCode, LabourCodeFields)
