/*
 * Creates the Qt application object the program's tests need, then hands control to GoogleTest;
 * the object lives in RunTests' frame, so it outlives every test and is destroyed after
 * RUN_ALL_TESTS returns.
 */
#include "TestApp.h"
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

void UseOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

int RunTests(int& argc, char** argv, TTestAppKind kind)
{
    std::unique_ptr<QCoreApplication> app;
    if (kind == TTestAppKind::Widgets) {
        UseOffscreenPlatform();
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RunTests(argc, argv);
}

int RunTests(int& argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
