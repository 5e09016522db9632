/*
 * Holds the root class of scriptable objects, the record class and the pair that owns one record
 * per side. A record copies another through its XML form and reaches its conduit through the
 * owning pair. A pair makes a side's record on first request from the conduit's record class.
 * Until then it keeps that side's key itself and answers for key, action and version.
 */
#include "Acct_Base.h"

// ---- TBaseClass ------------------------------------------------------------------------------------

TBaseClass::~TBaseClass() = default;

const TBaseClassInfo* TBaseClass::StaticClass()
{
    // Made on first call; the root has no parent class.
    static const TBaseClassInfo info("TBaseClass", nullptr);
    return &info;
}

void TBaseClass::Assign(const TBaseClass*)
{
}

// ---- TConduitItem ----------------------------------------------------------------------------------

TW_DEFINE_ITEM_CLASS(TConduitItem, TBaseClass, QString())

TConduitItem::TConduitItem(TConduitItemPair* owner, TConduitAccount account) : m_owner(owner), m_account(account)
{
}

TConduitItem::~TConduitItem() = default;

void TConduitItem::Assign(const TBaseClass* source)
{
    const auto* item = dynamic_cast<const TConduitItem*>(source);
    // A non-record source or the record itself leaves this record untouched.
    if (!item || item == this)
        return;
    // The source writes XML under its own class name and this record reads it, so records of
    // different kinds copy through the fields they share.
    FromXML(item->ToXML(item->ClassName()));
}

QString TConduitItem::GetAsString() const
{
    return ClassName() + QStringLiteral("->") + m_keyData;
}

double TConduitItem::GetDisplayValue() const
{
    return 0;
}

TDateTime TConduitItem::GetDisplayDate() const
{
    return 0;
}

TEditBase* TConduitItem::CreateEditFrame(QWidget*)
{
    return nullptr;
}

QString TConduitItem::ToXML(const QString& name) const
{
    TXmlDocument doc;
    doc.Root().SetName(name);
    WriteXml(doc.Root());
    // A kind with no element has no XML form.
    if (doc.Root().Count() == 0)
        return QString();
    return doc.SaveToString();
}

void TConduitItem::FromXML(const QString& xml)
{
    XmlForm::ObjectFromXML(*this, xml);
}

void TConduitItem::WriteXml(TXmlElement&) const
{
}

void TConduitItem::ReadXml(const TXmlElement&)
{
}

TXmlDocument& TConduitItem::XML()
{
    // The document is made on the first non-const call.
    if (!m_xml)
        m_xml = std::make_unique<TXmlDocument>();
    return *m_xml;
}

const TXmlDocument& TConduitItem::XML() const
{
    static const TXmlDocument empty;
    // A record without a document shares one static empty document, so const reads never make one.
    return m_xml ? *m_xml : empty;
}

void TConduitItem::CopyItemState(const TConduitItem& from)
{
    if (&from == this)
        return;
    // When the source has no document, ours is dropped so both states match.
    if (from.m_xml)
        XML().CopyFrom(*from.m_xml);
    else
        m_xml.reset();
    m_keyData = from.m_keyData;
    m_version = from.m_version;
    m_action = from.m_action;
}

TConduit* TConduitItem::Conduit() const
{
    return m_owner ? m_owner->Conduit() : nullptr;
}

bool TConduitItem::IsOriginSide() const
{
    if (!m_owner)
        return false;
    const quint8 action = m_owner->UserAction();
    // Mark-as-updated makes both sides the origin.
    if (action == uaMarkAsUpdated)
        return true;
    // The comparison uses Items, which makes the record of a side if it is missing.
    if (m_owner->Items(caSource) == this && action == uaSourceUpdatesTarget)
        return true;
    return m_owner->Items(caTarget) == this && action == uaTargetUpdatesSource;
}

// ---- TConduitItemPair ------------------------------------------------------------------------------

TConduitItemPair::TConduitItemPair(TConduit* conduit) : m_conduit(conduit)
{
    // Items later calls ItemClass()->Create, so both must exist before any record is asked for.
    if (!conduit || !conduit->ItemClass())
        throw EFrameworkError(QStringLiteral("A pair needs a conduit with a record class"));
}

TConduitItemPair::~TConduitItemPair() = default;

TConduitItem* TConduitItemPair::Items(TConduitAccount side) const
{
    // The array is mutable, so a const call can still make the record.
    std::unique_ptr<TConduitItem>& item = m_items[side];
    if (!item) {
        item = m_conduit->ItemClass()->Create(const_cast<TConduitItemPair*>(this), side);
        // From then on KeyData and SetKeyData go to the record; the stored key is not read again.
        item->SetKeyData(m_keys[side]);
    }
    return item.get();
}

void TConduitItemPair::SetItem(TConduitAccount side, std::unique_ptr<TConduitItem> item)
{
    if (!item)
        throw EFrameworkError(QStringLiteral("A pair holds a record on both sides"));
    // The new record belongs to this pair; the one held before is freed by the move below.
    item->SetOwner(this);
    m_items[side] = std::move(item);
}

const QString& TConduitItemPair::KeyData(TConduitAccount side) const
{
    // Reading never makes a record.
    return m_items[side] ? m_items[side]->KeyData() : m_keys[side];
}

void TConduitItemPair::SetKeyData(TConduitAccount side, const QString& key)
{
    if (m_items[side])
        m_items[side]->SetKeyData(key);
    else
        m_keys[side] = key;
}

TConduitAction TConduitItemPair::Action(TConduitAccount side) const
{
    // A side with no record reads as caRead, the same as a new record's action.
    return m_items[side] ? m_items[side]->Action() : caRead;
}

const QVariant& TConduitItemPair::Version(TConduitAccount side) const
{
    static const QVariant none;
    // A side with no record answers a shared null QVariant.
    return m_items[side] ? m_items[side]->Version() : none;
}
