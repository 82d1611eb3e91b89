#include "platform/dui/UIManager.h"

#include "platform/base/Log.h"
#include "platform/dui/UIInternal.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinTime.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace {

HINSTANCE g_instance = nullptr;
CDuiString g_resourcePath;
CDuiString g_currentPath;
CDuiTranslateMap* g_translateMap = nullptr;

constexpr UINT_PTR kTimerBase = 0x7FF00000;

CDuiString LowerAscii(LPCTSTR s) {
    CDuiString r = s ? s : "";
    r.MakeLower();
    return r;
}

CControlUI* CollectAll(CControlUI* c, LPVOID data) {
    static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
    return nullptr;
}

CControlUI* FindByPoint(CControlUI* c, LPVOID) { return c; }

struct NameQuery {
    const char* name;
};
CControlUI* FindByName(CControlUI* c, LPVOID data) {
    return c->GetName() == static_cast<NameQuery*>(data)->name ? c : nullptr;
}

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
    return q->index-- == 0 ? c : nullptr;
}

}  // namespace

struct CPaintManagerUI::Impl {
    CPaintManagerUI* self = nullptr;
    HWND hwnd = nullptr;
    CDuiString name;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    CControlUI* root = nullptr;
    std::unordered_map<std::string, CControlUI*> names;
    CControlUI* focus = nullptr;
    CControlUI* hover = nullptr;
    CControlUI* click = nullptr;
    CControlUI* key = nullptr;
    CControlUI* tooltip = nullptr;
    bool captured = false;
    POINT lastMouse;

    bool updateNeeded = false;
    bool firstLayout = true;
    bool layoutScheduled = false;
    bool inLayout = false;

    SIZE initSize;
    SIZE minInfo;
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

    std::unordered_map<std::string, TImageInfo*> images;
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
                if (token.lock()) fn(this);
            },
            Qt::QueuedConnection);
    }

    void ScheduleLayout() {
        if (layoutScheduled || !hwnd) return;
        layoutScheduled = true;
        Later([](Impl* m) {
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
        for (CControlUI* c : cleanup) delete c;
        std::vector<TNotifyUI> pending;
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
        if (!controlName.empty()) {
            auto it = names.find(controlName);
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
        e.wKeyState = static_cast<WORD>(w);
        return e;
    }

    // Delivers an event; false when the manager went away meanwhile.
    bool Deliver(CControlUI* c, TEventUI e) {
        if (!c) return true;
        std::weak_ptr<bool> token = alive;
        ++dispatchDepth;
        c->Event(e);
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
        if (tip.empty() || !w) return;
        tooltip = c;
        QToolTip::showText(w->mapToGlobal(QPoint(pt.x, pt.y + 20)), ToQString(TranslateText(tip)), w);
    }

    void PlaceNatives() {
        for (Native& n : natives) {
            QWidget* w = n.widget.data();
            if (!w || !n.owner) continue;
            RECT rc = n.owner->GetPos();
            w->setGeometry(ToQRect(rc));
            w->setVisible(n.owner->IsVisible() && !IsRectEmpty(&rc));
        }
    }
};

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) {
    Impl& m = *m_impl;
    m.self = this;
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
    QFontMetrics fm(*GetDuiFontQFont(m.defaultFont.hFont));
    m.defaultFont.tmHeight = fm.height();
    m.defaultFont.tmAveCharWidth = fm.averageCharWidth();
}

CPaintManagerUI::~CPaintManagerUI() {
    Impl& m = *m_impl;
    for (const Impl::Timer& t : m.timers) ::KillTimer(m.hwnd, t.winId);
    m.timers.clear();
    CControlUI* root = m.root;
    m.root = nullptr;
    std::vector<CControlUI*> cleanup;
    cleanup.swap(m.delayedCleanup);
    if (root) cleanup.push_back(root);
    if (m.dispatchDepth > 0 && QCoreApplication::instance()) {
        // Deleted from inside one of its controls' events: the controls go
        // once that event is over, detached from this manager.
        for (CControlUI* c : cleanup) c->SetManager(nullptr, nullptr, false);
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
    m.alive.reset();
    for (Impl::Native& n : m.natives)
        if (QWidget* w = n.widget.data()) {
            ReleaseNativeSurface(w);
            w->deleteLater();
        }
    if (m.hwnd) DetachManagerFromWindow(m.hwnd, this);
    for (auto& [id, f] : m.fonts) DeleteDuiFont(f.hFont);
    DeleteDuiFont(m.defaultFont.hFont);
    for (auto& [name, img] : m.images) CRenderEngine::FreeImage(img);
}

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
    if (!m_impl->inLayout) m_impl->ScheduleLayout();
    if (QWidget* w = m_impl->Widget()) w->update();
}

void CPaintManagerUI::Invalidate() {
    if (QWidget* w = m_impl->Widget()) w->update();
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
    if (QWidget* w = m_impl->Widget()) w->update(ToQRect(rcItem).adjusted(-1, -1, 1, 1));
}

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
        m.updateNeeded = false;
        m.inLayout = true;
        RECT rc{0, 0, client.cx, client.cy};
        m.root->SetPos(rc, false);
        m.inLayout = false;
        m.PlaceNatives();
        Invalidate();
        if (first) {
            m.firstLayout = false;
            SendNotify(m.root, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
            if (!token.lock() || !m.root) return;
        }
    }
}

