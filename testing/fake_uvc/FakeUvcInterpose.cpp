// The C library's calls the fake stands in front of: opens of the fake
// nodes, the calls on their handles (the syscall(2) route libv4l2 takes
// too), and the path calls that read /sys and /dev, which see the fake root
// where it has the path. Everything else goes straight to the C library.
#include "testing/fake_uvc/FakeUvcModel.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fake_uvc {
namespace {

// RTLD_NEXT starts the search after the object that holds this code, so the result is the C
// library's function and not the wrapper of the same name below. Calling the wrapped name directly
// would come back into the fake and recurse.
template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

Fake& F() { return Fake::Get(); }

// Remap hands back the path itself where the fake root does not have it, so callers can pass the
// result to the real function either way. The string is a temporary at the call sites: its c_str()
// holds until the end of the full expression, which covers the call.
std::string Path(const char* p) { return F().Remap(p); }

// One fake handle is enough to send the whole array through FakePoll, which copes with a mix.
// Negative descriptors, which poll ignores, are not fake because IsFake checks the range first.
bool AnyFake(const pollfd* fds, nfds_t n) {
    for (nfds_t i = 0; i < n; ++i)
        if (F().IsFake(fds[i].fd)) return true;
    return false;
}

// poll over fake handles: their eventfds wake the real poll, their revents
// come from the fake's state.
int FakePoll(pollfd* fds, nfds_t n, int timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, on a clock that does not jump. For a negative timeout it is just
    // the present moment and goes unused, since the wait below is then -1.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    for (;;) {
        // The remaining time is worked out again on each pass, so that repeated wakeups do not
        // stretch the wait. With a timeout of 100, a pass that ends after 40 ms leaves at most 60
        // for the next. The clamp at 0 matters: a negative value would mean waiting forever.
        int left = timeout < 0
                       ? -1
                       : static_cast<int>(std::max<long long>(
                             0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
        // Real and fake descriptors wait together in one real poll, because a fake handle is a
        // true eventfd or pipe end. It must be the looked-up function, as plain poll would lead
        // back here.
        const int r = RealCalls().poll(fds, n, left);
        // A failure, an interrupted wait among them, goes to the caller with the C library's
        // errno.
        if (r < 0) return r;
        int count = 0;
        for (nfds_t i = 0; i < n; ++i) {
            if (F().IsFake(fds[i].fd)) {
                const short e = F().Revents(fds[i].fd, fds[i].events);
                // A button yields -1, which leaves the real poll's answer in place: its pipe is
                // readable exactly when there is something to read.
                if (e >= 0) fds[i].revents = e;
            }
            // The total is counted afresh, because the revents written above can differ from those
            // behind r.
            if (fds[i].revents) ++count;
        }
        // r == 0 means the time is up, and then even a count of 0 is the answer. A count above 0
        // is returned in that case too, as the fake's state may be ready although its eventfd did
        // not fire.
        if (count > 0 || r == 0) return count;
        // Woken by a handle whose state changed back before we looked.
    }
}

// All open variants end here. The fake is asked first, with the path as the caller wrote it; -2
// means it is no fake node, and any other result, a failure included, is final.
int OpenPath(int dirfd, const char* path, int flags, mode_t mode, bool at) {
    // A relative path under a real directory handle is left out, since its full name is not known
    // here.
    if (path && (path[0] == '/' || dirfd == AT_FDCWD)) {
        const int fd = F().Open(path, flags);
        if (fd != -2) return fd;
    }
    // A null path must not reach the std::string constructor. It becomes an empty string here and
    // is passed on as null below, so the C library reports the error itself.
    const std::string p = path && path[0] == '/' ? Path(path) : std::string(path ? path : "");
    // The mode is passed whatever the flags are; the C library reads it just when the flags create
    // a file.
    if (at) return RealCalls().openat(dirfd, path ? p.c_str() : nullptr, flags, mode);
    return RealCalls().open(path ? p.c_str() : nullptr, flags, mode);
}

// A stat of a fake node says character device.
void NodeStat(const char* path, struct stat* st) {
    int n;
    // The nodes under the fake root are plain empty files, so the real stat would call them
    // regular files. The path must be the caller's, not the remapped one, for the pattern to
    // match: /dev/video2 becomes device 81:2.
    if (std::sscanf(path, "/dev/video%d", &n) == 1) {
        st->st_mode = S_IFCHR | 0660;
        st->st_gid = 44;
        st->st_rdev = makedev(81, n);
    } else if (std::sscanf(path, "/dev/input/event%d", &n) == 1) {
        st->st_mode = S_IFCHR | 0660;
        st->st_gid = 105;
        // Event minors start at 64, so event3 is 13:67. WriteSysfs puts the same numbers in the
        // sysfs dev files, and the two must agree for a lookup by device number to work.
        st->st_rdev = makedev(13, 64 + n);
    }
}

}  // namespace

const Real& RealCalls() {
    // The table is filled at the first call, under the language's guarantee that a local static is
    // initialised once even with several threads. Later calls just read it.
    static const Real real = [] {
        Real r{};
        r.open = Next<decltype(r.open)>("open");
        r.openat = Next<decltype(r.openat)>("openat");
        r.close = Next<decltype(r.close)>("close");
        r.read = Next<decltype(r.read)>("read");
        r.write = Next<decltype(r.write)>("write");
        r.ioctl = Next<decltype(r.ioctl)>("ioctl");
        r.mmap = Next<decltype(r.mmap)>("mmap");
        r.munmap = Next<decltype(r.munmap)>("munmap");
        r.poll = Next<decltype(r.poll)>("poll");
        r.syscall = Next<decltype(r.syscall)>("syscall");
        r.lstat = Next<decltype(r.lstat)>("lstat");
        return r;
    }();
    return real;
}

}  // namespace fake_uvc

