/*
 * Implements the base control of the window tree: its geometry, look, state flags, events and
 * painting. Skin attributes enter as name and value strings through SetAttribute, which passes
 * most of them to the setters. Setters that change only the look call Invalidate, while those that
 * change the space a control takes call NeedParentUpdate, so that the parent lays its children out
 * again. That layout comes back through SetPos, which stores m_rcItem, the rectangle that hit
 * testing, repaint requests and drawing all start from. Events pass from Event to DoEvent and
 * climb the parent chain until one level handles them. Repaints, focus and notifications go
 * through m_pManager and are skipped while it is null.
 */
#include "platform/dui/UIControl.h"

#include "platform/base/Log.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"

#include <QPainterPath>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// Counts the live DuiFloatPlacement objects of this thread. A counter rather than a flag lets
// placements nest: the inner one ending takes it from 2 to 1, and the outer one stays active.
thread_local int g_floatPlacement = 0;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Builds with the address or thread sanitizer start with the checks on, others with them off;
// DuiEnableUiThreadChecks can change either at run time.
std::atomic<bool> g_checkThread{true};
#else
std::atomic<bool> g_checkThread{false};
#endif
// Until DuiSetUiThread has run there is no thread to compare with, so the checks stay silent.
std::atomic<bool> g_uiThreadKnown{false};
std::thread::id g_uiThread;

// A control of a window changed off the UI thread.
void CheckThread(const CControlUI* c, const char* what) {
    // A control without a manager belongs to no window yet, so it may be built and filled on
    // another thread. g_uiThread is read only after g_uiThreadKnown was seen true.
    if (!g_checkThread.load(std::memory_order_relaxed) || !c->GetManager() || !g_uiThreadKnown.load()) return;
    if (std::this_thread::get_id() == g_uiThread) return;
    // The qualified call skips any override of GetName, so the report carries the stored name.
    CDuiString name = c->CControlUI::GetName();
    YP_LOG_ERROR("control \"%s\" (%s): %s off the UI thread", name.c_str(), c->GetClass(), what);
    std::fprintf(stderr, "control \"%s\" (%s): %s off the UI thread\n", name.c_str(), c->GetClass(), what);
    // Ends the process at the offending call, while the stack still shows who made it.
    std::abort();
}
}  // namespace

void DuiEnableUiThreadChecks(bool on) { g_checkThread = on; }
bool DuiUiThreadChecksEnabled() { return g_checkThread; }
void DuiSetUiThread() {
    // The id has to be written before the flag: a thread that sees g_uiThreadKnown true then also
    // sees the finished id. Call it on the UI thread itself, since it records the calling thread.
    g_uiThread = std::this_thread::get_id();
    g_uiThreadKnown = true;
}

// Scope guard: while one exists on this thread, SetPos takes a new rectangle of a float control as
// coming from a layout and leaves the stored position and fixed size alone.
DuiFloatPlacement::DuiFloatPlacement() { ++g_floatPlacement; }
DuiFloatPlacement::~DuiFloatPlacement() { --g_floatPlacement; }
bool DuiFloatPlacement::Active() { return g_floatPlacement > 0; }

// With m_rcItem zeroed, the first SetPos to any other rectangle counts as a change and sends its
// notification.
CControlUI::CControlUI() {
    m_rcItem = RECT{};
    m_rcPadding = RECT{};
    m_cXY = SIZE{};
    m_cxyFixed = SIZE{};
    m_cxyMin = SIZE{};
    m_cxyBorderRound = SIZE{};
    m_rcBorderSize = RECT{};
    m_rcPaint = RECT{};
}

// The derived parts are already destroyed here, so the manager gets a pointer on which virtual
// calls reach only the CControlUI versions.
CControlUI::~CControlUI() {
    if (m_pManager) m_pManager->ControlGone(this);
}

CDuiString CControlUI::GetName() const { return m_sName; }

// The old name is kept so that the manager can be told which name the control had. An unchanged
// name causes no call, and null counts as empty.
void CControlUI::SetName(LPCTSTR pstrName) {
    CDuiString old = m_sName;
    m_sName = pstrName ? pstrName : "";
    if (m_pManager && old != m_sName) m_pManager->RenameControl(this, old);
}

LPCTSTR CControlUI::GetClass() const { return "ControlUI"; }

