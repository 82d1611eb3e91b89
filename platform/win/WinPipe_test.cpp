/*
 * Exercises the named pipe calls over real sockets, with server and client mostly in one process
 * and a forked child where a second user is needed. A server instance comes first, since it makes
 * the socket that clients connect to. A client's open then succeeds as soon as it is queued, so
 * one thread can open the client first and accept it afterwards; threads appear where two sides
 * have to block at once. Failures are checked in pairs, the return value and then GetLastError,
 * with no pipe call in between that could replace the error.
 */
#include "platform/win/WinPipe.h"

#include "platform/win/WinRuntime.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The process id keeps parallel test runs apart and the atomic counter keeps calls within one run
// apart. With base "busy", process 4711 and a first call, the result is \\.\pipe\busy_4711_0.
std::string UniqueName(const char* base) {
    static std::atomic<int> counter{0};
    return std::string("\\\\.\\pipe\\") + base + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Failure comes back as INVALID_HANDLE_VALUE with the last error untouched, so callers can test
// for an expected refusal as well as for success.
HANDLE MakeServer(const std::string& name, DWORD maxInstances = PIPE_UNLIMITED_INSTANCES) {
    return CreateNamedPipe(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, maxInstances, 0x40000, 0x40000, 2000,
                           nullptr);
}

HANDLE OpenClient(const std::string& name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(NamedPipe, KeepsMessageBoundariesAndReportsMoreData) {
    const std::string name = UniqueName("bounds");
    HANDLE server = MakeServer(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = OpenClient(name);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    // The client is already in the listening queue here, so this takes it without a second thread.
    ASSERT_TRUE(ConnectNamedPipeWithTimeout(server, 2000)) << GetLastError();
    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));

    DWORD n = 0;
    ASSERT_TRUE(WriteFile(client, "first", 5, &n));
    EXPECT_EQ(n, 5u);
    // Both messages are sent before anything is read. On a byte stream the first read could return
    // "firstsecond!"; the 64-byte buffer leaves room for that, so getting just "first" proves the
    // boundary.
    ASSERT_TRUE(WriteFile(client, "second!", 7, &n));

    char buf[64] = {};
    ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), "first");
    // A buffer shorter than the message: the rest waits for the next read.
    EXPECT_FALSE(ReadFile(server, buf, 3, &n));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(std::string(buf, n), "sec");
    // Four of the seven bytes of "second!" are left. Two fit, so the call still fails with
    // ERROR_MORE_DATA; the read after it takes the last two and succeeds because the message is
    // then used up.
    EXPECT_FALSE(ReadFile(server, buf, 2, &n));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(std::string(buf, n), "on");
    ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), "d!");

    // Records of the image server's sizes travel whole, both ways.
    std::vector<unsigned char> request(8436), reply(312), got(0x40000);
    // The pattern takes on all 256 byte values before it repeats, so shifted or lost data shows in
    // the comparison. The cast keeps the low byte: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<unsigned char>(255 - i);
    ASSERT_TRUE(WriteFile(client, request.data(), static_cast<DWORD>(request.size()), &n));
    ASSERT_TRUE(ReadFile(server, got.data(), static_cast<DWORD>(got.size()), &n));
    ASSERT_EQ(n, request.size());
    EXPECT_EQ(0, std::memcmp(got.data(), request.data(), n));
    ASSERT_TRUE(WriteFile(server, reply.data(), static_cast<DWORD>(reply.size()), &n));
    ASSERT_TRUE(ReadFile(client, got.data(), static_cast<DWORD>(got.size()), &n));
    ASSERT_EQ(n, reply.size());
    EXPECT_EQ(0, std::memcmp(got.data(), reply.data(), n));

    EXPECT_TRUE(CloseHandle(client));
    EXPECT_FALSE(ReadFile(server, buf, sizeof buf, &n));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_TRUE(CloseHandle(server));
    // The last instance removes its socket: the pipe is gone.
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The image server's shape: one instance per client, one request each,
// a new instance listening before the request is served.
TEST(NamedPipe, ServesOneRequestPerConnection) {
    const std::string name = UniqueName("serve");
    constexpr int kClients = 6;
    std::atomic<bool> stop{false};
    // Made before any client thread starts, because a client that finds no listening socket fails
    // with ERROR_FILE_NOT_FOUND instead of waiting.
    HANDLE first = MakeServer(name);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
    std::thread server([&] {
        HANDLE instance = first;
        std::vector<std::thread> workers;
        while (!stop) {
            // The 50 ms limit lets the loop look at stop again when no client comes; a connect
            // without limit would keep the thread from ending.
            if (!ConnectNamedPipeWithTimeout(instance, 50)) continue;
            // The new instance must exist before the worker closes the old one. Closing the last
            // instance removes the socket, and clients arriving then would find no pipe.
            HANDLE next = MakeServer(name);
            // The handle is captured by value because the loop moves instance on to the next one
            // while this worker still runs.
            workers.emplace_back([instance] {
                char buf[3236];
                DWORD n = 0;
                if (ReadFile(instance, buf, sizeof buf, &n) && n == sizeof buf) {
                    char reply[276] = {};
                    std::memcpy(reply, "[RE]", 4);
                    std::memcpy(reply + 4, buf + 4, 4);
                    WriteFile(instance, reply, sizeof reply, &n);
                    // Waits until the client has read the reply, so that the disconnect below
                    // cannot overtake it.
                    FlushFileBuffers(instance);
                }
                DisconnectNamedPipe(instance);
                CloseHandle(instance);
            });
            instance = next;
        }
        for (auto& w : workers) w.join();
        // The instance left over was never handed to a worker, so the accepting thread closes it.
        CloseHandle(instance);
    });

    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            char request[3236] = {};
            std::memcpy(request, "[OP]", 4);
            // Bytes 4 to 7 carry the client's number, which the server copies to the same place in
            // its reply. A reply delivered to the wrong client therefore shows as a different
            // number.
            std::memcpy(request + 4, &i, 4);
            char reply[0x400] = {};
            DWORD n = 0;
            // The time limit covers waiting while the queue is full. A failed call just leaves
            // good unchanged, which the count after the joins reveals.
            if (!CallNamedPipe(name, request, sizeof request, reply, sizeof reply, &n, 2000)) return;
            int echoed = -1;
            std::memcpy(&echoed, reply + 4, 4);
            if (n == 276 && std::memcmp(reply, "[RE]", 4) == 0 && echoed == i) ++good;
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(good.load(), kClients);

    // After its reply the server has closed the connection: a second
    // request on it finds the pipe broken.
    HANDLE client = OpenClient(name);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    char request[3236] = {}, reply[512];
    DWORD n = 0;
    ASSERT_TRUE(TransactNamedPipe(client, request, sizeof request, reply, sizeof reply, &n));
    EXPECT_EQ(n, 276u);
    EXPECT_FALSE(ReadFile(client, reply, sizeof reply, &n));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    CloseHandle(client);
    // Set only after the last client is done; the server thread sees it after its current wait of
    // at most 50 ms.
    stop = true;
    server.join();
}

