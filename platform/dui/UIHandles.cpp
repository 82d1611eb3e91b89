// Library handles: the registry of windows and native child surfaces, the
// surfaces themselves and the paint managers bound to each window.
#include "platform/dui/UIInternal.h"

#include "platform/win/WinSync.h"

#include <algorithm>
#include <unordered_map>

namespace {

// What a handle stands for. The QPointer becomes null by itself when the widget is destroyed; the
// window pointer does not, so RemoveHandle has to run before that object goes away.
struct HandleEntry {
    CWindowWnd::Impl* window = nullptr;  // null for native child surfaces
    QPointer<QWidget> widget;
};

// Guards g_handles and g_order, which must change together. It is not recursive, so no function
// holding it may call another that takes it.
std::mutex g_registryLock;
std::unordered_map<HWND, HandleEntry> g_handles;
std::vector<HWND> g_order;  // creation order

// Returns a copy, so the lock is released before the caller uses it. An unknown handle gives an
// entry with both pointers null.
HandleEntry LookupHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto it = g_handles.find(h);
    return it == g_handles.end() ? HandleEntry{} : it->second;
}

// Native child surface: shows the latest picture handed to its handle.
class NativeSurface : public QWidget {
public:
    NativeSurface(QWidget* parent, std::shared_ptr<SurfaceState> state) : QWidget(parent), m_state(std::move(state)) {
        // Tells Qt not to erase the background first, so paintEvent has to cover the whole
        // rectangle: black without a frame, otherwise the frame stretched to fit.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~NativeSurface() override {
        // Covers a surface destroyed along with its parent. The release functions clear m_hwnd, so
        // nothing is unregistered twice.
        if (m_hwnd) UnregisterNativeWidget(m_hwnd);
    }
    HWND m_hwnd = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The presenter may replace the frame from another thread, so the lock is held until
        // drawing is finished.
        std::lock_guard<std::mutex> lock(m_state->lock);
        // An opaque picture covers the whole surface.
        if (m_state->frame.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), m_state->frame);
    }
    void resizeEvent(QResizeEvent*) override {
        // There is no handle yet during construction; RegisterNativeWidget reports the first size
        // itself.
        if (m_hwnd) SetWindowSurfaceSize(m_hwnd, width(), height());
    }

private:
    // Shared with the presenter, so a frame that arrives after the widget is gone still finds
    // valid state.
    std::shared_ptr<SurfaceState> m_state;
};

// Managers bound to windows, several per window if need be, and not owned. No lock guards this
// map, so its functions must all be called on one thread.
std::unordered_multimap<HWND, CPaintManagerUI*> g_managers;

}  // namespace

void AddHandle(HWND h, CWindowWnd::Impl* window, QWidget* widget) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_handles[h] = HandleEntry{window, widget};
    g_order.push_back(h);
}

void RemoveHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_handles.erase(h);
    g_order.erase(std::remove(g_order.begin(), g_order.end(), h), g_order.end());
}

CWindowWnd::Impl* WindowImplOf(HWND hwnd) { return LookupHandle(hwnd).window; }

QWidget* WidgetOf(HWND hwnd) { return LookupHandle(hwnd).widget.data(); }

HWND HandleOfWidget(const QWidget* widget) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (auto& [h, e] : g_handles)
        if (e.widget.data() == widget) return h;
    return nullptr;
}

// Gives a plain widget a handle whose messages go to DefWindowProc. The entry has no window
// object, which keeps it out of LibraryWindows and WindowsOwnedBy. Returns null, with nothing
// added to the table, when no handle is available.
HWND RegisterNativeWidget(QWidget* widget, std::shared_ptr<SurfaceState> surface) {
    EnsureUiQueue();
    HWND h = RegisterWindowHandle(
        [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProc(hwnd, msg, w, l); });
    if (!h) return nullptr;
    AddHandle(h, nullptr, widget);
    if (surface) {
        // Set before the presenter is registered, so the first frame already finds a widget to
        // repaint.
        surface->widget = widget;
        RegisterWindowSurface(h, MakePresenter(surface));
        SetWindowSurfaceSize(h, widget->width(), widget->height());
    }
    return h;
}

