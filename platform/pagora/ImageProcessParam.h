#pragma once
// The 88-byte processing-parameter block (22 little-endian int32) that travels
// in the image-processing server's requests, is kept per picture, and is
// handed to the image-algorithm library.
#include <cstddef>
#include <cstdint>

struct ImageProcessParam {
    std::int32_t nParam00;           // passed through
    std::int32_t nParam04;           // passed through
    std::int32_t nParam08;           // colour sub-mode / intensity level (1..5)
    std::int32_t nParam12;           // colour variant: seal 1 red, 2 blue
    std::int32_t ResolW;             // passed through
    std::int32_t nTypeColor;         // colour mode, see PG_COLOR_*
    std::int32_t nTypeFingerRemove;  // 0 none, 2 remove, 3 remove (other setting)
    std::int32_t nJpegQuality;       // JPEG quality of the outputs (0 = library default)
    std::int32_t nParam32;           // passed through
    std::int32_t ExW;                // -1 for a cut by points, else 0
    std::int32_t ExH;                // -1 for a cut by points, else 0
    std::int32_t nCornerWhite;       // paint the corners outside the page white
    std::int32_t nTypeFingerGlove;   // 1: fingers are gloved
    std::int32_t isRotateByOri;      // rotate by detected text orientation
    std::int32_t isPageFilling;      // fill torn/missing page corners
    std::int32_t nParam60;
    std::int32_t nParam64;
    std::int32_t nParam68;
    std::int32_t nParam72;
    std::int32_t nParam76;           // 2 in every block the callers send
    std::int32_t isRepairBlackEdge;  // repair black edges along the cut
    std::int32_t nParam84;
};
static_assert(sizeof(ImageProcessParam) == 88);
static_assert(offsetof(ImageProcessParam, nTypeColor) == 20);
static_assert(offsetof(ImageProcessParam, nJpegQuality) == 28);
static_assert(offsetof(ImageProcessParam, ExW) == 36);
static_assert(offsetof(ImageProcessParam, nCornerWhite) == 44);
static_assert(offsetof(ImageProcessParam, nParam76) == 76);
static_assert(offsetof(ImageProcessParam, isRepairBlackEdge) == 80);

// The values a freshly initialised request holds.
constexpr ImageProcessParam PresetImageProcessParam() {
    ImageProcessParam p{};
    p.nParam00 = 10;
    p.nParam04 = 300;
    p.nParam12 = 1;
    p.nTypeColor = 1;
    p.nTypeFingerRemove = 2;
    p.nJpegQuality = 70;
    return p;
}