// The result is a CControlUI pointer turned into void*, so the caller must cast it back to exactly
// that type; with multiple inheritance a cast to another base would give a wrong address. The name
// is compared case-sensitively.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "Control") == 0) return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

// The base only answers whether the control could be activated; it performs no action.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // A control without a parent, such as a root, gets no Init from here. Both pointers are set
    // first, so Init may already use them.
    if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

// Repaints but asks for no layout, so a control whose size depends on its text has to request that
// itself. Setting the same text again costs no repaint.
void CControlUI::SetText(LPCTSTR pstrText) {
    CheckThread(this, "SetText");
    CDuiString text = pstrText ? pstrText : "";
    if (m_sText == text) return;
    m_sText = std::move(text);
    Invalidate();
}

CDuiString CControlUI::GetDisplayText() const { return CPaintManagerUI::TranslateText(m_sText); }

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD dwBackColor) {
    if (m_dwBackColor == dwBackColor) return;
    m_dwBackColor = dwBackColor;
    Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD dwBackColor) {
    m_dwBackColor2 = dwBackColor;
    Invalidate();
}
DWORD CControlUI::GetBkColor3() const { return m_dwBackColor3; }
void CControlUI::SetBkColor3(DWORD dwBackColor) {
    m_dwBackColor3 = dwBackColor;
    Invalidate();
}
// The pointer refers to the control's own string and is good only until the image changes, which a
// failed draw in PaintBkImage also does.
LPCTSTR CControlUI::GetBkImage() { return m_sBkImage.c_str(); }
void CControlUI::SetBkImage(LPCTSTR pStrImage) {
    CDuiString image = pStrImage ? pStrImage : "";
    if (m_sBkImage == image) return;
    m_sBkImage = std::move(image);
    Invalidate();
}
LPCTSTR CControlUI::GetForeImage() const { return m_sForeImage.c_str(); }
void CControlUI::SetForeImage(LPCTSTR pStrImage) {
    m_sForeImage = pStrImage ? pStrImage : "";
    Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) {
    m_dwBorderColor = dwBorderColor;
    Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
    m_dwFocusBorderColor = dwBorderColor;
    Invalidate();
}
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int nSize) {
    m_nBorderSize = nSize;
    Invalidate();
}
void CControlUI::SetBorderSize(RECT rc) {
    m_rcBorderSize = rc;
    Invalidate();
}
RECT CControlUI::GetBorderSizeRect() const { return m_rcBorderSize; }
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
void CControlUI::SetBorderRound(SIZE cxyRound) {
    m_cxyBorderRound = cxyRound;
    Invalidate();
}
int CControlUI::GetBorderStyle() const { return m_nBorderStyle; }
void CControlUI::SetBorderStyle(int nStyle) {
    m_nBorderStyle = nStyle;
    Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

// Shifts the rectangle so that the parent's top left corner becomes the origin: a control at
// 120,80 in a parent at 100,50 gives 20,30. Without a parent the result is m_rcItem as it is.
RECT CControlUI::GetRelativePos() const {
    RECT rc = m_rcItem;
    if (m_pParent) {
        const RECT& p = m_pParent->GetPos();
        OffsetRect(&rc, -p.left, -p.top);
    }
    return rc;
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CheckThread(this, "SetPos");
    // An inverted rectangle collapses to zero size at its left or top edge, so the stored width
    // and height are not negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    const bool changed = !(rc == m_rcItem);
    // For a float control the rectangle is turned back into the attributes a layout reads. With
    // the parent at 100,50, the rectangle 120,80,220,110 gives m_cXY 20,30 and a fixed size of 100
    // by 30. The fields are written directly, because the setters would ask the parent for another
    // layout.
    if (m_bFloat && m_pParent && !DuiFloatPlacement::Active()) {
        // Placed by code: the parent's next layout keeps it there.
        const RECT& parent = m_pParent->GetPos();
        m_cXY = SIZE{rc.left - parent.left, rc.top - parent.top};
        m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    }
    // Invalidate works from m_rcItem, so this call covers the place the control leaves and the one
    // after the assignment covers the place it takes. Dropping the first would leave the old
    // picture on the screen.
    if (bNeedInvalidate && changed) Invalidate();
    m_rcItem = rc;
    // Being placed is what settles a pending layout request of this control.
    m_bUpdateNeeded = false;
    if (bNeedInvalidate) Invalidate();
    // Sent last, so that a listener already reads the new rectangle, and only on a real change, so
    // that repeated layouts stay quiet.
    if (changed && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSETPOS);
}

void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
    RECT rc = m_rcItem;
    OffsetRect(&rc, szOffset.cx, szOffset.cy);
    // Calls the base version on purpose: an override of SetPos, such as a layout's, would place
    // the children anew instead of only shifting this rectangle.
    CControlUI::SetPos(rc, bNeedInvalidate);
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }
void CControlUI::SetPadding(RECT rcPadding) {
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return m_cXY; }
void CControlUI::SetFixedXY(SIZE szXY) {
    m_cXY = szXY;
    NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }
