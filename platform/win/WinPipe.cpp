/*
 * Implements message-mode named pipes on Unix-domain SOCK_SEQPACKET sockets, whose records keep
 * the message boundaries. A server instance is a PipeObject that shares its name's Listener with
 * the other instances in the process and accepts one client at a time; a client end is a
 * PipeObject around a connected socket. The public functions turn a handle into its PipeObject and
 * call the method there, which reports failure as FALSE plus the last error. Sockets are
 * non-blocking, and waits for data, room or a client go through poll together with an eventfd, so
 * another thread can interrupt them. Both ends check the peer's uid before any data passes.
 */
#include "platform/win/WinPipe.h"

#include "platform/win/WinRuntime.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <linux/unix_diag.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kDefaultWaitMs = 2000;
constexpr int kSocketBuffer = 0x40000;
const std::string kPipePrefix = "\\\\.\\pipe\\";

std::mutex g_logMutex;
PipeLogHook g_logHook;

// Copies the hook under the lock and calls it outside, so a hook may itself call SetPipeLogHook
// without deadlocking.
void Log(const std::string& line) {
    PipeLogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        hook = g_logHook;
    }
    if (hook) {
        hook(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Turns an errno from a socket call into the last error. Would-block becomes the pipe time-out
// code and a shut-down socket a broken pipe; the rest goes through the general mapping.
BOOL FailSocket(int err) {
    if (err == EAGAIN || err == EWOULDBLOCK) return Fail(ERROR_SEM_TIMEOUT);
    if (err == ESHUTDOWN) return Fail(ERROR_BROKEN_PIPE);
    SetLastErrorFromErrno(err);
    return FALSE;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL. On Linux it has 108 bytes, so 107 characters
    // still fit and a longer path is refused, not cut to a different name.
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Milliseconds left until deadline (INFINITE stays INFINITE).
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs) : infinite_(timeoutMs == INFINITE), end_(GetTickCount64() + timeoutMs) {}
    int PollMs() const {
        if (infinite_) return -1;
        ULONGLONG now = GetTickCount64();
        // The cap keeps long timeouts inside poll's int: 3,000,000,000 ms would turn negative in
        // the cast, and poll takes a negative value as no limit.
        return now >= end_ ? 0 : static_cast<int>(std::min<ULONGLONG>(end_ - now, 1u << 30));
    }
    bool Expired() const { return !infinite_ && GetTickCount64() >= end_; }

private:
    bool infinite_;
    ULONGLONG end_;
};

// kNone: nobody listens on the path. kRoom and kFull: a listener exists and its queue can or
// cannot take another client. kUnknown: the kernel could not be asked, so callers need a fallback.
enum class ListenState { kNone, kRoom, kFull, kUnknown };

// Asks the kernel (sock_diag) about the socket listening on path: whether
// one exists and whether its queue of clients not yet taken has room.
ListenState QueryListener(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return ListenState::kNone;
    int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0) return ListenState::kUnknown;
    struct {
        nlmsghdr nlh;
        unix_diag_req req;
    } request{};
    request.nlh.nlmsg_len = sizeof request;
    request.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump request returns all listening Unix sockets over several datagrams, ended by
    // NLMSG_DONE; the right one is picked out below by inode and device.
    request.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.req.sdiag_family = AF_UNIX;
    request.req.udiag_states = 1u << 10;  // TCP_LISTEN
    request.req.udiag_show = UDIAG_SHOW_VFS | UDIAG_SHOW_RQLEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(nl);
        return ListenState::kUnknown;
    }
    // sock_diag reports the kernel's own device encoding, major shifted by 20 bits plus minor,
    // which differs from st_dev in user space. Device 8:1 becomes 0x800001. Comparing st_dev
    // directly would miss the socket.
    const std::uint32_t wantDev = (major(st.st_dev) << 20) | minor(st.st_dev);
    ListenState result = ListenState::kNone;
    bool done = false;
    alignas(nlmsghdr) char buf[16384];
    // Ends at NLMSG_DONE or on an error. The one-second poll and the cap on rounds keep a silent
    // or endless reply from hanging the caller.
    for (int rounds = 0; !done && rounds < 10000; ++rounds) {
        pollfd p{nl, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            result = ListenState::kUnknown;
            break;
        }
        ssize_t n = ::recv(nl, buf, sizeof buf, 0);
        if (n <= 0) {
            result = ListenState::kUnknown;
            break;
        }
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n));
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                result = ListenState::kUnknown;
                break;
            }
            auto* msg = static_cast<unix_diag_msg*>(NLMSG_DATA(h));
            int len = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *msg));
            bool match = false;
            std::uint32_t queued = 0, maxQueued = 0;
            for (rtattr* a = reinterpret_cast<rtattr*>(msg + 1); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == UNIX_DIAG_VFS && RTA_PAYLOAD(a) >= sizeof(unix_diag_vfs)) {
                    auto* vfs = static_cast<unix_diag_vfs*>(RTA_DATA(a));
                    match = vfs->udiag_vfs_ino == st.st_ino && vfs->udiag_vfs_dev == wantDev;
                } else if (a->rta_type == UNIX_DIAG_RQLEN && RTA_PAYLOAD(a) >= sizeof(unix_diag_rqlen)) {
                    auto* rq = static_cast<unix_diag_rqlen*>(RTA_DATA(a));
                    // For a listening socket these two fields hold the number of clients waiting
                    // and the backlog, not byte counts.
                    queued = rq->udiag_rqueue;
                    maxQueued = rq->udiag_wqueue;
                }
            }
            // The kernel refuses a client only once the queue exceeds the backlog, hence > and not
            // >=: with backlog 0 one client can wait, and the state is kFull when queued is 1.
            if (match && result != ListenState::kUnknown)
                result = queued > maxQueued ? ListenState::kFull : ListenState::kRoom;
        }
    }
    ::close(nl);
    return result;
}

