// V4L2 back end of LibVDV through libv4l2: MJPEG (or YUYV) capture with
// memory-mapped buffers, the scan key as an input event of the same USB
// device, UVC extension-unit queries for device instructions.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VdvInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/input.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int Xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = v4l2_ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

std::string ReadSys(const std::string& path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

// The input event node of the interface that carries the video node, if any.
std::string InputNode(const std::string& node) {
    const std::string base = node.substr(node.rfind('/') + 1);
    const std::string inputDir = "/sys/class/video4linux/" + base + "/device/input";
    DIR* d = opendir(inputDir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "input", 5) != 0) continue;
        DIR* sub = opendir((inputDir + "/" + e->d_name).c_str());
        if (!sub) continue;
        while (dirent* f = readdir(sub))
            if (std::strncmp(f->d_name, "event", 5) == 0) found = std::string("/dev/input/") + f->d_name;
        closedir(sub);
        if (!found.empty()) break;
    }
    closedir(d);
    return found;
}

int MapErrno(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
        case EBUSY:
            return VDV_ERR_ACCESS;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return VDV_ERR_NO_DEVICE;
        case ENOMEM:
            return VDV_ERR_MEMORY;
        default:
            return VDV_ERR_FAILED;
    }
}

class V4l2Camera final : public vdv::Backend {
public:
    V4l2Camera(vdv::Sink* sink, std::string node) : sink_(sink), node_(std::move(node)) {}
    ~V4l2Camera() override { Close(); }

    int Open(int width, int height, int* frameRate, bool, VDV_AUDIO_FORMAT* audioFormat) override {
        fd_ = v4l2_open(node_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return MapErrno(errno);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<unsigned>(width);
        fmt.fmt.pix.height = static_cast<unsigned>(height);
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        bool ok = false;
        for (unsigned pixel : {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_YUYV}) {
            fmt.fmt.pix.pixelformat = pixel;
            fmt.fmt.pix.width = static_cast<unsigned>(width);
            fmt.fmt.pix.height = static_cast<unsigned>(height);
            if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == pixel &&
                static_cast<int>(fmt.fmt.pix.width) == width && static_cast<int>(fmt.fmt.pix.height) == height) {
                ok = true;
                break;
            }
        }
        if (!ok) {
            sink_->Log(node_ + ": no MJPEG or YUYV mode at " + std::to_string(width) + "x" + std::to_string(height));
            Close();
            return VDV_ERR_FORMAT;
        }
        kind_ = fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? VDV_FRAME_YUY2 : VDV_FRAME_JPEG;
        width_ = width;
        height_ = height;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        int fps = 30;
        if (Xioctl(fd_, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator)
            fps =
                static_cast<int>(parm.parm.capture.timeperframe.denominator / parm.parm.capture.timeperframe.numerator);
        *frameRate = fps;
        if (audioFormat) {  // sound is taken by the recorder from the system's microphone
            audioFormat->channels = 1;
            audioFormat->samplesPerSec = 48000;
            audioFormat->bitsPerSample = 16;
        }
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count < 2) {
            const int e = MapErrno(errno);
            Close();
            return e;
        }
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) {
                Close();
                return VDV_ERR_FAILED;
            }
            void* p = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
            if (p == MAP_FAILED) {
                Close();
                return VDV_ERR_MEMORY;
            }
            buffers_.push_back({p, buf.length});
        }
        return VDV_OK;
    }

    int Start() override {
        if (running_) return VDV_OK;
        for (unsigned i = 0; i < buffers_.size(); ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return MapErrno(errno);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return MapErrno(errno);
        running_ = true;
        thread_ = std::thread([this] { Run(); });
        return VDV_OK;
    }

    int Stop() override {
        if (!running_) return VDV_OK;
        running_ = false;
        if (thread_.joinable()) thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd_ >= 0) Xioctl(fd_, VIDIOC_STREAMOFF, &type);
        return VDV_OK;
    }

    void Close() override {
        Stop();
        for (auto& b : buffers_) v4l2_munmap(b.first, b.second);
        buffers_.clear();
        if (fd_ >= 0) v4l2_close(fd_);
        fd_ = -1;
        if (inputFd_ >= 0) close(inputFd_);
        inputFd_ = -1;
    }

    int ScanKeyDetection(bool on) override {
        if (!on) {
            scanOn_ = false;
            return VDV_OK;
        }
        if (inputFd_ < 0) {
            const std::string input = InputNode(node_);
            if (input.empty()) return VDV_ERR_UNSUPPORTED;
            inputFd_ = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (inputFd_ < 0) return MapErrno(errno);
        }
        scanOn_ = true;
        return VDV_OK;
    }

    // Instructions go to the first extension unit that takes the selector:
    // SET_CUR with the request bytes, then GET_CUR for the reply.
    int Instruct(int instruction, unsigned char* buffer, int length) override {
        if (fd_ < 0) return VDV_ERR_STATE;
        for (int unit = 1; unit < 16; ++unit) {
            std::uint16_t size = 0;
            uvc_xu_control_query q{};
            q.unit = static_cast<__u8>(unit);
            q.selector = static_cast<__u8>(instruction);
            q.query = UVC_GET_LEN;
            q.size = 2;
            q.data = reinterpret_cast<__u8*>(&size);
            if (ioctl(fd_, UVCIOC_CTRL_QUERY, &q) != 0 || size == 0) continue;
            std::vector<unsigned char> data(size, 0);
            std::memcpy(data.data(), buffer, std::min<std::size_t>(size, static_cast<std::size_t>(length)));
            q.query = UVC_SET_CUR;
            q.size = size;
            q.data = data.data();
            if (ioctl(fd_, UVCIOC_CTRL_QUERY, &q) != 0) return VDV_ERR_FAILED;
            q.query = UVC_GET_CUR;
            if (ioctl(fd_, UVCIOC_CTRL_QUERY, &q) != 0) return VDV_ERR_FAILED;
            std::memset(buffer, 0, static_cast<std::size_t>(length));
            std::memcpy(buffer, data.data(), std::min<std::size_t>(size, static_cast<std::size_t>(length)));
            return VDV_OK;
        }
        return VDV_ERR_UNSUPPORTED;
    }

    int GetGain(int, int* gain) override {
        v4l2_control c{V4L2_CID_GAIN, 0};
        if (Xioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return VDV_ERR_UNSUPPORTED;
        *gain = c.value;
        return VDV_OK;
    }
    int AutoFocus() override { return SetControl(V4L2_CID_FOCUS_AUTO, 1); }
    int ManualFocus(int value) override {
        if (value == 0) return SetControl(V4L2_CID_FOCUS_AUTO, 0);
        const int rc = SetControl(V4L2_CID_FOCUS_AUTO, 0);
        return rc ? rc : SetControl(V4L2_CID_FOCUS_ABSOLUTE, value);
    }
    // Property 2 is the field of view (zoom) that the paper size selects, 3 the exposure.
    int Property(int property, int value) override {
        if (property == VDV_PROPERTY_EXPOSURE) {
            if (value < 0) return SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY);
            const int rc = SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
            return rc ? rc : SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, value);
        }
        return property == 2 ? SetControl(V4L2_CID_ZOOM_ABSOLUTE, value) : VDV_ERR_UNSUPPORTED;
    }
    int PowerLine(int hz) override {
        return SetControl(V4L2_CID_POWER_LINE_FREQUENCY, hz == 50   ? V4L2_CID_POWER_LINE_FREQUENCY_50HZ
                                                         : hz == 60 ? V4L2_CID_POWER_LINE_FREQUENCY_60HZ
                                                                    : V4L2_CID_POWER_LINE_FREQUENCY_DISABLED);
    }

