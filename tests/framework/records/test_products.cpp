// Products with their price and code lists, product movements and scripts.
#include "Conduit_Script.h"
#include "fixtures.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Prices are held as a whole number of thousandths rounded to the nearest, so 12.3456 becomes
// 12346 thousandths and reads 12.346. Rounding rather than cutting off matters for 2.01, whose
// double is just under 2010 thousandths and would otherwise read 2.009. The 2147483.648 case is
// 2147483648 thousandths, one past the largest 32-bit signed value, so the store is wider than 32
// bits.
TEST(RecordsProduct, SellPricesKeepTheNearestThousandth)
{
    struct Case {
        double set;
        double read;
    };
    const Case cases[] = {
        {9.99, 9.99},
        {2.01, 2.01}, // 2009.999... thousandths as a double
        {1.15, 1.15},
        {12.3456, 12.346},
        {12.3454, 12.345},
        {-1.0005, -1.001},
        {-1.0004, -1},
        {0.0004, 0},
        {2147483.647, 2147483.647},
        {2147483.648, 2147483.648}, // beyond 32 bits of thousandths
        {987654321012.345, 987654321012.345},
    };
    // Each case builds fresh products so that no earlier case's list carries over.
    for (const Case& c : cases) {
        TProduct product(nullptr, caSource);
        product.SetSellPrice(0, c.set);
        EXPECT_EQ(product.GetSellPrice(0), c.read) << c.set;
        // The stored price survives the XML form.
        TProduct copy(nullptr, caTarget);
        copy.Assign(&product);
        EXPECT_EQ(copy.GetSellPrice(0), c.read) << c.set;
    }
}