void UnregisterNativeWidget(HWND hwnd) {
    // Undoes the registration in reverse: an empty presenter replaces the real one, then the entry
    // goes, and the handle last, so no table entry outlives its handle.
    RegisterWindowSurface(hwnd, SurfacePresenter());
    RemoveHandle(hwnd);
    UnregisterWindowHandle(hwnd);
}

// Lists direct ownership only, in creation order; windows owned by those windows are not followed.
std::vector<HWND> WindowsOwnedBy(HWND owner) {
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (HWND other : g_order) {
        auto it = g_handles.find(other);
        if (it != g_handles.end() && it->second.window && it->second.window->owner == owner) out.push_back(other);
    }
    return out;
}

// Unregisters the native surfaces at any depth below top, while the widgets themselves stay alive.
void ReleaseNativeChildren(QWidget* top) {
    // No meta-object of its own: find the surfaces by their C++ type.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        auto* n = dynamic_cast<NativeSurface*>(w);
        if (!n || !n->m_hwnd) continue;
        UnregisterNativeWidget(n->m_hwnd);
        // Keeps the destructor from unregistering the handle a second time.
        n->m_hwnd = nullptr;
    }
}

void ReleaseNativeSurface(QWidget* surface) {
    auto* n = dynamic_cast<NativeSurface*>(surface);
    if (!n || !n->m_hwnd) return;
    UnregisterNativeWidget(n->m_hwnd);
    n->m_hwnd = nullptr;
}

// The parent owns the widget through Qt. If registration fails the widget is still returned, with
// a null handle.
QWidget* CreateNativeSurface(QWidget* parent, HWND* hwnd) {
    auto state = std::make_shared<SurfaceState>();
    auto* w = new NativeSurface(parent, state);
    w->m_hwnd = RegisterNativeWidget(w, state);
    if (hwnd) *hwnd = w->m_hwnd;
    return w;
}

// Builds the function that receives frames for a surface. It stores the latest frame under the
// lock and then asks for a repaint, so a frame not yet painted is simply replaced by the next.
SurfacePresenter MakePresenter(std::shared_ptr<SurfaceState> state) {
    return [state](const SurfaceFrame& f) {
        // Malformed frames are dropped and the last picture stays. Pixels take 4 bytes, so a width
        // of 100 needs a stride of at least 400.
        if (!f.pixels || f.width <= 0 || f.height <= 0 || f.stride < f.width * 4) return;
        // Opaque pictures: drawn without a conversion; a lent one is kept as it is.
        QImage owned;
        // A lent buffer is wrapped without copying. The heap-allocated shared_ptr holds it until
        // the last QImage using it is gone, when the cleanup function deletes that pointer.
        // Without keep nothing holds the pixels after the call, so they are copied.
        if (f.keep)
            owned = QImage(
                static_cast<const uchar*>(f.pixels), f.width, f.height, f.stride, QImage::Format_RGB32,
                [](void* keep) { delete static_cast<std::shared_ptr<const void>*>(keep); },
                new std::shared_ptr<const void>(f.keep));
        else
            owned =
                QImage(static_cast<const uchar*>(f.pixels), f.width, f.height, f.stride, QImage::Format_RGB32).copy();
        QPointer<QWidget> widget;
        {
            std::lock_guard<std::mutex> lock(state->lock);
            state->frame = std::move(owned);
            widget = state->widget;
        }
        if (!widget) return;
        // Queued so that update() runs on the widget's own thread. The lambda captures the state,
        // not the widget, and reads the pointer again when it runs.
        QMetaObject::invokeMethod(
            widget.data(),
            [state] {
                QWidget* w = nullptr;
                {
                    std::lock_guard<std::mutex> lock(state->lock);
                    w = state->widget.data();
                }
                if (w) w->update();
            },
            Qt::QueuedConnection);
    };
}

