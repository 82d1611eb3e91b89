/*
 * Keeps the state of one window's control tree in an Impl object and carries out the calls that
 * change it, from binding and layout to focus, timers, notifications and native child widgets.
 * Init ties the manager to a window and AttachDialog gives it a tree; UpdateLayout then fits the
 * root to the client area and announces the first layout. Event handlers and notifiers run
 * synchronously and may destroy the manager, so methods that call out hold a weak reference to the
 * alive token and test it before they touch Impl again. Controls are held as plain pointers in
 * several tables, which is why a dying control has to pass through ControlGone.
 */
#include "platform/dui/UIManager.h"

#include "platform/dui/UIManagerImpl.h"

#include <QApplication>

#include <algorithm>
#include <vector>

namespace {

// Window timer ids are this base plus a 20-bit counter, so they run from 0x7FF00000 to 0x7FFFFFFF.
constexpr UINT_PTR kTimerBase = 0x7FF00000;

struct NameQuery {
    const char* name;
};
// Search callback: returning the control ends the search with it, returning null lets the walk go
// on.
CControlUI* FindByName(CControlUI* c, LPVOID data) {
    return c->GetName() == static_cast<NameQuery*>(data)->name ? c : nullptr;
}

// Serves two searches: with all set, matches are collected there and index is not used; with all
// null, index picks one match.
struct ClassQuery {
    const char* cls;
    int index;
    std::vector<CControlUI*>* all;
};
CControlUI* FindByClass(CControlUI* c, LPVOID data) {
    auto* q = static_cast<ClassQuery*>(data);
    if (DuiStrICmp(c->GetClass(), q->cls) != 0) return nullptr;
    if (q->all) {
        q->all->push_back(c);
        return nullptr;
    }
    // Counts down over the matches only. With index 2 the first two matches see 2 and 1 and are
    // passed over, and the third sees 0 and is returned.
    return q->index-- == 0 ? c : nullptr;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) {
    Impl& m = *m_impl;
    m.self = this;
    // Holds a point outside the client area until a real mouse position is stored.
    m.lastMouse = POINT{-1, -1};
    m.initSize = SIZE{};
    m.minInfo = SIZE{};
    m.maxInfo = SIZE{};
    m.roundCorner = SIZE{};
    m.sizeBox = RECT{};
    m.caption = RECT{};
    InstallFontSubstitutes();
    m.defaultFont.sFontName = "Noto Sans CJK SC";
    m.defaultFont.iSize = 12;
    m.defaultFont.hFont = CreateDuiFont(m.defaultFont.sFontName.c_str(), 12, false, false, false);
    // The metrics come from the font just created, so the handle must exist before this line.
    QFontMetrics fm(*GetDuiFontQFont(m.defaultFont.hFont));
    m.defaultFont.tmHeight = fm.height();
    m.defaultFont.tmAveCharWidth = fm.averageCharWidth();
}

// Teardown order matters: timers stop first, then the controls go while the manager's tables still
// exist, then the alive token expires, and native widgets, fonts and images are released last.
CPaintManagerUI::~CPaintManagerUI() {
    Impl& m = *m_impl;
    for (const Impl::Timer& t : m.timers) ::KillTimer(m.hwnd, t.winId);
    m.timers.clear();
    CControlUI* root = m.root;
    m.root = nullptr;
    std::vector<CControlUI*> cleanup;
    // The list is swapped out because deleting a control can lead back to ControlGone, which
    // erases from delayedCleanup; that must not alter the vector being walked here.
    cleanup.swap(m.delayedCleanup);
    if (root) cleanup.push_back(root);
    // A depth above zero means a notification or event is still on the stack, perhaps inside a
    // method of one of these controls. Without an application object there is nothing to queue the
    // deletion on, so they are then deleted directly.
    if (m.dispatchDepth > 0 && QCoreApplication::instance()) {
        // Deleted from inside one of its controls' events: the controls go
        // once that event is over, detached from this manager.
        for (CControlUI* c : cleanup) c->SetManager(nullptr, nullptr, false);
        // The lambda captures the list by value and is queued on the application object, since the
        // manager no longer exists when it runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [cleanup] {
                for (CControlUI* c : cleanup) delete c;
            },
            Qt::QueuedConnection);
    } else {
        for (CControlUI* c : cleanup) delete c;
    }
    *m.alive = false;
    // Dropping the token makes lock() fail for the callers further up the stack, which tells them
    // to return without using the manager.
    m.alive.reset();
    for (Impl::Native& n : m.natives)
        if (QWidget* w = n.widget.data()) {
            // The surface is released at once, while the widget itself waits for the event loop,
            // as it may be handling an event now.
            ReleaseNativeSurface(w);
            w->deleteLater();
        }
    if (m.hwnd) DetachManagerFromWindow(m.hwnd, this);
    for (auto& [id, f] : m.fonts) DeleteDuiFont(f.hFont);
    DeleteDuiFont(m.defaultFont.hFont);
    for (auto& [name, img] : m.images) CRenderEngine::FreeImage(img);
}

