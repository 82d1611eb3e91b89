#pragma once
// The server loop: holds the instance's mutex, keeps one pipe instance
// listening, serves each request on a thread of its own (threads stay for
// later requests: the algorithm library keeps its picture buffers per
// thread, and a fresh thread would build them anew), and on "[EX]" stops
// accepting, lets running requests finish, releases the library and ends.
// Requests still running after the drain time keep the library: the exit
// request is answered and the process ends without the release.
#include "image_server/ImageProcessDispatch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class LogWriter;

class ImageProcessServer {
public:
    // How long "[EX]" waits for running requests before it releases the library.
    static constexpr unsigned kDrainTimeoutMs = 30000;

    // endProcess ends the process when requests outlast the drain time
    // (default: at once, exit code 0); tests pass a shorter drain and a hook.
    ImageProcessServer(int pipeNumber, ImageAlgorithms algorithms, LogWriter* log,
                       unsigned drainTimeoutMs = kDrainTimeoutMs, std::function<void()> endProcess = {});

    // Serves until an "[EX]" request or a fatal pipe error. Returns false at
    // once when another server of this instance is running.
    bool Run();

private:
    // A new pipe instance of the name (INVALID_HANDLE_VALUE, logged, on failure).
    void* NewInstance();
    void Serve(void* instance);
    struct Worker;
    // A request thread: serves connected instances until the workers stop.
    void WorkerLoop(Worker* self);
    // Hands a connected instance to a waiting request thread, or to a new one.
    void HandOver(void* instance);
    // Ends the request threads; those still serving are let go.
    void StopWorkers();
    void Shutdown(void* instance, const std::vector<std::uint8_t>& reply);
    void SendReply(void* instance, const std::vector<std::uint8_t>& reply);
    // A request's answer is ready: its thread takes the next one after sending it.
    void Answered();
    // A served request (the exit request included) is done.
    void Finished();

    const int m_pipeNumber;
    const std::string m_pipeName;
    const ImageAlgorithms m_algorithms;
    LogWriter* m_log;
    const unsigned m_drainTimeoutMs;
    const std::function<void()> m_endProcess;

    std::atomic<bool> m_exit{false};  // set under m_lock: no request starts after it
    std::atomic<void*> m_listening{nullptr};
    std::mutex m_lock;
    std::condition_variable m_idle;
    int m_running = 0;  // requests being served, "[EX]" included

    struct Worker {
        std::thread thread;
        bool serving = false;  // under m_lock
    };
    std::list<std::shared_ptr<Worker>> m_workers;  // the list is touched by the accepting thread only
    std::deque<void*> m_pending;                   // connected instances no thread has taken yet, under m_lock
    int m_free = 0;              // request threads waiting, or done but for sending an answer; under m_lock
    bool m_stopWorkers = false;  // under m_lock
    std::condition_variable m_work;
};

// The instance a server program serves, told by its own file name:
// "Imprell_PLIMB02" serves instance 2, any other name instance 1.
int ImageProcessInstanceFromProgramName(const std::string& programPath);
