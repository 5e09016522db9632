#pragma once
// Customer and supplier cards. A card is also a part of the transactions that name a customer or
// a supplier (nested as "CUSTOMER", "SUPPLIER" ...), where it has no pair of its own.
#include "Conduit_Contact.h"
#include "Conduit_TermsCode.h"

class TCard : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TCard(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;
    // The card's class, then its terms record's (with the terms enumeration).
    void AddCardScriptFunctions(TScript* script);

    QString CardID;
    QString BillID;
    TContact PrimaryContact;
    TContacts OtherContacts;
    QString AdditionalIdentifier;
    QString OrgName;
    QString TaxCode;
    // Only its CodeID travels in the card's XML form.
    TTermsCode Terms;
    QString CustomerCode;
    QString ABN;
    double CreditLimit = 0;
    int Status = 0;
    QStringList GeneralNotes;
    QStringList TechnicalNotes;

    // A whole copy: every field, the terms record, the XML form, key, version and action.
    void CopyFrom(const TCard& other);

    // Empty while unchanged (caRead); else the organisation, else "Last, First", else CardID.
    QString GetAsString() const override;
    void WriteXml(TXmlElement& root) const override;
    // Other contacts read are appended to those the card holds.
    void ReadXml(const TXmlElement& root) override;
};

class TCustomer : public TCard {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCard::TCard;
};

class TSupplier : public TCard {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TCard::TCard;
};

class TCustomerConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TSupplierConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
