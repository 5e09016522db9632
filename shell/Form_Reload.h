#pragma once
// "Reload Data": which conduits the next reload loads, each conduit's record filter, and the
// stored default choice ([Conduits] of the program settings file).
#include "Acct_Base.h"
#include <QDialog>
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

class TFormReload : public QDialog {
    Q_OBJECT
public:
    // Selection holds "<display name>=1|0" lines; SettingsFile is where "Default" writes.
    TFormReload(const std::vector<std::unique_ptr<TConduit>>& conduits, const QStringList& selection,
                const QString& settingsFile, QWidget* parent = nullptr);

    // The choice, rewritten by OK.
    const QStringList& Selection() const { return m_selection; }
    // "Default" has written the program settings file.
    bool DefaultsSaved() const { return m_defaultsSaved; }

    QListWidget* ConduitList() const { return m_clbConduits; }
    QStackedWidget* FilterPages() const { return m_pcFilters; }
    // The filter frame of the conduit on that row; nullptr when its conduit has none.
    TFilterBase* FilterFrame(int row) const;

    void clbConduitsClick(int row);
    void BitBtn1Click(); // OK
    void BitBtn3Click(); // Select All
    void BitBtn4Click(); // Clear All
    void BitBtn5Click(); // Default

private:
    void FormShow();
    void SetAllTicks(bool ticked);
    QStringList TickedLines() const;

    const std::vector<std::unique_ptr<TConduit>>& m_conduits;
    QStringList m_selection;
    QString m_settingsFile;
    bool m_defaultsSaved = false;
    QListWidget* m_clbConduits;
    QStackedWidget* m_pcFilters;
    std::vector<TFilterBase*> m_frames;
};
