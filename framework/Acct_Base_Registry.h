#pragma once
// The two registries, the program paths, the local store's creation and SplitText.
#include "Acct_Base_Types.h"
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
#define TW_REGISTER_CONDUIT(Class, Priority) \
    static const bool tw_registered_##Class = (ConduitFactory().Register(Class::StaticClass(), Priority), true);
#define TW_REGISTER_ACCOUNT(Class) \
    static const bool tw_registered_##Class = (AccountFactory().Register(Class::StaticClass()), true);

// Messages raised while the units start, before anything can show them.
QStringList StartupMessages();
void AddStartupMessage(const QString& msg);
// Shows the pending messages through the prompt interface and forgets them.
void ShowStartupMessages();

// Program paths. Folders end with "/".
QString AppDir();
QString AppName();
QString ProfileName();
QString ProfileDir();
// Sets the paths from the program file and the command-line parameters (without the program);
// "/PROFILE=<name>" moves the profile folder to <AppDir><name>/, created when missing.
void InitProgramPaths(const QString& programFile, const QStringList& params);
// The framework's start-up: program paths from the program's arguments (the program file first),
// then the conduit registry and the plugin registry.
void FrameworkStartup(const QStringList& arguments);
// Tests and tools: set the folder and name directly (profile = the program folder).
void SetProgramPaths(const QString& appDir, const QString& appName);

// Creates and opens the local store. When opening fails, shows "Unable to start program more than
// once at a time." and asks the application to end (TerminateRequested); the store is returned in
// either case. It belongs to the application object when there is one, else to the caller.
TAcctData* CreateAcctData(const QString& dataDir, const QString& configDir, bool restructure,
                          bool singleUser, bool runServer, bool activate);
bool TerminateRequested();
void ClearTerminateRequest();

// Splits Text at Delimiter (quotes optional), at least MinCount entries.
void SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes, QStringList& list);
QStringList SplitText(const QString& text, const QString& delimiter, int minCount = 0, bool quotes = false);
