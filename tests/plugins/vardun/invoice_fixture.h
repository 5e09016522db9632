#pragma once
// Rows put into the demo data folder for the invoice and receipt tests, and an invoice loaded as a
// scan loads it.
//
//     Insert(w, "servcard", {{"servcardid", 201}, {"type", "C"}});
//     TLoaded l = LoadInvoice(w, 501);      // outside a scan: each invoice reads its own lines
//     Lines(*l.Invoice);                    // "Invoice Total|2|1/1|1000|GST 10|100|1000" ...
#include "Conduit_Invoice.h"
#include "vardun_fixture.h"
#include <utility>
#include <vector>

namespace vardun_test {

using TColumns = std::vector<std::pair<const char*, QVariant>>;

// Base with Extra's columns put over it (replaced by name, else added).
TColumns Merged(TColumns base, const TColumns& extra);
// One row of a table, through the provider.
void Insert(TVardunWorld& w, const QString& table, const TColumns& columns);
// A system setting of the data folder: text, or a logical value for a bool.
void SetSetting(TVardunWorld& w, const QString& name, const QVariant& value);

// A job (servcard row) with the columns invoices read; Extra overrides or adds columns.
void AddJob(TVardunWorld& w, int job, const QString& type, const QString& department, const TColumns& extra = {});
// An unposted invoice of 2026-12-01 for the job, tax code GST at 10 %.
void AddInvoice(TVardunWorld& w, int number, int job, double total, double tax, const TColumns& extra = {});

struct TLoaded {
    std::unique_ptr<TInvoice> Invoice;
    bool Result = false;
};
// The invoice's row into the XML form, then the plugin's loader, as a scan does.
TLoaded LoadInvoice(TVardunWorld& w, qint64 number);

// "<description>|<code>|<used>/<billed>|<price>|<tax code> <rate>|<tax>|<total>" per line.
QStringList Lines(const TInvoice& invoice);
// "<description>=<total>" per line.
QStringList Totals(const TInvoice& invoice);

} // namespace vardun_test
