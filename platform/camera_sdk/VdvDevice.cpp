// LibVDV handles: choose the back end by name and pass state changes on.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VdvInternal.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace vdv {

// Joins the C-style VDV_ calls of the host to one back end, a V4L2 camera or the virtual one.
// Requests go down through WithBackend, which holds the device lock; frames, sound, key presses
// and losses come back up through the Sink methods and go on to the host's callbacks. The status
// is shared by the host's calls, the back end's thread and the watchdog, so changes that depend on
// the old value use an atomic exchange. A handle is created, opened, started, stopped, closed and
// deleted in that order, and a close also stops a running preview.
struct Device final : Sink {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;  // guards everything below but the atomics
    void* log = nullptr;
    std::unique_ptr<Backend> backend;
    HWND window = nullptr;
    UINT statusMessage = 0;
    VDV_VIDEO_CALLBACK video = nullptr;
    VDV_AUDIO_CALLBACK audio = nullptr;
    void* context = nullptr;
    VDV_SCAN_CALLBACK scan = nullptr;
    void* scanContext = nullptr;
    std::atomic<int> status{VDV_STATUS_CLOSED};
    std::mutex scanLock;  // scan callback only: taken on the device thread
    // Guards window and statusMessage. It is apart from lock because OpenCommon and
    // VDV_StartPreview post a status while they hold lock, and the watchdog posts from its own
    // thread.
    std::mutex statusLock;

    // Frame times, in milliseconds since the open.
    Clock::time_point openTime = Clock::now();
    // Kept at 1 or more by OpenCommon; the time limits below are derived from it.
    std::atomic<int> frameRate{15};
    std::atomic<std::int64_t> lastFrameMs{0};  // the last usable frame, or the start of the preview

    // The watchdog: no usable frame for a while is a status of its own.
    std::thread watchdog;
    // Guards watchStop, which the wait in the watchdog thread tests.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStop = false;

    std::mutex refusalLock;
    std::string lastRefusal;

    // Uses the steady clock, so a change of the system time neither ages frames nor sets off the
    // watchdog.
    std::int64_t NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - openTime).count();
    }
    // Whole milliseconds between frames: 15 frames a second give 66. Five intervals are then 330
    // ms, so StallMs stays at its floor of 1000; at 2 frames a second the interval is 500 and the
    // limit grows to 2500 ms.
    int IntervalMs() const { return 1000 / std::max(1, frameRate.load()); }
    // No usable frame for this long: VDV_STATUS_NO_PICTURE.
    int StallMs() const { return std::max(1000, 5 * IntervalMs()); }
    // A frame older than this is no new capture.
    int StaleMs() const { return std::max(VDV_FRAME_STALE_MS, 4 * IntervalMs()); }

    // Copies the target under statusLock and posts after releasing it. Without a window or a
    // message number nothing is posted, and the host has to poll VDV_GetDeviceStatus.
    void Post(int s) {
        HWND w;
        UINT m;
        {
            std::lock_guard g(statusLock);
            w = window;
            m = statusMessage;
        }
        if (w && m) PostMessage(w, m, static_cast<WPARAM>(s), 0);
    }
    void SetStatus(int s) {
        status = s;
        Post(s);
    }
    // Moves from one status to another unless something else changed it first.
    bool ChangeStatus(int from, int to) {
        // The exchange keeps a late change from covering a newer one: if the camera was lost
        // meanwhile, the status is no longer the expected one and stays VDV_STATUS_LOST.
        if (!status.compare_exchange_strong(from, to)) return false;
        Post(to);
        return true;
    }

    // Joins an earlier watchdog first, since assigning to a std::thread that is still joinable
    // ends the process. Setting lastFrameMs to now gives the camera the full stall time to deliver
    // its first frame.
    void StartWatchdog() {
        StopWatchdog();
        lastFrameMs = NowMs();
        {
            std::lock_guard g(watchLock);
            watchStop = false;
        }
        watchdog = std::thread([this] {
            std::unique_lock g(watchLock);
            // Wakes every 100 ms to measure the silence, or at once when StopWatchdog sets the
            // flag; the predicate also covers a notify that came before the wait began.
            while (!watchWake.wait_for(g, std::chrono::milliseconds(100), [this] { return watchStop; })) {
                const std::int64_t quiet = NowMs() - lastFrameMs.load();
                // Acts only on a running preview, so one stall gives one message and one log line.
                // After the change the status is no longer RUNNING, and later rounds do nothing
                // until Video sets it back.
                if (quiet > StallMs() && ChangeStatus(VDV_STATUS_RUNNING, VDV_STATUS_NO_PICTURE))
                    Log("no usable picture from the camera for " + std::to_string(quiet) + " ms");
            }
        });
    }
    // Sets the flag under watchLock, so the thread cannot miss it between its test and its wait.
    // It may be called with no watchdog running, and must not be called from the watchdog thread,
    // which cannot join itself.
    void StopWatchdog() {
        {
            std::lock_guard g(watchLock);
            watchStop = true;
        }
        watchWake.notify_all();
        if (watchdog.joinable()) watchdog.join();
    }

    void Video(int kind, int width, int height, int sequence, const void* data, int length) override {
        const std::int64_t ms = NowMs();
        // The time is stored before the status returns to RUNNING. The other way round, the
        // watchdog could see RUNNING with the old time and report a stall again at once.
        lastFrameMs = ms;
        if (ChangeStatus(VDV_STATUS_NO_PICTURE, VDV_STATUS_RUNNING)) Log("pictures from the camera again");
        if (video) video(kind, width, height, sequence, static_cast<int>(ms), data, length, context);
    }
    void Audio(int value1, int value2, const void* data, int length) override {
        if (audio) audio(0, 0, 0, value1, value2, data, length, context);
    }
    // Holds scanLock during the callback, so clearing the callback waits for a running one to
    // finish. The callback must therefore not start or stop the detection or close the device
    // itself: the mutex is not recursive.
    void ScanKey() override {
        std::lock_guard g(scanLock);
        if (scan) scan(scanContext);
    }
    // The test keeps repeated reports of the same loss from posting the message again.
    void Lost() override {
        if (status.load() != VDV_STATUS_LOST) SetStatus(VDV_STATUS_LOST);
    }
    void Log(const std::string& line) override {
        // The line goes in as an argument, not as the format, because device names and error texts
        // may contain a percent sign.
        if (log) VUT_Log_Print(log, "%s", line.c_str());
    }
    // Compares with the last refusal under refusalLock, then logs outside it. A host that retries
    // the same failing open gets one line, and a different reason is logged again.
    void Refusal(const std::string& line) override {
        {
            std::lock_guard g(refusalLock);
            if (line == lastRefusal) return;
            lastRefusal = line;
        }
        Log(line);
    }
};

