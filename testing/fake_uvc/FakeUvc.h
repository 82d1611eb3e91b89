#pragma once
// A USB video-class camera as uvcvideo presents it, faked at the system-call
// boundary (libyp_fake_uvc.so, see README.md). A test links the library (or
// preloads it) and plugs cameras described here; every program in the
// process then sees their nodes, sysfs files and USB descriptors. A child
// process (ffmpeg, a program under test) gets the same cameras when it runs
// with LD_PRELOAD=FakeUvcLibrary() and YP_FAKE_UVC=<a file of Describe()
// texts>.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define FAKE_UVC_API __attribute__((visibility("default")))

extern "C" {
// Plugs a camera described by the text of CameraProfile::Describe(); its id, or
// -1 (the reason on stderr) for a text it cannot take.
FAKE_UVC_API int fake_uvc_plug(const char* description);
// Starts unplugging: queued buffers come back flagged as errors at once, and
// unplug_ms later (40 by default) the nodes are gone: ioctls fail with
// ENODEV, poll says POLLERR|POLLHUP, sysfs and /dev lose the camera.
FAKE_UVC_API void fake_uvc_unplug(int id);
// Waits until an unplug is complete.
FAKE_UVC_API void fake_uvc_wait_gone(int id);
// A fault or a setting of a plugged camera; see Fault in FakeUvc.h.
FAKE_UVC_API void fake_uvc_set(int id, const char* key, long value);
// Presses the camera's button once (KEY_CAMERA down and up on its input node).
FAKE_UVC_API void fake_uvc_press_button(int id);
// A count of what the camera was asked; see Count in FakeUvc.h.
FAKE_UVC_API long fake_uvc_count(int id, const char* what);
// The camera's nodes ("/dev/videoN", the metadata node, "/dev/input/eventN").
FAKE_UVC_API int fake_uvc_node(int id, const char* which, char* out, int capacity);
// Unplugs every camera at once (nodes gone, handles stay open).
FAKE_UVC_API void fake_uvc_reset();
// The folder that stands in for / under /sys and /dev (made at the first call).
FAKE_UVC_API const char* fake_uvc_root();
}

