/*
 * Calls timer functions from one detached thread that the first Add starts. Add and Remove change
 * a map of entries under the mutex; Run scans the map, calls what is due with the mutex released,
 * and otherwise sleeps until the earliest next time or until Add wakes it.
 */
#include "platform/win/WinTimerScheduler.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace yp_win_detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    Clock::time_point next;
    std::chrono::milliseconds period;
    // Shared so that Run can call it after releasing the mutex, even while Remove erases the
    // entry.
    std::shared_ptr<std::function<void()>> fire;
};

class Scheduler {
public:
    std::uint64_t Add(DWORD dueMs, DWORD periodMs, std::function<void()> fire) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        }
        std::uint64_t id = ++lastId_;
        entries_[id] = Entry{Clock::now() + std::chrono::milliseconds(dueMs), std::chrono::milliseconds(periodMs),
                             std::make_shared<std::function<void()>>(std::move(fire))};
        cv_.notify_all();
        return id;
    }

    void Remove(std::uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        // No wake-up is needed: at worst Run wakes at the old time, finds nothing due and waits
        // again.
        entries_.erase(id);
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            auto now = Clock::now();
            std::vector<std::shared_ptr<std::function<void()>>> due;
            auto earliest = Clock::time_point::max();
            for (auto it = entries_.begin(); it != entries_.end();) {
                Entry& e = it->second;
                if (e.next <= now) {
                    due.push_back(e.fire);
                    if (e.period.count() == 0) {
                        it = entries_.erase(it);
                        continue;
                    }
                    e.next += e.period;
                    // With period 10 and next 100, a scan at 103 sets 110; one at 135 sets 145 and
                    // makes a single call.
                    if (e.next <= now) e.next = now + e.period;  // no burst after a stall
                }
                earliest = std::min(earliest, e.next);
                ++it;
            }
            if (!due.empty()) {
                // QueueTimer holds its own mutex while calling Add or Remove, and its callback
                // takes that mutex, so calling it under this one could deadlock.
                lock.unlock();
                for (auto& f : due) (*f)();
                lock.lock();
                continue;
            }
            if (earliest == Clock::time_point::max()) {
                cv_.wait(lock);
            } else {
                cv_.wait_until(lock, earliest);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t lastId_ = 0;
    bool started_ = false;
};

Scheduler& Instance() {
    static Scheduler* s = new Scheduler;  // its thread runs until the process ends
    return *s;
}

}  // namespace

std::uint64_t AddSchedulerTimer(DWORD dueMs, DWORD periodMs, std::function<void()> fire) {
    return Instance().Add(dueMs, periodMs, std::move(fire));
}

void RemoveSchedulerTimer(std::uint64_t id) { Instance().Remove(id); }

}  // namespace yp_win_detail
