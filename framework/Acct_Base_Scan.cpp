// The reload of a conduit: each side's plugin rows scanned for new and changed records against the
// sync-table links, each such record placed in a pair with the other side's, then every pair given
// its default user action. Also the links themselves and a row's XML form.
//
//   TConduit::Load            both sides, BeforeLoad / LoadConduit / AfterLoad, default actions
//   TAccount::LoadConduit     one side: its checks and the Before/After events around the scan
//   TSideScan                 one side's rows: ReadRow -> Fill -> Place, then ReportDeleted
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

QString UnreadWhy(const QString& message)
{
    if (message.contains(QLatin1String("not a date")))
        return QStringLiteral("bad date");
    if (message.contains(QLatin1String("not a number")) || message.contains(QLatin1String("not an amount"))
        || message.contains(QLatin1String("where a number is due")))
        return QStringLiteral("bad number");
    return QStringLiteral("bad value");
}

void TAccount::FailUnreadRecord(TConduit* conduit, TConduitItem* item, const QString& message)
{
    Debug(QStringLiteral("LoadItem() Error ! [") + item->KeyData() + QStringLiteral("] (") + message
          + QLatin1Char(')'));
    QString name = item->AsString().trimmed();
    if (name.isEmpty())
        name = item->KeyData();
    LastScanScripts().Unread.append({name + QStringLiteral(" : ") + message, UnreadWhy(message)});
    // The record would have gone from this side to the other: its line says so.
    if (conduit && LogPosts())
        PostLog(conduit, this, conduit->Account(OtherSide(item->Account())), item->AsString(), message, false, 0);
}

void TConduit::Load()
{
    ClearPairs();
    TAccount* source = m_accounts[caSource];
    TAccount* target = m_accounts[caTarget];
    if (source)
        source->BeforeLoad(this, caSource);
    if (target)
        target->BeforeLoad(this, caTarget);
    if (source)
        source->LoadConduit(this, caSource);
    if (target)
        target->LoadConduit(this, caTarget);
    for (const auto& pair : m_pairs)
        pair->SetUserAction(DefaultUserAction(pair->Action(caSource), pair->Version(caSource), pair->Action(caTarget),
                                              pair->Version(caTarget)));
    if (source)
        source->AfterLoad(this, caSource);
    if (target)
        target->AfterLoad(this, caTarget);
    Log(QStringLiteral("%1 items for processing.").arg(PairCount()));
}

namespace {

QString WithoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// "[<key>] <display text>": the key as the scan's lines give it, the text as the session log does.
QString RecordName(const TConduitItem* item)
{
    const QString text = item->AsString().trimmed();
    const QString key = QLatin1Char('[') + item->KeyData() + QLatin1Char(']');
    return text.isEmpty() ? key : key + QLatin1Char(' ') + text;
}

// First pair, per side, whose record holds a key: the scan's two searches of the pair list, kept
// linear. Entries are never removed; each answer is checked against the conduit, so an entry left
// behind by a record whose key changed is skipped (and dropped when it heads the list). Every key
// the scan gives a record is added, so no holder is missed.
class TPairKeyIndex {
public:
    TPairKeyIndex(TConduit* conduit, int expected) : m_conduit(conduit)
    {
        for (auto& keys : m_keys)
            keys.reserve(conduit->PairCount() + expected);
        for (int i = 0; i < conduit->PairCount(); ++i)
            for (TConduitAccount side : {caSource, caTarget})
                Add(side, conduit->Pair(i)->KeyData(side), i);
    }

    int First(TConduitAccount side, const QString& key)
    {
        auto it = m_keys[side].find(key);
        if (it == m_keys[side].end())
            return -1;
        qint32& slot = *it;
        if (slot >= 0) {
            if (Holds(side, slot, key))
                return slot;
            slot = kNone;
            return -1;
        }
        if (slot == kNone)
            return -1;
        TMany& many = m_many[size_t(-slot - 1)];
        while (many.head < many.indexes.size()) {
            const int index = many.indexes[many.head];
            if (Holds(side, index, key))
                return index;
            ++many.head;
        }
        return -1;
    }

