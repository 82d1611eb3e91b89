#pragma once
// GDI bitmaps on the library's contexts: device-independent bitmaps (8-bit
// with a palette, 24- and 32-bit, rows bottom-up or top-down), DIB sections,
// memory contexts with compatible bitmaps, block transfers and stretching,
// mapping modes and device capabilities. UI thread (or a thread's own
// contexts and bitmaps).
#include "platform/dui/UIRender.h"

#include <cstddef>

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;  // > 0: rows bottom-up; < 0: top-down
    WORD biPlanes = 1;
    WORD biBitCount = 0;  // 8 (palette), 24 (BGR) or 32 (BGRx)
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;  // palette entries (0 = 256 for 8 bits)
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

// The palette follows the header (callers allocate room for 256 entries).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
// A header with a full palette; DuiGreyPalette fills entry i with grey i.
struct BITMAPINFO256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
static_assert(sizeof(BITMAPINFO256) == 40 + 1024);
void DuiGreyPalette(RGBQUAD* colors);
// Bytes of one stored row: rows are padded to 4 bytes.
inline constexpr std::size_t DibRowBytes(int width, int bitsPerPixel) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32) * 4;
}

// Stretch modes: HALFTONE smooths, the others take the nearest pixel.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Source rectangles are in the DIB's rows as stored: for a bottom-up DIB
// ySrc counts from the bottom row. Both return the rows drawn (0 on bad
// arguments).
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// 1:1; bits hold the stored rows startScan .. startScan + lines - 1.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// A bitmap whose pixels are the DIB rows at *bits (8, 24 or 32 bits); the
// caller writes them directly. Null for other depths or sizes.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A 32-bit bitmap of cx x cy, black.
HBITMAP CreateCompatibleBitmap(HDC dc, int cx, int cy);

// A memory context: it draws into the bitmap selected into it (a 1 x 1
// stock bitmap at first); also the source of BitBlt/StretchBlt.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a bitmap into a memory context; returns the previous one (the
// stock bitmap at first), null for other contexts.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
// False for a bitmap still selected or owned by the clipboard.
BOOL DeleteObject(HBITMAP bitmap);

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    LPVOID bmBits = nullptr;  // a DIB section's rows, else null
};
int GetObject(HBITMAP bitmap, int size, LPVOID out);

// SRCCOPY from a memory context's bitmap (or a context drawing on a picture).
BOOL BitBlt(HDC dc, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop);

// Mapping modes: logical units become device pixels by the window and
// viewport extents and origins; MM_ISOTROPIC keeps both axes at the same
// scale (the smaller one).
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);

// Capabilities: a printer's or picture's own device; the screen for window,
// memory and screen contexts (as memory contexts report their device's).
inline constexpr int HORZSIZE = 4;  // millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;  // pixels
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;  // dots per inch
inline constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);
