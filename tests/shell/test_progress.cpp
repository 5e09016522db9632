// The progress window.
#include "shell_fixture.h"
#include "Form_Progress.h"
#include <QProgressBar>

TEST(FormProgress, ClosesOnlyWhenFinished)
{
    auto progress = std::make_unique<TFormProgress>();
    EXPECT_EQ(TFormProgress::Instance(), progress.get());
    progress->show();
    EXPECT_FALSE(progress->close());
    progress->reject();
    EXPECT_TRUE(progress->isVisible());
    progress->Finish();
    EXPECT_TRUE(progress->close());
    progress.reset();
    EXPECT_EQ(TFormProgress::Instance(), nullptr);
}

TEST(FormProgress, BarsAndTexts)
{
    TFormProgress progress;
    progress.SetOverall(4, 1, QStringLiteral("Customers"));
    progress.SetCurrent(10, 7, QStringLiteral("Loading [C1] ..."), QStringLiteral("TestSource"));
    EXPECT_EQ(progress.CurrentBar()->maximum(), 10);
    EXPECT_EQ(progress.CurrentBar()->value(), 7);
    EXPECT_EQ(progress.MessageText(), QStringLiteral("Loading [C1] ..."));
    EXPECT_EQ(progress.AccountText(), QStringLiteral("TestSource"));

    // The same maximum keeps the scale; a new conduit clears the current step.
    progress.SetOverall(4, 2, QStringLiteral("Invoice"));
    EXPECT_EQ(progress.OverallBar()->maximum(), 4);
    EXPECT_EQ(progress.OverallBar()->value(), 2);
    EXPECT_EQ(progress.ConduitText(), QStringLiteral("Invoice"));
    EXPECT_EQ(progress.CurrentBar()->value(), 0);
    EXPECT_EQ(progress.AccountText(), QString());
    EXPECT_EQ(progress.MessageText(), QString());
}

TEST_F(ShellTest, ProgressReachesTheWindowOnlyWhileItExists)
{
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    TConduit* conduit = form->Conduits().at(0).get();
    form->ShowItemProgress(conduit, caTarget, 5, 3, QStringLiteral("nowhere"));   // no window: nothing happens
    TFormProgress progress;
    form->ShowItemProgress(conduit, caTarget, 5, 3, QStringLiteral("Processing [S1] ..."));
    EXPECT_EQ(progress.AccountText(), QStringLiteral("TestTarget"));
    EXPECT_EQ(progress.MessageText(), QStringLiteral("Processing [S1] ..."));
    EXPECT_EQ(progress.CurrentBar()->value(), 3);
}