    void Add(TConduitAccount side, const QString& key, int index)
    {
        auto it = m_keys[side].find(key);
        if (it == m_keys[side].end()) {
            m_keys[side].insert(key, index);
            return;
        }
        qint32& slot = *it;
        if (slot == kNone || slot == index) {
            slot = index;
            return;
        }
        if (slot >= 0) {
            m_many.push_back({{std::min(slot, index), std::max(slot, index)}, 0});
            slot = -qint32(m_many.size());
            return;
        }
        TMany& many = m_many[size_t(-slot - 1)];
        auto& v = many.indexes;
        if (v.size() == many.head || v.back() < index) {
            v.push_back(index);
            return;
        }
        const auto pos = std::lower_bound(v.begin() + qsizetype(many.head), v.end(), index);
        if (pos == v.end() || *pos != index)
            v.insert(pos, index);
    }

private:
    bool Holds(TConduitAccount side, int index, const QString& key) const
    {
        TConduitItemPair* pair = m_conduit->Pair(index);
        return pair && pair->KeyData(side) == key;
    }

    // A key's slot is the one pair that holds it; or, below kNone's place, minus one minus the
    // place in m_many of the pairs that hold it (ascending, those before head let go); or kNone
    // once its only pair no longer holds it. A reload holds a slot per record: most keys have one
    // holder, which the slot holds without a list.
    static constexpr qint32 kNone = std::numeric_limits<qint32>::min();
    struct TMany {
        std::vector<int> indexes;
        std::size_t head = 0;
    };
    TConduit* m_conduit;
    std::array<QHash<QString, qint32>, 2> m_keys;
    std::vector<TMany> m_many;
};

// One side's scan of a conduit: every row of the plugin's dataset is read for its key and version;
// a row without a link is new, one whose version differs from its link's has changed. Such a row
// becomes a record, filled by the plugin and the scripts, and is placed in a pair beside the
// other side's record it belongs to. The keys of links that no row had are reported afterwards.
class TSideScan {
public:
    TSideScan(TAccount& account, TConduit& conduit, TConduitAccount side)
        : m_account(account), m_conduit(conduit), m_side(side), m_otherSide(OtherSide(side)),
          m_itemClass(conduit.ItemClass()), m_eventPrefix(WithoutBlanks(account.DisplayName()) + QLatin1Char('_')
                                                          + WithoutBlanks(conduit.DisplayName()) + QLatin1Char('_'))
    {
    }

