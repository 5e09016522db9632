#pragma once
// What an unattended cycle did with each conduit it ran, so that a run can say so in the debug log
// and in its exit code: records posted, failed and skipped, and why a conduit stopped early.
#include <QString>
#include <QStringList>
#include <vector>

class TConduit;

struct TConduitOutcome {
    QString Conduit; // display name
    int Posted = 0; // written to the other side, or marked as updated
    int Failed = 0; // ticked for posting and still waiting
    int Skipped = 0; // unticked, or in conflict ("Do Not Process")
    int Held = 0; // held back by the LoadItem script event (not failed)
    QString Error; // why the conduit stopped; empty when it ran through
    QStringList FailedRecords; // "<record> : <reason>", one line each
};

class TCycleReport {
public:
    void Clear();
    // After the conduit's Load: what Post is to do with each pair, and what the LoadItem script event
    // held back or failed (those records have no pair).
    void Loaded(const TConduit& conduit);
    // After its Post, or with the error that stopped Load or Post. Pairs that were to be posted
    // and are still there count as failed, so a conduit stopped half-way loses none of them.
    void Finished(const TConduit& conduit, const QString& error = QString());

    const std::vector<TConduitOutcome>& Outcomes() const { return m_outcomes; }
    int Posted() const;
    int Failed() const;
    int Skipped() const;
    int Held() const;
    int Stopped() const;
    bool HasFailures() const { return Failed() > 0 || Stopped() > 0; }

    // "<n> posted, <n> failed, <n> skipped" over every conduit of the cycle, and ", <n> held by script"
    // when the script held records back.
    QString Totals() const;
    // The same for one conduit, with ", stopped on an error : <error>" when it stopped.
    static QString OutcomeText(const TConduitOutcome& outcome);
    // The conduit's lines for the debug log: each failed record with its reason, then the counts.
    static QStringList LogLines(const TConduitOutcome& outcome);
    // "2 records failed to post; Invoice stopped on an error (...)": why a cycle failed.
    QString FailureText() const;

private:
    struct Expected {
        const TConduit* conduit = nullptr;
        int toPost = 0;
        int toMark = 0;
        int skipped = 0;
        int held = 0;
        QStringList failedByScript;
    };
    Expected m_expected;
    std::vector<TConduitOutcome> m_outcomes;
};
