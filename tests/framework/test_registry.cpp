/*
 * Tests the conduit and account registries, the program and profile folders set at startup, store
 * creation, and the SplitText tokenizer, each through public calls and the startup-message queue.
 * TEST_KIND builds local record kinds and conduits so that each registered conduit has its own
 * display name, which lets order and name clashes be checked. The fixture empties the
 * startup-message queue before and after each test. A test that expects messages must send them to
 * its own TScriptedPrompt and then check that the queue is empty. The global registries outlive
 * single tests, so their test only compares counts with what was there before.
 */
#include "Prompt.h"
#include "test_kinds.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Record kinds and conduits with their own display names, for registry order.
#define TEST_KIND(Name, Display)                                                                                       \
    class T##Name##Item : public TConduitItem {                                                                        \
        TW_CLASS(TConduitItemClassInfo)                                                                                \
    public:                                                                                                            \
        using TConduitItem::TConduitItem;                                                                              \
    };                                                                                                                 \
    TW_DEFINE_ITEM_CLASS(T##Name##Item, TConduitItem, QStringLiteral(Display))                                         \
    class T##Name##Conduit : public TConduit {                                                                         \
        TW_CLASS(TConduitClassInfo)                                                                                    \
    public:                                                                                                            \
        using TConduit::TConduit;                                                                                      \
    };                                                                                                                 \
    TW_DEFINE_CONDUIT_CLASS(T##Name##Conduit, TConduit, T##Name##Item, false, false)

// Alpha and AlphaAgain differ only in the case of their display names, which
// SecondDisplayNameIsIgnored uses to show that the registry matches names regardless of case.
TEST_KIND(Alpha, "Alpha")
TEST_KIND(Beta, "Beta")
TEST_KIND(Gamma, "Gamma")
TEST_KIND(Delta, "Delta")
TEST_KIND(AlphaAgain, "ALPHA")

struct RegistryFixture : ::testing::Test {
    // Flushing in both SetUp and TearDown keeps messages queued by earlier tests out of this one,
    // and keeps this test's messages out of the next.
    void SetUp() override { ShowMessagesTo(nullptr); }
    void TearDown() override { ShowMessagesTo(nullptr); }
    // Drops the messages collected so far.
    static void ShowMessagesTo(IPrompt* prompt)
    {
        // With no prompt given, the pending messages go to this local prompt and are lost with it.
        TScriptedPrompt sink;
        // The scope makes this prompt the one ShowStartupMessages reports to; the tests then
        // expect StartupMessages() to be empty, so showing the messages also empties the queue.
        TPromptScope scope(prompt ? prompt : &sink);
        ShowStartupMessages();
    }
};

// Registration sorts by ascending priority, not by call order: priorities 20, 10 and 30 give Beta
// (10), Alpha (20), Gamma (30), and distinct priorities queue no message.
TEST_F(RegistryFixture, ConduitsKeepAscendingPriority)
{
    TConduitFactory factory;
    factory.Register(TAlphaConduit::StaticClass(), 20);
    factory.Register(TBetaConduit::StaticClass(), 10);
    factory.Register(TGammaConduit::StaticClass(), 30);
    ASSERT_EQ(factory.Count(), 3);
    EXPECT_EQ(factory.GetName(0), QStringLiteral("Beta"));
    EXPECT_EQ(factory.GetName(1), QStringLiteral("Alpha"));
    EXPECT_EQ(factory.GetName(2), QStringLiteral("Gamma"));
    EXPECT_EQ(factory.GetPriority(0), 10);
    EXPECT_EQ(factory.GetPriority(2), 30);
    EXPECT_EQ(factory.GetClass(1), TAlphaConduit::StaticClass());
    EXPECT_TRUE(StartupMessages().isEmpty());
}

// Entries of equal priority keep their registration order, and each clash with an earlier entry of
// the same priority is queued: Beta meets Alpha (one message) and Delta meets Alpha and Beta
// (two).
TEST_F(RegistryFixture, EqualPriorityIsReportedAndKeepsOrder)
{
    TConduitFactory factory;
    factory.Register(TAlphaConduit::StaticClass(), 10);
    factory.Register(TGammaConduit::StaticClass(), 20);
    factory.Register(TBetaConduit::StaticClass(), 10);
    factory.Register(TDeltaConduit::StaticClass(), 10);
    EXPECT_EQ(factory.GetName(0), QStringLiteral("Alpha"));
    EXPECT_EQ(factory.GetName(1), QStringLiteral("Beta"));
    EXPECT_EQ(factory.GetName(2), QStringLiteral("Delta"));
    EXPECT_EQ(factory.GetName(3), QStringLiteral("Gamma"));

    TScriptedPrompt prompt;
    ShowMessagesTo(&prompt);
    // The priority is shown padded to four digits, so 10 becomes 0010, and the messages come in
    // the order of the entries.
    EXPECT_EQ(prompt.Messages,
              (QStringList{
                  "Beta has the same Priority (0010) as Alpha",
                  "Delta has the same Priority (0010) as Alpha",
                  "Delta has the same Priority (0010) as Beta",
              }));
    EXPECT_TRUE(StartupMessages().isEmpty());
}

// A class whose display name equals an existing one regardless of case is dropped, even at
// priority 5, which would have sorted it first. Registering the same class again adds nothing, and
// neither case queues a message.
TEST_F(RegistryFixture, SecondDisplayNameIsIgnored)
{
    TConduitFactory factory;
    factory.Register(TAlphaConduit::StaticClass(), 10);
    factory.Register(TAlphaAgainConduit::StaticClass(), 5);
    factory.Register(TAlphaConduit::StaticClass(), 10);
    ASSERT_EQ(factory.Count(), 1);
    EXPECT_EQ(factory.GetClass(0), TAlphaConduit::StaticClass());
    EXPECT_TRUE(StartupMessages().isEmpty());
}

TEST_F(RegistryFixture, FindAndCreateConduit)
{
    TConduitFactory factory;
    factory.Register(TBetaConduit::StaticClass(), 10);
    // Lookup ignores case but not surrounding blanks: "bEtA" finds Beta, while "Beta " finds
    // nothing.
    EXPECT_EQ(factory.FindClass(QStringLiteral("bEtA")), TBetaConduit::StaticClass());
    EXPECT_EQ(factory.FindClass(QStringLiteral("Beta ")), nullptr);
    TFakeAccount source(nullptr), target(nullptr);
    // CreateConduit looks the name up by the same rule and gives the new conduit the two accounts
    // passed in; the caller owns the result.
    std::unique_ptr<TConduit> conduit = factory.CreateConduit(QStringLiteral("BETA"), &source, &target);
    ASSERT_NE(conduit, nullptr);
    EXPECT_EQ(conduit->ClassName(), QStringLiteral("TBetaConduit"));
    EXPECT_EQ(conduit->Account(caTarget), &target);
    // An unknown name throws EFrameworkError, and its message contains the name in double quotes.
    try {
        factory.CreateConduit(QStringLiteral("Nothing"), &source, &target);
        FAIL() << "an unregistered name must raise";
    } catch (const EFrameworkError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Nothing\""))) << e.what();
    }
}

