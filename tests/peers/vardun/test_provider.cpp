// The provider road: selects copied into TMemData with the catalogue's field types.
#include "VardunFixture.h"
#include "VardunProvider.h"

namespace vardun::test {
namespace {

// An empty subclass, so these tests are grouped under the VardunProvider name.
class VardunProvider : public VardunFixture {};

TEST_F(VardunProvider, SelectCopiesTypedTrimmedFields)
{
    TVardunProvider provider;
    provider.Open(m_folder);
    // The clock is set on the engine inside the provider, reached through Engine().
    provider.Engine().SetClock(FixedNow);
    TMemData data;
    // This overload fills the TMemData passed to it with one record per result row.
    provider.Select("select customerid, type, amount, held, posted, stamp, note from cust where customerid==\"ABC\"",
                    data);
    // ASSERT rather than EXPECT, because the field checks below read the single matching record.
    ASSERT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(data.FieldByName("customerid")->DataType(), ftString);
    // The field keeps the column's declared width of 10, while its value comes back as "ABC"
    // without the padding.
    EXPECT_EQ(data.FieldByName("customerid")->Size(), 10);
    EXPECT_EQ(data.FieldByName("customerid")->AsString(), "ABC");
    EXPECT_TRUE(IsIntegerType(data.FieldByName("type")->DataType()));
    EXPECT_EQ(data.FieldByName("type")->AsInteger(), 1);
    EXPECT_EQ(data.FieldByName("amount")->DataType(), ftFloat);
    EXPECT_DOUBLE_EQ(data.FieldByName("amount")->AsFloat(), 10.5);
    EXPECT_EQ(data.FieldByName("held")->DataType(), ftBoolean);
    EXPECT_FALSE(data.FieldByName("held")->AsBoolean());
    EXPECT_EQ(data.FieldByName("posted")->DataType(), ftDate);
    // The empty date {} becomes a null ftDate value, not a zero date.
    EXPECT_TRUE(data.FieldByName("posted")->IsNull()); // the empty date
    EXPECT_EQ(data.FieldByName("stamp")->DataType(), ftDateTime);
    EXPECT_EQ(data.FieldByName("note")->DataType(), ftMemo);
    EXPECT_EQ(data.FieldByName("note")->AsString(), "first");
}

TEST_F(VardunProvider, OuterJoinNullsAndRefusedStatements)
{
    TVardunProvider provider;
    provider.Open(m_folder);
    // This overload returns the data set instead of filling one that is passed in.
    auto data = provider.Select("select c.customerid, i.invnumber from cust c left outer join inv i "
                                "on c.customerid=i.customerid where c.type=2");
    // Both type=2 customers have no invoice, so the left join gives two rows with a null
    // invnumber.
    ASSERT_EQ(data->RecordCount(), 2);
    EXPECT_TRUE(data->FieldByName("invnumber")->IsNull());
    // Execute returns the number of rows changed: the two type=2 customers.
    EXPECT_EQ(provider.Execute("update cust set held=.T. where type=2"), 2);
    TMemData target;
    // The refused statement throws, and the target data set is left inactive.
    EXPECT_THROW(provider.Select("drop table cust", target), EVardunError);
    EXPECT_FALSE(target.Active());
    // The server's buffered row is not visible to the provider.
    m_server.Vardun_Net_Use("cust");
    // Append and Replace only buffer the new row in the server's work area.
    m_server.Vardun_Append("cust");
    m_server.Vardun_Replace("cust", "customerid", "PENDING");
    // Before TableUpdate the provider still counts the five fixture rows.
    EXPECT_EQ(provider.Select("select * from cust")->RecordCount(), 5);
    m_server.Vardun_TableUpdate("cust");
    // After TableUpdate the row is committed, and the provider sees six.
    EXPECT_EQ(provider.Select("select * from cust")->RecordCount(), 6);
}

} // namespace
} // namespace vardun::test
