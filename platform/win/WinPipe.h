#pragma once
// Message-mode named pipes on SOCK_SEQPACKET Unix sockets (message boundaries
// kept). Pipe "\\.\pipe\NAME" is the socket RuntimePathForPipe(NAME).
//
// Server: CreateNamedPipe makes one instance; instances of one name in a
// process share one listening socket. ConnectNamedPipe takes one client into
// the instance (only peers of the own user: others are closed and logged),
// ReadFile/WriteFile move one message each, DisconnectNamedPipe drops the
// client, CloseHandle ends the instance (the last one closes the socket).
// Client: CreateFile("\\.\pipe\NAME", ...) connects; WaitNamedPipe waits
// for room; ReadFile/WriteFile/TransactNamedPipe; CloseHandle.
//
// Handles are closed with CloseHandle (WinSync.h). Calls block: an
// OVERLAPPED argument is accepted and ignored. A zero-length write sends
// nothing.
#include "platform/win/WinSync.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string>
#include <sys/types.h>

inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;

inline constexpr DWORD PIPE_ACCESS_INBOUND = 0x1;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x2;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;  // accepted, ignored
inline constexpr DWORD PIPE_TYPE_BYTE = 0x0;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 0x4;
inline constexpr DWORD PIPE_READMODE_BYTE = 0x0;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 0x2;
inline constexpr DWORD PIPE_WAIT = 0x0;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x0;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFFu;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD OPEN_EXISTING = 3;

// ---- server side ----

// One pipe instance. Message type only (other modes fail with
// ERROR_INVALID_PARAMETER). maxInstances bounds the queue of clients not yet
// taken (PIPE_UNLIMITED_INSTANCES: the system's maximum); a client finding it
// full gets ERROR_PIPE_BUSY. A socket file left by a dead server is replaced;
// one that another live server listens on is not (ERROR_ACCESS_DENIED).
// Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateNamedPipe(const std::string& name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                       DWORD inBufferSize, DWORD defaultTimeoutMs, LPVOID security);

// Waits until a client of the own user is connected to the instance: TRUE;
// FALSE with ERROR_PIPE_CONNECTED when one already is, ERROR_TIMEOUT after
// timeoutMs, ERROR_OPERATION_ABORTED after CancelIoEx.
BOOL ConnectNamedPipeWithTimeout(HANDLE pipe, DWORD timeoutMs);
// The same without time limit (overlapped is ignored).
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped = nullptr);

// Drops the instance's client; the instance can connect again.
BOOL DisconnectNamedPipe(HANDLE pipe);

// Ends a ConnectNamedPipe/ReadFile waiting on the handle in another thread
// (it fails with ERROR_OPERATION_ABORTED). overlapped is ignored.
BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED overlapped = nullptr);

// Where refused peers and other server-side failures are reported
// (default: one line on stderr). Thread-safe; an empty function restores it.
using PipeLogHook = std::function<void(const std::string& line)>;
void SetPipeLogHook(PipeLogHook hook);

// The peer rule of the servers: only the own user.
bool PipePeerAllowed(uid_t peerUid, uid_t ownUid);

// ---- client side ----

// Opens "\\.\pipe\NAME" (other paths: ERROR_INVALID_PARAMETER). Fails with
// ERROR_FILE_NOT_FOUND when no server listens, ERROR_PIPE_BUSY when its queue
// is full. access, share, security, flags and templ are accepted and ignored;
// creation must be OPEN_EXISTING.
HANDLE CreateFile(const std::string& path, DWORD access, DWORD share, LPVOID security, DWORD creation, DWORD flags,
                  HANDLE templ);

// Waits until the pipe can take a client: TRUE; FALSE with
// ERROR_FILE_NOT_FOUND at once when the pipe does not exist, ERROR_SEM_TIMEOUT
// after timeoutMs (NMPWAIT_USE_DEFAULT_WAIT: 2,000 ms).
BOOL WaitNamedPipe(const std::string& name, DWORD timeoutMs);

// Message read mode is the only mode; the call checks the handle and succeeds.
BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD* maxCollectionCount, DWORD* collectDataTimeout);

// ---- both sides ----

// Read and write time-outs of a pipe handle (default INFINITE for both).
// A read or write that runs out fails with ERROR_SEM_TIMEOUT.
BOOL SetPipeTimeouts(HANDLE pipe, DWORD readTimeoutMs, DWORD writeTimeoutMs);

// Writes one message (all of it or nothing).
BOOL WriteFile(HANDLE pipe, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped = nullptr);

// Reads one message. When it is longer than the buffer, the buffer is filled,
// FALSE comes back with ERROR_MORE_DATA, and the next read continues the same
// message. A closed peer gives ERROR_BROKEN_PIPE.
BOOL ReadFile(HANDLE pipe, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped = nullptr);

// Waits until the peer has read every message written on the handle (or has
// gone), bounded by the write time-out.
BOOL FlushFileBuffers(HANDLE pipe);

// Writes a request and reads the reply message (ERROR_MORE_DATA as ReadFile).
BOOL TransactNamedPipe(HANDLE pipe, LPCVOID in, DWORD inSize, LPVOID out, DWORD outSize, DWORD* bytesRead,
                       LPOVERLAPPED overlapped = nullptr);

// Connects (waiting up to timeoutMs while busy), transacts, closes.
BOOL CallNamedPipe(const std::string& name, LPCVOID in, DWORD inSize, LPVOID out, DWORD outSize, DWORD* bytesRead,
                   DWORD timeoutMs);