// The account registry keeps registration order, with no priority, and skips a class that is
// already there, so Other, Fake, Other gives two entries.
TEST_F(RegistryFixture, PluginsByNameInRegistrationOrder)
{
    QTemporaryDir dir;
    TAcctData store;
    store.Open(dir.path(), dir.path(), true, false, true);
    TAccountFactory factory;
    factory.Register(TOtherAccount::StaticClass());
    factory.Register(TFakeAccount::StaticClass());
    factory.Register(TOtherAccount::StaticClass());
    ASSERT_EQ(factory.Count(), 2);
    EXPECT_EQ(factory.GetName(0), QStringLiteral("Other"));
    EXPECT_EQ(factory.GetName(1), QStringLiteral("Fake"));
    EXPECT_EQ(factory.FindClass(QStringLiteral("FAKE")), TFakeAccount::StaticClass());

    // Without an instance name, the account's config name is the class display name, and creating
    // it calls LoadConfig exactly once.
    std::unique_ptr<TAccount> plain = factory.CreateAccount(QStringLiteral("fake"), &store);
    EXPECT_EQ(plain->ConfigName(), QStringLiteral("Fake"));
    EXPECT_EQ(static_cast<TFakeAccount*>(plain.get())->Calls, QStringList{QStringLiteral("LoadConfig")});

    // The instance's settings are read from its own file.
    TAccountConfig second(dir.path(), QStringLiteral("Fake 2"));
    // The capability is written to the settings of the instance named "Fake 2" before any account
    // exists, so only that instance may report it.
    second.WriteSection(QStringLiteral("Capabilities"), {QStringLiteral("TestItem=noRead")}, false);
    std::unique_ptr<TAccount> instance = factory.CreateAccount(QStringLiteral("Fake"), &store,
                                                               QStringLiteral("Fake 2"));
    EXPECT_EQ(instance->ConfigName(), QStringLiteral("Fake 2"));
    EXPECT_EQ(instance->CapabilityList(), QStringList{QStringLiteral("TestItem=noRead")});
    EXPECT_TRUE(plain->CapabilityList().isEmpty());

    // A class name that was never registered throws.
    EXPECT_THROW(factory.CreateAccount(QStringLiteral("Vardun"), &store), EFrameworkError);
}

