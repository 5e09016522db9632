// The progress window.
#include "Form_Progress.h"
#include "TestSupport.h"
#include "shell_fixture.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <cmath>
#include <functional>
#include <thread>

// Drives the progress window TFormProgress through its setters and reads back its bars, texts and
// percentages. SetOverall names the running conduit and its place among the stages, SetPhase
// splits that stage into parts, and SetCurrent reports the step in hand; OverallPercent combines
// all three. SetDrawInterval sets how often the widgets are redrawn. Most tests pass zero so each
// change shows at once, while the throttling test keeps a long interval and relies on Finish to
// draw what was held back. Close is refused until Finish, and the main window's ShowItemProgress
// reaches a progress window only while one is registered as Instance.
TEST(FormProgress, ClosesOnlyWhenFinished)
{
    auto progress = std::make_unique<TFormProgress>();
    // Constructing the window registers it as Instance; the last check shows that destroying it
    // clears the registration again.
    EXPECT_EQ(TFormProgress::Instance(), progress.get());
    progress->show();
    // Before Finish a close request is refused and the window stays up.
    EXPECT_FALSE(progress->close());
    // Reject does not hide it either.
    progress->reject();
    EXPECT_TRUE(progress->isVisible());
    progress->Finish();
    // After Finish the same close request succeeds.
    EXPECT_TRUE(progress->close());
    progress.reset();
    EXPECT_EQ(TFormProgress::Instance(), nullptr);
}

// Owned by a window that is not on the screen (an unattended run), the window keeps its numbers and
// draws nothing: drawing needs threads the run may not have.
TEST(FormProgress, UnderAWindowThatIsNotOnTheScreenNothingIsDrawn)
{
    // Counts paint events on each object it watches; returning false lets every event still reach
    // its widget.
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++Count;
            return false;
        }
    };
    // The on-screen pass is the control. It proves the filter does see paints, so a zero count in
    // the hidden pass means nothing was drawn.
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "on the screen" : "not on the screen");
        QWidget owner;
        if (!onScreen) {
            // An owner that is never put on the screen and has updates off stands for the
            // unattended run.
            owner.setAttribute(Qt::WA_DontShowOnScreen);
            owner.setUpdatesEnabled(false);
        }
        owner.show();
        TFormProgress progress(&owner);
        TPaints paints;
        progress.installEventFilter(&paints);
        // The bars and labels are child widgets that paint themselves, so each needs the filter
        // too.
        for (QWidget* child : progress.findChildren<QWidget*>())
            child->installEventFilter(&paints);
        progress.SetDrawInterval(0);
        progress.show();
        // Stage 1 of 2, with no stage done and the current step at 5 of 10, gives (0 + 0.5) / 2 =
        // 25 % overall.
        progress.SetOverall(2, 1, QStringLiteral("Customers"));
        progress.SetCurrent(10, 5, QStringLiteral("Loading ..."), QStringLiteral("TestSource"));
        QApplication::processEvents();
        // The numbers are kept even where nothing was drawn.
        EXPECT_EQ(progress.CurrentPercentText(), QStringLiteral("50 %"));
        EXPECT_EQ(progress.OverallPercentText(), QStringLiteral("25 %"));
        if (onScreen)
            EXPECT_GT(paints.Count, 0);
        else
            EXPECT_EQ(paints.Count, 0);
        // Finish lets the window close when it leaves scope at the end of the pass.
        progress.Finish();
    }
}

