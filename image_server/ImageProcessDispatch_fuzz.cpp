// Pipe messages from outside: any bytes must give a well-formed reply and
// never reach an algorithm call with an unterminated path.
#include "image_server/ImageProcessDispatch.h"

#include <cstdlib>
#include <cstring>

namespace {
// Walking each string to its end lets a memory checker notice a missing terminator, and abort()
// reports an overlong string to the fuzzer as a crash. One limit, based on kOutNameChars, serves
// for every path.
int Check(const char* a, const char* b, const char* c) {
    if (std::strlen(a) > 4 * kOutNameChars || std::strlen(b) > 4 * kOutNameChars || std::strlen(c) > 4 * kOutNameChars)
        std::abort();
    return 0;
}
int Cut(const char* a, const char* b, const char* c, const ImageProcessParam*, PageCutResult*) {
    return Check(a, b, c);
}
int Rect(const char* a, const char* b, const char* c, PG_Rect, const ImageProcessParam*) { return Check(a, b, c); }
int Unfold(const char* a, const char* b, const char* c, const ImageProcessParam*) { return Check(a, b, c); }
// Five strings go through a check made for three, so c is passed twice.
int Halves(const char* a, const char* b, const char* c, const char* d, const char* e, const ImageProcessParam*) {
    return Check(a, b, c) + Check(c, d, e);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> reply;
    // The release entry is left out and is therefore null; dispatching does not call it.
    DispatchImageProcessRequest(data, size, ImageAlgorithms{Cut, Rect, Unfold, Halves}, nullptr, reply);
    // Also rules out an empty reply before its first four bytes are compared.
    if (reply.size() != sizeof(ImageProcessReply) && reply.size() != sizeof(ImageProcessReplyCut)) std::abort();
    if (std::memcmp(reply.data(), "[RE]", 4) != 0) std::abort();
    return 0;
}