void CControlUI::SetFixedWidth(int cx) {
    // Negative sizes are ignored and the old value stays. An equal value returns early, which
    // spares a layout of the parent.
    if (cx < 0 || m_cxyFixed.cx == cx) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || m_cxyFixed.cy == cy) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
void CControlUI::SetMinWidth(int cx) {
    if (cx < 0) return;
    m_cxyMin.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0) return;
    m_cxyMax.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) {
    if (cy < 0) return;
    m_cxyMin.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0) return;
    m_cxyMax.cy = cy;
    NeedParentUpdate();
}

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText ? pstrText : ""; }
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() const { return m_nTooltipWidth; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText ? pstrText : ""; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

// Two independent flags must both be on: m_bVisible, set by SetVisible, and m_bInternVisible, set
// by SetInternVisible. Turning one back on therefore does not show a control that the other still
// hides.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
    CheckThread(this, "SetVisible");
    if (m_bVisible == bVisible) return;
    bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    // A hidden control must not keep the keyboard focus, so it is given up before the layout
    // request.
    if (m_bFocused && !bVisible && m_pManager) m_pManager->SetFocus(nullptr);
    // Only a change of the combined state needs a layout. If m_bInternVisible is off, for example,
    // flipping m_bVisible changes nothing on the screen.
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Unlike SetVisible, this asks for neither a layout nor a repaint; the caller has to see to both.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnable) {
    CheckThread(this, "SetEnabled");
    if (m_bEnabled == bEnable) return;
    m_bEnabled = bEnable;
    Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnable) { m_bMouseEnabled = bEnable; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnable) { m_bKeyboardEnabled = bEnable; }
bool CControlUI::IsFocused() const { return m_bFocused; }
// Does not touch m_bFocused: that flag follows the focus events that arrive in DoEvent.
void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
    if (m_bFloat == bFloat) return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

// An existing entry of the same name is overwritten. Null is stored as an empty string, which
// keeps it apart from a missing entry, for which GetCustomAttribute returns null.
void CControlUI::AddCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr) {
    if (!pstrName || !*pstrName) return;
    m_customAttributes[pstrName] = pstrAttr ? pstrAttr : "";
}

LPCTSTR CControlUI::GetCustomAttribute(LPCTSTR pstrName) const {
    if (!pstrName) return nullptr;
    auto it = m_customAttributes.find(pstrName);
    return it == m_customAttributes.end() ? nullptr : it->second.c_str();
}

bool CControlUI::RemoveCustomAttribute(LPCTSTR pstrName) { return pstrName && m_customAttributes.erase(pstrName) > 0; }
void CControlUI::RemoveAllCustomAttribute() { m_customAttributes.clear(); }

// Each flag adds a condition, and Proc runs only if all requested ones hold. With UIFIND_HITTEST
// pData must point to a POINT, because it is read as one here; without it pData matters only to
// Proc. PtInRect leaves out the right and bottom edges, so neighbours that touch do not both
// match.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) && (!m_bMouseEnabled || !PtInRect(&m_rcItem, *static_cast<const POINT*>(pData))))
        return nullptr;
    return Proc(this, pData);
}

void CControlUI::Invalidate() {
    CheckThread(this, "a repaint");
    if (!IsVisible() || !m_pManager) return;
    // The request shrinks parent by parent: a control spanning 0 to 100 in a parent spanning 50 to
    // 80 asks only for 50 to 80. Once nothing is left, it returns without bothering the manager.
    RECT rc = m_rcItem;
    // Clip to the visible part inside every parent.
    for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
        RECT parent = p->GetPos();
        if (!IntersectRect(&rc, &rc, &parent)) return;
    }
    m_pManager->Invalidate(rc);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

