/*
 * Checks the storage folder for a capture and picks the user's message when one is not kept: the
 * fault PrepareStorageFolder returns is what CaptureNotKeptText takes, together with the caller's
 * noRoom.
 */
#include "scan/CaptureStorage.h"

#include "core/LogWriter.h"
#include "output/windows/ExportPickers.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

StorageFault PrepareStorageFolder(const std::string& folder) {
    fs::path path(folder);
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();  // no trailing "/"
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // create_directory makes one level only, so the parent has to exist. With a trailing "/"
        // left on, parent_path() would name the missing folder itself.
        if (folder.empty() || !fs::is_directory(path.parent_path(), ec) || !fs::create_directory(path, ec) ||
            !fs::is_directory(path, ec)) {
            LOG_ERROR("The storage folder %s is gone and cannot be made again", folder.c_str());
            return StorageFault::Gone;
        }
        LOG_INFO("The storage folder %s was gone and is made again", folder.c_str());
    }
    // access() tells a read-only file system apart for root as well.
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        LOG_ERROR("The storage folder %s is not writable, errno = %d", folder.c_str(), errno);
        return StorageFault::NotWritable;
    }
    return StorageFault::None;
}

const char* CaptureNotKeptText(StorageFault fault, bool noRoom) {
    if (fault == StorageFault::Gone) return "存储文件夹已不存在，图片未能保存，请重新设置存储路径！";
    if (fault == StorageFault::NotWritable) return "存储文件夹不可写入，图片未能保存，请重新设置存储路径！";
    return noRoom ? kDiskFullText : kWriteFailedText;
}
