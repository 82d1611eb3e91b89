#include "batch/InProcessAlgorithms.h"

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"
#include "platform/pagora/Pagora.h"

namespace {

// Copies the source to the destination through a decode and an encode in the
// destination's format; the destination is replaced only once the new file
// is complete.
void CopyDecoded(const char* source, const char* destination, int dpi) {
    try {
        // A damaged source is not made whole by copying it.
        cv::Mat picture;
        std::string why;
        if (!yp::base::ReadWholePicture(source, picture, &why, cv::IMREAD_COLOR)) return;
        std::string ext = std::filesystem::path(destination).extension().string();
        std::vector<unsigned char> bytes;
        if (!cv::imencode(ext.empty() ? ".jpg" : ext, picture, bytes)) return;
        WriteJpegAtomically(destination, std::move(bytes), dpi);
    } catch (const cv::Exception&) {
        // Nothing written; the caller has logged the failure already.
    }
}

bool SameFile(const char* a, const char* b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::string(a) == b;
}

// The algorithm writes a temporary file beside the destination, which gets
// the source's resolution and then replaces the destination whole.
int RunKeepingResolution(const char* name, const char* errorText, const char* source, const char* destination,
                         const std::function<int(const char* out)>& call) {
    int dpi = 0;
    if (!source || !destination || !GetMyExifInfo(source, &dpi))
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", name, __LINE__);
    if (!source || !destination) return kInProcessAlgorithmFailed;
    bool algorithmFailed = false;
    const bool replaced = yp::base::ReplaceFileFrom(destination, [&](const std::string& temp) {
        if (call(temp.c_str()) != 0) {
            algorithmFailed = true;
            return false;
        }
        if (dpi >= 1) SetMyExifInfo(temp, dpi);
        return true;
    });
    if (replaced) return 0;
    if (!algorithmFailed) {
        g_LogWriter.Error("[%s--%d]File [%s] not written (errno %d), left as it was", name, __LINE__, destination,
                          errno);
        return kInProcessAlgorithmFailed;
    }
    g_LogWriter.Error("[%s--%d]****---%s Error!---FileName:%s", name, __LINE__, errorText, source);
    // In place the file already holds the source; elsewhere it is copied.
    if (!SameFile(source, destination)) CopyDecoded(source, destination, dpi);
    return kInProcessAlgorithmFailed;
}

}  // namespace

int HandwrittenErase(const char* source, const char* destination, unsigned char mode) {
    return RunKeepingResolution("HandwrittenErase", "PG_Handwritten_Erase", source, destination,
                                [&](const char* out) { return PG_Handwritten_Erase(source, out, mode); });
}

int HoleFill(const char* source, const char* destination, int minRadius, int maxRadius) {
    return RunKeepingResolution("HoleFill", "PG_Hole_Fill", source, destination,
                                [&](const char* out) { return PG_Hole_Fill(source, out, minRadius, maxRadius); });
}
