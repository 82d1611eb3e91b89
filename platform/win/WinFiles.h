#pragma once
// File operations with Win32 shapes. Every failure sets the last error from
// errno (SetLastErrorFromErrno) or to a Windows code named below.
#include "platform/win/WinTime.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;  // name starts with "."
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Copies file contents and mode. failIfExists: ERROR_FILE_EXISTS when dst
// exists. The copy is written beside dst and renamed into place, so a failed
// copy never leaves a half-written dst.
BOOL CopyFile(const std::string& src, const std::string& dst, BOOL failIfExists);
// Renames; fails with ERROR_ALREADY_EXISTS when dst exists.
BOOL MoveFile(const std::string& src, const std::string& dst);
// MOVEFILE_REPLACE_EXISTING replaces a file at dst; across file systems the
// file is copied and the source deleted (always, as MOVEFILE_COPY_ALLOWED).
BOOL MoveFileEx(const std::string& src, const std::string& dst, DWORD flags);
BOOL DeleteFile(const std::string& path);
// security is ignored; ERROR_ALREADY_EXISTS when it exists.
BOOL CreateDirectory(const std::string& path, LPVOID security = nullptr);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
BOOL RemoveDirectory(const std::string& path);
// Removes the folder with everything below it, going on past entries that
// cannot be removed (symbolic links are removed, never followed). TRUE when
// the folder is gone afterwards (also when it never existed).
BOOL RemoveDirectoryTree(const std::string& path);

BOOL PathFileExists(const std::string& path);
// FILE_ATTRIBUTE_* bits, INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributes(const std::string& path);
// Size of a file by path.
BOOL GetFileSizeByPath(const std::string& path, ULONGLONG* size);

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftLastWriteTime{};
    ULONGLONG nFileSize = 0;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    std::string cFileName;  // name only, no folder
};

// Finds the entries of a folder matching the last component of pattern
// ("C/x/*.dmp"): "*" any run, "?" one character, ASCII letters compared
// case-insensitively, "*.*" matches every name. "." and ".." are reported
// when they match, as on Windows. Returns INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches (ERROR_PATH_NOT_FOUND when the
// folder is missing). FindNextFile: FALSE with ERROR_NO_MORE_FILES at the end.
HANDLE FindFirstFile(const std::string& pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);
// The matcher used above.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Sends a file or folder to the freedesktop trash ($XDG_DATA_HOME/Trash):
// files/NAME plus info/NAME.trashinfo (Path= URL-encoded absolute path,
// DeletionDate= local time); a taken NAME becomes "stem.2.ext", "stem.3.ext"...
BOOL MoveToRecycleBin(const std::string& path);