TEST(NamedPipe, ClientErrorsBusyAndWaits) {
    const std::string name = UniqueName("busy");
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipe(name, 100));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFile("/tmp/not-a-pipe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // One instance and nobody accepting: the first client waits in the
    // queue, the next one finds the pipe busy.
    HANDLE server = MakeServer(name, 1);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Waiting does not use up the single place: the open that follows still gets it.
    EXPECT_TRUE(WaitNamedPipe(name, 100));
    HANDLE queued = OpenClient(name);
    ASSERT_NE(queued, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitNamedPipe(name, 150));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // The bound is 10 ms below the requested 150 to allow for coarse clock ticks, yet high enough
    // to show that the call really waited.
    EXPECT_GE(GetTickCount64() - start, 140u);

    // Taking the queued client frees the place: a waiter gets through.
    std::thread accept([&] { ConnectNamedPipeWithTimeout(server, 2000); });
    EXPECT_TRUE(WaitNamedPipe(name, 2000));
    accept.join();
    HANDLE next = OpenClient(name);
    EXPECT_NE(next, INVALID_HANDLE_VALUE);
    CloseHandle(next);
    CloseHandle(queued);
    CloseHandle(server);
}

TEST(NamedPipe, TimeoutsAndCancel) {
    const std::string name = UniqueName("timeouts");
    HANDLE server = MakeServer(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ConnectNamedPipeWithTimeout(server, 30));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    // The delay gives the main thread time to block in ConnectNamedPipe, which has no time limit
    // and ends here only through the cancel.
    std::thread canceller([&] {
        Sleep(30);
        CancelIoEx(server);
    });
    EXPECT_FALSE(ConnectNamedPipe(server));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    canceller.join();

    // A timed-out and a cancelled connect leave the instance usable: the same handle now takes a
    // client.
    HANDLE client = OpenClient(name);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ConnectNamedPipeWithTimeout(server, 1000));
    EXPECT_FALSE(ConnectNamedPipeWithTimeout(server, 10));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
    // The server sends nothing in this test, so with the default INFINITE the read below would
    // never return.
    ASSERT_TRUE(SetPipeTimeouts(client, 30, 30));
    char buf[16];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(client, buf, sizeof buf, &n));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    CloseHandle(client);
    CloseHandle(server);
}

