// One table of conditions and one of selects, each run through both roads: the automation
// server's work areas (Filter, Count, Skip, Locate / a select into a table read back cell by
// cell) and the provider's select.
#include "VardunFixture.h"

namespace vardun::test {
namespace {

// One condition in the server's expression syntax. It is used unchanged as a Filter, as a Locate
// condition and after "where" in the provider's select, so each entry must parse on both roads.
struct ConditionCase {
    const char* condition;
    // Order counts: QStringList equality compares element by element, so both roads must return
    // the rows in this order. On the automation road each value is right-trimmed before it is
    // compared.
    QStringList expected; // customerid values in record order
};

// Fixture rows of cust: ABC, AB, XYZ, Q"T, LONGNAME12 (see VardunFixture.h); today is 2026-12-12.
const ConditionCase kConditions[] = {
    {"customerid==\"ABC\"", {"ABC"}},
    {"customerid=\"AB\"", {"AB"}}, // no prefix match
    {"customerid==PADR(\"AB\",LEN(customerid))", {"AB"}},
    {"customerid=PADR(\"LONGNAME12XYZ\",LEN(customerid))", {"LONGNAME12"}}, // PADR cuts to the width
    {"customerid=='ABC   '", {"ABC"}}, // trailing blanks ignored
    {"customerid==[XYZ]", {"XYZ"}},
    {"customerid=='Q\"T'", {"Q\"T"}},
    {"orgname==\"Quote's\"", {"Q\"T"}},
    {"customerid#\"ABC\" and type=1", {"XYZ", "LONGNAME12"}},
    {"customerid<>\"ABC\" and customerid!=\"AB\" and type=2", {"Q\"T"}},
    {"posted={}", {"ABC", "LONGNAME12"}},
    {"posted#{}", {"AB", "XYZ", "Q\"T"}},
    {"posted is null", {}}, // {} is not NULL
    {"posted={^2026/12/01}", {"AB"}},
    {"date()-posted=1", {"Q\"T"}},
    {"date()-posted>=10", {"ABC", "AB", "XYZ", "LONGNAME12"}}, // an empty date counts as long ago
    {"stamp>={^2026/12/11}", {"XYZ"}}, // D promoted to midnight
    {"ttod(stamp)={^2026/12/10}", {"ABC"}},
    {"held#.T.", {"ABC", "XYZ", "Q\"T", "LONGNAME12"}},
    {"held=.t.", {"AB"}},
    {"type=1 or held", {"ABC", "AB", "XYZ", "LONGNAME12"}},
    {"(.T.) and type=2", {"AB", "Q\"T"}},
    {".f.", {}},
    {"not (type=1)", {"AB", "Q\"T"}},
    {"alltrim(orgname)=\"Gamma Ltd\"", {"XYZ"}},
    {"trim(note)#\" \"", {"ABC"}},
    {"alltrim(note)=\"\"", {"AB", "XYZ", "Q\"T", "LONGNAME12"}},
    {"empty(note) and not empty(posted)", {"AB", "XYZ", "Q\"T"}},
    {"left(orgname,2)==\"Be\"", {"AB"}},
    {"UPPER(orgname)=\"ALPHA\"", {"ABC"}},
    {"alltrim(str(type))+\"-\"+alltrim(customerid)==\"2-AB\"", {"AB"}},
    {"customerid+\"|\"==\"AB        |\"", {"AB"}}, // a column keeps its padding in +
    {"amount=10.50", {"ABC"}},
    {"amount>=0 and amount<11", {"ABC", "AB", "LONGNAME12"}},
    {"amount=-5", {"Q\"T"}},
    {"amount+1>11.5", {"XYZ"}},
    {"type in (2,3)", {"AB", "Q\"T"}},
    {"customerid IN (\"AB \",\"XYZ\")", {"AB", "XYZ"}},
    {"orgname like \"%a%\"", {"ABC", "AB", "XYZ"}},
    {"customerid in (select customerid from inv where total>100)", {"ABC"}},
    {"customerid not in (select customerid from inv)", {"AB", "Q\"T", "LONGNAME12"}},
    {"customerid in (select i.customerid from inv i where i.customerid=customerid and i.dept IN (\"A\",\"B\"))",
     {"ABC", "XYZ"}},
    {"customerid in (select left(customerid,2) from inv)", {"AB"}},
};

// googletest finds this overload when it prints a parameter, so a failing case is reported by its
// condition text.
void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << c.condition;
}

// VardunFixture supplies m_server, m_folder and the fixture rows. WithParamInterface hands one
// ConditionCase to each instantiated test.
class VardunConditionRoads : public VardunFixture, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(VardunConditionRoads, FilterCountSkipAndLocateAgreeWithProviderSelect)
{
    // GetParam returns a reference into kConditions, which lives for the whole run.
    const ConditionCase& c = GetParam();
    const QString cond = QString::fromUtf8(c.condition);