// Rebinding to another window first detaches from the old one, and a null handle just leaves the
// manager unbound. A null name is stored as an empty string.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
    Impl& m = *m_impl;
    if (m.hwnd && m.hwnd != hWnd) DetachManagerFromWindow(m.hwnd, this);
    m.hwnd = hWnd;
    m.name = pstrName ? pstrName : "";
    if (hWnd) AttachManagerToWindow(hWnd, this);
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_impl->updateNeeded; }

void CPaintManagerUI::NeedUpdate() {
    m_impl->updateNeeded = true;
    // During a layout pass no new one is scheduled: the flag set above is picked up by the next
    // turn of the loop in UpdateLayout.
    if (!m_impl->inLayout) m_impl->ScheduleLayout();
    if (QWidget* w = m_impl->Widget()) w->update();
}

void CPaintManagerUI::Invalidate() {
    if (QWidget* w = m_impl->Widget()) w->update();
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
    // The dirty area is grown by one pixel on each side of the given rectangle.
    if (QWidget* w = m_impl->Widget()) w->update(ToQRect(rcItem).adjusted(-1, -1, 1, 1));
}

// Repeats the layout while something still asks for it, up to four passes, so that controls which
// request an update on every SetPos cannot keep it looping. A nested call during a pass returns at
// once. With an empty client area nothing is laid out and the pending flag stays set for later.
void CPaintManagerUI::UpdateLayout() {
    Impl& m = *m_impl;
    if (!m.root || m.inLayout) return;
    if (GetClientSize().cx <= 0 || GetClientSize().cy <= 0) return;
    std::weak_ptr<bool> token = m.alive;
    for (int pass = 0; pass < 4; ++pass) {
        // Taken each pass: "windowinit" may resize the window.
        const SIZE client = GetClientSize();
        if (client.cx <= 0 || client.cy <= 0) return;
        bool first = m.firstLayout;
        if (!m.updateNeeded && !m.root->IsUpdateNeeded() && !first) break;
        // Cleared before SetPos, so that a NeedUpdate raised by a control during the pass survives
        // and causes another pass.
        m.updateNeeded = false;
        m.inLayout = true;
        RECT rc{0, 0, client.cx, client.cy};
        m.root->SetPos(rc, false);
        m.inLayout = false;
        m.PlaceNatives();
        Invalidate();
        if (first) {
            // Cleared before the notification, so that a handler which calls UpdateLayout itself
            // does not trigger a second one.
            m.firstLayout = false;
            SendNotify(m.root, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
            // The token has to be tested first: if the handler destroyed the manager, m refers to
            // freed memory and m.root must not be read.
            if (!token.lock() || !m.root) return;
        }
    }
}

HDC CPaintManagerUI::GetPaintDC() const { return m_impl->paintDC; }
HWND CPaintManagerUI::GetPaintWindow() const { return m_impl->hwnd; }
CDuiString CPaintManagerUI::GetName() const { return m_impl->name; }
POINT CPaintManagerUI::GetMousePos() const { return m_impl->lastMouse; }

// Gives a zero size when there is no window or its rectangle cannot be read; UpdateLayout takes
// that as a reason not to lay out.
SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc{};
    if (!m_impl->hwnd || !GetClientRect(m_impl->hwnd, &rc)) return SIZE{};
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_impl->initSize; }

