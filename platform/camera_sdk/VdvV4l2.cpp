// V4L2 back end of LibVDV through libv4l2: the mode asked for or the nearest
// one offered, memory-mapped buffers, the scan key as an input event of the
// same USB device, device instructions to the maker's extension unit, and the
// microphone through ALSA.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VdvInternal.h"
#include "platform/camera_sdk/VdvMicrophone.h"
#include "platform/camera_sdk/VdvModes.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/input.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The descriptor comes from v4l2_open, so its requests go through the library, which keeps its own
// state for it.
int Xioctl(int fd, unsigned long request, void* arg) {
    return vdv::RetryInterrupted([&] { return v4l2_ioctl(fd, request, arg); });
}

std::string Reason(int e) { return std::strerror(e); }

// One thread captures: Start creates it and Stop joins it. The buffers, the size and the kind are
// set before it exists and stay unchanged until it is joined, so they need no lock. running_ and
// scanOn_ change while it runs and are atomic; scanOn_ is set only once inputFd_ holds its
// descriptor.
class V4l2Camera final : public vdv::Backend {
public:
    V4l2Camera(vdv::Sink* sink, std::string node) : sink_(sink), node_(std::move(node)) {}
    ~V4l2Camera() override { Close(); }

    // The format is set before the buffers are requested, since the driver sizes them by it. A
    // failure at any step closes what was opened up to then.
    int Open(const vdv::OpenRequest& request, vdv::OpenResult* result) override {
        fd_ = v4l2_open(node_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return Refused("cannot be opened", errno);
        const vdv::ModeList modes = vdv::ReadModes(fd_);
        const vdv::ModeChoice choice = vdv::ChooseMode(modes, request.width, request.height, request.stills);
        if (!choice.found) {
            sink_->Refusal(node_ + ": " + choice.why);
            Close();
            return VDV_ERR_FORMAT;
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<unsigned>(choice.width);
        fmt.fmt.pix.height = static_cast<unsigned>(choice.height);
        fmt.fmt.pix.pixelformat = choice.fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return Refused("refused the format", errno);
        // A driver may accept the request and still adjust it to another size or format. Run
        // relies on the chosen values for the length of a frame, so a difference ends the opening
        // here.
        if (fmt.fmt.pix.pixelformat != choice.fourcc || static_cast<int>(fmt.fmt.pix.width) != choice.width ||
            static_cast<int>(fmt.fmt.pix.height) != choice.height) {
            sink_->Refusal(node_ + ": " + choice.why + ", but the driver set " +
                           vdv::FourccText(fmt.fmt.pix.pixelformat) + " " + std::to_string(fmt.fmt.pix.width) + "x" +
                           std::to_string(fmt.fmt.pix.height));
            Close();
            return VDV_ERR_FORMAT;
        }
        kind_ = choice.kind;
        width_ = choice.width;
        height_ = choice.height;
        int fps = SetFrameRate(modes, choice);
        // The driver may report no rate, or one below a frame a second that rounds down to 0; the
        // caller is then told 30.
        if (fps <= 0) fps = 30;
        sink_->Log(node_ + ": " + choice.why + ", at " + std::to_string(fps) + " frames a second");
        result->width = width_;
        result->height = height_;
        result->frameRate = fps;
        usb_ = vdv::UsbFolder(node_);
        // A negative unit does not fail the opening: the camera streams, and only Instruct answers
        // that it is unsupported.
        vendorUnit_ = vdv::FindExtensionUnit(vdv::UsbDescriptors(usb_), VDV_VENDOR_UNIT_GUID);
        if (request.audio) {
            // Needs usb_ from above to find the sound card of the same device. Without a
            // microphone the video still opens, and the result carries an empty audio format.
            microphone_ = vdv::Microphone::Open(request.audioName, usb_, sink_);
            result->audio = microphone_ ? microphone_->Format() : VDV_AUDIO_FORMAT{};
        }
        v4l2_requestbuffers req{};
        req.count = kBuffers;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_REQBUFS, &req) != 0) return Refused("refused the buffers", errno);
        // The driver writes the number it granted into count, which may be below the four asked
        // for. With a single buffer it would have none to fill while the sink reads a frame.
        if (req.count < 2) {
            sink_->Refusal(node_ + ": the driver granted " + std::to_string(req.count) + " of " +
                           std::to_string(kBuffers) + " buffers, too few to stream");
            Close();
            return VDV_ERR_MEMORY;
        }
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return Refused("refused a buffer", errno);
            void* p = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
            if (p == MAP_FAILED) return Refused("cannot map a buffer", errno);
            // Stored in the order of the driver's indexes, so that Run can look a frame up by
            // buf.index. Each is entered as soon as it is mapped, so Close also unmaps those made
            // before a later one fails.
            buffers_.push_back({p, buf.length});
        }
        return VDV_OK;
    }

    int Start() override {
        if (running_) return VDV_OK;
        // The driver fills only queued buffers, so all of them are handed over before the stream
        // starts.
        for (unsigned i = 0; i < buffers_.size(); ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return StartRefused("refused a buffer", errno);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return StartRefused("does not start streaming", errno);
        // Set before the thread exists; otherwise Run could find it false and end at once.
        running_ = true;
        thread_ = std::thread([this] { Run(); });
        if (microphone_) microphone_->Start();
        return VDV_OK;
    }

    int Stop() override {
        if (microphone_) microphone_->Stop();
        if (!running_) return VDV_OK;
        // The thread notices this after at most one poll timeout of 200 ms, unless a sink call
        // holds it longer. It is joined before the stream is turned off, or its next dequeue could
        // fail and be reported as a lost camera. After a real loss running_ is still true, so the
        // ended thread is joined here as well.
        running_ = false;
        if (thread_.joinable()) thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd_ >= 0) Xioctl(fd_, VIDIOC_STREAMOFF, &type);
        return VDV_OK;
    }

    // Stop comes first, because the thread reads the mapped buffers and both descriptors. Each
    // member is reset after its release, so a second call, such as the destructor's after a
    // refusal, does nothing more.
    void Close() override {
        Stop();
        microphone_.reset();
        for (auto& b : buffers_) v4l2_munmap(b.first, b.second);
        buffers_.clear();
        if (fd_ >= 0) v4l2_close(fd_);
        fd_ = -1;
        if (inputFd_ >= 0) close(inputFd_);
        inputFd_ = -1;
    }

    int ScanKeyDetection(bool on) override {
        if (!on) {
            // The descriptor stays open, since the thread may be polling it at this moment. Run
            // leaves it out from its next round on, and switching on again reuses it.
            scanOn_ = false;
            return VDV_OK;
        }
        if (inputFd_ < 0) {
            const std::string input = vdv::InputNode(node_);
            if (input.empty()) return VDV_ERR_UNSUPPORTED;
            inputFd_ = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (inputFd_ < 0) return vdv::ErrnoError(errno);
        }
        scanOn_ = true;
        return VDV_OK;
    }

    // Instructions go to the maker's extension unit only: SET_CUR with the
    // request bytes, then GET_CUR for the reply.
    int Instruct(int instruction, unsigned char* buffer, int length) override {
        if (fd_ < 0) return VDV_ERR_STATE;
        if (vendorUnit_ < 0) return VDV_ERR_UNSUPPORTED;
        const int rc = vdv::UnitQuery(fd_, vendorUnit_, instruction, VDV_XU_SET_CUR, buffer, length);
        return rc ? rc : vdv::UnitQuery(fd_, vendorUnit_, instruction, VDV_XU_GET_CUR, buffer, length);
    }

    int GetGain(int, int* gain) override {
        v4l2_control c{V4L2_CID_GAIN, 0};
        if (Xioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return VDV_ERR_UNSUPPORTED;
        *gain = c.value;
        return VDV_OK;
    }
    int AutoFocus() override { return SetControl(V4L2_CID_FOCUS_AUTO, 1); }
    int ManualFocus(int value) override {
        // A lens with an absolute focus but no automatic one takes the value all the same.
        const int rc = SetControl(V4L2_CID_FOCUS_AUTO, 0);
        // Value 0 only switches the automatic focus off and returns that result. For other values,
        // VDV_ERR_UNSUPPORTED is passed over, which leaves VDV_ERR_STATE, a camera not open, as
        // the error that ends here.
        if (value == 0 || (rc && rc != VDV_ERR_UNSUPPORTED)) return rc;
        return SetControl(V4L2_CID_FOCUS_ABSOLUTE, value);
    }
    // Property 2 is the field of view (zoom) that the paper size selects, 3 the exposure.
    int Property(int property, int value) override {
        if (property == VDV_PROPERTY_EXPOSURE) {
            // A negative value hands the exposure back to the camera. Aperture priority means a
            // fixed aperture with automatic exposure time.
            if (value < 0) return SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY);
            // Manual mode comes first, as a driver may refuse or ignore an absolute time while the
            // exposure is automatic.
            const int rc = SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
            return rc ? rc : SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, value);
        }
        return property == 2 ? SetControl(V4L2_CID_ZOOM_ABSOLUTE, value) : VDV_ERR_UNSUPPORTED;
    }
    int PowerLine(int hz) override {
        // Any value other than 50 or 60, 0 included, turns the flicker filter off.
        return SetControl(V4L2_CID_POWER_LINE_FREQUENCY, hz == 50   ? V4L2_CID_POWER_LINE_FREQUENCY_50HZ
                                                         : hz == 60 ? V4L2_CID_POWER_LINE_FREQUENCY_60HZ
                                                                    : V4L2_CID_POWER_LINE_FREQUENCY_DISABLED);
    }

