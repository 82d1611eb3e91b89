/*
 * Defines the process-wide scan values with their start-up defaults and converts styles and colour
 * modes between numbers and stored names. Both style functions search one table, so the two
 * directions cannot drift apart, while colour modes go through the ColorMode conversions. Unknown
 * input gives a marker and not an error.
 */
#include "core/ScanSettings.h"

#include "core/ColorMode.h"

#include <array>
#include <utility>

int g_nScanStyle = 2;
int g_nScanColorMode = ColorModeValue(ColorMode::Color);
std::uint8_t g_bSmartCutPositive = 1;
int g_nFingerRemoval = 1;
int g_nCornerWhite = 0;
int g_nRepairBlackEdge = 1;
int g_nRotateByOrientation = 0;
int g_bMultiTarget = 0;
int g_nPicStorageQuality = 2;

int g_nLastScanMode = 0;
int g_nRescanIndex = 0;
long long g_llScanContinuation = -1;
int g_bFileListBuilt = 0;
int g_bSynthesisSecondSide = 0;
int g_nSynthesisPaper = 0;
int g_nSynthesisOrientation = 0;
int g_nPageFilling = 0;
int g_bNoCotPrompt = 1;
int g_nVideoFrameWidth = 1920;
int g_nVideoPreviewWidth = 1920;
int g_nVideoPreviewHeight = 1080;
int g_bVideoRecording = 0;
int g_nVideoFrameHeight = 1080;
int g_nPendingSplitIndexA = -1;
int g_nPendingSplitIndexB = -1;
int g_nCustomDpi = -1;
std::vector<std::int32_t> g_vecItemSecondSide;
std::string g_strDeviceAudioName;
std::string g_strDeviceVid;
ScanAreaRect g_rcScanArea;

namespace {

// The settings file holds these names, so renaming one makes settings already stored under it read
// back as 0.
constexpr std::array<std::pair<int, const char*>, 5> kStyles{{{1, "style_mulPage"},
                                                              {2, "style_singlePage"},
                                                              {3, "style_srcPage"},
                                                              {4, "style_Synthesis"},
                                                              {5, "style_areaScansPage"}}};

}  // namespace

std::string ScanStyleName(int style) {
    for (const auto& [value, name] : kStyles)
        if (value == style) return name;
    return {};
}

// The comparison is exact, letter case included.
int ScanStyleValue(const std::string& name) {
    for (const auto& [value, text] : kStyles)
        if (name == text) return value;
    return 0;
}

int ScanColorModeValue(const std::string& name) {
    const std::optional<ColorMode> mode = ColorModeFromScanOption(name);
    // The marker is -1 because 0 is itself a colour mode (unchanged).
    return mode ? ColorModeValue(*mode) : -1;
}

std::string ScanColorModeName(int value) {
    const std::optional<ColorMode> mode = ColorModeFromValue(value);
    return mode ? ScanColorModeOption(*mode) : std::string();
}
