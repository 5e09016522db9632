#pragma once
// The MYOB plugin on a demo company file, with the widget application its settings frame needs and
// the settings file it starts from.
#include "Config_MYOB.h"
#include "Format.h"
#include "MyobFixture.h"
#include "Prompt.h"
#include "TestSupport.h"
#include <QApplication>

namespace myobconfig {

// Every option of the plugin as "name=value", categories and payment types as stored lines.
QStringList Options(const TAcctMYOB& p);

class MyobConfig : public myobfixture::MyobPlugin {
protected:
    void SetUp() override;

    // Writes the plugin's settings file (DataFile and Application of this folder first) and reads it.
    void Settings(const QString& lines);
    // A frame set up for the plugin and loaded.
    std::unique_ptr<TConfigMYOB> LoadedFrame();

    TScriptedPrompt prompt;
    std::unique_ptr<TPromptScope> promptScope;
};

} // namespace myobconfig
