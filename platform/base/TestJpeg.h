#pragma once
// Tests only: small real JPEGs from libjpeg with a chosen JFIF header.
#include <cstdio>  // before jpeglib.h
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace yp::testing {

// w x h pixels of a gradient; jfif false leaves out the APP0 segment.
inline std::string MakeTestJpeg(int w, int h, bool jfif, int unit = 0, int density = 1, int quality = 90) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.write_JFIF_header = jfif ? TRUE : FALSE;
    c.density_unit = static_cast<UINT8>(unit);
    c.X_density = c.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 7);
            row[x * 3 + 1] = static_cast<unsigned char>(y * 5);
            row[x * 3 + 2] = static_cast<unsigned char>((x + y) * 3);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace yp::testing
