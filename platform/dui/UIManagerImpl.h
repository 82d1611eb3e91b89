/*
 * Raw control pointers, deferred work and event delivery all meet in this state, and each has a
 * rule. Input handlers find a control with ControlAt, build a TEventUI with MakeEvent and send it
 * with Deliver, which reports whether the manager survived. Work that must wait goes through
 * Later, with a flag per kind so that repeated requests collapse into one. Controls are held as
 * plain pointers in many fields, so Forget must run for a control before it is freed, or those
 * fields dangle.
 */
#pragma once
// Internal: the paint manager's state, shared by its files (UIManager.cpp:
// the tree, focus, timers and notifications; UIManagerResources.cpp: paths,
// translation, fonts, images and defaults; UIManagerMessages.cpp: the window
// messages). UI thread only.
#include "platform/dui/UIInternal.h"
#include "platform/dui/UIManager.h"
#include "platform/win/WinTime.h"

#include <QCoreApplication>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The alive token guards against deletion from inside user code: take a weak_ptr before calling
// out, and touch no member afterwards if it no longer locks.
struct CPaintManagerUI::Impl {
    // FindControl callbacks: every control into a std::vector<CControlUI*>;
    // the first control hit.
    static CControlUI* CollectAll(CControlUI* c, LPVOID data) {
        static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
        // Null tells FindControl to go on, so the walk reaches every control the flags admit;
        // FindByPoint returns the control instead and so stops at the first hit.
        return nullptr;
    }
    static CControlUI* FindByPoint(CControlUI* c, LPVOID) { return c; }

    CPaintManagerUI* self = nullptr;
    HWND hwnd = nullptr;
    CDuiString name;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    CControlUI* root = nullptr;
    // One control per name: RegisterNames leaves an existing entry alone, so the first control
    // registered under a duplicate name keeps it.
    std::unordered_map<std::string, CControlUI*> names;
    CControlUI* focus = nullptr;
    CControlUI* hover = nullptr;
    // The control that took the left press. It receives the moves and the release wherever the
    // pointer is by then.
    CControlUI* click = nullptr;
    // The control that got the last key press, so that the key's release goes to it even if the
    // focus has moved.
    CControlUI* key = nullptr;
    CControlUI* tooltip = nullptr;
    CControlUI* pressedNoTip = nullptr;  // pressed since the pointer came: no tip until it leaves
    bool captured = false;
    POINT lastMouse;

    bool updateNeeded = false;
    bool firstLayout = true;
    bool layoutScheduled = false;
    bool inLayout = false;

    SIZE initSize;
    SIZE minInfo;
    // In minInfo and maxInfo a width or height of 0 or less means no limit on that axis.
    SIZE maxInfo;
    SIZE roundCorner;
    RECT sizeBox;
    RECT caption;
    int opacity = 255;
    bool bkTrans = false;

    std::vector<INotifyUI*> notifiers;
    std::vector<IMessageFilterUI*> preFilters;
    std::vector<IMessageFilterUI*> filters;
    std::vector<CControlUI*> postPaint;
    std::vector<ITranslateAccelerator*> accelerators;

    // WM_TIMER arrives with winId; the control is told its own localId, with elapse as the event's
    // lParam.
    struct Timer {
        CControlUI* control;
        UINT localId;
        UINT_PTR winId;
        UINT elapse;
    };
    std::vector<Timer> timers;
    UINT_PTR nextTimer = 0;

    std::map<int, TFontInfo> fonts;
    int nextFontId = 0;
    TFontInfo defaultFont;
    DWORD defaultFontColor = 0xFF000000;
    DWORD disabledFontColor = 0xFFA7A6AA;
    DWORD selectedBkColor = 0xFFBAE4FF;

    // Owned: entries go through CRenderEngine::FreeImage before they are replaced or erased. The
    // key is the resolved path, plus "#" and the mask when the mask is not 0.
    std::unordered_map<std::string, TImageInfo*> images;
    // Keys whose failed load has been logged, so that a missing image is reported once and not on
    // every paint.
    std::set<std::string> missingImages;
    std::map<CDuiString, CDuiString> defaults;
    std::map<CDuiString, CDuiString> windowAttributes;
    std::map<CDuiString, CDuiPtrArray> optionGroups;

    std::vector<CControlUI*> delayedCleanup;
    std::vector<TNotifyUI> asyncNotify;
    bool flushScheduled = false;

    struct Native {
        HWND hwnd;
        CControlUI* owner;
        // Becomes null by itself when Qt destroys the widget, for instance together with its
        // parent window.
        QPointer<QWidget> widget;
    };
    std::vector<Native> natives;

    HDC paintDC = nullptr;
    // Events and notifications being delivered now (user code may delete
    // the manager's window object inside them).
    int dispatchDepth = 0;

    QWidget* Widget() const { return hwnd ? WidgetOf(hwnd) : nullptr; }

    // Runs fn from the event loop unless the manager is gone by then.
    void Later(std::function<void(Impl*)> fn) {
        QObject* ctx = QCoreApplication::instance();
        if (!ctx) return;
        std::weak_ptr<bool> token = alive;
        QMetaObject::invokeMethod(
            ctx,
            [token, fn = std::move(fn), this] {
                // The token is tested before this is used, since the manager may have been deleted
                // while the call was queued.
                if (token.lock()) fn(this);
            },
            Qt::QueuedConnection);
    }

    void ScheduleLayout() {
        if (layoutScheduled || !hwnd) return;
        layoutScheduled = true;
        Later([](Impl* m) {
            // Cleared before the layout runs, so that a request made during it queues another
            // pass.
            m->layoutScheduled = false;
            m->self->UpdateLayout();
        });
    }

