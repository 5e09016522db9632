/*
 * Tests how a conduit posts its pairs from the in-memory source plugin to the in-memory target.
 * The checks cover which pairs leave the conduit, what each side writes, both link tables,
 * progress lines, error lists, history results and script events. Most tests build a TMemWorld,
 * add rows, load, clear the load's events, post, and compare recorded text lists. The fixture
 * resets both plugin classes' Settings before and after every test. The last test posts in a child
 * process, kills it, and reopens the store to check that logged results and links agree.
 */
#include "ChildProcess.h"
#include "TestPlugins.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TConduitItemClass Record()
{
    return TMemRecord::StaticClass();
}

// Each result becomes "sender: text | message | ok-or-failed | value", e.g. "Mem Target:
// TMemRecord->S1 | Posted OK | ok | 10" for S1 with value 10.
QStringList Texts(const QList<TMemPostResult>& posts)
{
    QStringList texts;
    for (const TMemPostResult& p : posts)
        texts << QStringLiteral("%1: %2 | %3 | %4 | %5")
                     .arg(p.Sender->DisplayName(), p.Text, p.Message, p.Success ? "ok" : "failed")
                     .arg(p.Value);
    return texts;
}

// Keeps the list's order; each text reads like "-1 : Refused by the test system", code first.
QStringList ErrorLines(const TErrors& errors)
{
    QStringList lines;
    for (int i = 0; i < errors.Count(); ++i)
        lines << errors.Items(i)->GetText();
    return lines;
}

struct PostFixture : ::testing::Test {
    void SetUp() override
    {
        // Settings are reached through the class rather than a world, so a change such as the
        // Supported mask set in PluginThatCannotReadTheKindKeepsNoLinks would otherwise carry into
        // later tests.
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
    }
    void TearDown() override
    {
        TMemSource::Settings().Reset();
        TMemTarget::Settings().Reset();
    }
    // Three new source records S1..S3 loaded; the target names new records T1, T2 ...
    static void ThreeNewRecords(TMemWorld& w)
    {
        w.Source->AddRow("S1", "1", "Alpha", 10);
        w.Source->AddRow("S2", "1", "Beta", 20);
        w.Source->AddRow("S3", "1", "Gamma", 30);
        w.Target->KeyPrefix = "T";
        w.Load();
        // The load's events are dropped so Progress, Log and Posts hold only what the post does.
        w.ClearEvents();
    }
};

TEST_F(PostFixture, ThreePostedPairsLeaveSixLinks)
{
    TMemWorld w;
    ThreeNewRecords(w);
    ASSERT_EQ(w.Conduit->PairCount(), 3);
    w.Post();
    // A posted pair leaves the conduit, so zero pairs means all three went through.
    EXPECT_EQ(w.Conduit->PairCount(), 0);
    EXPECT_EQ(Texts(w.Posts),
              (QStringList{"Mem Target: TMemRecord->S1 | Posted OK | ok | 10",
                           "Mem Target: TMemRecord->S2 | Posted OK | ok | 20",
                           "Mem Target: TMemRecord->S3 | Posted OK | ok | 30"}));
    EXPECT_EQ(w.Target->Writes, (QStringList{"New S1", "New S2", "New S3"}));
    ASSERT_NE(w.Target->FindRow("T2"), nullptr);
    EXPECT_EQ(w.Target->FindRow("T2")->Name, QStringLiteral("Beta"));
    // Each side's links map its own key to the other side's key, with a version after the bar: "1"
    // on the source side and v1 to v3 on the target side.
    EXPECT_EQ(w.Links(w.Source.get()), (QStringList{"S1=T1|1", "S2=T2|1", "S3=T3|1"}));
    EXPECT_EQ(w.Links(w.Target.get()), (QStringList{"T1=S1|v1", "T2=S2|v2", "T3=S3|v3"}));
    // One progress line per pair that was posted.
    EXPECT_EQ(w.Progress,
              (QStringList{"1 3 1 Processing [S1] ...", "1 3 2 Processing [S2] ...", "1 3 3 Processing [S3] ..."}));
    EXPECT_FALSE(w.Data->InWork());

    // Both sides now find their records unchanged.
    w.ClearEvents();
    // A reload finds both sides matching their links, so no pairs come back; each side reports its
    // three records once.
    w.Load();
    EXPECT_EQ(w.Conduit->PairCount(), 0);
    EXPECT_EQ(w.DebugLines(), (QStringList{"Loading Mem Record (3 records)", "Loading Mem Record (3 records)"}));
}