// Needs the ids and the node to be filled in already. Ids are padded to four lower-case hex
// digits: vendor 0x12, product 0xAB and node "virtual" give "usb#vid_0012&pid_00ab#virtual".
void FillPath(VDV_DEVICE_INFO* info) {
    std::snprintf(info->path, sizeof info->path, "usb#vid_%04x&pid_%04x#%s", info->vendorId, info->productId,
                  info->node);
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold outside ASCII.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

namespace {

// Compares without regard to case, from the narrowest form to the widest: the node or path, the
// product id alone, then the id pair anywhere in a longer string. The product id needs its four
// digits: for 0x00ab both "00ab" and "0x00AB" match, but "ab" does not.
bool Matches(const VDV_DEVICE_INFO& d, const std::string& rawName) {
    std::string name = Lower(rawName);
    if (name == Lower(d.node) || name == Lower(d.path)) return true;
    if (name.rfind("0x", 0) == 0) name = name.substr(2);
    char pid[8];
    std::snprintf(pid, sizeof pid, "%04x", d.productId);
    if (name == pid) return true;
    char both[32];
    std::snprintf(both, sizeof both, "vid_%04x&pid_%04x", d.vendorId, d.productId);
    return name.find(both) != std::string::npos;
}

// The listed device a name selects (see VDV_OpenDeviceEx), into *chosen.
bool FindDevice(const std::string& name, VDV_DEVICE_INFO* chosen) {
    // Lists the devices anew on each call, so a camera plugged in since the last call is found. An
    // empty name takes the first entry; the virtual camera is listed last, so it is taken only
    // when no V4L2 camera is there.
    std::vector<VDV_DEVICE_INFO> list(32);
    int count = 0;
    VDV_EnumDevices(list.data(), static_cast<int>(list.size()), &count);
    count = std::min(count, static_cast<int>(list.size()));
    for (int i = 0; i < count; ++i)
        if (name.empty() || Matches(list[static_cast<std::size_t>(i)], name)) {
            *chosen = list[static_cast<std::size_t>(i)];
            return true;
        }
    return false;
}

// Common path of both opens. Holds the device lock throughout and hands the back end to the handle
// only after its Open succeeded; on failure the local pointer destroys it and the handle can be
// opened again. The caller's format structures are written only on success.
int OpenCommon(Device* dev, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
               VDV_VIDEO_CALLBACK videoCallback, VDV_AUDIO_CALLBACK audioCallback, const char* audioName,
               VDV_AUDIO_FORMAT* audioFormat, void* context) {
    if (!dev || !format || !videoCallback) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    // A second open without a close in between is refused, and the running device is left alone.
    if (dev->backend) return VDV_ERR_STATE;
    const std::string name = videoName ? videoName : "";
    VDV_DEVICE_INFO chosen{};
    if (!FindDevice(name, &chosen)) {
        dev->Refusal("VDV_OpenDevice: no device named \"" + name + "\"");
        return VDV_ERR_NO_DEVICE;
    }
    int error = VDV_OK;
    // The factory gets the handle as its Sink, so the handle must outlive the back end.
    std::unique_ptr<Backend> backend = chosen.isVirtual ? MakeVirtual(dev, &error) : MakeV4l2(dev, chosen.node, &error);
    // A factory that returns null without setting an error still has to fail the open; otherwise
    // VDV_OK would be returned with no back end.
    if (!backend) return error ? error : VDV_ERR_NO_DEVICE;
    {
        std::lock_guard s(dev->statusLock);
        dev->window = window;
        dev->statusMessage = statusMessage;
    }
    // The callbacks and their context are in place before the back end opens, so they are set
    // before it has anything to deliver.
    dev->video = videoCallback;
    dev->audio = audioCallback;
    dev->context = context;
    OpenRequest request;
    request.width = format->width;
    request.height = format->height;
    // The audio callback alone decides the kind of open: without one, a size that is not offered
    // is replaced by the largest mode, with one by the nearest.
    request.stills = audioCallback == nullptr;  // the preview for captures; with sound: video
    request.audio = audioCallback != nullptr;
    request.audioName = audioName ? audioName : "";
    OpenResult result;
    // Frame times count from here, not from the creation of the handle, so each open starts near
    // zero.
    dev->openTime = Device::Clock::now();
    error = backend->Open(request, &result);
    if (error) {
        dev->Refusal(std::string("VDV_OpenDevice: ") + chosen.node + " refused the open: " + VDV_GetErrorStr(error));
        return error;
    }
    {
        std::lock_guard r(dev->refusalLock);
        // Forgets the last refusal, so the same failure after a successful open is logged again.
        dev->lastRefusal.clear();
    }
    format->width = result.width;
    format->height = result.height;
    format->frameRate = result.frameRate;
    // A back end may report a rate of 0; the host sees that value, while the handle works with at
    // least 1.
    dev->frameRate = std::max(1, result.frameRate);
    if (audioFormat) *audioFormat = result.audio;
    dev->backend = std::move(backend);
    dev->SetStatus(VDV_STATUS_OPENED);
    return VDV_OK;
}

// Runs f on the open back end with the device lock held, so VDV_CloseDevice cannot take the back
// end away during the request. Gives VDV_ERR_PARAM for a null handle and VDV_ERR_STATE when
// nothing is open, in both cases without calling f. f must not call VDV_ functions that take the
// same lock.
template <class F>
int WithBackend(void* device, F f) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    if (!dev->backend) return VDV_ERR_STATE;
    return f(*dev->backend);
}

}  // namespace
}  // namespace vdv

