/*
 * Gives threads their own message queues and maps window handles to procedures and queues. Posted
 * messages, cross-thread sends, timer ticks and a quit flag are recorded in the owner's Queue
 * under its mutex; Wake then notifies the condition variable and calls the optional hook. The
 * owner collects them with PeekMessage or GetMessage, which first run sent messages and then look
 * at posted ones, quit and timers. SendMessage to another thread blocks until CompleteSent stores
 * a result, serving incoming sends meanwhile. At thread exit the queue goes with its windows and
 * timers.
 */
#include "platform/win/WinMessages.h"

#include "platform/win/WinTimerScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Locks: the registry lock may be taken before a queue lock, never after
// one. Procedures, hooks and completions run with no lock of this file held.

namespace {

struct Queue;

// Shared by the waiting sender and the target's queue. Holding the sender's queue keeps alive the
// mutex and condition variable that CompleteSent uses.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<Queue> sender;
    LRESULT result = 0;  // result and done under sender->mutex
    bool done = false;
};

// Callers name a timer by hwnd and id. key is new for each SetTimer, so a late tick of a replaced
// timer finds no record. pending marks a tick that is due but not yet taken.
struct TimerRecord {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t key = 0;
    std::uint64_t schedulerId = 0;
    bool pending = false;
};

// The mutex guards the fields below it; thread is set before the queue is published. One condition
// variable serves both new messages and finished sends, so a waiter rechecks its own condition
// after a wake-up.
struct Queue {
    DWORD thread = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<TimerRecord> timers;
    std::function<void()> wakeHook;
    bool quit = false;
    int quitCode = 0;
    // False once DestroyQueue has run. Other threads may still hold the queue, so PushLocked,
    // SendMessage and SetTimer test this before adding to it.
    bool alive = true;
};

struct Window {
    DWORD thread = 0;
    std::shared_ptr<Queue> queue;
    WindowProcFunction proc;
    void* userData = nullptr;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, Window> windows;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
    // Grows by 8 per window and does not go back, so a stale handle does not come to name a newer
    // window.
    std::uintptr_t nextHandle = 0x10000;
};

Registry& Reg() {
    // Not destroyed, because ~QueueOwner may still need it when a thread ends late in the
    // shutdown.
    static auto* registry = new Registry;  // lives until the process ends
    return *registry;
}

std::atomic<std::uint64_t> g_nextTimerKey{0};
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7F00};

DWORD TickNow() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TickNow();
    return m;
}

// Call with no queue lock held: it takes the sender's mutex, and holding two queue locks could
// deadlock with a thread that sends the other way.
void CompleteSent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
    {
        std::lock_guard<std::mutex> lock(sm->sender->mutex);
        sm->result = result;
        sm->done = true;
    }
    sm->sender->cv.notify_all();
}

// What a queue gives up when a window or the whole queue goes.
struct Leftovers {
    std::vector<std::shared_ptr<SentMessage>> sent;
    std::vector<std::uint64_t> timers;

    void Finish() {
        for (auto& sm : sent) CompleteSent(sm, 0);
        for (auto id : timers) yp_win_detail::RemoveSchedulerTimer(id);
    }
};

// Takes everything of hwnd (every window when hwnd is null) out of q; q is
// locked by the caller.
void PurgeLocked(Queue& q, HWND hwnd, Leftovers& out) {
    const bool all = hwnd == nullptr;
    std::erase_if(q.posted, [&](const MSG& m) { return all || m.hwnd == hwnd; });
    std::erase_if(q.sent, [&](const std::shared_ptr<SentMessage>& sm) {
        if (!all && sm->hwnd != hwnd) return false;
        // Handed on rather than dropped, since the sender stays blocked until the message is
        // completed.
        out.sent.push_back(sm);
        return true;
    });
    std::erase_if(q.timers, [&](const TimerRecord& t) {
        if (!all && t.hwnd != hwnd) return false;
        out.timers.push_back(t.schedulerId);
        return true;
    });
}

