/*
 * Declares the general-ledger code, a TCode with an account-type text carried in XML and scripts,
 * and its conduit.
 */
#pragma once
#include "Conduit_Code.h"

// A general-ledger account.
class TGLCode : public TCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCode::TCode;
    void AddScriptFunctions(TScript* script) override;
    QString AccountType;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};
TW_DECLARE_CODE_CONDUIT(TGLCode)
