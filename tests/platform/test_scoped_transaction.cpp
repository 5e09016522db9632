/*
 * Tests TScopedTransaction, a guard built from a commit action and an undo action. Journal records
 * which action ran. The cases check that the undo runs when the guard ends uncommitted, after an
 * exception, or when the commit itself throws, and that a moved guard or a repeated Commit runs
 * nothing more.
 */
#include "Errors.h"
#include "ScopedTransaction.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Records what the guard ran; a commit can be told to fail.
struct Journal {
    QStringList steps;
    bool failCommit = false;

    TScopedTransaction Open()
    {
        steps << "begin";
        return TScopedTransaction(
            [this] {
                // The throw comes before "commit" is recorded, so the "commit failed" case sees
                // only the rollback.
                if (failCommit)
                    throw Exception("disk full");
                steps << "commit";
            },
            [this] { steps << "rollback"; });
    }
};

} // namespace

TEST(ScopedTransaction, UndoneUnlessCommitted)
{
    struct Case {
        const char* name;
        bool raise;
        bool commit;
        bool failCommit;
        QStringList expected;
    } cases[] = {
        {"committed", false, true, false, {"begin", "commit"}},
        {"left early", false, false, false, {"begin", "rollback"}},
        {"raised before the commit", true, true, false, {"begin", "rollback"}},
        {"commit failed", false, true, true, {"begin", "rollback"}},
    };
    for (const Case& c : cases) {
        Journal j;
        j.failCommit = c.failCommit;
        try {
            TScopedTransaction work = j.Open();
            if (c.raise)
                throw Exception("statement failed");
            if (c.commit)
                work.Commit();
        } catch (const Exception&) {
        }
        // c.name tells which of the four cases failed, since they all run in one test.
        EXPECT_EQ(j.steps, c.expected) << c.name;
    }
}

TEST(ScopedTransaction, MovedGuardUndoesOnceAndCommitsOnce)
{
    Journal j;
    {
        TScopedTransaction first = j.Open();
        // Only second holds the actions after the move, so leaving the block undoes once, not
        // twice.
        TScopedTransaction second(std::move(first));
    }
    EXPECT_EQ(j.steps, QStringList({"begin", "rollback"}));

    Journal k;
    {
        TScopedTransaction work = k.Open();
        work.Commit();
        // A second Commit after a successful one runs nothing, so the journal shows one commit.
        work.Commit();
    }
    EXPECT_EQ(k.steps, QStringList({"begin", "commit"}));
}
