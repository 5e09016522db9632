/*
 * Adds purchase orders and their lines to the world's data folder, reads the lines back, counts
 * XML children and records calls to the vardun_recordet operation. AddOrder and AddOrderLine lay
 * extra columns over defaults and give each row the next seq of its table. OrderLines reduces each
 * line's receipt date to open or received. TRecordetCalls registers a wrapper in place of the
 * job-entry operation found by name; it appends a summary to a shared list and then runs that
 * operation.
 */
#include "purchase_fixture.h"
#include "Format.h"
#include "VardunJobEntry.h"
#include "VardunServer.h"

namespace vardun_test {

namespace {
// Numbers are Vardun's to give; rows put in directly take the next one themselves.
qint64 NextSeq(TVardunWorld& w, const QString& table)
{
    // An empty table gives an empty first row, which reads as 0 and so yields 1; seqs 3 and 7 give
    // 8.
    return w.Rows("select max(seq) from " + table).value(0).toLongLong() + 1;
}
} // namespace

void AddOrder(TVardunWorld& w, const QString& order, const QString& supplier, const TColumns& extra)
{
    Insert(w, "orders",
           Merged({{"seq", NextSeq(w, "orders")},
                   {"orderno", order},
                   {"supplier", supplier},
                   {"billcust", supplier},
                   {"dept", "CC1"},
                   {"taxcode", "GST"},
                   {"taxrate", 10.0},
                   {"authorised", QDate(2026, 12, 1)},
                   {"pomarkup", 25.0},
                   {"servcardid", 0},
                   {"region", "MAIN"}},
                  extra));
}

void AddOrderLine(TVardunWorld& w, const QString& order, const QString& product, double qty, double cost,
                  const TColumns& extra)
{
    Insert(w, "ordet",
           Merged({{"seq", NextSeq(w, "ordet")},
                   {"orderno", order},
                   {"productid", product},
                   {"descrip", "Ordered " + product},
                   {"qty", qty},
                   {"cost", cost},
                   {"origcost", cost},
                   {"price", cost * 1.25},
                   {"origprice", cost * 1.25},
                   {"total", qty * cost},
                   {"taxcode", "GST"},
                   {"taxrate", 10.0},
                   {"location", "STORE"},
                   {"servcardid", 0},
                   {"siteid", "C001"},
                   {"sinvseq", 0}},
                  extra));
}

QStringList OrderLines(TVardunWorld& w, const QString& order)
{
    QStringList lines;
    for (const QString& row : w.Rows("select productid, qty, cost, price, total, recdate, sinvseq, refno from ordet "
                                     "where orderno=="
                                     + VfpString(order) + " order by seq")) {
        // Cell 5 is recdate, the sixth selected column; only whether it is empty is kept.
        QStringList cells = row.split('|');
        cells[5] = cells[5].isEmpty() ? "open" : "received";
        lines << cells.join('|');
    }
    return lines;
}

int Children(const TConduitItem& item, const char* name)
{
    int count = 0;
    // Only direct children of the root count, each adding 1 when its name matches exactly.
    for (int i = 0; i < item.XML().Root().Count(); ++i)
        count += item.XML().Root().Item(i)->Name() == QLatin1String(name);
    return count;
}

TRecordetCalls::TRecordetCalls(TVardunWorld& w)
{
    // The operation is looked up before registering, so the wrapper holds a copy of it rather than
    // calling itself.
    const vardun::TVardunOperation* own = vardun::FindJobEntryOperation(QStringLiteral("vardun_recordet"));
    w.Plugin->Server().RegisterOperation(
        QStringLiteral("vardun_recordet"), [calls = m_calls, own = *own](vardun::TVardunServer& s, QVariantList& args) {
            *calls << QStringLiteral("%1|%2|mode %3|note %4|freight %5")
                          .arg(args.value(0).toString(), args.value(5).toBool() ? "invoice" : "receive",
                               args.value(6).toString(), args.value(7).toString(),
                               FloatToStr(args.value(11).toDouble()));
            // The original's result is returned unchanged, so recording does not alter the call.
            return own(s, args);
        });
}

} // namespace vardun_test