// Runs at thread exit: the thread's windows and queue go; senders waiting on
// it get 0.
void DestroyQueue(const std::shared_ptr<Queue>& q) {
    Leftovers left;
    std::function<void()> hook;
    std::vector<WindowProcFunction> procs;  // released outside the locks
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.queues.find(q->thread);
        // A thread id can be reused, so the entry goes only if it still holds this very queue.
        if (it != r.queues.end() && it->second == q) r.queues.erase(it);
        std::erase_if(r.windows, [&](auto& entry) {
            if (entry.second.queue != q) return false;
            procs.push_back(std::move(entry.second.proc));
            return true;
        });
        std::lock_guard<std::mutex> qlock(q->mutex);
        // Cleared under the same lock as the purge, so a sent message is either taken out here or
        // refused by its sender; none stays behind in a dead queue.
        q->alive = false;
        PurgeLocked(*q, nullptr, left);
        hook = std::move(q->wakeHook);
    }
    left.Finish();
}

struct QueueOwner {
    std::shared_ptr<Queue> queue;
    ~QueueOwner() {
        if (queue) DestroyQueue(queue);
    }
};

thread_local QueueOwner t_queue;

// Makes the calling thread's queue on first use. That path locks the registry, whose mutex is not
// recursive, so call this before taking the registry lock.
std::shared_ptr<Queue> OwnQueue() {
    if (!t_queue.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = GetCurrentThreadId();
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.queues[q->thread] = q;
        t_queue.queue = q;
    }
    return t_queue.queue;
}

// Queues m on q (locked by the caller); the hook to call once unlocked.
bool PushLocked(Queue& q, const MSG& m, std::function<void()>& hook) {
    if (!q.alive) return false;
    q.posted.push_back(m);
    hook = q.wakeHook;
    return true;
}

// Call with no lock held, since the hook is the caller's code and may call back into these
// functions.
void Wake(Queue& q, const std::function<void()>& hook) {
    q.cv.notify_all();
    if (hook) hook();
}

// Returns a copy, so the procedure can run without the lock and outlast being replaced or
// unregistered meanwhile.
WindowProcFunction ProcOf(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? WindowProcFunction() : it->second.proc;
}

void DeliverSent(const std::shared_ptr<SentMessage>& sm) {
    WindowProcFunction proc = ProcOf(sm->hwnd);
    CompleteSent(sm, proc ? proc(sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0);
}

// Delivers every message sent to this thread; lock is q's, held on return.
void DrainSent(Queue& q, std::unique_lock<std::mutex>& lock) {
    while (!q.sent.empty()) {
        // The message leaves the queue before the lock is dropped, so a procedure that itself
        // peeks or sends does not deliver it again. The loop looks at the queue afresh each time,
        // because more may have come in.
        auto sm = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        DeliverSent(sm);
        lock.lock();
    }
}

// A null filter accepts all windows, and -1 accepts just messages without a window. The range
// includes both ends, and 0 to 0 means no range: 15 to 20 lets 20 through but not 21.
bool Matches(HWND filter, UINT min, UINT max, HWND hwnd, UINT message) {
    if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        if (hwnd) return false;
    } else if (filter && filter != hwnd) {
        return false;
    }
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool TakeLocked(Queue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(filter, min, max, it->hwnd, it->message)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    // Quit waits until no posted message is left, not even one the filter rejects, and is itself
    // not filtered. With one unmatched message queued, the search goes on to the timers.
    if (q.quit && q.posted.empty()) {
        *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
        if (remove) q.quit = false;
        return true;
    }
    for (auto& t : q.timers) {
        if (!t.pending || !Matches(filter, min, max, t.hwnd, WM_TIMER)) continue;
        *out = MakeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
        if (remove) t.pending = false;
        return true;
    }
    return false;
}

// Marks the timer of key due, at most once until it is taken.
void FireTimer(const std::weak_ptr<Queue>& weak, std::uint64_t key) {
    // The weak pointer lets the queue die while the scheduler still holds the callback. Ticks that
    // come while one is pending merge into it: three intervals without a read give one WM_TIMER.
    auto q = weak.lock();
    if (!q) return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const TimerRecord& t) { return t.key == key; });
        if (it == q->timers.end() || it->pending) return;
        it->pending = true;
        hook = q->wakeHook;
    }
    Wake(*q, hook);
}

}  // namespace

// ---- Registry ------------------------------------------------------------

HWND RegisterWindowHandle(WindowProcFunction proc, void* userData) {
    auto q = OwnQueue();
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    HWND hwnd = reinterpret_cast<HWND>(r.nextHandle);
    r.nextHandle += 8;
    r.windows[hwnd] = Window{q->thread, q, std::move(proc), userData};
    return hwnd;
}

