/*
 * Tests the scan that loads the records of a conduit's source and target accounts into pairs,
 * using in-memory plugins joined by TMemWorld. Each test stores links (key, foreign key, version)
 * and rows on a plugin, calls Load, and checks the pairs, debug lines, progress lines, script
 * calls and posted results that the world records. The plugin settings are static, so the fixture
 * resets them before and after each test, and the test without a fixture resets them itself. The
 * last test compares pair placement with a plain model of the same rules over random input.
 */
#include "TestPlugins.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

TConduitItemClass Record()
{
    // This is the record kind that every link in these tests is stored under.
    return TMemRecord::StaticClass();
}

struct ScanFixture : ::testing::Test {
    // A new world is made for each test after the static settings are reset, and it is destroyed
    // before they are reset again.
    std::unique_ptr<TMemWorld> w;
    void SetUp() override
    {
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
        w = std::make_unique<TMemWorld>();
    }
    void TearDown() override
    {
        w.reset();
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
    }
    // Lists an item's XML children in order as NAME=VALUE, so the fields a scan filled in can be
    // compared.
    QStringList Children(TConduitItem* item) const
    {
        QStringList children;
        const TXmlElement& root = item->XML().Root();
        for (int i = 0; i < root.Count(); ++i)
            children << root.Item(i)->Name() + QLatin1Char('=') + root.Item(i)->Value();
        return children;
    }
};

TEST_F(ScanFixture, NewChangedUnchangedAndDeletedRows)
{
    w->Source->StoreLink(Record(), "S2", "T2", "1");
    w->Source->StoreLink(Record(), "S3", "T3", "7");
    w->Source->StoreLink(Record(), "S4", "T4", "1");
    w->Source->StoreLink(Record(), "s5", "T5", "1");
    w->Source->StoreLink(Record(), "S6", "T6", "a");
    w->Source->StoreLink(Record(), "", "T7", "1"); // never reported
    w->Source->StoreLink(Record(), QString::fromUtf8("Ωmega"), "T8", "1"); // beyond Latin-1
    // Blanks around a row key are trimmed before matching, so " S1 " is reported and paired as S1.
    w->Source->AddRow(" S1 ", "1", "Alpha", 10);
    w->Source->AddRow("S2", "2");
    w->Source->AddRow("S3", " 7 "); // the same version with blanks around it
    w->Source->AddRow("S5", "1"); // its link differs in case: another record
    w->Source->AddRow("S6", "A"); // a version changed only in case
    // This filter is set for the source side, and the check below shows that it reaches the source
    // plugin.
    w->Conduit->SetFilter(caSource, "amount > 0");
    w->Load();

    // S1 has no link, so it is new. S2 changed from 1 to 2. S3 matches 7 once trimmed, so it is
    // not listed. S5 has no link because s5 differs in case, so it is new. S6 changed because
    // versions compare with case. The links S4 and Ωmega have no rows, so they are reported
    // deleted after the rows. Neither the empty-key link nor s5 is reported.
    EXPECT_EQ(w->DebugLines(w->Source.get()),
              (QStringList{"Loading Mem Record (5 records)", " - [S1] is new", " - [S2] has changed from (1) to (2)",
                           " - [S5] is new", " - [S6] has changed from (a) to (A)", " - [S4] has been deleted",
                           QString::fromUtf8(" - [Ωmega] has been deleted")}));
    // The target has no rows, so its scan loads nothing.
    EXPECT_EQ(w->DebugLines(w->Target.get()), QStringList{"Loading Mem Record (0 records)"});
    EXPECT_EQ(w->Source->LastFilter, QStringLiteral("amount > 0"));
    // A new row pairs with a placeholder of its own key, a changed one with its stored foreign key.
    EXPECT_EQ(w->PairKeys(), (QStringList{"S1/S1", "S2/T2", "S5/S5", "S6/T6"}));
    struct Expected {
        TConduitAction action;
        const char* version;
        QStringList xml;
    };
    // Only new and changed rows become pairs, in row order. A field with no data, such as NAME on
    // rows without a name, gets no element, while the numeric AMOUNT=0 does.
    const Expected expected[] = {
        {caNew, "1", {"KEY=S1", "VERSION=1", "NAME=Alpha", "AMOUNT=10"}},
        {caUpdate, "2", {"KEY=S2", "VERSION=2", "AMOUNT=0"}},
        {caNew, "1", {"KEY=S5", "VERSION=1", "AMOUNT=0"}},
        {caUpdate, "A", {"KEY=S6", "VERSION=A", "AMOUNT=0"}},
    };
    for (int i = 0; i < 4; ++i) {
        auto* item = static_cast<TMemRecord*>(w->Conduit->PairItem(caSource, i));
        EXPECT_EQ(item->Action(), expected[i].action) << i;
        EXPECT_EQ(item->Version().toString(), QString::fromLatin1(expected[i].version)) << i;
        EXPECT_EQ(item->XML().Root().Name(), QStringLiteral("MEM_RECORD")) << i;
        EXPECT_EQ(Children(item), expected[i].xml) << i;
        EXPECT_EQ(item->Owner(), w->Conduit->Pair(i)) << i;
        // The target side of each pair is a placeholder marked for reading, and each pair starts
        // with the source updating the target.
        EXPECT_EQ(w->Conduit->PairItem(caTarget, i)->Action(), caRead) << i;
        EXPECT_EQ(w->Conduit->UserAction(i), uaSourceUpdatesTarget) << i;
    }
    EXPECT_EQ(static_cast<TMemRecord*>(w->Conduit->PairItem(caSource, 0))->Name, QStringLiteral("Alpha"));
    // The first number is 0 for the source side, followed by the row count and the row's position;
    // the start and end lines carry zeros.
    EXPECT_EQ(w->Progress.mid(0, 3),
              (QStringList{"0 0 0 Initializing ...", "0 5 1 Loading [S1] ...", "0 5 2 Loading [S2] ..."}));
    EXPECT_TRUE(w->Progress.contains("0 5 5 Loading [S6] ..."));
    EXPECT_TRUE(w->Progress.contains("0 0 0 Done."));
    // The scan only reads: every link is as it was.
    EXPECT_EQ(w->Links(w->Source.get()).size(), 7);
}

