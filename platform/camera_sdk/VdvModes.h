#pragma once
// The modes a V4L2 camera offers and the choice of one for an asked size.
#include "platform/camera_sdk/LibVDV.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vdv {

struct FrameSize {
    int width = 0, height = 0;
    std::vector<VDV_FRAME_INTERVAL> intervals;  // discrete ones shortest first; a range as its two ends
    bool intervalRange = false;
};

// A stepwise or continuous size range (continuous: steps of 1).
struct SizeRange {
    int minWidth = 0, maxWidth = 0, stepWidth = 1;
    int minHeight = 0, maxHeight = 0, stepHeight = 1;
};

struct PixelFormat {
    std::uint32_t fourcc = 0;
    int kind = -1;                 // VDV_FRAME_JPEG, VDV_FRAME_YUY2, -1
    std::vector<FrameSize> sizes;  // discrete sizes, and the common sizes on a range, smallest first
    std::vector<SizeRange> ranges;
};
using ModeList = std::vector<PixelFormat>;

int KindOf(std::uint32_t fourcc);
std::string FourccText(std::uint32_t fourcc);

// The modes of an open V4L2 node, through plain ioctls (libv4l2's emulated
// formats are not the camera's).
ModeList ReadModes(int fd);

// Whether the format delivers exactly this size.
bool Offers(const PixelFormat& format, int width, int height);

struct ModeChoice {
    bool found = false;
    bool exact = false;  // the asked size itself
    std::uint32_t fourcc = 0;
    int kind = -1;
    int width = 0, height = 0;
    std::string why;  // for the log
};

// The asked size in a JPEG format (MJPEG first), else in YUYV; else the
// nearest JPEG mode (the largest for stills), else the nearest YUYV one.
ModeChoice ChooseMode(const ModeList& modes, int width, int height, bool stills);

// The interval to stream a size at: the shortest at most 30 frames a
// second, else the longest offered. {0, 0} when the device lists none.
VDV_FRAME_INTERVAL ChooseInterval(const std::vector<VDV_FRAME_INTERVAL>& intervals, bool range);

// The modes as VDV_EnumModes lists them; returns how many there are.
int ListModes(const ModeList& modes, VDV_MODE* out, int capacity);

}  // namespace vdv
