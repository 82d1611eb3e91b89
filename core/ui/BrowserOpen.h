#pragma once
// Web pages opened in the desktop's browser and folders in its file manager.
#include "platform/dui/UIlib.h"

#include <string>

inline constexpr const char* kNoBrowserText = "无法启动浏览器，请在浏览器中打开：";
inline constexpr const char* kNoFileManagerText = "无法打开文件夹，请在文件管理器中打开：";

// Opens the address in the browser. When no browser can be started the
// user is told the address to open by hand (and it is logged): at once
// (false) when nothing can open it, else once the opener gave up.
bool OpenInBrowser(HWND owner, const std::string& address);
// The folder in the file manager, told the same way with the folder's path.
bool OpenFolder(HWND owner, const std::string& folder);
