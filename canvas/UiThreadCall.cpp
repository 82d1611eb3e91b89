/*
 * Sends the address of the caller's function to a window handle; since the send blocks until it is
 * answered, the function outlives its use, and only the reply 1 means it ran.
 */
#include "canvas/UiThreadCall.h"

namespace {

constexpr UINT kRunMessage = WM_APP + 1;

}  // namespace

UiThreadCall::UiThreadCall() {
    m_hWnd = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != kRunMessage || !lParam) return 0;
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    });
}

UiThreadCall::~UiThreadCall() {
    if (m_hWnd) UnregisterWindowHandle(m_hWnd);
}

bool UiThreadCall::Run(const std::function<void()>& work) const {
    if (!m_hWnd || !work) return false;
    return ::SendMessage(m_hWnd, kRunMessage, 0, reinterpret_cast<LPARAM>(&work)) == 1;
}
