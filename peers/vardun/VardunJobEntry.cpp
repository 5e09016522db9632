/*
 * Carries out job-entry operations looked up by name: each gets the server and the caller's
 * argument list, edits the current rows of the server's work areas through its Vardun_ calls, and
 * reads committed rows of other tables straight from the engine through FindRow. The argument list
 * is passed by reference: SaveJob returns the job number in it, and RecordEt clears the freight it
 * has used. Lookups by name ignore case and surrounding blanks.
 */
#include "VardunJobEntry.h"
#include "VardunSchema.h"
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace vardun {

namespace {

// A committed row found by key, in stored form.
struct TRow {
    const TVfpTable* Def = nullptr;
    std::vector<QVariant> Values;

    // Values are in Def's column order; a column the table lacks raises the VFP "Variable not
    // found" message with its name in upper case.
    QVariant Stored(const char* column) const
    {
        const int i = Def->IndexOf(QString::fromLatin1(column));
        if (i < 0)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(QString::fromLatin1(column).toUpper()));
        return Values[size_t(i)];
    }
    QString Text(const char* column) const { return VfpRTrim(Stored(column).toString()); }
    double Number(const char* column) const { return Stored(column).toDouble(); }
    bool Logical(const char* column) const { return Stored(column).toLongLong() != 0; }
};

// The first committed row whose key columns hold the given values (text compared trimmed).
std::optional<TRow> FindRow(TVardunEngine& engine, const QString& table, const QStringList& keys,
                            const std::vector<QVariant>& values)
{
    // Table raises when the table is missing; each key column must exist, and values needs one
    // entry per key.
    const TVfpTable& def = engine.Table(table);
    QStringList columns, where;
    for (const auto& c : def.Columns)
        columns << TVardunEngine::Quote(c.Name);
    std::vector<QVariant> params;
    for (int i = 0; i < keys.size(); ++i) {
        const TVfpColumn* c = def.Column(keys[i]);
        if (!c)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(keys[i].toUpper()));
        where << TVardunEngine::Quote(c->Name) + " = ?" + QString::number(i + 1);
        // Each value is coerced to its key column first, so the bound parameter has the column's
        // stored form.
        params.push_back(VfpCoerce(values[size_t(i)], *c));
    }
    // Prepare caches by SQL text, so one table and key list reuse a statement; without ORDER BY,
    // LIMIT 1 takes whichever match SQLite meets first.
    sqlite3_stmt* st = engine.Prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 1")
            .arg(columns.join(", "), TVardunEngine::Quote(def.Name), where.join(" AND ")));
    engine.BindAll(st, params);
    std::optional<TRow> row;
    if (engine.StepRow(st)) {
        row = TRow{&def, {}};
        for (int i = 0; i < int(def.Columns.size()); ++i)
            row->Values.push_back(TVardunEngine::ColumnValue(st, i));
    }
    // Reset so the cached statement is not left mid-step before its next use.
    sqlite3_reset(st);
    return row;
}

QString Setting(TVardunServer& s, const char* name)
{
    // A logical answer from V_FIND means no setting and gives empty text.
    const QVariant v = s.Vardun_vfpfunc(QStringLiteral("V_FIND(\"%1\")").arg(QString::fromLatin1(name)));
    return v.typeId() == QMetaType::Bool ? QString() : v.toString().trimmed();
}

double TaxRateOf(TVardunServer& s, const QString& code)
{
    // No code gives a rate of 0 without a lookup; a code with no Tax Codes row gives 0 too.
    if (code.isEmpty())
        return 0;
    const auto row = FindRow(s.Engine(), "code", {"type", "codeid"}, {QStringLiteral("Tax Codes"), code});
    return row ? row->Number("codeval") : 0;
}

QString TextOf(TVardunServer& s, const char* alias, const char* column)
{
    return VfpRTrim(s.Vardun_Read(QString::fromLatin1(alias), QString::fromLatin1(column)).toString());
}

