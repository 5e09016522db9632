// Work areas: order, filter, buffered edits, numbering, rev, delete and revert.
#include "VardunFixture.h"

namespace vardun::test {
namespace {

// Fixture for work-area tests. Its helpers read the current row of an alias, walk an alias in its
// order, and query committed data through a second engine.
class VardunWorkArea : public VardunFixture {
protected:
    // Value of a column in the alias's current row, with trailing padding removed by VfpRTrim.
    QString Text(const QString& alias, const QString& column)
    {
        return VfpRTrim(m_server.Vardun_Read(alias, column).toString());
    }
    // Value of a column in the current row, as an integer.
    qint64 Number(const QString& alias, const QString& column)
    {
        return m_server.Vardun_Read(alias, column).toLongLong();
    }
    // Every visible row's value of a column, from the top in the alias's order.
    QStringList Walk(const QString& alias, const QString& column)
    {
        QStringList out;
        m_server.Vardun_Skip(alias, "TOP");
        while (!m_server.Eof(alias)) {
            out << CellText(m_server.Vardun_Read(alias, column));
            m_server.Vardun_Skip(alias, 1);
        }
        return out;
    }
    // A fresh engine on the folder sees only committed rows. Buffered appends and edits on
    // m_server are not visible to it.
    TVardunResult Committed(const QString& select)
    {
        TVardunEngine other;
        other.Open(m_folder);
        return other.Query(select);
    }
};

// Locate and Skip follow the order tag. With tag stage the rows run seq 2, 3, 4, 1.
TEST_F(VardunWorkArea, LocateAndSkipFollowTheOrderTag)
{
    // The third argument names the order tag.
    m_server.Vardun_Net_Use("line", "l1", "stage");
    EXPECT_EQ(Walk("l1", "stage"), QStringList({"1", "2", "2", "3"}));
    // The first match in tag order, not in record order: seq 4 (stage 2) comes before seq 1 (stage 3).
    ASSERT_TRUE(m_server.Vardun_Locate("l1", "servcardid=100 and stage>1"));
    EXPECT_EQ(Number("l1", "seq"), 4);
    m_server.Vardun_Skip("l1", 1);
    // Seq 1 is the next row in tag order.
    EXPECT_EQ(Number("l1", "seq"), 1);
    // From seq 1, last in tag order, -2 lands on the second row, seq 3.
    m_server.Vardun_Skip("l1", -2);
    EXPECT_EQ(Number("l1", "seq"), 3); // stage 2 rows keep record order among themselves
    // From the second row, -5 runs past the top and stops on the first row.
    m_server.Vardun_Skip("l1", -5);
    EXPECT_EQ(Number("l1", "seq"), 2); // before the first row stays on it
    m_server.Vardun_Skip("l1", 10);
    EXPECT_TRUE(m_server.Eof("l1"));
    // From Eof, -1 lands on the last row in tag order, seq 1.
    m_server.Vardun_Skip("l1", -1);
    EXPECT_EQ(Number("l1", "seq"), 1); // back from the end: the last row in order

    // An empty tag means record order.
    m_server.Vardun_Net_Use("line", "l2", "");
    EXPECT_EQ(Walk("l2", "seq"), QStringList({"1", "2", "3", "4"}));
    EXPECT_FALSE(m_server.Vardun_Locate("l2", "servcardid=999"));
    // A failed Locate leaves the alias at Eof.
    EXPECT_TRUE(m_server.Eof("l2"));
    EXPECT_EQ(m_server.Vardun_Read("l2", "descrip").toString(), QString(30, ' ')); // EOF reads the empty value
}

// A filter limits Count, Skip and Locate until it is replaced, set empty, or the alias closes.
TEST_F(VardunWorkArea, FilterPersistsUntilReplacedClearedOrClosed)
{
    m_server.Vardun_Net_Use("line");
    m_server.Vardun_Filter("line", "servcardid=100");
    // Three rows have servcardid 100: seq 1, 2 and 4.
    EXPECT_EQ(m_server.Vardun_Count("line"), 3);
    EXPECT_EQ(Walk("line", "seq"), QStringList({"1", "2", "4"}));
    EXPECT_FALSE(m_server.Vardun_Locate("line", "seq=3")); // outside the filter
    m_server.Vardun_Skip("line", "TOP");
    // Skipping past the filtered rows reaches Eof.
    m_server.Vardun_Skip("line", 5);
    EXPECT_TRUE(m_server.Eof("line"));

    m_server.Vardun_Filter("line", "servcardid=200");
    EXPECT_EQ(m_server.Vardun_Count("line"), 1);
    // An empty filter clears it, and all 4 rows count again.
    m_server.Vardun_Filter("line", "");
    EXPECT_EQ(m_server.Vardun_Count("line"), 4);

    m_server.Vardun_Filter("line", "qty>2");
    // Closing drops the filter, so the reopened alias counts all 4 rows.
    m_server.Vardun_Close("line");
    m_server.Vardun_Net_Use("line");
    EXPECT_EQ(m_server.Vardun_Count("line"), 4);
}

// seq is assigned at Append as one past the highest, 4 + 1 = 5. orderno and rev are filled only
// when the commit happens.
TEST_F(VardunWorkArea, AppendNumbersRowsAndCommitSetsRevOne)
{
    m_server.Vardun_Net_Use("line");
    m_server.Vardun_Append("line");
    const qint64 first = Number("line", "seq");
    EXPECT_EQ(first, 5); // after the highest seq already in the table
    EXPECT_EQ(Text("line", "orderno"), ""); // a text number waits for the commit
    m_server.Vardun_Replace("line", "descrip", "new one");
    m_server.Vardun_Append("line");
    EXPECT_EQ(Number("line", "seq"), first + 1);
    // Not committed yet: nobody else sees the rows, the work area does.
    EXPECT_EQ(Committed("select seq from line").Rows.size(), 4u);
    EXPECT_TRUE(m_server.Vardun_Locate("line", "descrip==\"new one\""));
    EXPECT_EQ(m_server.Vardun_Count("line"), 6);

    EXPECT_TRUE(m_server.Vardun_TableUpdate("line"));
    EXPECT_EQ(Committed("select seq from line").Rows.size(), 6u);
    // The commit keeps the pointer on the row that was located.
    EXPECT_EQ(Number("line", "seq"), first); // still on the located row
    EXPECT_EQ(Number("line", "rev"), 1);
    // orderno is numbered at commit in append order, so the first new row gets "1" and the next
    // "2".
    EXPECT_EQ(Text("line", "orderno"), "1");
    m_server.Vardun_Skip("line", 1);
    EXPECT_EQ(Text("line", "orderno"), "2");
    EXPECT_EQ(Text("line", "descrip"), "");
}

// 600 buffered appends cycle servcardid through 500, 501 and 502. The 4 existing rows bring the
// count to 604.
TEST_F(VardunWorkArea, ManyBufferedRowsStaySearchable)
{
    m_server.Vardun_Net_Use("line");
    for (int i = 0; i < 600; ++i) {
        m_server.Vardun_Append("line");
        m_server.Vardun_Replace("line", "servcardid", 500 + i % 3);
    }
    EXPECT_EQ(m_server.Vardun_Count("line"), 604);
    ASSERT_TRUE(m_server.Vardun_Locate("line", "servcardid=502"));
    // The first 502 row is the third appended, with seq 5, 6, then 7.
    EXPECT_EQ(m_server.Vardun_Read("line", "seq").toLongLong(), 7);
    m_server.Vardun_TableUpdate("line");
    // 600 rows over three values gives 200 rows with 501.
    EXPECT_EQ(Committed("select * from line where servcardid=501").Rows.size(), 200u);
}

// rev rises by one on each commit that changes a row, and not at Replace.
TEST_F(VardunWorkArea, EveryCommittedChangeAddsOneToRev)
{
    m_server.Vardun_Net_Use("cust");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"AB\""));
    EXPECT_EQ(Number("cust", "rev"), 1);
    m_server.Vardun_Replace("cust", "orgname", "Beta Two");
    EXPECT_EQ(Number("cust", "rev"), 1);
    m_server.Vardun_TableUpdate("cust", Omitted(), Omitted(), Omitted(), true);
    EXPECT_EQ(Number("cust", "rev"), 2);
    // A commit with nothing changed leaves the version alone.
    m_server.Vardun_Replace("cust", "orgname", "Beta Two");
    m_server.Vardun_TableUpdate("cust");
    EXPECT_EQ(Number("cust", "rev"), 2);
    // An UPDATE statement counts as a commit too, unless it sets rev itself.
    m_server.Vardun_Query("update cust set held=.F. where customerid==\"AB\"");
    EXPECT_EQ(Number("cust", "rev"), 3);
    // An explicit rev in the SET list wins over the increment.
    m_server.Vardun_Query("update cust set rev=10 where customerid==\"AB\"");
    EXPECT_EQ(Number("cust", "rev"), 10);
    EXPECT_EQ(ResultRows(Committed("select orgname, held from cust where customerid=\"AB\"")),
              QStringList({"Beta Two|F"}));
}

