#pragma once
// A piece of database work that is undone unless it is committed: a savepoint or a transaction
// that the caller has opened. Leaving the scope without Commit (an exception, an early return)
// runs the rollback, so the database never keeps half of the work.
//
// Typical usage:
//     TScopedTransaction work = engine.ScopedSavepoint();   // SAVEPOINT ...
//     ... statements, any of which may raise ...
//     work.Commit();                                        // RELEASE ...
//
// The opposite of TAcctDataWork (Acct_Data.h), which commits what was written on the way out.
#include <functional>
#include <utility>

class TScopedTransaction {
public:
    using TStep = std::function<void()>;

    // Commit ends the work; Rollback undoes it and must not raise.
    TScopedTransaction(TStep commit, TStep rollback) : m_commit(std::move(commit)), m_rollback(std::move(rollback)) {}
    TScopedTransaction(TScopedTransaction&& other) noexcept
        : m_commit(std::move(other.m_commit)), m_rollback(std::move(other.m_rollback)), m_open(other.m_open)
    {
        other.m_open = false;
    }
    TScopedTransaction(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(TScopedTransaction&&) = delete;
    ~TScopedTransaction()
    {
        if (m_open)
            m_rollback();
    }

    // Raises what the commit raises; the work is then still undone when the scope ends.
    void Commit()
    {
        if (!m_open)
            return;
        m_commit();
        m_open = false;
    }

    // Undoes the work now rather than when the scope ends.
    void Rollback()
    {
        if (!m_open)
            return;
        m_open = false;
        m_rollback();
    }

private:
    TStep m_commit;
    TStep m_rollback;
    bool m_open = true;
};
