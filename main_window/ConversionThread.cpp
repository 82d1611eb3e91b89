/*
 * Run lends the worker a pointer to the caller's function under m_lock; Loop calls it unlocked,
 * then clears the pointer, which is the signal Run waits for.
 */
#include "main_window/ConversionThread.h"

#include "core/LogWriter.h"

#include <exception>
#include <system_error>

ConversionThread::~ConversionThread() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ConversionThread::Run(const std::function<void()>& work) {
    if (!work) return;
    // Held for the whole call, so the single m_work slot is never overwritten; work must not call
    // Run on the same object, or it would wait for itself.
    std::lock_guard turn(m_turn);
    std::unique_lock lock(m_lock);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error& e) {
            LOG_ERROR("No conversion thread (%s): the conversion runs here", e.what());
            lock.unlock();
            work();
            return;
        }
    }
    m_work = &work;
    m_wake.notify_one();
    m_done.wait(lock, [this] { return m_work == nullptr; });
}

void ConversionThread::Loop() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_work != nullptr; });
        // Work is tested rather than m_stop, so an item already handed over still runs before the
        // thread ends.
        if (!m_work) return;
        const std::function<void()>* work = m_work;
        lock.unlock();
        try {
            (*work)();
        } catch (const std::exception& e) {
            LOG_ERROR("Conversion failed: %s", e.what());
        } catch (...) {
            LOG_ERROR("Conversion failed");
        }
        lock.lock();
        m_work = nullptr;
        m_done.notify_all();
    }
}
