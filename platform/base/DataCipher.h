#pragma once
// The cipher of the suite's enciphered data files (account and settings
// data): AES-256-CBC with a random IV, handed out as a Base64 text (IV then
// cipher text) that holds no zero byte. A 32-character key is used as it
// stands; a key of any other length is hashed to 32 bytes (SHA-256).
#include <string>
#include <string_view>

namespace yp::base {

enum class CipherResult {
    kOk,
    kBadArgument,  // a length out of range
    kNoMemory,
    kCipherFailed,  // the cipher refused the data (a wrong key, mostly)
    kNotOurs,       // the text is not of this cipher
    kEmptyKey,
};

CipherResult EncipherText(std::string_view key, std::string_view plain, std::string& text);
// Reverses EncipherText; line ends, blanks and zero bytes after the text are ignored.
CipherResult DecipherText(std::string_view key, std::string_view text, std::string& plain);

}  // namespace yp::base
