#pragma once
// Desktop calls of the Win32 shape that need the UI toolkit: keyboard hook,
// clipboard text, logical fonts, system parameters, the screen context and
// the notification-area (tray) icon. UI thread only.
#include "platform/dui/UIRender.h"

#include <cstddef>

// ---- Keyboard hook ----------------------------------------------------------
// A thread keyboard hook (WH_KEYBOARD): the procedure sees every key of the
// UI thread before its window does, with code HC_ACTION, wParam the VK code
// and lParam bit 31 set for a release; a non-zero result swallows the key.
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
inline constexpr int WH_KEYBOARD = 2;
inline constexpr int HC_ACTION = 0;
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- Movable memory and the clipboard -----------------------------------------
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // null on success
std::size_t GlobalSize(HGLOBAL mem);

inline constexpr UINT CF_TEXT = 1;          // UTF-8 text here
inline constexpr UINT CF_BITMAP = 2;        // an HBITMAP (UIGdi.h)
inline constexpr UINT CF_UNICODETEXT = 13;  // UTF-16, zero-terminated
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The clipboard takes the memory or bitmap (the caller must not free it; a
// bitmap set here is deleted when the clipboard is emptied or set again, and
// DeleteObject refuses it meanwhile). A CF_BITMAP is put on the desktop's
// clipboard as an opaque picture.
HANDLE SetClipboardData(UINT format, HANDLE mem);
// Owned by the clipboard until CloseClipboard (CF_BITMAP: a 32-bit bitmap
// of the clipboard's picture).
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
BOOL CloseClipboard();

// ---- Logical fonts -------------------------------------------------------------
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    LONG lfHeight = 0;  // < 0: character height in pixels; > 0: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 1;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};  // UTF-8
};
using LOGFONTW = LOGFONT;
HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCTSTR face);
inline BOOL DeleteObject(HFONT font) { return DeleteObject(reinterpret_cast<HGDIOBJ>(font)); }
// LOGFONT of a font handle (GetObject(font, sizeof(LOGFONT), &lf)).
int GetObject(HGDIOBJ object, int size, LPVOID out);
inline int GetObject(HFONT font, int size, LPVOID out) { return GetObject(reinterpret_cast<HGDIOBJ>(font), size, out); }
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int SYSTEM_FONT = 13;
// Stock fonts are the UI's default font; GetStockObject(NULL_BRUSH/NULL_PEN)
// keeps its meaning.
HGDIOBJ GetStockFont(int index);

inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
inline constexpr UINT SPI_GETBEEP = 0x0001;
// SPI_GETWORKAREA fills a RECT (the primary screen's work area),
// SPI_GETICONTITLELOGFONT a LOGFONT (the UI's default font), SPI_GETBEEP a
// BOOL: TRUE while a sound player is installed (the desktop has no switch of
// its own for the warning beep).
BOOL SystemParametersInfo(UINT action, UINT param, LPVOID out, UINT winIni);

// A context for measuring text on the screen (GetDC(nullptr) gives one too).
HDC GetScreenDC();

// ---- Notification-area icon --------------------------------------------------------
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;
inline constexpr UINT NIF_INFO = 0x10;
inline constexpr DWORD NIIF_NONE = 0;
inline constexpr DWORD NIIF_INFO = 1;
inline constexpr DWORD NIIF_WARNING = 2;
inline constexpr DWORD NIIF_ERROR = 3;
inline constexpr DWORD NIIF_USER = 4;
struct HICON__;
using HICON = HICON__*;
// An icon from an image file (PNG, SVG, ICO); null when it cannot be read.
HICON LoadIconFromFile(LPCTSTR path);
struct NOTIFYICONDATA {
    DWORD cbSize = sizeof(NOTIFYICONDATA);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;  // posted to hWnd: wParam uID, lParam WM_LBUTTONUP / WM_RBUTTONUP / WM_LBUTTONDBLCLK
    HICON hIcon = nullptr;
    char szTip[128] = {};
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    char szInfo[256] = {};
    UINT uTimeout = 0;
    char szInfoTitle[64] = {};
    DWORD dwInfoFlags = 0;
};
using NOTIFYICONDATAW = NOTIFYICONDATA;
// Icons are kept per (hWnd, uID): NIM_ADD of a kept one, NIM_MODIFY or
// NIM_DELETE of an unknown one give FALSE. Without a notification area on the
// desktop the icon is still kept (and TRUE returned) and each balloon is
// logged instead of shown.
BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);
// What the program asked of its notification icons (tests read it).
struct DuiTrayIconState {
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uCallbackMessage = 0;
    CDuiString tip;
    CDuiString balloonTitle;  // the last balloon
    CDuiString balloonText;
    int adds = 0;
    int modifies = 0;
    int balloons = 0;
    bool shown = false;  // on a real notification area
};
std::vector<DuiTrayIconState> DuiTrayIcons();
// A notification area shows icons and balloons on this desktop.
bool DuiNotificationAreaAvailable();
