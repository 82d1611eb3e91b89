#pragma once
// Native child surfaces: a window that shows pictures made off the UI thread
// (the camera preview, the video player) registers a presenter for its
// handle; a renderer hands finished pictures to the handle without knowing
// who shows them. The presenter is called on the renderer's thread and must
// copy what it keeps (the window library copies and schedules a repaint),
// unless the renderer lends the picture (keep).
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>

struct SurfaceFrame {
    const void* pixels = nullptr;  // 32-bit BGRA, opaque (the fourth byte 255), top row first
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row (rows may be padded)
    // Set when the renderer lends the pixels: they stay as they are while
    // keep is held, so a presenter may hold it instead of a copy.
    std::shared_ptr<const void> keep;
};

using SurfacePresenter = std::function<void(const SurfaceFrame&)>;

// Registers (or, with an empty presenter, removes) the presenter of a handle.
void RegisterWindowSurface(HWND window, SurfacePresenter presenter);
// Hands a picture to the handle's presenter; FALSE when none is registered.
BOOL PresentToWindow(HWND window, const SurfaceFrame& frame);
// Size the presenter's widget has now (0 x 0 when unknown); set by the window library.
void SetWindowSurfaceSize(HWND window, int width, int height);
BOOL GetWindowSurfaceSize(HWND window, int* width, int* height);

// Child surfaces for the layers below the window library (the video
// player): a surface of its own over part of a window, at a rectangle of the
// parent's client area, moved, shown and hidden by its maker. The window
// library installs how they are made; without it none is made. UI thread only.
struct ChildSurfaceCalls {
    HWND (*create)(HWND parent, int left, int top, int right, int bottom) = nullptr;
    void (*place)(HWND surface, int left, int top, int right, int bottom, bool show) = nullptr;
    void (*destroy)(HWND surface) = nullptr;
};
void SetChildSurfaceCalls(const ChildSurfaceCalls& calls);
// Null without the window library or the parent.
HWND CreateChildSurface(HWND parent, int left, int top, int right, int bottom);
void PlaceChildSurface(HWND surface, int left, int top, int right, int bottom, bool show);
void DestroyChildSurface(HWND surface);
