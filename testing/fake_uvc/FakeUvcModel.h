#pragma once
// Inner parts of the fake camera: the parsed description, the kernel-side
// state of each plugged camera, and the handles its nodes were opened as.
#include "testing/fake_uvc/FakeUvc.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_uvc {

// The C library's own functions, found behind the fake (RTLD_NEXT).
struct Real {
    int (*open)(const char*, int, ...);
    int (*openat)(int, const char*, int, ...);
    int (*close)(int);
    ssize_t (*read)(int, void*, size_t);
    ssize_t (*write)(int, const void*, size_t);
    int (*ioctl)(int, unsigned long, ...);
    void* (*mmap)(void*, size_t, int, int, int, off_t);
    int (*munmap)(void*, size_t);
    int (*poll)(struct pollfd*, unsigned long, int);
    long (*syscall)(long, ...);
    int (*lstat)(const char*, struct stat*);
};
const Real& RealCalls();

// Parses a CameraProfile::Describe() text; false with a reason.
bool ParseProfile(const std::string& text, CameraProfile* profile, std::string* error);
// Several descriptions, each starting with a "camera" line.
std::vector<std::string> SplitDescriptions(const std::string& text);

// Frame bytes for one mode, made once per process: a book page (or a turn
// sequence) as MJPEG without Huffman tables unless the profile keeps them, or
// YUYV.
struct Frames {
    std::vector<std::shared_ptr<const std::vector<unsigned char>>> frames;  // by frame number
};
std::shared_ptr<const Frames> MakeFrames(const CameraProfile& profile, std::uint32_t fourcc, int width, int height);

struct Buffer {
    enum State { kDequeued, kQueued, kDone } state = kDequeued;
    std::uint32_t bytesused = 0;
    std::uint32_t flags = 0;
    std::uint32_t sequence = 0;
    timeval timestamp{};
    int mapped = 0;
};

struct Handle;

struct CameraState {
    int id = 0;
    CameraProfile profile;
    std::string port;  // USB port path ("1-3")
    int videoIndex = -1, metaIndex = -1, eventIndex = -1, inputIndex = -1, cardIndex = -1, devnum = 0;
    std::string usbDir;  // under the fake root, without it ("/sys/devices/...")
    enum Phase { kPresent, kUnplugging, kGone } phase = kPresent;
    std::chrono::steady_clock::time_point goneAt{};

    // Faults.
    bool busy = false, denied = false, buttonDenied = false, bandwidth = false, stall = false, errorFrames = false,
         shortFrames = false;
    int grant = 32, eintr = 0, eagain = 0, unplugMs = 40;
    bool lastWasEintr = false;

    // The stream, owned by the first handle that set the format or asked for buffers.
    Handle* owner = nullptr;
    std::uint32_t fourcc = 0;
    int width = 0, height = 0;
    std::uint32_t intervalNum = 1, intervalDen = 30;
    std::uint32_t sizeimage = 0;
    std::vector<Buffer> buffers;
    std::size_t bufferStride = 0;
    int memfd = -1;
    unsigned char* memory = nullptr;  // the fake's own mapping of the buffers
    std::size_t memorySize = 0;
    std::deque<int> queued, done;
    bool streaming = false;
    std::uint32_t sequence = 0;
    std::chrono::steady_clock::time_point nextFrame{};
    std::shared_ptr<const Frames> frames;
    std::size_t frameIndex = 0;

    // Controls: id -> value; extension-unit state.
    std::map<std::uint32_t, std::int32_t> controls;
    int focusType = 1, focusPosition = 0, focusState = 1;
    int buttonWrite = -1;  // write end of the button's pipe
    int buttonRead = -1;

    std::map<std::string, long> counts;
    std::size_t orphanMappings = 0;  // mappings of buffers already freed
};

// One open of a fake node. The fd is an eventfd kept readable while poll
// must wake (the button's fd is the read end of a pipe).
struct Handle {
    std::shared_ptr<CameraState> camera;
    enum Kind { kCapture, kMeta, kButton } kind = kCapture;
    int fd = -1;
    int writeEnd = -1;  // the button's pipe
    int flags = 0;
    bool armed = false;
};

// The process-wide fake: cameras, handles, the frame thread. Every member
// function takes the lock itself.
class Fake {
public:
    static Fake& Get();

    const std::string& Root();  // made at the first plug
    int Plug(const std::string& description);
    void Unplug(int id);
    void WaitGone(int id);
    void Set(int id, const std::string& key, long value);
    void PressButton(int id);
    long Count(int id, const std::string& what);
    std::string NodeOf(int id, const std::string& which);
    void Reset();

    // The system calls on fake nodes. Open returns -2 when the path is no fake node.
    int Open(const char* path, int flags);
    bool IsFake(int fd) const { return fd >= 0 && fd < kMaxFd && fake_[fd].load(std::memory_order_acquire); }
    int Close(int fd);
    int Ioctl(int fd, unsigned long request, void* arg);
    void* Mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset);
    bool Unmapping(void* addr, std::size_t length);  // forgets a fake mapping
    bool HasMappings() const { return mappings_.load() > 0; }
    // poll revents of a fake fd; -1 for a button (poll's own answer holds).
    short Revents(int fd, short events);
    // 0 when filled, 1 for an fd whose own fstat holds.
    int Fstat(int fd, struct stat* st);
    ssize_t Read(int fd, void* data, std::size_t length);
    void LoadEnvironment();

    // A path under /sys or /dev as the fake root has it, else path itself.
    std::string Remap(const char* path) const;
    // A result path under the fake root without it.
    std::string Unmap(const std::string& path) const;

private:
    static constexpr int kMaxFd = 65536;
    Fake();
    std::shared_ptr<CameraState> Find(int id);
    void Rearm(CameraState& c);
    void Run();
    void Produce(CameraState& c, std::chrono::steady_clock::time_point now);
    void FinishUnplug(CameraState& c);
    void FreeBuffers(CameraState& c);
    void StopStream(CameraState& c);
    int CaptureIoctl(Handle& h, unsigned long request, void* arg);
    int MetaIoctl(Handle& h, unsigned long request, void* arg);
    int StreamOn(Handle& h);

    struct Mapping {
        std::shared_ptr<CameraState> camera;
        int index = -1;  // -1 once the buffers were freed
    };

    mutable std::mutex lock_;
    std::condition_variable wake_;  // frames, unplugs, blocking DQBUF
    std::string root_;
    std::atomic<bool> rootReady_{false};
    std::vector<std::shared_ptr<CameraState>> cameras_;  // plugged, unplugging and gone ones with open handles
    std::map<int, std::unique_ptr<Handle>> handles_;
    std::unique_ptr<std::atomic<bool>[]> fake_;
    std::map<void*, Mapping> maps_;
    std::atomic<int> mappings_{0};
    int nextId_ = 1, nextDevnum_ = 4;
    bool stop_ = false;
    std::thread thread_;
};

inline constexpr const char* kUsbHost = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

// The sysfs tree and /dev nodes of a camera under the fake root.
void WriteSysfs(const std::string& root, const CameraState& c);
void RemoveSysfs(const std::string& root, const CameraState& c);
// The USB descriptors as the sysfs "descriptors" file holds them.
std::vector<unsigned char> UsbDescriptors(const CameraState& c);

std::uint32_t FourCC(const std::string& text);

}  // namespace fake_uvc
