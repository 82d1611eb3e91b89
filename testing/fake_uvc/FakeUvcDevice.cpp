// The kernel side of the fake camera: what uvcvideo and videobuf2 answer on
// the capture node and the metadata node, the frames they fill, the button's
// events and the unplug sequence.
#include "testing/fake_uvc/FakeUvcModel.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fake_uvc {
namespace {

using Clock = std::chrono::steady_clock;

// One row of the control table. QUERYCTRL reports all its fields, Plug takes def as the starting
// value, and S_CTRL clamps a new value between min and max.
struct Control {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int32_t min, max, step, def;
};

// Builds the table anew from the profile at each call, so Plug, QUERYCTRL, G_CTRL and S_CTRL see
// the same controls for one camera. The current values live in CameraState::controls, keyed by id.
std::vector<Control> Controls(const CameraProfile& s) {
    std::vector<Control> c = {
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 64},
        {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1},
        {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 1, 3, 1, 3},
        {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250},
        {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute", 0, 250, 5, 0},
        {V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, Absolute", 100, 500, 1, 100},
    };
    if (s.focusAuto)
        c.push_back({V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Focus, Automatic Continuous", 0, 1, 1, 1});
    // Ascending ids are a rule here, not a nicety: the V4L2_CTRL_FLAG_NEXT_CTRL walk in
    // CaptureIoctl returns the first row whose id is greater than the given one, so an unsorted
    // table would make a client skip controls.
    std::sort(c.begin(), c.end(), [](const Control& a, const Control& b) { return a.id < b.id; });
    return c;
}

// Fills a fixed-size text field of a kernel struct and cuts the text so that a zero byte ends it:
// a 32-byte field takes at most 31 characters. The capacity must be at least 1, since capacity - 1
// would wrap around at 0.
void Name(unsigned char* out, std::size_t capacity, const std::string& text) {
    std::memset(out, 0, capacity);
    std::memcpy(out, text.data(), std::min(capacity - 1, text.size()));
}

// QUERYCAP as uvcvideo answers it: the whole device's capabilities, and the node's own.
void Capability(const CameraState& c, std::uint32_t node, v4l2_capability* cap) {
    std::memset(cap, 0, sizeof *cap);
    Name(cap->driver, sizeof cap->driver, "uvcvideo");
    Name(cap->card, sizeof cap->card, c.profile.card);
    // The port reads "1-N", and substr(2) drops the bus part, so port "1-3" gives
    // "usb-0000:00:14.0-3". Two cameras plugged at the same time have different ports and so
    // different bus_info.
    Name(cap->bus_info, sizeof cap->bus_info, "usb-0000:00:14.0-" + c.port.substr(2));
    // The kernel's version encoding, major, minor and patch level in one number: this one reads as
    // 6.1.0.
    cap->version = (6 << 16) | (1 << 8);
    // V4L2_CAP_DEVICE_CAPS tells the client that device_caps is filled in. A client that tells the
    // two nodes apart has to read device_caps, because capabilities is the same on both.
    cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT |
                        V4L2_CAP_DEVICE_CAPS;
    cap->device_caps = node | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
}

bool Jpeg(std::uint32_t fourcc) { return fourcc == FourCC("MJPG") || fourcc == FourCC("JPEG"); }

// Returns a pointer into the profile's own list, or null for a pixel format the camera lacks. With
// two entries of the same four letters the first one wins.
const Format* FindFormat(const CameraProfile& s, std::uint32_t fourcc) {
    for (const Format& f : s.formats)
        if (FourCC(f.fourcc) == fourcc) return &f;
    return nullptr;
}

// The size of a format nearest to w x h, as uvcvideo picks it: the least
// area outside both rectangles; a stepwise range rounds onto its steps.
const Size* Nearest(const Format& f, int* w, int* h) {
    // Writes the chosen size back through w and h and returns the entry it came from. The
    // profile's 1920x1080 and 3264x2448 asked for 1280x720 give distances of 1152000 and 7068672,
    // so 1920x1080 wins. A format without sizes gives null and 0x0.
    const Size* best = nullptr;
    long long bestD = LLONG_MAX;
    int bw = 0, bh = 0;
    for (const Size& z : f.sizes) {
        int fw = z.width, fh = z.height;
        if (z.stepWidth > 0) {
            fw = std::clamp(*w, z.width, z.maxWidth);
            fh = std::clamp(*h, z.height, z.maxHeight);
            // Adding half a step before the division rounds to the nearest step counted from the
            // minimum. With widths from 640 in steps of 16, a request for 1000 gives (360 + 8) /
            // 16 = 23 steps, so 1008.
            fw = z.width + (fw - z.width + z.stepWidth / 2) / z.stepWidth * z.stepWidth;
            fh = z.height + (fh - z.height + z.stepHeight / 2) / z.stepHeight * z.stepHeight;
            // Rounding up can pass the maximum when the range is not a whole number of steps: 640
            // to 650 in steps of 16 rounds 650 up to 656. The cap brings it back to 650, which is
            // then off the step grid, so SizeOf finds no entry for it.
            fw = std::min(fw, z.maxWidth);
            fh = std::min(fh, z.maxHeight);
        }
        // Both areas minus twice their overlap, which is the area covered by just one of the two
        // rectangles. It is computed in long long because the products of large sizes would strain
        // an int.
        const long long d = static_cast<long long>(fw) * fh + static_cast<long long>(*w) * *h -
                            2LL * std::min(fw, *w) * std::min(fh, *h);
        // The strict comparison keeps the earlier entry on a tie, so the order of sizes in the
        // profile decides.
        if (d < bestD) {
            bestD = d;
            best = &z;
            bw = fw;
            bh = fh;
        }
    }
    *w = bw;
    *h = bh;
    return best;
}

// The exact counterpart of Nearest: it returns the entry that really offers w x h, or null. A
// stepwise entry matches when both sides lie within its range and on its steps, both ends
// included.
const Size* SizeOf(const Format& f, int w, int h) {
    for (const Size& z : f.sizes) {
        if (z.stepWidth == 0 && z.width == w && z.height == h) return &z;
        if (z.stepWidth > 0 && w >= z.width && w <= z.maxWidth && h >= z.height && h <= z.maxHeight &&
            (w - z.width) % z.stepWidth == 0 && (h - z.height) % z.stepHeight == 0)
            return &z;
    }
    return nullptr;
}

// Rounds up to whole pages, because each buffer's mmap offset must be a multiple of the page size.
// With 4096-byte pages a 1920x1080 buffer of 4147200 bytes takes 1013 pages, 4149248 bytes, while
// 640x480 at 614400 bytes is already exact.
std::size_t PageAlign(std::size_t n) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

// Uses the monotonic clock because QBUF, QUERYBUF and DQBUF report
// V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC. A wall-clock time here would break clients that compare the
// stamp with their own monotonic time.
void Stamp(timeval* t) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    t->tv_sec = ts.tv_sec;
    t->tv_usec = ts.tv_nsec / 1000;
}

// The requests that the "eintr" fault can interrupt. Others, such as QUERYCAP or the controls,
// neither use up the fault nor reset its alternation.
bool StreamIoctl(unsigned long r) {
    return r == VIDIOC_S_FMT || r == VIDIOC_REQBUFS || r == VIDIOC_QUERYBUF || r == VIDIOC_QBUF || r == VIDIOC_DQBUF ||
           r == VIDIOC_STREAMON || r == VIDIOC_STREAMOFF;
}

// Sets errno and returns -1, the way a failed system call looks to its caller.
int Fail(int e) {
    errno = e;
    return -1;
}

}  // namespace

Fake& Fake::Get() {
    static Fake* fake = new Fake;  // never destroyed: system calls may come during exit
    return *fake;
}

// One flag for each descriptor number below kMaxFd, set by Open and cleared by Close. The table's
// fixed length is why Open refuses a larger descriptor.
Fake::Fake() : fake_(new std::atomic<bool>[kMaxFd]) {
    for (int i = 0; i < kMaxFd; ++i) fake_[i] = false;
}

// Chooses the folder once and keeps it for the life of the process. A folder named by
// YP_FAKE_UVC_ROOT is created if needed and left in place at exit; one made here with mkdtemp is
// removed at exit unless YP_KEEP_FAKE_UVC is set.
const std::string& Fake::Root() {
    if (rootReady_) return root_;
    const char* given = getenv("YP_FAKE_UVC_ROOT");
    if (given && *given) {
        root_ = given;
        std::filesystem::create_directories(root_);
    } else {
        const char* tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/fake-uvc-XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        root_ = t;
        // A forked child inherits the exit handler, so the process that made the folder is
        // remembered, and a child that exits does not delete it under its parent. It is static so
        // that the handler, which can capture nothing, can read it.
        static pid_t owner = getpid();
        std::atexit([] {
            Fake& f = Fake::Get();
            {
                // stop_ changes under the lock so that Run cannot miss the wake-up between testing
                // it and going to sleep. The lock is released before the join, since Run needs it
                // again to leave its wait.
                std::lock_guard g(f.lock_);
                f.stop_ = true;
            }
            f.wake_.notify_all();
            // The thread must have ended before the folder goes, because FinishUnplug on that
            // thread also removes files in it.
            if (f.thread_.joinable()) f.thread_.join();
            if (getpid() == owner && !getenv("YP_KEEP_FAKE_UVC")) {
                std::error_code ec;
                std::filesystem::remove_all(f.root_, ec);
            }
        });
    }
    // Set last, after root_ has its value: Remap reads root_ without the lock once it sees this
    // flag.
    rootReady_ = true;
    return root_;
}

// Turns a /sys or /dev path into the one under the fake root, but just when something exists
// there. Otherwise the path comes back unchanged, so the machine's real devices stay visible.
// lstat makes a symbolic link count even when its target is missing. A null path gives an empty
// string.
std::string Fake::Remap(const char* path) const {
    if (!path || !rootReady_.load(std::memory_order_acquire)) return path ? path : "";
    if (std::strncmp(path, "/sys/", 5) != 0 && std::strncmp(path, "/dev/", 5) != 0) return path;
    std::string candidate = root_ + path;
    struct stat st {};
    if (RealCalls().lstat(candidate.c_str(), &st) == 0) return candidate;
    return path;
}

// The reverse of Remap, for paths that are handed back to the program. The character after the
// prefix must be a slash, so that with root /tmp/a the path /tmp/ab/x is left alone. The root
// itself becomes an empty string.
std::string Fake::Unmap(const std::string& path) const {
    if (rootReady_ && path.compare(0, root_.size(), root_) == 0 &&
        (path.size() == root_.size() || path[root_.size()] == '/'))
        return path.substr(root_.size());
    return path;
}

// The caller must hold lock_. A camera that is gone is still found until Reset drops it, so its
// counts can be read after an unplug.
std::shared_ptr<CameraState> Fake::Find(int id) {
    for (auto& c : cameras_)
        if (c->id == id) return c;
    return nullptr;
}

// A text that does not parse returns -1 before any shared state changes. After that the order is
// numbers, start values, sysfs files, and last the list of cameras, all under the lock, so no
// other thread finds a half-built camera.
int Fake::Plug(const std::string& description) {
    auto camera = std::make_shared<CameraState>();
    std::string error;
    if (!ParseProfile(description, &camera->profile, &error)) {
        std::fprintf(stderr, "fake_uvc: %s\n", error.c_str());
        return -1;
    }
    const std::string root = Root();
    std::lock_guard g(lock_);
    CameraState& c = *camera;
    c.id = nextId_++;
    // The lowest free numbers, as the kernel hands out minors: a number
    // stays taken while a handle of an unplugged camera holds it.
    auto held = [&](const CameraState& o) {
        if (o.phase != CameraState::kGone) return true;
        for (auto& [fd, h] : handles_)
            if (h->camera.get() == &o) return true;
        return false;
    };
    // Tries start, start + count and so on until no held camera has the number. With a count of 2
    // it checks a pair, for the capture and metadata nodes: while one camera holds 0 and 1, the
    // next gets 2 and 3. A negative member means that the camera has no such number.
    auto lowest = [&](auto member, int start, int count) {
        for (int n = start;; n += count) {
            bool taken = false;
            for (auto& o : cameras_)
                if (held(*o) && (*o).*member >= 0 && ((*o).*member == n || (count == 2 && (*o).*member == n + 1)))
                    taken = true;
            if (!taken) return n;
        }
    };
    c.videoIndex = lowest(&CameraState::videoIndex, 0, 2);
    c.metaIndex = c.videoIndex + 1;
    if (c.profile.button) {
        c.eventIndex = lowest(&CameraState::eventIndex, 3, 1);
        c.inputIndex = lowest(&CameraState::inputIndex, 7, 1);
    }
    if (!c.profile.microphone.empty()) c.cardIndex = lowest(&CameraState::cardIndex, 1, 1);
    int port = 1;
    // A port is free again as soon as its camera is gone, even while a handle is still open,
    // unlike the node numbers above. The break leaves the loop before ++port runs, so port still
    // holds the free number.
    for (bool taken = true; taken; ++port) {
        taken = false;
        for (auto& o : cameras_)
            if (o->phase != CameraState::kGone && o->port == "1-" + std::to_string(port)) taken = true;
        if (!taken) break;
    }
    c.port = "1-" + std::to_string(port);
    c.devnum = nextDevnum_++;
    c.usbDir = std::string(kUsbHost) + "/" + c.port;
    // The camera starts in its first format, first size and first rate, so the profile must have
    // at least one of each. The default profile starts at MJPG 1920x1080 with 30 frames per
    // second.
    const Format& first = c.profile.formats.front();
    c.fourcc = FourCC(first.fourcc);
    c.width = first.sizes.front().width;
    c.height = first.sizes.front().height;
    c.intervalDen = static_cast<std::uint32_t>(first.sizes.front().fps.front());
    // Two bytes for each pixel whatever the format, as S_FMT computes it too. For MJPEG this is an
    // upper bound on a frame, not its length: 1920x1080 gives 4147200.
    c.sizeimage = static_cast<std::uint32_t>(c.width * c.height * 2);
    for (const Control& k : Controls(c.profile)) c.controls[k.id] = k.def;
    WriteSysfs(root, c);
    cameras_.push_back(camera);
    // One thread serves all cameras and starts with the first plug. A later camera needs no
    // wake-up here, because it has nothing due until it streams or is unplugged.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    return c.id;
}

// Starts the unplug; Run completes it once goneAt has passed. A second call while one is under way
// returns early, so it does not move the deadline.
void Fake::Unplug(int id) {
    std::lock_guard g(lock_);
    auto c = Find(id);
    if (!c || c->phase != CameraState::kPresent) return;
    c->phase = CameraState::kUnplugging;
    c->goneAt = Clock::now() + std::chrono::milliseconds(c->unplugMs);
    // The transfers end: every queued buffer comes back flagged.
    for (int i : c->queued) {
        Buffer& b = c->buffers[static_cast<std::size_t>(i)];
        b.state = Buffer::kDone;
        b.flags = V4L2_BUF_FLAG_ERROR;
        b.bytesused = 0;
        Stamp(&b.timestamp);
        c->done.push_back(i);
    }
    c->queued.clear();
    // Done after the queue has moved, so that a poll sees the flagged buffers. The notify then
    // wakes a DQBUF that waits for a buffer, and Run, which must shorten its sleep to meet goneAt.
    Rearm(*c);
    wake_.notify_all();
}

// Sleeps until Run or Reset has taken the camera to kGone. Unknown ids return at once. For a
// camera that nobody unplugs it keeps waiting, so an Unplug has to come first.
void Fake::WaitGone(int id) {
    std::unique_lock g(lock_);
    wake_.wait(g, [&] {
        auto c = Find(id);
        return !c || c->phase == CameraState::kGone;
    });
}

// The caller holds lock_ and notifies wake_ afterwards, as Run and Reset do. The handles stay in
// the table, so that a program's later calls on them get ENODEV until it closes them.
void Fake::FinishUnplug(CameraState& c) {
    c.phase = CameraState::kGone;
    RemoveSysfs(root_, c);
    for (auto& [fd, h] : handles_)
        if (h->camera.get() == &c && h->kind == Handle::kButton && h->writeEnd >= 0) {
            // With its only write end closed, the pipe reports a hang-up to a poll on the button's
            // descriptor. Storing -1 keeps Close from closing the same number a second time and
            // PressButton from writing to it.
            RealCalls().close(h->writeEnd);
            h->writeEnd = -1;
        }
    Rearm(c);
}

// Skips the unplug delay. Cameras with an open handle stay in the list, because Plug must still
// see that their node numbers are held; the others are dropped. Ids are not restarted, so an old
// id does not come to mean a new camera.
void Fake::Reset() {
    std::lock_guard g(lock_);
    for (auto& c : cameras_)
        if (c->phase != CameraState::kGone) FinishUnplug(*c);
    std::erase_if(cameras_, [&](const std::shared_ptr<CameraState>& c) {
        for (auto& [fd, h] : handles_)
            if (h->camera == c) return false;
        return true;
    });
    wake_.notify_all();
}

// Each fault is a field that the calls below look at when they run, so a change takes effect from
// the next call or frame. An unknown id is ignored, and an unknown key is reported on stderr.
void Fake::Set(int id, const std::string& key, long value) {
    std::lock_guard g(lock_);
    auto c = Find(id);
    if (!c) return;
    const bool on = value != 0;
    if (key == Fault::kBusy) {
        c->busy = on;
    } else if (key == Fault::kDenied) {
        c->denied = on;
    } else if (key == Fault::kButtonDenied) {
        c->buttonDenied = on;
    } else if (key == Fault::kBandwidth) {
        c->bandwidth = on;
    } else if (key == Fault::kStall) {
        c->stall = on;
        // Makes a frame due now, so that frames resume at once when the stall is cleared.
        c->nextFrame = Clock::now();
    } else if (key == Fault::kErrorFrames) {
        c->errorFrames = on;
    } else if (key == Fault::kShortFrames) {
        c->shortFrames = on;
    } else if (key == Fault::kGrant) {
        // A grant of 0 makes REQBUFS fail with ENOMEM, and 32 is the ceiling that REQBUFS applies
        // as well.
        c->grant = static_cast<int>(std::clamp(value, 0L, 32L));
    } else if (key == Fault::kEintr) {
        c->eintr = static_cast<int>(value);
    } else if (key == Fault::kEagain) {
        c->eagain = static_cast<int>(value);
    } else if (key == Fault::kUnplugMs) {
        // Read when Unplug computes goneAt, so it must be set before the unplug starts.
        c->unplugMs = static_cast<int>(std::max(0L, value));
    } else {
        std::fprintf(stderr, "fake_uvc: unknown setting %s\n", key.c_str());
    }
    wake_.notify_all();
}

// Each open button handle has a pipe of its own and gets the whole press; without an open handle
// the press is lost.
void Fake::PressButton(int id) {
    std::lock_guard g(lock_);
    auto c = Find(id);
    if (!c || c->phase == CameraState::kGone) return;
    input_event ev[4] = {};
    for (auto& e : ev) gettimeofday(&e.time, nullptr);
    ev[0].type = EV_KEY;
    ev[0].code = KEY_CAMERA;
    ev[0].value = 1;
    // The zeroed code and value make this a SYN_REPORT, which closes the key-down as an event
    // packet of its own. A reader that acts on each report thus sees down and up separately.
    ev[1].type = EV_SYN;
    ev[2].type = EV_KEY;
    ev[2].code = KEY_CAMERA;
    ev[2].value = 0;
    ev[3].type = EV_SYN;
    // All four events go out in one write, small enough for a pipe to take whole or not at all.
    // The write end does not block, so a reader that lets its pipe fill up loses presses instead
    // of stopping this call while it holds lock_.
    for (auto& [fd, h] : handles_)
        if (h->camera == c && h->kind == Handle::kButton && h->writeEnd >= 0) [[maybe_unused]]
            ssize_t n = RealCalls().write(h->writeEnd, ev, sizeof ev);
}

// "open", "mapped", "buffers" and "streaming" are worked out from the present state; other names
// are looked up in the counters. An unknown id gives -1.
long Fake::Count(int id, const std::string& what) {
    std::lock_guard g(lock_);
    auto c = Find(id);
    if (!c) return -1;
    if (what == "open") {
        long n = 0;
        for (auto& [fd, h] : handles_)
            if (h->camera == c) ++n;
        return n;
    }
    if (what == "mapped") {
        long n = 0;
        for (const Buffer& b : c->buffers) n += b.mapped;
        // Mappings that outlived their buffers are still mapped in the client, so they are added
        // to those of the current buffers.
        return n + static_cast<long>(c->orphanMappings);
    }
    if (what == "buffers") return static_cast<long>(c->buffers.size());
    if (what == "streaming") return c->streaming ? 1 : 0;
    if (auto it = c->counts.find(what); it != c->counts.end()) return it->second;
    // A name not counted yet is 0, except a control's last value, where 0 could be a real value
    // and -1 stands for not set. The prefix test does not match "ctrl_sets:".
    return what.rfind("ctrl:", 0) == 0 ? -1 : 0;
}

// A name other than "meta" and "button" gives the capture node. An empty result means an unknown
// id or a camera without a button, which fake_uvc_node turns into -1.
std::string Fake::NodeOf(int id, const std::string& which) {
    std::lock_guard g(lock_);
    auto c = Find(id);
    if (!c) return {};
    if (which == "meta") return "/dev/video" + std::to_string(c->metaIndex);
    if (which == "button") return c->profile.button ? "/dev/input/event" + std::to_string(c->eventIndex) : "";
    return "/dev/video" + std::to_string(c->videoIndex);
}

// ---- Handles ------------------------------------------------------------

int Fake::Open(const char* path, int flags) {
    // Three kinds of result: a descriptor, -1 with errno for an open that failed, and -2 for a
    // path that belongs to no fake camera.
    if (!path || !rootReady_) return -2;
    int n = -1;
    Handle::Kind kind;
    if (std::sscanf(path, "/dev/video%d", &n) == 1) {
        kind = Handle::kCapture;
    } else if (std::sscanf(path, "/dev/input/event%d", &n) == 1) {
        kind = Handle::kButton;
    } else {
        return -2;
    }
    std::lock_guard g(lock_);
    std::shared_ptr<CameraState> camera;
    for (auto& c : cameras_) {
        if (c->phase == CameraState::kGone) continue;
        if (kind == Handle::kCapture && (c->videoIndex == n || c->metaIndex == n)) camera = c;
        if (kind == Handle::kButton && c->profile.button && c->eventIndex == n) camera = c;
    }
    if (!camera) return -2;
    // Both video nodes match the same path pattern, so the number decides which one this is. The
    // "denied" fault covers both of them.
    if (kind == Handle::kCapture && camera->metaIndex == n) kind = Handle::kMeta;
    if ((kind == Handle::kButton ? camera->buttonDenied : camera->denied)) return Fail(EACCES);
    auto h = std::make_unique<Handle>();
    h->camera = camera;
    h->kind = kind;
    h->flags = flags;
    if (kind == Handle::kButton) {
        int p[2];
        // The button gets a real pipe, so reading and polling work on it without help. The
        // client's O_NONBLOCK applies to the read end; the write end is made non-blocking in
        // either case for PressButton.
        if (pipe2(p, O_CLOEXEC | (flags & O_NONBLOCK)) != 0) return -1;
        h->fd = p[0];
        h->writeEnd = p[1];
        fcntl(p[1], F_SETFL, O_NONBLOCK);
    } else {
        // For a video node the eventfd supplies a real descriptor number whose readiness Rearm
        // controls. It must be non-blocking so that Rearm cannot hang. Whether DQBUF blocks
        // follows from the client's own flags, kept in h->flags.
        h->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (h->fd < 0) return -1;
    }
    if (h->fd >= kMaxFd) {
        RealCalls().close(h->fd);
        if (h->writeEnd >= 0) RealCalls().close(h->writeEnd);
        return Fail(EMFILE);
    }
    const int fd = h->fd;
    fake_[fd].store(true, std::memory_order_release);
    handles_[fd] = std::move(h);
    // "opens" counts every successful open and does not go down, unlike "open", which Count takes
    // from the handles open now.
    camera->counts["opens"]++;
    Rearm(*camera);
    return fd;
}

int Fake::Close(int fd) {
    int writeEnd = -1;
    {
        std::lock_guard g(lock_);
        auto it = handles_.find(fd);
        if (it == handles_.end()) return RealCalls().close(fd);
        Handle& h = *it->second;
        std::shared_ptr<CameraState> c = h.camera;
        // Closing the handle that owns the stream ends it, frees the buffers and lets another
        // handle take over. Closing a handle that is not the owner leaves a running stream alone.
        if (c->owner == &h) {
            StopStream(*c);
            FreeBuffers(*c);
            c->owner = nullptr;
        }
        writeEnd = h.writeEnd;
        fake_[fd].store(false, std::memory_order_release);
        // The entry goes before the descriptor is really closed. The other way round, the kernel
        // could give the number to another file while it still led to this handle.
        handles_.erase(it);
        wake_.notify_all();
    }
    if (writeEnd >= 0) RealCalls().close(writeEnd);
    return RealCalls().close(fd);
}

// Keeps each video handle's eventfd readable exactly while a poll should return. The caller holds
// lock_ and must call this after a change to phase, streaming or done, or a program that waits on
// the descriptor sleeps on or wakes for nothing.
void Fake::Rearm(CameraState& c) {
    for (auto& [fd, h] : handles_) {
        if (h->camera.get() != &c || h->kind == Handle::kButton) continue;
        const bool want = c.phase == CameraState::kGone || h->kind == Handle::kMeta || !c.streaming || !c.done.empty();
        // armed remembers whether the counter is set, so it holds 0 or 1. With two finished
        // buffers the first arms it, the second changes nothing, and the DQBUF that takes the last
        // one drains it.
        if (want && !h->armed) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = RealCalls().write(fd, &one, sizeof one);
        } else if (!want && h->armed) {
            std::uint64_t value = 0;
            [[maybe_unused]] ssize_t n = RealCalls().read(fd, &value, sizeof value);
        }
        h->armed = want;
    }
}

// The poll answer for one handle. Error bits are returned whether asked for or not, as poll does,
// while the readable bits are masked by events. A video node that is not streaming says POLLERR,
// as videobuf2 does.
short Fake::Revents(int fd, short events) {
    std::lock_guard g(lock_);
    auto it = handles_.find(fd);
    if (it == handles_.end()) return POLLNVAL;
    const Handle& h = *it->second;
    const CameraState& c = *h.camera;
    if (h.kind == Handle::kButton) return -1;  // a real pipe: poll's own answer
    if (c.phase == CameraState::kGone) return POLLERR | POLLHUP | POLLPRI;
    if (h.kind == Handle::kMeta || !c.streaming) return POLLERR;
    return c.done.empty() ? 0 : static_cast<short>((POLLIN | POLLRDNORM) & events);
}

// Returns 1 for a descriptor it does not answer for, which includes the button's pipe. A video
// handle is really an eventfd, so the character device type and the device number have to be made
// up here; the minor is the node's number.
int Fake::Fstat(int fd, struct stat* st) {
    std::lock_guard g(lock_);
    auto it = handles_.find(fd);
    if (it == handles_.end() || it->second->kind == Handle::kButton) return 1;
    const Handle& h = *it->second;
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_gid = 44;
    st->st_rdev = makedev(81, h.kind == Handle::kMeta ? h.camera->metaIndex : h.camera->videoIndex);
    st->st_blksize = 4096;
    return 0;
}

// The video nodes offer streaming I/O and no read(), hence EINVAL. The real read runs after the
// lock is released, because a read that waits for a press would otherwise keep PressButton from
// ever delivering it.
ssize_t Fake::Read(int fd, void* data, std::size_t length) {
    {
        std::lock_guard g(lock_);
        auto it = handles_.find(fd);
        if (it != handles_.end() && it->second->kind != Handle::kButton) return Fail(EINVAL);
        if (it != handles_.end() && it->second->camera->phase == CameraState::kGone) return Fail(ENODEV);
    }
    return RealCalls().read(fd, data, length);
}

// ---- Buffers ------------------------------------------------------------

void Fake::StopStream(CameraState& c) {
    // Counts a stop just when a stream was running, so a STREAMOFF on an idle camera and the Close
    // of an idle owner do not add to it.
    if (c.streaming) c.counts["streamoff"]++;
    c.streaming = false;
    // All buffers go back to the client, finished frames included, so they must be queued again
    // before the next stream can fill them. The buffers and their mappings stay.
    for (Buffer& b : c.buffers) {
        b.state = Buffer::kDequeued;
        b.flags = 0;
    }
    c.queued.clear();
    c.done.clear();
    Rearm(c);
}

// The client may still have buffers mapped. Their pages live on until it unmaps them, so the
// mapping counts move to orphanMappings instead of being lost. Also cleans up after a REQBUFS that
// failed halfway, as each resource is checked before its release.
void Fake::FreeBuffers(CameraState& c) {
    for (const Buffer& b : c.buffers) c.orphanMappings += static_cast<std::size_t>(b.mapped);
    // An index of -1 cuts the mapping off from its old buffer. Otherwise a late munmap would lower
    // the count of a new buffer with the same index.
    for (auto& [addr, m] : maps_)
        if (m.camera.get() == &c) m.index = -1;
    c.buffers.clear();
    if (c.memory) RealCalls().munmap(c.memory, c.memorySize);
    c.memory = nullptr;
    if (c.memfd >= 0) RealCalls().close(c.memfd);
    c.memfd = -1;
}

void* Fake::Mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
    std::lock_guard g(lock_);
    auto it = handles_.find(fd);
    if (it == handles_.end()) return MAP_FAILED;
    Handle& h = *it->second;
    CameraState& c = *h.camera;
    if (c.phase == CameraState::kGone) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // The offset must be one that QUERYBUF gave out, a multiple of bufferStride, and it selects
    // the buffer: with a stride of 4149248 the offset 8298496 is buffer 2. A length above the
    // stride is refused, as it would reach into the next buffer.
    if (h.kind != Handle::kCapture || c.memfd < 0 || !(flags & MAP_SHARED) || c.bufferStride == 0 || offset < 0 ||
        static_cast<std::size_t>(offset) % c.bufferStride != 0 ||
        static_cast<std::size_t>(offset) / c.bufferStride >= c.buffers.size() || length > c.bufferStride) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Maps the same memfd that c.memory shows, so what Produce writes is in the client's view
    // without a copy.
    void* p = RealCalls().mmap(addr, length, prot, flags, c.memfd, offset);
    if (p == MAP_FAILED) return p;
    const int index = static_cast<int>(static_cast<std::size_t>(offset) / c.bufferStride);
    // A count, because a buffer can be mapped more than once. REQBUFS answers EBUSY until it is
    // back at 0.
    c.buffers[static_cast<std::size_t>(index)].mapped++;
    maps_[p] = Mapping{h.camera, index};
    mappings_++;
    return p;
}

