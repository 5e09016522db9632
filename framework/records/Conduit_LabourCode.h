/*
 * Declares the labour code, a TCustomCode with a rate carried in XML and scripts, and its conduit.
 */
#pragma once
#include "Conduit_Code.h"

// A labour code and its rate.
class TLabourCode : public TCustomCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomCode::TCustomCode;
    void AddScriptFunctions(TScript* script) override;
    double Rate = 0;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};
TW_DECLARE_CODE_CONDUIT(TLabourCode)
