/*
 * Removes, creates and probes folders and takes paths apart. ResetWorkingFolders ties the first
 * two together: it runs DeleteFolderTree over the paths held in the shared WorkingFolders, pauses,
 * then runs __mkdir over the same paths, asking IsOwnTempFolder in both passes.
 */
#include "core/FileHelpers.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/FileChecks.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinTime.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool DeleteFolderTree(const std::string& folder) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as present; errors other than
    // ENOENT go on to the removal and its log line.
    if (folder.empty() || (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT)) return true;
    if (RemoveDirectoryTree(folder)) return true;
    LOG_ERROR("Delete Folder Failed---Path = %s, GLE = %d", folder.c_str(), static_cast<int>(GetLastError()));
    return false;
}

bool __mkdir(const std::string& folder) {
    if (folder.empty()) return false;
    // mkdir fails with EEXIST on a folder that is already there, so that case is answered first.
    if (yp::base::IsDirectory(folder)) return true;
    if (::mkdir(folder.c_str(), 0755) == 0) return true;
    LOG_ERROR("_mkdir For %s Failed---GLE = %d", folder.c_str(), errno);
    return false;
}

void ResetWorkingFolders() {
    // These point at the shared strings and are not copies, so WorkingFolders must stay unchanged
    // until the second pass ends.
    const std::string* folders[] = {&WorkingFolders.m_strSourcesDir,   &WorkingFolders.m_strLinesDir,
                                    &WorkingFolders.m_strBaseDir,      &WorkingFolders.m_strBase4ImpDir,
                                    &WorkingFolders.m_strThumbnailDir, &WorkingFolders.m_strManualDir};
    bool any = false;
    for (const std::string* f : folders) {
        if (!IsOwnTempFolder(*f)) {
            LOG_ERROR("Working folder outside the temp folder, not reset: '%s'", f->c_str());
            continue;
        }
        DeleteFolderTree(*f);
        any = true;
    }
    if (!any) return;
    Sleep(500);
    for (const std::string* f : folders) {
        if (IsOwnTempFolder(*f)) __mkdir(*f);
    }
}

bool IsPathWritable(const std::string& testFile) {
    const std::size_t slash = testFile.find_last_of('/');
    // The slash is kept, so "/a/t.tmp" gives "/a/"; a bare file name has no folder and is refused.
    const std::string folder = slash == std::string::npos ? std::string() : testFile.substr(0, slash + 1);
    if (folder.empty()) return false;
    const std::string probe = folder + std::to_string(static_cast<std::uint32_t>(GetTickCount64()));
    if (::mkdir(probe.c_str(), 0700) != 0) return false;
    ::rmdir(probe.c_str());
    // O_EXCL: a file of the user's with the test name is never truncated or deleted.
    std::string name = testFile;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
        // Built from testFile and not from the last name, so suffixes do not pile up: "t.tmp",
        // then "t.tmp.77.0", then "t.tmp.77.1" in process 77.
        name = testFile + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    }
    return false;
}

bool FolderHasJpegFiles(const std::string& folder) {
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty walk and so false.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_directory(ec)) continue;
        const std::string name = entry.path().filename().string();
        // The first dot counts: "d.e.jpg" has the extension "e.jpg" and does not match.
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot + 1);
        if (ext == "jpg" || ext == "jpeg") return true;
    }
    return false;
}

std::string GetFileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