// Does the bookkeeping for an munmap and returns whether the address was a buffer's; it releases
// no memory itself. Mappings are found by their start address, so another address inside one is
// not recognised.
bool Fake::Unmapping(void* addr, std::size_t) {
    std::lock_guard g(lock_);
    auto it = maps_.find(addr);
    if (it == maps_.end()) return false;
    CameraState& c = *it->second.camera;
    const int index = it->second.index;
    if (index >= 0 && static_cast<std::size_t>(index) < c.buffers.size())
        c.buffers[static_cast<std::size_t>(index)].mapped--;
    else if (c.orphanMappings > 0)
        c.orphanMappings--;
    maps_.erase(it);
    mappings_--;
    return true;
}

// ---- ioctls -------------------------------------------------------------

int Fake::Ioctl(int fd, unsigned long request, void* arg) {
    // A unique_lock because two requests need to let go of it: DQBUF while it waits and STREAMON
    // while its frames are made.
    std::unique_lock g(lock_);
    auto it = handles_.find(fd);
    if (it == handles_.end()) return Fail(EBADF);
    Handle& h = *it->second;
    CameraState& c = *h.camera;
    if (c.phase == CameraState::kGone) return Fail(ENODEV);
    if (h.kind == Handle::kButton) return Fail(ENOTTY);
    if (!arg) return Fail(EFAULT);
    if (h.kind == Handle::kMeta) return MetaIoctl(h, request, arg);
    if (StreamIoctl(request)) {
        // Lets a call through after each interrupted one, so a client that retries makes progress.
        // With a count of 2, the first and third stream ioctls fail and the second and fourth get
        // their normal answer.
        if (c.eintr > 0 && !c.lastWasEintr) {
            c.eintr--;
            c.lastWasEintr = true;
            return Fail(EINTR);
        }
        c.lastWasEintr = false;
    }
    if (request == VIDIOC_STREAMON) {
        g.unlock();
        return StreamOn(h);
    }
    if (request == VIDIOC_DQBUF) {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
        if (c.owner && c.owner != &h) return Fail(EBUSY);
        // Uses up the fault just when a buffer is ready, and does so for blocking handles too, so
        // each count is one surprising EAGAIN.
        if (c.eagain > 0 && !c.done.empty()) {
            c.eagain--;
            return Fail(EAGAIN);
        }
        if (c.done.empty() && (h.flags & O_NONBLOCK)) return Fail(EAGAIN);
        // The wait gives up the lock, so the camera may have changed when it returns. An unplug is
        // checked first and wins over finished buffers; an empty list after that means that the
        // stream was stopped, which is EINVAL.
        wake_.wait(g, [&] { return !c.done.empty() || !c.streaming || c.phase == CameraState::kGone; });
        if (c.phase == CameraState::kGone) return Fail(ENODEV);
        if (c.done.empty()) return Fail(EINVAL);
        const int i = c.done.front();
        c.done.pop_front();
        Buffer& buf = c.buffers[static_cast<std::size_t>(i)];
        buf.state = Buffer::kDequeued;
        std::memset(b, 0, sizeof *b);
        b->index = static_cast<std::uint32_t>(i);
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        b->bytesused = buf.bytesused;
        b->flags = buf.flags | V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        b->field = V4L2_FIELD_NONE;
        b->timestamp = buf.timestamp;
        b->sequence = buf.sequence;
        b->m.offset = static_cast<std::uint32_t>(static_cast<std::size_t>(i) * c.bufferStride);
        b->length = c.sizeimage;
        c.counts["dqbuf"]++;
        // Clears the descriptor's readiness when this was the last finished buffer.
        Rearm(c);
        return 0;
    }
    return CaptureIoctl(h, request, arg);
}

