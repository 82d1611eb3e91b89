/*
 * Carries GDI-style bitmap, memory-context and mapping calls out with QPainter and QImage.
 * Transfers check their arguments, see the source as a QImage, clip it and end in Blit, which
 * draws with the context's current painter. A memory context keeps its painter and selected bitmap
 * in the context's Extra; selecting a bitmap restarts that painter, and a counter in the bitmap
 * blocks its deletion while it is selected. The mapping setters store their values in the context
 * and then rebuild the painter's world transform.
 */
#include "platform/dui/UIGdi.h"

#include "platform/dui/UIQt.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Allocates the side state on first use. Code that must not create it, such as SourceOf and
// SelectObject, tests dc->extra itself.
CDuiDC::Extra& ExtraOf(HDC dc) {
    if (!dc->extra) dc->extra = std::make_unique<CDuiDC::Extra>();
    return *dc->extra;
}

// The 1 x 1 bitmap a memory context starts with (never deleted).
HBITMAP StockBitmap() {
    // One shared object, because SelectObject and DeleteObject recognise it by its address.
    // Drawing never reaches it: a context with nothing selected paints into its own Extra::stock.
    static HBITMAP__* stock = [] {
        auto* b = new HBITMAP__;
        b->image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        b->image.fill(Qt::black);
        return b;
    }();
    return stock;
}

// Gatekeeper for each call that takes a BITMAPINFO; PaletteOf, FormatOf and StoredRows rely on it
// and check nothing themselves.
bool ValidHeader(const BITMAPINFO* info) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB)
        return false;
    if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) return false;
    // Widened before the absolute value is taken. The cap of 2^30 pixels also refuses a height of
    // -2^31 even at width 1, so the later std::abs(biHeight) calls cannot overflow.
    const long long rows = std::llabs(static_cast<long long>(h.biHeight));
    return static_cast<long long>(h.biWidth) * rows <= 1LL << 30;
}

QList<QRgb> PaletteOf(const BITMAPINFO* info) {
    // The palette is found through biSize rather than bmiColors, so a header longer than 40 bytes
    // still works.
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize);
    // Zero means a full palette and larger counts are cut to 256. With biClrUsed = 16, 16 colours
    // are read and 240 black ones are added, so each possible 8-bit index has an entry.
    int n = info->bmiHeader.biClrUsed == 0 ? 256 : static_cast<int>(std::min<DWORD>(info->bmiHeader.biClrUsed, 256));
    QList<QRgb> table;
    table.reserve(256);
    for (int i = 0; i < n; ++i) table.push_back(qRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue));
    while (table.size() < 256) table.push_back(qRgb(0, 0, 0));
    return table;
}

QImage::Format FormatOf(int bits) {
    switch (bits) {
        case 8:
            return QImage::Format_Indexed8;
        case 24:
            // DIB pixels are stored blue first, which is the byte order of BGR888. The default
            // case is 32 bits, where RGB32 ignores the fourth byte and the picture is opaque.
            return QImage::Format_BGR888;
        default:
            return QImage::Format_RGB32;
    }
}

// rows stored DIB rows from bits as a picture (row 0 = the first stored row),
// without a copy.
QImage StoredRows(const void* bits, const BITMAPINFO* info, int rows) {
    // The image borrows bits, so the buffer must stay valid until the drawing is done. The sign of
    // biHeight is not applied here; callers pass it on as the flipped argument. Row stride
    // includes the padding: 5 pixels at 24 bits are 120 bits, giving 16 bytes.
    const BITMAPINFOHEADER& h = info->bmiHeader;
    QImage image(static_cast<const uchar*>(bits), h.biWidth, rows,
                 static_cast<qsizetype>(DibRowBytes(h.biWidth, h.biBitCount)), FormatOf(h.biBitCount));
    if (h.biBitCount == 8) image.setColorTable(PaletteOf(info));
    return image;
}

