// LibVGR handles, text lists and the software presenter.
#include "platform/camera_sdk/LibVGR.h"
#include "platform/camera_sdk/VgrDraw.h"
#include "platform/win/WinSurface.h"

#include <fontconfig/fontconfig.h>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// One line of overlay text as VGR_Text_Add stored it: pos lies between VGR_POS_TOP_LEFT and
// VGR_POS_BOTTOM_RIGHT, the colour parts and alpha between 0 and 255. A size of zero or less is
// kept as given and replaced by 20 when the text is drawn.
struct TextItem {
    int pos, size;
    std::string text;
    int timestamp, format, angle;
    cv::Scalar colour;  // B, G, R
    int alpha;
};

// The object behind a text list handle. The lock lets one thread add or clear texts while another
// renders.
struct TextList {
    std::mutex lock;
    std::vector<TextItem> items;
};

// Both the VGR_ and the GDI_ handles are this type, which is why they share Startup, Render and
// Cleanup. canvas and bgra are kept between frames so that frames of equal size reuse their
// memory. No lock guards it, so calls on one handle must not overlap.
struct Renderer {
    bool gdi = false;
    bool started = false;
    HWND window = nullptr;
    int width = 0, height = 0;
    cv::Mat canvas;  // BGR, window size
    cv::Mat bgra;
    vgr::TextPainter texts;
};

// Reads the clock at the moment of the call, so a time stamp moves on from frame to frame. Format
// 1 writes the date with slashes, 2 leaves it out, and other values use dashes.
std::string TimeText(int format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    const char* f = format == 1 ? "%Y/%m/%d %H:%M:%S" : format == 2 ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S";
    std::strftime(buffer, sizeof buffer, f, &tm);
    return buffer;
}

int Startup(Renderer* r, const char* font, int width, int height, HWND window) {
    if (!r || width <= 0 || height <= 0) return VGR_ERR_PARAM;
    r->window = window;
    r->width = width;
    r->height = height;
    // Load runs in either case, but its failure stops the start only when the caller named a font.
    // With a null or empty name the texts fall back to the built-in font and the start succeeds.
    if (!r->texts.Load(font ? font : "") && font && *font) return VGR_ERR_FONT;
    r->started = true;
    return VGR_OK;
}

int Render(Renderer* r, void* list1, void* list2, int panX, int panY, int count, const VGR_ITEM* items, int mode,
           int angle, int zoom, VGR_PICTURE* picture) {
    if (!r || !picture || !picture->pixels || picture->width <= 0 || picture->height <= 0) return VGR_ERR_PARAM;
    if (!r->started) return VGR_ERR_STATE;
    if (zoom <= 0) zoom = 100;
    int w = 0, h = 0;
    // The frame takes the window surface's present size, not the one given to Startup, so a
    // resized window is followed at the next call.
    VGR_GetTargetSize(r->window, picture->width, picture->height, &w, &h);
    try {
        // create keeps the memory when the size is unchanged. The order that follows decides what
        // covers what: picture, overlay, first text list, second text list.
        r->canvas.create(h, w, CV_8UC3);
        vgr::DrawView(*picture, panX, panY, angle, zoom, r->canvas);
        vgr::DrawOverlay(count, items, mode, cv::Size(picture->width, picture->height), panX, panY, angle, zoom,
                         r->canvas);
        if (list1) r->texts.Draw(list1, r->canvas);
        if (list2) r->texts.Draw(list2, r->canvas);
        cv::cvtColor(r->canvas, r->bgra, cv::COLOR_BGR2BGRA);
    } catch (const cv::Exception&) {
        return VGR_ERR_FAILED;
    } catch (const std::bad_alloc&) {
        return VGR_ERR_MEMORY;
    }
    SurfaceFrame frame;
    // The frame borrows the memory of bgra, which the next Render overwrites and Cleanup releases.
    // A receiver that wants to keep the picture has to copy it.
    frame.pixels = r->bgra.data;
    frame.width = w;
    frame.height = h;
    frame.stride = static_cast<int>(r->bgra.step);
    PresentToWindow(r->window, frame);  // no surface yet: nothing to show
    return VGR_OK;
}

// Drops the picture buffers but keeps the handle and its loaded font. Render then answers
// VGR_ERR_STATE until the handle is started again.
int Cleanup(Renderer* r) {
    if (!r) return VGR_ERR_PARAM;
    r->started = false;
    r->canvas.release();
    r->bgra.release();
    return VGR_OK;
}

}  // namespace

