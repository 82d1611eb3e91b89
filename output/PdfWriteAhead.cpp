#include "output/PdfWriteAhead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// Processors this process may run on (a CPU set or a container may allow
// fewer than the machine has).
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Asks the kernel to start reading a file now, so that the thread that
// takes it later finds it read (or on its way) instead of waiting. Returns
// its size (0 when it cannot be opened).
long long ReadAheadHint(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat st {};
    const long long size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
    return size;
}

}  // namespace

PdfWorkPool::PdfWorkPool(int threads) {
    threads = std::max(1, threads);
    m_threads.reserve(static_cast<std::size_t>(threads));
    try {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Serve(); });
    } catch (...) {
        // Fewer threads than asked still do the work; none at all is an error.
        if (m_threads.empty()) throw;
    }
}

PdfWorkPool::~PdfWorkPool() {
    {
        std::lock_guard g(m_lock);
        m_quit = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void PdfWorkPool::Serve() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock g(m_lock);
            m_wake.wait(g, [this] { return m_quit || !m_tasks.empty(); });
            if (m_quit) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void PdfWorkPool::Post(std::function<void()> task) {
    {
        std::lock_guard g(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void PdfWorkPool::Run(int count, const std::function<void(int)>& task) {
    if (count <= 0) return;
    // Indices are taken one by one, by the caller too: a helper that starts
    // late finds nothing left, and the caller waits only for indices taken.
    struct Share {
        std::atomic<int> next{0};
        std::mutex lock;
        std::condition_variable finished;
        int done = 0;
        std::exception_ptr error;
    };
    auto share = std::make_shared<Share>();
    auto work = [share, count, &task] {
        for (int i; (i = share->next.fetch_add(1)) < count;) {
            std::exception_ptr error;
            try {
                task(i);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard g(share->lock);
            if (error && !share->error) share->error = error;
            if (++share->done == count) share->finished.notify_all();
        }
    };
    const int helpers = std::min(count - 1, Threads());
    if (helpers > 0) {
        {
            std::lock_guard g(m_lock);
            // Ahead of whole pictures: a job begun is finished first.
            for (int i = 0; i < helpers; ++i) m_tasks.push_front(work);
        }
        m_wake.notify_all();
    }
    work();
    std::unique_lock g(share->lock);
    share->finished.wait(g, [&] { return share->done == count; });
    if (share->error) std::rethrow_exception(share->error);
}

PdfPicturesAhead::PdfPicturesAhead(std::vector<std::string> paths, Prepare prepare, int threads, long long bytesAhead)
    : m_paths(std::move(paths)),
      m_prepare(std::move(prepare)),
      m_slots(m_paths.size()),
      m_sizes(m_paths.size(), 0),
      m_bytesLimit(bytesAhead) {
    if (threads <= 0) threads = UsableProcessors();
    m_pool = std::make_unique<PdfWorkPool>(threads);
    m_window = static_cast<std::size_t>(m_pool->Threads()) + 2;
    std::lock_guard g(m_lock);
    PostUpTo(m_window);
}

PdfPicturesAhead::~PdfPicturesAhead() {
    {
        std::lock_guard g(m_lock);
        m_stop = true;
    }
    m_pool.reset();
}

void PdfPicturesAhead::PostUpTo(std::size_t end) {
    end = std::min(end, m_paths.size());
    // The files are asked for one window before their pictures are begun.
    for (const std::size_t hintEnd = std::min(end + m_window, m_paths.size()); m_hinted < hintEnd; ++m_hinted)
        m_sizes[m_hinted] = ReadAheadHint(m_paths[m_hinted]);
    for (; m_posted < end; ++m_posted) {
        const std::size_t i = m_posted;
        // Large files: fewer ahead, but always the next one.
        if (m_posted > m_next && m_bytesAhead + m_sizes[i] > m_bytesLimit) break;
        m_bytesAhead += m_sizes[i];
        PdfWorkPool* pool = m_pool.get();  // tasks never read m_pool: it is reset while they finish
        pool->Post([this, i, pool] {
            const int threads = pool->Threads();
            {
                std::lock_guard g(m_lock);
                if (m_stop) return;
            }
            // With fewer pictures left than threads, the idle ones share the
            // walk of this one.
            const std::size_t after = m_paths.size() - i - 1;
            const int parts =
                after >= static_cast<std::size_t>(threads) ? 1 : std::max(2, threads / static_cast<int>(after + 1));
            const yp::base::JpegParallelRun run = [pool](int count, const std::function<void(int)>& task) {
                pool->Run(count, task);
            };
            Slot made;
            try {
                made.picture = m_prepare(m_paths[i], run, threads > 1 ? parts : 1);
            } catch (...) {
                made.error = std::current_exception();
            }
            {
                std::lock_guard g(m_lock);
                m_slots[i].picture = std::move(made.picture);
                m_slots[i].error = made.error;
                m_slots[i].done = true;
            }
            m_made.notify_all();
        });
    }
}

PdfAheadPicture PdfPicturesAhead::Next() {
    std::unique_lock g(m_lock);
    if (m_next >= m_slots.size()) return {};
    const std::size_t i = m_next++;
    m_made.wait(g, [&] { return m_slots[i].done; });
    m_bytesAhead -= m_sizes[i];
    PostUpTo(m_next + m_window);
    Slot slot = std::move(m_slots[i]);
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.picture);
}