using vdv::Device;

// Works without a handle. The name follows the rules of an open, so "" means the first listed
// device, but null is refused here. Capacity 0 with a null array is allowed.
int VDV_EnumModes(const char* name, VDV_MODE* modes, int capacity, int* count) {
    if (!name || !count || capacity < 0 || (!modes && capacity > 0)) return VDV_ERR_PARAM;
    VDV_DEVICE_INFO d{};
    if (!vdv::FindDevice(name, &d)) return VDV_ERR_NO_DEVICE;
    if (d.isVirtual) {
        *count = vdv::VirtualModes(modes, capacity);
        return VDV_OK;
    }
    return vdv::EnumV4l2Modes(d.node, modes, capacity, count);
}

// Lists the V4L2 cameras first and the virtual one last. *count is the number found, not the
// number copied: with three devices and capacity 1, one record is written and *count is 3, so
// callers must clamp it before they walk their array.
int VDV_EnumDevices(VDV_DEVICE_INFO* devices, int capacity, int* count) {
    if (!count || capacity < 0 || (!devices && capacity > 0)) return VDV_ERR_PARAM;
    std::vector<VDV_DEVICE_INFO> all(32);
    // One of the 32 places is held back, so the virtual camera still fits behind 31 real ones.
    int n = vdv::EnumV4l2(all.data(), static_cast<int>(all.size()) - 1);
    if (VCAM_IsPlugged()) {
        VDV_DEVICE_INFO& v = all[static_cast<std::size_t>(n++)];
        std::memset(&v, 0, sizeof v);
        std::snprintf(v.name, sizeof v.name, "%s", kVirtualCameraName);
        std::snprintf(v.node, sizeof v.node, "virtual");
        v.vendorId = kVirtualCameraVendorId;
        v.productId = kVirtualCameraProductId;
        v.isVirtual = 1;
        // Comes last because the path is built from the ids and the node set above.
        vdv::FillPath(&v);
    }
    for (int i = 0; i < n && i < capacity; ++i) devices[i] = all[static_cast<std::size_t>(i)];
    *count = n;
    return VDV_OK;
}

