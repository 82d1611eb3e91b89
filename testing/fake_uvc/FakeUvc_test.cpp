// The fake camera as an independent client sees it: ffmpeg's V4L2 input,
// run with the fake preloaded.
#include "testing/fake_uvc/FakeUvc.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs ffmpeg as a child process against a described set of cameras and judges the fake by what
// comes back: the mode listing and error text ffmpeg prints, or the image files it writes. Each
// test first probes for a runnable ffmpeg through the shell and skips without one, then passes the
// shared profile to the runner, which returns the combined output for matching.
bool HaveFfmpeg() { return std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") == 0; }

// ffmpeg's output with the cameras of profile plugged in its process.
std::string RunFfmpeg(const fake_uvc::CameraProfile& profile, const std::string& arguments) {
    const fs::path dir = yp::testing::MakeTempDir("ffmpeg");
    yp::testing::WriteFile(dir / "cameras.txt", profile.Describe());
    // The assignments before the program name reach only this child, so the test process keeps its
    // own environment. ffmpeg logs to stderr while popen reads stdout, hence the redirect. The
    // arguments are split by the shell.
    const std::string command =
        "LD_PRELOAD=" + fake_uvc::FakeUvcLibrary() + " YP_FAKE_UVC=" + (dir / "cameras.txt").string() +
        " YP_FAKE_UVC_ROOT=" + (dir / "root").string() + " ffmpeg -hide_banner -nostdin " + arguments + " 2>&1";
    std::string out;
    // If popen fails the result is an empty string; the exit status is dropped, so callers must
    // judge by the text.
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

fake_uvc::CameraProfile Profile() {
    fake_uvc::CameraProfile profile;
    // MJPG lists discrete sizes; YUYV gives a range, 640x480 to 1280x720 in steps of 16 and 8,
    // which ffmpeg prints as {640-1280, 16}x{480-720, 8}.
    profile.formats = {{"MJPG", {{1920, 1080, {30, 15}}, {3264, 2448, {15}}}},
                       {"YUYV", {{640, 480, {30}, 1280, 720, 16, 8}}}};
    return profile;
}

TEST(FakeUvc, FfmpegListsTheModesAsDescribed) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program";
    const std::string out = RunFfmpeg(Profile(), "-f v4l2 -list_formats all -i /dev/video0");
    EXPECT_NE(out.find("Compressed:       mjpeg :          Motion-JPEG : 1920x1080 3264x2448"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Raw       :     yuyv422 :           YUYV 4:2:2 : {640-1280, 16}x{480-720, 8}"),
              std::string::npos)
        << out;
    // The metadata node answers none of the capture calls, as uvcvideo's.
    const std::string meta = RunFfmpeg(Profile(), "-f v4l2 -list_formats all -i /dev/video1");
    // This is the system's message for ENOTTY.
    EXPECT_NE(meta.find("ioctl(VIDIOC_G_INPUT): Inappropriate ioctl for device"), std::string::npos) << meta;
}

TEST(FakeUvc, FfmpegDecodesTheFramesWithoutHuffmanTables) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program";
    const fs::path out = yp::testing::MakeTempDir("frames");
    const std::string log = RunFfmpeg(Profile(),
                                      "-loglevel error -f v4l2 -input_format mjpeg -video_size 1920x1080 -i "
                                      "/dev/video0 -frames:v 3 -f image2 " +
                                          (out / "f%d.png").string());
    // The image2 muxer numbers from 1, so three frames give f1.png to f3.png.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(fs::exists(out / ("f" + std::to_string(i) + ".png"))) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
}

}  // namespace