// An invisible control takes no request, not even the m_bUpdateNeeded mark, so a change made while
// hidden relies on the layout that showing it triggers.
void CControlUI::NeedUpdate() {
    CheckThread(this, "a relayout");
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

// The request goes to the parent because it decides the place of this control and its siblings.
// This also works for a control that was just hidden, whose own NeedUpdate would return at once.
void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // Reaches the manager even if the parent, or a control without one, is invisible and its
    // NeedUpdate did nothing.
    if (m_pManager) m_pManager->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) { return dwColor; }

void CControlUI::Init() { DoInit(); }

void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Overrides should pass on what they don't handle, or the focus flag, the cursor and the climb to
// the parent are lost.
void CControlUI::DoEvent(TEventUI& event) {
    // Handled at the first control reached, with the arrow as default, so a parent's cursor does
    // not show through its children.
    if (event.Type == UIEVENT_SETCURSOR) {
        ::SetCursor(LoadCursor(nullptr, m_cursor ? m_cursor : IDC_ARROW));
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_TIMER) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
        return;
    }
    // Without the menu flag the event falls through to the parent, so an ancestor that has the
    // flag set sends the notification with itself as the sender.
    if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
    }
    if (m_pParent) m_pParent->DoEvent(event);
}

namespace {
// Ignores case. An unknown name gives null, for which DoEvent falls back to the arrow.
LPCTSTR CursorByName(LPCTSTR value) {
    struct Entry {
        const char* name;
        LPCTSTR id;
    };
    static const Entry table[] = {{"arrow", IDC_ARROW},       {"ibeam", IDC_IBEAM},      {"wait", IDC_WAIT},
                                  {"cross", IDC_CROSS},       {"hand", IDC_HAND},        {"sizewe", IDC_SIZEWE},
                                  {"sizens", IDC_SIZENS},     {"sizeall", IDC_SIZEALL},  {"no", IDC_NO},
                                  {"sizenwse", IDC_SIZENWSE}, {"sizenesw", IDC_SIZENESW}};
    for (const Entry& e : table)
        if (DuiEqualNoCase(value, e.name)) return e.id;
    return nullptr;
}
}  // namespace