namespace fake_uvc {

// One frame size of a format, with its frame rates (frames per second).
// A stepwise size runs from width x height to maxWidth x maxHeight in steps
// of stepWidth x stepHeight.
struct Size {
    int width = 0, height = 0;
    std::vector<int> fps{30};
    int maxWidth = 0, maxHeight = 0, stepWidth = 0, stepHeight = 0;
    bool continuousRate = false;  // the rates as a continuous range from the slowest to the fastest
};

struct Format {
    std::string fourcc = "MJPG";  // MJPG, YUYV or any other four letters (served as YUYV bytes)
    std::vector<Size> sizes;
};

struct CameraProfile {
    std::uint16_t vendorId = 0x1209;  // made up inside the open-hardware range, as the virtual camera's
    std::uint16_t productId = 0xCA3F;
    std::string card = "Fake UVC Camera";  // the driver's card name and the USB product text
    std::string manufacturer = "Fake Optics";
    std::string serial = "FK0001";
    std::vector<Format> formats{
        {"MJPG", {{1920, 1080, {30, 15}}, {3264, 2448, {15}}}},
        {"YUYV", {{640, 480, {30}}, {1280, 720, {10}}}},
    };
    bool huffmanTables = false;  // MJPEG frames carry their Huffman tables
    bool bridgeUnit = true;      // the bridge chip's own extension unit (the first unit)
    bool vendorUnit = true;      // the maker's unit (VDV_VENDOR_UNIT_GUID)
    bool button = true;          // an input node for the camera's button
    bool focusAuto = true;       // a focus-auto control beside the absolute focus
    std::string microphone;      // ALSA card id of a USB sound capture device on the camera ("" none)
    std::string firmware = "FK-1.0";
    int turns = 0;  // 0: a still book page; else page turns with this many still frames between
    std::string Describe() const;
};

// Faults and settings for fake_uvc_set.
namespace Fault {
inline constexpr const char* kBusy = "busy";                   // another program streams: EBUSY at S_FMT/REQBUFS
inline constexpr const char* kDenied = "denied";               // EACCES at open of the video node
inline constexpr const char* kButtonDenied = "button_denied";  // EACCES at open of the input node
inline constexpr const char* kBandwidth = "bandwidth";         // ENOSPC at STREAMON
inline constexpr const char* kStall = "stall";                 // frames stop (buffers stay queued)
inline constexpr const char* kErrorFrames = "error_frames";    // every buffer comes back flagged V4L2_BUF_FLAG_ERROR
inline constexpr const char* kGrant = "grant";                 // REQBUFS grants at most this many buffers
inline constexpr const char* kEintr = "eintr";                 // the next N stream ioctls fail once with EINTR
inline constexpr const char* kEagain = "eagain";             // the next N DQBUFs say EAGAIN although a buffer is ready
inline constexpr const char* kUnplugMs = "unplug_ms";        // how long an unplug takes
inline constexpr const char* kShortFrames = "short_frames";  // YUYV frames of half their length
}  // namespace Fault

// Counts for fake_uvc_count: "open" handles open now, "qbuf", "dqbuf",
// "streamon", "streamoff", "reqbufs", "streaming" (0/1), "mapped" buffers
// mapped now, "buffers" allocated now, "frames" filled, "xu_set:<unit>" and
// "xu_get:<unit>" extension-unit writes and reads of unit 3 (bridge) or 4
// (maker), "ctrl:<id>" the last value set to control <id> (-1 none),
// "ctrl_sets:<id>" how often it was set.
inline constexpr int kBridgeUnit = 3;
inline constexpr int kVendorUnit = 4;

class Camera {
public:
    Camera() = default;
    explicit Camera(int id) : id_(id) {}
    int id() const { return id_; }
    bool plugged() const { return id_ > 0; }
    std::string Node(const char* which = "video") const {
        char buffer[128] = {};
        fake_uvc_node(id_, which, buffer, sizeof buffer);
        return buffer;
    }
    std::string MetaNode() const { return Node("meta"); }
    std::string ButtonNode() const { return Node("button"); }
    void Set(const char* key, long value) const { fake_uvc_set(id_, key, value); }
    long Count(const std::string& what) const { return fake_uvc_count(id_, what.c_str()); }
    void PressButton() const { fake_uvc_press_button(id_); }
    void Unplug(bool wait = true) const {
        fake_uvc_unplug(id_);
        if (wait) fake_uvc_wait_gone(id_);
    }

private:
    int id_ = -1;
};

inline Camera Plug(const CameraProfile& profile) { return Camera(fake_uvc_plug(profile.Describe().c_str())); }

// The library's path, for LD_PRELOAD of a child process.
inline std::string FakeUvcLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&fake_uvc_plug), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

inline std::string CameraProfile::Describe() const {
    std::string s;
    char line[256];
    std::snprintf(line, sizeof line, "camera\nvendor %04x\nproduct %04x\n", vendorId, productId);
    s += line;
    s += "card " + card + "\nmanufacturer " + manufacturer + "\nserial " + serial + "\nfirmware " + firmware + "\n";
    for (const Format& f : formats) {
        s += "format " + f.fourcc + "\n";
        for (const Size& z : f.sizes) {
            if (z.stepWidth > 0)
                std::snprintf(line, sizeof line, "stepwise %dx%d %dx%d %dx%d", z.width, z.height, z.maxWidth,
                              z.maxHeight, z.stepWidth, z.stepHeight);
            else
                std::snprintf(line, sizeof line, "size %dx%d", z.width, z.height);
            s += line;
            s += z.continuousRate ? " continuous" : "";
            for (int fps : z.fps) s += " " + std::to_string(fps);
            s += "\n";
        }
    }
    s += std::string("huffman ") + (huffmanTables ? "1" : "0") + "\nbridge_unit " + (bridgeUnit ? "1" : "0") +
         "\nvendor_unit " + (vendorUnit ? "1" : "0") + "\nbutton " + (button ? "1" : "0") + "\nfocus_auto " +
         (focusAuto ? "1" : "0") + "\nturns " + std::to_string(turns) + "\n";
    if (!microphone.empty()) s += "microphone " + microphone + "\n";
    return s;
}

}  // namespace fake_uvc