// Connects a non-blocking SOCK_SEQPACKET socket to path: the descriptor, or
// -1 with errno.
int ConnectSocket(const std::string& path) {
    sockaddr_un addr{};
    if (!FillAddress(path, &addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Non-blocking, so a full listener queue makes connect fail at once with EAGAIN instead of
    // blocking; callers read that as a live but busy server.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Kept across close, which may change errno, because callers choose their error from it.
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Reads the credentials the kernel recorded for the other end: those of the connecting process on
// an accepted socket, those of the listening process on a client's. The outputs stay untouched on
// failure.
bool PeerUid(int fd, uid_t* uid, pid_t* pid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    *uid = cred.uid;
    *pid = cred.pid;
    return true;
}

// Asks for 256 KiB each way. The results are ignored: if the system grants less, the pipe works
// with smaller limits, and a message too big for the send buffer fails in Write with
// ERROR_INVALID_PARAMETER.
void SetBuffers(int fd) {
    int size = kSocketBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// The listening socket of one pipe name, shared by this process's instances.
class Listener {
public:
    Listener(int fd, std::string path, std::string name, ino_t ino, dev_t dev)
        : fd_(fd), path_(std::move(path)), name_(std::move(name)), ino_(ino), dev_(dev) {}
    ~Listener() {
        // Remove the socket file only while it is still ours.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == ino_ && st.st_dev == dev_) ::unlink(path_.c_str());
        ::close(fd_);
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

private:
    int fd_;
    std::string path_;
    std::string name_;
    ino_t ino_;
    dev_t dev_;
};

std::mutex g_listenersMutex;
// Keyed by socket path. The weak pointers let a listener die with its last instance; an expired
// entry stays until OpenListener replaces it.
std::map<std::string, std::weak_ptr<Listener>> g_listeners;

// Returns the live listener for path or creates one. The mutex is held throughout, so two threads
// creating the first instance of a name cannot both bind. maxInstances matters only to the call
// that creates the socket; later instances join it unchanged. Null with the last error set on
// failure.
std::shared_ptr<Listener> OpenListener(const std::string& name, const std::string& path, DWORD maxInstances) {
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    auto it = g_listeners.find(path);
    if (it != g_listeners.end()) {
        if (auto existing = it->second.lock()) return existing;
    }
    sockaddr_un addr{};
    if (!FillAddress(path, &addr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // Makes at most two tries. A socket file left by a dead server makes bind fail with
    // EADDRINUSE; it is removed and bind runs once more, and a second failure is final.
    for (int attempt = 0;; ++attempt) {
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        int err = errno;
        if (err != EADDRINUSE || attempt > 0) {
            ::close(fd);
            SetLastErrorFromErrno(err);
            return nullptr;
        }
        // A socket file is there: replace it only when nobody listens on it.
        struct stat st {};
        bool live;
        if (::lstat(path.c_str(), &st) != 0) {
            live = false;
        } else if (!S_ISSOCK(st.st_mode)) {
            live = true;  // not a socket: never ours to remove
        } else {
            ListenState state = QueryListener(path);
            if (state == ListenState::kUnknown) {
                int probe = ConnectSocket(path);
                // EAGAIN also proves a live server: its queue is just full. Removing its file
                // would cut it off from new clients.
                live = probe >= 0 || errno == EAGAIN;
                if (probe >= 0) ::close(probe);
            } else {
                live = state != ListenState::kNone;
            }
        }
        if (live) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        ::unlink(path.c_str());
    }
    ::chmod(path.c_str(), 0600);
    // The queue takes one client more than the backlog, so maxInstances 3 gives backlog 2 and room
    // for three waiting clients. Zero or the unlimited value asks for the system maximum.
    int backlog =
        maxInstances == 0 || maxInstances >= PIPE_UNLIMITED_INSTANCES ? SOMAXCONN : static_cast<int>(maxInstances) - 1;
    struct stat st {};
    // The mode was set before listen, so no client can connect while the file still has its
    // default permissions. The lstat records which file is ours for the Listener's destructor.
    if (::listen(fd, backlog) != 0 || ::lstat(path.c_str(), &st) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        ::close(fd);
        SetLastErrorFromErrno(err);
        return nullptr;
    }
    auto listener = std::make_shared<Listener>(fd, path, name, st.st_ino, st.st_dev);
    g_listeners[path] = listener;
    return listener;
}

// A pipe handle: a server instance (with its listener) or a client end.
class PipeObject : public WinObject {
public:
    explicit PipeObject(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) { Init(); }
    explicit PipeObject(int conn) : conn_(conn) { Init(); }
    ~PipeObject() override {
        if (conn_ >= 0) ::close(conn_);
        if (wake_ >= 0) ::close(wake_);
    }

    bool ok() const { return wake_ >= 0; }
    bool server() const { return listener_ != nullptr; }

    void OnHandleClosed() override {
        // Set before the wake, so a waiter that comes out of poll finds it and leaves the eventfd
        // signalled.
        closed_ = true;
        Wake();
    }
    void Cancel() { Wake(); }

    // Waits for one acceptable client. Refused or vanished clients do not end the wait, and the
    // deadline keeps running across them. A time-out gives ERROR_TIMEOUT here, while Read and
    // Write use ERROR_SEM_TIMEOUT.
    BOOL Connect(DWORD timeoutMs) {
        if (!server()) return Fail(ERROR_INVALID_PARAMETER);
        std::lock_guard<std::mutex> lock(mutex_);
        if (conn_ >= 0) return Fail(ERROR_PIPE_CONNECTED);
        Deadline deadline(timeoutMs);
        for (;;) {
            int ready = WaitReady(listener_->fd(), POLLIN, deadline);
            if (ready <= 0) return Fail(ready == 0 ? ERROR_TIMEOUT : ERROR_OPERATION_ABORTED);
            int fd = ::accept4(listener_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Instances share the listening socket, so another one may take the client between
                // poll and accept4; EAGAIN then just means wait again.
                if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
                return FailSocket(errno);
            }
            uid_t uid = 0;
            pid_t pid = 0;
            if (!PeerUid(fd, &uid, &pid) || !PipePeerAllowed(uid, ::geteuid())) {
                ::close(fd);
                // The log hook runs here with mutex_ held, so it must not read, write or
                // disconnect this same pipe.
                Log("pipe " + listener_->name() + ": refused a client of user " + std::to_string(uid) + " (pid " +
                    std::to_string(pid) + ")");
                continue;
            }
            SetBuffers(fd);
            conn_ = fd;
            return TRUE;
        }
    }

    // Ends the current client so that Connect can take the next one; succeeds without a client
    // too. Waits for a running Read or Write to give up mutex_.
    BOOL Disconnect() {
        if (!server()) return Fail(ERROR_INVALID_PARAMETER);
        std::lock_guard<std::mutex> lock(mutex_);
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
        // Otherwise the next client's first Read would return the tail of the previous client's
        // message.
        pending_.clear();
        pendingPos_ = 0;
        return TRUE;
    }

    // Returns one message per call. A message larger than the buffer comes in pieces, with
    // ERROR_MORE_DATA until the last: 10 bytes read through a 4-byte buffer give 4 and FALSE, 4
    // and FALSE, then 2 and TRUE. Leftovers are served before the socket is looked at, so they
    // remain readable after the peer has gone.
    BOOL Read(void* buffer, DWORD size, DWORD* bytesRead) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytesRead) *bytesRead = 0;
        if (pendingPos_ < pending_.size()) return TakePending(buffer, size, bytesRead);
        if (conn_ < 0) return Fail(server() ? ERROR_PIPE_LISTENING : ERROR_INVALID_HANDLE);
        Deadline deadline(readTimeoutMs_);
        for (;;) {
            int ready = WaitReady(conn_, POLLIN, deadline);
            if (ready <= 0) return Fail(ready == 0 ? ERROR_SEM_TIMEOUT : ERROR_OPERATION_ABORTED);
            // With MSG_PEEK and MSG_TRUNC and no buffer, this gives the full length of the next
            // message and leaves it queued.
            ssize_t length = ::recv(conn_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (length < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return FailSocket(errno);
            }
            if (length == 0) return Fail(ERROR_BROKEN_PIPE);  // the peer has gone
            if (static_cast<std::size_t>(length) <= size) {
                ssize_t n = ::recv(conn_, buffer, size, MSG_DONTWAIT);
                if (n < 0) return FailSocket(errno);
                if (n == 0) return Fail(ERROR_BROKEN_PIPE);
                if (bytesRead) *bytesRead = static_cast<DWORD>(n);
                return TRUE;
            }
            // recv on a SEQPACKET socket throws away what does not fit, so the whole message is
            // taken into pending_ and handed out from there.
            pending_.resize(static_cast<std::size_t>(length));
            ssize_t n = ::recv(conn_, pending_.data(), pending_.size(), MSG_DONTWAIT);
            if (n <= 0) {
                pending_.clear();
                return n == 0 ? Fail(ERROR_BROKEN_PIPE) : FailSocket(errno);
            }
            pending_.resize(static_cast<std::size_t>(n));
            pendingPos_ = 0;
            return TakePending(buffer, size, bytesRead);
        }
    }

    // Sends the buffer as one message, whole or not at all, so there is no partial write to
    // resume. It tries send first and waits for room only after EAGAIN.
    BOOL Write(const void* buffer, DWORD size, DWORD* bytesWritten) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytesWritten) *bytesWritten = 0;
        if (conn_ < 0) return Fail(server() ? ERROR_PIPE_LISTENING : ERROR_INVALID_HANDLE);
        // An empty record would look to the reader like the end of the connection, which Read
        // reports as a broken pipe; so nothing is sent.
        if (size == 0) return TRUE;
        Deadline deadline(writeTimeoutMs_);
        for (;;) {
            ssize_t n = ::send(conn_, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                if (bytesWritten) *bytesWritten = static_cast<DWORD>(n);
                return TRUE;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return errno == EMSGSIZE ? Fail(ERROR_INVALID_PARAMETER) : FailSocket(errno);
            int ready = WaitReady(conn_, POLLOUT, deadline);
            if (ready <= 0) return Fail(ready == 0 ? ERROR_SEM_TIMEOUT : ERROR_OPERATION_ABORTED);
        }
    }

    // Waits until the peer has read what was sent, so that a server can disconnect after its
    // reply. A peer that hangs up counts as done. The write timeout applies.
    BOOL Flush() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (conn_ < 0) return Fail(server() ? ERROR_PIPE_LISTENING : ERROR_INVALID_HANDLE);
        Deadline deadline(writeTimeoutMs_);
        // Nothing tells when the peer has read: look again after a short
        // wait that grows, and at once when the peer closes (a client
        // closes when it has its answer).
        long waitUs = 20;
        for (;;) {
            int unread = 0;
            // SIOCOUTQ reports how much sent data the peer has not yet taken; zero means all of it
            // was read.
            if (::ioctl(conn_, SIOCOUTQ, &unread) != 0) return FailSocket(errno);
            if (unread == 0) return TRUE;
            if (closed_) return Fail(ERROR_OPERATION_ABORTED);
            if (deadline.Expired()) return Fail(ERROR_SEM_TIMEOUT);
            pollfd p{conn_, POLLRDHUP, 0};
            const timespec wait{0, waitUs * 1000};
            if (::ppoll(&p, 1, &wait, nullptr) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR))) return TRUE;
            // Waits run 20, 40, 80 and so on up to 1280, then stay at 2000 microseconds: a quick
            // reader costs little delay, a slow one little CPU.
            waitUs = std::min(waitUs * 2, 2000L);
        }
    }

    void SetTimeouts(DWORD readMs, DWORD writeMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        readTimeoutMs_ = readMs;
        writeTimeoutMs_ = writeMs;
    }

private:
    static constexpr DWORD ERROR_PIPE_LISTENING = 536;

    void Init() { wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

    // The eventfd counter stays readable until it is read, so a wake that arrives just before poll
    // starts is not lost. A negative wake_ means Init failed; then this does nothing.
    void Wake() {
        std::uint64_t one = 1;
        if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    }

    // 1 when fd is ready, 0 on time-out, -1 when woken (cancel or close).
    int WaitReady(int fd, short events, const Deadline& deadline) {
        for (;;) {
            if (closed_) return -1;
            pollfd p[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
            int rc = ::poll(p, 2, deadline.PollMs());
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) return -1;
            // A wake wins over data that is ready at the same time.
            if (p[1].revents & POLLIN) {
                // A cancel is consumed, so it ends one wait and later calls work again. After a
                // close the counter stays set, so all later waits end as well.
                if (!closed_) {
                    std::uint64_t value;
                    (void)!::read(wake_, &value, sizeof value);
                }
                return -1;
            }
            if (rc == 0) return 0;
            // Also reached when poll reports only a hang-up or error; the socket call that follows
            // then yields the actual reason.
            return 1;
        }
    }

    // Copies the next piece of pending_. ERROR_MORE_DATA comes with a valid byte count, so callers
    // must use the data despite FALSE. The buffer is cleared once the last byte is out, which
    // sends the next Read back to the socket.
    BOOL TakePending(void* buffer, DWORD size, DWORD* bytesRead) {
        std::size_t left = pending_.size() - pendingPos_;
        std::size_t n = std::min<std::size_t>(left, size);
        if (n > 0) std::memcpy(buffer, pending_.data() + pendingPos_, n);
        pendingPos_ += n;
        if (bytesRead) *bytesRead = static_cast<DWORD>(n);
        if (pendingPos_ < pending_.size()) return Fail(ERROR_MORE_DATA);
        pending_.clear();
        pendingPos_ = 0;
        return TRUE;
    }

    std::shared_ptr<Listener> listener_;
    std::mutex mutex_;
    int conn_ = -1;
    int wake_ = -1;
    std::atomic<bool> closed_{false};
    std::vector<unsigned char> pending_;
    std::size_t pendingPos_ = 0;
    DWORD readTimeoutMs_ = INFINITE;
    DWORD writeTimeoutMs_ = INFINITE;
};

// The returned shared_ptr keeps the object and its descriptors alive for the running call, even if
// another thread closes the handle meanwhile.
std::shared_ptr<PipeObject> Pipe(HANDLE h) { return LookupHandleAs<PipeObject>(h); }

HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// Requires the very same user: root gets no exception in either direction.
bool PipePeerAllowed(uid_t peerUid, uid_t ownUid) { return peerUid == ownUid; }

void SetPipeLogHook(PipeLogHook hook) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logHook = std::move(hook);
}

// Needs an access direction and message type, the one type the sockets here provide. Buffer sizes,
// default timeout and security attributes are ignored, and the direction is not enforced later.
// Further calls with the same name give more instances on the same listener.
HANDLE CreateNamedPipe(const std::string& name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD, DWORD,
                       LPVOID) {
    if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || (pipeMode & PIPE_TYPE_MESSAGE) == 0)
        return FailHandle(ERROR_INVALID_PARAMETER);
    std::string path = RuntimePathForPipe(name);
    if (path.empty()) return FailHandle(GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER);
    std::string shortName = name.rfind(kPipePrefix, 0) == 0 ? name.substr(kPipePrefix.size()) : name;
    auto listener = OpenListener(shortName, path, maxInstances);
    if (!listener) return INVALID_HANDLE_VALUE;
    auto pipe = std::make_shared<PipeObject>(listener);
    if (!pipe->ok()) return FailHandle(SetLastErrorFromErrno(errno));
    return RegisterHandle(pipe);
}

BOOL ConnectNamedPipeWithTimeout(HANDLE pipe, DWORD timeoutMs) {
    auto obj = Pipe(pipe);
    return obj ? obj->Connect(timeoutMs) : FALSE;
}

// Blocks until a client comes, the handle is closed or CancelIoEx wakes it; the overlapped
// argument is ignored, so there is no asynchronous mode.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED) { return ConnectNamedPipeWithTimeout(pipe, INFINITE); }

BOOL DisconnectNamedPipe(HANDLE pipe) {
    auto obj = Pipe(pipe);
    return obj ? obj->Disconnect() : FALSE;
}

BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED) {
    auto obj = Pipe(handle);
    if (!obj) return FALSE;
    obj->Cancel();
    return TRUE;
}