HDC CPaintManagerUI::GetPaintDC() const { return m_impl->paintDC; }
HWND CPaintManagerUI::GetPaintWindow() const { return m_impl->hwnd; }
CDuiString CPaintManagerUI::GetName() const { return m_impl->name; }
POINT CPaintManagerUI::GetMousePos() const { return m_impl->lastMouse; }

SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc{};
    if (!m_impl->hwnd || !GetClientRect(m_impl->hwnd, &rc)) return SIZE{};
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_impl->initSize; }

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
void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
    m_impl->maxInfo = SIZE{cx, cy};
    if (QWidget* w = m_impl->Widget(); w && w->isWindow() && cx > 0 && cy > 0) w->setMaximumSize(cx, cy);
}

void CPaintManagerUI::SetTransparent(int nOpacity) {
    m_impl->opacity = std::clamp(nOpacity, 0, 255);
    if (QWidget* w = m_impl->Widget(); w && w->isWindow()) w->setWindowOpacity(m_impl->opacity / 255.0);
}
int CPaintManagerUI::GetTransparent() const { return m_impl->opacity; }

void CPaintManagerUI::SetBackgroundTransparent(bool bTrans) {
    m_impl->bkTrans = bTrans;
    if (QWidget* w = m_impl->Widget(); w && w->isWindow()) w->setAttribute(Qt::WA_TranslucentBackground, bTrans);
}
bool CPaintManagerUI::IsBackgroundTransparent() { return m_impl->bkTrans; }

// ---- Library-wide ---------------------------------------------------------------------

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }
CDuiString CPaintManagerUI::GetInstancePath() { return CDuiString(GetProgramDir()); }
CDuiString CPaintManagerUI::GetCurrentPath() {
    return g_currentPath.empty() ? FromQString(QDir::currentPath() + QLatin1Char('/')) : g_currentPath;
}
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }
void CPaintManagerUI::SetCurrentPath(LPCTSTR pStrPath) { g_currentPath = pStrPath ? pStrPath : ""; }

const CDuiString& CPaintManagerUI::GetResourcePath() {
    if (g_resourcePath.empty()) g_resourcePath = GetInstancePath();
    return g_resourcePath;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    g_resourcePath = pStrPath ? pStrPath : "";
    std::replace(g_resourcePath.begin(), g_resourcePath.end(), '\\', '/');
    if (!g_resourcePath.empty() && g_resourcePath.back() != '/') g_resourcePath.push_back('/');
}

void CPaintManagerUI::SetTranslateMap(CDuiTranslateMap* map) { g_translateMap = map; }
CDuiTranslateMap* CPaintManagerUI::GetTranslateMap() { return g_translateMap; }

CDuiString CPaintManagerUI::FindTranslateTextByKey(LPCTSTR key) { return TranslateText(key); }

CDuiString CPaintManagerUI::FindTranslateKeyByText(LPCTSTR text) {
    if (!text) return CDuiString();
    if (!g_translateMap || g_translateMap->count(text)) return CDuiString(text);
    const std::string* best = nullptr;
    for (const auto& [key, shown] : *g_translateMap)
        if (shown == text && (!best || key < *best)) best = &key;
    return best ? CDuiString(*best) : CDuiString(text);
}