int Fake::StreamOn(Handle& h) {
    // An own reference keeps the camera's state alive while the lock is released below.
    std::shared_ptr<CameraState> camera = h.camera;
    CameraState& c = *camera;
    std::uint32_t fourcc;
    int w, hgt;
    {
        std::lock_guard g(lock_);
        if (c.owner && c.owner != &h) return Fail(EBUSY);
        if (c.buffers.empty()) return Fail(EINVAL);
        if (c.streaming) return 0;
        if (c.bandwidth) return Fail(ENOSPC);
        fourcc = c.fourcc;
        w = c.width;
        hgt = c.height;
    }
    // The frames are made without the lock, so other cameras and calls go on meanwhile. Format and
    // size were copied under it for this purpose, and the state is checked again afterwards, since
    // the camera may have gone or its buffers may have been freed.
    std::shared_ptr<const Frames> frames = MakeFrames(c.profile, fourcc, w, hgt);
    std::lock_guard g(lock_);
    if (c.phase == CameraState::kGone) return Fail(ENODEV);
    if (c.buffers.empty()) return Fail(EINVAL);
    c.frames = frames;
    c.streaming = true;
    c.counts["streamon"]++;
    // The first frame is due one interval after the start: at 1/30 s that is 33333 microseconds.
    c.nextFrame = Clock::now() + std::chrono::microseconds(1000000LL * c.intervalNum / c.intervalDen);
    Rearm(c);
    wake_.notify_all();
    return 0;
}

