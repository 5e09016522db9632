#pragma once
// The values an invoice's lines take from its job, and what one invoice scan reads once instead of
// once per invoice: the system settings the loader consults; the header, job and part, labour and
// stage lines of every unposted invoice; the customers loaded so far. Acct_Vardun_Invoices.cpp
// uses both.
#include "Acct_Vardun_Cards.h"
#include "Conduit_Card.h"
#include "DataSet.h"
#include "Xml.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TVardunInvoiceJob {
    QString Department;
    QString TaxCode;
    double TaxRate = 0;
    QString Location; // the job's default location
};

class TVardunInvoiceScan {
public:
    struct TSettings {
        double Version = 0; // the first five characters of VERSION as a number
        QString LabourProductType; // PRODLABTYPE
        QString DeliveryFeePart; // DELFEEPART, empty for "FALSE"
        QString ServiceFeePart; // SFEEPART, empty for "FALSE"
        bool QuoteIncludesPartsAndLabour = false; // v_find("quoteincpl")
        bool QuotedPartsTaxed = false; // V_FIND("QPARTS1TAX")
        bool QuoteIncludesFees = false; // v_find("quoteinc")
    };

    // Rows fetched at once, and the row numbers of each key (an invoice or job number) in the order
    // a view of that key alone would give them.
    struct TRows {
        std::unique_ptr<TDataSet> Rows;
        QHash<qint64, QList<int>> ByKey;

        // A column by its name, looked up once: every invoice reads the same few.
        TField* Field(const char* column)
        {
            const auto found = m_fields.find(column);
            if (found != m_fields.end())
                return found->second;
            TField* field = Rows->FieldByName(QLatin1String(column));
            m_fields.emplace(column, field);
            return field;
        }

    private:
        std::unordered_map<std::string_view, TField*> m_fields; // names are the callers' literals
    };

    // A customer as the first invoice of the scan that names it loaded it; its other invoices
    // share the card.
    struct TCustomerCopy {
        explicit TCustomerCopy(TConduitAccount account) : Card(nullptr, account) {}
        TShared<TCustomer> Card;
        // The row as each invoice of the customer holds it; none when Vardun has no such customer.
        std::unique_ptr<TXmlElement> Details;
        bool PostingDisabled = false;
    };

    std::optional<TSettings> Settings;
    bool Fetched = false; // tried once; after a failure Numbers stays empty
    // The rows of a run of covered invoices at a time, so that a large scan never holds them all.
    TRows Headers; // by invoice number
    TRows Jobs; // by job number
    TRows Parts;
    TRows Labour;
    TRows Stages;
    std::vector<qint64> Numbers; // the covered invoice numbers, in order
    qint64 RunFrom = 1, RunTo = 0; // the run of covered invoices last asked for (none at first)
    bool RunRead = false; // its lines are held above
    QHash<QString, std::shared_ptr<TCustomerCopy>> Customers; // by customer ID
    // The texts the scan's invoices repeat (codes, places, descriptions), held once for them all.
    QSet<QString> Texts;
    QSet<QStringList> TextLines;

    void Share(QString& text);
    void Share(QStringList& lines);

    bool Covers(qint64 invoice) const { return std::binary_search(Numbers.begin(), Numbers.end(), invoice); }
    bool InRun(qint64 invoice) const { return invoice >= RunFrom && invoice <= RunTo; }
    bool CoversLines(qint64 invoice) const { return RunRead && InRun(invoice) && Covers(invoice); }
};