namespace vgr {

struct TextPainter::Impl {
    cv::Ptr<cv::freetype::FreeType2> face;
};

TextPainter::TextPainter() : impl_(std::make_unique<Impl>()) {}
TextPainter::~TextPainter() = default;

bool TextPainter::Load(const std::string& fontFile) {
    std::string path = fontFile;
    if (path.empty()) {
        char buffer[4096];
        if (VGR_GetSystemFont(buffer, sizeof buffer) != VGR_OK) {
            impl_->face.release();
            return false;
        }
        path = buffer;
    }
    try {
        // The member is replaced only after loadFontData has succeeded. On an OpenCV error an
        // earlier face is dropped as well, so Draw then uses the Hershey font and not the font of
        // a previous call.
        auto face = cv::freetype::createFreeType2();
        face->loadFontData(path, 0);
        impl_->face = face;
        return true;
    } catch (const cv::Exception&) {
        impl_->face.release();
        return false;
    }
}

// textList must be a non-null handle from VGR_Text_Create; Render tests for null before it calls.
void TextPainter::Draw(void* textList, cv::Mat& canvas) {
    auto* list = static_cast<TextList*>(textList);
    std::vector<TextItem> items;
    {
        // Drawing works on a copy, so VGR_Text_Add and VGR_Text_Clear wait for the copying and not
        // for the drawing.
        std::lock_guard g(list->lock);
        items = list->items;
    }
    std::map<int, int> stacked;  // pos -> height used so far
    for (const TextItem& it : items) {
        const std::string text = it.timestamp ? TimeText(it.format) + " " + it.text : it.text;
        if (text.empty()) continue;
        const int size = it.size > 0 ? it.size : 20;
        int baseline = 0;
        cv::Size extent;
        if (impl_->face) {
            extent = impl_->face->getTextSize(text, size, -1, &baseline);
        } else {
            // Hershey letters take a scale and not a pixel size: size 20 gives 20 / 30 = 0.67. The
            // putText call below has to use the same factor, or the measured extent no longer fits
            // the text.
            extent = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, size / 30.0, 1, &baseline);
        }
        const int margin = 8;
        // This refers into the map, so the addition below reaches the next item with the same pos.
        // A pos seen for the first time starts at 0.
        int& used = stacked[it.pos];
        const bool bottom = it.pos >= VGR_POS_BOTTOM_LEFT;
        int x = margin;
        if (it.pos == VGR_POS_TOP || it.pos == VGR_POS_BOTTOM || it.pos == VGR_POS_CENTER)
            x = (canvas.cols - extent.width) / 2;
        else if (it.pos == VGR_POS_TOP_RIGHT || it.pos == VGR_POS_BOTTOM_RIGHT)
            x = canvas.cols - extent.width - margin;
        // Top and centre items stack downwards, bottom items upwards. With an extent of 15 and a
        // baseline of 5, the first top item gets y = 8 + 15 = 23, used becomes 24 and an equal
        // second item gets 47. On a canvas of 240 rows the same two at the bottom get 227 and 203.
        int y;  // text baseline
        if (it.pos == VGR_POS_CENTER)
            y = (canvas.rows + extent.height) / 2 + used;
        else if (bottom)
            y = canvas.rows - margin - baseline - used;
        else
            y = margin + extent.height + used;
        used += extent.height + baseline + 4;
        // Assigning a cv::Mat shares its pixels, so text goes straight into canvas unless the
        // blend below points target at the copy.
        cv::Mat target = canvas;
        cv::Mat layer;
        const bool blend = it.alpha < 255;
        if (blend) {
            layer = canvas.clone();
            target = layer;
        }
        if (impl_->face)
            impl_->face->putText(target, text, cv::Point(x, y), size, it.colour, -1, cv::LINE_AA, true);
        else
            cv::putText(target, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, size / 30.0, it.colour, 1,
                        cv::LINE_AA);
        if (blend) {
            // Away from the letters, layer equals canvas and the two weights add up to 1, so those
            // pixels keep their value. Alpha 128 gives a = 0.50, an even mix; alpha 0 leaves the
            // text invisible.
            const double a = std::max(0, it.alpha) / 255.0;
            cv::addWeighted(layer, a, canvas, 1 - a, 0, canvas);
        }
    }
}

}  // namespace vgr

void* VGR_Create() { return new (std::nothrow) Renderer; }
int VGR_IsSupport(void* renderer) { return renderer ? VGR_ERR_UNSUPPORTED : VGR_ERR_PARAM; }
// The size is not passed in: buffer must have room for 256 bytes.
int VGR_GetVersion(void* renderer, char* buffer) {
    if (!renderer || !buffer) return VGR_ERR_PARAM;
    std::snprintf(buffer, 256, "software renderer 1.0 (no OpenGL)");
    return VGR_OK;
}
int VGR_Startup(void* renderer, int, int width, int height, HWND window) {
    return Startup(static_cast<Renderer*>(renderer), nullptr, width, height, window);
}
int VGR_StartupEx(void* renderer, const char* fontFile, int, int width, int height, HWND window) {
    return Startup(static_cast<Renderer*>(renderer), fontFile, width, height, window);
}
int VGR_Render(void* renderer, void* textList1, void* textList2, int panX, int panY, int itemCount,
               const VGR_ITEM* items, int overlayMode, int angle, int zoom, VGR_PICTURE* picture) {
    return Render(static_cast<Renderer*>(renderer), textList1, textList2, panX, panY, itemCount, items, overlayMode,
                  angle, zoom, picture);
}
int VGR_Cleanup(void* renderer) { return Cleanup(static_cast<Renderer*>(renderer)); }
int VGR_Delete(void* renderer) {
    // The members free their own buffers and font, so VGR_Cleanup need not come first.
    if (!renderer) return VGR_ERR_PARAM;
    delete static_cast<Renderer*>(renderer);
    return VGR_OK;
}