TEST(RecordsProduct, PriceListGrowsAndReadsZeroOutside)
{
    TProduct product(nullptr, caSource);
    // Setting index 2 on an empty list grows it to three entries, and indexes 0 and 1 read as
    // zero.
    product.SetSellPrice(2, 9.99);
    EXPECT_EQ(product.SellPriceCount(), 3);
    // Setting a price leaves the separate code list empty.
    EXPECT_EQ(product.ProductCodeCount(), 0);
    EXPECT_EQ(product.GetSellPrice(0), 0);
    EXPECT_EQ(product.GetSellPrice(1), 0);
    EXPECT_EQ(product.GetSellPrice(2), 9.99);
    // Reads past the end or at a negative index give 0 and, unlike the maintenance counters, do
    // not grow the list. The count is still 3 at the end.
    EXPECT_EQ(product.GetSellPrice(5), 0);
    EXPECT_EQ(product.GetSellPrice(-1), 0);

    // A negative index throws EListError, while NaN and a value too large to hold in thousandths
    // throw EConvertError. Index 7 is past the end, yet the count stays 3, so the value is checked
    // before the list grows.
    EXPECT_THROW(product.SetSellPrice(-1, 1), EListError);
    EXPECT_THROW(product.SetSellPrice(7, std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(product.SetSellPrice(7, 1e300), EConvertError);
    EXPECT_EQ(product.SellPriceCount(), 3);
}

TEST(RecordsProduct, CodeListGrowsAndReadsEmptyOutside)
{
    TProduct product(nullptr, caSource);
    // Setting index 1 grows the code list to two, and the gap at 0 reads empty.
    product.SetProductCode(1, QStringLiteral("B"));
    EXPECT_EQ(product.ProductCodeCount(), 2);
    EXPECT_TRUE(product.GetProductCode(0).isEmpty());
    EXPECT_EQ(product.GetProductCode(1), QStringLiteral("B"));
    // Code lookups mirror the price list: reads outside the list give an empty string, a negative
    // write throws, and the price list stays at zero entries.
    EXPECT_TRUE(product.GetProductCode(-1).isEmpty());
    EXPECT_TRUE(product.GetProductCode(2).isEmpty());
    EXPECT_THROW(product.SetProductCode(-1, QStringLiteral("X")), EListError);
    EXPECT_EQ(product.ProductCodeCount(), 2);
    EXPECT_EQ(product.SellPriceCount(), 0);
}

TEST(RecordsProduct, ListsAreWrittenOnlyWhenNotEmpty)
{
    TProduct product(nullptr, caSource);
    // An empty list writes no element at all, not even an empty wrapper.
    QString xml = product.ToXML(QStringLiteral("TProduct"));
    EXPECT_FALSE(xml.contains(QStringLiteral("SELLPRICE")));
    EXPECT_FALSE(xml.contains(QStringLiteral("PRODUCTCODE")));
    // Setting index 10000 writes all 10001 entries, with the gap written as zeros. Entry names are
    // an underscore plus the index padded to at least four digits, so 9999 fits in four and 10000
    // is written in full as five.
    product.SetSellPrice(10000, 1);
    xml = product.ToXML(QStringLiteral("TProduct"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<_9999>0</_9999>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<_10000>1</_10000>")));
}

// Reads a product fragment into a product that has prices 1, 2 and codes A, B.
struct ListCase {
    const char* name;
    QString children;
    // prices and codes are the whole lists expected after reading, in index order.
    std::vector<double> prices;
    QStringList codes;
};

class RecordsProductLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(RecordsProductLists, FromXML)
{
    const ListCase& c = GetParam();
    TProduct product(nullptr, caSource);
    // These preset entries show that reading merges into the existing lists. Entries that the
    // fragment does not name keep 1, 2, A and B.
    product.SetSellPrice(0, 1);
    product.SetSellPrice(1, 2);
    product.SetProductCode(0, QStringLiteral("A"));
    product.SetProductCode(1, QStringLiteral("B"));
    // The case's children take the place of %1. An empty QString leaves a fragment that holds only
    // the ID.
    product.FromXML(QStringLiteral("<TProduct><ID>P</ID>%1</TProduct>").arg(c.children));
    std::vector<double> prices;
    for (int i = 0; i < product.SellPriceCount(); ++i)
        prices.push_back(product.GetSellPrice(i));
    QStringList codes;
    for (int i = 0; i < product.ProductCodeCount(); ++i)
        codes << product.GetProductCode(i);
    EXPECT_EQ(prices, c.prices);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(product.ID, QStringLiteral("P"));
}

// In the cases below, _0001 overwrites price 2 with 12.5, and _0003 grows the list to four with
// index 2 read as 0. Lower-case list names are not read as lists. An entry name that is no number
// goes to index 0, and text that is no number reads 0. Huge indexes and the out-of-range price
// 1e300 are skipped without growing the list, and later entries are still read. Bare numeric names
// work the same as underscored ones, even mixed in one list.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsProductLists,
    ::testing::Values(
        ListCase{"NamedIndexesOverwrite",
                 QStringLiteral("<SELLPRICE><_0001>12.5</_0001><_0003>4</_0003></SELLPRICE>"
                                "<PRODUCTCODE><_0000>Z</_0000></PRODUCTCODE>"),
                 {1, 12.5, 0, 4},
                 {"Z", "B"}},
        ListCase{"LowerCaseListNameIsNotAList",
                 QStringLiteral("<sellprice><_0000>9</_0000></sellprice><productcode><_0000>Q</_0000></productcode>"),
                 {1, 2},
                 {"A", "B"}},
        ListCase{"NameThatIsNoNumberIsIndexZero",
                 QStringLiteral("<SELLPRICE><PRICE>7</PRICE></SELLPRICE><PRODUCTCODE><X>Y</X></PRODUCTCODE>"),
                 {7, 2},
                 {"Y", "B"}},
        ListCase{"TextThatIsNoNumberIsZero",
                 QStringLiteral("<SELLPRICE><_0001>abc</_0001></SELLPRICE>"),
                 {1, 0},
                 {"A", "B"}},
        ListCase{"HugeIndexesAreIgnored",
                 QStringLiteral("<SELLPRICE><_2000000000>5</_2000000000></SELLPRICE>"
                                "<PRODUCTCODE><_100000>Q</_100000></PRODUCTCODE>"),
                 {1, 2},
                 {"A", "B"}},
        ListCase{"PriceOutOfRangeIsIgnored",
                 QStringLiteral("<SELLPRICE><_0000>1e300</_0000><_0001>3</_0001></SELLPRICE>"),
                 {1, 3},
                 {"A", "B"}},
        ListCase{"BareIndexNames",
                 QStringLiteral("<SELLPRICE><0001>12.5</0001><0003>4</0003></SELLPRICE>"
                                "<PRODUCTCODE><0000>Z</0000></PRODUCTCODE>"),
                 {1, 12.5, 0, 4},
                 {"Z", "B"}},
        ListCase{"BothNameFormsInOneList",
                 QStringLiteral("<SELLPRICE><0000>3</0000><_0002>5</_0002></SELLPRICE>"
                                "<PRODUCTCODE><_0001>Y</_0001><0002>X</0002></PRODUCTCODE>"),
                 {3, 2, 5},
                 {"A", "Y", "X"}},
        ListCase{
            "BareHugeIndexIsIgnored", QStringLiteral("<SELLPRICE><100000>5</100000></SELLPRICE>"), {1, 2}, {"A", "B"}},
        ListCase{"NoListsKeepTheEntries", QString(), {1, 2}, {"A", "B"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// A script may hand over a product in the bare-index form that XML itself cannot hold.
TEST(RecordsProduct, FragmentWithBareIndexNamesIsRead)
{
    TProduct product(nullptr, caSource);
    // A single bare-index price read into an empty product gives a list of one.
    product.FromXML(QStringLiteral("<TProduct><ID>P9</ID><SELLPRICE><0000>10</0000></SELLPRICE></TProduct>"));
    EXPECT_EQ(product.ID, QStringLiteral("P9"));
    ASSERT_EQ(product.SellPriceCount(), 1);
    EXPECT_EQ(product.GetSellPrice(0), 10);

    // Whitespace between elements does not turn into entries, and &amp; in the description decodes
    // to a plain ampersand.
    product.FromXML(QStringLiteral("<TProduct>\n  <ID>P10</ID>\n  <DESCRIPTION>Filter &amp; seal</DESCRIPTION>\n"
                                   "  <SELLPRICE>\n    <0000>10</0000>\n    <0001>12.5</0001>\n  </SELLPRICE>\n"
                                   "  <PRODUCTCODE>\n    <0000>ALT-A</0000>\n  </PRODUCTCODE>\n</TProduct>"));
    EXPECT_EQ(product.ID, QStringLiteral("P10"));
    EXPECT_EQ(product.Description, QStringLiteral("Filter & seal"));
    // Two prices are named this time, so the list grows from the one entry left by the first
    // fragment to two.
    ASSERT_EQ(product.SellPriceCount(), 2);
    EXPECT_EQ(product.GetSellPrice(0), 10);
    EXPECT_EQ(product.GetSellPrice(1), 12.5);
    EXPECT_EQ(product.ProductCodeCount(), 1);
    EXPECT_EQ(product.GetProductCode(0), QStringLiteral("ALT-A"));

    // Written back in the form XML can hold, it reads the same.
    TProduct copy(nullptr, caTarget);
    // Assign writes the underscored names, as the contains check shows, and the copy writes the
    // same text as the source.
    copy.Assign(&product);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TProduct")), product.ToXML(QStringLiteral("TProduct")));
    EXPECT_TRUE(copy.ToXML(QStringLiteral("TProduct")).contains(QStringLiteral("<_0001>12.5</_0001>")));
}

TEST(RecordsProduct, NegativeIndexInTheTextIsAnIndexError)
{
    TProduct product(nullptr, caSource);
    product.SetSellPrice(0, 1);
    // The name _-0001 reads as index -1, which throws EListError like a negative write. The checks
    // after it show that the existing price 1 survives the throw.
    EXPECT_THROW(product.FromXML(QStringLiteral("<TProduct><SELLPRICE><_-0001>5</_-0001></SELLPRICE></TProduct>")),
                 EListError);
    EXPECT_EQ(product.SellPriceCount(), 1);
    EXPECT_EQ(product.GetSellPrice(0), 1);
}

TEST(RecordsProduct, MissingElementsAndAccounts)
{
    TProduct product(nullptr, caSource);
    // FillProduct sets these fields first. Reading a fragment that lacks them clears them:
    // CostPrice becomes 0 and the accounts become empty. Text that is no boolean leaves NonStock
    // false. Single fields are reset, unlike the lists, which merge.
    FillProduct(product);
    product.FromXML(QStringLiteral("<TProduct><ID>X</ID><NONSTOCK>abc</NONSTOCK></TProduct>"));
    EXPECT_FALSE(product.NonStock);
    EXPECT_EQ(product.CostPrice, 0);
    EXPECT_TRUE(product.AssetAccount.isEmpty());
    EXPECT_TRUE(product.ExpenseAccount.isEmpty());
    // A lower-case accounts/income element still sets IncomeAccount, unlike the lower-case list
    // names above.
    product.FromXML(QStringLiteral("<TProduct><accounts><income>4-2000</income></accounts></TProduct>"));
    EXPECT_EQ(product.IncomeAccount, QStringLiteral("4-2000"));
}

TEST(RecordsProduct, AsString)
{
    TProduct product(nullptr, caSource);
    product.ID = QStringLiteral("WID-1");
    product.Description = QStringLiteral("Widget");
    // AsString stays empty until the record has an action. With caNew it gives "ID : Description".
    EXPECT_TRUE(product.AsString().isEmpty());
    product.SetAction(caNew);
    EXPECT_EQ(product.AsString(), QStringLiteral("WID-1 : Widget"));

    TProductMovement movement(nullptr, caSource);
    movement.SetKeyData(QStringLiteral("M1"));
    // A movement's AsString stays empty under each of the four actions tried.
    for (TConduitAction action : {caRead, caNew, caUpdate, caDelete}) {
        movement.SetAction(action);
        EXPECT_TRUE(movement.AsString().isEmpty());
    }
}

TEST(RecordsScript, AsStringShowsTheFirstLineThatIsNotBlank)
{
    struct Case {
        QStringList lines;
        const char* expected;
    };
    // Blank lines are skipped, and the first line with text is kept with its leading spaces,
    // followed by " ...". With no lines, or only spaces and tabs, the text shows "(empty)".
    const Case cases[] = {
        {{"", "   ", "  begin", "end"}, "S1 :   begin ..."},
        {{}, "S1 : (empty) ..."},
        {{"", " \t "}, "S1 : (empty) ..."},
    };
    for (const Case& c : cases) {
        TScriptRecord script(nullptr, caSource);
        script.ID = QStringLiteral("S1");
        script.Script = c.lines;
        EXPECT_TRUE(script.AsString().isEmpty());
        script.SetAction(caUpdate);
        EXPECT_EQ(script.AsString(), QString::fromUtf8(c.expected));
    }
    // The class is registered under the name TScript, not the C++ type name, and shows Script as
    // its display name.
    EXPECT_EQ(TScriptRecord::StaticClass()->ClassName(), QStringLiteral("TScript"));
    EXPECT_EQ(TScriptRecord::StaticClass()->DisplayName(), QStringLiteral("Script"));
}

} // namespace