// Opens only existing pipes, as a client; access, sharing and flags are ignored. It does not wait
// for a free instance: a full queue gives ERROR_PIPE_BUSY, which CallNamedPipe retries.
HANDLE CreateFile(const std::string& path, DWORD, DWORD, LPVOID, DWORD creation, DWORD, HANDLE) {
    if (path.rfind(kPipePrefix, 0) != 0 || creation != OPEN_EXISTING) return FailHandle(ERROR_INVALID_PARAMETER);
    std::string socketPath = RuntimePathForPipe(path);
    if (socketPath.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
    int fd = ConnectSocket(socketPath);
    if (fd < 0) {
        if (errno == EAGAIN) return FailHandle(ERROR_PIPE_BUSY);
        // ECONNREFUSED means a socket file without a listener, left by a server that has ended;
        // for the caller that is the same as no pipe.
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK) return FailHandle(ERROR_FILE_NOT_FOUND);
        return FailHandle(SetLastErrorFromErrno(errno));
    }
    // Only a server of the own user is spoken to.
    uid_t uid = 0;
    pid_t pid = 0;
    if (!PeerUid(fd, &uid, &pid) || !PipePeerAllowed(uid, ::geteuid())) {
        ::close(fd);
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    SetBuffers(fd);
    auto pipe = std::make_shared<PipeObject>(fd);
    if (!pipe->ok()) return FailHandle(SetLastErrorFromErrno(errno));
    return RegisterHandle(pipe);
}

// Checks the listener's queue every 10 ms until it has room. A missing listener fails at once and
// is not waited for. TRUE reserves nothing: another client may take the place before the caller
// connects.
BOOL WaitNamedPipe(const std::string& name, DWORD timeoutMs) {
    std::string path = RuntimePathForPipe(name);
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (timeoutMs == NMPWAIT_USE_DEFAULT_WAIT) timeoutMs = kDefaultWaitMs;
    Deadline deadline(timeoutMs);
    for (;;) {
        switch (QueryListener(path)) {
            case ListenState::kNone:
                return Fail(ERROR_FILE_NOT_FOUND);
            case ListenState::kRoom:
            // Without an answer from the kernel the caller goes on to open the pipe, and that
            // attempt gives the real result.
            case ListenState::kUnknown:
                return TRUE;
            case ListenState::kFull:
                break;
        }
        if (deadline.Expired()) return Fail(ERROR_SEM_TIMEOUT);
        Sleep(10);
    }
}

// Changes nothing: it checks the handle and accepts only message read mode, which is how these
// pipes already work. A null mode is accepted.
BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD*, DWORD*) {
    if (!Pipe(pipe)) return FALSE;
    if (mode && (*mode & PIPE_READMODE_MESSAGE) == 0) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

BOOL SetPipeTimeouts(HANDLE pipe, DWORD readTimeoutMs, DWORD writeTimeoutMs) {
    auto obj = Pipe(pipe);
    if (!obj) return FALSE;
    obj->SetTimeouts(readTimeoutMs, writeTimeoutMs);
    return TRUE;
}

BOOL WriteFile(HANDLE pipe, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED) {
    auto obj = Pipe(pipe);
    if (!obj) return FALSE;
    if (!buffer && bytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
    return obj->Write(buffer, bytesToWrite, bytesWritten);
}

BOOL ReadFile(HANDLE pipe, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED) {
    auto obj = Pipe(pipe);
    if (!obj) return FALSE;
    if (!buffer && bytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    return obj->Read(buffer, bytesToRead, bytesRead);
}

BOOL FlushFileBuffers(HANDLE pipe) {
    auto obj = Pipe(pipe);
    return obj ? obj->Flush() : FALSE;
}

// Writes one message and reads one reply, each under the pipe's own timeouts. If the reply exceeds
// outSize it returns FALSE with ERROR_MORE_DATA, and ReadFile on the handle gets the rest.
BOOL TransactNamedPipe(HANDLE pipe, LPCVOID in, DWORD inSize, LPVOID out, DWORD outSize, DWORD* bytesRead,
                       LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    DWORD written = 0;
    if (!WriteFile(pipe, in, inSize, &written)) return FALSE;
    return ReadFile(pipe, out, outSize, bytesRead);
}

// Opens, transacts once and closes. timeoutMs limits only the wait for a busy pipe; the exchange
// itself has no limit, as the new handle keeps its infinite timeouts. The rest of a reply larger
// than outSize is lost with the handle. The name may come with or without the pipe prefix.
BOOL CallNamedPipe(const std::string& name, LPCVOID in, DWORD inSize, LPVOID out, DWORD outSize, DWORD* bytesRead,
                   DWORD timeoutMs) {
    if (bytesRead) *bytesRead = 0;
    if (timeoutMs == NMPWAIT_USE_DEFAULT_WAIT) timeoutMs = kDefaultWaitMs;
    std::string path = name.rfind(kPipePrefix, 0) == 0 ? name : kPipePrefix + name;
    Deadline deadline(timeoutMs);
    HANDLE pipe;
    for (;;) {
        pipe = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        if (GetLastError() != ERROR_PIPE_BUSY) return FALSE;
        if (deadline.Expired()) return Fail(ERROR_SEM_TIMEOUT);
        Sleep(10);
    }
    BOOL ok = TransactNamedPipe(pipe, in, inSize, out, outSize, bytesRead);
    // Saved before CloseHandle, which may change the last error; the caller needs it to tell
    // ERROR_MORE_DATA from a real failure.
    DWORD err = GetLastError();
    CloseHandle(pipe);
    SetLastError(ok ? ERROR_SUCCESS : err);
    return ok;
}
