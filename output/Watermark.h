#pragma once
// The per-file watermark composition of the batch watermark.
#include "core/WatermarkDrawing.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

// One file of the batch watermark, captured by the window before the run.
struct WatermarkFileRecord {
    std::string path;                                     // read and overwritten
    int32_t rcWidth = 0, rcHeight = 0, rcX = 0, rcY = 0;  // preview rectangle
    uint8_t nKind = 0;
    std::string picturePath;
    int32_t nPosition = 0;
    int32_t nRotate = 0;
    std::string text;
    std::string fontFace;
    int32_t nFontSize = 0;
    COLORREF_T crColor = 0;
    int32_t nHAlign = 0;
    int32_t nVAlign = 0;
    int32_t nAngle = 0;
    int32_t nTransparency = 0;
    float fScale = 1;  // displayed pixels per source pixel
    float fRelX = 0, fRelY = 0, fRelW = 0, fRelH = 0;
    // Shared by the records of one batch (none: the file works alone).
    std::shared_ptr<WatermarkWorkspace> workspace;
    // Set by BatchWaterMarkCallBack: kWatermarkWritten, kWatermarkNothingToDraw
    // (the file left as it was on purpose) or kWatermarkFailed.
    int32_t nResult = -1;
};
inline constexpr int32_t kWatermarkWritten = 0, kWatermarkNothingToDraw = 1, kWatermarkFailed = -1;
using __Process_Date = WatermarkFileRecord;

// Composition without the files: the watermarked copy of S, or an empty
// matrix when nothing is to be drawn (unreadable watermark picture, empty
// text, a rectangle outside the picture). The watermark picture is passed in.
cv::Mat ComposePictureWatermark(const cv::Mat& source, const cv::Mat& mark, const WatermarkFileRecord& r);
cv::Mat ComposeTextWatermark(const cv::Mat& source, const WatermarkFileRecord& r);
// The same onto source (as DrawTextWatermarkOnto); false, source as it was,
// when nothing is to be drawn. A workspace keeps the resized mark (the same
// mark at the same size is resized once) and lends its buffers.
bool ComposePictureWatermarkOnto(cv::Mat& source, const cv::Mat& mark, const WatermarkFileRecord& r,
                                 WatermarkWorkspace* workspace = nullptr);
bool ComposeTextWatermarkOnto(cv::Mat& source, const WatermarkFileRecord& r, WatermarkWorkspace* workspace = nullptr);

// Per-file callback of the batch: reads the file, composes, writes it back
// with its resolution through a temporary file (the original stays intact
// when anything fails); a list entry's unconverted page gets the same mark. 0 written, 1 left as it was; the record's
// nResult tells a failure (unreadable picture or watermark, failed write) from nothing to draw.
int BatchWaterMarkCallBack(void* record);