// The target's enabled operations decide which source rows become pairs. A new row needs opNew
// there and a changed row needs opUpdate; with neither, nothing is paired.
TEST_F(ScanFixture, TheOtherPluginsOperationsDecideWhichRowsBecomeRecords)
{
    struct Case {
        const char* label;
        int targetEnabled;
        QStringList pairs;
    };
    const Case cases[] = {
        {"new and update", opRead | opNew | opUpdate, {"S1/S1", "S2/T2"}},
        {"no new", opRead | opUpdate, {"S2/T2"}},
        {"no update", opRead | opNew, {"S1/S1"}},
        {"delete only", opRead | opDelete, {}},
    };
    w->Source->StoreLink(Record(), "S2", "T2", "1");
    w->Source->AddRow("S1", "1");
    w->Source->AddRow("S2", "2");
    for (const Case& c : cases) {
        // The same world is loaded once per case, so the events of the case before are cleared
        // first.
        w->ClearEvents();
        w->Target->Enabled = c.targetEnabled;
        // Load leaves the links as they were, so S2 counts as changed again in every case.
        w->Load();
        EXPECT_EQ(w->PairKeys(), c.pairs) << c.label;
        // The debug lines do not depend on it.
        EXPECT_EQ(
            w->DebugLines(w->Source.get()),
            (QStringList{"Loading Mem Record (2 records)", " - [S1] is new", " - [S2] has changed from (1) to (2)"}))
            << c.label;
    }
}

