#pragma once
// Process-wide thread pool, completion queues (I/O completion port
// semantics) and timer-queue timers.
#include "platform/win/WinSync.h"
#include "platform/win/WinTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// ---- Work items ----------------------------------------------------------
inline constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
inline constexpr ULONG WT_EXECUTEINIOTHREAD = 0x00000001;
inline constexpr ULONG WT_EXECUTEINTIMERTHREAD = 0x00000020;
inline constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;
inline constexpr ULONG WT_EXECUTELONGFUNCTION = 0x00000010;
inline constexpr ULONG WT_TRANSFER_IMPERSONATION = 0x00000100;

// Runs func(context) on the pool: max(2, hardware threads) workers, FIFO.
// Workers busy with WT_EXECUTELONGFUNCTION items do not count against that
// number: the pool grows (up to a fixed cap) so that long items cannot starve
// the others. Other flags are accepted and ignored.
BOOL QueueUserWorkItem(LPTHREAD_START_ROUTINE func, PVOID context, ULONG flags);
BOOL QueueWorkItem(std::function<void()> work, ULONG flags = WT_EXECUTEDEFAULT);

// ---- Completion queues ---------------------------------------------------
struct CompletionItem {
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    DWORD bytes = 0;
};

// FIFO queue of completion items for any number of producers and consumers.
class CompletionQueue {
public:
    void Post(ULONG_PTR key, OVERLAPPED* overlapped, DWORD bytes);
    // The oldest item; false on time-out, or once Stop() was called and the
    // queue is empty.
    bool Get(CompletionItem* item, DWORD timeoutMs);
    // Wakes every consumer; items already posted are still handed out.
    void Stop();
    bool Stopped();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<CompletionItem> items_;
    bool stopped_ = false;
};

// The same as Win32 handles (CloseHandle frees the port). Only the
// "new port" form is supported: file must be INVALID_HANDLE_VALUE and
// existingPort null; key and concurrency are ignored.
HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR key, DWORD concurrentThreads);
BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped);
// TRUE with the oldest item (a posted null overlapped comes back as such:
// by convention it tells the consumer to stop); FALSE with *overlapped null
// and the last error WAIT_TIMEOUT on time-out, or ERROR_ABANDONED_WAIT_0
// (735) once the port's handle is closed and its items are taken.
BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD timeoutMs);

// ---- Timer-queue timers --------------------------------------------------
using WAITORTIMERCALLBACK = void (*)(PVOID context, BOOLEAN timerOrWaitFired);

// Only the default queue (timerQueue null). The callback runs on the pool
// after dueMs, then every periodMs (0: once); a run that is due while the
// previous run of the same timer still works is skipped. Flags are ignored.
BOOL CreateTimerQueueTimer(HANDLE* newTimer, HANDLE timerQueue, WAITORTIMERCALLBACK callback, PVOID context,
                           DWORD dueMs, DWORD periodMs, ULONG flags);
// completionEvent INVALID_HANDLE_VALUE: waits for a running callback to end
// (not when called from that callback); null: does not wait; an event
// handle: returns at once and sets the event when no callback runs any more.
BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE timer, HANDLE completionEvent);
