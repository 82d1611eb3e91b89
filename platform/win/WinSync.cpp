/*
 * Implements handles, waits, events, mutexes, threads and interlocked operations on top of POSIX
 * and the C++ library. A handle is a number in one table that leads to a shared WinObject; calls
 * look the object up and then work on their own reference. Waitable state changes under a single
 * process-wide lock, and a single condition variable wakes the waiters, which then check their
 * objects again. Named events are shared within the process, whereas named mutexes also hold a
 * flock on a file so that other processes can see them. Methods ending in Locked expect the wait
 * lock to be held, except on an object no other thread can reach yet.
 */
#include "platform/win/WinSync.h"

#include "platform/win/WinRuntime.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <map>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---- Handle table --------------------------------------------------------

struct HandleEntry {
    std::shared_ptr<WinObject> object;
    // CloseHandle reports success for such an entry but leaves it in the table.
    bool permanent = false;
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, HandleEntry> entries;
    // Values go 0x1000, 0x1004, 0x1008 and so on and are not handed out again after a close, so a
    // stale handle finds nothing instead of a newer object.
    std::uintptr_t next = 0x1000;
};

HandleTable& Handles() {
    static HandleTable* table = new HandleTable;  // lives until the process ends
    return *table;
}

HANDLE AddHandle(std::shared_ptr<WinObject> obj, bool permanent) {
    if (!obj) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::uintptr_t value = t.next;
    t.next += 4;
    t.entries[value] = HandleEntry{std::move(obj), permanent};
    return reinterpret_cast<HANDLE>(value);
}

// One condition serves all objects because a wait can cover several of them at once. It is never
// destroyed, so detached threads can still use it while the process exits.
std::condition_variable& WaitCondition() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

// ---- Events --------------------------------------------------------------

class EventObject : public WinObject {
public:
    EventObject(bool manual, bool signaled, std::string name)
        : manual_(manual), signaled_(signaled), name_(std::move(name)) {}
    ~EventObject() override;

    bool Waitable() const override { return true; }
    bool IsSignaledLocked() override { return signaled_; }
    // Runs under the same lock hold that saw the signal, so an auto-reset event lets exactly one
    // wait through per signal. A manual-reset event stays set until ResetEvent.
    void OnWaitSatisfiedLocked() override {
        if (!manual_) signaled_ = false;
    }
    void Set(bool on) {
        UpdateState([&] { signaled_ = on; });
    }

private:
    bool manual_;
    bool signaled_;
    std::string name_;
};

// Named objects of this process, shared by name.
template <class T>
struct NamedObjects {
    std::mutex mutex;
    // Weak references: the table finds a live object by name but does not keep it alive.
    std::map<std::string, std::weak_ptr<T>> byName;

    // Called from the object's destructor. Another thread may have created a new object under the
    // same name by then, so the entry is erased only if its reference has expired.
    void Forget(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = byName.find(name);
        if (it != byName.end() && it->second.expired()) byName.erase(it);
    }
};

NamedObjects<EventObject>& NamedEvents() {
    static auto* named = new NamedObjects<EventObject>;
    return *named;
}

EventObject::~EventObject() {
    if (!name_.empty()) NamedEvents().Forget(name_);
}

// ---- Mutexes -------------------------------------------------------------

