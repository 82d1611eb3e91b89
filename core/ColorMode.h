#pragma once
// The colour modes a picture can be converted into, and the numbers and
// names each of them travels as. The integers stored in records, settings
// and parameter blocks stay integers; code that decides by mode converts
// them here and names the mode.
#include <optional>
#include <string>

// Each mode's value is the one stored (a record's nColorMode,
// g_nScanColorMode, the windows' m_nColorMode); there is no 6.
enum class ColorMode { Unchanged = 0, Color = 1, Shading = 2, Seal = 3, Grey = 4, Threshold = 5, Auto = 7 };

// Every mode, in the order of their stored values.
inline constexpr ColorMode kColorModes[] = {ColorMode::Unchanged, ColorMode::Color, ColorMode::Shading,
                                            ColorMode::Seal,      ColorMode::Grey,  ColorMode::Threshold,
                                            ColorMode::Auto};

// The stored value, and the mode of one; none for a value that is no mode.
constexpr int ColorModeValue(ColorMode mode) { return static_cast<int>(mode); }
std::optional<ColorMode> ColorModeFromValue(int value);
// Whether a stored value is the given mode.
inline bool IsColorMode(int value, ColorMode mode) { return ColorModeFromValue(value) == mode; }

// The image-algorithm library's mode (PG_COLOR_*, the parameter block's
// nTypeColor).
int PagoraColorType(ColorMode mode);
std::optional<ColorMode> ColorModeFromPagoraType(int type);

// The scan window's options and the ScanModel_Name setting: "model_color" ...
const char* ScanColorModeOption(ColorMode mode);
std::optional<ColorMode> ColorModeFromScanOption(const std::string& name);

// The main window's colour-mode options, compared without case:
// "pic_color" ...
const char* PictureColorModeOption(ColorMode mode);
std::optional<ColorMode> ColorModeFromPictureOption(const std::string& name);

// The process type of the main window's save dialog that converts into the
// mode: 3 colour ... 12 unchanged (the return to the unconverted page).
int ColorModeProcessType(ColorMode mode);
std::optional<ColorMode> ColorModeFromProcessType(int type);

// The batch colour-mode window's options: "BatchCol" ...
const char* BatchColorModeOption(ColorMode mode);
std::optional<ColorMode> ColorModeFromBatchOption(const std::string& name);

// The colour argument of a grab in the camera library: the mode, and for
// the seal whether the stamps are blue (9) rather than red (3); auto is 8.
struct GrabColor {
    ColorMode mode = ColorMode::Color;
    bool blueStamp = false;
};
int GrabColorValue(GrabColor color);
std::optional<GrabColor> GrabColorFromValue(int value);

// The seal's stamp variant of the parameter block (nParam12): 1 red, 2 blue.
inline int SealStampVariant(bool blueStamp) { return blueStamp ? 2 : 1; }

// The modes that take an intensity level: shading, seal and threshold.
bool HasIntensityLevel(ColorMode mode);
