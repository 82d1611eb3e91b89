/*
 * Builds an EAN-13 symbol from twelve digits by adding the check digit, spelling the bars as a
 * string of 0 and 1 modules, and painting a black bar for each 1.
 */
#pragma once
// Pictures of barcodes for the tests of the barcode readers.
#include <opencv2/core.hpp>

#include <string>

namespace yp::testing {

// An EAN-13 symbol: 3-pixel modules, 100 pixels high, white quiet zones.
inline cv::Mat Ean13Picture(const std::string& twelve) {
    std::string digits = twelve;
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (digits[static_cast<std::size_t>(i)] - '0') * (i % 2 ? 3 : 1);
    // For 400638133393 the weighted sum is 89, so the check digit is 1; the outer % 10 turns a 10
    // into 0.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    static const char* L[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                              "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* parity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                   "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    auto R = [](int d) {
        std::string r = L[d];
        for (char& c : r) c = c == '0' ? '1' : '0';
        return r;
    };
    std::string bits = "101";
    for (int i = 1; i <= 6; ++i) {
        const int d = digits[static_cast<std::size_t>(i)] - '0';
        // The first digit gets no bars of its own; only the L/G pattern of the next six carries
        // it.
        if (parity[digits[0] - '0'][i - 1] == 'L') {
            bits += L[d];
        } else {
            // A G code is the R code backwards: for 0, 1110010 becomes 0100111.
            std::string g = R(d);
            bits += std::string(g.rbegin(), g.rend());
        }
    }
    bits += "01010";
    for (int i = 7; i <= 12; ++i) bits += R(digits[static_cast<std::size_t>(i)] - '0');
    bits += "101";
    const int module = 3, quiet = 40;
    // 95 modules make the picture 95 * 3 + 80 = 365 pixels wide.
    cv::Mat m(140, static_cast<int>(bits.size()) * module + 2 * quiet, CV_8UC1, cv::Scalar(255));
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') m(cv::Rect(quiet + static_cast<int>(i) * module, 20, module, 100)) = 0;
    return m;
}

}  // namespace yp::testing
