// The candidate rows of each record kind, the rows for ID matching, and the key and version of a
// row; the tables held open while invoices and receipts are scanned.
#include "Acct_Vardun.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CardCode.h"
#include "Conduit_Code.h"
#include "Conduit_Employee.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Product.h"
#include "Conduit_Purchase.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_Timesheet.h"
#include "DataSetRows.h"
#include "Format.h"
#include "VardunServer.h"
#include <unistd.h>

using namespace vardun_tables;

namespace {

using TRows = std::unique_ptr<TDataSet>;
using dataset_rows::Text;

// Rev and Seq return the column text as stored, without trimming.
QString Rev(TAcctVardun&, TDataSet* rows)
{
    return Text(rows, QStringLiteral("rev"));
}

QString Seq(TAcctVardun&, TDataSet* rows)
{
    return Text(rows, QStringLiteral("seq"));
}

std::function<QString(TAcctVardun&, TDataSet*)> ColumnOf(const char* column)
{
    const QString name = QLatin1String(column);
    return [name](TAcctVardun&, TDataSet* rows) { return Text(rows, name); };
}

// A row as one "|"-separated line, dates as yyyy-mm-dd.
QString RecordLine(TAcctVardun& plugin, TDataSet* rows)
{
    QString line;
    plugin.FormatRecordLine(rows, QStringLiteral("|"), line, QStringLiteral("yyyy-mm-dd"), true, false);
    return line;
}

// A script's filter comes after a statement's own conditions: in parentheses, so that an "or" in
// it cannot reach rows the statement leaves out.
QString AndFilter(const QString& filter)
{
    // For example, " a or b " gives " and (a or b)", and a blank filter gives "".
    const QString trimmed = filter.trimmed();
    return trimmed.isEmpty() ? QString() : QStringLiteral(" and (") + trimmed + QLatin1Char(')');
}

// The only customer columns that ID matching of suppliers reads.
const QString kSupplierColumns = QStringLiteral(
    "customerid,orgname,taxcode,defterms,abn,credlimit,custtype,status,firstname,middlename,lastname,"
    "workphone,phonenum,fax,mobile,email,conttitle,address,city,state,postalcode,country,area,map_ref,"
    "billcust,billadd");

// The lines of the selected jobs: every line is a candidate, the versions decide.
TRows JobLines(TAcctVardun& p, const char* table, const QString& filter)
{
    // For table "time" with only service jobs, the statement is "select time.* from time,servcard
    // where (time.servcardid=servcard.servcardid)  and servcard.type="S"", then the filter, then "
    // order by time.servcardid,time.seq".
    const QString t = QLatin1String(table);
    QString statement =
        QStringLiteral("select %1.* from %1,servcard where (%1.servcardid=servcard.servcardid) ").arg(t);
    const QString type = p.JobTypeClause(true);
    if (!type.isEmpty())
        statement += QStringLiteral(" and ") + type;
    statement += AndFilter(filter);
    statement += QStringLiteral(" order by %1.servcardid,%1.seq").arg(t);
    return p.ScanView(statement, QString(), QString());
}

TRows CostOfGoodsSold(TAcctVardun& p, const QString& filter)
{
    // The sequence fill runs before sevdetl rows are selected. Every path that reads sevdetl here
    // does the same.
    p.RunFillSeq(QStringLiteral("SEVDETL"), QStringLiteral("PDETSEQ"));
    // Only unposted lines that are not quotes are included; each option below adds one more
    // condition.
    QStringList conditions = {QStringLiteral("sevdetl.posted={}"), QStringLiteral("sevdetl.quote <> .t.")};
    if (p.COGSExcludePurchases)
        conditions << QStringLiteral("(sevdetl.orseq=0) or (sevdetl.orseq is null)");
    if (p.COGSExcludeNonStock)
        conditions << QStringLiteral("(product.nonstock is null) or (product.nonstock<>.t.)");
    if (p.COGSExcludeZeroValue)
        conditions << QStringLiteral("(sevdetl.qty <> 0) and (sevdetl.cost <> 0)");
    // Lines with an empty product are dropped only when both options are on.
    if (p.COGSExcludeZeroValue && p.COGSEmptyProductIsNonStock)
        conditions << QStringLiteral("( sevdetl.productid <> \"\")");
    conditions << p.DelayCondition(QStringLiteral("sevdetl.date")) << filter;
    // VfpName refuses a sort-order setting that is not a column name.
    const QString order = QStringLiteral("sevdetl.") + VfpName(p.COGSSortOrder);
    // Always the automation road; the option comes back however the view ends, so that a later
    // save cannot keep it off.
    const bool useODBC = p.UseODBC;
    p.UseODBC = false;
    TRows rows;
    try {
        // Part lines are the largest selection of a cycle: they are copied as the scan reads them.
        rows = p.FedScanView(QStringLiteral("select sevdetl.* from sevdetl left outer join product on "
                                            "sevdetl.productid=product.productid where ")
                                 + p.JoinConditions(conditions),
                             QString(), order);
    } catch (...) {
        p.UseODBC = useODBC;
        throw;
    }
    p.UseODBC = useODBC;
    p.Debug(QString::number(rows->RecordCount()));
    return rows;
}

// Shipping notes are collected into a table of their own, named for this process so that another
// program on the same folder never reads or removes it.
TRows ShippingNotes(TAcctVardun& p, const QString& filter)
{
    // The table name carries the process ID, for example ShippingNotes4321 for process 4321.
    const QString table = QStringLiteral("ShippingNotes%1").arg(qint64(::getpid()));
    // A table of the same name left over from an earlier run is removed before the select into it.
    p.DeleteTempTable(table);
    TRows rows;
    try {
        p.Server().Vardun_Query(
            QStringLiteral(
                "select distinct orders.billcust as supplier,ordet.recdate as date,ordet.refno as ShippingNoteno,"
                "orders.orderno from orders,ordet where ordet.orderno=orders.orderno and trim(ordet.refno)#\" \" "
                "into table ")
            + table);
        // The delay applies to the renamed date column of the collected table.
        rows = p.ScanView(table, p.JoinConditions({p.DelayCondition(QStringLiteral("date")), filter}), QString());
    } catch (...) {
        p.DeleteTempTable(table);
        throw;
    }
    p.DeleteTempTable(table);
    return rows;
}

TRows TaskRows(TAcctVardun& p)
{
    // Task keys are queued as "servcardid.stageseq.0" for a stage and "servcardid.stageseq.varseq"
    // for a variation; job 12, stage 3, variation 5 gives "12.3.5". The queued TASK rows are then
    // read in cparams order.
    p.OpenQueuedView(QStringLiteral("TASK"), kStages, QString(),
                     QStringLiteral("alltrim(str(servcardid))+\".\"+alltrim(str(stageseq))+\".0\""));
    p.OpenQueuedView(QStringLiteral("TASK"),
                     QStringLiteral("stages join variatio on stages.stageseq=variatio.stageseq"), QString(),
                     QStringLiteral("alltrim(str(stages.servcardid))+\".\"+alltrim(str(stages.stageseq))+\".\"+"
                                    "alltrim(str(variatio.varseq))"));
    return p.ScanView(QStringLiteral("accqueue"), QStringLiteral("ctranstype=\"TASK\""), QStringLiteral("cparams"));
}

// A select with an optional condition of its own: " where " + Filter, or nothing.
QString WhereFilter(const QString& filter)
{
    // The filter is added untrimmed, but only when it is not blank.
    return filter.trimmed().isEmpty() ? QString() : QStringLiteral(" where ") + filter;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
// First row whose class the record's class inherits from: specific code kinds before the others.
const std::vector<TVardunSelection>& Selections()
{
    using P = TAcctVardun;
    using C = TConduitItemClass;
    using F = const QString&;
    // A slot that is left out falls back: Rows, Key and Version to TAccount, and MatchRows to
    // getDataSet. Because the first row whose class matches is used, the order of rows decides
    // which one applies.
    static const std::vector<TVardunSelection> rows = {
        {.Class = &TCustomer::StaticClass,
         .Rows = [](P& p, C c, F f) {
             if (p.FastClientSync)
                 return p.FastSyncCards(c, f);
             // Customers are the customer rows of type 1, and suppliers below are those of type 2.
             return p.ScanView(kCustomer, p.JoinConditions({"type=1", p.ClientFilter, f}), "customerid");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kCustomer, p.JoinConditions({"type=1", p.ClientFilter, f}), "customerid"); },
         .Key = [](P& p, TDataSet* d) { return Text(d, p.ClientKeyField.trimmed()); },
         .Version = &Rev},
        // Suppliers are known by customerid whatever the key options name: that is the column the
        // writer answers with and the delete looks for.
        {.Class = &TSupplier::StaticClass,
         .Rows = [](P& p, C c, F f) {
             if (p.FastSupplierSync)
                 return p.FastSyncCards(c, f);
             return p.ScanView(kCustomer, p.JoinConditions({"type=2", p.SupplierFilter, f}), "customerid");
         },
         .MatchRows = [](P& p, C, F f) {
             return p.ScanView("select " + kSupplierColumns + " from customer", p.JoinConditions({"type=2", p.SupplierFilter, f}), "customerid");
         },
         .Key = ColumnOf("customerid"),
         .Version = &Rev},
        {.Class = &TEmployee::StaticClass,
         .Rows = [](P& p, C, F f) { return p.ScanView(kEmploy, p.JoinConditions({p.EmployeeFilter, f}), "EmployeeID"); },
         .Key = ColumnOf("employeeid"),
         .Version = &Rev},
        // ID matching lists the card types as the scan does: a code of another list, written back
        // as a card type, would become a card type of its own.
        {.Class = &TCustomerCode::StaticClass,
         .Rows = [](P& p, C c, F f) { return p.CodeListView(c, f); },
         .Key = ColumnOf("codeid"),
         .Version = &Rev},
        {.Class = &TSupplierCode::StaticClass,
         .Rows = [](P& p, C c, F f) { return p.CodeListView(c, f); },
         .Key = ColumnOf("codeid"),
         .Version = &Rev},
        {.Class = &TCustomCode::StaticClass,
         .Rows = [](P& p, C c, F f) { return p.CodeListView(c, f); },
         .MatchRows = [](P& p, C c, F f) {
             // Custom codes are matched by their own section name, exactly, padded to the width of
             // type.
             return p.ScanView(kCode, p.JoinConditions({"type==PADR(" + VfpString(p.CodeSectionName(c)) + ",LEN(type))", f}), "codeid");
         },
         .Key = ColumnOf("codeid"),
         .Version = &Rev},
        {.Class = &TMaintenance::StaticClass,
         .Rows = [](P& p, C, F f) { return p.ScanView(kMaintain, p.JoinConditions({f}), "mano"); },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kMaintain, f, "mano"); },
         .Key = [](P& p, TDataSet* d) { return Text(d, p.MaintKeyField.trimmed()); },
         .Version = &Rev},
        {.Class = &TQuotation::StaticClass,
         .Rows = [](P& p, C, F f) {
             // Scanned quotations are unposted quote rows; ID matching ignores the posted date and
             // QuotationFilter.
             return p.ScanView(kServcard, p.JoinConditions({f, p.QuotationFilter, "posted={}", "quote=.t."}), "servcardid");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kServcard, p.JoinConditions({f, "quote=.t."}), "servcardid"); },
         .Key = ColumnOf("servcardid"),
         .Version = &Rev},
        {.Class = &TJobCard::StaticClass,
         .Rows = [](P& p, C, F f) {
             // Completed jobs are excluded only when ClearCompletedJobCards is set. The delay is
             // measured on the date part of the job date.
             return p.ScanView("select * from servcard",
                               p.JoinConditions({"quote=.f.", p.JobCardFilter, p.JobTypeClause(false),
                                                 p.ClearCompletedJobCards ? QStringLiteral("posted={}") : QString(),
                                                 p.DelayCondition("ttod(date)"), f}),
                               "servcardid");
         },
         .MatchRows = [](P& p, C, F f) {
             return p.ScanView("select * from servcard", p.JoinConditions({f, p.JobCardFilter, "quote=.f."}), "servcardid");
         },
         .Key = ColumnOf("servcardid"),
         .Version = [](P& p, TDataSet* d) { return Text(d, p.JobCardVersionField.trimmed()); }},
        // Tasks have no conduit: the scan's rows are the queued task keys, while the key and the
        // version read the task rows that ID matching answers.
        {.Class = &TJobCardTask::StaticClass,
         .Rows = [](P& p, C, F) { return TaskRows(p); },
         .MatchRows = [](P& p, C, F f) {
             // Stages take varno 0, so their keys end in ".0" like the queued task keys. The
             // filter is applied to both halves of the union.
             return p.ScanView("select servcardid,stage,0 as varno,descrip from stages" + WhereFilter(f)
                                   + " union select servcardid,stage,varno,descrip from variatio" + WhereFilter(f),
                               QString(), QString());
         },
         .Key = [](P&, TDataSet* d) {
             // Job 12, stage 3, varno 0 gives "12.3.0".
             return QStringLiteral("%1.%2.%3")
                 .arg(d->FieldByName("servcardid")->AsInteger())
                 .arg(d->FieldByName("stage")->AsInteger())
                 .arg(d->FieldByName("varno")->AsInteger());
         },
         .Version = &RecordLine},
        {.Class = &TJobCardEquipment::StaticClass,
         .Rows = [](P& p, C, F f) { return JobLines(p, "sevitems", f); },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kSevitems, f, QString()); },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TJobCardLabour::StaticClass,
         .Rows = [](P& p, C, F f) { return JobLines(p, "time", f); },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kTime, f, QString()); },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TJobCardMaterial::StaticClass,
         .Rows = [](P& p, C, F f) {
             p.RunFillSeq("SEVDETL", "PDETSEQ");
             return JobLines(p, "sevdetl", f);
         },
         .MatchRows = [](P& p, C, F f) {
             p.RunFillSeq("SEVDETL", "PDETSEQ");
             return p.ScanView(kSevdetl, f, QString());
         },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TProduct::StaticClass,
         .Rows = [](P& p, C, F f) {
             if (p.FastProductSync)
                 return p.FastSyncProducts(f);
             return p.ScanView(kProduct, p.JoinConditions({p.ProductFilter, f}), "productid");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kProduct, p.JoinConditions({p.ProductFilter, f}), "productid"); },
         .Key = [](P& p, TDataSet* d) { return Text(d, p.ProductKeyField.trimmed()); },
         .Version = &Rev},
        {.Class = &TProductMovement::StaticClass,
         .Rows = [](P& p, C, F) { return p.GetStockMovementDataSet(); }},
        {.Class = &TScriptRecord::StaticClass,
         .Rows = [](P& p, C, F f) { return p.ScanView(kScripts, p.JoinConditions({"alltrim(scriptmemo)#\"\"", f}), "script"); },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kScripts, f, "script"); },
         .Key = ColumnOf("script"),
         .Version = [](P&, TDataSet* d) { return Text(d, "script") + Text(d, "scriptmemo"); }},
        {.Class = &TInvoice::StaticClass,
         .Rows = [](P& p, C, F f) {
             // Invoices that are unposted, not held and at least TransDelay days old.
             return p.ScanView(kInvoices, p.JoinConditions({"posted={}", "held#.T.", p.DelayCondition("invdate"), f}), "invnumber");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kInvoices, f, "invnumber"); },
         .Key = ColumnOf("invnumber"),
         .Version = &Rev},
        {.Class = &TCOGS::StaticClass,
         .Rows = [](P& p, C, F f) { return CostOfGoodsSold(p, f); },
         .MatchRows = [](P& p, C, F f) {
             p.RunFillSeq("SEVDETL", "PDETSEQ");
             // With a blank filter, no " and ()" is added.
             if (f.trimmed().isEmpty())
                 return p.ScanView("select sevdetl.*, sevdetl.date as transdate from sevdetl where sevdetl.quote<> .t. "
                                   "order by sevdetl.servcardid", QString(), QString());
             return p.ScanView("select sevdetl.*, sevdetl.date as transdate from sevdetl where sevdetl.quote <> .t."
                               + AndFilter(f) + " order by sevdetl.servcardid", QString(), QString());
         },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TTimesheet::StaticClass,
         .Rows = [](P& p, C, F f) { return p.OpenQueuedView("TIMESHEET", kTime, p.JoinConditions({f}), "alltrim(str(seq))"); },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kTime, f, QString()); },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TReceipt::StaticClass,
         .Rows = [](P& p, C, F f) {
             // There is one row for each distinct pair of payseq and datepaid among the unposted
             // cash rows.
             return p.ScanView("select distinct payseq, datepaid from cash where "
                                   + p.JoinConditions({"posted={}", p.DelayCondition("datepaid"), f}),
                               QString(), QString());
         },
         .MatchRows = [](P& p, C, F f) {
             return p.ScanView("select distinct payseq, datepaid from cash" + WhereFilter(f), QString(), QString());
         },
         .Key = ColumnOf("payseq"),
         .Version = ColumnOf("payseq")},
        {.Class = &TPurchase::StaticClass,
         .Rows = [](P& p, C, F f) {
             return p.OpenQueuedView("ORDER", kOrders, p.JoinConditions({p.OrdersFilter, f}), "alltrim(str(seq))");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kOrders, p.JoinConditions({p.OrdersFilter, f}), "orderno"); },
         .Key = &Seq,
         .Version = &Rev},
        {.Class = &TShippingNote::StaticClass,
         .Rows = [](P& p, C, F f) { return ShippingNotes(p, f); },
         .MatchRows = [](P& p, C, F f) {
             return p.ScanView("select distinct orders.billcust as supplier,ordet.recdate as date,ordet.refno as "
                               "ShippingNoteno,orders.orderno from orders,ordet where "
                                   + p.JoinConditions({"ordet.orderno==PADR(orders.orderno,LEN(ordet.orderno))",
                                                       "trim(ordet.refno)#\" \"", f}),
                               QString(), QString());
         },
         .Key = &RecordLine,
         .Version = &RecordLine},
        {.Class = &TBill::StaticClass,
         .Rows = [](P& p, C, F f) {
             // Bills that are unposted, marked postit and at least TransDelay days old, in
             // supplier-invoice date order.
             return p.ScanView(kSuppinv, p.JoinConditions({"sinvposted={}", "postit=.T.", p.DelayCondition("sinvdate"), p.BillFilter, f}),
                               "sinvdate");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kSuppinv, f, "sinvdate"); },
         .Key = ColumnOf("sinvseq"),
         .Version = &Rev},
        {.Class = &TAssignment::StaticClass,
         .Rows = [](P& p, C, F f) {
             // With no assignment option on, AssignmentClause gives "(.F.)" and the scan returns
             // no rows.
             return p.ScanView(kAssignment, p.JoinConditions({p.AssignmentClause(), p.AssignmentsFilter, f}), "jobdate");
         },
         .MatchRows = [](P& p, C, F f) { return p.ScanView(kAssignment, f, "jobdate"); },
         .Key = &Seq,
         .Version = &Rev},
    };
    return rows;
}
// clang-format on
#pragma GCC diagnostic pop

