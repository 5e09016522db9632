/*
 * Holds a conduit's two plugins, a filter text per side and the record pairs of the last reload.
 * Every index-based accessor goes through Pair, which answers nullptr out of range, so getters
 * then give nullptr, 0 or false and setters do nothing.
 */
#include "Acct_Base.h"
#include "Acct_Base_Bitmaps.h"

const TConduitClassInfo* TConduit::StaticClass()
{
    // The base names no record class: it cannot be created or hold pairs.
    static const TConduitClassInfo info("TConduit", TBaseClass::StaticClass(), nullptr, nullptr);
    return &info;
}

TConduit::TConduit(TAccount* source, TAccount* target) : m_accounts{source, target}
{
}

TConduit::~TConduit() = default;

TFilterBase* TConduit::CreateFilterFrame(QWidget*)
{
    return nullptr;
}

bool TConduit::AcceptItem(TConduitItem*)
{
    return true;
}

TConduitItemPair* TConduit::Pair(int index) const
{
    if (index < 0 || index >= PairCount())
        return nullptr;
    return m_pairs[size_t(index)].get();
}

TConduitItem* TConduit::PairItem(TConduitAccount side, int index) const
{
    TConduitItemPair* pair = Pair(index);
    return pair ? pair->Items(side) : nullptr;
}

quint8 TConduit::UserAction(int index) const
{
    TConduitItemPair* pair = Pair(index);
    return pair ? pair->UserAction() : 0;
}

void TConduit::SetUserAction(int index, quint8 value)
{
    if (TConduitItemPair* pair = Pair(index))
        pair->SetUserAction(value);
}

bool TConduit::Process(int index) const
{
    TConduitItemPair* pair = Pair(index);
    return pair && pair->Process();
}

void TConduit::SetProcess(int index, bool value)
{
    if (TConduitItemPair* pair = Pair(index))
        pair->SetProcess(value);
}

int TConduit::IndexOfKey(TConduitAccount side, const QString& key) const
{
    // A linear search in pair order, so with duplicate keys the earliest pair wins.
    for (int i = 0; i < PairCount(); ++i)
        if (m_pairs[size_t(i)]->KeyData(side) == key)
            return i;
    return -1;
}

TConduitItem* TConduit::AddPair(TConduitAccount side, const QString& key)
{
    auto pair = std::make_unique<TConduitItemPair>(this);
    // Only the record on Side gets the key; the other side's record stays as the pair built it.
    TConduitItem* item = pair->Items(side);
    item->SetKeyData(key);
    m_pairs.push_back(std::move(pair));
    return item;
}

void TConduit::RemovePair(int index)
{
    // Out-of-range indexes are ignored; the erased pair is freed, so pointers to it or its records
    // must not be kept.
    if (index >= 0 && index < PairCount())
        m_pairs.erase(m_pairs.begin() + index);
}

void TConduit::ClearPairs()
{
    m_pairs.clear();
}

void TConduit::Log(const QString& msg)
{
    if (OnLog)
        OnLog(this, DisplayName() + QStringLiteral(" : ") + msg);
}

void TConduit::Progress(TConduitAccount side, int total, int position, const QString& msg)
{
    if (OnProgress)
        OnProgress(this, side, total, position, msg);
}

QImage TConduit::GetBitmap() const
{
    // The base class info names no record class, so the base conduit has no picture.
    TConduitItemClass item = ItemClass();
    return item ? LoadBitmap(item->ClassName()) : QImage();
}

quint8 DefaultUserAction(const TConduitItem& source, const TConduitItem& target)
{
    return DefaultUserAction(source.Action(), source.Version(), target.Action(), target.Version());
}

quint8 DefaultUserAction(TConduitAction sourceAction, const QVariant& sourceVersion, TConduitAction targetAction,
                         const QVariant& targetVersion)
{
    const bool sourceChanged = sourceAction != caRead;
    const bool targetChanged = targetAction != caRead;
    // Any action but caRead counts as a change; when both changed, versions 5 and 5 mark the pair
    // updated, while 5 and 6 leave it unprocessed.
    if (sourceChanged && targetChanged)
        return sourceVersion == targetVersion ? uaMarkAsUpdated : uaDoNotProcess;
    if (sourceChanged)
        return uaSourceUpdatesTarget;
    // Reached when only the target changed, and also when neither did.
    return uaTargetUpdatesSource;
}
