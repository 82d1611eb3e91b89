/*
 * Reads picture files so that the caller gets either complete pixels or an empty picture and a
 * reason. A strict read loads the file into memory, takes the size from its header, refuses too
 * many pixels, decodes, checks that a JPEG is complete and last turns it by its orientation tag.
 * DecodeWholePicture does the work after loading; the file readers around it choose the flags, the
 * reduction and whether the caller's buffer is reused. ReadPictureUpright stands apart: it goes
 * through cv::imread and makes no completeness check.
 */
#include "platform/base/WholePicture.h"

#include "platform/base/JpegScan.h"
#include "platform/base/PictureDensity.h"
#include "platform/base/PictureOrientation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace yp::base {
namespace {

// The strict readers fail through here, so a refused read leaves no old or half-decoded pixels
// with the caller. It returns false so that its result can be returned directly.
bool Fail(cv::Mat& picture, std::string* why, const std::string& text) {
    picture.release();
    if (why) *why = text;
    return false;
}

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The whole file into bytes; false (picture released, why set) when it
// cannot be.
bool ReadPictureBytes(const std::string& path, std::vector<unsigned char>& bytes, cv::Mat& picture, std::string* why) {
    if (path.empty()) return Fail(picture, why, "no file name");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(picture, why, "file missing");
    if (st.st_size == 0) return Fail(picture, why, "file empty");
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return Fail(picture, why, "file cannot be opened");
        bytes.resize(static_cast<std::size_t>(st.st_size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return Fail(picture, why, "file cannot be read");
    } catch (const std::exception& e) {
        return Fail(picture, why, std::string("file cannot be read: ") + e.what());
    }
    return true;
}

// A reference count of 1 means no other Mat shares the buffer, so overwriting it changes nobody
// else's picture. A Mat laid over memory it did not allocate has no u and does not qualify.
bool HoldsPixelsAlone(const cv::Mat& picture) { return picture.u != nullptr && picture.u->refcount == 1; }

}  // namespace

bool PictureHeaderSize(const std::vector<unsigned char>& b, long long* w, long long* h) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the signature (8), the chunk's length and type (4 each), then width and
    // height (4 each), hence the offsets 16 and 20.
    if (b.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) {
        *w = BigEndian32(&b[16]);
        *h = BigEndian32(&b[20]);
        return true;
    }
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return false;
        const unsigned char m = b[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        const std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        // The markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditions), whose bytes would be misread as a size.
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame && i + 9 <= b.size()) {
            *h = (b[i + 5] << 8) | b[i + 6];
            *w = (b[i + 7] << 8) | b[i + 8];
            return true;
        }
        if (m == 0xDA || len < 2) return false;
        // The length counts its own two bytes but not the marker's: a segment of length 16 at i =
        // 2 puts the next marker at 20. A length under 2 was refused above.
        i += 2 + len;
    }
    return false;
}

bool ReadPictureHeaderSize(const std::string& path, long long* width, long long* height) {
    // A JPEG's frame header may follow megabytes of metadata: its segments
    // are stepped over. A PNG's IHDR comes first.
    JpegHeader jpeg;
    if (ReadJpegFileHeader(path, &jpeg)) {
        *width = jpeg.width;
        *height = jpeg.height;
        return true;
    }
    std::vector<unsigned char> head(24);
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
    } catch (const std::exception&) {
        return false;
    }
    return head.size() >= 2 && !(head[0] == 0xFF && head[1] == 0xD8) && PictureHeaderSize(head, width, height);
}

bool PictureFileTooLarge(const std::string& path) {
    long long w = 0, h = 0;
    // Dividing avoids a product that could overflow with PNG sides of 32 bits. With h = 10000 the
    // limit is w = 20000: that passes, 20001 is too large. An unreadable header gives false, so
    // false does not prove the file small.
    return ReadPictureHeaderSize(path, &w, &h) && w > 0 && h > 0 && w > kMaxPicturePixels / h;
}

