// The modes of a V4L2 camera: formats, frame sizes (discrete, stepwise,
// continuous) and frame intervals, and the mode an open takes.
#include "platform/camera_sdk/VdvModes.h"
#include "platform/camera_sdk/VdvInternal.h"

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace vdv {
namespace {

// Reads what a V4L2 node can capture and picks a mode from the result. ReadModes asks the driver
// for formats, sizes and intervals through this call, which repeats an interrupted ioctl; the
// enumeration loops take an error as the end of the list. The choosing and listing functions then
// work on the ModeList alone, without the device. They rely on its order: intervals are sorted
// shortest first, which ChooseInterval needs.
int Query(int fd, unsigned long request, void* arg) {
    return RetryInterrupted([&] { return ioctl(fd, request, arg); });
}

// Common capture sizes, offered where a size range holds them.
constexpr int kCommonSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 960},
                                   {1600, 1200}, {1920, 1080}, {2048, 1536}, {2592, 1944}, {3264, 2448},
                                   {3840, 2160}, {4000, 3000}, {4160, 3120}, {4320, 3240}, {4608, 3456}};

// Both limits are included, and steps count from the minimum, not from zero: with minimum 100 and
// step 16, 116 is on the range and 112 is not. A step of 0 is taken as 1 to avoid dividing by
// zero.
bool OnRange(const SizeRange& r, int w, int h) {
    return w >= r.minWidth && w <= r.maxWidth && h >= r.minHeight && h <= r.maxHeight &&
           (w - r.minWidth) % std::max(1, r.stepWidth) == 0 && (h - r.minHeight) % std::max(1, r.stepHeight) == 0;
}

// The point of a range nearest to w x h.
void RoundOnto(const SizeRange& r, int* w, int* h) {
    auto snap = [](int v, int lo, int hi, int step) {
        step = std::max(1, step);
        // Clamping first keeps v - lo from going negative, so adding half a step and dividing
        // rounds to the nearest step.
        v = std::clamp(v, lo, hi);
        v = lo + (v - lo + step / 2) / step * step;
        // Rounding up can pass the maximum when it is not on a step: from 100 to 250 by 100, the
        // value 250 becomes 300 and is taken back to 200.
        return v > hi ? v - step : v;
    };
    *w = snap(*w, r.minWidth, r.maxWidth, r.stepWidth);
    *h = snap(*h, r.minHeight, r.maxHeight, r.stepHeight);
}

// Returns the discrete intervals of one size or, with *range set, exactly the two ends of a range.
// An empty result means the driver named none that can be used. The limit of 64 ends the loop even
// if a driver never reports the end.
std::vector<VDV_FRAME_INTERVAL> ReadIntervals(int fd, std::uint32_t fourcc, int w, int h, bool* range) {
    std::vector<VDV_FRAME_INTERVAL> out;
    *range = false;
    for (unsigned i = 0; i < 64; ++i) {
        v4l2_frmivalenum e{};
        e.index = i;
        e.pixel_format = fourcc;
        e.width = static_cast<unsigned>(w);
        e.height = static_cast<unsigned>(h);
        if (Query(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0) break;
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // Fractions with a zero are dropped, because ChooseInterval divides by the numerator
            // and would read a zero denominator as 0 frames a second.
            if (e.discrete.numerator && e.discrete.denominator)
                out.push_back({e.discrete.numerator, e.discrete.denominator});
            continue;
        }
        if (e.stepwise.min.numerator && e.stepwise.min.denominator && e.stepwise.max.numerator &&
            e.stepwise.max.denominator) {
            out = {{e.stepwise.min.numerator, e.stepwise.min.denominator},
                   {e.stepwise.max.numerator, e.stepwise.max.denominator}};
            *range = true;
        }
        // A range is described by a single entry, so there is nothing more to ask for.
        break;
    }
    // Shortest first.
    std::stable_sort(out.begin(), out.end(), [](const VDV_FRAME_INTERVAL& a, const VDV_FRAME_INTERVAL& b) {
        // Compares the fractions by cross-multiplying in 64 bits, without rounding or overflow:
        // 1/30 comes before 1/15 because 1 * 15 < 1 * 30.
        return static_cast<std::uint64_t>(a.numerator) * b.denominator <
               static_cast<std::uint64_t>(b.numerator) * a.denominator;
    });
    return out;
}

// For a wanted 1280x720, 1280x960 gives 307200 and 1024x768 gives 233472, so the latter counts as
// nearer.
long long Distance(int w, int h, int rw, int rh) {
    // The area of the two rectangles outside their overlap.
    return static_cast<long long>(w) * h + static_cast<long long>(rw) * rh - 2LL * std::min(w, rw) * std::min(h, rh);
}

}  // namespace