TEST_F(ScanFixture, RecordsOfBothSidesMeetInOnePair)
{
    struct Case {
        const char* label;
        QStringList sourceRows;
        QStringList targetRows;
        QStringList targetLinks; // "key=foreignKey|version" stored by the target before the reload
        QStringList pairs;
    };
    // A new record pairs with the other side's record of the same key. A changed target record
    // pairs with the source record named by its foreign key, or with a placeholder of that key
    // when no such row is loaded. With an empty foreign key, the source side of the pair stays
    // empty.
    const Case cases[] = {
        {"new on both sides, same key", {"K1"}, {"K1"}, {}, {"K1/K1"}},
        {"new on both sides, other keys", {"S1"}, {"T1"}, {}, {"S1/S1", "T1/T1"}},
        {"changed target joins its source record", {"S1", "S2"}, {"T2"}, {"T2=S2|0"}, {"S1/S1", "S2/T2"}},
        {"changed target without its source record", {"S1"}, {"T2"}, {"T2=S2|0"}, {"S1/S1", "S2/T2"}},
        {"changed target with an empty foreign key", {"S1"}, {"T2"}, {"T2=|0"}, {"S1/S1", "/T2"}},
    };
    for (const Case& c : cases) {
        TMemWorld world;
        for (const QString& key : c.sourceRows)
            world.Source->AddRow(key, "1");
        for (const QString& key : c.targetRows)
            world.Target->AddRow(key, "1");
        // Each link text splits as key=foreignKey|version, so "T2=|0" gives key T2, an empty
        // foreign key and version 0.
        for (const QString& link : c.targetLinks)
            world.Target->StoreLink(Record(), link.section('=', 0, 0), link.section('=', 1).section('|', 0, 0),
                                    link.section('|', 1));
        world.Load();
        EXPECT_EQ(world.PairKeys(), c.pairs) << c.label;
        // Every item, whether loaded or a placeholder, is owned by the pair that holds it.
        for (int i = 0; i < world.Conduit->PairCount(); ++i)
            for (TConduitAccount side : {caSource, caTarget})
                EXPECT_EQ(world.Conduit->PairItem(side, i)->Owner(), world.Conduit->Pair(i)) << c.label;
    }
}

TEST_F(ScanFixture, RefusedRecordsLeaveNoPair)
{
    struct Case {
        const char* label;
        std::function<void(TMemWorld&)> setup;
        QStringList pairs;
        QStringList extraDebug;
        int acceptCalls;
        int heldByScript;
        QStringList failedByScript; // also the failed results in the session log
    };
    const QString routine = QStringLiteral("MemSource_MemRecord_LoadItem");
    // The plugin decides first, then the script can change that result, and only records still
    // accepted reach the conduit. acceptCalls counts these: a refusal by LoadItem or by the script
    // keeps S1 from the conduit, while a refusal by the conduit still counts S1. heldByScript
    // counts the records the script turned from accepted to refused.
    const Case cases[] = {
        {"accepted", [](TMemWorld&) {}, {"S1/S1", "S2/S2"}, {}, 2, 0, {}},
        {"refused by LoadItem", [](TMemWorld& w) { w.Source->LoadRefused << "S1"; }, {"S2/S2"}, {}, 1, 0, {}},
        {"refused by the conduit", [](TMemWorld& w) { w.Conduit->RefusedKeys << "S1"; }, {"S2/S2"}, {}, 2, 0, {}},
        {"refused by the script",
         [routine](TMemWorld& w) {
             // The script is given the accept flag as the plugin left it, and its change is logged
             // with the old and new result.
             w.Source->SetRoutine(routine, [](TConduit*, TConduitItem* item, bool* accept) {
                 if (item->KeyData() == "S1")
                     *accept = false;
             });
         },
         {"S2/S2"},
         {"MemSource_MemRecord_LoadItem() Changed Result from (true) to (false) : [S1] TMemRecord->S1"},
         1,
         1,
         {}},
        {"taken back by the script",
         [routine](TMemWorld& w) {
             w.Source->LoadRefused << "S1"
                                   << "S2";
             // The routine is found by name regardless of case, so the upper-case name still runs.
             // It turns S1 back to accepted and leaves S2 refused.
             w.Source->SetRoutine(routine.toUpper(), [](TConduit*, TConduitItem* item, bool* accept) {
                 if (item->KeyData() == "S1")
                     *accept = true;
             });
         },
         {"S1/S1"},
         {"MemSource_MemRecord_LoadItem() Changed Result from (false) to (true) : [S1] TMemRecord->S1"},
         1,
         0,
         {}},
        // Even one that said yes before it failed: a script that fails lets nothing through.
        {"script error fails the record",
         [routine](TMemWorld& w) {
             // For S2 the routine returns without touching the flag; for S1 it sets the flag to
             // true and then throws.
             w.Source->SetRoutine(routine, [](TConduit*, TConduitItem* item, bool* accept) {
                 if (item->KeyData() == "S2")
                     return;
                 *accept = true;
                 throw Exception("no such property");
             });
         },
         {"S2/S2"},
         {"MemSource_MemRecord_LoadItem() Error ! (no such property)"},
         1,
         0,
         {"TMemRecord->S1 : MemSource_MemRecord_LoadItem() Error ! (no such property)"}},
    };
    for (const Case& c : cases) {
        TMemWorld world;
        // Only S1 has a name and an amount; the amount 12.5 is what a posted failure for S1
        // carries.
        world.Source->AddRow("S1", "1", "Alpha", 12.5);
        world.Source->AddRow("S2", "1");
        c.setup(world);
        world.Load();
        EXPECT_EQ(world.PairKeys(), c.pairs) << c.label;
        EXPECT_EQ(world.Conduit->AcceptCalls, c.acceptCalls) << c.label;
        QStringList debug = world.DebugLines(world.Source.get());
        // The lines shared by every case are removed, so only the lines a case adds are left to
        // compare.
        for (const QString& line : {QStringLiteral("Loading Mem Record (2 records)"), QStringLiteral(" - [S1] is new"),
                                    QStringLiteral(" - [S2] is new")})
            debug.removeOne(line);
        EXPECT_EQ(debug, c.extraDebug) << c.label;
        EXPECT_EQ(world.Source->LastScanScripts().Held, c.heldByScript) << c.label;
        EXPECT_EQ(world.Source->LastScanScripts().Failed, c.failedByScript) << c.label;
        QStringList logged;
        // Only a script failure posts a result. It comes from the source, it is unsuccessful, it
        // carries S1's amount, and its text and message match the Failed tally.
        for (const TMemPostResult& p : world.Posts) {
            EXPECT_EQ(p.Sender, world.Source.get()) << c.label;
            EXPECT_FALSE(p.Success) << c.label;
            EXPECT_EQ(p.Value, 12.5) << c.label;
            logged << p.Text + QStringLiteral(" : ") + p.Message;
        }
        EXPECT_EQ(logged, c.failedByScript) << c.label;
    }
}