// Attribute names are matched case-sensitively, and a null value is treated as empty. Numbers go
// through atoi, so text that is not a number counts as 0. A subclass handles its own names first
// and calls this for the rest, since whatever is unknown here ends up as a custom attribute.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CheckThread(this, "SetAttribute");
    if (!pstrName) return;
    if (!pstrValue) pstrValue = "";
    std::string_view name(pstrName);
    // The rectangle is split into position and fixed size: 10,20,110,50 gives the position 10,20,
    // a width of 100 and a height of 30.
    if (name == "pos") {
        RECT rc = ParseRectValue(pstrValue);
        SetFixedXY(SIZE{rc.left, rc.top});
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (name == "padding") {
        SetPadding(ParseRectValue(pstrValue));
    } else if (name == "bkcolor" || name == "bkcolor1") {
        SetBkColor(ParseColorValue(pstrValue));
    } else if (name == "bkcolor2") {
        SetBkColor2(ParseColorValue(pstrValue));
    } else if (name == "bkcolor3") {
        SetBkColor3(ParseColorValue(pstrValue));
    } else if (name == "bordercolor") {
        SetBorderColor(ParseColorValue(pstrValue));
    } else if (name == "focusbordercolor") {
        SetFocusBorderColor(ParseColorValue(pstrValue));
    } else if (name == "bordersize") {
        // A comma selects the four sides in m_rcBorderSize, a single number the common
        // m_nBorderSize. The two are stored apart, and PaintBorder prefers the sides as soon as
        // one of them is above 0.
        if (std::strchr(pstrValue, ',')) {
            SetBorderSize(ParseRectValue(pstrValue));
        } else {
            SetBorderSize(std::atoi(pstrValue));
        }
    } else if (name == "leftbordersize") {
        m_rcBorderSize.left = std::atoi(pstrValue);
        Invalidate();
    } else if (name == "topbordersize") {
        m_rcBorderSize.top = std::atoi(pstrValue);
        Invalidate();
    } else if (name == "rightbordersize") {
        m_rcBorderSize.right = std::atoi(pstrValue);
        Invalidate();
    } else if (name == "bottombordersize") {
        m_rcBorderSize.bottom = std::atoi(pstrValue);
        Invalidate();
    } else if (name == "borderstyle") {
        if (DuiEqualNoCase(pstrValue, "dash"))
            SetBorderStyle(PS_DASH);
        else if (DuiEqualNoCase(pstrValue, "dot"))
            SetBorderStyle(PS_DOT);
        else if (DuiEqualNoCase(pstrValue, "dashdot"))
            SetBorderStyle(PS_DASHDOT);
        else if (DuiEqualNoCase(pstrValue, "solid"))
            SetBorderStyle(PS_SOLID);
        else
            SetBorderStyle(std::atoi(pstrValue));
    } else if (name == "borderround") {
        SetBorderRound(ParseSizeValue(pstrValue));
    } else if (name == "bkimage") {
        SetBkImage(pstrValue);
    } else if (name == "foreimage") {
        SetForeImage(pstrValue);
    } else if (name == "width") {
        SetFixedWidth(std::atoi(pstrValue));
    } else if (name == "height") {
        SetFixedHeight(std::atoi(pstrValue));
    } else if (name == "minwidth") {
        SetMinWidth(std::atoi(pstrValue));
    } else if (name == "minheight") {
        SetMinHeight(std::atoi(pstrValue));
    } else if (name == "maxwidth") {
        SetMaxWidth(std::atoi(pstrValue));
    } else if (name == "maxheight") {
        SetMaxHeight(std::atoi(pstrValue));
    } else if (name == "name") {
        SetName(pstrValue);
    } else if (name == "text") {
        SetText(pstrValue);
    } else if (name == "tooltip") {
        SetToolTip(pstrValue);
    } else if (name == "userdata") {
        SetUserData(pstrValue);
    } else if (name == "tag") {
        SetTag(static_cast<UINT_PTR>(std::strtoull(pstrValue, nullptr, 10)));
    } else if (name == "enabled") {
        SetEnabled(ParseBoolValue(pstrValue));
    } else if (name == "mouse") {
        SetMouseEnabled(ParseBoolValue(pstrValue));
    } else if (name == "keyboard") {
        SetKeyboardEnabled(ParseBoolValue(pstrValue));
    } else if (name == "visible" || name == "visable") {  // "visable": the spelling some skins and callers use
        SetVisible(ParseBoolValue(pstrValue));
    } else if (name == "float") {
        SetFloat(ParseBoolValue(pstrValue));
    } else if (name == "shortcut") {
        // Takes the first character only; an empty value gives the terminating zero.
        SetShortcut(pstrValue[0]);
    } else if (name == "menu") {
        SetContextMenuUsed(ParseBoolValue(pstrValue));
    } else if (name == "cursor") {
        SetCursor(CursorByName(pstrValue));
    } else if (name == "tooltipimmediate") {
        SetToolTipImmediate(ParseBoolValue(pstrValue));
    } else if (name == "tooltipwidth") {
        SetToolTipWidth(std::atoi(pstrValue));
    } else {
        // Keeps unknown names readable through GetCustomAttribute instead of dropping them.
        AddCustomAttribute(pstrName, pstrValue);
    }
}

// Reads pairs such as width="30" text='say "hi"', where the value runs to the next quote of the
// kind that opened it; there is no escape character. At the first malformed pair reading stops,
// and the attributes applied before it stay in force. Returns the control itself so that calls can
// be chained.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    if (!pstrList) return this;
    std::string_view s(pstrList);
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        std::size_t nameStart = i;
        while (i < s.size() && s[i] != '=' && s[i] != ' ') ++i;
        // The name ends at a space as well as at the equals sign, so a space between the two ends
        // the whole list.
        if (i >= s.size() || s[i] != '=') break;
        // Copied because a view into the list has no terminating zero, which SetAttribute needs.
        std::string name(s.substr(nameStart, i - nameStart));
        ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) break;
        char quote = s[i++];
        std::size_t close = s.find(quote, i);
        if (close == std::string_view::npos) break;
        std::string value(s.substr(i, close - i));
        i = close + 1;
        SetAttribute(name.c_str(), value.c_str());
    }
    return this;
}

