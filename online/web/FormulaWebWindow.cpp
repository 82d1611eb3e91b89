/*
 * Hosts the account pages in a web view inside a skinned window and runs that window modally. The
 * window's init notification builds the view, connects the script bridge and the load callbacks,
 * and starts the first page under a time limit. The view stays hidden until its main frame has
 * loaded; a failed or overlong load shows an error panel in its place, from which the user can
 * retry. While the window is open, g_hWebView points to it, and title, back and script requests
 * arrive as window messages whose text is taken from globals.
 */
#include "online/web/FormulaWebWindow.h"

#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/SystemHelpers.h"
#include "core/ui/DcDrawing.h"
#include "online/OnlineGlobals.h"
#include "platform/base/RedactForLog.h"
#include "platform/web_view/WebView.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"

namespace {

// The sizes belong together: 1 + 756 leaves one pixel at the right of the 758 wide window, and 40
// + 384 reaches the bottom of the 424 high one. Change them together.
constexpr int kViewLeft = 1;
constexpr int kViewTop = 40;
constexpr int kViewWidth = 756;
constexpr int kTallViewHeight = 612;
constexpr int kShortViewHeight = 384;
constexpr int kShortWindowWidth = 758;
constexpr int kShortWindowHeight = 424;
constexpr UINT_PTR kLoadTimer = 1;

}  // namespace

CFormulaWebWindow::CFormulaWebWindow(LPCTSTR skinFile, HWND /*owner: given to Create*/, int kind)
    : CDuiWindowBase(skinFile), m_nKind(kind) {}

CFormulaWebWindow::~CFormulaWebWindow() {
    // Cleared only if it still points here, so the end of an old window does not unhook a newer
    // one.
    if (g_hWebView == this) g_hWebView = nullptr;
}

LPCTSTR CFormulaWebWindow::GetWindowClassName() const { return "FormulaWebWindow"; }

// The base address must end in a slash, as the path is simply appended. An unknown kind gives "",
// which StartLoad ignores.
std::string CFormulaWebWindow::PageAddressOf(int kind) {
    switch (kind) {
        case LoginPage:
            return g_strAccountPagesBase + "login/";
        case RegisterPage:
            return g_strAccountPagesBase + "register/";
        case UserCentrePage:
            return g_strAccountPagesBase + "person/";
        case PurchasePage:
            return g_strAccountPagesBase + "pay_reset/";
        default:
            return "";
    }
}

std::string CFormulaWebWindow::TitleOf(int kind) {
    return kind == LoginPage ? "登录" : kind == RegisterPage ? "注册" : "个人中心";
}

void CFormulaWebWindow::Notify(TNotifyUI& msg) {
    // A notification without a sender gets an empty name, which matches none of the buttons.
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "closebtn")
            Close(2);
        else if (name == "GoBack")
            GoBack();
        else if (name == "PageRetryBtn")
            Retry();
    }
}

bool CFormulaWebWindow::ShowsLoadError() const {
    CControlUI* panel = m_pm.FindControl("PageErrorPanel");
    return panel && panel->IsVisible();
}

// Hiding the panel does not bring the view back; that is left to the callback for a loaded main
// frame, so a retry shows neither until its page is there.
void CFormulaWebWindow::ShowLoadError(bool show) {
    if (CControlUI* panel = m_pm.FindControl("PageErrorPanel")) panel->SetVisible(show);
    if (show && m_view) m_view->Show(false);
}

// Loads the page that failed, which may be a later one than the window's first page.
void CFormulaWebWindow::Retry() {
    ShowLoadError(false);
    StartLoad(m_strFailedUrl.empty() ? PageAddressOf(m_nKind) : m_strFailedUrl);
}

int CFormulaWebWindow::s_nPageLoadLimitMs = 15000;

// A page still loading after the limit counts as one that cannot be reached.
void CFormulaWebWindow::StartLoad(const std::string& url) {
    if (!m_view || url.empty()) return;
    m_strLoadingUrl = url;
    m_view->LoadUrl(url);
    // Setting a timer with the same id replaces the running one, so a new load gets the full limit
    // again.
    if (m_hWnd) ::SetTimer(m_hWnd, kLoadTimer, static_cast<UINT>(s_nPageLoadLimitMs), nullptr);
}

