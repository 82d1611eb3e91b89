#pragma once
// The fixture of the cut windows' tests: pictures in the main window's list
// (a gradient with a resolution), the window opened modally over nothing
// with the test's steps run from its loop, answers to its message boxes.
#include "batch/BatchWindowLaunch.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cut_test {

namespace fs = std::filesystem;

inline std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return ((keep ? fs::path(keep) : ui_test::RenderFolder()) / name).string();
}

class CutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::FreshSettings();
        dir = yp::testing::MakeTempDir("cutwin");
        g_LogWriter.Init((dir / "log").string() + "/");
        g_nShowEdgeClippingDetail = 0;
        g_nShowProCutDetail = 0;
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    void TearDown() override {
        g_LogWriter.Close();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    // A w x h picture at 300 dpi in the list; its index.
    int Picture(const std::string& name, int w, int h) {
        cv::Mat m(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 + x * 160 / w), uchar(40 + y * 160 / h), 150);
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", m, bytes);
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(WriteJpegAtomically(path.string(), bytes, 300));
        ImageUnitCells cell;
        cell.strFilePath = path.string();
        cell.nWidth = w;
        cell.nHeight = h;
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.push_back(cell);
        return static_cast<int>(g_vecFileList.size()) - 1;
    }
    static std::string PathOf(int index) {
        ImageUnitCells cell;
        CopyFileRecord(index, &cell);
        return cell.strFilePath;
    }
    static cv::Size SizeOf(const std::string& path) { return cv::imread(path).size(); }
    static int Dpi(const std::string& path) {
        int dpi = 0;
        return GetYelkJpegDpi(path, &dpi) ? dpi : -1;
    }

    // Opens window modally over nothing; steps run from its loop once ready()
    // holds. The window's close code.
    int RunModal(CWindowWnd& window, const char* className, const std::string& title,
                 const std::function<bool()>& ready, const std::function<void(HWND)>& steps, int timeoutMs = 60000) {
        bool ran = false;
        DuiTest::Later([&] {
            HWND h = DuiTest::FindWindowByClass(className);
            if (!h) return;
            EXPECT_TRUE(DuiTest::PumpUntil(ready, 20000)) << "the window's pictures did not load";
            DuiTest::GetManager(h)->UpdateLayout();
            ran = true;
            steps(h);
        });
        ui_test::Watchdog(className, timeoutMs);
        const int code = static_cast<int>(OpenBatchWindow(window, nullptr, title));
        EXPECT_TRUE(ran);
        return code;
    }

    // Answers the next message box with button; its text.
    static std::shared_ptr<std::string> Answer(LPCTSTR button = "OkButton", bool tick = false) {
        auto text = std::make_shared<std::string>();
        const std::string b = button;
        DuiTest::WhenWindowOpens("MsgDialog", [text, b, tick](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            *text = DuiTest::TextOf(h, "MsgContent");
            if (tick) DuiTest::Click(h, "PromptCheckBox");
            DuiTest::Click(h, b.c_str());
        });
        return text;
    }

    // Types text into a box and moves the focus away (the box's kill focus).
    static void TypeInto(HWND h, LPCTSTR name, const std::string& text) {
        CControlUI* box = DuiTest::Find(h, name);
        ASSERT_NE(box, nullptr) << name;
        box->SetText("");
        DuiTest::Type(h, name, text);
        DuiTest::GetManager(h)->SetFocus(nullptr);
        DuiTest::Pump(10);
    }

    static bool Enabled(HWND h, LPCTSTR name) {
        CControlUI* c = DuiTest::Find(h, name);
        return c && c->IsEnabled();
    }
    static bool Selected(HWND h, LPCTSTR name) {
        CControlUI* c = DuiTest::Find(h, name);
        auto* option = c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
        return option && option->IsSelected();
    }

    fs::path dir;
};

}  // namespace cut_test
