#pragma once
// Which threshold reads a page under adaptive binarization: Tesseract's own
// global one (Otsu) where the light allows, else the adaptive one (Sauvola)
// on the page with the light of its columns evened.
#include "platform/ocr_engine/EnginePicture.h"
#include "platform/ocr_engine/OcrModel.h"

#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace fre {

// The two binarizations of one page compared tile by tile: tiles the global
// threshold paints (almost) black where the adaptive one sees paper and
// print (a shadow), and tiles where it keeps under a quarter of the
// adaptive one's ink (faded print).
struct ThresholdTiles {
    int tiles = 0, shadow = 0, faded = 0;
};
ThresholdTiles CompareThresholds(Pix* global, Pix* adaptive);

// Hands the recogniser the page under the global threshold (Otsu) or the
// adaptive one (Sauvola, with its window in inches); dpi 0 leaves the
// resolution to Tesseract.
void SetPageThreshold(tesseract::TessBaseAPI* api, Pix* pix, bool global, double windowInches, int dpi);

// True when the global threshold reads the page as well: no shadow or faded
// tiles, and its layout finds at least the text lines (by area) the
// adaptive one finds. The recogniser is left holding the page it chose:
// `plain` under thresholding_method 0 when true, `even` under 2 with the
// window when false. When false, `pictures` (if given) receives what the
// global threshold's layout of `even` finds to be pictures and rules
// (figures, plots, drawings) on lit paper: the adaptive threshold's layout
// reads some of them as text, the global one leaves them out as the
// tesseract program does; on the page with its column light evened, a
// gutter shadow is no picture.
bool GlobalThresholdReads(tesseract::TessBaseAPI* api, Pix* plain, Pix* even, double windowInches, int dpi,
                          std::vector<Box>* pictures = nullptr);

}  // namespace fre
