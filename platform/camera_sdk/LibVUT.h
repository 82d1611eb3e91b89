#pragma once
// LibVUT: the camera SDK's utility library (memory, text, AES, Base64).
// Every function returns 0 on success and an error code otherwise unless a
// result is named. Buffers handed to the caller are freed with VUT_Free.
#include <cstddef>
#include <cstdint>

inline constexpr int VUT_OK = 0;
inline constexpr int VUT_ERR_PARAM = 1;       // null pointer or bad length
inline constexpr int VUT_ERR_MEMORY = 2;      // allocation failed
inline constexpr int VUT_ERR_CIPHER = 3;      // the cipher refused the data
inline constexpr int VUT_ERR_FORMAT = 4;      // enciphered text is not ours
inline constexpr int VUT_ERR_KEY = 5;         // empty key

void* VUT_Alloc(std::size_t size);
void VUT_Free(void* buffer);

// Bounded UTF-16 copy and append; the destination is always terminated.
int VUT_WCSCOPY(char16_t* destination, std::size_t capacity, const char16_t* source);
int VUT_WCSCAT(char16_t* destination, std::size_t capacity, const char16_t* source);

// Enciphers inputLength bytes with a text key. The output is a zero-ended
// text (Base64 of a random IV and the AES-256-CBC cipher text).
int VUT_EncAES(const char* key, int inputLength, const void* input, int* outputLength, char** output);
// Reverses VUT_EncAES. The output holds the plain bytes followed by a zero byte;
// outputLength excludes that byte.
int VUT_DecAES(const char* key, int inputLength, const void* input, int* outputLength, char** output);

// Error text of a code (UTF-16, static storage).
const char16_t* VUT_GetErrorStr(int code);