// A window timer repeats until it is killed, so it is stopped first; otherwise the same load would
// be reported again after another 15 seconds.
void CFormulaWebWindow::OnLoadTimeUp() {
    ::KillTimer(m_hWnd, kLoadTimer);
    g_LogWriter.Error("[%s--%d]Page Load Timed Out: Url = %s", "CFormulaWebWindow::OnLoadTimeUp", __LINE__,
                      yp::base::RedactForLog(m_strLoadingUrl).c_str());
    if (m_view) m_view->Stop();
    m_strFailedUrl = m_strLoadingUrl;
    ShowLoadError(true);
}

void CFormulaWebWindow::OnWindowInit() {
    const std::string face = g_strLanguage == "jpn" ? "MS Gothic" : IsWindowsXPorLater() ? "微软雅黑" : "";
    if (CControlUI* label = m_pm.FindControl("GoBackLabel")) {
        const std::string text = label->GetDisplayText();
        // The label is made as wide as its translated text, plus 2 pixels, because that width
        // differs between languages.
        label->SetFixedWidth(MeasureTextWidth(nullptr, text, face, 14) + 2);
    }
    ShowWebWindow();
}

int CFormulaWebWindow::ShowWebWindow() {
    const bool tall = m_nKind == LoginPage || m_nKind == RegisterPage;
    SetWindowTitle(TitleOf(m_nKind));
    // The sign-in and registration windows keep the size they were created with. The others are
    // resized and centred again, since the earlier position was worked out for the old size.
    if (!tall) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, kShortWindowWidth, kShortWindowHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
        CenterWindow();
    }
    // For sign-in this gives 1, 40, 757, 652, and for the user centre 1, 40, 757, 424.
    const RECT rc{kViewLeft, kViewTop, kViewLeft + kViewWidth, kViewTop + (tall ? kTallViewHeight : kShortViewHeight)};
    const std::string info = CPublicData::GetInfoDir();
    // Without an info folder the profile path stays empty; appending anyway would give a bare
    // relative "WebProfile".
    m_view = std::make_unique<CWebView>(m_hWnd, rc, info.empty() ? std::string() : info + "WebProfile");
    m_view->InstallBridge("jsToNative", g_strAccountPagesBase, kBridgeReturnText,
                          [](const std::string& text) { jsToNative(text); });
    // The filter and the callbacks below hold this, which works because the window owns the view
    // and drops it in WM_DESTROY.
    m_view->SetNavigationFilter([this](const std::string& url) { return AllowNavigation(url); });
    m_view->OnMainFrameLoaded([this](bool ok) {
        ::KillTimer(m_hWnd, kLoadTimer);
        // A load reported as not ok stops the timer but changes nothing on screen; the panel is
        // shown by the failure callback.
        if (!ok || !m_view) return;
        ShowLoadError(false);
        m_view->Show(true);
    });
    // A page that cannot be reached is told in the window, with a retry.
    m_view->OnMainFrameFailed([this](const std::string& url, const std::string& error) {
        g_LogWriter.Error("[%s--%d]Page Load Failed: %s, Url = %s", "CFormulaWebWindow::ShowWebWindow", __LINE__,
                          error.c_str(), yp::base::RedactForLog(url).c_str());
        ::KillTimer(m_hWnd, kLoadTimer);
        // Kept for Retry, which would otherwise go back to the first page.
        m_strFailedUrl = url;
        ShowLoadError(true);
    });
    g_hWebView = this;
    const std::string address = PageAddressOf(m_nKind);
    if (m_nKind == LoginPage)
        g_LogWriter.Info("[%s--%d]Show UserLogin Start", "CFormulaWebWindow::ShowWebWindow", __LINE__);
    StartLoad(address);
    if (m_nKind == LoginPage)
        g_LogWriter.Info("[%s--%d]Show UserLogin End", "CFormulaWebWindow::ShowWebWindow", __LINE__);
    m_view->Show(false);
    return 0;
}

