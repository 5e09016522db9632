#pragma once
// The base of a conduit's record-filter frame.
#include "Acct_Base_Types.h"
#include <QWidget>

class TFilterBase : public QWidget {
    Q_OBJECT
public:
    explicit TFilterBase(QWidget* parent = nullptr);

    TConduit* Conduit() const { return m_conduit; }
    void SetConduit(TConduit* conduit) { m_conduit = conduit; }

    // Show and store the conduit's filter properties; nothing in the base.
    virtual void LoadFromConduit();
    virtual void SaveToConduit();

private:
    TConduit* m_conduit = nullptr;
};
