/*
 * Converts between bytes and Base64 text with OpenSSL's block functions. Both directions return a
 * zero-terminated buffer from VUT_Alloc, which the caller releases with VUT_Free; the length
 * excludes the terminator and may be left unasked. The decoder first filters and checks the text
 * itself, because it accepts white space anywhere but padding only at the end.
 */
#include "platform/camera_sdk/LibVUT.h"

#include <openssl/evp.h>

#include <cctype>
#include <string>

int VUT_Base64Encode(const void* input, int inputLength, char** output, int* outputLength) {
    if (!output || inputLength < 0 || (!input && inputLength > 0)) return VUT_ERR_PARAM;
    *output = nullptr;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 = 2 groups,
    // so 8 characters.
    const std::size_t textLength = 4 * ((static_cast<std::size_t>(inputLength) + 2) / 3);
    auto* text = static_cast<unsigned char*>(VUT_Alloc(textLength + 1));
    if (!text) return VUT_ERR_MEMORY;
    const int n = EVP_EncodeBlock(text, static_cast<const unsigned char*>(input), inputLength);
    text[n] = 0;
    *output = reinterpret_cast<char*>(text);
    if (outputLength) *outputLength = n;
    return VUT_OK;
}

int VUT_Base64Decode(const char* input, int inputLength, unsigned char** output, int* outputLength) {
    if (!output || inputLength < 0 || (!input && inputLength > 0)) return VUT_ERR_PARAM;
    *output = nullptr;
    std::string clean;
    clean.reserve(static_cast<std::size_t>(inputLength));
    for (int i = 0; i < inputLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (std::isspace(c)) continue;
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=') return VUT_ERR_FORMAT;
        clean.push_back(static_cast<char>(c));
    }
    // Checked after white space is gone, so line breaks do not count towards the groups of four.
    if (clean.size() % 4 != 0) return VUT_ERR_FORMAT;
    // Counts at most two: "Z===" has its first '=' at 1, before 4 - 2 = 2, and is refused below.
    std::size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    // '=' only at the end
    if (clean.find('=') < clean.size() - padding) return VUT_ERR_FORMAT;
    // The extra byte holds the terminator and gives even an empty text a buffer of its own.
    auto* raw = static_cast<unsigned char*>(VUT_Alloc(clean.size() / 4 * 3 + 1));
    if (!raw) return VUT_ERR_MEMORY;
    const int n = clean.empty() ? 0
                                : EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(clean.data()),
                                                  static_cast<int>(clean.size()));
    if (n < 0) {
        VUT_Free(raw);
        return VUT_ERR_FORMAT;
    }
    // EVP_DecodeBlock counts padding as zero bytes: "Zg==" gives n = 3, less 2 for the padding
    // leaves 1.
    const int length = n - static_cast<int>(padding);
    raw[length] = 0;
    *output = raw;
    if (outputLength) *outputLength = length;
    return VUT_OK;
}