double NumberOf(TVardunServer& s, const char* alias, const char* column)
{
    return s.Vardun_Read(QString::fromLatin1(alias), QString::fromLatin1(column)).toDouble();
}

void Set(TVardunServer& s, const char* alias, const char* column, const QVariant& value)
{
    s.Vardun_Replace(QString::fromLatin1(alias), QString::fromLatin1(column), value);
}

// std::round takes halves away from zero: Round(2.5, 0) is 3 and Round(-2.5, 0) is -3.
double Round(double value, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(value * f) / f;
}

// The entry form of an operation works on a current row; without one there is nothing to apply.
void NeedCurrent(TVardunServer& s, const char* alias, const char* what)
{
    // Raises when the alias is not open or stands at end of file.
    if (!s.IsOpen(QString::fromLatin1(alias)) || s.Eof(QString::fromLatin1(alias)))
        s.Raise(QStringLiteral("No %1 is in entry").arg(QString::fromLatin1(what)));
}

qint64 IntegerArgument(TVardunServer& s, const QVariantList& args, int i, const char* what)
{
    bool ok = false;
    // A missing or omitted argument leaves ok false and raises; text is trimmed first, so " 42 "
    // gives 42 while "4.5" raises.
    const qint64 v = i < args.size() && !IsOmitted(args[i]) ? args[i].toString().trimmed().toLongLong(&ok) : 0;
    if (!ok)
        s.Raise(QStringLiteral("Invalid %1").arg(QString::fromLatin1(what)));
    return v;
}

QVariant Argument(const QVariantList& args, int i)
{
    return i < args.size() && !IsOmitted(args[i]) ? args[i] : QVariant();
}

// ---------------------------------------------------------------- jobs

QVariant AddJob(TVardunServer& s, QVariantList&)
{
    // Starts a blank job dated by the engine's clock, so a clock set with SetClock applies, and
    // taxes it with DEFTAXTYPE at that code's rate.
    s.Vardun_Append("servcard");
    Set(s, "servcard", "date", s.Engine().CurrentDateTime());
    const QString tax = Setting(s, "DEFTAXTYPE");
    Set(s, "servcard", "taxcode", tax);
    Set(s, "servcard", "taxrate", TaxRateOf(s, tax));
    return true;
}

QVariant SaveJob(TVardunServer& s, QVariantList& args)
{
    NeedCurrent(s, "servcard", "job");
    // llround keeps a stored number such as 41.9999999 from truncating to 41.
    const qint64 current = qint64(std::llround(NumberOf(s, "servcard", "servcardid")));
    const QVariant asked = Argument(args, 0);
    if (asked.isValid()) {
        // An asked number that is not a whole number above 0 is ignored; a different one raises
        // before anything is saved.
        bool ok = false;
        const qint64 n = asked.toString().trimmed().toLongLong(&ok);
        // Saving under another number would leave the caller holding the wrong job.
        if (ok && n > 0 && n != current)
            s.Raise(QStringLiteral("Job %1 is not the job in entry").arg(n));
    }
    if (current < 1)
        s.Raise(QStringLiteral("Invalid job number: %1").arg(current));
    s.Commit("servcard", true);
    // The saved number goes back through the first argument when one was passed.
    if (!args.isEmpty())
        args[0] = current;
    return true;
}

