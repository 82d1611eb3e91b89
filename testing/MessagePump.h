#pragma once
// Pumping a window's messages in a test until a condition holds.
#include "platform/win/WinMessages.h"

#include <chrono>
#include <functional>
#include <thread>

namespace yp::testing {

// Handles the calling thread's messages for hwnd until done() or timeout.
inline void PumpMessages(HWND hwnd, const std::function<void(const MSG&)>& onMessage, const std::function<bool()>& done,
                         int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE))
            onMessage(msg);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace yp::testing