    // "<plugin>_<conduit>_BeforeLoad" / "..._AfterLoad". An error of the routine is logged and stops
    // the conduit: the scan must not go on as if the script had done its work.
    void RunEvent(const QString& word)
    {
        const QString routine = m_eventPrefix + word + QStringLiteral("Load");
        try {
            m_account.RunScriptEvent(routine, &m_conduit, nullptr, nullptr);
        } catch (const std::exception& e) {
            m_account.Debug(word + QStringLiteral("Load() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
            // What was scanned so far is not to be posted.
            m_conduit.ClearPairs();
            throw EFrameworkError(routine + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
        }
    }

    // Rows is the plugin's dataset of the side; OtherOperations what the other side may do.
    void Run(std::unique_ptr<TDataSet> rows, int otherOperations)
    {
        m_rows = std::move(rows);
        m_otherOperations = otherOperations;
        m_rootName = m_conduit.DisplayName().toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
        m_itemEvent = m_eventPrefix + QStringLiteral("LoadItem");
        m_total = m_rows->RecordCount();
        m_pairs = std::make_unique<TPairKeyIndex>(&m_conduit, m_total);
        m_seen.reserve(m_total);

        m_account.Debug(QStringLiteral("Loading %1 (%2 records)").arg(m_itemClass->DisplayName()).arg(m_total));
        m_rows->First();
        while (!m_rows->Eof()) {
            ++m_counter;
            QString key;
            try {
                ReadRow(key);
            } catch (const std::exception& e) {
                // A row the plugin cannot read is left out; the scan goes on with the next one.
                m_account.Debug(QStringLiteral(" - [") + key + QStringLiteral("] Error ! (") + ExceptionText(e)
                                + QLatin1Char(')'));
            }
            m_rows->Next();
            // The rows read have become records; a large reload should not hold both.
            m_rows->ReleasePassedRows();
        }
        m_rows.reset();
        ReportDeleted();
    }

private:
    // One row: its key, its version against the link, and the record when it is new or changed.
    void ReadRow(QString& key)
    {
        key = m_account.getKey(m_itemClass, m_rows.get()).trimmed();
        m_seen.insert(key.toCaseFolded());
        QString version;
        try {
            version = m_account.getVersion(m_itemClass, m_rows.get()).trimmed();
        } catch (const EReadValue& e) {
            // A version made of a value that is no number: the record fails by its key.
            m_account.FailUnreadRecord(&m_conduit, Create(key, QString(), caNew).get(), ExceptionText(e));
            return;
        }
        TAcctData* store = m_account.Owner();
        QString foreignKey, stored;
        const bool known = store
            && store->FindLink(m_account.PackageName(), m_itemClass->ClassName(), key, &foreignKey, &stored);
        foreignKey = foreignKey.trimmed();
        stored = stored.trimmed();
        m_account.Progress(&m_conduit, m_side, m_total, m_counter,
                           QStringLiteral("Loading [") + key + QStringLiteral("] ..."));
        if (!known) {
            m_account.Debug(QStringLiteral(" - [") + key + QStringLiteral("] is new"));
            foreignKey = key;
            if (m_otherOperations & opNew) {
                std::unique_ptr<TConduitItem> item = Create(key, version, caNew);
                if (Fill(item.get()))
                    Place(std::move(item), key, key, foreignKey, true);
            }
        } else if (stored != version) {
            m_account.Debug(QStringLiteral(" - [") + key + QStringLiteral("] has changed from (") + stored
                            + QStringLiteral(") to (") + version + QLatin1Char(')'));
            if (m_otherOperations & opUpdate) {
                std::unique_ptr<TConduitItem> item = Create(key, version, caUpdate);
                if (Fill(item.get()))
                    Place(std::move(item), foreignKey, key, foreignKey, false);
            }
        }
    }

    std::unique_ptr<TConduitItem> Create(const QString& key, const QString& version, TConduitAction action)
    {
        std::unique_ptr<TConduitItem> item = m_itemClass->Create(nullptr, m_side);
        item->SetVersion(version);
        item->SetKeyData(key);
        item->SetAction(action);
        return item;
    }

    // The row's XML form, the plugin's LoadItem, the LoadItem event (which may change the answer)
    // and the conduit's own test. False leaves the row out.
    bool Fill(TConduitItem* item)
    {
        item->XML().Clear();
        item->XML().Root().SetName(m_rootName);
        TAccount::DataSetToXML(m_rows.get(), &item->XML().Root());
        bool result = false;
        try {
            result = m_account.LoadItem(m_rows.get(), item);
        } catch (const EReadValue& e) {
            // The record holds a value that is not what its column holds: it fails alone, by name.
            m_account.FailUnreadRecord(&m_conduit, item, ExceptionText(e));
            return false;
        }
        bool accept = result;
        TScanScriptOutcome& scripts = m_account.LastScanScripts();
        try {
            if (m_account.RunScriptEvent(m_itemEvent, &m_conduit, item, &accept) && accept != result) {
                // Named as the scan's other lines name a row, so that each held record can be found.
                m_account.Debug(m_itemEvent + QStringLiteral("() Changed Result from (") + BoolText(result)
                                + QStringLiteral(") to (") + BoolText(accept) + QStringLiteral(") : ")
                                + RecordName(item));
                if (!accept)
                    ++scripts.Held;
                result = accept;
            }
        } catch (const std::exception& e) {
            // A script that fails has not said the record may pass: it fails, in the session log too.
            const QString message = m_itemEvent + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')');
            m_account.Debug(message);
            QString name = item->AsString().trimmed();
            if (name.isEmpty())
                name = item->KeyData();
            scripts.Failed << name + QStringLiteral(" : ") + message;
            if (m_account.LogPosts())
                m_account.PostLog(&m_conduit, item->AsString(), message, false, item->DisplayValue());
            return false;
        }
        if (!(result && m_conduit.AcceptItem(item)))
            return false;
        // A reload holds every row it offers, while few are ever looked at again.
        item->XML().Pack();
        return true;
    }

    // Puts the record into the first pair whose other side holds Lookup (Key for a new row, the
    // stored foreign key for a changed one), else into a new pair. A pair already holding this
    // record's key on this side then learns the foreign key on its other side.
    void Place(std::unique_ptr<TConduitItem> item, const QString& lookup, const QString& key, const QString& foreignKey,
               bool isNew)
    {
        int index = lookup.trimmed().isEmpty() ? -1 : m_pairs->First(m_otherSide, lookup);
        if (index < 0) {
            m_conduit.AddPair(m_side, lookup);
            index = m_conduit.PairCount() - 1;
            m_pairs->Add(m_otherSide, m_conduit.Pair(index)->KeyData(m_otherSide), index);
        }
        TConduitItem* placed = item.get();
        m_conduit.Pair(index)->SetItem(m_side, std::move(item));
        m_pairs->Add(m_side, placed->KeyData(), index);
        if ((isNew ? key : foreignKey).isEmpty())
            return;
        const int holder = m_pairs->First(m_side, key);
        if (holder >= 0) {
            m_conduit.Pair(holder)->SetKeyData(m_otherSide, foreignKey);
            m_pairs->Add(m_otherSide, foreignKey, holder);
        }
    }

    // Links of this side's kind whose key no row had. Every key from the first character code up;
    // keys are not single-byte text here, so no upper end (which would hide every key that starts
    // beyond Latin-1). Letter case is ignored.
    void ReportDeleted()
    {
        TAcctData* store = m_account.Owner();
        if (!store)
            return;
        for (const QString& key : store->LinkKeys(m_account.PackageName(), m_itemClass->ClassName())) {
            if (key.isEmpty() || key.at(0).unicode() < 1 || m_seen.contains(key.toCaseFolded()))
                continue;
            m_account.Debug(QStringLiteral(" - [") + key + QStringLiteral("] has been deleted"));
        }
    }

    TAccount& m_account;
    TConduit& m_conduit;
    const TConduitAccount m_side;
    const TConduitAccount m_otherSide;
    const TConduitItemClass m_itemClass;
    const QString m_eventPrefix;
    std::unique_ptr<TDataSet> m_rows;
    int m_otherOperations = 0;
    QString m_rootName;
    QString m_itemEvent;
    int m_total = 0;
    int m_counter = 0;
    std::unique_ptr<TPairKeyIndex> m_pairs;
    QSet<QString> m_seen; // case-folded: the deleted-key pass ignores letter case
};

} // namespace

void TAccount::LoadConduit(TConduit* conduit, TConduitAccount side)
{
    m_lastScanScripts = {};
    Progress(conduit, side, 0, 0, QStringLiteral("Initializing ..."));
    TAccount* other = conduit->Account(OtherSide(side));
    if (!Connected()) {
        Debug(DisplayName() + QStringLiteral(" is not connected !"));
        return;
    }
    if (!other)
        return;
    if (!other->Connected()) {
        Debug(other->DisplayName() + QStringLiteral(" is not connected !"));
        return;
    }
    TConduitItemClass itemClass = conduit->ItemClass();
    if (!CanRead(itemClass) || !other->CanWrite(itemClass))
        return;

    TSideScan scan(*this, *conduit, side);
    scan.RunEvent(QStringLiteral("Before"));
    const int otherOperations = other->Capabilities(itemClass);
    if (std::unique_ptr<TDataSet> rows = getDataSet(itemClass, conduit->Filter(side)))
        scan.Run(std::move(rows), otherOperations);
    scan.RunEvent(QStringLiteral("After"));
    Progress(conduit, side, 0, 0, QStringLiteral("Done."));
}

// ---- links and the row's XML form -----------------------------------------------------------------

bool TAccount::LookupLink(TConduitItemClass itemClass, const QString& key, QString& text, int column)
{
    text.clear();
    if (!m_owner || !itemClass)
        return false;
    QString foreignKey, value;
    if (!m_owner->FindLink(PackageName(), itemClass->ClassName(), key, &foreignKey, &value))
        return false;
    text = (column == 0 ? foreignKey : value).trimmed();
    return true;
}

void TAccount::StoreLink(TConduitItemClass itemClass, const QString& key, const QString& foreignKey,
                         const QString& value)
{
    if (!m_owner || !itemClass || !(SupportedOperations(itemClass) & opRead))
        return;
    m_owner->WriteLink(PackageName(), itemClass->ClassName(), key, foreignKey, value);
}

bool TAccount::DeleteLink(TConduitItemClass itemClass, const QString& key)
{
    if (!m_owner || !itemClass)
        return false;
    return m_owner->RemoveLink(PackageName(), itemClass->ClassName(), key);
}

void TAccount::DataSetToXML(TDataSet* dataSet, TXmlElement* element)
{
    while (element->Count() > 0)
        element->Delete(element->Count() - 1);
    // Texts first, so the element takes room for exactly the columns that have one: a reload
    // holds a row like this for every record.
    std::vector<std::pair<int, QString>> texts;
    texts.reserve(size_t(dataSet->FieldCount()));
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        QString text;
        if (!(IsDateType(field->DataType()) && field->AsDateTime() == 0))
            text = field->AsString().trimmed();
        if (!text.isEmpty())
            texts.emplace_back(i, std::move(text));
    }
    element->Reserve(int(texts.size()));
    for (const auto& [i, text] : texts) {
        QString name = dataSet->Fields(i)->FieldName();
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        element->Add(name, text);
    }
}