    // Automation road: the filter restricts Count and Skip.
    m_server.Vardun_Net_Use("cust");
    // The filter is set on the open alias, so Count gives only the rows that pass it. For example,
    // "type in (2,3)" must give 2.
    m_server.Vardun_Filter("cust", cond);
    EXPECT_EQ(m_server.Vardun_Count("cust"), c.expected.size());
    QStringList seen;
    // Skip "TOP" goes to the first row that passes the filter, and each Skip by 1 goes to the next
    // one until Eof. The values are right-trimmed because customerid keeps its padding, as the "AB
    // |" case shows.
    m_server.Vardun_Skip("cust", "TOP");
    while (!m_server.Eof("cust")) {
        seen << VfpRTrim(m_server.Vardun_Read("cust", "customerid").toString());
        m_server.Vardun_Skip("cust", 1);
    }
    // The walk must match the expected list exactly, in count, content and order.
    EXPECT_EQ(seen, c.expected);
    // The filter is cleared first, so Locate searches the whole table by the condition alone.
    m_server.Vardun_Filter("cust", "");

    // Locate finds the first of them.
    const bool found = m_server.Vardun_Locate("cust", cond);
    // Locate reports success only when some row matches. For an empty expected list, such as ".f."
    // or "posted is null", it must return false.
    EXPECT_EQ(found, !c.expected.isEmpty());
    if (found) {
        // After a successful Locate the alias sits on the first match in record order, which must
        // be the first expected id.
        EXPECT_EQ(VfpRTrim(m_server.Vardun_Read("cust", "customerid").toString()), c.expected.first());
    }
    // The alias is closed before a separate engine opens the same folder.
    m_server.Vardun_Close("cust");

