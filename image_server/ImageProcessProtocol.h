#pragma once
// The image-processing server's pipe protocol: one connection carries one
// fixed-size request and one fixed-size reply. Records are little-endian and
// packed; paths are zero-terminated UTF-16 inside their arrays.
#include "platform/pagora/ImageProcessParam.h"
#include "platform/pagora/PageRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char MSG_HEADER_OP[] = "[OP]";
inline constexpr char MSG_HEADER_EXIT[] = "[EX]";
inline constexpr char MSG_HEADER_RESPONSE[] = "[RE]";

enum ImageProcessOp : std::int32_t {
    OP_LOAD_MODEL4PO = 0,
    OP_CutSinglePage = 1,
    OP_CutImageByRect = 2,
    OP_UnfoldByEdge = 3,
    OP_UnfoldPage2HalfByEdge = 4,
};

inline constexpr std::int32_t PIPE_RET_OK = 0;
inline constexpr std::int32_t PIPE_RET_UNKNOWN_ERROR = 0x1000;
inline constexpr std::int32_t PIPE_RET_BAD_HEADER = 0x1001;
inline constexpr std::int32_t PIPE_RET_BAD_OP = 0x1002;
// The client's own result; never travels on the pipe.
inline constexpr std::int32_t PIPE_RET_COMM_FAILED = 0x2000;
// The client's result for a path that does not fit its field (nothing is sent).
inline constexpr std::int32_t PIPE_RET_PATH_TOO_LONG = 0x2001;

inline constexpr std::size_t kPipeBufferSize = 0x40000;
inline constexpr std::size_t kPathChars = 260;
inline constexpr std::size_t kOutNameChars = 1040;

#pragma pack(push, 1)
struct ImageProcessRequest {
    char szHeader[8];
    std::int32_t nOp;
    char16_t szSrcFile[kPathChars];
    char16_t szDstFile[kPathChars];
    char16_t szOutName[kOutNameChars];
    PG_Rect rcCut;
    ImageProcessParam param;
};

// Operation 4 carries the paths of both halves after the common part.
struct ImageProcessRequest2Half {
    ImageProcessRequest base;
    char16_t szDstFile1[kPathChars];
    char16_t szDstFile2[kPathChars];
    char16_t szOutName1[kOutNameChars];
    char16_t szOutName2[kOutNameChars];
};

struct ImageProcessReply {
    char szHeader[8];
    std::int32_t nCode;
    std::int32_t nValue;
    char szText[260];
};

// Operation 1 adds the page cut result.
struct ImageProcessReplyCut {
    ImageProcessReply base;
    PageCutResult result;
};
#pragma pack(pop)

static_assert(sizeof(ImageProcessRequest) == 3236);
static_assert(offsetof(ImageProcessRequest, nOp) == 8);
static_assert(offsetof(ImageProcessRequest, szSrcFile) == 12);
static_assert(offsetof(ImageProcessRequest, szDstFile) == 532);
static_assert(offsetof(ImageProcessRequest, szOutName) == 1052);
static_assert(offsetof(ImageProcessRequest, rcCut) == 3132);
static_assert(offsetof(ImageProcessRequest, param) == 3148);
static_assert(sizeof(ImageProcessRequest2Half) == 8436);
static_assert(offsetof(ImageProcessRequest2Half, szDstFile1) == 3236);
static_assert(offsetof(ImageProcessRequest2Half, szDstFile2) == 3756);
static_assert(offsetof(ImageProcessRequest2Half, szOutName1) == 4276);
static_assert(offsetof(ImageProcessRequest2Half, szOutName2) == 6356);
static_assert(sizeof(ImageProcessReply) == 276);
static_assert(offsetof(ImageProcessReply, nCode) == 8);
static_assert(offsetof(ImageProcessReply, nValue) == 12);
static_assert(offsetof(ImageProcessReply, szText) == 16);
static_assert(sizeof(ImageProcessReplyCut) == 312);
static_assert(offsetof(ImageProcessReplyCut, result) == 276);

// Fresh records: "[OP]", operation 1, zero paths and rectangle, preset block.
ImageProcessRequest& InitImageProcessRequest(ImageProcessRequest& request);
ImageProcessReply& InitImageProcessReply(ImageProcessReply& reply);

// Writes a UTF-8 path into a UTF-16 field with its terminator; false (field
// zeroed) when it does not fit, so that no other file is ever addressed.
bool SetPathField(char16_t* field, std::size_t capacity, const std::string& path);
// Reads a field as UTF-8; a field without a terminator gives "".
std::string GetPathField(const char16_t* field, std::size_t capacity);

// Reply record with tag "[RE]", the code, its text and the value.
void FillReply(ImageProcessReply& reply, std::int32_t code, std::int32_t value);
const char* ReplyCodeText(std::int32_t code);

// Instance names by pipe number (0 or 1: instance 01, 2: instance 02); empty
// for any other number.
std::string ImageProcessPipeName(int pipeNumber);
std::string ImageProcessMutexName(int pipeNumber);
std::string ImageProcessProgramName(int pipeNumber);
