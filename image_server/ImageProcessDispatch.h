#pragma once
// One received request message turned into its reply: length and tag checks,
// the operation through the image-algorithm library, the reply record.
#include "image_server/ImageProcessProtocol.h"

#include <cstdint>
#include <vector>

class LogWriter;

// The algorithm calls the server makes; tests replace them.
struct ImageAlgorithms {
    int (*cutSinglePage)(const char* src, const char* work, const char* out, const ImageProcessParam* param,
                         PageCutResult* result);
    int (*cutImageByRect)(const char* src, const char* work, const char* out, PG_Rect rect,
                          const ImageProcessParam* param);
    int (*unfoldByEdge)(const char* src, const char* work, const char* out, const ImageProcessParam* param);
    int (*unfoldTwoHalves)(const char* src, const char* work1, const char* work2, const char* out1, const char* out2,
                           const ImageProcessParam* param);
    // The library's release at the server's stop (none when null).
    void (*release)();
};

// The library's own calls.
ImageAlgorithms PagoraAlgorithms();

enum class DispatchResult { Reply, Exit };

// Fills reply (276 or 312 bytes) for an "[OP]" request or a bad one (an
// operation that throws is answered PIPE_RET_UNKNOWN_ERROR); returns Exit for a well-formed "[EX]" request, whose reply the caller sends after
// shutting down.
DispatchResult DispatchImageProcessRequest(const std::uint8_t* message, std::size_t length,
                                           const ImageAlgorithms& algorithms, LogWriter* log,
                                           std::vector<std::uint8_t>& reply);