TEST_F(ScanFixture, TheScriptTallyIsOfTheLastScanOnly)
{
    // No link is stored for S1, so it is new in both scans.
    w->Source->AddRow("S1", "1");
    w->Source->SetRoutine("MemSource_MemRecord_LoadItem",
                          [](TConduit*, TConduitItem*, bool* accept) { *accept = false; });
    w->Load();
    EXPECT_EQ(w->Source->LastScanScripts().Held, 1);
    // The tally is reset at each scan: once the routine is cleared, the second scan holds nothing
    // back and S1 is paired.
    w->Source->ClearRoutines();
    w->Load();
    EXPECT_EQ(w->Source->LastScanScripts().Held, 0);
    EXPECT_EQ(w->PairKeys(), QStringList{"S1/S1"});
}

TEST_F(ScanFixture, ScansThatStopEarly)
{
    struct Case {
        const char* label;
        std::function<void(TMemWorld&)> setup;
        QStringList sourceDebug;
        QStringList targetDebug;
        QStringList sourceScript;
        QStringList sourceProgress;
    };
    const QStringList events = {"MemSource_MemRecord_BeforeLoad", "MemSource_MemRecord_AfterLoad"};
    const QStringList quiet = {"0 0 0 Initializing ..."};
    const QStringList whole = {"0 0 0 Initializing ...", "0 0 0 Done."};
    // If either side is not connected, both sides log that side's message and no scan runs. If the
    // source may not read or the target may not write, the source scan is skipped without a line,
    // while the target's scan still runs and finds nothing. A missing dataset still runs the
    // Before and After events and the whole progress.
    const Case cases[] = {
        {"source not connected",
         [](TMemWorld& w) { w.Source->SetConnected(false); },
         {"Mem Source is not connected !"},
         {"Mem Source is not connected !"},
         {},
         quiet},
        {"target not connected",
         [](TMemWorld& w) { w.Target->SetConnected(false); },
         {"Mem Target is not connected !"},
         {"Mem Target is not connected !"},
         {},
         quiet},
        // The other side's scan still runs; it finds nothing.
        {"source may not read",
         [](TMemWorld& w) { w.Source->Enabled = opNew | opUpdate; },
         {},
         {"Loading Mem Record (0 records)"},
         {},
         quiet},
        {"target may not write",
         [](TMemWorld&) { TMemTarget::Settings().Supported = opRead; },
         {},
         {"Loading Mem Record (0 records)"},
         {},
         quiet},
        {"no dataset",
         [](TMemWorld& w) { w.Source->DataSetMissing = true; },
         {},
         {"Loading Mem Record (0 records)"},
         events,
         whole},
    };
    for (const Case& c : cases) {
        // One case changes the target's static Supported operations, so the settings are reset
        // before each world is built.
        TMemTarget::Settings().Reset();
        TMemWorld world;
        world.Source->AddRow("S1", "1");
        // This link has no row, so a scan that read the rows would report Gone as deleted; no case
        // reports it.
        world.Source->StoreLink(Record(), "Gone", "T", "1");
        c.setup(world);
        world.Load();
        EXPECT_EQ(world.PairKeys(), QStringList()) << c.label;
        EXPECT_EQ(world.DebugLines(world.Source.get()), c.sourceDebug) << c.label;
        EXPECT_EQ(world.DebugLines(world.Target.get()), c.targetDebug) << c.label;
        EXPECT_EQ(world.Source->ScriptCalls, c.sourceScript) << c.label;
        QStringList sourceProgress;
        // Only the source side's progress lines start with "0 ".
        for (const QString& line : world.Progress)
            if (line.startsWith("0 "))
                sourceProgress << line;
        EXPECT_EQ(sourceProgress, c.sourceProgress) << c.label;
    }
}