using fake_uvc::F;
using fake_uvc::Next;
using fake_uvc::Path;
using fake_uvc::RealCalls;

// This has to be a macro, because va_start works only inside the variadic function itself, with
// its last named parameter. The mode is read just when the flags say that one was passed, and is 0
// otherwise. The test uses __O_TMPFILE because O_TMPFILE also contains the O_DIRECTORY bit and
// would match a plain directory open.
#define FAKE_MODE(flags, mode)                              \
    mode_t mode = 0;                                        \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                \
        va_list args;                                       \
        va_start(args, flags);                              \
        mode = static_cast<mode_t>(va_arg(args, unsigned)); \
        va_end(args);                                       \
    }

extern "C" {

// The C name and default visibility let calls from other libraries bind to this symbol. The same
// holds for the wrappers that follow.
__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    FAKE_MODE(flags, mode)
    return fake_uvc::OpenPath(AT_FDCWD, path, flags, mode, false);
}
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    FAKE_MODE(flags, mode)
    return fake_uvc::OpenPath(AT_FDCWD, path, flags, mode, false);
}
// glibc's fortified headers turn opens without a mode into the _2 variants, so a program built
// that way would miss the fake without them. There is no mode to read, hence 0.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    return fake_uvc::OpenPath(AT_FDCWD, path, flags, 0, false);
}
__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    return fake_uvc::OpenPath(AT_FDCWD, path, flags, 0, false);
}
__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
    FAKE_MODE(flags, mode)
    return fake_uvc::OpenPath(dirfd, path, flags, mode, true);
}
__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
    FAKE_MODE(flags, mode)
    return fake_uvc::OpenPath(dirfd, path, flags, mode, true);
}
__attribute__((visibility("default"))) int __openat_2(int dirfd, const char* path, int flags) {
    return fake_uvc::OpenPath(dirfd, path, flags, 0, true);
}
__attribute__((visibility("default"))) int __openat64_2(int dirfd, const char* path, int flags) {
    return fake_uvc::OpenPath(dirfd, path, flags, 0, true);
}

__attribute__((visibility("default"))) int close(int fd) {
    // The fake keeps a handle for the descriptor number, and the kernel may give a closed number
    // out again. So the close has to go through the fake, not straight to the kernel.
    return F().IsFake(fd) ? F().Close(fd) : RealCalls().close(fd);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* data, size_t length) {
    return F().IsFake(fd) ? F().Read(fd, data, length) : RealCalls().read(fd, data, length);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // The argument is read for every request, since this wrapper does not know which ones take
    // one. It is passed on as it came.
    void* arg = va_arg(args, void*);
    va_end(args);
    return F().IsFake(fd) ? F().Ioctl(fd, request, arg) : RealCalls().ioctl(fd, request, arg);
}

__attribute__((visibility("default"))) void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                                                  off_t offset) {
    // The descriptor decides the route. An anonymous mapping with fd -1 is not fake and goes to
    // the real call.
    return F().IsFake(fd) ? F().Mmap(addr, length, prot, flags, fd, offset)
                          : RealCalls().mmap(addr, length, prot, flags, fd, offset);
}
__attribute__((visibility("default"))) void* mmap64(void* addr, size_t length, int prot, int flags, int fd,
                                                    off_t offset) {
    return mmap(addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) int munmap(void* addr, size_t length) {
    // The counter is atomic, so munmap avoids the fake's lock while no fake mapping exists. The
    // entry has to be forgotten before the real munmap: afterwards another thread could be given
    // the same address, and its new mapping would be the one forgotten.
    if (F().HasMappings()) F().Unmapping(addr, length);
    return RealCalls().munmap(addr, length);
}

// glibc declares poll's array write-only, so GCC warns at the read of it.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t n, int timeout) {
    return fake_uvc::AnyFake(fds, n) ? fake_uvc::FakePoll(fds, n, timeout) : RealCalls().poll(fds, n, timeout);
}
#pragma GCC diagnostic pop

