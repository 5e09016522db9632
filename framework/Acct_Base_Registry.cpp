/*
 * Holds the two class registries. Conduit classes are kept in ascending priority in two parallel
 * vectors, while plugin classes are kept in registration order. Both look classes up by display
 * name without letter case and ignore a name registered twice. Creating through either registry
 * throws EFrameworkError for an unknown name. Each registry is a static created on first use, the
 * conduit registry before the plugin registry.
 */
#include "Acct_Base.h"

// ---- registries ------------------------------------------------------------------------------------

void TConduitFactory::Register(TConduitClass conduitClass, int priority)
{
    // A class whose display name is already registered, in any letter case, is ignored.
    if (!conduitClass || FindClass(conduitClass->DisplayName()))
        return;
    const QString name = conduitClass->DisplayName();
    // With priorities [10, 20, 20, 30], registering 20 reports both equal entries and is then
    // inserted before 30 at place 3, after the others of its priority.
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (m_priorities[i] == priority) {
            AddStartupMessage(name + QStringLiteral(" has the same Priority (") + ZeroPadded(priority, 4)
                              + QStringLiteral(") as ") + m_classes[i]->DisplayName());
        } else if (m_priorities[i] > priority) {
            m_priorities.insert(m_priorities.begin() + qsizetype(i), priority);
            m_classes.insert(m_classes.begin() + qsizetype(i), conduitClass);
            return;
        }
    }
    // No larger priority was found, so the class goes last.
    m_priorities.push_back(priority);
    m_classes.push_back(conduitClass);
}

TConduitClass TConduitFactory::FindClass(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (TConduitClass c : m_classes)
        if (c->DisplayName().toUpper() == wanted)
            return c;
    return nullptr;
}

std::unique_ptr<TConduit> TConduitFactory::CreateConduit(const QString& name, TAccount* source, TAccount* target) const
{
    TConduitClass cls = FindClass(name);
    if (!cls)
        throw EFrameworkError(QStringLiteral("No conduit is registered under the name \"%1\"").arg(name));
    return cls->Create(source, target);
}

QString TConduitFactory::GetName(int index) const
{
    // GetClass uses at(), so an index out of range throws std::out_of_range.
    return GetClass(index)->DisplayName();
}

void TAccountFactory::Register(TAccountClass accountClass)
{
    if (!accountClass || FindClass(accountClass->DisplayName()))
        return;
    m_classes.push_back(accountClass);
}

TAccountClass TAccountFactory::FindClass(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (TAccountClass c : m_classes)
        if (c->DisplayName().toUpper() == wanted)
            return c;
    return nullptr;
}

std::unique_ptr<TAccount> TAccountFactory::CreateAccount(const QString& name, TAcctData* owner,
                                                         const QString& instanceName) const
{
    TAccountClass cls = FindClass(name);
    if (!cls)
        throw EFrameworkError(QStringLiteral("No plugin is registered under the name \"%1\"").arg(name));
    std::unique_ptr<TAccount> account = cls->Create(owner);
    // The instance name is set before LoadConfig, so the settings load under that name, and an
    // empty name keeps the class's own.
    if (!instanceName.isEmpty())
        account->SetConfigName(instanceName);
    account->LoadConfig();
    return account;
}

QString TAccountFactory::GetName(int index) const
{
    return GetClass(index)->DisplayName();
}

TConduitFactory& ConduitFactory()
{
    static TConduitFactory factory;
    return factory;
}

TAccountFactory& AccountFactory()
{
    // The conduit registry is made first.
    static TConduitFactory& conduits = ConduitFactory();
    (void)conduits;
    // The conduit registry's static finishes constructing first, so by the language rules it is
    // destroyed after this one.
    static TAccountFactory factory;
    return factory;
}
