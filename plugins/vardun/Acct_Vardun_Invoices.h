#pragma once
// The values an invoice's lines take from its job, and what one invoice scan reads once instead of
// once per invoice: the system settings the loader consults and the part, labour and stage lines
// of every unposted invoice, grouped by invoice number. Acct_Vardun_Invoices.cpp uses both.
#include "DataSet.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

struct TVardunInvoiceJob {
    QString Department;
    QString TaxCode;
    double TaxRate = 0;
    QString Location;   // the job's default location
};

class TVardunInvoiceScan {
public:
    struct TSettings {
        double Version = 0;        // the first five characters of VERSION as a number
        QString LabourProductType; // PRODLABTYPE
        QString DeliveryFeePart;   // DELFEEPART, empty for "FALSE"
        QString ServiceFeePart;    // SFEEPART, empty for "FALSE"
        bool QuoteIncludesPartsAndLabour = false;   // v_find("quoteincpl")
        bool QuotedPartsTaxed = false;              // V_FIND("QPARTS1TAX")
        bool QuoteIncludesFees = false;             // v_find("quoteinc")
    };

    // The rows of one kind of line: all of them, and the row numbers of each invoice in the order
    // a view of that invoice alone would give them.
    struct TLines {
        std::unique_ptr<TDataSet> Rows;
        QHash<qint64, QList<int>> ByInvoice;
    };

    std::optional<TSettings> Settings;
    bool LinesRead = false;   // tried once; on a failure Covered stays empty
    QSet<qint64> Covered;     // the invoices whose lines are below
    TLines Parts;
    TLines Labour;
    TLines Stages;
};
