/*
 * Runs a small popup from creation to self-deletion and passes the user's pick to the owner
 * window. Creating the window builds the skin and gives it a first position; the window-init
 * notification then places it by kind. A click on a known name, Escape or, depending on the kind,
 * a loss of focus or a timer closes it, and the final window message delivers the result and frees
 * the object. The choice therefore has to be stored before the close.
 */
#include "core/ui/SkinFrame.h"

#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/SystemHelpers.h"
#include "core/ui/ContainerButton.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/PopupPlacement.h"

#include <strings.h>

#include <algorithm>

namespace {

constexpr UINT_PTR kCloseTimer = 200;

bool SameNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The face the option texts are measured in.
std::string MeasureFace() {
    if (g_strLanguage == "jpn") return "MS Gothic";
    if (IsWindowsXPorLater()) return "微软雅黑";
    return "";
}

// The widest shown text of the named controls (missing ones are skipped).
int WidestText(CPaintManagerUI& pm, std::initializer_list<const char*> names) {
    // When none of the names is found the result is 0, and the caller's frame is then only its
    // fixed 39 of extra width.
    const std::string face = MeasureFace();
    int widest = 0;
    for (const char* name : names)
        if (CControlUI* c = FindSkinControl(pm, name))
            widest = std::max(widest, MeasureTextWidth(nullptr, c->GetDisplayText(), face, 12));
    return widest;
}

}  // namespace

CSkinFrame::CSkinFrame(HWND owner, CControlUI* anchor, LPCTSTR skinFile, int kind)
    : m_hOwner(owner), m_pAnchor(anchor), m_strSkinFile(skinFile ? skinFile : ""), m_nKind(kind) {
    // Owned by the window it reports to, so the window system keeps it above that window.
    if (!Create(owner, "", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
        LOG_ERROR("the popup frame %s could not be created", m_strSkinFile.c_str());
        return;
    }
    ShowWindow(true, true);
}

CControlUI* CSkinFrame::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && strcasecmp(pstrClass, "ContainerButton") == 0) return new CContainerButton;
    return CDialogBuilderCallbackEx::CreateControl(pstrClass);
}

