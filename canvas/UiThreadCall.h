#pragma once
// Runs work on the thread that made the object (the user-interface thread):
// there at once, from any other thread through a sent message, waiting for
// it (the user-interface thread serves sends while it runs a modal loop or
// waits for a worker).
#include "platform/win/WinMessages.h"

#include <functional>

class UiThreadCall {
public:
    UiThreadCall();
    ~UiThreadCall();
    UiThreadCall(const UiThreadCall&) = delete;
    UiThreadCall& operator=(const UiThreadCall&) = delete;

    // False when nothing ran (the maker's thread or this object is gone).
    bool Run(const std::function<void()>& work) const;

private:
    HWND m_hWnd = nullptr;
};
