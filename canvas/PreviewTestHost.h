/*
 * Gives the preview control's tests a fixture with its own folders and log, a window built from
 * kHost and helpers to paint and inspect. A test calls Open or OpenPlain first; that creates the
 * control through the window's factory and hooks the window's messages. Pending commands run
 * during a paint, so a test sets one, calls Paint and then looks at the control, the log or the
 * messages gathered in done.
 */
#pragma once
// The host window of the preview control's tests: the control at (10, 10,
// 810, 610) in a panel of 840 x 640 inside a crop-frame layout, the
// done-messages it posts, pictures, one paint, the log.
#include "canvas/ImageControlEx2.h"

#include "canvas/CanvasTestSupport.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <QImage>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace preview_test {

// The layout the batch windows put the preview's panel into.
inline CControlUI* MakeCropFrameLayout() { return new CVerLayoutUIProCut; }

namespace fs = std::filesystem;

// Owners of the kinds the control only tells apart: never looked into.
inline int g_ownerStandIn = 0;
// The template argument alone tells the control its kind of owner. All kinds share the address of
// one int, so the pointer must not be dereferenced.
template <class T>
T* OwnerOfKind() {
    return reinterpret_cast<T*>(&g_ownerStandIn);
}

// The preview at (10, 10, 810, 610) in a panel of 840 x 640.
inline const char* kHost =
    R"(<Window size="860,660"><VerticalLayout name="root" bkcolor="#FF2A2A2A" inset="10,10,10,10">
  <ProCut name="procut"><HorizontalLayout name="panel" width="840" height="640">
  <Preview name="preview" width="800" height="600" /></HorizontalLayout></ProCut></VerticalLayout></Window>)";

// Blue rises to the right and green downwards, each from 30 to at most 229, so a pixel's colour
// tells where in the picture it came from.
inline cv::Mat Gradient(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 200 / w + 30, y * 200 / h + 30, 120);
    return m;
}

class PreviewTest : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        dir = yp::testing::MakeTempDir("preview");
        g_LogWriter.Init((dir / "log").string() + "/");
        WorkingFolders.m_strTempDir = (dir / "temp").string() + "/";
        fs::create_directories(WorkingFolders.m_strTempDir);
    }
    void TearDown() override {
        // The window goes before the log is closed, so its controls can still log while they are
        // destroyed.
        if (hwnd) ::DestroyWindow(hwnd);
        g_LogWriter.Close();
        duitest::WindowTest::TearDown();
    }
    // A failed ASSERT in here ends only this method; the calling test goes on.
    void Open(std::function<ImageControlEx2*()> make) {
        window = std::make_unique<duitest::TestWindow>(kHost);
        window->classStyle = CS_DBLCLKS;
        // make is captured by value because the factory outlives this call. Null leaves a tag to
        // the other control makers.
        window->factory = [make](LPCTSTR tag) -> CControlUI* {
            if (DuiEqualNoCase(tag, "Preview")) return make();
            if (DuiEqualNoCase(tag, "ProCut")) return MakeCropFrameLayout();
            return nullptr;
        };
        window->onMessage = [this](UINT msg, WPARAM w, LPARAM l, BOOL& handled) -> LRESULT {
            // The message is only noted; handled stays FALSE, so it goes on its usual way.
            if (msg == WM_PREVIEW_COMMAND_DONE) done.push_back({w, l});
            handled = FALSE;
            return 0;
        };
        hwnd = duitest::OpenAndInit(*window);
        preview = static_cast<ImageControlEx2*>(window->Ctl("preview"));
        ASSERT_NE(preview, nullptr);
    }
    void OpenPlain() {
        Open([] { return new ImageControlEx2(OwnerOfKind<CModalWindow>()); });
    }
    std::string Picture(const std::string& name, const cv::Mat& m) {
        const std::string path = (dir / name).string();
        cv::imwrite(path, m);
        return path;
    }
    // One paint: the pending command runs.
    QImage Paint() {
        // The picture is taken before the pump, which then delivers the messages posted during the
        // paint to done.
        QImage shot = DuiTest::Render(hwnd);
        DuiTest::Pump(0);
        return shot;
    }
    int LogLines() const {
        // Counts line ends, so a last line without one is not counted.
        const std::string text = yp::testing::ReadFile(g_LogWriter.FilePath());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    fs::path dir;
    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    ImageControlEx2* preview = nullptr;
    // The wParam and lParam of each done-message, in order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> done;
};

}  // namespace preview_test