CDuiString CPaintManagerUI::TranslateText(LPCTSTR text) {
    if (!text) return CDuiString();
    if (g_translateMap && *text) {
        auto it = g_translateMap->find(text);
        if (it != g_translateMap->end()) return CDuiString(it->second);
    }
    return CDuiString(text);
}

void CPaintManagerUI::Term() { g_translateMap = nullptr; }

// ---- Fonts ------------------------------------------------------------------------------

namespace {
void FillFontInfo(TFontInfo& info, LPCTSTR name, int size, bool bold, bool underline, bool italic) {
    info.sFontName = name ? name : "";
    info.iSize = size;
    info.bBold = bold;
    info.bUnderline = underline;
    info.bItalic = italic;
    info.hFont = CreateDuiFont(name, size, bold, underline, italic);
    QFontMetrics fm(*GetDuiFontQFont(info.hFont));
    info.tmHeight = fm.height();
    info.tmAveCharWidth = fm.averageCharWidth();
}
}  // namespace

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    Impl& m = *m_impl;
    auto it = m.fonts.find(id);
    if (it != m.fonts.end()) DeleteDuiFont(it->second.hFont);
    TFontInfo& info = m.fonts[id];
    FillFontInfo(info, pStrFontName, nSize, bBold, bUnderline, bItalic);
    m.nextFontId = std::max(m.nextFontId, id + 1);
    Invalidate();
    return info.hFont;
}

HFONT CPaintManagerUI::AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    return AddFont(m_impl->nextFontId, pStrFontName, nSize, bBold, bUnderline, bItalic);
}

HFONT CPaintManagerUI::GetFont(int id) {
    auto it = m_impl->fonts.find(id);
    return it == m_impl->fonts.end() ? m_impl->defaultFont.hFont : it->second.hFont;
}

HFONT CPaintManagerUI::GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.sFontName == (pStrFontName ? pStrFontName : "") && f.iSize == nSize && f.bBold == bBold &&
            f.bUnderline == bUnderline && f.bItalic == bItalic)
            return f.hFont;
    return nullptr;
}

int CPaintManagerUI::GetFontIndex(HFONT hFont) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.hFont == hFont) return id;
    return -1;
}

bool CPaintManagerUI::RemoveFont(HFONT hFont) {
    for (auto it = m_impl->fonts.begin(); it != m_impl->fonts.end(); ++it) {
        if (it->second.hFont != hFont) continue;
        DeleteDuiFont(hFont);
        m_impl->fonts.erase(it);
        return true;
    }
    return false;
}

void CPaintManagerUI::RemoveAllFonts() {
    for (auto& [id, f] : m_impl->fonts) DeleteDuiFont(f.hFont);
    m_impl->fonts.clear();
    m_impl->nextFontId = 0;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    auto it = m_impl->fonts.find(id);
    return it == m_impl->fonts.end() ? &m_impl->defaultFont : &it->second;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.hFont == hFont) return &f;
    return &m_impl->defaultFont;
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() { return &m_impl->defaultFont; }

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    DeleteDuiFont(m_impl->defaultFont.hFont);
    FillFontInfo(m_impl->defaultFont, pStrFontName, nSize, bBold, bUnderline, bItalic);
    Invalidate();
}

DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_impl->disabledFontColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor) { m_impl->disabledFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_impl->defaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor) { m_impl->defaultFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_impl->selectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor) { m_impl->selectedBkColor = dwColor; }

// ---- Images --------------------------------------------------------------------------------

CDuiString CPaintManagerUI::ResolvePath(LPCTSTR name) const { return ResolveResourcePath(name); }