// Draws src of picture into dst; flipped: the picture's rows run bottom-up.
void Blit(HDC dc, const QRect& dst, const QImage& picture, const QRect& src, bool flipped, bool smooth) {
    QPainter* p = dc->Painter();
    if (!p || dst.isEmpty() || src.isEmpty()) return;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Source mode replaces the destination pixels, alpha included, instead of blending over them.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    if (flipped) {
        // Maps y to 2 * top + height - y, which turns the rectangle over in place. For top 10 and
        // height 4, edge 10 goes to 14 and edge 14 to 10.
        p->translate(0, 2 * dst.top() + dst.height());
        p->scale(1, -1);
    }
    p->drawImage(dst, picture, src);
    p->restore();
}

// A destination with negative extents mirrors the picture.
void BlitSigned(HDC dc, int x, int y, int w, int h, const QImage& picture, const QRect& src, bool flipped,
                bool smooth) {
    bool mirrorX = w < 0, mirrorY = h < 0;
    // A negative extent runs back from the given corner: x = 10 with w = -4 covers columns 6 to 9.
    QRect dst(mirrorX ? x + w : x, mirrorY ? y + h : y, std::abs(w), std::abs(h));
    if (!mirrorX) {
        // Vertical mirroring and bottom-up rows are the same flip, so the two together cancel out.
        Blit(dc, dst, picture, src, flipped != mirrorY, smooth);
        return;
    }
    // Horizontal mirroring uses a mirrored copy, so the source rectangle has to move with it. In a
    // picture 10 wide, columns 2 to 4 become 10 - 4 - 1 = 5 to 7.
    Blit(dc, dst, picture.mirrored(true, false),
         QRect(picture.width() - src.right() - 1, src.top(), src.width(), src.height()), flipped != mirrorY, smooth);
}

bool Smooth(HDC dc) { return dc->stretchMode == HALFTONE; }

// The picture a context reads from: a memory context's bitmap, or the
// picture a context draws on.
bool SourceOf(HDC src, QImage* picture) {
    // Fails for a memory context with nothing selected, which makes BitBlt and StretchBlt return
    // FALSE.
    if (!src) return false;
    if (src->extra && src->extra->memory) {
        if (!src->extra->selected) return false;
        *picture = PictureOf(src->extra->selected);
        return true;
    }
    QPainter* p = src->Painter();
    // The device type is tested before the cast because a painter may also be working on a widget
    // or a printer.
    if (p && p->device() && p->device()->devType() == QInternal::Image) {
        *picture = *static_cast<QImage*>(p->device());
        return true;
    }
    return false;
}

// Rebuilds the whole transform from the stored mapping values, so the setters may be called in any
// number without their effects adding up.
void ApplyMapping(HDC dc) {
    QPainter* p = dc->Painter();
    if (!p) return;
    CDuiDC::Extra& x = ExtraOf(dc);
    if (!x.mapped) {
        // The transform the painter had before any mapping is captured once per painter. Reading
        // it again on a later call would apply the mapping on top of itself.
        x.base = p->worldTransform();
        x.mapped = true;
    }
    double sx = 1, sy = 1;
    if (dc->mapMode == MM_ISOTROPIC || dc->mapMode == MM_ANISOTROPIC) {
        sx = dc->windowExt.cx ? static_cast<double>(dc->viewportExt.cx) / dc->windowExt.cx : 1;
        sy = dc->windowExt.cy ? static_cast<double>(dc->viewportExt.cy) / dc->windowExt.cy : 1;
        if (dc->mapMode == MM_ISOTROPIC) {
            // The same unit on both axes: the smaller scale, each axis keeping its sign.
            double s = std::min(std::fabs(sx), std::fabs(sy));
            // With a window extent of 100 x 100 and a viewport extent of 200 x -300, the scales 2
            // and -3 become 2 and -2.
            sx = sx < 0 ? -s : s;
            sy = sy < 0 ? -s : s;
        }
    }
    // QTransform products apply from left to right: subtract the window origin, scale, add the
    // viewport origin, then the base. With window origin 10, scale 2 and viewport origin 5, x = 30
    // gives (30 - 10) * 2 + 5 = 45.
    QTransform m = QTransform::fromTranslate(-dc->windowOrg.x, -dc->windowOrg.y) * QTransform::fromScale(sx, sy) *
                   QTransform::fromTranslate(dc->viewportOrg.x, dc->viewportOrg.y);
    p->setWorldTransform(m * x.base);
}

