// The scan of one side of a conduit and the sync-table links.
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <vector>

namespace {

QString WithoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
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
                Add(side, conduit->PairItem(side, i)->KeyData(), i);
    }

    int First(TConduitAccount side, const QString& key)
    {
        auto it = m_keys[side].find(key);
        if (it == m_keys[side].end())
            return -1;
        Slot& slot = *it;
        while (slot.head < slot.indexes.size()) {
            const int index = slot.indexes[slot.head];
            TConduitItem* item = m_conduit->PairItem(side, index);
            if (item && item->KeyData() == key)
                return index;
            ++slot.head;
        }
        return -1;
    }

    void Add(TConduitAccount side, const QString& key, int index)
    {
        Slot& slot = m_keys[side][key];
        auto& v = slot.indexes;
        if (v.size() == slot.head || v.back() < index) {
            v.append(index);
            return;
        }
        const auto pos = std::lower_bound(v.begin() + slot.head, v.end(), index);
        if (pos == v.end() || *pos != index)
            v.insert(pos, index);
    }

private:
    struct Slot {
        QVarLengthArray<int, 2> indexes;   // ascending; most keys have one holder
        qsizetype head = 0;
    };
    TConduit* m_conduit;
    std::array<QHash<QString, Slot>, 2> m_keys;
};

} // namespace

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
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        QString text;
        if (!(IsDateType(field->DataType()) && field->AsDateTime() == 0))
            text = field->AsString().trimmed();
        if (text.isEmpty())
            continue;
        QString name = field->FieldName();
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        element->Add(name, text);
    }
}

void TAccount::LoadConduit(TConduit* conduit, TConduitAccount side)
{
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

    const QString eventPrefix = WithoutBlanks(DisplayName()) + QLatin1Char('_') + WithoutBlanks(conduit->DisplayName())
                                + QLatin1Char('_');
    auto loadEvent = [&](const QString& word) {
        try {
            RunScriptEvent(eventPrefix + word + QStringLiteral("Load"), conduit, nullptr, nullptr);
        } catch (const std::exception& e) {
            Debug(word + QStringLiteral("Load() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
        }
    };
    loadEvent(QStringLiteral("Before"));

    const int otherOperations = other->Capabilities(itemClass);
    std::unique_ptr<TDataSet> dataSet = getDataSet(itemClass, conduit->Filter(side));
    if (dataSet) {
        const QString rootName = conduit->DisplayName().toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString itemEvent = eventPrefix + QStringLiteral("LoadItem");
        const TConduitAccount otherSide = OtherSide(side);
        TPairKeyIndex pairs(conduit, dataSet->RecordCount());
        QSet<QString> seen;   // case-folded: the deleted-key pass ignores letter case
        seen.reserve(dataSet->RecordCount());

        auto fill = [&](TConduitItem* item) {
            item->XML().Clear();
            item->XML().Root().SetName(rootName);
            DataSetToXML(dataSet.get(), &item->XML().Root());
            bool result = LoadItem(dataSet.get(), item);
            bool accept = result;
            try {
                if (RunScriptEvent(itemEvent, conduit, item, &accept) && accept != result) {
                    Debug(itemEvent + QStringLiteral("() Changed Result from (") + BoolText(result)
                          + QStringLiteral(") to (") + BoolText(accept) + QLatin1Char(')'));
                    result = accept;
                }
            } catch (const std::exception& e) {
                Debug(itemEvent + QStringLiteral("() Error ! (") + ExceptionText(e) + QLatin1Char(')'));
            }
            return result && conduit->AcceptItem(item);
        };
        // Lookup is Key for a new row and the stored foreign key for a changed one.
        auto place = [&](std::unique_ptr<TConduitItem> item, const QString& lookup, const QString& key,
                         const QString& foreignKey, bool isNew) {
            int index = lookup.trimmed().isEmpty() ? -1 : pairs.First(otherSide, lookup);
            if (index < 0) {
                conduit->AddPair(side, lookup);
                index = conduit->PairCount() - 1;
                pairs.Add(otherSide, conduit->PairItem(otherSide, index)->KeyData(), index);
            }
            TConduitItem* placed = item.get();
            conduit->Pair(index)->SetItem(side, std::move(item));
            pairs.Add(side, placed->KeyData(), index);
            if ((isNew ? key : foreignKey).isEmpty())
                return;
            const int holder = pairs.First(side, key);
            if (holder >= 0) {
                conduit->PairItem(otherSide, holder)->SetKeyData(foreignKey);
                pairs.Add(otherSide, foreignKey, holder);
            }
        };
        auto create = [&](const QString& key, const QString& version, TConduitAction action) {
            std::unique_ptr<TConduitItem> item = itemClass->Create(nullptr, side);
            item->SetVersion(version);
            item->SetKeyData(key);
            item->SetAction(action);
            return item;
        };

        const int total = dataSet->RecordCount();
        Debug(QStringLiteral("Loading %1 (%2 records)").arg(itemClass->DisplayName()).arg(total));
        dataSet->First();
        int counter = 0;
        // One row: its key, its version against the link, and the record when it is new or changed.
        auto scanRow = [&](QString& key) {
            key = getKey(itemClass, dataSet.get()).trimmed();
            seen.insert(key.toCaseFolded());
            const QString version = getVersion(itemClass, dataSet.get()).trimmed();
            QString foreignKey, stored;
            const bool known = m_owner && m_owner->FindLink(PackageName(), itemClass->ClassName(), key, &foreignKey, &stored);
            foreignKey = foreignKey.trimmed();
            stored = stored.trimmed();
            Progress(conduit, side, total, counter, QStringLiteral("Loading [") + key + QStringLiteral("] ..."));
            if (!known) {
                Debug(QStringLiteral(" - [") + key + QStringLiteral("] is new"));
                foreignKey = key;
                if (otherOperations & opNew) {
                    std::unique_ptr<TConduitItem> item = create(key, version, caNew);
                    if (fill(item.get()))
                        place(std::move(item), key, key, foreignKey, true);
                }
            } else if (stored != version) {
                Debug(QStringLiteral(" - [") + key + QStringLiteral("] has changed from (") + stored
                      + QStringLiteral(") to (") + version + QLatin1Char(')'));
                if (otherOperations & opUpdate) {
                    std::unique_ptr<TConduitItem> item = create(key, version, caUpdate);
                    if (fill(item.get()))
                        place(std::move(item), foreignKey, key, foreignKey, false);
                }
            }
        };
        while (!dataSet->Eof()) {
            ++counter;
            QString key;
            try {
                scanRow(key);
            } catch (const std::exception& e) {
                // A row the plugin cannot read is left out; the scan goes on with the next one.
                Debug(QStringLiteral(" - [") + key + QStringLiteral("] Error ! (") + ExceptionText(e) + QLatin1Char(')'));
            }
            dataSet->Next();
        }
        dataSet.reset();

        if (m_owner) {
            for (const QString& key : m_owner->LinkKeys(PackageName(), itemClass->ClassName())) {
                // Every key from the first character code up; keys are not single-byte text here, so
                // no upper end (which would hide every key that starts beyond Latin-1).
                if (key.isEmpty() || key.at(0).unicode() < 1 || seen.contains(key.toCaseFolded()))
                    continue;
                Debug(QStringLiteral(" - [") + key + QStringLiteral("] has been deleted"));
            }
        }
    }

    loadEvent(QStringLiteral("After"));
    Progress(conduit, side, 0, 0, QStringLiteral("Done."));
}
