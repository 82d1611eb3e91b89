/*
 * Walks the marker segments of a JPEG stream to pick up the frame size and the JFIF density, and
 * rewrites that density without touching the coded picture. ParseJpegHeader is the core: it
 * records where the density bytes lie, and both writers patch five bytes at that offset. The file
 * helpers load just the head of a file and hand it to the same parser. Both writers ignore the
 * parser's result and look at hasJfif, which is set even when the walk later fails.
 */
#include "platform/pagora/JpegHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace pg {
namespace {

int Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

bool IsStartOfFrame(int marker) {
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool ParseJpegHeader(const std::uint8_t* data, std::size_t size, JpegHeader* header) {
    if (!data || !header || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    *header = JpegHeader{};
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        int marker = data[pos + 1];
        // Advances one byte, not two, because the second 0xFF may itself start the marker: in FF
        // FF E0 the marker is FF E0.
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // end of image / scan before a frame
            return false;
        std::size_t length = static_cast<std::size_t>(Be16(data + pos + 2));
        // The length counts its own two bytes, so a value below 2 would make segLen wrap around.
        // The second test keeps the whole segment inside the buffer, which the reads through seg
        // rely on.
        if (length < 2 || pos + 2 + length > size) return false;
        const std::uint8_t* seg = data + pos + 4;
        std::size_t segLen = length - 2;
        // Twelve bytes are needed because yDensity ends at seg[11]. The first JFIF segment wins;
        // later ones are skipped.
        if (marker == 0xE0 && segLen >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0 && !header->hasJfif) {
            header->hasJfif = true;
            header->densityUnit = seg[7];
            header->xDensity = Be16(seg + 8);
            header->yDensity = Be16(seg + 10);
            // With JFIF right after SOI, pos is 2 and the unit byte lies at offset 13.
            header->jfifDensityOffset = pos + 4 + 7;
        } else if (IsStartOfFrame(marker)) {
            if (segLen < 6) return false;
            header->height = Be16(seg + 1);
            header->width = Be16(seg + 3);
            header->components = seg[5];
            return header->width > 0 && header->height > 0 && header->components > 0;
        }
        pos += 2 + length;
    }
    return false;
}

int JpegDpi(const JpegHeader& header) {
    if (header.hasJfif && header.densityUnit == 1 && header.xDensity > 0) return header.xDensity;
    return kDefaultDpi;
}

bool SetJpegDpi(std::vector<std::uint8_t>& jpeg, int dpi) {
    if (dpi < 1 || dpi > 0xFFFF || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    JpegHeader h;
    ParseJpegHeader(jpeg.data(), jpeg.size(), &h);
    // Unit 1 (dots per inch), then the same big-endian value for x and y: 300 is 0x012C, giving 1,
    // 01, 2C, 01, 2C.
    std::uint8_t density[5] = {1, std::uint8_t(dpi >> 8), std::uint8_t(dpi & 0xFF), std::uint8_t(dpi >> 8),
                               std::uint8_t(dpi & 0xFF)};
    if (h.hasJfif) {
        std::memcpy(jpeg.data() + h.jfifDensityOffset, density, 5);
        return true;
    }
    const std::uint8_t app0[18] = {0xFF, 0xE0, 0x00,       0x10,       'J',        'F',        'I',        'F',  0x00,
                                   0x01, 0x01, density[0], density[1], density[2], density[3], density[4], 0x00, 0x00};
    // Adds 18 bytes after SOI: the two marker bytes plus the 16 the length field states. The last
    // two zeros declare no thumbnail.
    jpeg.insert(jpeg.begin() + 2, app0, app0 + sizeof(app0));
    return true;
}

namespace {

// Reads at most limit bytes from the start of a file.
bool ReadHead(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

}  // namespace

bool ReadJpegFileDpi(const std::string& path, int* dpi) {
    if (!dpi) return false;
    std::vector<std::uint8_t> head;
    // Headers before the frame are small unless large EXIF/ICC blocks precede it.
    for (std::size_t limit : {std::size_t(64) << 10, std::size_t(4) << 20}) {
        if (!ReadHead(path, head, limit)) return false;
        if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return false;
        JpegHeader h;
        if (ParseJpegHeader(head.data(), head.size(), &h)) {
            *dpi = JpegDpi(h);
            return true;
        }
        // A short read means the larger limit would bring no more bytes, so a second pass could
        // not succeed.
        if (head.size() < limit) break;
    }
    return false;
}

bool WriteJpegFileDpi(const std::string& path, int dpi) {
    if (dpi < 1 || dpi > 0xFFFF) return false;
    std::vector<std::uint8_t> head;
    if (!ReadHead(path, head, std::size_t(64) << 10)) return false;
    JpegHeader h;
    ParseJpegHeader(head.data(), head.size(), &h);  // the JFIF segment comes first
    if (!h.hasJfif) return false;
    std::uint8_t density[5] = {1, std::uint8_t(dpi >> 8), std::uint8_t(dpi & 0xFF), std::uint8_t(dpi >> 8),
                               std::uint8_t(dpi & 0xFF)};
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Overwrites five bytes in place, so the file keeps its length and everything after the
    // density.
    bool ok = ::pwrite(fd, density, 5, static_cast<off_t>(h.jfifDensityOffset)) == 5;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace pg