private:
    int SetControl(unsigned id, int value) {
        if (fd_ < 0) return VDV_ERR_STATE;
        v4l2_control c{id, value};
        return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0 ? VDV_OK : VDV_ERR_UNSUPPORTED;
    }

    void Run() {
        const auto start = std::chrono::steady_clock::now();
        int sequence = 0;
        while (running_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {scanOn_ ? inputFd_ : -1, POLLIN, 0}};
            const int r = poll(fds, 2, 200);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                sink_->Lost();
                return;
            }
            if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
                input_event ev[16];
                const ssize_t n = read(inputFd_, ev, sizeof ev);
                for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i)
                    if (ev[i].type == EV_KEY && ev[i].value == 1 && scanOn_) sink_->ScanKey();
            }
            if (!(fds[0].revents & POLLIN)) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
                if (errno == EAGAIN) continue;
                sink_->Lost();
                return;
            }
            if (buf.index < buffers_.size() && buf.bytesused > 0 && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
                const int ms = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
                sink_->Video(kind_, width_, height_, sequence++, ms, buffers_[buf.index].first,
                             static_cast<int>(buf.bytesused));
            }
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) {
                sink_->Lost();
                return;
            }
        }
    }

    vdv::Sink* sink_;
    std::string node_;
    int fd_ = -1;
    int inputFd_ = -1;
    int kind_ = VDV_FRAME_JPEG;
    int width_ = 0, height_ = 0;
    std::vector<std::pair<void*, std::size_t>> buffers_;
    std::atomic<bool> running_{false};
    std::atomic<bool> scanOn_{false};
    std::thread thread_;
};

}  // namespace

namespace vdv {

std::unique_ptr<Backend> MakeV4l2(Sink* sink, const std::string& node, int* error) {
    if (access(node.c_str(), F_OK) != 0) {
        *error = VDV_ERR_NO_DEVICE;
        return nullptr;
    }
    return std::make_unique<V4l2Camera>(sink, node);
}

// The sysfs folder of the USB device (with idVendor) above a video node.
std::string UsbFolder(const std::string& node) {
    const std::string base = node.substr(node.rfind('/') + 1);
    char real[4096];
    const std::string link = "/sys/class/video4linux/" + base + "/device";
    if (!realpath(link.c_str(), real)) return {};
    std::string dir = real;
    for (int i = 0; i < 3 && !dir.empty(); ++i) {
        if (access((dir + "/idVendor").c_str(), R_OK) == 0) return dir;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}

int EnumV4l2(VDV_DEVICE_INFO* devices, int capacity) {
    int n = 0;
    DIR* d = opendir("/dev");
    if (!d) return 0;
    std::vector<std::string> nodes;
    while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "video", 5) == 0) nodes.push_back(std::string("/dev/") + e->d_name);
    closedir(d);
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& node : nodes) {
        if (n >= capacity) break;
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        close(fd);
        if (!ok) continue;
        const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        VDV_DEVICE_INFO& info = devices[n];
        std::memset(&info, 0, sizeof info);
        std::snprintf(info.name, sizeof info.name, "%s", reinterpret_cast<const char*>(cap.card));
        std::snprintf(info.node, sizeof info.node, "%s", node.c_str());
        const std::string usb = UsbFolder(node);
        if (!usb.empty()) {
            info.vendorId = static_cast<std::uint16_t>(std::strtoul(ReadSys(usb + "/idVendor").c_str(), nullptr, 16));
            info.productId = static_cast<std::uint16_t>(std::strtoul(ReadSys(usb + "/idProduct").c_str(), nullptr, 16));
        }
        FillPath(&info);
        ++n;
    }
    return n;
}

}  // namespace vdv
