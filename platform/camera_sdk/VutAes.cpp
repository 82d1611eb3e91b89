// The library's AES calls: the base library's data-file cipher, its text
// handed out in a buffer of this library.
#include "platform/base/DataCipher.h"
#include "platform/camera_sdk/LibVUT.h"

#include <cstring>
#include <string>

namespace {

int Code(yp::base::CipherResult result) {
    switch (result) {
        case yp::base::CipherResult::kOk:
            return VUT_OK;
        case yp::base::CipherResult::kBadArgument:
            return VUT_ERR_PARAM;
        case yp::base::CipherResult::kNoMemory:
            return VUT_ERR_MEMORY;
        case yp::base::CipherResult::kCipherFailed:
            return VUT_ERR_CIPHER;
        case yp::base::CipherResult::kNotOurs:
            return VUT_ERR_FORMAT;
        case yp::base::CipherResult::kEmptyKey:
            return VUT_ERR_KEY;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new result is left unmapped.
    return VUT_ERR_CIPHER;
}

using Cipher = yp::base::CipherResult (*)(std::string_view, std::string_view, std::string&);

// On success the caller owns *output and releases it with VUT_Free. On an error neither *output
// nor *outputLength is written.
int Run(Cipher cipher, const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    if (!key || !outputLength || !output || inputLength < 0 || (inputLength > 0 && !input)) return VUT_ERR_PARAM;
    std::string out;
    // A null input with length 0 is allowed and becomes an empty view.
    const std::string_view in(static_cast<const char*>(input), input ? static_cast<std::size_t>(inputLength) : 0);
    // Relies on VUT_OK being 0: any other code goes straight back to the caller.
    if (const int rc = Code(cipher(key, in, out))) return rc;
    // One byte more than the text, for a closing zero that *outputLength does not count.
    // Deciphered data may hold zeros itself, so the length is what tells its end.
    char* buffer = static_cast<char*>(VUT_Alloc(out.size() + 1));
    if (!buffer) return VUT_ERR_MEMORY;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = 0;
    *outputLength = static_cast<int>(out.size());
    *output = buffer;
    return VUT_OK;
}

}  // namespace

int VUT_EncAES(const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    return Run(yp::base::EncipherText, key, inputLength, input, outputLength, output);
}

int VUT_DecAES(const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    return Run(yp::base::DecipherText, key, inputLength, input, outputLength, output);
}
