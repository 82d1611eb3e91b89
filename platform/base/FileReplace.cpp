#include "platform/base/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace yp::base {
namespace {

constexpr std::size_t kNameMax = NAME_MAX;
constexpr std::size_t kSuffixLength = 17;  // ".XXXXXXXXXXXX.tmp"
// A temporary file unchanged this long whose writer is gone is removed.
constexpr std::time_t kStaleSeconds = 10 * 60;

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target's name, cut (at a UTF-8 character boundary) so that the
// temporary name still fits the file system's name limit.
std::string TempStem(const std::string& base) {
    const std::size_t room = kNameMax - 1 - kSuffixLength;
    if (base.size() <= room) return base;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    return base.substr(0, end);
}

void FsyncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void ReleaseLater(int fd) {
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (...) {
        ::close(fd);
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary file of ours: "." + stem + "." + 12 hex digits + ".tmp".
bool IsOurTemporaryName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (name[0] != '.' || length < 1 + 1 + kSuffixLength || std::strcmp(name + length - 4, ".tmp") != 0) return false;
    const char* suffix = name + length - kSuffixLength;
    if (suffix[0] != '.') return false;
    for (int i = 1; i <= 12; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(suffix[i]))) return false;
    return true;
}

// Temporary files of writers that ended before their commit or abort (a
// killed export): older than kStaleSeconds and not locked by a live writer.
// Each folder is looked through at most once in that time by a process.
void RemoveStaleTemporaries(const std::string& dir) {
    const std::time_t now = std::time(nullptr);
    {
        static std::mutex lock;
        static std::map<std::string, std::time_t> lookedAt;
        std::lock_guard<std::mutex> guard(lock);
        auto it = lookedAt.find(dir);
        if (it != lookedAt.end() && now - it->second < kStaleSeconds) return;
        if (lookedAt.size() > 256) lookedAt.clear();
        lookedAt[dir] = now;
    }
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    const int dirFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsOurTemporaryName(entry->d_name)) continue;
        struct stat byName {};
        if (::fstatat(dirFd, entry->d_name, &byName, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(byName.st_mode) ||
            now - byName.st_mtime < kStaleSeconds)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat byFd {};
        // A writer holds its lock until it commits or aborts.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byFd, byName))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Moves temp to target without replacing an existing target.
int RenameNoReplace(const std::string& temp, const std::string& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No such rename on this file system: link() refuses an existing name too.
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return EEXIST;
    return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool FileReplace::Fail(int error) {
    m_error = error;
    Abort();
    errno = error;
    return false;
}

bool FileReplace::Open(const std::string& target, unsigned newFileMode) {
    Abort();
    m_error = 0;
    if (target.empty() || target.back() == '/') {
        m_error = errno = EINVAL;
        return false;
    }
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) {
        m_error = errno = EISDIR;
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::string dir = DirOf(target);
    RemoveStaleTemporaries(dir);
    const std::string prefix = (dir == "/" ? std::string("/") : dir + "/") + "." + TempStem(BaseOf(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", random(), counter.fetch_add(1) & 0xFFFFu);
        const std::string temp = prefix + suffix;
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode & 07777);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            m_error = errno;
            return false;
        }
        // Held while the file is ours: a file without it is a dead writer's.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_fd = fd;
        m_temp = temp;
        m_target = target;
        m_written = m_writtenBack = 0;
        struct stat now {};
        if (hadOld) {
            m_mode = old.st_mode & 07777;
        } else {
            m_mode = ::fstat(fd, &now) == 0 ? (now.st_mode & 07777) : (newFileMode & 0777);
        }
        return true;
    }
    m_error = errno = EEXIST;
    return false;
}

bool FileReplace::Write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (size > 0 && !data) {
        errno = EINVAL;
        return false;
    }
    if (!WriteFully(m_fd, data, size)) {
        m_error = errno;
        return false;
    }
    m_written += size;
    if (m_writebackEvery > 0 && m_written - m_writtenBack >= m_writebackEvery) {
        // Only a hint: where it is refused, Commit's flush does it all.
        ::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_written - m_writtenBack),
                          SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
    return true;
}

bool FileReplace::Finish(bool replace) {
    if (m_fd < 0) return Fail(m_error ? m_error : EBADF);
    if (m_error) return Fail(m_error);  // a write failed
    // A library may have replaced the file at TempPath() with its own:
    // flush whatever file bears the name now.
    struct stat byFd {
    }, byName{};
    if (::fstat(m_fd, &byFd) != 0) return Fail(errno);
    if (::lstat(m_temp.c_str(), &byName) != 0) return Fail(errno);
    if (!S_ISREG(byName.st_mode)) return Fail(EINVAL);
    int syncFd = m_fd;
    int own = -1;
    if (!SameFile(byFd, byName)) {
        own = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (own < 0) return Fail(errno);
        syncFd = own;
    }
    struct stat existing {};
    const bool flush = m_flushNew || ::lstat(m_target.c_str(), &existing) == 0;
    bool ok = ::fchmod(syncFd, m_mode) == 0 && (!flush || ::fsync(syncFd) == 0);
    int error = errno;
    if (own >= 0 && ::close(own) != 0 && ok) {
        ok = false;
        error = errno;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) {  // a lost write-back shows here
        ok = false;
        error = errno;
    }
    if (!ok) return Fail(error);
    if (replace) {
        // The replaced file is held open over the rename and let go on a
        // thread of its own: freeing a large file's blocks waits for the
        // file system, and the caller need not.
        struct stat old {};
        const int replaced = ::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                                 ? ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                                 : -1;
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            if (replaced >= 0) ::close(replaced);
            return Fail(error);
        }
        if (replaced >= 0) ReleaseLater(replaced);
    } else if (const int rc = RenameNoReplace(m_temp, m_target)) {
        return Fail(rc);
    }
    if (flush) FsyncDir(DirOf(m_target));
    m_temp.clear();
    m_target.clear();
    return true;
}

