/*
 * Wraps one zbar scan of a grey picture: it creates a scanner and an image, lends the image the
 * caller's pixels, and copies the type and bytes of each symbol found. Bad arguments and a scan
 * without result both give an empty list.
 */
#include "core/BarcodeDecode.h"

#include <zbar.h>

std::vector<DecodedBarcode> DecodeGreyBarcodes(const unsigned char* grey, int width, int height) {
    std::vector<DecodedBarcode> out;
    if (!grey || width <= 0 || height <= 0) return out;
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies at once, so this call has to come before the one that
    // turns ISBN-10 off, or it would turn it on again.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_ISBN10, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    // Y800 is plain 8-bit grey, one byte per pixel, which is why the data length below is width
    // times height.
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The picture's own buffer, not copied (the decoder only reads it).
    zbar::zbar_image_set_data(image, grey, static_cast<unsigned long>(width) * static_cast<unsigned long>(height),
                              nullptr);
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s; s = zbar::zbar_symbol_next(s)) {
            DecodedBarcode code;
            code.symbolType = static_cast<int>(zbar::zbar_symbol_get_type(s));
            // The length is passed along because the data may contain zero bytes.
            code.data.assign(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
            out.push_back(std::move(code));
        }
    }
    // The symbols belong to the image, so they have to be copied out before it is destroyed.
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return out;
}
