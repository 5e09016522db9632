// Posting: the pairs of a conduit, one record into the receiving plugin, the links afterwards.
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <utility>

namespace {

QString EventName(TAccount* account, TConduit* conduit, const QString& word)
{
    return account->DisplayName().remove(QLatin1Char(' ')) + QLatin1Char('_')
        + conduit->DisplayName().remove(QLatin1Char(' ')) + QLatin1Char('_') + word;
}

// What a history line names: the sending record, or, where that was only read and so has no text,
// the record it would have gone to (the row the user ticked), else a key.
struct TNamed {
    QString Text;
    double Value = 0;
};

TNamed Named(const TConduitItem* sending, const TConduitItem* receiving)
{
    for (const TConduitItem* item : {sending, receiving}) {
        if (!item)
            continue;
        const QString text = item->AsString();
        if (!text.trimmed().isEmpty())
            return {text, item->DisplayValue()};
    }
    for (const TConduitItem* item : {sending, receiving})
        if (item && !item->KeyData().trimmed().isEmpty())
            return {item->KeyData().trimmed(), 0};
    return {};
}

// The store writes of one pair (the shell's log entry of the result and both links) are committed
// together before the next pair, so a process that dies mid-post never leaves a result logged
// without its links.
class TPairWork {
public:
    TPairWork(TAccount* source, TAccount* target)
        : m_first(source ? source->Owner() : nullptr),
          m_second(target && (!source || target->Owner() != source->Owner()) ? target->Owner() : nullptr)
    {
    }
    void Commit()
    {
        m_second.Commit();
        m_first.Commit();
    }

private:
    TAcctDataWork m_first;
    TAcctDataWork m_second;
};

// One post of a conduit: every ticked pair, in list order, posted by its user action. A pair
// posted (or matched) with its links kept leaves the list; one that failed stays with its errors.
class TConduitPost {
public:
    explicit TConduitPost(TConduit& conduit)
        : m_conduit(conduit), m_source(conduit.Account(caSource)), m_target(conduit.Account(caTarget))
    {
    }

    void Run()
    {
        m_source->BeforePost(&m_conduit, caSource);
        m_target->BeforePost(&m_conduit, caTarget);
        RunConduitEvent(m_source, QStringLiteral("Before"));
        RunConduitEvent(m_target, QStringLiteral("Before"));

        m_total = m_conduit.PairCount();
        int index = 0;
        while (index < m_conduit.PairCount()) {
            ++m_visited;
            if (Done(m_conduit.Pair(index)))
                m_conduit.RemovePair(index);
            else
                ++index;
        }

        RunConduitEvent(m_source, QStringLiteral("After"));
        RunConduitEvent(m_target, QStringLiteral("After"));
        m_source->AfterPost(&m_conduit, caSource);
        m_target->AfterPost(&m_conduit, caTarget);
    }

private:
    // True when the pair is finished with and leaves the list.
    bool Done(TConduitItemPair* pair)
    {
        if (!pair->Process())
            return false;
        pair->Errors().Clear();
        const quint8 userAction = pair->UserAction();
        if (userAction == uaSourceUpdatesTarget)
            return PostPair(pair, caTarget);
        if (userAction == uaTargetUpdatesSource)
            return PostPair(pair, caSource);
        if (userAction == uaMarkAsUpdated)
            return MatchPair(pair);
        if (userAction == uaDoNotProcess) {
            m_conduit.Log(
                QStringLiteral("Cannot update \"%1\" : Update Conflict").arg(pair->Items(caSource)->AsString()));
            LogPair(pair, QStringLiteral("Not posted: set to Do Not Process"), false);
        }
        return false;
    }

    // A history line of a pair that nothing was sent for, under the conduit's own direction.
    void LogPair(TConduitItemPair* pair, const QString& message, bool success)
    {
        if (!m_target->LogPosts())
            return;
        const TNamed named = Named(pair->Items(caSource), pair->Items(caTarget));
        m_target->PostLog(&m_conduit, named.Text, message, success, named.Value);
    }