int Fake::MetaIoctl(Handle& h, unsigned long request, void* arg) {
    // The metadata node can be identified and its format read, but it cannot stream: S_FMT and
    // REQBUFS give EINVAL and any other request ENOTTY.
    CameraState& c = *h.camera;
    switch (request) {
        case VIDIOC_QUERYCAP:
            Capability(c, V4L2_CAP_META_CAPTURE, static_cast<v4l2_capability*>(arg));
            return 0;
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            if (f->type != V4L2_BUF_TYPE_META_CAPTURE || f->index > 0) return Fail(EINVAL);
            f->pixelformat = V4L2_META_FMT_UVC;
            f->flags = 0;
            Name(f->description, sizeof f->description, "UVC Payload Header Metadata");
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_META_CAPTURE) return Fail(EINVAL);
            f->fmt.meta.dataformat = V4L2_META_FMT_UVC;
            f->fmt.meta.buffersize = 10240;
            return 0;
        }
        default:
            return Fail(request == VIDIOC_S_FMT || request == VIDIOC_REQBUFS ? EINVAL : ENOTTY);
    }
}

int Fake::CaptureIoctl(Handle& h, unsigned long request, void* arg) {
    CameraState& c = *h.camera;
    const CameraProfile& s = c.profile;
    // The handle that first calls S_FMT, S_PARM or REQBUFS successfully becomes the owner and
    // stays it until Close, even after STREAMOFF. Others can still query formats, sizes and
    // controls, but get EBUSY for what would change the stream.
    const bool other = c.owner && c.owner != &h;
    switch (request) {
        case VIDIOC_QUERYCAP:
            Capability(c, V4L2_CAP_VIDEO_CAPTURE, static_cast<v4l2_capability*>(arg));
            return 0;
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= s.formats.size()) return Fail(EINVAL);
            const Format& fm = s.formats[f->index];
            f->pixelformat = FourCC(fm.fourcc);
            f->flags = Jpeg(f->pixelformat) ? V4L2_FMT_FLAG_COMPRESSED : 0;
            Name(f->description, sizeof f->description,
                 fm.fourcc == "MJPG"   ? "Motion-JPEG"
                 : fm.fourcc == "YUYV" ? "YUYV 4:2:2"
                                       : fm.fourcc);
            std::memset(f->reserved, 0, sizeof f->reserved);
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* z = static_cast<v4l2_frmsizeenum*>(arg);
            const Format* f = FindFormat(s, z->pixel_format);
            if (!f) return Fail(EINVAL);
            // The first size decides for the whole format: a stepwise one is reported as a single
            // range and index 1 ends the list, so further sizes of that format are not listed.
            if (f->sizes.front().stepWidth > 0) {
                if (z->index > 0) return Fail(EINVAL);
                const Size& r = f->sizes.front();
                z->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                z->stepwise = {static_cast<std::uint32_t>(r.width),     static_cast<std::uint32_t>(r.maxWidth),
                               static_cast<std::uint32_t>(r.stepWidth), static_cast<std::uint32_t>(r.height),
                               static_cast<std::uint32_t>(r.maxHeight), static_cast<std::uint32_t>(r.stepHeight)};
                return 0;
            }
            if (z->index >= f->sizes.size()) return Fail(EINVAL);
            z->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            z->discrete = {static_cast<std::uint32_t>(f->sizes[z->index].width),
                           static_cast<std::uint32_t>(f->sizes[z->index].height)};
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* v = static_cast<v4l2_frmivalenum*>(arg);
            const Format* f = FindFormat(s, v->pixel_format);
            const Size* z = f ? SizeOf(*f, static_cast<int>(v->width), static_cast<int>(v->height)) : nullptr;
            if (!z) return Fail(EINVAL);
            if (z->continuousRate) {
                if (v->index > 0) return Fail(EINVAL);
                // Intervals are the inverse of rates, so the fastest rate gives the smallest
                // interval: rates 5 and 30 are reported as 1/30 to 1/5.
                const auto [slow, fast] = std::minmax_element(z->fps.begin(), z->fps.end());
                v->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
                v->stepwise.min = {1, static_cast<std::uint32_t>(*fast)};
                v->stepwise.max = {1, static_cast<std::uint32_t>(*slow)};
                v->stepwise.step = {1, 1};
                return 0;
            }
            if (v->index >= z->fps.size()) return Fail(EINVAL);
            v->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            v->discrete = {1, static_cast<std::uint32_t>(z->fps[v->index])};
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
            v4l2_pix_format& p = f->fmt.pix;
            // The owner itself is refused too while it has buffers, since they were sized for the
            // old format. It has to stop the stream, unmap and call REQBUFS with a count of 0
            // first. TRY_FMT changes nothing and passes.
            if (request == VIDIOC_S_FMT && (c.busy || other || c.streaming || !c.buffers.empty())) return Fail(EBUSY);
            std::uint32_t fourcc = c.fourcc;
            int w = c.width, hh = c.height;
            if (request != VIDIOC_G_FMT) {
                const Format* fm = FindFormat(s, p.pixelformat);
                // An unknown pixel format is replaced by the first one and not refused, as V4L2
                // drivers may do. A client must therefore read back what it got: NV12 asked of the
                // default profile comes back as MJPG.
                if (!fm) fm = &s.formats.front();
                fourcc = FourCC(fm->fourcc);
                w = static_cast<int>(p.width);
                hh = static_cast<int>(p.height);
                Nearest(*fm, &w, &hh);
            }
            // p refers into the memory cleared here, so the requested values had to be copied to
            // w, hh and fourcc before.
            std::memset(&f->fmt, 0, sizeof f->fmt);
            p.width = static_cast<std::uint32_t>(w);
            p.height = static_cast<std::uint32_t>(hh);
            p.pixelformat = fourcc;
            p.field = V4L2_FIELD_NONE;
            // A compressed format has no fixed line length and reports 0. For YUYV at 640x480 a
            // line is 1280 bytes and the image 614400.
            p.bytesperline = Jpeg(fourcc) ? 0 : static_cast<std::uint32_t>(w * 2);
            p.sizeimage = static_cast<std::uint32_t>(w * hh * 2);
            p.colorspace = Jpeg(fourcc) ? V4L2_COLORSPACE_JPEG : V4L2_COLORSPACE_SRGB;
            if (request == VIDIOC_S_FMT) {
                const Format* fm = FindFormat(s, fourcc);
                const Size* z = SizeOf(*fm, w, hh);
                c.fourcc = fourcc;
                c.width = w;
                c.height = hh;
                c.sizeimage = p.sizeimage;
                c.intervalNum = 1;
                // Setting a format puts the rate back to the first one of its size, so S_PARM has
                // to follow S_FMT. The 30 is for a size that Nearest capped off the step grid, for
                // which SizeOf returns null.
                c.intervalDen = static_cast<std::uint32_t>(z ? z->fps.front() : 30);
                c.owner = &h;
                c.counts["s_fmt"]++;
            }
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
            if (request == VIDIOC_S_PARM) {
                if (other || c.streaming) return Fail(EBUSY);
                const v4l2_fract want = p->parm.capture.timeperframe;
                const Format* fm = FindFormat(s, c.fourcc);
                const Size* z = fm ? SizeOf(*fm, c.width, c.height) : nullptr;
                // A zero in the fraction leaves the rate as it is. The answer below reports the
                // rate in force, not the one asked for.
                if (z && want.numerator && want.denominator) {
                    const double fps = static_cast<double>(want.denominator) / want.numerator;
                    int best = z->fps.front();
                    // The nearest rate wins, and the earlier one in the list on a tie. With 30 and
                    // 15, a request for 20 gives 15, and one for 22.5 stays at 30.
                    for (int f : z->fps)
                        if (std::abs(f - fps) < std::abs(best - fps)) best = f;
                    if (z->continuousRate) {
                        const auto [slow, fast] = std::minmax_element(z->fps.begin(), z->fps.end());
                        // A continuous range takes any whole rate inside its limits, so 24.6
                        // becomes 25 if the range reaches that far.
                        best = std::clamp(static_cast<int>(fps + 0.5), *slow, *fast);
                    }
                    c.intervalNum = 1;
                    c.intervalDen = static_cast<std::uint32_t>(best);
                }
                c.owner = &h;
            }
            std::memset(&p->parm, 0, sizeof p->parm);
            p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            p->parm.capture.timeperframe = {c.intervalNum, c.intervalDen};
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
            if (c.busy || other) return Fail(EBUSY);
            if (c.streaming) return Fail(EBUSY);
            for (const Buffer& b : c.buffers)
                if (b.mapped) return Fail(EBUSY);
            c.counts["reqbufs"]++;
            FreeBuffers(c);
            r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
            // A count of 0 is the way to free the buffers. The handle keeps its ownership.
            if (r->count == 0) return 0;
            // A client may get fewer buffers than it asked for and must read the count back: 8
            // asked with a grant of 4 gives 4.
            const int n = std::min({static_cast<int>(r->count), c.grant, 32});
            if (n <= 0) return Fail(ENOMEM);
            c.bufferStride = PageAlign(c.sizeimage);
            c.memorySize = c.bufferStride * static_cast<std::size_t>(n);
            // Anonymous shared memory behind a descriptor, so that Mmap can give the client a
            // second view of the pages that Produce fills through c.memory.
            c.memfd = memfd_create("fake-uvc-buffers", MFD_CLOEXEC);
            if (c.memfd < 0 || ftruncate(c.memfd, static_cast<off_t>(c.memorySize)) != 0) {
                FreeBuffers(c);
                return Fail(ENOMEM);
            }
            void* m = RealCalls().mmap(nullptr, c.memorySize, PROT_READ | PROT_WRITE, MAP_SHARED, c.memfd, 0);
            if (m == MAP_FAILED) {
                FreeBuffers(c);
                return Fail(ENOMEM);
            }
            c.memory = static_cast<unsigned char*>(m);
            c.buffers.assign(static_cast<std::size_t>(n), Buffer{});
            c.owner = &h;
            r->count = static_cast<std::uint32_t>(n);
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= c.buffers.size()) return Fail(EINVAL);
            Buffer& buf = c.buffers[b->index];
            if (request == VIDIOC_QBUF) {
                if (other) return Fail(EBUSY);
                // A buffer can be queued just while the client holds it. Queuing one twice, or one
                // that is finished but not dequeued yet, gives EINVAL.
                if (b->memory != V4L2_MEMORY_MMAP || buf.state != Buffer::kDequeued) return Fail(EINVAL);
                c.counts["qbuf"]++;
                buf.flags = 0;
                buf.bytesused = 0;
                if (c.phase == CameraState::kUnplugging) {  // handed back at once
                    buf.state = Buffer::kDone;
                    buf.flags = V4L2_BUF_FLAG_ERROR;
                    Stamp(&buf.timestamp);
                    c.done.push_back(static_cast<int>(b->index));
                } else {
                    buf.state = Buffer::kQueued;
                    c.queued.push_back(static_cast<int>(b->index));
                }
                Rearm(c);
                wake_.notify_all();
            }
            // The index is saved because the struct is cleared next. QBUF and QUERYBUF share this
            // tail, and both report the buffer's state after the call.
            const std::uint32_t index = b->index;
            std::memset(b, 0, sizeof *b);
            b->index = index;
            b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b->memory = V4L2_MEMORY_MMAP;
            b->length = c.sizeimage;
            // The value that the client passes to mmap; Mmap divides it by the stride to find the
            // buffer again.
            b->m.offset = static_cast<std::uint32_t>(index * c.bufferStride);
            b->bytesused = buf.bytesused;
            b->field = V4L2_FIELD_NONE;
            b->flags = (buf.mapped ? V4L2_BUF_FLAG_MAPPED : 0) | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC |
                       (buf.state == Buffer::kQueued ? V4L2_BUF_FLAG_QUEUED : 0) |
                       (buf.state == Buffer::kDone ? V4L2_BUF_FLAG_DONE : 0);
            return 0;
        }
        case VIDIOC_STREAMOFF: {
            if (other) return Fail(EBUSY);
            StopStream(c);
            // Wakes a DQBUF that is blocked in another thread, which then returns EINVAL.
            wake_.notify_all();
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            const bool next = q->id & V4L2_CTRL_FLAG_NEXT_CTRL;
            const std::uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            for (const Control& k : Controls(s)) {
                // With the NEXT flag the id is a lower bound: id 0 gives the first control, each
                // returned id leads to the one after it, and the last one leads to EINVAL, which
                // ends the walk. Without the flag the id must match exactly.
                if (next ? k.id <= id : k.id != id) continue;
                std::memset(q, 0, sizeof *q);
                q->id = k.id;
                q->type = k.type;
                Name(q->name, sizeof q->name, k.name);
                q->minimum = k.min;
                q->maximum = k.max;
                q->step = k.step;
                q->default_value = k.def;
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* v = static_cast<v4l2_control*>(arg);
            for (const Control& k : Controls(s)) {
                if (k.id != v->id) continue;
                if (request == VIDIOC_S_CTRL) {
                    c.controls[k.id] = std::clamp(v->value, k.min, k.max);  // as the driver clamps
                    c.counts["ctrl:" + std::to_string(k.id)] = c.controls[k.id];
                    c.counts["ctrl_sets:" + std::to_string(k.id)]++;
                }
                // Both requests report the value in force, so after setting brightness to 300 the
                // client reads 255.
                v->value = c.controls[k.id];
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(arg) = 0;
            return 0;
        case VIDIOC_S_INPUT:
            return *static_cast<int*>(arg) == 0 ? 0 : Fail(EINVAL);
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(arg);
            if (in->index > 0) return Fail(EINVAL);
            std::memset(in, 0, sizeof *in);
            Name(in->name, sizeof in->name, "CameraState 1");
            in->type = V4L2_INPUT_TYPE_CAMERA;
            return 0;
        }
        case VIDIOC_SUBSCRIBE_EVENT:
        case VIDIOC_UNSUBSCRIBE_EVENT:
            return 0;
        case UVCIOC_CTRL_QUERY: {
            auto* q = static_cast<uvc_xu_control_query*>(arg);
            const bool bridge = q->unit == kBridgeUnit && s.bridgeUnit;
            const bool vendor = q->unit == kVendorUnit && s.vendorUnit;
            if (!bridge && !vendor) return Fail(ENOENT);
            // A size of 0 marks a selector that the unit does not have, which gives ENOENT like a
            // missing unit.
            std::uint16_t size = 0;
            if (bridge && q->selector >= 1 && q->selector <= 30)
                size = q->selector == 18 ? 8 : q->selector == 29 ? 2 : 4;
            if (vendor && q->selector == 18) size = 6;
            if (vendor && q->selector == 29) size = 64;
            if (size == 0) return Fail(ENOENT);
            const std::string unit = std::to_string(q->unit);
            // Answered before the size check below, because its data is the two-byte length itself
            // and not the control's value. A client learns the length here and must use exactly
            // that for the requests that follow.
            if (q->query == UVC_GET_LEN) {
                if (q->size != 2) return Fail(ENOBUFS);
                std::memcpy(q->data, &size, 2);
                return 0;
            }
            if (q->query == UVC_GET_INFO) {
                if (q->size != 1) return Fail(ENOBUFS);
                // In the UVC standard these two bits say that the control can be read and written.
                q->data[0] = 0x03;
                return 0;
            }
            if (q->size != size) return Fail(ENOBUFS);
            if (q->query == UVC_SET_CUR) {
                c.counts["xu_set:" + unit]++;
                // Just this command changes the state, and the read of the same selector further
                // down gives it back. Other writes are counted and accepted without effect.
                if (vendor && q->selector == 18 && q->data[0] == 0x7A && q->data[1] == 0x21) {
                    c.focusType = q->data[2];
                    c.focusPosition = q->data[3];
                }
                return 0;
            }
            if (q->query != UVC_GET_CUR && q->query != UVC_GET_MIN && q->query != UVC_GET_MAX &&
                q->query != UVC_GET_RES && q->query != UVC_GET_DEF)
                return Fail(EINVAL);
            c.counts["xu_get:" + unit]++;
            std::memset(q->data, 0, size);
            if (vendor && q->query == UVC_GET_CUR && q->selector == 29) {
                q->data[0] = 0x7A;
                q->data[1] = 0x10;
                // At most 61 bytes after the two in front, so the last of the 64 stays zero and
                // ends the text.
                std::memcpy(q->data + 2, s.firmware.data(), std::min<std::size_t>(61, s.firmware.size()));
            } else if (vendor && q->query == UVC_GET_CUR) {
                q->data[0] = 0x7A;
                q->data[1] = 0x21;
                q->data[2] = static_cast<std::uint8_t>(c.focusType);
                q->data[3] = static_cast<std::uint8_t>(c.focusPosition);
                q->data[4] = static_cast<std::uint8_t>(c.focusState);
                q->data[5] = 0xA7;
            }
            return 0;
        }
        default:
            return Fail(ENOTTY);
    }
}

