/*
 * Adds a ParentCode to custom codes for product groups; one field table maps it to the PARENTCODE
 * element and publishes it to scripts.
 */
#include "Conduit_ProductCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TProductCode, TCustomCode, 510)

namespace {
const TRecordFields<TProductCode>& ProductCodeFields()
{
    static const TRecordFields<TProductCode> fields{
        Field::Text("ParentCode", "PARENTCODE", 1, &TProductCode::ParentCode)};
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TProductCode, TCustomCode, ProductCodeFields)
TW_DEFINE_FIELD_SCRIPT(TProductCode, TCustomCode, ProductCodeFields)
