#include "batch/InProcessAlgorithms.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <functional>
#include <vector>

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/pagora/Pagora.h"

namespace {

// Copies the source to the destination through a decode and an encode in the
// destination's format; the destination is replaced only once the new file
// is complete.
void CopyDecoded(const char* source, const char* destination) {
    try {
        cv::Mat picture = cv::imread(source, cv::IMREAD_COLOR);
        if (picture.empty()) return;
        std::string ext = std::filesystem::path(destination).extension().string();
        std::vector<unsigned char> bytes;
        if (!cv::imencode(ext.empty() ? ".jpg" : ext, picture, bytes)) return;
        WriteJpegAtomically(destination, std::move(bytes), 0);
    } catch (const cv::Exception&) {
        // Nothing written; the caller has logged the failure already.
    }
}

int RunKeepingResolution(const char* name, const char* errorText, const char* source, const char* destination,
                         const std::function<int()>& call) {
    int dpi = 0;
    if (!source || !destination || !GetMyExifInfo(source, &dpi))
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", name, __LINE__);
    if (!source || !destination) return kInProcessAlgorithmFailed;
    int result = 0;
    if (call() != 0) {
        g_LogWriter.Error("[%s--%d]****---%s Error!---FileName:%s", name, __LINE__, errorText, source);
        CopyDecoded(source, destination);
        result = kInProcessAlgorithmFailed;
    }
    if (dpi >= 1) SetMyExifInfo(destination, dpi);
    return result;
}

}  // namespace

int HandwrittenErase(const char* source, const char* destination, unsigned char mode) {
    return RunKeepingResolution("HandwrittenErase", "PG_Handwritten_Erase", source, destination,
                                [&] { return PG_Handwritten_Erase(source, destination, mode); });
}

int HoleFill(const char* source, const char* destination, int minRadius, int maxRadius) {
    return RunKeepingResolution("HoleFill", "PG_Hole_Fill", source, destination,
                                [&] { return PG_Hole_Fill(source, destination, minRadius, maxRadius); });
}
