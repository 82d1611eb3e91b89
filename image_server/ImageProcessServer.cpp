#include "image_server/ImageProcessServer.h"

#include "core/LogWriter.h"
#include "platform/win/WinPipe.h"
#include "platform/win/WinSync.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {
constexpr DWORD kConnectPollMs = 200;
constexpr DWORD kIoTimeoutMs = 10000;
}  // namespace

#define SERVER_LOG(level, fmt, ...)                                                                 \
    do {                                                                                            \
        if (m_log) m_log->level("[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)

ImageProcessServer::ImageProcessServer(int pipeNumber, ImageAlgorithms algorithms, LogWriter* log,
                                       unsigned drainTimeoutMs, std::function<void()> endProcess)
    : m_pipeNumber(pipeNumber),
      m_pipeName(ImageProcessPipeName(pipeNumber)),
      m_algorithms(algorithms),
      m_log(log),
      m_drainTimeoutMs(drainTimeoutMs),
      m_endProcess(endProcess ? std::move(endProcess) : [] { std::_Exit(0); }) {}

bool ImageProcessServer::Run() {
    HANDLE mutex = CreateMutex(nullptr, TRUE, ImageProcessMutexName(m_pipeNumber).c_str());
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex) CloseHandle(mutex);
        return false;
    }
    HANDLE listening = NewInstance();
    while (listening != INVALID_HANDLE_VALUE && !m_exit) {
        m_listening = listening;
        bool connected = false;
        while (!m_exit) {
            if (ConnectNamedPipeWithTimeout(listening, kConnectPollMs) || GetLastError() == ERROR_PIPE_CONNECTED) {
                connected = true;
                break;
            }
            DWORD err = GetLastError();
            if (err != ERROR_TIMEOUT && err != ERROR_OPERATION_ABORTED) {
                SERVER_LOG(Error, "ConnectNamedPipe failed. ErrorCode: (%d).", static_cast<int>(err));
                m_exit = true;
            }
        }
        m_listening = nullptr;
        if (!connected) break;
        // The next instance listens before this one is handed over: clients
        // queued on the socket would be dropped if it had none for a moment.
        HANDLE next = m_exit ? INVALID_HANDLE_VALUE : NewInstance();
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            stopping = m_exit;
            if (!stopping) ++m_running;
        }
        if (stopping) {
            // Taken while "[EX]" began: it is not served, the library may go.
            CloseHandle(listening);
            listening = next;
            break;
        }
        HandOver(listening);
        listening = next;
    }
    if (listening != INVALID_HANDLE_VALUE) CloseHandle(listening);
    // Wait for the "[EX]" request (if any) to finish its reply, and for
    // requests still running after a fatal error.
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait_for(lock, std::chrono::milliseconds(kDrainTimeoutMs), [this] { return m_running == 0; });
    }
    StopWorkers();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return true;
}

void* ImageProcessServer::NewInstance() {
    HANDLE instance = CreateNamedPipe(m_pipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                      kPipeBufferSize, kPipeBufferSize, 2000, nullptr);
    if (instance == INVALID_HANDLE_VALUE)
        SERVER_LOG(Error, "CreateNamedPipe failed. ErrorCode: (%d).", static_cast<int>(GetLastError()));
    return instance;
}

void ImageProcessServer::HandOver(void* instance) {
    bool spawn = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(instance);
        spawn = static_cast<int>(m_pending.size()) > m_free;
    }
    if (!spawn) {
        m_work.notify_one();
        return;
    }
    try {
        auto w = std::make_shared<Worker>();
        w->thread = std::thread([this, w] { WorkerLoop(w.get()); });
        m_workers.push_back(std::move(w));
    } catch (const std::system_error& e) {
        // The instance waits for a thread that is serving now.
        SERVER_LOG(Error, "no thread for a request: %s", e.what());
    }
}

void ImageProcessServer::WorkerLoop(Worker* self) {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_free;
    for (;;) {
        m_work.wait(lock, [this] { return !m_pending.empty() || m_stopWorkers; });
        if (m_pending.empty()) return;
        --m_free;
        void* instance = m_pending.front();
        m_pending.pop_front();
        self->serving = true;
        lock.unlock();
        Serve(instance);
        lock.lock();
        self->serving = false;
    }
}

