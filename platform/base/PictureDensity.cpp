/*
 * Finds, converts and writes the resolution fields of JPEG and PNG pictures, in memory or in
 * files. One template walks JPEG markers through a read callback, so the memory parser and the
 * file reader share their rules and differ just in how bytes are fetched. What the walk collects
 * in a JpegHeader is turned into dpi by JpegDensity, and the writers patch at the offset it
 * recorded. PNGs go through a chunk scan instead. The file functions pass their outcome on in
 * errno, where EINVAL means the file opened but is not a fitting picture.
 */
#include "platform/base/PictureDensity.h"

#include "platform/base/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace yp::base {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

unsigned Be16(const std::uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

bool IsStartOfFrame(int marker) {
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Zero, negative, NaN and huge values all become 0, which PictureDensity reads as not stated; the
// upper bound keeps the result within int.
int Round(double v) { return v > 0 && v < 1e9 ? static_cast<int>(std::lround(v)) : 0; }

// XResolution, YResolution, ResolutionUnit and Orientation of IFD0 of an
// EXIF block ("Exif\0\0" then a TIFF header). False when the block is not
// one.
bool ReadExifIfd0(const std::uint8_t* seg, std::size_t size, PictureDensity* density, int* orientation) {
    *density = PictureDensity{};
    *orientation = 0;
    // 14 is the 6-byte identifier plus the 8-byte TIFF header, so the fixed reads below stay in
    // bounds and n is at least 8.
    if (size < 14 || std::memcmp(seg, "Exif\0\0", 6) != 0) return false;
    const std::uint8_t* tiff = seg + 6;
    const std::size_t n = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
    // Neither reader checks its offset; the code below must prove the bytes exist before each
    // call.
    auto u16 = [&](std::size_t at) -> unsigned { return little ? tiff[at] | (tiff[at + 1] << 8) : Be16(tiff + at); };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(tiff[at]) | (std::uint32_t(tiff[at + 1]) << 8) |
                            (std::uint32_t(tiff[at + 2]) << 16) | (std::uint32_t(tiff[at + 3]) << 24)
                      : Be32(tiff + at);
    };
    if (u16(2) != 42) return false;
    const std::uint32_t ifd = u32(4);
    // The directory cannot start inside the 8-byte header, and its 2-byte entry count must fit.
    if (ifd < 8 || ifd > n - 2) return false;
    const unsigned count = u16(ifd);
    // Entries are 12 bytes: tag (2), type (2), count (4), value or offset (4). Checking the whole
    // table once lets the loop read entries freely.
    if (ifd + 2 + std::size_t(count) * 12 > n) return false;
    double x = 0, y = 0;
    unsigned unit = 2;  // inches unless stated
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        const unsigned tag = u16(e), type = u16(e + 2);
        if ((tag == 0x011A || tag == 0x011B) && type == 5 && u32(e + 4) == 1) {  // RATIONAL
            // A RATIONAL takes 8 bytes and does not fit the 4-byte value field, which therefore
            // holds an offset from the start of the TIFF header.
            const std::uint32_t at = u32(e + 8);
            // Written as a subtraction so that an offset near the 32-bit limit cannot wrap past
            // the check.
            if (at > n || n - at < 8) continue;
            const std::uint32_t num = u32(at), den = u32(at + 4);
            if (den == 0) continue;
            (tag == 0x011A ? x : y) = double(num) / den;
        } else if (tag == 0x0128 && type == 3) {  // SHORT
            // A SHORT sits in the first two bytes of the value field in both byte orders.
            unit = u16(e + 8);
        } else if (tag == 0x0112 && type == 3 && u32(e + 4) == 1) {
            const unsigned o = u16(e + 8);
            if (o >= 1 && o <= 8) *orientation = static_cast<int>(o);
        }
    }
    // Unit 3 is centimetres: 236/2 = 118 per cm gives 299.72, rounded to 300. Any other unit gives
    // a factor of 0 and so no resolution.
    const double toInch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    density->xDpi = Round(x * toInch);
    // A missing y takes the value of x, but a missing x is not filled from y: the density is then
    // cleared as not stated, while the orientation is kept.
    density->yDpi = Round((y > 0 ? y : x) * toInch);
    if (!density->Stated()) *density = PictureDensity{};
    return true;
}

