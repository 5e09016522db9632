#pragma once
// The base of the code lists: a code with its description. Each code kind is a record kind of
// its own, in its own unit, with a conduit that keeps the base behaviour.
#include "RecordParts.h"

enum TTermsBase : quint8 { tbInvoice = 0, tbStatement = 1 };
enum TPaymentType : quint8 { ptCash = 0, ptCheque = 1, ptCredit = 2, ptDirect = 3, ptBPay = 4, ptOther = 5 };

// The class name without its leading "T", with a blank before a final "Code" ("GL Code").
QString CodeDisplayName(const QString& className);

class TCustomCode : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;

    QString CodeID;
    QString Description;

    // Empty while unchanged (caRead); else "<CodeID> : <Description>".
    QString GetAsString() const override;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};

// The base of the job-management codes.
class TCode : public TCustomCode {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCustomCode::TCustomCode;
};

// A code kind that adds nothing, and its conduit.
#define TW_DECLARE_CODE_KIND(Class, Parent)                                                                            \
    class Class : public Parent {                                                                                      \
        TW_CLASS(TConduitItemClassInfo)                                                                                \
    public:                                                                                                            \
        using Parent::Parent;                                                                                          \
    };                                                                                                                 \
    TW_DECLARE_CODE_CONDUIT(Class)

// The conduit of a code kind: the base behaviour, no amount, no date.
#define TW_DECLARE_CODE_CONDUIT(Class)                                                                                 \
    class Class##Conduit : public TConduit {                                                                           \
        TW_CLASS(TConduitClassInfo)                                                                                    \
    public:                                                                                                            \
        using TConduit::TConduit;                                                                                      \
    };

// In the unit's .cpp file: the class references and the registration at Priority.
#define TW_DEFINE_CODE_KIND(Class, Parent, Priority)                                                                   \
    TW_DEFINE_ITEM_CLASS(Class, Parent, CodeDisplayName(QStringLiteral(#Class)))                                       \
    TW_DEFINE_CONDUIT_CLASS(Class##Conduit, TConduit, Class, false, false)                                             \
    TW_REGISTER_CONDUIT(Class##Conduit, Priority)
