#pragma once
// LibVGR: the camera SDK's preview renderer. Draws a 24-bit picture rotated,
// zoomed and panned into a window-sized 32-bit picture with overlay quads,
// book guides and two text lists, and hands it to the window's native
// surface (platform/win/WinSurface.h). The software path serves both
// families of calls: VGR_* (the accelerated family, which reports through
// VGR_IsSupport that it is not available here) and GDI_*.
// Functions return 0 on success or a VGR_ERR_* code.
#include "platform/win/WinTypes.h"

#include <cstdint>

inline constexpr int VGR_OK = 0;
inline constexpr int VGR_ERR_FAILED = 1;
inline constexpr int VGR_ERR_PARAM = 2;
inline constexpr int VGR_ERR_STATE = 3;        // not started
inline constexpr int VGR_ERR_UNSUPPORTED = 4;  // no accelerated rendering here
inline constexpr int VGR_ERR_MEMORY = 6;
inline constexpr int VGR_ERR_FONT = 7;  // the font file cannot be loaded

// The picture handed to the render call (laid out as the camera library's
// picture record). pixels: blue, green, red, top row first, rows padded to 4.
struct VGR_PICTURE {
    std::int32_t value1;
    std::int32_t value2;
    std::int32_t size;
    std::int32_t reserved;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;
    unsigned char* pixels;
};
static_assert(sizeof(VGR_PICTURE) == 40);

// One overlay quad, corners normalised to 0..1 of the unrotated picture.
struct VGR_ITEM {
    std::int32_t reserved;
    float x0, y0, x1, y1, x2, y2, x3, y3;
};
static_assert(sizeof(VGR_ITEM) == 36);

// Overlay modes of the render call.
inline constexpr int VGR_OVERLAY_NONE = 0;
inline constexpr int VGR_OVERLAY_QUADS = 2;        // the items' outlines
inline constexpr int VGR_OVERLAY_SPLIT = 3;        // book split guide of the first item
inline constexpr int VGR_OVERLAY_SPLIT_FRAME = 4;  // the guide and the outline of the book seen in the item

// Text positions of VGR_Text_Add (texts at one position stack downwards).
inline constexpr int VGR_POS_TOP_LEFT = 0;
inline constexpr int VGR_POS_TOP = 1;
inline constexpr int VGR_POS_TOP_RIGHT = 2;
inline constexpr int VGR_POS_CENTER = 3;
inline constexpr int VGR_POS_BOTTOM_LEFT = 4;
inline constexpr int VGR_POS_BOTTOM = 5;
inline constexpr int VGR_POS_BOTTOM_RIGHT = 6;

void* VGR_Create();
int VGR_IsSupport(void* renderer);
// Writes a zero-ended version text (at most 255 bytes) into buffer.
int VGR_GetVersion(void* renderer, char* buffer);
int VGR_Startup(void* renderer, int mode, int width, int height, HWND window);
int VGR_StartupEx(void* renderer, const char* fontFile, int mode, int width, int height, HWND window);
int VGR_Render(void* renderer, void* textList1, void* textList2, int panX, int panY, int itemCount,
               const VGR_ITEM* items, int overlayMode, int angle, int zoom, VGR_PICTURE* picture);
int VGR_Cleanup(void* renderer);
int VGR_Delete(void* renderer);

void* GDI_Create();
int GDI_Startup(void* renderer, int width, int height, HWND window);
int GDI_Render(void* renderer, void* textList1, void* textList2, int panX, int panY, int itemCount,
               const VGR_ITEM* items, int overlayMode, int angle, int zoom, VGR_PICTURE* picture);
int GDI_Cleanup(void* renderer);
int GDI_Delete(void* renderer);

// Text overlay lists; safe to change on one thread while another renders.
// text is UTF-8. timestamp not 0: the local time is drawn before the text,
// format 0 "YYYY-MM-DD hh:mm:ss", 1 "YYYY/MM/DD hh:mm:ss", 2 "hh:mm:ss".
// angle is kept for the recorder and not drawn rotated.
void* VGR_Text_Create();
int VGR_Text_Add(void* list, int pos, int size, const char* text, int timestamp, int format, int angle, int red,
                 int green, int blue, int alpha);
int VGR_Text_Clear(void* list);
int VGR_Text_Delete(void* list);

// The size the picture is drawn at for a window: its native surface's size,
// or, while that is unknown, the picture scaled to 1280 pixels wide.
void VGR_GetTargetSize(HWND window, int pictureWidth, int pictureHeight, int* width, int* height);

// Where the picture lies in a client area of clientWidth x clientHeight:
// stretched to the client area at zoom 100 (for 90 and 270 degrees the
// stretched picture is turned, so it is clientHeight wide), scaled by zoom
// percent about the centre, moved by the pan offset.
struct VGR_RECT {
    int left, top, right, bottom;
};
inline VGR_RECT VGR_ImageRect(int clientWidth, int clientHeight, int angle, int zoom, int panX, int panY) {
    const bool turned = angle == 90 || angle == 270;
    const int w = (turned ? clientHeight : clientWidth) * zoom / 100;
    const int h = (turned ? clientWidth : clientHeight) * zoom / 100;
    VGR_RECT r;
    r.left = panX - (w - clientWidth) / 2;
    r.top = panY - (h - clientHeight) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

// The system's font for overlay texts (a CJK-capable sans-serif face through
// fontconfig). Writes the file path; VGR_ERR_FONT when there is none.
int VGR_GetSystemFont(char* buffer, int capacity);

const char* VGR_GetErrorStr(int code);
