#pragma once
// Pictures of a one-PDF document prepared, read and checked ahead of the
// page being written, on a small pool of threads, and handed out in the
// document's order. A picture's check may be shared among the pool's
// threads when there are fewer pictures left than threads.
#include "output/PdfWrite.h"
#include "platform/base/JpegScan.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Threads that take tasks in turn. Run() shares one job among them and the
// calling thread; it never waits for a task that has not started, so it is
// safe from inside a task.
class PdfWorkPool {
public:
    explicit PdfWorkPool(int threads);
    // Tasks not started are dropped; running ones finish first.
    ~PdfWorkPool();
    PdfWorkPool(const PdfWorkPool&) = delete;
    PdfWorkPool& operator=(const PdfWorkPool&) = delete;

    int Threads() const { return static_cast<int>(m_threads.size()); }
    void Post(std::function<void()> task);
    // task(0) .. task(count - 1); returns when all have finished. An
    // exception of a task is thrown here once all have.
    void Run(int count, const std::function<void(int)>& task);

private:
    void Serve();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

struct PdfAheadPicture {
    std::unique_ptr<PdfPreparedPicture> prepared;
    PdfCheckedPicture checked;
};

class PdfPicturesAhead {
public:
    // Makes one picture on a pool thread; run and parts share its check.
    using Prepare =
        std::function<PdfAheadPicture(const std::string& path, const yp::base::JpegParallelRun& run, int parts)>;

    // threads 0: one per processor the process may use. Pictures whose files
    // hold more than bytesAhead together are not made ahead at once.
    PdfPicturesAhead(std::vector<std::string> paths, Prepare prepare, int threads = 0,
                     long long bytesAhead = 512ll << 20);
    // Waits for the pictures being made; the others are not made.
    ~PdfPicturesAhead();
    PdfPicturesAhead(const PdfPicturesAhead&) = delete;
    PdfPicturesAhead& operator=(const PdfPicturesAhead&) = delete;

    // The next picture in order, once made (what Prepare threw is thrown
    // here). At most threads + 2 pictures are made ahead of it, fewer when
    // their files are large, but always the next one.
    PdfAheadPicture Next();

private:
    struct Slot {
        bool done = false;
        PdfAheadPicture picture;
        std::exception_ptr error;
    };
    void PostUpTo(std::size_t end);

    std::vector<std::string> m_paths;
    Prepare m_prepare;
    std::mutex m_lock;
    std::condition_variable m_made;
    std::vector<Slot> m_slots;
    std::size_t m_next = 0;    // handed out so far
    std::size_t m_posted = 0;  // given to the pool so far
    std::size_t m_hinted = 0;  // files whose reading was asked for
    std::size_t m_window = 0;
    std::vector<long long> m_sizes;  // of the files, once asked for
    long long m_bytesLimit = 0;
    long long m_bytesAhead = 0;  // of the pictures given to the pool and not handed out
    bool m_stop = false;
    std::unique_ptr<PdfWorkPool> m_pool;  // goes first: its tasks use the slots
};