__attribute__((visibility("default"))) int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    static auto real = Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    if (!fake_uvc::AnyFake(fds, n)) return real(fds, n, timeout, mask);
    // A null timeout waits forever, as -1 does for FakePoll. 1 s and 500000000 ns give 1500.
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_nsec / 1000000) : -1;
    return fake_uvc::FakePoll(fds, n, ms);
}

__attribute__((visibility("default"))) int select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout) {
    static auto real = Next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    bool any = false;
    // A number below n counts only if it is also in one of the sets, so an open fake handle that
    // the caller did not ask about does not change the route.
    for (int fd = 0; fd < n && !any; ++fd)
        if (F().IsFake(fd) && ((r && FD_ISSET(fd, r)) || (w && FD_ISSET(fd, w)) || (e && FD_ISSET(fd, e)))) any = true;
    if (!any) return real(n, r, w, e, timeout);
    std::vector<pollfd> fds;
    for (int fd = 0; fd < n; ++fd) {
        // A descriptor in several sets becomes one entry with the events joined: in both r and w
        // it asks for POLLIN and POLLOUT.
        short ev = 0;
        if (r && FD_ISSET(fd, r)) ev |= POLLIN;
        if (w && FD_ISSET(fd, w)) ev |= POLLOUT;
        if (e && FD_ISSET(fd, e)) ev |= POLLPRI;
        if (!ev) continue;
        pollfd p{};
        p.fd = fd;
        p.events = ev;
        fds.push_back(p);
    }
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    const int got = fake_uvc::FakePoll(fds.data(), fds.size(), ms);
    // This returns before the sets are cleared, so they keep the caller's contents after an error.
    if (got < 0) return got;
    // The sets are input and output at once. They can be cleared here because the list above
    // already holds all that was asked for.
    if (r) FD_ZERO(r);
    if (w) FD_ZERO(w);
    if (e) FD_ZERO(e);
    int count = 0;
    for (const pollfd& p : fds) {
        // As in select(2), the result counts set bits and not descriptors: one that is ready for
        // reading and for writing adds 2.
        if (r && (p.revents & (POLLIN | POLLERR | POLLHUP))) FD_SET(p.fd, r), ++count;
        if (w && (p.revents & (POLLOUT | POLLERR))) FD_SET(p.fd, w), ++count;
        if (e && (p.revents & POLLPRI)) FD_SET(p.fd, e), ++count;
    }
    return count;
}

// libv4l2 calls the kernel through syscall(2), and so does Qt (futex). Like
// the C library's own, this takes six arguments whatever the call uses: a
// call with fewer leaves the last ones unset, and reading them reads the
// caller's stack, which the address sanitizer would report.
__attribute__((visibility("default"), no_sanitize("address"))) long syscall(long number, ...) {
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& v : a) v = va_arg(args, long);
    va_end(args);
    switch (number) {
        // The cases go to OpenPath or to the wrappers above, so a raw call gets the same fake
        // check as the named function. Both follow the C library's convention of -1 with errno.
        case SYS_openat:
            return fake_uvc::OpenPath(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]),
                                      static_cast<int>(a[2]), static_cast<mode_t>(a[3]), true);
        // The older call has no directory argument, so its values sit one place lower than for
        // SYS_openat.
        case SYS_open:
            return fake_uvc::OpenPath(AT_FDCWD, reinterpret_cast<const char*>(a[0]), static_cast<int>(a[1]),
                                      static_cast<mode_t>(a[2]), false);
        case SYS_close:
            return close(static_cast<int>(a[0]));
        case SYS_read:
            return read(static_cast<int>(a[0]), reinterpret_cast<void*>(a[1]), static_cast<size_t>(a[2]));
        case SYS_ioctl:
            return ioctl(static_cast<int>(a[0]), static_cast<unsigned long>(a[1]), reinterpret_cast<void*>(a[2]));
        case SYS_mmap:
            return reinterpret_cast<long>(mmap(reinterpret_cast<void*>(a[0]), static_cast<size_t>(a[1]),
                                               static_cast<int>(a[2]), static_cast<int>(a[3]), static_cast<int>(a[4]),
                                               static_cast<off_t>(a[5])));
        case SYS_munmap:
            return munmap(reinterpret_cast<void*>(a[0]), static_cast<size_t>(a[1]));
        default:
            // All six values are handed on, since the count a call needs is not known here; the
            // kernel uses those that belong to the call.
            return RealCalls().syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

