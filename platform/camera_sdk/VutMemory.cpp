#include "platform/camera_sdk/LibVUT.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

// Picture-sized blocks are kept for reuse: a fresh block of tens of MB costs
// far more in page faults than the work done on it, and the frame pipeline
// allocates one per frame. Small blocks go straight to malloc. Every block
// carries a header with its size class.
namespace {

constexpr std::size_t kHeader = 64;              // keeps 64-byte alignment
constexpr std::size_t kLargeBlock = 1u << 20;    // reuse from 1 MiB up
constexpr std::size_t kGranule = 64u << 10;      // size classes of 64 KiB
constexpr std::size_t kCacheBytes = 384u << 20;  // at most this much kept
constexpr std::size_t kCacheBlocks = 12;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuse = false;  // let the sanitizer see every block
#else
constexpr bool kReuse = true;
#endif

struct Cache {
    std::mutex lock;
    std::vector<std::pair<std::size_t, void*>> blocks;  // (class size, raw block)
    std::size_t bytes = 0;
};

Cache& TheCache() {
    static Cache* cache = new Cache;  // never destroyed: blocks may be freed late
    return *cache;
}

}  // namespace

void* VUT_Alloc(std::size_t size) {
    if (size == 0) size = 1;
    std::size_t total = size + kHeader;
    if (total < size) return nullptr;
    if (kReuse && size >= kLargeBlock) {
        total = (total + kGranule - 1) / kGranule * kGranule;
        Cache& c = TheCache();
        std::lock_guard guard(c.lock);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            if (c.blocks[i].first == total) {
                void* raw = c.blocks[i].second;
                c.blocks.erase(c.blocks.begin() + static_cast<std::ptrdiff_t>(i));
                c.bytes -= total;
                return static_cast<char*>(raw) + kHeader;
            }
        }
    }
    void* raw = nullptr;
    if (posix_memalign(&raw, kHeader, total) != 0) return nullptr;
    *static_cast<std::size_t*>(raw) = total;
    return static_cast<char*>(raw) + kHeader;
}

void VUT_Free(void* buffer) {
    if (!buffer) return;
    void* raw = static_cast<char*>(buffer) - kHeader;
    const std::size_t total = *static_cast<std::size_t*>(raw);
    if (kReuse && total >= kLargeBlock + kHeader) {
        Cache& c = TheCache();
        std::lock_guard guard(c.lock);
        if (c.blocks.size() < kCacheBlocks && c.bytes + total <= kCacheBytes) {
            c.blocks.emplace_back(total, raw);
            c.bytes += total;
            return;
        }
    }
    std::free(raw);
}

namespace {

int CopyAt(char16_t* destination, std::size_t capacity, std::size_t at, const char16_t* source) {
    std::size_t i = 0;
    while (source[i] != 0 && at + i + 1 < capacity) {
        destination[at + i] = source[i];
        ++i;
    }
    destination[at + i] = 0;
    return source[i] == 0 ? VUT_OK : VUT_ERR_PARAM;
}

}  // namespace

int VUT_WCSCOPY(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (!destination || capacity == 0 || !source) return VUT_ERR_PARAM;
    return CopyAt(destination, capacity, 0, source);
}

int VUT_WCSCAT(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (!destination || capacity == 0 || !source) return VUT_ERR_PARAM;
    std::size_t at = 0;
    while (at < capacity && destination[at] != 0) ++at;
    if (at == capacity) {
        destination[capacity - 1] = 0;
        return VUT_ERR_PARAM;
    }
    return CopyAt(destination, capacity, at, source);
}

const char16_t* VUT_GetErrorStr(int code) {
    switch (code) {
        case VUT_OK:
            return u"success";
        case VUT_ERR_PARAM:
            return u"invalid parameter";
        case VUT_ERR_MEMORY:
            return u"out of memory";
        case VUT_ERR_CIPHER:
            return u"cipher failure";
        case VUT_ERR_FORMAT:
            return u"data is not an enciphered text";
        case VUT_ERR_KEY:
            return u"empty key";
        default:
            return u"unknown error";
    }
}
