#pragma once
// Basic types of the window library: strings, rectangles, sizes, pointer
// arrays, window styles and the Win32-shaped window calls on HWNDs that the
// window library owns.
#include "platform/win/WinMessages.h"
#include "platform/win/WinTypes.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

using LPCTSTR = const char*;
using LPTSTR = char*;
using TCHAR = char;
#ifndef _T
#define _T(x) x
#endif

using COLORREF = DWORD;
inline constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
inline constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

#ifndef YP_GDI_TYPES
#define YP_GDI_TYPES
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
#endif
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Rectangle helpers of the Win32 shape.
BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rc);
BOOL IsRectEmpty(const RECT* rc);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(RECT* rc, int dx, int dy);
BOOL InflateRect(RECT* rc, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* dst, const RECT* src);

// The library string: UTF-8 text with the usual helpers.
class CDuiString : public std::string {
public:
    CDuiString() = default;
    CDuiString(const char* s) : std::string(s ? s : "") {}
    CDuiString(const char* s, int len)
        : std::string(s ? std::string(s, len < 0 ? std::char_traits<char>::length(s) : len) : std::string()) {}
    CDuiString(const std::string& s) : std::string(s) {}
    CDuiString(std::string&& s) : std::string(std::move(s)) {}
    CDuiString(std::string_view s) : std::string(s) {}
    CDuiString(char ch) : std::string(1, ch) {}

    void Empty() { clear(); }
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    char GetAt(int index) const { return (*this)[index]; }
    void SetAt(int index, char ch) { (*this)[index] = ch; }
    void Append(LPCTSTR s) {
        if (s) append(s);
    }
    void Assign(LPCTSTR s, int len = -1);
    LPCTSTR GetData() const { return c_str(); }
    operator LPCTSTR() const { return c_str(); }

    int Compare(LPCTSTR s) const;
    int CompareNoCase(LPCTSTR s) const;  // ASCII letters only
    void MakeUpper();
    void MakeLower();
    CDuiString Left(int len) const;
    CDuiString Mid(int pos, int len = -1) const;
    CDuiString Right(int len) const;
    int Find(char ch, int pos = 0) const;
    int Find(LPCTSTR s, int pos = 0) const;
    int ReverseFind(char ch) const;
    int Replace(LPCTSTR from, LPCTSTR to);
    int Format(LPCTSTR fmt, ...) __attribute__((format(printf, 2, 3)));
    int SmallFormat(LPCTSTR fmt, ...) __attribute__((format(printf, 2, 3)));
};

class CDuiRect : public RECT {
public:
    CDuiRect();
    CDuiRect(const RECT& src);
    CDuiRect(LONG l, LONG t, LONG r, LONG b);
    explicit CDuiRect(LPCTSTR value);  // "l,t,r,b"
    CDuiString ToString() const;
    int GetWidth() const { return right - left; }
    int GetHeight() const { return bottom - top; }
    void Empty();
    bool IsNull() const;
    void Join(const RECT& rc);
    void ResetOffset();
    void Normalize();
    void Offset(int cx, int cy);
    void Inflate(int cx, int cy);
    void Deflate(int cx, int cy);
    void Union(CDuiRect& rc);
};

class CDuiSize : public SIZE {
public:
    CDuiSize() = default;
    CDuiSize(const SIZE& src) : SIZE(src) {}
    CDuiSize(const RECT& rc) : SIZE{rc.right - rc.left, rc.bottom - rc.top} {}
    CDuiSize(int x, int y) : SIZE{x, y} {}
};

class CDuiPoint : public POINT {
public:
    CDuiPoint() = default;
    CDuiPoint(const POINT& src) : POINT(src) {}
    CDuiPoint(int x, int y) : POINT{x, y} {}
    explicit CDuiPoint(LPARAM lParam);  // signed 16-bit x, y of a mouse message
};

// ASCII case-insensitive comparison of UTF-8 texts (the library's _tcsicmp).
int DuiStrICmp(std::string_view a, std::string_view b);
inline bool DuiEqualNoCase(std::string_view a, std::string_view b) { return DuiStrICmp(a, b) == 0; }

// Growable array of pointers (borrowed: the array frees nothing).
class CDuiPtrArray {
public:
    explicit CDuiPtrArray(int preallocSize = 0);
    void Empty() { m_items.clear(); }
    void Resize(int size) { m_items.resize(size > 0 ? size : 0); }
    bool IsEmpty() const { return m_items.empty(); }
    int Find(LPVOID item) const;
    bool Add(LPVOID item);
    bool SetAt(int index, LPVOID item);
    bool InsertAt(int index, LPVOID item);
    bool Remove(int index);
    int GetSize() const { return static_cast<int>(m_items.size()); }
    LPVOID* GetData() { return m_items.data(); }
    LPVOID GetAt(int index) const;
    LPVOID operator[](int index) const { return GetAt(index); }

private:
    std::vector<LPVOID> m_items;
};
using CStdPtrArray = CDuiPtrArray;
using CStdString = CDuiString;

