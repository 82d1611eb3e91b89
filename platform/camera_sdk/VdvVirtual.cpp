// The built-in virtual camera: a book on a platen with pages being turned,
// from the shared scene generator, as MJPEG or YUY2 frames.
#include "platform/book_scene/BookScene.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VdvInternal.h"
#include "platform/camera_sdk/VirtualCamera.h"

#include <csetjmp>
#include <cstdio>  // before jpeglib.h
#include <cstdlib>
#include <jpeglib.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct VirtualState {
    std::atomic<bool> plugged{true};
    std::atomic<int> failError{0};
    std::atomic<int> failCount{0};
    std::atomic<int> fps{15};
    std::atomic<int> stillFrames{0};  // 0: three seconds
    std::atomic<int> kind{VDV_FRAME_JPEG};
    std::atomic<bool> paused{false};
    std::atomic<int> scanPresses{0};
    std::atomic<std::int64_t> delivered{0};
    std::atomic<int> focusType{1}, focusPosition{0}, focusState{0};
    std::atomic<int> lastManualFocus{-1}, lastPowerLine{0};
    std::mutex textLock;
    std::string firmware = "VCAM 1.0";
};

VirtualState& State() {
    static VirtualState s;
    return s;
}

// Packs a BGR picture as YUY2 (BT.601, studio range).
void BgrToYuy2(const cv::Mat& bgr, std::vector<unsigned char>& out) {
    const int w = bgr.cols & ~1, h = bgr.rows;
    out.resize(static_cast<std::size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = bgr.ptr<unsigned char>(y);
        unsigned char* o = out.data() + static_cast<std::size_t>(y) * w * 2;
        for (int x = 0; x < w; x += 2, p += 6, o += 4) {
            const int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
            const int y0 = ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16;
            const int y1 = ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16;
            const int r = (r0 + r1) / 2, g = (g0 + g1) / 2, b = (b0 + b1) / 2;
            const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
            const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
            o[0] = static_cast<unsigned char>(std::clamp(y0, 0, 255));
            o[1] = static_cast<unsigned char>(std::clamp(u, 0, 255));
            o[2] = static_cast<unsigned char>(std::clamp(y1, 0, 255));
            o[3] = static_cast<unsigned char>(std::clamp(v, 0, 255));
        }
    }
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// An MJPEG frame as UVC cameras send it: baseline 4:2:0, quality 85, a
// restart marker at the start of every MCU row.
bool EncodeMjpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bgr.cols);
    cinfo.image_height = static_cast<JDIMENSION>(bgr.rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<unsigned char>(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

class VirtualCamera final : public vdv::Backend {
public:
    explicit VirtualCamera(vdv::Sink* sink) : sink_(sink) {}
    ~VirtualCamera() override { Stop(); }

    int Open(int width, int height, int* frameRate, bool audio, VDV_AUDIO_FORMAT* audioFormat) override {
        VirtualState& s = State();
        if (!s.plugged) return VDV_ERR_NO_DEVICE;
        if (s.failCount.load() > 0) {
            s.failCount--;
            const int e = s.failError.load();
            if (e) return e;
        }
        if (width < 16 || height < 16 || width > 8192 || height > 8192 || (width & 1)) return VDV_ERR_FORMAT;
        width_ = width;
        height_ = height;
        fps_ = std::clamp(s.fps.load(), 1, 60);
        *frameRate = fps_;
        audio_ = audio;
        if (audio && audioFormat) {
            audioFormat->channels = 1;
            audioFormat->samplesPerSec = 48000;
            audioFormat->bitsPerSample = 16;
        }
        // The scene is made at a modest size and scaled up to the capture
        // size: the camera has to keep its frame rate at 16 MP.
        const int baseW = std::min(width, 960);
        const int baseH = std::max(2, (baseW * height / width) & ~1);
        yp::book_scene::TurnSetup setup;
        setup.size = cv::Size(baseW, baseH);
        setup.seed = 7;
        setup.turns = 4;
        setup.stillFrames = s.stillFrames.load() > 0 ? s.stillFrames.load() : std::max(10, fps_ * 3);
        setup.motionFrames = 12;
        setup.noise = false;
        try {
            sequence_ = std::make_unique<yp::book_scene::TurnSequence>(setup);
        } catch (...) {
            return VDV_ERR_MEMORY;
        }
        return VDV_OK;
    }

    int Start() override {
        if (running_) return VDV_OK;
        running_ = true;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            running_ = false;
            return VDV_ERR_MEMORY;
        }
        return VDV_OK;
    }

    int Stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return VDV_OK;
    }

    void Close() override { Stop(); }

    int ScanKeyDetection(bool on) override {
        scanOn_ = on;
        return VDV_OK;
    }

    int Instruct(int instruction, unsigned char* buffer, int length) override {
        VirtualState& s = State();
        if (instruction == 29 && length >= 2 && buffer[0] == 0x7A && buffer[1] == 0x10) {
            std::lock_guard g(s.textLock);
            std::memset(buffer + 2, 0, static_cast<std::size_t>(length - 2));
            std::memcpy(buffer + 2, s.firmware.data(),
                        std::min<std::size_t>(s.firmware.size(), static_cast<std::size_t>(length - 2)));
            return VDV_OK;
        }
        if (instruction == 18 && length >= 5 && buffer[0] == 0x7A && buffer[1] == 0x21) {
            buffer[2] = static_cast<unsigned char>(s.focusType.load());
            buffer[3] = static_cast<unsigned char>(s.focusPosition.load());
            buffer[4] = static_cast<unsigned char>(s.focusState.load());
            return VDV_OK;
        }
        return VDV_ERR_UNSUPPORTED;
    }

    int GetGain(int, int* gain) override {
        *gain = 64;
        return VDV_OK;
    }
    int AutoFocus() override { return VDV_OK; }
    int ManualFocus(int value) override {
        State().lastManualFocus = value;
        return VDV_OK;
    }
    int Property(int property, int) override { return property == 2 ? VDV_OK : VDV_ERR_UNSUPPORTED; }
    int PowerLine(int hz) override {
        State().lastPowerLine = hz;
        return VDV_OK;
    }

private:
    // The frame to send for frame number n; reuses the last one while the
    // scene stands still.
    bool MakeFrame(std::int64_t n, const void** data, int* length, int* kind) {
        VirtualState& s = State();
        const int count = sequence_->FrameCount();
        const int index = static_cast<int>(n % count);
        const yp::book_scene::FrameInfo& info = sequence_->Info(index);
        const int wantKind = s.kind.load();
        const long key = info.phase == yp::book_scene::Phase::Still ? -1 - info.page : index;
        if (key != lastKey_ || wantKind != lastKind_) {
            sequence_->Frame(index, base_);
            cv::resize(base_, full_, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
            if (wantKind == VDV_FRAME_YUY2) {
                BgrToYuy2(full_, bytes_);
            } else if (!EncodeMjpeg(full_, bytes_)) {
                sink_->Log("virtual camera: JPEG encoding failed");
                return false;
            }
            lastKey_ = key;
            lastKind_ = wantKind;
        }
        *data = bytes_.data();
        *length = static_cast<int>(bytes_.size());
        *kind = lastKind_;
        return true;
    }

    void Run() {
        using clock = std::chrono::steady_clock;
        VirtualState& s = State();
        const auto start = clock::now();
        const auto period = std::chrono::microseconds(1000000 / fps_);
        auto next = start;
        std::int64_t n = 0;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(48000 / fps_));
        double phase = 0;
        while (running_) {
            if (!s.plugged) {
                sink_->Lost();
                break;
            }
            if (scanOn_ && s.scanPresses.load() > 0) {
                if (s.scanPresses.fetch_sub(1) > 0) sink_->ScanKey();
            }
            if (!s.paused) {
                const void* data = nullptr;
                int length = 0, kind = 0;
                if (MakeFrame(n, &data, &length, &kind)) {
                    const int ms = static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
                    sink_->Video(kind, width_, height_, static_cast<int>(n), ms, data, length);
                    s.delivered++;
                }
                if (audio_) {
                    for (auto& v : samples) {
                        v = static_cast<std::int16_t>(3000 * std::sin(phase));
                        phase += 2 * 3.14159265358979 * 440 / 48000;
                    }
                    sink_->Audio(static_cast<int>(n), 0, samples.data(),
                                 static_cast<int>(samples.size() * sizeof(std::int16_t)));
                }
                ++n;
            }
            next += period;
            const auto now = clock::now();
            if (next < now) next = now;  // late: no burst to catch up
            while (running_ && clock::now() < next)
                std::this_thread::sleep_for(
                    std::min<clock::duration>(next - clock::now(), std::chrono::milliseconds(5)));
        }
    }

    vdv::Sink* sink_;
    int width_ = 0, height_ = 0, fps_ = 15;
    bool audio_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> scanOn_{false};
    std::thread thread_;
    std::unique_ptr<yp::book_scene::TurnSequence> sequence_;
    cv::Mat base_, full_;
    std::vector<unsigned char> bytes_;
    long lastKey_ = 0x7FFFFFFF;
    int lastKind_ = -1;
};

}  // namespace

