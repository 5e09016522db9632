/*
 * Tests the account base class through TFakeAccount and TOtherAccount. It covers switching the
 * connection, working out and saving which operations each record kind allows, building filter
 * text, the default operations that only report themselves through OnDebug, and the log and
 * progress events. Before each test the fixture points the program paths at a temporary directory
 * and opens a data store there. The settings files then land in that directory, named after the
 * account's config name. TFakeAccount's static Supported set is shared by every instance, so the
 * fixture sets it before each test and restores it afterwards.
 */
#include "test_kinds.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the account goes before the store it points to, and
// the directory is removed last.
struct AccountFixture : ::testing::Test {
    QTemporaryDir dir;
    TAcctData store;
    std::unique_ptr<TFakeAccount> account;
    QStringList debug;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
        store.Open(dir.path(), dir.path(), true, false, true);
        TFakeAccount::Supported = opRead | opNew | opUpdate;
        account = std::make_unique<TFakeAccount>(&store);
        // Every debug message is collected, and each one must come from the fixture's own account.
        account->OnDebug = [this](TBaseClass* sender, const QString& msg) {
            EXPECT_EQ(sender, account.get());
            debug << msg;
        };
    }
    void TearDown() override { TFakeAccount::Supported = 15; }
};

TEST_F(AccountFixture, ConstructionState)
{
    EXPECT_FALSE(account->Connected());
    EXPECT_TRUE(account->LogPosts());
    EXPECT_EQ(account->Owner(), &store);
    EXPECT_EQ(account->Script(), nullptr);
    EXPECT_EQ(account->ConfigName(), QStringLiteral("Fake"));
    EXPECT_EQ(account->PackageName(), QStringLiteral("Fake"));
    EXPECT_EQ(account->Config().FilePath(), dir.path() + QStringLiteral("/Fake.ini"));
    EXPECT_EQ(account->DefinitionFile(), dir.path() + QStringLiteral("/Fake.ddl"));
    EXPECT_FALSE(account->RestartRequired());
}

TEST_F(AccountFixture, ClassFunctionsAnswerForThePluginClass)
{
    // Class-level answers come from the subclass that is actually used. The TAccount base class
    // supports nothing for any kind and cannot itself be created.
    TOtherAccount other(&store);
    EXPECT_EQ(other.ClassType(), TOtherAccount::StaticClass());
    EXPECT_EQ(other.DisplayName(), QStringLiteral("Other"));
    EXPECT_EQ(other.ConfigName(), QStringLiteral("Other"));
    EXPECT_EQ(other.SupportedOperations(TTestItem::StaticClass()), opRead | opNew | opUpdate);
    EXPECT_EQ(TAccount::StaticClass()->SupportedOperations(TTestItem::StaticClass()), 0);
    EXPECT_THROW(TAccount::StaticClass()->Create(&store), EFrameworkError);
}

TEST_F(AccountFixture, ConnectedCallsConnectOnlyOnChange)
{
    // Connect runs only when the state changes, so the second call to set true does nothing.
    account->SetConnected(true);
    account->SetConnected(true);
    EXPECT_EQ(account->ConnectCalls, 1);
    EXPECT_TRUE(account->Connected());

    account->DisconnectResult = false; // a failed disconnect leaves it connected
    account->SetConnected(false);
    EXPECT_TRUE(account->Connected());
    account->DisconnectResult = true;
    account->SetConnected(false);
    EXPECT_FALSE(account->Connected());
    // One failed and one successful disconnect each called Disconnect.
    EXPECT_EQ(account->DisconnectCalls, 2);

    account->ConnectResult = false;
    account->SetConnected(true);
    EXPECT_FALSE(account->Connected());

    // The exception passes through SetConnected, and the account stays disconnected.
    account->ConnectThrows = true;
    EXPECT_THROW(account->SetConnected(true), Exception);
    EXPECT_FALSE(account->Connected());
}