// Starts drawing into the bitmap selected into a memory context.
void PaintInto(HDC dc, HBITMAP bitmap) {
    CDuiDC::Extra& x = ExtraOf(dc);
    // The old painter must end while its image still exists, and before another painter begins on
    // the same image.
    if (x.own) x.own->end();
    x.own = std::make_unique<QPainter>();
    // QPainter cannot draw on an Indexed8 image. With such a bitmap selected, drawing goes to the
    // context's private stock image and the bitmap stays unchanged, though it can still be read as
    // a source.
    QImage& target = bitmap && bitmap->image.format() != QImage::Format_Indexed8 ? bitmap->image : x.stock;
    x.own->begin(&target);
    // Row 0 of a bottom-up bitmap is the lowest one, so y is turned over: at height 4, the line
    // from y = 0 to 1 lands in stored row 3. ApplyMapping later takes this flip as part of its
    // base.
    if (bitmap && bitmap->bottomUp && &target == &bitmap->image) {
        x.own->translate(0, target.height());
        x.own->scale(1, -1);
    }
    dc->SetPainter(x.own.get());
    // The saved base belonged to the painter just replaced; clearing the flag makes ApplyMapping
    // read it from the new one.
    x.mapped = false;
    if (dc->mapMode != MM_TEXT) ApplyMapping(dc);
}

}  // namespace

void DuiGreyPalette(RGBQUAD* colors) {
    if (!colors) return;
    for (int i = 0; i < 256; ++i) {
        BYTE v = static_cast<BYTE>(i);
        colors[i] = RGBQUAD{v, v, v, 0};
    }
}