namespace vdv {

std::unique_ptr<Backend> MakeVirtual(Sink* sink, int* error) {
    if (!State().plugged) {
        *error = VDV_ERR_NO_DEVICE;
        return nullptr;
    }
    return std::make_unique<VirtualCamera>(sink);
}

}  // namespace vdv

void VCAM_SetPlugged(bool plugged) { State().plugged = plugged; }
bool VCAM_IsPlugged() { return State().plugged; }
void VCAM_FailNextOpens(int error, int count) {
    State().failError = error;
    State().failCount = error ? count : 0;
}
void VCAM_SetFrameRate(int fps) { State().fps = std::clamp(fps, 1, 60); }
void VCAM_SetStillFrames(int frames) { State().stillFrames = std::clamp(frames, 0, 100000); }
int VCAM_TurnSequenceFrames(int stillFrames) { return 5 * stillFrames + 4 * 12; }
void VCAM_SetFrameKind(int kind) { State().kind = kind == VDV_FRAME_YUY2 ? VDV_FRAME_YUY2 : VDV_FRAME_JPEG; }
void VCAM_SetPaused(bool paused) { State().paused = paused; }
void VCAM_PressScanKey() { State().scanPresses++; }
void VCAM_SetFirmwareText(const char* text) {
    std::lock_guard g(State().textLock);
    State().firmware = text ? text : "";
}
void VCAM_SetFocusState(int type, int position, int state) {
    State().focusType = type;
    State().focusPosition = position;
    State().focusState = state;
}
std::int64_t VCAM_FramesDelivered() { return State().delivered.load(); }
int VCAM_LastManualFocus() { return State().lastManualFocus; }
int VCAM_LastPowerLineFrequency() { return State().lastPowerLine; }
void VCAM_Reset() {
    VirtualState& s = State();
    s.plugged = true;
    s.failError = 0;
    s.failCount = 0;
    s.fps = 15;
    s.stillFrames = 0;
    s.kind = VDV_FRAME_JPEG;
    s.paused = false;
    s.scanPresses = 0;
    VCAM_SetFirmwareText("VCAM 1.0");
    VCAM_SetFocusState(1, 0, 0);
    s.lastManualFocus = -1;
    s.lastPowerLine = 0;
}
