/*
 * Answers what a path names through one shared stat() lookup: a failed lookup makes all three
 * checks answer false, and a successful one leaves just the file type to test.
 */
#include "platform/base/FileChecks.h"

#include <sys/stat.h>

namespace yp::base {

namespace {

bool Look(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return Look(path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return Look(path, st) && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return Look(path, st);
}

}  // namespace yp::base
