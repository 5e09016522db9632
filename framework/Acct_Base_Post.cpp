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
        if (userAction == uaDoNotProcess)
            m_conduit.Log(
                QStringLiteral("Cannot update \"%1\" : Update Conflict").arg(pair->Items(caSource)->AsString()));
        return false;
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
        receiving->SetAction(sending->Action());
        TPairWork work(m_source, m_target);
        // The errors copied into the pair are this record's alone, whatever the writer leaves behind.
        receiver->Errors().Clear();
        QString scriptError;
        bool result = RunPairEvent(receiver, QStringLiteral("PostItem"), sending, true, scriptError);
        if (result)
            result = receiver->PostItem(sending, receiving);
        if (result)
            result = RunPairEvent(receiver, QStringLiteral("PostSuccess"), sending, result, scriptError);
        if (!result && scriptError.isEmpty()) {
            pair->Errors().Assign(receiver->Errors());
            result = RunPairEvent(receiver, QStringLiteral("PostError"), sending, false, scriptError);
        }
        if (!scriptError.isEmpty()) {
            // A script that fails never lets its record through.
            result = false;
            pair->Errors().Assign(receiver->Errors());
            if (receiver->LogPosts())
                receiver->PostLog(&m_conduit, sending->AsString(), scriptError, false, sending->DisplayValue());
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
    try {
        switch (source->Action()) {
        case caNew: result = NewItem(source, keyData, version); break;
        case caUpdate: result = UpdateItem(source, keyData, version); break;
        case caDelete: result = DeleteItem(source, keyData); break;
        case caRead:
            Errors().Add(-1, QStringLiteral("Nothing to post: the record was only read"));
            result = false;
            break;
        }
    } catch (const std::exception& e) {
        // One record that raises fails alone, with its own log row; the conduit posts the others.
        result = false;
        Errors().Add(-1, ExceptionText(e));
        Debug(QStringLiteral("PostItem() Error ! [") + source->KeyData() + QStringLiteral("] (") + ExceptionText(e)
              + QLatin1Char(')'));
    }
    const QString note = std::exchange(m_postedNote, QString());
    if (result) {
        if (LogPosts())
            PostLog(source->Conduit(), source->AsString(),
                    QStringLiteral("Posted OK")
                        + (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QLatin1Char(')')),
                    true, source->DisplayValue());
        target->SetVersion(version);
        target->SetKeyData(keyData);
    } else if (LogPosts()) {
        PostLog(source->Conduit(), source->AsString(), ErrorsText(Errors()), false, source->DisplayValue());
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