// Formats that give -1 stay in the mode list and are reported by ListModes, but ChooseMode passes
// over them.
int KindOf(std::uint32_t fourcc) {
    if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG) return VDV_FRAME_JPEG;
    if (fourcc == V4L2_PIX_FMT_YUYV) return VDV_FRAME_YUY2;
    return -1;
}

std::string FourccText(std::uint32_t f) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // The first character is in the lowest byte: 0x56595559 reads "YUYV". Unprintable bytes
        // become '?' to keep the log line readable.
        const char c = static_cast<char>((f >> (8 * i)) & 0xFF);
        s += c >= 32 && c < 127 ? c : '?';
    }
    return s;
}

// Builds the list in the driver's order of formats. A format whose sizes cannot be enumerated
// stays in it with no sizes. Returns an empty list when the node reports no capture format.
ModeList ReadModes(int fd) {
    ModeList list;
    for (unsigned i = 0; i < 64; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Query(fd, VIDIOC_ENUM_FMT, &d) != 0) break;
        // Emulated formats are converted in software and are not what the camera itself delivers.
        if (d.flags & V4L2_FMT_FLAG_EMULATED) continue;
        PixelFormat f;
        f.fourcc = d.pixelformat;
        f.kind = KindOf(d.pixelformat);
        for (unsigned j = 0; j < 256; ++j) {
            v4l2_frmsizeenum z{};
            z.index = j;
            z.pixel_format = d.pixelformat;
            if (Query(fd, VIDIOC_ENUM_FRAMESIZES, &z) != 0) break;
            if (z.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                FrameSize s;
                s.width = static_cast<int>(z.discrete.width);
                s.height = static_cast<int>(z.discrete.height);
                f.sizes.push_back(s);
                continue;
            }
            // Stepwise and continuous ranges use the same fields for their limits; only the
            // stepwise kind sets its own steps.
            SizeRange r;
            r.minWidth = static_cast<int>(z.stepwise.min_width);
            r.maxWidth = static_cast<int>(z.stepwise.max_width);
            r.minHeight = static_cast<int>(z.stepwise.min_height);
            r.maxHeight = static_cast<int>(z.stepwise.max_height);
            if (z.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
                r.stepWidth = std::max(1, static_cast<int>(z.stepwise.step_width));
                r.stepHeight = std::max(1, static_cast<int>(z.stepwise.step_height));
            }
            // Drops a range with empty or reversed limits, which would break the clamping in
            // RoundOnto. Values too large for an int turn negative and are caught here too.
            if (r.minWidth <= 0 || r.minHeight <= 0 || r.maxWidth < r.minWidth || r.maxHeight < r.minHeight) break;
            f.ranges.push_back(r);
            // Skips sizes already listed, as the smallest or largest may also be a common size, or
            // both may be the same.
            auto add = [&](int w, int h) {
                for (const FrameSize& s : f.sizes)
                    if (s.width == w && s.height == h) return;
                f.sizes.push_back(FrameSize{w, h, {}, false});
            };
            add(r.minWidth, r.minHeight);
            for (const auto& c : kCommonSizes)
                if (OnRange(r, c[0], c[1])) add(c[0], c[1]);
            add(r.maxWidth, r.maxHeight);
            break;  // a range is the only entry
        }
        std::stable_sort(f.sizes.begin(), f.sizes.end(), [](const FrameSize& a, const FrameSize& b) {
            return static_cast<long long>(a.width) * a.height < static_cast<long long>(b.width) * b.height;
        });
        // Asked for per size, since the possible frame rates depend on it. A range thus gets
        // intervals just for the sizes added above.
        for (FrameSize& s : f.sizes) s.intervals = ReadIntervals(fd, f.fourcc, s.width, s.height, &s.intervalRange);
        list.push_back(std::move(f));
    }
    return list;
}

// Tests the ranges as well, so a size on a range counts as offered even if it is missing from the
// list of sizes.
bool Offers(const PixelFormat& f, int w, int h) {
    for (const FrameSize& s : f.sizes)
        if (s.width == w && s.height == h) return true;
    for (const SizeRange& r : f.ranges)
        if (OnRange(r, w, h)) return true;
    return false;
}

