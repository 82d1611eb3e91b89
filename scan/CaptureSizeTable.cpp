/*
 * Turns a device's Resolution, name and family into the size the camera is opened at, the size its
 * pictures are brought to and the ratio stored with them. CaptureSizesForDevice takes the table
 * row for a listed device or the last offered size for an unlisted one, then lets a chosen size
 * replace the result. SizeTakenForStills separately answers which size a request ends up with.
 * Both rely on the offered list being sorted smallest first, since they take its last entry as the
 * largest.
 */
#include "scan/CaptureSizeTable.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Compares whole strings, case included, so "DM7" does not match "DM75".
bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

void Set(CaptureSizes* s, int ow, int oh, int pw, int ph, float ratio) {
    s->outputWidth = ow;
    s->outputHeight = oh;
    s->openWidth = pw;
    s->openHeight = ph;
    s->scaleRatio = ratio;
}

}  // namespace

// Each case gives output size, open size and ratio: 800 with DM75 opens at 2592 x 1944 for
// pictures of 3264 x 2448, and 3264 / 2592 gives 1.2592592.
bool ChooseCaptureSizes(int r, const std::string& name, int family, CaptureSizes* s) {
    // The range keeps r x 10,000 at or below 100,000,000 and the computed height at 86 or more, so
    // the division in the default case never meets zero.
    if (!s || r < 1 || r > 10000) return false;
    switch (r) {
        case 500:
            Set(s, 2592, 1944, 2592, 1944, 1.0f);
            break;
        case 800:
            if (NameIn(name, {"DM75", "DM47"}))
                Set(s, 3264, 2448, 2592, 1944, 1.2592592f);
            else
                Set(s, 3264, 2448, 3264, 2448, 1.0f);
            break;
        case 1000:
            if (NameIn(name, {"DM56", "DM49", "DM52", "DM76", "DM77", "DM78", "DM79", "DM80", "DM73"}))
                Set(s, 3672, 2754, 2592, 1944, 1.4166666f);
            else
                Set(s, 3672, 2754, 3264, 2448, 1.125f);
            break;
        case 1200:
            if (family != 8)
                Set(s, 4032, 3024, 3264, 2448, 1.2352941f);
            else if (NameIn(name, {"DM84", "DM92", "DM93", "DM83", "DM91"}))
                Set(s, 4000, 3000, 3264, 2448, 1.2254902f);
            else
                Set(s, 4000, 3000, 4000, 3000, 1.0f);
            break;
        case 1300:
            Set(s, 4160, 3120, 4160, 3120, 1.0f);
            break;
        case 1400:
            Set(s, 4320, 3240, 4320, 3240, 1.0f);
            break;
        case 1500:
            Set(s, 4480, 3360, 3264, 2448, 1.372549f);
            break;
        case 1600:
            if (name == "DM17")
                Set(s, 4608, 3456, 3264, 2448, 1.4117647f);
            else if (NameIn(name, {"DM86", "DM87", "DM88", "DM89", "DM90"}))
                Set(s, 4608, 3456, 4000, 3000, 1.152f);
            else
                Set(s, 4608, 3456, 4608, 3456, 1.0f);
            break;
        case 1800:
            if (name == "DM66")
                Set(s, 4896, 3672, 4000, 3000, 1.224f);
            else
                Set(s, 4896, 3672, 4608, 3456, 1.0625f);
            break;
        case 2000:
            Set(s, 5248, 3936, 4608, 3456, 1.1398889f);
            break;
        case 2200:
            Set(s, 5440, 4080, 4608, 3456, 1.1805556f);
            break;
        case 2400:
            Set(s, 5696, 4272, 4608, 3456, 1.2361112f);
            break;
        case 2500:
            Set(s, 5824, 4368, 4608, 3456, 1.2638888f);
            break;
        case 2600:
            if (name == "DM35")
                Set(s, 5888, 4416, 3264, 2448, 1.8039216f);
            else
                Set(s, 5888, 4416, 4608, 3456, 1.2777778f);
            break;
        case 2800:
            Set(s, 6144, 4608, 4608, 3456, 1.3333334f);
            break;
        default: {
            // A 4:3 picture of R x 10,000 pixels, in single precision.
            const long long pixels = static_cast<long long>(r) * 10000;
            // For r = 300 there are 3,000,000 pixels: the root of 2,250,000 gives height 1500, and
            // 3,000,000 / 1500 gives width 2000. Both casts cut off the fraction.
            const int h = static_cast<int>(std::sqrt(static_cast<float>(pixels / 4 * 3)));
            const int w = static_cast<int>(static_cast<float>(pixels) / static_cast<float>(h));
            Set(s, w, h, 2592, 1944, static_cast<float>(w) / 2592.0f);
            break;
        }
    }
    return true;
}

CaptureSize SizeTakenForStills(const std::vector<CaptureSize>& offered, const CaptureSize& asked) {
    // back() on an empty vector is undefined, so this test has to come first.
    if (offered.empty()) return {};
    if (std::find(offered.begin(), offered.end(), asked) != offered.end()) return asked;
    return offered.back();
}

CaptureSizes CaptureSizesForDevice(int resolution, const std::string& name, int family, bool listed,
                                   const std::vector<CaptureSize>& offered, const CaptureSize& chosen) {
    CaptureSizes s;
    if (listed) {
        if (!ChooseCaptureSizes(resolution, name, family, &s)) {
            s = CaptureSizes{};
            // The output starts as 0 x 0 and has to be filled from the open size, here 2592 x
            // 1944.
            s.outputWidth = s.openWidth;
            s.outputHeight = s.openHeight;
        }
    } else if (!offered.empty()) {
        Set(&s, offered.back().width, offered.back().height, offered.back().width, offered.back().height, 1.0f);
    } else {
        s.outputWidth = s.openWidth;
        s.outputHeight = s.openHeight;
    }
    const bool isOffered = std::find(offered.begin(), offered.end(), chosen) != offered.end();
    // Comparing with the open size, not the output, keeps the table's scaling: for DM75 at 800 a
    // chosen 2592 x 1944 still gives 3264 x 2448, while a chosen 1600 x 1200 becomes both sizes.
    if (isOffered && (chosen.width != s.openWidth || chosen.height != s.openHeight))
        Set(&s, chosen.width, chosen.height, chosen.width, chosen.height, 1.0f);
    return s;
}
