/*
 * Runs queued work on detached worker threads that share one FIFO queue, and provides two
 * Win32-style facilities next to it. A timer-queue timer goes from the scheduler thread through
 * Fire, which only claims the run and queues it, to Run, which calls the user's callback on a pool
 * worker. Completion ports do not use the pool: a handle wraps a CompletionQueue, and closing it
 * stops the queue. The pool, each queue and each timer guard their state with a mutex of their
 * own, which is not held while user callbacks run.
 */
#include "platform/win/WinThreadpool.h"

#include "platform/win/WinTimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

constexpr DWORD kErrorAbandonedWait = 735;  // ERROR_ABANDONED_WAIT_0

// ---- Pool ----------------------------------------------------------------

class Pool {
public:
    // hardware_concurrency() may return 0 when the count is unknown; the pool then has two fixed
    // workers.
    Pool() : fixed_(std::max(2u, std::thread::hardware_concurrency())) {}

    // Adds at most one worker per call, so the pool fills up gradually. With fixed_ at 8, nine
    // blocked long items on 9 workers give Wanted() = 17, so a short item queued next starts a
    // tenth worker instead of waiting.
    bool Queue(std::function<void()> work, bool longRunning) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(Item{std::move(work), longRunning});
        if (longRunning) ++longQueued_;
        // Long items get workers of their own beside the fixed ones.
        const bool grow = workers_ < std::min(Wanted(), fixed_ + kExtraLong);
        if (grow) {
            try {
                std::thread([this] { Work(); }).detach();
                ++workers_;
            } catch (const std::system_error&) {
                // When a thread cannot be started, existing workers will still get to the item;
                // with none at all it is taken back. The lock has been held since push_back, so
                // pop_back removes exactly this item.
                if (workers_ == 0) {
                    items_.pop_back();
                    if (longRunning) --longQueued_;
                    return false;
                }
            }
        }
        cv_.notify_one();
        return true;
    }

private:
    static constexpr unsigned kExtraLong = 32;

    struct Item {
        std::function<void()> work;
        bool longRunning = false;
    };

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return !items_.empty(); });
            --idle_;
            Item item = std::move(items_.front());
            items_.pop_front();
            if (item.longRunning) {
                --longQueued_;
                ++longRunning_;
            }
            lock.unlock();
            item.work();
            // Destroys the captures while the mutex is free; a captured object whose destructor
            // queues work would otherwise lock the same mutex twice.
            item.work = nullptr;
            lock.lock();
            if (item.longRunning) --longRunning_;
            // Two long items over 8 fixed workers allow 10 workers; when one item ends, Wanted()
            // is 9 and the worker that ran it leaves.
            if (workers_ > Wanted()) {  // an extra worker no longer needed
                --workers_;
                return;
            }
        }
    }

    unsigned Wanted() const { return fixed_ + longRunning_ + longQueued_; }

    const unsigned fixed_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> items_;
    unsigned workers_ = 0;
    unsigned idle_ = 0;
    unsigned longRunning_ = 0;
    unsigned longQueued_ = 0;
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // its workers run until the process ends
    return *pool;
}

// ---- Completion port handle ----------------------------------------------

class PortObject : public WinObject {
public:
    // Without this, a consumer waiting with INFINITE would stay blocked after the port is closed.
    void OnHandleClosed() override { queue.Stop(); }
    CompletionQueue queue;
};

// ---- Timer-queue timer ---------------------------------------------------

class QueueTimer : public WinObject, public std::enable_shared_from_this<QueueTimer> {
public:
    QueueTimer(WAITORTIMERCALLBACK callback, PVOID context) : callback_(callback), context_(context) {}

    // Separate from the constructor because shared_from_this() needs a shared_ptr that already
    // owns the object. The scheduler gets only a weak_ptr, so a pending timer does not keep the
    // object alive. Holding the mutex across the registration keeps Fire and Delete from getting
    // past their own lock before schedulerId_ is set.
    void Start(DWORD dueMs, DWORD periodMs) {
        std::weak_ptr<QueueTimer> weak = shared_from_this();
        std::lock_guard<std::mutex> lock(mutex_);
        schedulerId_ = yp_win_detail::AddSchedulerTimer(dueMs, periodMs, [weak] {
            if (auto self = weak.lock()) self->Fire();
        });
    }

