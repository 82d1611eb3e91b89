#pragma once
// Barcode decoding of grey pictures (zbar): every symbology but ISBN-10, a
// fresh decoder each call.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedBarcode {
    int symbolType = 0;  // zbar symbol type
    std::string data;    // decoded bytes as the symbol holds them
};

// grey: width x height bytes, rows packed. The symbols in the decoder's order.
std::vector<DecodedBarcode> DecodeGreyBarcodes(const unsigned char* grey, int width, int height);
