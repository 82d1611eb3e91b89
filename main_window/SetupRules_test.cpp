/*
 * Checks the set-up rules with plain values; only the folder test needs the disk, where it makes a
 * temporary directory.
 */
#include "main_window/SetupRules.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupRules, ScanColorModel) {
    EXPECT_EQ(ScanColorModeFromName("model_color"), 1);
    EXPECT_EQ(ScanColorModeFromName("model_shading"), 2);
    EXPECT_EQ(ScanColorModeFromName("model_seal"), 3);
    EXPECT_EQ(ScanColorModeFromName("model_gray"), 4);
    EXPECT_EQ(ScanColorModeFromName("model_throld"), 5);
    EXPECT_EQ(ScanColorModeFromName("model_auto"), 7);
    // An unknown or empty name is not an error; both end at 1.
    EXPECT_EQ(ScanColorModeFromName("model_6"), 1);
    EXPECT_EQ(ScanColorModeFromName(""), 1);
}

TEST(SetupRules, StoredFolderOnlyWhenItExists) {
    const std::string existing = yp::testing::MakeTempDir("scans").string();
    EXPECT_EQ(ChooseScanStoragePath(existing, "/start"), existing);
    // A child that was never created: the path is well formed but missing, so the fallback is
    // taken.
    EXPECT_EQ(ChooseScanStoragePath(existing + "/gone", "/start"), "/start");
    EXPECT_EQ(ChooseScanStoragePath("", "/start"), "/start");
}

TEST(SetupRules, StorageMessageByLanguage) {
    EXPECT_EQ(StorageUnavailableText("zho"), "系统默认扫描存储图片路径不可用，请在扫描预览窗口重新设置存储路径！");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(StorageUnavailableText("jpn").rfind("The system default scan storage image path", 0), 0u);
    EXPECT_EQ(StorageUnavailableText("eng"), StorageUnavailableText("rus"));
}

TEST(SetupRules, CameraIdAlias) {
    const CameraIdAlias alias{"DM10", "DM12", "pid_4B2D"};
    EXPECT_EQ(CorrectCameraId({"DM12"}, "DM10", alias, "pid_0001"), "pid_4B2D");
    // The exact model comes first, so the walk stops before it reaches the alias device DM12.
    EXPECT_EQ(CorrectCameraId({"DM10", "DM12"}, "DM10", alias, "pid_0001"), "pid_0001");
    // DM12 is connected, but the installation is DM11 and not the alias's DM10; both models must
    // match.
    EXPECT_EQ(CorrectCameraId({"DM12"}, "DM11", alias, "pid_0001"), "pid_0001");
    EXPECT_EQ(CorrectCameraId({}, "DM10", alias, "pid_0001"), "pid_0001");
    EXPECT_EQ(CorrectCameraId({"DM12"}, "DM10", CameraIdAlias{}, "pid_0001"), "pid_0001");
}

}  // namespace