QVariant CustomerLostFocus(TVardunServer& s, QVariantList&)
{
    NeedCurrent(s, "servcard", "job");
    const QString id = TextOf(s, "servcard", "customerid");
    // An empty customer, or one with no customer row, leaves the job unchanged and still succeeds.
    if (id.isEmpty())
        return true;
    const auto c = FindRow(s.Engine(), "customer", {"customerid"}, {id});
    if (!c)
        return true;
    const QString bill = c->Text("billcust");
    // With no separate billing customer the job bills the customer itself; siteid always takes the
    // customer id.
    Set(s, "servcard", "billcust", bill.isEmpty() ? id : bill);
    Set(s, "servcard", "siteid", id);
    Set(s, "servcard", "company", c->Text("orgname"));
    Set(s, "servcard", "billing", c->Text("address"));
    Set(s, "servcard", "sitesub", c->Text("city"));
    Set(s, "servcard", "sitestate", c->Text("state"));
    Set(s, "servcard", "sitepcode", c->Text("postalcode"));
    Set(s, "servcard", "contact", (c->Text("firstname") + ' ' + c->Text("lastname")).trimmed());
    Set(s, "servcard", "workphone", c->Text("workphone"));
    Set(s, "servcard", "mobile", c->Text("mobile"));
    Set(s, "servcard", "fax", c->Text("fax"));
    Set(s, "servcard", "email", c->Text("email"));
    // The customer's tax code wins; DEFTAXTYPE only fills an empty one.
    QString tax = c->Text("taxcode");
    if (tax.isEmpty())
        tax = Setting(s, "DEFTAXTYPE");
    Set(s, "servcard", "taxcode", tax);
    Set(s, "servcard", "taxrate", TaxRateOf(s, tax));
    return true;
}

// ---------------------------------------------------------------- material and labour

QVariant ProductLostFocus(TVardunServer& s, QVariantList&)
{
    NeedCurrent(s, "sevdetl", "material line");
    const QString id = TextOf(s, "sevdetl", "productid");
    if (id.isEmpty())
        return true;
    const auto p = FindRow(s.Engine(), "product", {"productid"}, {id});
    if (!p)
        return true;
    QString tax = p->Text("taxcode");
    if (tax.isEmpty())
        tax = Setting(s, "DEFTAXTYPE");
    const double rate = TaxRateOf(s, tax);
    const double price = p->Number("price1");
    // Totals are rounded to cents: qty 3 at 4.99 gives 14.97, and a 10 rate gives tax 1.497,
    // rounded to 1.50. origprice keeps the list price beside price.
    const double total = Round(NumberOf(s, "sevdetl", "qty") * price, 2);
    Set(s, "sevdetl", "descrip", p->Text("descrip"));
    Set(s, "sevdetl", "cost", p->Number("cost"));
    Set(s, "sevdetl", "price", price);
    Set(s, "sevdetl", "origprice", price);
    Set(s, "sevdetl", "taxcode", tax);
    Set(s, "sevdetl", "taxrate", rate);
    Set(s, "sevdetl", "total", total);
    Set(s, "sevdetl", "taxamt", Round(total * rate / 100.0, 2));
    return true;
}

QVariant LabourTypeValid(TVardunServer& s, QVariantList&)
{
    NeedCurrent(s, "time", "time entry");
    const QString type = TextOf(s, "time", "type");
    // An empty labour type is treated as unknown and raises before any field is written.
    const auto code = type.isEmpty()
        ? std::nullopt
        : FindRow(s.Engine(), "code", {"type", "codeid"}, {QStringLiteral("Labour Type"), type});
    if (!code)
        s.Raise(QStringLiteral("Invalid labour type"));
    Set(s, "time", "rate", code->Number("codeval"));
    // cost changes only when an employee is set and found; otherwise it is kept.
    const QString employee = TextOf(s, "time", "employeeid");
    if (!employee.isEmpty())
        if (const auto e = FindRow(s.Engine(), "employ", {"employeeid"}, {employee}))
            Set(s, "time", "cost", e->Number("hourlycost"));
    // Labour always takes DEFTAXTYPE, never a customer's or product's code.
    const QString tax = Setting(s, "DEFTAXTYPE");
    Set(s, "time", "taxcode", tax);
    Set(s, "time", "taxrate", TaxRateOf(s, tax));
    return true;
}