TEST_F(AccountFixture, CapabilitiesFromSettings)
{
    struct Case {
        const char* entry;
        int getSupported;
        int expected;
    };
    // Without an entry, GetSupportedAnswer narrows Supported: Read|Delete against Read|New|Update
    // gives Read. With an entry, a GetSupportedAnswer of 0 still gives operations, so the entry
    // decides. The entry removes each operation named with "no", matched in any case and even
    // inside other text: "xNoReadx" drops Read, which leaves New|Update.
    const Case cases[] = {
        {nullptr, 15, opRead | opNew | opUpdate}, // no entry: supported set
        {nullptr, opRead | opDelete, opRead}, // restricted by GetSupportedOperations
        {"   ", opRead, opRead}, // blank counts as no entry
        {"Read,noNew,Update", 0, opRead | opUpdate},
        {"read,NONEW,update", 0, opRead | opUpdate},
        {"Read,New,Update,Delete", 0, opRead | opNew | opUpdate}, // never more than supported
        {"xNoReadx", 15, opNew | opUpdate},
        {"noRead,noNew,noUpdate", 15, 0},
    };
    const QString kind = TTestItem::StaticClass()->DisplayName();
    for (const Case& c : cases) {
        account->CapabilityList().clear();
        if (c.entry)
            account->CapabilityList() << kind + QLatin1Char('=') + QString::fromLatin1(c.entry);
        account->GetSupportedAnswer = c.getSupported;
        EXPECT_EQ(account->Capabilities(TTestItem::StaticClass()), c.expected) << (c.entry ? c.entry : "(none)");
    }
    // CanWrite stays true while New or Update is still allowed, and becomes false once both are
    // turned off.
    account->CapabilityList() = {kind + QStringLiteral("=noRead")};
    EXPECT_FALSE(account->CanRead(TTestItem::StaticClass()));
    EXPECT_TRUE(account->CanWrite(TTestItem::StaticClass()));
    account->CapabilityList() = {kind + QStringLiteral("=noNew,noUpdate")};
    EXPECT_TRUE(account->CanRead(TTestItem::StaticClass()));
    EXPECT_FALSE(account->CanWrite(TTestItem::StaticClass()));
}

TEST_F(AccountFixture, WriteCapabilitiesText)
{
    struct Case {
        int supported;
        int enabled;
        const char* text;
    };
    // Only supported operations are written, each as its name or as "no" plus its name. With
    // New|Delete supported and only Delete enabled, Read is left out and the text is
    // "noNew,Delete".
    const Case cases[] = {
        {opRead | opNew | opUpdate, opRead | opUpdate, "Read,noNew,Update"},
        {opRead, 0, "noRead"},
        {15, 15, "Read,New,Update,Delete"},
        {opNew | opDelete, opDelete, "noNew,Delete"},
    };
    const QString kind = TTestItem::StaticClass()->DisplayName();
    for (const Case& c : cases) {
        TFakeAccount::Supported = c.supported;
        account->WriteCapabilities(TTestItem::StaticClass(), c.enabled);
        EXPECT_EQ(ValueOf(account->CapabilityList(), kind), QString::fromLatin1(c.text));
        EXPECT_EQ(account->Capabilities(TTestItem::StaticClass()), c.supported & c.enabled) << c.text;
    }
    // Each write replaces the kind's single line rather than adding another.
    EXPECT_EQ(account->CapabilityList().size(), 1);
}

TEST_F(AccountFixture, CapabilitiesSurviveSaveAndLoad)
{
    account->WriteCapabilities(TTestItem::StaticClass(), opRead | opUpdate);
    // Changing a General setting marks the account as needing a restart.
    account->Config().WriteString(QStringLiteral("General"), QStringLiteral("Server"), true, QStringLiteral("x"));
    EXPECT_TRUE(account->RestartRequired());
    account->SaveConfig();
    EXPECT_FALSE(account->RestartRequired()); // the save clears the mark; Capabilities never sets it

    // A second account on the same store reads the saved file back through LoadConfig.
    TFakeAccount again(&store);
    again.LoadConfig();
    EXPECT_EQ(again.CapabilityList(), account->CapabilityList());
    EXPECT_EQ(again.Capabilities(TTestItem::StaticClass()), opRead | opUpdate);
    EXPECT_TRUE(again.Config()
                    .ReadSection(QStringLiteral("Capabilities"))
                    .contains(QStringLiteral("TestItem=Read,noNew,Update")));
    // Reading the key with a leading tilde also returns the saved text.
    EXPECT_EQ(again.Config().ReadString(QStringLiteral("Capabilities"), QStringLiteral("~TestItem"), QString()),
              QStringLiteral("Read,noNew,Update"));
}