// Vardun_Delete commits at once. Skip from the deleted row goes on to the next one.
TEST_F(VardunWorkArea, DeleteTakesEffectAtOnceAndSkipReachesTheNextRow)
{
    m_server.Vardun_Net_Use("line", "line", "seq");
    ASSERT_TRUE(m_server.Vardun_Locate("line", "seq=2"));
    m_server.Vardun_Delete("line");
    // Another engine already sees 3 rows, without a TableUpdate.
    EXPECT_EQ(Committed("select seq from line").Rows.size(), 3u);
    EXPECT_EQ(m_server.Vardun_Count("line"), 3);
    m_server.Vardun_Skip("line", 1);
    EXPECT_EQ(Number("line", "seq"), 3);

    // Deleting inside a filtered walk visits every remaining row once.
    m_server.Vardun_Filter("line", "servcardid=100");
    // With seq 2 gone, the filtered rows are seq 1 and 4. Deleting each and skipping 1 reaches the
    // next without missing any.
    m_server.Vardun_Skip("line", "TOP");
    QStringList deleted;
    while (!m_server.Eof("line")) {
        deleted << CellText(m_server.Vardun_Read("line", "seq"));
        m_server.Vardun_Delete("line");
        m_server.Vardun_Skip("line", 1);
    }
    EXPECT_EQ(deleted, QStringList({"1", "4"}));
    // Only seq 3, outside the filter, remains.
    EXPECT_EQ(ResultRows(Committed("select seq from line")), QStringList({"3"}));
}

