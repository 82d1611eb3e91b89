#pragma once
// What a path names on disk. Links are followed, so a dangling link names
// nothing; an empty path names nothing; a path that cannot be looked at (no
// permission on a folder on the way) names nothing.
#include <string>

namespace yp::base {

// A file to read or to list: a regular file, not a folder or a device.
bool IsRegularFile(const std::string& path);
// A folder.
bool IsDirectory(const std::string& path);
// Anything at all: a file or a folder (what the Windows layer's PathFileExists answers).
bool PathExists(const std::string& path);

}  // namespace yp::base
