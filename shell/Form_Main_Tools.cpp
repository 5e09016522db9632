// The main window's Tools and Help dialogs and the record data view.
#include "Form_About.h"
#include "Form_Config.h"
#include "Form_Main.h"
#include "Form_MatchID.h"
#include "Form_ScriptEdit.h"
#include "Form_XMLView.h"
#include "Prompt.h"
#include <QAction>
#include <QDir>

void TFormMain::ConnectTools()
{
    // The view and options callbacks are plain function members; the menu items are connected as
    // Qt signals.
    OnViewData = [this](TConduit* conduit, int pairIndex, TConduitAccount side) {
        ShowRecordData(conduit, pairIndex, side);
    };
    OnOptions = [this] { ShowConfiguration(); };
    connect(m_matchIDs, &QAction::triggered, this, &TFormMain::MatchIDs1Click);
    connect(m_scriptEditor, &QAction::triggered, this, &TFormMain::ScriptEditor1Click);
    connect(m_releaseNotes, &QAction::triggered, this, &TFormMain::ReleaseNotes1Click);
    connect(m_about, &QAction::triggered, this, &TFormMain::About1Click);
    connect(m_helpTopics, &QAction::triggered, this, &TFormMain::HelpTopics1Click);
    OnGenerateDocumentation = [this] { GenerateDocumentation(); };
}

void TFormMain::ShowRecordData(TConduit* conduit, int pairIndex, TConduitAccount side)
{
    TFormXMLView view(this);
    // The view's own dialogs go through RunDialog, as the main window's do.
    view.ExecDialog = [this](QDialog& dialog) { return RunDialog(dialog); };
    view.ShowItem(conduit, pairIndex, side);
}

void TFormMain::MatchIDs1Click()
{
    // The dialog calls the plugins directly, which a running reload or post must not meet.
    if (!m_source || !m_target || Refused(QStringLiteral("Match Card ID's")))
        return;
    try {
        // The dialog gets the plugins as raw pointers; the window keeps ownership.
        TFormMatchID dialog(m_source.get(), m_target.get(), this);
        dialog.FormShow();
        RunDialog(dialog);
        // Process Now wrote its lines into the session history.
        RefreshViews();
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Match Card ID's"), e);
    }
}

void TFormMain::ScriptEditor1Click()
{
    // Reloading the library replaces the script a running reload or post is calling.
    if (!m_source || !m_target || Refused(QStringLiteral("Script Editor")))
        return;
    try {
        TFormScriptEdit editor(m_settings.ScriptLanguage, m_source.get(), m_target.get(), this);
        // If the editor declines to show, the return skips the library reload below; after a
        // thrown error the reload still runs.
        if (!editor.FormShow())
            return;
        editor.setWindowState(Qt::WindowMaximized);
        RunDialog(editor);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Script Editor"), e);
    }
    // The library is read again after every closed editor, since scripts may have been saved.
    LoadScriptLibrary();
    ShowReadiness();
}

void TFormMain::ReleaseNotes1Click()
{
    TFormReleaseNotes notes(this);
    notes.FormShow();
    RunDialog(notes);
}

void TFormMain::About1Click()
{
    TFormAbout about(this);
    // Before a plugin is loaded, the edition's plugin names are shown instead.
    about.SourceName = m_source ? m_source->DisplayName() : m_edition.SourcePluginName;
    about.TargetName = m_target ? m_target->DisplayName() : m_edition.TargetPluginName;
    about.FormShow();
    RunDialog(about);
}

// For each loaded plugin that is not connected, puts a reason on its page: a never-saved plugin is
// told where its settings file would be, otherwise the stored error ends in exactly one period,
// e.g. "timeout" gives "X is not connected: timeout. Its other pages show once it connects." and
// no error gives "X is not connected. Its other pages show once it connects."
void TFormMain::TellWhyNotConnected(TFormConfig& dialog) const
{
    for (const TAccount* plugin : {m_source.get(), m_target.get()}) {
        if (!plugin || plugin->Connected())
            continue;
        const QString name = plugin->DisplayName();
        if (m_notSetUp.contains(plugin)) {
            dialog.SetConnectProblem(
                plugin,
                QStringLiteral("%1 is not set up yet: its settings have never been saved (%2 does not exist). "
                               "Set it up on this page and choose OK.")
                    .arg(name, QDir::toNativeSeparators(plugin->Config().FilePath())));
            continue;
        }
        QString why = m_connectErrors.value(plugin).trimmed();
        if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        dialog.SetConnectProblem(plugin,
                                 name + QStringLiteral(" is not connected")
                                     + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why)
                                     + QStringLiteral(" Its other pages show once it connects."));
    }
}

void TFormMain::ShowConfiguration()
{
    if (!m_source || !m_target)
        return;
    // Cancelling changes nothing. A restart request closes the window; otherwise the settings,
    // connections, conduits and commands are refreshed in place.
    bool restart = false;
    {
        TFormConfig dialog(m_source.get(), m_target.get(), ProgramSettingsFileName(), this);
        // Told once already, in a box at start-up: the pages say it again, no second box.
        TellWhyNotConnected(dialog);
        dialog.FormShow();
        if (RunDialog(dialog) != QDialog::Accepted)
            return;
        // Read while the dialog still exists, so the dialog is destroyed before close() or the
        // reload below.
        restart = m_source->RestartRequired() || m_target->RestartRequired();
    }
    if (restart) {
        Prompt().MessageDlg(QStringLiteral("Click OK and then restart this program to activate these changes."),
                            mtInformation, mbOK);
        close();
        return;
    }
    AddDebug(nullptr, QStringLiteral("Updated Configuration - no restart required"));
    // Kept from before LoadSettings so a change of script language can be seen.
    const int language = m_settings.ScriptLanguage;
    LoadSettings();
    // A plugin that could not connect may have just been given what it lacked.
    Reconnect();
    BuildConduits();
    // The library is read in the language just chosen.
    if (m_settings.ScriptLanguage != language)
        LoadScriptLibrary();
    UpdateCommands();
    ShowReadiness();
}