TEST_F(ScanFixture, LoadEventsAroundTheScan)
{
    w->Source->AddRow("S1", "1");
    TConduit* seenConduit = nullptr;
    // Routine names are matched regardless of case. Before and After routines get the conduit,
    // with no item and no accept flag.
    w->Source->SetRoutine("memsource_memrecord_beforeload", [&](TConduit* conduit, TConduitItem* item, bool* accept) {
        seenConduit = conduit;
        EXPECT_EQ(item, nullptr);
        EXPECT_EQ(accept, nullptr);
    });
    // LoadItem gets the flag already set to true and an item whose XML is already filled.
    w->Source->SetRoutine("MemSource_MemRecord_LoadItem", [&](TConduit*, TConduitItem* item, bool* accept) {
        ASSERT_NE(accept, nullptr);
        EXPECT_TRUE(*accept);
        EXPECT_EQ(item->KeyData(), QStringLiteral("S1"));
        EXPECT_EQ(item->XML().Root().Name(), QStringLiteral("MEM_RECORD")); // filled before the event
    });
    w->Load();
    EXPECT_EQ(seenConduit, w->Conduit.get());
    EXPECT_EQ(w->Source->ScriptCalls,
              (QStringList{"MemSource_MemRecord_BeforeLoad", "MemSource_MemRecord_LoadItem",
                           "MemSource_MemRecord_AfterLoad"}));
    // The target has no rows, so only its Before and After events run.
    EXPECT_EQ(w->Target->ScriptCalls, (QStringList{"MemTarget_MemRecord_BeforeLoad", "MemTarget_MemRecord_AfterLoad"}));
    EXPECT_EQ(w->PairKeys(), QStringList{"S1/S1"});
}

