#pragma once
// Drawing: the device-context wrapper over QPainter, fonts, bitmaps, skin
// image descriptors, the render engine the controls paint with, and a small
// GDI-shaped set of calls (pens, brushes, lines, shapes, text) for window code.
#include "platform/dui/UIDefine.h"

#include <memory>

class QPainter;
class QImage;
class QFont;

// ---- Device context --------------------------------------------------------
// A painter plus the GDI state window code expects (current pen, brush,
// font, text colour, background mode, current position). Offset and clip
// follow the painter.
class CDuiDC;
using HDC = CDuiDC*;

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

class CDuiDC {
public:
    explicit CDuiDC(QPainter* painter);
    ~CDuiDC();
    CDuiDC(const CDuiDC&) = delete;
    CDuiDC& operator=(const CDuiDC&) = delete;
    QPainter* Painter() const { return m_painter; }
    void SetPainter(QPainter* painter) { m_painter = painter; }

    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = 0;
    int bkMode = 2;  // OPAQUE
    COLORREF bkColor = 0xFFFFFF;
    POINT current;
    int stretchMode = 1;  // BLACKONWHITE
    int mapMode = 1;      // MM_TEXT
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT windowOrg;
    POINT viewportOrg;

    // State of memory contexts and mapping modes (UIGdi.cpp).
    struct Extra;
    std::unique_ptr<Extra> extra;

private:
    QPainter* m_painter;
};

// ---- Fonts and images of a paint manager ----------------------------------
struct TFontInfo {
    HFONT hFont = nullptr;
    CDuiString sFontName;
    int iSize = 0;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    int tmHeight = 0;  // line height in pixels
    int tmAveCharWidth = 0;
};

struct TImageInfo {
    HBITMAP hBitmap = nullptr;
    int nX = 0;
    int nY = 0;
    bool bAlpha = false;
    CDuiString sResType;
    DWORD dwMask = 0;
};

// A parsed image descriptor: "file='a.png' source='l,t,r,b' dest='l,t,r,b'
// corner='l,t,r,b' mask='#FFFF00FF' fade='200' hole='false' xtiled='false'
// ytiled='false'", or a plain file name.
struct TDrawInfo {
    CDuiString sDrawString;
    CDuiString sImageName;
    CDuiString sResType;
    RECT rcDest;  // relative to the control's rectangle; empty = whole
    bool bDestSet = false;
    RECT rcSource;  // part of the bitmap; empty = whole
    bool bSourceSet = false;
    RECT rcCorner;     // nine-patch corners
    DWORD dwMask = 0;  // colour keyed out (0 = none)
    BYTE uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;

    void Clear();
    // Parses a descriptor; false for an empty string. Unknown keys are ignored.
    bool Parse(LPCTSTR descriptor);
};

// Bitmaps: a 32-bit premultiplied QImage behind an opaque handle.
HBITMAP CreateDuiBitmap(const QImage& image);
const QImage* GetDuiBitmapImage(HBITMAP bitmap);
void DeleteDuiBitmap(HBITMAP bitmap);
// Fonts: a QFont behind an opaque handle.
HFONT CreateDuiFont(LPCTSTR face, int pixelSize, bool bold, bool underline, bool italic);
const QFont* GetDuiFontQFont(HFONT font);
void DeleteDuiFont(HFONT font);

// ---- Pens ------------------------------------------------------------------
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
inline constexpr int PS_USERSTYLE = 7;
inline constexpr int PS_STYLE_MASK = 0x0000000F;
inline constexpr int PS_ENDCAP_ROUND = 0x00000000;
inline constexpr int PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr int PS_ENDCAP_FLAT = 0x00000200;
inline constexpr int PS_JOIN_ROUND = 0x00000000;
inline constexpr int PS_JOIN_BEVEL = 0x00001000;
inline constexpr int PS_JOIN_MITER = 0x00002000;
inline constexpr int PS_COSMETIC = 0x00000000;
inline constexpr int PS_GEOMETRIC = 0x00010000;

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    std::uintptr_t lbHatch = 0;
};