bool FileReplace::Commit() { return Finish(true); }

bool FileReplace::CommitNew() { return Finish(false); }

void FileReplace::Abort() {
    const int saved = errno;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
    m_target.clear();
    errno = saved;
}

bool WriteFully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned newFileMode) {
    FileReplace file;
    return file.Open(path, newFileMode) && file.Write(data) && file.Commit();
}

bool ReplaceFileFrom(const std::string& path, const std::function<bool(const std::string& tempPath)>& write,
                     unsigned newFileMode) {
    FileReplace file;
    if (!file.Open(path, newFileMode)) return false;
    bool ok = false;
    errno = 0;
    try {
        ok = write && write(file.TempPath());
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        const int error = errno ? errno : EIO;
        file.Abort();
        errno = error;
        return false;
    }
    return file.Commit();
}

bool CopyFileAtomically(const std::string& from, const std::string& to, bool replace, bool flushNew) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(in);
        errno = error;
        return false;
    }
    struct stat existing {};
    if (!replace && ::lstat(to.c_str(), &existing) == 0) {
        ::close(in);
        errno = EEXIST;
        return false;
    }
    FileReplace out;
    bool ok = out.Open(to, st.st_mode & 07777);
    // The copy is the source's, mode included, also over an existing file.
    if (ok) out.SetMode(st.st_mode & 07777);
    out.SetFlushNewFiles(flushNew);
    for (;;) {  // in-kernel copy first, plain reads where it is refused
        if (!ok) break;
        const ssize_t n = ::copy_file_range(in, nullptr, out.Fd(), nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) ok = false;
        if (!ok) break;
        char buffer[1 << 16];
        for (;;) {
            const ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r == 0) break;
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || !out.Write(buffer, static_cast<std::size_t>(r))) {
                ok = false;
                break;
            }
        }
        break;
    }
    const int error = errno;
    ::close(in);
    if (!ok) {
        out.Abort();
        errno = error ? error : EIO;
        return false;
    }
    return replace ? out.Commit() : out.CommitNew();
}

bool IsNoRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace yp::base
