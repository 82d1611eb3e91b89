#pragma once
// What the tests of the rename, naming-rule, print and watermark windows
// share: opening a window from the loop by its class name, setting a field
// as a user's edit reports it, and rendering.
#include "batch/BatchWindowTestSupport.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace output_test {

// Opens window (created by open, which returns the close code) from the
// loop; drive(hwnd) runs once it is up. A window left open is closed with
// 99 after 20 s.
inline UINT RunWindow(CWindowWnd& window, LPCTSTR className, const std::function<UINT()>& open,
                      const std::function<void(HWND)>& drive) {
    DuiTest::Later([&] {
        HWND h = nullptr;
        DuiTest::PumpUntil([&] { return (h = window.GetHWND()) != nullptr && IsWindowVisible(h); }, 10000);
        DuiTest::Render(h);
        drive(h);
    });
    ui_test::Watchdog(className, 20000);
    return open();
}

// The field's text replaced, then the notification an edit by the user
// sends (DUI_MSGTYPE_TEXTCHANGED or DUI_MSGTYPE_KILLFOCUS).
inline void SetField(HWND h, LPCTSTR name, const std::string& text, LPCTSTR notification) {
    CControlUI* field = DuiTest::Find(h, name);
    ASSERT_NE(field, nullptr) << name;
    field->SetText(text.c_str());
    DuiTest::GetManager(h)->SendNotify(field, notification);
}

inline void RenderTo(HWND h, const std::string& name) {
    EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (name + ".png")).string()));
}

// The look checks of a rendered English window.
inline void ExpectEnglishLook(HWND h, const std::string& name) {
    ui_test::ExpectNoChinese(*DuiTest::GetManager(h), name);
    ui_test::ExpectTextsFit(*DuiTest::GetManager(h), name);
}

// The keys of a built translation table, unescaped as the library reads them.
inline std::set<std::string> TableKeys(const std::string& code) {
    std::ifstream in(ui_test::SkinRoot() / "Language" / ("translate_" + code + ".xml"));
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::set<std::string> keys;
    const std::regex key("keyText=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
        std::string k = (*it)[1];
        for (auto [from, to] :
             {std::pair<const char*, const char*>{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
            for (std::size_t at = k.find(from); at != std::string::npos; at = k.find(from, at + 1))
                k.replace(at, std::strlen(from), to);
        }
        keys.insert(k);
    }
    return keys;
}

// Every Chinese text and tool tip of the skin, and every text of codeTexts,
// has an entry in the four tables.
inline void ExpectTranslated(const std::string& skinFile, const std::vector<std::string>& codeTexts) {
    std::ifstream in(ui_test::SkinRoot() / "Language_Other" / skinFile);
    ASSERT_TRUE(in) << skinFile;
    std::stringstream all;
    all << in.rdbuf();
    const std::string xml = all.str();
    std::vector<std::string> wanted = codeTexts;
    const std::regex attr("(?:text|tooltip)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), attr); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[1];
        // Any byte of a multi-byte character: CJK and full-width punctuation.
        bool wide = false;
        for (unsigned char ch : value) wide = wide || ch >= 0xE0;
        if (wide) wanted.push_back(value);
    }
    for (const char* code : {"eng", "jpn", "rus", "zho"}) {
        const std::set<std::string> keys = TableKeys(code);
        for (const std::string& text : wanted) EXPECT_TRUE(keys.count(text)) << code << " lacks \"" << text << "\"";
    }
}

}  // namespace output_test