// Revert and Close both discard buffered edits and appends.
TEST_F(VardunWorkArea, RevertDropsBufferedEditsAndAppends)
{
    m_server.Vardun_Net_Use("cust");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"ABC\""));
    m_server.Vardun_Replace("cust", "orgname", "Changed");
    EXPECT_EQ(Text("cust", "orgname"), "Changed");
    // Revert brings back the committed orgname.
    m_server.Vardun_tablerevert("cust");
    EXPECT_EQ(Text("cust", "orgname"), "Alpha");

    m_server.Vardun_Append("cust");
    m_server.Vardun_Replace("cust", "customerid", "NEW");
    // Reverting an append removes the row, and the pointer ends at Eof.
    m_server.Vardun_tablerevert("cust");
    EXPECT_TRUE(m_server.Eof("cust"));
    EXPECT_FALSE(m_server.Vardun_Locate("cust", "customerid==\"NEW\""));

    // Closing discards what was not committed.
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"ABC\""));
    m_server.Vardun_Replace("cust", "orgname", "Lost");
    // Closing with an uncommitted edit discards it, as the committed read shows.
    m_server.Vardun_Close("cust");
    EXPECT_EQ(ResultRows(Committed("select orgname from cust where customerid==\"ABC\"")), QStringList({"Alpha"}));
}

