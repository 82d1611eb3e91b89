#pragma once
// The server loop: holds the instance's mutex, keeps one pipe instance
// listening, serves each request on its own thread, and on "[EX]" stops
// accepting, lets running requests finish, releases the library and ends.
// Requests still running after the drain time keep the library: the exit
// request is answered and the process ends without the release.
#include "image_server/ImageProcessDispatch.h"

#include <atomic>
#include <condition_variable>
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
    // Joins request threads that have ended; with all, also lets go of the rest.
    void JoinWorkers(bool all);
    void Shutdown(void* instance, const std::vector<std::uint8_t>& reply);
    void SendReply(void* instance, const std::vector<std::uint8_t>& reply);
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
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_workers;  // touched by the accepting thread only
};

// The instance a server program serves, told by its own file name:
// "Imprell_PLIMB02" serves instance 2, any other name instance 1.
int ImageProcessInstanceFromProgramName(const std::string& programPath);
