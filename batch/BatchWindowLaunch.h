#pragma once
// Opening a batch window from the main window in one call: a modal child of
// the owner with its title, the batch style and the window-edge extended
// style, centred on the owner.
#include "platform/dui/UIlib.h"

#include <string>

// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU.
inline constexpr DWORD kBatchWindowStyle = 0x96C80000;

// Creates, centres and runs the window modally; its close code (1 done,
// 2 closed by its button, 0 from the system menu); 0 when it cannot be made.
UINT OpenBatchWindow(CWindowWnd& window, HWND owner, const std::string& title);
