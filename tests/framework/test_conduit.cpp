/*
 * Tests a conduit that loads records from a source and a target fake account, pairs them by key,
 * and exposes the pairs by index. Each test works on its own fixture: source and target are fake
 * accounts whose Rows are set before Load, and whose Calls lists record which load hooks ran. Load
 * runs each account's hooks, builds one pair per key, picks a default user action per pair and
 * reports the pair count through OnLog. The other tests call AddPair, Pair and PairItem directly
 * without loading, to check lookup, placeholders and out-of-range access.
 */
#include "test_kinds.h"
#include <gtest/gtest.h>

namespace {

// Fields are built in declaration order, so both accounts exist before the conduit takes their
// addresses.
struct ConduitFixture : ::testing::Test {
    TFakeAccount source{nullptr};
    TFakeAccount target{nullptr};
    TTestConduit conduit{&source, &target};
    QStringList log;
    void SetUp() override
    {
        // Every log line is collected in log, and each one must come from this conduit, so any
        // message raised elsewhere fails the test.
        conduit.OnLog = [this](TBaseClass* sender, const QString& msg) {
            EXPECT_EQ(sender, &conduit);
            log << msg;
        };
    }
};

TEST_F(ConduitFixture, DefaultUserActionsAfterLoad)
{
    struct Case {
        const char* name;
        QList<FakeRow> sourceRows;
        QList<FakeRow> targetRows;
        quint8 expected;
    };
    // Each case gives at most one row per side under key "K", so Load always yields a single pair;
    // only the sides present, their change actions and the version text vary. Versions "A" and "a"
    // count as different, so version comparison is case-exact and such a pair is left unprocessed.
    const Case cases[] = {
        {"both changed, equal versions", {{"K", "A", caNew}}, {{"K", "A", caUpdate}}, uaMarkAsUpdated},
        {"both changed, versions differ in case", {{"K", "A", caNew}}, {{"K", "a", caNew}}, uaDoNotProcess},
        {"only source", {{"K", "A", caNew}}, {}, uaSourceUpdatesTarget},
        {"only target", {}, {{"K", "A", caUpdate}}, uaTargetUpdatesSource},
    };
    // The same conduit is loaded again for every case, which relies on Load replacing the previous
    // pairs rather than adding to them.
    for (const Case& c : cases) {
        source.Rows = c.sourceRows;
        target.Rows = c.targetRows;
        conduit.Load();
        ASSERT_EQ(conduit.PairCount(), 1) << c.name;
        EXPECT_EQ(conduit.UserAction(0), c.expected) << c.name;
        EXPECT_TRUE(conduit.Process(0)) << c.name;
    }
}

TEST_F(ConduitFixture, LoadCallsHooksInOrderAndLogsCount)
{
    source.Rows = {{"S1", "1", caNew}, {"S2", "1", caUpdate}};
    target.Rows = {{"T1", "1", caNew}};
    conduit.Load();
    // The digit after each hook name is the account's position, 0 for source and 1 for target;
    // each account runs BeforeLoad, LoadConduit and AfterLoad in that order.
    EXPECT_EQ(source.Calls, (QStringList{"BeforeLoad0", "LoadConduit0", "AfterLoad0"}));
    EXPECT_EQ(target.Calls, (QStringList{"BeforeLoad1", "LoadConduit1", "AfterLoad1"}));
    // No key appears on both sides, so S1, S2 and T1 each get their own pair: 2 + 1 = 3.
    EXPECT_EQ(conduit.PairCount(), 3);
    ASSERT_FALSE(log.isEmpty());
    // The count line uses the item class's display name, "TestItem", followed by the pair count.
    EXPECT_EQ(log.last(), QStringLiteral("TestItem : 3 items for processing."));
}

TEST_F(ConduitFixture, EmptyLoadLogsZero)
{
    conduit.Load();
    EXPECT_EQ(conduit.PairCount(), 0);
    // Even with nothing loaded, exactly one line is logged, and it reports zero.
    EXPECT_EQ(log, QStringList{QStringLiteral("TestItem : 0 items for processing.")});
}

TEST_F(ConduitFixture, SecondLoadFreesEveryPair)
{
    source.Rows = {{"S1", "1", caNew}, {"S2", "1", caNew}};
    conduit.Load();
    // Clearing Process on the first pair gives the second Load a changed pair to discard, not just
    // fresh ones.
    conduit.SetProcess(0, false);
    TConduitItem* first = conduit.PairItem(caSource, 0);
    ASSERT_NE(first, nullptr);
    source.Rows = {{"S3", "1", caNew}};
    conduit.Load();
    ASSERT_EQ(conduit.PairCount(), 1);
    // The new pair holds only S3, so nothing from the first load is left over.
    EXPECT_EQ(conduit.PairItem(caSource, 0)->KeyData(), QStringLiteral("S3"));
}

TEST_F(ConduitFixture, PluginExceptionEndsLoadAndKeepsPairs)
{
    source.Rows = {{"S1", "1", caNew}};
    target.Rows = {{"T1", "1", caNew}};
    target.LoadThrows = true;
    EXPECT_THROW(conduit.Load(), Exception);
    // Both single-row loads ran before the target's hook threw, so their pairs stay in the
    // conduit.
    EXPECT_EQ(conduit.PairCount(), 2);
    // AfterLoad runs only once both accounts have loaded, so the source never reaches it.
    EXPECT_FALSE(source.Calls.contains(QStringLiteral("AfterLoad0")));
    // The count line is written only when Load finishes, so an aborted load logs nothing.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ConduitFixture, IndexOfKeyIsCaseExact)
{
    conduit.AddPair(caSource, QStringLiteral("abc"));
    conduit.AddPair(caSource, QStringLiteral("ABC"));
    conduit.AddPair(caSource, QStringLiteral("ABC"));
    struct Case {
        const char* key;
        int index;
    };
    // "ABC" was added twice, and the lookup returns the first of those pairs. Case, a trailing
    // blank or an empty key never match.
    const Case cases[] = {{"abc", 0}, {"ABC", 1}, {"Abc", -1}, {"abc ", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(conduit.IndexOfKey(caSource, QString::fromLatin1(c.key)), c.index) << c.key;
    // Pairs added on the source side leave the target keys empty, so a target search for a source
    // key finds nothing.
    EXPECT_EQ(conduit.IndexOfKey(caTarget, QStringLiteral("abc")), -1);
}

TEST_F(ConduitFixture, AddPairOnTargetLeavesSourcePlaceholder)
{
    conduit.AddPair(caSource, QStringLiteral("first"));
    // AddPair appends a new pair, here at index 1, rather than filling the empty target slot of
    // pair 0.
    TConduitItem* item = conduit.AddPair(caTarget, QStringLiteral("X"));
    ASSERT_EQ(conduit.PairCount(), 2);
    EXPECT_EQ(conduit.PairItem(caTarget, 1), item);
    EXPECT_EQ(item->KeyData(), QStringLiteral("X"));
    EXPECT_EQ(item->Account(), caTarget);
    // The side that was not named gets a placeholder record: empty key and the read action.
    TConduitItem* placeholder = conduit.PairItem(caSource, 1);
    EXPECT_TRUE(placeholder->KeyData().isEmpty());
    EXPECT_EQ(placeholder->Action(), caRead);
}

// The side a reload leaves empty gets its record when first asked for: the key the scan gave that
// side is the record's, and until then the pair answers for it as an empty record would.
TEST_F(ConduitFixture, EmptySideKeepsItsKeyUntilItsRecordIsMade)
{
    conduit.AddPair(caSource, QStringLiteral("S1"));
    TConduitItemPair* pair = conduit.Pair(0);
    pair->SetKeyData(caTarget, QStringLiteral("T1"));
    EXPECT_EQ(pair->KeyData(caTarget), QStringLiteral("T1"));
    EXPECT_EQ(pair->Action(caTarget), caRead);
    EXPECT_FALSE(pair->Version(caTarget).isValid());
    EXPECT_EQ(conduit.IndexOfKey(caTarget, QStringLiteral("T1")), 0);

    TConduitItem* made = pair->Items(caTarget);
    EXPECT_EQ(made->KeyData(), QStringLiteral("T1"));
    EXPECT_EQ(made->Owner(), pair);
    EXPECT_EQ(made->Account(), caTarget);
    EXPECT_EQ(pair->Items(caTarget), made); // made once
    // Once the record exists, the pair's setter writes through to it instead of keeping its own
    // copy of the key.
    pair->SetKeyData(caTarget, QStringLiteral("T2"));
    EXPECT_EQ(made->KeyData(), QStringLiteral("T2"));
}

TEST_F(ConduitFixture, PlainAccessByIndex)
{
    conduit.AddPair(caSource, QStringLiteral("A"));
    conduit.SetUserAction(0, uaDoNotProcess);
    conduit.SetProcess(0, false);
    EXPECT_EQ(conduit.UserAction(0), uaDoNotProcess);
    EXPECT_FALSE(conduit.Process(0));
    // Every index accessor checks its range and returns nullptr for indexes past the end or below
    // zero.
    EXPECT_EQ(conduit.Pair(5), nullptr);
    EXPECT_EQ(conduit.PairItem(caSource, -1), nullptr);
    conduit.SetUserAction(7, 1); // out of range: ignored
    conduit.RemovePair(0);
    EXPECT_EQ(conduit.PairCount(), 0);
}

TEST_F(ConduitFixture, FiltersAccountsAndClassFunctions)
{
    EXPECT_EQ(conduit.Account(caSource), &source);
    EXPECT_EQ(conduit.Account(caTarget), &target);
    EXPECT_TRUE(conduit.Filter(caSource).isEmpty());
    // Filters are stored per side, so setting the target's leaves the source's empty.
    conduit.SetFilter(caTarget, QStringLiteral("x = 1"));
    EXPECT_EQ(conduit.Filter(caTarget), QStringLiteral("x = 1"));
    EXPECT_TRUE(conduit.Filter(caSource).isEmpty());
    EXPECT_EQ(conduit.ItemClass(), TTestItem::StaticClass());
    EXPECT_TRUE(conduit.HasDisplayValue());
    EXPECT_FALSE(conduit.HasDisplayDate());
    EXPECT_TRUE(conduit.AcceptItem(nullptr));
    // The base hooks of the test conduit accept any record, even null, and offer no filter frame.
    EXPECT_EQ(conduit.CreateFilterFrame(nullptr), nullptr);
}

TEST(Conduit, LogAndProgressWithoutHandlersDoNothing)
{
    // Both accounts may be null when nothing is loaded.
    TTestConduit conduit(nullptr, nullptr);
    conduit.Log(QStringLiteral("x"));
    // With no OnLog or OnProgress set, both calls return without doing anything.
    conduit.Progress(caSource, 1, 1, QStringLiteral("y"));
    int calls = 0;
    // The handler receives the arguments unchanged and in the same order as the Progress call.
    conduit.OnProgress = [&](TConduit* sender, TConduitAccount side, int total, int position, const QString& msg) {
        ++calls;
        EXPECT_EQ(sender, &conduit);
        EXPECT_EQ(side, caTarget);
        EXPECT_EQ(total, 4);
        EXPECT_EQ(position, 2);
        EXPECT_EQ(msg, QStringLiteral("m"));
    };
    conduit.Progress(caTarget, 4, 2, QStringLiteral("m"));
    EXPECT_EQ(calls, 1);
}

TEST(Conduit, BitmapOfARecordClassWithoutPictureIsNull)
{
    TTestConduit conduit(nullptr, nullptr);
    // The test record class supplies no picture, so the conduit's bitmap stays null.
    EXPECT_TRUE(conduit.GetBitmap().isNull());
}

} // namespace