TEST_F(PostFixture, UntickedAndFailedPairsStay)
{
    TMemWorld w;
    ThreeNewRecords(w);
    // S4 has no name or value, which is why its result below shows value 0.
    w.Source->AddRow("S4", "1");
    w.Load();
    w.ClearEvents();
    // Unticks the pair at index 1 (S2). Progress then skips position 2 and lists positions 1, 3
    // and 4 of 4.
    w.Conduit->SetProcess(1, false);
    // The target refuses S3, so that pair stays with the refusal as its error.
    w.Target->FailKeys << "S3";
    w.Post();
    // The unticked S2 and the refused S3 remain, in their loaded order.
    EXPECT_EQ(w.PairKeys(), (QStringList{"S2/S2", "S3/S3"}));
    EXPECT_EQ(w.Progress,
              (QStringList{"1 4 1 Processing [S1] ...", "1 4 3 Processing [S3] ...", "1 4 4 Processing [S4] ..."}));
    EXPECT_EQ(ErrorLines(w.Conduit->Pair(0)->Errors()), QStringList());
    EXPECT_EQ(ErrorLines(w.Conduit->Pair(1)->Errors()), QStringList{"-1 : Refused by the test system"});
    EXPECT_EQ(Texts(w.Posts),
              (QStringList{"Mem Target: TMemRecord->S1 | Posted OK | ok | 10",
                           "Mem Target: TMemRecord->S3 | -1 : Refused by the test system | failed | 30",
                           "Mem Target: TMemRecord->S4 | Posted OK | ok | 0"}));
    // S4 is named T2 because the refused S3 never took a target name; only written rows use up a
    // name.
    EXPECT_EQ(w.Links(w.Source.get()), (QStringList{"S1=T1|1", "S4=T2|1"}));

    // A second post clears the old errors first.
    w.Target->FailKeys.clear();
    // The second post sends S3 with a fresh error list, while S2 stays unticked and is still
    // skipped.
    w.Post();
    EXPECT_EQ(w.PairKeys(), QStringList{"S2/S2"});
    EXPECT_EQ(w.Conduit->Pair(0)->Errors().Count(), 0);
}