    // The record of the other side written into the receiving side's plugin, with the PostItem,
    // PostSuccess and PostError events around it; the links are kept when it went through.
    bool PostPair(TConduitItemPair* pair, TConduitAccount receivingSide)
    {
        TConduitItem* sending = pair->Items(OtherSide(receivingSide));
        TConduitItem* receiving = pair->Items(receivingSide);
        TAccount* receiver = m_conduit.Account(receivingSide);
        m_conduit.Progress(receivingSide, m_total, m_visited,
                           QStringLiteral("Processing [") + sending->KeyData() + QStringLiteral("] ..."));
        // A record that was only read sends nothing: the receiving record keeps its action, and with
        // it the text the grid and the history show.
        if (sending->Action() != caRead)
            receiving->SetAction(sending->Action());
        TPairWork work(m_source, m_target);
        // The errors copied into the pair are this record's alone, whatever the writer leaves behind.
        receiver->Errors().Clear();
        QString scriptError;
        bool result = RunPairEvent(receiver, QStringLiteral("PostItem"), sending, true, scriptError);
        const bool heldBack = !result && scriptError.isEmpty();
        if (result)
            result = receiver->PostItem(sending, receiving);
        if (result)
            result = RunPairEvent(receiver, QStringLiteral("PostSuccess"), sending, result, scriptError);
        if (!result && scriptError.isEmpty()) {
            pair->Errors().Assign(receiver->Errors());
            result = RunPairEvent(receiver, QStringLiteral("PostError"), sending, false, scriptError);
        }
        TAccount* sender = m_conduit.Account(OtherSide(receivingSide));
        if (!scriptError.isEmpty()) {
            // A script that fails never lets its record through.
            result = false;
            pair->Errors().Assign(receiver->Errors());
            const TNamed named = Named(sending, receiving);
            if (receiver->LogPosts())
                receiver->PostLog(&m_conduit, sender, receiver, named.Text, scriptError, false, named.Value);
        } else if (heldBack && receiver->LogPosts()) {
            // Nothing was written, whatever PostError made of it.
            const TNamed named = Named(sending, receiving);
            receiver->PostLog(&m_conduit, sender, receiver, named.Text,
                              QStringLiteral("Not posted: the script routine %1 held it back%2")
                                  .arg(EventName(receiver, &m_conduit, QStringLiteral("PostItem")),
                                       result ? QStringLiteral("; PostError took it as posted") : QString()),
                              result, named.Value);
        }
        const bool kept = result && ItemsPosted(pair);
        work.Commit();
        return kept;
    }

    // Both sides already agree: only the links are kept.
    bool MatchPair(TConduitItemPair* pair)
    {
        m_conduit.Progress(caSource, m_total, m_visited,
                           QStringLiteral("Matching [%1] with [%2] ...")
                               .arg(pair->Items(caSource)->KeyData(), pair->Items(caTarget)->KeyData()));
        TPairWork work(m_source, m_target);
        const bool kept = ItemsPosted(pair);
        LogPair(pair,
                kept ? QStringLiteral("Marked As Updated: nothing was written, the two records are linked")
                     : ErrorsText(pair->Errors()),
                kept);
        work.Commit();
        return kept;
    }

    // False when a plugin raised while keeping its link: the pair stays listed with the error.
    bool ItemsPosted(TConduitItemPair* pair)
    {
        bool kept = true;
        for (TConduitAccount side : {caSource, caTarget}) {
            try {
                m_conduit.Account(side)->ItemPosted(pair->Items(side), pair->Items(OtherSide(side)));
            } catch (const std::exception& e) {
                const QString message = QStringLiteral("ItemPosted() Error ! (") + ExceptionText(e) + QLatin1Char(')');
                pair->Errors().Add(-1, message);
                m_conduit.Log(message);
                kept = false;
            }
        }
        return kept;
    }

