/*
 * Defines payment terms on TCustomCode and publishes Base and Days to scripts.
 */
#include "Conduit_TermsCode.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TTermsCode, TCustomCode, QStringLiteral("Payment Terms"))
TW_DEFINE_CONDUIT_CLASS(TTermsCodeConduit, TConduit, TTermsCode, false, false)
TW_REGISTER_CONDUIT(TTermsCodeConduit, 410)

void TTermsCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    // The enum is registered before the publish that names it.
    AddEnum(script, QStringLiteral("TTermsBase"), QStringLiteral("tbInvoice,tbStatement"));
    auto p = Publish<TTermsCode>(script);
    // "TTermsBase" has 2 values, matching the two names above.
    p.Enum("Base", &TTermsCode::Base, "TTermsBase", 2);
    p.Int("Days", &TTermsCode::Days);
}

void TTermsCode::CopyFrom(const TTermsCode& other)
{
    // The item's state is copied first, then the four fields one by one.
    CopyItemState(other);
    CodeID = other.CodeID;
    Description = other.Description;
    Base = other.Base;
    Days = other.Days;
}
