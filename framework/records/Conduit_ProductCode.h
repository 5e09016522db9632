/*
 * Declares the product-group code: a custom code with one extra parent-code field and its own XML
 * and script handling.
 */
#pragma once
#include "Conduit_Code.h"

// A product group, below its parent group.
class TProductCode : public TCustomCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomCode::TCustomCode;
    void AddScriptFunctions(TScript* script) override;
    QString ParentCode;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};
TW_DECLARE_CODE_CONDUIT(TProductCode)
