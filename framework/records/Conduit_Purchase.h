#pragma once
// Purchase orders (purchase requisitions while they have no number): material asked of a supplier.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Employee.h"

class TPurchase : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TPurchase(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString PurchaseID;
    TDateTime Date = 0;
    TSupplier Supplier;
    TMaterialLines Lines; // elements LINE
    TContactAddress DeliveryAddress;
    TContactAddress BillingAddress;
    TEmployee Employee;
    QStringList Instructions;
    TDateTime DeliveryDate = 0;
    QString DeliveryMethod;
    QString JobReference;
    QString Reference;
    QString Comment;
    QString DepartmentCode;

    // Empty while unchanged (caRead); else "Purchase Order #<ID>" or "Purchase Requisition", then
    // " to " the supplier, " by " the employee and " for Job " the job reference where known.
    QString GetAsString() const override;
    // The lines' total plus their tax.
    double GetDisplayValue() const override;
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // Lines read are appended; a line without a valid transaction code takes tcSalesGeneral.
    void ReadXml(const TXmlElement& root) override;
};

class TPurchaseConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
