// The script events of the scan and the post, run by the in-memory test plugins through the engine.
#include "script_fixtures.h"
#include <gtest/gtest.h>

TEST(ScriptEvents, LoadEventsRunAroundTheScanOfEachSide)
{
    // Each world has a source and a target plugin joined by a conduit, each with an in-memory row
    // store.
    EventWorld w;
    w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
    // Routines are named plugin, class and event joined by underscores. The lower-case name of the
    // last routine still matches, since routines are found in any letter case.
    w.UseScript(QStringLiteral(
        "function MemSource_MemRecord_BeforeLoad(Account, Conduit) { Account.Debug('before ' + Conduit.DisplayName()); "
        "}\n"
        "function MemSource_MemRecord_AfterLoad(Account, Conduit) { Account.Debug('after ' + Conduit.DisplayName()); "
        "}\n"
        "function MemTarget_MemRecord_BeforeLoad(Account, Conduit) { throw new Error('no target today'); }\n"
        "function memtarget_memrecord_afterload(Account, Conduit) { throw 'late'; }"));
    // The target's BeforeLoad throws, so the whole load ends in an exception.
    EXPECT_THROW(w.Load(), std::exception);
    const QStringList lines = w.DebugLines();
    // Both source events ran, each given a conduit whose DisplayName is "Mem Record".
    EXPECT_EQ(w.Lines(lines, QStringLiteral("before ")), QStringList{QStringLiteral("before Mem Record")});
    EXPECT_EQ(w.Lines(lines, QStringLiteral("after ")), QStringList{QStringLiteral("after Mem Record")});
    // The target's failing BeforeLoad stopped the conduit: its AfterLoad never ran, nothing is left.
    EXPECT_EQ(w.Lines(lines, QStringLiteral("Error !")),
              QStringList{QStringLiteral("BeforeLoad() Error ! (no target today)")});
    EXPECT_EQ(w.PairKeys(), QStringList());
}

TEST(ScriptEvents, LoadItemAcceptsRefusesAndThrows)
{
    struct Case {
        const char* body; // of MemSource_MemRecord_LoadItem
        bool pluginRefuses; // LoadItem of the plugin answers false for S1
        const char* debug; // the event's debug line, or ""
        const char* pairs;
    };
    const Case cases[] = {
        {"Accept.value = Accept.value && Item.XML.Root.Items.ItemNamed('NAME').Value == 'Alpha';", false, "", "S1/S1"},
        {"Accept.value = false;", false, "MemSource_MemRecord_LoadItem() Changed Result from (true) to (false)", ""},
        {"Accept.value = true;", true, "MemSource_MemRecord_LoadItem() Changed Result from (false) to (true)", "S1/S1"},
        {"Accept.value = false; throw new Error('bad row ' + Item.KeyData);", false,
         "MemSource_MemRecord_LoadItem() Error ! (bad row S1)", ""},
        // Through a variable of no declared class, a misspelt member fails the record when it runs.
        {"var i = Item; Accept.value = i.Nothing.Value;", true,
         "MemSource_MemRecord_LoadItem() Error ! (Object of class TMemRecord doesn't support property or method "
         "'Nothing' in \"MemSource_MemRecord_LoadItem\" at line 2)",
         ""},
    };
    for (const Case& c : cases) {
        EventWorld w;
        w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
        if (c.pluginRefuses)
            w.Source->LoadRefused.insert(QStringLiteral("S1"));
        w.UseScript(QStringLiteral("function MemSource_MemRecord_LoadItem(Account, Conduit, Item, Accept) {\n%1\n}")
                        .arg(QString::fromLatin1(c.body)));
        w.Load();
        // Only the source plugin's debug lines that mention LoadItem() are kept, so other event
        // output cannot match.
        const QStringList events = w.Lines(w.DebugLines(w.Source.get()), QStringLiteral("LoadItem()"));
        // An empty expected string means the event must leave no debug line at all.
        if (*c.debug) {
            ASSERT_EQ(events.size(), 1) << c.body;
            // The line is compared by its start, so any text the logger adds after it does not
            // matter.
            EXPECT_TRUE(events.first().startsWith(QString::fromLatin1(c.debug))) << events.first().toStdString();
        } else {
            EXPECT_EQ(events, QStringList()) << c.body;
        }
        // A refused or failed record forms no pair, so the joined keys are empty; an accepted one
        // gives "S1/S1".
        EXPECT_EQ(w.PairKeys().join(QLatin1Char(',')), QString::fromLatin1(c.pairs)) << c.body;
    }
}