    // Provider road.
    TVardunEngine provider;
    // The provider reads the folder through its own engine, not through the server's work areas.
    provider.Open(m_folder);
    // FixedNow pins date(), so "date()-posted=1" selects only Q"T, the row posted one day before
    // the fixed date.
    provider.SetClock(FixedNow);
    // The condition is glued after "where", so each entry must also be a valid where clause for
    // the provider.
    const TVardunResult r = provider.Query("select customerid from cust where " + cond);
    // The provider's rows are compared with the same list the automation road had to produce.
    EXPECT_EQ(ResultRows(r), c.expected);
}

// ValuesIn makes one test per entry, and PrintTo labels each with its condition.
INSTANTIATE_TEST_SUITE_P(VardunConditions, VardunConditionRoads, ::testing::ValuesIn(kConditions));

// A whole statement. The provider runs it as written, and the server runs it with " into table
// TEMPPOST1" appended.
struct SelectCase {
    const char* statement;
    // Cells joined by "|". An outer-join miss shows as "NULL", and the empty date shows as nothing
    // after the bar, as in "ABC|".
    QStringList expected; // rows, cells joined by "|"
};

// Most entries end in order by, because both roads are compared row by row. The age column comes
// from FixedNow: "1|11" means invoice 1 is dated 11 days before the fixed date.
const SelectCase kSelects[] = {
    {"select customerid, orgname from cust where type=1 order by customerid",
     {"ABC|Alpha", "LONGNAME12|Long", "XYZ|Gamma Ltd"}},
    {"select distinct customerid from inv order by customerid", {"ABC", "NOPE", "XYZ"}},
    {"select customerid, 0 as kind from cust where type=2 union select customerid, 1 from inv where total<10 order by "
     "1",
     {"AB|0", "NOPE|1", "Q\"T|0"}},
    {"select c.customerid, i.invnumber from cust c left outer join inv i on c.customerid=i.customerid where c.type=2 "
     "order by c.customerid",
     {"AB|NULL", "Q\"T|NULL"}},
    {"select c.customerid from cust c left outer join inv i on c.customerid=i.customerid where i.invnumber is null "
     "order by 1",
     {"AB", "LONGNAME12", "Q\"T"}},
    {"select c.customerid from cust c left outer join inv i on c.customerid=i.customerid where i.invdate={}", {}},
    {"select c.customerid from cust c left outer join inv i on c.customerid=i.customerid "
     "where c.posted={} and i.invnumber is null",
     {"LONGNAME12"}},
    {"select cust.customerid, inv.invnumber from cust join inv on cust.customerid=inv.customerid order by "
     "inv.invnumber",
     {"ABC|1", "ABC|2", "XYZ|3"}},
    {"select cust.customerid, inv.total from cust, inv where cust.customerid=inv.customerid and inv.total>50 order by "
     "2",
     {"XYZ|75.5", "ABC|150"}},
    {"select max(invdate) as invdate from inv where customerid==\"ABC\"", {"2026-12-05"}},
    {"select invnumber, date()-invdate as age from inv where date()-invdate>=11 order by invnumber",
     {"1|11", "3|41", "4|72"}},
    {"select alltrim(str(invnumber))+\".\"+alltrim(customerid) as k from inv where dept IN ('A','C') order by 1",
     {"1.ABC", "3.XYZ", "4.NOPE"}},
    {"select * from cust where .f.", {}},
    {"select customerid, posted from cust where posted={} order by customerid", {"ABC|", "LONGNAME12|"}},
};

// Prints the statement when a select case fails.
void PrintTo(const SelectCase& c, std::ostream* os)
{
    *os << c.statement;
}

// One test body shared by the kSelects and kTwoTableSelects instantiations.
class VardunSelectRoads : public VardunFixture, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(VardunSelectRoads, IntoTableReadBackAgreesWithProviderSelect)
{
    const SelectCase& c = GetParam();
    const QString statement = QString::fromUtf8(c.statement);

    // The provider road runs first, on its own engine with the fixed clock.
    TVardunEngine provider;
    provider.Open(m_folder);
    provider.SetClock(FixedNow);
    EXPECT_EQ(ResultRows(provider.Query(statement)), c.expected);

