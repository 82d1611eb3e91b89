#pragma once
// Shared set-up of the core window tests: the application, the built skin
// as resource folder, a fresh settings file, and a watchdog for modal loops.
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "platform/dui/UITesting.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>

#include <filesystem>
#include <memory>
#include <string>

namespace ui_test {

// The application exists before any test builds a window object.
struct UiEnvironment : ::testing::Environment {
    void SetUp() override { DuiTest::EnsureApplication(); }
};
inline ::testing::Environment* const kUiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

inline std::filesystem::path SkinRoot() { return yp::testing::BinDir() / "skin"; }

// Resource folder = the built skin's folder for the language; the
// translation map of that language (none for "zho").
struct Language {
    explicit Language(const std::string& code) {
        DuiTest::EnsureApplication();
        CPaintManagerUI::SetResourcePath((SkinRoot().string() + "/" + GetLanguageSkinFolder(code).substr(5)).c_str());
        if (code != "zho") {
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
inline void Watchdog(LPCTSTR className, int timeoutMs = 4000) {
    const std::string name = className;
    DuiTest::Later(
        [name] {
            if (HWND h = DuiTest::FindWindowByClass(name.c_str()))
                if (CWindowWnd* w = GetWindowObject(h)) w->Close(99);
        },
        timeoutMs);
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
