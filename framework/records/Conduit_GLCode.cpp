/*
 * Gives the general-ledger code one field, AccountType (element ACCOUNTTYPE), and builds its XML
 * and script forms from that one-entry table.
 */
#include "Conduit_GLCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TGLCode, TCode, 0)

namespace {
const TRecordFields<TGLCode>& GLCodeFields()
{
    static const TRecordFields<TGLCode> fields{Field::Text("AccountType", "ACCOUNTTYPE", 1, &TGLCode::AccountType)};
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TGLCode, TCode, GLCodeFields)
TW_DEFINE_FIELD_SCRIPT(TGLCode, TCode, GLCodeFields)