void AttachManagerToWindow(HWND hwnd, CPaintManagerUI* manager) {
    // Removes the same pair first, since a multimap would otherwise hold it twice and
    // ManagersOfWindow would list it twice.
    DetachManagerFromWindow(hwnd, manager);
    g_managers.emplace(hwnd, manager);
}

// A null hwnd detaches the manager from every window.
void DetachManagerFromWindow(HWND hwnd, CPaintManagerUI* manager) {
    for (auto it = g_managers.begin(); it != g_managers.end();) {
        if (it->second == manager && (hwnd == nullptr || it->first == hwnd))
            it = g_managers.erase(it);
        else
            ++it;
    }
}

CPaintManagerUI* ManagerOfWindow(HWND hwnd) {
    // With several managers on one window, which of them is found is unspecified; ManagersOfWindow
    // returns them all.
    auto it = g_managers.find(hwnd);
    return it == g_managers.end() ? nullptr : it->second;
}

std::vector<CPaintManagerUI*> ManagersOfWindow(HWND hwnd) {
    // A copy, so callers can attach or detach managers while walking it.
    std::vector<CPaintManagerUI*> managers;
    auto range = g_managers.equal_range(hwnd);
    for (auto it = range.first; it != range.second; ++it) managers.push_back(it->second);
    return managers;
}

CWindowWnd* GetWindowObject(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    // Null for native child surfaces as well as for unknown handles.
    return impl ? impl->self : nullptr;
}

QWidget* GetWindowWidget(HWND hwnd) { return WidgetOf(hwnd); }

std::vector<HWND> LibraryWindows() {
    std::lock_guard<std::mutex> lock(g_registryLock);
    std::vector<HWND> out;
    for (HWND h : g_order) {
        auto it = g_handles.find(h);
        if (it != g_handles.end() && it->second.window) out.push_back(h);
    }
    return out;
}

CDuiString WindowClassNameOf(HWND hwnd) {
    // Naming the function through a derived struct is how C++ allows access to a protected member.
    // The pointer still has CWindowWnd's type, so it applies to any window object.
    struct Access : CWindowWnd {
        static LPCTSTR Name(CWindowWnd* w) { return (w->*(&Access::GetWindowClassName))(); }
    };
    CWindowWnd* w = GetWindowObject(hwnd);
    if (!w) return CDuiString();
    LPCTSTR n = Access::Name(w);
    return n ? CDuiString(n) : CDuiString();
}

// Child surfaces for the layers below the library (platform/win/WinSurface.h).
namespace {

HWND CreateLowerSurface(HWND parent, int left, int top, int right, int bottom) {
    QWidget* p = WidgetOf(parent);
    if (!p) return nullptr;
    HWND h = nullptr;
    QWidget* w = CreateNativeSurface(p, &h);
    // The edges become a position and a size, with reversed edges giving zero: left 50 and right
    // 40 make width 0.
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown.
    w->show();
    return h;
}

void PlaceLowerSurface(HWND surface, int left, int top, int right, int bottom, bool show) {
    if (QWidget* w = WidgetOf(surface)) {
        w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
        w->setVisible(show);
        // Brings the surface above its sibling widgets.
        if (show) w->raise();
    }
}

void DestroyLowerSurface(HWND surface) {
    QWidget* w = WidgetOf(surface);
    if (!w) return;  // gone with its parent
    // The handle is given up at once, while deleteLater leaves the widget to the event loop, so
    // events still being handled do not meet a deleted object.
    ReleaseNativeSurface(w);
    w->hide();
    w->deleteLater();
}

// Exists only so that its initializer installs the three calls; the value itself carries nothing.
const bool g_lowerSurfacesInstalled = [] {
    SetChildSurfaceCalls(ChildSurfaceCalls{&CreateLowerSurface, &PlaceLowerSurface, &DestroyLowerSurface});
    return true;
}();

}  // namespace
