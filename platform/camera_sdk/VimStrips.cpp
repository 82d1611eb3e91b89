/*
 * Cuts a JPEG into strips that begin on MCU rows, wraps each one as a small JPEG and decodes them
 * in parallel into one picture. Cutting at restart markers is tried first, as it only needs a
 * search for marker bytes; when that gives up, JpegRowIndex walks the codes to find the rows, and
 * its strips overwrite whatever the first attempt left. The tasks share the input, the cut
 * positions and two atomics: ok falls when a strip fails, clean when a decoder warns. Each strip
 * writes its own rows, so the output needs no lock.
 */
#include "platform/camera_sdk/VimInternal.h"

#include "platform/base/JpegScan.h"

#include <opencv2/core.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace vim {

namespace {

int Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// What RestartStrips needs from the headers. Sizes are in pixels, restartInterval is in MCUs and
// stays 0 when the frame states none.
struct Layout {
    std::size_t sofAt = 0;      // the SOF marker
    std::size_t entropyAt = 0;  // first byte after the SOS header
    int width = 0, height = 0;
    int mcuWidth = 8, mcuHeight = 8;
    int restartInterval = 0;
};

// Goes from segment to segment up to the first scan header. It succeeds only for a frame that
// states a restart interval; the others are left to WalkedStrips.
bool ReadHeaders(const unsigned char* d, std::size_t n, Layout* l) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    std::size_t pos = 2;
    int components = 0;
    bool haveFrame = false;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return false;
        const unsigned char m = d[pos + 1];
        // A marker may be preceded by extra FF bytes; dropping one lets the next FF be tried as
        // its start.
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            pos += 2;
            continue;
        }
        const std::size_t len = static_cast<std::size_t>(Be16(d + pos + 2));
        // The length counts its own two bytes, so anything below 2 is malformed, and the segment
        // ends at pos + 2 + len.
        if (len < 2 || pos + 2 + len > n) return false;
        const unsigned char* seg = d + pos + 4;
        if (m == 0xC0 || m == 0xC1) {
            // 8 bytes cover the length, precision, height, width and component count; each
            // component then adds 3.
            if (len < 8) return false;
            l->sofAt = pos;
            l->height = Be16(seg + 1);
            l->width = Be16(seg + 3);
            components = seg[5];
            if (components < 1 || components > 4 || len < 8 + 3u * components) return false;
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components; ++c) {
                maxH = std::max(maxH, seg[6 + 3 * c + 1] >> 4);
                maxV = std::max(maxV, seg[6 + 3 * c + 1] & 15);
            }
            // Sampling factors of 2 x 2 make an MCU of 16 x 16 pixels. With a single component an
            // MCU is one 8 x 8 block whatever its factors say.
            if (components > 1) {
                l->mcuWidth = 8 * maxH;
                l->mcuHeight = 8 * maxV;
            }
            haveFrame = true;
        } else if ((m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xD9) {
            return false;  // progressive, lossless, arithmetic coding, or no image
        } else if (m == 0xDD) {
            if (len < 4) return false;
            l->restartInterval = Be16(seg);
        } else if (m == 0xDA) {
            if (!haveFrame || len < 3 || seg[0] != components) return false;  // one interleaved scan only
            l->entropyAt = pos + 2 + len;
            return l->width > 0 && l->height > 0 && l->restartInterval > 0;
        }
        pos += 2 + len;
    }
    return false;
}

constexpr int kMostStrips = 8;

// Strips of at least 32 KB of data and two MCU rows: a small frame is not
// worth the threads.
int StripThreads(int rows, std::size_t bytes) {
    // For 200 KB and 45 rows on 8 cores: 204800 / 32768 = 6 by data, 22 by rows, so 6 strips.
    // hardware_concurrency may be 0; callers take any result below 2 as a refusal.
    const int byData = static_cast<int>(std::min<std::size_t>(bytes / 32768, kMostStrips));
    return std::min({kMostStrips, static_cast<int>(std::thread::hardware_concurrency()), rows / 2, byData});
}