// ---- Frames -------------------------------------------------------------

void Fake::Produce(CameraState& c, Clock::time_point now) {
    const auto interval = std::chrono::microseconds(1000000LL * c.intervalNum / std::max(1u, c.intervalDen));
    // Counting on from the planned time and not from now keeps the average rate exact. When the
    // thread is more than an interval late, the schedule restarts from now, so no burst of missed
    // frames follows.
    c.nextFrame += interval;
    if (c.nextFrame < now) c.nextFrame = now + interval;
    // Goes up for a lost frame too, so a client that queues too slowly sees a gap in the sequence
    // numbers, as with a real camera. frameIndex moves on just for delivered frames, so no picture
    // of the series is skipped.
    const std::uint32_t sequence = c.sequence++;
    if (c.queued.empty() || !c.frames || c.frames->frames.empty()) return;  // no buffer: the frame is lost
    const int i = c.queued.front();
    c.queued.pop_front();
    Buffer& b = c.buffers[static_cast<std::size_t>(i)];
    unsigned char* to = c.memory + static_cast<std::size_t>(i) * c.bufferStride;
    const std::vector<unsigned char>& frame = *c.frames->frames[c.frameIndex++ % c.frames->frames.size()];
    std::size_t n = 0;
    if (Jpeg(c.fourcc) && frame.size() > 2) {
        // The frame number in a comment after SOI, so that frames differ.
        char note[32];
        const int len = std::snprintf(note, sizeof note, "fake-uvc frame %010u", sequence);
        // The segment length in a JPEG counts its own two bytes but not the marker. The note has
        // 25 characters, so the length is 27 and the whole segment 29 bytes.
        const unsigned char com[4] = {0xFF, 0xFE, 0, static_cast<unsigned char>(len + 2)};
        // A frame that would not fit with its comment is not copied, and the buffer is delivered
        // with 0 bytes used.
        if (frame.size() + 4 + static_cast<std::size_t>(len) <= c.sizeimage) {
            std::memcpy(to, frame.data(), 2);
            std::memcpy(to + 2, com, 4);
            std::memcpy(to + 6, note, static_cast<std::size_t>(len));
            std::memcpy(to + 6 + len, frame.data() + 2, frame.size() - 2);
            n = frame.size() + 4 + static_cast<std::size_t>(len);
        }
    } else {
        n = std::min<std::size_t>(frame.size(), c.sizeimage);
        std::memcpy(to, frame.data(), n);
        // The whole frame is in the buffer, but the client is told of half of it. MJPEG frames do
        // not come through here.
        if (c.shortFrames) n /= 2;
    }
    b.bytesused = static_cast<std::uint32_t>(n);
    b.flags = 0;
    if (c.errorFrames) {
        b.flags = V4L2_BUF_FLAG_ERROR;
        // A damaged transfer is usually cut short as well, so the flagged buffer reports a third
        // of its bytes.
        b.bytesused = static_cast<std::uint32_t>(n / 3);
    }
    b.sequence = sequence;
    Stamp(&b.timestamp);
    b.state = Buffer::kDone;
    c.done.push_back(i);
    c.counts["frames"]++;
    Rearm(c);
}