bool Is(TConduit* conduit, TConduitItemClass cls)
{
    // A null conduit or a conduit without an item class gives false.
    return conduit && conduit->ItemClass() && conduit->ItemClass()->InheritsFrom(cls);
}

} // namespace

// A linear search in table order; a null class gives null.
const TVardunSelection* TAcctVardun::Selection(TConduitItemClass itemClass) const
{
    if (!itemClass)
        return nullptr;
    for (const TVardunSelection& row : Selections())
        if (itemClass->InheritsFrom(row.Class()))
            return &row;
    return nullptr;
}

// The data folder is checked only before a Vardun selection runs.
std::unique_ptr<TDataSet> TAcctVardun::getDataSet(TConduitItemClass itemClass, const QString& filter)
{
    const TVardunSelection* row = Selection(itemClass);
    if (!row || !row->Rows)
        return TAccount::getDataSet(itemClass, filter);
    CheckDataFolder();
    return row->Rows(*this, itemClass, filter);
}

std::unique_ptr<TDataSet> TAcctVardun::GetMatchDataSet(TConduitItemClass itemClass, const QString& filter)
{
    const TVardunSelection* row = Selection(itemClass);
    // This calls this class's getDataSet, so a row without MatchRows is matched against its own
    // scan rows.
    if (!row || !row->MatchRows)
        return getDataSet(itemClass, filter);
    CheckDataFolder();
    return row->MatchRows(*this, itemClass, filter);
}