// One decoder per thread, kept for the thread's life.
tjhandle ThreadDecoder() {
    struct Holder {
        tjhandle h = tjInitDecompress();
        ~Holder() {
            if (h) tjDestroy(h);
        }
    };
    thread_local Holder holder;
    return holder.h;
}

// Decodes one strip JPEG into its rows; clean is cleared by a decoder warning.
bool DecodeStrip(const std::vector<unsigned char>& strip, int scale, int flags, int width, int rows, unsigned char* out,
                 int stride, std::atomic<bool>* clean) {
    tjhandle h = ThreadDecoder();
    if (!h) return false;
    const tjscalingfactor f{1, scale};
    if (tjDecompress2(h, strip.data(), static_cast<unsigned long>(strip.size()), out, TJSCALED(width, f), stride,
                      TJSCALED(rows, f), TJPF_BGR, flags) == 0)
        return true;
    // A failure that is not fatal is a warning: the rows are filled as far as possible, so the
    // strip counts as decoded.
    if (tjGetErrorCode(h) == TJERR_FATAL) return false;
    *clean = false;
    return true;
}

// Returns when all tasks are done, which lets them capture the caller's locals by reference. A
// range may hold several indexes, hence the loop.
void InParallel(int count, const std::function<void(int)>& task) {
    cv::parallel_for_(
        cv::Range(0, count),
        [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) task(i);
        },
        count);
}

// Frames without restart markers: strips where the walk found rows to begin.
bool WalkedStrips(const unsigned char* d, std::size_t n, int scale, int flags, unsigned char* out, int stride,
                  bool* whole) {
    thread_local yp::base::JpegRowIndex kept;  // its buffers serve the next frame
    // A lambda that named kept itself would get the running thread's own, empty index; the
    // reference stays bound to this one.
    yp::base::JpegRowIndex& index = kept;      // the strip tasks run on other threads
    // The row count is unknown before the walk. Sixteen rows stand in, which allow all 8 strips,
    // and the count is taken again below with the real rows.
    const int threads = StripThreads(kMostStrips * 2, n);
    if (threads < 2 || index.Build(d, n, InParallel, threads) != yp::base::JpegCompleteness::Whole) return false;
    const int rows = index.McuRows();
    const int strips = StripThreads(rows, n);
    if (strips < 2 || index.McuHeight() % scale != 0) return false;
    std::vector<int> cuts{0};
    // Two shares may fall on the same row; going at least one past the last cut keeps the strips
    // from being empty.
    for (int s = 1; s < strips; ++s) cuts.push_back(std::max(cuts.back() + 1, index.RowAtShare(double(s) / strips)));
    cuts.push_back(rows);
    // Those forced steps can run past the end, which would leave the last strip without rows.
    if (cuts[strips - 1] >= rows) return false;
    std::atomic<bool> ok{true}, clean{true};
    InParallel(strips, [&](int s) {
        thread_local std::vector<unsigned char> strip;
        if (!index.WriteStrip(cuts[s], cuts[s + 1], &strip)) {
            ok = false;
            return;
        }
        // The last strip ends with the picture, not its MCU row: 1080 lines in MCUs of 16 are 68
        // rows or 1088 lines, cut back to 1080.
        const int y0 = cuts[s] * index.McuHeight(), y1 = std::min(cuts[s + 1] * index.McuHeight(), index.Height());
        if (!DecodeStrip(strip, scale, flags, index.Width(), y1 - y0,
                         out + static_cast<std::size_t>(y0 / scale) * stride, stride, &clean))
            ok = false;
    });
    *whole = clean;
    return ok;
}

