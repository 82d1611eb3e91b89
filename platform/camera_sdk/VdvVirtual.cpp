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
#include <linux/videodev2.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace vdv {

// The link between the VCAM_ calls, made from any thread, and the camera's own thread. Single
// values are atomics and take effect wherever they are next read; the two strings need textLock.
// Some values are read only while opening, such as fps and stillFrames, others at every frame,
// such as kind, paused and plugged.
struct VirtualState {
    std::atomic<bool> plugged{true};
    std::atomic<int> failError{0};
    // Openings still to be refused with failError; each opening that meets it takes one off.
    std::atomic<int> failCount{0};
    std::atomic<int> fps{15};
    std::atomic<int> stillFrames{0};  // 0: three seconds
    std::atomic<int> kind{VDV_FRAME_JPEG};
    // Acts on YUY2 frames only; JPEG frames keep their length.
    std::atomic<bool> shortFrames{false};
    std::atomic<bool> paused{false};
    // Presses not yet reported. While detection is off they stay here and are reported once it is
    // turned on.
    std::atomic<int> scanPresses{0};
    // Runs on over all openings, and VCAM_Reset leaves it alone, so compare two readings and not
    // the bare value.
    std::atomic<std::int64_t> delivered{0};
    std::atomic<int> focusType{1}, focusPosition{0}, focusState{0};
    std::atomic<int> lastManualFocus{-1}, lastPowerLine{0};
    std::atomic<int> exposure{-1};   // -1 automatic
    std::atomic<int> microphone{0};  // VCAM_MIC_*
    std::mutex textLock;
    std::string firmware = "VCAM 1.0";
    std::string barcode;  // under textLock
    // Goes up with every accepted text, so the camera thread notices a change without taking the
    // lock or comparing strings at each frame.
    std::atomic<int> barcodeVersion{0};
};

// One virtual camera per process: a host that exports this layer serves the
// camera library's copy too, so the state is reached through an
// interposable function, never bound inside one copy.
VirtualState& VirtualCameraState() {
    // Built at the first call, which the language makes safe between threads.
    static VirtualState s;
    return s;
}

}  // namespace vdv

