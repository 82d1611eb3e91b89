/*
 * Checks the colour-mode conversions against a second table written out by hand. The first test
 * walks that table through each conversion and back, the second feeds in values and names that
 * belong to no mode, and the third covers the stamp colour, which the table leaves out. The tests
 * share only constant data and can run in any order.
 */
#include "core/ColorMode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Each mode as records, settings, windows and the camera library spell it.
// These values are stored in files and sent between processes: they must
// not move.
struct Spelling {
    ColorMode mode;
    int value;
    int pagoraType;
    const char* scanOption;
    const char* pictureOption;
    int processType;
    const char* batchOption;
    int grabValue;
};

// Plain numbers are used even where the code has PG_COLOR constants, so a changed constant fails
// the test instead of changing both sides alike. A new mode needs a row here as well as in the
// table under test.
constexpr Spelling kSpellings[] = {
    {ColorMode::Unchanged, 0, 0, "model_unchanged", "pic_unchanged", 12, "BatchUnchanged", 0},
    {ColorMode::Color, 1, 1, "model_color", "pic_color", 3, "BatchCol", 1},
    {ColorMode::Shading, 2, 2, "model_shading", "pic_shading", 4, "BatchShading", 2},
    {ColorMode::Seal, 3, 3, "model_seal", "pic_seal", 5, "BatchSeal", 3},
    {ColorMode::Grey, 4, 4, "model_gray", "pic_gray", 6, "BatchGray", 4},
    {ColorMode::Threshold, 5, 5, "model_throld", "pic_throld", 7, "BatchBW", 5},
    {ColorMode::Auto, 7, 7, "model_auto", "pic_auto", 10, "BatchAuto", 8},
};

TEST(ColorMode, EverySpellingMapsToItsModeAndBack) {
    // A set drops duplicates, so the size check fails if kColorModes repeats a mode as well as if
    // it lacks one.
    std::set<ColorMode> listed(std::begin(kColorModes), std::end(kColorModes));
    ASSERT_EQ(listed.size(), std::size(kSpellings));
    for (const Spelling& s : kSpellings) {
        // Adds the row's scan name to a failure message, which would otherwise not tell which mode
        // failed.
        SCOPED_TRACE(s.scanOption);
        EXPECT_TRUE(listed.count(s.mode));
        EXPECT_EQ(ColorModeValue(s.mode), s.value);
        EXPECT_EQ(ColorModeFromValue(s.value), s.mode);
        EXPECT_TRUE(IsColorMode(s.value, s.mode));
        EXPECT_EQ(PagoraColorType(s.mode), s.pagoraType);
        EXPECT_EQ(ColorModeFromPagoraType(s.pagoraType), s.mode);
        EXPECT_STREQ(ScanColorModeOption(s.mode), s.scanOption);
        EXPECT_EQ(ColorModeFromScanOption(s.scanOption), s.mode);
        EXPECT_STREQ(PictureColorModeOption(s.mode), s.pictureOption);
        EXPECT_EQ(ColorModeFromPictureOption(s.pictureOption), s.mode);
        EXPECT_EQ(ColorModeProcessType(s.mode), s.processType);
        EXPECT_EQ(ColorModeFromProcessType(s.processType), s.mode);
        EXPECT_STREQ(BatchColorModeOption(s.mode), s.batchOption);
        EXPECT_EQ(ColorModeFromBatchOption(s.batchOption), s.mode);
        // With blueStamp false the seal gives its red value 3, the one in the table.
        EXPECT_EQ(GrabColorValue({s.mode, false}), s.grabValue);
        const std::optional<GrabColor> grab = GrabColorFromValue(s.grabValue);
        // Ends the test here if there is no value, since the next lines dereference the optional.
        ASSERT_TRUE(grab);
        EXPECT_EQ(grab->mode, s.mode);
        EXPECT_FALSE(grab->blueStamp);
    }
}

TEST(ColorMode, NumbersAndNamesOfNoModeGiveNone) {
    // There is no mode 6; 1, 2 and 9 are the dialog's other operations.
    for (int value : {-1, 6, 8, 12}) EXPECT_FALSE(ColorModeFromValue(value)) << value;
    for (int type : {-1, 6, 8}) EXPECT_FALSE(ColorModeFromPagoraType(type)) << type;
    // These are the gaps around the valid process types 3 to 7, 10 and 12.
    for (int type : {0, 1, 2, 8, 9, 11, 13}) EXPECT_FALSE(ColorModeFromProcessType(type)) << type;
    // 7 is Auto's stored value but no grab value, so a mix-up of the two columns would show here.
    // 9 is absent from the list because it means the blue seal.
    for (int grab : {-1, 6, 7, 10}) EXPECT_FALSE(GrabColorFromValue(grab)) << grab;
    // An empty optional equals no mode, so 6 does not pass as Unchanged, although RowOf falls back
    // to that row.
    EXPECT_FALSE(IsColorMode(6, ColorMode::Unchanged));
    // The settings file and the batch window spell the names exactly; the
    // main window's options match without regard to case.
    EXPECT_FALSE(ColorModeFromScanOption("Model_Color"));
    EXPECT_FALSE(ColorModeFromBatchOption("batchcol"));
    EXPECT_EQ(ColorModeFromPictureOption("pic_Seal"), ColorMode::Seal);
    EXPECT_EQ(ColorModeFromPictureOption("PIC_SHADING"), ColorMode::Shading);
    // Shortened and lengthened names must fail too: the whole name is compared, not a prefix.
    for (const char* name : {"", "pic_", "pic_colo", "pic_colorx", "pic_src"})
        EXPECT_FALSE(ColorModeFromPictureOption(name)) << name;
}

TEST(ColorMode, TheSealTravelsWithItsStampColour) {
    EXPECT_EQ(GrabColorValue({ColorMode::Seal, true}), 9);
    EXPECT_EQ(GrabColorValue({ColorMode::Seal, false}), 3);
    const std::optional<GrabColor> blue = GrabColorFromValue(9);
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->mode, ColorMode::Seal);
    EXPECT_TRUE(blue->blueStamp);
    // Only the seal has a stamp colour.
    EXPECT_EQ(GrabColorValue({ColorMode::Grey, true}), 4);
    EXPECT_EQ(SealStampVariant(false), 1);
    EXPECT_EQ(SealStampVariant(true), 2);
}

}  // namespace