TEST_F(PostFixture, UserActions)
{
    // One case per user action; every list is compared exactly, so an empty list means nothing of
    // that kind happened.
    struct Case {
        const char* label;
        std::function<void(TMemWorld&)> setup; // before the load
        quint8 userAction;
        QStringList pairs; // left after the post
        QStringList sourceWrites, targetWrites;
        QStringList sourceLinks, targetLinks;
        QStringList log, progress;
        int posts;
    };
    const Case cases[] = {
        {"source updates target",
         [](TMemWorld& w) { w.Source->AddRow("S1", "1"); },
         uaSourceUpdatesTarget,
         {},
         {},
         {"New S1"},
         {"S1=S1|1"},
         {"S1=S1|v1"},
         {},
         {"1 1 1 Processing [S1] ..."},
         1},
        {"target updates source",
         [](TMemWorld& w) {
             // The source row at version 5 matches its link at 5, while the target row at 2
             // differs from its link at 1. Only the target changed, and the load picks target
             // updates source.
             w.Source->AddRow("S9", "5");
             w.Source->StoreLink(Record(), "S9", "T9", "5");
             w.Target->AddRow("T9", "2");
             w.Target->StoreLink(Record(), "T9", "S9", "1");
         },
         uaTargetUpdatesSource,
         {},
         {"Update S9"},
         {},
         {"S9=T9|v1"},
         {"T9=S9|2"},
         {},
         {"0 1 1 Processing [T9] ..."},
         1},
        {"conflict",
         [](TMemWorld& w) {
             // Both sides are new under the same key with different versions, so the load pairs
             // them with Do Not Process, and the post logs an Update Conflict.
             w.Source->AddRow("K1", "1");
             w.Target->AddRow("K1", "2");
         },
         uaDoNotProcess,
         {"K1/K1"},
         {},
         {},
         {},
         {},
         {"Mem Record : Cannot update \"TMemRecord->K1\" : Update Conflict"},
         {},
         1},
        {"mark as updated",
         [](TMemWorld& w) {
             // Same key and same version on both sides, so marking as updated stores both links
             // without any write.
             w.Source->AddRow("K1", "1");
             w.Target->AddRow("K1", "1");
         },
         uaMarkAsUpdated,
         {},
         {},
         {},
         {"K1=K1|1"},
         {"K1=K1|1"},
         {},
         {"0 1 1 Matching [K1] with [K1] ..."},
         1},
        {"unknown action", [](TMemWorld& w) { w.Source->AddRow("S1", "1"); }, 7, {"S1/S1"}, {}, {}, {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        TMemWorld w;
        c.setup(w);
        w.Load();
        w.ClearEvents();
        ASSERT_EQ(w.Conduit->PairCount(), 1) << c.label;
        // The value 7 lies past uaMarkAsUpdated, so no default is compared for it. Its
        // expectations show the pair stays and nothing is written, linked or reported.
        if (c.userAction <= uaMarkAsUpdated) {
            EXPECT_EQ(w.Conduit->UserAction(0), c.userAction) << c.label;
        }
        // For the known actions this sets the same action the load already chose.
        w.Conduit->SetUserAction(0, c.userAction);
        w.Post();
        EXPECT_EQ(w.PairKeys(), c.pairs) << c.label;
        EXPECT_EQ(w.Source->Writes, c.sourceWrites) << c.label;
        EXPECT_EQ(w.Target->Writes, c.targetWrites) << c.label;
        EXPECT_EQ(w.Links(w.Source.get()), c.sourceLinks) << c.label;
        EXPECT_EQ(w.Links(w.Target.get()), c.targetLinks) << c.label;
        EXPECT_EQ(w.Log, c.log) << c.label;
        EXPECT_EQ(w.Progress, c.progress) << c.label;
        EXPECT_EQ(w.Posts.size(), c.posts) << c.label;
    }
}

TEST_F(PostFixture, ReadSenderFailsWithoutAWrite)
{
    TMemWorld w;
    w.Source->AddRow("S1", "1");
    w.Load();
    // A leftover error in the target's list, which must not be reported as this record's.
    w.Target->Errors().Add(-5, "left over");
    // A sending record that was only read leaves the target nothing to write, so the post fails
    // without a write.
    w.Conduit->PairItem(caSource, 0)->SetAction(caRead);
    w.Post();
    EXPECT_TRUE(w.Target->Writes.isEmpty());
    // An error of an earlier record is not this one's.
    EXPECT_EQ(Texts(w.Posts),
              QStringList{"Mem Target: TMemRecord->S1 | -1 : Nothing to post: the record was only read | failed | 0"});
    EXPECT_EQ(w.PairKeys(), QStringList{"S1/S1"});
    EXPECT_EQ(ErrorLines(w.Conduit->Pair(0)->Errors()), QStringList{"-1 : Nothing to post: the record was only read"});
    EXPECT_TRUE(w.Links(w.Source.get()).isEmpty());
    // The failure runs the target's PostError routine.
    EXPECT_TRUE(w.Target->ScriptCalls.contains("MemTarget_MemRecord_PostError"));
}

// What the user would ask of the session history: which record, which way, what was done or why not.
TEST_F(PostFixture, EachTickedPairLeavesOneHistoryLineTheWayItWent)
{
    // History lines read "from -> to | text | message | ok-or-failed", with "-" for a missing
    // side.
    const auto lines = [](const TMemWorld& w) {
        QStringList texts;
        for (const TMemPostResult& p : w.Posts)
            texts << QStringLiteral("%1 -> %2 | %3 | %4 | %5")
                         .arg(p.From ? p.From->DisplayName() : "-", p.To ? p.To->DisplayName() : "-", p.Text, p.Message,
                              p.Success ? "ok" : "failed");
        return texts;
    };
    // S9 changed since it was linked with T9; T9 did not, so only S9 is loaded.
    const auto changedSource = [](TMemWorld& w) {
        // With the target record unchanged, forcing target updates source finds no read target
        // record to send.
        w.Source->AddRow("S9", "5");
        w.Source->StoreLink(Record(), "S9", "T9", "1");
        w.Target->AddRow("T9", "2");
        w.Target->StoreLink(Record(), "T9", "S9", "2");
    };
    struct Case {
        const char* label;
        std::function<void(TMemWorld&)> setup; // before the load
        quint8 userAction;
        QStringList lines;
    };
    const Case cases[] = {
        {"source updates target",
         [](TMemWorld& w) { w.Source->AddRow("S1", "1"); },
         uaSourceUpdatesTarget,
         {"Mem Source -> Mem Target | TMemRecord->S1 | Posted OK | ok"}},
        {"target updates source",
         [](TMemWorld& w) {
             w.Source->AddRow("S9", "5");
             w.Source->StoreLink(Record(), "S9", "T9", "5");
             w.Target->AddRow("T9", "2");
             w.Target->StoreLink(Record(), "T9", "S9", "1");
         },
         uaTargetUpdatesSource,
         {"Mem Target -> Mem Source | TMemRecord->T9 | Posted OK | ok"}},
        {"target updates source with nothing read",
         changedSource,
         uaTargetUpdatesSource,
         {"Mem Target -> Mem Source | TMemRecord->T9 | -1 : Nothing to post: the record was only read | failed"}},
        {"target updates source the source may not take",
         [&](TMemWorld& w) {
             changedSource(w);
             // noUpdate keeps the source from taking updates. The message names the setting and
             // the source's config file, whose path is put in at 532.
             w.Source->CapabilityList() = QStringList{"Mem Record=Read,New,noUpdate,Delete"};
         },
         uaTargetUpdatesSource,
         {"Mem Target -> Mem Source | TMemRecord->T9 | -1 : Not posted: Mem Source's settings keep Mem Record from "
          "being updated: [Capabilities] Mem Record=Read,New,noUpdate,Delete in %SOURCE_INI% | failed"}},
        {"conflict",
         [](TMemWorld& w) {
             w.Source->AddRow("K1", "1");
             w.Target->AddRow("K1", "2");
         },
         uaDoNotProcess,
         {"Mem Source -> Mem Target | TMemRecord->K1 | Not posted: set to Do Not Process | failed"}},
        {"mark as updated",
         [](TMemWorld& w) {
             w.Source->AddRow("K1", "1");
             w.Target->AddRow("K1", "1");
         },
         uaMarkAsUpdated,
         {"Mem Source -> Mem Target | TMemRecord->K1 | Marked As Updated: nothing was written, the two records are "
          "linked | ok"}},
        {"held back by a script",
         [](TMemWorld& w) {
             w.Source->AddRow("S1", "1");
             // A PostItem routine that clears accept holds the record back without a write.
             w.Target->SetRoutine("MemTarget_MemRecord_PostItem",
                                  [](TConduit*, TConduitItem*, bool* accept) { *accept = false; });
         },
         uaSourceUpdatesTarget,
         {"Mem Source -> Mem Target | TMemRecord->S1 | Not posted: the script routine MemTarget_MemRecord_PostItem "
          "held it back | failed"}},
    };
    for (const Case& c : cases) {
        TMemWorld w;
        c.setup(w);
        w.Load();
        w.ClearEvents();
        ASSERT_EQ(w.Conduit->PairCount(), 1) << c.label;
        // Kept before the post so that a pair that stays can be checked against the action it was
        // read with.
        const TConduitAction receivingAction = w.Conduit->PairItem(caSource, 0)->Action();
        w.Conduit->SetUserAction(0, c.userAction);
        w.Post();
        QStringList expected = c.lines;
        // The placeholder becomes the source's config file path, which is only known once the
        // world exists.
        expected.replaceInStrings("%SOURCE_INI%", w.Source->Config().FilePath());
        EXPECT_EQ(lines(w), expected) << c.label;
        // A pair that stays keeps its records as they were read: their actions give their texts.
        if (w.Conduit->PairCount() > 0 && c.userAction == uaTargetUpdatesSource) {
            EXPECT_EQ(w.Conduit->PairItem(caSource, 0)->Action(), receivingAction) << c.label;
        }
    }
}

TEST_F(PostFixture, DeletedSenderRemovesBothLinks)
{
    TMemWorld w;
    // Both links and the target row are set up by hand with no load; the source has no row of its
    // own.
    w.Source->StoreLink(Record(), "S1", "T1", "1");
    w.Target->StoreLink(Record(), "T1", "S1", "v1");
    w.Target->AddRow("T1", "v1");
    // AddPair returns the sending source item; marking it deleted makes the post delete the linked
    // target row.
    TConduitItem* sending = w.Conduit->AddPair(caSource, "S1");
    sending->SetAction(caDelete);
    // The target item gets key T1, so the delete reaches the linked row.
    w.Conduit->PairItem(caTarget, 0)->SetKeyData("T1");
    w.Post();
    EXPECT_EQ(w.Target->Writes, QStringList{"Delete T1"});
    EXPECT_EQ(w.Target->FindRow("T1"), nullptr);
    EXPECT_TRUE(w.Links(w.Source.get()).isEmpty());
    EXPECT_TRUE(w.Links(w.Target.get()).isEmpty());
    EXPECT_EQ(w.Conduit->PairCount(), 0);
}

TEST_F(PostFixture, PluginThatCannotReadTheKindKeepsNoLinks)
{
    // The target claims new and update but not read. It writes S1 and keeps no link of its own,
    // while the source still links S1 to T1.
    TMemTarget::Settings().Supported = opNew | opUpdate;
    TMemWorld w;
    w.Source->AddRow("S1", "1");
    w.Target->KeyPrefix = "T";
    w.Load();
    w.Post();
    EXPECT_EQ(w.Target->Writes, QStringList{"New S1"});
    EXPECT_EQ(w.Links(w.Source.get()), QStringList{"S1=T1|1"});
    EXPECT_TRUE(w.Links(w.Target.get()).isEmpty());
}

TEST_F(PostFixture, ScriptEventsAroundThePost)
{
    const QString postItem = "MemTarget_MemRecord_PostItem";
    const QString postSuccess = "MemTarget_MemRecord_PostSuccess";
    const QString postError = "MemTarget_MemRecord_PostError";
    // setAccept builds a routine that sets the answer; raise builds one that throws with the given
    // text.
    auto setAccept = [](bool value) { return [value](TConduit*, TConduitItem*, bool* accept) { *accept = value; }; };
    auto raise = [](const char* text) { return [text](TConduit*, TConduitItem*, bool*) { throw Exception(text); }; };
    struct Case {
        const char* label;
        std::function<void(TMemWorld&)> setup;
        QStringList pairs;
        QStringList targetWrites;
        QStringList sourceLinks;
        QStringList log;
        QStringList targetErrors; // the receiving plugin's errors after the post
        QStringList pairErrors; // of the pair that stayed
        int posts;
    };
    const Case cases[] = {
        {"veto",
         [&](TMemWorld& w) { w.Target->SetRoutine(postItem, setAccept(false)); },
         {"S1/S1"},
         {},
         {},
         {"Mem Record : MemTarget_MemRecord_PostItem() changed result from true to false"},
         {},
         {},
         1},
        {"veto taken back by PostError",
         [&](TMemWorld& w) {
             // PostError accepting after the veto counts the pair as posted: it leaves and is
             // linked although the target wrote nothing.
             w.Target->SetRoutine(postItem, setAccept(false));
             w.Target->SetRoutine(postError, setAccept(true));
         },
         {},
         {},
         {"S1=S1|1"},
         {"Mem Record : MemTarget_MemRecord_PostItem() changed result from true to false",
          "Mem Record : MemTarget_MemRecord_PostError() changed result from false to true"},
         {},
         {},
         1},
        {"success turned into failure",
         [&](TMemWorld& w) { w.Target->SetRoutine(postSuccess, setAccept(false)); },
         {"S1/S1"},
         {"New S1"},
         {},
         {"Mem Record : MemTarget_MemRecord_PostSuccess() changed result from true to false"},
         {},
         {},
         1},
        {"same answer logs nothing",
         [&](TMemWorld& w) { w.Target->SetRoutine(postSuccess, setAccept(true)); },
         {},
         {"New S1"},
         {"S1=S1|1"},
         {},
         {},
         {},
         1},
        // A script that fails lets nothing through, and its error is the record's.
        {"PostItem error fails the record",
         [&](TMemWorld& w) {
             // A throwing PostItem fails the record even though PostError would accept. Its error
             // text lands in both the target's and the pair's lists.
             w.Target->SetRoutine(postItem, raise("boom"));
             w.Target->SetRoutine(postError, setAccept(true));
         },
         {"S1/S1"},
         {},
         {},
         {},
         {"-1 : MemTarget_MemRecord_PostItem() Error ! (boom)"},
         {"-1 : MemTarget_MemRecord_PostItem() Error ! (boom)"},
         1},
        {"PostSuccess error fails a written record",
         [&](TMemWorld& w) { w.Target->SetRoutine(postSuccess, raise("boom")); },
         {"S1/S1"},
         {"New S1"},
         {},
         {},
         {"-1 : MemTarget_MemRecord_PostSuccess() Error ! (boom)"},
         {"-1 : MemTarget_MemRecord_PostSuccess() Error ! (boom)"},
         2},
        {"PostError error keeps the failure",
         [&](TMemWorld& w) {
             // A refused record whose PostError also throws keeps both errors, refusal first.
             w.Target->FailKeys << "S1";
             w.Target->SetRoutine(postError, raise("boom"));
         },
         {"S1/S1"},
         {"New S1"},
         {},
         {},
         {"-1 : Refused by the test system", "-1 : MemTarget_MemRecord_PostError() Error ! (boom)"},
         {"-1 : Refused by the test system", "-1 : MemTarget_MemRecord_PostError() Error ! (boom)"},
         2},
    };
    for (const Case& c : cases) {
        TMemWorld w;
        w.Source->AddRow("S1", "1");
        w.Load();
        w.ClearEvents();
        // Routines are set after the load, so the source's load events below run unscripted.
        c.setup(w);
        w.Post();
        EXPECT_EQ(w.PairKeys(), c.pairs) << c.label;
        EXPECT_EQ(w.Target->Writes, c.targetWrites) << c.label;
        EXPECT_EQ(w.Links(w.Source.get()), c.sourceLinks) << c.label;
        EXPECT_EQ(w.Log, c.log) << c.label;
        EXPECT_EQ(ErrorLines(w.Target->Errors()), c.targetErrors) << c.label;
        if (w.Conduit->PairCount() > 0) {
            EXPECT_EQ(ErrorLines(w.Conduit->Pair(0)->Errors()), c.pairErrors) << c.label;
        }
        EXPECT_EQ(w.Posts.size(), c.posts) << c.label;
        // The session log ends with the script's error when one failed the record.
        const QString scriptError = c.pairErrors.isEmpty() ? QString() : c.pairErrors.last().mid(5);
        if (scriptError.contains("Error !") && !w.Posts.isEmpty()) {
            EXPECT_EQ(w.Posts.last().Message, scriptError) << c.label;
            EXPECT_FALSE(w.Posts.last().Success) << c.label;
        }
        // The sending source sees only its load and post-level events, never per-item post events.
        EXPECT_EQ(w.Source->ScriptCalls,
                  (QStringList{"MemSource_MemRecord_BeforeLoad", "MemSource_MemRecord_LoadItem",
                               "MemSource_MemRecord_AfterLoad", "MemSource_MemRecord_BeforePost",
                               "MemSource_MemRecord_AfterPost"}))
            << c.label;
    }
}

// A Before or After event that raises stops the conduit with its error.
TEST_F(PostFixture, AConduitEventThatRaisesStopsThePost)
{
    struct Case {
        const char* routine;
        QStringList pairs;
        QStringList targetWrites;
        QString log;
    };
    // The Before cases stop ahead of any write, so S1 stays. AfterPost stops after S1 was written
    // and its pair removed.
    const Case cases[] = {
        {"MemSource_MemRecord_BeforePost", {"S1/S1"}, {}, "Mem Record : - BeforePost() Error ! (stop)"},
        {"MemTarget_MemRecord_BeforePost", {"S1/S1"}, {}, "Mem Record : - BeforePost() Error ! (stop)"},
        {"MemTarget_MemRecord_AfterPost", {}, {"New S1"}, "Mem Record : - AfterPost() Error ! (stop)"},
    };
    for (const Case& c : cases) {
        TMemWorld w;
        w.Source->AddRow("S1", "1");
        w.Load();
        w.ClearEvents();
        // Set on both plugins, so only the case's routine name decides which event raises.
        for (TMemAccount* plugin :
             {static_cast<TMemAccount*>(w.Source.get()), static_cast<TMemAccount*>(w.Target.get())})
            plugin->SetRoutine(c.routine, [](TConduit*, TConduitItem*, bool*) { throw Exception("stop"); });
        QString error;
        try {
            w.Post();
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        // The raised text carries the routine's full name, while the log line shows it as "-
        // BeforePost()".
        EXPECT_EQ(error, QString::fromLatin1(c.routine) + "() Error ! (stop)");
        EXPECT_EQ(w.PairKeys(), c.pairs) << c.routine;
        EXPECT_EQ(w.Target->Writes, c.targetWrites) << c.routine;
        EXPECT_EQ(w.Log, QStringList{c.log}) << c.routine;
    }
}

// A writer that adds its error without clearing the list (as a card writer may).
class TPilingTarget : public TMemTarget {
public:
    using TMemTarget::TMemTarget;
    // Adds to the error list without clearing it and refuses every record, so errors pile up
    // across records.
    bool NewItem(TConduitItem* source, QString&, QString&) override
    {
        Errors().Add(-10, QStringLiteral("Card %1 refused").arg(source->KeyData()));
        return false;
    }
};

TEST_F(PostFixture, EachFailedRecordCarriesOnlyItsOwnErrors)
{
    TMemWorld w;
    // The conduit goes first, since it was built with the target that the next line destroys.
    w.Conduit.reset();
    w.Target = std::make_unique<TPilingTarget>(w.Data.get());
    w.Conduit = std::make_unique<TMemConduit>(w.Source.get(), w.Target.get());
    w.Wire();
    for (const char* key : {"S1", "S2", "S3", "S4", "S5"})
        w.Source->AddRow(key, "1");
    w.Load();
    w.ClearEvents();
    w.Post();
    ASSERT_EQ(w.Conduit->PairCount(), 5);
    QStringList pairErrors, results;
    for (int i = 0; i < w.Conduit->PairCount(); ++i)
        pairErrors << ErrorLines(w.Conduit->Pair(i)->Errors()).join(" / ");
    for (const TMemPostResult& p : w.Posts)
        results << p.Message;
    const QStringList own = {"-10 : Card S1 refused", "-10 : Card S2 refused", "-10 : Card S3 refused",
                             "-10 : Card S4 refused", "-10 : Card S5 refused"};
    // Despite the piling list, each pair and each result carries only the error of its own record.
    EXPECT_EQ(pairErrors, own);
    EXPECT_EQ(results, own);
}

TEST_F(PostFixture, PairEventsRunInOrderWithTheSendingRecord)
{
    TMemWorld w;
    w.Source->AddRow("S1", "1");
    w.Load();
    // The routines below check that they receive this sending item and the world's conduit.
    TConduitItem* sending = w.Conduit->PairItem(caSource, 0);
    QStringList seen;
    for (const char* name : {"PostItem", "PostSuccess"})
        w.Target->SetRoutine(QStringLiteral("MemTarget_MemRecord_") + name,
                             [&, name](TConduit* conduit, TConduitItem* item, bool* accept) {
                                 EXPECT_EQ(conduit, w.Conduit.get());
                                 EXPECT_EQ(item, sending);
                                 // accept arrives true in both events and is shown as 1.
                                 seen << QStringLiteral("%1 %2").arg(name).arg(*accept);
                             });
    // Cleared after the load so only the post's script events are compared.
    w.Target->ScriptCalls.clear();
    w.Post();
    EXPECT_EQ(seen, (QStringList{"PostItem 1", "PostSuccess 1"}));
    EXPECT_EQ(w.Target->ScriptCalls,
              (QStringList{"MemTarget_MemRecord_BeforePost", "MemTarget_MemRecord_PostItem",
                           "MemTarget_MemRecord_PostSuccess", "MemTarget_MemRecord_AfterPost"}));
}

TEST_F(PostFixture, WriteErrorFailsItsOwnPairAndTheOthersPost)
{
    TMemWorld w;
    ThreeNewRecords(w);
    // Writing S2 throws; its text becomes that pair's error, while S1 and S3 still post and S3 is
    // named T2.
    w.Target->ThrowKeys << "S2";
    w.Post();
    EXPECT_EQ(w.PairKeys(), QStringList{"S2/S2"});
    EXPECT_EQ(ErrorLines(w.Conduit->Pair(0)->Errors()), QStringList{"-1 : write failed"});
    EXPECT_EQ(Texts(w.Posts),
              (QStringList{"Mem Target: TMemRecord->S1 | Posted OK | ok | 10",
                           "Mem Target: TMemRecord->S2 | -1 : write failed | failed | 20",
                           "Mem Target: TMemRecord->S3 | Posted OK | ok | 30"}));
    EXPECT_EQ(w.Links(w.Source.get()), (QStringList{"S1=T1|1", "S3=T2|1"}));
    // The store is not left in work after a write throws.
    EXPECT_FALSE(w.Data->InWork());
    // The failed pair posts once its system takes it.
    w.Target->ThrowKeys.clear();
    w.Post();
    EXPECT_EQ(w.PairKeys(), QStringList());
    EXPECT_EQ(w.Links(w.Source.get()).size(), 3);
}

// A program killed in the middle of a post: every result it logged as posted has both its links,
// and no link exists without its logged result.
TEST_F(PostFixture, KilledPostKeepsTheLinksOfEveryLoggedResult)
{
    // The parent kills the child after 3, 40 or 150 reported results, hitting the post at
    // different depths.
    for (const int reports : {3, 40, 150}) {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // The child works on a store in the temporary folder. Each result is inserted into ActLog
        // and then reported to the parent through fd.
        TChildProcess child([folder](int fd) {
            TMemWorld w(folder);
            for (int i = 1; i <= 400; ++i)
                w.Source->AddRow(QStringLiteral("S%1").arg(i), "1", QString(), i);
            w.Target->KeyPrefix = "T";
            // A 1 ms pause per write keeps 400 records slow enough for the kill to land before the
            // end.
            w.Target->OnWrite = [](const QString&, TConduitItem*, const QString&) { QThread::usleep(1000); };
            QSqlDatabase db = w.Data->Database();
            // A session row, so the log rows below can refer to session 1.
            QSqlQuery(db).exec("INSERT INTO \"ActSess\" (\"Name\") VALUES ('Killed')");
            QSqlQuery log(db);
            log.prepare(
                "INSERT INTO \"ActLog\" (\"Session\", \"Conduit\", \"Source\", \"Target\", \"Name\", \"Message\", "
                "\"Success\", \"Value\") VALUES (1, 'Mem Record', 'Mem Source', 'Mem Target', ?, ?, ?, ?)");
            // The log row is inserted before the key is sent to the parent.
            w.OnPosted = [&](const TMemPostResult& r) {
                log.addBindValue(r.Text);
                log.addBindValue(r.Message);
                log.addBindValue(r.Success);
                log.addBindValue(r.Value);
                log.exec();
                ChildSend(fd, r.Text);
            };
            w.Load();
            w.Post();
            ChildSend(fd, "done");
            return 0;
        });
        QString line;
        int received = 0;
        // Stops after enough lines, or earlier if the child's output ends, which the next
        // assertion catches.
        while (received < reports && child.ReadLine(line))
            ++received;
        ASSERT_EQ(received, reports);
        child.Kill();

        TAcctData store;
        // Reopens the store the killed child left in the folder.
        store.Open(folder, folder, true, false, true);
        ASSERT_TRUE(store.Active()) << store.LastError().toStdString();
        QSqlQuery q(store.Database());
        ASSERT_TRUE(q.exec("SELECT \"Name\" FROM \"ActLog\" WHERE \"Success\" ORDER BY \"ID\""));
        QStringList logged;
        while (q.next())
            logged << q.value(0).toString().section("->", 1);
        // At least one fewer success than the parent received must be logged.
        EXPECT_GE(logged.size(), reports - 1);
        EXPECT_LT(logged.size(), 400); // killed before the end
        for (const QString& key : logged) {
            QString foreignKey, back;
            // The source link of each logged key leads to a target key, whose target link must
            // lead back to the same key.
            ASSERT_TRUE(store.FindLink("Mem Source", "TMemRecord", key, &foreignKey, nullptr)) << key.toStdString();
            ASSERT_TRUE(store.FindLink("Mem Target", "TMemRecord", foreignKey, &back, nullptr)) << key.toStdString();
            EXPECT_EQ(back, key);
        }
        // Both link counts equal the logged count, so no link exists without its logged result.
        EXPECT_EQ(store.LinkKeys("Mem Source", "TMemRecord").size(), logged.size()) << reports;
        EXPECT_EQ(store.LinkKeys("Mem Target", "TMemRecord").size(), logged.size()) << reports;
    }
}

} // namespace