// The markers of a JPEG up to its first frame header, read through
// read(offset, size, out) (false when the bytes end first): only the
// segments a header holds are read, the others are stepped over.
template <class Read>
bool WalkJpegHeader(const Read& read, JpegHeader* header) {
    // b[0] and b[1] hold the marker, b[2] and b[3] the segment length.
    std::uint8_t b[4];
    if (!read(0, 2, b) || b[0] != 0xFF || b[1] != 0xD8) return false;
    *header = JpegHeader{};
    // Set by the first block that parses as EXIF, even one without a resolution or orientation.
    bool exifSeen = false;
    std::vector<std::uint8_t> seg;
    std::uint64_t pos = 2;
    for (;;) {
        if (!read(pos, 2, b) || b[0] != 0xFF) return false;
        const int marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // end of image / scan before a frame
        if (!read(pos + 2, 2, b + 2)) return false;
        const std::size_t length = Be16(b + 2);
        if (length < 2) return false;
        const std::size_t segLen = length - 2;
        const bool frame = IsStartOfFrame(marker);
        // The first JFIF segment counts, and EXIF blocks are read until one states a resolution.
        // For a segment that is stepped over, just the last byte is fetched, which proves that it
        // lies within the data without reading the rest.
        const bool wanted =
            (marker == 0xE0 && !header->hasJfif) || (marker == 0xE1 && (!exifSeen || !header->exif.Stated())) || frame;
        if (wanted) {
            seg.resize(segLen);
            if (segLen && !read(pos + 4, segLen, seg.data())) return false;
        } else if (!read(pos + 2 + length - 1, 1, b)) {
            return false;  // the segment ends past the data
        }
        // 12 bytes reach to the end of yDensity: identifier (5), version (2), unit (1), then two
        // 16-bit densities.
        if (marker == 0xE0 && wanted && segLen >= 12 && std::memcmp(seg.data(), "JFIF\0", 5) == 0) {
            header->hasJfif = true;
            header->densityUnit = seg[7];
            header->xDensity = static_cast<int>(Be16(seg.data() + 8));
            header->yDensity = static_cast<int>(Be16(seg.data() + 10));
            // pos + 4 is the first byte after marker and length, and the unit is 7 bytes further.
            // For a JFIF segment right after the start marker, pos is 2 and the offset 13.
            header->jfifDensityOffset = static_cast<std::size_t>(pos + 4 + 7);
        } else if (marker == 0xE1 && wanted) {
            PictureDensity d;
            int orientation = 0;
            if (ReadExifIfd0(seg.data(), seg.size(), &d, &orientation)) {
                // A later block may still supply the resolution but not the orientation; an
                // orientation of 0 leaves the default of 1.
                if (!exifSeen && orientation) header->orientation = orientation;
                exifSeen = true;
                if (!header->exif.Stated()) header->exif = d;
            }
        } else if (frame) {
            // Precision (1), height (2), width (2) and components (1) make 6 bytes.
            if (segLen < 6) return false;
            header->height = static_cast<int>(Be16(seg.data() + 1));
            header->width = static_cast<int>(Be16(seg.data() + 3));
            header->components = seg[5];
            return header->width > 0 && header->height > 0 && header->components > 0;
        }
        // The length includes its own two bytes, so adding the marker's two reaches the next
        // marker.
        pos += 2 + length;
    }
}