    void Delete(HANDLE completionEvent) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set under the mutex, so a Fire that the scheduler has already begun finds it and queues
        // nothing.
        deleted_ = true;
        yp_win_detail::RemoveSchedulerTimer(schedulerId_);
        if (completionEvent == INVALID_HANDLE_VALUE) {
            // running_ is already true while a run is only queued, so this also waits for a run
            // that no worker has picked up yet. From inside the callback the wait would never end,
            // since Run clears running_ only after the callback returns.
            if (runningThread_ != GetCurrentThreadId()) cv_.wait(lock, [this] { return !running_; });
        } else if (completionEvent) {
            if (running_) {
                completionEvent_ = completionEvent;
            } else {
                SetEvent(completionEvent);
            }
        }
    }

private:
    void Fire() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (deleted_ || running_) return;  // a run still working: skip this one
            running_ = true;
        }
        // The queued lambda holds a shared_ptr, so the timer survives until Run returns even if
        // its handle is closed meanwhile.
        auto self = shared_from_this();
        if (!QueueWorkItem([self] { self->Run(); })) {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
    }

    void Run() {
        bool deleted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runningThread_ = GetCurrentThreadId();
            // Delete may have come between Fire and this point; the callback is then skipped, but
            // the rest still runs so that waiters and the completion event are served.
            deleted = deleted_;
        }
        if (!deleted) callback_(context_, TRUE);
        HANDLE event = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            runningThread_ = 0;
            std::swap(event, completionEvent_);
        }
        cv_.notify_all();
        if (event) SetEvent(event);
    }

    WAITORTIMERCALLBACK callback_;
    PVOID context_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t schedulerId_ = 0;
    bool running_ = false;
    bool deleted_ = false;
    DWORD runningThread_ = 0;
    HANDLE completionEvent_ = nullptr;
};

}  // namespace

// ---- Work items ----------------------------------------------------------

BOOL QueueWorkItem(std::function<void()> work, ULONG flags) {
    if (!work) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!ThePool().Queue(std::move(work), (flags & WT_EXECUTELONGFUNCTION) != 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL QueueUserWorkItem(LPTHREAD_START_ROUTINE func, PVOID context, ULONG flags) {
    if (!func) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return QueueWorkItem([func, context] { func(context); }, flags);
}

// ---- Completion queues ---------------------------------------------------

void CompletionQueue::Post(ULONG_PTR key, OVERLAPPED* overlapped, DWORD bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(CompletionItem{key, overlapped, bytes});
    }
    cv_.notify_one();
}

bool CompletionQueue::Get(CompletionItem* item, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !items_.empty() || stopped_; };
    // INFINITE needs its own branch: as a plain number it would be a time-out of about 49.7 days.
    if (timeoutMs == INFINITE) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (items_.empty()) return false;  // stopped
    if (item) *item = items_.front();
    items_.pop_front();
    return true;
}

void CompletionQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool CompletionQueue::Stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR, DWORD) {
    if (file != INVALID_HANDLE_VALUE || existingPort) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return RegisterHandle(std::make_shared<PortObject>());
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped) {
    auto p = LookupHandleAs<PortObject>(port);
    if (!p) return FALSE;
    p->queue.Post(key, overlapped, bytes);
    return TRUE;
}

BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD timeoutMs) {
    // Cleared before the lookup so that both FALSE returns leave it null.
    if (overlapped) *overlapped = nullptr;
    auto p = LookupHandleAs<PortObject>(port);
    if (!p) return FALSE;
    CompletionItem item;
    if (!p->queue.Get(&item, timeoutMs)) {
        SetLastError(p->queue.Stopped() ? kErrorAbandonedWait : WAIT_TIMEOUT);
        return FALSE;
    }
    if (bytes) *bytes = item.bytes;
    if (key) *key = item.key;
    if (overlapped) *overlapped = item.overlapped;
    return TRUE;
}

// ---- Timer-queue timers --------------------------------------------------

BOOL CreateTimerQueueTimer(HANDLE* newTimer, HANDLE timerQueue, WAITORTIMERCALLBACK callback, PVOID context,
                           DWORD dueMs, DWORD periodMs, ULONG) {
    if (!newTimer || !callback || timerQueue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto timer = std::make_shared<QueueTimer>(callback, context);
    *newTimer = RegisterHandle(timer);
    // Started only after *newTimer is written, so a callback with dueMs 0 can already read its own
    // handle.
    timer->Start(dueMs, periodMs);
    return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE timer, HANDLE completionEvent) {
    if (timerQueue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto t = LookupHandleAs<QueueTimer>(timer);
    if (!t) return FALSE;
    t->Delete(completionEvent);
    CloseHandle(timer);
    return TRUE;
}