QVariant SaveTime(TVardunServer& s, QVariantList&)
{
    NeedCurrent(s, "time", "time entry");
    // Totals the caller wrote itself stay as they are.
    if (NumberOf(s, "time", "total") == 0) {
        // Only a zero total is worked out: bill 1.5 at rate 80 gives 120, and a zero taxamt at a
        // 10 tax rate becomes 12. A nonzero taxamt stays even then.
        const double total = Round(NumberOf(s, "time", "bill") * NumberOf(s, "time", "rate"), 2);
        Set(s, "time", "total", total);
        if (NumberOf(s, "time", "taxamt") == 0)
            Set(s, "time", "taxamt", Round(total * NumberOf(s, "time", "taxrate") / 100.0, 2));
    }
    s.Commit("time", true);
    return true;
}

// ---------------------------------------------------------------- purchase-order lines

// The arguments as the receiving Parts pass them (0-based).
enum RecordEtArg {
    // Positions the enum leaves unnamed are padded but not read here.
    kSeq = 0,
    kReceived = 1,
    kInvoiceDate = 2,
    kDueDate = 3,
    kInvoiceNo = 4,
    kInvoice = 5,
    kMode = 6,
    kNote = 7,
    kFreight = 11,
    kArgCount = 16
};

const QString kLine = QStringLiteral("rcv_ordet");