// Frames with a restart marker at the start of every MCU row: strips at the markers.
bool RestartStrips(const unsigned char* d, std::size_t n, int scale, int flags, unsigned char* out, int stride,
                   bool* whole) {
    Layout l;
    if (!ReadHeaders(d, n, &l)) return false;
    const int mcusPerRow = (l.width + l.mcuWidth - 1) / l.mcuWidth;
    const int mcuRows = (l.height + l.mcuHeight - 1) / l.mcuHeight;
    // Each MCU row must start a new interval: 808 pixels are 51 MCUs of 16, so an interval of 51
    // or 17 fits and 77 does not. The MCU height must divide by scale so that a strip starts on a
    // whole output row.
    if (mcusPerRow % l.restartInterval != 0 || l.mcuHeight % scale != 0) return false;
    const int perRow = mcusPerRow / l.restartInterval;
    // the entropy-coded intervals
    std::vector<std::size_t> starts{l.entropyAt}, ends;
    std::size_t i = l.entropyAt;
    bool inOrder = true;
    for (;;) {
        const void* hit = std::memchr(d + i, 0xFF, n - i);
        if (!hit) return false;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d);
        if (i + 1 >= n) return false;
        const unsigned char m = d[i + 1];
        // FF 00 is a data byte of FF, not a marker. Having checked i + 1 < n, a step of 2 cannot
        // pass the end.
        if (m == 0x00) {
            i += 2;
        } else if (m >= 0xD0 && m <= 0xD7) {
            // Restart markers count 0 to 7 and start over; ends.size() is the number already seen.
            // One out of turn does not stop the decoding, but the frame is no longer whole.
            inOrder = inOrder && m - 0xD0 == static_cast<int>(ends.size() % 8);
            ends.push_back(i);
            starts.push_back(i + 2);
            i += 2;
        } else if (m == 0xFF) {
            ++i;
        } else {
            ends.push_back(i);
            break;
        }
    }
    // A lost or extra marker would shift all later rows, so the count must match exactly.
    if (starts.size() != static_cast<std::size_t>(mcuRows) * perRow) return false;
    const bool ended = inOrder && ends.back() + 1 < n && d[ends.back() + 1] == 0xD9;
    const int threads = StripThreads(mcuRows, n);
    if (threads < 2) return false;
    std::atomic<bool> ok{true}, clean{true};
    InParallel(threads, [&](int s) {
        // 38 rows on 8 threads split at 0, 4, 9, 14 and so on; one strip's end is the next one's
        // start, so no row is missed.
        const int r0 = mcuRows * s / threads, r1 = mcuRows * (s + 1) / threads;
        const int y0 = r0 * l.mcuHeight, y1 = std::min(r1 * l.mcuHeight, l.height);
        thread_local std::vector<unsigned char> strip;
        strip.assign(d, d + l.entropyAt);
        // The strip reuses the frame's headers with its own height, which stands after the marker,
        // length and precision: 2 + 2 + 1 = 5 bytes in.
        strip[l.sofAt + 5] = static_cast<unsigned char>((y1 - y0) >> 8);
        strip[l.sofAt + 6] = static_cast<unsigned char>((y1 - y0) & 0xFF);
        const std::size_t first = static_cast<std::size_t>(r0) * perRow, last = static_cast<std::size_t>(r1) * perRow;
        for (std::size_t j = first; j < last; ++j) {
            strip.insert(strip.end(), d + starts[j], d + ends[j]);
            if (j + 1 < last) {
                strip.push_back(0xFF);
                // The numbers start again at 0 in each strip, as a decoder expects from the start
                // of a scan. The last interval is followed by the end marker instead.
                strip.push_back(static_cast<unsigned char>(0xD0 + (j - first) % 8));
            }
        }
        strip.push_back(0xFF);
        strip.push_back(0xD9);
        if (!DecodeStrip(strip, scale, flags, l.width, y1 - y0, out + static_cast<std::size_t>(y0 / scale) * stride,
                         stride, &clean))
            ok = false;
    });
    *whole = clean && ended;
    return ok;
}

}  // namespace

// scale must be above 0. whole may be null, and means something only when the result is true, as a
// failed attempt can set it too.
bool DecodeInStrips(const unsigned char* d, std::size_t n, int scale, int flags, unsigned char* out, int stride,
                    bool* whole) {
    bool unused = false;
    if (!whole) whole = &unused;
    return RestartStrips(d, n, scale, flags, out, stride, whole) ||
           WalkedStrips(d, n, scale, flags, out, stride, whole);
}

}  // namespace vim