class MutexObject : public WinObject {
public:
    MutexObject(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~MutexObject() override;

    bool Waitable() const override { return true; }
    // Free or already owned by the calling thread counts as signaled, which makes the mutex
    // recursive. This check has a side effect: it tries to take the file lock, and a success is
    // kept even if the wait as a whole does not complete.
    bool IsSignaledLocked() override {
        if (owner_ != 0 && owner_ != GetCurrentThreadId()) return false;
        return TakeFileLockLocked();
    }
    void OnWaitSatisfiedLocked() override {
        owner_ = GetCurrentThreadId();
        ++recursion_;
    }
    // Another process dropping its flock does not notify our condition variable, so a waiter has
    // to look again every 10 ms. Once this process has the file lock, notifications are enough.
    DWORD PollIntervalMs() const override { return (fd_ >= 0 && !holdsLock_) ? 10 : INFINITE; }

    // The file lock, tried a few times: a presence test of another process
    // holds it for a moment only.
    bool TakeFileLockLocked(int attempts = 1) {
        // An unnamed mutex has no file (fd_ is -1) and passes at once. Waits use the default
        // single attempt, since sleeping here would hold up everyone who needs the wait lock.
        if (fd_ < 0 || holdsLock_) return true;
        for (int i = 0; i < attempts && !holdsLock_; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            holdsLock_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        }
        return holdsLock_;
    }
    bool HoldsFileLockLocked() const { return fd_ < 0 || holdsLock_; }

    // Only the owning thread may release, once for each satisfied wait: after two waits the first
    // release leaves recursion_ at 1 and the owner in place. The file lock is not touched here; it
    // stays with the object until its destructor.
    BOOL Release() {
        BOOL ok = FALSE;
        UpdateState([&] {
            if (owner_ != GetCurrentThreadId() || recursion_ == 0) return;
            if (--recursion_ == 0) owner_ = 0;
            ok = TRUE;
        });
        if (!ok) SetLastError(ERROR_NOT_OWNER);
        return ok;
    }

private:
    std::string name_;
    int fd_;
    bool holdsLock_ = false;
    DWORD owner_ = 0;
    unsigned recursion_ = 0;
};

NamedObjects<MutexObject>& NamedMutexes() {
    static auto* named = new NamedObjects<MutexObject>;
    return *named;
}

MutexObject::~MutexObject() {
    // Closing comes before Forget, so whoever creates the name anew afterwards does not run into
    // this object's own lock.
    if (fd_ >= 0) ::close(fd_);  // drops the flock
    if (!name_.empty()) NamedMutexes().Forget(name_);
}

std::string MutexLockPath(const char* name) {
    std::string path = RuntimePathForObject(name, ".lock");
    // With a runtime folder present, an empty path is put down to the name; without one, the last
    // error is left as it is.
    if (path.empty() && !GetRuntimeFolder().empty()) SetLastError(ERROR_INVALID_PARAMETER);
    return path;
}

// ---- Threads -------------------------------------------------------------

class ThreadObject : public WinObject {
public:
    bool Waitable() const override { return true; }
    bool IsSignaledLocked() override { return done_; }
    // The code is stored in the same locked step as done_, so a woken waiter can read it right
    // away.
    void Finish(DWORD code) {
        UpdateState([&] {
            done_ = true;
            exitCode_ = code;
        });
    }
    DWORD ExitCode() {
        std::lock_guard<std::mutex> lock(WaitLock());
        return done_ ? exitCode_ : 259;  // STILL_ACTIVE
    }

private:
    bool done_ = false;
    DWORD exitCode_ = 0;
};

}  // namespace

// ---- WinObject and waits -------------------------------------------------

std::mutex& WinObject::WaitLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// The change is made under the wait lock, so it cannot slip in between a waiter's check and its
// sleep and be missed. All waiters are woken because they share the condition while waiting for
// different objects. The change must not take the wait lock itself, which is not recursive.
void WinObject::UpdateState(const std::function<void()>& change) {
    {
        std::lock_guard<std::mutex> lock(WaitLock());
        change();
    }
    WaitCondition().notify_all();
}

HANDLE RegisterHandle(std::shared_ptr<WinObject> obj) { return AddHandle(std::move(obj), false); }

HANDLE RegisterPermanentHandle(std::shared_ptr<WinObject> obj) { return AddHandle(std::move(obj), true); }

// The returned reference keeps the object alive even if another thread closes the handle in the
// meantime.
std::shared_ptr<WinObject> LookupHandle(HANDLE h) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.entries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.object;
}