CDuiString ResolveResourcePath(LPCTSTR name) {
    QString n = ToQString(name);
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty()) return CDuiString();
    if (QFileInfo(n).isAbsolute()) return FromQString(QDir::cleanPath(n));
    return FromQString(QDir::cleanPath(ToQString(CPaintManagerUI::GetResourcePath()) + n));
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) { return GetImageEx(bitmap, nullptr, 0); }

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    std::string key = ResolvePath(bitmap);
    if (mask) key += "#" + std::to_string(mask);
    auto it = m_impl->images.find(key);
    if (it != m_impl->images.end()) return it->second;
    return AddImage(bitmap, type, mask);
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    CDuiString path = ResolvePath(bitmap);
    std::string key = path;
    if (mask) key += "#" + std::to_string(mask);
    TImageInfo* info = LoadImageFile(ToQString(path), mask);
    if (!info) {
        if (m_impl->missingImages.insert(key).second) YP_LOG_ERROR("image not loaded: %s", path.c_str());
        return nullptr;
    }
    auto& slot = m_impl->images[key];
    CRenderEngine::FreeImage(slot);
    slot = info;
    return info;
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int iWidth, int iHeight, bool bAlpha) {
    if (!bitmap || !hBitmap) return nullptr;
    auto* info = new TImageInfo;
    info->hBitmap = hBitmap;
    info->nX = iWidth;
    info->nY = iHeight;
    info->bAlpha = bAlpha;
    std::string key = ResolvePath(bitmap);
    auto& slot = m_impl->images[key];
    CRenderEngine::FreeImage(slot);
    slot = info;
    return info;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
    if (!bitmap) return false;
    std::string path = ResolvePath(bitmap);
    bool removed = false;
    for (auto it = m_impl->images.begin(); it != m_impl->images.end();) {
        if (it->first == path || it->first.rfind(path + "#", 0) == 0) {
            CRenderEngine::FreeImage(it->second);
            it = m_impl->images.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    m_impl->missingImages.erase(path);
    return removed;
}

void CPaintManagerUI::RemoveAllImages() {
    for (auto& [name, img] : m_impl->images) CRenderEngine::FreeImage(img);
    m_impl->images.clear();
    m_impl->missingImages.clear();
}

void CPaintManagerUI::ReloadImages() {
    RemoveAllImages();
    Invalidate();
}

// ---- Defaults and window attributes --------------------------------------------------------------

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList) {
    m_impl->defaults[LowerAscii(pStrControlName)] = pStrControlAttrList ? pStrControlAttrList : "";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
    auto it = m_impl->defaults.find(LowerAscii(pStrControlName));
    return it == m_impl->defaults.end() ? nullptr : it->second.c_str();
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR pStrControlName) {
    return m_impl->defaults.erase(LowerAscii(pStrControlName)) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_impl->defaults.clear(); }

void CPaintManagerUI::AddWindowCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr) {
    if (pstrName) m_impl->windowAttributes[pstrName] = pstrAttr ? pstrAttr : "";
}

LPCTSTR CPaintManagerUI::GetWindowCustomAttribute(LPCTSTR pstrName) const {
    if (!pstrName) return nullptr;
    auto it = m_impl->windowAttributes.find(pstrName);
    return it == m_impl->windowAttributes.end() ? nullptr : it->second.c_str();
}

// ---- Tree -----------------------------------------------------------------------------------------

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    Impl& m = *m_impl;
    if (!pControl) return false;
    SetFocus(nullptr);
    m.hover = m.click = m.key = nullptr;
    if (m.root && m.root != pControl) {
        CControlUI* old = m.root;
        m.root = nullptr;
        AddDelayedCleanup(old);
    }
    m.names.clear();
    m.root = pControl;
    m.updateNeeded = true;
    m.firstLayout = true;
    bool ok = InitControls(pControl);
    NeedUpdate();
    return ok;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    m_impl->RegisterNames(pControl);
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    std::vector<CControlUI*> all;
    pControl->FindControl(CollectAll, &all, UIFIND_ALL);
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
    return pParent->FindControl(FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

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

void CPaintManagerUI::RenameControl(CControlUI* pControl, LPCTSTR oldName) {
    if (oldName && *oldName) {
        auto it = m_impl->names.find(oldName);
        if (it != m_impl->names.end() && it->second == pControl) m_impl->names.erase(it);
    }
    CDuiString n = pControl->GetName();
    if (!n.empty()) m_impl->names.emplace(n, pControl);
}

void CPaintManagerUI::ControlGone(CControlUI* pControl) {
    if (!m_impl || !pControl) return;
    m_impl->Forget(pControl, pControl->CControlUI::GetName());
    if (m_impl->root == pControl) m_impl->root = nullptr;
    auto& dc = m_impl->delayedCleanup;
    dc.erase(std::remove(dc.begin(), dc.end(), pControl), dc.end());
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    pControl->SetManager(this, nullptr, false);
    m_impl->delayedCleanup.push_back(pControl);
    m_impl->ScheduleFlush();
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    if (!pStrGroupName || !pControl) return false;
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
    if (g->IsEmpty()) m_impl->optionGroups.erase(pStrGroupName);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_impl->optionGroups.clear(); }

// ---- Focus, capture ----------------------------------------------------------------------------------

CControlUI* CPaintManagerUI::GetFocus() const { return m_impl->focus; }

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    Impl& m = *m_impl;
    if (pControl == m.focus) return;
    if (QWidget* w = m.Widget(); w && pControl) {
        QWidget* f = QApplication::focusWidget();
        if (f != w) w->setFocus(Qt::OtherFocusReason);
    }
    std::weak_ptr<bool> token = m.alive;
    if (CControlUI* old = m.focus) {
        m.focus = nullptr;
        if (!m.Deliver(old, m.MakeEvent(UIEVENT_KILLFOCUS, pControl, 0, 0))) return;
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
        if (!token.lock()) return;
    }
    if (!pControl || pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
    m.focus = pControl;
    if (!m.Deliver(pControl, m.MakeEvent(UIEVENT_SETFOCUS, pControl, 0, 0))) return;
    SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
    Impl& m = *m_impl;
    if (!m.root) return false;
    std::vector<CControlUI*> all;
    m.root->FindControl(CollectAll, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    std::vector<CControlUI*> stops;
    for (CControlUI* c : all)
        if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled()) stops.push_back(c);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m.focus);
    std::size_t next;
    if (it == stops.end())
        next = bForward ? 0 : stops.size() - 1;
    else {
        std::size_t i = static_cast<std::size_t>(it - stops.begin());
        next = bForward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
    }
    SetFocus(stops[next]);
    return true;
}