// The source BeforePost runs and logs first. The target BeforePost then throws, and the conduit
// logs it with a "- " prefix and stops. Neither AfterPost runs, since "source after" is absent,
// and nothing is written.
TEST(ScriptEvents, ConduitPostEventsRunForBothPlugins)
{
    EventWorld w;
    w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
    w.UseScript(QStringLiteral(
        "function MemSource_MemRecord_BeforePost(Account, Conduit) { Conduit.Debug('source before'); }\n"
        "function MemTarget_MemRecord_BeforePost(Account, Conduit) { throw new Error('target refuses'); }\n"
        "function MemSource_MemRecord_AfterPost(Account, Conduit) { Conduit.Debug('source after'); }\n"
        "function MemTarget_MemRecord_AfterPost(Account, Conduit) { undefinedCall(); }"));
    w.Load();
    // The log is cleared after the load so only lines from the post are compared.
    w.Log.clear();
    EXPECT_THROW(w.Post(), std::exception);
    EXPECT_EQ(w.Log,
              (QStringList{QStringLiteral("Mem Record : source before"),
                           QStringLiteral("Mem Record : - BeforePost() Error ! (target refuses)")}));
    EXPECT_EQ(w.Target->Writes, QStringList()); // the failing event stopped the post
}

// Only target routines are scripted. A write attempt shows as "New S1", script errors carry code
// -1, and a refused write carries the target's ErrorCode of 77. A posted pair leaves the list and
// stores one link on each side. An unposted pair stays with its errors and no links.
TEST(ScriptEvents, PairEventsDecideThePost)
{
    struct Case {
        const char* name;
        const char* script; // routines of the receiving (target) plugin
        bool writeFails; // the target refuses the write of S1
        const char* writes;
        const char* log; // the conduit's log, joined by "|"
        const char* pairErrors; // the pair's errors when it stays, joined by "|"
        bool posted; // the pair left the list with both links stored
    };
    // In "PostItem refuses", KeyData is 'S1', so Accept turns false, nothing is written, and
    // PostError then sees false. In "PostError accepts", the write fails with code 77, PostError
    // sees one error with code 77 and sets Accept, so the pair counts as posted despite the
    // failure.
    const Case cases[] = {
        {"PostItem accepts", "function MemTarget_MemRecord_PostItem(A, C, Item, Accept) { Accept.value = true; }",
         false, "New S1", "", "", true},
        {"PostItem refuses",
         "function MemTarget_MemRecord_PostItem(A, C, Item, Accept) { Accept.value = Item.KeyData != 'S1'; }\n"
         "function MemTarget_MemRecord_PostError(A, C, Item, Accept) { C.Debug('error event ' + Accept.value); }",
         false, "",
         "Mem Record : MemTarget_MemRecord_PostItem() changed result from true to false|"
         "Mem Record : error event false",
         "", false},
        {"PostItem throws, the record fails",
         "function MemTarget_MemRecord_PostItem(A, C, Item, Accept) { Accept.value = true; throw 'veto failed'; }",
         false, "", "", "-1 : MemTarget_MemRecord_PostItem() Error ! (veto failed)", false},
        {"PostSuccess refuses a written record",
         "function MemTarget_MemRecord_PostSuccess(A, C, Item, Accept) { Accept.value = false; }", false, "New S1",
         "Mem Record : MemTarget_MemRecord_PostSuccess() changed result from true to false", "", false},
        {"PostSuccess throws",
         "function MemTarget_MemRecord_PostSuccess(A, C, Item, Accept) { throw new Error('after write'); }", false,
         "New S1", "", "-1 : MemTarget_MemRecord_PostSuccess() Error ! (after write)", false},
        {"PostError accepts a failed pair",
         "function MemTarget_MemRecord_PostError(A, C, Item, Accept) {\n"
         "  if (A.Errors.Count() == 1 && A.Errors.Items(0).Code == 77) Accept.value = true; }",
         true, "New S1", "Mem Record : MemTarget_MemRecord_PostError() changed result from false to true", "", true},
        {"PostError leaves a failed pair", "function MemTarget_MemRecord_PostError(A, C, Item, Accept) { }", true,
         "New S1", "", "77 : Refused by the test system", false},
        {"PostError throws",
         "function MemTarget_MemRecord_PostError(A, C, Item, Accept) { Accept.value = true; throw new Error('oops'); }",
         true, "New S1", "", "77 : Refused by the test system\n-1 : MemTarget_MemRecord_PostError() Error ! (oops)",
         false},
    };
    for (const Case& c : cases) {
        EventWorld w;
        w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
        // Every case sets code 77 for a refused write, which is the code the expected error texts
        // and the PostError check use.
        w.Target->ErrorCode = 77;
        if (c.writeFails)
            w.Target->FailKeys.insert(QStringLiteral("S1"));
        w.UseScript(QString::fromLatin1(c.script));
        w.Load();
        // Each case needs exactly one pair from the load before the post is judged.
        ASSERT_EQ(w.Conduit->PairCount(), 1) << c.name;
        // The log is cleared so it holds only what the post produced.
        w.Log.clear();
        w.Post();
        EXPECT_EQ(w.Target->Writes.join(QLatin1Char('|')), QString::fromLatin1(c.writes)) << c.name;
        EXPECT_EQ(w.Log.join(QLatin1Char('|')), QString::fromLatin1(c.log)) << c.name;
        // When posted, the pair is gone and each plugin holds one link; otherwise the pair remains
        // with its errors and neither side is linked.
        if (c.posted) {
            EXPECT_EQ(w.Conduit->PairCount(), 0) << c.name;
            EXPECT_EQ(w.Links(w.Source.get()).size(), 1) << c.name;
            EXPECT_EQ(w.Links(w.Target.get()).size(), 1) << c.name;
        } else {
            ASSERT_EQ(w.Conduit->PairCount(), 1) << c.name;
            EXPECT_EQ(ErrorsText(w.Conduit->Pair(0)->Errors()), QString::fromLatin1(c.pairErrors)) << c.name;
            EXPECT_TRUE(w.Links(w.Source.get()).isEmpty()) << c.name;
            EXPECT_TRUE(w.Links(w.Target.get()).isEmpty()) << c.name;
        }
    }
}

