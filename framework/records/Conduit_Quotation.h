#pragma once
// Quotations: a priced proposal for a job, with dated notes, tasks and appointments.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Employee.h"
#include <QStringList>

class TQuotationNote : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TDateTime Date = 0;
    QString UserID;
    QString Note;

    QString ToXML(const QString& name) const;
    // The note's text is trimmed.
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TQuotationNotes : public TItemList<TQuotationNote> {
    TW_CLASS(TBaseClassInfo)
public:
    // The first entry whose XML form is that of Note; -1 when none is.
    int IndexOf(const TQuotationNote* note) const;
    // Earliest date first; equal dates keep their order. Entries change places through their XML
    // form, so a moved note comes back trimmed and with the date text's precision.
    void Sort();
};

class TQuotation : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TQuotation(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    // No pairs of their own, on the quotation's side. (The member Account hides the side's
    // accessor: use TConduitItem::Account().)
    TCustomer Customer;
    TCustomer Account;
    TCustomer Site;
    TEmployee Employee;
    QString ID;
    TDateTime Date = 0;
    QString Title;
    QStringList Description;
    QString Status;
    double Parts = 0;
    double Labour = 0;
    double Cost = 0;
    TQuotationNotes Notes;
    TTaskLines Tasks;
    TAppointmentLines Appointments;
    QString InternalReference;
    QString CustomerReference;
    QString BookReference;

    // Empty while unchanged (caRead); else the customer's own text, " - " and the title.
    QString GetAsString() const override;
    double GetDisplayValue() const override { return Parts + Labour; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // Notes, tasks and appointments read are appended.
    void ReadXml(const TXmlElement& root) override;
};

class TQuotationConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    // "*": every employee; else the exact employee ID (letter case counts, nothing trimmed).
    QString EmployeeID = QStringLiteral("*");

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    bool AcceptItem(TConduitItem* item) override;
};
