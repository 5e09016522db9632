#pragma once
// Timesheet entries: hours an employee worked for a customer under a labour code.
#include "Conduit_Card.h"
#include "Conduit_DateRange.h"
#include "Conduit_Employee.h"

class TTimesheet : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TTimesheet(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    int SequenceID = 0;
    TCustomer Customer;
    TEmployee Employee;
    QString JobCardID;
    TDateTime Date = 0;
    QString LabourCode;
    QString Description;
    double Hours = 0;
    double Cost = 0; // of one hour
    QString CategoryCode; // element CATEGORY
    QString PayrollAccountCode; // element PAYROLLACCOUNT
    QString LabourAccountCode; // element LABOURACCOUNT

    // Empty while unchanged (caRead); else "<employee> (<job card>) <hours> x <labour code>", each
    // part only where there is something to show.
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Hours * Cost; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    void ReadXml(const TXmlElement& root) override;
};

class TTimesheetConduit : public TConduit, public TDateRange {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    // Entries dated within StartDate ... EndDate + 1 (an end not above 0 is open).
    bool AcceptItem(TConduitItem* item) override;
};
