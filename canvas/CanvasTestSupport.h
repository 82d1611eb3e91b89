#pragma once
// Shared by the canvas tests: windows rendered to PNG for looking at.
#include "platform/dui/UITesting.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace canvas_test {

// Renders the window into the test home, and into $YP_PNG_DIR when set.
inline void SavePng(HWND hwnd, const std::string& name) {
    static const std::filesystem::path dir = yp::testing::MakeTempDir("png");
    EXPECT_TRUE(DuiTest::RenderToPng(hwnd, (dir / name).string())) << name;
    if (const char* keep = std::getenv("YP_PNG_DIR")) {
        EXPECT_TRUE(DuiTest::RenderToPng(hwnd, (std::filesystem::path(keep) / name).string()));
    }
}

}  // namespace canvas_test
