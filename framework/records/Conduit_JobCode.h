#pragma once
#include "Conduit_Code.h"

// A job code; its colour travels only between a plugin and the record, not in the XML form.
class TJobCode : public TCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCode::TCode;
    void AddScriptFunctions(TScript* script) override;
    int Color = 0;
};
TW_DECLARE_CODE_CONDUIT(TJobCode)