int SetStretchBltMode(HDC dc, int mode) {
    // Zero reports failure and leaves the mode as it was; valid modes start at 1, so the two
    // cannot be confused.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = dc->stretchMode;
    dc->stretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC dc) { return dc ? dc->stretchMode : 0; }

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!dc || !bits || !ValidHeader(info) || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int rows = std::abs(h.biHeight);
    QImage stored = StoredRows(bits, info, rows);
    QRect src = QRect(xSrc, ySrc, srcWidth, srcHeight).intersected(stored.rect());
    if (src.isEmpty() || destWidth == 0 || destHeight == 0) return 0;
    // A positive height means the rows are stored bottom-up. Negative destination extents may flip
    // them again in BlitSigned.
    BlitSigned(dc, xDest, yDest, destWidth, destHeight, stored, src, h.biHeight > 0, Smooth(dc));
    return src.height();
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!dc || !bits || !ValidHeader(info) || usage != DIB_RGB_COLORS || lines == 0) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const long long rows = std::abs(h.biHeight);
    // Cuts the band to the rows the DIB has: with 100 rows, startScan 90 and 20 lines, 10 remain.
    // The sum is formed in 64 bits so it cannot wrap.
    if (static_cast<long long>(startScan) + lines > rows) lines = static_cast<UINT>(std::max(0LL, rows - startScan));
    if (lines == 0) return 0;
    // The stored rows asked for that the buffer holds.
    const long long w = std::min<long long>(width, h.biWidth), hgt = height;
    // s0 and s1 bound the overlap, end exclusive, of the rows asked for and the rows in the
    // buffer. Asking for rows 0 to 99 with startScan 10 and 20 lines gives s0 = 10 and s1 = 30.
    const long long s0 = std::max<long long>(ySrc, startScan);
    const long long s1 =
        std::min<long long>(static_cast<long long>(ySrc) + hgt, static_cast<long long>(startScan) + lines);
    if (s0 >= s1 || w <= 0 || xSrc < 0 || xSrc >= h.biWidth) return 0;
    QImage stored = StoredRows(bits, info, static_cast<int>(lines));
    // The buffer begins at startScan, so the source row is counted from there.
    QRect src(xSrc, static_cast<int>(s0 - startScan), static_cast<int>(std::min<long long>(w, h.biWidth - xSrc)),
              static_cast<int>(s1 - s0));
    const bool bottomUp = h.biHeight > 0;
    // Top-down rows land in order; bottom-up ones from the bottom of the rectangle.
    const int top = bottomUp ? yDest + static_cast<int>(ySrc + hgt - s1) : yDest + static_cast<int>(s0 - ySrc);
    // In the example above the band lands 10 rows below yDest when top-down and 100 - 30 = 70 rows
    // below it when bottom-up, so successive bands join into one picture.
    Blit(dc, QRect(xDest, top, src.width(), src.height()), stored, src, bottomUp, false);
    return static_cast<int>(s1 - s0);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first, so the caller sees null after each failure below.
    if (bits) *bits = nullptr;
    if (!ValidHeader(info) || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    QImage image(h.biWidth, std::abs(h.biHeight), FormatOf(h.biBitCount));
    if (image.isNull()) return nullptr;
    if (h.biBitCount == 8) image.setColorTable(PaletteOf(info));
    // The caller writes rows with the DIB's own 4-byte padding; a different stride in the image
    // would shear the picture.
    if (static_cast<std::size_t>(image.bytesPerLine()) != DibRowBytes(h.biWidth, h.biBitCount)) return nullptr;
    image.fill(0);
    auto* b = new HBITMAP__;
    b->image = std::move(image);
    b->bottomUp = h.biHeight > 0;
    b->dibSection = true;
    // Taken after the image has moved into the bitmap, its only owner. The pointer is valid only
    // while the bitmap keeps this buffer, and it ends with DeleteObject.
    if (bits) *bits = b->image.bits();
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy) {
    // 2^28 pixels at 4 bytes each limit a bitmap to 1 GiB.
    if (cx <= 0 || cy <= 0 || static_cast<long long>(cx) * cy > 1LL << 28) return nullptr;
    QImage image(cx, cy, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    image.fill(Qt::black);
    auto* b = new HBITMAP__;
    b->image = std::move(image);
    return b;
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new CDuiDC(nullptr);
    // The memory flag is what SelectObject, DeleteDC and SourceOf check to accept the context. The
    // caller frees it with DeleteDC.
    ExtraOf(dc).memory = true;
    PaintInto(dc, nullptr);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (!dc || !dc->extra || !dc->extra->memory) return FALSE;
    // Gives up the context's hold on the bitmap, so DeleteObject accepts it afterwards. The bitmap
    // itself is not deleted.
    if (dc->extra->selected) --dc->extra->selected->selected;
    if (dc->extra->own) dc->extra->own->end();
    delete dc;
    return TRUE;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    if (!dc || !dc->extra || !dc->extra->memory || !bitmap) return nullptr;
    CDuiDC::Extra& x = *dc->extra;
    HBITMAP old = x.selected ? x.selected : StockBitmap();
    // Selecting the stock bitmap is stored as null, meaning nothing is selected. This makes the
    // usual sequence work: keep the returned handle, draw, select it again, then delete your own
    // bitmap.
    HBITMAP next = bitmap == StockBitmap() ? nullptr : bitmap;
    if (next == x.selected) return old;
    if (x.selected) --x.selected->selected;
    x.selected = next;
    if (next) ++next->selected;
    // Also ends the painter on the previous bitmap, which must happen before the caller deletes
    // that bitmap.
    PaintInto(dc, next);
    return old;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (!bitmap || bitmap == StockBitmap() || bitmap->selected > 0 || bitmap->clipboardOwned) return FALSE;
    delete bitmap;
    return TRUE;
}

int GetObject(HBITMAP bitmap, int size, LPVOID out) {
    if (!bitmap) return 0;
    // A null buffer asks for the size needed; a buffer that is too small gets 0 and is not
    // written.
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    auto* bm = static_cast<BITMAP*>(out);
    *bm = BITMAP{};
    bm->bmWidth = bitmap->image.width();
    bm->bmHeight = bitmap->image.height();
    bm->bmWidthBytes = static_cast<LONG>(bitmap->image.bytesPerLine());
    bm->bmPlanes = 1;
    bm->bmBitsPixel = static_cast<WORD>(bitmap->image.depth());
    // constBits avoids a detach, which could move the pixels away from the pointer
    // CreateDIBSection handed out.
    if (bitmap->dibSection) bm->bmBits = const_cast<uchar*>(bitmap->image.constBits());
    return static_cast<int>(sizeof(BITMAP));
}

BOOL BitBlt(HDC dc, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    QImage picture;
    if (!dc || rop != SRCCOPY || cx <= 0 || cy <= 0 || !SourceOf(src, &picture)) return FALSE;
    // The clipped part keeps its 1:1 position: with x1 = -2 and cx = 10, columns 0 to 7 are drawn
    // starting at x + 2.
    QRect from = QRect(x1, y1, cx, cy).intersected(picture.rect());
    // A source area wholly outside the picture draws nothing but still counts as success.
    if (from.isEmpty()) return TRUE;
    Blit(dc, QRect(x + from.left() - x1, y + from.top() - y1, from.width(), from.height()), picture, from, false,
         false);
    return TRUE;
}

BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop) {
    QImage picture;
    if (!dc || rop != SRCCOPY || !SourceOf(src, &picture)) return FALSE;
    QRect from = QRect(xSrc, ySrc, srcWidth, srcHeight).intersected(picture.rect());
    if (from.isEmpty() || width == 0 || height == 0) return TRUE;
    BlitSigned(dc, x, y, width, height, picture, from, false, Smooth(dc));
    return TRUE;
}

