#include "platform/camera_sdk/LibVUT.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kIvSize = 16;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// A 32-character key is used as it stands; any other length is hashed to 32 bytes.
void KeyBytes(const char* key, unsigned char out[32]) {
    std::size_t n = std::strlen(key);
    if (n == 32) {
        std::memcpy(out, key, 32);
    } else {
        SHA256(reinterpret_cast<const unsigned char*>(key), n, out);
    }
}

int HandOut(const unsigned char* data, int length, int* outputLength, char** output) {
    char* buffer = static_cast<char*>(VUT_Alloc(static_cast<std::size_t>(length) + 1));
    if (!buffer) return VUT_ERR_MEMORY;
    if (length > 0) std::memcpy(buffer, data, static_cast<std::size_t>(length));
    buffer[length] = 0;
    *outputLength = length;
    *output = buffer;
    return VUT_OK;
}

int CheckArgs(const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    if (!key || !outputLength || !output || inputLength < 0 || (inputLength > 0 && !input)) return VUT_ERR_PARAM;
    if (*key == 0) return VUT_ERR_KEY;
    return VUT_OK;
}

}  // namespace

int VUT_EncAES(const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    if (int rc = CheckArgs(key, inputLength, input, outputLength, output)) return rc;
    unsigned char k[32];
    KeyBytes(key, k);
    std::vector<unsigned char> raw(kIvSize + static_cast<std::size_t>(inputLength) + 32);
    if (RAND_bytes(raw.data(), kIvSize) != 1) return VUT_ERR_CIPHER;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, raw.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), raw.data() + kIvSize, &n1, static_cast<const unsigned char*>(input),
                          inputLength) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), raw.data() + kIvSize + n1, &n2) != 1) {
        return VUT_ERR_CIPHER;
    }
    const int rawLength = kIvSize + n1 + n2;
    std::vector<unsigned char> text(4 * ((rawLength + 2) / 3) + 1);
    const int textLength = EVP_EncodeBlock(text.data(), raw.data(), rawLength);
    return HandOut(text.data(), textLength, outputLength, output);
}

int VUT_DecAES(const char* key, int inputLength, const void* input, int* outputLength, char** output) {
    if (int rc = CheckArgs(key, inputLength, input, outputLength, output)) return rc;
    const unsigned char* text = static_cast<const unsigned char*>(input);
    int length = inputLength;
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' || text[length - 1] == 0)) {
        --length;
    }
    if (length == 0 || length % 4 != 0) return VUT_ERR_FORMAT;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || (c == '=' && i >= length - 2);
        if (!ok) return VUT_ERR_FORMAT;
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(length) / 4 * 3 + 1);
    int rawLength = EVP_DecodeBlock(raw.data(), text, length);
    if (rawLength < 0) return VUT_ERR_FORMAT;
    if (text[length - 1] == '=') --rawLength;
    if (text[length - 2] == '=') --rawLength;
    if (rawLength < kIvSize + 16 || (rawLength - kIvSize) % 16 != 0) return VUT_ERR_FORMAT;

    unsigned char k[32];
    KeyBytes(key, k);
    std::vector<unsigned char> plain(static_cast<std::size_t>(rawLength));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, raw.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n1, raw.data() + kIvSize, rawLength - kIvSize) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n1, &n2) != 1) {
        return VUT_ERR_CIPHER;
    }
    return HandOut(plain.data(), n1 + n2, outputLength, output);
}