// Reads a file through a window of its bytes, so that many small segments
// cost few reads.
class FileWindow {
public:
    // The descriptor is borrowed: whoever opened it closes it, after the window's last use.
    explicit FileWindow(int fd) : m_fd(fd) {}
    bool operator()(std::uint64_t offset, std::size_t size, std::uint8_t* out) const {
        // Requests larger than the window go straight to the file and leave the window as it is.
        if (size > kWindow) return ReadAt(offset, size, out);
        // On a miss the window is refilled from the requested offset, so the small segments that
        // follow are served from memory.
        if (offset < m_start || offset + size > m_start + m_bytes.size()) {
            m_bytes.resize(kWindow);
            std::size_t got = 0;
            if (!ReadSome(offset, m_bytes.data(), kWindow, &got)) return false;
            // Trimmed to what was read, so that near the end of the file the test above does not
            // count bytes that are not there.
            m_bytes.resize(got);
            m_start = offset;
            if (got < size) return false;
        }
        std::memcpy(out, m_bytes.data() + (offset - m_start), size);
        return true;
    }

private:
    static constexpr std::size_t kWindow = std::size_t(64) << 10;
    // Success with *got below size means the file ended; false means a read error. Callers compare
    // the count themselves.
    bool ReadSome(std::uint64_t offset, std::uint8_t* out, std::size_t size, std::size_t* got) const {
        *got = 0;
        while (*got < size) {
            const ssize_t n = ::pread(m_fd, out + *got, size - *got, static_cast<off_t>(offset + *got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            *got += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool ReadAt(std::uint64_t offset, std::size_t size, std::uint8_t* out) const {
        std::size_t got = 0;
        return ReadSome(offset, out, size, &got) && got == size;
    }
    int m_fd;
    // The window changes inside a const call operator, because WalkJpegHeader takes its reader by
    // const reference.
    mutable std::vector<std::uint8_t> m_bytes;
    mutable std::uint64_t m_start = 0;
};

// Offset of the pHYs chunk's data (0 when none before the picture data) and
// of the end of IHDR, in a PNG of size bytes.
void FindPhys(const std::uint8_t* data, std::size_t size, std::size_t* phys, std::size_t* afterHeader) {
    *phys = *afterHeader = 0;
    // Chunks begin after the 8-byte signature.
    std::size_t pos = 8;
    // 12 is a chunk without its data: length (4), type (4) and CRC (4).
    while (pos + 12 <= size) {
        const std::uint32_t length = Be32(data + pos);
        // The loop condition keeps this subtraction from going below zero, while adding length to
        // pos first could wrap where size_t is 32 bits.
        if (length > size - pos - 12) return;
        const std::uint8_t* type = data + pos + 4;
        if (std::memcmp(type, "IHDR", 4) == 0) *afterHeader = pos + 12 + length;
        // Accepting just the 9-byte form lets SetPictureDpi overwrite the chunk with one of equal
        // size.
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            *phys = pos + 8;
            return;
        }
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return;
        pos += 12 + length;
    }
}

// The CRC-32 that PNG chunks carry, one table lookup per byte. The table is built on the first
// call, and C++ makes that initialisation thread-safe.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Reads at most limit bytes from the start; a shorter file leaves bytes at the length actually
// read.
bool ReadHead(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

// Lays out the five bytes from the JFIF unit on: unit 1 (per inch), then x and y, high byte first.
// 300 is 0x012C and gives 01 01 2C 01 2C. Needs a dpi already passed through ClampDpi, as higher
// bits would be cut off.
void Jfif(std::uint8_t out[5], int dpi) {
    out[0] = 1;
    out[1] = out[3] = static_cast<std::uint8_t>(dpi >> 8);
    out[2] = out[4] = static_cast<std::uint8_t>(dpi & 0xFF);
}

}  // namespace

bool ParseJpegHeader(const std::uint8_t* data, std::size_t size, JpegHeader* header) {
    if (!data || !header) return false;
    return WalkJpegHeader(
        [&](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
            // Testing offset first keeps size - offset from wrapping.
            if (offset > size || size - offset < n) return false;
            std::memcpy(out, data + offset, n);
            return true;
        },
        header);
}

bool ReadJpegFileHeader(const std::string& path, JpegHeader* header) {
    if (!header) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = WalkJpegHeader(FileWindow(fd), header);
    ::close(fd);
    // Set after close, which may change errno itself. Callers use EINVAL to tell a file that is no
    // such JPEG from one that did not open.
    if (!ok) errno = EINVAL;
    return ok;
}

// A JFIF density of unit 0 is an aspect ratio, so it falls through to EXIF just as a missing or
// zero one does. Unit 2 converts: 118 per cm gives 300.
PictureDensity JpegDensity(const JpegHeader& h) {
    if (h.hasJfif && h.xDensity > 0 && h.yDensity > 0) {
        if (h.densityUnit == 1) return {h.xDensity, h.yDensity};
        if (h.densityUnit == 2) return {Round(h.xDensity * 2.54), Round(h.yDensity * 2.54)};
    }
    return h.exif;
}

bool IsPng(const std::uint8_t* data, std::size_t size) {
    return data && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
}

int DotsPerMeterToDpi(double dotsPerMeter) { return Round(dotsPerMeter * 0.0254); }

PictureDensity ReadPictureDensity(const std::uint8_t* data, std::size_t size) {
    JpegHeader h;
    if (ParseJpegHeader(data, size, &h)) return JpegDensity(h);
    if (!IsPng(data, size)) return {};
    std::size_t phys = 0, afterHeader = 0;
    FindPhys(data, size, &phys, &afterHeader);
    // The chunk's data is x (4 bytes), y (4) and unit (1), hence the unit at phys + 8.
    if (!phys || data[phys + 8] != 1) return {};  // unit 1: metre
    PictureDensity d{DotsPerMeterToDpi(Be32(data + phys)), DotsPerMeterToDpi(Be32(data + phys + 4))};
    return d.Stated() ? d : PictureDensity{};
}

bool ReadPictureFileDensity(const std::string& path, PictureDensity* density) {
    if (!density) return false;
    JpegHeader h;
    if (ReadJpegFileHeader(path, &h)) {
        *density = JpegDensity(h);
        return true;
    }
    // EINVAL says the file was opened but is no JPEG, so it may still be a PNG; other errors go
    // back to the caller with errno intact.
    if (errno != EINVAL) return false;
    // A PNG's pHYs chunk stands before its picture data, near the start.
    std::vector<std::uint8_t> head;
    if (!ReadHead(path, head, std::size_t(64) << 10)) return false;
    if (IsPng(head.data(), head.size())) {
        *density = ReadPictureDensity(head.data(), head.size());
        return true;
    }
    errno = EINVAL;
    return false;
}

int ClampDpi(int dpi) {
    if (dpi < 1) return 0;
    if (dpi > kMaxDpi) {
        YP_LOG_ERROR("Resolution %d dpi above %d, written as %d", dpi, kMaxDpi, kMaxDpi);
        return kMaxDpi;
    }
    return dpi;
}

bool SetPictureDpi(std::vector<std::uint8_t>& picture, int dpi) {
    if (dpi < 1 || picture.size() < 4) return false;
    if (picture[0] == 0xFF && picture[1] == 0xD8) {
        JpegHeader h;
        // Parsed before a byte is changed, so a refusal leaves the picture as it was.
        if (!ParseJpegHeader(picture.data(), picture.size(), &h)) return false;  // no frame: not a picture
        dpi = ClampDpi(dpi);
        std::uint8_t density[5];
        Jfif(density, dpi);
        if (h.hasJfif) {
            std::memcpy(picture.data() + h.jfifDensityOffset, density, 5);
            return true;
        }
        // 0xFF 0xE0 is followed by length 16, which leaves out the marker: 18 bytes in all. Then
        // come the identifier, version 1.01, the five density bytes and a 0 by 0 thumbnail.
        const std::uint8_t app0[18] = {0xFF,       0xE0,       0x00,       0x10,       'J',  'F',
                                       'I',        'F',        0x00,       0x01,       0x01, density[0],
                                       density[1], density[2], density[3], density[4], 0x00, 0x00};
        // Goes right behind the two-byte start marker, where JFIF requires its segment to be.
        picture.insert(picture.begin() + 2, app0, app0 + sizeof(app0));
        return true;
    }
    if (!IsPng(picture.data(), picture.size())) return false;
    std::size_t phys = 0, afterHeader = 0;
    FindPhys(picture.data(), picture.size(), &phys, &afterHeader);
    dpi = ClampDpi(dpi);
    // 300 dpi becomes 11811 per metre. Rounding is off by at most half a dot per metre, about
    // 0.013 dpi, so the value reads back as the same whole dpi.
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    // A complete chunk: length 9, type, 9 bytes of data and CRC, 21 bytes together.
    std::uint8_t chunk[21] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    PutBe32(chunk + 8, perMetre);
    PutBe32(chunk + 12, perMetre);
    chunk[16] = 1;
    // The CRC covers type and data, 4 + 9 = 13 bytes, but not the length field.
    PutBe32(chunk + 17, Crc32(chunk + 4, 13));
    if (phys) {
        // phys points at the data; the chunk starts 8 bytes earlier, at its length field.
        std::memcpy(picture.data() + phys - 8, chunk, sizeof chunk);
        return true;
    }
    if (!afterHeader) return false;
    // Directly after IHDR, and so ahead of the picture data, before which pHYs must stand.
    picture.insert(picture.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk, chunk + sizeof chunk);
    return true;
}

bool WriteJpegFileDpi(const std::string& path, int dpi) {
    dpi = ClampDpi(dpi);
    if (dpi < 1) {
        errno = EINVAL;
        return false;
    }
    JpegHeader h;
    if (!ReadJpegFileHeader(path, &h) && errno != EINVAL) return false;
    if (!h.hasJfif) {
        errno = EINVAL;
        return false;
    }
    std::uint8_t density[5];
    Jfif(density, dpi);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The file was opened without O_TRUNC, and pwrite replaces five bytes at the recorded offset,
    // so length and other content stay.
    bool ok = ::pwrite(fd, density, 5, static_cast<off_t>(h.jfifDensityOffset)) == 5;
    // Saved before close can change it.
    const int error = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) errno = error;
    return ok;
}

}  // namespace yp::base
