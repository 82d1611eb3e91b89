#pragma once
// Shared set-up of the core window tests: the application, the built skin
// as resource folder, a fresh settings file, and a watchdog for modal loops.
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIWindowTitle.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <filesystem>
#include <memory>
#include <string>

namespace ui_test {

// The application exists before any test builds a window object.
// The program folder is the built installation (its skin/).
struct UiEnvironment : ::testing::Environment {
    void SetUp() override {
        DuiTest::EnsureApplication();
        WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    }
};
inline ::testing::Environment* const kUiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

inline std::filesystem::path SkinRoot() { return yp::testing::BinDir() / "skin"; }

// Resource folder = the built skin's folder for the language; the
// translation map of that language (none for "zho" unless withTable, as
// the program loads it).
struct Language {
    explicit Language(const std::string& code, bool withTable = false) {
        DuiTest::EnsureApplication();
        CPaintManagerUI::SetResourcePath((SkinRoot().string() + "/" + GetLanguageSkinFolder(code).substr(5)).c_str());
        if (code != "zho" || withTable) {
            const std::string table = (SkinRoot() / "Language" / ("translate_" + code + ".xml")).string();
            map.reset(CLanguageXml::GetInstance()->LoadTranslateMap(table));
        }
        CPaintManagerUI::SetTranslateMap(map.get());
    }
    ~Language() { CPaintManagerUI::SetTranslateMap(nullptr); }
    std::unique_ptr<TranslateMap> map;
};

// A settings file of its own for each test.
inline void FreshSettings() {
    const std::string dir = yp::testing::MakeTempDir("info").string() + "/";
    yp::testing::WriteFile(dir + "config.ini", "[SettingInfo]\n");
    g_ConctrlIni.EnsureIniFile(dir, dir, "config.ini");
}

// Closes a window of className left open after timeoutMs with code 99, so a
// test that fails to close its dialog fails instead of hanging.
inline void Watchdog(LPCTSTR className, int timeoutMs = 30000) {
    const std::string name = className;
    DuiTest::Later(
        [name] {
            if (HWND h = DuiTest::FindWindowByClass(name.c_str()))
                if (CWindowWnd* w = GetWindowObject(h)) w->Close(99);
        },
        timeoutMs);
}

// Every visible control showing text, in tree order.
inline std::vector<CControlUI*> TextControls(CPaintManagerUI& pm) {
    std::vector<CControlUI*> found;
    if (!pm.GetRoot()) return found;
    pm.GetRoot()->FindControl(
        [](CControlUI* c, LPVOID data) -> CControlUI* {
            if (c->IsVisible() && !c->GetDisplayText().empty() && c->GetInterface("Label"))
                static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
            return nullptr;
        },
        &found, UIFIND_ALL);
    return found;
}

// Every shown text fits inside its control at the control's font (an end
// ellipsis does not count as fitting), and the control inside the window.
inline void ExpectTextsFit(CPaintManagerUI& pm, const std::string& variant) {
    const RECT client{0, 0, pm.GetClientSize().cx, pm.GetClientSize().cy};
    for (CControlUI* c : TextControls(pm)) {
        auto* label = static_cast<CLabelUI*>(c->GetInterface("Label"));
        const RECT pad = label->GetTextPadding();
        const RECT rc = c->GetPos();
        RECT inside;
        IntersectRect(&inside, &rc, &client);
        EXPECT_TRUE(EqualRect(&inside, &rc)) << variant << " " << c->GetName() << " leaves the window";
        const int width = rc.right - rc.left - pad.left - pad.right;
        const int height = rc.bottom - rc.top - pad.top - pad.bottom;
        RECT need{0, 0, width, 9999};
        CRenderEngine::DrawText(nullptr, &pm, need, c->GetDisplayText().c_str(), 0, label->GetFont(),
                                (label->GetTextStyle() & ~(DT_VCENTER | DT_BOTTOM | DT_END_ELLIPSIS)) | DT_CALCRECT);
        EXPECT_LE(need.right - need.left, width)
            << variant << " " << c->GetName() << " \"" << c->GetDisplayText() << "\"";
        EXPECT_LE(need.bottom - need.top, height)
            << variant << " " << c->GetName() << " \"" << c->GetDisplayText() << "\"";
    }
}

// The title a skinned window draws: the first text in its caption strip
// that is not a button's.
inline std::string DrawnTitle(CPaintManagerUI& pm) {
    pm.UpdateLayout();
    const RECT caption = pm.GetCaptionRect();
    for (CControlUI* c : TextControls(pm)) {
        const RECT rc = c->GetPos();
        if (rc.top >= caption.top && rc.bottom <= caption.bottom && !c->GetInterface("Button"))
            return c->GetDisplayText();
    }
    return {};
}

// The window lists show the title that the window draws.
inline void ExpectListedAsDrawn(HWND h, const std::string& variant) {
    const std::string drawn = DrawnTitle(*DuiTest::GetManager(h));
    EXPECT_FALSE(drawn.empty()) << variant;
    EXPECT_EQ(DuiShownTitle(h), drawn) << variant;
}

// No shown text of an interface in another language holds Chinese characters.
inline void ExpectNoChinese(CPaintManagerUI& pm, const std::string& variant) {
    for (CControlUI* c : TextControls(pm)) {
        const std::string text = c->GetDisplayText();
        for (std::size_t i = 0; i + 2 < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            // U+2E80..U+9FFF and U+FF00..U+FFEF: lead bytes E2 BA .. E9 BF, EF BC .. EF BF.
            const auto n = static_cast<unsigned char>(text[i + 1]);
            const bool cjk = (b >= 0xE3 && b <= 0xE9) || (b == 0xE2 && n >= 0xBA) || (b == 0xEF && n >= 0xBC);
            if (cjk) {
                ADD_FAILURE() << variant << " " << c->GetName() << " shows \"" << text << "\"";
                break;
            }
        }
    }
}

// The folder of the rendered windows (build/test-output).
inline std::filesystem::path RenderFolder() {
    const std::filesystem::path out = yp::testing::BinDir().parent_path() / "test-output";
    std::filesystem::create_directories(out);
    return out;
}

// Without a desktop xdg-open hands a file or folder to $BROWSER: this one
// cannot start, as where no file manager is installed.
struct NoDesktopOpener {
    NoDesktopOpener() {
        const std::filesystem::path opener = yp::testing::MakeTempDir("opener") / "broken.sh";
        yp::testing::WriteFile(opener, "#!/bin/sh\nexit 1\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        ::setenv("BROWSER", opener.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DISPLAY");
    }
    ~NoDesktopOpener() { ::unsetenv("BROWSER"); }
    static bool Available() { return std::filesystem::exists("/usr/bin/xdg-open"); }
};

// The next message dialog's text, once shown; the dialog is checked in
// the language (English: no Chinese), rendered as name.png and answered OK.
inline std::shared_ptr<std::string> TellNextMessage(const std::string& name, bool english, int timeoutMs = 20000) {
    auto told = std::make_shared<std::string>();
    DuiTest::WhenWindowOpens(
        "MsgDialog",
        [told, name, english](HWND m) {
            CPaintManagerUI& pm = *DuiTest::GetManager(m);
            pm.UpdateLayout();
            ExpectTextsFit(pm, name);
            if (english) ExpectNoChinese(pm, name);
            EXPECT_TRUE(DuiTest::RenderToPng(m, (RenderFolder() / (name + ".png")).string()));
            *told = DuiTest::TextOf(m, "MsgContent");
            DuiTest::Click(m, "OkButton");
        },
        timeoutMs);
    return told;
}

// A memory context drawing into a white 24-bit picture of its own.
struct Surface {
    Surface(int width, int height) : w(width), h(height) {
        BITMAPINFO256 info;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biBitCount = 24;
        bitmap =
            CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        std::memset(bits, 255, DibRowBytes(w, 24) * static_cast<std::size_t>(h));
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // What has been drawn so far (blue, green, red).
    cv::Mat Pixels() {
        SelectObject(dc, old);
        cv::Mat out = cv::Mat(h, w, CV_8UC3, bits, DibRowBytes(w, 24)).clone();
        old = SelectObject(dc, bitmap);
        return out;
    }
    int w, h;
    void* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP old = nullptr;
    HDC dc = nullptr;
};

}  // namespace ui_test