TEST(FormProgress, BarsAndTexts)
{
    TFormProgress progress;
    progress.SetDrawInterval(0);
    progress.SetOverall(4, 1, QStringLiteral("Customers"));
    progress.SetCurrent(10, 7, QStringLiteral("Loading [C1] ..."), QStringLiteral("TestSource"));
    EXPECT_EQ(progress.CurrentBar()->maximum(), 10);
    EXPECT_EQ(progress.CurrentBar()->value(), 7);
    // 7 of 10 reads as 70 %.
    EXPECT_EQ(progress.CurrentPercentText(), QStringLiteral("70 %"));
    EXPECT_EQ(progress.MessageText(), QStringLiteral("Loading [C1] ..."));
    EXPECT_EQ(progress.AccountText(), QStringLiteral("TestSource"));
    // The percentages stand beside the bars, not across their fill.
    EXPECT_FALSE(progress.CurrentBar()->isTextVisible());
    EXPECT_FALSE(progress.OverallBar()->isTextVisible());

    // A new conduit clears the current step.
    progress.SetOverall(4, 2, QStringLiteral("Invoice"));
    EXPECT_EQ(progress.ConduitText(), QStringLiteral("Invoice"));
    EXPECT_EQ(progress.CurrentBar()->value(), 0);
    EXPECT_EQ(progress.AccountText(), QString());
    EXPECT_EQ(progress.MessageText(), QString());
    // Conduit 2 of 4 has one stage done, so 1 / 4 = 25 %.
    EXPECT_EQ(progress.OverallPercentText(), QStringLiteral("25 %"));

    // A step of unknown size shows an empty bar and no percentage.
    progress.SetCurrent(0, 0, QStringLiteral("Initializing ..."), QStringLiteral("TestSource"));
    EXPECT_EQ(progress.CurrentBar()->value(), 0);
    EXPECT_EQ(progress.CurrentPercentText(), QString());
}

// The overall bar counts the stages done and the part of the running one, never more.
TEST(FormProgress, OverallBarFollowsTheWork)
{
    // Each step pairs a trace label, an action on the window and the OverallPercent expected
    // afterwards. The steps run in order on one window, so each one builds on the state the last
    // one left.
    struct Step {
        const char* what;
        std::function<void(TFormProgress&)> act;
        double overall;
    };
    // With stage 4 of 4 split into two phases, a scan at 2 of 100 gives (3 + 0.02 / 2) / 4 = 75.25
    // %, and the finished scan gives (3 + 1 / 2) / 4 = 87.5 %. The target scan at 1 of 50 counts
    // in the second phase, giving (3 + 1.02 / 2) / 4 = 87.75 %. A position of 9 of 4 is held at
    // 100 %.
    const std::vector<Step> steps = {
        {"last of four conduits begins",
         [](TFormProgress& p) {
             p.SetOverall(4, 4, QStringLiteral("Receipt"));
             p.SetPhase(0, 2);
         },
         75},
        {"its source scan at 2 %", [](TFormProgress& p) { p.SetCurrent(100, 2, QString(), QStringLiteral("S")); },
         75.25},
        {"its source scan done", [](TFormProgress& p) { p.SetCurrent(100, 100, QString(), QStringLiteral("S")); },
         87.5},
        {"an unknown step keeps it",
         [](TFormProgress& p) { p.SetCurrent(0, 0, QStringLiteral("Done."), QStringLiteral("S")); }, 87.5},
        {"the target scan begins", [](TFormProgress& p) { p.SetCurrent(50, 1, QString(), QStringLiteral("T")); },
         87.75},
        {"the target scan done", [](TFormProgress& p) { p.SetCurrent(50, 50, QString(), QStringLiteral("T")); }, 100},
        {"a post of one conduit", [](TFormProgress& p) { p.SetOverall(1, 0, QStringLiteral("Invoice")); }, 0},
        {"half its records posted", [](TFormProgress& p) { p.SetCurrent(8, 4, QString(), QStringLiteral("T")); }, 50},
        {"a cycle's second conduit loads",
         [](TFormProgress& p) {
             p.SetOverall(2, 2, QStringLiteral("Invoice"));
             p.SetPhase(0, 3);
         },
         50},
        {"both sides scanned",
         [](TFormProgress& p) {
             p.SetCurrent(10, 10, QString(), QStringLiteral("S"));
             p.SetCurrent(10, 10, QString(), QStringLiteral("T"));
         },
         50 + 50.0 * 2 / 3},
        {"its post begins", [](TFormProgress& p) { p.SetPhase(2, 3); }, 50 + 50.0 * 2 / 3},
        {"its post half done", [](TFormProgress& p) { p.SetCurrent(4, 2, QString(), QStringLiteral("T")); },
         50 + 50.0 * 2.5 / 3},
        {"a position past the end", [](TFormProgress& p) { p.SetCurrent(4, 9, QString(), QStringLiteral("T")); }, 100},
    };
    TFormProgress progress;
    progress.SetDrawInterval(0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(progress);
        EXPECT_NEAR(progress.OverallPercent(), step.overall, 1e-9);
        // The bar counts tenths of a percent, rounded half away from zero: 75.25 becomes 752.5,
        // which lround makes 753.
        EXPECT_EQ(progress.OverallBar()->value(), int(std::lround(step.overall * 10)));
    }
}

