#pragma once
// "Configuration": the program settings file and both plugins' settings, each plugin on a page of
// its own with its settings frame. OK saves the frames into their plugins, the plugins' settings
// files and the program settings file; an error on the way is shown and the dialog stays open.
#include "Acct_Base.h"
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class TConfig;

class TFormConfig : public QDialog {
    Q_OBJECT
public:
    // SettingsFile: the program settings file it shows and writes.
    TFormConfig(TAccount* source, TAccount* target, const QString& settingsFile, QWidget* parent = nullptr);
    ~TFormConfig() override;

    // Why Plugin is not connected, as the window has already told the user in a box: before
    // FormShow. Its page then says it above the frame, and no second box is shown for it.
    void SetConnectProblem(const TAccount* plugin, const QString& text);
    // The note above a plugin's frame; nullptr when it has none.
    QLabel* ConnectNote(TConduitAccount side) const { return m_notes[side]; }

    // Fills the controls, the conduit list and both plugins' pages.
    void FormShow();
    void SideBarItemClick(int index);
    // The conduit list is shown while "Show Conduit Selection Screen" is ticked.
    void cbShowConduitFilterPropertiesChange();
    // OK: true when everything was saved and the dialog ended.
    bool BitBtn1Click();

    TConfig* Frame(TConduitAccount side) const { return m_frames[side]; }
    QListWidget* SideBar() const { return m_sideBar; }
    QStackedWidget* Pages() const { return m_pages; }
    QTabWidget* GeneralTabs() const { return m_tabs; }

    // General
    QCheckBox* cbShowConduitFilter;
    QCheckBox* cbProcessDefault;
    QCheckBox* cbShowDebug;
    QLabel* lblConduits;
    QListWidget* clbConduits;
    QComboBox* cbScriptLanguage;
    QComboBox* cbFrozenCheck;
    // Automated Processing
    QCheckBox* cbTimerEnabled;
    QSpinBox* seInterval;
    QCheckBox* cbAutomated;
    QLineEdit* editHost;
    QLineEdit* editPort;
    QLineEdit* editUser;
    QLineEdit* editPass;
    QLineEdit* editEmail;
    QLineEdit* editFromAddress;
    QComboBox* cbReportType;
    QComboBox* cbReportFormat;
    QCheckBox* cbUseTLS;
    QLineEdit* editCAFile;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel

    // Cancel; after a failed OK the plugins read their settings files again.
    void reject() override;

private:
    void BuildGeneralPage();
    void FillConduitList(const class TIniFile& file);
    // One box for the plugins that are not connected, whose pages show only some of their options,
    // unless the user was already told (SetConnectProblem).
    void WarnNotConnected();
    void ShowError(const QString& what, const std::exception& e);

    std::array<TAccount*, 2> m_plugins;
    std::array<TConfig*, 2> m_frames{};
    std::array<QString, 2> m_problems;
    std::array<QLabel*, 2> m_notes{};
    // A frame whose loading failed is not saved: its controls may not hold the plugin's settings.
    std::array<bool, 2> m_loadFailed{};
    bool m_saveFailed = false;
    QString m_settingsFile;
    QListWidget* m_sideBar;
    QStackedWidget* m_pages;
    QTabWidget* m_tabs;
};
