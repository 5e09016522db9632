#pragma once
// Shipping notes: goods a supplier delivered against a purchase order, one line per product, each
// approved as received by a person in the note's editor. A note has no XML form.
#include "Conduit_Card.h"

class TShippingNoteLine : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString ProductID;
    QString Description;
    double Quantity = 0;
    double Total = 0;
    double TaxAmount = 0;
    QString TaxCode;
    bool Approved = false;
};

class TShippingNoteLines : public TItemList<TShippingNoteLine> {
    TW_CLASS(TBaseClassInfo)
public:
    // Sums over the lines in list order.
    double Total() const;
    double TaxAmount() const;
};

class TShippingNote : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TShippingNote(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString ShippingNoteID;
    QString OrderNumber;
    TDateTime Date = 0;
    TSupplier Supplier;
    TShippingNoteLines Lines;
    TContactAddress DeliveryAddress;

    // Empty while unchanged (caRead); else "Shipping Note #<ID>", " from " the supplier's
    // organisation or card ID, and " (Approved)" when it has lines and all are approved.
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Lines.Total() + Lines.TaxAmount(); }
    TDateTime GetDisplayDate() const override { return Date; }
    // The editor in which lines are approved.
    TEditBase* CreateEditFrame(QWidget* owner) override;
};

class TShippingNoteConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
