/*
 * Builds a demonstration data folder. It creates the folder, then fills its tables with a fixed
 * set of codes, customer and supplier cards, employees and products, followed by jobs, invoices,
 * receipts, purchase orders and queued stock moves whose counts grow with the requested number of
 * invoices. Every row goes through TInserter, which prepares one INSERT per table, starts each row
 * from the columns' new-row values and coerces the named values to their column definitions. Job,
 * invoice, receipt and order numbers are derived from loop indexes, so rows in different tables
 * refer to each other consistently. All writes share one savepoint, and CreateVardunDemo returns
 * counts of what it wrote.
 */
#include "VardunDemo.h"
#include "VardunSchema.h"
#include <QDateTime>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace vardun {

namespace {

using TValues = std::vector<std::pair<const char*, QVariant>>;

// Appends rows to one table with a prepared statement; unnamed columns get their new-row value.
class TInserter {
public:
    // Builds the INSERT once per inserter, with one numbered placeholder per column in definition
    // order, so row index i binds to ?(i+1). For a table with columns a, b, c the SQL has columns
    // (a, b, c) and VALUES(?1, ?2, ?3). The engine is held by reference, so it must outlive the
    // inserter.
    TInserter(TVardunEngine& engine, const QString& table) : m_engine(engine), m_def(engine.Table(table))
    {
        QStringList names, marks;
        for (size_t i = 0; i < m_def.Columns.size(); ++i) {
            names << TVardunEngine::Quote(m_def.Columns[i].Name);
            marks << "?" + QString::number(i + 1);
            // m_empty gets each column's AppendValue in the same order as the placeholders; every
            // Add starts from a copy of this row.
            m_empty.push_back(m_def.Columns[i].AppendValue());
        }
        m_sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                    .arg(TVardunEngine::Quote(m_def.Name), names.join(", "), marks.join(", "));
    }

    // Copies the template row and overwrites only the named columns, each coerced to its column
    // definition, then prepares, binds and runs the statement. An unknown name throws EVardunError
    // before the statement runs, so a misspelt column aborts the whole demo. If a name is given
    // twice, the later value wins.
    void Add(const TValues& values)
    {
        std::vector<QVariant> row = m_empty;
        for (const auto& [name, value] : values) {
            const int i = m_def.IndexOf(QString::fromLatin1(name));
            if (i < 0)
                throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(QString::fromLatin1(name)));
            row[size_t(i)] = VfpCoerce(value, m_def.Columns[size_t(i)]);
        }
        // A table with a rev column whose value at this point converts to 0 gets 1, so demo rows
        // never carry revision 0.
        if (const int rev = m_def.IndexOf(QStringLiteral("rev")); rev >= 0 && row[size_t(rev)].toLongLong() == 0)
            row[size_t(rev)] = qint64(1);
        // Binding is positional, which works because the row vector and the placeholders share the
        // column order built in the constructor.
        sqlite3_stmt* st = m_engine.Prepare(m_sql);
        m_engine.BindAll(st, row);
        m_engine.Run(st);
    }

private:
    TVardunEngine& m_engine;
    // The same definition drives the SQL column list and the name-to-index lookup in Add, which
    // keeps them in step.
    const TVfpTable& m_def;
    QString m_sql;
    std::vector<QVariant> m_empty;
};

// One card's details, reused for the customer row, the contact row and the job headers. Type 1
// marks a customer card and type 2 a supplier card; custtype and area are chosen from it below.
struct TCard {
    const char* id;
    int type;
    const char *org, *first, *last, *address, *city, *state, *post, *phone, *email, *abn;
};

// C001 to C003 are customers and S001 to S002 suppliers. C001's address holds a CRLF break, the
// same separator used in other multi-line text here.
const TCard kCards[] = {
    {"C001", 1, "Acme Plumbing Pty Ltd", "Pat", "Jones", "Unit 2\r\n40 Harbour Road", "Springfield", "NSW", "2000",
     "02 9000 1001", "accounts@acme.example", ""},
    {"C002", 1, "Smith, Jo", "Jo", "Smith", "7 Elm Street", "Shelbyville", "NSW", "2001", "0400 100 002",
     "jo.smith@mail.example", ""},
    {"C003", 1, "O'Brien's Hardware", "Kim", "O'Brien", "88 Main Street", "Springfield", "NSW", "2000", "02 9000 1003",
     "shop@obriens.example", ""},
    {"S001", 2, "Pipe Supplies Ltd", "Lee", "Carter", "5 Industrial Way", "Capital City", "ACT", "2600", "02 6000 2001",
     "sales@pipes.example", "51824753556"},
    {"S002", 2, "Valve World", "Max", "Doyle", "19 Valve Lane", "Ogdenville", "VIC", "3000", "03 9000 2002",
     "orders@valves.example", ""},
};