// ---- Window styles -------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
inline constexpr DWORD UI_WNDSTYLE_CHILD = WS_VISIBLE | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
inline constexpr DWORD UI_WNDSTYLE_DIALOG =
    WS_VISIBLE | WS_POPUPWINDOW | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
inline constexpr DWORD UI_WNDSTYLE_EX_FRAME = WS_EX_WINDOWEDGE;
inline constexpr DWORD UI_WNDSTYLE_EX_DIALOG = WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT UI_CLASSSTYLE_FRAME = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
inline constexpr UINT UI_CLASSSTYLE_DIALOG = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// GetWindowLong
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;

// Window messages the library adds to platform/win's list.
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_HOTKEY = 0x0312;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;

struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags = 0;
};
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct HRGN__;
using HRGN = HRGN__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HMENU__;
using HMENU = HMENU__*;

// Cursor ids (LoadCursor with a null instance).
inline LPCTSTR const IDC_ARROW = reinterpret_cast<LPCTSTR>(32512);
inline LPCTSTR const IDC_IBEAM = reinterpret_cast<LPCTSTR>(32513);
inline LPCTSTR const IDC_WAIT = reinterpret_cast<LPCTSTR>(32514);
inline LPCTSTR const IDC_CROSS = reinterpret_cast<LPCTSTR>(32515);
inline LPCTSTR const IDC_SIZENWSE = reinterpret_cast<LPCTSTR>(32642);
inline LPCTSTR const IDC_SIZENESW = reinterpret_cast<LPCTSTR>(32643);
inline LPCTSTR const IDC_SIZEWE = reinterpret_cast<LPCTSTR>(32644);
inline LPCTSTR const IDC_SIZENS = reinterpret_cast<LPCTSTR>(32645);
inline LPCTSTR const IDC_SIZEALL = reinterpret_cast<LPCTSTR>(32646);
inline LPCTSTR const IDC_NO = reinterpret_cast<LPCTSTR>(32648);
inline LPCTSTR const IDC_HAND = reinterpret_cast<LPCTSTR>(32649);

// ---- Window calls on the library's HWNDs ----------------------------------
// They act on windows created through CWindowWnd (top-level or child) and on
// native child surfaces; on any other handle they fail (FALSE / 0 / null).
// Coordinates are device pixels; client coordinates start at the window's
// top-left corner (the skinned windows have no non-client area).
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
HWND GetParent(HWND hwnd);
// The owner (top-level) or parent (child) given at creation.
HWND GetWindowOwner(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL BringWindowToTop(HWND hwnd);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
BOOL SetWindowText(HWND hwnd, LPCTSTR text);
int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount);
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// Destroys a window created through the library (sends WM_DESTROY first).
BOOL DestroyWindow(HWND hwnd);
HWND WindowFromPoint(POINT pt);
// The pointer in screen coordinates; from another thread than the UI
// thread the position the UI thread saw last.
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Cursors: the desktop's (IDC_*, ids from 32512 on) or the program's cursor
// resources (MAKEINTRESOURCE(n), any instance), pictures registered by
// RegisterCursorResource. The handles are shared: never destroyed. Null
// for an unknown resource (SetCursor(nullptr) hides the pointer).
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// The cursor last set (null before any).
HCURSOR GetCursor();
inline LPCTSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCTSTR>(static_cast<std::uintptr_t>(id)); }
// Cursor resource id: a picture (PNG, ...; relative paths against the
// program folder) with its hot spot in the picture's pixels. A second
// registration replaces the first for later loads.
BOOL RegisterCursorResource(UINT id, LPCTSTR picture, int hotX, int hotY);
// LoadImage of a cursor resource (IMAGE_CURSOR): at cx x cy (0 = the
// picture's own size), the hot spot scaled with it. LR_SHARED gives a
// shared handle; others are freed with DestroyCursor. LR_MONOCHROME keeps the
// picture as it is. Other image types give null.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_MONOCHROME = 0x0001;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;
HANDLE LoadImage(HINSTANCE instance, LPCTSTR name, UINT type, int cx, int cy, UINT flags);
// False for shared and desktop cursors.
BOOL DestroyCursor(HCURSOR cursor);
// What a cursor is: a desktop cursor (systemId, an IDC_* value) or a
// resource picture (resourceId) of size with hotSpot.
struct DuiCursorInfo {
    LPCTSTR systemId = nullptr;
    UINT resourceId = 0;
    SIZE size;
    POINT hotSpot;
};
BOOL GetDuiCursorInfo(HCURSOR cursor, DuiCursorInfo* info);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Key state as Windows gives it (high bit set while down), from the UI's
// own tracking of key and mouse events.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);

// Regions: rounded or plain rectangles; the window keeps the last one set.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
BOOL DeleteRgn(HRGN rgn);
// The window takes the region (the caller must not delete it afterwards).
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
// Copies the window's region into rgnOut's rectangle (0 when none is set).
int GetWindowRgnBox(HWND hwnd, RECT* box);

// Monitors: the screens Qt reports.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
int GetSystemMetrics(int index);
