// Posting: the pairs of a conduit, one record into the receiving plugin, the links afterwards.
#include "Acct_Base.h"
#include "Acct_Data.h"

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

} // namespace

void TConduit::Post()
{
    TAccount* source = m_accounts[caSource];
    TAccount* target = m_accounts[caTarget];
    source->BeforePost(this, caSource);
    target->BeforePost(this, caTarget);

    auto conduitEvent = [&](TAccount* account, const QString& word) {
        try {
            account->RunScriptEvent(EventName(account, this, word + QStringLiteral("Post")), this, nullptr, nullptr);
        } catch (const std::exception& e) {
            Log(QStringLiteral("- ") + word + QStringLiteral("Post() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
        }
    };
    auto pairEvent = [&](TAccount* receiver, const QString& word, TConduitItem* item, bool incoming) {
        const QString routine = EventName(receiver, this, word);
        bool accept = incoming;
        try {
            if (!receiver->RunScriptEvent(routine, this, item, &accept))
                return incoming;
        } catch (const std::exception& e) {
            receiver->Errors().Add(-1, routine + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
            return incoming;
        }
        if (accept != incoming)
            Log(routine + QStringLiteral("() changed result from ") + BoolText(incoming) + QStringLiteral(" to ")
                + BoolText(accept));
        return accept;
    };
    // False when a plugin raised while keeping its link: the pair stays listed with the error.
    auto itemsPosted = [&](TConduitItemPair* pair) {
        bool kept = true;
        for (TConduitAccount side : {caSource, caTarget}) {
            try {
                m_accounts[side]->ItemPosted(pair->Items(side), pair->Items(OtherSide(side)));
            } catch (const std::exception& e) {
                const QString message = QStringLiteral("ItemPosted() Error ! (") + ExceptionText(e) + QLatin1Char(')');
                pair->Errors().Add(-1, message);
                Log(message);
                kept = false;
            }
        }
        return kept;
    };

    conduitEvent(source, QStringLiteral("Before"));
    conduitEvent(target, QStringLiteral("Before"));

    const int total = PairCount();
    int visited = 0;
    int index = 0;
    while (index < PairCount()) {
        ++visited;
        TConduitItemPair* pair = Pair(index);
        if (!pair->Process()) {
            ++index;
            continue;
        }
        pair->Errors().Clear();
        const quint8 userAction = pair->UserAction();
        if (userAction == uaSourceUpdatesTarget || userAction == uaTargetUpdatesSource) {
            const TConduitAccount receivingSide = userAction == uaSourceUpdatesTarget ? caTarget : caSource;
            TConduitItem* sending = pair->Items(OtherSide(receivingSide));
            TConduitItem* receiving = pair->Items(receivingSide);
            TAccount* receiver = m_accounts[receivingSide];
            Progress(receivingSide, total, visited, QStringLiteral("Processing [") + sending->KeyData() + QStringLiteral("] ..."));
            receiving->SetAction(sending->Action());
            TPairWork work(source, target);
            bool result = pairEvent(receiver, QStringLiteral("PostItem"), sending, true);
            if (result)
                result = receiver->PostItem(sending, receiving);
            if (result)
                result = pairEvent(receiver, QStringLiteral("PostSuccess"), sending, result);
            if (!result) {
                pair->Errors().Assign(receiver->Errors());
                result = pairEvent(receiver, QStringLiteral("PostError"), sending, false);
            }
            if (result) {
                const bool kept = itemsPosted(pair);
                work.Commit();
                if (kept)
                    RemovePair(index);
                else
                    ++index;
            } else {
                work.Commit();
                ++index;
            }
        } else if (userAction == uaDoNotProcess) {
            Log(QStringLiteral("Cannot update \"%1\" : Update Conflict").arg(pair->Items(caSource)->AsString()));
            ++index;
        } else if (userAction == uaMarkAsUpdated) {
            Progress(caSource, total, visited,
                     QStringLiteral("Matching [%1] with [%2] ...")
                         .arg(pair->Items(caSource)->KeyData(), pair->Items(caTarget)->KeyData()));
            TPairWork work(source, target);
            const bool kept = itemsPosted(pair);
            work.Commit();
            if (kept)
                RemovePair(index);
            else
                ++index;
        } else {
            ++index;
        }
    }

    conduitEvent(source, QStringLiteral("After"));
    conduitEvent(target, QStringLiteral("After"));
    source->AfterPost(this, caSource);
    target->AfterPost(this, caTarget);
}

bool TAccount::PostItem(TConduitItem* source, TConduitItem* target)
{
    QString keyData = target->KeyData();
    QString version = target->Version().toString();
    bool result = false;
    try {
        switch (source->Action()) {
        case caNew: result = NewItem(source, keyData, version); break;
        case caUpdate: result = UpdateItem(source, keyData, version); break;
        case caDelete: result = DeleteItem(source, keyData); break;
        case caRead: result = false; break;
        }
    } catch (const std::exception& e) {
        // One record that raises fails alone, with its own log row; the conduit posts the others.
        result = false;
        Errors().Add(-1, ExceptionText(e));
        Debug(QStringLiteral("PostItem() Error ! [") + source->KeyData() + QStringLiteral("] (") + ExceptionText(e)
              + QLatin1Char(')'));
    }
    if (result) {
        if (LogPosts())
            PostLog(source->Conduit(), source->AsString(), QStringLiteral("Posted OK"), true, source->DisplayValue());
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