// Maps a job number to a customer id, checking multiples of 5 first. Job 10 gives C003, job 7
// gives C001 and job 4 gives C002. The invoice and receipt loops call it with the same job number,
// so an invoice always names its job's customer.
const char* CustomerOfJob(qint64 job)
{
    if (job % 5 == 0)
        return "C003";
    return job % 2 == 1 ? "C001" : "C002";
}

// Invoice numbers start above those of the accounting demo's own sales.
constexpr qint64 kInvoiceBase = 100;

// Searches kCards linearly. There is no not-found result, so callers must pass an id that appears
// in kCards.
const TCard& CardOf(const QString& id)
{
    return *std::find_if(std::begin(kCards), std::end(kCards), [&](const TCard& c) { return id == c.id; });
}

// Writes the lookup codes, each keyed by type and codeid. The ids later rows use, such as GST,
// NET30, 4-1000, CC1, MAIN, LAB and TRADE, are written here.
void WriteCodes(TVardunEngine& e)
{
    TInserter code(e, "code");
    // codeval defaults to 0. The extra pairs are appended after the four common columns, so codes
    // such as codeval2, cost_x or increment go into the same row.
    auto add = [&](const char* type, const char* id, const char* text, double val = 0, TValues more = {}) {
        TValues row = {{"type", type}, {"codeid", id}, {"codetext", text}, {"codeval", val}};
        row.insert(row.end(), more.begin(), more.end());
        code.Add(row);
    };
    // GST's codeval of 10 is the same figure written as taxrate on the jobs, invoices, lines and
    // orders that use GST.
    add("Tax Codes", "GST", "Goods and services tax", 10);
    add("Tax Codes", "FRE", "Tax free", 0);
    add("Tax Codes", "N-T", "Not reportable", 0);
    add("Account No", "1-1100", "Cheque Account");
    add("Account No", "1-1200", "Trade Debtors");
    add("Account No", "1-1300", "Inventory");
    add("Account No", "4-1000", "Sales");
    add("Account No", "4-2000", "Labour Income");
    add("Account No", "5-1000", "Cost of Sales");
    add("Account No", "6-1000", "General Expenses");
    add("Department", "CC1", "Service");
    add("Department", "CC2", "Installation");
    add("Product Location", "MAIN", "Main store");
    add("Product Location", "VAN1", "Van 1");
    add("Fault Code", "LEAK", "Leak");
    add("Fault Code", "NOFLOW", "No flow");
    add("Repair Code", "REPL", "Part replaced");
    add("Repair Code", "FIX", "Repaired");
    add("Status Code", "OPEN", "Open");
    add("Status Code", "COMPLETE", "Complete");
    add("Service Code", "STD", "Standard service");
    add("Job Code", "SERV", "Service", 0, {{"codeval2", 0x00FF00}});
    add("Job Code", "INST", "Installation", 0, {{"codeval2", 0x0000FF}});
    // The loop bound of 6 must match this array's length. codeval2 numbers the types in array
    // order, so CASH gets 1 and OTHER gets 6.
    const char* payments[][2] = {{"CASH", "Cash"},
                                 {"CHEQUE", "Cheque"},
                                 {"VISA", "Visa"},
                                 {"EFTPOS", "EFTPOS"},
                                 {"DIRECT DEPOSIT", "Direct Deposit"},
                                 {"OTHER", "Other"}};
    for (int i = 0; i < 6; ++i)
        add("Payment Type", payments[i][0], payments[i][1], 0, {{"codeval2", i + 1}});
    // NET30's codeval of 30 matches the 30-day gap between invdate and invdued on every invoice.
    // Each customer has NET30 as its defterms.
    add("Payment Terms", "NET30", "30 days after invoice", 30, {{"cost_x", 1}});
    add("Payment Terms", "COD", "Cash on delivery", 0, {{"cost_x", 1}});
    // LAB's codeval of 95 is the rate used on every labour line. Only LAB carries increment and
    // minhours.
    add("Labour Type", "LAB", "Labour", 95, {{"increment", 15}, {"minhours", 1}});
    add("Labour Type", "TRAVEL", "Travel", 60);
    add("Priority Code", "HIGH", "High");
    add("Priority Code", "NORMAL", "Normal");
    add("Product Type", "LABOUR", "Labour");
    add("Product Type", "PARTS", "Parts");
    // The codeval values 1 and 2 equal the card type values that pick TRADE or SUPPLY in
    // WriteCards.
    add("Customer Type", "TRADE", "Trade customer", 1);
    add("Customer Type", "SUPPLY", "Supplier", 2);
    add("Customer Type", "BOTH", "Customer and supplier", 3);
    add("Schedule Type", "ANNUAL", "Annual service");
    add("Area", "NORTH", "North");
    add("Area", "SOUTH", "South");
    add("Employee Type", "TECH", "Technician");
}

