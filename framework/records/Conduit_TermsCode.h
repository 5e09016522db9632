#pragma once
#include "Conduit_Code.h"

// Payment terms; also a part of every customer and supplier card, where only CodeID travels.
// Base and Days travel only between a plugin and the record, not in the XML form.
class TTermsCode : public TCustomCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomCode::TCustomCode;
    void AddScriptFunctions(TScript* script) override;
    TTermsBase Base = tbInvoice;
    int Days = 0;

    void CopyFrom(const TTermsCode& other);
};
TW_DECLARE_CODE_CONDUIT(TTermsCode)
