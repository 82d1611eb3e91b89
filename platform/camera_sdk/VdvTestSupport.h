/*
 * Collects what a device delivers through static callbacks whose context pointer is the Frames
 * object, and lets a test wait for it. Pictures and sound are written under the lock, while the
 * counters are atomic, so a test can poll them with WaitFor and then fetch the picture through
 * Last.
 */
#pragma once
// What the device tests share: a host that keeps the frames, sound and
// key presses a device hands it, and a wait on a condition.
#include "platform/camera_sdk/LibVDV.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vdv_test {

using namespace std::chrono_literals;

struct Frames {
    std::mutex lock;
    std::vector<unsigned char> last;
    std::vector<short> sound;
    int kind = -1, width = 0, height = 0, stamp = 0;
    std::atomic<int> count{0};
    std::atomic<int> audioBytes{0};
    std::atomic<int> scans{0};
    static void Video(int kind, int w, int h, int, int stamp, const void* data, int length, void* ctx) {
        auto* f = static_cast<Frames*>(ctx);
        std::lock_guard g(f->lock);
        f->kind = kind;
        f->width = w;
        f->height = h;
        f->stamp = stamp;
        f->last.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        // Raised after the picture is stored, so a test that sees the count grow gets this frame
        // or a newer one from Last.
        f->count++;
    }
    static void Audio(int, int, int, int, int, const void* data, int length, void* ctx) {
        auto* f = static_cast<Frames*>(ctx);
        std::lock_guard g(f->lock);
        const auto* s = static_cast<const short*>(data);
        // The length is in bytes and a sample has two: 640 bytes append 320 samples.
        f->sound.insert(f->sound.end(), s, s + length / 2);
        f->audioBytes += length;
    }
    static void Scan(void* ctx) { static_cast<Frames*>(ctx)->scans++; }
    std::vector<unsigned char> Last() {
        std::lock_guard g(lock);
        return last;
    }
};

template <class F>
bool WaitFor(F f, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!f()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace vdv_test