// For each card, in kCards order, writes one customer row and one contact row, then adds the two
// employees.
void WriteCards(TVardunEngine& e)
{
    TInserter customer(e, "customer"), contacts(e, "contacts");
    int contact = 0;
    for (const TCard& c : kCards) {
        // Only C002 is written as a person: its first and last names go on the customer row. Every
        // other customer row leaves them empty, and all names still go on the contact rows.
        const bool person = QString::fromLatin1(c.id) == "C002";
        // Each card bills itself. billadd joins the address with city, state and postcode; for
        // C002 it is "7 Elm Street", CRLF, "Shelbyville NSW 2001". The type picks custtype TRADE
        // or SUPPLY and area NORTH or SOUTH.
        customer.Add({{"customerid", c.id},
                      {"type", c.type},
                      {"orgname", QString::fromUtf8(c.org)},
                      {"taxcode", "GST"},
                      {"defterms", "NET30"},
                      {"abn", c.abn},
                      {"credlimit", 5000},
                      {"custtype", c.type == 1 ? "TRADE" : "SUPPLY"},
                      {"status", 1},
                      {"firstname", person ? c.first : ""},
                      {"lastname", person ? c.last : ""},
                      {"workphone", c.phone},
                      {"email", c.email},
                      {"address", c.address},
                      {"city", c.city},
                      {"state", c.state},
                      {"postalcode", c.post},
                      {"country", "Australia"},
                      {"area", c.type == 1 ? "NORTH" : "SOUTH"},
                      {"billcust", c.id},
                      {"billadd",
                       QStringLiteral("%1\r\n%2 %3 %4")
                           .arg(QString::fromLatin1(c.address), QString::fromLatin1(c.city),
                                QString::fromLatin1(c.state), QString::fromLatin1(c.post))},
                      {"jobnote", QString::fromLatin1(c.id) == "C001" ? "Sign in at the front desk." : ""}});
        // contact is pre-incremented, so contact seq runs 1 to 5 in kCards order.
        contacts.Add({{"seq", ++contact},
                      {"customerid", c.id},
                      {"firstname", c.first},
                      {"lastname", c.last},
                      {"conttitle", "Manager"},
                      {"phonenum", c.phone},
                      {"email", c.email}});
    }
    // Jobs alternate between these two technicians. Their defloc values are the two product
    // locations written in WriteCodes.
    TInserter employ(e, "employ");
    employ.Add({{"employeeid", "E001"},
                {"name", "Sam Brown"},
                {"phone", "0400 200 001"},
                {"email", "sam@demo.example"},
                {"dob", QDate(1985, 4, 12)},
                {"emptype", "TECH"},
                {"deflabtype", "LAB"},
                {"hourlycost", 40},
                {"hourlyovhd", 8},
                {"group", "STAFF"},
                {"defloc", "MAIN"}});
    employ.Add({{"employeeid", "E002"},
                {"name", "Alex Green"},
                {"phone", "0400 200 002"},
                {"email", "alex@demo.example"},
                {"dob", QDate(1990, 9, 3)},
                {"emptype", "TECH"},
                {"deflabtype", "LAB"},
                {"hourlycost", 45},
                {"hourlyovhd", 9},
                {"group", "STAFF"},
                {"defloc", "VAN1"}});
}

// Writes four products and one script. The helper sets price2 to 90% of price1, so 12.5 gives
// 11.25. nonstock picks the LABOUR or PARTS product type.
void WriteProducts(TVardunEngine& e)
{
    TInserter product(e, "product");
    auto add = [&](const char* id, const char* descrip, double cost, double price, bool nonstock, const char* barcode,
                   const char* alternate) {
        product.Add({{"productid", id},
                     {"descrip", descrip},
                     {"barcode", barcode},
                     {"alternate", alternate},
                     {"uom", "EA"},
                     {"cost", cost},
                     {"putaxcode", "GST"},
                     {"prodtype", nonstock ? "LABOUR" : "PARTS"},
                     {"price1", price},
                     {"price2", price * 0.9},
                     {"taxcode", "GST"},
                     {"nonstock", nonstock},
                     {"cogsaccno", "5-1000"},
                     {"invasset", "1-1300"}});
    };
    add("P100", "Pipe fitting", 6, 12.5, false, "9300000000100", "");
    add("P200", "Mixer valve", 20, 45, false, "", "MV-200");
    // S100 is the only nonstock product, so it is the only one typed LABOUR.
    add("S100", "Service call", 0, 80, true, "", "");
    add("P300", "Garden tap", 8, 22, false, "", "");
    TInserter scripts(e, "scripts");
    scripts.Add(
        {{"script", "SAFETY"}, {"scriptmemo", "Check the isolation valve before work starts.\r\nWear gloves."}});
}

} // namespace

