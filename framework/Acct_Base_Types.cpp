/*
 * Turns the framework's class descriptors into names and objects. Each descriptor holds a class
 * name, a parent descriptor and an optional display name. The record, conduit and plugin
 * descriptors add a factory that Create calls, and Create throws EFrameworkError when that factory
 * is null. Free helpers give the caption of a user action and a zero-padded number.
 */
#include "Acct_Base.h"

QString UserActionCaption(int userAction)
{
    switch (userAction) {
    case uaSourceUpdatesTarget: return QStringLiteral("Source Updates Target");
    case uaTargetUpdatesSource: return QStringLiteral("Target Updates Source");
    case uaDoNotProcess: return QStringLiteral("Do Not Process");
    case uaMarkAsUpdated: return QStringLiteral("Mark As Updated");
    default: return QString();
    }
}

QString StripClassPrefix(const QString& className)
{
    // The test ignores case, so a leading "t" is removed as well as a "T": "TInvoice" gives
    // "Invoice".
    if (className.toUpper().startsWith(QLatin1Char('T')))
        return className.mid(1);
    return className;
}

TBaseClassInfo::TBaseClassInfo(const char* className, const TBaseClassInfo* parent, const QString& displayName)
    : m_className(QString::fromLatin1(className)), m_parent(parent), m_displayName(displayName)
{
}

QString TBaseClassInfo::DisplayName() const
{
    return m_displayName.isEmpty() ? StripClassPrefix(m_className) : m_displayName;
}

bool TBaseClassInfo::InheritsFrom(const TBaseClassInfo* other) const
{
    // Walks the parent chain starting at this class itself, so a class inherits from itself; a
    // null other matches nothing and gives false.
    for (const TBaseClassInfo* c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

std::unique_ptr<TConduitItem> TConduitItemClassInfo::Create(TConduitItemPair* owner, TConduitAccount account) const
{
    if (!m_factory)
        throw EFrameworkError(QStringLiteral("Cannot create a record of the abstract class %1").arg(ClassName()));
    return m_factory(owner, account);
}

QString TConduitClassInfo::DisplayName() const
{
    // A conduit shows under its record class's display name when ItemClass returns one, and under
    // its own name otherwise.
    TConduitItemClass item = ItemClass();
    return item ? item->DisplayName() : TBaseClassInfo::DisplayName();
}

std::unique_ptr<TConduit> TConduitClassInfo::Create(TAccount* source, TAccount* target) const
{
    if (!m_factory)
        throw EFrameworkError(QStringLiteral("Cannot create a conduit of the abstract class %1").arg(ClassName()));
    return m_factory(source, target);
}

std::unique_ptr<TAccount> TAccountClassInfo::Create(TAcctData* owner) const
{
    if (!m_factory)
        throw EFrameworkError(QStringLiteral("Cannot create a plugin of the abstract class %1").arg(ClassName()));
    return m_factory(owner);
}

QString ZeroPadded(qint64 value, int digits)
{
    // Pads the magnitude and puts the sign back in front: value -5 with 4 digits gives "5", then
    // "0005", then "-0005".
    QString text = QString::number(value < 0 ? -value : value);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + text : text;
}