void* GDI_Create() {
    auto* r = new (std::nothrow) Renderer;
    if (r) r->gdi = true;
    return r;
}
int GDI_Startup(void* renderer, int width, int height, HWND window) {
    return Startup(static_cast<Renderer*>(renderer), nullptr, width, height, window);
}
int GDI_Render(void* renderer, void* textList1, void* textList2, int panX, int panY, int itemCount,
               const VGR_ITEM* items, int overlayMode, int angle, int zoom, VGR_PICTURE* picture) {
    return Render(static_cast<Renderer*>(renderer), textList1, textList2, panX, panY, itemCount, items, overlayMode,
                  angle, zoom, picture);
}
int GDI_Cleanup(void* renderer) { return Cleanup(static_cast<Renderer*>(renderer)); }
int GDI_Delete(void* renderer) { return VGR_Delete(renderer); }

void* VGR_Text_Create() { return new (std::nothrow) TextList; }

int VGR_Text_Add(void* list, int pos, int size, const char* text, int timestamp, int format, int angle, int red,
                 int green, int blue, int alpha) {
    auto* l = static_cast<TextList*>(list);
    if (!l || !text) return VGR_ERR_PARAM;
    if (pos < VGR_POS_TOP_LEFT || pos > VGR_POS_BOTTOM_RIGHT) pos = VGR_POS_TOP_LEFT;
    // Brings a colour part into 0 to 255: -5 becomes 0 and 300 becomes 255. The parts arrive as
    // red, green, blue and are stored in reverse, as the BGR canvas needs them.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    std::lock_guard g(l->lock);
    try {
        l->items.push_back({pos, size, text, timestamp, format, angle,
                            cv::Scalar(clamp(blue), clamp(green), clamp(red)), clamp(alpha)});
    } catch (...) {
        return VGR_ERR_MEMORY;
    }
    return VGR_OK;
}

int VGR_Text_Clear(void* list) {
    auto* l = static_cast<TextList*>(list);
    if (!l) return VGR_ERR_PARAM;
    std::lock_guard g(l->lock);
    l->items.clear();
    return VGR_OK;
}

// The lock lives inside the list and cannot guard its deletion, so no other thread may still be
// using the list.
int VGR_Text_Delete(void* list) {
    if (!list) return VGR_ERR_PARAM;
    delete static_cast<TextList*>(list);
    return VGR_OK;
}

void VGR_GetTargetSize(HWND window, int pictureWidth, int pictureHeight, int* width, int* height) {
    int w = 0, h = 0;
    if (!GetWindowSurfaceSize(window, &w, &h) || w <= 0 || h <= 0) {
        w = 1280;
        // Without a usable surface the frame is 1280 wide and keeps the picture's proportions: 640
        // x 480 gives 1280 * 480 / 640 = 960 rows. The lower bound of 1 keeps a very flat picture
        // from getting no rows.
        h = pictureWidth > 0 ? std::max(1, 1280 * pictureHeight / pictureWidth) : 960;
    }
    *width = w;
    *height = h;
}

int VGR_GetSystemFont(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return VGR_ERR_PARAM;
    buffer[0] = 0;
    static std::mutex lock;  // fontconfig's configuration is not thread-safe to set up
    std::lock_guard g(lock);
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return VGR_ERR_FONT;
    int rc = VGR_ERR_FONT;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* file = nullptr;
        // file points into match, so the path has to be copied out before match is destroyed. A
        // path that does not fit with its closing zero counts as a failure and is not cut short;
        // buffer then stays empty.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
            std::strlen(reinterpret_cast<const char*>(file)) < static_cast<std::size_t>(capacity)) {
            std::snprintf(buffer, static_cast<std::size_t>(capacity), "%s", reinterpret_cast<const char*>(file));
            rc = VGR_OK;
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return rc;
}

const char* VGR_GetErrorStr(int code) {
    switch (code) {
        case VGR_OK:
            return "success";
        case VGR_ERR_FAILED:
            return "drawing failed";
        case VGR_ERR_PARAM:
            return "invalid parameter";
        case VGR_ERR_STATE:
            return "the renderer is not started";
        case VGR_ERR_UNSUPPORTED:
            return "OpenGL rendering is not available";
        case VGR_ERR_MEMORY:
            return "out of memory";
        case VGR_ERR_FONT:
            return "the font cannot be loaded";
        default:
            return "unknown error";
    }
}