// Before a tree is attached the window is resized with its position kept. The size is stored in
// either case, also when no window exists yet.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    const SIZE old = m_impl->initSize;
    m_impl->initSize = SIZE{cx, cy};
    HWND hwnd = m_impl->hwnd;
    if (!hwnd) return;
    if (!m_impl->root) {
        SetWindowPos(hwnd, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return;
    }
    // Changed once the skin is attached (a window's "windowinit"): a
    // top-level window takes the new size about its centre.
    RECT rc{};
    if ((old.cx == cx && old.cy == cy) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) || !GetWindowRect(hwnd, &rc))
        return;
    // Keeps the centre in place: a window from 100 to 500 that gets cx 300 has its centre at 300,
    // so x becomes 300 - 150 = 150 and it spans 150 to 450.
    const int x = static_cast<int>(rc.left + rc.right) / 2 - cx / 2;
    const int y = static_cast<int>(rc.top + rc.bottom) / 2 - cy / 2;
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT& CPaintManagerUI::GetSizeBox() { return m_impl->sizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_impl->sizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_impl->caption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_impl->caption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_impl->roundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_impl->roundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_impl->minInfo; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
    m_impl->minInfo = SIZE{cx, cy};
    if (QWidget* w = m_impl->Widget(); w && w->isWindow()) w->setMinimumSize(std::max(cx, 0), std::max(cy, 0));
}
SIZE CPaintManagerUI::GetMaxInfo() const { return m_impl->maxInfo; }
// The pair is stored as given, but reaches the widget only when both values are positive: a
// maximum of zero would shrink the window to nothing.
void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
    m_impl->maxInfo = SIZE{cx, cy};
    if (QWidget* w = m_impl->Widget(); w && w->isWindow() && cx > 0 && cy > 0) w->setMaximumSize(cx, cy);
}

void CPaintManagerUI::SetTransparent(int nOpacity) {
    m_impl->opacity = std::clamp(nOpacity, 0, 255);
    // The division must be done in floating point; with integers every value below 255 would give
    // 0. An opacity of 128 becomes about 0.5.
    if (QWidget* w = m_impl->Widget(); w && w->isWindow()) w->setWindowOpacity(m_impl->opacity / 255.0);
}
int CPaintManagerUI::GetTransparent() const { return m_impl->opacity; }

void CPaintManagerUI::SetBackgroundTransparent(bool bTrans) {
    m_impl->bkTrans = bTrans;
    if (QWidget* w = m_impl->Widget(); w && w->isWindow()) w->setAttribute(Qt::WA_TranslucentBackground, bTrans);
}
bool CPaintManagerUI::IsBackgroundTransparent() { return m_impl->bkTrans; }

// ---- Tree -----------------------------------------------------------------------------------------

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    Impl& m = *m_impl;
    if (!pControl) return false;
    // Focus is given up before the tree changes, so the old focused control still gets its
    // kill-focus event while it belongs to the tree.
    SetFocus(nullptr);
    m.hover = m.click = m.key = nullptr;
    if (m.root && m.root != pControl) {
        CControlUI* old = m.root;
        m.root = nullptr;
        // The old tree is not deleted here, because this call may come from an event of one of its
        // own controls. Attaching the same root again skips this step.
        AddDelayedCleanup(old);
    }
    // Must come before InitControls, which fills the table with the new tree's names.
    m.names.clear();
    m.root = pControl;
    m.updateNeeded = true;
    // Makes the next layout count as the first one, so each attached tree gets its own window-init
    // notification.
    m.firstLayout = true;
    bool ok = InitControls(pControl);
    NeedUpdate();
    return ok;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    // Without an explicit parent the control keeps the one it already has. The manager is set
    // before the names are registered.
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    m_impl->RegisterNames(pControl);
    return true;
}

