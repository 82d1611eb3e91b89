#pragma once
// Synchronisation: handles and waits, critical sections, events, mutexes
// (named ones are flock'd lock files in the runtime folder), threads and
// interlocked operations.
#include "platform/win/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>

using ULONG_PTR = std::uintptr_t;
using PVOID = void*;
using BOOLEAN = BYTE;
using LPSECURITY_ATTRIBUTES = void*;  // accepted and ignored
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;

// Overlapped-I/O block; hEvent is an event handle of this layer.
struct OVERLAPPED {
    ULONG_PTR Internal = 0;
    ULONG_PTR InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};
using LPOVERLAPPED = OVERLAPPED*;

// ---- Handles -------------------------------------------------------------
// Every HANDLE of this layer (events, mutexes, threads, processes, pipes,
// files, ports, timers) names a WinObject in a process-wide table: make one
// with RegisterHandle, find it with LookupHandleAs<T>, and let CloseHandle
// (defined once, in WinSync.cpp) remove it; the object's destructor frees
// what it holds (descriptors, sockets). A stale or foreign handle fails with
// ERROR_INVALID_HANDLE instead of crashing, and an object stays alive while
// a wait or a call on it is in progress. Pseudo handles (such as
// GetCurrentProcess()) come from RegisterPermanentHandle: CloseHandle of one
// returns TRUE and keeps it.
//
// Waitable objects keep their state under one process-wide wait lock and
// change it through UpdateState(), which wakes every waiter. An object that
// learns of its changes only by asking (a child process, a lock held by
// another process) returns a poll interval from PollIntervalMs().
class WinObject {
public:
    virtual ~WinObject() = default;

    // Whether WaitFor* accepts this object at all.
    virtual bool Waitable() const { return false; }
    // Called with the wait lock held, on the waiting thread.
    virtual bool IsSignaledLocked() { return false; }
    // Called with the wait lock held when a wait is satisfied by this object
    // (an auto-reset event resets, a mutex becomes owned by the waiter).
    virtual void OnWaitSatisfiedLocked() {}
    // INFINITE when every change comes through UpdateState(). Called with
    // the wait lock held.
    virtual DWORD PollIntervalMs() const { return INFINITE; }
    // Called by CloseHandle when the handle leaves the table, while other
    // threads may still hold the object (a port wakes its blocked readers).
    virtual void OnHandleClosed() {}

    // The wait lock, for reading state that waits look at.
    static std::mutex& WaitLock();

protected:
    // Runs change() under the wait lock, then wakes every waiter.
    static void UpdateState(const std::function<void()>& change);
};

// Enters obj into the handle table; never returns null or
// INVALID_HANDLE_VALUE (null only when obj is null).
HANDLE RegisterHandle(std::shared_ptr<WinObject> obj);
HANDLE RegisterPermanentHandle(std::shared_ptr<WinObject> obj);
// The object of a handle, or null (GetLastError() == ERROR_INVALID_HANDLE).
std::shared_ptr<WinObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    auto obj = std::dynamic_pointer_cast<T>(LookupHandle(h));
    if (!obj) SetLastError(ERROR_INVALID_HANDLE);
    return obj;
}
// Removes the handle; the object goes when its last user lets go.
BOOL CloseHandle(HANDLE h);

// WAIT_OBJECT_0 (+index), WAIT_TIMEOUT or WAIT_FAILED (GetLastError() set).
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Critical sections ---------------------------------------------------
// Recursive, like Windows. Initialize before use, Delete when done.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// Holds a critical section for its scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~CriticalSectionLock() { LeaveCriticalSection(cs_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

// ---- Events --------------------------------------------------------------
// A named event is shared inside this process by name (a second CreateEvent
// of the name returns a handle to it with ERROR_ALREADY_EXISTS).
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- Mutexes -------------------------------------------------------------
// Unnamed: an in-process recursive mutex owned by threads.
// Named: also the lock file NAME.lock in the runtime folder, flock'd by the
// handle that created the mutex first, for as long as that handle is open;
// the kernel drops the lock when the process ends, crash included. When
// another handle (this or another process) holds it, CreateMutex still
// returns a handle and GetLastError() is ERROR_ALREADY_EXISTS; waiting on
// such a handle takes the lock once the holder lets go. Ownership by threads
// (initialOwner, waits, ReleaseMutex) works as for unnamed mutexes.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, const char* name);
// A handle when some handle holds the named mutex, else null with
// ERROR_FILE_NOT_FOUND.
HANDLE OpenMutex(DWORD desiredAccess, BOOL inheritHandle, const char* name);
// True when some handle, of any process, holds the named mutex.
bool IsNamedMutexHeld(const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- Threads -------------------------------------------------------------
// The kernel thread id of the calling thread (never 0).
DWORD GetCurrentThreadId();

// Starts a thread; the handle is signalled when it ends. stackSize and flags
// are ignored (no suspended start). threadId, when given, receives the id
// before the thread runs.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, std::size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* threadId);
// The same for a function object; its result is the exit code.
HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId = nullptr);
// STILL_ACTIVE (259, WinProcess.h) while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// ---- Interlocked ---------------------------------------------------------
// Sequentially consistent; the results are the new values (Exchange and
// CompareExchange return the old one), as on Windows.
LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
// The same on std::atomic counters.
LONG InterlockedIncrement(std::atomic<LONG>* value);
LONG InterlockedDecrement(std::atomic<LONG>* value);
LONG InterlockedExchange(std::atomic<LONG>* target, LONG value);