void CPaintManagerUI::SetCapture() {
    ::SetCapture(m_impl->hwnd);
    m_impl->captured = true;
}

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
        m.asyncNotify.push_back(Msg);
        m.ScheduleFlush();
        return;
    }
    std::weak_ptr<bool> token = m.alive;
    std::vector<INotifyUI*> notifiers = m.notifiers;
    ++m.dispatchDepth;
    for (INotifyUI* n : notifiers) {
        if (std::find(m.notifiers.begin(), m.notifiers.end(), n) == m.notifiers.end()) continue;
        n->Notify(Msg);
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

namespace {
// Offers a message to filters in turn; true when one took it (or the
// manager went away meanwhile).
bool RunFilters(const std::vector<IMessageFilterUI*>& list, const std::shared_ptr<bool>& alive, UINT uMsg,
                WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    std::weak_ptr<bool> token = alive;
    std::vector<IMessageFilterUI*> filters = list;
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (!token.lock()) return true;
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}
}  // namespace

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    Impl& m = *m_impl;
    if (RunFilters(m.preFilters, m.alive, uMsg, wParam, lParam, lRes)) return true;
    if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
        if (m.focus && std::strstr(m.focus->GetClass(), "RichEditUI")) return false;
        SetNextTabControl(GetKeyState(static_cast<int>(VK_SHIFT)) >= 0);
        return true;
    }
    if (uMsg == WM_SYSCHAR && m.root) {
        // Alt + a control's shortcut letter activates it.
        std::vector<CControlUI*> all;
        m.root->FindControl(CollectAll, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
        char ch = static_cast<char>(std::toupper(static_cast<int>(wParam & 0x7F)));
        for (CControlUI* c : all) {
            if (c->GetShortcut() && std::toupper(static_cast<unsigned char>(c->GetShortcut())) == ch) {
                c->SetFocus();
                c->Activate();
                return true;
            }
        }
    }
    return false;
}

