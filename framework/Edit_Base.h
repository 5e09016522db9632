#pragma once
// The base of a record editor frame.
#include "Acct_Base_Types.h"
#include <QWidget>

class TEditBase : public QWidget {
    Q_OBJECT
public:
    explicit TEditBase(QWidget* parent = nullptr);

    TConduitItem* Item() const { return m_item; }
    void SetItem(TConduitItem* item) { m_item = item; }
    bool Editable() const { return m_editable; }
    // Enables or disables every control on the frame, nested ones included; the frame stays enabled.
    void SetEditable(bool value);

    virtual void LoadFromItem() = 0;
    virtual void SaveToItem() = 0;

private:
    TConduitItem* m_item = nullptr;
    bool m_editable = false;
};
