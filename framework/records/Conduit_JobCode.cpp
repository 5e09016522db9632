/*
 * Defines the job code kind and publishes its colour to scripts.
 */
#include "Conduit_JobCode.h"
#include "RecordFields.h"

TW_DEFINE_CODE_KIND(TJobCode, TCode, 100)

void TJobCode::AddScriptFunctions(TScript* script)
{
    TCode::AddScriptFunctions(script);
    Publish<TJobCode>(script).Int("Color", &TJobCode::Color);
}