// Looks for the exact size first and for a substitute after that. In both passes JPEG comes before
// YUY2, whatever the driver's order. The reason for the choice goes into why, also when nothing
// was found.
ModeChoice ChooseMode(const ModeList& modes, int width, int height, bool stills) {
    ModeChoice c;
    const char* label = stills ? "still" : "video";
    const std::string asked = std::to_string(width) + "x" + std::to_string(height);
    for (int kind : {VDV_FRAME_JPEG, VDV_FRAME_YUY2})
        for (const PixelFormat& f : modes)
            if (f.kind == kind && Offers(f, width, height)) {
                c = {true, true, f.fourcc, kind, width, height, ""};
                c.why = "asked " + asked + ": offered as " + FourccText(f.fourcc);
                return c;
            }
    for (int kind : {VDV_FRAME_JPEG, VDV_FRAME_YUY2}) {
        // Reset for each kind, so sizes are compared only within one kind. A JPEG mode wins even
        // if a YUY2 mode is nearer or larger.
        long long best = LLONG_MAX;
        for (const PixelFormat& f : modes) {
            if (f.kind != kind) continue;
            std::vector<std::pair<int, int>> candidates;
            for (const FrameSize& s : f.sizes) candidates.emplace_back(s.width, s.height);
            for (const SizeRange& r : f.ranges) {
                int w = width, h = height;
                // Adds the point of the range nearest to the wanted size, which need not be among
                // the listed sizes. For stills the range's maximum is already a candidate through
                // f.sizes.
                RoundOnto(r, &w, &h);
                candidates.emplace_back(w, h);
            }
            for (const auto& [w, h] : candidates) {
                // The negative area turns "largest" into "smallest d", so one comparison serves
                // both cases. On a tie the earlier candidate stays.
                const long long d =
                    stills ? -static_cast<long long>(w) * h : Distance(w, h, width, height);  // stills: the largest
                if (d < best) {
                    best = d;
                    c = {true, false, f.fourcc, kind, w, h, ""};
                }
            }
        }
        // YUY2 is reached only if no JPEG format had a candidate.
        if (c.found) {
            const std::string kindText = kind == VDV_FRAME_JPEG ? "JPEG" : "YUYV";
            c.why = "asked " + asked + " for " + label + ": not offered, took " + FourccText(c.fourcc) + " " +
                    std::to_string(c.width) + "x" + std::to_string(c.height) + ", the " +
                    (stills ? "largest " : "nearest ") + kindText + " mode";
            return c;
        }
    }
    c.why = "asked " + asked + ": the camera offers no MJPEG, JPEG or YUYV mode";
    return c;
}

// Picks the shortest interval that stays within about 30 frames a second. Needs the list sorted
// shortest first, with both ends present for a range. {0, 0} means there was nothing to choose
// from.
VDV_FRAME_INTERVAL ChooseInterval(const std::vector<VDV_FRAME_INTERVAL>& intervals, bool range) {
    if (intervals.empty()) return {0, 0};
    auto slower30 = [](const VDV_FRAME_INTERVAL& v) {  // at most 30 frames a second (333333/10^7 too)
        // The margin up to 30.5 lets in rates that come out slightly above 30 through rounded
        // fractions.
        return static_cast<double>(v.denominator) / v.numerator <= 30.5;
    };
    if (range) {
        // Clamp 1/30 s into the range.
        const VDV_FRAME_INTERVAL& fastest = intervals.front();
        const VDV_FRAME_INTERVAL& slowest = intervals.back();
        // Three cases: 1/25 to 1/5 s gives 1/25, 1/120 to 1/60 s gives 1/60, and 1/60 to 1/5 s
        // contains 1/30 and gives that.
        if (slower30(fastest)) return fastest;
        if (!slower30(slowest)) return slowest;
        return {1, 30};
    }
    for (const VDV_FRAME_INTERVAL& v : intervals)
        if (slower30(v)) return v;
    // Every interval is faster than the limit; the last is the longest and so the nearest to it.
    return intervals.back();
}

// Writes one record per format and size and returns the full number, which may exceed capacity. A
// null out only counts.
int ListModes(const ModeList& modes, VDV_MODE* out, int capacity) {
    int n = 0;
    for (const PixelFormat& f : modes)
        for (const FrameSize& s : f.sizes) {
            if (n < capacity && out) {
                VDV_MODE& m = out[n];
                std::memset(&m, 0, sizeof m);
                m.fourcc = f.fourcc;
                m.kind = f.kind;
                m.width = s.width;
                m.height = s.height;
                // A record holds 8 intervals; as they are sorted, the longest ones are left out
                // when there are more.
                m.intervalCount = static_cast<std::int32_t>(std::min<std::size_t>(s.intervals.size(), 8));
                for (int i = 0; i < m.intervalCount; ++i) m.intervals[i] = s.intervals[static_cast<std::size_t>(i)];
            }
            ++n;
        }
    return n;
}

}  // namespace vdv
