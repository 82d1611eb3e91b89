#pragma once
// The account web window: a title, a back control and a close button
// around the web view of the account pages (sign-in, registration, user
// centre, purchase). Run modally by the main window; the opener deletes it.
#include "core/ui/DuiWindowBase.h"
#include "online/web/JsToNative.h"

#include <functional>
#include <memory>
#include <string>

class CWebView;

class CFormulaWebWindow : public CDuiWindowBase, public IWebPageView {
public:
    // kind: 1 sign-in, 2 registration, 3 user centre, 4 purchase.
    CFormulaWebWindow(LPCTSTR skinFile, HWND owner, int kind);
    ~CFormulaWebWindow() override;

    void Notify(TNotifyUI& msg) override;
    int ShowWebWindow();
    int SetWindowTitle(const std::string& title);
    int ShowGoBack(bool show);
    int GoBack();

    void LoadPage(const std::string& url) override;
    void RunPageScript(const std::string& script) override;
    int PageKind() const override { return m_nKind; }

    // The page address of a kind ("" for another kind), and its title.
    static std::string PageAddressOf(int kind);
    static std::string TitleOf(int kind);
    // Whether the window says that the page cannot be reached.
    bool ShowsLoadError() const;
    // How long a page may load before it counts as not reached (tests
    // shorten it).
    static int s_nPageLoadLimitMs;
    CWebView* View() const { return m_view.get(); }

protected:
    LPCTSTR GetWindowClassName() const override;  // "FormulaWebWindow"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    // Main-frame navigations: the account pages stay, http(s) pages of
    // other sites go to the browser.
    bool AllowNavigation(const std::string& url);
    // In the view's place: the page cannot be reached, and a retry.
    void ShowLoadError(bool show);
    void Retry();
    void StartLoad(const std::string& url);
    void OnLoadTimeUp();

    int m_nKind = 1;
    std::unique_ptr<CWebView> m_view;
    std::string m_strLoadingUrl;  // the page loading now
    std::string m_strFailedUrl;   // the last page that could not be loaded
};

// Creates, centres and runs the window modally over owner; its close code.
// opened gets the window once it exists and null when it is gone.
int RunFormulaWebWindow(HWND owner, int kind, CFormulaWebWindow** openWindow = nullptr,
                        const std::function<void(CWindowWnd*)>& opened = nullptr);