BOOL CloseHandle(HANDLE h) {
    std::shared_ptr<WinObject> obj;
    {
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.entries.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == t.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (it->second.permanent) return TRUE;
        // Moved out so that the destructor runs after the table lock is released; it may take
        // other locks, such as that of the named objects.
        obj = std::move(it->second.object);
        t.entries.erase(it);
    }
    obj->OnHandleClosed();
    return TRUE;  // the object goes with its last user, outside the table lock
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These references keep the objects alive for the whole wait, even when their handles are
    // closed during it.
    std::vector<std::shared_ptr<WinObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto obj = LookupHandle(handles[i]);
        if (!obj || !obj->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(obj));
    }
    const bool forever = milliseconds == INFINITE;
    // A timeout of 0 puts the deadline at now: the objects are checked once, then the call returns
    // WAIT_TIMEOUT.
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

    std::unique_lock<std::mutex> lock(WinObject::WaitLock());
    for (;;) {
        if (waitAll) {
            bool all = true;
            // IsSignaledLocked stands left of && so that it is called for each object even after
            // one was not ready; a mutex tries its file lock in that call. Nothing is consumed
            // until all are ready in the same pass.
            for (auto& o : objects) all = o->IsSignaledLocked() && all;
            if (all) {
                for (auto& o : objects) o->OnWaitSatisfiedLocked();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest ready index wins and only that object is consumed. With handles 1 and 2
            // both set, the result is WAIT_OBJECT_0 + 1 and handle 2 stays signaled.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignaledLocked()) {
                    objects[i]->OnWaitSatisfiedLocked();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        auto now = Clock::now();
        if (!forever && now >= deadline) return WAIT_TIMEOUT;
        DWORD poll = INFINITE;
        // The shortest interval any object asks for limits the sleep. With a 25 ms timeout and a
        // 10 ms poll, the wait looks again after about 10, 20 and 25 ms.
        for (auto& o : objects) poll = std::min(poll, o->PollIntervalMs());
        auto until = forever ? Clock::time_point::max() : deadline;
        if (poll != INFINITE) until = std::min(until, now + std::chrono::milliseconds(poll));
        // The maximum time point means neither a timeout nor a poll applies, so the wait has no
        // time limit. Early or spurious wakeups only lead to another pass of the loop.
        if (until == Clock::time_point::max()) {
            WaitCondition().wait(lock);
        } else {
            WaitCondition().wait_until(lock, until);
        }
    }
}

// ---- Critical sections ---------------------------------------------------

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread may enter a section it already holds; it has to leave as many times
    // as it entered.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_destroy(&cs->mutex); }

void EnterCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE; }

// ---- Events --------------------------------------------------------------

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, ""));
    }
    auto& named = NamedEvents();
    std::shared_ptr<EventObject> event;
    bool existed = false;
    {
        std::lock_guard<std::mutex> lock(named.mutex);
        // Lookup and creation share one lock hold, so two threads asking for the same name get the
        // same event. For an existing event, manualReset and initialState are ignored.
        event = named.byName[name].lock();
        existed = event != nullptr;
        if (!event) {
            event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, name);
            named.byName[name] = event;
        }
    }
    HANDLE h = RegisterHandle(event);
    // Set last, and on success too: callers learn from the last error whether the name existed
    // before.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL SetEvent(HANDLE event) {
    auto e = LookupHandleAs<EventObject>(event);
    if (!e) return FALSE;
    e->Set(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = LookupHandleAs<EventObject>(event);
    if (!e) return FALSE;
    e->Set(false);
    return TRUE;
}

// ---- Mutexes -------------------------------------------------------------

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, const char* name) {
    std::shared_ptr<MutexObject> mutex;
    bool existed = false;
    if (!name || !*name) {
        mutex = std::make_shared<MutexObject>("", -1);
    } else {
        std::string path = MutexLockPath(name);
        if (path.empty()) return nullptr;
        auto& named = NamedMutexes();
        std::lock_guard<std::mutex> lock(named.mutex);
        mutex = named.byName[name].lock();
        if (mutex) {
            existed = true;  // a handle of this process has it already
        } else {
            // Close-on-exec keeps a started program from inheriting the descriptor, which would
            // hold the flock beyond the life of this object.
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                SetLastErrorFromErrno(errno);
                return nullptr;
            }
            // The lock is tried up to ten times with 2 ms between tries, about 18 ms in all, to
            // outlast another process's presence test. If it still fails, the mutex counts as
            // existing and the handle is returned without ownership.
            mutex = std::make_shared<MutexObject>(name, fd);
            // Nobody else sees the object before it enters the table.
            existed = !mutex->TakeFileLockLocked(10);  // another process holds it
            named.byName[name] = mutex;
        }
    }
    // Ownership is given only for a mutex that is new; a caller that gets ERROR_ALREADY_EXISTS has
    // to wait for it. Marking the wait as satisfied sets the owner and a recursion count of 1.
    if (initialOwner && !existed) {
        std::lock_guard<std::mutex> wait(WinObject::WaitLock());
        mutex->OnWaitSatisfiedLocked();
    }
    HANDLE h = RegisterHandle(mutex);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Held means that some process has the file lock, not that a thread owns the mutex. Objects of
