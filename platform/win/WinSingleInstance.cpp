/*
 * Lets the first process of an application hold a named mutex and answer raise requests on a Unix
 * socket, while a later one finds the mutex taken and sends its window title there. Acquire
 * settles who is first and then calls Listen, which binds the socket and starts a thread running
 * Serve. AskFirstToRaise is the other end: it connects, sends one title and waits for the reply.
 * Release stops the thread before closing the mutex, so the name is not given up while the old
 * listener still runs.
 */
#include "platform/win/WinSingleInstance.h"

#include "platform/win/WinRuntime.h"
#include "platform/win/WinSync.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxTitle = 4096;
constexpr char kReply[] = "OK";
constexpr int kRequestTimeoutMs = 1000;

std::string SocketPath(const std::string& appName) { return RuntimePathForObject(appName, ".instance"); }

// False for an empty path, which is what an unusable name yields, and for one that leaves no room
// for the terminator in sun_path.
bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsOwnUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Splits ms into seconds and microseconds: 1500 gives 1 s and 500000 us.
void SetTimeouts(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

}  // namespace

struct SingleInstance::Impl {
    HANDLE mutex = nullptr;
    int listenFd = -1;
    // A byte written to the second end wakes the poll in Serve.
    int stopPipe[2] = {-1, -1};
    std::string path;
    ino_t socketInode = 0;  // of the socket we bound, to remove only our own
    std::thread listener;
    RaiseCallback onRaise;

    void Serve() {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Stop is looked at first, so a waiting client cannot delay it.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            HandleClient(client);
            ::close(client);
        }
    }

    void HandleClient(int client) {
        if (!PeerIsOwnUser(client)) return;  // another user's process: refused
        SetTimeouts(client, kRequestTimeoutMs);
        char buf[kMaxTitle];
        // SOCK_SEQPACKET keeps message bounds, so one recv takes the whole title; the timeout
        // keeps a silent client from holding up the thread.
        ssize_t n = ::recv(client, buf, sizeof(buf), 0);
        if (n < 0) return;
        // The reply goes out after the callback returns, so a slow callback holds up the second
        // start. The callback must not call Release, which would join the thread it runs on.
        if (onRaise) onRaise(std::string(buf, static_cast<std::size_t>(n)));
        ::send(client, kReply, sizeof(kReply) - 1, MSG_NOSIGNAL);
    }

    void StopListening() {
        // The thread must end before the descriptors it polls are closed.
        if (listener.joinable()) {
            char c = 0;
            (void)!::write(stopPipe[1], &c, 1);
            listener.join();
        }
        if (listenFd >= 0) {
            // A successor may have bound a new socket there (a restart).
            struct stat st {};
            if (socketInode && ::lstat(path.c_str(), &st) == 0 && st.st_ino == socketInode) ::unlink(path.c_str());
            ::close(listenFd);
            listenFd = -1;
            socketInode = 0;
        }
        for (int& fd : stopPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
};

SingleInstance::SingleInstance() : impl_(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Result SingleInstance::Acquire(const std::string& appName, RaiseCallback onRaise) {
    Release();
    HANDLE mutex = CreateMutex(nullptr, TRUE, appName.c_str());
    if (!mutex) return Result::Failed;
    // CreateMutex also returns a handle when the mutex already exists, so only the last error
    // tells the cases apart, and that extra handle must be closed.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::AlreadyRunning;
    }
    impl_->mutex = mutex;
    Listen(appName, std::move(onRaise));  // without it only raising is lost
    return Result::First;
}

bool SingleInstance::Listen(const std::string& appName, RaiseCallback onRaise) {
    impl_->StopListening();
    Impl& d = *impl_;
    d.path = SocketPath(appName);
    sockaddr_un addr;
    if (!FillAddress(d.path, &addr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::pipe2(d.stopPipe, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    d.listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (d.listenFd < 0) {
        // The error is stored before the cleanup, whose calls may change errno.
        SetLastErrorFromErrno(errno);
        d.StopListening();
        return false;
    }
    ::unlink(d.path.c_str());  // left by an instance that crashed; the mutex is ours
    if (::bind(d.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(d.listenFd, 4) != 0) {
        SetLastErrorFromErrno(errno);
        d.StopListening();
        return false;
    }
    struct stat st {};
    if (::lstat(d.path.c_str(), &st) == 0) d.socketInode = st.st_ino;
    // Set before the thread starts, since the thread reads it without a lock.
    d.onRaise = std::move(onRaise);
    d.listener = std::thread([&d] { d.Serve(); });
    return true;
}

void SingleInstance::Release() {
    impl_->StopListening();
    if (impl_->mutex) {
        CloseHandle(impl_->mutex);
        impl_->mutex = nullptr;
    }
}

HANDLE SingleInstance::MutexHandle() const { return impl_->mutex; }

bool SingleInstance::AskFirstToRaise(const std::string& appName, const std::string& title, DWORD timeoutMs) {
    sockaddr_un addr;
    if (!FillAddress(SocketPath(appName), &addr) || title.size() > kMaxTitle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is checked after a failed connect, so even a timeoutMs of 0 gets one try.
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A zero timeval would mean no timeout at all, so at least 100 ms are given even when
            // the connect came right at the deadline.
            SetTimeouts(fd, static_cast<int>(std::max<long long>(left, 100)));
            // One byte larger than the two of OK, so a longer answer is received as 3 bytes and
            // refused.
            char reply[sizeof(kReply)] = {};
            bool ok = PeerIsOwnUser(fd) && ::send(fd, title.data(), title.size(), MSG_NOSIGNAL) >= 0 &&
                      ::recv(fd, reply, sizeof(reply), 0) == static_cast<ssize_t>(sizeof(kReply) - 1) &&
                      std::memcmp(reply, kReply, sizeof(kReply) - 1) == 0;
            if (!ok) SetLastErrorFromErrno(errno ? errno : EPROTO);
            ::close(fd);
            return ok;
        }
        // Kept because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        // The first instance may not listen yet: try again until the deadline.
        if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) || Clock::now() >= deadline) {
            SetLastErrorFromErrno(err);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
