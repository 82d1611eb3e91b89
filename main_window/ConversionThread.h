#pragma once
// One long-lived thread for the colour conversions of the current picture.
// The image library keeps its working buffers per thread; the progress
// dialog's worker is a new thread each time and would allocate (and fault
// in) a whole picture's buffers for every conversion. Here they are made
// once and kept while the window lives.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ConversionThread {
public:
    ConversionThread() = default;
    ~ConversionThread();
    ConversionThread(const ConversionThread&) = delete;
    ConversionThread& operator=(const ConversionThread&) = delete;

    // Runs work on the thread (started by the first call) and returns once
    // it has run; callers from several threads take turns. An exception
    // thrown by work there is logged and swallowed.
    void Run(const std::function<void()>& work);

private:
    void Loop();

    std::mutex m_turn;  // one caller at a time
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void()>* m_work = nullptr;
    bool m_stop = false;
    std::thread m_thread;
};
