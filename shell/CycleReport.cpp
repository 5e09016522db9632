/*
 * Tallies what a run of conduits did, one outcome per conduit. Loaded counts, before a conduit
 * runs, the pairs meant to be posted, marked or skipped, plus the records its accounts' scripts
 * held back or failed. Finished then treats every pair that still asks to be posted or marked as
 * failed, derives the posted count from the difference, and stores the outcome. Finished must
 * follow Loaded for the same conduit, or the outcome keeps only the conduit's name and error. The
 * totals add up all outcomes, and OutcomeText, LogLines and FailureText turn them into text.
 */
#include "CycleReport.h"
#include "Acct_Base.h"
#include "Format.h"

namespace {

// A pair to process whose action copies one side over the other.
bool ToPost(const TConduitItemPair& pair)
{
    return pair.Process() && (pair.UserAction() == uaSourceUpdatesTarget || pair.UserAction() == uaTargetUpdatesSource);
}

bool ToMark(const TConduitItemPair& pair)
{
    return pair.Process() && pair.UserAction() == uaMarkAsUpdated;
}

// The record that was sent and why the receiving side refused it, on one line. A record its
// conduit's stop kept from being sent has no reason of its own.
QString FailedRecordText(const TConduitItemPair& pair, bool conduitStopped)
{
    // The side that was sent is the source only for uaSourceUpdatesTarget, otherwise the target;
    // its text names the record, and its key data does when that text is blank.
    const TConduitItem* sent = pair.Items(pair.UserAction() == uaSourceUpdatesTarget ? caSource : caTarget);
    QString name = sent ? sent->AsString().trimmed() : QString();
    if (name.isEmpty() && sent)
        name = sent->KeyData();
    QString reason = ErrorsText(pair.Errors()).trimmed();
    // CR LF is replaced before a lone LF, so that each CR LF becomes one "; " and not two.
    reason.replace(QLatin1String("\r\n"), QLatin1String("; "));
    reason.replace(QLatin1Char('\n'), QLatin1String("; "));
    if (reason.isEmpty())
        reason = conduitStopped ? QStringLiteral("not posted, as its conduit stopped on an error")
                                : QStringLiteral("no reason was given");
    return name + QStringLiteral(" : ") + reason;
}

// Records a script held back are neither posted nor failed, and must not go unmentioned.
QString CountsText(int posted, int failed, int skipped, int held)
{
    // CountsText(3, 1, 2, 0) gives "3 posted, 1 failed, 2 skipped"; held 2 would add ", 2 held by
    // script".
    QString text = QStringLiteral("%1 posted, %2 failed, %3 skipped").arg(posted).arg(failed).arg(skipped);
    if (held > 0)
        text += QStringLiteral(", %1 held by script").arg(held);
    return text;
}

} // namespace

void TCycleReport::Clear()
{
    m_expected = {};
    m_outcomes.clear();
}

void TCycleReport::Loaded(const TConduit& conduit)
{
    // Cleared first so that counts from a conduit that was loaded but never finished do not carry
    // over.
    m_expected = {};
    m_expected.conduit = &conduit;
    for (int i = 0; i < conduit.PairCount(); ++i) {
        const TConduitItemPair& pair = *conduit.Pair(i);
        if (ToPost(pair))
            ++m_expected.toPost;
        else if (ToMark(pair))
            ++m_expected.toMark;
        else
            ++m_expected.skipped;
    }
    // Script results come from both accounts' last scans; unread records count as failed by
    // script.
    for (TConduitAccount side : {caSource, caTarget}) {
        if (const TAccount* plugin = conduit.Account(side)) {
            m_expected.held += plugin->LastScanScripts().Held;
            m_expected.failedByScript << plugin->LastScanScripts().Failed;
            for (const TUnreadRecord& unread : plugin->LastScanScripts().Unread)
                m_expected.failedByScript << unread.Text;
        }
    }
}

void TCycleReport::Finished(const TConduit& conduit, const QString& error)
{
    TConduitOutcome outcome;
    outcome.Conduit = conduit.DisplayName();
    outcome.Error = error;
    // Counts are filled only when the expectation was loaded for this very conduit.
    if (m_expected.conduit == &conduit) {
        outcome.FailedRecords = m_expected.failedByScript;
        int waiting = 0, unmarked = 0;
        for (int i = 0; i < conduit.PairCount(); ++i) {
            const TConduitItemPair& pair = *conduit.Pair(i);
            if (ToPost(pair)) {
                ++waiting;
                outcome.FailedRecords << FailedRecordText(pair, !error.isEmpty());
            } else if (ToMark(pair)) {
                ++unmarked;
            }
        }
        outcome.Failed = waiting + unmarked + int(m_expected.failedByScript.size());
        outcome.Held = m_expected.held;
        // Example: 10 to post with 2 still waiting, and 4 to mark with 1 unmarked, gives 8 + 3 =
        // 11 posted; qMax keeps a side from going below zero.
        outcome.Posted = qMax(0, m_expected.toPost - waiting) + qMax(0, m_expected.toMark - unmarked);
        outcome.Skipped = m_expected.skipped;
    }
    // Reset so that a later Finished without Loaded cannot reuse these counts.
    m_expected = {};
    m_outcomes.push_back(outcome);
}

int TCycleReport::Posted() const
{
    int n = 0;
    for (const TConduitOutcome& o : m_outcomes)
        n += o.Posted;
    return n;
}

int TCycleReport::Failed() const
{
    int n = 0;
    for (const TConduitOutcome& o : m_outcomes)
        n += o.Failed;
    return n;
}

int TCycleReport::Skipped() const
{
    int n = 0;
    for (const TConduitOutcome& o : m_outcomes)
        n += o.Skipped;
    return n;
}

int TCycleReport::Held() const
{
    int n = 0;
    for (const TConduitOutcome& o : m_outcomes)
        n += o.Held;
    return n;
}

// Conduits whose Finished got a non-empty error.
int TCycleReport::Stopped() const
{
    int n = 0;
    for (const TConduitOutcome& o : m_outcomes)
        n += o.Error.isEmpty() ? 0 : 1;
    return n;
}

QString TCycleReport::Totals() const
{
    return CountsText(Posted(), Failed(), Skipped(), Held());
}

QString TCycleReport::OutcomeText(const TConduitOutcome& outcome)
{
    QString text = CountsText(outcome.Posted, outcome.Failed, outcome.Skipped, outcome.Held);
    if (!outcome.Error.isEmpty())
        text += QStringLiteral(", stopped on an error : ") + outcome.Error;
    return text;
}

QStringList TCycleReport::LogLines(const TConduitOutcome& outcome)
{
    QStringList lines;
    // Each failed record gets its own line, and the summary line comes last.
    for (const QString& record : outcome.FailedRecords)
        lines << QStringLiteral("Failed to post ") + record;
    lines << OutcomeText(outcome);
    return lines;
}

// Empty when nothing failed and no conduit stopped; otherwise the failure count, then each stopped
// conduit with its error, joined by "; ".
QString TCycleReport::FailureText() const
{
    QStringList parts;
    if (Failed() > 0)
        parts << Counted(Failed(), "record failed to post", "records failed to post");
    for (const TConduitOutcome& o : m_outcomes)
        if (!o.Error.isEmpty())
            parts << o.Conduit + QStringLiteral(" stopped on an error (") + o.Error + QLatin1Char(')');
    return parts.join(QStringLiteral("; "));
}
