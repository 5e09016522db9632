#pragma once
// The Vardun plugin on a copy of the demo data folder, read from a settings file the test writes,
// with the widget application its settings frame needs and a prompt that answers for the user.
#include "Config_Vardun.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "vardun_fixture.h"
#include <QApplication>
#include <QMap>

namespace vardunconfig {

class VardunConfig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the plugin's settings file ([General] with this folder and login first, Lines after)
    // and makes a plugin that reads it, connected when asked.
    void Settings(const QString& lines, bool connect);
    // A frame set up for the plugin and loaded.
    std::unique_ptr<TConfigVardun> LoadedFrame();
    TAcctVardun& Plugin() { return *world->Plugin; }

    std::unique_ptr<vardun_test::TVardunWorld> world;
    TScriptedPrompt prompt;
    std::unique_ptr<TPromptScope> promptScope;
};

// Every file under a folder with a digest of its bytes.
QMap<QString, QByteArray> Snapshot(const QString& folder);

} // namespace vardunconfig
