/*
 * Defines the tax code kind on TCustomCode with one extra field, Rate. One field table serves both
 * the XML form and script publishing.
 */
#include "Conduit_TaxCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TTaxCode, TCustomCode, 400)

namespace {
const TRecordFields<TTaxCode>& TaxCodeFields()
{
    // The table is built once on first use and shared by both macros below.
    static const TRecordFields<TTaxCode> fields{Field::Float("Rate", "RATE", 1, &TTaxCode::Rate)};
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TTaxCode, TCustomCode, TaxCodeFields)
TW_DEFINE_FIELD_SCRIPT(TTaxCode, TCustomCode, TaxCodeFields)
