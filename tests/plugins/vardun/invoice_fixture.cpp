/*
 * Builds rows in the world's data folder and reads invoices back for tests. Insert turns a column
 * list into one insert statement run through the world. AddJob and AddInvoice lay the caller's
 * extra columns over fixed defaults with Merged before inserting, and SetSetting replaces one
 * sysvar row. LoadInvoice fills an invoice's XML from one invoices row and hands both to the
 * plugin's LoadItem; Lines and Totals then flatten its detail lines into strings to compare.
 */
#include "invoice_fixture.h"
#include "Format.h"

namespace vardun_test {

void Insert(TVardunWorld& w, const QString& table, const TColumns& columns)
{
    QStringList names, values;
    // Names and values are gathered in one loop, so the two lists keep the same column order.
    for (const auto& [name, value] : columns) {
        names << QLatin1String(name);
        values << VfpLiteral(value);
    }
    // For example, {{"seq", 1}, {"dept", "CC1"}} into table t gives "insert into t (seq,dept)
    // values (…)" with each value rendered by VfpLiteral.
    w.Exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), values.join(',')));
}

void SetSetting(TVardunWorld& w, const QString& name, const QVariant& value)
{
    // The delete removes every row of that name, so after the insert the setting has exactly one
    // row.
    w.Exec("delete from sysvar where var==" + VfpString(name));
    // Only a bool is stored as a logical in val_l; numbers and everything else go to val_c as
    // their text form.
    if (value.typeId() == QMetaType::Bool)
        Insert(w, "sysvar", {{"var", name}, {"vtype", "L"}, {"val_l", value}});
    else
        Insert(w, "sysvar", {{"var", name}, {"vtype", "C"}, {"val_c", value.toString()}});
}

TColumns Merged(TColumns base, const TColumns& extra)
{
    for (const auto& [name, value] : extra) {
        // Keys are const char*, so they are compared by content with qstrcmp, not by pointer; only
        // the first match is replaced.
        auto same = std::find_if(base.begin(), base.end(), [&](const auto& c) { return qstrcmp(c.first, name) == 0; });
        // Replaced columns keep their place and new ones go at the end: base {seq 1, dept CC1}
        // with extra {dept CC2, type C} gives {seq 1, dept CC2, type C}.
        if (same != base.end())
            same->second = value;
        else
            base.emplace_back(name, value);
    }
    return base;
}

void AddJob(TVardunWorld& w, int job, const QString& type, const QString& department, const TColumns& extra)
{
    // The job number is used as both servcardid and seq.
    Insert(w, "servcard",
           Merged({{"servcardid", job},
                   {"seq", job},
                   {"type", type},
                   {"dept", department},
                   {"customerid", "C001"},
                   {"billcust", "C001"},
                   {"taxcode", "GST"},
                   {"taxrate", 10.0},
                   {"defloc", "MAIN"},
                   {"billing", "1 Test Road"},
                   {"workperf", "Work done."}},
                  extra));
}

void AddInvoice(TVardunWorld& w, int number, int job, double total, double tax, const TColumns& extra)
{
    Insert(w, "invoices",
           Merged({{"invnumber", number},
                   {"customerid", "C001"},
                   {"servcardid", job},
                   {"invdate", QDate(2026, 12, 1)},
                   {"invdued", QDate(2026, 12, 31)},
                   {"total", total},
                   {"taxamt", tax},
                   {"taxcode", "GST"},
                   {"taxrate", 10.0},
                   {"comment", QStringLiteral("Invoice %1").arg(number)}},
                  extra));
}

TLoaded LoadInvoice(TVardunWorld& w, qint64 number)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->OpenView(QStringLiteral("invoices"),
                                                        QStringLiteral("invnumber=%1").arg(number), QString());
    TLoaded loaded;
    // The invoice has no parent, and its root is named INVOICE before DataSetToXML fills it from
    // the rows.
    loaded.Invoice = std::make_unique<TInvoice>(nullptr, caSource);
    loaded.Invoice->XML().Root().SetName(QStringLiteral("INVOICE"));
    TAccount::DataSetToXML(rows.get(), &loaded.Invoice->XML().Root());
    // The invoice is returned even when LoadItem fails, so callers must check Result; the rows
    // data set lives until this function returns.
    loaded.Result = w.Plugin->LoadItem(rows.get(), loaded.Invoice.get());
    return loaded;
}

QStringList Lines(const TInvoice& invoice)
{
    QStringList lines;
    for (int i = 0; i < invoice.Lines.Count(); ++i) {
        const TDetailLine* l = invoice.Lines[i];
        // The multi-argument arg fills %3 to %9 in a single pass.
        lines << QStringLiteral("%1|%2|%3/%4|%5|%6 %7|%8|%9")
                     .arg(l->Description)
                     .arg(int(l->TransactionCode))
                     .arg(FloatToStr(l->QtyUsed), FloatToStr(l->QtyBilled), FloatToStr(l->Price), l->TaxCode,
                          FloatToStr(l->TaxRate), FloatToStr(l->TaxAmount), FloatToStr(l->Total));
    }
    return lines;
}

QStringList Totals(const TInvoice& invoice)
{
    QStringList lines;
    for (int i = 0; i < invoice.Lines.Count(); ++i)
        lines << invoice.Lines[i]->Description + QLatin1Char('=') + FloatToStr(invoice.Lines[i]->Total);
    return lines;
}

} // namespace vardun_test