// Removes a whole subtree from the manager's tables without deleting it. The controls are gathered
// first, and the tables are changed only after the walk has ended.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    std::vector<CControlUI*> all;
    pControl->FindControl(Impl::CollectAll, &all, UIFIND_ALL);
    for (CControlUI* c : all) m_impl->Forget(c, c->GetName());
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_impl->root; }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return m_impl->ControlAt(pt); }

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
    if (!pstrName) return nullptr;
    auto it = m_impl->names.find(pstrName);
    return it == m_impl->names.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    if (!pParent) pParent = m_impl->root;
    if (!pParent) return nullptr;
    return pParent->FindControl(Impl::FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// A null parent means the search starts at the root. Unlike FindControl by name, this walks the
// tree and does not consult the name table, so it can be limited to a subtree.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
    if (!pParent) pParent = m_impl->root;
    if (!pParent || !pstrName) return nullptr;
    NameQuery q{pstrName};
    return pParent->FindControl(FindByName, &q, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
    if (!pParent) pParent = m_impl->root;
    if (!pParent || !pstrClass) return nullptr;
    ClassQuery q{pstrClass, iIndex, nullptr};
    return pParent->FindControl(FindByClass, &q, UIFIND_ALL);
}

CDuiPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
    // One array per thread, shared by all managers: the pointer returned stays valid, but the next
    // call on the same thread replaces its contents. Callers must not free it, and should copy the
    // entries before searching again. A search without matches gives an empty array, not null.
    static thread_local CDuiPtrArray result;
    result.Empty();
    if (!pParent) pParent = m_impl->root;
    if (!pParent || !pstrClass) return &result;
    std::vector<CControlUI*> all;
    ClassQuery q{pstrClass, 0, &all};
    pParent->FindControl(FindByClass, &q, UIFIND_ALL);
    for (CControlUI* c : all) result.Add(c);
    return &result;
}

// To be called after the name has changed, since the new one is read from the control.
void CPaintManagerUI::RenameControl(CControlUI* pControl, LPCTSTR oldName) {
    if (oldName && *oldName) {
        auto it = m_impl->names.find(oldName);
        // Erased only if the entry belongs to this control; another control of the same name may
        // be the one registered.
        if (it != m_impl->names.end() && it->second == pControl) m_impl->names.erase(it);
    }
    CDuiString n = pControl->GetName();
    // emplace does not overwrite, so when two controls share a name the one registered first stays
    // the one that is found.
    if (!n.empty()) m_impl->names.emplace(n, pControl);
}

void CPaintManagerUI::ControlGone(CControlUI* pControl) {
    if (!m_impl || !pControl) return;
    // The qualified call skips virtual dispatch, since the derived part of a control being deleted
    // may already be gone.
    m_impl->Forget(pControl, pControl->CControlUI::GetName());
    if (m_impl->root == pControl) m_impl->root = nullptr;
    auto& dc = m_impl->delayedCleanup;
    // Without this the delayed cleanup would later delete the control a second time.
    dc.erase(std::remove(dc.begin(), dc.end(), pControl), dc.end());
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    // Cuts the link to the parent but keeps the manager, so the control can still report to it
    // when it is finally deleted.
    pControl->SetManager(this, nullptr, false);
    m_impl->delayedCleanup.push_back(pControl);
    m_impl->ScheduleFlush();
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    if (!pStrGroupName || !pControl) return false;
    // The lookup creates the group on first use. A control that is already in it is refused with
    // false.
    CDuiPtrArray& g = m_impl->optionGroups[pStrGroupName];
    if (g.Find(pControl) >= 0) return false;
    return g.Add(pControl);
}

CDuiPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
    if (!pStrGroupName) return nullptr;
    auto it = m_impl->optionGroups.find(pStrGroupName);
    return it == m_impl->optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    CDuiPtrArray* g = GetOptionGroup(pStrGroupName);
    if (!g) return;
    int i = g->Find(pControl);
    if (i >= 0) g->Remove(i);
    // An emptied group is dropped, so a pointer obtained from GetOptionGroup must not be kept
    // across a removal.
    if (g->IsEmpty()) m_impl->optionGroups.erase(pStrGroupName);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_impl->optionGroups.clear(); }