    void ScheduleFlush() {
        if (flushScheduled) return;
        flushScheduled = true;
        Later([](Impl* m) {
            m->flushScheduled = false;
            m->Flush();
        });
    }

    void Flush() {
        std::vector<CControlUI*> cleanup;
        cleanup.swap(delayedCleanup);
        // Deletion comes before asyncNotify is taken over: Forget can blank the sender only of
        // messages still in that list, and the loop below skips messages without a sender.
        for (CControlUI* c : cleanup) delete c;
        std::vector<TNotifyUI> pending;
        // Swapping leaves an empty list behind, so notifications queued by the handlers wait for
        // the next flush and do not disturb this loop.
        pending.swap(asyncNotify);
        std::weak_ptr<bool> token = alive;
        for (TNotifyUI& msg : pending) {
            if (!token.lock()) return;
            if (!msg.pSender) continue;
            self->SendNotify(msg, false);
        }
    }

    void Forget(CControlUI* c, const CDuiString& controlName) {
        if (focus == c) focus = nullptr;
        if (hover == c) hover = nullptr;
        if (click == c) click = nullptr;
        if (key == c) key = nullptr;
        if (tooltip == c) {
            tooltip = nullptr;
            QToolTip::hideText();
        }
        if (pressedNoTip == c) pressedNoTip = nullptr;
        if (!controlName.empty()) {
            auto it = names.find(controlName);
            // With two controls named "ok", only the first is in the map; removing the second must
            // not take away the first one's entry.
            if (it != names.end() && it->second == c) names.erase(it);
        }
        self->KillTimer(c);
        for (auto& [group, members] : optionGroups) {
            int i = members.Find(c);
            if (i >= 0) members.Remove(i);
        }
        postPaint.erase(std::remove(postPaint.begin(), postPaint.end(), c), postPaint.end());
        for (TNotifyUI& msg : asyncNotify)
            if (msg.pSender == c) msg.pSender = nullptr;
        for (auto it = natives.begin(); it != natives.end();) {
            if (it->owner == c) {
                if (QWidget* w = it->widget.data()) {
                    // The surface is released while its widget still exists; the widget is hidden
                    // at once, but deleted only from the event loop, as its own code may be
                    // running.
                    ReleaseNativeSurface(w);
                    w->hide();
                    w->deleteLater();
                }
                it = natives.erase(it);
            } else {
                ++it;
            }
        }
    }

    void RegisterNames(CControlUI* subtree) {
        std::vector<CControlUI*> all;
        subtree->FindControl(CollectAll, &all, UIFIND_ALL);
        for (CControlUI* c : all) {
            CDuiString n = c->GetName();
            // emplace does nothing when the name is already present.
            if (!n.empty()) names.emplace(n, c);
        }
    }

    CControlUI* ControlAt(POINT pt) const {
        if (!root) return nullptr;
        return root->FindControl(FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
    }

    TEventUI MakeEvent(int type, CControlUI* sender, WPARAM w, LPARAM l) const {
        TEventUI e;
        e.Type = type;
        e.pSender = sender;
        e.dwTimestamp = GetTickCount();
        e.ptMouse = lastMouse;
        e.wParam = w;
        e.lParam = l;
        // Holds the low word of wParam, which suits mouse messages. Callers whose wParam carries
        // something else, such as a key code, overwrite it.
        e.wKeyState = static_cast<WORD>(w);
        return e;
    }

    // Delivers an event; false when the manager went away meanwhile.
    bool Deliver(CControlUI* c, TEventUI e) {
        if (!c) return true;
        std::weak_ptr<bool> token = alive;
        ++dispatchDepth;
        c->Event(e);
        // The counter is left alone here, because it was freed together with the manager.
        if (!token.lock()) return false;
        --dispatchDepth;
        return true;
    }

    // A native child surface of the window at rc (kept over owner when one is given).
    HWND AddNative(CControlUI* owner, const RECT& rc, bool visible) {
        QWidget* parent = Widget();
        if (!parent) return nullptr;
        HWND h = nullptr;
        QWidget* w = CreateNativeSurface(parent, &h);
        if (!h) {
            delete w;
            return nullptr;
        }
        natives.push_back(Native{h, owner, w});
        w->setGeometry(ToQRect(rc));
        w->setVisible(visible);
        return h;
    }

    void ShowToolTip(CControlUI* c, POINT pt) {
        CDuiString tip = c->GetToolTip();
        QWidget* w = Widget();
        if (tip.empty() || !w || c == pressedNoTip) return;
        tooltip = c;
        // The tip is placed 20 pixels below the pointer: for a pointer at (100, 50) in the window
        // it starts at (100, 70), mapped to the screen.
        QToolTip::showText(w->mapToGlobal(QPoint(pt.x, pt.y + 20)), ToQString(TranslateText(tip)), w);
    }

    // A press takes the tip away, as on Windows: what the press opens
    // (a menu below the control) is not covered by it.
    void PressedWithoutTip(CControlUI* c) {
        pressedNoTip = c;
        if (tooltip) {
            QToolTip::hideText();
            tooltip = nullptr;
        }
    }

    void PlaceNatives() {
        for (Native& n : natives) {
            QWidget* w = n.widget.data();
            // Surfaces without an owner stay at the rectangle given to AddNative.
            if (!w || !n.owner) continue;
            RECT rc = n.owner->GetPos();
            w->setGeometry(ToQRect(rc));
            w->setVisible(n.owner->IsVisible() && !IsRectEmpty(&rc));
        }
    }
};
