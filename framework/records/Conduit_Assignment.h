#pragma once
// Assignments: an employee booked for a visit to a customer's site on a job card, with the labour,
// parts, equipment and documents of the visit. An assignment has no XML form.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"

class TAssignment : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TAssignment(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString ID;
    QString JobCardID;
    int JobStageID = 0;
    int JobVariationID = 0;
    TCustomer Customer;
    QString SiteID;
    QString SiteName;
    TContact SiteContact;
    QString EmployeeID;
    TDateTime Date = 0;
    TDateTime Start = 0;
    TDateTime Finish = 0;
    QString Title;
    QStringList Description;
    TDateTime Completed = 0;
    TDateTime Acknowledged = 0;
    qint32 Color = 0; // the platform's colour value ($00BBGGRR)
    QString AssignmentType;
    TEquipmentLines Equipment;
    TMaterialLines Parts;
    TLabourLines Labour;
    TLinkedDocuments Documents;

    // Empty while unchanged (caRead); else "dd/mm hh:nn-hh:nn : <site>", then " - " and the title,
    // or without a title the first description line.
    QString GetAsString() const override;
    TDateTime GetDisplayDate() const override { return Date; }
};

class TAssignmentConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
