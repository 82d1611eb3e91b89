// The pictures the fake camera sends: a book under the camera (a spread with
// curled pages, slightly turned, sensor noise), as UVC cameras encode it:
// MJPEG at 4:2:2 without a JFIF header and, unless told, without Huffman
// tables; or YUYV.
#include "platform/book_scene/BookScene.h"
#include "testing/fake_uvc/FakeUvcModel.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace fake_uvc {
namespace {

// As UVC cameras send it: no JFIF header, and no Huffman tables unless kept.
std::vector<unsigned char> EncodeJpeg(const cv::Mat& bgr, bool huffman) {
    tjhandle tj = tjInitCompress();
    // A null buffer with size zero makes TurboJPEG allocate the output itself, so it has to be
    // released with tjFree. The bytes are copied into jpeg before that.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> jpeg;
    if (tj && tjCompress2(tj, bgr.data, bgr.cols, static_cast<int>(bgr.step), bgr.rows, TJPF_BGR, &buffer, &size,
                          TJSAMP_422, 80, TJFLAG_FASTDCT) == 0)
        jpeg.assign(buffer, buffer + size);
    tjFree(buffer);
    if (tj) tjDestroy(tj);
    // A failed compression leaves jpeg empty, and the caller then gets an empty frame.
    if (jpeg.size() < 4) return {};
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t pos = 2;
    // Walks the header segments after the two-byte start marker and stops at start of scan (0xDA),
    // because the entropy-coded data behind it has no segment lengths to follow.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker: 00 10 means
        // 16, so the segment takes 18 bytes.
        const std::size_t length = static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        const unsigned char marker = jpeg[pos + 1];
        // 0xE0 is the APP0 segment that holds the JFIF header, 0xC4 a Huffman table segment.
        // Quantization tables and the frame header still pass through, as a decoder can't do
        // without them.
        if (marker != 0xE0 && (huffman || marker != 0xC4))
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
        pos += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.end());
    return out;
}

std::vector<unsigned char> PackYuyv(const cv::Mat& bgr) {
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    // Two pixels share one U and one V, so the width is rounded down to even and an odd last
    // column is dropped: 641 becomes 640.
    const int w = bgr.cols & ~1;
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * bgr.rows * 2);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* p = yuv.ptr<cv::Vec3b>(y);
        unsigned char* o = out.data() + static_cast<std::size_t>(y) * w * 2;
        for (int x = 0; x < w; x += 2) {
            o[2 * x] = p[x][0];
            // Chroma is the rounded mean of the pair: 100 and 103 give 204 / 2 = 102.
            o[2 * x + 1] = static_cast<unsigned char>((p[x][1] + p[x + 1][1] + 1) / 2);
            o[2 * x + 2] = p[x + 1][0];
            o[2 * x + 3] = static_cast<unsigned char>((p[x][2] + p[x + 1][2] + 1) / 2);
        }
    }
    return out;
}

std::vector<unsigned char> Encode(const cv::Mat& small, std::uint32_t fourcc, int width, int height,
                                  const CameraProfile& profile) {
    cv::Mat full;
    cv::resize(small, full, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    // Any other format code falls through to YUYV.
    if (fourcc == FourCC("MJPG") || fourcc == FourCC("JPEG")) return EncodeJpeg(full, profile.huffmanTables);
    return PackYuyv(full);
}

}  // namespace

std::shared_ptr<const Frames> MakeFrames(const CameraProfile& profile, std::uint32_t fourcc, int width, int height) {
    using Key = std::tuple<std::uint32_t, int, int, bool, int>;
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<const Frames>> made;
    // Whatever changes the encoded bytes must be part of this key, or a caller would get frames
    // made for another setting.
    const Key key{fourcc, width, height, profile.huffmanTables, profile.turns};
    // Held while rendering too, so a second caller with the same key waits and then finds the
    // finished set.
    std::lock_guard g(lock);
    if (auto it = made.find(key); it != made.end()) return it->second;
    auto frames = std::make_shared<Frames>();
    const int baseW = std::min(width, 1600);
    // Rendering is capped at 1600 wide and Encode scales up: 3840x2160 is drawn at 1600x900.
    const cv::Size base(baseW, std::max(2, baseW * height / width));
    if (profile.turns <= 0) {
        yp::book_scene::SceneSetup setup;
        setup.size = base;
        setup.seed = 11;
        setup.layout = yp::book_scene::Layout::Spread;
        setup.curl = 0.35f;
        setup.rotationDeg = 1.5f;
        setup.masks = false;
        frames->frames.push_back(std::make_shared<const std::vector<unsigned char>>(
            Encode(yp::book_scene::MakeScene(setup).image, fourcc, width, height, profile)));
    } else {
        yp::book_scene::TurnSetup setup;
        setup.size = base;
        setup.seed = 11;
        setup.turns = 3;
        setup.stillFrames = profile.turns;
        setup.noise = false;
        yp::book_scene::TurnSequence sequence(setup);
        cv::Mat picture;
        std::shared_ptr<const std::vector<unsigned char>> still;
        int stillPage = -1;
        for (int i = 0; i < sequence.FrameCount(); ++i) {
            const yp::book_scene::FrameInfo& info = sequence.Info(i);
            // Repeated still frames of one page share a single encoded buffer, which spares
            // rendering and encoding them again.
            if (info.phase == yp::book_scene::Phase::Still && info.page == stillPage) {
                frames->frames.push_back(still);
                continue;
            }
            sequence.Frame(i, picture);
            frames->frames.push_back(
                std::make_shared<const std::vector<unsigned char>>(Encode(picture, fourcc, width, height, profile)));
            // A moving frame resets this to -1, so the next still frame is encoded afresh.
            stillPage = info.phase == yp::book_scene::Phase::Still ? info.page : -1;
            still = frames->frames.back();
        }
    }
    made[key] = frames;
    return frames;
}

}  // namespace fake_uvc