TEST(NamedPipe, ReplacesAStaleSocketButNotALiveServer) {
    const std::string name = UniqueName("stale");
    // The raw socket below must be bound to exactly the path that the pipe calls derive from this
    // name.
    const std::string path = RuntimePathForPipe(name);
    ASSERT_FALSE(path.empty());
    // Another server (not of this process's pipes) listens on the socket.
    int other = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct supplies the
    // terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    EXPECT_EQ(MakeServer(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE toOther = OpenClient(name);
    EXPECT_NE(toOther, INVALID_HANDLE_VALUE) << "the live server's socket must stay";
    CloseHandle(toOther);

    // It dies and leaves its socket file behind.
    ::close(other);
    // Closing a bound Unix socket does not remove its file. This confirms that the file is still
    // there, so the checks below cover a dead socket and not merely a missing path.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipe(name, 50));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Binding to an existing path fails, so success here shows that the leftover file was
    // replaced.
    HANDLE server = MakeServer(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = OpenClient(name);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(client);
    CloseHandle(server);
}

TEST(NamedPipe, PeerRuleIsTheOwnUser) {
    EXPECT_TRUE(PipePeerAllowed(1000, 1000));
    EXPECT_TRUE(PipePeerAllowed(0, 0));
    // Root gets no exception: the two ids have to be equal.
    EXPECT_FALSE(PipePeerAllowed(0, 1000));
    EXPECT_FALSE(PipePeerAllowed(1001, 1000));
    EXPECT_FALSE(PipePeerAllowed(65534, 0));
}

// Makes path reachable for another user for the test's lifetime.
void OpenUpFolders(const std::string& path, std::vector<std::pair<std::string, mode_t>>* saved) {
    std::string dir = path.substr(0, path.rfind('/'));
    // Walks from the parent folder up to the root, where the string becomes empty: /a/b, then /a,
    // then "". This relies on an absolute path.
    while (!dir.empty()) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 0001) == 0) {
            // Only folders that others cannot enter are changed and recorded. A mode of 0700 is
            // saved and becomes 0711, which allows passing through but not listing.
            saved->emplace_back(dir, st.st_mode & 07777);
            ::chmod(dir.c_str(), (st.st_mode & 07777) | 0111);
        }
        dir = dir.substr(0, dir.rfind('/'));
    }
}

TEST(NamedPipe, RefusesAClientOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    const std::string name = UniqueName("peer");
    HANDLE server = MakeServer(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string path = RuntimePathForPipe(name);
    // The runtime folder keeps other users out; open it up so that the
    // server's own check is what refuses.
    std::vector<std::pair<std::string, mode_t>> saved;
    // Connecting needs search permission on each folder of the path and write permission on the
    // socket file, hence this call and the chmod after it.
    OpenUpFolders(path, &saved);
    ::chmod(path.c_str(), 0666);
    std::mutex logMutex;
    std::vector<std::string> lines;
    SetPipeLogHook([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        lines.push_back(line);
    });

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused. The child leaves through _exit so that it does not run the test program's own
        // cleanup, and each failing step has its own exit code.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // Succeeds even though the server will refuse the peer, because the kernel queues the
        // connection before the server accepts it. The refusal shows only at the recv.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
        ::send(fd, "hello", 5, MSG_NOSIGNAL);
        char buf[8];
        // The server closes the connection unread: end of file or reset, no reply.
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 5);
    }
    // A refused peer does not count as a connection, so the call goes on waiting and runs into its
    // time limit.
    EXPECT_FALSE(ConnectNamedPipeWithTimeout(server, 300));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The hook holds references to logMutex and lines, so it is taken out before they go out of
    // scope.
    SetPipeLogHook(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused a client of user 65534"), std::string::npos) << lines[0];
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) ::chmod(it->first.c_str(), it->second);
    CloseHandle(server);
}

}  // namespace
