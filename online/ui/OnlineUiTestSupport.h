#pragma once
// Ground of the online window tests: a settings file, the log, a stand-in
// main window that records what is posted to it, and running a window
// modally from the loop so that the test drives it by control name.
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/UIAnimLayout.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace online_ui_test {

namespace fs = std::filesystem;

class OnlineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("onlineui");
        g_LogWriter.Init((dir / "log").string() + "/");
        WorkingFolders.m_strTempDir = (dir / "temp").string() + "/";
        fs::create_directories(WorkingFolders.m_strTempDir);
        ui_test::FreshSettings();
        Received().clear();
        mainWindow = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            Received().push_back(msg);
            return 0;
        });
        g_hMainWnd = mainWindow;
    }
    void TearDown() override {
        g_hMainWnd = nullptr;
        UnregisterWindowHandle(mainWindow);
        g_LogWriter.Close();
    }
    static std::vector<UINT>& Received() {
        static std::vector<UINT> messages;
        return messages;
    }
    // The messages posted to the stand-in main window since the last call
    // (the loop delivers them).
    std::vector<UINT> PostedToMain() {
        DuiTest::Pump(20);
        std::vector<UINT> out;
        out.swap(Received());
        return out;
    }
    std::string Log() const {
        return g_LogWriter.FilePath().empty() ? "" : yp::testing::ReadFile(g_LogWriter.FilePath());
    }
    // Runs open() (which shows a window of className modally); drive(hwnd)
    // runs once that window is up and laid out.
    void RunModal(LPCTSTR className, const std::function<void()>& open, const std::function<void(HWND)>& drive) {
        bool driven = false;
        DuiTest::WhenWindowOpens(
            className,
            [&](HWND h) {
                DuiTest::PumpUntil([&] { return IsWindowVisible(h); });
                DuiTest::Render(h);
                driven = true;
                drive(h);
            },
            10000);
        ui_test::Watchdog(className, 20000);
        open();
        EXPECT_TRUE(driven) << className << " never opened";
    }
    void Render(HWND h, const std::string& name) {
        EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (name + ".png")).string()));
    }
    // Checks the texts and renders the window once its opening effects
    // have ended.
    void ExpectLooksRight(HWND h, const std::string& variant, bool english) {
        CPaintManagerUI& pm = *DuiTest::GetManager(h);
        CControlUI* panel = pm.FindControl("AnimLayoutBk");
        if (auto* anim = panel ? static_cast<CAnimLayoutUI*>(panel->GetInterface("AnimLayout")) : nullptr) {
            EXPECT_TRUE(DuiTest::PumpUntil([anim] { return !anim->IsAnimating(); }, 10000));
        }
        ui_test::ExpectTextsFit(pm, variant);
        if (english) ui_test::ExpectNoChinese(pm, variant);
        Render(h, variant);
    }
    // Answers the next message box with OK and keeps its text.
    void AnswerMessage(std::string* text) {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [text](HWND h) {
                if (text) *text = DuiTest::TextOf(h, "MsgContent");
                DuiTest::Click(h, "OkButton");
            },
            10000);
    }

    fs::path dir;
    HWND mainWindow = nullptr;
};

}  // namespace online_ui_test
