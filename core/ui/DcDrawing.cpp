/*
 * Paints 8-bit OpenCV pictures on device contexts, turns them into bitmaps and measures text.
 * Painting from a matrix goes through StretchMatToDC, which describes the matrix as a DIB and pads
 * its rows where needed. The bordered variants shrink the target rectangle to make room, build a
 * canvas of picture size plus border, paint that canvas and then the picture over it; this order
 * matters, as the canvas may also cover the picture's area. No state survives between calls.
 */
#include "core/ui/DcDrawing.h"

#include "core/ui/CvvImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCanvasGrey = 240;
constexpr int kBandRows = 64;

// Painting colours are read as 0x00RRGGBB.
cv::Scalar ColourOf(COLORREF c, int channels) {
    // Red sits in the high byte here, while GDI's own COLORREF layout has it in the low one. The
    // grey weights add up to 1000, so white stays 255; pure red 0xFF0000 becomes 255 * 299 / 1000
    // = 76. Colour scalars are in OpenCV's blue, green, red order.
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (channels == 1) return cv::Scalar((r * 299 + g * 587 + b * 114) / 1000);
    return cv::Scalar(b, g, r, 0);
}

void PutPixel(cv::Mat& m, int x, int y, const cv::Scalar& colour) {
    // Points outside the picture are dropped. A scalar holds four values, so the matrix may have
    // four channels at most.
    if (x < 0 || y < 0 || x >= m.cols || y >= m.rows) return;
    unsigned char* p = m.ptr<unsigned char>(y) + static_cast<std::size_t>(x) * m.channels();
    for (int ch = 0; ch < m.channels(); ++ch) p[ch] = cv::saturate_cast<unsigned char>(colour[ch]);
}

RECT Grown(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The four strips of a border `width` wide round a picture of `size`: top,
// bottom, left and right (the sides between the two).
std::array<cv::Rect, 4> BorderStrips(cv::Size size, int width) {
    // A 32 x 22 picture with width 6 gives two 32 x 6 strips and two 6 x 10 ones. No pixel lies in
    // two strips, which the blending in ShadowBorderCanvas relies on. Twice the width must not
    // exceed either side, or sizes turn negative and strips overlap; callers test this first.
    return {cv::Rect{0, 0, size.width, width}, cv::Rect{0, size.height - width, size.width, width},
            cv::Rect{0, width, width, size.height - 2 * width},
            cv::Rect{size.width - width, width, width, size.height - 2 * width}};
}

// The canvas 1:1 into outer, but only the ring of width around the picture
// when an opaque picture covers the rest (one with alpha gets it whole).
void PaintCanvasAround(HDC dc, const cv::Mat& canvas, const RECT& outer, int width, int pictureChannels) {
    const int w = canvas.cols, h = canvas.rows;
    // Transparent pixels let the canvas show through, so it must also lie under a four-channel
    // picture. The size tests keep the strips from meeting in the middle.
    if (pictureChannels == 4 || 2 * width >= w || 2 * width >= h) {
        StretchMatToDC(dc, canvas, &outer);
        return;
    }
    // The tall sides go a band of rows at a time: Qt hands a paint of more
    // than about a hundred rows to its worker threads, which costs a narrow
    // strip more than the copy.
    for (const cv::Rect& p : BorderStrips(canvas.size(), width)) {
        for (int y = 0; y < p.height; y += kBandRows) {
            // The last band takes what is left: 150 rows go as 64, 64 and 22. Source and target
            // bands have equal size, so nothing is resampled and no seam appears.
            const cv::Rect band(p.x, p.y + y, p.width, std::min(kBandRows, p.height - y));
            const RECT to{outer.left + band.x, outer.top + band.y, outer.left + band.x + band.width,
                          outer.top + band.y + band.height};
            StretchMatToDC(dc, canvas(band), &to);
        }
    }
}

}  // namespace