bool DecodeWholePicture(const std::vector<unsigned char>& bytes, int flags, cv::Mat& picture, std::string* why,
                        bool intoPicture, long long maxPixels) {
    if (bytes.empty()) return Fail(picture, why, "file empty");
    long long w = 0, h = 0;
    const bool sized = PictureHeaderSize(bytes, &w, &h);
    if (sized && (w <= 0 || h <= 0 || w > maxPixels / h))
        return Fail(picture, why, "picture size " + std::to_string(w) + " x " + std::to_string(h) + " refused");
    const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    // The image library's own turn is left out: the tag is read and applied
    // here, as everywhere else (IMREAD_UNCHANGED turns nothing).
    const bool upright = jpeg && flags != cv::IMREAD_UNCHANGED && (flags & cv::IMREAD_IGNORE_ORIENTATION) == 0;
    // upright has to be worked out before this flag is added, as the test would then find it set
    // whatever the caller asked for.
    if (flags != cv::IMREAD_UNCHANGED) flags |= cv::IMREAD_IGNORE_ORIENTATION;
    std::future<JpegCompleteness> whole;
    if (jpeg) {
        try {
            // The thread reads bytes by reference. That holds because the future is waited for
            // below, and one made by std::async also waits in its destructor, so the thread cannot
            // outlive the call.
            whole =
                std::async(std::launch::async, [&bytes] { return CheckJpegCompleteness(bytes.data(), bytes.size()); });
        } catch (const std::system_error&) {
            // No thread to spare: checked after the decode instead.
        }
    }
    bool decoded = false;
    std::string error;
    try {
        // Decoded into the caller's pixels when they may be and the picture
        // keeps its size (fresh pages of a large picture cost more than its
        // decode). A decoder that gives up before the pixels leaves them as
        // they were, so the first one is marked: a mark still there (or
        // decoded by chance) has the file decoded afresh.
        const bool reuse = intoPicture && !picture.empty() && picture.type() == CV_8UC3 && picture.isContinuous();
        const cv::Vec3b mark(0x5A, 0xC3, 0x0F);
        cv::Mat result;
        if (reuse) {
            picture.at<cv::Vec3b>(0, 0) = mark;
            result = cv::imdecode(bytes, flags, &picture);
            if (!result.empty() && result.type() == CV_8UC3 && result.at<cv::Vec3b>(0, 0) == mark) result.release();
        }
        if (result.empty()) {
            // The old buffer is let go before the fresh decode, so this function does not hold two
            // full pictures at once.
            picture.release();
            result = cv::imdecode(bytes, flags);
        }
        decoded = !result.empty();
        picture = result;
    } catch (const cv::Exception& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (jpeg) {
        // A decoder can return a picture for a truncated JPEG with the lost part filled in, so its
        // success is not enough. An invalid future means the thread never started, and the check
        // runs here instead.
        const JpegCompleteness c = whole.valid() ? whole.get() : CheckJpegCompleteness(bytes.data(), bytes.size());
        if (decoded && c != JpegCompleteness::Whole)
            return Fail(picture, why, std::string("JPEG not whole: ") + JpegCompletenessText(c));
    }
    if (!decoded) return Fail(picture, why, error.empty() ? "not a picture" : "decoder failed: " + error);
    if (upright) {
        try {
            TurnUpright(picture, JpegOrientation(bytes.data(), bytes.size()));
        } catch (const cv::Exception& e) {
            return Fail(picture, why, std::string("not turned upright: ") + e.what());
        } catch (const std::bad_alloc&) {
            return Fail(picture, why, "out of memory");
        }
    }
    return true;
}

cv::Mat ReadPictureUpright(const std::string& path, int flags) {
    // The library's own turn is switched off, or a tagged JPEG would be turned twice.
    cv::Mat picture = cv::imread(path, flags == cv::IMREAD_UNCHANGED ? flags : flags | cv::IMREAD_IGNORE_ORIENTATION);
    if (!picture.empty()) TurnUpright(picture, ReadJpegFileOrientation(path));
    return picture;
}

void TurnUpright(cv::Mat& picture, int orientation) {
    if (picture.empty() || orientation < 2 || orientation > 8) return;
    // The turn goes to a new buffer, so other Mats that share the old one keep their pixels.
    cv::Mat turned;
    switch (orientation) {
        case 2:
            cv::flip(picture, turned, 1);
            break;
        case 3:
            cv::rotate(picture, turned, cv::ROTATE_180);
            break;
        case 4:
            cv::flip(picture, turned, 0);
            break;
        case 5:
            cv::transpose(picture, turned);
            break;
        case 6:
            cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
            break;
        case 7:
            // Rows a b / c d become a c / b d, then d b / c a after the half turn: b and c stay on
            // the other diagonal while a and d change places.
            cv::transpose(picture, turned);
            cv::rotate(turned, turned, cv::ROTATE_180);
            break;
        default:
            cv::rotate(picture, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
    }
    picture = turned;
}

bool ReadWholePicture(const std::string& path, cv::Mat& picture, std::string* why, int flags) {
    // Any negative value takes the colour route, IMREAD_UNCHANGED included, as it is -1. With no
    // shownScale the picture is read at full size.
    if (flags < 0) return ReadPictureToShow(path, picture, why, nullptr, nullptr);
    std::vector<unsigned char> bytes;
    if (!ReadPictureBytes(path, bytes, picture, why)) return false;
    return DecodeWholePicture(bytes, flags, picture, why);
}

bool IsWholePictureFile(const std::string& path, std::string* why) {
    std::vector<unsigned char> bytes;
    cv::Mat picture;
    if (!ReadPictureBytes(path, bytes, picture, why)) return false;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        const JpegCompleteness c = CheckJpegStructure(bytes.data(), bytes.size());
        if (c == JpegCompleteness::Whole) return true;
        if (why) *why = std::string("JPEG not whole: ") + JpegCompletenessText(c);
        return false;
    }
    return DecodeWholePicture(bytes, cv::IMREAD_UNCHANGED, picture, why);
}

bool ReadPictureToShow(const std::string& path, cv::Mat& picture, std::string* why,
                       const std::function<double(cv::Size full)>& shownScale, cv::Size* fullSize) {
    if (fullSize) *fullSize = cv::Size();
    std::vector<unsigned char> bytes;
    if (!ReadPictureBytes(path, bytes, picture, why)) return false;
    long long w = 0, h = 0;
    const bool sized = PictureHeaderSize(bytes, &w, &h);
    const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    const int orientation = jpeg ? JpegOrientation(bytes.data(), bytes.size()) : 1;
    // The JPEG decoder's own reduction: the largest of 2, 4 and 8 that keeps
    // the picture at least as large as it is shown (sides rounded up).
    int reduction = 1;
    if (jpeg && sized && shownScale && w > 0 && h > 0) {
        int shownW = static_cast<int>(w), shownH = static_cast<int>(h);
        ShownSize(orientation, shownW, shownH, &shownW, &shownH);
        // A scale of 0.3 gives reduction 2, since 0.3 * 4 is over 1; 0.25 gives 4 and 0.1 stops at
        // 8. A scale of zero or less leaves the full size.
        const double scale = shownScale(cv::Size(shownW, shownH));
        while (reduction < 8 && scale > 0 && scale * reduction * 2 <= 1) reduction *= 2;
    }
    const long long dw = (w + reduction - 1) / reduction, dh = (h + reduction - 1) / reduction;
    const int reduced = reduction == 8   ? cv::IMREAD_REDUCED_COLOR_8
                        : reduction == 4 ? cv::IMREAD_REDUCED_COLOR_4
                        : reduction == 2 ? cv::IMREAD_REDUCED_COLOR_2
                                         : cv::IMREAD_COLOR;
    // Compared with the stored size, not the shown one, because the decoder fills the buffer
    // before the picture is turned.
    const bool into = sized && HoldsPixelsAlone(picture) && picture.cols == dw && picture.rows == dh;
    if (!DecodeWholePicture(bytes, reduced, picture, why, into)) return false;
    if (picture.type() != CV_8UC3) return Fail(picture, why, "not a picture");
    // At full size the decoded picture gives the answer, which also covers formats whose header
    // was not read here. A reduced picture no longer shows its original size, so that comes from
    // the header, with sides exchanged for tags 5 to 8.
    if (fullSize) {
        int shownW = static_cast<int>(w), shownH = static_cast<int>(h);
        ShownSize(orientation, shownW, shownH, &shownW, &shownH);
        *fullSize = reduction == 1 ? picture.size() : cv::Size(shownW, shownH);
    }
    return true;
}

}  // namespace yp::base
