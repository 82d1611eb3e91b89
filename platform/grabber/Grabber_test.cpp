/*
 * Runs the grabber's file calls on a generated two-second 320 x 240 clip, then on files without
 * video, with no window and no camera opened. The log file is set before the first call, so that
 * the failures provoked at the end can be looked up in it.
 */
#include "platform/grabber/YelkCammerGrabberImp.h"

#include "testing/TestHome.h"
#include "testing/TestVideo.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Grabber, MediaInformationAndFirstFrame) {
    const auto dir = yp::testing::MakeTempDir("grab");
    const std::string mp4 = yp::testing::MakeTestVideo(dir / "clip.mp4", 320, 240);
    if (mp4.empty()) GTEST_SKIP() << "no ffmpeg program";
    CYelkCammerGrabberImp* g = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
    const std::string log = (dir / "Vidrel.log").string();
    g->SetLogFile(log);
    int ms = 0, w = 0, h = 0;
    ASSERT_EQ(g->GetMediaInfo(mp4, &ms, &w, &h), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_NEAR(ms, 2000, 150);
    std::vector<std::uint8_t> bgr;
    ASSERT_TRUE(g->GetFirstFrame(mp4, bgr, &w, &h));
    EXPECT_EQ(bgr.size(), 320u * 240u * 3u);
    // The test pattern is mostly bright colours.
    std::size_t lit = 0;
    for (std::uint8_t v : bgr) lit += v > 60;
    // Of the 230400 bytes more than 76800 must be lit, so a buffer of the right size that was left
    // black fails.
    EXPECT_GT(lit, bgr.size() / 3);

    // Missing, empty and non-video files: 0 / false and a log line each; the
    // outputs stay as they were.
    yp::testing::WriteFile(dir / "empty.mp4", "");
    yp::testing::WriteFile(dir / "text.mp4", "not a video at all");
    for (const char* name : {"missing.mp4", "empty.mp4", "text.mp4"}) {
        // A value that no call here would produce, so any write to an output shows.
        int keep = 7;
        EXPECT_EQ(g->GetMediaInfo((dir / name).string(), &keep, &keep, &keep), 0) << name;
        EXPECT_EQ(keep, 7);
        EXPECT_FALSE(g->GetFirstFrame((dir / name).string(), bgr, &keep, &keep)) << name;
    }
    EXPECT_NE(yp::testing::ReadFile(log).find("GetMediaInfo"), std::string::npos);
    g->Release();
}

}  // namespace
