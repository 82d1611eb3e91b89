#include "main_window/ImportFilter.h"

#include "core/LogWriter.h"

#include <algorithm>
#include <filesystem>

namespace {

bool IsJpegExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

std::vector<std::string> FilterImportFiles(const std::vector<std::string>& chosen,
                                           const std::function<bool(const std::string&)>& isListed) {
    std::vector<std::string> accepted;
    for (const std::string& path : chosen) {
        if (isListed(path)) {
            LOG_INFO("The Jpg File Already Exist, FileName:%s", path.c_str());
            continue;
        }
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec && IsJpegExtension(path) && size > kMaxImportJpegBytes) {
            LOG_ERROR("The Jpg FileSize Is More Than 10M, FileName:%s", path.c_str());
            continue;
        }
        accepted.push_back(path);
    }
    return accepted;
}