int MeasureTextWidth(HDC dc, const std::string& text, const std::string& face, int size, bool bold, bool underline,
                     bool italic) {
    LOGFONT lf;
    if (!face.empty()) {
        GetObject(GetStockFont(DEFAULT_GUI_FONT), sizeof lf, &lf);
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
    } else {
        LOGFONT icon;
        // For an empty face only the name comes from the icon-title font; the other fields stay
        // those of the system font. If the query fails, the system font's name is kept.
        GetObject(GetStockFont(SYSTEM_FONT), sizeof lf, &lf);
        if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0))
            std::memcpy(lf.lfFaceName, icon.lfFaceName, sizeof lf.lfFaceName);
    }
    // The copied name could fill the whole array, so the end is forced.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    lf.lfCharSet = 1;
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, which includes internal leading.
    lf.lfHeight = -size;
    if (bold) lf.lfWeight += FW_BOLD;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfItalic = italic ? 1 : 0;
    // Noted before dc is overwritten, because only a context obtained here may be released here.
    const bool ownDc = dc == nullptr;
    if (ownDc) dc = GetDC(nullptr);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // A font must not be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(font);
    if (ownDc) ReleaseDC(nullptr, dc);
    return extent.cx;
}

void MeasureTextExtent(HDC dc, const std::string& text, int* width, int* height) {
    // Starts at zero, so a null context reports 0 x 0.
    SIZE extent{};
    if (dc) GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    if (width) *width = extent.cx;
    if (height) *height = extent.cy;
}

BITMAPINFO256 DibInfoOf(const cv::Mat& picture, bool bottomUp) {
    BITMAPINFO256 info;
    info.bmiHeader.biWidth = picture.cols;
    // A negative height tells GDI that the first row in memory is the top one, which is how OpenCV
    // stores it.
    info.bmiHeader.biHeight = bottomUp ? picture.rows : -picture.rows;
    info.bmiHeader.biBitCount = static_cast<WORD>(8 * picture.channels());
    // Pixels of 8 bits are palette indexes, so a grey picture needs the grey table; 24 and 32-bit
    // pixels carry their colour themselves.
    if (picture.channels() == 1) DuiGreyPalette(info.bmiColors);
    return info;
}

// A column count divisible by 4 gives rows divisible by 4 for any channel count. The test is
// stricter than needed for four channels: 5 columns make 20 bytes, yet are still copied.
bool NeedsPaddedRows(const cv::Mat& picture) { return !(picture.isContinuous() && picture.cols % 4 == 0); }

const void* DibBitsOf(const cv::Mat& picture, std::vector<unsigned char>& buffer) {
    // The result points into the picture or into buffer, so both must outlive its use. The buffer
    // is left untouched on this path.
    if (!NeedsPaddedRows(picture)) return picture.data;
    const std::size_t row = DibRowBytes(picture.cols, 8 * picture.channels());
    const std::size_t used = static_cast<std::size_t>(picture.cols) * picture.channels();
    // With 101 columns of 3 channels, 303 bytes are used in rows of 304; the extra byte stays
    // zero.
    buffer.assign(row * static_cast<std::size_t>(picture.rows), 0);
    for (int y = 0; y < picture.rows; ++y)
        std::memcpy(&buffer[row * static_cast<std::size_t>(y)], picture.ptr(y), used);
    return buffer.data();
}

HBITMAP IplImageToBitmap(const cv::Mat* picture) {
    if (!picture || picture->empty() || picture->depth() != CV_8U) return nullptr;
    const int channels = picture->channels();
    if (channels != 1 && channels != 3 && channels != 4) return nullptr;
    const BITMAPINFO256 info = DibInfoOf(*picture);
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !bits) return bitmap;
    const std::size_t row = DibRowBytes(picture->cols, 8 * channels);
    const std::size_t used = static_cast<std::size_t>(picture->cols) * channels;
    // The section's rows are padded while the picture's may be packed or have gaps, so they are
    // copied one by one.
    for (int y = 0; y < picture->rows; ++y)
        std::memcpy(static_cast<unsigned char*>(bits) + row * static_cast<std::size_t>(y), picture->ptr(y), used);
    return bitmap;
}

void SetHiMetricMapping(HDC dc, double zoom) {
    if (!dc) return;
    // The mode comes first because fixed mapping modes ignore the extents, and in isotropic mode
    // the window extent has to precede the viewport extent. The device sizes are in millimetres,
    // hence the factor 100. With 500 mm across 2000 pixels and zoom 2, 50000 units map to 4000
    // pixels: 8 pixels per millimetre instead of 4.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, GetDeviceCaps(dc, HORZSIZE) * 100, GetDeviceCaps(dc, VERTSIZE) * 100, nullptr);
    SetViewportExtEx(dc, static_cast<int>(GetDeviceCaps(dc, HORZRES) * zoom),
                     static_cast<int>(GetDeviceCaps(dc, VERTRES) * zoom), nullptr);
}

