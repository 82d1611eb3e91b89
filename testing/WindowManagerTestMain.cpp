// main() of the window-manager test programs: the display and its window
// manager start before any test environment makes the QApplication (not
// when the tests are only listed).
#include "testing/WindowManagerDisplay.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) yp::testing::WindowManagerDisplay::Shared();
    return RUN_ALL_TESTS();
}
