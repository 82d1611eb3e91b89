#pragma once
// The small worker pool that makes the file lists' thumbnails. Jobs of the
// newest batch run first (a jump through the list serves the rows now shown
// before those scrolled past); within a batch they run in order.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class ThumbnailWorkers {
public:
    // The process-wide pool (started on first use, joined at exit).
    static ThumbnailWorkers& Instance();

    explicit ThumbnailWorkers(int threads);
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    // A batch number above every earlier one.
    std::uint64_t NewBatch();
    void Submit(std::uint64_t batch, std::function<void()> job);
    int Threads() const { return static_cast<int>(m_threads.size()); }
    // True once no job is queued or running (false after timeoutMs).
    bool WaitIdle(int timeoutMs);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::uint64_t, std::deque<std::function<void()>>> m_jobs;
    std::uint64_t m_nextBatch = 1;
    int m_running = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