int SetMapMode(HDC dc, int mode) {
    if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
    int old = dc->mapMode;
    dc->mapMode = mode;
    ApplyMapping(dc);
    return old;
}

int GetMapMode(HDC dc) { return dc ? dc->mapMode : 0; }

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
    // A zero extent is refused because it is the divisor of the scale.
    if (!dc || x == 0 || y == 0) return FALSE;
    if (old) *old = dc->windowExt;
    // Extents are reported but not stored in this mode, so SetMapMode must come before the extent
    // calls.
    if (dc->mapMode == MM_TEXT) return TRUE;  // fixed in MM_TEXT
    dc->windowExt = SIZE{x, y};
    ApplyMapping(dc);
    return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
    if (!dc || x == 0 || y == 0) return FALSE;
    if (old) *old = dc->viewportExt;
    if (dc->mapMode == MM_TEXT) return TRUE;
    dc->viewportExt = SIZE{x, y};
    ApplyMapping(dc);
    return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
    if (!dc) return FALSE;
    if (old) *old = dc->windowOrg;
    // Unlike extents, origins are stored and applied in MM_TEXT too.
    dc->windowOrg = POINT{x, y};
    ApplyMapping(dc);
    return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
    if (!dc) return FALSE;
    if (old) *old = dc->viewportOrg;
    dc->viewportOrg = POINT{x, y};
    ApplyMapping(dc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    struct Metrics {
        // Zeroed at the start, so each index returns 0 when there is neither a suitable device nor
        // a screen.
        int mmWide, mmHigh, wide, high, depth, dpiX, dpiY;
    } m{};
    QPaintDevice* device = dc && dc->Painter() ? dc->Painter()->device() : nullptr;
    const int type = device ? device->devType() : 0;
    // Printers, PDF writers and pictures have their own metrics.
    if (device && type != QInternal::Widget && type != QInternal::Image && type != QInternal::Pixmap) {
        m = Metrics{device->widthMM(), device->heightMM(),    device->width(),      device->height(),
                    device->depth(),   device->logicalDpiX(), device->logicalDpiY()};
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m = Metrics{qRound(screen->physicalSize().width()),
                    qRound(screen->physicalSize().height()),
                    screen->geometry().width(),
                    screen->geometry().height(),
                    screen->depth(),
                    qRound(screen->logicalDotsPerInchX()),
                    qRound(screen->logicalDotsPerInchY())};
    }
    switch (index) {
        case HORZSIZE:
            return m.mmWide;
        case VERTSIZE:
            return m.mmHigh;
        case HORZRES:
            return m.wide;
        case VERTRES:
            return m.high;
        case BITSPIXEL:
            return m.depth;
        case LOGPIXELSX:
            return m.dpiX;
        case LOGPIXELSY:
            return m.dpiY;
        default:
            return 0;
    }
}