void StretchMatToDC(HDC dc, const cv::Mat& picture, const RECT* rect) {
    if (!dc || !rect || picture.empty() || picture.depth() != CV_8U) return;
    const BITMAPINFO256 info = DibInfoOf(picture);
    const int width = rect->right - rect->left + 1;
    // The width alone decides. Halftone averages source pixels that COLORONCOLOR would simply
    // drop.
    SetStretchBltMode(dc, width < picture.cols ? HALFTONE : COLORONCOLOR);
    // Declared out here because the bits may point into it until StretchDIBits returns.
    std::vector<unsigned char> padded;
    const void* bits = DibBitsOf(picture, padded);
    StretchDIBits(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0, 0, picture.cols,
                  picture.rows, bits, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

RECT ShadowBorderPictureRect(const RECT& rect, int frameWidth, int bandWidth) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int f = 2 * (frameWidth + bandWidth);
    // At least one pixel must remain in both directions. The all-zero rectangle is the sign for no
    // room, which callers detect by right <= left.
    if (w - f < 1 || h - f < 1) return RECT{};
    // One scale for both sides keeps the proportions of rect, not those of the picture. A 300 x
    // 150 rectangle with f = 20 gives s = min(280/300, 130/150), so 260 x 130 at offset 20, 10.
    const double s = std::min(static_cast<double>(w - f) / w, static_cast<double>(h - f) / h);
    const int dw = static_cast<int>(std::lround(w * s)), dh = static_cast<int>(std::lround(h * s));
    const int left = rect.left + (w - dw) / 2, top = rect.top + (h - dh) / 2;
    return RECT{left, top, left + dw, top + dh};
}

cv::Mat ShadowBorderCanvas(cv::Size drawn, int type, int a, COLORREF frameColor, int c, COLORREF bandColor,
                           double opacity) {
    const int channels = CV_MAT_CN(type);
    const cv::Scalar grey = cv::Scalar::all(kCanvasGrey);
    cv::Mat canvas(drawn.height + 2 * (a + c), drawn.width + 2 * (a + c), type, grey);
    if (c > 0) {
        double comp[3] = {static_cast<double>((bandColor >> 16) & 0xFF), static_cast<double>((bandColor >> 8) & 0xFF),
                          static_cast<double>(bandColor & 0xFF)};
        double step[3];
        // The grey would be reached after c steps, so the outermost ring is still one step short
        // of it. From 128 with c = 4 the step is -28 and the rings are 128, 156, 184 and 212.
        for (int k = 0; k < 3; ++k) step[k] = (comp[k] - kCanvasGrey) / c;
        // The first column and row beyond the frame area. Ring 0 touches that area and later rings
        // move outwards, up to the canvas edge at i = c - 1.
        const int innerRight = c + drawn.width + 2 * a, innerBottom = c + drawn.height + 2 * a;
        for (int i = 0; i < c; ++i) {
            const COLORREF ring = (static_cast<COLORREF>(std::lround(comp[0])) << 16) |
                                  (static_cast<COLORREF>(std::lround(comp[1])) << 8) |
                                  static_cast<COLORREF>(std::lround(comp[2]));
            const cv::Scalar colour = ColourOf(ring, channels);
            cv::rectangle(canvas, cv::Point(c - 1 - i, c - 1 - i), cv::Point(innerRight + i, innerBottom + i), colour,
                          1, cv::LINE_8);
            // Quarter circles of radius i about the inner corners.
            for (int j = 0; j <= i; ++j) {
                const double hgt = std::sqrt(static_cast<double>(i * i - j * j));
                // Both roundings are drawn to close gaps in the arc: for i = 3, j = 1 the height
                // 2.83 sets rows 2 and 3. Going outwards, later arcs also paint over square
                // corners of earlier rings, which rounds the band.
                for (int dy : {static_cast<int>(std::floor(hgt)), static_cast<int>(std::lround(hgt))}) {
                    PutPixel(canvas, c - 1 - j, c - 1 - dy, colour);
                    PutPixel(canvas, innerRight + j, c - 1 - dy, colour);
                    PutPixel(canvas, c - 1 - j, innerBottom + dy, colour);
                    PutPixel(canvas, innerRight + j, innerBottom + dy, colour);
                }
            }
            for (int k = 0; k < 3; ++k) comp[k] -= step[k];
            // One component above 240 sets all three to the canvas grey. For 255 with c = 3 the
            // first step gives 250, so ring 1 is already grey.
            if (comp[0] > kCanvasGrey || comp[1] > kCanvasGrey || comp[2] > kCanvasGrey)
                comp[0] = comp[1] = comp[2] = kCanvasGrey;
        }
    }
    // The line is one pixel thick whatever a is. With c = 4 and a = 2 it lies at column 4, column
    // 5 stays grey and the picture starts at 6.
    if (a > 0)
        cv::rectangle(canvas, cv::Point(c, c), cv::Point(c + drawn.width + 2 * a - 1, c + drawn.height + 2 * a - 1),
                      ColourOf(frameColor, channels), 1, cv::LINE_8);
    if (opacity < 0 || opacity > 1) opacity = 1;
    // Only the band and the frame are drawn: the grey inside stays grey.
    const int edge = a + c;
    if (opacity < 1) {
        std::vector<cv::Rect> drawnParts{{0, 0, canvas.cols, canvas.rows}};
        // Strips that would overlap would be blended twice, so the whole canvas is then blended
        // once.
        if (2 * edge < canvas.cols && 2 * edge < canvas.rows) {
            const auto strips = BorderStrips(canvas.size(), edge);
            drawnParts.assign(strips.begin(), strips.end());
        }
        for (const cv::Rect& part : drawnParts) {
            // A view into the canvas, so blending in place changes the canvas. The name hides the
            // size parameter. At opacity 0.5 a value of 128 becomes 64 + 120 = 184.
            cv::Mat drawn = canvas(part);
            cv::addWeighted(drawn, opacity, cv::Mat(drawn.size(), type, grey), 1 - opacity, 0, drawn);
        }
    }
    return canvas;
}

void DrawMatWithShadowBorder(HDC dc, const cv::Mat& picture, RECT rect, int frameWidth, COLORREF frameColor,
                             int bandWidth, COLORREF bandColor, double opacity) {
    if (!dc || picture.empty()) return;
    frameWidth = std::max(frameWidth, 0);
    bandWidth = std::max(bandWidth, 0);
    if (frameWidth == 0 && bandWidth == 0) {
        StretchMatToDC(dc, picture, &rect);
        return;
    }
    const RECT inner = ShadowBorderPictureRect(rect, frameWidth, bandWidth);
    // Without room not even the picture is painted.
    if (inner.right <= inner.left) return;
    const cv::Mat canvas = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top),
                                              picture.type(), frameWidth, frameColor, bandWidth, bandColor, opacity);
    const RECT outer = Grown(inner, frameWidth + bandWidth);
    PaintCanvasAround(dc, canvas, outer, frameWidth + bandWidth, picture.channels());
    StretchMatToDC(dc, picture, &inner);
}

// The opacity argument is unnamed and unused: the canvas is built with 1.0. The early returns
// leave rect as it came.
void DrawImageWithShadowBorder(HDC dc, CvvImage& image, RECT& rect, int frameWidth, COLORREF frameColor, int bandWidth,
                               COLORREF bandColor, double) {
    cv::Mat* picture = image.GetImage();
    if (!dc || !picture) return;
    frameWidth = std::max(frameWidth, 0);
    bandWidth = std::max(bandWidth, 0);
    if (frameWidth == 0 && bandWidth == 0) {
        image.DrawToHDC(dc, &rect);
        return;
    }
    const RECT inner = ShadowBorderPictureRect(rect, frameWidth, bandWidth);
    if (inner.right <= inner.left) return;
    const cv::Mat canvas = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top),
                                              picture->type(), frameWidth, frameColor, bandWidth, bandColor, 1.0);
    const RECT outer = Grown(inner, frameWidth + bandWidth);
    PaintCanvasAround(dc, canvas, outer, frameWidth + bandWidth, picture->channels());
    RECT target = inner;
    image.DrawToHDC(dc, &target);
    // Set last, from the unshrunk input. Passing the same variable in again would shrink the
    // picture once more.
    rect = inner;
}
