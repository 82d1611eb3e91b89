/*
 * Takes the first of two fixed paths that holds a regular file of at least 128 bytes, an ICC
 * header's length.
 */
#include "platform/base/ColorProfile.h"

#include <filesystem>

namespace yp::base {

std::string FindSrgbProfile() {
    for (const char* path : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) >= 128) return path;
    }
    return "";
}

}  // namespace yp::base