// A failed commit throws with the index name but keeps the buffered row, so the same commit fails
// again until it is reverted.
TEST_F(VardunWorkArea, UniqueKeyViolationRaisesAndKeepsTheBuffer)
{
    m_server.Vardun_Net_Use("cust");
    m_server.Vardun_Append("cust");
    m_server.Vardun_Replace("cust", "customerid", "XYZ");
    try {
        // XYZ already exists in cust, so the appended row breaks the customerid index.
        m_server.Vardun_TableUpdate("cust");
        FAIL() << "duplicate key committed";
    } catch (const EVardunError& e) {
        EXPECT_EQ(e.Message(), "Uniqueness of index CUSTOMERID is violated");
        EXPECT_EQ(m_server.Lasterror(), e.Message());
    }
    // Nothing was committed: still 5 rows.
    EXPECT_EQ(Committed("select * from cust").Rows.size(), 5u);
    // The forced tableupdate() would fail again; the revert clears it.
    EXPECT_THROW(m_server.Vardun_vfpfunc("tableupdate(.f.,.t.,\"cust\")"), EVardunError);
    m_server.Vardun_tablerevert("cust");
    m_server.Vardun_Append("cust");
    // After the revert, a new unique row commits, bringing the total to 6.
    m_server.Vardun_Replace("cust", "customerid", "NEWONE");
    EXPECT_TRUE(m_server.Vardun_vfpfunc("tableupdate(.f.,.t.,\"cust\")").toBool());
    EXPECT_EQ(Committed("select * from cust").Rows.size(), 6u);
}

// A buffered edit whose row was deleted by a statement in the meantime cannot be committed.
TEST_F(VardunWorkArea, CommittingARowDeletedElsewhereFails)
{
    m_server.Vardun_Net_Use("line");
    ASSERT_TRUE(m_server.Vardun_Locate("line", "seq=3"));
    m_server.Vardun_Replace("line", "qty", 9);
    m_server.Vardun_Query("delete from line where seq=3");
    EXPECT_THROW(m_server.Vardun_TableUpdate("line"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "Record is not available; it was deleted");
}

// Opening an alias twice needs two closes. A third close is ignored.
TEST_F(VardunWorkArea, OpenCountsAndImplicitOpens)
{
    m_server.Vardun_Net_Use("cust");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"XYZ\""));
    // The repeat open keeps the current row, XYZ.
    m_server.Vardun_Net_Use("cust"); // harmless: keeps the row
    EXPECT_EQ(Text("cust", "customerid"), "XYZ");
    m_server.Vardun_Close("cust");
    EXPECT_TRUE(m_server.IsOpen("cust"));
    EXPECT_EQ(Text("cust", "customerid"), "XYZ");
    m_server.Vardun_Close("cust");
    EXPECT_FALSE(m_server.IsOpen("cust"));
    m_server.Vardun_Close("cust"); // closing a closed alias is harmless

    // An alias closed and opened on another table reads that table.
    m_server.Vardun_Net_Use("cust", "a");
    ASSERT_TRUE(m_server.Vardun_Locate("a", "customerid==\"XYZ\""));
    EXPECT_EQ(Text("a", "customerid"), "XYZ");
    m_server.Vardun_Close("a");
    // With "a" closed, reading it tries to open a table named "a", which does not exist.
    EXPECT_THROW(m_server.Vardun_Read("a", "customerid"), EVardunError); // no table is named "a"
    m_server.Vardun_Net_Use("inv", "a");
    ASSERT_TRUE(m_server.Vardun_Locate("a", "invnumber=3"));
    EXPECT_EQ(Number("a", "invnumber"), 3);
    m_server.Vardun_Close("a");

    // A table method on an alias nobody opened opens the table of that name.
    EXPECT_TRUE(m_server.Vardun_Locate("inv", "invnumber=3"));
    EXPECT_EQ(Text("inv", "customerid"), "XYZ");
    EXPECT_THROW(m_server.Vardun_Net_Use("nosuch"), EVardunError);
    EXPECT_EQ(m_server.Lasterror(), "File 'nosuch.dbf' does not exist");
    // An unknown order tag makes the open fail; only the throw is checked.
    EXPECT_THROW(m_server.Vardun_Net_Use("cust", "c2", "nosuchtag"), EVardunError);
}

