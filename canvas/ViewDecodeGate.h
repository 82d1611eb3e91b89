/*
 * Installs a decode hook that records each path and blocks the loader's thread at the held file
 * until Open. A test normally waits with WaitHeld, acts while the decode is stopped, then opens
 * the gate.
 */
#pragma once
// Tests of the view's decode aside: holds the decode of one file on the
// loader's thread until released, and notes every file decoded.
#include "canvas/ViewPictureLoader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace view_test {

class DecodeGate {
public:
    explicit DecodeGate(std::string held) : m_held(std::move(held)) {
        ViewPictureLoader::SetDecodeHookForTesting([this](const std::string& path) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_decoded.push_back(path);
            m_changed.notify_all();
            // Waiting releases the mutex, so Decoded and Open work meanwhile. Once open, the gate
            // stays open for later decodes.
            if (path == m_held) m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~DecodeGate() {
        // Comes first because a held thread is waiting on this object's members.
        Open();
        ViewPictureLoader::SetDecodeHookForTesting(nullptr);
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Gives false if the file has not come up within 10 seconds.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] {
            return std::find(m_decoded.begin(), m_decoded.end(), m_held) != m_decoded.end();
        });
    }
    std::vector<std::string> Decoded() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_decoded;
    }

private:
    const std::string m_held;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_decoded;
    bool m_open = false;
};

}  // namespace view_test