// Returning false keeps the address out of the view. rfind with position 0 tests for a prefix, so
// http and https pages of another origin open in the browser, while other schemes such as mailto
// are just logged.
bool CFormulaWebWindow::AllowNavigation(const std::string& url) {
    if (CWebView::SameOrigin(url, g_strAccountPagesBase)) return true;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) ShellExecuteOpen(url);
    LOG_INFO("Navigation kept out of the view: %s", yp::base::RedactForLog(url).c_str());
    return false;
}

// The title drawn and the one the window list shows are the same text.
int CFormulaWebWindow::SetWindowTitle(const std::string& title) {
    if (CControlUI* label = m_pm.FindControl("lbl_window_title")) label->SetText(title.c_str());
    if (m_hWnd) ::SetWindowText(m_hWnd, title.c_str());
    return 0;
}

int CFormulaWebWindow::ShowGoBack(bool show) {
    for (LPCTSTR name : {"GoBack", "GoBackLabel"})
        if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(show);
    return 0;
}

int CFormulaWebWindow::GoBack() {
    // The depth counts the first page as 1, and it falls only if the view really went back. From
    // 3, two steps lead to 1, where the main window is told to switch the back control off; a
    // further call does nothing.
    if (g_nWebPageDepth <= 1 || !m_view || !m_view->GoBack()) return 0;
    --g_nWebPageDepth;
    if (g_nWebPageDepth == 1 && g_hMainWnd) ::PostMessage(g_hMainWnd, WM_WEB_BACK_OFF, 0, 0);
    return 0;
}

// Goes through StartLoad, so pages opened later have the same time limit as the first.
void CFormulaWebWindow::LoadPage(const std::string& url) { StartLoad(url); }

void CFormulaWebWindow::RunPageScript(const std::string& script) {
    if (!m_view) return;
    // The script's result arrives later and is written to the log; the caller does not get it.
    m_view->RunScript(script, [](const std::string& result) {
        g_LogWriter.Info("[%s--%d]result:%s", "NativeToRunJs", __LINE__, yp::base::RedactForLog(result).c_str());
    });
}

LRESULT CFormulaWebWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The main window hands the page's frame requests on.
    switch (uMsg) {
        case WM_WEB_TITLE:
            // The message carries no text, so the sender must fill g_strWebTitle before sending
            // it. The page script below works the same way.
            SetWindowTitle(g_strWebTitle);
            return 0;
        case WM_WEB_BACK_ON:
        case WM_WEB_BACK_OFF:
            ShowGoBack(uMsg == WM_WEB_BACK_ON);
            return 0;
        case WM_WEB_ACTION:
            GoBack();
            return 0;
        case WM_RUN_PAGE_SCRIPT:
            NativeToRunJs(g_strPageScript);
            return 0;
        case WM_TIMER:
            if (wParam == kLoadTimer) {
                OnLoadTimeUp();
                return 0;
            }
            // Timers with another id belong to the base class.
            bHandled = FALSE;
            return CDuiWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        case WM_DESTROY:
            ::KillTimer(m_hWnd, kLoadTimer);
            if (g_hWebView == this) g_hWebView = nullptr;
            // The view is dropped while its parent window still exists. Messages can arrive after
            // this, which is why the other methods test m_view first. bHandled is cleared so that
            // the normal handling of the message goes on.
            m_view.reset();
            bHandled = FALSE;
            return 0;
        default:
            bHandled = FALSE;
            return CDuiWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

int RunFormulaWebWindow(HWND owner, int kind, CFormulaWebWindow** openWindow,
                        const std::function<void(CWindowWnd*)>& opened) {
    CFormulaWebWindow window("FormulaWebWindow.xml", owner, kind);
    // If the window cannot be created the result is 0 and neither openWindow nor opened is
    // touched.
    if (!window.Create(owner, CFormulaWebWindow::TitleOf(kind).c_str(), UI_WNDSTYLE_DIALOG, 0)) return 0;
    window.CenterWindow();
    // The window lives on this stack frame, so the pointer is valid only until ShowModal returns.
    // It is set before the modal loop for code that runs inside it, and both receivers get null
    // before the object goes.
    if (openWindow) *openWindow = &window;
    if (opened) opened(&window);
    const int code = static_cast<int>(window.ShowModal());
    if (opened) opened(nullptr);
    if (openWindow) *openWindow = nullptr;
    return code;
}