BOOL UnregisterWindowHandle(HWND hwnd) {
    Leftovers left;
    WindowProcFunction proc;  // released outside the locks
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.windows.find(hwnd);
        if (it == r.windows.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        auto q = it->second.queue;
        proc = std::move(it->second.proc);
        r.windows.erase(it);
        // Taken with the registry still locked, so no post or timer can find the window and add to
        // the queue after the purge. A send that had already found the queue can still arrive;
        // DeliverSent then finds no procedure and answers 0.
        std::lock_guard<std::mutex> qlock(q->mutex);
        PurgeLocked(*q, hwnd, left);
    }
    left.Finish();
    return TRUE;
}

BOOL DestroyWindowHandle(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // SendMessage makes the procedure run on the owning thread even when another thread destroys
    // the window. The handle is removed after both messages, so the procedure can still use it.
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    UnregisterWindowHandle(hwnd);  // may have gone meanwhile
    return TRUE;
}

namespace {

// Runs f on the window entry under the registry lock; FALSE for a dead handle.
template <class F>
BOOL WithWindow(HWND hwnd, F f) {
    // f must not lock the registry or run callbacks, as the mutex is held and not recursive. It
    // copies out what is needed later, since the entry may vanish once the lock goes.
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    f(it->second);
    return TRUE;
}

}  // namespace

BOOL IsWindow(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.windows.count(hwnd) ? TRUE : FALSE;
}

BOOL SetWindowProcedure(HWND hwnd, WindowProcFunction proc) {
    // Declared outside the lock that WithWindow takes, so the old procedure and its captures are
    // destroyed after the unlock.
    WindowProcFunction old;
    return WithWindow(hwnd, [&](Window& w) {
        old = std::move(w.proc);
        w.proc = std::move(proc);
    });
}

void* GetWindowUserData(HWND hwnd) {
    void* data = nullptr;
    WithWindow(hwnd, [&](Window& w) { data = w.userData; });
    return data;
}

BOOL SetWindowUserData(HWND hwnd, void* userData) {
    return WithWindow(hwnd, [&](Window& w) { w.userData = userData; });
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    DWORD thread = 0;
    if (WithWindow(hwnd, [&](Window& w) { thread = w.thread; }) && processId) {
        *processId = static_cast<DWORD>(::getpid());
    }
    return thread;
}

// ---- Queues --------------------------------------------------------------

void EnsureThreadMessageQueue() { OwnQueue(); }

BOOL SetThreadQueueWakeHook(DWORD threadId, std::function<void()> hook) {
    Registry& r = Reg();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto it = r.queues.find(threadId);
    if (it == r.queues.end()) {
        lock.unlock();
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    std::lock_guard<std::mutex> qlock(it->second->mutex);
    std::swap(it->second->wakeHook, hook);
    return TRUE;  // the old hook goes after the locks
}

namespace {

// Queues m on the queue that find names (find runs under the registry lock).
template <class Find>
bool PostVia(Find find, const MSG& m) {
    std::shared_ptr<Queue> q;
    std::function<void()> hook;
    bool queued = false;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        q = find(r);
        if (q) {
            std::lock_guard<std::mutex> qlock(q->mutex);
            queued = PushLocked(*q, m, hook);
        }
    }
    if (queued) Wake(*q, hook);
    return queued;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null hwnd means the caller's own queue. It is fetched here because find runs with the
    // registry locked, and OwnQueue may need that lock.
    std::shared_ptr<Queue> own = hwnd ? nullptr : OwnQueue();
    auto find = [&](Registry& r) {
        if (!hwnd) return own;
        auto it = r.windows.find(hwnd);
        return it == r.windows.end() ? nullptr : it->second.queue;
    };
    if (!PostVia(find, MakeMsg(hwnd, msg, wParam, lParam))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Fails for a thread that has no queue yet; EnsureThreadMessageQueue, called on that thread, makes
// one.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto find = [&](Registry& r) {
        auto it = r.queues.find(threadId);
        return it == r.queues.end() ? nullptr : it->second;
    };
    if (!PostVia(find, MakeMsg(nullptr, msg, wParam, lParam))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const DWORD self = GetCurrentThreadId();
    WindowProcFunction proc;
    std::shared_ptr<Queue> target;
    if (!WithWindow(hwnd, [&](Window& w) {
            if (w.thread == self) {
                proc = w.proc;
            } else {
                target = w.queue;
            }
        })) {
        return 0;
    }
    // On the window's own thread this is a plain call that overtakes anything queued; waiting
    // would block the very thread that has to answer.
    if (!target) return proc ? proc(hwnd, msg, wParam, lParam) : 0;

    auto own = OwnQueue();
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = own;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        // Tested under the lock that DestroyQueue uses; a message queued after the purge would
        // block this sender for good.
        if (!target->alive) return 0;
        target->sent.push_back(sm);
        hook = target->wakeHook;
    }
    Wake(*target, hook);

    // Wait for the answer, serving sends to this thread meanwhile (the
    // target may be sending to us).
    std::unique_lock<std::mutex> lock(own->mutex);
    // own->mutex guards done, because own is the message's sender. Example: A sends to B, whose
    // procedure sends back to A; A wakes and runs that message, B's call returns, and then A gets
    // its answer.
    while (!sm->done) {
        if (!own->sent.empty()) {
            DrainSent(*own, lock);
            continue;
        }
        own->cv.wait(lock);
    }
    return sm->result;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    auto q = OwnQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    DrainSent(*q, lock);
    if (!msg) return FALSE;
    return TakeLocked(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto q = OwnQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        DrainSent(*q, lock);
        if (TakeLocked(*q, msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        q->cv.wait(lock);
    }
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a callback that a live timer of this thread registered.
        TIMERPROC proc = nullptr;
        auto q = OwnQueue();
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            for (auto& t : q->timers) {
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                    proc = t.proc;
                }
            }
        }
        // Called outside the lock, since the callback may set or kill timers, which takes it. If
        // the timer was killed after its message was taken, proc is still null and nothing runs.
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, TickNow());
        return 0;
    }
    if (!msg->hwnd) return 0;
    WindowProcFunction proc = ProcOf(msg->hwnd);
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