QString TAcctVardun::getKey(TConduitItemClass itemClass, TDataSet* dataSet)
{
    const TVardunSelection* row = Selection(itemClass);
    if (!row || !row->Key)
        return TAccount::getKey(itemClass, dataSet);
    return row->Key(*this, dataSet);
}

QString TAcctVardun::getVersion(TConduitItemClass itemClass, TDataSet* dataSet)
{
    const TVardunSelection* row = Selection(itemClass);
    if (!row || !row->Version)
        return TAccount::getVersion(itemClass, dataSet);
    return row->Version(*this, dataSet);
}

// Only lines with both a non-blank name and a non-blank value are used. With filtering off or no
// such line, "(.T.)" is returned, which every row meets.
QString TAcctVardun::DepartmentInClause() const
{
    QStringList names;
    if (CategoryFiltering)
        for (const QString& line : ActiveCategories)
            if (!ValueOfLine(line).trimmed().isEmpty() && !NameOfLine(line).trimmed().isEmpty())
                names << VfpString(NameOfLine(line).trimmed());
    if (names.isEmpty())
        return QStringLiteral("(.T.)");
    return QStringLiteral("i.dept IN (%1)").arg(names.join(QLatin1Char(',')));
}

QString TAcctVardun::DelayCondition(const QString& column) const
{
    // For column invdate and TransDelay 3, this gives "date()-invdate>=3".
    return QStringLiteral("date()-%1>=%2").arg(column).arg(TransDelay);
}

