#pragma once
// The local store. Placeholder carrying what the rest of the framework relies on (folders, open
// mode); the tables and their operations come with the store itself.
#include <QObject>
#include <QString>

class TAcctData : public QObject {
    Q_OBJECT
public:
    explicit TAcctData(QObject* parent = nullptr);
    ~TAcctData() override;

    const QString& DataDir() const { return m_dataDir; }
    // The settings folder; equal to DataDir when none is given.
    const QString& ConfigDir() const { return m_configDir; }
    bool Active() const { return m_active; }
    bool SingleUser() const { return m_singleUser; }
    bool RunServer() const { return m_runServer; }
    bool Restructure() const { return m_restructure; }
    void SetRestructure(bool value) { m_restructure = value; }

    // Opens the store; raises when it cannot be opened.
    virtual void Open(const QString& dataDir, const QString& configDir, bool singleUser, bool runServer,
                      bool activate);
    virtual void Close();

protected:
    QString m_dataDir;
    QString m_configDir;
    bool m_active = false;
    bool m_singleUser = true;
    bool m_runServer = false;
    bool m_restructure = false;
};