    // Automation road, as the plugin reads a view: into a table, open it, read every cell.
    EXPECT_EQ(m_server.Vardun_Query(statement + " into table TEMPPOST1"), c.expected.size());
    // The alias is the table name, so the FCount and field calls below, which name "TEMPPOST1",
    // reach this work area.
    m_server.Vardun_Net_Use("TEMPPOST1", "TEMPPOST1", "");
    // The column count of the result table. Its columns are then read by position.
    const qint64 fields = m_server.Vardun_vfpfunc("FCount(\"TEMPPOST1\")").toLongLong();
    // The opened table must hold as many rows as the query reported.
    EXPECT_EQ(m_server.Vardun_Count("TEMPPOST1"), c.expected.size());
    QStringList rows;
    m_server.Vardun_Skip("TEMPPOST1", "TOP");
    // The loop runs exactly Count times rather than testing Eof, so it is bounded by the count
    // just checked.
    for (qint64 n = m_server.Vardun_Count("TEMPPOST1"); n > 0; --n) {
        QStringList cells;
        for (qint64 f = 1; f <= fields; ++f) {
            // field(n, alias) gives the name of column n, counting from 1 as f does, and that name
            // is used for the read.
            const QString name = m_server.Vardun_vfpfunc(QStringLiteral("field(%1,\"TEMPPOST1\")").arg(f)).toString();
            // CellText turns each value into the text form that the expected rows use.
            cells << CellText(m_server.Vardun_Read("TEMPPOST1", name));
        }
        // Cells are joined with "|", the separator the expected rows use.
        rows << cells.join('|');
        m_server.Vardun_Skip("TEMPPOST1", 1);
    }
    // The alias is closed before the rows are compared.
    m_server.Vardun_Close("TEMPPOST1");
    EXPECT_EQ(rows, c.expected);
}

INSTANTIATE_TEST_SUITE_P(VardunSelects, VardunSelectRoads, ::testing::ValuesIn(kSelects));

// Padded comparisons over two tables, where SQLite may answer through an index it builds for the
// join: the values compare without their trailing blanks in every plan.
const SelectCase kTwoTableSelects[] = {
    {"select cust.customerid, inv.invnumber from cust, inv where inv.customerid==\"XYZ       \"",
     {"ABC|3", "AB|3", "XYZ|3", "Q\"T|3", "LONGNAME12|3"}},
    {"select cust.customerid, inv.invnumber from cust, inv where "
     "inv.customerid==PADR(cust.customerid,LEN(inv.customerid))",
     {"ABC|1", "ABC|2", "XYZ|3"}},
    {"select c.customerid, i.invnumber from cust c join inv i on PADR(c.customerid,12)==i.customerid "
     "where trim(c.orgname)#\" \"",
     {"ABC|1", "ABC|2", "XYZ|3"}},
    {"select c.customerid, i.invnumber from cust c left outer join inv i on "
     "i.customerid==PADR(c.customerid,LEN(i.customerid)) "
     "where c.type=1",
     {"ABC|1", "ABC|2", "XYZ|3", "LONGNAME12|NULL"}},
    {"select cust.customerid, inv.invnumber from cust, inv where cust.customerid=inv.customerid "
     "and inv.customerid IN (\"XYZ       \",\"NOPE \")",
     {"XYZ|3"}},
    {"select cust.customerid, inv.invnumber from cust, inv where cust.customerid=inv.customerid "
     "and cust.customerid in (select PADR(customerid,10) from inv where total>100)",
     {"ABC|1", "ABC|2"}},
    {"select distinct c.customerid from cust c, inv i where c.customerid in (select PADR(j.customerid,12) from inv j "
     "where j.customerid==c.customerid+\"  \" and j.dept==\"A   \") order by 1",
     {"ABC", "XYZ"}},
    {"select c.customerid, i.invnumber from cust c, inv i where c.customerid==i.customerid "
     "and i.customerid#PADR(\"ABC\",15)",
     {"XYZ|3"}},
    {"select i.invnumber from inv i, cust c where c.customerid=i.customerid and c.orgname==\"Alpha    \" order by 1",
     {"1", "2"}},
    {"select distinct c.type, i.dept from cust c, inv i where (i.customerid==PADR(c.customerid,LEN(i.customerid))) "
     "and (trim(i.dept)#\" \") order by 2",
     {"1|A", "1|B"}},
};

// Same test body, run over kTwoTableSelects. In its first case only invoice 3 has customerid XYZ,
// so the cross join pairs each of the five cust rows with invnumber 3.
INSTANTIATE_TEST_SUITE_P(VardunTwoTableSelects, VardunSelectRoads, ::testing::ValuesIn(kTwoTableSelects));

} // namespace
} // namespace vardun::test