namespace {

using vdv::VirtualState;

VirtualState& State() { return vdv::VirtualCameraState(); }

// Packs a BGR picture as YUY2 (BT.601, studio range).
void BgrToYuy2(const cv::Mat& bgr, std::vector<unsigned char>& out) {
    // Two neighbouring pixels share one pair of colour values, so an odd last column is dropped.
    const int w = bgr.cols & ~1, h = bgr.rows;
    out.resize(static_cast<std::size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = bgr.ptr<unsigned char>(y);
        unsigned char* o = out.data() + static_cast<std::size_t>(y) * w * 2;
        // Each step reads two BGR pixels (6 bytes) and writes Y0 U Y1 V (4 bytes).
        for (int x = 0; x < w; x += 2, p += 6, o += 4) {
            const int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
            // The weights are in 256ths, and adding 128 rounds. White gives (220 * 255 + 128) >> 8
            // = 219, plus 16 is 235; black gives 16.
            const int y0 = ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16;
            const int y1 = ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16;
            const int r = (r0 + r1) / 2, g = (g0 + g1) / 2, b = (b0 + b1) / 2;
            // The weights add up to zero, so any grey gives the neutral 128. Pure blue gives (112
            // * 255 + 128) >> 8 = 112, plus 128 is 240.
            const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
            const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
            o[0] = static_cast<unsigned char>(std::clamp(y0, 0, 255));
            o[1] = static_cast<unsigned char>(std::clamp(u, 0, 255));
            o[2] = static_cast<unsigned char>(std::clamp(y1, 0, 255));
            o[3] = static_cast<unsigned char>(std::clamp(v, 0, 255));
        }
    }
}

// mgr has to stay the first member: libjpeg hands back only a pointer to it, and JpegExit casts
// that pointer to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump goes back into EncodeMjpeg, which then returns false.
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// An MJPEG frame as UVC cameras send it: baseline 4:2:0, quality 85, a
// restart marker at the start of every MCU row.
bool EncodeMjpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) {
    // Zeroed, so that destroying it is harmless even if an error comes before it is fully created.
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before the first library call that can fail. The direct call gives 0 and goes on; a jump
    // from JpegExit comes back here with 1.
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
    // Takes OpenCV's byte order as it is, which saves swapping the channels; this colour space is
    // an extension of libjpeg-turbo.
    cinfo.in_color_space = JCS_EXT_BGR;
    // Chooses its defaults from the input colour space, so that must be set before, and the
    // settings below must come after or be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    // The faster, less exact transform, as a frame has to be ready within one frame period.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are addressed one by one, so a picture with padding between its rows works too. The
        // const is cast away only because the interface asks for it; the encoder just reads.
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<unsigned char>(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The encoder's buffer was allocated by libjpeg with malloc, so the bytes are copied out and
    // it is released with free.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

// Bar and space widths of the Code 128 symbols 0..105, then the stop symbol.
constexpr const char* kCode128[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// Both are positions in the table above; the stop symbol is its last entry and the only one with
// seven widths.
constexpr int kCode128StartB = 104, kCode128Stop = 106;

// Code set B covers the characters 32 to 126 used here. An empty text passes as well:
// VCAM_SetBarcodeText uses it to take the barcode away.
bool PrintableForCode128(const std::string& text) {
    if (text.size() > 40) return false;
    for (unsigned char c : text)
        if (c < 32 || c > 126) return false;
    return true;
}

// Module widths (bar first, alternating) of text in code set B.
std::vector<int> Code128Modules(const std::string& text) {
    std::vector<int> symbols{kCode128StartB};
    int check = kCode128StartB;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In set B a character's value is its code less 32: 'A' is 65 and becomes 33.
        const int v = static_cast<unsigned char>(text[i]) - 32;
        symbols.push_back(v);
        // Each character is weighted by its position from 1, on top of the start value. For "AB"
        // that is 104 + 1 * 33 + 2 * 34 = 205, and 205 % 103 gives check symbol 102.
        check += static_cast<int>(i + 1) * v;
    }
    symbols.push_back(check % 103);
    symbols.push_back(kCode128Stop);
    std::vector<int> widths;
    for (int s : symbols)
        for (const char* p = kCode128[s]; *p; ++p) widths.push_back(*p - '0');
    // Every symbol begins with a bar and has six widths, so bars stay on even positions
    // throughout; the seventh width of the stop symbol closes the code with a bar.
    return widths;
}

// The symbol on a white label in the lower middle of the right-hand page,
// about 40% of the frame wide.
void DrawBarcode(cv::Mat& frame, const std::string& text) {
    const std::vector<int> widths = Code128Modules(text);
    int modules = 0;
    // Each symbol is 11 modules wide and the stop symbol 13, so "AB" with start, check and stop
    // takes 4 * 11 + 13 = 57.
    for (int w : widths) modules += w;
    const int quiet = 10;
    // Whole pixels per module keep all widths in exact proportion. At 1920 wide "AB" gives 768 /
    // (57 + 20) = 9 pixels. In narrow frames the minimum of 2 wins, and the label may then take
    // more than its 40%.
    const int module = std::max(2, frame.cols * 2 / 5 / (modules + 2 * quiet));
    const int labelW = (modules + 2 * quiet) * module;
    const int barH = std::max(24, frame.rows / 8);
    const int left = std::max(0, frame.cols * 3 / 4 - labelW / 2 - frame.cols / 10);
    const int top = frame.rows * 3 / 5;
    // The label is ten modules higher than the bars, five above and five below. Cutting it to the
    // frame keeps a label that is too large from reaching outside the picture.
    cv::rectangle(frame,
                  cv::Rect(left, top, labelW, barH + 2 * module * quiet / 2) & cv::Rect(0, 0, frame.cols, frame.rows),
                  cv::Scalar(255, 255, 255), cv::FILLED);
    // Starts after the quiet zone, the ten blank modules a reader needs on either side.
    int x = left + quiet * module;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int w = widths[i] * module;
        // Only even positions are bars; the spaces are the white label showing through.
        if (i % 2 == 0)
            cv::rectangle(frame,
                          cv::Rect(x, top + module * quiet / 2, w, barH) & cv::Rect(0, 0, frame.cols, frame.rows),
                          cv::Scalar(0, 0, 0), cv::FILLED);
        x += w;
    }
}

// The extension unit's answers: 29 the firmware text from byte 2 on, 18 the
// focus type, position and state in bytes 2..4.
int UnitGet(int selector, unsigned char* buffer, int length) {
    VirtualState& s = State();
    // Both callers make sure that the buffer holds at least two bytes, which the subtraction below
    // relies on.
    if (selector == 29) {
        std::lock_guard g(s.textLock);
        // The rest is cleared first, so a text shorter than the space ends in zeros. A longer one
        // is cut to length - 2 bytes, 62 in a buffer of 64, and has no closing zero.
        std::memset(buffer + 2, 0, static_cast<std::size_t>(length - 2));
        std::memcpy(buffer + 2, s.firmware.data(),
                    std::min<std::size_t>(s.firmware.size(), static_cast<std::size_t>(length - 2)));
        return VDV_OK;
    }
    // The length is tested here too because VirtualUnitQuery lets a shorter buffer through; that
    // ends in the unsupported code below.
    if (selector == 18 && length >= 5) {
        buffer[2] = static_cast<unsigned char>(s.focusType.load());
        buffer[3] = static_cast<unsigned char>(s.focusPosition.load());
        buffer[4] = static_cast<unsigned char>(s.focusState.load());
        return VDV_OK;
    }
    return VDV_ERR_UNSUPPORTED;
}

// Open checks the request and prepares the scene, Start runs Run on a thread of its own, and from
// there every picture, sound block, key press and loss goes to the sink. The picture buffers and
// last-frame fields have no lock, as only that thread uses them; Stop joins it before anything is
// taken down.
class VirtualCamera final : public vdv::Backend {
public:
    explicit VirtualCamera(vdv::Sink* sink) : sink_(sink) {}
    // The thread uses this object and the sink, and destroying a thread that is still joinable
    // would end the process.
    ~VirtualCamera() override { Stop(); }

    int Open(const vdv::OpenRequest& request, vdv::OpenResult* result) override {
        const int width = request.width, height = request.height;
        const bool audio = request.audio;
        VirtualState& s = State();
        // Tested before the planned failures, so an opening while unplugged does not use one up.
        if (!s.plugged) return VDV_ERR_NO_DEVICE;
        if (s.failCount.load() > 0) {
            // With a count of 2 the next two openings are refused and the third goes through.
            s.failCount--;
            const int e = s.failError.load();
            if (e) return e;
        }
        // Odd widths are refused because YUY2 packs pixels in pairs; an odd height is allowed.
        if (width < 16 || height < 16 || width > 8192 || height > 8192 || (width & 1)) return VDV_ERR_FORMAT;
        width_ = width;
        height_ = height;
        // Read once here: a new rate applies from the next opening, and the rate reported stays
        // true for the whole stream.
        fps_ = std::clamp(s.fps.load(), 1, 60);
        result->width = width;
        result->height = height;
        result->frameRate = fps_;
        audio_ = audio && s.microphone.load() == VCAM_MIC_TONE;
        // A failing microphone refuses the whole opening, while a missing one only leaves the
        // recording without sound.
        if (audio && s.microphone.load() == VCAM_MIC_FAILING) return VDV_ERR_AUDIO;
        if (audio && !audio_) sink_->Log("virtual camera: no microphone: the recording has no sound");
        result->audio = audio_ ? VDV_AUDIO_FORMAT{1, 48000, 16} : VDV_AUDIO_FORMAT{};
        // The scene is made at a modest size and scaled up to the capture
        // size: the camera has to keep its frame rate at 16 MP.
        const int baseW = std::min(width, 960);
        // Keeps the proportions, rounded down to an even height: 3264x2448 gives 960 * 2448 / 3264
        // = 720.
        const int baseH = std::max(2, (baseW * height / width) & ~1);
        yp::book_scene::TurnSetup setup;
        setup.size = cv::Size(baseW, baseH);
        setup.seed = 7;
        // VCAM_TurnSequenceFrames repeats this number and the motion frames below as plain
        // figures; change them together.
        setup.turns = 4;
        // Without a set value, three seconds of standing still but no fewer than 10 frames: 45 at
        // 15 frames a second, 10 at 1.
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
        // Starting twice is no error and must not make a second thread: assigning over a joinable
        // one would end the process.
        if (running_) return VDV_OK;
        // Set before the thread exists, since Run leaves its loop as soon as it finds this false.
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
        // The flag goes first, then the join waits for the frame in hand. Calling it again, or
        // without a start, finds nothing to join. It must not be called from inside a sink call,
        // which runs on the very thread being joined.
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
        // The length is tested first, so the two request bytes can be read.
        if (length < 2 || buffer[0] != 0x7A) return VDV_ERR_UNSUPPORTED;
        // Each instruction is taken only with its own second byte, 0x10 for 29 and 0x21 for 18,
        // and the focus answer needs five bytes.
        if ((instruction == 29 && buffer[1] == 0x10) || (instruction == 18 && buffer[1] == 0x21 && length >= 5))
            return UnitGet(instruction, buffer, length);
        return VDV_ERR_UNSUPPORTED;
    }

    int GetGain(int, int* gain) override {
        *gain = 64;
        return VDV_OK;
    }
    int AutoFocus() override { return VDV_OK; }
    // Only notes the value for VCAM_LastManualFocus; the focus position that UnitGet reports does
    // not move.
    int ManualFocus(int value) override {
        State().lastManualFocus = value;
        return VDV_OK;
    }
    int Property(int property, int value) override {
        if (property == VDV_PROPERTY_EXPOSURE) {
            // Every negative value means automatic and is stored as -1, the one value MakeFrame
            // treats as no change of brightness.
            State().exposure = value < 0 ? -1 : value;
            return VDV_OK;
        }
        // Property 2 is accepted without any effect.
        return property == 2 ? VDV_OK : VDV_ERR_UNSUPPORTED;
    }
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
        // The scene starts over after its last frame, while the frame number n goes on rising.
        const int index = static_cast<int>(n % count);
        const yp::book_scene::FrameInfo& info = sequence_->Info(index);
        const int wantKind = s.kind.load();
        // All still frames of a page share one negative key, -1 for page 0 and -3 for page 2, so
        // they are drawn and encoded once. Moving frames use their index, which is never negative,
        // and so cannot match a still one.
        const long key = info.phase == yp::book_scene::Phase::Still ? -1 - info.page : index;
        // Read before the text itself. If the text changes in between, the new text is drawn under
        // the old number and the next frame is merely drawn again; the other way round a change
        // could be missed.
        const int barcodeVersion = s.barcodeVersion.load();
        const int exposure = s.exposure.load();
        if (key != lastKey_ || wantKind != lastKind_ || barcodeVersion != lastBarcode_ || exposure != lastExposure_) {
            sequence_->Frame(index, base_);
            cv::resize(base_, full_, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
            std::string barcode;
            {
                std::lock_guard g(s.textLock);
                barcode = s.barcode;
            }
            // Drawn after the scaling, so its edges stay sharp, and before the exposure, which
            // thus changes the barcode too.
            if (!barcode.empty()) DrawBarcode(full_, barcode);
            lastBarcode_ = barcodeVersion;
            // A manual exposure shows as brightness: 1000 is the automatic level.
            if (exposure >= 0) full_.convertTo(full_, -1, std::clamp(exposure, 50, 4000) / 1000.0, 0);
            lastExposure_ = exposure;
            if (wantKind == VDV_FRAME_YUY2) {
                BgrToYuy2(full_, bytes_);
            } else if (!EncodeMjpeg(full_, bytes_)) {
                // This frame is left out: Run sends no picture for it, but its number is still
                // used up.
                sink_->Log("virtual camera: JPEG encoding failed");
                return false;
            }
            lastKey_ = key;
            lastKind_ = wantKind;
        }
        *data = bytes_.data();
        *length = static_cast<int>(bytes_.size());
        // Halves only the length that is reported. The buffer stays whole, so a reused picture is
        // complete again once the flag is cleared.
        if (lastKind_ == VDV_FRAME_YUY2 && s.shortFrames) *length /= 2;
        *kind = lastKind_;
        return true;
    }

    void Run() {
        using clock = std::chrono::steady_clock;
        VirtualState& s = State();
        const auto start = clock::now();
        // In whole microseconds: 66666 at 15 frames a second.
        const auto period = std::chrono::microseconds(1000000 / fps_);
        auto next = start;
        std::int64_t n = 0;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(48000 / fps_));
        std::int64_t soundSent = 0;
        double phase = 0;
        while (running_) {
            if (!s.plugged) {
                // The loop ends here but running_ stays set, so Start does nothing until Stop has
                // been called.
                sink_->Lost();
                break;
            }
            if (scanOn_ && s.scanPresses.load() > 0) {
                // One press is taken in each pass, so several presses arrive as separate calls, a
                // frame period apart.
                if (s.scanPresses.fetch_sub(1) > 0) sink_->ScanKey();
            }
            // A pause holds back picture and sound and stops the frame number; unplugging and key
            // presses are still noticed.
            if (!s.paused) {
                const void* data = nullptr;
                int length = 0, kind = 0;
                if (MakeFrame(n, &data, &length, &kind)) {
                    sink_->Video(kind, width_, height_, static_cast<int>(n), data, length);
                    s.delivered++;
                }
                if (audio_) {
                    // As many samples as the clock says are due: a late frame
                    // does not shorten the sound.
                    const std::int64_t due =
                        std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count() * 48 / 1000;
                    // Microseconds times 48 / 1000 are samples at 48 kHz: 66666 give 3199. One
                    // block carries at most a second of sound, and the rest stays owed, as
                    // soundSent counts only what was sent.
                    const std::int64_t owed = std::clamp<std::int64_t>(due - soundSent, 0, 48000);
                    samples.resize(static_cast<std::size_t>(owed));
                    for (auto& v : samples) {
                        v = static_cast<std::int16_t>(3000 * std::sin(phase));
                        // The phase carries over from block to block, so the 440 Hz tone has no
                        // jump where two blocks meet.
                        phase += 2 * 3.14159265358979 * 440 / 48000;
                    }
                    soundSent += owed;
                    if (!samples.empty())
                        sink_->Audio(static_cast<int>(n), 0, samples.data(),
                                     static_cast<int>(samples.size() * sizeof(std::int16_t)));
                }
                ++n;
            }
            // Counted on from the planned time and not from now, so the time spent making a frame
            // does not slow the rate.
            next += period;
            const auto now = clock::now();
            if (next < now) next = now;  // late: no burst to catch up
            // Sleeps in slices of at most 5 ms, so that Stop need not wait out a long frame
            // period.
            while (running_ && clock::now() < next)
                std::this_thread::sleep_for(
                    std::min<clock::duration>(next - clock::now(), std::chrono::milliseconds(5)));
        }
    }

    // Not owned; it has to outlive the camera, whose thread calls it until Stop returns.
    vdv::Sink* sink_;
    int width_ = 0, height_ = 0, fps_ = 15;
    bool audio_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> scanOn_{false};
    std::thread thread_;
    std::unique_ptr<yp::book_scene::TurnSequence> sequence_;
    cv::Mat base_, full_;
    // Holds the frame last encoded, and the sink is handed a pointer into it. The next frame that
    // is drawn overwrites it.
    std::vector<unsigned char> bytes_;
    // A value no frame of the sequence has as its key, so the first frame is always drawn.
    long lastKey_ = 0x7FFFFFFF;
    int lastKind_ = -1;
    int lastBarcode_ = -1;
    int lastExposure_ = -1;
};

}  // namespace