// ---- Focus, capture ----------------------------------------------------------------------------------

CControlUI* CPaintManagerUI::GetFocus() const { return m_impl->focus; }

// Moves focus in two steps: the old control loses it and is announced, then the new one gains it.
// Handlers run in between, so the new control's state is checked only after them.
void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    Impl& m = *m_impl;
    if (pControl == m.focus) return;
    if (QWidget* w = m.Widget(); w && pControl) {
        QWidget* f = QApplication::focusWidget();
        // The widget needs Qt's keyboard focus as well, or key input would go elsewhere while the
        // manager believes a control has it.
        if (f != w) w->setFocus(Qt::OtherFocusReason);
    }
    std::weak_ptr<bool> token = m.alive;
    if (CControlUI* old = m.focus) {
        // Cleared before the event goes out, so a handler that calls SetFocus itself does not send
        // the old control a second kill-focus.
        m.focus = nullptr;
        if (!m.Deliver(old, m.MakeEvent(UIEVENT_KILLFOCUS, pControl, 0, 0))) return;
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
        if (!token.lock()) return;
    }
    // A null, hidden, disabled or foreign control ends the call here, and the window is left with
    // no focused control.
    if (!pControl || pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
    m.focus = pControl;
    if (!m.Deliver(pControl, m.MakeEvent(UIEVENT_SETFOCUS, pControl, 0, 0))) return;
    SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }

// Steps through the visible, enabled controls that have the tab-stop flag and accept the keyboard,
// in tree order and wrapping at both ends. Returns false only when there is no such control.
bool CPaintManagerUI::SetNextTabControl(bool bForward) {
    Impl& m = *m_impl;
    if (!m.root) return false;
    std::vector<CControlUI*> all;
    m.root->FindControl(Impl::CollectAll, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    std::vector<CControlUI*> stops;
    for (CControlUI* c : all)
        if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled()) stops.push_back(c);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m.focus);
    std::size_t next;
    // When the focused control is not a tab stop, or there is none, the walk enters at the first
    // stop going forward and at the last going back.
    if (it == stops.end())
        next = bForward ? 0 : stops.size() - 1;
    else {
        std::size_t i = static_cast<std::size_t>(it - stops.begin());
        // Adding the size before subtracting keeps the unsigned index from going below zero: with
        // 3 stops, back from 0 gives (0 + 3 - 1) % 3 = 2.
        next = bForward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
    }
    SetFocus(stops[next]);
    return true;
}

void CPaintManagerUI::SetCapture() {
    ::SetCapture(m_impl->hwnd);
    m_impl->captured = true;
}

// The :: on the inner call is essential: without it the method would call itself without end.
void CPaintManagerUI::ReleaseCapture() {
    m_impl->captured = false;
    ::ReleaseCapture();
}

bool CPaintManagerUI::IsCaptured() { return m_impl->captured; }
CControlUI* CPaintManagerUI::GetHotControl() const { return m_impl->hover; }
CControlUI* CPaintManagerUI::GetPushedControl() const { return m_impl->click; }

