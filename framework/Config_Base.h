#pragma once
// The base of every plugin's settings frame: a "General" page for the plugin's own controls and the
// "Conduits" page on which each operation of each record kind is switched on or off.
#include "Acct_Base_Types.h"
#include <QFrame>
#include <QList>
#include <QWidget>

class QCheckBox;
class QHeaderView;
class QLabel;
class QScrollArea;
class QTabWidget;

// One row of the "Conduits" page: the record kind's name and its Read/New/Update/Delete boxes.
class TConduitCapabilities : public QFrame {
    Q_OBJECT
public:
    static constexpr int RowHeight = 25;
    static constexpr int ChecksWidth = 200;

    explicit TConduitCapabilities(QWidget* parent = nullptr);

    // Builds the row for a record kind: a box is enabled when the plugin implements the operation and
    // ticked when the operation is switched on in the plugin's settings.
    void Setup(TAccount* account, TConduitItemClass itemClass);

    TAccount* Account() const { return m_account; }
    TConduitItemClass ItemClass() const { return m_itemClass; }
    QLabel* Label() const { return m_label; }
    QWidget* ChecksPanel() const { return m_checks; }
    // caRead, caNew, caUpdate or caDelete.
    QCheckBox* CheckBox(TConduitAction action) const { return m_boxes[action]; }
    // Operation bits of the ticked boxes.
    int Ticked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TAccount* m_account = nullptr;
    TConduitItemClass m_itemClass = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_checks = nullptr;
    QCheckBox* m_boxes[4] = {};
};

class TConfig : public QWidget {
    Q_OBJECT
public:
    explicit TConfig(QWidget* parent = nullptr);
    ~TConfig() override;

    TAccount* Account() const { return m_account; }
    const QList<TConduitCapabilities*>& Capabilities() const { return m_rows; }

    // Stores the plugin and builds one capability row for every registered conduit whose record
    // kind the plugin implements for at least one operation; then shows the first page.
    void SetupConduits(TAccount* account);
    // Warns when the plugin is not connected and then hides the pages a plugin frame adds.
    virtual void LoadFromAccount();
    // A dialog that shows several frames turns the warning off and gives one for all of them.
    void SetNotConnectedWarning(bool on) { m_notConnectedWarning = on; }
    // Hands each row's ticked operations to the plugin and frees the rows.
    virtual void SaveToAccount();
    // Shows or hides the "Conduits" tab (hidden until the caller asks for it).
    void SetTabVisible(bool value);

    QTabWidget* pcConfig = nullptr;
    QWidget* TabSheet1 = nullptr;
    QFrame* Panel1 = nullptr;
    QWidget* tsConduits = nullptr;
    QWidget* panConduits = nullptr;
    QHeaderView* HeaderControl1 = nullptr;
    QScrollArea* sbCapabilities = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void HeaderControl1Resize();

private:
    void FreeRows();
    TAccount* m_account = nullptr;
    QList<TConduitCapabilities*> m_rows;
    QWidget* m_rowHolder = nullptr;
    bool m_notConnectedWarning = true;
};
