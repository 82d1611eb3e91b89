/*
 * Builds and reads the fixed-size pipe records. A record starts as zero bytes and gets a four-byte
 * tag, so bytes that nobody sets later are still defined on the pipe. Paths are converted between
 * UTF-8 and UTF-16 at the field boundary. The instance names share one suffix lookup, so pipe,
 * mutex and program name accept the same numbers.
 */
#include "image_server/ImageProcessProtocol.h"

#include "platform/win/WinText.h"

#include <cstring>

ImageProcessRequest& InitImageProcessRequest(ImageProcessRequest& request) {
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.szHeader, MSG_HEADER_OP, 4);
    request.nOp = OP_CutSinglePage;
    request.param = PresetImageProcessParam();
    return request;
}

ImageProcessReply& InitImageProcessReply(ImageProcessReply& reply) {
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.szHeader, MSG_HEADER_RESPONSE, 4);
    return reply;
}

bool SetPathField(char16_t* field, std::size_t capacity, const std::string& path) {
    // Zeroing first supplies the terminator on success and wipes any earlier path on refusal.
    std::memset(field, 0, capacity * sizeof(char16_t));
    std::u16string wide = Utf8ToUtf16(path);
    // The extra unit is the terminator: with capacity 260, 259 units pass and 260 are refused. An
    // embedded zero is refused because a reader would stop there and see a shorter path.
    if (wide.size() + 1 > capacity || wide.find(u'\0') != std::u16string::npos) return false;
    std::memcpy(field, wide.data(), wide.size() * sizeof(char16_t));
    return true;
}

std::string GetPathField(const char16_t* field, std::size_t capacity) {
    std::size_t n = Utf16Length(field, capacity);
    if (n == capacity) return {};
    return Utf16ToUtf8(std::u16string_view(field, n));
}

const char* ReplyCodeText(std::int32_t code) {
    switch (code) {
        case PIPE_RET_OK:
            return "OK";
        case PIPE_RET_BAD_HEADER:
            return "Error Request Header";
        case PIPE_RET_BAD_OP:
            return "Error Op Request Header";
        default:
            return "Unknown error";
    }
}

void FillReply(ImageProcessReply& reply, std::int32_t code, std::int32_t value) {
    InitImageProcessReply(reply);
    reply.nCode = code;
    reply.nValue = value;
    // Copying at most 259 bytes leaves the last byte zero from the init above, so the text stays
    // terminated.
    std::strncpy(reply.szText, ReplyCodeText(code), sizeof reply.szText - 1);
}

namespace {
const char* InstanceSuffix(int pipeNumber) {
    if (pipeNumber == 0 || pipeNumber == 1) return "01";
    if (pipeNumber == 2) return "02";
    return nullptr;
}
}  // namespace

std::string ImageProcessPipeName(int pipeNumber) {
    const char* s = InstanceSuffix(pipeNumber);
    return s ? std::string("\\\\.\\pipe\\YELK_PLIMB_PIPE_IMG_PROCESS_") + s : std::string();
}

std::string ImageProcessMutexName(int pipeNumber) {
    const char* s = InstanceSuffix(pipeNumber);
    return s ? std::string("MUTEX_YELK_PLIMB_IMG_PROCESS_") + s : std::string();
}

std::string ImageProcessProgramName(int pipeNumber) {
    const char* s = InstanceSuffix(pipeNumber);
    return s ? std::string("Imprell_PLIMB") + s : std::string();
}
