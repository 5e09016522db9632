#pragma once
// Supplier invoices (purchase bills): one supplier, optionally a purchase order, material lines
// and totals.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"

class TBill : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TBill(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString BillID; // the supplier's invoice number
    QString PurchaseID; // blank without purchase order
    TSupplier Supplier; // no pair of its own, on the bill's side
    TDateTime Date = 0;
    TDateTime DueDate = 0;
    QString Description;
    QString Memo;
    TMaterialLines Lines;
    double ExTotal = 0;
    double IncTotal = 0;
    double TaxTotal = 0;

    // Empty while unchanged (caRead); else "Invoice <id> from <supplier>" and " (PO <id>)".
    QString GetAsString() const override;
    double GetDisplayValue() const override { return IncTotal; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // Lines read are appended; a text without a total keeps that total.
    void ReadXml(const TXmlElement& root) override;
};

class TBillConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
