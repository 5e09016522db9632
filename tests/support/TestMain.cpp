// The main of a test program built with tw_add_test(... APP CORE|WIDGETS).
#include "TestApp.h"

int main(int argc, char** argv)
{
    return RunTests(argc, argv, TTestAppKind::TW_TEST_APP_KIND);
}