TEST(FormProgress, DrawingIsThrottledButNothingIsLost)
{
    TFormProgress progress;
    // With a minute-long interval, nothing is redrawn after the first draw unless forced.
    progress.SetDrawInterval(60000);
    progress.SetOverall(1, 1, QStringLiteral("Invoice"));
    progress.SetCurrent(1000, 1, QStringLiteral("Posting [1] ..."), QStringLiteral("TestTarget"));
    EXPECT_EQ(progress.CurrentBar()->value(), 1); // the first step of a side draws at once
    // Events wait for the next drawing too.
    bool answered = false;
    // The queued call stands for any pending event; it runs only when the window next lets events
    // through.
    QMetaObject::invokeMethod(
        &progress, [&] { answered = true; }, Qt::QueuedConnection);
    for (int i = 2; i <= 900; ++i)
        progress.SetCurrent(1000, i, QStringLiteral("Posting [%1] ...").arg(i), QStringLiteral("TestTarget"));
    // Nearly 900 updates inside the interval leave the bar at its first value and the queued call
    // unanswered.
    EXPECT_EQ(progress.CurrentBar()->value(), 1);
    EXPECT_FALSE(answered);
    // The latest position is still held: 900 of 1000 is 90 %, and the message is the last one
    // given.
    EXPECT_DOUBLE_EQ(progress.CurrentPercent(), 90);
    EXPECT_EQ(progress.MessageText(), QStringLiteral("Posting [900] ..."));
    // Finish draws what the interval held back.
    progress.Finish();
    EXPECT_EQ(progress.CurrentBar()->value(), 900);
    EXPECT_EQ(progress.CurrentPercentText(), QStringLiteral("90 %"));

    // Waiting 30 ms, past the 20 ms interval, makes the next SetCurrent draw and let the pending
    // events through.
    progress.SetDrawInterval(20);
    progress.SetCurrent(1000, 950, QString(), QStringLiteral("TestTarget"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    progress.SetCurrent(1000, 960, QString(), QStringLiteral("TestTarget"));
    EXPECT_EQ(progress.CurrentBar()->value(), 960);
    EXPECT_TRUE(answered);
}

TEST(FormProgress, Picture)
{
    TFormProgress progress;
    progress.SetDrawInterval(0);
    // The last of six stages at 19 of 40 gives a picture with both bars part-filled.
    progress.SetOverall(6, 6, QStringLiteral("Supplier Invoices"));
    progress.SetCurrent(40, 19, QStringLiteral("Loading [SI-10452] ..."), QStringLiteral("Vardun"));
    progress.show();
    SaveShot(&progress, QStringLiteral("progress_dialog.png"));
}

TEST_F(ShellTest, ProgressReachesTheWindowOnlyWhileItExists)
{
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    TConduit* conduit = form->Conduits().at(0).get();
    form->ShowItemProgress(conduit, caTarget, 5, 3, QStringLiteral("nowhere")); // no window: nothing happens
    // Constructing the window is enough for ShowItemProgress to find it; it is never shown.
    TFormProgress progress;
    form->ShowItemProgress(conduit, caTarget, 5, 3, QStringLiteral("Processing [S1] ..."));
    // The account text comes from the side passed in, here the target.
    EXPECT_EQ(progress.AccountText(), QStringLiteral("TestTarget"));
    EXPECT_EQ(progress.MessageText(), QStringLiteral("Processing [S1] ..."));
    EXPECT_EQ(progress.CurrentBar()->value(), 3);
}
