#pragma once
// LibVUT: the camera SDK's utility library (memory, text, AES, Base64, log
// files, HTTP upload).
// Every function returns 0 on success and an error code otherwise unless a
// result is named. Buffers handed to the caller are freed with VUT_Free.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

inline constexpr int VUT_OK = 0;
inline constexpr int VUT_ERR_PARAM = 1;   // null pointer or bad length
inline constexpr int VUT_ERR_MEMORY = 2;  // allocation failed
inline constexpr int VUT_ERR_CIPHER = 3;  // the cipher refused the data
inline constexpr int VUT_ERR_FORMAT = 4;  // enciphered text is not ours
inline constexpr int VUT_ERR_KEY = 5;     // empty key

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

// Base64 of a buffer: a zero-ended text of *outputLength characters.
int VUT_Base64Encode(const void* input, int inputLength, char** output, int* outputLength);
// Reverses VUT_Base64Encode; white space is skipped, anything else that is
// not Base64 fails with VUT_ERR_FORMAT.
int VUT_Base64Decode(const char* input, int inputLength, unsigned char** output, int* outputLength);

// Log files. One line per call: "YYYY-MM-DD HH:MM:SS.mmm [thread] text". The
// folder of the path is created when missing; lines are flushed as written
// and may come from any thread. Null on failure.
void* VUT_Log_Create(const char* path);
void VUT_Log_Print(void* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VUT_Log_VPrint(void* log, const char* format, va_list args);
void VUT_Log_Delete(void* log);

// HTTP upload: posts the file as a multipart form field `name` to url on a
// thread of its own, through the base library's HTTP exchange (https, plain
// http only to loopback addresses; connect, total and low-speed time-outs; a
// reply of at most 64 KiB). option holds extra form fields
// "key=value&key=value" (may be null). The callback runs once on that thread
// when the upload ends: (0, error, message, context), error 0 and the reply
// body on a 2xx status, else VUT_ERR_HTTP_* with the transfer's error text.
// VUT_Http_Delete waits for the upload (aborting it) and frees the handle.
inline constexpr int VUT_ERR_HTTP_FILE = 6;     // the file cannot be read
inline constexpr int VUT_ERR_HTTP_CONNECT = 9;  // no connection / transfer failed
inline constexpr int VUT_ERR_HTTP_STATUS = 10;  // the server answered with an error status
using VUT_HTTP_CALLBACK = void (*)(int reserved, int error, const char* message, void* context);
void* VUT_Http_Create(const char* file, const char* url, int reserved, const char* option, const char* name,
                      VUT_HTTP_CALLBACK callback, void* context);
void VUT_Http_Delete(void* upload);

// Error text of a code (UTF-16, static storage).
const char16_t* VUT_GetErrorStr(int code);
