/*
 * Carries out Win32-style file calls with POSIX system calls and turns errno into a last-error
 * code. The public functions check their arguments and hand over to helpers; CopyRegularFile
 * serves plain copies and is the fallback when a move or the trash crosses file systems. A search
 * is a FindObject behind a handle: FindFirstFile takes the snapshot, FindNextFile steps through it
 * and FindClose ends it. errno must be read before another call can change it, so several paths
 * save it first.
 */
#include "platform/win/WinFiles.h"

#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSync.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reported when something other than a regular file would have to cross file systems.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;

BOOL FailErrno(int err) {
    SetLastErrorFromErrno(err);
    return FALSE;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Sole owner of a descriptor, with -1 meaning none; copying is barred because two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes and reports close()'s own failure (lost write-back).
    bool close() {
        // The member is cleared first, so the destructor cannot close the number again after it
        // may have been reused. An empty Fd counts as closed without error.
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// "a.txt" gives ".", "/x" gives "/" and "/a/b" gives "/a".
std::string DirOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies src beside dst and moves it into place (never over an existing
// dst when failIfExists).
BOOL CopyRegularFile(const std::string& src, const std::string& dst, bool failIfExists) {
    if (yp::base::CopyFileAtomically(src, dst, !failIfExists)) return TRUE;
    const int err = errno;
    if (err == EEXIST) return Fail(ERROR_FILE_EXISTS);
    if (err == EISDIR) return Fail(ERROR_ACCESS_DENIED);
    return FailErrno(err);
}

// Tries a rename first and copies only when the kernel answers EXDEV. The lstat reports a missing
// source early, accepts a dangling link as a source, and supplies the type needed for the copy
// decision.
BOOL MoveImpl(const std::string& src, const std::string& dst, bool replace) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return FailErrno(errno);
    int rc;
    if (replace) {
        rc = ::rename(src.c_str(), dst.c_str());
    } else {
        // RENAME_NOREPLACE makes the kernel check for dst and rename in one step. EINVAL or ENOSYS
        // can mean that the flag or the call is not supported, so existence is then tested by
        // lstat, which also sees a dangling link at dst.
        rc = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat dstSt {};
            if (::lstat(dst.c_str(), &dstSt) == 0) return Fail(ERROR_ALREADY_EXISTS);
            rc = ::rename(src.c_str(), dst.c_str());
        }
    }
    if (rc == 0) return TRUE;
    int err = errno;
    if (err == EEXIST && !replace) return Fail(ERROR_ALREADY_EXISTS);
    if (err != EXDEV) return FailErrno(err);
    // Another file system: files are copied and the source deleted.
    if (!S_ISREG(st.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!CopyRegularFile(src, dst, !replace)) {
        // A copy reports ERROR_FILE_EXISTS, but a move promises ERROR_ALREADY_EXISTS.
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (::unlink(src.c_str()) != 0) {
        err = errno;
        ::unlink(dst.c_str());
        return FailErrno(err);
    }
    return TRUE;
}

// Removes everything below the open folder dirFd; true when all went.
bool RemoveTreeAt(int dirFd) {
    // Takes ownership of dirFd: fdopendir passes it to the stream, closedir closes it, and the
    // failure path closes it by hand. Callers must not use it afterwards.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool all = true;
    // Names are gathered before anything is deleted, so that the listing is not disturbed by
    // vanishing entries.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int fd = ::dirfd(dir);
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        // Without AT_REMOVEDIR, unlinkat refuses a folder with EISDIR on Linux or EPERM under
        // POSIX. Another error means the entry stays, and the loop goes on with the next.
        if (errno != EISDIR && errno != EPERM) {
            all = false;
            continue;
        }
        int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // A folder we may not read: make it ours to empty, then retry.
            if (::fchmodat(fd, name.c_str(), 0700, 0) != 0 ||
                (sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
                all = false;
                continue;
            }
        }
        struct stat st {};
        // Deleting entries needs write and search permission on their folder: mode 0500 becomes
        // 0700 before the descent.
        if (::fstat(sub, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(sub, st.st_mode | S_IRWXU);
        if (!RemoveTreeAt(sub)) all = false;
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) all = false;
    }
    ::closedir(dir);
    return all;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Remembers just the latest star: starP is its place, starN the name index where its run ends. On
// a mismatch the run grows by one and matching resumes behind the star. With "*.dmp" and "x.dmp",
// '.' fails against 'x', starN goes from 0 to 1, and ".dmp" then fits. Earlier stars need no
// retry, since their shortest runs leave the most name for the rest.
bool MatchPlain(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

void FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATA* data) {
    std::string full = folder + name;
    struct stat st {};
    // stat describes a link's target; a dangling link falls back to lstat and is described itself.
    // If both fail, as when the entry vanished since the listing, the zeroed st yields size 0 and
    // no folder or read-only bit.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) st = {};
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (st.st_mode != 0 && !(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    data->dwFileAttributes = attrs;
    data->ftLastWriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    data->nFileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    // 5 GiB, or 5368709120 bytes, splits into high 1 and low 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(data->nFileSize >> 32);
    data->nFileSizeLow = static_cast<DWORD>(data->nFileSize & 0xFFFFFFFFu);
    data->cFileName = name;
}

// A snapshot of the matching names, sorted case-insensitively.
class FindObject : public WinObject {
public:
    std::string folder;  // ends in "/" (or empty for the current folder)
    std::vector<std::string> names;
    std::size_t next = 0;
    std::mutex mutex;
};

std::string UrlEncodePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps both table indexes within 0 to 15 for bytes above 127: 0xC3 becomes
    // "%C3", a space "%20". The slash stays, as it separates path parts.
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool MakeDir0700(const std::string& dir) { return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST; }

// The absolute path of path without resolving its last component.
std::string AbsoluteParentResolved(const std::string& path) {
    std::string parent = DirOf(path);
    std::string base = BaseOf(path);
    char buf[PATH_MAX];
    // Resolving just the parent keeps a link in the last place as it is, so the link is trashed
    // and not its target. An empty result means the parent could not be resolved.
    if (!::realpath(parent.c_str(), buf)) return {};
    std::string dir = buf;
    if (dir.back() != '/') dir += '/';
    return dir + base;
}

}  // namespace

BOOL CopyFile(const std::string& src, const std::string& dst, BOOL failIfExists) {
    if (src.empty() || dst.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return CopyRegularFile(src, dst, failIfExists != FALSE);
}

BOOL MoveFile(const std::string& src, const std::string& dst) { return MoveFileEx(src, dst, 0); }

BOOL MoveFileEx(const std::string& src, const std::string& dst, DWORD flags) {
    if (src.empty() || dst.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return MoveImpl(src, dst, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
}

BOOL DeleteFile(const std::string& path) {
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (::unlink(path.c_str()) == 0) return TRUE;
    if (errno == EISDIR) return Fail(ERROR_ACCESS_DENIED);
    return FailErrno(errno);
}

BOOL CreateDirectory(const std::string& path, LPVOID) {
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (::mkdir(path.c_str(), 0777) == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // ENOENT from mkdir concerns the parent, hence the path error and not the file one.
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno(errno);
}

BOOL RemoveDirectory(const std::string& path) {
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (::rmdir(path.c_str()) == 0) return TRUE;
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(errno);
}

BOOL RemoveDirectoryTree(const std::string& path) {
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    // A missing tree is already the wanted state. Because of lstat, a link to a folder fails the
    // next check and its target is not emptied.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? TRUE : FailErrno(errno);
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Without read permission the first open fails; owner rights are added and the open is tried
    // once more.
    if (fd < 0 && ::chmod(path.c_str(), st.st_mode | S_IRWXU) == 0)
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd, st.st_mode | S_IRWXU);
        // The result is dropped because the rmdir below fails anyway if something remained.
        RemoveTreeAt(fd);
    }
    if (::rmdir(path.c_str()) == 0) return TRUE;
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(errno);
}

BOOL PathFileExists(const std::string& path) { return yp::base::PathExists(path) ? TRUE : FALSE; }

DWORD GetFileAttributes(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // For an empty path stat never ran, so errno would be stale and ENOENT is given instead.
        SetLastErrorFromErrno(path.empty() ? ENOENT : errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    WIN32_FIND_DATA data;
    std::string name = BaseOf(path);
    FillFindData(path.substr(0, path.size() - name.size()), name, &data);
    return data.dwFileAttributes;
}

BOOL GetFileSizeByPath(const std::string& path, ULONGLONG* size) {
    struct stat st {};
    if (path.empty() || !size) return Fail(ERROR_INVALID_PARAMETER);
    if (::stat(path.c_str(), &st) != 0) return FailErrno(errno);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    *size = static_cast<ULONGLONG>(st.st_size);
    return TRUE;
}

// For "*.*" and "noext" the first try fails for lack of a dot; the pattern is then cut to "*",
// which matches.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchPlain(pattern, name)) return true;
    // "NAME.*" also matches NAME without an extension ("*.*" matches all).
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

HANDLE FindFirstFile(const std::string& pattern, WIN32_FIND_DATA* data) {
    if (pattern.empty() || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    std::size_t slash = pattern.rfind('/');
    std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    find->folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(find->folder.empty() ? "." : find->folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : SetLastErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = ::readdir(dir)) {
        if (WildcardMatch(last, e->d_name)) find->names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    if (find->names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Compares without case, then by length, then by bytes, so "A" and "a" still have a fixed
    // order.
    std::sort(find->names.begin(), find->names.end(), [](const std::string& a, const std::string& b) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size() || (a.size() == b.size() && a < b);
    });
    // The first entry is delivered here, so FindNextFile starts at index 1. Attributes are read at
    // delivery, not when the names were listed.
    FillFindData(find->folder, find->names[0], data);
    find->next = 1;
    return RegisterHandle(find);
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
    auto find = LookupHandleAs<FindObject>(handle);
    if (!find) return FALSE;
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    // Threads sharing a handle each take a different entry.
    std::lock_guard<std::mutex> lock(find->mutex);
    if (find->next >= find->names.size()) return Fail(ERROR_NO_MORE_FILES);
    FillFindData(find->folder, find->names[find->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // Keeps a handle of another kind from being closed through this call.
    if (!LookupHandleAs<FindObject>(handle)) return FALSE;
    return CloseHandle(handle);
}

BOOL MoveToRecycleBin(const std::string& path) {
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FailErrno(errno);
    // A path ending in "/" yields an empty name, which is refused below together with "." and
    // "..".
    std::string absolute = AbsoluteParentResolved(path);
    std::string name = BaseOf(absolute);
    if (absolute.empty() || name.empty() || name == "." || name == "..") return Fail(ERROR_INVALID_PARAMETER);
    std::string dataHome = GetRoamingAppDataDir();
    if (dataHome.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    std::string trash = dataHome + "Trash";
    // dataHome has to end in "/": the slash is cut off here and relied on when "Trash" is
    // appended. Parents come before children, as mkdir makes one level at a time.
    if (!MakeDir0700(dataHome.substr(0, dataHome.size() - 1)) || !MakeDir0700(trash) ||
        !MakeDir0700(trash + "/files") || !MakeDir0700(trash + "/info"))
        return FailErrno(errno);

    std::string stem = name, ext;
    std::size_t dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz", giving "a.tar.2.gz". A leading dot starts no
    // extension, and a folder name is kept whole: "v1.2" becomes "v1.2.2".
    if (dot != std::string::npos && dot > 0 && !S_ISDIR(st.st_mode)) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string info = "[Trash Info]\nPath=" + UrlEncodePath(absolute) + "\nDeletionDate=" + date + "\n";

    for (int n = 1; n <= 10000; ++n) {
        std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
        std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        std::string filesPath = trash + "/files/" + candidate;
        // The info file, made exclusively, reserves the name.
        Fd fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return FailErrno(errno);
        }
        struct stat taken {};
        // An entry may sit in files without an info file; the reservation is then given back and
        // the next number tried.
        if (::lstat(filesPath.c_str(), &taken) == 0) {
            fd.reset();
            ::unlink(infoPath.c_str());
            continue;
        }
        bool ok = yp::base::WriteFully(fd.get(), info.data(), info.size()) && ::fsync(fd.get()) == 0;
        int err = errno;
        // close runs even after a failed write, but its error counts only if the write went well,
        // so the first cause is kept.
        if (!fd.close() && ok) {
            ok = false;
            err = errno;
        }
        if (ok) {
            // The info file is complete before the item moves, so the origin is on record by the
            // time the item arrives.
            if (::rename(absolute.c_str(), filesPath.c_str()) == 0) return TRUE;
            err = errno;
            if (err == EXDEV && S_ISREG(st.st_mode)) {
                if (CopyRegularFile(absolute, filesPath, true)) {
                    if (::unlink(absolute.c_str()) == 0) return TRUE;
                    err = errno;
                    ::unlink(filesPath.c_str());
                } else {
                    // CopyRegularFile has already set the last error; 0 tells the code below to
                    // take that one.
                    err = 0;
                }
            } else if (err == EXDEV) {
                ::unlink(infoPath.c_str());
                return Fail(ERROR_NOT_SAME_DEVICE);
            }
        }
        DWORD saved = err ? SetLastErrorFromErrno(err) : GetLastError();
        ::unlink(infoPath.c_str());
        return Fail(saved);
    }
    return Fail(ERROR_FILE_EXISTS);
}
