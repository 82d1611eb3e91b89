/*
 * Translates a colour mode to and from the numbers and names used elsewhere, by one constant table
 * with a row per mode. Outward functions fetch the row with RowOf and return one column; inward
 * ones hand Find a test on one column and get the row's mode or none. Grab values need an extra
 * step, since the seal has two of them. Nothing here changes state, so calls may come in any
 * order.
 */
#include "core/ColorMode.h"

#include "core/NameGroups.h"
#include "platform/pagora/Pagora.h"

#include <iterator>

namespace {

// One row per mode: its number or name in each of the spaces it travels in.
struct ColorModeRow {
    ColorMode mode;
    int pagoraType;
    const char* scanOption;
    const char* pictureOption;
    int processType;
    const char* batchOption;
    int grabValue;  // red stamps for the seal
};

// Entries within a column must differ, because Find stops at the first match and a later mode with
// the same entry could not be reached. Numbers of different columns are not interchangeable: Auto
// is stored as 7 but is process type 10 and grab value 8.
constexpr ColorModeRow kRows[] = {
    {ColorMode::Unchanged, PG_COLOR_UNCHANGED, "model_unchanged", "pic_unchanged", 12, "BatchUnchanged", 0},
    {ColorMode::Color, PG_COLOR_ENHANCE, "model_color", "pic_color", 3, "BatchCol", 1},
    {ColorMode::Shading, PG_COLOR_SHADING, "model_shading", "pic_shading", 4, "BatchShading", 2},
    {ColorMode::Seal, PG_COLOR_SEAL, "model_seal", "pic_seal", 5, "BatchSeal", 3},
    {ColorMode::Grey, PG_COLOR_GREY, "model_gray", "pic_gray", 6, "BatchGray", 4},
    {ColorMode::Threshold, PG_COLOR_BW, "model_throld", "pic_throld", 7, "BatchBW", 5},
    {ColorMode::Auto, PG_COLOR_AUTO, "model_auto", "pic_auto", 10, "BatchAuto", 8},
};
// Stops the build when a mode is added to kColorModes without a row; it compares the counts, not
// the modes themselves.
static_assert(std::size(kRows) == std::size(kColorModes));

constexpr int kBlueSealGrab = 9;

const ColorModeRow& RowOf(ColorMode mode) {
    for (const ColorModeRow& row : kRows)
        if (row.mode == mode) return row;
    // Reached for an enum value without a row, such as a cast 6, which is then handled as
    // Unchanged.
    return kRows[0];
}

template <class Match>
std::optional<ColorMode> Find(Match match) {
    for (const ColorModeRow& row : kRows)
        if (match(row)) return row.mode;
    return std::nullopt;
}

}  // namespace

std::optional<ColorMode> ColorModeFromValue(int value) {
    // A search instead of a cast, so that 6 gives none and not a nameless enum value.
    return Find([value](const ColorModeRow& row) { return ColorModeValue(row.mode) == value; });
}

int PagoraColorType(ColorMode mode) { return RowOf(mode).pagoraType; }

std::optional<ColorMode> ColorModeFromPagoraType(int type) {
    return Find([type](const ColorModeRow& row) { return row.pagoraType == type; });
}

const char* ScanColorModeOption(ColorMode mode) { return RowOf(mode).scanOption; }

std::optional<ColorMode> ColorModeFromScanOption(const std::string& name) {
    return Find([&name](const ColorModeRow& row) { return name == row.scanOption; });
}

const char* PictureColorModeOption(ColorMode mode) { return RowOf(mode).pictureOption; }

std::optional<ColorMode> ColorModeFromPictureOption(const std::string& name) {
    return Find([&name](const ColorModeRow& row) { return CompareNoCase(name, row.pictureOption) == 0; });
}

int ColorModeProcessType(ColorMode mode) { return RowOf(mode).processType; }

std::optional<ColorMode> ColorModeFromProcessType(int type) {
    return Find([type](const ColorModeRow& row) { return row.processType == type; });
}

const char* BatchColorModeOption(ColorMode mode) { return RowOf(mode).batchOption; }

std::optional<ColorMode> ColorModeFromBatchOption(const std::string& name) {
    return Find([&name](const ColorModeRow& row) { return name == row.batchOption; });
}

int GrabColorValue(GrabColor color) {
    if (color.mode == ColorMode::Seal && color.blueStamp) return kBlueSealGrab;
    return RowOf(color.mode).grabValue;
}

std::optional<GrabColor> GrabColorFromValue(int value) {
    // Handled before the table, whose seal row holds just the red value 3; a search for 9 finds no
    // row.
    if (value == kBlueSealGrab) return GrabColor{ColorMode::Seal, true};
    if (auto mode = Find([value](const ColorModeRow& row) { return row.grabValue == value; }))
        return GrabColor{*mode, false};
    return std::nullopt;
}

bool HasIntensityLevel(ColorMode mode) {
    return mode == ColorMode::Shading || mode == ColorMode::Seal || mode == ColorMode::Threshold;
}
