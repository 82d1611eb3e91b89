// The presenter window's rules that need no window.
#include "scan/PresenterRules.h"

#include "core/PublicData.h"
#include "scan/CaptureNaming.h"

#include <algorithm>
#include <cstdio>

std::string PresenterFilePath(const std::string& folder, const std::string& prefix, const std::tm& local,
                              const std::string& ext) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A translated prefix goes into a path: no separators, control characters or leading dots.
    const std::string safe = BarcodeFileTitle(prefix, 64);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give 2024_03.
    std::snprintf(stamp, sizeof stamp, "%d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return CPublicData::MakeUniqueFileName(dir + "/" + safe + stamp, ext);
}

std::string PresenterTimeText(std::int64_t elapsedMs) {
    // A negative time counts as 0. 3,725,000 ms give "( 01:02:05", whose bracket PresenterSizeText
    // closes.
    const std::int64_t s = std::max<std::int64_t>(0, elapsedMs / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "( %02lld:%02d:%02d", static_cast<long long>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}

std::string PresenterSizeText(std::uint64_t bytes) {
    char text[48];
    // 1,572,864 bytes divided by 1,048,576 give " / 1.50MB )".
    std::snprintf(text, sizeof text, " / %4.2fMB )", static_cast<double>(static_cast<float>(bytes) / 1048576.0f));
    return text;
}

// The division is a whole-number one: 1 to 4 give 1, 5 gives 2 and 100 gives 21.
int PenWidthOfSlider(int value) { return std::clamp(value, 1, 100) / 5 + 1; }

// Drops the alpha and swaps red and blue: 0xFF112233 becomes 0x00332211.
std::uint32_t SkinColourToPen(std::uint32_t argb) {
    const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r | (g << 8) | (b << 16);
}

// bgr carries no alpha, so a translucent skin colour comes back opaque after both conversions.
std::uint32_t PenColourToSkin(std::uint32_t bgr) {
    const std::uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

int LineTypeOfItem(int item) { return item == 0 ? 4 : item == 1 ? 5 : 6; }

std::string LineTypeImage(int lineType) {
    // The strips are 20 pixels high and lie one below the other: type 5 takes rows 40 to 60.
    const int top = lineType == 4 ? 20 : lineType == 5 ? 40 : 60;
    return "file='../comb_bak140.png' source='0," + std::to_string(top) + ",139," + std::to_string(top + 20) + "'";
}

std::string FaceNameForFont(const std::string& face) {
    constexpr std::size_t kMax = 31;
    if (face.size() <= kMax) return face;
    // Eleven 3-byte characters make 33 bytes; byte 31 is inside the eleventh, so the cut moves
    // back to 30 and ten remain.
    std::size_t end = kMax;
    // Back to the start of a character (continuation bytes are 10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(face[end]) & 0xC0) == 0x80) --end;
    return face.substr(0, end);
}

// A value above 2000 thus becomes the automatic setting.
int ClampExposure(int value) { return std::clamp(value, 1, kAutoExposure); }