QString TAcctVardun::JobTypeClause(bool jobLines) const
{
    // With both options on there is no restriction; with neither, contract and service jobs are
    // both excluded.
    const QString type = jobLines ? QStringLiteral("servcard.type") : QStringLiteral("type");
    if (JobCardLoadService && JobCardLoadContract)
        return QString();
    if (JobCardLoadService)
        return type + QStringLiteral("=\"S\"");
    if (JobCardLoadContract)
        return type + QStringLiteral("=\"C\"");
    if (jobLines)
        return QStringLiteral("servcard.type#\"C\" and servcard.type#\"S\"");
    return QStringLiteral("(type#\"C\") and (type#\"S\")");
}

QString TAcctVardun::AssignmentClause() const
{
    // Starting from "(.F.)" means that with no option on nothing matches. Service assignments
    // alone give "(.F.) OR ((servcardid#0) and (stageseq=0))".
    QString clause = QStringLiteral("(.F.)");
    const std::pair<bool, const char*> options[] = {
        {IncludeNonJobAssignments, "servcardid=0"},
        {IncludeServiceAssignments, "(servcardid#0) and (stageseq=0)"},
        {IncludeContractAssignments, "(servcardid#0) and (stageseq#0)"},
    };
    for (const auto& [on, text] : options)
        if (on)
            clause += QStringLiteral(" OR (") + QLatin1String(text) + QLatin1Char(')');
    return clause;
}