// The write of S1 fails, so PostError runs and throws. Its error is appended to the target's
// errors with code -1 and the "Routine() Error ! (message)" text, after the write's own error.
// "S1" in the message shows Item is the pair's record.
TEST(ScriptEvents, AnExceptionInAPairEventIsRecordedAsAnError)
{
    EventWorld w;
    w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
    w.Target->FailKeys.insert(QStringLiteral("S1"));
    w.Target->ErrorCode = 77;
    w.UseScript(QStringLiteral(
        "function MemTarget_MemRecord_PostError(A, C, Item, Accept) { throw new Error('oops ' + Item.KeyData); }"));
    w.Load();
    w.Post();
    const TErrors& errors = w.Target->Errors();
    ASSERT_GE(errors.Count(), 1);
    const TError* last = errors.Items(errors.Count() - 1);
    EXPECT_EQ(last->Code, -1);
    EXPECT_EQ(last->Message, QStringLiteral("MemTarget_MemRecord_PostError() Error ! (oops S1)"));
}

TEST(ScriptEvents, NothingRunsWithoutAScriptOrARoutine)
{
    EventWorld w;
    w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha"), 10);
    // No routine name matches an event, so Unrelated's throw never fires; the post writes S1 and
    // logs nothing.
    w.UseScript(QStringLiteral("function Unrelated() { throw new Error('never'); }"));
    w.Load();
    w.Log.clear();
    w.Post();
    EXPECT_EQ(w.Target->Writes, QStringList{QStringLiteral("New S1")});
    EXPECT_TRUE(w.Log.isEmpty()) << w.Log.join(QLatin1Char('|')).toStdString();

    // Without any assigned script the events are skipped and the post still writes the row.
    EventWorld bare; // no script assigned at all
    bare.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"));
    bare.Load();
    bare.Post();
    EXPECT_EQ(bare.Target->Writes, QStringList{QStringLiteral("New S1")});
}
