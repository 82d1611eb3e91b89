#pragma once
// Native child surfaces: a window that shows pictures made off the UI thread
// (the camera preview, the video player) registers a presenter for its
// handle; a renderer hands finished pictures to the handle without knowing
// who shows them. The presenter is called on the renderer's thread and must
// copy what it keeps (the window library copies and schedules a repaint).
#include "platform/win/WinTypes.h"

#include <functional>

struct SurfaceFrame {
    const void* pixels = nullptr;  // 32-bit BGRA, top row first
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

using SurfacePresenter = std::function<void(const SurfaceFrame&)>;

// Registers (or, with an empty presenter, removes) the presenter of a handle.
void RegisterWindowSurface(HWND window, SurfacePresenter presenter);
// Hands a picture to the handle's presenter; FALSE when none is registered.
BOOL PresentToWindow(HWND window, const SurfaceFrame& frame);
// Size the presenter's widget has now (0 x 0 when unknown); set by the window library.
void SetWindowSurfaceSize(HWND window, int width, int height);
BOOL GetWindowSurfaceSize(HWND window, int* width, int* height);