// The one thread behind all frames and unplugs. It holds lock_ except while it sleeps, and sleeps
// until the earliest frame or unplug is due, at most 100 ms. An early wake-up does no harm, since
// each round works out again what is due.
void Fake::Run() {
    std::unique_lock g(lock_);
    while (!stop_) {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(100);
        bool changed = false;
        for (auto& c : cameras_) {
            if (c->phase == CameraState::kUnplugging) {
                if (now >= c->goneAt) {
                    FinishUnplug(*c);
                    changed = true;
                } else {
                    next = std::min(next, c->goneAt);
                }
            }
            // Frames stop as soon as an unplug starts, not when it ends. During a stall no frame
            // time is looked at either, so the thread does not spin on one that has passed.
            if (c->phase != CameraState::kPresent || !c->streaming || c->stall) continue;
            if (now >= c->nextFrame) {
                Produce(*c, now);
                changed = true;
            }
            next = std::min(next, c->nextFrame);
        }
        if (changed) wake_.notify_all();
        wake_.wait_until(g, next);
    }
}

void Fake::LoadEnvironment() {
    // Runs when the library is loaded, before main, so the cameras are there before the program's
    // first open. Each description is plugged on its own, and one that fails does not keep out the
    // rest.
    const char* file = getenv("YP_FAKE_UVC");
    if (!file || !*file) return;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& d : SplitDescriptions(text)) Plug(d);
}

}  // namespace fake_uvc