QVariant RecordEt(TVardunServer& s, QVariantList& args)
{
    // Padding keeps every index in range, including the write to kFreight at the end.
    while (args.size() < kArgCount)
        args << Omitted();
    const qint64 seq = IntegerArgument(s, args, kSeq, "order line");
    // The committed line before any change here; its sinvseq, recdate, total and taxrate drive
    // what follows.
    const auto line = FindRow(s.Engine(), "ordet", {"seq"}, {seq});
    if (!line)
        s.Raise(QStringLiteral("Order line %1 does not exist").arg(seq));
    const bool invoice = Argument(args, kInvoice).toBool();
    const QString note = VfpRTrim(Argument(args, kNote).toString()).trimmed();
    QVariant received = Argument(args, kReceived);
    if (!received.isValid())
        received = s.Engine().CurrentDateTime();
    // With no invoice and no note nothing is written, not even the received date, and no work area
    // is opened.
    if (!invoice && note.isEmpty())
        return true; // nothing to record: the line stays open

    // A work area of its own, so that the caller's order-line filter and position stay as they are.
    s.Vardun_Net_Use("ordet", kLine, {});
    // Reverts and closes the extra work area on every way out, raises included. Exceptions are
    // swallowed because a destructor that throws while a raise unwinds ends the program.
    struct CloseLine {
        TVardunServer& s;
        ~CloseLine()
        {
            try {
                s.Vardun_tablerevert(kLine);
                s.Vardun_Close(kLine);
            } catch (...) {
            }
        }
    } closeLine{s};
    if (!s.Vardun_Locate(kLine, QStringLiteral("seq=%1").arg(seq)))
        s.Raise(QStringLiteral("Order line %1 does not exist").arg(seq));

    if (!invoice) {
        s.Vardun_Replace(kLine, "recdate", received);
        s.Vardun_Replace(kLine, "refno", note);
        s.Commit(kLine, true);
        return true;
    }

    const QString number = VfpRTrim(Argument(args, kInvoiceNo).toString()).trimmed();
    if (number.isEmpty())
        s.Raise(QStringLiteral("Supplier invoice number is empty"));
    // A line already on a supplier invoice is never booked a second time.
    if (line->Number("sinvseq") != 0)
        s.Raise(QStringLiteral("Order line %1 is already on supplier invoice %2")
                    .arg(seq)
                    .arg(qint64(line->Number("sinvseq"))));
    const QString orderno = line->Text("orderno");
    const auto order = FindRow(s.Engine(), "orders", {"orderno"}, {orderno});
    if (!order)
        s.Raise(QStringLiteral("Purchase order %1 does not exist").arg(orderno));
    const QString supplier = order->Text("supplier");

    // The supplier invoice: the caller reads its key and rev from the current "suppinv" row.
    const auto existing = FindRow(s.Engine(), "suppinv", {"sinvno", "supplier"}, {number, supplier});
    // Invoices match by number and supplier; an existing one is located so it is the current
    // suppinv row and the totals below add to it.
    qint64 sinvseq = 0;
    if (existing) {
        sinvseq = qint64(existing->Number("sinvseq"));
        if (!s.Vardun_Locate("suppinv", QStringLiteral("sinvseq=%1").arg(sinvseq)))
            s.Raise(QStringLiteral("Supplier invoice %1 cannot be reached").arg(number));
    } else {
        // A new invoice takes its number from the SINVSEQ counter; its due date falls back to the
        // invoice date, then to the received date.
        sinvseq = NextSysvarNumber(s.Engine(), "SINVSEQ");
        s.Vardun_Append("suppinv");
        Set(s, "suppinv", "sinvseq", sinvseq);
        Set(s, "suppinv", "sinvno", number);
        Set(s, "suppinv", "supplier", supplier);
        Set(s, "suppinv", "orderno", orderno);
        const QVariant date = Argument(args, kInvoiceDate);
        const QVariant due = Argument(args, kDueDate);
        Set(s, "suppinv", "sinvdate", date.isValid() ? date : received);
        Set(s, "suppinv", "sinvdued", due.isValid() ? due : date.isValid() ? date : received);
        Set(s, "suppinv", "sinvtaxc", order->Text("taxcode"));
        Set(s, "suppinv", "sinvtaxr", order->Number("taxrate"));
        Set(s, "suppinv", "dept", order->Text("dept"));
        // Written from here, it is not offered back as a new supplier invoice to post.
        Set(s, "suppinv", "postit", false);
    }
    // Totals add up over the lines booked to one invoice: a line of 200 at a 10 tax rate adds 200
    // to sinvtotal and 20 to sinvtax. An omitted freight adds 0.
    const double total = line->Number("total");
    const double freight = Argument(args, kFreight).toDouble();
    Set(s, "suppinv", "sinvtotal", NumberOf(s, "suppinv", "sinvtotal") + total);
    Set(s, "suppinv", "sinvtax", NumberOf(s, "suppinv", "sinvtax") + Round(total * line->Number("taxrate") / 100.0, 4));
    Set(s, "suppinv", "sinvfright", NumberOf(s, "suppinv", "sinvfright") + freight);

    s.Vardun_Replace(kLine, "sinvseq", sinvseq);
    // recdate is written only when the committed line holds 0 there.
    if (line->Number("recdate") == 0)
        s.Vardun_Replace(kLine, "recdate", received);

    // The invoice and its line are saved together or not at all.
    TScopedTransaction savepoint = s.Engine().ScopedSavepoint();
    // Both commits share one savepoint: if the second raises, leaving without Commit rolls back
    // the invoice too.
    s.Commit("suppinv", true);
    s.Commit(kLine, true);
    savepoint.Commit();
    // The freight is on the supplier invoice now; the next line must not add it again.
    args[kFreight] = 0.0;
    return true;
}

const std::map<QString, TVardunOperation>& JobEntryOperations()
{
    // Built on first call and kept for the program's life, so FindJobEntryOperation can return
    // pointers into it.
    static const std::map<QString, TVardunOperation> operations = {
        {"Vardun_AddJob", AddJob},
        {"Vardun_Savejob", SaveJob},
        {"vardun_sclucodeid_lostfocus", CustomerLostFocus},
        {"vardun_productid_lostfocus", ProductLostFocus},
        {"vardun_labtype_valid", LabourTypeValid},
        {"Vardun_SaveTime", SaveTime},
        {"vardun_recordet", RecordEt},
    };
    return operations;
}

} // namespace

void RegisterJobEntryOperations(TVardunServer& server)
{
    for (const auto& [name, operation] : JobEntryOperations())
        server.RegisterOperation(name, operation);
}

const TVardunOperation* FindJobEntryOperation(const QString& name)
{
    // A linear scan that ignores case, so " VARDUN_ADDJOB" finds Vardun_AddJob.
    for (const auto& [n, operation] : JobEntryOperations())
        if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &operation;
    return nullptr;
}

} // namespace vardun