void TAcctVardun::BeforeLoad(TConduit* conduit, TConduitAccount side)
{
    TAccount::BeforeLoad(conduit, side);
    // A scan that raised never reached its AfterLoad: close what it left open first.
    CloseLoadTables();
    QStringList tables;
    // The invoice loader also locates invoices and servcard, which would otherwise stay open.
    if (Is(conduit, TCOGS::StaticClass()))
        m_cogsScan = NewCOGSScan();
    if (Is(conduit, TReceipt::StaticClass()))
        m_receiptScan = NewReceiptScan();
    if (Is(conduit, TBill::StaticClass()))
        m_billScan = NewBillScan();
    // Only invoice and receipt scans hold tables open.
    if (Is(conduit, TInvoice::StaticClass()))
        tables = {kTime, kSevdetl, kInvoices, kServcard};
    else if (Is(conduit, TReceipt::StaticClass()))
        tables = {kCode, kServcard};
    // Without a connection, no invoice scan is made and no table is opened.
    if (tables.isEmpty() || !Connected())
        return;
    if (Is(conduit, TInvoice::StaticClass()))
        m_invoiceScan = std::make_unique<TVardunInvoiceScan>();
    // A table that fails to open is logged and skipped. Only tables that opened are recorded, so
    // CloseLoadTables closes only those.
    for (const QString& table : std::as_const(tables)) {
        try {
            OpenTable(table);
            m_loadTables << table;
        } catch (const std::exception& e) {
            Debug(QStringLiteral("Unable to open table [") + table + QStringLiteral("] : ") + ExceptionText(e));
        }
    }
}

void TAcctVardun::AfterLoad(TConduit* conduit, TConduitAccount side)
{
    // Tables are closed before the base class runs its own AfterLoad.
    CloseLoadTables();
    TAccount::AfterLoad(conduit, side);
}

void TAcctVardun::CloseLoadTables()
{
    // The scan states are dropped first, so that nothing held from this load reaches the next one.
    m_invoiceScan.reset();
    m_cogsScan.reset();
    m_receiptScan.reset();
    m_billScan.reset();
    // Tables are closed in the reverse order of opening. A close that throws is ignored, so the
    // remaining tables still close.
    while (!m_loadTables.isEmpty()) {
        const QString table = m_loadTables.takeLast();
        try {
            Server().Vardun_Close(table);
        } catch (const std::exception&) {
        }
    }
}
