#include "platform/ocr_engine/EngineThreshold.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace fre {
namespace {

constexpr int kTile = 48;
// A global threshold that keeps this share of the adaptive layout's text
// lines has lost none worth the adaptive reading (layouts differ by a few
// line boxes' margins).
constexpr double kKeptArea = 0.97;
// Paper this bright against the page's usual (its median column) is lit.
constexpr double kLitPaper = 0.8;

// The area of the text lines the recogniser's layout finds.
double TextLineArea(tesseract::TessBaseAPI* api) {
    std::unique_ptr<tesseract::PageIterator> it(api->AnalyseLayout());
    double area = 0;
    if (!it) return area;
    do {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1))
            area += static_cast<double>(x1 - x0) * (y1 - y0);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return area;
}

// The picture and rule blocks of the recogniser's layout that lie on lit
// paper: every column under them has at least kLitPaper of the paper level
// of the page's median column. Where the paper itself is dark (a shadow, a
// smeared fold) the global layout calls text a picture.
std::vector<Box> PicturesOnLitPaper(tesseract::TessBaseAPI* api, const std::vector<int>& levels) {
    std::vector<Box> out;
    if (levels.empty()) return out;
    std::vector<int> sorted = levels;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double lit = kLitPaper * *middle;
    const int width = static_cast<int>(levels.size());
    std::unique_ptr<tesseract::PageIterator> it(api->AnalyseLayout());
    if (!it) return out;
    do {
        const tesseract::PolyBlockType type = it->BlockType();
        Box box;
        if (!(tesseract::PTIsImageType(type) || tesseract::PTIsLineType(type)) ||
            !it->BoundingBox(tesseract::RIL_BLOCK, &box.x0, &box.y0, &box.x1, &box.y1))
            continue;
        const auto first = levels.begin() + std::clamp(box.x0, 0, width);
        const auto last = levels.begin() + std::clamp(box.x1, 0, width);
        if (first < last && std::all_of(first, last, [&](int level) { return level >= lit; })) out.push_back(box);
    } while (it->Next(tesseract::RIL_BLOCK));
    return out;
}

}  // namespace

void SetPageThreshold(tesseract::TessBaseAPI* api, Pix* pix, bool global, double windowInches, int dpi) {
    api->SetVariable("thresholding_method", global ? "0" : "2");
    char window[32] = {};  // a point whatever the locale says
    std::to_chars(window, window + sizeof window - 1, global ? 0.33 : windowInches, std::chars_format::fixed, 4);
    api->SetVariable("thresholding_window_size", window);
    api->SetImage(pix);
    if (dpi > 0) api->SetSourceResolution(dpi);
}

ThresholdTiles CompareThresholds(Pix* global, Pix* adaptive) {
    ThresholdTiles out;
    if (!global || !adaptive || pixGetDepth(global) != 1 || pixGetDepth(adaptive) != 1) return out;
    const int w = std::min(pixGetWidth(global), pixGetWidth(adaptive));
    const int h = std::min(pixGetHeight(global), pixGetHeight(adaptive));
    const double size = kTile * kTile;
    for (int y = 0; y + kTile <= h; y += kTile) {
        for (int x = 0; x + kTile <= w; x += kTile) {
            BOX* box = boxCreate(x, y, kTile, kTile);
            l_int32 g = 0, a = 0;
            pixCountPixelsInRect(global, box, &g, nullptr);
            pixCountPixelsInRect(adaptive, box, &a, nullptr);
            boxDestroy(&box);
            const double ink = g / size, adaptiveInk = a / size;
            ++out.tiles;
            if (ink > 0.5 && adaptiveInk < 0.3) ++out.shadow;
            if (adaptiveInk > 0.03 && ink < 0.25 * adaptiveInk) ++out.faded;
        }
    }
    return out;
}

bool GlobalThresholdReads(tesseract::TessBaseAPI* api, Pix* plain, Pix* even, double windowInches, int dpi,
                          std::vector<Box>* pictures) {
    SetPageThreshold(api, plain, true, windowInches, dpi);
    Pix* global = api->GetThresholdedImage();
    SetPageThreshold(api, even, false, windowInches, dpi);
    Pix* adaptive = api->GetThresholdedImage();
    const ThresholdTiles tiles = CompareThresholds(global, adaptive);
    pixDestroy(&global);
    pixDestroy(&adaptive);
    if (tiles.tiles > 0 && tiles.shadow == 0 && tiles.faded == 0) {
        const double adaptiveArea = TextLineArea(api);
        SetPageThreshold(api, plain, true, windowInches, dpi);
        if (TextLineArea(api) >= kKeptArea * adaptiveArea) return true;
    }
    if (pictures) {
        SetPageThreshold(api, even, true, windowInches, dpi);
        *pictures = PicturesOnLitPaper(api, ColumnPaperLevels(plain));
    }
    SetPageThreshold(api, even, false, windowInches, dpi);
    return false;
}

}  // namespace fre
