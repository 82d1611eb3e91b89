/*
 * Sorts out the files chosen for an import, one by one and in their given order. Each path passes
 * up to three checks, from the list lookup over the file size to the picture header, and the first
 * that refuses it logs the reason and ends its turn.
 */
#include "main_window/ImportFilter.h"

#include "core/LogWriter.h"
#include "platform/base/WholePicture.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
    // non-ASCII names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool IsJpegExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".jpg" || ext == ".jpeg";
}

bool IsVideoExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".mp4" || ext == ".wmv";
}

}  // namespace

std::vector<std::string> FilterImportFiles(const std::vector<std::string>& chosen,
                                           const std::function<bool(const std::string&)>& isListed,
                                           std::vector<std::string>* tooLarge) {
    std::vector<std::string> accepted;
    for (const std::string& path : chosen) {
        if (isListed(path)) {
            LOG_INFO("The Jpg File Already Exist, FileName:%s", path.c_str());
            continue;
        }
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // A size that cannot be read skips this check rather than refusing the file. A JPEG of
        // exactly 10485760 bytes still passes.
        if (!ec && IsJpegExtension(path) && size > kMaxImportJpegBytes) {
            LOG_ERROR("The Jpg FileSize Is More Than 10M, FileName:%s", path.c_str());
            continue;
        }
        // Videos are kept away from the picture check.
        if (!IsVideoExtension(path) && yp::base::PictureFileTooLarge(path)) {
            LOG_ERROR("The picture has more than %lld pixels, FileName:%s", yp::base::kMaxPicturePixels, path.c_str());
            // Appends without clearing, so a caller can collect over several calls.
            if (tooLarge) tooLarge->push_back(path);
            continue;
        }
        accepted.push_back(path);
    }
    return accepted;
}