void PostQuitMessage(int exitCode) {
    auto q = OwnQueue();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // A flag rather than a queued message, so that posted messages come first. A second call
        // before delivery replaces the exit code.
        q->quit = true;
        q->quitCode = exitCode;
        hook = q->wakeHook;
    }
    Wake(*q, hook);
}

// ---- Timers --------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc) {
    constexpr UINT kMinimumMs = 10;  // as USER_TIMER_MINIMUM
    constexpr UINT kMaximumMs = 0x7FFFFFFF;
    // For example, 0 and 5 both become 10, while 1000 stays as it is.
    elapseMs = std::clamp(elapseMs, kMinimumMs, kMaximumMs);
    std::shared_ptr<Queue> q = hwnd ? nullptr : OwnQueue();
    // Without a window the caller's id is ignored and a new one handed out, so the call adds a
    // timer and does not replace one.
    if (!hwnd) idEvent = ++g_nextThreadTimerId;

    std::uint64_t replaced = 0;
    Registry& r = Reg();
    {
        std::lock_guard<std::mutex> lock(r.mutex);  // the window cannot go meanwhile
        if (hwnd) {
            auto it = r.windows.find(hwnd);
            if (it == r.windows.end()) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            q = it->second.queue;
        }
        std::lock_guard<std::mutex> qlock(q->mutex);
        if (!q->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        const std::uint64_t key = ++g_nextTimerKey;
        std::weak_ptr<Queue> weak = q;
        // Started under the queue lock: a tick that comes at once waits in FireTimer until the
        // record below holds its key.
        const std::uint64_t schedulerId =
            yp_win_detail::AddSchedulerTimer(elapseMs, elapseMs, [weak, key] { FireTimer(weak, key); });
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == idEvent; });
        if (it == q->timers.end()) it = q->timers.insert(q->timers.end(), TimerRecord{hwnd, idEvent});
        // A new record has schedulerId 0, so nothing is removed below. For a reused record the old
        // scheduler timer is stopped after the unlock; a tick it still delivers carries the old
        // key and is ignored.
        replaced = it->schedulerId;
        it->proc = timerProc;
        it->key = key;
        it->schedulerId = schedulerId;
        it->pending = false;
    }
    if (replaced) yp_win_detail::RemoveSchedulerTimer(replaced);
    return idEvent ? idEvent : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
    std::shared_ptr<Queue> q;
    if (hwnd) {
        if (!WithWindow(hwnd, [&](Window& w) { q = w.queue; })) return FALSE;
    } else {
        q = OwnQueue();
    }
    std::uint64_t schedulerId = 0;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == idEvent; });
        if (it == q->timers.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        schedulerId = it->schedulerId;
        // This also drops a due tick that was not taken, as WM_TIMER messages are made from the
        // record.
        q->timers.erase(it);
    }
    yp_win_detail::RemoveSchedulerTimer(schedulerId);
    return TRUE;
}
