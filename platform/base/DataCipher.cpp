/*
 * Turns a byte string into Base64 text with AES-256 in CBC mode, and back. Under the Base64 lie a
 * random 16-byte IV and then the ciphertext, so reading needs nothing but the key. The public
 * functions check key and length and turn a failed allocation into a result code; both directions
 * derive the key through KeyBytes. The output string is assigned only once everything has
 * succeeded.
 */
#include "platform/base/DataCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace yp::base {
namespace {

constexpr int kIvSize = 16;
// The longest input a call takes: the cipher's lengths are ints.
constexpr std::size_t kMaxInput = INT_MAX / 2;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// A key of exactly 32 bytes is used as it is, any other length through its SHA-256. A change here
// makes existing texts unreadable.
void KeyBytes(std::string_view key, unsigned char out[32]) {
    if (key.size() == 32) {
        std::memcpy(out, key.data(), 32);
    } else {
        SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), out);
    }
}

bool IsBase64(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

CipherResult Encipher(std::string_view key, std::string_view plain, std::string& text) {
    unsigned char k[32];
    KeyBytes(key, k);
    // The padding adds 1 to 16 bytes, which the spare 32 cover.
    std::vector<unsigned char> raw(kIvSize + plain.size() + 32);
    if (RAND_bytes(raw.data(), kIvSize) != 1) return CipherResult::kCipherFailed;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, raw.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), raw.data() + kIvSize, &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), raw.data() + kIvSize + n1, &n2) != 1)
        return CipherResult::kCipherFailed;
    const int rawLength = kIvSize + n1 + n2;
    // Five bytes pad to 16, with the IV 32, and give 4 * (34 / 3) = 44 characters; the extra byte
    // takes the closing zero.
    std::vector<unsigned char> encoded(4 * ((static_cast<std::size_t>(rawLength) + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), raw.data(), rawLength);
    text.assign(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
    return CipherResult::kOk;
}

CipherResult Decipher(std::string_view key, std::string_view input, std::string& plain) {
    const auto* text = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t length = input.size();
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' || text[length - 1] == 0))
        --length;
    // From here on there are at least four characters, so the looks at length - 2 stay inside the
    // text.
    if (length == 0 || length % 4 != 0) return CipherResult::kNotOurs;
    for (std::size_t i = 0; i < length; ++i) {
        if (!IsBase64(text[i]) && !(text[i] == '=' && i >= length - 2)) return CipherResult::kNotOurs;
    }
    if (text[length - 2] == '=' && text[length - 1] != '=') return CipherResult::kNotOurs;
    std::vector<unsigned char> raw(length / 4 * 3 + 1);
    int rawLength = EVP_DecodeBlock(raw.data(), text, static_cast<int>(length));
    if (rawLength < 0) return CipherResult::kNotOurs;
    // The decoder counts padding as bytes: 44 characters give 33, and one '=' brings that to 32.
    if (text[length - 1] == '=') --rawLength;
    if (text[length - 2] == '=') --rawLength;
    // Even an empty text has one full block of padding, so IV and one block are the least.
    if (rawLength < kIvSize + 16 || (rawLength - kIvSize) % 16 != 0) return CipherResult::kNotOurs;

    unsigned char k[32];
    KeyBytes(key, k);
    std::vector<unsigned char> out(static_cast<std::size_t>(rawLength));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n1 = 0, n2 = 0;
    // A wrong key usually shows only in the final call, as bad padding.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, raw.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &n1, raw.data() + kIvSize, rawLength - kIvSize) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        return CipherResult::kCipherFailed;
    plain.assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n1 + n2));
    return CipherResult::kOk;
}

}  // namespace

CipherResult EncipherText(std::string_view key, std::string_view plain, std::string& text) {
    if (key.empty()) return CipherResult::kEmptyKey;
    // Half of INT_MAX leaves room for the IV, the padding and the Base64 growth by a third within
    // an int.
    if (plain.size() > kMaxInput) return CipherResult::kBadArgument;
    try {
        return Encipher(key, plain, text);
    } catch (const std::bad_alloc&) {
        return CipherResult::kNoMemory;
    }
}

CipherResult DecipherText(std::string_view key, std::string_view text, std::string& plain) {
    if (key.empty()) return CipherResult::kEmptyKey;
    if (text.size() > kMaxInput) return CipherResult::kBadArgument;
    try {
        return Decipher(key, text, plain);
    } catch (const std::bad_alloc&) {
        return CipherResult::kNoMemory;
    }
}

}  // namespace yp::base