// Returns null when there is no memory for the handle. VDV_Delete frees it.
void* VDV_Create() { return new (std::nothrow) Device; }

// Sets only the log. Until then Log drops its lines, so call it before the open to get the reasons
// for refusals.
int VDV_Startup(void* device, void* log) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::lock_guard g(dev->lock);
    dev->log = log;
    return VDV_OK;
}

// Ignores the result of the close, so cleaning up a handle that has nothing open still succeeds.
// The handle itself stays valid.
int VDV_Cleanup(void* device) {
    if (!device) return VDV_ERR_PARAM;
    VDV_CloseDevice(device);
    return VDV_OK;
}

int VDV_Delete(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    // Must come before the delete: the back end holds a pointer to this handle, and destroying a
    // watchdog thread that was not joined would end the process.
    VDV_CloseDevice(device);
    delete dev;
    return VDV_OK;
}

// The open without sound. The null audio callback makes OpenCommon ask for a still preview; the
// unnamed int is ignored.
int VDV_OpenDeviceEx(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                     VDV_VIDEO_CALLBACK videoCallback, int, void* context) {
    return vdv::OpenCommon(static_cast<Device*>(device), window, statusMessage, videoName, format, videoCallback,
                           nullptr, nullptr, nullptr, context);
}

int VDV_OpenDevice(void* device, HWND window, UINT statusMessage, const char* videoName, VDV_VIDEO_FORMAT* format,
                   VDV_VIDEO_CALLBACK videoCallback, const char* audioName, VDV_AUDIO_FORMAT* audioFormat,
                   VDV_AUDIO_CALLBACK audioCallback, void* context) {
    // Both are required because the missing audio callback is what marks an open without sound.
    if (!audioFormat || !audioCallback) return VDV_ERR_PARAM;
    return vdv::OpenCommon(static_cast<Device*>(device), window, statusMessage, videoName, format, videoCallback,
                           audioCallback, audioName, audioFormat, context);
}

// With a null handle WithBackend returns before the lambda runs, so dev is not used. A failed
// start leaves the status as it was.
int VDV_StartPreview(void* device) {
    auto* dev = static_cast<Device*>(device);
    const int rc = vdv::WithBackend(device, [dev](vdv::Backend& b) {
        const int e = b.Start();
        if (e) {
            dev->Refusal(std::string("VDV_StartPreview: ") + VDV_GetErrorStr(e));
        } else {
            // Started while the status is not yet RUNNING, so lastFrameMs is fresh before the
            // watchdog may act on it.
            dev->StartWatchdog();
            dev->SetStatus(VDV_STATUS_RUNNING);
        }
        return e;
    });
    return rc;
}

// Stops the watchdog first, or the missing frames during the stop could be reported as a stall.
int VDV_StopPreview(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    dev->StopWatchdog();
    const int rc = vdv::WithBackend(device, [](vdv::Backend& b) { return b.Stop(); });
    if (rc == VDV_OK) {
        // The preview may have been running or stalled; at most one of these changes applies. A
        // lost device matches neither and stays lost.
        dev->ChangeStatus(VDV_STATUS_RUNNING, VDV_STATUS_OPENED);
        dev->ChangeStatus(VDV_STATUS_NO_PICTURE, VDV_STATUS_OPENED);
    }
    return rc;
}