void CPaintManagerUI::Render(QPainter* painter, const RECT& rcPaint) {
    Impl& m = *m_impl;
    UpdateLayout();
    if (!m.root || !painter) return;
    CDuiDC dc(painter);
    m.paintDC = &dc;
    painter->save();
    painter->setClipRect(ToQRect(rcPaint), Qt::IntersectClip);
    m.root->DoPaint(&dc, rcPaint);
    std::vector<CControlUI*> post = m.postPaint;
    for (CControlUI* c : post) c->DoPostPaint(&dc, rcPaint);
    painter->restore();
    m.paintDC = nullptr;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    Impl& m = *m_impl;
    if (!m.hwnd) return false;
    std::weak_ptr<bool> token = m.alive;
    if (RunFilters(m.filters, m.alive, uMsg, wParam, lParam, lRes)) return true;
    switch (uMsg) {
        case WM_CLOSE: {
            if (m.hover) m.Deliver(m.hover, m.MakeEvent(UIEVENT_MOUSELEAVE, m.hover, 0, 0));
            if (!token.lock()) return true;
            if (m.click) m.Deliver(m.click, m.MakeEvent(UIEVENT_BUTTONUP, m.click, 0, 0));
            if (!token.lock()) return true;
            m.hover = m.click = nullptr;
            QToolTip::hideText();
            return false;
        }
        case WM_ERASEBKGND:
            lRes = 1;
            return true;
        case WM_PAINT: {
            CWindowWnd::Impl* w = WindowImplOf(m.hwnd);
            if (w && w->paintPainter)
                Render(w->paintPainter, w->paintRect);
            else
                Invalidate();
            lRes = 0;
            return true;
        }
        case WM_GETMINMAXINFO: {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            if (mmi) {
                if (m.minInfo.cx > 0) mmi->ptMinTrackSize.x = m.minInfo.cx;
                if (m.minInfo.cy > 0) mmi->ptMinTrackSize.y = m.minInfo.cy;
                if (m.maxInfo.cx > 0) mmi->ptMaxTrackSize.x = m.maxInfo.cx;
                if (m.maxInfo.cy > 0) mmi->ptMaxTrackSize.y = m.maxInfo.cy;
            }
            return false;
        }
        case WM_SIZE: {
            if (m.focus) {
                m.Deliver(m.focus, m.MakeEvent(UIEVENT_WINDOWSIZE, m.focus, wParam, lParam));
                if (!token.lock()) return true;
            }
            if (m.root) m.root->NeedUpdate();
            NeedUpdate();
            if (CWindowWnd::Impl* w = WindowImplOf(m.hwnd)) w->overlay = QImage();
            return true;
        }
        case WM_TIMER: {
            for (const Impl::Timer& t : m.timers) {
                if (t.winId != wParam) continue;
                Impl::Timer copy = t;
                m.Deliver(copy.control, m.MakeEvent(UIEVENT_TIMER, copy.control, copy.localId, copy.elapse));
                return true;
            }
            return false;
        }
        case WM_MOUSEHOVER: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            CControlUI* c = m.ControlAt(pt);
            if (!c) return false;
            if (!m.Deliver(c, m.MakeEvent(UIEVENT_MOUSEHOVER, c, wParam, lParam))) return true;
            m.ShowToolTip(c, pt);
            return true;
        }
        case WM_MOUSELEAVE: {
            QToolTip::hideText();
            m.tooltip = nullptr;
            if (m.hover && !m.click) {
                CControlUI* old = m.hover;
                m.hover = nullptr;
                m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, old, wParam, lParam));
            }
            return false;
        }
        case WM_MOUSEMOVE: {
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() != this) c = nullptr;
            if (c != m.hover && m.hover) {
                CControlUI* old = m.hover;
                m.hover = nullptr;
                if (m.tooltip) {
                    QToolTip::hideText();
                    m.tooltip = nullptr;
                }
                if (!m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, c, wParam, lParam))) return true;
            }
            if (c != m.hover && c) {
                m.hover = c;
                if (!m.Deliver(c, m.MakeEvent(UIEVENT_MOUSEENTER, c, wParam, lParam))) return true;
                if (m.hover == c && c->IsToolTipImmediate()) m.ShowToolTip(c, pt);
            }
            if (m.click)
                m.Deliver(m.click, m.MakeEvent(UIEVENT_MOUSEMOVE, m.click, wParam, lParam));
            else if (m.hover)
                m.Deliver(m.hover, m.MakeEvent(UIEVENT_MOUSEMOVE, m.hover, wParam, lParam));
            return false;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            m.click = c;
            SetFocus(c);
            if (!token.lock()) return true;
            SetCapture();
            TEventUI e = m.MakeEvent(uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, c, wParam, lParam);
            e.wKeyState = static_cast<WORD>(wParam);
            m.Deliver(c, e);
            return false;
        }
        case WM_LBUTTONUP: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            if (!m.click) return false;
            ReleaseCapture();
            CControlUI* c = m.click;
            m.click = nullptr;
            TEventUI e = m.MakeEvent(UIEVENT_BUTTONUP, c, wParam, lParam);
            if (!m.Deliver(c, e)) return true;
            // The control under the mouse becomes hot again.
            CControlUI* now = m.ControlAt(pt);
            if (now != m.hover) {
                CControlUI* old = m.hover;
                m.hover = now;
                if (old && !m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, now, wParam, lParam))) return true;
                if (now && now->GetManager() == this)
                    m.Deliver(now, m.MakeEvent(UIEVENT_MOUSEENTER, now, wParam, lParam));
            }
            return false;
        }
        case WM_RBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            c->SetFocus();
            if (!token.lock()) return true;
            m.Deliver(c, m.MakeEvent(UIEVENT_RBUTTONDOWN, c, wParam, lParam));
            return false;
        }
        case WM_RBUTTONUP: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() == this) m.Deliver(c, m.MakeEvent(UIEVENT_RBUTTONUP, c, wParam, lParam));
            return false;
        }
        case WM_CONTEXTMENU: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(m.hwnd, &pt);
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() == this)
                m.Deliver(c, m.MakeEvent(UIEVENT_CONTEXTMENU, c, static_cast<WPARAM>(MAKELPARAM(pt.x, pt.y)), 0));
            return false;
        }
        case WM_MOUSEWHEEL: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(m.hwnd, &pt);
            m.lastMouse = pt;
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            TEventUI e = m.MakeEvent(UIEVENT_SCROLLWHEEL, c,
                                     MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, static_cast<WORD>(delta)), lParam);
            e.wKeyState = GET_KEYSTATE_WPARAM(wParam);
            m.Deliver(c, e);
            return false;
        }
        case WM_CHAR:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (!m.focus) return false;
            int type = uMsg == WM_CHAR ? UIEVENT_CHAR : (uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_SYSKEY);
            TEventUI e = m.MakeEvent(type, m.focus, wParam, lParam);
            e.chKey = static_cast<TCHAR>(wParam);
            e.wKeyState = 0;
            if (uMsg != WM_CHAR) m.key = m.focus;
            m.Deliver(m.focus, e);
            return false;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            CControlUI* c = m.key ? m.key : m.focus;
            if (!c) return false;
            TEventUI e = m.MakeEvent(UIEVENT_KEYUP, c, wParam, lParam);
            e.chKey = static_cast<TCHAR>(wParam);
            e.wKeyState = 0;
            m.key = nullptr;
            m.Deliver(c, e);
            return false;
        }
        case WM_SETCURSOR: {
            if (LOWORD(lParam) != HTCLIENT) return false;
            CControlUI* c = m.ControlAt(m.lastMouse);
            if (c && (c->GetControlFlags() & UIFLAG_SETCURSOR) && c->IsEnabled()) {
                m.Deliver(c, m.MakeEvent(UIEVENT_SETCURSOR, c, wParam, lParam));
            } else {
                ::SetCursor(LoadCursor(nullptr, c && c->GetCursor() ? c->GetCursor() : IDC_ARROW));
            }
            lRes = TRUE;
            return true;
        }
        case WM_SETFOCUS: {
            if (m.focus) m.Deliver(m.focus, m.MakeEvent(UIEVENT_SETFOCUS, m.focus, wParam, lParam));
            return false;
        }
        case WM_KILLFOCUS: {
            if (m.captured) ReleaseCapture();
            return false;
        }
        case WM_CAPTURECHANGED: {
            m.captured = false;
            return false;
        }
        default:
            return false;
    }
}

HWND CPaintManagerUI::CreateNativeChild(CControlUI* pOwner, LPCTSTR) {
    if (!pOwner) return nullptr;
    RECT rc = pOwner->GetPos();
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
        if (it->owner) it->owner->SetNativeWindow(nullptr);
        if (QWidget* w = it->widget.data()) {
            ReleaseNativeSurface(w);
            w->hide();
            w->deleteLater();
        }
        v.erase(it);
        return;
    }
}

void InstallFontSubstitutes() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* cjk = "Noto Sans CJK SC";
    for (const char* face : {"微软雅黑", "Microsoft YaHei", "Microsoft YaHei UI", "宋体", "SimSun", "新宋体", "NSimSun",
                             "黑体", "SimHei", "Arial", "Tahoma", "Segoe UI", "Verdana", "Calibri"})
        QFont::insertSubstitution(QString::fromUtf8(face), QString::fromUtf8(cjk));
    QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans CJK JP"));
}
