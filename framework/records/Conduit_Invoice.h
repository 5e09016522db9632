#pragma once
// Sales invoices: one customer, a site address, dates, free texts, totals and priced lines, and
// the conduit with its date and invoice-number range.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"

// The invoice number trimmed, then leading zeros dropped while two characters or more remain
// ("0001234" gives "1234", "000" gives "0", "00A" gives "A").
QString InvoiceNumberText(const QString& invoiceID);

class TInvoice : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TInvoice(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString OrderNumber;
    // No pair of its own, on the invoice's side; the invoices of one customer loaded together share
    // one card until one of them changes it (Customer.Edit()).
    TShared<TCustomer> Customer;
    TContactAddress SiteAddress;
    TDateTime Date = 0;
    TDateTime DueDate = 0;
    QString Description;
    QString InvoiceID;
    QString JobCardID;
    QString Comment;
    QString Memo;
    QString Salesperson;
    TDetailLines Lines;
    double ExTotal = 0;
    double IncTotal = 0;
    double TaxTotal = 0;
    QString Location;

    // Empty while unchanged (caRead) or without number and lines; else "Invoice <n> to <customer>".
    QString GetAsString() const override;
    double GetDisplayValue() const override { return IncTotal; }
    TDateTime GetDisplayDate() const override { return Date; }
    void WriteXml(TXmlElement& root) const override;
    // Lines read are appended; a text without SALESPERSON, LOCATION or a total keeps that value.
    void ReadXml(const TXmlElement& root) override;
};

class TInvoiceConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;

    // 0 or less: no bound. EndDate names the last day: the following midnight still passes.
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
    // Blank: no bound.
    QString FromInvoice;
    QString ToInvoice;

    TFilterBase* CreateFilterFrame(QWidget* owner) override;
    bool AcceptItem(TConduitItem* item) override;
};

// Compares two invoice numbers as the invoice filter does: as numbers when both are whole
// numbers (leading blanks and zeros allowed), else both filled on the left with blanks to 100
// characters and compared by character code. <0, 0 or >0.
int CompareInvoiceNumbers(const QString& a, const QString& b);
