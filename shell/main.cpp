// The program's entry: the edition, the framework's start-up, the main window.
#include "Form_Main.h"
#include "MessageBoxPrompt.h"
#include <QApplication>
#include <QTextStream>
#include <memory>

#ifndef TW_SOURCE_PLUGIN
#define TW_SOURCE_PLUGIN "Vardun"
#endif
#ifndef TW_TARGET_PLUGIN
#define TW_TARGET_PLUGIN "MYOB"
#endif

namespace {

bool HasProcessSwitch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstricmp(argv[i], "/PROCESS") == 0)
            return true;
    return false;
}

const char* ExitText(int code)
{
    switch (code) {
    case ecStoreNotOpen: return "the local store could not be opened";
    case ecNotConnected: return "a plugin is not connected; no cycle was run";
    case ecPluginMissing: return "a plugin of this edition is not part of this program";
    case ecPluginFailed: return "a plugin could not be created";
    case ecMailFailed: return "the session report could not be mailed";
    default: return nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    TEdition edition;
    edition.SourcePluginName = QStringLiteral(TW_SOURCE_PLUGIN);
    edition.TargetPluginName = QStringLiteral(TW_TARGET_PLUGIN);
    edition.OneWayDisplay = false;
    edition.ShowMatchIDs = true;

    // An unattended run needs no screen: without a display it draws off-screen.
    const bool process = HasProcessSwitch(argc, argv);
    if (process && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    FrameworkStartup(arguments);

    // A /PROCESS run never waits for a person: its messages go to standard error.
    TMessageBoxPrompt boxes;
    TSilentPrompt silent;
    SetPrompt(process ? static_cast<IPrompt*>(&silent) : &boxes);
    ShowStartupMessages();

    int code = ecOK;
    {
        TFormMain form(edition, arguments);
        if (!form.Started()) {
            code = form.ExitCode();
        } else {
            form.show();
            const int loop = app.exec();
            code = form.ExitCode() != ecOK ? form.ExitCode() : loop;
        }
    }
    if (const char* text = ExitText(code))
        QTextStream(stderr) << AppName() << ": " << text << Qt::endl;
    SetPrompt(nullptr);
    return code;
}