// Takes the back end out of the handle under the lock and shuts it down after releasing it. Other
// calls get VDV_ERR_STATE at once instead of waiting for the shutdown, and a second close does
// too. The final status is set without a message to the window.
int VDV_CloseDevice(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    std::unique_ptr<vdv::Backend> backend;
    {
        std::lock_guard g(dev->lock);
        if (!dev->backend) return VDV_ERR_STATE;
        backend = std::move(dev->backend);
    }
    dev->StopWatchdog();
    backend->Stop();
    backend->Close();
    backend.reset();
    {
        // Waits for a running scan callback, so after the close the host may release its scan
        // context.
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    // A lost device stays lost until it is opened again.
    if (dev->status.load() != VDV_STATUS_LOST) dev->status = VDV_STATUS_CLOSED;
    return VDV_OK;
}

int VDV_GetDeviceStatus(void* device) {
    auto* dev = static_cast<Device*>(device);
    return dev ? dev->status.load() : VDV_STATUS_CLOSED;
}

// Judges an age that the caller measured. At 2 frames a second four intervals make 2000 ms, which
// counts when it exceeds VDV_FRAME_STALE_MS. A negative age is treated as no picture.
int VDV_CheckFrameAge(void* device, int ageMs) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    const int s = dev->status.load();
    if (s != VDV_STATUS_RUNNING && s != VDV_STATUS_NO_PICTURE) return VDV_ERR_STATE;
    return ageMs >= 0 && ageMs <= dev->StaleMs() ? VDV_OK : VDV_ERR_NO_PICTURE;
}

int VDV_StartDetectHardwareScan(void* device, int, VDV_SCAN_CALLBACK callback, void* context) {
    auto* dev = static_cast<Device*>(device);
    if (!dev || !callback) return VDV_ERR_PARAM;
    {
        // Registered before the detection is switched on, so the first key press already finds its
        // callback. The block ends before WithBackend, so scanLock is not held while waiting for
        // the device lock.
        std::lock_guard s(dev->scanLock);
        dev->scan = callback;
        dev->scanContext = context;
    }
    const int rc = vdv::WithBackend(device, [](vdv::Backend& b) { return b.ScanKeyDetection(true); });
    if (rc != VDV_OK) {
        // A failed start takes the callback back, so nothing is reported for a request the host
        // saw refused.
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    return rc;
}

// Clears the callback first: when this returns, no call to it is running or will follow. The back
// end's answer is ignored, so stopping succeeds with no open device as well.
int VDV_StopDetectHardwareScan(void* device) {
    auto* dev = static_cast<Device*>(device);
    if (!dev) return VDV_ERR_PARAM;
    {
        std::lock_guard s(dev->scanLock);
        dev->scan = nullptr;
    }
    vdv::WithBackend(device, [](vdv::Backend& b) { return b.ScanKeyDetection(false); });
    return VDV_OK;
}

int VDV_GetGainValue(void* device, int mode, int* gain) {
    if (!gain) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.GetGain(mode, gain); });
}

int VDV_SetAutoFocus(void* device) {
    return vdv::WithBackend(device, [](vdv::Backend& b) { return b.AutoFocus(); });
}

int VDV_SetManualFocus(void* device, int value) {
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.ManualFocus(value); });
}

int VDV_SetControlPropertyManual(void* device, int property, int value) {
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.Property(property, value); });
}

int VDV_SetPowerLineFrequency(void* device, int hz) {
    // Other values are refused before the back end sees them, and even when no device is open.
    if (hz != 0 && hz != 50 && hz != 60) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.PowerLine(hz); });
}

int VDV_RecvInstruct(void* device, int instruction, unsigned char* buffer, int length) {
    if (!buffer || length <= 0) return VDV_ERR_PARAM;
    return vdv::WithBackend(device, [&](vdv::Backend& b) { return b.Instruct(instruction, buffer, length); });
}

// Returns string literals, which the caller must not free or change; they stay valid for the life
// of the program.
const char* VDV_GetErrorStr(int code) {
    switch (code) {
        case VDV_OK:
            return "success";
        case VDV_ERR_FAILED:
            return "the device refused the request";
        case VDV_ERR_PARAM:
            return "invalid parameter";
        case VDV_ERR_STATE:
            return "the device is not in a state for this request";
        case VDV_ERR_MEMORY:
            return "out of memory";
        case VDV_ERR_ACCESS:
            return "access to the device refused: no permission (the user is neither in the video group nor on the "
                   "local session)";
        case VDV_ERR_NO_DEVICE:
            return "no such device";
        case VDV_ERR_FORMAT:
            return "the device cannot deliver this size";
        case VDV_ERR_UNSUPPORTED:
            return "the device has no such control";
        case VDV_ERR_LOST:
            return "the camera was unplugged";
        case VDV_ERR_AUDIO:
            return "the microphone cannot be opened";
        case VDV_ERR_BUSY:
            return "the camera is in use by another program";
        case VDV_ERR_BANDWIDTH:
            return "not enough USB bandwidth for the camera: try another port or fewer devices on the hub";
        case VDV_ERR_NO_PICTURE:
            return "no picture from the camera";
        default:
            return "unknown error";
    }
}