    // "<plugin>_<conduit>_BeforePost" / "..._AfterPost". An error of the routine is logged and stops
    // the conduit.
    void RunConduitEvent(TAccount* account, const QString& word)
    {
        const QString routine = EventName(account, &m_conduit, word + QStringLiteral("Post"));
        try {
            account->RunScriptEvent(routine, &m_conduit, nullptr, nullptr);
        } catch (const std::exception& e) {
            m_conduit.Log(QStringLiteral("- ") + word + QStringLiteral("Post() Error ! (") + ExceptionText(e)
                          + QLatin1Char(')'));
            throw EFrameworkError(routine + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
        }
    }

    // A pair's event on the receiving plugin; the routine may change Incoming, the answer so far.
    // Without a routine Incoming stands. When it raises, its error goes to the receiver's errors and
    // into ScriptError, and the answer is false.
    bool RunPairEvent(TAccount* receiver, const QString& word, TConduitItem* item, bool incoming, QString& scriptError)
    {
        const QString routine = EventName(receiver, &m_conduit, word);
        bool accept = incoming;
        try {
            if (!receiver->RunScriptEvent(routine, &m_conduit, item, &accept))
                return incoming;
        } catch (const std::exception& e) {
            scriptError = routine + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')');
            receiver->Errors().Add(-1, scriptError);
            return false;
        }
        if (accept != incoming)
            m_conduit.Log(routine + QStringLiteral("() changed result from ") + BoolText(incoming)
                          + QStringLiteral(" to ") + BoolText(accept));
        return accept;
    }

    TConduit& m_conduit;
    TAccount* m_source;
    TAccount* m_target;
    int m_total = 0;
    int m_visited = 0;
};

} // namespace

void TConduit::Post()
{
    TConduitPost(*this).Run();
}

bool TAccount::PostItem(TConduitItem* source, TConduitItem* target)
{
    QString keyData = target->KeyData();
    QString version = target->Version().toString();
    bool result = false;
    // A writer that adds to the list without clearing it must not hand on an earlier record's errors.
    Errors().Clear();
    // The line names the record and the way it went: the receiving record may be the conduit's source.
    TConduit* conduit = source->Conduit();
    TAccount* sender = conduit ? conduit->Account(source->Account()) : nullptr;
    try {
        switch (source->Action()) {
        case caNew: result = NewItem(source, keyData, version); break;
        case caUpdate: result = UpdateItem(source, keyData, version); break;
        case caDelete: result = DeleteItem(source, keyData); break;
        case caRead: {
            // A record the scan left unread because this side may not take it, as against one that
            // has not changed.
            const QString refusal = target->Action() == caNew ? QString()
                                                              : OperationRefusal(target->ItemClass(), caUpdate);
            Errors().Add(-1,
                         refusal.isEmpty() ? QStringLiteral("Nothing to post: the record was only read")
                                           : QStringLiteral("Not posted: ") + refusal);
            result = false;
            break;
        }
        }
    } catch (const std::exception& e) {
        // One record that raises fails alone, with its own log row; the conduit posts the others.
        result = false;
        Errors().Add(-1, ExceptionText(e));
        Debug(QStringLiteral("PostItem() Error ! [") + source->KeyData() + QStringLiteral("] (") + ExceptionText(e)
              + QLatin1Char(')'));
    }
    const QString note = std::exchange(m_postedNote, QString());
    const TNamed named = Named(source, target);
    if (result) {
        if (LogPosts())
            PostLog(conduit, sender, this, named.Text,
                    QStringLiteral("Posted OK")
                        + (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QLatin1Char(')')),
                    true, named.Value);
        target->SetVersion(version);
        target->SetKeyData(keyData);
    } else if (LogPosts()) {
        PostLog(conduit, sender, this, named.Text, ErrorsText(Errors()), false, named.Value);
    }
    return result;
}

void TAccount::ItemPosted(TConduitItem* item, TConduitItem* other)
{
    TConduitItemClass itemClass = item->ItemClass();
    if (item->Action() == caDelete) {
        DeleteLink(itemClass, item->KeyData());
        return;
    }
    QString foreignKey;
    if (other)
        foreignKey = other->KeyData();
    else
        LookupLink(itemClass, item->KeyData(), foreignKey, 0);
    StoreLink(itemClass, item->KeyData(), foreignKey, item->Version().toString());
}
