/*
 * Checks the choice of a mode and of a frame interval on hand-built lists, so no camera is needed.
 * Two helpers make a pixel format out of bare sizes or out of a range. The rows of a table then go
 * through ChooseMode or ChooseInterval, and the result is compared field by field with what the
 * row expects.
 */
#include "platform/camera_sdk/VdvModes.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

namespace {

using vdv::ModeList;
using vdv::PixelFormat;

PixelFormat Discrete(std::uint32_t fourcc, std::vector<std::pair<int, int>> sizes) {
    PixelFormat f;
    f.fourcc = fourcc;
    f.kind = vdv::KindOf(fourcc);
    for (const auto& [w, h] : sizes) f.sizes.push_back({w, h, {{1, 30}}, false});
    return f;
}

// Enters the two ends of the range as discrete sizes too, because a format on a range carries both
// lists: here 640x480 and 1280x720 beside the range itself.
PixelFormat Stepwise(std::uint32_t fourcc, vdv::SizeRange r) {
    PixelFormat f = Discrete(fourcc, {{r.minWidth, r.minHeight}, {r.maxWidth, r.maxHeight}});
    f.ranges.push_back(r);
    return f;
}

TEST(ModeChoice, TheAskedSizeElseTheNearestJpegModeElseYuyv) {
    const ModeList both = {Discrete(V4L2_PIX_FMT_MJPEG, {{1920, 1080}, {3264, 2448}}),
                           Discrete(V4L2_PIX_FMT_YUYV, {{640, 480}})};
    const ModeList jpegOnly = {Discrete(V4L2_PIX_FMT_H264, {{3840, 2160}}),
                               Discrete(V4L2_PIX_FMT_JPEG, {{1280, 720}, {2592, 1944}})};
    // The numbers are minimum, maximum and step of the width, then of the height. 1000 lies 22.5
    // steps of 16 above 640 and 700 lies 27.5 steps of 8 above 480, so the expected 1008x704 is
    // both halves rounded up.
    const ModeList ranged = {Stepwise(V4L2_PIX_FMT_YUYV, {640, 1280, 16, 480, 720, 8})};
    const ModeList none = {Discrete(V4L2_PIX_FMT_H264, {{1920, 1080}})};
    const struct {
        const char* name;
        // A reference, so the lists above must outlive the table.
        const ModeList& modes;
        int width, height;
        bool stills;
        bool found, exact;
        std::uint32_t fourcc;
        int wantW, wantH;
    } cases[] = {
        {"offered", both, 1920, 1080, true, true, true, V4L2_PIX_FMT_MJPEG, 1920, 1080},
        {"offered only as YUYV", both, 640, 480, true, true, true, V4L2_PIX_FMT_YUYV, 640, 480},
        {"a still takes the largest", both, 1600, 1200, true, true, false, V4L2_PIX_FMT_MJPEG, 3264, 2448},
        {"a video the nearest", both, 1600, 900, false, true, false, V4L2_PIX_FMT_MJPEG, 1920, 1080},
        {"JPEG beside H.264", jpegOnly, 1920, 1080, false, true, false, V4L2_PIX_FMT_JPEG, 1280, 720},
        {"on the steps of a range", ranged, 800, 600, false, true, true, V4L2_PIX_FMT_YUYV, 800, 600},
        {"rounded onto a range", ranged, 1000, 700, false, true, false, V4L2_PIX_FMT_YUYV, 1008, 704},
        {"beyond a range, a still", ranged, 4000, 3000, true, true, false, V4L2_PIX_FMT_YUYV, 1280, 720},
        {"nothing this layer delivers", none, 1920, 1080, true, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const vdv::ModeChoice m = vdv::ChooseMode(c.modes, c.width, c.height, c.stills);
        EXPECT_EQ(m.found, c.found) << c.name;
        // A row that expects no mode has only placeholders in its other fields.
        if (!c.found) continue;
        EXPECT_EQ(m.exact, c.exact) << c.name;
        // Compared as text, so that a failure shows the letters of the format.
        EXPECT_EQ(vdv::FourccText(m.fourcc), vdv::FourccText(c.fourcc)) << c.name;
        EXPECT_EQ(m.width, c.wantW) << c.name;
        EXPECT_EQ(m.height, c.wantH) << c.name;
        EXPECT_FALSE(m.why.empty()) << c.name;
    }
}

// 333333/10000000 is a hair shorter than 1/30, yet must count as 30 frames a second; a strict
// comparison would drop to 1/5. On a range the answer may lie between the ends, as 1/30 does
// between 1/60 and 1/5.
TEST(ModeChoice, FrameIntervalUpToThirtyFramesASecond) {
    const struct {
        std::vector<VDV_FRAME_INTERVAL> intervals;
        bool range;
        VDV_FRAME_INTERVAL want;
    } cases[] = {
        {{{1, 60}, {1, 30}, {1, 15}}, false, {1, 30}},
        {{{1, 60}}, false, {1, 60}},
        {{{1, 15}, {1, 5}}, false, {1, 15}},
        {{{333333, 10000000}, {1, 5}}, false, {333333, 10000000}},
        {{{1, 60}, {1, 5}}, true, {1, 30}},
        {{{1, 15}, {1, 2}}, true, {1, 15}},
        {{{1, 120}, {1, 60}}, true, {1, 60}},
        {{}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        const VDV_FRAME_INTERVAL got = vdv::ChooseInterval(c.intervals, c.range);
        EXPECT_EQ(got.numerator, c.want.numerator) << c.intervals.size() << " " << c.range;
        EXPECT_EQ(got.denominator, c.want.denominator) << c.intervals.size() << " " << c.range;
    }
}

}  // namespace
