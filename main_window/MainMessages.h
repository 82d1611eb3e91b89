#pragma once
// The window messages the main window receives, in one place: its own, and
// those of the core, the file list, the wait dialog, recognition and the
// online services that reach it.
#include "batch/DlgAuxProcessPreview.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ProgramMessages.h"
#include "main_window/FileListLoadThread.h"
#include "ocr/OcrMessages.h"
#include "online/OnlineGlobals.h"

// From the file-list loader (registered by the import) and its rows.
inline constexpr UINT WM_FILES_IMPORTED = 1364;
inline constexpr UINT WM_FILE_NODE_READY = 1365;  // wParam a stu_ListItem* the receiver frees
inline constexpr UINT WM_FILE_NODES_DONE = 1366;
// Local playback.
inline constexpr UINT WM_VIDEO_PLAY_PROGRESS = 1379;
inline constexpr UINT WM_VIDEO_FINISH = 1380;
// Switch the paper mode of the current picture (lParam the option name, sent).
inline constexpr UINT WM_CONFIRM_PAPER_MODE = 1331;
// A row was removed from the file list (wParam its index).
inline constexpr UINT WM_FILE_DELETED = 1387;
// The barcode window of the current picture.
inline constexpr UINT WM_OPEN_BARCODE_WINDOW = 1413;
// Account pages (those their web windows post: core/ProgramMessages.h).
inline constexpr UINT WM_POST_ACCOUNT_REQUEST = 1428;
inline constexpr UINT WM_FORCE_LOGIN = 1458;
inline constexpr UINT WM_SHOW_SIGNED_OUT_PANEL = 1461;
// The tray icon's callback (the main window gives it no handling).
inline constexpr UINT WM_TRAY_ICON = 1465;
// The signed-in user's photo has been fetched (wParam 1) or not (0).
inline constexpr UINT WM_USER_PHOTO_READY = 1466;

// Timers of the main window.
inline constexpr UINT_PTR kRefitTimer = 9526;       // 50 ms, one shot: fit the image view again
inline constexpr UINT_PTR kListRefreshTimer = 100;  // 1 ms, one shot: the list after merged scans
inline constexpr UINT_PTR kImportEndTimer = 101;    // 1 ms, one shot: the end of an import or merge
inline constexpr UINT_PTR kFlyTimer = 105;          // 5 ms: one step of the fly animation