// ---- Paths under /sys and /dev ------------------------------------------

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    // The function-local static makes this one lookup per process. The wrappers below do the same
    // for functions that are not in the Real table.
    static auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
    return real(Path(path).c_str(), mode);
}
__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    static auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
    return real(Path(path).c_str(), mode);
}

__attribute__((visibility("default"))) DIR* opendir(const char* path) {
    static auto real = Next<DIR* (*)(const char*)>("opendir");
    // Where the fake root has the directory, the listing shows its entries alone; the machine's
    // own are not merged in.
    return real(Path(path).c_str());
}

__attribute__((visibility("default"))) int access(const char* path, int how) {
    static auto real = Next<int (*)(const char*, int)>("access");
    return real(Path(path).c_str(), how);
}

__attribute__((visibility("default"))) int faccessat(int dirfd, const char* path, int how, int flags) {
    static auto real = Next<int (*)(int, const char*, int, int)>("faccessat");
    // The directory handle can stay as it is: Remap changes paths under /sys or /dev, which are
    // absolute, and for those the handle is ignored.
    return real(dirfd, Path(path).c_str(), how, flags);
}

__attribute__((visibility("default"))) ssize_t readlink(const char* path, char* out, size_t size) {
    static auto real = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    // The result needs no Unmap, because the links in the fake tree are written as relative ones
    // and do not contain the fake root.
    return real(Path(path).c_str(), out, size);
}

__attribute__((visibility("default"))) char* realpath(const char* path, char* resolved) {
    static auto real = Next<char* (*)(const char*, char*)>("realpath");
    const std::string p = Path(path);
    // The C library allocates this first result, because it still carries the fake root in front
    // and can be longer than what the caller gets.
    char* full = real(p.c_str(), nullptr);
    if (!full) return nullptr;
    // Without this the caller would see the fake root in the result, and later comparisons with
    // /sys or /dev prefixes would fail.
    const std::string back = F().Unmap(full);
    std::free(full);
    // The caller's buffer is taken to be PATH_MAX bytes including the final zero, so the longest
    // text that fits is PATH_MAX - 1.
    if (back.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // With no buffer given, realpath returns memory that the caller frees, hence the copy from
    // malloc.
    if (!resolved) return strdup(back.c_str());
    std::memcpy(resolved, back.c_str(), back.size() + 1);
    return resolved;
}

// One body serves the plain and the 64 names, and #name gives dlsym the matching symbol. A
// remapped path that differs from the given one shows that the fake root has the file, and only
// then may NodeStat turn the answer into a device. The cast relies on stat and stat64 having the
// same layout, as on 64-bit Linux.
#define FAKE_STAT(name, type)                                                                                \
    __attribute__((visibility("default"))) int name(const char* path, struct type* st) {                     \
        static auto real = Next<int (*)(const char*, struct type*)>(#name);                                  \
        const int r = real(Path(path).c_str(), st);                                                          \
        if (r == 0 && F().Remap(path) != path) fake_uvc::NodeStat(path, reinterpret_cast<struct stat*>(st)); \
        return r;                                                                                            \
    }
FAKE_STAT(stat, stat)
FAKE_STAT(lstat, stat)
FAKE_STAT(stat64, stat64)
FAKE_STAT(lstat64, stat64)

__attribute__((visibility("default"))) int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    static auto real = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    // Only an absolute path can lie under /sys or /dev, so a relative one goes on untouched with
    // its directory handle.
    return real(dirfd, path[0] == '/' ? Path(path).c_str() : path, st, flags);
}
__attribute__((visibility("default"))) int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
    static auto real = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return real(dirfd, path[0] == '/' ? Path(path).c_str() : path, st, flags);
}

__attribute__((visibility("default"))) int fstat(int fd, struct stat* st) {
    static auto real = Next<int (*)(int, struct stat*)>("fstat");
    // Fstat gives 1 for a fake handle whose own fstat holds, and the real call then answers for
    // it.
    if (F().IsFake(fd) && F().Fstat(fd, st) == 0) return 0;
    return real(fd, st);
}
__attribute__((visibility("default"))) int fstat64(int fd, struct stat64* st) {
    static auto real = Next<int (*)(int, struct stat64*)>("fstat64");
    if (F().IsFake(fd) && F().Fstat(fd, reinterpret_cast<struct stat*>(st)) == 0) return 0;
    return real(fd, st);
}

}  // extern "C"