// this process are asked first; otherwise a shared lock is tried on the file and dropped again by
// closing it. A missing file means not held, and the file is not created.
bool IsNamedMutexHeld(const char* name) {
    if (!name || !*name) return false;
    {
        auto& named = NamedMutexes();
        std::lock_guard<std::mutex> lock(named.mutex);
        auto it = named.byName.find(name);
        if (it != named.byName.end()) {
            if (auto mutex = it->second.lock()) {
                std::lock_guard<std::mutex> wait(WinObject::WaitLock());
                if (mutex->HoldsFileLockLocked()) return true;
            }
        }
    }
    std::string path = MutexLockPath(name);
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared test lock: fails only against a holder's exclusive lock.
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Opens only a mutex that is held at the moment. The new object does not take the file lock here;
// the first wait on it tries to.
HANDLE OpenMutex(DWORD, BOOL, const char* name) {
    if (!IsNamedMutexHeld(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string path = MutexLockPath(name);
    auto& named = NamedMutexes();
    std::shared_ptr<MutexObject> mutex;
    {
        std::lock_guard<std::mutex> lock(named.mutex);
        mutex = named.byName[name].lock();
        // This process has no object for the name, so the holder is another process. The file is
        // opened without O_CREAT because it has to exist already.
        if (!mutex) {
            int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                SetLastErrorFromErrno(errno);
                return nullptr;
            }
            mutex = std::make_shared<MutexObject>(name, fd);
            named.byName[name] = mutex;
        }
    }
    return RegisterHandle(mutex);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto m = LookupHandleAs<MutexObject>(mutex);
    return m ? m->Release() : FALSE;
}

// ---- Threads -------------------------------------------------------------

DWORD GetCurrentThreadId() {
    // Cached per thread to save a system call on later uses. Thread ids are not 0, so a mutex can
    // use 0 for no owner.
    thread_local DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

// The thread is detached and shares the ThreadObject with the handle, so closing the handle
// neither stops the thread nor invalidates its final Finish. An exception that leaves body ends
// the process.
HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId) {
    auto thread = std::make_shared<ThreadObject>();
    auto started = std::make_shared<std::promise<DWORD>>();
    auto startedId = started->get_future();
    try {
        std::thread([thread, body = std::move(body), started]() mutable {
            started->set_value(GetCurrentThreadId());
            DWORD code = body();
            body = nullptr;  // its captures go before waiters wake
            thread->Finish(code);
        }).detach();
    } catch (const std::system_error& e) {
        SetLastErrorFromErrno(e.code().value());
        return nullptr;
    }
    // Blocks until the new thread has reported its id, so the id is valid on return. The body may
    // already be running, or even be done, by then.
    DWORD id = startedId.get();
    if (threadId) *threadId = id;
    return RegisterHandle(thread);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD,
                    DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return StartThread([start, param] { return start(param); }, threadId);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto t = LookupHandleAs<ThreadObject>(thread);
    if (!t || !exitCode) {
        if (t) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = t->ExitCode();
    return TRUE;
}

// ---- Interlocked ---------------------------------------------------------

LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Returns the value from before the addition, unlike InterlockedIncrement, which returns the new
// one: adding 3 to 5 stores 8 and returns 5.
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// Returns the previous value either way, because a failed compare writes the current value into
// comparand. With comparand 5 and exchange 9, a target of 5 becomes 9 and 5 is returned; a target
// of 7 stays and 7 is returned.
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

LONG InterlockedIncrement(std::atomic<LONG>* value) { return ++*value; }

LONG InterlockedDecrement(std::atomic<LONG>* value) { return --*value; }

LONG InterlockedExchange(std::atomic<LONG>* target, LONG value) { return target->exchange(value); }
