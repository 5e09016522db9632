#pragma once
// Supplier payments: one supplier paid for one or more bills in one batch.
#include "Conduit_Card.h"
#include "Conduit_DateRange.h"

// One bill paid.
class TPaymentItem : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TDateTime Date = 0;
    QString InvoiceID; // the bill's number
    QString InvoiceKey; // the bill's key in the system that books the payment
    QString OrderID; // the purchase order number
    double Amount = 0;

    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TPaymentItems : public TItemList<TPaymentItem> {
    TW_CLASS(TBaseClassInfo)
public:
    // The items' amounts added up in list order.
    double Total() const;
};

class TPayment : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TPayment(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString PaymentNumber; // element BATCHID
    TSupplier Supplier;
    TDateTime Date = 0;
    TPaymentItems Items; // elements LINE

    // Empty while unchanged (caRead) or without items; else "Supplier Payment for Bill 45 (Order 7)"
    // or "... for Bills 45 (Order 7), 46 (Order 8)".
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Items.Total(); }
    // Date, but 0 for a payment without items.
    TDateTime GetDisplayDate() const override;
    void WriteXml(TXmlElement& root) const override;
    // Items read are appended; a payment without a date takes that of the first dated item.
    void ReadXml(const TXmlElement& root) override;
};

class TPaymentConduit : public TConduit, public TDateRange {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    // Payments dated within StartDate ... EndDate + 1 (an end not above 0 is open).
    bool AcceptItem(TConduitItem* item) override;
};
