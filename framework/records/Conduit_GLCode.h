#pragma once
#include "Conduit_Code.h"

// A general-ledger account.
class TGLCode : public TCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCode::TCode;
    QString AccountType;
    QString ToXML(const QString& name) const override;
    void FromXML(const QString& xml) override;
};
TW_DECLARE_CODE_CONDUIT(TGLCode)