void ImageProcessServer::StopWorkers() {
    bool drained = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopWorkers = true;
        drained = m_running == 0;
    }
    m_work.notify_all();
    for (const auto& w : m_workers) {
        // With every request finished, a thread still serving is on its way
        // back and ends: it must, before the server goes.
        bool busy = false;
        if (!drained) {
            std::lock_guard<std::mutex> lock(m_lock);
            busy = w->serving || !m_pending.empty();
        }
        if (busy) {
            // Still running after the drain time: the process is ending.
            SERVER_LOG(Error, "a request thread did not end; leaving it");
            w->thread.detach();
        } else {
            w->thread.join();
        }
    }
    m_workers.clear();
}

void ImageProcessServer::SendReply(void* instance, const std::vector<std::uint8_t>& reply) {
    DWORD written = 0;
    if (!WriteFile(instance, reply.data(), static_cast<DWORD>(reply.size()), &written)) {
        SERVER_LOG(Error, "Send %d Bytes Failed.GLE = %d", static_cast<int>(reply.size()),
                   static_cast<int>(GetLastError()));
    } else {
        FlushFileBuffers(instance);
    }
    if (!DisconnectNamedPipe(instance)) {
        SERVER_LOG(Error, "DisconnectNamedPipe failed. ErrorCode: (%d).Release pipe finished with exception!",
                   static_cast<int>(GetLastError()));
    }
    CloseHandle(instance);
}

void ImageProcessServer::Serve(void* instance) {
    SetPipeTimeouts(instance, kIoTimeoutMs, kIoTimeoutMs);
    // Room for the longest request: a longer one reads as more data and is refused.
    std::array<std::uint8_t, sizeof(ImageProcessRequest2Half)> message;
    DWORD got = 0;
    BOOL ok = ReadFile(instance, message.data(), static_cast<DWORD>(message.size()), &got);
    std::vector<std::uint8_t> reply;
    bool exitRequest = false;
    if (!ok && GetLastError() == ERROR_MORE_DATA) {
        // Larger than any request: refuse it as a bad header.
        DispatchImageProcessRequest(nullptr, 0, m_algorithms, m_log, reply);
    } else if (!ok || got == 0) {
        DisconnectNamedPipe(instance);
        CloseHandle(instance);
    } else {
        exitRequest =
            DispatchImageProcessRequest(message.data(), got, m_algorithms, m_log, reply) == DispatchResult::Exit;
    }
    Answered();
    if (!reply.empty()) {
        if (exitRequest) {
            Shutdown(instance, reply);
            return;
        }
        SendReply(instance, reply);
    }
    Finished();
}

void ImageProcessServer::Answered() {
    // Free for the next request before the client has this answer: a
    // request that follows it finds this thread.
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_free;
}

void ImageProcessServer::Finished() {
    std::lock_guard<std::mutex> lock(m_lock);
    --m_running;
    m_idle.notify_all();
}

void ImageProcessServer::Shutdown(void* instance, const std::vector<std::uint8_t>& reply) {
    SERVER_LOG(Info, "--Pixwel Pipe End");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_exit = true;
    }
    if (void* listening = m_listening.load()) CancelIoEx(listening);
    // Requests already running finish before the library goes away. This
    // request counts itself until its reply is out.
    int stillRunning = 0;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait_for(lock, std::chrono::milliseconds(m_drainTimeoutMs), [this] { return m_running == 1; });
        stillRunning = m_running - 1;
    }
    if (stillRunning > 0) {
        // Never released under a running request: answer, then end here.
        SendReply(instance, reply);
        SERVER_LOG(Error, "%d requests still running after %u ms; ending without releasing the library", stillRunning,
                   m_drainTimeoutMs);
        if (m_log) m_log->Close();
        m_endProcess();
        Finished();
        return;
    }
    if (m_algorithms.release) m_algorithms.release();
    if (m_log) m_log->Close();
    SendReply(instance, reply);
    Finished();
}

int ImageProcessInstanceFromProgramName(const std::string& programPath) {
    std::size_t slash = programPath.find_last_of('/');
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    return name.rfind(ImageProcessProgramName(2), 0) == 0 ? 2 : 1;
}