// Directory and extension are stripped, so any path names the table of that base name in the data
// folder.
TEST_F(VardunWorkArea, TableNamesAreBaseNamesInTheDataFolder)
{
    EXPECT_TRUE(m_server.Vardun_Net_Use("C:\\Vardun\\Data\\CUST.DBF"));
    EXPECT_TRUE(m_server.IsOpen("cust"));
    EXPECT_TRUE(m_server.Vardun_Net_Use("../elsewhere/inv", "i", ""));
    EXPECT_EQ(m_server.Vardun_Count("i"), 4);
}

// A DEFAULT fills appended and inserted rows, but not the empty value read for a missing row.
TEST_F(VardunWorkArea, ColumnDefaultsFillAppendedAndInsertedRows)
{
    TVardunEngine& e = m_server.Engine();
    // itemseq is AUTO and qty defaults to 1.
    e.CreateTable(TVfpTable::Define("item", "itemseq I AUTO, qty N(10,2) DEFAULT(1), note C(10)"));
    m_server.Vardun_Append("item");
    EXPECT_DOUBLE_EQ(m_server.Vardun_Read("item", "qty").toDouble(), 1.0);
    m_server.Vardun_TableUpdate("item");
    m_server.Vardun_Query("insert into item (itemseq, note) values (50, \"sql\")");
    // The appended row got itemseq 1 and qty 1. The insert kept its given 50 and also got qty 1.
    EXPECT_EQ(ResultRows(Committed("select itemseq, qty from item")), QStringList({"1|1", "50|1"}));
    // The default is the appended value only: a missing row still reads empty.
    EXPECT_DOUBLE_EQ(m_server.Vardun_vfpfunc("getfield(\"item\",\"qty\",\"itemseq\",7)").toDouble(), 0.0);
    // A numeric default on a character column is refused when the table is defined.
    EXPECT_THROW(TVfpTable::Define("bad", "name C(10) DEFAULT(1)"), EVardunError);
}

// Seek converts the key to the tag column's type. A text "3" finds invoice 3, and a failed seek
// leaves Eof.
TEST_F(VardunWorkArea, SeekConvertsTheKeyToTheTagColumn)
{
    m_server.Vardun_Net_Use("inv", "inv", "invnumber");
    QVariant key = QStringLiteral("3");
    EXPECT_TRUE(m_server.Vardun_Seek(key, "inv", "invnumber"));
    EXPECT_EQ(Text("inv", "customerid"), "XYZ");
    key = 99;
    EXPECT_FALSE(m_server.Vardun_Seek(key, "inv", "invnumber"));
    EXPECT_TRUE(m_server.Eof("inv"));
    m_server.Vardun_Net_Use("cust");
    key = QStringLiteral("AB");
    EXPECT_TRUE(m_server.Vardun_Seek(key, "cust", "customerid"));
    EXPECT_EQ(Text("cust", "orgname"), "Beta");
    key = QStringLiteral("abc");
    // "abc" does not find "ABC".
    EXPECT_FALSE(m_server.Vardun_Seek(key, "cust", "customerid")); // keys compare with letter case
}

// Read returns a QVariant typed by the column. Character values come padded to the width, and an
// empty date comes back as an empty QString.
TEST_F(VardunWorkArea, ReadGivesTypedValues)
{
    m_server.Vardun_Net_Use("cust");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"ABC\""));
    EXPECT_EQ(m_server.Vardun_Read("cust", "customerid"), QVariant(QStringLiteral("ABC       ")));
    EXPECT_EQ(m_server.Vardun_Read("cust", "type").toLongLong(), 1);
    EXPECT_DOUBLE_EQ(m_server.Vardun_Read("cust", "amount").toDouble(), 10.5);
    EXPECT_EQ(m_server.Vardun_Read("cust", "held").typeId(), QMetaType::Bool);
    EXPECT_EQ(m_server.Vardun_Read("cust", "posted"), QVariant(QString())); // the empty date
    EXPECT_EQ(m_server.Vardun_Read("cust", "stamp").toDateTime(), QDateTime(QDate(2026, 12, 10), QTime(8, 30)));
    EXPECT_EQ(m_server.Vardun_Read("cust", "note").toString(), "first");
    ASSERT_TRUE(m_server.Vardun_Locate("cust", "customerid==\"AB\""));
    EXPECT_EQ(m_server.Vardun_Read("cust", "posted").toDate(), QDate(2026, 12, 1));
    EXPECT_THROW(m_server.Vardun_Read("cust", "nosuch"), EVardunError);
    // An unknown column is reported as a variable not found.
    EXPECT_EQ(m_server.Lasterror(), "Variable 'NOSUCH' is not found");
}

