/*
 * Declares the employee record (identity, name and address, phone, fax, mobile and email, title,
 * date of birth, classification, labour type, hourly, overhead and pay rates, and group) with its
 * XML, script and text forms. The employee conduit only inherits the base conduit.
 */
#pragma once
// Employees.
#include "Conduit_Contact.h"

class TEmployee : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;

    QString EmployeeID; // element ID
    TContactName Name;
    TContactAddress Address;
    QString Phone1;
    QString Phone2;
    QString Fax;
    QString Mobile;
    QString Email;
    QString Title;
    TDateTime DateOfBirth = 0;
    QString Classification;
    QString LabourType;
    double HourlyCost = 0;
    double OverheadCost = 0;
    double PayRate = 0;
    QString Group;

    // Empty while unchanged (caRead); else "Last, First" (empty without either name).
    QString GetAsString() const override;
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};

class TEmployeeConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