// The available size is ignored; 0 on an axis means that no fixed size was set.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // m_rcPaint keeps the part to be painted now, which DrawImage hands to the render engine.
    // Nothing is drawn if the control lies outside the area.
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    QPainter* p = hDC->Painter();
    bool round = m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0;
    p->save();
    if (round) {
        QPainterPath path;
        // The border round holds corner diameters while Qt takes radii, hence the halves: 10 gives
        // a radius of 5.
        path.addRoundedRect(ToQRectF(m_rcItem), m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
        p->setClipPath(path, Qt::IntersectClip);
    }
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    // Lifts the rounded clip before the border is drawn, as the clip would cut into the border
    // line along its outer edge.
    p->restore();
    PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
    // Colour 0 means none. The first colour decides: without it the other two are not looked at,
    // and the third counts only together with the second.
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 != 0) {
        if (m_dwBackColor3 != 0) {
            RECT top = m_rcItem, bottom = m_rcItem;
            // Both halves share the middle line, and the second colour ends the upper one and
            // starts the lower one, so no seam shows. A control from 0 to 51 is split at 25.
            top.bottom = bottom.top = (m_rcItem.top + m_rcItem.bottom) / 2;
            CRenderEngine::DrawGradient(hDC, top, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), true,
                                        8);
            CRenderEngine::DrawGradient(hDC, bottom, GetAdjustColor(m_dwBackColor2), GetAdjustColor(m_dwBackColor3),
                                        true, 8);
        } else {
            CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2),
                                        true, 16);
        }
    } else {
        CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwBackColor));
    }
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.IsEmpty()) return;
    // An image that can't be drawn is forgotten, so later paints don't try it again; SetBkImage
    // with the same name starts a new attempt.
    if (!DrawImage(hDC, m_sBkImage.c_str())) m_sBkImage.Empty();
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    // The focus colour replaces the normal one only if it is set; otherwise a focused control
    // keeps its usual border.
    DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color == 0) return;
    color = GetAdjustColor(color);
    bool perSide =
        m_rcBorderSize.left > 0 || m_rcBorderSize.top > 0 || m_rcBorderSize.right > 0 || m_rcBorderSize.bottom > 0;
    if (!perSide) {
        if (m_nBorderSize <= 0) return;
        if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
            CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, m_nBorderSize, color,
                                         m_nBorderStyle);
        else
            CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, color, m_nBorderStyle);
        return;
    }
    const RECT& r = m_rcItem;
    if (m_rcBorderSize.left > 0) {
        // The line is placed by its centre, half its width inside the edge: with the left edge at
        // 10, a width of 3 gives x = 11, for the columns 10 to 12.
        int x = r.left + m_rcBorderSize.left / 2;
        CRenderEngine::DrawLine(hDC, RECT{x, r.top, x, r.bottom}, m_rcBorderSize.left, color, m_nBorderStyle);
    }
    if (m_rcBorderSize.top > 0) {
        int y = r.top + m_rcBorderSize.top / 2;
        CRenderEngine::DrawLine(hDC, RECT{r.left, y, r.right, y}, m_rcBorderSize.top, color, m_nBorderStyle);
    }
    if (m_rcBorderSize.right > 0) {
        // The right edge is exclusive, so the half is rounded up here: with the edge at 100, a
        // width of 1 gives x = 99 and a width of 3 gives 98, for the columns 97 to 99. Rounding as
        // on the left would push the line one pixel out of the control.
        int x = r.right - (m_rcBorderSize.right + 1) / 2;
        CRenderEngine::DrawLine(hDC, RECT{x, r.top, x, r.bottom}, m_rcBorderSize.right, color, m_nBorderStyle);
    }
    if (m_rcBorderSize.bottom > 0) {
        int y = r.bottom - (m_rcBorderSize.bottom + 1) / 2;
        CRenderEngine::DrawLine(hDC, RECT{r.left, y, r.right, y}, m_rcBorderSize.bottom, color, m_nBorderStyle);
    }
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

// The base never claims to hide what lies behind it, even with a background colour set; a control
// that does fill its rectangle has to override this.
bool CControlUI::CoversRectOpaquely() const { return false; }