// A Before or After event that raises stops the conduit with its error: nothing is left to post.
TEST_F(ScanFixture, ALoadEventThatRaisesStopsTheConduit)
{
    struct Case {
        const char* routine;
        QString error;
        QStringList sourceCalls;
        QStringList targetCalls;
        QString debug;
    };
    // A source Before error stops the scan before any row, and the target never starts. A source
    // After error also stops it before the target starts. A target After error comes only after
    // both sides have read all their rows. The error text is the routine name followed by "()
    // Error !" and the message in brackets.
    const Case cases[] = {
        {"MemSource_MemRecord_BeforeLoad",
         "MemSource_MemRecord_BeforeLoad() Error ! (early)",
         {"MemSource_MemRecord_BeforeLoad"},
         {},
         "BeforeLoad() Error ! (early)"},
        {"MemSource_MemRecord_AfterLoad",
         "MemSource_MemRecord_AfterLoad() Error ! (early)",
         {"MemSource_MemRecord_BeforeLoad", "MemSource_MemRecord_LoadItem", "MemSource_MemRecord_AfterLoad"},
         {},
         "AfterLoad() Error ! (early)"},
        {"MemTarget_MemRecord_AfterLoad",
         "MemTarget_MemRecord_AfterLoad() Error ! (early)",
         {"MemSource_MemRecord_BeforeLoad", "MemSource_MemRecord_LoadItem", "MemSource_MemRecord_AfterLoad"},
         {"MemTarget_MemRecord_BeforeLoad", "MemTarget_MemRecord_LoadItem", "MemTarget_MemRecord_AfterLoad"},
         "AfterLoad() Error ! (early)"},
    };
    for (const Case& c : cases) {
        TMemWorld world;
        world.Source->AddRow("S1", "1");
        world.Target->AddRow("T1", "1");
        for (TMemAccount* plugin :
             {static_cast<TMemAccount*>(world.Source.get()), static_cast<TMemAccount*>(world.Target.get())})
            plugin->SetRoutine(c.routine, [](TConduit*, TConduitItem*, bool*) { throw Exception("early"); });
        QString error;
        // Load lets the event's error out as an exception, and no pairs are left afterwards.
        try {
            world.Load();
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        EXPECT_EQ(error, c.error) << c.routine;
        EXPECT_EQ(world.PairKeys(), QStringList()) << c.routine;
        EXPECT_EQ(world.Source->ScriptCalls, c.sourceCalls) << c.routine;
        EXPECT_EQ(world.Target->ScriptCalls, c.targetCalls) << c.routine;
        EXPECT_TRUE(world.DebugLines().contains(c.debug)) << c.routine;
    }
}

TEST_F(ScanFixture, ExceptionOfThePluginLeavesOutOnlyItsRecord)
{
    w->Source->AddRow("S1", "1");
    w->Source->AddRow("S2", "1");
    w->Source->AddRow("S3", "1");
    // Loading S2 makes the plugin throw; that row is logged with the error and skipped, while S1
    // and S3 are still paired.
    w->Source->LoadThrows << "S2";
    w->Load();
    EXPECT_EQ(w->PairKeys(), (QStringList{"S1/S1", "S3/S3"}));
    EXPECT_TRUE(w->DebugLines(w->Source.get()).contains(" - [S2] Error ! (load failed)"));
    // Its key was seen: it is not reported as deleted.
    EXPECT_FALSE(w->DebugLines(w->Source.get()).join('\n').contains("has been deleted"));
}

TEST(DataSetToXML, OneElementPerNonBlankField)
{
    TMemData data;
    data.AddField("Name", ftString, 20);
    data.AddField("Blank", ftString, 20);
    data.AddField("Due Date", ftDate);
    data.AddField("Start", ftTime);
    data.AddField("Paid On", ftDateTime);
    data.AddField("Count", ftInteger);
    data.AddField("Missing", ftString, 20);
    data.AddField("A B", ftString, 5);
    data.AddField("A_B", ftString, 5);
    data.AddField("Flag", ftBoolean);
    data.Open();
    // The fields are a trimmed name, a blank string, a zero date and a zero time, a date-time, an
    // integer 0, a null, two fields whose names differ by blank versus underscore, and a boolean.
    data.AppendRow({" Ann  ", "   ", 0.0, 0.0, 45000.5, 0, QVariant(), "x", "y", true});
    TXmlElement root("ROOT");
    root.SetValue("kept");
    root.Add("OLD", "gone");
    // The children already under the element are replaced, while the element's own name and value
    // stay.
    TAccount::DataSetToXML(&data, &root);
    QStringList children;
    for (int i = 0; i < root.Count(); ++i)
        children << root.Item(i)->Name() + "=" + root.Item(i)->Value();
    // Blanks in field names become underscores, so "A B" and "A_B" both give A_B. String values
    // are trimmed. Blank, null and zero date or time fields give no element, while an integer 0
    // and a boolean do.
    EXPECT_EQ(children,
              (QStringList{"Name=Ann", "Paid_On=" + data.FieldByName("Paid On")->AsString().trimmed(), "Count=0",
                           "A_B=x", "A_B=y", "Flag=True"}));
    EXPECT_EQ(root.Name(), QStringLiteral("ROOT"));
    EXPECT_EQ(root.Value(), QStringLiteral("kept"));
}

// The scan's pair placement against a plain model of it that searches the pair list from the start
// each time: random rows and links over a few keys (with duplicates, blanks, empty keys and keys
// differing in case) must give the same pairs.
TEST(ScanPlacement, MatchesThePlainSearch)
{
    // This test has no fixture, so it resets the static plugin settings itself.
    TMemSource::Settings().Reset();
    TMemTarget::Settings().Reset();
    // The keys include a pair that differs in case, one with surrounding blanks, and an empty one.
    // Links are stored under trimmed keys, while rows keep their blanks.
    const QStringList keys = {"A", "a", "B", " B ", "", "C", "D"};
    const QStringList versions = {"1", "2"};
    // The seed is fixed, so every round can be repeated.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 60; ++round) {
        TMemWorld world;
        struct Link {
            QString fk, value;
        };
        std::array<QHash<QString, Link>, 2> links;
        std::array<QList<TMemRow>, 2> rows;
        for (int side = 0; side < 2; ++side) {
            TMemAccount* plugin = side == 0 ? static_cast<TMemAccount*>(world.Source.get()) : world.Target.get();
            const int linkCount = random.bounded(6);
            for (int i = 0; i < linkCount; ++i) {
                const QString key = keys[random.bounded(keys.size())].trimmed();
                const Link link{keys[random.bounded(keys.size())].trimmed(), versions[random.bounded(2)]};
                // The model keeps the last link stored for each trimmed key.
                links[side][key] = link;
                plugin->StoreLink(Record(), key, link.fk, link.value);
            }
            const int rowCount = random.bounded(12);
            for (int i = 0; i < rowCount; ++i)
                plugin->AddRow(keys[random.bounded(keys.size())], versions[random.bounded(2)]);
            rows[side] = plugin->Rows();
        }
        world.Load();

        // Each model entry holds the source key at index 0 and the target key at index 1.
        std::vector<std::array<QString, 2>> model;
        auto first = [&](int side, const QString& key) {
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i][side] == key)
                    return int(i);
            return -1;
        };
        // All source rows are placed before any target row, each side in row order.
        for (int side = 0; side < 2; ++side) {
            const int other = 1 - side;
            for (const TMemRow& row : rows[side]) {
                const QString key = row.Key.trimmed();
                const auto link = links[side].constFind(key);
                const bool isNew = link == links[side].constEnd();
                // A row whose link version equals its own version is unchanged and makes no pair;
                // the versions compare exactly.
                if (!isNew && link->value == row.Version)
                    continue;
                // A new row looks for its own key on the other side, and a changed row looks for
                // its foreign key. A blank foreign key looks for nothing, and a search takes the
                // first pair that matches.
                const QString fk = isNew ? key : link->fk;
                int index = fk.trimmed().isEmpty() ? -1 : first(other, fk);
                // When nothing is found, a new pair is added at the end.
                if (index < 0) {
                    model.push_back({});
                    index = int(model.size()) - 1;
                }
                model[size_t(index)][side] = key;
                // A new row with an empty key, or a changed row with an empty foreign key, fills
                // in no other side.
                if ((isNew ? key : fk).isEmpty())
                    continue;
                // Otherwise the first pair holding this key on this side gets the foreign key on
                // its other side. For example, key S2 with foreign key T2 puts T2 opposite S2, and
                // a new row gets its own key there.
                const int holder = first(side, key);
                if (holder >= 0)
                    model[size_t(holder)][other] = fk;
            }
        }
        QStringList expected;
        for (const auto& pair : model)
            expected << pair[0] + "/" + pair[1];
        // The scan must give the model's pairs in the same order, shown as source/target keys.
        ASSERT_EQ(world.PairKeys(), expected) << "round " << round;
    }
}

} // namespace
