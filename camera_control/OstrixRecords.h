#pragma once
// Records that travel with the camera library's window messages. Byte-exact:
// fixed-width fields in the stated order; texts in the fixed arrays are
// UTF-16, terminated, cut to fit.
#include "platform/pagora/EdgeRecords.h"
#include "platform/pagora/PageRecords.h"  // PageCutResult, MultiObjectRecord

#include <cstddef>
#include <cstdint>

// WM_CAM_VIDEO_FRAME wParam: the raw frame as the device delivered it.
struct CamFrameData {
    std::int32_t reserved0;
    std::int32_t reserved1;
    std::int32_t length;
    std::int32_t reserved2[4];
    unsigned char* data;  // JPEG image or YUY2 samples
};

// WM_CAM_VIDEO_FRAME lParam: the decoded picture. pixels: blue, green, red,
// top row first, rows padded to a multiple of 4 bytes.
struct CamPicture {
    std::int32_t value1;  // device values passed through (frame number, time stamp)
    std::int32_t value2;
    std::int32_t size;  // bytes of pixel data: stride * height
    std::int32_t reserved;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;  // 3 once drawn by the GDI renderer
    unsigned char* pixels;
};

// WM_CAM_AUDIO_FRAME wParam: one sound block (signed 16-bit samples).
struct CamAudioData {
    std::int32_t value1;
    std::int32_t value2;
    std::int32_t length;  // bytes
    unsigned char* samples;
};

// WM_CAM_RECORD_PROGRESS wParam.
struct CamRecordProgress {
    std::int64_t bytesWritten;
    std::int64_t elapsedMs;
};

inline constexpr int kCamTextLength = 260;

// WM_IMAGE_PROCESS wParam: one or two of these in one buffer.
struct CamImageResult {
    std::int32_t error;  // CDLL_OstrixImp::VXError
    std::uint8_t mode;   // 0 grab to file, 1 Base64 grab
    char16_t fileName[kCamTextLength];
    char16_t barcodeText[kCamTextLength];
    std::int32_t barcodeType;
    std::int32_t reserved;
    PageCutResult cut;
    EdgeAdjustRecord edges;  // left zero
};

// WM_CAM_BARCODE lParam: an array of these, wParam of them.
struct CamBarcode {
    std::uint16_t symbolType;  // zbar symbol type
    std::uint8_t data[1026];   // decoded bytes, not terminated
    std::int32_t length;
};

// WM_CAM_PDF_DONE wParam. file is UTF-8, allocated by the library; the host
// frees it, and then the record, with FreeEventBuffer.
struct CamPdfResult {
    std::int32_t error;
    std::int32_t pageCount;
    char* file;
};

static_assert(sizeof(CamFrameData) == 40 && offsetof(CamFrameData, data) == 32);
static_assert(sizeof(CamPicture) == 40 && offsetof(CamPicture, pixels) == 32);
static_assert(offsetof(CamPicture, width) == 16 && offsetof(CamPicture, format) == 24);
static_assert(sizeof(CamAudioData) == 24);
static_assert(sizeof(CamRecordProgress) == 16);
static_assert(sizeof(PageCutResult) == 36);
static_assert(offsetof(CamImageResult, fileName) == 6);
static_assert(offsetof(CamImageResult, barcodeText) == 526);
static_assert(offsetof(CamImageResult, barcodeType) == 1048);
static_assert(offsetof(CamImageResult, cut) == 1056);
static_assert(offsetof(CamImageResult, edges) == 1092);
static_assert(sizeof(CamImageResult) == 1092 + 81360);
static_assert(sizeof(CamBarcode) == 1032);