// ---- Timers ----------------------------------------------------------------------------------------------

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    Impl& m = *m_impl;
    if (!pControl || !m.hwnd) return false;
    for (Impl::Timer& t : m.timers) {
        if (t.control == pControl && t.localId == nTimerID) {
            t.elapse = uElapse;
            return ::SetTimer(m.hwnd, t.winId, uElapse, nullptr) != 0;
        }
    }
    UINT_PTR id = kTimerBase + (m.nextTimer++ & 0xFFFFF);
    if (::SetTimer(m.hwnd, id, uElapse, nullptr) == 0) return false;
    // Recorded only once the window timer has started, so a failed start leaves no entry behind.
    m.timers.push_back(Impl::Timer{pControl, nTimerID, id, uElapse});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    Impl& m = *m_impl;
    for (auto it = m.timers.begin(); it != m.timers.end(); ++it) {
        if (it->control == pControl && it->localId == nTimerID) {
            ::KillTimer(m.hwnd, it->winId);
            m.timers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    Impl& m = *m_impl;
    for (auto it = m.timers.begin(); it != m.timers.end();) {
        if (it->control == pControl) {
            ::KillTimer(m.hwnd, it->winId);
            // erase returns the element after the removed one, so the iterator is advanced only in
            // the other branch.
            it = m.timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (const Impl::Timer& t : m_impl->timers) ::KillTimer(m_impl->hwnd, t.winId);
    m_impl->timers.clear();
}

// ---- Notifications and filters ------------------------------------------------------------------------------

namespace {
template <class T>
bool AddUnique(std::vector<T*>& v, T* p) {
    // Refuses null and duplicates, so a listener registered twice is still called once per
    // message. The lists borrow the pointers and do not delete them.
    if (!p || std::find(v.begin(), v.end(), p) != v.end()) return false;
    v.push_back(p);
    return true;
}
template <class T>
bool RemoveOne(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}
}  // namespace

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl) { return AddUnique(m_impl->notifiers, pControl); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl) { return RemoveOne(m_impl->notifiers, pControl); }

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
    Impl& m = *m_impl;
    Msg.ptMouse = m.lastMouse;
    Msg.dwTimestamp = GetTickCount();
    if (bAsync) {
        // The message is copied into the queue, so the caller's object may go out of scope;
        // pSender stays a plain pointer.
        m.asyncNotify.push_back(Msg);
        m.ScheduleFlush();
        return;
    }
    std::weak_ptr<bool> token = m.alive;
    // Works on a copy because a handler may add or remove notifiers, which would invalidate
    // iterators of the live list. Notifiers added meanwhile do not get this message.
    std::vector<INotifyUI*> notifiers = m.notifiers;
    // While this is above zero the destructor puts off deleting the controls.
    ++m.dispatchDepth;
    for (INotifyUI* n : notifiers) {
        // An earlier handler may have removed this notifier, and perhaps freed it, so it is called
        // only if still registered.
        if (std::find(m.notifiers.begin(), m.notifiers.end(), n) == m.notifiers.end()) continue;
        n->Notify(Msg);
        // The depth is left alone on this path, since the counter went away with the manager.
        if (!token.lock()) return;
    }
    --m.dispatchDepth;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage ? pstrMessage : "";
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) { return AddUnique(m_impl->preFilters, pFilter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
    return RemoveOne(m_impl->preFilters, pFilter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) { return AddUnique(m_impl->filters, pFilter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) { return RemoveOne(m_impl->filters, pFilter); }
bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) { return AddUnique(m_impl->postPaint, pControl); }
bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) { return RemoveOne(m_impl->postPaint, pControl); }
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* p) { return AddUnique(m_impl->accelerators, p); }
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* p) {
    return RemoveOne(m_impl->accelerators, p);
}

HWND CPaintManagerUI::CreateNativeChild(CControlUI* pOwner, LPCTSTR) {
    if (!pOwner) return nullptr;
    RECT rc = pOwner->GetPos();
    // The surface starts hidden if its owner is invisible or has no area yet, as is the case
    // before the first layout.
    HWND h = m_impl->AddNative(pOwner, rc, pOwner->IsVisible() && !IsRectEmpty(&rc));
    if (h) pOwner->SetNativeWindow(h);
    return h;
}

HWND CPaintManagerUI::CreateNativeChildAt(RECT rc, LPCTSTR) {
    return m_impl->AddNative(nullptr, rc, !IsRectEmpty(&rc));
}

void CPaintManagerUI::DestroyNativeChild(HWND hwnd) {
    auto& v = m_impl->natives;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->hwnd != hwnd) continue;
        // The owner is told first, so that it does not keep a handle to a surface about to go.
        if (it->owner) it->owner->SetNativeWindow(nullptr);
        if (QWidget* w = it->widget.data()) {
            ReleaseNativeSurface(w);
            // Hidden right away, since deleteLater leaves the widget alive until control returns
            // to the event loop.
            w->hide();
            w->deleteLater();
        }
        v.erase(it);
        // The loop must end here, because erase has invalidated the iterator. A handle that is not
        // in the list leaves everything unchanged.
        return;
    }
}