LRESULT CSkinFrame::OnCreate() {
    const LONG style = GetWindowLong(m_hWnd, GWL_STYLE);
    SetWindowLong(m_hWnd, GWL_STYLE,
                  static_cast<LONG>((static_cast<DWORD>(style) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    // A skin that cannot be parsed leaves an empty frame (the builder logs why).
    CControlUI* root = builder.Create(m_strSkinFile.c_str(), nullptr, this, &m_pm);
    if (!root) LOG_ERROR("Failed to parse XML %s", m_strSkinFile.c_str());
    m_pm.AttachDialog(root);
    // Without this registration neither the window-init notification nor clicks would reach
    // Notify, so the frame would keep its first position and take no choice.
    m_pm.AddNotifier(this);
    PlaceAtAnchor();
    return 0;
}

bool CSkinFrame::AnchorOnScreen(RECT& rc) const {
    if (!m_pAnchor || !m_hOwner || !IsWindow(m_hOwner)) return false;
    // GetPos is relative to the owner's client area. A control at (10,20) in a client area whose
    // origin is at (300,200) on screen gives topLeft (310,220), so the rectangle moves by
    // (300,200) and keeps its size. rc holds screen coordinates only when the result is true.
    rc = m_pAnchor->GetPos();
    POINT topLeft{rc.left, rc.top};
    if (!ClientToScreen(m_hOwner, &topLeft)) return false;
    OffsetRect(&rc, topLeft.x - rc.left, topLeft.y - rc.top);
    return true;
}

void CSkinFrame::PlaceAtAnchor() {
    RECT anchor;
    if (!AnchorOnScreen(anchor)) return;
    const SIZE size = m_pm.GetInitSize();
    // The left edge is chosen so that the right edges line up: an anchor ending at 500 and a skin
    // 120 wide give 380. SWP_NOSIZE makes the two zero sizes below irrelevant.
    const POINT at = FitPopupBesideAnchor(anchor, anchor.right - size.cx, size.cx, size.cy, 0, WorkAreaOf(m_hOwner));
    SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinFrame::PlaceOnWindowInit() {
    const SIZE init = m_pm.GetInitSize();
    RECT anchor;
    const bool anchored = AnchorOnScreen(anchor);
    const int anchorWidth = anchor.right - anchor.left;
    switch (m_nKind) {
        case kFrameColorMode:
        case kFrameDisplayOptions: {
            const bool colour = m_nKind == kFrameColorMode;
            int widest = 0;
            if (colour) {
                m_pColorModeLayout = FindSkinControl(m_pm, "Toolbar_ColorMode_VerLay");
                widest = WidestText(m_pm, {"pic_color", "pic_gray", "pic_auto", "pic_Seal", "pic_throld"});
            } else {
                m_pDisplayOptionsLayout = FindSkinControl(m_pm, "Toolbar_DisplayOptions_VerLay");
                widest = WidestText(m_pm, {"Display_121", "Display_ud", "Display_lr"});
            }
            // The layout pointers are looked up before this exit because OnChoiceClick hides them
            // even in a frame without an anchor.
            if (!anchored) return;
            const int w = widest + 39;
            // Centres the frame on the anchor: a widest text of 60 gives w = 99, and over an
            // anchor 41 wide starting at 200 the left edge is 200 - 58 / 2 = 171.
            const int x = anchor.left - (w - anchorWidth) / 2;
            // Above the button, or below it when the screen has no room above.
            const POINT at = FitPopupBesideAnchor(anchor, x, w, init.cy, colour ? 7 : 5, WorkAreaOf(m_hOwner));
            SetWindowPos(m_hWnd, nullptr, at.x, at.y, w, init.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            break;
        }
        // These kinds keep the skin's own size. The timer below starts with or without an anchor,
        // so the frame closes by itself after 2 seconds, or 3 for kFrameAspectResolution.
        case kFrameAspect:
        case kFrameAspectResolution:
            if (anchored) {
                const int x = anchor.left + (anchorWidth - init.cx) / 2;
                const POINT at = FitPopupBesideAnchor(anchor, x, init.cx, init.cy, 5, WorkAreaOf(m_hOwner));
                SetWindowPos(m_hWnd, nullptr, at.x, at.y, init.cx, init.cy,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            }
            ::SetTimer(m_hWnd, kCloseTimer, m_nKind == kFrameAspect ? 2000 : 3000, nullptr);
            break;
        // kFrameLabelOption lands here and keeps the place PlaceAtAnchor gave it.
        default:
            break;
    }
}

void CSkinFrame::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT)
        PlaceOnWindowInit();
    else if (msg.sType == DUI_MSGTYPE_CLICK)
        OnChoiceClick(msg.pSender);
}

void CSkinFrame::OnChoiceClick(CControlUI* sender) {
    if (!sender) return;
    const std::string name = sender->GetName();
    struct Choice {
        const char* name;
        const char* stored;  // null: the sender's own name
        bool colourMode;     // hides the colour-mode layout, else the display one
    };
    // Matching ignores case, but the owner receives the spelling in the second column: a click on
    // pic_Shading is stored as pic_shading.
    static const Choice kChoices[] = {
        {"pic_color", "pic_color", true},         {"pic_gray", "pic_gray", true},
        {"pic_throld", "pic_throld", true},       {"pic_seal", "pic_seal", true},
        {"pic_auto", "pic_auto", true},           {"pic_Shading", "pic_shading", true},
        {"pic_Unchanged", "pic_unchanged", true}, {"Display_lr", "Display_lr", false},
        {"Display_ud", "Display_ud", false},      {"Display_121", "Display_121", false},
    };
    for (const Choice& c : kChoices) {
        if (!SameNoCase(name, c.name)) continue;
        if (CControlUI* layout = c.colourMode ? m_pColorModeLayout : m_pDisplayOptionsLayout) layout->SetVisible(false);
        m_strChoice = c.stored;
        Close(0);
        return;
    }
    if (SameNoCase(name, "4to3") || SameNoCase(name, "16to9")) {
        m_strChoice = name;
        Close(0);
    }
}

LRESULT CSkinFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE:
            return OnCreate();
        case WM_KILLFOCUS:
            if (m_nKind != kFrameAspect) Close(0);
            return 0;
        case WM_KEYDOWN:
            // Escape closes it as a click elsewhere does: no choice.
            if (wParam == VK_ESCAPE) {
                Close(0);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == kCloseTimer) Close(1);
            break;
        default:
            break;
    }
    return SkinnedWindowDefault(m_hWnd, m_pm, uMsg, wParam, lParam);
}

void CSkinFrame::DeliverResult() {
    // An owner that went first is told nothing.
    if (!m_hOwner || !IsWindow(m_hOwner)) return;
    switch (m_nKind) {
        case kFrameColorMode:
        case kFrameDisplayOptions:
        case kFrameLabelOption: {
            if (m_strChoice.empty()) return;
            // Sent, not posted: the pointer leads into m_strChoice, which is destroyed soon after
            // this call returns. The owner has to copy the text if it needs it later.
            const UINT message = m_nKind == kFrameColorMode        ? WM_COLOR_MODE_CHOSEN
                                 : m_nKind == kFrameDisplayOptions ? WM_DISPLAY_LAYOUT_CHOSEN
                                                                   : WM_LABEL_OPTION_CHOSEN;
            ::SendMessage(m_hOwner, message, 0, reinterpret_cast<LPARAM>(m_strChoice.c_str()));
            return;
        }
        case kFrameAspect:
        case kFrameAspectResolution: {
            // Closing without a choice is still reported, as 0; 4to3 gives 1 and 16to9 gives 2.
            // The message carries no pointer, so it can be posted and outlive the frame.
            WPARAM code = 0;
            if (m_strChoice == "4to3")
                code = 1;
            else if (m_strChoice == "16to9")
                code = 2;
            else if (!m_strChoice.empty())
                return;
            ::PostMessage(m_hOwner, WM_ASPECT_CHOSEN, code, 0);
            return;
        }
        default:
            return;
    }
}

void CSkinFrame::OnFinalMessage(HWND) {
    // Delivery reads members, so it comes before the delete; nothing may touch the object
    // afterwards.
    DeliverResult();
    delete this;
}
