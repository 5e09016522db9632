// "Help Topics" and the screen documentation of /AUTODOC.
#include "Form_Config.h"
#include "Form_Help.h"
#include "Form_Main.h"
#include "Form_MatchID.h"
#include "Form_Reload.h"
#include "Form_Timer.h"
#include "Prompt.h"
#include "_AutoDoc.h"
#include <QApplication>
#include <QDir>
#include <limits>

namespace {

// Messages raised while the dialogs are walked go to the debug log: nobody waits for the walk.
class TDebugLogPrompt : public IPrompt {
public:
    // Keeps the window so each message can go to its debug log; it is made and used only within
    // GenerateDocumentation, while the window is alive.
    explicit TDebugLogPrompt(TFormMain* form) : m_form(form) {}
    // Answers at once so the walk never stops on a box. A default result wins; otherwise the first
    // button present in the order OK, Yes, Cancel, No decides: mbYes | mbNo gives mrYes, mbCancel
    // alone gives mrCancel, and buttons with none of these give mrOk.
    int MessageDlg(const QString& msg, TMsgDlgType, int buttons, int defaultResult) override
    {
        m_form->AddDebug(nullptr, QStringLiteral("Documentation : ") + msg);
        if (defaultResult != mrNone)
            return defaultResult;
        for (auto [button, answer] : {std::pair{mbOK, mrOk}, {mbYes, mrYes}, {mbCancel, mrCancel}, {mbNo, mrNo}})
            if (buttons & button)
                return answer;
        return mrOk;
    }

private:
    TFormMain* m_form;
};

// The override cursor is restored when the scope ends, and so also when an exception leaves
// GenerateDocumentation.
class TWaitCursorScope {
public:
    TWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursorScope() { QApplication::restoreOverrideCursor(); }
};

// The dialog is shown and pending events are processed before DocumentForm takes it onto a new
// page of the model, so what is recorded is the dialog as it appears on screen; it is closed
// afterwards.
void DocumentDialog(QDialog& dialog, const QString& title, TDocModel& model)
{
    dialog.show();
    QApplication::processEvents();
    DocumentForm(&dialog, title, model.AddPage());
    dialog.close();
}

} // namespace

QString TFormMain::DocsFolder()
{
    return AppDir() + QStringLiteral("docs/");
}

void TFormMain::HelpTopics1Click()
{
    TFormHelp help(m_source.get(), m_target.get(), DocsFolder(), this);
    help.FormShow();
    RunDialog(help);
}

void TFormMain::GenerateDocumentation()
{
    // Every dialog below takes both plugins, so nothing is written until both exist; the walk is
    // also refused while a reload, post or cycle runs.
    if (!m_source || !m_target || Refused(QStringLiteral("Generate Documentation")))
        return;
    try {
        TWaitCursorScope wait;
        // While the prompt scope lasts, boxes raised by the dialogs go to the debug log through
        // TDebugLogPrompt instead of waiting for a click.
        TDebugLogPrompt quiet(this);
        TPromptScope prompts(&quiet);
        TDocModel model;
        // Each dialog below lives in its own block, so it is destroyed before the next one is
        // built.
        DocumentForm(this, QStringLiteral("Main Screen"), model.AddPage());
        {
            TFormReload dialog(m_conduits, m_conduitSelection, ProgramSettingsFileName(), this);
            DocumentDialog(dialog, QStringLiteral("Loading Data"), model);
        }
        {
            TFormTimer dialog(this);
            // The largest value an int holds, so the countdown this dialog shows stays far from
            // its end while it is documented.
            dialog.Interval = std::numeric_limits<int>::max();
            dialog.Clock = Clock;
            dialog.show();
            // The time left shows from the clock's first tick on.
            dialog.JvClock1GetTime();
            DocumentDialog(dialog, QStringLiteral("Timed Operation"), model);
        }
        {
            TFormConfig dialog(m_source.get(), m_target.get(), ProgramSettingsFileName(), this);
            // The configuration pages receive the reasons the window gave for plugins that did not
            // connect, so the picture shows them as a user would see them.
            TellWhyNotConnected(dialog);
            dialog.FormShow();
            DocumentDialog(dialog, QStringLiteral("Configuration"), model);
        }
        {
            TFormMatchID dialog(m_source.get(), m_target.get(), this);
            dialog.FormShow();
            DocumentDialog(dialog, QStringLiteral("Match Card ID's"), model);
        }
        {
            TFormHelp dialog(m_source.get(), m_target.get(), DocsFolder(), this);
            DocumentDialog(dialog, QStringLiteral("Documentation"), model);
        }
        // All pages are written together; an exception from any dialog or from the writing lands
        // in the catch below, and then no "All Done" box appears.
        WriteDocumentation(model, DocsFolder(), QString(), AppName());
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("The documentation could not be written"), e);
        return;
    }
    // The pages' common path: the docs folder plus the program name, in the platform's separators,
    // as the box below names it.
    const QString pages = QDir::toNativeSeparators(DocsFolder() + AppName());
    AddDebug(nullptr, QStringLiteral("Documentation written to ") + pages);
    // Where it went, and where the program shows it.
    Prompt().ShowMessage(QStringLiteral("All Done: the documentation is in %1 (its index is %1.xml). Help > Help "
                                        "Topics shows it under \"Reference\".")
                             .arg(pages));
}
