/*
 * Maps window handles to a presenter and a size, so a renderer thread can hand frames to a window
 * it knows only by handle. Presenting and size queries share the lock, while registering and
 * resizing take it exclusively. Child surface calls are forwarded through a separate set of
 * function pointers that this lock does not cover.
 */
#include "platform/win/WinSurface.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

struct Surface {
    std::shared_ptr<SurfacePresenter> presenter;
    int width = 0;
    int height = 0;
};

std::shared_mutex g_lock;
std::map<HWND, Surface> g_surfaces;

}  // namespace

void RegisterWindowSurface(HWND window, SurfacePresenter presenter) {
    std::unique_lock lock(g_lock);
    if (!presenter) {
        // The stored size goes with the presenter.
        g_surfaces.erase(window);
        return;
    }
    g_surfaces[window].presenter = std::make_shared<SurfacePresenter>(std::move(presenter));
}

BOOL PresentToWindow(HWND window, const SurfaceFrame& frame) {
    std::shared_ptr<SurfacePresenter> p;
    {
        std::shared_lock lock(g_lock);
        auto it = g_surfaces.find(window);
        // A size set before a presenter creates an entry with an empty presenter, so finding the
        // handle is not enough.
        if (it == g_surfaces.end() || !it->second.presenter) return FALSE;
        // The copy keeps the presenter alive after the lock is dropped. Called under the lock, a
        // presenter that registers or resizes a surface would deadlock.
        p = it->second.presenter;
    }
    (*p)(frame);
    return TRUE;
}

void SetWindowSurfaceSize(HWND window, int width, int height) {
    std::unique_lock lock(g_lock);
    Surface& s = g_surfaces[window];
    s.width = width;
    s.height = height;
}

BOOL GetWindowSurfaceSize(HWND window, int* width, int* height) {
    std::shared_lock lock(g_lock);
    auto it = g_surfaces.find(window);
    if (it == g_surfaces.end()) return FALSE;
    if (width) *width = it->second.width;
    if (height) *height = it->second.height;
    return TRUE;
}

namespace {
ChildSurfaceCalls g_childCalls;
}

void SetChildSurfaceCalls(const ChildSurfaceCalls& calls) { g_childCalls = calls; }

HWND CreateChildSurface(HWND parent, int left, int top, int right, int bottom) {
    return g_childCalls.create && parent ? g_childCalls.create(parent, left, top, right, bottom) : nullptr;
}

void PlaceChildSurface(HWND surface, int left, int top, int right, int bottom, bool show) {
    if (g_childCalls.place && surface) g_childCalls.place(surface, left, top, right, bottom, show);
}

void DestroyChildSurface(HWND surface) {
    if (g_childCalls.destroy && surface) g_childCalls.destroy(surface);
}
