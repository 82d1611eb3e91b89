/*
 * Hands out raw buffers, copies and appends UTF-16 strings within a stated capacity, and turns
 * result codes into texts. Both string calls check their arguments, find where writing starts and
 * then share CopyAt. Capacity counts char16_t units, the terminator included.
 */
#include "platform/camera_sdk/LibVUT.h"

#include <cstdlib>

// malloc(0) may return null, so a zero size asks for one byte and null is left to mean failure.
void* VUT_Alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void VUT_Free(void* buffer) { std::free(buffer); }

namespace {

int CopyAt(char16_t* destination, std::size_t capacity, std::size_t at, const char16_t* source) {
    std::size_t i = 0;
    // One unit is kept for the terminator. With capacity 4, "abcd" leaves "abc" in the buffer and
    // returns VUT_ERR_PARAM.
    while (source[i] != 0 && at + i + 1 < capacity) {
        destination[at + i] = source[i];
        ++i;
    }
    destination[at + i] = 0;
    return source[i] == 0 ? VUT_OK : VUT_ERR_PARAM;
}

}  // namespace

int VUT_WCSCOPY(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (!destination || capacity == 0 || !source) return VUT_ERR_PARAM;
    return CopyAt(destination, capacity, 0, source);
}

int VUT_WCSCAT(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (!destination || capacity == 0 || !source) return VUT_ERR_PARAM;
    std::size_t at = 0;
    while (at < capacity && destination[at] != 0) ++at;
    // No terminator within capacity: the buffer is closed at its last unit and nothing is
    // appended.
    if (at == capacity) {
        destination[capacity - 1] = 0;
        return VUT_ERR_PARAM;
    }
    return CopyAt(destination, capacity, at, source);
}

const char16_t* VUT_GetErrorStr(int code) {
    switch (code) {
        case VUT_OK: return u"success";
        case VUT_ERR_PARAM: return u"invalid parameter";
        case VUT_ERR_MEMORY: return u"out of memory";
        case VUT_ERR_CIPHER: return u"cipher failure";
        case VUT_ERR_FORMAT: return u"data is not an enciphered text";
        case VUT_ERR_KEY: return u"empty key";
        default: return u"unknown error";
    }
}
