/*
 * Defines the layout of the Vardun database and keeps settings and number counters in its sysvar
 * table. BuildTables describes each table once, giving column types in letter-and-width form along
 * with index tags and unique keys, and VardunTables caches that list for every later lookup.
 * Settings are sysvar rows keyed by upper-case name. The three counters each store the next number
 * to hand out, checked against the highest value already in their table. CreateVardunDataFolder
 * builds a new database from these definitions inside one savepoint and deletes its files if any
 * step fails, while AddMissingTags brings an existing database's tags up to the definitions.
 */
#include "VardunSchema.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sqlite3.h>

namespace vardun {

namespace {

// Column widths shared by every table that holds the same kind of value.
#define CUST "C(15)"
#define EMP "C(20)"
#define CODE "C(20)"
#define PROD "C(20)"
#define ACCT "C(20)"
#define MONEY "N(12,2)"
#define RATE "N(6,2)"
// JOB is N(10,0), which CopyResultToMemData reads as ftLargeint because its width is over 9.
#define JOB "N(10,0)"

// Index tags: the orders the plugin opens tables in, and every column it reads one record's rows
// by (an invoice's lines, a job's lines, an order's lines ...), so that such a read never scans.
std::vector<TVfpTable> BuildTables()
{
    std::vector<TVfpTable> t;
    // The reference to t.back() is used only to chain AddTag and AddUniqueKey within the same
    // statement, before the next add can move the vector.
    auto add = [&](const char* name, const char* columns) -> TVfpTable& {
        t.push_back(TVfpTable::Define(QString::fromLatin1(name), QString::fromLatin1(columns)));
        return t.back();
    };

    add("customer",
        "customerid " CUST ", type N(1,0), orgname C(50), taxcode " CODE ", defterms " CODE ", abn C(20), "
        "credlimit " MONEY ", custtype " CODE ", status N(1,0), firstname C(30), middlename C(30), "
        "lastname C(30), workphone C(20), phonenum C(20), fax C(20), mobile C(20), email C(60), "
        "bemail C(60), conttitle C(30), weburl C(100), address M, city C(30), state C(20), "
        "postalcode C(10), country C(30), area C(20), map_ref C(20), billcust " CUST ", billadd M, "
        "note M, jobnote M, nopost L, ap_listid " CUST ", account C(15), rev I")
        .AddUniqueKey("CUSTOMERID", {"customerid"});
    // contacts.seq has no AUTO, and its numbers come from the CONTSEQ counter in sysvar.
    add("contacts",
        "seq I, customerid " CUST ", firstname C(30), middlename C(30), lastname C(30), conttitle C(30), "
        "phonenum C(20), workphone C(20), fax C(20), mobile C(20), email C(60)")
        .AddTag("customerid");
    add("sysvar", "var C(20), val_n N(10,0), vtype C(1), val_c M, val_l L").AddUniqueKey("VAR", {"var"});
    add("employ",
        "employeeid " EMP ", name C(40), phone C(20), fax C(20), mobile C(20), email C(60), dob D, "
        "emptype " CODE ", deflabtype " CODE ", hourlycost N(10,2), hourlyovhd N(10,2), group " CODE ", "
        "finishdate D, defloc " CODE ", rev I")
        .AddUniqueKey("EMPLOYEEID", {"employeeid"});
    // The key spans type and codeid, so one codeid may appear under several types.
    add("code",
        "type C(20), codeid " CODE ", codetext C(60), codeval " MONEY ", codeval2 I, cost_x N(2,0), "
        "productid " PROD ", nobill L, increment N(4,0), minhours N(6,2), rev I")
        .AddUniqueKey("CODEID", {"type", "codeid"});

    // Maintenance contracts.
    add("maintain", "mano C(15), prefix C(10), customerid " CUST ", details M, mainseq I AUTO, rev I")
        .AddUniqueKey("MAINSEQ", {"mainseq"});
    // mainsite.siteseq is numbered by the MSITESEQ counter, not by the table.
    add("mainsite", "siteseq I, mainseq I, customerid " CUST).AddTag("mainseq");
    add("maindetl",
        "itemseq I AUTO, mainseq I, siteseq I, serialnum C(30), productid " PROD ", details M, comments M, "
        "assetno C(20), model C(30), qty N(10,2) DEFAULT(1)")
        .AddTag("mainseq")
        .AddUniqueKey("ITEMSEQ", {"itemseq"});
    add("schedule",
        "schedseq I AUTO, siteseq I, schedtype " CODE ", scheddesc C(60), nextsched D, expires D, mainwork M, "
        "employeeid " EMP ", pertype C(10), period N(4,0)")
        .AddTag("siteseq")
        .AddUniqueKey("SCHEDSEQ", {"schedseq"});
    add("schitems", "schedseq I, itemseq I, qty N(10,2)").AddTag("schedseq");
    add("multisched", "servcardid " JOB ", schedseq I").AddTag("servcardid");
    add("itemctr", "itemseq I, servcardid " JOB ", counter1 N(10,0), counter2 N(10,0), counter3 N(10,0)")
        .AddTag("itemseq");

    // Jobs and quotations with their lines.
    add("servcard",
        "servcardid " JOB " AUTO(SERVCARDID), seq I AUTO(SERVCARDSEQ), quote L, posted D, date T, type C(1), "
        "jobname C(60), workperf M, servreques M, note M, qparts " MONEY ", qlabour " MONEY ", "
        "estpartcst " MONEY ", estcost " MONEY ", reference C(30), custref C(30), booknumber C(20), "
        "sales " EMP ", employeeid " EMP ", logemp " EMP ", customerid " CUST ", billcust " CUST ", "
        "siteid " CUST ", billcont C(40), company C(50), billing M, sitesub C(30), sitestate C(20), "
        "sitepcode C(10), contact C(40), mobile C(20), workphone C(20), fax C(20), email C(60), datecomp D, "
        "statuscode " CODE ", jobtype " CODE ", servicecod " CODE ", dept " CODE ", fault " CODE ", "
        "action " CODE ", priority " CODE ", ordernumbe C(20), jobdate T, start1 C(5), start2 C(5), "
        "parts " MONEY ", labour " MONEY ", delivery " MONEY ", servicefee " MONEY ", taxamt " MONEY ", "
        "sctotal " MONEY ", taxcode " CODE ", taxrate " RATE ", duration N(8,2), defloc " CODE ", "
        "quoteincpl N(1,0), invtype N(2,0), rev I")
        .AddUniqueKey("SERVCARDID", {"servcardid"})
        .AddUniqueKey("SEQ", {"seq"});
    add("stages", "stageseq I AUTO, servcardid " JOB ", stage N(4,0), descrip C(100), dept " CODE)
        .AddTag("stage")
        .AddTag("servcardid")
        .AddUniqueKey("STAGESEQ", {"stageseq"});
    add("variatio",
        "varseq I AUTO, servcardid " JOB ", stage N(4,0), stageseq I, varno N(4,0), descrip C(100), dept " CODE)
        .AddTag("servcardid")
        .AddUniqueKey("VARSEQ", {"varseq"});
    add("stagecc", "servcardid " JOB ", stageseq I, varseq I, costcentre " CODE ", estcost " MONEY ", price " MONEY)
        .AddTag("servcardid");
    // Tagging invnumber as well as servcardid lets the lines of a job and the lines of an invoice
    // both be read by index.
    add("sevdetl",
        "seq I AUTO, servcardid " JOB ", stage N(4,0), varno N(4,0), stageseq I, varseq I, quote L, date D, "
        "employeeid " EMP ", refno C(20), siteid " CUST ", location " CODE ", productid " PROD ", descrip M, "
        "qty N(10,2), cost " MONEY ", price " MONEY ", origprice " MONEY ", total " MONEY ", taxamt " MONEY ", "
        "taxcode " CODE ", taxrate " RATE ", accno " ACCT ", posted D, invnumber " JOB ", orseq I, pdetseq I, "
        "rev I")
        .AddTag("servcardid")
        .AddTag("invnumber")
        .AddUniqueKey("SEQ", {"seq"});
    add("sevitems",
        "seq I AUTO, servcardid " JOB ", productid " PROD ", descrip C(100), qty N(10,2), fault " CODE ", "
        "action " CODE ", assetno C(20), serialnum C(30), model C(30), counter1 N(10,0), counter2 N(10,0), "
        "counter3 N(10,0), datecomp D, workedon L, itemseq I, rev I")
        .AddTag("servcardid")
        .AddUniqueKey("SEQ", {"seq"});
    // time carries the same servcardid and invnumber tags as sevdetl, so a job's or an invoice's
    // hours are read the same way.
    add("time",
        "seq I AUTO, servcardid " JOB ", stage N(4,0), varno N(4,0), stageseq I, varseq I, customerid " CUST ", "
        "siteid " CUST ", date D, employeeid " EMP ", type " CODE ", start C(5), finish C(5), hours N(8,2), "
        "bill N(8,2), cost " MONEY ", rate " MONEY ", total " MONEY ", taxamt " MONEY ", taxcode " CODE ", "
        "taxrate " RATE ", tscomment C(254), speedo_st N(10,0), speedo_end N(10,0), refno C(20), "
        "accno " ACCT ", invnumber " JOB ", rev I")
        .AddTag("servcardid")
        .AddTag("invnumber")
        .AddUniqueKey("SEQ", {"seq"});
    add("assignment",
        "seq I AUTO, employeeid " EMP ", jobdate T, duration N(6,2), note M, servcardid " JOB ", stage N(4,0), "
        "varno N(4,0), stageseq I, varseq I, compby " EMP ", ackby " EMP ", completed T, acknowledg T, "
        "color I, type " CODE ", reference C(60), rev I")
        .AddTag("servcardid")
        .AddUniqueKey("SEQ", {"seq"});
    add("linkdoc",
        "seq I AUTO, date T, lastupdate T, linksource C(1), linkkey " JOB ", linkdesc C(100), linkdest C(254)")
        .AddUniqueKey("SEQ", {"seq"});

    // Sales.
    add("invoices",
        "invnumber " JOB ", customerid " CUST ", servcardid " JOB ", invdate D, invdued D, total " MONEY ", "
        "taxamt " MONEY ", ori_retn " MONEY ", taxcode " CODE ", taxrate " RATE ", comment C(254), posted D, "
        "held L, invtype N(2,0), dept " CODE ", rev I")
        .AddTag("customerid")
        .AddTag("servcardid")
        .AddUniqueKey("INVNUMBER", {"invnumber"});
    add("invdet", "invnumber " JOB ", stageseq I, varseq I, account " ACCT ", descrip C(100), total " MONEY)
        .AddTag("invnumber");
    add("cash",
        "payseq C(10), invnumber " JOB ", customerid " CUST ", servcardid " JOB ", datepaid D, paidamt " MONEY ", "
        "chqamt " MONEY ", paytype " CODE ", details C(254), refno C(30), bank C(30), branch C(30), posted D")
        .AddTag("payseq");
    add("payment",
        "payseq C(10) AUTO(PAYSEQ), ap_bankacc " ACCT ", accname C(40), bank C(30), branch C(30), refno C(30), "
        "expirydate C(10), authorisno C(20), amount " MONEY ", changevn " MONEY ", tendered " MONEY ", "
        "appliedamt " MONEY ", customerid " CUST ", txndate D, paytype " CODE ", depositno C(60), posted D")
        .AddUniqueKey("PAYSEQ", {"payseq"});

    // Purchasing.
    add("orders",
        "seq I AUTO, orderno C(10) AUTO(ORDERNO), supplier " CUST ", billcust " CUST ", servcardid " JOB ", "
        "dept " CODE ", contact C(40), reference C(30), logemp " EMP ", shipto M, ordate D, required D, "
        "comment M, shipvia C(30), freight " MONEY ", taxcode " CODE ", taxrate " RATE ", closed L, hold L, "
        "authorised D, pomarkup N(6,2), sporec L, region " CODE ", rev I")
        .AddTag("seq")
        .AddTag("orderno")
        .AddUniqueKey("SEQ", {"seq"})
        .AddUniqueKey("ORDERNO", {"orderno"});
    // Cost and price columns carry four decimals here, against two in MONEY, and the sinvseq tag
    // ties a line to its supplier invoice.
    add("ordet",
        "seq I AUTO, orderno C(10), productid " PROD ", descrip C(100), qty N(10,2), cost N(14,4), "
        "origcost N(14,4), price N(14,4), origprice N(14,4), total N(14,4), discount N(6,2), taxcode " CODE ", "
        "taxrate " RATE ", location " CODE ", servcardid " JOB ", siteid " CUST ", stage N(4,0), varno N(4,0), "
        "stageseq I, varseq I, refno C(20), recdate D, sinvseq I, poaccno " ACCT ", accno " ACCT ", "
        "acostojob L, acosttojob L, employeeid " EMP ", uom C(10), rev I")
        .AddTag("seq")
        .AddTag("orderno")
        .AddTag("sinvseq")
        .AddUniqueKey("SEQ", {"seq"});
    // sinvseq has no AUTO, and each new number comes from NextSysvarNumber with the SINVSEQ
    // counter.
    add("suppinv",
        "sinvseq I, sinvno C(20), orderno C(10), supplier " CUST ", sinvdate D, sinvdued D, "
        "sinvfright " MONEY ", rounding " MONEY ", sinvtotal N(14,4), sinvtax N(14,4), sinvtaxc " CODE ", "
        "sinvtaxr " RATE ", dept " CODE ", sinvposted D, postit L, amtpaid " MONEY ", payref C(20), paydate D, "
        "rev I")
        .AddTag("sinvseq")
        .AddTag("sinvno")
        .AddTag("orderno")
        .AddUniqueKey("SINVSEQ", {"sinvseq"});
    add("xfer", "seq I AUTO").AddUniqueKey("SEQ", {"seq"});

    // Products and scripts.
    add("product",
        "productid " PROD ", descrip C(100), barcode C(30), alternate " PROD ", uom C(10), cost " MONEY ", "
        "putaxcode " CODE ", prodtype " CODE ", prodsubtyp " CODE ", comment M, price1 " MONEY ", "
        "price2 " MONEY ", price3 " MONEY ", price4 " MONEY ", price5 " MONEY ", taxcode " CODE ", nonstock L, "
        "cogsaccno " ACCT ", invasset " ACCT ", ap_listid " PROD ", url C(254), rev I")
        .AddTag("productid")
        .AddUniqueKey("PRODUCTID", {"productid"});
    add("producti", "productid " PROD ", image M").AddTag("productid");
    add("scripts", "script C(40), scriptmemo M").AddUniqueKey("SCRIPT", {"script"});

    // Accounting queue and log: the column order is what the positional inserts fill.
    add("accqueue", "cparams M, ctranstype C(12), dqueued D, ncrc N(10,0), npriority N(2,0), rev I, tcreate T")
        .AddTag("ctranstype");
    add("acclog",
        "cparams M, cresult M, cstatus C(20), ctranstype C(12), dqueued D, npriority N(2,0), rev I, tcreate T, "
        "tsent T, tposted T")
        .AddTag("ctranstype");
    return t;
}

#undef CUST
#undef EMP
#undef CODE
#undef PROD
#undef ACCT
#undef MONEY
#undef RATE
#undef JOB

// Runs a one-column query and returns the first column of the first row, rounded to the nearest
// whole number (2.5 gives 3), or 0 when no row comes; found reports whether a row came. A max()
// over an empty table still returns one row, so found is true there.
qint64 ScalarInt(TVardunEngine& engine, const QString& sql, const std::vector<QVariant>& params, bool* found = nullptr)
{
    sqlite3_stmt* st = engine.Prepare(sql);
    engine.BindAll(st, params);
    qint64 v = 0;
    const bool row = engine.StepRow(st);
    if (row)
        v = qint64(std::llround(TVardunEngine::ColumnValue(st, 0).toDouble()));
    // The statement is reset after its single step, whether or not a row came.
    sqlite3_reset(st);
    if (found)
        *found = row;
    return v;
}

} // namespace

// The function-local static builds the list once, on the first call, and every later call returns
// the same vector.
const std::vector<TVfpTable>& VardunTables()
{
    static const std::vector<TVfpTable> tables = BuildTables();
    return tables;
}

// The name is trimmed and matched without regard to case; the search is linear, and nullptr means
// no such table.
const TVfpTable* VardunTableDef(const QString& name)
{
    for (const auto& t : VardunTables())
        if (t.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const std::vector<TVardunSetting>& DefaultSettings()
{
    // Logical defaults are bools so SetSystemSetting stores them as L rows, and every other
    // default, numbers included, is stored as text.
    static const std::vector<TVardunSetting> settings = {
        {"CVERSION", QStringLiteral("6.813")},
        {"COMPANY", QString()},
        {"INVNAME", QString()},
        {"ADDRESS", QString()},
        {"CITY", QString()},
        {"STATE", QString()},
        {"POSTCODE", QString()},
        {"ROUNDTIME", QStringLiteral("15")},
        {"QUOTEINCPL", false},
        {"COMPSTATUS", QStringLiteral("COMPLETE")},
        {"DEFLABCOSTC", QStringLiteral("LAB")},
        {"DEFMATCOSTC", QStringLiteral("MAT")},
        {"PRODLABTYPE", QStringLiteral("LABOUR")},
        {"DEFTAXTYPE", QStringLiteral("GST")},
        {"SETUP_DEFSECGRP", QStringLiteral("STAFF")},
        {"DEFPLOC", QStringLiteral("MAIN")},
        {"DEFLOC", QStringLiteral("MAIN")},
        {"QPARTS1TAX", false},
        {"QUOTEINC", false},
        {"DEFLINKDOCDIR", QString()},
    };
    return settings;
}

// Replaces a setting row: the name is trimmed and upper-cased, and a bool value gives vtype L with
// val_l 1 or 0 and an empty val_c, while any other value gives vtype C with its text. Setting
// "quoteincpl" to false gives var QUOTEINCPL, vtype L and val_l 0, and val_n is always 0.
void SetSystemSetting(TVardunEngine& engine, const QString& name, const QVariant& value)
{
    const QString var = name.trimmed().toUpper();
    const bool logical = value.typeId() == QMetaType::Bool;
    const TVfpColumn* varCol = engine.Table("sysvar").Column("var");
    // The length check runs before any write, so a name longer than the var column throws with the
    // table unchanged.
    if (var.size() > varCol->Width)
        throw EVardunError(QStringLiteral("Setting name too long: %1").arg(var));
    // The delete and the insert share one savepoint, so a failed insert leaves the earlier row in
    // place.
    TScopedTransaction savepoint = engine.ScopedSavepoint();
    engine.Run(QStringLiteral("DELETE FROM sysvar WHERE var = ?1"), {var});
    engine.Run(QStringLiteral("INSERT INTO sysvar(var, val_n, vtype, val_c, val_l) VALUES(?1, 0, ?2, ?3, ?4)"),
               {var, logical ? QStringLiteral("L") : QStringLiteral("C"), logical ? QString() : value.toString(),
                logical && value.toBool() ? 1 : 0});
    savepoint.Commit();
}

const std::vector<TVardunCounter>& SysvarCounters()
{
    static const std::vector<TVardunCounter> counters = {
        {"CONTSEQ", "contacts", "seq"},
        {"SINVSEQ", "suppinv", "sinvseq"},
        {"MSITESEQ", "mainsite", "siteseq"},
    };
    return counters;
}

namespace {
// Trims the name and matches it without regard to case, throwing for any name not in
// SysvarCounters.
const TVardunCounter& CounterOf(const QString& name)
{
    for (const auto& c : SysvarCounters())
        if (c.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    throw EVardunError(QStringLiteral("Unknown counter: %1").arg(name.trimmed()));
}

// Returns the highest number already used in the counter's own column.
qint64 TopOf(TVardunEngine& engine, const TVardunCounter& c)
{
    return ScalarInt(
        engine,
        QStringLiteral("SELECT max(%1) FROM %2").arg(TVardunEngine::Quote(c.Column), TVardunEngine::Quote(c.Table)),
        {});
}
} // namespace

// Hands out the next number of a counter and stores the one after it, all inside one savepoint so
// the read and the write form a single step.
qint64 NextSysvarNumber(TVardunEngine& engine, const QString& counter)
{
    const TVardunCounter& c = CounterOf(counter);
    TScopedTransaction savepoint = engine.ScopedSavepoint();
    bool found = false;
    const qint64 stored = ScalarInt(engine, QStringLiteral("SELECT val_n FROM sysvar WHERE var = ?1"), {c.Name},
                                    &found);
    // The stored value wins unless the table already holds a higher number. With a stored 5 and a
    // top of 7, 8 is returned and 9 stored; with a stored 12 and a top of 7, 12 is returned and 13
    // stored.
    const qint64 next = std::max(stored, TopOf(engine, c) + 1);
    if (found)
        engine.Run(QStringLiteral("UPDATE sysvar SET val_n = ?2 WHERE var = ?1"), {c.Name, next + 1});
    else
        engine.Run(QStringLiteral("INSERT INTO sysvar(var, val_n, vtype) VALUES(?1, ?2, 'N')"), {c.Name, next + 1});
    savepoint.Commit();
    return next;
}

// Resets every counter to one past its table's highest value and drops any stored value, even a
// higher one: a top sinvseq of 40 stores 41.
void SyncSysvarCounters(TVardunEngine& engine)
{
    TScopedTransaction savepoint = engine.ScopedSavepoint();
    for (const auto& c : SysvarCounters()) {
        const qint64 next = TopOf(engine, c) + 1;
        engine.Run(QStringLiteral("DELETE FROM sysvar WHERE var = ?1"), {c.Name});
        engine.Run(QStringLiteral("INSERT INTO sysvar(var, val_n, vtype) VALUES(?1, ?2, 'N')"), {c.Name, next});
    }
    savepoint.Commit();
}

// For each defined table that exists as a base table, adds every defined tag it lacks whose column
// exists. Only EVardunError is caught, turning into false; any other exception propagates.
bool AddMissingTags(TVardunEngine& engine)
{
    try {
        for (const auto& def : VardunTables()) {
            const TVfpTable* table = engine.FindTable(def.Name);
            if (!table || table->Kind != TVfpTableKind::Base)
                continue;
            for (const auto& tag : def.Tags)
                if (!table->Tag(tag.Name) && table->Column(tag.Column)) {
                    engine.AddTag(def.Name, tag.Name, tag.Column);
                    // The table is looked up again after each AddTag, so later tag checks see the
                    // tag just added.
                    table = engine.FindTable(def.Name);
                }
        }
        return true;
    } catch (const EVardunError&) {
        // A folder that cannot be written to still serves, only without the quicker reads.
        return false;
    }
}

// Deletes the database file and its -wal, -shm and -journal companions. The folder is normalised
// to forward slashes with a trailing slash, and files that do not exist are passed over without
// error.
void RemoveVardunData(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith('/'))
        path += '/';
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + TVardunEngine::DatabaseFileName + QLatin1String(suffix));
}

// Refuses a folder that already holds the database file, a blank user name or an empty password
// before anything is written. mkpath also creates missing parent folders.
void CreateVardunDataFolder(const QString& folder, const QString& user, const QString& password)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith('/'))
        path += '/';
    if (QFileInfo::exists(path + TVardunEngine::DatabaseFileName))
        throw EVardunError(
            QStringLiteral("The folder already holds Vardun data: %1").arg(QDir::toNativeSeparators(path)));
    if (user.trimmed().isEmpty() || password.isEmpty())
        throw EVardunError(QStringLiteral("A new data folder needs a user name and a password"));
    if (!QDir().mkpath(path))
        throw EVardunError(QStringLiteral("Cannot create the folder %1").arg(path));
    TVardunEngine engine;
    engine.Open(path, true);
    try {
        // Tables, settings, counters and the user all go in under one savepoint, so the commit
        // takes all of them together.
        TScopedTransaction savepoint = engine.ScopedSavepoint();
        for (const auto& t : VardunTables())
            engine.CreateTable(t);
        for (const auto& s : DefaultSettings())
            SetSystemSetting(engine, s.Name, s.Value);
        // This runs after the tables exist, because each counter reads the max of its table's
        // column.
        SyncSysvarCounters(engine);
        engine.SetUserPassword(user.trimmed(), password);
        savepoint.Commit();
    } catch (...) {
        // Rolled back on the way here.
        engine.Close();
        RemoveVardunData(path);
        throw;
    }
    engine.Close();
}

} // namespace vardun
