#pragma once
// Receipts: money received from one customer, one payment item per invoice paid.
#include "Conduit_Card.h"
#include "Conduit_Code.h"

class TReceiptItem : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString InvoiceID;
    QString PaymentCode;
    // Kept as read: a missing or unknown ordinal stays outside ptCash..ptOther for the plugins to judge.
    TPaymentType PaymentType = ptCash;
    QString CategoryCode;
    TDateTime Date = 0;
    double Amount = 0;
    QString AccountCode;
    QString BankAccountNumber;
    QString BankAccountName;
    QString BankName;
    QString BankBranch;
    QString ChequeNumber;
    QString Notes;
    QString Reference;
    QString CardHolder;
    QString CardNumber;
    QString ExpiryDate; // a text, not a date
    QString Authorisation;

    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TReceiptItems : public TItemList<TReceiptItem> {
    TW_CLASS(TBaseClassInfo)
public:
    // The items' amounts added in list order.
    double Total() const;
};

class TReceipt : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TReceipt(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString BatchID;
    TCustomer Customer; // no pair of its own, on the receipt's side
    TReceiptItems Items;

    // Empty while unchanged (caRead) or without items; else "<code> Payment for Invoice(s) ...".
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Items.Total(); }
    // The first item's date; 0 without items.
    TDateTime GetDisplayDate() const override;
    void WriteXml(TXmlElement& root) const override;
    // Items read are appended.
    void ReadXml(const TXmlElement& root) override;
};

class TReceiptConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