namespace vdv {

std::unique_ptr<Backend> MakeVirtual(Sink* sink, int* error) {
    // Refuses early, before a camera is made. Open asks again, as the camera can be unplugged in
    // between.
    if (!State().plugged) {
        *error = VDV_ERR_NO_DEVICE;
        return nullptr;
    }
    return std::make_unique<VirtualCamera>(sink);
}

// Any even size up to 8192 x 8192: listed are the capture sizes.
int VirtualModes(VDV_MODE* modes, int capacity) {
    constexpr int kSizes[][2] = {{1280, 720},  {1600, 1200}, {1920, 1080}, {2592, 1944}, {3264, 2448},
                                 {4000, 3000}, {4160, 3120}, {4320, 3240}, {4608, 3456}};
    const auto fps = static_cast<std::uint32_t>(std::clamp(State().fps.load(), 1, 60));
    int n = 0;
    // Two formats with nine sizes each make 18 modes, the JPEG ones first.
    for (const auto& [fourcc, kind] :
         {std::pair{V4L2_PIX_FMT_MJPEG, VDV_FRAME_JPEG}, std::pair{V4L2_PIX_FMT_YUYV, VDV_FRAME_YUY2}})
        for (const auto& size : kSizes) {
            // A full or absent array stops the writing but not the counting, so the caller learns
            // the total and can see that its array was too small.
            if (n < capacity && modes) {
                VDV_MODE& m = modes[n];
                std::memset(&m, 0, sizeof m);
                m.fourcc = fourcc;
                m.kind = kind;
                m.width = size[0];
                m.height = size[1];
                m.intervalCount = 1;
                // Seconds per frame as a fraction, 1/15 at 15 frames a second.
                m.intervals[0] = {1, fps};
            }
            ++n;
        }
    return n;
}

int VirtualUnitQuery(const unsigned char* unitGuid, int selector, int query, unsigned char* buffer, int length) {
    if (!State().plugged) return VDV_ERR_NO_DEVICE;
    // The GUID is compared as 16 raw bytes; any other unit is treated as one the camera does not
    // have.
    if (std::memcmp(unitGuid, VDV_VENDOR_UNIT_GUID, 16) != 0) return VDV_ERR_UNSUPPORTED;
    if (selector != 18 && selector != 29) return VDV_ERR_UNSUPPORTED;
    if (query == VDV_XU_GET_CUR) {
        if (length < 2) return VDV_ERR_PARAM;
        // The request bytes are filled in here, since UnitGet writes only from byte 2 on. The
        // answer then looks the same as one from Instruct.
        buffer[0] = 0x7A;
        buffer[1] = selector == 29 ? 0x10 : 0x21;
        return UnitGet(selector, buffer, length);
    }
    // Only the focus can be written: type and position in bytes 2 and 3.
    if (query != VDV_XU_SET_CUR || selector != 18 || length < 4) return VDV_ERR_UNSUPPORTED;
    // Read back by the next query of selector 18. The state in byte 4 stays as VCAM_SetFocusState
    // left it.
    State().focusType = buffer[2];
    State().focusPosition = buffer[3];
    return VDV_OK;
}

}  // namespace vdv