// Pen colours and brush colours are COLORREF (0x00BBGGRR) as in GDI; the
// render engine below takes ARGB (0xAARRGGBB) as the skins do.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dashCount, const DWORD* dashes);
// An ARGB pen (the library's own colours), with optional dash pattern.
HPEN CreateArgbPen(DWORD argb, int width, int style = PS_SOLID, DWORD dashCount = 0, const DWORD* dashes = nullptr);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateArgbBrush(DWORD argb);
inline constexpr int NULL_BRUSH = 5;
inline constexpr int NULL_PEN = 8;
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
inline HGDIOBJ SelectObject(HDC dc, HPEN pen) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen)); }
inline HGDIOBJ SelectObject(HDC dc, HBRUSH brush) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush)); }
inline HGDIOBJ SelectObject(HDC dc, HFONT font) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(font)); }
BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HPEN pen) { return DeleteObject(reinterpret_cast<HGDIOBJ>(pen)); }
inline BOOL DeleteObject(HBRUSH brush) { return DeleteObject(reinterpret_cast<HGDIOBJ>(brush)); }

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
int FillRect(HDC dc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rc, HBRUSH brush);
BOOL TextOut(HDC dc, int x, int y, LPCTSTR text, int length);
int DrawText(HDC dc, LPCTSTR text, int length, RECT* rc, UINT format);
BOOL GetTextExtentPoint32(HDC dc, LPCTSTR text, int length, SIZE* size);
// Window drawing outside a paint pass: a context on the window's overlay,
// shown over the controls until the window is resized. A null window gives
// the screen context (for measuring text).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// ---- Render engine ---------------------------------------------------------
class CRenderEngine {
public:
    // Loads a bitmap file (or a path relative to the resource folder, see
    // CPaintManagerUI); mask: colour keyed out (0 = none). nullptr on failure.
    static TImageInfo* LoadImage(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
    static TImageInfo* LoadImageFromMemory(const void* data, std::size_t size, DWORD mask = 0);
    static void FreeImage(TImageInfo* info, bool deleteObject = true);

    // ARGB colour fill (alpha blended).
    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps);
    // One bitmap part into rc with nine-patch corners, fade and tiling.
    static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                          const RECT& rcCorners, bool alpha, BYTE fade = 255, bool hole = false, bool xtiled = false,
                          bool ytiled = false);
    // An image descriptor (TDrawInfo syntax) drawn in rcItem; modify is a
    // second descriptor whose keys override (e.g. "dest='0,0,16,16'").
    // False when the image cannot be loaded.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
    static bool DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              const TDrawInfo& info);
    // Lines and frames: nSize pen width, ARGB colour, style PS_SOLID / PS_DASH /
    // PS_DOT / PS_DASHDOT / PS_USERSTYLE (dashes: on/off lengths in pixels).
    static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID,
                         DWORD dashCount = 0, const DWORD* dashes = nullptr);
    static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID,
                         DWORD dashCount = 0, const DWORD* dashes = nullptr);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor,
                              int nStyle = PS_SOLID, DWORD dashCount = 0, const DWORD* dashes = nullptr);
    static void DrawEllipse(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID);
    static void FillEllipse(HDC hDC, const RECT& rc, DWORD dwColor);
    static void FillRoundRect(HDC hDC, const RECT& rc, int width, int height, DWORD dwColor);
    // Text with the manager's font iFont (-1: default), DT_* style flags.
    // With DT_CALCRECT rc receives the needed size and nothing is drawn.
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor, int iFont,
                         UINT uStyle);
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
    // The control drawn alone into a new bitmap of rc's size.
    static HBITMAP GenerateBitmap(CPaintManagerUI* pManager, CControlUI* pControl, const RECT& rc);
};

// "dest='l,t,r,b'" for rc given in window coordinates, relative to rcItem's
// top-left corner (a modifier of DrawImageString).
CDuiString DestModifier(const RECT& rcItem, const RECT& rc);

// Argb colour from a skin value: "#AARRGGBB", "AARRGGBB", "#RRGGBB" (opaque)
// or "0x..."; 0 for an unreadable value.
DWORD ParseColorValue(LPCTSTR value);
// "l,t,r,b" (missing numbers are 0).
RECT ParseRectValue(LPCTSTR value);
// "cx,cy".
SIZE ParseSizeValue(LPCTSTR value);
// "true" -> true, anything else false (exact, as the skins write it).
bool ParseBoolValue(LPCTSTR value);
