// Picture headers from outside: the density reader and writer take any bytes;
// the file reader finds what the reader of the bytes finds.
#include "platform/base/PictureDensity.h"
#include "platform/base/PictureOrientation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The bytes as a file: a memory file named through /proc.
bool SameFromFile(const std::uint8_t* data, std::size_t size, bool parsed, const yp::base::JpegHeader& h) {
    static const int fd = memfd_create("picture", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return true;
    yp::base::JpegHeader f;
    const bool read = yp::base::ReadJpegFileHeader("/proc/self/fd/" + std::to_string(fd), &f);
    if (read != parsed) return false;
    return !read ||
           (f.width == h.width && f.height == h.height && f.components == h.components && f.hasJfif == h.hasJfif &&
            f.jfifDensityOffset == h.jfifDensityOffset && f.exif.xDpi == h.exif.xDpi && f.orientation == h.orientation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    yp::base::JpegHeader h;
    const bool parsed = yp::base::ParseJpegHeader(data, size, &h);
    if (parsed) (void)yp::base::JpegDensity(h);
    if (!SameFromFile(data, size, parsed, h)) __builtin_trap();
    const int orientation = yp::base::JpegOrientation(data, size);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    (void)yp::base::ReadPictureDensity(data, size);
    std::vector<std::uint8_t> bytes(data, data + size);
    if (yp::base::SetPictureDpi(bytes, 300) && yp::base::ReadPictureDensity(bytes.data(), bytes.size()).xDpi != 300 &&
        !bytes.empty() && bytes[0] == 0xFF)
        __builtin_trap();  // a JPEG the writer accepted must read back what it wrote
    return 0;
}
