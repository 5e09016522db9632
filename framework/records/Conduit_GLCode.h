#pragma once
#include "Conduit_Code.h"

// A general-ledger account.
class TGLCode : public TCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCode::TCode;
    void AddScriptFunctions(TScript* script) override;
    QString AccountType;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
};
TW_DECLARE_CODE_CONDUIT(TGLCode)
