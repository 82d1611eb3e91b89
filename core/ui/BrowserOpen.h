#pragma once
// Web pages of the maker opened in the desktop's browser.
#include "platform/dui/UIlib.h"

#include <string>

inline constexpr const char* kNoBrowserText = "无法启动浏览器，请在浏览器中打开：";

// Opens the address in the browser. When no browser can be started the
// user is told the address to open by hand (and it is logged): at once
// (false) when nothing can open it, else once the opener gave up.
bool OpenInBrowser(HWND owner, const std::string& address);