TEST_F(RegistryFixture, GlobalRegistriesAndMacros)
{
    // The global registry may already hold entries from other tests, so registering Fake twice is
    // checked to add at most one entry to this count.
    const int before = AccountFactory().Count();
    AccountFactory().Register(TFakeAccount::StaticClass());
    AccountFactory().Register(TFakeAccount::StaticClass());
    EXPECT_EQ(AccountFactory().Count(), std::max(before, 1));
    // ConduitFactory hands back the same object on every call.
    EXPECT_EQ(&ConduitFactory(), &ConduitFactory());
}

// ---- program paths ---------------------------------------------------------------------------------

TEST_F(RegistryFixture, ProfileFolders)
{
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    struct Case {
        const char* name;
        bool taken;
    };
    // Only plain names become profiles: a name holding a quote, a slash or backslash, a dot entry,
    // an empty name or one of only blanks is refused.
    const Case cases[] = {
        {"Branch 2", true},
        {"Head Office", true},
        // The name as given: the shell that started the program removed any quoting, so a quote
        // left over is part of the name, which is then no folder name.
        {"\"Branch 2\"", false},
        {"x\"y", false},
        {"../outside", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {".", false},
        {"", false},
        {"  ", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        // The paths are reset before every case, so a refused name is checked against the default
        // profile and not against the folder of the case before.
        SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
        EXPECT_EQ(IsProfileName(name), c.taken);
        // UseProfile reports whether it took the name; when it refuses, the profile stays ".",
        // which is the program folder itself.
        EXPECT_EQ(UseProfile(name), c.taken);
        EXPECT_EQ(AppDir(), appDir);
        EXPECT_EQ(AppName(), QStringLiteral("tarnwell"));
        EXPECT_EQ(ProfileName(), c.taken ? name : QStringLiteral("."));
        // An accepted profile is a subfolder of the program folder, given with a trailing slash,
        // and the folder is created.
        EXPECT_EQ(ProfileDir(), c.taken ? appDir + name + QLatin1Char('/') : appDir);
        EXPECT_TRUE(QDir(ProfileDir()).exists());
    }
    // A refused name must create nothing, either outside the program folder or under a name made
    // from it by dropping a quote or cutting at a separator.
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/../outside")).exists());
    for (const char* made : {"xy", "x\"y", "\"Branch 2\"", "a"})
        EXPECT_FALSE(QDir(appDir + QLatin1String(made)).exists()) << made;
}

TEST_F(RegistryFixture, StartupTakesTheProgramFileFirst)
{
    QTemporaryDir dir;
    // The first argument is the program file: its folder, with a trailing slash, becomes AppDir,
    // and its file name becomes AppName. The second argument picks the profile, and that profile's
    // folder is created.
    FrameworkStartup(dir.path() + QStringLiteral("/bin/tarnwell"), QStringLiteral("Shop"));
    EXPECT_EQ(AppDir(), dir.path() + QStringLiteral("/bin/"));
    EXPECT_EQ(AppName(), QStringLiteral("tarnwell"));
    EXPECT_EQ(ProfileName(), QStringLiteral("Shop"));
    EXPECT_EQ(ProfileDir(), dir.path() + QStringLiteral("/bin/Shop/"));
    EXPECT_TRUE(QDir(ProfileDir()).exists());
    // Without a name: the default profile, the program folder itself.
    FrameworkStartup(dir.path() + QStringLiteral("/bin/tarnwell"));
    EXPECT_EQ(ProfileName(), QStringLiteral("."));
    EXPECT_EQ(ProfileDir(), dir.path() + QStringLiteral("/bin/"));
}

TEST_F(RegistryFixture, CreateAcctDataOpensTheStore)
{
    QTemporaryDir dir;
    // With an empty config folder, the store's config folder is the data folder.
    std::unique_ptr<TAcctData> data(CreateAcctData(dir.path(), QString(), true, true, false, true));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Restructure());
    EXPECT_EQ(data->DataDir(), dir.path());
    EXPECT_EQ(data->ConfigDir(), dir.path());
    // A store that opens does not ask the program to end.
    EXPECT_FALSE(TerminateRequested());
}

TEST_F(RegistryFixture, CreateAcctDataThatCannotOpenAsksToEnd)
{
    QTemporaryDir dir;
    TAcctData running; // a running copy holds the profile folder
    running.Open(dir.path(), QString(), true, false, true);
    ASSERT_TRUE(running.Active());
    TScriptedPrompt prompt;
    TPromptScope scope(&prompt);
    // The folder is already held, so this store cannot open. CreateAcctData still returns an
    // object, but an inactive one; it shows one message and sets the terminate request.
    std::unique_ptr<TAcctData> data(CreateAcctData(dir.path(), QString(), false, true, false, true));
    EXPECT_NE(data, nullptr);
    EXPECT_FALSE(data->Active());
    EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Unable to start program more than once at a time.")});
    EXPECT_TRUE(TerminateRequested());
    // The terminate request stays set until it is cleared, so it is cleared here before the next
    // test.
    ClearTerminateRequest();
}

// ---- SplitText -------------------------------------------------------------------------------------

TEST(SplitText, Table)
{
    struct Case {
        const char* text;
        const char* delimiter;
        int minCount;
        bool quotes;
        QStringList expected;
    };
    // Trailing empty fields are dropped unless minCount pads the list to that many, and empty text
    // with 0 gives no fields. Empty inner fields stay. Blanks inside a field are kept, but a last
    // field made only of blanks is dropped. An empty delimiter returns the whole text with no
    // padding, and a delimiter may be several characters. With quotes on, quoted delimiters stay
    // in the field, a doubled quote becomes one quote, and an unclosed quote runs to the end; with
    // quotes off, quotes are ordinary characters.
    const Case cases[] = {
        {"a,\"b,c\",,d", ",", 6, true, {"a", "b,c", "", "d", "", ""}},
        {"a,b,", ",", 0, false, {"a", "b"}},
        {"a,b,", ",", 3, false, {"a", "b", ""}},
        {"a,,b", ",", 0, false, {"a", "", "b"}},
        {"", ",", 0, false, {}},
        {"", ",", 2, false, {"", ""}},
        {"a, ", ",", 0, false, {"a"}},
        {" a , b ", ",", 0, false, {" a ", " b "}},
        {"abc", "", 5, false, {"abc"}},
        {"STRING,20", ",", 3, false, {"STRING", "20", ""}},
        {"a::b::c", "::", 0, false, {"a", "b", "c"}},
        {"a:", "::", 0, false, {"a"}},
        {"say \"\"hi\"\",x", ",", 0, true, {"say \"hi\"", "x"}},
        {"\"a,b\",c", ",", 0, false, {"\"a", "b\"", "c"}},
        {"\"open,end", ",", 0, true, {"open,end"}},
    };
    for (const Case& c : cases) {
        const QStringList result = SplitText(QString::fromLatin1(c.text), QString::fromLatin1(c.delimiter), c.minCount,
                                             c.quotes);
        EXPECT_EQ(result, c.expected) << c.text << " | " << c.delimiter;
    }
    // The overload that fills a given list replaces what the list held.
    QStringList list{QStringLiteral("stale")};
    SplitText(QStringLiteral("x"), QStringLiteral(","), 0, false, list);
    EXPECT_EQ(list, QStringList{QStringLiteral("x")});
}

} // namespace
