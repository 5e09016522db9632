#pragma once
// The demo of scripts/demo-setup made for a test: its program folder App (the program, its files,
// its settings and the demo profile) and the data of both systems in Data.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Fresh makes the demo anew over an earlier one. A failure is the caller's fatal failure.
inline void MakeDemoFolder(const QString& app, const QString& data, bool fresh = false)
{
    QStringList args{TW_DEMO_SETUP, "--build", TW_BUILD_DIR, "--program-dir", app, "--data-dir", data};
    if (fresh)
        args << "--fresh";
    QProcess setup;
    setup.start("bash", args);
    ASSERT_TRUE(setup.waitForFinished(120000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    ASSERT_EQ(QString::fromUtf8(setup.readAllStandardOutput()).trimmed(), "made");
}