private:
    static constexpr unsigned kBuffers = 4;

    // Closes after a refusal of the device, logged with its reason once.
    int Refused(const char* what, int e) {
        // The error number was taken before this call, because logging and closing may overwrite
        // errno.
        sink_->Refusal(node_ + " " + what + ": " + Reason(e));
        Close();
        return vdv::ErrnoError(e);
    }
    // A stream that does not start leaves nothing queued.
    int StartRefused(const char* what, int e) {
        // Unlike Refused, this keeps the device open and the buffers mapped, so Start can be tried
        // again. Buffers left queued would make that attempt fail at its first VIDIOC_QBUF.
        sink_->Refusal(node_ + " " + what + ": " + Reason(e));
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(fd_, VIDIOC_STREAMOFF, &type);
        return vdv::ErrnoError(e);
    }

    int SetControl(unsigned id, int value) {
        if (fd_ < 0) return VDV_ERR_STATE;
        v4l2_control c{id, value};
        return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0 ? VDV_OK : VDV_ERR_UNSUPPORTED;
    }

    // Asks for the chosen interval; the frame rate the driver then reports.
    int SetFrameRate(const vdv::ModeList& modes, const vdv::ModeChoice& choice) {
        std::vector<VDV_FRAME_INTERVAL> intervals;
        bool range = false;
        // A size on the steps of a range may be missing from the listed sizes. The intervals then
        // stay empty, ChooseInterval gives {0, 0}, and the driver keeps its own rate.
        for (const vdv::PixelFormat& f : modes)
            for (const vdv::FrameSize& s : f.sizes)
                if (f.fourcc == choice.fourcc && s.width == choice.width && s.height == choice.height) {
                    intervals = s.intervals;
                    range = s.intervalRange;
                }
        const VDV_FRAME_INTERVAL want = vdv::ChooseInterval(intervals, range);
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (want.numerator && want.denominator) {
            parm.parm.capture.timeperframe = {want.numerator, want.denominator};
            Xioctl(fd_, VIDIOC_S_PARM, &parm);
        }
        // The driver may round or refuse the interval, so the rate in force is read back whatever
        // became of the request.
        parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // An interval is seconds per frame, so the rate is its inverse, rounded down:
        // 333333/10000000 gives 30 and 1001/30000 gives 29. The numerator is checked because it is
        // the divisor.
        if (Xioctl(fd_, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator)
            return static_cast<int>(parm.parm.capture.timeperframe.denominator /
                                    parm.parm.capture.timeperframe.numerator);
        return 0;
    }

    // Frames flagged as broken in a row, as at an unplug: the loop waits a
    // little longer before each requeue instead of spinning on them.
    void BackOff(int* flagged) {
        ++*flagged;
        if (*flagged < static_cast<int>(buffers_.size())) return;
        // With four buffers the first three broken frames cost no wait, the fourth 1 ms, then 2, 4
        // and 8, and from the eighth on 16 ms. The inner minimum keeps the shift small however
        // long the row gets.
        const int ms = std::min(16, 1 << std::min(4, *flagged - static_cast<int>(buffers_.size())));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    void Run() {
        int sequence = 0;
        int flagged = 0;
        // YUYV takes two bytes a pixel: 640x480 makes 614400.
        const unsigned yuyvBytes = static_cast<unsigned>(width_) * static_cast<unsigned>(height_) * 2;
        while (running_) {
            // poll skips an entry with descriptor -1. The array is rebuilt each round, so
            // switching the scan key takes effect without restarting the thread.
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
                // The size is cast to a signed type so that a failed read, -1, divides to 0 and
                // skips the loop; an unsigned division would give a huge count. Value 1 is the
                // press; a release is 0 and a repeat 2.
                for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i)
                    if (ev[i].type == EV_KEY && ev[i].value == 1 && scanOn_) sink_->ScanKey();
            }
            if (!(fds[0].revents & POLLIN)) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
                // The node is non-blocking, so an empty queue is no loss.
                if (errno == EAGAIN) continue;
                sink_->Lost();
                return;
            }
            // A YUYV frame must be whole; a JPEG one is checked by its decoder.
            const bool usable = buf.index < buffers_.size() && buf.bytesused > 0 &&
                                !(buf.flags & V4L2_BUF_FLAG_ERROR) &&
                                (kind_ != VDV_FRAME_YUY2 || buf.bytesused >= yuyvBytes);
            if (usable) {
                flagged = 0;
                // The data is the driver's mapped memory and may be overwritten once the buffer is
                // queued again below, so a sink must copy what it keeps. The sequence counts
                // delivered frames only, and a YUYV frame with padding after it is cut to its
                // exact length.
                sink_->Video(kind_, width_, height_, sequence++, buffers_[buf.index].first,
                             static_cast<int>(kind_ == VDV_FRAME_YUY2 ? yuyvBytes : buf.bytesused));
            } else {
                BackOff(&flagged);
            }
            // Broken frames go back too; otherwise each would take a buffer out of use until none
            // was left to fill.
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) {
                sink_->Lost();
                return;
            }
        }
    }

    // Not owned. The capture thread calls it until Stop has joined it, so it must live that long.
    vdv::Sink* sink_;
    std::string node_;
    std::string usb_;
    int fd_ = -1;
    int inputFd_ = -1;
    int vendorUnit_ = -1;
    int kind_ = VDV_FRAME_JPEG;
    int width_ = 0, height_ = 0;
    // Address and length of each mapping, by driver index.
    std::vector<std::pair<void*, std::size_t>> buffers_;
    std::unique_ptr<vdv::Microphone> microphone_;
    std::atomic<bool> running_{false};
    std::atomic<bool> scanOn_{false};
    std::thread thread_;
};

}  // namespace

namespace vdv {

// Checks only that the node exists; access and format are tried in Open. The error is written only
// when nothing is returned.
std::unique_ptr<Backend> MakeV4l2(Sink* sink, const std::string& node, int* error) {
    if (access(node.c_str(), F_OK) != 0) {
        *error = VDV_ERR_NO_DEVICE;
        return nullptr;
    }
    return std::make_unique<V4l2Camera>(sink, node);
}

}  // namespace vdv
