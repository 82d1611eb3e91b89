/*
 * Tests the helpers that depend on program-wide state: the model code, the capture size, the known
 * folders and the temporary folder. Each test sets the globals it needs before calling, since they
 * keep their values from one test to the next. The folder tests point these globals at fresh
 * temporary folders, so that creating and deleting happens there. The last test covers the image
 * size type and the version text.
 */
#include "core/PublicData.h"

#include "core/Globals.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(PublicData, DpiForModel) {
    struct Case {
        int px, mm;
        const char* model;
        int want;
    } cases[] = {{4608, 315, "", 370}, {5696, 325, "", 445},
                 {3264, 310, "", 265}, {3264, 0, "DM74", 3264 * 254 / 3160 / 5 * 5},
                 {3264, 0, "", 265},   {3264, 0, "DM37", 255}};
    // 4608 pixels over 315 mm are 4608 * 25.4 / 315 = 371.5 dpi, cut down to a multiple of 5: 370.
    // With 0 mm the model decides the width; for "DM74" that is 316 mm, which gives 262 and then
    // 260.
    for (const Case& c : cases) {
        g_strModelCode = c.model;
        EXPECT_EQ(CPublicData::DpiForModel(c.px, c.mm), c.want) << c.px << " " << c.mm << " " << c.model;
    }
    g_strModelCode.clear();
}

TEST(PublicData, CaptureSizeByModelSeries) {
    struct Case {
        const char* model;
        int w, h;
    } cases[] = {{"DM18", 4608, 3456}, {"DM53", 4608, 3456}, {"DS06X", 4608, 3456}, {"DM32", 5696, 4272},
                 {"DM07", 4032, 3024}, {"DS01", 2592, 1944}, {"DM37", 3264, 2448},  {"", 3264, 2448},
                 {"DM1", 3264, 2448},  {"ds06", 3264, 2448}};
    // Unknown codes also return 1 and get 3264 x 2448. "ds06" is among them, so the case of the
    // code matters.
    for (const Case& c : cases) {
        EXPECT_EQ(CPublicData::SetCaptureSizeByModel(c.model), 1);
        EXPECT_EQ(g_nCaptureWidth, c.w) << c.model;
        EXPECT_EQ(g_nCaptureHeight, c.h) << c.model;
    }
}

TEST(PublicData, FoldersAreMadeUnderTheKnownFoldersOnly) {
    // Without a known folder the result has to be empty, not a path starting at the root.
    g_strRoamingAppDataDir.clear();
    g_strDocumentsDir.clear();
    EXPECT_EQ(CPublicData::GetInfoDir(), "");
    EXPECT_EQ(CPublicData::GetYelkTempPath(), "");
    EXPECT_EQ(CPublicData::GetDocDir(), "");
    EXPECT_EQ(CPublicData::GetUserAppDataPath(), "");

    fs::path roaming = yp::testing::MakeTempDir("roaming");
    fs::path docs = yp::testing::MakeTempDir("docs");
    g_strRoamingAppDataDir = roaming.string();
    g_strDocumentsDir = docs.string();
    EXPECT_EQ(CPublicData::GetInfoDir(), roaming.string() + "/PlimbInfo/");
    EXPECT_EQ(CPublicData::GetYelkTempPath(), roaming.string() + "/PlimbTemp/");
    EXPECT_EQ(CPublicData::GetDocDir(), docs.string() + "/PlimbDoc/");
    EXPECT_TRUE(fs::is_directory(roaming / "PlimbInfo"));
    EXPECT_TRUE(fs::is_directory(docs / "PlimbDoc"));
    EXPECT_EQ(CPublicData::GetProgramDir().back(), '/');
}

// Turns the close message into a quit message that the test can find in the queue.
LRESULT RecordClose(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) PostQuitMessage(7);
    return 0;
}

TEST(PublicData, DeleteTmpFilesRemovesOnlyTheOwnTempFolderThenClosesTheWindow) {
    fs::path roaming = yp::testing::MakeTempDir("roaming");
    g_strRoamingAppDataDir = roaming.string();
    HWND wnd = RegisterWindowHandle(RecordClose);
    auto closePosted = [] {
        MSG msg;
        // The number of passes is limited, so a missing close message fails the test instead of
        // hanging it. Removing the quit message lets the next call be judged alone.
        for (int i = 0; i < 100; ++i) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) return true;
                DispatchMessage(&msg);
            }
        }
        return false;
    };

    // Unknown or foreign folders are refused, the window still closes.
    fs::path elsewhere = yp::testing::MakeTempDir("user-data");
    yp::testing::WriteFile(elsewhere / "keep.txt", "x");
    // The third path starts with the own temp folder but leads out of it through "..", so
    // comparing the beginning is not enough.
    for (std::string bad : {std::string(), elsewhere.string() + "/", roaming.string() + "/PlimbTemp/../"}) {
        WorkingFolders.m_strTempDir = bad;
        CPublicData::DeleteTmpFiles(wnd);
        EXPECT_TRUE(closePosted());
    }
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));

    WorkingFolders.m_strTempDir = CPublicData::GetYelkTempPath();
    // Lies in a subfolder, so the removal has to go down the tree.
    yp::testing::WriteFile(roaming / "PlimbTemp/base/a.jpg", "jpg");
    CPublicData::DeleteTmpFiles(wnd);
    EXPECT_TRUE(closePosted());
    EXPECT_FALSE(fs::exists(roaming / "PlimbTemp"));
    UnregisterWindowHandle(wnd);
}

TEST(Globals, ImageSizeAndVersionTexts) {
    // One negative side makes both sides 0.
    CImageSize a(640, -1);
    EXPECT_EQ(a.Width(), 0);
    EXPECT_EQ(a.Height(), 0);
    CImageSize b(5, 5);
    b = CImageSize(5, 7);
    EXPECT_EQ(b, CImageSize(5, 7));
    EXPECT_EQ(g_strProductPrefix + g_strSoftVersion + "." + g_strBuildNo, "Plimb_2.2.260112.0112");
}

}  // namespace
