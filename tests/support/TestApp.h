#pragma once
// The Qt application object of a test program: made once, before the first test, and ended when
// the program's main returns, while Qt's globals are still there. A test program picks its kind with
// tw_add_test(... APP CORE) or (... APP WIDGETS), which gives it the main of TestMain.cpp.
enum class TTestAppKind { Core, Widgets };

// Widgets are drawn offscreen, whatever display the developer's session has.
void UseOffscreenPlatform();

// The program's tests, run under an application object of Kind made here.
int RunTests(int& argc, char** argv, TTestAppKind kind);
// The program's tests, run under the application object the caller has made.
int RunTests(int& argc, char** argv);
