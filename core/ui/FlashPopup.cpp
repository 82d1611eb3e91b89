/*
 * Builds a popup from its skin, fills it in and has it closed again after a delay. ShowCopiedTip
 * and ShowNotice allocate the object, set its values and pass it to Show, which creates and places
 * the window. From there the window's own messages drive it: Notify fills the controls and starts
 * the timer thread, and OnFinalMessage joins that thread and deletes the object. The two threads
 * meet at m_bStop, guarded by m_lock and signalled through m_wake.
 */
#include "core/ui/FlashPopup.h"

#include "core/PublicData.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/TranslateText.h"

#include <algorithm>
#include <chrono>
#include <strings.h>

namespace {
constexpr DWORD kPopupStyle = 0x96C80000;  // WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN|WS_CAPTION|WS_SYSMENU
constexpr int kCopiedTipWidth = 200;
constexpr int kTipHeight = 72;
// The text's place and font in "FlashPopup.xml".
constexpr int kTextLeft = 58;
constexpr int kTextRight = 10;
constexpr const char* kTipFace = "Noto Sans CJK SC";
constexpr int kTipFontSize = 15;
}  // namespace

// A std::thread destroyed while joinable ends the program, so this join also covers an object
// deleted by a path other than OnFinalMessage.
CFlashPopup::~CFlashPopup() { StopTimerThread(); }

void CFlashPopup::SetTip(int seconds, int animationCode, const std::string& background, const std::string& text) {
    m_nSeconds = seconds;
    m_nAnimationCode = animationCode;
    m_strBackground = background;
    m_strTip = text;
}

CDuiString CFlashPopup::GetSkinFolder() { return CPublicData::GetProgramDir() + "skin/Language_Other/"; }

CControlUI* CFlashPopup::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    return nullptr;
}

LRESULT CFlashPopup::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The library's resource folder is shared by every window: the popup
    // borrows its own folder while its skin is built.
    const CDuiString previous = CPaintManagerUI::GetResourcePath();
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    CPaintManagerUI::SetResourcePath(previous.c_str());
    return result;
}

void CFlashPopup::Notify(TNotifyUI& msg) {
    // The values of SetTip are read here, so it has to be called before Create.
    if (msg.sType != DUI_MSGTYPE_WINDOWINIT) return;
    m_pAnimLayoutBk = FindSkinControl(m_PaintManager, "AnimLayoutBk");
    m_pTextTip = FindSkinControl(m_PaintManager, "TextTip");
    if (m_pTextTip) m_pTextTip->SetText(m_strTip.c_str());
    if (m_pAnimLayoutBk) m_pAnimLayoutBk->SetBkImage(m_strBackground.c_str());
    // Started even when the skin lacks the controls, so that the popup still closes by itself.
    StartTimerThread();
    if (m_pAnimLayoutBk)
        if (auto* anim = static_cast<CAnimLayoutUI*>(m_pAnimLayoutBk->GetInterface("AnimLayout")))
            anim->StartEffect(m_nAnimationCode);
}

void CFlashPopup::StartTimerThread() {
    // Assigning to a std::thread that is still joinable ends the program, so a second windowinit
    // keeps the first timer.
    if (m_timer.joinable()) return;
    // Handle and delay are copied here, so the thread doesn't read members that the window's
    // thread may change. A negative time counts as 0 and closes the popup at once.
    const HWND window = m_hWnd;
    const auto wait = std::chrono::seconds(std::max(0, m_nSeconds));
    m_timer = std::thread([this, window, wait] {
        // wait_for gives up the lock while it sleeps, which lets StopTimerThread set the flag. The
        // predicate is tested before sleeping and after a chance wake-up, so an early stop isn't
        // missed.
        std::unique_lock<std::mutex> lock(m_lock);
        // The popup's end (its window destroyed) stops the wait: then
        // nothing is posted.
        if (!m_wake.wait_for(lock, wait, [this] { return m_bStop; })) ::PostMessage(window, WM_CLOSE, 0, 0);
    });
}

void CFlashPopup::StopTimerThread() {
    {
        // Set under the lock: otherwise the thread could test the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    // The lock is released by now, since the thread needs it to return from its wait. A repeated
    // call finds nothing to join.
    if (m_timer.joinable()) m_timer.join();
}

void CFlashPopup::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // The thread uses members of this object, so it must have ended before the delete. Nothing may
    // touch the object afterwards.
    StopTimerThread();
    delete this;
}

// Takes over tip: a failed Create deletes it here, otherwise OnFinalMessage does. Callers must not
// use the pointer after this call.
void CFlashPopup::Show(HWND owner, CFlashPopup* tip, const std::string& title, int x, int y, int width) {
    if (!tip->Create(owner, title.c_str(), kPopupStyle, WS_EX_WINDOWEDGE)) {
        delete tip;
        return;
    }
    tip->CenterWindow();
    tip->ShowWindow(true, false);
    SetWindowPos(tip->GetHWND(), nullptr, x, y, width, kTipHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    tip->ShowWindow(true, false);
}

void CFlashPopup::ShowCopiedTip(HWND owner, const std::string& text, int x, int y) {
    auto* tip = new CFlashPopup;
    tip->SetTip(2, 23, "..\\FlashTip.png", text);
    Show(owner, tip, "Copying", x, y, kCopiedTipWidth);
}

void CFlashPopup::ShowNotice(HWND owner, const std::string& text, int seconds) {
    RECT area{};
    // The place is worked out from the owner's rectangle, so without one no notice appears.
    if (!owner || !GetWindowRect(owner, &area)) return;
    // The icon's part of the picture stays as drawn; the rest stretches.
    const int textWidth = MeasureTextWidth(nullptr, TranslateText(text), kTipFace, kTipFontSize, true);
    // A text of 150 gives 58 + 150 + 10 + 8 = 226; one of 50 gives 126 and is raised to 200. The
    // inner max keeps the upper limit at 200 or more, as std::clamp needs: an owner 220 wide would
    // otherwise give 180.
    const int width = std::clamp(kTextLeft + textWidth + kTextRight + 8, kCopiedTipWidth,
                                 std::max<int>(kCopiedTipWidth, area.right - area.left - 40));
    auto* tip = new CFlashPopup;
    tip->SetTip(seconds, 23, "file='..\\FlashTip.png' corner='60,10,10,10'", text);
    const int x = (area.left + area.right - width) / 2;
    // For an owner from 100 to 700 this is 700 - 72 - 48 = 580. An owner too low for that gets the
    // notice at its top edge.
    const int y = std::max<int>(area.top, area.bottom - kTipHeight - 48);
    Show(owner, tip, text, x, y, width);  // listed under what it says
}