TEST_F(AccountFixture, JoinConditions)
{
    struct Case {
        QStringList conditions;
        const char* joined;
    };
    // Blank conditions are dropped, the rest are trimmed and bracketed, and they are joined with "
    // and ". Nothing left gives an empty string.
    const Case cases[] = {
        {{"a", "  ", "b"}, "(a) and (b)"},
        {{" x = 1 ", "", "y"}, "(x = 1) and (y)"},
        {{}, ""},
        {{" ", ""}, ""},
        {{"only"}, "(only)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(account->JoinConditions(c.conditions), QString::fromLatin1(c.joined));
}

TEST_F(AccountFixture, ConditionTerms)
{
    // Text values are quoted, with inner single quotes doubled (O'Brien becomes 'O''Brien'), while
    // numbers are written bare.
    EXPECT_EQ(account->FormatCondition(nullptr, QStringLiteral("Name"), QStringLiteral("="), QStringLiteral("Bob")),
              QStringLiteral("Name = 'Bob'"));
    EXPECT_EQ(account->FormatCondition(nullptr, QStringLiteral("Qty"), QStringLiteral(">"), 5),
              QStringLiteral("Qty > 5"));
    // BuildFilterTerm takes its column from Column after trimming it. A blank column gives no term
    // at all.
    account->Column = QStringLiteral("   ");
    EXPECT_EQ(account->BuildFilterTerm(nullptr, QStringLiteral("Name"), QStringLiteral("="), QStringLiteral("x")),
              QString());
    account->Column = QStringLiteral("  CUST.NAME ");
    EXPECT_EQ(account->BuildFilterTerm(nullptr, QStringLiteral("Name"), QStringLiteral("="), QStringLiteral("x")),
              QStringLiteral("CUST.NAME = 'x'"));
    EXPECT_EQ(account->FormatCondition(nullptr, QStringLiteral("Name"), QStringLiteral("="), QStringLiteral("O'Brien")),
              QStringLiteral("Name = 'O''Brien'"));
    // The single condition given here produces an empty where-text.
    EXPECT_EQ(account->BuildWhere({TFilterCondition{QString(), QStringLiteral("a"), 0, 1}}), QString());
}

TEST_F(AccountFixture, BaseOperationsReportNotImplemented)
{
    TDataSet* data = nullptr; // the base versions never look at it
    TTestItem item(nullptr, caSource);
    QString key, version;
    EXPECT_EQ(account->getKey(TTestItem::StaticClass(), data), QString());
    EXPECT_EQ(account->getVersion(TTestItem::StaticClass(), data), QString());
    EXPECT_EQ(account->getDataSet(TTestItem::StaticClass(), QString()), nullptr);
    EXPECT_EQ(account->GetMatchDataSet(TTestItem::StaticClass(), QString()), nullptr);
    EXPECT_FALSE(account->LoadItem(data, &item));
    EXPECT_FALSE(account->NewItem(&item, key, version));
    EXPECT_FALSE(account->UpdateItem(&item, key, version));
    EXPECT_FALSE(account->DeleteItem(&item, key));
    EXPECT_EQ(account->OpenView(QStringLiteral("t"), QString(), QString()), nullptr);
    EXPECT_EQ(account->GetSystemSetting(QStringLiteral("Company")).toString(), QString());
    // Both dataset calls report as getDataSet(), so that message appears twice. OpenView and
    // GetSystemSetting add no message, which leaves eight.
    EXPECT_EQ(debug,
              (QStringList{
                  "getKey() is not implemented for TTestItem",
                  "getVersion() is not implemented for TTestItem",
                  "getDataSet() is not implemented for TTestItem",
                  "getDataSet() is not implemented for TTestItem",
                  "LoadItem is not implemented for TTestItem",
                  "NewItem is not implemented for TTestItem",
                  "UpdateItem is not implemented for TTestItem",
                  "DeleteItem is not implemented for TTestItem",
              }));
}

TEST_F(AccountFixture, EventsReachTheirHandlers)
{
    TFakeAccount other(&store);
    // The conduit's source is the fixture's account and its target is other; the log handler
    // checks that both are passed through.
    TTestConduit conduit(account.get(), &other);
    QStringList seen;
    other.OnPostLog = [&](TAccount* sender, TConduit* c, TAccount* src, TAccount* tgt, const QString& text,
                          const QString& message, bool success, double value) {
        EXPECT_EQ(sender, &other);
        EXPECT_EQ(c, &conduit);
        EXPECT_EQ(src, account.get());
        EXPECT_EQ(tgt, &other);
        // A true success is formatted as 1, so the expected text is "TInvoice->1|Posted
        // OK|1|12.5".
        seen << QStringLiteral("%1|%2|%3|%4").arg(text, message).arg(success).arg(value);
    };
    other.PostLog(&conduit, QStringLiteral("TInvoice->1"), QStringLiteral("Posted OK"), true, 12.5);
    EXPECT_EQ(seen, QStringList{QStringLiteral("TInvoice->1|Posted OK|1|12.5")});

    int progress = 0;
    account->OnProgress = [&](TConduit* sender, TConduitAccount side, int total, int position, const QString&) {
        EXPECT_EQ(sender, &conduit);
        EXPECT_EQ(side, caTarget);
        progress += total + position;
    };
    account->Progress(&conduit, caTarget, 3, 1, QStringLiteral("Loading"));
    // The handler adds total and position: 3 + 1 gives 4.
    EXPECT_EQ(progress, 4);

    account->OnDebug = nullptr;
    account->Debug(QStringLiteral("ignored")); // no handler: nothing happens
}

TEST_F(AccountFixture, BitmapFallsBackToTheBasePicture)
{
    const QImage own = account->GetBitmap();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own, QImage(QStringLiteral(":/bitmaps/TAccount.png")));
}

TEST_F(AccountFixture, InstanceNameSwitchesTheSettingsFile)
{
    // Renaming changes the package name and the settings file path as well as the config name.
    account->SetConfigName(QStringLiteral("Fake 2"));
    EXPECT_EQ(account->ConfigName(), QStringLiteral("Fake 2"));
    EXPECT_EQ(account->PackageName(), QStringLiteral("Fake 2"));
    EXPECT_EQ(account->Config().FilePath(), dir.path() + QStringLiteral("/Fake 2.ini"));
}

} // namespace
