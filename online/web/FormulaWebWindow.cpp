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

constexpr int kViewLeft = 1;
constexpr int kViewTop = 40;
constexpr int kViewWidth = 756;
constexpr int kTallViewHeight = 612;
constexpr int kShortViewHeight = 384;
constexpr int kShortWindowWidth = 758;
constexpr int kShortWindowHeight = 424;

}  // namespace

CFormulaWebWindow::CFormulaWebWindow(LPCTSTR skinFile, HWND owner, int kind)
    : CDuiWindowBase(skinFile), m_hOwner(owner), m_nKind(kind) {
    g_nAccountRequestKind = kind;
}

CFormulaWebWindow::~CFormulaWebWindow() {
    if (g_hWebView == this) g_hWebView = nullptr;
}

LPCTSTR CFormulaWebWindow::GetWindowClassName() const { return "FormulaWebWindow"; }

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

void CFormulaWebWindow::Notify(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "closebtn")
            Close(2);
        else if (name == "GoBack")
            GoBack();
    }
}

void CFormulaWebWindow::OnWindowInit() {
    const std::string face = g_strLanguage == "jpn" ? "MS Gothic" : IsWindowsXPorLater() ? "微软雅黑" : "";
    if (CControlUI* label = m_pm.FindControl("GoBackLabel")) {
        const std::string text = label->GetDisplayText();
        label->SetFixedWidth(MeasureTextWidth(nullptr, text, face, 14) + 2);
    }
    ShowWebWindow();
}

int CFormulaWebWindow::ShowWebWindow() {
    const bool tall = m_nKind == LoginPage || m_nKind == RegisterPage;
    SetWindowTitle(m_nKind == LoginPage ? "登录" : m_nKind == RegisterPage ? "注册" : "个人中心");
    if (!tall) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, kShortWindowWidth, kShortWindowHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
        CenterWindow();
    }
    const RECT rc{kViewLeft, kViewTop, kViewLeft + kViewWidth, kViewTop + (tall ? kTallViewHeight : kShortViewHeight)};
    const std::string info = CPublicData::GetInfoDir();
    m_view = std::make_unique<CWebView>(m_hWnd, rc, info.empty() ? std::string() : info + "WebProfile");
    m_view->InstallBridge("jsToNative", g_strAccountPagesBase, kBridgeReturnText,
                          [](const std::string& text) { jsToNative(text); });
    m_view->SetNavigationFilter([this](const std::string& url) { return AllowNavigation(url); });
    m_view->OnMainFrameLoaded([this](bool ok) {
        if (ok && m_view) m_view->Show(true);
    });
    g_hWebView = this;
    const std::string address = PageAddressOf(m_nKind);
    if (m_nKind == LoginPage)
        g_LogWriter.Info("[%s--%d]Show UserLogin Start", "CFormulaWebWindow::ShowWebWindow", __LINE__);
    if (!address.empty()) m_view->LoadUrl(address);
    if (m_nKind == LoginPage)
        g_LogWriter.Info("[%s--%d]Show UserLogin End", "CFormulaWebWindow::ShowWebWindow", __LINE__);
    m_view->Show(false);
    return 0;
}

bool CFormulaWebWindow::AllowNavigation(const std::string& url) {
    if (CWebView::SameOrigin(url, g_strAccountPagesBase)) return true;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) ShellExecuteOpen(url);
    LOG_INFO("Navigation kept out of the view: %s", yp::base::RedactForLog(url).c_str());
    return false;
}

int CFormulaWebWindow::SetWindowTitle(const std::string& title) {
    if (CControlUI* label = m_pm.FindControl("lbl_window_title")) label->SetText(title.c_str());
    return 0;
}

int CFormulaWebWindow::ShowGoBack(bool show) {
    for (LPCTSTR name : {"GoBack", "GoBackLabel"})
        if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(show);
    return 0;
}

int CFormulaWebWindow::GoBack() {
    if (g_nWebPageDepth <= 1 || !m_view || !m_view->GoBack()) return 0;
    --g_nWebPageDepth;
    if (g_nWebPageDepth == 1 && g_hMainWnd) ::PostMessage(g_hMainWnd, WM_WEB_BACK_OFF, 0, 0);
    return 0;
}

void CFormulaWebWindow::LoadPage(const std::string& url) {
    if (m_view) m_view->LoadUrl(url);
}

void CFormulaWebWindow::RunPageScript(const std::string& script) {
    if (!m_view) return;
    m_view->RunScript(script, [](const std::string& result) {
        g_LogWriter.Info("[%s--%d]result:%s", "NativeToRunJs", __LINE__, yp::base::RedactForLog(result).c_str());
    });
}

LRESULT CFormulaWebWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The main window hands the page's frame requests on.
    switch (uMsg) {
        case WM_WEB_TITLE:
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
        case WM_DESTROY:
            if (g_hWebView == this) g_hWebView = nullptr;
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
    if (!window.Create(owner, "FormulaWebWindow", UI_WNDSTYLE_DIALOG, 0)) return 0;
    window.CenterWindow();
    if (openWindow) *openWindow = &window;
    if (opened) opened(&window);
    const int code = static_cast<int>(window.ShowModal());
    if (opened) opened(nullptr);
    if (openWindow) *openWindow = nullptr;
    return code;
}