// ---- The control API ----------------------------------------------------

using fake_uvc::Fake;

extern "C" {

int fake_uvc_plug(const char* description) { return description ? Fake::Get().Plug(description) : -1; }
void fake_uvc_unplug(int id) { Fake::Get().Unplug(id); }
void fake_uvc_wait_gone(int id) { Fake::Get().WaitGone(id); }
void fake_uvc_set(int id, const char* key, long value) { Fake::Get().Set(id, key ? key : "", value); }
void fake_uvc_press_button(int id) { Fake::Get().PressButton(id); }
long fake_uvc_count(int id, const char* what) { return Fake::Get().Count(id, what ? what : ""); }
int fake_uvc_node(int id, const char* which, char* out, int capacity) {
    // The node is cut to fit the capacity and ends with a zero byte. Without a node the text is
    // empty and the result -1, so Camera::Node returns an empty string for a camera that was not
    // plugged.
    if (!out || capacity <= 0) return -1;
    const std::string node = Fake::Get().NodeOf(id, which ? which : "video");
    std::snprintf(out, static_cast<std::size_t>(capacity), "%s", node.c_str());
    return node.empty() ? -1 : 0;
}
void fake_uvc_reset() { Fake::Get().Reset(); }
// The pointer stays valid for the life of the process, because the root is chosen once and the
// Fake object is not destroyed.
const char* fake_uvc_root() { return Fake::Get().Root().c_str(); }

}  // extern "C"

// Cameras described in the file YP_FAKE_UVC names, for a process started
// with the library preloaded.
__attribute__((constructor)) static void FakeUvcFromEnvironment() { Fake::Get().LoadEnvironment(); }
