/*
 * Each test gets a scripted prompt scope and a fresh Vardun world, and TearDown releases them in
 * the reverse order. Settings replaces the plugin and writes its settings file: first a [General]
 * section with the world's data folder, the admin login and the <ENC>-marked Base64 password, then
 * the caller's lines. It then loads that file and, when asked, connects the plugin. LoadedFrame
 * needs that plugin, so Settings must run before it. Snapshot maps each file under a folder,
 * hidden files and subfolders included, to a SHA-256 hex digest.
 */
#include "config_fixture.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace vardunconfig {

void VardunConfig::SetUp()
{
    promptScope = std::make_unique<TPromptScope>(&prompt);
    world = std::make_unique<vardun_test::TVardunWorld>(true, false);
}

void VardunConfig::TearDown()
{
    // Reverse of the order SetUp made them in.
    world.reset();
    promptScope.reset();
}

void VardunConfig::Settings(const QString& lines, bool connect)
{
    world->Plugin.reset();
    world->Plugin = world->MakePlugin(world->DataDir);
    QFile file(world->Plugin->Config().FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[General]\r\nPath=" + world->DataDir + "\r\nUserName=admin\r\nPassword=<ENC>"
                + vardun_test::kPassword.toUtf8().toBase64() + "\r\n")
                   .toUtf8());
    file.write(lines.toUtf8());
    file.close();
    world->Plugin->LoadConfig();
    if (connect) {
        world->Plugin->SetConnected(true);
        ASSERT_TRUE(world->Plugin->Connected()) << world->Lines().join("\n").toStdString();
    }
}

std::unique_ptr<TConfigVardun> VardunConfig::LoadedFrame()
{
    auto frame = std::make_unique<TConfigVardun>();
    frame->SetTabVisible(true);
    frame->SetupConduits(world->Plugin.get());
    frame->LoadFromAccount();
    return frame;
}

QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map rather than failing the snapshot.
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return files;
}

} // namespace vardunconfig