// One Replace case: column, value, what CellText must read back or the expected message, and
// whether it must fail.
struct ReplaceCase {
    const char* column;
    QVariant value;
    const char* stored; // as read back with CellText, or the error message
    bool fails;
};

// Prints column, value type and value so failing cases can be told apart.
void PrintTo(const ReplaceCase& c, std::ostream* os)
{
    *os << c.column << " = " << c.value.typeName() << ' ' << c.value.toString().toStdString();
}

// Parameterised form of the work-area fixture; each instance receives one ReplaceCase.
class VardunReplaceCoercion : public VardunWorkArea, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(VardunReplaceCoercion, ConvertsOrRefuses)
{
    const ReplaceCase& c = GetParam();
    m_server.Vardun_Net_Use("line");
    // Each case first commits recdate as 2026-01-02, so clearing the date is a visible change.
    ASSERT_TRUE(m_server.Vardun_Locate("line", "seq=1"));
    m_server.Vardun_Replace("line", "recdate", QDate(2026, 1, 2));
    m_server.Vardun_TableUpdate("line");
    if (c.fails) {
        try {
            m_server.Vardun_Replace("line", c.column, c.value);
            FAIL() << "accepted " << c.column;
        } catch (const EVardunError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.stored));
        }
        // A refused value ends the case once its message is checked.
        return;
    }
    m_server.Vardun_Replace("line", c.column, c.value);
    m_server.Vardun_TableUpdate("line");
    // Close and reopen so the value is read back from what was committed, not from the buffer.
    m_server.Vardun_Close("line");
    m_server.Vardun_Net_Use("line");
    ASSERT_TRUE(m_server.Vardun_Locate("line", "seq=1"));
    EXPECT_EQ(CellText(m_server.Vardun_Read("line", c.column)), QString::fromUtf8(c.stored));
}

// Worked cases: 2.345 into qty rounds to 2 decimals, giving 2.35. The long text is cut to
// descrip's 30 characters. 12345 does not fit stage, and 1e9 does not fit qty.
const ReplaceCase kReplaceCases[] = {
    {"recdate", QString(), "", false}, // "" clears a date
    {"recdate", QDateTime(QDate(2026, 3, 4), QTime(17, 45)), "2026-03-04", false}, // time dropped
    {"recdate", QStringLiteral("2026-05-06"), "2026-05-06", false},
    {"logged", QDate(2026, 3, 4), "2026-03-04 00:00:00", false}, // D into T: midnight
    {"done", QStringLiteral(".T."), "T", false},
    {"done", QStringLiteral(".f."), "F", false},
    {"done", true, "T", false},
    {"servcardid", QStringLiteral("0042"), "42", false}, // digit text into N
    {"qty", 2.345, "2.35", false}, // rounded to the decimals
    {"qty", QStringLiteral(" 7.5 "), "7.5", false},
    {"descrip", QStringLiteral("a text much longer than thirty characters"), "a text much longer than thirty", false},
    {"descrip", 12.5, "12.5", false}, // number into text
    {"qty", QStringLiteral("abc"), "Data type mismatch", true},
    {"qty", true, "Data type mismatch", true},
    {"done", QStringLiteral("maybe"), "Data type mismatch", true},
    {"recdate", QStringLiteral("yesterday"), "Data type mismatch", true},
    {"qty", 1e9, "Numeric overflow", true},
    {"stage", 12345, "Numeric overflow", true},
    {"nosuch", 1, "Variable 'NOSUCH' is not found", true},
};

// Creates one test per entry of kReplaceCases.
INSTANTIATE_TEST_SUITE_P(VardunValues, VardunReplaceCoercion, ::testing::ValuesIn(kReplaceCases));

} // namespace
} // namespace vardun::test
