/*
 * Worker threads take jobs from a map ordered by batch number, all under one mutex that is
 * released while a job runs. Submit wakes one worker; the last job to finish wakes those in
 * WaitIdle.
 */
#include "canvas/ThumbnailWorkers.h"

#include <algorithm>
#include <chrono>

ThumbnailWorkers& ThumbnailWorkers::Instance() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives 2.
    static ThumbnailWorkers pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4));
    return pool;
}

ThumbnailWorkers::ThumbnailWorkers(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) m_threads.emplace_back([this] { Run(); });
}

ThumbnailWorkers::~ThumbnailWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Queued jobs are dropped unrun, while jobs already running finish before the joins
        // return.
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

std::uint64_t ThumbnailWorkers::NewBatch() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextBatch++;
}

void ThumbnailWorkers::Submit(std::uint64_t batch, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;
        m_jobs[batch].push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool ThumbnailWorkers::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_jobs.empty() && m_running == 0; });
}

void ThumbnailWorkers::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop) return;
        // The wait guarantees a non-empty map, and empty batches are erased, so front is valid.
        auto newest = std::prev(m_jobs.end());
        std::function<void()> job = std::move(newest->second.front());
        newest->second.pop_front();
        if (newest->second.empty()) m_jobs.erase(newest);
        ++m_running;
        lock.unlock();
        try {
            job();
        } catch (...) {}
        // Frees the job's captures outside the lock and before it stops counting as running.
        job = nullptr;
        lock.lock();
        --m_running;
        if (m_jobs.empty() && m_running == 0) m_idle.notify_all();
    }
}