// A running camera sees this at its next pass, reports the loss to its sink and ends its thread;
// plugging in again does not revive it.
void VCAM_SetPlugged(bool plugged) { State().plugged = plugged; }
bool VCAM_IsPlugged() { return State().plugged; }
void VCAM_FailNextOpens(int error, int count) {
    State().failError = error;
    // Without an error there is nothing to fail with, so the count goes to 0 and openings succeed
    // again.
    State().failCount = error ? count : 0;
}
void VCAM_SetFrameRate(int fps) { State().fps = std::clamp(fps, 1, 60); }
// Takes effect at the next opening, when the scene is built; 0 goes back to the default length.
void VCAM_SetStillFrames(int frames) { State().stillFrames = std::clamp(frames, 0, 100000); }
// Four turns lie between five pages at rest, and each turn has 12 moving frames: 45 still frames
// give 5 * 45 + 48 = 273. The argument is the real number of still frames, not the 0 that stands
// for the default.
int VCAM_TurnSequenceFrames(int stillFrames) { return 5 * stillFrames + 4 * 12; }
// Any other kind becomes JPEG. A running camera changes over with its next frame, as MakeFrame
// compares the kind each time.
void VCAM_SetFrameKind(int kind) { State().kind = kind == VDV_FRAME_YUY2 ? VDV_FRAME_YUY2 : VDV_FRAME_JPEG; }
void VCAM_SetShortFrames(bool shortFrames) { State().shortFrames = shortFrames; }
void VCAM_SetPaused(bool paused) { State().paused = paused; }
void VCAM_PressScanKey() { State().scanPresses++; }
void VCAM_SetFirmwareText(const char* text) {
    std::lock_guard g(State().textLock);
    State().firmware = text ? text : "";
}
bool VCAM_SetBarcodeText(const char* text) {
    const std::string t = text ? text : "";
    // A text that cannot be encoded is refused, and the barcode shown so far stays.
    if (!PrintableForCode128(t)) return false;
    std::lock_guard g(State().textLock);
    State().barcode = t;
    // Raised after the text and under the same lock, so a camera thread that sees the new number
    // also finds the new text.
    State().barcodeVersion++;
    return true;
}
void VCAM_SetFocusState(int type, int position, int state) {
    State().focusType = type;
    State().focusPosition = position;
    State().focusState = state;
}
std::int64_t VCAM_FramesDelivered() { return State().delivered.load(); }
int VCAM_LastManualFocus() { return State().lastManualFocus; }
int VCAM_LastPowerLineFrequency() { return State().lastPowerLine; }
int VCAM_LastExposure() { return State().exposure; }
void VCAM_SetMicrophone(int mode) { State().microphone = std::clamp(mode, 0, 2); }
// Puts the controls back between tests without stopping a camera that is running. The textLock
// must not be held here, because the two text calls below take it themselves.
void VCAM_Reset() {
    VirtualState& s = State();
    s.plugged = true;
    s.failError = 0;
    s.failCount = 0;
    s.fps = 15;
    s.stillFrames = 0;
    s.kind = VDV_FRAME_JPEG;
    s.shortFrames = false;
    s.paused = false;
    s.scanPresses = 0;
    s.exposure = -1;
    s.microphone = VCAM_MIC_TONE;
    VCAM_SetFirmwareText("VCAM 1.0");
    // The empty text removes the barcode and raises the version, so even a page at rest is drawn
    // again without it.
    VCAM_SetBarcodeText(nullptr);
    VCAM_SetFocusState(1, 0, 0);
    s.lastManualFocus = -1;
    s.lastPowerLine = 0;
}