// Rejects fewer than one invoice before the folder is created. An invalid Today falls back to the
// current date, and every date below is an offset from it.
TVardunDemoSummary CreateVardunDemo(const QString& folder, const TVardunDemoOptions& options)
{
    if (options.Invoices < 1)
        throw EVardunError(QStringLiteral("The demo needs at least one invoice"));
    const QDate today = options.Today.isValid() ? options.Today : QDate::currentDate();
    CreateVardunDataFolder(folder, options.User, options.Password);

    // Collects the counts returned to the caller. Each field is filled by the section that writes
    // those rows.
    TVardunDemoSummary sum;
    TVardunEngine e;
    e.Open(folder);
    try {
        // Everything up to Commit, including the counter sync, is written inside this one
        // savepoint.
        TScopedTransaction savepoint = e.ScopedSavepoint();
        SetSystemSetting(e, "COMPANY", QStringLiteral("Demo Services Pty Ltd"));
        SetSystemSetting(e, "INVNAME", QStringLiteral("Demo Services"));
        SetSystemSetting(e, "ADDRESS", QStringLiteral("Unit 4\r\n12 Example Street"));
        SetSystemSetting(e, "CITY", QStringLiteral("Springfield"));
        SetSystemSetting(e, "STATE", QStringLiteral("NSW"));
        SetSystemSetting(e, "POSTCODE", QStringLiteral("2000"));
        WriteCodes(e);
        WriteCards(e);
        WriteProducts(e);

        // ---- jobs with their lines
        const int invoices = options.Invoices;
        // Uses at least 12 jobs, otherwise one per four invoices by integer division. 10 invoices
        // give 12 jobs; 100 invoices give 25.
        const qint64 jobs = std::max<qint64>(12, invoices / 4);
        TInserter servcard(e, "servcard"), stages(e, "stages"), variatio(e, "variatio"), stagecc(e, "stagecc"),
            time(e, "time"), sevdetl(e, "sevdetl"), sevitems(e, "sevitems"), assignment(e, "assignment");
        // These sequences run across all jobs, so stage, variation, line and item numbers are
        // unique per table rather than per job.
        qint64 stageseq = 0, varseq = 0, lineseq = 0, itemseq = 0;
        for (qint64 j = 1; j <= jobs; ++j) {
            const QString cust = QString::fromLatin1(CustomerOfJob(j));
            const TCard& card = CardOf(cust);
            const bool contract = j % 4 == 0;
            // j % 55 ranges over 0 to 54, so job dates fall 5 to 59 days before today. Job 1 is 6
            // days back and job 55 is 5 days back.
            const QDate day = today.addDays(-(5 + j % 55));
            const QDateTime at(day, QTime(8, 30));
            // Odd jobs go to E001 and department CC1; even jobs go to E002 and CC2.
            const char* emp = j % 2 ? "E001" : "E002";
            // The job's totals are those of its line pairs below, one per invoice.
            const qint64 pairs = j > invoices ? 1 : (invoices - j) / jobs + 1;
            // Each pair adds parts 25 (2 x 12.5) and labour 142.5 (1.5 x 95), with tax 16.75 (2.5
            // + 14.25) and total 184.25. With 30 invoices and 12 jobs, job 1 has invoices 1, 13
            // and 25, so pairs is (30-1)/12+1 = 3 and sctotal is 552.75.
            servcard.Add({{"servcardid", j},
                          {"seq", j},
                          {"date", at},
                          {"type", contract ? "C" : "S"},
                          {"jobname", QStringLiteral("%1 job %2").arg(contract ? "Installation" : "Service").arg(j)},
                          {"workperf", "Inspected the system.\r\nReplaced the fitting."},
                          {"servreques", "Customer reports a leak under the sink."},
                          {"reference", QStringLiteral("REF%1").arg(j)},
                          {"custref", QStringLiteral("PO-%1").arg(j)},
                          {"sales", emp},
                          {"employeeid", emp},
                          {"logemp", "ADMIN"},
                          {"customerid", cust},
                          {"billcust", cust},
                          {"siteid", cust},
                          {"company", QString::fromUtf8(card.org)},
                          {"billing", card.address},
                          {"sitesub", card.city},
                          {"sitestate", card.state},
                          {"sitepcode", card.post},
                          {"workphone", card.phone},
                          {"email", card.email},
                          {"statuscode", "OPEN"},
                          {"jobtype", contract ? "INST" : "SERV"},
                          {"servicecod", "STD"},
                          {"dept", j % 2 ? "CC1" : "CC2"},
                          {"fault", "LEAK"},
                          {"action", "REPL"},
                          {"priority", "NORMAL"},
                          {"jobdate", at},
                          {"start1", "08:30"},
                          {"parts", 25.0 * pairs},
                          {"labour", 142.5 * pairs},
                          {"taxamt", 16.75 * pairs},
                          {"sctotal", 184.25 * pairs},
                          {"taxcode", "GST"},
                          {"taxrate", 10},
                          {"duration", 1.5},
                          {"defloc", "MAIN"}});
            // Service jobs leave stage and stageSeq at 0. Contract jobs point their lines at stage
            // 1.
            qint64 stage = 0, stageSeq = 0;
            if (contract) {
                // Each contract job gets two stages. Each stage gets MAT and LAB cost centres at
                // cost 100 and price 150.
                for (int s = 1; s <= 2; ++s) {
                    stages.Add({{"stageseq", ++stageseq},
                                {"servcardid", j},
                                {"stage", s},
                                {"descrip", s == 1 ? "Rough-in" : "Fit-off"},
                                {"dept", "CC2"}});
                    for (const char* cc : {"MAT", "LAB"})
                        stagecc.Add({{"servcardid", j},
                                     {"stageseq", stageseq},
                                     {"costcentre", cc},
                                     {"estcost", 100},
                                     {"price", 150}});
                }
                // At this point stageseq is the second stage's number, so the variation belongs to
                // the Fit-off stage.
                variatio.Add({{"varseq", ++varseq},
                              {"servcardid", j},
                              {"stage", 2},
                              {"stageseq", stageseq},
                              {"varno", 1},
                              {"descrip", "Extra outlet"},
                              {"dept", "CC2"}});
                stage = 1;
                // The job's two stages took consecutive numbers, so the first stage is one below.
                // Job 4, the first contract job, gets stages 1 and 2 and so stageSeq 1; job 8 gets
                // 3 and 4 and so stageSeq 3.
                stageSeq = stageseq - 1;
            }
            // A labour and a part line for each of the job's invoices, which add up to its header;
            // a job not invoiced yet has one pair of unbilled lines.
            auto addLines = [&](qint64 invnumber) {
                // lineseq is incremented only here, and sevdetl reuses it, so each labour line and
                // its part line share a seq. Labour is 1.5 hours x 95 = 142.5, with tax 14.25 at
                // 10%.
                time.Add({{"seq", ++lineseq},   {"servcardid", j},
                          {"stage", stage},     {"stageseq", stageSeq},
                          {"customerid", cust}, {"siteid", cust},
                          {"date", day},        {"employeeid", emp},
                          {"type", "LAB"},      {"start", "09:00"},
                          {"finish", "10:30"},  {"hours", 1.5},
                          {"bill", 1.5},        {"cost", 60},
                          {"rate", 95},         {"total", 142.5},
                          {"taxamt", 14.25},    {"taxcode", "GST"},
                          {"taxrate", 10},      {"tscomment", "Labour on site"},
                          {"accno", "4-2000"},  {"invnumber", invnumber}});
                // The part line is 2 x 12.5 = 25 with tax 2.5. It carries the same invoice number
                // as its labour line; 0 means not billed.
                sevdetl.Add({{"seq", lineseq},
                             {"servcardid", j},
                             {"stage", stage},
                             {"stageseq", stageSeq},
                             {"date", day},
                             {"employeeid", emp},
                             {"siteid", cust},
                             {"location", "MAIN"},
                             {"productid", "P100"},
                             {"descrip", "Pipe fitting"},
                             {"qty", 2},
                             {"cost", 6},
                             {"price", 12.5},
                             {"origprice", 12.5},
                             {"total", 25},
                             {"taxamt", 2.5},
                             {"taxcode", "GST"},
                             {"taxrate", 10},
                             {"accno", "4-1000"},
                             {"invnumber", invnumber}});
            };
            // Jobs numbered above the invoice count get a single unbilled pair, which is why pairs
            // is 1 for them.
            if (j > invoices)
                addLines(0);
            // Invoice i belongs to job j when (i-1) % jobs + 1 equals j, the same rule the invoice
            // loop uses. With 12 jobs, invoice 113 (i = 13) falls on job 1.
            for (qint64 i = j; i <= invoices; i += jobs)
                addLines(kInvoiceBase + i);
            // Every third job gets one serviced Mixer valve, numbered by the shared itemseq.
            if (j % 3 == 0)
                sevitems.Add({{"seq", ++itemseq},
                              {"servcardid", j},
                              {"productid", "P200"},
                              {"descrip", "Mixer valve"},
                              {"qty", 1},
                              {"fault", "LEAK"},
                              {"action", "REPL"},
                              {"serialnum", QStringLiteral("MV%1").arg(j)},
                              {"model", "MV-200"},
                              {"counter1", 5}});
            // Only jobs 1 to 3 get a scheduled visit, with seq equal to the job number. Each visit
            // is at 09:00 on the job's day.
            if (j <= 3)
                assignment.Add({{"seq", j},
                                {"employeeid", emp},
                                {"jobdate", QDateTime(day, QTime(9, 0))},
                                {"duration", 1.5},
                                {"note", "Bring the spare valve."},
                                {"servcardid", j},
                                {"color", 0x00FF00},
                                {"type", "SERV"},
                                {"reference", QStringLiteral("Visit for job %1").arg(j)}});
        }
        // Two quotations after the jobs.
        for (int q = 1; q <= 2; ++q) {
            const qint64 id = jobs + q;
            // Quotation ids continue after the last job, jobs+1 and jobs+2, so they never collide
            // with job ids. servreques starts with the quote's own date and 11:00 time formatted
            // as dd/MM/yyyy, followed by E001.
            servcard.Add({{"servcardid", id},
                          {"seq", id},
                          {"quote", true},
                          {"date", QDateTime(today.addDays(-5), QTime(11, 0))},
                          {"type", "S"},
                          {"jobname", QStringLiteral("Quote for a new hot water system %1").arg(q)},
                          {"qparts", 900},
                          {"qlabour", 300},
                          {"estpartcst", 600},
                          {"sales", "E001"},
                          {"customerid", q == 1 ? "C001" : "C003"},
                          {"billcust", q == 1 ? "C001" : "C003"},
                          {"servreques",
                           QStringLiteral("%1 E001: Customer asked for a quote.")
                               .arg(today.addDays(-5).toString("dd/MM/yyyy") + " 11:00")},
                          {"taxcode", "GST"},
                          {"taxrate", 10},
                          {"dept", "CC2"}});
        }
        sum.Jobs = int(jobs);
        sum.Quotations = 2;

        // ---- maintenance contract on job 1
        TInserter(e, "maintain")
            .Add({{"mano", "MC001"},
                  {"prefix", "MC"},
                  {"customerid", "C001"},
                  {"details", "Yearly service of the hot water system."},
                  {"mainseq", 1}});
        // Each maintenance table gets one row through a temporary inserter. mainseq 1 links
        // contract, site and item; siteseq 1 links the site to its item and schedule; schedseq 1
        // links the schedule to its item and to job 1; itemseq 1 links the item's counter to job
        // 1.
        TInserter(e, "mainsite").Add({{"siteseq", 1}, {"mainseq", 1}, {"customerid", "C001"}});
        TInserter(e, "maindetl")
            .Add({{"itemseq", 1},
                  {"mainseq", 1},
                  {"siteseq", 1},
                  {"serialnum", "HW-0001"},
                  {"productid", "P200"},
                  {"assetno", "A-1"},
                  {"model", "MV-200"},
                  {"qty", 1}});
        // The next visit is due 30 days from today and repeats every year.
        TInserter(e, "schedule")
            .Add({{"schedseq", 1},
                  {"siteseq", 1},
                  {"schedtype", "ANNUAL"},
                  {"scheddesc", "Annual service"},
                  {"nextsched", today.addDays(30)},
                  {"employeeid", "E001"},
                  {"pertype", "Years"},
                  {"period", 1}});
        TInserter(e, "schitems").Add({{"schedseq", 1}, {"itemseq", 1}, {"qty", 1}});
        TInserter(e, "multisched").Add({{"servcardid", 1}, {"schedseq", 1}});
        TInserter(e, "itemctr").Add({{"itemseq", 1}, {"servcardid", 1}, {"counter1", 5}});

        // ---- invoices and receipts
        TInserter inv(e, "invoices"), invdet(e, "invdet"), cash(e, "cash"), payment(e, "payment");
        // payseq numbers receipt batches. It carries on into the posted batch after the loop, so
        // batch numbers do not repeat.
        qint64 payseq = 0;
        int pendingCount = 0;
        for (qint64 i = 1; i <= invoices; ++i) {
            // Invoices cycle over the jobs in order. With 12 jobs, invoice 12 goes to job 12 and
            // invoice 13 back to job 1.
            const qint64 job = (i - 1) % jobs + 1;
            // The date uses the invoice number, not the job, so an invoice's date need not match
            // its job's date.
            const QDate day = today.addDays(-(5 + i % 55));
            // Every tenth invoice is posted. Other multiples of 7 are held: 7, 14 and 21 are held,
            // but 70 is posted and not held.
            const bool posted = i % 10 == 0;
            const bool held = !posted && i % 7 == 0;
            const char* cust = CustomerOfJob(job);
            const qint64 number = kInvoiceBase + i;
            // The total of 167.5 is the labour 142.5 plus the part 25 written as the two invdet
            // lines below, with tax 16.75. A non-posted invoice gets an empty string in posted
            // rather than a date.
            inv.Add({{"invnumber", number},
                     {"customerid", cust},
                     {"servcardid", job},
                     {"invdate", day},
                     {"invdued", day.addDays(30)},
                     {"total", 167.5},
                     {"taxamt", 16.75},
                     {"taxcode", "GST"},
                     {"taxrate", 10},
                     {"comment", QStringLiteral("Service job %1").arg(job)},
                     {"posted", posted ? QVariant(day.addDays(1)) : QVariant(QString())},
                     {"held", held},
                     {"dept", i % 2 ? "CC1" : "CC2"}});
            invdet.Add({{"invnumber", number}, {"account", "4-2000"}, {"descrip", "Labour"}, {"total", 142.5}});
            invdet.Add({{"invnumber", number}, {"account", "4-1000"}, {"descrip", "Pipe fitting"}, {"total", 25}});
            // Posted and held invoices are not pending and never get a receipt here.
            if (posted || held)
                continue;
            sum.PendingInvoices << number;
            // The 1st, 11th, 21st and so on pending invoice gets a receipt. Since 7 is held and 10
            // posted, the pending order runs 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, so invoices 1 and
            // 13 get the first two receipts.
            if (++pendingCount % 10 != 1)
                continue;
            const QString batch = QString::number(++payseq);
            const QDate paid = day.addDays(2);
            // The cash row and the payment row share the batch number, stored as a string. 184.25
            // is the invoice total including tax (167.5 + 16.75). Payment is dated two days after
            // the invoice.
            cash.Add({{"payseq", batch},
                      {"invnumber", number},
                      {"customerid", cust},
                      {"servcardid", job},
                      {"datepaid", paid},
                      {"paidamt", 184.25},
                      {"chqamt", 184.25},
                      {"paytype", "CHEQUE"},
                      {"details", QStringLiteral("Payment of invoice %1").arg(number)},
                      {"refno", QStringLiteral("CHQ%1").arg(number)},
                      {"bank", "Demo Bank"},
                      {"branch", "Springfield"}});
            payment.Add({{"payseq", batch},
                         {"ap_bankacc", "1-1100"},
                         {"accname", QString::fromUtf8(CardOf(cust).org)},
                         {"bank", "Demo Bank"},
                         {"branch", "Springfield"},
                         {"refno", QStringLiteral("CHQ%1").arg(number)},
                         {"amount", 184.25},
                         {"tendered", 184.25},
                         {"appliedamt", 184.25},
                         {"customerid", cust},
                         {"txndate", paid},
                         {"paytype", "CHEQUE"},
                         {"depositno", QStringLiteral("CHQ%1").arg(number)}});
            // Receipts counts only these pending-invoice payments. The posted batch below is not
            // included.
            ++sum.Receipts;
        }
        // One batch already posted (paying the tenth invoice, which is posted): it is not offered again.
        if (invoices >= 10) {
            const QString batch = QString::number(++payseq);
            const QDate paid = today.addDays(-3);
            // jobs is at least 12, so 9 % jobs + 1 is 10, the same job the invoice loop gave
            // invoice 10. The customer therefore matches that invoice.
            const qint64 job = 9 % jobs + 1;
            cash.Add({{"payseq", batch},
                      {"invnumber", kInvoiceBase + 10},
                      {"customerid", CustomerOfJob(job)},
                      {"servcardid", job},
                      {"datepaid", paid},
                      {"paidamt", 184.25},
                      {"chqamt", 184.25},
                      {"paytype", "CASH"},
                      {"posted", paid}});
            payment.Add({{"payseq", batch},
                         {"amount", 184.25},
                         {"tendered", 184.25},
                         {"appliedamt", 184.25},
                         {"customerid", CustomerOfJob(job)},
                         {"txndate", paid},
                         {"paytype", "CASH"},
                         {"posted", paid}});
        }
        sum.Invoices = invoices;

        // ---- purchasing
        TInserter orders(e, "orders"), ordet(e, "ordet"), suppinv(e, "suppinv");
        // Uses at least four orders, otherwise one per 20 invoices; 100 invoices give 5 orders.
        const int orderCount = std::max(4, invoices / 20);
        qint64 detseq = 0, sinvseq = 0;
        for (int o = 1; o <= orderCount; ++o) {
            const QString orderno = QString::number(1000 + o);
            // Odd orders go to S001 and even ones to S002. Order dates fall 10 to 49 days back.
            const char* supplier = o % 2 ? "S001" : "S002";
            const QDate ordered = today.addDays(-(10 + o % 40));
            // Orders 1, 5, 9 and so on get pattern 0; orders 2, 6 get 1; orders 3, 7 get 2; orders
            // 4, 8 get 3.
            const int pattern = (o - 1) % 4; // 0 invoiced, 1 received on a note, 2 open, 3 invoice total only
            // An order links to the job with its own number while that job exists, otherwise to 0.
            // Patterns 0 and 3 are written as closed.
            orders.Add({{"seq", o},
                        {"orderno", orderno},
                        {"supplier", supplier},
                        {"billcust", supplier},
                        {"servcardid", o <= jobs ? o : 0},
                        {"dept", "CC1"},
                        {"contact", "Accounts"},
                        {"reference", QStringLiteral("Job %1").arg(o)},
                        {"logemp", "E001"},
                        {"shipto", "Unit 4\r\n12 Example Street\r\nSpringfield NSW 2000"},
                        {"ordate", ordered},
                        {"required", ordered.addDays(7)},
                        {"shipvia", "Courier"},
                        {"taxcode", "GST"},
                        {"taxrate", 10},
                        {"closed", pattern == 0 || pattern == 3},
                        {"authorised", ordered},
                        {"pomarkup", 25},
                        {"region", "MAIN"}});
            // Only patterns 0 and 3 get a supplier invoice, numbered consecutively. The other
            // patterns use 0.
            const qint64 sinv = pattern == 0 || pattern == 3 ? ++sinvseq : 0;
            // Pattern 3 has no lines at all; its invoice carries only a total.
            if (pattern != 3) {
                const QDate received = ordered.addDays(3);
                const struct {
                    const char* p;
                    const char* d;
                    double qty, cost;
                } lines[] = {{"P100", "Pipe fitting", 10, 6}, {"P200", "Mixer valve", 2, 20}};
                // Price is cost plus 25%, the order's pomarkup, so 6 gives 7.5 and 20 gives 25.
                // Line totals are 60 and 40. Only pattern 1 gets a note reference, and only
                // patterns 0 and 1 get a received date.
                for (const auto& l : lines)
                    ordet.Add({{"seq", ++detseq},
                               {"orderno", orderno},
                               {"productid", l.p},
                               {"descrip", l.d},
                               {"qty", l.qty},
                               {"cost", l.cost},
                               {"origcost", l.cost},
                               {"price", l.cost * 1.25},
                               {"origprice", l.cost * 1.25},
                               {"total", l.qty * l.cost},
                               {"taxcode", "GST"},
                               {"taxrate", 10},
                               {"location", "MAIN"},
                               {"servcardid", o <= jobs ? o : 0},
                               {"refno", pattern == 1 ? QStringLiteral("SN-%1").arg(orderno) : QString()},
                               {"recdate", pattern <= 1 ? QVariant(received) : QVariant(QString())},
                               {"sinvseq", sinv},
                               {"poaccno", "5-1000"},
                               {"acostojob", true},
                               {"acosttojob", true},
                               {"employeeid", "E001"},
                               {"uom", "EA"}});
            }
            if (sinv) {
                const double total = 100; // 10 x 6.00 + 2 x 20.00, and the line-less invoice's total
                // Only pattern 0 carries freight. Its tax is (100 + 15) / 10 = 11.5, while pattern
                // 3's tax is 10.
                const double freight = pattern == 0 ? 15 : 0;
                // The tax of the goods and of the freight, both at the order's 10 %.
                suppinv.Add({{"sinvseq", sinv},
                             {"sinvno", QStringLiteral("B%1").arg(orderno)},
                             {"orderno", orderno},
                             {"supplier", supplier},
                             {"sinvdate", ordered.addDays(4)},
                             {"sinvdued", ordered.addDays(34)},
                             {"sinvfright", freight},
                             {"sinvtotal", total},
                             {"sinvtax", (total + freight) / 10},
                             {"sinvtaxc", "GST"},
                             {"sinvtaxr", 10},
                             {"dept", "CC1"},
                             {"postit", true}});
                ++sum.SupplierInvoices;
            }
        }
        sum.Orders = orderCount;
        // The transfer table gets a single row with only seq set.
        TInserter xfer(e, "xfer");
        xfer.Add({{"seq", 1}});

        // ---- stocktake pair in the queue
        TInserter queue(e, "accqueue");
        // Both queue entries stocktake the same product, quantity and reference at two locations.
        // Both are queued six days back at 14:00 with priority 9.
        const QDateTime moved(today.addDays(-6), QTime(14, 0));
        for (const char* location : {"MAIN", "VAN1"})
            queue.Add({{"cparams",
                        QStringLiteral("<STOCKTAKE><PRODUCTID>P100</PRODUCTID><QUANTITY>5</QUANTITY>"
                                       "<REFERENCE>ST-1</REFERENCE><LOCATION>%1</LOCATION></STOCKTAKE>")
                            .arg(location)},
                       {"ctranstype", "STOCKTAKE"},
                       {"dqueued", moved.date()},
                       {"npriority", 9},
                       {"tcreate", moved}});

        // Runs after every insert and before Commit, so its changes commit or roll back together
        // with the rows.
        SyncSysvarCounters(e);
        savepoint.Commit();
    } catch (...) {
        // A half-written demo would block the next run: leave the folder as it was (the
        // savepoint is rolled back on the way here).
        e.Close();
        // The engine is closed before the folder is removed. The bare rethrow passes the original
        // exception on to the caller.
        RemoveVardunData(folder);
        throw;
    }
    // On success, the engine is closed only after the savepoint has committed.
    e.Close();
    return sum;
}

} // namespace vardun
