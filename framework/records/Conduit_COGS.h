#pragma once
// Cost-of-goods-sold entries: the cost of parts used on a job, moved from an inventory account to a
// cost-of-goods-sold account.
#include "Conduit_Card.h"
#include "Conduit_DateRange.h"

// Which date a job's part line is costed on (a Vardun plugin option), stored as its ordinal.
enum TCOGSPostType : quint8 { ctImmediate = 0, ctEndOfJob = 1, ctLastInvoice = 2, ctLastInvoiceOrComplete = 3 };

class TCOGS : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TCOGS(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    int SequenceID = 0;
    QString JobCardID;
    // Shared by the entries of one scan whose jobs have the same customer.
    TShared<TCustomer> Customer;
    QString CategoryCode; // element CATEGORY
    QString InventoryAccountCode; // element INVENTORYACCOUNT
    QString COGSAccountCode; // element COGSACCOUNT
    TDateTime Date = 0;
    QString Description;
    double Amount = 0;
    QString Location;

    // Empty while unchanged (caRead); else "<JobCardID> : <Description>", and " (Seq #<SequenceID>)"
    // when it has one.
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Amount; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // A text without LOCATION keeps Location.
    void ReadXml(const TXmlElement& root) override;
};

class TCOGSConduit : public TConduit, public TDateRange {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    // Entries dated within StartDate ... EndDate + 1 (an end not above 0 is open).
    bool AcceptItem(TConduitItem* item) override;
};
