#pragma once
// The two registries: every conduit class by priority and every plugin class.
// (Program paths and start-up, once here: Acct_Base_Paths.h; SplitText: Format.h.)
#include "Acct_Base_Paths.h"
#include "Acct_Base_Types.h"
#include "Format.h"
#include <QStringList>
#include <vector>

class TConduitFactory {
public:
    // Keeps ascending priority; an equal priority is reported and the class goes after the others
    // of that priority. A display name registered before is ignored.
    void Register(TConduitClass conduitClass, int priority);
    // Display name compared without letter case; nullptr when none.
    TConduitClass FindClass(const QString& name) const;
    // EFrameworkError when the name is not registered.
    std::unique_ptr<TConduit> CreateConduit(const QString& name, TAccount* source, TAccount* target) const;
    int Count() const { return int(m_classes.size()); }
    QString GetName(int index) const;
    TConduitClass GetClass(int index) const { return m_classes.at(size_t(index)); }
    int GetPriority(int index) const { return m_priorities.at(size_t(index)); }

private:
    std::vector<int> m_priorities;
    std::vector<TConduitClass> m_classes;
};

class TAccountFactory {
public:
    // Appends unless the display name (without letter case) is registered.
    void Register(TAccountClass accountClass);
    TAccountClass FindClass(const QString& name) const;
    // Creates the plugin, switches it to InstanceName when given, loads its settings.
    // EFrameworkError when the name is not registered.
    std::unique_ptr<TAccount> CreateAccount(const QString& name, TAcctData* owner,
                                            const QString& instanceName = QString()) const;
    int Count() const { return int(m_classes.size()); }
    QString GetName(int index) const;
    TAccountClass GetClass(int index) const { return m_classes.at(size_t(index)); }

private:
    std::vector<TAccountClass> m_classes;
};

// The process-wide registries (the conduit registry is made first).
TConduitFactory& ConduitFactory();
TAccountFactory& AccountFactory();

// Registers a class when its unit starts. A static library drops units nothing refers to, so the
// library holding these lines is linked whole (or the program refers to the unit).
#define TW_REGISTER_CONDUIT(Class, Priority)                                                                           \
    static const bool tw_registered_##Class = (ConduitFactory().Register(Class::StaticClass(), Priority), true);
#define TW_REGISTER_ACCOUNT(Class)                                                                                     \
    static const bool tw_registered_##Class = (AccountFactory().Register(Class::StaticClass()), true);
