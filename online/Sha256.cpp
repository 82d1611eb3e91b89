/*
 * Computes SHA-256 either directly or on a worker thread. In the threaded form Feed fills the
 * current block, Queue moves it to the full list, Run digests it and returns the emptied buffer as
 * a spare. One mutex and one condition variable serve both sides. Feed comes before Finish, which
 * joins the thread and only then reads the digest.
 */
#include "online/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct CSha256::Ctx {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(md); }
};

CSha256::CSha256() : m_ctx(std::make_unique<Ctx>()) {
    m_ok = m_ctx->md && EVP_DigestInit_ex(m_ctx->md, EVP_sha256(), nullptr) == 1;
}

CSha256::~CSha256() = default;

bool CSha256::Update(const void* data, std::size_t size) {
    // An empty piece is skipped, so a null pointer with size 0 does no harm.
    if (m_ok && size > 0) m_ok = EVP_DigestUpdate(m_ctx->md, data, size) == 1;
    return m_ok;
}

std::string CSha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = m_ok && EVP_DigestFinal_ex(m_ctx->md, digest, &length) == 1;
    // A finished context takes no more data: later calls to Update return false and a second
    // digest is "".
    m_ok = false;
    if (!ok) return "";
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

struct CSha256Thread::State {
    static constexpr std::size_t kBlock = 1 << 20;
    // Bounds the memory: 8 blocks waiting, one being digested and one being filled make at most 10
    // MiB.
    static constexpr std::size_t kMaxQueued = 8;

    CSha256 sha;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<char>> full;  // waiting for the thread
    std::vector<std::vector<char>> spare;
    std::vector<char> current;  // being filled by the feeder
    bool finished = false;      // nothing more comes
    bool dropped = false;       // the rest is not wanted
    bool ok = true;
    std::thread thread;

    void Run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return dropped || !full.empty() || finished; });
            // Dropping wins over queued blocks, whereas finished ends the loop only once the queue
            // is empty.
            if (dropped || full.empty()) return;
            std::vector<char> block = std::move(full.front());
            full.pop_front();
            changed.notify_all();
            // Digesting runs unlocked so that the feeder can go on; sha is this thread's alone
            // until the join.
            guard.unlock();
            const bool updated = sha.Update(block.data(), block.size());
            // clear keeps the capacity, so the spare block needs no new allocation.
            block.clear();
            guard.lock();
            ok = ok && updated;
            spare.push_back(std::move(block));
        }
    }

    // Hands the filled block to the thread (caller holds no lock).
    void Queue() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return full.size() < kMaxQueued; });
        full.push_back(std::move(current));
        if (!spare.empty()) {
            current = std::move(spare.back());
            spare.pop_back();
        } else {
            current = {};
        }
        changed.notify_all();
    }
};

CSha256Thread::CSha256Thread() : m_state(std::make_unique<State>()) {
    m_state->current.reserve(State::kBlock);
    // Started last, when the state is complete; the destructor joins before the state is freed.
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

CSha256Thread::~CSha256Thread() {
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // Set under the lock, or the thread could miss it between testing its condition and going
        // to sleep.
        m_state->dropped = true;
    }
    m_state->changed.notify_all();
    if (m_state->thread.joinable()) m_state->thread.join();
}

void CSha256Thread::Feed(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        std::vector<char>& block = m_state->current;
        if (block.capacity() < State::kBlock) block.reserve(State::kBlock);
        // Fills up to the block's end: 1.5 MiB into an empty block queues 1 MiB and leaves 0.5 MiB
        // in the next.
        const std::size_t n = std::min(size, State::kBlock - block.size());
        block.insert(block.end(), p, p + n);
        p += n;
        size -= n;
        if (block.size() == State::kBlock) m_state->Queue();
    }
}

std::string CSha256Thread::Finish() {
    // Hands over the last, partly filled block; with nothing fed, the digest is that of empty
    // input.
    if (!m_state->current.empty()) m_state->Queue();
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->finished = true;
    }
    m_state->changed.notify_all();
    if (m_state->thread.joinable()) m_state->thread.join();
    // After the join, ok and sha can be read without the lock.
    return m_state->ok ? m_state->sha.HexDigest() : "";
}
