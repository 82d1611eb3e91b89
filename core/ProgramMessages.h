#pragma once
// The program's own window messages that pass between the core, the main
// window and the windows it opens.
#include "platform/win/WinTypes.h"

// Scanned-file merge finished (posted to the main window, no parameters):
// 456 when the scanned list held records, 1382 when it was empty.
inline constexpr UINT WM_IMPORT_MERGED = 456;
inline constexpr UINT WM_IMPORT_FINISHED = 1382;

// The main window's keyboard hook off (sent) and on again (posted) around a
// file or folder picker.
inline constexpr UINT WM_KEYHOOK_OFF = 1385;
inline constexpr UINT WM_KEYHOOK_ON = 1386;

// A preview-strip thumbnail is ready (wParam, lParam of the strip's work item).
inline constexpr UINT WM_PREVIEW_THUMB_READY = 1390;

// Popup frame choices, sent to the owner: lParam a const char* to the UTF-8
// choice, valid during the send only; wParam 0.
inline constexpr UINT WM_COLOR_MODE_CHOSEN = 1391;
inline constexpr UINT WM_DISPLAY_LAYOUT_CHOSEN = 1392;
inline constexpr UINT WM_LABEL_OPTION_CHOSEN = 1393;

// The crop frame was moved (wParam the frame control, lParam 14).
inline constexpr UINT WM_CROP_FRAME_CHANGED = 1398;

// A deferred command of the preview control ran at its paint (posted to the
// owner: wParam the control, lParam 0).
inline constexpr UINT WM_PREVIEW_COMMAND_DONE = 1399;

// The cut windows show their tip (posted to themselves, no parameters).
inline constexpr UINT WM_BATCH_SHOW_DETAIL = 1402;

// The barcode window closed (posted to its owner, no parameters).
inline constexpr UINT WM_CLOSE_BARCODE_WINDOW = 1412;

// Aspect frame result, posted: wParam 0 no choice, 1 "4to3", 2 "16to9".
inline constexpr UINT WM_ASPECT_CHOSEN = 1414;

// The account pages' web windows to the main window: the back button shown
// and hidden, a page's action, the user panel changed and the page's title.
inline constexpr UINT WM_WEB_BACK_ON = 1423;
inline constexpr UINT WM_WEB_BACK_OFF = 1424;
inline constexpr UINT WM_WEB_ACTION = 1427;
inline constexpr UINT WM_USER_PANEL_CHANGED = 1455;
inline constexpr UINT WM_WEB_TITLE = 1456;
